// The timeline window through the real main window: the "Timeline" row makes the window
// (Window.Show and the window action), the dock shows it, and the window carries the main
// form's F9 breakpoint commands so their shortcuts work while it has the focus.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "app/CMainWindow.h"
#include "gui/framework/CDockWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "script/action.h"
#include "tests/app/mainwindow_test_util.h"

namespace {

CMainWindow* _Main() {
  return TEST_MainWindow("gui_timeline_window_main_test");
}

} // namespace

TEST(TimelineWindowInMainWindow, TimelineRowOpensTheWindow) {
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  EXPECT_EQ(CTimelineWindow::GetIfCreated(), nullptr) << "made on first use";
  ASSERT_EQ(TEST_RunCommandSlot(_Main(), "Window.Show", {"Timeline"}), QString());
  CTimelineWindow* pWin = CTimelineWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr) << "the row's create function makes the window";
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->isVisible(); }, 10000));
  QWidget* pDock = pWin->GetDock();
  ASSERT_NE(pDock, nullptr);
  EXPECT_EQ(pDock->objectName(), "Timeline");
  EXPECT_TRUE(pDock->isVisible());
  EXPECT_TRUE(pDock->isAncestorOf(pWin));
  EXPECT_EQ(CTimelineWindow::GetInstance(), pWin);
  // The window-local breakpoint commands 368 and 369, F9 each (the command's shortcut).
  const struct {
    const char* sName;
    int Id;
  } aCommands[] = {{"actionBPSet", 368}, {"actionBPClear", 369}};
  for (const auto& c : aCommands) {
    const int Id = ACTION_FindByObjectName(QLatin1String(c.sName));
    EXPECT_EQ(Id, c.Id) << c.sName;
    QAction* p = ACTION_GetQAction(Id);
    ASSERT_NE(p, nullptr) << c.sName;
    EXPECT_TRUE(pWin->actions().contains(p)) << c.sName;
    EXPECT_EQ(ACTION_GetShortcut(Id), "F9") << c.sName;
  }
  // The painters paint into the dock.
  EXPECT_TRUE(pWin->Form().graphPainterData->isVisible());
  EXPECT_TRUE(pWin->Form().timelinePainter->isVisible());
}
