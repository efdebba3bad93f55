// Functions, ranges and inline expansions: build steps 4 and 7 to 12, a function's merged
// range, the functions around an address and the function and ELF symbol at an address.
#include <algorithm>
#include <set>

#include "core/codeimg.h"
#include "core/log.h"
#include "core/yfile.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "symbols/symdb_priv.h"

namespace {

const int RANGE_BUF_PAIRS = 16; // pairs asked for first
const U64 TREE_DEPTH = 16, TREE_MIN_BUCKET = 64, TREE_MAX_BUCKET = 512;

bool _IsElfFuncType(U32 Type) {
  return Type == ELF_STT_FUNC || Type == ELF_STT_THUMB_FUNC;
}

// The longest instruction of the program's machine (4 for ARM's Thumb-2, else 1): pieces of a
// range closer than that are one. Taken from the file, not from the core, so that a program
// gives one database whether or not a core support plug-in is loaded.
U64 _MaxInstLen() {
  return ELFP_GetMachine() == EM_ARM ? 4 : 1;
}

// The smallest look-up address of the code image; 0 when it is empty.
U64 _LowestSegmentAddr() {
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  return pImage->NumSegments != 0 ? pImage->MinAddr : 0;
}

bool _KeepNonFuncSym(ELF_SYM_HANDLE h) {
  const U32 Sect = (U32)ELFP_GetSymSectionIndex(h);
  if (Sect == 0xFFFFFFFF || Sect == SHN_ABS) return true;
  return (ELFP_GetSectionFlags(g_SymDb.pFile, Sect) & (SHF_EXECINSTR | SHF_ALLOC)) != 0;
}

// The sections with bytes in the image, merged, into the database.
void _FindLoadedSects() {
  std::vector<std::pair<U64, U64>>& V = g_SymDb.LoadedSects;
  V.clear();
  const U32 N = ELFP_GetNumSections(g_SymDb.pFile);
  for (U32 i = 0; i < N; i++) {
    const U64 Addr = ELFP_GetSectionAddr(g_SymDb.pFile, i);
    const U64 Size = ELFP_GetSectionSize(g_SymDb.pFile, i);
    if (!(ELFP_GetSectionFlags(g_SymDb.pFile, i) & SHF_ALLOC) || Size == 0 || Addr == ELF_NO_ADDR ||
        ELFP_GetSectionType(g_SymDb.pFile, i) == SHT_NOBITS) {
      continue;
    }
    V.push_back({Addr, Addr + Size < Addr ? ELF_NO_ADDR : Addr + Size});
  }
  std::sort(V.begin(), V.end());
  size_t Out = 0;
  for (size_t i = 0; i < V.size(); ++i) {
    if (Out > 0 && V[i].first <= V[Out - 1].second) {
      V[Out - 1].second = qMax(V[Out - 1].second, V[i].second);
    } else {
      V[Out++] = V[i];
    }
  }
  V.resize(Out);
}

// One kept ELF symbol of step 4.
struct ELF_SYM_ENTRY {
  U64 Addr;         // relocated address
  U32 Index;        // place among the kept entries, in table order
  bool IsFunc;      // a function symbol
  ELF_SYM_HANDLE h; // the entry
};

// The address table of the kept entries: the distinct addresses and each one's entries, newest
// first, with the newest function once more in front when the newest entry is no function.
void _IndexElfSymAddrs(std::vector<ELF_SYM_ENTRY>& Entries) {
  std::sort(Entries.begin(), Entries.end(), [](const ELF_SYM_ENTRY& a, const ELF_SYM_ENTRY& b) {
    return a.Addr != b.Addr ? a.Addr < b.Addr : a.Index > b.Index;
  });
  std::vector<ELF_SYM_HANDLE>& Syms = g_SymDb.ElfSymsAtAddr;
  std::vector<U32>& First = g_SymDb.ElfSymAddrFirst;
  Syms.reserve(Entries.size());
  for (size_t i = 0, j; i < Entries.size(); i = j) {
    j = i + 1;
    while (j < Entries.size() && Entries[j].Addr == Entries[i].Addr)
      ++j;
    g_SymDb.ElfSymAddrs.append(Entries[i].Addr);
    First.push_back((U32)Syms.size());
    if (!Entries[i].IsFunc) {
      for (size_t k = i + 1; k < j; ++k) {
        if (Entries[k].IsFunc) {
          Syms.push_back(Entries[k].h);
          break;
        }
      }
    }
    for (size_t k = i; k < j; ++k)
      Syms.push_back(Entries[k].h);
  }
  First.push_back((U32)Syms.size());
}

// The pieces of a symbol's ranges as the parser gives them: start and end pairs. Most
// symbols have one or a few, read into the caller's small array; a longer list is read again
// into *pMore. Gives the first pair and sets *pNum to the number of pairs.
const U64* _RangePairs(ELF_SYM_HANDLE h, U64 (&aSmall)[2 * RANGE_BUF_PAIRS],
                       std::vector<U64>* pMore, I32* pNum) {
  const bool Reloc = ELFP_GetNumSymRelocs() != 0;
  auto Get = [&](I32 Max, U64* paPairs) {
    return Reloc ? ELFP_GetSymAddrRangesReloc(h, Max, paPairs)
                 : ELFP_GetSymAddrRanges(h, Max, paPairs);
  };
  I32 n = Get(RANGE_BUF_PAIRS, aSmall);
  if (n <= RANGE_BUF_PAIRS) {
    *pNum = qMax(n, 0);
    return aSmall;
  }
  pMore->assign(2 * (size_t)n, 0);
  *pNum = qMin(n, Get(n, pMore->data()));
  return pMore->data();
}

// The DWARF functions with code in DIE order, each with whether its code is live.
std::vector<std::pair<ELF_SYM_HANDLE, bool>> _SubprogramsByDie() {
  std::vector<std::pair<ELF_SYM_HANDLE, bool>> Subs;
  for (ELF_SYM_HANDLE h : g_SymDb.DwarfFuncs) {
    const CAddrRange R = ELF_GetFuncAddrRange(h);
    if (R.Size != 0) Subs.push_back({h, _ELF_IsLiveStart(R.Start)});
  }
  std::sort(Subs.begin(), Subs.end());
  return Subs;
}

// Whether the function that holds an inlined instance is live: its DIE is a child of its
// function's, so that function is the last one with code before it in DIE order.
bool _InLiveSubprogram(const std::vector<std::pair<ELF_SYM_HANDLE, bool>>& Subs,
                       ELF_SYM_HANDLE Inst) {
  auto It = std::lower_bound(Subs.begin(), Subs.end(), std::make_pair(Inst, false));
  return It == Subs.begin() || (It - 1)->second;
}

// The non-empty pieces of N start and end pairs by start, joined where they lie no further
// apart than the longest instruction: such a gap belongs to the symbol, not to its caller.
std::vector<std::pair<U64, U64>> _JoinedPieces(const U64* paPairs, I32 n) {
  std::vector<std::pair<U64, U64>> Pieces;
  Pieces.reserve((size_t)qMax(n, 0));
  for (I32 i = 0; i < n; ++i) {
    if (paPairs[2 * i] < paPairs[2 * i + 1]) Pieces.push_back({paPairs[2 * i], paPairs[2 * i + 1]});
  }
  std::sort(Pieces.begin(), Pieces.end());
  const U64 Gap = _MaxInstLen();
  size_t Out = 0;
  for (size_t i = 0; i < Pieces.size(); ++i) {
    const U64 End = Out == 0 ? 0 : Pieces[Out - 1].second;
    const U64 Reach = End + Gap < End ? ELF_NO_ADDR : End + Gap;
    if (Out > 0 && Pieces[i].first <= Reach) {
      Pieces[Out - 1].second = qMax(Pieces[Out - 1].second, Pieces[i].second);
    } else {
      Pieces[Out++] = Pieces[i];
    }
  }
  Pieces.resize(Out);
  return Pieces;
}

// One interval per usable joined piece of N start and end pairs of a symbol into V.
void _AddPieceIntervals(std::vector<CIntervalTree::Interval>& V, ELF_SYM_HANDLE h,
                        const U64* paPairs, I32 n) {
  for (const auto& [Start, End] : _JoinedPieces(paPairs, n)) {
    if (_ELF_IsUsableRange(Start, End - Start)) V.push_back({Start, End - 1, h});
  }
}

// One interval per usable piece of a symbol's ranges into the tree's list V: the function at an
// address is the innermost piece that holds it, so no piece may stand for another.
void _AddIntervals(std::vector<CIntervalTree::Interval>& V, ELF_SYM_HANDLE h) {
  // Ranges read already: a range of one pair is that pair, a longer one has its pairs kept.
  const auto Known = g_SymDb.FuncRanges.constFind(h);
  if (Known != g_SymDb.FuncRanges.constEnd()) {
    const auto Many = g_SymDb.ManyPieceFuncs.constFind(h);
    if (Many == g_SymDb.ManyPieceFuncs.constEnd()) {
      const CAddrRange& R = Known.value();
      if (R.Size != 0 && _ELF_IsUsableRange(R.Start, R.Size))
        V.push_back({R.Start, R.Start + R.Size - 1, h});
      return;
    }
    _AddPieceIntervals(V, h, g_SymDb.ManyPiecePairs.data() + Many->first, Many->second);
    return;
  }
  U64 aSmall[2 * RANGE_BUF_PAIRS];
  std::vector<U64> More;
  I32 n = 0;
  const U64* paPairs = _RangePairs(h, aSmall, &More, &n);
  _AddPieceIntervals(V, h, paPairs, n);
}

// Whether a handle of the function interval tree is an inlined instance (every other one is a
// function): asked of the tree's own list, since asking the parser for the kind of each interval
// would cost the function-at-address query most of its time.
bool _IsTreeInstance(ELF_SYM_HANDLE h) {
  const std::vector<ELF_SYM_HANDLE>& V = g_SymDb.TreeInstances;
  return !V.empty() && std::binary_search(V.begin(), V.end(), h);
}

// Whether interval a lies inside b where both hold an address: the shorter does; of two alike
// an inlined instance lies inside a function, and a later DIE inside an earlier one (a nested
// instance's DIE follows its caller's).
bool _IsInside(const CIntervalTree::Interval& a, const CIntervalTree::Interval& b) {
  const U64 LenA = a.End - a.Start, LenB = b.End - b.Start;
  if (LenA != LenB) return LenA < LenB;
  const bool InlA = _IsTreeInstance(a.Handle);
  const bool InlB = _IsTreeInstance(b.Handle);
  if (InlA != InlB) return InlA;
  return a.Handle > b.Handle;
}

void _WarnMultiPiece() {
  if (g_SymDb.MultiPieceWarned) return;
  LOG_FileOnly(YFile::GetFileName(g_SymDb.ProgramPath) +
               " contains functions with multi-piece address ranges. These are currently not "
               "supported and reduced to first piece.");
  g_SymDb.MultiPieceWarned = true;
}

} // namespace

size_t qHash(const SYMDB_FUNC_KEY& Key, size_t Seed) noexcept {
  return Key.IsAbstract ? qHash(Key.Name, Seed) : qHash(Key.Start, Seed);
}

bool _ELF_IsLiveStart(U64 Start) {
  if (Start == ELF_NO_ADDR || (Start == 0 && !g_SymDb.FuncSymAtZero)) return false;
  const std::vector<std::pair<U64, U64>>& V = g_SymDb.LoadedSects;
  if (V.empty()) return true;
  const U64 a = ELFP_UnrelocateAddr(Start, 1);
  auto It = std::upper_bound(V.begin(), V.end(), a,
                             [](U64 v, const std::pair<U64, U64>& r) { return v < r.first; });
  return It != V.begin() && a < (It - 1)->second;
}

bool _ELF_IsUsableRange(U64 Start, U64 Size) {
  return Size != 0 && Start != ELF_NO_ADDR && ELFP_UnrelocateAddr(Start, 1) >= _LowestSegmentAddr();
}

U64 _ELF_LastAddr(const CAddrRange& Range) {
  if (Range.Size == 0) return Range.Start;
  return Range.Start + Range.Size < Range.Start ? ELF_NO_ADDR : Range.Start + Range.Size - 1;
}

void _ELF_InitElfSymList() {
  g_SymDb.LowestFuncSymAddr = ELF_NO_ADDR;
  g_SymDb.HighestFuncSymAddr = 0;
  g_SymDb.ElfFuncSyms.clear();
  g_SymDb.ElfSyms.clear();
  g_SymDb.ElfSymAddrs.clear();
  g_SymDb.ElfSymsAtAddr.clear();
  g_SymDb.ElfSymAddrFirst.clear();
  g_SymDb.FuncSymAtZero = false;
  _FindLoadedSects();
  std::vector<ELF_SYM_ENTRY> Entries;
  const U64 LowestSeg = _LowestSegmentAddr();
  const U32 N = ELFP_GetNumElfSyms(g_SymDb.pFile);
  for (U32 i = 0; i < N; i++) {
    const ELF_SYM_HANDLE h = ELFP_GetElfSymHandle(g_SymDb.pFile, i);
    if (h == 0) continue;
    const U64 Addr = ELFP_RelocateAddr(ELFP_GetElfSymValue(h), 1, 0);
    if (Addr == ELF_NO_ADDR) continue;
    const bool IsFunc = _IsElfFuncType(ELFP_GetSymKind(h));
    if (IsFunc) {
      if (ELFP_UnrelocateAddr(Addr, 1) < LowestSeg) continue;
      g_SymDb.ElfFuncSyms.append(h);
      g_SymDb.FuncSymAtZero = g_SymDb.FuncSymAtZero || Addr == 0;
      g_SymDb.LowestFuncSymAddr = qMin(g_SymDb.LowestFuncSymAddr, Addr);
      g_SymDb.HighestFuncSymAddr = qMax(g_SymDb.HighestFuncSymAddr, Addr);
    } else if (!_KeepNonFuncSym(h)) {
      continue;
    }
    Entries.push_back({Addr, (U32)Entries.size(), IsFunc, h});
    g_SymDb.ElfSyms.append(h);
  }
  _IndexElfSymAddrs(Entries);
}

void _ELF_SortKeyedSyms(SYMDB_KEYED_SYMS& Table) {
  std::stable_sort(
      Table.begin(), Table.end(),
      [](const SYMDB_KEYED_SYM& a, const SYMDB_KEYED_SYM& b) { return a.Key < b.Key; });
}

std::pair<const SYMDB_KEYED_SYM*, const SYMDB_KEYED_SYM*>
_ELF_KeyedSyms(const SYMDB_KEYED_SYMS& Table, U64 Key) {
  const SYMDB_KEYED_SYM* pBegin = Table.data();
  const SYMDB_KEYED_SYM* pEnd = pBegin + Table.size();
  const SYMDB_KEYED_SYM* p = std::lower_bound(
      pBegin, pEnd, Key, [](const SYMDB_KEYED_SYM& e, U64 k) { return e.Key < k; });
  const SYMDB_KEYED_SYM* e = p;
  while (e != pEnd && e->Key == Key)
    ++e;
  return {p, e};
}

QSymList _ELF_KeyedSymList(const SYMDB_KEYED_SYMS& Table, U64 Key) {
  const auto [pFirst, pEnd] = _ELF_KeyedSyms(Table, Key);
  QSymList List;
  List.reserve(pEnd - pFirst);
  for (const SYMDB_KEYED_SYM* p = pFirst; p != pEnd; ++p)
    List.append(p->Handle);
  return List;
}

void _ELF_InitInlineExpansions() {
  SYMDB_KEYED_SYMS& Table = g_SymDb.InlineExpansions;
  Table.clear();
  // Steps 7 to 10 ask the range of about every instance and function once.
  const qsizetype NumSyms =
      g_SymDb.InlineFuncs.size() + g_SymDb.DwarfFuncs.size() + g_SymDb.ElfFuncSyms.size();
  g_SymDb.FuncRanges.reserve(NumSyms);
  const std::vector<std::pair<ELF_SYM_HANDLE, bool>> Subs = _SubprogramsByDie();
  for (ELF_SYM_HANDLE Inst : g_SymDb.InlineFuncs) {
    const ELF_SYM_HANDLE Origin = ELFP_GetRelatedSym(ELFP_DieGetAbstractOrigin, Inst);
    const CAddrRange R = ELF_GetFuncAddrRange(Inst);
    if (_ELF_IsUsableRange(R.Start, R.Size) && _ELF_IsLiveStart(R.Start) &&
        _InLiveSubprogram(Subs, Inst)) {
      Table.push_back({Origin, Inst});
    }
  }
  _ELF_SortKeyedSyms(Table);
  Table.shrink_to_fit(); // kept while the program is open
  g_SymDb.InlineFuncs.clear();
}

void _ELF_InitFuncList() {
  g_SymDb.Funcs.clear();
  g_SymDb.FuncsWithoutSrc.clear();
  QHash<U64, U64> Sizes;                   // start -> size of the function kept there
  QHash<SYMDB_FUNC_KEY, qsizetype> Places; // start or abstract name -> place in Funcs
  QSymList& Funcs = g_SymDb.Funcs;         // in the order the keys first came
  // A key keeps the place it first came to, whatever replaces its function: the list, and with
  // it the first of several definitions of a name, follows the program file, not a hash.
  auto Put = [&](const SYMDB_FUNC_KEY& Key, ELF_SYM_HANDLE h) {
    const auto It = Places.constFind(Key);
    if (It != Places.constEnd()) {
      Funcs[It.value()] = h;
    } else {
      Places.insert(Key, Funcs.size());
      Funcs.append(h);
    }
  };
  auto TakeIfLarger = [&](ELF_SYM_HANDLE h) {
    const CAddrRange R = ELF_GetFuncAddrRange(h);
    if (!_ELF_IsLiveStart(R.Start) || !_ELF_IsUsableRange(R.Start, R.Size)) return;
    auto It = Sizes.constFind(R.Start);
    if (It != Sizes.constEnd() && It.value() >= R.Size) return;
    Sizes.insert(R.Start, R.Size);
    Put({false, R.Start, QString()}, h);
  };
  for (ELF_SYM_HANDLE h : g_SymDb.DwarfFuncs) {
    const auto [pFirst, pEnd] = _ELF_KeyedSyms(g_SymDb.InlineExpansions, h);
    if (pFirst == pEnd) {
      TakeIfLarger(h);
    } else {
      const char* sName = ELFP_GetSymName(h);
      Put({true, 0, QString::fromUtf8(sName != nullptr ? sName : "")}, h);
    }
  }
  g_SymDb.DwarfFuncs.clear();
  for (ELF_SYM_HANDLE h : g_SymDb.ElfFuncSyms)
    TakeIfLarger(h);
  g_SymDb.ElfFuncSyms.clear();
}

void _ELF_InitFuncIntervalTree() {
  // The intervals live in the tree's nodes; the list it is built from goes after the build.
  std::vector<CIntervalTree::Interval> Intervals;
  std::vector<ELF_SYM_HANDLE>& Instances = g_SymDb.TreeInstances;
  Instances.clear();
  for (ELF_SYM_HANDLE f : g_SymDb.Funcs) {
    if (!ELF_IsFunc(f)) continue;
    _AddIntervals(Intervals, f);
    // The tree sorts its intervals into one order: they may come in any.
    const auto [pFirst, pEnd] = _ELF_KeyedSyms(g_SymDb.InlineExpansions, f);
    for (const SYMDB_KEYED_SYM* p = pFirst; p != pEnd; ++p) {
      _AddIntervals(Intervals, p->Handle);
      Instances.push_back(p->Handle);
    }
  }
  std::sort(Instances.begin(), Instances.end());
  Instances.erase(std::unique(Instances.begin(), Instances.end()), Instances.end());
  CIntervalTree Tree;
  Tree.Build(Intervals, TREE_DEPTH, TREE_MIN_BUCKET, 0, 0, TREE_MAX_BUCKET);
  g_SymDb.FuncTree = std::move(Tree);
  g_SymDb.NumFuncIntervals = Intervals.size();
}

void _ELF_InitFileFuncMapping() {
  std::vector<ELF_SYM_HANDLE> Syms(g_SymDb.Funcs.begin(), g_SymDb.Funcs.end());
  // After the functions, the instances: abstract functions by ascending handle, the instances
  // of each newest first (the reverse of their order in the table).
  const SYMDB_KEYED_SYMS& Inline = g_SymDb.InlineExpansions;
  for (size_t i = 0, j; i < Inline.size(); i = j) {
    for (j = i + 1; j < Inline.size() && Inline[j].Key == Inline[i].Key;)
      ++j;
    for (size_t k = j; k-- > i;)
      Syms.push_back(Inline[k].Handle);
  }
  // The line look-ups run in address order, each going on from the place of the one before;
  // the files are entered in the order above.
  std::vector<CAddrRange> Ranges(Syms.size());
  std::vector<std::pair<U64, U32>> Order(Syms.size()); // range start, index in Syms
  for (size_t i = 0; i < Syms.size(); ++i) {
    Ranges[i] = ELF_GetFuncAddrRange(Syms[i]);
    Order[i] = {Ranges[i].Start, (U32)i};
  }
  std::sort(Order.begin(), Order.end());
  std::vector<U32> FileNos(Syms.size(), ELF_NO_FILE);
  size_t Pos = 0;
  for (const auto& [Start, i] : Order)
    FileNos[i] = _ELF_FileOfRange(Ranges[i], &Pos);
  SYMDB_KEYED_SYMS& Table = g_SymDb.FileFuncs;
  Table.clear();
  for (size_t i = 0; i < Syms.size(); ++i) {
    if (FileNos[i] != ELF_NO_FILE) Table.push_back({FileNos[i], Syms[i]});
  }
  _ELF_SortKeyedSyms(Table);
}

void _ELF_InitFileAddrRanges() {
  for (auto It = g_SymDb.FilePaths.keyBegin(); It != g_SymDb.FilePaths.keyEnd(); ++It) {
    const U32 FileNo = *It;
    QAddrRanges Ranges;
    const auto [pFirst, pEnd] = _ELF_KeyedSyms(g_SymDb.FileFuncs, FileNo);
    for (const SYMDB_KEYED_SYM* p = pFirst; p != pEnd; ++p) { // merging sorts them
      if (ELF_GetSymKind(p->Handle) != ELF_KIND_INLINED) {
        Ranges.append(ELF_GetFuncAddrRange(p->Handle));
      }
    }
    if (Ranges.size() >= 2) Util::MergeRanges(Ranges, 0);
    CAddrRange All;
    if (!Ranges.isEmpty()) All = {Ranges.first().Start, Ranges.last().End() - Ranges.first().Start};
    g_SymDb.FileRange.insert(FileNo, All);
    g_SymDb.FileRanges.insert(FileNo, Ranges);
  }
}

void _ELF_InitCallFrameInfo() {
  g_SymDb.CallFrameStarts.clear();
  g_SymDb.CallFrameEnds.clear();
  QHash<U64, U64> Ends; // start -> greatest end
  const U32 N = g_SymDb.pFile != nullptr ? g_SymDb.pFile->NumFdes : 0;
  for (U32 j = 0; j < N; j++) {
    const U64 Start = ELFP_GetFdeStart(j), End = ELFP_GetFdeEnd(j);
    if (End < Start) continue;
    auto It = Ends.find(Start);
    if (It == Ends.end()) {
      Ends.insert(Start, End);
    } else if (End > *It) {
      *It = End;
    }
  }
  g_SymDb.CallFrameStarts = Ends.keys();
  std::sort(g_SymDb.CallFrameStarts.begin(), g_SymDb.CallFrameStarts.end());
  for (U64 Start : g_SymDb.CallFrameStarts)
    g_SymDb.CallFrameEnds.append(Ends.value(Start));
}

// The range of a function of N start and end pairs.
static CAddrRange _RangeOfPairs(const U64* paPairs, I32 n) {
  if (n == 1) { // the common case, without a list
    return paPairs[0] < paPairs[1] ? CAddrRange{paPairs[0], paPairs[1] - paPairs[0]} : CAddrRange();
  }
  // The non-empty pieces by start, joined where they lie closer than an instruction; the first
  // joined piece is the range.
  std::pair<U64, U64> aPieces[RANGE_BUF_PAIRS];
  std::vector<std::pair<U64, U64>> MorePieces;
  std::pair<U64, U64>* pPieces = aPieces;
  if (n > RANGE_BUF_PAIRS) {
    MorePieces.resize((size_t)n);
    pPieces = MorePieces.data();
  }
  I32 Num = 0;
  for (I32 i = 0; i < n; ++i) {
    const U64 Start = paPairs[2 * i], End = paPairs[2 * i + 1];
    if (Start < End) pPieces[Num++] = {Start, End};
  }
  if (Num == 0) return CAddrRange();
  std::sort(pPieces, pPieces + Num);
  const U64 Gap = _MaxInstLen();
  const U64 RunStart = pPieces[0].first;
  U64 RunEnd = pPieces[0].second;
  for (I32 i = 1; i < Num; ++i) {
    const U64 Reach = RunEnd + Gap < RunEnd ? ELF_NO_ADDR : RunEnd + Gap;
    if (pPieces[i].first > Reach) {
      _WarnMultiPiece();
      break;
    }
    RunEnd = qMax(RunEnd, pPieces[i].second);
  }
  return {RunStart, RunEnd - RunStart};
}

bool ELF_SymRangesHold(ELF_SYM_HANDLE Handle, U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return false;
  U64 aSmall[2 * RANGE_BUF_PAIRS];
  std::vector<U64> More;
  I32 n = 0;
  const U64* paPairs = _RangePairs(Handle, aSmall, &More, &n);
  if (!ELF_IsFunc(Handle)) { // a lexical block: its pieces as they are
    for (I32 i = 0; i < n; ++i) {
      if (paPairs[2 * i] <= Addr && Addr < paPairs[2 * i + 1]) return true;
    }
    return false;
  }
  for (const auto& [Start, End] : _JoinedPieces(paPairs, n)) {
    if (Start <= Addr && Addr < End) return true;
  }
  return false;
}

CAddrRange ELF_GetFuncAddrRange(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return CAddrRange();
  return _ELF_Cached(g_SymDb.FuncRanges, Handle, [&] {
    U64 aSmall[2 * RANGE_BUF_PAIRS];
    std::vector<U64> More;
    I32 n = 0;
    const U64* paPairs = _RangePairs(Handle, aSmall, &More, &n);
    const CAddrRange R = _RangeOfPairs(paPairs, n);
    if (n != 1) { // kept for the interval tree, which takes every piece
      std::vector<U64>& Kept = g_SymDb.ManyPiecePairs;
      g_SymDb.ManyPieceFuncs.insert(Handle, {Kept.size(), n});
      Kept.insert(Kept.end(), paPairs, paPairs + 2 * (size_t)n);
    }
    return R;
  });
}

int _ELF_FindElfSymAddrIndex(U64 Addr) {
  const QList<U64>& V = g_SymDb.ElfSymAddrs;
  auto It = std::lower_bound(V.begin(), V.end(), Addr);
  if (It == V.end()) return -1;
  const int Pos = (int)(It - V.begin());
  return *It == Addr ? Pos : Pos - 1;
}

// The functions and inlined instances whose intervals hold the address, in the tree's order,
// in the database's scratch vector (no allocation once it has grown). The tree holds nothing
// else: the build enters functions and their instances only.
const std::vector<CIntervalTree::Interval>& _FuncsAt(U64 Addr) {
  std::vector<CIntervalTree::Interval>& Found = g_SymDb.FoundFuncs;
  Found.clear();
  g_SymDb.FuncTree.FindOverlapping(Addr, Addr, Found);
  return Found;
}

ELF_SYM_HANDLE ELF_GetFuncAtAddr(U64 Addr, bool Outermost) {
  QMutexLocker Lock(&ELF_Mutex());
  if (g_SymDb.NumFuncIntervals == 0) return 0;
  // The innermost interval that holds the address, whatever the starts (an ELF symbol may start
  // before another and hold it); with Outermost the innermost that is no inlined instance.
  // Where only inlined instances hold it, Outermost takes the innermost of them.
  const std::vector<CIntervalTree::Interval>& L = _FuncsAt(Addr);
  const CIntervalTree::Interval *pBest = nullptr, *pBestInline = nullptr;
  for (const CIntervalTree::Interval& i : L) {
    const bool Inl = _IsTreeInstance(i.Handle);
    const CIntervalTree::Interval*& p = Outermost && Inl ? pBestInline : pBest;
    if (p == nullptr || _IsInside(i, *p)) p = &i;
  }
  if (pBest == nullptr) pBest = pBestInline;
  return pBest != nullptr ? pBest->Handle : 0;
}

namespace {

// A function's interval with what the innermost choice compares, read once.
struct FUNC_SPAN {
  U64 Start;           // first address, not below the range's
  U64 End;             // last address (inclusive)
  U64 Len;             // End - Start of the whole interval
  ELF_SYM_HANDLE Func; // the function or inlined instance
  bool Inlined;        // an inlined instance
};

// The order of _IsInside, the innermost first; the spans themselves break ties.
struct INNER_FIRST {
  bool operator()(const FUNC_SPAN* a, const FUNC_SPAN* b) const {
    if (a->Len != b->Len) return a->Len < b->Len;
    if (a->Inlined != b->Inlined) return a->Inlined;
    if (a->Func != b->Func) return a->Func > b->Func;
    return a < b;
  }
};

} // namespace

std::vector<ELF_FUNC_RUN> ELF_GetRangeFuncRuns(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  std::vector<ELF_FUNC_RUN> Runs;
  if (Range.Size == 0) return Runs;
  const U64 Last = Range.Size - 1 > ~0ull - Range.Start ? ~0ull : Range.Start + Range.Size - 1;
  std::vector<CIntervalTree::Interval> Found;
  if (g_SymDb.NumFuncIntervals != 0) g_SymDb.FuncTree.FindOverlapping(Range.Start, Last, Found);
  std::vector<FUNC_SPAN> Spans;
  for (const CIntervalTree::Interval& i : Found) {
    if (!ELF_IsFunc(i.Handle)) continue;
    const bool Inl = ELF_GetSymKind(i.Handle) == ELF_KIND_INLINED;
    Spans.push_back({qMax(i.Start, Range.Start), i.End, i.End - i.Start, i.Handle, Inl});
  }
  std::vector<const FUNC_SPAN*> ByStart, ByEnd;
  for (const FUNC_SPAN& x : Spans) {
    ByStart.push_back(&x);
    ByEnd.push_back(&x);
  }
  std::sort(ByStart.begin(), ByStart.end(), [](auto a, auto b) { return a->Start < b->Start; });
  std::sort(ByEnd.begin(), ByEnd.end(), [](auto a, auto b) { return a->End < b->End; });
  // A sweep: at each address where a span starts or ends the innermost of those that hold it.
  std::set<const FUNC_SPAN*, INNER_FIRST> Holding;
  size_t s = 0, e = 0;
  for (U64 a = Range.Start;;) {
    for (; s < ByStart.size() && ByStart[s]->Start <= a; s++)
      Holding.insert(ByStart[s]);
    for (; e < ByEnd.size() && ByEnd[e]->End < a; e++)
      Holding.erase(ByEnd[e]);
    U64 z = Last; // the run's last address: before the next start, at the next end
    if (s < ByStart.size()) z = qMin(z, ByStart[s]->Start - 1);
    if (e < ByEnd.size()) z = qMin(z, ByEnd[e]->End);
    const ELF_SYM_HANDLE h = Holding.empty() ? 0 : (*Holding.begin())->Func;
    if (!Runs.empty() && Runs.back().Func == h) {
      Runs.back().Range.Size += z - a + 1;
    } else {
      Runs.push_back({{a, z - a + 1}, h});
    }
    if (z == Last) break;
    a = z + 1;
  }
  return Runs;
}

std::pair<const ELF_SYM_HANDLE*, const ELF_SYM_HANDLE*> _ELF_ElfSymsAt(U64 Addr) {
  const std::vector<U32>& First = g_SymDb.ElfSymAddrFirst;
  const int i = _ELF_FindElfSymAddrIndex(Addr);
  if (i < 0 || g_SymDb.ElfSymAddrs[i] != Addr || (size_t)i + 1 >= First.size()) {
    return {nullptr, nullptr};
  }
  const ELF_SYM_HANDLE* p = g_SymDb.ElfSymsAtAddr.data();
  return {p + First[i], p + First[i + 1]};
}

ELF_SYM_HANDLE ELF_GetElfSymAtAddr(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  const auto [pFirst, pEnd] = _ELF_ElfSymsAt(Addr);
  return pFirst == pEnd ? 0 : *pFirst;
}

U64 ELF_GetSymAddr(ELF_SYM_HANDLE Handle, bool StaticOnly) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return ELF_NO_ADDR;
  const CAddrRange R = ELF_GetFuncAddrRange(Handle);
  if (!(R == CAddrRange()) && R.Start != ELF_NO_ADDR) return R.Start;
  if (!ELF_IsDataSym(Handle)) return ELF_NO_ADDR;
  ELF_SYM_LOC Loc = {};
  if (StaticOnly || !ELF_IsLocalSym(Handle)) {
    if (ELFP_GetNumSymRelocs() != 0) {
      ELFP_GetSymLocReloc(&Loc, Handle, 0);
    } else {
      ELFP_GetSymLoc(&Loc, Handle, 0);
    }
  } else {
    ELF_SYM_LOC InFrame = {};
    const U64 Pc = _ELF_GetSelectedFramePC();
    if (ELFP_GetNumSymRelocs() != 0) {
      ELFP_GetSymLocReloc(&InFrame, Handle, Pc);
    } else {
      ELFP_GetSymLoc(&InFrame, Handle, Pc);
    }
    _ELF_EvalSymLocInFrame(&InFrame, &Loc);
  }
  if (Loc.NumPieces >= 1 && ELFP_LocIsInMemory(&Loc)) return Loc.aPieces[0].Addr;
  return ELF_NO_ADDR;
}
