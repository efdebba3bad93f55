// SYSVAR_: the system variables and user preferences: one table of 118 named, typed settings,
// their store, their conversion from and to text, the set of variables changed since the
// last reset, the resets and the persistence of the preferences.
//
// Ids 0..40 are the project and session variables (VAR_), ids 41..117 the user preferences
// (PREF_). The store keeps three records: the current values, which any thread may read
// (SYSVAR_GetInt, SYSVAR_GetText) and which the owners of status variables write directly
// (SYSVAR_SetInt, SYSVAR_SetText); the constant defaults; and the shadow values, which are
// what the preferences save for the next start. VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS and
// VAR_TIF_SCAN_CHAIN_LEN live in the device's configuration once SYSVAR_Reset has bound them
// (SYSVAR_SetBindFunc); until then they have no value location.
//
// Everything except the value reads and direct writes runs on the GUI thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/types.h"

// Value sets written once.
#define SYSVAR_NOYES "no=0,yes=1"
#define SYSVAR_SEPARATORS "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6"
#define SYSVAR_RANGE(Min, Max) "SysVarMin=" #Min ",SysVarMax=" #Max

// X(name, type, default, flags, value set, display name, description): one row per variable
// in id order; order matters. The type names a SYSVAR_TYPE_ record; the default is a number,
// or a text for STRING variables. A value set is a choice list "name=value,..." for STRSEL
// variables and a range "SysVarMin=..,SysVarMax=.." for all others.
// clang-format off
#define SYSVAR_LIST(X) \
  X(VAR_ACCESS_WIDTH, STRSEL, 0, SYSVAR_LISTED, "Automatic=0,1 Byte=1,2 Bytes=2,4 Bytes=4", "MemoryAccessWidth", "Default memory access width") \
  X(VAR_ALLOW_BMA_EMULATION, STRSEL, 0, SYSVAR_LISTED, SYSVAR_NOYES, "AllowEmulationOfBMA", "Allow background memory access emulation (halt mode)") \
  X(VAR_BREAK_AT_THIS_SYMBOL, STRING, "main", SYSVAR_LISTED, SYSVAR_RANGE(0, 0xFFFFFFFF), "BreakAtThisSymbol", "Break at this symbol on debug session start") \
  X(VAR_STARTUP_COMPLETION_POINT, STRING, "main", SYSVAR_LISTED, SYSVAR_RANGE(0, 0xFFFFFFFF), "StartupCompletionPoint", "Program execution point where memory init is complete") \
  X(VAR_MEM_ZONE_RUNNING, STRING, "Default", SYSVAR_LISTED, SYSVAR_RANGE(0, 0xFFFFFFFF), "MemZoneRunning", "Default memory zone accessed when the program is running") \
  X(VAR_BREAK_AT_THIS_PC, U64, 0xFFFFFFFFFFFFFFFFull, 0, SYSVAR_RANGE(0, 0xFFFFFFFFFFFFFFFF), "BreakAtThisPC", "Break at this PC on debug session start") \
  X(VAR_STARTUP_COMPLETION_PC, U64, 0xFFFFFFFFFFFFFFFFull, 0, SYSVAR_RANGE(0, 0xFFFFFFFFFFFFFFFF), "StartupCompletionPC", "PC where memory initialization is completed") \
  X(VAR_INITIAL_PROGRAM_OP_COMPLETE, UINT, 0, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "InitialProgramOpComplete", "Set when the initial program operation was completed") \
  X(VAR_STARTUP_COMPLETE, UINT, 0, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "StartupComplete", "Set when the debuggee has reached/passed the startup point") \
  X(VAR_FLAG_ATTACHED, UINT, 0, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "FlagAttached", "Set when the debugger has attached to a running debuggee") \
  X(VAR_CONNECTED, UINT, 0, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "Connected", "Set when the debugger is connected to the debuggee") \
  X(VAR_BREAKPOINT_TYPE, STRSEL, 0, SYSVAR_LISTED, "Any=0,Hardware=1,Software=2", "BreakpointType", "Permitted breakpoint implementation type") \
  X(VAR_CONNECT_MODE, STRSEL, 0, 0, "Download & Reset Program=0,Attach to Running Program=1,Attach & Halt Program=2", "ConnectMode", "Connection mode") \
  X(VAR_RUN_TO_SYMBOL_DONE, UINT, 0, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "Breaked at symbol", "Set when the debugger has breaked at symbol") \
  X(VAR_HSS_SPEED, STRSEL, 1000, 0, "Off=0,1 Hz=1,2 Hz=2,5 Hz=5,10 Hz=10,20 Hz=20,50 Hz=50,100 Hz=100,200 Hz=200,500 Hz=500,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,max=1000000", "HSSSpeed", "Data sampling speed") \
  X(VAR_POWER_SAMPLING_SPEED, STRSEL, 0, 0, "Off=0,1 kHz=1000,2 kHz=2000,4 kHz=4000,5 kHz=5000,10 kHz=10000,12.5 kHz=12500,20 kHz=20000,25 kHz=25000,33.3 kHz=33333,50 kHz=50000,100 kHz=100000,200 kHz=200000", "Power sampling speed", "Power sampling speed") \
  X(VAR_RESET_MODE, STRSEL, 1, SYSVAR_LISTED, "Reset & Halt=0,Reset & Break At Symbol=1,Reset & Run=2", "ResetMode", "Reset mode") \
  X(VAR_QBX_ENABLED, STRSEL, 0, 0, SYSVAR_NOYES, "QBXEnabled", "Enable / Disable QBX") \
  X(VAR_SWO_CPU_SPEED, SPEED, 0, 0, SYSVAR_RANGE(0, 2000000000), "SWOCpuSpeed", "SWO cpu frequency parameter") \
  X(VAR_SWO_SPEED, SPEED, 0, 0, SYSVAR_RANGE(0, 2000000000), "SWOSpeed", "SWO data transmission speed") \
  X(VAR_TARGET_POWER_ON, STRSEL, 0, SYSVAR_LISTED, SYSVAR_NOYES, "TargetPowerOn", "Yelkin / Tessik supplies power to the target") \
  X(VAR_TIF_SPEED, STRSEL, 0, 0, "Auto Speed=0,Adaptive Speed=0xFFFF,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,20 kHz=20000,50 kHz=50000,100 kHz=100000,200 kHz=200000,500 kHz=500000,1 MHz=1000000,2 MHz=2000000,3 MHz=3000000,4 MHz=4000000,5 MHz=5000000,8 MHz=8000000,10 MHz=10000000,12 MHz=12000000,15 MHz=15000000,20 MHz=20000000,25 MHz=25000000,50 MHz=50000000", "TIFSpeedHZ", "Target interface speed") \
  X(VAR_TIF_SCAN_CHAIN_POS, UINT, 0, 0, SYSVAR_RANGE(0, 1000000000), "ScanChainPosition", "JTAG scan-chain position") \
  X(VAR_TIF_SCAN_CHAIN_LEN, UINT, 0, 0, SYSVAR_RANGE(0, 1000000000), "ScanChainLength", "JTAG scan-chain length") \
  X(VAR_TRACE_SOURCE, STRSEL, 0, 0, "None=0,Trace Pins=1,Trace Buffer=2,SWO=3", "TraceSource", "Trace source") \
  X(VAR_TRACE_PORT_WIDTH, STRSEL, 4, 0, "1 bit=1,2 bit=2,4 bit=4", "TracePortWidth", "Trace port width") \
  X(VAR_TRACE_OVERRIDE_TIMINGS, STRSEL, 0, 0, SYSVAR_NOYES, "TraceOverrideTimings", "Override trace timings") \
  X(VAR_TRACE_PORT_DELAY_0, INT, 2000, 0, SYSVAR_RANGE(-100000, 100000), "TracePortDelay0", "Trace port data line 0 delay [ps]") \
  X(VAR_TRACE_PORT_DELAY_1, INT, 2000, 0, SYSVAR_RANGE(-100000, 100000), "TracePortDelay1", "Trace port data line 1 delay [ps]") \
  X(VAR_TRACE_PORT_DELAY_2, INT, 2000, 0, SYSVAR_RANGE(-100000, 100000), "TracePortDelay2", "Trace port data line 2 delay [ps]") \
  X(VAR_TRACE_PORT_DELAY_3, INT, 2000, 0, SYSVAR_RANGE(-100000, 100000), "TracePortDelay3", "Trace port data line 3 delay [ps]") \
  X(VAR_TRACE_CORE_CLOCK, U64, 100000000, 0, SYSVAR_RANGE(0, 0xFFFFFFFFFFFFFFFF), "TraceCoreClock", "CPU Clock [Hz]") \
  X(VAR_TRACE_TIMESTAMPS_ENABLED, STRSEL, 1, 0, SYSVAR_NOYES, "TraceTimeStampsEnabled", "Enable / Disable ITM timestamps") \
  X(VAR_TRACE_MAX_INST_CNT, U64, 10000000, 0, SYSVAR_RANGE(0, 0xFFFFFFFFFFFFFFFF), "TraceMaxInstCnt", "Maximum number of traced instructions") \
  X(VAR_TRACE_FILE_ENABLED, STRSEL, 0, 0, SYSVAR_NOYES, "TraceFileEnabled", "Enable / Disable trace file") \
  X(VAR_TRACE_FILE_PATH, STRING, "", 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "TraceFilePath", "Trace file path") \
  X(VAR_TRACE_FILE_MAX_SIZE, U64, 4000000000, 0, SYSVAR_RANGE(0, 0xFFFFFFFFFFFFFFFF), "TraceFileMaxSize", "Maximum trace file size (bytes)") \
  X(VAR_TRACE_FILE_KEEP_START, STRSEL, 1, 0, SYSVAR_NOYES, "TraceFileKeepStart", "Stop recording when file size reached") \
  X(VAR_VERIFY_DOWNLOAD, STRSEL, 1, SYSVAR_LISTED, SYSVAR_NOYES, "VerifyDownload", "Verify download of program images") \
  X(VAR_ALLOW_ENUMERATE_EMUS, STRSEL, 1, 0, SYSVAR_NOYES, "AllowEnumerateEmus", "Allow enumeration of connected emulators") \
  X(VAR_DASM_FLAGS, UINT, 10, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "Disassembler options", "Disassembler options") \
  X(PREF_ASK_MAX_SYM_MEMBERS, STRSEL, 1, 0, SYSVAR_NOYES, "Ask for symbol member display limit", "Ask for symbol member display limit") \
  X(PREF_BIN_BLOCK_SEPARATOR, STRSEL, 1, 0, SYSVAR_SEPARATORS, "Binary block separator", "Binary block separator") \
  X(PREF_CG_GROUP_BY_ROOT_FUNCS, STRSEL, 1, 0, SYSVAR_NOYES, "Group by root functions", "Group by root functions") \
  X(PREF_CALLSTACK_LAYOUT, STRSEL, 0, 0, "Current Frame at Top=0,Current Frame at Bottom=1", "Callstack Layout", "Callstack Layout") \
  X(PREF_CALLSTACK_DEPTH_LIMIT, UINT, 50, 0, SYSVAR_RANGE(0, 100000), "Callstack Depth Limit", "Callstack Depth Limit") \
  X(PREF_CALLSTACK_SHOW_PARAM_NAMES, STRSEL, 0, 0, SYSVAR_NOYES, "Show Parameter Names", "Show Parameter Names") \
  X(PREF_CALLSTACK_SHOW_PARAM_VALUES, STRSEL, 0, 0, SYSVAR_NOYES, "Show Parameter Values", "Show Parameter Values") \
  X(PREF_CALLSTACK_SHOW_PARAM_TYPES, STRSEL, 0, 0, SYSVAR_NOYES, "Show Parameter Types", "Show Parameter Types") \
  X(PREF_DEC_BLOCK_SEPARATOR, STRSEL, 1, 0, SYSVAR_SEPARATORS, "Decimal block separator", "Decimal block separator") \
  X(PREF_DIALOG_SHOW_DNSA, STRSEL, 1, 0, SYSVAR_NOYES, "Show dialog option \"do not show again\"", "Show dialog option \"do not show again\"") \
  X(PREF_DATA_SAMPLING_DATA_LIMIT, U64, 16000, 0, SYSVAR_RANGE(0, 0xFFFFFFFFFFFFFFFF), "Data limit (KB)", "Data limit (KB)") \
  X(PREF_FILTER_BARS_DISABLED, STRSEL, 0, 0, SYSVAR_NOYES, "Globally hide filter bars", "Globally hide filter bars") \
  X(PREF_TOTAL_VALUE_BARS_DISABLED, STRSEL, 0, 0, SYSVAR_NOYES, "Globally hide total value bars", "Globally hide total value bars") \
  X(PREF_HEX_BLOCK_SEPARATOR, STRSEL, 1, 0, SYSVAR_SEPARATORS, "Hexadecimal block separator", "Hexadecimal block separator") \
  X(PREF_HIDE_MEMBER_FUNCS, STRSEL, 0, 0, SYSVAR_NOYES, "Hide C++ class member functions", "Hide C++ class member functions") \
  X(PREF_HIDE_MAPPING_SYMBOL_LABELS, STRSEL, 0, 0, SYSVAR_NOYES, "Hide mapping symbol labels", "Hide mapping symbol labels") \
  X(PREF_INDENT_INLINE_ASSEMBLY, STRSEL, 1, 0, SYSVAR_NOYES, "Indent inline assembly code", "Indent inline assembly code") \
  X(PREF_LINE_NUMBER_FREQ, STRSEL, 2, 0, "Off=0,Current Line=1,All Lines=2,Every 5 Lines=3,Every 10 Lines=4", "Line number frequency", "Line number frequency") \
  X(PREF_LOCK_HEADER_BAR, STRSEL, 1, 0, SYSVAR_NOYES, "Lock header bar", "Lock header bar") \
  X(PREF_MAX_SYMBOL_MEMBERS, UINT, 512, 0, SYSVAR_RANGE(0, 100000), "Symbol member count display limit", "Symbol member count display limit") \
  X(PREF_MAX_STRING_LEN, UINT, 32, 0, SYSVAR_RANGE(0, 100000), "String display limit", "String display limit") \
  X(PREF_MAX_STRUCT_DEPTH, UINT, 3, 0, SYSVAR_RANGE(1, 100), "Struct depth limit for filtering", "Struct depth filter limit") \
  X(PREF_MAX_POWER_SAMPLES, U64, 10000000, 0, SYSVAR_RANGE(0, 0xFFFFFFFFFFFFFFFF), "Maximum sample count", "Maximum sample count") \
  X(PREF_PREFIX_FUNC_CLASS_NAMES, STRSEL, 1, 0, SYSVAR_NOYES, "Prepend class names to C++ member functions", "Prepend class names to C++ member functions") \
  X(PREF_RESET_DIALOG_DNSA, STRSEL, 0, 0, SYSVAR_NOYES, "Reset all dialog options \"do not show again\"", "Reset all dialog options \"do not show again\"") \
  X(PREF_RESTRICT_SRC_EDIT, STRSEL, 0, 0, "no restriction=0,not while debugging=1,never allow editing=2", "Document editing restriction", "Document editing restriction") \
  X(PREF_RESIZE_COL_ON_EXPAND, STRSEL, 0, 0, SYSVAR_NOYES, "Resize column when item is expanded", "Resize column when item is expanded") \
  X(PREF_RESIZE_COL_ON_COLLAPSE, STRSEL, 0, 0, SYSVAR_NOYES, "Resize column when item is collapsed", "Resize column when item is collapsed") \
  X(PREF_SHOW_ASM_SOURCE, STRSEL, 1, 0, SYSVAR_NOYES, "Show source", "Show source code") \
  X(PREF_SHOW_ASM_LABELS, STRSEL, 1, 0, SYSVAR_NOYES, "Show labels", "Show labels") \
  X(PREF_SHOW_EXP_INDICATORS, STRSEL, 1, 0, SYSVAR_NOYES, "Show expansion indicators", "Show expansion indicators") \
  X(PREF_SHOW_BP_BAR_SRC, STRSEL, 1, 0, SYSVAR_NOYES, "Show breakpoint bar", "Show breakpoint bar") \
  X(PREF_SHOW_BP_BAR_ASM, STRSEL, 1, 0, SYSVAR_NOYES, "Show breakpoint bar", "Show breakpoint bar") \
  X(PREF_SHOW_EXEC_COUNTERS_SRC, STRSEL, 0, 0, SYSVAR_NOYES, "Show execution counters", "Show code profile") \
  X(PREF_SHOW_EXEC_COUNTERS_ASM, STRSEL, 0, 0, SYSVAR_NOYES, "Show execution counters", "Show code profile") \
  X(PREF_SHOW_PROGBAR_WHILE_RUNNING, STRSEL, 0, 0, SYSVAR_NOYES, "Show progress bar while running", "Show progress bar while running") \
  X(PREF_SHOW_PROJECT_WARNINGS_DIALOG, STRSEL, 1, 0, SYSVAR_NOYES, "Show a popup dialog when project settings are erroneous", "Show a popup dialog when project settings are erroneous") \
  X(PREF_SHOW_CHAR_TEXT, STRSEL, 1, 0, SYSVAR_NOYES, "Show text value for type (u)char", "Show text value for type (u)char") \
  X(PREF_SHOW_SHORT_TEXT, STRSEL, 0, 0, SYSVAR_NOYES, "Show text value for type (u)short", "Show text value for type (u)short") \
  X(PREF_SHOW_INT_TEXT, STRSEL, 0, 0, SYSVAR_NOYES, "Show text value for type (u)int", "Show text value for type (u)int") \
  X(PREF_SHOW_CHAR_PTR_TEXT, STRSEL, 1, 0, SYSVAR_NOYES, "Show text value for type (u)char*", "Show text value for type (u)char*") \
  X(PREF_SHOW_SHORT_PTR_TEXT, STRSEL, 0, 0, SYSVAR_NOYES, "Show text value for type (u)short*", "Show text value for type (u)short*") \
  X(PREF_SHOW_INT_PTR_TEXT, STRSEL, 0, 0, SYSVAR_NOYES, "Show text value for type (u)int*", "Show text value for type (u)int*") \
  X(PREF_SHOW_TOOLTIPS, STRSEL, 1, 0, SYSVAR_NOYES, "Show tooltips", "Show tooltips") \
  X(PREF_SHOW_TIMESTAMPS_CONSOLE, STRSEL, 0, 0, SYSVAR_NOYES, "Show timestamps", "Show timestamps") \
  X(PREF_SHOW_ENCODINGS_ASM, STRSEL, 0, 0, SYSVAR_NOYES, "Show instruction encodings", "Show instruction encodings in") \
  X(PREF_SHOW_ENCODINGS_ITRACE, STRSEL, 0, 0, SYSVAR_NOYES, "Show instruction encodings", "Show instruction encodings") \
  X(PREF_SHOW_ENCODINGS_SRC, STRSEL, 0, 0, SYSVAR_NOYES, "Show instruction encodings", "Show instruction encodings") \
  X(PREF_SHOW_PSEUDO_INSTS, STRSEL, 1, 0, SYSVAR_NOYES, "Show pseudo instructions", "Show pseudo instructions") \
  X(PREF_SHOW_FUNC_TYPE_SIGNATURES, STRSEL, 1, 0, SYSVAR_NOYES, "Append type signatures to function names", "Append type signatures to function names") \
  X(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED, STRSEL, 1, 0, SYSVAR_NOYES, "Show an overlay widget when Ctrl+Tab is pressed", "Show an overlay widget when Ctrl+Tab is pressed") \
  X(PREF_START_WITH_MOST_RECENT_PROJ, STRSEL, 0, 0, SYSVAR_NOYES, "Open the most recent project on startup", "Open the most recent poject on startup") \
  X(PREF_SESSION_SAVE_FLAGS, UINT, 0, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "Session information not to be safed", "Session information not to be saved") \
  X(PREF_TAB_SPACING, STRSEL, 2, 0, "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8", "Tab spacing", "Tab spacing") \
  X(PREF_TERMINAL_EOL_FORMAT, STRSEL, 1, 0, "Windows format (CR+LF)=0,Unix format (LF)=1,Mac format (CR)=2,None=3", "Newline input termination format", "Newline input termination format") \
  X(PREF_TERMINAL_ECHO_INPUT, STRSEL, 0, 0, SYSVAR_NOYES, "Echo input", "Echo input") \
  X(PREF_TERMINAL_ZERO_TERM_INPUT, STRSEL, 0, 0, SYSVAR_NOYES, "Zero-terminate input", "Zero-terminate input") \
  X(PREF_TERMINAL_CLEAR_ON_RESET, STRSEL, 0, 0, SYSVAR_NOYES, "Clear on reset", "Clear window when program is reset") \
  X(PREF_TERMINAL_NO_CONTROL_CHARS, STRSEL, 1, 0, SYSVAR_NOYES, "Supress control characters", "Suppress control characters") \
  X(PREF_TERMINAL_DATA_LIMIT, UINT, 10000, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "Data limit (KB)", "Data limit (KB)") \
  X(PREF_TIMESTAMP_FORMAT, STRSEL, 3, 0, "Off=0,Instruction Count=1,Cycles=2,Time=3", "Timestamp Format", "Timestamp format") \
  X(PREF_TIMELINE_CURSOR_LABELS, STRSEL, 7, 0, "None=0,Sample=1,Hover=2,Sample + Hover=3,Reference=4,Sample + Reference=5,Hover + Reference=6,All=7", "Cursor labels", "Cursor labels") \
  X(PREF_TIMELINE_WHEEL_MODE, STRSEL, 0, 0, "Scroll Time-Axis=0,Scroll Y-Axis=3,Zoom Time-Axis=1,Zoom Y-Axis=4,None=2", "Mouse wheel action", "Mouse wheel action") \
  X(PREF_TIMELINE_TIME_ORIGIN, STRSEL, 1, 0, "CPU Halt=0,Program Start=1", "Time origin", "Time origin") \
  X(PREF_TIMELINE_AUTO_SCROLL, STRSEL, 1, 0, SYSVAR_NOYES, "Auto scroll", "Auto scroll while running") \
  X(PREF_TIMELINE_CLEAR_EVENT, STRSEL, 0, 0, "Clear On Reset=0,Clear On Resume=1,Clear Never=2", "Clear event", "Clear trace and sampling data on this event") \
  X(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, UINT, 0, 0, SYSVAR_RANGE(0, 0xFFFFFFFF), "Execution Time Limit (ms)", "Execution time limit (ms)") \
  X(PREF_DASM_REG_NAME_FORMAT, STRSEL, 0, 0, "ABI=0,Numeric=1", "Register name format ", "Register name format") \
  X(PREF_EXEC_PROFILE_RESPECTS_FILTERS, STRSEL, 1, 0, SYSVAR_NOYES, "Execution profiles respect code coverage filters", "Execution profiles respect code coverage filters") \
  X(PREF_AUTO_CREATE_DIR_PATHS, STRSEL, 1, 0, SYSVAR_NOYES, "Allow automatic creation of output directory paths", "Allow automatic creation of output directory paths") \
  X(PREF_DISABLE_TARGET_EXCEPTION_DLG, STRSEL, 0, 0, SYSVAR_NOYES, "Disable target exception dialog", "Disable target exception dialog") \
  X(PREF_CP_HIGHLIGHT_SRC, STRSEL, 1, 0, SYSVAR_NOYES, "Highlight source code lines", "Highlight source code lines") \
  X(PREF_CP_HIGHLIGHT_ASM, STRSEL, 1, 0, SYSVAR_NOYES, "Highlight assembly code", "Highlight assembly code") \
  X(PREF_CP_SHOW_ENCODINGS, STRSEL, 0, 0, SYSVAR_NOYES, "Show instruction encodings", "Show instruction encodings") \
  X(PREF_CP_SHOW_LINE_NUMBERS, STRSEL, 1, 0, SYSVAR_NOYES, "Show source line numbers", "Show source line numbers") \
  X(PREF_CP_SHOW_BP, STRSEL, 1, 0, SYSVAR_NOYES, "Show breakpoints", "Show breakpoints") \
  X(PREF_TRACE_SYNC_WITH_CODE, STRSEL, 1, 0, SYSVAR_NOYES, "Sync With Code", "Sync with code window selections")

// clang-format on

struct SYSVAR;

// The value type of a variable: its text form and its checks. Result codes: 0 success; -1
// bad arguments, no value location, a string longer than 100 bytes, a u64 text that is no
// number, a choice text that matches nothing; -2 a value that is no choice, a uint text that
// begins with '-'; -3 a number outside the range (also one that overflows); -4 a malformed
// value set or a number without digits.
struct SYSVAR_TYPE {
  // Writes the text of *pValue (a string variable: of its current text) into the buffer,
  // NUL-terminated and cut to Size; a null pValue means "no value location". Formats a copy:
  // the stored value is never touched.
  I32 (*pfFormat)(const SYSVAR* pVar, const I64* pValue, char* pBuf, U32 Size);
  // Reads the UTF-8 text and on success stores the value, and the shadow when AlsoShadow > 0.
  // Nothing is stored on failure.
  I32 (*pfParse)(const SYSVAR* pVar, I32 AlsoShadow, const char* sText);
  I32 (*pfReserved)(); // returns 0; nothing calls it
  const char* (*pfGetTypeName)();
};

extern const SYSVAR_TYPE SYSVAR_TYPE_STRSEL; // "string selection": one of the choices
extern const SYSVAR_TYPE SYSVAR_TYPE_UINT;   // "unsigned int": U32 within the range
extern const SYSVAR_TYPE SYSVAR_TYPE_INT;    // "signed int": I32 within the range
extern const SYSVAR_TYPE SYSVAR_TYPE_SPEED;  // "unsigned int": a frequency as speed text
extern const SYSVAR_TYPE SYSVAR_TYPE_STRING; // "string": at most 99 bytes
extern const SYSVAR_TYPE SYSVAR_TYPE_U64;    // "unsigned long long": U64

enum : U32 {
  SYSVAR_LISTED = 1, // offered by the System Variables dialog and project-script editing
};

enum : I32 {
  SYSVAR_TEXT_SIZE = 100,      // a string variable's field: 99 bytes and the NUL
  SYSVAR_FIRST_PREF = 41,      // the first PREF_ id
  SYSVAR_FIRST_PERSISTENT = 42 // preferences from here on are saved and loaded
};

// One entry of the table.
struct SYSVAR {
  I32 Id;                   // equals the entry's index
  const char* sName;        // VAR_... or PREF_...
  const char* sDescription; // editor column "Description"
  const SYSVAR_TYPE* pType; // value type
  U32 Flags;                // SYSVAR_LISTED or 0
  const char* sDisplayName; // editor column "Display Name"
  const char* sValueSet;    // choice list or range
};

enum SYSVAR_ID : I32 {
#define SYSVAR_ENUM(Name, Type, Default, Flags, Values, Display, Desc) Name,
  SYSVAR_LIST(SYSVAR_ENUM)
#undef SYSVAR_ENUM
      SYSVAR_COUNT
};
static_assert(VAR_DASM_FLAGS == 40 && (I32)PREF_ASK_MAX_SYM_MEMBERS == (I32)SYSVAR_FIRST_PREF,
              "VAR_ ids end at 40");
static_assert(PREF_HEX_BLOCK_SEPARATOR == 54 && SYSVAR_COUNT == 118, "ids as in the table");
static_assert(VAR_TIF_SPEED == 21 && VAR_TIF_SCAN_CHAIN_LEN == 23, "the ids bound to the device");
static_assert(PREF_TRACE_SYNC_WITH_CODE == 117, "the last id");

// The entry of an id; null outside 0..117.
const SYSVAR* SYSVAR_GetEntry(I32 Id);

//
// Reads and direct writes, any thread
//

// Current value as stored: SYSVAR_SetValue keeps 64 bits for u64 variables and 32 bits
// otherwise, zero-extended (sign-extended for signed int variables); SYSVAR_SetInt keeps what
// it is given. 0 for an unknown id or one without a value location.
I64 SYSVAR_GetInt(SYSVAR_ID Id);
// The owner of a status variable stores its value; no changed set, no checks.
void SYSVAR_SetInt(SYSVAR_ID Id, I64 Value);
I64 SYSVAR_GetDefault(SYSVAR_ID Id);             // the table's default; 0 for a string variable
const char* SYSVAR_GetName(SYSVAR_ID Id);        // "VAR_..." or "PREF_..."; "" for an unknown id
const SYSVAR_TYPE* SYSVAR_GetType(SYSVAR_ID Id); // null for an unknown id
bool SYSVAR_IsString(SYSVAR_ID Id);
const char* SYSVAR_GetValueSet(SYSVAR_ID Id);    // "" when none
const char* SYSVAR_GetDescription(SYSVAR_ID Id); // "" when none
// Current text of a string variable (UTF-8); empty for other variables.
QByteArray SYSVAR_GetText(SYSVAR_ID Id);
// The owner stores a text: cut to 99 bytes at a character boundary; ignored for other
// variables; no changed set.
void SYSVAR_SetText(SYSVAR_ID Id, const QByteArray& Text);

//
// Lookup, GUI thread
//

I32 SYSVAR_GetIndex(const SYSVAR* pVar); // -1 for null or an entry outside the table
// A whole text in C notation naming an id 0..117, else the first name equal ignoring case;
// legacy names are not followed; null when none.
const SYSVAR* SYSVAR_FindByName(const char* sText);
// As SYSVAR_FindByName (case-sensitive when asked), then the legacy names; -1 when none.
I32 SYSVAR_GetIdByName(const char* sText, bool CaseSensitive);
// The current name of a legacy preference name (exact comparison); empty otherwise.
QString SYSVAR_MapLegacyName(const char* sText);
bool SYSVAR_IsString(const SYSVAR* pVar);
bool SYSVAR_HasChoices(const SYSVAR* pVar);
QStringList SYSVAR_GetChoiceNames(const SYSVAR* pVar); // STRSEL only, untrimmed
QList<I64> SYSVAR_GetChoiceValues(const SYSVAR* pVar); // for a range: [min, max]
QString SYSVAR_GetRangeText(const SYSVAR* pVar);       // "min - max"; empty when none
// The ids the System Variables dialog offers (SYSVAR_LISTED), in id order.
QList<I32> SYSVAR_GetListedIds();

//
// Values, GUI thread
//

// Default of a numeric variable (64 bits for u64, else 32 bits zero-extended); 0 for null
// or an entry without a value location.
I64 SYSVAR_GetDefaultValue(const SYSVAR* pVar);
bool SYSVAR_IsNonDefault(const SYSVAR* pVar);
bool SYSVAR_IsChanged(const SYSVAR* pVar); // set since the last SYSVAR_Reset
// Stores the low 32 bits (64 for u64), and the shadow when asked, then marks the id
// changed. No range check: callers check first (SYSVAR_CheckValue). -1 for null, a string
// variable or one without a value location.
I32 SYSVAR_SetValue(const SYSVAR* pVar, I64 Value, bool AlsoShadow);
// Marks the id changed and runs the type's parse; its result code.
I32 SYSVAR_SetValueFromText(const SYSVAR* pVar, const char* sText, bool AlsoShadow);
// Whether a number may be stored: 0, or the type's code (-2 no choice, -3 out of range, -4
// malformed value set, -1 null or a string variable).
I32 SYSVAR_CheckValue(const SYSVAR* pVar, I64 Value);
// A text as a value: choice names (ignoring case), script constants, numbers in C notation,
// positions in the choice list, speed texts. *pOk false (and -1 or 0) when it does not
// convert; string variables give 0 and leave *pOk as it was.
I64 SYSVAR_TextToValue(const SYSVAR* pVar, const char* sText, bool* pOk);
// Text of a value (-1: the current value); a value the type cannot show gives its speed
// text. The stored value is not touched. Empty for null or no value location.
QString SYSVAR_GetValueText(const SYSVAR* pVar, I64 Value = -1);
QString SYSVAR_GetValueTextById(I32 Id, I64 Value = -1);
// Text of exactly this value (-1 included); a string variable gives its current text.
QString SYSVAR_FormatValue(const SYSVAR* pVar, I64 Value);
// Back to the default, without the shadow; marks the id changed (not for strings).
void SYSVAR_ResetToDefault(I32 Id);
// Lists the ids 0..40 that differ from their defaults, then restores the defaults of ids
// 0..40 in values and shadows (the bound device parameters keep theirs).
QList<I32> SYSVAR_ResetProjectVars();
// Binds ids 21..23, copies the defaults over values and shadows, empties the changed set.
void SYSVAR_Reset();

//
// Persistence of the preferences 42..117 (group AppData/Preferences/Preferences)
//

void SYSVAR_SavePreferences();
// A missing key loads the default; a stored value that is no number, out of range or no
// choice loads the default and logs one line with the key and the stored text.
void SYSVAR_LoadPreferences();

//
// The device's parameters behind ids 21..23
//

// Fills the three 32-bit locations (speed, scan-chain position, scan-chain length), creating
// the device if needed. The device layer installs it; null removes it.
typedef void SYSVAR_BIND_FUNC(void* apLoc[3]);
void SYSVAR_SetBindFunc(SYSVAR_BIND_FUNC* pfBind);
// The device is going: the three have no value location until the next SYSVAR_Reset.
void SYSVAR_Unbind();
