// WINDOWCMD_: the bodies of the window commands that add, insert and remove items of a
// model-view window (Window.Add, Window.Insert, Window.Remove), and the window lookup by text
// that the window commands share. The main window runs them from its action slots with its
// own widget and window list; each reads the command's arguments and sets its result.
#pragma once

#include <QList>
#include <QString>

#include "core/types.h"

class CWindow;
class QWidget;

// Services of the main window that the commands need; null entries do nothing.
struct WINDOWCMD_HOST {
  QWidget* pMain;          // the main window: its CWindow descendants are candidates
  QList<CWindow*> Windows; // the main window's window list
  void (*pfShowWindow)(CWindow* pWindow, bool Focus); // shows a window that is not open
};

// The window a text names (one pair of double quotes removed): with VisibleOnly only visible
// windows; without it a hidden match is preferred to a visible one. Null when none matches.
CWindow* WINDOWCMD_FindWindow(const WINDOWCMD_HOST& Host, const QString& Text, bool VisibleOnly);
// The commands: 0, or -1 with the action's result text set.
int WINDOWCMD_Add(const WINDOWCMD_HOST& Host);
int WINDOWCMD_Insert(const WINDOWCMD_HOST& Host);
int WINDOWCMD_Remove(const WINDOWCMD_HOST& Host);
