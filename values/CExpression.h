// CExpression: a C-style expression text, parsed once into tokens, postfix order and a parse
// tree, and evaluated at a source location (the scope) into a value. Copies share the tree,
// so every copy sees the values of the latest evaluation.
#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/qutil.h"
#include "core/srcloc.h"
#include "core/types.h"
#include "elf/elfp_handle.h"
#include "values/CExprPart.h"
#include "values/COperator.h"
#include "values/CSymbol.h"

// Statuses of parsing and evaluation, with their standard texts.
// clang-format off
#define EXPR_STATUS_LIST(X)                            \
  X(EXPR_SYNTAX_ERROR,     -2, "syntax error")         \
  X(EXPR_EVAL_ERROR,       -3, "evaluation error")     \
  X(EXPR_READOUT_ERROR,    -4, "data readout error")   \
  X(EXPR_BAD_BUFFER_SIZE,  -5, "invalid data buffer size") \
  X(EXPR_UNKNOWN_OPERAND,  -6, "unknown operand")
// clang-format on
#define EXPR_STATUS_ENUM(Name, Value, Text) Name = Value,
enum : I32 { EXPR_OK = 0, EXPR_FAILED = -1, EXPR_STATUS_LIST(EXPR_STATUS_ENUM) };
#undef EXPR_STATUS_ENUM

// One node of a parse tree: an operand (no children), a unary operator (left child only) or
// a binary operator; Value holds the operand or result after evaluation.
struct CExpressionNode {
  QString Token;                           // operand or operator token
  std::unique_ptr<CExpressionNode> pLeft;  // left or only child; null for an operand
  std::unique_ptr<CExpressionNode> pRight; // right child of a binary operator
  CSymbol Value;                           // the value of the last evaluation
};

// The parse tree of an expression and its copies: the root, built on the first evaluation.
struct EXPR_TREE {
  std::unique_ptr<CExpressionNode> pRoot; // null until built
};

class CExpression {
public:
  CExpression(); // empty: status 0, no tokens
  explicit CExpression(const QString& Text);

  // Tokenizes and converts to postfix order: 0, or EXPR_SYNTAX_ERROR (also when the text
  // holds a character that starts no token), with an error text that gives the column. The
  // tree is built on the first evaluation.
  I32 Parse(const QString& Text);
  // The number of value bytes of the result (0 or more) or a negative status.
  I32 Evaluate(const CSrcLoc& Scope);
  // Stores a status; an empty error text becomes the status's standard text.
  void SetStatus(I32 Status);

  const QString& GetText() const { return m_Text; }
  const QString& GetErrorText() const { return m_ErrorText; }
  const QStringList& GetTokens() const { return m_Tokens; }
  const QStringList& GetPostfix() const { return m_Postfix; }
  I32 GetStatus() const { return m_Status; }
  U64 GetSerial() const { return m_Serial; }
  const CSrcLoc& GetScope() const { return m_Scope; }
  const QList<CAddrRange>& GetReadRanges() const { return m_ReadRanges; }
  bool IsConstantResult() const { return m_ConstantResult; }
  bool UsesRegisterLocal() const { return m_UsesRegisterLocal; }
  // An operand's location came from a location list with PC ranges.
  bool UsesPcDependentLocation() const { return m_UsesPcDependentLoc; }
  // The result of the last evaluation; an empty value when there is no tree.
  const CSymbol& GetResult() const;
  // The result's type name when the result is valid, else empty.
  QString GetTypeName() const;

  // The memory image that reads go through instead of the target while it holds ranges.
  void SetMemoryImage(const CExprPart& Image) { m_MemoryImage = Image; }

  // The value of a text at a scope; an empty symbol when no tree can be built.
  static CSymbol EvaluateText(const QString& Text, const CSrcLoc& Scope);
  // A process-wide empty symbol, emptied again on every call.
  static CSymbol& GetEmptySymbol();
  // Where a text's data lives: an address range ("start,size" or "start-end", hexadecimal),
  // an expression (a variable, a literal taken as an address), a register name or a source
  // line; false when it names none. The symbol, when asked for, is the expression's result.
  static bool ParseDataLocation(const QString& Text, ELF_SYM_LOC* pLoc, U32* pSize,
                                CSymbol* pSymbol = nullptr);
  // As ParseDataLocation, but only for texts that give an address: no symbol, or a pointer.
  static bool ParseAddressLocation(const QString& Text, ELF_SYM_LOC* pLoc, U32* pSize,
                                   CSymbol* pSymbol = nullptr);
  // The address a text gives: a variable's address, a register's or a constant's value.
  static bool EvaluateAddress(const QString& Text, U64* pAddr, U32* pSize);
  // The location to show for the symbol a text evaluates to in an empty scope; invalid when
  // the text names no symbol or the symbol has no location.
  static CSrcLoc GetSymbolSrcLoc(const QString& Text);
  // The source-location services of the database with the symbol route of the evaluator.
  static void FillSrcLocServices(SRCIF_SERVICES* pServices);
  static void InstallSrcLocServices();
  // A number kept as a double, formatted as a value of a base type (0: the integer type of
  // that size and signedness) in a display format.
  static QString FormatValue(double Value, I32 BaseType, U32 Size, bool Signed, U32 FileClass,
                             I32 Format, bool Group);
  // The name as a user types it to mean the global visible at a source location: with its
  // scope and "::" when several globals share it.
  static QString GetScopedName(const QString& Name, const CSrcLoc& Scope);
  // The name with its symbol's scope and "::" when several globals or locals share it.
  static QString QualifyName(const QString& Name, ELF_SYM_HANDLE Handle);
  // The locals and parameters of the current local scope that are in scope at the PC: a
  // local of a lexical block whose address ranges do not hold the PC is left out. In the
  // order of the symbol database (the locals list shows them so).
  static QList<ELF_SYM_HANDLE> GetLocalsInScope(U64 Pc);
  // The standard text of a status; "unspecified error" for other negative ones.
  static QString GetStatusText(I32 Status);

  I32 EvaluateNode(CExpressionNode* pNode);
  I32 ResolveOperand(CExpressionNode* pLeaf);
  I32 ApplyOperator(CExpressionNode* pNode);

private:
  // The final read of the result's value bytes: 0 or a status (and the error text).
  I32 _ReadResult(CSymbol& Result);
  // The error text of a parsed text whose operands and operators do not make a tree.
  QString _DescribeTreeError() const;
  // The error text of a result without a value: what the user wrote, and why.
  QString _DescribeNoValue(const CSymbol& Result) const;

  QList<CAddrRange> m_ReadRanges;     // target ranges read by the last evaluation
  CExprPart m_MemoryImage;            // reads go here while it holds ranges
  std::shared_ptr<EXPR_TREE> m_pTree; // the tree, shared by copies (made by Parse)
  QStringList m_Tokens;               // tokens after the rewriting steps
  QStringList m_Postfix;              // the tokens in postfix order
  QString m_ErrorText;                // text of the last failure
  QString m_Text;                     // the source text
  CSrcLoc m_Scope;                    // scope of the last evaluation
  U64 m_Serial = 0;                   // from a process-wide counter
  I32 m_Status = 0;                   // 0 or the last negative status
  bool m_IsCpp = false;               // the program's source language is C++
  bool m_UsesRegisterLocal = false;   // a local operand lives in registers
  bool m_UsesPcDependentLoc = false;  // an operand's location is a location list
  bool m_ConstantResult = true;       // no index or offset was a variable
};
