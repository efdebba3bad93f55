// ELF parser, DIE attributes and relations: attribute values with inheritance, links between
// declarations, definitions, abstract origins and parents, upward searches over the side
// records, and the accessors that the symbol database applies to handles.

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf.h"
#include "elf/elfmsg.h"
#include "elf/elfp_die.h"
#include "elf/elfp_priv.h"

namespace {

const I32 MAX_INHERIT_DEPTH = 5;      // abstract-origin steps of an attribute look-up
const I32 MAX_UPWARD_DEPTH = 1000;    // steps of an upward search
const I32 MAX_DEFINITION_DEPTH = 20;  // definition steps of a member count
const U64 MAX_CONST_BLOCK = 10000000; // bytes of a block constant value

// The shared buffer of ELFP_GetDieBlockAttr.
U8* _pBlockBuf = nullptr;

// An upward search warned about its step limit: once per search, which starts at depth 0.
bool _bUpwardWarned = false;

// Reference-like forms that dwarf_global_formref reads.
bool _IsRefForm(U32 Form) {
  switch (Form) {
  case DW_FORM_ref_addr:
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
  case DW_FORM_ref_udata:
    return true;
  default:
    return false;
  }
}

bool _IsBlockForm(U32 Form) {
  return Form == DW_FORM_block1 || Form == DW_FORM_block2 || Form == DW_FORM_block4 ||
         Form == DW_FORM_block;
}

// The value of a decoded attribute by the form rules of ELFP_GetDieAttrUInt.
U64 _AttrValue(const DWARF_ATTR* pAttr, U8* pFound) {
  U32 Form = pAttr->Form;
  U64 Value = 0;
  I64 Signed = 0;
  U32 Ref = 0;
  *pFound = 1;
  // The tests run in order, and a reader that fails lets the form fall through to the later
  // groups. *pFound is set up front, so the successful returns need not touch it.
  if (_dwarf_form_is_address(Form) && dwarf_formaddr(pAttr, &Value) == DWARF_RES_OK) return Value;
  bool UData = _dwarf_form_is_unsigned(Form) || _dwarf_form_is_index(Form);
  if (UData && dwarf_formudata(pAttr, &Value) == DWARF_RES_OK) return Value;
  if (_dwarf_form_is_signed_const(Form)) {
    // A negative constant is sign-extended to 64 bits, so -2 comes back as 0xFFFFFFFFFFFFFFFE and
    // a caller has to cast it to get the sign back.
    if (dwarf_formsdata(pAttr, &Signed) == DWARF_RES_OK) return (U64)Signed;
  }
  if (Form == DW_FORM_flag || Form == DW_FORM_flag_present) return pAttr->Value0.u != 0 ? 1 : 0;
  // Unit-relative references are turned into section offsets here, so callers can pass the result
  // straight to ELFP_FindDie.
  if (_IsRefForm(Form) && dwarf_global_formref(pAttr, &Ref) == DWARF_RES_OK) {
    return (U64)(I64)(I32)Ref;
  }
  *pFound = 0;
  // Reached by forms outside these groups and by values whose reader failed. The 0 means nothing
  // by itself; *pFound tells it from a real zero.
  return 0;
}

// The relative's own attribute into *pOut, when the relative is another DIE.
bool _OwnOf(DWARF_DIE* pRelative, const DWARF_DIE* pDie, U16 Attr, DWARF_ATTR* pOut, U8* pFound) {
  // *pFound is left as it was on this exit, so the caller must have cleared it. Reading just the
  // relative's own attribute keeps a declaration and its definition from asking each other in a
  // circle.
  if (pRelative == nullptr || pRelative == pDie || pRelative->Offset == pDie->Offset) {
    return false;
  }
  return _ELFP_GetOwnAttrInto(pRelative, Attr, pOut, pFound);
}

bool _IsLinkAttr(U16 Attr) {
  // These attributes are what the relatives are found by. Inheriting them would make
  // _ELFP_FindAttrInto call _ELFP_GetRefDie or _ELFP_FindNamespaceExt, which ask for the same
  // attribute again at depth 0, without end.
  return Attr == DW_AT_abstract_origin || Attr == DW_AT_declaration ||
         Attr == DW_AT_specification || Attr == DW_AT_extension;
}

// The registered DIE of a list entry of the DIE's side record.
DWARF_DIE* _ListItem(DWARF_DIE* pDie, ELF_DIE_LIST List, U32 Index) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return nullptr;
  const VEC_U64* pVec = ELFP_DieList(ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pDie)), List);
  if (pVec == nullptr || Index >= pVec->NumItems) return nullptr;
  // List entries are complete keys, with the section already in them, so they go to the index
  // without _ELFP_MakeDieKey.
  return _ELFP_GetIndexedDie(pFile, pVec->paItems[Index]);
}

// The DIE at a link offset of a side record, or the DIE itself when the link names it.
DWARF_DIE* _LinkedDie(DWARF_DIE* pDie, U32 Offset) {
  // Offset 0 stands for no link. A link is looked up in the DIE's own section, and one that names
  // the DIE returns pDie, so callers must be ready to get their own argument back.
  if (Offset == 0) return nullptr;
  if (Offset == pDie->Offset) return pDie;
  return ELFP_FindDie(_ELFP_FileOfDie(pDie), Offset, _ELFP_DieIsInfo(pDie));
}

ELF_DIE_INFO* _InfoOf(DWARF_DIE* pDie) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  return pFile != nullptr ? ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pDie)) : nullptr;
}

const char* _OwnName(DWARF_DIE* pDie) {
  // The name is not inherited: inheritance looks for a declaration through _ByName, which needs
  // this name first, so an inheriting look-up would go round in a circle.
  return pDie->sName != nullptr ? pDie->sName : _ELFP_GetOwnString(pDie, DW_AT_name);
}

// The registered DIE indexed under the DIE's own name and tag with the declaration flag.
DWARF_DIE* _ByName(DWARF_DIE* pDie, U8 IsDecl) {
  const char* sName = _OwnName(pDie);
  if (sName == nullptr) return nullptr;
  return _ELFP_FindNamedDie(_ELFP_FileOfDie(pDie), sName, _ELFP_DieTag(pDie), IsDecl);
}

// One step of the scope search: the longest path found and the offsets along it.
struct SCOPE_SEARCH {
  ELF_FILE* pFile;              // file of the DIE
  U8 IsInfo;                    // section of the DIE
  I32 Longest;                  // longest path length so far, -1 before any
  U64 aOffsets[ELF_MAX_SCOPES]; // scope offsets of the longest path, innermost first
};

U64 _OriginOffset(ELF_FILE* pFile, U64 Offset, U8 IsInfo) {
  DWARF_DIE* pDie = _ELFP_GetIndexedDie(pFile, _ELFP_MakeDieKey(Offset, IsInfo));
  if (pDie == nullptr) return 0;
  U8 Found = 0;
  // The origin is a link attribute, so this reads the DIE's own value and starts no search through
  // relatives.
  U64 Value = ELFP_GetDieAttrUInt(pDie, DW_AT_abstract_origin, &Found);
  return Found ? Value : 0;
}

// Follows the parent, declaration and origin links of a DIE and keeps the path with the most
// scopes. Level counts parent steps, while Depth counts every link and so ends paths that run in a
// circle. Returns true when a new longest path was found below this DIE, which tells the callers
// on the way back to record their offsets.
bool _ScopeStep(SCOPE_SEARCH* pS, U64 Offset, I32 Level, I32 Depth) {
  if (Offset == 0 || Depth >= ELF_MAX_SCOPES) {
    // Level is one past the last DIE here. For a DIE inside A inside B the end is reached at level
    // 3, which gives a length of 2. A path of equal length is refused, so the first one found
    // stays, and parents are tried first.
    if (Level - 1 <= pS->Longest) return false;
    pS->Longest = Level - 1;
    return true;
  }
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(pS->pFile, _ELFP_MakeDieKey(Offset, pS->IsInfo));
  U64 Parent = pInfo != nullptr ? pInfo->ParentOffset : 0;
  U64 Decl = ELFP_DieDeclOffset(pInfo);
  bool Found = _ScopeStep(pS, Parent, Level + 1, Depth + 1);
  // A declaration or origin is the same entity seen elsewhere, not a scope around it, so Level
  // stays the same. The |= form runs each branch even after an earlier one succeeded, since a
  // later one may be longer.
  if (Decl != 0 && Decl != Offset) Found |= _ScopeStep(pS, Decl, Level, Depth + 1);
  U64 Origin = _OriginOffset(pS->pFile, Offset, pS->IsInfo);
  if (Origin != 0 && Origin != Offset) Found |= _ScopeStep(pS, Origin, Level, Depth + 1);
  // Slots are filled while the recursion unwinds, with level 1 in slot 0; the starting DIE at
  // level 0 gets none. When a path goes through a declaration of the same level, this DIE writes
  // last and takes the slot. A longer path found later overwrites the slots of the shorter one.
  if (Found && Level >= 1 && Level - 1 < ELF_MAX_SCOPES) pS->aOffsets[Level - 1] = Offset;
  return Found;
}

} // namespace

// ---- Attribute readers --------------------------------------------------------------------------

ELF_FILE* _ELFP_FileOfDie(const DWARF_DIE* pDie) {
  // Null from here is the common test for a DIE that cannot be used: no DIE, no debug context, or
  // a user pointer that is not a known file.
  if (pDie == nullptr || _dwarf_die_debug(pDie) == nullptr) return nullptr;
  ELF_FILE* pFile = _dwarf_die_debug(pDie)->pUserData;
  return _ELFP_IsKnown(pFile) ? pFile : nullptr;
}

U8 _ELFP_DieIsInfo(const DWARF_DIE* pDie) {
  // A DIE without a unit counts as one of the info section; 0 stands for the section of the type
  // units.
  return pDie->pUnit == nullptr || pDie->pUnit->IsInfo ? 1 : 0;
}

U64 _ELFP_DieTag(const DWARF_DIE* pDie) {
  // 0xFFFF is returned in place of a tag, so callers may compare the result before they test pDie
  // for null, as _ELFP_GetUnitLowPC does.
  if (pDie == nullptr || _dwarf_die_debug(pDie) == nullptr || pDie->pAbbrev == nullptr)
    return 0xFFFF;
  return pDie->pAbbrev->Tag;
}

const DWARF_ATTR_SLOT* _ELFP_FindSlot(const DWARF_DIE* pDie, U16 Attr) {
  return _dwarf_die_find_slot(pDie, Attr);
}

// The result is allocated and the caller frees it. Null with *pFound set means the attribute is
// there but could not be decoded.
DWARF_ATTR* _ELFP_GetOwnAttr(DWARF_DIE* pDie, U16 Attr, U8* pFound) {
  *pFound = 0;
  const DWARF_ATTR_SLOT* pSlot = _ELFP_FindSlot(pDie, Attr);
  if (pSlot == nullptr || _dwarf_die_debug(pDie) == nullptr) return nullptr;
  *pFound = 1;
  return _dwarf_attr_decode(pDie, pSlot);
}

// Like _ELFP_GetOwnAttr, but fills the caller's structure. False with *pFound set again means
// present but not decoded, and *pOut must not be read then.
bool _ELFP_GetOwnAttrInto(DWARF_DIE* pDie, U16 Attr, DWARF_ATTR* pOut, U8* pFound) {
  *pFound = 0;
  const DWARF_ATTR_SLOT* pSlot = _ELFP_FindSlot(pDie, Attr);
  if (pSlot == nullptr || _dwarf_die_debug(pDie) == nullptr) return false;
  *pFound = 1;
  return _dwarf_attr_decode_into(pDie, pSlot, pOut) == 0;
}

// Looks at the DIE itself first, then at its declaration, its abstract origin and its definition,
// and stops at the first that has the attribute. The origin is searched with its own relatives,
// the others by their own attributes alone. Namespaces take a separate path.
bool _ELFP_FindAttrInto(DWARF_DIE* pDie, U16 Attr, DWARF_ATTR* pOut, U8* pFound, I32 Depth) {
  *pFound = 0;
  // Depth 0 is the DIE asked about, so up to five origin steps are searched and the sixth is
  // refused. This also ends origins that link in a circle.
  if (pDie == nullptr || Depth > MAX_INHERIT_DEPTH) return false;
  bool Decoded = _ELFP_GetOwnAttrInto(pDie, Attr, pOut, pFound);
  // An attribute that is present but not decodable ends the search too: a relative's value does
  // not replace it.
  if (*pFound || _IsLinkAttr(Attr)) return Decoded;
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return false;
  // A namespace asks just the DIE that extends it, and the search ends there whether or not that
  // DIE has the attribute.
  if (_ELFP_DieTag(pDie) == DW_TAG_namespace) {
    I64 Ext = _ELFP_FindNamespaceExt(pFile, pDie->Offset);
    if (Ext < 0) return false;
    U64 Key = CHUNKBUF_GetU64(&pFile->NamespaceExts, Ext);
    return _OwnOf(_ELFP_GetIndexedDie(pFile, Key), pDie, Attr, pOut, pFound);
  }
  Decoded = _OwnOf(ELFP_DieGetDeclaration(pDie), pDie, Attr, pOut, pFound);
  if (*pFound) return Decoded;
  DWARF_DIE* pOrigin = _ELFP_GetRefDie(pDie, DW_AT_abstract_origin);
  if (pOrigin != nullptr && pOrigin != pDie) {
    Decoded = _ELFP_FindAttrInto(pOrigin, Attr, pOut, pFound, Depth + 1);
    if (*pFound) return Decoded;
  }
  // Yields something just for declarations, as ELFP_DieGetDefinition returns null for other DIEs.
  return _OwnOf(ELFP_DieGetDefinition(pDie), pDie, Attr, pOut, pFound);
}

DWARF_ATTR* _ELFP_FindAttr(DWARF_DIE* pDie, U16 Attr, U8* pFound, I32 Depth) {
  DWARF_ATTR Decoded;
  if (!_ELFP_FindAttrInto(pDie, Attr, &Decoded, pFound, Depth)) return nullptr;
  // The decoded attribute lives on this stack frame, so the caller gets a copy.
  return _dwarf_attr_copy(&Decoded);
}

U64 _ELFP_AttrValue(const DWARF_ATTR* pAttr, U8* pFound) {
  return _AttrValue(pAttr, pFound);
}

U64 ELFP_GetDieAttrUInt(DWARF_DIE* pDie, U16 Attr, U8* pFound) {
  U8 Found = 0;
  DWARF_ATTR Decoded;
  const bool Have = _ELFP_FindAttrInto(pDie, Attr, &Decoded, &Found, 0);
  U64 Value = 0;
  // The look-up's flag means present, while the caller's means that a number was read. It is
  // cleared so that a present attribute without a numeric value, or one not decoded, reports not
  // found.
  Found = 0;
  if (Have) Value = _AttrValue(&Decoded, &Found);
  if (pFound != nullptr) *pFound = Found;
  return Found ? Value : 0;
}

// Reads the DIE's own attribute and does not inherit, unlike ELFP_GetDieAttrUInt.
U64 _ELFP_GetDieAttrNumber(DWARF_DIE* pDie, U16 Attr, U8* pFound) {
  *pFound = 0;
  if (_ELFP_FindSlot(pDie, Attr) == nullptr) return 0;
  U64 Value = 0;
  I64 Signed = 0;
  DWARF_ERROR Error = {};
  // The signed reader is tried just when the unsigned one refuses the form. A negative value comes
  // back in two's complement, which _ELFP_GetSubrangeCount relies on.
  if (dwarf_attrval_unsigned(pDie, Attr, &Value, &Error) == DWARF_RES_OK) {
    *pFound = 1;
    return Value;
  }
  if (dwarf_attrval_signed(pDie, Attr, &Signed, &Error) == DWARF_RES_OK) {
    *pFound = 1;
    return (U64)Signed;
  }
  return 0;
}

const char* _ELFP_GetOwnString(DWARF_DIE* pDie, U16 Attr) {
  const char* sText = nullptr;
  if (_ELFP_FindSlot(pDie, Attr) == nullptr) return nullptr;
  return dwarf_attrval_string(pDie, Attr, &sText) == DWARF_RES_OK ? sText : nullptr;
}

bool _ELFP_GetOwnFlag(DWARF_DIE* pDie, U16 Attr) {
  DWARF_ATTR Decoded; // decoded in place: a flag is asked of nearly every DIE
  if (!_dwarf_attr_lookup_into(pDie, Attr, &Decoded)) return false;
  U8 Found = 0;
  // The call stands left of && so that Found is set before it is read.
  return _AttrValue(&Decoded, &Found) != 0 && Found;
}

U32 _ELFP_GetSubrangeCount(DWARF_DIE* pDie) {
  U8 Found = 0;
  DWARF_ATTR* pCount = _ELFP_GetOwnAttr(pDie, DW_AT_count, &Found);
  // A count wins over the bounds. One that is present but gives no number yields 0, without
  // falling back to the bounds.
  if (Found) {
    U64 Value = pCount != nullptr ? _AttrValue(pCount, &Found) : 0;
    free(pCount);
    return (U32)Value;
  }
  U64 Upper = _ELFP_GetDieAttrNumber(pDie, DW_AT_upper_bound, &Found);
  U64 Lower = _ELFP_GetDieAttrNumber(pDie, DW_AT_lower_bound, &Found);
  // An absent lower bound reads as 0, so an upper bound of 9 gives 10 elements. An upper bound of
  // -1 wraps to 0, an empty array.
  return (U32)(Upper - Lower + 1);
}

// Copies a block constant into a buffer shared by all calls: the data is good until the next call,
// which may move or overwrite it, and the caller must not free it. *ppData is left unchanged when
// there is no block, the block is too large or memory runs out, so check the returned size first.
U64 ELFP_GetDieBlockAttr(DWARF_DIE* pDie, const U8** ppData) {
  U8 Found = 0;
  DWARF_ATTR* pAttr = _ELFP_GetOwnAttr(pDie, DW_AT_const_value, &Found);
  U64 Size = 0;
  if (pAttr != nullptr && _IsBlockForm(pAttr->Form) && pAttr->pBlockData != nullptr) {
    Size = pAttr->BlockLength;
    if (Size > MAX_CONST_BLOCK) {
      _ELFP_ReportWarning(ELFP_MSG_CONST_VALUE_SIZE);
      Size = 0;
    } else {
      // At least one byte is asked for, because realloc with size 0 may free the buffer and return
      // null. The result goes to a local first, so the old buffer is kept when the call fails.
      U8* pBuf = (U8*)realloc(_pBlockBuf, Size > 0 ? Size : 1);
      if (pBuf != nullptr) {
        _pBlockBuf = pBuf;
        if (Size > 0) memcpy(_pBlockBuf, pAttr->pBlockData, Size);
        if (ppData != nullptr) *ppData = _pBlockBuf;
      } else {
        Size = 0;
      }
    }
  }
  free(pAttr);
  return Size;
}

// Returns 0 or -1 and leaves the match in pCurrentTypeUnit, which _ELFP_GetRefDie reads right
// after. A failed search leaves that field as it was.
I32 _ELFP_FindTypeUnitBySig(DWARF_DEBUG* pDebug, const U8* pSignature) {
  if (pDebug == nullptr || pSignature == nullptr) return -1;
  // Type units must be loaded before the walk, or the list could be empty and each signature would
  // look unknown.
  if (!pDebug->TypesLoaded) _dwarf_info_load(pDebug, 1, 0);
  for (DWARF_UNIT* pUnit = pDebug->pFirstTypeUnit; pUnit != nullptr; pUnit = pUnit->pNext) {
    if (memcmp(pUnit->aTypeSignature, pSignature, 8) == 0) {
      pDebug->pCurrentTypeUnit = pUnit;
      return 0;
    }
  }
  return -1;
}

// Resolves a reference attribute, inherited if need be, to its DIE. Null covers a missing
// attribute, an unresolved target and a DIE that refers to itself.
DWARF_DIE* _ELFP_GetRefDie(DWARF_DIE* pDie, U16 Attr) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return nullptr;
  U8 Found = 0;
  DWARF_ATTR Decoded;
  if (!_ELFP_FindAttrInto(pDie, Attr, &Decoded, &Found, 0)) return nullptr;
  const DWARF_ATTR* pAttr = &Decoded;
  DWARF_DIE* pTarget = nullptr;
  if (pAttr->Form == DW_FORM_ref_sig8) {
    // The type unit's type offset names the type itself (not a namespace around it).
    if (_ELFP_FindTypeUnitBySig(_dwarf_die_debug(pDie), pAttr->Value1.pBytes) == 0) {
      DWARF_UNIT* pUnit = _dwarf_die_debug(pDie)->pCurrentTypeUnit;
      // The type offset counts from the start of its unit: a unit at 0x400 with type offset 0x25
      // gives 0x425, looked up in the type unit section.
      pTarget = ELFP_FindDie(pFile, pUnit->Offset + pUnit->TypeOffset, 0);
    }
  } else {
    U64 Offset = _AttrValue(pAttr, &Found);
    if (Found && Offset != 0) pTarget = ELFP_FindDie(pFile, Offset, _ELFP_DieIsInfo(pDie));
  }
  // Both offset and section are compared, since the two sections can hold different DIEs at the
  // same offset. Dropping self-references keeps chain walks such as the one in ELFP_DieGetType
  // from standing still.
  if (pTarget != nullptr && pTarget->Offset == pDie->Offset &&
      _ELFP_DieIsInfo(pTarget) == _ELFP_DieIsInfo(pDie)) {
    return nullptr;
  }
  return pTarget;
}

I64 _ELFP_FindNamespaceExt(ELF_FILE* pFile, U64 Offset) {
  if (pFile == nullptr) return -1;
  for (I64 i = 0; i < pFile->NamespaceExts.NumItems; ++i) {
    U64 Key = CHUNKBUF_GetU64(&pFile->NamespaceExts, i);
    DWARF_DIE* pExt = _ELFP_GetIndexedDie(pFile, Key);
    U8 Found = 0;
    // Found is needed beside the comparison: a missing attribute reads as 0 and would otherwise
    // match an Offset of 0. The result is an index into NamespaceExts, not an offset, and the
    // first match wins.
    if (pExt != nullptr && ELFP_GetDieAttrUInt(pExt, DW_AT_extension, &Found) == Offset && Found) {
      return i;
    }
  }
  return -1;
}

// ---- Relations ----------------------------------------------------------------------------------

bool _ELFP_IsDeclaration(DWARF_DIE* pDie) {
  // Presence of the attribute is enough here; its value is not read. A DIE without it still counts
  // when its side record links a definition.
  if (_ELFP_FindSlot(pDie, DW_AT_declaration) != nullptr) return true;
  ELF_DIE_INFO* pInfo = _InfoOf(pDie);
  return ELFP_DieDefOffset(pInfo) != 0;
}

bool _ELFP_IsTypeTag(U64 Tag) {
  // Typedefs and const or volatile qualifiers are left out, which makes ELFP_DieGetType step
  // through them to the type below. Functions count as types.
  switch (Tag) {
  case DW_TAG_array_type:
  case DW_TAG_class_type:
  case DW_TAG_enumeration_type:
  case DW_TAG_pointer_type:
  case DW_TAG_reference_type:
  case DW_TAG_structure_type:
  case DW_TAG_subroutine_type:
  case DW_TAG_union_type:
  case DW_TAG_ptr_to_member_type:
  case DW_TAG_base_type:
  case DW_TAG_subprogram:
  case DW_TAG_unspecified_type:
    return true;
  default:
    return false;
  }
}

DWARF_DIE* ELFP_DieGetDefinition(DWARF_DIE* pDie) {
  if (_ELFP_FileOfDie(pDie) == nullptr || !_ELFP_IsDeclaration(pDie)) return nullptr;
  ELF_DIE_INFO* pInfo = _InfoOf(pDie);
  DWARF_DIE* pDef = pInfo != nullptr ? _LinkedDie(pDie, ELFP_DieDefOffset(pInfo)) : nullptr;
  // The recorded link goes first because it is exact; the name index is the fallback and can match
  // just by name and tag.
  return pDef != nullptr ? pDef : _ByName(pDie, 0);
}

DWARF_DIE* ELFP_DieGetDeclaration(DWARF_DIE* pDie) {
  if (_ELFP_FileOfDie(pDie) == nullptr) return nullptr;
  ELF_DIE_INFO* pInfo = _InfoOf(pDie);
  DWARF_DIE* pDecl = pInfo != nullptr ? _LinkedDie(pDie, ELFP_DieDeclOffset(pInfo)) : nullptr;
  // Any DIE may ask, not just a definition, so the name look-up can return the DIE itself when it
  // is a declaration. Callers compare the result with their argument.
  return pDecl != nullptr ? pDecl : _ByName(pDie, 1);
}

DWARF_DIE* ELFP_DieGetParent(DWARF_DIE* pDie) {
  ELF_DIE_INFO* pInfo = _InfoOf(pDie);
  if (pInfo == nullptr || pInfo->ParentOffset == 0) return nullptr;
  return ELFP_FindDie(_ELFP_FileOfDie(pDie), pInfo->ParentOffset, _ELFP_DieIsInfo(pDie));
}

DWARF_DIE* ELFP_GetCompileUnitDie(DWARF_DIE* pDie) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return nullptr;
  U8 IsInfo = _ELFP_DieIsInfo(pDie);
  // The unit's first DIE is the direct way. The upward search for a compile unit tag runs just
  // when the DIE has no unit or that first DIE is not found.
  if (pDie->pUnit != nullptr) {
    DWARF_DIE* pUnitDie = ELFP_FindDie(pFile, pDie->pUnit->FirstDieOffset, IsInfo);
    if (pUnitDie != nullptr) return pUnitDie;
  }
  U64 Tag = DW_TAG_compile_unit;
  U64 Offset = _ELFP_FindTagUpward(pFile, pDie->Offset, IsInfo, 0, 1, &Tag);
  return Offset != 0 ? ELFP_FindDie(pFile, Offset, IsInfo) : nullptr;
}

U64 _ELFP_GetUnitLowPC(DWARF_DIE* pDie) {
  U64 Tag = _ELFP_DieTag(pDie);
  // ~0 means no address, because 0 can be a real low pc.
  if (pDie == nullptr || Tag == DW_TAG_member) return ~0ull;
  DWARF_DIE* pUnitDie = Tag == DW_TAG_compile_unit ? pDie : ELFP_GetCompileUnitDie(pDie);
  if (pUnitDie == nullptr) return ~0ull;
  U8 Found = 0;
  DWARF_ATTR Decoded;
  const bool Have = _ELFP_GetOwnAttrInto(pUnitDie, DW_AT_low_pc, &Decoded, &Found);
  U64 Value = Have ? _AttrValue(&Decoded, &Found) : 0;
  return (Have && Found) ? Value : ~0ull;
}

// Depth-first search from the DIE at Offset, which is tested itself before its links. Returns the
// offset of the first DIE with one of the Count tags, or 0. Outside callers must pass Depth 0,
// which re-arms the warning.
U64 _ELFP_FindTagUpward(ELF_FILE* pFile, U64 Offset, U8 IsInfo, I32 Depth, U32 Count,
                        const U64* paTags) {
  if (Depth == 0) _bUpwardWarned = false;
  if (Offset == 0) return 0;
  if (Depth >= MAX_UPWARD_DEPTH) {
    // Several branches of one search can reach the limit, and the flag holds them to one report.
    if (!_bUpwardWarned) _ELFP_ReportWarning(ELFP_MSG_RECURSION_LIMIT);
    _bUpwardWarned = true;
    return 0;
  }
  if (_ELFP_HasTagIn(pFile, Offset, IsInfo, Count, paTags)) return Offset;
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(pFile, _ELFP_MakeDieKey(Offset, IsInfo));
  if (pInfo == nullptr) return 0;
  // Parents go first, so the lexical scope wins. A method defined outside its class has the unit
  // as parent; a search for a class fails on that branch and then finds it through the
  // declaration.
  U64 aNext[] = {pInfo->ParentOffset, ELFP_DieDeclOffset(pInfo),
                 _OriginOffset(pFile, Offset, IsInfo)};
  for (U64 Next : aNext) {
    if (Next == 0 || Next == Offset) continue;
    U64 Found = _ELFP_FindTagUpward(pFile, Next, IsInfo, Depth + 1, Count, paTags);
    if (Found != 0) return Found;
  }
  return 0;
}

U64 _ELFP_FindEnclosingTag(DWARF_DIE* pDie, U64 Tag) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return 0;
  return _ELFP_FindTagUpward(pFile, pDie->Offset, _ELFP_DieIsInfo(pDie), 0, 1, &Tag);
}

bool _ELFP_IsInFunction(DWARF_DIE* pDie) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return false;
  const U64 aTags[] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
  return _ELFP_FindTagUpward(pFile, pDie->Offset, _ELFP_DieIsInfo(pDie), 0, 2, aTags) != 0;
}

bool _ELFP_IsStatic(DWARF_DIE* pDie) {
  if (_ELFP_FileOfDie(pDie) == nullptr) return false;
  U64 Tag = _ELFP_DieTag(pDie);
  if (Tag == DW_TAG_subprogram || Tag == DW_TAG_inlined_subroutine) {
    return _ELFP_FindSlot(pDie, DW_AT_object_pointer) == nullptr && !_ELFP_IsInFunction(pDie);
  }
  // Inside a function the address form decides, and this test comes before the member test, so it
  // also covers members of local types.
  if (_ELFP_IsInFunction(pDie)) return _ELFP_HasStaticAddr(pDie);
  // A static data member carries the external flag in its class; an ordinary member does not.
  if (Tag == DW_TAG_member || Tag == DW_TAG_enumerator)
    return _ELFP_GetOwnFlag(pDie, DW_AT_external);
  return false;
}

U32 _ELFP_GetVirtuality(DWARF_DIE* pDie) {
  U8 Found = 0;
  U64 Value = _ELFP_GetDieAttrNumber(pDie, DW_AT_virtuality, &Found);
  // In DWARF 1 is virtual and 2 is pure virtual. Other values are reported as 0, not virtual.
  return (Found && (Value == 1 || Value == 2)) ? (U32)Value : 0;
}

U32 ELFP_GetScopeChain(DWARF_DIE* pDie, ELF_SYM_HANDLE* paScopes) {
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return 0;
  SCOPE_SEARCH* pS = (SCOPE_SEARCH*)calloc(1, sizeof(SCOPE_SEARCH));
  if (pS == nullptr) return 0;
  *pS = SCOPE_SEARCH{pFile, _ELFP_DieIsInfo(pDie), -1, {}};
  _ScopeStep(pS, pDie->Offset, 0, 0);
  // The length counts the scopes around the DIE and leaves out the DIE itself. A search that found
  // no path leaves -1, which becomes 0.
  U32 Count = pS->Longest < 0 ? 0 : (U32)pS->Longest;
  if (Count > ELF_MAX_SCOPES) Count = ELF_MAX_SCOPES;
  // With null paScopes just the count is returned. Otherwise the array needs room for up to
  // ELF_MAX_SCOPES handles, written innermost first.
  for (U32 i = 0; i < Count && paScopes != nullptr; ++i) {
    paScopes[i] = _ELFP_MakeDieHandle(pFile, ELFP_FindDie(pFile, pS->aOffsets[i], pS->IsInfo));
  }
  free(pS);
  return Count;
}

// ---- Accessors ----------------------------------------------------------------------------------

DWARF_DIE* ELFP_DieGetType(DWARF_DIE* pDie, U32 Index) {
  if (_ELFP_FileOfDie(pDie) == nullptr) return nullptr;
  ELFP_TYPE_NEST Nest; // a named type's size may be an array's
  if (!Nest.Ok) return nullptr;
  DWARF_DIE* pType = pDie;
  // A nonzero Index on a DIE that is a type keeps that DIE; in other cases its type attribute is
  // followed. A variable of a const typedef of a structure goes from const to typedef to the
  // structure.
  if (Index == 0 || !_ELFP_IsTypeTag(_ELFP_DieTag(pDie))) {
    pType = _ELFP_GetRefDie(pDie, DW_AT_type);
    for (I32 Steps = 0; pType != nullptr && !_ELFP_IsTypeTag(_ELFP_DieTag(pType)); ++Steps) {
      if (Steps == MAX_UPWARD_DEPTH) {
        _ELFP_TypeChainTooLong();
        return nullptr;
      }
      pType = _ELFP_GetRefDie(pType, DW_AT_type);
    }
  }
  if (pType == nullptr) return nullptr;
  // The chain may end at a forward declaration, which has no members or size of its own, so its
  // definition is preferred when there is one.
  DWARF_DIE* pDef = ELFP_DieGetDefinition(pType);
  if (pDef != nullptr) pType = pDef;
  // A type of no size may be a declaration whose definition has its name; an unnamed type
  // (an array) has nothing to look for, and its size is not computed for nothing.
  if (_OwnName(pType) != nullptr && _ELFP_GetTypeByteSize(pType) == 0) {
    // ELFP_DieGetDefinition answers just for DIEs known as declarations, so the name index is
    // asked directly here.
    pDef = _ByName(pType, 0);
    if (pDef != nullptr) pType = pDef;
  }
  return pType;
}

DWARF_DIE* ELFP_DieGetMember(DWARF_DIE* pDie, U32 Index) {
  // Reads this DIE's own list, whereas ELFP_GetDieNumMembers may count the list of its definition
  // or declaration. An index past the end gives null.
  return _ListItem(pDie, &ELF_DIE_EXTRA::pMembers, Index);
}

DWARF_DIE* ELFP_DieGetLocal(DWARF_DIE* pDie, U32 Index) {
  return _ListItem(pDie, &ELF_DIE_EXTRA::pLocals, Index);
}

DWARF_DIE* ELFP_DieGetBaseClass(DWARF_DIE* pDie, U32 Index) {
  return _ListItem(pDie, &ELF_DIE_EXTRA::pBaseClasses, Index);
}

DWARF_DIE* ELFP_DieGetAbstractOrigin(DWARF_DIE* pDie) {
  return _ELFP_GetRefDie(pDie, DW_AT_abstract_origin);
}

DWARF_DIE* ELFP_DieGetObjectPointer(DWARF_DIE* pDie) {
  return _ELFP_GetRefDie(pDie, DW_AT_object_pointer);
}

ELF_SYM_HANDLE ELFP_GetTypeHandle(DWARF_DIE* pDie) {
  // Hands out the direct type, typedefs and qualifiers included, unlike ELFP_DieGetType.
  return _ELFP_MakeDieHandle(_ELFP_FileOfDie(pDie), _ELFP_GetRefDie(pDie, DW_AT_type));
}

U32 ELFP_GetDieNumMembers(DWARF_DIE* pDie, I32 Depth) {
  // The depth limit ends definitions that link to each other in a circle.
  if (Depth > MAX_DEFINITION_DEPTH) return 0;
  ELF_DIE_INFO* pInfo = _InfoOf(pDie);
  if (pInfo == nullptr) return 0;
  const U32 NumMembers = ELFP_DieListSize(pInfo, &ELF_DIE_EXTRA::pMembers);
  if (NumMembers > 0) return NumMembers;
  DWARF_DIE* pDef = ELFP_DieGetDefinition(pDie);
  // A DIE without members takes the count of its definition, which may in turn pass the question
  // on.
  U32 Count = (pDef != nullptr && pDef != pDie) ? ELFP_GetDieNumMembers(pDef, Depth + 1) : 0;
  const U32 DeclOffset = ELFP_DieDeclOffset(pInfo);
  if (Count != 0 || DeclOffset == 0) return Count;
  ELF_DIE_INFO* pDecl =
      ELFP_GetDieInfo(_ELFP_FileOfDie(pDie), _ELFP_MakeDieKey(DeclOffset, _ELFP_DieIsInfo(pDie)));
  // The declaration's list is read directly, without recursion, as its definition could lead
  // straight back here.
  return ELFP_DieListSize(pDecl, &ELF_DIE_EXTRA::pMembers);
}

U32 ELFP_GetDieAccess(DWARF_DIE* pDie) {
  U8 Found = 0;
  U64 Access = _ELFP_GetDieAttrNumber(pDie, DW_AT_accessibility, &Found);
  if (Found) return (U32)Access;
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  if (pFile == nullptr) return 0;
  const U64 aTags[] = {DW_TAG_structure_type, DW_TAG_union_type, DW_TAG_class_type};
  ELF_DIE_INFO* pInfo = _InfoOf(pDie);
  // The search starts at the parent: a nested structure would otherwise find itself and not the
  // type around it.
  U64 Parent = pInfo != nullptr ? pInfo->ParentOffset : 0;
  U64 Scope = _ELFP_FindTagUpward(pFile, Parent, _ELFP_DieIsInfo(pDie), 0, 3, aTags);
  if (Scope == 0) return 0;
  // Without the attribute the language default applies, in DWARF codes: 3, private, in a class and
  // 1, public, in a structure or union. 0 means there is no enclosing type.
  return _ELFP_GetDieInfoTag(pFile, Scope, _ELFP_DieIsInfo(pDie)) == DW_TAG_class_type ? 3 : 1;
}
