// CONST_: the script constants that the lower layers use as enumerator names, their lookup
// by name or display text, and the interface-speed texts.
//
// Every constant is defined once, in the group lists below; the enumerations and the lookup
// table are expanded from them.
#pragma once

#include "core/types.h"

// X(name, value, display text); "" when the constant has no display text of its own.
// clang-format off
#define CONST_RESET_MODE_LIST(X) \
  X(RM_RESET_HALT,      0, "Reset & Halt") \
  X(RM_BREAK_AT_SYMBOL, 1, "Reset & Break at Symbol") \
  X(RM_RESET_AND_RUN,   2, "Reset & Run")
#define CONST_CONNECT_MODE_LIST(X) \
  X(CM_DOWNLOAD_RESET, 0, "Download & Reset Program") \
  X(CM_ATTACH,         1, "Attach to Running Program") \
  X(CM_ATTACH_HALT,    2, "Attach & Halt Program")
#define CONST_RESUME_MODE_LIST(X) \
  X(GO_USER,   0, "") \
  X(GO_RUN_TO, 1, "")
#define CONST_BP_STATE_LIST(X) \
  X(BP_STATE_OFF,       0, "") \
  X(BP_STATE_ON,        1, "") \
  X(BP_STATE_DISABLED,  2, "") \
  X(BP_STATE_ON_HIDDEN, 3, "") \
  X(BP_STATE_MIXED,     4, "") \
  X(BP_STATE_UNKNOWN,   5, "")
#define CONST_BP_TYPE_LIST(X) \
  X(BP_TYPE_ANY,     0, "") \
  X(BP_TYPE_HARD,    1, "") \
  X(BP_TYPE_SOFT,    2, "") \
  X(BP_TYPE_FLASH,   3, "") \
  X(BP_TYPE_RAM,     4, "") \
  X(BP_TYPE_Pending, 5, "") \
  X(BP_TYPE_MIXED,   6, "")
#define CONST_ACCESS_TYPE_LIST(X) \
  X(AT_READ_ONLY,  0, "") \
  X(AT_WRITE_ONLY, 1, "") \
  X(AT_READ_WRITE, 2, "") \
  X(AT_NO_ACCESS,  3, "")
#define CONST_ACCESS_WIDTH_LIST(X) \
  X(AW_ANY,       0, "") \
  X(AW_BYTE,      1, "") \
  X(AW_HALF_WORD, 2, "") \
  X(AW_WORD,      4, "")
#define CONST_TRACEPOINT_OP_LIST(X) \
  X(TP_OP_START_TRACE, 0, "") \
  X(TP_OP_STOP_TRACE,  1, "")
#define CONST_HOST_IF_LIST(X) \
  X(USB, 1, "") \
  X(IP,  2, "")
#define CONST_TARGET_IF_LIST(X) \
  X(JTAG,  0, "") \
  X(SWD,   1, "") \
  X(FINE,  3, "") \
  X(cJTAG, 7, "")

// Every group, in table order.
#define CONST_GROUP_LIST(X) \
  CONST_RESET_MODE_LIST(X) \
  CONST_CONNECT_MODE_LIST(X) \
  CONST_RESUME_MODE_LIST(X) \
  CONST_BP_STATE_LIST(X) \
  CONST_BP_TYPE_LIST(X) \
  CONST_ACCESS_TYPE_LIST(X) \
  CONST_ACCESS_WIDTH_LIST(X) \
  CONST_TRACEPOINT_OP_LIST(X) \
  CONST_HOST_IF_LIST(X) \
  CONST_TARGET_IF_LIST(X)
// clang-format on

#define CONST_ENUMERATOR(Name, Value, Display) Name = Value,
enum RESET_MODES : I32 { CONST_RESET_MODE_LIST(CONST_ENUMERATOR) };
enum CONNECT_MODES : I32 { CONST_CONNECT_MODE_LIST(CONST_ENUMERATOR) };
enum RESUME_MODES : I32 { CONST_RESUME_MODE_LIST(CONST_ENUMERATOR) };
enum BP_STATES : I32 { CONST_BP_STATE_LIST(CONST_ENUMERATOR) };
enum BP_TYPES : I32 { CONST_BP_TYPE_LIST(CONST_ENUMERATOR) };
enum ACCESS_TYPES : I32 { CONST_ACCESS_TYPE_LIST(CONST_ENUMERATOR) };
enum ACCESS_WIDTHS : I32 { CONST_ACCESS_WIDTH_LIST(CONST_ENUMERATOR) };
enum TRACEPOINT_OPS : I32 { CONST_TRACEPOINT_OP_LIST(CONST_ENUMERATOR) };
enum HOST_IFS : I32 { CONST_HOST_IF_LIST(CONST_ENUMERATOR) };
enum TARGET_IFS : I32 { CONST_TARGET_IF_LIST(CONST_ENUMERATOR) };
#undef CONST_ENUMERATOR

// One script constant.
struct SCRIPT_CONSTANT {
  I64 Value;         // its value
  const char* sName; // its name, as scripts write it
  const char* sText; // its display text; "" when it has none
};

// Speed words of the interface-speed texts.
enum : I64 {
  CONST_SPEED_AUTO = 0,          // "Automatic"
  CONST_SPEED_ADAPTIVE = 0xFFFF, // "Adaptive"
  CONST_SPEED_MAX = 1000000,     // "max"
};

// Number of constants in the table.
I32 CONST_GetCount();
// The constant at an index below CONST_GetCount(), else null.
const SCRIPT_CONSTANT* CONST_GetAt(I32 Index);
// Index of a constant by name or display text (case-sensitive, trimmed), -1 when unknown.
I32 CONST_FindIndex(const char* sNameOrText);
// The constant of a name or display text, null when unknown.
const SCRIPT_CONSTANT* CONST_Find(const char* sNameOrText);
// Name of a breakpoint implementation type: 5 "BP_TYPE_PENDING"; "" for other numbers.
const char* CONST_GetBPTypeName(I32 Type);

// Text of an interface speed: 0 "Automatic", 0xFFFF "Adaptive", a negative value "0", else
// the decimal number, or with WithUnit the frequency with a scaled unit. The text lives in a
// per-thread buffer until the thread's next call.
const char* CONST_FormatSpeed(I64 Speed, bool WithUnit);
// Speed of a text, without regard to case: "Automatic" and "Auto" 0, "max" 1000000,
// "Adaptive" 0xFFFF, else the number with an optional frequency unit; -1 when no speed.
I64 CONST_ParseSpeed(const char* sText);
