// Internals of the execution of a simulated board, shared by its files: sim_exec.cpp (slices,
// steps, halts, time), sim_exec_exc.cpp (faults and exceptions), sim_exec_hook.cpp (the
// precise path's hooks and which hooks are installed) and sim_exec_fast.cpp (the fast path).
// The fetch, the cost model and the breakpoint test run for every instruction or block, so
// they are inline here. Everything here runs with the core lock held.
#pragma once

#include <cstring>
#include <string>

#include "platform/probe/sim_board.h"
#include "platform/probe/sim_exec.h"
#include "platform/probe/sim_uc.h"

const U64 SIMEXEC_NEVER = ~0ull;
const U32 SIMEXEC_SLICE_INSTS = 20000; // instructions of a slice on the precise path
// Precise instructions after a fast slice that ended early, at first.
const U64 SIMEXEC_FAST_BACKOFF_MIN = SIMEXEC_SLICE_INSTS;

// Registers kept in SIMBOARD::aSavedRegs, in order.
inline constexpr int SIMEXEC_SAVED_REGS[15] = {
    UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
    UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
    UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR};

// ---- instruction fetch and the PC (sim_exec.cpp) ----

// Points the fetch cache at the region of Addr; false when Addr is not in memory.
bool _SIMEXEC_FetchRegion(SIMBOARD* b, U32 Addr);

// First half-word of the instruction at Addr, 0 when it is not in memory. Called for every
// instruction: the cached region's path is inline.
inline U16 _SIMEXEC_Fetch16(SIMBOARD* b, U32 Addr) {
  if (Addr - b->CodeBase >= b->CodeSize && !_SIMEXEC_FetchRegion(b, Addr)) {
    return 0;
  }
  U16 Hw;
  memcpy(&Hw, b->pCodeHost + (Addr - b->CodeBase), 2);
  return Hw;
}

inline U32 _SIMEXEC_Pc(SIMBOARD* b) {
  return SIMEXEC_ReadUcReg(b, UC_ARM_REG_PC) & ~1u;
}
inline void _SIMEXEC_SetPc(SIMBOARD* b, U32 Pc) {
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_PC, Pc | 1);
}

// ---- the cost model, for single instructions and whole blocks ----
//
// 1 cycle per instruction and per data access, 2 more when the first instruction is not the
// fall-through of the last one counted.
const U32 SIMEXEC_TAKEN_CYCLES = 2;

// Cycles of NumInsts instructions in a row from Entry.
inline U64 _SIMEXEC_InsnCycles(const SIMBOARD* b, U32 Entry, U32 NumInsts) {
  return NumInsts + (Entry != b->NextPC ? SIMEXEC_TAKEN_CYCLES : 0);
}

inline void _SIMEXEC_CountAccesses(SIMBOARD* b, U32 NumAccesses) {
  b->Cycles += NumAccesses;
  b->DataAccesses += NumAccesses;
}

// Counts a whole block whose run brings the clock to Cycles: NumInsts instructions and
// NumAccesses data accesses, Last the address of its last instruction, End its fall-through.
inline void _SIMEXEC_CountBlock(SIMBOARD* b, U64 Cycles, U32 NumInsts, U32 NumAccesses, U32 Last,
                                U32 End) {
  b->Cycles = Cycles;
  b->Insts += NumInsts;
  b->DataAccesses += NumAccesses;
  b->InsnAddr = Last;
  b->NextPC = End;
}

inline void _SIMEXEC_CountInsn(SIMBOARD* b, U32 Addr, U32 Size) {
  _SIMEXEC_CountBlock(b, b->Cycles + _SIMEXEC_InsnCycles(b, Addr, 1), 1, 0, Addr, Addr + Size);
}

// ---- breakpoints ----

// True, with its handle, when a breakpoint stops the core before the instruction at Addr.
inline bool _SIMEXEC_BpAt(SIMBOARD* b, U32 Addr, U32* pHandle) {
  if (!SIMEV_MayHaveBp(&b->Ev, Addr) || (Addr == b->SkipBpAddr && b->Insts == b->SkipBpInsts)) {
    return false;
  }
  SIMEV_BP* pBp = SIMEV_FindBp(&b->Ev, Addr);
  if (pBp == nullptr) {
    return false;
  }
  *pHandle = pBp->Handle;
  return true;
}

// True when a breakpoint lies on a half-word from From to End (exclusive).
inline bool _SIMEXEC_AnyBpIn(SIMBOARD* b, U32 From, U32 End) {
  for (U32 a = From; a < End; a += 2) {
    if (SIMEV_MayHaveBp(&b->Ev, a) && SIMEV_FindBp(&b->Ev, a)) {
      return true;
    }
  }
  return false;
}

// ---- slices, halts and time (sim_exec.cpp) ----

// The next cycle at which the board must stop: a peripheral deadline, a sampling instant,
// the end of a power sample.
U64 _SIMEXEC_NextDeadline(const SIMBOARD* b);
// The same for the fast path, which takes the samples of memory itself (see
// sim_exec_fast.cpp): sampling instants are deadlines only when a block is not in memory.
U64 _SIMEXEC_FastDeadline(const SIMBOARD* b);
// Reads sampled bytes that do not lie in host memory (SIMHSS_READ).
bool _SIMEXEC_HssRead(void* pCtx, U32 Addr, U32 NumBytes, U8* pData);
// Takes the samples due at or before Cycles, from memory as it is now.
inline void _SIMEXEC_TakeSamples(SIMBOARD* b, U64 Cycles) {
  SIMHSS_Advance(&b->Hss, Cycles, _SIMEXEC_HssRead, b);
}
void _SIMEXEC_Halt(SIMBOARD* b, U32 Cause, U32 Handle, U32 Number);
void _SIMEXEC_Lockup(SIMBOARD* b, const std::string& sWhy);
// Clears what the hooks report of a slice.
void _SIMEXEC_BeginSlice(SIMBOARD* b, bool Single);
// Runs Unicorn on the precise path from the PC until a hook stops it.
void _SIMEXEC_RunSlice(SIMBOARD* b, bool Single);
// Acts on the reason a hook gave for the end of a slice at Pc.
void _SIMEXEC_OnStopReason(SIMBOARD* b, U32 Pc);

// ---- faults and exceptions (sim_exec_exc.cpp) ----

// The values of Hw >> 11 (bit n: n) whose instructions _SIMEXEC_PreFault must look at under
// Ccr.
inline U32 _SIMEXEC_PreFaultClasses(U32 Ccr) {
  const U32 kSingles16 =
      (1u << 0x0A) | (1u << 0x0B) | (1u << 0x0C) | (1u << 0x0D) | (1u << 0x10) | (1u << 0x11);
  const U32 kMulti = (1u << 0x16) | (1u << 0x17) | (1u << 0x18) | (1u << 0x19) | (1u << 0x1D);
  U32 Classes = kMulti;
  if (Ccr & SIMPER_CCR_UNALIGN_TRP) {
    Classes |= kSingles16 | (1u << 0x1F);
  }
  if (Ccr & SIMPER_CCR_DIV_0_TRP) {
    Classes |= 1u << 0x1F;
  }
  return Classes;
}

// Fault status of the fault that the instruction at Pc raises before it accesses anything
// (one the emulator does not raise), 0 when none. Hw is its first half-word.
U32 _SIMEXEC_PreFault(SIMBOARD* b, U32 Pc, U16 Hw);
// True when the instruction whose first half-word is Hw may raise one of those faults
// (registers aside): an IT block holding one is stepped exactly.
bool _SIMEXEC_MayPreFault(SIMBOARD* b, U16 Hw);
// The pending exception that can be taken now, 0 when none.
int _SIMEXEC_TakeablePending(SIMBOARD* b);
// Keeps the per-instruction check on while an exception waits only for a mask register.
void _SIMEXEC_UpdateExcAttention(SIMBOARD* b);
// A fault at the instruction at Pc, taken as the core takes it: an exception or a lockup.
void _SIMEXEC_Fault(SIMBOARD* b, U32 Pc, U32 CfsrBits, const char* sWhat);
// The interrupt that Unicorn reported in a slice, at Pc.
void _SIMEXEC_OnIntr(SIMBOARD* b, U32 Pc);
// The error that ended Unicorn's run at Pc.
void _SIMEXEC_OnError(SIMBOARD* b, uc_err Err, U32 Pc);
// True when a pending exception wakes a sleeping core.
bool _SIMEXEC_WakeCondition(SIMBOARD* b);
// Raises the fault found during the slice at the instruction that caused it.
void _SIMEXEC_TakePendingFault(SIMBOARD* b);
// Enters the pending exception that can be taken now; false when none is.
bool _SIMEXEC_TakePendingException(SIMBOARD* b);

// ---- hooks (sim_exec_hook.cpp) ----

// Ends the emulator's run after the current instruction.
void _SIMEXEC_StopNow(SIMBOARD* b);
// Ends a running fast slice so that it is undone; false when none runs.
bool _SIMEXEC_AbortFast(SIMBOARD* b);
// True when a fast slice must be undone for an access that may match a data event.
bool _SIMEXEC_FastAccessHit(SIMBOARD* b, U32 Addr, U32 Size, bool Write);
// Installs the hooks of the fast path (Fast) or of the precise path.
void _SIMEXEC_UseHooks(SIMBOARD* b, bool Fast);
// Drops the translated code of every memory.
void _SIMEXEC_DropCode(SIMBOARD* b);

// ---- the fast path (sim_exec_fast.cpp) ----

// The pages any data event can match, in aPages; false when they cannot all be windows.
bool _SIMEXEC_WatchedPages(SIMBOARD* b, U32* aPages, int* pNum);
// Maps the NumPages pages of aPages as windows, and the pages windowed before as memory again.
void _SIMEXEC_SetWindows(SIMBOARD* b, const U32* aPages, int NumPages);
void _SIMEXEC_HookBlock(uc_engine* pUC, U64 Address, U32 Size, void* pUser);
// Sets the cycle count below which the block hook costs a plain block from its entry alone.
void _SIMEXEC_SetFastLimit(SIMBOARD* b);
// True when the next slice may run on the fast path.
bool _SIMEXEC_FastEligible(SIMBOARD* b);
// Runs whole blocks from the PC until the block hook stops before one.
void _SIMEXEC_RunFastSlice(SIMBOARD* b);
