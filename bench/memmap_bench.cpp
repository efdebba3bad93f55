// The memory-map model on a program file: filling the section and symbol lists with their
// layout (MEMMAP_AddProgramSegments) and the layout alone (MEMMAP_UpdateLayout), beside
// `nm -S -n` of the same file, which lists the sized symbols in address order; the ratios
// are printed after the runs (goal: no slower than nm).
//
// `bench_memmap [--data=FILE]` measures a file (default: bench_dwarf_subject; bench/make-debug-
// subject builds a large one); the environment variable TAVIO_BENCH_MEMMAP_FILE also names it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_ratio.h"
#include "elf/elfp.h"
#include "symbols/memmap.h"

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
BENCHMARK(BM_NmSorted)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TAVIO_BENCH_MEMMAP_FILE");
  if (Args.sDataPath != nullptr) _sPath = Args.sDataPath;
  _pFile = ELFP_Open(_sPath.c_str(), false);
  if (_pFile == nullptr) {
    fprintf(stderr, "bench_memmap: cannot open %s\n", _sPath.c_str());
    return 1;
  }
  BENCH_RATIO_REPORTER Reporter("memory map / nm -S -n (wall time):", [](const std::string& Name) {
    std::vector<std::pair<std::string, std::string>> Refs;
    if (Name == "BM_AddProgramSegments" || Name == "BM_UpdateLayout")
      Refs.push_back({Name.substr(3), "BM_NmSorted"});
    return Refs;
  });
  BENCH_Run(Args, &Reporter);
  ELFP_Close(_pFile);
  return 0;
}
