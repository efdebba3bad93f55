// The call-level reconstruction and the runs and segments over a decoder double: the edge
// cases as one table of address streams, batch splittings and expected records, batch-split
// invariance, the level clamps and the split addresses.
#include <gtest/gtest.h>

#include "gui/windows/timeline/timeline_priv.h"
#include "tests/gui/windows/timeline/timeline_test_util.h"

namespace {

const I32 kCall = CORE_INST_TRANSFER | CORE_INST_CALL | CORE_INST_ACCESS_TARGET;
const I32 kCallReg = CORE_INST_TRANSFER | CORE_INST_CALL;
const I32 kBranch = CORE_INST_TRANSFER | CORE_INST_ACCESS_TARGET;
const I32 kReturn = CORE_INST_TRANSFER | CORE_INST_RETURN;

// The program: functions (name, start, end, handler) in address order.
struct FUNC {
  const char* sName;
  U64 Start;
  U64 End;
  bool Handler;
};
const FUNC aFuncs[] = {
    {"A", 0x100, 0x140, false},   {"D", 0x140, 0x160, false},    {"B", 0x200, 0x240, false},
    {"C", 0x300, 0x340, false},   {"H", 0x400, 0x440, true},     {"M", 0x600, 0x640, false},
    {"H0", 0x1000, 0x1040, true}, {"H1", 0x1100, 0x1140, true},  {"H2", 0x1200, 0x1240, true},
    {"H3", 0x1300, 0x1340, true}, {"H4", 0x1400, 0x1440, true},  {"H5", 0x1500, 0x1540, true},
    {"H6", 0x1600, 0x1640, true}, {"H7", 0x1700, 0x1740, true},  {"H8", 0x1800, 0x1840, true},
    {"H9", 0x1900, 0x1940, true}, {"H10", 0x1A00, 0x1A40, true},
};

std::map<U64, CTimelineDecoder::INST> _Insts() {
  std::map<U64, CTimelineDecoder::INST> m = {
      {0x102, {kCall, 0x200}},   // A: BL B
      {0x104, {kCallReg, 0}},    // A: BLX r3
      {0x10A, {kBranch, 0x300}}, // A: B.W C (tail branch)
      {0x10E, {kReturn, 0}},     // A: BX LR
      {0x202, {kReturn, 0}},     // B: BX LR
      {0x204, {kReturn, 0}},     // B: POP {PC}
      {0x206, {kCall, 0x200}},   // B: BL B (direct recursion)
      {0x208, {kCall, 0x100}},   // B: BL A
      {0x302, {kReturn, 0}},     // C: BX LR
      {0x410, {kCall, 0x300}},   // H: BL C
      {0x416, {kReturn, 0}},     // H: BX LR (exception return)
      {0x602, {kCall, 0x100}},   // M: BL A
      {0x608, {kBranch, 0x600}}, // M: B loop
      {0x902, {kReturn, 0}},     // outside every function: BX LR
  };
  for (U64 i = 0; i <= 10; i++)
    m[0x1006 + 0x100 * i] = {kReturn, 0};
  return m;
}

std::vector<std::string> _Names() {
  std::vector<std::string> a;
  for (const FUNC& f : aFuncs)
    a.push_back(f.sName);
  return a;
}

class TimelineRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    TIMELINE_Init(nullptr, nullptr);
    for (const FUNC& f : aFuncs)
      ASSERT_EQ(0, _TIMELINE_AddFunc(-1, f.Start, f.End, f.Handler));
    _TIMELINE_BuildHandlerCallLists();
  }
  void TearDown() override { TIMELINE_Deinit(); }
  CTimelineDecoder m_Decoder{_Insts()};
};

// Eleven nested handler entries, then the returns back into A.
std::vector<U64> _ElevenNested() {
  std::vector<U64> a = {0x100, 0x106};
  for (U64 i = 0; i <= 10; i++)
    a.push_back(0x1000 + 0x100 * i);
  a.push_back(0x1A04);
  a.push_back(0x1A06);
  for (int i = 9; i >= 0; i--) {
    a.push_back(0x1004 + 0x100 * (U64)i);
    a.push_back(0x1006 + 0x100 * (U64)i);
  }
  a.push_back(0x108);
  return a;
}

} // namespace

TEST_F(TimelineRunTest, FunctionTableAndHandlerCallLists) {
  const struct {
    U64 Addr;
    I32 Func;
  } aFind[] = {{0x0FF, -1}, {0x100, 0},  {0x13F, 0},   {0x140, 1},   {0x160, -1},
               {0x23F, 2},  {0x900, -1}, {0x1A3F, 16}, {0x1A40, -1}, {~0ull, -1}};
  for (const auto& c : aFind)
    EXPECT_EQ(c.Func, _TIMELINE_FindFunc(c.Addr)) << std::hex << c.Addr;
  // H (4) calls C (3) and nothing else; a function that is no handler has no list.
  EXPECT_TRUE(_TIMELINE_HandlerCallsFunc(4, 3));
  EXPECT_FALSE(_TIMELINE_HandlerCallsFunc(4, 2));
  EXPECT_FALSE(_TIMELINE_HandlerCallsFunc(0, 2));
  EXPECT_FALSE(_TIMELINE_HandlerCallsFunc(6, 3));
  EXPECT_FALSE(_TIMELINE_HandlerCallsFunc(4, 99));
  EXPECT_FALSE(_TIMELINE_HandlerCallsFunc(99, 3));
}

TEST_F(TimelineRunTest, ClassifiesTransfersInRuleOrder) {
  const I32 A = 0, D = 1, B = 2, C = 3, H = 4;
  const struct {
    U64 Prev, Cur;
    I32 PrevFunc, CurFunc, Expected;
    int Kind;
  } aCases[] = {
      {0x102, 0x200, A, B, -2, TIMELINE_KIND_CALL},           // BL to its target
      {0x10A, 0x300, A, C, -2, TIMELINE_KIND_JUMP},           // tail branch to its target
      {0x104, 0x200, A, B, -2, TIMELINE_KIND_CALL},           // BLX without target
      {0x202, 0x106, B, A, A, TIMELINE_KIND_RETURN},          // back into the caller
      {0x106, 0x200, A, B, B, TIMELINE_KIND_RETURN},          // plain into the caller
      {0x202, 0x106, B, A, -2, TIMELINE_KIND_RETURN},         // return, caller unknown
      {0x13E, 0x140, A, D, -2, TIMELINE_KIND_JUMP},           // fall-through
      {0x106, 0x400, A, H, -2, TIMELINE_KIND_ENTRY},          // interrupt
      {0x106, 0x900, A, -1, -2, TIMELINE_KIND_OUTSIDE_ENTRY}, // into unknown code
      {0x416, 0x108, H, A, A, TIMELINE_KIND_HANDLER_RETURN},  // handler back to A
      {0x416, 0x108, H, A, -2, TIMELINE_KIND_HANDLER_RETURN}, // handler return, A unknown
      {0x902, 0x108, -1, A, A, TIMELINE_KIND_OUTSIDE_RETURN}, // unknown code back to A
      {0x902, 0x108, -1, A, -2, TIMELINE_KIND_OUTSIDE_RETURN},
      {0x202, 0x400, B, H, -2, TIMELINE_KIND_ENTRY},  // return into a handler's first address
      {0x302, 0x400, C, H, -2, TIMELINE_KIND_RETURN}, // the same from a function H calls
      {0x302, 0x414, C, H, -2, TIMELINE_KIND_RETURN}, // return inside a handler that calls C
  };
  for (const auto& c : aCases) {
    EXPECT_EQ(c.Kind, _TIMELINE_ClassifyTransfer(c.Cur, c.Prev, c.CurFunc, c.PrevFunc, c.Expected))
        << std::hex << c.Prev << " -> " << c.Cur;
  }
}

TEST_F(TimelineRunTest, EdgeCases) {
  const struct {
    const char* sName;
    std::vector<U64> Stream;          // executed addresses, oldest first
    std::vector<U32> Batches;         // batch sizes, newest batch first
    std::vector<std::string> Records; // "level function start end"
  } aRows[] = {
      {"one function", {0x100, 0x106, 0x108}, {}, {"127 A 0 3"}},
      {"five addresses", {0x100, 0x102, 0x200, 0x202, 0x106}, {}, {"127 A 0 5", "128 B 2 4"}},
      {"six addresses in two batches",
       {0x100, 0x102, 0x200, 0x202, 0x106, 0x108},
       {3},
       {"127 A 0 6", "128 B 2 4"}},
      {"BLX and POP {PC}", {0x100, 0x104, 0x200, 0x204, 0x106}, {}, {"127 A 0 5", "128 B 2 4"}},
      {"tail branch", {0x100, 0x10A, 0x300, 0x304}, {}, {"127 A 0 2", "127 C 2 4"}},
      {"fall-through", {0x13C, 0x13E, 0x140, 0x142}, {}, {"127 A 0 2", "127 D 2 4"}},
      {"interrupt", {0x100, 0x106, 0x400, 0x402, 0x416, 0x108}, {}, {"127 A 0 6", "128 H 2 5"}},
      {"interrupt split inside the handler",
       {0x100, 0x106, 0x400, 0x402, 0x416, 0x108},
       {2, 1},
       {"127 A 0 6", "128 H 2 5"}},
      {"handler calls a function",
       {0x100, 0x106, 0x400, 0x410, 0x300, 0x302, 0x414, 0x416, 0x108},
       {},
       {"127 A 0 9", "128 H 2 8", "129 C 4 6"}},
      {"handler calls a function, split in the callee",
       {0x100, 0x106, 0x400, 0x410, 0x300, 0x302, 0x414, 0x416, 0x108},
       {4, 1},
       {"127 A 0 9", "128 H 2 8", "129 C 4 6"}},
      {"preempted handler chains into another",
       {0x100, 0x106, 0x400, 0x402, 0x1000, 0x1006, 0x404, 0x416, 0x1100, 0x1104, 0x1106, 0x108},
       {},
       {"127 A 0 12", "128 H 2 8", "128 H1 8 11", "129 H0 4 6"}},
      // The newer batches start inside H: H's return into H1 leaves the levels known, at the
      // newest address of the second batch's run; its addresses wait for the entry into H.
      {"preempted handler chains into another, split after the entry",
       {0x100, 0x106, 0x400, 0x402, 0x1000, 0x1006, 0x404, 0x416, 0x1100, 0x1104, 0x1106, 0x108},
       {9, 1},
       {"127 A 0 12", "128 H 2 8", "128 H1 8 11", "129 H0 4 6"}},
      {"return above the first function",
       {0x200, 0x202, 0x106, 0x108},
       {},
       {"127 A 0 4", "128 B 0 2"}},
      {"direct recursion", {0x200, 0x206, 0x200, 0x206, 0x200, 0x202}, {}, {"127 B 0 6"}},
      {"outside every function",
       {0x100, 0x106, 0x900, 0x902, 0x108},
       {},
       {"127 A 0 5", "128 -1 2 4"}},
      // The eleventh entry is not saved: its return restores the state before the tenth, which
      // is entered anew from the return address; its part before the eleventh is lost.
      {"eleven nested entries",
       _ElevenNested(),
       {},
       {"127 A 0 36", "128 H0 2 35", "129 H1 3 33", "130 H2 4 31", "131 H3 5 29", "132 H4 6 27",
        "133 H5 7 25", "134 H6 8 23", "135 H7 9 21", "136 H8 10 19", "137 H9 15 17",
        "138 H10 12 15"}},
  };
  for (const auto& Row : aRows) {
    TIMELINE_Reset();
    TL_Feed(Row.Stream, Row.Batches);
    EXPECT_EQ(Row.Records, TL_Records(_Names())) << Row.sName;
    EXPECT_EQ(Row.Stream.size(), TIMELINE_GetTotalSteps()) << Row.sName;
    EXPECT_EQ(Row.Stream.size(), TIMELINE_GetTotalAddrs()) << Row.sName;
  }
}

// A program loop of calls, direct recursion, interrupts with a call inside and a tail branch.
TEST_F(TimelineRunTest, BatchSplitsGiveTheRecordsOfOneBatch) {
  std::vector<U64> Stream;
  for (int i = 0; i < 30; i++) {
    const std::vector<U64> Loop = {0x600, 0x602, 0x100, 0x102, 0x200, 0x206, 0x200,
                                   0x202, 0x20A, 0x202, 0x106, 0x400, 0x410, 0x300,
                                   0x302, 0x414, 0x416, 0x108, 0x10E, 0x606, 0x608};
    Stream.insert(Stream.end(), Loop.begin(), Loop.end());
    if (i % 3 == 0) { // an interrupt while the handler's callee runs
      const std::vector<U64> Nested = {0x600, 0x602,  0x100,  0x106,  0x400, 0x410,
                                       0x300, 0x1000, 0x1004, 0x1006, 0x302, 0x414,
                                       0x416, 0x108,  0x10E,  0x606,  0x608};
      Stream.insert(Stream.end(), Nested.begin(), Nested.end());
    }
    if (i % 5 == 1) { // a preempted handler's return chains straight into another handler
      const std::vector<U64> Chain = {0x600,  0x602,  0x100,  0x106,  0x400,  0x410, 0x300,
                                      0x302,  0x414,  0x1000, 0x1004, 0x1006, 0x414, 0x416,
                                      0x1100, 0x1104, 0x1106, 0x108,  0x10E,  0x606, 0x608};
      Stream.insert(Stream.end(), Chain.begin(), Chain.end());
    }
  }
  TL_Feed(Stream, {});
  const std::vector<std::string> Whole = TL_Records(_Names());
  ASSERT_FALSE(Whole.empty());
  for (U32 Seed = 1; Seed <= 20; Seed++) {
    TIMELINE_Reset();
    const std::vector<U32> Sizes = TL_RandomSplit(Stream.size(), 2 + Seed % 7, Seed);
    TL_Feed(Stream, Sizes);
    EXPECT_EQ(Whole, TL_Records(_Names())) << "seed " << Seed;
    EXPECT_EQ(Stream.size(), TIMELINE_GetTotalSteps()) << "seed " << Seed;
  }
}

TEST_F(TimelineRunTest, LevelsStayWithinTheirRange) {
  // Mutual calls A -> B -> A ... 300 deep from level 127.
  std::vector<U64> Stream;
  for (int i = 0; i < 150; i++) {
    for (U64 a : {0x100, 0x102, 0x200, 0x208})
      Stream.push_back(a);
  }
  TL_Feed(Stream, {});
  EXPECT_EQ(127, TIMELINE_GetLowestLevel());
  EXPECT_EQ(254, TIMELINE_GetHighestLevel());
  // Returns far above the first function: level 0 holds the outermost.
  TIMELINE_Reset();
  Stream.clear();
  for (int i = 0; i < 150; i++) {
    for (U64 a : {0x202, 0x106, 0x10E, 0x20A})
      Stream.push_back(a);
  }
  TL_Feed(Stream, {});
  EXPECT_EQ(127, TIMELINE_GetLowestLevel());
  EXPECT_LE(TIMELINE_GetHighestLevel(), 254);
  for (const std::string& s : TL_Records(_Names()))
    EXPECT_LE(std::stoi(s), 254) << s;
}

namespace {

TIMELINE_SPLIT_ADDRS g_Split;
int g_ProviderCalls;

I32 _Provider(TIMELINE_SPLIT_ADDRS* p) {
  g_ProviderCalls++;
  *p = g_Split;
  return 0;
}

} // namespace

TEST_F(TimelineRunTest, SplitAddressesCloseSegments) {
  TIMELINE_SPLIT_PROVIDER* pf = _Provider;
  TIMELINE_Init(nullptr, &pf);
  for (const FUNC& f : aFuncs)
    _TIMELINE_AddFunc(-1, f.Start, f.End, f.Handler);
  _TIMELINE_BuildHandlerCallLists();
  // A provider that finds nothing is asked at every call.
  g_Split = {};
  g_ProviderCalls = 0;
  TL_Feed({0x100, 0x106}, {1});
  EXPECT_EQ(2, g_ProviderCalls);
  EXPECT_FALSE(TIMELINE_HasMarks());
  // 0x600 ends a run: the next older run starts a new segment and is not joined to it.
  TIMELINE_Reset();
  g_Split = {};
  g_Split.NumOtherAddrs = 1;
  g_Split.OtherAddrs[0] = 0x600;
  g_Split.NumFuncAddrs = 5000; // counts beyond the lists read 100 entries
  TL_Feed({0x100, 0x102, 0x200, 0x600, 0x602, 0x100, 0x106}, {});
  EXPECT_TRUE(TIMELINE_HasMarks());
  // The older segment's records come first in each level's list.
  EXPECT_EQ((std::vector<std::string>{"127 A 0 3", "127 M 3 7", "128 B 2 3", "128 A 5 7"}),
            TL_Records(_Names()));
  EXPECT_EQ(0, TIMELINE_FindMark(3));
  EXPECT_EQ(0, TIMELINE_FindMark(100));
  EXPECT_EQ(-1, TIMELINE_FindMark(2));
}
