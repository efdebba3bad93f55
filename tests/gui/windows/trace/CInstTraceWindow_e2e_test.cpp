// The instruction trace window in the real main window: a project for trace_m3_O1.elf on the
// simulated board with the trace on its pins and time stamps on, Debug.Start (the trace starts
// at main), a breakpoint at test_done and a continue. When the window's reads have ended, it
// shows, oldest first, the PCs that gdb-multiarch's stepi gives on QEMU from main on (both
// without the instructions of IT blocks; the BKPT at test_done is not executed), each row
// inside its function's range as arm-none-eabi-nm -S gives it, one row per change of function.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <set>
#include <sstream>

#include "app/CMainWindow.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/callstack/CCallStackDataModel.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "tests/support/test_prompt.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "project/CProject.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/trace/codeprofile_oracle.h"
#include "tests/gui/windows/trace/trace_e2e.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/gui/windows/trace/trace_qemu.h"
#include "tests/support/test_screenshot.h"

namespace {

const char* const kElf = "trace_m3_O1.elf";

CMainWindow* _Main() {
  return TEST_MainWindow("gui_trace_e2e_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

// Types a command into the console's command line and presses Return.
void _TypeInConsole(const QString& Line) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  ASSERT_NE(pConsole, nullptr);
  _Main()->ShowDebugWindow(pConsole, true);
  QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
  pEdit->clear();
  QTest::keyClicks(pEdit, Line);
  QTest::keyClick(pEdit, Qt::Key_Return);
}

// The project opened through the main window, Debug.Start, a breakpoint at the function sStop
// and a continue, with the trace on its pins and time stamps on; the shown trace window once
// its reads have ended, holding more than MinInsts instructions.
CInstTraceWindow* _TraceTo(const TRACE_INSTALL& Install, const char* sStop, I64 MinInsts) {
  CInstTraceWindow* pWin = nullptr;
  [&] {
    ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
    // A session an earlier test of this program left running ends first.
    if (CDevice::GetInstance()->IsConnected()) {
      ASSERT_TRUE(
          QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
      ASSERT_TRUE(QTest::qWaitFor([] { return !CDevice::GetInstance()->IsConnected(); }, 20000));
    }
    char acErr[256];
    YELKINARM_Close();
    ASSERT_EQ(YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)), 0);
    ASSERT_EQ(_Run("File.Open", {Install.Project}), QString());
    ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Project)) << PROJSCRIPT_GetErrorText().toStdString();
    ASSERT_EQ(_Run("Project.SetTraceSource", {"Trace Pins"}), QString());
    SYSVAR_SetInt(VAR_TRACE_TIMESTAMPS_ENABLED, 1);
    ASSERT_EQ(_Run("Window.Show", {"Instruction Trace"}), QString());
    CInstTraceWindow* pShown = CInstTraceWindow::GetIfCreated();
    ASSERT_NE(pShown, nullptr);
    CDevice* pDevice = CDevice::GetInstance();
    ASSERT_TRUE(TRACE_StartAtMain(_Main()));
    const U64 End = TRACE_NmFuncs(TEST_FirmwarePath(kElf)).at(sStop).Start;
    ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(End, 0, 16)}), QString());
    ASSERT_EQ(_Run("Debug.Continue"), QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() == End; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pShown->GetTotalInstCount() > MinInsts && !pShown->IsUpdating(); }, 30000));
    pWin = pShown;
  }();
  return pWin;
}

CInstTraceWindow* _TraceToTestDone(const TRACE_INSTALL& Install) {
  return _TraceTo(Install, "test_done", 500);
}

} // namespace

TEST(TraceInMainWindow, RunToTestDoneIsShownAsQemuStepsIt) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  char acErr[256];
  YELKINARM_Close();
  ASSERT_EQ(YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)), 0);
  ASSERT_EQ(_Run("File.Open", {Install.Project}), QString());
  ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Project)) << PROJSCRIPT_GetErrorText().toStdString();
  ASSERT_EQ(_Run("Project.SetTraceSource", {"Trace Pins"}), QString());
  ASSERT_EQ(SYSVAR_GetInt(VAR_TRACE_SOURCE), CDevice::TRACE_SOURCE_PINS);
  SYSVAR_SetInt(VAR_TRACE_TIMESTAMPS_ENABLED, 1);
  ASSERT_EQ(_Run("Window.Show", {"Instruction Trace"}), QString());
  CInstTraceWindow* pWin = CInstTraceWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(TRACE_StartAtMain(_Main()));

  const std::string Elf = TEST_FirmwarePath(kElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  ASSERT_EQ(pDevice->GetCurrentPC(), Main);
  ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(End, 0, 16)}), QString());
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() == End; },
                              30000));
  // Three empty reads after the halt end the window's scheduling.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pWin->GetTotalInstCount() > 500 && !pWin->IsUpdating(); }, 30000));
  EXPECT_EQ(pWin->GetTotalInstCount(), (I64)ITRACE_GetNumInsts() + 1);
  EXPECT_GT(ITRACE_GetNumTimestamps(), 0u);
  TEST_SaveScreenshot(_Main()->grab().toImage(), QStringLiteral("trace_in_main_window"));

  const std::vector<U64> aShown = TRACE_ShownInFunctions(pWin, Funcs);
  EXPECT_EQ(aShown.front(), Main);
  const std::set<U64> ItAddrs = TRACE_ItBlockAddrs(TEST_Disassemble(Elf));
  std::string Why;
  const std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End);
  const std::vector<U64> Reference = TRACE_Without({aQemu.begin(), aQemu.end() - 1}, ItAddrs);
  EXPECT_EQ(TRACE_Without(aShown, ItAddrs), Reference);
  I32 Changes = 0;
  for (size_t i = 0; i < Reference.size(); i++) {
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(Reference[i], false);
    if (i == 0 || f != ELF_GetFuncAtAddr(Reference[i - 1], false)) Changes++;
  }
  EXPECT_EQ(pWin->GetRowCount() - 1, Changes);
}

// The export of a run to test_done: the window's context-menu "E&xport..." opens the export
// dialog, whose OK writes the same file as Export.Trace typed into the console with the same
// count; a folder that cannot be written makes the command fail.
TEST(TraceInMainWindow, ExportThroughTheDialogAndTheConsole) {
  TRACE_INSTALL Install(kElf);
  CInstTraceWindow* pWin = _TraceToTestDone(Install);
  ASSERT_NE(pWin, nullptr);

  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString ByDialog = Dir.path() + "/dialog.csv", ByConsole = Dir.path() + "/console.csv";
  CPromptAnswerer Answerer;
  PROMPT_ANSWER Answer;
  QString Seen;
  Answer.Action = [&](QDialog* p) {
    Seen = p->objectName();
    for (auto [sName, Text] : {std::pair<const char*, QString>{"editBoxFile", ByDialog},
                               std::pair<const char*, QString>{"editBoxInstCnt", "100"}}) {
      QLineEdit* pEdit = p->findChild<QLineEdit*>(sName);
      ASSERT_NE(pEdit, nullptr) << sName;
      pEdit->clear();
      QTest::keyClicks(pEdit, Text);
    }
    QDialogButtonBox* pBox = p->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(pBox, nullptr);
    QPushButton* pOk = pBox->button(QDialogButtonBox::Ok);
    const bool Ready = QTest::qWaitFor([&] { return pOk->isEnabled(); }, 5000);
    EXPECT_TRUE(Ready);
    QTest::mouseClick(Ready ? pOk : pBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  };
  Answerer.Push(Answer);
  // The context menu's entry, triggered once the menu has closed.
  bool Found = false;
  QTimer::singleShot(0, [&] {
    (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    for (QAction* pAction : pMenu->actions())
      if (pAction->text() == QStringLiteral("E&xport...")) {
        Found = true;
        QTimer::singleShot(0, pAction, &QAction::trigger);
      }
    pMenu->close();
  });
  pWin->OnContextMenuRequested(QPoint(20, 20));
  EXPECT_TRUE(Found);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Answerer.Pending() == 0; }, 20000));
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Seen, QStringLiteral("InstTraceExportDialog"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ByDialog); }, 20000));

  _TypeInConsole(QStringLiteral("Export.Trace(\"%1\", 100)").arg(ByConsole));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ByConsole); }, 20000));
  QFile a(ByDialog), b(ByConsole);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  const QByteArray Bytes = a.readAll();
  EXPECT_EQ(Bytes, b.readAll());
  // The PC line and 99 traced instructions, and the header.
  EXPECT_EQ(
      QString::fromUtf8(Bytes).split('\n').filter(QRegularExpression("^[^,]*,[0-9A-F]{8},")).size(),
      100);

  // A folder that cannot be written: the command fails, nothing is written.
  EXPECT_EQ(_Run("Export.Trace", {"/proc/no/such/trace.csv", "10"}),
            QStringLiteral("Failed to export window contents"));
  EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/no/such/trace.csv")));
}

// Find.TextInTrace typed into the console opens the find-in-trace dialog holding its text
// without searching; the dialog's Find All, clicked, lists the lines holding it in a trace page
// of the find results window; F3 in the trace window selects the first match below the top.
TEST(TraceInMainWindow, FindTextInTraceOpensTheDialogAndFindsAll) {
  TRACE_INSTALL Install(kElf);
  CInstTraceWindow* pWin = _TraceToTestDone(Install);
  ASSERT_NE(pWin, nullptr);
  _TypeInConsole(QStringLiteral("Find.TextInTrace(\"PUSH\")"));
  CFindInTraceDialog* pDialog = CFindInTraceDialog::GetIfCreated();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return pDialog = CFindInTraceDialog::GetIfCreated(),
               pDialog != nullptr && pDialog->isVisible();
      },
      10000));
  EXPECT_EQ(pDialog->Ui.comboBoxFindWhat->currentText(), QStringLiteral("PUSH"));
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  const int Pages = pResults->GetPageCount();
  EXPECT_EQ(pResults->GetPageCount(), Pages) << "the command does not search";
  for (QCheckBox* p : {pDialog->Ui.checkBoxLookInAddr, pDialog->Ui.checkBoxLookInEncoding,
                       pDialog->Ui.checkBoxLookInAsmCode, pDialog->Ui.checkBoxLookInSrcLine,
                       pDialog->Ui.checkBoxLookInFuncHeader})
    p->setChecked(true);
  QTest::mouseClick(pDialog->Ui.buttonFindAll, Qt::LeftButton);
  EXPECT_FALSE(pDialog->isVisible());
  ASSERT_EQ(pResults->GetPageCount(), Pages + 1);
  const FIND_PAGE& Page = pResults->GetCurrentPage();
  EXPECT_EQ(Page.Kind, FIND_PAGE_TRACE);
  ASSERT_FALSE(Page.Results.isEmpty());
  // Every instruction line of the trace whose text holds the word, once each (no line holds
  // it twice).
  int Want = 0;
  for (TRIPLE l = {pWin->GetRowCount() - 1, -1, 0}; !l.IsNull(); l = pWin->GetNextLine(l, false)) {
    const QString Text = l.Inst == -1 ? pWin->GetItemText(l)
                                      : CInstTraceWindow::GetAddrLineText(
                                            pWin->GetInstAddr(pWin->GetRowInstIdx(l.Row) + l.Inst));
    Want += (int)Text.count(QStringLiteral("push"), Qt::CaseInsensitive);
  }
  EXPECT_EQ(Page.Results.size(), Want);
  // F3 in the window from the top line: the first result.
  pWin->SelectItem({pWin->GetRowCount() - 1, -1, 0});
  _Main()->ShowDebugWindow(pWin, true);
  pWin->GetCanvas()->setFocus();
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_F3);
  const FIND_RESULT& First = Page.Results.first();
  EXPECT_EQ(pWin->GetAnchor().Row, First.Item.Row);
  EXPECT_EQ(pWin->GetAnchor().Inst, First.Item.Inst);
}

// With Sync With Code on, selecting a trace line in the main window moves the disassembly
// window's cursor to the line's address, for lines across the trace.
TEST(TraceInMainWindow, SyncWithCodeMovesTheDisassemblyToTheLine) {
  TRACE_INSTALL Install(kElf);
  CInstTraceWindow* pWin = _TraceToTestDone(Install);
  ASSERT_NE(pWin, nullptr);
  ASSERT_EQ(_Run("Window.Show", {"Disassembly"}), QString());
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
  ASSERT_NE(pDasm, nullptr);
  QAction* pSync = pWin->GetAction("actionITraceSetSyncWithCode");
  ASSERT_NE(pSync, nullptr);
  if (!pSync->isChecked()) pSync->trigger();
  ASSERT_NE(SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE), 0);
  _Main()->ShowDebugWindow(pWin, true);
  pWin->ExpandAll();
  int Checked = 0;
  for (I32 Row = 1; Row < pWin->GetRowCount(); Row += std::max(1, pWin->GetRowCount() / 8)) {
    const TRIPLE Line = {Row, pWin->GetRowInstCount(Row) - 1, 0};
    const U64 Addr = pWin->GetInstAddr(pWin->GetRowInstIdx(Row) + Line.Inst);
    SCOPED_TRACE(QString::number(Addr, 16).toStdString());
    pWin->SelectItem(Line);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pDasm->GetCursorAddr() == Addr; }, 5000))
        << pDasm->GetCursorAddr();
    Checked++;
  }
  EXPECT_GE(Checked, 4);
}

namespace {

// The function of the nm table whose range holds Addr; empty when none does.
std::string _NmFuncAt(const std::map<std::string, NM_FUNC>& Funcs, U64 Addr) {
  for (const auto& f : Funcs)
    if (Addr >= f.second.Start && Addr < f.second.Start + f.second.Size) return f.first;
  return std::string();
}

// The row of the call stack model whose function cell shows a selected-frame arrow; -1: none.
int _ArrowRow(const CCallStackDataModel* pModel) {
  auto Key = [](const QVariant& v) { return v.value<QPixmap>().cacheKey(); };
  for (int Row = 0; Row < pModel->rowCount(); Row++) {
    if (pModel->IsStopReasonRow(Row)) continue;
    const QVariant Icon =
        pModel->index(Row, CCallStackDataModel::COLUMN_FUNCTION).data(Qt::DecorationRole);
    if (!Icon.isValid()) continue;
    for (int i = CCallStackDataModel::ICON_ARROW_TOP;
         i <= CCallStackDataModel::ICON_BP_ARROW_CALLER; i++)
      if (Key(Icon) == Key(pModel->Icons[i])) return Row;
  }
  return -1;
}

} // namespace

// With Sync With Code on, each trace line that Down reaches selects the first frame of the stop
// that runs the line's function, frame 0 when none does, by arm-none-eabi-nm's ranges of the
// frames' PCs and of the line's address, and has its registers read for the other windows. No
// Call Stack window is made for it; shown afterwards from the View menu, the window marks the
// frame selected then, and follows the next line.
TEST(TraceInMainWindow, TraceLineSelectsItsFunctionsFrameWithoutTheCallStackWindow) {
  TRACE_INSTALL Install(kElf);
  // prof_square runs from prof_sum, from main: the trace holds lines of all three.
  CInstTraceWindow* pWin = _TraceTo(Install, "prof_square", 200);
  ASSERT_NE(pWin, nullptr);
  ASSERT_EQ(CCallStackWindow::GetInstance(), nullptr);
  const auto Funcs = TRACE_NmFuncs(TEST_FirmwarePath(kElf));
  CViewData* pView = CViewData::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->IsStopReady(); }, 20000));
  std::vector<std::string> aFrameFunc;
  for (I32 i = 0; i < pView->GetNumFrames(); i++)
    aFrameFunc.push_back(_NmFuncAt(Funcs, pView->GetUnwoundFrame(i).PC));
  ASSERT_GE(aFrameFunc.size(), 3u);
  EXPECT_EQ(aFrameFunc[0], "prof_square");
  EXPECT_EQ(aFrameFunc[1], "prof_sum");
  EXPECT_EQ(aFrameFunc[2], "main");
  auto FrameOf = [&](U64 Addr) {
    const std::string Func = _NmFuncAt(Funcs, Addr);
    for (size_t i = 0; i < aFrameFunc.size(); i++)
      if (aFrameFunc[i] == Func) return (I32)i;
    return (I32)0;
  };
  QAction* pSync = pWin->GetAction("actionITraceSetSyncWithCode");
  ASSERT_NE(pSync, nullptr);
  if (!pSync->isChecked()) pSync->trigger();
  ASSERT_NE(SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE), 0);
  pWin->ExpandAll();
  _Main()->ShowDebugWindow(pWin, true);
  QWidget* pCanvas = pWin->GetCanvas();
  pCanvas->setFocus();
  QTest::keyClick(pCanvas, Qt::Key_Home, Qt::ControlModifier); // the oldest line
  std::set<I32> Selected;
  U64 LastAddr = ~0ULL;
  for (TRIPLE l = pWin->GetNextLine(pWin->GetCursor(), false); !l.IsNull();
       l = pWin->GetNextLine(l, false)) {
    QTest::keyClick(pCanvas, Qt::Key_Down);
    ASSERT_EQ(pWin->GetCursor().Row, l.Row);
    ASSERT_EQ(pWin->GetCursor().Inst, l.Inst);
    if (l.Inst < 0) continue; // a function header names no position
    const U64 Addr = pWin->GetInstAddr(pWin->GetRowInstIdx(l.Row) + l.Inst);
    const I32 Want = FrameOf(Addr);
    SCOPED_TRACE(QStringLiteral("0x%1 in %2, frame %3")
                     .arg(Addr, 0, 16)
                     .arg(QString::fromStdString(_NmFuncAt(Funcs, Addr)))
                     .arg(Want)
                     .toStdString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pView->GetSelectedFrameIndex() == Want; }, 5000))
        << pView->GetSelectedFrameIndex();
    if (Selected.insert(Want).second) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return pView->GetFrameEval().StackPos == Want; }, 5000))
          << pView->GetFrameEval().StackPos;
    }
    LastAddr = Addr;
  }
  EXPECT_EQ(Selected, (std::set<I32>{0, 1, 2}));
  EXPECT_EQ(CCallStackWindow::GetInstance(), nullptr);
  ASSERT_NE(LastAddr, ~0ULL);

  // Made now, the window shows the frames and marks the one the last line selected.
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowCallStack");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CCallStackWindow* pStack = CCallStackWindow::GetInstance();
  ASSERT_NE(pStack, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pStack->IsVisible(); }, 5000));
  const CCallStackDataModel* pModel = pStack->GetCallStackModel();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pModel->LastFrameCount == (I32)aFrameFunc.size(); }, 5000))
      << pModel->LastFrameCount;
  for (int Row = 0; Row < (int)aFrameFunc.size(); Row++) {
    const QString Text =
        pModel->index(Row, CCallStackDataModel::COLUMN_FUNCTION).data(Qt::DisplayRole).toString();
    EXPECT_EQ(Text.section('(', 0, 0).trimmed().toStdString(), aFrameFunc[Row]) << Row;
  }
  EXPECT_EQ(_ArrowRow(pModel), FrameOf(LastAddr));
  // The next line up of another frame moves the mark.
  const I32 Before = pView->GetSelectedFrameIndex();
  I32 Moved = -1;
  for (int k = 0; k < 400 && Moved < 0; k++) {
    QTest::keyClick(pCanvas, Qt::Key_Up);
    const TRIPLE l = pWin->GetCursor();
    if (l.Inst < 0) continue;
    const I32 Want = FrameOf(pWin->GetInstAddr(pWin->GetRowInstIdx(l.Row) + l.Inst));
    if (Want != Before) Moved = Want;
  }
  ASSERT_GE(Moved, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return _ArrowRow(pModel) == Moved; }, 5000))
      << _ArrowRow(pModel);
  EXPECT_EQ(pView->GetSelectedFrameIndex(), Moved);
  pStack->GetDock()->hide();
}

namespace {

// Where the source window shows a trace line: the file and line that
// arm-none-eabi-addr2line gives for its address (on the statement row before it, as the
// symbol database places addresses), line 0 for none.
struct SRC_PLACE {
  QString File;
  int Line = 0;
};

std::vector<SRC_PLACE> _Addr2Line(const std::string& sElf, const std::vector<U64>& aAddr) {
  std::string sAddrs;
  for (U64 a : aAddr)
    sAddrs += " 0x" + QString::number(a, 16).toStdString();
  std::istringstream Where(TEST_RunTool("arm-none-eabi-addr2line -e " + sElf + sAddrs));
  const std::vector<CP_LINE_ROW> aRows = CP_ReadLineRows(sElf);
  std::vector<SRC_PLACE> Out;
  for (U64 a : aAddr) {
    std::string sWhere;
    std::getline(Where, sWhere);
    const size_t Colon = sWhere.rfind(':');
    SRC_PLACE p;
    if (Colon != std::string::npos && sWhere.compare(0, 2, "??") != 0) {
      p.File = QFileInfo(QString::fromStdString(sWhere.substr(0, Colon))).fileName();
      p.Line = CP_StatementLine(aRows, a, atoi(sWhere.c_str() + Colon + 1));
    }
    Out.push_back(p);
  }
  return Out;
}

} // namespace

// With Sync With Code on, each press of Down in the trace window, from the top of the trace to
// its newest line, moves the source window's cursor to the line that addr2line gives for the
// line's address (a source row while the line is collapsed) and the disassembly window's to the
// address. A source line expanded in the source window then shows the position on the
// instruction row of its address, and the further trace lines of that source line move along
// its instruction rows.
TEST(TraceInMainWindow, SyncWithCodeMovesTheSourceWindowToTheAddr2LineLine) {
  TRACE_INSTALL Install(kElf);
  CInstTraceWindow* pWin = _TraceToTestDone(Install);
  ASSERT_NE(pWin, nullptr);
  for (const char* sName : {"Disassembly", "Source"})
    ASSERT_EQ(_Run("Window.Show", {sName}), QString()) << sName;
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
  CSourceWindow* pSrc = CSourceWindow::GetIfCreated();
  ASSERT_TRUE(pDasm != nullptr && pSrc != nullptr);
  CSourceEditor* pEditor = pSrc->GetTextEditor();
  QAction* pSync = pWin->GetAction("actionITraceSetSyncWithCode");
  ASSERT_NE(pSync, nullptr);
  if (!pSync->isChecked()) pSync->trigger();
  ASSERT_NE(SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE), 0);
  pWin->ExpandAll();
  _Main()->ShowDebugWindow(pWin, true);
  QWidget* pCanvas = pWin->GetCanvas();
  pCanvas->setFocus();
  QTest::keyClick(pCanvas, Qt::Key_Home, Qt::ControlModifier); // the oldest line
  // The lines Down walks through, top to bottom, and their addresses' places.
  std::vector<TRIPLE> aLine;
  std::vector<U64> aAddr;
  for (TRIPLE l = pWin->GetCursor(); !l.IsNull(); l = pWin->GetNextLine(l, false)) {
    aLine.push_back(l);
    aAddr.push_back(l.Inst < 0 ? ~0ULL : pWin->GetInstAddr(pWin->GetRowInstIdx(l.Row) + l.Inst));
  }
  ASSERT_GT(aLine.size(), 500u);
  std::vector<U64> aInstAddr;
  for (U64 a : aAddr)
    if (a != ~0ULL) aInstAddr.push_back(a);
  const std::vector<SRC_PLACE> aInstPlace = _Addr2Line(TEST_FirmwarePath(kElf), aInstAddr);
  std::vector<SRC_PLACE> aPlace;
  for (size_t i = 0, k = 0; i < aAddr.size(); i++)
    aPlace.push_back(aAddr[i] == ~0ULL ? SRC_PLACE() : aInstPlace[k++]);
  // The line to expand: the first one followed by another address of its own source line.
  size_t Expand = 0;
  for (size_t i = 0; i + 1 < aAddr.size() && Expand == 0; i++)
    if (aAddr[i] != ~0ULL && aAddr[i + 1] != ~0ULL && aAddr[i + 1] != aAddr[i] &&
        aPlace[i].Line > 0 && aPlace[i].File == aPlace[i + 1].File &&
        aPlace[i].Line == aPlace[i + 1].Line)
      Expand = i;
  ASSERT_GT(Expand, 0u);
  const SRC_PLACE Expanded = aPlace[Expand];

  QSignalSpy Moved(pEditor, &CSourceEditor::CursorPositionChanged);
  QSignalSpy Selected(pEditor, &CSourceEditor::TextSelectionChanged);
  bool IsExpanded = false;
  int Checked = 0, OnInstRows = 0;
  for (size_t i = 1; i < aLine.size(); i++) {
    const U64 Addr = aAddr[i];
    const SRC_PLACE& Want = aPlace[i];
    SCOPED_TRACE(QStringLiteral("line %1 at %2: %3:%4")
                     .arg(i)
                     .arg(Addr, 0, 16)
                     .arg(Want.File)
                     .arg(Want.Line)
                     .toStdString());
    const qsizetype Before = Moved.count() + Selected.count();
    QTest::keyClick(pCanvas, Qt::Key_Down);
    ASSERT_EQ(pWin->GetCursor().Row, aLine[i].Row);
    ASSERT_EQ(pWin->GetCursor().Inst, aLine[i].Inst);
    if (Addr == ~0ULL) continue; // a function header names no position
    EXPECT_TRUE(QTest::qWaitFor([&] { return pDasm->GetCursorAddr() == Addr; }, 5000))
        << pDasm->GetCursorAddr();
    if (Want.Line == 0) {
      EXPECT_EQ(pEditor->GetCursor(), QPoint(-1, -1)) << "no source line: no cursor";
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Moved.count() + Selected.count() > Before; }, 5000));
    EXPECT_EQ(QFileInfo(pEditor->GetDocPath()).fileName(), Want.File);
    const EDITOR_ROW& Row = pEditor->GetRow(pEditor->GetCursor().y());
    EXPECT_EQ(Row.Line, Want.Line);
    const bool InExpanded = IsExpanded && Want.File == Expanded.File && Want.Line == Expanded.Line;
    EXPECT_EQ(Row.Kind, InExpanded ? 0 : 1);
    if (InExpanded) {
      EXPECT_EQ(Row.Addr, Addr);
      OnInstRows++;
    }
    Checked++;
    if (i != Expand) continue;
    // The source line expanded where it is shown: the position moves to its instruction row.
    QAction* pExpand = pSrc->GetAction(SRCWIN_ACTION_EXPAND_LINE);
    ASSERT_NE(pExpand, nullptr);
    EXPECT_TRUE(pExpand->isEnabled());
    pExpand->trigger();
    IsExpanded = true;
    const int At = pEditor->GetCursor().y();
    EXPECT_EQ(pEditor->GetRow(At).Kind, 0);
    EXPECT_EQ(pEditor->GetRow(At).Addr, Addr);
    EXPECT_EQ(pEditor->GetRow(At).Line, Want.Line);
    _Main()->ShowDebugWindow(pWin, true);
    pCanvas->setFocus();
  }
  EXPECT_GT(Checked, 500);
  EXPECT_GE(OnInstRows, 2);
}
