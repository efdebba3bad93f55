// COperator: one operator of the C-style expression evaluator, applied to the symbols of a
// parse-tree node's children. It checks the operands' types, reads operands that hold no
// bytes yet, computes the result (a new constant, or another symbol: an element, a member,
// a pointer target, the same storage seen as another type) and, on failure, remembers which
// operand failed and words the error.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/qutil.h"
#include "core/types.h"
#include "values/CExprPart.h"
#include "values/CSymbol.h"

// Statuses of COperator::Evaluate and COperator::ReadOperand.
enum {
  OPER_OK = 0,
  OPER_NOT_EVALUATED = -1, // an operator without evaluation, or an invalid operand to read
  OPER_INVALID_TYPE = -2,  // an operand failed its type check
  OPER_INVALID_VALUE = -3, // an operand value could not be taken or gives no result
  OPER_INVALID_LOC = -4,   // an operand has no usable data location (callers report it)
  OPER_READ_FAILED = -5,   // an operand's bytes could not be read
};

// Operand numbers: which operand an operator reads or blames.
enum { OPER_LEFT = 0, OPER_RIGHT = 1 };

class COperator {
public:
  COperator(); // the empty descriptor: code 0
  explicit COperator(const QString& Token);
  COperator(const COperator& Other);
  COperator& operator=(const COperator& Other);

  const QString& GetToken() const { return Token; }
  bool CheckLeftOperand(I32 OpCode, const CSymbol& Operand);
  bool CheckRightOperand(I32 OpCode, const CSymbol& Operand);
  // Applies the operator: First is the left or only operand, Second the right one (empty for
  // unary operators). OPER_OK with Result built, or a negative status with Result unchanged.
  I32 Evaluate(CSymbol& First, CSymbol& Second, CSymbol& Result);
  // Fills an operand's value bytes when it holds none: OPER_OK or a negative status.
  I32 ReadOperand(CSymbol& Operand, I32 OperandNo);
  // The text of a failure: the operator as the user writes it, the operand that failed by its
  // text, and why (EXPRMSG texts).
  QString GetErrorText(I32 Status, const CSymbol& First, const CSymbol& Second) const;

  I32 Code = 0;                 // 1..38; 0 when the token is no operator
  QList<CAddrRange> ReadRanges; // target ranges read while applying
  CExprPart MemoryImage;        // the image operand reads go through (the expression's)
  bool IsBinary = false;        // takes two operands
  bool LeftToRight = false;     // groups left to right at equal precedence
  bool ResultReusable = false;  // cleared when an index or offset is no constant
  U32 Precedence = 0;           // 1 binds tightest .. 14 loosest
  I32 FailedOperand = 0;        // OPER_LEFT or OPER_RIGHT: the operand that failed last
  QString Token;                // the token as the table has it
};
