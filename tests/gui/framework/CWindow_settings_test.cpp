// Window user settings and dock placement on real main-window docks: a table of layouts made
// with QMainWindow's own calls, the OpenWindow line each window writes for it, the file written
// and read back into configured values equal to the live ones, the edge cases of the items,
// how Qt's dock tab bars carry each dock, the size a dock asks for, and the screen rule.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "core/const.h"
#include "core/qutil.h"
#include "core/sysvar.h"
#include "gui/framework/CUserFile.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"

namespace {

// A main window with docked probe windows, each named as its dock.
struct LAYOUT {
  CStandInMain Main;
  std::map<QString, CDockWindow*> Docks;

  LAYOUT() {
    Main.setCentralWidget(new QWidget(&Main));
    Main.resize(780, 560);
  }
  CDockWindow* Add(const QString& Name, Qt::DockWidgetArea Area) {
    auto* pDock = new CDockWindow(&Main);
    pDock->setObjectName(Name);
    pDock->setWindowTitle(Name);
    auto* pWindow = new CProbeWindow(pDock, Name);
    pDock->setWidget(pWindow);
    Main.addDockWidget(Area, pDock);
    Docks[Name] = pDock;
    return pDock;
  }
  CDockWindow* Dock(const QString& Name) { return Docks.at(Name); }
  CWindow* Window(const QString& Name) { return qobject_cast<CWindow*>(Dock(Name)->widget()); }
  void Show() {
    Main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
    QCoreApplication::processEvents();
  }
};

// Left: three stacked. Right: two side by side. Bottom: three tabbed (the middle page shown)
// and one more to their right. One floating.
void _Arrange(LAYOUT& l) {
  CDockWindow* pL0 = l.Add("L0", Qt::LeftDockWidgetArea);
  CDockWindow* pL1 = l.Add("L1", Qt::LeftDockWidgetArea);
  CDockWindow* pL2 = l.Add("L2", Qt::LeftDockWidgetArea);
  l.Main.splitDockWidget(pL0, pL1, Qt::Vertical);
  l.Main.splitDockWidget(pL1, pL2, Qt::Vertical);
  CDockWindow* pR0 = l.Add("R0", Qt::RightDockWidgetArea);
  CDockWindow* pR1 = l.Add("R1", Qt::RightDockWidgetArea);
  l.Main.splitDockWidget(pR0, pR1, Qt::Horizontal);
  CDockWindow* pT0 = l.Add("T0", Qt::BottomDockWidgetArea);
  CDockWindow* pB = l.Add("B", Qt::BottomDockWidgetArea);
  l.Main.splitDockWidget(pT0, pB, Qt::Horizontal);
  CDockWindow* pT1 = l.Add("T1", Qt::BottomDockWidgetArea);
  CDockWindow* pT2 = l.Add("T2", Qt::BottomDockWidgetArea);
  l.Main.tabifyDockWidget(pT0, pT1);
  l.Main.tabifyDockWidget(pT1, pT2);
  CDockWindow* pF = l.Add("F", Qt::RightDockWidgetArea);
  l.Show();
  pT1->raise();
  pF->setFloating(true);
  pF->resize(220, 140);
  pF->move(40, 50);
  QCoreApplication::processEvents();
}

class WindowSettings : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_test");
    pHold = std::make_unique<CDeviceHold>();
    SYSVAR_ResetToDefault(PREF_SESSION_SAVE_FLAGS);
  }
  void TearDown() override {
    SYSVAR_ResetToDefault(PREF_SESSION_SAVE_FLAGS);
    pHold.reset();
  }
  std::unique_ptr<CDeviceHold> pHold; // from SetUp to the end of TearDown
};

// The items of a line as key -> value.
std::map<std::string, std::string> _Items(const QString& Line) {
  std::map<std::string, std::string> Items;
  for (const QString& Item : Line.split(", "))
    Items[Item.section('=', 0, 0).toStdString()] = Item.section('=', 1).toStdString();
  return Items;
}

std::string _Num(int n) {
  return std::to_string(n);
}

TEST_F(WindowSettings, LayoutsGiveTheirPlacementValues) {
  LAYOUT l;
  _Arrange(l);
  struct CASE {
    const char* sName;   // window
    const char* sArea;   // DockArea
    int x, y;            // column and row (floating: position)
    int TabPos;          // -1: no TabPos and no TopOfStack item
    int TopOfStack;      // when tabbed
    const char* sSizeOf; // the dock whose size w and h are
  };
  const CASE aCase[] = {
      {"L0", "LEFT", 0, 0, -1, 0, "L0"},  {"L1", "LEFT", 0, 1, -1, 0, "L1"},
      {"L2", "LEFT", 0, 2, -1, 0, "L2"},  {"R0", "RIGHT", 0, 0, -1, 0, "R0"},
      {"R1", "RIGHT", 1, 0, -1, 0, "R1"}, {"T0", "BOTTOM", 0, 0, 0, 0, "T1"},
      {"T1", "BOTTOM", 0, 0, 1, 1, "T1"}, {"T2", "BOTTOM", 0, 0, 2, 0, "T1"},
      {"B", "BOTTOM", 1, 0, -1, 0, "B"},  {"F", "FLOATING", 40, 50, -1, 0, "F"},
  };
  const CUserFile Empty;
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    CWindow* pWindow = l.Window(c.sName);
    ASSERT_TRUE(pWindow->IsOpen());
    const QString Line = pWindow->GetUserConfigStr(Empty);
    SCOPED_TRACE(Line.toStdString());
    auto Items = _Items(Line);
    EXPECT_TRUE(Line.startsWith(QString("OpenWindow=\"%1\", DockArea=").arg(c.sName)));
    EXPECT_EQ(Items["DockArea"], c.sArea);
    EXPECT_EQ(Items["x"], _Num(c.x));
    EXPECT_EQ(Items["y"], _Num(c.y));
    CDockWindow* pSizeOf = l.Dock(c.sSizeOf);
    EXPECT_EQ(Items["w"], _Num(pSizeOf->width()));
    EXPECT_EQ(Items["h"], _Num(pSizeOf->height()));
    EXPECT_GT(pSizeOf->width(), 0);
    if (c.TabPos < 0) {
      EXPECT_EQ(Items.count("TabPos"), 0u);
      EXPECT_EQ(Items.count("TopOfStack"), 0u);
    } else {
      EXPECT_EQ(Items["TabPos"], _Num(c.TabPos));
      EXPECT_EQ(Items["TopOfStack"], _Num(c.TopOfStack));
    }
    EXPECT_TRUE(Line.endsWith("FilterBarShown=0, TotalValueBarShown=0, ToolBarShown=0"));
  }
  // Hidden tab pages stand at negative positions; they report the shown page's place.
  EXPECT_LT(l.Dock("T0")->x(), 0);
  EXPECT_EQ(GetVisibleTabSibling(l.Dock("T0")), l.Dock("T1"));
  EXPECT_EQ(GetDockRowPositions(DOCK_AREA_LEFT, &l.Main).size(), 3);
  EXPECT_EQ(GetDocksInArea(DOCK_AREA_BOTTOM, &l.Main).size(), 4);
  EXPECT_EQ(GetDockColumnIndex(DOCK_AREA_RIGHT, -7, &l.Main), -1);
}

// The file written from the live layout, read back: configured values equal the live ones,
// and every dock asks for its stored size.
TEST_F(WindowSettings, WrittenLinesConfigureTheWindowsBack) {
  LAYOUT l;
  _Arrange(l);
  QStringList Lines;
  for (auto& [Name, pDock] : l.Docks)
    Lines << l.Window(Name)->GetUserConfigStr(CUserFile());
  Lines << "Breakpoint=\"main.c:3\""
        << "OpenToolbar=\"Debug\", Floating=0, x=0, y=0";
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("Board.ydebug.user");
  ASSERT_TRUE(CUserFile::Write(Path, Lines));
  const CUserFile File(Path);
  EXPECT_TRUE(File.GetLine(0).startsWith("Breakpoint="));
  EXPECT_TRUE(File.GetLine(1).startsWith("OpenToolbar="));
  for (auto& [Name, pDock] : l.Docks) {
    SCOPED_TRACE(Name.toStdString());
    CWindow* pWindow = l.Window(Name);
    pWindow->ResetUserConfig();
    EXPECT_EQ(pDock->sizeHint(), QSize(300, 300)); // nothing stored
    pWindow->ConfigureUser(File);
    EXPECT_EQ(pWindow->GetUserSettingValue(USER_SETTING_OPEN_WINDOW, true),
              (int)Util::HashStr(Name));
    for (int Id : pWindow->GetUserSettings()) {
      if (Id == USER_SETTING_OPEN_WINDOW) continue;
      EXPECT_EQ(pWindow->GetUserSettingValue(Id, true), pWindow->GetUserSettingValue(Id, false))
          << Id;
    }
    const QSize Stored(pWindow->GetUserSettingValue(USER_SETTING_W, true),
                       pWindow->GetUserSettingValue(USER_SETTING_H, true));
    EXPECT_EQ(pDock->sizeHint(),
              Stored.boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
  }
}

// Fault: with layout saving off, the kept values were looked up by an item containing the key,
// so "w" found the OpenWindow item and "y" the name "Memory 1".
TEST_F(WindowSettings, EdgeCasesOfTheWindowLine) {
  LAYOUT l;
  l.Add("Memory 1", Qt::RightDockWidgetArea);
  l.Add("Break & Tracepoints", Qt::LeftDockWidgetArea);
  CDockWindow* pClosed = l.Add("Closed", Qt::LeftDockWidgetArea);
  l.Show();
  pClosed->hide();
  CWindow* pMemory = l.Window("Memory 1");
  CWindow* pBreak = l.Window("Break & Tracepoints");
  const CUserFile File = CUserFile::FromText(
      "", "OpenWindow=\"Memory 1\", DockArea=LEFT, x=3, y=4, w=120, h=80, FilterBarShown=1\n"
          "OpenWindow=\"Breakpoints\", DockArea=BOTTOM, x=1\n"
          "OpenWindow=\"Break & Tracepoints\", DockArea=RIGHT, x=2\n"
          "OpenWindow=\"Closed\", DockArea=LEFT");

  // Alias names find the line; of several matches the first wins.
  EXPECT_EQ(pBreak->GetUserConfigLineNo(File), 1);
  EXPECT_EQ(pMemory->GetUserConfigLineNo(File), 0);
  EXPECT_EQ(l.Window("Closed")->GetUserConfigLineNo(CUserFile()), -1);

  // Layout saving off: DockArea .. TopOfStack come from the existing line, by exact key, and
  // are left out when there is none.
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_WINDOW_LAYOUT);
  EXPECT_TRUE(pMemory->IsUserSettingSaveDisabled(USER_SETTING_W));
  EXPECT_FALSE(pMemory->IsUserSettingSaveDisabled(USER_SETTING_FILTER_BAR_SHOWN));
  EXPECT_EQ(pMemory->GetUserConfigStr(File),
            "OpenWindow=\"Memory 1\", DockArea=LEFT, x=3, y=4, w=120, h=80, FilterBarShown=0, "
            "TotalValueBarShown=0, ToolBarShown=0");
  EXPECT_EQ(pMemory->GetUserConfigStr(CUserFile()),
            "OpenWindow=\"Memory 1\", FilterBarShown=0, TotalValueBarShown=0, ToolBarShown=0");
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_TABLE_LAYOUT);
  EXPECT_FALSE(pMemory->IsUserSettingSaveDisabled(USER_SETTING_W));
  EXPECT_TRUE(pMemory->GetUserConfigStr(File).contains("DockArea=RIGHT, x=0, y=0"));

  // A closed window writes no line.
  EXPECT_EQ(l.Window("Closed")->GetUserConfigStr(File), "");

  struct CASE {
    const char* sKey;   // key given
    const char* sValue; // value given
    bool Taken;         // SetUserSetting
    int Id;             // setting read back
    int Configured;     // configured value
  };
  const CASE aCase[] = {
      {"DockArea", "top", true, USER_SETTING_DOCK_AREA, 0},
      {"DockArea", "Right side", true, USER_SETTING_DOCK_AREA, 2},
      {"DockArea", "\"FLOATING\"", true, USER_SETTING_DOCK_AREA, 22},
      {"FilterBarShown", "yes", true, USER_SETTING_FILTER_BAR_SHOWN, 1},
      {"FilterBarShown", "2", true, USER_SETTING_FILTER_BAR_SHOWN, 0},
      {"ToolBarShown", "on", true, USER_SETTING_TOOL_BAR_SHOWN, 1},
      {"TopOfStack", "1", true, USER_SETTING_TOP_OF_STACK, 1},
      {"x", "abc", true, USER_SETTING_X, 0},
      {"w", "-40", true, USER_SETTING_W, -40},
      {"openwindow", "\"Memory 1\"", false, USER_SETTING_OPEN_WINDOW, 0},
      {"OpenWindow", "\"Memory 1\"", true, USER_SETTING_OPEN_WINDOW,
       (int)Util::HashStr("Memory 1")},
      {"VisibleTab", "3", false, 15, 0},
      {"DisplayFormat", "16", true, USER_SETTING_DISPLAY_FORMAT, 16},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sKey) + "=" + c.sValue);
    pMemory->ResetUserConfig();
    EXPECT_EQ(pMemory->SetUserSetting(c.sKey, c.sValue), c.Taken);
    EXPECT_EQ(pMemory->GetUserSettingValue(c.Id, true), c.Configured);
  }
  // The flags follow at once.
  pMemory->SetUserSetting("FilterBarShown", "yes");
  EXPECT_TRUE(pMemory->TestFlag(WF_FILTER_BAR_SHOWN));
  pMemory->SetUserSetting("FilterBarShown", "2");
  EXPECT_FALSE(pMemory->TestFlag(WF_FILTER_BAR_SHOWN));

  // A value holding "," is cut there, one holding "=" at it; unknown keys are skipped.
  pMemory->ResetUserConfig();
  EXPECT_EQ(pMemory->ApplyUserSettingsStr(" x = 5 , w=1,2, h=7=9, Foo=1, , y"), 4);
  EXPECT_EQ(pMemory->GetUserSettingValue(USER_SETTING_X, true), 5);
  EXPECT_EQ(pMemory->GetUserSettingValue(USER_SETTING_W, true), 1);
  EXPECT_EQ(pMemory->GetUserSettingValue(USER_SETTING_H, true), 7);
  EXPECT_EQ(pMemory->GetUserSettingValue(USER_SETTING_Y, true), 0);
  EXPECT_EQ(pMemory->GetUserSettingValue(100, true), 0);
  EXPECT_EQ(pMemory->GetUserSettingValue(-1, true), 0);
  // ConfigureUser takes the window's own line.
  pMemory->ResetUserConfig();
  pMemory->ConfigureUser(File);
  EXPECT_EQ(pMemory->GetUserSettingValue(USER_SETTING_DOCK_AREA, true), DOCK_AREA_LEFT);
  EXPECT_EQ(pMemory->GetUserSettingValue(USER_SETTING_W, true), 120);
  EXPECT_TRUE(pMemory->TestFlag(WF_FILTER_BAR_SHOWN));
}

// Qt 6's main-window layout keeps each tabbed dock's address in its tab's data; the tab index
// of a dock is found that way.
TEST_F(WindowSettings, DockTabBarsCarryTheirDocks) {
  LAYOUT l;
  CDockWindow* apDock[3];
  for (int i = 0; i < 3; ++i)
    apDock[i] = l.Add(QString("Tab%1").arg(i), Qt::RightDockWidgetArea);
  l.Main.tabifyDockWidget(apDock[0], apDock[1]);
  l.Main.tabifyDockWidget(apDock[1], apDock[2]);
  CDockWindow* pAlone = l.Add("Alone", Qt::LeftDockWidgetArea);
  l.Show();
  QList<QTabBar*> Bars;
  for (QTabBar* pBar : l.Main.findChildren<QTabBar*>())
    if (pBar->count() > 0) Bars << pBar;
  ASSERT_EQ(Bars.size(), 1);
  ASSERT_EQ(Bars[0]->count(), 3);
  for (int i = 0; i < 3; ++i) {
    const QVariant Data = Bars[0]->tabData(i);
    EXPECT_EQ(Data.toULongLong(), (qulonglong)(quintptr)apDock[i]) << i;
    EXPECT_EQ(Bars[0]->tabText(i), apDock[i]->windowTitle());
    EXPECT_EQ(GetDockTabIndex(apDock[i]), i);
  }
  EXPECT_EQ(GetDockTabIndex(pAlone), -1);
  EXPECT_EQ(GetDockTabIndex(nullptr), -1);
  QWidget Orphan;
  EXPECT_EQ(GetDockTabIndex(&Orphan), -1);
  EXPECT_EQ(GetTabifiedDocks(apDock[0]).size(), 2);
  EXPECT_TRUE(GetTabifiedDocks(pAlone).isEmpty());
  EXPECT_EQ(GetDockArea(pAlone), DOCK_AREA_LEFT);
}

TEST_F(WindowSettings, DockSizeHintAndTitle) {
  LAYOUT l;
  CDockWindow* pDock = l.Add("Sized", Qt::RightDockWidgetArea);
  CWindow* pWindow = l.Window("Sized");
  struct CASE {
    const char* sLine; // the window's settings
    QSize Hint;        // sizeHint; -1 the screen's available size
  };
  const QSize Screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  const CASE aCase[] = {
      {"w=412, h=250", QSize(412, 250)}, {"w=412", QSize(300, 300)},
      {"h=9", QSize(300, 300)},          {"w=0, h=0", QSize(300, 300)},
      {"w=-5, h=100", QSize(300, 300)},  {"w=100000, h=90000", Screen},
      {"w=1, h=1", QSize(1, 1)},
  };
  for (const CASE& c : aCase) {
    pWindow->ResetUserConfig();
    pWindow->ApplyUserSettingsStr(c.sLine);
    EXPECT_EQ(pDock->sizeHint(), c.Hint) << c.sLine;
  }
  l.Show();
  const QSize Min = GetDockTitleMinSize(pDock);
  EXPECT_EQ(Min.height(), 38);
  QFont Bold = pDock->font();
  Bold.setBold(true);
  EXPECT_EQ(Min.width(), QFontMetrics(Bold).horizontalAdvance("Sized----"));
  EXPECT_EQ(pDock->minimumSize(), Min);
  EXPECT_EQ(GetDockWindowSetting(nullptr, USER_SETTING_W), 0);
  // The answer depends on the style; it must not crash and must be stable.
  EXPECT_EQ(IsDockSeparatorDrawn(pDock), IsDockSeparatorDrawn(pDock));
}

// The screen rule as a pure function over sets of screens.
TEST(KeepOnScreen, FramesAndScreenSets) {
  const QRect Primary(0, 0, 1000, 800);
  const QRect Second(1000, 0, 800, 600);
  const QRect Frame(0, 0, 200, 100);
  const QPoint Centre = Primary.center() - QPoint(100, 50);
  struct CASE {
    const char* sWhat;
    QPoint At;          // frame's top left
    QList<QRect> Areas; // screens' available areas
    QPoint To;          // resulting top left
  };
  const CASE aCase[] = {
      {"inside the primary", {50, 60}, {Primary}, {50, 60}},
      {"outside every screen", {-5000, 10}, {Primary, Second}, Centre},
      {"30 x 30 showing", {970, 770}, {Primary}, {970, 770}},
      {"29 wide showing", {971, 770}, {Primary}, Centre},
      {"29 high showing", {970, 771}, {Primary}, Centre},
      {"on the second screen", {1200, 100}, {Primary, Second}, {1200, 100}},
      {"where the second screen was", {1200, 100}, {Primary}, Centre},
      {"across both screens", {900, 50}, {Primary, Second}, {900, 50}},
      {"below the second screen", {1200, 650}, {Primary, Second}, Centre},
      {"no screens", {10, 10}, {}, Centre},
  };
  for (const CASE& c : aCase)
    EXPECT_EQ(KeepRectOnScreens(Frame.translated(c.At), c.Areas, Primary), c.To) << c.sWhat;
}

// Run with the offscreen platform set up with two screens side by side: a floating dock on
// the second screen stays there when shown and when the screens change; one outside both is
// centred on the primary screen.
TEST_F(WindowSettings, TwoScreensKeepAFloatingDockOnTheSecond) {
  const QList<QScreen*> Screens = QGuiApplication::screens();
  if (Screens.size() < 2) GTEST_SKIP() << "one screen: the two-screen run covers this";
  const QRect Primary = QGuiApplication::primaryScreen()->availableGeometry();
  QRect Other;
  for (QScreen* pScreen : Screens)
    if (pScreen != QGuiApplication::primaryScreen()) Other = pScreen->availableGeometry();
  LAYOUT l;
  CDockWindow* pDock = l.Add("Float", Qt::RightDockWidgetArea);
  l.Show();
  pDock->setFloating(true);
  pDock->resize(200, 100);
  const struct {
    const char* sWhat;
    QPoint At;    // frame position before showing
    bool Centred; // moved to the primary screen's centre
  } aCase[] = {
      {"on the second screen", Other.topLeft() + QPoint(50, 50), false},
      {"outside both", QPoint(-9000, -9000), true},
      {"on the primary", Primary.topLeft() + QPoint(20, 20), false},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    pDock->hide();
    pDock->move(c.At);
    pDock->show();
    pDock->OnScreenCountChanged();
    const QRect After = pDock->frameGeometry();
    if (c.Centred) {
      EXPECT_LE((After.center() - Primary.center()).manhattanLength(), 2);
    } else {
      EXPECT_EQ(After.topLeft(), c.At);
    }
  }
}

} // namespace
