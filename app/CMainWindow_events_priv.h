// Internals of the main window's reactions to target events, for white-box tests: the clock
// of the delayed after-halt processing.
#pragma once

#include "core/types.h"

// The monotonic millisecond clock of the after-halt delay; null restores the steady clock.
typedef I64 MAINWIN_CLOCK_FUNC();
void MAINWIN_SetClock(MAINWIN_CLOCK_FUNC* pfClock);
// The clock's time in milliseconds.
I64 MAINWIN_Now();
