// Execution of a simulated board: the Unicorn hooks, slices and exact steps, exception entry
// and return, halts. Runs on the target thread during a run, or on a caller's thread that
// holds the core lock (steps, resets).
#include "platform/probe/sim_exec.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/probe/sim_board.h"
#include "platform/probe/sim_it.h"
#include "platform/probe/sim_log.h"

namespace {

const U64 kNever = ~0ull;
const U32 kSliceInsts = 20000;
const U32 kExcEntryCycles = 12;
const U32 kExcReturnCycles = 10;
const U32 kMaxItLookahead = 5;
// Fast path: instructions of one fast slice; it is tried only when the next deadline and the
// instruction limit are this far; precise instructions after a fast slice that ended early,
// at first and at most.
const U64 kFastSliceInsts = 1000000;
const U64 kFastMinCycles = 200000;
const U64 kFastMinInsts = 100000;
const U64 kFastBackoffMin = kSliceInsts;
const U64 kFastBackoffMax = 4000000;

// Registers kept in SIMBOARD::aSavedRegs, in order.
const int kSavedRegs[15] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                            UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                            UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                            UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR};

const U32 kExcReturnHandler = 0xFFFFFFF1u;
const U32 kExcReturnThreadMsp = 0xFFFFFFF9u;
const U32 kExcReturnThreadPsp = 0xFFFFFFFDu;

// Unicorn interrupt numbers.
enum {
  INTR_UDEF = 1,
  INTR_SVC = 2,
  INTR_PREFETCH_ABORT = 3,
  INTR_DATA_ABORT = 4,
  INTR_BKPT = 7,
  INTR_EXC_EXIT = 8,
  INTR_NOCP = 17,
  INTR_INVSTATE = 18
};

// ---- memory helpers ----

bool _HostRead32(SIMBOARD* b, U32 Addr, U32* pValue) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr || Addr - r->Addr + 4 > r->Size) {
    return false;
  }
  memcpy(pValue, r->pHost + (Addr - r->Addr), 4);
  return true;
}

// Stack writes go to RAM only.
bool _HostWrite32(SIMBOARD* b, U32 Addr, U32 Value) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr || r->Kind == SIMDEV_MEM_FLASH || Addr - r->Addr + 4 > r->Size) {
    return false;
  }
  memcpy(r->pHost + (Addr - r->Addr), &Value, 4);
  return true;
}

// First half-word of the instruction at Addr, 0 when it is not in memory.
// Points the fetch cache at the region of Addr; false when Addr is not in memory.
bool _FetchRegion(SIMBOARD* b, U32 Addr) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr) {
    return false;
  }
  b->CodeBase = r->Addr;
  b->CodeSize = r->Size - 1;
  b->pCodeHost = r->pHost;
  b->CodeWritable = r->Kind != SIMDEV_MEM_FLASH;
  return true;
}

// Called for every instruction: the cached region's path is inline.
inline U16 _Fetch16(SIMBOARD* b, U32 Addr) {
  if (Addr - b->CodeBase >= b->CodeSize && !_FetchRegion(b, Addr)) {
    return 0;
  }
  U16 Hw;
  memcpy(&Hw, b->pCodeHost + (Addr - b->CodeBase), 2);
  return Hw;
}

U32 _ItBlockEnd(SIMBOARD* b, U32 ItAddr, U16 ItHw) {
  U32 a = ItAddr + 2;
  for (U32 n = SIMIT_BlockLength(ItHw); n > 0; --n) {
    a += SIMIT_InsnSize(_Fetch16(b, a));
  }
  return a;
}

U32 _Pc(SIMBOARD* b) {
  return SIMEXEC_ReadUcReg(b, UC_ARM_REG_PC) & ~1u;
}
void _SetPc(SIMBOARD* b, U32 Pc) {
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_PC, Pc | 1);
}

// ---- the cost model, for single instructions and whole blocks ----
//
// 1 cycle per instruction and per data access, 2 more when the first instruction is not the
// fall-through of the last one counted.
const U32 kTakenCycles = 2;

// Cycles of NumInsts instructions in a row from Entry.
inline U64 _InsnCycles(const SIMBOARD* b, U32 Entry, U32 NumInsts) {
  return NumInsts + (Entry != b->NextPC ? kTakenCycles : 0);
}

inline void _CountAccesses(SIMBOARD* b, U32 NumAccesses) {
  b->Cycles += NumAccesses;
  b->DataAccesses += NumAccesses;
}

// Counts a whole block whose run brings the clock to Cycles: NumInsts instructions and
// NumAccesses data accesses, Last the address of its last instruction, End its fall-through.
inline void _CountBlock(SIMBOARD* b, U64 Cycles, U32 NumInsts, U32 NumAccesses, U32 Last, U32 End) {
  b->Cycles = Cycles;
  b->Insts += NumInsts;
  b->DataAccesses += NumAccesses;
  b->InsnAddr = Last;
  b->NextPC = End;
}

void _CountInsn(SIMBOARD* b, U32 Addr, U32 Size) {
  _CountBlock(b, b->Cycles + _InsnCycles(b, Addr, 1), 1, 0, Addr, Addr + Size);
}

// IT state of the instruction at Addr inside the block that the emulator runs itself.
U8 _ItStateAt(SIMBOARD* b, U32 Addr) {
  U8 It = (U8)(_Fetch16(b, b->ItStart) & 0xFF);
  for (U32 a = b->ItStart + 2; a < Addr && It != 0; a += SIMIT_InsnSize(_Fetch16(b, a))) {
    It = SIMIT_Advance(It);
  }
  return It;
}

// ---- time: deadlines, sampling, power ----

const U32 kScrSleepDeep = 1u << 2;

bool _HssRead(void* pCtx, U32 Addr, U32 NumBytes, U8* pData) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pCtx);
  return SIMBOARD_ReadBytes(b, Addr, NumBytes, pData, 0, true) == NumBytes;
}

// The next cycle at which the board must stop: a peripheral deadline, a sampling instant,
// the end of a power sample.
U64 _NextDeadline(const SIMBOARD* b) {
  U64 Next = SIMPER_NextDeadline(&b->Per);
  Next = std::min(Next, SIMHSS_NextDeadline(&b->Hss));
  return std::min(Next, SIMPOWER_NextDeadline(&b->Power));
}

// Brings everything on the cycle line up to the board's cycle count; the cycles since the
// last call were spent as Mode says.
void _AdvanceTime(SIMBOARD* b, SIMPOWER_MODE Mode) {
  SIMPER_Advance(&b->Per, b->Cycles);
  SIMPOWER_Account(&b->Power, b->Cycles, b->DataAccesses, Mode);
  SIMHSS_Advance(&b->Hss, b->Cycles, _HssRead, b);
}

// ---- faults the emulator does not raise ----
//
// Unicorn lets unaligned LDRD, STRD, LDM, STM and STREX through, ignores CCR.UNALIGN_TRP and
// CCR.DIV_0_TRP. The board checks the instructions that can raise these before the emulator
// runs them: a cheap test of the first half-word picks the few that need the registers.

U32 _RegN(SIMBOARD* b, U32 n, U32 Pc) {
  if (n == 15) {
    return (Pc + 4) & ~3u; // literal addressing: Align(PC, 4)
  }
  int UcReg = n == 13 ? UC_ARM_REG_SP : n == 14 ? UC_ARM_REG_LR : UC_ARM_REG_R0 + (int)n;
  return SIMEXEC_ReadUcReg(b, UcReg);
}

U32 _Misaligned(U32 Addr, U32 Size) {
  return (Addr & (Size - 1)) != 0 ? (U32)SIMPER_CFSR_UNALIGNED : 0u;
}

// 16-bit LDR, STR, LDRH, STRH, LDRSH (immediate and register forms) with UNALIGN_TRP.
U32 _CheckSingle16(SIMBOARD* b, U16 Hw) {
  static const U8 kRegFormSize[8] = {4, 2, 1, 1, 4, 2, 1, 2}; // STR STRH STRB LDRSB LDR ...
  U32 Base = _RegN(b, (Hw >> 3) & 7, 0);
  U32 Imm5 = (Hw >> 6) & 0x1F;
  switch (Hw >> 12) {
  case 0x5:
    return _Misaligned(Base + _RegN(b, (Hw >> 6) & 7, 0), kRegFormSize[(Hw >> 9) & 7]);
  case 0x6:
    return _Misaligned(Base + Imm5 * 4, 4);
  case 0x8:
    return _Misaligned(Base + Imm5 * 2, 2);
  default:
    return 0;
  }
}

// 32-bit loads and stores of one half-word or word with UNALIGN_TRP: literal, imm12, imm8
// (offset, pre- and post-indexed, unprivileged) and register forms.
U32 _CheckSingle32(SIMBOARD* b, U32 Pc, U16 Hw, U16 Hw2) {
  U32 SizeField = (Hw >> 5) & 3;
  bool Hint = (Hw & 0x10) && (Hw2 >> 12) == 15 && SizeField == 1;
  if (SizeField == 0 || SizeField == 3 || Hint) {
    return 0; // bytes never fault; memory hints access nothing
  }
  U32 Size = SizeField == 1 ? 2 : 4;
  U32 Rn = Hw & 0xF;
  U32 Base = _RegN(b, Rn, Pc);
  U32 Imm12 = Hw2 & 0xFFF;
  U32 Imm8 = Hw2 & 0xFF;
  U32 Addr;
  if (Rn == 15) {
    Addr = (Hw & 0x80) ? Base + Imm12 : Base - Imm12;
  } else if (Hw & 0x80) {
    Addr = Base + Imm12;
  } else if (Hw2 & 0x800) { // P = bit 10, U = bit 9
    Addr = !(Hw2 & 0x400) ? Base : (Hw2 & 0x200) ? Base + Imm8 : Base - Imm8;
  } else if ((Hw2 & 0xFC0) == 0) {
    Addr = Base + (_RegN(b, Hw2 & 0xF, Pc) << ((Hw2 >> 4) & 3));
  } else {
    return 0; // undefined: the emulator faults
  }
  return _Misaligned(Addr, Size);
}

// LDM, STM, LDRD, STRD, LDREX(H), STREX(H): word (half-word) aligned whatever CCR says.
U32 _CheckMulti32(SIMBOARD* b, U32 Pc, U16 Hw, U16 Hw2) {
  U32 Base = _RegN(b, Hw & 0xF, Pc);
  if (!(Hw & 0x40)) {
    U32 Op = (Hw >> 7) & 3; // 1 increment after, 2 decrement before
    return Op == 1 || Op == 2 ? _Misaligned(Base, 4) : 0;
  }
  if (Hw & 0x120) { // P or W set: LDRD, STRD
    U32 Imm = (Hw2 & 0xFF) * 4;
    U32 Addr = !(Hw & 0x100) ? Base : (Hw & 0x80) ? Base + Imm : Base - Imm;
    return _Misaligned(Addr, 4);
  }
  switch (Hw & 0xFFF0) {
  case 0xE840: // STREX
  case 0xE850: // LDREX
    return _Misaligned(Base + (Hw2 & 0xFF) * 4, 4);
  case 0xE8C0: // STREXB, STREXH
  case 0xE8D0: // TBB, TBH, LDREXB, LDREXH
    return ((Hw2 >> 4) & 0xF) == 5 ? _Misaligned(Base, 2) : 0;
  default:
    return 0;
  }
}

// The values of Hw >> 11 (bit n: n) whose instructions _PreFault must look at under Ccr.
inline U32 _PreFaultClasses(U32 Ccr) {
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

// Fault status of the fault that the instruction at Pc raises before it accesses anything,
// 0 when none. Hw is its first half-word.
U32 _PreFault(SIMBOARD* b, U32 Pc, U16 Hw) {
  U32 Ccr = b->Per.Ccr;
  switch (Hw >> 11) {
  case 0x0A: // 0x5000-0x6FFF, 0x8000-0x8FFF: 16-bit single loads and stores
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x10:
  case 0x11:
    return (Ccr & SIMPER_CCR_UNALIGN_TRP) ? _CheckSingle16(b, Hw) : 0;
  case 0x16: // PUSH, POP
  case 0x17:
    return (Hw & 0xF600) == 0xB400 ? _Misaligned(_RegN(b, 13, Pc), 4) : 0;
  case 0x18: // 16-bit LDM, STM
  case 0x19:
    return _Misaligned(_RegN(b, (Hw >> 8) & 7, Pc), 4);
  case 0x1D:
    return (Hw & 0xFE00) == 0xE800 ? _CheckMulti32(b, Pc, Hw, _Fetch16(b, Pc + 2)) : 0;
  case 0x1F: {
    if ((Hw & 0xFE00) == 0xF800 && (Ccr & SIMPER_CCR_UNALIGN_TRP)) {
      return _CheckSingle32(b, Pc, Hw, _Fetch16(b, Pc + 2));
    }
    U16 Hw2 = _Fetch16(b, Pc + 2);
    bool Div = (Hw & 0xFFD0) == 0xFB90 && (Hw2 & 0xF0F0) == 0xF0F0; // SDIV, UDIV
    if (Div && (Ccr & SIMPER_CCR_DIV_0_TRP) && _RegN(b, Hw2 & 0xF, Pc) == 0) {
      return SIMPER_CFSR_DIVBYZERO;
    }
    return 0;
  }
  default:
    return 0;
  }
}

// True when the instruction whose first half-word is Hw may raise one of those faults
// (registers aside): an IT block holding one is stepped exactly.
bool _MayPreFault(SIMBOARD* b, U16 Hw) {
  U32 Ccr = b->Per.Ccr;
  switch (Hw >> 11) {
  case 0x0A:
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x10:
  case 0x11:
    return (Ccr & SIMPER_CCR_UNALIGN_TRP) != 0;
  case 0x16:
  case 0x17:
    return (Hw & 0xF600) == 0xB400 && (_RegN(b, 13, 0) & 3) != 0;
  case 0x18:
  case 0x19:
    return true;
  case 0x1D:
    return (Hw & 0xFE00) == 0xE800;
  case 0x1F:
    return ((Hw & 0xFE00) == 0xF800 && (Ccr & SIMPER_CCR_UNALIGN_TRP)) ||
           ((Hw & 0xFFD0) == 0xFB90 && (Ccr & SIMPER_CCR_DIV_0_TRP));
  default:
    return false;
  }
}

// ---- exception priority ----

int _ExecPriority(SIMBOARD* b, bool WithMasks) {
  if (!WithMasks) {
    return SIMPER_ExecPriority(&b->Per, 0, 0, 0);
  }
  U32 Basepri = 0;
  U32 Faultmask = 0;
  if (b->pDev->ArchV7) {
    Basepri = SIMEXEC_ReadUcReg(b, UC_ARM_REG_BASEPRI);
    Faultmask = SIMEXEC_ReadUcReg(b, UC_ARM_REG_FAULTMASK);
  }
  return SIMPER_ExecPriority(&b->Per, SIMEXEC_ReadUcReg(b, UC_ARM_REG_PRIMASK), Basepri, Faultmask);
}

// The pending exception that can be taken now, 0 when none.
int _TakeablePending(SIMBOARD* b) {
  int GroupPrio;
  int Exc = SIMPER_BestPending(&b->Per, &GroupPrio);
  if (Exc == 0 || GroupPrio >= _ExecPriority(b, true)) {
    return 0;
  }
  return Exc;
}

// Keeps the per-instruction check on while an exception waits only for a mask register.
void _UpdateExcAttention(SIMBOARD* b) {
  int GroupPrio;
  int Exc = SIMPER_BestPending(&b->Per, &GroupPrio);
  if (Exc != 0 && GroupPrio < _ExecPriority(b, false)) {
    b->Attention.fetch_or(SIMBOARD_ATTN_EXC);
  } else {
    b->Attention.fetch_and(~(U32)SIMBOARD_ATTN_EXC);
  }
}

// ---- halts ----

U32 _DfsrBits(U32 Cause) {
  switch (Cause) {
  case YELKINSIM_HALT_BREAKPOINT:
  case YELKINSIM_HALT_BKPT:
    return SIMPER_DFSR_BKPT;
  case YELKINSIM_HALT_DATA_EVENT:
    return SIMPER_DFSR_DWTTRAP;
  case YELKINSIM_HALT_VECTOR_CATCH:
    return SIMPER_DFSR_VCATCH;
  default:
    return SIMPER_DFSR_HALTED;
  }
}

void _Halt(SIMBOARD* b, U32 Cause, U32 Handle, U32 Number) {
  memset(&b->Halt, 0, sizeof(b->Halt));
  b->Halt.SizeOfStruct = sizeof(b->Halt);
  b->Halt.Cause = Cause;
  b->Halt.Handle = Handle;
  b->Halt.Number = Number;
  b->Halt.Addr = _Pc(b);
  b->Halt.Cycles = b->Cycles;
  b->Per.Dfsr |= _DfsrBits(Cause);
  b->State = SIMBOARD_HALTED;
}

void _Lockup(SIMBOARD* b, const std::string& sWhy) {
  b->Lockup = true;
  b->aErrors.push_back("SIM: core locked up: " + sWhy);
  _Halt(b, YELKINSIM_HALT_LOCKUP, 0, 0);
}

// ---- exception entry and return ----

U32 _CurrentXpsr(SIMBOARD* b) {
  U32 Xpsr = SIMEXEC_ReadUcReg(b, UC_ARM_REG_XPSR);
  return b->ItState ? SIMIT_SetXpsrIt(Xpsr, b->ItState) : Xpsr;
}

// Pushes the 8-word frame on the current stack; false when the stack is not writable.
bool _PushFrame(SIMBOARD* b, U32 ReturnAddr) {
  static const int kRegs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                               UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  U32 Xpsr = _CurrentXpsr(b);
  U32 Sp = SIMEXEC_ReadUcReg(b, UC_ARM_REG_SP);
  bool StkAlign = !b->pDev->ArchV7 || (b->Per.Ccr & SIMPER_CCR_STKALIGN); // fixed on v6-M
  if ((Sp & 4) && StkAlign) { // realign to 8 bytes and say so in the frame
    Sp -= 4;
    Xpsr |= 1u << 9;
  }
  Sp -= 32;
  for (int i = 0; i < 6; ++i) {
    if (!_HostWrite32(b, Sp + 4 * i, SIMEXEC_ReadUcReg(b, kRegs[i]))) {
      return false;
    }
  }
  if (!_HostWrite32(b, Sp + 24, ReturnAddr) || !_HostWrite32(b, Sp + 28, Xpsr)) {
    return false;
  }
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_SP, Sp);
  return true;
}

// Sets handler mode for Exc and jumps to its vector; false when the vector is unusable.
bool _JumpToHandler(SIMBOARD* b, int Exc, U32 ExcReturn) {
  U32 Vector;
  if (!_HostRead32(b, b->Per.Vtor + 4 * (U32)Exc, &Vector) || !(Vector & 1)) {
    return false;
  }
  U32 Xpsr = SIMEXEC_ReadUcReg(b, UC_ARM_REG_XPSR);
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_XPSR, (Xpsr & 0xF80F0000u) | (1u << 24) | (U32)Exc);
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_LR, ExcReturn);
  _SetPc(b, Vector);
  SIMPER_Activate(&b->Per, Exc);
  b->ExcEvents++;
  b->ItState = 0;
  b->PreciseNext = false;
  b->Cycles += kExcEntryCycles;
  b->NextPC = Vector & ~1u;
  return true;
}

void _VectorCatch(SIMBOARD* b, int Exc) {
  if (Exc == SIMPER_EXC_HARDFAULT && (b->Per.Demcr & SIMPER_VC_FAULTS)) {
    _Halt(b, YELKINSIM_HALT_VECTOR_CATCH, 0, SIMPER_EXC_HARDFAULT);
  }
}

// Exception entry with ReturnAddr stacked. A fault that cannot be taken locks the core up.
void _EnterException(SIMBOARD* b, int Exc, U32 ReturnAddr) {
  U32 Ipsr = SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF;
  U32 Control = SIMEXEC_ReadUcReg(b, UC_ARM_REG_CONTROL);
  bool Psp = Ipsr == 0 && (Control & 2);
  U32 ExcReturn = Ipsr != 0 ? kExcReturnHandler : Psp ? kExcReturnThreadPsp : kExcReturnThreadMsp;
  if (!_PushFrame(b, ReturnAddr)) {
    _Lockup(b, SIMLOG_Format("stacking failed for exception %u at 0x%08X", (U32)Exc, ReturnAddr));
    return;
  }
  if (Psp) {
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_CONTROL, Control & ~2u);
  }
  if (!_JumpToHandler(b, Exc, ExcReturn)) {
    _Lockup(
        b, SIMLOG_Format("vector of exception %u is not usable (at 0x%08X)", (U32)Exc, ReturnAddr));
    return;
  }
  _VectorCatch(b, Exc);
}

// The configurable fault that reports CfsrBits; HardFault when they name none.
int _FaultException(U32 CfsrBits) {
  if (CfsrBits & 0xFFu) {
    return SIMPER_EXC_MEMMANAGE;
  }
  if (CfsrBits & 0xFF00u) {
    return SIMPER_EXC_BUSFAULT;
  }
  return (CfsrBits & 0xFFFF0000u) ? SIMPER_EXC_USAGEFAULT : SIMPER_EXC_HARDFAULT;
}

// A fault at the instruction at Pc: its configurable fault when enabled (SHCSR) and able to
// preempt, else HardFault (escalation), or a lockup when HardFault cannot preempt either.
// Inside an IT block the emulator runs itself, the frame gets the faulting instruction's
// IT state.
void _Fault(SIMBOARD* b, U32 Pc, U32 CfsrBits, const char* sWhat) {
  if (b->ItState == 0 && b->ItEnd != 0 && Pc > b->ItStart && Pc < b->ItEnd) {
    b->ItState = _ItStateAt(b, Pc);
  }
  int Exc = _FaultException(CfsrBits);
  int Prio = _ExecPriority(b, true);
  bool Enabled = b->pDev->ArchV7 && (b->Per.Shcsr & (1u << (12 + Exc)));
  if (Exc != SIMPER_EXC_HARDFAULT && Enabled && SIMPER_ExcGroupPriority(&b->Per, Exc) < Prio) {
    SIMPER_RecordFault(&b->Per, CfsrBits, b->FaultAddr, false);
    _EnterException(b, Exc, Pc);
    return;
  }
  if (Prio <= -1) {
    _Lockup(b, SIMLOG_Format("%s at 0x%08X inside HardFault or NMI", sWhat, Pc));
    return;
  }
  SIMPER_RecordFault(&b->Per, CfsrBits, b->FaultAddr, true);
  _EnterException(b, SIMPER_EXC_HARDFAULT, Pc);
}

// Reads the frame at Sp; false when it is not readable.
bool _PopFrame(SIMBOARD* b, U32 Sp, U32 aFrame[8]) {
  for (int i = 0; i < 8; ++i) {
    if (!_HostRead32(b, Sp + 4 * i, &aFrame[i])) {
      return false;
    }
  }
  return true;
}

void _RestoreFrame(SIMBOARD* b, const U32 aFrame[8]) {
  static const int kRegs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                               UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  for (int i = 0; i < 6; ++i) {
    SIMEXEC_WriteUcReg(b, kRegs[i], aFrame[i]);
  }
  _SetPc(b, aFrame[6]);
  b->NextPC = aFrame[6] & ~1u;
  b->ItState = SIMIT_GetXpsrIt(aFrame[7]);
  b->ExcEvents++;
}

// Unstacks to the mode ExcReturn names.
void _Unstack(SIMBOARD* b, U32 ExcReturn) {
  bool ToThread = ExcReturn != kExcReturnHandler;
  bool Psp = ExcReturn == kExcReturnThreadPsp;
  U32 Sp = SIMEXEC_ReadUcReg(b, Psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP);
  U32 aFrame[8];
  if (!_PopFrame(b, Sp, aFrame)) {
    _Fault(b, ExcReturn & ~1u, SIMPER_CFSR_PRECISERR, "unstacking failed");
    return;
  }
  U32 Ipsr = ToThread ? 0 : (aFrame[7] & 0x1FF);
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_XPSR, (aFrame[7] & ~0x3FFu) | Ipsr);
  if (Psp) {
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_CONTROL, SIMEXEC_ReadUcReg(b, UC_ARM_REG_CONTROL) | 2u);
  }
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_SP, Sp + 32 + ((aFrame[7] >> 9) & 1) * 4);
  _RestoreFrame(b, aFrame);
  b->Cycles += kExcReturnCycles;
  if (ToThread && (b->Per.Scr & 2)) { // SLEEPONEXIT
    b->State = SIMBOARD_SLEEPING;
  }
}

void _ExceptionReturn(SIMBOARD* b, U32 ExcReturn) {
  if (ExcReturn != kExcReturnHandler && ExcReturn != kExcReturnThreadMsp &&
      ExcReturn != kExcReturnThreadPsp) {
    _Fault(b, ExcReturn & ~1u, SIMPER_CFSR_INVPC, "invalid exception return");
    return;
  }
  int Returning = (int)(SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF);
  SIMPER_Deactivate(&b->Per, Returning);
  if (b->pDev->ArchV7 && Returning != SIMPER_EXC_NMI) {
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_FAULTMASK, 0); // every return but NMI's clears it
  }
  int Next = _TakeablePending(b);
  if (Next != 0) {
    // Tail-chain: the frame stays, the next handler returns with the same value.
    if (!_JumpToHandler(b, Next, ExcReturn)) {
      _Lockup(b, SIMLOG_Format("vector of exception %u is not usable", (U32)Next));
      return;
    }
    _VectorCatch(b, Next);
    return;
  }
  _Unstack(b, ExcReturn);
}

void _SupervisorCall(SIMBOARD* b, U32 Pc) {
  SIMPER_Pend(&b->Per, SIMPER_EXC_SVCALL);
  if (_TakeablePending(b) == SIMPER_EXC_SVCALL) {
    _EnterException(b, SIMPER_EXC_SVCALL, Pc);
    return;
  }
  b->Per.Pending &= ~(1ull << SIMPER_EXC_SVCALL); // cannot run now: escalates
  _Fault(b, Pc, 0, "SVC escalation");
}

// ---- after a slice ----

void _OnIntr(SIMBOARD* b, U32 Pc) {
  switch (b->IntrNo) {
  case INTR_SVC:
    _SupervisorCall(b, Pc);
    break;
  case INTR_EXC_EXIT:
    if ((SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF) != 0) {
      _ExceptionReturn(b, Pc | 1);
    } else {
      _Fault(b, Pc, SIMPER_CFSR_IBUSERR, "fetch fault");
    }
    break;
  case INTR_UDEF:
    _Fault(b, Pc, SIMPER_CFSR_UNDEFINSTR, "undefined instruction");
    break;
  case INTR_NOCP:
    _Fault(b, Pc, SIMPER_CFSR_NOCP, "coprocessor instruction");
    break;
  case INTR_INVSTATE:
    _Fault(b, Pc, SIMPER_CFSR_INVSTATE, "invalid state");
    break;
  case INTR_PREFETCH_ABORT:
    _Fault(b, Pc, SIMPER_CFSR_IBUSERR, "fetch fault");
    break;
  case INTR_BKPT:
    _Halt(b, YELKINSIM_HALT_BKPT, 0, _Fetch16(b, Pc) & 0xFF);
    break;
  case INTR_DATA_ABORT: // the emulator's alignment check of exclusive accesses
    _Fault(b, Pc, _PreFault(b, Pc, _Fetch16(b, Pc)) ? SIMPER_CFSR_UNALIGNED : SIMPER_CFSR_PRECISERR,
           "bus fault");
    break;
  default:
    _Fault(b, Pc, SIMPER_CFSR_PRECISERR, "bus fault");
    break;
  }
}

void _OnError(SIMBOARD* b, uc_err Err, U32 Pc) {
  switch (Err) {
  case UC_ERR_FETCH_UNMAPPED:
  case UC_ERR_FETCH_PROT:
    _Fault(b, Pc, SIMPER_CFSR_IBUSERR, "fetch fault");
    break;
  case UC_ERR_READ_UNMAPPED:
  case UC_ERR_WRITE_UNMAPPED:
  case UC_ERR_READ_PROT:
  case UC_ERR_WRITE_PROT:
    _Fault(b, Pc, SIMPER_CFSR_PRECISERR | SIMPER_CFSR_BFARVALID, "bus fault");
    break;
  default:
    _Fault(b, Pc, SIMPER_CFSR_UNDEFINSTR, "undefined instruction");
    break;
  }
}

bool _WakeCondition(SIMBOARD* b) {
  int GroupPrio;
  int Exc = SIMPER_BestPending(&b->Per, &GroupPrio);
  if (Exc == 0) {
    return false;
  }
  U32 Basepri = b->pDev->ArchV7 ? SIMEXEC_ReadUcReg(b, UC_ARM_REG_BASEPRI) : 0;
  return GroupPrio < SIMPER_ExecPriority(&b->Per, 0, Basepri, 0);
}

void _OnStopReason(SIMBOARD* b, U32 Pc) {
  switch (b->StopReason) {
  case SIMBOARD_STOP_BP: {
    SIMEV_BP* pBp = SIMEV_FindBpByHandle(&b->Ev, b->StopArg);
    if (pBp) {
      pBp->HitCount++;
    }
    _Halt(b, YELKINSIM_HALT_BREAKPOINT, b->StopArg, 0);
    break;
  }
  case SIMBOARD_STOP_BKPT:
    _Halt(b, YELKINSIM_HALT_BKPT, 0, b->StopArg);
    break;
  case SIMBOARD_STOP_IT:
    b->PreciseNext = true;
    break;
  case SIMBOARD_STOP_NONE:
    if (!b->Single && (_Fetch16(b, Pc - 2) == 0xBF30) && !_WakeCondition(b)) {
      b->State = SIMBOARD_SLEEPING; // WFI
    }
    break;
  default:
    break;
  }
}

// Data event and reset requests raised by the last instruction, whatever stopped the slice.
bool _OnInstructionEffects(SIMBOARD* b) {
  U32 Attn = b->Attention.fetch_and(~(U32)(SIMBOARD_ATTN_DE | SIMBOARD_ATTN_RESET));
  if (Attn & SIMBOARD_ATTN_RESET) {
    bool Catch = b->Per.Demcr & SIMPER_VC_CORERESET;
    SIMEXEC_ResetCore(b);
    if (!Catch) {
      b->State = SIMBOARD_RUNNING;
    }
    return true;
  }
  if (Attn & SIMBOARD_ATTN_DE) {
    _Halt(b, YELKINSIM_HALT_DATA_EVENT, b->DeHandle, 0);
    b->Halt.Addr = b->DeAddr;
    b->Halt.Value = b->DeValue;
    return true;
  }
  return false;
}

// Raises the fault found during the slice at the instruction that caused it, with the
// registers it found.
void _TakePendingFault(SIMBOARD* b) {
  if (b->PendingRestore) {
    for (int i = 0; i < 15; ++i) {
      SIMEXEC_WriteUcReg(b, kSavedRegs[i], b->aSavedRegs[i]);
    }
  }
  U32 Bits = b->PendingCfsr;
  b->PendingCfsr = 0;
  b->PendingRestore = false;
  b->Attention.fetch_and(~(U32)SIMBOARD_ATTN_DE); // the refused access matched nothing
  _SetPc(b, b->PendingPc);
  _Fault(b, b->PendingPc, Bits, Bits & SIMPER_CFSR_PRECISERR ? "bus fault" : "usage fault");
}

void _UseHooks(SIMBOARD* b, bool Fast);

// Clears what the hooks report of a slice.
void _BeginSlice(SIMBOARD* b, bool Single) {
  b->Single = Single;
  b->StopReason = SIMBOARD_STOP_NONE;
  b->StopRequested = false;
  b->StopDeferred = false;
  b->IntrNo = -1;
  b->ItEnd = 0;
}

// Runs Unicorn from the PC until a hook stops it.
void _RunSlice(SIMBOARD* b, bool Single) {
  _UseHooks(b, false);
  _BeginSlice(b, Single);
  b->SliceEnd = b->Insts + (Single ? 1 : kSliceInsts);
  b->SlowInsts = b->SliceEnd < b->MaxInstsEnd ? b->SliceEnd : b->MaxInstsEnd;
  b->StopCycle = _NextDeadline(b);
  uc_err Err = uc_emu_start(b->pUC, _Pc(b) | 1, 0xFFFFFFFFu, 0, 0);
  if (b->PendingCfsr != 0) {
    _TakePendingFault(b);
    return;
  }
  U32 Pc = _Pc(b);
  if (_OnInstructionEffects(b)) {
    return;
  }
  if (Err != UC_ERR_OK) {
    _OnError(b, Err, Pc);
  } else if (b->IntrNo >= 0) {
    _OnIntr(b, Pc);
  } else {
    _OnStopReason(b, Pc);
  }
}

bool _BpAt(SIMBOARD* b, U32 Addr, U32* pHandle) {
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
bool _AnyBpIn(SIMBOARD* b, U32 From, U32 End) {
  for (U32 a = From; a < End; a += 2) {
    if (SIMEV_MayHaveBp(&b->Ev, a) && SIMEV_FindBp(&b->Ev, a)) {
      return true;
    }
  }
  return false;
}

// Executes the instruction at the PC exactly, IT blocks included.
void _ExactStep(SIMBOARD* b, bool CheckBp) {
  U32 Pc = _Pc(b);
  U16 Hw = _Fetch16(b, Pc);
  U32 Handle;
  if (CheckBp && _BpAt(b, Pc, &Handle)) {
    b->StopReason = SIMBOARD_STOP_BP;
    b->StopArg = Handle;
    _OnStopReason(b, Pc);
    return;
  }
  if ((Hw >> 8) == 0xBE) {
    _Halt(b, YELKINSIM_HALT_BKPT, 0, Hw & 0xFF);
    return;
  }
  if (b->ItState != 0) {
    U32 Xpsr = SIMEXEC_ReadUcReg(b, UC_ARM_REG_XPSR);
    U8 It = b->ItState;
    if (!SIMIT_CondPassed(It >> 4, Xpsr)) {
      b->ItState = SIMIT_Advance(It);
      if (b->Trace.Started) {
        SIMTRACE_OnSkip(&b->Trace, Pc);
      }
      _CountInsn(b, Pc, SIMIT_InsnSize(Hw));
      _SetPc(b, Pc + SIMIT_InsnSize(Hw));
      return;
    }
    U32 Bits = _PreFault(b, Pc, Hw);
    if (Bits != 0) { // the emulator would run it: fault here with the block's state
      _CountInsn(b, Pc, SIMIT_InsnSize(Hw));
      _Fault(b, Pc, Bits, "usage fault");
      return;
    }
    // The IT state stays that of this instruction while it runs, so that a fault stacks it;
    // it advances when the instruction completed without an exception or reset.
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_XPSR, SIMIT_SetXpsrIt(Xpsr, SIMIT_LastOfBlock(It)));
    U32 Events = b->ExcEvents;
    _RunSlice(b, true);
    if (b->ExcEvents == Events) {
      b->ItState = SIMIT_Advance(It);
    }
    return;
  } else if (SIMIT_IsIt(Hw)) {
    if (b->Trace.Started) {
      SIMTRACE_OnExec(&b->Trace, &b->Ev, Pc, b->Cycles);
    }
    _CountInsn(b, Pc, 2);
    b->ItState = (U8)(Hw & 0xFF);
    _SetPc(b, Pc + 2);
    return;
  }
  _RunSlice(b, true);
}

void _AfterInstructions(SIMBOARD* b) {
  if (b->State == SIMBOARD_RUNNING && b->Insts >= b->MaxInstsEnd) {
    _Halt(b, YELKINSIM_HALT_MAXINSTS, 0, 0);
  }
  _AdvanceTime(b, SIMPOWER_RUN);
}

bool _TakePendingException(SIMBOARD* b) {
  if (b->ItState != 0 || b->Lockup) {
    return false; // not inside an IT block we step through
  }
  int Exc = _TakeablePending(b);
  if (Exc == 0) {
    return false;
  }
  _EnterException(b, Exc, _Pc(b));
  return true;
}

// ---- hooks ----

// Why the core must stop before the instruction at Addr, or STOP_NONE.
int _StopReasonAt(SIMBOARD* b, U32 Addr, U16 Hw) {
  U32 Attn = b->Attention.load(std::memory_order_relaxed);
  if (b->Single) {
    return b->Insts >= b->SliceEnd ? SIMBOARD_STOP_INSTS : SIMBOARD_STOP_NONE;
  }
  if (Attn & (SIMBOARD_ATTN_DE | SIMBOARD_ATTN_RESET)) {
    return SIMBOARD_STOP_EFFECT; // acted on after the slice
  }
  if (Attn >= SIMBOARD_ATTN_ACCESS) {
    return SIMBOARD_STOP_REQUEST;
  }
  // A breakpoint on a BKPT instruction reports the breakpoint, as hardware does: the
  // breakpoint unit matches the address before the instruction executes.
  if (_BpAt(b, Addr, &b->StopArg)) {
    return SIMBOARD_STOP_BP;
  }
  if ((Hw >> 8) == 0xBE) {
    b->StopArg = Hw & 0xFF;
    return SIMBOARD_STOP_BKPT;
  }
  if (b->Insts >= b->MaxInstsEnd) {
    return SIMBOARD_STOP_MAXINSTS;
  }
  if (b->Insts >= b->SliceEnd) {
    return SIMBOARD_STOP_INSTS;
  }
  if (b->Cycles >= b->StopCycle) {
    return SIMBOARD_STOP_DEADLINE;
  }
  if ((Attn & SIMBOARD_ATTN_EXC) && _TakeablePending(b) != 0) {
    return SIMBOARD_STOP_EXC;
  }
  return SIMBOARD_STOP_NONE;
}

// True when a stop may be needed inside the IT block at Addr: then it is stepped exactly.
bool _ItNeedsExactSteps(SIMBOARD* b, U32 Addr, U16 Hw) {
  if (!b->Ev.aDe.empty() || b->MaxInstsEnd - b->Insts <= kMaxItLookahead) {
    return true;
  }
  U32 End = _ItBlockEnd(b, Addr, Hw);
  if (_AnyBpIn(b, Addr + 2, End)) {
    return true;
  }
  for (U32 a = Addr + 2; a < End; a += SIMIT_InsnSize(_Fetch16(b, a))) {
    if (_MayPreFault(b, _Fetch16(b, a))) {
      return true;
    }
  }
  return false;
}

void _StopNow(SIMBOARD* b) {
  uc_emu_stop(b->pUC);
  b->StopRequested = true;
  b->FastLimit = 0;
}

// A peripheral access or a data event ends a fast slice, which is then undone: the access
// has no effect.
bool _AbortFast(SIMBOARD* b) {
  if (!b->InFast) {
    return false;
  }
  b->FastAbort = true;
  _StopNow(b);
  return true;
}

// True when a fast slice must be undone for an access that may match a data event: the
// value is not compared here, the precise path compares it.
bool _FastAccessHit(SIMBOARD* b, U32 Addr, U32 Size, bool Write) {
  return SIMEV_MatchDe(&b->Ev, Addr, Size, Write, 0, false) && _AbortFast(b);
}

// Instructions of the IT block that were passed over before Addr (their condition failed,
// so they never reached the hook): they count as executed fall-through instructions, as
// when the board steps through a block itself.
void _CountPassedOver(SIMBOARD* b, U32 Addr) {
  if (Addr <= b->NextPC || Addr > b->ItEnd || b->NextPC <= b->ItStart) {
    return;
  }
  while (b->NextPC < Addr) {
    if (b->Trace.Started) {
      SIMTRACE_OnSkip(&b->Trace, b->NextPC);
    }
    _CountInsn(b, b->NextPC, SIMIT_InsnSize(_Fetch16(b, b->NextPC)));
  }
}

void _HookCode(uc_engine*, U64 Address, U32 Size, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  U32 a = (U32)Address;
  if (b->StopRequested) {
    return;
  }
  bool InIt = false;
  if (b->ItEnd != 0) {
    _CountPassedOver(b, a);
    InIt = a > b->ItStart && a < b->ItEnd;
    b->ItEnd = InIt ? b->ItEnd : 0;
  }
  if (b->StopDeferred) {
    if (!InIt) {
      _StopNow(b);
      return;
    }
  }
  U16 Hw = _Fetch16(b, a);
  bool Special = (Hw >> 8) == 0xBE || SIMIT_IsIt(Hw); // BKPT or IT
  if (b->Attention.load(std::memory_order_relaxed) != 0 || b->Insts >= b->SlowInsts ||
      b->Cycles >= b->StopCycle || SIMEV_MayHaveBp(&b->Ev, a) || (Special && !b->Single)) {
    int Reason = _StopReasonAt(b, a, Hw);
    if (Reason == SIMBOARD_STOP_NONE && SIMIT_IsIt(Hw) && !b->Single &&
        _ItNeedsExactSteps(b, a, Hw)) {
      Reason = SIMBOARD_STOP_IT;
    }
    if (Reason != SIMBOARD_STOP_NONE) {
      b->StopReason = Reason;
      if (!InIt) {
        _StopNow(b);
        return;
      }
      b->StopDeferred = true;
    }
  }
  if (b->Trace.Started) {
    SIMTRACE_OnExec(&b->Trace, &b->Ev, a, b->Cycles);
  }
  _CountInsn(b, a, Size);
  if (SIMIT_IsIt(Hw)) {
    b->ItStart = a;
    b->ItEnd = _ItBlockEnd(b, a, Hw);
  }
  U32 Bits = ((_PreFaultClasses(b->Per.Ccr) >> (Hw >> 11)) & 1) ? _PreFault(b, a, Hw) : 0;
  if (Bits != 0) { // raised when the slice ends, before the instruction runs
    b->PendingCfsr = Bits;
    b->PendingPc = a;
    _StopNow(b);
  }
}

void _HookIntr(uc_engine*, U32 IntNo, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  b->IntrNo = (int)IntNo;
  _StopNow(b);
}

void _NoteDataEvent(SIMBOARD* b, U32 Addr, U32 Size, bool Write, U32 Value, bool HasValue) {
  if (b->Attention.load(std::memory_order_relaxed) & SIMBOARD_ATTN_DE) {
    return; // the first match of the instruction counts
  }
  const SIMEV_DE* pDe = SIMEV_MatchDe(&b->Ev, Addr, Size, Write, Value, HasValue);
  if (pDe) {
    b->DeHandle = pDe->Handle;
    b->DeAddr = Addr;
    b->DeValue = Value;
    b->Attention.fetch_or(SIMBOARD_ATTN_DE);
  }
}

void _HookMem(uc_engine*, uc_mem_type Type, U64 Address, int Size, I64 Value, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  if (b->InFast) { // accesses are costed per block; a data event match is found again
    _FastAccessHit(b, (U32)Address, (U32)Size, Type == UC_MEM_WRITE);
    return;
  }
  _CountAccesses(b, 1);
  if (b->Ev.aDe.empty()) {
    return;
  }
  U32 a = (U32)Address;
  bool Write = Type == UC_MEM_WRITE;
  U32 v = (U32)Value;
  if (!Write) {
    const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, a);
    U32 n = Size > 4 ? 4 : (U32)Size;
    v = 0;
    if (r && a - r->Addr + n <= r->Size) {
      memcpy(&v, r->pHost + (a - r->Addr), n);
    }
  }
  if (Size < 4) {
    v &= (1u << (8 * Size)) - 1;
  }
  _NoteDataEvent(b, a, (U32)Size, Write, v, true);
}

bool _HookBadMem(uc_engine*, uc_mem_type, U64 Address, int, I64, void* pUser) {
  static_cast<SIMBOARD*>(pUser)->FaultAddr = (U32)Address;
  return false;
}

SIMPER_CTX _CoreCtx(SIMBOARD* b) {
  SIMPER_CTX Ctx = {SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF, false, false, true};
  return Ctx;
}

// An unprivileged access of the program to the system control space: refused with a
// BusFault when the slice ends, the registers as they were before the instruction.
bool _Refused(SIMBOARD* b, U32 Addr, bool Write) {
  if (!SIMPER_PrivilegedOnly(&b->Per, Addr, Write) ||
      (SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF) != 0 ||
      !(SIMEXEC_ReadUcReg(b, UC_ARM_REG_CONTROL) & 1)) {
    return false;
  }
  if (b->PendingCfsr == 0) {
    for (int i = 0; i < 15; ++i) {
      b->aSavedRegs[i] = SIMEXEC_ReadUcReg(b, kSavedRegs[i]);
    }
    b->PendingCfsr = SIMPER_CFSR_PRECISERR | SIMPER_CFSR_BFARVALID;
    b->PendingPc = b->InsnAddr;
    b->PendingRestore = true;
    b->FaultAddr = Addr;
    _StopNow(b);
  }
  _CountAccesses(b, 1);
  return true;
}

U64 _MmioRead(SIMBOARD* b, U32 Addr, unsigned Size) {
  if (_AbortFast(b) || _Refused(b, Addr, false)) {
    return 0;
  }
  U32 Eff;
  U32 v = SIMPER_Read(&b->Per, Addr, Size, b->Cycles, _CoreCtx(b), &Eff);
  _CountAccesses(b, 1);
  SIMEXEC_OnPeripheralEffects(b, Eff);
  if (!b->Ev.aDe.empty()) {
    _NoteDataEvent(b, Addr, Size, false, v, false);
  }
  return v;
}

void _MmioWrite(SIMBOARD* b, U32 Addr, unsigned Size, U64 Value) {
  if (_AbortFast(b) || _Refused(b, Addr, true)) {
    return;
  }
  U32 Eff;
  SIMPER_Write(&b->Per, Addr, Size, (U32)Value, b->Cycles, &Eff);
  _CountAccesses(b, 1);
  SIMEXEC_OnPeripheralEffects(b, Eff);
  if (!b->Ev.aDe.empty()) {
    _NoteDataEvent(b, Addr, Size, true, (U32)Value, true);
  }
}

U64 _PpbRead(uc_engine*, U64 Off, unsigned Size, void* p) {
  return _MmioRead(static_cast<SIMBOARD*>(p), SIMPER_PPB_BASE + (U32)Off, Size);
}
void _PpbWrite(uc_engine*, U64 Off, unsigned Size, U64 Value, void* p) {
  _MmioWrite(static_cast<SIMBOARD*>(p), SIMPER_PPB_BASE + (U32)Off, Size, Value);
}
U64 _SimBlkRead(uc_engine*, U64 Off, unsigned Size, void* p) {
  return _MmioRead(static_cast<SIMBOARD*>(p), SIMPER_SIMBLK_BASE + (U32)Off, Size);
}
void _SimBlkWrite(uc_engine*, U64 Off, unsigned Size, U64 Value, void* p) {
  _MmioWrite(static_cast<SIMBOARD*>(p), SIMPER_SIMBLK_BASE + (U32)Off, Size, Value);
}

// ---- fast path ----

void _HookCode(uc_engine*, U64 Address, U32 Size, void* pUser);
void _HookBlock(uc_engine*, U64 Address, U32 Size, void* pUser);
void _HookMem(uc_engine*, uc_mem_type Type, U64 Address, int Size, I64 Value, void* pUser);

void _SetMemHooks(SIMBOARD* b, bool On) {
  for (int i = 0; i < b->NumRegions; ++i) {
    const SIMBOARD_REGION& r = b->aRegion[i];
    if (On) {
      uc_hook h;
      uc_hook_add(b->pUC, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, (void*)_HookMem, b, r.Addr,
                  (U64)r.Addr + r.Size - 1);
      b->ahMemHook[i] = h;
    } else {
      uc_hook_del(b->pUC, b->ahMemHook[i]);
    }
  }
  b->HooksMem = On;
}

// Drops the translated code of every memory (a flush of the whole cache would clear all of
// the emulator's code buffer).
void _DropCode(SIMBOARD* b) {
  for (int i = 0; i < b->NumRegions; ++i) {
    uc_ctl_remove_cache(b->pUC, b->aRegion[i].Addr, (U64)b->aRegion[i].Addr + b->aRegion[i].Size);
  }
}

// ---- watched pages on the fast path ----
//
// Any memory hook sends every load and store of the emulator through its slow path. So the
// fast path installs none: the pages that data events select are mapped as MMIO windows
// onto the same host memory instead, and only accesses to them reach the board. One that
// may match a data event ends the fast slice, which is undone and run precisely.

// Why the fast path cannot use windows for the data events.
enum WINDOWS_FIT { WINDOWS_OK, WINDOWS_TOO_MANY, WINDOWS_NOT_RAM };

// Adds the page at Page to the windows unless it is there already.
WINDOWS_FIT _AddWindowPage(SIMBOARD* b, U32 Page, U32* aPages, int* pNum) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Page);
  if (r == nullptr) {
    return WINDOWS_OK; // unmapped or a peripheral window: nothing to watch there
  }
  if (r->Kind == SIMDEV_MEM_FLASH) {
    return WINDOWS_NOT_RAM; // holds code, which cannot run from an MMIO window
  }
  if (std::find(aPages, aPages + *pNum, Page) != aPages + *pNum) {
    return WINDOWS_OK;
  }
  if (*pNum == SIMBOARD_MAX_WINDOWS) {
    return WINDOWS_TOO_MANY;
  }
  aPages[(*pNum)++] = Page;
  return WINDOWS_OK;
}

// The pages any data event can match (an address mask selects a range from its lowest to
// its highest address), in aPages; false when they are not all RAM or too many.
bool _WatchedPages(SIMBOARD* b, U32* aPages, int* pNum) {
  *pNum = 0;
  for (const SIMEV_DE& De : b->Ev.aDe) {
    U32 Lo = De.Ev.Addr & ~De.Ev.AddrMask;
    U32 Last = (Lo | De.Ev.AddrMask) & ~(b->PageSize - 1);
    if ((U64)(Last - (Lo & ~(b->PageSize - 1))) / b->PageSize >= SIMBOARD_MAX_WINDOWS) {
      return false;
    }
    for (U64 Page = Lo & ~(b->PageSize - 1); Page <= Last; Page += b->PageSize) {
      if (_AddWindowPage(b, (U32)Page, aPages, pNum) != WINDOWS_OK) {
        return false;
      }
    }
  }
  return true;
}

U64 _WindowRead(uc_engine*, U64 Off, unsigned Size, void* p) {
  const SIMBOARD_WINDOW* w = static_cast<SIMBOARD_WINDOW*>(p);
  U64 v = 0;
  if (!_FastAccessHit(w->pBoard, w->Addr + (U32)Off, Size, false)) {
    memcpy(&v, w->pHost + Off, std::min<U64>(Size, w->pBoard->PageSize - Off));
  }
  return v;
}

void _WindowWrite(uc_engine*, U64 Off, unsigned Size, U64 Value, void* p) {
  const SIMBOARD_WINDOW* w = static_cast<SIMBOARD_WINDOW*>(p);
  if (!_FastAccessHit(w->pBoard, w->Addr + (U32)Off, Size, true)) {
    memcpy(w->pHost + Off, &Value, std::min<U64>(Size, w->pBoard->PageSize - Off));
  }
}

// Maps the NumPages pages of aPages as windows, and the pages windowed before as memory again.
void _SetWindows(SIMBOARD* b, const U32* aPages, int NumPages) {
  for (int i = 0; i < b->NumWindows; ++i) {
    const SIMBOARD_WINDOW& w = b->aWindow[i];
    uc_mem_unmap(b->pUC, w.Addr, b->PageSize);
    uc_mem_map_ptr(b->pUC, w.Addr, b->PageSize, w.Perms, w.pHost);
  }
  b->NumWindows = 0;
  for (int i = 0; i < NumPages; ++i) {
    const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, aPages[i]);
    SIMBOARD_WINDOW& w = b->aWindow[b->NumWindows];
    w = {b, aPages[i], r->pHost + (aPages[i] - r->Addr), SIMBOARD_RegionPerms(r)};
    if (uc_mem_unmap(b->pUC, w.Addr, b->PageSize) == UC_ERR_OK) {
      uc_mmio_map(b->pUC, w.Addr, b->PageSize, _WindowRead, &w, _WindowWrite, &w);
      b->NumWindows++;
    }
  }
}

// Replaces the hook of one path by the other's.
void _SwapCodeHooks(SIMBOARD* b, bool Fast) {
  uc_hook h;
  uc_hook_del(b->pUC, Fast ? b->hCodeHook : b->hBlockHook);
  if (Fast) {
    uc_hook_add(b->pUC, &h, UC_HOOK_BLOCK, (void*)_HookBlock, b, 1, 0);
    b->hBlockHook = h;
  } else {
    uc_hook_add(b->pUC, &h, UC_HOOK_CODE, (void*)_HookCode, b, 1, 0);
    b->hCodeHook = h;
  }
  b->HooksFast = Fast;
}

// Installs the hooks of the fast path (Fast) or of the precise path: the block hook, the
// watched pages as windows, and memory hooks only where windows cannot serve the data
// events; or the instruction hook and memory hooks. Translated code holds the hooks it was
// translated with, so a change drops all of it; deleted hooks leave the emulator's lists only
// when an emulation ends, hence the empty run (it ends at once: its end address is where it
// starts, and no code translated earlier is left to run past it).
void _UseHooks(SIMBOARD* b, bool Fast) {
  U32 aPages[SIMBOARD_MAX_WINDOWS];
  int NumPages = 0;
  bool Mem = !Fast || (!b->Ev.aDe.empty() && !_WatchedPages(b, aPages, &NumPages));
  NumPages = Mem ? 0 : NumPages;
  bool SameWindows = NumPages == b->NumWindows;
  for (int i = 0; SameWindows && i < NumPages; ++i) {
    SameWindows = aPages[i] == b->aWindow[i].Addr;
  }
  if (b->HooksFast == Fast && b->HooksMem == Mem && SameWindows) {
    return;
  }
  if (b->HooksFast != Fast) {
    _SwapCodeHooks(b, Fast);
  }
  if (b->HooksMem != Mem) {
    _SetMemHooks(b, Mem);
  }
  if (!SameWindows) {
    _SetWindows(b, aPages, NumPages);
  }
  U32 Pc = _Pc(b);
  _DropCode(b);
  uc_emu_start(b->pUC, Pc | 1, Pc, 0, 0);
  _DropCode(b);
}

bool _FastEligible(SIMBOARD* b) {
  if (!b->FastPath || b->Insts < b->PreciseUntil || b->Trace.Started ||
      b->Attention.load(std::memory_order_relaxed) != 0 || b->PendingCfsr != 0 || b->Lockup) {
    return false;
  }
  if ((b->Per.Ccr & (SIMPER_CCR_UNALIGN_TRP | SIMPER_CCR_DIV_0_TRP)) != 0 ||
      b->MaxInstsEnd - b->Insts < kFastMinInsts) {
    return false;
  }
  U64 Next = _NextDeadline(b);
  return Next > b->Cycles && Next - b->Cycles >= kFastMinCycles &&
         (SIMEXEC_ReadUcReg(b, UC_ARM_REG_SP) & 3) == 0; // stays so: see sim_block.cpp
}

void _SaveFast(SIMBOARD* b) {
  uc_context_save(b->pUC, b->pFastCtx);
  for (int i = 0, n = 0; i < b->NumRegions; ++i) {
    const SIMBOARD_REGION& r = b->aRegion[i];
    if (r.Kind != SIMDEV_MEM_FLASH) {
      b->aFastRam[n++].assign(r.pHost, r.pHost + r.Size);
    }
  }
  b->aFastCounts[0] = b->Cycles;
  b->aFastCounts[1] = b->Insts;
  b->aFastCounts[2] = b->DataAccesses;
  b->aFastPcs[0] = b->NextPC;
  b->aFastPcs[1] = b->InsnAddr;
}

// Back to the start of the fast slice: registers, RAM, counters.
void _UndoFast(SIMBOARD* b) {
  uc_context_restore(b->pUC, b->pFastCtx);
  for (int i = 0, n = 0; i < b->NumRegions; ++i) {
    const SIMBOARD_REGION& r = b->aRegion[i];
    if (r.Kind == SIMDEV_MEM_FLASH) {
      continue;
    }
    const std::vector<U8>& Saved = b->aFastRam[n++];
    if (memcmp(r.pHost, Saved.data(), r.Size) != 0) {
      memcpy(r.pHost, Saved.data(), r.Size);
      if (r.Kind == SIMDEV_MEM_RAM) {
        uc_ctl_remove_cache(b->pUC, r.Addr, (U64)r.Addr + r.Size);
      }
    }
  }
  b->Cycles = b->aFastCounts[0];
  b->Insts = b->aFastCounts[1];
  b->DataAccesses = b->aFastCounts[2];
  b->NextPC = b->aFastPcs[0];
  b->InsnAddr = b->aFastPcs[1];
}

// Why the fast slice must stop before the block pB at Addr, or STOP_NONE. Checked in the
// order the precise path checks before an instruction.
int _FastStopAt(SIMBOARD* b, U32 Addr, SIMBLOCK* pB) {
  if (b->Attention.load(std::memory_order_relaxed) != 0) {
    return SIMBOARD_STOP_REQUEST;
  }
  if (_BpAt(b, Addr, &b->StopArg)) {
    return SIMBOARD_STOP_BP;
  }
  U16 Hw = _Fetch16(b, Addr);
  if ((Hw >> 8) == 0xBE) {
    b->StopArg = Hw & 0xFF;
    return SIMBOARD_STOP_BKPT;
  }
  if (pB->BpGen != b->Ev.BpGen) {
    pB->InnerBp = _AnyBpIn(b, pB->Addr + 2, pB->LastInsn + 2);
    pB->BpGen = b->Ev.BpGen;
  }
  if (pB->Precise || pB->InnerBp) {
    return SIMBOARD_STOP_PRECISE;
  }
  U64 Cycles = b->Cycles + _InsnCycles(b, Addr, pB->NumInsts) + pB->Accesses;
  if (Cycles >= b->FastBudget) {
    return SIMBOARD_STOP_INSTS;
  }
  if (Cycles >= b->StopCycle) {
    return SIMBOARD_STOP_PRECISE; // the deadline falls inside: found exactly there
  }
  for (const SIMBLOCK_CHECK& c : pB->aChecks) {
    if (_PreFault(b, c.Addr, c.Hw) != 0) {
      return SIMBOARD_STOP_PRECISE;
    }
  }
  return SIMBOARD_STOP_NONE;
}

// True when the block pB, which is about to run to its end, runs plain whenever it starts
// until the breakpoints or the code change: nothing of it is looked at on its later runs.
bool _RunsPlain(SIMBOARD* b, const SIMBLOCK* pB) {
  return !b->CodeWritable && !pB->Precise && !pB->InnerBp && pB->aChecks.empty() &&
         !(SIMEV_MayHaveBp(&b->Ev, pB->Addr) && SIMEV_FindBp(&b->Ev, pB->Addr));
}

// GCC's noipa also keeps its callers from assuming anything of its body; clang knows only
// noinline.
#if defined(__clang__)
#define SIM_NOT_INLINED __attribute__((noinline))
#else
#define SIM_NOT_INLINED __attribute__((noipa))
#endif

// Costs a whole block when it starts, after a look at it and at the stop conditions. Not
// inlined, and with the block hook's own parameters: the hook's path for plain blocks then
// saves no registers and moves no arguments.
SIM_NOT_INLINED void _LookAtBlock(uc_engine*, U64 Address, U32 Size, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  U32 a = (U32)Address;
  if (!b->InFast || b->StopRequested) {
    return;
  }
  if ((a - b->CodeBase >= b->CodeSize && !_FetchRegion(b, a)) ||
      Size > b->CodeSize + 1 - (a - b->CodeBase)) {
    _AbortFast(b);
    return;
  }
  SIMBLOCK* pB =
      SIMBLOCK_Get(&b->Blocks, a, Size, b->pCodeHost + (a - b->CodeBase), b->CodeWritable);
  int Reason = _FastStopAt(b, a, pB);
  if (Reason != SIMBOARD_STOP_NONE) {
    b->StopReason = Reason;
    _StopNow(b);
    return;
  }
  _CountBlock(b, b->Cycles + _InsnCycles(b, a, pB->NumInsts + pB->Accesses), pB->NumInsts,
              pB->Accesses, pB->LastInsn, a + Size);
  if (_RunsPlain(b, pB)) {
    SIMBLOCK_SetPlain(&b->Blocks, pB);
  }
}

// Costs a whole block when it starts: a fast slice either runs it to its end or is undone. A
// block known to run plain costs only its entry's counts and the checks of the slice's ends;
// the same stop conditions as _FastStopAt's hold for it, since it has no breakpoint, BKPT,
// precise instruction or alignment check.
void _HookBlock(uc_engine* pUC, U64 Address, U32 Size, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  U32 a = (U32)Address;
  const SIMBLOCK_PLAIN& e = b->Blocks.aPlain[SIMBLOCK_Slot(a)];
  if (e.Addr == a && e.Size == Size && b->Attention.load(std::memory_order_relaxed) == 0) {
    U64 Cycles = b->Cycles + _InsnCycles(b, a, e.Cost);
    if (Cycles < b->FastLimit) {
      _CountBlock(b, Cycles, e.NumInsts, (U32)(e.Cost - e.NumInsts), a + e.LastOff, a + Size);
      return;
    }
  }
  _LookAtBlock(pUC, Address, Size, pUser);
}

// Runs whole blocks from the PC until the block hook stops before one. Anything else that
// ends the slice undoes it, and the precise path runs from its start.
void _RunFastSlice(SIMBOARD* b) {
  _UseHooks(b, true);
  _SaveFast(b);
  if (b->Blocks.PlainGen != b->Ev.BpGen) {
    SIMBLOCK_ClearPlain(&b->Blocks, b->Ev.BpGen);
  }
  b->InFast = true;
  b->FastAbort = false;
  _BeginSlice(b, false);
  U64 Start = b->Insts;
  // The budget is counted in cycles, so that one compare in the block hook checks both ends;
  // since every instruction takes at least a cycle, it ends the slice by FastEnd at the latest.
  U64 FastEnd = std::min(Start + kFastSliceInsts, b->MaxInstsEnd - kFastMinInsts / 2);
  b->FastBudget = b->Cycles + (FastEnd - Start) + 1;
  b->StopCycle = _NextDeadline(b);
  b->FastLimit = std::min(b->StopCycle, b->FastBudget);
  uc_err Err = uc_emu_start(b->pUC, _Pc(b) | 1, 0xFFFFFFFFu, 0, 0);
  b->FastLimit = 0;
  b->InFast = false;
  if (Err != UC_ERR_OK || b->IntrNo >= 0 || b->FastAbort || !b->StopRequested ||
      b->PendingCfsr != 0) {
    _UndoFast(b);
    b->PendingCfsr = 0;
    b->PendingRestore = false;
    b->StopReason = SIMBOARD_STOP_PRECISE;
  }
  if (b->StopReason == SIMBOARD_STOP_PRECISE) {
    bool Short = b->Insts - Start < kFastMinInsts;
    b->FastBackoff = Short ? std::min(b->FastBackoff * 2, kFastBackoffMax) : kFastBackoffMin;
    b->PreciseUntil = b->Insts + b->FastBackoff;
    return;
  }
  b->FastBackoff = kFastBackoffMin;
  _OnStopReason(b, _Pc(b));
}

I64 _NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

// ---- board-internal interface ----

U32 SIMEXEC_ReadUcReg(SIMBOARD* b, int UcReg) {
  U32 v = 0;
  uc_reg_read(b->pUC, UcReg, &v);
  return v;
}

void SIMEXEC_WriteUcReg(SIMBOARD* b, int UcReg, U32 Value) {
  uc_reg_write(b->pUC, UcReg, &Value);
}

void SIMEXEC_FreeHooks(SIMBOARD* b) {
  SIMBLOCK_Free(&b->Blocks);
  if (b->pFastCtx) {
    uc_context_free(b->pFastCtx);
    b->pFastCtx = nullptr;
  }
}

void SIMEXEC_InvalidateCode(SIMBOARD* b, U32 Addr, U32 NumBytes) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr || r->Kind == SIMDEV_MEM_FLASH) {
    SIMBLOCK_Clear(&b->Blocks); // blocks in RAM are compared with their code whenever they run
  }
  uc_ctl_remove_cache(b->pUC, Addr, (U64)Addr + NumBytes);
  if (b->pDev->BootAlias && Addr >= b->aRegion[0].Addr) {
    U32 Off = Addr - b->aRegion[0].Addr;
    uc_ctl_remove_cache(b->pUC, Off, (U64)Off + NumBytes);
  }
}

void SIMEXEC_OnPeripheralEffects(SIMBOARD* b, U32 Eff) {
  if (Eff & SIMPER_EFF_EXC) {
    b->Attention.fetch_or(SIMBOARD_ATTN_EXC);
  }
  if (Eff & SIMPER_EFF_DEADLINE) {
    b->StopCycle = _NextDeadline(b);
    if (b->FastLimit != 0) {
      b->FastLimit = std::min(b->StopCycle, b->FastBudget);
    }
  }
  if (Eff & SIMPER_EFF_RESET) {
    b->Attention.fetch_or(SIMBOARD_ATTN_RESET);
  }
}

void SIMEXEC_InstallHooks(SIMBOARD* b) {
  uc_hook h;
  uc_hook_add(b->pUC, &h, UC_HOOK_CODE, (void*)_HookCode, b, 1, 0);
  b->hCodeHook = h;
  uc_hook_add(b->pUC, &h, UC_HOOK_INTR, (void*)_HookIntr, b, 1, 0);
  uc_hook_add(b->pUC, &h, UC_HOOK_MEM_UNMAPPED | UC_HOOK_MEM_PROT, (void*)_HookBadMem, b, 1, 0);
  _SetMemHooks(b, true);
  b->HooksFast = false;
  b->NumWindows = 0;
  uc_ctl_get_page_size(b->pUC, &b->PageSize);
  bool Ok = SIMBLOCK_Init(&b->Blocks);
  b->FastPath = uc_context_alloc(b->pUC, &b->pFastCtx) == UC_ERR_OK && Ok;
  b->FastBackoff = kFastBackoffMin;
  uc_mmio_map(b->pUC, SIMPER_PPB_BASE, SIMPER_PPB_SIZE, _PpbRead, b, _PpbWrite, b);
  uc_mmio_map(b->pUC, SIMPER_SIMBLK_BASE, SIMPER_SIMBLK_SIZE, _SimBlkRead, b, _SimBlkWrite, b);
}

void SIMEXEC_ResetCore(SIMBOARD* b) {
  SIMPER_Reset(&b->Per, b->Cycles);
  const SIMBOARD_REGION& Flash = b->aRegion[0];
  U32 Msp;
  U32 Pc;
  memcpy(&Msp, Flash.pHost, 4);
  memcpy(&Pc, Flash.pHost + 4, 4);
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_CONTROL, 0);
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_XPSR, 0x01000000u);
  for (int r = UC_ARM_REG_R0; r <= UC_ARM_REG_R12; ++r) {
    SIMEXEC_WriteUcReg(b, r, 0); // as QEMU does, so that runs from reset repeat exactly
  }
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_PSP, 0);
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_PRIMASK, 0);
  if (b->pDev->ArchV7) {
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_BASEPRI, 0);
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_FAULTMASK, 0);
  }
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_MSP, Msp & ~3u);
  SIMEXEC_WriteUcReg(b, UC_ARM_REG_LR, 0xFFFFFFFFu);
  _SetPc(b, Pc);
  b->BadResetVector = !(Pc & 1);
  b->ExcEvents++;
  b->ItState = 0;
  b->PreciseNext = false;
  b->Lockup = false;
  b->NextPC = Pc & ~1u;
  b->Attention.fetch_and(~(U32)(SIMBOARD_ATTN_EXC | SIMBOARD_ATTN_DE | SIMBOARD_ATTN_RESET));
  _Halt(b, YELKINSIM_HALT_RESET, 0, 0);
}

void SIMEXEC_HaltNow(SIMBOARD* b, U32 Cause) {
  _Halt(b, Cause, 0, 0);
}

void SIMEXEC_StepOne(SIMBOARD* b) {
  b->MaxInstsEnd = kNever;
  b->Halt.Cause = YELKINSIM_HALT_NONE;
  if (b->BadResetVector) {
    _Lockup(b, SIMLOG_Format("reset vector 0x%08X lacks the Thumb bit", _Pc(b)));
    return;
  }
  if (_TakePendingException(b)) { // the step ends at the handler's first instruction
    if (b->Halt.Cause == YELKINSIM_HALT_NONE) {
      _Halt(b, YELKINSIM_HALT_STEP, 0, 0);
    }
    return;
  }
  _ExactStep(b, false);
  _AdvanceTime(b, SIMPOWER_RUN);
  if (b->Halt.Cause == YELKINSIM_HALT_NONE || b->State != SIMBOARD_HALTED) {
    _Halt(b, YELKINSIM_HALT_STEP, 0, 0); // WFI completes as a no-op
  }
}

void SIMEXEC_RunOnce(SIMBOARD* b) {
  if (b->BadResetVector) {
    _Lockup(b, SIMLOG_Format("reset vector 0x%08X lacks the Thumb bit", _Pc(b)));
    return;
  }
  if (_TakePendingException(b) && b->State != SIMBOARD_RUNNING) {
    return; // vector catch or lockup
  }
  if (b->ItState != 0 || b->PreciseNext) {
    b->PreciseNext = false;
    _ExactStep(b, true);
  } else if (_FastEligible(b)) {
    _RunFastSlice(b);
  } else {
    _RunSlice(b, false);
  }
  _AfterInstructions(b);
  if (b->State == SIMBOARD_RUNNING) {
    _TakePendingException(b);
  }
  _UpdateExcAttention(b);
}

void SIMEXEC_SleepStep(SIMBOARD* b, std::unique_lock<std::timed_mutex>& Lock) {
  if (_WakeCondition(b)) {
    b->State = SIMBOARD_RUNNING;
    return;
  }
  U64 Next = SIMPER_NextDeadline(&b->Per);
  U64 CyclesPerMs = b->pDev->ClockKHz;
  if (b->PacePercent == 0 && Next == kNever) {
    b->Cv.wait(Lock); // nothing will wake the core but the debugger
    return;
  }
  U64 Target = Next == kNever ? b->Cycles + CyclesPerMs : Next;
  // Memory stands still while the core sleeps, time-dependent peripheral registers do not:
  // a sampling instant is a stop of its own. Power needs none (the current is constant).
  Target = std::min(Target, std::max(SIMHSS_NextDeadline(&b->Hss), b->Cycles));
  if (b->PacePercent > 0) {
    I64 DueNs = b->PaceNs +
                (I64)((Target - b->PaceCycles) * 100000000ull / CyclesPerMs / (U64)b->PacePercent);
    I64 WaitNs = DueNs - _NowNs();
    if (WaitNs > 0 &&
        b->Cv.wait_for(Lock, std::chrono::nanoseconds(WaitNs)) == std::cv_status::no_timeout) {
      return; // woken early: an access or a state change
    }
  }
  if (b->Attention.load() >= SIMBOARD_ATTN_ACCESS || b->State != SIMBOARD_SLEEPING) {
    return;
  }
  _AdvanceTime(b, SIMPOWER_RUN); // what ran before the core fell asleep
  b->Cycles = Target > b->Cycles ? Target : b->Cycles;
  _AdvanceTime(b, (b->Per.Scr & kScrSleepDeep) ? SIMPOWER_DEEP_SLEEP : SIMPOWER_SLEEP);
  if (_WakeCondition(b)) {
    b->State = SIMBOARD_RUNNING;
  }
}

// Holds a paced board back until real time catches up with simulated time.
void SIMEXEC_Pace(SIMBOARD* b, std::unique_lock<std::timed_mutex>& Lock) {
  if (b->PacePercent <= 0 || b->State != SIMBOARD_RUNNING) {
    return;
  }
  I64 SimNs =
      (I64)((b->Cycles - b->PaceCycles) * 100000000ull / b->pDev->ClockKHz / (U64)b->PacePercent);
  I64 AheadNs = b->PaceNs + SimNs - _NowNs();
  if (AheadNs < -50000000) {
    SIMBOARD_SetPace(b, b->PacePercent); // fell far behind (host busy): start again from now
  } else if (AheadNs > 1000000) {
    b->Cv.wait_for(Lock, std::chrono::nanoseconds(AheadNs));
  }
}

void SIMBOARD_SetFastPath(SIMBOARD* b, bool On) {
  b->FastPath = On && b->pFastCtx != nullptr;
}

void SIMBOARD_SetPace(SIMBOARD* b, int Percent) {
  b->PacePercent = Percent;
  b->PaceCycles = b->Cycles;
  b->PaceNs = _NowNs();
}
