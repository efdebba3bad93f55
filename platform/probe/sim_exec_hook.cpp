// The hooks through which the emulator reports to a simulated board, and which of them are
// installed: the precise path's per-instruction and per-access hooks, the interrupt and bad
// access hooks, the peripheral windows; the fast path's block hook and watched-page windows
// are in sim_exec_fast.cpp.
#include "platform/probe/sim_exec_priv.h"
#include "platform/probe/sim_it.h"

namespace {

const U32 kMaxItLookahead = 5;

// End of the IT block whose IT instruction, ItHw, is at ItAddr.
U32 _ItBlockEnd(SIMBOARD* b, U32 ItAddr, U16 ItHw) {
  U32 a = ItAddr + 2;
  for (U32 n = SIMIT_BlockLength(ItHw); n > 0; --n) {
    a += SIMIT_InsnSize(_SIMEXEC_Fetch16(b, a));
  }
  return a;
}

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
  if (_SIMEXEC_BpAt(b, Addr, &b->StopArg)) {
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
  if ((Attn & SIMBOARD_ATTN_EXC) && _SIMEXEC_TakeablePending(b) != 0) {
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
  if (_SIMEXEC_AnyBpIn(b, Addr + 2, End)) {
    return true;
  }
  for (U32 a = Addr + 2; a < End; a += SIMIT_InsnSize(_SIMEXEC_Fetch16(b, a))) {
    if (_SIMEXEC_MayPreFault(b, _SIMEXEC_Fetch16(b, a))) {
      return true;
    }
  }
  return false;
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
    _SIMEXEC_CountInsn(b, b->NextPC, SIMIT_InsnSize(_SIMEXEC_Fetch16(b, b->NextPC)));
  }
}

} // namespace

void _SIMEXEC_StopNow(SIMBOARD* b) {
  SIMUC_Api.uc_emu_stop(b->pUC);
  b->StopRequested = true;
  b->FastLimit = 0;
}

// A peripheral access or a data event ends a fast slice, which is then undone: the access
// has no effect.
bool _SIMEXEC_AbortFast(SIMBOARD* b) {
  if (!b->InFast) {
    return false;
  }
  b->FastAbort = true;
  _SIMEXEC_StopNow(b);
  return true;
}

// The value is not compared here: the precise path compares it.
bool _SIMEXEC_FastAccessHit(SIMBOARD* b, U32 Addr, U32 Size, bool Write) {
  return SIMEV_MatchDe(&b->Ev, Addr, Size, Write, 0, false) && _SIMEXEC_AbortFast(b);
}

namespace {

// ---- the precise path ----

// Every instruction of the precise path: the emulator cannot stop for a breakpoint, a BKPT,
// an IT block that needs exact steps, a deadline, an exception that became takeable or a
// request of another thread, nor raise the alignment and division faults that the core
// would, so each instruction is looked at before it runs; and it is costed (cycle count,
// trace) here.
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
      _SIMEXEC_StopNow(b);
      return;
    }
  }
  U16 Hw = _SIMEXEC_Fetch16(b, a);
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
        _SIMEXEC_StopNow(b);
        return;
      }
      b->StopDeferred = true;
    }
  }
  if (b->Trace.Started) {
    SIMTRACE_OnExec(&b->Trace, &b->Ev, a, b->Cycles);
  }
  _SIMEXEC_CountInsn(b, a, Size);
  if (SIMIT_IsIt(Hw)) {
    b->ItStart = a;
    b->ItEnd = _ItBlockEnd(b, a, Hw);
  }
  U32 Bits =
      ((_SIMEXEC_PreFaultClasses(b->Per.Ccr) >> (Hw >> 11)) & 1) ? _SIMEXEC_PreFault(b, a, Hw) : 0;
  if (Bits != 0) { // raised when the slice ends, before the instruction runs
    b->PendingCfsr = Bits;
    b->PendingPc = a;
    _SIMEXEC_StopNow(b);
  }
}

// Unicorn turns SVC, BKPT, exception returns, undefined instructions and its own faults into
// interrupts; the board takes each after the slice, as the core would.
void _HookIntr(uc_engine*, U32 IntNo, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  b->IntrNo = (int)IntNo;
  _SIMEXEC_StopNow(b);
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

// True for the aligned halves the emulator reports after a load that crosses a page (it
// reports a crossing store once); notes a crossing load, whose halves are then due.
bool _IsSplitLoadHalf(SIMBOARD* b, U32 Addr, U32 Size) {
  if (b->SplitLoadsLeft != 0 && b->SplitLoadInsts == b->Insts && Addr == b->SplitLoadNext &&
      Size == b->SplitLoadSize) {
    b->SplitLoadsLeft--;
    b->SplitLoadNext += Size;
    return true;
  }
  b->SplitLoadsLeft = 0;
  if (Size > 1 && (Addr & (b->PageSize - 1)) + Size > b->PageSize) {
    b->SplitLoadInsts = b->Insts;
    b->SplitLoadNext = Addr & ~(Size - 1);
    b->SplitLoadsLeft = 2;
    b->SplitLoadSize = (U8)Size;
  }
  return false;
}

// Every load and store of the program on the precise path: each costs a cycle, and may match
// a data event (a read's value is taken from memory, which the emulator has not told). On the
// fast path, which installs it only where windows cannot serve the data events, an access
// that may match undoes the slice.
void _HookMem(uc_engine*, uc_mem_type Type, U64 Address, int Size, I64 Value, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  if (b->InFast) { // accesses are costed per block; a data event match is found again
    _SIMEXEC_FastAccessHit(b, (U32)Address, (U32)Size, Type == UC_MEM_WRITE);
    return;
  }
  if (Type != UC_MEM_WRITE && _IsSplitLoadHalf(b, (U32)Address, (U32)Size)) {
    return;
  }
  _SIMEXEC_CountAccesses(b, 1);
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

// An access the emulator refused (unmapped or protected): its address is kept for BFAR.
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
      b->aSavedRegs[i] = SIMEXEC_ReadUcReg(b, SIMEXEC_SAVED_REGS[i]);
    }
    b->PendingCfsr = SIMPER_CFSR_PRECISERR | SIMPER_CFSR_BFARVALID;
    b->PendingPc = b->InsnAddr;
    b->PendingRestore = true;
    b->FaultAddr = Addr;
    _SIMEXEC_StopNow(b);
  }
  _SIMEXEC_CountAccesses(b, 1);
  return true;
}

U64 _MmioRead(SIMBOARD* b, U32 Addr, unsigned Size) {
  if (_SIMEXEC_AbortFast(b) || _Refused(b, Addr, false)) {
    return 0;
  }
  U32 Eff;
  U32 v = SIMPER_Read(&b->Per, Addr, Size, b->Cycles, _CoreCtx(b), &Eff);
  _SIMEXEC_CountAccesses(b, 1);
  SIMEXEC_OnPeripheralEffects(b, Eff);
  if (!b->Ev.aDe.empty()) {
    _NoteDataEvent(b, Addr, Size, false, v, false);
  }
  return v;
}

void _MmioWrite(SIMBOARD* b, U32 Addr, unsigned Size, U64 Value) {
  if (_SIMEXEC_AbortFast(b) || _Refused(b, Addr, true)) {
    return;
  }
  U32 Eff;
  SIMPER_Write(&b->Per, Addr, Size, (U32)Value, b->Cycles, &Eff);
  _SIMEXEC_CountAccesses(b, 1);
  SIMEXEC_OnPeripheralEffects(b, Eff);
  if (!b->Ev.aDe.empty()) {
    _NoteDataEvent(b, Addr, Size, true, (U32)Value, true);
  }
}

// The system control space and the simulator block are MMIO windows: their registers have
// side effects and values that depend on time, so every access reaches the peripherals.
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

// ---- which hooks are installed ----

void _SetMemHooks(SIMBOARD* b, bool On) {
  for (int i = 0; i < b->NumRegions; ++i) {
    const SIMBOARD_REGION& r = b->aRegion[i];
    if (On) {
      uc_hook h;
      SIMUC_Api.uc_hook_add(b->pUC, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, (void*)_HookMem, b,
                            r.Addr, (U64)r.Addr + r.Size - 1);
      b->ahMemHook[i] = h;
    } else {
      SIMUC_Api.uc_hook_del(b->pUC, b->ahMemHook[i]);
    }
  }
  b->HooksMem = On;
}

// Replaces the hook of one path by the other's.
void _SwapCodeHooks(SIMBOARD* b, bool Fast) {
  uc_hook h;
  SIMUC_Api.uc_hook_del(b->pUC, Fast ? b->hCodeHook : b->hBlockHook);
  if (Fast) {
    SIMUC_Api.uc_hook_add(b->pUC, &h, UC_HOOK_BLOCK, (void*)_SIMEXEC_HookBlock, b, 1, 0);
    b->hBlockHook = h;
  } else {
    SIMUC_Api.uc_hook_add(b->pUC, &h, UC_HOOK_CODE, (void*)_HookCode, b, 1, 0);
    b->hCodeHook = h;
  }
  b->HooksFast = Fast;
}

} // namespace

// A flush of the whole cache would clear all of the emulator's code buffer.
void _SIMEXEC_DropCode(SIMBOARD* b) {
  for (int i = 0; i < b->NumRegions; ++i) {
    SIMUC_RemoveCache(b->pUC, b->aRegion[i].Addr, (U64)b->aRegion[i].Addr + b->aRegion[i].Size);
  }
}

// Translated code holds the hooks it was translated with, so a change drops all of it;
// deleted hooks leave the emulator's lists only when an emulation ends, hence the empty run
// (it ends at once: its end address is where it starts, and no code translated earlier is
// left to run past it). The fast path has the block hook, the watched pages as windows, and
// memory hooks only where windows cannot serve the data events; the precise path the
// instruction hook and memory hooks.
void _SIMEXEC_UseHooks(SIMBOARD* b, bool Fast) {
  U32 aPages[SIMBOARD_MAX_WINDOWS];
  int NumPages = 0;
  bool Mem = !Fast || (!b->Ev.aDe.empty() && !_SIMEXEC_WatchedPages(b, aPages, &NumPages));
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
    _SIMEXEC_SetWindows(b, aPages, NumPages);
  }
  U32 Pc = _SIMEXEC_Pc(b);
  _SIMEXEC_DropCode(b);
  SIMUC_Api.uc_emu_start(b->pUC, Pc | 1, Pc, 0, 0);
  _SIMEXEC_DropCode(b);
}

void SIMEXEC_InstallHooks(SIMBOARD* b) {
  uc_hook h;
  SIMUC_Api.uc_hook_add(b->pUC, &h, UC_HOOK_CODE, (void*)_HookCode, b, 1, 0);
  b->hCodeHook = h;
  SIMUC_Api.uc_hook_add(b->pUC, &h, UC_HOOK_INTR, (void*)_HookIntr, b, 1, 0);
  SIMUC_Api.uc_hook_add(b->pUC, &h, UC_HOOK_MEM_UNMAPPED | UC_HOOK_MEM_PROT, (void*)_HookBadMem, b,
                        1, 0);
  _SetMemHooks(b, true);
  b->HooksFast = false;
  b->NumWindows = 0;
  SIMUC_GetPageSize(b->pUC, &b->PageSize);
  bool Ok = SIMBLOCK_Init(&b->Blocks);
  b->FastPath = SIMUC_Api.uc_context_alloc(b->pUC, &b->pFastCtx) == UC_ERR_OK && Ok;
  b->FastBackoff = SIMEXEC_FAST_BACKOFF_MIN;
  SIMUC_Api.uc_mmio_map(b->pUC, SIMPER_PPB_BASE, SIMPER_PPB_SIZE, _PpbRead, b, _PpbWrite, b);
  SIMUC_Api.uc_mmio_map(b->pUC, SIMPER_SIMBLK_BASE, SIMPER_SIMBLK_SIZE, _SimBlkRead, b,
                        _SimBlkWrite, b);
}

void SIMEXEC_FreeHooks(SIMBOARD* b) {
  SIMBLOCK_Free(&b->Blocks);
  if (b->pFastCtx) {
    SIMUC_Api.uc_context_free(b->pFastCtx);
    b->pFastCtx = nullptr;
  }
}
