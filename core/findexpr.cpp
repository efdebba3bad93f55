// Search-text expressions.
#include "core/findexpr.h"

#include "core/wildcard.h"

QString FINDEXPR_Pattern(const QString& Text, const FINDEXPR_OPTIONS& Options) {
  if (Options.UseWildcards) return WILDCARD_ToRegExp(Text);
  if (Options.UseRegexp) return Text;
  const QString Escaped = QRegularExpression::escape(Text);
  // An empty text stays an empty pattern; wrapped, it would become "\b()\b", which matches only at
  // word boundaries.
  if (Escaped.isEmpty() || !Options.MatchWord) return Escaped;
  return QStringLiteral("\\b(") + Escaped + QStringLiteral(")\\b");
}

QRegularExpression FINDEXPR_Build(const QString& Text, const FINDEXPR_OPTIONS& Options) {
  QRegularExpression::PatternOptions Flags = QRegularExpression::NoPatternOption;
  if (!Options.MatchCase) Flags |= QRegularExpression::CaseInsensitiveOption;
  // The option swaps both kinds of quantifier: "a*" turns lazy, but an "a*?" written in a regular
  // expression turns greedy.
  if (Options.Minimal) Flags |= QRegularExpression::InvertedGreedinessOption;
  return QRegularExpression(FINDEXPR_Pattern(Text, Options), Flags);
}
