// The operators that shape symbols rather than compute values: pointer addition, cast,
// address-of, dereference, index, member access and scope. Their results keep a link to the
// operands through the parent chain, so that they can be expanded and named further.
#include <climits>
#include <cstring>

#include "core/coreif.h"
#include "core/coreplugin.h"
#include "elf/dwarf/dwarf_codes.h"
#include "symbols/symdb.h"
#include "values/COperator.h"
#include "values/COperator_priv.h"
#include "values/CExpression_priv.h"
#include "values/CSymbol_priv.h"

namespace {

enum { MAX_PARENT_WALK = 1000 }; // ancestors followed by _AdoptParentChain

bool _IsKind(const CSymbol& v, U32 Kind) {
  return v.Type.GetKind() == (int)Kind;
}

bool _HoldsBytes(const CSymbol& v) {
  return !v.Value.isEmpty() || !v.ConstBytes.isEmpty();
}

bool _IsConstantIndex(const CSymbol& v) {
  return v.SymTag == DW_TAG_constant || v.IsConstant();
}

// A new location for a symbol: its value and constant bytes come from there afresh.
void _Relocate(CSymbol& v, const ELF_SYM_LOC& Loc) {
  v.Value.clear();
  v.ConstBytes.clear();
  v.SetLocation(Loc);
}

// Reads a pointer operand that holds no bytes yet.
I32 _ReadPointer(COperator& Op, CSymbol& v, I32 OperandNo) {
  if (!_IsKind(v, TYPE_KIND_POINTER) || _HoldsBytes(v)) return OPER_OK;
  return Op.ReadOperand(v, OperandNo);
}

U32 _Flags(const CSymbol& v) {
  return v.GetFlags().toUInt();
}

// Parent links of a member result: re-parented on its own chain when that holds the object,
// else linked to the given parent.
void _LinkMember(const CSymbol& Object, CSymbol& Member, const CSymbol& Parent) {
  if (_AdoptParentChain(Object, Member) != 0) Member.SetParentCopy(Parent);
}

// The number of scope-kind symbols enclosing a handle.
int _NumScopes(ELF_SYM_HANDLE h) {
  return (int)ELF_FilterSymsByKind(ELF_GetSymScopes(h), EXPR_NUM_SCOPE_KINDS, EXPR_SCOPE_KINDS)
      .size();
}

// A sum of a pointer or array and an integer: a new value of the operand's type at the
// location given, not the operand variable (whose handle would place it where the variable
// is) and without its parent. Its first element, made as the operand's, is the template of
// the others.
CSymbol _SumOf(CSymbol& Operand, const QString& Name, const ELF_SYM_LOC& Loc) {
  const bool IsArray = _IsKind(Operand, TYPE_KIND_ARRAY);
  const CSymbol First =
      Operand._MakeElement(0, IsArray ? LOC_PARENT_LOC_OFFSET : LOC_PARENT_VALUE_OFFSET);
  CSymbol r(Name, Operand.Type, Loc);
  r.Kind = Operand.Kind;
  r.ByteSize = Operand.ByteSize;
  r.FileClass = Operand.FileClass;
  r.NumMembers = Operand.NumMembers;
  if (First.IsValid()) r.StoreChild(0, First);
  return r;
}

} // namespace

ELF_SYM_LOC _OperOnePiece(U32 Kind, U64 Value) {
  ELF_SYM_LOC Loc = {};
  Loc.NumPieces = 1;
  Loc.aPieces[0].Kind = Kind;
  if (Kind == LOC_ADDR)
    Loc.aPieces[0].Addr = Value;
  else if (Kind == LOC_CONST)
    Loc.aPieces[0].Value = Value;
  return Loc;
}

I32 _AdoptParentChain(const CSymbol& Object, CSymbol& Candidate) {
  CSymbol Copy = Candidate;
  if ((_Flags(Copy) & SYM_FLAG_ROOT) != 0 || Copy.GetParent() == nullptr) return -1;
  bool Found = false;
  CSymbol* pCur = &Copy;
  for (int i = 0; i < MAX_PARENT_WALK && pCur->GetParent() != nullptr; ++i) {
    if ((_Flags(*pCur) & SYM_FLAG_ROOT) != 0) break;
    const CSymbol Ancestor = *pCur->GetParent();
    Found = Found || Ancestor.GetSerial() == Object.GetSerial();
    pCur->SetParentCopy(Ancestor);
    pCur = pCur->GetParent();
  }
  if (!Found) return -1;
  Candidate = Copy;
  return 0;
}

namespace {

// A cast to bool, which compares with 0.
bool _IsBoolType(const CSymbol& Type) {
  return Type.Type.BaseType == CORE_BT_BOOL && Type.Type.Declarators.isEmpty();
}

// A scalar cast of an integer, enumerator, bit field or pointer converts the value where the
// operand's storage seen as the type would not give it: the operand has no address, is a bit
// field (its storage unit holds other fields), or is narrower than the type (the bytes after it
// are not its own); a cast to bool is a comparison with 0.
bool _CastConverts(const CSymbol& Type, const CSymbol& Value) {
  const CTypeDesc& To = Type.Type;
  if (_IsKind(Type, TYPE_KIND_ARRAY) || !To.IsIntegralOrPointer()) return false;
  if (_IsKind(Value, TYPE_KIND_ARRAY) || !Value.Type.IsIntegralOrPointer()) return false;
  return Value.GetAddress() == ~0ull || Value.BitSize != 0 || Type.ByteSize > Value.ByteSize ||
         _IsBoolType(Type);
}

// The converted value of such a cast, as a constant: the operand's number in its own width and
// signedness, which reading the constant in the type's size truncates.
I32 _CastConstant(const CSymbol& Type, CSymbol& Value, ELF_SYM_LOC* pLoc) {
  if (!_HoldsBytes(Value)) Value.SetData(Value.ReadData());
  bool Ok = false;
  const I64 v = Value.GetValueI64(&Ok);
  if (!Ok) return -1;
  *pLoc = _OperOnePiece(LOC_CONST, _IsBoolType(Type) ? (U64)(v != 0) : (U64)v);
  return 0;
}

} // namespace

I32 _GetCastLocation(const CSymbol& Type, CSymbol& Value, ELF_SYM_LOC* pLoc) {
  if (_CastConverts(Type, Value)) return _CastConstant(Type, Value, pLoc);
  const bool ToPointer = _IsKind(Type, TYPE_KIND_POINTER);
  const bool ToArray = _IsKind(Type, TYPE_KIND_ARRAY);
  const U64 Addr = Value.GetAddress();
  if ((ToPointer && _IsKind(Value, TYPE_KIND_ARRAY)) ||
      (ToArray && _IsKind(Value, TYPE_KIND_POINTER)) || Addr == ~0ull) {
    if (!_HoldsBytes(Value)) Value.SetData(Value.ReadData());
    bool Ok = false;
    const U64 v = Value.GetValueU64(&Ok, false);
    if (!Ok) return -1;
    *pLoc = _OperOnePiece(ToArray ? LOC_ADDR : LOC_CONST, v);
    return 0;
  }
  *pLoc = _OperOnePiece(LOC_ADDR, Addr); // the value's storage seen as the type
  return 0;
}

ELF_SYM_HANDLE _GetScopeHandle(const CSymbol& Sym) {
  if (_Flags(Sym) == SYM_FLAG_SCOPED) return Sym.hSym;
  const QSymList Named = ELF_FindSymsByName(Sym.Name, true, false, true, false, true);
  if (Named.size() < 2) return Named.isEmpty() ? Sym.hSym : Named.first();
  const QSymList Scopes = ELF_FilterSymsByKind(Named, EXPR_NUM_SCOPE_KINDS, EXPR_SCOPE_KINDS);
  if (Scopes.isEmpty()) return Sym.hSym;
  ELF_SYM_HANDLE Best = Scopes.last();
  const U32 Kind = ELF_GetSymKind(Best);
  int Fewest = _NumScopes(Best);
  for (int i = Scopes.size() - 2; i >= 0; --i) {
    if (ELF_GetSymKind(Scopes[i]) != Kind) continue;
    const int n = _NumScopes(Scopes[i]);
    if (n < Fewest) {
      Fewest = n;
      Best = Scopes[i];
    }
  }
  return Best;
}

// Pointer (or array) plus integer, scaled by the size the core plug-in gives for the
// pointer's base type: -1 leaves it unscaled, no answer leaves the pointer where it is.
I32 _OperPointerAdd(COperator& Op, CSymbol& First, CSymbol& Second, CSymbol& Result) {
  if (!_OperCheckBoth(Op, First, Second)) return OPER_INVALID_TYPE;
  I32 Status = _ReadPointer(Op, First, OPER_LEFT);
  if (Status == OPER_OK && !_HoldsBytes(Second)) Status = Op.ReadOperand(Second, OPER_RIGHT);
  if (Status != OPER_OK) return Status;
  const bool IsArray = _IsKind(First, TYPE_KIND_ARRAY);
  bool Ok = IsArray;
  const I64 t = IsArray ? (I64)First.GetAddress() : First.GetValueI64(&Ok);
  if (!Ok || t < 0) return _OperFail(Op, OPER_LEFT, OPER_INVALID_VALUE);
  const I64 u = Second.GetValueI64(&Ok);
  if (!Ok || u < 0) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  U64 Step = 0;
  CORE_BASE_TYPE_DESC Desc;
  if (Core::DescribeBaseType(First.FileClass, (I32)First.Type.BaseType, &Desc) == 0)
    Step = Desc.Size == 0xFFFFFFFFu ? 1 : Desc.Size;
  // A sum past the end of the address space is refused, never read.
  U64 New = 0;
  const bool Wraps = Step != 0 && (U64)u > (U64)INT64_MAX / Step;
  if (Wraps || !_SymOffsetAddr((U64)t, (I64)((U64)u * Step), &New))
    return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  if (!_IsConstantIndex(Second)) Op.ResultReusable = false;
  Result = _SumOf(First,
                  QLatin1Char('(') + First.GetExpression() + QLatin1Char('+') + QString::number(u) +
                      QLatin1Char(')'),
                  _OperOnePiece(IsArray ? LOC_ADDR : LOC_CONST, New));
  Result.SetData(QByteArray((const char*)&New, 8));
  return OPER_OK;
}

I32 _OperCast(COperator& Op, CSymbol& Type, CSymbol& Value, CSymbol& Result) {
  if (!_OperCheckBoth(Op, Type, Value)) return OPER_INVALID_TYPE;
  ELF_SYM_LOC Loc;
  if (_GetCastLocation(Type, Value, &Loc) != 0) return OPER_INVALID_VALUE;
  CSymbol r = Type;
  r.SetName(QLatin1Char('(') + Type.Type.GetTypeName() + QLatin1Char(')') + Value.Name);
  _Relocate(r, Loc);
  Result = r;
  return OPER_OK;
}

I32 _OperAddressOf(COperator& Op, CSymbol& Operand, CSymbol& Result) {
  if (!Op.CheckRightOperand(Op.Code, Operand)) return OPER_INVALID_TYPE;
  const U64 Addr = Operand.GetAddress();
  if (Addr == ~0ull) return OPER_INVALID_VALUE;
  CTypeDesc Type((int)Operand.FileClass, Operand.Type.GetTypeName() + QLatin1Char('*'));
  CSymbol r(Op.Token + Operand.GetExpression(), Type, _OperOnePiece(LOC_CONST, Addr));
  CSymbol Target = Operand; // expanding the pointer shows the operand again
  const QString TargetExpr = Target.GetExpression();
  // At the pointer's value: the operand's own parent (the array of an element) no longer
  // places it, or every element would show the first.
  Target.SetParentCopy(CSymbol());
  Target.Expr = TargetExpr;
  Target.SetLocation(_OperOnePiece(LOC_PARENT_VALUE_OFFSET, 0));
  r.StoreChild(0, Target);
  const U32 Size = Core::GetAddrSize(Addr);
  r.SetData(QByteArray((const char*)&Addr, Size == 4 ? 4 : 8));
  Result = r;
  return OPER_OK;
}

I32 _OperDereference(COperator& Op, CSymbol& Operand, CSymbol& Result) {
  if (!Op.CheckRightOperand(Op.Code, Operand)) return OPER_INVALID_TYPE;
  I32 Status = _ReadPointer(Op, Operand, OPER_LEFT);
  if (Status != OPER_OK) return Status;
  CSymbol r = Operand.GetChild(0, true);
  r.SetParentCopy(Operand);
  Result = r;
  return OPER_OK;
}

I32 _OperIndex(COperator& Op, CSymbol& First, CSymbol& Index, CSymbol& Result) {
  if (!_OperCheckBoth(Op, First, Index)) return OPER_INVALID_TYPE;
  if (!_IsConstantIndex(Index)) Op.ResultReusable = false;
  (void)Op.ReadOperand(Index, OPER_RIGHT); // an unreadable index shows as no value below
  bool Ok = false;
  // A pointer takes any index of int range, negative ones too; an array only its elements.
  const bool Pointer = _IsKind(First, TYPE_KIND_POINTER);
  const I64 i = Pointer ? Index.GetValueI64(&Ok) : (I64)Index.GetValueU64(&Ok, true);
  if (!Ok || i > INT_MAX || i < (Pointer ? INT_MIN : 0))
    return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  U64 Base = 0;
  if (Pointer) {
    const I32 Status = _ReadPointer(Op, First, OPER_LEFT);
    if (Status != OPER_OK) return _OperFail(Op, OPER_LEFT, Status);
    Base = First.GetValueU64(&Ok, true);
    if (Base == 0 || !Ok) return _OperFail(Op, OPER_LEFT, OPER_INVALID_VALUE);
  }
  CSymbol r = First.GetChild((int)i, false);
  U64 Addr = 0;
  // An element whose address would wrap around the address space is refused, never read.
  const bool Wraps = Pointer && !_SymOffsetAddr(Base, i * (I64)r.ByteSize, &Addr);
  if (!r.IsValid() || Wraps) {
    Result = CSymbol();
    return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  }
  r.SetParentCopy(First);
  Result = r;
  return OPER_OK;
}

I32 _OperArrow(COperator& Op, CSymbol& Pointer, CSymbol& Member, CSymbol& Result) {
  if (!_OperCheckBoth(Op, Pointer, Member)) return OPER_INVALID_TYPE;
  if (_ReadPointer(Op, Pointer, OPER_LEFT) != OPER_OK) Pointer.SetData(QByteArray());
  CSymbol Target = Pointer.GetChild(0, true);
  CSymbol r = Target.IsValid() ? Target.GetChildByPath(Member.Name) : CSymbol();
  if (!r.IsValid()) {
    Result = CSymbol();
    return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  }
  if (_AdoptParentChain(Pointer, r) != 0) {
    Target.SetParentCopy(Pointer);
    r.SetParentCopy(Target);
  }
  Result = r;
  return OPER_OK;
}

I32 _OperDot(COperator& Op, CSymbol& Object, CSymbol& Member, CSymbol& Result) {
  if (!_OperCheckBoth(Op, Object, Member)) return OPER_INVALID_TYPE;
  const bool Indirect = Object.Kind == TYPE_KIND_REFERENCE || Object.ParentIsPointer();
  if (Indirect && !_HoldsBytes(Object) && Op.ReadOperand(Object, OPER_LEFT) != OPER_OK)
    Object.SetData(QByteArray());
  CSymbol r = Object.GetChildByPath(Member.Name);
  if (!r.IsValid()) {
    Result = CSymbol();
    return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  }
  _LinkMember(Object, r, Object);
  Result = r;
  return OPER_OK;
}

I32 _OperScope(COperator& Op, CSymbol& Scope, CSymbol& Name, CSymbol& Result) {
  if (!_OperCheckBoth(Op, Scope, Name)) return OPER_INVALID_TYPE;
  const ELF_SYM_HANDLE hScope = _GetScopeHandle(Scope);
  const QString ScopeText = hScope != 0 ? _GetScopeText(hScope) : Scope.Name;
  const QString Full =
      ScopeText.isEmpty() ? Name.Name : ScopeText + QStringLiteral("::") + Name.Name;
  CSymbol r;
  for (ELF_SYM_HANDLE h : ELF_FindSymsByName(Name.Name, true, true, true, true, false)) {
    if (ELF_GetSymQualifiedName(h, true) == Full) {
      r = CSymbol(h, ~0ull, -1, nullptr);
      break;
    }
  }
  r.Flags = QVariant((uint)SYM_FLAG_SCOPED);
  Result = r;
  return OPER_OK;
}
