// The DWARF library and the ELF parser on a large program file, beside the reference tools in
// the same run (whole processes writing to /dev/null); the ratios ours/reference close the
// output. Each iteration opens the file anew, as the tools do:
//   ElfOpen           ELFP_Open without debug information      readelf -sW
//   DwarfWalkDies     the library's walk over every DIE          readelf --debug-dump=info,
//                     (each DIE read, its attributes measured)   llvm-dwarfdump-14 --debug-info
//   DwarfWalkDiesDecodeAll  the same walk decoding every attribute value into a caller record
//   DwarfLineTables   every unit's line table, dropped once read  readelf --debug-dump=decodedline
//   DwarfFrameRows    the rules of every row of every FDE        readelf --debug-dump=frames-interp
//
// The file: --data=PATH, or DWARF_BENCH_DATA, or a first argument; by default
// DWARF_BENCH_FILE, a -g -no-pie build of one of the project's test programs.
// bench/make-dwarf-subject makes a large Cortex-M4 firmware to give it;
// bench/compare-dwarf compares ydump's whole-process dumps with the same tools.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"

namespace {

std::string _sPath;

// Opens the file with the DWARF library set up on it (the parser's loading of the debug
// information is left out, as for ydump's dumps); null (the benchmark skipped) without a
// handle.
ELF_FILE* _OpenDebug(benchmark::State& State) {
  _ELFP_bDwarfSetUpOnly = true;
  ELF_FILE* pFile = ELFP_Open(_sPath.c_str(), true);
  if (pFile != nullptr && pFile->pDwarf != nullptr) return pFile;
  State.SkipWithError("cannot set the DWARF library up on the file");
  ELFP_Close(pFile);
  return nullptr;
}

// Calls Visit with the unit DIE of every compile unit of ".debug_info".
template <typename FUNC> void _ForEachUnitDie(DWARF_DEBUG* pDebug, FUNC Visit) {
  for (I32 r = _dwarf_info_first_cu(pDebug); r == 0; r = _dwarf_info_next_cu(pDebug)) {
    DWARF_DIE* pUnitDie = nullptr;
    if (dwarf_siblingof_b(pDebug, nullptr, &pUnitDie, 1) == DWARF_RES_OK) Visit(pUnitDie);
  }
}

void ElfOpen(benchmark::State& State) {
  for (auto _ : State) {
    ELF_FILE* pFile = ELFP_Open(_sPath.c_str(), false);
    if (pFile == nullptr) {
      State.SkipWithError("cannot open the file");
      return;
    }
    ELFP_Close(pFile);
  }
}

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
  for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
       pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
    DWARF_ATTR Attr;
    pCount->NumAttrs += _dwarf_attr_decode_into(pDie, pSlot, &Attr) == 0;
  }
}

void _Walk(benchmark::State& State, bool Decode) {
  WALK_COUNT Count = {Decode, 0, 0};
  for (auto _ : State) {
    ELF_FILE* pFile = _OpenDebug(State);
    if (pFile == nullptr) return;
    Count.NumDies = Count.NumAttrs = 0;
    _ForEachUnitDie(pFile->pDwarf, [&](DWARF_DIE* pUnitDie) {
      _dwarf_walk_dies(pFile->pDwarf, pUnitDie, _Visit, &Count);
    });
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

void DwarfLineTables(benchmark::State& State) {
  U64 NumRows = 0;
  for (auto _ : State) {
    ELF_FILE* pFile = _OpenDebug(State);
    if (pFile == nullptr) return;
    NumRows = 0;
    _ForEachUnitDie(pFile->pDwarf, [&](DWARF_DIE* pUnitDie) {
      DWARF_LINE** papLines = nullptr;
      I64 Count = 0;
      if (dwarf_srclines(pUnitDie, &papLines, &Count) == DWARF_RES_OK) NumRows += (U64)Count;
      DWARF_UNIT* pUnit = pUnitDie->pUnit;
      _dwarf_lineno_release(pUnit->pLineInfo);
      pUnit->pLineInfo = nullptr;
      _dwarf_die_free(pUnitDie);
    });
    ELFP_Close(pFile);
  }
  State.counters["rows"] = (double)NumRows;
}

// The first address of an FDE and the address after each of its advances.
std::vector<U64> _RowAddresses(const DWARF_FDE* pFde) {
  std::vector<U64> Rows{pFde->InitialLocation};
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  if (_dwarf_frame_decode_inst(pFde->pDebug, pFde->pInst, pFde->InstLen, &paOps, &NumOps) != 0)
    return Rows;
  U64 Location = pFde->InitialLocation;
  for (U64 i = 0; i < NumOps; ++i) {
    U8 Op = paOps[i].Opcode;
    if (Op == DW_CFA_set_loc) {
      Location = paOps[i].Value;
    } else if (Op == DW_CFA_advance_loc || Op == DW_CFA_advance_loc1 || Op == DW_CFA_advance_loc2 ||
               Op == DW_CFA_advance_loc4) {
      Location += paOps[i].Value * pFde->pCie->CodeAlignFactor;
    } else {
      continue;
    }
    Rows.push_back(Location);
  }
  free(paOps);
  return Rows;
}

void DwarfFrameRows(benchmark::State& State) {
  U64 NumRows = 0;
  for (auto _ : State) {
    ELF_FILE* pFile = _OpenDebug(State);
    if (pFile == nullptr) return;
    DWARF_CIE** papCies = nullptr;
    DWARF_FDE** papFdes = nullptr;
    I64 NumCies = 0, NumFdes = 0;
    if (dwarf_get_fde_list(pFile->pDwarf, &papCies, &NumCies, &papFdes, &NumFdes) != DWARF_RES_OK) {
      State.SkipWithError("the file has no call frame information");
      ELFP_Close(pFile);
      return;
    }
    NumRows = 0;
    for (I64 i = 0; i < NumFdes; ++i) {
      for (U64 Pc : _RowAddresses(papFdes[i])) {
        DWARF_REGTABLE* pTable = nullptr;
        U64 RowPc = 0;
        NumRows += _dwarf_frame_get_internal_table(papFdes[i], Pc, &pTable, &RowPc) == 0;
      }
    }
    ELFP_Close(pFile);
  }
  State.counters["rows"] = (double)NumRows;
}

// A reference tool on the file, output to /dev/null.
void _Tool(benchmark::State& State, const char* sCommand) {
  std::string Cmd = std::string(sCommand) + " '" + _sPath + "' > /dev/null 2>&1";
  for (auto _ : State) {
    if (std::system(Cmd.c_str()) != 0) {
      State.SkipWithError((std::string(sCommand) + " failed").c_str());
      return;
    }
  }
}

// Our benchmarks, each with the tools it is set beside.
struct BENCH_ROW {
  const char* sName;                // benchmark name
  void (*pfRun)(benchmark::State&); // our benchmark
  std::vector<const char*> Tools;   // the reference commands
};

const std::vector<BENCH_ROW>& _Rows() {
  static const std::vector<BENCH_ROW> Rows = {
      {"ElfOpen", ElfOpen, {"readelf -sW"}},
      {"DwarfWalkDies",
       DwarfWalkDies,
       {"readelf --debug-dump=info", "llvm-dwarfdump-14 --debug-info"}},
      {"DwarfWalkDiesDecodeAll",
       DwarfWalkDiesDecodeAll,
       {"readelf --debug-dump=info", "llvm-dwarfdump-14 --debug-info"}},
      {"DwarfLineTables", DwarfLineTables, {"readelf --debug-dump=decodedline"}},
      {"DwarfFrameRows", DwarfFrameRows, {"readelf --debug-dump=frames-interp"}},
  };
  return Rows;
}

void _Register() {
  std::vector<std::string> Tools;
  for (const BENCH_ROW& Row : _Rows()) {
    benchmark::RegisterBenchmark(Row.sName, Row.pfRun)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const char* sTool : Row.Tools) {
      if (std::find(Tools.begin(), Tools.end(), sTool) != Tools.end()) continue;
      Tools.push_back(sTool);
      benchmark::RegisterBenchmark(sTool, _Tool, sTool)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

// The tools a benchmark is set beside.
std::vector<std::pair<std::string, std::string>> _ToolRefs(const std::string& Name) {
  std::vector<std::pair<std::string, std::string>> Refs;
  for (const BENCH_ROW& Row : _Rows()) {
    if (Name != Row.sName) continue;
    for (const char* sTool : Row.Tools)
      Refs.push_back({Name + " / " + sTool, sTool});
  }
  return Refs;
}

} // namespace

int main(int argc, char** argv) {
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "DWARF_BENCH_DATA");
  _sPath = BENCH_SubjectPath(Args, DWARF_BENCH_FILE);
  _Register();
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _ToolRefs);
  BENCH_Run(Args, &Reporter);
  return 0;
}
