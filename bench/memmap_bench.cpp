// The memory-map model on a program file: filling the section and symbol lists with their
// layout (MEMMAP_AddProgramSegments), the layout alone (MEMMAP_UpdateLayout) and the memory
// usage window's first Update() of the filled map, beside `nm -S -n` of the same file, which
// lists the sized symbols in address order; the ratios are printed after the runs (goal: no
// slower than nm). The window's canvas paint at fit-all and at a deep zoom reports its median
// and 95th percentile (goal: under 16 ms at the 95th percentile).
//
// `bench_memmap [--data=FILE]` measures a file (default: bench_dwarf_subject; bench/make-debug-
// subject builds a large one); the environment variable TAVIO_BENCH_MEMMAP_FILE also names it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_gui.h"
#include "bench/bench_ratio.h"
#include "elf/elfp.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "symbols/memmap.h"
#include "symbols/symdb.h"

namespace {

std::string _sPath = MEMMAP_BENCH_FILE;
ELF_FILE* _pFile = nullptr;

void BM_AddProgramSegments(benchmark::State& State) {
  for (auto _ : State) {
    MEMMAP_Init();
    MEMMAP_AddProgramSegments(_pFile);
  }
  State.counters["symbols"] = MEMMAP_GetCount(MEMMAP_SYMBOL);
  State.counters["sections"] = MEMMAP_GetCount(MEMMAP_SECTION);
  MEMMAP_Exit();
}

void BM_UpdateLayout(benchmark::State& State) {
  MEMMAP_Init();
  MEMMAP_AddProgramSegments(_pFile);
  for (auto _ : State)
    MEMMAP_UpdateLayout();
  MEMMAP_Exit();
}

// The window's first Update() of a freshly filled map: columns, text widths, gaps, geometry,
// scroll bars, title and block lists.
void BM_WindowFirstUpdate(benchmark::State& State) {
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetInstance();
  for (auto _ : State) {
    State.PauseTiming();
    pWindow->Clear();
    MEMMAP_AddProgramSegments(_pFile);
    State.ResumeTiming();
    pWindow->Update();
  }
  pWindow->Clear();
}

double _Percentile(std::vector<double> a, double p) {
  if (a.empty()) return 0;
  std::sort(a.begin(), a.end());
  return a[std::min(a.size() - 1, (size_t)(p * (double)(a.size() - 1) + 0.5))];
}

// The canvas painted at fit-all (Zoom 0) or zoomed to 64 bytes around the middle symbol.
void BM_WindowPaint(benchmark::State& State) {
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetInstance();
  pWindow->Clear();
  MEMMAP_AddProgramSegments(_pFile);
  pWindow->Update();
  pWindow->ScaleToFitAllRegions();
  if (State.range(0) != 0) {
    MEMORY_SEGMENT* pSeg = nullptr;
    if (MEMMAP_GetSegment(MEMMAP_SYMBOL, (int)MEMMAP_GetCount(MEMMAP_SYMBOL) / 2, &pSeg) == 0)
      pWindow->ScaleToFitFile(pSeg->DisplayAddr, 64);
  }
  QWidget* pCanvas = pWindow->GetCanvas();
  std::vector<double> aMs;
  for (auto _ : State) {
    QElapsedTimer Timer;
    Timer.start();
    pCanvas->repaint();
    aMs.push_back((double)Timer.nsecsElapsed() * 1e-6);
  }
  State.counters["median_ms"] = _Percentile(aMs, 0.5);
  State.counters["p95_ms"] = _Percentile(aMs, 0.95);
  size_t Blocks = 0;
  for (const MEMUSAGE_COLUMN& Col : pWindow->GetState().aColumns)
    Blocks += Col.Blocks.size();
  State.counters["blocks"] = (double)Blocks;
  pWindow->Clear();
}

void BM_NmSorted(benchmark::State& State) {
  const std::string Cmd = "nm -S -n '" + _sPath + "' >/dev/null 2>&1";
  for (auto _ : State) {
    if (std::system(Cmd.c_str()) != 0) {
      State.SkipWithError("nm failed");
      return;
    }
  }
}

BENCHMARK(BM_AddProgramSegments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateLayout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowFirstUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NmSorted)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir Home; // the window keeps its go-to input in the settings
  BENCH_UseOwnHome(Home);
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TAVIO_BENCH_MEMMAP_FILE");
  if (Args.sDataPath != nullptr) _sPath = Args.sDataPath;
  // Opened as a session opens it: the window names symbols from the debug information.
  if (ELF_Open(QString::fromStdString(_sPath)) == 0) _pFile = ELFP_GetProgramFile();
  if (_pFile == nullptr) {
    fprintf(stderr, "bench_memmap: cannot open %s\n", _sPath.c_str());
    return 1;
  }
  BENCH_RATIO_REPORTER Reporter("memory map / nm -S -n (wall time):", [](const std::string& Name) {
    std::vector<std::pair<std::string, std::string>> Refs;
    if (Name == "BM_AddProgramSegments" || Name == "BM_UpdateLayout" ||
        Name == "BM_WindowFirstUpdate")
      Refs.push_back({Name.substr(3), "BM_NmSorted"});
    return Refs;
  });
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetInstance();
  pWindow->resize(727, 370);
  pWindow->show();
  QCoreApplication::processEvents();
  BENCH_Run(Args, &Reporter);
  delete pWindow;
  ELF_Close();
  return 0;
}
