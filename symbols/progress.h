// PROGRESS_: the progress display of long file operations.
//
// The status bar shows the progress once the GUI installs its callbacks; until then, and
// after null is installed, every call does nothing. Ranges and values are 32-bit, as the
// bar takes them.
#pragma once

#include <QString>

#include "core/types.h"

typedef void PROGRESS_START_FUNC(int Minimum, int Maximum, const QString& Text);
typedef void PROGRESS_SET_VALUE_FUNC(int Value);
typedef void PROGRESS_END_FUNC();

// The display's callbacks; a null member leaves that step silent.
struct PROGRESS_FUNCS {
  PROGRESS_START_FUNC* pfStart;        // text set, range set, value = minimum, bar shown
  PROGRESS_SET_VALUE_FUNC* pfSetValue; // value set
  PROGRESS_END_FUNC* pfEnd;            // value = maximum, progress ended
};

// Installs a copy of the callbacks; null makes the progress silent again.
void PROGRESS_SetFuncs(const PROGRESS_FUNCS* pFuncs);

void PROGRESS_Start(int Minimum, int Maximum, const QString& Text);
void PROGRESS_SetValue(int Value);
void PROGRESS_End();
