// WINDOWCMD_: the bodies of the window commands that add, insert and remove items of a
// model-view window (Window.Add, Window.Insert, Window.Remove), act on a named window as a
// whole (Window.ExpandAll, Window.CollapseAll, Window.Clear, Window.SetDisplayFormat,
// Window.Export) and set one item's display format (Edit.DisplayFormat), and the window
// lookups by text and by focus that they share. The main
// window runs them from its action slots with its own widget and window list; each reads the
// command's arguments and sets its result.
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
// The debug window that holds the keyboard focus: the first CWindow above the focus widget,
// below its top-level window; null when nothing has the focus.
CWindow* WINDOWCMD_GetFocusWindow();
// Gives the item of that name (CModelViewWindow::FindItem, case-sensitive) the display format
// and notifies its row when the format changed: 0 set or already set, -1 not a model-view
// window or no such item.
int WINDOWCMD_ApplyItemDisplayFormat(CWindow* pWindow, const QString& Name, int Format);
// The commands: 0, or -1 with the action's result text set.
int WINDOWCMD_Add(const WINDOWCMD_HOST& Host);
int WINDOWCMD_Insert(const WINDOWCMD_HOST& Host);
int WINDOWCMD_Remove(const WINDOWCMD_HOST& Host);
int WINDOWCMD_ExpandAll(const WINDOWCMD_HOST& Host);
int WINDOWCMD_CollapseAll(const WINDOWCMD_HOST& Host);
// Window.Clear (window): only a window whose contents the user may change.
int WINDOWCMD_Clear(const WINDOWCMD_HOST& Host);
// Window.SetDisplayFormat (window, format name or number): the whole window's format.
int WINDOWCMD_SetDisplayFormat(const WINDOWCMD_HOST& Host);
// Window.Export (window, file path): the path's macros expanded; a non-empty path that is no
// valid file path is refused; a failed export fails the command with the window's error text.
int WINDOWCMD_Export(const WINDOWCMD_HOST& Host);
// Edit.DisplayFormat (item or window name, format name or number): the item in the focused
// window, else the window of that name as a whole, else the item in any window of the list.
int WINDOWCMD_DisplayFormat(const WINDOWCMD_HOST& Host);
// Edit.RefreshRate (item or window name, rate: "off" in any case, else a speed text): the item
// of that name in the active watch window (pActiveWatch), else the window of that name as a
// whole.
int WINDOWCMD_RefreshRate(const WINDOWCMD_HOST& Host, CWindow* pActiveWatch);
// Edit.MemZone (item name, zone name): the zone, as given, in the memory-zone role of the item
// of that name in the active watch window.
int WINDOWCMD_MemZone(const WINDOWCMD_HOST& Host, CWindow* pActiveWatch);
