// The conversion of data sampling reads beside the simulator that produces them: rtos_m3_O1
// sampled at "max" (every microsecond) over four globals from main to test_done. The
// simulator's run (load, run to main, sampling to test_done, reading the records) is the
// reference; the conversion of all its reads into the sample ring is ours. The goal is a
// ratio of at most 1: the conversion keeps up with the sampling.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "gui/framework/dsample.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

const char* kFirmware = "rtos_m3_O1.elf";
const char* const kExprs[] = {"rtos_ticks", "counter_a", "counter_b", "rtos_switches"};

QList<CExpression> _Exprs;
std::vector<std::vector<U8>> _Reads; // the reads of the last simulated run

// One simulated run: the reads of the probe, DSAMPLE_READ_SIZE bytes at most each.
bool _Simulate() {
  const TEST_ELF Elf = TEST_Start("SIM-M3-256K", kFirmware);
  const int Bp = YELKIN_SetBPEx_64(TEST_Sym(Elf, "main"), YELKINARM_BP_TYPE_ANY);
  if (Bp <= 0 || !TEST_RunAndWait()) return false;
  YELKINARM_ClrBPEx((U32)Bp);
  std::vector<YELKIN_HSS_MEM_BLOCK> aBlock;
  for (const CAddrRange& R : DSAMPLE_GetRanges())
    aBlock.push_back({(U32)R.Start, (U32)R.Size, 0});
  if (YELKIN_HSS_Start(aBlock.data(), (int)aBlock.size(), 1, 1) < 0) return false;
  if (!TEST_RunAndWait()) return false;
  _Reads.clear();
  std::vector<U8> Buf(DSAMPLE_READ_SIZE);
  int n;
  while ((n = YELKIN_HSS_Read(Buf.data(), (U32)Buf.size())) > 0)
    _Reads.emplace_back(Buf.begin(), Buf.begin() + n);
  YELKIN_HSS_Stop();
  return !_Reads.empty();
}

void BM_SimulateSampling(benchmark::State& State) {
  for (auto _ : State) {
    if (!_Simulate()) {
      State.SkipWithError("the simulated run failed");
      return;
    }
  }
}

void BM_ConvertReads(benchmark::State& State) {
  if (_Reads.empty() && !_Simulate()) {
    State.SkipWithError("the simulated run failed");
    return;
  }
  U64 Records = 0;
  for (auto _ : State) {
    DSAMPLE_ResetSamples();
    for (const std::vector<U8>& r : _Reads)
      DSAMPLE_ConvertHSSData(r.data(), (U32)r.size());
    Records = DSAMPLE_GetCount();
  }
  State.counters["records"] = (double)Records;
}

} // namespace

int main(int argc, char** argv) {
  BENCH_ARGS Args = BENCH_Init(argc, argv, "DSAMPLE_BENCH_DATA");
  QString Why;
  if (!EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH),
                       QString::fromStdString(TEST_FirmwarePath(kFirmware)), &Why)) {
    fprintf(stderr, "%s\n", Why.toUtf8().constData());
    return 1;
  }
  for (const char* s : kExprs)
    _Exprs.append(CExpression(QString::fromLatin1(s)));
  DSAMPLE_SetExpressions(&_Exprs);
  DSAMPLE_RebuildRanges();
  DSAMPLE_SetDataLimit(16000);
  DSAMPLE_ResetBuffer();
  benchmark::RegisterBenchmark("SimulateSampling", BM_SimulateSampling)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ConvertReads", BM_ConvertReads)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("Time ratio (conversion / simulation; goal at most 1):",
                                BENCH_OneRef("ConvertReads", "SimulateSampling"));
  BENCH_Run(Args, &Reporter);
  DSAMPLE_SetExpressions(nullptr);
  ELF_Close();
  return 0;
}
