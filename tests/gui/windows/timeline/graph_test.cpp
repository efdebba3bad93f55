// The graph table over a synthetic source: a ring of chosen capacity holding the newest
// samples of a stream, value(g, k) = stream value + g, sample k at k x 1000 ps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

#include "gui/windows/timeline/graph.h"

namespace {

// Sample times are whole multiples of this, so a time maps back to its sample by integer division.
const U64 kPeriod = 1000;

// The stream is kept whole even after the ring has dropped samples. Only the window onto its end
// moves, so an expected value can be computed from the stream at any moment.
struct RING {
  std::vector<double> Stream; // every value ever written
  U64 Capacity = 0;           // samples held at most
  I64 FirstTime = 0;          // times below it lie before the first sample
} g_Ring;

// With 370 values written and a capacity of 250 this gives 250; with 30 written it gives 30.
U64 _Count() {
  return std::min<U64>(g_Ring.Stream.size(), g_Ring.Capacity);
}
U64 _Capacity() {
  return g_Ring.Capacity;
}
U64 _Time(U64 k) {
  return k * kPeriod;
}
// Sample 0 is the oldest one still held, not the first ever written: with 370 values and a
// capacity of 250, k = 0 reads Stream[120]. k must be below _Count(), as the vector access is
// unchecked.
double _Value(I32 g, U64 k) {
  return g_Ring.Stream[g_Ring.Stream.size() - _Count() + k] + g;
}
// Rounds down to the sample at or before t and clamps to the newest: with 300 samples, 5900 gives
// 5 and 9000000 gives 299. The empty ring has to be ruled out first, because _Count() - 1 is
// unsigned and would wrap.
I64 _Index(U64 t) {
  if (_Count() == 0 || (I64)t < g_Ring.FirstTime) return -1;
  return (I64)std::min<U64>(t / kPeriod, _Count() - 1);
}
I32 _Format(I32) {
  return 16;
}

// Filled by position, so the order here must follow the member order of GRAPH_SOURCE.
const GRAPH_SOURCE kSource = {_Count, _Capacity, _Time, _Value, _Index, _Format};

class GraphTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_Ring = RING();
    GRAPH_ResetTable();
    // The sources are attached after the reset and before any graph is added, an order the last
    // test repeats when it starts over halfway.
    for (I32 p = 0; p < GRAPH_NUM_PANES; p++)
      GRAPH_SetSource(p, &kSource);
  }
  void TearDown() override { GRAPH_ResetTable(); }
  // Writes values and feeds every graph of the pane as the timeline does.
  static void Push(I32 Pane, const std::vector<double>& v) {
    // The stream grows before the table is told, so the indexes passed below refer to the ring
    // after the drop. Pushing 120 values onto a full ring of 250 reports start 130 and count 120.
    g_Ring.Stream.insert(g_Ring.Stream.end(), v.begin(), v.end());
    // A push larger than the ring reports only what the ring still holds, which keeps the start
    // index from going below 0.
    U64 n = std::min<U64>(v.size(), _Count());
    for (I32 i = 0; i < GRAPH_GetCount(Pane); i++) {
      GRAPH_UpdateStatistics(GRAPH_Get(Pane, i), _Count() - n, (U32)n);
    }
  }
  static std::vector<double> Ramp(int n, double From = 0) {
    std::vector<double> v;
    for (int i = 0; i < n; i++)
      v.push_back(From + i);
    return v;
  }
  // Extremes of samples a ... b - 1 (just a when a = b) by a plain scan.
  static void Scan(I32 g, U64 a, U64 b, double* pLow, double* pHigh) {
    *pLow = *pHigh = _Value(g, a);
    for (U64 k = a; k < b; k++) {
      *pLow = std::min(*pLow, _Value(g, k));
      *pHigh = std::max(*pHigh, _Value(g, k));
    }
  }
};

TEST_F(GraphTableTest, PaneHoldsAtMostHundredGraphsAndBadIndexesReadTheSpare) {
  for (int i = 0; i < 100; i++)
    EXPECT_EQ(GRAPH_AddGraph(0, "g", 0, 0, 4, false, ""), i);
  // The refused graph must leave the count at 100.
  EXPECT_EQ(GRAPH_AddGraph(0, "g101", 0, 0, 4, false, ""), -1);
  EXPECT_EQ(GRAPH_GetCount(0), 100);
  GRAPH_Get(0, 100).Name = "spoilt"; // writes land in the spare, never in a real record
  EXPECT_EQ(GRAPH_Get(0, 99).Name, "g");
  EXPECT_EQ(GRAPH_Get(0, -1).Min, GRAPH_FLT_MAX);
  EXPECT_EQ(GRAPH_Get(7, 0).Scale, 1.0);
  EXPECT_TRUE(GRAPH_Get(2, 0).LabelRect.isNull());
  // A statistic asked of a graph that does not exist gives the same value as a record without
  // samples.
  EXPECT_EQ(GRAPH_GetGraphStatistic(0, 500, GRAPH_STAT_MIN_CHANGE), GRAPH_FLT_MAX);
}

TEST_F(GraphTableTest, GraphAddedOverSamplesGetsBlocksOfHundredAndRemainder) {
  g_Ring.Capacity = 1000;
  g_Ring.Stream = Ramp(250);
  // The samples are already in the ring and nothing is pushed afterwards, so adding the graph must
  // itself read them all.
  ASSERT_EQ(GRAPH_AddGraph(0, "x", 0, 0, 4, false, ""), 0);
  const GRAPH_INFO& G = GRAPH_Get(0, 0);
  struct ROW {
    I32 Start, Count;
    double Min, Max;
  } aExp[] = {{0, 100, 0, 99}, {100, 100, 100, 199}, {200, 50, 200, 249}};
  // An ASSERT, since the loop below would index past the list if there were fewer blocks.
  ASSERT_EQ(G.Blocks.size(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(G.Blocks[i].Start, aExp[i].Start) << i;
    EXPECT_EQ(G.Blocks[i].Count, aExp[i].Count) << i;
    EXPECT_EQ(G.Blocks[i].Min, aExp[i].Min) << i;
    EXPECT_EQ(G.Blocks[i].Max, aExp[i].Max) << i;
  }
  EXPECT_EQ(GRAPH_GetCoveredSampleCount(G), 250);
  // The statistics describe the same samples as the blocks: the ramp 0 ... 249.
  EXPECT_EQ(G.Min, 0);
  EXPECT_EQ(G.Max, 249);
  // (0 + 249) / 2 = 124.5, and 250 samples form 249 neighbouring pairs, each rising by 1.
  EXPECT_EQ(G.Average, 124.5);
  EXPECT_EQ(G.NumChanges, 249u);
  EXPECT_EQ(G.MinChange, 1);
  EXPECT_EQ(G.MaxChange, 1);
  EXPECT_EQ(GRAPH_GetDefaultColor(0), G.Color);
  // Blocks found by sample index: on a start, inside, past the end, before the first.
  struct {
    I64 Sample;
    // An index past the end resolves to the last block, while one before the first sample gives
    // -1.
    I32 Block;
  } aFind[] = {{0, 0}, {99, 0}, {100, 1}, {150, 1}, {249, 2}, {400, 2}, {-1, -1}};
  for (const auto& F : aFind)
    EXPECT_EQ(GRAPH_FindBlock(G, F.Sample), F.Block) << F.Sample;
}

TEST_F(GraphTableTest, RingDropRemovesEmptiedBlocksAndShrinksTheFirst) {
  // 250 samples make blocks of 100, 100 and 50. The 120 pushed later first fill the last block to
  // 100 and then open one of 70, while 120 samples drop off the front: 80 + 100 + 70 = 250.
  g_Ring.Capacity = 250;
  // Falling values so that the surviving part of a block has other extremes than the whole.
  std::vector<double> v;
  for (int i = 0; i < 370; i++)
    v.push_back(1000 - i);
  g_Ring.Stream.assign(v.begin(), v.begin() + 250);
  GRAPH_AddGraph(0, "x", 0, 0, 4, false, "");
  Push(0, std::vector<double>(v.begin() + 250, v.end()));
  const GRAPH_INFO& G = GRAPH_Get(0, 0);
  // 120 dropped: block [0, 100) is gone, [100, 200) keeps its last 80 samples as [0, 80).
  ASSERT_EQ(G.Blocks.size(), 3);
  EXPECT_EQ(G.Blocks[0].Start, 0);
  EXPECT_EQ(G.Blocks[0].Count, 80);
  // The block held 900 down to 801 and now begins at stream value 880. Its maximum has to be
  // worked out again from the surviving samples; keeping the old 900 would fail here.
  EXPECT_EQ(G.Blocks[0].Max, _Value(0, 0));
  EXPECT_EQ(G.Blocks[0].Min, _Value(0, 79));
  EXPECT_EQ(G.Blocks[1].Start, 80);
  EXPECT_EQ(G.Blocks[2].Start, 180);
  EXPECT_EQ(G.Blocks[2].Count, 70);
  EXPECT_EQ(GRAPH_GetCoveredSampleCount(G), 250);
  double Low, High, l, h;
  // The end time is exclusive, so sample 249 with the value 631 is left out on both sides of the
  // comparison.
  GRAPH_GetMinMax(G, 0, 249 * kPeriod, &Low, &High);
  Scan(0, 0, 249, &l, &h);
  EXPECT_EQ(Low, l);
  EXPECT_EQ(High, h);
}

TEST_F(GraphTableTest, MinMaxEdgeCases) {
  g_Ring.Capacity = 1000;
  // Sample k holds 10 + k, which makes the expected extremes readable as indexes.
  g_Ring.Stream = Ramp(300, 10);
  GRAPH_AddGraph(0, "x", 0, 0, 4, false, "");
  const GRAPH_INFO& G = GRAPH_Get(0, 0);
  // Times are turned into sample indexes a and b, and samples a to b - 1 are covered. Times 5010
  // and 5900 both fall on sample 5, which is then taken alone: 15. From 5 to 250 the last sample
  // is 249, hence 259. An end at 9000 periods clamps to sample 299, which is itself excluded, so
  // the maximum is 298 + 10 = 308.
  struct {
    const char* What;
    I64 FirstTime;
    U64 From, To;
    double Low, High;
  } aCase[] = {
      {"both times on one sample", 0, 5 * kPeriod + 10, 5 * kPeriod + 900, 15, 15},
      {"a to b excludes b", 0, 5 * kPeriod, 250 * kPeriod, 15, 259},
      {"from sample 0", 0, 0, 100 * kPeriod, 10, 109},
      {"past the last sample", 0, 290 * kPeriod, 9000 * kPeriod, 300, 308},
      {"before the first cached sample", 1, 0, 10 * kPeriod, 0, 0},
  };
  for (const auto& C : aCase) {
    // With FirstTime at 1 the start time 0 has no sample, _Index returns -1 and both results must
    // be 0.
    g_Ring.FirstTime = C.FirstTime;
    // Started at -1, so an expected 0 proves that the call wrote its results.
    double Low = -1, High = -1;
    GRAPH_GetMinMax(G, C.From, C.To, &Low, &High);
    EXPECT_EQ(Low, C.Low) << C.What;
    EXPECT_EQ(High, C.High) << C.What;
  }
  GRAPH_SOURCE NoIndex = kSource;
  // Without an index function a time cannot be mapped to a sample, and the answer is 0 for both,
  // just as for a time before the data.
  NoIndex.pfGetSampleIndex = nullptr;
  GRAPH_SetSource(0, &NoIndex);
  double Low = -1, High = -1;
  GRAPH_GetMinMax(G, 0, 10 * kPeriod, &Low, &High);
  EXPECT_EQ(Low, 0);
  EXPECT_EQ(High, 0);
}

TEST_F(GraphTableTest, StatisticsEdgeCases) {
  g_Ring.Capacity = 1000;
  // Each row is pushed chunk by chunk. For 0, 5, 2, 2, 9 the differences are 5, -3, 0 and 7: the
  // extremes are -3 and 7, the zero is not counted, leaving 3 changes, and the average is 18 / 5 =
  // 3.6. In the ramp of two chunks the ninth change is the step from 4 to 5 across the chunk
  // border. One sample has no pair, so both change extremes keep their start values. A difference
  // of 1e-16 enters the extremes but not the count.
  struct {
    const char* What;
    I32 Pane;
    std::vector<std::vector<double>> Chunks;
    double Min, Max, MinChange, MaxChange, Average;
    U64 NumChanges;
    I32 NumBlocks;
  } aCase[] = {
      {"constant", 0, {{7, 7, 7}, {7, 7}}, 7, 7, 0, 0, 7, 0, 1},
      {"one sample", 0, {{4}}, 4, 4, GRAPH_FLT_MAX, -GRAPH_FLT_MAX, 4, 0, 1},
      {"ramp in two chunks", 0, {{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}}, 1, 10, 1, 1, 5.5, 9, 1},
      {"up and down", 0, {{0, 5, 2, 2, 9}}, 0, 9, -3, 7, 3.6, 3, 1},
      {"a change below the tolerance", 0, {{0, 1e-16}}, 0, 1e-16, 1e-16, 1e-16, 5e-17, 0, 1},
      {"power keeps only blocks",
       1,
       {{1, 2, 3}},
       GRAPH_FLT_MAX,
       -GRAPH_FLT_MAX,
       GRAPH_FLT_MAX,
       -GRAPH_FLT_MAX,
       0,
       0,
       1},
  };
  for (const auto& C : aCase) {
    // The stream must be empty before the graph is added, or the graph would take in the previous
    // row's samples at once and Push would add to them.
    g_Ring.Stream.clear();
    // Emptying the pane makes the new graph index 0, the one read back below.
    GRAPH_SetCount(C.Pane, 0);
    GRAPH_AddGraph(C.Pane, "x", 0, 0, 4, false, "");
    for (const auto& v : C.Chunks)
      Push(C.Pane, v);
    const GRAPH_INFO& G = GRAPH_Get(C.Pane, 0);
    EXPECT_EQ(G.Min, C.Min) << C.What;
    EXPECT_EQ(G.Max, C.Max) << C.What;
    EXPECT_DOUBLE_EQ(G.MinChange, C.MinChange) << C.What;
    EXPECT_DOUBLE_EQ(G.MaxChange, C.MaxChange) << C.What;
    EXPECT_DOUBLE_EQ(G.Average, C.Average) << C.What;
    EXPECT_EQ(G.NumChanges, C.NumChanges) << C.What;
    EXPECT_EQ(G.Blocks.size(), C.NumBlocks) << C.What;
  }
  // This is 1e-15 rounded to single precision, so the tolerance is compared as the exact value it
  // has after widening.
  EXPECT_EQ((double)GRAPH_EPSILON, 1.0000000036274937e-15);
}

TEST_F(GraphTableTest, StatisticKindsAndReset) {
  g_Ring.Capacity = 1000;
  GRAPH_AddGraph(0, "x", 0, 0, 4, false, "");
  Push(0, {3, 8, 1});
  // With 3, 8, 1 pushed, the last sample lies at 2 x 1000 = 2000, the average is 12 / 3 = 4, and
  // the two changes are +5 and -7. The kinds are given as bare numbers, so renumbering them fails
  // here.
  struct {
    I32 Kind;
    double Value;
  } aKind[] = {{0, 3}, {1, 2000}, {2, 1}, {3, 1},    {4, 8},  {5, 4},
               {6, 2}, {7, -7},   {8, 5}, {9, 1000}, {10, 1}, {11, 0}};
  for (const auto& K : aKind)
    EXPECT_EQ(GRAPH_GetGraphStatistic(0, 0, K.Kind), K.Value) << K.Kind;
  // Only the table is cleared; the three samples are still in the ring.
  GRAPH_ResetPaneStatistics(0);
  const GRAPH_INFO& G = GRAPH_Get(0, 0);
  EXPECT_EQ(G.Min, GRAPH_FLT_MAX);
  EXPECT_EQ(G.NumChanges, 0u);
  EXPECT_TRUE(G.Blocks.isEmpty());
  // With no samples there is no last index to read, and both kinds must answer 0.
  g_Ring.Stream.clear();
  EXPECT_EQ(GRAPH_GetGraphStatistic(0, 0, GRAPH_STAT_LAST_TIME), 0);
  EXPECT_EQ(GRAPH_GetGraphStatistic(0, 0, GRAPH_STAT_LAST_VALUE), 0);
}

TEST_F(GraphTableTest, ColoursUnitsAndValueRange) {
  // Default colours repeat, so indexes 20 apart share one, and a negative index gives black.
  EXPECT_EQ(GRAPH_GetDefaultColor(23), GRAPH_GetDefaultColor(3));
  EXPECT_EQ(GRAPH_GetDefaultColor(3), QColor(177, 79, 13));
  EXPECT_EQ(GRAPH_GetDefaultColor(-1), QColor(0, 0, 0));
  // A pane has a common unit only if it has graphs and all of them agree; one "V" beside two "mA"
  // empties it again.
  EXPECT_EQ(GRAPH_GetCommonUnit(1), "");
  GRAPH_AddGraph(1, "a", 0, 11, 0, false, "mA");
  GRAPH_AddGraph(1, "b", 0, 11, 0, false, "mA");
  EXPECT_EQ(GRAPH_GetCommonUnit(1), "mA");
  GRAPH_AddGraph(1, "c", 0, 11, 0, false, "V");
  EXPECT_EQ(GRAPH_GetCommonUnit(1), "");
  GRAPH_Get(1, 1).Color = QColor(1, 2, 3);
  EXPECT_EQ(GRAPH_GetGraphColor(1, 1), QColor(1, 2, 3));
  GRAPH_ResetColors(1);
  EXPECT_EQ(GRAPH_GetGraphColor(1, 1), GRAPH_GetDefaultColor(1));

  // Value range: graphs 0 and 1 of pane 0 over values 0 ... 9 (+ graph index).
  double Low, High;
  GRAPH_GetValueRange(0, 0, 0, 10000, &Low, &High);
  EXPECT_EQ(Low, 0);
  EXPECT_EQ(High, 0) << "no graphs";
  g_Ring.Capacity = 100;
  g_Ring.Stream = Ramp(10);
  GRAPH_AddGraph(0, "a", 0, 0, 4, false, "");
  GRAPH_AddGraph(0, "b", 0, 0, 4, false, "");
  // The pane's own times start at 0, so the origin is subtracted from the axis times before
  // samples are looked up. The range from 0 begins 5000 before the first sample and still has to
  // start at sample 0.
  const I64 Origin = 5000; // the pane's first sample on the shared axis
  GRAPH_GetValueRange(0, Origin, 0, Origin + 9 * kPeriod, &Low, &High);
  EXPECT_EQ(Low, 0);
  EXPECT_EQ(High, 9) << "graph 1 reaches 9 at sample 8";
  // The range covers samples 2 to 4. Graph 0 gives 2 ... 4; graph 1 holds 3 ... 5, which the scale
  // turns into -6 ... -10. A negative scale swaps the extremes, so the lowest value comes from
  // graph 1's unscaled maximum.
  GRAPH_Get(0, 1).Scale = -2;
  GRAPH_GetValueRange(0, Origin, Origin + 2 * kPeriod, Origin + 5 * kPeriod, &Low, &High);
  EXPECT_EQ(Low, -10);
  EXPECT_EQ(High, 4);
  // The peak keeps its sign, and the times are the pane's own, without Origin.
  EXPECT_EQ(GRAPH_GetPeakValue(GRAPH_Get(0, 1), 2 * kPeriod, 5 * kPeriod), -10);
  // The 4 is a sample index, not a value: sample 4 of graph 1 holds 5, and 5 x -2 = -10.
  EXPECT_EQ(GRAPH_GetScaledValue(GRAPH_Get(0, 1), 4), -10);
  GRAPH_Get(0, 0).Visible = GRAPH_Get(0, 1).Visible = false;
  GRAPH_GetValueRange(0, Origin, 0, Origin + 9 * kPeriod, &Low, &High);
  EXPECT_EQ(High, 0) << "hidden graphs do not count";
}

// Extremes of random ranges over 100,000 random samples arriving in chunks through a ring
// that drops its oldest samples, against a plain scan.
TEST_F(GraphTableTest, RandomRangesMatchAScan) {
  // The fixed seed lets a failing range come up again on the next run.
  std::mt19937_64 Rng(20261217);
  std::uniform_real_distribution<double> Val(-1e6, 1e6);
  // A chunk stays well below the capacity of 61234, so the drops are partial and cut through
  // blocks at irregular places.
  std::uniform_int_distribution<int> Chunk(1, 25000);
  g_Ring.Capacity = 61234;
  GRAPH_AddGraph(0, "x", 0, 0, 4, false, "");
  size_t Written = 0;
  while (Written < 100000) {
    // The last chunk is cut so that exactly 100,000 values are written.
    std::vector<double> v(std::min<size_t>(Chunk(Rng), 100000 - Written));
    for (double& d : v)
      d = Val(Rng);
    Push(0, v);
    Written += v.size();
  }
  const GRAPH_INFO& G = GRAPH_Get(0, 0);
  // The cache must cover the whole full ring, 61234 samples, before ranges within it are compared.
  ASSERT_EQ(GRAPH_GetCoveredSampleCount(G), (I64)_Count());
  std::uniform_int_distribution<U64> Idx(0, _Count() - 1);
  for (int i = 0; i < 2000; i++) {
    U64 a = Idx(Rng), b = Idx(Rng);
    // The end is exclusive except when both indexes are equal; Scan follows the same rule and then
    // returns the single sample.
    if (a > b) std::swap(a, b);
    double Low, High, l, h;
    GRAPH_GetMinMax(G, a * kPeriod, b * kPeriod, &Low, &High);
    Scan(0, a, b, &l, &h);
    ASSERT_EQ(Low, l) << a << " " << b;
    ASSERT_EQ(High, h) << a << " " << b;
  }
}

} // namespace

// The ring driven as the timeline's tick takes it: a backlog of two batches after a full ring
// moves the cache by both batches, and the pair across the ring's front still counts as a
// change after an overflow.
TEST_F(GraphTableTest, BacklogAndOverflowKeepCacheAndStatisticsWhole) {
  {
    SCOPED_TRACE("a backlog of two batches on a full ring");
    g_Ring.Capacity = 250;
    GRAPH_AddGraph(0, "x", 0, 0, 4, false, "");
    std::vector<double> v;
    // The values jump up and down, so extremes fall inside the blocks and not just at their ends
    // as in a ramp.
    for (int i = 0; i < 450; i++)
      v.push_back((i * 37) % 101);
    g_Ring.Stream.assign(v.begin(), v.begin() + 250);
    GRAPH_UpdateStatistics(GRAPH_Get(0, 0), 0, 250);
    g_Ring.Stream.insert(g_Ring.Stream.end(), v.begin() + 250, v.end()); // 200 pending
    // The ring now holds stream values 200 ... 449. The first batch is reported at 250 - 200 = 50,
    // so the table has to conclude from the start index that 200 samples were dropped, although it
    // is handed only 100. Of the old cache the last 50 samples survive, and 50 + 100 = 150 are
    // covered.
    GRAPH_UpdateStatistics(GRAPH_Get(0, 0), _Count() - 200, 100);        // first batch
    const GRAPH_INFO& G = GRAPH_Get(0, 0);
    // Between the ticks the cache ends where the unread second batch begins.
    EXPECT_EQ(GRAPH_GetCoveredSampleCount(G), 150);
    // 49 and 50 lie on either side of the seam between the surviving samples and the new batch.
    for (U64 a : {0, 49, 50, 120}) {
      double Low, High, l, h;
      GRAPH_GetMinMax(G, a * kPeriod, 149 * kPeriod, &Low, &High);
      Scan(0, a, 149, &l, &h);
      EXPECT_EQ(Low, l) << a;
      EXPECT_EQ(High, h) << a;
    }
    // Nothing was written since the first batch, so this one starts at 150, exactly where the
    // cache ends, and must not shift it again.
    GRAPH_UpdateStatistics(GRAPH_Get(0, 0), _Count() - 100, 100); // second batch
    EXPECT_EQ(GRAPH_GetCoveredSampleCount(G), 250);
    ASSERT_FALSE(G.Blocks.isEmpty());
    EXPECT_EQ(G.Blocks.first().Start, 0);
    // The blocks must join without gap or overlap; the covered count alone would not show a
    // shifted block.
    for (qsizetype i = 1; i < G.Blocks.size(); i++)
      EXPECT_EQ(G.Blocks[i].Start, G.Blocks[i - 1].Start + G.Blocks[i - 1].Count) << i;
    for (U64 a : {0, 17, 60, 149, 200}) {
      double Low, High, l, h;
      GRAPH_GetMinMax(G, a * kPeriod, 249 * kPeriod, &Low, &High);
      Scan(0, a, 249, &l, &h);
      EXPECT_EQ(Low, l) << a;
      EXPECT_EQ(High, h) << a;
    }
  }
  GRAPH_ResetTable();
  for (I32 p = 0; p < GRAPH_NUM_PANES; p++)
    GRAPH_SetSource(p, &kSource);
  {
    SCOPED_TRACE("every consecutive pair counts after an overflow");
    g_Ring = RING();
    g_Ring.Capacity = 100;
    GRAPH_AddGraph(0, "x", 0, 0, 4, false, "");
    Push(0, Ramp(100));
    EXPECT_EQ(GRAPH_Get(0, 0).NumChanges, 99u);
    Push(0, Ramp(100, 100)); // the whole ring overwritten: its oldest follows the last taken
    // 99 changes from the first push, 99 within the second and one from 99 to 100, though the 99
    // is no longer in the ring.
    EXPECT_EQ(GRAPH_Get(0, 0).NumChanges, 199u);
    EXPECT_EQ(GRAPH_Get(0, 0).MinChange, 1);
    EXPECT_EQ(GRAPH_Get(0, 0).MaxChange, 1);
  }
}
