// What value objects ask of the database: the facts a value object is made from (name, kinds,
// sizes, bit field, location, constant value, type facts) in one query, the related entries
// they walk to make children, and the location predicates.
#include "elf/dwarf/dwarf_codes.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "elf/elfp_loc.h"
#include "symbols/symdb_priv.h"

namespace {

// DW_AT_encoding values of signed integers.
enum : U64 { ENC_SIGNED = 0x05, ENC_SIGNED_CHAR = 0x06, ENC_SIGNED_FIXED = 0x0d };

bool _IsSignedEncoding(U64 Encoding) {
  return Encoding == ENC_SIGNED || Encoding == ENC_SIGNED_CHAR || Encoding == ENC_SIGNED_FIXED;
}

// DW_AT_const_value of an entry: a block's bytes, an integer's 8 bytes, else empty.
QByteArray _DieConstValue(DWARF_DIE* pDie) {
  if (pDie == nullptr) return QByteArray();
  const U8* pData = nullptr;
  const U64 Len = ELFP_GetDieBlockAttr(pDie, &pData);
  if (Len != 0 && pData != nullptr)
    return QByteArray(reinterpret_cast<const char*>(pData), (int)Len);
  U8 Found = 0;
  const U64 Value = ELFP_GetDieAttrUInt(pDie, DW_AT_const_value, &Found);
  if (!Found) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(&Value), sizeof(Value));
}

QString _DieTypeText(ELF_SYM_HANDLE Handle) {
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  const char* s = pDie != nullptr ? ELFP_GetDieTypeName(pDie) : nullptr;
  return s != nullptr ? QString::fromUtf8(s) : QString();
}

// An enumeration's size and signedness as its own entry gives them (DW_AT_byte_size, then
// DW_AT_encoding of the enumeration or of its underlying type).
void _EnumFacts(DWARF_DIE* pDie, ELF_VALUE_TYPE* pType) {
  if (pDie == nullptr) return;
  U8 Found = 0;
  const U64 Size = ELFP_GetDieAttrUInt(pDie, DW_AT_byte_size, &Found);
  if (Found && Size >= 1 && Size <= 8) pType->EnumSize = Size;
  U64 Encoding = ELFP_GetDieAttrUInt(pDie, DW_AT_encoding, &Found);
  if (!Found) {
    DWARF_DIE* pBase = ELFP_DieGetType(pDie, 0);
    Encoding =
        pBase != nullptr && pBase != pDie ? ELFP_GetDieAttrUInt(pBase, DW_AT_encoding, &Found) : 0;
  }
  if (Found) pType->EnumSigned = _IsSignedEncoding(Encoding) ? 1 : 0;
}

void _Enumerators(ELF_SYM_HANDLE Handle, DWARF_DIE* pDie, ELF_VALUE_TYPE* pType) {
  const U32 Count = pDie != nullptr ? ELFP_GetDieNumMembers(pDie, 0) : 0;
  for (U32 i = 0; i < Count; ++i) {
    const ELF_SYM_HANDLE hItem = ELFP_GetRelatedSymIdx(ELFP_DieGetMember, Handle, i);
    pType->Enumerators.append({ELF_GetSymName(hItem), _DieConstValue(ELFP_GetDie(hItem))});
  }
}

// The facts of a type entry that its kind asks for.
ELF_VALUE_TYPE _TypeFacts(ELF_SYM_HANDLE Handle) {
  ELF_VALUE_TYPE T;
  if (Handle == 0) return T;
  T.Kind = ELF_GetSymKind(Handle);
  T.Size = ELFP_GetSymSize(Handle);
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  switch (T.Kind) {
  case DW_TAG_array_type:
    if (pDie != nullptr) ELFP_GetArrayInfo(&T.Array, pDie);
    break;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
    T.NumBases = ELF_GetNumBaseClasses(Handle);
    T.NumMembers = pDie != nullptr ? ELFP_GetDieNumMembers(pDie, 0) : 0;
    break;
  case DW_TAG_union_type:
    T.NumMembers = pDie != nullptr ? ELFP_GetDieNumMembers(pDie, 0) : 0;
    break;
  case DW_TAG_enumeration_type:
    _EnumFacts(pDie, &T);
    _Enumerators(Handle, pDie, &T);
    break;
  case DW_TAG_subprogram:
    T.CodeSize = ELF_GetFuncAddrRange(Handle).Size;
    break;
  default:
    break;
  }
  return T;
}

// The bit field of an entry: its shift, width and whether DW_AT_data_bit_offset gives it.
void _BitField(DWARF_DIE* pDie, ELF_VALUE_SYM* pSym) {
  if (pDie == nullptr) return;
  U8 Found = 0;
  pSym->BitOffset = ELFP_GetDieBitOffset(pDie);
  pSym->BitSize = ELFP_GetDieAttrUInt(pDie, DW_AT_bit_size, &Found);
  ELFP_GetDieAttrUInt(pDie, DW_AT_data_bit_offset, &Found);
  pSym->HasDataBitOffset = Found != 0;
}

} // namespace

ELF_VALUE_SYM ELF_GetValueSym(ELF_SYM_HANDLE Handle, U64 Pc) {
  QMutexLocker Lock(&ELF_Mutex());
  ELF_VALUE_SYM S;
  S.FileClass = ELFP_GetSymFileClass(Handle);
  S.IsElfSym = ELF_IsElfSymHandle(Handle);
  if (!S.IsElfSym) {
    S.hType = ELFP_GetRelatedSymIdx(ELFP_DieGetType, Handle, 1);
    S.TypeText = _DieTypeText(Handle);
  }
  S.hSym = !S.IsElfSym && ELF_GetSymKind(Handle) == DW_TAG_typedef ? S.hType : Handle;
  S.SymTag = ELF_GetSymKind(S.hSym);
  S.Name = ELF_GetSymName(S.hSym);
  S.ByteSize = ELFP_GetSymSize(S.hSym);
  S.Loc = _ELF_GetParserSymLoc(S.hSym, Pc);
  DWARF_DIE* pDie = ELFP_GetDie(S.hSym);
  S.ConstValue = _DieConstValue(pDie);
  if (S.IsElfSym) return S;
  _BitField(pDie, &S);
  S.Type = _TypeFacts(S.hType);
  if (S.SymTag == DW_TAG_enumerator) {
    S.hEnum = ELFP_GetRelatedSym(ELFP_DieGetParent, Handle);
    S.EnumTypeText = _DieTypeText(S.hEnum);
    S.Enum.Kind = ELF_GetSymKind(S.hEnum);
    _EnumFacts(ELFP_GetDie(S.hEnum), &S.Enum);
  }
  return S;
}

ELF_SYM_HANDLE ELF_GetSymType(ELF_SYM_HANDLE Handle, bool Complete) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELFP_GetRelatedSymIdx(ELFP_DieGetType, Handle, Complete ? 1 : 0);
}

ELF_SYM_HANDLE ELF_GetMemberSym(ELF_SYM_HANDLE Type, U32 Index) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELFP_GetRelatedSymIdx(ELFP_DieGetMember, Type, Index);
}

ELF_SYM_HANDLE ELF_GetBaseClassSym(ELF_SYM_HANDLE Type, U32 Index) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELFP_GetRelatedSymIdx(ELFP_DieGetBaseClass, Type, Index);
}

ELF_SYM_HANDLE ELF_GetSymTypeHandle(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELFP_GetTypeHandle(ELFP_GetDie(Handle));
}

namespace {

// The entry that Levels child indices lead to from a type: members first, then base classes.
ELF_SYM_HANDLE _StepPath(ELF_SYM_HANDLE Type, const U32* paPath, U32 Levels) {
  ELF_SYM_HANDLE h = 0;
  for (U32 k = 0; k < Levels; ++k) {
    const U32 NumMembers = ELFP_GetDieNumMembers(ELFP_GetDie(Type), 0);
    if (paPath[k] < NumMembers) {
      h = ELFP_GetRelatedSymIdx(ELFP_DieGetMember, Type, paPath[k]);
    } else {
      h = ELFP_GetRelatedSymIdx(ELFP_DieGetBaseClass, Type, paPath[k] - NumMembers);
    }
    Type = ELFP_GetRelatedSymIdx(ELFP_DieGetType, h, 1);
  }
  return h;
}

} // namespace

ELF_SYM_HANDLE ELF_FindMemberPath(ELF_SYM_HANDLE Type, const QString& Name, U32 MaxPath,
                                  U32* paPath, U32* pLevels) {
  QMutexLocker Lock(&ELF_Mutex());
  *pLevels = 0;
  const QByteArray Utf8 = Name.toUtf8();
  const ELF_SYM_HANDLE hMember = ELFP_FindMember(Type, Utf8.constData(), MaxPath, paPath, 0);
  if (hMember == 0) return 0;
  // The levels written: the member's own level is the last non-base, non-anonymous step.
  U32 Levels = 1;
  while (Levels <= MaxPath && _StepPath(Type, paPath, Levels) != hMember)
    ++Levels;
  if (Levels > MaxPath) return 0;
  *pLevels = Levels;
  return hMember;
}

QString ELF_GetSymRawName(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  const char* s = ELFP_GetSymName(Handle);
  return s != nullptr ? QString::fromUtf8(s) : QString();
}

U64 ELF_GetGeneration() {
  QMutexLocker Lock(&ELF_Mutex());
  return ELFP_GetGeneration();
}

bool ELF_LocIsInMemory(const ELF_SYM_LOC& Loc) {
  return ELFP_LocIsInMemory(&Loc);
}

bool ELF_LocIsInRegisters(const ELF_SYM_LOC& Loc) {
  return ELFP_LocIsInRegisters(&Loc);
}

bool ELF_LocIsMixed(const ELF_SYM_LOC& Loc) {
  return ELFP_LocIsMixed(&Loc);
}

bool ELF_LocIsFrameIndependent(const ELF_SYM_LOC& Loc) {
  return ELFP_LocIsFrameIndependent(&Loc);
}
