// SCRIPT_Parse of truncated and byte-flipped copies of the test projects either parses or
// reports an error at a position inside the text; under the sanitizers it never reads outside
// the text or the heap.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "script/script.h"

namespace {

const U32 HEAP_SIZE = 128 * 1024; // enough for the projects; cleared for every copy

struct PARSE_OUTCOME {
  int NumErrors = 0;
  I32 Line = 0;
  I32 Column = 0;
};

void _OnError(SCRIPT_CONTEXT* pCtx, void* pData) {
  auto* p = (PARSE_OUTCOME*)pData;
  ++p->NumErrors;
  p->Line = pCtx->Line;
  p->Column = pCtx->ErrorColumn;
}

std::string _ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Number of lines and the length of the longest.
void _Extent(const std::string& Text, I32* pLines, I32* pLongest) {
  *pLines = 1;
  *pLongest = 0;
  I32 Len = 0;
  for (char c : Text) {
    if (c == 0) break;
    if (c == '\n') {
      ++*pLines;
      Len = 0;
    } else if (++Len > *pLongest) {
      *pLongest = Len;
    }
  }
}

class ParseRobust : public testing::Test {
protected:
  // Parses a copy of exactly the text's size, with host records registered as a host would.
  void Parse(const std::string& Text) {
    std::unique_ptr<char[]> pText(new char[Text.size() + 1]);
    memcpy(pText.get(), Text.data(), Text.size());
    pText[Text.size()] = 0;
    PARSE_OUTCOME Outcome;
    SCRIPT_CONTEXT* pCtx = SCRIPT_Create(Heap.data(), HEAP_SIZE, pText.get(), _OnError, &Outcome);
    ASSERT_NE(pCtx, nullptr);
    ASSERT_EQ(SCRIPT_AddConstant(pCtx, "HOST_CONST", 7), 0);
    auto* pfEntry = (SCRIPT_API_ENTRY*)&SCRIPT_GetCurrent;
    for (const char* sPrototype :
         {"__api__ int Test.Record(I64 Id);", "__api__ int Test.Text(const char* sText);",
          "__api__ I64 Test.Call(const char* sName, I64 Arg);",
          "__api__ I64 Test.Sum8(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f, I64 g, I64 h);",
          "__api__ I64 Test.Any(I64 Value);"})
      ASSERT_EQ(SCRIPT_AddAPIFunc(pCtx, sPrototype, pfEntry, false), 0);
    I32 r = SCRIPT_Parse(pCtx);
    I32 Lines, Longest;
    _Extent(Text, &Lines, &Longest);
    if (r == 0) {
      EXPECT_EQ(Outcome.NumErrors, 0);
      return;
    }
    ASSERT_EQ(r, -1);
    ASSERT_GE(Outcome.NumErrors, 1) << Text;
    EXPECT_GE(Outcome.Line, 1);
    EXPECT_LE(Outcome.Line, Lines);
    EXPECT_GE(Outcome.Column, 1);
    EXPECT_LE(Outcome.Column, Longest + 1);
    ++NumFailed;
  }

  std::vector<U8> Heap = std::vector<U8>(HEAP_SIZE);
  int NumFailed = 0;
};

const char* const _asProjects[] = {"hooks.ydebug", "language.ydebug"};

TEST_F(ParseRobust, TruncatedProjects) {
  for (const char* sName : _asProjects) {
    std::string Text = _ReadFile(std::string(PROJECTS_DIR "/") + sName);
    ASSERT_FALSE(Text.empty()) << sName;
    for (size_t Len = 0; Len <= Text.size(); ++Len)
      Parse(Text.substr(0, Len));
  }
  EXPECT_GT(NumFailed, 0);
}

TEST_F(ParseRobust, ByteFlippedProjects) {
  static const char acReplacements[] = {'"', '{', '}', '/', '*', ';', '(', 0, '\n'};
  for (const char* sName : _asProjects) {
    std::string Text = _ReadFile(std::string(PROJECTS_DIR "/") + sName);
    ASSERT_FALSE(Text.empty()) << sName;
    for (size_t i = 0; i < Text.size(); ++i) {
      std::string Copy = Text;
      Copy[i] = (char)(Copy[i] ^ 0x20);
      Parse(Copy);
      Copy[i] = acReplacements[i % sizeof(acReplacements)];
      Parse(Copy);
    }
  }
  EXPECT_GT(NumFailed, 0);
}

} // namespace
