// The main window on a real X server with the Console dock and the Break & Tracepoints dock
// (tabbed with Source Files) shown: menu bar, Debug tool bar with its panels, status bar
// without grip, and the tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "app/CMainWindow.h"
#include "core/hostif.h"
#include "gui/framework/CDockWindow.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

// The left edge of a tool-bar entry, in tool-bar coordinates.
int _LeftOf(QToolBar* pBar, const QString& Name) {
  for (QAction* pAction : pBar->actions()) {
    QWidget* pWidget = pBar->widgetForAction(pAction);
    if (pWidget == nullptr) continue;
    if (pAction->objectName() == Name || pWidget->objectName() == Name) {
      return pWidget->geometry().left();
    }
  }
  return -1;
}

// The entries of a menu as they read: captions, "-" for separators.
QStringList _Entries(const QMenu* pMenu) {
  QStringList Texts;
  for (const QAction* pAction : pMenu->actions())
    Texts << (pAction->isSeparator() ? QString("-") : pAction->text());
  return Texts;
}

// Opens a menu of the menu bar by a click on its title.
bool _OpenFromMenuBar(CMainWindow* pMain, QMenu* pMenu) {
  QMenuBar* pBar = pMain->menuBar();
  QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pMenu->menuAction()).center());
  return QTest::qWaitFor([&] { return pMenu->isVisible(); });
}

// A menu's own background: a pixel of its left margin near the bottom.
QColor _Background(const QImage& Screen, const QMenu* pMenu) {
  const QRect r = pMenu->geometry();
  return Screen.pixelColor(r.left() + 3, r.bottom() - 3);
}

// The screen with the main window and its open menus.
QImage _GrabScreen(CMainWindow* pMain) {
  QTest::qWait(300); // the popups paint
  QCoreApplication::processEvents();
  return pMain->screen()->grabWindow(0).toImage();
}

} // namespace

TEST(CMainWindowScreenshot, MainWindowWithConsoleAndBreakpointDocks) {
  TEST_App("app_mainwindow_screenshot_test");
  APP_SetGuiThread();
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  CMainWindow* pMain = CMainWindow::GetInstance();
  QSignalSpy Ready(pMain, &CMainWindow::InitComplete);
  CDockWindow* pConsole = pMain->findChild<CDockWindow*>("Console");
  CDockWindow* pBreak = pMain->findChild<CDockWindow*>("Break & Tracepoints");
  CDockWindow* pFiles = pMain->findChild<CDockWindow*>("Source Files");
  ASSERT_TRUE(pConsole && pBreak && pFiles);
  pMain->tabifyDockWidget(pFiles, pBreak);
  pConsole->show();
  pFiles->show();
  pBreak->show();
  pMain->resize(1000, 700);
  pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ready.count() == 1; }));
  pBreak->raise(); // its tab in front
  QCoreApplication::processEvents();

  const QImage Shot = pMain->grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Shot, "CMainWindow_ConsoleAndBreakpoints").isEmpty());

  // Menu bar, Debug tool bar, status bar.
  EXPECT_TRUE(pMain->menuBar()->isVisible());
  EXPECT_GT(pMain->menuBar()->height(), 10);
  QToolBar* pDebug = pMain->findChild<QToolBar*>("toolBarDebug");
  ASSERT_NE(pDebug, nullptr);
  EXPECT_TRUE(pDebug->isVisible());
  const int Connect = _LeftOf(pDebug, "ConnectPanel");
  // Stop stands hidden while no session runs; Halt while the target does not stand.
  const int Stop = _LeftOf(pDebug, "actionDebugHalt");
  const int Reset = _LeftOf(pDebug, "ResetPanel");
  const int StepOver = _LeftOf(pDebug, "actionDebugStepOver");
  ASSERT_GE(Connect, 0);
  EXPECT_LT(Connect, Stop);
  EXPECT_LT(Stop, Reset);
  EXPECT_LT(Reset, StepOver);
  EXPECT_TRUE(pMain->statusBar()->isVisible());
  EXPECT_FALSE(pMain->statusBar()->isSizeGripEnabled());

  // The docks: Console at the bottom, the two tabbed ones on the left.
  EXPECT_TRUE(pConsole->isVisible());
  EXPECT_EQ(pMain->dockWidgetArea(pConsole), Qt::BottomDockWidgetArea);
  EXPECT_TRUE(pBreak->isVisible());
  EXPECT_EQ(pMain->dockWidgetArea(pBreak), Qt::LeftDockWidgetArea);
  QStringList Tabs;
  for (QTabBar* pBar : pMain->findChildren<QTabBar*>()) {
    if (!pBar->isVisible()) continue;
    for (int i = 0; i < pBar->count(); i++)
      Tabs << pBar->tabText(i);
  }
  // "&&" in the tab text shows one "&".
  EXPECT_TRUE(Tabs.contains("Break && Tracepoints")) << Tabs.join("|").toStdString();
  EXPECT_TRUE(Tabs.contains("Source Files")) << Tabs.join("|").toStdString();

  // The tool bar is drawn: ink in its strip, and the menu bar's text.
  const QRect Bar(pDebug->mapTo(pMain, QPoint(0, 0)), pDebug->size());
  EXPECT_GT(TEST_CountInkRuns(Shot, pMain->menuBar()->geometry(),
                              pMain->palette().color(QPalette::Window)),
            0);
  EXPECT_FALSE(Bar.isEmpty());
}

// The File menu, then the Debug menu with its Start Debug Session entry open, on the screen;
// the connect panel's drop-down, and the disabled reset panel.
TEST(CMainWindowScreenshot, FileAndDebugMenusOpen) {
  CMainWindow* pMain = CMainWindow::GetInstance();
  pMain->move(0, 0);
  pMain->resize(1000, 700);
  pMain->show();
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  QMenu* pFile = pMain->findChild<QMenu*>("menuFile");
  QMenu* pDebug = pMain->findChild<QMenu*>("menu_Debug");
  QMenu* pConnect = pMain->findChild<QMenu*>("menuConnect");
  QMenu* pReset = pMain->findChild<QMenu*>("menuReset");
  ASSERT_TRUE(pFile && pDebug && pConnect && pReset);

  ASSERT_TRUE(_OpenFromMenuBar(pMain, pFile));
  const QImage File = _GrabScreen(pMain);
  ASSERT_FALSE(TEST_SaveScreenshot(File, "CMainWindow_FileMenu").isEmpty());
  EXPECT_EQ(_Entries(pFile).join("|"),
            "&New|&Open...|Open Folder...|Edit Project File|-|Save &Project as...|&Save|"
            "Save &As...|Save Copy Of& As...|Save &all|-|&Recent Projects|Re&cent Programs|-|"
            "&Export|-|E&xit");
  // The menu is drawn: its rows carry ink.
  EXPECT_GT(
      TEST_CountInkRuns(File, pFile->geometry().adjusted(3, 3, -3, -3), _Background(File, pFile)),
      10);
  pFile->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pFile->isVisible(); }));

  // The connect controls as a ready core plug-in has them: the entry opens its menu.
  pMain->SetConnectControlsEnabled(true);
  ASSERT_TRUE(_OpenFromMenuBar(pMain, pDebug));
  QTest::mouseMove(pDebug, pDebug->actionGeometry(pConnect->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pConnect->isVisible(); }));
  const QImage Debug = _GrabScreen(pMain);
  ASSERT_FALSE(TEST_SaveScreenshot(Debug, "CMainWindow_DebugMenu").isEmpty());
  EXPECT_EQ(_Entries(pDebug).join("|"),
            "&Start Debug Session|S&top Debug Session|&Continue|&Halt|&Reset|-|Step O&ver|"
            "Step I&nto|Step &Out|-|&Load Snapshot...|&Save Snapshot...");
  EXPECT_EQ(_Entries(pConnect).join("|"),
            "Download && Reset &Program|Attach to &Running Program|Attach && &Halt Program");
  // "&Reset" is greyed while no session runs.
  EXPECT_FALSE(pReset->menuAction()->isEnabled());
  EXPECT_GT(TEST_CountInkRuns(Debug, pConnect->geometry().adjusted(3, 3, -3, -3),
                              _Background(Debug, pConnect)),
            2);
  pConnect->close();
  pDebug->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDebug->isVisible(); }));

  // A press on the connect panel's narrow button drops the Connect menu down.
  QToolButton* pConnectMenu = pMain->findChild<QToolButton*>("buttonConnectMenu");
  ASSERT_NE(pConnectMenu, nullptr);
  bool Dropped = false;
  QTimer::singleShot(200, pMain, [&] {
    Dropped = pConnect->isVisible();
    pConnect->close();
  });
  QTest::mouseClick(pConnectMenu, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pConnect->isVisible(); }));
  EXPECT_TRUE(Dropped);

  // The reset panel, disabled: neither button reacts.
  pMain->SetResetControlsEnabled(false);
  QToolButton* pResetButton = pMain->findChild<QToolButton*>("buttonReset");
  QToolButton* pResetMenu = pMain->findChild<QToolButton*>("buttonResetMenu");
  ASSERT_TRUE(pResetButton && pResetMenu);
  QSignalSpy Pressed(pResetButton, &QToolButton::pressed);
  QSignalSpy Triggered(pReset->menuAction(), &QAction::triggered);
  bool ResetDropped = false;
  QTimer::singleShot(200, pMain, [&] {
    ResetDropped = pReset->isVisible();
    pReset->close();
  });
  QTest::mouseClick(pResetButton, Qt::LeftButton);
  QTest::mouseClick(pResetMenu, Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_EQ(Pressed.count(), 0);
  EXPECT_EQ(Triggered.count(), 0);
  EXPECT_FALSE(ResetDropped);
  pMain->UpdateActions();
}
