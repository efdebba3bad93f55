// DWARF location lists of ".debug_loc" and ".debug_loclists", their offset-indexed caches,
// and dwarf_loclist_n, which chooses between a single expression and a list.

#include "elf/dwarf/dwarf_loc.h"

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_attr.h"
#include "elf/dwarf/dwarf_lists_priv.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_LOC_ARGUMENT = 1,
  LOC_LOC_NO_SECTION,
  LOC_LOC_OFFSET,
  LOC_LOC_TRUNCATED,
  LOC_LOC_MEMORY,
  LOC_LISTS_ARGUMENT,
  LOC_LISTS_NO_SECTION,
  LOC_LISTS_OFFSET,
  LOC_LISTS_NO_BASE,
  LOC_LISTS_MEMORY,
  LOC_N_ARGUMENT,
  LOC_N_ATTRIBUTE,
  LOC_N_FORM,
  LOC_N_NOT_FOUND,
  LOC_N_HEADER,
};

const char* const OP_LOCLIST_ADD = "_dwarf_loclist_add";
const char* const OP_LOCLISTS_ADD = "_dwarf_loclists_add";
const char* const OP_LOCLIST_N = "dwarf_loclist_n";

DWARF_LISTCACHE _LocCache;      // lists of ".debug_loc"
DWARF_LISTCACHE _LoclistsCache; // lists of ".debug_loclists"

// Attributes whose value can be a location.
const U16 _aLocAttrs[] = {
    DW_AT_location,
    DW_AT_string_length,
    DW_AT_return_addr,
    DW_AT_data_member_location,
    DW_AT_frame_base,
    DW_AT_segment,
    DW_AT_static_link,
    DW_AT_use_location,
    DW_AT_vtable_elem_location,
};

// A list record with Count zeroed descriptions, all from the arena; null on failure (the
// arena reported it).
DWARF_LOCLIST* _NewList(U64 Count) {
  if (Count > 0x7FFFFFFF / sizeof(DWARF_LOCDESC)) return nullptr;
  DWARF_LOCLIST* pList = (DWARF_LOCLIST*)_dwarf_calloc_mem(sizeof(DWARF_LOCLIST));
  if (pList == nullptr || Count == 0) return pList;
  pList->papDescs = (DWARF_LOCDESC**)_dwarf_calloc_mem((U32)(Count * sizeof(DWARF_LOCDESC*)));
  DWARF_LOCDESC* paDescs = (DWARF_LOCDESC*)_dwarf_calloc_mem((U32)(Count * sizeof(DWARF_LOCDESC)));
  if (pList->papDescs == nullptr || paDescs == nullptr) return nullptr;
  for (U64 i = 0; i < Count; ++i)
    pList->papDescs[i] = &paDescs[i];
  pList->NumDescs = Count;
  return pList;
}

// The section of a list reader, or 35 after reporting why there is no list at Offset.
I32 _ListSection(DWARF_DEBUG* pDebug, I32 SectId, U64 Offset, const char* sOperation,
                 I32 NoSectionLoc, I32 OffsetLoc, const DWARF_SECTION** ppSection) {
  const DWARF_SECTION* pSection = _dwarf_get_section(pDebug, SectId);
  if (pSection == nullptr) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_SECTION, sOperation, NoSectionLoc,
                             _dwarf_sect_name(SectId), nullptr, nullptr);
    return DWARF_ERR_NO_ENTRY;
  }
  if (Offset >= _dwarf_section_size(pSection)) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, sOperation, OffsetLoc);
    return DWARF_ERR_NO_ENTRY;
  }
  *ppSection = pSection;
  return 0;
}

// ---- ".debug_loc" entries -------------------------------------------------------------------

// What the entry reader of ".debug_loc" carries from entry to entry.
struct LOC_STATE {
  U32 AddressSize; // the unit's address size
  U64 MaxAddress;  // all ones of that size: marks a base-address entry
  U64 Base;        // the base address in force
};

// One entry at *pPos: fills pDesc when given. 0, with *pEnd set for the closing entry; 11
// for an entry that runs past the section; the code of the expression decoder.
I32 _ReadLocEntry(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_SECTION* pSection,
                  LOC_STATE* pState, U64* pPos, DWARF_LOCDESC* pDesc, bool* pEnd) {
  U64 Size = _dwarf_section_size(pSection);
  U64 Begin = pDebug->pfRead(pSection->pData, Size, pPos, pState->AddressSize);
  U64 End = pDebug->pfRead(pSection->pData, Size, pPos, pState->AddressSize);
  if (*pPos == DWARF_BAD_OFFSET) return DWARF_ERR_LOC_SIZE;
  if (pDesc != nullptr) {
    pDesc->LowPC = Begin;
    pDesc->HighPC = End;
  }
  *pEnd = Begin == 0 && End == 0;
  if (*pEnd) return 0;
  if (Begin == pState->MaxAddress) { // base-address entry: later entries are relative to End
    pState->Base = End;
    return 0;
  }
  U64 Length = pDebug->pfRead(pSection->pData, Size, pPos, 2);
  if (*pPos == DWARF_BAD_OFFSET || Length > Size - *pPos) return DWARF_ERR_LOC_SIZE;
  const U8* pExpr = pSection->pData + *pPos;
  *pPos += Length;
  if (pDesc == nullptr) return 0;
  pDesc->LowPC = (pState->Base + Begin) & pState->MaxAddress;
  pDesc->HighPC = (pState->Base + End) & pState->MaxAddress;
  return _dwarf_loc_fill_locdesc(pDebug, pUnit, pDesc, pExpr, (I32)Length, pState->AddressSize);
}

// ---- ".debug_loclists" entries --------------------------------------------------------------

// What the entry reader of ".debug_loclists" carries from entry to entry.
struct LISTS_STATE {
  DWARF_LISTHDR Hdr; // the contribution of the list
  U64 MaxAddress;    // all ones of the header's address size
  U64 Base;          // the base address in force
  bool BaseKnown;    // a base address is known
  bool Fill;         // descriptions are filled (reports are made in this pass)
};

// One entry's range, read at the cursor. *pHasEntry is false for the entries that only set
// the base (and for a view pair). 0, 26 for an entry that does not fit, or the code of a
// failing ".debug_addr" look-up.
I32 _ReadListsRange(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LE_KIND Kind, LISTS_STATE* pState,
                    CURSOR* pCur, U64* pLow, U64* pHigh, bool* pHasEntry) {
  DWARF_LISTENTRY Entry;
  if (_dwarf_listentry_read(pDebug, pUnit, pState->Hdr, Kind, pCur, &Entry,
                            DWARF_ERR_LOCLISTS_HEADER) != 0) {
    return DWARF_ERR_LOCLISTS_HEADER;
  }
  *pHasEntry =
      Kind != DWARF_LE_BASE_ADDRESSX && Kind != DWARF_LE_BASE_ADDRESS && Kind != DWARF_LE_VIEW_PAIR;
  if (Kind == DWARF_LE_BASE_ADDRESSX || Kind == DWARF_LE_BASE_ADDRESS) {
    pState->Base = Entry.Low;
    pState->BaseKnown = true;
  } else if (Kind == DWARF_LE_OFFSET_PAIR) {
    *pLow = (pState->Base + Entry.Low) & pState->MaxAddress;
    *pHigh = (pState->Base + Entry.High) & pState->MaxAddress;
  } else {
    *pLow = Entry.Low;
    *pHigh = Entry.High;
  }
  return Entry.LookupCode;
}

// Moves past the counted expression of an offset pair that has no base; reports code 39.
I32 _SkipUnbasedEntry(DWARF_DEBUG* pDebug, LISTS_STATE* pState, CURSOR* pCur,
                      DWARF_LOCDESC* pDesc) {
  if (pState->Fill) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_BASE_ADDR, OP_LOCLISTS_ADD,
                        LOC_LISTS_NO_BASE);
  }
  if (pDesc != nullptr) pDesc->LowPC = pDesc->HighPC = 0;
  CURSOR_Skip(pCur, _dwarf_read_uleb_cursor(pCur));
  return pCur->Error ? DWARF_ERR_LOCLISTS_HEADER : 0;
}

// Sets up the state for the list that Offset names and finds where it starts. 0 or 26.
I32 _StartLists(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_SECTION* pSection, U64 Offset,
                LISTS_STATE* pState, U64* pStart) {
  U64 HeaderOffset = 0;
  I32 Code = _dwarf_loclists_find_header(pDebug, pSection, Offset, &HeaderOffset);
  if (Code == 0) {
    Code = _dwarf_listhdr_read(pDebug, pSection, HeaderOffset, &pState->Hdr,
                               DWARF_ERR_LOCLISTS_HEADER);
  }
  if (Code == 0) {
    Code = _dwarf_listhdr_list_start(pDebug, pSection, &pState->Hdr, Offset, pStart,
                                     DWARF_ERR_LOCLISTS_HEADER);
  }
  if (Code != 0) return Code;
  pState->MaxAddress = _dwarf_max_address(pState->Hdr.AddressSize);
  pState->Base = 0;
  pState->BaseKnown = _dwarf_unit_base_address(pUnit, &pState->Base);
  return 0;
}

// ---- dwarf_loclist_n ---------------------------------------------------------------------------

bool _IsLocAttr(U32 Attr) {
  for (U16 a : _aLocAttrs) {
    if (a == Attr) return true;
  }
  return false;
}

// The list at Offset of ".debug_loclists" (IsLists) or ".debug_loc", from its cache or read.
// The public result: 0, -1 (not found, code 5 reported) or 1.
I32 _GetList(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, bool IsLists, U64 Offset,
             DWARF_LOCLIST** ppList) {
  I32 SectId = IsLists ? DWARF_SECT_DEBUG_LOCLISTS : DWARF_SECT_DEBUG_LOC;
  DWARF_LISTCACHE* pCache = IsLists ? &_LoclistsCache : &_LocCache;
  *ppList = (DWARF_LOCLIST*)_dwarf_listcache_get(pCache, pDebug, _dwarf_get_section(pDebug, SectId),
                                                 Offset);
  if (*ppList != nullptr) return DWARF_RES_OK;
  U64 Pos = Offset;
  I32 Code = IsLists ? _dwarf_loclists_add(pDebug, pUnit, Offset, ppList)
                     : _dwarf_loclist_add(pDebug, pUnit, &Pos, ppList);
  if (Code == 0) return DWARF_RES_OK;
  if (Code == DWARF_ERR_NO_ENTRY) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_LOCLIST_REF, OP_LOCLIST_N, LOC_N_NOT_FOUND);
    return DWARF_RES_NO_ENTRY;
  }
  if (Code == DWARF_ERR_LOCLISTS_HEADER) { // the entry reader leaves this report to us
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_LOCLISTS_HEADER, OP_LOCLIST_N, LOC_N_HEADER);
  }
  return DWARF_RES_ERROR;
}

// The one decoded expression of a block attribute, as a list of one entry. An empty block
// gives a description without operations, so that the entry handed out is never null.
I32 _BlockExpr(DWARF_ATTR* pAttr, DWARF_LOCDESC*** ppapDescs, I64* pCount) {
  DWARF_DIE* pDie = pAttr->pDie;
  I32 Code = (pAttr->Value0.u == 0 && pAttr->pLocDesc == nullptr)
                 ? _dwarf_loc_fill_locexpr(_dwarf_die_debug(pDie), pDie->pUnit, &pAttr->pLocDesc,
                                           nullptr, 0, pDie->pUnit->AddressSize)
                 : _dwarf_loc_add(pDie, pAttr);
  if (Code != 0) return DWARF_RES_ERROR;
  *ppapDescs = &pAttr->pLocDesc;
  *pCount = 1;
  return DWARF_RES_OK;
}

} // namespace

// ---- ".debug_loc" -------------------------------------------------------------------------------

I32 _dwarf_loclist_add_locdesc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                               const DWARF_SECTION* pSection, U64* pOffset,
                               DWARF_LOCDESC** papDescs, U64* pCount, U64* pLength) {
  if (pDebug == nullptr || pUnit == nullptr || pSection == nullptr || pOffset == nullptr) {
    return DWARF_ERR_ARGUMENT;
  }
  LOC_STATE State{pUnit->AddressSize, _dwarf_max_address(pUnit->AddressSize), 0};
  if (papDescs != nullptr) _dwarf_unit_base_address(pUnit, &State.Base);
  U64 Pos = *pOffset;
  U64 Count = 0;
  bool End = false;
  while (!End && Pos < _dwarf_section_size(pSection)) {
    DWARF_LOCDESC* pDesc = papDescs != nullptr ? papDescs[Count] : nullptr;
    I32 Code = _ReadLocEntry(pDebug, pUnit, pSection, &State, &Pos, pDesc, &End);
    if (Code == DWARF_ERR_LOC_SIZE) {
      return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_LOC_SIZE, OP_LOCLIST_ADD,
                                 LOC_LOC_TRUNCATED);
    }
    if (Code != 0) return Code;
    ++Count;
  }
  if (pCount != nullptr) *pCount = Count;
  if (pLength != nullptr) *pLength = Pos - *pOffset;
  *pOffset = Pos;
  return 0;
}

I32 _dwarf_loclist_add(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64* pOffset,
                       DWARF_LOCLIST** ppList) {
  if (pDebug == nullptr || pUnit == nullptr || pOffset == nullptr || ppList == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, OP_LOCLIST_ADD,
                               LOC_LOC_ARGUMENT);
  }
  const DWARF_SECTION* pSection = nullptr;
  I32 Code = _ListSection(pDebug, DWARF_SECT_DEBUG_LOC, *pOffset, OP_LOCLIST_ADD,
                          LOC_LOC_NO_SECTION, LOC_LOC_OFFSET, &pSection);
  if (Code != 0) return Code;
  U64 Pos = *pOffset;
  U64 Count = 0;
  U64 Length = 0;
  Code = _dwarf_loclist_add_locdesc(pDebug, pUnit, pSection, &Pos, nullptr, &Count, &Length);
  if (Code != 0) return Code;
  DWARF_LOCLIST* pList = _NewList(Count);
  if (pList == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, OP_LOCLIST_ADD, LOC_LOC_MEMORY);
  }
  Pos = *pOffset;
  Code =
      _dwarf_loclist_add_locdesc(pDebug, pUnit, pSection, &Pos, pList->papDescs, &Count, &Length);
  if (Code != 0) return Code;
  pList->Offset = *pOffset;
  pList->Length = Length;
  _dwarf_listcache_put(&_LocCache, pDebug, pSection, *pOffset, pList, OP_LOCLIST_ADD);
  *pOffset = Pos;
  *ppList = pList;
  return 0;
}

// ---- ".debug_loclists" --------------------------------------------------------------------------

I32 _dwarf_loclists_find_header(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 Offset,
                                U64* pHeaderOffset) {
  return _dwarf_listhdr_find(pDebug, pSection, Offset, pHeaderOffset, DWARF_ERR_LOCLISTS_HEADER);
}

I32 _dwarf_loclists_read_expr(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, CURSOR* pCur,
                              DWARF_LOCDESC** papDescs, I32 Index, U64 LowPC, U64 HighPC) {
  U64 Length = _dwarf_read_uleb_cursor(pCur);
  const U8* pExpr = CURSOR_Skip(pCur, Length);
  if (pCur->Error) return DWARF_ERR_LOCLISTS_HEADER;
  if (papDescs == nullptr) return 0;
  DWARF_LOCDESC* pDesc = papDescs[Index];
  pDesc->LowPC = LowPC;
  pDesc->HighPC = HighPC;
  if (Length == 0) return 0;
  return _dwarf_loc_fill_locdesc(pDebug, pUnit, pDesc, pExpr, (I32)Length, pUnit->AddressSize);
}

I32 _dwarf_loclists_add_locdesc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                                const DWARF_SECTION* pSection, U64 Offset, DWARF_LOCDESC** papDescs,
                                U64* pCount, U64* pLength) {
  if (pDebug == nullptr || pUnit == nullptr || pSection == nullptr) return DWARF_ERR_ARGUMENT;
  LISTS_STATE State{};
  State.Fill = papDescs != nullptr;
  U64 Pos = 0;
  I32 Code = _StartLists(pDebug, pUnit, pSection, Offset, &State, &Pos);
  CURSOR Cur;
  _dwarf_section_cursor(pSection, Pos, State.Hdr.End, &Cur);
  U64 Count = 0;
  while (Code == 0) {
    U8 Kind = (U8)pDebug->pfDecode(&Cur, 1);
    if (Cur.Error) return DWARF_ERR_LOCLISTS_HEADER;
    if (Kind == DWARF_LE_END || Kind > DWARF_LE_VIEW_PAIR) break;
    U64 Low = 0;
    U64 High = 0;
    bool HasEntry = true;
    Code =
        _ReadListsRange(pDebug, pUnit, (DWARF_LE_KIND)Kind, &State, &Cur, &Low, &High, &HasEntry);
    if (Code != 0 || !HasEntry) continue;
    DWARF_LOCDESC* pDesc = papDescs != nullptr ? papDescs[Count] : nullptr;
    if (Kind == DWARF_LE_OFFSET_PAIR && !State.BaseKnown) {
      Code = _SkipUnbasedEntry(pDebug, &State, &Cur, pDesc);
    } else {
      Code = _dwarf_loclists_read_expr(pDebug, pUnit, &Cur, papDescs, (I32)Count, Low, High);
    }
    ++Count;
  }
  if (Code != 0) return Code;
  if (pCount != nullptr) *pCount = Count;
  if (pLength != nullptr) *pLength = 0;
  return 0;
}

I32 _dwarf_loclists_add(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset,
                        DWARF_LOCLIST** ppList) {
  if (pDebug == nullptr || pUnit == nullptr || ppList == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, OP_LOCLISTS_ADD,
                               LOC_LISTS_ARGUMENT);
  }
  const DWARF_SECTION* pSection = nullptr;
  I32 Code = _ListSection(pDebug, DWARF_SECT_DEBUG_LOCLISTS, Offset, OP_LOCLISTS_ADD,
                          LOC_LISTS_NO_SECTION, LOC_LISTS_OFFSET, &pSection);
  if (Code != 0) return Code;
  U64 Count = 0;
  Code = _dwarf_loclists_add_locdesc(pDebug, pUnit, pSection, Offset, nullptr, &Count, nullptr);
  if (Code != 0) return Code;
  DWARF_LOCLIST* pList = _NewList(Count);
  if (pList == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, OP_LOCLISTS_ADD,
                               LOC_LISTS_MEMORY);
  }
  Code = _dwarf_loclists_add_locdesc(pDebug, pUnit, pSection, Offset, pList->papDescs, &Count,
                                     nullptr);
  if (Code != 0) return Code;
  pList->Offset = Offset;
  _dwarf_listcache_put(&_LoclistsCache, pDebug, pSection, Offset, pList, OP_LOCLISTS_ADD);
  *ppList = pList;
  return 0;
}

// ---- Public -------------------------------------------------------------------------------------

I32 dwarf_loclist_n(DWARF_ATTR* pAttr, DWARF_LOCDESC*** ppapDescs, I64* pCount) {
  DWARF_DIE* pDie = pAttr != nullptr ? pAttr->pDie : nullptr;
  DWARF_DEBUG* pDebug = pDie != nullptr ? _dwarf_die_debug(pDie) : nullptr;
  if (pDebug == nullptr || pDie->pUnit == nullptr || ppapDescs == nullptr || pCount == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, OP_LOCLIST_N, LOC_N_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  if (!_IsLocAttr(pAttr->Attr)) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_ARGUMENT, OP_LOCLIST_N, LOC_N_ATTRIBUTE,
                             _dwarf_attr_name_text(pAttr->Attr), nullptr, nullptr);
    return DWARF_RES_ERROR;
  }
  DWARF_UNIT* pUnit = pDie->pUnit;
  DWARF_LOCLIST* pList = nullptr;
  I32 Result = DWARF_RES_OK;
  switch (pAttr->Form) {
  case DW_FORM_block1:
  case DW_FORM_block2:
  case DW_FORM_block4:
  case DW_FORM_block:
    return _BlockExpr(pAttr, ppapDescs, pCount);
  case DW_FORM_data4:
  case DW_FORM_data8:
    Result = _GetList(pDebug, pUnit, false, pAttr->Value0.u, &pList);
    break;
  case DW_FORM_sec_offset:
    Result = _GetList(pDebug, pUnit, pUnit->Version >= 5, pAttr->Value0.u, &pList);
    break;
  case DW_FORM_loclistx:
    Result = _GetList(pDebug, pUnit, true, pAttr->Value1.u, &pList);
    break;
  case DW_FORM_data1:
  case DW_FORM_data2:
    return DWARF_RES_NO_ENTRY;
  default:
    _dwarf_report_error_args(pDebug, DWARF_ERR_FORM, OP_LOCLIST_N, LOC_N_FORM,
                             _dwarf_attr_name_text(pAttr->Attr), "loclist",
                             _dwarf_form_name_text(pAttr->Form));
    return DWARF_RES_NO_ENTRY;
  }
  if (Result != DWARF_RES_OK) return Result;
  *ppapDescs = pList->papDescs;
  *pCount = (I64)pList->NumDescs;
  return DWARF_RES_OK;
}

void _dwarf_loclist_cleanup(DWARF_DEBUG* pDebug) {
  (void)pDebug; // the caches are library-wide
  _dwarf_listcache_reset(&_LocCache);
  _dwarf_listcache_reset(&_LoclistsCache);
}
