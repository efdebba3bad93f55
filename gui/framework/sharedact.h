// SHAREDACT: the shown state of the command actions that several windows set. The main window's
// pass gives each action its default; a window's pass states what the action should show for
// that window's selection. One rule decides, whatever the order of the passes: the wish of the
// window with the focus, where it stated one; else the main window's default; else, while the
// main window has given none, the last wish stated. The action is set only when that outcome
// differs from what it shows.
#pragma once

class CWindow;

// pWindow's wish for command Id's action (it is kept until the window is destroyed).
void SHAREDACT_SetVisible(CWindow* pWindow, int Id, bool Visible);
// The main window's default for command Id's action.
void SHAREDACT_SetDefaultVisible(int Id, bool Visible);
// The window that holds the focus changed: pWindow gained it (Gained) or lost it; LostToWindow:
// it went to another window, which tells its gain itself.
void SHAREDACT_OnFocusChanged(CWindow* pWindow, bool Gained, bool LostToWindow);
