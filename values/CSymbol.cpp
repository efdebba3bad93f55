// Symbol value objects: construction from a database handle or an expression result, copies,
// parents, the children table and the symbol cache.
#include "values/CSymbol.h"

#include <QHash>
#include <QMutexLocker>
#include <cstring>

#include "core/util.h"
#include "core/coreif.h"
#include "core/qutil.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "symbols/symdb.h"
#include "values/CSymbol_priv.h"
#include "values/gencache.h"

namespace {

const U32 KIND_UNKNOWN = 0xFFFF; // a handle the database does not know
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
  if (Loc.NumPieces == 0 || Loc.aPieces[0].Kind != LOC_CONST || ELFP_LocIsMixed(&Loc)) {
    return false;
  }
  *pBytes = _SymConstPieceBytes(Loc.aPieces[0]);
  return true;
}

// DW_AT_const_value of an entry: a block's bytes, an integer's 8 bytes, else empty. The caller
// holds the database lock.
QByteArray _DieConstValue(DWARF_DIE* pDie) {
  if (pDie == nullptr) return QByteArray();
  const U8* pData = nullptr;
  U64 Len = ELFP_GetDieBlockAttr(pDie, &pData);
  if (Len != 0 && pData != nullptr)
    return QByteArray(reinterpret_cast<const char*>(pData), (int)Len);
  U8 Found = 0;
  U64 Value = ELFP_GetDieAttrUInt(pDie, DW_AT_const_value, &Found);
  if (!Found) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(&Value), sizeof(Value));
}

// The type descriptor of an entry's type text.
CTypeDesc _DieTypeDesc(U32 FileClass, ELF_SYM_HANDLE H) {
  QString Text;
  {
    QMutexLocker Lock(&ELF_Mutex());
    DWARF_DIE* pDie = ELFP_GetDie(H);
    if (pDie != nullptr) Text = QString::fromUtf8(ELFP_GetDieTypeName(pDie));
  }
  return CTypeDesc((int)FileClass, Text);
}

// The complete type of an entry (typedefs and qualifiers looked through); 0.
ELF_SYM_HANDLE _CompleteTypeOf(ELF_SYM_HANDLE H) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELFP_GetRelatedSymIdx(ELFP_DieGetType, H, 1);
}

// DW_AT_encoding values of signed integers.
enum : U64 { ENC_SIGNED = 0x05, ENC_SIGNED_CHAR = 0x06, ENC_SIGNED_FIXED = 0x0d };

bool _IsSignedEncoding(U64 Encoding) {
  return Encoding == ENC_SIGNED || Encoding == ENC_SIGNED_CHAR || Encoding == ENC_SIGNED_FIXED;
}

// An enumeration's size and signedness as its own entry gives them (DW_AT_byte_size, then
// DW_AT_encoding of the enumeration or of its underlying type); the core's answer for
// enumerations in general stays where the entry says nothing.
void _ApplyEnumType(ELF_SYM_HANDLE hEnum, CTypeDesc* pType) {
  QMutexLocker Lock(&ELF_Mutex());
  DWARF_DIE* pDie = ELFP_GetDie(hEnum);
  if (pDie == nullptr) return;
  U8 Found = 0;
  const U64 Size = ELFP_GetDieAttrUInt(pDie, DW_AT_byte_size, &Found);
  if (Found && Size >= 1 && Size <= 8) pType->Size = Size;
  U64 Encoding = ELFP_GetDieAttrUInt(pDie, DW_AT_encoding, &Found);
  if (!Found) {
    DWARF_DIE* pBase = ELFP_DieGetType(pDie, 0);
    Encoding =
        pBase != nullptr && pBase != pDie ? ELFP_GetDieAttrUInt(pBase, DW_AT_encoding, &Found) : 0;
  }
  if (Found) pType->IsSigned = _IsSignedEncoding(Encoding) ? 1 : 0;
}

ELF_SYM_HANDLE _ParentEntry(ELF_SYM_HANDLE H) {
  QMutexLocker Lock(&ELF_Mutex());
  return ELFP_GetRelatedSym(ELFP_DieGetParent, H);
}

} // namespace

// ---- Keys ---------------------------------------------------------------------------------------

bool operator==(const SYM_HANDLE_KEY& A, const SYM_HANDLE_KEY& B) {
  return A.hSym == B.hSym && A.Pc == B.Pc && A.Index == B.Index && A.HasParent == B.HasParent &&
         (!A.HasParent || A.ParentSerial == B.ParentSerial);
}

bool operator==(const SYM_EXPR_KEY& A, const SYM_EXPR_KEY& B) {
  if (A.Text != B.Text || A.TypeName != B.TypeName) return false;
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
  const SYM_EXPR_KEY Key = {Text, TypeDesc.GetTypeName(), _KeyLoc(Location)};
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
  {
    QMutexLocker Lock(&ELF_Mutex());
    FileClass = ELFP_GetSymFileClass(H);
  }
  if (ELF_IsElfSymHandle(H)) {
    Type = CTypeDesc((int)FileClass, (int)CORE_BT_UINT);
    hSym = H;
    SymTag = DW_TAG_label;
    Kind = DW_TAG_base_type;
    Name = ELF_GetSymName(H);
    {
      QMutexLocker Lock(&ELF_Mutex());
      ByteSize = ELFP_GetSymSize(H);
      if ((H >> ELF_HANDLE_TAG_SHIFT) == ELF_HANDLE_TAG) ELFP_GetSymLoc(&Loc, H, Pc);
    }
    _InitConstBytes();
  } else {
    const ELF_SYM_HANDLE hType = _CompleteTypeOf(H);
    Type = _DieTypeDesc(FileClass, H);
    hSym = ELF_GetSymKind(H) == DW_TAG_typedef ? hType : H;
    SymTag = ELF_GetSymKind(hSym);
    Kind = hType != 0 ? ELF_GetSymKind(hType) : KIND_UNKNOWN;
    Name = ELF_GetSymName(hSym);
    {
      QMutexLocker Lock(&ELF_Mutex());
      ByteSize = ELFP_GetSymSize(hSym);
      DWARF_DIE* pDie = ELFP_GetDie(hSym);
      U8 Found = 0;
      BitOffset = pDie != nullptr ? ELFP_GetDieBitOffset(pDie) : 0;
      BitSize = pDie != nullptr ? ELFP_GetDieAttrUInt(pDie, DW_AT_bit_size, &Found) : 0;
      ELFP_GetSymLoc(&Loc, hSym, Pc);
    }
    _InitConstBytes();
    if (hType != 0) _InitType(hType);
    if (BitSize != 0) _InitBitFieldUnit(hType);
  }
  if (SymTag == DW_TAG_enumerator) {
    const ELF_SYM_HANDLE hEnum = _ParentEntry(H);
    Type = _DieTypeDesc(FileClass, hEnum);
    _ApplyEnumType(hEnum, &Type);
    Kind = ELF_GetSymKind(hEnum);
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
void CSymbol::_InitBitFieldUnit(ELF_SYM_HANDLE hType) {
  U8 Found = 0;
  U64 Unit = 0;
  {
    QMutexLocker Lock(&ELF_Mutex());
    DWARF_DIE* pDie = ELFP_GetDie(hSym);
    if (pDie == nullptr || ELF_GetEndianess() != 0) return;
    ELFP_GetDieAttrUInt(pDie, DW_AT_data_bit_offset, &Found);
    Unit = ELFP_GetSymSize(hType);
  }
  if (!Found) return;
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

void CSymbol::_InitConstBytes() {
  if (_LocConstBytes(Loc, &ConstBytes)) return;
  QMutexLocker Lock(&ELF_Mutex());
  ConstBytes = _DieConstValue(ELFP_GetDie(hSym));
}

void CSymbol::_InitType(ELF_SYM_HANDLE hType) {
  switch (Kind) {
  case DW_TAG_array_type: {
    ELF_ARRAY_INFO Info = {};
    {
      QMutexLocker Lock(&ELF_Mutex());
      DWARF_DIE* pDie = ELFP_GetDie(hType);
      if (pDie != nullptr) ELFP_GetArrayInfo(&Info, pDie);
    }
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
  case DW_TAG_union_type: {
    {
      QMutexLocker Lock(&ELF_Mutex());
      DWARF_DIE* pDie = ELFP_GetDie(hType);
      NumMembers = pDie != nullptr ? ELFP_GetDieNumMembers(pDie, 0) : 0;
    }
    if (Kind != DW_TAG_union_type) NumBases = ELF_GetNumBaseClasses(hType);
    break;
  }
  case DW_TAG_enumeration_type:
    _ApplyEnumType(hType, &Type);
    if (ByteSize == 0 || ByteSize > 8) ByteSize = Core::Info.DefaultAddrSize;
    _InitEnumNames(hType);
    break;
  case DW_TAG_pointer_type:
  case DW_TAG_reference_type:
    NumMembers = 1;
    break;
  case KIND_SUBPROGRAM:
    ByteSize = ELF_GetFuncAddrRange(hType).Size;
    break;
  default:
    break;
  }
}

void CSymbol::_InitEnumNames(ELF_SYM_HANDLE hType) {
  U32 Count = 0;
  {
    QMutexLocker Lock(&ELF_Mutex());
    DWARF_DIE* pDie = ELFP_GetDie(hType);
    Count = pDie != nullptr ? ELFP_GetDieNumMembers(pDie, 0) : 0;
  }
  for (U32 i = 0; i < Count; ++i) {
    ELF_SYM_HANDLE hItem = 0;
    QByteArray Bytes;
    {
      QMutexLocker Lock(&ELF_Mutex());
      hItem = ELFP_GetRelatedSymIdx(ELFP_DieGetMember, hType, i);
      Bytes = _DieConstValue(ELFP_GetDie(hItem));
    }
    const QString ItemName = ELF_GetSymName(hItem);
    if (ItemName.isEmpty() || Bytes.isEmpty()) continue;
    U8 abValue[8] = {};
    memcpy(abValue, Bytes.constData(), Bytes.size() < 8 ? (size_t)Bytes.size() : 8);
    const I64 Value = (I64)UTIL_LoadU64(abValue, false);
    EnumNames[Value] = ItemName;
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

// Every field, then the children by index: a sparse table stays sparse.
void CSymbol::_CopyFrom(const CSymbol& Other) {
  // The source may be one of this symbol's own children or descendants: copy it away first.
  std::map<int, std::unique_ptr<CSymbol>> NewChildren;
  for (const auto& Entry : Other.Children) {
    NewChildren[Entry.first] = std::make_unique<CSymbol>(*Entry.second);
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
  for (auto& Entry : Children)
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

CSymbol& CSymbol::StoreChild(int Idx, const CSymbol& Child) {
  auto pNew = std::make_unique<CSymbol>(Child);
  pNew->pParent = this;
  std::unique_ptr<CSymbol>& Slot = Children[Idx];
  Slot = std::move(pNew);
  return *Slot;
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
