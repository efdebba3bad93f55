// The expression front end: operator lookup, tokenizer and the rewriting steps.
#include "values/exprtok.h"

#include <QHash>
#include <QRegularExpression>

#include "core/strconv.h"
#include "values/exprtok_priv.h"

namespace {

// clang-format off
#define EXPRTOK_ENTRY(Token, Code, Prec, Binary, LeftToRight) {Token, Code, Prec, Binary != 0, LeftToRight != 0},
const EXPR_OPERATOR _aOperators[] = {EXPRTOK_OPERATOR_TABLE(EXPRTOK_ENTRY)};
#undef EXPRTOK_ENTRY
// clang-format on
static_assert(sizeof(_aOperators) / sizeof(_aOperators[0]) == 38, "38 operators");

// Token text to the index of its first entry; built once, read-only afterwards.
const QHash<QString, I32>& _OperatorIndex() {
  static const QHash<QString, I32> Index = [] {
    QHash<QString, I32> h;
    for (I32 i = 0; i < (I32)(sizeof(_aOperators) / sizeof(_aOperators[0])); ++i) {
      // Keeps the first entry of a repeated token: "++" maps to code 1, and the later prefix entry
      // with code 3 is passed over.
      if (!h.contains(QLatin1String(_aOperators[i].sToken)))
        h.insert(QLatin1String(_aOperators[i].sToken), i);
    }
    return h;
  }();
  return Index;
}

bool _IsNumberChar(QChar c) {
  return (c >= '0' && c <= '9') || c == 'X' || c == 'x' || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f') || c == '.' || c == ',';
}

bool _IsIntSuffixChar(QChar c) {
  return c == 'l' || c == 'L' || c == 'u' || c == 'U';
}

// Letters, digits, "_", ">", "<", "~" and the blank: characters of an identifier run.
bool _IsIdentChar(QChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '>' || c == '<' || c == '~' || c == ' ';
}

// Gives a null QChar past the end, so a lookahead at the last character needs no bounds check. Pos
// must not be negative.
QChar _At(const QString& Text, I32 Pos) {
  return Pos < Text.size() ? Text[Pos] : QChar();
}

// *pPos moves past the whole run even when IsNumberStr rejects it, so after a failure it no longer
// marks where the bad number starts; EXPRTOK_Tokenize keeps its own Start for that.
I32 _ReadNumber(const QString& Text, I32* pPos, QString* pToken) {
  I32 Start = *pPos;
  I32 Pos = Start;
  while (Pos < Text.size() && _IsNumberChar(Text[Pos]))
    ++Pos;
  while (Pos < Text.size() && _IsIntSuffixChar(Text[Pos]))
    ++Pos;
  *pPos = Pos;
  QString Token = Text.mid(Start, Pos - Start);
  if (!StrConv::IsNumberStr(Token, true)) return EXPRTOK_FAIL;
  *pToken = Token;
  return EXPRTOK_TOKEN;
}

// Takes the first character unchecked, since _NextToken has already tested it. Blanks belong to
// the run, so "unsigned int *" gives "unsigned int"; trimming drops the blank before the star.
I32 _ReadIdentifier(const QString& Text, I32* pPos, QString* pToken) {
  I32 Start = *pPos;
  I32 Pos = Start + 1;
  while (Pos < Text.size() && _IsIdentChar(Text[Pos]))
    ++Pos;
  *pPos = Pos;
  *pToken = Text.mid(Start, Pos - Start).trimmed();
  return EXPRTOK_TOKEN;
}

I32 _ReadOperator(const QString& Text, I32* pPos, QString* pToken) {
  // Two characters are tried before one, otherwise "->" would be read as "-". The size test
  // rejects the short candidate that mid() gives at the end of the text.
  for (I32 Len = 2; Len >= 1; --Len) {
    QString Candidate = Text.mid(*pPos, Len);
    if (Candidate.size() == Len && _OperatorIndex().contains(Candidate)) {
      *pPos += Len;
      *pToken = Candidate;
      return EXPRTOK_TOKEN;
    }
  }
  return EXPRTOK_FAIL;
}

// The token at i, or the empty text past the end of the list.
QString _TokenAt(const QStringList& Tokens, I32 i) {
  return (i >= 0 && i < Tokens.size()) ? Tokens[i] : QString();
}

// "(", blanks, one or more words apart by blanks (unsigned int, long long), blanks, array
// dimensions, stars, blanks, ")", blanks, then a word character, "+", "(" or ")", at the start
// of the text.
const QRegularExpression& _CastPattern() {
  static const QRegularExpression Pattern(
      QStringLiteral("\\A\\(((\\s)*)(\\w+(\\s+\\w+)*)((\\s)*)(\\[([0-9])*\\])*(\\*)*((\\s)*)"
                     "\\)((\\s)*)[(\\w+)\\(]"),
      QRegularExpression::UseUnicodePropertiesOption);
  return Pattern;
}

// The pattern can only match a "(" token followed by tokens without parentheses up to the
// first ")" and one token after it, so only those are joined: long texts stay linear.
bool _IsCastAt(const QStringList& Tokens, I32 i) {
  if (Tokens[i] != QLatin1String("(")) return false;
  I32 Close = i + 1;
  // Stopping at "(" rules out the outer pair of "((int)x)"; the inner pair is tested when the
  // caller's loop reaches it.
  while (Close < Tokens.size() && Tokens[Close] != QLatin1String(")") &&
         Tokens[Close] != QLatin1String("(")) {
    ++Close;
  }
  if (Close >= Tokens.size() || Tokens[Close] != QLatin1String(")")) return false;
  // The count includes both parentheses and the token after them. In "(int)x" that is "x"; a
  // closing "(int)" has none, and the pattern then fails.
  QString Head = Tokens.mid(i, Close - i + 2).join(QString()).trimmed();
  return _CastPattern().match(Head).hasMatch();
}

} // namespace

EXPR_OPERATOR EXPRTOK_LookupOperator(const QString& Token) {
  auto It = _OperatorIndex().constFind(Token);
  if (It == _OperatorIndex().constEnd()) return EXPR_OPERATOR{"", 0, 0, false, false};
  return _aOperators[It.value()];
}

I32 _NextToken(const QString& Text, I32* pPos, QString* pToken) {
  if (*pPos < 0) *pPos = 0;
  while (*pPos < Text.size() && Text[*pPos] == ' ')
    ++*pPos;
  if (*pPos >= Text.size()) return EXPRTOK_END;
  QChar c = Text[*pPos];
  // Must come before the identifier test, because _IsIdentChar accepts digits too.
  if (c.isNumber() || Text.mid(*pPos, 2) == QLatin1String("0x"))
    return _ReadNumber(Text, pPos, pToken);
  QChar Next = _At(Text, *pPos + 1);
  // "~5" and "~ x" give the operator, whereas "~x" is read as one identifier.
  bool TildeOperator = c == '~' && (Next == ' ' || (Next >= '0' && Next <= '9'));
  if (_IsIdentChar(c) && !TildeOperator) return _ReadIdentifier(Text, pPos, pToken);
  return _ReadOperator(Text, pPos, pToken);
}

// Turns "(int)x" into "int", "$", "x", making the cast a binary operator with its type on the
// left. In "(int)(char)x" the loop goes on to the second cast after rewriting the first.
void _ResolveCasts(QStringList& Tokens) {
  for (I32 i = 0; i < Tokens.size(); ++i) {
    if (!_IsCastAt(Tokens, i)) continue;
    I32 Close = Tokens.indexOf(QStringLiteral(")"), i);
    if (Close < 0) continue;
    QString TypeText = Tokens.mid(i + 1, Close - i - 1).join(' ').trimmed();
    Tokens.erase(Tokens.begin() + i, Tokens.begin() + Close + 1);
    // Both inserts use index i, so the type, inserted last, ends up before "$".
    Tokens.insert(i, QStringLiteral("$"));
    Tokens.insert(i, TypeText);
  }
}

// An operator is prefix at the start of the list or after another operator: "a*-b" becomes "a",
// "*", "'", "b". Rewritten tokens count as operators too, so both stars of "**p" become "`".
void _ResolveAmbiguousOperators(QStringList& Tokens) {
  static const char* const aPairs[][2] = {{"*", "`"}, {"&", "@"}, {"+", "#"}, {"-", "'"}};
  for (I32 i = 0; i < Tokens.size(); ++i) {
    QString Prev = _TokenAt(Tokens, i - 1);
    // Both brackets have non-zero codes in the table but end an operand, so what follows them
    // stays binary, as in "(a)-b".
    if (Prev == QLatin1String(")") || Prev == QLatin1String("]")) continue;
    if (i != 0 && EXPRTOK_LookupOperator(Prev).Code == 0) continue;
    for (const auto& Pair : aPairs) {
      if (Tokens[i] == QLatin1String(Pair[0])) {
        Tokens[i] = QLatin1String(Pair[1]);
        break;
      }
    }
  }
}

// Turns "main", ".", "c", "::", "x" into "main.c", "::", "x". Left apart, "::" would bind tighter
// than "." and take only "c" as its left side.
void _ResolveFileScopes(QStringList& Tokens) {
  for (I32 i = 0; i < Tokens.size(); ++i) {
    if (_TokenAt(Tokens, i + 1) != QLatin1String(".") ||
        _TokenAt(Tokens, i + 3) != QLatin1String("::"))
      continue;
    QString Joined = Tokens[i] + Tokens[i + 1] + Tokens[i + 2];
    Tokens.erase(Tokens.begin() + i, Tokens.begin() + i + 3);
    Tokens.insert(i, Joined);
  }
}

bool EXPRTOK_Tokenize(const QString& Text, QStringList* pTokens, I32* pFailPos) {
  pTokens->clear();
  I32 Pos = 0;
  I32 Start = 0;
  I32 Result;
  QString Token;
  while ((Result = _NextToken(Text, &Pos, &Token)) == EXPRTOK_TOKEN) {
    pTokens->append(Token);
    Start = Pos;
  }
  while (Start < Text.size() && Text[Start] == ' ')
    ++Start;
  if (pFailPos != nullptr) *pFailPos = Result == EXPRTOK_END ? -1 : Start;
  // Casts go first: in "(int)+x" the "$" that replaces ")" lets the next step see "+" as prefix.
  // All three steps also run on the partial list after a failure.
  _ResolveCasts(*pTokens);
  _ResolveAmbiguousOperators(*pTokens);
  _ResolveFileScopes(*pTokens);
  return Result == EXPRTOK_END;
}
