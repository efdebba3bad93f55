// DWARF attribute decoding: a DIE read records each attribute as a slot (attribute, form and
// where the value lies); a value is decoded into a DWARF_ATTR only when somebody asks for it.
// Forms 0x01 to 0x2c of DWARF 2 to 5 are read; the DWARF 5 index forms are resolved through
// the unit DIE's base attributes. Every value read is bounded by the end of its unit.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_info.h"

struct DWARF_LOCDESC; // decoded location description (location module)

// Where one attribute value of a DIE lies (an entry of its DIE's slot array). Kept DIEs hold
// several each by the hundred thousand, so the entry keeps no constant of DW_FORM_implicit_const
// (its abbreviation has it: _dwarf_die_implicit_const) and no link (the slots are an array).
// Attribute codes from DWARF_SLOT_ATTR_ESCAPE up (none a producer uses) are kept as that
// value, which equals no attribute constant; _dwarf_slot_attr gives the code from the
// abbreviation. Forms are checked before a slot is made, so each fits 16 bits.
struct DWARF_ATTR_SLOT {
  U16 Attr;   // DW_AT_*, or DWARF_SLOT_ATTR_ESCAPE
  U16 Form;   // actual form (DW_FORM_indirect resolved)
  U32 Offset; // section offset of the value
};
const U16 DWARF_SLOT_ATTR_ESCAPE = 0xFFFF;

// One word of a decoded value; which member is valid depends on the form (see DWARF_ATTR).
union DWARF_VALUE {
  U64 u;             // unsigned value, offset, index or length
  I64 s;             // signed value (DW_FORM_sdata, DW_FORM_implicit_const)
  const char* sText; // text in the section bytes; null when a look-up failed
  const U8* pBytes;  // block, expression or signature bytes
};

// A decoded attribute (heap record made by _dwarf_attr_create; the asker frees it with free).
//
// Value0 / Value1 by form:
//   addr, data1/2/4/8, flag, ref1/2/4/8, ref_udata, udata, ref_sup4/8, sec_offset, ref_addr,
//   strp_sup, flag_present (1)                  u / -
//   sdata, implicit_const                       s / -
//   data16                                      u first 8 bytes / u next 8 bytes
//   block1/2/4, block                           u length / pBytes (also in Block*)
//   exprloc                                     u length / pBytes (Block* stay empty)
//   ref_sig8                                    u 8 / pBytes the signature
//   string                                      sText / -
//   strp, line_strp                             u offset / sText (null when out of range)
//   strx, strx1..4                              u index / sText (null when unresolved)
//   addrx, addrx1..4                            u index / u address (0 when unresolved)
//   loclistx, rnglistx                          u index / u offset-array position (0 without base)
struct DWARF_ATTR {
  DWARF_DIE* pDie;         // the DIE the attribute belongs to
  U32 Attr;                // DW_AT_*
  U32 Form;                // DW_FORM_*
  U32 Indirect;            // 1 when the caller decoded the slot with a form of its own
  DWARF_VALUE Value0;      // first value word
  DWARF_VALUE Value1;      // second value word
  U64 BlockLength;         // block forms: bytes of the block
  const U8* pBlockData;    // block forms: the block's bytes
  DWARF_LOCDESC* pLocDesc; // decoded location description; null until decoded
};

// Appends a copy of the template slot to the DIE; for DW_AT_name in a string form whose text
// was taken (sText not null) the DIE's name becomes that text. 0, 1 or 28.
I32 _dwarf_attr_add(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pTemplate, const char* sText,
                    DWARF_ERROR* pError);
// Measures one value at *pOffset of the section, moves the offset past it and appends its
// slot. 0, 6 for a form that cannot be read, 8 for a value running past the unit, 28.
I32 _dwarf_attr_init(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 OffsetSize,
                     DWARF_UNIT* pUnit, DWARF_DIE* pDie, const DWARF_ATTRDEF* pAttrDef, U32 Form,
                     DWARF_ERROR* pError);
// Measures the values of every attribute of the DIE's abbreviation from *pOffset on, moves the
// offset past them and appends their slots: what _dwarf_attr_init does for each definition in
// turn, with the same results and reports, without its per-value set-up for the common forms.
// 0 or the first error (*pOffset is then left).
I32 _dwarf_attr_read_all(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 OffsetSize,
                         DWARF_UNIT* pUnit, DWARF_DIE* pDie, DWARF_ERROR* pError);
// Makes the abbreviation's plan for units of the unit's sizes (see DWARF_ABBREV::paPlan), in the
// selected arena; without memory the abbreviation stays without one (reads take the long way).
void _dwarf_attr_plan_make(const DWARF_UNIT* pUnit, DWARF_ABBREV* pAbbrev);
// The sizes key of the plans that a unit's DIE reads with that offset size take.
inline U32 _dwarf_attr_plan_sizes(const DWARF_UNIT* pUnit, U32 OffsetSize) {
  const U32 RefAddrSize = pUnit->Version == 2 ? pUnit->AddressSize : OffsetSize;
  return pUnit->AddressSize | (OffsetSize & 0xFF) << 8 | (RefAddrSize & 0xFF) << 16 | 1u << 24;
}
// The first slot of the DIE with that attribute, decoded; null when the attribute is absent
// or cannot be decoded (errors go to the handle's handler).
DWARF_ATTR* _dwarf_attr_lookup(DWARF_DIE* pDie, U16 Attr);
// The attribute of one slot of the DIE, decoded (the asker frees it); null when it cannot be
// decoded (errors go to the handle's handler).
DWARF_ATTR* _dwarf_attr_decode(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot);
// The same into the caller's record, without an allocation: 0, or the code reported.
I32 _dwarf_attr_decode_into(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot, DWARF_ATTR* pAttr);
// A heap copy of a decoded attribute (the asker frees it); null after the memory error that
// _dwarf_attr_decode reports.
DWARF_ATTR* _dwarf_attr_copy(const DWARF_ATTR* pAttr);
// The DIE's first slot of the attribute, which the look-ups decode; null when it is absent or
// the DIE has no handle. Inline: flags are looked up on nearly every DIE, and most are absent.
inline const DWARF_ATTR_SLOT* _dwarf_attr_lookup_slot(const DWARF_DIE* pDie, U16 Attr) {
  const DWARF_ATTR_SLOT* pSlot = _dwarf_die_find_slot(pDie, Attr);
  return pSlot != nullptr && _dwarf_die_debug(pDie) != nullptr ? pSlot : nullptr;
}
// What _dwarf_attr_lookup decodes, into the caller's record, with the same reports but without
// an allocation; false when the attribute is absent or cannot be decoded.
inline bool _dwarf_attr_lookup_into(DWARF_DIE* pDie, U16 Attr, DWARF_ATTR* pAttr) {
  const DWARF_ATTR_SLOT* pSlot = _dwarf_attr_lookup_slot(pDie, Attr);
  return pSlot != nullptr && _dwarf_attr_decode_into(pDie, pSlot, pAttr) == 0;
}
// Decodes a slot's value at *pOffset of the section; with Indirect set the value is read with
// the given Form instead of the slot's. Null on failure (reported, or into the caller's record).
DWARF_ATTR* _dwarf_attr_create(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset,
                               I32 OffsetSize, DWARF_UNIT* pUnit, DWARF_DIE* pDie,
                               const DWARF_ATTR_SLOT* pSlot, U32 Form, U32 Indirect,
                               DWARF_ERROR* pError);
// The same into the caller's record: 0, or the code (reported, or into the caller's record).
I32 _dwarf_attr_fill(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 OffsetSize,
                     DWARF_UNIT* pUnit, DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot, U32 Form,
                     U32 Indirect, DWARF_ERROR* pError, DWARF_ATTR* pAttr);
// The text of a decoded value of a string form (null when its look-up failed); false for a
// value of another form.
bool _dwarf_attr_text(const DWARF_ATTR* pAttr, const char** psText);
// Moves *pOffset past a value of the form, bounded by the section; Size is the byte count of
// the forms whose size depends on the context (addresses, offsets). Gives the new offset, or
// DWARF_BAD_OFFSET when the value does not fit in the section.
U64 _dwarf_skip_form_value(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 Size,
                           U32 Form);
