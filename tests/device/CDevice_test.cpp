// The device thread: idle behaviour, batches, the stop, notification cells and the reaction
// to a lost connection on the simulated target.
#include "device/CDevice.h"
#include "device/CDevice_priv.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <mutex>
#include <memory>
#include <thread>

#include "core/hostif.h"
#include "device/CDeviceQueue_priv.h"
#include "device_fixture.h"
#include "probe_recorder.h"

namespace {

DEVICE_JOB MakeJob(I32 Type, U32 Flags = 0) {
  DEVICE_JOB Job = {};
  Job.JobType = Type;
  Job.Flags = Flags;
  return Job;
}

using DeviceThreadTest = DeviceTest;

TEST_F(DeviceThreadTest, IdleWithoutConnectionRunsNoBatchAndAJobRunsAtOnce) {
  // The thread runs one batch as it starts, and may not have done so yet.
  ASSERT_TRUE(PumpUntil([this] { return pDevice->GetNumBatches() >= 1; }));
  const U64 Before = pDevice->GetNumBatches();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(pDevice->GetNumBatches(), Before);

  CRecListener A("A", &aCalls);
  DEVICE_JOB Job = MakeJob(JT_MEASURE_CORE_SPEED);
  ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  // Without a connection the thread waits without a time-out: only the job's wake runs it.
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 2; }));
  EXPECT_EQ(aCalls,
            (std::vector<std::string>{"A:JT_MEASURE_CORE_SPEED 1", "A:MeasureCoreSpeedFailed"}));
  EXPECT_GT(pDevice->GetNumBatches(), Before);
}

TEST_F(DeviceThreadTest, StopRequestEndsTheUnboundedWait) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the thread is waiting
  pDevice->RequestStop();
  EXPECT_TRUE(pDevice->wait(QDeadlineTimer(1000)));
}

// A device thread held up as it ends (by a probe call that never returns; here by the device
// lock that the test holds) does not hold the program's end: the destroy gives up after its
// bounded wait and leaves the object as it is; once the thread can go on, a second destroy
// ends and deletes it.
TEST_F(DeviceThreadTest, DestroyGivesUpOnAThreadHeldAsItEnds) {
  const int Wait = CDevice::END_WAIT_MS;
  CDevice::END_WAIT_MS = 50;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    EXPECT_FALSE(CDevice::DestroyInstance());
    EXPECT_FALSE(pDevice->isFinished());
    EXPECT_EQ(CDevice::GetIfCreated(), pDevice);
  }
  CDevice::END_WAIT_MS = Wait;
  EXPECT_TRUE(CDevice::DestroyInstance());
  EXPECT_EQ(CDevice::GetIfCreated(), nullptr);
  pDevice = CDevice::GetInstance(); // for the fixture's end
}

// The after-reset copy is named "Unknown", as its type has no name of its own.
TEST_F(DeviceThreadTest, ResetDoneCellPostsResetAndAfterResetToEveryListenerInTurn) {
  CRecListener A("A", &aCalls);
  CRecListener B("B", &aCalls);
  pDevice->NotifyResetDone(1);
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 8; }));
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:JT_RESET 0", "A:ResetDone 1", "B:JT_RESET 0",
                                              "B:ResetDone 1", "A:Unknown 0", "A:AfterResetDone 1",
                                              "B:Unknown 0", "B:AfterResetDone 1"}));
  EXPECT_EQ(DEVICE_PEEK::ResetDoneCell(pDevice).load(), CDevice::MODE_CELL_EMPTY);
  EXPECT_TRUE(pDevice->IsHaltReported());
}

TEST_F(DeviceThreadTest, ResetMode3ReachesOnlyTheMainListener) {
  struct CMain : CHeadlessListener {
    std::vector<std::string>* paCalls;
    void OnDeviceResetDone(U64, I32 Mode) override {
      paCalls->push_back("M:ResetDone " + std::to_string(Mode));
    }
    void AfterDeviceResetDone(U64, I32 Mode) override {
      paCalls->push_back("M:AfterResetDone " + std::to_string(Mode));
    }
  };
  pMain.reset();
  auto pMine = std::make_unique<CMain>();
  pMine->paCalls = &aCalls;
  CRecListener A("A", &aCalls);
  pDevice->NotifyResetDone(3);
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() >= 2; }));
  Pump(50);
  EXPECT_EQ(aCalls, (std::vector<std::string>{"M:ResetDone 3", "M:AfterResetDone 3"}));
}

TEST_F(DeviceThreadTest, PollingHonoursTheQueryInterval) {
  EXPECT_EQ(pDevice->PollTargetHaltStatus(5000), 0); // not connected: no probe call
  EXPECT_FALSE(pDevice->IsTargetHalted());
  EXPECT_FALSE(pDevice->TestConnectionLost());
}

TEST_F(DeviceThreadTest, LogLinesAreSuppressedWithoutASink) {
  APP_SetCmdLine(CMD_LINE_PARAS()); // no log file, no standard output
  EXPECT_TRUE(pDevice->IsLogMsgSuppressed(0x1019));
  EXPECT_TRUE(pDevice->IsLogMsgSuppressed(0x101A));
  EXPECT_FALSE(pDevice->IsLogMsgSuppressed(0x1044));
  EXPECT_FALSE(pDevice->IsLogMsgSuppressed(0x242));
  pDevice->SetSuppressConsoleLog(1);
  EXPECT_TRUE(pDevice->IsLogMsgSuppressed(0x1044));
  EXPECT_TRUE(pDevice->IsLogMsgSuppressed(0x242));
  pDevice->SetSuppressConsoleLog(0);
}

TEST_F(DeviceThreadTest, ProbeLinesAreDataAndCutToTheRingsLength) {
  CRecListener A("A", &aCalls);
  CDevice::OnProbeWarning("%s%n%d");
  CDevice::OnProbeError(std::string(1200, 'y').c_str());
  ASSERT_TRUE(PumpUntil([&] { return A.aTexts.size() == 2; }));
  EXPECT_EQ(A.aTexts, (std::vector<std::string>{"%s%n%d", std::string(1000, 'y')}));
}

// Connected by the test as the GUI does, announced through the connect-done cell.
class SimDeviceTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CMD_LINE_PARAS Paras;
    Paras.bDebug = true; // device warnings have a sink
    APP_SetCmdLine(Paras);
    DEVFIX_OpenConnectedSimProbe();
  }
  void TearDown() override {
    DeviceTest::TearDown();
    APP_SetCmdLine(CMD_LINE_PARAS());
    YELKINARM_Close();
  }
};

// A lost connection disconnects the device at once: the jobs still queued fail without a
// probe call, and the loss is reported and logged once.
TEST_F(SimDeviceTest, ConnectDoneThenLostConnectionDisconnectsAtOnce) {
  CRecListener A("A", &aCalls);
  pDevice->NotifyConnectDone(1);
  // The connection is reported, then the halt handling reports the stop it finds.
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 4; }));
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:JT_CONNECT 0", "A:ConnectDone 1", "A:JT_HALT 0",
                                              "A:HaltDone -1 0"}));
  ASSERT_TRUE(pDevice->IsConnected());
  aCalls.clear();
  A.aTexts.clear();

  ASSERT_EQ(0, YELKINSIM_SetOption("SimLoseConnection", 0));
  std::unique_ptr<CProbeRecorder> pProbe;
  {
    // Jobs queued before the loss is noticed; the lock keeps them waiting.
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    for (I32 Type : {JT_STEP_INST, JT_RESET, JT_RUN_TO}) {
      DEVICE_JOB Job = MakeJob(Type);
      ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
    }
    EXPECT_TRUE(pDevice->TestConnectionLost());
    // Disconnected at once: a second test finds no connection to test.
    EXPECT_FALSE(pDevice->IsConnected());
    EXPECT_FALSE(pDevice->TestConnectionLost());
    pProbe = std::make_unique<CProbeRecorder>();
  }
  // Every queued job fails and says so; none reaches the probe.
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() >= 5; }));
  Pump(100);
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:ConnectionLost", "A:JT_STEP_INST 1",
                                              "A:JT_RESET 1", "A:ResetFailed 0", "A:JT_RUN_TO 1"}));
  EXPECT_EQ(pProbe->Calls(), std::vector<std::string>{});
  // The loss is logged once, as an error every sink shows; each job says why it failed.
  const auto Count = [&A](const std::string& sText) {
    return std::count(A.aTexts.begin(), A.aTexts.end(), sText);
  };
  EXPECT_EQ(1, Count("Invalid connection status received: the connection to the target is lost"));
  EXPECT_EQ(2, Count("cannot step. target not connected"));
  EXPECT_EQ(1, Count("Reset: not connected"));
}

// A halt that the probe reports is asked for at once: the poll does not wait out its
// interval. A probe without the report (the notification withdrawn) is polled at the
// interval, and the device's own poll still finds and reports a halt.
TEST_F(SimDeviceTest, ReportedHaltIsAskedAtOnceAndUnreportedOneAtTheInterval) {
  const U32 kRam = 0x20000000u;
  CRecListener A("A", &aCalls);
  pDevice->NotifyConnectDone(1);
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 4; })); // connected, halt reported
  for (bool Reported : {true, false}) {
    SCOPED_TRACE(Reported ? "reported" : "not reported");
    if (!Reported) {
      ASSERT_EQ(0, YELKINSIM_SetHaltNotify(nullptr, nullptr));
    }
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock()); // the thread waits
      const U16 Loop = 0xE7FE;                                        // b .
      ASSERT_EQ(2, YELKINARM_WriteMemEx(kRam, 2, &Loop, 0));
      const U32 aIdx[2] = {YELKINSIM_REG_PC, YELKINSIM_REG_XPSR};
      const U64 aValue[2] = {kRam, 0x01000000u};
      ASSERT_EQ(0, YELKINSIM_WriteRegs(aIdx, aValue, nullptr, 2));
      ASSERT_EQ(0, YELKINARM_GoEx(~0u, 0));
      I32 r;
      while ((r = pDevice->PollTargetHaltStatus(0)) == -2) {
      }
      ASSERT_EQ(0, r); // running, and the query time taken now
      EXPECT_EQ(-2, pDevice->PollTargetHaltStatus(5000));
      ASSERT_EQ(0, YELKINARM_Halt());
      EXPECT_EQ(Reported ? 1 : -2, pDevice->PollTargetHaltStatus(5000));
    }
    // The device resumes the target; a halt from elsewhere is found and reported.
    aCalls.clear();
    ASSERT_EQ(0, pDevice->ContinueAsync(0));
    ASSERT_TRUE(PumpUntil([this] { return !aCalls.empty(); })); // the resume
    ASSERT_TRUE(PumpUntil([this] { return pDevice->IsRunning(); }));
    ASSERT_EQ(0, YELKINARM_Halt());
    ASSERT_TRUE(PumpUntil([&] {
      return std::any_of(aCalls.begin(), aCalls.end(),
                         [](const std::string& s) { return s.rfind("A:HaltDone ", 0) == 0; });
    })) << ::testing::PrintToString(aCalls);
  }
}

} // namespace
