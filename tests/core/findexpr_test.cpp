// Search-text expressions: the pattern and flags of each option set as a table, and plain texts
// full of expression characters found exactly where a literal search finds them.
#include <gtest/gtest.h>

#include "core/findexpr.h"

namespace {

struct EXPR_CASE {
  const char* sText;
  bool Case, Word, Wild, Re, Minimal;
  const char* sPattern;
};

const EXPR_CASE _aCase[] = {
    {"a.b", false, false, false, false, false, "a\\.b"},
    {"a.b", true, false, false, false, true, "a\\.b"},
    {"ab", false, true, false, false, false, "\\b(ab)\\b"},
    {"", false, true, false, false, false, ""},       // no empty word
    {"a+", false, true, false, true, false, "a+"},    // a regular expression as written
    {"m*n?", false, true, true, true, true, "m.*n."}, // the wildcard wins
    {"src/*.h", true, false, true, false, false, "src\\/.*\\.h"},
};

TEST(FindExpr, PatternsAndFlagsByOptions) {
  for (const EXPR_CASE& c : _aCase) {
    FINDEXPR_OPTIONS o;
    o.MatchCase = c.Case;
    o.MatchWord = c.Word;
    o.UseWildcards = c.Wild;
    o.UseRegexp = c.Re;
    o.Minimal = c.Minimal;
    const QRegularExpression Re = FINDEXPR_Build(QString::fromUtf8(c.sText), o);
    EXPECT_EQ(Re.pattern(), QString::fromUtf8(c.sPattern)) << c.sText;
    EXPECT_EQ(FINDEXPR_Pattern(QString::fromUtf8(c.sText), o), Re.pattern()) << c.sText;
    EXPECT_EQ(bool(Re.patternOptions() & QRegularExpression::CaseInsensitiveOption), !c.Case)
        << c.sText;
    EXPECT_EQ(bool(Re.patternOptions() & QRegularExpression::InvertedGreedinessOption), c.Minimal)
        << c.sText;
    EXPECT_TRUE(Re.isValid()) << c.sText;
  }
}

// Plain text is literal: the first match is where indexOf finds the text.
TEST(FindExpr, PlainTextIsLiteral) {
  const QString Row = QStringLiteral("x = (a[i] + *p) ^ $y | {z}? \\n.*");
  for (const char* sText : {"(a[i]", "*p)", "^ $y", "| {z}?", "\\n", ".*", "A[I]"}) {
    const QString Text = QString::fromUtf8(sText);
    FINDEXPR_OPTIONS o;
    EXPECT_EQ(Row.indexOf(FINDEXPR_Build(Text, o)), Row.indexOf(Text, 0, Qt::CaseInsensitive))
        << sText;
    o.MatchCase = true;
    EXPECT_EQ(Row.indexOf(FINDEXPR_Build(Text, o)), Row.indexOf(Text)) << sText;
  }
  // Minimal matching takes the shortest hit of a regular expression.
  FINDEXPR_OPTIONS o;
  o.UseRegexp = true;
  o.Minimal = true;
  EXPECT_EQ(FINDEXPR_Build(QStringLiteral("a.*b"), o).match("xaabab").capturedLength(), 3);
  o.Minimal = false;
  EXPECT_EQ(FINDEXPR_Build(QStringLiteral("a.*b"), o).match("xaabab").capturedLength(), 5);
  // An invalid expression stays invalid for the caller to report.
  EXPECT_FALSE(FINDEXPR_Build(QStringLiteral("(unclosed"), o).isValid());
}

} // namespace
