// The numbers of run control and halt handling: why the target stopped, the reset modes
// beyond the named ones, and the limits of a step.
#pragma once

#include <unordered_set>

#include "core/types.h"
#include "device/devjob.h"

// Why the target stopped: Result2 of a JT_HALT completion and of a step completion, and the
// device's last stop cause. Columns: enumerator, value, meaning, the text the user is shown for
// the halt event. Values 6 to 9 are the step job types minus one.
// clang-format off
#define DEVRUN_HALT_REASON_LIST(X) \
  X(HALT_REASON_NONE,        0, "a plain stop or a halt request", "CPU halt") \
  X(HALT_REASON_RESET,       1, "where a reset or a connect with reset left it", "CPU reset") \
  X(HALT_REASON_BP,          2, "at a breakpoint of the list that is on", "CPU halt at breakpoint") \
  X(HALT_REASON_HIDDEN_BP,   3, "at a hidden breakpoint", "CPU halt at breakpoint") \
  X(HALT_REASON_RUN_TO,      4, "at the run-to address", "RunTo complete") \
  X(HALT_REASON_SEMIHOSTING, 5, "handled as part of a semihosting request", \
    "CPU halt at semihosting trap") \
  X(HALT_REASON_STEP_INST,   6, "ended an instruction step", "Single step complete") \
  X(HALT_REASON_STEP_INTO,   7, "ended a step into", "Step into complete") \
  X(HALT_REASON_STEP_OVER,   8, "ended a step over", "Step over complete") \
  X(HALT_REASON_STEP_OUT,    9, "ended a step out", "Step out complete") \
  X(HALT_REASON_PC_WRITTEN, 10, "a register write changed the PC (listeners only)", "CPU halt") \
  X(HALT_REASON_STEP_LIMIT, 11, "a step out ended at its instruction limit, not at a return", \
    "Step out complete") \
  X(HALT_REASON_DATA_BP,    12, "a data breakpoint (a watchpoint of the debug unit) matched", \
    "CPU halt at data breakpoint")
// clang-format on

enum HALT_REASONS : I32 {
#define DEVRUN_HALT_ENUM(Name, Value, Text, Event) Name = Value,
  DEVRUN_HALT_REASON_LIST(DEVRUN_HALT_ENUM)
#undef DEVRUN_HALT_ENUM
};
// The meaning of a reason from the table, "" for a number without one.
const char* DEVRUN_GetHaltReasonText(I32 Reason);
// The halt event's text for the user ("Step over complete"); "CPU halt" for a number without one.
const char* DEVRUN_GetHaltEventText(I32 Reason);
static_assert(HALT_REASON_STEP_INST == JT_STEP_INST - 1 && HALT_REASON_STEP_OUT == JT_STEP_OUT - 1,
              "a step's halt reason is its job type minus one");

// Reset modes beyond the named RESET_MODES.
enum : I32 {
  RESET_MODE_AFTER_OPEN = 3, // after a program file was opened: reported to the main window only
  RESET_MODE_HARDWARE = 4,   // the hardware reset only: no mode stored, no finishing steps
};

enum : U32 {
  DEVRUN_MAX_STEPS = 1000, // instruction steps of one source step, over all its phases
};

// The source step in progress (step over), a member of the device: it survives the run-to
// phases of a step, so that the step goes on from where it was when the target halts at the
// run-to address. Used on the device thread only.
struct STEP_CONTEXT {
  U64 StartPC;                        // PC when the step began, -1 not valid
  U64 StartSP;                        // SP when the step began, -1 not valid
  U64 StartRetAddr;                   // return address when the step began, -1 not valid
  U8 StartPCStatus;                   // status of StartPC
  U8 StartSPStatus;                   // status of StartSP
  U8 StartRetAddrStatus;              // status of StartRetAddr
  U32 StartFileId;                    // file number of the start PC's source location
  U32 StartLine;                      // line of the start PC's source location
  U64 StartFunc;                      // ELF_SYM_HANDLE of the function holding StartPC
  U64 CallerFunc;                     // ELF_SYM_HANDLE of the function holding StartRetAddr
  U32 Count;                          // instructions stepped in this step over, over all phases
  U64 aVisited[DEVRUN_MAX_STEPS];     // PCs at which an instruction step began, in order
  std::unordered_set<U64> VisitedSet; // aVisited[0] to aVisited[Count - 1], for look-up
};

// Stop codes of CDevice::StepOverSimple.
enum STEP_OVER_CODES : I32 {
  STEP_OVER_FAILED = -1,   // an instruction step failed, a stop was requested or the limit hit
  STEP_OVER_DONE = 0,      // the step is complete at the current PC
  STEP_OVER_ENTERED = 1,   // a function was entered; RetAddr is the address to return to
  STEP_OVER_CIRCULAR = 2,  // a circular instruction sequence was found
  STEP_OVER_MAX_STEPS = 3, // the instruction count asked for was reached
};
