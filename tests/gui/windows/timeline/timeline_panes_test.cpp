// The alignment of the timeline's three panes and their data-range providers over sample
// stores, a trace store and pane offsets set by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "core/itrace.h"
#include "core/sysvar.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/framework/power.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "tests/support/test_app.h"
#include "values/CExpression.h"

namespace {

const U64 kFreq = 1000000; // 1 MHz: one cycle is 1,000,000 ps
const I64 kAll = std::numeric_limits<I64>::max();
const I64 kSecond = 1000000000000ll;

// Probe records of the data sampling engine without expressions: the stamps alone (µs).
void _FeedData(const std::vector<U32>& Stamps) {
  std::vector<U8> Raw(Stamps.size() * 4);
  for (size_t i = 0; i < Stamps.size(); i++)
    memcpy(&Raw[i * 4], &Stamps[i], 4);
  if (!Raw.empty()) DSAMPLE_ConvertHSSData(Raw.data(), (U32)Raw.size());
}

// Power records: stamps (µs) with values (mA); one power graph over them.
void _FeedPower(const std::vector<U32>& Stamps, const std::vector<U32>& Values) {
  std::vector<U64> Block;
  for (size_t i = 0; i < Stamps.size(); i++)
    Block.push_back((U64)Values[i] << 32 | Stamps[i]);
  if (!Block.empty()) POWER_AddSamples(Block.data(), (U32)Block.size());
  GRAPH_SetCount(GRAPH_PANE_POWER, 0);
  GRAPH_AddGraph(GRAPH_PANE_POWER, "Ch 0", 0, 11, 0, false, "mA");
}

class TimelinePanesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("timeline_panes_test");
    // Both windows exist before the stores are filled: creating the power window prepares
    // (and empties) its store.
    CDataSamplingWindow::GetInstance();
    CPowerSamplingWindow::GetInstance();
    TIMELINE_InstallPaneSources();
  }
  // The pane sources, the power window's hook and both windows (device listeners that fill
  // the shared stores) are process-wide: later tests of this program find none of them.
  static void TearDownTestSuite() {
    CViewStreams::s_pfPowerSamplesAdded = nullptr;
    GRAPH_SetSource(GRAPH_PANE_DATA, nullptr);
    GRAPH_SetSource(GRAPH_PANE_POWER, nullptr);
    delete CDataSamplingWindow::GetIfCreated();
    delete CPowerSamplingWindow::GetIfCreated();
  }
  void SetUp() override {
    m_OldOrigin = SYSVAR_GetInt(PREF_TIMELINE_TIME_ORIGIN);
    // Trace store: an older sequence of 6 instructions and a newest block of 4, no time
    // stamps, so one instruction is one cycle.
    ITRACE_Init(1000, kFreq);
    std::vector<U64> Addrs(6, 0x100);
    ITRACE_AddInsts(6, Addrs.data(), 0, nullptr, true, false, 0, nullptr);
    ITRACE_AddInsts(4, Addrs.data(), 0, nullptr, true, false, 0, nullptr);
    DSAMPLE_SetExpressions(&m_Exprs);
    DSAMPLE_Clear();
    DSAMPLE_SetUniformSpacing(false);
    ASSERT_EQ(DSAMPLE_SetDataLimit(16), 0);
    DSAMPLE_ResetBuffer();
    POWER_STORE* p = POWER_GetStore();
    p->UniformSpacing = false;
    p->ValueScale = 1000;
    p->RestartPending = false;
    p->TimeStampOffset = 0;
    ASSERT_TRUE(POWER_SetMaxSamples(1000));
    POWER_ClearStore();
  }
  void TearDown() override {
    for (int Pane = 0; Pane < PLOTPANE_NUM; Pane++)
      PLOTPANE_SetHandler(Pane, nullptr);
    GRAPH_SetCount(GRAPH_PANE_POWER, 0);
    POWER_ClearStore();
    POWER_GetStore()->UniformSpacing = false;
    DSAMPLE_SetUniformSpacing(false);
    DSAMPLE_Clear();
    DSAMPLE_ResetBuffer();
    DSAMPLE_SetExpressions(nullptr);
    // The alignment moved both stores' time offsets.
    DSAMPLE_SetTimeOffset(0);
    POWER_GetStore()->PaneTimeOffset = 0;
    TIMELINE_SetSampledDataEnd(0);
    TIMELINE_SetRunTimeMs(0);
    SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, m_OldOrigin);
    ITRACE_Exit();
  }
  QList<CExpression> m_Exprs;
  I64 m_OldOrigin = 0;
};

} // namespace

TEST_F(TimelinePanesTest, CodeSpanIsTheNewestBlockToThePresent) {
  // Cycles: the present is 10 - (-1) = 11, the oldest of the newest block (index 3) is 7; the
  // span reaches from one cycle before that instruction's end to the present.
  EXPECT_EQ(TIMELINE_GetCodeSpan(), (11 - 6) * 1000000ll);
  // With time stamps the block's oldest instruction is read through the stamps: cycle 1000 at
  // index 0 and 100 at index 9 give 1000 - 100 * 3 / 9 at index 3.
  ITRACE_Init(1000, kFreq);
  std::vector<U64> Addrs(10, 0x100);
  YELKIN_STRACE_TIMESTAMP_INFO aTs[2] = {{1000, 0, 0}, {100, 9, 0}};
  ITRACE_AddInsts(10, Addrs.data(), 2, aTs, true, false, 0, nullptr);
  double Now = 0, Oldest = 0;
  ITRACE_InstToCycles(-1.0, &Now, nullptr);
  ITRACE_InstToCycles((double)ITRACE_GetInstsToBlockEnd(0) - 1.0, &Oldest, nullptr);
  EXPECT_EQ(TIMELINE_GetCodeSpan(), (I64)((Now - Oldest) * 1e12 / (double)kFreq));
  EXPECT_GT(TIMELINE_GetCodeSpan(), 0);
  // Without a trace store the clock counts as 1 Hz (the division by 0 was undefined).
  ITRACE_Exit();
  EXPECT_EQ(TIMELINE_GetCodeSpan(), 1000000000000ll); // the one cycle of an empty store at 1 Hz
  ITRACE_Init(1000, kFreq);
}

TEST_F(TimelinePanesTest, AlignmentAndDataRangeEdgeCases) {
  const I64 C = 5 * 1000000ll; // the code span of the fixture's trace store
  const struct {
    const char* sName;
    int Origin;
    U64 RunTimeMs;
    std::vector<U32> DataStamps;  // µs
    std::vector<U32> PowerStamps; // µs
    std::vector<U32> PowerValues; // mA
    bool PowerUniform;
    I64 Offsets[2];        // OffsetToCode of the data and power panes
    int Pane;              // the pane whose range is asked
    I64 Left, Right;       // the window of interest
    I64 SampledDataEnd;    // expected
    I64 aStart[3];         // expected starts of data, power, code
    I64 MinStart, MaxEnd;  // expected
    I64 OutLeft, OutRight; // expected window
    double Bottom, Top;    // expected value range
  } aCases[] = {
      // clang-format off
      {"Program Start without samples ends at the run time",
       1, 1500, {}, {}, {}, false, {0, 0}, 1, -kAll, kAll,
       0, {1500000000000ll, 1500000000000ll, 1500000000000ll - C},
       1500000000000ll - C, 1500000000000ll, 1500000000000ll - C, 1500000000000ll, 0, 1},
      {"CPU Halt ends at 0 with negative starts",
       0, 1500, {1000, 2000, 3000}, {0, 100, 200, 300, 400}, {3, 7, 5, 4, 6}, false, {0, 0}, 1,
       -kAll, kAll,
       2000000000, {-2000000000, -400000000, -C}, -2000000000, 0, -2000000000, 0, 3, 7},
      {"Program Start after samples ends at the last sample",
       1, 1500, {1000, 2000, 3000}, {0, 100}, {4, 4}, false, {0, 0}, 0, -kAll, kAll,
       2000000000, {0, 1900000000, 2000000000 - C}, 0, 2000000000, 0, 2000000000, 0, 1},
      {"a power offset of +1 s ends the power pane last",
       0, 0, {1000, 2000, 3000}, {0, 100, 200}, {2, 9, 4}, false, {0, kSecond}, 1, -kAll, kAll,
       2000000000, {-2000000000, kSecond - 200000000, -C}, -2000000000, kSecond,
       -2000000000, kSecond, 2, 9},
      {"a left time before every start is raised to MinStart",
       0, 0, {1000, 2000, 3000}, {0, 100, 200}, {2, 9, 4}, false, {0, 0}, 1,
       -5000000000ll, -100000000,
       2000000000, {-2000000000, -200000000, -C}, -2000000000, 0, -2000000000, -100000000, 2, 3},
      {"a window inside the data stays, its values only",
       0, 0, {1000, 2000, 3000}, {0, 100, 200}, {2, 9, 4}, false, {0, 0}, 1,
       -200000000, -150000000,
       2000000000, {-2000000000, -200000000, -C}, -2000000000, 0, -200000000, -150000000, 2, 3},
      {"equal extremes give a range of height 1",
       0, 0, {}, {0, 100, 200}, {5, 5, 5}, false, {0, 0}, 1, -kAll, kAll,
       200000000, {0, -200000000, -C}, -200000000, 0, -200000000, 0, 5, 6},
      {"an empty uniform power store keeps SampledDataEnd",
       0, 0, {1000, 2000, 3000}, {}, {}, true, {0, 0}, 0, -kAll, kAll,
       2000000000, {-2000000000, kSecond, -C}, -2000000000, 0, -2000000000, 0, 0, 1},
      {"another pane number gives 0 to 1",
       0, 0, {}, {0, 100}, {3, 8}, false, {0, 0}, 7, -kAll, kAll,
       100000000, {0, -100000000, -C}, -100000000, 0, -100000000, 0, 0, 1},
      // clang-format on
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, c.Origin);
    TIMELINE_SetRunTimeMs(c.RunTimeMs);
    TIMELINE_SetSampledDataEnd(-1);
    DSAMPLE_ResetSamples();
    POWER_ClearStore();
    POWER_GetStore()->UniformSpacing = c.PowerUniform;
    // As after a clear of a store that held samples: the period is derived anew.
    POWER_GetStore()->PeriodStamp = ~0ull;
    _FeedData(c.DataStamps);
    _FeedPower(c.PowerStamps, c.PowerValues);
    // The panes' offsets come from their view states, as the window registers them.
    PLOT_INFO aInfo[2] = {};
    CPlotInputHandler aHandler[2];
    for (int k = 0; k < 2; k++) {
      aInfo[k].OffsetToCode = c.Offsets[k];
      aHandler[k].SetPlotInfo(&aInfo[k]);
      PLOTPANE_SetHandler(k, &aHandler[k]);
    }

    I64 aStartOffset[3] = {};
    I64 MinStart = 0, MaxEnd = 0;
    TIMELINE_AlignPanes(c.Offsets, aStartOffset, &MinStart, &MaxEnd);
    EXPECT_EQ(TIMELINE_GetSampledDataEnd(), c.SampledDataEnd);
    EXPECT_EQ(MinStart, c.MinStart);
    EXPECT_EQ(MaxEnd, c.MaxEnd);
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(aStartOffset[k], c.aStart[k] - c.MinStart) << "pane " << k;
    EXPECT_EQ(DSAMPLE_GetTimeOffset(), c.aStart[0]);
    EXPECT_EQ(POWER_GetStore()->PaneTimeOffset, c.aStart[1]);

    // The provider re-aligns with the registered offsets and narrows the window.
    DSAMPLE_SetTimeOffset(12345);
    POWER_GetStore()->PaneTimeOffset = 12345;
    I64 Left = c.Left, Right = c.Right, StartOffset = -1;
    double Bottom = -1, Top = -1;
    TIMELINE_GetPaneDataRange(c.Pane, &Left, &Right, &Bottom, &Top, &StartOffset);
    EXPECT_EQ(Left, c.OutLeft);
    EXPECT_EQ(Right, c.OutRight);
    EXPECT_EQ(Bottom, c.Bottom);
    EXPECT_EQ(Top, c.Top);
    if (c.Pane >= 0 && c.Pane < 3) {
      EXPECT_EQ(StartOffset, c.aStart[c.Pane] - c.MinStart);
    }
    EXPECT_EQ(DSAMPLE_GetTimeOffset(), c.aStart[0]);
    EXPECT_EQ(POWER_GetStore()->PaneTimeOffset, c.aStart[1]);
    for (int k = 0; k < 2; k++)
      PLOTPANE_SetHandler(k, nullptr);
  }
}

TEST_F(TimelinePanesTest, ProvidersAndTheAfterBlockHook) {
  SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, 0);
  _FeedData({10, 20});
  _FeedPower({0, 50, 100}, {1, 2, 3});
  PLOT_INFO Info = {};
  Info.OffsetToCode = 7000000;
  CPlotInputHandler Handler;
  Handler.SetPlotInfo(&Info);
  PLOTPANE_SetHandler(PLOTPANE_POWER, &Handler);
  // The view's power reads call the hook after each block; only the offsets remain.
  ASSERT_EQ(CViewStreams::s_pfPowerSamplesAdded, &TIMELINE_UpdatePaneOffsets);
  CViewStreams::s_pfPowerSamplesAdded();
  EXPECT_EQ(DSAMPLE_GetTimeOffset(), -10000000);
  EXPECT_EQ(POWER_GetStore()->PaneTimeOffset, -100000000 + 7000000);
  // The three providers are the pane operation with panes 0, 1 and 2; without a code pane
  // painter the code rows are 0 to 1.
  PLOT_DATA_RANGE_FUNC* apf[3] = {TIMELINE_GetDataPaneRange, TIMELINE_GetPowerPaneRange,
                                  TIMELINE_GetCodePaneRange};
  const double aBottom[3] = {0, 1, 0};
  const double aTop[3] = {1, 2, 1}; // the sample at the right end is not taken
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    I64 Left = -kAll, Right = kAll, Start = -1;
    double Bottom = -1, Top = -1;
    apf[k](&Left, &Right, &Bottom, &Top, nullptr);
    apf[k](&Left, &Right, &Bottom, &Top, &Start);
    EXPECT_EQ(Left, -100000000 + 7000000);
    EXPECT_EQ(Right, 7000000);
    EXPECT_EQ(Bottom, aBottom[k]);
    EXPECT_EQ(Top, aTop[k]);
    const I64 aStart[3] = {-10000000, -100000000 + 7000000, -5000000};
    EXPECT_EQ(Start, aStart[k] - Left);
  }
}
