// DWARF attribute values: measuring a value when its DIE is read (a slot per attribute),
// decoding a slot into a DWARF_ATTR when the value is asked for, and skipping a value of a
// form. Every read goes through a cursor that ends at the end of the value's unit, so a value
// that runs past its unit is reported (code 8) instead of being read.

#include "elf/dwarf/dwarf_attr.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_formval.h"
#include "elf/dwarf/dwarf_sect.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_ADD_MEMORY = 2,
  LOC_ADD_ARGUMENT,
  LOC_INIT_ARGUMENT,
  LOC_INIT_FORM,
  LOC_INIT_OVERRUN,
  LOC_CREATE_ARGUMENT,
  LOC_CREATE_MEMORY,
  LOC_CREATE_FORM,
  LOC_CREATE_OVERRUN,
};

// The row of a form.
DWARF_FORM_INFO _Info(U32 Form) {
  return _dwarf_form_info(Form);
}

// Where values of one unit are read and how big its addresses and offsets are.
struct VALUE_CTX {
  DWARF_DEBUG* pDebug;     // the handle
  DWARF_SECTION* pSection; // the unit's section
  DWARF_UNIT* pUnit;       // the unit
  DWARF_FORM_SIZES Sizes;  // the unit's address, offset and DW_FORM_ref_addr sizes
  U64 End;                 // end of the unit, within the section
};

VALUE_CTX _MakeCtx(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit,
                   I32 OffsetSize) {
  VALUE_CTX Ctx;
  Ctx.pDebug = pDebug;
  Ctx.pSection = pSection;
  Ctx.pUnit = pUnit;
  Ctx.Sizes.AddressSize = pUnit->AddressSize;
  Ctx.Sizes.OffsetSize = (U32)OffsetSize;
  Ctx.Sizes.RefAddrSize = pUnit->Version == 2 ? pUnit->AddressSize : (U32)OffsetSize;
  Ctx.End = pUnit->NextOffset < pSection->Size ? pUnit->NextOffset : pSection->Size;
  return Ctx;
}

// A cursor from Offset to the end of the unit (a failed cursor for an offset beyond it).
CURSOR _CursorAt(const VALUE_CTX& Ctx, U64 Offset) {
  CURSOR Cur;
  CURSOR_Init(&Cur, Ctx.pSection->pData, Ctx.End);
  if (Offset > Ctx.End) {
    Cur.Error = 1;
    Cur.pPos = Cur.pEnd;
  } else {
    Cur.pPos += Offset;
  }
  return Cur;
}

U64 _Pos(const VALUE_CTX& Ctx, const CURSOR& Cur) {
  return (U64)(Cur.pPos - Ctx.pSection->pData);
}

// Moves the cursor past a value with the rule of Info (not INDIRECT or INVALID).
void _SkipValue(const VALUE_CTX& Ctx, CURSOR* pCur, const DWARF_FORM_INFO& Info) {
  _dwarf_form_read_value(pCur, Ctx.pDebug->pfDecode, Ctx.Sizes, Info, nullptr);
}

// The text at an offset of a string section, read quietly; null when it cannot be read.
const char* _QuietString(DWARF_DEBUG* pDebug, I32 SectId, U64 Offset) {
  DWARF_ERROR Error;
  const char* sText = nullptr;
  if (_dwarf_read_string_from_section(pDebug, SectId, Offset, &sText, &Error) != 0) return nullptr;
  return sText;
}

// Measures a value of a readable form; gives the text that the value names for the string
// forms whose text is taken when a DIE is read.
const char* _MeasureValue(const VALUE_CTX& Ctx, CURSOR* pCur, U32 Form) {
  if (Form == DW_FORM_string) return CURSOR_Text(pCur);
  if (Form == DW_FORM_strp || Form == DW_FORM_line_strp) {
    U64 Offset = Ctx.pDebug->pfDecode(pCur, Ctx.Sizes.OffsetSize);
    if (pCur->Error) return nullptr;
    I32 SectId = Form == DW_FORM_strp ? DWARF_SECT_DEBUG_STR : DWARF_SECT_DEBUG_LINE_STR;
    return _QuietString(Ctx.pDebug, SectId, Offset);
  }
  _SkipValue(Ctx, pCur, _Info(Form));
  return nullptr;
}

// Code 6 for a form that cannot be read: into the caller's record, else reported with the
// attribute's name, the DIE's name and the form's name.
I32 _ReportForm(DWARF_DEBUG* pDebug, DWARF_ERROR* pError, const char* sOperation, I32 Location,
                U32 Attr, const DWARF_DIE* pDie, U32 Form) {
  if (pError != nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_FORM, sOperation, Location);
  }
  return _dwarf_report_error_args(pDebug, DWARF_ERR_FORM, sOperation, Location,
                                  _dwarf_attr_name_text(Attr), pDie ? pDie->sName : nullptr,
                                  _dwarf_form_name_text(Form));
}

// ---- Decoding by form ---------------------------------------------------------------------------

void _DecodeBlock(const VALUE_CTX& Ctx, CURSOR* pCur, U8 LengthSize, DWARF_ATTR* pAttr,
                  bool FillBlock) {
  U64 Length = _dwarf_form_block_length(pCur, Ctx.pDebug->pfDecode, LengthSize);
  const U8* pBytes = CURSOR_Skip(pCur, Length);
  pAttr->Value0.u = Length;
  pAttr->Value1.pBytes = pBytes;
  if (FillBlock) {
    pAttr->BlockLength = Length;
    pAttr->pBlockData = pBytes;
  }
}

// An index of Size bytes, or ULEB128 when Size is 0.
U64 _ReadIndex(const VALUE_CTX& Ctx, CURSOR* pCur, U32 Size) {
  return Size ? Ctx.pDebug->pfDecode(pCur, Size) : _dwarf_read_uleb_cursor(pCur);
}

void _DecodeStrx(const VALUE_CTX& Ctx, CURSOR* pCur, U32 Size, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = _ReadIndex(Ctx, pCur, Size);
  if (pCur->Error) return;
  _dwarf_strx_lookup(Ctx.pDebug, Ctx.pUnit, pAttr->Value0.u, &pAttr->Value1.sText, nullptr);
}

void _DecodeAddrx(const VALUE_CTX& Ctx, CURSOR* pCur, U32 Size, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = _ReadIndex(Ctx, pCur, Size);
  if (pCur->Error) return;
  U64 Addr = 0;
  if (_dwarf_read_addridx_dot_debug_addr(Ctx.pDebug, Ctx.pUnit, pAttr->Value0.u, &Addr) != 0) {
    Addr = 0;
  }
  pAttr->Value1.u = Addr;
}

// loclistx and rnglistx: the index and the position of its entry in the offsets array.
void _DecodeListx(const VALUE_CTX& Ctx, CURSOR* pCur, U16 BaseAttr, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error) return;
  U64 Base = 0;
  if (_dwarf_unit_attr_value(Ctx.pUnit, BaseAttr, &Base, nullptr) != 0) return;
  pAttr->Value1.u = Base + pAttr->Value0.u * Ctx.Sizes.OffsetSize;
}

// A string-section offset and the text there (reported when it cannot be read).
void _DecodeStrp(const VALUE_CTX& Ctx, CURSOR* pCur, I32 SectId, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = Ctx.pDebug->pfDecode(pCur, Ctx.Sizes.OffsetSize);
  if (pCur->Error) return;
  _dwarf_read_string_from_section(Ctx.pDebug, SectId, pAttr->Value0.u, &pAttr->Value1.sText,
                                  nullptr);
}

// A value of the string class: the text in place, or the reference and the text it names.
void _DecodeString(const VALUE_CTX& Ctx, CURSOR* pCur, const DWARF_FORM_INFO& Info,
                   DWARF_ATTR* pAttr) {
  switch (pAttr->Form) {
  case DW_FORM_string:
    pAttr->Value0.sText = CURSOR_Text(pCur);
    break;
  case DW_FORM_strp:
    _DecodeStrp(Ctx, pCur, DWARF_SECT_DEBUG_STR, pAttr);
    break;
  case DW_FORM_line_strp:
    _DecodeStrp(Ctx, pCur, DWARF_SECT_DEBUG_LINE_STR, pAttr);
    break;
  case DW_FORM_strp_sup: // the supplementary file's strings are not at hand: the offset only
    pAttr->Value0.u = Ctx.pDebug->pfDecode(pCur, Ctx.Sizes.OffsetSize);
    break;
  default:
    _DecodeStrx(Ctx, pCur, Info.Size, pAttr);
    break; // DW_FORM_strx, strx1 to strx4
  }
}

// Decodes the value at the cursor by the class of its form; false for a form outside the
// table.
bool _DecodeValue(const VALUE_CTX& Ctx, CURSOR* pCur, const DWARF_ATTR_SLOT* pSlot,
                  DWARF_ATTR* pAttr) {
  DWARF_FORM_INFO Info = _Info(pAttr->Form);
  if (Info.Rule == DWARF_FR_INVALID || Info.Rule == DWARF_FR_INDIRECT) return false;
  switch (Info.Class) {
  case DWARF_FC_BLOCK:
    _DecodeBlock(Ctx, pCur, Info.Size, pAttr, true);
    break;
  case DWARF_FC_EXPRLOC:
    _DecodeBlock(Ctx, pCur, Info.Size, pAttr, false);
    break;
  case DWARF_FC_STRING:
    _DecodeString(Ctx, pCur, Info, pAttr);
    break;
  case DWARF_FC_ADDRX:
    _DecodeAddrx(Ctx, pCur, Info.Size, pAttr);
    break;
  case DWARF_FC_LISTX:
    _DecodeListx(Ctx, pCur,
                 pAttr->Form == DW_FORM_loclistx ? DW_AT_loclists_base : DW_AT_rnglists_base,
                 pAttr);
    break;
  case DWARF_FC_REF_SIG:
    pAttr->Value0.u = Info.Size;
    pAttr->Value1.pBytes = CURSOR_Skip(pCur, Info.Size);
    break;
  default:
    if (pAttr->Form == DW_FORM_implicit_const) {
      pAttr->Value0.s = _dwarf_die_implicit_const(pAttr->pDie, pSlot);
    } else if (pAttr->Form == DW_FORM_data16) { // both halves in the file's byte order
      pAttr->Value0.u = Ctx.pDebug->pfDecode(pCur, 8);
      pAttr->Value1.u = Ctx.pDebug->pfDecode(pCur, 8);
    } else {
      _dwarf_form_read_value(pCur, Ctx.pDebug->pfDecode, Ctx.Sizes, Info, &pAttr->Value0.u);
    }
    break;
  }
  return true;
}

// Bytes of the LEB128 number at p within Left bytes (a length too when pLength is given), by
// the shared reader; 0 when the number runs past them.
U64 _LebBytes(const U8* p, U64 Left, U64* pLength) {
  U64 Offset = 0;
  const U64 Value = _dwarf_read_uleb_at(p, Left, &Offset);
  if (Offset == DWARF_BAD_OFFSET) return 0;
  if (pLength != nullptr) *pLength = Value;
  return Offset;
}

// Bytes of a value of a readable form at p within Left bytes (a unit's sizes in Sizes): the
// fixed sizes by the value reader's rule, the others by what the value says; false when the
// value does not fit or its form needs the general reader (indirect, unknown).
bool _ValueBytes(const DWARF_DEBUG* pDebug, const DWARF_FORM_SIZES& Sizes,
                 const DWARF_FORM_INFO& Info, const U8* p, U64 Left, U64* pSize) {
  U64 Size = 0;
  U64 Length = 0;
  switch (Info.Rule) {
  case DWARF_FR_FIXED:
  case DWARF_FR_ADDR:
  case DWARF_FR_OFFSET:
  case DWARF_FR_REF_ADDR:
  case DWARF_FR_NONE:
    Size = _dwarf_form_fixed_size(Sizes, Info);
    break;
  case DWARF_FR_ULEB:
  case DWARF_FR_SLEB:
    Size = _LebBytes(p, Left, nullptr);
    if (Size == 0) return false;
    break;
  case DWARF_FR_BLOCK:
    if (Info.Size == 0) {
      Size = _LebBytes(p, Left, &Length);
      if (Size == 0) return false;
    } else {
      if (Left < Info.Size) return false;
      CURSOR Cur;
      CURSOR_Init(&Cur, p, Info.Size);
      Size = Info.Size;
      Length = pDebug->pfDecode(&Cur, Info.Size);
    }
    if (Length > Left - Size) return false;
    Size += Length;
    break;
  case DWARF_FR_STRING: {
    const U8* pNul = (const U8*)memchr(p, 0, Left);
    if (pNul == nullptr) return false;
    Size = (U64)(pNul - p) + 1;
    break;
  }
  default:
    return false;
  }
  if (Size > Left) return false;
  *pSize = Size;
  return true;
}

// Bytes of every value of a form (up to DWARF_FORM_LAST) under a unit's sizes, as the unit's
// table keeps them (see DWARF_UNIT::aFormBytes): DWARF_FORM_BYTES_VARIABLE when they vary.
U8 _FormBytes(const DWARF_FORM_SIZES& Sizes, U32 Form) {
  U32 Bytes = _dwarf_form_fixed_size(Sizes, _Info(Form));
  // A string offset of a size the reader does not take goes to the general reader's report.
  const bool IsStrp = Form == DW_FORM_strp || Form == DW_FORM_line_strp;
  if (IsStrp && Sizes.OffsetSize != 4 && Sizes.OffsetSize != 8) Bytes = DWARF_FORM_BYTES_VARIABLE;
  return (U8)(Bytes < DWARF_FORM_BYTES_VARIABLE ? Bytes : DWARF_FORM_BYTES_VARIABLE);
}

// Fills the unit's value sizes by form from its sizes (see DWARF_UNIT::aFormBytes).
void _MakeFormBytes(DWARF_UNIT* pUnit, const DWARF_FORM_SIZES& Sizes) {
  for (U32 Form = 0; Form <= DWARF_FORM_LAST; ++Form)
    pUnit->aFormBytes[Form] = _FormBytes(Sizes, Form);
  pUnit->FormBytesReady = 1;
}

// The plan entry of a definition under a unit's sizes: what the reads of _dwarf_attr_read_all's
// long way would do with its form, decided once.
DWARF_ATTR_PLAN _PlanEntry(const DWARF_FORM_SIZES& Sizes, const DWARF_ATTRDEF* pDef) {
  const U32 Form = pDef->Form;
  DWARF_ATTR_PLAN Entry = {};
  Entry.Attr = pDef->Attr < DWARF_SLOT_ATTR_ESCAPE ? (U16)pDef->Attr : DWARF_SLOT_ATTR_ESCAPE;
  Entry.Form = (U16)Form;
  Entry.Kind = DWARF_PLAN_GENERAL;
  if (Form > DWARF_FORM_LAST) return Entry; // no row: the general reader reports it
  const DWARF_FORM_INFO Info = _Info(Form);
  Entry.IsName = pDef->Attr == DW_AT_name && Info.IsString ? 1 : 0;
  const U8 Bytes = _FormBytes(Sizes, Form);
  const bool IsStrp = Form == DW_FORM_strp || Form == DW_FORM_line_strp;
  if (Bytes != DWARF_FORM_BYTES_VARIABLE) {
    Entry.Kind = DWARF_PLAN_FIXED;
    Entry.Bytes = Bytes;
  } else if (IsStrp && Sizes.OffsetSize != 4 && Sizes.OffsetSize != 8) {
    Entry.Kind = DWARF_PLAN_GENERAL;
  } else if (Info.Rule == DWARF_FR_ULEB || Info.Rule == DWARF_FR_SLEB) {
    Entry.Kind = DWARF_PLAN_LEB;
  } else {
    Entry.Kind = DWARF_PLAN_MEASURE;
  }
  return Entry;
}

// The text a DIE keeps of its DW_AT_name value of the form at p (fixed-size forms: the value's
// bytes lie inside the unit): in place, or at a string-section offset; null for other forms.
const char* _NameText(const VALUE_CTX& Ctx, U32 Form, const U8* p) {
  if (Form == DW_FORM_string) return (const char*)p;
  if (Form != DW_FORM_strp && Form != DW_FORM_line_strp) return nullptr;
  CURSOR Cur;
  CURSOR_Init(&Cur, p, Ctx.Sizes.OffsetSize);
  const U64 StrOffset = Ctx.pDebug->pfDecode(&Cur, Ctx.Sizes.OffsetSize);
  return _QuietString(Ctx.pDebug,
                      Form == DW_FORM_strp ? DWARF_SECT_DEBUG_STR : DWARF_SECT_DEBUG_LINE_STR,
                      StrOffset);
}

// The abbreviation's definition at an index of its list.
const DWARF_ATTRDEF* _NthDef(const DWARF_ABBREV* pAbbrev, U64 Index) {
  const DWARF_ATTRDEF* pDef = pAbbrev->pFirstAttrDef;
  for (; Index > 0 && pDef != nullptr; --Index)
    pDef = pDef->pNext;
  return pDef;
}

// _dwarf_attr_read_all by the abbreviation's plan, for a DIE whose record has room for every
// slot, from an Offset inside the unit: the same slots, name, end and reports.
I32 _ReadByPlan(const VALUE_CTX& Ctx, U64* pOffset, DWARF_DIE* pDie, DWARF_ERROR* pError) {
  const DWARF_ABBREV* pAbbrev = pDie->pAbbrev;
  const DWARF_ATTR_PLAN* paPlan = pAbbrev->paPlan;
  const U64 NumAttrs = pAbbrev->NumAttrs;
  const U8* pData = Ctx.pSection->pData;
  DWARF_ATTR_SLOT* paSlots = _dwarf_die_slots(pDie);
  U32 NumSlots = pDie->NumSlots;
  U64 Offset = *pOffset;
  if (pAbbrev->PlanFixedBytes <= Ctx.End - Offset) {
    // Every value has a fixed size and all of them lie inside the unit: nothing to check.
    for (U64 i = 0; i < NumAttrs; ++i) {
      const DWARF_ATTR_PLAN& Entry = paPlan[i];
      paSlots[NumSlots++] = DWARF_ATTR_SLOT{Entry.Attr, Entry.Form, (U32)Offset};
      if (Entry.IsName) pDie->sName = _NameText(Ctx, Entry.Form, pData + Offset);
      Offset += Entry.Bytes;
    }
    pDie->NumSlots = NumSlots;
    *pOffset = Offset;
    return 0;
  }
  for (U64 i = 0; i < NumAttrs; ++i) {
    const DWARF_ATTR_PLAN& Entry = paPlan[i];
    const U8* p = pData + Offset;
    const U64 Left = Ctx.End - Offset;
    U64 Size = Entry.Bytes;
    bool Measured = false;
    switch (Entry.Kind) {
    case DWARF_PLAN_FIXED:
      Measured = Size <= Left;
      break;
    case DWARF_PLAN_LEB:
      if (Left > 0 && p[0] < 0x80) { // one byte: most numbers
        Size = 1;
        Measured = true;
        break;
      }
      Measured = _ValueBytes(Ctx.pDebug, Ctx.Sizes, _Info(Entry.Form), p, Left, &Size);
      break;
    case DWARF_PLAN_MEASURE:
      Measured = _ValueBytes(Ctx.pDebug, Ctx.Sizes, _Info(Entry.Form), p, Left, &Size);
      break;
    default:
      break;
    }
    if (!Measured) {
      // The general reader: the same result, and the same report for what cannot be read.
      const DWARF_ATTRDEF* pDef = _NthDef(pAbbrev, i);
      pDie->NumSlots = NumSlots;
      I32 Code = _dwarf_attr_init(Ctx.pDebug, Ctx.pSection, &Offset, (I32)Ctx.Sizes.OffsetSize,
                                  Ctx.pUnit, pDie, pDef, pDef->Form, pError);
      NumSlots = pDie->NumSlots;
      if (Code != 0) return Code;
      continue;
    }
    paSlots[NumSlots++] = DWARF_ATTR_SLOT{Entry.Attr, Entry.Form, (U32)Offset};
    if (Entry.IsName) pDie->sName = _NameText(Ctx, Entry.Form, p);
    Offset += Size;
  }
  pDie->NumSlots = NumSlots;
  *pOffset = Offset;
  return 0;
}

} // namespace

void _dwarf_attr_plan_make(const DWARF_UNIT* pUnit, DWARF_ABBREV* pAbbrev) {
  if (pUnit == nullptr || pAbbrev == nullptr || pAbbrev->NumAttrs > 0xFFFFFFFFull) return;
  DWARF_ARENA* pArena = _dwarf_arena_selected();
  const U64 NumAttrs = pAbbrev->NumAttrs;
  DWARF_ATTR_PLAN* paPlan = (DWARF_ATTR_PLAN*)_dwarf_arena_alloc(
      pArena, (NumAttrs > 0 ? NumAttrs : 1) * sizeof(DWARF_ATTR_PLAN));
  if (paPlan == nullptr) return;
  DWARF_FORM_SIZES Sizes;
  Sizes.AddressSize = pUnit->AddressSize;
  Sizes.OffsetSize = pUnit->OffsetSize;
  Sizes.RefAddrSize = pUnit->Version == 2 ? pUnit->AddressSize : pUnit->OffsetSize;
  U64 FixedBytes = 0;
  U64 i = 0;
  for (const DWARF_ATTRDEF* pDef = pAbbrev->pFirstAttrDef; pDef != nullptr && i < NumAttrs;
       pDef = pDef->pNext, ++i) {
    paPlan[i] = _PlanEntry(Sizes, pDef);
    if (paPlan[i].Kind != DWARF_PLAN_FIXED) FixedBytes = DWARF_PLAN_NOT_FIXED;
    if (FixedBytes != DWARF_PLAN_NOT_FIXED) FixedBytes += paPlan[i].Bytes;
  }
  if (i != NumAttrs) return; // a list that disagrees with its count: no plan
  pAbbrev->paPlan = paPlan;
  pAbbrev->PlanSizes = _dwarf_attr_plan_sizes(pUnit, pUnit->OffsetSize);
  pAbbrev->PlanFixedBytes = FixedBytes;
}

I32 _dwarf_attr_read_all(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 OffsetSize,
                         DWARF_UNIT* pUnit, DWARF_DIE* pDie, DWARF_ERROR* pError) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || pUnit == nullptr ||
      pDie == nullptr || pDie->pAbbrev == nullptr) {
    return DWARF_ERR_ARGUMENT;
  }
  const VALUE_CTX Ctx = _MakeCtx(pDebug, pSection, pUnit, OffsetSize);
  const DWARF_ABBREV* pAbbrev = pDie->pAbbrev;
  // Sizes by form from the unit's table when the unit's own offset size is asked for.
  const bool UseTable = OffsetSize == (I32)pUnit->OffsetSize;
  if (UseTable && pAbbrev->paPlan != nullptr && *pOffset <= Ctx.End &&
      pAbbrev->NumAttrs <= pDie->SlotCapacity - pDie->NumSlots &&
      pAbbrev->PlanSizes == _dwarf_attr_plan_sizes(pUnit, (U32)OffsetSize)) {
    return _ReadByPlan(Ctx, pOffset, pDie, pError);
  }
  const U8* pData = pSection->pData;
  const bool OffsetReadable = OffsetSize == 4 || OffsetSize == 8;
  if (UseTable && !pUnit->FormBytesReady) _MakeFormBytes(pUnit, Ctx.Sizes);
  DWARF_ATTR_SLOT* paSlots = _dwarf_die_slots(pDie);
  const U32 Capacity = pDie->SlotCapacity;
  U32 NumSlots = pDie->NumSlots;
  U64 Offset = *pOffset;
  for (const DWARF_ATTRDEF* pDef = pDie->pAbbrev->pFirstAttrDef; pDef != nullptr;
       pDef = pDef->pNext) {
    const U32 Form = pDef->Form;
    const U8* p = pData + Offset;
    U64 Size =
        UseTable && Form <= DWARF_FORM_LAST ? pUnit->aFormBytes[Form] : DWARF_FORM_BYTES_VARIABLE;
    const bool IsStrp = Form == DW_FORM_strp || Form == DW_FORM_line_strp;
    bool Measured = Size != DWARF_FORM_BYTES_VARIABLE && Offset <= Ctx.End &&
                    Size <= Ctx.End - Offset && NumSlots < Capacity;
    if (!Measured) {
      Measured = Offset <= Ctx.End && NumSlots < Capacity && (!IsStrp || OffsetReadable) &&
                 _ValueBytes(pDebug, Ctx.Sizes, _Info(Form), p, Ctx.End - Offset, &Size);
    }
    if (!Measured) {
      // The general reader: the same result, and the same report for what cannot be read.
      pDie->NumSlots = NumSlots;
      I32 Code =
          _dwarf_attr_init(pDebug, pSection, &Offset, OffsetSize, pUnit, pDie, pDef, Form, pError);
      NumSlots = pDie->NumSlots;
      if (Code != 0) return Code;
      continue;
    }
    const U16 Attr = pDef->Attr < DWARF_SLOT_ATTR_ESCAPE ? (U16)pDef->Attr : DWARF_SLOT_ATTR_ESCAPE;
    paSlots[NumSlots++] = DWARF_ATTR_SLOT{Attr, (U16)Form, (U32)Offset};
    if (Attr == DW_AT_name && _Info(Form).IsString) {
      const char* sText = nullptr;
      if (Form == DW_FORM_string) {
        sText = (const char*)p;
      } else if (IsStrp) {
        CURSOR Cur;
        CURSOR_Init(&Cur, p, Size);
        const U64 StrOffset = pDebug->pfDecode(&Cur, OffsetSize);
        sText = _QuietString(
            pDebug, Form == DW_FORM_strp ? DWARF_SECT_DEBUG_STR : DWARF_SECT_DEBUG_LINE_STR,
            StrOffset);
      }
      pDie->sName = sText;
    }
    Offset += Size;
  }
  pDie->NumSlots = NumSlots;
  *pOffset = Offset;
  return 0;
}

I32 _dwarf_attr_add(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pTemplate, const char* sText,
                    DWARF_ERROR* pError) {
  if (pDie == nullptr || pTemplate == nullptr) {
    return _dwarf_report_error(pDie ? _dwarf_die_debug(pDie) : nullptr, pError, DWARF_ERR_ARGUMENT,
                               "_dwarf_attr_add", LOC_ADD_ARGUMENT);
  }
  if (!_dwarf_die_append_slot(pDie, *pTemplate)) {
    return _dwarf_report_error(_dwarf_die_debug(pDie), pError, DWARF_ERR_MEMORY, "_dwarf_attr_add",
                               LOC_ADD_MEMORY);
  }
  if (pTemplate->Attr == DW_AT_name && _dwarf_form_is_string(pTemplate->Form)) pDie->sName = sText;
  return 0;
}

I32 _dwarf_attr_init(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 OffsetSize,
                     DWARF_UNIT* pUnit, DWARF_DIE* pDie, const DWARF_ATTRDEF* pAttrDef, U32 Form,
                     DWARF_ERROR* pError) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || pUnit == nullptr ||
      pDie == nullptr || pAttrDef == nullptr) {
    return DWARF_ERR_ARGUMENT;
  }
  VALUE_CTX Ctx = _MakeCtx(pDebug, pSection, pUnit, OffsetSize);
  CURSOR Cur = _CursorAt(Ctx, *pOffset);
  U32 Offset = (U32)*pOffset;
  while (Form == DW_FORM_indirect && !Cur.Error) {
    Form = (U32)_dwarf_read_uleb_cursor(&Cur);
    Offset = (U32)_Pos(Ctx, Cur);
  }
  if (!Cur.Error && _Info(Form).Rule == DWARF_FR_INVALID) {
    return _ReportForm(pDebug, pError, "_dwarf_attr_init", LOC_INIT_FORM, pAttrDef->Attr, pDie,
                       Form);
  }
  const U16 Attr =
      pAttrDef->Attr < DWARF_SLOT_ATTR_ESCAPE ? (U16)pAttrDef->Attr : DWARF_SLOT_ATTR_ESCAPE;
  const DWARF_ATTR_SLOT Slot = {Attr, (U16)Form, Offset};
  const char* sText = Cur.Error ? nullptr : _MeasureValue(Ctx, &Cur, Slot.Form);
  if (Cur.Error) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_UNIT_SIZE, "_dwarf_attr_init",
                               LOC_INIT_OVERRUN);
  }
  *pOffset = _Pos(Ctx, Cur);
  return _dwarf_attr_add(pDie, &Slot, sText, pError);
}

DWARF_ATTR* _dwarf_attr_lookup(DWARF_DIE* pDie, U16 Attr) {
  const DWARF_ATTR_SLOT* pSlot = _dwarf_attr_lookup_slot(pDie, Attr);
  return pSlot != nullptr ? _dwarf_attr_decode(pDie, pSlot) : nullptr;
}

DWARF_ATTR* _dwarf_attr_decode(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot) {
  DWARF_UNIT* pUnit = pDie->pUnit;
  U64 Offset = pSlot->Offset;
  return _dwarf_attr_create(_dwarf_die_debug(pDie), _dwarf_unit_section(pUnit), &Offset,
                            pUnit->OffsetSize, pUnit, pDie, pSlot, pSlot->Form, 0, nullptr);
}

I32 _dwarf_attr_decode_into(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot, DWARF_ATTR* pAttr) {
  DWARF_UNIT* pUnit = pDie->pUnit;
  U64 Offset = pSlot->Offset;
  return _dwarf_attr_fill(_dwarf_die_debug(pDie), _dwarf_unit_section(pUnit), &Offset,
                          pUnit->OffsetSize, pUnit, pDie, pSlot, pSlot->Form, 0, nullptr, pAttr);
}

DWARF_ATTR* _dwarf_attr_copy(const DWARF_ATTR* pAttr) {
  DWARF_ATTR* pCopy = (DWARF_ATTR*)malloc(sizeof(DWARF_ATTR));
  if (pCopy == nullptr) {
    DWARF_DEBUG* pDebug = pAttr->pDie != nullptr ? _dwarf_die_debug(pAttr->pDie) : nullptr;
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, "_dwarf_attr_create", LOC_CREATE_MEMORY);
    return nullptr;
  }
  *pCopy = *pAttr;
  return pCopy;
}

DWARF_ATTR* _dwarf_attr_create(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset,
                               I32 OffsetSize, DWARF_UNIT* pUnit, DWARF_DIE* pDie,
                               const DWARF_ATTR_SLOT* pSlot, U32 Form, U32 Indirect,
                               DWARF_ERROR* pError) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || pUnit == nullptr ||
      pSlot == nullptr) {
    _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_attr_create",
                        LOC_CREATE_ARGUMENT);
    return nullptr;
  }
  DWARF_ATTR* pAttr = (DWARF_ATTR*)malloc(sizeof(DWARF_ATTR));
  if (pAttr == nullptr) {
    _dwarf_report_error(pDebug, pError, DWARF_ERR_MEMORY, "_dwarf_attr_create", LOC_CREATE_MEMORY);
    return nullptr;
  }
  if (_dwarf_attr_fill(pDebug, pSection, pOffset, OffsetSize, pUnit, pDie, pSlot, Form, Indirect,
                       pError, pAttr) != 0) {
    free(pAttr);
    return nullptr;
  }
  return pAttr;
}

I32 _dwarf_attr_fill(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 OffsetSize,
                     DWARF_UNIT* pUnit, DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot, U32 Form,
                     U32 Indirect, DWARF_ERROR* pError, DWARF_ATTR* pAttr) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || pUnit == nullptr ||
      pSlot == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, "_dwarf_attr_create",
                               LOC_CREATE_ARGUMENT);
  }
  *pAttr = DWARF_ATTR{};
  pAttr->pDie = pDie;
  pAttr->Attr = pDie != nullptr ? _dwarf_slot_attr(pDie, pSlot) : pSlot->Attr;
  pAttr->Form = Indirect ? Form : pSlot->Form;
  pAttr->Indirect = Indirect;
  VALUE_CTX Ctx = _MakeCtx(pDebug, pSection, pUnit, OffsetSize);
  CURSOR Cur = _CursorAt(Ctx, *pOffset);
  if (!_DecodeValue(Ctx, &Cur, pSlot, pAttr)) {
    return _ReportForm(pDebug, pError, "_dwarf_attr_create", LOC_CREATE_FORM, pAttr->Attr, pDie,
                       pAttr->Form);
  }
  if (Cur.Error) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_UNIT_SIZE, "_dwarf_attr_create",
                               LOC_CREATE_OVERRUN);
  }
  *pOffset = _Pos(Ctx, Cur);
  return 0;
}

bool _dwarf_attr_text(const DWARF_ATTR* pAttr, const char** psText) {
  *psText = nullptr;
  if (!_dwarf_form_is_string(pAttr->Form)) return false;
  *psText = pAttr->Form == DW_FORM_string ? pAttr->Value0.sText : pAttr->Value1.sText;
  return true;
}

U64 _dwarf_skip_form_value(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset, I32 Size,
                           U32 Form) {
  if (pOffset == nullptr) return DWARF_BAD_OFFSET;
  if (pDebug == nullptr || pSection == nullptr || *pOffset > pSection->Size) {
    *pOffset = DWARF_BAD_OFFSET;
    return DWARF_BAD_OFFSET;
  }
  DWARF_UNIT Whole = {}; // the whole section as one unit, with the caller's sizes
  Whole.NextOffset = (U32)pSection->Size;
  Whole.AddressSize = (U8)Size;
  Whole.Version = 5;
  VALUE_CTX Ctx = _MakeCtx(pDebug, pSection, &Whole, Size);
  CURSOR Cur = _CursorAt(Ctx, *pOffset);
  while (Form == DW_FORM_indirect && !Cur.Error)
    Form = (U32)_dwarf_read_uleb_cursor(&Cur);
  DWARF_FORM_INFO Info = _Info(Form);
  if (Info.Rule == DWARF_FR_INVALID) {
    CURSOR_Skip(&Cur, (U64)Size);
  } else if (Form == DW_FORM_implicit_const) {
    _dwarf_read_sleb_cursor(&Cur);
    _dwarf_read_sleb_cursor(&Cur);
  } else {
    _SkipValue(Ctx, &Cur, Info);
  }
  *pOffset = Cur.Error ? DWARF_BAD_OFFSET : _Pos(Ctx, Cur);
  return *pOffset;
}
