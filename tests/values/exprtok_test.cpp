// The expression front end: tokens of texts at the edges of the language, operator lookup,
// and each rewriting step on its own.
#include "values/exprtok.h"

#include <gtest/gtest.h>

#include "values/exprtok_priv.h"

namespace {

// One text with the token list it must give and whether reading got to its end. When Whole is
// false, Tokens holds what was read before the stop: "a = b" gives just "a".
struct TOKEN_CASE {
  const char* sText;
  QStringList Tokens; // after the rewriting steps
  bool Whole;         // the whole text was read
};

// The expected lists show the marks the rewriting steps leave. A cast loses its opening
// parenthesis and its closing one becomes "$"; the unary forms of * & - + become ` @ ' #. So
// "*p+&q" reads as ` p + @ q, with the plus left binary. A minus behind a parenthesis stays
// binary, as in "(x)-1", while "(a)+b" counts as a cast of +b.
TEST(ExprTok, TokensOfEdgeTexts) {
  // clang-format off
  const TOKEN_CASE aCases[] = {
    {"",               {},                                  true},
    {"   ",            {},                                  true},
    {"a = b",          {"a"},                               false},
    {"(char*)p",       {"char *", "$", "p"},                true},
    {"(char *) p",     {"char *", "$", "p"},                true},
    {"(int[4])x",      {"int [ 4 ]", "$", "x"},             true},
    {"(unsigned int)x", {"unsigned int", "$", "x"},         true},
    {"(long long)5",   {"long long", "$", "5"},             true},
    {"*(unsigned int *)0x4", {"`", "unsigned int *", "$", "0x4"}, true},
    {"(unsigned  char[2])b", {"unsigned  char [ 2 ]", "$", "b"}, true},
    {"(a)+b",          {"a", "$", "#", "b"},                true},
    {"-5",             {"'", "5"},                          true},
    {"3-5",            {"3", "-", "5"},                     true},
    {"(x)-1",          {"(", "x", ")", "-", "1"},           true},
    {"x[1]-1",         {"x", "[", "1", "]", "-", "1"},      true},
    {"*p+&q",          {"`", "p", "+", "@", "q"},           true},
    {"a*-b",           {"a", "*", "'", "b"},                true},
    {"main.c::x",      {"main.c", "::", "x"},               true},
    {"my-file.c::x",   {"my", "-", "file.c", "::", "x"},    true},
    {"a.b",            {"a", ".", "b"},                     true},
    {"x <= 3",         {"x <"},                             false},
    {"x > 3",          {"x > 3"},                           true},
    {"a<b",            {"a<b"},                             true},
    {"(a)<(b)",        {"(", "a", ")", "<", "(", "b", ")"}, true},
    {"(a) >> (2)",     {"(", "a", ")", ">>", "(", "2", ")"}, true},
    {"unsigned int",   {"unsigned int"},                    true},
    {"Foo<int>",       {"Foo<int>"},                        true},
    {"~Foo",           {"~Foo"},                            true},
    {"~ x",            {"~", "x"},                          true},
    {"~0x1",           {"~", "0x1"},                        true},
    {"~(x)",           {"~", "(", "x", ")"},                true},
    {"1e5",            {"1e5"},                             true},
    {"10u",            {"10u"},                             true},
    {"10UL",           {"10UL"},                            true},
    {"0x1F+2",         {"0x1F", "+", "2"},                  true},
    {"sizeof x",       {"sizeof x"},                        true},
    {"sizeof(x)",      {"sizeof", "(", "x", ")"},           true},
    {"a->b",           {"a", "->", "b"},                    true},
    {"p++ --q",        {"p", "++", "--", "q"},              true},
    {"$@`#'",          {"$", "@", "`", "#", "'"},           true},
    {"a || b && !c",   {"a", "||", "b", "&&", "!", "c"},    true},
    {"a ? b : c",      {"a"},                               false},
    {"x\xc3\xa9",      {"x"},                               false},
  };
  // clang-format on
  for (const TOKEN_CASE& c : aCases) {
    // The old entry proves that the call empties the list first; the empty text would otherwise
    // end with "stale" in it.
    QStringList Tokens = {"stale"};
    // Decoding as UTF-8 matters for the last row, whose two bytes form one letter that stops the
    // reading after "x".
    bool Whole = EXPRTOK_Tokenize(QString::fromUtf8(c.sText), &Tokens);
    EXPECT_EQ(c.Tokens, Tokens) << c.sText;
    EXPECT_EQ(c.Whole, Whole) << c.sText;
  }
}

TEST(ExprTok, LongTextsAreRead) {
  // Many open parentheses before one cast: each is looked at once.
  QStringList Tokens;
  // The text has 20003 tokens. The cast around "a" drops one parenthesis and turns the other into
  // "$", which leaves 19999 open parentheses and a, $, b: 20002 tokens, the last parenthesis at
  // index 19998.
  EXPECT_TRUE(EXPRTOK_Tokenize(QString(20000, '(') + QStringLiteral("a)b"), &Tokens));
  ASSERT_EQ(20002, Tokens.size());
  EXPECT_EQ(QStringList({"(", "a", "$", "b"}), Tokens.mid(19998));
  QString Casts;
  for (int i = 0; i < 500; ++i)
    Casts += QStringLiteral("(t)+");
  EXPECT_TRUE(EXPRTOK_Tokenize(Casts + QStringLiteral("x"), &Tokens));
  // Each "(t)+" shrinks to three tokens, t $ #, so 500 of them and the final x make 1501. The plus
  // is unary each time because it follows a cast.
  EXPECT_EQ(1501, Tokens.size());
  EXPECT_EQ(QStringList({"t", "$", "#", "x"}), Tokens.mid(1497));
}

// Operators are found by their exact spelling, so "SIZEOF" is unknown although "sizeof" is not.
// The marks of the unary forms, such as "@" and "'", are looked up like ordinary operators. An
// unknown or empty text gives code 0, precedence 0 and both flags false.
TEST(ExprTok, LookupTakesTheFirstEntry) {
  struct CASE {
    const char* sToken;
    I32 Code;
    I32 Precedence;
    bool IsBinary;
    bool LeftToRight;
  } aCases[] = {
      {"::", 36, 1, true, true},  {"++", 1, 2, false, true},  {"--", 2, 2, false, true},
      {"]", 29, 2, false, false}, {"@", 30, 3, false, false}, {"sizeof", 35, 4, false, false},
      {"~", 12, 4, false, false}, {"'", 6, 4, false, false},  {"<=", 25, 8, true, true},
      {"||", 19, 14, true, true}, {"=", 0, 0, false, false},  {"SIZEOF", 0, 0, false, false},
      {"", 0, 0, false, false}};
  for (const CASE& c : aCases) {
    EXPR_OPERATOR Op = EXPRTOK_LookupOperator(QString::fromLatin1(c.sToken));
    EXPECT_EQ(c.Code, Op.Code) << c.sToken;
    EXPECT_EQ(c.Precedence, Op.Precedence) << c.sToken;
    EXPECT_EQ(c.IsBinary, Op.IsBinary) << c.sToken;
    EXPECT_EQ(c.LeftToRight, Op.LeftToRight) << c.sToken;
    // An unknown operator must carry an empty text, not a null pointer: EXPECT_STREQ treats the
    // two as different.
    EXPECT_STREQ(c.Code != 0 ? c.sToken : "", Op.sToken);
  }
}

TEST(ExprTok, NextTokenPositionsAndFailures) {
  QString Token;
  I32 Pos = -7; // a negative position counts as 0
  EXPECT_EQ(EXPRTOK_TOKEN, _NextToken(QStringLiteral("  ab cd+"), &Pos, &Token));
  EXPECT_EQ(QStringLiteral("ab cd"), Token);
  // Two leading blanks and the five characters of "ab cd" put the position at 7, on the plus. The
  // blank inside the name stays part of the token, and the next call goes on from the same
  // variable.
  EXPECT_EQ(7, Pos);
  EXPECT_EQ(EXPRTOK_TOKEN, _NextToken(QStringLiteral("  ab cd+"), &Pos, &Token));
  EXPECT_EQ(QStringLiteral("+"), Token);
  EXPECT_EQ(EXPRTOK_END, _NextToken(QStringLiteral("  ab cd+"), &Pos, &Token));
  // A number text that does not convert fails behind the characters taken.
  Pos = 0;
  EXPECT_EQ(EXPRTOK_FAIL, _NextToken(QStringLiteral("1.2.3+x"), &Pos, &Token));
  // All five characters of "1.2.3" are consumed, so the position rests on the plus even though no
  // token came out.
  EXPECT_EQ(5, Pos);
  // Only the space is a blank.
  Pos = 0;
  EXPECT_EQ(EXPRTOK_FAIL, _NextToken(QStringLiteral("\tx"), &Pos, &Token));
}

TEST(ExprTok, RewritingStepsAlone) {
  QStringList Tokens = {"(", "t", ")"}; // nothing follows the parenthesis: no cast
  // Each step rewrites the list in place, so the list is filled anew before each check below.
  _ResolveCasts(Tokens);
  EXPECT_EQ(QStringList({"(", "t", ")"}), Tokens);
  // Six tokens become five: the opening parenthesis goes and the closing one turns into "$",
  // because "y" follows it.
  Tokens = {"f", "+", "(", "x", ")", "y"}; // a cast further in
  _ResolveCasts(Tokens);
  EXPECT_EQ(QStringList({"f", "+", "x", "$", "y"}), Tokens);
  // The token before decides the meaning: a minus at the start is unary, one after ")" and a star
  // after "]" are binary, and an ampersand after "(" is unary.
  Tokens = {"-", ")", "-", "]", "*", "(", "&"};
  _ResolveAmbiguousOperators(Tokens);
  EXPECT_EQ(QStringList({"'", ")", "-", "]", "*", "(", "@"}), Tokens);
  // The three tokens a . b directly before "::" are joined into one file name; the "x" in front is
  // left alone.
  Tokens = {"x", "a", ".", "b", "::", "y"};
  _ResolveFileScopes(Tokens);
  EXPECT_EQ(QStringList({"x", "a.b", "::", "y"}), Tokens);
  Tokens = {"a", ".", "b", "c", "::"}; // the scope must follow the extension
  _ResolveFileScopes(Tokens);
  EXPECT_EQ(QStringList({"a", ".", "b", "c", "::"}), Tokens);
  Tokens = {"a", "."}; // past the end reads as empty
  _ResolveFileScopes(Tokens);
  EXPECT_EQ(QStringList({"a", "."}), Tokens);
}

} // namespace
