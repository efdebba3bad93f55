// The symbol database's ELF_Open (the parser's open with debug information and the twelve
// build steps) beside gdb-multiarch -batch -readnow on the same file, which reads all of its
// symbols at once, with the core support plug-in loaded as the application loads it; the ratio
// of the wall times is printed after the runs. The peak resident
// memory of this process is a counter; bench/compare-symdb-open measures both programs'
// whole-process time and peak memory, which is the fairer memory figure.
//
// `bench_symdb_open [FILE]` measures a file (default: bench_dwarf_subject; bench/make-debug-
// subject builds a large one); `bench_symdb_open --open FILE` opens it once and exits (for the
// compare script).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "elf/elfp_priv.h"
#include "symbols/symdb_priv.h"

namespace {

std::string _sPath = SYMDB_BENCH_FILE;

void _Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool _OpenOnce() {
  const bool Ok = ELF_Open(QString::fromStdString(_sPath)) == 0;
  ELF_Close();
  return Ok;
}

void BM_ElfOpen(benchmark::State& State) {
  qsizetype NumFuncs = 0, NumLines = 0;
  for (auto _ : State) {
    if (ELF_Open(QString::fromStdString(_sPath)) != 0) {
      State.SkipWithError("cannot open the file");
      return;
    }
    NumFuncs = g_SymDb.Funcs.size();
    NumLines = g_SymDb.LineAddrs.size();
    ELF_Close();
  }
  rusage Usage = {};
  getrusage(RUSAGE_SELF, &Usage);
  State.counters["funcs"] = (double)NumFuncs;
  State.counters["line_addrs"] = (double)NumLines;
  State.counters["peak_rss_MB"] = (double)Usage.ru_maxrss / 1024.0;
}

void BM_GdbReadnow(benchmark::State& State) {
  std::string Cmd = "gdb-multiarch -batch -nx -readnow '" + _sPath + "' >/dev/null 2>&1";
  for (auto _ : State) {
    if (std::system(Cmd.c_str()) != 0) {
      State.SkipWithError("gdb-multiarch failed");
      return;
    }
  }
}

// The display names with parameter types of every function and inline expansion, as the
// functions window sorts them, after each open; argument 1 keeps type texts per type DIE,
// 0 makes each afresh. The open itself is not timed.
void BM_DisplayNames(benchmark::State& State) {
  SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, 1);
  _ELFP_SetTypeTextCache(State.range(0) != 0);
  for (auto _ : State) {
    State.PauseTiming();
    if (ELF_Open(QString::fromStdString(_sPath)) != 0) {
      State.SkipWithError("cannot open the file");
      break;
    }
    State.ResumeTiming();
    for (ELF_SYM_HANDLE h : ELF_GetFuncs()) {
      benchmark::DoNotOptimize(ELF_GetSymDisplayName(h));
      for (ELF_SYM_HANDLE x : ELF_GetInlineExpansions(h))
        benchmark::DoNotOptimize(ELF_GetSymDisplayName(x));
    }
    State.PauseTiming();
    ELF_Close();
    State.ResumeTiming();
  }
  _ELFP_SetTypeTextCache(true);
}

BENCHMARK(BM_DisplayNames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ElfOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdbReadnow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  OSUTIL_InitMemoryPolicy();
  qInstallMessageHandler(_Quiet);
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  if (argc == 3 && strcmp(argv[1], "--open") == 0) {
    _sPath = argv[2];
    return _OpenOnce() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (argc > 2) {
    fprintf(stderr, "usage: bench_symdb_open [benchmark options] [FILE] | --open FILE\n");
    return 2;
  }
  if (argc == 2) _sPath = argv[1];
  BENCH_RATIO_REPORTER Reporter(
      "ELF_Open / gdb -readnow (wall time):", [](const std::string& Name) {
        return Name == "BM_ElfOpen"
                   ? std::vector<std::pair<std::string, std::string>>{{"ELF_Open", "BM_GdbReadnow"}}
                   : std::vector<std::pair<std::string, std::string>>{};
      });
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
