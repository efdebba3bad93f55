// DWARF DIE navigation of the library interface: first child, next sibling and the DIE at a
// section offset.

#include "elf/dwarf/dwarf.h"

#include <cstdlib>

namespace {

// Reporting places.
enum : I32 {
  LOC_CHILD_ARGUMENT = 1,
  LOC_CHILD_OFF_UNIT,
  LOC_SIBLING_ARGUMENT,
  LOC_SIBLING_NO_UNIT,
  LOC_SIBLING_SECTION,
  LOC_SIBLING_OFF_UNIT,
  LOC_SIBLING_BACKWARD,
  LOC_SEARCH_ARGUMENT,
  LOC_OFFDIE_ARGUMENT,
  LOC_OFFDIE_NO_UNIT,
  LOC_OFFDIE_NO_DIE,
};

DWARF_SECTION* _KindSection(const DWARF_DEBUG* pDebug, U8 IsInfo) {
  return IsInfo ? pDebug->pInfoSection : pDebug->pTypesSection;
}

// Public result of a DIE read: 0 with a DIE, -1 at a null entry or (code 4 reported) at the
// end of the unit, 1 on other failures.
I32 _NavResult(DWARF_DEBUG* pDebug, I32 Code, const char* sOperation, I32 Location) {
  if (Code == 0) return DWARF_RES_OK;
  if (Code == -1) return DWARF_RES_NO_ENTRY;
  if (Code == DWARF_ERR_NO_ENTRY) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_DIE_REF, sOperation, Location);
    return DWARF_RES_NO_ENTRY;
  }
  return DWARF_RES_ERROR;
}

// The offset that a DIE's DW_AT_sibling names: 0 with it, 35 without a usable attribute.
I32 _SiblingOffset(DWARF_DIE* pDie, U64* pOffset) {
  const DWARF_ATTR_SLOT* pSlot = pDie->pFirstAttr;
  while (pSlot != nullptr && pSlot->Attr != DW_AT_sibling) pSlot = pSlot->pNext;
  if (pSlot == nullptr) return DWARF_ERR_NO_ENTRY;
  DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, DW_AT_sibling);
  if (pAttr == nullptr) return DWARF_ERR_NO_ENTRY;
  *pOffset = pAttr->Value0.u;
  if (pAttr->Form != DW_FORM_ref_addr) *pOffset += pDie->pUnit->Offset;
  free(pAttr);
  return 0;
}

// The DIE that follows pDie at its own level, within pDie's unit; a _dwarf_die_parse code.
I32 _ReadSibling(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_DIE* pDie,
                 DWARF_DIE** ppSibling) {
  DWARF_UNIT* pUnit = pDie->pUnit;
  U64 Offset = pDie->NextOffset;
  I32 Search = pDie->pAbbrev->HasChildren;
  if (Search && _SiblingOffset(pDie, &Offset) == 0) {
    if (Offset < pDie->NextOffset) { // a sibling that points back would make walks endless
      return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_DIE_REF, "dwarf_siblingof_b",
                                 LOC_SIBLING_BACKWARD);
    }
    Search = 0;
  }
  return _dwarf_die_parse(pDebug, pSection, pUnit, pUnit->OffsetSize, Offset, pUnit->NextOffset,
                          ppSibling, Search, nullptr);
}

// The unit of the section whose range [offset, next offset] holds the offset; null if none.
DWARF_UNIT* _FindUnit(const DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo) {
  DWARF_UNIT* pUnit = IsInfo ? pDebug->pFirstCompileUnit : pDebug->pFirstTypeUnit;
  while (pUnit != nullptr && !(pUnit->Offset <= Offset && Offset <= pUnit->NextOffset)) {
    pUnit = pUnit->pNext;
  }
  return pUnit;
}

} // namespace

I32 dwarf_child_b(DWARF_DIE* pDie, DWARF_DIE** ppChild, U8 IsInfo) {
  DWARF_DEBUG* pDebug = pDie != nullptr ? pDie->pDebug : nullptr;
  if (pDie == nullptr || ppChild == nullptr || pDie->pAbbrev == nullptr || pDebug == nullptr ||
      pDie->pUnit == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_child_b",
                        LOC_CHILD_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  if (!pDie->pAbbrev->HasChildren) return DWARF_ERR_NO_ENTRY;
  DWARF_SECTION* pSection = _KindSection(pDebug, IsInfo);
  DWARF_UNIT* pUnit = pDie->pUnit;
  I32 Code = _dwarf_die_parse(pDebug, pSection, pUnit, pUnit->OffsetSize, pDie->NextOffset,
                              pUnit->NextOffset, ppChild, 0, nullptr);
  return _NavResult(pDebug, Code, "dwarf_child_b", LOC_CHILD_OFF_UNIT);
}

I32 dwarf_siblingof_b(DWARF_DEBUG* pDebug, DWARF_DIE* pDie, DWARF_DIE** ppSibling, U8 IsInfo) {
  if (pDebug == nullptr || ppSibling == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_siblingof_b",
                        LOC_SIBLING_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  DWARF_UNIT* pCurrent = IsInfo ? pDebug->pCurrentCompileUnit : pDebug->pCurrentTypeUnit;
  if (pCurrent == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_CURRENT_UNIT, "dwarf_siblingof_b",
                        LOC_SIBLING_NO_UNIT);
    return DWARF_RES_ERROR;
  }
  if (pDie == nullptr) return dwarf_offdie_b(pDebug, pCurrent->FirstDieOffset, IsInfo, ppSibling);
  if (pDie->pUnit == nullptr || pDie->pAbbrev == nullptr ||
      pDie->pUnit->IsInfo != (IsInfo ? 1u : 0u)) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_siblingof_b",
                        LOC_SIBLING_SECTION);
    return DWARF_RES_ERROR;
  }
  I32 Code = _ReadSibling(pDebug, _KindSection(pDebug, IsInfo), pDie, ppSibling);
  return _NavResult(pDebug, Code, "dwarf_siblingof_b", LOC_SIBLING_OFF_UNIT);
}

I32 _dwarf_search_die_within_cu(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset,
                                DWARF_DIE** ppDie) {
  if (pDebug == nullptr || pUnit == nullptr || ppDie == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "_dwarf_search_die_within_cu",
                        LOC_SEARCH_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  return _dwarf_die_parse(pDebug, _dwarf_unit_section(pUnit), pUnit, pUnit->OffsetSize, Offset,
                          pUnit->NextOffset, ppDie, 0, nullptr);
}

I32 dwarf_offdie_b(DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo, DWARF_DIE** ppDie) {
  if (pDebug == nullptr || ppDie == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_offdie_b",
                        LOC_OFFDIE_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  DWARF_UNIT* pUnit = IsInfo ? pDebug->pCurrentCompileUnit : pDebug->pCurrentTypeUnit;
  if (pUnit == nullptr || !(pUnit->Offset < Offset && Offset < pUnit->NextOffset)) {
    // A damaged unit stops the load (reported there); the units before it stay searchable.
    I32 Code = _dwarf_info_load(pDebug, 1, IsInfo);
    pUnit = _FindUnit(pDebug, Offset, IsInfo);
    if (pUnit == nullptr && Code != 0 && Code != DWARF_ERR_NO_ENTRY) return DWARF_RES_ERROR;
  }
  I32 Code = DWARF_ERR_NO_ENTRY;
  if (pUnit != nullptr && Offset >= pUnit->FirstDieOffset) { // no DIE lies in a unit header
    Code = _dwarf_search_die_within_cu(pDebug, pUnit, Offset, ppDie);
  }
  if (Code == 0) return DWARF_RES_OK;
  if (Code == -1) return DWARF_RES_NO_ENTRY; // a null entry lies there
  if (Code == DWARF_ERR_NO_ENTRY) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_DIE, "dwarf_offdie_b",
                             pUnit ? LOC_OFFDIE_NO_DIE : LOC_OFFDIE_NO_UNIT,
                             _dwarf_hex_text(Offset), nullptr, nullptr);
    return DWARF_RES_NO_ENTRY;
  }
  return DWARF_RES_ERROR;
}

namespace {

// The ancestors of a walk's current DIE, innermost last (heap, doubled as it grows).
struct DIE_STACK {
  DWARF_DIE** papDies; // the ancestors
  U64 Num;             // entries used
  U64 Capacity;        // entries of papDies
};

bool _Push(DIE_STACK* pStack, DWARF_DIE* pDie) {
  if (pStack->Num == pStack->Capacity) {
    U64 Capacity = pStack->Capacity ? 2 * pStack->Capacity : 16;
    void* p = realloc(pStack->papDies, Capacity * sizeof(DWARF_DIE*));
    if (p == nullptr) return false;
    pStack->papDies = (DWARF_DIE**)p;
    pStack->Capacity = Capacity;
  }
  pStack->papDies[pStack->Num++] = pDie;
  return true;
}

// Frees the DIE and the ancestors that have no next sibling; gives the next sibling of the
// nearest one that has, or null at the end of the walk. Failed reads count into *pFailures.
DWARF_DIE* _NextUp(DWARF_DEBUG* pDebug, DIE_STACK* pStack, DWARF_DIE* pDie, U64* pFailures) {
  while (pStack->Num > 0) {
    DWARF_DIE* pNext = nullptr;
    I32 r = dwarf_siblingof_b(pDebug, pDie, &pNext, pDie->pUnit->IsInfo);
    _dwarf_die_free(pDie);
    if (r == DWARF_RES_OK) return pNext;
    if (r == DWARF_RES_ERROR) ++*pFailures;
    pDie = pStack->papDies[--pStack->Num];
  }
  _dwarf_die_free(pDie);
  return nullptr;
}

} // namespace

U64 _dwarf_walk_dies(DWARF_DEBUG* pDebug, DWARF_DIE* pDie, DWARF_DIE_VISITOR* pfVisit, void* pArg) {
  DIE_STACK Stack = {};
  U64 Failures = 0;
  while (pDie != nullptr) {
    pfVisit(pDie, Stack.Num > 0 ? Stack.papDies[Stack.Num - 1] : nullptr, pArg);
    DWARF_DIE* pChild = nullptr;
    I32 r = dwarf_child_b(pDie, &pChild, pDie->pUnit->IsInfo);
    if (r == DWARF_RES_OK && _Push(&Stack, pDie)) {
      pDie = pChild;
      continue;
    }
    if (r == DWARF_RES_OK) { // no room for the ancestor: its children are left out
      _dwarf_die_free(pChild);
      ++Failures;
    }
    if (r == DWARF_RES_ERROR) ++Failures;
    pDie = _NextUp(pDebug, &Stack, pDie, &Failures);
  }
  free(Stack.papDies);
  return Failures;
}
