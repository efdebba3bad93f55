// Shared set-up of the console tests: a main-window stand-in that owns the Window and Edit
// commands the console's menu and actions run, with the console docked in it.
#pragma once

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <memory>

#include "core/sysvar.h"
#include "gui/framework/CDockWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/console/CConsoleWindow_priv.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "tests/gui/framework/standinmain.h"

// The stand-in main window with Edit.Copy, Edit.SelectAll, Edit.Preference and Help.Commands
// bound as the main window binds them, and the console docked as "ConsoleWindow".
class CConsoleMain {
public:
  CConsoleMain() {
    pMain = std::make_unique<CStandInMain>();
    _Bind("actionEditCopy",
          [this]() { QApplication::clipboard()->setText(pConsole->GetSelectedText()); });
    _Bind("actionEditSelectAll", [this]() { pConsole->SelectAll(); });
    _Bind("actionEditPreference", []() { ACTION_EditPreference(); });
    _Bind("actionHelpCommands", [this]() { pConsole->PrintCommandHelp(); });
    pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("ConsoleWindow");
    pDock->setWindowTitle("Console");
    pConsole = CConsoleWindow::CreateInstance(pDock);
    pDock->setWidget(pConsole);
    pMain->addDockWidget(Qt::BottomDockWidgetArea, pDock);
    ACTION_LinkWidgetActions(pMain.get());
    ACTION_LinkWidgetActions(pConsole);
    for (int Id : {19, 20, 21, 74})
      ACTION_SetEnabled(Id, true);
  }
  ~CConsoleMain() {
    pMain.reset(); // the console goes with its dock
    SYSVAR_SetInt(PREF_SHOW_TIMESTAMPS_CONSOLE, 0);
  }

  std::unique_ptr<CStandInMain> pMain; // owns the dock and the console
  CDockWindow* pDock = nullptr;        // "ConsoleWindow"
  CConsoleWindow* pConsole = nullptr;  // the console

private:
  template <typename F> void _Bind(const char* sName, F Slot) {
    QAction* pAction = new QAction(pMain.get());
    pAction->setObjectName(sName);
    pMain->addAction(pAction);
    pMain->ConnectAction(pAction, pAction, Slot);
  }
};
