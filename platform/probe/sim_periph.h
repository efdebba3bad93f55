// SIMPER_: the peripherals of a simulated board that the core sees besides memory: the
// system control space (SysTick, NVIC, SCB, debug registers, DWT cycle counter, ITM
// registers) and the simulation block (a periodic timer on IRQ 0, a software IRQ trigger,
// a scratch word). It keeps pending, active and priority state of the exceptions; the board
// performs exception entry and return with it. Time is the board's cycle count.
#pragma once

#include "core/types.h"
#include "platform/probe/sim_device.h"

enum {
  SIMPER_NUM_EXC = 48, // exception numbers 0..47: 16 system, 32 external
  SIMPER_NUM_IRQ = 32,
  SIMPER_EXC_RESET = 1,
  SIMPER_EXC_NMI = 2,
  SIMPER_EXC_HARDFAULT = 3,
  SIMPER_EXC_MEMMANAGE = 4,
  SIMPER_EXC_BUSFAULT = 5,
  SIMPER_EXC_USAGEFAULT = 6,
  SIMPER_EXC_SVCALL = 11,
  SIMPER_EXC_PENDSV = 14,
  SIMPER_EXC_SYSTICK = 15,
  SIMPER_EXC_IRQ0 = 16,
  SIMPER_PRIO_NONE = 256 // execution priority with nothing active or masked
};

// Effects of a register access that the board acts on.
enum {
  SIMPER_EFF_EXC = 1,      // pending, enable, priority or mask state changed: check exceptions
  SIMPER_EFF_DEADLINE = 2, // the next deadline moved
  SIMPER_EFF_RESET = 4     // AIRCR.SYSRESETREQ
};

// Window addresses.
enum : U32 {
  SIMPER_PPB_BASE = 0xE0000000u,
  SIMPER_PPB_SIZE = 0x00100000u,
  SIMPER_SIMBLK_BASE = 0x40000000u,
  SIMPER_SIMBLK_SIZE = 0x1000u,
  SIMPER_DFSR = 0xE000ED30u,
  SIMPER_DEMCR = 0xE000EDFCu,
  SIMPER_ITM_TER = 0xE0000E00u,
  SIMPER_ITM_TCR = 0xE0000E80u
};
// Bits of DEMCR and ITM TCR the SWO set-up uses, and the ITM lock access key.
enum : U32 {
  SIMPER_DEMCR_TRCENA = 1u << 24,
  SIMPER_ITM_TCR_ITMENA = 1u << 0,
  SIMPER_ITM_TCR_SYNCENA = 1u << 2,
  SIMPER_ITM_LOCK_KEY = 0xC5ACCE55u
};

// Debug fault status bits.
enum : U32 {
  SIMPER_DFSR_HALTED = 1,
  SIMPER_DFSR_BKPT = 2,
  SIMPER_DFSR_DWTTRAP = 4,
  SIMPER_DFSR_VCATCH = 8,
  SIMPER_DWT_MATCHED = 1u << 24 // DWT FUNCTIONn: the comparator matched
};
// Vector catch bits of DEMCR: core reset, and the fault catches that act on HardFault.
enum : U32 { SIMPER_VC_CORERESET = 1u, SIMPER_VC_FAULTS = 0x7F0u };
// Fault status bits of CFSR.
enum : U32 {
  SIMPER_CFSR_IBUSERR = 1u << 8,
  SIMPER_CFSR_PRECISERR = 1u << 9,
  SIMPER_CFSR_BFARVALID = 1u << 15,
  SIMPER_CFSR_UNDEFINSTR = 1u << 16,
  SIMPER_CFSR_INVSTATE = 1u << 17,
  SIMPER_CFSR_INVPC = 1u << 18,
  SIMPER_CFSR_NOCP = 1u << 19,
  SIMPER_CFSR_UNALIGNED = 1u << 24,
  SIMPER_CFSR_DIVBYZERO = 1u << 25
};
// Bits of CCR.
enum : U32 {
  SIMPER_CCR_USERSETMPEND = 1u << 1, // unprivileged code may write STIR
  SIMPER_CCR_UNALIGN_TRP = 1u << 3,  // unaligned single loads and stores fault
  SIMPER_CCR_DIV_0_TRP = 1u << 4,    // division by zero faults
  SIMPER_CCR_STKALIGN = 1u << 9      // exception frames are 8-byte aligned
};

// Receives the writes to ITM stimulus ports that the ITM accepts (DEMCR.TRCENA, TCR.ITMENA
// and the port's TER bit set).
typedef void SIMPER_ITM_SINK(void* pCtx, U32 Port, U32 Size, U32 Value);

// Core state a register read depends on.
struct SIMPER_CTX {
  U32 Ipsr;         // current exception number
  bool Halted;      // the debugger holds the core
  bool Lockup;      // the core is locked up
  bool SideEffects; // false for reads that must change nothing (memory zone "Direct")
};

struct SIMPER {
  const SIMDEV* pDev;       // the device
  U64 Pending;              // bit n: exception n pending
  U64 Active;               // bit n: exception n active
  U32 IrqEnable;            // bit n: IRQ n enabled
  U8 aPrio[SIMPER_NUM_EXC]; // priority bytes (implemented bits only)
  U32 Vtor;                 // vector table offset
  U32 PriGroup;             // AIRCR.PRIGROUP
  U32 Scr;                  // SCR
  U32 Ccr;                  // CCR
  U32 Shcsr;                // SHCSR enable bits
  U32 Cfsr;                 // configurable fault status
  U32 Hfsr;                 // HardFault status
  U32 Dfsr;                 // debug fault status
  U32 Bfar;                 // BusFault address
  U32 Demcr;                // debug exception and monitor control (kept over reset)
  U32 StCtrl;               // SysTick CSR bits ENABLE, TICKINT, CLKSOURCE
  bool StCountFlag;         // SysTick COUNTFLAG
  U32 StReload;             // SysTick RVR
  U32 StValue;              // SysTick CVR while disabled
  U64 StZero;               // cycle at which the enabled counter reaches 0 (U64 max: never)
  U32 DwtCtrl;              // DWT CTRL writable bits (kept over reset)
  U64 CycBase;              // cycle count at which CYCCNT was 0
  U32 aDwtComp[12];         // DWT comparator registers, kept but inert
  U32 DwtMatched;           // comparators whose data event stopped the core since their
                            // FUNCTION register was last read (its MATCHED bit, read-clear)
  U32 ItmTer;               // ITM trace enable
  U32 ItmTpr;               // ITM trace privilege
  U32 ItmTcr;               // ITM trace control
  bool ItmLocked;           // ITM lock set: TER, TPR and TCR ignore writes (set at power-up)
  SIMPER_ITM_SINK* pfItm;   // receives accepted stimulus writes, null: dropped
  void* pItmCtx;            // its context
  U32 TmReload;             // simulation timer reload in cycles, 0 off
  U64 TmNext;               // cycle of the next timer expiry
  U32 Scratch;              // simulation block scratch word
};

void SIMPER_Init(SIMPER* p, const SIMDEV* pDev);
// Resets NVIC, SCB, SysTick and the simulation block; DEMCR, DWT and ITM keep their values,
// CYCCNT restarts at 0.
void SIMPER_Reset(SIMPER* p, U64 Cycles);

// Register access of Size bytes (1, 2 or 4) at Addr inside one of the two windows.
U32 SIMPER_Read(SIMPER* p, U32 Addr, U32 Size, U64 Cycles, const SIMPER_CTX& Ctx, U32* pEff);
void SIMPER_Write(SIMPER* p, U32 Addr, U32 Size, U32 Value, U64 Cycles, U32* pEff);
bool SIMPER_InWindow(U32 Addr);

// Deadlines: the next cycle at which a peripheral pends an exception, and catching up to
// Cycles (pends what became due). Returns SIMPER_EFF_EXC when something was pended.
U64 SIMPER_NextDeadline(const SIMPER* p);
U32 SIMPER_Advance(SIMPER* p, U64 Cycles);

// Exceptions.
void SIMPER_Pend(SIMPER* p, int Exc);
void SIMPER_Activate(SIMPER* p, int Exc); // pending -> active
void SIMPER_Deactivate(SIMPER* p, int Exc);
int SIMPER_ExcPriority(const SIMPER* p, int Exc);
int SIMPER_ExcGroupPriority(const SIMPER* p, int Exc); // the part that decides preemption
// Execution priority from the active exceptions and the mask registers.
int SIMPER_ExecPriority(const SIMPER* p, U32 Primask, U32 Basepri, U32 Faultmask);
// The pending, enabled exception of highest priority and its group priority; 0 when none.
int SIMPER_BestPending(const SIMPER* p, int* pGroupPrio);
// Records fault status bits (and BFAR with BFARVALID); Forced: escalated to HardFault.
void SIMPER_RecordFault(SIMPER* p, U32 CfsrBits, U32 Bfar, bool Forced);
// True when an unprivileged access of the program to Addr is refused (a BusFault): the
// system control space, except STIR written with CCR.USERSETMPEND set.
bool SIMPER_PrivilegedOnly(const SIMPER* p, U32 Addr, bool Write);
