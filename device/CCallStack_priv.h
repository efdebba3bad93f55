// Internals of the call stack that its white-box tests reach.
#pragma once

#include <QList>

#include "device/CCallStack.h"

// Whether the address lies in a segment of the code image.
bool CALLSTACK_InCodeImage(U64 Addr);
// The start of the call instruction that ends at RetAddr (the instruction store's record, else
// the core's decoding), scanning from RetAddr minus the longest instruction in steps of the
// instruction alignment; without one, the first instruction or data item that reaches RetAddr;
// RetAddr when none does.
U64 CALLSTACK_FindCallInst(U64 RetAddr);
// The PC of the caller's frame for a return address: its call instruction; the return address
// itself outside the code image, and where it begins a function and no call ends there.
U64 CALLSTACK_GetCallerPC(U64 RetAddr);

struct CALLSTACK_PRIV {
  static CCallStack* Work();       // the working stack
  static U32 NumDropped();         // replies dropped as asked before a run-state change
  static I32 PendingStep();        // the read the working stack waits for (STEP)
  static ELF_SYM_LOC PendingLoc(); // its location
  static QList<CCallFrame>& Frames(CCallStack* p);
  static void SetStopReason(CCallStack* p, I32 Reason);
};
