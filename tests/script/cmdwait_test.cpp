// The command waits against the device layer and the simulated target.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include "../device/device_fixture.h"
#include "action_fixture.h"
#include "core/hostif.h"
#include "core/util.h"
#include "device/CDeviceQueue_priv.h"
#include "device/CDevice_priv.h"
#include "device/devjob.h"
#include "device/targettogui_priv.h"
#include "device/devsession.h"
#include "script/cmdwait.h"

namespace {

class CmdWaitTest : public ::testing::Test {
protected:
  void SetUp() override {
    APP_SetGuiThread();
    DEVSESSION_SetAppExiting(false);
    DEVSESSION_SetStartupComplete(0);
    pMain = std::make_unique<CHeadlessListener>();
    pDevice = CDevice::GetInstance();
    ASSERT_TRUE(_PumpUntil([this] { return pDevice->IsStarted(); }));
  }
  void TearDown() override {
    CDevice::DestroyInstance();
    pMain.reset();
    CMDWAIT_SetBpWinIsUpdatingFunc(nullptr);
    DEVSESSION_SetAppExiting(false);
    YELKINARM_Close();
  }

  // Connects to the simulated target as the GUI does, announced through the connect cell.
  void Connect() {
    DEVFIX_OpenConnectedSimProbe();
    ASSERT_FALSE(HasFatalFailure());
    pDevice->NotifyConnectDone(1);
    ASSERT_TRUE(_PumpUntil([this] { return pDevice->IsConnected(); }));
    // The halt handling reports the stop it finds after the connection.
    ASSERT_TRUE(_PumpUntil([this] { return pDevice->IsHaltReported(); }));
  }

  bool _PumpUntil(const std::function<bool()>& Done) {
    QElapsedTimer Timer;
    Timer.start();
    while (!Done() && !Timer.hasExpired(20000))
      QCoreApplication::processEvents();
    return Done();
  }

  CActionFixture Fix{false}; // also the application object
  CDevice* pDevice = nullptr;
  std::unique_ptr<CHeadlessListener> pMain;
  std::vector<std::string> aCalls;
};

bool _HasCall(const std::vector<std::string>& aCalls, const std::string& Prefix) {
  return std::any_of(aCalls.begin(), aCalls.end(),
                     [&](const std::string& s) { return s.rfind(Prefix, 0) == 0; });
}

} // namespace

TEST_F(CmdWaitTest, JobWaitReturnsAfterTheCompletionReachedTheListeners) {
  Connect();
  CRecListener A("A", &aCalls);
  DEVSESSION_SetDataManager(&A); // memory reads go to the data manager alone
  Fix.OnRun = [this](int Id) {
    if (Id != FIX_TARGET_READ_MEMORY) return;
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock()); // the job stays queued
    DEVICE_JOB Job{};
    Job.JobType = JT_READ_MEM;
    Job.Para0 = 0x20000000;
    Job.Para1 = 4;
    ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  };
  for (int Pass = 0; Pass < 3; Pass++) {
    aCalls.clear();
    ASSERT_EQ(ACTION_ExecuteFromScript(FIX_TARGET_READ_MEMORY, "0x20000000", 4), 0);
    EXPECT_FALSE(_HasCall(aCalls, "A:JT_READ_MEM"));
    const int SeqNo = _ScheduleJobAndWait(JT_READ_MEM, false);
    EXPECT_GE(SeqNo, 1); // numbers start at 1
    EXPECT_TRUE(_HasCall(aCalls, "A:JT_READ_MEM")) << "pass " << Pass;
  }
  // No such job queued or running: the device wait answers 1, the drain ends at an empty ring.
  EXPECT_EQ(_ScheduleJobAndWait(JT_ERASE_CHIP, false), 1);
  DEVSESSION_SetDataManager(nullptr);
}

TEST_F(CmdWaitTest, JobWaitStopsRightAfterTheAwaitedCompletion) {
  CRecListener A("A", &aCalls);
  // No erase job is queued, so the device wait answers 1; a completion with that number
  // stands in the event ring before a log line. The dispatch frees the record, so the
  // number must have been read before.
  DEVICE_JOB* pRec =
      DEVQUEUE_PEEK::CompletionSlot(DEVICE_PEEK::Queue(pDevice), CDeviceQueue::RING_SIZE - 1);
  *pRec = DEVICE_JOB{};
  pRec->JobType = JT_ERASE_CHIP;
  pRec->SeqNo = 1;
  ASSERT_EQ(TargetToGUI_PutEvent(DE_JOB_PROCESSED, (U64)(uintptr_t)pRec, 0), 0);
  ASSERT_EQ(TargetToGUI_PostLogMsg("after", 0x1041), 0);
  EXPECT_EQ(_ScheduleJobAndWait(JT_ERASE_CHIP, false), 1);
  EXPECT_TRUE(_HasCall(aCalls, "A:JT_ERASE_CHIP"));
  EXPECT_TRUE(A.aTexts.empty());
  ASSERT_TRUE(_PumpUntil([&] { return !A.aTexts.empty(); }));
  EXPECT_EQ(A.aTexts, std::vector<std::string>{"after"});
}

TEST_F(CmdWaitTest, HaltWaitAnswersAtOnceWhenNotConnected) {
  ASSERT_FALSE(pDevice->IsConnected());
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_TRUE(_WaitForTargetHaltedOrTO());
  EXPECT_LT(Timer.elapsed(), CMDWAIT_HALT_TIMEOUT_MS);
}

TEST_F(CmdWaitTest, HaltWaitTimesOutWhileTheTargetRuns) {
  Connect();
  DEVICE_PEEK::IsHaltReported(pDevice).store(false); // running
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(_WaitForTargetHaltedOrTO());
  EXPECT_GE(Timer.elapsed(), CMDWAIT_HALT_TIMEOUT_MS);
  DEVICE_PEEK::IsHaltReported(pDevice).store(true);
  EXPECT_TRUE(_WaitForTargetHaltedOrTO());
}

TEST_F(CmdWaitTest, StartupWaitEndsOnCompletionOrExit) {
  EXPECT_FALSE(_IsDebugSessionStartupPending()); // not connected, nothing queued
  EXPECT_EQ(_WaitForDebugSessionStartupCompletion(), 0);
  Connect();
  EXPECT_TRUE(_IsDebugSessionStartupPending());
  QTimer::singleShot(20, [] { DEVSESSION_SetStartupComplete(1); });
  EXPECT_EQ(_WaitForDebugSessionStartupCompletion(), 0);

  DEVSESSION_SetStartupComplete(0);
  QTimer::singleShot(20, [] { DEVSESSION_SetAppExiting(true); });
  EXPECT_EQ(_WaitForDebugSessionStartupCompletion(), -1);
  EXPECT_FALSE(_IsDebugSessionStartupPending());
}

TEST_F(CmdWaitTest, BreakpointWindowWaitEndsOnUpdateOrExit) {
  static bool s_bUpdating;
  s_bUpdating = true;
  CMDWAIT_SetBpWinIsUpdatingFunc([] { return s_bUpdating; });
  QTimer::singleShot(20, [] { s_bUpdating = false; });
  EXPECT_TRUE(_WaitForBpWinUpdateComplete());

  s_bUpdating = true;
  QTimer::singleShot(20, [] { DEVSESSION_SetAppExiting(true); });
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(_WaitForBpWinUpdateComplete());
  EXPECT_LT(Timer.elapsed(), CMDWAIT_BPWIN_TIMEOUT_MS);

  // The halt wait ends on exit too, before its time-out.
  Connect();
  DEVICE_PEEK::IsHaltReported(pDevice).store(false);
  EXPECT_FALSE(_WaitForTargetHaltedOrTO());
}

// A hook that runs inside the delivery of a device event (the start-up completion runs the
// project's OnStartupComplete there) and sets a breakpoint: the event timer does not fire
// again while the hook runs, and the wait still ends once the device has answered.
TEST_F(CmdWaitTest, BreakpointWaitInsideAnEventEndsWithTheCompletion) {
  Connect();
  static I32 s_Pending;
  s_Pending = 0;
  CMDWAIT_SetBpWinIsUpdatingFunc([] { return s_Pending > 0; });
  struct CHook : CDeviceEventListener {
    void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
      CDeviceEventListener::OnDeviceJobProcessed(pJob);
      if (pJob->JobType != JT_SET_BP) return;
      s_Pending--;
      if (NumWaits++ > 0) return;
      s_Pending++;
      ASSERT_GE(CDevice::GetInstance()->SetBreakpointAsync(0x104, BP_STATE_ON, BP_TYPE_ANY), 0);
      QElapsedTimer Timer;
      Timer.start();
      Done = _WaitForBpWinUpdateComplete();
      Ms = Timer.elapsed();
    }
    int NumWaits = 0;
    bool Done = false;
    qint64 Ms = -1;
  } Hook;
  s_Pending++;
  ASSERT_GE(pDevice->SetBreakpointAsync(0x100, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_TRUE(_PumpUntil([&] { return Hook.Ms >= 0; }));
  EXPECT_TRUE(Hook.Done);
  EXPECT_EQ(0, s_Pending);
  EXPECT_LT(Hook.Ms, CMDWAIT_BPWIN_TIMEOUT_MS);
}
