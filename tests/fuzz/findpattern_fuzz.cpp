// Fuzz target: a find pattern as the find tools build it. The first byte chooses the options,
// the text up to the first line feed is the pattern and the rest the text searched. Every
// choice of options gives a pattern for a search text (an empty text an empty one); a valid
// expression's hits lie inside the text, in order. A lazy expression may give an empty and a
// non-empty hit at one column, so the walk ends within twice the text's length of steps, and
// the hits that are not empty (those the quick find keeps) within its length.

#include <cstdint>
#include <cstdlib>

#include "core/findexpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t Bits = pData[0];
  const QString Input = QString::fromUtf8((const char*)pData + 1, (qsizetype)Size - 1);
  const qsizetype Cut = Input.indexOf(QLatin1Char('\n'));
  const QString Pattern = Cut < 0 ? Input : Input.left(Cut);
  const QString Text = Cut < 0 ? QString() : Input.mid(Cut + 1);
  FINDEXPR_OPTIONS Options;
  Options.MatchCase = (Bits & 1) != 0;
  Options.MatchWord = (Bits & 2) != 0;
  Options.UseWildcards = (Bits & 4) != 0;
  Options.UseRegexp = (Bits & 8) != 0;
  Options.Minimal = (Bits & 16) != 0;
  if (FINDEXPR_Pattern(Pattern, Options).isEmpty() && !Pattern.isEmpty()) abort();
  const QRegularExpression Expr = FINDEXPR_Build(Pattern, Options);
  if (!Expr.isValid() || Pattern.isEmpty()) return 0;
  // Plain text and wildcards always give a valid expression.
  qsizetype End = 0, Steps = 0, Hits = 0;
  QRegularExpressionMatchIterator It = Expr.globalMatch(Text);
  while (It.hasNext()) {
    const QRegularExpressionMatch Match = It.next();
    const qsizetype Start = Match.capturedStart();
    if (Start < End || Match.capturedEnd() > Text.size()) abort();
    End = Match.capturedEnd();
    if (++Steps > 2 * (Text.size() + 1)) abort();
    if (Match.capturedLength() > 0 && ++Hits > Text.size()) abort();
  }
  return 0;
}
