// The operators that shape a value rather than compute one (pointer addition, cast,
// address-of, scope), on values that have no symbol behind them: constants and casts of
// constants.
#include <cstring>

#include "core/coreif.h"
#include "values/COperator.h"
#include "values/COperator_priv.h"

namespace {

I32 _Fail(COperator& Op, I32 OperandNo, I32 Status) {
  Op.FailedOperand = OperandNo;
  return Status;
}

// The address of a value that lives in memory; all ones for any other.
U64 _GetAddress(const CExprValue& v) {
  if (v.Loc.NumPieces == 0 || v.Loc.aPieces[0].Kind != LOC_ADDR) return ~0ull;
  return v.Loc.aPieces[0].Addr;
}

// The value bytes as an unsigned number, zero-extended; false without bytes.
bool _GetRawU64(const CExprValue& v, U64* pValue) {
  if (v.Data.isEmpty()) return false;
  *pValue = 0;
  memcpy(pValue, v.Data.constData(), qMin<size_t>(v.Data.size(), 8));
  return true;
}

// A value's bytes when it lives in a constant piece: the type's size of them (at most 8).
void _SetConstData(CExprValue& v) {
  v.Data.clear();
  if (v.Loc.NumPieces != 1 || v.Loc.aPieces[0].Kind != LOC_CONST) return;
  const U64 Size = (v.Type.Size == 0 || v.Type.Size > 8) ? 8 : v.Type.Size;
  v.Data = QByteArray((const char*)&v.Loc.aPieces[0].Value, (int)Size);
}

void _SetLocation(CExprValue& v, U32 Kind, U64 Value) {
  v.Loc = {};
  v.Loc.NumPieces = 1;
  v.Loc.aPieces[0].Kind = Kind;
  if (Kind == LOC_ADDR)
    v.Loc.aPieces[0].Addr = Value;
  else
    v.Loc.aPieces[0].Value = Value;
}

bool _IsKind(const CExprValue& v, int Kind) {
  return v.Type.GetKind() == Kind;
}

} // namespace

// Pointer (or array) plus integer, scaled by the size the core plug-in gives for the
// pointer's base type: -1 leaves it unscaled, no answer leaves the pointer where it is.
I32 _OperPointerAdd(COperator& Op, CExprValue& First, CExprValue& Second, CExprValue& Result) {
  if (!Op.CheckLeftOperand(Op.Code, First) || !Op.CheckRightOperand(Op.Code, Second))
    return OPER_INVALID_TYPE;
  I32 Status = Op.ReadOperand(First, OPER_LEFT);
  if (Status == OPER_OK) Status = Op.ReadOperand(Second, OPER_RIGHT);
  if (Status != OPER_OK) return Status;
  const bool IsArray = _IsKind(First, TYPE_KIND_ARRAY);
  I64 t, u;
  if (IsArray)
    t = (I64)_GetAddress(First);
  else if (!First.GetValueI64(&t))
    return _Fail(Op, OPER_LEFT, OPER_INVALID_VALUE);
  if (t < 0) return _Fail(Op, OPER_LEFT, OPER_INVALID_VALUE);
  if (!Second.GetValueI64(&u) || u < 0) return _Fail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  U64 New = (U64)t;
  CORE_BASE_TYPE_DESC Desc;
  if (Core::DescribeBaseType(First.Type.FileClass, (I32)First.Type.BaseType, &Desc) == 0)
    New = Desc.Size == 0xFFFFFFFFu ? (U64)t + (U64)u : (U64)t + (U64)u * Desc.Size;
  if (!Second.IsConstant()) Op.ResultReusable = false;
  Result = First;
  Result.Name = Result.Expr =
      QLatin1Char('(') + First.Expr + QLatin1Char('+') + QString::number(u) + QLatin1Char(')');
  Result.Data = QByteArray((const char*)&New, 8);
  _SetLocation(Result, IsArray ? LOC_ADDR : LOC_CONST, New);
  return OPER_OK;
}

// A value seen as another type: a value without storage becomes a constant of the type (or,
// for an array type, memory at the value); a value in memory is re-read as the type.
I32 _OperCast(COperator& Op, CExprValue& Type, CExprValue& Value, CExprValue& Result) {
  if (!Op.CheckLeftOperand(Op.Code, Type) || !Op.CheckRightOperand(Op.Code, Value))
    return OPER_INVALID_TYPE;
  const bool ToPointer = _IsKind(Type, TYPE_KIND_POINTER);
  const bool ToArray = _IsKind(Type, TYPE_KIND_ARRAY);
  const U64 Addr = _GetAddress(Value);
  CExprValue r = Type;
  r.Name = r.Expr = QLatin1Char('(') + Type.Type.GetTypeName() + QLatin1Char(')') + Value.Name;
  if ((ToPointer && _IsKind(Value, TYPE_KIND_ARRAY)) ||
      (ToArray && _IsKind(Value, TYPE_KIND_POINTER)) || Addr == ~0ull) {
    U64 v;
    if (!_GetRawU64(Value, &v)) return OPER_INVALID_VALUE;
    _SetLocation(r, ToArray ? LOC_ADDR : LOC_CONST, v);
  } else {
    _SetLocation(r, LOC_ADDR, Addr);
  }
  _SetConstData(r);
  Result = r;
  return OPER_OK;
}

// The address of a value in memory as a pointer constant; a value elsewhere has none.
I32 _OperAddressOf(COperator& Op, CExprValue& Operand, CExprValue& Result) {
  if (!Op.CheckRightOperand(Op.Code, Operand)) return OPER_INVALID_TYPE;
  const U64 Addr = _GetAddress(Operand);
  if (Addr == ~0ull) return OPER_INVALID_VALUE;
  CTypeDesc Type((int)Operand.Type.FileClass, Operand.Type.GetTypeName() + QLatin1Char('*'));
  U32 Size = Core::GetAddrSize(Addr);
  CExprValue r(Op.Token + Operand.Expr, Type, QByteArray((const char*)&Addr, 8));
  r.Data.truncate(Size == 4 ? 4 : 8);
  Result = r;
  return OPER_OK;
}

// A name in a scope: only symbols have scopes, so a computed value finds none; the result is
// empty and marked as looked up through "::".
I32 _OperScope(COperator& Op, CExprValue& Scope, CExprValue& Name, CExprValue& Result) {
  if (!Op.CheckLeftOperand(Op.Code, Scope) || !Op.CheckRightOperand(Op.Code, Name))
    return OPER_INVALID_TYPE;
  Result = CExprValue();
  Result.Flags = EXPRVAL_FLAG_SCOPED;
  return OPER_OK;
}
