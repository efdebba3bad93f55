// The word-break pattern of the text windows.
#include "script/wordbreak.h"

#include <algorithm>

const QRegularExpression& WORDBREAK_GetPattern() {
  static const QRegularExpression Pattern(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  return Pattern;
}

void WORDBREAK_FindWord(const QString& Text, int Pos, int* pStart, int* pEnd) {
  const QRegularExpression& Pattern = WORDBREAK_GetPattern();
  Pos = std::clamp(Pos, 0, (int)Text.size());
  const int Start = (int)Text.lastIndexOf(Pattern, Pos);
  // At the end of the text nothing can follow, so no search is made and -1 becomes the text size
  // below. Starting at Pos + 1 keeps a break at Pos from ending the range.
  const int End = Pos < Text.size() ? (int)Text.indexOf(Pattern, Pos + 1) : -1;
  *pStart = Start < 0 ? 0 : Start;
  *pEnd = End < 0 ? (int)Text.size() : End;
}
