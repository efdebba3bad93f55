// Fuzz target: macros. Every unit of ".debug_macro" or ".debug_macinfo" is read, with its
// operand tables, imports and string forms, and every entry is visited.

#include <cstdint>

#include "elf/dwarf/dwarf_macro.h"
#include "elf/elfp.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

volatile U64 _Sink; // where visited values go

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = FUZZ_OpenDwarf(pData, Size);
  if (pFile == nullptr) return 0;
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  if (_dwarf_macinfo_init(pDebug) == 0) {
    U64 NumSets = 0;
    DWARF_MACRO_SET* const* papSets = _dwarf_macinfo_sets(pDebug, &NumSets);
    for (U64 i = 0; i < NumSets; ++i) {
      for (U64 j = 0; j < papSets[i]->NumMacros; ++j) {
        const DWARF_MACRO& m = papSets[i]->paMacros[j];
        _Sink += m.Line + m.File + (m.sText ? (U8)m.sText[0] : 0);
      }
    }
  }
  ELFP_Close(pFile);
  return 0;
}
