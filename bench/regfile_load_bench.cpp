// The register model's load of a large SVD file (CRegistersDataModel::Init: parsing, both
// readers, linking and the name index) beside xmllint --noout on the same file, which only
// parses it; the ratio of the wall times is printed after the runs (goal: at most 2). The peak
// resident memory of this process is a counter.
//
// `bench_regfile_load [--data=FILE]` measures a file (default: bench_svd_subject, written by
// bench/make-svd-subject, which can also write larger ones).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QString>

#include <cstdlib>
#include <string>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "gui/windows/registers/CRegistersDataModel.h"

namespace {

std::string _sPath = REGFILE_BENCH_FILE;

void _Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

U32 _CountRegs(const CRegistersDataModel& Model) {
  U32 n = 0;
  for (const REG_ITEM* p : Model.GetTree().TopLevel)
    n += p->NumRegs;
  return n;
}

void BM_RegfileInit(benchmark::State& State) {
  U32 NumRegs = 0;
  for (auto _ : State) {
    CRegistersDataModel Model;
    Model.Init({QString::fromStdString(_sPath)});
    NumRegs = _CountRegs(Model);
  }
  if (NumRegs == 0) State.SkipWithError("no registers read");
  rusage Usage = {};
  getrusage(RUSAGE_SELF, &Usage);
  State.counters["registers"] = (double)NumRegs;
  State.counters["peak_rss_MB"] = (double)Usage.ru_maxrss / 1024.0;
}

void BM_XmllintNoout(benchmark::State& State) {
  const std::string Cmd = "xmllint --noout '" + _sPath + "' >/dev/null 2>&1";
  for (auto _ : State) {
    if (std::system(Cmd.c_str()) != 0) {
      State.SkipWithError("xmllint failed");
      return;
    }
  }
}

BENCHMARK(BM_RegfileInit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(_Quiet);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int AppArgc = 1;
  QGuiApplication App(AppArgc, argv); // the table model's base asks for fonts
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "TAVIO_REGFILE_BENCH_FILE");
  if (Args.sDataPath != nullptr) _sPath = Args.sDataPath;
  BENCH_RATIO_REPORTER Reporter("Init / xmllint --noout (wall time):",
                                BENCH_OneRef("BM_RegfileInit", "BM_XmllintNoout"));
  BENCH_Run(Args, &Reporter);
  return 0;
}
