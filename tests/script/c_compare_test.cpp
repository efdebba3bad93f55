// Fully parenthesised expressions over I64, U32, U8 and I32 variables give what the same
// expressions give in C, except for the listed rows, where the language differs on purpose
// (64-bit arithmetic on zero-extended values, shift counts modulo 64). A new difference, or a
// listed one that went away, fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/script/script_host.h"

namespace {

// The lines of a file that are neither empty nor comments.
std::vector<std::string> _Rows(const char* sPath) {
  std::ifstream In(sPath);
  std::vector<std::string> Rows;
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    Rows.push_back(Line);
  }
  return Rows;
}

// The C program's values, one a line.
std::vector<I64> _CValues() {
  std::vector<I64> Values;
  FILE* f = popen(C_COMPARE_EXE, "r");
  if (f == nullptr) return Values;
  long long v;
  while (fscanf(f, "%lld", &v) == 1)
    Values.push_back(v);
  pclose(f);
  return Values;
}

TEST(ScriptCCompare, ValuesMatchCExceptListedDifferences) {
  std::vector<std::string> Exprs = _Rows(C_COMPARE_EXPRS);
  std::vector<I64> CValues = _CValues();
  ASSERT_FALSE(Exprs.empty());
  ASSERT_EQ(CValues.size(), Exprs.size());

  std::map<std::string, std::string> Listed; // expression -> reason
  for (const std::string& Row : _Rows(C_COMPARE_DIFFERENCES)) {
    size_t Bar = Row.find(" | ");
    ASSERT_NE(Bar, std::string::npos) << Row;
    Listed[Row.substr(0, Bar)] = Row.substr(Bar + 3);
  }

  std::string Text = "I64 a;\nU32 b;\nU8 c;\nI32 d;\n"
                     "void Init() { a = -123456789012; b = 4026531845; c = 200; d = -5; }\n";
  for (size_t i = 0; i < Exprs.size(); ++i)
    Text += "I64 E" + std::to_string(i) + "() { return " + Exprs[i] + "; }\n";
  CScriptHost Host;
  ASSERT_TRUE(Host.Load(Text));
  ASSERT_EQ(SCRIPT_CallFunc("Init"), SCRIPT_OK);

  std::set<std::string> Differing;
  for (size_t i = 0; i < Exprs.size(); ++i) {
    I64 Value = 0;
    ASSERT_EQ(Host.Call(("E" + std::to_string(i)).c_str(), {}, &Value), SCRIPT_OK) << Exprs[i];
    if (Value == CValues[i]) continue;
    Differing.insert(Exprs[i]);
    EXPECT_TRUE(Listed.count(Exprs[i]))
        << "new difference: " << Exprs[i] << " is " << Value << ", in C " << CValues[i];
  }
  for (const auto& Entry : Listed)
    EXPECT_TRUE(Differing.count(Entry.first)) << "listed but equal: " << Entry.first;
  EXPECT_TRUE(Host.Errors.empty());
}

} // namespace
