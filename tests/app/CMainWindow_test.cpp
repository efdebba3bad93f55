// The main window object: its construction, its debug windows and docks, the instances of the
// multi-instance kinds, keys in docked windows, the first show and the close.
#include <QHeaderView>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/sysvar.h"
#include "core/hostif.h"
#include "core/itrace.h"
#include "core/marker.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "device/coremod.h"
#include "device/devsession.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/colors.h"
#include "gui/windows/callgraph/CCallGraphWindow.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "script/cmdwait.h"
#include "symbols/prof.h"
#include "symbols/memmap.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/framework/iconcompare.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/symbols/log_capture.h"

// White-box access to the main window's fields.
namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_test"); }
  static CMainWindow& M() { return *Main(); }
  static QList<CWindow*>& Windows() { return M().m_Windows; }
  static QList<CWindow*>& Memory() { return M().m_MemoryWindows; }
  static QList<CWindow*>& Registers() { return M().m_RegisterWindows; }
  static QList<CWindow*>& Watch() { return M().m_WatchWindows; }
  static QList<CDockWindow*>& Docks() { return M().m_Docks; }
  static int& ActiveMemory() { return M().m_ActiveMemoryWindow; }
  static int& ActiveWatch() { return M().m_ActiveWatchWindow; }
  static CWindow* Console() { return M().m_ConsoleWindow; }
  static const Ui_MainWindow& Ui() { return M().m_Ui; }
  static const Ui_SplitPanel& ResetPanel() { return M().m_ResetPanel; }
  static const Ui_SplitPanel& ConnectPanel() { return M().m_ConnectPanel; }
  static QMap<QAction*, CWindow*>& WindowActions() { return M().m_WindowActions; }
  static CWindow* CallGraph() { return M().m_CallGraphWindow; }
  static CWindow* Globals() { return M().m_GlobalsWindow; }
  static CWindow* Locals() { return M().m_LocalsWindow; }
  static CWindow* MemoryUsage() { return M().m_MemoryUsageWindow; }
  static CWindow* CallStack() { return M().m_CallStackWindow; }
  static CWindow* CodeProfile() { return M().m_CodeProfileWindow; }
  static CWindow* FindResults() { return M().m_FindResultsWindow; }
  static CWindow* InstTrace() { return M().m_InstTraceWindow; }
  static CWindow* DataSampling() { return M().m_DataSamplingWindow; }
  static CWindow* PowerSampling() { return M().m_PowerSamplingWindow; }
  static CWindow* Timeline() { return M().m_TimelineWindow; }
  static void RefreshAllWindows() { M().RefreshAllWindows(); }
  static CWindow* Source() { return M().m_SourceWindow; }
  static CWindow* CallGraphCreated() { return M().GetDebugWindow(&CMainWindow::m_CallGraphWindow); }
  static bool GuiInitComplete() { return M()._GuiInitComplete; }
  static void RestoreUserFile(const QString& Path) { M()._RestoreUserFile(Path); }
  static QList<CTimer*> Timers() {
    return {M().m_TabBarUpdateTimer, M().m_WindowShownTimer,  M().m_TargetHaltedTimer,
            M().m_OnlineUpdateTimer, M().m_StateRestoreTimer, M().m_StateSaveTimer};
  }
  static void ExpectInitialValues() {
    const CMainWindow& W = M();
    // The perspective is restored at the end of construction: Debug, in normal mode.
    EXPECT_EQ(W.m_Perspective, 1);
    EXPECT_EQ(W.m_DockTabIndex, -1);
    EXPECT_EQ(W.m_PrevDockTabIndex, -1);
    EXPECT_EQ(W.m_BinLoadAddr, ~0ULL);
    EXPECT_EQ(W.m_LastWindowState, 0);
    EXPECT_EQ(W.m_LoadPending, 0);
    EXPECT_EQ(W.m_ProgramOpenFlags, 0u);
    EXPECT_FALSE(W.m_RestoringState);
  }
};

// Failures show texts as texts.
inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

// The debug windows after construction, in m_Windows order after the main window; the windows
// made on first use (global and local data, call graph, memory usage, call stack, code profile,
// instruction trace, data and power sampling, timeline, find results) have null entries until
// then.
const char* const _asWindowNames[] = {
    "(null)",         "Registers 1", "Source Files",
    "Disassembly",    "Source",      "Break & Tracepoints",
    "Memory 1",       "(null)",      "(null)",
    "Watched Data 1", "SmartView 1", "Functions",
    "(null)",         "(null)",      "(null)",
    "(null)",         "Terminal",    "(null)",
    "(null)",         "(null)",      "(null)",
    "Console",        "RTOS",
};

QStringList _Names(const QList<CWindow*>& aWindows) {
  QStringList Names;
  for (CWindow* pWindow : aWindows) {
    if (pWindow == nullptr)
      Names << "(null)";
    else
      Names << (pWindow->GetDock() ? pWindow->GetDock()->objectName() : pWindow->GetName());
  }
  return Names;
}

} // namespace

TEST(CMainWindow, ConstructionLeavesTheInitialValuesAndOneInstance) {
  CMainWindow* pMain = T::Main();
  EXPECT_EQ(CMainWindow::GetInstance(), pMain);
  EXPECT_EQ(CMainWindow::GetIfCreated(), pMain);
  EXPECT_EQ(pMain->objectName(), "MainWindow");
  T::ExpectInitialValues();
  for (CTimer* pTimer : T::Timers()) {
    ASSERT_NE(pTimer, nullptr);
    EXPECT_FALSE(pTimer->isActive());
  }
  EXPECT_EQ(DEVSESSION_GetMainListener(), pMain);
  // The panels' main buttons show the break-at-symbol reset and the download-and-reset
  // connection, with the keys of Debug.Reset and Debug.Start.
  const QAction* pBreak = T::Ui().Action("actionDebugResetBreakAtSymbol");
  const QAction* pDownload = T::Ui().Action("actionDebugDownloadReset");
  EXPECT_EQ(T::ResetPanel().pButton->toolTip(), pBreak->toolTip() + " (F4)");
  EXPECT_EQ(T::ConnectPanel().pButton->toolTip(), pDownload->toolTip() + " (F5)");
  EXPECT_EQ(T::ResetPanel().pButton->statusTip(), pBreak->statusTip());
  EXPECT_FALSE(T::Ui().menuReset->isEnabled());
}

TEST(CMainWindow, FormHasTheMenusToolBarPanelsAndStatusBar) {
  CMainWindow* pMain = T::Main();
  QStringList Menus;
  for (QAction* pAction : pMain->menuBar()->actions())
    Menus << pAction->text();
  EXPECT_EQ(Menus,
            QStringList({"&File", "&View", "Fi&nd", "&Debug", "&Tools", "&Window", "&Help"}));
  EXPECT_TRUE(T::Ui().menuWindow->actions().isEmpty());
  // The connect panel stands before Stop, the reset panel before Step Over.
  const QList<QAction*> aDebug = T::Ui().toolBarDebug->actions();
  QStringList Bar;
  for (QAction* pAction : aDebug) {
    QWidget* pWidget = T::Ui().toolBarDebug->widgetForAction(pAction);
    Bar << (pAction->objectName().isEmpty() && pWidget ? pWidget->objectName()
                                                       : pAction->objectName());
  }
  EXPECT_EQ(Bar, QStringList({"ConnectPanel", "actionDebugStop", "actionDebugContinue",
                              "actionDebugHalt", "ResetPanel", "actionDebugStepOver",
                              "actionDebugStepInto", "actionDebugStepOut"}));
  EXPECT_EQ(T::Ui().menuReset->menuAction()->objectName(), "actionDebugReset");
  EXPECT_EQ(T::Ui().menuConnect->menuAction()->objectName(), "actionDebugStart");
  EXPECT_EQ(T::ConnectPanel().pButtonMenu->menu(), T::Ui().menuConnect);
  EXPECT_FALSE(pMain->statusBar()->isSizeGripEnabled());
  // Every form action is a row of the command table but the export and open-folder entries,
  // which run no command of their own.
  QStringList Unlinked;
  for (QAction* pAction : T::Ui().GetActions()) {
    if (ACTION_GetId(pAction) < 0) Unlinked << pAction->objectName();
  }
  Unlinked.sort();
  EXPECT_EQ(Unlinked, QStringList({"actionExportCodeProfileDlg", "actionExportDasmDlg",
                                   "actionExportDataGraphsDlg", "actionExportPowerGraphsDlg",
                                   "actionExportTraceDlg", "actionFileOpenProgramFolder",
                                   "actionFileOpenProjectFolder", "actionFileOpenSrcFolder",
                                   "actionFileOpenTavioFolder"}));
}

TEST(CMainWindow, DebugWindowsInTheirOrderInTheirDocks) {
  CMainWindow* pMain = T::Main();
  ASSERT_EQ(T::Windows().size(), 24);
  EXPECT_EQ(T::Windows()[0], pMain);
  QStringList Expected;
  for (const char* sName : _asWindowNames)
    Expected << sName;
  EXPECT_EQ(_Names(T::Windows().mid(1)), Expected);
  for (CWindow* pWindow : T::Windows().mid(1)) {
    if (pWindow == nullptr) continue; // made on first use (CMainWindowFirstUse)
    if (pWindow->GetName() == "Source") {
      EXPECT_EQ(pMain->centralWidget(), pWindow);
      continue;
    }
    CDockWindow* pDock = pWindow->GetDock();
    ASSERT_NE(pDock, nullptr) << pWindow->objectName().toStdString();
    EXPECT_EQ(pDock->widget(), pWindow);
    // A first run shows the default layout's four windows.
    const bool Shown = QStringList({"Memory 1", "Registers 1", "Console", "Functions"})
                           .contains(pWindow->GetName());
    EXPECT_EQ(pDock->isHidden(), !Shown) << pWindow->GetName().toStdString();
  }
  // One "&" in the object name, two in the title: the tab shows one.
  CDockWindow* pBreak = pMain->findChild<CDockWindow*>("Break & Tracepoints");
  ASSERT_NE(pBreak, nullptr);
  EXPECT_EQ(pBreak->windowTitle(), "Break && Tracepoints");
  EXPECT_EQ(pBreak->GetTitleText(), "Break & Tracepoints");
  // The Watches dock of the form gets no window; 19 form docks and 4 instance docks.
  EXPECT_NE(T::Ui().Dock("dockWidgetWatches"), nullptr);
  EXPECT_EQ(T::Docks().size(), 23);
  QAction* pPanel = T::Ui().Action("actionWindowShowYelkinCtrlPanel");
  ASSERT_TRUE(T::WindowActions().contains(pPanel));
  EXPECT_EQ(T::WindowActions().value(pPanel), nullptr);
  EXPECT_EQ(T::WindowActions().value(T::Ui().Action("actionWindowShowConsole")), T::Console());
}

namespace {

// This program run again with only the test the filter names, with the variables added to its
// environment; it must pass.
void _RunChild(const QString& Filter, const QStringList& Vars = {}) {
  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  for (const QString& Var : Vars)
    Env.insert(Var.section('=', 0, 0), Var.section('=', 1));
  Child.setProcessEnvironment(Env);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + Filter});
  EXPECT_TRUE(Child.waitForFinished(-1));
  const QString Output = QString::fromUtf8(Child.readAll());
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
}

// A test of what happens at start-up needs a main window of its own: when an earlier test of
// this process made one, the test runs again alone in a new process, and true is returned.
bool _RanInOwnProcess() {
  if (CMainWindow::GetIfCreated() == nullptr) return false;
  const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
  _RunChild(QString("%1.%2").arg(pInfo->test_suite_name(), pInfo->name()));
  return true;
}

// The call graph window's place before it is made: a null entry at its place in the list, its
// dock named and hidden, its View entry in the menu and mapped to no window yet.
void _ExpectCallGraphNotMade() {
  CMainWindow* pMain = T::Main();
  EXPECT_EQ(T::CallGraph(), nullptr);
  EXPECT_EQ(pMain->findChild<CCallGraphWindow*>(), nullptr);
  ASSERT_EQ(T::Windows().size(), 24);
  EXPECT_EQ(T::Windows()[13], nullptr);
  EXPECT_EQ(T::Globals(), nullptr);
  EXPECT_EQ(T::Windows()[8], nullptr);
  CDockWindow* pDock = T::Ui().Dock("dockWidgetCallGraph");
  ASSERT_NE(pDock, nullptr);
  EXPECT_EQ(pDock->objectName(), "Call Graph");
  EXPECT_EQ(pDock->windowTitle(), "Call Graph");
  EXPECT_TRUE(pDock->isHidden());
  EXPECT_TRUE(T::Docks().contains(pDock));
  QAction* pShow = T::Ui().Action("actionWindowShowCallGraph");
  ASSERT_NE(pShow, nullptr);
  EXPECT_TRUE(T::Ui().menuView->actions().contains(pShow));
  EXPECT_TRUE(T::WindowActions().contains(pShow));
  EXPECT_EQ(T::WindowActions().value(pShow), nullptr);
}

// A window made on first use sits in the form's dock of that name, which has the window's
// name and title and gives it the focus; the dock.
CDockWindow* _ExpectInItsDock(CWindow* pWindow, const char* sDock, const char* sName) {
  CDockWindow* pDock = T::Ui().Dock(sDock);
  EXPECT_EQ(pWindow->GetDock(), pDock);
  EXPECT_EQ(pDock->widget(), pWindow);
  EXPECT_EQ(pDock->focusProxy(), pWindow);
  EXPECT_EQ(pDock->objectName(), sName);
  EXPECT_EQ(pDock->windowTitle(), sName);
  return pDock;
}

// After its first use: the window in its dock and at its place, the View entry mapped to it,
// connected to the main window's broadcasts and to the other windows' selections.
void _ExpectCallGraphMade(bool Shown) {
  CWindow* pWindow = T::CallGraph();
  ASSERT_NE(pWindow, nullptr);
  EXPECT_NE(qobject_cast<CCallGraphWindow*>(pWindow), nullptr);
  CDockWindow* pDock = _ExpectInItsDock(pWindow, "dockWidgetCallGraph", "Call Graph");
  EXPECT_EQ(T::Windows()[13], pWindow);
  // Only its own entry is taken: the call stack, global data, local data and memory usage
  // windows' stay until those are used.
  EXPECT_EQ(T::Windows()[1], T::CallStack());
  EXPECT_EQ(T::Windows()[8], T::Globals());
  EXPECT_EQ(T::Windows()[9], T::Locals());
  EXPECT_EQ(T::Windows()[14], T::MemoryUsage());
  EXPECT_EQ(T::Windows()[15], T::CodeProfile());
  EXPECT_EQ(T::Windows().count(nullptr),
            (T::CallStack() == nullptr ? 1 : 0) + (T::Globals() == nullptr ? 1 : 0) +
                (T::Locals() == nullptr ? 1 : 0) + (T::MemoryUsage() == nullptr ? 1 : 0) +
                (T::CodeProfile() == nullptr ? 1 : 0) + (T::FindResults() == nullptr ? 1 : 0) +
                (T::InstTrace() == nullptr ? 1 : 0) + (T::DataSampling() == nullptr ? 1 : 0) +
                (T::PowerSampling() == nullptr ? 1 : 0) + (T::Timeline() == nullptr ? 1 : 0));
  EXPECT_EQ(T::WindowActions().value(T::Ui().Action("actionWindowShowCallGraph")), pWindow);
  EXPECT_EQ(!pDock->isHidden(), Shown);
  // Made once: asking again gives the same window.
  EXPECT_EQ(T::CallGraphCreated(), pWindow);
  EXPECT_EQ(T::Main()->findChildren<CCallGraphWindow*>().size(), 1);
  if (!T::GuiInitComplete()) return;
  // Connected as the windows made at start-up are: a broadcast reaches it.
  const QString Before = pWindow->GetProgramFilePath();
  emit T::Main()->ProgramFileOpened("/nonexistent/first-use.elf");
  EXPECT_EQ(pWindow->GetProgramFilePath(), "/nonexistent/first-use.elf");
  emit T::Main()->ProgramFileOpened(Before);
}

// The main window shown and wired, as it is when the user works in it.
void _ShowMain() {
  CMainWindow* pMain = T::Main();
  pMain->resize(1000, 700);
  pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain));
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::IsGuiInitialized(); }));
}

// The main window restores a per-user file of these lines.
void _RestoreUserLines(const QStringList& Lines) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("a.ydebug.user");
  ASSERT_TRUE(CUserFile::Write(Path, Lines));
  T::RestoreUserFile(Path);
}

// Runs the child test once for each way of the table (its sWay names it), each in a process of
// its own that finds the way's index in the variable sVar.
template <class WAY, size_t N>
void _RunEachWay(const WAY (&aWays)[N], const char* sChild, const char* sVar) {
  _ShowMain(); // the program the children run
  for (size_t i = 0; i < N; i++) {
    SCOPED_TRACE(aWays[i].sWay);
    _RunChild(sChild, {QString("%1=%2").arg(sVar).arg(i)});
  }
}

// In a child of _RunEachWay, the index of its way (below N); -1 in a process run otherwise.
int _WayOfChild(const char* sVar, size_t N) {
  bool Ok = false;
  const int Way = qEnvironmentVariableIntValue(sVar, &Ok);
  if (!Ok) return -1;
  EXPECT_LT((size_t)Way, N);
  return (size_t)Way < N ? Way : -1;
}

} // namespace

// Every dock of the main window, the form's and the instances', draws its title with its own
// style and carries no style sheet: the first show of the main window restyles no window in a
// dock, not even the one whose dock takes the focused look.
TEST(CMainWindow, DocksHoldTheirTitleStyleBeforeTheFirstShow) {
  if (_RanInOwnProcess()) return;
  struct STYLE_CHANGES : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* pEvent) override {
      if (pEvent->type() == QEvent::StyleChange) n++;
      return false;
    }
  };
  std::vector<std::unique_ptr<STYLE_CHANGES>> aChanges;
  ASSERT_EQ(T::Docks().size(), 23);
  for (CDockWindow* pDock : T::Docks()) {
    EXPECT_TRUE(pDock->styleSheet().isEmpty()) << pDock->objectName().toStdString();
    aChanges.push_back(std::make_unique<STYLE_CHANGES>());
    if (pDock->widget() != nullptr) pDock->widget()->installEventFilter(aChanges.back().get());
  }
  _ShowMain();
  int Shown = 0;
  for (int i = 0; i < T::Docks().size(); i++) {
    CDockWindow* pDock = T::Docks()[i];
    SCOPED_TRACE(pDock->objectName().toStdString());
    if (pDock->widget() != nullptr) pDock->widget()->removeEventFilter(aChanges[i].get());
    if (pDock->isHidden()) continue;
    Shown++;
    EXPECT_TRUE(pDock->styleSheet().isEmpty());
    EXPECT_EQ(aChanges[i]->n, 0);
  }
  EXPECT_GE(Shown, 3); // the default layout's docks
}

// Every dock of the main window shows the application style's own float icon, the same icon
// for all of them (made once), and every tool bar of the form and the windows shows the style's
// own extension icon.
TEST(CMainWindow, DocksAndToolBarsShowTheStylesOwnStandardIcons) {
  CMainWindow* pMain = T::Main();
  std::unique_ptr<QStyle> pFresh(QStyleFactory::create(QApplication::style()->name()));
  ASSERT_NE(pFresh, nullptr);
  ASSERT_EQ(T::Docks().size(), 23);
  qint64 FloatKey = 0;
  for (CDockWindow* pDock : T::Docks()) {
    SCOPED_TRACE(pDock->objectName().toStdString());
    auto* pFloat =
        pDock->findChild<QAbstractButton*>("qt_dockwidget_floatbutton", Qt::FindDirectChildrenOnly);
    ASSERT_NE(pFloat, nullptr);
    QStyleOption Option;
    Option.initFrom(pFloat);
    ICONTEST_ExpectSame(pFloat->icon(),
                        pFresh->standardIcon(QStyle::SP_TitleBarNormalButton, &Option, pDock));
    if (FloatKey == 0) FloatKey = pFloat->icon().cacheKey();
    EXPECT_EQ(pFloat->icon().cacheKey(), FloatKey) << "made once";
  }
  const QList<QToolBar*> aBar = pMain->findChildren<QToolBar*>();
  ASSERT_FALSE(aBar.isEmpty());
  for (QToolBar* pBar : aBar) {
    SCOPED_TRACE(pBar->objectName().toStdString());
    auto* pExtension = pBar->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(pExtension, nullptr);
    QStyleOption Option;
    Option.initFrom(pExtension);
    ICONTEST_ExpectSame(pExtension->icon(),
                        pFresh->standardIcon(pBar->orientation() == Qt::Horizontal
                                                 ? QStyle::SP_ToolBarHorizontalExtensionButton
                                                 : QStyle::SP_ToolBarVerticalExtensionButton,
                                             &Option, pExtension));
  }
}

// The call graph window keeps nothing while it is hidden (it is built when shown): it is made
// when first used, each way below, with its dock in the layout from the start.
TEST(CMainWindowFirstUse, ByTheViewMenuEntry) {
  if (_RanInOwnProcess()) return;
  _ExpectCallGraphNotMade();
  _ShowMain();
  EXPECT_EQ(T::CallGraph(), nullptr); // the first show and its layout do not make it
  T::Ui().Action("actionWindowShowCallGraph")->trigger();
  _ExpectCallGraphMade(true);
}

TEST(CMainWindowFirstUse, ByWindowShow) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  _ExpectCallGraphNotMade();
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.Show", {"\"Call Graph\""}), "");
  _ExpectCallGraphMade(true);
}

// A window command that names it finds it made, hidden as it was.
TEST(CMainWindowFirstUse, ByAWindowCommand) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.CollapseAll", {"\"Call Graph\""}), "");
  _ExpectCallGraphMade(false);
  // The other window made on first use, by its name, at its own place.
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.ExpandAll", {"\"Global Data\""}), "");
  ASSERT_NE(T::Globals(), nullptr);
  EXPECT_EQ(T::Windows()[8], T::Globals());
  EXPECT_EQ(T::Globals()->GetDock(), T::Ui().Dock("dockWidgetGlobals"));
  // The call stack, local data, memory usage, code profile, instruction trace, data and power
  // sampling, timeline and find results windows, not named.
  EXPECT_EQ(T::Windows().count(nullptr), 9);
  EXPECT_EQ(T::Locals(), nullptr);
  EXPECT_EQ(T::MemoryUsage(), nullptr);
  EXPECT_EQ(T::CodeProfile(), nullptr);
  // A name no window has makes nothing and fails as before.
  EXPECT_NE(TEST_RunCommandSlot(T::Main(), "Window.Show", {"\"No Such Window\""}), "");
}

// The find results window's own name is not its dock's: commands name it by its own name only,
// as they did when it was made at start-up.
TEST(CMainWindowFirstUse, FindResultsByItsOwnName) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  ASSERT_EQ(T::FindResults(), nullptr);
  EXPECT_NE(TEST_RunCommandSlot(T::Main(), "Window.Show", {"\"Find Results\""}), "");
  EXPECT_EQ(T::FindResults(), nullptr);
  CDockWindow* pDock = T::Ui().Dock("dockWidgetFindResults");
  ASSERT_NE(pDock, nullptr);
  EXPECT_EQ(pDock->objectName(), "Find Results");
  EXPECT_TRUE(pDock->isHidden());
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.Show", {"\"FindResultsWindow\""}), "");
  CWindow* pWindow = T::FindResults();
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(pWindow->GetName(), "FindResultsWindow");
  EXPECT_EQ(pWindow->GetDock(), pDock);
  EXPECT_EQ(pDock->widget(), pWindow);
  EXPECT_FALSE(pDock->isHidden());
  EXPECT_EQ(T::WindowActions().value(T::Ui().Action("actionWindowShowFindResults")), pWindow);
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.Close", {"\"FindResultsWindow\""}), "");
  EXPECT_TRUE(pDock->isHidden());
  EXPECT_EQ(T::FindResults(), pWindow);
}

// A layout that shows the dock (the settings store's, restored with restoreState) makes it
// before the dock appears; the dock keeps its place in the layout.
TEST(CMainWindowFirstUse, ByARestoredLayout) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  CDockWindow* pDock = T::Ui().Dock("dockWidgetCallGraph");
  pDock->show();
  QByteArray Layout = T::Main()->saveState(0);
  pDock->hide();
  // Made by that show; a fresh main window would not have it: take it as the layout of a
  // window whose call graph dock was shown, and test the restore in a new process.
  ASSERT_NE(T::CallGraph(), nullptr);
  _RunChild("CMainWindowFirstUse.RestoresTheGivenLayout",
            {"TAVIO_TEST_LAYOUT=" + QString::fromLatin1(Layout.toBase64())});
}

TEST(CMainWindowFirstUse, RestoresTheGivenLayout) {
  const QByteArray Layout = QByteArray::fromBase64(qgetenv("TAVIO_TEST_LAYOUT"));
  if (Layout.isEmpty()) GTEST_SKIP() << "run by ByARestoredLayout";
  ASSERT_EQ(CMainWindow::GetIfCreated(), nullptr);
  _ShowMain();
  _ExpectCallGraphNotMade();
  ASSERT_TRUE(T::Main()->restoreState(Layout, 0));
  _ExpectCallGraphMade(true);
}

// A window made late hears the preference and system variable edits the others heard while it
// was not made: it ends as the watch window, made at start-up, does.
TEST(CMainWindowFirstUse, HearsTheEditsMadeBeforeIt) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  ASSERT_FALSE(T::Watch().isEmpty());
  CWindow* pWatch = T::Watch()[0];
  ASSERT_NE(pWatch, nullptr);
  for (I64 Value : {1, 0, 1})
    emit T::Main()->UserPreferenceEdited(PREF_RESIZE_COL_ON_EXPAND, Value);
  emit T::Main()->UserPreferenceEdited(PREF_RESIZE_COL_ON_COLLAPSE, 1);
  emit T::Main()->UserPreferenceEdited(PREF_RESIZE_COL_ON_COLLAPSE, 0);
  ASSERT_TRUE(pWatch->TestFlag(WF_RESIZE_COL_ON_EXPAND));
  ASSERT_FALSE(pWatch->TestFlag(WF_RESIZE_COL_ON_COLLAPSE));
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.Show", {"\"Call Graph\""}), "");
  _ExpectCallGraphMade(true);
  for (WINDOW_FLAGS Flag : {WF_RESIZE_COL_ON_EXPAND, WF_RESIZE_COL_ON_COLLAPSE})
    EXPECT_EQ(T::CallGraph()->TestFlag(Flag), pWatch->TestFlag(Flag)) << Flag;
}

// A per-user file that opens it makes it before the windows read their lines.
TEST(CMainWindowFirstUse, ByAPerUserFile) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  _RestoreUserLines({"OpenWindow=\"Call Graph\", DockArea=LEFT, x=0, y=0, w=200, h=200"});
  _ExpectCallGraphMade(true);
}

// The memory map is the project's, not the window's: regions loaded before the window is made
// are there when it comes, and a project's close empties the map, window made or not.
TEST(CMainWindowFirstUse, MemoryMapIsKeptAndResetWithoutTheWindow) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  ASSERT_EQ(CMemoryUsageWindow::GetIfCreated(), nullptr);
  const QStringList Ram = {"\"RAM\"", "0x20000000", "0x1000"};
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Target.AddMemorySegment", Ram), "");
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 1u);
  emit CProject::GetInstance()->Closed(QStringLiteral("closed.ydebug"));
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 0u);
  EXPECT_EQ(CMemoryUsageWindow::GetIfCreated(), nullptr);
  // Show.MemoryMap makes the window, which finds the region loaded before it.
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Target.AddMemorySegment", Ram), "");
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Show.MemoryMap", {"0x20000000"}), "");
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetIfCreated();
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(pWindow->GetDock(), T::Ui().Dock("dockWidgetMemoryUsage"));
  EXPECT_TRUE(pWindow->IsVisible());
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 1u);
  ASSERT_NE(pWindow->GetState().pSelFirst, nullptr);
  EXPECT_EQ(pWindow->GetState().pSelFirst->Addr, 0x20000000u);
  // Made, it loses its selection with the map.
  emit CProject::GetInstance()->Closed(QStringLiteral("closed.ydebug"));
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 0u);
  EXPECT_EQ(pWindow->GetState().pSelFirst, nullptr);
}

// The call stack's depth limit sizes the frames' register sets with the Call Stack window
// never made; the window made afterwards, from the View menu, leaves them as they are.
TEST(CMainWindowFirstUse, DepthLimitSizesTheFrameSetsWithoutTheCallStackWindow) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  ASSERT_EQ(CCallStackWindow::GetInstance(), nullptr);
  const QString Old = QString::number(SYSVAR_GetInt(PREF_CALLSTACK_DEPTH_LIMIT));
  for (U32 Limit : {100u, 7u}) {
    SCOPED_TRACE(Limit);
    EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Edit.Preference",
                                  {"PREF_CALLSTACK_DEPTH_LIMIT", QString::number(Limit)}),
              "");
    EXPECT_NE(Core::GetFrameRegSet(0, Limit - 1), nullptr);
    EXPECT_EQ(Core::GetFrameRegSet(0, Limit), nullptr);
  }
  EXPECT_EQ(CCallStackWindow::GetInstance(), nullptr);
  T::Ui().Action("actionWindowShowCallStack")->trigger();
  CCallStackWindow* pWindow = CCallStackWindow::GetInstance();
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(pWindow->GetDock(), T::Ui().Dock("dockWidgetCallStack"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pWindow->IsVisible(); }));
  EXPECT_EQ(T::Windows()[1], pWindow);
  EXPECT_NE(Core::GetFrameRegSet(0, 6), nullptr);
  EXPECT_EQ(Core::GetFrameRegSet(0, 7), nullptr);
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Edit.Preference", {"PREF_CALLSTACK_DEPTH_LIMIT", Old}),
            "");
}

// The code profile window's commands are served before it exists: a filter command makes the
// window, hidden, holding its filter and the command in the history as a window made at
// start-up would; the include commands are disabled while nothing is excluded.
TEST(CMainWindowFirstUse, CodeProfileCommandsMakeTheWindowWithTheirFilters) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  ASSERT_EQ(T::CodeProfile(), nullptr);
  ASSERT_EQ(CCodeProfileWindow::GetIfCreated(), nullptr);
  const int Include = ACTION_FindByCommandName("Profile.Include");
  const int Exclude = ACTION_FindByCommandName("Profile.Exclude");
  EXPECT_FALSE(ACTION_IsEnabled(Include));
  EXPECT_TRUE(ACTION_IsEnabled(Exclude));
  CCodeProfileWindow::FilterCmdHistory().clear();
  // Typed in the console, as a project script's line runs it.
  EXPECT_EQ(CMDECHO_ExecuteCommand("Profile.Exclude(\"prof_sum\")"), 1);
  EXPECT_EQ(ACTION_GetResultText(Exclude), "");
  auto* pWin = qobject_cast<CCodeProfileWindow*>(T::CodeProfile());
  ASSERT_NE(pWin, nullptr);
  EXPECT_EQ(CCodeProfileWindow::GetIfCreated(), pWin);
  EXPECT_EQ(pWin->GetDock(), T::Ui().Dock("dockWidgetCodeProfile"));
  EXPECT_EQ(T::Windows()[15], pWin);
  EXPECT_FALSE(pWin->IsVisible());
  const QList<CODE_PROFILE_FILTER>& Filters = pWin->GetModel()->LoadFilters.Filters;
  ASSERT_EQ(Filters.size(), 1);
  EXPECT_EQ(Filters[0].sFilter, "prof_sum");
  EXPECT_EQ(Filters[0].Include, 0);
  ASSERT_EQ(CCodeProfileWindow::FilterCmdHistory().size(), 1);
  EXPECT_TRUE(CCodeProfileWindow::FilterCmdHistory()[0].startsWith("Profile.Exclude"));
  // The window took the command actions: its menu entry is the command's, and it runs once.
  EXPECT_EQ(pWin->Action(CCodeProfileWindow::CPA_PROFILE_EXCLUDE), ACTION_GetQAction(Exclude));
  EXPECT_EQ(pWin->Action(CCodeProfileWindow::CPA_PROFILE_EXCLUDE)->parent(), pWin);
  EXPECT_EQ(CMDECHO_ExecuteCommand("Coverage.Exclude(\"main\")"), 1);
  EXPECT_EQ(pWin->GetModel()->CoverageFilters.Filters.size(), 1);
  EXPECT_EQ(CCodeProfileWindow::FilterCmdHistory().size(), 2);
  EXPECT_EQ(T::Main()->findChildren<CCodeProfileWindow*>().size(), 1);
  // The View entry shows the same window.
  T::Ui().Action("actionWindowShowCodeProfile")->trigger();
  EXPECT_TRUE(pWin->IsVisible());
  EXPECT_EQ(T::CodeProfile(), pWin);
  CCodeProfileWindow::FilterCmdHistory().clear();
}

// A per-user file line of the window makes it and gives it its settings; the export command
// and the source window's reset of the execution counters need no window.
TEST(CMainWindowFirstUse, CodeProfileByAPerUserLineAndServedWithoutIt) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  ASSERT_EQ(T::CodeProfile(), nullptr);
  QTemporaryDir Dir;
  EXPECT_NE(TEST_RunCommandSlot(T::Main(), "Export.CodeProfile", {"\"\"", "2", "\"\""}),
            CMDBODY_NOT_AVAILABLE);
  EXPECT_EQ(T::CodeProfile(), nullptr);
  // The source window's "Reset Execution Counters", answered Yes, empties the profile.
  const U64 Resets = PROF_GetResetCount();
  {
    CPromptAnswerer Answerer;
    Answerer.Push(PROMPT_Click(QDialogButtonBox::Yes));
    emit qobject_cast<CSourceWindow*>(T::Source())->ResetExecCounters();
    EXPECT_EQ(Answerer.Seen.size(), 1);
  }
  EXPECT_EQ(PROF_GetResetCount(), Resets + 1);
  EXPECT_EQ(T::CodeProfile(), nullptr);
  const QString Path = Dir.filePath("a.ydebug.user");
  ASSERT_TRUE(CUserFile::Write(Path, {"OpenWindow=\"Code Profile\", DockArea=LEFT, x=0, y=0, "
                                      "w=200, h=200, GroupByFiles=1, ParentRelativeLoad=1"}));
  T::RestoreUserFile(Path);
  auto* pWin = qobject_cast<CCodeProfileWindow*>(T::CodeProfile());
  ASSERT_NE(pWin, nullptr);
  EXPECT_TRUE(pWin->IsVisible());
  EXPECT_TRUE(pWin->GetModel()->HasOption(CPM_GROUP_BY_FILES));
  EXPECT_TRUE(pWin->GetModel()->HasOption(CPM_PARENT_RELATIVE_LOAD));
  EXPECT_FALSE(pWin->GetModel()->HasOption(CPM_SORT_RESPECTS_FILTERS));
  EXPECT_TRUE(pWin->Action(CCodeProfileWindow::CPA_GROUP_BY_FILES)->isChecked());
}

namespace {

// The instruction trace window's place before it is made: a null entry at its place, its dock
// named and hidden, its View entry mapped to no window yet.
void _ExpectInstTraceNotMade() {
  EXPECT_EQ(T::InstTrace(), nullptr);
  EXPECT_EQ(CInstTraceWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(T::Main()->findChild<CInstTraceWindow*>(), nullptr);
  ASSERT_EQ(T::Windows().size(), 24);
  EXPECT_EQ(T::Windows()[16], nullptr);
  CDockWindow* pDock = T::Ui().Dock("dockWidgetInstrTrace");
  ASSERT_NE(pDock, nullptr);
  EXPECT_EQ(pDock->objectName(), "Instruction Trace");
  EXPECT_TRUE(pDock->isHidden());
  QAction* pShow = T::Ui().Action("actionWindowShowInstTrace");
  EXPECT_TRUE(T::WindowActions().contains(pShow));
  EXPECT_EQ(T::WindowActions().value(pShow), nullptr);
}

// After its first use: in its dock at its place, the View entry mapped to it, connected, and
// holding what the window made at start-up held: rows only once shown, from the store.
void _ExpectInstTraceMade(bool Shown) {
  CInstTraceWindow* pWindow = CInstTraceWindow::GetIfCreated();
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(T::InstTrace(), pWindow);
  EXPECT_EQ(T::Windows()[16], pWindow);
  CDockWindow* pDock = _ExpectInItsDock(pWindow, "dockWidgetInstrTrace", "Instruction Trace");
  EXPECT_EQ(T::WindowActions().value(T::Ui().Action("actionWindowShowInstTrace")), pWindow);
  EXPECT_EQ(T::Main()->findChildren<CInstTraceWindow*>().size(), 1);
  if (Shown) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return pWindow->IsVisible(); }));
  } else {
    EXPECT_TRUE(pDock->isHidden());
  }
  // The store is empty without a target: the window shows none, and says so.
  EXPECT_EQ(ITRACE_GetNumInsts(), 0u);
  EXPECT_EQ(pWindow->GetTotalInstCount(), 0);
  EXPECT_TRUE(pWindow->IsEmpty());
  EXPECT_EQ(pWindow->GetStatusText(),
            "Instruction trace: " + QLocale().toString(0) + " instructions");
  // Its actions are the command table's, and the find results' trace pages are its own.
  const int FindNext = ACTION_FindByObjectName("actionITraceFindNext");
  ASSERT_GE(FindNext, 0);
  EXPECT_EQ(ACTION_GetQAction(FindNext), pWindow->GetAction("actionITraceFindNext"));
  EXPECT_NE(CFindResultsWindow::GetTraceSource(), nullptr);
  // Connected as the windows made at start-up are: a broadcast reaches it.
  const QString Before = pWindow->GetProgramFilePath();
  emit T::Main()->ProgramFileOpened("/nonexistent/first-use.elf");
  EXPECT_EQ(pWindow->GetProgramFilePath(), "/nonexistent/first-use.elf");
  emit T::Main()->ProgramFileOpened(Before);
}

// Each way the instruction trace window is first used, and whether it shows it.
struct INST_TRACE_WAY {
  const char* sWay;
  std::function<void()> Use;
  bool Shown;
};
const INST_TRACE_WAY _aInstTraceWays[] = {
    {"the View menu entry", [] { T::Ui().Action("actionWindowShowInstTrace")->trigger(); }, true},
    {"Window.Show",
     [] {
       EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.Show", {"\"Instruction Trace\""}), "");
     },
     true},
    {"Show.InstTrace",
     [] { EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Show.InstTrace", {"0"}), ""); }, true},
    {"its dock shown", [] { T::Ui().Dock("dockWidgetInstrTrace")->show(); }, true},
    {"a per-user file line",
     [] {
       _RestoreUserLines(
           {"OpenWindow=\"Instruction Trace\", DockArea=LEFT, x=0, y=0, w=200, h=200"});
     },
     true},
    // Both write to the window made hidden, as to the one made at start-up.
    {"Export.Trace",
     [] {
       EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Export.Trace", {"\"\"", "0"}), "");
     },
     false},
    {"Trace.Reset", [] { EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Trace.Reset", {}), ""); },
     false},
    {"the Find In Trace dialog",
     [] { EXPECT_EQ(CFindInTraceDialog::GetInstance()->parentWidget(), T::Main()); }, false},
};

} // namespace

// The instruction trace window builds its rows when it is shown, and what the trace keeps
// beside them is served without it: it is made when first used, each way below, in a process
// of its own.
TEST(CMainWindowFirstUse, InstTraceByEachWay) {
  _RunEachWay(_aInstTraceWays, "CMainWindowFirstUse.RunOfAnInstTraceWay",
              "TAVIO_TEST_INST_TRACE_WAY");
}

TEST(CMainWindowFirstUse, RunOfAnInstTraceWay) {
  const int Way = _WayOfChild("TAVIO_TEST_INST_TRACE_WAY", std::size(_aInstTraceWays));
  if (Way < 0) GTEST_SKIP() << "run by InstTraceByEachWay";
  _ShowMain();
  _ExpectInstTraceNotMade();
  _aInstTraceWays[Way].Use();
  _ExpectInstTraceMade(_aInstTraceWays[Way].Shown);
}

namespace {

// The timeline and the sampling windows' places before they are made: null entries, their docks
// named and hidden, DataGraph.Add bound to the action the data sampling dock holds.
void _ExpectTimelineWindowsNotMade() {
  EXPECT_EQ(T::DataSampling(), nullptr);
  EXPECT_EQ(T::PowerSampling(), nullptr);
  EXPECT_EQ(T::Timeline(), nullptr);
  EXPECT_EQ(CDataSamplingWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(CPowerSamplingWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(CTimelineWindow::GetIfCreated(), nullptr);
  ASSERT_EQ(T::Windows().size(), 24);
  for (int i : {18, 19, 20})
    EXPECT_EQ(T::Windows()[i], nullptr) << i;
  for (const char* sDock : {"dockWidgetDataGraph", "dockWidgetPowerGraph", "dockWidgetTimeline"}) {
    CDockWindow* pDock = T::Ui().Dock(sDock);
    ASSERT_NE(pDock, nullptr);
    EXPECT_TRUE(pDock->isHidden()) << sDock;
  }
  EXPECT_EQ(T::Ui().Dock("dockWidgetDataGraph")->objectName(), "Data Sampling");
  QAction* pAdd = ACTION_GetQAction(ACTION_FindByCommandName("DataGraph.Add"));
  ASSERT_NE(pAdd, nullptr);
  EXPECT_EQ(pAdd->parent(), T::Ui().Dock("dockWidgetDataGraph"));
}

// After their first use: the three in their docks at their places, each once, the timeline
// drawing the data sampling window's expressions, DataGraph.Add the window's own action.
void _ExpectTimelineWindowsMade() {
  CDataSamplingWindow* pData = CDataSamplingWindow::GetIfCreated();
  CPowerSamplingWindow* pPower = CPowerSamplingWindow::GetIfCreated();
  CTimelineWindow* pTimeline = CTimelineWindow::GetIfCreated();
  ASSERT_NE(pData, nullptr);
  ASSERT_NE(pPower, nullptr);
  ASSERT_NE(pTimeline, nullptr);
  EXPECT_EQ(T::Windows()[18], pData);
  EXPECT_EQ(T::Windows()[19], pPower);
  EXPECT_EQ(T::Windows()[20], pTimeline);
  // Each dock took the title font as the docks of the windows made at start-up did.
  for (CDockWindow* pDock : {_ExpectInItsDock(pData, "dockWidgetDataGraph", "Data Sampling"),
                             _ExpectInItsDock(pPower, "dockWidgetPowerGraph", "Power Sampling"),
                             _ExpectInItsDock(pTimeline, "dockWidgetTimeline", "Timeline")})
    EXPECT_EQ(pDock->font(), GetAppFont(0)) << pDock->objectName().toStdString();
  EXPECT_EQ(T::Main()->findChildren<CDataSamplingWindow*>().size(), 1);
  EXPECT_EQ(T::Main()->findChildren<CPowerSamplingWindow*>().size(), 1);
  EXPECT_EQ(T::Main()->findChildren<CTimelineWindow*>().size(), 1);
  EXPECT_EQ(T::WindowActions().value(T::Ui().Action("actionWindowShowTimeline")), pTimeline);
  EXPECT_EQ(T::WindowActions().value(T::Ui().Action("actionWindowShowDataGraph")), pData);
  QAction* pAdd = ACTION_GetQAction(ACTION_FindByCommandName("DataGraph.Add"));
  EXPECT_EQ(pData->GetGraphAction(), pAdd);
  // The data sampling window's set-up reaches the timeline (its legend follows it).
  EXPECT_EQ(T::Main()->findChildren<QAction*>("actionDataGraphAdd").size(), 1);
}

// Each way the three are first needed, and the window the way shows (null: none).
struct TIMELINE_WAY {
  const char* sWay;
  std::function<void()> Use;
  const char* sShownDock;
};
const TIMELINE_WAY _aTimelineWays[] = {
    {"the View menu entry", [] { T::Ui().Action("actionWindowShowTimeline")->trigger(); },
     "dockWidgetTimeline"},
    {"the data sampling View entry", [] { T::Ui().Action("actionWindowShowDataGraph")->trigger(); },
     "dockWidgetDataGraph"},
    {"Window.Show",
     [] { EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Window.Show", {"\"Power Sampling\""}), ""); },
     "dockWidgetPowerGraph"},
    {"its dock shown", [] { T::Ui().Dock("dockWidgetTimeline")->show(); }, "dockWidgetTimeline"},
    {"an OpenWindow line",
     [] {
       _RestoreUserLines({"OpenWindow=\"Timeline\", DockArea=BOTTOM, x=0, y=0, w=400, h=200"});
     },
     "dockWidgetTimeline"},
    {"a GraphedExpression line",
     [] { _RestoreUserLines({"GraphedExpression=\"x\", Color=#FF0000"}); }, nullptr},
    {"a sampling table's header line",
     [] {
       _RestoreUserLines({"TableHeader=\"Power Sampling\", SortCol=None, SortOrder=\"ASCENDING\", "
                          "VisibleCols=[\"Index\";\"Time\";\"Ch 0\"], ColWidths=[100;140;100]"});
       CPowerSamplingWindow* pPower = CPowerSamplingWindow::GetIfCreated();
       ASSERT_NE(pPower, nullptr);
       EXPECT_EQ(pPower->GetTable()->GetTable()->horizontalHeader()->sectionSize(1), 140);
     },
     nullptr},
    {"DataGraph.Add",
     [] {
       // No program: the expression is refused, as by the window made at start-up, which
       // the command shows.
       EXPECT_EQ(CMDECHO_ExecuteCommand("DataGraph.Add(\"nosuchsymbol\")"), 1);
       ASSERT_NE(CDataSamplingWindow::GetIfCreated(), nullptr);
       EXPECT_TRUE(CDataSamplingWindow::GetIfCreated()->GetExpressions().isEmpty());
     },
     "dockWidgetDataGraph"},
    {"Export.PowerGraphs",
     [] { EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Export.PowerGraphs", {"\"\""}), ""); },
     nullptr},
    {"Export.DataGraphs",
     [] { EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Export.DataGraphs", {"\"\""}), ""); }, nullptr},
};

} // namespace

// The timeline and the data and power sampling windows keep nothing while no target was
// connected: they are made together, when one of them is first needed, each way below, in a
// process of its own.
TEST(CMainWindowFirstUse, TimelineWindowsByEachWay) {
  _RunEachWay(_aTimelineWays, "CMainWindowFirstUse.RunOfATimelineWay", "TAVIO_TEST_TIMELINE_WAY");
}

TEST(CMainWindowFirstUse, RunOfATimelineWay) {
  const int Way = _WayOfChild("TAVIO_TEST_TIMELINE_WAY", std::size(_aTimelineWays));
  if (Way < 0) GTEST_SKIP() << "run by TimelineWindowsByEachWay";
  _ShowMain();
  _ExpectTimelineWindowsNotMade();
  _aTimelineWays[Way].Use();
  _ExpectTimelineWindowsMade();
  for (const char* sDock : {"dockWidgetDataGraph", "dockWidgetPowerGraph", "dockWidgetTimeline"}) {
    const char* sShown = _aTimelineWays[Way].sShownDock;
    const bool Shown = sShown != nullptr && QLatin1String(sShown) == QLatin1String(sDock);
    if (Shown)
      EXPECT_TRUE(QTest::qWaitFor([&] { return T::Ui().Dock(sDock)->isVisible(); })) << sDock;
    else
      EXPECT_TRUE(T::Ui().Dock(sDock)->isHidden()) << sDock;
  }
}

// Without them, a reset of the timeline's data (the command, a program's open, a project's
// close) empties the stores as the window did and makes none of them; the per-user file of the
// default layout makes none either.
TEST(CMainWindowFirstUse, TimelineDataIsResetWithoutTheWindows) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  _ExpectTimelineWindowsNotMade();
  QTemporaryDir Dir; // the closed project's place
  _RestoreUserLines({"OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=400, h=200",
                     "TableHeader=\"Functions\", SortCol=\"Name\", SortOrder=\"ASCENDING\", "
                     "VisibleCols=[\"Name\";\"Address\"], ColWidths=[116;100]"});
  // What a reset does, counted: the profile's resets and the backtrace the windows hear.
  const auto Reset = [] {
    QSignalSpy Backtrace(T::Main(), &CMainWindow::BacktraceSelected);
    const U64 Resets = PROF_GetResetCount();
    CPromptAnswerer Answerer;
    Answerer.Push(PROMPT_Click(QDialogButtonBox::Yes));
    EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Timeline.Reset", {}), "");
    EXPECT_EQ(Answerer.Seen.size(), 1);
    for (const QList<QVariant>& Args : Backtrace)
      EXPECT_EQ(Args[0].toLongLong(), -1);
    return std::make_pair(PROF_GetResetCount() - Resets, Backtrace.size());
  };
  const auto Unmade = Reset();
  EXPECT_GT(Unmade.first, 0u);
  EXPECT_GT(Unmade.second, 0);
  emit CProject::GetInstance()->AboutToClose(Dir.filePath("p.ydebug"));
  _ExpectTimelineWindowsNotMade();
  // Made after, the timeline's reset does the same.
  T::Ui().Action("actionWindowShowTimeline")->trigger();
  _ExpectTimelineWindowsMade();
  EXPECT_EQ(Reset(), Unmade);
}

// Until it is made, the trace is served as the hidden window served it: the store's messages,
// the report of a failed trace start, the time references, a refresh's stop for the trace
// reads, a rebuild of the empty store, the find results' trace pages, the export command's
// path check. None of them makes the window.
TEST(CMainWindowFirstUse, InstTraceIsServedUntilItIsMade) {
  if (_RanInOwnProcess()) return;
  _ShowMain();
  _ExpectInstTraceNotMade();
  CLogCapture Log;
  ASSERT_NE(ITRACE_LogCallback, nullptr);
  ITRACE_LogCallback("A store warning", ITRACE_LOG_WARNING);
  EXPECT_EQ(Log.Warnings(), QStringList({"A store warning"}));
  // A failed trace start is logged once per connection.
  const QString Failed = QStringLiteral("Instruction trace could not be started:");
  auto Notify = [](auto Op) { CDeviceEventListener::ForEach(Op); };
  for (int Run = 1; Run <= 2; Run++) {
    for (int n = 0; n < 3; n++)
      Notify([](CDeviceEventListener* p) { p->OnDeviceStartInstTraceFailed(); });
    EXPECT_EQ(Log.Errors().filter(Failed).size(), Run);
    Notify([](CDeviceEventListener* p) { p->OnDeviceConnectDone(0); });
  }
  // The references compare as signed times.
  EXPECT_NE(MARKER_GetList()->paItems, nullptr);
  EXPECT_EQ(MARKER_GetList()->IsSigned, 1);
  // A refresh of every window is a stop for the trace reads: the run clock stops.
  ASSERT_NE(CDevice::GetIfCreated(), nullptr);
  CViewStreams::GetInstance()->StartRunClock();
  ASSERT_TRUE(CViewStreams::GetInstance()->IsRunClockRunning());
  T::RefreshAllWindows();
  EXPECT_FALSE(CViewStreams::GetInstance()->IsRunClockRunning());
  // A rebuild of the empty store, the find results' pages, a refused export path.
  ASSERT_EQ(ITRACE_GetNumInsts(), 0u);
  emit T::Main()->InstCacheUpdated();
  EXPECT_NE(CFindResultsWindow::GetTraceSource(), nullptr);
  // A path the command expands to a macro that expands to nothing (no project is open).
  qputenv("TAVIO_FIRST_USE_NOWHERE", "$(ProjectDir)");
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Export.Trace", {"%TAVIO_FIRST_USE_NOWHERE%", "0"}),
            "Invalid filename");
  qunsetenv("TAVIO_FIRST_USE_NOWHERE");
  _ExpectInstTraceNotMade();
}

TEST(CMainWindow, AddedAndRemovedInstancesAreRenumbered) {
  CMainWindow* pMain = T::Main();
  ASSERT_EQ(T::Memory().size(), 1);
  pMain->AddMemoryWindow();
  ASSERT_EQ(T::Memory().size(), 2);
  CWindow* pSecond = T::Memory()[1];
  EXPECT_EQ(pSecond->GetName(), "Memory 2");
  EXPECT_EQ(pMain->dockWidgetArea(pSecond->GetDock()), Qt::BottomDockWidgetArea);
  EXPECT_EQ(T::Windows().size(), 25);
  pMain->RemoveMemoryWindow(T::Memory()[0]);
  ASSERT_EQ(T::Memory().size(), 1);
  EXPECT_EQ(T::Memory()[0], pSecond);
  EXPECT_EQ(pSecond->GetName(), "Memory 1");
  // The memory window's dock carries its display name: the name and the view's address.
  EXPECT_TRUE(pSecond->GetDock()->windowTitle().startsWith("Memory 1 @ "))
      << pSecond->GetDock()->windowTitle().toStdString();
  EXPECT_EQ(T::Windows().size(), 24);
  EXPECT_EQ(T::Docks().size(), 23);
}

TEST(CMainWindow, TheLastInstanceStays) {
  CMainWindow* pMain = T::Main();
  const QStringList Before = _Names(T::Windows());
  // Removing the only Registers window, a null window or a window of another kind changes
  // nothing; the only Watched Data window only resets the active index.
  pMain->RemoveRegisterWindow(T::Registers()[0]);
  pMain->RemoveRegisterWindow(nullptr);
  pMain->RemoveRegisterWindow(T::Memory()[0]);
  T::ActiveWatch() = 3;
  pMain->RemoveWatchWindow(T::Watch()[0]);
  EXPECT_EQ(T::ActiveWatch(), 0);
  EXPECT_EQ(_Names(T::Windows()), Before);
  EXPECT_EQ(T::Registers().size(), 1);
  EXPECT_EQ(T::Watch().size(), 1);
}

TEST(CMainWindow, RemovingAnInstanceKeepsTheActiveIndexInsideTheList) {
  CMainWindow* pMain = T::Main();
  pMain->AddMemoryWindow();
  pMain->AddMemoryWindow();
  ASSERT_EQ(T::Memory().size(), 3);
  T::ActiveMemory() = 2; // the third, about to go
  pMain->RemoveMemoryWindow(T::Memory()[2]);
  EXPECT_EQ(T::ActiveMemory(), 0);
  T::ActiveMemory() = 1; // still names an instance
  pMain->RemoveMemoryWindow(T::Memory()[0]);
  EXPECT_EQ(T::ActiveMemory(), 0);
  EXPECT_EQ(T::Memory().size(), 1);
}

TEST(CMainWindow, FirstShowConnectsTheWindowsOnceAndCopyReachesTheFocusedEdit) {
  CMainWindow* pMain = T::Main();
  QSignalSpy Ready(pMain, &CMainWindow::InitComplete);
  // The console's command line.
  CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(T::Console());
  ASSERT_NE(pConsole, nullptr);
  QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
  pEdit->setText("docked text");
  pConsole->GetDock()->show();
  pMain->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ready.count() == 1; }));
  QTest::qWait(50);
  pMain->update();
  QCoreApplication::processEvents();
  EXPECT_EQ(Ready.count(), 1); // later paints start nothing
  // Ctrl+C and Ctrl+A in the docked edit reach the edit, not the main window's actions.
  QAction* pCopy = T::Ui().Action("actionEditCopy");
  ASSERT_NE(pCopy, nullptr);
  EXPECT_EQ(pCopy->shortcut(), QKeySequence("Ctrl+C"));
  QSignalSpy Copied(pCopy, &QAction::triggered);
  pMain->activateWindow();
  pEdit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pEdit->hasFocus(); }));
  pEdit->deselect();
  QTest::keyClick(pEdit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(pEdit->selectedText(), "docked text");
  QTest::keyClick(pEdit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Copied.count(), 0);
  EXPECT_FALSE(pMain->actions().contains(pCopy));
}

TEST(CMainWindow, ClosingEndsAWaitInProgress) {
  CMainWindow* pMain = T::Main();
  pMain->show();
  DEVSESSION_SetAppExiting(false);
  // The breakpoint window never finishes: only the close can end the wait before its time-out.
  CMDWAIT_SetBpWinIsUpdatingFunc([] { return true; });
  QTimer::singleShot(20, pMain, [pMain] { pMain->close(); });
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_FALSE(_WaitForBpWinUpdateComplete());
  EXPECT_LT(Clock.elapsed(), CMDWAIT_BPWIN_TIMEOUT_MS);
  EXPECT_TRUE(DEVSESSION_IsAppExiting());
  CMDWAIT_SetBpWinIsUpdatingFunc(nullptr);
  DEVSESSION_SetAppExiting(false);
}

// The close hides every window on its way out: the focus leaving them is no change to show, so
// no window handles it (the source window would restyle its tab bar for nobody).
TEST(CMainWindow, ClosingLeavesTheFocusAlone) {
  CMainWindow* pMain = T::Main();
  pMain->show();
  DEVSESSION_SetAppExiting(false);
  CWindow* pSource = T::Source();
  ASSERT_NE(pSource, nullptr);
  pMain->ShowDebugWindow(pSource, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSource->HasFocus(); }, 20000));
  QSignalSpy Focus(pSource, &CWindow::FocusChanged);
  pMain->close();
  ASSERT_TRUE(DEVSESSION_IsAppExiting());
  EXPECT_FALSE(pMain->isVisible());
  EXPECT_EQ(Focus.count(), 0);
  DEVSESSION_SetAppExiting(false);
}

TEST(CMainWindow, TheCoreAsksTheProjectForItsProgramFileAndFolder) {
  T::Main();
  EXPECT_EQ(APP_GetProgramFilePath(), "");
  EXPECT_EQ(APP_GetProjectDir(), "");
  CProject::GetInstance()->SetProgramFile("/work/firmware/blinky.elf");
  EXPECT_EQ(APP_GetProgramFilePath(), "/work/firmware/blinky.elf");
  CProject::GetInstance()->SetProgramFile(QString());
  EXPECT_EQ(APP_GetProgramFilePath(), "");
}

// A preference set with Edit.Preference and its shadow goes to the store when this program
// quits, and survives a start and quit of the real program in the same folders, which writes
// back what it read. Last in the file: the quit ends the device thread and the core plug-in.
TEST(CMainWindow, EditedPreferenceSurvivesTheQuitAndARestart) {
  CMainWindow* pMain = T::Main();
  const int Id = ACTION_FindByCommandName("Edit.Preference");
  ASSERT_GE(Id, 0);
  const I64 Value = SYSVAR_GetDefaultValue(SYSVAR_GetEntry(PREF_TAB_SPACING)) == 6 ? 5 : 6;
  ACTION_TriggerWithArgs(Id, {"PREF_TAB_SPACING", QString::number(Value), "1", "0"});
  EXPECT_EQ(SYSVAR_GetInt(PREF_TAB_SPACING), Value);
  pMain->OnAppAboutToQuit();
  const QStringList Group = {"AppData", "Preferences", "Preferences"};
  EXPECT_EQ(AppSettings::Value(Group, "PREF_TAB_SPACING").toLongLong(), Value);
  AppSettings::Save();

  QProcess Tavio;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment(); // this test's folders
  Env.insert("QT_QPA_PLATFORM", "offscreen");
  Env.insert("TAVIO_QUIT_WHEN_READY", "1");
  Tavio.setProcessEnvironment(Env);
  Tavio.setProcessChannelMode(QProcess::MergedChannels);
  Tavio.start(TAVIO_APP_PATH, QStringList());
  ASSERT_TRUE(Tavio.waitForFinished(-1));
  EXPECT_EQ(Tavio.exitCode(), 0) << Tavio.readAll().toStdString();
  AppSettings::Remove(AppSettings::MakeKey(Group, "PREF_TAB_SPACING"));
  AppSettings::Load();
  EXPECT_EQ(AppSettings::Value(Group, "PREF_TAB_SPACING").toLongLong(), Value);
}

// The dock's close button of an extra instance removes it, deleting the dock inside its own
// close event.
TEST(CMainWindow, AnExtraInstanceClosedByItsButtonIsRemoved) {
  CMainWindow* pMain = T::Main();
  ASSERT_TRUE(TEST_ShowMainWindow(pMain));
  pMain->AddMemoryWindow();
  ASSERT_EQ(T::Memory().size(), 2);
  CWindow* pFirst = T::Memory()[0];
  QPointer<CDockWindow> pDock = T::Memory()[1]->GetDock();
  pDock->show();
  QAbstractButton* pClose = pDock->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
  ASSERT_NE(pClose, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pClose->isVisible(); }, 5000));
  QTest::mouseClick(pClose, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDock.isNull(); }, 5000));
  ASSERT_EQ(T::Memory().size(), 1);
  EXPECT_EQ(T::Memory()[0], pFirst);
  EXPECT_FALSE(T::Docks().contains(nullptr));
}
