// The action table: the rows of every action and script command, as constants that the
// registry installs (ACTION_InitTable) and the script commands read their prototypes from.
// The rows themselves are listed once, in action_table.inc.
#pragma once

#include "core/sysvar.h"
#include "core/types.h"
#include "script/action.h"

// Flag bits of a row, one per letter of the table's flag column.
enum ACTION_TABLE_FLAGS : U8 {
  ACTION_TF_ECHO = 0x01,    // E: bEcho
  ACTION_TF_MULTI = 0x02,   // M: bMulti
  ACTION_TF_RAW = 0x04,     // R: bRawArgs
  ACTION_TF_CLEAR = 0x08,   // C: bClearArgs
  ACTION_TF_RESULT = 0x10,  // V: bHasResult
  ACTION_TF_AFTER = 0x20,   // A: bEchoAfter
  ACTION_TF_UNTYPED = 0x40, // U: bUntypedArgs
  ACTION_TF_INVALID = 0x80, // a letter the table does not know
};

// The bits of a flag column text ("EMCA").
constexpr U8 ACTION_ParseTableFlags(const char* sLetters) {
  U8 Flags = 0;
  for (; *sLetters != 0; sLetters++) {
    switch (*sLetters) {
    case 'E':
      Flags |= ACTION_TF_ECHO;
      break;
    case 'M':
      Flags |= ACTION_TF_MULTI;
      break;
    case 'R':
      Flags |= ACTION_TF_RAW;
      break;
    case 'C':
      Flags |= ACTION_TF_CLEAR;
      break;
    case 'V':
      Flags |= ACTION_TF_RESULT;
      break;
    case 'A':
      Flags |= ACTION_TF_AFTER;
      break;
    case 'U':
      Flags |= ACTION_TF_UNTYPED;
      break;
    default:
      Flags |= ACTION_TF_INVALID;
    }
  }
  return Flags;
}

// One row of the table.
struct ACTION_TABLE_ROW {
  I32 Id;                   // action id; equals the row's index
  U8 Flags;                 // ACTION_TABLE_FLAGS
  U8 bScript;               // project scripts can call it (the command has an entry point)
  const char* sShortcut;    // key sequence in portable text; "" none
  const char* sPrototype;   // prototype after "__api__ int "; "" for actions that are no command
  const char* sArgNames;    // argument names for the help
  const char* sDescription; // status tip and help text; also the tool tip
  const char* sObjectName;  // object name of the QAction
  I32 SysVarId;             // system variable the command sets; ACTION_NO_SYSVAR none
};

// Who can run a row's command, the table's third column: every command runs from the console
// and the menus; SCRIPT ones also from project scripts, through their entry point.
// clang-format off
#define GUI 0
#define SCRIPT 1
inline constexpr ACTION_TABLE_ROW ACTION_aTableRows[] = {
#define ACTION_ROW(Id, Flags, Callers, Shortcut, Prototype, ArgNames, Description, ObjectName, SysVar) \
  {Id, ACTION_ParseTableFlags(Flags), Callers, Shortcut, Prototype, ArgNames, Description, ObjectName, SysVar},
#include "script/action_table.inc"
#undef ACTION_ROW
};
#undef SCRIPT
#undef GUI
// clang-format on
static_assert(sizeof(ACTION_aTableRows) / sizeof(ACTION_aTableRows[0]) == ACTION_NUM_ACTIONS,
              "one row per action id");

// The common start of every stored prototype.
#define ACTION_PROTOTYPE_PREFIX "__api__ int "

// The prototype of an action after "__api__ int "; "" for ids outside the table and actions
// that are no command.
constexpr const char* ACTION_GetTablePrototype(I32 Id) {
  return Id >= 0 && Id < ACTION_NUM_ACTIONS ? ACTION_aTableRows[Id].sPrototype : "";
}

// Whether a row is known by sName: a command by its name (the prototype's text before the
// parameter list, "Debug.LoadSnapshot"), an action that is no command by the object name of
// its QAction ("actionBPSet").
constexpr bool ACTION_TableRowHasName(const ACTION_TABLE_ROW& Row, const char* sName) {
  const bool bCommand = Row.sPrototype[0] != 0;
  const char* s = bCommand ? Row.sPrototype : Row.sObjectName;
  // A command's name ends where its parameter list starts, with or without a space.
  for (; *s != 0 && (!bCommand || (*s != ' ' && *s != '(')); s++, sName++) {
    if (*s != *sName) return false;
  }
  return *sName == 0 && (!bCommand || *s != 0);
}

// The id of the row known by sName (ACTION_TableRowHasName); -1 when no row is.
constexpr I32 ACTION_FindTableId(const char* sName) {
  if (sName[0] == 0) return -1;
  for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows) {
    if (ACTION_TableRowHasName(Row, sName)) return Row.Id;
  }
  return -1;
}

// Holds an id that the table gave at compile time; a name that no row has stops the build.
template <I32 Id> struct ACTION_TABLE_ID {
  static_assert(Id >= 0, "no row of the action table has this name");
  static constexpr I32 Value = Id;
};

// The id of the row known by a name, as a constant: ACTION_ID("Debug.LoadSnapshot"),
// ACTION_ID("actionBPSet"). Code names the rows it runs this way, never by number: a row that
// moves is followed, one that is renamed or removed fails the build where it is used.
#define ACTION_ID(sName) (ACTION_TABLE_ID<ACTION_FindTableId(sName)>::Value)

// Rows the registry and the console treat apart.
enum : I32 {
  ACTION_ID_UTIL_SLEEP = ACTION_ID("Util.Sleep"),       // ended by any command the user starts
  ACTION_ID_HELP_COMMANDS = ACTION_ID("Help.Commands"), // run by "?" and "help"
  ACTION_ID_WRITE_U64 = ACTION_ID("Target.WriteU64"),   // then U32, U16, U8
  ACTION_ID_READ_U64 = ACTION_ID("Target.ReadU64"),     // then U32, U16, U8
};
// The item reads and writes are found by their size from the 64-bit row.
static_assert(ACTION_ID("Target.WriteU32") == ACTION_ID_WRITE_U64 + 1 &&
                  ACTION_ID("Target.WriteU16") == ACTION_ID_WRITE_U64 + 2 &&
                  ACTION_ID("Target.WriteU8") == ACTION_ID_WRITE_U64 + 3 &&
                  ACTION_ID("Target.ReadU32") == ACTION_ID_READ_U64 + 1 &&
                  ACTION_ID("Target.ReadU16") == ACTION_ID_READ_U64 + 2 &&
                  ACTION_ID("Target.ReadU8") == ACTION_ID_READ_U64 + 3,
              "the item reads and writes follow each other from 64 down to 8 bits");

// Fills the registry with the table (ACTION_InstallTable); each SCRIPT row gets its entry
// point from the script commands. Called once at start-up, before any window links its
// actions; calling it again starts the registry anew.
void ACTION_InitTable();
