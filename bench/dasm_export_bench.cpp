// The assembler-source export of a whole program beside arm-none-eabi-objdump -d of the same
// file, as a time ratio. The file: --data=PATH, or DASM_BENCH_DATA, or a first argument; by
// default the largest Thumb firmware fixture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <elf.h>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "core/codeimg.h"
#include "core/coreif.h"
#include "device/CDASM.h"
#include "device/instcache.h"
#include "elf/elfp.h"

namespace {

std::string _sPath;
ELF_FILE* _pFile = nullptr;
ELF_FILE* _GetProgram() {
  return _pFile;
}

// The program as a session loads it: parsed, handed out as the program file, its loadable
// segments as the code image, the instruction cache filled.
bool _Load() {
  _pFile = ELFP_Open(_sPath.c_str(), true);
  if (_pFile == nullptr) {
    fprintf(stderr, "cannot open %s\n", _sPath.c_str());
    return false;
  }
  ELFP_SetProgramFileFunc(&_GetProgram);
  std::vector<CODEIMG_SEGMENT> a;
  for (U32 i = 0; i < ELFP_GetNumSegments(_pFile); i++) {
    if (ELFP_GetSegmentType(_pFile, i) != PT_LOAD) continue;
    CODEIMG_SEGMENT s = {};
    s.LoadAddr = ELFP_GetSegmentPAddr(_pFile, i);
    s.Addr = ELFP_GetSegmentVAddr(_pFile, i);
    s.FileSize = ELFP_GetSegmentFileSize(_pFile, i);
    s.Size = ELFP_GetSegmentMemSize(_pFile, i);
    s.Machine = EM_ARM;
    s.Class = ELFCLASS32;
    s.pData = ELFP_GetSegmentData(_pFile, i);
    a.push_back(s);
  }
  if (CODEIMG_SetSegments((U32)a.size(), a.data()) != 0) return false;
  Core::SetProgramFile(_pFile);
  Core::UpdateInstCache(false);
  return true;
}

void DasmExport(benchmark::State& State) {
  size_t Bytes = 0;
  for (auto _ : State) {
    const DASM_OPTIONS Options = {0, 4, 0};
    CDASM* p = nullptr;
    const char* sText = nullptr;
    if (DASM::Create(_pFile, _sPath.c_str(), &Options, &p) != 0 ||
        DASM::Export(p, "bench.asm", &sText) != 0) {
      State.SkipWithError("export failed");
      break;
    }
    Bytes = strlen(sText);
    DASM::Destroy(p);
  }
  State.counters["bytes"] = (double)Bytes;
}

void Objdump(benchmark::State& State) {
  for (auto _ : State) {
    if (!BENCH_Spawn({"arm-none-eabi-objdump", "-d", _sPath}, "/dev/null")) {
      State.SkipWithError("arm-none-eabi-objdump failed");
      break;
    }
  }
}

} // namespace

BENCHMARK(DasmExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Objdump)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "DASM_BENCH_DATA");
  _sPath = BENCH_SubjectPath(Args, DASM_BENCH_FILE);
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH) || !_Load()) return 1;
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)",
                                BENCH_OneRef("DasmExport", "Objdump"));
  BENCH_Run(Args, &Reporter);
  ELFP_Close(_pFile);
  return 0;
}
