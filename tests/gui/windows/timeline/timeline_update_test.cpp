// The timeline's periodic update without its window: batches from the trace store and the two
// sample rings, the restart checks, the repaint and status throttles and the follow-the-data
// positions, on a clock set by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/chunkbuf.h"
#include "core/itrace.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "gui/windows/timeline/timeline_update.h"
#include "tests/gui/windows/timeline/timeline_test_util.h"
#include "values/CExpression.h"

namespace {

qint64 s_Now = 0;
qint64 _Clock() {
  return s_Now;
}

class TimelineUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_Now = 1000000;
    PLOTPANE_SetClock(_Clock);
    TIMELINE_Init(nullptr, nullptr);
  }
  void TearDown() override {
    PLOTPANE_SetClock(nullptr);
    TIMELINE_Deinit();
    ITRACE_Exit();
    GRAPH_ResetTable();
  }
};

} // namespace

TEST_F(TimelineUpdateTest, CodeTraceIsTakenInBatches) {
  TL_FillTrace(500000);
  ASSERT_EQ(ITRACE_GetInstsToBlockEnd(0), 500000u);
  const CHUNKBUF* pInsts = ITRACE_GetInstBuffer();
  std::vector<U64> Buffer(TIMELINE_FETCH_BUFFER_SIZE);
  TIMELINE_PANE_UPDATE State;
  const I64 LastStep = 0;
  const U64 Pc = 0xABCD;
  // Tick times and what each hands in: a fetch needs more than 5 ms since the last one.
  const struct {
    qint64 Now;
    bool CanFetch;
    U32 Handed;
    U64 FirstRecord; // store record in the first copied entry
  } aTicks[] = {
      {1000000, true, 200001, 0},      {1000005, false, 0, 0}, {1000006, true, 200000, 200000},
      {1000012, true, 100000, 400000}, {1000100, false, 0, 0},
  };
  for (const auto& t : aTicks) {
    SCOPED_TRACE(t.Now);
    s_Now = t.Now;
    ASSERT_EQ(TIMELINE_CodeCanFetch(State, LastStep, true, false), t.CanFetch);
    if (!t.CanFetch) continue;
    const U64 Before = TIMELINE_GetTotalAddrs();
    ASSERT_EQ(TIMELINE_FetchCodeTrace(Buffer.data(), Pc), t.Handed);
    State.LastFetchTime = s_Now;
    EXPECT_EQ(TIMELINE_GetTotalAddrs(), Before + t.Handed);
    // The first batch leads with the PC; entry k is then store record k - 1.
    const U64 Lead = Before == 0 ? 1 : 0;
    if (Lead) {
      EXPECT_EQ(Buffer[0], Pc);
    }
    EXPECT_EQ(Buffer[Lead], CHUNKBUF_GetU64(pInsts, (I64)t.FirstRecord));
    EXPECT_EQ(Buffer[t.Handed - 1],
              CHUNKBUF_GetU64(pInsts, (I64)(t.FirstRecord + t.Handed - 1 - Lead)));
  }
  EXPECT_EQ(TIMELINE_GetTotalAddrs(), 500001u);
  EXPECT_EQ(TIMELINE_GetCodeBacklog(), 0u);
  EXPECT_EQ(TIMELINE_FetchCodeTrace(Buffer.data(), Pc), 0u);
}

TEST_F(TimelineUpdateTest, CodeFetchAndRestartConditions) {
  TL_FillTrace(1000);
  TIMELINE_PANE_UPDATE State;
  State.LastFetchTime = s_Now - 100;
  const struct {
    const char* sName;
    I64 StepAgo; // ms since the last step
    bool Visible;
    bool Hold;      // a snapshot is loading
    bool Restarted; // a trace read reported a restart
    bool Shrink;    // the newest block became shorter than what was consumed
    bool CanFetch, NeedsRestart;
  } aCases[] = {
      {"a backlog is fetched", 1000, true, false, false, false, true, false},
      {"nothing within 200 ms of a step", 200, true, false, true, false, false, false},
      {"and after it", 201, true, false, true, false, true, true},
      {"a hidden window takes nothing", 1000, false, false, false, false, false, false},
      {"nothing while a snapshot loads", 1000, true, true, false, false, false, false},
      {"a shorter newest block restarts", 1000, true, false, false, true, false, true},
      {"not even a shorter block within the step hold", 100, true, false, false, true, false,
       false},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    TIMELINE_Reset();
    TL_FillTrace(1000);
    if (c.Shrink) {
      std::vector<U64> Buffer(TIMELINE_FETCH_BUFFER_SIZE);
      ASSERT_EQ(TIMELINE_FetchCodeTrace(Buffer.data(), ~0ull), 1001u);
      TL_FillTrace(500);
    }
    EXPECT_EQ(TIMELINE_CodeCanFetch(State, s_Now - c.StepAgo, c.Visible, c.Hold), c.CanFetch);
    EXPECT_EQ(TIMELINE_CodeNeedsRestart(c.Restarted, s_Now - c.StepAgo), c.NeedsRestart);
  }
}

TEST_F(TimelineUpdateTest, SampleRingsAreTakenAndRestarted) {
  QList<CExpression> Exprs;
  DSAMPLE_SetExpressions(&Exprs);
  DSAMPLE_Clear();
  ASSERT_EQ(DSAMPLE_SetDataLimit(400), 0); // 50,000 records of 8 bytes
  DSAMPLE_ResetBuffer();
  GRAPH_SetSource(GRAPH_PANE_DATA, CDataSamplingSetupModel::GetGraphSource());
  GRAPH_SetSource(GRAPH_PANE_POWER, TIMELINE_GetPowerPaneSource());
  GRAPH_AddGraph(GRAPH_PANE_DATA, "a", 0, 0, 4, false, "");
  std::vector<U8> Raw(30000 * 4);
  for (U32 i = 0; i < 30000; i++)
    memcpy(&Raw[i * 4], &i, 4);
  ASSERT_GT(DSAMPLE_ConvertHSSData(Raw.data(), (U32)Raw.size()), 0u);
  FIFO_BUFFER* pData = DSAMPLE_GetRing();
  TIMELINE_PANE_UPDATE Data;
  EXPECT_EQ(TIMELINE_GetFifoPending(pData), 30000u);
  // 30,000 samples waiting: 25,000, then 5,000, then none.
  for (U64 Expected : {25000u, 5000u, 0u}) {
    EXPECT_EQ(TIMELINE_FetchDataSamples(), Expected);
  }
  Data.LastTotalSamples = TIMELINE_GetFifoTotal(pData);
  EXPECT_EQ(GRAPH_GetCoveredSampleCount(GRAPH_Get(GRAPH_PANE_DATA, 0)), 30000);
  EXPECT_EQ(GRAPH_GetGraphStatistic(GRAPH_PANE_DATA, 0, GRAPH_STAT_MAX_DELTA), 1000000);
  EXPECT_FALSE(TIMELINE_CheckSampleRestart(pData, GRAPH_PANE_DATA, &Data));
  // The ring is cleared: statistics, the pane's total and the flags start over.
  DSAMPLE_ResetSamples();
  EXPECT_TRUE(TIMELINE_CheckSampleRestart(pData, GRAPH_PANE_DATA, &Data));
  EXPECT_EQ(GRAPH_GetCoveredSampleCount(GRAPH_Get(GRAPH_PANE_DATA, 0)), 0);
  EXPECT_EQ(GRAPH_GetGraphStatistic(GRAPH_PANE_DATA, 0, GRAPH_STAT_MAX_DELTA), 0);
  EXPECT_EQ(Data.LastTotalSamples, 0u);
  EXPECT_TRUE(Data.RepaintPending);
  EXPECT_TRUE(Data.StatusPending);
  EXPECT_FALSE(TIMELINE_CheckSampleRestart(pData, GRAPH_PANE_DATA, &Data));
  DSAMPLE_SetExpressions(nullptr);
  DSAMPLE_Clear();
  DSAMPLE_SetDataLimit(16);
  DSAMPLE_ResetBuffer();

  // Power: 15,000 samples with the average on; both rings are consumed in step.
  POWER_STORE* p = POWER_GetStore();
  POWER_PrepareStores();
  ASSERT_TRUE(POWER_SetMaxSamples(20000));
  p->RestartPending = false;
  p->TimeStampOffset = 0;
  POWER_SetAvgFilterLen(10);
  GRAPH_AddGraph(GRAPH_PANE_POWER, "Ch 0", 0, 11, 0, false, "mA");
  GRAPH_AddGraph(GRAPH_PANE_POWER, "Ch 0 Avg", 0, 11, 0, false, "mA");
  std::vector<U64> Block(15000);
  for (U32 i = 0; i < 15000; i++)
    Block[i] = (U64)(i % 7) << 32 | (10 * i);
  ASSERT_EQ(POWER_AddSamples(Block.data(), 15000), 15000u * 8);
  for (U64 Expected : {10000u, 5000u, 0u}) {
    EXPECT_EQ(TIMELINE_FetchPowerSamples(), Expected);
    EXPECT_EQ(p->RawSamples.NumBytes, p->AvgSamples.NumBytes);
    EXPECT_EQ(p->RawSamples.ReadPos, p->AvgSamples.ReadPos);
  }
  EXPECT_EQ(p->RawSamples.NumBytes, 0u);
  for (I32 i = 0; i < 2; i++)
    EXPECT_EQ(GRAPH_GetCoveredSampleCount(GRAPH_Get(GRAPH_PANE_POWER, i)), 15000) << i;
  POWER_SetAvgFilterLen(0);
  POWER_ClearStore();
}

// A ring cleared and refilled past the pane's last total between two ticks: its total alone
// cannot tell the refill from plain writes, so the pane notices the clear by the ring's clear
// count. The graphs then hold only the new samples (those stamped 3 us apart are gone).
TEST_F(TimelineUpdateTest, RingClearedAndRefilledBetweenTicksRestartsThePane) {
  QList<CExpression> Exprs;
  DSAMPLE_SetExpressions(&Exprs);
  DSAMPLE_Clear();
  ASSERT_EQ(DSAMPLE_SetDataLimit(400), 0);
  DSAMPLE_ResetBuffer();
  GRAPH_SetSource(GRAPH_PANE_DATA, CDataSamplingSetupModel::GetGraphSource());
  GRAPH_SetSource(GRAPH_PANE_POWER, TIMELINE_GetPowerPaneSource());
  GRAPH_AddGraph(GRAPH_PANE_DATA, "a", 0, 0, 4, false, "");
  POWER_STORE* pPower = POWER_GetStore();
  POWER_PrepareStores();
  ASSERT_TRUE(POWER_SetMaxSamples(20000));
  pPower->RestartPending = false;
  pPower->TimeStampOffset = 0;
  GRAPH_AddGraph(GRAPH_PANE_POWER, "Ch 0", 0, 11, 0, false, "mA");
  // Samples stamped Step us apart from the ring's emptying on.
  auto WriteData = [](U32 Count, U32 Step) {
    std::vector<U8> Raw(Count * 4);
    for (U32 i = 0; i < Count; i++) {
      const U32 Stamp = i * Step;
      memcpy(&Raw[i * 4], &Stamp, 4);
    }
    ASSERT_EQ(DSAMPLE_ConvertHSSData(Raw.data(), (U32)Raw.size()), Count * 8u);
  };
  auto WritePower = [](U32 Count, U32 Step) {
    std::vector<U64> Block(Count);
    for (U32 i = 0; i < Count; i++)
      Block[i] = (U64)(i % 5) << 32 | (Step * i);
    ASSERT_EQ(POWER_AddSamples(Block.data(), Count), Count * 8u);
  };
  const struct {
    const char* sWhat;
    int Pane;
    FIFO_BUFFER* pFifo;
    std::function<void(U32, U32)> Write;
    std::function<void()> Clear;
    std::function<U64(const TIMELINE_PANE_UPDATE*)> Fetch;
  } aRows[] = {
      {"data ring", GRAPH_PANE_DATA, DSAMPLE_GetRing(), WriteData, [] { DSAMPLE_ResetSamples(); },
       [](const TIMELINE_PANE_UPDATE* p) { return TIMELINE_FetchDataSamples(p); }},
      {"power ring", GRAPH_PANE_POWER, &pPower->RawSamples, WritePower, [] { POWER_ClearStore(); },
       [](const TIMELINE_PANE_UPDATE* p) { return TIMELINE_FetchPowerSamples(p); }},
  };
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sWhat);
    TIMELINE_PANE_UPDATE State;
    // A tick as the window runs it: the restart check, then the fetch and the pane's total.
    auto Tick = [&] {
      const bool Restarted = TIMELINE_CheckSampleRestart(r.pFifo, r.Pane, &State);
      r.Fetch(&State);
      State.LastTotalSamples = TIMELINE_GetFifoTotal(r.pFifo);
      return Restarted;
    };
    r.Write(100, 3);
    EXPECT_FALSE(Tick());
    EXPECT_EQ(State.LastTotalSamples, 100u);
    State.RepaintPending = State.StatusPending = false;
    r.Clear();
    r.Write(150, 1);
    EXPECT_TRUE(Tick()) << "150 samples written since the clear, 100 before it";
    EXPECT_TRUE(State.RepaintPending);
    EXPECT_TRUE(State.StatusPending);
    EXPECT_EQ(State.LastTotalSamples, 150u);
    const GRAPH_INFO& G = GRAPH_Get(r.Pane, 0);
    EXPECT_EQ(GRAPH_GetCoveredSampleCount(G), 150);
    if (r.Pane == GRAPH_PANE_DATA) {
      EXPECT_EQ(GRAPH_GetGraphStatistic(r.Pane, 0, GRAPH_STAT_MAX_DELTA), 1000000)
          << "the spacing of the samples before the clear is forgotten";
    }
    EXPECT_FALSE(Tick()) << "nothing cleared since";
  }
  DSAMPLE_SetExpressions(nullptr);
  DSAMPLE_Clear();
  DSAMPLE_SetDataLimit(16);
  DSAMPLE_ResetBuffer();
  POWER_ClearStore();
}

TEST_F(TimelineUpdateTest, RepaintAndStatusThrottles) {
  TIMELINE_PANE_UPDATE State;
  int PainterA = 1, PainterB = 2; // two painters, by identity
  const struct {
    const char* sName;
    qint64 Step;        // ms the clock moves first
    bool SetPending;    // data arrived
    const void* pFocus; // the painter with the focus
    bool Repaint, Status;
  } aCases[] = {
      {"new data repaint and announce", 1000, true, &PainterA, true, true},
      {"nothing changes: nothing", 300, false, &PainterA, false, false},
      {"new data again", 0, true, &PainterA, true, true},
      {"more data exactly 20 ms later: no repaint", 20, true, &PainterA, false, false},
      {"21 ms after the repaint", 1, false, &PainterA, true, false},
      {"the pending status more than 200 ms after the last", 180, false, &PainterA, false, true},
      {"the focus moves within the interval: not yet", 50, false, &PainterB, false, false},
      {"it comes once the interval passed", 151, false, &PainterB, false, true},
      {"and only once", 300, false, &PainterB, false, false},
      {"focus on no painter", 300, false, nullptr, false, false},
  };
  s_Now = 0;
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    s_Now += c.Step;
    if (c.SetPending) State.RepaintPending = State.StatusPending = true;
    EXPECT_EQ(TIMELINE_TakeRepaint(&State), c.Repaint);
    EXPECT_EQ(TIMELINE_TakeStatus(&State, c.pFocus), c.Status);
  }
}

TEST_F(TimelineUpdateTest, FollowingTheDataEnd) {
  EXPECT_EQ(TIMELINE_GetFollowCursorTime(1000000000, 1000000), 1000000000 - 500000);
  EXPECT_EQ(TIMELINE_GetFollowCursorTime(1000000000, 0), 1000000000 - 500000000000ll);
  EXPECT_DOUBLE_EQ(TIMELINE_GetAutoScrollPos(1000, 100, 0, 2.0), (1000 - 97) * 2.0);
  EXPECT_DOUBLE_EQ(TIMELINE_GetAutoScrollPos(1000, 100, 500, 0.5), (1000 - 97 - 500) * 0.5);
  const struct {
    I64 DataEnd;
    bool Scroll;
  } aEnds[] = {{-5, true},  {0, false},   {500, false}, {970, false},
               {971, true}, {1000, true}, {1200, true}};
  for (const auto& e : aEnds) {
    EXPECT_EQ(TIMELINE_EndAsksForScroll(e.DataEnd, 0, 1000, 1000), e.Scroll) << e.DataEnd;
  }
}

// Graphs added over a ring with unread samples already hold them: the fetches consume those
// in batches without feeding them again and feed only what came later; a cleared ring forgets
// what the rebuild covered.
TEST_F(TimelineUpdateTest, SamplesCoveredByARebuildAreNotFedAgain) {
  QList<CExpression> Exprs;
  DSAMPLE_SetExpressions(&Exprs);
  DSAMPLE_Clear();
  ASSERT_EQ(DSAMPLE_SetDataLimit(400), 0); // 50,000 records of 8 bytes
  GRAPH_SetSource(GRAPH_PANE_DATA, CDataSamplingSetupModel::GetGraphSource());
  FIFO_BUFFER* pData = DSAMPLE_GetRing();
  // Samples stamped 1 µs apart from the ring's emptying on.
  auto Write = [](U32 From, U32 Count) {
    std::vector<U8> Raw(Count * 4);
    for (U32 i = 0; i < Count; i++) {
      const U32 Stamp = From + i;
      memcpy(&Raw[i * 4], &Stamp, 4);
    }
    ASSERT_EQ(DSAMPLE_ConvertHSSData(Raw.data(), (U32)Raw.size()), Count * 8u);
  };
  const struct {
    const char* sWhat;
    U32 Before;             // samples waiting when the graph is added
    U32 After;              // samples written after it
    std::vector<U64> Taken; // what the fetches consume, in order
  } aCases[] = {
      {"nothing waiting", 0, 30000, {25000, 5000, 0}},
      {"more than a batch waiting, more after", 30000, 10000, {25000, 15000, 0}},
      {"a batch waiting, nothing after", 25000, 0, {25000, 0}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    DSAMPLE_ResetBuffer();
    GRAPH_SetCount(GRAPH_PANE_DATA, 0);
    Write(0, c.Before);
    GRAPH_AddGraph(GRAPH_PANE_DATA, "a", 0, 0, 4, false, "");
    TIMELINE_PANE_UPDATE Data;
    TIMELINE_CoverHeldSamples(pData, &Data);
    EXPECT_EQ(Data.CoveredTotal, c.Before);
    Write(c.Before, c.After);
    for (U64 Expected : c.Taken)
      EXPECT_EQ(TIMELINE_FetchDataSamples(&Data), Expected);
    const GRAPH_INFO& G = GRAPH_Get(GRAPH_PANE_DATA, 0);
    EXPECT_EQ(GRAPH_GetCoveredSampleCount(G), (I64)(c.Before + c.After));
    EXPECT_EQ(GRAPH_GetGraphStatistic(GRAPH_PANE_DATA, 0, GRAPH_STAT_MAX_DELTA),
              c.Before + c.After > 1 ? 1000000 : 0);
    Data.LastTotalSamples = TIMELINE_GetFifoTotal(pData);
    DSAMPLE_ResetSamples();
    EXPECT_TRUE(TIMELINE_CheckSampleRestart(pData, GRAPH_PANE_DATA, &Data));
    EXPECT_EQ(Data.CoveredTotal, 0u);
  }
  DSAMPLE_SetExpressions(nullptr);
  DSAMPLE_Clear();
  DSAMPLE_SetDataLimit(16);
  DSAMPLE_ResetBuffer();
}
