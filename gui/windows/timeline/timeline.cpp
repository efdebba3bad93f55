// The function table, its exception-handler analysis and the call-level state machine that
// processes one run of addresses.

#include <cstdlib>
#include <cstring>

#include "core/coreif.h"
#include "device/corehost.h"
#include "device/corequery.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "gui/windows/timeline/timeline_priv.h"

TIMELINE_MODULE _TL;

namespace {

const U64 ALL_ONES = ~0ull;

// The key is a bare address, while the item is a table slot that holds a TIMELINE_FUNC pointer.
// Each time the address lies above a function's start, that slot is noted in pLastLess, so an
// inexact search can still name the last function that starts below the address.
int _CompareFuncStart(const void* pKey, const void* pItem) {
  U64 Key = *(const U64*)pKey;
  const TIMELINE_FUNC* pFunc = *(TIMELINE_FUNC* const*)pItem;
  if (Key < pFunc->Start) return -1;
  if (Key == pFunc->Start) return 0;
  _TL.pLastLess = pItem;
  return 1;
}

const TIMELINE_FUNC* _Func(I32 Idx) {
  if (Idx < 0 || Idx >= _TL.Funcs.NumItems) return nullptr;
  return (const TIMELINE_FUNC*)_TL.Funcs.papItems[Idx];
}

bool _IsHandler(I32 Idx) {
  const TIMELINE_FUNC* p = _Func(Idx);
  return p && p->IsHandler;
}

void _FreeFuncTable() {
  for (I64 i = 0; i < _TL.Funcs.NumItems; i++)
    free(_TL.Funcs.papItems[i]);
  VEC_FreePtr(&_TL.Funcs);
}

void _FreeHandlerCallLists() {
  for (U32 i = 0; i < _TL.NumHandlerCallLists; i++) {
    if (_TL.papHandlerCalls[i]) VEC_FreeU64(_TL.papHandlerCalls[i]);
    free(_TL.papHandlerCalls[i]);
  }
  free(_TL.papHandlerCalls);
  _TL.papHandlerCalls = nullptr;
  _TL.NumHandlerCallLists = 0;
}

void _BuildFuncTable(const ELF_FILE* pFile) {
  _FreeFuncTable();
  VEC_InitPtr(&_TL.Funcs, _CompareFuncStart, &_TL.pLastLess);
  const U32 n = ELFP_GetNumFuncSyms(pFile);
  const bool Relocate = ELFP_GetNumSymRelocs() != 0;
  for (U32 i = 0; i < n; i++) {
    const I64 SymIdx = ELFP_GetFuncSymIndex(pFile, i);
    if (SymIdx < 0) continue;
    const U64 Handle = ELFP_GetElfSymHandle(pFile, (U32)SymIdx);
    U64 Start = ELFP_GetElfSymValue(Handle);
    if (Relocate) Start = ELFP_RelocateAddr(Start, 1, 0);
    _TIMELINE_AddFunc((I32)SymIdx, Start, Start + ELFP_GetSymSize(Handle), 0);
  }
  TIMELINE_UpdateHandlerFlags();
}

// Zero is turned into 1 because _AlignDown divides by this value and the call-list scan steps by
// it.
U32 _Alignment() {
  U32 a = Core::InstAlignment.load();
  return a ? a : 1;
}

U64 _AlignDown(U64 Addr) {
  return Addr - Addr % _Alignment();
}

// Decodes the instruction: its flags and, when it has one, its target.
void _Decode(U64 Addr, I32* pFlags, U64* pTarget, bool* pHasTarget) {
  INST_INFO Info;
  *pFlags = 0;
  *pHasTarget = false;
  if (Core::GetInstInfo(Addr, &Info) != 0) return;
  *pFlags = Info.Flags;
  if (Info.AccessAddr == 0) return;
  *pTarget = Info.AccessAddr;
  *pHasTarget = true;
  // For a literal transfer AccessAddr is the place where the destination is stored, so the target
  // is read from memory there; if the read fails, the instruction counts as having no target.
  const I32 Indirect = CORE_INST_TRANSFER | CORE_INST_LITERAL;
  if ((Info.Flags & Indirect) != Indirect) return;
  U32 Size = Core::GetAddrSize(Info.AccessAddr);
  if (Size != 4 && Size != 8) Size = 4;
  U64 Value = 0;
  *pHasTarget = Core::HostReadMem(Info.AccessAddr, Size, &Value) == 0;
  *pTarget = Value; // little-endian host: the low Size bytes
}

// The kind of a branch, call or return whose target is not known (the last rule group).
int _ClassifyUnknownTarget(U64 Cur, I32 CurFunc, I32 PrevFunc, I32 Flags) {
  if (_IsHandler(PrevFunc) && (Flags & CORE_INST_RETURN)) return TIMELINE_KIND_HANDLER_RETURN;
  if (PrevFunc == TIMELINE_FUNC_NONE) {
    if (Flags & CORE_INST_RETURN) return TIMELINE_KIND_OUTSIDE_RETURN;
    if (_IsHandler(CurFunc) && (Flags & CORE_INST_ACCESS_TARGET)) return TIMELINE_KIND_JUMP;
  }
  if (_IsHandler(CurFunc)) {
    if (!(Flags & CORE_INST_RETURN)) return TIMELINE_KIND_ENTRY;
    // A return into the first instruction of a handler that does not call the left function
    // is a new exception entry.
    if (!_TIMELINE_HandlerCallsFunc((U32)CurFunc, (U32)PrevFunc) && Cur == _Func(CurFunc)->Start) {
      return TIMELINE_KIND_ENTRY;
    }
  }
  if (CurFunc == TIMELINE_FUNC_NONE) return TIMELINE_KIND_OUTSIDE_ENTRY;
  if (Flags & CORE_INST_RETURN) return TIMELINE_KIND_RETURN;
  if (Flags & CORE_INST_CALL) return TIMELINE_KIND_CALL;
  if (Flags & (CORE_INST_ACCESS_TARGET | CORE_INST_TRANSFER)) return TIMELINE_KIND_JUMP;
  return TIMELINE_KIND_ENTRY;
}

TIMELINE_REC _OpenRecord(U8 Level, I32 Func, U64 Step) {
  TIMELINE_REC r = {};
  r.Level = Level;
  r.FuncIdx = Func;
  r.Start = Step;
  return r;
}

// Copies what a restored state reads: the fields and the levels up to the current one.
void _CopyState(TIMELINE_STATE* pDest, const TIMELINE_STATE* pSrc) {
  // Records above pSrc->Level are not copied; they are reopened before they are read again. At
  // level 3 four records are copied, 0 to 3.
  memcpy(pDest, pSrc, offsetof(TIMELINE_STATE, Levels));
  memcpy(pDest->Levels, pSrc->Levels, ((size_t)pSrc->Level + 1) * sizeof(TIMELINE_REC));
}

void _InitRunState() {
  memset(_TL.aSnap, 0, sizeof(_TL.aSnap));
  memset(&_TL.Saved, 0, sizeof(_TL.Saved));
  TIMELINE_STATE* s = &_TL.Cur;
  memset(s, 0, sizeof(*s));
  s->Level = TIMELINE_START_LEVEL;
  // 255 lies above every level, so the first _SetCurAddr lowers it to the start level.
  s->MinLevel = 255;
  s->CurFunc = s->PrevFunc = s->ExpectedFunc = TIMELINE_FUNC_UNSEEN;
  s->CurAddr = s->PrevAddr = ALL_ONES;
  for (TIMELINE_REC& r : s->Levels)
    r.FuncIdx = TIMELINE_FUNC_UNSEEN;
}

U8 _Min(U8 a, U8 b) {
  return a < b ? a : b;
}

void _SetCurAddr(U64 Addr) {
  TIMELINE_STATE* s = &_TL.Cur;
  const TIMELINE_FUNC* p = _Func(s->CurFunc);
  I32 f = (p && p->Start <= Addr && Addr < p->End) ? s->CurFunc : _TIMELINE_FindFunc(Addr);
  // Must run before the fields below change: Saved then still describes the code that ran before
  // this address, with CurAddr as its last address, and _Step turns it into a snapshot if this
  // proves to be an entry.
  if (f == TIMELINE_FUNC_NONE || _IsHandler(f)) _CopyState(&_TL.Saved, s);
  s->MinLevel = _Min(s->MinLevel, s->Level);
  s->PrevFunc = s->CurFunc;
  s->CurFunc = f;
  s->PrevAddr = s->CurAddr;
  s->CurAddr = Addr;
}

void _PushLevel() {
  TIMELINE_STATE* s = &_TL.Cur;
  // At the top level the depth stays put and the new record replaces the open one, which keeps the
  // index inside Levels.
  if (s->Level < TIMELINE_TOP_LEVEL) s->Level++;
  s->Levels[s->Level] = _OpenRecord(s->Level, s->CurFunc, s->Step);
}

I32 _FuncBelow() {
  const TIMELINE_STATE* s = &_TL.Cur;
  return s->Level > 0 ? s->Levels[s->Level - 1].FuncIdx : TIMELINE_FUNC_UNSEEN;
}

bool _IsReturnKind(int Kind) {
  return Kind == TIMELINE_KIND_RETURN || Kind == TIMELINE_KIND_HANDLER_RETURN ||
         Kind == TIMELINE_KIND_OUTSIDE_RETURN;
}

void _LeaveLevel(int Kind) {
  TIMELINE_STATE* s = &_TL.Cur;
  s->Levels[s->Level].End = s->Step;
  _TIMELINE_StoreRecord(&s->Levels[s->Level]);
  if (s->Level > 0) s->Level--;
  if (_IsReturnKind(Kind) && s->Level < s->MinLevel) {
    // The return left the levels known in this run: the reached function ran since step 0.
    if (s->Level > 0) s->Level--;
    // One level was dropped beforehand, so the push lands on the reached level again. With
    // MinLevel 10, a return from 10 goes to 9, then 8, and the push opens the record at 9.
    _PushLevel();
    s->Levels[s->Level].Start = 0;
    if (Kind != TIMELINE_KIND_RETURN) _TL.Abort = true;
    return;
  }
  if (Kind == TIMELINE_KIND_RETURN && s->ExpectedFunc != s->CurFunc) {
    // The return reached another function than the caller: the caller's record closes too.
    _LeaveLevel(0);
    // The reached function takes over the caller's level: a return from 10 to 9 into an unexpected
    // function stores the record at 9, drops to 8 and opens a new record at 9.
    if (s->Level < TIMELINE_TOP_LEVEL) s->Level++;
    s->Levels[s->Level] = _OpenRecord(s->Level, s->CurFunc, s->Step);
  }
}

// Returns to the state before the entry and takes the current step again.
void _RestoreSnapshot() {
  TIMELINE_STATE* s = &_TL.Cur;
  if (s->SnapDepth == 0) return;
  const U8 Depth = --s->SnapDepth;
  const U64 Step = s->Step;
  TIMELINE_STATE* pSnap = &_TL.aSnap[Depth];
  _CopyState(s, pSnap);
  s->SnapDepth = Depth;
  // _TIMELINE_ProcessRun increments Step after this, so the same address is handled again, now
  // against the state before the interruption. If a handler was entered at step 50 and returns at
  // step 80, Step becomes 79, then 80, and that address is compared with the one from step 49.
  // When both lie in the same function, its old record simply continues.
  s->Step = Step - 1;
  memset(pSnap, 0, offsetof(TIMELINE_STATE, Levels));
}

void _Step() {
  TIMELINE_STATE* s = &_TL.Cur;
  const int Kind =
      _TIMELINE_ClassifyTransfer(s->CurAddr, s->PrevAddr, s->CurFunc, s->PrevFunc, s->ExpectedFunc);
  switch (Kind) {
  case TIMELINE_KIND_CALL:
    s->ExpectedFunc = s->PrevFunc;
    _PushLevel();
    break;
  case TIMELINE_KIND_JUMP:
    _LeaveLevel(Kind);
    _PushLevel();
    break;
  case TIMELINE_KIND_RETURN:
    _LeaveLevel(Kind);
    // If A calls B and B calls C, ExpectedFunc is B while C runs; back in B it becomes A, the
    // function one level below.
    s->ExpectedFunc = _FuncBelow();
    break;
  case TIMELINE_KIND_ENTRY:
  case TIMELINE_KIND_OUTSIDE_ENTRY:
    if (s->SnapDepth < TIMELINE_MAX_SNAPSHOTS) {
      _CopyState(&_TL.aSnap[s->SnapDepth], &_TL.Saved);
      s->SnapDepth++;
    }
    s->ExpectedFunc = s->PrevFunc;
    _PushLevel();
    break;
  default: // the two handler returns
    // The handler's record has to be stored first, since restoring the snapshot overwrites the
    // level and its records.
    _LeaveLevel(Kind);
    _RestoreSnapshot();
    s->ExpectedFunc = _FuncBelow();
    break;
  }
}

void _CloseOpenLevels() {
  TIMELINE_STATE* s = &_TL.Cur;
  while (s->Level >= s->MinLevel && s->Level > 0) {
    s->Levels[s->Level].End = s->Step;
    _TIMELINE_StoreRecord(&s->Levels[s->Level]);
    s->Level--;
  }
  memset(s->Levels, 0, sizeof(s->Levels));
  s->ExpectedFunc = TIMELINE_FUNC_UNSEEN;
}

} // namespace

// ---- Function table ----

I32 _TIMELINE_AddFunc(I32 SymIdx, U64 Start, U64 End, U8 IsHandler) {
  if (!_TL.Funcs.papItems && VEC_InitPtr(&_TL.Funcs, _CompareFuncStart, &_TL.pLastLess) < 0) {
    return -1;
  }
  TIMELINE_FUNC* p = (TIMELINE_FUNC*)calloc(1, sizeof(TIMELINE_FUNC));
  if (!p) return -1;
  p->SymIdx = SymIdx;
  p->Start = Start;
  p->End = End;
  p->IsHandler = IsHandler;
  const I64 n = _TL.Funcs.NumItems;
  VEC_PushPtr(&_TL.Funcs, p);
  if (_TL.Funcs.NumItems == n) {
    free(p);
    return -1;
  }
  return 0;
}

I32 _TIMELINE_FindFunc(U64 Addr) {
  // Relies on the search giving the last function that starts at or before the address; only the
  // end is tested here. With a function from 0x100 to 0x120, 0x11F matches and 0x120 is already
  // outside it.
  const I64 i = VEC_FindPtr(&_TL.Funcs, &Addr);
  const TIMELINE_FUNC* p = _Func((I32)i);
  return (i >= 0 && p && Addr < p->End) ? (I32)i : TIMELINE_FUNC_NONE;
}

bool _TIMELINE_HandlerCallsFunc(U32 Handler, U32 Func) {
  const U64 n = (U64)_TL.Funcs.NumItems;
  // Negative indices such as TIMELINE_FUNC_NONE arrive here as huge unsigned values, so the bounds
  // test turns them into false.
  if (Handler >= n || Func >= n || Handler >= _TL.NumHandlerCallLists) return false;
  const VEC_U64* pList = _TL.papHandlerCalls[Handler];
  if (!pList) return false;
  for (U64 i = 0; i < pList->NumItems; i++) {
    if (pList->paItems[i] == Func) return true;
  }
  return false;
}

void _TIMELINE_BuildHandlerCallLists() {
  _FreeHandlerCallLists();
  const U32 n = (U32)_TL.Funcs.NumItems;
  if (n == 0) return;
  _TL.papHandlerCalls = (VEC_U64**)calloc(n, sizeof(VEC_U64*));
  if (!_TL.papHandlerCalls) return;
  _TL.NumHandlerCallLists = n;
  const U32 Align = _Alignment();
  for (U32 h = 0; h < n; h++) {
    const TIMELINE_FUNC* p = _Func((I32)h);
    if (!p->IsHandler) continue;
    VEC_U64* pList = (VEC_U64*)calloc(1, sizeof(VEC_U64));
    if (!pList || VEC_InitU64(pList, 0) < 0) {
      free(pList);
      continue;
    }
    const U64 First = p->Start == ALL_ONES ? p->Start : _AlignDown(p->Start);
    // The scan steps by the alignment, not by instruction length. The test against First ends it
    // if the address wraps around at the top of the address space.
    for (U64 a = First; a < p->End && a >= First; a += Align) {
      I32 Flags;
      U64 Target = 0;
      bool HasTarget;
      _Decode(a, &Flags, &Target, &HasTarget);
      if (!(Flags & CORE_INST_CALL) || !HasTarget) continue;
      const I32 f = _TIMELINE_FindFunc(Target);
      if (f != TIMELINE_FUNC_NONE) VEC_PushU64(pList, (U64)f);
    }
    if (pList->NumItems != 0) {
      _TL.papHandlerCalls[h] = pList;
    } else {
      VEC_FreeU64(pList);
      free(pList);
    }
  }
}

void TIMELINE_UpdateContextStates() {
  TIMELINE_UpdateHandlerFlags();
}

void TIMELINE_UpdateHandlerFlags() {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  CORE_IS_HANDLER_FUNC* pfQuery = pAPI ? pAPI->pfIsExceptionHandler : nullptr;
  if (!pfQuery) {
    for (I64 i = 0; i < _TL.Funcs.NumItems; i++)
      ((TIMELINE_FUNC*)_TL.Funcs.papItems[i])->IsHandler = 0;
    return;
  }
  U64 Vectors = 0;
  Core::GetVectorTableAddr(&Vectors);
  for (I64 i = 0; i < _TL.Funcs.NumItems; i++) {
    TIMELINE_FUNC* p = (TIMELINE_FUNC*)_TL.Funcs.papItems[i];
    U8 Result = 0;
    if (pfQuery(p->Start, Vectors, &Result) == 0) p->IsHandler = Result == 1;
  }
}

// ---- Life cycle ----

I32 TIMELINE_Init(const ELF_FILE* pFile, TIMELINE_SPLIT_PROVIDER* const* ppfProvider) {
  // TIMELINE_Deinit clears the provider, so it has to run before the new one is stored. The call
  // lists come last because they read the function table and its handler flags.
  TIMELINE_Deinit();
  if (ppfProvider) _TL.pfProvider = *ppfProvider;
  _TIMELINE_InitRunFeeding();
  _BuildFuncTable(pFile);
  _TIMELINE_BuildHandlerCallLists();
  return 0;
}

I32 TIMELINE_Deinit() {
  _FreeHandlerCallLists();
  TIMELINE_Reset();
  _TIMELINE_FreeRunFeeding();
  _FreeFuncTable();
  _TL.pfProvider = nullptr;
  memset(&_TL.Split, 0, sizeof(_TL.Split));
  memset(&_TL.Cur, 0, sizeof(_TL.Cur));
  memset(&_TL.Saved, 0, sizeof(_TL.Saved));
  memset(_TL.aSnap, 0, sizeof(_TL.aSnap));
  _TL.pLastLess = nullptr;
  _TL.Abort = false;
  return 0;
}

// ---- The state machine ----

int _TIMELINE_ClassifyTransfer(U64 Cur, U64 Prev, I32 CurFunc, I32 PrevFunc, I32 Expected) {
  I32 Flags;
  U64 Target = 0;
  bool HasTarget;
  _Decode(Prev, &Flags, &Target, &HasTarget);
  // The transfer went where the instruction points.
  if (Cur != ALL_ONES && HasTarget && _AlignDown(Target) == _AlignDown(Cur)) {
    if (Flags & CORE_INST_CALL) return TIMELINE_KIND_CALL;
    if (Flags & CORE_INST_RETURN) return TIMELINE_KIND_RETURN;
    if (Flags & (CORE_INST_ACCESS_TARGET | CORE_INST_TRANSFER)) return TIMELINE_KIND_JUMP;
  }
  // Back in the function the level below runs.
  if (CurFunc == Expected && !(Flags & CORE_INST_CALL)) {
    if (PrevFunc == TIMELINE_FUNC_NONE) return TIMELINE_KIND_OUTSIDE_RETURN;
    if (_IsHandler(PrevFunc)) return TIMELINE_KIND_HANDLER_RETURN;
    return TIMELINE_KIND_RETURN;
  }
  // Execution ran on into the next function.
  const U64 Dist = Prev > Cur ? Prev - Cur : Cur - Prev;
  if (Dist <= Core::Info.MaxInstLen && !_IsHandler(CurFunc) &&
      !(Flags & (CORE_INST_CALL | CORE_INST_RETURN))) {
    return TIMELINE_KIND_JUMP;
  }
  const I32 Branches =
      CORE_INST_TRANSFER | CORE_INST_ACCESS_TARGET | CORE_INST_CALL | CORE_INST_RETURN;
  // The last instruction does not explain the change: it raised an exception, is no branch at all,
  // or has a known target that was not reached. The new function was therefore entered from
  // outside the program flow.
  if ((Flags & CORE_INST_EXCEPTION) || !(Flags & Branches) || HasTarget) {
    return CurFunc == TIMELINE_FUNC_NONE ? TIMELINE_KIND_OUTSIDE_ENTRY : TIMELINE_KIND_ENTRY;
  }
  return _ClassifyUnknownTarget(Cur, CurFunc, PrevFunc, Flags);
}

// A result other than 0 is the step at which the run was given up; _TIMELINE_FinishRun is then not
// called. This happens only when EndsAtSplit is false, because a run that ends at a split is
// completed even if Abort is set.
U64 _TIMELINE_ProcessRun(U32 n, const U64* paAddrs, bool EndsAtSplit) {
  if (n == 0) return 0;
  _TL.Abort = false;
  _InitRunState();
  _TIMELINE_ClearLists(&_TL.aRunRes, false);
  _TIMELINE_UpdateLevelRange();
  TIMELINE_STATE* s = &_TL.Cur;
  for (s->Step = 0; s->Step < n; s->Step++) {
    if (_TL.Abort && !EndsAtSplit) return s->Step;
    // The array is newest first while steps count from the oldest: with n = 5, step 0 reads entry
    // 4.
    _SetCurAddr(paAddrs[n - 1 - s->Step]);
    if (s->PrevAddr == ALL_ONES) {
      s->Levels[s->Level] = _OpenRecord(s->Level, s->CurFunc, s->Step);
    } else if (s->CurFunc != s->PrevFunc) {
      _Step();
    }
  }
  // A return above the known levels at the run's newest address stops the run as well: its
  // addresses wait for older ones, which show where that return went.
  if (_TL.Abort && !EndsAtSplit) return s->Step;
  // The level reached by the last address has not been folded in yet, as _SetCurAddr does that
  // only when the next address arrives.
  s->MinLevel = _Min(s->MinLevel, s->Level);
  _CloseOpenLevels();
  _TIMELINE_FinishRun(n, paAddrs, EndsAtSplit);
  return 0;
}
