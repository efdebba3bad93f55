// Faults and exceptions of a simulated board: the faults the emulator does not raise,
// exception priority, entry and return, and what the emulator reports after a slice.
#include "platform/probe/sim_exec_priv.h"
#include "platform/probe/sim_it.h"
#include "platform/probe/sim_log.h"

namespace {

const U32 kExcEntryCycles = 12;
const U32 kExcReturnCycles = 10;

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

// ---- memory of the exception frames ----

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

// IT state of the instruction at Addr inside the block that the emulator runs itself.
U8 _ItStateAt(SIMBOARD* b, U32 Addr) {
  U8 It = (U8)(_SIMEXEC_Fetch16(b, b->ItStart) & 0xFF);
  for (U32 a = b->ItStart + 2; a < Addr && It != 0; a += SIMIT_InsnSize(_SIMEXEC_Fetch16(b, a))) {
    It = SIMIT_Advance(It);
  }
  return It;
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

} // namespace

U32 _SIMEXEC_PreFault(SIMBOARD* b, U32 Pc, U16 Hw) {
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
    return (Hw & 0xFE00) == 0xE800 ? _CheckMulti32(b, Pc, Hw, _SIMEXEC_Fetch16(b, Pc + 2)) : 0;
  case 0x1F: {
    if ((Hw & 0xFE00) == 0xF800 && (Ccr & SIMPER_CCR_UNALIGN_TRP)) {
      return _CheckSingle32(b, Pc, Hw, _SIMEXEC_Fetch16(b, Pc + 2));
    }
    U16 Hw2 = _SIMEXEC_Fetch16(b, Pc + 2);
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

bool _SIMEXEC_MayPreFault(SIMBOARD* b, U16 Hw) {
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

namespace {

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

} // namespace

int _SIMEXEC_TakeablePending(SIMBOARD* b) {
  int GroupPrio;
  int Exc = SIMPER_BestPending(&b->Per, &GroupPrio);
  if (Exc == 0 || GroupPrio >= _ExecPriority(b, true)) {
    return 0;
  }
  return Exc;
}

void _SIMEXEC_UpdateExcAttention(SIMBOARD* b) {
  int GroupPrio;
  int Exc = SIMPER_BestPending(&b->Per, &GroupPrio);
  if (Exc != 0 && GroupPrio < _ExecPriority(b, false)) {
    b->Attention.fetch_or(SIMBOARD_ATTN_EXC);
  } else {
    b->Attention.fetch_and(~(U32)SIMBOARD_ATTN_EXC);
  }
}

// ---- exception entry and return ----

namespace {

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
  _SIMEXEC_SetPc(b, Vector);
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
    _SIMEXEC_Halt(b, YELKINSIM_HALT_VECTOR_CATCH, 0, SIMPER_EXC_HARDFAULT);
  }
}

// Exception entry with ReturnAddr stacked. A fault that cannot be taken locks the core up.
void _EnterException(SIMBOARD* b, int Exc, U32 ReturnAddr) {
  U32 Ipsr = SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF;
  U32 Control = SIMEXEC_ReadUcReg(b, UC_ARM_REG_CONTROL);
  bool Psp = Ipsr == 0 && (Control & 2);
  U32 ExcReturn = Ipsr != 0 ? kExcReturnHandler : Psp ? kExcReturnThreadPsp : kExcReturnThreadMsp;
  if (!_PushFrame(b, ReturnAddr)) {
    _SIMEXEC_Lockup(
        b, SIMLOG_Format("stacking failed for exception %u at 0x%08X", (U32)Exc, ReturnAddr));
    return;
  }
  if (Psp) {
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_CONTROL, Control & ~2u);
  }
  if (!_JumpToHandler(b, Exc, ExcReturn)) {
    _SIMEXEC_Lockup(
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
  _SIMEXEC_SetPc(b, aFrame[6]);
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
    _SIMEXEC_Fault(b, ExcReturn & ~1u, SIMPER_CFSR_PRECISERR, "unstacking failed");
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
    _SIMEXEC_Fault(b, ExcReturn & ~1u, SIMPER_CFSR_INVPC, "invalid exception return");
    return;
  }
  int Returning = (int)(SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF);
  SIMPER_Deactivate(&b->Per, Returning);
  if (b->pDev->ArchV7 && Returning != SIMPER_EXC_NMI) {
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_FAULTMASK, 0); // every return but NMI's clears it
  }
  int Next = _SIMEXEC_TakeablePending(b);
  if (Next != 0) {
    // Tail-chain: the frame stays, the next handler returns with the same value.
    if (!_JumpToHandler(b, Next, ExcReturn)) {
      _SIMEXEC_Lockup(b, SIMLOG_Format("vector of exception %u is not usable", (U32)Next));
      return;
    }
    _VectorCatch(b, Next);
    return;
  }
  _Unstack(b, ExcReturn);
}

void _SupervisorCall(SIMBOARD* b, U32 Pc) {
  SIMPER_Pend(&b->Per, SIMPER_EXC_SVCALL);
  if (_SIMEXEC_TakeablePending(b) == SIMPER_EXC_SVCALL) {
    _EnterException(b, SIMPER_EXC_SVCALL, Pc);
    return;
  }
  b->Per.Pending &= ~(1ull << SIMPER_EXC_SVCALL); // cannot run now: escalates
  _SIMEXEC_Fault(b, Pc, 0, "SVC escalation");
}

} // namespace

// A fault at the instruction at Pc: its configurable fault when enabled (SHCSR) and able to
// preempt, else HardFault (escalation), or a lockup when HardFault cannot preempt either.
// Inside an IT block the emulator runs itself, the frame gets the faulting instruction's
// IT state.
void _SIMEXEC_Fault(SIMBOARD* b, U32 Pc, U32 CfsrBits, const char* sWhat) {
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
    _SIMEXEC_Lockup(b, SIMLOG_Format("%s at 0x%08X inside HardFault or NMI", sWhat, Pc));
    return;
  }
  SIMPER_RecordFault(&b->Per, CfsrBits, b->FaultAddr, true);
  _EnterException(b, SIMPER_EXC_HARDFAULT, Pc);
}

// ---- after a slice ----

void _SIMEXEC_OnIntr(SIMBOARD* b, U32 Pc) {
  switch (b->IntrNo) {
  case INTR_SVC:
    _SupervisorCall(b, Pc);
    break;
  case INTR_EXC_EXIT:
    if ((SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF) != 0) {
      _ExceptionReturn(b, Pc | 1);
    } else {
      _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_IBUSERR, "fetch fault");
    }
    break;
  case INTR_UDEF:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_UNDEFINSTR, "undefined instruction");
    break;
  case INTR_NOCP:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_NOCP, "coprocessor instruction");
    break;
  case INTR_INVSTATE:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_INVSTATE, "invalid state");
    break;
  case INTR_PREFETCH_ABORT:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_IBUSERR, "fetch fault");
    break;
  case INTR_BKPT:
    _SIMEXEC_Halt(b, YELKINSIM_HALT_BKPT, 0, _SIMEXEC_Fetch16(b, Pc) & 0xFF);
    break;
  case INTR_DATA_ABORT: // the emulator's alignment check of exclusive accesses
    _SIMEXEC_Fault(b, Pc,
                   _SIMEXEC_PreFault(b, Pc, _SIMEXEC_Fetch16(b, Pc)) ? SIMPER_CFSR_UNALIGNED
                                                                     : SIMPER_CFSR_PRECISERR,
                   "bus fault");
    break;
  default:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_PRECISERR, "bus fault");
    break;
  }
}

void _SIMEXEC_OnError(SIMBOARD* b, uc_err Err, U32 Pc) {
  switch (Err) {
  case UC_ERR_FETCH_UNMAPPED:
  case UC_ERR_FETCH_PROT:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_IBUSERR, "fetch fault");
    break;
  case UC_ERR_READ_UNMAPPED:
  case UC_ERR_WRITE_UNMAPPED:
  case UC_ERR_READ_PROT:
  case UC_ERR_WRITE_PROT:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_PRECISERR | SIMPER_CFSR_BFARVALID, "bus fault");
    break;
  default:
    _SIMEXEC_Fault(b, Pc, SIMPER_CFSR_UNDEFINSTR, "undefined instruction");
    break;
  }
}

bool _SIMEXEC_WakeCondition(SIMBOARD* b) {
  int GroupPrio;
  int Exc = SIMPER_BestPending(&b->Per, &GroupPrio);
  if (Exc == 0) {
    return false;
  }
  U32 Basepri = b->pDev->ArchV7 ? SIMEXEC_ReadUcReg(b, UC_ARM_REG_BASEPRI) : 0;
  return GroupPrio < SIMPER_ExecPriority(&b->Per, 0, Basepri, 0);
}

// Raises the fault found during the slice at the instruction that caused it, with the
// registers it found.
void _SIMEXEC_TakePendingFault(SIMBOARD* b) {
  if (b->PendingRestore) {
    for (int i = 0; i < 15; ++i) {
      SIMEXEC_WriteUcReg(b, SIMEXEC_SAVED_REGS[i], b->aSavedRegs[i]);
    }
  }
  U32 Bits = b->PendingCfsr;
  b->PendingCfsr = 0;
  b->PendingRestore = false;
  b->Attention.fetch_and(~(U32)SIMBOARD_ATTN_DE); // the refused access matched nothing
  _SIMEXEC_SetPc(b, b->PendingPc);
  _SIMEXEC_Fault(b, b->PendingPc, Bits, Bits & SIMPER_CFSR_PRECISERR ? "bus fault" : "usage fault");
}

bool _SIMEXEC_TakePendingException(SIMBOARD* b) {
  if (b->ItState != 0 || b->Lockup) {
    return false; // not inside an IT block we step through
  }
  int Exc = _SIMEXEC_TakeablePending(b);
  if (Exc == 0) {
    return false;
  }
  _EnterException(b, Exc, _SIMEXEC_Pc(b));
  return true;
}
