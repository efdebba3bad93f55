// Symbol value objects: construction from a database handle or an expression result, copies,
// parents, the children table and the symbol cache.
#include "values/CSymbol.h"

#include <QHash>
#include <cstring>

#include "core/util.h"
#include "core/coreif.h"
#include "core/qutil.h"
#include "elf/dwarf/dwarf_codes.h"
#include "symbols/symdb.h"
#include "values/CSymbol_priv.h"
#include "values/gencache.h"

namespace {

const U32 KIND_SUBPROGRAM = DW_TAG_subprogram;

// The program-wide symbol cache: full keys, so that equal hashes never mix two symbols.
struct SYM_CACHE {
  QHash<SYM_HANDLE_KEY, CSymbol> ByHandle; // symbols from database handles
  QHash<SYM_EXPR_KEY, CSymbol> ByExpr;     // expression results
  U64 Generation = 0x10000;                // program file generation the entries belong to
};

SYM_CACHE& _Cache() {
  static SYM_CACHE Cache;
  return Cache;
}

// Empties the cache when another program file was opened (or the current one closed).
SYM_CACHE& _CheckedCache() {
  SYM_CACHE& Cache = _Cache();
  if (GENCACHE_Renew(&Cache.Generation)) {
    Cache.ByHandle.clear();
    Cache.ByExpr.clear();
  }
  return Cache;
}

U32& _SerialCounter() {
  static U32 Counter = 0;
  return Counter;
}

// One step of the key mixes: wrapping 64-bit.
U64 _Mix(U64 Hash, U64 Word) {
  return Hash * 31 + Word;
}

U64 _HashText(const QString& Text) {
  return Util::HashStr(Text) & 0xFFFFFFFFull;
}

// The location with the pieces beyond its count zeroed, so that equal keys compare equal.
ELF_SYM_LOC _KeyLoc(const ELF_SYM_LOC& Loc) {
  ELF_SYM_LOC Out = {};
  Out.NumPieces = Loc.NumPieces > 2 ? 2 : Loc.NumPieces;
  for (U32 i = 0; i < Out.NumPieces; ++i)
    Out.aPieces[i] = Loc.aPieces[i];
  return Out;
}

bool _PieceEqual(const ELF_LOC_PIECE& A, const ELF_LOC_PIECE& B) {
  return A.Kind == B.Kind && A.Addr == B.Addr && A.Size == B.Size && A.Reg == B.Reg &&
         A.Offset == B.Offset && A.Value == B.Value && A.SubKind == B.SubKind &&
         A.SubAddr == B.SubAddr && A.SubReg == B.SubReg && A.SubOffset == B.SubOffset;
}

// The constant bytes a location gives: the value word of a leading constant piece.
bool _LocConstBytes(const ELF_SYM_LOC& Loc, QByteArray* pBytes) {
  if (Loc.NumPieces == 0 || Loc.aPieces[0].Kind != LOC_CONST || ELF_LocIsMixed(Loc)) {
    return false;
  }
  *pBytes = _SymConstPieceBytes(Loc.aPieces[0]);
  return true;
}

// An enumeration's size and signedness where its entry gives them; the core's answer for
// enumerations in general stays where the entry says nothing.
void _ApplyEnumType(const ELF_VALUE_TYPE& Enum, CTypeDesc* pType) {
  if (Enum.EnumSize != 0) pType->Size = Enum.EnumSize;
  if (Enum.EnumSigned >= 0) pType->IsSigned = (U8)Enum.EnumSigned;
}

} // namespace

// ---- Keys ---------------------------------------------------------------------------------------

bool operator==(const SYM_HANDLE_KEY& A, const SYM_HANDLE_KEY& B) {
  return A.hSym == B.hSym && A.Pc == B.Pc && A.Index == B.Index && A.HasParent == B.HasParent &&
         (!A.HasParent || A.ParentSerial == B.ParentSerial);
}

bool operator==(const SYM_EXPR_KEY& A, const SYM_EXPR_KEY& B) {
  if (A.Text != B.Text || A.TypeName != B.TypeName || A.Signed != B.Signed) return false;
  if (A.Loc.NumPieces != B.Loc.NumPieces) return false;
  for (U32 i = 0; i < A.Loc.NumPieces && i < 2; ++i) {
    if (!_PieceEqual(A.Loc.aPieces[i], B.Loc.aPieces[i])) return false;
  }
  return true;
}

U64 _SymHandleKeyHash(const SYM_HANDLE_KEY& Key) {
  U64 Hash = _Mix(23, Key.hSym);
  Hash = _Mix(Hash, Key.Pc);
  Hash = _Mix(Hash, (U64)(I64)Key.Index);
  return _Mix(Hash, Key.HasParent ? (U64)Key.ParentSerial + 1 : 0);
}

U64 _SymExprKeyHash(const SYM_EXPR_KEY& Key) {
  U64 LocHash = 23;
  for (U32 i = 0; i < Key.Loc.NumPieces && i < 2; ++i) {
    const ELF_LOC_PIECE& P = Key.Loc.aPieces[i];
    const U64 aWords[] = {P.Addr,  (U64)(I64)(I32)P.Kind,    (U64)P.Reg, (U64)P.Offset,
                          P.Value, (U64)(I64)(I32)P.SubKind, P.SubAddr,  (U64)P.SubOffset,
                          P.SubReg};
    for (U64 Word : aWords)
      LocHash = _Mix(LocHash, Word);
  }
  U64 Hash = _Mix(23, _HashText(Key.Text));
  Hash = _Mix(Hash, _HashText(Key.TypeName));
  return _Mix(Hash, LocHash);
}

size_t qHash(const SYM_HANDLE_KEY& Key, size_t Seed) {
  return (size_t)(_SymHandleKeyHash(Key) ^ Seed);
}

size_t qHash(const SYM_EXPR_KEY& Key, size_t Seed) {
  return (size_t)(_SymExprKeyHash(Key) ^ Seed);
}

int _SymCacheSize() {
  return _Cache().ByHandle.size() + _Cache().ByExpr.size();
}

U64 _SymCacheGeneration() {
  return _Cache().Generation;
}

void _SymCacheClear() {
  _Cache().ByHandle.clear();
  _Cache().ByExpr.clear();
}

const CSymbol* _SymCacheFind(const SYM_HANDLE_KEY& Key) {
  auto It = _Cache().ByHandle.constFind(Key);
  return It == _Cache().ByHandle.constEnd() ? nullptr : &It.value();
}

const CSymbol* _SymCacheFind(const SYM_EXPR_KEY& Key) {
  auto It = _Cache().ByExpr.constFind(Key);
  return It == _Cache().ByExpr.constEnd() ? nullptr : &It.value();
}

// ---- Construction -------------------------------------------------------------------------------

CSymbol::CSymbol() {
  TakeNewSerial();
}

CSymbol::CSymbol(ELF_SYM_HANDLE H, U64 Pc, int Idx, CSymbol* pParentObject) {
  const SYM_HANDLE_KEY Key = {H, Pc, Idx, (U8)(pParentObject != nullptr),
                              pParentObject != nullptr ? pParentObject->Serial : 0};
  SYM_CACHE& Cache = _CheckedCache();
  auto It = Cache.ByHandle.constFind(Key);
  if (It != Cache.ByHandle.constEnd()) {
    _CopyFrom(It.value());
  } else {
    _InitFromHandle(H, Pc);
    Index = Idx;
    Cache.ByHandle.insert(Key, *this); // no parent object: the entry outlives any parent
  }
  pParent = pParentObject;
  TakeNewSerial();
}

CSymbol::CSymbol(const QString& Text, const CTypeDesc& TypeDesc, const ELF_SYM_LOC& Location) {
  const SYM_EXPR_KEY Key = {Text, TypeDesc.GetTypeName(), _KeyLoc(Location),
                            TypeDesc.IsSigned != 0};
  SYM_CACHE& Cache = _CheckedCache();
  auto It = Cache.ByExpr.constFind(Key);
  if (It != Cache.ByExpr.constEnd()) {
    _CopyFrom(It.value());
    TakeNewSerial();
    return;
  }
  Name = Expr = Text;
  Type = TypeDesc;
  FileClass = TypeDesc.FileClass;
  SymTag = Kind = (U32)TypeDesc.GetKind();
  ByteSize = TypeDesc.Size;
  Loc = Location;
  _LocConstBytes(Loc, &ConstBytes);
  const QString Last = TypeDesc.Declarators.isEmpty() ? QString() : TypeDesc.Declarators.last();
  if (Last == QLatin1String("*") || Last == QLatin1String("&")) NumMembers = 1;
  if (Last == QLatin1String("[")) NumMembers = (U32)TypeDesc.NumElems;
  TakeNewSerial();
  Cache.ByExpr.insert(Key, *this);
}

void CSymbol::_InitFromHandle(ELF_SYM_HANDLE H, U64 Pc) {
  const ELF_VALUE_SYM S = ELF_GetValueSym(H, Pc);
  FileClass = S.FileClass;
  hSym = S.hSym;
  Name = S.Name;
  ByteSize = S.ByteSize;
  Loc = S.Loc;
  if (S.IsElfSym) {
    Type = CTypeDesc((int)FileClass, (int)CORE_BT_UINT);
    SymTag = DW_TAG_label;
    Kind = DW_TAG_base_type;
    _InitConstBytes(S.ConstValue);
  } else {
    Type = CTypeDesc((int)FileClass, S.TypeText);
    SymTag = S.SymTag;
    Kind = S.Type.Kind;
    BitOffset = S.BitOffset;
    BitSize = S.BitSize;
    _InitConstBytes(S.ConstValue);
    if (S.hType != 0) _InitType(S.Type);
    if (BitSize != 0 && S.HasDataBitOffset) _InitBitFieldUnit(S.Type.Size);
  }
  if (SymTag == DW_TAG_enumerator) {
    Type = CTypeDesc((int)FileClass, S.EnumTypeText);
    _ApplyEnumType(S.Enum, &Type);
    Kind = S.Enum.Kind;
  }
  if (ByteSize == 0) ByteSize = Type.Size;
  if (ByteSize == 0) ByteSize = (U64)ConstBytes.size();
}

// A bit field given by DW_AT_data_bit_offset counts its bits from the start of the enclosing
// object and has no storage unit of its own (its entry's size is its bit count in whole
// bytes, and without DW_AT_data_member_location it has no location). Reading that many bytes
// at the object's start and shifting by the offset loses the field, so the field gets the
// unit of its declared type that holds it: the size of that type, a location relative to the
// parent moved to the unit, the offset taken inside it.
void CSymbol::_InitBitFieldUnit(U64 Unit) {
  if (ELF_GetEndianess() != 0) return;
  if (Loc.NumPieces == 0 && SymTag == DW_TAG_member) {
    Loc.NumPieces = 1;
    Loc.aPieces[0].Kind = LOC_PARENT_LOC_OFFSET;
  }
  const bool Relative = Loc.NumPieces == 1 && Loc.aPieces[0].Kind == LOC_PARENT_LOC_OFFSET;
  if (!Relative || (Unit != 1 && Unit != 2 && Unit != 4 && Unit != 8)) return;
  const U64 UnitBits = 8 * Unit;
  if (BitOffset % UnitBits + BitSize > UnitBits) return; // straddles two units: left as given
  Loc.aPieces[0].Offset += (I64)(BitOffset / UnitBits * Unit);
  BitOffset %= UnitBits;
  ByteSize = Unit;
}

void CSymbol::_InitConstBytes(const QByteArray& DieConstValue) {
  if (_LocConstBytes(Loc, &ConstBytes)) return;
  ConstBytes = DieConstValue;
}

void CSymbol::_InitType(const ELF_VALUE_TYPE& T) {
  switch (Kind) {
  case DW_TAG_array_type: {
    const ELF_ARRAY_INFO& Info = T.Array;
    if (Info.NumDims == 0) break;
    Type.TotalSize = Info.TotalSize;
    Type.ElemSize = Info.ElemSize;
    Type.NumElems = Info.NumElems;
    Type.NumDims = Info.NumDims > (U64)TYPE_MAX_DIMS ? (U64)TYPE_MAX_DIMS : Info.NumDims;
    for (int i = 0; i < TYPE_MAX_DIMS; ++i)
      Type.aDim[i] = Info.aDims[i];
    ByteSize = Info.TotalSize;
    NumMembers = (U32)Info.NumElems;
    break;
  }
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
    NumMembers = T.NumMembers;
    NumBases = T.NumBases;
    break;
  case DW_TAG_enumeration_type:
    _ApplyEnumType(T, &Type);
    if (ByteSize == 0 || ByteSize > 8) ByteSize = Core::Info.DefaultAddrSize;
    _InitEnumNames(T);
    break;
  case DW_TAG_pointer_type:
  case DW_TAG_reference_type:
    NumMembers = 1;
    break;
  case KIND_SUBPROGRAM:
    ByteSize = T.CodeSize;
    break;
  default:
    break;
  }
}

void CSymbol::_InitEnumNames(const ELF_VALUE_TYPE& T) {
  for (const ELF_ENUMERATOR& Item : T.Enumerators) {
    if (Item.Name.isEmpty() || Item.Value.isEmpty()) continue;
    U8 abValue[8] = {};
    memcpy(abValue, Item.Value.constData(), Item.Value.size() < 8 ? (size_t)Item.Value.size() : 8);
    const I64 Value = (I64)UTIL_LoadU64(abValue, false);
    EnumNames[Value] = Item.Name;
  }
}

// ---- Copies -------------------------------------------------------------------------------------

CSymbol::CSymbol(const CSymbol& Other) {
  _CopyFrom(Other);
}

CSymbol& CSymbol::operator=(const CSymbol& Other) {
  if (this != &Other) _CopyFrom(Other);
  return *this;
}

CSymbol::~CSymbol() = default;

// Every field, then the children and flat elements by index: a sparse table stays sparse.
void CSymbol::_CopyFrom(const CSymbol& Other) {
  // The source may be one of this symbol's own children or descendants: copy it away first.
  std::map<int, std::unique_ptr<CSymbol>> NewChildren, NewFlatElems;
  for (const auto& Entry : Other.Children) {
    NewChildren[Entry.first] = std::make_unique<CSymbol>(*Entry.second);
  }
  for (const auto& Entry : Other.FlatElems) {
    NewFlatElems[Entry.first] = std::make_unique<CSymbol>(*Entry.second);
  }
  std::shared_ptr<CSymbol> NewParentCopy = Other.ParentCopy;
  Serial = Other.Serial;
  hSym = Other.hSym;
  Name = Other.Name;
  Expr = Other.Expr;
  AllowNull = Other.AllowNull;
  SymTag = Other.SymTag;
  Kind = Other.Kind;
  Type = Other.Type;
  FileClass = Other.FileClass;
  ByteSize = Other.ByteSize;
  BitSize = Other.BitSize;
  BitOffset = Other.BitOffset;
  Index = Other.Index;
  NumMembers = Other.NumMembers;
  NumBases = Other.NumBases;
  pParent = Other.pParent;
  Value = Other.Value;
  ConstBytes = Other.ConstBytes;
  TextPreview = Other.TextPreview;
  EnumNames = Other.EnumNames;
  Flags = Other.Flags;
  Loc = Other.Loc;
  ParentCopy = std::move(NewParentCopy);
  Children = std::move(NewChildren);
  FlatElems = std::move(NewFlatElems);
  for (auto& Entry : Children)
    Entry.second->pParent = this;
  for (auto& Entry : FlatElems)
    Entry.second->pParent = this;
}

// ---- Identity, flags and names ------------------------------------------------------------------

bool CSymbol::IsValid() const {
  return !Name.isEmpty() || !Type.GetTypeName().isEmpty();
}

const CSymbol* CSymbol::GetRoot() const {
  const CSymbol* pSym = this;
  for (const CSymbol* pUp = pSym->GetParent(); pUp != nullptr; pUp = pSym->GetParent())
    pSym = pUp;
  return pSym;
}

CSymbol& CSymbol::GetEmptySymbol() {
  static CSymbol Empty;
  return Empty;
}

void CSymbol::TakeNewSerial() {
  Serial = _SerialCounter()++;
}

QVariant CSymbol::GetFlags() const {
  return Flags;
}

void CSymbol::SetRootFlag() {
  Flags = QVariant((uint)(Flags.toUInt() | SYM_FLAG_ROOT));
}

void CSymbol::SetName(const QString& Text) {
  Name = Text;
  Expr.clear();
}

CTypeDesc CSymbol::GetTypeDesc() const {
  return Type;
}

QString CSymbol::GetScopeName() const {
  return ELF_GetSymScopeName(hSym);
}

QString CSymbol::GetAccessText() const {
  return ELF_GetAccessText(ELF_GetSymAccess(hSym));
}

// ---- Parents ------------------------------------------------------------------------------------

const CSymbol* CSymbol::GetLocationParent() const {
  if (ParentCopy != nullptr) {
    return ParentCopy.get() == this || ParentCopy->Serial == Serial ? nullptr : ParentCopy.get();
  }
  return pParent;
}

const CSymbol* CSymbol::GetParent() const {
  if (Flags.toUInt() & SYM_FLAG_ROOT) return nullptr;
  if (ParentCopy != nullptr) {
    return ParentCopy.get() == this || ParentCopy->Serial == Serial ? nullptr : ParentCopy.get();
  }
  return pParent;
}

CSymbol* CSymbol::GetParent() {
  return const_cast<CSymbol*>(static_cast<const CSymbol*>(this)->GetParent());
}

void CSymbol::SetParentCopy(const CSymbol& Parent) {
  pParent = nullptr;
  std::shared_ptr<CSymbol> NewCopy;
  if (Parent.IsValid()) NewCopy = std::make_shared<CSymbol>(Parent);
  ParentCopy = std::move(NewCopy);
  Expr.clear();
}

// ---- Children -----------------------------------------------------------------------------------

CSymbol* CSymbol::FindChild(int Idx) {
  auto It = Children.find(Idx);
  return It == Children.end() ? nullptr : It->second.get();
}

const CSymbol* CSymbol::FindChild(int Idx) const {
  auto It = Children.find(Idx);
  return It == Children.end() ? nullptr : It->second.get();
}

namespace {

// Stores a copy of the child under the index of the table, its parent object the owner.
CSymbol& _StoreIn(std::map<int, std::unique_ptr<CSymbol>>& Table, int Idx, const CSymbol& Child,
                  CSymbol* pOwner) {
  auto pNew = std::make_unique<CSymbol>(Child);
  pNew->SetParentObject(pOwner);
  std::unique_ptr<CSymbol>& Slot = Table[Idx];
  Slot = std::move(pNew);
  return *Slot;
}

} // namespace

CSymbol& CSymbol::StoreChild(int Idx, const CSymbol& Child) {
  return _StoreIn(Children, Idx, Child, this);
}

CSymbol* CSymbol::_FindFlatElement(int Idx) {
  auto It = FlatElems.find(Idx);
  return It == FlatElems.end() ? nullptr : It->second.get();
}

CSymbol& CSymbol::_StoreFlatElement(int Idx, const CSymbol& Elem) {
  return _StoreIn(FlatElems, Idx, Elem, this);
}

QList<int> CSymbol::GetChildIndices() const {
  QList<int> Indices;
  for (const auto& Entry : Children)
    Indices.append(Entry.first);
  return Indices;
}

const CSymbol* CSymbol::GetAnyChild() const {
  return Children.empty() ? nullptr : Children.begin()->second.get();
}
