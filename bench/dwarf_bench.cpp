// The DWARF library on a large program file: set-up and a walk over every DIE of
// ".debug_info" by first child and next sibling (each DIE read, its attribute values
// measured), the same walk decoding every attribute value, and readelf --debug-dump=info
// writing to /dev/null on the same file. Each iteration opens the file and sets the library
// up anew, as readelf does.
//
// `bench_dwarf FILE` benchmarks another file (a -no-pie executable); by default it reads
// DWARF_BENCH_FILE, a -g -no-pie build of one of the project's test programs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "elf/dwarf/dwarf.h"
#include "elf/elfp.h"

namespace {

std::string _sPath = DWARF_BENCH_FILE;

void _Decode(DWARF_DIE* pDie, U64* pCount) {
  DWARF_UNIT* pUnit = pDie->pUnit;
  for (const DWARF_ATTR_SLOT* pSlot = pDie->pFirstAttr; pSlot; pSlot = pSlot->pNext) {
    U64 Offset = pSlot->Offset;
    DWARF_ATTR* pAttr = _dwarf_attr_create(pDie->pDebug, _dwarf_unit_section(pUnit), &Offset,
                                           pUnit->OffsetSize, pUnit, pDie, pSlot, pSlot->Form, 0,
                                           nullptr);
    *pCount += pAttr != nullptr;
    free(pAttr);
  }
}

// Every DIE under a unit DIE, depth first; gives the number of DIEs.
U64 _WalkUnit(DWARF_DEBUG* pDebug, DWARF_DIE* pDie, bool Decode, U64* pAttrs) {
  std::vector<DWARF_DIE*> Ancestors;
  U64 NumDies = 0;
  for (;;) {
    ++NumDies;
    if (Decode) _Decode(pDie, pAttrs);
    DWARF_DIE* pNext = nullptr;
    if (dwarf_child_b(pDie, &pNext, 1) == DWARF_RES_OK) {
      Ancestors.push_back(pDie);
      pDie = pNext;
      continue;
    }
    while (!Ancestors.empty()) {
      I32 r = dwarf_siblingof_b(pDebug, pDie, &pNext, 1);
      _dwarf_die_free(pDie);
      if (r == DWARF_RES_OK) break;
      pDie = Ancestors.back();
      Ancestors.pop_back();
      pNext = nullptr;
    }
    if (pNext == nullptr) break;
    pDie = pNext;
  }
  _dwarf_die_free(pDie);
  return NumDies;
}

void _Walk(benchmark::State& State, bool Decode) {
  U64 NumDies = 0, NumAttrs = 0;
  for (auto _ : State) {
    ELF_FILE* pFile = ELFP_Open(_sPath.c_str(), false);
    DWARF_DEBUG* pDebug = nullptr;
    if (pFile != nullptr) _dwarf_arena_select(&pFile->Arena);
    if (pFile == nullptr || dwarf_elf_init(pFile, &pDebug) != DWARF_RES_OK) {
      State.SkipWithError("cannot set the DWARF library up on the file");
      ELFP_Close(pFile);
      return;
    }
    NumDies = NumAttrs = 0;
    for (I32 r = _dwarf_info_first_cu(pDebug); r == 0; r = _dwarf_info_next_cu(pDebug)) {
      DWARF_DIE* pUnitDie = nullptr;
      if (dwarf_siblingof_b(pDebug, nullptr, &pUnitDie, 1) != DWARF_RES_OK) continue;
      NumDies += _WalkUnit(pDebug, pUnitDie, Decode, &NumAttrs);
    }
    _dwarf_debug_free(pDebug);
    ELFP_Close(pFile);
  }
  State.counters["dies"] = (double)NumDies;
  State.counters["attrs"] = (double)NumAttrs;
  State.counters["dies/s"] =
      benchmark::Counter((double)NumDies, benchmark::Counter::kIsIterationInvariantRate);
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
