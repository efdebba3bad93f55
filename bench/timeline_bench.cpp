// The timeline's call-level reconstruction over 10,000,000 addresses of work_m3_O2's trace,
// recorded once on the simulated board and handed in as the timeline window does (newest
// first, the PC first, 200,000 per call), beside a bare pass that finds each address's
// function by binary search over the same function table: the least a reconstruction costs.
// Goal: at most 3 times the bare pass. Prints the ratio and the addresses per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/timeline_subject.h"

namespace {

void BM_TimelineAddInsts(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) {
    State.SkipWithError("no trace recorded");
    return;
  }
  for (auto _ : State) {
    TIMELINE_Reset();
    for (U64 i = 0; i < s->Addrs.size(); i += kBatch) {
      const U32 n = (U32)std::min<U64>(kBatch, s->Addrs.size() - i);
      TIMELINE_AddInsts(n, s->Addrs.data() + i);
    }
    benchmark::DoNotOptimize(TIMELINE_GetTotalSteps());
  }
  State.SetItemsProcessed((int64_t)(State.iterations() * s->Addrs.size()));
}

// Each address's function by binary search over the function table's starts and ends.
void BM_BareFuncSearch(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) {
    State.SkipWithError("no trace recorded");
    return;
  }
  std::vector<U64> Starts, Ends;
  for (I64 i = 0; i < _TL.Funcs.NumItems; i++) {
    Starts.push_back(((const TIMELINE_FUNC*)_TL.Funcs.papItems[i])->Start);
    Ends.push_back(((const TIMELINE_FUNC*)_TL.Funcs.papItems[i])->End);
  }
  for (auto _ : State) {
    I64 Sum = 0;
    for (U64 a : s->Addrs) {
      const auto It = std::upper_bound(Starts.begin(), Starts.end(), a);
      const I64 f = It == Starts.begin() ? -1 : (It - Starts.begin()) - 1;
      Sum += f >= 0 && a < Ends[(size_t)f] ? f : -1;
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed((int64_t)(State.iterations() * s->Addrs.size()));
}

} // namespace

int main(int argc, char** argv) {
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TIMELINE_BENCH_DATA");
  SUBJECT* s = _Subject();
  benchmark::RegisterBenchmark("TimelineAddInsts", BM_TimelineAddInsts, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BareFuncSearch", BM_BareFuncSearch, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("Time ratio (timeline / bare search; goal at most 3):",
                                BENCH_OneRef("TimelineAddInsts", "BareFuncSearch"));
  BENCH_Run(Args, &Reporter);
  TIMELINE_Deinit();
  return 0;
}
