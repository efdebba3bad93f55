// The event ring: refusal when full, texts, immediate announcements, staleness and draining.
#include "device/targettogui.h"

#include <algorithm>
#include <thread>

#include <QEvent>
#include <QMetaObject>

#include "device/CDeviceEventWorker.h"
#include "device/CDevice_priv.h"
#include "device/targettogui_priv.h"
#include "device_fixture.h"

namespace {

using EventRingTest = DeviceTest;

TEST_F(EventRingTest, FullRingRefusesTheNextEventAndFreesAJobEvent) {
  CRecListener A("A", &aCalls);
  for (int i = 0; i < TARGETTOGUI_RING_SIZE; i++)
    ASSERT_EQ(TargetToGUI_PostProgressValue(i), 0);
  EXPECT_EQ(TargetToGUI_PostEndProgress(), -1);
  EXPECT_EQ(CountMessages("TargetToGUI event queue full. job not inserted"), 1);

  // The device thread's completion finds the ring full: its record is freed, not leaked.
  const U64 Freed = DEVICE_PEEK::Queue(pDevice)->NumFreedJobs.load();
  DEVICE_JOB Job = {};
  Job.JobType = JT_MEASURE_CORE_SPEED;
  ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  // No events are taken meanwhile, so the ring stays full.
  for (int i = 0; i < 5000 && DEVICE_PEEK::Queue(pDevice)->NumFreedJobs.load() != Freed + 1; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(DEVICE_PEEK::Queue(pDevice)->NumFreedJobs.load(), Freed + 1);
  EXPECT_EQ(CountMessages("TargetToGUI event queue full. job not inserted"), 2);
  // (after the completion's wait for room ran out)
  while (TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH) > 0) {
  }
  ASSERT_EQ(aCalls.size(), (size_t)TARGETTOGUI_RING_SIZE);
  EXPECT_EQ(aCalls.back(), "A:ProgressValue 9999");
}

// A completion that finds the ring full waits for room a while: taking events meanwhile lets it
// in, so the listeners still learn of the job.
TEST_F(EventRingTest, ACompletionWaitsForRoomInAFullRing) {
  CRecListener A("A", &aCalls);
  for (int i = 0; i < TARGETTOGUI_RING_SIZE; i++)
    ASSERT_EQ(TargetToGUI_PostProgressValue(i), 0);
  const U64 Freed = DEVICE_PEEK::Queue(pDevice)->NumFreedJobs.load();
  DEVICE_JOB Job = {};
  Job.JobType = JT_MEASURE_CORE_SPEED;
  ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(DEVICE_PEEK::Queue(pDevice)->NumFreedJobs.load(), Freed) << "not dropped yet";
  ASSERT_TRUE(PumpUntil([&] {
    TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH);
    return !aCalls.empty() && aCalls.back().rfind("A:MeasureCoreSpeed", 0) == 0;
  })) << (aCalls.empty() ? std::string() : aCalls.back());
  EXPECT_EQ(CountMessages("TargetToGUI event queue full. job not inserted"), 0);
}

TEST_F(EventRingTest, TextsArriveWholeCutAndNeverOverwritten) {
  CRecListener A("A", &aCalls);
  std::thread Poster([] {
    TargetToGUI_PostLogMsg(std::string(1500, 'x').c_str(), 0x1019);
    TargetToGUI_PostStatusMsg(nullptr);
    // More texts than the old text ring held, none taken in between.
    for (int i = 0; i < 1500; i++)
      TargetToGUI_PostLogMsg(("line %s " + std::to_string(i)).c_str(), 0x1019);
  });
  Poster.join();
  ASSERT_TRUE(PumpUntil([&] { return A.aTexts.size() == 1502; }));
  EXPECT_EQ(A.aTexts[0], std::string(1000, 'x'));
  EXPECT_EQ(A.aTexts[1], "");
  for (int i = 0; i < 1500; i++)
    ASSERT_EQ(A.aTexts[2 + i], "line %s " + std::to_string(i));
}

TEST_F(EventRingTest, AnnouncementIsImmediateOnTheGuiThreadAndQueuedElsewhere) {
  CRecListener A("A", &aCalls);
  TargetToGUI_PostAboutToStep();
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:AboutToStep"}));
  std::thread([] { TargetToGUI_PostAboutToStep(); }).join();
  EXPECT_EQ(aCalls.size(), 1u);
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 2; }));
}

TEST_F(EventRingTest, StaleHaltIsSkippedWithTheDebugLine) {
  CRecListener A("A", &aCalls);
  pDevice->_PostInternalJob(JT_HALT, DEVJOB_STATUS_DONE, 0, 0x1234, 0);
  ASSERT_TRUE(PumpUntil([this] { return CountMessages("Skipping job event JT_HALT") == 1; }));
  Pump(20);
  EXPECT_TRUE(aCalls.empty());
}

// A trace start taken after its session ended (the disconnect queued behind it) reaches no
// listener: they would start the trace reads and warn about a program that may be closed by
// then. Taken while connected, it reaches them.
TEST_F(EventRingTest, TraceStartIsStaleOnceDisconnected) {
  CRecListener A("A", &aCalls);
  ASSERT_FALSE(pDevice->IsConnected());
  pDevice->_PostInternalJob(JT_START_SIMPLE_TRACE, DEVJOB_STATUS_DONE, 0, 0, 0);
  ASSERT_TRUE(
      PumpUntil([this] { return CountMessages("Skipping job event JT_START_SIMPLE_TRACE") == 1; }));
  Pump(20);
  EXPECT_TRUE(aCalls.empty());

  DEVFIX_OpenConnectedSimProbe();
  pDevice->NotifyConnectDone(1);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsConnected(); }));
  // (the connection's own reports may still come after it: the device thread sets the state
  // before it posts them)
  pDevice->_PostInternalJob(JT_START_SIMPLE_TRACE, DEVJOB_STATUS_DONE, 0, 0, 0);
  ASSERT_TRUE(PumpUntil([this] {
    return std::count(aCalls.begin(), aCalls.end(), "A:JT_START_SIMPLE_TRACE 0") == 1;
  })) << testing::PrintToString(aCalls);
  EXPECT_EQ(CountMessages("Skipping job event JT_START_SIMPLE_TRACE"), 1);
  YELKINARM_Close();
}

TEST_F(EventRingTest, StepCompletionIsStaleWhileAnotherWaits) {
  DEVICE_JOB Step = {};
  Step.JobType = JT_STEP_INST;
  Step.Result = ~0ULL; // the current PC while its status is unknown
  EXPECT_FALSE(TargetToGUI_IsJobEventStale(&Step));
  TargetToGUI_PutEvent(DE_JOB_PROCESSED, (U64)(uintptr_t)&Step, 0);
  EXPECT_TRUE(TargetToGUI_IsStepEventQueued());
  EXPECT_TRUE(TargetToGUI_IsJobEventStale(&Step));
  DEVICE_EVENT Event;
  char acText[TARGETTOGUI_MAX_TEXT_LEN + 1];
  TargetToGUI_GetEvent(&Event, acText);
  EXPECT_EQ(Event.Type, DE_JOB_PROCESSED);
  EXPECT_FALSE(TargetToGUI_IsStepEventQueued());
  DEVICE_JOB Connect = {};
  Connect.JobType = JT_CONNECT;
  Connect.Para0 = 3;
  EXPECT_TRUE(TargetToGUI_IsJobEventStale(&Connect));
}

TEST_F(EventRingTest, DrainDispatchesEverythingQueued) {
  CRecListener A("A", &aCalls);
  for (int i = 0; i < 25; i++)
    TargetToGUI_PostEndProgress();
  EXPECT_EQ(TargetToGUI_DrainEvents(), 25);
  EXPECT_EQ(aCalls.size(), 25u);
}

// The worker takes a flood in batches: the GUI's own events run after each full batch (here a
// call queued by the first event's listener), and every event still arrives, in order.
TEST_F(EventRingTest, WorkerTakesAFloodInBatchesWithTheGuisEventsBetween) {
  class CMarking : public CRecListener {
  public:
    explicit CMarking(std::vector<std::string>* paCalls)
        : CRecListener("A", paCalls), _paCalls(paCalls) {}
    void OnDeviceSetProgressValue(I32 Value) override {
      CRecListener::OnDeviceSetProgressValue(Value);
      std::vector<std::string>* p = _paCalls;
      if (Value == 0)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [p] { p->push_back("GUI"); }, Qt::QueuedConnection);
    }

  private:
    std::vector<std::string>* _paCalls;
  };
  CMarking A(&aCalls);
  const int n = 3 * TARGETTOGUI_BATCH + 5;
  std::thread([n] {
    for (int i = 0; i < n; i++)
      TargetToGUI_PostProgressValue(i);
  }).join();
  ASSERT_TRUE(PumpUntil([&] { return aCalls.size() == (size_t)n + 1; }));
  std::vector<std::string> aExpected;
  for (int i = 0; i < n; i++) {
    if (i == TARGETTOGUI_BATCH) aExpected.push_back("GUI");
    aExpected.push_back("A:ProgressValue " + std::to_string(i));
  }
  EXPECT_EQ(aCalls, aExpected);
}

// Once the ring is empty the worker stops ticking; the next put is delivered on the next
// event-loop turn, not a tick later.
TEST_F(EventRingTest, WorkerRestsWhileTheRingIsEmptyAndServesTheNextPutAtOnce) {
  CRecListener A("A", &aCalls);
  CDeviceEventWorker* pWorker = pMain->GetWorker();
  std::thread([] {
    for (int i = 0; i < 3; i++)
      TargetToGUI_PostProgressValue(i);
  }).join();
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 3; }));
  EXPECT_FALSE(pWorker->isActive());
  Pump(20);
  EXPECT_FALSE(pWorker->isActive());
  std::thread([] { TargetToGUI_PostProgressValue(3); }).join();
  QCoreApplication::processEvents();
  ASSERT_EQ(aCalls.size(), 4u);
  EXPECT_EQ(aCalls.back(), "A:ProgressValue 3");
  EXPECT_FALSE(pWorker->isActive());
}

// Events that arrive while the GUI thread is busy are delivered ahead of the low-priority work
// queued before them, as Qt queues its repaints: a stop reaches the windows before they draw.
TEST_F(EventRingTest, WorkerDeliversAheadOfQueuedRepaints) {
  class CRepaint : public QObject {
  public:
    explicit CRepaint(std::vector<std::string>* paCalls) : _paCalls(paCalls) {}
    bool event(QEvent* pEvent) override {
      if (pEvent->type() != QEvent::User) return QObject::event(pEvent);
      _paCalls->push_back("repaint");
      return true;
    }

  private:
    std::vector<std::string>* _paCalls;
  };
  CRecListener A("A", &aCalls);
  CRepaint Repaint(&aCalls);
  QCoreApplication::postEvent(&Repaint, new QEvent(QEvent::User), Qt::LowEventPriority);
  std::thread([] { TargetToGUI_PostProgressValue(1); }).join();
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 2; }));
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:ProgressValue 1", "repaint"}));
}

// Completions still queued when the device is destroyed point into its rings: they are
// dropped with it, and what was queued around them still arrives (a use after free under the
// address sanitizer before).
TEST_F(EventRingTest, CompletionsQueuedAtDeviceEndAreDroppedWithIt) {
  CRecListener A("A", &aCalls);
  TargetToGUI_PostEndProgress();
  pDevice->_PostInternalJob(JT_HALT, DEVJOB_STATUS_DONE, 0, 0x1234, 0);
  DEVICE_JOB Job = {};
  Job.JobType = JT_MEASURE_CORE_SPEED; // fails at once: no connection
  ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  pDevice->WaitForJobCompletionOrTO(JT_MEASURE_CORE_SPEED, false, 5000);
  CDevice::DestroyInstance(); // the thread ends after the completion went out
  TargetToGUI_PostProgressValue(7);
  while (TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH) > 0) {
  }
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:EndProgress", "A:ProgressValue 7"}));
  pDevice = CDevice::GetInstance(); // for the fixture's end
}

} // namespace
