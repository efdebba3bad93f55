// The values firmware runs from reset to test_done on the simulated probe in every build, and
// the globals it sets hold the values the program gives them; on QEMU it reaches test_done
// too, with the same bytes in every global, and gdb answers at the inspection line.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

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

// The reference run: QEMU reaches test_done and leaves every file-scope global with the bytes
// the simulated board has there.
class ValuesFixtureQemu : public ::testing::TestWithParam<const char*> {};

TEST_P(ValuesFixtureQemu, GlobalsEqualTheSimulatedBoard) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  U64 StopPc = 0;
  QList<ORACLE_GLOBAL> Globals;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGlobals(ORACLE_Firmware(GetParam()), &StopPc, &Globals, &Why))
      << Why.toStdString();
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", GetParam());
  EXPECT_EQ(TEST_Sym(Elf, "test_done"), StopPc);
  ASSERT_GE(Globals.size(), 40) << "too few globals in the reference output";
  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(StopPc, TEST_HaltInfo().Addr);
  for (const ORACLE_GLOBAL& Var : Globals) {
    std::vector<U8> Sim((size_t)Var.Bytes.size(), 0xEE);
    ASSERT_EQ((int)Sim.size(), YELKINARM_ReadMemEx((U32)Var.Addr, (U32)Sim.size(), Sim.data(), 0));
    EXPECT_EQ(Var.Bytes.toHex().toStdString(),
              QByteArray((const char*)Sim.data(), (int)Sim.size()).toHex().toStdString())
        << Var.Name.toStdString() << " (" << Var.Text.toStdString() << ")";
  }
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, ValuesFixtureQemu,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2.elf"));

// The oracle at the inspection line: print forms, addresses, a write that a later print sees,
// and a refusal, each reply in the order asked.
TEST(ValuesOracle, AnswersAtTheInspectionLine) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sFile = "values_m3_O0.elf";
  const TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath(sFile));
  const QStringList Commands = {"print v_int",  "print/x v_uint",    "info address v_point",
                                "print arg",    "set var v_int = 5", "print v_int",
                                "print nosuch", "whatis v_flags"};
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_FALSE(ORACLE_InspectLocation().isEmpty());
  ASSERT_TRUE(
      ORACLE_RunGdb(ORACLE_Firmware(sFile), ORACLE_InspectLocation(), Commands, &Replies, &Why))
      << Why.toStdString();
  const std::string Point = "Symbol \"v_point\" is static storage at address 0x" +
                            QString::number(TEST_Sym(Elf, "v_point"), 16).toStdString() + ".";
  struct {
    std::string Value; // reply, without gdb's history number
    bool Failed;       // gdb refused the command
  } aExpected[] = {{"-2147483648", false},
                   {"0xffffffff", false},
                   {Point, false},
                   {"5", false},
                   {"", false},
                   {"5", false},
                   {"No symbol \"nosuch\" in current context.", true},
                   {"type = struct flags", false}};
  for (int i = 0; i < Commands.size(); ++i) {
    SCOPED_TRACE(Commands[i].toStdString());
    EXPECT_EQ(Commands[i], Replies[i].Command);
    EXPECT_EQ(aExpected[i].Failed, Replies[i].Failed);
    EXPECT_EQ(aExpected[i].Value, ORACLE_PrintValue(Replies[i].Output).toStdString());
  }
  EXPECT_FALSE(ORACLE_RunGdb(ORACLE_Firmware(sFile), ORACLE_InspectLocation(), {"print 1\nprint 2"},
                             &Replies, &Why));
}

} // namespace
