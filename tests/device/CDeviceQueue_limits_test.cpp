// Bounds of dynamic parameters and of queued jobs per type, and who frees the buffers of a
// refused job. Runs with leak detection on: it creates no Qt objects.
#include "device/CDeviceQueue.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_queue.h"

namespace {

using DynParamTest = QueueTest;

TEST_F(DynParamTest, SizeIsBoundedBeforeAnythingIsAllocated) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_MEM;
  const char* sSizeMsg = "Size limit exceeded for dynamic parameter of job JT_READ_MEM.";
  for (U64 Length : {0ULL, 1000000001ULL, 1ULL << 32, ~0ULL}) {
    EXPECT_EQ(Queue->AllocJobDynParam(&Job, 0, Length), -1) << Length;
    EXPECT_EQ(Queue->TakeLogTexts(), std::vector<std::string>{sSizeMsg}) << Length;
    EXPECT_EQ(Job.apDynPara[0], nullptr);
    EXPECT_EQ(Job.aDynParaSize[0], 0u);
  }
  ASSERT_EQ(Queue->AllocJobDynParam(&Job, 0, 1000000000), 0);
  EXPECT_EQ(Job.aDynParaSize[0], 1000000001u);
  EXPECT_EQ(((U8*)Job.apDynPara[0])[1000000000], 0);
  free(Job.apDynPara[0]);
}

TEST_F(DynParamTest, SecondAllocationKeepsTheFirstBuffer) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_MEM;
  ASSERT_EQ(Queue->AllocJobDynParam(&Job, 2, 16), 0);
  void* pFirst = Job.apDynPara[2];
  EXPECT_EQ(Queue->AllocJobDynParam(&Job, 2, 32), -1);
  EXPECT_EQ(Queue->TakeLogTexts(),
            std::vector<std::string>{"Job JT_READ_MEM has unallocated parameter."});
  EXPECT_EQ(Job.apDynPara[2], pFirst);
  EXPECT_EQ(Job.aDynParaSize[2], 17u);
  free(pFirst);
}

TEST_F(DynParamTest, RefusedSilentlyForBadRecordOrIndex) {
  DEVICE_JOB Job = {};
  EXPECT_EQ(Queue->AllocJobDynParam(nullptr, 0, 8), -1);
  EXPECT_EQ(Queue->AllocJobDynParam(&Job, 0, 8), -1); // type 0
  Job.JobType = JT_LAST;
  EXPECT_EQ(Queue->AllocJobDynParam(&Job, 0, 8), -1);
  Job.JobType = JT_READ_MEM;
  EXPECT_EQ(Queue->AllocJobDynParam(&Job, 4, 8), -1);
  EXPECT_EQ(Job.apDynPara[0], nullptr);
}

void* _FailingCalloc(size_t, size_t) {
  return nullptr;
}

TEST_F(DynParamTest, FailedAllocationRefusesWithTheSizeMessage) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_MEM;
  DEVJOB_SetCallocFunc(&_FailingCalloc);
  I32 Result = Queue->SetJobDynParam(&Job, 0, 64, "data");
  DEVJOB_SetCallocFunc(nullptr);
  EXPECT_EQ(Result, -1);
  EXPECT_EQ(
      Queue->TakeLogTexts(),
      std::vector<std::string>{"Size limit exceeded for dynamic parameter of job JT_WRITE_MEM."});
  EXPECT_EQ(Job.apDynPara[0], nullptr);
  EXPECT_EQ(Job.aDynParaSize[0], 0u);
  // The record without its parameter is then refused by the scheduler.
  EXPECT_EQ(Queue->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), -1);
  EXPECT_EQ(Queue->TakeLogTexts(),
            std::vector<std::string>{"Job JT_WRITE_MEM not scheduled. Invalid dynamic parameter."});
}

using TypeLimitTest = QueueTest;

// The refused record's buffers are freed by the scheduler (and cleared in the record), so a
// caller that frees what its record still owns frees nothing twice.
void ExpectRefusedAtLimit(CTestQueue* pQueue, I32 JobType, int Limit, int WritePos) {
  for (int i = 0; i < Limit; i++) {
    DEVICE_JOB Job = {};
    Job.JobType = JobType;
    ASSERT_EQ(pQueue->AllocJobDynParam(&Job, 0, 100), 0);
    ASSERT_EQ(pQueue->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  }
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  ASSERT_EQ(pQueue->AllocJobDynParam(&Job, 0, 100), 0);
  ASSERT_EQ(pQueue->AllocJobDynParam(&Job, 1, 100), 0);
  EXPECT_EQ(pQueue->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), -1);
  for (int i = 0; i < DEVJOB_NUM_DYN_PARAS; i++) {
    EXPECT_EQ(Job.apDynPara[i], nullptr);
    EXPECT_EQ(Job.aDynParaSize[i], 0u);
  }
  std::vector<std::string> aLog = pQueue->TakeLogTexts();
  ASSERT_EQ(aLog.size(), 7u);
  std::string Name = CDeviceQueue::GetJobTypeName(JobType);
  EXPECT_EQ(aLog[0], "Job " + Name +
                         " not scheduled. The maximum amount of jobs of this type is already "
                         "scheduled. Prio=1");
  EXPECT_EQ(aLog[1], "Scheduling Job " + Name +
                         " failed. Prio: 1, WritePos=" + std::to_string(WritePos) +
                         ", MaxJobCnt=" + std::to_string(Limit) + ", Capacity: 10000");
}

TEST_F(TypeLimitTest, SixthQbxReadAndSecondTraceReadAreRefused) {
  ExpectRefusedAtLimit(Queue.get(), JT_READ_QBX, 5, 5);
  ExpectRefusedAtLimit(Queue.get(), JT_READ_SIMPLE_TRACE, 1, 6);
  // Once one has run and its completion was freed, the type is accepted again.
  EXPECT_EQ(Queue->_ProcessNextJob(), true);
  FreePosted();
  DEVICE_JOB Job = MakeJob(JT_READ_QBX);
  EXPECT_EQ(Queue->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
}

// A caller's borrowed buffer (size 0) survives a refusal.
TEST_F(TypeLimitTest, RefusalLeavesBorrowedBuffers) {
  ExpectRefusedAtLimit(Queue.get(), JT_READ_SWO_TRACE, 5, 5);
  static U8 aBorrowed[4];
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_SWO_TRACE;
  Job.apDynPara[0] = aBorrowed;
  EXPECT_EQ(Queue->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), -1);
  EXPECT_EQ(Job.apDynPara[0], (void*)aBorrowed);
  EXPECT_EQ(Queue->TakeLog().size(), 7u);
}

} // namespace
