// The expression operators on constants: results, result types and error texts, with the
// Cortex-M plug-in's base types.
#include "values/COperator.h"

#include <gtest/gtest.h>

#include "core/const.h"
#include "tests/values/type_test_util.h"
#include "values/CExpression.h"

namespace {

// Feeds short expression texts through CExpression and compares the outcome with literal
// expectations, so a change in an operator shows up as a wrong type name, value or error text. Two
// tests loop over tables, one for texts that must evaluate and one for texts that must fail. The
// other two cover constant lookup over time and the operator descriptor on its own. The fixture
// installs the base types around every test, because casts, sizeof and pointer steps in the tables
// depend on them. Evaluate has to run before the result, type name, status or error text is read.
class OperatorTest : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no case runs without the base
  // types; TearDown still runs.
  void SetUp() override { ASSERT_TRUE(TEST_InstallArmBaseTypes()); }
  void TearDown() override { TEST_RestorePlugin(); }
};

// One text that must evaluate. Type and value are checked together because the type decides how
// the bits read: ~0 is 18446744073709551615 as unsigned long long but would be -1 as long long.
struct VALUE_CASE {
  const char* sText;
  const char* sType;  // result type name
  const char* sValue; // decimal value text
};

// Rows sit at the edges where a shortcut would show. 1152921504606846976 is 2^60, and a double
// cannot tell it from its successor, so comparing through double would call them equal.
// (int*)0x100+1 gives 256 + 1*4 = 260, and (char)300 keeps the low byte, 300 - 256 = 44.
TEST_F(OperatorTest, ValuesAndResultTypes) {
  // clang-format off
  const VALUE_CASE aCases[] = {
    // division and remainder truncate toward zero; unary minus makes the result signed
    {"-7/2", "long long", "-3"},
    {"-7%2", "long long", "-1"},
    {"7/2", "unsigned long long", "3"},
    {"0xFFFFFFFFFFFFFFFF/2", "unsigned long long", "9223372036854775807"},
    {"(-9223372036854775807-1)%-1", "long long", "0"},
    // bitwise operators work on all 64 bits
    {"0x100000000|1", "unsigned long long", "4294967297"},
    {"(1)<<(32)", "unsigned long long", "4294967296"},
    {"(1)<<(63)", "unsigned long long", "9223372036854775808"},
    {"0x8000000000000000>>(1)", "unsigned long long", "4611686018427387904"},
    {"(-8)>>(1)", "long long", "-4"},
    {"0xF0F0F0F0F0F0F0F0^0xFF", "unsigned long long", "17361641481138401295"},
    {"~0", "unsigned long long", "18446744073709551615"},
    // integers compare exactly, each side in its own signedness
    {"1152921504606846976==1152921504606846977", "long long", "0"},
    {"(1152921504606846976)<(1152921504606846977)", "long long", "1"},
    {"(-1)<(1)", "long long", "1"},
    {"(0xFFFFFFFFFFFFFFFF)>(-1)", "long long", "1"},
    // floating operands
    {"1.5+2", "float", "3.5"},
    {"2+1.5", "double", "3.5"},
    {"7.5%2", "float", "1.5"},
    {"1e5", "float", "100000"},
    // a comma in a number is a decimal point (the number text rules read it so)
    {"1,5", "float", "1.5"},
    {"(1,5)*2", "float", "3"},
    {"-1.5", "float", "-1.5"},
    {"!0.0", "long long", "1"},
    {"3&&0.5", "long long", "1"},
    {"0||0.0", "long long", "0"},
    {"(1.5)>(1)", "long long", "1"},
    // literals, sizeof, casts of constants, pointer addition with the base type's size
    {"0x10", "unsigned long long", "16"},
    {"10UL", "unsigned long long", "10"},
    {"sizeof(short)", "unsigned long long", "2"},
    {"(char)300", "char", "44"},
    {"(char)(-1)", "char", "255"}, // char is unsigned on the core
    {"(int*)0x100+1", "int *", "260"},
    {"(char*)0x100+3", "char *", "259"},
    {"-(int)5", "long long", "-5"},
    // system variables and script constants
    {"VAR_DASM_FLAGS", "unsigned long long", "10"},
    {"RM_RESET_AND_RUN+1", "unsigned long long", "3"},
  };
  // clang-format on
  for (const VALUE_CASE& c : aCases) {
    CExpression e(QString::fromLatin1(c.sText));
    I32 Bytes = e.Evaluate(CSrcLoc());
    // Success is a positive byte count and failures are negative. The check is not fatal, so one
    // bad row does not hide the rest, and the error text explains it.
    EXPECT_GT(Bytes, 0) << c.sText << ": " << e.GetErrorText().toStdString();
    EXPECT_EQ(c.sType, e.GetTypeName().toStdString()) << c.sText;
    EXPECT_EQ(c.sValue, e.GetResult().GetValueText(10, false, false, false, false).toStdString())
        << c.sText;
  }
}

// One text that must fail, with its exact status and message.
struct ERROR_CASE {
  const char* sText;
  // In this table -3 is an operator that rejects an operand, -2 a syntax error, -1 an unsupported
  // operator, and -6 a lone operand that yields no value.
  I32 Status;
  // Columns count from 1 and include blanks: in "a = b" the "=" is at column 3.
  const char* sError;
};

// The smallest 64-bit integer divided by -1 must fail because 2^63 does not fit a signed result,
// while its remainder by -1 is a valid 0 in the value table.
TEST_F(OperatorTest, FailuresAndTheirTexts) {
  // clang-format off
  const ERROR_CASE aCases[] = {
    {"7/0", -3, "Error evaluating operator / : right operand has invalid value 0 (0x0)"},
    {"7%0", -3, "Error evaluating operator % : right operand has invalid value 0 (0x0)"},
    {"7.0/0", -3, "Error evaluating operator / : right operand has invalid value 0 (0x0)"},
    {"(-9223372036854775807-1)/-1", -3,
     "Error evaluating operator / : right operand has invalid value -1 (0xFFFFFFFFFFFFFFFF)"},
    {"(1)<<(64)", -3, "Error evaluating operator << : right operand has invalid value 64 (0x40)"},
    {"1e30%7", -3, "Error evaluating operator % : right operand has invalid value 7 (0x7)"},
    {"7.5%2.5", -3,
     "Error evaluating operator % : right operand \"2.5\" has invalid type \"float\""},
    // a unary operator's only operand is named, whichever side its check blamed
    {"~(1.5)", -3, "Error evaluating operator ~ : operand \"1.5\" has invalid type \"float\""},
    {"nosuchname+1", -3, "Error evaluating operator + : unknown operand \"nosuchname\""},
    {"-nosuchname", -3, "Error evaluating operator - : unknown operand \"nosuchname\""},
    {"(int)1.5", -3,
     "Error evaluating operator (int) : right operand \"1.5\" has invalid type \"float\""},
    {"1++", -1,
     "Error evaluating operator ++ : not supported: an expression does not change the target"},
    {"++1", -1,
     "Error evaluating operator ++ : not supported: an expression does not change the target"},
    {"--1", -1,
     "Error evaluating operator -- : not supported: an expression does not change the target"},
    {"&5", -3, "Error evaluating operator & : operand \"5\" has no address"},
    {"*5", -3, "Error evaluating operator * : operand \"5\" has invalid type \"unsigned long long\""},
    {"nosuchname", -6, "unknown operand \"nosuchname\""},
    {"sizeof(nosuchname)", -3, "Error evaluating operator sizeof : unknown operand \"nosuchname\""},
    {"int", -6, "\"int\" is a type, not a value"},
    {"a = b", -2, "syntax error at column 3: unexpected \"=\""},
    {"x <= 3", -2, "syntax error at column 4: unexpected \"=\""},
    {"1+2.3.4", -2, "syntax error at column 3: invalid number \"2.3.4\""},
    {"((a)", -2, "syntax error at column 1: unmatched \"(\""},
    {"a)", -2, "syntax error at column 2: unmatched \")\""},
    {"(a]", -2, "syntax error at column 3: unmatched \"]\""},
    {"f(x)", -2, "syntax error at column 3: operand \"x\" follows another operand without an operator"},
    {"1 2", -2, "syntax error at column 3: operand \"2\" follows another operand without an operator"},
    {"1+", -2, "syntax error at column 2: operator \"+\" lacks an operand"},
    {"*", -2, "syntax error at column 1: operator \"*\" lacks an operand"},
    {"", -2, "syntax error: empty expression"},
    // a decimal comma: "," in a number is its point
    {"1,2,3", -2, "syntax error at column 1: invalid number \"1,2,3\""},
  };
  // clang-format on
  for (const ERROR_CASE& c : aCases) {
    CExpression e(QString::fromLatin1(c.sText));
    EXPECT_EQ(c.Status, e.Evaluate(CSrcLoc())) << c.sText;
    // The status stays readable after the call and must match what Evaluate returned.
    EXPECT_EQ(c.Status, e.GetStatus()) << c.sText;
    EXPECT_EQ(c.sError, e.GetErrorText().toStdString()) << c.sText;
    // A failed evaluation must leave no value bytes that could be taken for a result.
    EXPECT_TRUE(e.GetResult().Value.isEmpty()) << c.sText;
  }
}

// A failed name lookup must not be remembered. The first expression has to fail before the
// constant exists, so the name must not be defined earlier; a second object with the same text
// must then see 41 + 1 = 42.
TEST_F(OperatorTest, ConstantsDefinedAfterAFailedLookupResolve) {
  CExpression Before(QStringLiteral("DEFINED_LATER+1"));
  EXPECT_EQ(-3, Before.Evaluate(CSrcLoc()));
  ASSERT_GE(CONST_Define("DEFINED_LATER", "Defined Later", 41), 0);
  CExpression After(QStringLiteral("DEFINED_LATER+1"));
  EXPECT_GT(After.Evaluate(CSrcLoc()), 0) << After.GetErrorText().toStdString();
  EXPECT_EQ("42", After.GetResult().GetValueText(10, false, false, false, false).toStdString());
  // The lower-case spelling must find the constant too; only success is checked here, not the
  // value.
  CExpression Lower(QStringLiteral("defined_later"));
  EXPECT_GT(Lower.Evaluate(CSrcLoc()), 0) << Lower.GetErrorText().toStdString();
}

TEST_F(OperatorTest, DescriptorOfToken) {
  COperator Plus(QStringLiteral("+"));
  EXPECT_EQ(7, Plus.Code);
  EXPECT_EQ(6u, Plus.Precedence);
  EXPECT_TRUE(Plus.IsBinary && Plus.LeftToRight);
  // Set to something other than the initial OPER_LEFT, so that a wrongly copied state would be
  // visible below.
  Plus.FailedOperand = OPER_RIGHT;
  COperator Copy(QStringLiteral("-"));
  Copy = Plus; // the descriptor is copied, the state of an evaluation is not
  EXPECT_EQ(7, Copy.Code);
  EXPECT_EQ(OPER_LEFT, Copy.FailedOperand);
  // Code 0 marks a token that is no operator, in line with the syntax error that "a = b" gives.
  EXPECT_EQ(0, COperator(QStringLiteral("=")).Code);
  EXPECT_EQ(1, COperator(QStringLiteral("++")).Code); // the postfix entry comes first
}

} // namespace
