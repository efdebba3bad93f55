// Four threads schedule while one thread takes and completes jobs and another frees the
// completions, as the GUI does. Every job is run or refused exactly once, each ring is served
// in order, and sequence numbers are unique.
#include "device/CDeviceQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "test_queue.h"

namespace {

constexpr int NUM_PRODUCERS = 4;
constexpr int NUM_JOBS = 10000; // per producer

struct RUN {
  U64 Tag;   // producer << 32 | index
  U64 SeqNo; // stamped by scheduling
  I32 Prio;  // ring it was taken from
};

// Types spread over the three served rings, with and without owned buffers and a limit.
const I32 _aType[] = {JT_READ_MEM, JT_WRITE_MEM, JT_MEASURE_CORE_SPEED, JT_READ_QBX};

void Produce(CTestQueue* pQueue, U64 Producer, std::vector<U64>* paRefused) {
  for (U64 i = 0; i < NUM_JOBS; i++) {
    DEVICE_JOB Job = {};
    Job.JobType = _aType[i % 4];
    Job.Para0 = Producer << 32 | i;
    if (CDeviceQueue::_JobNeedsDynParam(Job.JobType)) {
      ASSERT_EQ(pQueue->SetJobDynParam(&Job, 0, sizeof(Job.Para0), &Job.Para0), 0);
    }
    if (pQueue->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT) != 0) paRefused->push_back(Job.Para0);
  }
}

TEST(QueueStress, ProducersConsumerAndFreer) {
  auto Queue = std::make_unique<CTestQueue>();
  std::vector<RUN> aRun;
  aRun.reserve(NUM_PRODUCERS * NUM_JOBS);
  std::atomic<int> NumCorrupt{0};
  Queue->pfExecute = [&](DEVICE_JOB* pJob) {
    aRun.push_back({pJob->Para0, pJob->SeqNo, pJob->Prio});
    if (pJob->apDynPara[0] && memcmp(pJob->apDynPara[0], &pJob->Para0, 8) != 0) NumCorrupt++;
    return 0;
  };
  std::vector<std::vector<U64>> aaRefused(NUM_PRODUCERS);
  std::atomic<int> NumProducing{NUM_PRODUCERS};
  std::atomic<bool> ConsumerDone{false};
  std::atomic<int> NumNotDone{0};

  std::vector<std::thread> aThread;
  for (int p = 0; p < NUM_PRODUCERS; p++) {
    aThread.emplace_back([&, p] {
      Produce(Queue.get(), p, &aaRefused[p]);
      NumProducing--;
    });
  }
  aThread.emplace_back([&] {
    for (;;) {
      bool LastRound = NumProducing.load() == 0;
      if (Queue->_ProcessNextJob()) continue;
      if (LastRound) break;
      std::this_thread::yield();
    }
    ConsumerDone = true;
  });
  aThread.emplace_back([&] {
    for (;;) {
      bool LastRound = ConsumerDone.load();
      DEVICE_JOB* pJob = Queue->PopPosted();
      if (pJob == nullptr) {
        if (LastRound) break;
        std::this_thread::yield();
        continue;
      }
      if (pJob->Status != DEVJOB_STATUS_DONE) NumNotDone++;
      Queue->FreeJob(pJob);
    }
  });
  for (std::thread& t : aThread)
    t.join();

  EXPECT_EQ(NumCorrupt.load(), 0);
  EXPECT_EQ(NumNotDone.load(), 0);
  std::set<U64> Tags;
  std::set<U64> SeqNos;
  U64 aLastSeqNo[CDeviceQueue::NUM_SERVED_RINGS] = {};
  for (const RUN& Run : aRun) {
    EXPECT_TRUE(Tags.insert(Run.Tag).second) << "run twice: " << Run.Tag;
    EXPECT_TRUE(SeqNos.insert(Run.SeqNo).second) << "sequence number twice: " << Run.SeqNo;
    ASSERT_TRUE(Run.Prio >= 0 && Run.Prio < CDeviceQueue::NUM_SERVED_RINGS);
    EXPECT_GT(Run.SeqNo, aLastSeqNo[Run.Prio]) << "ring " << Run.Prio << " out of order";
    aLastSeqNo[Run.Prio] = Run.SeqNo;
  }
  size_t NumRefused = 0;
  for (const std::vector<U64>& aRefused : aaRefused) {
    NumRefused += aRefused.size();
    for (U64 Tag : aRefused)
      EXPECT_TRUE(Tags.insert(Tag).second) << "run and refused: " << Tag;
  }
  EXPECT_EQ(Tags.size(), (size_t)NUM_PRODUCERS * NUM_JOBS);
  EXPECT_EQ(Queue->NumFreedJobs.load(), aRun.size());
  // Each refusal logs its reason, the scheduling line and the five rings.
  EXPECT_EQ(Queue->TakeLog().size(), 7 * NumRefused);
}

} // namespace
