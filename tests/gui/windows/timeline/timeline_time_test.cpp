// The timeline's time base over the trace store, the time references and the record queries.
#include <gtest/gtest.h>

#include <cmath>

#include "core/itrace.h"
#include "core/marker.h"
#include "core/sysvar.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "tests/gui/windows/timeline/timeline_test_util.h"

namespace {

const U64 kFreq = 1000000; // 1 MHz: one cycle is 1,000,000 ps
const U64 kNumInsts = 10;

// A store of kNumInsts instructions, with time stamps at indexes 0 (cycle 1000) and 9 (cycle
// 100) when asked.
void _FillStore(bool Timestamps) {
  ITRACE_Init(1000, kFreq);
  std::vector<U64> Addrs(kNumInsts, 0x100);
  YELKIN_STRACE_TIMESTAMP_INFO aTs[2] = {{1000, 0, 0}, {100, 9, 0}};
  ITRACE_AddInsts(kNumInsts, Addrs.data(), Timestamps ? 2 : 0, Timestamps ? aTs : nullptr, true,
                  false, 0, nullptr);
}

class TimelineTimeTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_OldOrigin = SYSVAR_GetInt(PREF_TIMELINE_TIME_ORIGIN);
    TIMELINE_Init(nullptr, nullptr);
  }
  void TearDown() override {
    TIMELINE_Deinit();
    TIMELINE_SetSampledDataEnd(0);
    TIMELINE_SetRunTimeMs(0);
    SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, m_OldOrigin);
    ITRACE_Exit();
  }
  I64 m_OldOrigin = 0;
};

} // namespace

TEST_F(TimelineTimeTest, ConversionsFollowTheOriginAndTheStore) {
  const struct {
    const char* sName;
    bool Timestamps;
    int Origin;
    I64 SampledDataEnd;
    U64 RunTimeMs;
    double Index;
    I64 Time;
  } aCases[] = {
      // Without time stamps one instruction is one cycle; index 0 one cycle before 0.
      {"halt, present", false, 0, 0, 0, -1.0, 0},
      {"halt, newest", false, 0, 0, 0, 0.0, -1000000},
      {"halt, oldest", false, 0, 0, 0, 9.0, -10000000},
      {"halt, half", false, 0, 0, 0, 0.5, -1500000},
      {"halt ignores the run time", false, 0, 777, 5, 0.0, -1000000},
      {"start, run time", false, 1, 0, 5, 0.0, 5000000000 - 1000000},
      {"start, sampled data first", false, 1, 3000000000, 5, 0.0, 3000000000 - 1000000},
      {"start, no sampled data", false, 1, -4, 2, -1.0, 2000000000},
      // With time stamps: index 0 at cycle 1000, 9 at 100, 100 cycles per instruction, and the
      // present extrapolated one instruction ahead.
      {"stamps, present", true, 0, 0, 0, -1.0, 0},
      {"stamps, newest", true, 0, 0, 0, 0.0, -100000000},
      {"stamps, oldest", true, 0, 0, 0, 9.0, -1000000000},
      {"stamps, start", true, 1, 0, 1, 4.0, 1000000000 - 500000000},
  };
  for (const auto& c : aCases) {
    _FillStore(c.Timestamps);
    SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, c.Origin);
    ASSERT_EQ(c.Origin, SYSVAR_GetInt(PREF_TIMELINE_TIME_ORIGIN));
    TIMELINE_SetSampledDataEnd(c.SampledDataEnd);
    TIMELINE_SetRunTimeMs(c.RunTimeMs);
    EXPECT_EQ(c.Time, TIMELINE_InstIdxToTime(c.Index, nullptr)) << c.sName;
    EXPECT_NEAR(c.Index, TIMELINE_TimeToInstIdx(c.Time), 1e-9) << c.sName;
    // Index and time convert back within a picosecond.
    for (double i = -1.0; i <= 9.0; i += 0.25) {
      const I64 t = TIMELINE_InstIdxToTime(i, nullptr);
      EXPECT_LE(std::fabs(TIMELINE_InstIdxToTime(TIMELINE_TimeToInstIdx(t), nullptr) - (double)t),
                1.0)
          << c.sName << " " << i;
    }
  }
  EXPECT_EQ(0u, TIMELINE_GetTimeOffset(0));
  EXPECT_EQ(1000000000u, TIMELINE_GetTimeOffset(1)); // the last case's run time
}

TEST_F(TimelineTimeTest, EndTimeIsTheNewestBlocksOldestInstruction) {
  SYSVAR_SetInt(PREF_TIMELINE_TIME_ORIGIN, 0);
  _FillStore(false);
  EXPECT_EQ(-7.0, TIMELINE_GetEndTime(-7.0)); // no time stamps: the time itself
  _FillStore(true);
  // One block of ten: its oldest instruction (index 9) is at -1e9 ps.
  EXPECT_EQ(-1e9, TIMELINE_GetEndTime(-2e9));
  EXPECT_EQ(-1e9, TIMELINE_GetEndTime(-1e9));
  EXPECT_EQ(-7.0, TIMELINE_GetEndTime(-7.0));
}

TEST_F(TimelineTimeTest, TimeReferencesToggleInOrder) {
  VEC_U64* pList = MARKER_GetList();
  ASSERT_EQ(0, VEC_InitU64(pList, 1));
  const struct {
    I64 Time, Tolerance;
    std::vector<I64> After;
  } aSteps[] = {
      {100, 10, {100}},
      {-50, 10, {-50, 100}},
      {105, 10, {-50}}, // within the tolerance of 100: removed, nothing inserted
      {105, 0, {-50, 105}},
      {300, 0, {-50, 105, 300}},
      {-60, 0, {-60, -50, 105, 300}},
      {-55, 5, {-50, 105, 300}}, // the first one within the tolerance goes
  };
  for (const auto& s : aSteps) {
    EXPECT_EQ(0, TIMELINE_ToggleTimeRef(s.Time, s.Tolerance));
    std::vector<I64> Got(pList->paItems, pList->paItems + pList->NumItems);
    EXPECT_EQ(s.After, Got) << s.Time;
  }
  const struct {
    I64 Time, Since;
  } aSince[] = {{-60, -60}, {-50, 0}, {110, 5}, {299, 194}, {1000, 700}};
  for (const auto& c : aSince)
    EXPECT_EQ(c.Since, TIMELINE_GetTimeSinceRef(c.Time)) << c.Time;
  VEC_FreeU64(pList);
  EXPECT_EQ(42, TIMELINE_GetTimeSinceRef(42)); // no references
}

TEST_F(TimelineTimeTest, RecordQueries) {
  CTimelineDecoder Decoder(
      {{0x102, {CORE_INST_TRANSFER | CORE_INST_CALL | CORE_INST_ACCESS_TARGET, 0x200}},
       {0x202, {CORE_INST_TRANSFER | CORE_INST_RETURN, 0}}});
  _TIMELINE_AddFunc(-1, 0x100, 0x140, 0);
  _TIMELINE_AddFunc(-1, 0x200, 0x240, 0);
  // A calls B twice: A 0..9 at level 127, B 2..4 and 6..8 at 128.
  TL_Feed({0x100, 0x102, 0x200, 0x202, 0x106, 0x102, 0x200, 0x202, 0x108}, {4});
  ASSERT_EQ((std::vector<std::string>{"127 0 0 9", "128 1 2 4", "128 1 6 8"}), TL_Records());
  EXPECT_EQ(1, TIMELINE_GetNumRecords(0));
  EXPECT_EQ(2, TIMELINE_GetNumRecords(1));
  EXPECT_EQ(0, TIMELINE_GetNumRecords(2));
  EXPECT_EQ(0, TIMELINE_GetNumRecords(200));
  EXPECT_EQ(nullptr, TIMELINE_GetRawRecord(255, 0));
  EXPECT_EQ(nullptr, TIMELINE_GetRawRecord(128, 2));
  EXPECT_EQ(nullptr, TIMELINE_GetRawRecord(128, -1));
  TIMELINE_REC r;
  ASSERT_EQ(0, TIMELINE_GetRecord(1, 1, &r));
  EXPECT_EQ(1, r.Level);
  EXPECT_EQ(1, r.FuncIdx);
  EXPECT_EQ(6u, r.Start);
  EXPECT_EQ(8u, r.End);
  EXPECT_EQ(-1, TIMELINE_GetRecord(1, 2, &r));
  EXPECT_EQ(-1, TIMELINE_GetRecord(300, 0, &r));

  const struct {
    U64 Pos;
    I64 Index;
  } aFind[] = {{0, -1}, {1, -1}, {2, 0}, {5, 0}, {6, 1}, {100, 1}};
  for (const auto& c : aFind)
    EXPECT_EQ(c.Index, TIMELINE_FindRecord(128, c.Pos)) << c.Pos;
  EXPECT_EQ(-1, TIMELINE_FindRecord(255, 0));
  EXPECT_EQ(-1, TIMELINE_FindRecord(3, 0));

  const struct {
    U64 From, To;
    I32 Result;
    I64 First, Last;
  } aRange[] = {
      {4, 7, 0, 1, 1}, // starts exactly at the first record's end: the next one
      {3, 7, 0, 0, 1}, {0, 2, 0, 0, 0}, {0, 1, -1, 0, 0}, {8, 9, -1, 0, 0}, {4, 5, -1, 0, 0},
  };
  for (const auto& c : aRange) {
    I64 First = -9, Last = -9;
    EXPECT_EQ(c.Result, TIMELINE_FindRecords(128, c.From, c.To, &First, &Last)) << c.From;
    if (c.Result == 0) {
      EXPECT_EQ(c.First, First) << c.From;
      EXPECT_EQ(c.Last, Last) << c.From;
    }
  }

  // Callees within the closed range of a record copy: one starting exactly at its end counts.
  const struct {
    U64 Start, End;
    I32 Result;
    U64 Calls, Total;
  } aStats[] = {{0, 9, 0, 2, 4}, {0, 6, 0, 2, 4}, {0, 5, 0, 1, 2}, {4, 5, -1, 7, 7}};
  for (const auto& c : aStats) {
    TIMELINE_REC Rec = {0, 0, c.Start, c.End, nullptr};
    U64 Calls = 7, Total = 7;
    EXPECT_EQ(c.Result, TIMELINE_GetCalleeStats(&Rec, &Calls, &Total)) << c.End;
    EXPECT_EQ(c.Calls, Calls) << c.End;
    EXPECT_EQ(c.Total, Total) << c.End;
  }
  EXPECT_EQ(-1, TIMELINE_GetCalleeStats(nullptr, nullptr, nullptr));
  EXPECT_EQ(-1, TIMELINE_FindMark(5)); // no split addresses, no marks
}
