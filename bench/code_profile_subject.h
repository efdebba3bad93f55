// The subject of the code profile benchmarks: the firmware file they open (--data=PATH,
// CODE_PROFILE_BENCH_DATA or a first argument; else the one bench/make-dwarf-subject writes,
// else the trace test firmware) and the fetch counts they give every instruction.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "symbols/code.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

// The file to open.
inline std::string CPBENCH_SubjectPath(const BENCH_ARGS& Args) {
  return BENCH_SubjectPath(Args, CODE_PROFILE_BENCH_SUBJECT, CODE_PROFILE_BENCH_FALLBACK);
}

// Resets the profile and counts one fetch of every instruction of every function of the open
// program (its literal pools left out); the number of functions counted.
inline U64 CPBENCH_FetchEveryInstruction() {
  PROF_Reset();
  U64 NumFuncs = 0;
  for (const CAddrRange& r : ELF_GetAllFuncAddrRanges()) {
    if (r.Size == 0 || r.Size > CP_MAX_ITEM_SIZE || r.Start == ~0ull) continue;
    NumFuncs++;
    std::vector<U64> aAddrs(r.Size / 2 + 1);
    U32 n = 0;
    CODE_GetInstAddrs(r.Start, r.End(), (U32)aAddrs.size(), aAddrs.data(), &n);
    aAddrs.resize(n);
    // A literal pool is data: a run never fetches it as code, and a fetch there is the
    // fault the statistics warn about on every update.
    const QAddrRanges Data = ELF_GetRangeDataPieces(r);
    auto InData = [&](U64 a) {
      for (const CAddrRange& d : Data) {
        if (a >= d.Start && a < d.End()) return true;
      }
      return false;
    };
    aAddrs.erase(std::remove_if(aAddrs.begin(), aAddrs.end(), InData), aAddrs.end());
    PROF_AddFetches((U32)aAddrs.size(), aAddrs.data());
  }
  return NumFuncs;
}
