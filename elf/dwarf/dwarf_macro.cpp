// DWARF macro information of ".debug_macinfo" and ".debug_macro": every macro unit read into
// a set of fixed records, kept library-wide.

#include "elf/dwarf/dwarf_macro.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_lists_priv.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_INIT_NO_SECTION = 1,
  LOC_INIT_MEMORY,
  LOC_PARSE_MEMORY,
  LOC_PARSE_TYPE,
  LOC_PARSE_SIZE,
  LOC_TABLE_SIZE,
  LOC_TABLE_MEMORY,
};

const char* const OP_INIT = "_dwarf_macinfo_init";
const char* const OP_PARSE = "_dwarf_macinfo_parse";
const char* const OP_TABLE = "_dwarf_macinfo_parse_opcode_operands_table";

const U32 FIRST_BUFFER = 32;     // records of a fresh entry buffer
const U32 INCLUDE_DEPTH = 16384; // levels of the include stack at most
const U32 FIRST_DEPTH = 16;      // levels of a fresh include stack
const U64 OUTER_FILE = ~0ull;    // file index at the outermost level

// ".debug_macro" header flags.
enum : U8 {
  FLAG_OFFSET_SIZE_64 = 1,
  FLAG_LINE_OFFSET = 2,
  FLAG_OPCODE_TABLE = 4,
};

// The library-wide macro sets.
struct MACRO_STORE {
  const DWARF_DEBUG* pOwner; // handle the sets were read with
  DWARF_MACRO_SET** papSets; // sets in section order (heap); capacity: the section size
  U64 NumSets;               // sets stored
  U64 Capacity;              // slots of papSets
};
MACRO_STORE _Store;

// Which compile unit looks up the string indexes of a macro unit.
struct UNIT_LINK {
  U64 MacroOffset;   // offset of the macro unit
  DWARF_UNIT* pUnit; // the compile unit
};
struct UNIT_LINKS {
  UNIT_LINK* paLinks; // heap
  U64 Count;          // links stored
  U64 Capacity;       // slots of paLinks
};

// The include stack of one macro unit, grown by doubling up to INCLUDE_DEPTH levels. Pushes
// beyond that depth (or beyond the memory at hand) are only counted, so that the matching
// end-file entries pop them again; an end file at the outermost level is ignored.
struct INCLUDE_STACK {
  U64* paFiles; // file per level (heap); level 0 is the outermost, -1
  U32 Capacity; // levels of paFiles
  U32 Depth;    // levels in use
  U64 Overflow; // pushes that found no room
};

// What the entry readers of one unit share.
struct MACRO_UNIT {
  DWARF_DEBUG* pDebug;
  DWARF_SECTION* pSection;
  DWARF_UNIT* pStrUnit;          // compile unit for string indexes, or null
  I32 Version;                   // 4 ".debug_macinfo", 5 ".debug_macro"
  U32 OffsetSize;                // 4 or 8
  DWARF_MACRO_OPTABLE* pOpTable; // vendor opcodes, or null
  INCLUDE_STACK Stack;
};

// ---- Include stack ------------------------------------------------------------------------------

U64 _Top(const INCLUDE_STACK& Stack) {
  return Stack.paFiles[Stack.Depth - 1];
}

void _Push(INCLUDE_STACK* pStack, U64 File) {
  if (pStack->Depth == pStack->Capacity && pStack->Capacity < INCLUDE_DEPTH) {
    U32 Capacity = pStack->Capacity * 2;
    U64* pNew = (U64*)realloc(pStack->paFiles, Capacity * sizeof(U64));
    if (pNew != nullptr) {
      pStack->paFiles = pNew;
      pStack->Capacity = Capacity;
    }
  }
  if (pStack->Depth < pStack->Capacity) {
    pStack->paFiles[pStack->Depth++] = File;
  } else {
    ++pStack->Overflow;
  }
}

void _Pop(INCLUDE_STACK* pStack) {
  if (pStack->Overflow > 0) {
    --pStack->Overflow;
  } else if (pStack->Depth > 1) {
    --pStack->Depth;
  }
}

// ---- Entry operands ----------------------------------------------------------------------------

U64 _Uleb(MACRO_UNIT* p, U64* pPos) {
  return _dwarf_read_uleb_at(p->pSection->pData, _dwarf_section_size(p->pSection), pPos);
}

U64 _Fixed(MACRO_UNIT* p, U64* pPos, U32 Size) {
  return p->pDebug->pfRead(p->pSection->pData, _dwarf_section_size(p->pSection), pPos, Size);
}

// An inline text at *pPos; it must end inside the section (else the offset goes bad).
const char* _InlineText(MACRO_UNIT* p, U64* pPos) {
  U64 Size = _dwarf_section_size(p->pSection);
  if (*pPos >= Size) {
    *pPos = DWARF_BAD_OFFSET;
    return nullptr;
  }
  const char* s = (const char*)p->pSection->pData + *pPos;
  const void* pNul = memchr(s, 0, Size - *pPos);
  if (pNul == nullptr) {
    *pPos = DWARF_BAD_OFFSET;
    return nullptr;
  }
  *pPos += (U64)((const char*)pNul - s) + 1;
  return s;
}

// The text at an offset of ".debug_str"; null when it cannot be read.
const char* _StrpText(DWARF_DEBUG* pDebug, U64 Offset) {
  const char* sText = nullptr;
  U64 Length = 0;
  if (Offset > 0x7FFFFFFF || dwarf_get_str(pDebug, (I32)Offset, &sText, &Length) != 0) {
    return nullptr;
  }
  return sText;
}

// The text of a string index of the macro unit's compile unit; null when it cannot be read.
const char* _StrxText(MACRO_UNIT* p, U64 Index) {
  if (p->pStrUnit == nullptr) return nullptr;
  const char* sText = nullptr;
  DWARF_ERROR Error; // quiet: an unreadable index leaves the entry without text
  return _dwarf_strx_lookup(p->pDebug, p->pStrUnit, Index, &sText, &Error) == 0 ? sText : nullptr;
}

// Reads the operands of one entry of that type into the record. 0, or 23 for a type that the
// unit's version does not know.
I32 _ReadEntry(MACRO_UNIT* p, U8 Type, U64* pPos, DWARF_MACRO* pMacro) {
  bool V5 = p->Version == 5;
  U64 Offset = 0; // a string offset or index
  switch (Type) {
  case DW_MACRO_define:
  case DW_MACRO_undef:
    pMacro->Line = _Uleb(p, pPos);
    pMacro->sText = _InlineText(p, pPos);
    return 0;
  case DW_MACRO_start_file:
    pMacro->Line = _Uleb(p, pPos);
    pMacro->File = _Uleb(p, pPos);
    _Push(&p->Stack, pMacro->File);
    return 0;
  case DW_MACRO_end_file:
    _Pop(&p->Stack);
    return 0;
  default:
    break;
  }
  if (!V5) {
    if (Type != DW_MACINFO_vendor_ext) return DWARF_ERR_MACRO_TYPE;
    _Uleb(p, pPos);
    _InlineText(p, pPos);
    return 0;
  }
  switch (Type) {
  case DW_MACRO_define_strp:
  case DW_MACRO_undef_strp:
    pMacro->Line = _Uleb(p, pPos);
    Offset = _Fixed(p, pPos, p->OffsetSize);
    if (*pPos != DWARF_BAD_OFFSET) pMacro->sText = _StrpText(p->pDebug, Offset);
    return 0;
  case DW_MACRO_define_sup:
  case DW_MACRO_undef_sup: // the text lies in another file
    pMacro->Line = _Uleb(p, pPos);
    _Fixed(p, pPos, p->OffsetSize);
    return 0;
  case DW_MACRO_import:
  case DW_MACRO_import_sup:
    pMacro->Offset = (U32)_Fixed(p, pPos, p->OffsetSize);
    return 0;
  case DW_MACRO_define_strx:
  case DW_MACRO_undef_strx:
    pMacro->Line = _Uleb(p, pPos);
    Offset = _Uleb(p, pPos);
    if (*pPos != DWARF_BAD_OFFSET) pMacro->sText = _StrxText(p, Offset);
    return 0;
  default:
    break;
  }
  if (Type < DW_MACRO_lo_user) return DWARF_ERR_MACRO_TYPE;
  return _dwarf_macro_skip_vendor(p->pDebug, p->pSection, pPos, Type, p->pOpTable,
                                  (I32)p->OffsetSize);
}

// The header of a ".debug_macro" unit at *pPos. 0, or the code of the operand table reader.
I32 _ReadHeader(MACRO_UNIT* p, U64* pPos) {
  _Fixed(p, pPos, 2); // version: 4 (GNU) and 5 share the layout
  U8 Flags = (U8)_Fixed(p, pPos, 1);
  p->OffsetSize = (Flags & FLAG_OFFSET_SIZE_64) ? 8 : 4;
  if (Flags & FLAG_LINE_OFFSET) _Fixed(p, pPos, p->OffsetSize);
  if (*pPos == DWARF_BAD_OFFSET) {
    return _dwarf_report_error(p->pDebug, nullptr, DWARF_ERR_MACRO_SIZE, OP_PARSE, LOC_PARSE_SIZE);
  }
  if ((Flags & FLAG_OPCODE_TABLE) == 0) return 0;
  return _dwarf_macinfo_parse_opcode_operands_table(p->pDebug, p->pSection, pPos, &p->pOpTable);
}

// Makes room for one more record. 0 or 1 (reported).
I32 _Reserve(DWARF_DEBUG* pDebug, DWARF_MACRO** ppaMacros, U64* pCapacity, U64 Count) {
  if (*ppaMacros != nullptr && Count < *pCapacity) return 0;
  U64 Capacity = *pCapacity < FIRST_BUFFER ? FIRST_BUFFER : *pCapacity * 2;
  DWARF_MACRO* pNew = (DWARF_MACRO*)realloc(*ppaMacros, Capacity * sizeof(DWARF_MACRO));
  if (pNew == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, OP_PARSE, LOC_PARSE_MEMORY);
  }
  *ppaMacros = pNew;
  *pCapacity = Capacity;
  return 0;
}

// Reads the entries of one unit from *pPos until its closing entry or the section's end.
I32 _ReadEntries(MACRO_UNIT* p, U64* pPos, DWARF_MACRO** ppaMacros, U64* pCapacity, U64* pCount) {
  U64 Size = _dwarf_section_size(p->pSection);
  U64 Count = 0;
  I32 Code = 0;
  while (Code == 0 && *pPos < Size) {
    Code = _Reserve(p->pDebug, ppaMacros, pCapacity, Count);
    if (Code != 0) break;
    DWARF_MACRO* pMacro = &(*ppaMacros)[Count];
    *pMacro = DWARF_MACRO{(U32)*pPos, (U8)_Fixed(p, pPos, 1), 0, _Top(p->Stack), nullptr};
    ++Count;
    if (pMacro->Type == 0) break;
    Code = _ReadEntry(p, pMacro->Type, pPos, pMacro);
    if (Code == 0 && *pPos == DWARF_BAD_OFFSET) Code = DWARF_ERR_MACRO_SIZE;
    if (Code != 0) {
      _dwarf_report_error(p->pDebug, nullptr, static_cast<DWARF_ERROR_CODE>(Code), OP_PARSE,
                          Code == DWARF_ERR_MACRO_TYPE ? LOC_PARSE_TYPE : LOC_PARSE_SIZE);
    }
  }
  *pCount = Count;
  return Code;
}

// ---- Sets ---------------------------------------------------------------------------------------

// Appends a set of the entries (the buffer then belongs to the store). 0, or 1 when the set
// record cannot be made. A set beyond the capacity is dropped with its buffer.
I32 _StoreSet(DWARF_MACRO* paMacros, U64 Count) {
  if (_Store.NumSets >= _Store.Capacity) {
    free(paMacros);
    return 0;
  }
  DWARF_MACRO_SET* pSet = (DWARF_MACRO_SET*)_dwarf_calloc_mem(sizeof(DWARF_MACRO_SET));
  if (pSet == nullptr) {
    free(paMacros);
    return DWARF_ERR_MEMORY;
  }
  *pSet = DWARF_MACRO_SET{paMacros, Count};
  _Store.papSets[_Store.NumSets++] = pSet;
  return 0;
}

// ---- Compile units of the string indexes --------------------------------------------------------

void _AddLink(UNIT_LINKS* pLinks, U64 MacroOffset, DWARF_UNIT* pUnit) {
  for (U64 i = 0; i < pLinks->Count; ++i) {
    if (pLinks->paLinks[i].MacroOffset == MacroOffset) return;
  }
  if (pLinks->Count == pLinks->Capacity) {
    U64 Capacity = pLinks->Capacity ? pLinks->Capacity * 2 : 16;
    UNIT_LINK* pNew = (UNIT_LINK*)realloc(pLinks->paLinks, Capacity * sizeof(UNIT_LINK));
    if (pNew == nullptr) return; // the unit then falls back to the previous one's
    pLinks->paLinks = pNew;
    pLinks->Capacity = Capacity;
  }
  pLinks->paLinks[pLinks->Count++] = UNIT_LINK{MacroOffset, pUnit};
}

DWARF_UNIT* _FindLink(const UNIT_LINKS& Links, U64 MacroOffset) {
  for (U64 i = 0; i < Links.Count; ++i) {
    if (Links.paLinks[i].MacroOffset == MacroOffset) return Links.paLinks[i].pUnit;
  }
  return nullptr;
}

// Links every compile unit's DW_AT_macros (or DW_AT_GNU_macros) to the unit.
void _LinkCompileUnits(DWARF_DEBUG* pDebug, UNIT_LINKS* pLinks) {
  _dwarf_info_load(pDebug, 1, 1);
  for (DWARF_UNIT* pUnit = pDebug->pFirstCompileUnit; pUnit != nullptr; pUnit = pUnit->pNext) {
    U64 Offset = 0;
    if (_dwarf_unit_attr_value(pUnit, DW_AT_macros, &Offset, nullptr) == 0 ||
        _dwarf_unit_attr_value(pUnit, DW_AT_GNU_macros, &Offset, nullptr) == 0) {
      _AddLink(pLinks, Offset, pUnit);
    }
  }
}

// Links the units that a set imports to the compile unit of the set.
void _LinkImports(UNIT_LINKS* pLinks, const DWARF_MACRO* paMacros, U64 Count, DWARF_UNIT* pUnit) {
  for (U64 i = 0; i < Count && pUnit != nullptr; ++i) {
    if (paMacros[i].Type == DW_MACRO_import) _AddLink(pLinks, paMacros[i].Offset, pUnit);
  }
}

// Reads the units one after another into the store.
I32 _ReadUnits(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, UNIT_LINKS* pLinks) {
  U64 Pos = 0;
  DWARF_UNIT* pStrUnit = nullptr;
  while (Pos < _dwarf_section_size(pSection)) {
    DWARF_UNIT* pLinked = _FindLink(*pLinks, Pos);
    if (pLinked != nullptr) pStrUnit = pLinked;
    DWARF_MACRO* paMacros = nullptr;
    U64 Capacity = 0;
    U64 Count = 0;
    I32 Code = _dwarf_macinfo_parse(pDebug, pStrUnit, pSection, &Pos, &paMacros, &Capacity, &Count);
    if (Code != 0 || Count == 0) {
      free(paMacros);
      return Code;
    }
    _LinkImports(pLinks, paMacros, Count, pStrUnit);
    if (_StoreSet(paMacros, Count) != 0) return DWARF_ERR_MEMORY;
  }
  return 0;
}

} // namespace

I32 _dwarf_macinfo_parse_opcode_operands_table(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection,
                                               U64* pOffset, DWARF_MACRO_OPTABLE** ppTable) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || ppTable == nullptr) {
    return DWARF_ERR_ARGUMENT;
  }
  DWARF_MACRO_OPTABLE* pTable = (DWARF_MACRO_OPTABLE*)calloc(1, sizeof(DWARF_MACRO_OPTABLE));
  if (pTable == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, OP_TABLE, LOC_TABLE_MEMORY);
  }
  U64 Size = _dwarf_section_size(pSection);
  U64 Count = pDebug->pfRead(pSection->pData, Size, pOffset, 1);
  for (U64 i = 0; i < Count && *pOffset != DWARF_BAD_OFFSET; ++i) {
    U8 Opcode = (U8)pDebug->pfRead(pSection->pData, Size, pOffset, 1);
    U64 NumForms = _dwarf_read_uleb_at(pSection->pData, Size, pOffset);
    if (*pOffset == DWARF_BAD_OFFSET || NumForms > Size - *pOffset) {
      *pOffset = DWARF_BAD_OFFSET;
      break;
    }
    pTable->aDefined[Opcode] = 1;
    pTable->aNumForms[Opcode] = NumForms;
    pTable->apForms[Opcode] = pSection->pData + *pOffset;
    *pOffset += NumForms;
  }
  if (*pOffset == DWARF_BAD_OFFSET) {
    free(pTable);
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MACRO_SIZE, OP_TABLE, LOC_TABLE_SIZE);
  }
  *ppTable = pTable;
  return 0;
}

I32 _dwarf_macro_skip_vendor(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, U8 Opcode,
                             const DWARF_MACRO_OPTABLE* pTable, I32 OffsetSize) {
  if (pTable == nullptr || !pTable->aDefined[Opcode]) return DWARF_ERR_MACRO_TYPE;
  for (U64 i = 0; i < pTable->aNumForms[Opcode]; ++i) {
    if (_dwarf_skip_form_value(pDebug, pSection, pOffset, OffsetSize, pTable->apForms[Opcode][i]) ==
        DWARF_BAD_OFFSET) {
      *pOffset = DWARF_BAD_OFFSET;
      return DWARF_ERR_MACRO_SIZE;
    }
  }
  return 0;
}

void _dwarf_macro_optable_release(DWARF_MACRO_OPTABLE* pTable) {
  free(pTable);
}

I32 _dwarf_macinfo_parse(DWARF_DEBUG* pDebug, DWARF_UNIT* pStrUnit, DWARF_SECTION* pSection,
                         U64* pOffset, DWARF_MACRO** ppaMacros, U64* pCapacity, U64* pCount) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || ppaMacros == nullptr ||
      pCapacity == nullptr || pCount == nullptr) {
    return DWARF_ERR_ARGUMENT;
  }
  *pCount = 0;
  MACRO_UNIT Unit{pDebug, pSection, pStrUnit, pDebug->MacroVersion, 4, nullptr, {}};
  Unit.Stack.Capacity = FIRST_DEPTH;
  Unit.Stack.paFiles = (U64*)malloc(FIRST_DEPTH * sizeof(U64));
  if (Unit.Stack.paFiles == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, OP_PARSE, LOC_PARSE_MEMORY);
  }
  Unit.Stack.paFiles[0] = OUTER_FILE;
  Unit.Stack.Depth = 1;
  I32 Code = Unit.Version == 5 ? _ReadHeader(&Unit, pOffset) : 0;
  if (Code == 0) Code = _ReadEntries(&Unit, pOffset, ppaMacros, pCapacity, pCount);
  _dwarf_macro_optable_release(Unit.pOpTable);
  free(Unit.Stack.paFiles);
  return Code;
}

I32 _dwarf_macinfo_init(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  if (_Store.pOwner == pDebug && _Store.papSets != nullptr) return 0;
  _dwarf_macinfo_release(nullptr);
  DWARF_SECTION* pSection = _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_MACINFO);
  pDebug->MacroVersion = 4;
  if (pSection == nullptr) {
    pSection = _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_MACRO);
    pDebug->MacroVersion = 5;
  }
  if (pSection == nullptr) {
    pDebug->MacroVersion = 0;
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_MACRO, OP_INIT, LOC_INIT_NO_SECTION);
    return 0;
  }
  U64 Capacity = _dwarf_section_size(pSection);
  _Store.papSets = (DWARF_MACRO_SET**)calloc(Capacity ? Capacity : 1, sizeof(DWARF_MACRO_SET*));
  if (_Store.papSets == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, OP_INIT, LOC_INIT_MEMORY);
  }
  _Store.pOwner = pDebug;
  _Store.Capacity = Capacity;
  UNIT_LINKS Links{};
  if (pDebug->MacroVersion == 5) _LinkCompileUnits(pDebug, &Links);
  I32 Code = _ReadUnits(pDebug, pSection, &Links);
  free(Links.paLinks);
  if (Code == DWARF_ERR_MEMORY) _dwarf_macinfo_release(pDebug);
  return Code;
}

void _dwarf_macinfo_release(DWARF_DEBUG* pDebug) {
  for (U64 i = 0; i < _Store.NumSets; ++i)
    free(_Store.papSets[i]->paMacros);
  free(_Store.papSets);
  _Store = MACRO_STORE{};
  if (pDebug != nullptr) pDebug->MacroVersion = 0;
}

DWARF_MACRO_SET* const* _dwarf_macinfo_sets(const DWARF_DEBUG* pDebug, U64* pCount) {
  bool Mine = pDebug != nullptr && _Store.pOwner == pDebug;
  if (pCount != nullptr) *pCount = Mine ? _Store.NumSets : 0;
  return Mine ? _Store.papSets : nullptr;
}
