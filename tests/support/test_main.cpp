// The main of every test program: GoogleTest's, after the private font configuration that a
// test asking for exact pixels or text widths names in TAVIO_TEST_FONTS.
#include <gtest/gtest.h>

#include "tests/support/test_fonts.h"

int main(int argc, char** argv) {
  if (!TEST_PinFontsFromEnvironment()) return 2;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
