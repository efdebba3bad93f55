// SIMBLOCK_: what the fast path needs to know of a block of code the emulator translated:
// its instructions, the cycles it costs when it runs to its end, whether it may run without
// per-instruction hooks, and which of its instructions need an alignment check from the
// registers at its start.
//
// The cost of a block is 1 cycle per instruction and 1 per data access, the same as the
// per-instruction model counts; the +2 of a non-fall-through entry is added by the caller.
// Where its stores start tells which instruction boundaries of the block see memory as it
// was at its start, and which see it as at its end.
// Blocks are cached by address and size; each keeps a copy of its code, so that code the
// program rewrote in RAM is decoded again.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "core/types.h"

// An instruction whose alignment fault depends on registers the block does not write
// before it: checked when the block starts.
struct SIMBLOCK_CHECK {
  U32 Addr; // instruction address
  U16 Hw;   // its first half-word
};

// One instruction of a block, for the trace of a block that runs whole.
struct SIMBLOCK_INSN {
  U32 Off;    // address, from the block's
  U32 Cycles; // cycles from the block's start to it (entry by fall-through)
};

struct SIMBLOCK {
  U32 Addr;                            // first instruction
  U32 Size;                            // bytes
  U32 NumInsts;                        // instructions
  U32 Accesses;                        // data accesses when all of them run
  U32 LastInsn;                        // address of the last instruction
  U32 FirstStore;                      // cycles from its start to its first store, all of
                                       // them when it stores nothing (entry by fall-through)
  U32 LastStore;                       // the same to its last store
  bool Precise;                        // must run on the precise path (see sim_block.cpp)
  std::vector<SIMBLOCK_CHECK> aChecks; // alignment checks at the start
  std::vector<SIMBLOCK_INSN> aInsn;    // its instructions
  std::vector<U8> aCode;               // the code decoded
  U32 BpGen;                           // breakpoint generation InnerBp was computed for
  bool InnerBp;                        // a breakpoint on an instruction after the first
};

// A block that runs plain: to its end without a look inside (no breakpoint in it, nothing
// that needs the precise path, no alignment check, code that only the debugger changes). The
// block hook costs it from this entry alone, so an entry is small: the hook reads one cache
// line of the table.
struct SIMBLOCK_PLAIN {
  U32 Addr;       // first instruction; odd: no block
  U16 Size;       // bytes
  U16 NumInsts;   // instructions
  U16 Cost;       // cycles when entered by fall-through: instructions plus data accesses
  U16 LastOff;    // last instruction, from Addr
  U16 FirstStore; // SIMBLOCK::FirstStore
  U16 LastStore;  // SIMBLOCK::LastStore
};

enum { SIMBLOCK_SLOTS = 1024 };

struct SIMBLOCK_CACHE {
  size_t Cs;                                // Capstone handle (csh)
  std::unordered_map<U64, SIMBLOCK> Blocks; // by Addr | Size << 32
  SIMBLOCK* apFront[SIMBLOCK_SLOTS];        // direct-mapped front of Blocks
  SIMBLOCK_PLAIN aPlain[SIMBLOCK_SLOTS];    // blocks that run plain, direct-mapped
  U32 PlainGen;                             // breakpoint generation aPlain holds for
};

// The slot of the block at Addr in apFront and aPlain.
inline U32 SIMBLOCK_Slot(U32 Addr) {
  return (Addr >> 1) & (SIMBLOCK_SLOTS - 1);
}

bool SIMBLOCK_Init(SIMBLOCK_CACHE* p);
void SIMBLOCK_Free(SIMBLOCK_CACHE* p);
void SIMBLOCK_Clear(SIMBLOCK_CACHE* p); // after the debugger changed code
// Forgets the plain blocks, when the breakpoints changed to generation BpGen.
void SIMBLOCK_ClearPlain(SIMBLOCK_CACHE* p, U32 BpGen);
// Enters pB as a block that runs plain (the caller knows it does); false when its counts do
// not fit an entry.
bool SIMBLOCK_SetPlain(SIMBLOCK_CACHE* p, const SIMBLOCK* pB);

// The block of Size bytes at Addr whose code is at pCode (Size bytes).
SIMBLOCK* SIMBLOCK_Decode(SIMBLOCK_CACHE* p, U32 Addr, U32 Size, const U8* pCode);

// The same through the front cache; Writable: the program may have rewritten the code.
inline SIMBLOCK* SIMBLOCK_Get(SIMBLOCK_CACHE* p, U32 Addr, U32 Size, const U8* pCode,
                              bool Writable) {
  SIMBLOCK* pB = p->apFront[SIMBLOCK_Slot(Addr)];
  if (pB && pB->Addr == Addr && pB->Size == Size &&
      (!Writable || __builtin_memcmp(pB->aCode.data(), pCode, Size) == 0)) {
    return pB;
  }
  return SIMBLOCK_Decode(p, Addr, Size, pCode);
}
