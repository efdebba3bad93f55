// SHAREDACT: the shown state of the command actions that several windows set. The main window's
// pass gives each action its default; a window's pass states what the action should show for
// that window's selection. One rule decides, whatever the order of the passes: the wish of the
// window with the focus, where it stated one; else the main window's default; else, while the
// main window has given none, the last wish stated. The action is set only when that outcome
// differs from what it shows.
//
// Their arguments follow the same owner: a window's pass states the arguments for its selection,
// and they become the action's while that window has the focus. The main window gives these
// commands none, so while no window with arguments for the action has the focus they stay as
// they are; while the main window has given the action no default (a window on its own), the
// last arguments stated are set.
#pragma once

#include <QVariantList>

class CWindow;

// pWindow's wish for command Id's action (it is kept until the window is destroyed).
void SHAREDACT_SetVisible(CWindow* pWindow, int Id, bool Visible);
// pWindow's arguments for command Id's action (kept like its wishes); none clears the
// arguments and the result text.
void SHAREDACT_SetArgs(CWindow* pWindow, int Id, const QVariantList& Args);
// The main window's default for command Id's action.
void SHAREDACT_SetDefaultVisible(int Id, bool Visible);
// The window that holds the focus changed: pWindow gained it (Gained) or lost it; LostToWindow:
// it went to another window, which tells its gain itself.
void SHAREDACT_OnFocusChanged(CWindow* pWindow, bool Gained, bool LostToWindow);
