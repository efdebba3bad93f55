// Internals of the expression operators shared by the value and the shape operators.
#pragma once

#include "values/COperator.h"

// Operator codes of the operator table that the evaluator dispatches on.
enum {
  OP_POSTFIX_INC = 1,
  OP_PREFIX_DEC = 4, // codes 1 to 4: increments and decrements, never evaluated
  OP_PLUS = 5,
  OP_MINUS = 6,
  OP_ADD = 7,
  OP_SUB = 8,
  OP_MUL = 9,
  OP_DIV = 10,
  OP_MOD = 11,
  OP_COMPLEMENT = 12,
  OP_AND = 13,
  OP_OR = 14,
  OP_XOR = 15,
  OP_SHL = 16,
  OP_SHR = 17,
  OP_LOGICAL_AND = 18,
  OP_LOGICAL_OR = 19,
  OP_NOT = 20,
  OP_EQ = 21,
  OP_NE = 22,
  OP_LT = 23,
  OP_GT = 24,
  OP_LE = 25,
  OP_GE = 26,
  OP_INDEX = 27,
  OP_ADDRESS_OF = 30,
  OP_DEREFERENCE = 31,
  OP_ARROW = 32,
  OP_DOT = 33,
  OP_CAST = 34,
  OP_SIZEOF = 35,
  OP_SCOPE = 36,
  OP_LAST = 38,
};

// The result of a value operator: a constant of a base type with 8 value bytes (4 for float).
CSymbol _OperMakeResult(const QString& Expr, I32 BaseType, U32 FileClass, U64 Bits);
// Both operands pass the checks of the operator.
bool _OperCheckBoth(COperator& Op, const CSymbol& First, const CSymbol& Second);
// A location of one piece: a constant (LOC_CONST) holding the value, memory (LOC_ADDR) at it, or
// another kind with everything else zero.
ELF_SYM_LOC _OperOnePiece(U32 Kind, U64 Value);
// What the user wrote for an operand: its expression text, else its name.
QString _OperText(const CSymbol& v);
// A name that no resolver knew: a name without handle, type or location.
bool _OperIsUnresolved(const CSymbol& v);
// The symbol is the target of a pointer that holds 0.
bool _OperIsNullTarget(const CSymbol& v);
// Why an operand (Side: "operand", "left operand"...) or a result has no value: an unknown
// name, a null pointer, a variable without a location here (optimized out), or none of these. The
// symbol is named by Text, else by its own expression text.
QString _OperWhyNoValue(const CSymbol& v, const QString& Side, const QString& Text = QString());
// Records which operand failed and gives the status.
inline I32 _OperFail(COperator& Op, I32 OperandNo, I32 Status) {
  Op.FailedOperand = OperandNo;
  return Status;
}
// File class of a result: the first operand's, or the second's when the first has none.
U32 _OperFileClass(const CSymbol& First, const CSymbol& Second);

// The operators that shape symbols: results are other symbols, linked to the operands.
I32 _OperPointerAdd(COperator& Op, CSymbol& First, CSymbol& Second, CSymbol& Result);
I32 _OperCast(COperator& Op, CSymbol& Type, CSymbol& Value, CSymbol& Result);
I32 _OperAddressOf(COperator& Op, CSymbol& Operand, CSymbol& Result);
I32 _OperDereference(COperator& Op, CSymbol& Operand, CSymbol& Result);
I32 _OperIndex(COperator& Op, CSymbol& First, CSymbol& Index, CSymbol& Result);
I32 _OperArrow(COperator& Op, CSymbol& Pointer, CSymbol& Member, CSymbol& Result);
I32 _OperDot(COperator& Op, CSymbol& Object, CSymbol& Member, CSymbol& Result);
I32 _OperScope(COperator& Op, CSymbol& Scope, CSymbol& Name, CSymbol& Result);

// Where a cast of the value to the type symbol's type lives: 0 with the location, or -1.
I32 _GetCastLocation(const CSymbol& Type, CSymbol& Value, ELF_SYM_LOC* pLoc);
// The handle a symbol stands for as a scope.
ELF_SYM_HANDLE _GetScopeHandle(const CSymbol& Sym);
// Re-parents a copy of the candidate on copies of its ancestors when one of them is the
// object (same serial number): 0 with the candidate replaced, else -1 and unchanged.
I32 _AdoptParentChain(const CSymbol& Object, CSymbol& Candidate);
