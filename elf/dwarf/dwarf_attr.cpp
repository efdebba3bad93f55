// DWARF attribute values: measuring a value when its DIE is read (a slot per attribute),
// decoding a slot into a DWARF_ATTR when the value is asked for, and skipping a value of a
// form. Every read goes through a cursor that ends at the end of the value's unit, so a value
// that runs past its unit is reported (code 8) instead of being read.

#include "elf/dwarf/dwarf_attr.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_sect.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_ALLOC_ARGUMENT = 1,
  LOC_ALLOC_MEMORY,
  LOC_ADD_ARGUMENT,
  LOC_INIT_ARGUMENT,
  LOC_INIT_FORM,
  LOC_INIT_OVERRUN,
  LOC_CREATE_ARGUMENT,
  LOC_CREATE_MEMORY,
  LOC_CREATE_FORM,
  LOC_CREATE_OVERRUN,
};

// How the bytes of a value of a form are counted.
enum FORM_SIZE : U8 {
  FS_INVALID,  // not a form the library reads
  FS_FIXED,    // FORM_INFO::Size bytes
  FS_ADDR,     // the unit's address size
  FS_OFFSET,   // the unit's offset size
  FS_REF_ADDR, // the address size in a version 2 unit, else the offset size
  FS_ULEB,     // an unsigned LEB128 number
  FS_SLEB,     // a signed LEB128 number
  FS_BLOCK,    // a length (FORM_INFO::Size bytes, or ULEB128 when 0), then that many bytes
  FS_STRING,   // a NUL-terminated text
  FS_NONE,     // no bytes (the value lies in the abbreviation or the form)
  FS_INDIRECT, // a ULEB128 form code, then a value of that form
};

// The size rule of one form.
struct FORM_INFO {
  U32 Form;      // DW_FORM_* (the table's index)
  FORM_SIZE Kind; // how the value is counted
  U8 Size;       // bytes of FS_FIXED, length bytes of FS_BLOCK
};

// Size rules of forms 0x00 to 0x2c, indexed by form.
constexpr FORM_INFO _aFormInfo[] = {
    {0x00, FS_INVALID, 0},
    {DW_FORM_addr, FS_ADDR, 0},
    {0x02, FS_INVALID, 0},
    {DW_FORM_block2, FS_BLOCK, 2},
    {DW_FORM_block4, FS_BLOCK, 4},
    {DW_FORM_data2, FS_FIXED, 2},
    {DW_FORM_data4, FS_FIXED, 4},
    {DW_FORM_data8, FS_FIXED, 8},
    {DW_FORM_string, FS_STRING, 0},
    {DW_FORM_block, FS_BLOCK, 0},
    {DW_FORM_block1, FS_BLOCK, 1},
    {DW_FORM_data1, FS_FIXED, 1},
    {DW_FORM_flag, FS_FIXED, 1},
    {DW_FORM_sdata, FS_SLEB, 0},
    {DW_FORM_strp, FS_OFFSET, 0},
    {DW_FORM_udata, FS_ULEB, 0},
    {DW_FORM_ref_addr, FS_REF_ADDR, 0},
    {DW_FORM_ref1, FS_FIXED, 1},
    {DW_FORM_ref2, FS_FIXED, 2},
    {DW_FORM_ref4, FS_FIXED, 4},
    {DW_FORM_ref8, FS_FIXED, 8},
    {DW_FORM_ref_udata, FS_ULEB, 0},
    {DW_FORM_indirect, FS_INDIRECT, 0},
    {DW_FORM_sec_offset, FS_OFFSET, 0},
    {DW_FORM_exprloc, FS_BLOCK, 0},
    {DW_FORM_flag_present, FS_NONE, 0},
    {DW_FORM_strx, FS_ULEB, 0},
    {DW_FORM_addrx, FS_ULEB, 0},
    {DW_FORM_ref_sup4, FS_FIXED, 4},
    {DW_FORM_strp_sup, FS_OFFSET, 0},
    {DW_FORM_data16, FS_FIXED, 16},
    {DW_FORM_line_strp, FS_OFFSET, 0},
    {DW_FORM_ref_sig8, FS_FIXED, 8},
    {DW_FORM_implicit_const, FS_NONE, 0},
    {DW_FORM_loclistx, FS_ULEB, 0},
    {DW_FORM_rnglistx, FS_ULEB, 0},
    {DW_FORM_ref_sup8, FS_FIXED, 8},
    {DW_FORM_strx1, FS_FIXED, 1},
    {DW_FORM_strx2, FS_FIXED, 2},
    {DW_FORM_strx3, FS_FIXED, 3},
    {DW_FORM_strx4, FS_FIXED, 4},
    {DW_FORM_addrx1, FS_FIXED, 1},
    {DW_FORM_addrx2, FS_FIXED, 2},
    {DW_FORM_addrx3, FS_FIXED, 3},
    {DW_FORM_addrx4, FS_FIXED, 4},
};

constexpr bool _IsFormIndexed() {
  U32 n = sizeof(_aFormInfo) / sizeof(_aFormInfo[0]);
  if (n != DWARF_FORM_LAST + 1) return false;
  for (U32 i = 0; i < n; ++i) {
    if (_aFormInfo[i].Form != i) return false;
  }
  return true;
}
static_assert(_IsFormIndexed(), "one size rule per form 0x00..0x2c, in form order");

FORM_INFO _Info(U32 Form) {
  return Form <= DWARF_FORM_LAST ? _aFormInfo[Form] : FORM_INFO{Form, FS_INVALID, 0};
}

// Where values of one unit are read and how big its addresses and offsets are.
struct VALUE_CTX {
  DWARF_DEBUG* pDebug;      // the handle
  DWARF_SECTION* pSection;  // the unit's section
  DWARF_UNIT* pUnit;        // the unit
  U32 AddressSize;          // the unit's address size
  U32 OffsetSize;           // the unit's offset size
  U32 RefAddrSize;          // size of DW_FORM_ref_addr in this unit
  U64 End;                  // end of the unit, within the section
};

VALUE_CTX _MakeCtx(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, DWARF_UNIT* pUnit,
                   I32 OffsetSize) {
  VALUE_CTX Ctx;
  Ctx.pDebug = pDebug;
  Ctx.pSection = pSection;
  Ctx.pUnit = pUnit;
  Ctx.AddressSize = pUnit->AddressSize;
  Ctx.OffsetSize = (U32)OffsetSize;
  Ctx.RefAddrSize = pUnit->Version == 2 ? pUnit->AddressSize : (U32)OffsetSize;
  Ctx.End = pUnit->NextOffset < pSection->Size ? pUnit->NextOffset : pSection->Size;
  return Ctx;
}

// A cursor from Offset to the end of the unit (a failed cursor for an offset beyond it).
DWARF_CURSOR _CursorAt(const VALUE_CTX& Ctx, U64 Offset) {
  DWARF_CURSOR Cur;
  _dwarf_cursor_init(&Cur, Ctx.pSection->pData, Ctx.End);
  if (Offset > Ctx.End) {
    Cur.Error = 1;
    Cur.pPos = Cur.pEnd;
  } else {
    Cur.pPos += Offset;
  }
  return Cur;
}

U64 _Pos(const VALUE_CTX& Ctx, const DWARF_CURSOR& Cur) {
  return (U64)(Cur.pPos - Ctx.pSection->pData);
}

// Moves the cursor past N bytes; gives their start, null (cursor failed) when they are not
// all there.
const U8* _Skip(DWARF_CURSOR* pCur, U64 N) {
  if (_dwarf_cursor_left(pCur) < N) {
    pCur->Error = 1;
    pCur->pPos = pCur->pEnd;
    return nullptr;
  }
  const U8* p = pCur->pPos;
  pCur->pPos += N;
  return p;
}

// Moves the cursor past a NUL-terminated text; gives the text, null when it does not end
// before the cursor's end.
const char* _SkipString(DWARF_CURSOR* pCur) {
  U64 Left = _dwarf_cursor_left(pCur);
  const U8* pNul = Left ? (const U8*)memchr(pCur->pPos, 0, Left) : nullptr;
  if (pNul == nullptr) {
    _Skip(pCur, Left + 1);
    return nullptr;
  }
  return (const char*)_Skip(pCur, (U64)(pNul - pCur->pPos) + 1);
}

// The block length of a form: Size bytes in the file's byte order, or ULEB128 when Size is 0.
U64 _ReadBlockLength(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, U8 Size) {
  return Size ? Ctx.pDebug->pfDecode(pCur, Size) : _dwarf_read_uleb_cursor(pCur);
}

// Moves the cursor past a value with the rule of Info (not FS_INDIRECT or FS_INVALID).
void _SkipValue(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, const FORM_INFO& Info) {
  switch (Info.Kind) {
  case FS_FIXED: _Skip(pCur, Info.Size); break;
  case FS_ADDR: _Skip(pCur, Ctx.AddressSize); break;
  case FS_OFFSET: _Skip(pCur, Ctx.OffsetSize); break;
  case FS_REF_ADDR: _Skip(pCur, Ctx.RefAddrSize); break;
  case FS_ULEB: _dwarf_read_uleb_cursor(pCur); break;
  case FS_SLEB: _dwarf_read_sleb_cursor(pCur); break;
  case FS_BLOCK: _Skip(pCur, _ReadBlockLength(Ctx, pCur, Info.Size)); break;
  case FS_STRING: _SkipString(pCur); break;
  default: break;
  }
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
const char* _MeasureValue(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, U32 Form) {
  if (Form == DW_FORM_string) return _SkipString(pCur);
  if (Form == DW_FORM_strp || Form == DW_FORM_line_strp) {
    U64 Offset = Ctx.pDebug->pfDecode(pCur, Ctx.OffsetSize);
    if (pCur->Error) return nullptr;
    I32 SectId = Form == DW_FORM_strp ? DWARF_SECT_DEBUG_STR : DWARF_SECT_DEBUG_LINE_STR;
    return _QuietString(Ctx.pDebug, SectId, Offset);
  }
  _SkipValue(Ctx, pCur, _Info(Form));
  return nullptr;
}

bool _IsNameForm(U32 Form) {
  switch (Form) {
  case DW_FORM_string: case DW_FORM_strp: case DW_FORM_strx: case DW_FORM_strp_sup:
  case DW_FORM_line_strp: case DW_FORM_strx1: case DW_FORM_strx2: case DW_FORM_strx3:
  case DW_FORM_strx4:
    return true;
  default:
    return false;
  }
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

void _DecodeBlock(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, U8 LengthSize, DWARF_ATTR* pAttr,
                  bool FillBlock) {
  U64 Length = _ReadBlockLength(Ctx, pCur, LengthSize);
  const U8* pBytes = _Skip(pCur, Length);
  pAttr->Value0.u = Length;
  pAttr->Value1.pBytes = pBytes;
  if (FillBlock) {
    pAttr->BlockLength = Length;
    pAttr->pBlockData = pBytes;
  }
}

void _DecodeStrx(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, U32 Size, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = Size ? Ctx.pDebug->pfDecode(pCur, Size) : _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error) return;
  _dwarf_strx_lookup(Ctx.pDebug, Ctx.pUnit, pAttr->Value0.u, &pAttr->Value1.sText, nullptr);
}

void _DecodeAddrx(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, U32 Size, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = Size ? Ctx.pDebug->pfDecode(pCur, Size) : _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error) return;
  U64 Addr = 0;
  if (_dwarf_read_addridx_dot_debug_addr(Ctx.pDebug, Ctx.pUnit, pAttr->Value0.u, &Addr) != 0) {
    Addr = 0;
  }
  pAttr->Value1.u = Addr;
}

// loclistx and rnglistx: the index and the position of its entry in the offsets array.
void _DecodeListx(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, U16 BaseAttr, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error) return;
  U64 Base = 0;
  if (_dwarf_unit_attr_value(Ctx.pUnit, BaseAttr, &Base, nullptr) != 0) return;
  pAttr->Value1.u = Base + pAttr->Value0.u * Ctx.OffsetSize;
}

// A string-section offset and the text there (reported when it cannot be read).
void _DecodeStrp(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, I32 SectId, DWARF_ATTR* pAttr) {
  pAttr->Value0.u = Ctx.pDebug->pfDecode(pCur, Ctx.OffsetSize);
  if (pCur->Error) return;
  _dwarf_read_string_from_section(Ctx.pDebug, SectId, pAttr->Value0.u, &pAttr->Value1.sText,
                                  nullptr);
}

// Decodes the value at the cursor; false for a form outside the table.
bool _DecodeValue(const VALUE_CTX& Ctx, DWARF_CURSOR* pCur, const DWARF_ATTR_SLOT* pSlot,
                  DWARF_ATTR* pAttr) {
  DWARF_READ_CURSOR_FUNC* pfDecode = Ctx.pDebug->pfDecode;
  switch (pAttr->Form) {
  case DW_FORM_addr: pAttr->Value0.u = pfDecode(pCur, Ctx.AddressSize); break;
  case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1:
    pAttr->Value0.u = pfDecode(pCur, 1); break;
  case DW_FORM_data2: case DW_FORM_ref2: pAttr->Value0.u = pfDecode(pCur, 2); break;
  case DW_FORM_data4: case DW_FORM_ref4: case DW_FORM_ref_sup4:
    pAttr->Value0.u = pfDecode(pCur, 4); break;
  case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sup8:
    pAttr->Value0.u = pfDecode(pCur, 8); break;
  case DW_FORM_data16:
    pAttr->Value0.u = pfDecode(pCur, 8);
    pAttr->Value1.u = pfDecode(pCur, 8);
    break;
  case DW_FORM_sdata: pAttr->Value0.s = _dwarf_read_sleb_cursor(pCur); break;
  case DW_FORM_udata: case DW_FORM_ref_udata:
    pAttr->Value0.u = _dwarf_read_uleb_cursor(pCur); break;
  case DW_FORM_block1: _DecodeBlock(Ctx, pCur, 1, pAttr, true); break;
  case DW_FORM_block2: _DecodeBlock(Ctx, pCur, 2, pAttr, true); break;
  case DW_FORM_block4: _DecodeBlock(Ctx, pCur, 4, pAttr, true); break;
  case DW_FORM_block: _DecodeBlock(Ctx, pCur, 0, pAttr, true); break;
  case DW_FORM_exprloc: _DecodeBlock(Ctx, pCur, 0, pAttr, false); break;
  case DW_FORM_ref_sig8:
    pAttr->Value0.u = 8;
    pAttr->Value1.pBytes = _Skip(pCur, 8);
    break;
  case DW_FORM_string: pAttr->Value0.sText = _SkipString(pCur); break;
  case DW_FORM_strp:
    _DecodeStrp(Ctx, pCur, DWARF_SECT_DEBUG_STR, pAttr);
    break;
  case DW_FORM_line_strp:
    _DecodeStrp(Ctx, pCur, DWARF_SECT_DEBUG_LINE_STR, pAttr);
    break;
  case DW_FORM_strp_sup: case DW_FORM_sec_offset:
    pAttr->Value0.u = pfDecode(pCur, Ctx.OffsetSize); break;
  case DW_FORM_strx: _DecodeStrx(Ctx, pCur, 0, pAttr); break;
  case DW_FORM_strx1: _DecodeStrx(Ctx, pCur, 1, pAttr); break;
  case DW_FORM_strx2: _DecodeStrx(Ctx, pCur, 2, pAttr); break;
  case DW_FORM_strx3: _DecodeStrx(Ctx, pCur, 3, pAttr); break;
  case DW_FORM_strx4: _DecodeStrx(Ctx, pCur, 4, pAttr); break;
  case DW_FORM_addrx: _DecodeAddrx(Ctx, pCur, 0, pAttr); break;
  case DW_FORM_addrx1: _DecodeAddrx(Ctx, pCur, 1, pAttr); break;
  case DW_FORM_addrx2: _DecodeAddrx(Ctx, pCur, 2, pAttr); break;
  case DW_FORM_addrx3: _DecodeAddrx(Ctx, pCur, 3, pAttr); break;
  case DW_FORM_addrx4: _DecodeAddrx(Ctx, pCur, 4, pAttr); break;
  case DW_FORM_loclistx: _DecodeListx(Ctx, pCur, DW_AT_loclists_base, pAttr); break;
  case DW_FORM_rnglistx: _DecodeListx(Ctx, pCur, DW_AT_rnglists_base, pAttr); break;
  case DW_FORM_ref_addr: pAttr->Value0.u = pfDecode(pCur, Ctx.RefAddrSize); break;
  case DW_FORM_flag_present: pAttr->Value0.u = 1; break;
  case DW_FORM_implicit_const: pAttr->Value0.s = pSlot->ImplicitConst; break;
  default: return false;
  }
  return true;
}

} // namespace

I32 _dwarf_attr_alloc(DWARF_DIE* pDie, DWARF_ATTR_SLOT** ppSlot, DWARF_ERROR* pError) {
  if (pDie == nullptr || ppSlot == nullptr) {
    return _dwarf_report_error(pDie ? pDie->pDebug : nullptr, pError, DWARF_ERR_ARGUMENT,
                               "_dwarf_attr_alloc", LOC_ALLOC_ARGUMENT);
  }
  *ppSlot = (DWARF_ATTR_SLOT*)calloc(1, sizeof(DWARF_ATTR_SLOT));
  if (*ppSlot == nullptr) {
    return _dwarf_report_error(pDie->pDebug, pError, DWARF_ERR_MEMORY, "_dwarf_attr_alloc",
                               LOC_ALLOC_MEMORY);
  }
  return 0;
}

I32 _dwarf_attr_add(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pTemplate, const char* sText,
                    DWARF_ERROR* pError) {
  if (pDie == nullptr || pTemplate == nullptr) {
    return _dwarf_report_error(pDie ? pDie->pDebug : nullptr, pError, DWARF_ERR_ARGUMENT,
                               "_dwarf_attr_add", LOC_ADD_ARGUMENT);
  }
  DWARF_ATTR_SLOT* pSlot = nullptr;
  I32 Code = _dwarf_attr_alloc(pDie, &pSlot, pError);
  if (Code != 0) return Code;
  *pSlot = *pTemplate;
  pSlot->pNext = nullptr;
  if (pDie->pLastAttr != nullptr) {
    pDie->pLastAttr->pNext = pSlot;
  } else {
    pDie->pFirstAttr = pSlot;
  }
  pDie->pLastAttr = pSlot;
  if (pSlot->Attr == DW_AT_name && _IsNameForm(pSlot->Form)) pDie->sName = sText;
  return 0;
}

I32 _dwarf_attr_init(DWARF_DEBUG* pDebug, DWARF_SECTION* pSection, U64* pOffset,
                     I32 OffsetSize, DWARF_UNIT* pUnit, DWARF_DIE* pDie,
                     const DWARF_ATTRDEF* pAttrDef, U32 Form, DWARF_ERROR* pError) {
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || pUnit == nullptr ||
      pDie == nullptr || pAttrDef == nullptr) {
    return DWARF_ERR_ARGUMENT;
  }
  VALUE_CTX Ctx = _MakeCtx(pDebug, pSection, pUnit, OffsetSize);
  DWARF_CURSOR Cur = _CursorAt(Ctx, *pOffset);
  DWARF_ATTR_SLOT Slot = {pAttrDef->Attr, Form, (U32)*pOffset, pAttrDef->ImplicitConst, nullptr};
  while (Slot.Form == DW_FORM_indirect && !Cur.Error) {
    Slot.Form = (U32)_dwarf_read_uleb_cursor(&Cur);
    Slot.Offset = (U32)_Pos(Ctx, Cur);
  }
  if (!Cur.Error && _Info(Slot.Form).Kind == FS_INVALID) {
    return _ReportForm(pDebug, pError, "_dwarf_attr_init", LOC_INIT_FORM, Slot.Attr, pDie,
                       Slot.Form);
  }
  const char* sText = Cur.Error ? nullptr : _MeasureValue(Ctx, &Cur, Slot.Form);
  if (Cur.Error) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_UNIT_SIZE, "_dwarf_attr_init",
                               LOC_INIT_OVERRUN);
  }
  *pOffset = _Pos(Ctx, Cur);
  return _dwarf_attr_add(pDie, &Slot, sText, pError);
}

DWARF_ATTR* _dwarf_attr_lookup(DWARF_DIE* pDie, U16 Attr) {
  if (pDie == nullptr || pDie->pUnit == nullptr || pDie->pDebug == nullptr) return nullptr;
  const DWARF_ATTR_SLOT* pSlot = pDie->pFirstAttr;
  while (pSlot != nullptr && pSlot->Attr != Attr) pSlot = pSlot->pNext;
  return pSlot != nullptr ? _dwarf_attr_decode(pDie, pSlot) : nullptr;
}

DWARF_ATTR* _dwarf_attr_decode(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot) {
  DWARF_UNIT* pUnit = pDie->pUnit;
  U64 Offset = pSlot->Offset;
  return _dwarf_attr_create(pDie->pDebug, _dwarf_unit_section(pUnit), &Offset,
                            pUnit->OffsetSize, pUnit, pDie, pSlot, pSlot->Form, 0, nullptr);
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
  DWARF_ATTR* pAttr = (DWARF_ATTR*)calloc(1, sizeof(DWARF_ATTR));
  if (pAttr == nullptr) {
    _dwarf_report_error(pDebug, pError, DWARF_ERR_MEMORY, "_dwarf_attr_create",
                        LOC_CREATE_MEMORY);
    return nullptr;
  }
  pAttr->pDie = pDie;
  pAttr->Attr = pSlot->Attr;
  pAttr->Form = Indirect ? Form : pSlot->Form;
  pAttr->Indirect = Indirect;
  VALUE_CTX Ctx = _MakeCtx(pDebug, pSection, pUnit, OffsetSize);
  DWARF_CURSOR Cur = _CursorAt(Ctx, *pOffset);
  if (!_DecodeValue(Ctx, &Cur, pSlot, pAttr)) {
    _ReportForm(pDebug, pError, "_dwarf_attr_create", LOC_CREATE_FORM, pAttr->Attr, pDie,
                pAttr->Form);
    free(pAttr);
    return nullptr;
  }
  if (Cur.Error) {
    _dwarf_report_error(pDebug, pError, DWARF_ERR_UNIT_SIZE, "_dwarf_attr_create",
                        LOC_CREATE_OVERRUN);
    free(pAttr);
    return nullptr;
  }
  *pOffset = _Pos(Ctx, Cur);
  return pAttr;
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
  DWARF_CURSOR Cur = _CursorAt(Ctx, *pOffset);
  while (Form == DW_FORM_indirect && !Cur.Error) Form = (U32)_dwarf_read_uleb_cursor(&Cur);
  FORM_INFO Info = _Info(Form);
  if (Info.Kind == FS_INVALID) {
    _Skip(&Cur, (U64)Size);
  } else if (Form == DW_FORM_implicit_const) {
    _dwarf_read_sleb_cursor(&Cur);
    _dwarf_read_sleb_cursor(&Cur);
  } else {
    _SkipValue(Ctx, &Cur, Info);
  }
  *pOffset = Cur.Error ? DWARF_BAD_OFFSET : _Pos(Ctx, Cur);
  return *pOffset;
}
