// What the main window keeps across runs, on the real main window (offscreen, settings of this
// process only): the per-user project file written and applied, the dock layout it rebuilds,
// the tool bars and their commands, and the recent projects and programs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QSet>
#include <functional>
#include <map>

#include "app/CMainWindow.h"
#include "app/CMainWindow_layout_priv.h"
#include "core/appsettings.h"
#include "core/const.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/devsession.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableModel.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolBar.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CComboBox.h"
#include "gui/framework/power.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CWatchDataModel.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CSmartViewWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_screenshot.h"

// White-box access to the main window.
namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow& M() {
    static bool Catalogue = (MSG_InitCatalogue(), true);
    (void)Catalogue;
    return *TEST_MainWindow("app_mainwindow_userfile_test");
  }
  static QList<CWindow*>& Memory() { return M().m_MemoryWindows; }
  static QList<CWindow*>& Registers() { return M().m_RegisterWindows; }
  static QList<CWindow*>& Watch() { return M().m_WatchWindows; }
  static QList<CWindow*>& SmartViews() { return M().m_SmartViewWindows; }
  static void AddSmartView() { M().AddSmartViewWindow(); }
  static QList<CDockWindow*>& Docks() { return M().m_Docks; }
  static CWindow* Console() { return M().m_ConsoleWindow; }
  static CWindow* MemoryUsage() { return M().m_MemoryUsageWindow; }
  static const Ui_MainWindow& Ui() { return M().m_Ui; }
  static QStringList& RecentProjects() { return M().m_RecentProjects; }
  static QStringList& RecentPrograms() { return M().m_RecentPrograms; }
  static void RestoreUserFile(const QString& Path) { M()._RestoreUserFile(Path); }
  static void ApplyUserWindowConfig(const CUserFile& File) { M()._ApplyUserWindowConfig(File); }
  static const QList<CWindow*>& Windows() { return M().m_Windows; }
  // Every window made on first use made now.
  static void MakeEveryWindow() { M()._CreateWindowsNamed(QString(), true); }
  static void LoadAppData() { M()._LoadAppData(); }
  static void SaveAppData() { M()._SaveAppData(); }
  static void RunFileOpen(int Id) { M()._RunFileOpen(Id); }
  static QList<CDockWindow*> DocksAt(int Area, int x, int y) { return M()._GetDocksAt(Area, x, y); }
  static void RestorePerspective() { M()._RestorePerspective(); }
  static void SavePerspective() { M()._SavePerspective(); }
  static void SaveTableHeaderStates() { M()._SaveTableHeaderStates(1); }
  static void RestoreTableHeaderStates() { M()._RestoreTableHeaderStates(); }
  static int Perspective() { return M().m_Perspective; }
  static int LastWindowState() { return M().m_LastWindowState; }
  static int& LastMode() { return M().m_LastWindowState; }
  static int DockTabIndex() { return M().m_DockTabIndex; }
  static void SetFocusedBefore(CWindow* pWindow, QWidget* pWidget) {
    M().m_LastFocusWindow = pWindow;
    M().m_LastFocusWidget = pWidget;
  }
  // The stored layout of a mode: 0 normal, 2 maximized, 4 full screen.
  static QByteArray& Layout(int Mode) {
    return Mode == 0   ? M().m_DockState
           : Mode == 2 ? M().m_DockStateMaximized
                       : M().m_DockStateFullScreen;
  }
  static void StopRestoreTimer() { M().m_StateRestoreTimer->stop(); }
  static CWindow* Window(const QString& Name) {
    for (CWindow* pWindow : M().m_Windows) {
      if (pWindow != nullptr && pWindow->GetName() == Name) return pWindow;
    }
    return nullptr;
  }
};

// Failures show texts as texts.
inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

enum : int {
  ID_TOOLBAR_SHOW = ACTION_ID("Toolbar.Show"),
  ID_TOOLBAR_CLOSE = ACTION_ID("Toolbar.Close")
};

// The main window shown, its windows wired, every debug window hidden.
CMainWindow& _ShownMain() {
  CMainWindow& Main = T::M();
  if (!Main.isVisible()) {
    Main.resize(1000, 700);
    Main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
    EXPECT_TRUE(QTest::qWaitFor([] { return CMainWindow::IsGuiInitialized(); }));
  }
  Main.HideAllWindows();
  // One instance of each kind, whatever an earlier test in this process added: a test that
  // hides a window of several would otherwise see it removed and deleted.
  while (T::Memory().size() > 1)
    Main.RemoveMemoryWindow(T::Memory().last());
  while (T::Registers().size() > 1)
    Main.RemoveRegisterWindow(T::Registers().last());
  while (T::Watch().size() > 1)
    Main.RemoveWatchWindow(T::Watch().last());
  return Main;
}

QString _WriteProject(const QTemporaryDir& Dir, const QString& Name) {
  const QString Path = Dir.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return QString();
  File.write(PROJSCRIPT_BuildProjectFileText(nullptr, QStringList(), QString()).toUtf8());
  return Path;
}

// Opens a project file with the load diagnostics logged but not shown: these projects name no
// device, and the diagnostics are not the subject here.
void _OpenQuiet(const QString& Path) {
  const I64 Old = SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0);
  CProject::GetInstance()->Open(Path);
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, Old);
}

// A source file of 300 numbered lines, long enough to scroll.
QString _WriteSource(const QTemporaryDir& Dir, const QString& Name) {
  QString Text;
  for (int i = 1; i <= 300; i++)
    Text += QString("int %1_%2;\n").arg(QFileInfo(Name).baseName()).arg(i);
  const QString Path = Dir.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return QString();
  File.write(Text.toUtf8());
  return Path;
}

QScrollBar* _SourceScrollBar() {
  return CSourceWindow::GetInstance()->findChild<QScrollBar*>("verticalScrollBar");
}

QByteArray _ReadBytes(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void _WriteBytes(const QString& Path, const QByteArray& Bytes) {
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Bytes);
}

void _Settle() {
  for (int i = 0; i < 5; i++) {
    QCoreApplication::processEvents();
    T::M().layout()->activate();
  }
}

CDockWindow* _Dock(CWindow* pWindow) {
  return pWindow != nullptr ? pWindow->GetDock() : nullptr;
}

// The file's lines as the system's sort orders them (stable, by the text before the first "=",
// byte order).
QStringList _SortedByTool(const QStringList& Lines) {
  QProcess Sort;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("LC_ALL", "C");
  Sort.setProcessEnvironment(Env);
  Sort.start("sort", {"-s", "-t=", "-k1,1"});
  EXPECT_TRUE(Sort.waitForStarted());
  Sort.write((Lines.join('\n') + '\n').toUtf8());
  Sort.closeWriteChannel();
  EXPECT_TRUE(Sort.waitForFinished());
  QString Out = QString::fromUtf8(Sort.readAllStandardOutput());
  if (Out.endsWith('\n')) Out.chop(1);
  return Out.split('\n');
}

// The lines of a written user file, checked for CR LF between lines and none after the last.
QStringList _CheckedLines(const QString& Path) {
  const QByteArray Bytes = _ReadBytes(Path);
  EXPECT_FALSE(Bytes.isEmpty());
  EXPECT_FALSE(Bytes.endsWith("\r\n"));
  EXPECT_EQ(Bytes.count("\n"), Bytes.count("\r\n"));
  const QStringList Lines = QString::fromUtf8(Bytes).split("\r\n");
  EXPECT_EQ(Lines, _SortedByTool(Lines));
  return Lines;
}

//
// The pure orderings
//

TEST(UserFileLayout, DocksAtOrderByRowColumnTabWithTiesReversed) {
  // Area, x, y, tab position.
  const QList<LAYOUT_DOCK_PLACE> Places = {
      {8, 0, 0, 1}, {8, 0, 0, 0}, {2, 0, 0, 0}, {8, 1, 0, 0},
      {8, 0, 1, 0}, {8, 0, 0, 1}, {8, 0, 0, 0}, {8, 2000000, 2000000, 5},
  };
  struct ROW {
    int Area, X, Y;
    QList<int> Expected;
  } aRows[] = {
      // Equal values (indexes 1 and 6, 0 and 5) come in reverse list order.
      {8, -1, -1, {6, 1, 5, 0, 3, 4, 7}},
      {8, 0, -1, {6, 1, 5, 0, 4}},
      {8, -1, 0, {6, 1, 5, 0, 3}},
      {8, 0, 0, {6, 1, 5, 0}},
      {8, 1, 0, {3}},
      {2, -1, -1, {2}},
      {1, -1, -1, {}},
      {8, 3, 3, {}},
  };
  for (const ROW& r : aRows)
    EXPECT_EQ(LAYOUT_OrderDocksAt(Places, r.Area, r.X, r.Y), r.Expected) << r.Area << r.X << r.Y;
}

TEST(UserFileLayout, ToolBarsInRowOrderByColumnThenRowWithTiesReversed) {
  // Area, x, y: docked bars are area 4; floating (22) and unconfigured (0) ones never count.
  const QList<LAYOUT_BAR_PLACE> Places = {
      {4, 1, 0}, {4, 0, 0}, {22, 0, 0}, {4, 0, 1}, {0, 0, 0}, {4, 1, 0}, {4, 0, 10},
  };
  struct ROW {
    int Row;
    QList<int> Expected;
  } aRows[] = {
      {0, {1, 5, 0}}, {1, {3}}, {2, {}}, {10, {6}}, {-1, {1, 3, 6, 5, 0}},
  };
  for (const ROW& r : aRows)
    EXPECT_EQ(LAYOUT_OrderToolBarsInRow(Places, r.Row), r.Expected) << r.Row;
}

// Which docks have their extent across the area restored: docks of the bottom row in other
// columns, of a side column in other rows; tabs of one group and other areas do not count.
TEST(UserFileLayout, SharesLineTable) {
  const int L = DOCK_AREA_LEFT, R = DOCK_AREA_RIGHT, B = DOCK_AREA_BOTTOM;
  const int F = DOCK_AREA_FLOATING;
  struct ROW {
    const char* sWhat;
    QList<LAYOUT_DOCK_PLACE> Places;
    QList<bool> Expected;
  };
  const ROW aRows[] = {
      {"one dock below", {{B, 0, 0, 0}}, {false}},
      {"two columns below", {{B, 0, 0, 0}, {B, 1, 0, 0}}, {true, true}},
      {"two rows below", {{B, 0, 0, 0}, {B, 0, 1, 0}}, {false, false}},
      {"tabs below", {{B, 0, 0, 0}, {B, 0, 0, 1}}, {false, false}},
      {"a column of two on the left", {{L, 0, 0, 0}, {L, 0, 1, 0}}, {true, true}},
      {"two columns on the right", {{R, 0, 0, 0}, {R, 1, 0, 0}}, {false, false}},
      {"one a side", {{L, 0, 0, 0}, {R, 0, 1, 0}, {B, 1, 0, 0}}, {false, false, false}},
      {"floating ones", {{F, 0, 0, 0}, {F, 10, 0, 0}}, {false, false}},
      {"a tab group beside a dock", {{B, 0, 0, 0}, {B, 0, 0, 1}, {B, 1, 0, 0}}, {true, true, true}},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    for (int i = 0; i < (int)Row.Places.size(); i++)
      EXPECT_EQ(LAYOUT_SharesLine(Row.Places, i), Row.Expected[i]) << i;
  }
}

TEST(UserFileLayout, InstanceLinesCountOnlyInstanceNames) {
  const QStringList Lines = {
      "OpenWindow=\"Memory 1\", DockArea=RIGHT",
      "OpenWindow=\"Memory Usage\", DockArea=BOTTOM", // another window
      "OpenWindow=\"Memory 2\", DockArea=BOTTOM",
      "OpenWindow=\"Memory 2\", DockArea=LEFT", // the same name again
      "OpenWindow=\"Memory 0\"",
      "OpenWindow=\"Memory 3x\"",
      "OpenWindow=\"Registers 1\"",
      "OpenWindowX=\"Memory 4\"",
      "WatchedExpression=\"Memory 5\"",
      "OpenWindow=\"Watched Data 1\"",
      "OpenWindow=\"Watched Data 2\"",
      "OpenWindow=\"Watched Data 3\"",
  };
  struct ROW {
    const char* sBase;
    int Count;
  } aRows[] = {{"Memory", 2}, {"Registers", 1}, {"Watched Data", 3}, {"SmartView", 0}};
  for (const ROW& r : aRows)
    EXPECT_EQ(LAYOUT_CountInstanceLines(Lines, r.sBase), r.Count) << r.sBase;
  QStringList Many;
  for (int i = 1; i <= 1000; i++)
    Many << QString("OpenWindow=\"Memory %1\"").arg(i);
  EXPECT_EQ(LAYOUT_CountInstanceLines(Many, "Memory"), (int)LAYOUT_MAX_INSTANCES);
}

//
// The per-user file on the real window
//

// The Memory Usage window's line does not count for Memory, and opening the project again adds
// no window.
TEST(UserFileMainWindow, InstancesAreCreatedOnceAndOnlyForInstanceNames) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("a.ydebug.user");
  _WriteBytes(Path, "OpenWindow=\"Memory 1\", DockArea=RIGHT, x=0, y=0, w=200, h=200\r\n"
                    "OpenWindow=\"Memory Usage\", DockArea=BOTTOM, x=0, y=0, w=200, h=200\r\n"
                    "OpenWindow=\"Memory 2\", DockArea=RIGHT, x=0, y=1, w=200, h=200");
  const int Before = (int)T::Memory().size();
  T::RestoreUserFile(Path);
  const int After = (int)T::Memory().size();
  EXPECT_EQ(After, std::max(Before, 2));
  T::RestoreUserFile(Path);
  T::RestoreUserFile(Path);
  EXPECT_EQ((int)T::Memory().size(), After);
  // Placement: both Memory windows on the right, one below the other; Memory Usage below.
  _Settle();
  EXPECT_EQ(T::M().dockWidgetArea(_Dock(T::Memory()[0])), Qt::RightDockWidgetArea);
  EXPECT_EQ(T::M().dockWidgetArea(_Dock(T::Memory()[1])), Qt::RightDockWidgetArea);
  EXPECT_LT(_Dock(T::Memory()[0])->y(), _Dock(T::Memory()[1])->y());
  EXPECT_EQ(T::M().dockWidgetArea(_Dock(T::MemoryUsage())), Qt::BottomDockWidgetArea);
  EXPECT_TRUE(T::Memory()[1]->IsVisible());
}

// Two docks of one place with TabPos 0 and 1 become one tab group in that order, TopOfStack
// naming the shown page; "DockArea" 0 and a window without a line stay hidden.
TEST(UserFileMainWindow, TabGroupsTopOfStackAndUnplacedWindows) {
  _ShownMain();
  T::Console()->GetDock()->show();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("b.ydebug.user");
  _WriteBytes(Path, "OpenWindow=\"Memory 1\", DockArea=LEFT, x=0, y=0, w=250, h=200, TabPos=1\n"
                    "OpenWindow=\"Registers 1\", DockArea=LEFT, x=0, y=0, w=250, h=200, "
                    "TabPos=0, TopOfStack=1\n"
                    "OpenWindow=\"Console\", DockArea=0, x=0, y=0, w=250, h=200\n");
  T::RestoreUserFile(Path);
  _Settle();
  CDockWindow* pMem = _Dock(T::Memory()[0]);
  CDockWindow* pReg = _Dock(T::Registers()[0]);
  EXPECT_EQ(T::M().dockWidgetArea(pMem), Qt::LeftDockWidgetArea);
  EXPECT_TRUE(T::M().tabifiedDockWidgets(pReg).contains(pMem));
  EXPECT_EQ(GetDockTabIndex(pReg), 0);
  EXPECT_EQ(GetDockTabIndex(pMem), 1);
  EXPECT_FALSE(pReg->visibleRegion().isEmpty());
  EXPECT_TRUE(pMem->visibleRegion().isEmpty());
  EXPECT_TRUE(T::Console()->GetDock()->isHidden());
  EXPECT_TRUE(T::Ui().Dock("dockWidgetMemoryUsage")->isHidden());
  // The layout reads back as the file gave it.
  const QString Saved = Dir.filePath("b2.ydebug.user");
  ASSERT_EQ(T::M().SaveUserFile(Saved), 0);
  const QStringList Lines = _CheckedLines(Saved);
  EXPECT_TRUE(Lines.contains(
      QString("OpenWindow=\"Registers 1\", DockArea=LEFT, x=0, y=0, w=%1, h=%2, TabPos=0, "
              "TopOfStack=1, FilterBarShown=0, TotalValueBarShown=0, ToolBarShown=0, "
              "FilteredItems=[], RefreshRate=1")
          .arg(pReg->width())
          .arg(pReg->height())))
      << Lines.join("\n").toStdString();
}

// The items of a window line as key -> value.
std::map<QString, QString> _LineItems(const QString& Line) {
  std::map<QString, QString> Items;
  for (const QString& Item : Line.split(", "))
    Items[Item.section('=', 0, 0)] = Item.section('=', 1);
  return Items;
}

// The real windows arranged with QMainWindow's own calls as a table of layouts: three stacked
// on the left, two side by side on the right, three tabbed at the bottom with the middle page
// shown and one to their right, one floating. Each window's line gives the table's values
// (hidden pages report the shown page's place and size, untabbed docks no TabPos); the file
// written is CR LF in sort(1)'s order, and read back it configures every window to its live
// values and every dock asks for its stored size. Runs offscreen and under Xvfb.
TEST(UserFileMainWindow, LayoutTableGivesEachWindowsPlacement) {
  CMainWindow& Main = _ShownMain();
  QList<CDockWindow*> Docks;
  for (CDockWindow* pDock : T::Docks())
    if (qobject_cast<CWindow*>(pDock->widget()) != nullptr && Docks.size() < 10) Docks << pDock;
  ASSERT_EQ(Docks.size(), 10);
  enum { L0, L1, L2, R0, R1, T0, T1, T2, B, F };
  for (int i : {L0, L1, L2})
    Main.addDockWidget(Qt::LeftDockWidgetArea, Docks[i]);
  Main.splitDockWidget(Docks[L0], Docks[L1], Qt::Vertical);
  Main.splitDockWidget(Docks[L1], Docks[L2], Qt::Vertical);
  Main.addDockWidget(Qt::RightDockWidgetArea, Docks[R0]);
  Main.addDockWidget(Qt::RightDockWidgetArea, Docks[R1]);
  Main.splitDockWidget(Docks[R0], Docks[R1], Qt::Horizontal);
  Main.addDockWidget(Qt::BottomDockWidgetArea, Docks[T0]);
  Main.addDockWidget(Qt::BottomDockWidgetArea, Docks[B]);
  Main.splitDockWidget(Docks[T0], Docks[B], Qt::Horizontal);
  Main.addDockWidget(Qt::BottomDockWidgetArea, Docks[T1]);
  Main.addDockWidget(Qt::BottomDockWidgetArea, Docks[T2]);
  Main.tabifyDockWidget(Docks[T0], Docks[T1]);
  Main.tabifyDockWidget(Docks[T1], Docks[T2]);
  Main.addDockWidget(Qt::RightDockWidgetArea, Docks[F]);
  for (CDockWindow* pDock : Docks)
    pDock->show();
  _Settle();
  Docks[T1]->raise();
  Docks[F]->setFloating(true);
  Docks[F]->resize(220, 140);
  Docks[F]->move(40, 50);
  _Settle();
  // Windows the start-up shows late on a real display are not part of the table.
  for (CDockWindow* pDock : T::Docks())
    if (!Docks.contains(pDock)) pDock->hide();
  _Settle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Docks[T0]->x() < 0 && Docks[T2]->x() < 0; }));

  struct ROW {
    int Dock;          // the window's dock
    const char* sArea; // DockArea
    int x, y;          // column and row; floating: the frame's position
    int TabPos;        // -1: no TabPos and no TopOfStack
    int TopOfStack;    // when tabbed
    int SizeOf;        // the dock whose width and height are written
  };
  const QPoint FloatAt = Docks[F]->frameGeometry().topLeft();
  const ROW aRows[] = {
      {L0, "LEFT", 0, 0, -1, 0, L0},  {L1, "LEFT", 0, 1, -1, 0, L1},
      {L2, "LEFT", 0, 2, -1, 0, L2},  {R0, "RIGHT", 0, 0, -1, 0, R0},
      {R1, "RIGHT", 1, 0, -1, 0, R1}, {T0, "BOTTOM", 0, 0, 0, 0, T1},
      {T1, "BOTTOM", 0, 0, 1, 1, T1}, {T2, "BOTTOM", 0, 0, 2, 0, T1},
      {B, "BOTTOM", 1, 0, -1, 0, B},  {F, "FLOATING", FloatAt.x(), FloatAt.y(), -1, 0, F},
  };
  for (const ROW& r : aRows) {
    CWindow* pWindow = qobject_cast<CWindow*>(Docks[r.Dock]->widget());
    const QString Line = pWindow->GetUserConfigStr(CUserFile());
    SCOPED_TRACE(Line.toStdString());
    auto Items = _LineItems(Line);
    EXPECT_TRUE(Line.startsWith(QString("OpenWindow=\"%1\", DockArea=").arg(pWindow->GetName())));
    EXPECT_EQ(Items["DockArea"], r.sArea);
    EXPECT_EQ(Items["x"], QString::number(r.x));
    EXPECT_EQ(Items["y"], QString::number(r.y));
    EXPECT_EQ(Items["w"], QString::number(Docks[r.SizeOf]->width()));
    EXPECT_EQ(Items["h"], QString::number(Docks[r.SizeOf]->height()));
    if (r.TabPos < 0) {
      EXPECT_EQ(Items.count("TabPos"), 0u);
      EXPECT_EQ(Items.count("TopOfStack"), 0u);
    } else {
      EXPECT_EQ(Items["TabPos"], QString::number(r.TabPos));
      EXPECT_EQ(Items["TopOfStack"], QString::number(r.TopOfStack));
    }
  }

  QTemporaryDir Dir;
  const QString Path = Dir.filePath("layout.ydebug.user");
  ASSERT_EQ(Main.SaveUserFile(Path), 0);
  _CheckedLines(Path);
  const CUserFile File(Path);
  const QSize Screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  for (CDockWindow* pDock : Docks) {
    CWindow* pWindow = qobject_cast<CWindow*>(pDock->widget());
    SCOPED_TRACE(pWindow->GetName().toStdString());
    pWindow->ResetUserConfig();
    EXPECT_EQ(pDock->sizeHint(), QSize(300, 300)); // nothing stored
    pWindow->ConfigureUser(File);
    for (int Id : pWindow->GetUserSettings()) {
      if (Id == USER_SETTING_OPEN_WINDOW) continue;
      EXPECT_EQ(pWindow->GetUserSettingValue(Id, true), pWindow->GetUserSettingValue(Id, false))
          << Id;
    }
    const QSize Stored(pWindow->GetUserSettingValue(USER_SETTING_W, true),
                       pWindow->GetUserSettingValue(USER_SETTING_H, true));
    EXPECT_EQ(pDock->sizeHint(), Stored.boundedTo(Screen));
  }
  Docks[F]->setFloating(false);
}

// Sizes beyond the screen are limited and the frame brought onto a screen; a nonsense area
// leaves the dock where it is.
TEST(UserFileMainWindow, WildPlacementValuesStayOnTheScreen) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("c.ydebug.user");
  _WriteBytes(Path, "OpenWindow=\"Watched Data 1\", DockArea=FLOATING, x=-90000000, "
                    "y=90000000, w=100000000, h=100000000\n"
                    "OpenWindow=\"Registers 1\", DockArea=RIGHT, x=7, y=99999999, w=-5, "
                    "h=100000000, TabPos=2147483647\n");
  T::RestoreUserFile(Path);
  _Settle();
  CDockWindow* pWatch = _Dock(T::Watch()[0]);
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(pWatch->isFloating());
  EXPECT_LE(pWatch->width(), Screen.width());
  EXPECT_LE(pWatch->height(), Screen.height());
  EXPECT_TRUE(Screen.intersects(pWatch->frameGeometry()));
  EXPECT_EQ(T::M().dockWidgetArea(_Dock(T::Registers()[0])), Qt::RightDockWidgetArea);
  EXPECT_LE(_Dock(T::Registers()[0])->width(), Screen.width());
}

// The restore leaves each dock of a side column at the file's width and each of the bottom row
// at the file's height, whatever sizes the docks had before, and the main window at its
// geometry; the sizes then give way to the windows' own limits as the layout runs on. Every
// layout is applied over each other one, so that the docks always start from sizes of their
// own.
TEST(UserFileMainWindow, RestoredDocksTakeTheFilesSizes) {
  CMainWindow& Main = _ShownMain();
  struct PLACE {
    const char* sWindow;
    const char* sArea;
    int x, y, w, h;
  };
  struct LAYOUT {
    const char* sWhat;
    std::vector<PLACE> aPlaces;
  };
  const LAYOUT aLayouts[] = {
      {"one dock a side",
       {{"Registers 1", "LEFT", 0, 0, 230, 300},
        {"Memory 1", "RIGHT", 0, 0, 270, 300},
        {"Console", "BOTTOM", 0, 0, 400, 150}}},
      {"narrow sides, two docks below",
       {{"Registers 1", "LEFT", 0, 0, 150, 300},
        {"Memory 1", "RIGHT", 0, 0, 180, 300},
        {"Console", "BOTTOM", 0, 0, 300, 210},
        {"Watched Data 1", "BOTTOM", 1, 0, 300, 210}}},
      {"a column of two on the left",
       {{"Registers 1", "LEFT", 0, 0, 310, 200},
        {"Memory 1", "LEFT", 0, 1, 310, 200},
        {"Console", "BOTTOM", 0, 0, 500, 120}}},
  };
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("sizes.ydebug.user");
  for (const LAYOUT& Before : aLayouts) {
    for (const LAYOUT& L : aLayouts) {
      if (&L == &Before) continue;
      SCOPED_TRACE(std::string(L.sWhat) + " over " + Before.sWhat);
      for (const LAYOUT* p : {&Before, &L}) {
        QByteArray Text;
        for (const PLACE& P : p->aPlaces)
          Text += QString("OpenWindow=\"%1\", DockArea=%2, x=%3, y=%4, w=%5, h=%6\n")
                      .arg(P.sWindow, P.sArea)
                      .arg(P.x)
                      .arg(P.y)
                      .arg(P.w)
                      .arg(P.h)
                      .toUtf8();
        _WriteBytes(Path, Text);
        _Settle();
        const QRect Geometry = Main.geometry();
        T::RestoreUserFile(Path);
        EXPECT_EQ(Main.geometry(), Geometry);
        for (const PLACE& P : p->aPlaces) {
          CDockWindow* pDock = _Dock(T::Window(P.sWindow));
          ASSERT_NE(pDock, nullptr) << P.sWindow;
          EXPECT_TRUE(pDock->isVisible()) << P.sWindow;
          EXPECT_EQ((int)Main.dockWidgetArea(pDock), StrToDockArea(P.sArea)) << P.sWindow;
          if (QLatin1String(P.sArea) == QLatin1String("BOTTOM"))
            EXPECT_EQ(pDock->height(), P.h) << P.sWindow;
          else
            EXPECT_EQ(pDock->width(), P.w) << P.sWindow;
        }
        _Settle();
        EXPECT_EQ(Main.geometry(), Geometry);
      }
    }
  }
  Main.HideAllWindows();
}

// The written file: CR LF between lines, key order stable; a file written with LF is
// rewritten with CR LF; lines of kinds nobody reads and the snapshot lines survive.
TEST(UserFileMainWindow, WrittenFileIsCrLfInStableKeyOrder) {
  _ShownMain();
  T::Console()->GetDock()->show();
  _Dock(T::Memory()[0])->show();
  _Settle();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("d.ydebug.user");
  _WriteBytes(Path, "SnapshotRegister=R0, Save=1\nZebra=1\nSnapshotMemoryRegion=0x20000000, "
                    "Size=0x100\nTableHeader=\"Old\", Columns=1\n");
  ASSERT_EQ(T::M().SaveUserFile(Path), 0);
  const QStringList Lines = _CheckedLines(Path);
  EXPECT_TRUE(Lines.contains("SnapshotRegister=R0, Save=1"));
  EXPECT_TRUE(Lines.contains("SnapshotMemoryRegion=0x20000000, Size=0x100"));
  EXPECT_TRUE(Lines.contains("Zebra=1")); // a kind nobody reads is kept
  int Windows = 0;
  for (const QString& Line : Lines)
    Windows +=
        Line.startsWith("OpenWindow=\"Console\"") || Line.startsWith("OpenWindow=\"Memory 1\"");
  EXPECT_EQ(Windows, 2);
  // A folder in the way: -1, and no temporary file is left.
  QDir(Dir.path()).mkdir("e.ydebug.user");
  EXPECT_EQ(T::M().SaveUserFile(Dir.filePath("e.ydebug.user")), -1);
  EXPECT_FALSE(QFile::exists(Dir.filePath("e.ydebug.user.tmp")));
}

// A write that fails (its temporary file cannot be made) leaves the previous file whole and
// names the path in the log.
TEST(UserFileMainWindow, FailedWriteKeepsThePreviousFileAndLogsThePath) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("h.ydebug.user");
  const QByteArray Old = "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=10, h=10";
  _WriteBytes(Path, Old);
  ASSERT_TRUE(QDir(Dir.path()).mkdir("h.ydebug.user.tmp"));
  CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(T::Console());
  ASSERT_NE(pConsole, nullptr);
  EXPECT_EQ(T::M().SaveUserFile(Path), -1);
  EXPECT_EQ(_ReadBytes(Path), Old);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pConsole->GetText().contains(Path); }, 5000));
  // Once the way is free the file is written.
  ASSERT_TRUE(QDir(Dir.path()).rmdir("h.ydebug.user.tmp"));
  EXPECT_EQ(T::M().SaveUserFile(Path), 0);
  EXPECT_NE(_ReadBytes(Path), Old);
}

// With the saving switches set, the old file's tool-bar and table-header lines are kept.
TEST(UserFileMainWindow, SavingSwitchesKeepOldLines) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("f.ydebug.user");
  const QByteArray Old = "OpenToolbar=\"Imaginary\", Floating=0, x=3, y=4\r\n"
                         "TableHeader=\"Old Table\", Columns=2\r\n"
                         "WatchedExpression=\"v_gone\", Window=Watched Data 9\r\n";
  const QString Gone = "WatchedExpression=\"v_gone\", Window=Watched Data 9";
  struct ROW {
    U32 Flags;
    bool KeepsToolbar, KeepsHeader, KeepsExpressions;
  } aRows[] = {{0, false, false, false},
               {1, true, false, false},
               {2, false, true, false},
               {3, true, true, false},
               {16, false, false, true}};
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_SESSION_SAVE_FLAGS);
  ASSERT_NE(pVar, nullptr);
  for (const ROW& r : aRows) {
    _WriteBytes(Path, Old);
    SYSVAR_SetValue(pVar, r.Flags, false);
    ASSERT_EQ(T::M().SaveUserFile(Path), 0);
    const QStringList Lines = _CheckedLines(Path);
    EXPECT_EQ(Lines.contains("OpenToolbar=\"Imaginary\", Floating=0, x=3, y=4"), r.KeepsToolbar)
        << r.Flags;
    EXPECT_EQ(Lines.contains("TableHeader=\"Old Table\", Columns=2"), r.KeepsHeader) << r.Flags;
    // The stored expression of a watch window that is gone: kept once while expressions are
    // not saved.
    EXPECT_EQ(Lines.count(Gone), r.KeepsExpressions ? 1 : 0) << r.Flags;
    if (!r.KeepsToolbar) {
      EXPECT_TRUE(Lines.join('\n').contains("OpenToolbar=\"Debug\""));
    }
  }
  SYSVAR_ResetToDefault(PREF_SESSION_SAVE_FLAGS);
}

//
// Tool bars
//

TEST(UserFileToolBars, ShowAndCloseByName) {
  CMainWindow& Main = _ShownMain();
  QToolBar* pDebug = Main.findChild<QToolBar*>("toolBarDebug");
  ASSERT_NE(pDebug, nullptr);
  struct ROW {
    int Id;
    const char* sName;
    bool Found;
    bool VisibleAfter;
  } aRows[] = {
      {ID_TOOLBAR_CLOSE, "Debug", true, false},   {ID_TOOLBAR_SHOW, "Debug", true, true},
      {ID_TOOLBAR_CLOSE, "debug", false, true},   {ID_TOOLBAR_CLOSE, "\"Debug\"", true, false},
      {ID_TOOLBAR_SHOW, "\"Debug\"", true, true}, {ID_TOOLBAR_SHOW, "No Such Bar", false, true},
  };
  for (const ROW& r : aRows) {
    // The body itself, so the result is read before the console's echo takes it.
    ACTION_ClearArgsAndResult(r.Id);
    ACTION_SetResultValue(r.Id, 0);
    ACTION_SetArgs(r.Id, {QString(r.sName)});
    ASSERT_TRUE(CMDBODY_Run(r.Id));
    EXPECT_EQ(pDebug->isVisible(), r.VisibleAfter) << r.sName;
    const QString Result = ACTION_GetResultText(r.Id);
    EXPECT_EQ(Result.startsWith("Unknown toolbar"), !r.Found) << r.sName;
    EXPECT_EQ(ACTION_GetResultValue(r.Id), r.Found ? 0 : -1) << r.sName;
    EXPECT_EQ(T::Ui().Action("actionToolbarShowDebug")->isChecked(), pDebug->isVisible());
  }
  // Through the command table as a script runs it.
  ACTION_Execute(ID_TOOLBAR_CLOSE, QString("Debug"));
  EXPECT_TRUE(pDebug->isHidden());
  ACTION_Execute(ID_TOOLBAR_SHOW, QString("Debug"));
  EXPECT_TRUE(pDebug->isVisible());
  ACTION_ClearArgsAndResult(ID_TOOLBAR_SHOW);
  ACTION_ClearArgsAndResult(ID_TOOLBAR_CLOSE);
  // Unchecking the View entry hides the View tool bar.
  QAction* pView = T::Ui().Action("actionToolbarShowViews");
  QToolBar* pViewBar = Main.findChild<QToolBar*>("toolBarView");
  pViewBar->show();
  pView->setChecked(true);
  pView->trigger();
  EXPECT_FALSE(pView->isChecked());
  EXPECT_TRUE(pViewBar->isHidden());
  pView->trigger();
  EXPECT_TRUE(pViewBar->isVisible());
}

TEST(UserFileToolBars, AppearanceAndBreakpointsBar) {
  CMainWindow& Main = _ShownMain();
  for (QToolBar* pBar : GetMainToolBars(&Main))
    EXPECT_EQ(pBar->height(), 26) << pBar->windowTitle().toStdString();
  // The six commands in their order, those whose actions exist (the breakpoint dialogs bind
  // theirs when they are built).
  QList<QAction*> Expected;
  for (int Id : {373, 374, 380, 381, 390, 391}) {
    if (QAction* pAction = ACTION_GetQAction(Id)) Expected << pAction;
  }
  EXPECT_EQ(T::Ui().toolBarBreakpoints->actions(), Expected);
}

// The tool-bar lines applied: a line for the File bar only shows File and hides the others;
// row 10 is not shown; a file without tool-bar lines leaves the bars alone.
TEST(UserFileToolBars, LinesApplied) {
  CMainWindow& Main = _ShownMain();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("g.ydebug.user");
  struct ROW {
    const char* sText;
    const char* sVisible; // titles of the visible bars, in File, View, Debug, Breakpoints order
  } aRows[] = {
      {"OpenToolbar=\"File\", Floating=0, x=0, y=0", "File"},
      {"OpenToolbar=\"File\", Floating=0, x=0, y=0\nOpenToolbar=\"Debug\", Floating=0, x=0, "
       "y=10",
       "File"},
      {"OpenToolbar=\"Debug\", Floating=0, x=0, y=1\nOpenToolbar=\"View\", Floating=0, x=1, "
       "y=0\nOpenToolbar=\"File\", Floating=0, x=0, y=0",
       "File View Debug"},
      {"OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=100, h=100", "File View Debug"},
  };
  for (const ROW& r : aRows) {
    _WriteBytes(Path, r.sText);
    T::RestoreUserFile(Path);
    _Settle();
    QStringList Visible;
    for (const char* sName : {"toolBarFile", "toolBarView", "toolBarDebug", "toolBarBreakpoints"}) {
      QToolBar* pBar = Main.findChild<QToolBar*>(sName);
      if (!pBar->isHidden()) Visible << pBar->windowTitle();
    }
    EXPECT_EQ(Visible.join(' '), r.sVisible) << r.sText;
  }
  QToolBar* pFile = Main.findChild<QToolBar*>("toolBarFile");
  QToolBar* pView = Main.findChild<QToolBar*>("toolBarView");
  QToolBar* pDebug = Main.findChild<QToolBar*>("toolBarDebug");
  EXPECT_EQ(pFile->y(), pView->y());
  EXPECT_LT(pFile->x(), pView->x());
  EXPECT_LT(pFile->y(), pDebug->y());
  EXPECT_TRUE(T::Ui().Action("actionToolbarShowDebug")->isChecked());
  EXPECT_FALSE(T::Ui().Action("actionToolbarShowBreakpoints")->isChecked());
}

// A floating tool bar placed far off the screen by its line comes back onto the screen,
// frameless.
TEST(UserFileToolBars, FloatingBarFarOffIsMovedOntoTheScreen) {
  CMainWindow& Main = _ShownMain();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("t.ydebug.user");
  _WriteBytes(Path, "OpenToolbar=\"Breakpoints\", Floating=1, x=-90000000, y=90000000\n"
                    "OpenToolbar=\"Debug\", Floating=0, x=0, y=0");
  T::RestoreUserFile(Path);
  _Settle();
  QToolBar* pBreak = T::Ui().toolBarBreakpoints;
  EXPECT_TRUE(pBreak->isWindow());
  EXPECT_TRUE(pBreak->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(pBreak->isVisible());
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(Screen.contains(pBreak->frameGeometry().topLeft()))
      << pBreak->x() << "," << pBreak->y();
  pBreak->setWindowFlags(Qt::Widget);
  Main.addToolBar(Qt::TopToolBarArea, pBreak);
  pBreak->hide();
}

// The arrangement both round trips keep: two Memory windows, the Console at the bottom with
// Memory 2 beside it, Memory 1 and Registers 1 tabbed on the right with Registers on top, Watched
// Data floating at Watch, the View bar in a row of its own and the Breakpoints bar floating.
struct ROUND_TRIP_LAYOUT {
  CDockWindow *pConsole, *pMem1, *pMem2, *pReg, *pWatch;
  QToolBar *pView, *pBreak;
};

ROUND_TRIP_LAYOUT _ArrangeRoundTripLayout(CMainWindow& Main, const QRect& Watch) {
  while (T::Memory().size() < 2)
    Main.AddMemoryWindow();
  CDockWindow* pConsole = _Dock(T::Console());
  CDockWindow* pMem1 = _Dock(T::Memory()[0]);
  CDockWindow* pMem2 = _Dock(T::Memory()[1]);
  CDockWindow* pReg = _Dock(T::Registers()[0]);
  CDockWindow* pWatch = _Dock(T::Watch()[0]);
  Main.addDockWidget(Qt::BottomDockWidgetArea, pConsole);
  Main.addDockWidget(Qt::RightDockWidgetArea, pMem1);
  Main.tabifyDockWidget(pMem1, pReg);
  Main.splitDockWidget(pConsole, pMem2, Qt::Horizontal);
  for (QDockWidget* pDock : {pConsole, pMem1, pReg, pMem2})
    pDock->show();
  pReg->raise();
  pWatch->setFloating(true);
  pWatch->show();
  pWatch->resize(Watch.size());
  pWatch->move(Watch.topLeft());
  QToolBar* pView = T::Ui().toolBarView;
  QToolBar* pBreak = T::Ui().toolBarBreakpoints;
  Main.removeToolBar(pView);
  Main.addToolBarBreak(Qt::TopToolBarArea);
  Main.addToolBar(Qt::TopToolBarArea, pView);
  pView->show();
  pBreak->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  pBreak->move(60, 70);
  pBreak->show();
  return {pConsole, pMem1, pMem2, pReg, pWatch, pView, pBreak};
}

//
// The round trip through a project
//

TEST(UserFileMainWindow, RoundTripThroughProjectCloseAndOpen) {
  CMainWindow& Main = _ShownMain();
  QTemporaryDir Dir;
  const QString Project = _WriteProject(Dir, "rt.ydebug");
  _OpenQuiet(Project);
  const ROUND_TRIP_LAYOUT L = _ArrangeRoundTripLayout(Main, QRect(40, 50, 310, 220));
  CDockWindow* pConsole = L.pConsole;
  CDockWindow* pMem1 = L.pMem1;
  CDockWindow* pMem2 = L.pMem2;
  CDockWindow* pReg = L.pReg;
  CDockWindow* pWatch = L.pWatch;
  QToolBar* pView = L.pView;
  QToolBar* pBreak = L.pBreak;
  _Settle();
  const QPoint WatchPos = pWatch->pos();
  const QSize WatchSize = pWatch->size();
  ASSERT_EQ(Main.dockWidgetArea(pMem2), Qt::BottomDockWidgetArea);

  // Closing the project writes the file; the layout is then scrambled.
  CProject::GetInstance()->Close();
  const QString UserFile = CProject::GetUserFilePath(Project);
  const QStringList Lines = _CheckedLines(UserFile);
  EXPECT_TRUE(Lines.join('\n').contains("OpenToolbar=\"Breakpoints\", Floating=1"));
  Main.HideAllWindows();
  pWatch->setFloating(false);
  Main.addDockWidget(Qt::LeftDockWidgetArea, pMem1);
  Main.addDockWidget(Qt::LeftDockWidgetArea, pReg);
  pBreak->setWindowFlags(Qt::Widget);
  Main.addToolBar(Qt::TopToolBarArea, pBreak);
  pBreak->hide();
  _Settle();

  _OpenQuiet(Project);
  _Settle();
  EXPECT_EQ(T::Memory().size(), 2);
  pMem2 = _Dock(T::Memory()[1]);
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(pMem2), Qt::BottomDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(pMem1), Qt::RightDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(pReg), Qt::RightDockWidgetArea);
  EXPECT_TRUE(Main.tabifiedDockWidgets(pReg).contains(pMem1));
  EXPECT_FALSE(pReg->visibleRegion().isEmpty());
  EXPECT_TRUE(pMem1->visibleRegion().isEmpty());
  for (CDockWindow* pDock : {pConsole, pMem1, pReg, pMem2, pWatch})
    EXPECT_FALSE(pDock->isHidden()) << pDock->objectName().toStdString();
  EXPECT_TRUE(pWatch->isFloating());
  EXPECT_EQ(pWatch->size(), WatchSize);
  EXPECT_EQ(pWatch->pos(), WatchPos);
  EXPECT_LT(pConsole->x(), pMem2->x());
  EXPECT_TRUE(pBreak->isWindow());
  EXPECT_TRUE(pBreak->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(pBreak->isVisible());
  EXPECT_GT(pView->y(), T::Ui().toolBarFile->y());
  EXPECT_TRUE(T::Ui().Action("actionToolbarShowBreakpoints")->isChecked());
  EXPECT_TRUE(T::Ui().Action("actionToolbarShowViews")->isChecked());
  // The recent projects name it first.
  EXPECT_EQ(T::RecentProjects().value(0), Project);
  // Opening it again adds no window and keeps the layout.
  _OpenQuiet(Project);
  _Settle();
  EXPECT_EQ(T::Memory().size(), 2);
  EXPECT_EQ(Main.dockWidgetArea(pMem2), Qt::BottomDockWidgetArea);
  pBreak->setWindowFlags(Qt::Widget);
  Main.addToolBar(Qt::TopToolBarArea, pBreak);
  CProject::GetInstance()->Close();
}

// Watched expressions go to the per-user file when the project closes, which empties the
// watch windows, and come back into the window that had them when the project opens again.
TEST(UserFileMainWindow, WatchedExpressionsComeBackWithTheProject) {
  CMainWindow& Main = _ShownMain();
  QTemporaryDir Dir;
  const QString Project = _WriteProject(Dir, "watch.ydebug");
  _OpenQuiet(Project);
  while (T::Watch().size() < 2)
    Main.AddWatchWindow();
  auto Watch = [](int i) { return qobject_cast<CWatchWindow*>(T::Watch()[i]); };
  auto Texts = [&](int i) {
    QStringList List;
    for (const CExpression& Expr : Watch(i)->GetWatchModel()->Expressions)
      List << Expr.GetText();
    return List;
  };
  ASSERT_NE(Watch(1), nullptr);
  for (int i : {0, 1}) {
    Watch(i)->Clear();
    _Dock(Watch(i))->show();
  }
  Watch(0)->AddItem("counter + 1");
  Watch(0)->AddItem("buffer[2]");
  Watch(1)->AddItem("state");
  CProject::GetInstance()->Close();
  EXPECT_TRUE(Texts(0).isEmpty());
  const QStringList Lines = _CheckedLines(CProject::GetUserFilePath(Project));
  EXPECT_EQ(Lines.filter(QRegularExpression("^WatchedExpression=")).size(), 3)
      << Lines.join("\n").toStdString();
  EXPECT_TRUE(Lines.contains("WatchedExpression=\"state\", Window=Watched Data 2"));
  _OpenQuiet(Project);
  EXPECT_EQ(Texts(0), (QStringList{"counter + 1", "buffer[2]"}));
  EXPECT_EQ(Texts(1), QStringList{"state"});
  CProject::GetInstance()->Close();
}

// Two smart-view windows with different pages and tool bars go to the per-user file when the
// project closes and come back with their plug-in, page and tool bar when it opens again; the
// project loads the smart-view fixture script.
TEST(UserFileMainWindow, SmartViewWindowsComeBackWithTheProject) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString Script = SMARTVIEW_FIXTURE;
  const QString Load = "Project.SetSmartViewPlugin (\"" + Script + "\");";
  const QString Project = Dir.filePath("views.ydebug");
  {
    QFile File(Project);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(PROJSCRIPT_BuildProjectFileText(nullptr, {Load}, "views.ydebug").toUtf8());
  }
  _OpenQuiet(Project);
  ASSERT_NE(CJavaScriptManager::GetInstance()->GetScript(Script), nullptr);
  while (T::SmartViews().size() < 2)
    T::AddSmartView();
  auto View = [](int i) { return qobject_cast<CSmartViewWindow*>(T::SmartViews()[i]); };
  ASSERT_NE(View(1), nullptr);
  const struct {
    const char* sPage;
    bool Toolbar;
  } aGiven[] = {{"Records", true}, {"Globals", false}};
  for (int i : {0, 1}) {
    View(i)->OnPluginChanged(Script);
    View(i)->OnPageChanged(aGiven[i].sPage);
    View(i)->GetToolBar()->setVisible(aGiven[i].Toolbar);
  }
  CProject::GetInstance()->Close();
  const QStringList Lines = _CheckedLines(CProject::GetUserFilePath(Project));
  const QStringList Own = Lines.filter(QRegularExpression("^SmartViewPlugin="));
  EXPECT_EQ(Own, QStringList({"SmartViewPlugin=\"Basic globals\", Page=\"Records\", "
                              "Toolbar=\"Visible\", Window=\"SmartView 1\"",
                              "SmartViewPlugin=\"Basic globals\", Page=\"Globals\", "
                              "Toolbar=\"Hidden\", Window=\"SmartView 2\""}))
      << Lines.join("\n").toStdString();
  for (int i : {0, 1}) {
    EXPECT_TRUE(View(i)->GetPluginPath().isEmpty()) << i; // the script went with the project
    View(i)->GetToolBar()->setVisible(!aGiven[i].Toolbar);
  }
  _OpenQuiet(Project);
  for (int i : {0, 1}) {
    EXPECT_EQ(View(i)->GetPluginPath(), Script) << i;
    EXPECT_EQ(View(i)->GetPageName(), aGiven[i].sPage) << i;
    EXPECT_EQ(!View(i)->GetToolBar()->isHidden(), aGiven[i].Toolbar) << i;
  }
  CProject::GetInstance()->Close();
}

// A watch window reads at most 10,000 of its stored expressions. The lines past them are not
// lost at the close: they are written back as they were, and one warning at the open says how
// many were not shown. Those of another window are that window's own.
TEST(UserFileMainWindow, WatchLinesPastTheReadBoundAreKeptWithOneWarning) {
  CMainWindow& Main = _ShownMain();
  while (T::Watch().size() < 2)
    Main.AddWatchWindow();
  QTemporaryDir Dir;
  const QString Project = _WriteProject(Dir, "many.ydebug");
  const int BOUND = USER_SETTING_MAX_EXPRESSIONS, PAST = 3;
  QStringList Stored;
  for (int i = 0; i < BOUND + PAST; i++)
    Stored << QString("WatchedExpression=\"w%1\", Window=Watched Data 1").arg(i);
  Stored << "WatchedExpression=\"other\", Window=Watched Data 2";
  _WriteBytes(CProject::GetUserFilePath(Project), Stored.join("\r\n").toUtf8());
  const QString Log = Dir.filePath("app.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  _OpenQuiet(Project);
  auto* pWatch = qobject_cast<CWatchWindow*>(T::Window("Watched Data 1"));
  ASSERT_NE(pWatch, nullptr);
  EXPECT_EQ(pWatch->GetWatchModel()->Expressions.size(), BOUND);
  CProject::GetInstance()->Close();
  const QStringList Warnings =
      TEST_AppLogLines(Log).filter("watched expressions of Watched Data 1 beyond");
  ASSERT_EQ(Warnings.size(), 1) << TEST_AppLogLines(Log).join("\n").toStdString();
  EXPECT_TRUE(Warnings[0].contains(
      QString("User file: %1 watched expressions of Watched Data 1 beyond the first %2 were not "
              "shown; their lines are kept")
          .arg(PAST)
          .arg(BOUND)))
      << Warnings[0].toStdString();
  const QStringList Written = _CheckedLines(CProject::GetUserFilePath(Project))
                                  .filter(QRegularExpression("^WatchedExpression="));
  EXPECT_EQ(QSet<QString>(Written.begin(), Written.end()),
            QSet<QString>(Stored.begin(), Stored.end()));
  EXPECT_EQ(Written.size(), Stored.size());
  // Another project opened after it keeps none of those lines.
  const QString Other = _WriteProject(Dir, "few.ydebug");
  _OpenQuiet(Other);
  CProject::GetInstance()->Close();
  EXPECT_TRUE(_ReadBytes(CProject::GetUserFilePath(Other)).indexOf("w10000") < 0);
}

//
// Recent projects and programs
//

// Project files in a folder of their own.
struct RECENT_FILES {
  QTemporaryDir Dir;
  QString Make(const QString& Name) {
    const QString Path = Dir.filePath(Name);
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    File.open(QIODevice::WriteOnly);
    File.write("x");
    return Path;
  }
};

TEST(UserFileRecent, AddRecentProjectSteps) {
  CMainWindow& Main = T::M();
  RECENT_FILES Files;
  QStringList Paths;
  for (int i = 0; i < 11; i++)
    Paths << Files.Make(QString("p%1.ydebug").arg(i));
  Main.SetRecentProjects({});
  for (int i = 0; i < 10; i++)
    Main.AddRecentProject(QString(), Paths[i]);
  EXPECT_EQ(T::RecentProjects().size(), 10);
  // The eleventh drops the oldest.
  Main.AddRecentProject(QString(), Paths[10]);
  EXPECT_EQ(T::RecentProjects().size(), 10);
  EXPECT_EQ(T::RecentProjects().first(), Paths[10]);
  EXPECT_FALSE(T::RecentProjects().contains(Paths[0]));
  // One in the list moves to the front, nothing dropped.
  Main.AddRecentProject(QString(), Paths[4]);
  EXPECT_EQ(T::RecentProjects().size(), 10);
  EXPECT_EQ(T::RecentProjects().first(), Paths[4]);
  EXPECT_EQ(T::RecentProjects().count(Paths[4]), 1);
  // A rename replaces the old path also inside other entries.
  const QString Old = Files.Make("a.ydebug");
  const QString Inner = Files.Make("a.ydebug.d/b.ydebug");
  const QString New = Files.Make("n.ydebug");
  Files.Make("n.ydebug.d/b.ydebug");
  Main.AddRecentProject(QString(), Inner);
  Main.AddRecentProject(QString(), Old);
  Main.AddRecentProject(Old, New);
  EXPECT_EQ(T::RecentProjects().first(), New);
  EXPECT_FALSE(T::RecentProjects().contains(Old));
  EXPECT_TRUE(T::RecentProjects().contains(Files.Dir.filePath("n.ydebug.d/b.ydebug")));
  EXPECT_FALSE(T::RecentProjects().contains(Inner));
  // The menu shows the list, path as data and as text with "&" doubled, so that it is shown as
  // it is; non-project entries are never kept.
  const QString Ampersand = Files.Make("R&D/a&&b.ydebug");
  Main.SetRecentProjects(
      {Paths[1], Files.Make("x.elf"), Files.Dir.filePath("missing.ydebug"), Paths[2], Ampersand});
  QStringList Texts, Data;
  for (QAction* pAction : T::Ui().menuFileRecentProjects->actions()) {
    Texts << pAction->text();
    Data << pAction->data().toString();
  }
  EXPECT_EQ(Data, (QStringList{Paths[1], Paths[2], Ampersand}));
  EXPECT_EQ(Texts, (QStringList{Paths[1], Paths[2], Files.Dir.filePath("R&&D/a&&&&b.ydebug")}));
  EXPECT_TRUE(T::Ui().menuFileRecentProjects->isEnabled());
  Main.SetRecentProjects({});
  EXPECT_FALSE(T::Ui().menuFileRecentProjects->isEnabled());
}

TEST(UserFileRecent, SettingsRoundTripDropsDeletedFiles) {
  CMainWindow& Main = T::M();
  RECENT_FILES Files;
  QStringList Fifteen;
  for (int i = 0; i < 15; i++)
    Fifteen << Files.Make(QString("q%1.ydebug").arg(i));
  const QStringList Group = {"AppData", "MainWindow"};
  AppSettings::SetValue(Group, "RecentProjects", Fifteen);
  AppSettings::SetValue(Group, "RecentPrograms", QStringList{Files.Make("prog.hex")});
  AppSettings::SetValue(Group, "DefaultDirOpen", Files.Dir.path());
  T::LoadAppData();
  EXPECT_EQ(T::RecentProjects(), Fifteen);
  Main.AddRecentProject(QString(), Files.Make("new.ydebug"));
  EXPECT_EQ(T::RecentProjects().size(), 15);
  EXPECT_EQ(T::RecentProjects().first(), Files.Dir.filePath("new.ydebug"));
  EXPECT_FALSE(T::RecentProjects().contains(Fifteen.last()));
  // A file deleted since is neither shown nor written back.
  QFile::remove(Fifteen[3]);
  T::SaveAppData();
  T::LoadAppData();
  EXPECT_FALSE(T::RecentProjects().contains(Fifteen[3]));
  T::SaveAppData();
  EXPECT_FALSE(AppSettings::Value(Group, "RecentProjects").toStringList().contains(Fifteen[3]));
  EXPECT_EQ(AppSettings::Value(Group, "DefaultDirOpen").toString(), Files.Dir.path());
  EXPECT_FALSE(AppSettings::Value(Group, "Version").toString().isEmpty());
}

// File.OpenRecent with an index runs File.Open with the recent program of that index; an index
// at or past the end, a negative one and a text that is no number open nothing. A menu entry
// runs File.Open with the path it holds.
TEST(UserFileRecent, OpenRecentRunsFileOpenWithTheProgramOfTheIndex) {
  CMainWindow& Main = T::M();
  RECENT_FILES Files;
  Main.SetRecentPrograms({Files.Make("a.hex"), Files.Make("b.elf")});
  ASSERT_EQ(T::RecentPrograms().size(), 2);
  const int ID_FILE_OPEN = ACTION_ID("File.Open"),
            ID_FILE_OPEN_RECENT = ACTION_ID("File.OpenRecent");
  QStringList Opened;
  CMDBODY_Register(ID_FILE_OPEN, [&Opened](I32 Id) { Opened << ACTION_GetArg(Id); });
  const struct {
    const char* sIndex;
    const char* sOpened; // file name; empty: nothing opened
  } aRows[] = {{"0", "a.hex"}, {"1", "b.elf"}, {"0x1", "b.elf"}, {"2", ""}, {"-1", ""}, {"x", ""}};
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sIndex);
    Opened.clear();
    ACTION_TriggerWithArgs(ID_FILE_OPEN_RECENT, {Row.sIndex});
    EXPECT_EQ(Opened, *Row.sOpened ? QStringList(Files.Dir.filePath(Row.sOpened)) : QStringList());
  }
  Opened.clear();
  ASSERT_EQ(T::Ui().menuFileRecentPrograms->actions().size(), 2);
  T::Ui().menuFileRecentPrograms->actions()[1]->trigger();
  EXPECT_EQ(Opened, QStringList(Files.Dir.filePath("b.elf")));
  // A recent-project entry opens its project the same way.
  Opened.clear();
  Main.SetRecentProjects({Files.Make("a.ydebug"), Files.Make("b.ydebug")});
  ASSERT_EQ(T::Ui().menuFileRecentProjects->actions().size(), 2);
  T::Ui().menuFileRecentProjects->actions()[1]->trigger();
  EXPECT_EQ(Opened, QStringList(Files.Dir.filePath("b.ydebug")));
  Main.SetRecentProjects({});
  CMDBODY_Register(ID_FILE_OPEN, [](I32 Id) { CMDBODY_SetNotAvailable(Id); });
}

// File.Open without a path asks with the open dialog, which starts in the kept default folder;
// the chosen file's folder becomes the default folder, which the close writes.
TEST(UserFileRecent, OpenDialogStartsInTheDefaultFolderAndKeepsTheChosenOne) {
  _ShownMain();
  RECENT_FILES Files;
  const QString Start = QFileInfo(Files.Make("start/x.txt")).absolutePath();
  const QString Chosen = Files.Make("chosen/main.c");
  const QStringList Group = {"AppData", "MainWindow"};
  AppSettings::SetValue(Group, "DefaultDirOpen", Start);
  T::LoadAppData();
  QString Seen;
  QElapsedTimer Clock;
  Clock.start();
  // The name goes into the field itself (selectFile() leaves the field alone while it has the
  // focus), on every tick until the dialog closes. Past the deadline any dialog is rejected, so
  // one that will not take the file fails the test instead of blocking it.
  QTimer Answer;
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    QWidget* pModal = QApplication::activeModalWidget();
    QDialog* pDialog = qobject_cast<QDialog*>(pModal);
    if (pDialog == nullptr) return;
    QFileDialog* pFiles = qobject_cast<QFileDialog*>(pDialog);
    if (pFiles != nullptr && Clock.elapsed() < 30000) {
      if (Seen.isEmpty()) Seen = pFiles->directory().absolutePath();
      if (auto* pEdit = pFiles->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        pEdit->setText(Chosen);
      pDialog->accept(); // the file dialog's own, which checks the file
    } else if (Clock.elapsed() > (pFiles != nullptr ? 30000 : 5000)) {
      pDialog->reject();
    }
  });
  Answer.start(20);
  const int ID_FILE_OPEN = ACTION_ID("File.Open");
  ACTION_ClearArgsAndResult(ID_FILE_OPEN);
  T::RunFileOpen(ID_FILE_OPEN);
  Answer.stop();
  EXPECT_EQ(Seen, Start);
  EXPECT_EQ(ACTION_GetArgs(ID_FILE_OPEN), QStringList(Chosen));
  T::SaveAppData();
  EXPECT_EQ(AppSettings::Value(Group, "DefaultDirOpen").toString(),
            QFileInfo(Chosen).absolutePath());
  ACTION_ClearArgsAndResult(ID_FILE_OPEN);
  CSourceWindow::GetInstance()->CloseAll();
}

} // namespace

namespace {

//
// Focus cycling
//

TEST(UserFileFocus, RingOrderTable) {
  // Area, key: left 1, right 2, bottom 8, others (floating 22, top 4, none 0).
  const QList<LAYOUT_FOCUS_PLACE> Places = {
      {1, 200}, {8, 50}, {2, 0}, {22, 300}, {1, 0}, {8, 10}, {2, 400}, {0, 5}, {1, 0}, {4, 1},
  };
  // Forward: left down (equal keys 4 and 8 in reverse list order), bottom to the right, right
  // up, then the others left to right.
  EXPECT_EQ(LAYOUT_FocusRing(Places, true), (QList<int>{8, 4, 0, 5, 1, 6, 2, 9, 7, 3}));
  EXPECT_EQ(LAYOUT_FocusRing(Places, false), (QList<int>{2, 6, 1, 5, 0, 4, 8, 3, 7, 9}));
  EXPECT_EQ(LAYOUT_FocusRing({}, true), QList<int>());
}

QWidget* _Focused() {
  return QApplication::focusWidget();
}

// F6 and Shift+F6 by key presses over docks left, right, bottom and floating.
TEST(UserFileFocus, F6CyclesThroughTheDocks) {
  CMainWindow& Main = _ShownMain();
  CDockWindow* pLeft = _Dock(T::Watch()[0]);
  CDockWindow* pRight = _Dock(T::Registers()[0]);
  CDockWindow* pBottom = _Dock(T::Console());
  CDockWindow* pFloat = _Dock(T::Memory()[0]);
  Main.addDockWidget(Qt::LeftDockWidgetArea, pLeft);
  Main.addDockWidget(Qt::RightDockWidgetArea, pRight);
  Main.addDockWidget(Qt::BottomDockWidgetArea, pBottom);
  for (CDockWindow* pDock : {pLeft, pRight, pBottom, pFloat})
    pDock->show();
  pFloat->setFloating(true);
  pFloat->move(30, 30);
  _Settle();
  // F6 cycles while the main window itself is the active window, not a floating dock.
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Main; }));
  Main.centralWidget()->setFocus();
  auto Press = [&](Qt::KeyboardModifiers Mods) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &Main, Qt::Key_F6,
                    Mods);
    _Settle();
  };
  const QList<CWindow*> Forward = {T::Watch()[0], T::Console(), T::Registers()[0], T::Memory()[0]};
  for (int i = 0; i < 4; i++) {
    Press(Qt::NoModifier);
    CWindow* pExpected = Forward[i];
    EXPECT_TRUE(QTest::qWaitFor([&] { return pExpected->HasFocus(); }, 2000))
        << i << " " << pExpected->GetName().toStdString();
    EXPECT_NE(_Focused(), Main.centralWidget());
  }
  // The floating dock is the active window now: F6 there is not the main window's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == pFloat; }));
  Press(Qt::NoModifier);
  EXPECT_TRUE(T::Memory()[0]->HasFocus());
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Main; }));
  T::Watch()[0]->setFocus();
  // Backward from Watched Data: the last of the ring backward order before it is Console.
  ASSERT_TRUE(QTest::qWaitFor([] { return T::Watch()[0]->HasFocus(); }));
  Press(Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return T::Memory()[0]->HasFocus(); }, 2000));
  // One candidate keeps the focus; none changes nothing.
  pFloat->setFloating(false);
  Main.HideAllWindows();
  pBottom->show();
  _Settle();
  Main.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&Main));
  Press(Qt::NoModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return T::Console()->HasFocus(); }, 2000));
  Press(Qt::NoModifier);
  EXPECT_TRUE(T::Console()->HasFocus());
  Main.HideAllWindows();
  Main.centralWidget()->setFocus();
  Press(Qt::NoModifier);
  EXPECT_TRUE(Main.centralWidget()->isAncestorOf(_Focused()) ||
              _Focused() == Main.centralWidget() || _Focused() == nullptr);
  pFloat->setFloating(false);
}

// Counts the Escape presses that reach the object.
class CEscapeCounter : public QObject {
public:
  int Presses = 0;
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape)
      ++Presses;
    return false;
  }
};

// Escape after a combo box's list closed: the report is cleared and the press taken once, so
// it cancels nothing; Escape without a report and nothing to cancel is taken too, and moves
// the focus into the source window; the shared tool tip is hidden either way. The Escape that
// closes an open list is the one taken.
TEST(UserFileFocus, EscapeAfterAClosedComboListIsTakenOnce) {
  CMainWindow& Main = _ShownMain();
  CComboBox* pBox = new CComboBox(Main.centralWidget());
  pBox->addItems({"one", "two"});
  pBox->show();
  CEscapeCounter Counter;
  pBox->installEventFilter(&Counter);
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  pBox->setFocus();
  ComboBoxPopupClosed = false;
  struct CASE {
    bool Closed;   // a list closed before the press
    bool ToSource; // the press moves the focus into the source window
  };
  const CASE aCases[] = {{false, true}, {true, false}, {false, true}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(&c - aCases);
    pBox->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == pBox; }));
    ComboBoxPopupClosed = c.Closed;
    CToolTip::GetInstance()->Clear();
    CToolTip::GetInstance()->SetTitle("tip");
    CToolTip::GetInstance()->ShowAt(Main.mapToGlobal(QPoint(40, 40)), 60000);
    ASSERT_EQ(CToolTip::GetInstance()->GetRequest(), TOOLTIP_REQUEST_SHOW);
    const int Before = Counter.Presses;
    QTest::keyClick(pBox, Qt::Key_Escape);
    EXPECT_FALSE(ComboBoxPopupClosed);
    EXPECT_EQ(Counter.Presses - Before, 0);
    EXPECT_EQ(QApplication::focusWidget() != pBox, c.ToSource);
    EXPECT_EQ(CToolTip::GetInstance()->GetRequest(), TOOLTIP_REQUEST_HIDE);
  }
  // Escape in an open list closes it; that press is taken with the report, and the next one
  // is the main window's again.
  pBox->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == pBox; }));
  pBox->showPopup();
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_FALSE(ComboBoxPopupClosed);
  EXPECT_EQ(QApplication::focusWidget(), pBox);
  const int Before = Counter.Presses;
  QTest::keyClick(pBox, Qt::Key_Escape);
  EXPECT_EQ(Counter.Presses - Before, 0);
  EXPECT_NE(QApplication::focusWidget(), pBox);
  delete pBox;
}

//
// The perspective in the settings store
//

const QStringList _PERSPECTIVE = {"AppData", "Perspectives", "Debug"};
const char* const _asPerspectiveKeys[] = {
    "WindowModeFullScreen",  "WindowModeMaximized",       "WindowState",
    "WindowStateMaximized",  "WindowStateFullScreenMode", "WindowGeometry",
    "ToolbarFileState",      "ToolbarWindowState",        "ToolbarDebugState",
    "ToolbarBreakpointState"};

void _ClearPerspective() {
  for (const char* sKey : _asPerspectiveKeys)
    AppSettings::Remove(AppSettings::MakeKey(_PERSPECTIVE, sKey));
}

QVariant _Key(const char* sKey) {
  return AppSettings::Value(_PERSPECTIVE, sKey);
}

// The four tool bars with their check actions, in the order of their keys.
struct BAR {
  QToolBar* pBar;
  QAction* pCheck;
};
QList<BAR> _Bars() {
  const Ui_MainWindow& Ui = T::Ui();
  return {{Ui.toolBarFile, Ui.Action("actionToolbarShowFile")},
          {Ui.toolBarView, Ui.Action("actionToolbarShowViews")},
          {Ui.toolBarDebug, Ui.Action("actionToolbarShowDebug")},
          {Ui.toolBarBreakpoints, Ui.Action("actionToolbarShowBreakpoints")}};
}

QStringList _ShownDocks() {
  QStringList Names;
  for (CDockWindow* pDock : T::Docks()) {
    if (!pDock->isHidden()) Names << pDock->objectName();
  }
  Names.sort();
  return Names;
}

// Sets the window state and lets the restore timer apply the mode's layout.
void _EnterMode(CMainWindow& Main, Qt::WindowStates State, int Mode) {
  Main.setWindowState(State);
  EXPECT_TRUE(QTest::qWaitFor([&] { return T::LastWindowState() == Mode; }));
  QTest::qWait(150); // the restore timer's 100 ms
  _Settle();
}

// A first run: the default layout in normal mode, the Debug bar alone checked.
TEST(UserFilePerspective, FirstRunShowsTheDefaultLayout) {
  CMainWindow& Main = _ShownMain();
  _ClearPerspective();
  for (const BAR& Bar : _Bars())
    Bar.pBar->show();
  T::Console()->GetDock()->hide();
  T::RestorePerspective();
  _Settle();
  EXPECT_EQ(T::Perspective(), 1);
  EXPECT_EQ(Main.windowState(), 0);
  QStringList Expected;
  for (CWindow* pWindow : {T::Console(), T::Window("Functions"), T::Memory()[0], T::Registers()[0]})
    Expected << pWindow->GetDock()->objectName();
  Expected.sort();
  EXPECT_EQ(_ShownDocks(), Expected);
  const bool aShown[] = {false, false, true, false};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(!_Bars()[i].pBar->isHidden(), aShown[i]) << i;
    EXPECT_EQ(_Bars()[i].pCheck->isChecked(), aShown[i]) << i;
  }
}

// The close writes every key; the next start reads them back over a scrambled arrangement.
TEST(UserFilePerspective, KeysWrittenAtCloseAreAppliedAtStart) {
  CMainWindow& Main = _ShownMain();
  _ClearPerspective();
  CDockWindow* pConsole = _Dock(T::Console());
  CDockWindow* pMem = _Dock(T::Memory()[0]);
  Main.addDockWidget(Qt::BottomDockWidgetArea, pConsole);
  Main.addDockWidget(Qt::RightDockWidgetArea, pMem);
  pConsole->show();
  pMem->show();
  const bool aShown[] = {true, false, true, true};
  for (int i = 0; i < 4; i++)
    _Bars()[i].pBar->setVisible(aShown[i]);
  _Settle();
  T::SavePerspective();
  EXPECT_EQ(_Key("WindowModeFullScreen"), QVariant(false));
  EXPECT_EQ(_Key("WindowModeMaximized"), QVariant(false));
  EXPECT_EQ(_Key("WindowState").toByteArray(), Main.saveState(0));
  EXPECT_EQ(_Key("WindowGeometry").toByteArray(), Main.saveGeometry());
  const char* const asBarKeys[] = {"ToolbarFileState", "ToolbarWindowState", "ToolbarDebugState",
                                   "ToolbarBreakpointState"};
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(_Key(asBarKeys[i]), QVariant(aShown[i])) << asBarKeys[i];

  Main.HideAllWindows();
  Main.addDockWidget(Qt::LeftDockWidgetArea, pConsole);
  for (const BAR& Bar : _Bars())
    Bar.pBar->hide();
  _Settle();
  T::RestorePerspective();
  _Settle();
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(pMem), Qt::RightDockWidgetArea);
  EXPECT_FALSE(pConsole->isHidden());
  EXPECT_FALSE(pMem->isHidden());
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(!_Bars()[i].pBar->isHidden(), aShown[i]) << i;
    EXPECT_EQ(_Bars()[i].pCheck->isChecked(), aShown[i]) << i;
  }
  _ClearPerspective();
}

// Each mode keeps its own layout: closing maximized leaves the normal layout and geometry as
// they were, and leaving the maximized mode brings the normal layout back.
TEST(UserFilePerspective, ClosingMaximizedKeepsTheNormalLayoutAndGeometry) {
  CMainWindow& Main = _ShownMain();
  _ClearPerspective();
  CDockWindow* pConsole = _Dock(T::Console());
  Main.addDockWidget(Qt::BottomDockWidgetArea, pConsole);
  pConsole->show();
  _Settle();
  T::SavePerspective();
  const QByteArray Normal = _Key("WindowState").toByteArray();
  const QByteArray Geometry = _Key("WindowGeometry").toByteArray();
  ASSERT_FALSE(Normal.isEmpty());

  _EnterMode(Main, Qt::WindowMaximized, 2);
  Main.addDockWidget(Qt::LeftDockWidgetArea, pConsole);
  _Settle();
  T::SavePerspective();
  EXPECT_EQ(_Key("WindowModeMaximized"), QVariant(true));
  EXPECT_EQ(_Key("WindowModeFullScreen"), QVariant(false));
  EXPECT_EQ(_Key("WindowState").toByteArray(), Normal);
  EXPECT_EQ(_Key("WindowGeometry").toByteArray(), Geometry);
  EXPECT_EQ(_Key("WindowStateMaximized").toByteArray(), Main.saveState(0));

  _EnterMode(Main, Qt::WindowNoState, 0);
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  // Maximized again: its own layout.
  _EnterMode(Main, Qt::WindowMaximized, 2);
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::LeftDockWidgetArea);
  _EnterMode(Main, Qt::WindowNoState, 0);
  _ClearPerspective();
}

// A run that ended in full screen starts in full screen with that mode's layout; the normal
// layout stays the one stored in normal mode.
TEST(UserFilePerspective, FullScreenRunStartsInFullScreenWithItsLayout) {
  CMainWindow& Main = _ShownMain();
  _ClearPerspective();
  CDockWindow* pConsole = _Dock(T::Console());
  pConsole->show();
  Main.addDockWidget(Qt::LeftDockWidgetArea, pConsole);
  T::Ui().toolBarView->show();
  _Settle();
  const QByteArray FullScreen = Main.saveState(0);
  T::Ui().toolBarView->hide();
  Main.addDockWidget(Qt::BottomDockWidgetArea, pConsole);
  _Settle();
  const QByteArray Normal = Main.saveState(0);
  AppSettings::SetValue(_PERSPECTIVE, "WindowModeFullScreen", true);
  AppSettings::SetValue(_PERSPECTIVE, "WindowStateFullScreenMode", FullScreen);
  AppSettings::SetValue(_PERSPECTIVE, "WindowState", Normal);
  AppSettings::SetValue(_PERSPECTIVE, "ToolbarDebugState", true);

  T::RestorePerspective();
  _Settle();
  EXPECT_TRUE(Main.windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(T::LastWindowState(), 4);
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::LeftDockWidgetArea);
  // The tool bars follow their keys, not the layout, which had the View bar shown.
  EXPECT_TRUE(T::Ui().toolBarView->isHidden());
  EXPECT_FALSE(T::Ui().Action("actionToolbarShowViews")->isChecked());
  T::SavePerspective();
  EXPECT_EQ(_Key("WindowModeFullScreen"), QVariant(true));
  EXPECT_EQ(_Key("WindowState").toByteArray(), Normal);
  EXPECT_EQ(_Key("WindowStateFullScreenMode").toByteArray(), Main.saveState(0));
  // Leaving full screen returns to the normal layout, never to the maximized state.
  _EnterMode(Main, Qt::WindowNoState, 0);
  EXPECT_EQ(Main.windowState(), 0);
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  _ClearPerspective();
}

// Stored bytes that Qt cannot read are refused by its restore functions: the default layout
// stands, the window keeps its size.
TEST(UserFilePerspective, UnreadableStoredLayoutsLeaveTheDefaultLayout) {
  CMainWindow& Main = _ShownMain();
  _ClearPerspective();
  CDockWindow* pConsole = _Dock(T::Console());
  Main.addDockWidget(Qt::BottomDockWidgetArea, pConsole);
  _Settle();
  const QSize Size = Main.size();
  for (const char* sKey : {"WindowState", "WindowGeometry", "WindowStateMaximized"})
    AppSettings::SetValue(_PERSPECTIVE, sKey, QByteArray("\x00\x00\x00\xff garbage", 12));
  T::RestorePerspective();
  _Settle();
  EXPECT_EQ(Main.size(), Size);
  EXPECT_FALSE(pConsole->isHidden());
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  EXPECT_FALSE(_Dock(T::Memory()[0])->isHidden());
  EXPECT_TRUE(T::Ui().toolBarDebug->isVisible());
  // A maximized run with an unreadable maximized layout only changes the window state.
  AppSettings::SetValue(_PERSPECTIVE, "WindowModeMaximized", true);
  T::RestorePerspective();
  _Settle();
  EXPECT_TRUE(Main.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  _EnterMode(Main, Qt::WindowNoState, 0);
  _ClearPerspective();
}

// A frame off the screen or larger than it comes back into the available area; a maximized
// window is left alone.
TEST(UserFilePerspective, EnsureFullyVisibleBringsTheFrameOntoTheScreen) {
  CMainWindow& Main = _ShownMain();
  const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize Size = Main.size();
  const QPoint Pos = Main.pos();
  const struct {
    QPoint Pos;
    QSize Size;
  } aRows[] = {
      {{-300, -200}, {400, 300}},
      {{Area.right() - 50, Area.bottom() - 50}, {400, 300}},
      {{10, 10}, {Area.width() + 500, Area.height() + 400}},
  };
  for (const auto& Row : aRows) {
    Main.resize(Row.Size);
    Main.move(Row.Pos);
    _Settle();
    Main.EnsureFullyVisible();
    _Settle();
    EXPECT_TRUE(Area.contains(Main.frameGeometry()))
        << Main.frameGeometry().x() << "," << Main.frameGeometry().y() << " "
        << Main.frameGeometry().width() << "x" << Main.frameGeometry().height();
  }
  // Inside already: unchanged.
  Main.resize(300, 200);
  Main.move(Area.topLeft() + QPoint(20, 20));
  _Settle();
  const QRect Inside = Main.frameGeometry();
  Main.EnsureFullyVisible();
  EXPECT_EQ(Main.frameGeometry(), Inside);
  _EnterMode(Main, Qt::WindowMaximized, 2);
  const QRect Maximized = Main.geometry();
  Main.EnsureFullyVisible();
  EXPECT_EQ(Main.geometry(), Maximized);
  _EnterMode(Main, Qt::WindowNoState, 0);
  Main.resize(Size);
  Main.move(Pos);
  _Settle();
}

// SaveWindowState keeps the layout of the present mode; the maximized-by-system value (32)
// stands for a maximized window the system shows otherwise. One row per pair of the last mode
// and the window state.
TEST(UserFilePerspective, SaveWindowStateKeepsTheLayoutOfThePresentMode) {
  CMainWindow& Main = _ShownMain();
  const struct {
    int Last;
    Qt::WindowStates State;
    int LastAfter;
    int Saved; // the mode whose layout is stored; -1 none
  } aRows[] = {
      {0, Qt::WindowNoState, 0, 0},    {2, Qt::WindowMaximized, 2, 2},
      {4, Qt::WindowFullScreen, 4, 4}, {2, Qt::WindowNoState, 32, 2},
      {32, Qt::WindowMaximized, 2, 2}, {-1, Qt::WindowNoState, 0, 0},
      {0, Qt::WindowMaximized, 2, 2},  {1, Qt::WindowMinimized, 1, -1},
  };
  const QByteArray Mark("not a layout");
  for (const auto& Row : aRows) {
    SCOPED_TRACE(testing::Message() << Row.Last << " " << (int)Row.State);
    Main.setWindowState(Row.State);
    _Settle();
    T::StopRestoreTimer();
    T::LastMode() = Row.Last;
    for (int Mode : {0, 2, 4})
      T::Layout(Mode) = Mark;
    Main.SaveWindowState();
    EXPECT_EQ(T::LastWindowState(), Row.LastAfter);
    for (int Mode : {0, 2, 4})
      EXPECT_EQ(T::Layout(Mode) != Mark, Mode == Row.Saved) << Mode;
  }
  Main.setWindowState(Qt::WindowNoState);
  _Settle();
  T::StopRestoreTimer();
  T::LastMode() = 0;
  for (int Mode : {0, 2, 4})
    T::Layout(Mode).clear();
}

// Window.ShowFullScreen: a yes text enters full screen with that mode's layout, a no text
// leaves it for the normal mode with the normal layout and size, no argument toggles; the mode
// entered becomes the call's argument and the menu caption follows. Text that is no yes/no and
// two arguments change nothing.
TEST(UserFilePerspective, ShowFullScreenCommandSwitchesTheModeAndItsLayout) {
  CMainWindow& Main = _ShownMain();
  enum : int { ID = ACTION_ID("Window.ShowFullScreen") };
  CDockWindow* pConsole = _Dock(T::Console());
  pConsole->show();
  Main.addDockWidget(Qt::BottomDockWidgetArea, pConsole);
  _Settle();
  T::StopRestoreTimer();
  T::LastMode() = 0;
  T::Layout(4).clear();
  const QSize Normal = Main.size();
  QAction* pAction = T::Ui().Action("actionWindowShowFullScreen");
  const struct {
    QStringList Args;
    bool Full;               // full screen afterwards
    const char* sArg;        // the call's argument afterwards
    const char* sError;      // start of the result text; empty: success
    Qt::DockWidgetArea Area; // the Console's area afterwards
    bool MoveConsoleLeft;    // then moved to the left, in the mode entered
  } aRows[] = {
      {{"1"}, true, "1", "", Qt::BottomDockWidgetArea, true},
      {{"no"}, false, "0", "", Qt::BottomDockWidgetArea, false},
      {{}, true, "1", "", Qt::LeftDockWidgetArea, false},
      {{"maybe"}, true, "maybe", "Invalid parameter", Qt::LeftDockWidgetArea, false},
      {{"0", "1"}, true, "0 1", "Wrong parameter count", Qt::LeftDockWidgetArea, false},
      {{" On "}, true, "1", "", Qt::LeftDockWidgetArea, false},
      {{}, false, "0", "", Qt::BottomDockWidgetArea, false},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Args.join(' ').toStdString());
    ACTION_ClearArgsAndResult(ID);
    ACTION_SetResultValue(ID, 0);
    ACTION_SetArgs(ID, Row.Args);
    ASSERT_TRUE(CMDBODY_Run(ID));
    QTest::qWait(150); // a restore timer started by the change would have run
    _Settle();
    EXPECT_EQ(bool(Main.windowState() & Qt::WindowFullScreen), Row.Full);
    EXPECT_FALSE(Main.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(T::LastWindowState(), Row.Full ? 4 : 0);
    EXPECT_EQ(ACTION_GetArgs(ID).join(' '), Row.sArg);
    EXPECT_EQ(ACTION_GetResultText(ID).left((int)strlen(Row.sError)), QString(Row.sError));
    EXPECT_EQ(ACTION_GetResultValue(ID), *Row.sError ? -1 : 0);
    EXPECT_EQ(pAction->text(), Row.Full ? "Exit Full Screen" : "Enter Full Screen");
    EXPECT_EQ(Main.dockWidgetArea(pConsole), Row.Area);
    if (!Row.Full) {
      EXPECT_EQ(Main.size(), Normal);
    }
    if (Row.MoveConsoleLeft) {
      Main.addDockWidget(Qt::LeftDockWidgetArea, pConsole);
      _Settle();
    }
  }
  // Its key toggles the mode too (a key press carries no argument).
  ACTION_ClearArgsAndResult(ID);
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  for (const bool Full : {true, false}) {
    QTest::keyClick(&Main, Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return bool(Main.windowState() & Qt::WindowFullScreen) == Full; }));
    EXPECT_EQ(pAction->text(), Full ? "Exit Full Screen" : "Enter Full Screen");
  }
  QTest::qWait(150);
  _Settle();
  ACTION_ClearArgsAndResult(ID);
  for (int Mode : {0, 2, 4})
    T::Layout(Mode).clear();
}

// Hiding a window emits WindowClosed once and moves the focus out of it; a hidden or null
// window changes nothing. The dock tab bars become movable.
TEST(UserFilePerspective, HideDebugWindowAndTheDockTabBars) {
  CMainWindow& Main = _ShownMain();
  CDockWindow* pMem = _Dock(T::Memory()[0]);
  CDockWindow* pReg = _Dock(T::Registers()[0]);
  Main.addDockWidget(Qt::RightDockWidgetArea, pMem);
  Main.tabifyDockWidget(pMem, pReg);
  pMem->show();
  pReg->show();
  _Settle();
  Main.OnTabBarUpdateTimerTimeout();
  int nBars = 0;
  for (QTabBar* pBar : Main.findChildren<QTabBar*>()) {
    if (!pBar->isVisible()) continue;
    nBars++;
    EXPECT_TRUE(pBar->isMovable());
    EXPECT_EQ(pBar->elideMode(), Qt::ElideNone);
  }
  EXPECT_GT(nBars, 0);
  // A tab dragged to a new place is remembered.
  for (QTabBar* pBar : Main.findChildren<QTabBar*>()) {
    if (!pBar->isVisible() || pBar->count() < 2) continue;
    pBar->moveTab(0, 1);
    EXPECT_EQ(T::DockTabIndex(), 1);
    break;
  }
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  Main.ShowDebugWindow(T::Memory()[0], true);
  ASSERT_TRUE(QTest::qWaitFor([] { return T::Memory()[0]->HasFocus(); }, 2000));
  QSignalSpy Closed(&Main, &CMainWindow::WindowClosed);
  Main.HideDebugWindow(T::Memory()[0], true);
  _Settle();
  EXPECT_TRUE(pMem->isHidden());
  EXPECT_EQ(Closed.count(), 1);
  EXPECT_FALSE(T::Memory()[0]->isAncestorOf(QApplication::focusWidget()));
  Main.HideDebugWindow(T::Memory()[0], true);
  Main.HideDebugWindow(nullptr, true);
  QStringList Names;
  for (const QList<QVariant>& Args : Closed)
    Names << Args[0].value<CWindow*>()->GetName();
  EXPECT_EQ(Closed.count(), 1) << Names.join('|').toStdString();
  // The window focused before the hidden one gets the focus back, whichever of two it is.
  Main.addDockWidget(Qt::BottomDockWidgetArea, _Dock(T::Console()));
  Main.ShowDebugWindow(T::Console(), false);
  for (CWindow* pBefore : {T::Console(), T::Registers()[0]}) {
    SCOPED_TRACE(pBefore->GetName().toStdString());
    Main.ShowDebugWindow(T::Memory()[0], true);
    ASSERT_TRUE(QTest::qWaitFor([] { return T::Memory()[0]->HasFocus(); }, 2000));
    T::SetFocusedBefore(pBefore, pBefore);
    Main.HideDebugWindow(T::Memory()[0], true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pBefore->HasFocus(); }, 2000));
  }
  T::SetFocusedBefore(nullptr, nullptr);
}

// A header with a hidden and a moved column goes to "TableHeaderState" under the window's
// name and comes back from there.
TEST(UserFilePerspective, TableHeaderStatesRoundTrip) {
  _ShownMain();
  CModelViewWindow* pWatch = qobject_cast<CModelViewWindow*>(T::Window("Watched Data 1"));
  ASSERT_NE(pWatch, nullptr);
  QHeaderView* pHeader = pWatch->GetHeader();
  ASSERT_NE(pHeader, nullptr);
  ASSERT_GE(pHeader->count(), 3);
  pHeader->hideSection(2);
  pHeader->moveSection(0, 1);
  T::SaveTableHeaderStates();
  const QStringList Group = _PERSPECTIVE + QStringList("TableHeaderState");
  EXPECT_EQ(AppSettings::Value(Group, "Watched Data 1").toByteArray(), pHeader->saveState());
  // Every list window has its key; one without a header view stores an empty array.
  for (CWindow* pWindow : CMainWindow::GetInstance()->findChildren<CModelViewWindow*>()) {
    CModelViewWindow* pView = static_cast<CModelViewWindow*>(pWindow);
    EXPECT_TRUE(AppSettings::Contains(Group, pView->GetName())) << pView->GetName().toStdString();
    if (pView->GetHeader() == nullptr) {
      EXPECT_TRUE(AppSettings::Value(Group, pView->GetName()).toByteArray().isEmpty());
    }
  }
  pHeader->showSection(2);
  pHeader->moveSection(1, 0);
  ASSERT_FALSE(pHeader->isSectionHidden(2));
  T::RestoreTableHeaderStates();
  EXPECT_TRUE(pHeader->isSectionHidden(2));
  EXPECT_EQ(pHeader->visualIndex(0), 1);
  pHeader->showSection(2);
  pHeader->moveSection(1, 0);
  T::SaveTableHeaderStates();
}

//
// The source window's document lines
//

// Writing: nothing without documents; one line per tab in tab order, each ending with "\n",
// with the shown document's current scroll position; with open files not saved, the stored
// document lines and no others.
TEST(UserFileSource, DocumentLinesInTabOrder) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString SrcA = _WriteSource(Dir, "one.c");
  const QString SrcB = _WriteSource(Dir, "two.c");
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  pSource->CloseAll();
  const CUserFile Old = CUserFile::FromText(
      Dir.filePath("old.user"), "OpenDocument=\"kept.c\", FilePath=\"/gone/kept.c\", Line=9\r\n"
                                "OpenWindow=\"Console\", Visible=1\r\n");
  EXPECT_EQ(pSource->GetUserConfigStr(Old), QString());
  EXPECT_TRUE(pSource->GetUserSettings().isEmpty());
  pSource->Open(SrcA, DOC_OPEN_LAST_TAB);
  pSource->Open(SrcB, DOC_OPEN_FIRST_TAB);
  _SourceScrollBar()->setValue(25);
  const QString Expected = QString("OpenDocument=\"two.c\", FilePath=\"%1\", Line=25\n"
                                   "OpenDocument=\"one.c\", FilePath=\"%2\", Line=0\n")
                               .arg(SrcB, SrcA);
  EXPECT_EQ(pSource->GetUserConfigStr(Old), Expected);
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_SESSION_SAVE_FLAGS);
  ASSERT_NE(pVar, nullptr);
  for (U32 Flags : {4u, 5u, 0xFFFFFFFFu}) {
    SYSVAR_SetValue(pVar, Flags, false);
    EXPECT_EQ(pSource->GetUserConfigStr(Old),
              "OpenDocument=\"kept.c\", FilePath=\"/gone/kept.c\", Line=9\n")
        << Flags;
  }
  SYSVAR_SetValue(pVar, 16, false);
  EXPECT_EQ(pSource->GetUserConfigStr(Old), Expected);
  SYSVAR_ResetToDefault(PREF_SESSION_SAVE_FLAGS);
  pSource->CloseAll();
}

// Applying: document lines of existing files become tabs appended in line order at their
// "Line"; a missing file, a line without "FilePath" and other lines give nothing; a document
// already in a tab keeps its place and view.
TEST(UserFileSource, DocumentLinesBecomeTabs) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString Src[] = {_WriteSource(Dir, "a.c"), _WriteSource(Dir, "b.c"),
                         _WriteSource(Dir, "c.c"), _WriteSource(Dir, "d.c")};
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  pSource->CloseAll();
  pSource->Open(Src[3], DOC_OPEN_LAST_TAB);
  _SourceScrollBar()->setValue(12);
  const QString Text = QString("OpenWindow=\"Console\", Visible=1\r\n"
                               "OpenDocument=\"a.c\", FilePath=\"%1\", Line=30\r\n"
                               "OpenDocument=\"gone.c\", FilePath=\"%2\", Line=5\r\n"
                               "OpenDocument=\"b.c\", Line=6\r\n"
                               "OpenDocument=\"b.c\", FilePath=\"%3\"\r\n"
                               "OpenDocument=\"d.c\", FilePath=\"%4\", Line=99\r\n"
                               "OpenDocument=\"c.c\", FilePath=\"%5\", Line=50\r\n")
                           .arg(Src[0], Dir.filePath("gone.c"), Src[1], Src[3], Src[2]);
  pSource->ConfigureUser(CUserFile::FromText(Dir.filePath("x.user"), Text));
  const struct { int Src, Line; } aTabs[] = {{3, 12}, {0, 30}, {1, 0}, {2, 50}};
  ASSERT_EQ(pSource->GetDocumentCount(), 4);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pSource->GetTabFilePath(i), Src[aTabs[i].Src]);
    if (i > 0) {
      EXPECT_EQ(pSource->GetFile(i).SliderPos, aTabs[i].Line);
    }
    pSource->SetCurrentTab(i);
    EXPECT_EQ(_SourceScrollBar()->value(), aTabs[i].Line); // 0 too, after a scrolled tab
  }
  pSource->CloseAll();
}

// A document line naming a file over the source window's size limit reads none of it: the
// document stays empty and the log names the file.
TEST(UserFileSource, DocumentOverTheSizeLimitIsNotRead) {
  _ShownMain();
  QTemporaryDir Dir;
  const QString Huge = Dir.filePath("huge.c");
  {
    QFile File(Huge);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    ASSERT_TRUE(File.resize(CSourceWindow::MAX_FILE_BYTES + 1)); // sparse
  }
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  pSource->CloseAll();
  const QString Text = QString("OpenDocument=\"huge.c\", FilePath=\"%1\", Line=10").arg(Huge);
  pSource->ConfigureUser(CUserFile::FromText(Dir.filePath("h.user"), Text));
  const CSrcFile File = pSource->GetFile(Huge);
  EXPECT_TRUE(File.Text.isEmpty());
  EXPECT_FALSE(File.Exists);
  CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(T::Console());
  ASSERT_NE(pConsole, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pConsole->GetText().contains(Huge); }, 5000));
  pSource->CloseAll();
}

// The two code windows keep no settings of their own kind: each of the four setting operations
// answers as the framework does, and a window line applied through ConfigureUser lands in the
// configured placement values.
TEST(UserFileSource, CodeWindowsAnswerUserSettingsAsTheFramework) {
  _ShownMain();
  QTemporaryDir Dir;
  CWindow* apWindows[] = {CSourceWindow::GetInstance(), CDisassemblyWindow::GetInstance()};
  const char* const asKeys[] = {"OpenWindow", "DockArea", "x",          "y", "w",
                                "h",          "TabPos",   "TopOfStack", "",  "Bogus"};
  for (CWindow* pWindow : apWindows) {
    SCOPED_TRACE(pWindow->GetName().toStdString());
    for (const char* sKey : asKeys)
      EXPECT_EQ(pWindow->GetUserSetting(sKey), pWindow->CWindow::GetUserSetting(sKey)) << sKey;
    EXPECT_EQ(pWindow->GetUserSetting("DockArea"), 1);
    EXPECT_EQ(pWindow->GetUserSetting("Bogus"), -1);
    for (int Id = -1; Id <= 12; Id++) {
      EXPECT_EQ(pWindow->GetUserSettingName(Id), pWindow->CWindow::GetUserSettingName(Id)) << Id;
      EXPECT_EQ(pWindow->GetUserSettingValueStr(Id), pWindow->CWindow::GetUserSettingValueStr(Id))
          << Id;
    }
    EXPECT_EQ(pWindow->GetUserSettingName(7), "TopOfStack");
    EXPECT_EQ(pWindow->GetUserSettingValueStr(0), "\"" + pWindow->GetName() + "\"");
    pWindow->ResetUserConfig();
    EXPECT_TRUE(pWindow->SetUserSetting("x", "3"));
    EXPECT_EQ(pWindow->GetUserSettingValue(2, true), 3);
    EXPECT_FALSE(pWindow->SetUserSetting("Bogus", "1"));
    // The window's own line, among others, through ConfigureUser.
    pWindow->ResetUserConfig();
    const QString Text = QString("OpenWindow=\"Console\", DockArea=LEFT, x=0, y=0, w=50, h=60\r\n"
                                 "OpenWindow=\"%1\", DockArea=RIGHT, x=1, y=2, w=300, h=200\r\n")
                             .arg(pWindow->GetName());
    pWindow->ConfigureUser(CUserFile::FromText(Dir.filePath("c.user"), Text));
    const int aExpected[] = {0, 2, 1, 2, 300, 200};
    for (int Id = 1; Id <= 5; Id++)
      EXPECT_EQ(pWindow->GetUserSettingValue(Id, true), aExpected[Id]) << Id;
    pWindow->ResetUserConfig();
  }
}

//
// The round trip in a new main window: this process arranges, closes the project and the
// window and writes the settings; a second run of this program, in the same folders, builds a
// new main window, opens the project and reads the arrangement back.
//

const char _ENV_PROJECT[] = "TAVIO_ROUND_TRIP_PROJECT";
const char _ENV_WATCH[] = "TAVIO_ROUND_TRIP_WATCH"; // x, y, width, height of the floating dock
const char _ENV_DOCS[] = "TAVIO_ROUND_TRIP_DOCS";   // the documents' paths in tab order

TEST(UserFileNewWindow, RoundTripInANewMainWindow) {
  if (qEnvironmentVariableIsSet(_ENV_PROJECT)) GTEST_SKIP() << "the second run";
  CMainWindow& Main = _ShownMain();
  QTemporaryDir Dir;
  const QString Project = _WriteProject(Dir, "nw.ydebug");
  _OpenQuiet(Project);
  const ROUND_TRIP_LAYOUT L = _ArrangeRoundTripLayout(Main, QRect(45, 55, 320, 230));
  CDockWindow* pWatch = L.pWatch;
  QToolBar* pBreak = L.pBreak;
  T::Ui().toolBarFile->hide();
  QHeaderView* pHeader = static_cast<CModelViewWindow*>(T::Watch()[0])->GetHeader();
  ASSERT_NE(pHeader, nullptr);
  pHeader->hideSection(2);
  pHeader->moveSection(0, 1);
  // Two scrolled documents; the one opened second is dragged to the front.
  const QString SrcA = _WriteSource(Dir, "alpha.c");
  const QString SrcB = _WriteSource(Dir, "beta.c");
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  pSource->Open(SrcA, DOC_OPEN_LAST_TAB);
  pSource->Open(SrcB, DOC_OPEN_LAST_TAB);
  ASSERT_EQ(pSource->GetDocumentCount(), 2);
  pSource->SetCurrentTab(0);
  _SourceScrollBar()->setValue(40);
  pSource->SetCurrentTab(1);
  _SourceScrollBar()->setValue(70);
  ASSERT_EQ(_SourceScrollBar()->value(), 70);
  pSource->GetTabWidget()->tabBar()->moveTab(1, 0);
  ASSERT_EQ(pSource->GetTabFilePath(0), SrcB);
  _Settle();
  const QRect Watch(pWatch->pos(), pWatch->size());

  CProject::GetInstance()->Close();
  Main.close();
  EXPECT_FALSE(Main.isVisible());
  AppSettings::Save();

  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("TAVIO_TEST_KEEP_HOME", "1");
  Env.insert(_ENV_PROJECT, Project);
  Env.insert(_ENV_DOCS, SrcB + "\n" + SrcA);
  Env.insert(
      _ENV_WATCH,
      QString("%1,%2,%3,%4").arg(Watch.x()).arg(Watch.y()).arg(Watch.width()).arg(Watch.height()));
  Child.setProcessEnvironment(Env);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=UserFileNewWindow.RestoresWhatTheLastRunKept"});
  ASSERT_TRUE(Child.waitForFinished(-1));
  const QString Output = QString::fromUtf8(Child.readAll());
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();

  // This window goes on for the tests after this one.
  DEVSESSION_SetAppExiting(false);
  pBreak->setWindowFlags(Qt::Widget);
  Main.addToolBar(Qt::TopToolBarArea, pBreak);
  pHeader->showSection(2);
  pHeader->moveSection(1, 0);
  pWatch->setFloating(false);
  pSource->CloseAll();
  Main.show();
  _ClearPerspective();
}

TEST(UserFileNewWindow, RestoresWhatTheLastRunKept) {
  if (!qEnvironmentVariableIsSet(_ENV_PROJECT)) GTEST_SKIP() << "run by RoundTripInANewMainWindow";
  const QStringList Watch = qEnvironmentVariable(_ENV_WATCH).split(',');
  ASSERT_EQ(Watch.size(), 4);
  CMainWindow& Main = T::M();
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::IsGuiInitialized(); }));
  _OpenQuiet(qEnvironmentVariable(_ENV_PROJECT));
  _Settle();
  ASSERT_EQ(T::Memory().size(), 2);
  CDockWindow* pConsole = _Dock(T::Console());
  CDockWindow* pMem1 = _Dock(T::Memory()[0]);
  CDockWindow* pMem2 = _Dock(T::Memory()[1]);
  CDockWindow* pReg = _Dock(T::Registers()[0]);
  CDockWindow* pWatch = _Dock(T::Watch()[0]);
  EXPECT_EQ(Main.dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(pMem2), Qt::BottomDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(pMem1), Qt::RightDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(pReg), Qt::RightDockWidgetArea);
  EXPECT_TRUE(Main.tabifiedDockWidgets(pReg).contains(pMem1));
  EXPECT_FALSE(pReg->visibleRegion().isEmpty());
  EXPECT_TRUE(pMem1->visibleRegion().isEmpty());
  EXPECT_LT(pConsole->x(), pMem2->x());
  EXPECT_TRUE(pWatch->isFloating());
  EXPECT_FALSE(pWatch->isHidden());
  EXPECT_EQ(QRect(pWatch->pos(), pWatch->size()),
            QRect(Watch[0].toInt(), Watch[1].toInt(), Watch[2].toInt(), Watch[3].toInt()));
  QToolBar* pBreak = T::Ui().toolBarBreakpoints;
  EXPECT_TRUE(pBreak->isWindow());
  EXPECT_TRUE(pBreak->isVisible());
  EXPECT_TRUE(T::Ui().toolBarView->isVisible());
  EXPECT_GT(T::Ui().toolBarView->y(), T::Ui().toolBarDebug->y());
  const bool aChecked[] = {false, true, true, true};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(_Bars()[i].pCheck->isChecked(), aChecked[i]) << i;
    EXPECT_EQ(_Bars()[i].pBar->isVisible(), aChecked[i]) << i;
  }
  QHeaderView* pHeader = static_cast<CModelViewWindow*>(T::Watch()[0])->GetHeader();
  ASSERT_NE(pHeader, nullptr);
  EXPECT_TRUE(pHeader->isSectionHidden(2));
  EXPECT_EQ(pHeader->visualIndex(0), 1);
  // The documents in their tab order, the first one shown, each at its scroll position.
  const QStringList Docs = qEnvironmentVariable(_ENV_DOCS).split('\n');
  ASSERT_EQ(Docs.size(), 2);
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_EQ(pSource->GetDocumentCount(), 2);
  EXPECT_EQ(pSource->GetTabFilePath(0), Docs[0]);
  EXPECT_EQ(pSource->GetTabFilePath(1), Docs[1]);
  EXPECT_EQ(pSource->GetTabWidget()->currentIndex(), 0);
  EXPECT_EQ(pSource->GetActiveFileNo(), pSource->GetFileNo(Docs[0]));
  EXPECT_EQ(_SourceScrollBar()->value(), 70);
  pSource->SetCurrentTab(1);
  EXPECT_EQ(pSource->GetActiveFileNo(), pSource->GetFileNo(Docs[1]));
  EXPECT_EQ(_SourceScrollBar()->value(), 40);
  pSource->SetCurrentTab(0);
  EXPECT_EQ(_SourceScrollBar()->value(), 70);
  // On a real X server the restored layout is kept as a picture.
  if (QGuiApplication::platformName() == "xcb") {
    EXPECT_FALSE(
        TEST_SaveScreenshot(Main.grab().toImage(), "CMainWindow_RestoredLayout").isEmpty());
  }
}

//
// Every kind of line through two runs of the program: each run opens the project, which reads
// the file, and closes it, which writes it again.
//

const char _ENV_REOPEN[] = "TAVIO_REOPEN_PROJECT";     // the project a run opens and closes
const char _ENV_REOPEN_WATCH[] = "TAVIO_REOPEN_WATCH"; // the expressions it must show, one a line

// Watched expressions whose texts hold what the line format uses itself.
const char* const _asRoundTripWatch[] = {
    "g_total + 1,5", "a == b", "s == \"x,y\"", "f(\"\", \"\")", "v_\u00FC",
};

// The lines of kinds the program does not read, kept as they are.
const char* const _asForeignLines[] = {
    "Breakpoint=\"main.c\":12, Enabled=1",
    "Zebra=\"a,b\", Stripes=3",
    "NoEqualsSign",
};

TEST(UserFileNewWindow, EveryLineKindSurvivesTwoRestarts) {
  if (qEnvironmentVariableIsSet(_ENV_PROJECT) || qEnvironmentVariableIsSet(_ENV_REOPEN))
    GTEST_SKIP() << "a run of another test";
  T::M();
  QTemporaryDir Dir;
  const QString Project = _WriteProject(Dir, "kinds.ydebug");
  ASSERT_TRUE(QDir(Dir.path()).mkpath("src,1=a"));
  const QString Doc = _WriteSource(Dir, "src,1=a/b,c=d.c");
  ASSERT_FALSE(Doc.isEmpty());
  QStringList Lines;
  for (const char* sText : _asRoundTripWatch)
    Lines << "WatchedExpression=" + USERFILE_Quote(QString::fromUtf8(sText)) +
                 ", Window=Watched Data 1";
  Lines << "OpenDocument=" + USERFILE_Quote("b,c=d.c") + ", FilePath=" + USERFILE_Quote(Doc) +
               ", Line=5";
  Lines << "SnapshotRegister=R0, Save=1";
  for (const char* sLine : _asForeignLines)
    Lines << QString::fromUtf8(sLine);
  const QString UserFile = CProject::GetUserFilePath(Project);
  ASSERT_TRUE(CUserFile::Write(UserFile, Lines));
  QStringList Texts;
  for (const char* sText : _asRoundTripWatch)
    Texts << QString::fromUtf8(sText);

  QStringList Written[2];
  for (int Run = 0; Run < 2; ++Run) {
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(_ENV_REOPEN, Project);
    Env.insert(_ENV_REOPEN_WATCH, Texts.join('\n'));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=UserFileNewWindow.ReopensAndClosesTheProject"});
    ASSERT_TRUE(Child.waitForFinished(-1));
    const QString Output = QString::fromUtf8(Child.readAll());
    ASSERT_EQ(Child.exitCode(), 0) << Output.toStdString();
    ASSERT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
    Written[Run] = _CheckedLines(UserFile);
    for (const char* sLine : _asForeignLines)
      EXPECT_EQ(Written[Run].count(QString::fromUtf8(sLine)), 1) << sLine;
    EXPECT_EQ(Written[Run].count("SnapshotRegister=R0, Save=1"), 1);
    // The expressions in their order, each read back from its line as it was.
    QStringList Read;
    for (const QString& Line : Written[Run]) {
      USER_EXPRESSION Expr;
      QString Window;
      if (USERFILE_ParseExpressionLine(Line, &Expr, &Window))
        Read << QString::fromUtf8(Expr.acExpression);
    }
    EXPECT_EQ(Read, Texts);
    const QStringList DocLines = Written[Run].filter(QRegularExpression("^OpenDocument="));
    ASSERT_EQ(DocLines.size(), 1);
    EXPECT_TRUE(DocLines[0].contains("FilePath=" + USERFILE_Quote(Doc)))
        << DocLines[0].toStdString();
  }
  EXPECT_EQ(Written[0], Written[1]);
}

TEST(UserFileNewWindow, ReopensAndClosesTheProject) {
  if (!qEnvironmentVariableIsSet(_ENV_REOPEN)) GTEST_SKIP() << "run by EveryLineKind...";
  CMainWindow& Main = T::M();
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::IsGuiInitialized(); }));
  _OpenQuiet(qEnvironmentVariable(_ENV_REOPEN));
  _Settle();
  CWatchWindow* pWatch = qobject_cast<CWatchWindow*>(T::Watch().value(0));
  ASSERT_NE(pWatch, nullptr);
  QStringList Shown;
  for (const CExpression& Expr : pWatch->GetWatchModel()->Expressions)
    Shown << Expr.GetText();
  EXPECT_EQ(Shown, qEnvironmentVariable(_ENV_REOPEN_WATCH).split('\n'));
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_EQ(pSource->GetDocumentCount(), 1);
  EXPECT_TRUE(pSource->GetTabFilePath(0).endsWith("src,1=a/b,c=d.c"))
      << pSource->GetTabFilePath(0).toStdString();
  CProject::GetInstance()->Close();
}

} // namespace

//
// The dock layout through starts and quits: each run of the program (settings of its own, so
// no stored perspective) opens the project, which restores the layout the file gives, reports
// the docks' geometries and closes it, which writes the file. From the second run on the file
// and the docks stay as the run before left them.
//

namespace {

const char _ENV_LAYOUT[] = "TAVIO_LAYOUT_PROJECT"; // the project a run opens, reports and closes
const char _LAYOUT_MARK[] = "DOCK-GEOMETRY ";      // a reported line: name, x, y, w, h

// The windows whose docks the layout runs place.
const char* const _asLayoutWindows[] = {"Console", "Memory 1", "Registers 1", "Functions"};

} // namespace

TEST(UserFileNewWindow, DockLayoutComesBackAsItWasLeft) {
  if (qEnvironmentVariableIsSet(_ENV_LAYOUT)) GTEST_SKIP() << "a run of this test";
  T::M();
  struct LAYOUT {
    const char* sWhat;
    QStringList Lines;
  };
  const LAYOUT aLayouts[] = {
      {"two docks below, one a side",
       {"OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=450, h=233",
        "OpenWindow=\"Memory 1\", DockArea=BOTTOM, x=1, y=0, w=324, h=233",
        "OpenWindow=\"Registers 1\", DockArea=RIGHT, x=0, y=0, w=215, h=300",
        "OpenWindow=\"Functions\", DockArea=LEFT, x=0, y=0, w=190, h=300"}},
      {"a column of two on the left, one below",
       {"OpenWindow=\"Registers 1\", DockArea=LEFT, x=0, y=0, w=260, h=150",
        "OpenWindow=\"Memory 1\", DockArea=LEFT, x=0, y=1, w=260, h=120",
        "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=780, h=171"}},
  };
  for (const LAYOUT& L : aLayouts) {
    SCOPED_TRACE(L.sWhat);
    QTemporaryDir Dir;
    const QString Project = _WriteProject(Dir, "layout.ydebug");
    const QString UserFile = CProject::GetUserFilePath(Project);
    ASSERT_TRUE(CUserFile::Write(UserFile, L.Lines));
    QStringList Written[3], Reported[3];
    for (int Run = 0; Run < 3; ++Run) {
      QProcess Child;
      QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
      Env.insert(_ENV_LAYOUT, Project);
      Child.setProcessEnvironment(Env);
      Child.setProcessChannelMode(QProcess::MergedChannels);
      Child.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=UserFileNewWindow.ReportsAndClosesTheLayout"});
      ASSERT_TRUE(Child.waitForFinished(-1));
      const QString Output = QString::fromUtf8(Child.readAll());
      ASSERT_EQ(Child.exitCode(), 0) << Output.toStdString();
      ASSERT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
      for (const QString& Line : Output.split('\n'))
        if (Line.startsWith(_LAYOUT_MARK)) Reported[Run] << Line.trimmed();
      Written[Run] = _CheckedLines(UserFile).filter(QRegularExpression("^OpenWindow="));
    }
    // The first run keeps the file's sizes: every width (a bottom row fills the main window's
    // width) and the heights below; a side column's heights share what the fonts leave.
    const QRegularExpression Size("DockArea=(\\w+).*, w=(\\d+), h=(\\d+)");
    for (const QString& Line : L.Lines) {
      const QString Name = Line.section('"', 1, 1);
      const QStringList Found = Written[0].filter("\"" + Name + "\"");
      ASSERT_EQ(Found.size(), 1) << Name.toStdString();
      const QRegularExpressionMatch Want = Size.match(Line), Got = Size.match(Found[0]);
      ASSERT_TRUE(Want.hasMatch() && Got.hasMatch()) << Found[0].toStdString();
      EXPECT_EQ(Got.captured(1), Want.captured(1)) << Name.toStdString();
      EXPECT_EQ(Got.captured(2), Want.captured(2)) << Name.toStdString();
      if (Want.captured(1) == "BOTTOM") {
        EXPECT_EQ(Got.captured(3), Want.captured(3)) << Name.toStdString();
      }
    }
    EXPECT_FALSE(Reported[0].isEmpty());
    for (int Run = 1; Run < 3; ++Run) {
      EXPECT_EQ(Written[Run], Written[Run - 1]) << "run " << Run;
      EXPECT_EQ(Reported[Run], Reported[Run - 1]) << "run " << Run;
    }
  }
}

TEST(UserFileNewWindow, ReportsAndClosesTheLayout) {
  if (!qEnvironmentVariableIsSet(_ENV_LAYOUT)) GTEST_SKIP() << "run by DockLayoutComesBack...";
  CMainWindow& Main = T::M();
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::IsGuiInitialized(); }));
  // One size on every screen; without a window manager it stays as set.
  Main.resize(780, 700);
  _Settle();
  _OpenQuiet(qEnvironmentVariable(_ENV_LAYOUT));
  _Settle();
  for (const char* sName : _asLayoutWindows) {
    CDockWindow* pDock = _Dock(T::Window(sName));
    ASSERT_NE(pDock, nullptr) << sName;
    if (pDock->isHidden()) continue;
    const QRect R = pDock->geometry();
    std::printf("%s%s %d %d %d %d\n", _LAYOUT_MARK, sName, R.x(), R.y(), R.width(), R.height());
  }
  std::fflush(stdout);
  CProject::GetInstance()->Close();
}

//
// Every window class's part of the per-user file through the framework's one pattern: the
// settings given to each window of the main window, written, read back by a fresh main window
// in a second run of this program (a new instance of every class), written there again, equal.
// The placement values come from the dock layout, which the second run does not rebuild: the
// layout is not saved in either run, so the lines carry the given settings alone.
//

namespace {

const char _ENV_PARTS[] = "TAVIO_ROUND_TRIP_PARTS";         // the user file of the first run
const char _ENV_PARTS_OUT[] = "TAVIO_ROUND_TRIP_PARTS_OUT"; // what the second run writes back

// A window's text in one line of the exchange file: name, tab, lines joined by a record mark.
QString _PartRecord(CWindow* pWindow, const CUserFile& File) {
  return pWindow->GetName() + '\t' + pWindow->GetUserConfigStr(File).replace('\n', '\x1e');
}

void _SetLayoutSaving(bool On) {
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_SESSION_SAVE_FLAGS);
  ASSERT_NE(pVar, nullptr);
  SYSVAR_SetValue(pVar, On ? 0 : DISABLE_SAVE_WINDOW_LAYOUT, false);
}

} // namespace

TEST(UserFileNewWindow, EveryWindowClassRoundTripsItsPart) {
  if (qEnvironmentVariableIsSet(_ENV_PARTS)) GTEST_SKIP() << "the second run";
  CMainWindow& Main = _ShownMain();
  QTemporaryDir Dir;
  // Texts with what the file's quoting must carry: commas, equals signs, double quotes.
  const QString SrcA = _WriteSource(Dir, "plain.c");
  const QString SrcB = _WriteSource(Dir, "a,b=c \"q\".c");
  const QStringList aExpr = {"g_total", "buf[1], buf[2]", "x == 1", "s = \"a,b\"", "\"q\""};
  // What each class is given beyond the framework's bar flags (set for every window).
  struct ROW {
    const char* sClass;                 // the window class
    std::function<void(CWindow*)> Give; // its list-valued part
  };
  const ROW aRows[] = {
      {"CCallStackWindow", nullptr},
      {"CRegisterWindow", nullptr},
      {"CSourceFilesWindow", nullptr},
      {"CDisassemblyWindow", nullptr},
      {"CBreakpointWindow", nullptr},
      {"CFindResultsWindow", nullptr},
      {"CInstTraceWindow", nullptr},
      {"CCodeProfileWindow", nullptr},
      {"CConsoleWindow", nullptr},
      {"CTerminalWindow", nullptr},
      {"CLocalsWindow", nullptr},
      {"CGlobalsWindow", nullptr},
      {"CFunctionsWindow", nullptr},
      {"CCallGraphWindow", nullptr},
      {"CMemoryUsageWindow", nullptr},
      {"CTimelineWindow", nullptr},
      // Its own setting "UniformSampleSpacing" beside the framework's.
      {"CPowerSamplingWindow", [](CWindow*) { POWER_GetStore()->UniformSpacing = true; }},
      // Its own settings "VisibleTab" and "UniformSampleSpacing".
      {"CDataSamplingWindow",
       [](CWindow* p) {
         p->SetUserSetting("VisibleTab", "1");
         p->SetUserSetting("UniformSampleSpacing", "1");
       }},
      {"CMemoryWindow", [](CWindow* p) { p->SetUserSetting("EditorAddress", "0x20000100"); }},
      // Its own line: plug-in, page, tool bar and window name.
      {"CSmartViewWindow", nullptr},
      // Its views' "Showing" beside the framework's.
      {"CRTOSWindow", nullptr},
      {"CSourceWindow",
       [&](CWindow* p) {
         CSourceWindow* pSource = qobject_cast<CSourceWindow*>(p);
         pSource->CloseAll();
         pSource->Open(SrcA, DOC_OPEN_LAST_TAB);
         pSource->Open(SrcB, DOC_OPEN_LAST_TAB);
         _SourceScrollBar()->setValue(33);
       }},
      {"CWatchWindow",
       [&](CWindow* p) {
         CWatchWindow* pWatch = qobject_cast<CWatchWindow*>(p);
         pWatch->Clear();
         const int Nth = T::Watch().indexOf(p);
         for (int i = 0; i < aExpr.size(); i++)
           pWatch->AddItem(aExpr[(i + Nth) % aExpr.size()]);
         CWatchDataModel* pModel = pWatch->GetWatchModel();
         pWatch->SetRefreshRate(pModel->index(1, 0), 5);
         pModel->setData(pModel->index(2, 0), DISPLAY_FORMAT_HEX, ROLE_DISPLAY_FORMAT);
         pModel->setData(pModel->index(3, 0), "Zone, \"1\"=x", ROLE_MEMORY_ZONE);
       }},
  };
  if (T::Watch().size() < 2) Main.AddWatchWindow();
  T::MakeEveryWindow(); // those made on first use keep their lines as the others do
  _SetLayoutSaving(false);
  const char* const asFlags[] = {"FilterBarShown", "TotalValueBarShown", "ToolBarShown"};
  QMap<CWindow*, int> mOldFlags; // the flags as they were, restored at the end
  QSet<QString> Classes;
  QMap<QString, QString> mWritten; // window name: its text
  QStringList Lines;
  const CUserFile None(Dir.filePath("none.user"));
  int n = 0;
  for (CWindow* pWindow : T::Windows()) {
    if (pWindow == nullptr || pWindow == &Main) continue;
    const QString Class = pWindow->metaObject()->className();
    SCOPED_TRACE(Class.toStdString() + " " + pWindow->GetName().toStdString());
    const ROW* pRow = nullptr;
    for (const ROW& Row : aRows)
      if (Class == Row.sClass) pRow = &Row;
    ASSERT_NE(pRow, nullptr) << "a window class without a row";
    Classes << Class;
    int Old = 0;
    for (int b = 0; b < 3; b++)
      Old |= pWindow->GetUserSettingValue(pWindow->GetUserSetting(asFlags[b]), false) << b;
    mOldFlags[pWindow] = Old;
    if (pWindow != CSourceWindow::GetInstance()) Main.ShowDebugWindow(pWindow, false);
    if (pRow->Give) pRow->Give(pWindow);
    // The bar flags differ between windows: the n-th window gets the bits of n + 1.
    n++;
    for (int b = 0; b < 3; b++)
      ASSERT_TRUE(pWindow->SetUserSetting(asFlags[b], ((n + 1) >> b) & 1 ? "1" : "0"));
    const QString Text = pWindow->GetUserConfigStr(None);
    for (int b = 0; b < 3; b++) {
      const QString Item = QString("%1=%2").arg(asFlags[b]).arg(((n + 1) >> b) & 1);
      if (!pWindow->GetUserSettings().isEmpty()) {
        EXPECT_TRUE(Text.contains(Item)) << Text.toStdString();
      }
    }
    mWritten[pWindow->GetName()] = Text;
    if (!Text.isEmpty()) Lines << Text.split('\n');
  }
  EXPECT_EQ(Classes.size(), (int)(sizeof(aRows) / sizeof(aRows[0])));
  for (CWindow* pWatch : T::Watch())
    for (const QString& Expr : aExpr)
      EXPECT_TRUE(mWritten[pWatch->GetName()].contains(USERFILE_Quote(Expr))) << Expr.toStdString();
  EXPECT_TRUE(mWritten[CSourceWindow::GetInstance()->GetName()].contains(USERFILE_Quote(SrcB)));
  const QString Path = Dir.filePath("parts.user");
  ASSERT_TRUE(CUserFile::Write(Path, Lines));

  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(_ENV_PARTS, Path);
  Env.insert(_ENV_PARTS_OUT, Dir.filePath("back.txt"));
  Child.setProcessEnvironment(Env);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=UserFileNewWindow.FreshWindowsReadTheirParts"});
  ASSERT_TRUE(Child.waitForFinished(-1));
  const QString Output = QString::fromUtf8(Child.readAll());
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
  QMap<QString, QString> mBack;
  for (const QString& Record : QString::fromUtf8(_ReadBytes(Dir.filePath("back.txt"))).split('\n'))
    if (!Record.isEmpty())
      mBack[Record.section('\t', 0, 0)] = Record.section('\t', 1).replace('\x1e', '\n');
  for (auto It = mWritten.begin(); It != mWritten.end(); ++It)
    EXPECT_EQ(mBack.value(It.key()), It.value()) << It.key().toStdString();
  EXPECT_EQ(mBack.size(), mWritten.size());

  // This window goes on for the tests after this one.
  for (auto It = mOldFlags.begin(); It != mOldFlags.end(); ++It)
    for (int b = 0; b < 3; b++)
      It.key()->SetUserSetting(asFlags[b], (It.value() >> b) & 1 ? "1" : "0");
  for (CWindow* pWatch : T::Watch())
    pWatch->Clear();
  CSourceWindow::GetInstance()->CloseAll();
  Main.HideAllWindows();
  SYSVAR_ResetToDefault(PREF_SESSION_SAVE_FLAGS);
}

TEST(UserFileNewWindow, FreshWindowsReadTheirParts) {
  if (!qEnvironmentVariableIsSet(_ENV_PARTS)) GTEST_SKIP() << "run by EveryWindowClassRoundTrips";
  CMainWindow& Main = T::M();
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::IsGuiInitialized(); }));
  _SetLayoutSaving(false);
  const CUserFile File(qEnvironmentVariable(_ENV_PARTS));
  ASSERT_GT(File.GetLineCount(), 0);
  T::ApplyUserWindowConfig(File); // every window: its state backup cleared, reset, configured
  QStringList Records;
  for (CWindow* pWindow : T::Windows()) {
    if (pWindow == nullptr || pWindow == &Main) continue;
    if (pWindow->GetUserConfigLineNo(File) != -1 && pWindow != CSourceWindow::GetInstance())
      Main.ShowDebugWindow(pWindow, false);
    Records << _PartRecord(pWindow, File);
  }
  _WriteBytes(qEnvironmentVariable(_ENV_PARTS_OUT), Records.join('\n').toUtf8());
}

//
// A window made on first use through three runs of the program, each a fresh main window that
// opens the project, acts, and closes it (which writes the file): made and shown by the View
// menu in the first, made by the file's line in the second and closed there, never made in the
// third. The third run writes what the second did, so a window it never made loses nothing.
//

namespace {

const char _ENV_FIRST_USE[] = "TAVIO_FIRST_USE_PROJECT"; // the project of a run
const char _ENV_FIRST_USE_RUN[] = "TAVIO_FIRST_USE_RUN"; // which run: 1, 2 or 3

// The fonts every run gives before its main window exists: the windows take them when made.
const int _FIRST_USE_TITLE_PT = 13;
const int _FIRST_USE_CODE_PT = 17;

// Runs one run of the child test in a child process and returns the lines it wrote.
QStringList _RunFirstUseRun(const char* sChild, const QString& Project, int Run) {
  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(_ENV_FIRST_USE, Project);
  Env.insert(_ENV_FIRST_USE_RUN, QString::number(Run));
  Child.setProcessEnvironment(Env);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=UserFileFirstUse.") + sChild});
  EXPECT_TRUE(Child.waitForFinished(-1));
  const QString Output = QString::fromUtf8(Child.readAll());
  EXPECT_EQ(Child.exitCode(), 0) << "run " << Run << ": " << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
  return _CheckedLines(CProject::GetUserFilePath(Project));
}

} // namespace

// Two windows made on first use, each through three runs of a child: the first uses it and
// closes the project with it shown, the second restores it from its line and closes it, the
// third never makes it. Columns: the child, the start of the window's line, a text only its
// line holds.
struct FIRST_USE_RESTART {
  const char* sChild;
  const char* sLineStart;
  const char* sOwnText;
};
const FIRST_USE_RESTART _aFirstUseRestarts[] = {
    {"RunOfTheFindResultsWindow", "^OpenWindow=\"FindResultsWindow\", DockArea=", "FindResults"},
    {"RunOfTheInstTraceWindow",
     "^OpenWindow=\"Instruction Trace\", DockArea=", "Instruction Trace"},
};

TEST(UserFileFirstUse, WindowsMadeOnFirstUseThroughThreeRuns) {
  if (qEnvironmentVariableIsSet(_ENV_FIRST_USE)) GTEST_SKIP() << "a run of this test";
  T::M();
  for (const FIRST_USE_RESTART& Row : _aFirstUseRestarts) {
    SCOPED_TRACE(Row.sChild);
    QTemporaryDir Dir;
    const QString Project = _WriteProject(Dir, "firstuse.ydebug");
    // The window's line carries its own name, under which the next run makes it.
    const QStringList First = _RunFirstUseRun(Row.sChild, Project, 1);
    EXPECT_EQ(First.filter(QRegularExpression(Row.sLineStart)).size(), 1)
        << First.join('\n').toStdString();
    const QStringList Second = _RunFirstUseRun(Row.sChild, Project, 2);
    EXPECT_TRUE(Second.filter(Row.sOwnText).isEmpty()) << Second.join('\n').toStdString();
    // Every line of the second run comes back from the third; the placements may differ, since
    // the second run's layout had the window in it.
    const QStringList Third = _RunFirstUseRun(Row.sChild, Project, 3);
    auto Heads = [](const QStringList& Lines) {
      QStringList Items;
      for (const QString& Line : Lines)
        Items << Line.section(", ", 0, 0);
      return Items;
    };
    EXPECT_EQ(Heads(Third), Heads(Second));
    EXPECT_EQ(Third.filter("TableHeader=\"Power Sampling\""),
              Second.filter("TableHeader=\"Power Sampling\""));
  }
}

namespace {

// A run's start: the main window shown and wired, the fonts changed as Edit.Font changes them
// before any window is used, the project opened.
void _StartFirstUseRun(CMainWindow& Main) {
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  ASSERT_TRUE(QTest::qWaitFor([] { return CMainWindow::IsGuiInitialized(); }));
  QFont Title = GetAppFont(FONT_APP);
  Title.setPointSize(_FIRST_USE_TITLE_PT);
  SetAppFont(FONT_APP, Title, false);
  for (I32 Id : {FONT_SRC_CODE, FONT_ASM_CODE}) {
    QFont Code = GetAppFont(Id);
    Code.setPointSize(_FIRST_USE_CODE_PT);
    SetAppFont(Id, Code, false);
  }
  Main.ApplyGUIFontsToDebugWindows();
  _OpenQuiet(qEnvironmentVariable(_ENV_FIRST_USE));
  _Settle();
}

// A dock shown after its window's first use has the names and fonts the other docks have.
void _ExpectDockLooksAsTheOthers(CDockWindow* pDock, const char* sTitle) {
  EXPECT_EQ(pDock->windowTitle(), sTitle);
  CDockWindow* pConsole = T::Console()->GetDock();
  ASSERT_NE(pConsole, nullptr);
  EXPECT_EQ(pConsole->font().pointSize(), _FIRST_USE_TITLE_PT);
  EXPECT_EQ(pDock->font(), pConsole->font());
  EXPECT_EQ(pDock->minimumSize(), GetDockTitleMinSize(pDock));
}

// Runs 2 and 3 of a first-use window, and the close that ends every run: run 2 finds it made
// by the file's line where run 1 left it shown, checks it and closes its dock; run 3 finds it
// not made, since run 2 left it closed.
template <class WINDOW, class CHECK>
void _EndFirstUseRun(int Run, WINDOW* pWindow, CDockWindow* pDock, CHECK ExpectMade) {
  if (Run == 2) {
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pDock->isVisible());
    ExpectMade(pWindow);
    pDock->close();
    _Settle();
    EXPECT_FALSE(pDock->isVisible());
  } else if (Run == 3) {
    EXPECT_EQ(pWindow, nullptr) << "made without a use";
    EXPECT_FALSE(pDock->isVisible());
  }
  CProject::GetInstance()->Close();
  EXPECT_EQ(WINDOW::GetIfCreated() != nullptr, Run != 3);
}

} // namespace

TEST(UserFileFirstUse, RunOfTheFindResultsWindow) {
  if (!qEnvironmentVariableIsSet(_ENV_FIRST_USE)) GTEST_SKIP() << "run by ...ThroughThreeRuns";
  const int Run = qEnvironmentVariableIntValue(_ENV_FIRST_USE_RUN);
  CMainWindow& Main = T::M();
  ASSERT_EQ(CFindResultsWindow::GetIfCreated(), nullptr) << "made before the first use";
  _StartFirstUseRun(Main);
  CFindResultsWindow* pResults = CFindResultsWindow::GetIfCreated();
  CDockWindow* pDock = Main.findChild<CDockWindow*>("Find Results");
  ASSERT_NE(pDock, nullptr);
  if (Run == 1) {
    ASSERT_EQ(pResults, nullptr) << "made by the project open";
    // A result step makes the window, hidden, and steps its empty text as the made one does.
    const int Next = ACTION_FindByCommandName("Show.NextResult");
    ACTION_SetEnabled(Next, true, -1);
    EXPECT_EQ(ACTION_Execute(Next), 0);
    pResults = CFindResultsWindow::GetIfCreated();
    ASSERT_NE(pResults, nullptr);
    EXPECT_EQ(pResults->GetDock(), pDock);
    EXPECT_FALSE(pDock->isVisible());
    EXPECT_EQ(ACTION_Execute(Next), 0);
    // The View menu's entry shows it, in its dock, with the names and fonts the others have.
    QAction* pShow = Main.findChild<QAction*>("actionWindowShowFindResults");
    ASSERT_NE(pShow, nullptr);
    pShow->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDock->isVisible(); }, 5000));
    EXPECT_EQ(pDock->widget(), pResults);
    _ExpectDockLooksAsTheOthers(pDock, "Find Results");
    EXPECT_EQ(pResults->GetViewer()->GetCanvas()->font().pointSize(), _FIRST_USE_CODE_PT);
    EXPECT_TRUE(pResults->GetRowTexts().isEmpty());
  }
  _EndFirstUseRun(Run, pResults, pDock, [](CFindResultsWindow* p) {
    EXPECT_EQ(p->GetViewer()->GetCanvas()->font().pointSize(), _FIRST_USE_CODE_PT);
  });
}

TEST(UserFileFirstUse, RunOfTheInstTraceWindow) {
  if (!qEnvironmentVariableIsSet(_ENV_FIRST_USE)) GTEST_SKIP() << "run by ...ThroughThreeRuns";
  const int Run = qEnvironmentVariableIntValue(_ENV_FIRST_USE_RUN);
  CMainWindow& Main = T::M();
  ASSERT_EQ(CInstTraceWindow::GetIfCreated(), nullptr) << "made before the first use";
  _StartFirstUseRun(Main);
  CInstTraceWindow* pTrace = CInstTraceWindow::GetIfCreated();
  CDockWindow* pDock = Main.findChild<CDockWindow*>("Instruction Trace");
  ASSERT_NE(pDock, nullptr);
  // Its rows' metrics come from the fonts the run gave.
  auto ExpectFonts = [](CInstTraceWindow* p) {
    EXPECT_EQ(p->GetCanvas()->font().pointSize(), _FIRST_USE_CODE_PT);
    EXPECT_EQ(p->GetLineHeight(), GetAppFontLineHeight(FONT_ASM_CODE));
    EXPECT_EQ(p->GetHeaderHeight(), QFontMetrics(GetAppFont(FONT_APP)).height());
  };
  if (Run == 1) {
    ASSERT_EQ(pTrace, nullptr) << "made by the project open";
    // The export makes the window, hidden, and writes the empty trace as the made one does.
    EXPECT_EQ(TEST_RunCommandSlot(&Main, "Export.Trace", {"\"\"", "0"}), "");
    pTrace = CInstTraceWindow::GetIfCreated();
    ASSERT_NE(pTrace, nullptr);
    EXPECT_EQ(pTrace->GetDock(), pDock);
    EXPECT_FALSE(pDock->isVisible());
    EXPECT_EQ(TEST_RunCommandSlot(&Main, "Export.Trace", {"\"\"", "0"}), "");
    QAction* pShow = Main.findChild<QAction*>("actionWindowShowInstTrace");
    ASSERT_NE(pShow, nullptr);
    pShow->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDock->isVisible(); }, 5000));
    EXPECT_EQ(pDock->widget(), pTrace);
    _ExpectDockLooksAsTheOthers(pDock, "Instruction Trace");
    ExpectFonts(pTrace);
    EXPECT_EQ(pTrace->GetTotalInstCount(), 0);
  }
  _EndFirstUseRun(Run, pTrace, pDock, ExpectFonts);
}
