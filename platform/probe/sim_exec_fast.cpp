// The fast path of a simulated board: slices of whole translated blocks, costed per block
// by the block hook, without per-instruction hooks. A fast slice that ends anywhere but
// before a block (a fault, an interrupt, a peripheral access, a data event) is undone and
// run again on the precise path.
//
// Samples of memory are taken by the block hook too. A sample belongs to the first
// instruction boundary at or after its instant. Up to the boundary before a block's first
// store, memory is as it was when the block started; from the boundary before its last
// store on, the boundaries that follow see it as the block leaves it, which the next block's
// hook (or the end of the slice) finds. Only an instant between two stores of one block
// needs the precise path.
//
// So is the instruction trace: each block's instructions, with their cycle counts from the
// block's decoding, are counted and held back from the ring until the slice stands (an
// undone slice takes them back). Trace events, which act at single instructions, need the
// precise path.
#include <algorithm>

#include "platform/probe/sim_exec_priv.h"

namespace {

// Instructions of one fast slice; it is tried only when the next deadline is this far, and
// the instruction limit too unless the fast path's hooks are installed; precise instructions
// after a fast slice that ended early, at most.
const U64 kFastSliceInsts = 1000000;
const U64 kTraceLimit = 1;                 // the fast limit while tracing (see _SetFastLimit)
const U64 kFastTraceSliceInsts = 1u << 15; // while tracing: the trace held back stays in cache
const U64 kFastMinCycles = 200000;
const U64 kFastMinInsts = 100000;
const U64 kFastBackoffMax = 4000000;

// ---- watched pages ----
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

// The window hooks: each load and store of the program on a watched page. One that may match
// a data event undoes the slice; the others do what memory would.
U64 _WindowRead(uc_engine*, U64 Off, unsigned Size, void* p) {
  const SIMBOARD_WINDOW* w = static_cast<SIMBOARD_WINDOW*>(p);
  U64 v = 0;
  if (!_SIMEXEC_FastAccessHit(w->pBoard, w->Addr + (U32)Off, Size, false)) {
    memcpy(&v, w->pHost + Off, std::min<U64>(Size, w->pBoard->PageSize - Off));
  }
  return v;
}

void _WindowWrite(uc_engine*, U64 Off, unsigned Size, U64 Value, void* p) {
  const SIMBOARD_WINDOW* w = static_cast<SIMBOARD_WINDOW*>(p);
  if (!_SIMEXEC_FastAccessHit(w->pBoard, w->Addr + (U32)Off, Size, true)) {
    memcpy(w->pHost + Off, &Value, std::min<U64>(Size, w->pBoard->PageSize - Off));
  }
}

} // namespace

// An address mask selects a range from its lowest to its highest address; the pages must all
// be RAM (code cannot run from an MMIO window) and few.
bool _SIMEXEC_WatchedPages(SIMBOARD* b, U32* aPages, int* pNum) {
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

void _SIMEXEC_SetWindows(SIMBOARD* b, const U32* aPages, int NumPages) {
  for (int i = 0; i < b->NumWindows; ++i) {
    const SIMBOARD_WINDOW& w = b->aWindow[i];
    SIMUC_Api.uc_mem_unmap(b->pUC, w.Addr, b->PageSize);
    SIMUC_Api.uc_mem_map_ptr(b->pUC, w.Addr, b->PageSize, w.Perms, w.pHost);
  }
  b->NumWindows = 0;
  for (int i = 0; i < NumPages; ++i) {
    const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, aPages[i]);
    SIMBOARD_WINDOW& w = b->aWindow[b->NumWindows];
    w = {b, aPages[i], r->pHost + (aPages[i] - r->Addr), SIMBOARD_RegionPerms(r)};
    if (SIMUC_Api.uc_mem_unmap(b->pUC, w.Addr, b->PageSize) == UC_ERR_OK) {
      SIMUC_Api.uc_mmio_map(b->pUC, w.Addr, b->PageSize, _WindowRead, &w, _WindowWrite, &w);
      b->NumWindows++;
    }
  }
}

// ---- fast slices ----

namespace {

void _SaveFast(SIMBOARD* b) {
  SIMUC_Api.uc_context_save(b->pUC, b->pFastCtx);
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
  b->FastHss = SIMHSS_Mark(&b->Hss);
}

// Back to the start of the fast slice: registers, RAM, counters.
void _UndoFast(SIMBOARD* b) {
  SIMUC_Api.uc_context_restore(b->pUC, b->pFastCtx);
  for (int i = 0, n = 0; i < b->NumRegions; ++i) {
    const SIMBOARD_REGION& r = b->aRegion[i];
    if (r.Kind == SIMDEV_MEM_FLASH) {
      continue;
    }
    const std::vector<U8>& Saved = b->aFastRam[n++];
    if (memcmp(r.pHost, Saved.data(), r.Size) != 0) {
      memcpy(r.pHost, Saved.data(), r.Size);
      if (r.Kind == SIMDEV_MEM_RAM) {
        SIMUC_RemoveCache(b->pUC, r.Addr, (U64)r.Addr + r.Size);
      }
    }
  }
  b->Cycles = b->aFastCounts[0];
  b->Insts = b->aFastCounts[1];
  b->DataAccesses = b->aFastCounts[2];
  b->NextPC = b->aFastPcs[0];
  b->InsnAddr = b->aFastPcs[1];
  SIMHSS_Undo(&b->Hss, b->FastHss);
  SIMTRACE_DropLater(&b->Trace);
}

inline U64 _FastLimitOf(const SIMBOARD* b) {
  return std::min({b->StopCycle, b->FastBudget, SIMHSS_NextDeadline(&b->Hss)});
}

// While tracing, the limit is kTraceLimit, below any block's end: every plain block then goes
// to _PlainTraced.
inline void _SetFastLimit(SIMBOARD* b) {
  b->FastLimit = b->Trace.Started ? kTraceLimit : _FastLimitOf(b);
}

// Sets the cycle budget from the cycle count now: the slice's end, and the count up to which
// blocks cannot take the instruction count past the run's limit (each instruction takes at
// least a cycle). A block beyond it is looked at, and runs when its instructions fit.
void _ArmBudget(SIMBOARD* b) {
  U64 Left = b->MaxInstsEnd - b->Insts;
  U64 Room = b->FastSliceEnd > b->Cycles ? b->FastSliceEnd - b->Cycles : 0;
  b->FastBudget = Left < Room ? b->Cycles + Left + 1 : b->FastSliceEnd;
}

// Holds back the trace of the block pB at Addr, which runs whole from the cycle count now:
// each instruction with the cycle count before it, as the precise path records it.
void _TraceBlock(SIMBOARD* b, U32 Addr, const SIMBLOCK* pB) {
  SIMTRACE* t = &b->Trace;
  size_t n = pB->aInsn.size();
  const SIMBLOCK_INSN* aInsn = pB->aInsn.data();
  U64* pCycle;
  U32* pPc = SIMTRACE_Later(t, n, &pCycle);
  U64* pCount = SIMTRACE_Counters(t, Addr, pB->Size);
  U64 Entry = b->Cycles + _SIMEXEC_InsnCycles(b, Addr, 0); // the cost of a taken entry
  for (size_t i = 0; i < n; ++i) {
    pPc[i] = Addr + aInsn[i].Off;
    pCycle[i] = Entry + aInsn[i].Cycles;
    if (pCount) {
      pCount[aInsn[i].Off / 2]++;
    } else {
      SIMTRACE_CountFetch(t, pPc[i]);
    }
  }
  if (n > 0) {
    pCycle[0] = b->Cycles; // the first instruction's, before the entry
  }
  t->FetchTotal += n;
}

// Why the fast slice must stop before the block pB at Addr, or STOP_NONE. Checked in the
// order the precise path checks before an instruction.
int _FastStopAt(SIMBOARD* b, U32 Addr, SIMBLOCK* pB) {
  if (b->Attention.load(std::memory_order_relaxed) != 0) {
    return SIMBOARD_STOP_REQUEST;
  }
  if (_SIMEXEC_BpAt(b, Addr, &b->StopArg)) {
    return SIMBOARD_STOP_BP;
  }
  U16 Hw = _SIMEXEC_Fetch16(b, Addr);
  if ((Hw >> 8) == 0xBE) {
    b->StopArg = Hw & 0xFF;
    return SIMBOARD_STOP_BKPT;
  }
  if (pB->BpGen != b->Ev.BpGen) {
    pB->InnerBp = _SIMEXEC_AnyBpIn(b, pB->Addr + 2, pB->LastInsn + 2);
    pB->BpGen = b->Ev.BpGen;
  }
  if (pB->Precise || pB->InnerBp) {
    return SIMBOARD_STOP_PRECISE;
  }
  U64 Cycles = b->Cycles + _SIMEXEC_InsnCycles(b, Addr, pB->NumInsts) + pB->Accesses;
  if (pB->NumInsts > b->MaxInstsEnd - b->Insts) {
    b->PreciseUntil = b->MaxInstsEnd; // less than a block is left: the precise path runs it
    return SIMBOARD_STOP_INSTS;
  }
  if (Cycles >= b->FastSliceEnd) {
    return SIMBOARD_STOP_INSTS;
  }
  if (Cycles >= b->StopCycle) {
    return SIMBOARD_STOP_PRECISE; // the deadline falls inside: found exactly there
  }
  for (const SIMBLOCK_CHECK& c : pB->aChecks) {
    if (_SIMEXEC_PreFault(b, c.Addr, c.Hw) != 0) {
      return SIMBOARD_STOP_PRECISE;
    }
  }
  return SIMBOARD_STOP_NONE;
}

// Cycle count at the boundary Off cycles into the block pB at Addr (0: its start).
U64 _BoundaryAt(const SIMBOARD* b, U32 Addr, U32 Off) {
  return Off == 0 ? b->Cycles : b->Cycles + _SIMEXEC_InsnCycles(b, Addr, Off);
}

// Takes the samples due before the block at Addr stores, from memory as it is at its start;
// false when a sample falls between two of its stores. FirstStore, LastStore: the block's
// (SIMBLOCK).
inline bool _SampleBlock(SIMBOARD* b, U32 Addr, U32 FirstStore, U32 LastStore) {
  if (!b->Hss.Active || !b->Hss.InMemory) {
    return true; // other instants are deadlines of the slice
  }
  _SIMEXEC_TakeSamples(b, _BoundaryAt(b, Addr, FirstStore));
  return SIMHSS_NextDeadline(&b->Hss) > _BoundaryAt(b, Addr, LastStore);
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
  if ((a - b->CodeBase >= b->CodeSize && !_SIMEXEC_FetchRegion(b, a)) ||
      Size > b->CodeSize + 1 - (a - b->CodeBase)) {
    _SIMEXEC_AbortFast(b);
    return;
  }
  SIMBLOCK* pB =
      SIMBLOCK_Get(&b->Blocks, a, Size, b->pCodeHost + (a - b->CodeBase), b->CodeWritable);
  int Reason = _FastStopAt(b, a, pB);
  if (Reason == SIMBOARD_STOP_NONE && !_SampleBlock(b, a, pB->FirstStore, pB->LastStore)) {
    Reason = SIMBOARD_STOP_PRECISE;
  }
  if (Reason != SIMBOARD_STOP_NONE) {
    b->StopReason = Reason;
    _SIMEXEC_StopNow(b);
    return;
  }
  if (b->Trace.Started) {
    _TraceBlock(b, a, pB);
  }
  _SIMEXEC_CountBlock(b, b->Cycles + _SIMEXEC_InsnCycles(b, a, pB->NumInsts + pB->Accesses),
                      pB->NumInsts, pB->Accesses, pB->LastInsn, a + Size);
  _ArmBudget(b);
  _SetFastLimit(b);
  if (_RunsPlain(b, pB)) {
    SIMBLOCK_SetPlain(&b->Blocks, pB);
  }
}

} // namespace

void _SIMEXEC_SetFastLimit(SIMBOARD* b) {
  _SetFastLimit(b);
}

bool _SIMEXEC_FastEligible(SIMBOARD* b) {
  // Trace events act at single instructions: the precise path finds them.
  if (!b->FastPath || b->Insts < b->PreciseUntil || (b->Trace.Started && !b->Ev.aTe.empty()) ||
      b->Attention.load(std::memory_order_relaxed) != 0 || b->PendingCfsr != 0 || b->Lockup) {
    return false;
  }
  // A short run starts on the fast path only when its hooks are installed already: a change
  // drops all translated code.
  if ((b->Per.Ccr & (SIMPER_CCR_UNALIGN_TRP | SIMPER_CCR_DIV_0_TRP)) != 0 ||
      (!b->HooksFast && b->MaxInstsEnd - b->Insts < kFastMinInsts)) {
    return false;
  }
  U64 Next = _SIMEXEC_FastDeadline(b);
  return Next > b->Cycles && Next - b->Cycles >= kFastMinCycles &&
         (SIMEXEC_ReadUcReg(b, UC_ARM_REG_SP) & 3) == 0; // stays so: see sim_block.cpp
}

namespace {

// The cycle count after the plain block e at Addr.
U64 _PlainCycles(const SIMBOARD* b, const SIMBLOCK_PLAIN& e, U32 Addr) {
  return b->Cycles + _SIMEXEC_InsnCycles(b, Addr, e.Cost);
}

void _CountPlain(SIMBOARD* b, const SIMBLOCK_PLAIN& e, U32 Addr, U32 Size) {
  _SIMEXEC_CountBlock(b, _PlainCycles(b, e, Addr), e.NumInsts, (U32)(e.Cost - e.NumInsts),
                      Addr + e.LastOff, Addr + Size);
}

// A plain block that reaches the fast limit: when the limit is a sampling instant only, its
// samples are taken and it runs on, traced from its decoded instructions while tracing;
// otherwise _LookAtBlock looks at it. With the block hook's
// parameters and not inlined, so that the hook's path below the limit saves no registers:
// each of its other paths ends in a jump.
SIM_NOT_INLINED void _PlainAtLimit(uc_engine* pUC, U64 Address, U32 Size, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  U32 a = (U32)Address;
  const SIMBLOCK_PLAIN& e = b->Blocks.aPlain[SIMBLOCK_Slot(a)];
  U64 Cycles = _PlainCycles(b, e, a);
  const SIMBLOCK* pB = b->Blocks.apFront[SIMBLOCK_Slot(a)]; // the same code: a plain block's
  bool Traced = b->Trace.Started;                           // code changes only by a clear
  bool Look = b->FastLimit == 0 || (Traced && (!pB || pB->Addr != a || pB->Size != Size));
  if (!Look && Cycles >= _FastLimitOf(b)) {
    Look = Cycles >= b->FastBudget || Cycles >= b->StopCycle || !b->Hss.Active ||
           !_SampleBlock(b, a, e.FirstStore, e.LastStore);
  }
  if (Look) {
    _LookAtBlock(pUC, Address, Size, pUser);
    return;
  }
  if (Traced) {
    _TraceBlock(b, a, pB);
  }
  _CountPlain(b, e, a, Size);
  _SetFastLimit(b);
}

// A plain block while tracing, below the real limit: traced and costed; the others go to
// _PlainAtLimit. Not inlined, with the block hook's parameters, as _PlainAtLimit.
SIM_NOT_INLINED void _PlainTraced(uc_engine* pUC, U64 Address, U32 Size, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  U32 a = (U32)Address;
  const SIMBLOCK_PLAIN& e = b->Blocks.aPlain[SIMBLOCK_Slot(a)];
  const SIMBLOCK* pB = b->Blocks.apFront[SIMBLOCK_Slot(a)];
  if (!pB || pB->Addr != a || pB->Size != Size || _PlainCycles(b, e, a) >= _FastLimitOf(b)) {
    _PlainAtLimit(pUC, Address, Size, pUser);
    return;
  }
  _TraceBlock(b, a, pB);
  _CountPlain(b, e, a, Size);
}

} // namespace

// The block hook, the fast path's only hook but for the windows: each block is costed when
// it starts, since a fast slice either runs it to its end or is undone. A block known to run
// plain costs only its entry's counts and the checks of the slice's ends; the same stop
// conditions as _FastStopAt's hold for it, since it has no breakpoint, BKPT, precise
// instruction or alignment check. When the limit it reaches is a sampling instant only, its
// samples are taken too (_PlainAtLimit).
void _SIMEXEC_HookBlock(uc_engine* pUC, U64 Address, U32 Size, void* pUser) {
  SIMBOARD* b = static_cast<SIMBOARD*>(pUser);
  U32 a = (U32)Address;
  const SIMBLOCK_PLAIN& e = b->Blocks.aPlain[SIMBLOCK_Slot(a)];
  if (e.Addr != a || e.Size != Size || b->Attention.load(std::memory_order_relaxed) != 0) {
    _LookAtBlock(pUC, Address, Size, pUser);
  } else if (_PlainCycles(b, e, a) < b->FastLimit) {
    _CountPlain(b, e, a, Size);
  } else if (b->FastLimit == kTraceLimit) {
    _PlainTraced(pUC, Address, Size, pUser);
  } else {
    _PlainAtLimit(pUC, Address, Size, pUser);
  }
}

// Anything but the block hook that ends the slice undoes it, and the precise path runs from
// its start.
void _SIMEXEC_RunFastSlice(SIMBOARD* b) {
  _SIMEXEC_UseHooks(b, true);
  _SaveFast(b);
  if (b->Blocks.PlainGen != b->Ev.BpGen) {
    SIMBLOCK_ClearPlain(&b->Blocks, b->Ev.BpGen);
  }
  b->InFast = true;
  b->FastAbort = false;
  _SIMEXEC_BeginSlice(b, false);
  U64 Start = b->Insts;
  // The budget is counted in cycles, so that one compare in the block hook checks both ends;
  // since every instruction takes at least a cycle, the slice ends after SliceInsts
  // instructions at the most. The run's instruction limit is met exactly: the precise path
  // then has less than a block to run.
  U64 SliceInsts = b->Trace.Started ? kFastTraceSliceInsts : kFastSliceInsts;
  b->FastSliceEnd = b->Cycles + SliceInsts + 1;
  _ArmBudget(b);
  b->StopCycle = _SIMEXEC_FastDeadline(b);
  _SetFastLimit(b);
  uc_err Err = SIMUC_Api.uc_emu_start(b->pUC, _SIMEXEC_Pc(b) | 1, 0xFFFFFFFFu, 0, 0);
  b->FastLimit = 0;
  b->InFast = false;
  if (Err != UC_ERR_OK || b->IntrNo >= 0 || b->FastAbort || !b->StopRequested ||
      b->PendingCfsr != 0) {
    _UndoFast(b);
    b->PendingCfsr = 0;
    b->PendingRestore = false;
    b->StopReason = SIMBOARD_STOP_PRECISE;
  }
  SIMTRACE_Commit(&b->Trace, &b->Ev); // what the slice did stands: its trace is recorded
  if (b->StopReason == SIMBOARD_STOP_PRECISE) {
    bool Short = b->Insts - Start < kFastMinInsts;
    b->FastBackoff =
        Short ? std::min(b->FastBackoff * 2, kFastBackoffMax) : SIMEXEC_FAST_BACKOFF_MIN;
    b->PreciseUntil = b->Insts + b->FastBackoff;
    return;
  }
  b->FastBackoff = SIMEXEC_FAST_BACKOFF_MIN;
  _SIMEXEC_OnStopReason(b, _SIMEXEC_Pc(b));
}
