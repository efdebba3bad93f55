// The print engine against the C library's snprintf on the same formats; read the speed of
// each format as the ratio of the two timings.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/print.h"

namespace {

// Both sides of each pair write here, so they store to the same memory. Every format below yields
// well under 256 bytes, so no run measures truncation. The buffer has no lock: the benchmarks must
// stay single-threaded.
char _acBuf[256];

// One argument list, format first, feeds both loops, so the two can't drift apart; Hex gives
// Engine_Hex and Libc_Hex, and each Name must be unique. DoNotOptimize keeps the compiler from
// dropping the formatting as unused.
#define PRINT_BENCH(Name, ...)                                                                     \
  void Engine_##Name(benchmark::State& State) {                                                    \
    for (auto _ : State) {                                                                         \
      PRINT_Format(_acBuf, sizeof(_acBuf), __VA_ARGS__);                                           \
      benchmark::DoNotOptimize(_acBuf);                                                            \
    }                                                                                              \
  }                                                                                                \
  void Libc_##Name(benchmark::State& State) {                                                      \
    for (auto _ : State) {                                                                         \
      snprintf(_acBuf, sizeof(_acBuf), __VA_ARGS__);                                               \
      benchmark::DoNotOptimize(_acBuf);                                                            \
    }                                                                                              \
  }                                                                                                \
  BENCHMARK(Engine_##Name);                                                                        \
  BENCHMARK(Libc_##Name);

// Argument types must match the conversions, hence the u and ll suffixes. The cases include
// padding (%5u turns 678 into two spaces and 678), cutting (%.4s leaves abcd) and rounding to
// -0.00.
PRINT_BENCH(Integers, "%d %5u %-8d %lld", -12345, 678u, 42, -1234567890123ll)
PRINT_BENCH(Hex, "%08X %#x %llx", 0xDEADBEEFu, 0x1234u, 0x123456789ABCDEFull)
PRINT_BENCH(Strings, "%s: %-20s|%.4s", "operation", "a longer text", "abcdefgh")
PRINT_BENCH(Fixed, "%f %.2f %12.4f", 3.14159265, -0.000123, 123456.789)
PRINT_BENCH(General, "%g %.9g %e", 6.02214076e23, 1.0 / 3.0, 2.99792458e8)

} // namespace

// Stays outside the unnamed namespace, since it defines the program's main.
BENCHMARK_MAIN();
