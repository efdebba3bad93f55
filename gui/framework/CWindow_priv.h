// The window base's one entrance to Update at a stop, counted per window: the halt rule
// (HandleHalt) and the main window's refresh of every window enter here, and tests read how
// often each window's Update was entered.
#pragma once

#include "core/types.h"

class CWindow;

// Calls pWindow->Update(PC, StatusPC) and counts the entry.
void WINDOW_EnterUpdate(CWindow* pWindow, U64 PC, U8 StatusPC);
// How often pWindow's Update was entered through WINDOW_EnterUpdate.
int WINDOW_GetUpdateEntries(const CWindow* pWindow);
