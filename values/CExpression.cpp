// CExpression: parsing (tokens, postfix order, the parse tree) and the static services.
#include "values/CExpression.h"

#include <cmath>
#include <cstring>

#include "core/coreif.h"
#include "core/strconv.h"
#include "symbols/symdb.h"
#include "values/CExpression_priv.h"
#include "values/exprmsg.h"
#include "values/exprtok.h"

namespace {

enum { SRC_LANG_CPP = 2 }; // the program's source language from the symbol database

U64 _NextSerial() {
  static U64 Counter = 0;
  return ++Counter;
}

bool _IsParen(const QString& Token) {
  return Token == QLatin1String("(") || Token == QLatin1String(")") ||
         Token == QLatin1String("[") || Token == QLatin1String("]");
}

// Pops operators to the output until the opening token is on top, which is dropped.
I32 _PopUntil(QList<COperator>& Stack, const char* sOpen, QStringList* pOut) {
  while (!Stack.isEmpty() && Stack.last().GetToken() != QLatin1String(sOpen))
    pOut->append(Stack.takeLast().GetToken());
  if (Stack.isEmpty()) return EXPR_SYNTAX_ERROR;
  Stack.removeLast();
  return EXPR_OK;
}

// A node with its depth, as the tree builder keeps them on its stack.
struct BUILD_ITEM {
  std::unique_ptr<CExpressionNode> pNode;
  I32 Depth;
};

// The integer base type of a size for FormatValue: codes 1 to 10 as the core plug-in sizes
// them, the last of one size and signedness winning; 0 when none has that size.
I32 _IntTypeOfSize(U32 Size, bool Signed) {
  if (Size >= 16) return 0;
  I32 Found = 0;
  for (I32 Code = CORE_BT_CHAR; Code <= CORE_BT_ULONGLONG; ++Code) {
    CORE_BASE_TYPE_DESC Desc;
    if (Core::DescribeBaseType(0, Code, &Desc) == 0 && Desc.Size == Size &&
        (Desc.IsSigned != 0) == Signed) {
      Found = Code;
    }
  }
  return Found;
}

// A double as the 64-bit integer a graph means: values of 2^63 and more as unsigned,
// saturated at the ends of the range, NaN as 0.
U64 _DoubleToBits(double Value) {
  const double Two63 = 9223372036854775808.0;
  if (std::isnan(Value)) return 0;
  if (Value >= 2 * Two63) return ~0ull;
  if (Value >= Two63) return (U64)Value;
  if (Value < -Two63) return (U64)INT64_MIN;
  return (U64)(I64)Value;
}

// A syntax error's text, with the 1-based column when there is one.
QString _SyntaxAt(I32 Column, const QString& Why) {
  if (Column <= 0) return EXPRMSG_Text(EXPRMSG_SYNTAX, {Why});
  return EXPRMSG_Text(EXPRMSG_SYNTAX_AT, {QString::number(Column), Why});
}

bool _IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The 1-based column of the first occurrence of a token, as the user writes it, that is not
// part of a longer word; 0 when there is none.
I32 _ColumnOf(const QString& Text, const QString& Token) {
  const QString Typed = EXPRMSG_OperatorText(Token);
  for (I32 i = Text.indexOf(Typed); i >= 0; i = Text.indexOf(Typed, i + 1)) {
    const I32 End = i + (I32)Typed.size();
    const bool Word = _IsWordChar(Typed[0]);
    if (Word &&
        ((i > 0 && _IsWordChar(Text[i - 1])) || (End < Text.size() && _IsWordChar(Text[End]))))
      continue;
    return i + 1;
  }
  return 0;
}

// The text at a position where no token can be read: a number run, else the one character.
QString _UnreadableAt(const QString& Text, I32 Pos) {
  if (Pos < 0 || Pos >= Text.size()) return EXPRMSG_Text(EXPRMSG_EMPTY);
  if (!Text[Pos].isNumber())
    return EXPRMSG_Text(EXPRMSG_UNEXPECTED, {EXPRMSG_Quote(Text.mid(Pos, 1))});
  I32 End = Pos;
  while (End < Text.size() &&
         (_IsWordChar(Text[End]) || Text[End] == QLatin1Char('.') || Text[End] == QLatin1Char(',')))
    ++End;
  return EXPRMSG_Text(EXPRMSG_BAD_NUMBER, {EXPRMSG_Quote(Text.mid(Pos, End - Pos))});
}

// The first bracket of a text without its partner, with its column.
QString _BracketError(const QString& Text) {
  QList<I32> Open; // positions of the open brackets
  for (I32 i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
      Open.append(i);
    } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
      const QChar Partner = c == QLatin1Char(')') ? QLatin1Char('(') : QLatin1Char('[');
      if (Open.isEmpty() || Text[Open.last()] != Partner)
        return _SyntaxAt(i + 1, EXPRMSG_Text(EXPRMSG_UNMATCHED, {EXPRMSG_Quote(QString(c))}));
      Open.removeLast();
    }
  }
  if (Open.isEmpty())
    return _SyntaxAt(0, EXPRMSG_Text(EXPRMSG_UNMATCHED, {QStringLiteral("bracket")}));
  const I32 At = Open.first();
  return _SyntaxAt(At + 1, EXPRMSG_Text(EXPRMSG_UNMATCHED, {EXPRMSG_Quote(Text.mid(At, 1))}));
}

// Why a postfix list builds no tree (as _BuildTree decides): an operator without its operands,
// an operand left over without an operator, or a tree too deep.
QString _TreeError(const QString& Text, const QStringList& Postfix) {
  if (Postfix.isEmpty()) return _SyntaxAt(0, EXPRMSG_Text(EXPRMSG_EMPTY));
  struct ITEM {
    QString First; // the first operand token of the subtree
    I32 Depth;     // the subtree's depth
  };
  QList<ITEM> Stack;
  for (const QString& Token : Postfix) {
    const EXPR_OPERATOR Op = EXPRTOK_LookupOperator(Token);
    const int NumChildren = Op.Code == 0 ? 0 : (Op.IsBinary ? 2 : 1);
    if (Stack.size() < NumChildren) {
      return _SyntaxAt(
          _ColumnOf(Text, Token),
          EXPRMSG_Text(EXPRMSG_LACKS_OPERAND, {EXPRMSG_Quote(EXPRMSG_OperatorText(Token))}));
    }
    ITEM Item = {Token, 1};
    for (int i = 0; i < NumChildren; ++i) {
      Item.First = Stack.last().First;
      Item.Depth = qMax(Item.Depth, Stack.takeLast().Depth + 1);
    }
    if (Item.Depth > EXPR_MAX_DEPTH) return _SyntaxAt(0, EXPRMSG_Text(EXPRMSG_TOO_DEEP));
    Stack.append(Item);
  }
  const QString Extra = Stack.size() > 1 ? Stack[1].First : Postfix.last();
  return _SyntaxAt(_ColumnOf(Text, Extra),
                   EXPRMSG_Text(EXPRMSG_LACKS_OPERATOR, {EXPRMSG_Quote(Extra)}));
}

} // namespace

I32 _ToPostfix(const QStringList& Tokens, QStringList* pPostfix) {
  pPostfix->clear();
  QList<COperator> Stack;
  for (const QString& Token : Tokens) {
    COperator Op(Token);
    I32 Status = EXPR_OK;
    if (Token == QLatin1String("(")) {
      Stack.append(Op);
    } else if (Token == QLatin1String(")")) {
      Status = _PopUntil(Stack, "(", pPostfix);
    } else if (Token == QLatin1String("]")) {
      Status = _PopUntil(Stack, "[", pPostfix);
      pPostfix->append(QStringLiteral("[]"));
    } else if (Op.Code == 0) {
      pPostfix->append(Token);
    } else {
      while (!Stack.isEmpty() && !_IsParen(Stack.last().GetToken()) &&
             (Stack.last().Precedence < Op.Precedence ||
              (Stack.last().Precedence == Op.Precedence && Op.LeftToRight))) {
        pPostfix->append(Stack.takeLast().GetToken());
      }
      Stack.append(Op);
    }
    if (Status != EXPR_OK) return Status;
  }
  while (!Stack.isEmpty()) {
    QString Token = Stack.takeLast().GetToken();
    if (Token == QLatin1String("(") || Token == QLatin1String(")")) return EXPR_SYNTAX_ERROR;
    pPostfix->append(Token);
  }
  return EXPR_OK;
}

I32 _BuildTree(const QStringList& Postfix, std::unique_ptr<CExpressionNode>* ppRoot) {
  std::vector<BUILD_ITEM> Stack;
  for (const QString& Token : Postfix) {
    EXPR_OPERATOR Op = EXPRTOK_LookupOperator(Token);
    const size_t NumChildren = Op.Code == 0 ? 0 : (Op.IsBinary ? 2 : 1);
    if (Stack.size() < NumChildren) return EXPR_SYNTAX_ERROR;
    BUILD_ITEM Item = {std::make_unique<CExpressionNode>(), 1};
    Item.pNode->Token = Token;
    if (NumChildren == 2) {
      Item.pNode->pRight = std::move(Stack.back().pNode);
      Item.Depth = Stack.back().Depth + 1;
      Stack.pop_back();
    }
    if (NumChildren >= 1) {
      Item.pNode->pLeft = std::move(Stack.back().pNode);
      Item.Depth = qMax(Item.Depth, Stack.back().Depth + 1);
      Stack.pop_back();
    }
    if (Item.Depth > EXPR_MAX_DEPTH) return EXPR_SYNTAX_ERROR;
    Stack.push_back(std::move(Item));
  }
  if (Stack.size() != 1) return EXPR_SYNTAX_ERROR;
  *ppRoot = std::move(Stack.back().pNode);
  return EXPR_OK;
}

CExpression::CExpression() : m_Serial(_NextSerial()), m_IsCpp(ELF_GetSrcLang() == SRC_LANG_CPP) {}

CExpression::CExpression(const QString& Text) : CExpression() {
  m_Status = Parse(Text);
}

I32 CExpression::Parse(const QString& Text) {
  m_Text = Text;
  m_pTree = std::make_shared<EXPR_TREE>();
  m_Tokens.clear();
  m_Postfix.clear();
  m_ErrorText.clear();
  if (Text.isEmpty()) return EXPR_OK;
  I32 FailPos = -1;
  if (!EXPRTOK_Tokenize(Text, &m_Tokens, &FailPos)) {
    m_ErrorText = _SyntaxAt(FailPos + 1, _UnreadableAt(Text, FailPos));
    return EXPR_SYNTAX_ERROR;
  }
  if (_ToPostfix(m_Tokens, &m_Postfix) != EXPR_OK) {
    m_Postfix.clear();
    m_ErrorText = _BracketError(Text);
    return EXPR_SYNTAX_ERROR;
  }
  return EXPR_OK;
}

QString CExpression::_DescribeTreeError() const {
  return _TreeError(m_Text, m_Postfix);
}

void CExpression::SetStatus(I32 Status) {
  m_Status = Status;
  if (m_ErrorText.isEmpty()) m_ErrorText = GetStatusText(Status);
}

QString CExpression::GetStatusText(I32 Status) {
  switch (Status) {
#define EXPR_STATUS_CASE(Name, Value, Text)                                                        \
  case Name:                                                                                       \
    return QStringLiteral(Text);
    EXPR_STATUS_LIST(EXPR_STATUS_CASE)
#undef EXPR_STATUS_CASE
  default:
    return Status < 0 ? QStringLiteral("unspecified error") : QString();
  }
}

const CSymbol& CExpression::GetResult() const {
  static const CSymbol Empty;
  return (m_pTree && m_pTree->pRoot) ? m_pTree->pRoot->Value : Empty;
}

QString CExpression::GetTypeName() const {
  const CSymbol& v = GetResult();
  return v.IsValid() ? v.GetTypeName() : QString();
}

CSymbol CExpression::EvaluateText(const QString& Text, const CSrcLoc& Scope) {
  CExpression e(Text);
  e.Evaluate(Scope);
  return e.GetResult();
}

QString CExpression::FormatValue(double Value, I32 BaseType, U32 Size, bool Signed, U32 FileClass,
                                 I32 Format, bool Group) {
  U8 aBytes[8] = {};
  if (BaseType == CORE_BT_FLOAT) {
    float f = (float)Value;
    memcpy(aBytes, &f, sizeof(f));
  } else if (BaseType == CORE_BT_DOUBLE) {
    memcpy(aBytes, &Value, sizeof(Value));
  } else {
    U64 Bits = _DoubleToBits(Value);
    memcpy(aBytes, &Bits, sizeof(Bits));
    if (BaseType == 0) BaseType = _IntTypeOfSize(Size, Signed);
  }
  return StrConv::ValueToStr(aBytes, FileClass, BaseType, Format, 0, false, Group);
}
