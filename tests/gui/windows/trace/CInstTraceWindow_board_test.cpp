// The trace window on the simulated board: with the trace started at main, a run to test_done
// is read by the window's own scheduling until three empty reads end it, and the display
// holds, oldest first, the PCs that gdb-multiarch's stepi gives on QEMU for the same ELF file
// (both without the instructions of IT blocks, which the simulated trace leaves out when they
// are skipped; the BKPT at test_done is not executed), each row inside its function's range as
// arm-none-eabi-nm -S gives it, one row per change of function.
#include <QTest>
#include <set>

#include "core/itrace.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/gui/windows/trace/trace_qemu.h"

namespace {

const char* const kElf = "trace_m3_O1.elf";

class TraceBoardTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() { TEST_App("trace_tests"); }
  // The window reads after the halt until its scheduling ends.
  bool ReadsEnd(CInstTraceWindow* pWin) {
    return QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, 30000);
  }
  // Resumes the target and waits for the next halt (a breakpoint of the device's list).
  bool Run() {
    const size_t Pos = aRecCalls.size();
    if (pDevice->ContinueAsync(0) != 0) return false;
    return PumpUntil([&] { return HaltsFrom(Pos) > 0; }, 30000);
  }
  // The source step over as the Step Over command starts it, until the device stands again.
  bool StepOver() {
    const size_t Pos = aRecCalls.size();
    if (pDevice->StepOverAsync() != 0) return false;
    return PumpUntil(
        [&] {
          for (size_t i = Pos; i < aRecCalls.size(); i++)
            if (aRecCalls[i].rfind("R:JT_STEP_OVER", 0) == 0 ||
                aRecCalls[i].rfind("R:HaltDone", 0) == 0)
              return !pDevice->IsStepping() && pDevice->IsHalted();
          return false;
        },
        30000);
  }
  bool SetBP(U64 Addr, I32 State) {
    auto Guard = Lock();
    return pDevice->SetBreakpoint(Addr, State, BP_TYPE_ANY) == 0;
  }
};

} // namespace

TEST_F(TraceBoardTest, RunToTestDoneIsShownAsQemuStepsIt) {
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  SYSVAR_SetInt(VAR_TRACE_TIMESTAMPS_ENABLED, 1);
  ITRACE_Init(10000000, 1000000);
  ASSERT_TRUE(RunToSym(kElf, "main"));
  const std::string Elf = TEST_FirmwarePath(kElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  CInstTraceWindow* pWin = CInstTraceWindow::GetInstance();
  pWin->resize(600, 400);
  pWin->show();
  pWin->Clear();
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
  ASSERT_TRUE(ContinueTo(End));
  // The halt reached the window's Update through the window base; its reads follow.
  EXPECT_TRUE(pWin->IsUpdating());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, 30000));
  // At least three empty reads (a read may be running while the next is queued), then none.
  EXPECT_GE(TRACEWIN_PEEK::ReadsWithoutData(pWin), 3);
  EXPECT_FALSE(TRACEWIN_PEEK::IsReadDue(pWin));
  ASSERT_GT(pWin->GetTotalInstCount(), 500);

  // The display from the oldest instruction to index 1.
  // Every row inside its function's range; one row per change of function.
  const std::vector<U64> aShown = TRACE_ShownInFunctions(pWin, Funcs);
  EXPECT_EQ(aShown.front(), Main);
  const std::set<U64> ItAddrs = TRACE_ItBlockAddrs(TEST_Disassemble(Elf));
  std::string Why;
  const std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End);
  const std::vector<U64> Reference = TRACE_Without({aQemu.begin(), aQemu.end() - 1}, ItAddrs);
  EXPECT_EQ(TRACE_Without(aShown, ItAddrs), Reference);
  // The PC's row (row 0) aside, one row per change of function in the reference.
  I32 Changes = 0;
  for (size_t i = 0; i < Reference.size(); i++) {
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(Reference[i], false);
    if (i == 0 || f != ELF_GetFuncAtAddr(Reference[i - 1], false)) Changes++;
  }
  EXPECT_EQ(pWin->GetRowCount() - 1, Changes);
}

// Halts at breakpoints of the device's list and a step over between them: three blocks, each
// opened by the first read after its stop, whose separators name the stop and the resumption.
// The lines at breakpoints start with the two blanks of the breakpoint icon.
TEST_F(TraceBoardTest, BreakpointStepOverBreakpointGiveThreeBlocks) {
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ITRACE_Init(10000000, 1000000);
  ASSERT_TRUE(RunToSym(kElf, "main"));
  const auto Funcs = TRACE_NmFuncs(TEST_FirmwarePath(kElf));
  const U64 Sum = Funcs.at("prof_sum").Start, End = Funcs.at("test_done").Start;
  CInstTraceWindow* pWin = CInstTraceWindow::GetInstance();
  pWin->resize(600, 400);
  pWin->show();
  pWin->Clear();
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
  ASSERT_TRUE(SetBP(Sum, BP_STATE_ON));
  ASSERT_TRUE(SetBP(End, BP_STATE_ON));
  ASSERT_TRUE(Run());
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC) & ~1u, Sum & ~1ull);
  ASSERT_TRUE(ReadsEnd(pWin));
  ASSERT_TRUE(StepOver());
  ASSERT_TRUE(ReadsEnd(pWin));
  ASSERT_TRUE(Run());
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC) & ~1u, End & ~1ull);
  ASSERT_TRUE(ReadsEnd(pWin));
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  ASSERT_EQ(pWin->GetBlockCount(), 3);
  EXPECT_EQ(pWin->GetBlockEventText(2), QStringLiteral("CPU halt at breakpoint, Stepping over"));
  EXPECT_EQ(pWin->GetBlockEventText(1), QStringLiteral("Step over complete, Resuming"));
  EXPECT_EQ(pWin->GetBlockEventText(0), QStringLiteral("CPU halt at breakpoint, Resuming"));
  // The step-over block starts at the breakpoint's address: its oldest instruction.
  const TRACE_BLOCK* pStep = pWin->GetBlock(1);
  EXPECT_EQ(pWin->GetInstAddr(pStep->FirstInst + pStep->NumInsts - 1), Sum);

  // Breakpoint blanks: an enabled breakpoint (test_done, the PC line), a disabled one (the
  // step's first instruction) and none (main's first instruction); with and without a
  // time-stamp column of 12 characters.
  const U64 Main = Funcs.at("main").Start;
  ASSERT_TRUE(SetBP(Sum, BP_STATE_DISABLED));
  CBreakpointWindow::GetInstance()->Refresh();
  auto ItemAt = [&](U64 Addr) {
    for (I32 Row = 0; Row < pWin->GetRowCount(); Row++)
      for (I32 k = 0; k < pWin->GetRowInstCount(Row); k++)
        if (pWin->GetInstAddr(pWin->GetRowInstIdx(Row) + k) == Addr) return TRIPLE{Row, k, 0};
    return TRIPLE();
  };
  struct {
    U64 Addr;
    int Width;
    QString Lead;
  } const aCase[] = {
      {End, 0, QStringLiteral("  ")},
      {Sum, 0, QStringLiteral("  ")},
      {Main, 0, QString()},
      {End, 12, QString(12, QLatin1Char(' '))},
      {Sum, 12, QString(12, QLatin1Char(' '))},
      {Main, 12, QString(12, QLatin1Char(' '))},
  };
  for (const auto& c : aCase) {
    const TRIPLE Item = ItemAt(c.Addr);
    ASSERT_FALSE(Item.IsNull()) << c.Addr;
    TRACEWIN_PEEK::SetTimestampWidth(pWin, c.Width);
    EXPECT_EQ(pWin->GetItemText(Item), c.Lead + CInstTraceWindow::GetAddrLineText(c.Addr))
        << std::hex << c.Addr << " width " << std::dec << c.Width;
  }
  TRACEWIN_PEEK::SetTimestampWidth(pWin, 0);
  {
    auto Guard = Lock();
    pDevice->ClearAllBreakpoints();
  }
  CBreakpointWindow::GetInstance()->Refresh();
}
