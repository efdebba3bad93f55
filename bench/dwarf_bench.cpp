// The DWARF library on a large program file: set-up and the library's walk over every DIE of
// ".debug_info" by first child and next sibling (each DIE read, its attribute values
// measured), the same walk decoding every attribute value, and readelf --debug-dump=info
// writing to /dev/null on the same file. Each iteration opens the file with its debug
// information (which sets the library up) anew, as readelf does.
//
// `bench_dwarf FILE` benchmarks another file (a -no-pie executable); by default it reads
// DWARF_BENCH_FILE, a -g -no-pie build of one of the project's test programs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "elf/dwarf/dwarf.h"
#include "elf/elfp.h"

namespace {

std::string _sPath = DWARF_BENCH_FILE;

// What the library's DIE walk hands the visitor.
struct WALK_COUNT {
  bool Decode;  // decode every attribute value
  U64 NumDies;  // DIEs visited
  U64 NumAttrs; // attribute values decoded
};

void _Visit(DWARF_DIE* pDie, const DWARF_DIE*, void* pArg) {
  WALK_COUNT* pCount = (WALK_COUNT*)pArg;
  ++pCount->NumDies;
  if (!pCount->Decode) return;
  for (const DWARF_ATTR_SLOT* pSlot = pDie->pFirstAttr; pSlot; pSlot = pSlot->pNext) {
    DWARF_ATTR* pAttr = _dwarf_attr_decode(pDie, pSlot);
    pCount->NumAttrs += pAttr != nullptr;
    free(pAttr);
  }
}

void _Walk(benchmark::State& State, bool Decode) {
  WALK_COUNT Count = {Decode, 0, 0};
  for (auto _ : State) {
    ELF_FILE* pFile = ELFP_Open(_sPath.c_str(), true);
    DWARF_DEBUG* pDebug = pFile != nullptr ? pFile->pDwarf : nullptr;
    if (pDebug == nullptr) {
      State.SkipWithError("cannot set the DWARF library up on the file");
      ELFP_Close(pFile);
      return;
    }
    Count.NumDies = Count.NumAttrs = 0;
    for (I32 r = _dwarf_info_first_cu(pDebug); r == 0; r = _dwarf_info_next_cu(pDebug)) {
      DWARF_DIE* pUnitDie = nullptr;
      if (dwarf_siblingof_b(pDebug, nullptr, &pUnitDie, 1) != DWARF_RES_OK) continue;
      _dwarf_walk_dies(pDebug, pUnitDie, _Visit, &Count);
    }
    ELFP_Close(pFile);
  }
  State.counters["dies"] = (double)Count.NumDies;
  State.counters["attrs"] = (double)Count.NumAttrs;
  State.counters["dies/s"] =
      benchmark::Counter((double)Count.NumDies, benchmark::Counter::kIsIterationInvariantRate);
}

void DwarfWalkDies(benchmark::State& State) {
  _Walk(State, false);
}

void DwarfWalkDiesDecodeAll(benchmark::State& State) {
  _Walk(State, true);
}

void ReadelfDebugInfo(benchmark::State& State) {
  std::string Cmd = "readelf --debug-dump=info '" + _sPath + "' > /dev/null 2>&1";
  for (auto _ : State) {
    if (std::system(Cmd.c_str()) != 0) {
      State.SkipWithError("readelf failed");
      return;
    }
  }
}

BENCHMARK(DwarfWalkDies)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DwarfWalkDiesDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadelfDebugInfo)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) _sPath = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
