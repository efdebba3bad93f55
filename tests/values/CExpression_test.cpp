// Expression parsing: postfix order, the parse tree and its sharing between copies, bounded
// depth, and the number formatting service.
#include "values/CExpression.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/strconv.h"
#include "tests/values/type_test_util.h"
#include "values/CExpression_priv.h"
#include "values/exprtok.h"

namespace {

class ExpressionTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(TEST_InstallArmBaseTypes()); }
  void TearDown() override { TEST_RestorePlugin(); }
};

struct POSTFIX_CASE {
  const char* sText;
  const char* sPostfix; // tokens joined by blanks; null when the conversion fails
};

TEST_F(ExpressionTest, PostfixOrder) {
  // clang-format off
  const POSTFIX_CASE aCases[] = {
    {"a-b-c", "a b - c -"},
    {"!!x", "x ! !"},
    {"-!x", "x ! '"},
    {"*p[1]", "p 1 [] `"},
    {"-x.y", "x y . '"},
    {"a[i][j]", "a i [] j []"},
    {"a+b*c", "a b c * +"},
    {"(a+b)*c", "a b + c *"},
    {"(char*)p", "char * p $"},
    {"values_b.c::count", "values_b.c count ::"},
    {"p->next->value", "p next -> value ->"},
    {"a[1", "a 1 ["},
    {"((a)", nullptr},
    {"a)", nullptr},
    {"a]", nullptr},
  };
  // clang-format on
  for (const POSTFIX_CASE& c : aCases) {
    QStringList Tokens, Postfix;
    ASSERT_TRUE(EXPRTOK_Tokenize(QString::fromLatin1(c.sText), &Tokens)) << c.sText;
    I32 Status = _ToPostfix(Tokens, &Postfix);
    if (c.sPostfix == nullptr) {
      EXPECT_EQ(EXPR_SYNTAX_ERROR, Status) << c.sText;
    } else {
      EXPECT_EQ(EXPR_OK, Status) << c.sText;
      EXPECT_EQ(c.sPostfix, Postfix.join(' ').toStdString()) << c.sText;
    }
  }
}

TEST_F(ExpressionTest, CopiesShareTheTree) {
  CExpression a(QStringLiteral("6*7"));
  CExpression b = a;
  EXPECT_EQ(a.GetSerial(), b.GetSerial());
  ASSERT_EQ(8, b.Evaluate(CSrcLoc(1, 2)));
  EXPECT_EQ("42", a.GetResult()
                      .GetValueText(10, false, false, false, false)
                      .toStdString()); // the tree is shared
  a = a;                               // self-assignment keeps the tree
  CExpression& Self = a;
  a = Self;
  EXPECT_EQ("42", a.GetResult().GetValueText(10, false, false, false, false).toStdString());
  {
    CExpression c = a;
    c = b;
  } // a copy going away leaves the tree to the others
  EXPECT_EQ(8, a.Evaluate(CSrcLoc()));
  EXPECT_EQ("6*7", b.GetResult().Expr.toStdString());
}

TEST_F(ExpressionTest, DeepTextsFailWithoutExhaustingTheStack) {
  const QString Deep = QString(100000, QLatin1Char('!')) + QStringLiteral("1");
  CExpression e(Deep);
  EXPECT_EQ(EXPR_SYNTAX_ERROR, e.Evaluate(CSrcLoc()));
  QStringList Terms;
  for (int i = 0; i < EXPR_MAX_DEPTH - 1; ++i)
    Terms.append(QStringLiteral("1"));
  CExpression Sum(Terms.join('+')); // a left-deep chain just within the bound
  ASSERT_EQ(8, Sum.Evaluate(CSrcLoc()));
  EXPECT_EQ(std::to_string(EXPR_MAX_DEPTH - 1),
            Sum.GetResult().GetValueText(10, false, false, false, false).toStdString());
}

TEST_F(ExpressionTest, FormatValue) {
  // size 4 without a base type: the last signed 4-byte integer type of the plug-in
  EXPECT_EQ("-1", CExpression::FormatValue(-1.0, 0, 4, true, 1, 10, false).toStdString());
  EXPECT_EQ("4294967295", CExpression::FormatValue(-1.0, 0, 4, false, 1, 10, false).toStdString());
  EXPECT_EQ("1.5", CExpression::FormatValue(1.5, 11, 4, true, 1, 10, false).toStdString());
  EXPECT_EQ("FF", CExpression::FormatValue(255.0, 6, 4, false, 1, 16, false).toStdString());
  for (double Odd : {(double)NAN, (double)INFINITY, -(double)INFINITY, 1e300, -1e300})
    (void)CExpression::FormatValue(Odd, 0, 8, true, 1, 10, false); // no undefined conversion
  EXPECT_EQ("", CExpression::FormatValue(1.0, 0, 16, true, 1, 10, false).toStdString());
}

} // namespace
