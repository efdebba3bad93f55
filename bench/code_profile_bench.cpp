// The code profile model over a firmware whose every instruction has a fetch count: the lazy
// rebuild of the tree (the first one of the process, and repeated), the statistics update (with
// the range figures cached, and after new counts) beside the live update's 100 ms refresh period
// (the goal is a ratio of at most 0.5), and the population
// of the whole tree, with the filter "*" applied and from the lazy tree alone, reported per
// function (seconds per function = the time per iteration divided by the functions counter).
//
// The file: --data=PATH, or CODE_PROFILE_BENCH_DATA, or a first argument; by default the
// firmware that bench/make-dwarf-subject writes (build/dwarf_subject/subject.elf), else the
// trace test firmware. The ARM plug-in decodes the instructions, as the application does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "bench/code_profile_subject.h"
#include "device/instcache.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "symbols/code.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"

namespace {

const double REFRESH_PERIOD_S = 0.1; // the live update's statistics period

std::string _sPath;
CCodeProfileDataModel* _pModel = nullptr;
U64 _NumFuncs = 0;
double _FirstRebuildS = 0; // the process's first lazy rebuild, which fills the database's caches

// Opens the program and gives every instruction of every function a fetch count.
bool _Load() {
  if (_pModel) return true;
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  if (!TEST_OpenProgram(_sPath, true)) return false;
  Core::UpdateInstCache(false);
  _pModel = new CCodeProfileDataModel();
  _NumFuncs = CPBENCH_FetchEveryInstruction();
  QElapsedTimer Timer;
  Timer.start();
  _pModel->Rebuild(true, false);
  _FirstRebuildS = Timer.nsecsElapsed() / 1e9;
  return _NumFuncs != 0;
}

// What opening the window waits for: the first rebuild, measured once. The repeated rebuild
// below finds the database's answers cached; a growth run compares like with like only when
// each figure is taken the same way at both sizes.
void RebuildLazyFirst(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  for (auto _ : State)
    State.SetIterationTime(_FirstRebuildS);
  State.counters["functions"] = (double)_NumFuncs;
}

void RebuildLazy(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  for (auto _ : State)
    _pModel->Rebuild(true, false);
  State.counters["functions"] = (double)_NumFuncs;
}

void UpdateStatistics(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  _pModel->Rebuild(true, false);
  for (auto _ : State)
    _pModel->UpdateStatistics();
}

// After counts changed everywhere, as in a live update where every function ran: no range
// figure is cached.
void UpdateStatisticsNewCounts(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  _pModel->Rebuild(true, false);
  for (auto _ : State) {
    State.PauseTiming();
    PROF_ClearCaches();
    State.ResumeTiming();
    _pModel->UpdateStatistics();
  }
  State.counters["functions"] = (double)_NumFuncs;
}

// The reference: one refresh period of the live update.
void RefreshPeriod(benchmark::State& State) {
  for (auto _ : State)
    State.SetIterationTime(REFRESH_PERIOD_S);
}

// The whole tree populated after a lazy rebuild, with a filter added first when Filtered.
void _PopulateAll(benchmark::State& State, bool Filtered) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  for (auto _ : State) {
    State.PauseTiming();
    _pModel->RemoveAllFilters();
    _pModel->Rebuild(true, false);
    State.ResumeTiming();
    if (Filtered) _pModel->AddFilters({QStringLiteral("*")}, 0, CP_FILTER_COVERAGE);
    _pModel->PopulateAll(QModelIndex());
  }
  State.counters["functions"] = (double)_NumFuncs;
}

void PopulateAllFiltered(benchmark::State& State) {
  _PopulateAll(State, true);
}

// What an edit of a column filter of the table runs: the whole lazily built tree populated.
void PopulateAllLazy(benchmark::State& State) {
  _PopulateAll(State, false);
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "UpdateStatistics")
    return {{"UpdateStatistics / refresh period", "RefreshPeriod/manual_time"}};
  if (Name == "UpdateStatisticsNewCounts")
    return {{"UpdateStatisticsNewCounts / refresh period", "RefreshPeriod/manual_time"}};
  return {};
}

} // namespace

BENCHMARK(RebuildLazyFirst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(RebuildLazy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UpdateStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UpdateStatisticsNewCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefreshPeriod)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PopulateAllFiltered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PopulateAllLazy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "CODE_PROFILE_BENCH_DATA");
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  _sPath = CPBENCH_SubjectPath(Args);
  BENCH_RATIO_REPORTER Reporter("time ours / reference (goal: at most 0.5)", _Refs);
  BENCH_Run(Args, &Reporter);
  delete _pModel;
  TEST_CloseProgram();
  ELF_Close();
  return 0;
}
