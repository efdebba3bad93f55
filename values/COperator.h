// COperator: one operator of the C-style expression evaluator, applied to the values of a
// parse-tree node's children. It checks the operands' types, computes the result as a new
// constant value and, on failure, remembers which operand failed and words the error.
//
// CExprValue is the operand and result record: an expression text, a type and up to 8 value
// bytes, optionally with a data location.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/qutil.h"
#include "core/types.h"
#include "elf/elfp_loc.h"
#include "values/CTypeDesc.h"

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

// Flags of CExprValue.
enum : U32 {
  EXPRVAL_FLAG_SCOPED = 1, // the value was looked up through "::"
};

class CExprValue {
public:
  CExprValue() = default;
  // A constant: the bytes are the value in host order (at most 8 are kept in the location).
  CExprValue(const QString& Expr, const CTypeDesc& Type, const QByteArray& Bytes);
  // A type without storage: the left operand of a cast, the operand of sizeof.
  static CExprValue FromType(const QString& Expr, const CTypeDesc& Type);

  // A name or a type name: the value stands for something.
  bool IsValid() const { return !Name.isEmpty() || !Type.Text.isEmpty(); }
  bool HasData() const { return !Data.isEmpty(); }
  bool IsConstant() const { return Loc.NumPieces == 1 && Loc.aPieces[0].Kind == LOC_CONST; }
  // The value as a 64-bit integer, sign-extended when the type is signed; false without bytes.
  bool GetValueI64(I64* pValue) const;
  // The value as a double (4 bytes a float, 8 a double, else the integer); false without bytes.
  bool GetValueDouble(double* pValue) const;
  // Decimal or hexadecimal text of the value; empty without bytes.
  QString GetValueText(I32 Format) const;
  // Bytes of the value in its type: the type's size, else the bytes held.
  U64 GetByteSize() const;

  QString Name;         // the token or name the value stands for
  QString Expr;         // expression text (operators joined without blanks)
  CTypeDesc Type;       // its type; empty for an unresolved name
  QByteArray Data;      // value bytes in host order; empty while unread
  ELF_SYM_LOC Loc = {}; // where the value lives; a constant piece for computed values
  U32 Flags = 0;        // EXPRVAL_FLAG_
};

class COperator {
public:
  COperator(); // the empty descriptor: code 0
  explicit COperator(const QString& Token);
  COperator(const COperator& Other);
  COperator& operator=(const COperator& Other);

  const QString& GetToken() const { return Token; }
  bool CheckLeftOperand(I32 OpCode, const CExprValue& Operand);
  bool CheckRightOperand(I32 OpCode, const CExprValue& Operand);
  // Applies the operator: First is the left or only operand, Second the right one (empty for
  // unary operators). OPER_OK with Result built, or a negative status with Result unchanged.
  I32 Evaluate(CExprValue& First, CExprValue& Second, CExprValue& Result);
  // Fills an operand's value bytes when it holds none: OPER_OK or a negative status.
  I32 ReadOperand(CExprValue& Operand, I32 OperandNo);
  QString GetErrorText(I32 Status, const CExprValue& First, const CExprValue& Second) const;

  I32 Code = 0;                 // 1..38; 0 when the token is no operator
  QList<CAddrRange> ReadRanges; // target ranges read while applying
  bool IsBinary = false;        // takes two operands
  bool LeftToRight = false;     // groups left to right at equal precedence
  bool ResultReusable = false;  // cleared when an index or offset is no constant
  U32 Precedence = 0;           // 1 binds tightest .. 14 loosest
  I32 FailedOperand = 0;        // OPER_LEFT or OPER_RIGHT: the operand that failed last
  QString Token;                // the token as the table has it
};
