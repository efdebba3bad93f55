// DWARF units, abbreviations and DIEs: the unit headers of ".debug_info" and ".debug_types"
// (versions 2 to 5, 32-bit and 64-bit format, read one at a time as the iteration advances),
// the abbreviation tables they name, and DIE records that hold where each attribute value
// lies, not the value.
//
// Every read is bounded: unit header fields by the unit's end, DIEs and their attribute values
// by the end of their unit (and section); a unit whose contents run past its end is reported
// with code 8 instead of being read past.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_debug.h"

struct DWARF_LINEINFO; // line table of a unit (line program module)
struct DWARF_ATTR_SLOT;

// One unit header (heap record).
struct DWARF_UNIT {
  DWARF_DEBUG* pDebug;       // owning handle
  U32 Offset;                // section offset of the unit header
  U32 Length;                // unit length field (low 32 bits of a 64-bit length)
  U16 LengthSize;            // bytes of the length field: 4, or 12 in the 64-bit format
  U16 Version;               // 2 to 5
  U8 UnitType;               // DWARF 5 unit type (DW_UT_*); 0 before version 5
  U64 UnitId;                // unit id of DWARF 5 skeleton and split compile units
  U64 AbbrevOffset;          // offset of the unit's abbreviation table in ".debug_abbrev"
  U8 AddressSize;            // address size from the header
  U8 OffsetSize;             // 4 or 8, from the length field
  U8 aTypeSignature[8];      // type signature of a type unit, as stored
  U64 TypeOffset;            // type offset of a type unit
  U32 NextOffset;            // offset of the next unit (end of this one)
  U64 FirstDieOffset;        // offset of the unit DIE, right after the header
  DWARF_LINEINFO* pLineInfo; // the unit's line table once read; released with the unit
  U32 IsInfo;                // 1 for a ".debug_info" unit, 0 for a ".debug_types" unit
  DWARF_UNIT* pNext;         // next unit of the same list
  // Bytes of a value of each form whose size the unit's sizes fix, DWARF_FORM_BYTES_VARIABLE
  // for the others; made by the first DIE read (FormBytesReady).
  U8 aFormBytes[DWARF_FORM_LAST + 1];
  U8 FormBytesReady;
};
const U8 DWARF_FORM_BYTES_VARIABLE = 0xFF;

// One attribute definition of an abbreviation (arena record).
struct DWARF_ATTRDEF {
  U32 Attr;             // DW_AT_*
  U32 Form;             // DW_FORM_*
  U32 Offset;           // offset of the pair in ".debug_abbrev"
  I64 ImplicitConst;    // the constant of DW_FORM_implicit_const; else 0
  DWARF_ATTRDEF* pNext; // next definition in table order
};

// How a DIE read measures the value of one attribute definition, for units of the sizes the
// plan was made for (see DWARF_ABBREV::paPlan).
struct DWARF_ATTR_PLAN {
  U16 Attr;  // the slot's attribute code: DW_AT_*, or DWARF_SLOT_ATTR_ESCAPE
  U16 Form;  // the form (a code past DWARF_FORM_LAST has the kind GENERAL)
  U8 Kind;   // DWARF_PLAN_*
  U8 Bytes;  // FIXED: bytes of every value
  U8 IsName; // 1 for DW_AT_name in a string form: the DIE keeps its text
  U8 Unused; // 0
};
enum : U8 {
  DWARF_PLAN_FIXED,   // a value of Bytes bytes
  DWARF_PLAN_LEB,     // a LEB128 number
  DWARF_PLAN_MEASURE, // measured by what the value says (texts, blocks)
  DWARF_PLAN_GENERAL, // left to the general reader (its report for what cannot be read)
};
const U64 DWARF_PLAN_NOT_FIXED = ~0ull; // DWARF_ABBREV::PlanFixedBytes when a size varies

// One abbreviation (arena record).
struct DWARF_ABBREV {
  U64 Key;        // table offset + abbreviation code; its index in the library's array
  U64 Tag;        // DW_TAG_*
  U8 HasChildren; // 1 for DW_CHILDREN_yes
  U64 Offset;     // offset of the abbreviation's code in ".debug_abbrev"
  U64 Length;     // bytes of the abbreviation
  U64 NumAttrs;   // attribute definitions
  DWARF_ATTRDEF* pFirstAttrDef; // definitions in table order
  DWARF_ATTRDEF* pLastAttrDef;  // tail of that list
  U64 TableOffset;              // offset of the table the abbreviation belongs to
  DWARF_ABBREV* pNextOverflow;  // next abbreviation that the index array cannot hold
  U64 aAttrBits[2]; // bit per attribute code below DWARF_ABBREV_ATTR_BITS that it defines
  // The definitions as one array for the DIE reads of units of the sizes of the unit that read
  // the abbreviation: NumAttrs entries in definition order, made once (null without).
  const DWARF_ATTR_PLAN* paPlan;
  U32 PlanSizes;      // those sizes (_dwarf_attr_plan_sizes); 0 without a plan
  U64 PlanFixedBytes; // bytes of all values when each has a fixed size; else DWARF_PLAN_NOT_FIXED
};
// Attribute codes that an abbreviation's bits cover: a DIE's slots follow its abbreviation's
// definitions, so a code whose bit is clear is not among them (_dwarf_die_find_slot).
const U32 DWARF_ABBREV_ATTR_BITS = 128;

// One DIE (heap record; its owner frees it with _dwarf_die_free).
// Kept DIEs are copied by the hundred thousand, so the record stays small: 32-bit offsets (a
// section past 4 GiB is not read) and its slots as one array.
struct DWARF_DIE {
  U32 Offset;            // section offset of the DIE
  U32 NextOffset;        // offset just past the DIE's attribute values
  U32 NumSlots;          // attribute slots in use
  U32 SlotCapacity : 31; // attribute slots made with the record
  U32 InArena : 1;       // 1: the record lives in an arena, and _dwarf_die_free leaves it
  DWARF_ABBREV* pAbbrev; // abbreviation of the DIE
  DWARF_UNIT* pUnit;     // unit of the DIE; its handle owns the DIE (_dwarf_die_debug)
  const char* sName;     // DW_AT_name in string, strp or line_strp form; null otherwise
  // The attribute slots follow the record, in abbreviation order (see _dwarf_die_slots).
};
static_assert(sizeof(DWARF_DIE) == 40, "a DIE record has no padding");

// The handle that owns a DIE: its unit's; null for a record without unit.
inline DWARF_DEBUG* _dwarf_die_debug(const DWARF_DIE* pDie) {
  return pDie->pUnit != nullptr ? pDie->pUnit->pDebug : nullptr;
}

// The attribute slots of a DIE: NumSlots in use, in the storage made right behind the record.
inline DWARF_ATTR_SLOT* _dwarf_die_slots(const DWARF_DIE* pDie) {
  return (DWARF_ATTR_SLOT*)(pDie + 1);
}

// ---- Units ----------------------------------------------------------------------------------

// Makes the first compile unit current: 0, 35 when the section holds none, or a load error.
I32 _dwarf_info_first_cu(DWARF_DEBUG* pDebug);
// Advances the current compile unit: 0, or 35 at the end (then no unit is current), or a
// load error (the current unit stays). Requires a current unit (else 28).
I32 _dwarf_info_next_cu(DWARF_DEBUG* pDebug);
// The same over ".debug_types".
I32 _dwarf_info_first_tu(DWARF_DEBUG* pDebug);
I32 _dwarf_info_next_tu(DWARF_DEBUG* pDebug);
// Reads unit headers from the read position of ".debug_info" (IsInfo) or ".debug_types": one,
// or all remaining ones when LoadAll is set. 0, 35 without the section, or an error code
// (8 a unit longer than the section, 9 an unsupported version: the read position stays).
I32 _dwarf_info_load(DWARF_DEBUG* pDebug, I32 LoadAll, I32 IsInfo);
// Frees every unit with its line table, and the abbreviation index.
void _dwarf_info_cleanup(DWARF_DEBUG* pDebug);
// The section of a unit: ".debug_info" or ".debug_types"; null when absent.
DWARF_SECTION* _dwarf_unit_section(const DWARF_UNIT* pUnit);

// Releases a unit's line table (line program module).
void _dwarf_lineno_release(DWARF_LINEINFO* pLineInfo);

// ---- Abbreviations --------------------------------------------------------------------------

// The abbreviation of a code in the unit's table: 0, 35 when not defined, other codes on errors.
I32 _dwarf_abbrev_find(DWARF_UNIT* pUnit, U64 Code, DWARF_ABBREV** ppAbbrev, DWARF_ERROR* pError,
                       DWARF_DEBUG* pDebug);
// Reads one abbreviation at *pOffset and advances it; the shared null abbreviation for a 0
// code. 0, 35 at the section's end, other codes on errors.
I32 _dwarf_abbrev_parse(DWARF_UNIT* pUnit, U64* pOffset, DWARF_ABBREV** ppAbbrev,
                        DWARF_ERROR* pError);
// Creates an abbreviation record in the arena (not yet indexed). 0 or 1.
I32 _dwarf_abbrev_add(DWARF_DEBUG* pDebug, U64 Key, U64 Tag, U8 HasChildren, U64 Offset,
                      DWARF_ABBREV** ppAbbrev, DWARF_ERROR* pError);
// Appends an attribute definition to an abbreviation. 0 or 1.
I32 _dwarf_attrdef_add(DWARF_DEBUG* pDebug, DWARF_ABBREV* pAbbrev, U32 Attr, U32 Form, U64 Offset,
                       I64 ImplicitConst, DWARF_ERROR* pError);
// Forgets the library-wide abbreviation index (the records stay in the arena).
void _dwarf_abbrev_cache_reset();

// ---- DIEs -----------------------------------------------------------------------------------

// A new DIE with an empty attribute list; the handle is taken from the unit. 0, 1 or 28.
I32 _dwarf_die_create(DWARF_UNIT* pUnit, U32 Offset, DWARF_ABBREV* pAbbrev, DWARF_DIE** ppDie,
                      DWARF_ERROR* pError);
// Reads the DIE at Offset of the section, within [Offset, EndOffset). 0 with a DIE, 35 when
// the end was reached, -1 when a null entry ends the search, other codes on errors. With
// SearchSibling set the walk starts at a first child and hands out the DIE that follows the
// closing null entry of that child list.
I32 _dwarf_die_parse(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit,
                     I32 OffsetSize, U64 Offset, U64 EndOffset, DWARF_DIE** ppDie,
                     I32 SearchSibling, DWARF_ERROR* pError);
// The unit DIE, read quietly; null on any failure (and for an empty unit).
DWARF_DIE* _dwarf_unit_die_parse(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit);
// The DIE at an offset inside the given DIE's unit, read quietly; null on any failure.
DWARF_DIE* _dwarf_die_at_offset(DWARF_DIE* pDie, U64 Offset);
// Frees a DIE with its attribute slots (null, or a record in an arena: nothing).
void _dwarf_die_free(DWARF_DIE* pDie);
// A copy of a DIE in one new record, its attribute slots in the record's own storage; the
// source is not changed. Null for null or when out of memory.
DWARF_DIE* _dwarf_die_copy(const DWARF_DIE* pDie);
// The same copy cut from an arena (InArena set): it goes with the arena.
DWARF_DIE* _dwarf_die_copy_to(const DWARF_DIE* pDie, struct DWARF_ARENA* pArena);
// The last attribute slot of a DIE; null without slots.
DWARF_ATTR_SLOT* _dwarf_die_last_attr(const DWARF_DIE* pDie);
// The first slot of the DIE with that attribute; null when it has none. Inline: most look-ups
// ask for what the DIE does not have, which the abbreviation's bits tell.
const DWARF_ATTR_SLOT* _dwarf_die_scan_slots(const DWARF_DIE* pDie, U32 Attr);
inline const DWARF_ATTR_SLOT* _dwarf_die_find_slot(const DWARF_DIE* pDie, U32 Attr) {
  if (pDie == nullptr) return nullptr;
  const DWARF_ABBREV* pAbbrev = pDie->pAbbrev;
  if (Attr < DWARF_ABBREV_ATTR_BITS && pAbbrev != nullptr &&
      (pAbbrev->aAttrBits[Attr / 64] >> (Attr % 64) & 1) == 0) {
    return nullptr;
  }
  return _dwarf_die_scan_slots(pDie, Attr);
}
// The constant of DW_FORM_implicit_const that the abbreviation gives the DIE's slot (the slots
// follow the abbreviation's definitions one to one); 0 for a slot not of the DIE.
I64 _dwarf_die_implicit_const(const DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot);
// The attribute code of a slot of the DIE (see DWARF_ATTR_SLOT: a large code is taken from the
// abbreviation).
U32 _dwarf_slot_attr(const DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot);
// Appends a slot to the DIE, in the storage made with the record; false when that is full (the
// record has room for every attribute of its abbreviation, so a read never gets there).
bool _dwarf_die_append_slot(DWARF_DIE* pDie, const DWARF_ATTR_SLOT& Slot);
// _dwarf_die_parse (without the sibling search) that reads into *ppSpare when its slot storage
// is big enough: a DIE record read again costs no allocation. The spare is taken (null
// afterwards) when the read uses it or frees it; it stays with the caller otherwise.
I32 _dwarf_die_parse_reuse(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit,
                           U64 Offset, DWARF_DIE** ppDie, DWARF_DIE** ppSpare, DWARF_ERROR* pError);
