// The expression operators: descriptor, operand checks, error texts and the operators that
// compute values (sign, arithmetic, bitwise, comparison, logical, "~", "!", sizeof).
#include "values/COperator.h"

#include <cmath>
#include <cstring>

#include "core/coreplugin.h"
#include "core/strconv.h"
#include "values/COperator_priv.h"
#include "values/exprmsg.h"
#include "values/exprtok.h"

namespace {

// What an operand check accepts.
enum OPERAND_CLASS : U8 {
  OC_NONE,            // nothing: the operator takes no operand on this side
  OC_SCALAR,          // arithmetic or pointer
  OC_SCALAR_OR_ARRAY, // arithmetic, pointer or array
  OC_ARITH,           // a base type without declarators
  OC_INT_OR_PTR,      // integral or pointer (CTypeDesc::IsIntegralOrPointer)
  OC_PTR_OR_ARRAY,    // pointer or array
  OC_ANY,             // any valid value
  OC_STRUCT_PTR,      // pointer to a structure, union or class
  OC_STRUCT_VALUE,    // a structure, union or class
  OC_CAST_VALUE,      // integral or pointer, struct-like value or array
};

// Checks of the left and the right (or only) operand, by operator code 0..38.
// clang-format off
const OPERAND_CLASS _aChecks[][2] = {
  {OC_NONE,            OC_NONE},          //  0 no operator
  {OC_SCALAR,          OC_NONE},          //  1 postfix ++
  {OC_SCALAR,          OC_NONE},          //  2 postfix --
  {OC_NONE,            OC_SCALAR},        //  3 prefix ++
  {OC_NONE,            OC_SCALAR},        //  4 prefix --
  {OC_NONE,            OC_SCALAR},        //  5 #
  {OC_NONE,            OC_SCALAR},        //  6 '
  {OC_SCALAR_OR_ARRAY, OC_SCALAR},        //  7 +
  {OC_SCALAR,          OC_SCALAR},        //  8 -
  {OC_ARITH,           OC_ARITH},         //  9 *
  {OC_ARITH,           OC_ARITH},         // 10 /
  {OC_SCALAR,          OC_INT_OR_PTR},    // 11 %
  {OC_NONE,            OC_INT_OR_PTR},    // 12 ~
  {OC_INT_OR_PTR,      OC_INT_OR_PTR},    // 13 &
  {OC_INT_OR_PTR,      OC_INT_OR_PTR},    // 14 |
  {OC_INT_OR_PTR,      OC_INT_OR_PTR},    // 15 ^
  {OC_INT_OR_PTR,      OC_INT_OR_PTR},    // 16 <<
  {OC_INT_OR_PTR,      OC_INT_OR_PTR},    // 17 >>
  {OC_SCALAR,          OC_SCALAR},        // 18 &&
  {OC_SCALAR,          OC_SCALAR},        // 19 ||
  {OC_NONE,            OC_SCALAR},        // 20 !
  {OC_SCALAR,          OC_SCALAR},        // 21 ==
  {OC_SCALAR,          OC_SCALAR},        // 22 !=
  {OC_SCALAR,          OC_SCALAR},        // 23 <
  {OC_SCALAR,          OC_SCALAR},        // 24 >
  {OC_SCALAR,          OC_SCALAR},        // 25 <=
  {OC_SCALAR,          OC_SCALAR},        // 26 >=
  {OC_PTR_OR_ARRAY,    OC_INT_OR_PTR},    // 27 []
  {OC_NONE,            OC_NONE},          // 28 [
  {OC_NONE,            OC_NONE},          // 29 ]
  {OC_NONE,            OC_ANY},           // 30 @
  {OC_NONE,            OC_PTR_OR_ARRAY},  // 31 `
  {OC_STRUCT_PTR,      OC_ANY},           // 32 ->
  {OC_STRUCT_VALUE,    OC_ANY},           // 33 .
  {OC_SCALAR_OR_ARRAY, OC_CAST_VALUE},    // 34 $
  {OC_NONE,            OC_ANY},           // 35 sizeof
  {OC_ANY,             OC_ANY},           // 36 ::
  {OC_NONE,            OC_NONE},          // 37 (
  {OC_NONE,            OC_NONE},          // 38 )
};
// clang-format on
static_assert(sizeof(_aChecks) / sizeof(_aChecks[0]) == OP_LAST + 1, "one row per code");

bool _IsArith(const CTypeDesc& t) {
  return t.BaseType != 0 && t.Declarators.isEmpty();
}

bool _IsPointer(const CTypeDesc& t) {
  return t.GetKind() == TYPE_KIND_POINTER;
}

bool _IsArray(const CTypeDesc& t) {
  return t.GetKind() == TYPE_KIND_ARRAY;
}

bool _IsStructValue(const CTypeDesc& t) {
  // The base text tells a structure from an empty descriptor, which has no base type either.
  return t.BaseType == 0 && !t.BaseText.isEmpty() && t.Declarators.isEmpty();
}

// An array of structures, unions or enumerations: a descriptor built from its type text does not
// know the element size, the symbol's byte size does.
bool _IsArrayOfAggregates(const CTypeDesc& t) {
  if (t.Declarators.isEmpty() || t.BaseText.isEmpty()) return false;
  if (t.BaseType != 0 && t.BaseType != CORE_BT_ENUM) return false;
  for (const QString& d : t.Declarators) {
    // One "*" among the declarators is enough to leave this case; arrays of pointers are
    // recognised by _IsArrayOfPointers.
    if (d != QLatin1String("[")) return false;
  }
  return true;
}

bool _IsStructPointer(const CTypeDesc& t) {
  // Exactly one "*" is required, so a pointer to a pointer to a structure is not accepted on the
  // left of "->".
  return t.BaseType == 0 && t.Declarators == QStringList{QStringLiteral("*")};
}

// Only the shape of the type is judged here. An operand that passes may still lack a value, which
// shows later when it is read or converted.
bool _Accepts(OPERAND_CLASS Class, const CSymbol& v) {
  const CTypeDesc& t = v.Type;
  switch (Class) {
  case OC_NONE:
    return false;
  case OC_SCALAR:
    return _IsArith(t) || _IsPointer(t);
  case OC_SCALAR_OR_ARRAY:
    return _IsArith(t) || _IsPointer(t) || _IsArray(t);
  case OC_ARITH:
    return _IsArith(t);
  case OC_INT_OR_PTR:
    return t.IsIntegralOrPointer();
  case OC_PTR_OR_ARRAY:
    return _IsPointer(t) || _IsArray(t);
  case OC_ANY:
    return true;
  case OC_STRUCT_PTR:
    return _IsStructPointer(t);
  case OC_STRUCT_VALUE:
    return _IsStructValue(t);
  case OC_CAST_VALUE:
    return t.IsIntegralOrPointer() || _IsStructValue(t) || _IsArray(t);
  }
  return false;
}

bool _IsSigned(const CSymbol& v) {
  return v.Type.IsSigned != 0;
}

bool _GetI64(const CSymbol& v, I64* pValue) {
  bool Ok = false;
  *pValue = v.GetValueI64(&Ok);
  return Ok;
}

// A floating operand's value; an integral one's 64-bit value converted.
bool _GetDouble(const CSymbol& v, double* pValue) {
  bool Ok = false;
  if (!v.Type.IsIntegralOrPointer()) {
    *pValue = v.GetValueDouble(&Ok);
    return Ok;
  }
  // An unsigned operand is converted through U64: with all 64 bits set it becomes about 1.8e19,
  // where the signed conversion would give -1.0.
  I64 i = v.GetValueI64(&Ok);
  *pValue = _IsSigned(v) ? (double)i : (double)(U64)i;
  return Ok;
}

// Checks and reads both operands of a binary value operator.
I32 _CheckAndReadBoth(COperator& Op, CSymbol& First, CSymbol& Second) {
  // Both types are checked before either operand is read, so a type error causes no target access.
  if (!_OperCheckBoth(Op, First, Second)) return OPER_INVALID_TYPE;
  I32 Status = Op.ReadOperand(First, OPER_LEFT);
  if (Status == OPER_OK) Status = Op.ReadOperand(Second, OPER_RIGHT);
  return Status;
}

// Checks and reads the only operand of a unary value operator (checked as the right one).
I32 _CheckAndReadOnly(COperator& Op, CSymbol& Operand) {
  // The operand of a unary operator is checked against the right column of _aChecks although
  // Evaluate receives it as First. GetErrorText allows for this when it picks the operand to name.
  if (!Op.CheckRightOperand(Op.Code, Operand)) return OPER_INVALID_TYPE;
  return Op.ReadOperand(Operand, OPER_RIGHT);
}

U64 _DoubleBits(double d) {
  U64 Bits;
  // Copying the bytes keeps the exact bit pattern; a cast to U64 would convert the number instead.
  memcpy(&Bits, &d, sizeof(Bits));
  return Bits;
}

U64 _FloatBits(double d) {
  float f = (float)d;
  U32 Bits;
  memcpy(&Bits, &f, sizeof(Bits));
  // The 32 float bits end up in the low half of the result, which is the half _OperMakeResult
  // stores for a float.
  return Bits;
}

// A floating result: a float when Size is 4, else a double.
CSymbol _FloatResult(const QString& Expr, U64 Size, U32 FileClass, double d) {
  if (Size == 4) return _OperMakeResult(Expr, CORE_BT_FLOAT, FileClass, _FloatBits(d));
  return _OperMakeResult(Expr, CORE_BT_DOUBLE, FileClass, _DoubleBits(d));
}

I32 _IntType(bool Signed) {
  return Signed ? CORE_BT_LONGLONG : CORE_BT_ULONGLONG;
}

// "#" and "'": the value itself or its negation.
I32 _EvalSign(COperator& Op, CSymbol& v, CSymbol& Result) {
  I32 Status = _CheckAndReadOnly(Op, v);
  if (Status != OPER_OK) return Status;
  const QString Expr = Op.Token + v.GetExpression();
  const bool Negate = Op.Code == OP_MINUS;
  if (v.Type.IsIntegralOrPointer()) {
    I64 i;
    if (!_GetI64(v, &i)) return OPER_INVALID_VALUE;
    // Subtracting in unsigned arithmetic wraps, so the smallest 64-bit integer yields itself
    // instead of overflowing. A value of 5 gives 0xFFFFFFFFFFFFFFFB, which is -5 when read as
    // signed.
    U64 r = Negate ? 0 - (U64)i : (U64)i;
    // A negated value is always typed as signed; otherwise the negation of an unsigned 5 would
    // show as a huge positive number.
    Result = _OperMakeResult(Expr, _IntType(Negate || _IsSigned(v)), v.FileClass, r);
    return OPER_OK;
  }
  double d;
  if (!_GetDouble(v, &d)) return OPER_INVALID_VALUE;
  if (v.ByteSize != 4 && v.ByteSize != 8) return OPER_OK; // nothing to build
  Result = _FloatResult(Expr, v.ByteSize, v.FileClass, Negate ? -d : d);
  return OPER_OK;
}

// "+", "-", "*" on two numbers of one type; false for the other operators.
template <typename T> bool _AddSubMul(I32 Code, T a, T b, T* pResult) {
  switch (Code) {
  case OP_ADD:
    *pResult = a + b;
    return true;
  case OP_SUB:
    *pResult = a - b;
    return true;
  case OP_MUL:
    *pResult = a * b;
    return true;
  default:
    // The caller goes on to handle "/" and "%" itself, since these need checks on the divisor.
    return false;
  }
}

// "+", "-", "*", "/", "%" on two integers: 64 bits that wrap, unsigned when neither side
// is signed; a divisor of 0 and the one quotient that overflows are refused.
I32 _ArithInt(COperator& Op, I64 a, I64 b, bool Signed, U64* pResult) {
  const U64 ua = (U64)a, ub = (U64)b;
  // Unsigned operands make overflow wrap, and the low 64 bits of a sum, difference or product are
  // the same in either signedness. This step comes before the test for zero, so 5 * 0 is not
  // refused.
  if (_AddSubMul(Op.Code, ua, ub, pResult)) return OPER_OK;
  if (b == 0) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  const bool Div = Op.Code == OP_DIV;
  if (!Signed) {
    *pResult = Div ? ua / ub : ua % ub;
  } else if (a == INT64_MIN && b == -1) {
    // The quotient would be 2^63, which a signed 64-bit integer cannot hold. The remainder is 0 in
    // theory, but C++ leaves that division undefined too, so it is set without dividing.
    if (Div) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
    *pResult = 0;
  } else {
    *pResult = (U64)(Div ? a / b : a % b);
  }
  return OPER_OK;
}

// The same on doubles; a divisor of 0.0 is refused, and so is a "%" whose truncated quotient
// or divisor leaves the 64-bit range.
I32 _ArithDouble(COperator& Op, double a, double b, double* pResult) {
  if (_AddSubMul(Op.Code, a, b, pResult)) return OPER_OK;
  // This also catches -0.0, which compares equal to 0.0.
  if (b == 0.0) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  if (Op.Code == OP_DIV) {
    *pResult = a / b;
    return OPER_OK;
  }
  const double Limit = 9223372036854775808.0; // 2^63
  // 7.5 % 2 gives q = trunc(3.75) = 3 and t = 2, so the result is 7.5 - 6 = 1.5.
  double q = std::trunc(a / b), t = std::trunc(b);
  // Converting a double outside the I64 range is undefined, hence the limit. The negated
  // comparisons also refuse NaN, for which every "<" is false.
  if (!(std::fabs(q) < Limit) || !(std::fabs(t) < Limit))
    return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  // The product wraps as 64-bit integers do, without overflowing a signed type.
  *pResult = a - (double)(I64)((U64)(I64)q * (U64)(I64)t);
  return OPER_OK;
}

I32 _EvalArith(COperator& Op, CSymbol& First, CSymbol& Second, CSymbol& Result) {
  I32 Status = _CheckAndReadBoth(Op, First, Second);
  if (Status != OPER_OK) return Status;
  const QString Expr = First.GetExpression() + Op.Token + Second.GetExpression();
  const U32 FileClass = _OperFileClass(First, Second);
  // A single floating operand sends both through double; otherwise the arithmetic stays exact in
  // 64-bit integers.
  if (First.Type.IsIntegralOrPointer() && Second.Type.IsIntegralOrPointer()) {
    I64 a, b;
    if (!_GetI64(First, &a)) return _OperFail(Op, OPER_LEFT, OPER_INVALID_VALUE);
    if (!_GetI64(Second, &b)) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
    // One signed side is enough, unlike in C, where an unsigned long long would win. Number
    // literals are unsigned here, so a signed variable holding -7 divided by the literal 2 gives
    // -3 and not a huge quotient.
    const bool Signed = _IsSigned(First) || _IsSigned(Second);
    U64 r;
    Status = _ArithInt(Op, a, b, Signed, &r);
    if (Status == OPER_OK) Result = _OperMakeResult(Expr, _IntType(Signed), FileClass, r);
    return Status;
  }
  double a, b, r;
  if (!_GetDouble(First, &a)) return _OperFail(Op, OPER_LEFT, OPER_INVALID_VALUE);
  if (!_GetDouble(Second, &b)) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  Status = _ArithDouble(Op, a, b, &r);
  // The calculation runs in double; the width of the left operand alone decides whether the result
  // is then narrowed to a float.
  if (Status == OPER_OK) Result = _FloatResult(Expr, First.ByteSize == 4 ? 4 : 8, FileClass, r);
  return Status;
}

// "&", "|", "^", "<<", ">>" on 64 bits; ">>" is arithmetic for a signed left operand.
I32 _EvalBitwise(COperator& Op, CSymbol& First, CSymbol& Second, CSymbol& Result) {
  I32 Status = _CheckAndReadBoth(Op, First, Second);
  if (Status != OPER_OK) return Status;
  I64 a, b;
  if (!_GetI64(First, &a)) return _OperFail(Op, OPER_LEFT, OPER_INVALID_VALUE);
  if (!_GetI64(Second, &b)) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  // The right operand has no say in the signedness of the result, not even for "&", "|" and "^".
  const bool Signed = _IsSigned(First);
  const U64 ua = (U64)a, ub = (U64)b;
  // C++ leaves shifts by 64 or more undefined. Seen as unsigned, a negative count is huge, so the
  // same test refuses it: -1 becomes 2^64 - 1.
  if ((Op.Code == OP_SHL || Op.Code == OP_SHR) && ub > 63)
    return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  U64 r = 0;
  switch (Op.Code) {
  case OP_AND:
    r = ua & ub;
    break;
  case OP_OR:
    r = ua | ub;
    break;
  case OP_XOR:
    r = ua ^ ub;
    break;
  case OP_SHL:
    r = ua << ub;
    break;
  default:
    // For -8 >> 1 a signed left operand gives -4, while the same bits taken as unsigned give
    // 0x7FFFFFFFFFFFFFFC.
    r = Signed ? (U64)(a >> ub) : ua >> ub;
    break;
  }
  Result = _OperMakeResult(First.GetExpression() + Op.Token + Second.GetExpression(),
                           _IntType(Signed), _OperFileClass(First, Second), r);
  return OPER_OK;
}

// One side of a comparison: an integer part and a floating part, the other one neutral.
struct COMPARE_SIDE {
  bool IsInt;    // integral or pointer: the integer part holds the value
  bool Unsigned; // the integer part is unsigned
  I64 i;         // integer part
  double d;      // floating part
};

bool _GetSide(const CSymbol& v, I64 Neutral, COMPARE_SIDE* pSide) {
  pSide->IsInt = v.Type.IsIntegralOrPointer();
  pSide->Unsigned = !_IsSigned(v);
  pSide->i = Neutral;
  pSide->d = (double)Neutral;
  // Only the part that matches the type is overwritten; the other one keeps the neutral value.
  return pSide->IsInt ? _GetI64(v, &pSide->i) : _GetDouble(v, &pSide->d);
}

double _SideAsDouble(const COMPARE_SIDE& s) {
  double i = s.Unsigned ? (double)(U64)s.i : (double)s.i;
  // The sum equals the value only because the unused part is 0, which holds for the relational
  // operators. An integer 3 gives 3 + 0.0 and a floating 2.5 gives 0 + 2.5.
  return i + s.d;
}

// -1, 0 or 1: two integers compared as numbers, each in its own signedness.
int _CompareInts(const COMPARE_SIDE& a, const COMPARE_SIDE& b) {
  const bool aNeg = !a.Unsigned && a.i < 0, bNeg = !b.Unsigned && b.i < 0;
  // Different signs settle the order at once. A signed -1 is less than an unsigned
  // 0xFFFFFFFFFFFFFFFF, although both have the same bits and C would call them equal.
  if (aNeg != bNeg) return aNeg ? -1 : 1;
  if (aNeg) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  // Neither side is negative here, so the unsigned comparison is right for values of 2^63 and
  // above as well.
  return (U64)a.i < (U64)b.i ? -1 : ((U64)a.i > (U64)b.i ? 1 : 0);
}

bool _Relation(I32 Code, const COMPARE_SIDE& a, const COMPARE_SIDE& b) {
  // Integers are not compared as doubles, because these round above 2^53: 9007199254740993 would
  // equal 9007199254740992.
  if (a.IsInt && b.IsInt) {
    int c = _CompareInts(a, b);
    switch (Code) {
    case OP_EQ:
      return c == 0;
    case OP_NE:
      return c != 0;
    case OP_LT:
      return c < 0;
    case OP_GT:
      return c > 0;
    case OP_LE:
      return c <= 0;
    default:
      return c >= 0;
    }
  }
  const double x = _SideAsDouble(a), y = _SideAsDouble(b);
  switch (Code) {
  case OP_EQ:
    return x == y;
  case OP_NE:
    // With a NaN on either side "!=" is true and the other five relations are false.
    return !(x == y);
  case OP_LT:
    return x < y;
  case OP_GT:
    return x > y;
  case OP_LE:
    return x <= y;
  default:
    return x >= y;
  }
}

I32 _EvalCompare(COperator& Op, CSymbol& First, CSymbol& Second, CSymbol& Result) {
  // Both operands are read before the operator is looked at, so "&&" and "||" do not
  // short-circuit: a right operand that cannot be read fails the expression even if the left one
  // decides the result.
  I32 Status = _CheckAndReadBoth(Op, First, Second);
  if (Status != OPER_OK) return Status;
  // "&&" requires every part to be non-zero, so its unused parts must be 1. "||" and the relations
  // need 0 there, or the unused part would change the outcome.
  const I64 Neutral = Op.Code == OP_LOGICAL_AND ? 1 : 0;
  COMPARE_SIDE a, b;
  if (!_GetSide(First, Neutral, &a)) return _OperFail(Op, OPER_LEFT, OPER_INVALID_VALUE);
  if (!_GetSide(Second, Neutral, &b)) return _OperFail(Op, OPER_RIGHT, OPER_INVALID_VALUE);
  bool r;
  if (Op.Code == OP_LOGICAL_AND) {
    // For 5 && 0.0 the sides are {5, 1.0} and {1, 0.0}; the last part is zero, so the result is
    // false.
    r = a.i != 0 && a.d != 0.0 && b.i != 0 && b.d != 0.0;
  } else if (Op.Code == OP_LOGICAL_OR) {
    r = a.i != 0 || a.d != 0.0 || b.i != 0 || b.d != 0.0;
  } else {
    r = _Relation(Op.Code, a, b);
  }
  Result = _OperMakeResult(First.GetExpression() + Op.Token + Second.GetExpression(),
                           CORE_BT_LONGLONG, _OperFileClass(First, Second), r ? 1 : 0);
  return OPER_OK;
}

// "~" and "!".
I32 _EvalUnaryLogic(COperator& Op, CSymbol& v, CSymbol& Result) {
  I32 Status = _CheckAndReadOnly(Op, v);
  if (Status != OPER_OK) return Status;
  const QString Expr = Op.Token + v.GetExpression();
  I64 i = 0;
  double d = 0.0;
  const bool IsInt = v.Type.IsIntegralOrPointer();
  // Only the variable that fits the type is filled; the other keeps its zero and must not be used
  // for the result.
  if (IsInt ? !_GetI64(v, &i) : !_GetDouble(v, &d)) return OPER_INVALID_VALUE;
  if (Op.Code == OP_COMPLEMENT) {
    // The complement covers all 64 bits whatever the width of the operand, so ~0 is
    // 0xFFFFFFFFFFFFFFFF. The operand check admits no floating value, so i is always the one that
    // was read.
    Result = _OperMakeResult(Expr, CORE_BT_ULONGLONG, v.FileClass, ~(U64)i);
  } else {
    bool Zero = IsInt ? i == 0 : d == 0.0;
    Result = _OperMakeResult(Expr, CORE_BT_LONGLONG, v.FileClass, Zero ? 1 : 0);
  }
  return OPER_OK;
}

// An array whose elements are pointers: its descriptor sizes the elements by the pointed-to
// type, while the symbol's byte size comes from the debug information.
bool _IsArrayOfPointers(const CSymbol& v) {
  return _IsArray(v.Type) && v.Type.Declarators.contains(QStringLiteral("*")) && v.ByteSize != 0;
}

I32 _EvalSizeof(COperator& Op, CSymbol& v, CSymbol& Result) {
  // The operand is never read, so sizeof works without target access. A name that no resolver knew
  // has to be refused here, because it has no type to take a size from.
  if (!Op.CheckRightOperand(Op.Code, v) || _OperIsUnresolved(v)) return OPER_INVALID_TYPE;
  // An enumeration is as wide as its debug information says (the compiler may shorten it).
  const bool OwnSize = _IsStructValue(v.Type) ||
                       (_IsArrayOfAggregates(v.Type) && v.ByteSize != 0) || _IsArrayOfPointers(v) ||
                       (v.Type.IsEnum() && v.ByteSize != 0);
  // An array of 4 pointers of 8 bytes each takes the symbol's 32 bytes. Without a size from the
  // symbol, arrays and enumerations fall back to the size in the descriptor.
  U64 Size = OwnSize ? v.ByteSize : v.Type.Size;
  Result = _OperMakeResult(QStringLiteral("sizeof(") + v.GetExpression() + QLatin1Char(')'),
                           CORE_BT_ULONGLONG, v.FileClass, Size);
  return OPER_OK;
}

} // namespace

CSymbol _OperMakeResult(const QString& Expr, I32 BaseType, U32 FileClass, U64 Bits) {
  // The value is kept both as a constant location and as data bytes. For a float only the first 4
  // bytes of Bits are copied, which are its low half on a little-endian host.
  const int Size = BaseType == CORE_BT_FLOAT ? 4 : 8;
  CSymbol v(Expr, CTypeDesc((int)FileClass, BaseType), _OperOnePiece(LOC_CONST, Bits));
  v.SetData(QByteArray((const char*)&Bits, Size));
  return v;
}

bool _OperCheckBoth(COperator& Op, const CSymbol& First, const CSymbol& Second) {
  // The right side is checked only if the left one passed, so FailedOperand names the first side
  // that is wrong.
  return Op.CheckLeftOperand(Op.Code, First) && Op.CheckRightOperand(Op.Code, Second);
}

U32 _OperFileClass(const CSymbol& First, const CSymbol& Second) {
  // A file class of 0 counts as not set, so the right operand's is used only when the left one has
  // none.
  return First.FileClass != 0 ? First.FileClass : Second.FileClass;
}

//
// COperator
//

COperator::COperator() = default;

COperator::COperator(const QString& Text) {
  EXPR_OPERATOR Entry = EXPRTOK_LookupOperator(Text);
  // An unknown text leaves the object as the default constructor makes it.
  if (Entry.Code == 0) return;
  Code = Entry.Code;
  IsBinary = Entry.IsBinary;
  LeftToRight = Entry.LeftToRight;
  Precedence = (U32)Entry.Precedence;
  Token = QString::fromLatin1(Entry.sToken);
}

// Only the description of the operator is copied. The memory image and the record of an evaluation
// stay with the object they belong to.
COperator::COperator(const COperator& Other)
    : Code(Other.Code), IsBinary(Other.IsBinary), LeftToRight(Other.LeftToRight),
      Precedence(Other.Precedence), Token(Other.Token) {}

COperator& COperator::operator=(const COperator& Other) {
  // Without this return, assigning an object to itself would wipe its ranges and flags below.
  if (this == &Other) return *this;
  Code = Other.Code;
  IsBinary = Other.IsBinary;
  LeftToRight = Other.LeftToRight;
  Precedence = Other.Precedence;
  Token = Other.Token;
  // What the target recorded in earlier evaluations belongs to its old operator, so it is reset;
  // its MemoryImage is left as it is.
  ReadRanges.clear();
  ResultReusable = false;
  FailedOperand = OPER_LEFT;
  return *this;
}

bool COperator::CheckLeftOperand(I32 OpCode, const CSymbol& Operand) {
  // The side is noted even when the check passes, so after both checks it says "right". A later
  // failure has to name its own side again.
  FailedOperand = OPER_LEFT;
  // The code indexes _aChecks, so it must be within 0 to OP_LAST before the lookup.
  if (!Operand.IsValid() || OpCode < 0 || OpCode > OP_LAST) return false;
  return _Accepts(_aChecks[OpCode][0], Operand);
}

bool COperator::CheckRightOperand(I32 OpCode, const CSymbol& Operand) {
  FailedOperand = OPER_RIGHT;
  if (!Operand.IsValid() || OpCode < 0 || OpCode > OP_LAST) return false;
  return _Accepts(_aChecks[OpCode][1], Operand);
}

I32 COperator::ReadOperand(CSymbol& Operand, I32 OperandNo) {
  if (!Operand.IsValid()) return _OperFail(*this, OperandNo, OPER_NOT_EVALUATED);
  // An operand that already carries its bytes is not read again, and no range is recorded for it.
  if (!Operand.Value.isEmpty() || !Operand.ConstBytes.isEmpty()) return OPER_OK;
  // This counts as success although there is no value; the conversion to a number is left to
  // notice that.
  if (!Operand.HasDataLocation()) return OPER_OK; // nothing to read
  const U64 Addr = Operand.GetAddress();
  const U64 Size = Operand.ByteSize;
  // The range is recorded before the read, so a failed read is listed too. At the top of the
  // address space the end can wrap: 0xFFFFFFFFFFFFFFFC + 8 is 4, which is below the start, so the
  // length is recorded as 0.
  if (Size != 0 && Addr != ~0ull) ReadRanges.append({Addr, Addr + Size < Addr ? 0 : Size});
  const QByteArray Bytes = Operand.ReadBytes(Addr, Size, MemoryImage);
  if (Bytes.isEmpty()) return _OperFail(*this, OperandNo, OPER_READ_FAILED);
  // The bytes go into the caller's symbol. CExpression::ApplyOperator passes copies, so the nodes
  // of its tree are not changed by this.
  Operand.SetData(Bytes);
  return OPER_OK;
}

I32 COperator::Evaluate(CSymbol& First, CSymbol& Second, CSymbol& Result) {
  ReadRanges.clear();
  // Each evaluation starts out as reusable; ApplyOperator marks the whole expression as not
  // constant once an operator has withdrawn this.
  ResultReusable = true;
  // This is only a first guess for failures that name no side; the operand checks overwrite it.
  if (IsBinary) FailedOperand = LeftToRight ? OPER_LEFT : OPER_RIGHT;
  switch (Code) {
  case OP_PLUS:
  case OP_MINUS:
    // A unary operator finds its operand in First, because the tree keeps a single operand on the
    // left; Second is ignored.
    return _EvalSign(*this, First, Result);
  case OP_ADD:
    if (_IsPointer(First.Type) || _IsArray(First.Type))
      return _OperPointerAdd(*this, First, Second, Result);
    return _EvalArith(*this, First, Second, Result);
  case OP_SUB:
  case OP_MUL:
  case OP_DIV:
  case OP_MOD:
    return _EvalArith(*this, First, Second, Result);
  case OP_COMPLEMENT:
  case OP_NOT:
    return _EvalUnaryLogic(*this, First, Result);
  case OP_AND:
  case OP_OR:
  case OP_XOR:
  case OP_SHL:
  case OP_SHR:
    return _EvalBitwise(*this, First, Second, Result);
  case OP_LOGICAL_AND:
  case OP_LOGICAL_OR:
  case OP_EQ:
  case OP_NE:
  case OP_LT:
  case OP_GT:
  case OP_LE:
  case OP_GE:
    return _EvalCompare(*this, First, Second, Result);
  case OP_INDEX:
    return _OperIndex(*this, First, Second, Result);
  case OP_DEREFERENCE:
    return _OperDereference(*this, First, Result);
  case OP_ARROW:
    return _OperArrow(*this, First, Second, Result);
  case OP_DOT:
    return _OperDot(*this, First, Second, Result);
  case OP_ADDRESS_OF:
    return _OperAddressOf(*this, First, Result);
  case OP_CAST:
    return _OperCast(*this, First, Second, Result);
  case OP_SIZEOF:
    return _EvalSizeof(*this, First, Result);
  case OP_SCOPE:
    return _OperScope(*this, First, Second, Result);
  default:
    // "++" and "--" end here as well, and GetErrorText then reports them as not supported.
    return OPER_NOT_EVALUATED;
  }
}

QString COperator::GetErrorText(I32 Status, const CSymbol& First, const CSymbol& Second) const {
  // A cast is named by its type, as the user wrote it.
  const QString Op = Code == OP_CAST
                         ? QLatin1Char('(') + First.Type.GetTypeName() + QLatin1Char(')')
                         : EXPRMSG_OperatorText(Token);
  // A unary operator's only operand is the first, whichever side its check blamed.
  const bool Left = !IsBinary || FailedOperand == OPER_LEFT;
  const CSymbol& v = Left ? First : Second;
  const QString Side =
      !IsBinary ? QStringLiteral("operand")
                : (Left ? QStringLiteral("left operand") : QStringLiteral("right operand"));
  const QString Text = _OperText(v);
  const QString Name = EXPRMSG_Quote(Text);
  QString Why;
  switch (Status) {
  case OPER_INVALID_TYPE:
    // An unknown name has no type either, so this test must come first or the message would
    // complain about the type instead.
    if (_OperIsUnresolved(v)) {
      Why = EXPRMSG_Text(EXPRMSG_UNKNOWN_OPERAND, {Name});
    } else if (v.Type.GetTypeName().isEmpty()) {
      Why = EXPRMSG_Text(EXPRMSG_NO_TYPE, {Side, Name});
    } else {
      Why = EXPRMSG_Text(EXPRMSG_BAD_TYPE, {Side, Name, v.Type.GetTypeName()});
    }
    break;
  case OPER_INVALID_VALUE: {
    const QString Dec = v.GetValueText(10, false, false, false, false);
    const QString Hex = v.GetValueText(16, true, false, false, false);
    bool Ok = false;
    // This comes before the value tests because an operand of "&" can have a perfectly good value
    // and still no address, as a literal does.
    if (Code == OP_ADDRESS_OF && !_OperIsUnresolved(v)) {
      Why = EXPRMSG_Text(EXPRMSG_NO_ADDRESS, {Side, Name});
    } else if (v.Kind == TYPE_KIND_POINTER && v.GetValueU64(&Ok, false) == 0 && Ok) {
      // Ok is tested after the call that sets it, so a pointer whose value cannot be had is not
      // reported as null.
      Why = EXPRMSG_Text(EXPRMSG_IS_NULL, {Side, Name});
    } else if (!Dec.isEmpty() && Text == Dec) { // a literal: its text is its value
      // In 5 / 0 the operand text "0" equals its decimal value, so naming it as well would say the
      // same thing twice.
      Why = EXPRMSG_Text(EXPRMSG_BAD_VALUE, {Side, Dec, Hex});
    } else if (!Dec.isEmpty()) {
      // In x / y with y holding 0, the message names y and gives its value in both bases.
      Why = EXPRMSG_Text(EXPRMSG_BAD_VALUE_OF, {Side, Name, Dec, Hex});
    } else {
      Why = _OperWhyNoValue(v, Side);
    }
    break;
  }
  case OPER_INVALID_LOC:
    Why = EXPRMSG_Text(EXPRMSG_BAD_LOCATION, {Side, Name});
    break;
  case OPER_READ_FAILED:
    Why = EXPRMSG_Text(EXPRMSG_READ_FAILED, {Side, Name});
    break;
  default:
    // The range covers codes 1 to 4, the postfix and prefix forms of "++" and "--".
    Why = Code >= OP_POSTFIX_INC && Code <= OP_PREFIX_DEC ? EXPRMSG_Text(EXPRMSG_NOT_SUPPORTED)
                                                          : _OperWhyNoValue(v, Side);
    break;
  }
  return EXPRMSG_Text(EXPRMSG_OPERATOR, {Op, Why});
}

QString _OperText(const CSymbol& v) {
  CSymbol Copy = v; // the expression text is built on first use
  const QString Text = Copy.GetExpression();
  // An operand that was never resolved carries nothing but its name, so that is the fallback.
  return EXPRMSG_UserText(Text.isEmpty() ? v.Name : Text);
}

bool _OperIsUnresolved(const CSymbol& v) {
  // This is the state in which CExpression::ResolveOperand leaves a token that no resolver
  // accepted: only the name is set. A symbol, a type text, constant bytes or a location each count
  // as resolved.
  return v.hSym == 0 && v.Type.Text.isEmpty() && v.ConstBytes.isEmpty() && v.Loc.NumPieces == 0;
}

bool _OperIsNullTarget(const CSymbol& v) {
  for (const CSymbol* p = v.GetParent(); p != nullptr; p = p->GetParent()) {
    // Parents that are not pointers, such as enclosing structures, are passed over until the
    // nearest pointer is found.
    if (p->Kind != TYPE_KIND_POINTER) continue;
    bool Ok = false;
    const U64 Target = p->GetValueU64(&Ok, false);
    // That nearest pointer alone decides, and the walk ends with it. If its value is not
    // available, the target does not count as null.
    return Ok && Target == 0;
  }
  return false;
}

QString _OperWhyNoValue(const CSymbol& v, const QString& Side, const QString& Text) {
  const QString Name = EXPRMSG_Quote(Text.isEmpty() ? _OperText(v) : Text);
  // The checks run from the most specific cause to the most general. A null pointer is ruled out
  // before the message blames the compiler for a missing location.
  if (_OperIsUnresolved(v)) return EXPRMSG_Text(EXPRMSG_UNKNOWN_OPERAND, {Name});
  if (_OperIsNullTarget(v)) return EXPRMSG_Text(EXPRMSG_NULL_POINTER, {Name});
  // A variable without a location at the PC: the compiler left its value out there.
  if (v.hSym != 0 && !v.HasDataLocation() && !v.IsConstant())
    return EXPRMSG_Text(EXPRMSG_OPTIMIZED_OUT, {Name});
  return EXPRMSG_Text(EXPRMSG_NO_VALUE, {Side, Name});
}
