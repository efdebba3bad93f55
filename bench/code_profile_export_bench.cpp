// The code profile's Instructions CSV of a whole firmware, every instruction fetched once,
// beside arm-none-eabi-objdump -d of the same file run as a process in the same benchmark:
// time per row against time per instruction line (the goal is a ratio of at most 1.5).
//
// The file: --data=PATH, or CODE_PROFILE_BENCH_DATA, or a first argument; by default the
// firmware that bench/make-dwarf-subject writes, else the trace test firmware.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "bench/code_profile_subject.h"
#include "device/instcache.h"
#include "gui/windows/trace/CCodeProfileExportDialog.h"
#include "tests/device/code_image_util.h"

namespace {

std::string _sPath;
double _aPerRow[2] = {0, 0};                // seconds per CSV row, per objdump line
CCodeProfileDataModel* _pProfile = nullptr; // the program's profile model
QTemporaryDir* _pDir = nullptr;

bool _Load() {
  if (_pProfile) return true;
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  if (!TEST_OpenProgram(_sPath, true)) return false;
  Core::UpdateInstCache(false);
  _pProfile = new CCodeProfileDataModel();
  _pDir = new QTemporaryDir();
  return CPBENCH_FetchEveryInstruction() != 0;
}

// Lines of a file.
U64 _Lines(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return 0;
  return (U64)File.readAll().count('\n');
}

// Seconds per iteration since Start.
double _Seconds(std::chrono::steady_clock::time_point Start, const benchmark::State& State) {
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - Start;
  return d.count() / (double)(State.iterations() ? State.iterations() : 1);
}

void InstructionsCsv(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  const QString Path = _pDir->filePath("insts.csv");
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    CCodeProfileExportDialog Dialog(nullptr);
    Dialog.Export(Path, CP_EXPORT_CSV | CP_EXPORT_CSV_INSTS | CP_EXPORT_ALL, {});
  }
  const U64 Rows = _Lines(Path) - 1;
  State.counters["rows"] = (double)Rows;
  _aPerRow[0] = _Seconds(Start, State) / (double)(Rows ? Rows : 1);
  State.counters["per_row"] =
      benchmark::Counter((double)Rows * (double)State.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ObjdumpLines(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file");
  const std::string Out = _pDir->filePath("objdump.txt").toStdString();
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (!BENCH_Spawn({"arm-none-eabi-objdump", "-d", _sPath}, Out.c_str()))
      return State.SkipWithError("arm-none-eabi-objdump failed");
  }
  const U64 Lines = _Lines(QString::fromStdString(Out));
  State.counters["rows"] = (double)Lines;
  _aPerRow[1] = _Seconds(Start, State) / (double)(Lines ? Lines : 1);
  State.counters["per_row"] =
      benchmark::Counter((double)Lines * (double)State.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(InstructionsCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ObjdumpLines)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "CODE_PROFILE_BENCH_DATA");
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  _sPath = CPBENCH_SubjectPath(Args);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (_aPerRow[0] > 0 && _aPerRow[1] > 0)
    std::printf("\nInstructions CSV per row / objdump -d per line (goal: at most 1.5): %.2f\n",
                _aPerRow[0] / _aPerRow[1]);
  delete _pProfile;
  delete _pDir;
  TEST_CloseProgram();
  ELF_Close();
  return 0;
}
