// The trace streams on the simulated target: the instruction trace of trace.c read through
// its job and compared with the board's single steps and with stepi under QEMU, time stamps,
// fetch statistics, SWO of itm.c, the core clock, the commands the configuration sends and
// the refusals with their error texts.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>

#include "core/sysvar.h"
#include "device/CDevice_priv.h"
#include "device/probeif.h"
#include "probe_recorder.h"
#include "sim_device_fixture.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const char* kTraceElf = "trace_m3_O1.elf";
const char* kItmElf = "itm_m3_O1.elf";
const U32 kMeasuredHz = 50000000; // SIM-M3-256K's core clock

// What the trace and SWO listener operations delivered, copied out of the job buffers.
class CTraceListener : public CDeviceEventListener {
public:
  void OnDeviceReadInstTraceDone(U32, I32 NumRead, I32, I32, U64* paPC, void* paTS,
                                 I32 NumTS) override {
    aPC.assign(paPC, paPC + std::max(NumRead, 0));
    const auto* p = (const YELKIN_STRACE_TIMESTAMP_INFO*)paTS;
    aTS.assign(p, p + (p ? std::max(NumTS, 0) : 0));
  }
  void OnDeviceReadInstStatsDone(U32, U64*, I32 NumRead, U64 Fetch, U64 Skip, void* paFetch,
                                 void* paSkip) override {
    const auto* pF = (const YELKIN_STRACE_INST_STAT*)paFetch;
    const auto* pS = (const YELKIN_STRACE_INST_STAT*)paSkip;
    aFetch.clear();
    aSkip.clear();
    for (I32 i = 0; i < NumRead; i++) {
      aFetch.push_back(pF[i].Count);
      aSkip.push_back(pS[i].Count);
    }
    FetchTotal = Fetch;
    SkipTotal = Skip;
  }
  void OnDeviceReadSWOTraceDone(U32, U32, I32 NumRead, U8* paData) override {
    Swo.append((const char*)paData, std::max(NumRead, 0));
    LastSwoRead = NumRead;
  }
  void OnDeviceGetCompatSWOSpeedsDone(U32, U32, U32* paItems) override {
    aSpeed.assign(paItems, paItems + CDevice::NUM_SWO_SPEEDS);
  }
  void OnDeviceMeasureCoreSpeedDone(I32 Hz) override { MeasuredHz = Hz; }
  void OnDeviceInstTraceStartFailed(I32 a, I32 b) override { aStartFailed.push_back({a, b}); }

  std::vector<U64> aPC;
  std::vector<YELKIN_STRACE_TIMESTAMP_INFO> aTS;
  std::vector<U64> aFetch, aSkip;
  U64 FetchTotal = 0, SkipTotal = 0;
  std::string Swo;
  I32 LastSwoRead = -1;
  std::vector<U32> aSpeed;
  I32 MeasuredHz = 0;
  std::vector<std::pair<I32, I32>> aStartFailed;
};

class TraceDeviceTest : public SimProbeTest {
protected:
  void SetUp() override {
    SimProbeTest::SetUp();
    SYSVAR_Reset();
    _pTrace = std::make_unique<CTraceListener>();
    pTrace = _pTrace.get();
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& s : pRec->aTexts)
        printf("text: %s\n", s.c_str());
    }
    SimProbeTest::TearDown();
    _pTrace.reset();
    SYSVAR_Reset();
  }

  // Connects through the connect job over SWD and loads the firmware; the core stands at
  // reset.
  void _ConnectAndLoad(const char* sFirmware) {
    m_Elf = TEST_ReadElf(TEST_FirmwarePath(sFirmware));
    ASSERT_TRUE(_Await(pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "SIM-M3-256K"),
                       JT_SET_CONFIG_PARAM));
    *(U32*)pDevice->GetConfigParamPtr(DCP_TARGET_IF) = SWD;
    ASSERT_TRUE(RunConnectJob(CM_ATTACH));
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      TEST_Load(m_Elf);
    }
    Pump(60); // the halt query answers the probe at most every 50 ms
  }

  // Runs the board to a breakpoint at Addr with the probe's own run (no run control yet).
  void _RunTo(U32 Addr) {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    const int h = YELKIN_SetBPEx_64(Addr, YELKINARM_BP_TYPE_ANY);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), Addr);
    ASSERT_EQ(YELKINARM_ClrBPEx((U32)h), 0);
  }
  // Runs to the program's end (BKPT at test_done).
  void _RunToEnd() {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(m_Elf, "test_done"));
  }
  // Waits for the completion of a scheduled job of that type: whether it was done.
  bool _Await(I32 ScheduleResult, I32 JobType) {
    if (ScheduleResult != 0) return false;
    const std::string Done = std::string("R:") + CDevice::GetJobTypeName(JobType) + " ";
    const size_t Pos = aRecCalls.size();
    bool IsDone = false;
    PumpUntil([&] {
      for (size_t i = Pos; i < aRecCalls.size(); i++) {
        if (aRecCalls[i].compare(0, Done.size(), Done) == 0) {
          IsDone = aRecCalls[i] == Done + "0";
          return true;
        }
      }
      return false;
    });
    Pump(20);
    return IsDone;
  }
  // Under the device lock, as a job runs it.
  template <typename F> auto _Locked(F f) {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    return f();
  }

  TEST_ELF m_Elf;
  CTraceListener* pTrace = nullptr;

private:
  std::unique_ptr<CTraceListener> _pTrace;
};

// The addresses of the instructions that IT instructions make conditional.
std::set<U32> _ItBlockAddrs(const std::vector<TEST_INSN>& aInsn) {
  std::set<U32> a;
  for (size_t i = 0; i < aInsn.size(); i++) {
    const std::string& m = aInsn[i].sMnemonic;
    if (m.size() < 2 || m.compare(0, 2, "it") != 0) continue;
    for (size_t k = 1; k < m.size() && i + k < aInsn.size(); k++)
      a.insert(aInsn[i + k].Addr);
  }
  return a;
}

std::vector<U32> _WithoutItBlocks(const std::vector<U32>& aPC, const std::set<U32>& ItAddrs) {
  std::vector<U32> a;
  for (U32 PC : aPC) {
    if (!ItAddrs.count(PC)) a.push_back(PC);
  }
  return a;
}

// The cost of one iteration of the loop [Body, End) by the board's cost model: 1 cycle per
// instruction, 1 per data access, 2 for the taken branch back.
U64 _LoopCost(const std::vector<TEST_INSN>& aInsn, U32 Body, U32 End) {
  U64 Cost = 2;
  for (const TEST_INSN& i : aInsn) {
    if (i.Addr < Body || i.Addr >= End) continue;
    const bool Access = i.sMnemonic.rfind("ldr", 0) == 0 || i.sMnemonic.rfind("str", 0) == 0;
    Cost += Access ? 2 : 1;
  }
  return Cost;
}

// PCs from main to test_done under QEMU and gdb-multiarch's stepi, from reset; empty with
// the reason when the tools are missing or the run failed.
std::vector<U32> _QemuSteps(const std::string& sElf, U32 Main, U32 End, std::string* pWhy) {
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(sTool).isEmpty()) {
      *pWhy = std::string("missing ") + sTool;
      return {};
    }
  }
  QProcess Script;
  Script.start("python3", {QEMU_REFERENCE_SCRIPT, "steps", QString::fromStdString(sElf), "20000"});
  if (!Script.waitForFinished(400 * 1000) || Script.exitCode() != 0) {
    *pWhy = "qemu_reference.py failed: " + Script.readAllStandardError().toStdString();
    return {};
  }
  std::istringstream Lines(Script.readAllStandardOutput().toStdString());
  std::vector<U32> aPC;
  std::string Line;
  bool InMain = false;
  while (std::getline(Lines, Line)) {
    const U32 PC = (U32)std::stoul(Line, nullptr, 16);
    InMain = InMain || PC == Main;
    if (InMain) aPC.push_back(PC);
    if (PC == End) break;
  }
  return aPC;
}

// The trace of main to test_done, chronological; its time stamps newest first.
class InstTraceTest : public TraceDeviceTest {
protected:
  void SetUp() override {
    TraceDeviceTest::SetUp();
    _ConnectAndLoad(kTraceElf);
    SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS); // time stamps need the pins
    _RunTo(TEST_Sym(m_Elf, "main"));
    ASSERT_TRUE(_Await(pDevice->StartSimpleInstTraceAsync(), JT_START_SIMPLE_TRACE));
    _RunToEnd();
    ASSERT_TRUE(_Await(pDevice->ReadSimpleInstTraceAsync(true), JT_READ_SIMPLE_TRACE));
    aInsn = TEST_Disassemble(TEST_FirmwarePath(kTraceElf));
    for (auto it = pTrace->aPC.rbegin(); it != pTrace->aPC.rend(); ++it)
      aPC.push_back((U32)*it);
  }

  std::vector<TEST_INSN> aInsn;
  std::vector<U32> aPC; // oldest first
};

TEST_F(InstTraceTest, ReadPCsEqualTheBoardsStepsAndStepiUnderQemuOutsideItBlocks) {
  const U32 Main = TEST_Sym(m_Elf, "main"), End = TEST_Sym(m_Elf, "test_done");
  ASSERT_GT(aPC.size(), 500u);
  EXPECT_EQ(aPC.front(), Main);
  ASSERT_EQ(pTrace->aTS.size(), aPC.size());
  const std::set<U32> ItAddrs = _ItBlockAddrs(aInsn);
  ASSERT_FALSE(ItAddrs.empty());
  const std::vector<U32> Traced = _WithoutItBlocks(aPC, ItAddrs);

  // The board's own record: single steps from main after a reset.
  std::vector<U32> aStep;
  _Locked([&] { return YELKINARM_Reset(); });
  _RunTo(Main);
  _Locked([&] {
    aStep.push_back(TEST_Reg(YELKINSIM_REG_PC));
    while (aStep.back() != End && aStep.size() < 4 * aPC.size()) {
      EXPECT_EQ(YELKINARM_Step(), 0);
      aStep.push_back(TEST_Reg(YELKINSIM_REG_PC));
    }
    return 0;
  });
  // The trace holds executed instructions: the BKPT at test_done stops the core before it.
  ASSERT_EQ(aStep.back(), End);
  aStep.pop_back();
  EXPECT_EQ(Traced, _WithoutItBlocks(aStep, ItAddrs));

  std::string Why;
  const std::vector<U32> aQemu = _QemuSteps(TEST_FirmwarePath(kTraceElf), Main, End, &Why);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End);
  EXPECT_EQ(Traced, _WithoutItBlocks({aQemu.begin(), aQemu.end() - 1}, ItAddrs));
}

TEST_F(InstTraceTest, TimeStampsFallByTheCostModelAndFetchCountersEqualTheLoopCounts) {
  const std::vector<YELKIN_STRACE_TIMESTAMP_INFO>& aTS = pTrace->aTS;
  ASSERT_EQ(aTS.size(), pTrace->aPC.size());
  for (size_t i = 1; i < aTS.size(); i++)
    ASSERT_LT(aTS[i].Cycles, aTS[i - 1].Cycles) << i;
  for (const char* sLoop : {"loop_plain", "loop_mem"}) {
    SCOPED_TRACE(sLoop);
    const U32 Body = TEST_Sym(m_Elf, std::string(sLoop) + "_body");
    const U32 End = TEST_Sym(m_Elf, std::string(sLoop) + "_end");
    const U32 Count =
        _Locked([&] { return TEST_Read32(TEST_Sym(m_Elf, std::string(sLoop) + "_count")); });
    std::vector<U64> aStamp; // newest first
    for (size_t i = 0; i < aTS.size(); i++) {
      if (pTrace->aPC[i] == Body) aStamp.push_back(aTS[i].Cycles);
    }
    ASSERT_EQ(aStamp.size(), Count);
    const U64 Cost = _LoopCost(aInsn, Body, End);
    for (size_t k = 1; k < aStamp.size(); k++)
      EXPECT_EQ(aStamp[k - 1] - aStamp[k], Cost) << k;

    const U64 aRange[2] = {Body, End};
    ASSERT_TRUE(_Await(pDevice->ReadSimpleTraceInstStatsAsync(1, aRange), JT_READ_INST_STATS));
    ASSERT_EQ(pTrace->aFetch.size(), (End - Body) / 2);
    for (const TEST_INSN& i : aInsn) {
      if (i.Addr >= Body && i.Addr < End) {
        EXPECT_EQ(pTrace->aFetch[(i.Addr - Body) / 2], Count);
      }
    }
    EXPECT_EQ(pTrace->FetchTotal, aPC.size() + pTrace->SkipTotal); // skips were fetched
  }
}

TEST_F(InstTraceTest, StatisticsOfSixteenBytesAskForEighteenEntriesAndGiveEightCounters) {
  CProbeRecorder Rec;
  const U64 aRange[2] = {0x1000, 0x1010};
  ASSERT_TRUE(_Await(pDevice->ReadSimpleTraceInstStatsAsync(1, aRange), JT_READ_INST_STATS));
  EXPECT_EQ(Rec.Calls(),
            (std::vector<std::string>{"YELKIN_STRACE_GetInstStats(ptr, 0x1000, 0x12, 0x8, 0x9)"}));
  EXPECT_EQ(pTrace->aFetch.size(), 8u);
  EXPECT_EQ(pTrace->aSkip.size(), 8u);
}

TEST_F(InstTraceTest, SWORefusesWhileTheInstructionTraceRunsAndStopEndsIt) {
  const char* sExclusive = "SWO trace cannot be used in conjunction with instruction trace";
  EXPECT_FALSE(_Await(pDevice->StartSWOTraceAsync(kMeasuredHz, 0), JT_START_SWO_TRACE));
  EXPECT_STREQ(pDevice->GetErrorMsg(CDevice::ERR_MSG_SWO), sExclusive);
  EXPECT_TRUE(_Await(pDevice->StopSimpleInstTraceAsync(), JT_STOP_SIMPLE_TRACE));
  EXPECT_FALSE(pDevice->GetTraceState().IsInstTraceStarted.load());
  EXPECT_FALSE(_Await(pDevice->ReadSimpleInstTraceAsync(false), JT_READ_SIMPLE_TRACE));
  EXPECT_TRUE(HasText("ReadSimpleInstTrace: instruction trace not started"));
  // A flush restarts a trace that ran once and stops it again.
  CProbeRecorder Rec;
  EXPECT_TRUE(_Await(pDevice->FlushSimpleInstTraceBufferAsync(), JT_FLUSH_STRACE_BUFFER));
  EXPECT_EQ(Rec.Calls(), (std::vector<std::string>{"YELKIN_STRACE_Stop()", "YELKIN_STRACE_Start()",
                                                   "YELKIN_STRACE_Stop()"}));
}

TEST_F(TraceDeviceTest, FailedStartThroughThePinsRemovesTheSourceUntilReconnection) {
  _ConnectAndLoad(kTraceElf);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  PROBE_API Api = *PROBE_GetLibraryAPI();
  Api.YELKIN_STRACE_Start = [] { return (int)YELKIN_ERR_FAILED; };
  PROBE_SetAPI(&Api);
  EXPECT_FALSE(_Await(pDevice->StartSimpleInstTraceAsync(), JT_START_SIMPLE_TRACE));
  ASSERT_TRUE(PumpUntil([&] { return pTrace->aStartFailed.size() == 2; }));
  EXPECT_EQ(pTrace->aStartFailed, (std::vector<std::pair<I32, I32>>{{4, 0}, {6, 0}}));
  EXPECT_FALSE(pDevice->GetTraceState().aTraceSourceCapability[0].load());
  EXPECT_FALSE(pDevice->GetTraceState().aTraceSourceCapability[2].load());
  PROBE_SetAPI(nullptr);
  EXPECT_FALSE(_Await(pDevice->StartSimpleInstTraceAsync(), JT_START_SIMPLE_TRACE));
  EXPECT_STREQ(pDevice->GetErrorMsg(CDevice::ERR_MSG_INST_TRACE),
               "hardware does not support tracing via trace pins");
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  EXPECT_TRUE(_Await(pDevice->StartSimpleInstTraceAsync(), JT_START_SIMPLE_TRACE));
}

// The delays: no command at their default; the list form once a used line differs; the
// short form once when they return. Port width and source commands go whole.
TEST_F(TraceDeviceTest, ConfigurationSendsTheSampleAdjustOnlyAroundChangedDelays) {
  _ConnectAndLoad(kTraceElf);
  SYSVAR_SetInt(VAR_TRACE_PORT_WIDTH, 2);
  const auto Apply = [&] {
    CProbeRecorder Rec;
    _Locked([&] { return pDevice->ApplySimpleInstTraceConfig(); });
    std::vector<std::string> a;
    for (const std::string& s : Rec.Calls()) {
      if (s.find("TraceSampleAdjust") != std::string::npos) a.push_back(s);
    }
    EXPECT_EQ(Rec.Calls().front(), "YELKIN_STRACE_Config(\"PortWidth=2\")");
    return a;
  };
  const std::string Tail = ", ptr, " + std::to_string((int)CDevice::CMD_REPLY_SIZE) + ")";
  EXPECT_TRUE(Apply().empty());
  SYSVAR_SetInt(VAR_TRACE_PORT_DELAY_1, 1500);
  EXPECT_EQ(Apply(), (std::vector<std::string>{"YELKINARM_ExecCommand(\"TraceSampleAdjust TD0 = "
                                               "2000 TD1 = 1500 \"" +
                                               Tail}));
  SYSVAR_SetInt(VAR_TRACE_PORT_DELAY_1, 2000);
  EXPECT_EQ(Apply(), (std::vector<std::string>{
                         "YELKINARM_ExecCommand(\"TraceSampleAdjust TD = 2000\"" + Tail}));
  EXPECT_TRUE(Apply().empty());
  SYSVAR_SetInt(VAR_TRACE_PORT_DELAY_3, 1000); // line 3 is not used by a 2-bit port
  EXPECT_TRUE(Apply().empty());
}

TEST(TraceCommands, TextsOfTheSampleAdjustAndTheTraceCacheRead) {
  const I32 aEqual[4] = {2000, 2000, 2000, 2000}, aMixed[4] = {1, 2, 3, -4};
  EXPECT_EQ(CDevice::GetTraceSampleAdjustCmd(aEqual, 4), "TraceSampleAdjust TD = 2000");
  EXPECT_EQ(CDevice::GetTraceSampleAdjustCmd(aMixed, 4),
            "TraceSampleAdjust TD0 = 1 TD1 = 2 TD2 = 3 TD3 = -4");
  EXPECT_EQ(CDevice::GetTraceSampleAdjustCmd(aMixed, 1), "TraceSampleAdjust TD = 1");
  EXPECT_EQ(CDevice::GetReadIntoTraceCacheCmd(0x1000, 0x10), "ReadIntoTraceCache 0x00001000 0x10");
  EXPECT_EQ(CDevice::GetReadIntoTraceCacheCmd(0xFFFFFFF0u, 0x12345),
            "ReadIntoTraceCache 0xFFFFFFF0 0x12345");
}

TEST_F(TraceDeviceTest, ErrorTextsKeepTheirFirst2047Characters) {
  const std::string Long(3000, 'e');
  pDevice->SetErrorMsg(CDevice::ERR_MSG_STREAMING_TRACE, Long.c_str());
  EXPECT_EQ(std::string(pDevice->GetErrorMsg(CDevice::ERR_MSG_STREAMING_TRACE)),
            Long.substr(0, 2047));
  pDevice->SetErrorMsg(7, "ignored");
  EXPECT_STREQ(pDevice->GetErrorMsg(7), "");
}

// itm.c writes its port-0 text while SWO captures it.
TEST_F(TraceDeviceTest, SWOCarriesExactlyThePort0TextOnceTheClockIsKnown) {
  _ConnectAndLoad(kItmElf);
  ASSERT_TRUE(pDevice->GetSWOCapability());
  EXPECT_FALSE(_Await(pDevice->StartSWOTraceAsync(0, 0), JT_START_SWO_TRACE));
  EXPECT_STREQ(pDevice->GetErrorMsg(CDevice::ERR_MSG_SWO),
               "SWO trace cannot be started: invalid core frequency");
  ASSERT_TRUE(_Await(pDevice->MeasureCoreSpeedAsync(), JT_MEASURE_CORE_SPEED));
  EXPECT_EQ(pTrace->MeasuredHz, (I32)kMeasuredHz);
  ASSERT_TRUE(_Await(pDevice->GetCompatibleSWOSpeedsAsync(0), JT_SWO_GET_COMPAT_SPEEDS));
  ASSERT_NE(pTrace->aSpeed[0], 0u);
  for (size_t i = 1; i < pTrace->aSpeed.size() && pTrace->aSpeed[i] != 0; i++) {
    EXPECT_LT(pTrace->aSpeed[i], pTrace->aSpeed[i - 1]); // fastest first
  }
  ASSERT_TRUE(_Await(pDevice->StartSWOTraceAsync(0, 0), JT_START_SWO_TRACE));
  _RunToEnd();
  do {
    ASSERT_TRUE(_Await(pDevice->ReadSWOTraceAsync(), JT_READ_SWO_TRACE));
  } while (pTrace->LastSwoRead > 0);
  EXPECT_EQ(pTrace->Swo, "ITM port 0: hello, SWO\nport 0 again\n");

  U8 acData[CDevice::MAX_SWO_READ + 1];
  EXPECT_EQ(_Locked([&] { return pDevice->ReadSWOTrace(0, CDevice::MAX_SWO_READ + 1, acData); }),
            -1);
  EXPECT_TRUE(PumpUntil([&] { return HasText("ReadSWOTrace: invalid read request size"); }));
  // SWO and the instruction trace exclude each other.
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_SWO);
  EXPECT_FALSE(_Await(pDevice->FlushSimpleInstTraceBufferAsync(), JT_FLUSH_STRACE_BUFFER));
  EXPECT_STREQ(pDevice->GetErrorMsg(CDevice::ERR_MSG_INST_TRACE),
               "Instruction trace cannot be used while SWO trace is active");
  EXPECT_TRUE(_Await(pDevice->StopSWOTraceAsync(), JT_STOP_SWO_TRACE));
  EXPECT_FALSE(pDevice->GetTraceState().IsSWOStarted.load());
  EXPECT_FALSE(_Await(pDevice->ReadSWOTraceAsync(), JT_READ_SWO_TRACE));
  EXPECT_TRUE(HasText("ReadSWOTrace: SWO trace not started"));
}

TEST_F(TraceDeviceTest, ClockMeasurementNeedsAHaltedCore) {
  _ConnectAndLoad(kItmElf);
  EXPECT_TRUE(_Await(pDevice->MeasureCoreSpeedAsync(), JT_MEASURE_CORE_SPEED));
  DEVICE_PEEK::RAMAddr(pDevice).store(~0ULL);
  EXPECT_FALSE(_Await(pDevice->MeasureCoreSpeedAsync(), JT_MEASURE_CORE_SPEED));
  EXPECT_STREQ(pDevice->GetErrorMsg(CDevice::ERR_MSG_SWO), "MeasureCoreSpeed: invalid RAM address");
  DEVICE_PEEK::RAMAddr(pDevice).store(0);
  Pump(60); // the halt query answers the probe at most every 50 ms
  EXPECT_FALSE(_Await(pDevice->MeasureCoreSpeedAsync(), JT_MEASURE_CORE_SPEED));
  EXPECT_STREQ(pDevice->GetErrorMsg(CDevice::ERR_MSG_SWO), "could not determine core frequency");
}

} // namespace
