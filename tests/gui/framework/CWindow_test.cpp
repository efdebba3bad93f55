// Windows announce every command before and after its slot; the console echoes through them.
#include <gtest/gtest.h>

#include "gui/framework/CWindow.h"
#include "script/action.h"
#include "script/cmdecho.h"
#include "tests/support/test_app.h"

namespace {

// A window with one command whose slot records the order of events.
class CTestWindow : public CWindow {
public:
  CTestWindow() {
    pAction = new QAction(this);
    pAction->setObjectName("actionDebugSetResetMode");
    // ConnectAction, not a plain connect, ties the slot to the command, so that the window can
    // emit ActionTriggered before OnRun and ActionPerformed after it.
    ConnectAction(pAction, this, &CTestWindow::OnRun);
    // Comparing the pointer checks which action is announced: a different one would record
    // "before?" and fail the comparison of the event list.
    connect(this, &CWindow::ActionTriggered,
            [this](QAction* p) { aEvents.push_back(p == pAction ? "before" : "before?"); });
    connect(this, &CWindow::ActionPerformed,
            [this](QAction* p) { aEvents.push_back(p == pAction ? "after" : "after?"); });
  }
  // The arguments are read while the command runs, under 53, the number the test's table row
  // starts with; Debug.SetResetMode(2) gives "slot 2".
  void OnRun() { aEvents.push_back("slot " + ACTION_GetArgs(53).join(",").toStdString()); }

  QAction* pAction;
  std::vector<std::string> aEvents;
};

// At file scope because the sink is a plain function and cannot capture a local.
std::vector<QString> _aLines;
void _Sink(const QString& Line, I32) {
  _aLines.push_back(Line);
}

} // namespace

TEST(CWindow, CommandsAreAnnouncedAroundTheirSlotAndEchoed) {
  TEST_App("gui_framework_test");
  // The row of Debug.SetResetMode as the command list gives it.
  const GUI_ACTION Row = {53,
                          1,
                          0,
                          0,
                          1,
                          0,
                          0,
                          0,
                          nullptr,
                          "",
                          "__api__ int Debug.SetResetMode (int Mode);",
                          "Mode",
                          "Sets the reset mode",
                          "",
                          "actionDebugSetResetMode",
                          nullptr,
                          16};
  ACTION_InstallTable(&Row, 1);
  CMDECHO_SetLineSink(&_Sink);
  CTestWindow Window;
  EXPECT_FALSE(Window.IsUpdating());
  // The window's action has the same object name as the row, "actionDebugSetResetMode", and the
  // table is already installed at this point.
  ACTION_LinkWidgetActions(&Window);
  QObject::connect(&Window, &CWindow::ActionTriggered, &CMDECHO_OnActionTriggered);
  QObject::connect(&Window, &CWindow::ActionPerformed, &CMDECHO_OnActionPerformed);

  EXPECT_EQ(CMDECHO_ExecuteCommand("Debug.SetResetMode(2)"), 1);
  EXPECT_EQ(Window.aEvents, (std::vector<std::string>{"before", "slot 2", "after"}));
  // Two handlers are connected, yet exactly one line is expected, in the echo's own spacing and
  // with a semicolon.
  EXPECT_EQ(_aLines, std::vector<QString>{"Debug.SetResetMode (2);"});
  EXPECT_FALSE(ACTION_GetQAction(53)->data().isValid()); // cleared after the run (C)

  // Takes the sink and the local row out of use before the test returns.
  CMDECHO_SetLineSink(nullptr);
  ACTION_InstallTable(nullptr, 0);
}
