// COMBOCHOICE_: one choice per user decision on a drop-down whose every selection is costly
// (a sampling frequency change stops and restarts the trace). Typing into a focused, closed
// drop-down selects each item the keyboard search passes ("1 kHz" on the way to "10 kHz"); such
// selections are applied once the search has settled. GUI thread only.
#pragma once

#include <functional>

class QComboBox;

// Watches the drop-down's key presses (once, at construction).
void COMBOCHOICE_Watch(QComboBox* pCombo);
// When a key press on the watched drop-down made the selection and its list is closed, (re)arms a
// single-shot timer of the keyboard search interval that runs pfApply, and returns true; otherwise
// drops a pending choice and returns false (the caller applies at once).
bool COMBOCHOICE_Defer(QComboBox* pCombo, std::function<void()> pfApply);
// Whether a choice of the drop-down waits.
bool COMBOCHOICE_IsPending(const QComboBox* pCombo);
