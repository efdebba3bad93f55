// Unix-style wildcards as regular expressions: "*" crosses "/", the match is unanchored.
#include "core/wildcard.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

TEST(Wildcard, FirstMatchOfEachPattern) {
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

} // namespace
