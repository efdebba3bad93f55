// A step over one source line through the device layer without the GUI: the job scheduled,
// the device thread's instruction steps and its run to the next line on the simulated board,
// the completion event delivered to a listener. Two lines of main: one with a call to step
// over, one without (the step stays inside the line's own code). Beside each, gdb-multiarch's
// next on the same line against qemu-system-arm (the time gdb takes for the command, through
// tests/platform/probe/qemu_reference.py); the ratios are printed at the end.
//
//   bench_step [FIRMWARE.elf] [--over=TEXT] [--inside=TEXT]
//
// The firmware defaults to basic_m3_O0.elf of the simulator fixtures; the lines are given by
// their text in the source file of main ("  fill_matrix();" and "  g_op = add;" by default).
// Then the instruction steps inside a source step: a step over the condition
// "if (a[j] > a[j + 1]) {" of sort, whose branch keeps it from running to the next line, so that
// it steps instruction by instruction until the line changes; items per second are instruction
// steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "bench/bench_ratio.h"
#include "core/hostif.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "device/CHeadlessListener.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "device/targettogui.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "tests/device/qemu_lines.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

std::string _sElf = TEST_FirmwarePath("basic_m3_O0.elf");
std::string _sOverText = "  fill_matrix();";                         // a line with a call
std::string _sInsideText = "  g_op = add;";                          // a line without one
const char* const BRANCH_LINE_TEXT = "      if (a[j] > a[j + 1]) {"; // stepped instruction-wise

// Counts the stops the device reports.
class CStops : public CHeadlessListener {
public:
  int NumStops = 0;
  void OnDeviceHaltDone(U64, I32) override { NumStops++; }
  void OnDeviceStepOverDone(U64) override { NumStops++; }
  void OnDeviceStepOverFailed(U64) override { NumStops++; }
};

// The source file of main: its path in the debug information, else the file of that name
// beside the firmware.
std::string _MainSourcePath() {
  const U64 Main = ELF_GetSymAddr(ELF_GetMainFunc(), true);
  const QString Path = ELF_GetSrcFilePath(ELF_GetSrcLoc(Main).FileNo);
  if (QFileInfo::exists(Path)) return Path.toStdString();
  return (QFileInfo(QString::fromStdString(_sElf)).dir().filePath(QFileInfo(Path).fileName()))
      .toStdString();
}

// The first address of the line of main's source file with that text; -1 without one.
U64 _LineAddr(const std::string& sText) {
  std::ifstream In(_MainSourcePath());
  std::string sLine;
  U32 n = 1;
  while (std::getline(In, sLine) && sLine != sText)
    n++;
  if (!In) return ~0ULL;
  const U64 Main = ELF_GetSymAddr(ELF_GetMainFunc(), true);
  return ELF_GetSrcLocAddr(CSrcLoc(ELF_GetSrcLoc(Main).FileNo, n));
}

// Waits until the listener saw one more stop than Before; false after 20 s.
bool _WaitStop(const CStops& Stops, int Before) {
  QElapsedTimer Timer;
  Timer.start();
  while (Stops.NumStops == Before && !Timer.hasExpired(20000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    TargetToGUI_DrainEvents();
  }
  return Stops.NumStops != Before;
}

// The simulated board connected with the program loaded, its symbols open and its code
// analysed; false with the reason.
bool _Setup(std::string* pWhy) {
  char acErr[256] = "";
  TEST_ELF Elf = TEST_ReadElf(_sElf);
  if (Elf.aSegments.empty()) return *pWhy = "cannot read " + _sElf, false;
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) < 0 ||
      YELKINARM_ExecCommand("device=SIM-M3-256K", acErr, sizeof(acErr)) < 0 ||
      YELKINARM_Open() != nullptr || YELKINARM_Connect() < 0) {
    return *pWhy = "cannot connect", false;
  }
  TEST_Load(Elf);
  CDevice* p = CDevice::GetInstance();
  p->NotifyConnectDone(1);
  QElapsedTimer Timer;
  Timer.start();
  while (!p->IsConnected() && !Timer.hasExpired(10000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = 0x03000030;
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", CORE_PLUGIN_PATH);
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  if (!p->IsConnected()) return *pWhy = "no connection", false;
  if (Core::Init(&Block) != 0) return *pWhy = "no core plug-in", false;
  if (ELF_Open(QString::fromStdString(_sElf)) != 0) return *pWhy = "no symbols", false;
  Core::UpdateInstCache(false);
  return true;
}

// The set-up once: an empty text, or why it failed.
const std::string& _Ready() {
  static std::string s_Why;
  static const bool s_Done = _Setup(&s_Why);
  (void)s_Done;
  return s_Why;
}

// The line of a benchmark's argument: 0 the line with a call, 1 the line without.
const std::string& _LineText(int Which) {
  return Which == 0 ? _sOverText : _sInsideText;
}

void BM_DeviceStepOver(benchmark::State& State, int Which) {
  static CStops Stops;
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  const U64 Addr = _LineAddr(_LineText(Which));
  if (Addr == ~0ULL) return State.SkipWithError(("no line " + _LineText(Which)).c_str());
  CDevice* p = CDevice::GetInstance();
  for (auto _ : State) {
    State.PauseTiming();
    int Before = Stops.NumStops;
    p->ResetAsync(RM_RESET_HALT);
    p->RunToAsync(Addr);
    const bool AtLine = _WaitStop(Stops, Before) && (Before = Stops.NumStops, true) &&
                        (p->GetCurrentPC() == Addr || _WaitStop(Stops, Before));
    Before = Stops.NumStops;
    State.ResumeTiming();
    if (!AtLine || p->StepOverAsync() != 0 || !_WaitStop(Stops, Before)) {
      return State.SkipWithError("the step did not complete");
    }
  }
}
BENCHMARK_CAPTURE(BM_DeviceStepOver, call, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DeviceStepOver, inside, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stands the target at the address from reset; false when it did not get there.
bool _RunFromResetTo(CStops& Stops, U64 Addr) {
  CDevice* p = CDevice::GetInstance();
  int Before = Stops.NumStops;
  p->ResetAsync(RM_RESET_HALT);
  p->RunToAsync(Addr);
  return _WaitStop(Stops, Before) && (Before = Stops.NumStops, true) &&
         (p->GetCurrentPC() == Addr || _WaitStop(Stops, Before));
}

// The step over of the branching line, called on this thread under the device lock as the
// device thread calls it; the time of the step alone, per instruction stepped.
void BM_InstStepsInSourceStep(benchmark::State& State) {
  static CStops Stops;
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  CDevice* p = CDevice::GetInstance();
  const U64 Addr = _LineAddr(BRANCH_LINE_TEXT);
  I64 NumSteps = 0;
  for (auto _ : State) {
    if (!_RunFromResetTo(Stops, Addr)) return State.SkipWithError("not at the line");
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    QElapsedTimer Step;
    Step.start();
    const I32 r = p->StepOver(1);
    State.SetIterationTime((double)Step.nsecsElapsed() * 1e-9);
    const U32 Count = DEVICE_PEEK::StepContext(p).Count;
    if (r != 0 || Count < 3) return State.SkipWithError("no instruction steps");
    NumSteps += Count;
  }
  State.SetItemsProcessed(NumSteps);
  State.counters["steps_per_line"] = (double)NumSteps / (double)State.iterations();
}
BENCHMARK(BM_InstStepsInSourceStep)->Unit(benchmark::kMicrosecond)->UseManualTime();

// gdb's next on the same line; one QEMU session per iteration, the command's own time.
void BM_GdbNextQemu(benchmark::State& State, int Which) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  const U64 Addr = _LineAddr(_LineText(Which));
  if (Addr == ~0ULL) return State.SkipWithError(("no line " + _LineText(Which)).c_str());
  char acAddr[32];
  snprintf(acAddr, sizeof(acAddr), "0x%llx", (unsigned long long)Addr);
  for (auto _ : State) {
    std::string sWhy;
    const auto aStop =
        TEST_QemuLines(_sElf, std::string("break *") + acAddr + ";continue;delete;next", &sWhy);
    if (aStop.size() != 4) return State.SkipWithError(sWhy.c_str());
    State.SetIterationTime(aStop.back().Seconds);
  }
}
BENCHMARK_CAPTURE(BM_GdbNextQemu, call, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_GdbNextQemu, inside, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The reference of each of our benchmarks.
std::vector<std::pair<std::string, std::string>> _Refs(const std::string& sName) {
  for (const char* sLine : {"call", "inside"}) {
    if (sName == std::string("BM_DeviceStepOver/") + sLine) {
      return {{std::string("next, ") + sLine + ": device layer / gdb on QEMU",
               std::string("BM_GdbNextQemu/") + sLine + "/iterations:3/manual_time"}};
    }
  }
  return {};
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  APP_SetGuiThread();
  std::vector<char*> aArgs;
  for (int i = 0; i < argc; i++) {
    if (const char* s = BENCH_Option(argv[i], "--over="))
      _sOverText = s;
    else if (const char* s2 = BENCH_Option(argv[i], "--inside="))
      _sInsideText = s2;
    else
      aArgs.push_back(argv[i]);
  }
  int NumArgs = (int)aArgs.size();
  benchmark::Initialize(&NumArgs, aArgs.data());
  if (NumArgs > 1) _sElf = aArgs[1];
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  CDevice::DestroyInstance();
  benchmark::Shutdown();
  return 0;
}
