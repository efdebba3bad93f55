// Wildcard patterns against Python's fnmatch (the same Unix wildcard language, "*" crossing "/")
// over one table of patterns and texts, and the backslash escape, which fnmatch lacks.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "core/wildcard.h"
#include "tests/support/test_tool.h"

namespace {

// Turns wildcard patterns into regular expressions and checks them in two ways: against a whole
// text, through _Matches, and unanchored, for the position and length of the first match. For the
// table of whole-text cases the expected answers come from a generated Python script, whose output
// is read back in table order. Escapes and the other points where fnmatch or Qt's own conversion
// differ have fixed expectations instead.
struct WILD_CASE {
  const char* sPattern;
  const char* sText;
};

// Whole-text matches; fnmatchcase decides each one.
const WILD_CASE _aCase[] = {
    {"main*app", "main/src/app"},
    {"main*app", "mainapp"},
    {"main*app", "main_ap"},
    {"*.c", "src/sub/basic.c"},
    {"*.c", "basic.h"},
    {"a?c", "abc"},
    {"a?c", "a/c"},
    {"a?c", "ac"},
    {"[abc]x", "bx"},
    {"[abc]x", "dx"},
    {"[!abc]x", "dx"},
    {"[!abc]x", "ax"},
    {"[a-f]*", "eel"},
    {"[a-f]*", "gull"},
    {"[]a]", "]"},
    {"[]a]", "a"},
    {"x[", "x["},
    {"a.b", "a.b"},
    {"a.b", "axb"},
    {"(x)+", "(x)+"},
    {"(x)+", "xx"},
    {"$^{}|", "$^{}|"},
    {"*", ""},
    {"**/*.h", "a/b/c.h"},
    {"", ""},
    {"", "a"},
};

bool _Matches(const QString& Pattern, const QString& Text) {
  // Anchoring makes the pattern cover the whole text, and the option lets a dot match line feeds
  // too.
  const QRegularExpression Re(QRegularExpression::anchoredPattern(WILDCARD_ToRegExp(Pattern)),
                              QRegularExpression::DotMatchesEverythingOption);
  // An invalid expression matches nothing, which would pass unnoticed wherever no match is
  // expected.
  EXPECT_TRUE(Re.isValid()) << Pattern.toStdString();
  return Re.match(Text).hasMatch();
}

} // namespace

TEST(WildcardTest, MatchesAsFnmatchOverTheTable) {
  QTemporaryDir Dir;
  const std::string sScript = Dir.filePath("cases.py").toStdString();
  {
    // The inner scope closes the stream, so the script is completely written before Python runs
    // it.
    std::ofstream Out(sScript);
    Out << "import fnmatch\n";
    for (const WILD_CASE& C : _aCase) {
      // fnmatchcase takes the text first and the pattern second, the reverse of _Matches. Raw
      // strings keep backslashes as they are, but an entry must not contain three single quotes or
      // end in a quote or backslash.
      Out << "print(int(fnmatch.fnmatchcase(r'''" << C.sText << "''', r'''" << C.sPattern
          << "''')))\n";
    }
  }
  int Status = 0;
  const std::string sOut = TEST_RunTool("python3 " + sScript, &Status);
  ASSERT_EQ(Status, 0) << sOut;
  size_t i = 0;
  for (const WILD_CASE& C : _aCase) {
    // Each case prints one digit and a line feed, so the answer for case i is at offset 2 * i:
    // case 3 is at 6. The check stops the test before it reads past a short output.
    ASSERT_LT(i * 2, sOut.size());
    EXPECT_EQ(_Matches(C.sPattern, C.sText), sOut[i * 2] == '1') << C.sPattern << " on " << C.sText;
    ++i;
  }
}

TEST(WildcardTest, BackslashTakesTheNextCharacterLiterally) {
  EXPECT_TRUE(_Matches("a\\*b", "a*b"));
  EXPECT_FALSE(_Matches("a\\*b", "axb"));
  EXPECT_TRUE(_Matches("\\?", "?"));
  EXPECT_FALSE(_Matches("\\?", "x"));
  // The escaped bracket does not close the set, which therefore holds "]" and "x".
  EXPECT_TRUE(_Matches("[\\]x]", "]"));
  EXPECT_TRUE(_Matches("a\\\\b", "a\\b"));
  EXPECT_TRUE(_Matches("a\\", "a\\")); // a trailing backslash is itself
  // "[^" complements as "[!" does (fnmatch reads "^" there as a member).
  EXPECT_TRUE(_Matches("[^ab]", "c"));
  EXPECT_FALSE(_Matches("[^ab]", "a"));
}

TEST(WildcardTest, StarCrossesSlashWhereQtsConversionStops) {
  // The unanchored conversion is used so that the slash alone, not anchoring, prevents the match.
  const QString Qt = QRegularExpression::wildcardToRegularExpression(
      QStringLiteral("main*app"), QRegularExpression::UnanchoredWildcardConversion);
  EXPECT_FALSE(QRegularExpression(Qt).match(QStringLiteral("main/app")).hasMatch());
  EXPECT_TRUE(_Matches("main*app", "main/app"));
}

// The first match of a pattern in a text: the expression is unanchored.
TEST(WildcardTest, FirstMatchOfEachPattern) {
  struct ROW {
    const char* sPattern;
    const char* sText;
    int Start, Len; // first match; -1 none
  };
  const ROW aRows[] = {
      {"a*c", "xxabcbc", 2, 5},
      {"*/", "dir/sub/file", 0, 8},
      {"f?le", "my file", 3, 4},
      {"[!a]b", "abcb", 2, 2},
      {"[ab]c", "xbc", 1, 2},
      {"\\*", "a*b", 1, 1},
      {"a.c", "abc", -1, 0},
      {"[", "a[b", 1, 1},
      {"x*", "axy", 1, 2},
      {"x*", "ay", -1, 0},
      {"(int)", "f(int) x", 1, 5},
      {"[]]", "a]b", 1, 1},
      {"*", "", 0, 0},
      {"src/*.c", "../src/lib/x.c", 3, 11},
  };
  for (const ROW& r : aRows) {
    const QRegularExpression Re(WILDCARD_ToRegExp(QString::fromUtf8(r.sPattern)));
    ASSERT_TRUE(Re.isValid()) << r.sPattern;
    const QRegularExpressionMatch m = Re.match(QString::fromUtf8(r.sText));
    EXPECT_EQ(m.hasMatch() ? (int)m.capturedStart() : -1, r.Start) << r.sPattern;
    if (m.hasMatch()) {
      EXPECT_EQ((int)m.capturedLength(), r.Len) << r.sPattern;
    }
  }
}
