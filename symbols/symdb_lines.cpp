// Source line mapping: build step 6 turns the line rows into the address-to-location and
// line-to-address mappings and the sorted line addresses; the address and line queries read
// them.
#include <QSet>
#include <algorithm>

#include "elf/elfp.h"
#include "symbols/symdb_priv.h"

namespace {

const U64 NEAR_LINE_LIMIT = 256; // bytes after a line address that the fallback accepts

// The locals of step 6: the mappings in the making and the lines in first-seen order.
struct LINE_BUILD {
  QSet<U64> SeqStarts; // first addresses of all sequences
  QMultiHash<U64, CSrcLoc> AddrToLoc;
  QMultiHash<CSrcLoc, U64> LineToAddr;
  QList<CSrcLoc> Keys;
  const char* sLastPath = nullptr; // path text of the row before, and its file number
  U32 LastFileNo = 0;
};

// The location of Addr with Loc's file and line, if recorded.
const CSrcLoc* _FindLine(const LINE_BUILD& B, U64 Addr, const CSrcLoc& Loc) {
  for (auto It = B.AddrToLoc.constFind(Addr); It != B.AddrToLoc.constEnd() && It.key() == Addr;
       ++It) {
    if (It.value() == Loc) return &It.value();
  }
  return nullptr;
}

// A line recorded for Addr again by a later row: it becomes the address's last location, as the
// last row at an address decides its line.
void _MoveLineLast(LINE_BUILD& B, U64 Addr, const CSrcLoc& Loc) {
  B.AddrToLoc.remove(Addr, Loc);
  B.AddrToLoc.insert(Addr, Loc);
}

// A repeated row (of a failed read) adds no flag that the row before it lacks.
bool _UsesStatements(const std::vector<ELF_LINE_ROW>& Rows) {
  return std::any_of(Rows.begin(), Rows.end(), [](const ELF_LINE_ROW& Row) {
    return (Row.Flags & ELF_LINE_FLAG_IS_STMT) != 0;
  });
}

void _NoteFileAddr(U32 FileNo, U64 Addr) {
  auto Low = g_SymDb.FileLowAddr.find(FileNo);
  if (Low == g_SymDb.FileLowAddr.end()) {
    g_SymDb.FileLowAddr.insert(FileNo, Addr);
  } else if (Addr < *Low) {
    *Low = Addr;
  }
  auto High = g_SymDb.FileHighAddr.find(FileNo);
  if (High == g_SymDb.FileHighAddr.end()) {
    g_SymDb.FileHighAddr.insert(FileNo, Addr);
  } else if (Addr > *High) {
    *High = Addr;
  }
}

// The file number of a row's path; rows of one sequence share the parser's path text.
U32 _RowFileNo(LINE_BUILD& B, const char* sPath) {
  if (sPath != B.sLastPath || sPath == nullptr) {
    B.LastFileNo = _ELF_CalcFileNo(sPath);
    B.sLastPath = sPath;
  }
  return B.LastFileNo;
}

U64 _RowAddr(const ELF_LINE_ROW& Row) {
  return ELFP_RelocateAddr(Row.Addr, 1, 1);
}

// The sequences of the rows: every first address goes to B's set; the address range of each
// one in the code (starting at or above the lowest function symbol) to the database, by start.
void _NoteSequences(LINE_BUILD& B, const std::vector<ELF_LINE_ROW>& Rows) {
  std::vector<std::pair<U64, U64>> Seqs;
  U64 Start = ELF_NO_ADDR, Last = 0;
  bool First = true;
  for (const ELF_LINE_ROW& Row : Rows) {
    const U64 Addr = _RowAddr(Row);
    if (First) {
      Start = Addr;
      B.SeqStarts.insert(Addr);
    }
    Last = qMax(Last, Addr);
    First = (Row.Flags & ELF_LINE_FLAG_END_SEQUENCE) != 0;
    if (!First) continue;
    const U64 End = qMax(ELFP_RelocateAddr(Row.SeqEnd, 1, 1), Last + 1);
    if (Start >= g_SymDb.LowestFuncSymAddr && Last != ELF_NO_ADDR && End != ELF_NO_ADDR)
      Seqs.push_back({Start, End});
    Last = 0;
  }
  std::sort(Seqs.begin(), Seqs.end());
  for (const auto& [S, E] : Seqs) {
    g_SymDb.SeqStarts.append(S);
    g_SymDb.SeqEnds.append(E);
  }
}

// Takes one row over (steps 4.2 to 4.11 of the build). A row at the first address of another
// sequence (the end of its own) is that sequence's.
void _AddRow(LINE_BUILD& B, const ELF_LINE_ROW& Row, U64 SeqStart, bool UseStmt, CSrcLoc& Prev) {
  const U64 Addr = _RowAddr(Row);
  if (Addr == ELF_NO_ADDR || Addr < g_SymDb.LowestFuncSymAddr) return;
  if (Addr != SeqStart && B.SeqStarts.contains(Addr)) return;
  const U32 FileNo = _RowFileNo(B, Row.sFilePath);
  U32 Line = Row.Line;
  if (Line == 0 && FileNo == Prev.FileNo) Line = Prev.Line;
  Prev = CSrcLoc(FileNo, Line, Row.Column, 0);
  const bool Dropped = UseStmt && (Row.Flags & ELF_LINE_FLAG_IS_STMT) == 0;
  if (const CSrcLoc* pKnown = _FindLine(B, Addr, Prev)) {
    if (!Dropped) _MoveLineLast(B, Addr, CSrcLoc(*pKnown));
    return;
  }
  if (Dropped) return;
  if (!B.AddrToLoc.contains(Addr)) g_SymDb.LineAddrs.append(Addr);
  if (!B.LineToAddr.contains(Prev)) B.Keys.append(Prev);
  B.AddrToLoc.insert(Addr, Prev);
  B.LineToAddr.insert(Prev, Addr);
  _NoteFileAddr(FileNo, Addr);
}

// The mappings in their final order: a line's addresses ascending, an address's locations
// in row order (a multi-hash yields a key's values newest first).
void _StoreMappings(const LINE_BUILD& B) {
  for (const CSrcLoc& Key : B.Keys) {
    QList<U64> Addrs = B.LineToAddr.values(Key);
    std::sort(Addrs.begin(), Addrs.end());
    for (qsizetype i = Addrs.size() - 1; i >= 0; i--)
      g_SymDb.LineToAddr.insert(Key, Addrs[i]);
  }
  for (U64 Addr : g_SymDb.LineAddrs) {
    for (auto It = B.AddrToLoc.constFind(Addr); It != B.AddrToLoc.constEnd() && It.key() == Addr;
         ++It) {
      g_SymDb.AddrToLoc.insert(Addr, It.value());
    }
  }
}

QSrcLoc _LocsAt(U64 Addr) {
  return g_SymDb.AddrToLoc.values(Addr);
}

// The first address of the sequence in the code that holds Addr; -1 when none does.
U64 _SeqStartAt(U64 Addr) {
  const QList<U64>& V = g_SymDb.SeqStarts;
  const qsizetype i = std::upper_bound(V.begin(), V.end(), Addr) - V.begin() - 1;
  return i >= 0 && Addr < g_SymDb.SeqEnds[i] ? V[i] : ELF_NO_ADDR;
}

// The nearest earlier line of the file with code, by a scan of the mapping's keys; for lines
// far beyond the count of keys this is cheaper than trying every line.
CSrcLoc _PrevCodeLineByKeys(const CSrcLoc& Loc) {
  U32 Best = 0;
  bool Found = false;
  for (auto It = g_SymDb.LineToAddr.keyBegin(); It != g_SymDb.LineToAddr.keyEnd(); ++It) {
    if (It->FileNo == Loc.FileNo && It->Line < Loc.Line && (!Found || It->Line > Best)) {
      Best = It->Line;
      Found = true;
    }
  }
  return Found ? CSrcLoc(Loc.FileNo, Best, 0, 0) : CSrcLoc();
}

} // namespace

void _ELF_ReadLineRows() {
  const U32 N = ELFP_GetNumSrcLines();
  std::vector<ELF_LINE_ROW>& Rows = g_SymDb.LineRows;
  Rows.clear();
  Rows.reserve(N);
  ELF_LINE_ROW Row = {};
  Row.Addr = ELF_NO_ADDR;
  Row.sFilePath = "";
  for (U32 i = 0; i < N; i++) {
    ELFP_GetLineSrcFile(g_SymDb.pFile, i, &Row); // a failed read keeps the previous row
    Rows.push_back(Row);
  }
}

void _ELF_InitSrcLineMapping() {
  const std::vector<ELF_LINE_ROW>& Rows = g_SymDb.LineRows;
  g_SymDb.LineAddrs.clear();
  g_SymDb.LineAddrs.reserve((qsizetype)Rows.size());
  const bool UseStmt = _UsesStatements(Rows);
  LINE_BUILD B;
  _NoteSequences(B, Rows);
  CSrcLoc Prev;
  U64 SeqStart = ELF_NO_ADDR;
  bool First = true;
  for (const ELF_LINE_ROW& Row : Rows) {
    if (First) SeqStart = _RowAddr(Row);
    First = (Row.Flags & ELF_LINE_FLAG_END_SEQUENCE) != 0;
    _AddRow(B, Row, SeqStart, UseStmt, Prev);
  }
  std::vector<ELF_LINE_ROW>().swap(g_SymDb.LineRows); // read by no later step
  std::sort(g_SymDb.LineAddrs.begin(), g_SymDb.LineAddrs.end());
  _StoreMappings(B);
}

QSrcLoc _ELF_GetNearLineSrcLocs(U64 Addr) {
  if (g_SymDb.AddrToLoc.contains(Addr)) return _LocsAt(Addr);
  if (Addr == ELF_NO_ADDR) return QSrcLoc();
  const U64 Prev = ELF_GetPrevLineAddr(Addr);
  const U64 SeqStart = _SeqStartAt(Addr);
  if (Prev != ELF_NO_ADDR && SeqStart != ELF_NO_ADDR && Prev >= SeqStart) return _LocsAt(Prev);
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false);
  if (Func == 0) return QSrcLoc();
  if (Prev == ELF_NO_ADDR || Addr - Prev > NEAR_LINE_LIMIT) return QSrcLoc();
  if (ELF_GetFuncAtAddr(Prev, false) != Func) return QSrcLoc();
  return _LocsAt(Prev);
}

QSrcLoc ELF_GetSrcLocs(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  if (g_SymDb.AddrToLoc.isEmpty() || Addr == ELF_NO_ADDR) return QSrcLoc();
  return _ELF_GetNearLineSrcLocs(Addr);
}

CSrcLoc ELF_GetSrcLoc(U64 Addr) {
  const QSrcLoc Locs = ELF_GetSrcLocs(Addr);
  return Locs.isEmpty() ? CSrcLoc() : Locs.last();
}

bool ELF_HasSrcLoc(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  return g_SymDb.AddrToLoc.contains(Addr) || !ELF_GetSrcLocs(Addr).isEmpty();
}

U64 ELF_GetPrevLineAddr(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  const QList<U64>& V = g_SymDb.LineAddrs;
  auto It = std::lower_bound(V.begin(), V.end(), Addr);
  return It == V.begin() ? ELF_NO_ADDR : *(It - 1);
}

U64 ELF_GetNextLineAddr(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  const QList<U64>& V = g_SymDb.LineAddrs;
  auto It = std::upper_bound(V.begin(), V.end(), Addr);
  return It == V.end() ? ELF_NO_ADDR : *It;
}

bool ELF_RangeHasSrcLines(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELF_HasSrcLoc(Range.Start) || ELF_GetNextLineAddr(Range.Start) < Range.End();
}

QList<U64> ELF_GetSrcLocAddrs(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  return g_SymDb.LineToAddr.values(Loc);
}

U64 ELF_GetSrcLocAddr(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  auto It = g_SymDb.LineToAddr.constFind(Loc);
  return It == g_SymDb.LineToAddr.constEnd() ? ELF_NO_ADDR : It.value();
}

bool ELF_SrcLocHasCode(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  return g_SymDb.LineToAddr.contains(Loc);
}

CSrcLoc ELF_GetPrevCodeSrcLoc(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Loc.Line == 0) return CSrcLoc();
  if ((U64)Loc.Line > (U64)g_SymDb.LineToAddr.size() + 64) return _PrevCodeLineByKeys(Loc);
  for (U32 Line = Loc.Line; Line-- > 0;) {
    const CSrcLoc Try(Loc.FileNo, Line, 0, 0);
    if (g_SymDb.LineToAddr.contains(Try)) return Try;
  }
  return CSrcLoc();
}

//
// The address block of ELF_GetAddrBlock. Inside one sequence every address that is not a line
// address takes the locations of the line address below it, so a run of line addresses of one
// line, up to the next line address of another line or the end of the sequence, answers alike;
// the intervals of functions that begin or end inside it cut it further.
//

namespace {

const int BLOCK_MAX_LINE_ADDRS = 64; // line addresses a block spans on each side of the address

bool _IsOfLine(U64 LineAddr, const CSrcLoc& Loc) {
  const CSrcLoc At = ELF_GetSrcLoc(LineAddr);
  return At.FileNo == Loc.FileNo && At.Line == Loc.Line;
}

// Widens the block over the line addresses of its line within [SeqLo, SeqHi).
void _WidenOverLine(ELF_ADDR_BLOCK* pB, U64 LineAddr, U64 SeqLo, U64 SeqHi) {
  U64 Lo = LineAddr;
  for (int i = 0; i < BLOCK_MAX_LINE_ADDRS; i++) {
    const U64 p = ELF_GetPrevLineAddr(Lo);
    if (p == ELF_NO_ADDR || p < SeqLo || !_IsOfLine(p, pB->Loc)) break;
    Lo = p;
  }
  U64 Hi = ELF_GetNextLineAddr(LineAddr);
  for (int i = 0; i < BLOCK_MAX_LINE_ADDRS && Hi < SeqHi && _IsOfLine(Hi, pB->Loc); i++) {
    Hi = ELF_GetNextLineAddr(Hi);
  }
  pB->Start = Lo;
  pB->End = qMin(Hi, SeqHi);
}

// Cuts the block where a function or inlined instance begins or ends, so that the same
// intervals hold every address of it as hold Addr.
void _NarrowToFuncs(ELF_ADDR_BLOCK* pB, U64 Addr) {
  std::vector<CIntervalTree::Interval> Found;
  g_SymDb.FuncTree.FindOverlapping(pB->Start, pB->End - 1, Found);
  for (const CIntervalTree::Interval& i : Found) {
    if (i.Start > Addr) pB->End = qMin(pB->End, i.Start);
    if (i.Start <= Addr) pB->Start = qMax(pB->Start, i.Start);
    if (i.End < Addr) pB->Start = qMax(pB->Start, i.End + 1);
    if (i.End >= Addr && i.End != ELF_NO_ADDR) pB->End = qMin(pB->End, i.End + 1);
  }
}

} // namespace

ELF_ADDR_BLOCK ELF_GetAddrBlock(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  ELF_ADDR_BLOCK B;
  if (Addr == ELF_NO_ADDR) return B;
  B.Loc = ELF_GetSrcLoc(Addr);
  B.HasLoc = ELF_HasSrcLoc(Addr);
  B.Func = ELF_GetFuncAtAddr(Addr, false);
  B.Start = Addr;
  B.End = Addr + 1;
  // The sequence of the address, up to the next one's start (sequences may nest).
  const QList<U64>& V = g_SymDb.SeqStarts;
  const qsizetype i = std::upper_bound(V.begin(), V.end(), Addr) - V.begin() - 1;
  if (!B.HasLoc || i < 0 || Addr >= g_SymDb.SeqEnds[i]) return B;
  const U64 SeqHi = qMin(g_SymDb.SeqEnds[i], i + 1 < V.size() ? V[i + 1] : ELF_NO_ADDR);
  const U64 Line = g_SymDb.AddrToLoc.contains(Addr) ? Addr : ELF_GetPrevLineAddr(Addr);
  if (Line == ELF_NO_ADDR || Line < V[i]) return B;
  _WidenOverLine(&B, Line, V[i], SeqHi);
  _NarrowToFuncs(&B, Addr);
  return B;
}
