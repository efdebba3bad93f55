// Symbol children and names: members, base-class groups, elements, rows and pointer targets,
// made on demand; lookups by member path and serial number; names and expression texts.
#include "core/strconv.h"
#include "elf/dwarf/dwarf_codes.h"
#include "symbols/symdb.h"
#include "values/CSymbol.h"

namespace {

enum {
  MAX_PATH_DEPTH = 10,     // member indices one member path may take
  MAX_SERIAL_DEPTH = 1000, // levels a serial-number search descends
  MAX_EXPR_DEPTH = 20,     // levels an expression text goes up
};

// This name is also a marker: expression building compares against it to leave the group out of
// the text.
const char* const INHERITED_NAME = "<inherited members>";

// One piece relative to the parent: its location (kind 14) or its value (kind 13).
ELF_SYM_LOC _RelativeLoc(U32 Kind, I64 Offset) {
  ELF_SYM_LOC Loc = {};
  Loc.NumPieces = 1;
  Loc.aPieces[0].Kind = Kind;
  Loc.aPieces[0].Offset = Offset;
  return Loc;
}

} // namespace

QString CSymbol::GetIndexText(U64 Flat) const {
  const U32 n = (U32)qMin<U64>(Type.NumDims, TYPE_MAX_DIMS);
  if (n == 0) return {};
  QStringList Parts;
  for (U32 j = 0; j < n; ++j) {
    I32 Product = 1; // of the non-zero dimensions after j
    for (U32 k = j + 1; k < n; ++k) {
      if (Type.aDim[k] != 0) Product *= (I32)Type.aDim[k];
    }
    const U64 Dim = Type.aDim[j];
    // For dimensions 2 and 3, flat index 5 gives 5 / 3 = 1 and then 5 % 3 = 2, so [1][2]. A
    // dimension of 0 is left out of the product and its quotient is not wrapped.
    const U64 q = (U64)(I64)((I32)Flat / (Product != 0 ? Product : 1));
    Parts << QString::number(Dim != 0 ? q % Dim : q);
  }
  return QLatin1Char('[') + Parts.join(QLatin1String("][")) + QLatin1Char(']');
}

ELF_SYM_HANDLE CSymbol::_CompleteType() const {
  return ELF_GetSymType(hSym, true);
}

CSymbol CSymbol::_MakeMember(int i) const {
  const ELF_SYM_HANDLE T = _CompleteType();
  // Child indices run through the members first and then the base classes: with 3 members, index 4
  // is base 1.
  if ((U32)i < NumMembers)
    return CSymbol(ELF_GetMemberSym(T, (U32)i), ~0ull, i, const_cast<CSymbol*>(this));
  const ELF_SYM_HANDLE Base = ELF_GetBaseClassSym(T, (U32)i - NumMembers);
  CSymbol Group(Base, ~0ull, i, const_cast<CSymbol*>(this));
  Group.Name = QLatin1String(INHERITED_NAME);
  Group.Expr.clear();
  return Group;
}

CSymbol CSymbol::_MakeElement(int i, U32 LocKind) const {
  CSymbol Elem;
  // A sibling element is the template: of a multi-dimensional array, a flat element, not a row.
  const CSymbol* pAny = GetAnyChild();
  if (_AsksFlatElements(true)) pAny = FlatElems.empty() ? nullptr : FlatElems.begin()->second.get();
  if (pAny != nullptr) {
    Elem = *pAny;
    Elem.Children.clear(); // a template: the sibling's own children are not this one's
    Elem.FlatElems.clear();
    Elem.Index = i;
    // The copy carries its sibling's serial number; without a new one, a search by serial could
    // not tell them apart.
    Elem.TakeNewSerial();
  } else {
    // With no sibling to copy, the element type comes from the array or pointer type, then from a
    // lookup by type name, and last from the derived type without a symbol.
    ELF_SYM_HANDLE hElem = ELF_GetSymType(_CompleteType(), false);
    if (hElem == 0) {
      const QSymList Types =
          ELF_FindSymsByName(Type.GetPlainBaseText(), false, false, true, false, true);
      if (!Types.isEmpty()) hElem = Types.first();
    }
    if (hElem != 0) {
      Elem = CSymbol(hElem, ~0ull, i, const_cast<CSymbol*>(this));
    } else {
      Elem = CSymbol(QString(), Type.GetDerivedType(), ELF_SYM_LOC{});
      Elem.Index = i;
    }
  }
  // The offset is relative to the parent: element 3 of a 4-byte type is at 12.
  Elem.SetLocation(_RelativeLoc(LocKind, (I64)i * (I64)Elem.ByteSize));
  Elem.Name = LocKind == LOC_PARENT_VALUE_OFFSET ? QStringLiteral("[%1]").arg(i)
                                                 : GetIndexText((U64)(U32)i);
  // The expression copied from a sibling names that sibling, so it is dropped and built again on
  // demand.
  Elem.Expr.clear();
  return Elem;
}

CSymbol CSymbol::_MakeRow(int i) const {
  CSymbol Row;
  if (const CSymbol* pAny = GetAnyChild()) {
    Row = *pAny;
  } else {
    // The first row starts as a copy of the whole array, then takes the type, count and size with
    // one dimension removed. Later rows copy a row already made.
    Row = *this;
    Row.Type = Type.GetDerivedType();
    Row.NumMembers = (U32)Row.Type.NumElems;
    Row.ByteSize = Row.Type.TotalSize;
  }
  Row.Children.clear(); // a template: the sibling's own children are not this one's
  Row.FlatElems.clear();
  Row.Index = i;
  Row.TakeNewSerial();
  // Rows of 12 bytes put row 2 at offset 24.
  Row.SetLocation(_RelativeLoc(LOC_PARENT_LOC_OFFSET, (I64)i * (I64)Row.ByteSize));
  Row.Name = QStringLiteral("[%1]").arg(i);
  Row.Expr.clear();
  return Row;
}

bool CSymbol::_AsksFlatElements(bool Flat) const {
  return Flat && Kind == TYPE_KIND_ARRAY && Type.NumDims > 1;
}

U32 CSymbol::GetNumChildSlots(bool Flat) const {
  // The same array has two child counts: a multi-dimensional one gives its first dimension as
  // rows, or its members when asked flat.
  if (Kind == TYPE_KIND_ARRAY && !Flat && Type.NumDims > 1) return (U32)Type.aDim[0];
  return NumMembers + NumBases;
}

CSymbol& CSymbol::GetChild(int i, bool Flat) {
  // A pointer has no known element count, so its index is not bounded; other kinds must stay
  // within their slots.
  if (!((U32)i < GetNumChildSlots(Flat) || Kind == TYPE_KIND_POINTER)) return GetEmptySymbol();
  // Rows and flat elements share indices: each has its own table.
  const bool FlatElem = _AsksFlatElements(Flat);
  // A child is made once and then found here, so its stored values last between calls.
  if (CSymbol* pChild = FlatElem ? _FindFlatElement(i) : FindChild(i)) return *pChild;
  CSymbol Child;
  switch (Kind) {
  case TYPE_KIND_CLASS:
  case TYPE_KIND_STRUCT:
    Child = _MakeMember(i);
    break;
  case TYPE_KIND_UNION:
    Child = _MakeMember(i);
    // Union members all start at the union's own address.
    Child.SetLocation(_RelativeLoc(LOC_PARENT_LOC_OFFSET, 0));
    break;
  case TYPE_KIND_ARRAY:
    Child = Flat || Type.NumDims <= 1 ? _MakeElement(i, LOC_PARENT_LOC_OFFSET) : _MakeRow(i);
    break;
  case TYPE_KIND_POINTER:
  case TYPE_KIND_REFERENCE:
    Child = _MakeElement(i, LOC_PARENT_VALUE_OFFSET);
    break;
  default:
    break;
  }
  // An invalid child is not stored, so a later call tries to make it again.
  if (!Child.IsValid()) return GetEmptySymbol();
  return FlatElem ? _StoreFlatElement(i, Child) : StoreChild(i, Child);
}

CSymbol& CSymbol::GetChildByPath(const QString& Path) {
  if (Path.isEmpty()) return GetEmptySymbol();
  // One member name at a time: each name's indices join the path, at most 10 in all.
  U32 aIndex[MAX_PATH_DEPTH];
  U32 n = 0;
  ELF_SYM_HANDLE T = _CompleteType();
  for (const QString& Member : Path.split(QLatin1Char('.'))) {
    U32 aPart[MAX_PATH_DEPTH] = {};
    U32 Levels = 0;
    const ELF_SYM_HANDLE hMember = ELF_FindMemberPath(T, Member, MAX_PATH_DEPTH, aPart, &Levels);
    // The total is checked before the copy, as aIndex has 10 places: 6 indices so far and 5 more
    // give up with the empty symbol.
    if (hMember == 0 || n + Levels > MAX_PATH_DEPTH) return GetEmptySymbol();
    for (U32 k = 0; k < Levels; ++k)
      aIndex[n++] = aPart[k];
    // The next name is looked up in the type of the member just found.
    T = ELF_GetSymType(hMember, true);
  }
  CSymbol* pSym = this;
  for (U32 k = 0; k < n; ++k) {
    // Flat access matches indices that count single elements rather than rows.
    pSym = &pSym->GetChild((int)aIndex[k], true);
    if (!pSym->IsValid()) return GetEmptySymbol();
  }
  return *pSym;
}

CSymbol& CSymbol::FindChildBySerial(U32 SerialNo, int Depth) {
  if (Depth > MAX_SERIAL_DEPTH) return GetEmptySymbol();
  const QList<int> Indices = GetChildIndices();
  for (int i : Indices) {
    // The direct children are compared before any of them is searched, and the symbol itself is
    // not compared.
    if (FindChild(i)->GetSerial() == SerialNo) return *FindChild(i);
  }
  for (int i : Indices) {
    CSymbol& Found = FindChild(i)->FindChildBySerial(SerialNo, Depth + 1);
    if (Found.IsValid()) return Found;
  }
  for (auto& Entry : FlatElems) {
    if (Entry.second->GetSerial() == SerialNo) return *Entry.second;
  }
  return GetEmptySymbol();
}

QString CSymbol::GetName() const {
  if (!Name.isEmpty()) return Name;
  int Number = 0;
  const CSymbol* pParent = GetParent();
  if (pParent != nullptr) {
    for (int i : pParent->GetChildIndices()) {
      // Nameless siblings with a lower index are counted, so the first is number 0 and the next is
      // 1.
      if (i < Index && pParent->FindChild(i)->Name.isEmpty()) ++Number;
    }
  }
  return QStringLiteral("<<anonymous>_%1>").arg(Number);
}

QString CSymbol::GetDisplayName() const {
  if (hSym != 0 && ELF_IsFunc(hSym)) return ELF_GetSymDisplayName(hSym);
  return GetName();
}

QString CSymbol::GetExpression() {
  // The text is kept after the first call. Code that renames or copies a symbol must clear Expr,
  // or the old text stays.
  if (Expr.isEmpty()) Expr = _BuildExpression(0);
  return Expr;
}

QString CSymbol::_BuildExpression(int Depth) const {
  const QString N = GetName();
  const CSymbol* pP = GetParent();
  const CSymbol* pR = pP;
  // Skipping the group makes an inherited member read as if it belonged directly to the object.
  if (pP != nullptr && pP->Name == QLatin1String(INHERITED_NAME)) pR = pP->GetParent();
  // Past the depth limit the text starts at this symbol's bare name, which ends the recursion.
  if (Depth > MAX_EXPR_DEPTH) return N;
  if (pR == nullptr) return _QualifiedName(N);
  const auto E = [Depth](const CSymbol* p) { return p->_BuildExpression(Depth + 1); };
  const auto Paren = [&E](const CSymbol* p) { return StrConv::AddParens(E(p)); };
  const bool Indexed = N.contains(QLatin1Char('['));
  const CSymbol* pG = pR->GetParent();
  // The element between a pointer and its member is left out: member x of element [0] of p reads
  // as p->x, not p[0].x.
  if (pG != nullptr && pG->Kind == TYPE_KIND_POINTER) return Paren(pG) + QLatin1String("->") + N;
  if (pG != nullptr && pG->Kind == TYPE_KIND_REFERENCE) return Paren(pG) + QLatin1Char('.') + N;
  // An index is appended straight to its parent's text, as in a[2], with no dot or arrow.
  if (Indexed && (pR->Kind == TYPE_KIND_POINTER || pR->Kind == TYPE_KIND_REFERENCE ||
                  pR->Kind == TYPE_KIND_ARRAY))
    return E(pR) + N;
  if (pR->Kind == TYPE_KIND_POINTER) return Paren(pR) + QLatin1String("->") + N;
  return Paren(pR) + QLatin1Char('.') + N;
}

QString CSymbol::_QualifiedName(const QString& N) const {
  if (hSym == 0) return N;
  const QSymList Same = ELF_FindSymsByName(N, true, true, false, false, false);
  bool Shared = false;
  // A scope is added only if another symbol has the same name, so unique names stay short.
  for (ELF_SYM_HANDLE h : Same)
    Shared = Shared || h != hSym;
  if (!Shared) return N;
  const QString Scope = ELF_GetSymScopeName(hSym);
  return Scope.isEmpty() ? N : Scope + QLatin1String("::") + N;
}
