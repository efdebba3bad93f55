// The project-language interpreter: values, operators, statements, calls, errors with their
// positions, re-entry from the host, and the limits that keep bad or long-running scripts
// from exhausting the heap or the stack.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/script_priv.h"
#include "tests/script/script_host.h"

namespace {

class ScriptTest : public testing::Test {
protected:
  // Every reported error must be expected by the test.
  void TearDown() override {
    // ExpectError removes what it checks, so whatever is left here was not expected. A test that
    // wants to ignore follow-up errors has to clear the list itself.
    for (const SCRIPT_ERROR_SEEN& e : Host.Errors)
      ADD_FAILURE() << "unexpected error " << e.Line << ":" << e.Column << ": " << e.Msg;
  }

  // Removes the oldest reported error and checks it.
  void ExpectError(const char* sMsg, I32 Line, I32 Column) {
    // The assertion leaves this helper, not the calling test, and keeps front() from being used on
    // an empty list.
    ASSERT_FALSE(Host.Errors.empty()) << "no error, expected " << sMsg;
    SCRIPT_ERROR_SEEN e = Host.Errors.front();
    Host.Errors.erase(Host.Errors.begin());
    EXPECT_EQ(e.Msg, sMsg);
    EXPECT_EQ(e.Line, Line) << sMsg;
    EXPECT_EQ(e.Column, Column) << sMsg;
  }

  // Loads a project and expects it to parse.
  void Load(const std::string& Text) { ASSERT_TRUE(Host.Load(Text)) << Text; }

  // The result of function F of a project made of the declarations and F's body.
  I64 Run(const std::string& Decls, const std::string& Body) {
    // F's body starts on a text line of its own, and Load's assertion does not end Run: after a
    // failed parse the call below is still tried and fails as well.
    Load(Decls + "\nI64 F() {\n" + Body + "\n}\n");
    I64 Result = 0;
    EXPECT_EQ(Host.Call("F", {}, &Result), SCRIPT_OK) << Body;
    return Result;
  }

  CScriptHost Host;
};

struct VALUE_CASE {
  const char* sDecls; // global declarations
  const char* sBody;  // body of F
  I64 Value;          // F's result
};

// Runs each case in a project of its own.
template <size_t N> void _ExpectValues(const VALUE_CASE (&aCases)[N]) {
  for (const VALUE_CASE& c : aCases) {
    SCOPED_TRACE(c.sBody);
    // A new host for each case keeps declarations, errors and records from leaking into the next
    // one. While it lives it replaces the fixture's host as the target of the host functions.
    CScriptHost Local;
    ASSERT_TRUE(Local.Load(std::string(c.sDecls) + "\nI64 F() {\n" + c.sBody + "\n}\n"));
    I64 Result = 0;
    EXPECT_EQ(Local.Call("F", {}, &Result), SCRIPT_OK);
    EXPECT_EQ(Result, c.Value);
    // TearDown looks at the fixture's host alone, so errors of the local host have to be checked
    // here.
    EXPECT_TRUE(Local.Errors.empty());
  }
}

// Operators apply strictly in reading order: 1 + 2 * 3 is (1 + 2) * 3 = 9, and 3 >= 3 && 2 <= 1 is
// ((1 && 2) <= 1) = 1, where C would give 0. Shift counts wrap at 64, so 1 << 65 is 1 << 1 = 2. A
// constant keeps its full 64-bit value whatever its declared type, which is why the unsigned C
// reads -1. A function that reaches its end without a return yields -1.
TEST_F(ScriptTest, ExpressionsApplyOperatorsLeftToRightWithoutPrecedence) {
  static const VALUE_CASE aCases[] = {
      {"", "return 1 + 2 * 3;", 9},
      {"", "return 10 - 2 - 3;", 5},
      {"", "return 2 * (3 + 4);", 14},
      {"", "return 7 / 2;", 3},
      {"", "return -7 / 2;", -3},
      {"", "return 1 << 65;", 2},
      {"", "return -16 >> 2;", -4},
      {"", "return 1 - 2 + 3;", 2},
      {"", "return 1 < 2 == 1;", 1},
      {"", "return 6 & 3 | 8 ^ 1;", 11},
      {"", "return !0 + !5 + ~0;", 0},
      {"", "return - -5;", 5},
      {"", "return --5;", 4},
      {"", "return 0x1F + 0xa;", 41},
      {"", "return 3 >= 3 && 2 <= 1;", 1},
      {"", "return 3 != 4 || 0;", 1},
      {"", "return 0x7FFFFFFFFFFFFFFF + 1 < 0;", 1},
      {"", "return 5 > 4 > 0;", 1},
      {"", "return HOST_CONST * 2;", 14},
      {"__constant U32 BASE = 0x2000 + 0x100;", "return BASE;", 0x2100},
      {"__constant const unsigned int C = 0 - 1;", "return C;", -1},
      {"int g;", "return g;", 0},
      {"", "return \"text\";", 0},
      {"", "", -1},
      {"", "if (0) { return 1; }", -1},
  };
  _ExpectValues(aCases);
}

// A store cuts the value to the variable's size and a load fills up with zeros, even for signed
// types: -1 in an I32 reads back as 4294967295 and so differs from -1, and 70000 in 16 bits
// becomes 70000 - 65536 = 4464. The prefix ++x gives x + 1 without storing it: with x = 5 the
// result is 5 * 100 + 6 = 506, not 606.
TEST_F(ScriptTest, VariablesStoreLowBytesAndReadZeroExtended) {
  static const VALUE_CASE aCases[] = {
      {"", "I64 x; x = -1; return x < 0;", 1},
      {"", "I32 x; x = -1; return x < 0;", 0},
      {"", "I32 x; x = -1; return x;", 4294967295},
      {"", "I32 x; x = -1; return x == -1;", 0},
      {"", "int x; x = -1; return x;", 4294967295},
      {"", "U8 x; x = 300; return x;", 44},
      {"", "char x; x = 0xFF; return x;", 255},
      {"", "signed __int16 x; x = 70000; return x;", 4464},
      {"", "I64 x; I64 y; x = 5; y = ++x; return x * 100 + y;", 506},
      {"", "I64 x; x = 5; x = --x; return x;", 4},
      {"", "I64 x; x = 5; x += 3; x *= 2; x -= 1; x /= 3; return x;", 5},
      {"", "I64 x; x = 12; x &= 10; x |= 1; x ^= 3; x <<= 4; x >>= 1; return x;", 80},
      {"", "I64 x; x = -64; x >>= 65; return x;", -32},
      {"U8 a[4];", "a[0] = 1; a[3] = 0x1FF; return a[3] * 1000 + a[0] + a[1];", 255001},
      {"I64 a[2];", "a[1] = -2; return a[1];", -2},
      {"int g;", "g = 3; return g;", 3},
  };
  _ExpectValues(aCases);
}

TEST_F(ScriptTest, LogicalOperatorsEvaluateBothSides) {
  // Neither operator short-circuits. Both calls reach the host although 0 && and 1 || already
  // decide the result, which is 0 + 1 = 1.
  EXPECT_EQ(Run("", "return (0 && Test.Record(1)) + (1 || Test.Record(2));"), 1);
  EXPECT_EQ(Host.Records, (std::vector<I64>{1, 2}));
}

// A whole project, the function to call (null: the parse fails) and the error it reports.
struct ERROR_CASE {
  // Lines and columns count from 1, and the first character of this text is 1:1.
  const char* sText;
  const char* sFunc;
  const char* sMsg;
  I32 Line;
  I32 Column;
};

// Parsing skips function bodies by matching braces, so an error inside a body appears when the
// function is called, while declaration errors fail the load. The brace matching also counts
// braces inside string literals, so a lone "{" in a text makes the parse run to the end of the
// file. The column is where reading had got to: in return 1 / 0; the divisor is in column 14 and
// the error in 15. An assignment is carried out after its semicolon, so x /= 0; ending in column
// 23 reports column 24.
TEST_F(ScriptTest, ErrorsCarryTheirLineAndColumn) {
  static const ERROR_CASE aCases[] = {
      {"void F() {\n  for (;;) {}\n}", "F", "keyword \"for\" is not yet supported", 2, 3},
      {"void F() {\n  else x;\n}", "F", "keyword \"else\" is not allowed without \"if\"", 2, 3},
      {"void F() {\n  do { }\n  x;\n}", "F", "Missing \"while\" at line 3", 3, 3},
      {"void F() {\n  y = 1;\n}", "F", "unknown identifier \"y\"", 2, 3},
      {"void F() {\n  ;\n}", "F", "expected an identifier", 2, 3},
      {"void F() {\n  I64 x; x++;\n}", "F", "expected an identifier", 2, 11},
      {"void F() {\n  return;\n}", "F", "expected a value or an identifier", 2, 9},
      {"void F() {\n  return !!1;\n}", "F", "expected a value or an identifier", 2, 11},
      {"void F() {\n  return 1 / 0;\n}", "F", "division by zero", 2, 15},
      {"void F() {\n  I64 x; x = 1; x /= 0;\n}", "F", "division by zero", 2, 24},
      {"void F() {\n  return (0 - 0x7FFFFFFFFFFFFFFF - 1) / -1;\n}", "F", "division overflow", 2,
       43},
      {"U8 a[4];\nvoid F() {\n  return a[-1];\n}", "F", "array index out of range", 3, 14},
      {"U8 a[4];\nvoid F() {\n  a[4] = 1;\n}", "F", "array index out of range", 3, 6},
      {"U8 a[4];\nvoid F() {\n  a[-1] = 1;\n}", "F", "array index out of range", 3, 7},
      {"U8 a[4];\nvoid F() {\n  return a;\n}", "F", "Expected a '['", 3, 11},
      {"U8 a[4];\nvoid F() {\n  a[1] += 1;\n}", "F", "expected a base type", 3, 13},
      {"void F() {\n  return 1 + \"x\";\n}", "F", "expected a base type", 2, 17},
      {"void F() {\n  return \"x\" + 1;\n}", "F", "Expected a ';'", 2, 14},
      {"void F() {\n  return int;\n}", "F", "unexpected identifier \"int\"", 2, 10},
      {"void F() {\n  return (unsigned int)1;\n}", "F", "unexpected identifier \"unsigned\"", 2,
       11},
      {"void F() {\n  return 1.5;\n}", "F", "Expected a ';'", 2, 11},
      {"void F() {\n  return 0X10;\n}", "F", "Expected a ';'", 2, 11},
      {"void F() {\n  Test.Text(\"abc\n\");\n}", "F", "illegal character in string", 2, 14},
      {"void F() {\n  Test.Text(1);\n}", "F", "wrong identifier type", 2, 14},
      {"void F() {\n  Test.Record(\"a\");\n}", "F", "wrong identifier type", 2, 18},
      {"void F() {\n  Test.Call(\"F\");\n}", "F", "expected a value or an identifier", 2, 16},
      {"void F() {\n  Test.Record(1, 2);\n}", "F", "Expected a ')'", 2, 18},
      {"void F() {\n  I64* p;\n  p = 1;\n}", "F", "assignments are allowed for base types only", 3,
       9},
      {"void F() {\n  void v;\n  v = 1;\n}", "F", "base type size must be at least 1 byte", 3, 9},
      {"void F() {\n  void v;\n  return v;\n}", "F", "unsupported base type size", 3, 11},
      {"void F() {\n  I64 x;\n  x = 1\n}", "F", "Expected a ';'", 4, 1},
      {"void F() {\n  int a[2;\n}", "F", "Expected a ']'", 2, 10},
      {"void F() {\n  if 1 { }\n}", "F", "Expected a '('", 2, 6},
      {"void F() {\n  Test.Text(\"{\");\n}", nullptr, "unexpected end of file looking for '}'", 3,
       2},
      {"void F() /* {", nullptr, "C-comment has not been closed properly", 1, 10},
      {"void F() {\n}\nvoid Test.Text() {\n}", nullptr,
       "function \"Test.Text\" has the name of a command and could never be called", 3, 6},
      {"__constant U32 K = 1;\nI64 v;\nvoid v() {\n}", nullptr,
       "function \"v\" has the name of a constant or variable and could never be called", 3, 6},
      {"void HOST_CONST() {\n}", nullptr,
       "function \"HOST_CONST\" has the name of a constant or variable and could never be called",
       1, 6},
      {"__constant U32 K = 1;\nvoid K() {\n}", nullptr,
       "function \"K\" has the name of a constant or variable and could never be called", 2, 6},
      {"int x;\n  /* a\n b", nullptr, "C-comment has not been closed properly", 2, 3},
      {"void F() {\n  \"{\" }", nullptr, "unexpected end of file looking for '}'", 2, 8},
      {"void F()\n  return 1;", nullptr, "expected '{'", 2, 3},
      {"__constant U32 A = 1;\n__constant U32 A = 2;", nullptr,
       "Duplicate declaration of identifier", 2, 16},
      {"__constant X = 1;", nullptr, "Syntax error. Expected base type", 1, 12},
      {"__constant int = 1;", nullptr, "Syntax error. Expected identifier", 1, 16},
      {"__constant int A 1;", nullptr, "Expected a '='", 1, 18},
      {"int x = 5;", nullptr, "Expected a ';'", 1, 7},
      {"int x, y;", nullptr, "Expected a ';'", 1, 6},
      {"int a[0];", nullptr, "array size must be at least 1", 1, 8},
      {"int a[-5];", nullptr, "array size must be at least 1", 1, 9},
      {"int a[N];", nullptr, "expected an integer value", 1, 7},
      {"long x;", nullptr, "unknown identifier \"long\"", 1, 1},
      {"const HOST_CONST x;", nullptr, "currently only basic data types for variables are allowed",
       1, 17},
      {"__api__ int F() { }", nullptr, "attribute \"__api__\" is reserved for host functions", 1,
       1},
      {"HOST_CONST F() { }", nullptr, "Syntax error. Expected base type", 1, 1},
      {"int F(int a, HOST_CONST b) { }", nullptr, "Syntax error. Expected base type", 1, 24},
      {"int (", nullptr, "expected an identifier", 1, 5},
  };
  for (const ERROR_CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    CScriptHost Local;
    bool bParsed = Local.Load(c.sText);
    // The table's function name doubles as the expected parse result: null means that Load must
    // fail, and nothing is called then.
    EXPECT_EQ(bParsed, c.sFunc != nullptr);
    I64 Result;
    // A failing argument is reported, but the function goes on: the result is not checked.
    if (bParsed) Local.Call(c.sFunc, {}, &Result);
    // One mistake may be reported more than once as callers give up in turn. The first report is
    // the one that carries the cause, so later ones are left unchecked.
    ASSERT_GE(Local.Errors.size(), 1u);
    EXPECT_EQ(Local.Errors[0].Msg, c.sMsg);
    EXPECT_EQ(Local.Errors[0].Line, c.Line);
    EXPECT_EQ(Local.Errors[0].Column, c.Column);
  }
}

TEST_F(ScriptTest, ConstantInitialiserFaultsAreReported) {
  EXPECT_FALSE(Host.Load("__constant int A = 1 / 0;"));
  // The failed division is reported first and the definition that contains it second, both at the
  // semicolon in column 25. ExpectError takes the oldest report, so the order of these two checks
  // matters.
  ExpectError("division by zero", 1, 25);
  ExpectError("Syntax error when parsing value of variable/constant definition", 1, 25);
}

TEST_F(ScriptTest, BlocksBranchesAndLoopsNest) {
  Load(R"(
I64 Nested(I64 n) {
  I64 i;
  i = 0;
  do {
    if (i == n) {
      while (1) {
        if (0) { return 100; } else { Test.Record(i); return i; }
        Test.Record(999);
      }
    } else {
      Test.Record(i);
    }
    i += 1;
  } while (i < 10);
  return -5;
}
I64 WhileFalse() {
  while (0) { Test.Record(1); return 1; }
  do Test.Record(2); while (0);
  return 0;
}
)");
  I64 Result = 0;
  // With n = 3 the else branch records 0, 1 and 2. At i == 3 the inner loop records 3 and returns
  // from inside two loops, so 999 never shows up.
  EXPECT_EQ(Host.Call("Nested", {3}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 3);
  EXPECT_EQ(Host.Records, (std::vector<I64>{0, 1, 2, 3}));
  Host.Records.clear();
  // With n = 20 the equality never holds. The loop records 0 to 9, ends when i reaches 10, and the
  // function returns -5.
  EXPECT_EQ(Host.Call("Nested", {20}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, -5);
  EXPECT_EQ(Host.Records.size(), 10u);
  Host.Records.clear();
  EXPECT_EQ(Host.Call("WhileFalse", {}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 0);
  // The body of while (0) neither records nor returns, whereas the do body, here a single
  // statement without braces, runs once before its condition is read.
  EXPECT_EQ(Host.Records, (std::vector<I64>{2}));
}

TEST_F(ScriptTest, SkippedCodeDeclaresButDoesNotCallStoreOrReturn) {
  Load(R"(
I64 g;
I64 F() {
  g = 1;
  if (0) {
    I64 declared;
    g = 2;
    Test.Record(1);
    return 5;
  } else if (g == 1) {
    declared = 7;
  }
  while (g == 0) { g = 3; return 6; }
  return declared * 10 + g;
}
)");
  I64 Result = 0;
  EXPECT_EQ(Host.Call("F", {}, &Result), SCRIPT_OK);
  // The branch not taken still declares its variable, so the else branch can store 7 in it. Its
  // store to g, its call and its return have no effect: g stays 1, the second loop is skipped, and
  // the result is 7 * 10 + 1 = 71.
  EXPECT_EQ(Result, 71);
  EXPECT_TRUE(Host.Records.empty());
}

TEST_F(ScriptTest, SkippedCodeStillReportsSyntaxErrors) {
  // Parsing accepts this text. The unknown name is found when F runs, because a skipped block is
  // still read token by token to find its end.
  Load("void F() {\n  if (0) { x = 1; }\n}");
  I64 Result;
  EXPECT_EQ(Host.Call("F", {}, &Result), SCRIPT_FAILED);
  ExpectError("unknown identifier \"x\"", 2, 12);
}

TEST_F(ScriptTest, LocalDeclaredInALoopKeepsItsValueAcrossPasses) {
  Load(R"(
I64 F(I64 n) {
  I64 i;
  i = 0;
  while (i < n) {
    I64 sum;
    if (i == 0) { sum = 0; }
    sum += i;
    i += 1;
  }
  return sum;
}
)");
  I64 Result = 0;
  // Taken before the call, so that the check at the end shows that the locals and anything else
  // placed at the low end were given back.
  U8* pLowBefore = Host.pCtx->pLow;
  EXPECT_EQ(Host.Call("F", {100000}, &Result), SCRIPT_OK);
  // A declaration met again in a later pass must find the variable of the first pass. If each pass
  // made a new one, the sum would be lost and the heap would grow 100000 times. The numbers 0 to
  // 99999 add up to 99999 * 100000 / 2 = 4999950000.
  EXPECT_EQ(Result, 4999950000);
  EXPECT_EQ(Host.pCtx->pLow, pLowBefore);
}

TEST_F(ScriptTest, HostFunctionRunsAnotherScriptFunctionAndReturnsIntoTheFirst) {
  Load(R"(
I64 Inner(I64 v) {
  I64 local;
  local = v * 2;
  Test.Record(local);
  return local + 1;
}
I64 Outer(I64 v) {
  I64 local;
  I64 r;
  local = v;
  r = Test.Call("Inner", 20);
  Test.Record(local);
  return r * 1000 + local;
}
)");
  I64 Result = 0;
  U8* pHighBefore = Host.pCtx->pHigh;
  EXPECT_EQ(Host.Call("Outer", {7}, &Result), SCRIPT_OK);
  // Inner has its own variable named local: it records 40 and returns 41. Outer must then go on
  // behind the host call with its own local still 7, which gives 41 * 1000 + 7.
  EXPECT_EQ(Result, 41007);
  EXPECT_EQ(Host.Records, (std::vector<I64>{40, 7}));
  EXPECT_EQ(Host.pCtx->pHigh, pHighBefore);
  // No scope of local variables may stay behind after the outermost call, or a later lookup could
  // find names of a finished function.
  EXPECT_EQ(Host.pCtx->pLocalFirst, nullptr);
}

TEST_F(ScriptTest, StringLiteralPassedToTheHost100000TimesTakesNoMoreHeap) {
  Load(R"(
void Hook() {
  Test.Text("halted");
}
I64 Loop(I64 n) {
  I64 i;
  i = 0;
  while (i < n) { Test.Text("in a loop"); i += 1; }
  return i;
}
)");
  // The first call runs before the mark is taken, so heap that is needed just once for this
  // literal does not count as growth.
  ASSERT_EQ(SCRIPT_CallFunc("Hook"), SCRIPT_OK);
  U8* pLow = Host.pCtx->pLow;
  for (int i = 1; i < 100000; ++i)
    ASSERT_EQ(SCRIPT_CallFunc("Hook"), SCRIPT_OK) << i;
  I64 Result = 0;
  EXPECT_EQ(Host.Call("Loop", {100000}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 100000);
  // Hook sent one text before the loop and 99999 in it, and Loop sent another 100000.
  EXPECT_EQ(Host.Texts.size(), 200000u);
  EXPECT_EQ(Host.Texts.back(), "in a loop");
  // The 256 bytes leave room for what the literal in Loop may take once. A copy for each of the
  // 200000 calls would need far more.
  EXPECT_LE(Host.pCtx->pLow - pLow, 256);
}

TEST_F(ScriptTest, RecursionAndNestingAreBounded) {
  Load(R"(
I64 Count(I64 n) {
  if (n == 0) { return 0; }
  return Count(n - 1) + 1;
}
I64 Forever(I64 n) {
  return Forever(n + 1);
}
)");
  I64 Result = 0;
  // Fifty nested calls must still work, so the limit on call depth may not be lowered below that.
  EXPECT_EQ(Host.Call("Count", {50}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 50);
  EXPECT_EQ(Host.Call("Forever", {0}, &Result), SCRIPT_FAILED);
  ASSERT_FALSE(Host.Errors.empty());
  EXPECT_EQ(Host.Errors[0].Msg, "script function calls nested too deep");
  Host.Errors.clear();
  // Both counters must be back at zero after a failure. Any remainder would shorten the depth left
  // to later calls until ordinary scripts failed.
  EXPECT_EQ(Host.pCtx->CallDepth, 0);
  EXPECT_EQ(Host.pCtx->Depth, 0);

  std::string Deep = "I64 F() { return " + std::string(5000, '(') + "1" + std::string(5000, ')') +
                     "; }\n__constant int C = " + std::string(5000, '(') + "1;";
  // F also holds 5000 brackets, but its body is just skipped during the parse, so the error comes
  // from the constant in the second line. The first bracket there is in column 20, and column 1020
  // belongs to the 1001st.
  EXPECT_FALSE(Host.Load(Deep));
  ExpectError("statements or expressions nested too deep", 2, 1020);
  ExpectError("Syntax error when parsing value of variable/constant definition", 2, 1020);
  std::string Blocks = "void F() " + std::string(5000, '{') + std::string(5000, '}');
  // The braces are balanced, so the parse succeeds and the limit is met when F runs. The first
  // brace is in column 10, and column 1011 belongs to the 1002nd.
  ASSERT_TRUE(Host.Load(Blocks));
  EXPECT_EQ(SCRIPT_CallFunc("F"), SCRIPT_FAILED);
  ExpectError("statements or expressions nested too deep", 1, 1011);
}

TEST_F(ScriptTest, HostCallsRefuseNamesThatAreNoScriptFunctions) {
  Load(R"(
int g;
__constant int C = 1;
I64 F(I64 a, const char* s) { return a + Test.Text(s); }
I64 F() { return 99; }
I64 NoParams() { return a; }
)");
  I64 Result = 0;
  // In order: an unknown name, a variable, a constant, a host function, a type and a host
  // constant. All are turned down as not found and nothing is reported, since TearDown would see
  // it.
  for (const char* sName : {"nothing", "g", "C", "Test.Record", "int", "HOST_CONST"})
    EXPECT_EQ(Host.Call(sName, {}, &Result), SCRIPT_NOT_FOUND) << sName;
  EXPECT_EQ(SCRIPT_CallFunc("g"), SCRIPT_NOT_FOUND);

  // The first definition of a name runs; a text argument arrives as a copy in the heap.
  const char* sText = "four";
  // A text argument travels as its address in an I64. The kinds array tells the interpreter which
  // values are addresses and which are plain numbers.
  I64 aValues[] = {10, (I64)(uintptr_t)sText};
  U8 aKinds[] = {SCRIPT_ARG_NUMBER, SCRIPT_ARG_TEXT};
  EXPECT_EQ(SCRIPT_CallFuncEx("F", 2, aKinds, aValues, &Result), SCRIPT_OK);
  // The first F gives 10 plus the text length 4. The second definition would have given 99.
  EXPECT_EQ(Result, 14);
  EXPECT_EQ(Host.Texts, (std::vector<std::string>{"four"}));
  // A null value array and too many arguments fail the call without a report; the next ExpectError
  // would otherwise find that report first.
  EXPECT_EQ(SCRIPT_CallFuncEx("F", 1, aKinds, nullptr, &Result), SCRIPT_FAILED);
  EXPECT_EQ(SCRIPT_CallFuncEx("F", SCRIPT_MAX_PARAMS + 1, aKinds, aValues, &Result), SCRIPT_FAILED);

  // Without arguments the parameters stay undeclared; the error flag then stays set.
  EXPECT_EQ(SCRIPT_CallFunc("NoParams"), SCRIPT_FAILED);
  ExpectError("unknown identifier \"a\"", 6, 25);
  // SCRIPT_CallFunc leaves the error flag of NoParams in place, and with it set both ways of
  // calling refuse to run anything on this context.
  EXPECT_EQ(SCRIPT_CallFunc("F"), SCRIPT_FAILED);
  EXPECT_EQ(Host.Call("F", {1, 0}, &Result), SCRIPT_FAILED);
  // Without a current context the two calls answer differently: SCRIPT_CallFunc fails, while
  // SCRIPT_CallFuncEx says that the name was not found.
  SCRIPT_SetCurrent(nullptr);
  EXPECT_EQ(SCRIPT_CallFunc("F"), SCRIPT_FAILED);
  EXPECT_EQ(Host.Call("F", {}, &Result), SCRIPT_NOT_FOUND);
}

TEST_F(ScriptTest, CallFuncExClearsItsOwnError) {
  Load("I64 F(I64 a) { return 1 / a; }");
  I64 Result = 0;
  EXPECT_EQ(Host.Call("F", {0}, &Result), SCRIPT_FAILED);
  ExpectError("division by zero", 1, 28);
  // This is the difference from SCRIPT_CallFunc, which keeps the flag: a host that calls through
  // SCRIPT_CallFuncEx can go on with the same context after a script error.
  EXPECT_FALSE(Host.pCtx->bError);
  EXPECT_EQ(Host.Call("F", {1}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 1);
}

TEST_F(ScriptTest, ArgumentsAreCheckedAgainstTheParameters) {
  Load(R"(
I64 Ptr(const char* s) { return Test.Text(s + 1); }
I64 Two(I64 a, I64 b) { return a - b; }
I64 F() {
  Test.Record(Test.Sum8(1, 2, 3, 4, 5, 6, 7, 8));
  Test.Record(Ptr("abc"));
  Test.Record(Test.Any("untyped") > 0);
  Test.Record(Two(5 3));
  return Two(1, 1);
}
I64 WrongKind() {
  Test.Record(1);
  Test.Record("not a number");
  Test.Record(2);
  return 3;
}
I64 Missing() { return Two(1); }
)");
  I64 Result = -1;
  // Commas between arguments may be left out.
  EXPECT_EQ(Host.Call("F", {}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 0);
  // Sum8 shows that eight arguments arrive in order. Ptr passes the address of "abc" plus 1, so
  // the host sees "bc" and returns 2. Any takes a text because it is untyped, and its address is
  // above 0, giving 1. Two(5 3) without a comma is 5 - 3 = 2.
  EXPECT_EQ(Host.Records, (std::vector<I64>{87654321, 2, 1, 2}));
  EXPECT_EQ(Host.Texts, (std::vector<std::string>{"bc"}));
  // A failing argument ends the statement and the function; a missing argument fails at
  // the ")".
  Host.Records.clear();
  EXPECT_EQ(Host.Call("WrongKind", {}, &Result), SCRIPT_FAILED);
  ExpectError("wrong identifier type", 13, 29);
  EXPECT_EQ(Host.Records, (std::vector<I64>{1}));
  EXPECT_EQ(Host.Call("Missing", {}, &Result), SCRIPT_FAILED);
  // A script call must supply each declared parameter, unlike a call from the host, where missing
  // ones read as 0.
  ExpectError("expected a value or an identifier", 17, 29);
}

TEST_F(ScriptTest, AnErrorInsideAnArgumentEndsTheFunction) {
  // Each frame records after its inner call returns: a call-depth error inside the argument
  // must end every frame, not let each go on to its next statement.
  Load(R"(
I64 Deep(I64 n) {
  Test.Record(Deep(n + 1));
  Test.Record(n);
  return n;
}
I64 Twice(I64 n) {
  Test.Record(Twice(n + 1));
  Test.Record(Twice(n + 1));
  return n;
}
)");
  I64 Result = 0;
  EXPECT_EQ(Host.Call("Deep", {0}, &Result), SCRIPT_FAILED);
  // This takes a single report, and TearDown rejects a second one. So the innermost failure is
  // reported once, and the outer frames end silently without recording their n.
  ExpectError("script function calls nested too deep", 3, 26);
  EXPECT_TRUE(Host.Records.empty());
  EXPECT_EQ(Host.pCtx->CallDepth, 0);
  // Two calls per frame once ran about 2^100 calls, each reporting the error.
  EXPECT_EQ(Host.Call("Twice", {0}, &Result), SCRIPT_FAILED);
  ExpectError("script function calls nested too deep", 8, 27);
  EXPECT_TRUE(Host.Records.empty());
}

TEST_F(ScriptTest, HostCallsWithTooManyArgumentsAreRefused) {
  Load(R"(
I64 None() { Test.Record(1); return 1; }
I64 Two(I64 a, I64 b) {
  Test.Record(a + b);
  return a + b;
}
)");
  I64 Result = 0;
  EXPECT_EQ(Host.Call("None", {5}, &Result), SCRIPT_FAILED);
  // The position is just behind the closing bracket of the parameter list in the declaration,
  // since the call comes from the host and has no place in the text.
  ExpectError("too many arguments for \"None\": 1 given, 0 declared", 2, 11);
  EXPECT_EQ(Host.Call("Two", {1, 2, 3}, &Result), SCRIPT_FAILED);
  ExpectError("too many arguments for \"Two\": 3 given, 2 declared", 3, 22);
  // The count is checked before the body starts, so neither function recorded anything.
  EXPECT_TRUE(Host.Records.empty());
  EXPECT_FALSE(Host.pCtx->bError);
  // As many or fewer run; a missing argument is 0.
  EXPECT_EQ(Host.Call("Two", {1, 2}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 3);
  EXPECT_EQ(Host.Call("Two", {4}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 4);
}

TEST_F(ScriptTest, StopFlagEndsRunningLoops) {
  // The host sets the flag while a function runs, as when it loads another text.
  Load("void F() { I64 i; i = 0; while (1) { i += 1; if (i == 3) { Test.Stop(); } "
       "Test.Record(i); } }");
  EXPECT_EQ(SCRIPT_CallFunc("F"), SCRIPT_FAILED);
  // The flag takes effect between statements: in the third pass Test.Stop is the last call made,
  // and the record of 3 that follows in the same pass is left out.
  EXPECT_EQ(Host.Records, (std::vector<I64>{1, 2}));
  // Stopping is no error. The call fails, but the error flag stays clear and the hook hears
  // nothing.
  EXPECT_FALSE(Host.pCtx->bError);
  // The interpreter does not reset the flag, so the context stays stopped for later calls and for
  // a new parse.
  EXPECT_EQ(SCRIPT_CallFunc("F"), SCRIPT_FAILED);
  EXPECT_EQ(SCRIPT_Parse(Host.pCtx), -1);
}

TEST_F(ScriptTest, DeclarationsFollowTheLanguageRules) {
  // Blanks and comments only.
  Load("  // nothing\n/* at\n all */ \n");
  // The last global is still the last host function registered, so blanks and comments added no
  // symbol.
  EXPECT_EQ(Host.pCtx->pGlobalLast->sName, std::string("Test.Stop"));

  Load(R"(
int a[16];
U8* p;
U8 after;
I64 Two(I64 x I64 y) { return x * 10 + y; }
I64 Text() { return Test.Text("a\b"); }
I64 Ptr() { return p; }
)");
  SCRIPT_SYMBOL* pA = SCRIPT_FindSymbol(Host.pCtx, "a", 1);
  SCRIPT_SYMBOL* pP = SCRIPT_FindSymbol(Host.pCtx, "p", 1);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pP, nullptr);
  EXPECT_EQ(pA->pType->Kind, SK_ARRAY);
  EXPECT_EQ(pA->pType->NumElements, 16);
  // Storage follows its record's type records: 64 bytes for a, 8 for the pointer p.
  SCRIPT_SYMBOL* pAfter = SCRIPT_FindSymbol(Host.pCtx, "after", 5);
  // The pointer p needs 8 bytes although the type it points to has one. With less, a store to
  // after would overlap it.
  EXPECT_GE(pAfter->pStorage - pP->pStorage, 8);
  I64 Result = 0;
  EXPECT_EQ(Host.Call("Two", {3, 4}, &Result), SCRIPT_OK);
  // Commas between parameters may be left out, as between arguments: x = 3 and y = 4 give 34.
  EXPECT_EQ(Result, 34);
  EXPECT_EQ(Host.Call("Text", {}, &Result), SCRIPT_OK);
  // Script strings know no escapes. The backslash and the b reach the host as two characters.
  EXPECT_EQ(Host.Texts, (std::vector<std::string>{"a\\b"}));
  EXPECT_EQ(Host.Call("Ptr", {}, &Result), SCRIPT_OK);
  // A pointer variable may be read as a number, and a global one starts at 0.
  EXPECT_EQ(Result, 0);
}

TEST_F(ScriptTest, LookupFindsLocalsBeforeGlobalsAndMindsCase) {
  Load(R"(
I64 v;
I64 V;
I64 F(I64 v) { V = 2; return v; }
I64 G() { v = 5; return v + V; }
)");
  I64 Result = 0;
  EXPECT_EQ(Host.Call("F", {9}, &Result), SCRIPT_OK);
  // The parameter v hides the global v, so F returns its argument 9. The store to V goes to the
  // global, as names that differ in case are different names.
  EXPECT_EQ(Result, 9);
  EXPECT_EQ(Host.Call("G", {}, &Result), SCRIPT_OK);
  // F's parameter is gone by now, so G stores 5 in the global v. V still holds 2 from the earlier
  // call, because globals live as long as the context.
  EXPECT_EQ(Result, 7);
  // The lookup goes by the given length and not by a terminating zero: one character of "vx" is
  // "v".
  EXPECT_EQ(SCRIPT_FindSymbol(Host.pCtx, "v", 1), SCRIPT_FindSymbol(Host.pCtx, "vx", 1));
}

// A context made on a block of zeros the host got from the system writes only the pages the
// interpreter reaches: a small project parsed and run leaves nearly the whole block without
// frames, where a context that clears its block gives every page one. Globals still read 0.
TEST_F(ScriptTest, ContextOnAZeroedBlockWritesOnlyThePagesItUses) {
  // The script reads the last element of g before anything is stored there, so the result is 7
  // only if the array's storage reads as zero in both modes.
  const std::string Text = "int g[64];\nI64 F() { I64 x; x = g[63] + 7; g[1] = x; return g[1]; }\n";
  const long Page = sysconf(_SC_PAGESIZE);
  auto Resident = [&](U8* p) {
    // mincore fills one byte per page, with the lowest bit set if the page is in memory. It needs
    // a page-aligned start, which mmap provides.
    std::vector<unsigned char> In((SCRIPT_HEAP_SIZE + Page - 1) / Page);
    EXPECT_EQ(mincore(p, SCRIPT_HEAP_SIZE, In.data()), 0);
    size_t n = 0;
    for (unsigned char c : In)
      n += c & 1;
    return n;
  };
  for (bool Zeroed : {true, false}) {
    SCOPED_TRACE(Zeroed);
    void* pMap =
        mmap(nullptr, SCRIPT_HEAP_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pMap, MAP_FAILED);
    U8* pHeap = (U8*)pMap;
    SCRIPT_CONTEXT* pCtx =
        Zeroed ? SCRIPT_CreateOnZeroed(pHeap, SCRIPT_HEAP_SIZE, Text.c_str(), nullptr, nullptr)
               : SCRIPT_Create(pHeap, SCRIPT_HEAP_SIZE, Text.c_str(), nullptr, nullptr);
    ASSERT_NE(pCtx, nullptr);
    ASSERT_EQ(SCRIPT_Parse(pCtx), 0);
    SCRIPT_SetCurrent(pCtx);
    I64 Result = 0;
    EXPECT_EQ(SCRIPT_CallFuncEx("F", 0, nullptr, nullptr, &Result), SCRIPT_OK);
    EXPECT_EQ(Result, 7);
    // The context lives in the mapped block. It must stop being the current one before the block
    // is unmapped, or the interpreter would keep a pointer into memory that is gone.
    SCRIPT_SetCurrent(nullptr);
    const size_t NumPages = (SCRIPT_HEAP_SIZE + Page - 1) / Page;
    if (Zeroed)
      EXPECT_LT(Resident(pHeap), NumPages / 8);
    else
      EXPECT_EQ(Resident(pHeap), NumPages);
    munmap(pMap, SCRIPT_HEAP_SIZE);
  }
}

TEST_F(ScriptTest, RegistrationFailuresStopTheParse) {
  CScriptHost Local;
  // The fields are filled by hand instead of through Load, which would register its own functions
  // first and give no access to the result of a single registration.
  Local.Text = "int F() { return 1; }";
  Local.Heap.assign(SCRIPT_HEAP_SIZE, 0);
  SCRIPT_CONTEXT* pCtx =
      SCRIPT_Create(Local.Heap.data(), SCRIPT_HEAP_SIZE, Local.Text.c_str(), nullptr, nullptr);
  // Any function address serves here, because no script runs and the entry is never called.
  auto* pfEntry = (SCRIPT_API_ENTRY*)&SCRIPT_GetCurrent;
  // Nine parameters are one more than a host function may have; Test.Sum8 with its eight is
  // accepted.
  EXPECT_EQ(SCRIPT_AddAPIFunc(pCtx,
                              "__api__ int A(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f, "
                              "I64 g, I64 h, I64 i);",
                              pfEntry, false),
            -1);
  EXPECT_STREQ(pCtx->sErrorMsg, "too many parameters");
  // A prototype is read through the same cursor as the project. The cursor must return to the
  // start of the project text, or a later parse would begin in the wrong place.
  EXPECT_EQ(pCtx->pCursor, Local.Text.c_str());
  EXPECT_EQ(SCRIPT_Parse(pCtx), -1);

  for (const char* sPrototype :
       {"__api__ int File.Open(const char* s)", "__api__ HOST_CONST X();", "int (;"}) {
    // The error flag set by a failed registration blocks the context for good, so each prototype
    // starts with a new one. It reuses the heap as the previous context left it.
    pCtx = SCRIPT_Create(Local.Heap.data(), SCRIPT_HEAP_SIZE, Local.Text.c_str(), nullptr, nullptr);
    EXPECT_EQ(SCRIPT_AddAPIFunc(pCtx, sPrototype, pfEntry, false), -1) << sPrototype;
    EXPECT_TRUE(pCtx->bError);
    EXPECT_EQ(pCtx->pCursor, Local.Text.c_str());
    EXPECT_EQ(SCRIPT_Parse(pCtx), -1);
  }
  // A prototype without the attribute still registers a host function.
  pCtx = SCRIPT_Create(Local.Heap.data(), SCRIPT_HEAP_SIZE, Local.Text.c_str(), nullptr, nullptr);
  ASSERT_EQ(SCRIPT_AddAPIFunc(pCtx, "int Plain();", pfEntry, false), 0);
  EXPECT_TRUE(_HasAttribute(SCRIPT_FindSymbol(pCtx, "Plain", 5), 0));
  // A heap too small to hold the context and a missing heap both give null instead of a context
  // that is partly set up.
  EXPECT_EQ(SCRIPT_Create(Local.Heap.data(), 100, "", nullptr, nullptr), nullptr);
  EXPECT_EQ(SCRIPT_Create(nullptr, SCRIPT_HEAP_SIZE, "", nullptr, nullptr), nullptr);
}

TEST_F(ScriptTest, FullHeapReportsOutOfMemory) {
  // A heap just large enough for the context, the predefined symbols and the host functions.
  std::string Text = "U8 big[100000];\n";
  EXPECT_FALSE(Host.Load(Text, 64 * 1024));
  // The array's 100000 bytes exceed the whole heap of 65536. The error is reported at the
  // semicolon in column 15, after the size has been read.
  ExpectError("out of memory", 1, 15);

  std::string Many;
  for (int i = 0; i < 2000; ++i)
    Many += "int v" + std::to_string(i) + ";\n";
  EXPECT_FALSE(Host.Load(Many, 64 * 1024));
  ASSERT_FALSE(Host.Errors.empty());
  // Here many small records use up the heap instead of one large block. How many variables fit is
  // left open, so just the last message is checked.
  EXPECT_EQ(Host.Errors.back().Msg, "out of memory");
  Host.Errors.clear();

  // A text argument that does not fit fails the call.
  ASSERT_TRUE(Host.Load("I64 F(const char* s) { return Test.Text(s); }", 64 * 1024));
  std::string Long(80 * 1024, 'x');
  I64 Value = (I64)(uintptr_t)Long.c_str();
  U8 Kind = SCRIPT_ARG_TEXT;
  I64 Result;
  EXPECT_EQ(SCRIPT_CallFuncEx("F", 1, &Kind, &Value, &Result), SCRIPT_FAILED);
  // The text is 45 characters long and column 46 is its end, where the parse stopped. The argument
  // is copied before the body is entered, so no place inside F is reported.
  ExpectError("out of memory", 1, 46);
  EXPECT_FALSE(Host.pCtx->bError);
}

TEST_F(ScriptTest, HostSeesOnlyTextsInsideTheHeap) {
  Load("I64 F(I64 a) { return Test.Any(a); }");
  EXPECT_EQ(SCRIPT_GetText(Host.pCtx, 0), nullptr);
  EXPECT_EQ(SCRIPT_GetText(Host.pCtx, (I64)(uintptr_t) "outside"), nullptr);
  // The first address behind the heap is already outside, so the upper bound is exclusive.
  EXPECT_EQ(SCRIPT_GetText(Host.pCtx, (I64)(uintptr_t)(Host.Heap.data() + Host.Heap.size())),
            nullptr);
  // The last byte of the heap is zero after SCRIPT_Create: an empty text.
  const char* pLast = (const char*)Host.Heap.data() + Host.Heap.size() - 1;
  EXPECT_EQ(SCRIPT_GetText(Host.pCtx, (I64)(uintptr_t)pLast), pLast);
  Host.Heap.back() = 'x';
  // Without a zero before the end of the heap the text has no end inside it. Returning it would
  // let strlen read on past the heap.
  EXPECT_EQ(SCRIPT_GetText(Host.pCtx, (I64)(uintptr_t)pLast), nullptr);
}

} // namespace

namespace {

std::string _ReadProject(const char* sName) {
  // Binary mode keeps the bytes as they are, so error columns match the file. A file that cannot
  // be opened gives an empty text, and the test then fails at its first call.
  std::ifstream In(std::string(PROJECTS_DIR "/") + sName, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

TEST_F(ScriptTest, HookProjectRunsAsADebugSessionWould) {
  Load(_ReadProject("hooks.ydebug"));
  ASSERT_EQ(SCRIPT_CallFunc("OnProjectLoad"), SCRIPT_OK);
  I64 Result = 0;
  for (I64 Halt = 1; Halt < 1000; ++Halt) {
    // The reasons run through 0 to 12 over and over, so values above the clamping limit turn up as
    // well.
    ASSERT_EQ(Host.Call("AfterTargetHalt", {Halt % 13}, &Result), SCRIPT_OK);
    ASSERT_EQ(Result, 0);
  }
  // This is the thousandth halt. It returns -1 and sends the second text, and the count of 999
  // records below shows that it is not recorded.
  EXPECT_EQ(Host.Call("AfterTargetHalt", {3}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, -1);
  EXPECT_EQ(Host.Texts, (std::vector<std::string>{"project loaded", "too many halts"}));
  ASSERT_EQ(Host.Records.size(), 999u);
  EXPECT_EQ(Host.Records[11], 10); // 12 clamped
  // The last eight halts left their reasons in the array, one a slot.
  I64 Sum = 3;
  for (I64 Halt = 993; Halt < 1000; ++Halt)
    Sum += Halt % 13;
  EXPECT_EQ(Host.Call("SumCodes", {}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, Sum);
  SCRIPT_SYMBOL* pTotal = SCRIPT_FindSymbol(Host.pCtx, "Total", 5);
  // The variable is read straight from its storage, which checks the stored bytes without going
  // through another script function.
  EXPECT_EQ(_LoadBytes(pTotal->pStorage, 8), 0x20010000);
}

TEST_F(ScriptTest, LanguageProjectRunsEveryConstruct) {
  Load(_ReadProject("language.ydebug"));
  I64 Result = 0;
  EXPECT_EQ(Host.Call("Statements", {10}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 3);
  EXPECT_EQ(Host.Call("Calls", {}, &Result), SCRIPT_OK);
  EXPECT_EQ(Result, 6);
  EXPECT_EQ(Host.Texts, (std::vector<std::string>{"text"}));
  ASSERT_EQ(Host.Records.size(), 1u);
}

} // namespace

namespace {

TEST_F(ScriptTest, ScriptFunctionsTakeAtMost32Parameters) {
  std::string Params, Sum;
  for (int i = 0; i < SCRIPT_MAX_PARAMS; ++i) {
    Params += std::string(i ? ", " : "") + "I64 p" + std::to_string(i);
    Sum += std::string(i ? " + " : "") + "p" + std::to_string(i);
  }
  Load("I64 F(" + Params + ") { return " + Sum + "; }");
  std::vector<I64> Args;
  for (int i = 0; i < SCRIPT_MAX_PARAMS; ++i)
    Args.push_back(i + 1);
  I64 Result = 0;
  EXPECT_EQ(Host.Call("F", Args, &Result), SCRIPT_OK);
  // The arguments are 1 to 32, so the sum is 32 * 33 / 2 = 528. A dropped parameter would lower
  // it.
  EXPECT_EQ(Result, 528);
  EXPECT_FALSE(Host.Load("I64 F(" + Params + ", I64 more) { return 0; }"));
  // The text before the parameters has 6 characters, and a comma and a blank follow them. The type
  // of the surplus parameter therefore starts at the length of the list plus 9.
  ExpectError("too many parameters", 1, (I32)Params.size() + 9);
}

} // namespace
