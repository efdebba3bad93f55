// The symbol database beside nm, readelf and addr2line on the -O0 fixtures: functions, line
// mapping, the function at every byte, and the line count of the build.
#include <QRegularExpression>
#include <QTemporaryFile>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/sysvar.h"
#include "core/yfile.h"
#include "elf/elfp_priv.h"
#include "symbols/symdb_priv.h"
#include "tests/symbols/symdb_test_util.h"

namespace {

// nm's function symbols: address (Thumb bit cleared) -> names and the largest size there.
struct NM_FUNCS {
  std::map<U64, std::set<std::string>> Names;
  std::map<U64, U64> Sizes;
};

NM_FUNCS _NmFuncs(const SYMDB_FIXTURE& f) {
  NM_FUNCS Out;
  std::istringstream In(TEST_RunTool("nm -S --defined-only '" + SymDbFixturePath(f) + "'"));
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::string Addr, Size, Type, Name;
    if (!(Fields >> Addr >> Size >> Type >> Name)) continue; // no size
    if (Type != "T" && Type != "t" && Type != "W" && Type != "w") continue;
    U64 a = std::stoull(Addr, nullptr, 16) & (f.Arm ? ~1ull : ~0ull);
    Out.Names[a].insert(Name);
    Out.Sizes[a] = std::max(Out.Sizes[a], (U64)std::stoull(Size, nullptr, 16));
  }
  return Out;
}

// One statement row of readelf's decoded line table.
struct RE_ROW {
  std::string File; // file name as readelf shows it
  U32 Line;         // line
  U64 Addr;         // address
};

std::vector<RE_ROW> _StmtRows(const SYMDB_FIXTURE& f, U64 Lowest) {
  std::vector<RE_ROW> Rows;
  std::istringstream In(
      TEST_RunTool("readelf --debug-dump=decodedline -W '" + SymDbFixturePath(f) + "'"));
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::vector<std::string> w;
    for (std::string s; Fields >> s;)
      w.push_back(s);
    if (w.size() < 4 || w.back() != "x" || w[2].rfind("0x", 0) != 0) continue;
    if (w[1].find_first_not_of("0123456789") != std::string::npos) continue;
    RE_ROW Row = {w[0], (U32)std::stoul(w[1]), std::stoull(w[2], nullptr, 16)};
    if (Row.Addr >= Lowest) Rows.push_back(Row);
  }
  return Rows;
}

// addr2line's two lines (function, then file:line) per address.
std::vector<std::pair<std::string, std::string>> _Addr2Line(const SYMDB_FIXTURE& f,
                                                            const std::vector<U64>& Addrs) {
  QTemporaryFile List;
  EXPECT_TRUE(List.open());
  for (U64 a : Addrs)
    List.write(QByteArray::number((qulonglong)a, 16) + "\n");
  List.flush();
  const std::string Tool = f.Arm ? ARM_ADDR2LINE : "addr2line";
  std::istringstream In(TEST_RunTool(Tool + " -f -e '" + SymDbFixturePath(f) + "' < '" +
                                     List.fileName().toStdString() + "'"));
  std::vector<std::pair<std::string, std::string>> Out;
  std::string Func, Loc;
  while (std::getline(In, Func) && std::getline(In, Loc))
    Out.push_back({Func, Loc.substr(0, Loc.find(' '))});
  EXPECT_EQ(Out.size(), Addrs.size());
  return Out;
}

std::string _FileName(U32 FileNo) {
  QMutexLocker Lock(&ELF_Mutex());
  return YFile::GetFileName(g_SymDb.FilePaths.value(FileNo)).toStdString();
}

std::string _Hex(U64 v) {
  return QString::number((qulonglong)v, 16).toStdString();
}

class CSymDbCompareTest : public CSymDbTest, public ::testing::WithParamInterface<SYMDB_FIXTURE> {};

} // namespace

TEST_P(CSymDbCompareTest, FunctionsAreNmsFunctionSymbolsMergedByAddress) {
  const SYMDB_FIXTURE& f = GetParam();
  ASSERT_EQ(Open(f), 0);
  const NM_FUNCS Nm = _NmFuncs(f);
  ASSERT_FALSE(Nm.Sizes.empty());
  QMutexLocker Lock(&ELF_Mutex());
  std::map<U64, U64> Seen;
  for (ELF_SYM_HANDLE h : g_SymDb.Funcs) {
    const CAddrRange R = ELF_GetFuncAddrRange(h);
    const std::string Name = ELF_GetSymName(h).toStdString();
    SCOPED_TRACE(Name + " at " + _Hex(R.Start));
    EXPECT_EQ(Seen.count(R.Start), 0u) << "two functions at one address";
    Seen[R.Start] = R.Size;
    ASSERT_EQ(Nm.Names.count(R.Start), 1u);
    EXPECT_EQ(Nm.Names.at(R.Start).count(Name), 1u);
  }
  EXPECT_EQ(Seen, Nm.Sizes);
}

TEST_P(CSymDbCompareTest, LineMappingFollowsTheStatementRowsOfReadelf) {
  const SYMDB_FIXTURE& f = GetParam();
  ASSERT_EQ(Open(f), 0);
  const NM_FUNCS Nm = _NmFuncs(f);
  const std::vector<RE_ROW> Rows = _StmtRows(f, Nm.Sizes.begin()->first);
  ASSERT_FALSE(Rows.empty());
  std::map<U64, RE_ROW> LastAt;                            // address -> its last row
  std::map<std::pair<std::string, U32>, U64> LowestOfLine; // line -> its lowest address
  for (const RE_ROW& r : Rows) {
    LastAt[r.Addr] = r;
    auto Key = std::make_pair(r.File, r.Line);
    if (!LowestOfLine.count(Key) || r.Addr < LowestOfLine[Key]) LowestOfLine[Key] = r.Addr;
  }
  std::vector<U64> InFuncs;
  for (const auto& [Addr, Row] : LastAt) {
    SCOPED_TRACE(Row.File + ":" + std::to_string(Row.Line) + " at " + _Hex(Addr));
    const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
    EXPECT_EQ(_FileName(Loc.FileNo), Row.File);
    EXPECT_EQ(Loc.Line, Row.Line);
    EXPECT_EQ(ELF_GetSrcLocAddr(Loc), LowestOfLine[std::make_pair(Row.File, Row.Line)]);
    if (ELF_GetFuncAtAddr(Addr, false) != 0) InFuncs.push_back(Addr);
  }
  // The count of the build's line: the distinct row addresses at or above the lowest function.
  const QStringList Count =
      s_Lines.filter("Initialized source line mapping information (").join("").split('"');
  ASSERT_GE(Count.size(), 2);
  EXPECT_EQ(Count[1].toULongLong(), LastAt.size());
  // Inside functions addr2line gives the same lines.
  const auto Tool = _Addr2Line(f, InFuncs);
  for (size_t i = 0; i < Tool.size() && i < InFuncs.size(); i++) {
    const CSrcLoc Loc = ELF_GetSrcLoc(InFuncs[i]);
    EXPECT_EQ(_FileName(Loc.FileNo) + ":" + std::to_string(Loc.Line),
              YFile::GetFileName(QString::fromStdString(Tool[i].second)).toStdString())
        << "at " << _Hex(InFuncs[i]);
  }
}

TEST_P(CSymDbCompareTest, FunctionAtEveryByteIsAddr2linesFunction) {
  const SYMDB_FIXTURE& f = GetParam();
  ASSERT_EQ(Open(f), 0);
  std::vector<U64> Addrs;
  {
    QMutexLocker Lock(&ELF_Mutex());
    for (ELF_SYM_HANDLE h : g_SymDb.Funcs) {
      const CAddrRange R = ELF_GetFuncAddrRange(h);
      for (U64 a = R.Start; a < R.End(); a++)
        Addrs.push_back(a);
      EXPECT_EQ(ELF_GetFuncAtAddr(R.End() - 1, false), h) << "last byte of " << _Hex(R.Start);
    }
  }
  const auto Tool = _Addr2Line(f, Addrs);
  for (size_t i = 0; i < Tool.size() && i < Addrs.size(); i++) {
    EXPECT_EQ(ELF_GetSymName(ELF_GetFuncAtAddr(Addrs[i], false)).toStdString(), Tool[i].first)
        << "at " << _Hex(Addrs[i]);
  }
}

namespace {

class CSymDbFuncRunsTest : public CSymDbCompareTest {};

// The -O0 fixtures and optimised firmware, whose inlined instances nest inside functions.
std::vector<SYMDB_FIXTURE> _FuncRunFixtures() {
  std::vector<SYMDB_FIXTURE> v(std::begin(SYMDB_aFixtures), std::end(SYMDB_aFixtures));
  for (const char* sName :
       {"../sim/trace_m3_O1.elf", "../sim/basic_m3_O2.elf", "../sim/pieces_m3_O2.elf"}) {
    v.push_back({sName, true});
  }
  return v;
}

// The accepted differences of addr2line_func_diffs.txt of a fixture: (address, addr2line's
// function) -> ours, at the first address of an instruction.
std::map<std::pair<U64, std::string>, std::string> _AcceptedFuncDiffs(const SYMDB_FIXTURE& f) {
  std::map<std::pair<U64, std::string>, std::string> Diffs;
  std::ifstream In(FUNC_DIFFS);
  const std::string Name = f.sName;
  const std::string File = Name.substr(Name.find_last_of('/') + 1);
  for (std::string s; std::getline(In, s);) {
    std::istringstream Fields(s);
    std::string Elf, Addr, Tool, Ours;
    if (s.empty() || s[0] == '#' || !(Fields >> Elf >> Addr >> Tool >> Ours) || Elf != File)
      continue;
    Diffs[{std::stoull(Addr, nullptr, 16), Tool}] = Ours;
  }
  return Diffs;
}

} // namespace

// The innermost-function runs of every function's range, and of one range from the lowest to the
// highest function address (the gaps between functions with it): the runs cover the range in
// order, neighbours differ, every byte's run is ELF_GetFuncAtAddr's answer, and a byte inside a
// function names the function addr2line gives, bar the accepted differences (at any byte of an
// instruction that starts there).
TEST_P(CSymDbFuncRunsTest, FunctionRunsOfARangeAreAddr2linesFunctions) {
  const SYMDB_FIXTURE& f = GetParam();
  ASSERT_EQ(Open(f), 0);
  std::vector<CAddrRange> aRanges;
  U64 Lo = ~0ull, Hi = 0;
  {
    QMutexLocker Lock(&ELF_Mutex());
    for (ELF_SYM_HANDLE h : g_SymDb.Funcs) {
      const CAddrRange R = ELF_GetFuncAddrRange(h);
      if (R.Size == 0 || R.Start == ELF_NO_ADDR) continue;
      aRanges.push_back(R);
      Lo = qMin(Lo, R.Start);
      Hi = qMax(Hi, R.End());
    }
  }
  ASSERT_FALSE(aRanges.empty());
  aRanges.push_back({Lo, Hi - Lo});
  std::vector<U64> Addrs;
  std::vector<ELF_SYM_HANDLE> Funcs;
  for (const CAddrRange& R : aRanges) {
    SCOPED_TRACE(_Hex(R.Start) + " size " + std::to_string(R.Size));
    const std::vector<ELF_FUNC_RUN> Runs = ELF_GetRangeFuncRuns(R);
    U64 Next = R.Start;
    for (size_t i = 0; i < Runs.size(); i++) {
      const ELF_FUNC_RUN& Run = Runs[i];
      ASSERT_EQ(Run.Range.Start, Next);
      ASSERT_GT(Run.Range.Size, 0u);
      if (i > 0) {
        EXPECT_NE(Run.Func, Runs[i - 1].Func) << "at " << _Hex(Next);
      }
      Next = Run.Range.End();
      for (U64 a = Run.Range.Start; a < Next; a++) {
        EXPECT_EQ(Run.Func, ELF_GetFuncAtAddr(a, false)) << "at " << _Hex(a);
        if (&R == &aRanges.back() && Run.Func != 0) {
          Addrs.push_back(a);
          Funcs.push_back(Run.Func);
        }
      }
    }
    EXPECT_EQ(Next, R.End());
  }
  EXPECT_TRUE(ELF_GetRangeFuncRuns({Lo, 0}).empty());
  const auto Tool = _Addr2Line(f, Addrs);
  const auto Accepted = _AcceptedFuncDiffs(f);
  auto IsAccepted = [&](U64 a, const std::string& Theirs, const std::string& Ours) {
    for (U64 k = 0; k < 4 && k <= a; k++) {
      const auto It = Accepted.find({a - k, Theirs});
      if (It != Accepted.end() && It->second == Ours) return true;
    }
    return false;
  };
  for (size_t i = 0; i < Tool.size() && i < Addrs.size(); i++) {
    const std::string Ours = ELF_GetSymName(Funcs[i]).toStdString();
    if (IsAccepted(Addrs[i], Tool[i].first, Ours)) continue;
    EXPECT_EQ(Ours, Tool[i].first) << "at " << _Hex(Addrs[i]);
  }
}

// The location runs of every function's range and of one range from below the lowest to above
// the highest function address (the gaps between functions and the bytes outside every line
// sequence with it): the runs cover the range in order, neighbours differ, every byte's run is
// ELF_GetSrcLoc's answer, and a byte inside a function with a location has the line of
// readelf's decoded statement rows.
TEST_P(CSymDbFuncRunsTest, LocationRunsOfARangeArePointLocationsAndReadelfsLines) {
  const SYMDB_FIXTURE& f = GetParam();
  ASSERT_EQ(Open(f), 0);
  std::vector<CAddrRange> aRanges;
  U64 Lo = ~0ull, Hi = 0;
  {
    QMutexLocker Lock(&ELF_Mutex());
    for (ELF_SYM_HANDLE h : g_SymDb.Funcs) {
      const CAddrRange R = ELF_GetFuncAddrRange(h);
      if (R.Size == 0 || R.Start == ELF_NO_ADDR) continue;
      aRanges.push_back(R);
      Lo = qMin(Lo, R.Start);
      Hi = qMax(Hi, R.End());
    }
  }
  ASSERT_FALSE(aRanges.empty());
  const U64 Below = qMin<U64>(Lo, 64);
  aRanges.push_back({Lo - Below, Hi - Lo + Below + 64});
  std::vector<U64> Addrs;
  std::vector<CSrcLoc> Locs;
  for (const CAddrRange& R : aRanges) {
    SCOPED_TRACE(_Hex(R.Start) + " size " + std::to_string(R.Size));
    const std::vector<ELF_LOC_RUN> Runs = ELF_GetRangeSrcLocRuns(R);
    U64 Next = R.Start;
    for (size_t i = 0; i < Runs.size(); i++) {
      const ELF_LOC_RUN& Run = Runs[i];
      ASSERT_EQ(Run.Range.Start, Next);
      ASSERT_GT(Run.Range.Size, 0u);
      if (i > 0) {
        const CSrcLoc& p = Runs[i - 1].Loc;
        EXPECT_FALSE(p.FileNo == Run.Loc.FileNo && p.Line == Run.Loc.Line &&
                     p.Column == Run.Loc.Column && p.Status == Run.Loc.Status)
            << "at " << _Hex(Next);
      }
      Next = Run.Range.End();
      for (U64 a = Run.Range.Start; a < Next; a++) {
        const CSrcLoc Loc = ELF_GetSrcLoc(a);
        EXPECT_EQ(Run.Loc.FileNo, Loc.FileNo) << "at " << _Hex(a);
        EXPECT_EQ(Run.Loc.Line, Loc.Line) << "at " << _Hex(a);
        EXPECT_EQ(Run.Loc.Column, Loc.Column) << "at " << _Hex(a);
        EXPECT_EQ(Run.Loc.Status, Loc.Status) << "at " << _Hex(a);
        if (&R == &aRanges.back() && Run.Loc.IsValid() && ELF_GetFuncAtAddr(a, false) != 0) {
          Addrs.push_back(a);
          Locs.push_back(Run.Loc);
        }
      }
    }
    EXPECT_EQ(Next, R.End());
  }
  EXPECT_TRUE(ELF_GetRangeSrcLocRuns({Lo, 0}).empty());
  ASSERT_FALSE(Addrs.empty());
  // A byte with a location has the line of the last statement row at the row address at or
  // below it.
  std::map<U64, RE_ROW> LastAt;
  for (const RE_ROW& r : _StmtRows(f, _NmFuncs(f).Sizes.begin()->first))
    LastAt[r.Addr] = r;
  for (size_t i = 0; i < Addrs.size(); i++) {
    auto It = LastAt.upper_bound(Addrs[i]);
    ASSERT_NE(It, LastAt.begin()) << "at " << _Hex(Addrs[i]);
    --It;
    EXPECT_EQ(_FileName(Locs[i].FileNo) + ":" + std::to_string(Locs[i].Line),
              It->second.File + ":" + std::to_string(It->second.Line))
        << "at " << _Hex(Addrs[i]);
  }
}

namespace {

// One row of readelf's decoded line table.
struct SEQ_ROW {
  std::string File; // file name as readelf shows it
  U32 Line;         // line
  U64 Addr;         // address
  bool Stmt;        // the statement flag
};

// The sequences of readelf's decoded table without their end rows. A sequence also ends with its
// unit and where the address goes back (the code of a dropped section, set to 0).
std::vector<std::vector<SEQ_ROW>> _Sequences(const std::string& Path) {
  std::vector<std::vector<SEQ_ROW>> Seqs(1);
  std::istringstream In(TEST_RunTool("readelf --debug-dump=decodedline -W '" + Path + "'"));
  std::string Line;
  auto Close = [&] {
    if (!Seqs.back().empty()) Seqs.emplace_back();
  };
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::vector<std::string> w;
    for (std::string t; Fields >> t;)
      w.push_back(t);
    if (Line.rfind("CU:", 0) == 0) Close();
    if (w.size() < 3 || (w[2].rfind("0x", 0) != 0 && w[2] != "0")) continue;
    const U64 Addr = std::stoull(w[2], nullptr, 16);
    if (w[1] == "-" || (!Seqs.back().empty() && Addr < Seqs.back().back().Addr)) Close();
    if (w[1].find_first_not_of("0123456789") != std::string::npos) continue;
    Seqs.back().push_back({w[0], (U32)std::stoul(w[1]), Addr, w.back() == "x"});
  }
  if (Seqs.back().empty()) Seqs.pop_back();
  return Seqs;
}

// The line of every row address of the sequences in the code (starting at or above Lowest): the
// last statement row at or before it in its own sequence; rows at the first address of another
// sequence are that sequence's.
std::map<U64, std::pair<std::string, U32>>
_StatementLines(const std::vector<std::vector<SEQ_ROW>>& Seqs, U64 Lowest) {
  std::set<U64> Starts;
  for (const auto& Seq : Seqs)
    Starts.insert(Seq.front().Addr);
  std::map<U64, std::pair<std::string, U32>> Out;
  for (const auto& Seq : Seqs) {
    if (Seq.front().Addr < Lowest) continue;
    std::pair<std::string, U32> Last;
    for (const SEQ_ROW& r : Seq) {
      if (r.Addr != Seq.front().Addr && Starts.count(r.Addr)) break;
      if (r.Stmt) Last = {r.File, r.Line};
      Out[r.Addr] = Last;
    }
  }
  return Out;
}

// The function symbol names that cover an address, those of the innermost start.
std::set<std::string> _NmFuncsAt(const NM_FUNCS& Nm, U64 Addr) {
  auto It = Nm.Names.upper_bound(Addr);
  if (It == Nm.Names.begin()) return {};
  --It;
  return Addr < It->first + Nm.Sizes.at(It->first) ? It->second : std::set<std::string>();
}

class CSymDbSequenceTest : public CSymDbTest {};

} // namespace

// Newlib's units (built -O2, with their own sequences) and an assembler unit that ends where a
// C function begins: at every row address the line of the last statement row at or before it in
// its sequence, and the function symbol that covers it.
TEST_F(CSymDbSequenceTest, EveryRowAddressTakesItsSequencesLineAndItsFunction) {
  const SYMDB_FIXTURE f = {"../sim/libc_m3_Os.elf", true};
  ASSERT_EQ(Open(f), 0);
  const NM_FUNCS Nm = _NmFuncs(f);
  U64 Lowest = ELF_NO_ADDR;
  {
    QMutexLocker Lock(&ELF_Mutex());
    Lowest = g_SymDb.LowestFuncSymAddr;
  }
  const auto Lines = _StatementLines(_Sequences(SymDbFixturePath(f)), Lowest);
  ASSERT_GT(Lines.size(), 500u);
  for (const auto& [Addr, Want] : Lines) {
    SCOPED_TRACE("at " + _Hex(Addr));
    const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
    EXPECT_EQ(_FileName(Loc.FileNo) + ":" + std::to_string(Loc.Line),
              Want.first + ":" + std::to_string(Want.second));
    const std::set<std::string> Names = _NmFuncsAt(Nm, Addr);
    const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, true);
    if (Names.empty()) {
      EXPECT_EQ(Func, 0u) << ELF_GetSymName(Func).toStdString();
    } else {
      EXPECT_EQ(Names.count(ELF_GetSymName(Func).toStdString()), 1u)
          << ELF_GetSymName(Func).toStdString() << " for " << *Names.begin();
    }
  }
}

// The open keeps no line rows of the parser: what reads them after it has them read again, and
// they are readelf's rows, in its order. The line mapping built again from them is the one the
// open built.
TEST_P(CSymDbCompareTest, LineRowsReadAfterTheOpenAreReadelfsRows) {
  const SYMDB_FIXTURE& f = GetParam();
  ASSERT_EQ(Open(f), 0);
  std::vector<SEQ_ROW> Want;
  for (const auto& Seq : _Sequences(SymDbFixturePath(f)))
    Want.insert(Want.end(), Seq.begin(), Seq.end());
  QMutexLocker Lock(&ELF_Mutex());
  ASSERT_TRUE(g_SymDb.pFile->SrcLinesReleased);
  ASSERT_EQ(ELFP_GetNumSrcLines(), Want.size());
  std::vector<ELF_LINE_ROW> Rows(Want.size());
  ASSERT_EQ(ELFP_GetLineRows(g_SymDb.pFile, 0, Rows.data(), (U32)Rows.size()), Rows.size());
  for (size_t i = 0; i < Want.size(); i++) {
    const SEQ_ROW& w = Want[i];
    const std::string Path = Rows[i].sFilePath;
    SCOPED_TRACE(w.File + ":" + std::to_string(w.Line) + " at " + _Hex(w.Addr) + ", row " +
                 std::to_string(i));
    EXPECT_EQ(Rows[i].Addr, w.Addr);
    EXPECT_EQ(Rows[i].Line, w.Line);
    EXPECT_EQ((Rows[i].Flags & ELF_LINE_FLAG_IS_STMT) != 0, w.Stmt);
    EXPECT_TRUE(Path == w.File ||
                (Path.size() > w.File.size() && Path.compare(Path.size() - w.File.size() - 1,
                                                             std::string::npos, "/" + w.File) == 0))
        << Path;
  }
  const std::vector<SYMDB_ADDR_LOC> AddrLocs = g_SymDb.AddrLocs;
  const std::vector<U32> LineLocs = g_SymDb.LineLocs;
  const QList<U64> LineAddrs = g_SymDb.LineAddrs;
  const QList<U64> SeqStarts = g_SymDb.SeqStarts, SeqEnds = g_SymDb.SeqEnds;
  ELFP_ReleaseLineRows(g_SymDb.pFile);
  _ELF_InitSrcLineMapping(); // reads the rows itself
  EXPECT_TRUE(g_SymDb.pFile->SrcLinesReleased);
  EXPECT_EQ(g_SymDb.LineAddrs, LineAddrs);
  EXPECT_EQ(g_SymDb.SeqStarts, SeqStarts);
  EXPECT_EQ(g_SymDb.SeqEnds, SeqEnds);
  ASSERT_EQ(g_SymDb.AddrLocs.size(), AddrLocs.size());
  for (size_t i = 0; i < AddrLocs.size(); i++) {
    const SYMDB_ADDR_LOC &a = g_SymDb.AddrLocs[i], &b = AddrLocs[i];
    ASSERT_TRUE(a.Addr == b.Addr && a.FileNo == b.FileNo && a.Line == b.Line &&
                a.Column == b.Column && a.Begins == b.Begins)
        << i;
  }
  EXPECT_EQ(g_SymDb.LineLocs, LineLocs);
}

// The display name (class prefix and parameter types) of every function and inline expansion,
// made with the type texts kept per type DIE, equals the one made without them.
TEST_P(CSymDbCompareTest, DisplayNamesWithKeptTypeTextsEqualFreshOnes) {
  const SYMDB_FIXTURE& f = GetParam();
  const I64 PrevPrefix = SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES);
  const I64 PrevSignatures = SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES);
  SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, 1);
  SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, 1);
  auto Names = [] {
    QStringList Out;
    for (ELF_SYM_HANDLE h : ELF_GetFuncs()) {
      Out.append(ELF_GetSymDisplayName(h));
      for (ELF_SYM_HANDLE x : ELF_GetInlineExpansions(h))
        Out.append(ELF_GetSymDisplayName(x));
    }
    return Out;
  };
  _ELFP_SetTypeTextCache(false);
  const int Opened = Open(f);
  const QStringList Fresh = Names();
  ELF_Close();
  _ELFP_SetTypeTextCache(true);
  ASSERT_EQ(Opened, 0);
  ASSERT_EQ(Open(f), 0);
  const QStringList Kept = Names();
  SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, PrevPrefix);
  SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, PrevSignatures);
  ASSERT_GT(Fresh.filter(", ").size(), 0); // some function has two parameters or more
  EXPECT_EQ(Kept, Fresh);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CSymDbCompareTest, ::testing::ValuesIn(SYMDB_aFixtures),
                         [](const ::testing::TestParamInfo<SYMDB_FIXTURE>& Info) {
                           std::string Name = Info.param.sName;
                           return Name.substr(0, Name.find('.'));
                         });
INSTANTIATE_TEST_SUITE_P(Fixtures, CSymDbFuncRunsTest, ::testing::ValuesIn(_FuncRunFixtures()),
                         [](const ::testing::TestParamInfo<SYMDB_FIXTURE>& Info) {
                           std::string Name = Info.param.sName;
                           Name = Name.substr(Name.rfind('/') + 1);
                           return Name.substr(0, Name.find('.'));
                         });
