// The backtrace selection: position 0 is the device's current PC, compared with gdb-multiarch's
// $pc on QEMU at the same halt of basic_m3_O0.elf; position n reads entry n - 1 of the trace
// store; markers and positions beyond it give no address.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <vector>

#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/probeif.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "tests/device/core_device_fixture.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/values/values_oracle.h"

namespace {

const char* const _ELF = "basic_m3_O0.elf";
const int _STEPS = 7; // instructions stepped after the breakpoint

// The device connected to the simulated board with the core plug-in, which gives the PC's
// register index.
class BacktraceTest : public CoreDeviceTest {
protected:
  void TearDown() override {
    CoreDeviceTest::TearDown();
    ITRACE_Exit();
  }
  // Waits for the completion of the job just scheduled; whether it was done.
  bool Await(I32 ScheduleResult) {
    if (ScheduleResult != 0) return false;
    const size_t Pos = aRecCalls.size();
    bool Done = false;
    PumpUntil([&] {
      for (size_t i = Pos; i < aRecCalls.size(); i++) {
        if (aRecCalls[i].rfind("R:", 0) == 0) {
          Done = aRecCalls[i].size() > 2 && aRecCalls[i].back() == '0';
          return true;
        }
      }
      return false;
    });
    return Done;
  }
  TEST_ELF Elf;
};

TEST(Backtrace, SyncFlagFollowsThePreferenceAndTheAppearanceReset) {
  TEST_App("backtrace_test", TEST_APP_GUI); // before the device's fixture makes one
  SYSVAR_Reset();
  SetBacktraceSyncActive(true);
  EXPECT_TRUE(IsBacktraceSyncActive());
  SYSVAR_SetValue(SYSVAR_GetEntry(PREF_TRACE_SYNC_WITH_CODE), 0, false);
  EXPECT_FALSE(IsBacktraceSyncActive());
  SYSVAR_ResetToDefault(PREF_TRACE_SYNC_WITH_CODE);
  EXPECT_TRUE(IsBacktraceSyncActive());
  ResetAppearance();
  EXPECT_FALSE(IsBacktraceSyncActive());
}

// Without a device the current PC is unknown: position 0 names no address.
TEST(Backtrace, PositionZeroWithoutADeviceIsNoAddress) {
  if (CDevice::GetIfCreated() != nullptr) GTEST_SKIP() << "a device exists";
  SelectBacktracePosition(0);
  EXPECT_FALSE(GetBacktraceSelection().Valid);
  EXPECT_EQ(~0ULL, GetBacktraceSelection().Addr);
}

TEST_F(BacktraceTest, PositionZeroIsGdbsPcAndPositionNIsTraceEntryNMinus1) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    Elf = LoadFirmware(_ELF);
  }
  const U32 Factorial = TEST_Sym(Elf, "factorial");
  // The board: the first stop at factorial, then single steps, each PC recorded.
  std::vector<U64> aPC;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    const int h = YELKIN_SetBPEx_64(Factorial, YELKINARM_BP_TYPE_ANY);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(Factorial, TEST_Reg(YELKINSIM_REG_PC));
    ASSERT_EQ(0, YELKINARM_ClrBPEx((U32)h));
    aPC.push_back(TEST_Reg(YELKINSIM_REG_PC));
    for (int i = 0; i < _STEPS; ++i) {
      ASSERT_EQ(0, YELKINARM_Step());
      aPC.push_back(TEST_Reg(YELKINSIM_REG_PC));
    }
  }
  // The device sees the halt through its status query, then reads PC and SP (status 1: read).
  PumpUntil([&] { return pDevice->IsHalted(); });
  ASSERT_TRUE(pDevice->IsHalted());
  ASSERT_TRUE(Await(pDevice->SetExecStateAsync(0, 1, 0, 1)));

  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(_ELF), QStringLiteral("*0x%1").arg(Factorial, 0, 16),
                            {QStringLiteral("stepi %1").arg(_STEPS), "print/x $pc"}, &Replies,
                            &Why))
      << Why.toStdString();
  ASSERT_EQ(2, Replies.size());
  bool Ok = false;
  const U64 GdbPC = ORACLE_PrintValue(Replies[1].Output).toULongLong(&Ok, 16);
  ASSERT_TRUE(Ok) << Replies[1].Output.toStdString();

  SelectBacktracePosition(0);
  BACKTRACE_SELECTION s = GetBacktraceSelection();
  EXPECT_EQ(0, s.Position);
  EXPECT_TRUE(s.Valid);
  EXPECT_EQ(GdbPC, s.Addr);
  EXPECT_EQ(aPC.back(), s.Addr);

  // The trace store, newest first: the stepped instructions before the halt, then a marker.
  ITRACE_Init(1000, 1);
  std::vector<U64> aTrace(aPC.rbegin() + 1, aPC.rend()); // executed, newest first
  aTrace.push_back(0xFFFFFFF0ull);
  ASSERT_EQ(aTrace.size(),
            ITRACE_AddInsts(aTrace.size(), aTrace.data(), 0, nullptr, true, false, 0, nullptr));
  for (size_t n = 1; n <= aTrace.size() + 1; ++n) {
    SCOPED_TRACE(n);
    SelectBacktracePosition((I64)n);
    s = GetBacktraceSelection();
    EXPECT_EQ((I64)n, s.Position);
    const bool Address = n - 1 < aTrace.size() && aTrace[n - 1] < 0xFFFFFFF0ull;
    EXPECT_EQ(Address, s.Valid);
    EXPECT_EQ(Address ? aTrace[n - 1] : ~0ULL, s.Addr);
  }
  EXPECT_EQ(aPC[_STEPS - 1], (SelectBacktracePosition(1), GetBacktraceSelection().Addr));
  SelectBacktracePosition(-1);
  s = GetBacktraceSelection();
  EXPECT_FALSE(s.Valid);
  EXPECT_EQ(~0ULL, s.Addr);
}

} // namespace
