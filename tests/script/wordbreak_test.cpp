// The word-break pattern of the text windows: where it matches, and the word it finds around
// a cursor.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "script/wordbreak.h"

namespace {

// Every match of a forward search through the text: position and length.
std::vector<std::pair<int, int>> _Matches(const QString& Text) {
  std::vector<std::pair<int, int>> aMatch;
  // After an empty match the iterator tries the same position again for a non-empty one, so one
  // position can be reported twice.
  QRegularExpressionMatchIterator It = WORDBREAK_GetPattern().globalMatch(Text);
  while (It.hasNext()) {
    const QRegularExpressionMatch Match = It.next();
    aMatch.push_back({(int)Match.capturedStart(), (int)Match.capturedLength()});
  }
  return aMatch;
}

TEST(WordBreakTest, MatchesWordEdgesLineFeedsAndCarriageReturns) {
  struct CASE {
    const char* sText;
    std::vector<std::pair<int, int>> aMatch; // position, length
  };
  // In "a\nb" the edge after a gives {1, 0} and the line feed itself then gives {1, 1}. "x=1;"
  // ends with {3, 0}, since there is no word edge between the semicolon and the end of the text.
  // The underscore counts as a word character, so "r_1" has edges only at 0 and 3.
  const CASE aCase[] = {
      {"", {}},
      {"  ", {}},
      {"ab cd", {{0, 0}, {2, 0}, {3, 0}, {5, 0}}},
      {"x=1;", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"\n", {{0, 1}}},
      {"\r\n", {{0, 1}, {1, 1}}},
      {" \r \n ", {{1, 1}, {3, 1}}},
      {"a\nb", {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}}},
      {"r_1\r", {{0, 0}, {3, 0}, {3, 1}}},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sText);
    EXPECT_EQ(_Matches(QString::fromLatin1(c.sText)), c.aMatch);
  }
  EXPECT_EQ(WORDBREAK_GetPattern().pattern(), QStringLiteral("(\\b)|(\\n)|(\\r)"));
  EXPECT_TRUE(WORDBREAK_GetPattern().isValid());
  // Equal addresses show that both calls hand out the same pattern object.
  EXPECT_EQ(&WORDBREAK_GetPattern(), &WORDBREAK_GetPattern());
}

TEST(WordBreakTest, FindsTheWordAroundTheCursor) {
  struct CASE {
    const char* sText;
    int Pos;
    const char* sWord;
  };
  // A cursor on an edge belongs to the piece that starts there: position 3 is the end of "int" but
  // finds the two blanks from 3 to 5. Positions outside the text act like its nearest end, so 99
  // gives the same as 15. At the end, ";" is found because no edge follows it, while "ab" has an
  // edge at 2 and nothing after it.
  const CASE aCase[] = {
      {"int  value = 3;", 7, "value"},
      {"int  value = 3;", 5, "value"},
      {"int  value = 3;", 0, "int"},
      {"int  value = 3;", 3, "  "},
      {"int  value = 3;", 15, ";"},
      {"int  value = 3;", 99, ";"},
      {"int  value = 3;", -4, "int"},
      {"a_b1\nnext", 2, "a_b1"},
      {"a_b1\nnext", 4, "\n"},
      {"a_b1\r\nnext", 7, "next"},
      {"", 0, ""},
      {"ab", 2, ""},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sText) + " @" + std::to_string(c.Pos));
    const QString Text = QString::fromLatin1(c.sText);
    int Start = -1, End = -1;
    WORDBREAK_FindWord(Text, c.Pos, &Start, &End);
    EXPECT_EQ(Text.mid(Start, End - Start), QString::fromLatin1(c.sWord));
  }
}

} // namespace
