// The ELF parser's open with debug information (the file read, the DWARF library's set-up and
// the loader's walk of every unit, line rows, macros and call frames) beside gdb-multiarch
// -batch -readnow on the same file, which reads all of its symbols at once; the ratio of the
// wall times is printed after the runs. The peak resident memory of this process after the
// open runs is a counter; bench/compare-elfp-open measures both programs' whole-process time
// and peak memory, which is the fairer memory figure.
//
// `bench_elfp_open FILE` measures a file (a -no-pie executable, as bench/make-debug-subject
// builds one); `bench_elfp_open --open FILE` opens it once and exits (for the compare script).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/util.h"
#include "elf/elfp.h"

namespace {

std::string _sPath;
double _OursSeconds = 0; // mean wall time per open
double _GdbSeconds = 0;  // mean wall time per gdb run

void BM_ElfpOpenWithDebugInfo(benchmark::State& State) {
  U64 InfoSize = 0, NumFuncs = 0;
  auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    ELF_FILE* pFile = ELFP_Open(_sPath.c_str(), true);
    if (pFile == nullptr || pFile->pDwarf == nullptr) {
      State.SkipWithError("cannot open the file with debug information");
      ELFP_Close(pFile);
      return;
    }
    InfoSize = pFile->DebugInfoSize;
    NumFuncs = ELFP_GetNumFuncs(pFile);
    ELFP_Close(pFile);
  }
  _OursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() /
                 (double)State.iterations();
  rusage Usage = {};
  getrusage(RUSAGE_SELF, &Usage);
  State.counters["debug_info_MB"] = (double)InfoSize / 1e6;
  State.counters["funcs"] = (double)NumFuncs;
  State.counters["peak_rss_MB"] = (double)Usage.ru_maxrss / 1024.0;
}

void BM_GdbReadnow(benchmark::State& State) {
  std::string Cmd = "gdb-multiarch -batch -nx -readnow '" + _sPath + "' >/dev/null 2>&1";
  auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (std::system(Cmd.c_str()) != 0) {
      State.SkipWithError("gdb-multiarch failed");
      return;
    }
  }
  _GdbSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() /
                (double)State.iterations();
}

BENCHMARK(BM_ElfpOpenWithDebugInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdbReadnow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  OSUTIL_InitMemoryPolicy();
  if (argc == 3 && strcmp(argv[1], "--open") == 0) {
    ELF_FILE* pFile = ELFP_Open(argv[2], true);
    bool Loaded = pFile != nullptr && pFile->pDwarf != nullptr;
    ELFP_Close(pFile);
    return Loaded ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    fprintf(stderr, "usage: bench_elfp_open [benchmark options] FILE | --open FILE\n"
                    "  (bench/make-debug-subject builds a large subject)\n");
    return 2;
  }
  _sPath = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  if (_OursSeconds > 0 && _GdbSeconds > 0) {
    printf("ELFP_Open with debug information / gdb -readnow, wall time: %.3f\n",
           _OursSeconds / _GdbSeconds);
  }
  benchmark::Shutdown();
  return 0;
}
