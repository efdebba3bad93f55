// Fuzz target: line programs. The line table of every compile unit is built (header, file
// and directory lists, program run), and every row's file and the unit's file texts are read.

#include <cstdint>

#include "elf/dwarf/dwarf_line.h"
#include "elf/elfp.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

void _ReadLines(DWARF_DIE* pUnitDie) {
  DWARF_LINE** papLines = nullptr;
  I64 NumLines = 0;
  if (dwarf_srclines(pUnitDie, &papLines, &NumLines) == DWARF_RES_OK) {
    for (I64 i = 0; i < NumLines; ++i) {
      const char* sText = nullptr;
      _dwarf_lineno_file(papLines[i]);
      dwarf_linesrc(papLines[i], &sText);
    }
  }
  const char** pasFiles = nullptr;
  I64 NumFiles = 0;
  dwarf_srcfiles(pUnitDie, &pasFiles, &NumFiles);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = FUZZ_OpenDwarf(pData, Size);
  if (pFile == nullptr) return 0;
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  for (I32 r = _dwarf_info_first_cu(pDebug); r == 0; r = _dwarf_info_next_cu(pDebug)) {
    DWARF_DIE* pDie = _dwarf_unit_die_parse(pDebug, pDebug->pCurrentCompileUnit);
    if (pDie != nullptr) _ReadLines(pDie);
    _dwarf_die_free(pDie);
  }
  ELFP_Close(pFile);
  return 0;
}
