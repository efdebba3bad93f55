// The trace window on the simulated board: with the trace started at main, a run to test_done
// is read by the view's stream reads until three empty reads end it, and the display
// holds, oldest first, the PCs that gdb-multiarch's stepi gives on QEMU for the same ELF file
// (both without the instructions of IT blocks, which the simulated trace leaves out when they
// are skipped; the BKPT at test_done is not executed), each row inside its function's range as
// arm-none-eabi-nm -S gives it, one row per change of function.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <set>

#include "core/chunkbuf.h"
#include "core/itrace.h"
#include "core/marker.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/prof.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/trace/codeprofile_oracle.h"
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
  // The trace of a run from main to test_done with the board's cycle stamps, read by the
  // shown window.
  bool TraceToTestDone(CInstTraceWindow* pWin) {
    SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
    SYSVAR_SetInt(VAR_TRACE_TIMESTAMPS_ENABLED, 1);
    ITRACE_Init(10000000, 1000000);
    if (!RunToSym(kElf, "main")) return false;
    pWin->resize(600, 400);
    pWin->show();
    pWin->ResetTrace();
    pDevice->StartSimpleInstTraceAsync();
    if (!PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }))
      return false;
    if (!ContinueTo(TRACE_NmFuncs(TEST_FirmwarePath(kElf)).at("test_done").Start)) return false;
    if (!ReadsEnd(pWin)) return false;
    pDevice->StopSimpleInstTraceAsync();
    PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
    return true;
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
  EXPECT_GE(CViewStreams::GetInstance()->GetTraceReadsWithoutData(), 3);
  EXPECT_FALSE(CViewStreams::GetInstance()->IsTraceReadDue());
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

// With every window closed, the view's stream reads fill the store all the same: a run from
// main to test_done leaves in the trace store, oldest first, the PCs of gdb's stepi on QEMU, and
// (unless the profile comes from the probe's statistics) each of them counted in the profile.
TEST_F(TraceBoardTest, TheStoreFillsWithEveryWindowClosed) {
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ITRACE_Init(10000000, 1000000);
  CViewStreams::GetInstance(); // made with the view, as in the application
  ASSERT_NE(PROF_GetTable(PROF_FETCH), nullptr) << "the view's stream reads own the profile";
  PROF_Reset();
  // No window that shows the trace or the profile exists (the disassembly window, which
  // decodes for the trace window, reads no stream).
  delete CInstTraceWindow::GetIfCreated();
  for (QWidget* p : QApplication::allWidgets()) {
    const QString Name = p->objectName();
    ASSERT_FALSE(qobject_cast<CInstTraceWindow*>(p) || Name == QLatin1String("CodeProfileWindow"))
        << Name.toStdString();
  }
  ASSERT_TRUE(RunToSym(kElf, "main"));
  const std::string Elf = TEST_FirmwarePath(kElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  CViewStreams* pStreams = CViewStreams::GetInstance();
  QSignalSpy Rounds(pStreams->GetTraceReads(), &CTickSource::timeout);
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
  ASSERT_TRUE(ContinueTo(End));
  EXPECT_TRUE(pStreams->IsTraceUpdating());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pStreams->IsTraceUpdating(); }, 30000));
  EXPECT_GT(Rounds.count(), 0); // the view's source made the reads
  // Halted with every read made: the tick sleeps.
  EXPECT_FALSE(CViewTick::GetInstance()->GetStartedNames().contains(QStringLiteral("trace reads")));
  EXPECT_EQ(CInstTraceWindow::GetIfCreated(), nullptr);
  const U64 n = ITRACE_GetNumInsts();
  ASSERT_GT(n, 500u);
  std::vector<U64> aStored(n);
  CHUNKBUF_Read(ITRACE_GetInstBuffer(), 0, n, aStored.data());
  std::reverse(aStored.begin(), aStored.end()); // record 0 is the newest
  EXPECT_EQ(aStored.front(), Main);
  const bool ByStatistics = pDevice->GetStreamingTraceCapability() != 0;
  if (ByStatistics) {
    // The statistics poll fills the profile with the probe's counts; the reads add nothing, so
    // the total is the run's, not twice it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pStreams->GetStatsPoll()->isActive(); }, 30000));
    EXPECT_GT(PROF_GetTotalFetchCount(), n / 2);
    EXPECT_LT(PROF_GetTotalFetchCount(), n + n / 2);
  } else {
    EXPECT_EQ(PROF_GetTotalFetchCount(), n);
  }
  const std::set<U64> ItAddrs = TRACE_ItBlockAddrs(TEST_Disassemble(Elf));
  std::string Why;
  const std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  PROF_Reset();
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End);
  EXPECT_EQ(TRACE_Without(aStored, ItAddrs),
            TRACE_Without({aQemu.begin(), aQemu.end() - 1}, ItAddrs));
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
  // time-stamp column of 12 characters, which holds the line's instruction count ("PC" for
  // the current PC) after the blanks, its address still in column 12.
  const U64 Main = Funcs.at("main").Start;
  ASSERT_TRUE(SetBP(Sum, BP_STATE_DISABLED));
  CBreakpointWindow::GetInstance()->Refresh();
  auto ItemAt = [&](U64 Addr) {
    for (I32 Row = 0; Row < pWin->GetRowCount(); Row++)
      for (I32 k = 0; k < pWin->GetRowInstCount(Row); k++)
        if (pWin->GetInstAddr(pWin->GetRowInstIdx(Row) + k) == Addr) return TRIPLE{Row, k, 0};
    return TRIPLE();
  };
  const I64 OldFormat = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 1);
  struct {
    U64 Addr;
    int Width;
    QString Lead;
  } const aCase[] = {
      {End, 0, QStringLiteral("  ")},  {Sum, 0, QStringLiteral("  ")},  {Main, 0, QString()},
      {End, 12, QStringLiteral("  ")}, {Sum, 12, QStringLiteral("  ")}, {Main, 12, QString()},
  };
  for (const auto& c : aCase) {
    const TRIPLE Item = ItemAt(c.Addr);
    ASSERT_FALSE(Item.IsNull()) << c.Addr;
    TRACEWIN_PEEK::SetTimestampWidth(pWin, c.Width);
    QString Lead = c.Lead;
    if (c.Width != 0) {
      const I64 Index = pWin->GetItemInstIdx(Item);
      Lead +=
          Index == 0 ? QStringLiteral("PC") : QString::number(ITRACE_GetNumInsts() - (Index - 1));
      Lead = Lead.leftJustified(c.Width);
    }
    EXPECT_EQ(pWin->GetItemText(Item), Lead + CInstTraceWindow::GetAddrLineText(c.Addr))
        << std::hex << c.Addr << " width " << std::dec << c.Width;
  }
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, OldFormat);
  TRACEWIN_PEEK::SetTimestampWidth(pWin, 0);
  {
    auto Guard = Lock();
    pDevice->ClearAllBreakpoints();
  }
  CBreakpointWindow::GetInstance()->Refresh();
}

namespace {

// The cost of one iteration of the loop [Body, End) by the board's cost model: 1 cycle per
// instruction, 1 more per data access, 2 for the taken branch back.
I64 _LoopCost(const std::vector<TEST_INSN>& aInsn, U64 Body, U64 End) {
  I64 Cost = 2;
  for (const TEST_INSN& i : aInsn) {
    if (i.Addr < Body || i.Addr >= End) continue;
    const bool Access = i.sMnemonic.rfind("ldr", 0) == 0 || i.sMnemonic.rfind("str", 0) == 0;
    Cost += Access ? 2 : 1;
  }
  return Cost;
}

// The number a timestamp text without grouping gives; the line's text must be a number.
I64 _Stamp(CInstTraceWindow* pWin, I64 StoreIdx) {
  bool Ok = false;
  const I64 v = pWin->GetInstTimestampText(StoreIdx, false, nullptr).toLongLong(&Ok);
  EXPECT_TRUE(Ok) << StoreIdx << " "
                  << pWin->GetInstTimestampText(StoreIdx, false, nullptr).toStdString();
  return v;
}

// The digits of a text (the grouping separators dropped).
QString _Digits(const QString& Text) {
  QString Out;
  for (QChar c : Text)
    if (c.isDigit()) Out += c;
  return Out;
}

} // namespace

// Timestamps of a run from main to test_done with the board's cycle stamps: instruction counts
// from 1 (oldest) to N (newest), cycles whose steps in loop_plain are the cost model's, row
// durations equal to the difference of their line values, and time references toggled with
// "R" on the real canvas.
TEST_F(TraceBoardTest, TimestampsAndTimeReferences) {
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const I64 OldFormat = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  const std::string Elf = TEST_FirmwarePath(kElf);
  CInstTraceWindow* pWin = CInstTraceWindow::GetInstance();
  ASSERT_TRUE(TraceToTestDone(pWin));
  const I64 N = (I64)ITRACE_GetNumInsts();
  ASSERT_GT(N, 500);
  ASSERT_GT(ITRACE_GetNumTimestamps(), 0u);
  pWin->ExpandAll();
  auto Paint = [&] { pWin->GetCanvas()->repaint(); };

  // The current PC's line shows "PC" in every format, the column's width as the format asks.
  for (I64 Format : {0, 1, 2, 3}) {
    SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, Format);
    Paint();
    EXPECT_EQ(pWin->GetInstTimestampText(-1, true, nullptr), QStringLiteral("PC")) << Format;
    EXPECT_TRUE(pWin->GetItemText({0, 0, 0}).startsWith(QStringLiteral("PC"))) << Format;
    if (Format == 0) {
      EXPECT_EQ(pWin->GetTimestampColumnWidth(), 1);
      EXPECT_EQ(pWin->GetInstTimestampText(0, true, nullptr), QString());
    } else {
      EXPECT_GE(pWin->GetTimestampColumnWidth(), 5) << Format;
    }
  }

  // Instruction Count: N on the newest traced instruction, 1 on the oldest, always marked.
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 1);
  Paint();
  U8 Marked = 0;
  EXPECT_EQ(_Digits(pWin->GetInstTimestampText(0, true, &Marked)), QString::number(N));
  EXPECT_EQ(Marked, 1);
  EXPECT_EQ(pWin->GetInstTimestampText(N - 1, true, nullptr), QStringLiteral("1"));
  EXPECT_TRUE(pWin->GetItemText({0, 1, 0}).startsWith(pWin->GetInstTimestampText(0, true, nullptr)))
      << pWin->GetItemText({0, 1, 0}).toStdString();

  // Cycles: consecutive loop_plain_body lines differ by the loop's cost.
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 2);
  const TEST_ELF Syms = TEST_ReadElf(Elf);
  const U64 Body = TEST_Sym(Syms, "loop_plain_body"), BodyEnd = TEST_Sym(Syms, "loop_plain_end");
  const I64 Cost = _LoopCost(TEST_Disassemble(Elf), Body, BodyEnd);
  std::vector<I64> aBody; // newest first
  for (I64 a = 0; a < N; a++)
    if (pWin->GetInstAddr(a + 1) == Body) aBody.push_back(_Stamp(pWin, a));
  ASSERT_GE(aBody.size(), 10u);
  for (size_t k = 1; k < aBody.size(); k++)
    EXPECT_EQ(aBody[k - 1] - aBody[k], Cost) << k;

  // Every row's duration: the value on its oldest line minus the value on the line just below
  // the row, in Cycles and Time (nanoseconds: the cycles at 1 MHz times 1000).
  bool NsChecked = false;
  for (I64 Format : {2, 3}) {
    SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, Format);
    for (I32 Row = 1; Row < pWin->GetRowCount(); Row++) {
      const I64 f = pWin->GetRowInstIdx(Row), n = pWin->GetRowInstCount(Row);
      if (f < 2) continue; // the line below is the current PC's, which shows "PC"
      const QString Text = pWin->GetRowHeaderText(Row);
      const QString Unit = Format == 2 ? QStringLiteral(" cycles (") : QStringLiteral(" ns (");
      const int At = Text.lastIndexOf(Unit);
      ASSERT_GT(At, 0) << Text.toStdString();
      const QString Name = TRACEWIN_PEEK::FuncName(pWin, Row);
      ASSERT_TRUE(Text.startsWith(Name + QLatin1Char(' '))) << Text.toStdString();
      const I64 d = _Digits(Text.mid(Name.size(), At - Name.size())).toLongLong();
      EXPECT_EQ(_Digits(Text.mid(At + Unit.size())), QString::number(n)) << Text.toStdString();
      EXPECT_TRUE(Text.endsWith(QStringLiteral(") "))) << Text.toStdString();
      if (Format == 2) {
        EXPECT_EQ(d, _Stamp(pWin, f - 2) - _Stamp(pWin, f + n - 2)) << Row;
      } else if (!NsChecked) {
        NsChecked = true;
        SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 2);
        EXPECT_EQ(d, (_Stamp(pWin, f - 2) - _Stamp(pWin, f + n - 2)) * 1000) << Row;
        SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 3);
      }
    }
  }

  // A reference toggled with "R" on a line of loop_plain_body: "** REF **" there, the newer
  // lines count from it, the older ones stay absolute; again restores the list.
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 2);
  I64 RefIdx = -1; // display index of the 5th newest body line
  int Seen = 0;
  for (I64 i = 1; i <= N && RefIdx < 0; i++)
    if (pWin->GetInstAddr(i) == Body && ++Seen == 5) RefIdx = i;
  ASSERT_GT(RefIdx, 0);
  auto ItemOf = [&](I64 Index) {
    for (I32 Row = 0; Row < pWin->GetRowCount(); Row++)
      if (Index >= pWin->GetRowInstIdx(Row) &&
          Index < pWin->GetRowInstIdx(Row) + pWin->GetRowInstCount(Row))
        return TRIPLE{Row, (I32)(Index - pWin->GetRowInstIdx(Row)), 0};
    return TRIPLE();
  };
  std::vector<I64> aBefore;
  for (I64 a = 0; a < N; a++)
    aBefore.push_back(_Stamp(pWin, a));
  QSignalSpy Changed(pWin, &CWindow::TimeReferencesChanged);
  pWin->activateWindow();
  pWin->GetCanvas()->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pWin));
  pWin->SelectItem(ItemOf(RefIdx));
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_R);
  ASSERT_EQ(Changed.count(), 1);
  ASSERT_EQ(MARKER_GetList()->NumItems, 1u);
  EXPECT_TRUE(pWin->GetAction("actionITraceGotoTimeRef")->isVisible());
  EXPECT_EQ(pWin->GetInstTimestampText(RefIdx - 1, true, nullptr), QStringLiteral("** REF **"));
  for (I64 a = 0; a < RefIdx - 1; a++)
    ASSERT_EQ(_Stamp(pWin, a), aBefore[a] - aBefore[RefIdx - 1]) << a;
  for (I64 a = RefIdx; a < N; a++)
    ASSERT_EQ(_Stamp(pWin, a), aBefore[a]) << a;
  Paint();
  EXPECT_GE(pWin->GetTimestampColumnWidth(), 11);

  // Go To Reference: from a newer line to the reference's line; before every reference
  // nothing moves.
  pWin->SelectItem(ItemOf(2));
  pWin->GetAction("actionITraceGotoTimeRef")->trigger();
  EXPECT_EQ(pWin->GetItemInstIdx(pWin->GetCursor()), RefIdx);
  const TRIPLE Older = ItemOf(RefIdx + 3);
  pWin->SelectItem(Older);
  pWin->GetAction("actionITraceGotoTimeRef")->trigger();
  EXPECT_EQ(pWin->GetCursor(), Older);

  pWin->SelectItem(ItemOf(RefIdx));
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_R);
  EXPECT_EQ(Changed.count(), 2);
  EXPECT_EQ(MARKER_GetList()->NumItems, 0u);
  for (I64 a = 0; a < N; a++)
    ASSERT_EQ(_Stamp(pWin, a), aBefore[a]) << a;

  // The context menu's timestamps submenu: three formats for the trace pins, none for the
  // trace buffer.
  auto SubmenuTexts = [&]() {
    QStringList Texts;
    bool Shown = false;
    QTimer::singleShot(0, [&] {
      (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
      if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        Shown = true;
        for (QAction* pAction : pMenu->actions())
          if (pAction->menu() && pAction->text() == QStringLiteral("Ti&mestamps"))
            for (QAction* pSub : pAction->menu()->actions())
              Texts << pSub->text() + (pSub->isChecked() ? QStringLiteral("*") : QString());
        pMenu->close();
      }
    });
    pWin->OnContextMenuRequested(QPoint(20, 20));
    EXPECT_TRUE(Shown);
    return Texts;
  };
  EXPECT_EQ(SubmenuTexts(), QStringList({QStringLiteral("Instruction Count"),
                                         QStringLiteral("Cycles*"), QStringLiteral("Time")}));
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_BUFFER);
  EXPECT_EQ(SubmenuTexts(), QStringList());
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, OldFormat);
}

namespace {

// One instruction as arm-none-eabi-objdump -d gives it: bytes without blanks, mnemonic, and
// the operands without the trailing comment, runs of blanks made one.
struct OBJDUMP_INSN {
  std::string sBytes, sMnemonic, sOperands;
};

std::string _OneBlank(std::string s) {
  std::string Out;
  for (char c : s) {
    if (c == '\t') c = ' ';
    if (c == ' ' && (Out.empty() || Out.back() == ' ')) continue;
    Out += c;
  }
  while (!Out.empty() && Out.back() == ' ')
    Out.pop_back();
  return Out;
}

std::map<U64, OBJDUMP_INSN> _Objdump(const std::string& sElf) {
  std::map<U64, OBJDUMP_INSN> Out;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d " + sElf));
  for (std::string sLine; std::getline(In, sLine);) {
    const QStringList f = QString::fromStdString(sLine).split(QLatin1Char('\t'));
    if (f.size() < 3 || !f[0].trimmed().endsWith(QLatin1Char(':'))) continue;
    bool Ok = false;
    const U64 Addr = f[0].trimmed().chopped(1).toULongLong(&Ok, 16);
    if (!Ok) continue;
    OBJDUMP_INSN i;
    i.sBytes = f[1].trimmed().remove(QLatin1Char(' ')).toStdString();
    i.sMnemonic = f[2].trimmed().toStdString();
    QString Ops = f.mid(3).join(QLatin1Char('\t'));
    const int At = Ops.indexOf(QLatin1Char('@'));
    if (At >= 0) Ops = Ops.left(At);
    i.sOperands = _OneBlank(Ops.toStdString());
    Out[Addr] = i;
  }
  return Out;
}

// The names arm-none-eabi-nm gives at each address (mapping symbols left out).
std::map<U64, std::set<std::string>> _NmNames(const std::string& sElf) {
  std::map<U64, std::set<std::string>> Out;
  std::istringstream In(TEST_RunTool("arm-none-eabi-nm " + sElf));
  for (std::string sLine; std::getline(In, sLine);) {
    std::istringstream Line(sLine);
    std::string sAddr, sType, sName;
    if (!(Line >> sAddr >> sType >> sName) || sName[0] == '$') continue;
    Out[std::stoull(sAddr, nullptr, 16) & ~1ull].insert(sName);
  }
  return Out;
}

// The fields of one CSV line: commas inside double quotes belong to the field, doubled quotes
// are one.
QStringList _CsvFields(const QString& Line) {
  QStringList Out{QString()};
  bool Quoted = false;
  for (int i = 0; i < Line.size(); i++) {
    const QChar c = Line[i];
    if (c == QLatin1Char('"')) {
      if (Quoted && i + 1 < Line.size() && Line[i + 1] == QLatin1Char('"')) {
        Out.last() += c;
        i++;
      } else {
        Quoted = !Quoted;
      }
    } else if (c == QLatin1Char(',') && !Quoted) {
      Out.append(QString());
    } else {
      Out.last() += c;
    }
  }
  return Out;
}

} // namespace

// The CSV export of the same run beside the ELF file's tools: addresses as the trace holds
// them, opcode, operands, encoding and length as arm-none-eabi-objdump -d gives them, labels
// where the arm-none-eabi-nm symbol changes, source lines as arm-none-eabi-addr2line names
// them, read from the C file.
TEST_F(TraceBoardTest, CsvExportMatchesTheElfTools) {
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const I64 OldFormat = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  const std::string Elf = TEST_FirmwarePath(kElf);
  CInstTraceWindow* pWin = CInstTraceWindow::GetInstance();
  ASSERT_TRUE(TraceToTestDone(pWin));
  // The source lines' texts come from the source window's documents, through the services it
  // installs when it is made. Loading the firmware installed the symbol services alone, so a
  // window an earlier test left is made again, as a session makes it after the program.
  delete CSourceWindow::GetIfCreated();
  CSourceWindow::GetInstance();
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 2);
  const QString Path = QDir::temp().filePath(QStringLiteral("tavio_trace_export_test.csv"));
  QFile::remove(Path);
  ASSERT_TRUE(pWin->ExportTrace(Path, 0));
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(File.readAll());
  const QStringList aLines = Text.split(QLatin1Char('\n'));
  ASSERT_EQ(aLines.value(0),
            QStringLiteral("Timestamp[Cycles],Address,Encoding,Length,Type,Opcode,Operands,"
                           "Label,Source"));
  std::vector<QStringList> aRows; // the instruction lines, newest first
  std::vector<bool> aRowStart;    // the first line of a trace window row
  bool Start = true;
  for (int i = 1; i < aLines.size(); i++) {
    if (aLines[i].isEmpty()) {
      Start = true;
      continue;
    }
    aRows.push_back(_CsvFields(aLines[i]));
    aRowStart.push_back(Start);
    Start = false;
  }
  ASSERT_EQ((I64)aRows.size(), pWin->GetTotalInstCount());
  const auto Objdump = _Objdump(Elf);
  const auto Nm = _NmNames(Elf);
  // addr2line over every address at once: "file:line" per address.
  std::string sAddrs;
  for (const QStringList& r : aRows)
    sAddrs += " 0x" + r.value(1).toStdString();
  std::istringstream Where(TEST_RunTool("arm-none-eabi-addr2line -e " + Elf + sAddrs));
  const std::string sSrcDir = TEST_FirmwarePath("");
  std::map<std::string, QStringList> Files;
  const std::vector<CP_LINE_ROW> aLineRows = CP_ReadLineRows(Elf);
  std::string sPrevWhere;
  U64 PrevAddr = ~0ull;
  int Sources = 0, Labels = 0;
  for (size_t k = 0; k < aRows.size(); k++) {
    const QStringList& r = aRows[k];
    SCOPED_TRACE(aLines.value(0).toStdString() + " line " + std::to_string(k) + ": " +
                 r.join(QLatin1Char(',')).toStdString());
    ASSERT_EQ(r.size(), 9);
    const U64 Addr = pWin->GetInstAddr((I64)k);
    EXPECT_EQ(r[0], pWin->GetInstTimestampText((I64)k - 1, false, nullptr));
    EXPECT_EQ(r[1].toULongLong(nullptr, 16), Addr);
    EXPECT_EQ(r[1].size(), 8);
    const auto It = Objdump.find(Addr);
    ASSERT_NE(It, Objdump.end());
    EXPECT_EQ(r[2].toStdString(), It->second.sBytes);
    EXPECT_EQ(r[3].toStdString(), std::to_string(It->second.sBytes.size() / 2));
    EXPECT_EQ(r[4], QStringLiteral("Thumb code"));
    EXPECT_EQ(r[5].toStdString(), It->second.sMnemonic);
    EXPECT_EQ(_OneBlank(r[6].toStdString()), It->second.sOperands);
    // The label: an nm name at the address, shown where the symbol changes.
    const auto NmIt = Nm.find(Addr);
    if (!r[7].isEmpty()) {
      ASSERT_NE(NmIt, Nm.end());
      EXPECT_TRUE(NmIt->second.count(r[7].toStdString()));
      Labels++;
    } else if (NmIt != Nm.end()) {
      EXPECT_EQ(PrevAddr, Addr) << "a symbol without its label";
    }
    // The source: the line addr2line names, read from the C file, where the line changes.
    std::string sWhere;
    std::getline(Where, sWhere);
    const size_t Colon = sWhere.rfind(':');
    QString Expected;
    const std::string sFile = sWhere.substr(0, Colon);
    const int Line = CP_StatementLine(aLineRows, Addr, atoi(sWhere.c_str() + Colon + 1));
    sWhere = sFile + ":" + std::to_string(Line);
    if (sWhere != sPrevWhere && Line > 0) {
      const std::string sName = sFile.substr(sFile.find_last_of('/') + 1);
      if (!Files.count(sName)) {
        QFile C(QString::fromStdString(sSrcDir + "/" + sName));
        Files[sName] = C.open(QIODevice::ReadOnly) ? QString::fromUtf8(C.readAll()).split('\n')
                                                   : QStringList();
      }
      Expected = Files[sName].value(Line - 1).trimmed();
    }
    EXPECT_EQ(r[8], Expected) << sWhere;
    if (!r[8].isEmpty()) Sources++;
    sPrevWhere = sWhere;
    PrevAddr = Addr;
  }
  EXPECT_GT(Sources, 20);
  EXPECT_GT(Labels, 5);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, OldFormat);
}
