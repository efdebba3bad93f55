// Internals of the script commands shared by their files and white-box tests.
#pragma once

#include <QString>
#include <QVariant>

#include "core/types.h"

// Argument text forms, one character per prototype parameter:
//   t  text: the script's string decoded as UTF-8
//   d  signed decimal of the value at the parameter's width
//   u  unsigned decimal of the value at the parameter's width
//   h  "0x" and upper-case hex digits, as many as the value needs
//   8  the same with exactly 8 digits
//   a  address text: "0x" and twice the core's code address size in digits, zero-padded; a
//      value with more digits is refused (the command fails with -1 and runs nothing)
//   m  mask text: as an address text, but only the low digits of a longer value are kept
//   b  "1" when the value is not 0, else "0"
//   R  reset mode name, C connect mode name, T access type name, S access size name,
//   O  tracepoint operation name (by the value; "" when the list has none)
//   P  breakpoint type name of the whole value, p of its low byte
//   y  the low byte as decimal
//   c  colour name of the id, f font name of the id
//   -  made by the command's own implementation
enum YAPI_PARAM_TYPE : U8 {
  YAPI_PT_STR, // const char*, unsigned char*: a text in the script heap
  YAPI_PT_I32, // int, __int32
  YAPI_PT_U32, // unsigned int
  YAPI_PT_I64, // __int64
  YAPI_PT_I16, // __int16
  YAPI_PT_I8,  // __int8
  YAPI_PT_U8,  // unsigned char
};

// How the result reaches the script.
enum YAPI_WIDTH : U8 {
  YAPI_W_I64,     // the 64-bit result unchanged
  YAPI_W_INT,     // the low 32 bits, zero-extended: -1 reads as 4294967295
  YAPI_W_I64_INT, // a negative result unchanged, any other as YAPI_W_INT
  YAPI_W_SINT,    // the low 32 bits, sign-extended
};

// What a command does around its action.
enum YAPI_FLAGS : U32 {
  YAPI_F_GUI_EVENTS = 0x1,       // job waits process GUI events
  YAPI_F_WAIT_ALWAYS = 0x2,      // job waits also after a failure
  YAPI_F_HALT_WAIT = 0x4,        // then waits until the target is halted (100 ms at most)
  YAPI_F_STARTUP_WAIT = 0x8,     // then the start-up wait, whose result replaces the result
  YAPI_F_BPWIN_WAIT = 0x10,      // then waits for the breakpoint window (5000 ms at most)
  YAPI_F_MEM_GUARD = 0x20,       // refused (-1, no action) while memory cannot be accessed
  YAPI_F_STORE_FIRST = 0x40,     // arguments stored first, the action run without any
  YAPI_F_RESET_FLAG = 0x80,      // the reset-arguments flag "false" follows the arguments
  YAPI_F_WAIT_BY_SWITCH = 0x100, // waits for the first job when the first argument is not 0,
                                 // else for the second
  YAPI_F_WAIT_IF_SWITCH = 0x200, // job waits only when the first argument is not 0
  YAPI_F_WAIT_IF_SWO = 0x400,    // job waits only while SWO capture is active
  YAPI_F_SETTLE = 0x800,         // then processes pending events for at most 1 ms
  YAPI_F_RESET_WAIT = 0x1000,    // the reset wait, whatever the result (see Debug.Reset)
  YAPI_F_UNTYPED = 0x2000,       // registered with untyped arguments
};

struct YAPI_ROW;
// A command's own implementation, called after the string checks with the raw arguments.
typedef I64 YAPI_SPECIAL_FUNC(const YAPI_ROW& Row, const I64* paArg);

// One command.
struct YAPI_ROW {
  const char* sName;            // entry point name without "YAPI::" and "Gen": "FileLoad"
  I32 Id;                       // action id
  const char* sPrototype;       // prototype after "__api__ int "
  const char* sForms;           // one argument text form per parameter
  U8 aJob[3];                   // job types waited for in turn after success; 0 ends
  U32 Flags;                    // YAPI_FLAGS
  U8 Width;                     // YAPI_WIDTH
  YAPI_SPECIAL_FUNC* pfSpecial; // own implementation, null for the table-driven one
};

enum : I32 {
  YAPI_MAX_ARGS = 8,             // parameters of a command
  YAPI_RESET_TIMEOUT_MS = 60000, // Debug.Reset's wait for the start-up
  YAPI_TRACE_SOURCE_SWO = 3,     // VAR_TRACE_SOURCE while SWO capture is active
};

// The table.
const YAPI_ROW* YAPI_GetRows(I32* pCount);
// The row of an action id, null when the action is no script command.
const YAPI_ROW* YAPI_FindRow(I32 Id);
// The parameter types of a row's prototype; their number, -1 when it does not parse.
I32 YAPI_GetParamTypes(const YAPI_ROW& Row, U8* paType);
// The argument text of a value in a form; false when the value is refused.
bool YAPI_MakeArgText(char Form, U8 Type, I64 Value, QVariant* pText);
// The result at a width.
I64 YAPI_ToWidth(U8 Width, I64 Result);
// The table-driven run: guard, texts, action, waits, width.
I64 YAPI_Run(const YAPI_ROW& Row, const I64* paArg);
// Waits for a job type when a device exists (no device: no job can be queued).
void YAPI_WaitForJob(I32 JobType, bool ProcessGuiEvents);

// The commands with implementations of their own (yapi_special.cpp).
YAPI_SPECIAL_FUNC YAPI_EditPreferenceGen;
YAPI_SPECIAL_FUNC YAPI_EditSysVarGen;
YAPI_SPECIAL_FUNC YAPI_TargetReadGen;
YAPI_SPECIAL_FUNC YAPI_TargetWriteGen;
YAPI_SPECIAL_FUNC YAPI_TargetReadMemoryGen;
// Debug.Reset's wait: until the debug session's start-up has completed; -1 after
// YAPI_RESET_TIMEOUT_MS or when the application exits, else Result.
I64 YAPI_WaitForReset(I64 Result);
