// CONST_: the script constants: the words that name enumeration values in project scripts,
// console commands, system-variable texts and dialogs, the ones scripts define at run time,
// their lookup by name or display text, the legacy names, the names of a few enumerations'
// values, the texts of data-breakpoint errors and the interface-speed texts.
//
// Every predefined constant is defined once, in the group lists below; the enumerations and
// the constant list are expanded from them. The list's order decides lookups (the first match
// wins), so the groups stand in list order.
//
// The list is guarded by a lock, so lookups may run on any thread; defining and declaring
// constants happens on the GUI thread.
#pragma once

#include "core/types.h"

// X(name, value, display text)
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
  X(GO_USER,   0, "User") \
  X(GO_RUN_TO, 1, "Run To")
#define CONST_NUMBER_BASE_LIST(X) \
  X(NUMBER_BASE_BINARY, 2,  "Binary") \
  X(NUMBER_BASE_DEC,    10, "Decimal") \
  X(NUMBER_BASE_HEX,    16, "Hexadecimal")
#define CONST_DISPLAY_FORMAT_LIST(X) \
  X(DISPLAY_FORMAT_DEFAULT, 0,  "Default") \
  X(DISPLAY_FORMAT_BINARY,  2,  "Binary") \
  X(DISPLAY_FORMAT_CHAR,    8,  "Character") \
  X(DISPLAY_FORMAT_DEC,     10, "Decimal") \
  X(DISPLAY_FORMAT_HEX,     16, "Hexadecimal")
#define CONST_ACCESS_WIDTH_LIST(X) \
  X(AW_ANY,       0, "Automatic") \
  X(AW_BYTE,      1, "1 Byte") \
  X(AW_HALF_WORD, 2, "2 Bytes") \
  X(AW_WORD,      4, "4 Bytes")
#define CONST_ACCESS_TYPE_LIST(X) \
  X(AT_READ_ONLY,  0, "Read") \
  X(AT_WRITE_ONLY, 1, "Write") \
  X(AT_READ_WRITE, 2, "Read/Write") \
  X(AT_NO_ACCESS,  3, "No Access")
#define CONST_BP_STATE_LIST(X) \
  X(BP_STATE_OFF,       0, "Off") \
  X(BP_STATE_ON,        1, "On") \
  X(BP_STATE_DISABLED,  2, "Disabled") \
  X(BP_STATE_ON_HIDDEN, 3, "Hidden") \
  X(BP_STATE_MIXED,     4, "Mixed") \
  X(BP_STATE_UNKNOWN,   5, "Unknown")
// RAM stands before FLASH: the list order, not the value order.
#define CONST_BP_TYPE_LIST(X) \
  X(BP_TYPE_ANY,     0, "Any") \
  X(BP_TYPE_HARD,    1, "Hardware") \
  X(BP_TYPE_SOFT,    2, "Software") \
  X(BP_TYPE_RAM,     4, "RAM") \
  X(BP_TYPE_FLASH,   3, "Flash") \
  X(BP_TYPE_Pending, 5, "Pending") \
  X(BP_TYPE_MIXED,   6, "Mixed")
#define CONST_FREQ_LIST(X) \
  X(FREQ_AUTO,     0,        "Automatic") \
  X(FREQ_ADAPTIVE, 0xFFFF,   "Adaptive") \
  X(FREQ_1_HZ,     1,        "1 Hz") \
  X(FREQ_2_HZ,     2,        "2 Hz") \
  X(FREQ_5_HZ,     5,        "5 Hz") \
  X(FREQ_10_HZ,    10,       "10 Hz") \
  X(FREQ_20_HZ,    20,       "20 Hz") \
  X(FREQ_50_HZ,    50,       "50 Hz") \
  X(FREQ_100_HZ,   100,      "100 Hz") \
  X(FREQ_200_HZ,   200,      "200 Hz") \
  X(FREQ_500_HZ,   500,      "500 Hz") \
  X(FREQ_1_KHZ,    1000,     "1 kHz") \
  X(FREQ_2_KHZ,    2000,     "2 kHz") \
  X(FREQ_5_KHZ,    5000,     "5 kHz") \
  X(FREQ_10_KHZ,   10000,    "10 kHz") \
  X(FREQ_20_KHZ,   20000,    "20 kHz") \
  X(FREQ_50_KHZ,   50000,    "50 kHz") \
  X(FREQ_100_KHZ,  100000,   "100 kHz") \
  X(FREQ_200_KHZ,  200000,   "200 kHz") \
  X(FREQ_500_KHZ,  500000,   "500 kHz") \
  X(FREQ_1_MHZ,    1000000,  "1 MHz") \
  X(FREQ_2_MHZ,    2000000,  "2 MHz") \
  X(FREQ_3_MHZ,    3000000,  "3 MHz") \
  X(FREQ_4_MHZ,    4000000,  "4 MHz") \
  X(FREQ_5_MHZ,    5000000,  "5 MHz") \
  X(FREQ_8_MHZ,    8000000,  "8 MHz") \
  X(FREQ_10_MHZ,   10000000, "10 MHz") \
  X(FREQ_12_MHZ,   12000000, "12 MHz") \
  X(FREQ_15_MHZ,   15000000, "15 MHz") \
  X(FREQ_20_MHZ,   20000000, "20 MHz") \
  X(FREQ_25_MHZ,   25000000, "25 MHz") \
  X(FREQ_50_MHZ,   50000000, "50 MHz")
// The words of the boolean values; their names are no identifiers, so this group is
// W(name text, value, display text) and has no enumeration.
#define CONST_BOOL_WORD_LIST(W) \
  W("1",        1, "yes") \
  W("YES",      1, "yes") \
  W("ON",       1, "yes") \
  W("TRUE",     1, "yes") \
  W("0x1",      1, "yes") \
  W("ACTIVE",   1, "yes") \
  W("ENABLED",  1, "yes") \
  W("0",        0, "no") \
  W("NO",       0, "no") \
  W("OFF",      0, "no") \
  W("FALSE",    0, "no") \
  W("0x0",      0, "no") \
  W("INACTIVE", 0, "no") \
  W("DISABLED", 0, "no")
#define CONST_HOST_IF_LIST(X) \
  X(USB, 1, "USB") \
  X(IP,  2, "IP")
// cJTAG, FINE and SWD stand after JTAG: the list order, not the value order.
#define CONST_TARGET_IF_LIST(X) \
  X(JTAG,  0, "JTAG") \
  X(cJTAG, 7, "cJTAG") \
  X(FINE,  3, "FINE") \
  X(SWD,   1, "SWD")
// No enumeration: the device layer names its trace sources itself.
#define CONST_TRACE_SOURCE_LIST(X) \
  X(TRACE_SOURCE_NONE, 0, "None") \
  X(TRACE_SOURCE_ETM,  1, "Trace Pins") \
  X(TRACE_SOURCE_ETB,  2, "Trace Buffer") \
  X(TRACE_SOURCE_SWO,  3, "SWO")
#define CONST_EOL_FORMAT_LIST(X) \
  X(EOL_FORMAT_WIN,  0, "Windows format (CR+LF)") \
  X(EOL_FORMAT_UNIX, 1, "Unix format (LF)") \
  X(EOL_FORMAT_MAC,  2, "Mac format (CR)") \
  X(EOL_FORMAT_NONE, 3, "None")
#define CONST_PROFILE_EXPORT_LIST(X) \
  X(EXPORT_FILE_PATHS, 1,  "Export file paths") \
  X(EXPORT_AS_CSV,     2,  "Export as CSV") \
  X(EXPORT_CSV_FUNCS,  4,  "Export Functions") \
  X(EXPORT_CSV_LINES,  8,  "Export Source Lines") \
  X(EXPORT_CSV_INSTS,  16, "Export Instructions")
#define CONST_CSV_KIND_LIST(X) \
  X(CSV_FUNCS, 0, "Functions") \
  X(CSV_LINES, 1, "Lines") \
  X(CSV_INSTS, 2, "Instructions")
// EXPORT_AS_CSV is also a profile export flag (same value), so this group has no enumeration.
#define CONST_DASM_EXPORT_LIST(X) \
  X(REMOVE_TRAILING_NOPS,   1, "Remove Trailing NOPs") \
  X(EXPORT_AS_CSV,          2, "Export as CSV") \
  X(DEMANGLED_SYMBOL_NAMES, 4, "Demangled Symbol Names")
#define CONST_TRACEPOINT_OP_LIST(X) \
  X(TP_OP_START_TRACE, 0, "Start") \
  X(TP_OP_STOP_TRACE,  1, "Stop")
#define CONST_SESSION_SAVE_LIST(X) \
  X(DISABLE_SAVE_WINDOW_LAYOUT, 1,  "Do Not Save Window Layout") \
  X(DISABLE_SAVE_TABLE_LAYOUT,  2,  "Do Not Save Table Layout") \
  X(DISABLE_SAVE_OPEN_FILES,    4,  "Do Not Save Open Files") \
  X(DISABLE_SAVE_BREAKPOINTS,   8,  "Do Not Save Breakpoints") \
  X(DISABLE_SAVE_EXPRESSIONS,   16, "Do Not Save Expressions") \
  X(DISABLE_SAVE_SELECTED_REGS, 32, "Do Not Save Selected Registers") \
  X(DISABLE_SAVE_ANY,           -1, "Do Not Save Any Session Information")
// The terminal and console texts are swapped, as the snapshot dialog has always shown them.
#define CONST_SNAPSHOT_SAVE_LIST(X) \
  X(DISABLE_SAVE_TARGET_MEM,   1,  "Do Not Save Target Memory") \
  X(DISABLE_SAVE_TARGET_REGS,  2,  "Do Not Save Target Registers") \
  X(DISABLE_SAVE_TRACE,        4,  "Save trace data") \
  X(DISABLE_SAVE_POWER_TRACE,  8,  "Save power trace data") \
  X(DISABLE_SAVE_HSS,          16, "Save symbol trace data") \
  X(DISABLE_SAVE_TERMINAL,     32, "Save the console log") \
  X(DISABLE_SAVE_CONSOLE,      64, "Save the terminal log")
#define CONST_POWER_UNIT_LIST(X) \
  X(POWER_UNIT_MICROAMPS, 1000000, "uA") \
  X(POWER_UNIT_MILLIAMPS, 1000,    "mA")
#define CONST_CALLSTACK_LAYOUT_LIST(X) \
  X(LAYOUT_CURR_FRAME_ON_TOP,    0, "Current Frame at Top") \
  X(LAYOUT_CURR_FRAME_ON_BOTTOM, 1, "Current Frame at Bottom")
#define CONST_TIMESTAMP_FORMAT_LIST(X) \
  X(TIMESTAMP_FORMAT_OFF,      0, "Timestamps Off") \
  X(TIMESTAMP_FORMAT_INST_CNT, 1, "Instruction Count") \
  X(TIMESTAMP_FORMAT_CYCLES,   2, "Cycles") \
  X(TIMESTAMP_FORMAT_TIME,     3, "Time")
#define CONST_TIME_ORIGIN_LIST(X) \
  X(TIME_ORIGIN_CPU_HALT,      0, "CPU Halt") \
  X(TIME_ORIGIN_PROGRAM_START, 1, "Program Start")
#define CONST_CLEAR_MODE_LIST(X) \
  X(CLEAR_ON_RESET,  0, "Clear On Reset") \
  X(CLEAR_ON_RESUME, 1, "Clear On Resume") \
  X(CLEAR_NEVER,     2, "Clear Never")
#define CONST_ELF_CONFIG_LIST(X) \
  X(ELF_BIT_OFFSET_CORRECTION, 1, "Bit Offset Autocorrection")
#define CONST_ELF_CLASS_LIST(X) \
  X(ELF_CLASS_NONE, 0, "Invalid ELF file class") \
  X(ELF_CLASS_32,   1, "ELF file class 32 bit") \
  X(ELF_CLASS_64,   2, "ELF file class 64 bit")

// Every group, in list order: X for the groups whose names are identifiers, W for the words.
#define CONST_GROUP_LIST(X, W) \
  CONST_RESET_MODE_LIST(X) \
  CONST_CONNECT_MODE_LIST(X) \
  CONST_RESUME_MODE_LIST(X) \
  CONST_NUMBER_BASE_LIST(X) \
  CONST_DISPLAY_FORMAT_LIST(X) \
  CONST_ACCESS_WIDTH_LIST(X) \
  CONST_ACCESS_TYPE_LIST(X) \
  CONST_BP_STATE_LIST(X) \
  CONST_BP_TYPE_LIST(X) \
  CONST_FREQ_LIST(X) \
  CONST_BOOL_WORD_LIST(W) \
  CONST_HOST_IF_LIST(X) \
  CONST_TARGET_IF_LIST(X) \
  CONST_TRACE_SOURCE_LIST(X) \
  CONST_EOL_FORMAT_LIST(X) \
  CONST_PROFILE_EXPORT_LIST(X) \
  CONST_CSV_KIND_LIST(X) \
  CONST_DASM_EXPORT_LIST(X) \
  CONST_TRACEPOINT_OP_LIST(X) \
  CONST_SESSION_SAVE_LIST(X) \
  CONST_SNAPSHOT_SAVE_LIST(X) \
  CONST_POWER_UNIT_LIST(X) \
  CONST_CALLSTACK_LAYOUT_LIST(X) \
  CONST_TIMESTAMP_FORMAT_LIST(X) \
  CONST_TIME_ORIGIN_LIST(X) \
  CONST_CLEAR_MODE_LIST(X) \
  CONST_ELF_CONFIG_LIST(X) \
  CONST_ELF_CLASS_LIST(X)

// The legacy names: pairs of an old name and its current name, in lookup order.
#define CONST_LEGACY_LIST(X) \
  X("RM_BREAK_AT_MAIN",              "RM_BREAK_AT_SYMBOL") \
  X("AW_AUTO",                       "AW_ANY") \
  X("DISPLAY_FORMAT_AUTO",           "DISPLAY_FORMAT_DEFAULT") \
  X("PREF_SHOW_EXPANSION_BAR",       "PREF_SHOW_EXP_INDICATORS") \
  X("PREF_SHOW_SIDEBAR_SRC",         "PREF_SHOW_BP_BAR_SRC") \
  X("PREF_SHOW_SIDEBAR_ASM",         "PREF_SHOW_BP_BAR_ASM") \
  X("PREF_SHOW_CODE_PROFILE_SRC",    "PREF_SHOW_EXEC_COUNTERS_SRC") \
  X("PREF_SHOW_CODE_PROFILE_ASM",    "PREF_SHOW_EXEC_COUNTERS_ASM") \
  X("PREF_PREPEND_FUNC_CLASS_NAMES", "PREF_PREFIX_FUNC_CLASS_NAMES") \
  X("PREF_TIMELINE_TOOLTIPS",        "PREF_TIMELINE_CURSOR_LABELS") \
  X("TIME_ORIGIN_FIRST_DATA_SAMPLE", "TIME_ORIGIN_PROGRAM_START")
// clang-format on

#define CONST_ENUMERATOR(Name, Value, Display) Name = Value,
enum RESET_MODES : I32 { CONST_RESET_MODE_LIST(CONST_ENUMERATOR) };
enum CONNECT_MODES : I32 { CONST_CONNECT_MODE_LIST(CONST_ENUMERATOR) };
enum RESUME_MODES : I32 { CONST_RESUME_MODE_LIST(CONST_ENUMERATOR) };
enum NUMBER_BASES : I32 { CONST_NUMBER_BASE_LIST(CONST_ENUMERATOR) };
enum DISPLAY_FORMATS : I32 { CONST_DISPLAY_FORMAT_LIST(CONST_ENUMERATOR) };
enum ACCESS_WIDTHS : I32 { CONST_ACCESS_WIDTH_LIST(CONST_ENUMERATOR) };
enum ACCESS_TYPES : I32 { CONST_ACCESS_TYPE_LIST(CONST_ENUMERATOR) };
enum BP_STATES : I32 { CONST_BP_STATE_LIST(CONST_ENUMERATOR) };
enum BP_TYPES : I32 { CONST_BP_TYPE_LIST(CONST_ENUMERATOR) };
enum SPEED_FREQS : I32 { CONST_FREQ_LIST(CONST_ENUMERATOR) };
enum HOST_IFS : I32 { CONST_HOST_IF_LIST(CONST_ENUMERATOR) };
enum TARGET_IFS : I32 { CONST_TARGET_IF_LIST(CONST_ENUMERATOR) };
enum EOL_FORMATS : I32 { CONST_EOL_FORMAT_LIST(CONST_ENUMERATOR) };
enum PROFILE_EXPORT_FLAGS : I32 { CONST_PROFILE_EXPORT_LIST(CONST_ENUMERATOR) };
enum CSV_KINDS : I32 { CONST_CSV_KIND_LIST(CONST_ENUMERATOR) };
enum TRACEPOINT_OPS : I32 { CONST_TRACEPOINT_OP_LIST(CONST_ENUMERATOR) };
enum SESSION_SAVE_FLAGS : I32 { CONST_SESSION_SAVE_LIST(CONST_ENUMERATOR) };
enum SNAPSHOT_SAVE_FLAGS : I32 { CONST_SNAPSHOT_SAVE_LIST(CONST_ENUMERATOR) };
enum POWER_UNITS : I32 { CONST_POWER_UNIT_LIST(CONST_ENUMERATOR) };
enum CALLSTACK_LAYOUTS : I32 { CONST_CALLSTACK_LAYOUT_LIST(CONST_ENUMERATOR) };
enum TIMESTAMP_FORMATS : I32 { CONST_TIMESTAMP_FORMAT_LIST(CONST_ENUMERATOR) };
enum TIME_ORIGINS : I32 { CONST_TIME_ORIGIN_LIST(CONST_ENUMERATOR) };
enum CLEAR_MODES : I32 { CONST_CLEAR_MODE_LIST(CONST_ENUMERATOR) };
enum ELF_CONFIG_FLAGS : I32 { CONST_ELF_CONFIG_LIST(CONST_ENUMERATOR) };
enum ELF_CLASSES : I32 { CONST_ELF_CLASS_LIST(CONST_ENUMERATOR) };
#undef CONST_ENUMERATOR

enum : I32 {
  CONST_NUM_PREDEFINED = 141, // constants in the list before any script defines one
  CONST_NUM_LEGACY = 11,      // pairs of the legacy-name table
};

// One script constant.
struct SCRIPT_CONSTANT {
  I64 Value;         // its value (DISABLE_SAVE_ANY: all ones)
  const char* sName; // its name, as scripts write it; null for a constant defined without one
  const char* sText; // its display text; null when defined without one
};

// Speed words of the interface-speed texts.
enum : I64 {
  CONST_SPEED_AUTO = 0,          // "Automatic", also "Auto"
  CONST_SPEED_ADAPTIVE = 0xFFFF, // "Adaptive"
  CONST_SPEED_MAX = 1000000,     // "max"
  CONST_SPEED_MAX_KHZ = 2147483, // the fastest speed in kHz whose Hz fit in 32 signed bits
};

// Fills the list with the predefined constants when it is still empty; every other operation
// does this first.
void CONST_Init();

// Declares a constant in the loaded project script, installed by the project-script host
// (which knows whether a script is loaded and has heap left for it); null removes it.
typedef void CONST_DECLARE_FUNC(const char* sName, I64 Value);
void CONST_SetDeclareFunc(CONST_DECLARE_FUNC* pfDeclare);

// Appends a constant holding copies of the name and the display text (either may be null).
// No check for an existing name: lookups keep finding the earlier one. A named constant is
// also declared in the loaded script through the installed function. The new index, or -1
// after the log line "CONST_Define: ..." when the list cannot grow (nothing is added then).
I32 CONST_Define(const char* sName, const char* sDisplayText, I64 Value);

// Number of constants in the list.
I32 CONST_GetCount();
// The constant at an index below CONST_GetCount(), else null. Records never move or go.
const SCRIPT_CONSTANT* CONST_GetAt(I32 Index);
// Index of the constant a text names, -1 when none: one leading and one trailing double quote
// are removed, then each constant's display text and name are compared with it without regard
// to case, in list order; failing that, the text as given is looked up among the old names of
// the legacy table (without regard to case) and the current name's index taken.
I32 CONST_FindIndex(const char* sText);
// The constant a text names, null when none.
const SCRIPT_CONSTANT* CONST_Find(const char* sText);
// The value of the constant a text names; else the text as a C integer ("0x" hexadecimal, a
// leading "0" octal, else decimal, an optional sign); -1 when it is neither.
I64 CONST_GetValue(const char* sText);
// The display text of the constant a text names; "" when none.
const char* CONST_GetDisplayText(const char* sText);
// The other member of the legacy pair that holds the name (compared exactly); null if none.
const char* CONST_GetAliasName(const char* sName);
// The other word of the speed word "Automatic": "Auto".
const char* CONST_GetAutoSpeedAlias();

// Names of enumeration values; "" for a value the enumeration does not have.
const char* CONST_GetAccessTypeName(I32 Value);
const char* CONST_GetAccessWidthName(I32 Value);
const char* CONST_GetBPStateName(I32 Value);
const char* CONST_GetBPTypeName(I32 Value); // 5 gives "BP_TYPE_PENDING"
const char* CONST_GetTIFName(I32 Value);
const char* CONST_GetHostIFName(I32 Value);
const char* CONST_GetDisplayFormatName(I32 Value);

// Text of a data-breakpoint error code of the probe library (bit 31 set and one bit naming
// the resource); "" for other codes.
const char* CONST_GetWPErrorText(I32 Code);

// Text of an interface speed: 0 "Automatic", 0xFFFF "Adaptive", a negative value "0", else
// the decimal number, or with WithUnit the frequency with a scaled unit. The text lives in a
// per-thread buffer until the thread's next call.
const char* CONST_FormatSpeed(I64 Speed, bool WithUnit);
// Speed of a text, without regard to case: "Automatic" and "Auto" 0, "max" 1000000,
// "Adaptive" 0xFFFF, else the number with an optional frequency unit; -1 when no speed.
I64 CONST_ParseSpeed(const char* sText);
// Hz of an interface speed in kHz as the settings text holds it. A speed above
// CONST_SPEED_MAX_KHZ gives DefaultHz after a warning line in the log.
I32 CONST_SpeedKHzToHz(U64 KHz, I32 DefaultHz);
