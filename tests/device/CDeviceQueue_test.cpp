// Scheduling, taking and completing jobs, the completion ring and the waits.
#include "device/CDeviceQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "../symbols/log_capture.h"
#include "test_queue.h"

namespace {

std::vector<std::string> RefusalLines(const std::string& First, const std::string& Sched,
                                      const std::vector<std::string>& aRings) {
  std::vector<std::string> a = {First, Sched};
  a.insert(a.end(), aRings.begin(), aRings.end());
  return a;
}

using ScheduleTest = QueueTest;

TEST_F(ScheduleTest, SequenceNumbersStartAtOneAndRingIsStored) {
  ASSERT_EQ(Schedule(JT_READ_MEM), 0);
  ASSERT_EQ(Schedule(JT_READ_MEM, 0), 0);
  ASSERT_EQ(Schedule(JT_MEASURE_CORE_SPEED), 0);
  DEVICE_JOB* p1 = DEVQUEUE_PEEK::Slot(Queue.get(), 1, 0);
  DEVICE_JOB* p0 = DEVQUEUE_PEEK::Slot(Queue.get(), 0, 0);
  DEVICE_JOB* p2 = DEVQUEUE_PEEK::Slot(Queue.get(), 2, 0);
  EXPECT_EQ(p1->SeqNo, 1u);
  EXPECT_EQ(p0->SeqNo, 2u);
  EXPECT_EQ(p2->SeqNo, 3u);
  EXPECT_EQ(p1->Prio, 1);
  EXPECT_EQ(p0->Prio, 0);
  EXPECT_EQ(p2->Prio, 2);
  EXPECT_EQ(p0->Flags, (U32)DEVJOB_FLAG_PENDING);
}

TEST_F(ScheduleTest, RefusedAtOnceWithoutMessage) {
  DEVICE_JOB Job = {};
  EXPECT_EQ(Queue->ScheduleJob(nullptr, 0), -1);
  EXPECT_EQ(Queue->ScheduleJob(&Job, 0), -1); // type 0
  Job.JobType = JT_LAST;
  EXPECT_EQ(Queue->ScheduleJob(&Job, 0), -1);
  Job.JobType = JT_READ_MEM;
  EXPECT_EQ(Queue->ScheduleJob(&Job, 4), -1); // rings 3 and 4 are never served
  EXPECT_EQ(Queue->ScheduleJob(&Job, -1), -1);
  EXPECT_EQ(DEVQUEUE_PEEK::NumQueued(Queue.get(), 4), 0u);
}

// Nobody frees completions: ring 1 takes 10,000 reads, refuses the next, keeps refusing once
// they have all run and wait for the GUI, and accepts again when the slot at the write
// position is freed.
TEST_F(ScheduleTest, FullRingRefusesUntilWritePositionIsFreed) {
  for (int i = 0; i < CDeviceQueue::RING_SIZE; i++)
    ASSERT_EQ(Schedule(JT_READ_MEM), 0) << i;
  EXPECT_EQ(Schedule(JT_READ_MEM), -1);
  std::vector<std::string> aFull = RefusalLines(
      "Job JT_READ_MEM not scheduled. Queue is full. Prio=1",
      "Scheduling Job JT_READ_MEM failed. Prio: 1, WritePos=0, MaxJobCnt=0, Capacity: 10000",
      {"Prio 0, Wp: 0, Rp: 0", "Prio 1, Wp: 0, Rp: 0", "Prio 2, Wp: 0, Rp: 0",
       "Prio 3, Wp: 0, Rp: 0", "Prio 4, Wp: 0, Rp: 0"});
  std::vector<std::string> aTexts;
  for (const LOG_LINE& Line : Queue->TakeLog()) {
    aTexts.push_back(Line.Text);
    EXPECT_EQ(Line.Flags, 0x101Au) << "device warning";
  }
  EXPECT_EQ(aTexts, aFull);

  // Every job runs once; the reported ones at the read position are not taken again.
  EXPECT_EQ(RunAll(), CDeviceQueue::RING_SIZE);
  std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
  ASSERT_EQ(aPosted.size(), (size_t)CDeviceQueue::RING_SIZE);
  EXPECT_EQ(Schedule(JT_READ_MEM), -1);
  std::vector<std::string> aLog = Queue->TakeLogTexts();
  ASSERT_EQ(aLog.size(), 7u);
  EXPECT_EQ(aLog[0], "Job JT_READ_MEM not scheduled. Queue is full. Prio=1");

  Queue->FreeJob(aPosted[0]);
  EXPECT_EQ(Schedule(JT_READ_MEM), 0);
  EXPECT_EQ(DEVQUEUE_PEEK::WritePos(Queue.get(), 1), 1u);
  for (size_t i = 1; i < aPosted.size(); i++)
    Queue->FreeJob(aPosted[i]);
}

TEST_F(ScheduleTest, IsJobScheduledCountsStepTypesEachByItself) {
  ASSERT_EQ(Schedule(JT_STEP_INTO), 0);
  ASSERT_EQ(Schedule(JT_STEP_OVER), 0);
  EXPECT_TRUE(Queue->IsJobScheduled(JT_STEP_ANY, 1));
  EXPECT_FALSE(Queue->IsJobScheduled(JT_STEP_ANY, 2));
  ASSERT_EQ(Schedule(JT_STEP_INTO), 0);
  EXPECT_TRUE(Queue->IsJobScheduled(JT_STEP_ANY, 2));
  // Counted in the type's default ring only.
  ASSERT_EQ(Schedule(JT_READ_MEM, 0), 0);
  EXPECT_FALSE(Queue->IsJobScheduled(JT_READ_MEM, 1));
}

TEST_F(ScheduleTest, FindQueuedJobSearchesRingsInOrder) {
  ASSERT_EQ(Schedule(JT_MEASURE_CORE_SPEED), 0); // ring 2
  ASSERT_EQ(Schedule(JT_READ_MEM), 0);           // ring 1, position 0
  ASSERT_EQ(Schedule(JT_READ_REGS), 0);          // ring 1, position 1
  ASSERT_EQ(Schedule(JT_READ_MEM), 0);           // ring 1, position 2
  I32 Prio = -1;
  EXPECT_EQ(Queue->_FindQueuedJob(JT_READ_MEM, &Prio, 1), 2);
  EXPECT_EQ(Prio, 1);
  Prio = -1; // all served rings
  EXPECT_EQ(Queue->_FindQueuedJob(JT_ANY, &Prio, 3), 0);
  EXPECT_EQ(Prio, 2);
  Prio = CDeviceQueue::PRIO_DEFAULT;
  EXPECT_EQ(Queue->_FindQueuedJob(JT_READ_REGS, &Prio, 0), 1);
  EXPECT_EQ(Prio, 1);
  Prio = 0;
  EXPECT_EQ(Queue->_FindQueuedJob(JT_READ_MEM, &Prio, 0), -1);
  EXPECT_EQ(Queue->_FindQueuedJob(JT_READ_MEM, nullptr, 2), -1);
}

using ProcessTest = QueueTest;

TEST_F(ProcessTest, RingsAreServedByPriority) {
  ASSERT_EQ(Schedule(JT_MEASURE_CORE_SPEED, 2, 1), 0);
  ASSERT_EQ(Schedule(JT_READ_MEM, 1, 2), 0);
  ASSERT_EQ(Schedule(JT_READ_MEM, 0, 3), 0);
  ASSERT_EQ(Schedule(JT_READ_MEM, 1, 4), 0);
  RecordRuns();
  EXPECT_EQ(RunAll(), 4);
  EXPECT_EQ(aRun, (std::vector<U64>{3, 2, 4, 1}));
  FreePosted();
}

// A type whose operation is not built yet runs to -1 and is reported failed.
TEST_F(ProcessTest, UnbuiltOperationsAreReportedFailed) {
  for (I32 Type = 1; Type < JT_LAST; Type++) {
    if (Type == JT_HALT) continue; // reported by the halt handling
    ASSERT_EQ(Schedule(Type), 0) << Type;
    ASSERT_EQ(RunAll(), 1);
    std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
    ASSERT_EQ(aPosted.size(), 1u) << Type;
    EXPECT_EQ(aPosted[0]->JobType, Type);
    EXPECT_EQ(aPosted[0]->Status, DEVJOB_STATUS_FAILED) << Type;
    Queue->FreeJob(aPosted[0]);
  }
}

// Which completions are posted, with which status and result.
TEST_F(ProcessTest, CompletionByTypeAndResult) {
  struct CASE {
    I32 JobType;
    I32 Result;
    bool Posted;
    I32 Status;
  };
  const CASE aCase[] = {
      {JT_READ_MEM, -1, true, DEVJOB_STATUS_FAILED},
      {JT_READ_MEM, 0, true, DEVJOB_STATUS_DONE},
      {JT_READ_MEM, 7, true, DEVJOB_STATUS_DONE},
      {JT_READ_MEM, -2, false, 0},                 // dropped
      {JT_HALT, 0, false, 0},                      // the stop is reported by the halt handling
      {JT_RUN_TO, 1, false, 0},                    // the target runs to the address
      {JT_RUN_TO, -1, true, DEVJOB_STATUS_FAILED}, // no stop follows
      {JT_STEP_OVER, 1, false, 0},                 // the step let the target run
      {JT_STEP_OUT, 1, false, 0},
      {JT_STEP_INST, 1, true, DEVJOB_STATUS_DONE},
      {JT_STEP_OVER, 0, true, DEVJOB_STATUS_DONE},
      {JT_RESET, 0, true, DEVJOB_STATUS_DONE},
  };
  Queue->CurrentPC = 0x8000123;
  for (const CASE& c : aCase) {
    Queue->pfExecute = [&c](DEVICE_JOB*) { return c.Result; };
    ASSERT_EQ(Schedule(c.JobType), 0);
    U64 Freed = Queue->NumFreedJobs.load();
    ASSERT_EQ(RunAll(), 1);
    std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
    ASSERT_EQ(aPosted.size(), c.Posted ? 1u : 0u) << c.JobType << " " << c.Result;
    EXPECT_FALSE(DEVQUEUE_PEEK::IsCurrentJobRunning(Queue.get()));
    if (!c.Posted) {
      EXPECT_EQ(Queue->NumFreedJobs.load(), Freed + 1);
      continue;
    }
    EXPECT_EQ(aPosted[0]->Status, c.Status);
    bool HasPC = c.JobType == JT_RESET || DEVJOB_IsStepType(c.JobType);
    if (HasPC) {
      EXPECT_EQ(aPosted[0]->Result, 0x8000123u);
    }
    Queue->FreeJob(aPosted[0]);
  }
  // The pending bit is clear when a record is posted.
  for (U32 Flags : Queue->FlagsAtPost())
    EXPECT_EQ(Flags & DEVJOB_FLAG_PENDING, 0u);
}

// A job counts as executing from its taking until it ended, by its type and the wildcards.
TEST_F(ProcessTest, ExecutingJobIsKnownByTypeWhileItRuns) {
  struct SEEN {
    bool Connect, Any, Read;
  } Seen = {false, false, true};
  Queue->pfExecute = [this, &Seen](DEVICE_JOB*) {
    Seen = {Queue->IsJobExecuting(JT_CONNECT), Queue->IsJobExecuting(JT_ANY),
            Queue->IsJobExecuting(JT_READ_MEM)};
    EXPECT_EQ(Queue->_FindQueuedJob(JT_CONNECT, nullptr, 0), -1); // no longer queued
    return 0;
  };
  EXPECT_FALSE(Queue->IsJobExecuting(JT_ANY));
  ASSERT_EQ(Schedule(JT_CONNECT), 0);
  EXPECT_FALSE(Queue->IsJobExecuting(JT_CONNECT)); // queued, not taken
  ASSERT_EQ(RunAll(), 1);
  EXPECT_TRUE(Seen.Connect);
  EXPECT_TRUE(Seen.Any);
  EXPECT_FALSE(Seen.Read);
  EXPECT_FALSE(Queue->IsJobExecuting(JT_CONNECT)); // ended
  for (DEVICE_JOB* pJob : Queue->TakePosted())
    Queue->FreeJob(pJob);
}

TEST_F(ProcessTest, SuppressedCompletionsAreFreed) {
  Queue->abSuppressCompletion[JT_WRITE_REGS] = 1;
  ASSERT_EQ(Schedule(JT_WRITE_REGS), 0);
  RunAll();
  EXPECT_TRUE(Queue->TakePosted().empty());
  EXPECT_EQ(Queue->NumStepped.load(), 0);
  Queue->abSuppressCompletion[JT_WRITE_REGS] = 0;
  ASSERT_EQ(Schedule(JT_WRITE_REGS), 0);
  RunAll();
  EXPECT_EQ(Queue->NumStepped.load(), 1);
  FreePosted();
}

TEST_F(ProcessTest, HaltOfHaltedTargetIsNotRun) {
  Queue->TargetHalted = true;
  RecordRuns();
  ASSERT_EQ(Schedule(JT_READ_MEM, 1, 1), 0);
  ASSERT_EQ(Schedule(JT_HALT, 0, 2), 0);
  RunAll();
  EXPECT_EQ(aRun, std::vector<U64>{1}); // the read only
  std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
  ASSERT_EQ(aPosted.size(), 1u);
  EXPECT_EQ(aPosted[0]->JobType, JT_READ_MEM);
  Queue->FreeJob(aPosted[0]);
}

// A reset taken while five reads wait in ring 1 frees them without completions; a read in
// ring 0 and a protected read survive.
TEST_F(ProcessTest, ResetFlushesLowerRings) {
  for (int i = 0; i < 5; i++)
    ASSERT_EQ(Schedule(JT_READ_MEM, 1, 100 + i), 0);
  DEVICE_JOB Protected = MakeJob(JT_READ_MEM, 200);
  Protected.Flags = DEVJOB_FLAG_PROTECTED;
  ASSERT_EQ(Queue->ScheduleJob(&Protected, 1), 0);
  ASSERT_EQ(Schedule(JT_MEASURE_CORE_SPEED, 2, 300), 0);
  ASSERT_EQ(Schedule(JT_RESET, 0, 1), 0);
  ASSERT_EQ(Schedule(JT_READ_MEM, 0, 400), 0);
  RecordRuns();
  EXPECT_EQ(RunAll(), 9);
  EXPECT_EQ(aRun, (std::vector<U64>{1, 400, 200}));
  std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
  ASSERT_EQ(aPosted.size(), 3u);
  EXPECT_EQ(Queue->NumFreedJobs.load(), 6u); // five reads and the low-priority job
  for (DEVICE_JOB* pJob : aPosted)
    Queue->FreeJob(pJob);
}

TEST_F(ProcessTest, StartOfSamplingFlushesQueuedReadsOfItsStream) {
  ASSERT_EQ(Schedule(JT_READ_HSS, 1, 1), 0);
  ASSERT_EQ(Schedule(JT_READ_POWER_TRACE, 1, 2), 0);
  ASSERT_EQ(Schedule(JT_START_HSS, 0, 3), 0);
  RecordRuns();
  RunAll();
  EXPECT_EQ(aRun, (std::vector<U64>{3, 2})); // the sampling read was flushed
  FreePosted();
}

// Slots damaged behind the queue's back are passed over with a warning, not run.
TEST_F(ProcessTest, DamagedSlotsAreSkipped) {
  ASSERT_EQ(Schedule(JT_READ_MEM), 0);
  Queue->FreeJob(DEVQUEUE_PEEK::Slot(Queue.get(), 1, 0));
  EXPECT_FALSE(Queue->_ProcessNextJob());
  EXPECT_EQ(Queue->TakeLogTexts(),
            std::vector<std::string>{
                "Read pointer on empty job but queue not empty. Prio=1, Rp=0, Wp=1"});

  ASSERT_EQ(Schedule(JT_WRITE_MEM, 0), 0);
  DEVICE_JOB* pSlot = DEVQUEUE_PEEK::Slot(Queue.get(), 0, 0);
  free(pSlot->apDynPara[0]);
  pSlot->apDynPara[0] = nullptr;
  pSlot->aDynParaSize[0] = 0;
  CLogCapture Console;
  RecordRuns();
  EXPECT_TRUE(Queue->_ProcessNextJob());
  EXPECT_TRUE(aRun.empty());
  EXPECT_TRUE(Queue->TakePosted().empty());
  EXPECT_TRUE(CDeviceQueue::_IsJobSlotFree(pSlot));
  EXPECT_EQ(Console.Warnings(),
            QStringList{"Processing of invalid job queue entry was skipped. Reason: -3"});
}

using CompletionRingTest = QueueTest;

TEST_F(CompletionRingTest, InternalRecords) {
  Queue->_PostInternalJob(JT_RESET, 0, 2, 0x100, 0);
  Queue->_PostInternalJob(JT_CONTINUE, 0, 0, 0, 0);
  Queue->abSuppressCompletion[JT_CONNECT] = 1;
  Queue->_PostInternalJob(JT_CONNECT, 1, 0, 0, 0);
  Queue->_PostInternalJob(0, 0, 0, 0, 0);
  Queue->_PostInternalJob(JT_LAST, 0, 0, 0, 0);
  std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
  ASSERT_EQ(aPosted.size(), 2u);
  EXPECT_EQ(aPosted[0]->JobType, JT_RESET);
  EXPECT_EQ(aPosted[0]->Flags, (U32)DEVJOB_FLAG_AFTER_RESET);
  EXPECT_EQ(aPosted[0]->Para0, 2u);
  EXPECT_EQ(aPosted[0]->Result, 0x100u);
  EXPECT_EQ(aPosted[0]->SeqNo, 0u);
  EXPECT_EQ(aPosted[1]->Flags, 0u);
  EXPECT_EQ(Queue->ValidateJob(aPosted[1]), 1);
  for (DEVICE_JOB* pJob : aPosted)
    Queue->FreeJob(pJob);
}

// An undelivered completion is never overwritten: a full ring drops the new one with a
// warning, and a freed slot is taken next.
TEST_F(CompletionRingTest, UndeliveredCompletionsAreKept) {
  for (int i = 0; i < CDeviceQueue::RING_SIZE; i++)
    Queue->_PostInternalJob(JT_CONTINUE, 0, i, 0, 0);
  std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
  ASSERT_EQ(aPosted.size(), (size_t)CDeviceQueue::RING_SIZE);
  Queue->_PostInternalJob(JT_CONTINUE, 0, 77777, 0, 0);
  EXPECT_TRUE(Queue->TakePosted().empty());
  EXPECT_EQ(
      Queue->TakeLogTexts(),
      std::vector<std::string>{"Job JT_CONTINUE completion dropped. Completion queue is full."});
  for (int i = 0; i < CDeviceQueue::RING_SIZE; i++)
    EXPECT_EQ(aPosted[i]->Para0, (U64)i);
  Queue->FreeJob(aPosted[5]);
  Queue->_PostInternalJob(JT_CONTINUE, 0, 88888, 0, 0);
  std::vector<DEVICE_JOB*> aNext = Queue->TakePosted();
  ASSERT_EQ(aNext.size(), 1u);
  EXPECT_EQ(aNext[0], aPosted[5]);
  EXPECT_EQ(aNext[0]->Para0, 88888u);
}

using WaitTest = QueueTest;

TEST_F(WaitTest, NothingQueuedOrRunningReturnsOneAtOnce) {
  EXPECT_EQ(Queue->WaitForJobCompletionOrTO(JT_READ_MEM, false, -1), 1u);
  ASSERT_EQ(Schedule(JT_WRITE_MEM), 0);
  EXPECT_EQ(Queue->WaitForJobCompletionOrTO(JT_READ_MEM, false, -1), 1u);
}

TEST_F(WaitTest, QueuedJobTimesOut) {
  ASSERT_EQ(Schedule(JT_READ_MEM), 0);
  EXPECT_EQ(Queue->WaitForJobCompletionOrTO(JT_READ_MEM, true, 30), ~0ULL);
  EXPECT_EQ(Queue->TakeLogTexts(),
            std::vector<std::string>{"Timeout while waiting for Job JT_READ_MEM"});
  Queue->Stopping = true;
  EXPECT_EQ(Queue->WaitForJobCompletionOrTO(JT_READ_MEM, false, -1), ~0ULL);
}

TEST_F(WaitTest, PositionOutsideTheRing) {
  EXPECT_EQ(Queue->_WaitForQueuedJobOrTO(1, 10000, false, 10), 0u);
  EXPECT_EQ(Queue->TakeLogTexts(), std::vector<std::string>{"Job not scheduled. Queue is full."});
}

// Drives one job on a device thread of the test; the operation waits for Release.
struct RUNNING_JOB {
  std::promise<void> Started;
  std::promise<void> Release;
  std::thread Thread;
};

void StartBlockingJob(CTestQueue* pQueue, RUNNING_JOB* pRun) {
  std::shared_future<void> Release = pRun->Release.get_future().share();
  pQueue->pfExecute = [pRun, Release](DEVICE_JOB*) {
    pRun->Started.set_value();
    Release.wait();
    return 0;
  };
  pRun->Thread = std::thread([pQueue] { pQueue->_ProcessNextJob(); });
  EXPECT_EQ(pRun->Started.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);
}

TEST_F(WaitTest, RunningJobReturnsItsSequenceNumber) {
  ASSERT_EQ(Schedule(JT_READ_REGS), 0);
  ASSERT_EQ(Schedule(JT_READ_MEM), 0); // sequence number 2
  ASSERT_EQ(Queue->_ProcessNextJob(), true);
  RUNNING_JOB Run;
  StartBlockingJob(Queue.get(), &Run);
  std::thread Releaser([&Run] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Run.Release.set_value();
  });
  EXPECT_EQ(Queue->WaitForJobCompletionOrTO(JT_READ_MEM, false, 5000), 2u);
  Releaser.join();
  Run.Thread.join();
  FreePosted();
}

TEST_F(WaitTest, QueuedJobReturnsItsSequenceNumberWhenRun) {
  ASSERT_EQ(Schedule(JT_READ_MEM), 0);
  ASSERT_EQ(Schedule(JT_WRITE_MEM), 0); // sequence number 2
  std::thread Device([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RunAll();
  });
  EXPECT_EQ(Queue->WaitForJobCompletionOrTO(JT_WRITE_MEM, false, 5000), 2u);
  Device.join();
  FreePosted();
}

// The device thread clears the pending bit just before it posts the completion: until it has
// let go of the job, the wait goes on, so that the completion is in the ring when it returns.
TEST_F(WaitTest, QueuedJobIsDoneOnceTheDeviceThreadLetItGo) {
  ASSERT_EQ(Schedule(JT_READ_MEM), 0);
  I32 Prio = -1;
  const I32 Pos = Queue->_FindQueuedJob(JT_READ_MEM, &Prio, 0);
  ASSERT_GE(Pos, 0);
  DEVICE_JOB* pSlot = DEVQUEUE_PEEK::Slot(Queue.get(), Prio, Pos);
  const U64 SeqNo = pSlot->SeqNo;
  Queue->_TakeJob(pSlot, Pos);
  pSlot->Flags &= ~(U32)DEVJOB_FLAG_PENDING; // taken and run, not yet posted
  EXPECT_EQ(Queue->_WaitForQueuedJobOrTO(Prio, Pos, false, 20), ~0ULL);
  EXPECT_EQ(Queue->TakeLogTexts(),
            std::vector<std::string>{"Timeout while waiting for Job JT_READ_MEM"});
  DEVQUEUE_PEEK::EndCurrentJob(Queue.get(), SeqNo);
  EXPECT_EQ(Queue->_WaitForQueuedJobOrTO(Prio, Pos, false, 20), SeqNo);
  Queue->FreeJob(pSlot);
}

TEST_F(WaitTest, StepWaitsForTheSourceStep) {
  ASSERT_EQ(Schedule(JT_STEP_OVER), 0);
  I32 Prio = -1;
  I32 Pos = Queue->_FindQueuedJob(JT_STEP_OVER, &Prio, 0);
  Queue->SourceStepActive = true;
  RunAll(); // fails at once (no operation) but the source step goes on
  EXPECT_EQ(Queue->_WaitForQueuedJobOrTO(Prio, Pos, false, 20), ~0ULL);
  EXPECT_EQ(Queue->TakeLogTexts(),
            std::vector<std::string>{"Timeout while waiting for Job JT_STEP_OVER"});
  Queue->SourceStepActive = false;
  EXPECT_EQ(Queue->_WaitForQueuedJobOrTO(Prio, Pos, false, 20), 1u);
  FreePosted();
}

} // namespace
