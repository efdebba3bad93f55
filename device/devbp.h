// The records of the device's breakpoint, data breakpoint (watchpoint) and tracepoint lists,
// shared with the breakpoint window, which builds watchpoint and tracepoint jobs from them,
// and the flag word of target memory accesses.
#pragma once

#include <cstddef>

#include "core/const.h"
#include "core/types.h"

enum : I32 {
  DEVBP_LIST_SIZE = 256, // entries of each list
  DEVBP_TEXT_SIZE = 256, // bytes of the symbol or location text of a record
};

// MEM_ACC_FLAGS: the flag word that travels with every target memory access.
enum MEM_ACC_FLAGS : U32 {
  MAF_BEFORE_STARTUP = 0x01, // may run before the initial program operation completed
  MAF_FROM_TARGET = 0x02,    // read from the target, not from the data cache
  MAF_ITEM_RETRY = 0x04,     // a short chunk is transferred again item by item
  MAF_HALT_AROUND = 0x08,    // a running target is halted for the access and resumed after
  MAF_DOWNLOAD = 0x10,       // writes: breakpoints out and the probe's download bracket around
  MAF_BYTE_STREAM = 0x20,    // never the typed 8/16/32/64-bit accesses
  // Writes of a download: they join the probe's download session, opened for them when none
  // is open, and leave it open; the end-of-download job closes it, and a write that fell short
  // fails that end as the probe's own refusal does.
  MAF_DOWNLOAD_SESSION = 0x40,
};

// One breakpoint-list entry; a free entry is all zero.
struct BP {
  U64 Addr;        // breakpoint address, the key of the list
  U64 HitCount;    // halts at this breakpoint while it was on; zeroed by ResetBreakpoints
  U8 HasCondition; // condition, skip count or actions: the GUI evaluates it at a halt
  U8 InUse;        // 1 in every used entry
  U8 abPad[2];     // zero
  U32 State;       // BP_STATES
  U32 Type;        // BP_TYPES: the requested implementation
  U32 ImplType;    // BP_TYPES: the implementation the probe reports
};
static_assert(sizeof(BP) == 32, "breakpoint entry size");

// A data breakpoint. The key is Addr, AddrMask, Value, ValueMask, AccessType, AccessSize.
struct CWatchpoint {
  U64 Addr;                     // address
  U64 AddrMask;                 // set bits: don't care
  U64 Value;                    // data value
  U64 ValueMask;                // set bits: don't care; all ones = no value condition
  U32 ErrorCode;                // the probe's error of the last set or clear, 0 none
  U8 InUse;                     // 1 in every used entry of the device's list
  U8 abPad[3];                  // zero
  U32 State;                    // BP_STATES
  U32 AccessType;               // ACCESS_TYPES
  U32 AccessSize;               // ACCESS_WIDTHS
  char Symbol[DEVBP_TEXT_SIZE]; // the window's expression text, copied unchanged
};
typedef CWatchpoint WP;
static_assert(offsetof(CWatchpoint, ErrorCode) == 32, "watchpoint error code");
static_assert(offsetof(CWatchpoint, State) == 40, "watchpoint state");
static_assert(offsetof(CWatchpoint, Symbol) == 52, "watchpoint symbol");

// A tracepoint: starts or stops the instruction trace when its instruction executes.
struct TP {
  U8 Op;                        // TRACEPOINT_OPS
  U8 abPad0[7];                 // zero
  U64 Addr;                     // instruction address, the key of the list
  U8 State;                     // BP_STATES: off (remove the tracepoint), on or disabled
  U8 InUse;                     // 1 in every used entry of the device's list
  U8 abPad1[2];                 // zero
  I32 Handle;                   // the probe's handle of the trace event
  char Symbol[DEVBP_TEXT_SIZE]; // the window's location text, copied unchanged
  U32 FileNo;                   // source file of the line it was placed on; 0 given by address
  U32 Line;                     // source line; 0 given by address
  U32 Column;                   // source column; always 0
};
static_assert(offsetof(TP, Addr) == 8, "tracepoint address");
static_assert(offsetof(TP, Handle) == 20, "tracepoint handle");
