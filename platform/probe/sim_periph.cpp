/*
 * Models the peripheral registers from the board's cycle count instead of ticking them. A write,
 * or a read with side effects, first catches the timers up to the given cycle, which may pend
 * exceptions, and then a word-level dispatch finds the block that owns the address. Sub-word
 * accesses are shifted and merged around that dispatch. Whatever the board must react to comes
 * back as effect bits; it can then ask for the best pending exception and the execution priority,
 * and report entry and return by activating and deactivating. SIMPER_Init has to run before the
 * other calls on a SIMPER.
 */
#include "platform/probe/sim_periph.h"

#include <cstring>

namespace {

// As the largest U64 it also loses the comparison in SIMPER_NextDeadline, so a stopped timer needs
// no extra test there.
const U64 kNever = ~0ull;

// Register addresses (word aligned).
enum : U32 {
  ITM_STIM0 = 0xE0000000u,
  ITM_STIM31 = 0xE000007Cu,
  ITM_TER = 0xE0000E00u,
  ITM_TPR = 0xE0000E40u,
  ITM_TCR = 0xE0000E80u,
  ITM_LAR = 0xE0000FB0u,
  ITM_LSR = 0xE0000FB4u,
  DWT_CTRL = 0xE0001000u,
  DWT_CYCCNT = 0xE0001004u,
  DWT_COMP0 = 0xE0001020u,
  DWT_COMP_END = 0xE0001050u,
  SCS_BASE = 0xE000E000u,
  SCS_END = 0xE000EFFFu,
  ICTR = 0xE000E004u,
  SYST_CSR = 0xE000E010u,
  SYST_RVR = 0xE000E014u,
  SYST_CVR = 0xE000E018u,
  SYST_CALIB = 0xE000E01Cu,
  NVIC_ISER = 0xE000E100u,
  NVIC_ICER = 0xE000E180u,
  NVIC_ISPR = 0xE000E200u,
  NVIC_ICPR = 0xE000E280u,
  NVIC_IABR = 0xE000E300u,
  NVIC_IPR0 = 0xE000E400u,
  NVIC_IPR7 = 0xE000E41Cu,
  SCB_CPUID = 0xE000ED00u,
  SCB_ICSR = 0xE000ED04u,
  SCB_VTOR = 0xE000ED08u,
  SCB_AIRCR = 0xE000ED0Cu,
  SCB_SCR = 0xE000ED10u,
  SCB_CCR = 0xE000ED14u,
  SCB_SHPR1 = 0xE000ED18u,
  SCB_SHPR3 = 0xE000ED20u,
  SCB_SHCSR = 0xE000ED24u,
  SCB_CFSR = 0xE000ED28u,
  SCB_HFSR = 0xE000ED2Cu,
  SCB_DFSR = 0xE000ED30u,
  SCB_MMFAR = 0xE000ED34u,
  SCB_BFAR = 0xE000ED38u,
  DHCSR = 0xE000EDF0u,
  DEMCR = 0xE000EDFCu,
  STIR = 0xE000EF00u,
  SIM_RELOAD = 0x40000000u,
  SIM_COUNT = 0x40000004u,
  SIM_TRIGGER = 0x40000008u,
  SIM_SCRATCH = 0x4000000Cu
};

const U32 kStEnable = 1, kStTickInt = 2, kStClkSource = 4;
const U32 kStCountFlag = 1u << 16;

U8 _PrioMask(const SIMPER* p) {
  // Implemented bits sit at the top of the byte: with PrioBits 3, 0xFF << 5 cut to 8 bits is 0xE0.
  return (U8)(0xFF << (8 - p->pDev->PrioBits));
}

int _GroupPrio(const SIMPER* p, U32 Prio) {
  // Drops the subpriority bits: with PRIGROUP 5 the mask is 0xC0, so 0x60 becomes 0x40. With
  // PRIGROUP 7 the mask is 0 and the configurable priorities all fall into group 0.
  return (int)(Prio & ((0xFFu << (p->PriGroup + 1)) & 0xFF));
}

bool _ExcEnabled(const SIMPER* p, int Exc) {
  if (Exc >= SIMPER_EXC_IRQ0) {
    return (p->IrqEnable >> (Exc - SIMPER_EXC_IRQ0)) & 1;
  }
  // Exceptions 4 to 6 do not count as enabled, whatever SHCSR holds, so SIMPER_BestPending passes
  // over them even when their pending bit is set.
  return Exc == SIMPER_EXC_NMI || Exc == SIMPER_EXC_HARDFAULT || Exc == SIMPER_EXC_SVCALL ||
         Exc == SIMPER_EXC_PENDSV || Exc == SIMPER_EXC_SYSTICK;
}

U32 _IrqBits(U64 Mask) {
  return (U32)(Mask >> SIMPER_EXC_IRQ0);
}

// ---- SysTick ----

// Catches the counter up to Cycles: each pass through 0 sets COUNTFLAG and, with TICKINT,
// pends SysTick.
U32 _StCatchUp(SIMPER* p, U64 Cycles) {
  U32 Eff = 0;
  // A long gap is replayed period by period: with StZero 100 and reload 9, catching up to 115
  // moves StZero to 110 and then to 120. SysTick is still pending only once, since it has a single
  // bit.
  while (p->StZero != kNever && p->StZero <= Cycles) {
    p->StCountFlag = true;
    if (p->StCtrl & kStTickInt) {
      SIMPER_Pend(p, SIMPER_EXC_SYSTICK);
      Eff |= SIMPER_EFF_EXC;
    }
    if (p->StReload == 0) {
      p->StZero = kNever; // stays at 0
      p->StValue = 0;
    } else {
      p->StZero += (U64)p->StReload + 1;
    }
  }
  return Eff;
}

U32 _StCurrent(const SIMPER* p, U64 Cycles) {
  if (!(p->StCtrl & kStEnable)) {
    return p->StValue;
  }
  // Enabled without a zero ahead means the reload value was 0 and the counter rests.
  if (p->StZero == kNever) {
    return 0;
  }
  return (U32)(p->StZero - Cycles);
}

// Starts counting from the value Value at cycle Cycles (0 reloads on the next cycle).
void _StStart(SIMPER* p, U32 Value, U64 Cycles) {
  if (Value != 0) {
    p->StZero = Cycles + Value;
  } else if (p->StReload != 0) {
    // The extra cycle is the reload itself: with reload 9 at cycle 100, zero is reached at 110.
    p->StZero = Cycles + 1 + p->StReload;
  } else {
    p->StZero = kNever;
  }
}

void _StWriteCsr(SIMPER* p, U32 Value, U64 Cycles) {
  bool WasOn = p->StCtrl & kStEnable;
  bool On = Value & kStEnable;
  if (WasOn && !On) {
    // Must be read before StZero and StCtrl change, because _StCurrent works the value out from
    // both.
    p->StValue = _StCurrent(p, Cycles);
    p->StZero = kNever;
  } else if (!WasOn && On) {
    _StStart(p, p->StValue, Cycles);
  }
  // If the enable bit does not change, neither branch above runs, so switching TICKINT leaves the
  // count undisturbed.
  p->StCtrl = Value & (kStEnable | kStTickInt | kStClkSource);
}

// The counter clears to 0 whatever the program writes, so the written value is not passed in.
void _StWriteCvr(SIMPER* p, U64 Cycles) {
  p->StCountFlag = false;
  p->StValue = 0;
  if (p->StCtrl & kStEnable) {
    _StStart(p, 0, Cycles);
  }
}

// ---- simulation block ----

void _TmWriteReload(SIMPER* p, U32 Value, U64 Cycles) {
  p->TmReload = Value;
  // Each write restarts the period from now, even with the same value. A running TmNext thus
  // implies a non-zero TmReload, which the loop in _TmCatchUp needs in order to end.
  p->TmNext = Value ? Cycles + Value : kNever;
}

U32 _TmCatchUp(SIMPER* p, U64 Cycles) {
  U32 Eff = 0;
  // With reload 100 written at cycle 50, catching up to 360 passes 150, 250 and 350 and leaves
  // TmNext at 450, with IRQ 0 pending once.
  while (p->TmNext != kNever && p->TmNext <= Cycles) {
    SIMPER_Pend(p, SIMPER_EXC_IRQ0);
    Eff |= SIMPER_EFF_EXC;
    p->TmNext += p->TmReload;
  }
  return Eff;
}

// ---- SCB ----

U32 _ReadIcsr(const SIMPER* p, const SIMPER_CTX& Ctx) {
  // Stays unset when nothing is pending; only the returned exception number is used here.
  int Prio;
  U32 v = Ctx.Ipsr & 0x1FF;
  v |= (U32)(SIMPER_BestPending(p, &Prio) & 0x1FF) << 12;
  // This bit also counts disabled IRQs, whereas the number at bit 12 comes from enabled exceptions
  // only.
  if (_IrqBits(p->Pending)) {
    v |= 1u << 22;
  }
  // The shift needs Ipsr below 64.
  U64 OthersActive = p->Active & ~(1ull << Ctx.Ipsr);
  if (Ctx.Ipsr != 0 && OthersActive == 0) {
    v |= 1u << 11; // RETTOBASE
  }
  if (p->Pending & (1ull << SIMPER_EXC_SYSTICK)) {
    v |= 1u << 26;
  }
  if (p->Pending & (1ull << SIMPER_EXC_PENDSV)) {
    v |= 1u << 28;
  }
  if (p->Pending & (1ull << SIMPER_EXC_NMI)) {
    v |= 1u << 31;
  }
  return v;
}

U32 _WriteIcsr(SIMPER* p, U32 v) {
  if (v & (1u << 31)) {
    SIMPER_Pend(p, SIMPER_EXC_NMI);
  }
  // Set wins over clear when both bits are written; the same holds for SysTick below.
  if (v & (1u << 28)) {
    SIMPER_Pend(p, SIMPER_EXC_PENDSV);
  } else if (v & (1u << 27)) {
    p->Pending &= ~(1ull << SIMPER_EXC_PENDSV);
  }
  if (v & (1u << 26)) {
    SIMPER_Pend(p, SIMPER_EXC_SYSTICK);
  } else if (v & (1u << 25)) {
    p->Pending &= ~(1ull << SIMPER_EXC_SYSTICK);
  }
  return SIMPER_EFF_EXC;
}

U32 _WriteAircr(SIMPER* p, U32 v) {
  // Without the key in the upper half-word the whole write is ignored.
  if ((v >> 16) != 0x05FA) {
    return 0;
  }
  if (p->pDev->ArchV7) {
    p->PriGroup = (v >> 8) & 7;
  }
  // The reset is only reported here; carrying it out is left to the caller.
  return SIMPER_EFF_EXC | ((v & 4) ? SIMPER_EFF_RESET : 0);
}

U32 _ReadShcsr(const SIMPER* p) {
  // Only the enable bits are stored. Active and pending bits are derived on each read, so they
  // cannot disagree with the exception state.
  U32 v = p->Shcsr;
  if (p->Active & (1ull << SIMPER_EXC_SVCALL)) {
    v |= 1u << 7;
  }
  if (p->Active & (1ull << SIMPER_EXC_PENDSV)) {
    v |= 1u << 10;
  }
  if (p->Active & (1ull << SIMPER_EXC_SYSTICK)) {
    v |= 1u << 11;
  }
  if (p->Pending & (1ull << SIMPER_EXC_SVCALL)) {
    v |= 1u << 15;
  }
  return v;
}

// Priority bytes of exceptions 4..47 as a word: SHPR1..3 at 0xED18, IPR at 0xE400.
int _PrioBase(U32 Addr) {
  // One byte per exception makes the address offset the exception offset: 0xE000ED20 gives 12, and
  // 0xE000E404 gives 20, the bytes of IRQ 4 to 7.
  if (Addr >= SCB_SHPR1 && Addr <= SCB_SHPR3) {
    return 4 + (int)(Addr - SCB_SHPR1);
  }
  if (Addr >= NVIC_IPR0 && Addr <= NVIC_IPR7) {
    return SIMPER_EXC_IRQ0 + (int)(Addr - NVIC_IPR0);
  }
  return -1;
}

U32 _ReadPrio(const SIMPER* p, int Base) {
  U32 v = 0;
  for (int i = 0; i < 4; ++i) {
    v |= (U32)p->aPrio[Base + i] << (8 * i);
  }
  return v;
}

// Writes the priority bytes selected by ByteMask (bit i: byte i).
void _WritePrio(SIMPER* p, int Base, U32 v, U32 ByteMask) {
  // Of the system exceptions, only 4 to 6, 11, 14 and 15 take a priority; the other bytes stay 0.
  static const bool kSettable[16] = {false, false, false, false, true,  true,  true, false,
                                     false, false, false, true,  false, false, true, true};
  for (int i = 0; i < 4; ++i) {
    int Exc = Base + i;
    if (!(ByteMask & (1u << i)) || (Exc < 16 && !kSettable[Exc])) {
      continue;
    }
    p->aPrio[Exc] = (U8)(v >> (8 * i)) & _PrioMask(p);
  }
}

// ---- DWT ----

U32 _CycCnt(const SIMPER* p, U64 Cycles) {
  return (U32)(Cycles - p->CycBase);
}

// A FUNCTION register's MATCHED bit is cleared by the read that returns it.
U32 _ReadDwt(SIMPER* p, U32 Addr, U64 Cycles) {
  if (Addr == DWT_CTRL) {
    return ((U32)p->pDev->NumDWT << 28) | p->DwtCtrl;
  }
  if (Addr == DWT_CYCCNT) {
    return _CycCnt(p, Cycles);
  }
  if (Addr >= DWT_COMP0 && Addr < DWT_COMP0 + 16 * (U32)p->pDev->NumDWT && (Addr & 0xC) != 0xC) {
    U32 Unit = (Addr - DWT_COMP0) / 16;
    // Three words are stored per 16-byte unit, the fourth slot being filtered out above:
    // 0xE0001038 is unit 1 at offset 8, so the index is 1 * 3 + 2 = 5.
    U32 i = Unit * 3 + (Addr & 0xF) / 4;
    U32 v = i < 12 ? p->aDwtComp[i] : 0;
    if ((Addr & 0xF) == 8 && (p->DwtMatched & (1u << Unit))) {
      p->DwtMatched &= ~(1u << Unit);
      v |= SIMPER_DWT_MATCHED;
    }
    return v;
  }
  return 0;
}

void _WriteDwt(SIMPER* p, U32 Addr, U32 v, U64 Cycles) {
  if (Addr == DWT_CTRL) {
    p->DwtCtrl = v & 0x0FFFFFFFu;
  } else if (Addr == DWT_CYCCNT) {
    // May wrap below 0, which is harmless because _CycCnt wraps back: writing 500 at cycle 100
    // makes a read at cycle 110 return 510.
    p->CycBase = Cycles - v;
  } else if (Addr >= DWT_COMP0 && Addr < DWT_COMP_END && (Addr & 0xC) != 0xC) {
    U32 i = (Addr - DWT_COMP0) / 16 * 3 + (Addr & 0xF) / 4;
    if (i < 12) {
      p->aDwtComp[i] = v;
    }
  }
}

// ---- word-level dispatch ----

U32 _ReadSimBlock(SIMPER* p, U32 Addr, U64 Cycles) {
  switch (Addr) {
  case SIM_RELOAD:
    return p->TmReload;
  case SIM_COUNT:
    return p->TmNext == kNever ? 0 : (U32)(p->TmNext - Cycles);
  case SIM_SCRATCH:
    return p->Scratch;
  default:
    return 0;
  }
}

U32 _WriteSimBlock(SIMPER* p, U32 Addr, U32 v, U64 Cycles) {
  switch (Addr) {
  case SIM_RELOAD:
    _TmWriteReload(p, v, Cycles);
    return SIMPER_EFF_DEADLINE;
  case SIM_TRIGGER:
    // Larger numbers pend nothing, as they would fall outside the exception numbers kept in
    // Pending.
    if (v < SIMPER_NUM_IRQ) {
      SIMPER_Pend(p, SIMPER_EXC_IRQ0 + (int)v);
    }
    return SIMPER_EFF_EXC;
  case SIM_SCRATCH:
    p->Scratch = v;
    return 0;
  default:
    return 0;
  }
}

U32 _ReadSysTick(SIMPER* p, U32 Addr, U64 Cycles, const SIMPER_CTX& Ctx) {
  switch (Addr) {
  case SYST_CSR: {
    U32 v = p->StCtrl | (p->StCountFlag ? kStCountFlag : 0);
    // A read without side effects shows COUNTFLAG but leaves it set for the program to see.
    if (Ctx.SideEffects) {
      p->StCountFlag = false;
    }
    return v;
  }
  case SYST_RVR:
    return p->StReload;
  case SYST_CVR:
    return _StCurrent(p, Cycles);
  case SYST_CALIB:
    return 1u << 31; // no reference clock
  default:
    return 0;
  }
}

U32 _ReadScb(SIMPER* p, U32 Addr, const SIMPER_CTX& Ctx) {
  switch (Addr) {
  case SCB_CPUID:
    return p->pDev->CpuId;
  case SCB_ICSR:
    return _ReadIcsr(p, Ctx);
  case SCB_VTOR:
    return p->Vtor;
  case SCB_AIRCR:
    return (0xFA05u << 16) | (p->PriGroup << 8);
  case SCB_SCR:
    return p->Scr;
  case SCB_CCR:
    return p->Ccr;
  case SCB_SHCSR:
    return _ReadShcsr(p);
  case SCB_CFSR:
    return p->Cfsr;
  case SCB_HFSR:
    return p->Hfsr;
  case SCB_DFSR:
    return p->Dfsr;
  case SCB_BFAR:
    return p->Bfar;
  case DHCSR:
    // Bits 0 and 16 are set in every read; bits 1 and 17 follow the halt state and bit 19 the
    // lockup.
    return 1u | (1u << 16) | (Ctx.Halted ? (2u | (1u << 17)) : 0) | (Ctx.Lockup ? (1u << 19) : 0);
  case DEMCR:
    return p->Demcr;
  default:
    return 0;
  }
}

U32 _ReadWord(SIMPER* p, U32 Addr, U64 Cycles, const SIMPER_CTX& Ctx) {
  if (Addr >= SIMPER_SIMBLK_BASE && Addr < SIMPER_SIMBLK_BASE + SIMPER_SIMBLK_SIZE) {
    return _ReadSimBlock(p, Addr, Cycles);
  }
  int PrioBase = _PrioBase(Addr);
  if (PrioBase >= 0) {
    return _ReadPrio(p, PrioBase);
  }
  if (Addr >= ITM_STIM0 && Addr <= ITM_STIM31) {
    return 1; // FIFO ready: the FIFO never fills
  }
  switch (Addr) {
  case ITM_TER:
    return p->ItmTer;
  case ITM_TPR:
    return p->ItmTpr;
  case ITM_TCR:
    return p->ItmTcr;
  case ITM_LSR:
    return p->ItmLocked ? 3u : 1u; // lock implemented, and whether it is set
  case ICTR:
    return 0;
  case NVIC_ISER:
  case NVIC_ICER:
    return p->IrqEnable;
  case NVIC_ISPR:
  case NVIC_ICPR:
    return _IrqBits(p->Pending);
  case NVIC_IABR:
    return _IrqBits(p->Active);
  default:
    break;
  }
  if (Addr >= SYST_CSR && Addr <= SYST_CALIB) {
    return _ReadSysTick(p, Addr, Cycles, Ctx);
  }
  if (Addr >= DWT_CTRL && Addr < DWT_COMP_END) {
    return _ReadDwt(p, Addr, Cycles);
  }
  return _ReadScb(p, Addr, Ctx);
}

// A result of 0 tells _WriteWord that the address is not handled here and goes on to _WriteScb, so
// a new case must return a non-zero effect.
U32 _WriteNvic(SIMPER* p, U32 Addr, U32 v) {
  switch (Addr) {
  case NVIC_ISER:
    p->IrqEnable |= v;
    break;
  case NVIC_ICER:
    p->IrqEnable &= ~v;
    break;
  case NVIC_ISPR:
    p->Pending |= (U64)v << SIMPER_EXC_IRQ0;
    break;
  case NVIC_ICPR:
    p->Pending &= ~((U64)v << SIMPER_EXC_IRQ0);
    break;
  case STIR:
    if (p->pDev->ArchV7 && (v & 0x1FF) < SIMPER_NUM_IRQ) {
      SIMPER_Pend(p, SIMPER_EXC_IRQ0 + (int)(v & 0x1FF));
    }
    break;
  default:
    return 0;
  }
  return SIMPER_EFF_EXC;
}

U32 _WriteScb(SIMPER* p, U32 Addr, U32 v) {
  switch (Addr) {
  case SCB_ICSR:
    return _WriteIcsr(p, v);
  case SCB_VTOR:
    if (p->pDev->ArchV7) {
      // Keeps the table 128-byte aligned: 0x08004044 is stored as 0x08004000.
      p->Vtor = v & 0x3FFFFF80u;
    }
    return 0;
  case SCB_AIRCR:
    return _WriteAircr(p, v);
  case SCB_SCR:
    p->Scr = v & 0x16;
    return 0;
  case SCB_CCR:
    if (p->pDev->ArchV7) {
      p->Ccr = v & 0x31B; // STKALIGN is read/write on v7-M; v6-M's CCR is read-only
    }
    return 0;
  case SCB_SHCSR:
    p->Shcsr = v & 0x70000;
    return 0;
  case SCB_CFSR:
    // Write one to clear: with 0x8200 stored, writing 0x0200 leaves 0x8000.
    p->Cfsr &= ~v;
    return 0;
  case SCB_HFSR:
    p->Hfsr &= ~v;
    return 0;
  case SCB_DFSR:
    p->Dfsr &= ~v;
    return 0;
  case SCB_BFAR:
    p->Bfar = v;
    return 0;
  case DEMCR:
    p->Demcr = v & 0x010F07F1u;
    return 0;
  default:
    return 0;
  }
}

U32 _WriteWord(SIMPER* p, U32 Addr, U32 v, U32 ByteMask, U64 Cycles) {
  if (Addr >= SIMPER_SIMBLK_BASE && Addr < SIMPER_SIMBLK_BASE + SIMPER_SIMBLK_SIZE) {
    return _WriteSimBlock(p, Addr, v, Cycles);
  }
  int PrioBase = _PrioBase(Addr);
  if (PrioBase >= 0) {
    _WritePrio(p, PrioBase, v, ByteMask);
    return SIMPER_EFF_EXC;
  }
  // The lock access register lies above this range, so the unlocking write still gets through.
  if (Addr >= ITM_TER && Addr <= ITM_TCR && p->ItmLocked) {
    return 0;
  }
  switch (Addr) {
  case ITM_TER:
    p->ItmTer = v;
    return 0;
  case ITM_TPR:
    p->ItmTpr = v & 0xF;
    return 0;
  case ITM_TCR:
    p->ItmTcr = v & 0x00FF0F3Fu;
    return 0;
  case ITM_LAR:
    p->ItmLocked = v != SIMPER_ITM_LOCK_KEY;
    return 0;
  case SYST_CSR:
    _StWriteCsr(p, v, Cycles);
    return SIMPER_EFF_DEADLINE | SIMPER_EFF_EXC;
  case SYST_RVR:
    // StZero is left alone: a running period ends as planned and the new value counts from the
    // next pass through 0, so no deadline moves.
    p->StReload = v & 0x00FFFFFFu;
    return 0;
  case SYST_CVR:
    _StWriteCvr(p, Cycles);
    return SIMPER_EFF_DEADLINE;
  default:
    break;
  }
  if (Addr >= DWT_CTRL && Addr < DWT_COMP_END) {
    _WriteDwt(p, Addr, v, Cycles);
    return 0;
  }
  U32 Eff = _WriteNvic(p, Addr, v);
  return Eff ? Eff : _WriteScb(p, Addr, v);
}

// Registers whose sub-word writes keep the other bytes (plain storage); the others act on
// the bits written (set, clear, write-one-to-clear, triggers).
bool _IsActionReg(U32 Addr) {
  // Merging would do damage here: a byte write to NVIC_ICER, filled up with the enable bits read
  // back, would also disable the IRQs enabled in the other three bytes.
  return (Addr >= NVIC_ISER && Addr < NVIC_IABR) || Addr == SCB_ICSR || Addr == SCB_AIRCR ||
         Addr == SCB_CFSR || Addr == SCB_HFSR || Addr == SCB_DFSR || Addr == STIR ||
         Addr == SIM_TRIGGER || Addr == SYST_CVR || (Addr >= ITM_STIM0 && Addr <= ITM_STIM31);
}

} // namespace

// A write to a stimulus port: passed on when the ITM accepts it (v7-M cores only).
static void _WriteStimulus(SIMPER* p, U32 Addr, U32 Size, U32 Value) {
  U32 Port = (Addr - ITM_STIM0) / 4;
  bool On = p->pDev->ArchV7 && (p->Demcr & SIMPER_DEMCR_TRCENA) &&
            (p->ItmTcr & SIMPER_ITM_TCR_ITMENA) && ((p->ItmTer >> Port) & 1);
  if (On && p->pfItm) {
    // Testing for Size 4 avoids a shift by 32, which is undefined for a 32-bit value.
    p->pfItm(p->pItmCtx, Port, Size, Size >= 4 ? Value : Value & ((1u << (8 * Size)) - 1));
  }
}

void SIMPER_Init(SIMPER* p, const SIMDEV* pDev) {
  // Also clears DEMCR, DWT, ITM and the sink, which SIMPER_Reset leaves alone, so pfItm has to be
  // set after this call.
  memset(p, 0, sizeof(*p));
  p->pDev = pDev;
  p->ItmLocked = true;
  SIMPER_Reset(p, 0);
}

void SIMPER_Reset(SIMPER* p, U64 Cycles) {
  p->Pending = 0;
  p->Active = 0;
  p->IrqEnable = 0;
  memset(p->aPrio, 0, sizeof(p->aPrio));
  p->Vtor = 0;
  p->PriGroup = 0;
  p->Scr = 0;
  p->Ccr = 0x200; // STKALIGN
  p->Shcsr = 0;
  p->Cfsr = 0;
  p->Hfsr = 0;
  p->Bfar = 0;
  p->StCtrl = 0;
  p->StCountFlag = false;
  p->StReload = 0;
  p->StValue = 0;
  p->StZero = kNever;
  p->CycBase = Cycles;
  p->TmReload = 0;
  // Must not be 0: with TmReload 0, _TmCatchUp would find it due and add 0 forever.
  p->TmNext = kNever;
  p->Scratch = 0;
}

bool SIMPER_InWindow(U32 Addr) {
  return (Addr >= SIMPER_PPB_BASE && Addr - SIMPER_PPB_BASE < SIMPER_PPB_SIZE) ||
         (Addr >= SIMPER_SIMBLK_BASE && Addr - SIMPER_SIMBLK_BASE < SIMPER_SIMBLK_SIZE);
}

U32 SIMPER_Read(SIMPER* p, U32 Addr, U32 Size, U64 Cycles, const SIMPER_CTX& Ctx, U32* pEff) {
  *pEff = 0;
  // Catching up first makes pending bits and counters current before they are read.
  if (Ctx.SideEffects) {
    *pEff |= SIMPER_Advance(p, Cycles);
  }
  U32 Shift = 8 * (Addr & 3);
  // A byte read at 0xE000E401 fetches the word at 0xE000E400, shifts it right by 8 and keeps 0xFF,
  // giving the priority of IRQ 1.
  U32 v = _ReadWord(p, Addr & ~3u, Cycles, Ctx) >> Shift;
  return Size >= 4 ? v : v & ((1u << (8 * Size)) - 1);
}

// The catch-up comes before the write so that whatever fell due by now happens under the old
// settings, such as the old TICKINT.
void SIMPER_Write(SIMPER* p, U32 Addr, U32 Size, U32 Value, U64 Cycles, U32* pEff) {
  *pEff = SIMPER_Advance(p, Cycles);
  // Taken before the lane arithmetic because the sink gets the value unshifted, together with its
  // size.
  if (Addr >= ITM_STIM0 && Addr < ITM_STIM31 + 4) {
    _WriteStimulus(p, Addr & ~3u, Size, Value);
    return;
  }
  U32 Aligned = Addr & ~3u;
  U32 Shift = 8 * (Addr & 3);
  U32 LaneMask = Size >= 4 ? ~0u : ((1u << (8 * Size)) - 1) << Shift;
  U32 ByteMask = Size >= 4 ? 0xF : ((1u << Size) - 1) << (Addr & 3);
  // Writing byte 0x20 to 0xE000E401 gives Shift 8, LaneMask 0xFF00, ByteMask 2 and Word 0x2000.
  U32 Word = (Value << Shift) & LaneMask;
  // Plain registers get their other bytes from the current value. Priority registers need no
  // merge, since _WritePrio goes by ByteMask.
  if (LaneMask != ~0u && !_IsActionReg(Aligned) && _PrioBase(Aligned) < 0) {
    // SideEffects is false so that merging a byte into the SysTick CSR does not use up COUNTFLAG.
    SIMPER_CTX Quiet = {0, false, false, false};
    Word |= _ReadWord(p, Aligned, Cycles, Quiet) & ~LaneMask;
  }
  *pEff |= _WriteWord(p, Aligned, Word, ByteMask, Cycles);
}

U64 SIMPER_NextDeadline(const SIMPER* p) {
  U64 Next = p->TmNext;
  // Without TICKINT a pass through 0 pends nothing, so the board need not stop for it; a later
  // catch-up still sets COUNTFLAG.
  if ((p->StCtrl & kStTickInt) && p->StZero < Next) {
    Next = p->StZero;
  }
  return Next;
}

U32 SIMPER_Advance(SIMPER* p, U64 Cycles) {
  // The bitwise operator matters: a short-circuit one would skip the timer whenever SysTick
  // pended. A repeated call with the same Cycles finds nothing due.
  return _StCatchUp(p, Cycles) | _TmCatchUp(p, Cycles);
}

void SIMPER_Pend(SIMPER* p, int Exc) {
  // Pending again before entry has no further effect, as there is one bit per exception.
  p->Pending |= 1ull << Exc;
}

void SIMPER_Activate(SIMPER* p, int Exc) {
  // Pending and Active are separate, so an exception pended again while its handler runs stays
  // pending for another run.
  p->Pending &= ~(1ull << Exc);
  p->Active |= 1ull << Exc;
}

void SIMPER_Deactivate(SIMPER* p, int Exc) {
  p->Active &= ~(1ull << Exc);
}

int SIMPER_ExcPriority(const SIMPER* p, int Exc) {
  switch (Exc) {
  case SIMPER_EXC_RESET:
    // Lower numbers win, so the fixed negative values outrank every priority byte, including 0.
    return -3;
  case SIMPER_EXC_NMI:
    return -2;
  case SIMPER_EXC_HARDFAULT:
    return -1;
  default:
    return p->aPrio[Exc];
  }
}

int SIMPER_ExcGroupPriority(const SIMPER* p, int Exc) {
  int e = SIMPER_ExcPriority(p, Exc);
  return e < 0 ? e : _GroupPrio(p, (U32)e);
}

int SIMPER_ExecPriority(const SIMPER* p, U32 Primask, U32 Basepri, U32 Faultmask) {
  // Starts above 255, so that even the weakest priority byte can preempt when nothing is active.
  int Prio = SIMPER_PRIO_NONE;
  for (int Exc = 1; Exc < SIMPER_NUM_EXC; ++Exc) {
    if (p->Active & (1ull << Exc)) {
      int e = SIMPER_ExcPriority(p, Exc);
      int g = e < 0 ? e : _GroupPrio(p, (U32)e);
      Prio = g < Prio ? g : Prio;
    }
  }
  U32 Bp = Basepri & _PrioMask(p);
  // A masked BASEPRI of 0 means no masking, not priority 0. With PRIGROUP 0, an active 0x80 and
  // BASEPRI 0x40 give 0x40.
  if (Bp != 0 && _GroupPrio(p, Bp) < Prio) {
    Prio = _GroupPrio(p, Bp);
  }
  // Each mask only ever raises the priority: PRIMASK still lets HardFault and NMI in, FAULTMASK
  // only NMI. The comparisons keep an active NMI at -2.
  if ((Primask & 1) && Prio > 0) {
    Prio = 0;
  }
  if ((Faultmask & 1) && Prio > -1) {
    Prio = -1;
  }
  return Prio;
}

int SIMPER_BestPending(const SIMPER* p, int* pGroupPrio) {
  int Best = 0;
  int BestPrio = 0x7FFF;
  for (int Exc = 1; Exc < SIMPER_NUM_EXC; ++Exc) {
    if (!(p->Pending & (1ull << Exc)) || !_ExcEnabled(p, Exc)) {
      continue;
    }
    int e = SIMPER_ExcPriority(p, Exc);
    // Compares the full priority, subpriority included; the strict test gives ties to the lowest
    // exception number. With PRIGROUP 5, an IRQ at 0x40 beats one at 0x60, though both are in
    // group 0x40.
    if (e < BestPrio) {
      Best = Exc;
      BestPrio = e;
    }
  }
  // The output is left untouched when nothing is pending, so callers must check the result first.
  if (Best != 0) {
    *pGroupPrio = BestPrio < 0 ? BestPrio : _GroupPrio(p, (U32)BestPrio);
  }
  return Best;
}

void SIMPER_RecordFault(SIMPER* p, U32 CfsrBits, U32 Bfar, bool Forced) {
  if (!p->pDev->ArchV7) {
    return; // v6-M has no fault status registers
  }
  // Bits accumulate over several faults until the program clears them or a reset does.
  p->Cfsr |= CfsrBits;
  if (Forced) {
    p->Hfsr |= 1u << 30; // FORCED: escalated to HardFault
  }
  // Without this bit the address of an earlier fault is kept.
  if (CfsrBits & SIMPER_CFSR_BFARVALID) {
    p->Bfar = Bfar;
  }
}

bool SIMPER_PrivilegedOnly(const SIMPER* p, U32 Addr, bool Write) {
  // DWT, ITM and the simulation block lie outside this range and are not refused.
  if (Addr < SCS_BASE || Addr > SCS_END) {
    return false;
  }
  // The exception covers writes only; an unprivileged read of STIR is refused even with
  // USERSETMPEND set.
  return !(Write && (Addr & ~3u) == STIR && (p->Ccr & SIMPER_CCR_USERSETMPEND));
}
