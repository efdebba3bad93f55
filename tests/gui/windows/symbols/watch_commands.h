// The watched-item commands Edit.RefreshRate and Edit.MemZone bound once per test program, as
// the main window's slots run them: on the watch window a test names as the active one, with
// the console echo. The registry keeps the first actions bound, so every suite of the program
// shares this binding and only changes the window and host it acts on.
#pragma once

#include <QAction>
#include <QWidget>

#include "gui/windows/symbols/CWatchWindow.h"
#include "gui/windows/symbols/windowcmd.h"
#include "script/action.h"
#include "script/cmdecho.h"

inline CWatchWindow* g_pActiveWatch = nullptr;           // the active watch window of the commands
inline WINDOWCMD_HOST g_WatchHost{nullptr, {}, nullptr}; // the windows they may name

inline void WATCHTEST_BindItemCommands() {
  static QWidget* pCommands = nullptr;
  if (pCommands != nullptr) {
    // A suite that set the table up again unbound them: bound anew.
    const QList<QAction*> Actions = pCommands->actions();
    if (ACTION_GetQAction(ACTION_FindByObjectName("actionEditMemZone")) != Actions.value(1))
      ACTION_LinkWidgetActions(pCommands);
    return;
  }
  pCommands = new QWidget; // lives as long as the process, as the registry's binding does
  const struct {
    const char* sAction;
    int (*pfCmd)(const WINDOWCMD_HOST&, CWindow*);
  } aCommand[] = {{"actionEditRefreshRate", WINDOWCMD_RefreshRate},
                  {"actionEditMemZone", WINDOWCMD_MemZone}};
  for (const auto& Row : aCommand) {
    QAction* pAction = new QAction(pCommands);
    pAction->setObjectName(Row.sAction);
    pCommands->addAction(pAction);
    auto pfCmd = Row.pfCmd;
    QObject::connect(pAction, &QAction::triggered, pCommands, [pfCmd, pAction] {
      CMDECHO_OnActionTriggered(pAction);
      pfCmd(g_WatchHost, g_pActiveWatch);
      CMDECHO_OnActionPerformed(pAction);
    });
  }
  ACTION_LinkWidgetActions(pCommands);
}
