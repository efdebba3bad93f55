// A project that sets ten breakpoints with Break.SetOnSrc in its OnStartupComplete hook and is
// continued to each of them, through the real main window on the simulated board: timed from
// File.Open of the project to the tenth halt (the open, the download, the run to main, the
// hook's ten breakpoints, ten Debug.Continue). Beside it, in the same run, devicectl doing the
// same on the same program as a whole process (open the board, load, run to main, the ten
// breakpoints, a run to each). The bound is printed with the result: a breakpoint set from a
// hook waits only for the device's answer, so ten of them cost far less than one second each.
//
//   bench_gui_breakpoints [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/CMainWindow.h"
#include "bench/bench_gui.h"
#include "bench/bench_ratio.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/probeif.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"

namespace {

// The demonstration program's lines with code inside its endless loop, in no order: every
// continue reaches the next of them.
const int _aLine[] = {12, 13, 14, 16, 17, 18, 19, 24, 25, 26};
const int _NUM_BREAKPOINTS = (int)(sizeof(_aLine) / sizeof(_aLine[0]));
const double _BOUND_S = 5.0; // open to the tenth halt; before the fault mended, over 50 s

struct BENCH_STATE {
  QTemporaryDir Dir;
  CMainWindow* pMain = nullptr;
  std::vector<U64> aAddr; // the breakpoints' addresses, as the symbol database resolves them
};
BENCH_STATE* _pState = nullptr;

CDevice* _Device() {
  return CDevice::GetInstance();
}

int _NumBreakpoints() {
  static BP aList[DEVBP_LIST_SIZE];
  return _Device()->GetBreakpoints(aList);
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

// The install folder with the demonstration project, the core plug-in and the project of ten
// breakpoints; the main window shown.
bool _Setup(BENCH_STATE* s) {
  QDir(s->Dir.path()).mkpath("Examples/demo");
  QDir(s->Dir.path()).mkpath("Plugins/Core");
  for (const char* sName : {"demo.ydebug", "demo.elf", "demo.c"})
    QFile::copy(QStringLiteral(DEMO_DIR "/") + sName, _Demo(sName));
  QFile::link(QStringLiteral(CORE_PLUGIN_PATH), s->Dir.filePath("Plugins/Core/CorePluginARM.so"));
  APP_SetInstallDir(s->Dir.path());
  QByteArray Hook = "\nvoid OnStartupComplete (void) {\n";
  for (int Line : _aLine)
    Hook += "  Break.SetOnSrc (\"demo.c:" + QByteArray::number(Line) + "\");\n";
  Hook += "}\n";
  QFile Project(_Demo("breakpoints.ydebug"));
  QFile Demo(_Demo("demo.ydebug"));
  if (!Demo.open(QIODevice::ReadOnly) || !Project.open(QIODevice::WriteOnly)) return false;
  Project.write(Demo.readAll() + Hook);
  Project.close();
  char acErr[256];
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return false;
  CDeviceDataManager::GetInstance();
  s->pMain = CMainWindow::GetInstance();
  s->pMain->resize(1200, 800);
  s->pMain->show();
  return BENCH_WaitFor([s] { return s->pMain->IsGuiInitComplete(); }, 20000);
}

BENCH_STATE* _Ready() {
  static const bool s_Done = [] {
    _pState = new BENCH_STATE();
    return _Setup(_pState);
  }();
  return s_Done ? _pState : nullptr;
}

// The project opened, run and continued to its ten breakpoints; the seconds, or -1 with the
// reason in *pWhy.
double _RunProject(BENCH_STATE* s, std::string* pWhy) {
  QElapsedTimer Timer;
  Timer.start();
  const QString Path = _Demo("breakpoints.ydebug");
  if (!_Run("File.Open", {Path})) return *pWhy = "File.Open failed", -1;
  if (!BENCH_WaitFor(
          [&] {
            return CProject::GetInstance()->GetFilePath() == Path && ELF_IsOpen() &&
                   PROJSCRIPT_GetCurrentFuncId() == -1;
          },
          20000))
    return *pWhy = "the project did not open", -1;
  QSignalSpy AtSymbol(s->pMain, &CMainWindow::RunToSymbolDone);
  if (!_Run("Debug.Start")) return *pWhy = "Debug.Start failed", -1;
  if (!BENCH_WaitFor(
          [&] {
            return AtSymbol.count() == 1 && _Device()->IsHalted() &&
                   PROJSCRIPT_GetCallLevel() == 0 && _NumBreakpoints() >= _NUM_BREAKPOINTS;
          },
          60000))
    return *pWhy = "no run to main with ten breakpoints", -1;
  std::vector<U64> aHit;
  for (int i = 0; i < _NUM_BREAKPOINTS; i++) {
    const U64 Before = _Device()->GetCurrentPC();
    if (!_Run("Debug.Continue")) return *pWhy = "Debug.Continue failed", -1;
    if (!BENCH_WaitFor(
            [&] {
              return _Device()->IsHalted() && _Device()->IsHaltReported() &&
                     _Device()->GetCurrentPC() != Before;
            },
            20000))
      return *pWhy = "no halt at a breakpoint", -1;
    aHit.push_back(_Device()->GetCurrentPC());
  }
  const double Seconds = (double)Timer.nsecsElapsed() * 1e-9;
  s->aAddr = aHit;
  _Run("Break.ClearAll");
  _Run("Debug.Stop");
  if (!BENCH_WaitFor([] { return !_Device()->IsConnected(); }, 20000))
    return *pWhy = "the session did not stop", -1;
  return Seconds;
}

void BM_ProjectTenBreakpoints(benchmark::State& State) {
  BENCH_STATE* s = _Ready();
  if (s == nullptr) return State.SkipWithError("set-up failed");
  double Worst = 0;
  for (auto _ : State) {
    std::string sWhy;
    const double Seconds = _RunProject(s, &sWhy);
    if (Seconds < 0) return State.SkipWithError(sWhy.c_str());
    State.SetIterationTime(Seconds);
    Worst = std::max(Worst, Seconds);
  }
  State.counters["worst_s"] = Worst;
  State.counters["bound_s"] = _BOUND_S;
  State.counters["within"] = Worst <= _BOUND_S ? 1 : 0;
}
BENCHMARK(BM_ProjectTenBreakpoints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// devicectl doing the same as a whole process: open, load, run to main, the ten breakpoints
// at the addresses the project's hits had, and a run to each.
void BM_DevicectlTenBreakpoints(benchmark::State& State) {
  BENCH_STATE* s = _Ready();
  if (s == nullptr || s->aAddr.size() != (size_t)_NUM_BREAKPOINTS)
    return State.SkipWithError("the project's run gave no breakpoint addresses");
  QString Script = "open SIM-M3-256K\nload " + _Demo("demo.elf") + "\nrunto main\n";
  for (U64 Addr : s->aAddr)
    Script += QString("break 0x%1\n").arg(Addr, 0, 16);
  for (U64 Addr : s->aAddr)
    Script += QString("runto 0x%1\n").arg(Addr, 0, 16);
  Script += "quit\n";
  for (auto _ : State) {
    QElapsedTimer Timer;
    Timer.start();
    QProcess Ctl;
    Ctl.start(QStringLiteral(DEVICECTL_PATH), {});
    Ctl.write(Script.toUtf8());
    Ctl.closeWriteChannel();
    if (!Ctl.waitForFinished(120000) || Ctl.exitCode() != 0)
      return State.SkipWithError("devicectl failed");
    const QByteArray Out = Ctl.readAllStandardOutput();
    if (Out.count("\"stop\"") < _NUM_BREAKPOINTS)
      return State.SkipWithError("devicectl did not stop at every breakpoint");
    State.SetIterationTime((double)Timer.nsecsElapsed() * 1e-9);
  }
}
BENCHMARK(BM_DevicectlTenBreakpoints)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& sName) {
  if (sName == "BM_ProjectTenBreakpoints/iterations:3/manual_time") {
    return {{"project with ten breakpoints / devicectl doing the same",
             "BM_DevicectlTenBreakpoints/iterations:3/manual_time"}};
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
  std::printf("bound: the project opens and finishes its ten breakpoints within %.1f s\n",
              _BOUND_S);
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  if (_pState != nullptr && _pState->pMain != nullptr) {
    _pState->pMain->close();
    delete _pState->pMain;
  }
  return 0;
}
