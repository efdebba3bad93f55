// Expressions of the project language: the operator tables, the value model and the
// evaluator, which computes while it reads (there is no separate parse).
#include <climits>
#include <cstring>

#include "core/cursor.h"
#include "script/script_priv.h"

namespace {

enum UNARY_OP { UOP_INC, UOP_DEC, UOP_NOT, UOP_COMPL, UOP_NEG, UOP_PLUS };

struct SCRIPT_OPERATOR {
  const char* sText; // operator text
  I32 Op;            // UNARY_OP or SCRIPT_OP
};

// The tables are searched in this order; the first entry whose text stands at the cursor wins.
// clang-format off
#define SCRIPT_UNARY_TABLE(X) \
  X("++", UOP_INC)            \
  X("--", UOP_DEC)            \
  X("!",  UOP_NOT)            \
  X("~",  UOP_COMPL)          \
  X("-",  UOP_NEG)            \
  X("+",  UOP_PLUS)

#define SCRIPT_BINARY_TABLE(X) \
  X(">=", OP_GE)               \
  X("<=", OP_LE)               \
  X("&&", OP_AND)              \
  X("||", OP_OR)               \
  X("==", OP_EQ)               \
  X("!=", OP_NE)               \
  X("<<", OP_SHL)              \
  X(">>", OP_SHR)              \
  X("*",  OP_MUL)              \
  X("/",  OP_DIV)              \
  X("+",  OP_ADD)              \
  X("-",  OP_SUB)              \
  X(">",  OP_GT)               \
  X("<",  OP_LT)               \
  X("&",  OP_BITAND)           \
  X("|",  OP_BITOR)            \
  X("^",  OP_XOR)

#define SCRIPT_ASSIGN_TABLE(X) \
  X("+=",  OP_ADD)             \
  X("-=",  OP_SUB)             \
  X("*=",  OP_MUL)             \
  X("/=",  OP_DIV)             \
  X("&=",  OP_BITAND)          \
  X("|=",  OP_BITOR)           \
  X("^=",  OP_XOR)             \
  X("<<=", OP_SHL)             \
  X(">>=", OP_SHR)             \
  X("=",   OP_ASSIGN)
// clang-format on

#define SCRIPT_OPERATOR_ENTRY(Text, Op) {Text, Op},
const SCRIPT_OPERATOR _aUnary[] = {SCRIPT_UNARY_TABLE(SCRIPT_OPERATOR_ENTRY)};
const SCRIPT_OPERATOR _aBinary[] = {SCRIPT_BINARY_TABLE(SCRIPT_OPERATOR_ENTRY)};
const SCRIPT_OPERATOR _aAssign[] = {SCRIPT_ASSIGN_TABLE(SCRIPT_OPERATOR_ENTRY)};
#undef SCRIPT_OPERATOR_ENTRY

// An operand: a number (maybe marked as a pointer value) or a string literal's value record.
struct OPERAND {
  I64 Num;
  SCRIPT_SYMBOL* pString; // non-null for a string
  bool bPointer;          // read from a pointer variable
};

// Results of _ReadPrimary besides EVAL_ERROR and EVAL_NUMBER: a string literal read where a
// string may stand; it is the whole expression.
const I32 PRIMARY_STRING = 2;

template <size_t N> I32 _MatchOp(SCRIPT_CONTEXT* pCtx, const SCRIPT_OPERATOR (&aTable)[N]) {
  if (!_SkipBlanksAndComments(pCtx)) return OP_NONE;
  for (const SCRIPT_OPERATOR& e : aTable) {
    size_t Len = strlen(e.sText);
    if (strncmp(pCtx->pCursor, e.sText, Len) == 0) {
      pCtx->pCursor += Len;
      return e.Op;
    }
  }
  return OP_NONE;
}

I64 _ApplyUnary(I32 Op, I64 a) {
  U64 u = (U64)a;
  switch (Op) {
  case UOP_INC:
    return (I64)(u + 1);
  case UOP_DEC:
    return (I64)(u - 1);
  case UOP_NOT:
    return a == 0;
  case UOP_COMPL:
    return (I64)~u;
  case UOP_NEG:
    return (I64)(0 - u);
  default:
    return a;
  }
}

// The number of an operand; a string is loaded as a variable, which fails.
bool _ToNumber(SCRIPT_CONTEXT* pCtx, const OPERAND& v, I64* pValue) {
  if (v.pString == nullptr) {
    *pValue = v.Num;
    return true;
  }
  return _LoadOperand(pCtx, v.pString, pValue);
}

bool _CheckKind(SCRIPT_CONTEXT* pCtx, const OPERAND& v, SCRIPT_EXPECT Expect) {
  if (Expect == EXPECT_POINTER && !v.bPointer) return _SetScriptError(pCtx, SE_WRONG_TYPE);
  if (Expect == EXPECT_BASE && v.bPointer) return _SetScriptError(pCtx, SE_WRONG_TYPE);
  return true;
}

// The size of a base type that values may have: 1 to 8 bytes.
// The byte size of a base type, 1 to 8; 0 (with the script error set) for any other.
U32 _ValueSize(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pBase) {
  if (pBase->Value >= 1 && pBase->Value <= 8) return (U32)pBase->Value;
  _SetScriptError(pCtx, SE_BASE_SIZE);
  return 0;
}

// The value of a variable: base type, pointer or array element.
bool _ReadVariable(SCRIPT_CONTEXT* pCtx, bool bExec, SCRIPT_SYMBOL* pVar, OPERAND* pV) {
  const SCRIPT_SYMBOL* pType = pVar->pType;
  U32 Size;
  switch (pType->Kind) {
  case SK_BASE_TYPE:
    if ((Size = _ValueSize(pCtx, pType)) == 0) return false;
    pV->Num = _LoadBytes(pVar->pStorage, Size);
    return true;
  case SK_POINTER:
    pV->Num = _LoadBytes(pVar->pStorage, 8);
    pV->bPointer = true;
    return true;
  case SK_ARRAY: {
    I64 Index;
    bool bInRange;
    if (!_ReadIndex(pCtx, bExec, pVar, &Index, &bInRange)) return false;
    const SCRIPT_SYMBOL* pElement = pType->pType;
    if (pElement->Kind != SK_BASE_TYPE) return _SetScriptError(pCtx, SE_ARRAY_ELEMENT);
    if ((Size = _ValueSize(pCtx, pElement)) == 0) return false;
    // Skipped code does not test the index; an element outside the array reads 0 there.
    pV->Num = bInRange ? _LoadBytes(pVar->pStorage + (U64)Index * Size, Size) : 0;
    return true;
  }
  default:
    return _SetScriptError(pCtx, SE_VARIABLE_KIND);
  }
}

// A constant, variable or call named at the cursor.
bool _ReadNamed(SCRIPT_CONTEXT* pCtx, bool bExec, OPERAND* pV) {
  const char* pName = pCtx->pCursor;
  U32 Len = _GetIdentLength(pName);
  if (Len == 0) return _SetScriptError(pCtx, SE_EXPECTED_VALUE_ID);
  SCRIPT_SYMBOL* pSym = SCRIPT_FindSymbol(pCtx, pName, Len);
  if (pSym == nullptr) return _SetNameError(pCtx, SE_UNKNOWN_IDENT, pName, Len);
  switch (pSym->Kind) {
  case SK_CONSTANT:
    pCtx->pCursor += Len;
    pV->Num = (I64)pSym->Value;
    return true;
  case SK_VARIABLE:
    pCtx->pCursor += Len;
    return _ReadVariable(pCtx, bExec, pSym, pV);
  case SK_FUNCTION:
    pCtx->pCursor += Len;
    return _ReadCall(pCtx, pSym, bExec, 0, &pV->Num);
  default:
    return _SetNameError(pCtx, SE_UNEXPECTED_IDENT, pName, Len);
  }
}

// primary: "(" expression ")" | string | integer | constant | variable ["[" expression "]"]
//        | function "(" arguments ")"
I32 _ReadPrimary(SCRIPT_CONTEXT* pCtx, bool bExec, SCRIPT_EXPECT Expect, OPERAND* pV) {
  if (!_SkipBlanksAndComments(pCtx)) return EVAL_ERROR;
  char c = *pCtx->pCursor;
  if (c == '(') {
    ++pCtx->pCursor;
    I32 r = _EvalExpr(pCtx, bExec, &pV->pString, &pV->Num, Expect, false);
    if (r == EVAL_ERROR || !_ExpectChar(pCtx, ')')) return EVAL_ERROR;
    return EVAL_NUMBER;
  }
  if (c == '"') {
    pV->pString = _ReadStringLiteral(pCtx);
    if (pV->pString == nullptr) return EVAL_ERROR;
    if (Expect == EXPECT_BASE) return _SetScriptError(pCtx, SE_WRONG_TYPE), EVAL_ERROR;
    return PRIMARY_STRING;
  }
  bool bLiteral = _ParseIntLiteral(pCtx, &pV->Num, true);
  if (pCtx->bError) return EVAL_ERROR;
  if (!bLiteral && !_ReadNamed(pCtx, bExec, pV)) return EVAL_ERROR;
  return _CheckKind(pCtx, *pV, Expect) ? EVAL_NUMBER : EVAL_ERROR;
}

bool _IsApiFunc(const SCRIPT_SYMBOL* pFunc) {
  return _HasAttribute(pFunc, 0);
}

SCRIPT_EXPECT _ParamExpect(const SCRIPT_SYMBOL* pFunc, const SCRIPT_SYMBOL* pParam) {
  if (pFunc->bUntypedArgs || pParam->pType == nullptr) return EXPECT_ANY;
  return pParam->pType->Kind == SK_POINTER ? EXPECT_POINTER : EXPECT_BASE;
}

// One argument per declared parameter, each followed by an optional ",". A failing argument
// fails the call, and with it the statement and the function, as any other error does.
bool _ReadArgs(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pFunc, bool bExec, SCRIPT_ARGS* pArgs) {
  pArgs->NumArgs = 0;
  for (const SCRIPT_SYMBOL* p = pFunc->pParams; p != nullptr; p = p->pNext) {
    SCRIPT_SYMBOL* pString;
    I64 Value;
    I32 r = _EvalExpr(pCtx, bExec, &pString, &Value, _ParamExpect(pFunc, p), false);
    if (r == EVAL_ERROR) return false;
    if (r == EVAL_STRING) Value = (I64)(uintptr_t)pString->pStorage;
    pArgs->aValue[pArgs->NumArgs++] = Value;
    _TakeChar(pCtx, ',');
    if (pCtx->bError) return false;
  }
  return true;
}

} // namespace

I64 _LoadBytes(const U8* p, U32 Size) {
  return (I64)CURSOR_Load(p, Size, false);
}

void _StoreBytes(U8* p, U32 Size, I64 Value) {
  U64 u = (U64)Value;
  for (U32 i = 0; i < Size; ++i, u >>= 8)
    p[i] = (U8)u;
}

bool _LoadOperand(SCRIPT_CONTEXT* pCtx, const SCRIPT_SYMBOL* pVar, I64* pValue) {
  const SCRIPT_SYMBOL* pType = pVar->pType;
  if (pType == nullptr || pType->Kind != SK_BASE_TYPE)
    return _SetScriptError(pCtx, SE_EXPECTED_BASE);
  U32 Size = _ValueSize(pCtx, pType);
  if (Size == 0) return false;
  *pValue = _LoadBytes(pVar->pStorage, Size);
  return true;
}

bool _ReadIndex(SCRIPT_CONTEXT* pCtx, bool bExec, const SCRIPT_SYMBOL* pArray, I64* pIndex,
                bool* pInRange) {
  if (!_ExpectChar(pCtx, '[')) return false;
  SCRIPT_SYMBOL* pString;
  I32 r = _EvalExpr(pCtx, bExec, &pString, pIndex, EXPECT_ANY, false);
  if (r == EVAL_ERROR) return false;
  if (r == EVAL_STRING) return _SetScriptError(pCtx, SE_EXPECTED_VALUE);
  *pInRange = *pIndex >= 0 && *pIndex < pArray->pType->NumElements;
  if (bExec && !*pInRange) return _SetScriptError(pCtx, SE_INDEX_RANGE);
  return _ExpectChar(pCtx, ']');
}

SCRIPT_OP _MatchAssignOp(SCRIPT_CONTEXT* pCtx) {
  return (SCRIPT_OP)_MatchOp(pCtx, _aAssign);
}

bool _ApplyBinary(SCRIPT_CONTEXT* pCtx, SCRIPT_OP Op, I64 a, I64 b, I64* pResult, bool bReport) {
  U64 ua = (U64)a, ub = (U64)b;
  switch (Op) {
  case OP_GE:
    *pResult = a >= b;
    break;
  case OP_LE:
    *pResult = a <= b;
    break;
  case OP_AND:
    *pResult = a != 0 && b != 0;
    break;
  case OP_OR:
    *pResult = a != 0 || b != 0;
    break;
  case OP_EQ:
    *pResult = a == b;
    break;
  case OP_NE:
    *pResult = a != b;
    break;
  case OP_SHL:
    *pResult = (I64)(ua << (ub & 63));
    break;
  case OP_SHR:
    *pResult = a >> (ub & 63);
    break; // sign-filling
  case OP_MUL:
    *pResult = (I64)(ua * ub);
    break;
  case OP_DIV:
    *pResult = 0;
    if (b == 0) return bReport ? _SetScriptError(pCtx, SE_DIVISION_BY_ZERO) : true;
    if (a == LLONG_MIN && b == -1)
      return bReport ? _SetScriptError(pCtx, SE_DIVISION_OVERFLOW) : true;
    *pResult = a / b;
    break;
  case OP_ADD:
    *pResult = (I64)(ua + ub);
    break;
  case OP_SUB:
    *pResult = (I64)(ua - ub);
    break;
  case OP_GT:
    *pResult = a > b;
    break;
  case OP_LT:
    *pResult = a < b;
    break;
  case OP_BITAND:
    *pResult = a & b;
    break;
  case OP_BITOR:
    *pResult = a | b;
    break;
  case OP_XOR:
    *pResult = a ^ b;
    break;
  default:
    *pResult = b;
    break; // OP_ASSIGN
  }
  return true;
}

bool _ReadCall(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pFunc, bool bExec, char Terminator,
               I64* pResult) {
  *pResult = 0;
  SCRIPT_ARGS Args;
  if (!_ExpectChar(pCtx, '(') || !_ReadArgs(pCtx, pFunc, bExec, &Args)) return false;
  if (!_ExpectChar(pCtx, ')')) return false;
  if (Terminator != 0 && !_ExpectChar(pCtx, Terminator)) return false;
  if (!bExec) return true;
  if (_IsApiFunc(pFunc)) return _CallAPIFunc(pFunc, Args, pResult) == 0;
  return _CallScriptFunc(pCtx, pFunc, Args, pResult) == 0;
}

// expression: operand {binary-operator operand}, operand: [unary-operator] primary
I32 _EvalExpr(SCRIPT_CONTEXT* pCtx, bool bExec, SCRIPT_SYMBOL** ppString, I64* pNumber,
              SCRIPT_EXPECT Expect, bool bOperandOnly) {
  *ppString = nullptr;
  *pNumber = 0;
  if (pCtx->pCursor == nullptr || pCtx->bError || pCtx->bStop) return EVAL_ERROR;
  SCRIPT_NEST Nest(pCtx);
  if (!Nest.Ok) return EVAL_ERROR;
  I32 Unary = _MatchOp(pCtx, _aUnary);
  OPERAND v = {0, nullptr, false};
  I32 r = pCtx->bError ? EVAL_ERROR : _ReadPrimary(pCtx, bExec, Expect, &v);
  if (r == EVAL_ERROR) return EVAL_ERROR;
  if (r == PRIMARY_STRING) { // a string stands alone: no operator applies to it
    *ppString = v.pString;
    return EVAL_STRING;
  }
  bool bReport = bExec || pCtx->bConstInit;
  if (Unary != OP_NONE) {
    I64 Value;
    if (!_ToNumber(pCtx, v, &Value)) return EVAL_ERROR;
    v = OPERAND{_ApplyUnary(Unary, Value), nullptr, false};
  }
  while (!bOperandOnly) {
    I32 Op = _MatchOp(pCtx, _aBinary);
    if (pCtx->bError) return EVAL_ERROR;
    if (Op == OP_NONE) break;
    OPERAND w = {0, nullptr, false};
    if (_EvalExpr(pCtx, bExec, &w.pString, &w.Num, EXPECT_ANY, true) == EVAL_ERROR)
      return EVAL_ERROR;
    I64 a, b, Result;
    if (!_ToNumber(pCtx, v, &a) || !_ToNumber(pCtx, w, &b)) return EVAL_ERROR;
    if (!_ApplyBinary(pCtx, (SCRIPT_OP)Op, a, b, &Result, bReport)) return EVAL_ERROR;
    v = OPERAND{Result, nullptr, false};
  }
  *ppString = v.pString;
  *pNumber = v.pString != nullptr ? 0 : v.Num;
  return v.pString != nullptr ? EVAL_STRING : EVAL_NUMBER;
}
