// CBreakpoint: one code breakpoint as the breakpoint window keeps it: at an address or on a
// source line, with its condition, skip count and task filter. A plain value, copied freely;
// GUI thread only.
#pragma once

#include <QString>

#include "core/const.h"
#include "core/srcloc.h"
#include "core/types.h"

class CBreakpoint {
public:
  U64 Addr = ~0ULL;                // code address; all ones for a source-location breakpoint
  CSrcLoc Loc;                     // source location; invalid for an address breakpoint
  I32 PermittedImpl = BP_TYPE_ANY; // BP_TYPES the user permits
  I32 ActualImpl = BP_TYPE_HARD;   // BP_TYPES the target uses
  I32 State = BP_STATE_OFF;        // BP_STATES
  U64 HitCount = 0;                // hits the device counted at Addr
  U64 LastCondValue = ~0ULL;       // condition value of the previous evaluation; all ones none
  QString Condition;               // C expression that must hold (or change)
  QString TaskName;                // task id or name; empty: any task
  bool TriggerOnChange = false;    // trigger when the value changes, not when it is non-zero
  bool ReloadSkip = false;         // the skip count restarts after each examined hit
  I32 SkipCount = 0;               // hits to skip; 0 or less none
  bool IsDerived = false;          // an address of a source-location breakpoint

  CBreakpoint() = default;
  CBreakpoint(U64 Address, I32 BPState, I32 Permitted)
      : Addr(Address), PermittedImpl(Permitted), State(BPState) {}
  explicit CBreakpoint(const CSrcLoc& Location) : Loc(Location) {}

  // A valid source location or an address other than all ones.
  bool HoldsSomething() const { return Loc.IsValid() || Addr != ~0ULL; }
  // Whether a condition, task filter or skip count makes the device ask at a hit.
  bool HasCondition() const { return !Condition.isEmpty() || !TaskName.isEmpty() || SkipCount > 0; }
  // Whether the task filter lets the current halt through. Without an RTOS view every task
  // matches.
  bool IsTaskMatch() const;
  // Whether the condition is met at the current halt; updates LastCondValue. A condition that
  // does not parse, or whose value cannot be read, is met; one whose evaluation fails is not.
  bool EvalCondition();
  // Whether a hit with this HitCount is examined, given SkipCount and ReloadSkip.
  bool IsHitExamined() const;
};

// The key of the source map: file number and line, ordered by them. Two lines of two files
// never share a key (file numbers are hashes, so a key folded into one integer could).
struct BPSRC_KEY {
  U32 FileNo; // CSrcLoc::FileNo
  U32 Line;   // CSrcLoc::Line
  static BPSRC_KEY Of(const CSrcLoc& Loc) { return BPSRC_KEY{Loc.FileNo, Loc.Line}; }
  bool operator<(const BPSRC_KEY& o) const {
    return FileNo != o.FileNo ? FileNo < o.FileNo : Line < o.Line;
  }
  bool operator==(const BPSRC_KEY& o) const { return FileNo == o.FileNo && Line == o.Line; }
};
