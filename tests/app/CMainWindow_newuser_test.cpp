// The demonstration project as a new user meets it, on the real main window with the simulated
// target: keys and clicks on the real widgets, what the windows then show read back from them,
// gdb on QEMU as the oracle of where the program stops.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/CMainWindow.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/coreif.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CQuickFindWidget.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/CBreakpointsDataModel.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/source/CSrcFile.h"
#include "gui/windows/srcfiles/CSourceFilesWindow.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/symbols/CSymbolsDataModel.h"
#include "gui/windows/symbols/CWatchDataModel.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "gui/windows/symbols/CQuickWatchDialog.h"
#include "gui/windows/symbols/CLocalsWindow.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/colors.h"
#include "gui/windows/breakpoints/CVectorCatchDataModel.h"
#include "project/CProject.h"
#include "script/action.h"
#include "symbols/symdb.h"
#include "tests/app/demo_install.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/onscreen_test_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

const int WAIT_MS = 30000;
// Set in the second run of the restart test.
const char _ENV_RESTART[] = "TAVIO_NEWUSER_RESTART_PROJECT";

CMainWindow* _Main() {
  return TEST_MainWindow("app_mainwindow_newuser_test");
}

CDevice* _Device() {
  return CDevice::GetInstance();
}

CSourceWindow* _Source() {
  return CSourceWindow::GetIfCreated();
}

CConsoleWindow* _Console() {
  return CConsoleWindow::GetInstance();
}

// These tests click and read pixels on a real X server; ctest runs them under Xvfb.
#define NEWUSER_SKIP_WITHOUT_X() ONSCREEN_SKIP_WITHOUT_X(_Main())

// The main window shown, as the program entry leaves it; the simulated board unthrottled.
bool _ShowMain() {
  return ONSCREEN_ShowMain(_Main());
}

// The demonstration project opened as the program entry opens it, then F5: the session halts
// at main.
bool _StartDemoByF5(const CDemoInstallDir& Install) {
  return ONSCREEN_OpenDemo(_Main(), Install) && ONSCREEN_F5ToMain(_Main());
}

bool _Stop() {
  return ONSCREEN_Stop();
}

// The device halted after a command that resumed or stepped it.
bool _WaitHalted(U64 Before) {
  return QTest::qWaitFor(
      [&] {
        return _Device()->IsHalted() && !_Device()->IsStepping() &&
               _Device()->GetCurrentPC() != Before &&
               _Source()->GetPc() == _Device()->GetCurrentPC();
      },
      WAIT_MS);
}

// gdb's PC and line at the first stop at a location ("demo.c:18").
bool _GdbStop(const QString& Elf, const QString& Location, U64* pPc, U32* pLine, QString* pWhy) {
  QList<ORACLE_REPLY> Replies;
  if (!ORACLE_RunGdb(Elf, Location, {"print/x $pc", "info line *$pc"}, &Replies, pWhy) ||
      Replies.size() != 2)
    return false;
  const QRegularExpressionMatch Pc = QRegularExpression("= (0x[0-9a-f]+)").match(Replies[0].Output);
  const QRegularExpressionMatch Line =
      QRegularExpression("^Line (\\d+) of").match(Replies[1].Output);
  if (!Pc.hasMatch() || !Line.hasMatch()) {
    *pWhy = Replies[0].Output + Replies[1].Output;
    return false;
  }
  *pPc = Pc.captured(1).toULongLong(nullptr, 16);
  *pLine = Line.captured(1).toUInt();
  return true;
}

// The source window shows demo.c with the line in view: the side bar's view row of it.
int _ShowLine(U32 Line) {
  CSourceEditor* e = _Source()->GetEditor();
  e->ScrollToRow((int)Line - 1, true);
  QCoreApplication::processEvents();
  _Source()->UpdateSidebarRowAddrs();
  _Source()->UpdateSidebarIcons();
  return e->GetViewRowOfRow((int)Line - 1);
}

// A left click on the side bar of the line.
void _ClickSideBar(U32 Line) {
  const int Row = _ShowLine(Line);
  CSideBar* b = _Source()->GetSideBar();
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, Row * b->RowHeight + b->RowHeight / 2));
}

// A left click into the text of the line, as a user places the cursor.
void _ClickText(U32 Line) {
  const int Row = _ShowLine(Line);
  CSourceEditor* e = _Source()->GetEditor();
  QWidget* pCanvas = e->GetCanvas();
  const QPoint At(40, Row * e->GetRowHeight() + e->GetRowHeight() / 2);
  QTest::mouseClick(pCanvas, Qt::LeftButton, {}, At);
}

// Reddish pixels of the side bar's row of the line.
int _RedPixels(U32 Line) {
  const int Row = _ShowLine(Line);
  CSideBar* b = _Source()->GetSideBar();
  const QImage Shot = b->grab().toImage();
  const qreal Dpr = Shot.devicePixelRatio();
  int n = 0;
  for (int y = (int)(Row * b->RowHeight * Dpr); y < (int)((Row + 1) * b->RowHeight * Dpr); y++) {
    for (int x = 0; x < Shot.width(); x++) {
      const QColor c = Shot.pixelColor(x, y);
      n += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
    }
  }
  return n;
}

// The location texts of the breakpoint window's rows.
QStringList _BreakpointRows() {
  CBreakpointWindow* pWin = CBreakpointWindow::GetIfCreated();
  if (pWin == nullptr) return {};
  pWin->Update();
  QStringList Rows;
  const QAbstractItemModel& m = pWin->GetDataModel();
  for (int r = 0; r < m.rowCount(); r++)
    Rows << m.index(r, CBreakpointsDataModel::COL_LOCATION).data().toString();
  return Rows;
}

// The console text added since a mark.
QString _ConsoleSince(qsizetype Mark) {
  return _Console()->GetText().mid(Mark);
}

// Waits for the breakpoint window's jobs to be done.
bool _Settle() {
  CBreakpointWindow* pWin = CBreakpointWindow::GetIfCreated();
  return pWin != nullptr && QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, WAIT_MS);
}

} // namespace

// The first thing a debugger user does, as a user does it: a click on the side bar of a line sets
// its breakpoint (the console echoes the command, the side bar shows the red dot, the breakpoint
// window has the row), a second click clears it, F9 on a line sets it and F5 halts there where
// gdb halts. The same with the Disassembly window open and after an instruction step in it.
TEST(NewUserOnScreen, SideBarClickAndF9SetTheBreakpointOfTheirLine) {
  NEWUSER_SKIP_WITHOUT_X();
  ORACLE_SKIP_WITHOUT_TOOLS();
  CDemoInstallDir Install;
  // The line of each pass: g_total += sq; then, with the PC left on that line, return x * x;
  const U32 aLines[2] = {18, 13};
  U64 aGdbPc[2] = {};
  for (int Pass = 0; Pass < 2; Pass++) {
    U32 GdbLine = 0;
    QString Why;
    ASSERT_TRUE(_GdbStop(Install.Demo("demo.elf"), QString("demo.c:%1").arg(aLines[Pass]),
                         &aGdbPc[Pass], &GdbLine, &Why))
        << Why.toStdString();
    ASSERT_EQ(GdbLine, aLines[Pass]);
  }
  ASSERT_TRUE(_StartDemoByF5(Install));
  const U32 FileNo = _Source()->GetFileNo(Install.Demo("demo.c"));
  ASSERT_EQ(_Source()->GetActiveFileNo(), FileNo);
  CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated();
  ASSERT_NE(pBPs, nullptr);
  for (int Pass = 0; Pass < 2; Pass++) {
    SCOPED_TRACE(Pass == 0 ? "source only" : "disassembly open, one instruction step");
    const U32 LINE = aLines[Pass];
    const U64 GdbPc = aGdbPc[Pass];
    const CSrcLoc Loc(FileNo, LINE);
    const QString LineText = QString("demo.c:%1").arg(LINE);
    if (Pass == 1) {
      // The Disassembly window through its menu entry, then F11 in it: one instruction.
      QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowDisassembly");
      ASSERT_NE(pShow, nullptr);
      pShow->trigger();
      CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
      ASSERT_NE(pDasm, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsVisible() && pDasm->ShowsPC(); }, WAIT_MS));
      QTest::mouseClick(pDasm->GetCanvas(), Qt::LeftButton, {}, QPoint(60, 8));
      ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsActive(); }, WAIT_MS));
      const U64 Before = _Device()->GetCurrentPC();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
      ASSERT_TRUE(_WaitHalted(Before));
      INST_INFO Info = {};
      ASSERT_EQ(Core::GetInstInfo(Before, &Info), 0);
      EXPECT_EQ(_Device()->GetCurrentPC(), Before + Info.Size);
    }
    // A click on the side bar sets the line's breakpoint.
    qsizetype Mark = _Console()->GetText().size();
    _ClickSideBar(LINE);
    ASSERT_TRUE(_Settle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pBPs->IsBPOnSrcLoc(Loc, BP_STATE_ON, BP_TYPE_ANY); },
                                WAIT_MS));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return _ConsoleSince(Mark).contains("Break.SetOnSrc (\"" + LineText + "\")"); },
        WAIT_MS))
        << _ConsoleSince(Mark).toStdString();
    EXPECT_FALSE(_ConsoleSince(Mark).contains("already")) << _ConsoleSince(Mark).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return _RedPixels(LINE) > 10; }, WAIT_MS));
    EXPECT_EQ(_RedPixels(LINE + 2), 0);
    EXPECT_EQ(_BreakpointRows()
                  .filter(QRegularExpression(QRegularExpression::escape(LineText) + "\\b"))
                  .size(),
              1)
        << _BreakpointRows().join(" | ").toStdString();
    EXPECT_EQ(_BreakpointRows().size(), 1) << _BreakpointRows().join(" | ").toStdString();
    EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(),
                                     QString("NewUser_SideBarBreakpoint%1").arg(Pass))
                     .isEmpty());
    // A second click clears it.
    Mark = _Console()->GetText().size();
    _ClickSideBar(LINE);
    ASSERT_TRUE(_Settle());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !pBPs->GetBPBySrcLoc(Loc).HoldsSomething(); }, WAIT_MS));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return _ConsoleSince(Mark).contains("Break.ClearOnSrc (\"" + LineText + "\")"); },
        WAIT_MS))
        << _ConsoleSince(Mark).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return _RedPixels(LINE) == 0; }, WAIT_MS));
    EXPECT_EQ(_BreakpointRows(), QStringList());
    // F9 on the line after a click into its text.
    _ClickText(LINE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
    Mark = _Console()->GetText().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    ASSERT_TRUE(_Settle());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pBPs->IsBPOnSrcLoc(Loc, BP_STATE_ON, BP_TYPE_ANY); }, WAIT_MS))
        << _ConsoleSince(Mark).toStdString();
    EXPECT_EQ(_BreakpointRows().size(), 1) << _BreakpointRows().join(" | ").toStdString();
    // F5 halts there, where gdb halts.
    const U64 Before = _Device()->GetCurrentPC();
    QTest::keyClick(_Main(), Qt::Key_F5);
    ASSERT_TRUE(_WaitHalted(Before));
    EXPECT_EQ(_Device()->GetCurrentPC(), GdbPc);
    EXPECT_EQ(_Source()->GetPcLoc().Line, LINE);
    // The breakpoint goes again through the side bar.
    _ClickSideBar(LINE);
    ASSERT_TRUE(_Settle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return _BreakpointRows().isEmpty(); }, WAIT_MS));
  }
  EXPECT_TRUE(_Stop());
  if (CDisassemblyWindow* p = CDisassemblyWindow::GetIfCreated()) {
    if (p->GetDock()) p->GetDock()->hide();
  }
}

namespace {

// gdb's PC after the commands from main's first instruction, where F5 stops.
bool _GdbPcAfter(const QString& Elf, const QStringList& Commands, U64* pPc, QString* pWhy) {
  QList<ORACLE_REPLY> Replies;
  if (!ORACLE_RunGdb(Elf, "*main", Commands + QStringList{"print/x $pc"}, &Replies, pWhy) ||
      Replies.size() != Commands.size() + 1)
    return false;
  const QRegularExpressionMatch m =
      QRegularExpression("= (0x[0-9a-f]+)").match(Replies.last().Output);
  if (!m.hasMatch()) {
    *pWhy = Replies.last().Output;
    return false;
  }
  *pPc = m.captured(1).toULongLong(nullptr, 16);
  return true;
}

// F10 pressed where the focus is; the PC it stopped at.
U64 _F10() {
  const U64 Before = _Device()->GetCurrentPC();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  EXPECT_TRUE(_WaitHalted(Before));
  return _Device()->GetCurrentPC();
}

} // namespace

// F10 steps by instruction while the user works in the disassembly and by line once the user
// clicks back into the source text, with the disassembly still open; PCs against gdb's stepi
// and next from main.
TEST(NewUserOnScreen, StepKeysFollowTheCodeWindowTheUserClicked) {
  NEWUSER_SKIP_WITHOUT_X();
  ORACLE_SKIP_WITHOUT_TOOLS();
  CDemoInstallDir Install;
  const QString Elf = Install.Demo("demo.elf");
  U64 GdbInst = 0, GdbLine = 0;
  QString Why;
  ASSERT_TRUE(_GdbPcAfter(Elf, {"stepi"}, &GdbInst, &Why)) << Why.toStdString();
  ASSERT_TRUE(_GdbPcAfter(Elf, {"stepi", "next"}, &GdbLine, &Why)) << Why.toStdString();
  EXPECT_NE(GdbInst, GdbLine);
  ASSERT_TRUE(_StartDemoByF5(Install));
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowDisassembly");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
  ASSERT_NE(pDasm, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsVisible() && pDasm->ShowsPC(); }, WAIT_MS));
  // In the disassembly: one instruction.
  QTest::mouseClick(pDasm->GetCanvas(), Qt::LeftButton, {}, QPoint(60, 8));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsActive(); }, WAIT_MS));
  EXPECT_EQ(_F10(), GdbInst);
  // A click into the source text: one line, the disassembly still open.
  _ClickText(_Source()->GetPcLoc().Line);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  EXPECT_TRUE(_Source()->IsActive());
  EXPECT_FALSE(pDasm->IsActive());
  EXPECT_TRUE(pDasm->IsVisible());
  EXPECT_EQ(_F10(), GdbLine);
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_LineStepWithDisassemblyOpen")
                   .isEmpty());
  EXPECT_TRUE(_Stop());
  if (pDasm->GetDock()) pDasm->GetDock()->hide();
}

// A first start with the Disassembly window shown: the board halts at the erased flash's reset
// vector (a PC the device holds no memory at) before the download, and the window reads nothing
// there, so the console shows no memory error the user did not cause.
TEST(NewUserOnScreen, FirstStartWithDisassemblyShownReportsNoMemoryError) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(ONSCREEN_OpenDemo(_Main(), Install));
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowDisassembly");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
  ASSERT_NE(pDasm, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsVisible(); }, WAIT_MS));
  const qsizetype Mark = _Console()->GetText().size();
  ASSERT_TRUE(ONSCREEN_F5ToMain(_Main()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->ShowsPC(); }, WAIT_MS));
  EXPECT_FALSE(_ConsoleSince(Mark).contains("no memory at")) << _ConsoleSince(Mark).toStdString();
  EXPECT_TRUE(_ConsoleSince(Mark).contains("Debug.Start")) << _ConsoleSince(Mark).toStdString();
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_FirstStartDisassembly").isEmpty());
  EXPECT_TRUE(_Stop());
  if (pDasm->GetDock()) pDasm->GetDock()->hide();
}

// Window.Export run by a script writes the file and leaves the source window alone: no tab, the
// focus where it was, however often; the window's own Export entry shows the file it wrote.
TEST(NewUserOnScreen, ScriptExportsOpenNothingTheUsersExportShowsItsFile) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_ShowMain());
  ASSERT_EQ(APP_OpenStartProject(_Main()), Install.Demo("demo.ydebug"));
  ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Demo("demo.ydebug")));
  _Source()->Open(Install.Demo("demo.c"));
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowBreakpoints");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated();
  ASSERT_NE(pBPs, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBPs->IsVisible(); }, WAIT_MS));
  _ClickText(18);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  QWidget* pFocus = QApplication::focusWidget();
  const int Docs = _Source()->GetDocumentCount();
  QTemporaryDir Dir;
  const int Id = ACTION_FindByCommandName("Window.Export");
  for (int i = 0; i < 3; i++) {
    const QString Path = Dir.filePath(QString("bp%1.csv").arg(i));
    ACTION_ExecuteFromScript(Id, pBPs->GetName(), Path);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(Path)) << i;
  }
  EXPECT_EQ(_Source()->GetDocumentCount(), Docs);
  EXPECT_EQ(QApplication::focusWidget(), pFocus);
  // The trace and the sampling tables' export commands likewise write their file and open
  // nothing.
  const int Show = ACTION_FindByCommandName("Window.Show");
  for (const char* sWindow : {"Instruction Trace", "Data Sampling", "Power Sampling"})
    ACTION_ExecuteFromScript(Show, QString::fromLatin1(sWindow));
  _Source()->SetFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  pFocus = QApplication::focusWidget();
  const struct {
    const char* sCommand;
    QStringList Args;
  } aExports[] = {{"Export.Trace", {Dir.filePath("trace.csv"), "0"}},
                  {"Export.DataGraphs", {Dir.filePath("data.csv")}},
                  {"Export.PowerGraphs", {Dir.filePath("power.csv")}}};
  for (const auto& e : aExports) {
    SCOPED_TRACE(e.sCommand);
    const int Export = ACTION_FindByCommandName(QString::fromLatin1(e.sCommand));
    if (e.Args.size() == 2)
      ACTION_ExecuteFromScript(Export, e.Args[0], e.Args[1]);
    else
      ACTION_ExecuteFromScript(Export, e.Args[0]);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(e.Args[0]));
    EXPECT_EQ(_Source()->GetDocumentCount(), Docs);
    EXPECT_EQ(QApplication::focusWidget(), pFocus);
  }
  // The window's own Export entry: the file is shown.
  static QString s_UserPath;
  s_UserPath = Dir.filePath("user.csv");
  CWindow::SetSaveFileFunc(
      [](QWidget*, const QString&, const QString&, const QString&) { return s_UserPath; });
  pBPs->ExportDialog();
  CWindow::SetSaveFileFunc(nullptr);
  EXPECT_TRUE(QFile::exists(s_UserPath));
  EXPECT_TRUE(QTest::qWaitFor([&] { return _Source()->GetDocumentCount() == Docs + 1; }, WAIT_MS));
  if (pBPs->GetDock()) pBPs->GetDock()->hide();
  _Source()->Close(s_UserPath);
}

namespace {

// A command typed into the console's input line, then Return.
void _TypeCommand(const QString& Command) {
  QLineEdit* pLine = _Console()->findChild<QLineEdit*>("lineEdit");
  ASSERT_NE(pLine, nullptr);
  pLine->setFocus();
  QTest::keyClicks(pLine, Command);
  QTest::keyClick(pLine, Qt::Key_Return);
}

// The demonstration project open, no session.
bool _OpenDemo(const CDemoInstallDir& Install) {
  return ONSCREEN_OpenDemo(_Main(), Install);
}

CBreakpointWindow* _ShowBreakpoints() {
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowBreakpoints");
  if (pShow == nullptr) return nullptr;
  if (CBreakpointWindow* p = CBreakpointWindow::GetIfCreated(); p == nullptr || !p->IsVisible())
    pShow->trigger();
  CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated();
  if (pBPs == nullptr || !QTest::qWaitFor([&] { return pBPs->IsVisible(); }, WAIT_MS))
    return nullptr;
  return pBPs;
}

// The breakpoint state of a line of demo.c.
bool _IsOn(CBreakpointWindow* pBPs, U32 Line) {
  const U32 FileNo = CSrcLoc::FromText("demo.c:1").FileNo;
  return pBPs->IsBPOnSrcLoc(CSrcLoc(FileNo, Line), BP_STATE_ON, BP_TYPE_ANY);
}

} // namespace

// A right-click on a row that was not left-clicked first selects it before the menu opens: the
// menu's Disable disables the breakpoint of that row, not of the row selected before.
TEST(NewUserOnScreen, RightClickSelectsItsRowBeforeTheMenu) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  CBreakpointWindow* pBPs = _ShowBreakpoints();
  ASSERT_NE(pBPs, nullptr);
  const int SetOnSrc = ACTION_FindByCommandName("Break.SetOnSrc");
  for (const char* sLoc : {"demo.c:13", "demo.c:18"})
    ACTION_ExecuteFromScript(SetOnSrc, QString(sLoc));
  ASSERT_TRUE(_Settle());
  ASSERT_TRUE(_IsOn(pBPs, 13) && _IsOn(pBPs, 18));
  pBPs->Update();
  CTreeView* pView = pBPs->GetTreeView();
  QAbstractItemModel* m = pView->model();
  ASSERT_EQ(m->rowCount(), 2);
  auto RowOf = [&](U32 Line) {
    for (int r = 0; r < m->rowCount(); r++) {
      if (m->index(r, CBreakpointsDataModel::COL_LOCATION)
              .data()
              .toString()
              .contains(QString(":%1").arg(Line)))
        return r;
    }
    return -1;
  };
  const QRect Row13 = pView->visualRect(m->index(RowOf(13), CBreakpointsDataModel::COL_LOCATION));
  const QRect Row18 = pView->visualRect(m->index(RowOf(18), CBreakpointsDataModel::COL_LOCATION));
  ASSERT_TRUE(Row13.isValid() && Row18.isValid());
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, Row13.center());
  // The user works in the source text, then comes back with the right button on the other row;
  // the menu the press asks for.
  _Source()->Open(Install.Demo("demo.c"));
  _ClickText(18);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  QTest::mousePress(pView->viewport(), Qt::RightButton, {}, Row18.center());
  QStringList Shown;
  QTimer::singleShot(0, [&] {
    QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    for (QAction* a : pMenu->actions()) {
      if (a->isVisible() && !a->isSeparator()) Shown << a->text().remove('&');
    }
    EXPECT_FALSE(
        TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_RightClickMenu").isEmpty());
    for (QAction* a : pMenu->actions()) {
      if (a->text().remove('&') == "Disable" && a->isEnabled()) {
        pMenu->close();
        a->trigger();
        return;
      }
    }
    pMenu->close();
  });
  QContextMenuEvent Menu(QContextMenuEvent::Mouse, Row18.center(),
                         pView->viewport()->mapToGlobal(Row18.center()));
  QApplication::sendEvent(pView->viewport(), &Menu);
  QTest::mouseRelease(pView->viewport(), Qt::RightButton, {}, Row18.center());
  EXPECT_TRUE(Shown.contains("Disable")) << Shown.join(", ").toStdString();
  ASSERT_TRUE(_Settle());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !_IsOn(pBPs, 18); }, WAIT_MS));
  EXPECT_TRUE(_IsOn(pBPs, 13));
  pBPs->ClearAllBPs();
  ASSERT_TRUE(_Settle());
  if (pBPs->GetDock()) pBPs->GetDock()->hide();
}

// A data breakpoint set from the console stops the run where gdb's watchpoint stops it, and the
// halt names it, its location and access.
TEST(NewUserOnScreen, DataBreakpointStopNamesTheDataBreakpoint) {
  NEWUSER_SKIP_WITHOUT_X();
  ORACLE_SKIP_WITHOUT_TOOLS();
  CDemoInstallDir Install;
  U64 GdbPc = 0;
  QString Why;
  ASSERT_TRUE(_GdbPcAfter(Install.Demo("demo.elf"), {"watch g_total", "continue"}, &GdbPc, &Why))
      << Why.toStdString();
  ASSERT_TRUE(_StartDemoByF5(Install));
  _TypeCommand("Break.SetOnData(g_total)");
  ASSERT_TRUE(_Settle());
  qsizetype Mark = _Console()->GetText().size();
  const U64 Before = _Device()->GetCurrentPC();
  QTest::keyClick(_Main(), Qt::Key_F5);
  ASSERT_TRUE(_WaitHalted(Before));
  EXPECT_EQ(_Device()->GetCurrentPC(), GdbPc);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return CStatusBar::GetInstance()->GetStatusMessage().startsWith(
                   "CPU halted: CPU halt at data breakpoint g_total (") &&
               _ConsoleSince(Mark).contains("CPU halt at data breakpoint g_total (");
      },
      WAIT_MS))
      << CStatusBar::GetInstance()->GetStatusMessage().toStdString() << "\n"
      << _ConsoleSince(Mark).toStdString();
  EXPECT_TRUE(CStatusBar::GetInstance()->GetStatusMessage().contains("Write"))
      << CStatusBar::GetInstance()->GetStatusMessage().toStdString();
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_DataBreakpointHalt").isEmpty());
  _TypeCommand("Break.ClearAllOnData()");
  ASSERT_TRUE(_Settle());
  EXPECT_TRUE(_Stop());
}

namespace {

// The Extras column of every data breakpoint row, the window brought up to date first.
QStringList _DataBreakpointExtras(CBreakpointWindow* pBPs) {
  pBPs->Update();
  const QAbstractItemModel& m = pBPs->GetDataModel();
  QStringList Extras;
  for (int r = 0; r < m.rowCount(); r++)
    Extras << m.index(r, CBreakpointsDataModel::COL_EXTRAS).data().toString();
  return Extras;
}

} // namespace

// A data breakpoint whose value mask lets it match one written value only: its row in the
// breakpoint window says which value, and so does the halt text when it fires.
TEST(NewUserOnScreen, DataBreakpointRowShowsTheValueItMatches) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemoByF5(Install));
  CBreakpointWindow* pBPs = _ShowBreakpoints();
  ASSERT_NE(pBPs, nullptr);
  // A symbol takes no address mask: writes only (access type 1), any size (0), value 5 with
  // every bit compared (value mask 0).
  _TypeCommand("Break.SetOnData(g_total, 1, 0, 5, 0)");
  ASSERT_TRUE(_Settle());
  EXPECT_EQ(_DataBreakpointExtras(pBPs), QStringList{"Write, Automatic, Value = 0x5"});
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_DataBreakpointValueRow").isEmpty());
  _TypeCommand("Break.ClearAllOnData()");
  ASSERT_TRUE(_Settle());
  if (pBPs->GetDock()) pBPs->GetDock()->hide();
  EXPECT_TRUE(_Stop());
}

// A break on change compares no value: neither its row in the breakpoint window nor the halt
// text when it fires names one.
TEST(NewUserOnScreen, BreakOnChangeNamesNoValue) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemoByF5(Install));
  CBreakpointWindow* pBPs = _ShowBreakpoints();
  ASSERT_NE(pBPs, nullptr);
  _TypeCommand("Break.OnChange(\"g_total\")");
  ASSERT_TRUE(_Settle());
  EXPECT_EQ(_DataBreakpointExtras(pBPs), QStringList{"Write, Automatic"});
  const qsizetype Mark = _Console()->GetText().size();
  const U64 Before = _Device()->GetCurrentPC();
  QTest::keyClick(_Main(), Qt::Key_F5);
  ASSERT_TRUE(_WaitHalted(Before));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return _ConsoleSince(Mark).contains("CPU halt at data breakpoint g_total ("); },
      WAIT_MS))
      << _ConsoleSince(Mark).toStdString();
  EXPECT_TRUE(_ConsoleSince(Mark).contains("g_total (Write, Automatic)"))
      << _ConsoleSince(Mark).toStdString();
  EXPECT_FALSE(_ConsoleSince(Mark).contains("Automatic, Value"))
      << _ConsoleSince(Mark).toStdString();
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_BreakOnChange").isEmpty());
  _TypeCommand("Break.ClearAllOnData()");
  ASSERT_TRUE(_Settle());
  if (pBPs->GetDock()) pBPs->GetDock()->hide();
  EXPECT_TRUE(_Stop());
}

// With the Code Profile window closed, a typed or scripted exclusion can be undone: each
// Include runs (no "Command disabled") and leaves nothing excluded.
TEST(NewUserOnScreen, ProfileIncludeUndoesAnExclusionWithTheWindowClosed) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  if (CCodeProfileWindow* p = CCodeProfileWindow::GetIfCreated(); p != nullptr && p->GetDock())
    p->GetDock()->hide();
  const struct {
    const char* sExclude;
    const char* sInclude;
  } aRows[] = {{"Profile.Exclude", "Profile.Include"}, {"Coverage.Exclude", "Coverage.Include"}};
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sInclude);
    const qsizetype Mark = _Console()->GetText().size();
    _TypeCommand(QString("%1(\"main\")").arg(r.sExclude));
    ASSERT_TRUE(_Settle());
    CCodeProfileWindow* pWin = CCodeProfileWindow::GetIfCreated();
    ASSERT_TRUE(pWin != nullptr && pWin->GetModel() != nullptr);
    EXPECT_FALSE(pWin->IsVisible());
    _TypeCommand(QString("%1(\"main\")").arg(r.sInclude));
    ASSERT_TRUE(_Settle());
    EXPECT_FALSE(_ConsoleSince(Mark).contains("Command disabled"))
        << _ConsoleSince(Mark).toStdString();
    EXPECT_TRUE(_ConsoleSince(Mark).contains(QString("%1 (\"main\")").arg(r.sInclude)))
        << _ConsoleSince(Mark).toStdString();
  }
  // Shown, the window has main included again in both sets.
  ACTION_ExecuteFromScript(ACTION_FindByCommandName("Window.Show"), QString("Code Profile"));
  CCodeProfileWindow* pWin = CCodeProfileWindow::GetIfCreated();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->IsVisible(); }, WAIT_MS));
  const CCodeProfileDataModel* m = pWin->GetModel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount() > 0; }, WAIT_MS));
  // (The demo's coverage leaves its padding instructions out; the load counts all code.)
  EXPECT_TRUE(m->LoadFilters.Excluded.isEmpty());
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_ProfileInclude").isEmpty());
  if (pWin->GetDock()) pWin->GetDock()->hide();
}

// Window.Export of a window that is not open writes what the window would show: the demo's
// globals, not the header row alone.
TEST(NewUserOnScreen, ExportOfAClosedWindowWritesItsRows) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  CMainWindow* pMain = _Main();
  for (CWindow* pWindow : pMain->findChildren<CWindow*>()) {
    if (pWindow->GetName() == "Global Data" && pWindow->GetDock() != nullptr)
      pWindow->GetDock()->hide();
  }
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("globals.csv");
  _TypeCommand(QString("Window.Export(\"Global Data\", \"%1\")").arg(Path));
  ASSERT_TRUE(_Settle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Path); }, WAIT_MS));
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts);
  EXPECT_GT(Lines.size(), 1) << Lines.join(" | ").toStdString();
  EXPECT_FALSE(Lines.filter("g_total").isEmpty()) << Lines.join(" | ").toStdString();
}

// The console follows its new lines after its view got lower (a dock edge dragged, a layout
// restored): the view that stood at the end stays there, so the next commands' lines show.
TEST(NewUserOnScreen, ConsoleFollowsNewLinesAfterItsViewGotLower) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  _Main()->ShowDebugWindow(_Console(), true);
  QDockWidget* pDock = _Console()->GetDock();
  ASSERT_NE(pDock, nullptr);
  const QWidget* pCanvas = _Console()->GetForm().pTextViewer->GetCanvas();
  const QScrollBar* pBar = _Console()->GetForm().pTextViewer->GetVerticalScrollBar();
  const auto AtEnd = [&] { return pBar->maximum() > 0 && pBar->value() == pBar->maximum(); };
  const auto Type = [&](const QString& Command) {
    const qsizetype Mark = _Console()->GetText().size();
    _TypeCommand(Command);
    return QTest::qWaitFor([&] { return _ConsoleSince(Mark).contains(Command.left(9)); }, WAIT_MS);
  };
  for (int i = 0; i < 30; i++)
    ASSERT_TRUE(Type("Window.Show(\"Console\")"));
  ASSERT_TRUE(QTest::qWaitFor(AtEnd, WAIT_MS));
  // Lower, as a drag of the dock's edge (or a restored layout) makes it; then a long line.
  for (const int Step : {-60, -40}) {
    const int Before = pCanvas->height();
    _Main()->resizeDocks({pDock}, {pDock->height() + Step}, Qt::Vertical);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pCanvas->height() < Before; }, WAIT_MS));
    ASSERT_TRUE(Type("Window.Show(\"Console\")"));
    EXPECT_TRUE(QTest::qWaitFor(AtEnd, WAIT_MS)) << pBar->value() << " of " << pBar->maximum();
    ASSERT_TRUE(Type("File.Open(\"/no/such/" + QString(300, 'x') + ".c\")"));
    EXPECT_TRUE(QTest::qWaitFor(AtEnd, WAIT_MS)) << pBar->value() << " of " << pBar->maximum();
  }
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_ConsoleFollows").isEmpty());
}

// Return on a row of Functions shows its source: the status bar's "Ln" then names the line the
// source cursor went to, not the one it stood on before.
TEST(NewUserOnScreen, ShowSourceFromFunctionsPutsItsLineInTheStatusBar) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  _Source()->Open(Install.Demo("demo.c"));
  _ClickText(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  const QLabel* pCell = CStatusBar::GetInstance()->findChild<QLabel*>("labelWindowStatus");
  ASSERT_NE(pCell, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pCell->text().startsWith("Ln 1 "); }, WAIT_MS))
      << pCell->text().toStdString();
  ACTION_ExecuteFromScript(ACTION_FindByCommandName("Window.Show"), QString("Functions"));
  CModelViewWindow* pFuncs = nullptr;
  for (CModelViewWindow* p : _Main()->findChildren<CModelViewWindow*>()) {
    if (p->GetName() == "Functions") pFuncs = p;
  }
  ASSERT_NE(pFuncs, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pFuncs->IsVisible(); }, WAIT_MS));
  CTreeView* pView = pFuncs->GetTreeView();
  QAbstractItemModel* m = pView->model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount() > 0; }, WAIT_MS));
  QModelIndex Main;
  for (int r = 0; r < m->rowCount(); r++) {
    if (m->index(r, 0).data().toString().startsWith("main(")) Main = m->index(r, 0);
  }
  ASSERT_TRUE(Main.isValid());
  pView->scrollTo(Main);
  const QRect Cell = pView->visualRect(Main);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, Cell.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pFuncs->HasFocus(); }, WAIT_MS));
  QTest::keyClick(pView, Qt::Key_Return);
  CSourceEditor* e = _Source()->GetEditor();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return e->GetRowCount() > 0 && e->GetRow(e->GetCursor().y()).Line > 1; }, WAIT_MS));
  const int Line = e->GetRow(e->GetCursor().y()).Line;
  EXPECT_TRUE(QTest::qWaitFor([&] { return pCell->text().startsWith(QString("Ln %1 ").arg(Line)); },
                              WAIT_MS))
      << pCell->text().toStdString() << " want line " << Line;
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_ShowSourceLn").isEmpty());
}

// Ctrl+Shift+T on a word of the source text opens Find In Trace with the word filled in; the
// console echoes the command as it was given, without the pre-filled word, which is not what
// the user then searches.
TEST(NewUserOnScreen, FindInTraceEchoesTheCommandAsGiven) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  _Source()->Open(Install.Demo("demo.c"));
  _ClickText(18);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  const QString Word = _Source()->GetWordUnderCursor();
  ASSERT_FALSE(Word.isEmpty());
  const qsizetype Mark = _Console()->GetText().size();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  CFindInTraceDialog* pDialog = CFindInTraceDialog::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDialog->isVisible(); }, WAIT_MS));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return _ConsoleSince(Mark).contains("Find.TextInTrace"); }, WAIT_MS));
  EXPECT_TRUE(_ConsoleSince(Mark).contains("Find.TextInTrace();"))
      << _ConsoleSince(Mark).toStdString();
  EXPECT_FALSE(_ConsoleSince(Mark).contains(Word)) << _ConsoleSince(Mark).toStdString();
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_FindInTrace").isEmpty());
  pDialog->hide();
}

// The caret anywhere on "#include <stdint.h>", on the directive's word as inside the brackets:
// Open Include File names the header, and Ctrl+Shift+G opens it, a source file of the program.
TEST(NewUserOnScreen, OpenIncludeFileOnASystemHeader) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  _Source()->Open(Install.Demo("demo.c"));
  _ClickText(5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  CSourceEditor* e = _Source()->GetEditor();
  ASSERT_TRUE(e->GetRowDisplayText(e->GetCursor().y()).startsWith("#include <stdint.h>"));
  const int Id = ACTION_FindByCommandName("Source.OpenIncludeFile");
  QAction* pAction = _Source()->findChild<QAction*>("actionSrcOpenIncludeFile");
  ASSERT_NE(pAction, nullptr);
  for (Qt::Key Key : {Qt::Key_Home, Qt::Key_Right, Qt::Key_End, Qt::Key_Left}) {
    SCOPED_TRACE(Key);
    QTest::keyClick(e->GetCanvas(), Key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ACTION_IsEnabled(Id); }, WAIT_MS))
        << pAction->text().toStdString();
    EXPECT_EQ(pAction->text(), "Open stdint.h");
  }
  QTest::keyClick(e->GetCanvas(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const CSrcFile* p = _Source()->GetActiveFile();
        return p != nullptr && p->FilePath.endsWith("/stdint.h");
      },
      WAIT_MS));
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_OpenInclude").isEmpty());
}

// Typing into a source document during a session edits it once the user allows the edit: the
// text changes, the document counts as modified and File.Save is offered.
TEST(NewUserOnScreen, TypingEditsTheDocumentAndOffersSave) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemoByF5(Install));
  _Source()->Open(Install.Demo("demo.c"));
  _ClickText(7);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  CPromptAnswerer Prompts;
  Prompts.Push(PROMPT_Click(QMessageBox::Yes));
  CSourceEditor* e = _Source()->GetEditor();
  const int Row = e->GetCursor().y();
  const QString Before = e->GetRowDisplayText(Row);
  QTest::keyClick(e->GetCanvas(), Qt::Key_Home);
  QTest::keyClicks(e->GetCanvas(), "// ");
  EXPECT_TRUE(QTest::qWaitFor([&] { return e->GetRowDisplayText(Row) == "// " + Before; }, WAIT_MS))
      << e->GetRowDisplayText(Row).toStdString();
  const int Save = ACTION_FindByCommandName("File.Save");
  EXPECT_TRUE(QTest::qWaitFor([&] { return ACTION_IsEnabled(Save); }, WAIT_MS));
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_TypingEdits").isEmpty());
  EXPECT_LE(Prompts.Seen.size(), 1);
  // The edit dropped: the file's text again, nothing left to ask about.
  _Source()->ReopenDocument(Install.Demo("demo.c"), false);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !_Source()->IsDocumentModified(_Source()->GetActiveFileNo()); }, WAIT_MS));
  EXPECT_EQ(_Source()->GetEditor()->GetRowDisplayText(Row), Before);
  EXPECT_TRUE(_Stop());
}

// The boxes a user meets name what they ask: the find box opened by Ctrl+F in the source text is
// titled "Find Text", the memory window's Go To dialog carries no placeholder title.
TEST(NewUserOnScreen, BoxesAndDialogsNameWhatTheyAsk) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemoByF5(Install));
  _Source()->Open(Install.Demo("demo.c"));
  _ClickText(18);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([] { return CQuickFindWidget::GetInstance() != nullptr; }, WAIT_MS));
  EXPECT_EQ(CQuickFindWidget::GetInstance()->windowTitle(), "Find Text");
  delete CQuickFindWidget::GetInstance();
  // The memory window's Go To, by its key.
  CWindow* pMemory = _Main()->GetMemoryWindow(0);
  ASSERT_NE(pMemory, nullptr);
  _Main()->ShowDebugWindow(pMemory, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pMemory->IsVisible(); }, WAIT_MS));
  QAction* pGoTo = pMemory->findChild<QAction*>("pActionMemoryGoto");
  ASSERT_NE(pGoTo, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pGoTo->isEnabled(); }, WAIT_MS));
  CPromptAnswerer Prompts;
  QString Title, Group, Label;
  PROMPT_ANSWER Read = PROMPT_Escape();
  Read.Action = [&](QDialog* pDialog) {
    Title = pDialog->windowTitle();
    if (auto* p = pDialog->findChild<QGroupBox*>("groupBox")) Group = p->title();
    if (auto* p = pDialog->findChild<QLabel*>("label")) Label = p->text();
    EXPECT_FALSE(TEST_SaveScreenshot(pDialog->grab().toImage(), "NewUser_MemoryGoTo").isEmpty());
  };
  Prompts.Push(Read);
  pGoTo->trigger();
  ASSERT_EQ(Prompts.Seen.size(), 1);
  EXPECT_EQ(Title, "Go To");
  EXPECT_NE(Group, "GroupBox");
  EXPECT_FALSE(Label.isEmpty());
  EXPECT_NE(Label, "TextLabel");
  if (pMemory->GetDock()) pMemory->GetDock()->hide();
  EXPECT_TRUE(_Stop());
}

// The Set/Clear Breakpoint box's help names its examples whole: every line of it is one line
// on screen, as wide as the box shows, "main.cpp:20" never broken after the colon.
TEST(NewUserOnScreen, BreakpointBoxHelpLinesStandWhole) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  CBreakpointWindow* pBPs = _ShowBreakpoints();
  ASSERT_NE(pBPs, nullptr);
  QAction* pSet = pBPs->findChild<QAction*>("actionBPSetDialog");
  ASSERT_NE(pSet, nullptr);
  CPromptAnswerer Prompts;
  QStringList Lines;
  QList<int> LineCounts;
  bool AllFit = true;
  PROMPT_ANSWER Read = PROMPT_Escape();
  Read.Action = [&](QDialog* pDialog) {
    auto* pHelp = pDialog->findChild<QPlainTextEdit*>("textEdit");
    ASSERT_NE(pHelp, nullptr);
    ASSERT_TRUE(pHelp->isVisible());
    const int Room = pHelp->viewport()->width();
    for (QTextBlock b = pHelp->document()->begin(); b.isValid(); b = b.next()) {
      if (b.text().isEmpty()) continue;
      Lines << b.text();
      LineCounts << b.layout()->lineCount();
      for (int l = 0; l < b.layout()->lineCount(); l++) {
        const QTextLine Line = b.layout()->lineAt(l);
        if (Line.x() + Line.naturalTextWidth() > Room) AllFit = false;
      }
    }
    EXPECT_FALSE(
        TEST_SaveScreenshot(pDialog->grab().toImage(), "NewUser_BreakpointBoxHelp").isEmpty());
  };
  Prompts.Push(Read);
  pSet->trigger();
  ASSERT_EQ(Prompts.Seen.size(), 1);
  ASSERT_EQ(Lines.size(), 3) << Lines.join(" | ").toStdString();
  EXPECT_TRUE(Lines[1].endsWith("main.cpp:20")) << Lines[1].toStdString();
  EXPECT_EQ(LineCounts, QList<int>({1, 1, 1}));
  EXPECT_TRUE(AllFit);
  if (pBPs->GetDock()) pBPs->GetDock()->hide();
}

namespace {

// The canvas rectangle of columns [From, To) of an editor row in view.
QRect _ColumnsRect(CSourceEditor* e, int Row, int From, int To) {
  const int x0 = e->GetTextStartX() + e->GetXOfCol(Row, From);
  const int x1 = e->GetTextStartX() + e->GetXOfCol(Row, To);
  const int y = e->GetViewRowOfRow(Row) * e->GetRowHeight();
  return QRect(QPoint(x0, y), QPoint(x1 - 1, y + e->GetRowHeight() - 1));
}

// Pixels of a grab inside a rectangle given in widget coordinates that satisfy a test.
int _CountPixels(const QImage& Shot, const QRect& Rect, const std::function<bool(QColor)>& Test) {
  const qreal Dpr = Shot.devicePixelRatio();
  int n = 0;
  for (int y = (int)(Rect.top() * Dpr); y <= (int)(Rect.bottom() * Dpr); y++) {
    for (int x = (int)(Rect.left() * Dpr); x <= (int)(Rect.right() * Dpr); x++)
      n += x < Shot.width() && y < Shot.height() && Test(Shot.pixelColor(x, y)) ? 1 : 0;
  }
  return n;
}

} // namespace

// Ctrl+F and a word: the match is marked in the text while the find box keeps the focus, every
// character of it on the mark colour, and its text is dark on that light mark, readable.
TEST(NewUserOnScreen, FindMatchIsMarkedWholeAndReadable) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  _Source()->Open(Install.Demo("demo.c"));
  _ClickText(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([] { return CQuickFindWidget::GetInstance() != nullptr; }, WAIT_MS));
  QLineEdit* pEdit = CQuickFindWidget::GetInstance()->findChild<QLineEdit*>("lineEdit");
  ASSERT_NE(pEdit, nullptr);
  QTest::keyClicks(pEdit, "g_total");
  CSourceEditor* e = _Source()->GetEditor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->GetSelectedText() == "g_total"; }, WAIT_MS))
      << e->GetSelectedText().toStdString();
  EXPECT_FALSE(_Source()->HasFocus());
  const EDITOR_SELECTION& Sel = e->GetSelection();
  ASSERT_EQ(Sel.StartRow, Sel.EndRow);
  e->GetCanvas()->repaint();
  const QImage Shot = e->GetCanvas()->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_FindMatch").isEmpty());
  const QColor Mark = GetAppColor(COLOR_SELECTION_SRC_VIEWER);
  auto IsMark = [&](QColor c) { return c.rgb() == Mark.rgb(); };
  auto IsDark = [](QColor c) { return c.lightness() < 110; };
  for (int c = Sel.StartCol; c < Sel.EndCol; c++) {
    SCOPED_TRACE(c);
    const QRect Cell = _ColumnsRect(e, Sel.StartRow, c, c + 1);
    EXPECT_GT(_CountPixels(Shot, Cell, IsMark), 0) << "the character is on the mark";
    EXPECT_GT(_CountPixels(Shot, Cell, IsDark), 0) << "its text is dark, readable";
  }
  // The column after the match is not marked.
  const QRect After = _ColumnsRect(e, Sel.StartRow, Sel.EndCol, Sel.EndCol + 1);
  EXPECT_EQ(_CountPixels(Shot, After.adjusted(1, 0, 0, 0), IsMark), 0);
  delete CQuickFindWidget::GetInstance();
}

// Shift+F9 after a double-click on a variable in the source text: the Quick Watch box opens
// with that variable.
TEST(NewUserOnScreen, QuickWatchByShiftF9TakesTheDoubleClickedVariable) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemoByF5(Install));
  _Source()->Open(Install.Demo("demo.c"));
  CSourceEditor* e = _Source()->GetEditor();
  const int Row = _ShowLine(18);
  const int Col = e->GetRowDisplayText(17).indexOf("g_total");
  ASSERT_GE(Col, 0);
  const QRect Word = _ColumnsRect(e, 17, Col + 2, Col + 3);
  ASSERT_EQ(e->GetViewRowOfRow(17), Row);
  QTest::mouseDClick(e->GetCanvas(), Qt::LeftButton, {}, Word.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->GetSelectedText() == "g_total"; }, WAIT_MS))
      << e->GetSelectedText().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
  // The box, once open, read and closed by its button, as a user closes it.
  QString Shown;
  bool Seen = false;
  QTimer Poll;
  Poll.setInterval(10);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* pDialog = qobject_cast<CQuickWatchDialog*>(QApplication::activeModalWidget());
    if (pDialog == nullptr) return;
    Poll.stop();
    Seen = true;
    Shown = pDialog->GetComboBox()->currentText();
    QTest::mouseClick(pDialog->findChild<QPushButton*>("buttonClose"), Qt::LeftButton);
  });
  Poll.start();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Seen; }, WAIT_MS));
  EXPECT_EQ(Shown, "g_total");
  EXPECT_TRUE(_Stop());
}

// Local Data is made when first shown: shown only after a stop in a called function, it has
// that frame's parameter and local at once, with no further stop, and follows the frames.
TEST(NewUserOnScreen, LocalDataShownAfterTheStopHasItsRows) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemoByF5(Install));
  _TypeCommand("Break.SetOnSrc(\"demo.c:18\")");
  ASSERT_TRUE(_Settle());
  const U64 Before = _Device()->GetCurrentPC();
  QTest::keyClick(_Main(), Qt::Key_F5);
  ASSERT_TRUE(_WaitHalted(Before));
  CViewData* pView = CViewData::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->IsStopReady(); }, WAIT_MS));
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowLocalData");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CLocalsWindow* pLocals = _Main()->findChild<CLocalsWindow*>();
  ASSERT_NE(pLocals, nullptr);
  auto Names = [&] {
    QStringList List;
    for (int r = 0; r < pLocals->GetSymbolsModel()->GetNumRoots(); r++)
      List << pLocals->GetSymbolsModel()->GetRoot(r)->Name;
    return List.join(",");
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return Names() == "step,sq"; }, WAIT_MS))
      << Names().toStdString();
  // It follows the frame selection as one made at start-up does.
  pView->SelectFrame(1, true); // as a click on the caller's row of the call stack
  EXPECT_TRUE(QTest::qWaitFor([&] { return Names() == "step"; }, WAIT_MS)) << Names().toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return pLocals->GetDock()->windowTitle().startsWith("Local Data @ main"); }, WAIT_MS))
      << pLocals->GetDock()->windowTitle().toStdString();
  EXPECT_TRUE(_Stop());
  pLocals->GetDock()->hide();
}

// File.Open of another program while halted in a called function, a caller's frame selected:
// the status bar does not stay at "Opening File...", and Local Data no longer names the old
// program's function.
TEST(NewUserOnScreen, AnotherProgramOpenedLeavesNoOpeningStatusNorOldFunction) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemoByF5(Install));
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowLocalData");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CLocalsWindow* pLocals = _Main()->findChild<CLocalsWindow*>();
  ASSERT_NE(pLocals, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pLocals->IsVisible(); }, WAIT_MS));
  _TypeCommand("Break.SetOnSrc(\"demo.c:13\")");
  ASSERT_TRUE(_Settle());
  const U64 Before = _Device()->GetCurrentPC();
  QTest::keyClick(_Main(), Qt::Key_F5);
  ASSERT_TRUE(_WaitHalted(Before));
  CViewData* pView = CViewData::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->IsStopReady(); }, WAIT_MS));
  pView->SelectFrame(1, true); // as a click on the caller's row of the call stack
  auto Title = [&] { return pLocals->GetDock() ? pLocals->GetDock()->windowTitle() : QString(); };
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Title().startsWith("Local Data @ accumulate"); }, WAIT_MS))
      << Title().toStdString();
  CPromptAnswerer Prompts; // a question about the download is answered No
  Prompts.Push(PROMPT_Click(QMessageBox::No));
  QSignalSpy Opened(_Main(), &CMainWindow::ProgramFileOpened);
  _TypeCommand(QString("File.Open(\"%1\")").arg(FIRMWARE_SIM_DIR "/basic_m3_O0.elf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Opened.count() == 1; }, WAIT_MS));
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return !CStatusBar::GetInstance()->GetStatusMessage().startsWith("Opening File"); },
      WAIT_MS))
      << CStatusBar::GetInstance()->GetStatusMessage().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Title().contains("accumulate"); }, WAIT_MS))
      << Title().toStdString();
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_OtherProgramOpened").isEmpty());
  EXPECT_TRUE(_Stop());
  if (pLocals->GetDock()) pLocals->GetDock()->hide();
}

// A start-up file that is not where the program says: the bar offers to locate it. The located
// file shows in its tab at once and in the Source Files window; the project keeps the folder as
// a path substitute, so that after the project is closed and opened again the next session
// finds the file without asking.
TEST(NewUserOnScreen, LocatedFileShowsAndStaysFound) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  const QString Project = Install.Demo("demo.ydebug");
  const QString Startup = Install.Demo("sim_startup.c");
  QTemporaryDir Elsewhere;
  const QString Moved = Elsewhere.filePath("sim_startup.c");
  ASSERT_TRUE(QFile::rename(Startup, Moved));
  const QString Text = QString::fromUtf8(YFile::ReadData(Moved, 0));
  ASSERT_TRUE(_StartDemoByF5(Install));
  auto BarShown = [] {
    const QWidget* pBar = _Source()->findChild<QWidget*>("frameMissingFile");
    return pBar != nullptr && pBar->isVisible();
  };
  // The Source Files window's row of the file, as a double-click there opens it.
  auto ListedAt = [] {
    for (const CSrcFile& File : CSourceFilesWindow::GetInstance()->Files()) {
      if (File.FilePath.endsWith("sim_startup.c"))
        return File.Exists ? File.FilePath : QString("missing: ") + File.FilePath;
    }
    return QString("not listed");
  };
  // The file as the program names it, as a double-click on its Source Files row opens it.
  const QString Listed = ListedAt().mid(QString("missing: ").size());
  ASSERT_TRUE(ListedAt().startsWith("missing: ")) << ListedAt().toStdString();
  _Source()->Open(Listed);
  ASSERT_TRUE(QTest::qWaitFor(BarShown, WAIT_MS));
  CPromptAnswerer Prompts;
  PROMPT_ANSWER Choose;
  Choose.Action = [](QDialog* pDialog) {
    QTest::mouseClick(pDialog->findChild<QToolButton*>("buttonSelectFile"), Qt::LeftButton);
  };
  Choose.Button = QDialogButtonBox::Ok;
  Prompts.Push(Choose);
  Prompts.Push(PROMPT_File(Moved));
  QTest::mouseClick(_Source()->findChild<QPushButton*>("buttonLocateFile"), Qt::LeftButton);
  ASSERT_EQ(Prompts.Seen.size(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !BarShown(); }, WAIT_MS));
  // The PC's document is shown again; the file's tab holds the located text, the Source Files
  // window the located path.
  _Source()->Open(Listed);
  QCoreApplication::processEvents();
  EXPECT_EQ(_Source()->GetEditor()->GetDocText(), Text);
  EXPECT_EQ(ListedAt(), QFileInfo(Moved).absoluteFilePath());
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_LocatedFileShown").isEmpty());
  // The project file names the new place.
  const QString ProjectText = QString::fromUtf8(YFile::ReadData(Project, 0));
  EXPECT_TRUE(ProjectText.contains(QRegularExpression(
      "Project\\.Add(PathSubstitute|FileAlias)\\s*\\(\\s*\"[^\"]+\"\\s*,\\s*\"" +
      QRegularExpression::escape(QFileInfo(Elsewhere.path()).absoluteFilePath()))))
      << ProjectText.toStdString();
  EXPECT_TRUE(_Stop());
  // The project closed and opened again; its next session: no bar for the file, its text shown.
  _Source()->CloseAll();
  CProject::GetInstance()->Close();
  CProject::GetInstance()->Open(Project);
  ASSERT_TRUE(TEST_WaitProjectLoaded(Project));
  _Main()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(_Main()));
  QSignalSpy AtSymbol(_Main(), &CMainWindow::RunToSymbolDone);
  QTest::keyClick(_Main(), Qt::Key_F5);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, WAIT_MS))
      << _ConsoleSince(0).right(600).toStdString();
  _Source()->Open(Listed);
  QCoreApplication::processEvents();
  EXPECT_FALSE(BarShown());
  EXPECT_EQ(_Source()->GetEditor()->GetDocText(), Text);
  EXPECT_EQ(ListedAt(), QFileInfo(Moved).absoluteFilePath());
  EXPECT_EQ(Prompts.Unexpected(), 0);
  EXPECT_TRUE(_Stop());
}

//
// A restart with the same per-user file: this process works with the project and closes it and
// the main window, as File > Exit does; a second run of this program, in the same folders, opens
// the project again and checks what came back.
//

namespace {

// The names of the vector catch rows.
QStringList _VectorCatchNames(CBreakpointWindow* pBPs) {
  QStringList Names;
  const QAbstractItemModel& m = pBPs->GetVectorCatchModel();
  for (int r = 0; r < m.rowCount(); r++)
    Names << m.index(r, CVectorCatchDataModel::COL_NAME).data().toString();
  return Names;
}

} // namespace

TEST(NewUserRestart, VectorCatchRowsAndTheTypedWatchComeBack) {
  if (qEnvironmentVariableIsSet(_ENV_RESTART)) GTEST_SKIP() << "the second run";
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  CBreakpointWindow* pBPs = _ShowBreakpoints();
  ASSERT_NE(pBPs, nullptr);
  const QStringList Names = _VectorCatchNames(pBPs);
  ASSERT_FALSE(Names.isEmpty());
  EXPECT_FALSE(Names.contains(QString()));
  CWatchWindow* pWatch = qobject_cast<CWatchWindow*>(_Main()->GetWatchWindow(0));
  ASSERT_NE(pWatch, nullptr);
  _Main()->ShowDebugWindow(pWatch, false);
  pWatch->AddItem("square");
  const QString Project = Install.Demo("demo.ydebug");
  CProject::GetInstance()->Close();
  _Main()->close();
  AppSettings::Save();
  // The file: the typed text, and one table line each for the breakpoints and the catches.
  QStringList All;
  QFile File(CProject::GetUserFilePath(Project));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  All = QString::fromUtf8(File.readAll()).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(All.filter(QRegularExpression("^WatchedExpression=\"square\"")).size(), 1)
      << All.join('\n').toStdString();
  EXPECT_EQ(All.filter(QRegularExpression("^TableHeader=\"Break & Tracepoints\"")).size(), 1)
      << All.join('\n').toStdString();
  EXPECT_EQ(All.filter(QRegularExpression("^TableHeader=\"Vector Catches\"")).size(), 1)
      << All.join('\n').toStdString();

  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("TAVIO_TEST_KEEP_HOME", "1");
  Env.insert(_ENV_RESTART, Project);
  Env.insert("TAVIO_NEWUSER_CATCHES", Names.join('\n'));
  Child.setProcessEnvironment(Env);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=NewUserRestart.SecondRunShowsThem"});
  ASSERT_TRUE(Child.waitForFinished(-1));
  const QString Output = QString::fromUtf8(Child.readAll());
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
  _Main()->show();
}

TEST(NewUserRestart, SecondRunShowsThem) {
  if (!qEnvironmentVariableIsSet(_ENV_RESTART)) GTEST_SKIP() << "run by the first run";
  const QString Project = qEnvironmentVariable(_ENV_RESTART);
  APP_SetInstallDir(QFileInfo(Project).absolutePath() + "/../..");
  ASSERT_TRUE(_ShowMain());
  CProject::GetInstance()->Open(Project);
  ASSERT_TRUE(TEST_WaitProjectLoaded(Project));
  CBreakpointWindow* pBPs = _ShowBreakpoints();
  ASSERT_NE(pBPs, nullptr);
  QCoreApplication::processEvents();
  // Every catch row with its name, the name column shown and wide enough to read.
  EXPECT_EQ(_VectorCatchNames(pBPs).join('\n'), qEnvironmentVariable("TAVIO_NEWUSER_CATCHES"));
  QHeaderView* pHeader = pBPs->GetVectorCatchView()->header();
  EXPECT_FALSE(pHeader->isSectionHidden(CVectorCatchDataModel::COL_NAME));
  EXPECT_GT(pHeader->sectionSize(CVectorCatchDataModel::COL_NAME), 20);
  EXPECT_EQ(pHeader->visualIndex(CVectorCatchDataModel::COL_NAME), CVectorCatchDataModel::COL_NAME);
  // The watch row as typed, parsed again.
  CWatchWindow* pWatch = qobject_cast<CWatchWindow*>(_Main()->GetWatchWindow(0));
  ASSERT_NE(pWatch, nullptr);
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  ASSERT_GE(pModel->Expressions.size(), 1);
  EXPECT_EQ(pModel->Expressions[0].GetText(), "square");
  _Main()->ShowDebugWindow(pWatch, false);
  pWatch->UpdateVisibleItems();
  QCoreApplication::processEvents();
  EXPECT_NE(pModel->index(0, SYMCOL_VALUE).data().toString(), "syntax error");
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_RestartedCatchesAndWatch").isEmpty());
}

namespace {

// Set in the run of the dock test that starts with no dock shown yet.
const char _ENV_FIRST_DOCKS[] = "TAVIO_NEWUSER_FIRST_DOCKS";

// The tables a user opens one after the other from the Window menu.
const char* const _asTableActions[] = {
    "actionWindowShowBreakpoints", "actionWindowShowWatchedData", "actionWindowShowSrcFiles",
    "actionWindowShowCallGraph",   "actionWindowShowLocalData",   "actionWindowShowCallStack",
    "actionWindowShowGlobalData",
};

// Why a shown table dock cannot be read: a column cut off by the view's right edge while the
// dock is narrower than a third of the main window, fewer than four rows' height, or more than
// two docks apart in its area. Empty when every shown table reads.
// The wide tables among them: each must get a place at least this wide.
const char* const _asWideTables[] = {"Source Files", "Call Graph", "Local Data", "Call Stack",
                                     "Global Data"};
const int _WIDE_TABLE_MIN_WIDTH = 500;

// The dock shown in the place of a dock: itself, or its tab sibling whose page is shown.
QDockWidget* _ShownOfPlace(QDockWidget* pDock) {
  return pDock->x() >= 0 ? pDock : GetVisibleTabSibling(pDock);
}

// The dock of the window with that name, null when none.
CDockWindow* _DockOf(CMainWindow* pMain, const QString& Name) {
  for (CWindow* pWindow : pMain->findChildren<CWindow*>()) {
    if (pWindow->GetName() == Name) return pWindow->GetDock();
  }
  return nullptr;
}

// The text Window.Export writes for a window, empty when it writes no file.
QString _ExportText(const QString& Window, const QString& Path) {
  QFile::remove(Path);
  ACTION_ExecuteFromScript(ACTION_FindByCommandName("Window.Export"), Window, Path);
  if (!QTest::qWaitFor([&] { return QFile::exists(Path); }, WAIT_MS)) return QString();
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

QString _UnreadableTables(CMainWindow* pMain) {
  QString Why;
  for (int Area :
       {(int)Qt::LeftDockWidgetArea, (int)Qt::RightDockWidgetArea, (int)Qt::BottomDockWidgetArea}) {
    QList<QDockWidget*> Places;
    for (CDockWindow* pDock : GetDocksInArea(Area, pMain)) {
      bool Grouped = false;
      for (QDockWidget* pTab : pMain->tabifiedDockWidgets(pDock))
        Grouped = Grouped || Places.contains(pTab);
      if (!Grouped) Places << pDock;
      auto* pTable = qobject_cast<CModelViewWindow*>(pDock->widget());
      CTreeView* pView = pTable != nullptr ? pTable->GetTreeView() : nullptr;
      if (pView == nullptr || pDock->x() < 0 || !pView->isVisible()) continue;
      const QString Name = pDock->objectName();
      QHeaderView* pHeader = pView->header();
      const bool Capped = pDock->width() >= pMain->width() / 3 - 2;
      for (int i = 0; i < pHeader->count() && !Capped; i++) {
        if (pHeader->isSectionHidden(i)) continue;
        const bool Stretched =
            pHeader->stretchLastSection() && pHeader->visualIndex(i) == pHeader->count() - 1;
        const int Right = pHeader->sectionViewportPosition(i) +
                          (Stretched ? pHeader->sectionSizeHint(i) : pHeader->sectionSize(i));
        if (Right > pView->viewport()->width())
          Why += QString("%1: column %2 ends at %3 of %4; ")
                     .arg(Name)
                     .arg(i)
                     .arg(Right)
                     .arg(pView->viewport()->width());
      }
      if (pView->viewport()->height() < 4 * pView->fontMetrics().height())
        Why += QString("%1: %2 pixels high; ").arg(Name).arg(pView->viewport()->height());
    }
    if (Places.size() > 2)
      Why += QString("area %1 shows %2 docks apart; ").arg(Area).arg(Places.size());
  }
  return Why;
}

} // namespace

// Tables opened one after the other from the Window menu on a first start each get a place
// where they read: their columns, a few rows, at most two docks apart in an area, the source
// keeping a quarter of the window. A run of its own, so that no dock was shown before.
TEST(NewUserOnScreen, TablesOpenedFromTheMenuGetReadableFirstPlaces) {
  if (qEnvironmentVariableIsSet(_ENV_FIRST_DOCKS) || qEnvironmentVariableIsSet(_ENV_RESTART))
    GTEST_SKIP() << "the run of its own";
  NEWUSER_SKIP_WITHOUT_X();
  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(_ENV_FIRST_DOCKS, "1");
  Child.setProcessEnvironment(Env);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=NewUserFirstDocks.EveryTableReads"});
  ASSERT_TRUE(Child.waitForFinished(-1));
  const QString Output = QString::fromUtf8(Child.readAll());
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
}

TEST(NewUserFirstDocks, EveryTableReads) {
  if (!qEnvironmentVariableIsSet(_ENV_FIRST_DOCKS)) GTEST_SKIP() << "run by the on-screen test";
  CDemoInstallDir Install;
  ASSERT_TRUE(ONSCREEN_OpenDemo(_Main(), Install));
  for (const char* sAction : _asTableActions) {
    QAction* pAction = _Main()->findChild<QAction*>(sAction);
    ASSERT_NE(pAction, nullptr) << sAction;
    pAction->trigger();
  }
  EXPECT_TRUE(QTest::qWaitFor([] { return _UnreadableTables(_Main()).isEmpty(); }, 5000))
      << _UnreadableTables(_Main()).toStdString();
  const QWidget* pCentral = _Main()->centralWidget();
  EXPECT_GE(pCentral->width(), _Main()->width() / 4);
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "NewUser_FirstDockPlaces").isEmpty());
  QTemporaryDir Dir;
  for (const char* sName : _asWideTables) {
    SCOPED_TRACE(sName);
    CDockWindow* pDock = _DockOf(_Main(), sName);
    ASSERT_NE(pDock, nullptr);
    QDockWidget* pShown = _ShownOfPlace(pDock);
    ASSERT_NE(pShown, nullptr);
    EXPECT_GE(pShown->width(), _WIDE_TABLE_MIN_WIDTH);
    // Behind another page of its tab group the window exports what it shows once raised.
    const QList<QDockWidget*> Tabs = _Main()->tabifiedDockWidgets(pDock);
    ASSERT_FALSE(Tabs.isEmpty());
    Tabs.first()->raise();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDock->x() < 0; }, WAIT_MS));
    const QString Hidden = _ExportText(sName, Dir.filePath("hidden.csv"));
    auto* pWindow = qobject_cast<CWindow*>(pDock->widget());
    ASSERT_NE(pWindow, nullptr);
    _Main()->ShowDebugWindow(pWindow, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pDock->x() >= 0 && pWindow->isVisible() && !pWindow->IsUpdating(); },
        WAIT_MS));
    const QString Raised = _ExportText(sName, Dir.filePath("raised.csv"));
    EXPECT_FALSE(Raised.isEmpty());
    EXPECT_EQ(Hidden, Raised);
  }
}

// No row of the breakpoint window was ever left-clicked: each right-click, on one row after the
// other while the source text has the focus, disables the breakpoint of its own row only.
TEST(NewUserOnScreen, RightClickWithoutAnyLeftClickActsOnItsRow) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  CBreakpointWindow* pBPs = _ShowBreakpoints();
  ASSERT_NE(pBPs, nullptr);
  const int SetOnSrc = ACTION_FindByCommandName("Break.SetOnSrc");
  for (const char* sLoc : {"demo.c:13", "demo.c:18"})
    ACTION_ExecuteFromScript(SetOnSrc, QString(sLoc));
  ASSERT_TRUE(_Settle());
  pBPs->Update();
  CTreeView* pView = pBPs->GetTreeView();
  QAbstractItemModel* m = pView->model();
  ASSERT_EQ(m->rowCount(), 2);
  pView->selectionModel()->clear();
  _Source()->Open(Install.Demo("demo.c"));
  // The lines in the order the user right-clicks them; the lines still on after each Disable.
  const struct {
    U32 Line;
    std::vector<U32> On;
  } aSteps[] = {{18, {13}}, {13, {}}};
  for (const auto& Step : aSteps) {
    SCOPED_TRACE(Step.Line);
    int Row = -1;
    for (int r = 0; r < m->rowCount(); r++) {
      if (m->index(r, CBreakpointsDataModel::COL_LOCATION)
              .data()
              .toString()
              .contains(QString(":%1").arg(Step.Line)))
        Row = r;
    }
    const QRect Cell = pView->visualRect(m->index(Row, CBreakpointsDataModel::COL_LOCATION));
    ASSERT_TRUE(Cell.isValid());
    // Away from the places other tests right-click: the main window drops the first menu that
    // comes at the place of the one before.
    const QPoint At(Cell.left() + Cell.width() / 3, Cell.center().y());
    _ClickText(Step.Line);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _Source()->HasFocus(); }, WAIT_MS));
    QTest::mousePress(pView->viewport(), Qt::RightButton, {}, At);
    bool Disabled = false;
    QStringList Shown("no menu");
    QTimer::singleShot(0, [&] {
      QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      Shown.clear();
      for (QAction* a : pMenu->actions()) {
        if (a->isVisible() && !a->isSeparator()) Shown << a->text().remove('&');
      }
      for (QAction* a : pMenu->actions()) {
        if (a->text().remove('&') == "Disable" && a->isEnabled() && a->isVisible()) {
          pMenu->close();
          a->trigger();
          Disabled = true;
          return;
        }
      }
      pMenu->close();
    });
    QContextMenuEvent Menu(QContextMenuEvent::Mouse, At, pView->viewport()->mapToGlobal(At));
    QApplication::sendEvent(pView->viewport(), &Menu);
    QTest::mouseRelease(pView->viewport(), Qt::RightButton, {}, At);
    EXPECT_TRUE(Disabled) << Shown.join(", ").toStdString();
    ASSERT_TRUE(_Settle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !_IsOn(pBPs, Step.Line); }, WAIT_MS));
    for (U32 Line : {13u, 18u}) {
      bool On = false;
      for (U32 l : Step.On)
        On = On || l == Line;
      EXPECT_EQ(_IsOn(pBPs, Line), On) << Line;
    }
  }
  pBPs->ClearAllBPs();
  ASSERT_TRUE(_Settle());
  if (pBPs->GetDock()) pBPs->GetDock()->hide();
}

// File > Export > Code Profile... dragged down to the bottom of its screen, then "Selected
// Functions" clicked: the dialog grows by its tree and stays whole on that screen (the screen's
// own size, whatever it is, is the measure).
TEST(NewUserOnScreen, CodeProfileExportDialogStaysOnItsScreenWhenItGrows) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  QAction* pExport = _Main()->findChild<QAction*>("actionExportCodeProfileDlg");
  ASSERT_NE(pExport, nullptr);
  CPromptAnswerer Prompts;
  PROMPT_ANSWER Answer;
  QRect Before, After, Area;
  bool Grown = false;
  Answer.Action = [&](QDialog* pShown) {
    auto* pPoll = new QTimer(pShown);
    QObject::connect(pPoll, &QTimer::timeout, pShown, [&, pShown, pPoll] {
      if (QApplication::activeModalWidget() != pShown) return;
      pPoll->stop();
      Area = pShown->screen()->availableGeometry();
      // Its bottom on the screen's bottom, as a user drags it there.
      pShown->move(pShown->x(), Area.bottom() + 1 - pShown->frameGeometry().height());
      (void)QTest::qWaitFor([&] { return pShown->frameGeometry().bottom() == Area.bottom(); },
                            WAIT_MS);
      Before = pShown->frameGeometry();
      auto* pSelected = pShown->findChild<QRadioButton*>("radioButtonSelectedFuncs");
      QTest::mouseClick(pSelected, Qt::LeftButton, Qt::NoModifier,
                        QPoint(4, pSelected->height() / 2));
      Grown = QTest::qWaitFor([&] { return pShown->frameGeometry().height() > Before.height(); },
                              WAIT_MS);
      // What the window system makes of the move, once it is done.
      (void)QTest::qWaitFor(
          [&] { return Area.contains(pShown->frameGeometry()) || pShown->y() == Area.top(); },
          WAIT_MS);
      After = pShown->frameGeometry();
      TEST_SaveScreenshot(pShown->grab().toImage(), "NewUser_CodeProfileExportGrown");
      auto* pBox = pShown->findChild<QDialogButtonBox*>("buttonBox");
      QTest::mouseClick(pBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    pPoll->start(50);
  };
  Prompts.Push(Answer);
  pExport->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !After.isNull(); }, 20000));
  ASSERT_EQ(Prompts.Seen.size(), 1);
  EXPECT_EQ(Prompts.Seen[0].sClass, "CCodeProfileExportDialog");
  EXPECT_TRUE(Grown) << Before.height() << " then " << After.height();
  const auto Text = [](const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  };
  SCOPED_TRACE(("screen " + Text(Area) + ", before " + Text(Before) + ", after " + Text(After))
                   .toStdString());
  if (After.height() <= Area.height()) {
    EXPECT_TRUE(Area.contains(After));
  } else {
    EXPECT_EQ(After.top(), Area.top()); // taller than the screen: its title bar stays on it
  }
  EXPECT_EQ(After.x(), Before.x());
}

// Window.Export of windows never shown in the session (made, or not even made, by the export):
// each writes the rows the window would show for the demo's program, not its header row only.
TEST(NewUserOnScreen, ExportOfWindowsNeverShownWritesTheirRows) {
  NEWUSER_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  QTemporaryDir Dir;
  const struct {
    const char* sWindow;
    const char* sRow; // a row the demo's program gives it
  } aCases[] = {
      {"Call Graph", "Reset_Handler"},
      {"Source Files", "demo.c"},
      {"Functions", "square"},
      {"Global Data", "g_total"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWindow);
    bool Shown = false;
    for (CWindow* pWindow : _Main()->findChildren<CWindow*>()) {
      if (pWindow->GetName() == QLatin1String(c.sWindow)) Shown = Shown || pWindow->IsOpen();
    }
    const QString Path = Dir.filePath(QString(c.sWindow).remove(' ') + ".csv");
    _TypeCommand(QString("Window.Export(\"%1\", \"%2\")").arg(c.sWindow, Path));
    ASSERT_TRUE(_Settle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Path); }, WAIT_MS));
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QStringList Lines = QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_GT(Lines.size(), 1) << (Shown ? "open" : "not open") << ": "
                               << Lines.join(" | ").toStdString();
    EXPECT_FALSE(Lines.filter(c.sRow).isEmpty()) << Lines.join(" | ").toStdString();
  }
}
