// The values firmware runs from reset to test_done on the simulated probe in every build, and
// the globals it sets hold the values the program gives them.
#include <gtest/gtest.h>

#include "tests/platform/probe/probe_test_util.h"

namespace {

class ValuesFixtureRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ValuesFixtureRun, ReachesTestDone) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", GetParam());
  ASSERT_TRUE(TEST_RunAndWait());
  YELKINSIM_HALT_INFO Info = TEST_HaltInfo();
  EXPECT_EQ(YELKINSIM_HALT_BKPT, Info.Cause);
  EXPECT_EQ(TEST_Sym(Elf, "test_done"), Info.Addr);
  // The list that main links: three nodes here, then the tail of the second unit.
  U32 Node = TEST_Read32(TEST_Sym(Elf, "v_list"));
  EXPECT_EQ(TEST_Sym(Elf, "v_nodes"), Node);
  for (U32 i = 0; i < 3; ++i) {
    EXPECT_EQ(20 * (i + 1), TEST_Read32(Node));
    Node = TEST_Read32(Node + 4);
  }
  EXPECT_EQ(TEST_Sym(Elf, "b_tail"), Node);
  EXPECT_EQ(30u, TEST_Read32(Node));
  EXPECT_EQ(0x80000000u, TEST_Read32(TEST_Sym(Elf, "v_int")));
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, ValuesFixtureRun,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O0_dw4.elf",
                                           "values_m3_O2.elf", "values_m3_O2_dw4.elf",
                                           "values_m3_O0_g3.elf"));

} // namespace
