// One tick of the timeline's periodic update with full batches: 200,000 instructions of
// work_m3_O2's trace (recorded once on the simulated board) handed to the call-level
// reconstruction with the PC in front, 25,000 data samples of two expressions and 10,000 power
// samples taken into their graphs, beside the 20 ms repaint period of the tick.
// Goal: at most 1. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/timeline_subject.h"
#include "core/itrace.h"
#include "gui/windows/timeline/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/windows/timeline/power.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "gui/windows/timeline/timeline_update.h"
#include "values/CExpression.h"

namespace {

const double REPAINT_PERIOD_S = TIMELINE_REPAINT_MS / 1000.0;
const U32 kNumExprs = 2;
const U64 kDataRecord = 8 + 8 * kNumExprs; // time stamp, then one F64 per expression

QList<CExpression> _Exprs;
std::vector<U8> _DataBlock;
std::vector<U64> _PowerBlock;

// The stores and graphs of the tick: the trace store holds the batch, the rings are laid out.
bool _Prepare(SUBJECT* s) {
  if (!s->Ok) return false;
  ITRACE_Init(TIMELINE_CODE_BATCH + 16, 100000000);
  ITRACE_AddInsts(TIMELINE_CODE_BATCH, s->Addrs.data() + 1, 0, nullptr, true, false, 0, nullptr);
  TIMELINE_InstallPaneSources();
  _Exprs = {CExpression("a"), CExpression("b")};
  DSAMPLE_SetExpressions(&_Exprs);
  if (DSAMPLE_SetDataLimit(4 * TIMELINE_DATA_BATCH * kDataRecord / 1000) != 0) return false;
  DSAMPLE_ResetBuffer();
  POWER_PrepareStores();
  if (!POWER_SetMaxSamples(4 * TIMELINE_POWER_BATCH)) return false;
  for (U32 i = 0; i < kNumExprs; i++)
    GRAPH_AddGraph(GRAPH_PANE_DATA, _Exprs[(int)i].GetText(), 0, 0, 4, false, "");
  GRAPH_AddGraph(GRAPH_PANE_POWER, "Ch 0", 0, 11, 0, false, "mA");
  // Samples 1 µs apart with changing values.
  _DataBlock.resize(TIMELINE_DATA_BATCH * kDataRecord);
  for (U64 i = 0; i < TIMELINE_DATA_BATCH; i++) {
    const U64 Stamp = i;
    const double aValue[kNumExprs] = {(double)(i % 97), (double)(i % 13) * 0.5};
    memcpy(&_DataBlock[i * kDataRecord], &Stamp, 8);
    memcpy(&_DataBlock[i * kDataRecord + 8], aValue, sizeof(aValue));
  }
  _PowerBlock.resize(TIMELINE_POWER_BATCH);
  for (U64 i = 0; i < TIMELINE_POWER_BATCH; i++)
    _PowerBlock[i] = (i % 50) << 32 | (i * 100);
  return DSAMPLE_GetRing()->ItemSize == kDataRecord;
}

void BM_TimelineTick(benchmark::State& State, SUBJECT* s) {
  if (!_Prepare(s)) {
    State.SkipWithError("no trace recorded or no store");
    return;
  }
  std::vector<U64> Buffer(TIMELINE_FETCH_BUFFER_SIZE);
  U64 Taken = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TIMELINE_Reset();
    FIFO_Write(DSAMPLE_GetRing(), _DataBlock.data(), _DataBlock.size());
    POWER_AddSamples(_PowerBlock.data(), TIMELINE_POWER_BATCH);
    State.ResumeTiming();
    Taken += TIMELINE_FetchDataSamples();
    Taken += TIMELINE_FetchPowerSamples();
    Taken += TIMELINE_FetchCodeTrace(Buffer.data(), s->Addrs[0]);
  }
  benchmark::DoNotOptimize(Taken);
  const U64 PerTick = TIMELINE_DATA_BATCH + TIMELINE_POWER_BATCH + TIMELINE_FETCH_BUFFER_SIZE;
  if (Taken != (U64)State.iterations() * PerTick) {
    State.SkipWithError("a batch was not taken whole");
  }
}

// The reference: the repaint period of the tick.
void BM_RepaintPeriod(benchmark::State& State) {
  for (auto _ : State)
    State.SetIterationTime(REPAINT_PERIOD_S);
}

} // namespace

int main(int argc, char** argv) {
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TIMELINE_TICK_BENCH_DATA");
  SUBJECT* s = _Subject();
  benchmark::RegisterBenchmark("TimelineTick", BM_TimelineTick, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("RepaintPeriod", BM_RepaintPeriod)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  BENCH_RATIO_REPORTER Reporter("Time ratio (tick / repaint period; goal at most 1):",
                                BENCH_OneRef("TimelineTick", "RepaintPeriod/manual_time"));
  BENCH_Run(Args, &Reporter);
  TIMELINE_Deinit();
  DSAMPLE_SetExpressions(nullptr);
  return 0;
}
