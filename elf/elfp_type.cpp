// ELF parser, what a DIE shows: its name, the C text of its type, byte sizes, array layouts,
// bit-field offsets, address ranges and the source file of a file attribute.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "core/print.h"
#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/dwarf/dwarf_ranges.h"
#include "elf/elfmsg.h"
#include "elf/elfp_die.h"
#include "elf/elfp_priv.h"

U32 ELFP_ConfigFlags = 0;

// The text an outermost type walk makes from a type DIE on, after a first DIE that adds nothing
// (a variable, parameter or member), by the type DIE's key. Many parameters and variables share
// a type; a walk that stopped at a bound is not kept, so that each such walk warns again.
struct ELFP_TYPE_TEXTS {
  std::unordered_map<U64, std::string> Texts;
};

namespace {

const I32 MAX_NAME_DEPTH = 4;         // relatives followed for a name
const I32 MAX_TYPE_CHAIN = 25;        // DIEs of one type text
const size_t MAX_TYPE_TEXT = 511;     // characters of a type text
const I32 TYPE_BUF_SIZE = 512;        // buffer of one type text
const U64 MAX_SYMBOL_SIZE = 10000000; // largest code-range size taken as a symbol size

// Type walks under way (ELFP_TYPE_NEST), and what the outermost one met.
I32 _TypeNesting = 0;          // levels active now
bool _bTypeWalkFailed = false; // a level went past the bound: every level gives up
bool _bTypeWalkWarned = false; // warning 44 was sent for this outermost walk
U64 _NumWalkLimits = 0;        // times any walk stopped at a bound (chain or nesting)
bool _bTypeTextCache = true;   // ELFP_TYPE_TEXTS is used

char _acNameBuf[ELF_NAME_BUF_SIZE];    // _ELFP_GetDieName
char _acSrcFileBuf[ELF_NAME_BUF_SIZE]; // ELFP_GetDieSrcFileName: the result
char _acSrcPathBuf[ELF_NAME_BUF_SIZE]; // ELFP_GetDieSrcFileName: a joined path

// The state of one type text while the walk builds it right to left.
struct TYPE_TEXT {
  std::string Text;    // T
  std::string Prefix;  // "const " or "volatile "
  std::string Suffix;  // "restrict"
  std::string Typedef; // the typedef name remembered last
  bool Stop;           // the walk ends after this DIE
};

void _Prepend(TYPE_TEXT* pT, const std::string& Part) {
  pT->Text = Part + pT->Text;
  if (pT->Text.size() > MAX_TYPE_TEXT) pT->Text.resize(MAX_TYPE_TEXT);
}

// The element counts of the array's subrange children, "[a][b]".
std::string _Dims(DWARF_DIE* pArray) {
  std::string Dims;
  for (DWARF_DIE* pChild = _ELFP_GetFirstChild(pArray); pChild != nullptr;
       pChild = _ELFP_GetNextSibling(pChild, _ELFP_DieIsInfo(pChild))) {
    U64 Tag = _ELFP_DieTag(pChild);
    if (Tag != DW_TAG_subrange_type && Tag != DW_TAG_generic_subrange) continue;
    U8 Found = 0;
    U64 Rank =
        Tag == DW_TAG_generic_subrange ? _ELFP_GetDieAttrNumber(pChild, DW_AT_rank, &Found) : 1;
    std::string Count = std::to_string(_ELFP_GetSubrangeCount(pChild));
    for (U64 i = 0; i < Rank && Dims.size() <= MAX_TYPE_TEXT; ++i)
      Dims += "[" + Count + "]";
  }
  return Dims;
}

// "(a, b)" of the parameters of a function or function type that are not artificial.
std::string _Params(DWARF_DIE* pFunc) {
  std::string Params;
  char acBuf[TYPE_BUF_SIZE];
  for (DWARF_DIE* pChild = _ELFP_GetFirstChild(pFunc); pChild != nullptr;
       pChild = _ELFP_GetNextSibling(pChild, _ELFP_DieIsInfo(pChild))) {
    if (_ELFP_DieTag(pChild) != DW_TAG_formal_parameter) continue;
    if (_ELFP_GetOwnFlag(pChild, DW_AT_artificial)) continue;
    if (!Params.empty()) Params += ", ";
    _ELFP_FormatTypeName(pChild, acBuf, sizeof(acBuf), 1);
    Params += acBuf;
    if (Params.size() > MAX_TYPE_TEXT) {
      _ELFP_FreeDie(pChild); // the walk no longer frees it
      break;
    }
  }
  return "(" + Params + ")";
}

// Changes the text by one DIE of the type chain.
void _ApplyTag(TYPE_TEXT* pT, DWARF_DIE* pDie) {
  const char* sName = nullptr;
  switch (_ELFP_DieTag(pDie)) {
  case DW_TAG_array_type:
    _Prepend(pT, _Dims(pDie));
    break;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
  case DW_TAG_enumeration_type:
    sName = _ELFP_GetDieName(pDie, 0);
    _Prepend(pT, sName != nullptr ? std::string(sName) : pT->Typedef);
    _Prepend(pT, std::string(_ELFP_GetTypeKeyword(pDie)) + (pT->Text.empty() ? "" : " "));
    pT->Stop = _ELFP_DieTag(pDie) == DW_TAG_enumeration_type;
    break;
  case DW_TAG_pointer_type:
    _Prepend(pT, "*");
    break;
  case DW_TAG_reference_type:
    _Prepend(pT, "&");
    break;
  case DW_TAG_subroutine_type:
  case DW_TAG_subprogram:
  case DW_TAG_inlined_subroutine:
    _Prepend(pT, _Params(pDie));
    if (_ELFP_FindSlot(pDie, DW_AT_type) == nullptr) {
      _Prepend(pT, "void");
      pT->Stop = true;
    }
    break;
  case DW_TAG_typedef:
    sName = _ELFP_GetDieName(pDie, 0);
    pT->Typedef = sName != nullptr ? sName : "";
    break;
  case DW_TAG_base_type:
  case DW_TAG_unspecified_type:
    sName = _ELFP_GetDieName(pDie, 0);
    if (sName != nullptr) _Prepend(pT, sName);
    break;
  case DW_TAG_const_type:
    pT->Prefix = "const ";
    break;
  case DW_TAG_volatile_type:
    pT->Prefix = "volatile ";
    break;
  case DW_TAG_restrict_type:
    pT->Suffix = "restrict";
    break;
  default:
    break;
  }
}

// The DW_AT_type target of a transient or registered DIE.
DWARF_DIE* _TypeOf(DWARF_DIE* pDie) {
  return _ELFP_GetRefDie(pDie, DW_AT_type);
}

// Reads DW_AT_low_pc or DW_AT_high_pc in an address or constant form; *pIsConst tells which.
bool _ReadPc(DWARF_DIE* pDie, U16 Attr, U64* pValue, bool* pIsConst) {
  U8 Found = 0;
  DWARF_ATTR Pc;
  if (!_ELFP_FindAttrInto(pDie, Attr, &Pc, &Found, 0)) return false;
  *pIsConst = Pc.Form != DW_FORM_addr && Pc.Form != DW_FORM_addrx &&
              !(Pc.Form >= DW_FORM_addrx1 && Pc.Form <= DW_FORM_addrx4);
  *pValue = _ELFP_AttrValue(&Pc, &Found);
  if (!Found) *pValue = ~0ull;
  return true;
}

U64 _OwnNumber(DWARF_DIE* pDie, U16 Attr, U8* pFound) {
  return _ELFP_GetDieAttrNumber(pDie, Attr, pFound);
}

// The bit offset by the numbering convention of the enclosing type's first member.
U64 _BitOffsetByFirstMember(DWARF_DIE* pDie, U64 Unit, U64 Bits, bool BigEndian) {
  U8 Found = 0;
  U64 Off = _OwnNumber(pDie, DW_AT_data_bit_offset, &Found);
  U64 b = 0;
  if (!Found) {
    Off = _OwnNumber(pDie, DW_AT_bit_offset, &Found);
    if (!Found) return 0;
    b = BigEndian ? 0 : 1;
  }
  U64 c = 1;
  DWARF_DIE* pParent = ELFP_DieGetParent(pDie);
  DWARF_DIE* pFirst = pParent != nullptr ? _ELFP_GetFirstChild(pParent) : nullptr;
  if (pFirst != nullptr) {
    b = _OwnNumber(pFirst, DW_AT_data_bit_offset, &Found);
    if (!Found) b = _OwnNumber(pFirst, DW_AT_bit_offset, &Found);
    c = ELFP_GetDieBitSize(pFirst);
    _ELFP_FreeDie(pFirst);
  }
  if (BigEndian == (b == 0)) {
    if (Bits != 0) Off = (Unit * 8 < Off + Bits ? 32 : Unit * 8) - Bits - Off;
  } else {
    Off = Off + Unit * 8 - c - b;
  }
  return Found ? Off : 0;
}

void _WarnTypeWalk() {
  ++_NumWalkLimits;
  if (_TypeNesting > 0 && _bTypeWalkWarned) return;
  _ELFP_ReportWarning(ELFP_MSG_RECURSION_LIMIT);
  _bTypeWalkWarned = _TypeNesting > 0;
}

// True while a walk has met only DIEs that add nothing to the text.
bool _AddsNothing(const TYPE_TEXT& T) {
  return T.Text.empty() && T.Prefix.empty() && T.Suffix.empty() && T.Typedef.empty();
}

const std::string* _KnownTail(ELF_FILE* pFile, DWARF_DIE* pType) {
  if (pFile == nullptr || pFile->pTypeTexts == nullptr) return nullptr;
  const auto& Texts = pFile->pTypeTexts->Texts;
  const auto It = Texts.find(ELFP_GetDieKey(pType));
  return It != Texts.end() ? &It->second : nullptr;
}

void _KeepTail(ELF_FILE* pFile, DWARF_DIE* pType, const std::string& Text) {
  if (pFile == nullptr) return;
  if (pFile->pTypeTexts == nullptr) pFile->pTypeTexts = new (std::nothrow) ELFP_TYPE_TEXTS;
  if (pFile->pTypeTexts != nullptr) pFile->pTypeTexts->Texts.emplace(ELFP_GetDieKey(pType), Text);
}

} // namespace

// ---- Type walk bounds ---------------------------------------------------------------------------

ELFP_TYPE_NEST::ELFP_TYPE_NEST() {
  if (_TypeNesting++ == 0) {
    _bTypeWalkFailed = false;
    _bTypeWalkWarned = false;
  }
  if (_TypeNesting > ELFP_MAX_TYPE_NESTING && !_bTypeWalkFailed) {
    _bTypeWalkFailed = true;
    _WarnTypeWalk();
  }
  if (_bTypeWalkFailed) ++_NumWalkLimits;
  Ok = !_bTypeWalkFailed;
}

ELFP_TYPE_NEST::~ELFP_TYPE_NEST() {
  --_TypeNesting;
}

void _ELFP_TypeChainTooLong() {
  _WarnTypeWalk();
}

// ---- Names --------------------------------------------------------------------------------------

const char* _ELFP_GetDieName(DWARF_DIE* pDie, I32 Depth) {
  if (pDie == nullptr || Depth > MAX_NAME_DEPTH) return nullptr;
  if (pDie->sName == nullptr) pDie->sName = _ELFP_GetOwnString(pDie, DW_AT_name);
  if (pDie->sName != nullptr) {
    _ELFP_CopyText(_acNameBuf, pDie->sName, sizeof(_acNameBuf));
    return _acNameBuf;
  }
  struct RELATIVE {
    DWARF_DIE* pDie;
    I32 Step;
  };
  const RELATIVE aRelatives[] = {
      {_ELFP_GetRefDie(pDie, DW_AT_abstract_origin), 1},
      {_ELFP_GetRefDie(pDie, DW_AT_specification), 1},
      {ELFP_DieGetDefinition(pDie), 2},
  };
  for (const RELATIVE& r : aRelatives) {
    if (r.pDie == nullptr) continue;
    if (r.pDie->Offset == pDie->Offset) return nullptr;
    const char* sName = _ELFP_GetDieName(r.pDie, Depth + r.Step);
    if (sName != nullptr) return sName;
  }
  return nullptr;
}

const char* _ELFP_GetTypeKeyword(DWARF_DIE* pDie) {
  switch (_ELFP_DieTag(pDie)) {
  case DW_TAG_class_type:
    return "class";
  case DW_TAG_enumeration_type:
    return "enum";
  case DW_TAG_pointer_type:
    return "*";
  case DW_TAG_reference_type:
    return "&";
  case DW_TAG_structure_type:
    return "struct";
  case DW_TAG_union_type:
    return "union";
  case DW_TAG_const_type:
    return "const";
  case DW_TAG_volatile_type:
    return "volatile";
  case DW_TAG_restrict_type:
    return "restrict";
  case DW_TAG_atomic_type:
    return "_Atomic";
  default:
    return nullptr;
  }
}

// ---- Type texts ---------------------------------------------------------------------------------

I32 _ELFP_FormatTypeName(DWARF_DIE* pDie, char* sBuf, I32 BufSize, U8 InsideFunction) {
  if (pDie == nullptr || sBuf == nullptr || BufSize <= 0) return -1;
  sBuf[0] = '\0';
  ELFP_TYPE_NEST Nest; // a parameter's text nests in its function's
  if (!Nest.Ok) return 0;
  TYPE_TEXT T = {};
  // An outermost walk whose first DIE adds nothing goes on from its type as any other such walk
  // from that type: the rest of the text is kept per type DIE.
  const bool Outermost = _TypeNesting == 1 && _bTypeTextCache;
  ELF_FILE* pFile = nullptr;
  DWARF_DIE* pKeyDie = nullptr;
  const std::string* pKnown = nullptr;
  const U64 LimitsBefore = _NumWalkLimits;
  DWARF_DIE* pCur = pDie;
  for (I32 n = 0; pCur != nullptr && !T.Stop; ++n) {
    if (n == MAX_TYPE_CHAIN) {
      _ELFP_TypeChainTooLong();
      break;
    }
    _ApplyTag(&T, pCur);
    if (T.Stop) break;
    pCur = _TypeOf(pCur);
    if (n == 0 && Outermost && pCur != nullptr && _AddsNothing(T)) {
      pFile = _ELFP_FileOfDie(pCur);
      pKeyDie = pCur;
      pKnown = _KnownTail(pFile, pCur);
      if (pKnown != nullptr) break;
    }
  }
  std::string Text;
  if (pKnown != nullptr) {
    Text = *pKnown;
  } else {
    if (!T.Text.empty() && T.Text[0] == '*') T.Prefix += "void";
    Text = T.Prefix + T.Text;
    if (!T.Suffix.empty()) Text += " " + T.Suffix;
    if (pKeyDie != nullptr && _NumWalkLimits == LimitsBefore) _KeepTail(pFile, pKeyDie, Text);
  }
  if (!InsideFunction && _ELFP_IsStatic(pDie)) Text = "static " + Text;
  if (!InsideFunction && _ELFP_GetVirtuality(pDie) != 0) Text = "virtual " + Text;
  _ELFP_CopyText(sBuf, Text.c_str(), BufSize);
  return 0;
}

void _ELFP_FreeTypeTexts(ELF_FILE* pFile) {
  delete pFile->pTypeTexts;
  pFile->pTypeTexts = nullptr;
}

void _ELFP_SetTypeTextCache(bool On) {
  _bTypeTextCache = On;
}

U64 _ELFP_NumTypeTexts(const ELF_FILE* pFile) {
  return pFile != nullptr && pFile->pTypeTexts != nullptr ? pFile->pTypeTexts->Texts.size() : 0;
}

const char* ELFP_GetDieTypeName(DWARF_DIE* pDie) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  ELF_DIE_INFO* pInfo = pFile != nullptr ? ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pDie)) : nullptr;
  ELF_DIE_EXTRA* pExtra = pInfo != nullptr ? _ELFP_GetDieExtra(pFile, pInfo) : nullptr;
  if (pExtra == nullptr) return "";
  if (pExtra->sTypeName != nullptr) return pExtra->sTypeName;
  char acBuf[TYPE_BUF_SIZE];
  acBuf[0] = '\0';
  _ELFP_FormatTypeName(pDie, acBuf, sizeof(acBuf), 0);
  char* sCopy = (char*)_ELFP_Alloc(pFile, strlen(acBuf) + 1);
  if (sCopy == nullptr) return "";
  memcpy(sCopy, acBuf, strlen(acBuf) + 1);
  pExtra->sTypeName = sCopy;
  return sCopy;
}

// ---- Sizes --------------------------------------------------------------------------------------

U64 _ELFP_GetDieOwnByteSize(DWARF_DIE* pDie) {
  U8 Found = 0;
  U64 Size = _OwnNumber(pDie, DW_AT_byte_size, &Found);
  if (Found) return Size;
  U64 Bits = _OwnNumber(pDie, DW_AT_bit_size, &Found);
  return Found ? Bits / 8 : 0;
}

U64 _ELFP_GetTypeByteSize(DWARF_DIE* pDie) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return 0;
  U64 Tag = _ELFP_DieTag(pDie);
  if (Tag == DW_TAG_pointer_type || Tag == DW_TAG_reference_type) {
    return _ELFP_DwarfGetPointerSize(pFile);
  }
  if (Tag == DW_TAG_array_type) {
    ELF_ARRAY_INFO Info;
    ELFP_GetArrayInfo(&Info, pDie);
    return Info.TotalSize;
  }
  return _ELFP_GetDieOwnByteSize(pDie);
}

U64 ELFP_GetDieByteSize(DWARF_DIE* pDie) {
  if (_ELFP_FileOfDie(pDie) == nullptr) return 0;
  ELFP_TYPE_NEST Nest; // the chain's array sizes nest in this walk
  if (!Nest.Ok) return 0;
  U64 Size = _ELFP_GetTypeByteSize(pDie);
  DWARF_DIE* pCur = pDie;
  for (I32 n = 0; Size == 0; ++n) {
    pCur = _TypeOf(pCur);
    if (pCur == nullptr) break;
    if (n == MAX_TYPE_CHAIN) {
      _ELFP_TypeChainTooLong();
      break;
    }
    Size = _ELFP_GetTypeByteSize(pCur);
  }
  if (Size != 0) return Size;
  U64 aRange[2] = {0, 0};
  if (_ELFP_GetDieAddrRange(pDie, 1, &aRange[0], &aRange[1]) == 0 &&
      _ELFP_GetDieRanges(pDie, 1, aRange) == 0) {
    return 0;
  }
  Size = aRange[1] - aRange[0];
  if (_ELFP_DieTag(pDie) != DW_TAG_compile_unit && Size > MAX_SYMBOL_SIZE) {
    _ELFP_ReportSizeCheckFailed(&Size, aRange[0]);
  }
  return Size;
}

void ELFP_GetArrayInfo(ELF_ARRAY_INFO* pInfo, DWARF_DIE* pDie) {
  if (pInfo == nullptr) return;
  *pInfo = {};
  if (_ELFP_FileOfDie(pDie) == nullptr || _ELFP_DieTag(pDie) != DW_TAG_array_type) return;
  ELFP_TYPE_NEST Nest; // the element's size may be an array's
  if (!Nest.Ok) return;
  pInfo->NumElems = 1;
  DWARF_DIE* pChild = _ELFP_GetFirstChild(pDie);
  while (pChild != nullptr && pInfo->NumDims < ELF_MAX_ARRAY_DIMS) {
    U64 Tag = _ELFP_DieTag(pChild);
    U8 Found = 0;
    if (Tag == DW_TAG_subrange_type) {
      U32 Count = _ELFP_GetSubrangeCount(pChild);
      pInfo->aDims[pInfo->NumDims++] = Count;
      pInfo->NumElems *= Count;
    } else if (Tag == DW_TAG_generic_subrange) {
      U64 Rank = _ELFP_GetDieAttrNumber(pChild, DW_AT_rank, &Found);
      U32 Count = _ELFP_GetSubrangeCount(pChild);
      if (Found && Rank < ELF_MAX_ARRAY_DIMS) {
        pInfo->NumDims = Rank;
        for (U64 i = 0; i < Rank; ++i) {
          pInfo->aDims[i] = Count;
          pInfo->NumElems *= Count;
        }
      }
    }
    pChild = _ELFP_GetNextSibling(pChild, _ELFP_DieIsInfo(pChild));
  }
  _ELFP_FreeDie(pChild);
  if (pInfo->NumDims == 0) pInfo->NumElems = 0;
  pInfo->ElemSize = ELFP_GetDieByteSize(ELFP_DieGetType(pDie, 0));
  pInfo->TotalSize = pInfo->NumElems * pInfo->ElemSize;
}

U64 ELFP_GetDieBitSize(DWARF_DIE* pDie) {
  U8 Found = 0;
  U64 Bits = _OwnNumber(pDie, DW_AT_bit_size, &Found);
  return Found ? Bits : 0;
}

U64 ELFP_GetDieBitOffset(DWARF_DIE* pDie) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return 0;
  bool BigEndian = _ELFP_IsBigEndian(pFile);
  U64 Unit = _ELFP_GetDieOwnByteSize(pDie);
  if (Unit == 0) Unit = _ELFP_GetTypeByteSize(ELFP_DieGetParent(pDie));
  U64 Bits = ELFP_GetDieBitSize(pDie);
  if (ELFP_ConfigFlags & 1) return _BitOffsetByFirstMember(pDie, Unit, Bits, BigEndian);
  U8 Found = 0;
  U64 Off = _OwnNumber(pDie, DW_AT_data_bit_offset, &Found);
  if (Found && !BigEndian) return Off;
  if (!Found) Off = _OwnNumber(pDie, DW_AT_bit_offset, &Found);
  if (!Found) Off = 0;
  if (Bits == 0) return Off;
  return Unit * 8 < Off + Bits ? 32 - Bits - Off : Unit * 8 - Bits - Off;
}

// ---- Address ranges -----------------------------------------------------------------------------

I32 _ELFP_GetDieAddrRange(DWARF_DIE* pDie, I32 Max, U64* pStart, U64* pEnd) {
  U64 Low = 0, High = 0;
  bool IsConst = false;
  if (!_ReadPc(pDie, DW_AT_low_pc, &Low, &IsConst)) return 0;
  if (!_ReadPc(pDie, DW_AT_high_pc, &High, &IsConst)) return 0;
  if (IsConst) High = High == ~0ull ? 0 : Low + High;
  if (Low >= High) return 0;
  if (Max > 0 && pStart != nullptr && pEnd != nullptr) {
    *pStart = Low;
    *pEnd = High;
  }
  return 1;
}

I32 _ELFP_GetDieRanges(DWARF_DIE* pDie, I32 Max, U64* paRanges) {
  U8 Found = 0;
  DWARF_ATTR Ranges;
  if (!_ELFP_GetOwnAttrInto(pDie, DW_AT_ranges, &Ranges, &Found)) return 0;
  U64 Offset = Ranges.Form == DW_FORM_rnglistx ? Ranges.Value1.u : Ranges.Value0.u;
  if (_dwarf_die_debug(pDie) == nullptr || pDie->pUnit == nullptr) {
    _dwarf_report_lib_error(nullptr, DWARF_ERR_ARGUMENT, "dwarf_get_ranges", 0);
    return 0;
  }
  DWARF_RANGE* paEntries = nullptr;
  U64 Count = 0, Bytes = 0;
  if (_dwarf_get_ranges(_dwarf_die_debug(pDie), pDie->pUnit, Offset, &paEntries, &Count, &Bytes) !=
      0) {
    return 0;
  }
  U64 Base = _ELFP_GetUnitLowPC(pDie);
  if (Base == ~0ull) Base = 0;
  I32 NumValid = 0;
  for (U64 i = 0; i < Count; ++i) {
    const DWARF_RANGE& r = paEntries[i];
    U64 Start = 0, End = 0;
    if (r.Kind == DWARF_RANGE_BASE) {
      Base = r.Value2;
      continue;
    }
    if (r.Kind == DWARF_RANGE_OFFSET_PAIR) {
      Start = Base + r.Value1;
      End = Base + r.Value2;
    } else if (r.Kind == DWARF_RANGE_ADDRESS_PAIR) {
      Start = r.Value1;
      End = r.Value2;
    } else {
      continue;
    }
    if (End < Start || Start == 0 || End == 0) continue;
    if (NumValid < Max && paRanges != nullptr) {
      paRanges[2 * NumValid] = Start;
      paRanges[2 * NumValid + 1] = End;
    }
    ++NumValid;
  }
  return NumValid;
}

// ---- Source files -------------------------------------------------------------------------------

I32 _ELFP_IsRelativePath(const char* sPath) {
  if (sPath == nullptr) return 1;
  if (sPath[0] == '.') return 1;
  const char* p = sPath;
  while (*p == ' ' || *p == '\t')
    ++p;
  bool Letter = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_';
  if (Letter && p[1] == ':') return 0;
  return (sPath[0] == '\\' || sPath[0] == '/') ? 0 : 1;
}

const char* ELFP_GetDieSrcFileName(DWARF_DIE* pDie, U16 Attr) {
  _acSrcFileBuf[0] = '\0';
  _acSrcPathBuf[0] = '\0';
  DWARF_DIE* pUnitDie = ELFP_GetCompileUnitDie(pDie);
  if (pUnitDie == nullptr) return _acSrcFileBuf;
  U8 Found = 0;
  I64 n = (I64)ELFP_GetDieAttrUInt(pDie, Attr, &Found);
  const char** pasFiles = nullptr;
  I64 NumFiles = 0;
  if (_ELFP_FindSlot(pUnitDie, DW_AT_stmt_list) != nullptr &&
      dwarf_srcfiles(pUnitDie, &pasFiles, &NumFiles) != DWARF_RES_OK) {
    NumFiles = 0;
  }
  // File numbers count from 1 up to version 4 and from 0 in version 5 of the line table that
  // lists the files; a version 5 unit may come with an older line table.
  const DWARF_LINEINFO* pLines = pUnitDie->pUnit != nullptr ? pUnitDie->pUnit->pLineInfo : nullptr;
  const U16 FileVersion = pLines != nullptr && NumFiles > 0 ? pLines->Version
                          : pUnitDie->pUnit != nullptr      ? pUnitDie->pUnit->Version
                                                            : 5;
  if (!Found)
    n = -1;
  else if (FileVersion < 5)
    n -= 1;
  if (n >= 0 && n < NumFiles && pasFiles[n] != nullptr && pasFiles[n][0] != '\0') {
    _ELFP_CopyText(_acSrcFileBuf, pasFiles[n], ELF_NAME_BUF_SIZE - 1);
    return _acSrcFileBuf;
  }
  const char* sName = _ELFP_GetDieName(pUnitDie, 0);
  if (sName == nullptr || sName[0] == '\0') return _acSrcFileBuf;
  _ELFP_CopyText(_acSrcFileBuf, sName, sizeof(_acSrcFileBuf));
  if (!_ELFP_IsRelativePath(_acSrcFileBuf)) return _acSrcFileBuf;
  const char* sDir = _ELFP_GetOwnString(pUnitDie, DW_AT_comp_dir);
  if (sDir == nullptr || _ELFP_IsRelativePath(sDir)) return _acSrcFileBuf;
  PRINT_Format(_acSrcPathBuf, sizeof(_acSrcPathBuf), "%s/%s", sDir, _acSrcFileBuf);
  return _acSrcPathBuf;
}
