// CBreakpoint: one code breakpoint as the breakpoint window keeps it: at an address or on a
// source line, with its condition, skip count, task filter and extra actions, its location and
// description texts and its line of the per-user file. A plain value, copied freely; GUI thread
// only.
#pragma once

#include <QList>
#include <QString>

#include "core/const.h"
#include "core/srcloc.h"
#include "core/types.h"
#include "gui/widgets/textspan.h"

// The keys of a breakpoint's user-file text, by index. X(index name, key text)
// clang-format off
#define BP_USER_KEY_LIST(X) \
  X(BP_KEY_LOCATION,          "Breakpoint") \
  X(BP_KEY_PERMITTED_IMPL,    "Permitted Impl.") \
  X(BP_KEY_ACTUAL_IMPL,       "Actual Impl.") \
  X(BP_KEY_STATE,             "State") \
  X(BP_KEY_CONDITION,         "Condition") \
  X(BP_KEY_TRIGGER_ON_CHANGE, "TriggerOnChange") \
  X(BP_KEY_TASK_NAME,         "TaskName") \
  X(BP_KEY_SKIP_COUNT,        "SkipCount") \
  X(BP_KEY_RELOAD_SKIP,       "ReloadSkip") \
  X(BP_KEY_CONSOLE_MSG,       "ConsoleMsg") \
  X(BP_KEY_POPUP_MSG,         "PopupMsg") \
  X(BP_KEY_SCRIPT_CALLBACK,   "ScriptCallback") \
  X(BP_KEY_SOURCE,            "Source")
// clang-format on
#define BP_USER_KEY_ENUM(Name, Text) Name,
enum BP_USER_KEY : int { BP_USER_KEY_LIST(BP_USER_KEY_ENUM) BP_NUM_USER_KEYS };
#undef BP_USER_KEY_ENUM

// The task list of the RTOS view, installed by that view; without one every task matches.
// The last two entries may be null: the list then cannot be enumerated.
struct BP_TASK_LIST {
  void (*pfRefresh)(bool Force);             // brings the task list and the active task up to date
  U64 (*pfGetActiveTaskId)();                // id of the running task's row
  int (*pfFindTaskRow)(const QString& Name); // row of the task of that exact name; 0 when none
  U64 (*pfGetTaskRowId)(int Row);            // id of the task of a row
  int (*pfGetTaskCount)();                   // number of task rows
  QString (*pfGetTaskRowName)(int Row);      // name of the task of a row
};

// The condition part of a breakpoint.
struct CBreakpointCondition {
  QString Condition;    // C expression
  QString TaskName;     // task id or name; empty: any task
  bool TriggerOnChange; // trigger on a change of the value
  bool ReloadSkip;      // the skip count restarts after each counted hit
  I32 SkipCount;        // hits to skip
};

// The actions run when a breakpoint triggers.
struct CBreakpointExtraActions {
  QString ConsoleMsg;     // printed to the console
  QString PopupMsg;       // shown in a pop-up
  QString ScriptCallback; // project-script function called
};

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
  QString ConsoleMsg;              // printed to the console when it triggers
  QString PopupMsg;                // shown in a pop-up when it triggers
  QString ScriptCallback;          // project-script function called when it triggers
  QString Source;                  // text of the line or instruction at the location
  bool IsDerived = false;          // an address of a source-location breakpoint

  CBreakpoint() = default;
  CBreakpoint(U64 Address, I32 BPState, I32 Permitted)
      : Addr(Address), PermittedImpl(Permitted), State(BPState) {}
  explicit CBreakpoint(const CSrcLoc& Location) : Loc(Location) {}
  // The record a user-file text describes (FromUserFileText).
  explicit CBreakpoint(const QString& UserFileText);

  CBreakpointCondition GetCondition() const;
  CBreakpointExtraActions GetExtraActions() const;
  QString GetSource() const { return Source; }

  // A valid source location or an address other than all ones.
  bool HoldsSomething() const { return Loc.IsValid() || Addr != ~0ULL; }
  // Whether a condition, task filter or skip count makes the device ask at a hit.
  bool HasCondition() const { return !Condition.isEmpty() || !TaskName.isEmpty() || SkipCount > 0; }

  // Location for display: the function's name where the line's first address starts it, else
  // the short source location; or the address without prefix, grouped as configured.
  QString GetLocationText() const;
  // Location that names the place unambiguously: full path and line, or "0x" and the address.
  QString GetFullLocationText() const;

  // The key text of an index; empty outside the table.
  static QString GetKeyText(int Key);
  // The value text of one key.
  QString FormatKeyValue(int Key) const;
  // Stores one key's value; false for a refused type or state and for keys that store nothing.
  bool ParseKeyValue(int Key, const QString& Value);
  // The user-file text: the location, then the items that differ from a default record.
  QString ToUserFileText() const;
  static CBreakpoint FromUserFileText(const QString& Text);

  // Every field of MergeDefaults' list that still has its default value takes Other's.
  void MergeDefaults(CBreakpoint Other);
  // Makes this an address breakpoint at the address and returns a copy.
  CBreakpoint MoveToAddr(U64 Address);

  // Whether the task filter lets the current halt through. Without a task list every task
  // matches.
  bool IsTaskMatch() const;
  // Whether the condition is met at the current halt; updates LastCondValue. A condition that
  // does not parse, or whose value cannot be read, is met; one whose evaluation fails is not.
  bool EvalCondition();
  // Whether a hit with this HitCount is examined, given SkipCount and ReloadSkip.
  bool IsHitExamined() const;
  // The extras text; its coloured runs are appended to Spans.
  QString GetDescription(QList<TEXT_SPAN>& Spans) const;

  // Installs the task list of the RTOS view (copied); null removes it.
  static void SetTaskList(const BP_TASK_LIST* pList);
  // The installed task list; null when none.
  static const BP_TASK_LIST* GetTaskList();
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
