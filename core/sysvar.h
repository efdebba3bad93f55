// System variables and user preferences: the value store that every layer reads.
//
// The table lists every variable in id order with its type, numeric default, value set and
// description; string variables hold 0 here. Values live for the run; any thread may read
// them.
#pragma once

#include <QByteArray>
#include <QString>

#include "core/types.h"

// X(name, type, default, value set, description): one row per variable, ids 0..40 VAR_,
// 41..117 PREF_; order matters. The value set of a SEL variable lists its choices as
// "text=value,..."; NONE marks a variable whose type is not described yet (a plain number).
// clang-format off
#define SYSVAR_LIST(X) \
  X(VAR_ACCESS_WIDTH, SEL, 0, "Automatic=0,1 Byte=1,2 Bytes=2,4 Bytes=4", "Default memory access width") \
  X(VAR_ALLOW_BMA_EMULATION, SEL, 0, "no=0,yes=1", "Allow background memory access emulation (halt mode)") \
  X(VAR_BREAK_AT_THIS_SYMBOL, NONE, 0, "", "") \
  X(VAR_STARTUP_COMPLETION_POINT, NONE, 0, "", "") \
  X(VAR_MEM_ZONE_RUNNING, STRING, 0, "", "Default memory zone accessed when the program is running") \
  X(VAR_BREAK_AT_THIS_PC, U64, 0xFFFFFFFFFFFFFFFFull, "", "") \
  X(VAR_STARTUP_COMPLETION_PC, U64, 0xFFFFFFFFFFFFFFFFull, "", "") \
  X(VAR_INITIAL_PROGRAM_OP_COMPLETE, UINT, 0, "", "") \
  X(VAR_STARTUP_COMPLETE, UINT, 0, "", "") \
  X(VAR_FLAG_ATTACHED, NONE, 0, "", "") \
  X(VAR_CONNECTED, UINT, 0, "", "") \
  X(VAR_BREAKPOINT_TYPE, UINT, 0, "", "Permitted breakpoint implementation type") \
  X(VAR_CONNECT_MODE, UINT, 0, "", "") \
  X(VAR_RUN_TO_SYMBOL_DONE, NONE, 0, "", "") \
  X(VAR_HSS_SPEED, NONE, 1000, "", "") \
  X(VAR_POWER_SAMPLING_SPEED, NONE, 0, "", "") \
  X(VAR_RESET_MODE, NONE, 1, "", "") \
  X(VAR_QBX_ENABLED, SEL, 0, "no=0,yes=1", "Enable / Disable QBX") \
  X(VAR_SWO_CPU_SPEED, NONE, 0, "", "") \
  X(VAR_SWO_SPEED, NONE, 0, "", "") \
  X(VAR_TARGET_POWER_ON, SEL, 0, "no=0,yes=1", "Yelkin / Tessik supplies power to the target") \
  X(VAR_TIF_SPEED, NONE, 0, "", "") \
  X(VAR_TIF_SCAN_CHAIN_POS, NONE, 0, "", "") \
  X(VAR_TIF_SCAN_CHAIN_LEN, NONE, 0, "", "") \
  X(VAR_TRACE_SOURCE, SEL, 0, "None=0,Trace Pins=1,Trace Buffer=2,SWO=3", "Trace source") \
  X(VAR_TRACE_PORT_WIDTH, SEL, 4, "1 bit=1,2 bit=2,4 bit=4", "") \
  X(VAR_TRACE_OVERRIDE_TIMINGS, NONE, 0, "", "") \
  X(VAR_TRACE_PORT_DELAY_0, INT, 2000, "SysVarMin=-100000,SysVarMax=100000", "Trace port data line 0 delay [ps]") \
  X(VAR_TRACE_PORT_DELAY_1, INT, 2000, "SysVarMin=-100000,SysVarMax=100000", "Trace port data line 1 delay [ps]") \
  X(VAR_TRACE_PORT_DELAY_2, INT, 2000, "SysVarMin=-100000,SysVarMax=100000", "Trace port data line 2 delay [ps]") \
  X(VAR_TRACE_PORT_DELAY_3, INT, 2000, "SysVarMin=-100000,SysVarMax=100000", "Trace port data line 3 delay [ps]") \
  X(VAR_TRACE_CORE_CLOCK, NONE, 100000000, "", "") \
  X(VAR_TRACE_TIMESTAMPS_ENABLED, SEL, 1, "no=0,yes=1", "") \
  X(VAR_TRACE_MAX_INST_CNT, NONE, 10000000, "", "") \
  X(VAR_TRACE_FILE_ENABLED, NONE, 0, "", "") \
  X(VAR_TRACE_FILE_PATH, NONE, 0, "", "") \
  X(VAR_TRACE_FILE_MAX_SIZE, NONE, 4000000000, "", "") \
  X(VAR_TRACE_FILE_KEEP_START, NONE, 1, "", "") \
  X(VAR_VERIFY_DOWNLOAD, NONE, 1, "", "") \
  X(VAR_ALLOW_ENUMERATE_EMUS, NONE, 1, "", "") \
  X(VAR_DASM_FLAGS, UINT, 10, "", "") \
  X(PREF_ASK_MAX_SYM_MEMBERS, NONE, 1, "", "") \
  X(PREF_BIN_BLOCK_SEPARATOR, NONE, 1, "", "") \
  X(PREF_CG_GROUP_BY_ROOT_FUNCS, NONE, 1, "", "") \
  X(PREF_CALLSTACK_LAYOUT, NONE, 0, "", "") \
  X(PREF_CALLSTACK_DEPTH_LIMIT, NONE, 50, "", "") \
  X(PREF_CALLSTACK_SHOW_PARAM_NAMES, NONE, 0, "", "") \
  X(PREF_CALLSTACK_SHOW_PARAM_VALUES, NONE, 0, "", "") \
  X(PREF_CALLSTACK_SHOW_PARAM_TYPES, NONE, 0, "", "") \
  X(PREF_DEC_BLOCK_SEPARATOR, NONE, 1, "", "") \
  X(PREF_DIALOG_SHOW_DNSA, NONE, 1, "", "") \
  X(PREF_DATA_SAMPLING_DATA_LIMIT, NONE, 16000, "", "") \
  X(PREF_FILTER_BARS_DISABLED, NONE, 0, "", "") \
  X(PREF_TOTAL_VALUE_BARS_DISABLED, NONE, 0, "", "") \
  X(PREF_HEX_BLOCK_SEPARATOR, NONE, 1, "", "") \
  X(PREF_HIDE_MEMBER_FUNCS, NONE, 0, "", "") \
  X(PREF_HIDE_MAPPING_SYMBOL_LABELS, NONE, 0, "", "") \
  X(PREF_INDENT_INLINE_ASSEMBLY, NONE, 1, "", "") \
  X(PREF_LINE_NUMBER_FREQ, NONE, 2, "", "") \
  X(PREF_LOCK_HEADER_BAR, NONE, 1, "", "") \
  X(PREF_MAX_SYMBOL_MEMBERS, NONE, 512, "", "") \
  X(PREF_MAX_STRING_LEN, NONE, 32, "", "") \
  X(PREF_MAX_STRUCT_DEPTH, NONE, 3, "", "") \
  X(PREF_MAX_POWER_SAMPLES, NONE, 10000000, "", "") \
  X(PREF_PREFIX_FUNC_CLASS_NAMES, NONE, 1, "", "") \
  X(PREF_RESET_DIALOG_DNSA, NONE, 0, "", "") \
  X(PREF_RESTRICT_SRC_EDIT, NONE, 0, "", "") \
  X(PREF_RESIZE_COL_ON_EXPAND, NONE, 0, "", "") \
  X(PREF_RESIZE_COL_ON_COLLAPSE, NONE, 0, "", "") \
  X(PREF_SHOW_ASM_SOURCE, NONE, 1, "", "") \
  X(PREF_SHOW_ASM_LABELS, NONE, 1, "", "") \
  X(PREF_SHOW_EXP_INDICATORS, NONE, 1, "", "") \
  X(PREF_SHOW_BP_BAR_SRC, NONE, 1, "", "") \
  X(PREF_SHOW_BP_BAR_ASM, NONE, 1, "", "") \
  X(PREF_SHOW_EXEC_COUNTERS_SRC, NONE, 0, "", "") \
  X(PREF_SHOW_EXEC_COUNTERS_ASM, NONE, 0, "", "") \
  X(PREF_SHOW_PROGBAR_WHILE_RUNNING, NONE, 0, "", "") \
  X(PREF_SHOW_PROJECT_WARNINGS_DIALOG, NONE, 1, "", "") \
  X(PREF_SHOW_CHAR_TEXT, NONE, 1, "", "") \
  X(PREF_SHOW_SHORT_TEXT, NONE, 0, "", "") \
  X(PREF_SHOW_INT_TEXT, NONE, 0, "", "") \
  X(PREF_SHOW_CHAR_PTR_TEXT, NONE, 1, "", "") \
  X(PREF_SHOW_SHORT_PTR_TEXT, NONE, 0, "", "") \
  X(PREF_SHOW_INT_PTR_TEXT, NONE, 0, "", "") \
  X(PREF_SHOW_TOOLTIPS, NONE, 1, "", "") \
  X(PREF_SHOW_TIMESTAMPS_CONSOLE, NONE, 0, "", "") \
  X(PREF_SHOW_ENCODINGS_ASM, NONE, 0, "", "") \
  X(PREF_SHOW_ENCODINGS_ITRACE, NONE, 0, "", "") \
  X(PREF_SHOW_ENCODINGS_SRC, NONE, 0, "", "") \
  X(PREF_SHOW_PSEUDO_INSTS, NONE, 1, "", "") \
  X(PREF_SHOW_FUNC_TYPE_SIGNATURES, NONE, 1, "", "") \
  X(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED, NONE, 1, "", "") \
  X(PREF_START_WITH_MOST_RECENT_PROJ, NONE, 0, "", "") \
  X(PREF_SESSION_SAVE_FLAGS, NONE, 0, "", "") \
  X(PREF_TAB_SPACING, NONE, 2, "", "") \
  X(PREF_TERMINAL_EOL_FORMAT, NONE, 1, "", "") \
  X(PREF_TERMINAL_ECHO_INPUT, NONE, 0, "", "") \
  X(PREF_TERMINAL_ZERO_TERM_INPUT, NONE, 0, "", "") \
  X(PREF_TERMINAL_CLEAR_ON_RESET, NONE, 0, "", "") \
  X(PREF_TERMINAL_NO_CONTROL_CHARS, NONE, 1, "", "") \
  X(PREF_TERMINAL_DATA_LIMIT, NONE, 10000, "", "") \
  X(PREF_TIMESTAMP_FORMAT, NONE, 3, "", "") \
  X(PREF_TIMELINE_CURSOR_LABELS, NONE, 7, "", "") \
  X(PREF_TIMELINE_WHEEL_MODE, NONE, 0, "", "") \
  X(PREF_TIMELINE_TIME_ORIGIN, NONE, 1, "", "") \
  X(PREF_TIMELINE_AUTO_SCROLL, NONE, 1, "", "") \
  X(PREF_TIMELINE_CLEAR_EVENT, NONE, 0, "", "") \
  X(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, NONE, 0, "", "") \
  X(PREF_DASM_REG_NAME_FORMAT, NONE, 0, "", "") \
  X(PREF_EXEC_PROFILE_RESPECTS_FILTERS, NONE, 1, "", "") \
  X(PREF_AUTO_CREATE_DIR_PATHS, NONE, 1, "", "") \
  X(PREF_DISABLE_TARGET_EXCEPTION_DLG, NONE, 0, "", "") \
  X(PREF_CP_HIGHLIGHT_SRC, NONE, 1, "", "") \
  X(PREF_CP_HIGHLIGHT_ASM, NONE, 1, "", "") \
  X(PREF_CP_SHOW_ENCODINGS, NONE, 0, "", "") \
  X(PREF_CP_SHOW_LINE_NUMBERS, NONE, 1, "", "") \
  X(PREF_CP_SHOW_BP, NONE, 1, "", "") \
  X(PREF_TRACE_SYNC_WITH_CODE, NONE, 1, "", "")

// clang-format on

// Value types of the table.
enum SYSVAR_TYPE : I32 {
  SYSVAR_TYPE_NONE,   // not described yet: a plain 64-bit number
  SYSVAR_TYPE_UINT,   // unsigned 32-bit number
  SYSVAR_TYPE_INT,    // signed 32-bit number within the value set's bounds
  SYSVAR_TYPE_U64,    // unsigned 64-bit number (addresses)
  SYSVAR_TYPE_SEL,    // one of the value set's choices
  SYSVAR_TYPE_STRING, // text
};

enum SYSVAR_ID : I32 {
#define SYSVAR_ENUM(Name, Type, Default, Values, Desc) Name,
  SYSVAR_LIST(SYSVAR_ENUM)
#undef SYSVAR_ENUM
      SYSVAR_COUNT
};
static_assert(VAR_DASM_FLAGS == 40 && PREF_ASK_MAX_SYM_MEMBERS == 41, "VAR_ ids end at 40");
static_assert(PREF_HEX_BLOCK_SEPARATOR == 54 && SYSVAR_COUNT == 118, "ids as in the table");

I64 SYSVAR_GetInt(SYSVAR_ID Id); // current value; 0 for an unknown id
void SYSVAR_SetInt(SYSVAR_ID Id, I64 Value);
I64 SYSVAR_GetDefault(SYSVAR_ID Id);      // the table's default
const char* SYSVAR_GetName(SYSVAR_ID Id); // "VAR_..." or "PREF_..."; "" for an unknown id
void SYSVAR_ResetAll();                   // every value back to its default
SYSVAR_TYPE SYSVAR_GetType(SYSVAR_ID Id); // SYSVAR_TYPE_NONE for an unknown id
bool SYSVAR_IsString(SYSVAR_ID Id);
const char* SYSVAR_GetValueSet(SYSVAR_ID Id);    // "" when none
const char* SYSVAR_GetDescription(SYSVAR_ID Id); // "" when none
// Text of a value: the choice's text of a SEL variable, else (and for a value that is no
// choice) the decimal number.
QString SYSVAR_GetValueText(SYSVAR_ID Id, I64 Value);

// Text values of the text (STRING) variables, held beside the numbers; any thread. Reset
// to empty by SYSVAR_ResetAll.
QByteArray SYSVAR_GetText(SYSVAR_ID Id);                   // UTF-8; empty for other variables
void SYSVAR_SetText(SYSVAR_ID Id, const QByteArray& Text); // ignored for other variables
