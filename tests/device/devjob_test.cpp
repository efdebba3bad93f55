// The job record, the job type table and the record helpers.
#include "device/devjob.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>
#include <cstring>

#include "test_queue.h"

namespace {

TEST(DevJobTypes, NamesOfWildcardsAndMarkers) {
  EXPECT_STREQ(CDeviceQueue::GetJobTypeName(JT_CONNECT), "JT_CONNECT");
  EXPECT_STREQ(CDeviceQueue::GetJobTypeName(JT_READ_MEM), "JT_READ_MEM");
  EXPECT_STREQ(CDeviceQueue::GetJobTypeName(JT_SET_EXEC_STATE), "JT_SET_EXEC_STATE");
  // The wildcards and markers in this list get the same name as values outside the table, here 0,
  // 67 and -1, so a caller can't tell them apart by name.
  for (I32 Type : {0, (I32)JT_AFTER_RESET, (I32)JT_STEP_ANY, (I32)JT_ANY, 67, -1}) {
    EXPECT_STREQ(CDeviceQueue::GetJobTypeName(Type), "Unknown") << Type;
  }
  // JT_LAST is a marker too, yet it has a name of its own, which is why the loop leaves it out.
  EXPECT_STREQ(CDeviceQueue::GetJobTypeName(JT_LAST), "Last");
}

TEST(DevJobTypes, PropertiesOutsideAndAtTheEndsOfTheTable) {
  EXPECT_EQ(CDeviceQueue::_GetDefaultJobPrio(0), 2);
  EXPECT_EQ(CDeviceQueue::_GetDefaultJobPrio(JT_LAST), 2);
  // An unknown type falls back to 1, not to the 2 that type 0 and JT_LAST give, so the two ends
  // count as known types here.
  EXPECT_EQ(CDeviceQueue::_GetDefaultJobPrio(67), 1);
  EXPECT_EQ(CDeviceQueue::_GetDefaultJobTimeout(JT_MEASURE_CORE_SPEED), 5000);
  EXPECT_EQ(CDeviceQueue::_GetDefaultJobTimeout(JT_WRITE_MEM), 120000);
  // The fallback equals the entry of JT_MEASURE_CORE_SPEED, so a result of 5000 does not show that
  // a type is in the table.
  EXPECT_EQ(CDeviceQueue::_GetDefaultJobTimeout(67), 5000);
  EXPECT_EQ(CDeviceQueue::_GetMaxQueuedJobs(JT_READ_SIMPLE_TRACE), 1);
  EXPECT_EQ(CDeviceQueue::_GetMaxQueuedJobs(JT_READ_QBX), 5);
  // An unknown type has a limit of 0, while the known ones above have at least 1.
  EXPECT_EQ(CDeviceQueue::_GetMaxQueuedJobs(67), 0);
  EXPECT_TRUE(CDeviceQueue::_JobNeedsDynParam(JT_EXEC_YELKIN_CMD));
  EXPECT_FALSE(CDeviceQueue::_JobNeedsDynParam(JT_READ_MEM));
  EXPECT_FALSE(CDeviceQueue::_JobNeedsDynParam(67));
}

// Exactly the types the device thread never runs an operation for have none in the table.
TEST(DevJobTypes, TypesWithoutOperation) {
  const std::vector<I32> aNone = {JT_AFTER_RESET, JT_STEP_ANY, JT_READ_BYTE, JT_WRITE_BYTE,
                                  JT_FLUSH_QBX,   JT_ANY,      JT_LAST};
  // Each type is compared in both directions: a new type without an operation fails until it is
  // added to aNone, and a listed type that gains one fails as well.
  for (I32 Type = 1; Type <= JT_LAST; Type++) {
    bool HasNone = std::find(aNone.begin(), aNone.end(), Type) != aNone.end();
    // The first character is read without a null check, so a type without an operation must give
    // an empty string and not a null pointer.
    EXPECT_EQ(DEVJOB_GetOperation(Type)[0] == '\0', HasNone) << Type;
  }
  EXPECT_STREQ(DEVJOB_GetOperation(JT_SET_BP), "SetBreakpoint");
}

TEST(DevJobTypes, SearchWildcards) {
  EXPECT_TRUE(DEVJOB_MatchesType(JT_READ_MEM, JT_ANY));
  // Type 0 is what a zeroed record holds, so a search for any job must not stop at an empty slot.
  EXPECT_FALSE(DEVJOB_MatchesType(0, JT_ANY));
  // The loop relies on the step types being numbered without a gap from JT_STEP_INST to
  // JT_STEP_OUT; a type put between them has to match JT_STEP_ANY too.
  for (I32 Type = JT_STEP_INST; Type <= JT_STEP_OUT; Type++) {
    EXPECT_TRUE(DEVJOB_MatchesType(Type, JT_STEP_ANY));
  }
  EXPECT_FALSE(DEVJOB_MatchesType(JT_RUN_TO, JT_STEP_ANY));
  EXPECT_FALSE(DEVJOB_MatchesType(JT_READ_MEM, JT_WRITE_MEM));
}

TEST(DevJobRecord, TravelsAsMetaType) {
  DEVJOB_RegisterMetaType();
  QMetaType Type = QMetaType::fromName("DEVICE_JOB");
  ASSERT_TRUE(Type.isValid());
  // The size is fixed here on purpose of the check: adding a field to the record or changing its
  // layout makes this line fail.
  EXPECT_EQ(Type.sizeOf(), 152);
  ASSERT_TRUE(QMetaType::fromName("DEVICE_JOB*").isValid());
  DEVICE_JOB Job = {};
  // The variant carries only the address, so the record has to outlive it.
  QVariant v = QVariant::fromValue(&Job);
  EXPECT_EQ(v.value<DEVICE_JOB*>(), &Job);
}

TEST(DevJobRecord, SlotIsFreeOnlyWhenAllBytesAreZero) {
  DEVICE_JOB Job = {};
  EXPECT_FALSE(CDeviceQueue::_IsJobSlotFree(nullptr));
  EXPECT_TRUE(CDeviceQueue::_IsJobSlotFree(&Job));
  // The job type is still 0 here. One stray byte in a size field is enough to keep the slot in
  // use, so a test of the type alone would not do.
  Job.aDynParaSize[3] = 1;
  EXPECT_FALSE(CDeviceQueue::_IsJobSlotFree(&Job));
}

using DevJobHelpers = QueueTest;

TEST_F(DevJobHelpers, ValidateJobCodes) {
  DEVICE_JOB Stack = MakeJob(JT_READ_MEM);
  EXPECT_EQ(Queue->ValidateJob(nullptr), 0);
  // The type is valid, but the record lies outside the queue's own storage, and that alone gives
  // -2.
  EXPECT_EQ(Queue->ValidateJob(&Stack), -2);
  DEVICE_JOB* pSlot = DEVQUEUE_PEEK::Slot(Queue.get(), 2, 17);
  // An untouched slot has a proper address but holds no job, hence -1.
  EXPECT_EQ(Queue->ValidateJob(pSlot), -1);
  pSlot->JobType = JT_READ_MEM;
  pSlot->SeqNo = JT_READ_MEM; // read as the type of a record 8 bytes further on
  EXPECT_EQ(Queue->ValidateJob(pSlot), 1);
  // The address lies inside slot 17 but is not the start of a slot. Its type field would read as
  // JT_READ_MEM, so the position alone has to give it away.
  EXPECT_EQ(Queue->ValidateJob((DEVICE_JOB*)((U8*)pSlot + 8)), -2);
  pSlot->JobType = JT_WRITE_MEM; // needs dynamic parameter 0
  EXPECT_EQ(Queue->ValidateJob(pSlot), -3);
  // Completion records have storage of their own, and ValidateJob has to accept addresses from
  // there as well.
  DEVICE_JOB* pCompletion = DEVQUEUE_PEEK::CompletionSlot(Queue.get(), 9999);
  pCompletion->JobType = JT_CONTINUE;
  EXPECT_EQ(Queue->ValidateJob(pCompletion), 1);
  Queue->FreeJob(pSlot);
  Queue->FreeJob(pCompletion);
}

TEST_F(DevJobHelpers, FreeJobLeavesStackRecordsAndBorrowedBuffers) {
  // A front-end's record is not the queue's to free.
  DEVICE_JOB Stack = MakeJob(JT_WRITE_MEM);
  DEVICE_JOB Before = Stack;
  Queue->FreeJob(&Stack);
  EXPECT_EQ(memcmp(&Stack, &Before, sizeof(Stack)), 0);
  EXPECT_EQ(Queue->NumFreedJobs.load(), 0u);

  // A buffer stored with size 0 stays its owner's; the slot is zeroed all the same.
  static char acBorrowed[] = "borrowed";
  // This is a static array, so passing it to free() would be an error. The size left at 0 is what
  // tells FreeJob to keep its hands off.
  Stack.apDynPara[1] = acBorrowed;
  ASSERT_EQ(Queue->ScheduleJob(&Stack, 0), 0);
  ASSERT_EQ(RunAll(), 1);
  std::vector<DEVICE_JOB*> aPosted = Queue->TakePosted();
  ASSERT_EQ(aPosted.size(), 1u);
  EXPECT_EQ(aPosted[0]->apDynPara[1], (void*)acBorrowed);
  // FreeJob zeroes the slot but does not release its memory, so the pointer can still be examined
  // on the next line.
  Queue->FreeJob(aPosted[0]);
  EXPECT_TRUE(CDeviceQueue::_IsJobSlotFree(aPosted[0]));
  EXPECT_STREQ(acBorrowed, "borrowed");
  EXPECT_EQ(Queue->NumFreedJobs.load(), 1u);
}

TEST_F(DevJobHelpers, SetJobDynParamStoresTerminatedCopy) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_EXEC_YELKIN_CMD;
  ASSERT_EQ(Queue->SetJobDynParam(&Job, 0, 5, "SetQB"), 0);
  // Five characters plus the terminator: the stored size counts both.
  EXPECT_EQ(Job.aDynParaSize[0], 6u);
  EXPECT_STREQ((const char*)Job.apDynPara[0], "SetQB");
  // Without a source the buffer is still allocated and filled with zeros, 3 bytes plus the
  // terminator, which makes the 4 compared below.
  ASSERT_EQ(Queue->SetJobDynParam(&Job, 1, 3, nullptr), 0);
  EXPECT_EQ(memcmp(Job.apDynPara[1], "\0\0\0\0", 4), 0);
  // The record is on the stack, where FreeJob would leave it alone, so the test releases both
  // copies itself.
  free(Job.apDynPara[0]);
  free(Job.apDynPara[1]);
}

} // namespace
