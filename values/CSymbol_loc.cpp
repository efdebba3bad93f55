// Symbol locations: the call frame a symbol belongs to, its location resolved in that frame
// (members and elements relative to their parent, pointer targets at the pointer's value), its
// address and location text, and reads from a memory image.

#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "device/CCallStack.h"
#include "device/regmap.h"
#include "elf/dwarf/dwarf_codes.h"
#include "symbols/symdb.h"
#include "values/CExprPart.h"
#include "values/CSymbol.h"
#include "values/CSymbol_priv.h"

namespace {

// The register's first name in the register map, else "R<n>".
QString _RegName(U32 Reg) {
  const QStringList Names = REGMAP_GetRegisterNames(Reg);
  return Names.isEmpty() ? QStringLiteral("R%1").arg(Reg) : Names.first();
}

// "+8", "-10": the sign and the absolute offset in lower-case hexadecimal.
QString _OffsetText(I64 Offset) {
  const U64 Abs = Offset < 0 ? 0 - (U64)Offset : (U64)Offset;
  return QString(Offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) + QString::number(Abs, 16);
}

QString _AddrText(U64 Addr, bool Group, bool Prefix) {
  if (Addr == ~0ull) return {};
  return StrConv::HexToStr(Addr, Core::Info.CodeAddrSize * 2, Prefix, Group, false);
}

// The parent's single piece moved by a member's offset.
ELF_SYM_LOC _AddOffset(ELF_SYM_LOC Parent, I64 Offset) {
  if (Parent.NumPieces != 1) return Parent;
  ELF_LOC_PIECE& p = Parent.aPieces[0];
  switch (p.Kind) {
  case LOC_ADDR:
  case LOC_ADDR_OFFSET:
    p.Addr += (U64)Offset;
    break;
  case LOC_REG_OFFSET:
  case LOC_MEM_REG_OFFSET:
  case LOC_MEM_SP_OFFSET:
  case LOC_MEM_BP_OFFSET:
    p.Offset += Offset;
    break;
  case LOC_CONST:
    return _SymConstAtOffset(p, Offset);
  default:
    break;
  }
  return Parent;
}

// The end of the walk over location parents: the variable a member or element result of an
// expression lies in, past the root flag that ends GetRoot's walk.
const CSymbol* _LocationRoot(const CSymbol* pSym) {
  for (int Guard = 0; Guard < 256; ++Guard) {
    const CSymbol* pUp = pSym->GetLocationParent();
    if (pUp == nullptr) break;
    pSym = pUp;
  }
  return pSym;
}

} // namespace

// A member of a local that an expression made a root (a watched "r.x") is local too: it
// lies in the local's frame and in the local's pieces.
bool CSymbol::IsLocal() const {
  const CSymbol* pRoot = _LocationRoot(this);
  if (pRoot == nullptr) return false;
  if (pRoot->Name == QLatin1String("this")) return true;
  return ELF_IsLocalSym(pRoot->hSym);
}

I32 CSymbol::_GetFrameIndex() const {
  if (!IsLocal()) return -1;
  const ELF_SYM_HANDLE Func = ELF_GetParentFunc(_LocationRoot(this)->hSym);
  if (Func == 0) return -1;
  CCallStack* pStack = CCallStack::GetInstance();
  const I32 Selected = pStack->GetSelectedFrameIndex();
  if (Selected != -1 && pStack->GetFrame(Selected).HoldsFunc(Func)) return Selected;
  if (pStack->GetFrame(0).HoldsFunc(Func)) return 0;
  return pStack->FindFrameOfFunc(Func);
}

ELF_SYM_LOC CSymbol::_EvalLocation(const CCallFrame& Frame, bool OnStack) const {
  ELF_SYM_LOC L = Loc;
  if (_ComputedSlice(Frame, 0, ByteSize, &L)) return L;
  // A row of a local array keeps the array's handle but lies at an offset in it: a place
  // relative to the parent is never the handle's own.
  const U32 Kind0 = Loc.NumPieces > 0 ? Loc.aPieces[0].Kind : 0;
  const bool Relative = (Kind0 == LOC_PARENT_LOC_OFFSET || Kind0 == LOC_PARENT_VALUE_OFFSET) &&
                        GetLocationParent() != nullptr;
  if (hSym != 0 && Frame.IsValid() && !Relative && IsLocal()) {
    const ELF_SYM_LOC AtPc = ELF_GetSymLoc(hSym, Frame.PC);
    if (AtPc.NumPieces > 0 && AtPc.aPieces[0].Kind == LOC_MEM_BP_OFFSET &&
        Frame.StatusFrameBase != 0) {
      LOG_Warning(QStringLiteral("Data location of local symbol ") + Name +
                  QStringLiteral(" depends on unsure frame base pointer"));
    }
    // A variable of a function that runs in the frame and has no location at its PC is out of
    // scope there (optimised out); an older location would read another variable's place.
    const bool Var = SymTag == DW_TAG_variable || SymTag == DW_TAG_formal_parameter;
    const bool OwnPiece = AtPc.NumPieces > 0 || (OnStack && Var && ELF_IsLocalSym(hSym));
    if (OwnPiece) L = AtPc;
  }
  L = Frame.EvalSymLoc(L);
  if (L.NumPieces == 0) return L;
  const ELF_LOC_PIECE First = L.aPieces[0];
  const CSymbol* pParent = GetLocationParent();
  if (First.Kind == LOC_PARENT_LOC_OFFSET) {
    if (pParent == nullptr) return L;
    return _AddOffset(pParent->_EvalLocation(Frame, OnStack), First.Offset);
  }
  if (First.Kind == LOC_PARENT_VALUE_OFFSET) {
    bool Ok = false;
    const U64 Base = pParent != nullptr ? pParent->GetValueU64(&Ok, false) : 0;
    if (!Ok || (Base == 0 && AllowNull == 0)) return ELF_SYM_LOC{};
    ELF_SYM_LOC Out = {};
    if (!_SymOffsetAddr(Base, First.Offset, &Out.aPieces[0].Addr)) return ELF_SYM_LOC{};
    Out.NumPieces = 1;
    Out.aPieces[0].Kind = LOC_ADDR;
    Out.aPieces[0].Size = First.Size;
    return Out;
  }
  return L;
}

bool _SymOffsetAddr(U64 Base, I64 Offset, U64* pAddr) {
  const U64 Sum = Base + (U64)Offset;
  if (Offset < 0 ? Sum > Base : Sum < Base) return false;
  if (Core::GetAddrSize(Base) == 4 && Sum > 0xFFFFFFFFull) return false;
  *pAddr = Sum;
  return true;
}

ELF_SYM_LOC CSymbol::GetDataLocation() const {
  ELF_SYM_LOC Out = {};
  if (hSym != 0 && ELF_IsFunc(hSym)) {
    const CAddrRange Range = ELF_GetFuncAddrRange(hSym);
    if (Range.Size == 0 || Range.Start == ~0ull) return Out;
    Out.NumPieces = 1;
    Out.aPieces[0].Kind = LOC_ADDR;
    Out.aPieces[0].Addr = Range.Start;
    return Out;
  }
  CCallStack* pStack = CCallStack::GetInstance();
  const I32 Frame = _GetFrameIndex();
  return _EvalLocation(pStack->GetFrame(Frame >= 0 ? Frame : 0), Frame >= 0);
}

bool CSymbol::HasDataLocation() const {
  return GetDataLocation().NumPieces > 0;
}

U64 CSymbol::GetAddress() const {
  if (hSym != 0 && ELF_IsFunc(hSym)) return ELF_GetSymAddr(hSym, false);
  const ELF_SYM_LOC L = GetDataLocation();
  const U32 Kind = L.aPieces[0].Kind;
  if (L.NumPieces > 0 && ELF_LocIsInMemory(L) && (Kind == LOC_ADDR || Kind == LOC_ADDR_OFFSET))
    return L.aPieces[0].Addr;
  if (SymTag == DW_TAG_label) {
    bool Ok = false;
    const U64 v = QString::fromLatin1(ConstBytes).toULongLong(&Ok, 10);
    return Ok ? v : 0;
  }
  return ~0ull;
}

U64 CSymbol::GetTextAddress() const {
  if (Kind == TYPE_KIND_POINTER) {
    bool Ok = false;
    const U64 v = GetValueU64(&Ok, true);
    return Ok ? v : ~0ull;
  }
  if (Kind == TYPE_KIND_ARRAY || ByteSize == 1) return GetAddress();
  return ~0ull;
}

I32 CSymbol::GetFrameOffset() const {
  const ELF_SYM_LOC L = GetDataLocation();
  if (L.NumPieces != 1) return 0;
  const ELF_LOC_PIECE& p = L.aPieces[0];
  if (p.Kind == LOC_MEM_REG_OFFSET) return (I32)(p.SubOffset + p.Offset);
  return p.Kind == LOC_ADDR_OFFSET || p.Kind == LOC_REG_OFFSET ? (I32)p.Offset : 0;
}

QString CSymbol::GetLocationText(bool Group, bool Prefix) const {
  const I32 Frame = _GetFrameIndex();
  if (Frame >= 0) {
    const QString Text = _ComputedLocText(CCallStack::GetInstance()->GetFrame(Frame));
    if (!Text.isEmpty()) return Text;
  }
  const ELF_SYM_LOC L = GetDataLocation();
  if (L.NumPieces == 0) {
    if (!ConstBytes.isEmpty()) return QStringLiteral("const");
    if (IsReachedThroughPointer()) return QStringLiteral("<null>");
    return QStringLiteral("<outofscope>");
  }
  if (hSym != 0 && ELF_IsFunc(hSym)) return _AddrText(GetAddress(), Group, Prefix);
  const ELF_LOC_PIECE& p = L.aPieces[0];
  switch (p.Kind) {
  case LOC_CONST:
  case LOC_SP_OFFSET:
  case LOC_BP_OFFSET:
  case LOC_CFA_OFFSET:
    return QStringLiteral("const");
  case LOC_ADDR:
  case LOC_ADDR_OFFSET:
    return _AddrText(p.Addr, Group, Prefix);
  case LOC_REG:
    return _RegName(p.Reg);
  case LOC_REG_OFFSET:
    return _RegName(p.Reg) + _OffsetText(p.Offset);
  case LOC_MEM_REG_OFFSET:
    return QStringLiteral("[%1]").arg(_RegName((U32)p.SubReg)) +
           _OffsetText(p.SubOffset + p.Offset);
  default:
    return QStringLiteral("<outofscope>");
  }
}

void CSymbol::SetLocation(const ELF_SYM_LOC& NewLoc) {
  Loc = NewLoc;
  if (ConstBytes.isEmpty() && Loc.NumPieces > 0 && Loc.aPieces[0].Kind == LOC_CONST &&
      !ELF_LocIsMixed(Loc)) {
    ConstBytes = _SymConstPieceBytes(Loc.aPieces[0]);
  }
}

QByteArray _SymConstPieceBytes(const ELF_LOC_PIECE& Piece) {
  const U64 Size = Piece.Size == 0 || Piece.Size > 8 ? 8 : Piece.Size;
  return QByteArray(reinterpret_cast<const char*>(&Piece.Value), (int)Size);
}

ELF_SYM_LOC _SymConstAtOffset(const ELF_LOC_PIECE& Piece, I64 Offset) {
  const U64 Given = Piece.Size == 0 || Piece.Size > 8 ? 8 : Piece.Size;
  if (Offset < 0 || (U64)Offset >= Given) return ELF_SYM_LOC{};
  ELF_SYM_LOC Out = {};
  Out.NumPieces = 1;
  Out.aPieces[0] = Piece;
  Out.aPieces[0].Value = Offset == 0 ? Piece.Value : Piece.Value >> (8 * Offset);
  Out.aPieces[0].Size = Given - (U64)Offset;
  return Out;
}

bool CSymbol::IsReachedThroughPointer() const {
  for (const CSymbol* p = GetParent(); p != nullptr; p = p->GetParent()) {
    if (p->Kind == TYPE_KIND_POINTER) return true;
  }
  return false;
}

bool CSymbol::ParentIsPointer() const {
  const CSymbol* p = GetParent();
  return p != nullptr && p->Kind == TYPE_KIND_POINTER;
}

void CSymbol::AllowNullPointers() {
  if (!IsReachedThroughPointer()) return;
  AllowNull = 1;
  for (CSymbol* p = GetParent(); p != nullptr; p = p->GetParent())
    p->AllowNull = 1;
}

QByteArray CSymbol::ReadBytes(U64 Addr, U64 Size, const CExprPart& Image) const {
  if (SymTag == DW_TAG_constant || IsConstant()) return ReadData();
  if (Kind == TYPE_KIND_ARRAY) {
    const U64 a = GetAddress();
    return Value.isEmpty() ? QByteArray(reinterpret_cast<const char*>(&a), 8) : QByteArray();
  }
  if (Size > 8 || Kind == TYPE_KIND_CLASS || Kind == TYPE_KIND_STRUCT) return {};
  if (Addr != ~0ull && Image.HasRanges()) return Image.Read(Addr, Size);
  return ReadData();
}
