// High-speed sampling, the power trace and the target supply through the device layer on
// rtos.c: records and samples delivered by the read jobs, the start's limits and errors,
// the frequency the probe chose, refused reads failing their jobs, repeatable runs.
#include <algorithm>
#include <cstring>

#include "probe_recorder.h"
#include "stream_fixture.h"

namespace {

const char* kFirmware = "rtos_m3_O1.elf";
const U32 kCyclesPerUs = 50; // SIM-M3-256K at 50 MHz
const U32 kIntervalUs = 100;
const U32 kRecordSize = 4 + 2 * 4; // stamp, counter_a, counter_b
// The model's currents in microamperes: asleep in WFI, running without data accesses.
const U32 kSleepUa = 1500 + 50 * 60;
const U32 kRunUa = 1500 + 50 * 200;

struct RECORD {
  U32 Stamp;    // microseconds
  U32 CounterA; // the counter task's loops
  U32 CounterB; // the worker task's loops
};

// Both samples and records of one run from main to test_done.
struct RUN {
  std::vector<U8> HSSBytes;
  std::vector<U64> aPower;
  U64 Cycles; // cycles the run took
};

class StreamDeviceTest : public StreamTest {
protected:
  void TearDown() override {
    PROBE_SetAPI(nullptr);
    StreamTest::TearDown();
  }

  // The start job of the sampling with the ranges {start, end}.
  bool StartHSS(const std::vector<U64>& aRange, I32 Interval_us) {
    DEVICE_JOB Job = {};
    Job.JobType = JT_START_HSS;
    Job.Para0 = aRange.size() / 2;
    Job.Para1 = (U64)(I64)Interval_us;
    Job.Para2 = 1;
    EXPECT_EQ(pDevice->SetJobDynParam(&Job, 0, aRange.size() * sizeof(U64), aRange.data()), 0);
    return RunJob(&Job);
  }
  // Reads until a read delivers nothing.
  void ReadAllHSS() {
    size_t Before;
    do {
      Before = Data.HSSBytes.size();
      ASSERT_TRUE(RunAsync(JT_READ_HSS, &CDevice::ReadHSSAsync));
    } while (Data.HSSBytes.size() > Before);
  }
  bool StartPower(U32 FreqHz) {
    const size_t Pos = aRecCalls.size();
    return pDevice->StartPowerTraceAsync(FreqHz) == 0 && WaitForJob(JT_START_POWER_TRACE, Pos);
  }
  // Stops the power trace; the read of the samples left follows by itself.
  void StopPower() {
    const size_t Pos = aRecCalls.size();
    ASSERT_TRUE(RunSimpleJob(JT_STOP_POWER_TRACE));
    ASSERT_TRUE(WaitForJob(JT_READ_POWER_TRACE, Pos));
  }
  // Sampling of both task counters and the power trace at 12.5 kHz, main to test_done.
  RUN SampleRun(const TEST_ELF& Elf) {
    const U32 a = TEST_Sym(Elf, "counter_a");
    const U32 b = TEST_Sym(Elf, "counter_b");
    EXPECT_TRUE(StartHSS({a, a + 4, b, b + 4}, kIntervalUs));
    EXPECT_TRUE(StartPower(12500));
    const U64 Start = TEST_Cycles();
    EXPECT_TRUE(TEST_RunAndWait());
    EXPECT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(Elf, "test_done"));
    RUN Run;
    Run.Cycles = TEST_Cycles() - Start;
    StopPower();
    ReadAllHSS();
    EXPECT_TRUE(RunSimpleJob(JT_STOP_HSS));
    Run.HSSBytes = Data.HSSBytes;
    Run.aPower = Data.aPower;
    return Run;
  }
};

std::vector<RECORD> _Records(const std::vector<U8>& a) {
  EXPECT_EQ(a.size() % kRecordSize, 0u);
  std::vector<RECORD> aRec(a.size() / kRecordSize);
  memcpy(aRec.data(), a.data(), aRec.size() * kRecordSize);
  return aRec;
}

// Records of the task counters every 100 us: time stamps k x 100, counters that never fall;
// power samples every 80 us, lower while the idle task sleeps in WFI than while tasks run,
// all of them fetched by the read that follows the stop.
TEST_F(StreamDeviceTest, SamplesAndPowerOfTheTaskCounters) {
  const TEST_ELF Elf = StartProgram(kFirmware);
  const RUN Run = SampleRun(Elf);
  const std::vector<RECORD> aRec = _Records(Run.HSSBytes);
  ASSERT_EQ(aRec.size(), Run.Cycles / (kIntervalUs * kCyclesPerUs) + 1);
  for (size_t k = 0; k < aRec.size(); k++) {
    EXPECT_EQ(aRec[k].Stamp, k * kIntervalUs);
    if (k == 0) continue;
    EXPECT_GE(aRec[k].CounterA, aRec[k - 1].CounterA) << k;
    EXPECT_GE(aRec[k].CounterB, aRec[k - 1].CounterB) << k;
  }
  EXPECT_GT(aRec.back().CounterA, 0u);
  EXPECT_GT(aRec.back().CounterB, 0u);
  EXPECT_FALSE(pDevice->GetStreamState().IsHSSActive.load());

  EXPECT_EQ(Data.PowerFreq, 12500u);
  EXPECT_FALSE(HasText("is not supported"));
  EXPECT_EQ(pDevice->GetStreamState().PowerTraceTimeBase.load(),
            (U32)CDevice::POWER_TIME_BASE_FINE);
  ASSERT_EQ(Run.aPower.size(), Run.Cycles / (80 * kCyclesPerUs));
  EXPECT_EQ(Data.aPowerReads, std::vector<U32>{(U32)Run.aPower.size()});
  size_t Asleep = 0;
  size_t Running = 0;
  for (U64 Sample : Run.aPower) {
    const U32 Ua = (U32)(Sample >> 32);
    Asleep += Ua < (kSleepUa + kRunUa) / 2;
    Running += Ua >= kRunUa * 99 / 100;
  }
  EXPECT_GT(Asleep, Run.aPower.size() / 5);
  EXPECT_GT(Running, Run.aPower.size() / 5);
  EXPECT_FALSE(pDevice->GetStreamState().IsPowerTraceActive.load());
}

TEST_F(StreamDeviceTest, TwoRunsGiveTheSameRecordsAndSamples) {
  const TEST_ELF Elf = StartProgram(kFirmware);
  const RUN First = SampleRun(Elf);
  Data.Clear();
  TEST_Load(Elf);
  const int Bp = YELKIN_SetBPEx_64(TEST_Sym(Elf, "main"), YELKINARM_BP_TYPE_ANY);
  ASSERT_TRUE(TEST_RunAndWait());
  YELKINARM_ClrBPEx((U32)Bp);
  const RUN Second = SampleRun(Elf);
  EXPECT_GT(First.HSSBytes.size(), 0u);
  EXPECT_GT(First.aPower.size(), 0u);
  EXPECT_EQ(First.HSSBytes, Second.HSSBytes);
  EXPECT_EQ(First.aPower, Second.aPower);
}

// 511 ranges pass, 512 are refused before the probe; a block outside memory and a start
// while not connected fail; refused reads and stops fail their jobs.
TEST_F(StreamDeviceTest, SamplingLimitsErrorsAndRefusals) {
  EXPECT_FALSE(StartHSS({0x20000000, 0x20000004}, 100));
  EXPECT_TRUE(HasText("StartHSS: not connected"));
  StartProgram(kFirmware);
  std::vector<U64> aRange;
  for (U32 i = 0; i < CDevice::HSS_MAX_RANGES; i++) {
    aRange.insert(aRange.end(), {0x20000000u + 4 * i, 0x20000004u + 4 * i});
  }
  EXPECT_TRUE(StartHSS(aRange, -5)); // a negative interval counts as 0
  EXPECT_TRUE(HasText("510: Addr=0x200007F8, NumBytes=4"));
  aRange.insert(aRange.end(), {0x20000000, 0x20000004});
  CProbeRecorder Rec;
  EXPECT_FALSE(StartHSS(aRange, 100));
  EXPECT_TRUE(HasText("StartHSS: invalid address range input"));
  EXPECT_TRUE(Rec.Calls().empty());
  EXPECT_FALSE(StartHSS({0x30000000, 0x30000004}, 100));
  EXPECT_TRUE(HasText("StartHSS: Unspecified error"));

  ASSERT_TRUE(RunSimpleJob(JT_STOP_HSS));
  EXPECT_FALSE(RunSimpleJob(JT_STOP_HSS));
  EXPECT_TRUE(HasText("StopHSS: hss data capture not active"));
  EXPECT_FALSE(RunAsync(JT_READ_HSS, &CDevice::ReadHSSAsync));
  EXPECT_TRUE(HasText("ReadHSS: not started"));
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(pDevice->ReadPowerTraceAsync(10, false), 0);
  EXPECT_FALSE(WaitForJob(JT_READ_POWER_TRACE, Pos));
  EXPECT_TRUE(HasText("ReadPowerTrace: not started"));
  EXPECT_FALSE(RunSimpleJob(JT_STOP_POWER_TRACE));
  EXPECT_TRUE(HasText("StopPowerTrace: power trace not started"));
}

int _HSSStartRefused(YELKIN_HSS_MEM_BLOCK*, int, int, int) {
  return YELKIN_HSS_ERR_TOO_MANY_BLOCKS;
}

TEST_F(StreamDeviceTest, ProbeErrorTextOfTheStart) {
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  static PROBE_API Api = *PROBE_GetLibraryAPI();
  Api.YELKIN_HSS_Start = &_HSSStartRefused;
  PROBE_SetAPI(&Api);
  EXPECT_FALSE(StartHSS({0x20000000, 0x20000004}, 100));
  EXPECT_TRUE(HasText("StartHSS: Too many memory blocks specified"));
  EXPECT_FALSE(pDevice->GetStreamState().IsHSSActive.load());
}

// A frequency the probe cannot sample at is replaced by the one it chose, reported with
// message 131; the same set-up is sent only once.
TEST_F(StreamDeviceTest, PowerFrequencyTheProbeChose) {
  StartProgram(kFirmware);
  CProbeRecorder Rec;
  ASSERT_TRUE(StartPower(7000));
  EXPECT_EQ(Data.PowerFreq, 6993u);
  EXPECT_TRUE(HasText(
      "The requested power sampling frequency (7 kHz) is not supported. Selecting 6993 Hz"));
  ASSERT_TRUE(StartPower(7000));
  EXPECT_EQ(Data.PowerFreq, 6993u);
  ASSERT_TRUE(StartPower(12500));
  EXPECT_EQ(Data.PowerFreq, 12500u);
  const std::vector<std::string> aCalls = Rec.Calls();
  EXPECT_EQ(std::count(aCalls.begin(), aCalls.end(), "YELKIN_POWERTRACE_Control(0, ptr, null)"), 2);
  // A channel the probe does not have is refused.
  const size_t Pos = aRecCalls.size();
  DEVICE_JOB Job = {};
  Job.JobType = JT_START_POWER_TRACE;
  Job.Para0 = 2;
  Job.Para1 = 1000;
  ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  EXPECT_FALSE(WaitForJob(JT_START_POWER_TRACE, Pos));
  EXPECT_TRUE(HasText("StartPowerTrace: not all of the selected channels are supported."));
  ASSERT_TRUE(RunSimpleJob(JT_FLUSH_POWER_TRACE));
  EXPECT_TRUE(HasText("Flushing Yelkin's power trace buffer"));
}

// The end of the device thread stops the terminal channel and the sampling while still
// connected, then clears the breakpoints and closes the probe.
TEST_F(StreamDeviceTest, ThreadEndStopsTheStreams) {
  StartProgram(kFirmware);
  ASSERT_TRUE(RunSimpleJob(JT_START_QBX));
  ASSERT_TRUE(StartHSS({0x20000000, 0x20000004}, 100));
  CProbeRecorder Rec;
  CDevice::DestroyInstance();
  const std::vector<std::string> aCalls = Rec.Calls();
  ASSERT_GE(aCalls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(aCalls.begin(), aCalls.begin() + 3),
            (std::vector<std::string>{"YELKIN_QBXTERMINAL_Control(0x1, null)", "YELKIN_HSS_Stop()",
                                      "YELKINARM_ClrBPEx(0xFFFFFFFF)"}));
  EXPECT_EQ(aCalls.back(), "YELKINARM_Close()");
}

TEST(PowerFrequencyText, TheUnitThatShowsNoFraction) {
  const struct {
    U32 Hz;
    const char* sText;
  } aCase[] = {{12500, "12500 Hz"}, {10000, "10 kHz"},  {999, "999 Hz"},
               {999000, "999 kHz"}, {1000000, "1 MHz"}, {1500000, "1500000 Hz"},
               {1000, "1 kHz"},     {0, "0 Hz"},        {4000000000u, "4000 MHz"}};
  for (const auto& c : aCase) {
    char acText[32];
    CDevice::_FormatFreq(c.Hz, acText, sizeof(acText));
    EXPECT_STREQ(acText, c.sText) << c.Hz;
  }
}

// Switching the supply off makes the next status query report a lost connection.
TEST_F(StreamDeviceTest, SupplyOffLosesTheConnection) {
  CRecListener Lost("L", &aCalls);
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  Locked([&] { pDevice->TurnOffTargetPower(); });
  EXPECT_TRUE(Locked([&] { return pDevice->TestConnectionLost(); }));
  ASSERT_TRUE(PumpUntil(
      [&] { return std::find(aCalls.begin(), aCalls.end(), "L:ConnectionLost") != aCalls.end(); }));
  EXPECT_FALSE(Locked([&] { return pDevice->TurnOnTargetPower(); }));
  EXPECT_TRUE(HasText("Executed Yelkin command \"SupplyPower=0\""));
  EXPECT_TRUE(PumpUntil([&] { return HasText("Executed Yelkin command \"SupplyPower=1\""); }));
}

} // namespace
