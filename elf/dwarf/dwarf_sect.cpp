// DWARF sections: the names of the debug section ids, and look-ups through a library handle:
// a section by id, ".debug_str" texts, values and texts at an offset of a debug section, the
// ".debug_addr" and ".debug_str_offsets" entries of a unit, and attributes of a unit's DIE.

#include "elf/dwarf/dwarf_sect.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_attr.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_info.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_VALUE_NO_SECTION = 1,
  LOC_VALUE_RANGE,
  LOC_STRING_NO_SECTION,
  LOC_STRING_RANGE,
  LOC_ADDR_NO_SECTION,
};

// Reporting places of dwarf_get_str.
enum : I32 {
  LOC_STR_ARGUMENT = 11,
  LOC_STR_NO_STR,
  LOC_STR_OFFSET,
  LOC_STR_END,
};

#define DWARF_X_SECT_NAME(Id, Name) Name,
// The list that makes the DWARF_SECT_ ids also fills this table, so a name sits at its id by
// construction: id 9 gives ".debug_ranges". A section is added in the list, not here.
const char* const _asSectName[DWARF_NUM_SECT_IDS] = {DWARF_SECT_LIST(DWARF_X_SECT_NAME)};
#undef DWARF_X_SECT_NAME

// Code 29 for an absent section: into the caller's record, else reported with its name.
void _ReportNoSection(DWARF_DEBUG* pDebug, DWARF_ERROR* pError, I32 SectId, const char* sOperation,
                      I32 Location) {
  // Only the branch without a caller's record attaches the section name; a caller's record gets
  // the code, operation and place alone.
  if (pError != nullptr) {
    _dwarf_report_error(pDebug, pError, DWARF_ERR_NO_SECTION, sOperation, Location);
  } else {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_SECTION, sOperation, Location,
                             _dwarf_sect_name(SectId), nullptr, nullptr);
  }
}

// Base + Index x Size without wrapping; false when it would wrap.
bool _EntryPos(U64 Base, U64 Index, U64 Size, U64* pPos) {
  // The test divides rather than multiplies so that it cannot wrap itself. With Base 8 below 2^64
  // and Size 8 the quotient is 7 / 8 = 0: Index 0 passes and Index 1 is refused. Size 0 skips the
  // division and gives Base. On false *pPos stays unwritten.
  if (Size != 0 && Index > (~0ull - Base) / Size) return false;
  *pPos = Base + Index * Size;
  return true;
}

// The forms that give an attribute of the unit DIE an unsigned value. The index forms are not
// among them: they are resolved through the unit DIE's base attributes, so a base attribute
// in an index form would be looked up through itself without end.
bool _IsUnsignedForm(U32 Form) {
  return _dwarf_form_is_number(Form) || Form == DW_FORM_addr || Form == DW_FORM_sec_offset;
}

// The unsigned value of a decoded attribute of such a form.
U64 _UnsignedValue(const DWARF_ATTR* pAttr) {
  // A negative constant keeps its 64-bit pattern: -1 comes out as all ones.
  return _dwarf_form_is_signed_const(pAttr->Form) ? (U64)pAttr->Value0.s : pAttr->Value0.u;
}

// Reads a string index of Size bytes (0: ULEB128) bounded by the unit's end in its section.
I32 _ReadIndex(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, DWARF_UNIT* pUnit,
               U32 Size, U64* pIndex) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || pUnit == nullptr) {
    return DWARF_ERR_ARGUMENT;
  }
  // NextOffset counts in the unit's own section, so it narrows the bound only when the index is
  // read from there. In another section the section's size is the only limit.
  U64 End = pSection->Size;
  if (_dwarf_unit_section(pUnit) == pSection && pUnit->NextOffset < End) End = pUnit->NextOffset;
  U64 Index = Size ? pDebug->pfRead(pSection->pData, End, pOffset, Size)
                   : _dwarf_read_uleb_at(pSection->pData, End, pOffset);
  // A failed read also returns 0, which is a valid index, so the offset is what tells them apart.
  // It stays at DWARF_BAD_OFFSET for the caller, whose later reads there fail too.
  if (*pOffset == DWARF_BAD_OFFSET) return DWARF_ERR_UNIT_SIZE;
  if (pIndex != nullptr) *pIndex = Index;
  return 0;
}

} // namespace

const char* _dwarf_sect_name(I32 SectId) {
  if (SectId < 0 || SectId >= DWARF_NUM_SECT_IDS) return _asSectName[DWARF_SECT_DEBUG_INFO];
  return _asSectName[SectId];
}

bool _dwarf_sect_is_debug(I32 SectId) {
  // Tests the block 12..16 alone, so an id outside 0..22 gives true as well; a caller that indexes
  // by id needs its own range check.
  return SectId < DWARF_SECT_SYMTAB || SectId > DWARF_SECT_NOTE_IAR;
}

DWARF_SECTION* _dwarf_get_section(const DWARF_DEBUG* pDebug, I32 SectId) {
  if (pDebug == nullptr || pDebug->paSections == nullptr) return nullptr;
  if (SectId < 0 || SectId >= DWARF_NUM_SECT_IDS) return nullptr;
  // Maps the id to a place in the handle's section array; a negative entry marks an absent
  // section.
  I64 Index = pDebug->aDebugSectionIndex[SectId];
  if (Index < 0 || (U64)Index >= pDebug->SectionCount) return nullptr;
  DWARF_SECTION* pSection = &pDebug->paSections[Index];
  // The acquire load makes sure that a thread which sees Loaded set also sees what was written
  // before the matching release store. Two threads may both find it unset and both make the call,
  // so loading just once is up to _dwarf_load_section. The section is returned even if its bytes
  // could not be read; callers rely on its Size for that case.
  if (!__atomic_load_n(&pSection->Loaded, __ATOMIC_ACQUIRE))
    _dwarf_load_section(pDebug, (U64)Index);
  return pSection;
}

I32 dwarf_get_str(DWARF_DEBUG* pDebug, I32 Offset, const char** psText, U64* pLength) {
  if (pDebug == nullptr || psText == nullptr || pLength == nullptr || Offset < 0) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_get_str", LOC_STR_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  if (pDebug->pStringTable == nullptr) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_SECTION, "dwarf_get_str", LOC_STR_NO_STR,
                             _dwarf_sect_name(DWARF_SECT_DEBUG_STR), nullptr, nullptr);
    return DWARF_RES_NO_ENTRY;
  }
  U64 Size = pDebug->StringTableSize;
  // The exact end is a normal stop, not an error, so a caller can walk the table by Offset +
  // length + 1. In an 8-byte table with two 3-letter texts the offsets run 0, 4, 8, and 8 ends the
  // walk here.
  if ((U64)Offset == Size) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_ENTRY, "dwarf_get_str", LOC_STR_END);
    return DWARF_RES_NO_ENTRY;
  }
  const char* sText = (const char*)pDebug->pStringTable + Offset;
  // Offset is compared first because Size - Offset would wrap for an offset beyond the table.
  const void* pNul = (U64)Offset < Size ? memchr(sText, 0, Size - Offset) : nullptr;
  if (pNul == nullptr) { // beyond the section, or a text that runs off its end
    _dwarf_report_error_args(pDebug, DWARF_ERR_ARGUMENT, "dwarf_get_str", LOC_STR_OFFSET, "offset",
                             nullptr, nullptr);
    return DWARF_RES_ERROR;
  }
  *psText = sText;
  *pLength = (U64)((const char*)pNul - sText);
  return DWARF_RES_OK;
}

I32 _dwarf_read_value_from_section(DWARF_UNIT* pUnit, I32 SectId, U64 Offset, U32 Size, U64* pValue,
                                   DWARF_ERROR* pError) {
  DWARF_DEBUG* pDebug = pUnit != nullptr ? pUnit->pDebug : nullptr;
  if (pDebug == nullptr || pValue == nullptr) return DWARF_ERR_ARGUMENT;
  const DWARF_SECTION* pSection = _dwarf_get_section(pDebug, SectId);
  if (pSection == nullptr) {
    _ReportNoSection(pDebug, pError, SectId, "_dwarf_read_value_from_section",
                     LOC_VALUE_NO_SECTION);
    return DWARF_ERR_NO_ENTRY;
  }
  U64 Pos = Offset;
  // Reads through a copy so that Offset keeps its value for the test below. In a 12-byte section,
  // 4 bytes at 8 move Pos to 12 and pass; 4 bytes at 10 do not fit and set DWARF_BAD_OFFSET.
  U64 Value = pDebug->pfRead(pSection->pData, pSection->Size, &Pos, Size);
  if (Offset >= pSection->Size || Pos == DWARF_BAD_OFFSET) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_read_value_from_section",
                               LOC_VALUE_RANGE);
  }
  *pValue = Value;
  return 0;
}

I32 _dwarf_read_string_from_section(DWARF_DEBUG* pDebug, I32 SectId, U64 Offset,
                                    const char** psText, DWARF_ERROR* pError) {
  if (pDebug == nullptr || psText == nullptr) return DWARF_ERR_ARGUMENT;
  const DWARF_SECTION* pSection = _dwarf_get_section(pDebug, SectId);
  if (pSection == nullptr) {
    _ReportNoSection(pDebug, pError, SectId, "_dwarf_read_string_from_section",
                     LOC_STRING_NO_SECTION);
    return DWARF_ERR_NO_ENTRY;
  }
  // An empty section fails on the first test for every offset, so pData is not touched when there
  // are no bytes behind it.
  if (Offset >= pSection->Size ||
      memchr(pSection->pData + Offset, 0, pSection->Size - Offset) == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT,
                               "_dwarf_read_string_from_section", LOC_STRING_RANGE);
  }
  *psText = (const char*)pSection->pData + Offset;
  return 0;
}

I32 _dwarf_read_addridx_dot_debug_addr(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Index,
                                       U64* pAddr) {
  if (pDebug == nullptr || pUnit == nullptr || pAddr == nullptr) return DWARF_ERR_ARGUMENT;
  // Checked before the unit DIE is parsed, so an absent section is reported under this operation's
  // name and costs no parse.
  if (_dwarf_get_section(pDebug, DWARF_SECT_DEBUG_ADDR) == nullptr) {
    _ReportNoSection(pDebug, nullptr, DWARF_SECT_DEBUG_ADDR, "_dwarf_read_addridx_dot_debug_addr",
                     LOC_ADDR_NO_SECTION);
    return DWARF_ERR_NO_ENTRY;
  }
  U64 Base = 0;
  U64 Pos = 0;
  if (_dwarf_unit_attr_value(pUnit, DW_AT_addr_base, &Base, nullptr) != 0) {
    return DWARF_ERR_NO_ENTRY;
  }
  // A position that would wrap becomes DWARF_BAD_OFFSET, which the read below rejects and reports
  // like any other position past the section. Normal case: base 8, index 3, address size 8 gives 8
  // + 24 = 32.
  if (!_EntryPos(Base, Index, pUnit->AddressSize, &Pos)) Pos = DWARF_BAD_OFFSET;
  if (_dwarf_read_value_from_section(pUnit, DWARF_SECT_DEBUG_ADDR, Pos, pUnit->AddressSize, pAddr,
                                     nullptr) != 0) {
    return DWARF_ERR_NO_ENTRY;
  }
  return 0;
}

I32 _dwarf_read_strx(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, DWARF_UNIT* pUnit,
                     U64* pIndex, const char** psText, DWARF_ERROR* pError) {
  // Size 0 selects the ULEB128 form in _ReadIndex.
  return _dwarf_read_strx_fixed(pDebug, pSection, pOffset, pUnit, 0, pIndex, psText, pError);
}

I32 _dwarf_read_strx_fixed(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset,
                           DWARF_UNIT* pUnit, U32 Size, U64* pIndex, const char** psText,
                           DWARF_ERROR* pError) {
  U64 Index = 0;
  I32 Code = _ReadIndex(pDebug, pSection, pOffset, pUnit, Size, &Index);
  if (Code != 0) return Code;
  // Stored before the look-up, so the caller has the index even if the text cannot be found;
  // *pOffset is past the index by then too.
  if (pIndex != nullptr) *pIndex = Index;
  return _dwarf_strx_lookup(pDebug, pUnit, Index, psText, pError);
}

I32 _dwarf_strx_lookup(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Index, const char** psText,
                       DWARF_ERROR* pError) {
  if (pDebug == nullptr || pUnit == nullptr || psText == nullptr) return DWARF_ERR_ARGUMENT;
  U64 Base = 0;
  // This cannot come back here through a string index: _IsUnsignedForm keeps index forms out of
  // the base look-up. A unit without the attribute ends with code 32.
  I32 Code = _dwarf_unit_attr_value(pUnit, DW_AT_str_offsets_base, &Base, nullptr);
  if (Code != 0) return Code;
  U64 Pos = 0;
  // With base 8, index 5 and offset size 4 the entry lies at 8 + 20 = 28; the 4 bytes there are
  // the offset of the text in ".debug_str".
  if (!_EntryPos(Base, Index, pUnit->OffsetSize, &Pos)) Pos = DWARF_BAD_OFFSET;
  U64 StrOffset = 0;
  Code = _dwarf_read_value_from_section(pUnit, DWARF_SECT_DEBUG_STR_OFFSETS, Pos, pUnit->OffsetSize,
                                        &StrOffset, pError);
  if (Code != 0) return Code;
  return _dwarf_read_string_from_section(pDebug, DWARF_SECT_DEBUG_STR, StrOffset, psText, pError);
}

I32 _dwarf_unit_attr_value(DWARF_UNIT* pUnit, U16 Attr, U64* pValue, DWARF_ERROR* pError) {
  (void)pError; // the unit DIE is read quietly; the result tells what failed
  if (pValue == nullptr || pUnit == nullptr) return DWARF_ERR_ARGUMENT;
  if (pUnit->pDebug == nullptr) return DWARF_ERR_GENERIC;
  // The DIE belongs to this call and must reach _dwarf_die_free, so the steps after the null check
  // set Code instead of returning early.
  DWARF_DIE* pDie = _dwarf_unit_die_parse(pUnit->pDebug, pUnit);
  if (pDie == nullptr) return DWARF_ERR_GENERIC;
  const DWARF_ATTR_SLOT* pSlot = _dwarf_die_find_slot(pDie, Attr);
  // Starts with the failure code: 32 when the DIE lacks the attribute, 27 when it is there but its
  // form is not accepted or its value cannot be read. Only a decoded value turns it into 0.
  I32 Code = pSlot == nullptr ? DWARF_ERR_NO_ATTR : DWARF_ERR_GENERIC;
  if (pSlot != nullptr && _IsUnsignedForm(pSlot->Form)) {
    // Takes the details of a failed decode and is dropped with them, which keeps this look-up
    // quiet.
    DWARF_ERROR Error;
    U64 Offset = pSlot->Offset;
    DWARF_ATTR* pAttr =
        _dwarf_attr_create(pUnit->pDebug, _dwarf_unit_section(pUnit), &Offset, pUnit->OffsetSize,
                           pUnit, pDie, pSlot, pSlot->Form, 0, &Error);
    if (pAttr != nullptr) {
      *pValue = _UnsignedValue(pAttr);
      Code = 0;
    }
    // Null after a failed decode, which free accepts. The attribute was created from pDie, so it
    // goes first.
    free(pAttr);
  }
  _dwarf_die_free(pDie);
  return Code;
}
