// DWARF abbreviation tables: parsed once per table on the first miss, kept in the arena and
// found through one library-wide index whose entry for an abbreviation is its key (table
// offset + code).
//
// The index alone could mix up tables: a table whose codes exceed its own length in bytes
// has keys inside the next table. Every entry therefore carries its table's offset and is
// only taken for that table; abbreviations whose key is taken by another table or lies past
// the index go to a short overflow list that is searched instead. The index belongs to one
// handle at a time and is rebuilt when another handle asks.

#include <cstdlib>

#include "elf/dwarf/dwarf_attr.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_info.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_FIND_ARGUMENT = 1,
  LOC_FIND_ALLOC,
  LOC_PARSE_ARGUMENT,
  LOC_PARSE_NO_ABBREV,
  LOC_ADD_ALLOC,
  LOC_ATTRDEF_ALLOC,
};

// The library-wide abbreviation index.
struct ABBREV_INDEX {
  const DWARF_DEBUG* pOwner; // handle whose ".debug_abbrev" the index covers
  const U8* pSectionData;    // that section's bytes (a new file image means a new index)
  DWARF_ABBREV** papEntries; // entry per byte of ".debug_abbrev", by key
  U8* pabParsed;             // 1 at the offset of every table parsed so far
  U64 Size;                  // entries of papEntries and pabParsed
  U64 NumEntries;            // abbreviations entered
  DWARF_ABBREV* pOverflow;   // abbreviations the array cannot hold (linked by pNextOverflow)
};

ABBREV_INDEX _Index;

// The terminating entry of every table.
DWARF_ABBREV _NullAbbrev = {0, 0, 0, 0, 1, 0, nullptr, nullptr, 0, nullptr, {0, 0}, nullptr, 0, 0};

DWARF_SECTION* _AbbrevSection(const DWARF_DEBUG* pDebug) {
  return _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_ABBREV);
}

// Makes the index cover the handle's ".debug_abbrev"; false when it cannot be allocated.
bool _EnsureIndex(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection) {
  if (_Index.papEntries != nullptr && _Index.pOwner == pDebug &&
      _Index.pSectionData == pSection->pData) {
    return true;
  }
  _dwarf_abbrev_cache_reset();
  U64 Size = pSection->Size;
  _Index.papEntries = (DWARF_ABBREV**)calloc(Size ? Size : 1, sizeof(DWARF_ABBREV*));
  _Index.pabParsed = (U8*)calloc(Size ? Size : 1, 1);
  if (_Index.papEntries == nullptr || _Index.pabParsed == nullptr) {
    _dwarf_abbrev_cache_reset();
    return false;
  }
  _Index.pOwner = pDebug;
  _Index.pSectionData = pSection->pData;
  _Index.Size = Size;
  return true;
}

void _Enter(DWARF_ABBREV* pAbbrev) {
  U64 Key = pAbbrev->Key;
  if (Key < _Index.Size && (_Index.papEntries[Key] == nullptr ||
                            _Index.papEntries[Key]->TableOffset == pAbbrev->TableOffset)) {
    if (_Index.papEntries[Key] == nullptr) ++_Index.NumEntries;
    _Index.papEntries[Key] = pAbbrev;
    return;
  }
  pAbbrev->pNextOverflow = _Index.pOverflow;
  _Index.pOverflow = pAbbrev;
}

DWARF_ABBREV* _Lookup(const DWARF_DEBUG* pDebug, U64 TableOffset, U64 Key) {
  if (_Index.papEntries == nullptr || _Index.pOwner != pDebug) return nullptr;
  if (Key < _Index.Size) {
    DWARF_ABBREV* p = _Index.papEntries[Key];
    if (p != nullptr && p->TableOffset == TableOffset) return p;
  }
  for (DWARF_ABBREV* p = _Index.pOverflow; p != nullptr; p = p->pNextOverflow) {
    if (p->Key == Key && p->TableOffset == TableOffset) return p;
  }
  return nullptr;
}

// Parses a whole table into the index; 0 or the first parse error.
I32 _ParseTable(DWARF_UNIT* pUnit, DWARF_ERROR* pError) {
  U64 Offset = pUnit->AbbrevOffset;
  if (Offset < _Index.Size) _Index.pabParsed[Offset] = 1;
  for (;;) {
    DWARF_ABBREV* pAbbrev = nullptr;
    I32 Code = _dwarf_abbrev_parse(pUnit, &Offset, &pAbbrev, pError);
    if (Code == DWARF_ERR_NO_ENTRY) return 0; // the section ended
    if (Code != 0) return Code;
    if (pAbbrev == &_NullAbbrev) return 0;
  }
}

bool _IsParsed(U64 TableOffset) {
  return TableOffset < _Index.Size && _Index.pabParsed[TableOffset] != 0;
}

// Reads the attribute definitions of an abbreviation up to the closing pair; false when the
// section ends first.
bool _ParseAttrDefs(DWARF_DEBUG* pDebug, CURSOR* pCur, const U8* pData, DWARF_ABBREV* pAbbrev,
                    DWARF_ERROR* pError, I32* pCode) {
  for (;;) {
    U64 PairOffset = (U64)(pCur->pPos - pData);
    U64 Attr = _dwarf_read_uleb_cursor(pCur);
    U64 Form = _dwarf_read_uleb_cursor(pCur);
    if (pCur->Error) return false;
    if (Attr == 0) return true;
    I64 Const = Form == DW_FORM_implicit_const ? _dwarf_read_sleb_cursor(pCur) : 0;
    if (pCur->Error) return false;
    *pCode = _dwarf_attrdef_add(pDebug, pAbbrev, (U32)Attr, (U32)Form, PairOffset, Const, pError);
    if (*pCode != 0) return false;
  }
}

} // namespace

I32 _dwarf_abbrev_find(DWARF_UNIT* pUnit, U64 Code, DWARF_ABBREV** ppAbbrev, DWARF_ERROR* pError,
                       DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr && pUnit != nullptr) pDebug = pUnit->pDebug;
  if (ppAbbrev == nullptr || pUnit == nullptr || pDebug == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_abbrev_find",
                               LOC_FIND_ARGUMENT);
  }
  if (Code == 0) return DWARF_ERR_NO_ENTRY;
  U64 Key = pUnit->AbbrevOffset + Code;
  *ppAbbrev = _Lookup(pDebug, pUnit->AbbrevOffset, Key);
  if (*ppAbbrev != nullptr) return 0;
  const DWARF_SECTION* pSection = _AbbrevSection(pDebug);
  if (pSection == nullptr) return DWARF_ERR_NO_ENTRY;
  if (!_EnsureIndex(pDebug, pSection)) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_MEMORY, "_dwarf_abbrev_find",
                               LOC_FIND_ALLOC);
  }
  if (_IsParsed(pUnit->AbbrevOffset)) return DWARF_ERR_NO_ENTRY;
  I32 Result = _ParseTable(pUnit, pError);
  if (Result != 0) return Result;
  *ppAbbrev = _Lookup(pDebug, pUnit->AbbrevOffset, Key);
  return *ppAbbrev != nullptr ? 0 : DWARF_ERR_NO_ENTRY;
}

I32 _dwarf_abbrev_parse(DWARF_UNIT* pUnit, U64* pOffset, DWARF_ABBREV** ppAbbrev,
                        DWARF_ERROR* pError) {
  DWARF_DEBUG* pDebug = pUnit != nullptr ? pUnit->pDebug : nullptr;
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  if (pOffset == nullptr || ppAbbrev == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_abbrev_parse",
                               LOC_PARSE_ARGUMENT);
  }
  const DWARF_SECTION* pSection = _AbbrevSection(pDebug);
  if (pSection == nullptr) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_SECTION, "_dwarf_abbrev_parse",
                             LOC_PARSE_NO_ABBREV, _dwarf_sect_name(DWARF_SECT_DEBUG_ABBREV),
                             nullptr, nullptr);
    return DWARF_ERR_ARGUMENT;
  }
  if (*pOffset >= pSection->Size) return DWARF_ERR_NO_ENTRY;
  U64 Start = *pOffset;
  CURSOR Cur;
  CURSOR_Init(&Cur, pSection->pData, pSection->Size);
  Cur.pPos += Start;
  U64 Code = _dwarf_read_uleb_cursor(&Cur);
  if (Cur.Error) return DWARF_ERR_NO_ENTRY; // a table cut off by the section's end
  if (Code == 0) {
    *pOffset = (U64)(Cur.pPos - pSection->pData);
    *ppAbbrev = &_NullAbbrev;
    return 0;
  }
  U64 Tag = _dwarf_read_uleb_cursor(&Cur);
  U8 Children = (U8)CURSOR_ReadLE(&Cur, 1);
  if (Cur.Error) return DWARF_ERR_NO_ENTRY;
  DWARF_ABBREV* pAbbrev = nullptr;
  I32 Result =
      _dwarf_abbrev_add(pDebug, Code + pUnit->AbbrevOffset, Tag, Children, Start, &pAbbrev, pError);
  if (Result != 0) return Result;
  pAbbrev->TableOffset = pUnit->AbbrevOffset;
  if (!_ParseAttrDefs(pDebug, &Cur, pSection->pData, pAbbrev, pError, &Result)) {
    return Result != 0 ? Result : DWARF_ERR_NO_ENTRY; // an incomplete entry is not entered
  }
  *pOffset = (U64)(Cur.pPos - pSection->pData);
  pAbbrev->Length = *pOffset - Start;
  _dwarf_attr_plan_make(pUnit, pAbbrev);
  if (_Index.papEntries != nullptr && _Index.pOwner == pDebug) _Enter(pAbbrev);
  *ppAbbrev = pAbbrev;
  return 0;
}

I32 _dwarf_abbrev_add(DWARF_DEBUG* pDebug, U64 Key, U64 Tag, U8 HasChildren, U64 Offset,
                      DWARF_ABBREV** ppAbbrev, DWARF_ERROR* pError) {
  DWARF_ABBREV* pAbbrev = (DWARF_ABBREV*)_dwarf_calloc_mem(sizeof(DWARF_ABBREV));
  if (pAbbrev == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_MEMORY, "_dwarf_abbrev_add",
                               LOC_ADD_ALLOC);
  }
  pAbbrev->Key = Key;
  pAbbrev->Tag = Tag;
  pAbbrev->HasChildren = HasChildren == DW_CHILDREN_yes ? 1 : 0;
  pAbbrev->Offset = Offset;
  *ppAbbrev = pAbbrev;
  return 0;
}

I32 _dwarf_attrdef_add(DWARF_DEBUG* pDebug, DWARF_ABBREV* pAbbrev, U32 Attr, U32 Form, U64 Offset,
                       I64 ImplicitConst, DWARF_ERROR* pError) {
  DWARF_ATTRDEF* pDef = (DWARF_ATTRDEF*)_dwarf_calloc_mem(sizeof(DWARF_ATTRDEF));
  if (pDef == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_MEMORY, "_dwarf_attrdef_add",
                               LOC_ATTRDEF_ALLOC);
  }
  pDef->Attr = Attr;
  pDef->Form = Form;
  pDef->Offset = (U32)Offset;
  pDef->ImplicitConst = ImplicitConst;
  if (Attr < DWARF_ABBREV_ATTR_BITS) pAbbrev->aAttrBits[Attr / 64] |= 1ull << (Attr % 64);
  if (pAbbrev->pLastAttrDef != nullptr) {
    pAbbrev->pLastAttrDef->pNext = pDef;
  } else {
    pAbbrev->pFirstAttrDef = pDef;
  }
  pAbbrev->pLastAttrDef = pDef;
  ++pAbbrev->NumAttrs;
  return 0;
}

void _dwarf_abbrev_cache_reset() {
  free(_Index.papEntries);
  free(_Index.pabParsed);
  _Index = ABBREV_INDEX();
}
