// ELF parser, static call graph: rows per function, call sites through the caller's callbacks,
// callers and roots, depth walks, paths and callee choices; and the stack usage of a function
// from its call frame instructions.

#include "elf/elfp_callgraph.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

CALLGRAPH ELFP_CallGraph = {nullptr, 0, 0, nullptr, 0, {}, nullptr, 30, nullptr, -1};

namespace {

const I32 DEPTH_LIMIT = 30;              // levels a walk goes down
const U64 MAX_FUNC_SIZE = 100000000;     // larger functions are left out of the scan
const U32 MAX_VISITS = 10000000;         // steps of a path search
const I32 OPEN_NONE = -2147483647;       // "no such chain" of the stack figures
const U32 UNRESOLVED = CALLGRAPH_NO_ROW; // callee entry of a call without a known target
const U32 MSG_SIZE_FLAGS = MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE;

CALLGRAPH& G = ELFP_CallGraph;

bool _ValidRow(I64 Row) {
  return Row >= 0 && Row < (I64)G.NumRows;
}

CALLGRAPH_ROW* _Row(I64 Row) {
  return _ValidRow(Row) ? &G.paRows[Row] : nullptr;
}

bool _Active() {
  return ELFP_GetNumSymRelocs() != 0;
}

// I32 of a 64-bit figure, saturated.
I32 _Clamp(I64 v) {
  return (I32)std::min<I64>(std::max<I64>(v, INT_MIN + 1), INT_MAX);
}

// ---- Build --------------------------------------------------------------------------------------

void _InitLists(CALLGRAPH_ROW* p) {
  VEC_InitU64(&p->Callees, 0);
  VEC_InitU64(&p->CallSites, 0);
  VEC_InitU64(&p->Callers, 0);
  VEC_InitU64(&p->Roots, 0);
}

void _FreeLists(CALLGRAPH_ROW* p) {
  VEC_FreeU64(&p->Callees);
  VEC_FreeU64(&p->CallSites);
  VEC_FreeU64(&p->Callers);
  VEC_FreeU64(&p->Roots);
}

// Sets a row up for symbol s of the graph's file: 0, or -1 when it gets no range.
I32 _InitRow(CALLGRAPH_ROW* p, U32 s) {
  U64 Handle = ELFP_GetElfSymHandle(G.pFile, s);
  U64 aRange[2] = {~0ull, ~0ull};
  if (_Active()) {
    ELFP_GetSymAddrRangesReloc(Handle, 1, aRange);
  } else {
    ELFP_GetSymAddrRanges(Handle, 1, aRange);
  }
  if (aRange[0] == ~0ull) return -1;
  _InitLists(p);
  p->SymIndex = s;
  p->FuncStart = _ELFP_AlignDown(G.pFile, aRange[0]);
  p->FuncEnd = aRange[1] == ~0ull ? aRange[1] : _ELFP_AlignDown(G.pFile, aRange[1]);
  p->OwnStack = ELFP_GetStackUsageAt(p->FuncStart);
  if (G.Ops.pfGetStackUsage != nullptr)
    p->OwnStack = std::max(p->OwnStack, G.Ops.pfGetStackUsage(s));
  if (p->FuncStart == 0) {
    p->FuncEnd = 0;
    return 0;
  }
  if (p->FuncEnd > p->FuncStart && p->FuncEnd - p->FuncStart <= MAX_FUNC_SIZE) return 0;
  if (p->FuncEnd > p->FuncStart && G.pfMsg != nullptr) {
    G.pfMsg("function size invalid or exceeding limit for call graph analysis", MSG_SIZE_FLAGS);
  }
  p->FuncStart = p->FuncEnd = 0;
  return -1;
}

// Rows and the symbol map; false (graph empty) when they cannot be allocated.
bool _InitRows(U32 NumRows, U32 NumSyms) {
  G.paRows = (CALLGRAPH_ROW*)calloc(NumRows > 0 ? NumRows : 1, sizeof(CALLGRAPH_ROW));
  G.paSymToRow = (U32*)malloc((NumSyms > 0 ? NumSyms : 1) * sizeof(U32));
  if (G.paRows == nullptr || G.paSymToRow == nullptr) return false;
  memset(G.paSymToRow, 0xFF, (size_t)(NumSyms > 0 ? NumSyms : 1) * sizeof(U32));
  G.NumRows = NumRows;
  G.NumSymToRow = NumSyms;
  for (U32 i = 0; i < NumRows; ++i) {
    I64 s = _ELFP_IsFileOpen(G.pFile) ? _ELFP_FuncSymAtPos(G.pFile, i) : -1;
    if (s < 0 || (U64)s >= NumSyms) continue;
    _InitRow(&G.paRows[i], (U32)s);
    G.paSymToRow[s] = i;
  }
  return true;
}

void _AddCall(U32 Caller, U32 Callee, U64 Site) {
  CALLGRAPH_ROW* p = _Row(ELFP_CallGraphRowOfSym(Caller));
  if (p != nullptr) {
    VEC_PushU64(&p->Callees, Callee);
    VEC_PushU64(&p->CallSites, Site);
  }
  p = _Row(ELFP_CallGraphRowOfSym(Callee));
  if (p != nullptr) VEC_PushU64(&p->Callers, Caller);
}

// The function of the graph's file that starts exactly at a (target) address; -1.
I64 _FuncAt(U64 Target) {
  U64 Link = _Active() ? ELFP_UnrelocateAddr(Target, 0) : Target;
  I64 g = ELFP_FindElfSymByAddr(G.pFile, Link, false);
  if (g < 0) return -1;
  return ELFP_GetElfSymValueReloc(ELFP_GetElfSymHandle(G.pFile, (U32)g)) == Target ? g : -1;
}

// One instruction address of function f.
void _ScanAt(U32 f, U64 c) {
  const CALLGRAPH_OPS& Ops = G.Ops;
  if (Ops.pfIsCode != nullptr && !Ops.pfIsCode(c)) return;
  U64 Target = ~0ull;
  if (Ops.pfGetBranchTarget == nullptr || Ops.pfGetBranchTarget(c, &Target) != 0 ||
      Target == ~0ull) {
    if (Ops.pfIsCall != nullptr && Ops.pfIsCall(c)) _AddCall(f, UNRESOLVED, c);
    return;
  }
  I64 g = _FuncAt(_ELFP_AlignDown(G.pFile, Target));
  if (g >= 0 && (U32)g != f) _AddCall(f, (U32)g, c);
}

void _Scan() {
  U32 Step = _ELFP_CodeAlign(G.pFile);
  for (U32 i = 0; i < G.NumRows; ++i) {
    const CALLGRAPH_ROW* p = &G.paRows[i];
    for (U64 c = _ELFP_AlignDown(G.pFile, p->FuncStart); c < p->FuncEnd; c += Step)
      _ScanAt(p->SymIndex, c);
  }
}

void _VecAddUnique(VEC_U64* pVec, U64 Value) {
  for (U64 i = 0; i < pVec->NumItems; ++i) {
    if (pVec->paItems[i] == Value) return;
  }
  VEC_PushU64(pVec, Value);
}

// _CollectRoots: 1 for a root, 0 when the row's roots are collected, -1 at the depth limit,
// -2 for no row, -3 for a recursion.
I32 _CollectRoots(I32 Level, I64 Row, U8* pOnPath) {
  if (Level > G.DepthLimit) return -1;
  CALLGRAPH_ROW* p = _Row(Row);
  if (p == nullptr) return -2;
  if (pOnPath[Row]) return -3;
  if (p->bDone) return 0;
  if (p->Callers.NumItems == 0) return 1;
  pOnPath[Row] = 1;
  for (U64 i = 0; i < p->Callers.NumItems; ++i) {
    I64 b = ELFP_CallGraphRowOfSym(p->Callers.paItems[i]);
    I32 r = _CollectRoots(Level + 1, b, pOnPath);
    if (r == 1) _VecAddUnique(&p->Roots, (U64)b);
    if (r != 0) continue;
    const VEC_U64& Up = G.paRows[b].Roots;
    for (U64 k = 0; k < Up.NumItems; ++k)
      _VecAddUnique(&p->Roots, Up.paItems[k]);
  }
  p->bDone = 1;
  pOnPath[Row] = 0;
  return 0;
}

void _SetRoots() {
  if (G.NumSymToRow == 0) return;
  U8* pOnPath = (U8*)calloc(G.NumRows > 0 ? G.NumRows : 1, 1);
  if (pOnPath == nullptr) return;
  for (U32 i = 0; i < G.NumRows; ++i)
    _CollectRoots(0, i, pOnPath);
  free(pOnPath);
  G.NumRoots = 0;
  for (U32 i = 0; i < G.NumRows; ++i) {
    CALLGRAPH_ROW* p = &G.paRows[i];
    p->bDone = 0;
    for (U64 k = 0; k < p->Callees.NumItems; ++k) {
      if ((U32)p->Callees.paItems[k] == UNRESOLVED) p->bHasUnresolved = 1;
    }
    p->bIsRoot = p->Callers.NumItems == 0;
    G.NumRoots += p->bIsRoot;
  }
}

// ---- Depth walk ---------------------------------------------------------------------------------

struct WALK {
  U32 Visits;  // rows entered
  I32 Deepest; // deepest level seen
  U8* pOnPath; // per row: on the current call path
};

// What a callee contributes to its caller's figures.
struct CALLEE_FIGURES {
  I32 Open;     // u: its MaxStackOpen
  I32 Complete; // v: its MaxStackComplete
  U64 Size;     // w: its MaxCodeSize
  U32 Kinds;    // a: its CgFlags, or the kind of a cut chain
};

// Figures of a callee the walk could not enter: r -1 (limit), -2 (no row), -3 (recursion).
CALLEE_FIGURES _CutFigures(I32 r) {
  U32 Kind = r == -1 ? CG_LIMIT_BELOW : r == -2 ? CG_UNRESOLVED_BELOW : CG_RECURSION_BELOW;
  return CALLEE_FIGURES{0, OPEN_NONE, 0, Kind};
}

I32 _Walk(I32 Level, I64 Row, WALK* pWalk);

// Fills the row's figures from its callees (steps 3 to 5 of the walk).
void _WalkCallees(I32 Level, CALLGRAPH_ROW* p, const U64* paCallees, U32 NumCallees, WALK* pWalk) {
  I32 OpenMax = OPEN_NONE, CompleteMax = NumCallees > 0 ? OPEN_NONE : 0;
  U64 SizeMax = 0;
  U32 Kinds = 0, EndFlags = 0;
  for (U32 i = 0; i < NumCallees; ++i) {
    I64 t = (I32)(U32)paCallees[i];
    I32 r = _Walk(Level + 1, t, pWalk);
    CALLEE_FIGURES f;
    if (r < 0) {
      f = _CutFigures(r);
      if (OpenMax < 0) EndFlags |= f.Kinds << 3;
    } else {
      const CALLGRAPH_ROW* q = &G.paRows[t];
      f = CALLEE_FIGURES{q->MaxStackOpen, q->MaxStackComplete, q->MaxCodeSize, q->CgFlags};
      if (f.Open > OpenMax)
        EndFlags = f.Kinds & (CG_OPEN_RECURSION | CG_OPEN_UNRESOLVED | CG_OPEN_LIMIT);
    }
    CompleteMax = std::max(CompleteMax, f.Complete);
    SizeMax = std::max(SizeMax, f.Size);
    OpenMax = std::max(OpenMax, f.Open);
    Kinds |= f.Kinds;
  }
  I64 Own = p->OwnStack > 0 ? p->OwnStack : 0;
  I64 All = NumCallees > 0 ? std::max(CompleteMax, OpenMax) : 0;
  p->MaxStack = _Clamp(Own + All);
  p->MaxStackComplete = _Clamp(Own + CompleteMax);
  p->MaxStackOpen = _Clamp(Own + OpenMax);
  U64 FuncSize = p->FuncEnd - p->FuncStart;
  p->MaxCodeSize = SizeMax > ~0ull - FuncSize ? ~0ull : FuncSize + SizeMax;
  p->CgFlags = (Kinds & ~(U32)(CG_OPEN_RECURSION | CG_OPEN_UNRESOLVED | CG_OPEN_LIMIT)) + EndFlags;
}

// 0 when the row's figures are computed; -1 at the depth limit, -2 for no row, -3 for a
// recursion.
I32 _Walk(I32 Level, I64 Row, WALK* pWalk) {
  ++pWalk->Visits;
  pWalk->Deepest = std::max(pWalk->Deepest, Level);
  CALLGRAPH_ROW* p = _Row(Row);
  I32 Result = 0;
  if (Level > G.DepthLimit) {
    Result = -1;
  } else if (p == nullptr) {
    Result = -2;
  } else if (pWalk->pOnPath[Row]) {
    p->bRecursive = 1;
    Result = -3;
  } else if (!p->bDone) {
    // The callee list is built only for a row whose figures are computed here.
    U64* paCallees = nullptr;
    const U32 n = ELFP_CallGraphGetCallees((U32)Row, &paCallees);
    pWalk->pOnPath[Row] = 1;
    _WalkCallees(Level, p, paCallees, n, pWalk);
    p->bDone = 1;
    p->Levels = pWalk->Deepest - Level;
    pWalk->pOnPath[Row] = 0;
    free(paCallees);
  }
  return Result;
}

// ---- Stack usage from call frame instructions -------------------------------------------------

// The FDEs of the file a graph build reads, sorted by start address, so that each function's
// stack figure finds its FDE by a binary search, not a walk over all of them. Made only when no
// two FDEs overlap: the search then finds the one FDE the walk in file order would.
struct FDE_INDEX {
  const ELF_FILE* pFile = nullptr;      // the file indexed; null: no index
  std::vector<const DWARF_FDE*> Sorted; // FDEs with a range, by start address
};
FDE_INDEX _FdeIndex;

void _IndexFdes(const ELF_FILE* pFile) {
  _FdeIndex = FDE_INDEX{};
  if (pFile == nullptr || pFile->paFdes == nullptr) return;
  std::vector<const DWARF_FDE*> Sorted;
  Sorted.reserve(pFile->NumFdes);
  for (U32 i = 0; i < pFile->NumFdes; ++i) {
    const DWARF_FDE* p = (const DWARF_FDE*)pFile->paFdes[i];
    if (p != nullptr && p->AddressRange != 0) Sorted.push_back(p);
  }
  std::stable_sort(Sorted.begin(), Sorted.end(), [](const DWARF_FDE* a, const DWARF_FDE* b) {
    return a->InitialLocation < b->InitialLocation;
  });
  for (size_t i = 1; i < Sorted.size(); ++i) {
    if (Sorted[i]->InitialLocation - Sorted[i - 1]->InitialLocation < Sorted[i - 1]->AddressRange)
      return; // overlapping FDEs: the walk's order decides, so there is no index
  }
  _FdeIndex.pFile = pFile;
  _FdeIndex.Sorted = std::move(Sorted);
}

// The FDE of the file that covers the PC; null. A function without call frame information is
// no error here, so the library's reporting search is not used.
const DWARF_FDE* _FindFde(const ELF_FILE* pFile, U64 Pc) {
  if (pFile != nullptr && pFile == _FdeIndex.pFile) {
    const auto& v = _FdeIndex.Sorted;
    auto It = std::upper_bound(v.begin(), v.end(), Pc,
                               [](U64 a, const DWARF_FDE* p) { return a < p->InitialLocation; });
    if (It == v.begin()) return nullptr;
    const DWARF_FDE* p = *(It - 1);
    return Pc - p->InitialLocation < p->AddressRange ? p : nullptr;
  }
  for (U32 i = 0; pFile->paFdes != nullptr && i < pFile->NumFdes; ++i) {
    const DWARF_FDE* p = (const DWARF_FDE*)pFile->paFdes[i];
    if (p != nullptr && Pc >= p->InitialLocation && Pc - p->InitialLocation < p->AddressRange) {
      return p;
    }
  }
  return nullptr;
}

// The CFA offset an op sets (32-bit arithmetic); false for ops that leave it.
bool _CfaOffsetOf(const DWARF_CFA_OP& Op, I64 DataAlign, I32* pOffset) {
  switch (Op.Opcode) {
  case DW_CFA_def_cfa:
  case DW_CFA_def_cfa_offset:
    *pOffset = (I32)(U32)Op.Value;
    return true;
  case DW_CFA_def_cfa_sf:
  case DW_CFA_def_cfa_offset_sf:
    *pOffset = (I32)(U32)(Op.Value * (U64)DataAlign);
    return true;
  default:
    return false;
  }
}

} // namespace

// ---- Build and release --------------------------------------------------------------------------

I32 ELFP_BuildCallGraph(ELF_FILE* pFile, const CALLGRAPH_OPS* pOps) {
  _ELFP_FreeCallGraph();
  if (pFile == nullptr) return -1;
  if (pOps != nullptr) G.Ops = *pOps;
  G.pFile = pFile;
  G.DepthLimit = DEPTH_LIMIT;
  G.LastWalkedRow = -1;
  // The index lives for the build only: the file's FDEs stay as they are while it runs.
  struct DROP_INDEX {
    ~DROP_INDEX() { _FdeIndex = FDE_INDEX{}; }
  } DropIndex;
  _IndexFdes(pFile);
  // The map covers the symbols of the graph's file, whose symbol indexes the rows hold.
  if (!_InitRows(ELFP_GetNumFuncSyms(pFile), ELFP_GetNumElfSyms(pFile))) {
    _ELFP_FreeCallGraph();
    return 0;
  }
  _Scan();
  _SetRoots();
  return 0;
}

void _ELFP_FreeCallGraph() {
  for (U32 i = 0; G.paRows != nullptr && i < G.NumRows; ++i)
    _FreeLists(&G.paRows[i]);
  free(G.paRows);
  free(G.paSymToRow);
  G.paRows = nullptr;
  G.paSymToRow = nullptr;
  G.NumRows = G.NumRoots = G.NumSymToRow = 0;
  G.Ops = CALLGRAPH_OPS{};
}

I32 ELFP_CallGraphRowOfSym(U64 SymIndex) {
  if (SymIndex >= G.NumSymToRow) return -1;
  U32 Row = G.paSymToRow[SymIndex];
  return Row < G.NumRows ? (I32)Row : -1;
}

// ---- Queries ------------------------------------------------------------------------------------

U32 ELFP_CallGraphGetCallees(U32 Row, U64** ppaList) {
  const CALLGRAPH_ROW* p = _Row(Row);
  if (ppaList == nullptr) return 0;
  *ppaList = nullptr;
  if (p == nullptr || p->Callees.NumItems == 0) return 0;
  auto pfIndirect = G.Ops.pfGetIndirectTargets;
  U64 Total = 0;
  for (U64 i = 0; i < p->Callees.NumItems; ++i) {
    U32 k = 0;
    if (ELFP_CallGraphRowOfSym((U32)p->Callees.paItems[i]) < 0 && pfIndirect != nullptr) {
      k = pfIndirect(Row, (U32)i, 0, nullptr);
    }
    Total += k > 0 ? k : 1;
  }
  if (Total > 0xFFFFFFFFull) return 0;
  U64* pa = (U64*)malloc(Total * sizeof(U64));
  if (pa == nullptr) return 0;
  U64 n = 0;
  for (U64 i = 0; i < p->Callees.NumItems && n < Total; ++i) {
    I32 r = ELFP_CallGraphRowOfSym((U32)p->Callees.paItems[i]);
    U32 k = 0;
    if (r < 0 && pfIndirect != nullptr) {
      k = std::min<U64>(pfIndirect(Row, (U32)i, (U32)(Total - n), pa + n), Total - n);
    }
    if (k > 0) {
      n += k;
    } else {
      pa[n++] = r >= 0 ? (U64)r : UNRESOLVED;
    }
  }
  *ppaList = pa;
  return (U32)n;
}

I32 ELFP_CallGraphGetDepth(I32 Row) {
  if (G.NumRows == 0) return 0;
  WALK Walk = {0, 0, (U8*)calloc(G.NumRows, 1)};
  if (Walk.pOnPath == nullptr) return -1;
  _Walk(0, Row, &Walk);
  free(Walk.pOnPath);
  return 0;
}

I32 ELFP_CallGraphPickCallee(U32 Row, CALLGRAPH_METRIC_FUNC* pfMetric, U32 ExcludeCount,
                             const U32* paExclude) {
  const CALLGRAPH_ROW* p = _Row(Row);
  if (p == nullptr || pfMetric == nullptr) return -1;
  I32 Best = -1, BestMetric = -1;
  for (U64 i = 0; i < p->Callees.NumItems; ++i) {
    I32 r = ELFP_CallGraphRowOfSym((U32)p->Callees.paItems[i]);
    I32 m = pfMetric(r);
    bool Excluded =
        paExclude != nullptr && r >= 0 &&
        std::find(paExclude, paExclude + ExcludeCount, (U32)r) != paExclude + ExcludeCount;
    if (Excluded || m < 0 || m <= BestMetric) continue;
    Best = (I32)i;
    BestMetric = m;
  }
  return Best;
}

I32 ELFP_CallGraphFollowMax(U32 Row, CALLGRAPH_METRIC_FUNC* pfMetric, U8 Level, U32* pVisits,
                            U32 MaxLevels, U32* paPath) {
  I32 Steps = 0;
  U32 Visits = 0;
  U32* pV = pVisits != nullptr ? pVisits : &Visits;
  I64 Cur = Row;
  while (_ValidRow(Cur) && paPath != nullptr && Level < MaxLevels && Level < 255 &&
         *pV <= MAX_VISITS) {
    I32 Pos = ELFP_CallGraphPickCallee((U32)Cur, pfMetric, Level, paPath);
    if (Pos < 0) break;
    Cur = ELFP_CallGraphRowOfSym((U32)G.paRows[Cur].Callees.paItems[Pos]);
    paPath[Level++] = (U32)Cur;
    ++*pV;
    ++Steps;
  }
  return Steps;
}

I32 ELFP_CallGraphFindPath(U32 Row, U32 Target, U8 Level, U32* pVisits, U32 MaxLen, U32* paPath) {
  const CALLGRAPH_ROW* p = _Row(Row);
  if (p == nullptr || paPath == nullptr || pVisits == nullptr || MaxLen == 0) return 0;
  if (Row == Target) {
    if (Level == 0) paPath[0] = Row;
    return Level + 1;
  }
  if ((U32)Level + 1 >= MaxLen || Level >= 254 || *pVisits > MAX_VISITS) return 0;
  for (U64 i = 0; i < p->Callees.NumItems; ++i) {
    I32 t = ELFP_CallGraphRowOfSym((U32)p->Callees.paItems[i]);
    if (t < 0 || (U32)t == Row) continue;
    ++*pVisits;
    I32 r = ELFP_CallGraphFindPath((U32)t, Target, Level + 1, pVisits, MaxLen, paPath);
    if (r <= 0) continue;
    paPath[Level + 1] = (U32)t;
    if (Level == 0) paPath[0] = Row;
    return r;
  }
  return 0;
}

// ---- Stack usage --------------------------------------------------------------------------------

I32 ELFP_GetStackUsageAt(U64 Addr) {
  if (!_ELFP_IsFileOpen(G.pFile)) return -1;
  return _ELFP_GetCfaMaxOffset(G.pFile, _Active() ? ELFP_UnrelocateAddr(Addr, 0) : Addr);
}

I32 _ELFP_GetCfaMaxOffset(ELF_FILE* pFile, U64 Pc) {
  if (!_ELFP_IsKnown(pFile) || Pc == ~0ull) return -1;
  const DWARF_FDE* pFde = _FindFde(pFile, Pc);
  if (pFde == nullptr) return -1;
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  if (_dwarf_frame_decode_inst(pFde->pDebug, pFde->pInst, pFde->InstLen, &paOps, &NumOps) != 0) {
    return -1;
  }
  I64 DataAlign = pFde->pCie != nullptr ? pFde->pCie->DataAlignFactor : 1;
  I64 Min = 0, Max = 0;
  for (U64 i = 0; i < NumOps; ++i) {
    I32 Offset;
    if (!_CfaOffsetOf(paOps[i], DataAlign, &Offset)) continue;
    Min = std::min<I64>(Min, Offset);
    Max = std::max<I64>(Max, Offset);
  }
  free(paOps);
  return _Clamp(std::max(-Min, Max));
}
