// The code profile window in the real main window: a project for trace_m3_O1.elf on the
// simulated board, Debug.Start (the trace starts at main), a breakpoint at test_done and a
// continue, three times: with Trace Pins on the streaming probe (the profile comes from
// statistics reads), with Trace Buffer and with Trace Pins on a probe without streaming trace
// (both from the trace reads alone). Each time the rows of prof_square, prof_sum, loop_plain
// and loop_mem, flat and grouped by files, show the run and fetch counts of gdb-multiarch's
// stepi on QEMU; with statistics the coverage cells of it_patterns follow the coverage rules
// over QEMU's fetch counts and the simulated trace's executions, the status text gives the
// total, and the grab of the window shows the load bars. The model runs under the fatal model
// tester throughout.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/CMainWindow.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "device/probeif.h"
#include "gui/framework/CTableModel.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/trace/CCodeProfileItemDelegate.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/prof.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/trace/codeprofile_oracle.h"
#include "tests/gui/windows/trace/trace_e2e.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/gui/windows/trace/trace_qemu.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"

namespace {

const char* const kElf = "trace_m3_O1.elf";
const char* const kFuncs[] = {"prof_square", "prof_sum", "loop_plain", "loop_mem"};

CMainWindow* _Main() {
  return TEST_MainWindow("gui_codeprofile_e2e_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

bool _Exec(const char* sCommand) {
  char acErr[256];
  return YELKINARM_ExecCommand(sCommand, acErr, sizeof(acErr)) == 0;
}

// Counts the statistics results that reach the listeners.
class CStatsCounter : public CDeviceEventListener {
public:
  void OnDeviceReadInstStatsDone(U32, U64*, I32, U64, U64, void*, void*) override { Results++; }
  int Results = 0;
};

// The model index (column 0) of the function item at Addr under Parent, invalid when none.
QModelIndex _FuncIndex(CCodeProfileDataModel* pModel, const QModelIndex& Parent, U64 Addr) {
  for (int r = 0; r < pModel->rowCount(Parent); r++) {
    const QModelIndex Index = pModel->index(r, 0, Parent);
    const CCodeProfileItem* pItem = pModel->GetItem(Index);
    if (pItem->Type == CPI_FUNC && pItem->Addr == Addr) return Index;
  }
  return QModelIndex();
}

QString _Cell(const QModelIndex& Index, int Column) {
  return Index.sibling(Index.row(), Column).data(Qt::DisplayRole).toString();
}

QString _Count(U64 n) {
  return StrConv::U64ToStr(n, true);
}

// The reference counts of a run: QEMU's steps from main up to test_done, without test_done.
struct REFERENCE {
  std::map<std::string, NM_FUNC> Funcs;
  std::vector<U64> aSteps;
  U64 Runs(const char* sName) const {
    return std::count(aSteps.begin(), aSteps.end(), Funcs.at(sName).Start);
  }
  U64 Fetches(const char* sName) const {
    const NM_FUNC f = Funcs.at(sName);
    return std::count_if(aSteps.begin(), aSteps.end(),
                         [&](U64 a) { return a >= f.Start && a < f.Start + f.Size; });
  }
};

// One session from Debug.Start to the halt at test_done (its breakpoint set in the first);
// the window's reads have ended and its statistics caught up with the profile counts.
void _RunToTestDone(CCodeProfileWindow* pWin, U64 End, bool SetBreakpoint) {
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(TRACE_StartAtMain(_Main()));
  if (SetBreakpoint) {
    ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(End, 0, 16)}), QString());
  }
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() == End; },
                              30000));
  CInstTraceWindow* pTrace = CInstTraceWindow::GetIfCreated();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const U64 Total = PROF_GetTotalFetchCount();
        return Total > 500 && !pWin->IsUpdating() && !pTrace->IsUpdating() &&
               pWin->GetModel()->Root.Stats[CP_STATS_FILTERED].FetchCnt == Total;
      },
      30000));
}

void _StopSession() {
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
}

// The four functions' run and fetch counts, flat and then grouped by files through the
// window's "Group B&y Files" action (expanding the files in the view).
void _ExpectReferenceRows(CCodeProfileWindow* pWin, const REFERENCE& Ref) {
  CCodeProfileDataModel* pModel = pWin->GetModel();
  QAction* pGroup = nullptr;
  for (QAction* pAction : pWin->actions()) {
    if (pAction->text() == QStringLiteral("Group B&y Files")) pGroup = pAction;
  }
  ASSERT_NE(pGroup, nullptr);
  ASSERT_FALSE(pGroup->isChecked());
  for (bool Grouped : {false, true}) {
    SCOPED_TRACE(Grouped ? "grouped by files" : "flat");
    if (Grouped) {
      pGroup->trigger();
      ASSERT_TRUE(pModel->HasOption(CPM_GROUP_BY_FILES));
      CTreeView* pView = pWin->GetTreeView();
      for (int r = 0; r < pModel->rowCount(); r++) {
        const QModelIndex File = pModel->index(r, 0);
        if (pModel->GetItem(File)->Type == CPI_SRC_FILE) pView->expand(pWin->MapToView(File));
      }
    }
    for (const char* sName : kFuncs) {
      SCOPED_TRACE(sName);
      QModelIndex Index;
      for (int r = 0; r < pModel->rowCount() && !Index.isValid(); r++) {
        Index = Grouped ? _FuncIndex(pModel, pModel->index(r, 0), Ref.Funcs.at(sName).Start)
                        : _FuncIndex(pModel, QModelIndex(), Ref.Funcs.at(sName).Start);
      }
      ASSERT_TRUE(Index.isValid());
      EXPECT_TRUE(_Cell(Index, 0).startsWith(QLatin1String(sName)))
          << _Cell(Index, 0).toStdString();
      EXPECT_EQ(_Cell(Index, 3), _Count(Ref.Runs(sName)));
      EXPECT_EQ(_Cell(Index, 4), _Count(Ref.Fetches(sName)));
    }
  }
  pGroup->trigger();
  ASSERT_FALSE(pModel->HasOption(CPM_GROUP_BY_FILES));
}

// The status text: the total, the seconds of the run clock and the rate they give.
void _ExpectStatusText(CCodeProfileWindow* pWin) {
  const QString Text = pWin->GetStatusText();
  static const QRegularExpression Form(
      QStringLiteral("^Code Profile Instruction Count: (.+) in ([0-9.]+)s \\((.+)/s\\)$"));
  const QRegularExpressionMatch m = Form.match(Text);
  ASSERT_TRUE(m.hasMatch()) << Text.toStdString();
  const U64 Total = PROF_GetTotalFetchCount();
  EXPECT_EQ(m.captured(1), _Count(Total));
  const float Seconds = m.captured(2).toFloat();
  EXPECT_EQ(m.captured(3), Seconds > 0 ? _Count((U64)((float)Total / Seconds)) : QString("0"));
}

// The coverage cells of it_patterns by the coverage rules: an instruction is covered when it
// was executed both ways, or always and it is not conditional (inside an IT block); a line is
// covered when all its instructions are, partly covered when some were fetched and some are
// not covered. Fetches from QEMU's steps, executions from the simulated trace.
void _ExpectItPatternsCoverage(CCodeProfileWindow* pWin, const REFERENCE& Ref,
                               const std::vector<U64>& aTraced, const std::string& Elf) {
  const NM_FUNC f = Ref.Funcs.at("it_patterns");
  const std::vector<TEST_INSN> aInsn = TEST_Disassemble(Elf);
  const std::set<U64> Conditional = TRACE_ItBlockAddrs(aInsn);
  const std::vector<CP_LINE_ROW> Rows = CP_ReadLineRows(Elf);
  std::map<U32, std::pair<int, int>> Lines; // line -> {fetched, uncovered} instructions
  U32 NumInsts = 0, Covered = 0, NumConditional = 0;
  for (const TEST_INSN& i : aInsn) {
    if (i.Addr < f.Start || i.Addr >= f.Start + f.Size) continue;
    const U64 F = std::count(Ref.aSteps.begin(), Ref.aSteps.end(), i.Addr);
    const U64 E = std::count(aTraced.begin(), aTraced.end(), i.Addr);
    const bool Cond = Conditional.count(i.Addr) != 0;
    NumConditional += Cond;
    const bool Both = E != 0 && E < F, Always = F != 0 && E == F;
    const bool IsCovered = Both || (Always && !Cond);
    NumInsts++;
    Covered += IsCovered;
    // The line of the nearest statement row at or below the address (the last of equals).
    U32 Line = 0;
    U64 LineAddr = 0;
    for (const CP_LINE_ROW& Row : Rows) {
      if (Row.Stmt && Row.Line != 0 && Row.Addr <= i.Addr && Row.Addr >= LineAddr) {
        Line = Row.Line;
        LineAddr = Row.Addr;
      }
    }
    Lines[Line].first += F != 0;
    Lines[Line].second += !IsCovered;
  }
  ASSERT_GE(NumConditional, 9u) << "it_patterns has its IT blocks";
  U32 LinesCovered = 0;
  for (const auto& [Line, c] : Lines)
    LinesCovered += c.first != 0 && c.second == 0;
  const auto Text = [](U32 n, U32 Of) {
    return StrConv::PercentToStr((float)n * 100.0f / (float)Of, 1) + " (" + _Count(n) + "/" +
           _Count(Of) + ")";
  };
  CCodeProfileDataModel* pModel = pWin->GetModel();
  const QModelIndex Index = _FuncIndex(pModel, QModelIndex(), f.Start);
  ASSERT_TRUE(Index.isValid());
  EXPECT_EQ(_Cell(Index, 2), Text(Covered, NumInsts));
  EXPECT_EQ(_Cell(Index, 1), Text(LinesCovered, (U32)Lines.size()));
}

// The grab with "Show &Load": a function's Load bar covers its fraction of the cell, in the
// progress colour left of its end and in the Base colour right of it.
void _ExpectLoadBarInGrab(CCodeProfileWindow* pWin, const REFERENCE& Ref) {
  QAction* pShowLoad = pWin->Action(CCodeProfileWindow::CPA_SHOW_LOAD);
  ASSERT_EQ(pShowLoad->text(), QStringLiteral("Show &Load"));
  ASSERT_TRUE(pShowLoad->isChecked());
  CCodeProfileDataModel* pModel = pWin->GetModel();
  CTreeView* pView = pWin->GetTreeView();
  pView->setCurrentIndex(QModelIndex()); // the current row has no bars
  // The function whose load is nearest to half the maximum.
  QModelIndex Best;
  float BestFraction = 0;
  for (const char* sName : {"main", "prof_sum", "loop_plain", "loop_mem", "it_patterns"}) {
    const QModelIndex Index = _FuncIndex(pModel, QModelIndex(), Ref.Funcs.at(sName).Start);
    const U64 v = Index.sibling(Index.row(), 5).data(ROLE_PROFILE_DELEGATE).toULongLong();
    const float Fraction = (float)((v >> 32) & 0xFFFF) / 10000.0f;
    if (!Best.isValid() || std::fabs(Fraction - 0.5f) < std::fabs(BestFraction - 0.5f)) {
      Best = Index;
      BestFraction = Fraction;
    }
  }
  ASSERT_TRUE(Best.isValid());
  ASSERT_GT(BestFraction, 0.1f);
  ASSERT_LT(BestFraction, 0.9f);
  const QModelIndex ViewIndex = pWin->MapToView(Best.sibling(Best.row(), 5));
  pView->scrollTo(ViewIndex);
  const QRect Cell = pView->visualRect(ViewIndex);
  ASSERT_GT(Cell.width(), 40);
  const QImage Image = pWin->grab().toImage();
  TEST_SaveScreenshot(Image, QStringLiteral("code_profile_in_main_window"));
  const QPoint Origin = pView->viewport()->mapTo(pWin, QPoint(0, 0));
  // The bar starts right of the cell's check box; its top pixel rows carry no text.
  int Left = Cell.left() + 1 + pView->style()->pixelMetric(QStyle::PM_IndicatorWidth);
  const int Width = Cell.right() + 1 - Left;
  const int End = Left + (int)(Width * BestFraction);
  const int y = Origin.y() + Cell.top() + 1;
  const QColor Primary = CCodeProfileItemDelegate::PrimaryColor(BestFraction);
  EXPECT_EQ(QColor(Image.pixel(Origin.x() + End - 3, y)).name(), Primary.name());
  EXPECT_EQ(QColor(Image.pixel(Origin.x() + End + 3, y)).name(), GetBaseColor().name());
}

// With PREF_CP_SHOW_BP on, the row of test_done, where the breakpoint stands, shows the
// breakpoint window's icon of that address instead of the function icon; off, the function
// icon as every other function.
void _ExpectBreakpointIcon(CCodeProfileWindow* pWin, const REFERENCE& Ref) {
  CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated();
  ASSERT_NE(pBPs, nullptr);
  const U64 End = Ref.Funcs.at("test_done").Start;
  const QVariant BP = pBPs->GetBPIcon(End, true);
  ASSERT_TRUE(BP.isValid());
  CCodeProfileDataModel* pModel = pWin->GetModel();
  const QModelIndex Done = _FuncIndex(pModel, QModelIndex(), End);
  const QModelIndex Main = _FuncIndex(pModel, QModelIndex(), Ref.Funcs.at("main").Start);
  ASSERT_TRUE(Done.isValid() && Main.isValid());
  const I64 Old = SYSVAR_GetInt(PREF_CP_SHOW_BP);
  for (int On : {1, 0}) {
    SCOPED_TRACE(On ? "breakpoints shown" : "breakpoints not shown");
    SYSVAR_SetInt(PREF_CP_SHOW_BP, On);
    pModel->InvalidateCache();
    const QVariant Icon = Done.data(Qt::DecorationRole);
    EXPECT_EQ(Icon.typeId() == QMetaType::QPixmap, On != 0);
    if (On) {
      EXPECT_EQ(Icon.value<QPixmap>().toImage(), BP.value<QPixmap>().toImage());
    } else {
      EXPECT_EQ(Icon.typeId(), Main.data(Qt::DecorationRole).typeId());
    }
  }
  SYSVAR_SetInt(PREF_CP_SHOW_BP, Old);
  pModel->InvalidateCache();
}

// File > Export > Code Profile..., answered as a user would (CSV, Source Lines, a path, OK),
// and the same export typed as Profile.ExportCSV write the same file.
void _ExpectExportsAgree(CCodeProfileWindow*) {
  QTemporaryDir Dir;
  const QString Dialog = Dir.filePath("dialog.csv"), Typed = Dir.filePath("typed.csv");
  QMenu* pMenu = _Main()->findChild<QMenu*>("menuExport");
  ASSERT_NE(pMenu, nullptr);
  QAction* pExport = nullptr;
  for (QAction* p : pMenu->actions()) {
    if (p->objectName() == "actionExportCodeProfileDlg") pExport = p;
  }
  ASSERT_NE(pExport, nullptr);
  CPromptAnswerer Answerer;
  PROMPT_ANSWER Answer;
  // The dialog's show may wait for the target (events are processed before it is modal), so
  // the answer polls until the dialog is the modal window, then fills it and clicks OK.
  bool Answered = false;
  Answer.Action = [&](QDialog* pShown) {
    auto* pPoll = new QTimer(pShown);
    QObject::connect(pPoll, &QTimer::timeout, pShown, [&, pShown, pPoll] {
      if (QApplication::activeModalWidget() != pShown) return;
      pPoll->stop();
      pShown->findChild<QRadioButton*>("radioButtonFormatCSV")->setChecked(true);
      pShown->findChild<QRadioButton*>("radioButtonCSVLines")->setChecked(true);
      pShown->findChild<QLineEdit*>("editBoxFile")->setText(Dialog);
      QDialogButtonBox* pBox = pShown->findChild<QDialogButtonBox*>("buttonBox");
      QPushButton* pOk = pBox->button(QDialogButtonBox::Ok);
      EXPECT_TRUE(pOk->isEnabled());
      Answered = true;
      QTest::mouseClick(pOk->isEnabled() ? pOk : pBox->button(QDialogButtonBox::Cancel),
                        Qt::LeftButton);
    });
    pPoll->start(50);
  };
  Answerer.Push(Answer);
  pExport->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Answered; }, 20000));
  EXPECT_EQ(Answerer.Unexpected(), 0);
  ASSERT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(Answerer.Seen[0].sClass, "CCodeProfileExportDialog");
  ASSERT_EQ(_Run("Profile.ExportCSV", {Typed, "1", "0", ""}), QString());
  QFile a(Dialog), b(Typed);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  const QByteArray Bytes = a.readAll();
  EXPECT_TRUE(Bytes.startsWith("File,Line,Function,Content,"));
  EXPECT_GT(Bytes.count('\n'), 20);
  EXPECT_EQ(Bytes, b.readAll());
  // Options 2 (CSV without a table) writes the functions of the items named, blanks dropped.
  ASSERT_EQ(_Run("Export.CodeProfile", {Typed, "2", "prof_sum, main"}), QString());
  QFile c(Typed);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  const QList<QByteArray> Rows = c.readAll().split('\n');
  ASSERT_EQ(Rows.size(), 4); // header, two functions, the last line end
  EXPECT_TRUE(Rows[0].startsWith("File,Line,Function,Executable Source Lines,"));
  EXPECT_TRUE(Rows[1].contains(",\"main()\",") && Rows[2].contains(",\"prof_sum("))
      << Rows[1].data();
}

I64 g_RunClockMs = 0; // the view's run clock in the test below, moved only by RUN_PACER
I64 _RunClock() {
  return g_RunClockMs;
}

// Heard after the view: each run with the trace on lasts 2.5 s on the test's clock, counted
// from the resume the view starts its run clock at to the halt that stops it.
class RUN_PACER : public CDeviceEventListener {
public:
  void OnDeviceResumeDone(I32) override {
    const CDevice* pDevice = CDevice::GetIfCreated();
    if (pDevice == nullptr || !pDevice->GetTraceState().IsInstTraceStarted.load()) return;
    g_RunClockMs += 2500;
    TracedRuns++;
  }
  int TracedRuns = 0;
};

} // namespace

// The window made only after the run, from the View menu, shows what it would have shown had
// it been there from the start: the four functions' counts as QEMU steps them (gathered by
// the view with no window) and the run time from the run's start. Runs before the other test
// of this program, which makes the window before its runs.
TEST(CodeProfileInMainWindow, MadeAfterARunShowsItsCountsAndRunTime) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  ASSERT_EQ(CCodeProfileWindow::GetIfCreated(), nullptr) << "made on first use";
  YELKINARM_Close();
  ASSERT_TRUE(_Exec("SimPace=0"));
  ASSERT_TRUE(_Exec("SimStreamingTrace=1"));
  ASSERT_EQ(_Run("File.Open", {Install.Project}), QString());
  ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Project)) << PROJSCRIPT_GetErrorText().toStdString();
  const std::string Elf = TEST_FirmwarePath(kElf);
  REFERENCE Ref;
  Ref.Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Ref.Funcs.at("main").Start, End = Ref.Funcs.at("test_done").Start;
  std::string Why;
  Ref.aSteps = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (Ref.aSteps.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(Ref.aSteps.back(), End);
  Ref.aSteps.pop_back(); // the BKPT at test_done does not execute

  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  CCodeProfileWindow::SetClocks(nullptr, &_RunClock);
  RUN_PACER Pacer;
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(TRACE_StartAtMain(_Main()));
  ASSERT_EQ(CCodeProfileWindow::GetIfCreated(), nullptr);
  CViewStreams::GetInstance()->ResetProfile(); // the run from main on, as the other test's
  Pacer.TracedRuns = 0;
  ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(End, 0, 16)}), QString());
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() == End; },
                              30000));
  // The view's streams read the trace, the trace window made or not.
  CViewStreams* pStreams = CViewStreams::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return PROF_GetTotalFetchCount() > 500 && !pStreams->IsStatsUpdating() &&
               !pStreams->GetStatsPoll()->isActive() && !pStreams->IsTraceUpdating();
      },
      30000));
  ASSERT_EQ(CCodeProfileWindow::GetIfCreated(), nullptr) << "the run made no window";
  ASSERT_EQ(Pacer.TracedRuns, 1);
  g_RunClockMs += 1000; // halted: the clock stands

  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowCodeProfile");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CCodeProfileWindow* pWin = CCodeProfileWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  EXPECT_TRUE(pWin->IsVisible());
  QAbstractItemModelTester Tester(pWin->GetModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  const U64 Total = PROF_GetTotalFetchCount();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pWin->GetModel()->Root.Stats[CP_STATS_FILTERED].FetchCnt == Total; }, 30000));
  _ExpectReferenceRows(pWin, Ref);
  _ExpectStatusText(pWin);
  EXPECT_TRUE(pWin->GetStatusText().contains(QStringLiteral(" in 2.5s ")))
      << pWin->GetStatusText().toStdString();
  // Its reset is the view's: the counts and the run time go.
  ACTION_Execute(ACTION_FindByCommandName("Profile.Reset"));
  EXPECT_EQ(PROF_GetTotalFetchCount(), 0u);
  EXPECT_EQ(pStreams->GetProfileRunMs(), 0);
  EXPECT_EQ(_Run("Break.ClearAll"), QString()); // the other test sets its own
  _StopSession();
  CCodeProfileWindow::SetClocks(nullptr, nullptr);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
}

TEST(CodeProfileInMainWindow, RunsToTestDoneCountAsQemuStepsThem) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  YELKINARM_Close();
  ASSERT_TRUE(_Exec("SimPace=0"));
  ASSERT_EQ(_Run("File.Open", {Install.Project}), QString());
  ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Project))
      << PROJSCRIPT_GetErrorText().toStdString() << " queue "
      << CProject::GetInstance()->GetOpenQueue().size() << " path "
      << CProject::GetInstance()->GetFilePath().toStdString() << " func "
      << PROJSCRIPT_GetCurrentFuncId() << " elf " << ELF_IsOpen();
  ASSERT_EQ(_Run("Window.Show", {"Code Profile"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Instruction Trace"}), QString());
  CCodeProfileWindow* pWin = CCodeProfileWindow::GetIfCreated();
  CInstTraceWindow* pTrace = CInstTraceWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  ASSERT_NE(pTrace, nullptr);
  QAbstractItemModelTester Tester(pWin->GetModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);

  const std::string Elf = TEST_FirmwarePath(kElf);
  REFERENCE Ref;
  Ref.Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Ref.Funcs.at("main").Start, End = Ref.Funcs.at("test_done").Start;
  std::string Why;
  Ref.aSteps = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (Ref.aSteps.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(Ref.aSteps.back(), End);
  Ref.aSteps.pop_back(); // the BKPT at test_done does not execute

  CStatsCounter Stats;
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const struct {
    const char* sWhat;
    I64 Source;
    bool Streaming; // the probe reports streaming trace
  } aRuns[] = {
      {"Trace Pins, statistics", CDevice::TRACE_SOURCE_PINS, true},
      {"Trace Buffer", CDevice::TRACE_SOURCE_BUFFER, true},
      {"Trace Pins without streaming", CDevice::TRACE_SOURCE_PINS, false},
  };
  for (const auto& Run : aRuns) {
    SCOPED_TRACE(Run.sWhat);
    SYSVAR_SetInt(VAR_TRACE_SOURCE, Run.Source);
    ASSERT_TRUE(_Exec(Run.Streaming ? "SimStreamingTrace=1" : "SimStreamingTrace=0"));
    ACTION_Execute(ACTION_FindByCommandName("Profile.Reset")); // the window's command
    ASSERT_EQ(PROF_GetTotalFetchCount(), 0u);
    Stats.Results = 0;
    _RunToTestDone(pWin, End, &Run == aRuns);
    if (HasFatalFailure()) break;
    const bool Statistics = Run.Source == CDevice::TRACE_SOURCE_PINS && Run.Streaming;
    EXPECT_EQ(CDevice::GetInstance()->GetStreamingTraceCapability(), Run.Streaming);
    EXPECT_EQ(Stats.Results > 0, Statistics) << Stats.Results << " statistics results";
    _ExpectReferenceRows(pWin, Ref);
    _ExpectStatusText(pWin);
    if (Statistics) {
      std::vector<U64> aTraced;
      for (I64 i = pTrace->GetTotalInstCount() - 1; i >= 1; i--)
        aTraced.push_back(pTrace->GetInstAddr(i));
      _ExpectItPatternsCoverage(pWin, Ref, aTraced, Elf);
      _ExpectLoadBarInGrab(pWin, Ref);
      _ExpectBreakpointIcon(pWin, Ref);
      _ExpectExportsAgree(pWin);
    }
    _StopSession();
  }
  ASSERT_TRUE(_Exec("SimStreamingTrace=1"));
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
}
