// SIMBOARD_: one simulated board: a Cortex-M core run by Unicorn with the device's memories
// and peripherals, its breakpoints and data events, and the target thread that runs it.
//
// Time is the cycle count: 1 cycle per instruction, +1 per data access, +2 when the next
// instruction is not the fall-through one, 12 for an exception entry, 10 for a return.
// Peripheral events are deadlines on that line, so a program takes the same course on every
// run, whatever the slice size or the host's speed.
//
// Locking: the target thread holds CoreLock while it runs a slice. A caller that needs the
// board calls SIMBOARD_Acquire (the slice ends after the current instruction, or after the
// IT block it is in), works, and calls SIMBOARD_Release; the thread resumes when no request
// is left. Unicorn is used by one thread at a time. Hooks never call exported functions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/types.h"
#include "platform/probe/sim_block.h"
#include "platform/probe/sim_device.h"
#include "platform/probe/sim_events.h"
#include "platform/probe/sim_hss.h"
#include "platform/probe/sim_periph.h"
#include "platform/probe/sim_power.h"
#include "platform/probe/sim_swo.h"
#include "platform/probe/sim_trace.h"
#include "platform/probe/yelkin_probe.h"

struct uc_struct;
struct uc_context;

enum SIMBOARD_STATE { SIMBOARD_HALTED, SIMBOARD_RUNNING, SIMBOARD_SLEEPING, SIMBOARD_OFF };

// Why the last slice stopped (set by the hooks).
enum SIMBOARD_STOP {
  SIMBOARD_STOP_NONE,     // the emulator returned by itself (WFI) or with an error
  SIMBOARD_STOP_REQUEST,  // an access request of another thread
  SIMBOARD_STOP_BP,       // code breakpoint at the next instruction
  SIMBOARD_STOP_BKPT,     // BKPT instruction next
  SIMBOARD_STOP_EFFECT,   // the last instruction matched a data event or requested a reset
  SIMBOARD_STOP_INSTS,    // slice budget or single step used up
  SIMBOARD_STOP_MAXINSTS, // instruction limit of the run reached
  SIMBOARD_STOP_DEADLINE, // a peripheral deadline passed
  SIMBOARD_STOP_EXC,      // a pending exception can be taken
  SIMBOARD_STOP_IT,       // an IT block that must be stepped exactly
  SIMBOARD_STOP_PRECISE   // the next block must run on the precise path
};

// Attention bits (low byte) and the access request count (above).
enum : U32 {
  SIMBOARD_ATTN_EXC = 1,       // check pending exceptions before the next instruction
  SIMBOARD_ATTN_DE = 2,        // a data event matched
  SIMBOARD_ATTN_RESET = 4,     // system reset requested by the program
  SIMBOARD_ATTN_ACCESS = 0x100 // one access request
};

// A memory block of the board as the debugger and the hooks see it.
struct SIMBOARD_REGION {
  U32 Addr;             // start address
  U32 Size;             // size in bytes
  U8* pHost;            // host memory
  SIMDEV_MEM_KIND Kind; // flash, RAM or data-only RAM
};

struct SIMBOARD;

// A watched page of RAM mapped as an MMIO window on the fast path (sim_exec_fast.cpp).
struct SIMBOARD_WINDOW {
  SIMBOARD* pBoard; // the board
  U32 Addr;         // page address
  U8* pHost;        // its host memory
  U32 Perms;        // its permissions as memory (UC_PROT_*)
};
enum { SIMBOARD_MAX_WINDOWS = 8 };

// A write collected between BeginDownload and EndDownload.
struct SIMBOARD_DLWRITE {
  U32 Addr;             // start address
  std::vector<U8> Data; // bytes
};

struct SIMBOARD {
  const SIMDEV* pDev;         // the device simulated
  uc_struct* pUC;             // the emulator
  std::vector<U8> aFlash;     // flash contents
  std::vector<U8> aRam[2];    // RAM blocks
  SIMBOARD_REGION aRegion[4]; // flash, boot alias, RAM blocks
  int NumRegions;             // regions used
  SIMPER Per;                 // peripherals and exception state
  SIMEV Ev;                   // breakpoints, data events, trace events
  SIMTRACE Trace;             // instruction trace recorder and statistics
  SIMSWO Swo;                 // SWO stream of the ITM
  SIMHSS Hss;                 // high-speed sampling
  SIMPOWER Power;             // power trace

  // Execution state (core lock). The fields that the fast path's block hook reads and writes
  // for every block come first and share one cache line.
  alignas(64) U64 Cycles; // cycle counter: the clock
  U64 Insts;              // instructions executed
  U64 DataAccesses;       // data accesses of the program (each took a cycle)
  U64 StopCycle;          // next deadline: peripherals, sampling, power
  U64 FastBudget;         // min of FastSliceEnd and a cycle count below which the run's
                          // instruction limit cannot be passed (see _RunFastSlice)
  U64 FastLimit;          // min of StopCycle, FastBudget and the next sampling instant (1
                          // while tracing) while a fast slice runs and no stop is requested,
                          // else 0: a plain block is costed below it
  U32 InsnAddr;           // address of the instruction counted last
  U32 NextPC;             // its fall-through address

  // The emulator reports a load that crosses a page twice more, as the two aligned loads it
  // is made of; they are not accesses of the program (see _HookMem).
  U64 SplitLoadInsts; // instruction count of the crossing load whose halves are due
  U32 SplitLoadNext;  // address of the next half due
  U8 SplitLoadsLeft;  // halves still due
  U8 SplitLoadSize;   // size of each half

  U32 ItStart;         // IT instruction of the block being run natively
  U32 ItEnd;           // end of that block, 0 when outside any
  U8 ItState;          // IT state while the board steps through a block itself
  U32 ExcEvents;       // exception entries, returns and resets so far (tells a step of an
                       // IT block whether its instruction completed)
  bool PreciseNext;    // step the IT block at the PC exactly
  bool Lockup;         // the core locked up
  bool BadResetVector; // the reset vector lacks the Thumb bit: lockup on the first instruction
  U64 MaxInstsEnd;     // instruction count at which the run halts (U64 max: none)
  U32 PendingCfsr;     // fault of the instruction at PendingPc, taken when the slice ends
  U32 PendingPc;       // its address
  bool PendingRestore; // the instruction ran: aSavedRegs holds the registers before it
  U32 aSavedRegs[15];  // R0-R12, SP, LR before a refused access of the system control space

  // Slice control (hooks).
  bool Single;        // slice of one instruction
  U64 SliceEnd;       // instruction count that ends the slice
  U64 SlowInsts;      // min of SliceEnd and MaxInstsEnd
  int StopReason;     // SIMBOARD_STOP_*
  U32 StopArg;        // breakpoint handle or BKPT immediate
  bool StopRequested; // uc_emu_stop called
  bool StopDeferred;  // stop at the end of the current IT block
  int IntrNo;         // interrupt number reported by Unicorn, -1 none
  U32 FaultAddr;      // address of the last unmapped or protected access
  U32 SkipBpAddr;     // breakpoint address not to hit ...
  U64 SkipBpInsts;    // ... while the instruction count is this (resume at a breakpoint)
  U32 DeHandle;       // data event that matched
  U32 DeAddr;         // its access address
  U32 DeValue;        // its access value
  U32 CodeBase;       // region of the last fetch (cache)
  U32 CodeSize;
  const U8* pCodeHost;
  bool CodeWritable; // that region is RAM

  // Fast path: slices of whole translated blocks, costed per block, without per-instruction
  // hooks. A fast slice that ends anywhere but before a block (a fault, an interrupt, a
  // peripheral access, a data event) is undone and run again on the precise path.
  bool FastPath;         // allowed (SimFastPath)
  bool InFast;           // a fast slice is running
  bool FastAbort;        // it must be undone
  bool HooksFast;        // the emulator's hooks are those of the fast path
  bool HooksMem;         // memory hooks installed
  U64 PreciseUntil;      // the precise path runs until this instruction count
  U64 FastSliceEnd;      // cycle count that ends the fast slice
  U64 FastBackoff;       // instructions run precisely after a short fast slice
  SIMBLOCK_CACHE Blocks; // decoded blocks
  size_t hCodeHook;      // the per-instruction hook of the precise path (uc_hook)
  size_t hBlockHook;     // the block hook of the fast path (uc_hook)
  size_t ahMemHook[4];   // memory hooks per region (uc_hook)
  U32 PageSize;          // the emulator's page size
  SIMBOARD_WINDOW aWindow[SIMBOARD_MAX_WINDOWS]; // watched pages mapped as windows
  int NumWindows;                                // windows mapped
  uc_context* pFastCtx;                          // registers at the start of the fast slice
  std::vector<U8> aFastRam[2];                   // RAM at its start
  U64 aFastCounts[3];                            // Cycles, Insts, DataAccesses at its start
  U32 aFastPcs[2];                               // NextPC, InsnAddr at its start
  SIMHSS_MARK FastHss;                           // sampling at its start

  // Run state. Attention and State sit on cache lines of their own: a host that polls the
  // state while the core runs then reads no line that the hooks write.
  alignas(64) std::atomic<U32> Attention; // SIMBOARD_ATTN_*
  alignas(64) std::atomic<int> State;     // SIMBOARD_STATE
  alignas(64) YELKINSIM_HALT_INFO Halt;   // why the core halted last
  std::vector<std::string> aErrors;       // error lines from the target thread, not yet reported

  // Download bracket.
  bool InDownload;                         // between BeginDownload and EndDownload
  std::vector<SIMBOARD_DLWRITE> aDownload; // collected writes
  bool VectorsProgrammed = false;          // boot vectors changed since the last download end

  // Options.
  int PacePercent; // at most this % of real time, 0 unthrottled
  U64 PaceCycles;  // pacing anchor: cycle count ...
  I64 PaceNs;      // ... and host time in ns

  // Threading. CoreLock guards every field above but Attention and State (atomics, read
  // without it) and the board's Unicorn instance. The target thread (Thread) holds it while
  // it runs a slice or lets a sleeping core's time pass, and waits on Cv with it released
  // whenever it has nothing to do or sees an access request. Cv is notified on every change
  // that may end such a wait: an access request made or withdrawn (SIMBOARD_Acquire and
  // _Release), a state change by a caller, Quit. Quit is set under CoreLock by
  // SIMBOARD_Destroy only; the thread reads it under CoreLock and then ends.
  std::timed_mutex CoreLock;      // the core lock
  std::condition_variable_any Cv; // wakes the target thread (used with CoreLock)
  std::thread Thread;             // the target thread, from Create to Destroy
  bool Quit;                      // the target thread ends (CoreLock)
};

// Life cycle. Create leaves the core halted at reset; null with *pErr on failure.
SIMBOARD* SIMBOARD_Create(const SIMDEV* pDev, int PacePercent, std::string* pErr);
void SIMBOARD_Destroy(SIMBOARD* b);

// Access from other threads. Acquire gives false when the board did not park within 1 s.
bool SIMBOARD_Acquire(SIMBOARD* b);
void SIMBOARD_Release(SIMBOARD* b);
int SIMBOARD_GetState(const SIMBOARD* b);

// The following need the board acquired.
void SIMBOARD_Reset(SIMBOARD* b);
void SIMBOARD_HaltRequest(SIMBOARD* b);      // halts a running or sleeping core
void SIMBOARD_Go(SIMBOARD* b, U32 MaxInsts); // resumes a halted core
void SIMBOARD_Step(SIMBOARD* b);             // one instruction of a halted core
void SIMBOARD_PowerOff(SIMBOARD* b);
void SIMBOARD_PowerOn(SIMBOARD* b); // from reset, running
void SIMBOARD_SetPace(SIMBOARD* b, int Percent);
void SIMBOARD_SetFastPath(SIMBOARD* b, bool On);
std::vector<std::string> SIMBOARD_TakeErrors(SIMBOARD* b);
void SIMBOARD_StopStreams(SIMBOARD* b); // trace recording, SWO capture, sampling, power

// Debugger memory access. Results: bytes or items done. Direct: no peripheral side effects,
// flash written at once even inside the download bracket.
U32 SIMBOARD_ReadBytes(SIMBOARD* b, U32 Addr, U32 NumBytes, U8* pData, U32 Width, bool Direct);
U32 SIMBOARD_WriteBytes(SIMBOARD* b, U32 Addr, U32 NumBytes, const U8* pData, U32 Width,
                        bool Direct);
bool SIMBOARD_ReadItem(SIMBOARD* b, U32 Addr, U32 Size, U64* pValue, bool Direct);
bool SIMBOARD_WriteItem(SIMBOARD* b, U32 Addr, U32 Size, U64 Value, bool Direct);
void SIMBOARD_BeginDownload(SIMBOARD* b);
int SIMBOARD_EndDownload(SIMBOARD* b, U32* pBadAddr); // bytes programmed, -1 with *pBadAddr
void SIMBOARD_EraseFlash(SIMBOARD* b);

// Registers (halted core). Index as YELKINSIM_REG_*; false when the core lacks it.
bool SIMBOARD_ReadReg(SIMBOARD* b, U32 Index, U64* pValue);
bool SIMBOARD_WriteReg(SIMBOARD* b, U32 Index, U64 Value);

// Maps, after memories that hold CodeBytes of code and were mapped first, a block without
// access rights that fills their last run of the emulator's code-page table, so that memories
// mapped later start a run of their own (sim_board.cpp says why); none when the code fills
// whole runs. False when the mapping fails.
bool SIMBOARD_MapSpacer(uc_struct* pUC, U64 CodeBytes);

// The emulator's permissions (UC_PROT_*) of a memory block.
U32 SIMBOARD_RegionPerms(const SIMBOARD_REGION* r);
// The memory block that holds Addr, null when none.
const SIMBOARD_REGION* SIMBOARD_FindRegion(const SIMBOARD* b, U32 Addr);
// True when the NumBytes from Addr lie in one memory block or one peripheral window.
bool SIMBOARD_IsMapped(const SIMBOARD* b, U32 Addr, U32 NumBytes);
