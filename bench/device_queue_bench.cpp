// Cost of the job queue inside a step round trip: schedule, take, run (an operation that
// does nothing), complete and free one job, and a batch of 100; with and without the two
// owned buffers of a typical memory read.
#include <benchmark/benchmark.h>

#include <memory>

#include "device/CDeviceQueue.h"

namespace {

class CBenchQueue : public CDeviceQueue {
public:
  DEVICE_JOB* apPosted[RING_SIZE];
  int NumPosted = 0;

protected:
  I32 _ExecuteJob(DEVICE_JOB*) override { return 0; }
  void _PostJobProcessed(DEVICE_JOB* pJob) override { apPosted[NumPosted++] = pJob; }
  void _PostLogMsg(U32, const char*) override {}
};

void RoundTrip(benchmark::State& State, bool WithBuffers) {
  auto Queue = std::make_unique<CBenchQueue>();
  const int NumJobs = (int)State.range(0);
  for (auto _ : State) {
    for (int i = 0; i < NumJobs; i++) {
      DEVICE_JOB Job = {};
      Job.JobType = JT_READ_MEM;
      Job.Para0 = 0x20000000;
      Job.Para1 = 256;
      if (WithBuffers) {
        Queue->AllocJobDynParam(&Job, 0, 256);
        Queue->AllocJobDynParam(&Job, 1, 256);
      }
      Queue->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT);
    }
    while (Queue->_ProcessNextJob()) {
    }
    for (int i = 0; i < Queue->NumPosted; i++)
      Queue->FreeJob(Queue->apPosted[i]);
    Queue->NumPosted = 0;
  }
  State.SetItemsProcessed(State.iterations() * NumJobs);
}

void BM_JobRoundTrip(benchmark::State& State) {
  RoundTrip(State, false);
}
void BM_JobRoundTripWithBuffers(benchmark::State& State) {
  RoundTrip(State, true);
}

} // namespace

BENCHMARK(BM_JobRoundTrip)->Arg(1)->Arg(100);
BENCHMARK(BM_JobRoundTripWithBuffers)->Arg(1)->Arg(100);
BENCHMARK_MAIN();
