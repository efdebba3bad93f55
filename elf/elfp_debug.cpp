// ELF parser, debug information of a file: loading and release. The DWARF reader is not part
// of this build yet, so loading answers "not available" and leaves every debug list empty.

#include "elf/elfp.h"
#include "elf/elfp_handle.h"

namespace {

// The chunked tables of the debug information, released together.
CHUNKBUF ELF_FILE::* const _apTables[] = {
    &ELF_FILE::DieIndex,   &ELF_FILE::DieInfoIndex, &ELF_FILE::SrcLines,
    &ELF_FILE::GlobalVars, &ELF_FILE::Funcs,        &ELF_FILE::InlineFuncs,
    &ELF_FILE::Types,      &ELF_FILE::Namespaces,   &ELF_FILE::NamespaceExts,
    &ELF_FILE::CompileUnits, &ELF_FILE::Macros,     &ELF_FILE::CuOffsets,
    &ELF_FILE::TuOffsets,
};

} // namespace

I32 _ELFP_LoadDebugInfo(ELF_FILE* pFile) {
  (void)pFile;
  return -1;
}

void _ELFP_FreeDebugInfo(ELF_FILE* pFile) {
  _ELFP_FreeIndexedDies(pFile);
  _ELFP_FreeDieInfoLists(pFile);
  for (CHUNKBUF ELF_FILE::* pTable : _apTables) CHUNKBUF_Free(&(pFile->*pTable));
}
