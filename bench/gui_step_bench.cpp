// A step over one source line through the GUI, as a user does it: F10 on the main window with
// the demonstration project at a halt in main, timed from the key click to the last of: the
// source window showing the new PC, the call stack's UnwindComplete, every watched row (two
// globals and a local) read by the window's own refresh, and the last paint event the step
// caused. The wait only looks: it asks no window to read or draw anything. Beside it, in the same
// run, the device-only step over of the same program (no window involved) and gdb-multiarch's next
// on QEMU (the command's own time, through tests/platform/probe/qemu_reference.py). The GUI step
// reports the median and the 95th percentile of its steps; the ratios are printed at the end,
// those of the mean times and those of the medians (and of the GUI step's 95th percentile) to
// gdb's median. A blinking caret repaints on its own clock, whatever the step does, and a blink
// that falls into a step's wait for its last repaint would be taken for the step's; the run
// turns the blinking off, as a user may (the caret stays shown).
// Last, the idle application's share of one core, connected and halted, then disconnected.
// A second GUI run shows the register window with its Core group open and also waits for the
// register rows in view to be read.
// First, the floor of the step's repaint: F10 on a main window of Qt's own widgets in the
// arrangement of the first GUI run (bench/qt_floor.h), which changes each view's model once and
// asks no target, timed the same way to the last paint it caused.
//
//   bench_gui_step [--benchmark_...]
//
// Without QT_QPA_PLATFORM set it runs itself twice, offscreen and on an X display (xcb under
// xvfb-run, when it is installed), and prints both; with it set, once on that platform. The
// goal: no slower than gdb's next, and 50 ms at the 95th percentile.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/CMainWindow.h"
#include "app/startproject.h"
#include "bench/bench_gui.h"
#include "bench/bench_ratio.h"
#include "bench/qt_floor.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceEventListener.h"
#include "device/probeif.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CSymbolsDataModel.h"
#include "gui/windows/symbols/CWatchDataModel.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/device/qemu_lines.h"

namespace {

const char* const _asWatched[] = {"g_ticks", "g_total", "step"};

// Counts the stops the device reports.
class CStops : public CDeviceEventListener {
public:
  int NumStops = 0;
  void OnDeviceHaltDone(U64, I32) override { NumStops++; }
  void OnDeviceStepped(U64) override { NumStops++; }
};

struct BENCH_STATE {
  QTemporaryDir Dir;
  CMainWindow* pMain = nullptr;
  CSourceWindow* pSource = nullptr;
  CWatchWindow* pWatch = nullptr;
  CStops Stops;
  std::string sWhy;
};

BENCH_STATE* _pState = nullptr;

CDevice* _Device() {
  return CDevice::GetInstance();
}

bool _WatchRowsValid(CWatchWindow* pWatch) {
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  for (int i = 0; i < (int)(sizeof(_asWatched) / sizeof(_asWatched[0])); i++) {
    if (pModel->index(i, 0).data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) return false;
  }
  return true;
}

// The demonstration project open as the program entry opens it, run to main, with the watched
// rows and the call stack shown; false with the reason.
bool _Setup(BENCH_STATE* s) {
  QDir(s->Dir.path()).mkpath("Examples/demo");
  QDir(s->Dir.path()).mkpath("Plugins/Core");
  QDir(s->Dir.path()).mkpath("Config/Peripherals");
  for (const char* sName : {"demo.ydebug", "demo.elf", "demo.c"})
    QFile::copy(QStringLiteral(DEMO_DIR "/") + sName, s->Dir.filePath("Examples/demo/") + sName);
  QFile::link(QStringLiteral(CORE_PLUGIN_PATH), s->Dir.filePath("Plugins/Core/CorePluginARM.so"));
  // The register description files as the application's build lays them out.
  for (const char* sName : {"cpu_armv6m.xml", "cpu_armv7m.xml"})
    QFile::copy(QStringLiteral(DEMO_DIR "/../../platform/cores/arm/") + sName,
                s->Dir.filePath("Plugins/Core/") + sName);
  QFile::copy(QStringLiteral(DEMO_DIR "/../../platform/probe/svd/SIM-M3-256K.svd"),
              s->Dir.filePath("Config/Peripherals/SIM-M3-256K.svd"));
  APP_SetInstallDir(s->Dir.path());
  char acErr[256];
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return s->sWhy = "pace", false;
  CDeviceDataManager::GetInstance();
  s->pMain = CMainWindow::GetInstance();
  s->pMain->resize(1200, 800);
  s->pMain->show();
  // On a real display F10 reaches its shortcut only in the active window, as after a click.
  s->pMain->activateWindow();
  if (!QTest::qWaitForWindowActive(s->pMain, 10000))
    return s->sWhy = "the main window did not become active", false;
  if (!BENCH_WaitFor([s] { return s->pMain->IsGuiInitComplete(); }, 20000))
    return s->sWhy = "init", false;
  const QString Project = APP_OpenStartProject(s->pMain);
  if (Project.isEmpty()) return s->sWhy = "no demo project", false;
  if (!BENCH_WaitFor([] { return ELF_IsOpen() && PROJSCRIPT_GetCurrentFuncId() == -1; }, 20000))
    return s->sWhy = "the project did not open", false;
  QSignalSpy AtSymbol(s->pMain, &CMainWindow::RunToSymbolDone);
  ACTION_Execute(ACTION_FindByCommandName("Debug.Start"));
  if (!BENCH_WaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000))
    return s->sWhy = "no run to main", false;
  s->pSource = qobject_cast<CSourceWindow*>(s->pMain->findChild<CSourceWindow*>());
  s->pWatch = s->pMain->findChild<CWatchWindow*>();
  if (s->pSource == nullptr || s->pWatch == nullptr) return s->sWhy = "no windows", false;
  s->pMain->ShowDebugWindow(s->pWatch, false);
  for (const char* sExpr : _asWatched)
    s->pWatch->AddItem(sExpr);
  s->pSource->SetActive(true);
  if (!BENCH_WaitFor(
          [s] {
            s->pWatch->UpdateVisibleItems();
            return _WatchRowsValid(s->pWatch);
          },
          20000))
    return s->sWhy = "watch", false;
  return true;
}

const std::string& _Ready() {
  static const bool s_Done = [] {
    _pState = new BENCH_STATE();
    return _Setup(_pState);
  }();
  static const std::string s_Empty;
  return s_Done ? s_Empty : _pState->sWhy;
}

double _Percentile(std::vector<double> a, double p) {
  if (a.empty()) return 0;
  std::sort(a.begin(), a.end());
  const size_t i = std::min(a.size() - 1, (size_t)(p * (double)(a.size() - 1) + 0.5));
  return a[i];
}

// Every register row inside the register window's viewport read.
bool _RegisterRowsRead(CRegisterWindow* pWin) {
  for (const QModelIndex& Row : GetVisibleRowIndexes(pWin->GetTreeView(), 0)) {
    const QModelIndex Index = pWin->MapToModel(Row);
    const REG_ITEM* pItem = pWin->GetRegistersModel()->GetItem(Index);
    if (pItem != nullptr && pItem->Kind == REG_ITEM_REGISTER &&
        Index.data(ROLE_UPDATE_STATE).toInt() != 1) {
      return false;
    }
  }
  return true;
}

// The register window shown with its Core group open; null with the reason.
CRegisterWindow* _ShowRegisters(BENCH_STATE* s) {
  CRegisterWindow* pWin = CRegisterWindow::GetInstance(0);
  if (pWin == nullptr || !pWin->HasCpuRegisters()) return s->sWhy = "no CPU registers", nullptr;
  s->pMain->ShowDebugWindow(pWin, false);
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  for (const char* sKey : {"CPU", "CPU.Core"})
    pWin->GetTreeView()->expand(pWin->MapToView(pModel->FindItemIndex(QLatin1String(sKey), 1)));
  if (!BENCH_WaitFor(
          [pWin] {
            pWin->UpdateVisibleItems();
            return _RegisterRowsRead(pWin);
          },
          20000))
    return s->sWhy = "registers", nullptr;
  return pWin;
}

// Notes the time of the last paint event any widget received, on the clock of the step.
class CLastPaint : public QObject {
public:
  explicit CLastPaint(const QElapsedTimer& Clock) : Clock(Clock) { qApp->installEventFilter(this); }
  ~CLastPaint() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) {
      nPaints++;
      LastNs = Clock.nsecsElapsed();
    }
    return false;
  }
  const QElapsedTimer& Clock;
  int nPaints = 0;   // paint events seen
  qint64 LastNs = 0; // when the last of them came
};

// Lets the event loop run until no paint event came for _QUIET_MS (at most _QUIET_LIMIT_MS):
// the repaints a step caused are all done by then.
const int _QUIET_MS = 30, _QUIET_LIMIT_MS = 1000;
void _WaitForLastPaint(const CLastPaint& Paints) {
  QElapsedTimer Quiet, Limit;
  Limit.start();
  int Seen = -1;
  while (!Limit.hasExpired(_QUIET_LIMIT_MS)) {
    if (Paints.nPaints != Seen) {
      Seen = Paints.nPaints;
      Quiet.start();
    } else if (Quiet.hasExpired(_QUIET_MS)) {
      return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
}

// Times F10 on pWindow to the last of its step's condition and the last repaint, step by step.
// pfArm runs before each step's clock starts and gives that step's condition.
void _TimeSteps(benchmark::State& State, QWidget* pWindow,
                const std::function<std::function<bool()>()>& pfArm) {
  std::vector<double> aMs, aValidMs;
  for (auto _ : State) {
    {
      // What an earlier step or the set-up left to draw is drawn before the clock starts.
      QElapsedTimer Settle;
      Settle.start();
      _WaitForLastPaint(CLastPaint(Settle));
    }
    const std::function<bool()> pfDone = pfArm();
    QElapsedTimer Timer;
    Timer.start();
    CLastPaint Paints(Timer);
    QTest::keyClick(pWindow, Qt::Key_F10);
    const bool Done = BENCH_WaitFor(pfDone, 20000);
    const qint64 ValidNs = Timer.nsecsElapsed();
    if (!Done) return State.SkipWithError("the step did not complete");
    _WaitForLastPaint(Paints);
    const double Seconds = (double)std::max(ValidNs, Paints.LastNs) * 1e-9;
    State.SetIterationTime(Seconds);
    aMs.push_back(Seconds * 1e3);
    aValidMs.push_back((double)ValidNs * 1e-6);
  }
  State.counters["median_ms"] = _Percentile(aMs, 0.5);
  State.counters["p95_ms"] = _Percentile(aMs, 0.95);
  // The same without the last repaint: the rows valid and the PC shown.
  State.counters["valid_median_ms"] = _Percentile(aValidMs, 0.5);
}

// F10 to the last of the PC highlight, the unwind, the watch rows, with pRegs the rows of the
// register window in view, and the last repaint.
void _StepOverThroughGui(benchmark::State& State, CRegisterWindow* pRegs) {
  BENCH_STATE* s = _pState;
  _TimeSteps(State, s->pMain, [s, pRegs]() -> std::function<bool()> {
    const U64 Before = _Device()->GetCurrentPC();
    auto pUnwound =
        std::make_shared<QSignalSpy>(CCallStack::GetInstance(), &CCallStack::UnwindComplete);
    return [s, pRegs, Before, pUnwound] {
      const U64 PC = _Device()->GetCurrentPC();
      return _Device()->IsHalted() && !_Device()->IsStepping() && PC != Before &&
             s->pSource->GetPc() == PC && pUnwound->count() > 0 && _WatchRowsValid(s->pWatch) &&
             (pRegs == nullptr || _RegisterRowsRead(pRegs));
    };
  });
}

// The floor: Qt's own views in the arrangement of BM_GuiStepOver, the demonstration program's
// source in the centre, each F10 one change of every view's model.
void BM_GuiStepFloor(benchmark::State& State) {
  CQtFloorWindow Floor(QTFLOOR_aStepDocks, 1200, 800);
  QFile Source(QStringLiteral(DEMO_DIR "/demo.c"));
  if (!Source.open(QIODevice::ReadOnly)) return State.SkipWithError("no demo.c");
  Floor.Source()->setPlainText(QString::fromUtf8(Source.readAll()));
  Floor.show();
  Floor.activateWindow();
  if (!QTest::qWaitForWindowActive(&Floor, 10000))
    return State.SkipWithError("the floor window did not become active");
  _TimeSteps(State, &Floor, [&Floor]() -> std::function<bool()> {
    const int Before = Floor.NumSteps();
    return [&Floor, Before] { return Floor.NumSteps() != Before; };
  });
}
BENCHMARK(BM_GuiStepFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

void BM_GuiStepOver(benchmark::State& State) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  if (CRegisterWindow* pRegs = CRegisterWindow::GetInstance(0)) {
    if (pRegs->GetDock() != nullptr) pRegs->GetDock()->hide();
  }
  _StepOverThroughGui(State, nullptr);
}
BENCHMARK(BM_GuiStepOver)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

void BM_GuiStepOverWithRegisters(benchmark::State& State) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  CRegisterWindow* pRegs = _ShowRegisters(_pState);
  if (pRegs == nullptr) return State.SkipWithError(_pState->sWhy.c_str());
  _StepOverThroughGui(State, pRegs);
}
BENCHMARK(BM_GuiStepOverWithRegisters)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50);

// The device layer's step over of the same session, no window waited for.
void BM_DeviceStepOver(benchmark::State& State) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  CStops& Stops = _pState->Stops;
  std::vector<double> aMs;
  for (auto _ : State) {
    const int Before = Stops.NumStops;
    QElapsedTimer Timer;
    Timer.start();
    if (_Device()->StepOverAsync() != 0) return State.SkipWithError("not scheduled");
    if (!BENCH_WaitFor([&] { return Stops.NumStops != Before && !_Device()->IsStepping(); }, 20000))
      return State.SkipWithError("the step did not complete");
    const double Seconds = (double)Timer.nsecsElapsed() * 1e-9;
    State.SetIterationTime(Seconds);
    aMs.push_back(Seconds * 1e3);
  }
  State.counters["median_ms"] = _Percentile(aMs, 0.5);
  State.counters["p95_ms"] = _Percentile(aMs, 0.95);
}
BENCHMARK(BM_DeviceStepOver)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

// gdb's next from main on QEMU; one session per iteration, the command's own time.
void BM_GdbNextQemu(benchmark::State& State) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  const std::string sElf = std::string(DEMO_DIR) + "/demo.elf";
  std::vector<double> aMs;
  for (auto _ : State) {
    std::string sWhy;
    const auto aStop = TEST_QemuLines(sElf, "break main;continue;delete;next", &sWhy);
    if (aStop.size() != 4) return State.SkipWithError(sWhy.c_str());
    State.SetIterationTime(aStop.back().Seconds);
    aMs.push_back(aStop.back().Seconds * 1e3);
  }
  State.counters["median_ms"] = _Percentile(aMs, 0.5);
  State.counters["p95_ms"] = _Percentile(aMs, 0.95);
}
BENCHMARK(BM_GdbNextQemu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The idle application: the share of one core this process (every thread) takes while the
// event loop runs with nothing asked of it, from /proc/self/stat; connected and halted after the
// steps, then disconnected. The goal is under 1 %. Runs are short (_IDLE_MS each).
const int _IDLE_MS = 3000;

// User and system time of the process so far, in seconds; negative when /proc cannot be read.
double _ProcessCpuS() {
  QFile Stat(QStringLiteral("/proc/self/stat"));
  if (!Stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray Text = Stat.readAll();
  // The fields after the command name, which is in parentheses and may hold blanks: utime and
  // stime are the 12th and 13th of them.
  const QList<QByteArray> Fields = Text.mid(Text.lastIndexOf(')') + 2).split(' ');
  if (Fields.size() < 13) return -1;
  return (double)(Fields[11].toLongLong() + Fields[12].toLongLong()) / (double)sysconf(_SC_CLK_TCK);
}

void _MeasureIdle(benchmark::State& State) {
  QElapsedTimer Settle;
  Settle.start();
  _WaitForLastPaint(CLastPaint(Settle));
  double Share = 0;
  for (auto _ : State) {
    const double Cpu = _ProcessCpuS();
    if (Cpu < 0) return State.SkipWithError("/proc/self/stat cannot be read");
    QElapsedTimer Timer;
    Timer.start();
    QEventLoop Loop;
    QTimer::singleShot(_IDLE_MS, &Loop, &QEventLoop::quit);
    Loop.exec();
    const double Seconds = (double)Timer.nsecsElapsed() * 1e-9;
    Share = (_ProcessCpuS() - Cpu) / Seconds;
    State.SetIterationTime(Seconds);
  }
  State.counters["cpu_percent"] = Share * 100;
}

void BM_IdleConnectedHalted(benchmark::State& State) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  if (!_Device()->IsHalted()) return State.SkipWithError("not halted");
  _MeasureIdle(State);
}
BENCHMARK(BM_IdleConnectedHalted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_IdleNotConnected(benchmark::State& State) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  ACTION_Execute(ACTION_FindByCommandName("Debug.Disconnect"));
  if (!BENCH_WaitFor([] { return !_Device()->IsConnected(); }, 20000))
    return State.SkipWithError("did not disconnect");
  _MeasureIdle(State);
}
BENCHMARK(BM_IdleNotConnected)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& sName) {
  if (sName == "BM_GuiStepOverWithRegisters/iterations:50/manual_time") {
    return {
        {"F10 with the register window / without it", "BM_GuiStepOver/iterations:50/manual_time"}};
  }
  if (sName == "BM_GuiStepOver/iterations:50/manual_time") {
    return {
        {"F10 through the GUI / gdb next on QEMU", "BM_GdbNextQemu/iterations:9/manual_time"},
        {"F10 through the GUI / device-only step", "BM_DeviceStepOver/iterations:50/manual_time"},
        {"F10 through the GUI / the floor's F10", "BM_GuiStepFloor/iterations:50/manual_time"}};
  }
  if (sName == "BM_GuiStepFloor/iterations:50/manual_time")
    return {{"the floor's F10 / gdb next on QEMU", "BM_GdbNextQemu/iterations:9/manual_time"}};
  return {};
}

// The ratio report, then the same of the medians: each benchmark's median step, and the GUI
// step's 95th percentile, to gdb's median next.
class CMedianReporter : public BENCH_RATIO_REPORTER {
public:
  CMedianReporter()
      : BENCH_RATIO_REPORTER("time ours / reference (below 1: ours is faster)", _Refs) {}
  void ReportRuns(const std::vector<Run>& aRun) override {
    BENCH_RATIO_REPORTER::ReportRuns(aRun);
    for (const Run& r : aRun) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const auto Median = r.counters.find("median_ms"), P95 = r.counters.find("p95_ms");
      if (Median != r.counters.end()) _Median[r.run_name.function_name] = Median->second.value;
      if (P95 != r.counters.end()) _P95[r.run_name.function_name] = P95->second.value;
    }
  }
  void Finalize() override {
    BENCH_RATIO_REPORTER::Finalize();
    const auto Gdb = _Median.find("BM_GdbNextQemu");
    if (Gdb == _Median.end() || Gdb->second <= 0) return;
    std::printf("\nmedian step / gdb's median next (%.2f ms)\n", Gdb->second);
    for (const char* sName : {"BM_GuiStepFloor", "BM_GuiStepOver", "BM_GuiStepOverWithRegisters",
                              "BM_DeviceStepOver"}) {
      const auto It = _Median.find(sName);
      if (It != _Median.end()) std::printf("  %-40s %6.2f\n", sName, It->second / Gdb->second);
    }
    const auto P95 = _P95.find("BM_GuiStepOver");
    if (P95 != _P95.end())
      std::printf("  %-40s %6.2f\n", "BM_GuiStepOver p95", P95->second / Gdb->second);
  }

private:
  std::map<std::string, double> _Median, _P95; // by benchmark: the counters, in ms
};

} // namespace

// Runs this program again on the Qt platform sPlatform, behind the command words apPrefix (a
// display server's wrapper); the child's exit status.
int _RunOn(const char* sPlatform, const std::vector<const char*>& apPrefix, char** argv) {
  std::printf("\n== %s ==\n", sPlatform);
  std::fflush(stdout);
  std::vector<char*> apArgs;
  for (const char* s : apPrefix)
    apArgs.push_back(const_cast<char*>(s));
  const std::string Assign = std::string("QT_QPA_PLATFORM=") + sPlatform;
  apArgs.push_back(const_cast<char*>("env"));
  apArgs.push_back(const_cast<char*>(Assign.c_str()));
  for (char** p = argv; *p != nullptr; p++)
    apArgs.push_back(*p);
  apArgs.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, apArgs[0], nullptr, nullptr, apArgs.data(), environ) != 0) return 127;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128;
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const int Offscreen = _RunOn("offscreen", {}, argv);
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
      std::printf("\n== xcb ==\nxvfb-run is not installed: no run on an X display.\n");
      return Offscreen;
    }
    const int Xcb = _RunOn("xcb", {"xvfb-run", "-a"}, argv);
    return Offscreen != 0 ? Offscreen : Xcb;
  }
  QTemporaryDir Home;
  qputenv("XDG_CONFIG_HOME", Home.filePath("config").toUtf8());
  qputenv("XDG_DATA_HOME", Home.filePath("data").toUtf8());
  QApplication App(argc, argv);
  QApplication::setCursorFlashTime(0);
  APP_SetGuiThread();
  benchmark::Initialize(&argc, argv);
  CMedianReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  if (_pState != nullptr && _pState->pMain != nullptr) {
    // Closing during a session asks whether to stop it, and nobody answers here.
    if (_Device()->IsConnected()) {
      _pState->pMain->OnActionDebugStopTriggered();
      if (!BENCH_WaitFor([] { return !_Device()->IsConnected(); }, 20000))
        std::fprintf(stderr, "the session did not stop\n");
    }
    _pState->pMain->close();
    delete _pState->pMain;
  }
  return 0;
}
