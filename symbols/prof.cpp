// Code profile statistics: the count arrays, the cached range figures and the markers.
#include "symbols/prof_priv.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "core/coreif.h"
#include "core/inststat.h"
#include "core/log.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "symbols/code_priv.h"
#include "symbols/symdb.h"

namespace {

// The exception-return values of 32-bit cores are no instruction addresses.
const U64 EXC_RETURN_FIRST = 0xFFFFFFF0ull;
const U64 EXC_RETURN_LAST = 0xFFFFFFFFull;

struct RANGE_KEY {
  U64 Start; // first address
  U64 End;   // first address after the range
  bool operator==(const RANGE_KEY& o) const { return Start == o.Start && End == o.End; }
};
// Ranges that lie near each other hash near each other: the start's 16-byte block in the low
// bits, the end only above them, so that a walk over the program's functions in address order
// finds their entries in few spans of the table, in the order they were entered. The start's
// place in its block picks one of 16 streams far apart: ranges that start a few bytes apart,
// as a function's lines do, would otherwise pile up on one bucket and make the table's probing
// quadratic.
size_t qHash(const RANGE_KEY& Key, size_t Seed = 0) noexcept {
  const size_t Stream = (size_t)(Key.Start & 15) * 0x9E3779B9u;
  return ((size_t)(Key.Start >> 4) + Stream + ((size_t)Key.End << 40)) ^ Seed;
}

// A cached PROF_RANGE_FIGURES in fewer bytes, so that a pass over every function's set
// touches less memory: the counts of addresses and lines fit 32 bits (a set is made only for a
// range within PROF_MAX_SIZE, and a figure that does not fit is not cached), and the run count
// follows from the two sums.
struct FIGURE_RECORD {
  U64 FetchCount;        // PROF_RANGE_FIGURES::FetchCount
  U64 NotExecCount;      // NotExecCount
  U64 FirstFetchCount;   // FirstFetchCount
  U32 CoveredInsts;      // CoveredInsts
  U32 OneWayConds;       // OneWayConds
  U32 CoveredLines;      // CoveredLines
  U32 PartialLines;      // PartialLines
  U32 DataFetchedInsts;  // DataFetchedInsts, when HasDataFigures
  U32 DataExecutedLines; // DataExecutedLines, when HasDataFigures
  bool HasDataFigures;   // HasDataFigures
};
static_assert(sizeof(FIGURE_RECORD) <= 56, "a cached set stays below the width it replaced");

bool _Fits32(U64 v) {
  return v <= UINT32_MAX;
}

struct PROF_STATE {
  INSTSTAT_ARRAY* apTables[PROF_NUM_TABLES] = {};  // null while absent
  QHash<RANGE_KEY, U64> aCaches[PROF_NUM_FIGURES]; // cached figures
  QHash<RANGE_KEY, FIGURE_RECORD> FigureSets;      // cached PROF_GetRangeFigures answers
  ITREE Tree = {};                                 // the cached ranges as [Start, End]
  QSet<RANGE_KEY> InTree;                          // the ranges entered into the tree
  ITREE_LIST Results = {};                         // results of the last tree query
  U64 NumResets = 0;                               // PROF_Reset calls so far
};
PROF_STATE g_Prof;
std::atomic<PROF_EXCLUDE_FUNC*> g_pfExclude{nullptr};

U64 _MinInstLen() {
  return std::max<U32>(Core::Info.MinInstLen, 1);
}

bool _Wants64() {
  return Core::Info.CodeAddrSize >= 5;
}

// Re-creates the arrays with their counts and stamps when a core with another address size
// has been set up since they were made. An array that cannot be re-created stays as it is.
// Called once per query or update; the per-address helpers below read the arrays as they are.
void _FollowAddrSize() {
  if (g_Prof.apTables[0] == nullptr || Core::Info.CodeAddrSize == 0) return;
  if (INSTSTAT_Is64(g_Prof.apTables[0]) == _Wants64()) return;
  for (INSTSTAT_ARRAY*& pOld : g_Prof.apTables) {
    INSTSTAT_ARRAY* pNew = INSTSTAT_Create((int)Core::Info.CodeAddrSize);
    if (pNew == nullptr) continue;
    if (INSTSTAT_AddArray(pNew, pOld) != 0) {
      INSTSTAT_Destroy(pNew);
      continue;
    }
    INSTSTAT_SetStamp(pNew, INSTSTAT_GetStamp(pOld));
    INSTSTAT_Destroy(pOld);
    pOld = pNew;
  }
  PROF_ClearCaches();
}

INSTSTAT_ARRAY* _Table(int Table) {
  _FollowAddrSize();
  return g_Prof.apTables[Table];
}

// F (Fetch) or N of an address.
U64 _Sum(bool Fetch, U64 Addr) {
  const INSTSTAT_ARRAY* pMain = g_Prof.apTables[Fetch ? PROF_FETCH : PROF_NOT_EXEC];
  if (pMain == nullptr || Addr == ~0ull) return 0;
  const INSTSTAT_ARRAY* pLoaded = g_Prof.apTables[Fetch ? PROF_LOADED_FETCH : PROF_LOADED_NOT_EXEC];
  return INSTSTAT_Get(pMain, Addr) + (pLoaded ? INSTSTAT_Get(pLoaded, Addr) : 0);
}

int _State(U64 F, U64 N) {
  if (F == 0) return PROF_NOT_FETCHED;
  if (N >= F) return PROF_NEVER_EXECUTED;
  return N == 0 ? PROF_ALWAYS_EXECUTED : PROF_PARTLY_EXECUTED;
}

bool _IsConditional(U64 Addr) {
  INST_INFO Info;
  return Core::GetInstInfo(Addr, &Info) == 0 && (Info.Flags & CORE_INST_CONDITIONAL) != 0;
}

// Covered: executed and not executed, or always executed and no conditional (which would have
// gone one way only).
bool _IsCoveredAs(int State, bool Conditional) {
  return State == PROF_PARTLY_EXECUTED || (State == PROF_ALWAYS_EXECUTED && !Conditional);
}

bool _IsCovered(int State, U64 Addr) {
  return _IsCoveredAs(State, State == PROF_ALWAYS_EXECUTED && _IsConditional(Addr));
}

int _ExecState(U64 Addr) {
  return _State(_Sum(true, Addr), _Sum(false, Addr));
}

bool _IsInstCovered(U64 Addr) {
  return _IsCovered(_ExecState(Addr), Addr);
}

// The lines of the addresses of an upward walk: an analysed code address has the line of its
// source location or of the last valid one before it in the walk; others, and any while there
// is none, have 0.
class CCodeLineWalk {
public:
  // An upward walk that ends before End: the source locations are read as runs of a window of
  // addresses from the code address asked for, and followed by a cursor instead of searching
  // the address table for each address. The window keeps a walk over a wide range with few
  // code addresses from reading the locations of all of it.
  explicit CCodeLineWalk(U64 End) : m_End(End) {}
  U32 LineOf(U64 Addr) {
    if (Core::IsDataAddr(Addr) || !Core::IsInstAnalyzed(Addr)) return 0;
    return CodeLineOf(Addr);
  }
  // LineOf of an address the caller found to be analysed code.
  U32 CodeLineOf(U64 Addr) {
    if (Addr - m_RunStart >= m_RunSize && !_FindRun(Addr)) {
      const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
      if (Loc.IsValid()) m_Line = Loc.Line;
      return m_Line;
    }
    if (m_RunLine) m_Line = m_RunLine;
    return m_Line;
  }

private:
  static constexpr U64 WINDOW = 4096; // bytes of addresses whose runs are read at once

  // Whether a run of the window holds the address: it becomes the current run, whose line
  // m_RunLine is (0 for an invalid location: a valid one has a line). Else there is none.
  bool _FindRun(U64 Addr) {
    m_RunSize = 0;
    while (m_Next < m_Runs.size() && Addr >= m_Runs[m_Next].Range.Start &&
           Addr - m_Runs[m_Next].Range.Start >= m_Runs[m_Next].Range.Size)
      ++m_Next;
    if (m_Next >= m_Runs.size() && Addr < m_End) {
      m_Runs = ELF_GetRangeSrcLocRuns({Addr, std::min<U64>(m_End - Addr, WINDOW)});
      m_Next = 0;
    }
    if (m_Next >= m_Runs.size() || Addr < m_Runs[m_Next].Range.Start) return false;
    const ELF_LOC_RUN& Run = m_Runs[m_Next];
    m_RunStart = Run.Range.Start;
    m_RunSize = Run.Range.Size;
    m_RunLine = Run.Loc.IsValid() ? Run.Loc.Line : 0;
    return true;
  }

  U64 m_End;                       // the end of the walk's range
  std::vector<ELF_LOC_RUN> m_Runs; // the source locations of the window, in address order
  size_t m_Next = 0;               // the run at or after the last address asked for
  U32 m_Line = 0;                  // the last valid line of the walk
  U64 m_RunStart = 0;              // the current run (run m_Next): its first address,
  U64 m_RunSize = 0;               // its size (0: none)
  U32 m_RunLine = 0;               // and its line, 0 when its location is invalid
};

// Core::IsDataAddr of the addresses of an upward walk, asked once per run of addresses that
// share the answer.
class CDataRunWalk {
public:
  bool IsData(U64 Addr) {
    if (Addr < m_First || Addr > m_Last) {
      m_First = Addr;
      m_Data = Core::IsDataAddrRun(Addr, &m_Last);
    }
    return m_Data;
  }

private:
  U64 m_First = 1, m_Last = 0; // the run of the last answer; none at first
  bool m_Data = false;
};

// _IsConditional of an address whose instruction-info flags were read with its analysis;
// FromCache: Core::InstInfoFromCache, taken once per walk.
bool _IsConditionalOf(U64 Addr, bool Analysed, I32 Flags, bool FromCache) {
  if (Analysed && FromCache) return (Flags & CORE_INST_CONDITIONAL) != 0;
  return _IsConditional(Addr);
}

// Core::IsInstAnalyzed of the addresses of an upward walk, with each analysed record's flags,
// read from the instruction-info cache a block of records at a time.
class CInstReader {
public:
  explicit CInstReader(U64 End) : m_End(End) {}
  bool IsAnalyzed(U64 Addr, I32* pFlags) {
    const U64 Index = Addr >> 1;
    if (Index - m_First >= m_Num) _Fill(Index);
    const U64 i = Index - m_First;
    *pFlags = m_aFlags[i];
    return m_aSize[i] != 0;
  }

private:
  enum : U64 { BLOCK = 256 }; // records
  void _Fill(U64 Index) {
    m_First = Index;
    m_Num = std::min<U64>(BLOCK, ((m_End - 1) >> 1) - Index + 1);
    Core::GetAnalyzedSizes(Index << 1, (U32)m_Num, m_aSize, m_aFlags);
  }
  U64 m_End;       // first address after the walk
  U64 m_First = 0; // index of the first record read
  U64 m_Num = 0;   // records read
  U32 m_aSize[BLOCK];
  I32 m_aFlags[BLOCK];
};

// Calls f(a, line) for the analysed code addresses of [Start, End) that have a line.
template <typename F> void _ForEachCodeLine(U64 Start, U64 End, F f) {
  CCodeLineWalk Walk(End);
  _CODE_ForEachAlignedAddr(Start, End, [&](U64 a) {
    if (const U32 Line = Walk.LineOf(a)) f(a, Line);
  });
}

// Enters [Start, End) into the tree once: its intervals stay there until the caches are
// cleared. False when it cannot be entered (its figures are then not cached).
bool _EnterTree(U64 Start, U64 End) {
  if (g_Prof.InTree.contains({Start, End})) return true;
  if (ITREE_Insert(&g_Prof.Tree, Start, End) != 0) return false;
  g_Prof.InTree.insert({Start, End});
  return true;
}

// Caches a figure of [Start, End) when the range is wider than 4 bytes and can be found again
// through the tree.
void _Cache(int Figure, U64 Start, U64 End, U64 Value) {
  if (End - Start <= 4 || !_EnterTree(Start, End)) return;
  g_Prof.aCaches[Figure].insert({Start, End}, Value);
}

// F and N of the addresses of one upward walk, read from the arrays a block of counters at a
// time instead of one address at a time. A 32-bit array's block reads stop at the top of its
// address space while its single reads wrap, so addresses above it are read singly.
class CCountReader {
public:
  explicit CCountReader(U64 End) : m_End(End) {
    for (const INSTSTAT_ARRAY* p : g_Prof.apTables)
      m_Any32 |= p != nullptr && !INSTSTAT_Is64(p);
  }
  void Get(U64 Addr, U64* pF, U64* pN) {
    const U64 Index = Addr >> 1;
    if (Index - m_First >= m_Num && !_Fill(Addr)) {
      *pF = _Sum(true, Addr);
      *pN = _Sum(false, Addr);
      return;
    }
    const U64 i = Index - m_First;
    *pF = m_aBuf[PROF_FETCH][i] + m_aBuf[PROF_LOADED_FETCH][i];
    *pN = m_aBuf[PROF_NOT_EXEC][i] + m_aBuf[PROF_LOADED_NOT_EXEC][i];
  }

private:
  enum : U64 { BLOCK = 256, LIMIT_32 = 1ull << 31 }; // counters
  // Reads the counters from the address's on, up to the walk's end; false when it is read
  // singly.
  bool _Fill(U64 Addr) {
    const U64 Index = Addr >> 1;
    U64 Num = std::min<U64>(BLOCK, ((m_End - 1) >> 1) - Index + 1);
    if (m_Any32) {
      if (Index >= LIMIT_32) return false;
      Num = std::min(Num, LIMIT_32 - Index);
    }
    m_First = Index;
    m_Num = Num;
    for (int t = 0; t < PROF_NUM_TABLES; t++)
      INSTSTAT_GetRange(g_Prof.apTables[t], Index << 1, Num, m_aBuf[t]);
    // An address's sum is 0 while its table's own array is absent, whatever was loaded.
    for (int t : {PROF_FETCH, PROF_NOT_EXEC}) {
      if (g_Prof.apTables[t] != nullptr) continue;
      const int Loaded = t == PROF_FETCH ? PROF_LOADED_FETCH : PROF_LOADED_NOT_EXEC;
      std::fill(m_aBuf[Loaded], m_aBuf[Loaded] + Num, 0);
    }
    return true;
  }
  U64 m_End; // first address after the walk
  bool m_Any32 = false;
  U64 m_First = 0; // index of the first counter read
  U64 m_Num = 0;   // counters read
  U64 m_aBuf[PROF_NUM_TABLES][BLOCK];
};

// The addresses and covered addresses of a run of addresses of one line, and whether one of
// them was fetched.
struct LINE_RUN {
  U32 Line;
  U64 NumAddrs;
  U64 NumCovered;
  bool Fetched;
};

// The fully and partly covered lines of a walk's runs (sorted here by line).
void _CountLines(std::vector<LINE_RUN>& Runs, PROF_RANGE_FIGURES* pFigs) {
  std::sort(Runs.begin(), Runs.end(),
            [](const LINE_RUN& a, const LINE_RUN& b) { return a.Line < b.Line; });
  for (size_t i = 0; i < Runs.size();) {
    LINE_RUN Sum = Runs[i];
    for (i++; i < Runs.size() && Runs[i].Line == Sum.Line; i++) {
      Sum.NumAddrs += Runs[i].NumAddrs;
      Sum.NumCovered += Runs[i].NumCovered;
      Sum.Fetched |= Runs[i].Fetched;
    }
    pFigs->CoveredLines += Sum.NumCovered != 0 && Sum.NumCovered == Sum.NumAddrs;
    pFigs->PartialLines += Sum.Fetched && Sum.NumCovered < Sum.NumAddrs;
  }
}

// All range figures of [Start, End) in one walk; the caller checked the range and the table.
PROF_RANGE_FIGURES _ComputeFigures(U64 Start, U64 End) {
  PROF_RANGE_FIGURES Figs;
  const bool Lines = End != Start && Core::PluginLoaded;
  const U64 e = End == Start ? Start + _MinInstLen() : End;
  static std::vector<LINE_RUN> s_Runs; // kept for its capacity (GUI thread only)
  s_Runs.clear();
  CCountReader Counts(e);
  CCodeLineWalk Walk(e);
  CDataRunWalk Data;
  CInstReader Insts(e);
  const bool FromCache = Core::InstInfoFromCache();
  U64 FetchCount = 0, NotExecCount = 0, CoveredInsts = 0, OneWayConds = 0; // kept in registers
  _CODE_ForEachAlignedAddr(Start, e, [&](U64 a) {
    U64 F, N;
    Counts.Get(a, &F, &N);
    FetchCount += F;
    NotExecCount += N;
    const int State = _State(F, N);
    const bool OneWay = State == PROF_NEVER_EXECUTED || State == PROF_ALWAYS_EXECUTED;
    const bool Code = Lines && !Data.IsData(a);
    // One read of the instruction-info record answers both questions of the address.
    I32 Flags = 0;
    const bool Analysed = (OneWay || Code) && Insts.IsAnalyzed(a, &Flags);
    const bool Cond = OneWay && _IsConditionalOf(a, Analysed, Flags, FromCache);
    const bool Covered = _IsCoveredAs(State, Cond);
    CoveredInsts += Covered;
    OneWayConds += Cond;
    const U32 Line = Code && Analysed ? Walk.CodeLineOf(a) : 0;
    if (Line == 0) return;
    if (s_Runs.empty() || s_Runs.back().Line != Line) s_Runs.push_back({Line, 0, 0, false});
    LINE_RUN& Run = s_Runs.back();
    Run.NumAddrs++;
    Run.NumCovered += Covered;
    Run.Fetched |= F != 0;
  });
  Figs.FetchCount = FetchCount;
  Figs.NotExecCount = NotExecCount;
  Figs.CoveredInsts = CoveredInsts;
  Figs.OneWayConds = OneWayConds;
  Figs.RunCount = NotExecCount > FetchCount ? 0 : FetchCount - NotExecCount;
  Figs.FirstFetchCount = _Sum(true, Start); // read with the walk's first block
  _CountLines(s_Runs, &Figs);
  return Figs;
}

// The common frame of the cached range figures.
template <typename F> U64 _RangeFigure(int Figure, int Table, U64 Start, U64 End, F Compute) {
  if (_Table(Table) == nullptr || Start == ~0ull || End < Start) return 0;
  if (!_PROF_CheckSizeLimit(End - Start)) return 0;
  const bool Lines = Figure == PROF_FIG_COVERED_LINES || Figure == PROF_FIG_PARTIAL_LINES;
  if (Lines && (End == Start || !Core::PluginLoaded)) return 0;
  if (End == Start) End = Start + _MinInstLen();
  auto It = g_Prof.aCaches[Figure].constFind({Start, End});
  if (It != g_Prof.aCaches[Figure].constEnd()) return *It;
  const U64 Value = Compute(End);
  _Cache(Figure, Start, End, Value);
  return Value;
}

bool _IsBadRange(const CAddrRange& r) {
  return r.Start == ~0ull || (r.Start == 0 && r.Size == 0);
}

// Markers of the profile colours.
bool _Marker(bool GoodFirst, bool Split, PROF_MARKER* pMarker) {
  const I32 First = GoodFirst ? COLOR_EXEC_PROFILE_GOOD_INSTR : COLOR_EXEC_PROFILE_BAD_INSTR;
  const I32 Second = GoodFirst ? COLOR_EXEC_PROFILE_BAD_INSTR : COLOR_EXEC_PROFILE_GOOD_INSTR;
  *pMarker = {First, Split ? Second : First};
  return true;
}

} // namespace

bool _PROF_IsCached(int Figure, U64 Start, U64 End) {
  return g_Prof.aCaches[Figure].contains({Start, End});
}

const ITREE* _PROF_GetTree() {
  return &g_Prof.Tree;
}

bool _PROF_CheckSizeLimit(U64 Num) {
  if (Num <= PROF_MAX_SIZE) return true;
  LOG_Warning("code profile analysis aborted prematurely: byte size limit exceeded");
  return false;
}

void _PROF_DropDerived(U64 Addr) {
  ITREE_EmptyList(&g_Prof.Results);
  ITREE_Query(g_Prof.Tree.pRoot, Addr, Addr, &g_Prof.Results);
  for (U64 i = 0; i < g_Prof.Results.NumItems; i++) {
    const ITREE_INTERVAL& r = g_Prof.Results.paItems[i];
    if (Addr >= r.End) continue;
    for (QHash<RANGE_KEY, U64>& Cache : g_Prof.aCaches)
      Cache.remove({r.Start, r.End});
    g_Prof.FigureSets.remove({r.Start, r.End});
  }
}

void PROF_SetExcludeFunc(PROF_EXCLUDE_FUNC* pfExclude) {
  g_pfExclude = pfExclude;
}

bool PROF_ExcludeTest(U64 Addr) {
  PROF_EXCLUDE_FUNC* pf = g_pfExclude.load();
  return pf != nullptr && Addr != ~0ull && pf(Addr);
}

//
// Recording and reset
//

void PROF_Init() {
  PROF_Exit();
  for (INSTSTAT_ARRAY*& p : g_Prof.apTables)
    p = INSTSTAT_Create((int)Core::Info.CodeAddrSize);
  PROF_Reset();
}

void PROF_Exit() {
  PROF_ClearCaches();
  for (INSTSTAT_ARRAY*& p : g_Prof.apTables) {
    if (p) INSTSTAT_Destroy(p);
    p = nullptr;
  }
}

INSTSTAT_ARRAY* PROF_GetTable(int Table) {
  return Table >= 0 && Table < PROF_NUM_TABLES ? _Table(Table) : nullptr;
}

void PROF_AddFetches(U32 NumAddrs, const U64* paAddrs) {
  INSTSTAT_ARRAY* pFetch = _Table(PROF_FETCH);
  if (pFetch == nullptr || paAddrs == nullptr || !_PROF_CheckSizeLimit(NumAddrs)) return;
  U64 NumCounted = 0;
  for (U32 i = 0; i < NumAddrs; i++) {
    const U64 a = paAddrs[i];
    if (a >= EXC_RETURN_FIRST && a <= EXC_RETURN_LAST) continue;
    if (INSTSTAT_Increment(pFetch, a) != 0) continue;
    _PROF_DropDerived(a);
    NumCounted++;
  }
  INSTSTAT_SetStamp(pFetch, INSTSTAT_GetStamp(pFetch) + NumCounted);
}

void PROF_SetCounts(U64 First, U32 Num, U64 FetchTotal, U64 NotExecTotal, const U64* paFetchCounts,
                    const U64* paNotExecCounts) {
  INSTSTAT_ARRAY* pFetch = _Table(PROF_FETCH);
  INSTSTAT_ARRAY* pNotExec = g_Prof.apTables[PROF_NOT_EXEC];
  if (First == ~0ull || Num == 0 || !_PROF_CheckSizeLimit(Num)) return;
  if (!pFetch || !pNotExec || !paFetchCounts || !paNotExecCounts) return;
  INSTSTAT_SetStamp(pFetch, FetchTotal);
  INSTSTAT_SetStamp(pNotExec, NotExecTotal);
  const U64 Step = _CODE_Align();
  for (U32 i = 0; i < Num; i++) {
    const U64 a = First + i * Step;
    bool Changed = false;
    if (INSTSTAT_Get(pFetch, a) != paFetchCounts[i]) {
      Changed |= INSTSTAT_Set(pFetch, a, paFetchCounts[i]) == 0;
    }
    if (INSTSTAT_Get(pNotExec, a) != paNotExecCounts[i]) {
      Changed |= INSTSTAT_Set(pNotExec, a, paNotExecCounts[i]) == 0;
    }
    if (Changed) _PROF_DropDerived(a);
  }
}

void PROF_Reset() {
  static const int s_aOrder[] = {PROF_NOT_EXEC, PROF_FETCH, PROF_LOADED_NOT_EXEC,
                                 PROF_LOADED_FETCH};
  for (int t : s_aOrder) {
    INSTSTAT_ARRAY* p = g_Prof.apTables[t];
    if (p == nullptr) continue;
    INSTSTAT_SetStamp(p, 0);
    INSTSTAT_Clear(p);
  }
  PROF_ClearCaches();
  g_Prof.NumResets++;
}

U64 PROF_GetResetCount() {
  return g_Prof.NumResets;
}

void PROF_ClearCaches() {
  for (QHash<RANGE_KEY, U64>& Cache : g_Prof.aCaches)
    Cache.clear();
  g_Prof.FigureSets.clear();
  ITREE_FreeNode(g_Prof.Tree.pRoot);
  g_Prof.Tree = ITREE{};
  g_Prof.InTree.clear();
  ITREE_EmptyList(&g_Prof.Results);
}

//
// Queries
//

U64 PROF_GetTotalFetchCount() {
  const INSTSTAT_ARRAY* pFetch = _Table(PROF_FETCH);
  const INSTSTAT_ARRAY* pLoaded = g_Prof.apTables[PROF_LOADED_FETCH];
  return (pFetch ? INSTSTAT_GetStamp(pFetch) : 0) + (pLoaded ? INSTSTAT_GetStamp(pLoaded) : 0);
}

U64 PROF_GetCount(int Table, U64 Addr) {
  _FollowAddrSize();
  return _Sum(Table != PROF_NOT_EXEC, Addr);
}

U64 PROF_GetExecCount(U64 Addr) {
  _FollowAddrSize();
  const U64 F = _Sum(true, Addr), N = _Sum(false, Addr);
  return N > F ? 0 : F - N;
}

int PROF_GetExecState(U64 Addr) {
  _FollowAddrSize();
  return _ExecState(Addr);
}

bool PROF_IsInstCovered(U64 Addr) {
  _FollowAddrSize();
  return _IsInstCovered(Addr);
}

U64 PROF_GetRangeFetchCount(U64 Start, U64 End) {
  return _RangeFigure(PROF_FIG_FETCH_SUM, PROF_FETCH, Start, End, [&](U64 e) {
    U64 Sum = 0;
    _CODE_ForEachAlignedAddr(Start, e, [&](U64 a) { Sum += _Sum(true, a); });
    return Sum;
  });
}

U64 PROF_GetRangesFetchCount(const QAddrRanges& Ranges) {
  U64 Sum = 0;
  for (const CAddrRange& r : Ranges)
    Sum += PROF_GetRangeFetchCount(r.Start, r.End());
  return Sum;
}

U64 PROF_GetRangeNotExecCount(U64 Start, U64 End) {
  return _RangeFigure(PROF_FIG_NOT_EXEC_SUM, PROF_NOT_EXEC, Start, End, [&](U64 e) {
    U64 Sum = 0;
    _CODE_ForEachAlignedAddr(Start, e, [&](U64 a) { Sum += _Sum(false, a); });
    return Sum;
  });
}

U64 PROF_GetRangeRunCount(U64 Start, U64 End) {
  const U64 F = PROF_GetRangeFetchCount(Start, End);
  const U64 N = PROF_GetRangeNotExecCount(Start, End);
  return N > F ? 0 : F - N;
}

U64 PROF_GetRangeCoveredInstCount(U64 Start, U64 End) {
  return _RangeFigure(PROF_FIG_COVERED_INSTS, PROF_FETCH, Start, End, [&](U64 e) {
    U64 Num = 0;
    _CODE_ForEachAlignedAddr(Start, e, [&](U64 a) { Num += _IsInstCovered(a); });
    return Num;
  });
}

U64 PROF_GetRangeOneWayCondCount(U64 Start, U64 End) {
  return _RangeFigure(PROF_FIG_ONE_WAY_CONDS, PROF_FETCH, Start, End, [&](U64 e) {
    U64 Num = 0;
    _CODE_ForEachAlignedAddr(Start, e, [&](U64 a) {
      const int State = _ExecState(a);
      if ((State == PROF_NEVER_EXECUTED || State == PROF_ALWAYS_EXECUTED) && _IsConditional(a))
        Num++;
    });
    return Num;
  });
}

U64 PROF_GetRangeCoveredLineCount(U64 Start, U64 End) {
  return _RangeFigure(PROF_FIG_COVERED_LINES, PROF_FETCH, Start, End, [&](U64 e) {
    std::map<U32, std::pair<U64, U64>> Lines; // line -> addresses, covered addresses
    _ForEachCodeLine(Start, e, [&](U64 a, U32 Line) {
      auto& Counts = Lines[Line];
      Counts.first++;
      Counts.second += _IsInstCovered(a);
    });
    return (U64)std::count_if(Lines.begin(), Lines.end(), [](const auto& l) {
      return l.second.second != 0 && l.second.first == l.second.second;
    });
  });
}

U64 PROF_GetRangePartialLineCount(U64 Start, U64 End) {
  return _RangeFigure(PROF_FIG_PARTIAL_LINES, PROF_FETCH, Start, End, [&](U64 e) {
    std::map<U32, std::pair<bool, bool>> Lines; // line -> one fetched, one not covered
    _ForEachCodeLine(Start, e, [&](U64 a, U32 Line) {
      auto& Seen = Lines[Line];
      Seen.first |= _Sum(true, a) != 0;
      Seen.second |= !_IsInstCovered(a);
    });
    return (U64)std::count_if(Lines.begin(), Lines.end(),
                              [](const auto& l) { return l.second.first && l.second.second; });
  });
}

namespace {

void _AddDataFigures(PROF_RANGE_FIGURES* pFigs, const QAddrRanges* pDataPieces) {
  if (pDataPieces == nullptr) return;
  pFigs->DataFetchedInsts = PROF_GetRangesFetchedInstCount(*pDataPieces);
  pFigs->DataExecutedLines = PROF_GetRangesExecutedLineCount(*pDataPieces);
  pFigs->HasDataFigures = true;
}

PROF_RANGE_FIGURES _Unpacked(const FIGURE_RECORD& r) {
  PROF_RANGE_FIGURES f;
  f.FetchCount = r.FetchCount;
  f.NotExecCount = r.NotExecCount;
  f.RunCount = r.NotExecCount > r.FetchCount ? 0 : r.FetchCount - r.NotExecCount;
  f.CoveredInsts = r.CoveredInsts;
  f.OneWayConds = r.OneWayConds;
  f.CoveredLines = r.CoveredLines;
  f.PartialLines = r.PartialLines;
  f.FirstFetchCount = r.FirstFetchCount;
  f.DataFetchedInsts = r.HasDataFigures ? r.DataFetchedInsts : 0;
  f.DataExecutedLines = r.HasDataFigures ? r.DataExecutedLines : 0;
  f.HasDataFigures = r.HasDataFigures;
  return f;
}

// The data figures of f into r; false (r unchanged) when one does not fit.
bool _PackDataFigures(const PROF_RANGE_FIGURES& f, FIGURE_RECORD* pRec) {
  if (!f.HasDataFigures || !_Fits32(f.DataFetchedInsts) || !_Fits32(f.DataExecutedLines))
    return false;
  pRec->DataFetchedInsts = (U32)f.DataFetchedInsts;
  pRec->DataExecutedLines = (U32)f.DataExecutedLines;
  pRec->HasDataFigures = true;
  return true;
}

// f as a record; false when a count does not fit (the set is then not cached).
bool _Packed(const PROF_RANGE_FIGURES& f, FIGURE_RECORD* pRec) {
  if (!_Fits32(f.CoveredInsts) || !_Fits32(f.OneWayConds) || !_Fits32(f.CoveredLines) ||
      !_Fits32(f.PartialLines))
    return false;
  *pRec = FIGURE_RECORD{f.FetchCount,
                        f.NotExecCount,
                        f.FirstFetchCount,
                        (U32)f.CoveredInsts,
                        (U32)f.OneWayConds,
                        (U32)f.CoveredLines,
                        (U32)f.PartialLines,
                        0,
                        0,
                        false};
  _PackDataFigures(f, pRec);
  return true;
}

// The figures of [Start, End), with those of its data pieces when given. A cached set gains
// the data figures the first time they are asked for.
PROF_RANGE_FIGURES _GetRangeFigures(U64 Start, U64 End, const QAddrRanges* pDataPieces) {
  PROF_RANGE_FIGURES Figs;
  if (_Table(PROF_FETCH) == nullptr) {
    Figs.NotExecCount = PROF_GetRangeNotExecCount(Start, End); // the one not read from it
    _AddDataFigures(&Figs, pDataPieces);
    return Figs;
  }
  if (Start == ~0ull || End < Start || !_PROF_CheckSizeLimit(End - Start)) {
    Figs.FirstFetchCount = _Sum(true, Start); // the single read answers without the range
    _AddDataFigures(&Figs, pDataPieces);
    return Figs;
  }
  auto It = g_Prof.FigureSets.find({Start, End});
  if (It != g_Prof.FigureSets.end()) {
    Figs = _Unpacked(*It);
    if (pDataPieces != nullptr && !Figs.HasDataFigures) {
      _AddDataFigures(&Figs, pDataPieces);
      _PackDataFigures(Figs, &*It);
    }
    return Figs;
  }
  Figs = _ComputeFigures(Start, End);
  _AddDataFigures(&Figs, pDataPieces);
  FIGURE_RECORD Rec;
  if (End - Start > 4 && _Packed(Figs, &Rec) && _EnterTree(Start, End))
    g_Prof.FigureSets.insert({Start, End}, Rec);
  return Figs;
}

} // namespace

PROF_RANGE_FIGURES PROF_GetRangeFigures(U64 Start, U64 End) {
  return _GetRangeFigures(Start, End, nullptr);
}

PROF_RANGE_FIGURES PROF_GetRangeFiguresWithData(U64 Start, U64 End, const QAddrRanges& DataPieces) {
  return _GetRangeFigures(Start, End, &DataPieces);
}

int PROF_GetLineCoverage(U64 Start, U64 End) {
  if (Start == 0 || Start == ~0ull || End < Start) return PROF_LINE_NOT_FETCHED;
  _FollowAddrSize();
  if (!_PROF_CheckSizeLimit(End - Start) || !Core::PluginLoaded) return PROF_LINE_NOT_FETCHED;
  auto It = g_Prof.aCaches[PROF_FIG_LINE_CLASS].constFind({Start, End});
  if (It != g_Prof.aCaches[PROF_FIG_LINE_CLASS].constEnd()) return (int)*It;
  const QAddrRanges Blocks = ELF_GetLineBlocksInRange(ELF_GetSrcLoc(Start), {Start, End - Start});
  if (Blocks.isEmpty()) return PROF_LINE_NOT_FETCHED;
  const bool Filter = SYSVAR_GetInt(PREF_EXEC_PROFILE_RESPECTS_FILTERS) != 0;
  U64 Total = 0;
  bool NotFetched = false, Never = false, OneWay = false;
  for (const CAddrRange& b : Blocks) {
    const U64 Sum = PROF_GetRangeFetchCount(b.Start, b.End());
    Total += Sum;
    if (Sum == 0) continue;
    _CODE_ForEachAlignedAddr(b.Start, b.End(), [&](U64 a) {
      if (NotFetched || Core::IsDataAddr(a) || !Core::IsInstAnalyzed(a)) return;
      if (Filter && PROF_ExcludeTest(a)) return;
      const int State = _ExecState(a);
      if (State == PROF_NOT_FETCHED) {
        NotFetched = true;
        return;
      }
      if (!_IsConditional(a)) return;
      Never |= State == PROF_NEVER_EXECUTED;
      OneWay |= State == PROF_NEVER_EXECUTED || State == PROF_ALWAYS_EXECUTED;
    });
    if (NotFetched) break;
  }
  int Class = PROF_LINE_NOT_FETCHED;
  if (NotFetched) {
    Class = PROF_LINE_PARTLY;
  } else if (Total != 0) {
    Class = !OneWay ? PROF_LINE_COVERED : Never ? PROF_LINE_COND_NEVER : PROF_LINE_COND_ALWAYS;
  }
  _Cache(PROF_FIG_LINE_CLASS, Start, End, (U64)Class);
  return Class;
}

U64 PROF_GetRangeFetchedInstCount(const CAddrRange& Range) {
  if (_IsBadRange(Range) || !_PROF_CheckSizeLimit(Range.Size)) return 0;
  _FollowAddrSize();
  if (Range.Size == 0) return ELF_GetSrcLoc(Range.Start).IsValid() ? 1 : 0;
  U64 Num = 0;
  _CODE_ForEachAlignedAddr(Range.Start, Range.End(), [&](U64 a) { Num += _Sum(true, a) != 0; });
  return Num;
}

U64 PROF_GetRangesFetchedInstCount(const QAddrRanges& Ranges) {
  U64 Num = 0;
  for (const CAddrRange& r : Ranges)
    Num += PROF_GetRangeFetchedInstCount(r);
  return Num;
}

U64 PROF_GetRangesExecutedLineCount(const QAddrRanges& Ranges) {
  _FollowAddrSize();
  QSet<U32> Lines;
  for (const CAddrRange& r : Ranges) {
    if (_IsBadRange(r) || !_PROF_CheckSizeLimit(r.Size)) return 0;
    if (r.Size == 0) return ELF_GetSrcLoc(r.Start).IsValid() ? 1 : 0;
    _CODE_ForEachAlignedAddr(r.Start, r.End(), [&](U64 a) {
      if (_Sum(true, a) == 0) return;
      const CSrcLoc Loc = ELF_GetSrcLoc(a);
      if (Loc.IsValid()) Lines.insert(Loc.Line);
    });
  }
  return (U64)Lines.size();
}

//
// Markers
//

bool PROF_GetInstCoverageMarker(U64 Addr, PROF_MARKER* pMarker) {
  const int State = PROF_GetExecState(Addr);
  if (State == PROF_NOT_FETCHED) return false;
  if (!_IsConditional(Addr) || State == PROF_PARTLY_EXECUTED) return _Marker(true, false, pMarker);
  return _Marker(State == PROF_ALWAYS_EXECUTED, true, pMarker);
}

bool PROF_GetLineCoverageMarker(U64 Start, U64 End, PROF_MARKER* pMarker) {
  switch (PROF_GetLineCoverage(Start, End)) {
  case PROF_LINE_PARTLY:
    return _Marker(false, false, pMarker);
  case PROF_LINE_COVERED:
    return _Marker(true, false, pMarker);
  case PROF_LINE_COND_ALWAYS:
    return _Marker(true, true, pMarker);
  case PROF_LINE_COND_NEVER:
    return _Marker(false, true, pMarker);
  default:
    return false;
  }
}
