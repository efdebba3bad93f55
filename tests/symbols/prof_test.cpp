// Code profile statistics: counts and range figures against a reference computed here from
// the same address lists, cache drops, the address size of the arrays, and the line coverage
// classes and markers on the ARM firmware through the objdump-fed core double.
#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "core/inststat.h"
#include "core/styleids.h"
#include "symbols/code.h"
#include "symbols/prof_priv.h"
#include "tests/symbols/code_double.h"
#include "tests/symbols/log_capture.h"
#include "tests/symbols/symdb_test_util.h"
#include "tests/support/test_app.h"

namespace {

const U32 CONDITIONAL = 0x800;
// As the log shows it, with a capital.
const char* const SIZE_WARNING =
    "Code profile analysis aborted prematurely: byte size limit exceeded";

// A profile for a core of the given code address size; instruction records come from the
// instruction-info cache.
class CProfTest : public CSymDbTest {
protected:
  static void SetUpTestSuite() {
    TEST_App("prof_test", TEST_APP_GUI);
  } // before the test's message handler
  void SetUp() override {
    CSymDbTest::SetUp();
    m_PrevInfo = Core::Info;
    Core::Info.CodeAddrSize = 4;
    Core::Info.MinInstLen = 2;
    Core::InstAlignment = 2;
    Core::PluginLoaded = true; // instruction records come from the cache
    INSTINFO_API.Clear();
    PROF_Init();
  }
  void TearDown() override {
    PROF_Exit();
    Core::PluginLoaded = false;
    INSTINFO_API.Clear();
    Core::Info = m_PrevInfo;
    CSymDbTest::TearDown();
  }
  static void _Analysed(U64 Addr, U32 Size, U32 Flags) {
    INST_INFO Info = {};
    Info.Size = Size;
    Info.Flags = (I32)Flags;
    ASSERT_EQ(INSTINFO_API.Put(Addr, &Info), 0);
  }
  CORE_INFO m_PrevInfo = {};
};

// The reference model: counts per address and the figures derived from them.
struct REF {
  std::map<U64, U64> F, N;
  std::map<U64, bool> Cond;
  template <typename M> static typename M::mapped_type Get(const M& m, U64 a) {
    auto It = m.find(a);
    return It == m.end() ? typename M::mapped_type() : It->second;
  }
  int State(U64 a) const {
    const U64 f = Get(F, a), n = Get(N, a);
    return f == 0 ? 0 : n >= f ? 1 : n == 0 ? 2 : 3;
  }
  bool Covered(U64 a) const {
    const int s = State(a);
    return s == 3 || (s == 2 && !Get(Cond, a));
  }
};

} // namespace

TEST_F(CProfTest, CountsAndRangeFiguresEqualAReference) {
  std::mt19937_64 Rng(25);
  REF Ref;
  const U64 Base = 0x08000000;
  // Fetches in batches, exception-return values among them.
  U64 NumCounted = 0;
  for (int Batch = 0; Batch < 20; Batch++) {
    std::vector<U64> Addrs;
    for (int i = 0; i < 200; i++)
      Addrs.push_back(Base + 2 * (Rng() % 256));
    Addrs.push_back(0xFFFFFFF0 + Rng() % 16);
    for (U64 a : Addrs)
      if (a < 0xFFFFFFF0) Ref.F[a]++, NumCounted++;
    PROF_AddFetches((U32)Addrs.size(), Addrs.data());
  }
  EXPECT_EQ(PROF_GetTotalFetchCount(), NumCounted);
  // Not-executed counts through the target's totals, and some conditional instructions.
  std::vector<U64> aF(256), aN(256);
  for (U32 i = 0; i < 256; i++) {
    const U64 a = Base + 2 * i;
    aF[i] = Ref.F[a];
    aN[i] = Rng() % 4 == 0 ? 0 : Rng() % (aF[i] + 2);
    Ref.N[a] = aN[i];
    Ref.Cond[a] = Rng() % 3 == 0;
    _Analysed(a, 2, Ref.Cond[a] ? CONDITIONAL : 0);
  }
  PROF_SetCounts(Base, 256, NumCounted, 1234, aF.data(), aN.data());
  EXPECT_EQ(PROF_GetTotalFetchCount(), NumCounted);
  for (U32 i = 0; i < 256; i++) {
    const U64 a = Base + 2 * i;
    ASSERT_EQ(PROF_GetCount(PROF_FETCH, a), Ref.F[a]);
    ASSERT_EQ(PROF_GetCount(PROF_NOT_EXEC, a), Ref.N[a]);
    ASSERT_EQ(PROF_GetExecCount(a), Ref.N[a] > Ref.F[a] ? 0 : Ref.F[a] - Ref.N[a]);
    ASSERT_EQ(PROF_GetExecState(a), Ref.State(a));
    ASSERT_EQ(PROF_IsInstCovered(a), Ref.Covered(a));
  }
  // Random ranges, asked twice: computed, then from the cache.
  for (int i = 0; i < 200; i++) {
    const U64 s = Base + Rng() % 520, e = s + Rng() % 80;
    U64 f = 0, n = 0, Covered = 0, OneWay = 0, Fetched = 0;
    const U64 End = e == s ? s + 2 : e;
    for (U64 a = s & ~1ull; a < End; a += 2) {
      f += Ref.F[a], n += Ref.N[a], Covered += Ref.Covered(a), Fetched += Ref.F[a] != 0;
      OneWay += Ref.Cond[a] && (Ref.State(a) == 1 || Ref.State(a) == 2);
    }
    for (int Pass = 0; Pass < 2; Pass++) {
      ASSERT_EQ(PROF_GetRangeFetchCount(s, e), f) << s << " " << e;
      ASSERT_EQ(PROF_GetRangeNotExecCount(s, e), n);
      ASSERT_EQ(PROF_GetRangeRunCount(s, e), n > f ? 0 : f - n);
      ASSERT_EQ(PROF_GetRangeCoveredInstCount(s, e), Covered);
      ASSERT_EQ(PROF_GetRangeOneWayCondCount(s, e), OneWay);
      if (e != s) {
        ASSERT_EQ(PROF_GetRangeFetchedInstCount({s, e - s}), Fetched);
      }
    }
  }
  EXPECT_EQ(PROF_GetRangesFetchCount({{Base, 8}, {Base + 8, 8}}),
            PROF_GetRangeFetchCount(Base, Base + 16));
  EXPECT_EQ(PROF_GetRangesFetchedInstCount({{Base, 8}, {Base + 8, 8}}),
            PROF_GetRangeFetchedInstCount({Base, 16}));
  PROF_Reset();
  EXPECT_EQ(PROF_GetTotalFetchCount(), 0u);
  EXPECT_EQ(PROF_GetRangeFetchCount(Base, Base + 512), 0u);
}

TEST_F(CProfTest, ExecutionStatesAndCoverageOfOneInstruction) {
  // clang-format off
  const struct { U64 F, N; bool Cond; int State; U64 Exec; bool Covered; } aCases[] = {
    {0, 0, false, 0, 0, false}, {5, 5, false, 1, 0, false}, {5, 7, false, 1, 0, false},
    {5, 0, false, 2, 5, true},  {5, 0, true,  2, 5, false}, {5, 2, true,  3, 3, true},
    {5, 5, true,  1, 0, false},
  };
  // clang-format on
  for (const auto& c : aCases) {
    const U64 a = 0x2000;
    _Analysed(a, 2, c.Cond ? CONDITIONAL : 0);
    PROF_SetCounts(a, 1, c.F, c.N, &c.F, &c.N);
    EXPECT_EQ(PROF_GetExecState(a), c.State) << c.F << " " << c.N << " " << c.Cond;
    EXPECT_EQ(PROF_GetExecCount(a), c.Exec);
    EXPECT_EQ(PROF_IsInstCovered(a), c.Covered);
  }
  EXPECT_EQ(PROF_GetExecState(~0ull), 0);
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, ~0ull), 0u);
}

TEST_F(CProfTest, FetchesInsideACachedRangeChangeTheNextAnswer) {
  const U64 a[] = {0x1000, 0x1002, 0x1004};
  PROF_AddFetches(3, a);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1000, 0x1000), 1u); // one instruction, not cached
  EXPECT_FALSE(_PROF_IsCached(PROF_FIG_FETCH_SUM, 0x1000, 0x1002));
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1000, 0x1006), 3u);
  EXPECT_EQ(PROF_GetRangeCoveredInstCount(0x1000, 0x1006), 3u);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1006, 0x1010), 0u);
  EXPECT_TRUE(_PROF_IsCached(PROF_FIG_FETCH_SUM, 0x1000, 0x1006));
  // The range's last address, then one past its end: only the first drops it.
  const U64 Last = 0x1004, After = 0x1006;
  PROF_AddFetches(1, &After);
  EXPECT_TRUE(_PROF_IsCached(PROF_FIG_FETCH_SUM, 0x1000, 0x1006));
  EXPECT_FALSE(_PROF_IsCached(PROF_FIG_FETCH_SUM, 0x1006, 0x1010));
  PROF_AddFetches(1, &Last);
  EXPECT_FALSE(_PROF_IsCached(PROF_FIG_COVERED_INSTS, 0x1000, 0x1006));
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1000, 0x1006), 4u);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1006, 0x1010), 1u);
  // New target counts drop them as well; unchanged ones do not.
  const U64 f = 4, n = 1;
  PROF_SetCounts(0x1002, 1, 9, 1, &f, &n);
  EXPECT_EQ(PROF_GetRangeNotExecCount(0x1000, 0x1006), 1u);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1000, 0x1006), 7u);
  PROF_SetCounts(0x1002, 1, 9, 1, &f, &n);
  EXPECT_TRUE(_PROF_IsCached(PROF_FIG_FETCH_SUM, 0x1000, 0x1006));
  PROF_ClearCaches();
  EXPECT_FALSE(_PROF_IsCached(PROF_FIG_FETCH_SUM, 0x1000, 0x1006));
  EXPECT_EQ(_PROF_GetTree()->pRoot, nullptr);
}

TEST_F(CProfTest, ArraysFollowTheCoresAddressSize) {
  const U64 aAddrs[] = {0x1000, 0x100001000ull, 0xFFFFFFF0, 0xFFFFFFFE, 0x1FFFFFFF0ull};
  // Made before any core: 32 bits, so the two addresses share a counter.
  PROF_AddFetches(5, aAddrs);
  EXPECT_FALSE(INSTSTAT_Is64(PROF_GetTable(PROF_FETCH)));
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, 0x1000), 2u);
  // A 64-bit core appears: the arrays are re-made with their counts and stamps.
  Core::Info.CodeAddrSize = 8;
  for (int t = 0; t < PROF_NUM_TABLES; t++)
    EXPECT_TRUE(INSTSTAT_Is64(PROF_GetTable(t))) << t;
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, 0x1000), 2u);
  EXPECT_EQ(PROF_GetTotalFetchCount(), 3u); // 0xFFFFFFF0..0xFFFFFFFF are not counted
  PROF_Reset();
  PROF_AddFetches(5, aAddrs);
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, 0x1000), 1u);
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, 0x100001000ull), 1u);
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, 0x1FFFFFFF0ull), 1u);
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, 0xFFFFFFF0), 0u);
  EXPECT_EQ(PROF_GetTotalFetchCount(), 3u);
  // Loaded counts add to the recorded ones.
  INSTSTAT_Set(PROF_GetTable(PROF_LOADED_FETCH), 0x100001000ull, 4);
  INSTSTAT_Set(PROF_GetTable(PROF_LOADED_NOT_EXEC), 0x100001000ull, 2);
  INSTSTAT_SetStamp(PROF_GetTable(PROF_LOADED_FETCH), 4);
  EXPECT_EQ(PROF_GetCount(PROF_FETCH, 0x100001000ull), 5u);
  EXPECT_EQ(PROF_GetCount(PROF_LOADED_FETCH, 0x100001000ull), 5u);
  EXPECT_EQ(PROF_GetCount(PROF_NOT_EXEC, 0x100001000ull), 2u);
  EXPECT_EQ(PROF_GetExecCount(0x100001000ull), 3u);
  EXPECT_EQ(PROF_GetTotalFetchCount(), 7u);
}

TEST_F(CProfTest, OversizedRequestsAndMissingTablesGiveZero) {
  CLogCapture Log;
  static const U64 s_Addr = 0x1000;
  PROF_AddFetches(10000001, &s_Addr); // refused before a single address is read
  PROF_SetCounts(0x1000, 10000001, 1, 1, &s_Addr, &s_Addr);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1000, 0x1000 + 10000001), 0u);
  EXPECT_EQ(PROF_GetRangeFetchedInstCount({0x1000, 10000001}), 0u);
  EXPECT_EQ(PROF_GetRangesExecutedLineCount({{0x1000, 10000001}}), 0u);
  EXPECT_EQ(Log.Warnings(), QStringList(5, SIZE_WARNING));
  EXPECT_EQ(PROF_GetTotalFetchCount(), 0u);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1000, 0x1000 + 10000000), 0u); // at the limit: no warning
  EXPECT_EQ(Log.Warnings().size(), 5);
  EXPECT_EQ(PROF_GetRangeFetchCount(~0ull, ~0ull), 0u);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x2000, 0x1000), 0u);
  PROF_Exit();
  PROF_AddFetches(1, &s_Addr);
  EXPECT_EQ(PROF_GetRangeFetchCount(0x1000, 0x1010), 0u);
  EXPECT_EQ(PROF_GetTable(PROF_FETCH), nullptr);
}

namespace {

// "" for no marker, else the colours of the upper-left and lower-right triangles as "g" and
// "b".
std::string _Look(bool Shown, const PROF_MARKER& m) {
  if (!Shown) return "";
  auto c = [](I32 Id) { return Id == COLOR_EXEC_PROFILE_GOOD_INSTR ? 'g' : 'b'; };
  return {c(m.FirstColor), c(m.SecondColor)};
}
std::string _InstLook(U64 Addr) {
  PROF_MARKER m = {};
  const bool Shown = PROF_GetInstCoverageMarker(Addr, &m);
  return _Look(Shown, m);
}
std::string _LineLook(U64 Start, U64 End) {
  PROF_MARKER m = {};
  const bool Shown = PROF_GetLineCoverageMarker(Start, End, &m);
  return _Look(Shown, m);
}

} // namespace

TEST_F(CProfTest, InstructionMarkers) {
  // clang-format off
  const struct { U64 F, N; bool Cond; const char* sLook; } aCases[] = {
    {0, 0, false, ""},   {3, 3, false, "gg"}, {3, 0, false, "gg"}, {3, 1, false, "gg"},
    {0, 0, true,  ""},   {3, 0, true,  "gb"}, {3, 3, true,  "bg"}, {3, 1, true,  "gg"},
  };
  // clang-format on
  for (const auto& c : aCases) {
    _Analysed(0x3000, 2, c.Cond ? CONDITIONAL : 0);
    PROF_SetCounts(0x3000, 1, c.F, c.N, &c.F, &c.N);
    EXPECT_EQ(_InstLook(0x3000), c.sLook) << c.F << " " << c.N << " " << c.Cond;
  }
}

// Line classes and line counts over the lines of a firmware function, whose instructions the
// code analysis walked through the core double.
TEST_F(CProfTest, LineCoverageOfTheFirmware) {
  const SYMDB_FIXTURE Fw = {"thumb_le_dw4.elf", true};
  ASSERT_EQ(Open(Fw), 0);
  CCoreDouble Double(SymDbFixturePath(Fw), true);
  const ELF_SYM_HANDLE Main = ELF_FindSymsByName("main", true, false, false, false, false)[0];
  const CAddrRange R = ELF_GetFuncAddrRange(Main);
  // A line with a conditional branch and more instructions.
  U64 Cond = ~0ull;
  static const QRegularExpression CondBranch("^b(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)"
                                             "(\\.[nw])?\t");
  for (auto& [a, Row] : Double.s_Rows) {
    if (a < R.Start || a >= R.End() ||
        !CondBranch.match(QString::fromStdString(Row.Text)).hasMatch())
      continue;
    Row.Flags = CONDITIONAL;
    if (Cond == ~0ull) Cond = a;
  }
  ASSERT_NE(Cond, ~0ull) << "main has a conditional branch";
  CODE_ResetCaches();
  ASSERT_EQ(CODE_AnalyzeFunc(R.Start), 0);
  const CSrcLoc Line = ELF_GetSrcLoc(Cond);
  const QAddrRanges Blocks = ELF_GetLineBlocksInRange(Line, R);
  ASSERT_FALSE(Blocks.isEmpty());
  const auto It = std::find_if(Blocks.begin(), Blocks.end(),
                               [&](const CAddrRange& b) { return Cond - b.Start < b.Size; });
  ASSERT_NE(It, Blocks.end());
  const CAddrRange Block = *It;
  const U64 s = Block.Start, e = Block.End();
  std::vector<U64> aAddrs;
  for (auto It = Double.s_Rows.lower_bound(s); It != Double.s_Rows.end() && It->first < e; ++It)
    aAddrs.push_back(It->first);
  ASSERT_GE(aAddrs.size(), 2u) << "the line of the branch has more instructions";
  // Counts for every aligned address of the block: instructions fetched 4 times, another one
  // OtherF times, the branch not executed N times.
  const U64 Other = aAddrs.back() == Cond ? aAddrs.front() : aAddrs.back();
  auto Set = [&](U64 BranchN, U64 OtherF) {
    std::vector<U64> f((e - s) / 2), n((e - s) / 2);
    for (U64 a : aAddrs)
      f[(a - s) / 2] = a == Other ? OtherF : 4;
    f[(Cond - s) / 2] = 4;
    n[(Cond - s) / 2] = BranchN;
    PROF_SetCounts(s, (U32)f.size(), 1, 1, f.data(), n.data());
  };
  // clang-format off
  const struct { U64 BranchN, OtherF; int Class; U64 Covered, Partial; const char* sLook; } aCases[] = {
    {2, 4, PROF_LINE_COVERED,     1, 0, "gg"}, // the branch went both ways
    {0, 4, PROF_LINE_COND_ALWAYS, 0, 1, "gb"}, // always taken: uncovered
    {4, 4, PROF_LINE_COND_NEVER,  0, 1, "bg"}, // never taken
    {4, 0, PROF_LINE_PARTLY,      0, 1, "bb"}, // an instruction never fetched wins
  };
  // clang-format on
  for (const auto& c : aCases) {
    Set(c.BranchN, c.OtherF);
    SCOPED_TRACE(c.Class);
    EXPECT_EQ(PROF_GetLineCoverage(s, e), c.Class);
    EXPECT_EQ(PROF_GetRangeCoveredLineCount(s, e), c.Covered);
    EXPECT_EQ(PROF_GetRangePartialLineCount(s, e), c.Partial);
    EXPECT_EQ(_LineLook(s, e), c.sLook);
  }
  EXPECT_EQ(PROF_GetLineCoverage(0, e), PROF_LINE_NOT_FETCHED);
  EXPECT_EQ(_LineLook(0, e), "");
  // Executed lines: the fetched block's line once, whichever ranges hold it; a range of size 0
  // answers alone.
  EXPECT_EQ(PROF_GetRangesExecutedLineCount({{s, e - s}, {s, e - s}}), 1u);
  EXPECT_EQ(PROF_GetRangesExecutedLineCount({{s, e - s}, {R.Start, 0}}), 1u);
  EXPECT_EQ(PROF_GetRangesExecutedLineCount({{s, e - s}, {0x100, 0}}), 0u);
  EXPECT_EQ(PROF_GetRangeFetchedInstCount({R.Start, 0}), 1u);
  // Without a core support plug-in lines are not analysed.
  Core::PluginLoaded = false;
  PROF_ClearCaches();
  EXPECT_EQ(PROF_GetLineCoverage(s, e), PROF_LINE_NOT_FETCHED);
  EXPECT_EQ(PROF_GetRangePartialLineCount(s, e), 0u);
  Core::PluginLoaded = true;
}

namespace {

// The single queries' answers for a range, as one set.
PROF_RANGE_FIGURES _SingleFigures(U64 Start, U64 End) {
  PROF_RANGE_FIGURES f;
  f.FetchCount = PROF_GetRangeFetchCount(Start, End);
  f.NotExecCount = PROF_GetRangeNotExecCount(Start, End);
  f.RunCount = PROF_GetRangeRunCount(Start, End);
  f.CoveredInsts = PROF_GetRangeCoveredInstCount(Start, End);
  f.OneWayConds = PROF_GetRangeOneWayCondCount(Start, End);
  f.CoveredLines = PROF_GetRangeCoveredLineCount(Start, End);
  f.PartialLines = PROF_GetRangePartialLineCount(Start, End);
  return f;
}

std::string _Text(const PROF_RANGE_FIGURES& f) {
  char s[200];
  snprintf(s, sizeof(s), "F %llu N %llu run %llu covered %llu one-way %llu lines %llu/%llu",
           (unsigned long long)f.FetchCount, (unsigned long long)f.NotExecCount,
           (unsigned long long)f.RunCount, (unsigned long long)f.CoveredInsts,
           (unsigned long long)f.OneWayConds, (unsigned long long)f.CoveredLines,
           (unsigned long long)f.PartialLines);
  return s;
}

} // namespace

// The one-walk figures of every function of real programs (instructions from objdump, the
// conditional branches marked), of sub-ranges of them and of ranges across their ends, equal
// the single queries', computed and cached, with counts in all four tables, for both variants of
// the arrays.
TEST_F(CProfTest, RangeFiguresOfEveryFunctionEqualTheSingleQueries) {
  static const QRegularExpression ArmCond("^b(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)"
                                          "(\\.[nw])?\t");
  static const QRegularExpression HostCond("^j(?!mp)[a-z]+\\s");
  // clang-format off
  const struct { SYMDB_FIXTURE Fw; int AddrSize; } aCases[] = {
    {{"thumb_le_dw4.elf", true}, 4}, {{"thumb_le_dw4.elf", true}, 8},
    {{"thumb_be_dw4.elf", true}, 4}, {{"c_dwarf4", false}, 4}, {{"c_dwarf5", false}, 8},
  };
  // clang-format on
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::string(c.Fw.sName) + " " + std::to_string(c.AddrSize));
    Core::Info.CodeAddrSize = c.AddrSize;
    Core::Info.MinInstLen = c.Fw.Arm ? 2 : 1;
    Core::InstAlignment = c.Fw.Arm ? 2 : 1;
    PROF_Init();
    ASSERT_EQ(INSTSTAT_Is64(PROF_GetTable(PROF_FETCH)), c.AddrSize > 4);
    ASSERT_EQ(Open(c.Fw), 0);
    {
      CCoreDouble Double(SymDbFixturePath(c.Fw), c.Fw.Arm);
      for (auto& [a, Row] : Double.s_Rows) {
        const QRegularExpression& Cond = c.Fw.Arm ? ArmCond : HostCond;
        if (Cond.match(QString::fromStdString(Row.Text)).hasMatch()) Row.Flags = CONDITIONAL;
      }
      CODE_ResetCaches();
      std::vector<CAddrRange> Funcs;
      for (ELF_SYM_HANDLE h : ELF_GetFuncs()) {
        const CAddrRange r = ELF_GetFuncAddrRange(h);
        if (r.Start == ~0ull || r.Size == 0) continue;
        Funcs.push_back(r);
        CODE_AnalyzeFunc(r.Start);
      }
      ASSERT_GE(Funcs.size(), 3u);
      std::sort(Funcs.begin(), Funcs.end(),
                [](const CAddrRange& a, const CAddrRange& b) { return a.Start < b.Start; });
      // Counts for every address of the functions: fetched or not, never, partly or always
      // executed, some of them loaded from a snapshot.
      std::mt19937_64 Rng(139);
      for (const CAddrRange& r : Funcs) {
        for (U64 a = r.Start & ~1ull; a < r.End(); a += 2) {
          const U64 f = Rng() % 3 == 0 ? 0 : Rng() % 9 + 1;
          const U64 n = f == 0 ? 0 : std::array<U64, 3>{0, f, Rng() % f}[Rng() % 3];
          PROF_SetCounts(a, 1, 1, 1, &f, &n);
          if (Rng() % 8 == 0) {
            INSTSTAT_Set(PROF_GetTable(PROF_LOADED_FETCH), a, 2);
            INSTSTAT_Set(PROF_GetTable(PROF_LOADED_NOT_EXEC), a, Rng() % 3);
          }
        }
      }
      PROF_ClearCaches();
      const U64 Step = Core::InstAlignment;
      PROF_RANGE_FIGURES Total;
      for (const CAddrRange& r : Funcs) {
        const U64 s = r.Start, e = r.End();
        const std::pair<U64, U64> aRanges[] = {
            {s, e},
            {s, s},
            {s + 1, e},
            {s, e - Step},
            {s + Step, e},
            {s, e + 0x40},
            {s, std::min(e, s + 4)},
            {s + (e - s) / 2, e},
        };
        for (const auto& [rs, re] : aRanges) {
          if (re < rs) continue;
          const PROF_RANGE_FIGURES Single = _SingleFigures(rs, re);
          ASSERT_EQ(_Text(PROF_GetRangeFigures(rs, re)), _Text(Single))
              << std::hex << rs << " " << re;
          ASSERT_EQ(_Text(PROF_GetRangeFigures(rs, re)), _Text(Single)) << "cached";
        }
        // Asked first, before the single queries are cached.
        PROF_ClearCaches();
        const PROF_RANGE_FIGURES f = PROF_GetRangeFigures(s, e);
        ASSERT_EQ(_Text(f), _Text(_SingleFigures(s, e))) << std::hex << s;
        Total.OneWayConds += f.OneWayConds, Total.CoveredLines += f.CoveredLines;
        Total.PartialLines += f.PartialLines, Total.CoveredInsts += f.CoveredInsts;
      }
      // The fixture exercised every figure (the firmware's conditional branches).
      if (c.Fw.Arm) {
        EXPECT_NE(Total.OneWayConds, 0u);
      }
      EXPECT_NE(Total.CoveredLines, 0u);
      EXPECT_NE(Total.PartialLines, 0u);
      EXPECT_NE(Total.CoveredInsts, 0u);
      // A new count drops the cached set of the range that holds it.
      const U64 s = Funcs[0].Start, e = Funcs[0].End();
      const PROF_RANGE_FIGURES Before = PROF_GetRangeFigures(s, e);
      PROF_AddFetches(1, &s);
      EXPECT_GT(PROF_GetRangeFigures(s, e).FetchCount, Before.FetchCount);
      EXPECT_EQ(_Text(PROF_GetRangeFigures(s, e)), _Text(_SingleFigures(s, e)));
    }
    ELF_Close();
  }
}

// Ranges across the top of a 32-bit array's address space, where its single reads wrap; refused
// and empty ranges; a missing fetch table.
TEST_F(CProfTest, RangeFiguresAtTheEdgesEqualTheSingleQueries) {
  const U64 aAddrs[] = {0x0, 0x2, 0x4, 0xFFFFFFEE, 0xFFFFFFEC, 0x10};
  PROF_AddFetches(6, aAddrs);
  const U64 f = 3, n = 1;
  PROF_SetCounts(0x4, 1, 1, 1, &f, &n);
  // clang-format off
  const std::pair<U64, U64> aRanges[] = {
    {0xFFFFFFE0, 0x100000010ull}, {0xFFFFFFEC, 0x100000006ull}, {0x100000000ull, 0x100000020ull},
    {0, 0x20}, {0x10, 0x10}, {0x20, 0x10}, {~0ull, ~0ull}, {0xFFFFFFFFFFFFFFF0ull, ~0ull},
  };
  // clang-format on
  for (const auto& [s, e] : aRanges) {
    const PROF_RANGE_FIGURES Single = _SingleFigures(s, e);
    EXPECT_EQ(_Text(PROF_GetRangeFigures(s, e)), _Text(Single)) << std::hex << s << " " << e;
  }
  CLogCapture Log;
  EXPECT_EQ(_Text(PROF_GetRangeFigures(0x1000, 0x1000 + 10000001)), _Text({}));
  EXPECT_EQ(Log.Warnings(), QStringList(1, SIZE_WARNING));
  PROF_Exit();
  EXPECT_EQ(_Text(PROF_GetRangeFigures(0, 0x20)), _Text({}));
}
