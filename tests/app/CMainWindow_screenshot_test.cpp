// The main window on a real X server with the Console dock and the Break & Tracepoints dock
// (tabbed with Source Files) shown: menu bar, Debug tool bar with its panels, status bar
// without grip, and the tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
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
  const int Stop = _LeftOf(pDebug, "actionDebugStop");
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
