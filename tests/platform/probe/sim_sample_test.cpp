// High-speed sampling and the power trace of the simulated board on rtos.c: record layout
// and time stamps, the values sampled, errors, the full queue, the current model's levels,
// set-up rounding, and no samples while the core is halted, unpowered or the probe closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe/sim_hss.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const char* kFirmware = "rtos_m3_O1.elf";
const U32 kCyclesPerUs = 50;      // SIM-M3-256K at 50 MHz
const U32 kCyclesPerTick = 50000; // the program's SysTick period (1 kHz)
const char* kCounters[] = {"counter_a", "counter_b", "idle_count", "rtos_ticks"};
const int kNumCounters = 4;
const int kTicksField = 3;       // index of rtos_ticks in kCounters
const U32 kCycCnt = 0xE0001004u; // DWT CYCCNT, sampled after the counters
const U32 kRecordSize = 4 + 4 * kNumCounters + 4;

// The SIM-M3-256K current model, in microamperes: running with no data access, running with
// every cycle a data access, asleep in WFI, in deep sleep.
const double kRunUa = 1500 + 50 * 200;
const double kRunAllDataUa = 1500 + 50 * (200 + 80);
const double kSleepUa = 1500 + 50 * 60;
const double kDeepUa = 20;
const double kRipple = 0.005;

void _Exec(const char* sCmd) {
  char acErr[256];
  ASSERT_EQ(YELKINARM_ExecCommand(sCmd, acErr, sizeof acErr), 0) << acErr;
}

// Loads the program and runs it to main, past the start-up code that zeroes its variables.
TEST_ELF _StartAtMain() {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", kFirmware);
  int h = YELKIN_SetBPEx_64(TEST_Sym(Elf, "main"), YELKINARM_BP_TYPE_ANY);
  EXPECT_GT(h, 0);
  EXPECT_TRUE(TEST_RunAndWait());
  YELKINARM_ClrBPEx((U32)h);
  return Elf;
}

struct RECORD {
  U32 Stamp;                // microseconds
  U32 aValue[kNumCounters]; // counters in the order of kCounters
  U32 CycCnt;               // the cycle counter
};

std::vector<YELKIN_HSS_MEM_BLOCK> _CounterBlocks(const TEST_ELF& Elf) {
  std::vector<YELKIN_HSS_MEM_BLOCK> a;
  for (const char* sName : kCounters) {
    a.push_back({TEST_Sym(Elf, sName), 4, 0});
  }
  a.push_back({kCycCnt, 4, 0});
  return a;
}

// Everything queued, read in pieces of ReadSize bytes; every read must be whole records.
std::vector<U8> _ReadHss(U32 RecordSize, U32 ReadSize = 200000) {
  std::vector<U8> a;
  std::vector<U8> Buf(ReadSize);
  for (;;) {
    int n = YELKIN_HSS_Read(Buf.data(), ReadSize);
    EXPECT_GE(n, 0);
    if (n <= 0) {
      return a;
    }
    EXPECT_EQ(0u, (U32)n % RecordSize);
    a.insert(a.end(), Buf.begin(), Buf.begin() + n);
  }
}

std::vector<RECORD> _Records(const std::vector<U8>& a) {
  std::vector<RECORD> aRec(a.size() / kRecordSize);
  for (size_t i = 0; i < aRec.size(); ++i) {
    memcpy(&aRec[i], &a[i * kRecordSize], kRecordSize);
  }
  return aRec;
}

std::vector<U64> _ReadPower() {
  std::vector<U64> a;
  for (;;) {
    U64 aBuf[1000];
    int n = YELKIN_POWERTRACE_Read(aBuf, 1000);
    EXPECT_GE(n, 0);
    if (n <= 0) {
      return a;
    }
    a.insert(a.end(), aBuf, aBuf + n);
  }
}

U32 _Stamp(U64 Sample) {
  return (U32)Sample;
}
double _Ua(U64 Sample) {
  return (double)(Sample >> 32);
}

int _SetUp(U32 FreqHz) {
  YELKIN_POWERTRACE_SETUP SetUp = {sizeof(SetUp), 1, FreqHz, 2, 1, 2};
  return YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_SETUP, &SetUp, nullptr);
}

// The sampler alone, advanced cycle by cycle and by leaps of up to three records: after
// SIMHSS_Advance(c) the records taken are those whose instant lies at or before c, record k's
// instant being the first cycle at which k intervals have passed ((c - start) x 1000 >=
// k x interval x clock in kHz), each stamped k x interval and holding the sampled word as it
// was then. Clocks whose intervals are a whole number of cycles and clocks whose are not.
TEST(ProbeHssQueue, RecordsAtTheirInstantsWithWholeAndBrokenCycleCounts) {
  struct CASE {
    U32 IntervalUs, ClockKHz;
  } aCases[] = {{1, 50000}, {3, 12000}, {1, 32768}, {7, 1}, {2, 12345}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::to_string(c.IntervalUs) + " us at " + std::to_string(c.ClockKHz) + " kHz");
    U32 Word = 0;
    SIMHSS h;
    SIMHSS_Init(&h);
    const U64 kStart = 1000;
    SIMHSS_Start(&h, {{0x20000000, 4, reinterpret_cast<const U8*>(&Word)}}, c.IntervalUs,
                 c.ClockKHz, kStart, true);
    U64 PerRecord1000 = (U64)c.IntervalUs * c.ClockKHz; // cycles per record, times 1000
    std::vector<U32> aWordAt;                           // the word at each instant
    U64 Cycle = kStart;
    for (U32 Step = 0; Step < 4000; ++Step) {
      Cycle += Step % 5 == 4 ? (Step * 7) % (3 * PerRecord1000 / 1000 + 2) : 1;
      U64 Due = (Cycle - kStart) * 1000 / PerRecord1000 + 1; // records due by now
      while (aWordAt.size() < Due) {
        aWordAt.push_back(Word); // memory did not change between the instant and now
      }
      SIMHSS_Advance(&h, Cycle, nullptr, nullptr);
      ASSERT_EQ(Due * 8, h.End - h.Head) << "at cycle " << Cycle;
      ++Word;
    }
    std::vector<U8> aRecords(h.End - h.Head);
    ASSERT_EQ(aRecords.size(), SIMHSS_Read(&h, aRecords.data(), (U32)aRecords.size()));
    for (size_t k = 0; k < aWordAt.size(); ++k) {
      U32 Stamp, Value;
      memcpy(&Stamp, &aRecords[8 * k], 4);
      memcpy(&Value, &aRecords[8 * k + 4], 4);
      ASSERT_EQ(k * c.IntervalUs, Stamp) << "record " << k;
      ASSERT_EQ(aWordAt[k], Value) << "record " << k;
    }
  }
}

} // namespace

// Records of the task counters every 100 us from main to test_done: one record per instant
// start + k x 100 us up to the halt, stamped k x 100, the counters never falling, and the
// tick counter moving on by one every ten records, as SysTick counts every millisecond.
TEST(ProbeHss, TaskCountersEvery100Us) {
  TEST_ELF Elf = _StartAtMain();
  std::vector<YELKIN_HSS_MEM_BLOCK> aBlock = _CounterBlocks(Elf);
  U64 Start = TEST_Cycles();
  ASSERT_EQ(0, YELKIN_HSS_Start(aBlock.data(), (int)aBlock.size(), 100, 1));
  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(TEST_Sym(Elf, "test_done"), TEST_Reg(YELKINSIM_REG_PC));
  U64 End = TEST_Cycles();
  std::vector<RECORD> aRec = _Records(_ReadHss(kRecordSize, 1000)); // reads split records
  ASSERT_EQ((End - Start) / (100 * kCyclesPerUs) + 1, aRec.size());

  std::map<U32, int> RecordsPerTick;
  size_t Asleep = 0;
  for (size_t k = 0; k < aRec.size(); ++k) {
    EXPECT_EQ(100 * k, aRec[k].Stamp);
    RecordsPerTick[aRec[k].aValue[kTicksField]]++;
    // Taken at the instant, or running at the first instruction boundary after it.
    U32 Late = aRec[k].CycCnt - aRec[0].CycCnt - (U32)k * 100 * kCyclesPerUs;
    EXPECT_LT(Late, 40u) << "record " << k;
    Asleep += Late == 0;
    for (int c = 0; k > 0 && c < kNumCounters; ++c) {
      EXPECT_GE(aRec[k].aValue[c], aRec[k - 1].aValue[c]) << kCounters[c] << " at record " << k;
    }
  }
  for (int c = 0; c < kNumCounters; ++c) {
    EXPECT_LE(aRec.back().aValue[c], TEST_Read32(TEST_Sym(Elf, kCounters[c])));
    EXPECT_GT(aRec.back().aValue[c], 0u) << kCounters[c];
  }
  EXPECT_GT(Asleep, aRec.size() / 5); // the idle task sleeps most of the time
  U32 Ticks = TEST_Read32(TEST_Sym(Elf, "rtos_ticks"));
  for (U32 t = 1; t < Ticks; ++t) { // every whole tick between the first and the last
    EXPECT_EQ(kCyclesPerTick / (100 * kCyclesPerUs), (U32)RecordsPerTick[t]) << "tick " << t;
  }
  EXPECT_EQ(0, YELKIN_HSS_Stop());
  EXPECT_EQ(0, YELKIN_HSS_Read(nullptr, 0));
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

// The four errors of the start, and what a start accepts at their limits.
TEST(ProbeHss, StartErrors) {
  TEST_ELF Elf = _StartAtMain();
  U32 Ram = 0x20000000u;
  std::vector<YELKIN_HSS_MEM_BLOCK> a512(512, YELKIN_HSS_MEM_BLOCK{Ram, 4, 0});
  struct CASE {
    const char* sWhat;
    std::vector<YELKIN_HSS_MEM_BLOCK> aBlock;
    int Result;
  };
  // clang-format off
  const CASE aCase[] = {
      {"512 blocks",                a512,                                          YELKIN_HSS_ERR_TOO_MANY_BLOCKS},
      {"511 blocks",                std::vector<YELKIN_HSS_MEM_BLOCK>(511, {Ram, 4, 0}), 0},
      {"unmapped block",            {{Ram, 4, 0}, {0x30000000u, 4, 0}},            YELKIN_HSS_ERR_BAD_BLOCK},
      {"block past the RAM end",    {{Ram + 0xFFF0u, 32, 0}},                      YELKIN_HSS_ERR_BAD_BLOCK},
      {"block across two windows",  {{0x40000000u, 0xA0000004u, 0}},               YELKIN_HSS_ERR_BAD_BLOCK},
      {"record of 16388 bytes",     {{Ram, 16384, 0}},                             YELKIN_HSS_ERR_RECORD_SIZE},
      {"record of 16384 bytes",     {{Ram, 16380, 0}},                             0},
      {"flash, peripherals",        {{0, 8, 0}, {0xE000E010u, 12, 0}, {0x4000000Cu, 4, 0}}, 0},
  };
  // clang-format on
  for (const CASE& c : aCase) {
    std::vector<YELKIN_HSS_MEM_BLOCK> aBlock = c.aBlock;
    EXPECT_EQ(c.Result, YELKIN_HSS_Start(aBlock.data(), (int)aBlock.size(), 100, 1)) << c.sWhat;
    EXPECT_EQ(c.Result != 0, TEST_TakeErrors().size() == 1) << c.sWhat;
  }
  YELKIN_HSS_MEM_BLOCK Block = {TEST_Sym(Elf, "rtos_ticks"), 4, 0};
  _Exec("SimBMA=0");
  EXPECT_EQ(YELKIN_HSS_ERR_NO_BACKGROUND, YELKIN_HSS_Start(&Block, 1, 100, 1));
  _Exec("SimBMA=1");
  EXPECT_EQ(std::vector<std::string>{"HSS_Start: background memory access is off (SimBMA=0)"},
            TEST_TakeErrors());
  EXPECT_EQ(0, YELKIN_HSS_Stop());
}

// Interval 0 samples every microsecond. A full queue (8 MiB) drops the newer records: with
// records of 16 KiB it holds exactly the first 512.
TEST(ProbeHss, EveryMicrosecondUntilTheQueueIsFull) {
  TEST_ELF Elf = _StartAtMain();
  YELKIN_HSS_MEM_BLOCK Big = {0x20000000u, 16380, 0};
  ASSERT_EQ(0, YELKIN_HSS_Start(&Big, 1, 0, 1));
  ASSERT_TRUE(TEST_RunAndWait(100000)); // well over 512 us
  std::vector<U8> a(16384 + 100);
  EXPECT_EQ(0, YELKIN_HSS_Read(a.data(), 16383)); // no whole record fits
  EXPECT_EQ(16384, YELKIN_HSS_Read(a.data(), (U32)a.size()));
  std::vector<U8> aAll = _ReadHss(16384);
  ASSERT_EQ(511u * 16384, aAll.size());
  for (U32 k = 1; k < 512; ++k) {
    U32 Stamp;
    memcpy(&Stamp, &aAll[(k - 1) * 16384], 4);
    EXPECT_EQ(k, Stamp);
  }
  EXPECT_EQ(0, YELKIN_HSS_Stop());
  YELKIN_HSS_MEM_BLOCK Ticks = {TEST_Sym(Elf, "rtos_ticks"), 4, 0};
  ASSERT_EQ(0, YELKIN_HSS_Start(&Ticks, 1, 0, 1));
  ASSERT_TRUE(TEST_RunAndWait(2000));
  std::vector<U8> aSmall = _ReadHss(8);
  ASSERT_GE(aSmall.size(), 8u * 20);
  for (U32 k = 0; k < aSmall.size() / 8; ++k) {
    U32 Stamp;
    memcpy(&Stamp, &aSmall[k * 8], 4);
    EXPECT_EQ(k, Stamp);
  }
  EXPECT_EQ(0, YELKIN_HSS_Stop());
}

// The fast path takes samples of memory from a block's start, or from the next block's
// start, and runs precisely only where an instant falls between two stores of one block.
// On work.c (block copies, recursion that pushes, blocks that store twice into the stack
// frame) the records of its variables and its stack frame every microsecond and every 7 us,
// read after each of four runs of 300,000 instructions, are byte-equal on both paths.
TEST(ProbeHss, FastPathSamplesAsThePreciseOne) {
  for (int IntervalUs : {0, 7}) {
    SCOPED_TRACE(IntervalUs);
    std::vector<U8> aRecords[2];
    U32 RecordSize = 4;
    for (int Fast = 0; Fast < 2; ++Fast) {
      _Exec(Fast ? "SimFastPath=1" : "SimFastPath=0");
      TEST_ELF Elf = TEST_Start("SIM-M3-256K", "work_m3_O2.elf");
      std::vector<U8> aZeros(0x10000); // RAM as the other path found it
      ASSERT_EQ((int)aZeros.size(),
                YELKINARM_WriteMemEx(0x20000000u, (U32)aZeros.size(), aZeros.data(), 0));
      U32 Top = TEST_Sym(Elf, "_estack");
      std::vector<YELKIN_HSS_MEM_BLOCK> aBlock = {{TEST_Sym(Elf, "dst"), 16, 0},
                                                  {TEST_Sym(Elf, "src") + 1008, 16, 0},
                                                  {TEST_Sym(Elf, "work_result64"), 12, 0},
                                                  {Top - 96, 96, 0}};
      RecordSize = 4;
      for (const YELKIN_HSS_MEM_BLOCK& Block : aBlock) {
        RecordSize += Block.NumBytes;
      }
      ASSERT_EQ(0, YELKIN_HSS_Start(aBlock.data(), (int)aBlock.size(), IntervalUs, 1));
      for (int Run = 0; Run < 4; ++Run) {
        ASSERT_TRUE(TEST_RunAndWait(300000));
        std::vector<U8> a = _ReadHss(RecordSize);
        aRecords[Fast].insert(aRecords[Fast].end(), a.begin(), a.end());
      }
      EXPECT_EQ(0, YELKIN_HSS_Stop());
    }
    ASSERT_GT(aRecords[0].size(), RecordSize * 1000u);
    EXPECT_EQ(aRecords[0].size(), aRecords[1].size());
    auto Diff = std::mismatch(aRecords[0].begin(), aRecords[0].end(), aRecords[1].begin(),
                              aRecords[1].end());
    EXPECT_TRUE(Diff.first == aRecords[0].end())
        << "first difference in record " << (Diff.first - aRecords[0].begin()) / RecordSize;
  }
  _Exec("SimFastPath=1");
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

// Capabilities, and set-ups rounded to a whole period of 5 to 1000 us.
TEST(ProbePower, CapabilitiesAndSetUp) {
  TEST_Start("SIM-M3-256K", kFirmware);
  YELKIN_POWERTRACE_CAPS Caps = {sizeof(Caps), 0, 0};
  EXPECT_EQ(0, YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_CAPS, nullptr, &Caps));
  EXPECT_EQ(1u, Caps.ChannelMask);
  EXPECT_EQ(YELKIN_POWERTRACE_FLAG_MICROAMPS, Caps.Flags);
  // clang-format off
  const U32 aFreq[][2] = {
      // requested  set
      {12500,       12500},   // 80 us
      {33333,       33333},   // 30 us
      {10000,       10000},
      {7000,        6993},    // 142.9 -> 143 us
      {1000,        1000},
      {500,         1000},    // longest period 1000 us
      {1,           1000},
      {300000,      200000},  // shortest period 5 us
      {0xFFFFFFFFu, 200000},
  };
  // clang-format on
  for (const auto& f : aFreq) {
    EXPECT_EQ((int)f[1], _SetUp(f[0])) << f[0] << " Hz";
  }
  EXPECT_TRUE(TEST_TakeErrors().empty());
  YELKIN_POWERTRACE_SETUP Bad = {sizeof(Bad), 2, 1000, 0, 0, 2};
  EXPECT_EQ(YELKIN_ERR_BAD_ARG,
            YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_SETUP, &Bad, nullptr));
  Bad = {sizeof(Bad), 1, 0, 0, 0, 2};
  EXPECT_EQ(YELKIN_ERR_BAD_ARG,
            YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_SETUP, &Bad, nullptr));
  EXPECT_EQ(YELKIN_ERR_BAD_ARG,
            YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_SETUP, nullptr, nullptr));
  Caps.SizeOfStruct = 8;
  EXPECT_EQ(YELKIN_ERR_BAD_ARG,
            YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_CAPS, nullptr, &Caps));
  EXPECT_EQ(YELKIN_ERR_BAD_ARG, YELKIN_POWERTRACE_Control(5, nullptr, nullptr));
  EXPECT_EQ(5u, TEST_TakeErrors().size());
}

// Samples from main to test_done at 12.5 kHz and 33.333 kHz: one per whole period, stamped
// k x period; while the idle task sleeps in WFI the samples sit at the sleep current, below
// the running ones by the model's constants; with SLEEPDEEP set, at the deep-sleep current.
TEST(ProbePower, SleepIsBelowRunning) {
  struct CASE {
    U32 FreqHz;
    U32 PeriodUs;
    bool Deep;
  };
  for (const CASE& c : {CASE{12500, 80, false}, CASE{33333, 30, false}, CASE{12500, 80, true}}) {
    SCOPED_TRACE(c.PeriodUs);
    _StartAtMain();
    if (c.Deep) {
      ASSERT_EQ(0, YELKINARM_WriteU32(0xE000ED10u, 4)); // SCR.SLEEPDEEP
    }
    ASSERT_EQ((int)c.FreqHz, _SetUp(c.FreqHz));
    U64 Start = TEST_Cycles();
    ASSERT_EQ(0, YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_START, nullptr, nullptr));
    ASSERT_TRUE(TEST_RunAndWait());
    U64 End = TEST_Cycles();
    int Left = YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_STOP, nullptr, nullptr);
    std::vector<U64> a = _ReadPower();
    ASSERT_EQ((End - Start) / (c.PeriodUs * kCyclesPerUs), a.size());
    EXPECT_EQ((int)a.size(), Left);
    double SleepLevel = c.Deep ? kDeepUa : kSleepUa;
    int Asleep = 0;
    int Running = 0;
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(c.PeriodUs * k, _Stamp(a[k]));
      double v = _Ua(a[k]);
      EXPECT_GE(v, SleepLevel * (1 - kRipple) - 1) << k;
      EXPECT_LE(v, kRunAllDataUa * (1 + kRipple) + 1) << k;
      Asleep += v <= SleepLevel * (1 + kRipple) + 1;
      Running += v >= kRunUa * (1 - kRipple) - 1;
    }
    // The worker computes for more than a tick and the idle task sleeps out most of the
    // others: both levels are common, and few samples lie between them.
    EXPECT_GT(Asleep, (int)a.size() / 5);
    EXPECT_GT(Running, (int)a.size() / 5);
    EXPECT_GT(Asleep + Running, (int)a.size() * 8 / 10);
    EXPECT_TRUE(TEST_TakeErrors().empty());
  }
}

// Nothing is sampled while the core is halted or without supply, or after Close; stop
// leaves the samples queued, flush empties the queue.
TEST(ProbeStreams, NothingWhileHaltedUnpoweredOrClosed) {
  TEST_ELF Elf = _StartAtMain();
  YELKIN_HSS_MEM_BLOCK Block = {TEST_Sym(Elf, "rtos_ticks"), 4, 0};
  ASSERT_EQ(10000, _SetUp(10000));
  ASSERT_EQ(0, YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_START, nullptr, nullptr));
  ASSERT_EQ(12500, _SetUp(12500)); // used from the next start: this trace keeps 100 us
  ASSERT_EQ(0, YELKIN_HSS_Start(&Block, 1, 100, 1));
  ASSERT_TRUE(TEST_RunAndWait(100000));
  size_t Power = _ReadPower().size();
  size_t Hss = _ReadHss(8).size() / 8;
  EXPECT_GT(Power, 10u);
  EXPECT_GT(Hss, 10u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30)); // halted: time stands still
  EXPECT_TRUE(_ReadPower().empty());
  EXPECT_EQ(0, YELKIN_HSS_Read(&Block, sizeof Block));

  _Exec("SupplyPower=0");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(_ReadPower().empty());
  EXPECT_EQ(0, YELKIN_HSS_Read(&Block, sizeof Block));
  _Exec("SupplyPower=1"); // runs from reset to test_done
  ASSERT_TRUE(TEST_WaitHalted());
  std::vector<U64> a = _ReadPower(); // the trace goes on where it stopped
  ASSERT_FALSE(a.empty());
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(100u * (Power + k), _Stamp(a[k]));
  }

  TEST_Load(Elf); // from reset again: the program stopped at test_done
  EXPECT_EQ(0, YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_START, nullptr, nullptr));
  ASSERT_TRUE(TEST_RunAndWait(100000));
  int Queued = YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_STOP, nullptr, nullptr);
  EXPECT_GT(Queued, 0);
  EXPECT_EQ(0, YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_FLUSH, nullptr, nullptr));
  EXPECT_TRUE(_ReadPower().empty());

  EXPECT_EQ(0, YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_START, nullptr, nullptr));
  YELKINARM_Close(); // stops both streams
  ASSERT_EQ(nullptr, YELKINARM_Open());
  ASSERT_EQ(0, YELKINARM_Connect());
  _ReadPower();
  _ReadHss(8);
  TEST_Load(Elf);
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_TRUE(_ReadPower().empty());
  EXPECT_EQ(0, YELKIN_HSS_Read(&Block, sizeof Block));
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

// Two runs of the program give identical records and samples.
TEST(ProbeStreams, TwoRunsGiveIdenticalSamples) {
  std::vector<U8> aHss[2];
  std::vector<U64> aPower[2];
  for (int Run = 0; Run < 2; ++Run) {
    TEST_ELF Elf = _StartAtMain();
    std::vector<YELKIN_HSS_MEM_BLOCK> aBlock = _CounterBlocks(Elf);
    ASSERT_EQ(33333, _SetUp(33333));
    ASSERT_EQ(0, YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_START, nullptr, nullptr));
    ASSERT_EQ(0, YELKIN_HSS_Start(aBlock.data(), (int)aBlock.size(), 7, 1));
    ASSERT_TRUE(TEST_RunAndWait());
    EXPECT_EQ(0, YELKIN_HSS_Stop());
    YELKIN_POWERTRACE_Control(YELKIN_POWERTRACE_CMD_STOP, nullptr, nullptr);
    aHss[Run] = _ReadHss(kRecordSize);
    aPower[Run] = _ReadPower();
  }
  EXPECT_GT(aHss[0].size(), 4000u * kRecordSize);
  EXPECT_TRUE(aHss[0] == aHss[1]);
  EXPECT_GT(aPower[0].size(), 900u);
  EXPECT_TRUE(aPower[0] == aPower[1]);
}
