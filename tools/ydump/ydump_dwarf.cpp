// ydump's DWARF commands: the unit headers of ".debug_info", and every DIE with its attributes
// in the library's depth-first walk, so that both can be set beside readelf and
// llvm-dwarfdump.
//
// dies: one line per DIE, then one indented line per attribute in the DIE's order:
//   OFFSET TAG [*] [parent=OFFSET]       "*" when the DIE has children; no parent for a unit DIE
//     ATTR FORM VALUE
// VALUE by form: addresses and references hex (references as section offsets); constants
// decimal (signed for sdata and implicit_const); strings quoted, after the string-section
// offset (".debug_str[0x..]", ".debug_line_str[0x..]") or the index ("index=N"); index forms
// "index=N" and the resolved address; blocks and expressions "bytes:" and their bytes in hex;
// flag_present "true". A text that could not be resolved prints as (null).

#include "tools/ydump/ydump_dwarf.h"

#include <cstdio>
#include <cstdlib>

#include "elf/dwarf/dwarf.h"
#include "elf/elfp.h"
#include "tools/ydump/ydump_out.h"

namespace {

void _PrintQuoted(const char* sText) {
  if (sText != nullptr) {
    YDUMP_PutChar('"');
    YDUMP_PutText(sText);
    YDUMP_PutChar('"');
  } else {
    YDUMP_PutText("(null)");
  }
}

void _PrintText(const char* sPrefix, U64 Value, const char* sText) {
  YDUMP_PutText(sPrefix);
  YDUMP_PutHex(Value);
  YDUMP_PutText("] ");
  _PrintQuoted(sText);
}

void _PrintIndex(U64 Index) {
  YDUMP_PutText("index=");
  YDUMP_PutUnsigned(Index);
}

void _PrintIndexedText(U64 Index, const char* sText) {
  _PrintIndex(Index);
  YDUMP_PutChar(' ');
  _PrintQuoted(sText);
}

void _PrintBytes(U64 Length, const U8* pBytes) {
  YDUMP_PutText("bytes:");
  for (U64 i = 0; i < Length && pBytes != nullptr; ++i) {
    YDUMP_PutChar(' ');
    YDUMP_PutByte(pBytes[i]);
  }
}

// The value of a decoded attribute, by form.
void _PrintValue(const DWARF_ATTR* pAttr, const DWARF_UNIT* pUnit) {
  U64 u = pAttr->Value0.u;
  switch (pAttr->Form) {
  case DW_FORM_addr:
  case DW_FORM_ref_addr:
    YDUMP_PutHex(u);
    break;
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
  case DW_FORM_ref_udata:
    YDUMP_PutHex(u + pUnit->Offset);
    break;
  case DW_FORM_addrx:
  case DW_FORM_addrx1:
  case DW_FORM_addrx2:
  case DW_FORM_addrx3:
  case DW_FORM_addrx4:
    _PrintIndex(u);
    YDUMP_PutChar(' ');
    YDUMP_PutHex(pAttr->Value1.u);
    break;
  case DW_FORM_loclistx:
  case DW_FORM_rnglistx:
    _PrintIndex(u);
    break;
  case DW_FORM_sdata:
  case DW_FORM_implicit_const:
    YDUMP_PutSigned(pAttr->Value0.s);
    break;
  case DW_FORM_string:
    _PrintQuoted(pAttr->Value0.sText);
    break;
  case DW_FORM_strp:
    _PrintText(".debug_str[", u, pAttr->Value1.sText);
    break;
  case DW_FORM_line_strp:
    _PrintText(".debug_line_str[", u, pAttr->Value1.sText);
    break;
  case DW_FORM_strx:
  case DW_FORM_strx1:
  case DW_FORM_strx2:
  case DW_FORM_strx3:
  case DW_FORM_strx4:
    _PrintIndexedText(u, pAttr->Value1.sText);
    break;
  case DW_FORM_block1:
  case DW_FORM_block2:
  case DW_FORM_block4:
  case DW_FORM_block:
  case DW_FORM_exprloc:
    _PrintBytes(u, pAttr->Value1.pBytes);
    break;
  case DW_FORM_ref_sig8:
    _PrintBytes(8, pAttr->Value1.pBytes);
    break;
  case DW_FORM_data16:
    YDUMP_Printf("0x%016llx%016llx", (unsigned long long)pAttr->Value1.u, (unsigned long long)u);
    break;
  case DW_FORM_flag_present:
    YDUMP_PutText("true");
    break;
  default:
    YDUMP_PutUnsigned(u);
    break;
  }
}

const char* _TagName(U64 Tag) {
  static char acBuf[32];
  const char* sName = nullptr;
  if (_dwarf_tag_name((U32)Tag, &sName) == 0) return sName;
  snprintf(acBuf, sizeof(acBuf), "DW_TAG_0x%llx", (unsigned long long)Tag);
  return acBuf;
}

void _PrintDie(DWARF_DIE* pDie, const DWARF_DIE* pParent) {
  YDUMP_PutHex(pDie->Offset);
  YDUMP_PutChar(' ');
  YDUMP_PutText(_TagName(pDie->pAbbrev->Tag));
  if (pDie->pAbbrev->HasChildren) YDUMP_PutText(" *");
  if (pParent != nullptr) {
    YDUMP_PutText(" parent=");
    YDUMP_PutHex(pParent->Offset);
  }
  YDUMP_PutChar('\n');
  DWARF_UNIT* pUnit = pDie->pUnit;
  for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
       pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
    DWARF_ATTR Attr;
    YDUMP_PutText("  ");
    YDUMP_PutText(_dwarf_attr_name_text(_dwarf_slot_attr(pDie, pSlot)));
    YDUMP_PutChar(' ');
    YDUMP_PutText(_dwarf_form_name_text(pSlot->Form));
    YDUMP_PutChar(' ');
    if (_dwarf_attr_decode_into(pDie, pSlot, &Attr) == 0) {
      _PrintValue(&Attr, pUnit);
    } else {
      YDUMP_PutText("(error)");
    }
    YDUMP_PutChar('\n');
  }
}

// Calls Visit for every compile unit of ".debug_info"; 0, or 1 after a failure.
template <typename FUNC> int _ForEachUnit(const ELF_FILE* pFile, FUNC Visit) {
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  if (pDebug == nullptr) return 1;
  int Result = 0;
  I32 r = _dwarf_info_first_cu(pDebug);
  while (r == 0) {
    if (Visit(pDebug, pDebug->pCurrentCompileUnit) != 0) Result = 1;
    r = _dwarf_info_next_cu(pDebug);
  }
  if (r != DWARF_ERR_NO_ENTRY) Result = 1;
  return Result;
}

} // namespace

int YDUMP_DumpUnits(const ELF_FILE* pFile) {
  return _ForEachUnit(pFile, [](DWARF_DEBUG*, const DWARF_UNIT* pUnit) {
    YDUMP_Printf("0x%x %u %u %u\n", pUnit->Offset, pUnit->Version, pUnit->UnitType,
                 pUnit->AddressSize);
    return 0;
  });
}

int YDUMP_DumpDies(const ELF_FILE* pFile) {
  auto Print = [](DWARF_DIE* pDie, const DWARF_DIE* pParent, void*) { _PrintDie(pDie, pParent); };
  return YDUMP_WalkDies(pFile, Print, nullptr);
}

int YDUMP_WalkDies(const ELF_FILE* pFile, DWARF_DIE_VISITOR* pfVisit, void* pArg) {
  return _ForEachUnit(pFile, [pfVisit, pArg](DWARF_DEBUG* pDebug, const DWARF_UNIT*) {
    DWARF_DIE* pUnitDie = nullptr;
    I32 r = dwarf_siblingof_b(pDebug, nullptr, &pUnitDie, 1);
    if (r == DWARF_RES_NO_ENTRY) return 0; // an empty unit
    if (r != DWARF_RES_OK) return 1;
    return _dwarf_walk_dies(pDebug, pUnitDie, pfVisit, pArg) == 0 ? 0 : 1;
  });
}
