// The power sample store over hand-made probe blocks: re-basing, restarts, the running
// average, value scales, the 32-bit wrap of the time stamps, the time search and the uniform
// period, and the store sizes a preference may ask for.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <functional>
#include <vector>

#include "core/hostif.h"
#include "gui/framework/power.h"

namespace {

// Packs a record as the store holds it, value in the upper 32 bits and time stamp in the lower.
// The value is widened before the shift, or it would be shifted out: _Rec(100, 2) is 0x200000064.
U64 _Rec(U32 Stamp, U32 Value) {
  return ((U64)Value << 32) | Stamp;
}

// Reads the raw store from index 0, the oldest sample, upwards. The cast to U32 drops the value
// half of each record and leaves the re-based stamp.
std::vector<U32> _Stamps() {
  std::vector<U32> v;
  const FIFO_BUFFER* p = &POWER_GetStore()->RawSamples;
  for (U64 i = 0; i < POWER_NumStored(p); i++)
    v.push_back((U32)POWER_ReadRecord(p, i));
  return v;
}

// Console lines caught during a case, so that a refused store size can be checked by the number of
// warnings it gives.
QStringList _aLog;
void _Capture(const QString& Text, I32) {
  _aLog << Text;
}

// The store is one object for the whole process, so SetUp writes back the fields that the cases
// change. Without that a case would inherit the scale, period or pending restart of the one
// before.
class PowerStoreTest : public ::testing::Test {
public:
  void SetUp() override {
    POWER_STORE* p = POWER_GetStore();
    POWER_SetAvgFilterLen(0);
    POWER_PrepareStores();
    // 1000 records of eight bytes make the 8000 bytes that the last case expects to find unchanged
    // after a refused size.
    ASSERT_TRUE(POWER_SetMaxSamples(1000));
    // At scale 1000 a raw value reads as the same number of mA, so the value 8 reads as 8.0.
    p->ValueScale = 1000;
    p->UniformSpacing = false;
    p->SamplePeriod = 0;
    p->PeriodStamp = 0;
    p->TimeStampOffset = 0;
    p->RestartPending = false;
    p->PaneTimeOffset = 0;
    _aLog.clear();
    CONSOLE_SetAddTextFunc(&_Capture);
  }
  void TearDown() override {
    CONSOLE_SetAddTextFunc(nullptr);
    POWER_SetAvgFilterLen(0);
    POWER_ClearStore();
  }
  // A block as the window adds it: RestartPending cleared after a non-empty block.
  static U64 Add(const std::vector<U64>& Block, bool Restart) {
    POWER_GetStore()->RestartPending = Restart;
    // The result is a count of bytes, eight for each record taken: three records give 24, and 16
    // when the first one is dropped.
    const U64 n = POWER_AddSamples(Block.data(), (U32)Block.size());
    if (n > 0) POWER_GetStore()->RestartPending = false;
    return n;
  }
};

struct STORE_CASE {
  const char* sName;
  std::function<void()> Run; // drives the store and checks it
};

const STORE_CASE _aCases[] = {
    {"first block into an empty store starts at 0 and keeps its spacing",
     [] {
       // With nothing stored there is no newest sample to follow, so the first one is kept in
       // spite of the restart. Stamps are in microseconds and sample times in picoseconds: 250 us
       // reads as 250000000.
       EXPECT_EQ(PowerStoreTest::Add({_Rec(5000, 1), _Rec(5100, 2), _Rec(5250, 3)}, true), 24u);
       EXPECT_EQ(_Stamps(), (std::vector<U32>{0, 100, 250}));
       EXPECT_EQ(POWER_GetSampleTime(2), 250000000);
     }},
    {"a block after a restart drops its first sample and follows the newest",
     [] {
       PowerStoreTest::Add({_Rec(5000, 1), _Rec(5100, 2), _Rec(5200, 3)}, true);
       // The first new stamp, 90000, is laid on the newest stored one, 200, and dropped. The
       // others keep their distance to it, so 90040 becomes 240 and 90080 becomes 280.
       EXPECT_EQ(PowerStoreTest::Add({_Rec(90000, 7), _Rec(90040, 8), _Rec(90080, 9)}, true), 16u);
       EXPECT_EQ(_Stamps(), (std::vector<U32>{0, 100, 200, 240, 280}));
       EXPECT_EQ(POWER_GetSampleValue(0, 3), 8.0);
       // The block offset stays in force without a restart: 90120 is 120 after 90000 and lands on
       // 200 + 120 = 320.
       EXPECT_EQ(PowerStoreTest::Add({_Rec(90120, 10)}, false), 8u) << "no restart: kept";
       EXPECT_EQ(_Stamps().back(), 320u);
     }},
    {"average of length 10: cumulative means, then the mean of the last ten",
     [] {
       POWER_SetAvgFilterLen(10);
       // Two blocks, so the leaving samples come from the store as well as from the block.
       std::vector<U64> a, b;
       for (U32 i = 0; i < 7; i++)
         a.push_back(_Rec(i * 10, i + 1));
       for (U32 i = 7; i < 14; i++)
         b.push_back(_Rec(i * 10, i + 1));
       PowerStoreTest::Add(a, false);
       PowerStoreTest::Add(b, false);
       for (U64 i = 0; i < 14; i++) {
         // The mean of consecutive numbers is the mean of the first and last. At index 9 that is
         // (1 + 10) / 2 = 5.5; at index 10 the value 1 has left, giving (2 + 11) / 2 = 6.5.
         const double First = i < 10 ? 1 : (double)i - 8; // values are 1 ... 14
         const double Mean = (First + (double)(i + 1)) / 2;
         EXPECT_NEAR(POWER_GetSampleValue(1, i), Mean, 1e-4) << i;
       }
       EXPECT_EQ(POWER_AvgValueToStr(10), QStringLiteral("6.500")) << "samples 2 to 11";
     }},
    {"switching the filter on recomputes over the store; off frees it",
     [] {
       std::vector<U64> Block;
       for (U32 i = 0; i < 20; i++)
         Block.push_back(_Rec(i, 2 * i));
       PowerStoreTest::Add(Block, false);
       // Twenty samples are fewer than the length of 100, so the last average still covers the
       // whole store: (0 + 38) / 2 = 19.
       POWER_SetAvgFilterLen(100);
       EXPECT_EQ(POWER_NumStored(&POWER_GetStore()->AvgSamples), 20u);
       EXPECT_NEAR(POWER_GetSampleValue(1, 19), 19.0, 1e-4) << "mean of 0, 2, ..., 38";
       POWER_SetAvgFilterLen(0);
       EXPECT_EQ(POWER_GetStore()->AvgSamples.Size, 0u);
       EXPECT_EQ(POWER_GetSampleValue(1, 19), 0.0) << "an empty store reads 0";
     }},
    {"value scale 1,000,000 reads microamperes as mA",
     [] {
       POWER_GetStore()->ValueScale = 1000000;
       PowerStoreTest::Add({_Rec(0, 12345)}, false);
       EXPECT_DOUBLE_EQ(POWER_GetSampleValue(0, 0), 12.345);
       // The unit is followed by a space, which belongs to the expected text.
       EXPECT_EQ(POWER_ValueToStr(0, 0, true), QStringLiteral("12.345 mA "));
       EXPECT_EQ(POWER_ValueToStr(0, 0, false), QStringLiteral("12.345"));
     }},
    {"time stamps across the 32-bit wrap",
     [] {
       // 4294967040 is 256 below 2^32, so the step to stamp 256 is 512 us when subtracted modulo
       // 2^32. A signed or wider difference would come out negative.
       PowerStoreTest::Add({_Rec(4294967040u, 1), _Rec(256, 2)}, false);
       EXPECT_EQ(POWER_GetSampleTime(1), 512000000);
       EXPECT_EQ(POWER_TimeToStr(1), QStringLiteral("0.000512"));
     }},
    {"time search: between, on, beyond and on an empty store",
     [] {
       // An empty store gives 0, the same result as a hit on the first sample, so a caller must
       // check the sample count to tell them apart.
       EXPECT_EQ(POWER_TimeToSampleIdx(5000000), 0u) << "empty";
       // The stamps are re-based to 0, 100, 200 and 300 us, and the searched times count from
       // there.
       PowerStoreTest::Add({_Rec(1000, 1), _Rec(1100, 2), _Rec(1200, 3), _Rec(1300, 4)}, false);
       EXPECT_EQ(POWER_TimeToSampleIdx(150000000), 1u) << "between: the earlier";
       EXPECT_EQ(POWER_TimeToSampleIdx(200000000), 2u) << "on a sample";
       EXPECT_EQ(POWER_TimeToSampleIdx(0), 0u);
       EXPECT_EQ(POWER_TimeToSampleIdx(900000000), 3u) << "beyond: the newest";
     }},
    {"uniform spacing: 10 samples 100 us apart snap to 100 us, 9 to 80 us",
     [] {
       POWER_GetStore()->UniformSpacing = true;
       std::vector<U64> Block;
       for (U32 i = 0; i < 10; i++)
         Block.push_back(_Rec(i * 100, 1));
       PowerStoreTest::Add(Block, false);
       // With uniform spacing a time is the index times the period and not the stored stamp: index
       // 3 reads 3 * 100 us here and 3 * 80 us for the shorter block below.
       EXPECT_EQ(POWER_GetSampleTime(3), 300000000) << "period 100 us";
       EXPECT_EQ(POWER_TimeToSampleIdx(450000000), 4u);
       POWER_ClearStore();
       Block.pop_back();
       PowerStoreTest::Add(Block, false);
       EXPECT_EQ(POWER_GetSampleTime(3), 240000000) << "period 80 us";
       EXPECT_EQ(POWER_GetStore()->SamplePeriod, 80000000);
     }},
    {"nearest periods of the sampling-speed choices",
     [] {
       // The argument is in microseconds. Values outside the choices go to the nearest end: 0 to 5
       // us and 5000 to 1000 us.
       EXPECT_EQ(POWER_GetNearestPeriod(0), 5);
       EXPECT_EQ(POWER_GetNearestPeriod(30), 30) << "33.3 kHz";
       EXPECT_EQ(POWER_GetNearestPeriod(81), 80) << "12.5 kHz";
       EXPECT_EQ(POWER_GetNearestPeriod(5000), 1000) << "1 kHz, never Off";
     }},
    {"a full ring keeps the newest samples",
     [] {
       // Seven samples go into a ring of four, so the stamps 0, 10 and 20 are overwritten.
       ASSERT_TRUE(POWER_SetMaxSamples(4));
       PowerStoreTest::Add({_Rec(0, 0), _Rec(10, 1), _Rec(20, 2)}, false);
       PowerStoreTest::Add({_Rec(30, 3), _Rec(40, 4)}, false);
       PowerStoreTest::Add({_Rec(50, 5), _Rec(60, 6)}, false);
       EXPECT_EQ(_Stamps(), (std::vector<U32>{30, 40, 50, 60}));
       // Times count from the oldest sample still held: the newest stamp is 60 and the oldest 30,
       // which leaves 30 us.
       EXPECT_EQ(POWER_GetSampleTime(3), 30000000);
       EXPECT_EQ(POWER_ReadRecord(&POWER_GetStore()->RawSamples, 4), 0u) << "past the end";
     }},
    {"store sizes that overflow or cannot be had keep the old store with one warning",
     [] {
       PowerStoreTest::Add({_Rec(0, 1), _Rec(10, 2)}, false);
       // At eight bytes a record the first two sizes overflow 64 bits, 2^61 * 8 being exactly
       // 2^64. The third gives 2^63, which fits the type but cannot be allocated.
       for (U64 n : {~0ull, (1ull << 61), (1ull << 60)}) {
         _aLog.clear();
         EXPECT_FALSE(POWER_SetMaxSamples(n)) << n;
         EXPECT_EQ(_aLog.size(), 1) << n;
         EXPECT_EQ(POWER_GetStore()->RawSamples.Size, 8000u) << n;
         EXPECT_EQ(POWER_NumStored(&POWER_GetStore()->RawSamples), 2u) << n;
       }
       // Zero is a valid size and not an error. Adding still reports the eight bytes as taken, so
       // a caller sees a non-empty block although the store stays empty.
       EXPECT_TRUE(POWER_SetMaxSamples(0));
       EXPECT_EQ(PowerStoreTest::Add({_Rec(20, 3)}, false), 8u) << "kept count, nothing stored";
       EXPECT_EQ(POWER_NumStored(&POWER_GetStore()->RawSamples), 0u);
     }},
};

TEST_F(PowerStoreTest, EdgeCases) {
  for (const STORE_CASE& Case : _aCases) {
    SCOPED_TRACE(Case.sName);
    // The framework calls these two once around the whole test, so they are repeated here to give
    // each case a fresh store. A failed ASSERT leaves just the case's own lambda, and the next
    // case still runs.
    TearDown();
    SetUp();
    Case.Run();
  }
}

} // namespace
