// The subject of the timeline benchmarks: 10,000,000 addresses of work_m3_O2's trace, recorded
// once on the simulated board (newest first, the PC first), and the program file with the ARM
// plug-in installed as the decoder; the timeline module is initialised on it.
#pragma once

#include <algorithm>
#include <vector>

#include "core/coreif.h"
#include "elf/elfp.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

const U64 kNumAddrs = 10000000;
const U32 kBatch = 200000;
const U32 kRunInsts = 1000000; // instructions per run: the trace ring holds 1 << 20

// The recorded trace, newest first with the PC in front, and the program it ran.
struct SUBJECT {
  std::vector<U64> Addrs;
  ELF_FILE* pFile = nullptr;
  bool Ok = false;
};

// Runs the board in slices and reads each slice's trace before the next; the newest slice
// goes in front. A program that halts (its end) is loaded and started again.
bool _Record(SUBJECT* s, const TEST_ELF& Elf) {
  std::vector<std::vector<U64>> Slices;
  std::vector<U32> aChunk(1 << 16);
  U64 Total = 0;
  if (YELKIN_STRACE_Start() != 0) return false;
  while (Total < kNumAddrs) {
    const U32 Pc = TEST_Reg(15);
    if (!TEST_RunAndWait(kRunInsts)) return false;
    Slices.emplace_back();
    for (int n; (n = YELKIN_STRACE_Read(aChunk.data(), (U32)aChunk.size())) > 0;) {
      Slices.back().insert(Slices.back().end(), aChunk.begin(), aChunk.begin() + n);
    }
    Total += Slices.back().size();
    if (Slices.back().empty() && TEST_Reg(15) == Pc) TEST_Load(Elf); // stopped for good
  }
  YELKIN_STRACE_Stop();
  s->Addrs.push_back(TEST_Reg(15));
  for (auto It = Slices.rbegin(); It != Slices.rend() && s->Addrs.size() < kNumAddrs; ++It) {
    const size_t n = std::min<size_t>(It->size(), kNumAddrs - s->Addrs.size());
    s->Addrs.insert(s->Addrs.end(), It->begin(), It->begin() + n);
  }
  return s->Addrs.size() == kNumAddrs;
}

SUBJECT* _Subject() {
  static SUBJECT s;
  static bool Done = false;
  if (Done) return &s;
  Done = true;
  const TEST_ELF Elf = TEST_Start("SIM-M3-256K", "work_m3_O2.elf");
  TEST_LoadPlugin(TEST_CORE_M3);
  TEST_HostReadFromElf(Elf);
  Core::SetPluginAPI(&TEST_API());
  Core::InstAlignment = 2;
  Core::Info.MaxInstLen = 4;
  s.pFile = ELFP_Open(TEST_FirmwarePath("work_m3_O2.elf").c_str(), false);
  if (!s.pFile || !_Record(&s, Elf)) return &s;
  TIMELINE_Init(s.pFile, nullptr);
  s.Ok = _TL.Funcs.NumItems > 0;
  return &s;
}

} // namespace
