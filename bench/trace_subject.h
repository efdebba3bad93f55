// The trace benchmarks' subject: a run of a firmware fixture on the simulated board recorded
// once, with the code image and the core module on the ARM plug-in, so that the trace window
// disassembles as in a session.
#pragma once

#include <vector>

#include "core/codeimg.h"
#include "device/coremod.h"
#include "elf/elfp.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"

// Runs the board in slices of RunInsts instructions to the program's end and reads each
// slice's trace; the newest addresses come first, as the probe returns them.
inline std::vector<U64> TRACEBENCH_Record(U32 RunInsts) {
  std::vector<std::vector<U64>> Slices;
  std::vector<U32> aChunk(1 << 16);
  if (YELKIN_STRACE_Start() != 0) return {};
  for (;;) {
    const U32 Pc = TEST_Reg(15);
    if (!TEST_RunAndWait(RunInsts)) return {};
    Slices.emplace_back();
    for (int n; (n = YELKIN_STRACE_Read(aChunk.data(), (U32)aChunk.size())) > 0;)
      Slices.back().insert(Slices.back().end(), aChunk.begin(), aChunk.begin() + n);
    if (Slices.back().empty() && TEST_Reg(15) == Pc) break; // halted at its end
  }
  YELKIN_STRACE_Stop();
  std::vector<U64> a;
  for (auto It = Slices.rbegin(); It != Slices.rend(); ++It)
    a.insert(a.end(), It->begin(), It->end());
  return a;
}

// The program's loadable segments as the code image, and the core module on the plug-in.
inline bool TRACEBENCH_InitCode(ELF_FILE* pFile, const char* sCorePlugin) {
  TEST_SetCodeImage(pFile);
  TEST_InitArmCore(sCorePlugin);
  return CODEIMG_GetImage()->NumSegments != 0 && Core::IsInitialized();
}
