// Shared parts of the fuzz targets.

#include "tests/fuzz/fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/coreif.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"

namespace {

// The scratch folder, made on first use and removed with what it holds at exit.
const std::string& _ScratchDir() {
  static std::string Dir;
  if (Dir.empty()) {
    const char* sTmp = getenv("TMPDIR");
    std::string Pattern = std::string(sTmp && sTmp[0] ? sTmp : "/tmp") + "/tavio_fuzz_XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    if (mkdtemp(&Pattern[0]) == nullptr) abort();
    Dir = Pattern;
    // Registered after Dir is constructed, so the handler runs before Dir's destructor and still
    // reads a live path.
    atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Dir, Ec);
    });
  }
  return Dir;
}

} // namespace

const char* FUZZ_ScratchPath(const char* sName) {
  static std::string Path;
  Path = _ScratchDir() + "/" + sName;
  return Path.c_str();
}

const char* FUZZ_WriteInput(const uint8_t* pData, size_t Size, const char* sName) {
  const char* sPath = FUZZ_ScratchPath(sName);
  FILE* f = fopen(sPath, "wb");
  // An empty input passes, since fwrite returns 0, equal to Size. fclose is checked too, because
  // buffered bytes may fail to reach the file only then.
  if (f == nullptr || fwrite(pData, 1, Size, f) != Size || fclose(f) != 0) abort();
  return sPath;
}

void FUZZ_Quiet() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  ELFP_SetMsgCallback([](const ELF_MSG*) {});
}

ELF_FILE* FUZZ_OpenElf(const uint8_t* pData, size_t Size) {
  FUZZ_Quiet();
  Core::InstAlignment = 1;
  return ELFP_Open(FUZZ_WriteInput(pData, Size, "input.elf"), true);
}

ELF_FILE* FUZZ_OpenDwarf(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = FUZZ_OpenElf(pData, Size);
  // A null file passes straight through; one without pDwarf is closed here, as the caller gets no
  // handle to close.
  if (pFile == nullptr || pFile->pDwarf != nullptr) return pFile;
  ELFP_Close(pFile);
  return nullptr;
}

void FUZZ_WalkDies(DWARF_DEBUG* pDebug, DWARF_DIE_VISITOR* pfVisit, void* pArg) {
  // Any nonzero result ends the walk, an error as well as the end of the units.
  for (I32 r = _dwarf_info_first_cu(pDebug); r == 0; r = _dwarf_info_next_cu(pDebug)) {
    DWARF_DIE* pUnitDie = nullptr;
    // A unit whose top DIE cannot be had is skipped and the walk goes on.
    if (dwarf_siblingof_b(pDebug, nullptr, &pUnitDie, 1) == DWARF_RES_OK) {
      _dwarf_walk_dies(pDebug, pUnitDie, pfVisit, pArg);
    }
  }
}

int FUZZ_DescribeBaseType32(U32 /*Context*/, int BaseType, CORE_BASE_TYPE_DESC* pDesc) {
  static const U8 aSize[] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 4, 8, 8, 1, 4, 1};
  // The elements are single bytes, so sizeof is also their count: code 3 gives size 2, signed,
  // while 17 fails with *pDesc untouched.
  if (BaseType < 0 || BaseType >= (int)sizeof(aSize)) return -1;
  pDesc->Size = aSize[BaseType];
  pDesc->IsSigned = BaseType % 2;
  return 0;
}
