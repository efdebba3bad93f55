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
  const DWARF_ATTR_SLOT* pSlot = _dwarf_die_find_slot(pDie, DW_AT_sibling);
  if (pSlot == nullptr) return DWARF_ERR_NO_ENTRY;
  DWARF_UNIT* pUnit = pDie->pUnit;
  const DWARF_SECTION* pSection = _dwarf_unit_section(pUnit);
  if (pSlot->Form == DW_FORM_ref4 && _dwarf_die_debug(pDie) != nullptr && pSection != nullptr &&
      pSection->pData != nullptr && (U64)pSlot->Offset + 4 <= pUnit->NextOffset &&
      (U64)pSlot->Offset + 4 <= pSection->Size) {
    // The usual form, which the DIE read measured inside the unit: read without a decode.
    CURSOR Cur;
    CURSOR_Init(&Cur, pSection->pData + pSlot->Offset, 4);
    *pOffset = _dwarf_die_debug(pDie)->pfDecode(&Cur, 4) + pUnit->Offset;
    return 0;
  }
  DWARF_ATTR Attr;
  if (_dwarf_attr_decode_into(pDie, pSlot, &Attr) != 0) return DWARF_ERR_NO_ENTRY;
  *pOffset = Attr.Value0.u;
  if (Attr.Form != DW_FORM_ref_addr) *pOffset += pDie->pUnit->Offset;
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
  DWARF_DEBUG* pDebug = pDie != nullptr ? _dwarf_die_debug(pDie) : nullptr;
  if (pDie == nullptr || ppChild == nullptr || pDie->pAbbrev == nullptr || pDebug == nullptr ||
      pDie->pUnit == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_child_b", LOC_CHILD_ARGUMENT);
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
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_offdie_b", LOC_OFFDIE_ARGUMENT);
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

// One ancestor of a walk's current DIE.
struct WALK_LEVEL {
  DWARF_DIE* pDie; // the ancestor
  bool Sequential; // its children so far followed one another in the section
};

// The state of a DIE walk: the ancestors, innermost last, and the records of DIEs already
// visited, read into again (both heap, doubled as they grow).
struct DIE_WALK {
  DWARF_DEBUG* pDebug;  // the handle
  WALK_LEVEL* paLevels; // the ancestors
  U64 Num;              // entries used
  U64 Capacity;         // entries of paLevels
  DWARF_DIE** papFree;  // records to read into
  U64 NumFree;          // entries used
  U64 FreeCapacity;     // entries of papFree
};

// Doubles an array of the walk when it is full; false when there is no memory.
template <typename T> bool _Grow(T** ppArray, U64 Num, U64* pCapacity) {
  if (Num < *pCapacity) return true;
  U64 Capacity = *pCapacity ? 2 * *pCapacity : 16;
  void* p = realloc(*ppArray, Capacity * sizeof(T));
  if (p == nullptr) return false;
  *ppArray = (T*)p;
  *pCapacity = Capacity;
  return true;
}

bool _Push(DIE_WALK* pWalk, DWARF_DIE* pDie) {
  if (!_Grow(&pWalk->paLevels, pWalk->Num, &pWalk->Capacity)) return false;
  pWalk->paLevels[pWalk->Num++] = WALK_LEVEL{pDie, true};
  return true;
}

// Keeps a visited DIE's record for a later read (frees it when there is no room).
void _Recycle(DIE_WALK* pWalk, DWARF_DIE* pDie) {
  if (pDie == nullptr) return;
  if (!_Grow(&pWalk->papFree, pWalk->NumFree, &pWalk->FreeCapacity)) {
    _dwarf_die_free(pDie);
    return;
  }
  pWalk->papFree[pWalk->NumFree++] = pDie;
}

// _dwarf_die_parse at Offset of the DIE's unit without the sibling search, into a kept record.
I32 _ReadAt(DIE_WALK* pWalk, DWARF_UNIT* pUnit, U64 Offset, DWARF_DIE** ppDie) {
  DWARF_DIE* pSpare = pWalk->NumFree > 0 ? pWalk->papFree[--pWalk->NumFree] : nullptr;
  I32 Code = _dwarf_die_parse_reuse(pWalk->pDebug, _KindSection(pWalk->pDebug, (U8)pUnit->IsInfo),
                                    pUnit, Offset, ppDie, &pSpare, nullptr);
  if (pSpare != nullptr) pWalk->papFree[pWalk->NumFree++] = pSpare;
  return Code;
}

// dwarf_child_b of a walk's DIE; an empty child list sets *pEnd past its null entry.
I32 _WalkChild(DIE_WALK* pWalk, DWARF_DIE* pDie, DWARF_DIE** ppChild, U64* pEnd) {
  if (!pDie->pAbbrev->HasChildren) return DWARF_ERR_NO_ENTRY;
  I32 Code = _ReadAt(pWalk, pDie->pUnit, pDie->NextOffset, ppChild);
  if (Code == -1) *pEnd = pDie->NextOffset + 1;
  return _NavResult(pWalk->pDebug, Code, "dwarf_child_b", LOC_CHILD_OFF_UNIT);
}

// dwarf_siblingof_b of a walk's DIE. End, when not 0, is where the DIE's subtree ends (just
// past the null entry that closes its children), which the walk found by reading them: then
// the subtree is not read again. *pNullAt is where a null entry was read (a code of -1) and
// *pSequential whether the sibling was looked for right after the subtree (no DIE lies at
// offset 0, so *pNullAt stays 0 otherwise).
I32 _WalkSibling(DIE_WALK* pWalk, DWARF_DIE* pDie, U64 End, DWARF_DIE** ppSibling, U64* pNullAt,
                 bool* pSequential) {
  DWARF_DEBUG* pDebug = pWalk->pDebug;
  DWARF_UNIT* pUnit = pDie->pUnit;
  *pSequential = false;
  if ((pUnit->IsInfo ? pDebug->pCurrentCompileUnit : pDebug->pCurrentTypeUnit) == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_CURRENT_UNIT, "dwarf_siblingof_b",
                               LOC_SIBLING_NO_UNIT);
  }
  U64 Offset = pDie->NextOffset;
  I32 Code = 0;
  if (!pDie->pAbbrev->HasChildren) {
    *pSequential = true;
  } else if (_SiblingOffset(pDie, &Offset) == 0) {
    if (Offset < pDie->NextOffset) { // a sibling that points back would make walks endless
      return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_DIE_REF, "dwarf_siblingof_b",
                                 LOC_SIBLING_BACKWARD);
    }
    *pSequential = End != 0 && Offset == End;
  } else if (End != 0) {
    Offset = End;
    *pSequential = true;
  } else {
    Code = _dwarf_die_parse(pDebug, _KindSection(pDebug, (U8)pUnit->IsInfo), pUnit,
                            pUnit->OffsetSize, Offset, pUnit->NextOffset, ppSibling, 1, nullptr);
    return _NavResult(pDebug, Code, "dwarf_siblingof_b", LOC_SIBLING_OFF_UNIT);
  }
  Code = _ReadAt(pWalk, pUnit, Offset, ppSibling);
  if (Code == -1) *pNullAt = Offset;
  return _NavResult(pDebug, Code, "dwarf_siblingof_b", LOC_SIBLING_OFF_UNIT);
}

// Recycles the DIE and the ancestors that have no next sibling; gives the next sibling of the
// nearest one that has, or null at the end of the walk. End is where the DIE's subtree ends
// when the walk knows it, else 0. Failed reads count into *pFailures.
DWARF_DIE* _NextUp(DIE_WALK* pWalk, DWARF_DIE* pDie, U64 End, U64* pFailures) {
  while (pWalk->Num > 0) {
    WALK_LEVEL* pTop = &pWalk->paLevels[pWalk->Num - 1];
    DWARF_DIE* pNext = nullptr;
    U64 NullAt = 0;
    bool Sequential = false;
    I32 r = _WalkSibling(pWalk, pDie, End, &pNext, &NullAt, &Sequential);
    _Recycle(pWalk, pDie);
    if (!Sequential) pTop->Sequential = false;
    if (r == DWARF_RES_OK) return pNext;
    if (r == DWARF_RES_ERROR) ++*pFailures;
    End = NullAt != 0 && pTop->Sequential ? NullAt + 1 : 0;
    pDie = pTop->pDie;
    --pWalk->Num;
  }
  _Recycle(pWalk, pDie);
  return nullptr;
}

} // namespace

U64 _dwarf_walk_dies(DWARF_DEBUG* pDebug, DWARF_DIE* pDie, DWARF_DIE_VISITOR* pfVisit, void* pArg) {
  DIE_WALK Walk = {};
  Walk.pDebug = pDebug;
  U64 Failures = 0;
  while (pDie != nullptr) {
    pfVisit(pDie, Walk.Num > 0 ? Walk.paLevels[Walk.Num - 1].pDie : nullptr, pArg);
    DWARF_DIE* pChild = nullptr;
    U64 End = 0;
    I32 r = _WalkChild(&Walk, pDie, &pChild, &End);
    if (r == DWARF_RES_OK && _Push(&Walk, pDie)) {
      pDie = pChild;
      continue;
    }
    if (r == DWARF_RES_OK) { // no room for the ancestor: its children are left out
      _Recycle(&Walk, pChild);
      ++Failures;
    }
    if (r == DWARF_RES_ERROR) ++Failures;
    pDie = _NextUp(&Walk, pDie, End, &Failures);
  }
  for (U64 i = 0; i < Walk.NumFree; ++i)
    _dwarf_die_free(Walk.papFree[i]);
  free(Walk.papFree);
  free(Walk.paLevels);
  return Failures;
}
