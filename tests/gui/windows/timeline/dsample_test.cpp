// The data sampling engine's ring, conversion and time queries without a target: probe
// records built in the test, the expression list of the wanted length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/marker.h"
#include "core/strconv.h"
#include "gui/framework/dsample.h"
#include "values/CExpression.h"

namespace {

// Tests of the engine's global state: Raw packs stamps into probe records, Feed converts them into
// the ring, and the queries are checked against the stamps. Because that state outlives a test,
// SetUp and TearDown both put it back to the defaults.
class DataSampleEngineTest : public ::testing::Test {
protected:
  // The engine is given a pointer to this list, so a test changes the record layout by appending
  // here and calling DSAMPLE_ResetBuffer.
  QList<CExpression> Exprs;

  void SetUp() override {
    DSAMPLE_SetExpressions(&Exprs);
    DSAMPLE_Clear();
    DSAMPLE_SetUniformSpacing(false);
    DSAMPLE_SetTimeOffset(0);
    ASSERT_EQ(DSAMPLE_SetDataLimit(16), 0);
    DSAMPLE_ResetBuffer();
  }
  void TearDown() override {
    // Withdrawn first, before the list is destroyed with the fixture and while the resets below
    // still run.
    DSAMPLE_SetExpressions(nullptr);
    DSAMPLE_Clear();
    DSAMPLE_SetUniformSpacing(false);
    DSAMPLE_SetTimeOffset(0);
    DSAMPLE_SetDataLimit(16);
    DSAMPLE_ResetBuffer();
  }
  // Probe records with the given stamps and RangeBytes zero bytes each.
  static std::vector<U8> Raw(const std::vector<U32>& Stamps) {
    // With no ranges set, a record is the 4-byte stamp alone.
    const U32 Size = 4 + DSAMPLE_GetRangeBytes();
    std::vector<U8> v(Stamps.size() * Size);
    for (size_t i = 0; i < Stamps.size(); i++)
      memcpy(&v[i * Size], &Stamps[i], 4);
    return v;
  }
  // Returns the bytes written to the ring, not the bytes read: one stamp without expressions gives
  // 8.
  static U64 Feed(const std::vector<U32>& Stamps) {
    std::vector<U8> v = Raw(Stamps);
    return DSAMPLE_ConvertHSSData(v.data(), (U32)v.size());
  }
  static std::vector<U32> Spaced(U32 First, U32 Step, int n) {
    std::vector<U32> v;
    for (int i = 0; i < n; i++)
      v.push_back(First + Step * i);
    return v;
  }
};

TEST_F(DataSampleEngineTest, RingLayoutAndEmptyRing) {
  EXPECT_EQ(DSAMPLE_GetRing()->ItemSize, 8u) << "no expressions: 8-byte records";
  // A limit of 16 stands for 16000 bytes, or 2000 records of 8.
  EXPECT_EQ(DSAMPLE_GetCapacity(), 2000u);
  QVector<U64> Pairs;
  // Having no ranges is a success with an empty list, unlike too many ranges, which returns false.
  EXPECT_TRUE(DSAMPLE_GetStartPairs(&Pairs));
  EXPECT_TRUE(Pairs.isEmpty());
  EXPECT_EQ(DSAMPLE_GetCount(), 0u);
  EXPECT_EQ(DSAMPLE_GetTimestamp(0), 0u);
  EXPECT_EQ(DSAMPLE_GetValue(0, 0), 0);
  EXPECT_EQ(DSAMPLE_GetSampleIndex(123456789), 0u);
  Exprs.append(CExpression("a"));
  Exprs.append(CExpression("b"));
  DSAMPLE_ResetBuffer();
  // 8 bytes for the time and 8 for each of the two expressions. 16000 is no multiple of 24, so
  // rounding up takes 667 records, or 16008 bytes.
  EXPECT_EQ(DSAMPLE_GetRing()->ItemSize, 24u);
  EXPECT_EQ(DSAMPLE_GetRing()->Size % 24, 0u) << "the ring's size rounded up to whole records";
  EXPECT_EQ(DSAMPLE_GetCapacity(), DSAMPLE_GetRing()->Size / 24);
}

TEST_F(DataSampleEngineTest, ConversionEdgeCases) {
  // Stamps 4,000,000,000 then 5: the stamp went back, so TimeBase grows by the last stamp.
  ASSERT_EQ(Feed({4000000000u}), 8u);
  // What the engine had added to the first stamp. Taking it from the result keeps the check
  // independent of the time base left by earlier tests.
  const U64 Base = DSAMPLE_GetTimestamp(0) - 4000000000u;
  ASSERT_EQ(Feed({5}), 8u);
  EXPECT_EQ(DSAMPLE_GetTimestamp(1), Base + 4000000000u + 5);
  // A 10-byte read of 8-byte probe records (RangeBytes 4): one record, 2 bytes ignored.
  DSAMPLE_SetRanges({{0x20000000, 4}});
  // Drops the two samples above, so that the count below is that of this read alone.
  DSAMPLE_ResetSamples();
  std::vector<U8> v(10, 0);
  EXPECT_EQ(DSAMPLE_ConvertHSSData(v.data(), 10), 8u);
  EXPECT_EQ(DSAMPLE_GetCount(), 1u);
  EXPECT_EQ(DSAMPLE_ConvertHSSData(v.data(), 7), 0u) << "no whole record";
  EXPECT_EQ(DSAMPLE_ConvertHSSData(nullptr, 100), 0u);
}

TEST_F(DataSampleEngineTest, RingDropsTheOldestAndIndexesFromIt) {
  ASSERT_EQ(DSAMPLE_SetDataLimit(1), 0); // 1000 bytes: 125 records of 8 bytes
  DSAMPLE_ResetBuffer();
  ASSERT_EQ(DSAMPLE_GetCapacity(), 125u);
  Feed(Spaced(1000, 10, 100));
  // 200 records go into 125 places, so the first 75 are lost: 25 of the first read and all 100 of
  // the second remain.
  Feed(Spaced(2000, 10, 100));
  EXPECT_EQ(DSAMPLE_GetCount(), 125u);
  const U64 Base = DSAMPLE_GetTimestamp(124) - 2990;
  EXPECT_EQ(DSAMPLE_GetTimestamp(0), Base + 1750) << "record 75 of the first read is the oldest";
  // Sample times count from the oldest record still held, in picoseconds, so they shift when the
  // ring drops records.
  EXPECT_EQ(DSAMPLE_GetSampleTime(124), (I64)(2990 - 1750) * 1000000);
  // 250 µs after the oldest record, at 10 µs a record, is index 25.
  EXPECT_EQ(DSAMPLE_GetSampleIndex((2000 - 1750) * 1000000ull), 25u);
}

TEST_F(DataSampleEngineTest, SampleIndexAndUniformSpacing) {
  Feed(Spaced(500, 1000, 10)); // ten samples 1000 µs apart
  // A time between two samples belongs to the earlier one, and a time past the end to the last.
  // The first stamp, 500, counts as time 0.
  struct {
    const char* What;
    U64 TimeUs;
    U64 Index;
  } aCase[] = {{"on sample 0", 0, 0},        {"on sample 3", 3000, 3},
               {"between 3 and 4", 3999, 3}, {"on the last", 9000, 9},
               {"past the last", 99000, 9},  {"just after sample 0", 1, 0}};
  for (const auto& C : aCase) {
    EXPECT_EQ(DSAMPLE_GetSampleIndex(C.TimeUs * 1000000), C.Index) << C.What;
  }
  EXPECT_EQ(DSAMPLE_GetSampleTime(3), 3000000000ll);
  DSAMPLE_SetUniformSpacing(true);
  // 9000 µs over 10 samples: 900 µs, nearest choice 1000 µs (1 kHz).
  EXPECT_EQ(DSAMPLE_GetSampleTime(3), 3000000000ll);
  EXPECT_EQ(DSAMPLE_GetNominalPeriod(), 1000000000ll);
  // With uniform spacing the index is the time divided by the period, rounded down: 3500 / 1000
  // gives 3.
  EXPECT_EQ(DSAMPLE_GetSampleIndex(3500000000ull), 3u);
  // Averages snap to a fixed set of periods: 1500 lies midway between 1000 and 2000 and goes up,
  // 7000 goes to 5000, and values outside the set are held to 1 and 1000000.
  struct {
    U64 AvgUs;
    I64 PeriodUs;
  } aNear[] = {{900, 1000}, {1500, 2000}, {1, 1}, {0, 1}, {3000000, 1000000}, {7000, 5000}};
  for (const auto& N : aNear)
    EXPECT_EQ(DSAMPLE_GetNearestPeriod(N.AvgUs), N.PeriodUs) << N.AvgUs;
  // Without samples there is no average to take, so the update falls back to the default period.
  DSAMPLE_ResetSamples();
  DSAMPLE_UpdateNominalPeriod();
  EXPECT_EQ(DSAMPLE_GetNominalPeriod(), DSAMPLE_DEFAULT_PERIOD);
}

TEST_F(DataSampleEngineTest, TimeTextsWithNegativeOffset) {
  // The expected texts are for an empty marker list, so a marker left over from elsewhere stops
  // the test here.
  ASSERT_TRUE(MARKER_GetList() == nullptr || MARKER_GetList()->NumItems == 0);
  Feed({100, 1100});
  DSAMPLE_SetTimeOffset(-2000000); // -2 µs
  // The display text uses the typographic minus U+2212, the CSV text a plain hyphen that other
  // programs can parse.
  EXPECT_EQ(DSAMPLE_FormatTime(0),
            QString(QChar(0x2212)) + StrConv::TimeToStr(2, true, false, true));
  EXPECT_EQ(DSAMPLE_FormatTimeCsv(0), "-0.000002");
  EXPECT_EQ(DSAMPLE_FormatTimeCsv(1), "0.000998");
  DSAMPLE_SetTimeOffset(0);
  EXPECT_EQ(DSAMPLE_FormatTimeCsv(1), "0.001000");
  EXPECT_EQ(DSAMPLE_FormatTime(1), StrConv::TimeToStr(1000, true, false, true));
}

TEST_F(DataSampleEngineTest, RangesMergeAndStartRequestLimit) {
  // Ranges come back sorted by address. Those that touch or overlap are joined, so shared bytes
  // count once: 0 to 4 and 2 to 6 make 6 bytes, not 8.
  struct {
    const char* What;
    QAddrRanges In;
    QAddrRanges Out;
  } aCase[] = {
      {"back to back", {{0x20000010, 2}, {0x2000000c, 4}}, {{0x2000000c, 6}}},
      {"with a gap", {{0x20000000, 4}, {0x20000008, 2}}, {{0x20000000, 4}, {0x20000008, 2}}},
      {"overlapping", {{0x20000000, 4}, {0x20000002, 4}}, {{0x20000000, 6}}},
  };
  for (const auto& C : aCase) {
    DSAMPLE_SetRanges(C.In);
    QAddrRanges Got = DSAMPLE_GetRanges();
    ASSERT_EQ(Got.size(), C.Out.size()) << C.What;
    U64 Sum = 0;
    for (qsizetype i = 0; i < Got.size(); i++) {
      EXPECT_EQ(Got[i].Start, C.Out[i].Start) << C.What;
      EXPECT_EQ(Got[i].Size, C.Out[i].Size) << C.What;
      Sum += Got[i].Size;
    }
    EXPECT_EQ(DSAMPLE_GetRangeBytes(), Sum) << C.What;
  }
  QVector<U64> Pairs;
  EXPECT_TRUE(DSAMPLE_GetStartPairs(&Pairs));
  // Each pair is a start and the end just past it. The range is the one left by the last case
  // above.
  EXPECT_EQ(Pairs, (QVector<U64>{0x20000000, 0x20000006}));
  DSAMPLE_SetRanges({{0xFFFFFFFFFFFFFFF0ull, 0x20}});
  EXPECT_TRUE(DSAMPLE_GetStartPairs(&Pairs));
  EXPECT_EQ(Pairs[1], ~0ull) << "an end past 2^64 saturates";
  // 256 ranges is the most a start request takes; one more returns false and leaves the list
  // empty. Two bytes at every fourth address leave gaps, so the ranges cannot merge and lower the
  // count.
  for (int n : {256, 257}) {
    QAddrRanges Many;
    for (int i = 0; i < n; i++)
      Many.append({0x20000000ull + 4 * i, 2});
    DSAMPLE_SetRanges(Many);
    EXPECT_EQ(DSAMPLE_GetStartPairs(&Pairs), n == 256) << n;
    EXPECT_EQ(Pairs.size(), n == 256 ? 512 : 0) << n;
  }
  // The interval is 1000000 / Hz, and a rate of 0 gives 0 instead of a division by zero.
  struct {
    U64 Hz;
    I32 Us;
  } aRate[] = {{1000000, 1}, {1000, 1000}, {10000, 100}, {1, 1000000}, {0, 0}};
  for (const auto& R : aRate)
    EXPECT_EQ(DSAMPLE_GetIntervalUs(R.Hz), R.Us) << R.Hz;
}

TEST_F(DataSampleEngineTest, RingWithoutStorageStoresNothing) {
  // A limit too large to allocate returns -1. Feeding and queries must then answer 0 without
  // touching a buffer, and TearDown sets a normal limit again for the next test.
  EXPECT_EQ(DSAMPLE_SetDataLimit(~0ull / 2), -1);
  DSAMPLE_ResetBuffer();
  EXPECT_EQ(Feed({1, 2, 3}), 0u);
  EXPECT_EQ(DSAMPLE_GetCount(), 0u);
  EXPECT_EQ(DSAMPLE_GetTimestamp(0), 0u);
}

} // namespace
