// Fuzz target: the assembler-source writer over a program file. The input is opened as a
// session opens a program (parsed, handed out as the program file, its loadable segments as the
// code image, the instruction cache filled by the ARM core plug-in), then exported whole with
// each option set: section sizes, symbol values and table entries all come from the input.

#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "device/CDASM.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "elf/elfp.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

ELF_FILE* _pFile = nullptr;

ELF_FILE* _GetProgram() {
  return _pFile;
}

bool _LoadPlugin() {
  FUZZ_Quiet();
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = 0x03000030; // the cores of the simulated devices
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", CORE_PLUGIN_PATH);
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  return Core::Init(&Block) == 0;
}

// The loadable segments as the code image; false when the image refuses them.
bool _SetCodeImage(ELF_FILE* pFile) {
  std::vector<CODEIMG_SEGMENT> a;
  for (U32 i = 0; i < ELFP_GetNumSegments(pFile); i++) {
    if (ELFP_GetSegmentType(pFile, i) != PT_LOAD) continue;
    CODEIMG_SEGMENT s = {};
    s.LoadAddr = ELFP_GetSegmentPAddr(pFile, i);
    s.Addr = ELFP_GetSegmentVAddr(pFile, i);
    s.FileSize = ELFP_GetSegmentFileSize(pFile, i);
    s.Size = ELFP_GetSegmentMemSize(pFile, i);
    s.Machine = EM_ARM;
    s.Class = ELFCLASS32;
    s.pData = ELFP_GetSegmentData(pFile, i);
    a.push_back(s);
  }
  return CODEIMG_SetSegments((U32)a.size(), a.data()) == 0;
}

void _Export(ELF_FILE* pFile, U32 Flags, I32 Align) {
  const DASM_OPTIONS Options = {Flags, Align, 30002};
  CDASM* p = nullptr;
  if (DASM::Create(pFile, "input.elf", &Options, &p) != 0) return;
  const char* sText = nullptr;
  DASM::Export(p, "input.asm", &sText);
  if (sText != nullptr) (void)strlen(sText);
  DASM::Destroy(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static const bool Loaded = _LoadPlugin();
  if (!Loaded) return 0;
  _pFile = ELFP_Open(FUZZ_WriteInput(pData, Size, "input.elf"), true);
  if (_pFile == nullptr) return 0;
  ELFP_PROGRAM_FILE_FUNC* pfOld = ELFP_SetProgramFileFunc(&_GetProgram);
  if (_SetCodeImage(_pFile) && Core::SetProgramFile(_pFile) == 0) {
    Core::UpdateInstCache(false);
    _Export(_pFile, 0, 4);
    _Export(_pFile, DASM_FLAG_REMOVE_NOPS | DASM_FLAG_DEMANGLE, DASM_ALIGN_DEFAULT);
    Core::ClearInstCache();
  }
  Core::SetProgramFile(nullptr);
  CODEIMG_Clear();
  ELFP_SetProgramFileFunc(pfOld);
  ELFP_Close(_pFile);
  _pFile = nullptr;
  return 0;
}
