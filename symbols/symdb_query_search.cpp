// Symbol lists and searches: location texts resolved to addresses, the lists of functions,
// globals and locals, scope filters, and the per-line analyses of address ranges.
#include <QThread>
#include <QCoreApplication>

#include "core/coreif.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "symbols/code.h"
#include "symbols/symdb_priv.h"

namespace {

const U64 ANALYSIS_LIMIT = 10000000; // bytes above which a range is not analysed line by line

// Which line analysis a cache entry belongs to.
enum LINE_QUERY : char { LQ_RANGE = 'r', LQ_RANGES = 's', LQ_LINE = 'l' };

U64 _Align() {
  return Core::InstAlignment.load();
}

U64 _AlignDown(U64 Addr) {
  return Addr - Addr % _Align();
}

// A source line as the analyses compare it; {0, 0} for data and no line.
struct LINE_KEY {
  U32 FileNo = 0;
  U32 Line = 0;
  bool operator==(const LINE_KEY& o) const { return FileNo == o.FileNo && Line == o.Line; }
  bool operator!=(const LINE_KEY& o) const { return !(*this == o); }
  bool IsValid() const { return CSrcLoc(FileNo, Line).IsValid(); }
};
size_t qHash(const LINE_KEY& k, size_t Seed = 0) noexcept {
  return qHashMulti(Seed, k.FileNo, k.Line);
}

// The line of one step of the walk: data is {0, 0}, an address without a valid location
// continues the current run.
LINE_KEY _LineAt(U64 Addr, const LINE_KEY& Current) {
  if (Core::IsDataAddr(Addr)) return LINE_KEY();
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  return Loc.IsValid() ? LINE_KEY{Loc.FileNo, Loc.Line} : Current;
}

// Calls Visit(address, line) for every step from the range start rounded down up to the
// first step at or past the range end (which gets AtEnd).
template <typename F> void _WalkLines(const CAddrRange& R, F Visit) {
  const U64 End = R.End();
  LINE_KEY Current;
  for (U64 a = _AlignDown(R.Start);; a += _Align()) {
    const bool AtEnd = a >= End;
    const LINE_KEY Line = AtEnd ? Current : _LineAt(a, Current);
    Visit(a, Current, Line, AtEnd);
    Current = Line;
    if (AtEnd || a + _Align() < a) break;
  }
}

bool _Analysable(const CAddrRange& R, const char* sWhat) {
  if (R.Start == ELF_NO_ADDR || R.Size == 0 || !Core::PluginLoaded) return false;
  if (R.Size <= ANALYSIS_LIMIT) return true;
  LOG_Warning("Size of function @ " + StrConv::HexToStr(R.Start, 0, true, false, false) +
              " exceeds limit for " + sWhat);
  return false;
}

QAddrRanges _RangeLineBlocks(const CAddrRange& R) {
  QAddrRanges Blocks;
  if (!_Analysable(R, "source line count analysis")) return Blocks;
  QHash<LINE_KEY, qsizetype> BlockOf;
  _WalkLines(R, [&](U64 a, const LINE_KEY& Cur, const LINE_KEY& Line, bool AtEnd) {
    if ((Line != Cur || AtEnd) && BlockOf.contains(Cur)) {
      CAddrRange& B = Blocks[BlockOf.value(Cur)];
      B.Size = a - B.Start;
    }
    if (!AtEnd && Line != Cur && Line.IsValid() && !BlockOf.contains(Line)) {
      BlockOf.insert(Line, Blocks.size());
      Blocks.append({a, 0});
    }
  });
  return Blocks;
}

QAddrRanges _LineBlocksInRange(const CSrcLoc& Loc, const CAddrRange& R) {
  QAddrRanges Blocks;
  if (!_Analysable(R, "instruction count analysis")) return Blocks;
  const LINE_KEY Wanted{Loc.FileNo, Loc.Line};
  const bool Valid = Loc.IsValid();
  qsizetype Open = -1; // the block of the current run
  _WalkLines(R, [&](U64 a, const LINE_KEY& Cur, const LINE_KEY& Line, bool AtEnd) {
    if (Line == Cur && !AtEnd) return;
    if (Open >= 0 && (Valid || !Cur.IsValid())) Blocks[Open].Size = a - Blocks[Open].Start;
    Open = -1;
    if (AtEnd || (Valid && Line != Wanted)) return;
    Open = Blocks.size();
    Blocks.append({a, 0});
  });
  return Blocks;
}

// The lines of a range in one walk, as _RangeLineBlocks and _LineBlocksInRange of each line
// find them. The location runs of the range stand for the per-address location lookups.
QList<ELF_LINE_RUNS> _RangeLineRuns(const CAddrRange& R) {
  QList<ELF_LINE_RUNS> Lines;
  if (!_Analysable(R, "source line count analysis")) return Lines;
  QHash<LINE_KEY, qsizetype> LineOf;
  qsizetype Open = -1; // the line of the current run
  const U64 End = R.End();
  const U64 First = _AlignDown(R.Start);
  const std::vector<ELF_LOC_RUN> Locs =
      End > First ? ELF_GetRangeSrcLocRuns({First, End - First}) : std::vector<ELF_LOC_RUN>();
  size_t k = 0; // the location run of the current step
  LINE_KEY Current;
  for (U64 a = First;; a += _Align()) {
    const bool AtEnd = a >= End;
    LINE_KEY Line = Current;
    if (!AtEnd && Core::IsDataAddr(a)) {
      Line = LINE_KEY();
    } else if (!AtEnd) {
      while (Locs[k].Range.End() <= a)
        ++k;
      const CSrcLoc& Loc = Locs[k].Loc;
      if (Loc.IsValid()) Line = LINE_KEY{Loc.FileNo, Loc.Line};
    }
    if (Line != Current || AtEnd) {
      if (Open >= 0) {
        ELF_LINE_RUNS& L = Lines[Open];
        CAddrRange& Run = L.Runs.last();
        Run.Size = a - Run.Start;
        L.Block.Size = a - L.Block.Start;
      }
      Open = -1;
      if (!AtEnd && Line.IsValid()) {
        auto It = LineOf.constFind(Line);
        if (It == LineOf.constEnd()) {
          It = LineOf.insert(Line, Lines.size());
          ELF_LINE_RUNS& L = Lines.emplace_back();
          L.Loc = Locs[k].Loc;
          L.Block = {a, 0};
        }
        Open = It.value();
        Lines[Open].Runs.append({a, 0});
      }
    }
    Current = Line;
    if (AtEnd || a + _Align() < a) break;
  }
  return Lines;
}

// The cache position of one analysis query: positions count the queries of both key tables,
// which grow together until the database is emptied.
U64 _LineQueryKey(char Kind, const QAddrRanges& Ranges, const CSrcLoc& Loc = CSrcLoc()) {
  auto& Keys = g_SymDb.Query.LineQueryKeys;
  auto& RangeKeys = g_SymDb.Query.RangeQueryKeys;
  auto Next = [&] { return (U64)(Keys.size() + RangeKeys.size()); };
  if (Ranges.size() == 1) {
    const CAddrRange& R = Ranges.front();
    return _ELF_Cached(RangeKeys, SYMDB_RANGE_QUERY{Kind, Loc.FileNo, Loc.Line, R.Start, R.Size},
                       Next);
  }
  QByteArray Key(1, Kind);
  Key.append((const char*)&Loc.FileNo, sizeof(Loc.FileNo));
  Key.append((const char*)&Loc.Line, sizeof(Loc.Line));
  for (const CAddrRange& R : Ranges) {
    Key.append((const char*)&R.Start, sizeof(R.Start));
    Key.append((const char*)&R.Size, sizeof(R.Size));
  }
  return _ELF_Cached(Keys, Key, Next);
}

// The cached block list of a query, or Compute()'s, which also fills the count.
template <typename F> QAddrRanges _CachedBlocks(U64 Key, F Compute) {
  auto It = g_SymDb.LineBlockCache.constFind(Key);
  if (It != g_SymDb.LineBlockCache.constEnd()) return It.value();
  const QAddrRanges Blocks = Compute();
  g_SymDb.LineBlockCache.insert(Key, Blocks);
  g_SymDb.LineCountCache.insert(Key, (U64)Blocks.size());
  return Blocks;
}

template <typename F> U64 _CachedCount(U64 Key, F Compute) {
  auto It = g_SymDb.LineCountCache.constFind(Key);
  if (It != g_SymDb.LineCountCache.constEnd()) return It.value();
  return (U64)_CachedBlocks(Key, Compute).size();
}

// The code pieces of a range: the regions that ELF symbols open and that are not data.
QAddrRanges _CodePieces(const CAddrRange& R) {
  const QList<U64>& Addrs = g_SymDb.ElfSymAddrs;
  if (Addrs.isEmpty() || R.Start < Addrs.first() || R.Start > Addrs.last()) return {R};
  if (R.Size > ANALYSIS_LIMIT) {
    LOG_Warning("Size of symbol @ " + StrConv::HexToStr(R.Start, 0, true, false, false) +
                " exceeds limit for source line count analysis");
    return {R};
  }
  QAddrRanges Pieces;
  bool Open = false;
  U64 CodeStart = 0;
  for (qsizetype i = qMax(0, _ELF_FindElfSymAddrIndex(R.Start)); i < Addrs.size(); i++) {
    const U64 a = _AlignDown(Addrs[i]);
    if (a >= R.End()) {
      if (Open) Pieces.append({CodeStart, R.End() - CodeStart});
      break;
    }
    const bool IsData = _ELF_GetAddrKind(Addrs[i]) == 1;
    if (IsData && Open) Pieces.append({CodeStart, qMax(a, CodeStart) - CodeStart});
    if (IsData) Open = false;
    if (!IsData && !Open) CodeStart = qMax(a, R.Start);
    if (!IsData) Open = true;
  }
  return Pieces;
}

// The first symbol of the name with an address (kind 2) or with a declaration line that has
// code (kind 3); -1 when none.
int _ResolveSymbol(const QString& Text, CAddrRange* pRange) {
  const QSymList Syms = ELF_FindSymsByName(Text, true, true, false, true, true);
  for (ELF_SYM_HANDLE h : Syms) {
    const U64 Addr = ELF_GetSymAddr(h, false);
    if (Addr == ELF_NO_ADDR) continue;
    U64 Size = ELF_GetSymSize(h);
    if (Addr + Size < Addr) Size = 0;
    *pRange = {Addr, Size};
    return 2;
  }
  for (ELF_SYM_HANDLE h : Syms) {
    const CSrcLoc Decl = ELF_GetSymDeclSrcLoc(h);
    if (!Decl.IsValid() || !ELF_SrcLocHasCode(Decl)) continue;
    *pRange = {ELF_GetSrcLocAddr(Decl), 0};
    return 3;
  }
  return -1;
}

bool _ParseHex(const QString& Text, U64* pAddr) {
  bool Ok = false;
  *pAddr = Text.toULongLong(&Ok, 16);
  return Ok;
}

bool _HasHexPrefix(const QString& Text) {
  return Text.trimmed().startsWith("0x", Qt::CaseInsensitive);
}

// The address and symbol forms of a location text, without the source descriptor.
int _ResolveAddrOrSymbol(const QString& Text, CAddrRange* pRange) {
  U64 Addr = 0;
  const bool IsHex = _ParseHex(Text, &Addr);
  if (IsHex && _HasHexPrefix(Text)) {
    *pRange = {Addr, 0};
    return 0;
  }
  const int Kind = _ResolveSymbol(Text, pRange);
  if (Kind >= 0) return Kind;
  if (IsHex) {
    *pRange = {Addr, 0};
    return 0;
  }
  return -1;
}

// FromText's address route: the address's line, else the outermost function's location.
CSrcLoc _AddrSrcLoc(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  if (Loc.IsValid()) return Loc;
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, true);
  return Func != 0 ? ELF_GetSymNavSrcLoc(Func) : CSrcLoc();
}

QString _FilePathOf(U32 FileNo) {
  return ELF_GetSrcFilePath(FileNo);
}

U32 _FileNoOf(const QString& PathOrName) {
  return ELF_GetSrcFileNo(PathOrName);
}

} // namespace

//
// Location texts
//

CAddrRange ELF_ResolveLocation(const QString& Text, int* pKind) {
  QMutexLocker Lock(&ELF_Mutex());
  CAddrRange R;
  int Kind = _ResolveAddrOrSymbol(Text, &R);
  if (Kind < 0) {
    const CSrcLoc Loc = CSrcLoc::FromText(Text);
    if (Loc.IsValid() && ELF_SrcLocHasCode(Loc)) {
      R = {ELF_GetSrcLocAddr(Loc), 0};
      Kind = 1;
    }
  }
  if (Kind < 0) R = CAddrRange();
  if (pKind != nullptr) *pKind = Kind;
  return R;
}

U64 ELF_ResolveLocationAddr(const QString& Text) {
  int Kind = -1;
  const CAddrRange R = ELF_ResolveLocation(Text, &Kind);
  return Kind < 0 ? ELF_NO_ADDR : R.Start;
}

void ELF_FillSrcLocServices(SRCIF_SERVICES* pServices) {
  pServices->pfGetFilePath = _FilePathOf;
  pServices->pfFindFileNo = _FileNoOf;
  pServices->pfAddrSrcLoc = _AddrSrcLoc;
  pServices->pfCountFilesWithName = ELF_CountSrcFilesWithName;
}

void ELF_InstallSrcLocServices() {
  SRCIF_SERVICES Services = {};
  ELF_FillSrcLocServices(&Services);
  SRCIF_SetServices(&Services);
}

//
// Lists
//

QSymList ELF_GetFuncs() {
  QMutexLocker Lock(&ELF_Mutex());
  return g_SymDb.Funcs;
}

QAddrRanges ELF_GetAllFuncAddrRanges() {
  QMutexLocker Lock(&ELF_Mutex());
  QAddrRanges Ranges;
  Ranges.reserve(g_SymDb.Funcs.size());
  for (ELF_SYM_HANDLE f : g_SymDb.Funcs)
    Ranges.append(ELF_GetFuncAddrRange(f));
  return Ranges;
}

QSymList ELF_GetFuncsWithoutSrc() {
  QMutexLocker Lock(&ELF_Mutex());
  if (!g_SymDb.FuncsWithoutSrc.isEmpty()) return g_SymDb.FuncsWithoutSrc;
  for (ELF_SYM_HANDLE f : g_SymDb.Funcs) {
    const CAddrRange R = ELF_GetFuncAddrRange(f);
    if (ELF_RangeHasSrcLines(R) && ELF_GetAddrFileNo(R.Start) != ELF_NO_FILE) continue;
    g_SymDb.FuncsWithoutSrc.append(f);
  }
  return g_SymDb.FuncsWithoutSrc;
}

QSymList ELF_GetInlineExpansions(ELF_SYM_HANDLE Func) {
  QMutexLocker Lock(&ELF_Mutex());
  return _ELF_KeyedSymList(g_SymDb.InlineExpansions, Func);
}

QSymList ELF_GetGlobalVars() {
  QMutexLocker Lock(&ELF_Mutex());
  return g_SymDb.GlobalVars;
}

void ELF_SetLocalScope(U64 Pc) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!g_SymDb.IsOpen) return;
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Pc, false);
  g_SymDb.LocalAddrIndex.clear();
  if (Func == g_SymDb.LocalScope) return;
  _ELF_CopyLocalSyms(g_SymDb.LocalSyms, Func);
  g_SymDb.LocalNameIndex.clear();
  g_SymDb.LocalScope = Func;
}

QSymList ELF_GetLocalSyms(bool All) {
  QMutexLocker Lock(&ELF_Mutex());
  if (All) return g_SymDb.LocalSyms;
  QSymList List;
  const QSymList Locals = g_SymDb.LocalSyms; // a local's address is asked of the frame services
  for (ELF_SYM_HANDLE h : Locals) {
    if (ELF_GetSymAddr(h, false) != ELF_NO_ADDR) List.append(h);
  }
  return List;
}

QSymList ELF_FilterSymsByScope(const QSymList& List, ELF_SYM_HANDLE Scope) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Scope == 0) return List;
  const QString Name = ELF_GetSymName(Scope);
  QSymList Result;
  for (ELF_SYM_HANDLE h : List) {
    for (ELF_SYM_HANDLE s : ELF_GetSymScopeChain(h)) {
      if (ELF_GetSymName(s) == Name) {
        Result.append(h);
        break;
      }
    }
  }
  return Result;
}

U64 ELF_GetFuncInstCount(ELF_SYM_HANDLE Func) {
  // Instructions are decoded through the core support plug-in from the GUI thread only.
  if (!APP_IsGuiThread() || !ELF_IsFunc(Func)) return 0;
  const CAddrRange Range = ELF_GetFuncAddrRange(Func);
  return CODE_GetInstCount(Range.Start, Range.End());
}

//
// Line analyses
//

QAddrRanges ELF_GetRangeLineBlocks(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  return _CachedBlocks(_LineQueryKey(LQ_RANGE, {Range}), [&] { return _RangeLineBlocks(Range); });
}

U64 ELF_GetRangeLineCount(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  return _CachedCount(_LineQueryKey(LQ_RANGE, {Range}), [&] { return _RangeLineBlocks(Range); });
}

QAddrRanges ELF_GetRangesLineBlocks(const QAddrRanges& Ranges) {
  QMutexLocker Lock(&ELF_Mutex());
  return _CachedBlocks(_LineQueryKey(LQ_RANGES, Ranges), [&] {
    QAddrRanges All;
    for (const CAddrRange& R : Ranges)
      All += ELF_GetRangeLineBlocks(R);
    return All;
  });
}

U64 ELF_GetRangesLineCount(const QAddrRanges& Ranges) {
  QMutexLocker Lock(&ELF_Mutex());
  return (U64)ELF_GetRangesLineBlocks(Ranges).size();
}

QAddrRanges ELF_GetLineBlocksInRange(const CSrcLoc& Loc, const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  return _CachedBlocks(_LineQueryKey(LQ_LINE, {Range}, Loc),
                       [&] { return _LineBlocksInRange(Loc, Range); });
}

QList<ELF_LINE_RUNS> ELF_GetRangeLineRuns(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  return _RangeLineRuns(Range);
}

QAddrRanges ELF_GetRangeDataPieces(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  const QAddrRanges Code = _CodePieces(Range);
  if (Code.isEmpty()) return {Range};
  const CAddrRange& First = Code.first();
  if (First.Start == Range.Start && First.Size == Range.Size) return QAddrRanges();
  QAddrRanges Gaps;
  U64 At = Range.Start;
  for (const CAddrRange& c : Code) {
    if (c.Start > At) Gaps.append({At, c.Start - At});
    At = qMax(At, c.End());
  }
  if (Range.End() > At) Gaps.append({At, Range.End() - At});
  return Gaps;
}
