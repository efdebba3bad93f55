// Source line mapping: build step 6 turns the line rows into the address-to-location and
// line-to-address mappings and the sorted line addresses; the address and line queries read
// them.
#include <algorithm>
#include <memory>

#include "core/util.h"
#include "elf/elfp.h"
#include "symbols/symdb_priv.h"

namespace {

const U64 NEAR_LINE_LIMIT = 256; // bytes after a line address that the fallback accepts

// One row that step 6 takes over, in row order: its address and location, and whether the
// statement rule drops it. The pass over the rows writes the row's own values (its line as
// read, IsStmt, SeqFirst; the address -1 for a row below the code); _TakeRows then turns them
// into the events in place.
struct LINE_EVENT {
  U64 Addr;      // relocated address
  U32 FileNo;    // file number
  U32 Line;      // line (a row of line 0 takes the line before it in the same file)
  U32 Column;    // column
  bool Dropped;  // not a statement where the table uses statements
  bool Begins;   // kept, and the kept row before it in its sequence names another line or none
  bool IsStmt;   // the row's is_stmt flag
  bool SeqFirst; // the row starts a sequence
};

// One sequence as the row pass saw it: its first and highest relocated addresses and its end.
struct LINE_SEQ {
  U64 Start;
  U64 Last;
  U64 End;
};

// What step 6 works on: the sequences and the rows taken over, read by step 2.
struct LINE_BUILD {
  std::vector<U64> SeqStarts; // first addresses of all sequences; sorted and distinct in step 6
  std::vector<LINE_EVENT> Events;
  std::vector<LINE_SEQ> Seqs;      // in row order
  bool UsesStmt = false;           // the table marks statements at all
  const char* sLastPath = nullptr; // path text of the row before, and its file number
  U32 LastFileNo = 0;
  bool RunsOrdered = true; // the events of each sequence are in address order
  size_t NumKept = 0;      // events not dropped
};

// The file number of a row's path; rows of one sequence share the parser's path text.
U32 _RowFileNo(LINE_BUILD& B, const char* sPath) {
  if (sPath != B.sLastPath || sPath == nullptr) {
    B.LastFileNo = _ELF_CalcFileNo(sPath);
    B.sLastPath = sPath;
  }
  return B.LastFileNo;
}

// A row's relocated address; without relocations (Reloc false) the address as read.
U64 _RowAddr(const ELF_LINE_ROW& Row, bool Reloc) {
  return Reloc ? ELFP_RelocateAddr(Row.Addr, 1, 1) : Row.Addr;
}

std::unique_ptr<LINE_BUILD> _pRowsRead; // step 2's pass over the rows, until step 6 takes it

// The one pass over the rows: with AddFiles, each change of path text to the source files (step
// 2); every row's values go to B's events (relocated address, file number, line, column, flags),
// every first address of a sequence to B's set and each sequence's addresses to B's list. Notes
// whether the table marks statements at all (a repeated row of a failed read adds no flag that
// the row before it lacks). What depends on the lowest function symbol, which a later step
// finds, is left to step 6.
void _ReadRows(LINE_BUILD& B, bool AddFiles) {
  U64 Start = ELF_NO_ADDR, Last = 0;
  bool First = true;
  const char* sLastPath = nullptr; // rows of one sequence share the parser's path text
  B.Events.reserve(ELFP_GetNumSrcLines());
  // Every row becomes an event: the pages get their frames in one call, not a fault each.
  OSUTIL_PopulateForWrite(B.Events.data(), B.Events.capacity() * sizeof(LINE_EVENT));
  const bool Reloc = ELFP_GetNumSymRelocs() != 0;
  _ELF_ForEachLineRow([&](const ELF_LINE_ROW& Row) {
    if (AddFiles && (Row.sFilePath != sLastPath || sLastPath == nullptr)) {
      sLastPath = Row.sFilePath;
      _ELF_AddSrcFile(Row.sFilePath);
    }
    const bool IsStmt = (Row.Flags & ELF_LINE_FLAG_IS_STMT) != 0;
    B.UsesStmt = B.UsesStmt || IsStmt;
    const U64 Addr = _RowAddr(Row, Reloc);
    if (First) {
      Start = Addr;
      B.SeqStarts.push_back(Addr);
    }
    if (Addr == ELF_NO_ADDR) {
      B.Events.push_back({ELF_NO_ADDR, 0, 0, 0, false, false, IsStmt, First});
    } else {
      const U32 FileNo = _RowFileNo(B, Row.sFilePath);
      B.Events.push_back({Addr, FileNo, Row.Line, Row.Column, false, false, IsStmt, First});
    }
    Last = qMax(Last, Addr);
    First = (Row.Flags & ELF_LINE_FLAG_END_SEQUENCE) != 0;
    if (!First) return;
    B.Seqs.push_back({Start, Last, qMax(ELFP_RelocateAddr(Row.SeqEnd, 1, 1), Last + 1)});
    Last = 0;
  });
}

// The address range of each sequence in the code (starting at or above the lowest function
// symbol) to the database, by start.
void _TakeSeqs(const LINE_BUILD& B) {
  std::vector<std::pair<U64, U64>> Seqs;
  for (const LINE_SEQ& s : B.Seqs) {
    if (s.Start >= g_SymDb.LowestFuncSymAddr && _ELF_IsLiveStart(s.Start) &&
        s.Last != ELF_NO_ADDR && s.End != ELF_NO_ADDR)
      Seqs.push_back({s.Start, s.End});
  }
  std::sort(Seqs.begin(), Seqs.end());
  for (const auto& [S, E] : Seqs) {
    g_SymDb.SeqStarts.append(S);
    g_SymDb.SeqEnds.append(E);
  }
}

// The place of the first of the N entries at p, sorted by address (AddrOf), whose address is
// not below Addr. *pPos is where the look-up before ended: look-ups in mostly ascending order
// find the place a step or none from there (a binary search otherwise).
template <class T, class F>
size_t _LowerBoundFrom(const T* p, size_t N, size_t* pPos, U64 Addr, F&& AddrOf) {
  auto Below = [&](const T& e, U64 a) { return AddrOf(e) < a; };
  size_t i = *pPos;
  if (i > 0 && AddrOf(p[i - 1]) >= Addr) {
    i = (size_t)(std::lower_bound(p, p + i, Addr, Below) - p);
  } else {
    for (int Steps = 0; i < N && AddrOf(p[i]) < Addr; ++i) {
      if (++Steps == 8) {
        i = (size_t)(std::lower_bound(p + i, p + N, Addr, Below) - p);
        break;
      }
    }
  }
  *pPos = i;
  return i;
}

// Whether Addr is one of the sorted addresses V; *pPos as for _LowerBoundFrom.
bool _HasAddr(const std::vector<U64>& V, size_t* pPos, U64 Addr) {
  const size_t i = _LowerBoundFrom(V.data(), V.size(), pPos, Addr, [](U64 a) { return a; });
  return i < V.size() && V[i] == Addr;
}

// Takes the rows over as events, in place (steps 4.2 to 4.4 of the build), and notes the events
// of each sequence as a run [begin, end). A row below the code is left out, and so is a row at
// the first address of another sequence (the end of its own): it is that sequence's; so is
// every row of a sequence that starts where no live code does (_ELF_IsLiveStart), and a row the
// statement rule drops. Notes in B whether each run is in address order and how many events
// are kept.
void _TakeRows(LINE_BUILD& B, bool UseStmt, std::vector<std::pair<size_t, size_t>>& Runs) {
  std::vector<LINE_EVENT>& E = B.Events;
  std::sort(B.SeqStarts.begin(), B.SeqStarts.end());
  B.SeqStarts.erase(std::unique(B.SeqStarts.begin(), B.SeqStarts.end()), B.SeqStarts.end());
  size_t StartPos = 0; // where the last look-up in B.SeqStarts ended
  size_t Out = 0;
  U64 SeqStart = ELF_NO_ADDR;
  bool SeqDead = false;   // the sequence is of code the linker dropped
  CSrcLoc Prev, LastKept; // LastKept: line of the last kept row of the sequence
  for (size_t k = 0; k < E.size(); ++k) {
    LINE_EVENT Row = E[k];
    if (Row.Addr < g_SymDb.LowestFuncSymAddr) // below the code: as a row without address
      Row = {ELF_NO_ADDR, 0, 0, 0, false, false, Row.IsStmt, Row.SeqFirst};
    if (Row.SeqFirst) {
      // A first row below the code starts no address a kept row can have.
      SeqStart = Row.Addr;
      SeqDead = !_ELF_IsLiveStart(Row.Addr);
      LastKept = CSrcLoc();
      if (!Runs.empty()) Runs.back().second = Out;
      Runs.push_back({Out, Out});
    }
    if (Row.Addr == ELF_NO_ADDR || SeqDead) continue;
    if (Row.Addr != SeqStart && _HasAddr(B.SeqStarts, &StartPos, Row.Addr)) continue;
    U32 Line = Row.Line;
    if (Line == 0 && Row.FileNo == Prev.FileNo) Line = Prev.Line;
    Prev = CSrcLoc(Row.FileNo, Line, Row.Column, 0);
    const bool Dropped = UseStmt && !Row.IsStmt;
    const bool Begins = !Dropped && (LastKept.FileNo != Row.FileNo || LastKept.Line != Line);
    // A dropped row has taken its part in the lines of the rows after it; at its address it
    // adds nothing (_AddrEventsToLocs), so it goes no further.
    if (Dropped) continue;
    LastKept = CSrcLoc(Row.FileNo, Line, 0, 0);
    if (!Runs.empty() && Out > Runs.back().first && E[Out - 1].Addr > Row.Addr) {
      B.RunsOrdered = false;
    }
    B.NumKept++;
    E[Out++] = {Row.Addr, Row.FileNo, Line, Row.Column, false, Begins, Row.IsStmt, false};
  }
  if (!Runs.empty()) Runs.back().second = Out;
  E.resize(Out);
}

// The events of one address in row order into its locations (steps 4.5 to 4.11): a line seen
// again there by a kept row becomes the address's last location (with its first column), as the
// last row at an address decides its line; a dropped row adds nothing.
void _AddrEventsToLocs(const LINE_EVENT* pFirst, const LINE_EVENT* pEnd) {
  std::vector<SYMDB_ADDR_LOC>& Locs = g_SymDb.AddrLocs;
  const size_t Begin = Locs.size();
  for (const LINE_EVENT* e = pFirst; e != pEnd; ++e) {
    auto It =
        std::find_if(Locs.begin() + (qsizetype)Begin, Locs.end(), [&](const SYMDB_ADDR_LOC& l) {
          return l.FileNo == e->FileNo && l.Line == e->Line;
        });
    if (It != Locs.end()) {
      It->Begins = It->Begins || e->Begins;
      if (!e->Dropped) std::rotate(It, It + 1, Locs.end());
      continue;
    }
    if (!e->Dropped)
      Locs.push_back({e->Addr, e->FileNo, e->Line, qMin(e->Column, SYMDB_COLUMN_MAX), e->Begins});
  }
  if (Locs.size() != Begin) g_SymDb.LineAddrs.append(pFirst->Addr);
}

// The line-to-address table (the address-to-location entries by file, line and address) and
// each file's lowest and highest line address, from the address-to-location table.
void _IndexLines() {
  std::vector<U32>& Lines = g_SymDb.LineLocs;
  // Neighbouring entries mostly share a file: each run of one file meets the hashes once.
  auto Note = [](U32 FileNo, U64 Low, U64 High) {
    auto It = g_SymDb.FileLowAddr.find(FileNo);
    if (It == g_SymDb.FileLowAddr.end()) {
      g_SymDb.FileLowAddr.insert(FileNo, Low);
      g_SymDb.FileHighAddr.insert(FileNo, High);
    } else {
      *It = qMin(*It, Low);
      U64& Last = g_SymDb.FileHighAddr[FileNo];
      Last = qMax(Last, High);
    }
  };
  const std::vector<SYMDB_ADDR_LOC>& Locs = g_SymDb.AddrLocs;
  if (Locs.size() > 0xFFFFFFFFu) return;       // entries beyond what an index names: no line table
  std::vector<std::pair<size_t, size_t>> Runs; // [begin, end) of each run of one file
  std::vector<U32> Files;                      // the file of each run, then each file once
  for (size_t i = 0, j; i < Locs.size(); i = j) {
    U64 Low = Locs[i].Addr, High = Locs[i].Addr;
    for (j = i; j < Locs.size() && Locs[j].FileNo == Locs[i].FileNo; ++j) {
      const U64 Addr = Locs[j].Addr; // a copy: the field is packed
      Low = qMin(Low, Addr);
      High = qMax(High, Addr);
    }
    Note(Locs[i].FileNo, Low, High);
    Runs.push_back({i, j});
    Files.push_back(Locs[i].FileNo);
  }
  // The entries go to their file's stretch, files in number order (keeping address order), and
  // each stretch is sorted by line and address: the order of one sort by file, line and
  // address, at a fraction of its comparisons. An entry's place in the address table is in
  // address order, and one address has one entry of a line: a stretch is sorted by line and
  // place, as keys of both made once.
  std::sort(Files.begin(), Files.end());
  Files.erase(std::unique(Files.begin(), Files.end()), Files.end());
  auto FileIndex = [&](U32 FileNo) {
    return (size_t)(std::lower_bound(Files.begin(), Files.end(), FileNo) - Files.begin());
  };
  std::vector<size_t> Starts(Files.size() + 1, 0);
  for (const auto& [Begin, End] : Runs)
    Starts[FileIndex(Locs[Begin].FileNo) + 1] += End - Begin;
  for (size_t f = 1; f < Starts.size(); ++f)
    Starts[f] += Starts[f - 1];
  std::vector<U64> Keys(Locs.size()); // line, then the entry's place
  std::vector<size_t> Next(Starts.begin(), Starts.end() - 1);
  for (const auto& [Begin, End] : Runs) {
    size_t& Out = Next[FileIndex(Locs[Begin].FileNo)];
    for (size_t k = Begin; k < End; ++k)
      Keys[Out++] = (U64)Locs[k].Line << 32 | (U64)k;
  }
  for (size_t f = 0; f + 1 < Starts.size(); ++f)
    std::sort(Keys.begin() + (qsizetype)Starts[f], Keys.begin() + (qsizetype)Starts[f + 1]);
  Lines.resize(Locs.size());
  for (size_t i = 0; i < Keys.size(); ++i)
    Lines[i] = (U32)Keys[i];
}

// The address-to-location entry of a line-table entry.
const SYMDB_ADDR_LOC& _LineLoc(U32 Entry) {
  return g_SymDb.AddrLocs[Entry];
}

bool _LineBefore(U32 Entry, U32 FileNo, U32 Line) {
  const SYMDB_ADDR_LOC& a = _LineLoc(Entry);
  return a.FileNo != FileNo ? a.FileNo < FileNo : a.Line < Line;
}

// The first entry of the line table at or after the file's line.
const U32* _LineLowerBound(U32 FileNo, U32 Line) {
  const std::vector<U32>& V = g_SymDb.LineLocs;
  return std::lower_bound(V.data(), V.data() + V.size(), std::make_pair(FileNo, Line),
                          [](U32 Entry, const std::pair<U32, U32>& k) {
                            return _LineBefore(Entry, k.first, k.second);
                          });
}

// The first entry of the address table at or after the address.
const SYMDB_ADDR_LOC* _AddrLowerBound(U64 Addr) {
  const std::vector<SYMDB_ADDR_LOC>& V = g_SymDb.AddrLocs;
  return std::lower_bound(V.data(), V.data() + V.size(), Addr,
                          [](const SYMDB_ADDR_LOC& l, U64 a) { return l.Addr < a; });
}

CSrcLoc _LocOf(const SYMDB_ADDR_LOC& l) {
  return CSrcLoc(l.FileNo, l.Line, l.Column, 0);
}

QSrcLoc _LocsAt(U64 Addr) {
  QSrcLoc Locs;
  const SYMDB_ADDR_LOC *pFirst, *pEnd;
  if (!_ELF_FindAddrLocs(Addr, &pFirst, &pEnd)) return Locs;
  Locs.reserve(pEnd - pFirst);
  for (const SYMDB_ADDR_LOC* p = pFirst; p != pEnd; ++p)
    Locs.append(_LocOf(*p));
  return Locs;
}

// The first address of the sequence in the code that holds Addr; -1 when none does.
U64 _SeqStartAt(U64 Addr) {
  const QList<U64>& V = g_SymDb.SeqStarts;
  const qsizetype i = std::upper_bound(V.begin(), V.end(), Addr) - V.begin() - 1;
  return i >= 0 && Addr < g_SymDb.SeqEnds[i] ? V[i] : ELF_NO_ADDR;
}

// The events of each sequence come in address order already (as _TakeRows noted). When the
// sequences do not overlap either, ordering the sequences by address orders all events by address
// and row (what a sort of every event gives): Runs, the events of each sequence, are put in that
// order. Otherwise all events are sorted by address, in row order at one address, and make one run.
void _OrderRuns(LINE_BUILD& B, std::vector<std::pair<size_t, size_t>>& Runs) {
  const std::vector<LINE_EVENT>& E = B.Events;
  bool Ordered = B.RunsOrdered;
  if (Ordered) {
    std::sort(Runs.begin(), Runs.end(), [&](const auto& a, const auto& b) {
      return E[a.first].Addr != E[b.first].Addr ? E[a.first].Addr < E[b.first].Addr
                                                : a.first < b.first;
    });
    for (size_t r = 1; r < Runs.size() && Ordered; ++r)
      Ordered = E[Runs[r - 1].second - 1].Addr < E[Runs[r].first].Addr;
  }
  if (Ordered) return;
  std::stable_sort(B.Events.begin(), B.Events.end(),
                   [](const LINE_EVENT& a, const LINE_EVENT& b) { return a.Addr < b.Addr; });
  Runs.assign(1, {0, B.Events.size()});
}

} // namespace

void _ELF_ReadLineRows() {
  _pRowsRead = std::make_unique<LINE_BUILD>();
  _ReadRows(*_pRowsRead, true);
  // What the database keeps of the rows is in its own tables from here on; the parser reads
  // them again when asked (a large program has them by the hundred thousand).
  ELFP_ReleaseLineRows(g_SymDb.pFile);
}

void _ELF_InitSrcLineMapping() {
  g_SymDb.LineAddrs.clear();
  g_SymDb.AddrLocs.clear();
  g_SymDb.LineLocs.clear();
  g_SymDb.SeqStarts.clear();
  g_SymDb.SeqEnds.clear();
  std::unique_ptr<LINE_BUILD> pRead = std::move(_pRowsRead);
  if (pRead == nullptr) { // step 2 did not read the rows
    pRead = std::make_unique<LINE_BUILD>();
    _ReadRows(*pRead, false);
    ELFP_ReleaseLineRows(g_SymDb.pFile);
  }
  LINE_BUILD& B = *pRead;
  _TakeSeqs(B);
  std::vector<std::pair<size_t, size_t>> Runs; // the events of each sequence
  _TakeRows(B, B.UsesStmt, Runs);
  Runs.erase(
      std::remove_if(Runs.begin(), Runs.end(), [](const auto& r) { return r.first == r.second; }),
      Runs.end());
  _OrderRuns(B, Runs);
  // An address gets at most one location per kept event; the room left over goes once the table
  // is made (it may lie in memory the open used before, which the table would keep).
  g_SymDb.AddrLocs.reserve(B.NumKept);
  for (const auto& [Begin, End] : Runs) {
    for (size_t i = Begin, j; i < End; i = j) {
      for (j = i + 1; j < End && B.Events[j].Addr == B.Events[i].Addr;)
        j++;
      _AddrEventsToLocs(&B.Events[i], B.Events.data() + j);
    }
  }
  std::vector<LINE_EVENT>().swap(B.Events);
  g_SymDb.AddrLocs.shrink_to_fit();
  _IndexLines();
}

bool _ELF_FindAddrLocs(U64 Addr, const SYMDB_ADDR_LOC** ppFirst, const SYMDB_ADDR_LOC** ppEnd) {
  const SYMDB_ADDR_LOC* pEndAll = g_SymDb.AddrLocs.data() + g_SymDb.AddrLocs.size();
  const SYMDB_ADDR_LOC* p = _AddrLowerBound(Addr);
  if (p == pEndAll || p->Addr != Addr) return false;
  const SYMDB_ADDR_LOC* e = p + 1;
  while (e != pEndAll && e->Addr == Addr)
    ++e;
  *ppFirst = p;
  *ppEnd = e;
  return true;
}

bool _ELF_FindLineAddrs(U32 FileNo, U32 Line, const U32** ppFirst, const U32** ppEnd) {
  const U32* pEndAll = g_SymDb.LineLocs.data() + g_SymDb.LineLocs.size();
  const U32* p = _LineLowerBound(FileNo, Line);
  auto IsLine = [&](const U32* q) {
    return q != pEndAll && _LineLoc(*q).FileNo == FileNo && _LineLoc(*q).Line == Line;
  };
  if (!IsLine(p)) return false;
  const U32* e = p + 1;
  while (IsLine(e))
    ++e;
  *ppFirst = p;
  *ppEnd = e;
  return true;
}

QList<CSrcLoc> _ELF_GetCodeLines() {
  QList<CSrcLoc> Lines;
  for (U32 Entry : g_SymDb.LineLocs) {
    const SYMDB_ADDR_LOC& l = _LineLoc(Entry);
    if (Lines.isEmpty() || Lines.last().FileNo != l.FileNo || Lines.last().Line != l.Line)
      Lines.append(CSrcLoc(l.FileNo, l.Line, 0, 0));
  }
  return Lines;
}

namespace {

// _ELF_GetNearLineAddr of an address other than -1, given the first entry of the address table
// at or after it.
U64 _NearLineAddrAt(U64 Addr, const SYMDB_ADDR_LOC* p) {
  const bool AtEnd = p == g_SymDb.AddrLocs.data() + g_SymDb.AddrLocs.size();
  if (!AtEnd && p->Addr == Addr) return Addr;
  const U64 Prev = p == g_SymDb.AddrLocs.data() ? ELF_NO_ADDR : (p - 1)->Addr;
  const U64 SeqStart = _SeqStartAt(Addr);
  if (Prev != ELF_NO_ADDR && SeqStart != ELF_NO_ADDR && Prev >= SeqStart) return Prev;
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false);
  if (Func == 0) return ELF_NO_ADDR;
  if (Prev == ELF_NO_ADDR || Addr - Prev > NEAR_LINE_LIMIT) return ELF_NO_ADDR;
  if (ELF_GetFuncAtAddr(Prev, false) != Func) return ELF_NO_ADDR;
  return Prev;
}

} // namespace

U64 _ELF_GetNearLineAddr(U64 Addr) {
  if (Addr == ELF_NO_ADDR) return ELF_NO_ADDR;
  return _NearLineAddrAt(Addr, _AddrLowerBound(Addr));
}

QSrcLoc ELF_GetSrcLocs(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  if (g_SymDb.AddrLocs.empty() || Addr == ELF_NO_ADDR) return QSrcLoc();
  const U64 LineAddr = _ELF_GetNearLineAddr(Addr);
  return LineAddr == ELF_NO_ADDR ? QSrcLoc() : _LocsAt(LineAddr);
}

CSrcLoc ELF_GetSrcLoc(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  if (g_SymDb.AddrLocs.empty() || Addr == ELF_NO_ADDR) return CSrcLoc();
  // One search: the line address is the address, whose locations start at p, or the line
  // address before it, whose last location is the one before p.
  const SYMDB_ADDR_LOC* pBegin = g_SymDb.AddrLocs.data();
  const SYMDB_ADDR_LOC* pEndAll = pBegin + g_SymDb.AddrLocs.size();
  const SYMDB_ADDR_LOC* p = _AddrLowerBound(Addr);
  const U64 LineAddr = _NearLineAddrAt(Addr, p);
  if (LineAddr == ELF_NO_ADDR) return CSrcLoc();
  if (LineAddr == Addr && p != pEndAll && p->Addr == Addr) {
    while (p + 1 != pEndAll && (p + 1)->Addr == Addr)
      ++p;
    return _LocOf(*p);
  }
  if (p != pBegin && (p - 1)->Addr == LineAddr) return _LocOf(*(p - 1));
  const SYMDB_ADDR_LOC *pFirst, *pEnd;
  if (!_ELF_FindAddrLocs(LineAddr, &pFirst, &pEnd)) return CSrcLoc();
  return _LocOf(*(pEnd - 1));
}

namespace {

bool _SameLoc(const CSrcLoc& a, const CSrcLoc& b) {
  return a.FileNo == b.FileNo && a.Line == b.Line && a.Column == b.Column && a.Status == b.Status;
}

} // namespace

// A sweep in address order beside the address and sequence tables. Inside a sequence every
// address up to the next line address, the sequence's end or the next sequence's start takes the
// line address at or below it; elsewhere each address is asked alone, as ELF_GetSrcLoc does.
std::vector<ELF_LOC_RUN> ELF_GetRangeSrcLocRuns(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  std::vector<ELF_LOC_RUN> Runs;
  if (Range.Size == 0) return Runs;
  const U64 Last = Range.Size - 1 > ~0ull - Range.Start ? ~0ull : Range.Start + Range.Size - 1;
  const std::vector<SYMDB_ADDR_LOC>& V = g_SymDb.AddrLocs;
  const SYMDB_ADDR_LOC* pBegin = V.data();
  const SYMDB_ADDR_LOC* pEndAll = V.data() + V.size();
  const QList<U64>& Seqs = g_SymDb.SeqStarts;
  const SYMDB_ADDR_LOC* p = _AddrLowerBound(Range.Start);
  qsizetype s = std::upper_bound(Seqs.begin(), Seqs.end(), Range.Start) - Seqs.begin() - 1;
  // Mostly a run per location of the range, and one before it: counted by a scan of what the
  // sweep reads anyway (a search of the rest of the table would miss the cache at each step).
  size_t NumLocs = 1;
  for (const SYMDB_ADDR_LOC* q = p; q != pEndAll && q->Addr <= Last; ++q)
    NumLocs++;
  Runs.reserve(NumLocs);
  for (U64 a = Range.Start;;) {
    for (; p != pEndAll && p->Addr < a; ++p) {
    }
    for (; s + 1 < Seqs.size() && Seqs[s + 1] <= a; s++) {
    }
    CSrcLoc Loc;
    U64 z = a; // the run's last address
    const bool InSeq = s >= 0 && a < g_SymDb.SeqEnds[s];
    const SYMDB_ADDR_LOC* pLine = nullptr; // the last location of the line address that holds a
    if (V.empty() || a == ELF_NO_ADDR) {
      z = V.empty() ? Last : a;
    } else if (p != pEndAll && p->Addr == a) {
      pLine = p;
      while (pLine + 1 != pEndAll && pLine[1].Addr == a)
        ++pLine;
    } else if (InSeq && p != pBegin && (p - 1)->Addr >= Seqs[s]) {
      pLine = p - 1;
    } else {
      const U64 LineAddr = _NearLineAddrAt(a, p);
      const SYMDB_ADDR_LOC *pFirst, *pEnd;
      if (LineAddr != ELF_NO_ADDR && _ELF_FindAddrLocs(LineAddr, &pFirst, &pEnd))
        Loc = _LocOf(*(pEnd - 1));
    }
    if (pLine) {
      Loc = _LocOf(*pLine);
      if (InSeq && pLine->Addr >= Seqs[s]) {
        U64 Next = g_SymDb.SeqEnds[s];
        if (pLine + 1 != pEndAll) Next = qMin(Next, (U64)pLine[1].Addr);
        if (s + 1 < Seqs.size()) Next = qMin(Next, Seqs[s + 1]);
        z = Next - 1; // Next > a: a line address above a, an end or a start past a
      }
    }
    z = qMin(z, Last);
    if (!Runs.empty() && _SameLoc(Runs.back().Loc, Loc)) {
      Runs.back().Range.Size += z - a + 1;
    } else {
      Runs.push_back({{a, z - a + 1}, Loc});
    }
    if (z == Last) break;
    a = z + 1;
  }
  return Runs;
}

bool ELF_HasSrcLoc(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  if (g_SymDb.AddrLocs.empty() || Addr == ELF_NO_ADDR) return false;
  return _ELF_GetNearLineAddr(Addr) != ELF_NO_ADDR;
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

U32 _ELF_FileOfRange(const CAddrRange& Range, size_t* pPos) {
  const std::vector<SYMDB_ADDR_LOC>& V = g_SymDb.AddrLocs;
  const U64 Start = Range.Start;
  if (V.empty() || Start == ELF_NO_ADDR) return ELF_NO_FILE; // no line address, none inside
  const size_t i = _LowerBoundFrom(V.data(), V.size(), pPos, Start,
                                   [](const SYMDB_ADDR_LOC& l) { return l.Addr; });
  // The line addresses are the distinct addresses of the table, so those around Start are the
  // entries beside the place found; an address's line is its last location's.
  if (i < V.size() && V[i].Addr == Start) {
    size_t Last = i;
    while (Last + 1 < V.size() && V[Last + 1].Addr == Start)
      ++Last;
    return _ELF_FileNoWithin(V[Last].FileNo, Start);
  }
  // ELF_RangeHasSrcLines: a near line for Start, or a line address before the range's end.
  const U64 NextLineAddr = i < V.size() ? V[i].Addr : ELF_NO_ADDR;
  if (_NearLineAddrAt(Start, V.data() + i) == ELF_NO_ADDR && !(NextLineAddr < Range.End())) {
    return ELF_NO_FILE;
  }
  // ELF_GetAddrFileNo: the line address below Start.
  return i == 0 ? ELF_NO_FILE : _ELF_FileNoWithin(V[i - 1].FileNo, V[i - 1].Addr);
}

bool ELF_RangeHasSrcLines(const CAddrRange& Range) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELF_HasSrcLoc(Range.Start) || ELF_GetNextLineAddr(Range.Start) < Range.End();
}

QList<U64> ELF_GetSrcLocAddrs(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  QList<U64> Addrs;
  const U32 *pFirst, *pEnd;
  if (!_ELF_FindLineAddrs(Loc.FileNo, Loc.Line, &pFirst, &pEnd)) return Addrs;
  Addrs.reserve(pEnd - pFirst);
  for (const U32* p = pFirst; p != pEnd; ++p)
    Addrs.append(_LineLoc(*p).Addr);
  return Addrs;
}

U64 ELF_GetSrcLocAddr(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  // The first address of the line only: no walk over the others.
  const U32* p = _LineLowerBound(Loc.FileNo, Loc.Line);
  const bool Found = p != g_SymDb.LineLocs.data() + g_SymDb.LineLocs.size() &&
                     _LineLoc(*p).FileNo == Loc.FileNo && _LineLoc(*p).Line == Loc.Line;
  return Found ? _LineLoc(*p).Addr : ELF_NO_ADDR;
}

bool ELF_SrcLocHasCode(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  const U32 *pFirst, *pEnd;
  return _ELF_FindLineAddrs(Loc.FileNo, Loc.Line, &pFirst, &pEnd);
}

CSrcLoc ELF_GetPrevCodeSrcLoc(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Loc.Line == 0) return CSrcLoc();
  const U32* p = _LineLowerBound(Loc.FileNo, Loc.Line);
  if (p == g_SymDb.LineLocs.data() || _LineLoc(*(p - 1)).FileNo != Loc.FileNo) return CSrcLoc();
  return CSrcLoc(Loc.FileNo, _LineLoc(*(p - 1)).Line, 0, 0);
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
  const SYMDB_ADDR_LOC *pFirst, *pEnd;
  const U64 Line = _ELF_FindAddrLocs(Addr, &pFirst, &pEnd) ? Addr : ELF_GetPrevLineAddr(Addr);
  if (Line == ELF_NO_ADDR || Line < V[i]) return B;
  _WidenOverLine(&B, Line, V[i], SeqHi);
  _NarrowToFuncs(&B, Addr);
  return B;
}
