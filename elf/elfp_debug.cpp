// ELF parser, debug information of a file: loading and release. Loading sets the DWARF library
// up on the file so far; the unit walks that fill the debug lists are not part of this build
// yet, so every debug list stays empty.

#include "elf/dwarf/dwarf.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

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
  if (!_ELFP_IsKnown(pFile)) return -1;
  ELFP_MsgArgs = {};
  if (dwarf_elf_init(pFile, &pFile->pDwarf) != DWARF_RES_OK) {
    pFile->pDwarf = nullptr;
    _ELFP_ReportError(ELFP_MSG_DWARF_INIT_FAILED);
    return -1;
  }
  pFile->pDwarf->pUserData = pFile;
  return 0;
}

void _ELFP_FreeDebugInfo(ELF_FILE* pFile) {
  _ELFP_FreeIndexedDies(pFile);
  _ELFP_FreeDieInfoLists(pFile);
  for (CHUNKBUF ELF_FILE::* pTable : _apTables) CHUNKBUF_Free(&(pFile->*pTable));
  _dwarf_debug_free(pFile->pDwarf);
  pFile->pDwarf = nullptr;
}
