// Target.ReadMemory of 64 KiB (the whole RAM) through the real main window with the
// demonstration project halted at main on the simulated board, 50 times, the memory cache
// dropped before each so that every read reaches the target. Beside it, in the same run,
// gdb-multiarch's "dump binary memory" of the same 64 KiB on QEMU's lm3s6965evb, 50 times in
// one session (each command's own time, through tests/platform/probe/qemu_reference.py).
// Both report the median and the 95th percentile; the ratio is printed at the end. The goal:
// no slower than gdb.
//
//   bench_target_read [--benchmark_...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/CMainWindow.h"
#include "bench/bench_gui.h"
#include "bench/bench_ratio.h"
#include "core/appinfo.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/probeif.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/device/qemu_lines.h"

namespace {

const U32 _RAM = 0x20000000; // the RAM of both boards
const U32 _SIZE = 0x10000;   // 64 KiB
const int _NUM_READS = 50;

struct BENCH_STATE {
  QTemporaryDir Dir;
  CMainWindow* pMain = nullptr;
};
BENCH_STATE* _pState = nullptr;

CDevice* _Device() {
  return CDevice::GetInstance();
}

QString _Demo(const char* sName) {
  return _pState->Dir.filePath(QStringLiteral("Examples/demo/")) + sName;
}

bool _Run(const char* sCommand, const QStringList& Args = {}) {
  const int Id = ACTION_FindByCommandName(sCommand);
  ACTION_SetArgs(Id, Args);
  ACTION_SetResult(Id, QString());
  ACTION_Execute(Id);
  return ACTION_GetResultText(Id).isEmpty();
}

double _Percentile(std::vector<double> a, double p) {
  if (a.empty()) return 0;
  std::sort(a.begin(), a.end());
  const size_t i = std::min(a.size() - 1, (size_t)(p * (double)(a.size() - 1) + 0.5));
  return a[i];
}

// The median and the 95th percentile of the iterations' times.
void _Report(benchmark::State& State, const std::vector<double>& aMs) {
  State.counters["median_ms"] = _Percentile(aMs, 0.5);
  State.counters["p95_ms"] = _Percentile(aMs, 0.95);
}

// The install folder with the demonstration project and the core plug-in; the main window
// shown, the project open and its session halted at main.
bool _Setup(BENCH_STATE* s) {
  QDir(s->Dir.path()).mkpath("Examples/demo");
  QDir(s->Dir.path()).mkpath("Plugins/Core");
  for (const char* sName : {"demo.ydebug", "demo.elf", "demo.c"})
    QFile::copy(QStringLiteral(DEMO_DIR "/") + sName, _Demo(sName));
  QFile::link(QStringLiteral(CORE_PLUGIN_PATH), s->Dir.filePath("Plugins/Core/CorePluginARM.so"));
  APP_SetInstallDir(s->Dir.path());
  char acErr[256];
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return false;
  CDeviceDataManager::GetInstance();
  s->pMain = CMainWindow::GetInstance();
  s->pMain->resize(1200, 800);
  s->pMain->show();
  if (!BENCH_WaitFor([s] { return s->pMain->IsGuiInitComplete(); }, 20000)) return false;
  const QString Path = _Demo("demo.ydebug");
  if (!_Run("File.Open", {Path})) return false;
  if (!BENCH_WaitFor(
          [&] {
            return CProject::GetInstance()->GetFilePath() == Path && ELF_IsOpen() &&
                   PROJSCRIPT_GetCurrentFuncId() == -1;
          },
          20000))
    return false;
  QSignalSpy AtSymbol(s->pMain, &CMainWindow::RunToSymbolDone);
  if (!_Run("Debug.Start")) return false;
  return BENCH_WaitFor(
      [&] {
        return AtSymbol.count() == 1 && _Device()->IsHalted() && _Device()->IsHaltReported() &&
               PROJSCRIPT_GetCallLevel() == 0;
      },
      60000);
}

BENCH_STATE* _Ready() {
  static const bool s_Done = [] {
    _pState = new BENCH_STATE();
    return _Setup(_pState);
  }();
  return s_Done ? _pState : nullptr;
}

void BM_TargetReadMemory64K(benchmark::State& State) {
  if (_Ready() == nullptr) return State.SkipWithError("set-up failed");
  const int Id = ACTION_FindByCommandName("Target.ReadMemory");
  const QStringList Args = {QStringLiteral("0x%1").arg(_RAM, 0, 16), QString::number(_SIZE)};
  std::vector<double> aMs;
  for (auto _ : State) {
    CDeviceDataManager::GetInstance()->OnDeviceWriteAccess(false); // a cold read each time
    QElapsedTimer Timer;
    Timer.start();
    const bool Ok = _Run("Target.ReadMemory", Args);
    const double Seconds = (double)Timer.nsecsElapsed() * 1e-9;
    if (!Ok || ACTION_GetResultValue(Id) != (I64)_SIZE || ACTION_GetResultData(Id).size() != _SIZE)
      return State.SkipWithError("Target.ReadMemory did not read 64 KiB");
    State.SetIterationTime(Seconds);
    aMs.push_back(Seconds * 1e3);
  }
  _Report(State, aMs);
}
BENCHMARK(BM_TargetReadMemory64K)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(_NUM_READS);

// gdb's dump of the same range on QEMU at main: one session, the dumps' own times. The
// iterations replay the times measured in that session.
void BM_GdbDumpQemu64K(benchmark::State& State) {
  if (_Ready() == nullptr) return State.SkipWithError("set-up failed");
  const std::string sElf = std::string(DEMO_DIR) + "/demo.elf";
  const std::string sOut = _pState->Dir.filePath("gdb.bin").toStdString();
  char acDump[256];
  std::snprintf(acDump, sizeof(acDump), ";dump binary memory %s 0x%x 0x%x", sOut.c_str(), _RAM,
                _RAM + _SIZE);
  std::string sCommands = "break main;continue;delete";
  for (int i = 0; i < _NUM_READS; i++)
    sCommands += acDump;
  std::string sWhy;
  const auto aStop = TEST_QemuLines(sElf, sCommands, &sWhy);
  if (aStop.size() != (size_t)(3 + _NUM_READS)) return State.SkipWithError(sWhy.c_str());
  if (QFile(QString::fromStdString(sOut)).size() != _SIZE)
    return State.SkipWithError("gdb's dump is not 64 KiB");
  std::vector<double> aMs;
  size_t k = 3;
  for (auto _ : State) {
    const double Seconds = aStop[k++].Seconds;
    State.SetIterationTime(Seconds);
    aMs.push_back(Seconds * 1e3);
  }
  _Report(State, aMs);
}
BENCHMARK(BM_GdbDumpQemu64K)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(_NUM_READS);

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& sName) {
  if (sName == "BM_TargetReadMemory64K/iterations:50/manual_time") {
    return {{"Target.ReadMemory 64 KiB / gdb dump on QEMU",
             "BM_GdbDumpQemu64K/iterations:50/manual_time"}};
  }
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir Home;
  BENCH_UseOwnHome(Home);
  QApplication App(argc, argv);
  APP_SetGuiThread();
  benchmark::Initialize(&argc, argv);
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  if (_pState != nullptr && _pState->pMain != nullptr) {
    if (_Device()->IsConnected()) {
      _Run("Debug.Stop");
      BENCH_WaitFor([] { return !_Device()->IsConnected(); }, 20000);
    }
    _pState->pMain->close();
    delete _pState->pMain;
  }
  return 0;
}
