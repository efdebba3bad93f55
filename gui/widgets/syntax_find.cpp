// Source text analysis: the word, the C expression and the closing brace at a position.
#include "gui/widgets/syntax.h"

#include <QRegularExpression>

#include <cstring>

namespace {

bool _IsWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

// Characters that may lie inside an expression, walked over backwards from a position.
bool _IsExpressionChar(QChar c) {
  const char16_t u = c.unicode();
  return _IsWordChar(c) || (u < 0x80 && u != 0 && std::strchr("><~ []-.:", char(u)) != nullptr);
}

// Name pieces, "->", "." and "::" between them, and subscripts of such names.
const QRegularExpression& _ExpressionPattern() {
  static const QString Name = QStringLiteral("(?:[a-zA-Z_><~0-9]+)");
  static const QString Qualified = Name + QStringLiteral("(?:(?:->|\\.|::)") + Name + ")*";
  static const QString Subscripts = "((?:\\[\\s*" + Qualified + "\\s*\\])+)*";
  static const QRegularExpression Re(Qualified + Subscripts + "(?:->|\\." + Qualified + Subscripts +
                                     ")*");
  return Re;
}

const QRegularExpression& _SeparatorPattern() {
  static const QRegularExpression Re(QStringLiteral("->|\\.|::|\\["));
  return Re;
}

// More "[" than "]" between the start of the expression run before Pos and Pos.
bool _IsInsideSubscript(QStringView Text, I32 Pos) {
  const I32 End = qMin(Pos, I32(Text.size()));
  I32 j = End - 1;
  while (j >= 0 && _IsExpressionChar(Text[j]))
    j--;
  int Open = 0, Close = 0;
  for (I32 i = j + 1; i < End; i++) {
    Open += Text[i] == QLatin1Char('[');
    Close += Text[i] == QLatin1Char(']');
  }
  return Open > Close;
}

// The first match of the pattern at or after From: its index and length, length 0 for none.
void _Search(const QRegularExpression& Re, QStringView Text, I32 From, I32& m, I32& n) {
  const QRegularExpressionMatch Match = Re.match(Text, From);
  m = Match.hasMatch() ? I32(Match.capturedStart()) : -1;
  n = Match.hasMatch() ? I32(Match.capturedLength()) : 0;
}

} // namespace

I32 SYNTAX_FindClosingBrace(QStringView Text, I32 From) {
  if (From < 0 || From > Text.size()) return -1;
  int Depth = 1;
  for (I32 i = From; i < Text.size(); i++) {
    if (Text[i] == QLatin1Char('{')) Depth++;
    if (Text[i] == QLatin1Char('}') && --Depth == 0) return i;
  }
  return -1;
}

void SYNTAX_GetWordAt(QStringView Text, I32 Pos, I32& Start, I32& Len) {
  const I32 Size = I32(Text.size());
  I32 s = Pos, e = Pos;
  while (s > 0 && s < Size &&
         (_IsWordChar(Text[s - 1]) || Text[s - 1] == QLatin1Char('.') ||
          Text[s - 1] == QLatin1Char(':')))
    s--;
  while (e >= 0 && e < Size && _IsWordChar(Text[e]))
    e++;
  Start = s;
  Len = qMax(0, e - s);
}

void SYNTAX_GetExpressionAt(QStringView Text, I32 Pos, I32& Start, I32& Len) {
  Start = 0;
  Len = 0;
  const I32 Size = I32(Text.size());
  if (Pos < 0 || Pos > Size) return;
  I32 s = Pos;
  while (s > 0 && s < Size && _IsExpressionChar(Text[s - 1]))
    s--;
  I32 m = 0, n = 0;
  _Search(_ExpressionPattern(), Text, s, m, n);
  while (n > 0 && m <= Pos) {
    if (_IsInsideSubscript(Text, Pos)) {
      const I32 r = I32(Text.indexOf(QLatin1Char(']'), Pos));
      if (r >= 0 && n >= r + 1 - m) n = r + 1 - m; // up to the "]" of the subscript
    } else {
      I32 r = 0, SepLen = 0;
      _Search(_SeparatorPattern(), Text, Pos, r, SepLen);
      if (r >= 0 && n >= r - m) n = r - m; // up to the end of the name under the position
    }
    if (m + n >= Pos) {
      Start = m;
      Len = n;
      return;
    }
    _Search(_ExpressionPattern(), Text, m + n, m, n);
  }
}
