// Execution of a simulated board: slices of the precise path, exact steps, halts, and time
// (deadlines, sampling, power, pacing, sleep). Faults and exceptions are in sim_exec_exc.cpp,
// the hooks in sim_exec_hook.cpp, the fast path in sim_exec_fast.cpp. Runs on the target
// thread during a run, or on a caller's thread that holds the core lock (steps, resets).
#include <algorithm>
#include <chrono>

#include "platform/probe/sim_exec_priv.h"
#include "platform/probe/sim_it.h"
#include "platform/probe/sim_log.h"
#include "platform/probe/sim_notify.h"

namespace {

const U32 kScrSleepDeep = 1u << 2;

I64 _NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- time: deadlines, sampling, power ----

// Brings everything on the cycle line up to the board's cycle count; the cycles since the
// last call were spent as Mode says.
void _AdvanceTime(SIMBOARD* b, SIMPOWER_MODE Mode) {
  SIMPER_Advance(&b->Per, b->Cycles);
  SIMPOWER_Account(&b->Power, b->Cycles, b->DataAccesses, Mode);
  _SIMEXEC_TakeSamples(b, b->Cycles);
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

// ---- after a slice ----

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
    _SIMEXEC_Halt(b, YELKINSIM_HALT_DATA_EVENT, b->DeHandle, 0);
    for (const SIMEV_DE& De : b->Ev.aDe) {
      if (De.Handle == b->DeHandle && De.Unit < 32) {
        b->Per.DwtMatched |= 1u << De.Unit;
      }
    }
    b->Halt.Addr = b->DeAddr;
    b->Halt.Value = b->DeValue;
    return true;
  }
  return false;
}

// ---- exact steps ----

// Executes the instruction at the PC exactly, IT blocks included.
void _ExactStep(SIMBOARD* b, bool CheckBp) {
  U32 Pc = _SIMEXEC_Pc(b);
  U16 Hw = _SIMEXEC_Fetch16(b, Pc);
  U32 Handle;
  if (CheckBp && _SIMEXEC_BpAt(b, Pc, &Handle)) {
    b->StopReason = SIMBOARD_STOP_BP;
    b->StopArg = Handle;
    _SIMEXEC_OnStopReason(b, Pc);
    return;
  }
  if ((Hw >> 8) == 0xBE) {
    _SIMEXEC_Halt(b, YELKINSIM_HALT_BKPT, 0, Hw & 0xFF);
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
      _SIMEXEC_CountInsn(b, Pc, SIMIT_InsnSize(Hw));
      _SIMEXEC_SetPc(b, Pc + SIMIT_InsnSize(Hw));
      return;
    }
    U32 Bits = _SIMEXEC_PreFault(b, Pc, Hw);
    if (Bits != 0) { // the emulator would run it: fault here with the block's state
      _SIMEXEC_CountInsn(b, Pc, SIMIT_InsnSize(Hw));
      _SIMEXEC_Fault(b, Pc, Bits, "usage fault");
      return;
    }
    // The IT state stays that of this instruction while it runs, so that a fault stacks it;
    // it advances when the instruction completed without an exception or reset.
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_XPSR, SIMIT_SetXpsrIt(Xpsr, SIMIT_LastOfBlock(It)));
    U32 Events = b->ExcEvents;
    _SIMEXEC_RunSlice(b, true);
    if (b->ExcEvents == Events) {
      b->ItState = SIMIT_Advance(It);
    }
    return;
  } else if (SIMIT_IsIt(Hw)) {
    if (b->Trace.Started) {
      SIMTRACE_OnExec(&b->Trace, &b->Ev, Pc, b->Cycles);
    }
    _SIMEXEC_CountInsn(b, Pc, 2);
    b->ItState = (U8)(Hw & 0xFF);
    _SIMEXEC_SetPc(b, Pc + 2);
    return;
  }
  _SIMEXEC_RunSlice(b, true);
}

void _AfterInstructions(SIMBOARD* b) {
  if (b->State == SIMBOARD_RUNNING && b->Insts >= b->MaxInstsEnd) {
    _SIMEXEC_Halt(b, YELKINSIM_HALT_MAXINSTS, 0, 0);
  }
  _AdvanceTime(b, SIMPOWER_RUN);
}

} // namespace

// ---- inside the execution files ----

bool _SIMEXEC_FetchRegion(SIMBOARD* b, U32 Addr) {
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

U64 _SIMEXEC_NextDeadline(const SIMBOARD* b) {
  return std::min(_SIMEXEC_FastDeadline(b), SIMHSS_NextDeadline(&b->Hss));
}

U64 _SIMEXEC_FastDeadline(const SIMBOARD* b) {
  U64 Next = std::min(SIMPER_NextDeadline(&b->Per), SIMPOWER_NextDeadline(&b->Power));
  return b->Hss.InMemory ? Next : std::min(Next, SIMHSS_NextDeadline(&b->Hss));
}

bool _SIMEXEC_HssRead(void* pCtx, U32 Addr, U32 NumBytes, U8* pData) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pCtx);
  return SIMBOARD_ReadBytes(b, Addr, NumBytes, pData, 0, true) == NumBytes;
}

void _SIMEXEC_Halt(SIMBOARD* b, U32 Cause, U32 Handle, U32 Number) {
  memset(&b->Halt, 0, sizeof(b->Halt));
  b->Halt.SizeOfStruct = sizeof(b->Halt);
  b->Halt.Cause = Cause;
  b->Halt.Handle = Handle;
  b->Halt.Number = Number;
  b->Halt.Addr = _SIMEXEC_Pc(b);
  b->Halt.Cycles = b->Cycles;
  b->Per.Dfsr |= _DfsrBits(Cause);
  int Was = b->State.exchange(SIMBOARD_HALTED);
  if (Was == SIMBOARD_RUNNING || Was == SIMBOARD_SLEEPING) {
    SIMNOTIFY_Halted(); // a host waiting for the halt need not wait for its next poll
  }
}

void _SIMEXEC_Lockup(SIMBOARD* b, const std::string& sWhy) {
  b->Lockup = true;
  b->aErrors.push_back("SIM: core locked up: " + sWhy);
  _SIMEXEC_Halt(b, YELKINSIM_HALT_LOCKUP, 0, 0);
}

void _SIMEXEC_BeginSlice(SIMBOARD* b, bool Single) {
  b->Single = Single;
  b->StopReason = SIMBOARD_STOP_NONE;
  b->StopRequested = false;
  b->StopDeferred = false;
  b->IntrNo = -1;
  b->ItEnd = 0;
}

void _SIMEXEC_RunSlice(SIMBOARD* b, bool Single) {
  _SIMEXEC_UseHooks(b, false);
  _SIMEXEC_BeginSlice(b, Single);
  b->SliceEnd = b->Insts + (Single ? 1 : SIMEXEC_SLICE_INSTS);
  b->SlowInsts = b->SliceEnd < b->MaxInstsEnd ? b->SliceEnd : b->MaxInstsEnd;
  b->StopCycle = _SIMEXEC_NextDeadline(b);
  uc_err Err = SIMUC_Api.uc_emu_start(b->pUC, _SIMEXEC_Pc(b) | 1, 0xFFFFFFFFu, 0, 0);
  if (b->PendingCfsr != 0) {
    _SIMEXEC_TakePendingFault(b);
    return;
  }
  U32 Pc = _SIMEXEC_Pc(b);
  if (_OnInstructionEffects(b)) {
    return;
  }
  if (Err != UC_ERR_OK) {
    _SIMEXEC_OnError(b, Err, Pc);
  } else if (b->IntrNo >= 0) {
    _SIMEXEC_OnIntr(b, Pc);
  } else {
    _SIMEXEC_OnStopReason(b, Pc);
  }
}

void _SIMEXEC_OnStopReason(SIMBOARD* b, U32 Pc) {
  switch (b->StopReason) {
  case SIMBOARD_STOP_BP: {
    SIMEV_BP* pBp = SIMEV_FindBpByHandle(&b->Ev, b->StopArg);
    if (pBp) {
      pBp->HitCount++;
    }
    _SIMEXEC_Halt(b, YELKINSIM_HALT_BREAKPOINT, b->StopArg, 0);
    break;
  }
  case SIMBOARD_STOP_BKPT:
    _SIMEXEC_Halt(b, YELKINSIM_HALT_BKPT, 0, b->StopArg);
    break;
  case SIMBOARD_STOP_IT:
    b->PreciseNext = true;
    break;
  case SIMBOARD_STOP_NONE:
    if (!b->Single && (_SIMEXEC_Fetch16(b, Pc - 2) == 0xBF30) && !_SIMEXEC_WakeCondition(b)) {
      b->State = SIMBOARD_SLEEPING; // WFI
    }
    break;
  default:
    break;
  }
}

// ---- board-internal interface ----

U32 SIMEXEC_ReadUcReg(SIMBOARD* b, int UcReg) {
  U32 v = 0;
  SIMUC_Api.uc_reg_read(b->pUC, UcReg, &v);
  return v;
}

void SIMEXEC_WriteUcReg(SIMBOARD* b, int UcReg, U32 Value) {
  SIMUC_Api.uc_reg_write(b->pUC, UcReg, &Value);
}

void SIMEXEC_InvalidateCode(SIMBOARD* b, U32 Addr, U32 NumBytes) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr || r->Kind == SIMDEV_MEM_FLASH) {
    SIMBLOCK_Clear(&b->Blocks); // blocks in RAM are compared with their code whenever they run
  }
  SIMUC_RemoveCache(b->pUC, Addr, (U64)Addr + NumBytes);
  if (b->pDev->BootAlias && Addr >= b->aRegion[0].Addr) {
    U32 Off = Addr - b->aRegion[0].Addr;
    SIMUC_RemoveCache(b->pUC, Off, (U64)Off + NumBytes);
  }
}

void SIMEXEC_OnPeripheralEffects(SIMBOARD* b, U32 Eff) {
  if (Eff & SIMPER_EFF_EXC) {
    b->Attention.fetch_or(SIMBOARD_ATTN_EXC);
  }
  if (Eff & SIMPER_EFF_DEADLINE) {
    if (b->FastLimit != 0) {
      b->StopCycle = _SIMEXEC_FastDeadline(b);
      _SIMEXEC_SetFastLimit(b);
    } else {
      b->StopCycle = _SIMEXEC_NextDeadline(b);
    }
  }
  if (Eff & SIMPER_EFF_RESET) {
    b->Attention.fetch_or(SIMBOARD_ATTN_RESET);
  }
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
  _SIMEXEC_SetPc(b, Pc);
  b->BadResetVector = !(Pc & 1);
  b->ExcEvents++;
  b->ItState = 0;
  b->PreciseNext = false;
  b->Lockup = false;
  b->NextPC = Pc & ~1u;
  b->Attention.fetch_and(~(U32)(SIMBOARD_ATTN_EXC | SIMBOARD_ATTN_DE | SIMBOARD_ATTN_RESET));
  _SIMEXEC_Halt(b, YELKINSIM_HALT_RESET, 0, 0);
}

void SIMEXEC_HaltNow(SIMBOARD* b, U32 Cause) {
  _SIMEXEC_Halt(b, Cause, 0, 0);
}

void SIMEXEC_StepOne(SIMBOARD* b) {
  b->MaxInstsEnd = SIMEXEC_NEVER;
  b->Halt.Cause = YELKINSIM_HALT_NONE;
  if (b->BadResetVector) {
    _SIMEXEC_Lockup(b, SIMLOG_Format("reset vector 0x%08X lacks the Thumb bit", _SIMEXEC_Pc(b)));
    return;
  }
  if (_SIMEXEC_TakePendingException(b)) { // the step ends at the handler's first instruction
    if (b->Halt.Cause == YELKINSIM_HALT_NONE) {
      _SIMEXEC_Halt(b, YELKINSIM_HALT_STEP, 0, 0);
    }
    return;
  }
  _ExactStep(b, false);
  _AdvanceTime(b, SIMPOWER_RUN);
  if (b->Halt.Cause == YELKINSIM_HALT_NONE || b->State != SIMBOARD_HALTED) {
    _SIMEXEC_Halt(b, YELKINSIM_HALT_STEP, 0, 0); // WFI completes as a no-op
  }
}

void SIMEXEC_RunOnce(SIMBOARD* b) {
  if (b->BadResetVector) {
    _SIMEXEC_Lockup(b, SIMLOG_Format("reset vector 0x%08X lacks the Thumb bit", _SIMEXEC_Pc(b)));
    return;
  }
  if (_SIMEXEC_TakePendingException(b) && b->State != SIMBOARD_RUNNING) {
    return; // vector catch or lockup
  }
  if (b->ItState != 0 || b->PreciseNext) {
    b->PreciseNext = false;
    _ExactStep(b, true);
  } else if (_SIMEXEC_FastEligible(b)) {
    _SIMEXEC_RunFastSlice(b);
  } else {
    _SIMEXEC_RunSlice(b, false);
  }
  _AfterInstructions(b);
  if (b->State == SIMBOARD_RUNNING) {
    _SIMEXEC_TakePendingException(b);
  }
  _SIMEXEC_UpdateExcAttention(b);
}

void SIMEXEC_SleepStep(SIMBOARD* b, std::unique_lock<std::timed_mutex>& Lock) {
  if (_SIMEXEC_WakeCondition(b)) {
    b->State = SIMBOARD_RUNNING;
    return;
  }
  U64 Next = SIMPER_NextDeadline(&b->Per);
  U64 CyclesPerMs = b->pDev->ClockKHz;
  if (b->PacePercent == 0 && Next == SIMEXEC_NEVER) {
    b->Cv.wait(Lock); // nothing will wake the core but the debugger
    return;
  }
  U64 Target = Next == SIMEXEC_NEVER ? b->Cycles + CyclesPerMs : Next;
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
  if (_SIMEXEC_WakeCondition(b)) {
    b->State = SIMBOARD_RUNNING;
  }
}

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
