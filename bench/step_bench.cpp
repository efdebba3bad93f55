// A step over one source line (the call "fill_matrix();" in main of basic_m3_O0.elf) through
// the device layer without the GUI: the job scheduled, the device thread's instruction steps
// and its run to the next line on the simulated board, the completion event delivered to a
// listener. Beside it gdb-multiarch's next on the same line against qemu-system-arm (the time
// gdb takes for the command, through tests/platform/probe/qemu_reference.py); the ratio is
// printed at the end. Then the instruction steps inside a source step: a step over the
// condition "if (a[j] > a[j + 1]) {" of sort, whose branch keeps it from running to the next
// line, so that it steps instruction by instruction until the line changes; items per second
// are instruction steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/hostif.h"
#include "device/CDevice.h"
#include "device/CHeadlessListener.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "device/targettogui.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "tests/device/qemu_lines.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const char* const LINE_TEXT = "  fill_matrix();";
const char* const BRANCH_LINE_TEXT = "      if (a[j] > a[j + 1]) {";

// Counts the stops the device reports.
class CStops : public CHeadlessListener {
public:
  int NumStops = 0;
  void OnDeviceHaltDone(U64, I32) override { NumStops++; }
  void OnDeviceStepOverDone(U64) override { NumStops++; }
  void OnDeviceStepOverFailed(U64) override { NumStops++; }
};

std::string _Elf() {
  return TEST_FirmwarePath("basic_m3_O0.elf");
}

// The first address of the line of basic.c with that text; -1 without one.
U64 _LineAddr(const char* sText = LINE_TEXT) {
  std::ifstream In(TEST_FirmwarePath("basic.c"));
  std::string sLine;
  U32 n = 1;
  while (std::getline(In, sLine) && sLine != sText)
    n++;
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
  TEST_ELF Elf = TEST_ReadElf(_Elf());
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) < 0 ||
      YELKINARM_ExecCommand("device=SIM-M3-256K", acErr, sizeof(acErr)) < 0 ||
      YELKINARM_Open() != nullptr || YELKINARM_Connect() < 0) {
    return *pWhy = "cannot connect", false;
  }
  TEST_Load(Elf);
  CDevice* p = CDevice::GetInstance();
  p->ConnectDoneCell.store(1);
  p->Wake();
  QElapsedTimer Timer;
  Timer.start();
  while (!p->IsConnected.load() && !Timer.hasExpired(10000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = 0x03000030;
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", CORE_PLUGIN_PATH);
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  if (!p->IsConnected.load()) return *pWhy = "no connection", false;
  if (Core::Init(&Block) != 0) return *pWhy = "no core plug-in", false;
  if (ELF_Open(QString::fromStdString(_Elf())) != 0) return *pWhy = "no symbols", false;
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

double _DeviceSeconds = 0; // mean time of a step over through the device layer
double _GdbSeconds = 0;    // mean time of gdb's next

void BM_DeviceStepOver(benchmark::State& State) {
  static CStops Stops;
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  CDevice* p = CDevice::GetInstance();
  QElapsedTimer Step;
  double Total = 0;
  const U64 Addr = _LineAddr();
  for (auto _ : State) {
    State.PauseTiming();
    int Before = Stops.NumStops;
    p->ResetAsync(RM_RESET_HALT);
    p->RunToAsync(Addr);
    const bool AtLine = _WaitStop(Stops, Before) && (Before = Stops.NumStops, true) &&
                        (p->GetCurrentPC() == Addr || _WaitStop(Stops, Before));
    Before = Stops.NumStops;
    State.ResumeTiming();
    Step.start();
    if (!AtLine || p->StepOverAsync() != 0 || !_WaitStop(Stops, Before)) {
      return State.SkipWithError("the step did not complete");
    }
    Total += (double)Step.nsecsElapsed() * 1e-9;
  }
  _DeviceSeconds = Total / (double)State.iterations();
}
BENCHMARK(BM_DeviceStepOver)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    if (r != 0 || g_StepContext.Count < 3) return State.SkipWithError("no instruction steps");
    NumSteps += g_StepContext.Count;
  }
  State.SetItemsProcessed(NumSteps);
  State.counters["steps_per_line"] = (double)NumSteps / (double)State.iterations();
}
BENCHMARK(BM_InstStepsInSourceStep)->Unit(benchmark::kMicrosecond)->UseManualTime();

// gdb's next on the same line; one QEMU session per iteration, the command's own time.
void BM_GdbNextQemu(benchmark::State& State) {
  if (!_Ready().empty()) return State.SkipWithError(_Ready().c_str());
  const U64 Addr = _LineAddr();
  double Total = 0;
  char acAddr[32];
  snprintf(acAddr, sizeof(acAddr), "0x%llx", (unsigned long long)Addr);
  for (auto _ : State) {
    std::string sWhy;
    const auto aStop =
        TEST_QemuLines(_Elf(), std::string("break *") + acAddr + ";continue;delete;next", &sWhy);
    if (aStop.size() != 4) return State.SkipWithError(sWhy.c_str());
    State.SetIterationTime(aStop.back().Seconds);
    Total += aStop.back().Seconds;
  }
  _GdbSeconds = Total / (double)State.iterations();
}
BENCHMARK(BM_GdbNextQemu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  APP_SetGuiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (_DeviceSeconds > 0 && _GdbSeconds > 0) {
    printf("\nStep over one line, device layer / gdb next on QEMU: %.2f\n",
           _DeviceSeconds / _GdbSeconds);
  }
  CDevice::DestroyInstance();
  benchmark::Shutdown();
  return 0;
}
