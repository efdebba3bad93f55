// SIMIT_: Thumb instruction facts the simulation needs beside the emulator: instruction
// sizes, the IT instruction and its state, condition codes.
//
// The emulator runs an IT block as one unit (a stop requested inside it takes effect after
// the block), so the board steps through blocks itself where it must stop inside one: it
// executes the IT instruction by setting the IT state, skips instructions whose condition
// fails, and runs each other one alone as the last instruction of a block of one.
#pragma once

#include "core/types.h"

// Size in bytes of the Thumb instruction whose first half-word is Hw.
inline U32 SIMIT_InsnSize(U16 Hw) {
  return (Hw >> 11) >= 0x1D ? 4 : 2;
}

// True when Hw is an IT instruction (not a hint such as NOP or WFI).
inline bool SIMIT_IsIt(U16 Hw) {
  return (Hw & 0xFF00) == 0xBF00 && (Hw & 0x000F) != 0;
}

// Number of instructions an IT instruction covers (1 to 4).
U32 SIMIT_BlockLength(U16 ItHw);

// IT state after one instruction of a block; 0 when the block is done.
U8 SIMIT_Advance(U8 ItState);

// True when condition code Cond (0-15) holds for the flags of Xpsr.
bool SIMIT_CondPassed(U32 Cond, U32 Xpsr);

// xPSR with its IT bits replaced by ItState.
U32 SIMIT_SetXpsrIt(U32 Xpsr, U8 ItState);

// IT state kept in xPSR.
U8 SIMIT_GetXpsrIt(U32 Xpsr);

// IT state that runs the current instruction of ItState as the last one of its block.
inline U8 SIMIT_LastOfBlock(U8 ItState) {
  return (U8)((ItState & 0xF0) | 0x08);
}
