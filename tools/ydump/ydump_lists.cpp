// ydump's DWARF list commands, so that the library's range lists, location lists and macros
// can be set beside readelf and llvm-dwarfdump. Hex numbers are lowercase with "0x".
//
// ranges: every list that a DW_AT_ranges attribute names, ascending by section and offset,
// one line per entry in list order:
//   SECTION LIST KIND VALUE1 VALUE2 [BEGIN END]
// KIND pair (relative to the base), range (absolute), base (VALUE2 the new base) or end;
// BEGIN END is the absolute range of a pair or range entry, with the unit's DW_AT_low_pc as
// the first base. LIST is the offset the attribute gives (for DW_FORM_rnglistx the position
// of its entry in the offsets array).
//
// loclists: every list that a location attribute names, the same way, one line per entry:
//   SECTION LIST LOW HIGH OPERATIONS      (OPERATIONS "; "-separated, "-" when none)
//   SECTION LIST base NEWBASE             (a ".debug_loc" base-address entry)
//   SECTION LIST end                      (the closing entry of a ".debug_loc" list)
// An operation is its name and its operands: signed or unsigned decimal by the operation,
// addresses and DIE offsets hex, ".debug_addr" indexes with the address they give, the block
// of an entry value as its decoded operations in parentheses, other blocks as "N bytes: ..".
//
// macros: one "unit" line per macro unit, then one line per entry:
//   OFFSET TYPE LINE FILE [TEXT]          (OFFSET the imported offset for an import; FILE -1
//                                          at the outermost level; TEXT "(null)" when unread)

#include "tools/ydump/ydump_lists.h"
#include "tools/ydump/ydump_out.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_loc.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/dwarf/dwarf_ranges.h"
#include "elf/elfp.h"
#include "tools/ydump/ydump_dwarf.h"

namespace {

// A list as the attributes name it: its section and the offset they give.
typedef std::pair<std::string, U64> LIST_KEY;

std::string _Format(const char* sFormat, ...) __attribute__((format(printf, 1, 2)));
std::string _Format(const char* sFormat, ...) {
  char acBuf[256];
  va_list Args;
  va_start(Args, sFormat);
  vsnprintf(acBuf, sizeof(acBuf), sFormat, Args);
  va_end(Args);
  return acBuf;
}

// ---- Walking DIEs -------------------------------------------------------------------------------

// Calls Visit with every DIE of every compile unit, in section order (the library's walk).
void _ForEachDie(const ELF_FILE* pFile, const std::function<void(DWARF_DIE*)>& Visit) {
  auto Call = [](DWARF_DIE* pDie, const DWARF_DIE*, void* pArg) {
    (*(const std::function<void(DWARF_DIE*)>*)pArg)(pDie);
  };
  YDUMP_WalkDies(pFile, Call, (void*)&Visit);
}

// The unit DIE's DW_AT_low_pc as an address; 0 without one.
U64 _UnitBase(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit) {
  DWARF_DIE* pDie = _dwarf_unit_die_parse(pDebug, pUnit);
  DWARF_ATTR* pAttr = pDie != nullptr ? _dwarf_attr_lookup(pDie, DW_AT_low_pc) : nullptr;
  U64 Base = 0;
  if (pAttr != nullptr && pAttr->Form == DW_FORM_addr) Base = pAttr->Value0.u;
  if (pAttr != nullptr && pAttr->Form >= DW_FORM_addrx1 && pAttr->Form <= DW_FORM_addrx4) {
    Base = pAttr->Value1.u;
  }
  if (pAttr != nullptr && pAttr->Form == DW_FORM_addrx) Base = pAttr->Value1.u;
  free(pAttr);
  _dwarf_die_free(pDie);
  return Base;
}

U64 _Mask(U32 AddressSize) {
  return AddressSize >= 8 ? ~0ull : (1ull << (AddressSize * 8)) - 1;
}

// ---- Ranges -------------------------------------------------------------------------------------

void _PrintRanges(DWARF_DEBUG* pDebug, const LIST_KEY& Key, DWARF_UNIT* pUnit) {
  DWARF_RANGE* paRanges = nullptr;
  U64 Count = 0;
  if (_dwarf_get_ranges(pDebug, pUnit, Key.second, &paRanges, &Count, nullptr) != 0) return;
  U64 Mask = _Mask(pUnit->AddressSize);
  U64 Base = _UnitBase(pDebug, pUnit);
  static const char* const asKind[] = {"pair", "range", "base", "end"};
  for (U64 i = 0; i < Count; ++i) {
    const DWARF_RANGE& r = paRanges[i];
    YDUMP_Printf("%s 0x%" PRIx64 " %s 0x%" PRIx64 " 0x%" PRIx64, Key.first.c_str(), Key.second,
                 r.Kind < 4 ? asKind[r.Kind] : "?", r.Value1, r.Value2);
    if (r.Kind == DWARF_RANGE_BASE) Base = r.Value2;
    U64 Add = r.Kind == DWARF_RANGE_OFFSET_PAIR ? Base : 0;
    if (r.Kind <= DWARF_RANGE_ADDRESS_PAIR) {
      YDUMP_Printf(" 0x%" PRIx64 " 0x%" PRIx64, (Add + r.Value1) & Mask, (Add + r.Value2) & Mask);
    }
    YDUMP_Printf("\n");
  }
}

// ---- Location lists -----------------------------------------------------------------------------

std::string _OpsText(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_LOCDESC* pDesc);

std::string _BytesText(U64 Length, U64 Address) {
  const U8* p = (const U8*)(uintptr_t)Address;
  std::string s = _Format(" %" PRIu64 " bytes:", Length);
  for (U64 i = 0; i < Length; ++i)
    s += _Format(" %02x", p[i]);
  return s;
}

std::string _BlockText(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_LOC& Loc) {
  if (Loc.Op != DW_OP_entry_value && Loc.Op != DW_OP_GNU_entry_value) {
    return _BytesText(Loc.Operand1, Loc.Operand2);
  }
  DWARF_LOCDESC* pNested = nullptr;
  if (_dwarf_loc_fill_locexpr(pDebug, pUnit, &pNested, (const U8*)(uintptr_t)Loc.Operand2,
                              (I32)Loc.Operand1, pUnit->AddressSize) != 0) {
    return " (?)";
  }
  std::string s = " (" + _OpsText(pDebug, pUnit, pNested) + ")";
  _dwarf_locdesc_free(pNested);
  return s;
}

// The operands of one operation, by its operand class.
std::string _OperandText(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_LOC& Loc) {
  U64 a = Loc.Operand1;
  U64 b = Loc.Operand2;
  switch (_dwarf_loc_op_class(Loc.Op)) {
  case OPND_REFUSED:
  case OPND_NONE:
    return "";
  case OPND_ADDR:
  case OPND_REF:
    return _Format(" 0x%" PRIx64, a);
  case OPND_U1:
  case OPND_U2:
  case OPND_U4:
  case OPND_U8:
  case OPND_ULEB:
    return _Format(" %" PRIu64, a);
  case OPND_S1:
  case OPND_S2:
  case OPND_S4:
  case OPND_SLEB:
    return _Format(" %" PRId64, (I64)a);
  case OPND_ULEB_SLEB:
    return _Format(" %" PRIu64 " %" PRId64, a, (I64)b);
  case OPND_ULEB_ULEB:
    return _Format(" %" PRIu64 " %" PRIu64, a, b);
  case OPND_REF_SLEB:
    return _Format(" 0x%" PRIx64 " %" PRId64, a, (I64)b);
  case OPND_BLOCK:
  case OPND_TYPED_CONST:
    return _BlockText(pDebug, pUnit, Loc);
  case OPND_ADDR_INDEX:
    return _Format(" %" PRIu64 " 0x%" PRIx64, a, b);
  case OPND_TYPED_DEREF:
    return _Format(" %" PRIu64 " 0x%" PRIx64, a, b);
  }
  return "";
}

std::string _OpsText(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const DWARF_LOCDESC* pDesc) {
  std::string s;
  for (U16 i = 0; pDesc != nullptr && i < pDesc->NumOps; ++i) {
    const DWARF_LOC& Loc = pDesc->paOps[i];
    const char* sName = nullptr;
    if (!s.empty()) s += "; ";
    s += _dwarf_op_name(Loc.Op, &sName) == 0 ? std::string(sName) : _Format("0x%02x", Loc.Op);
    s += _OperandText(pDebug, pUnit, Loc);
  }
  return s.empty() ? "-" : s;
}

// One list entry; in ".debug_loc" the base-address and closing entries have their own lines.
void _PrintLocEntry(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, const LIST_KEY& Key,
                    const DWARF_LOCDESC* pDesc) {
  YDUMP_Printf("%s 0x%" PRIx64 " ", Key.first.c_str(), Key.second);
  bool IsLoc = Key.first == ".debug_loc";
  if (IsLoc && pDesc->NumOps == 0 && pDesc->LowPC == _Mask(pUnit->AddressSize)) {
    YDUMP_Printf("base 0x%" PRIx64 "\n", pDesc->HighPC);
  } else if (IsLoc && pDesc->NumOps == 0 && pDesc->LowPC == 0 && pDesc->HighPC == 0) {
    YDUMP_Printf("end\n");
  } else {
    YDUMP_Printf("0x%" PRIx64 " 0x%" PRIx64 " %s\n", pDesc->LowPC, pDesc->HighPC,
                 _OpsText(pDebug, pUnit, pDesc).c_str());
  }
}

// A list named by a location attribute, or no key for a single expression.
bool _LocListKey(const DWARF_ATTR* pAttr, LIST_KEY* pKey) {
  bool V5 = pAttr->pDie->pUnit->Version >= 5;
  switch (pAttr->Form) {
  case DW_FORM_data4:
  case DW_FORM_data8:
    *pKey = {".debug_loc", pAttr->Value0.u};
    return true;
  case DW_FORM_sec_offset:
    *pKey = {V5 ? ".debug_loclists" : ".debug_loc", pAttr->Value0.u};
    return true;
  case DW_FORM_loclistx:
    *pKey = {".debug_loclists", pAttr->Value1.u};
    return true;
  default:
    return false;
  }
}

bool _IsLocAttr(U32 Attr) {
  return Attr == DW_AT_location || Attr == DW_AT_string_length || Attr == DW_AT_return_addr ||
         Attr == DW_AT_data_member_location || Attr == DW_AT_frame_base || Attr == DW_AT_segment ||
         Attr == DW_AT_static_link || Attr == DW_AT_use_location ||
         Attr == DW_AT_vtable_elem_location;
}

// A list read through dwarf_loclist_n and the unit it was read for.
struct LOC_LIST {
  DWARF_UNIT* pUnit;
  std::vector<DWARF_LOCDESC*> Descs;
};

// ---- Macros -------------------------------------------------------------------------------------

#define YDUMP_X_MACRO_NAME(Name, Code) {Code, #Name},
const struct {
  U8 Code;
  const char* sName;
} _aMacroNames[] = {DWARF_MACRO_LIST(YDUMP_X_MACRO_NAME)};
#undef YDUMP_X_MACRO_NAME

std::string _MacroTypeName(U8 Type, I32 Version) {
  const char* sPrefix = Version == 4 ? "DW_MACINFO_" : "DW_MACRO_";
  if (Version == 4 && Type == DW_MACINFO_vendor_ext) return "DW_MACINFO_vendor_ext";
  for (const auto& Entry : _aMacroNames) {
    if (Entry.Code == Type && (Version == 5 || Type <= DW_MACRO_end_file)) {
      return std::string(sPrefix) + Entry.sName;
    }
  }
  return _Format("%s0x%02x", sPrefix, Type);
}

void _PrintMacro(const DWARF_MACRO& m, I32 Version) {
  if (m.Type == 0) {
    YDUMP_Printf("0x%08x end\n", m.Offset);
    return;
  }
  YDUMP_Printf("0x%08x %s %" PRIu64 " %" PRId64, m.Offset, _MacroTypeName(m.Type, Version).c_str(),
               m.Line, (I64)m.File);
  bool HasText = m.Type == DW_MACRO_define || m.Type == DW_MACRO_undef ||
                 (Version == 5 && m.Type >= DW_MACRO_define_strp && m.Type != DW_MACRO_import &&
                  m.Type != DW_MACRO_import_sup && m.Type < DW_MACRO_lo_user);
  if (HasText) YDUMP_Printf(" %s", m.sText != nullptr ? m.sText : "(null)");
  YDUMP_Printf("\n");
}

// Runs a dump on the file's library handle; what it reads goes with the file.
int _WithHandle(const ELF_FILE* pFile, const std::function<int(DWARF_DEBUG*)>& Dump) {
  return pFile->pDwarf != nullptr ? Dump(pFile->pDwarf) : 1;
}

} // namespace

int YDUMP_DumpRanges(const ELF_FILE* pFile) {
  return _WithHandle(pFile, [pFile](DWARF_DEBUG* pDebug) {
    std::map<LIST_KEY, DWARF_UNIT*> Lists;
    _ForEachDie(pFile, [&](DWARF_DIE* pDie) {
      for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
           pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
        if (pSlot->Attr != DW_AT_ranges) continue;
        DWARF_ATTR* pAttr = _dwarf_attr_decode(pDie, pSlot);
        if (pAttr == nullptr) continue;
        U64 Offset = pAttr->Form == DW_FORM_rnglistx ? pAttr->Value1.u : pAttr->Value0.u;
        const char* sSection = pDie->pUnit->Version >= 5 ? ".debug_rnglists" : ".debug_ranges";
        Lists.emplace(LIST_KEY{sSection, Offset}, pDie->pUnit);
        free(pAttr);
      }
    });
    for (const auto& List : Lists)
      _PrintRanges(pDebug, List.first, List.second);
    return 0;
  });
}

int YDUMP_DumpLoclists(const ELF_FILE* pFile) {
  return _WithHandle(pFile, [pFile](DWARF_DEBUG* pDebug) {
    std::map<LIST_KEY, LOC_LIST> Lists;
    int Result = 0;
    _ForEachDie(pFile, [&](DWARF_DIE* pDie) {
      for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
           pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
        if (!_IsLocAttr(pSlot->Attr)) continue;
        DWARF_ATTR* pAttr = _dwarf_attr_decode(pDie, pSlot);
        LIST_KEY Key;
        if (pAttr != nullptr && _LocListKey(pAttr, &Key) && Lists.count(Key) == 0) {
          DWARF_LOCDESC** papDescs = nullptr;
          I64 Count = 0;
          if (dwarf_loclist_n(pAttr, &papDescs, &Count) == DWARF_RES_OK) {
            Lists[Key] = LOC_LIST{pDie->pUnit, {papDescs, papDescs + Count}};
          } else {
            Result = 1;
          }
        }
        free(pAttr);
      }
    });
    for (const auto& List : Lists) {
      for (const DWARF_LOCDESC* pDesc : List.second.Descs) {
        _PrintLocEntry(pDebug, List.second.pUnit, List.first, pDesc);
      }
    }
    return Result;
  });
}

int YDUMP_DumpMacros(const ELF_FILE* pFile) {
  return _WithHandle(pFile, [](DWARF_DEBUG* pDebug) {
    // A file without macro sections has no macros: nothing to print, and no error.
    if (_dwarf_get_section(pDebug, DWARF_SECT_DEBUG_MACINFO) == nullptr &&
        _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_MACRO) == nullptr) {
      return 0;
    }
    if (_dwarf_macinfo_init(pDebug) != 0) return 1;
    U64 NumSets = 0;
    DWARF_MACRO_SET* const* papSets = _dwarf_macinfo_sets(pDebug, &NumSets);
    for (U64 i = 0; i < NumSets; ++i) {
      YDUMP_Printf("unit\n");
      for (U64 j = 0; j < papSets[i]->NumMacros; ++j) {
        _PrintMacro(papSets[i]->paMacros[j], pDebug->MacroVersion);
      }
    }
    return 0;
  });
}
