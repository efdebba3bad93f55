// The selected backtrace position, shared by every window: it links the instruction trace to
// the code windows. Position 0 is the current PC, n > 0 the n-th most recent traced
// instruction, a negative position none. GUI thread only.
#pragma once

#include "core/types.h"

// The selection.
struct BACKTRACE_SELECTION {
  I64 Position; // negative: none; 0: the current PC; n > 0: trace entry n - 1
  U64 Addr;     // the address of the position; all ones when there is none
  bool Valid;   // Addr is an address
};

// Stores the position and looks up its address: the device's current PC for 0, else entry
// n - 1 of the instruction trace (a marker entry, 0xFFFFFFF0 and above, or an entry beyond the
// trace gives all ones, not valid).
void SelectBacktracePosition(I64 Position);
BACKTRACE_SELECTION GetBacktraceSelection();
// Set by the main window when it takes over a selection; ResetAppearance clears it.
void SetBacktraceSyncActive(bool Active);
// The flag is set and the preference PREF_TRACE_SYNC_WITH_CODE is not 0.
bool IsBacktraceSyncActive();
