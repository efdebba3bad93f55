// A job queue driven by the tests' own threads: it keeps the completions it posts and the
// device log lines it writes, and lets a test choose the target state and the operations.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/CDeviceQueue.h"
#include "device/CDeviceQueue_priv.h"

struct LOG_LINE {
  U32 Flags;        // MSG_FLAGS of the line
  std::string Text; // its text
};

class CTestQueue : public CDeviceQueue {
public:
  // Runs a job in place of the device operation; null: the built operations (none yet: -1).
  std::function<I32(DEVICE_JOB*)> pfExecute;
  std::atomic<bool> TargetHalted{false};
  std::atomic<bool> SourceStepActive{false};
  std::atomic<bool> Stopping{false};
  std::atomic<U64> CurrentPC{~0ULL};
  std::atomic<int> NumStepped{0};

  // Completions posted and not yet taken by TakePosted, oldest first.
  std::vector<DEVICE_JOB*> TakePosted() {
    std::lock_guard<std::mutex> Lock(_Mutex);
    std::vector<DEVICE_JOB*> a(_aPosted.begin(), _aPosted.end());
    _aPosted.clear();
    return a;
  }
  // The oldest posted completion, null when none.
  DEVICE_JOB* PopPosted() {
    std::lock_guard<std::mutex> Lock(_Mutex);
    if (_aPosted.empty()) return nullptr;
    DEVICE_JOB* pJob = _aPosted.front();
    _aPosted.pop_front();
    return pJob;
  }
  // Flags of each record when it was posted, in posting order.
  std::vector<U32> FlagsAtPost() {
    std::lock_guard<std::mutex> Lock(_Mutex);
    return _aFlagsAtPost;
  }
  // Log lines written so far; taking them tells the fixture they were expected.
  std::vector<LOG_LINE> TakeLog() {
    std::lock_guard<std::mutex> Lock(_Mutex);
    std::vector<LOG_LINE> a;
    a.swap(_aLog);
    return a;
  }
  std::vector<std::string> TakeLogTexts() {
    std::vector<std::string> a;
    for (const LOG_LINE& Line : TakeLog())
      a.push_back(Line.Text);
    return a;
  }

protected:
  bool IsTargetHalted() override { return TargetHalted.load(); }
  bool _IsSourceStepActive() override { return SourceStepActive.load(); }
  bool _IsStopping() override { return Stopping.load(); }
  U64 _GetCurrentPC() override { return CurrentPC.load(); }
  void OnStepped() override { NumStepped++; }
  I32 _ExecuteJob(DEVICE_JOB* pJob) override {
    return pfExecute ? pfExecute(pJob) : CDeviceQueue::_ExecuteJob(pJob);
  }
  void _PostJobProcessed(DEVICE_JOB* pJob) override {
    std::lock_guard<std::mutex> Lock(_Mutex);
    _aFlagsAtPost.push_back(__atomic_load_n(&pJob->Flags, __ATOMIC_ACQUIRE));
    _aPosted.push_back(pJob);
  }
  void _PostLogMsg(U32 Flags, const char* sText) override {
    std::lock_guard<std::mutex> Lock(_Mutex);
    _aLog.push_back({Flags, sText});
  }

private:
  std::mutex _Mutex;
  std::deque<DEVICE_JOB*> _aPosted;
  std::vector<U32> _aFlagsAtPost;
  std::vector<LOG_LINE> _aLog;
};

// Gives each test a fresh queue and fails a test that leaves a log line nobody took.
class QueueTest : public ::testing::Test {
protected:
  void SetUp() override { Queue = std::make_unique<CTestQueue>(); }
  void TearDown() override {
    for (const LOG_LINE& Line : Queue->TakeLog())
      ADD_FAILURE() << "unexpected log line: " << Line.Text;
  }

  // A zeroed record of a type, with dynamic parameter 0 when the type needs it.
  DEVICE_JOB MakeJob(I32 JobType, U64 Para0 = 0) {
    DEVICE_JOB Job = {};
    Job.JobType = JobType;
    Job.Para0 = Para0;
    if (CDeviceQueue::_JobNeedsDynParam(JobType)) {
      EXPECT_EQ(Queue->AllocJobDynParam(&Job, 0, 8), 0);
    }
    return Job;
  }
  I32 Schedule(I32 JobType, I32 Prio = CDeviceQueue::PRIO_DEFAULT, U64 Para0 = 0) {
    DEVICE_JOB Job = MakeJob(JobType, Para0);
    return Queue->ScheduleJob(&Job, Prio);
  }
  // Runs every queued job; the number of jobs taken.
  int RunAll() {
    int n = 0;
    while (Queue->_ProcessNextJob())
      n++;
    return n;
  }
  // Runs every job as done and records its Para0 in aRun, in run order.
  void RecordRuns() {
    Queue->pfExecute = [this](DEVICE_JOB* pJob) {
      aRun.push_back(pJob->Para0);
      return 0;
    };
  }
  // Frees every posted completion, as the GUI does after dispatch.
  void FreePosted() {
    for (DEVICE_JOB* pJob : Queue->TakePosted())
      Queue->FreeJob(pJob);
  }

  std::unique_ptr<CTestQueue> Queue;
  std::vector<U64> aRun; // filled by RecordRuns
};
