// The main of every test program: GoogleTest's, after the private font configuration that a
// test asking for exact pixels or text widths names in TAVIO_TEST_FONTS.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/test_fonts.h"

namespace {

// Tests of one folder share a process: a test that leaves the working directory in a temporary
// folder it then removes must not leave the next test, or a child it starts, without one.
class CRestoreWorkingDir : public testing::EmptyTestEventListener {
public:
  CRestoreWorkingDir() {
    char acDir[4096];
    if (getcwd(acDir, sizeof(acDir)) != nullptr) _Dir = acDir;
  }
  void OnTestEnd(const testing::TestInfo&) override {
    if (!_Dir.empty() && chdir(_Dir.c_str()) != 0) perror("chdir");
  }

private:
  std::string _Dir;
};

} // namespace

int main(int argc, char** argv) {
  if (!TEST_PinFontsFromEnvironment()) return 2;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new CRestoreWorkingDir);
  return RUN_ALL_TESTS();
}
