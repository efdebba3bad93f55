// Fuzz target: DWARF units and DIEs. Every unit is made current and its unit DIE and first
// child read; every DIE of the library's walk has each attribute decoded, read through the
// form and value queries, and its references followed; then ydump's DIE dump prints them all.

#include <cstdint>
#include <cstdlib>

#include "elf/elfp.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/ydump/ydump_dwarf.h"

namespace {

void _ReadUnits(DWARF_DEBUG* pDebug) {
  for (I32 r = _dwarf_info_first_cu(pDebug); r == 0; r = _dwarf_info_next_cu(pDebug)) {
    DWARF_DIE* pDie = nullptr;
    if (dwarf_siblingof_b(pDebug, nullptr, &pDie, 1) != DWARF_RES_OK) continue;
    DWARF_DIE* pChild = nullptr;
    if (dwarf_child_b(pDie, &pChild, 1) == DWARF_RES_OK) _dwarf_die_free(pChild);
    _dwarf_die_free(pDie);
  }
}

void _QueryForms(DWARF_DEBUG* pDebug, const DWARF_ATTR* pAttr) {
  U64 u = 0;
  I64 s = 0;
  U32 Ref = 0;
  dwarf_formaddr(pAttr, &u);
  dwarf_formudata(pAttr, &u);
  dwarf_formsdata(pAttr, &s);
  if (dwarf_global_formref(pAttr, &Ref) != DWARF_RES_OK) return;
  DWARF_DIE* pTarget = nullptr;
  if (dwarf_offdie_b(pDebug, Ref, 1, &pTarget) == DWARF_RES_OK) _dwarf_die_free(pTarget);
}

void _QueryValues(DWARF_DIE* pDie, U16 Attr) {
  I32 Flag = 0;
  const char* sText = nullptr;
  I64 s = 0;
  U64 u = 0;
  DWARF_ERROR Error;
  dwarf_attrval_flag(pDie, Attr, &Flag);
  dwarf_attrval_string(pDie, Attr, &sText);
  dwarf_attrval_signed(pDie, Attr, &s, &Error);
  dwarf_attrval_unsigned(pDie, Attr, &u, &Error);
}

void _ReadDie(DWARF_DIE* pDie, const DWARF_DIE*, void*) {
  for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
       pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
    DWARF_ATTR* pAttr = _dwarf_attr_decode(pDie, pSlot);
    if (pAttr != nullptr) _QueryForms(_dwarf_die_debug(pDie), pAttr);
    free(pAttr);
    _QueryValues(pDie, (U16)pSlot->Attr);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = FUZZ_OpenDwarf(pData, Size);
  if (pFile == nullptr) return 0;
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  _ReadUnits(pDebug);
  FUZZ_WalkDies(pDebug, _ReadDie, nullptr);
  YDUMP_DumpDies(pFile);
  ELFP_Close(pFile);
  return 0;
}
