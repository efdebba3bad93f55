// Internals of the window helpers for white-box tests.
#pragma once

#include "core/types.h"

// The wheel accumulator's sum, and setting it (tests start from 0).
I32 WINHELPERS_GetWheelSum();
void WINHELPERS_SetWheelSum(I32 Sum);
// The rule of IsSessionInfoSaveDisabled over the preference's state.
bool WINHELPERS_SessionSaveDisabled(bool HasValue, U32 Value, U32 Flags);
