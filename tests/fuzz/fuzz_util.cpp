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
    if (mkdtemp(&Pattern[0]) == nullptr) abort();
    Dir = Pattern;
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
  if (f == nullptr || fwrite(pData, 1, Size, f) != Size || fclose(f) != 0) abort();
  return sPath;
}

void FUZZ_Quiet() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  ELF_MSG_CALLBACK = [](const ELF_MSG*) {};
}

ELF_FILE* FUZZ_OpenElf(const uint8_t* pData, size_t Size) {
  FUZZ_Quiet();
  Core::InstAlignment = 1;
  return ELFP_Open(FUZZ_WriteInput(pData, Size, "input.elf"), false);
}

// The DWARF set-up on an open file: the library allocates in the file's arena.
DWARF_DEBUG* FUZZ_OpenDwarf(const uint8_t* pData, size_t Size, ELF_FILE** ppFile) {
  *ppFile = FUZZ_OpenElf(pData, Size);
  if (*ppFile == nullptr) return nullptr;
  _dwarf_arena_select(&(*ppFile)->Arena);
  DWARF_DEBUG* pDebug = nullptr;
  if (dwarf_elf_init(*ppFile, &pDebug) == DWARF_RES_OK) return pDebug;
  FUZZ_CloseDwarf(*ppFile, pDebug);
  *ppFile = nullptr;
  return nullptr;
}

void FUZZ_CloseDwarf(ELF_FILE* pFile, DWARF_DEBUG* pDebug) {
  _dwarf_debug_free(pDebug);
  ELFP_Close(pFile);
}
