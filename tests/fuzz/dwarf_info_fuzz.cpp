// Fuzz target: DWARF units and DIEs. Every unit is made current and its unit DIE read; every
// DIE in section order has each attribute decoded, read through the form and value queries,
// and its references followed; then ydump's depth-first DIE dump walks every unit by first
// child and next sibling.

#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/fuzz_util.h"
#include "tools/ydump/ydump_dwarf.h"
#include "tools/ydump/ydump_lists.h"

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

void _ReadDie(DWARF_DEBUG* pDebug, DWARF_DIE* pDie) {
  for (const DWARF_ATTR_SLOT* pSlot = pDie->pFirstAttr; pSlot; pSlot = pSlot->pNext) {
    DWARF_ATTR* pAttr = _dwarf_attr_decode(pDie, pSlot);
    if (pAttr != nullptr) _QueryForms(pDebug, pAttr);
    free(pAttr);
    _QueryValues(pDie, (U16)pSlot->Attr);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = nullptr;
  DWARF_DEBUG* pDebug = FUZZ_OpenDwarf(pData, Size, &pFile);
  if (pDebug == nullptr) return 0;
  _ReadUnits(pDebug);
  YDUMP_ForEachDie(pDebug, [pDebug](DWARF_DIE* pDie) { _ReadDie(pDebug, pDie); });
  YDUMP_DumpDies(pFile);
  FUZZ_CloseDwarf(pFile, pDebug);
  return 0;
}
