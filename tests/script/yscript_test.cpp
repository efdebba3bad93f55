// yscript runs a function of a project file and prints host calls, errors and the result.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_tool.h"

namespace {

struct YSCRIPT_CASE {
  const char* sArgs;   // arguments after the project file
  const char* sOutput; // the whole standard output
  int Status;          // exit status
};

// Runs each case on a project file of the test projects and compares the whole output.
template <size_t N> void _RunCases(const char* sProject, const YSCRIPT_CASE (&aCases)[N]) {
  for (const YSCRIPT_CASE& c : aCases) {
    std::string Command =
        std::string(YSCRIPT_EXE " " PROJECTS_DIR "/") + sProject + " " + c.sArgs + " 2>&1";
    int Status = -1;
    EXPECT_EQ(TEST_RunTool(Command, &Status), c.sOutput) << c.sArgs;
    EXPECT_EQ(Status, c.Status) << c.sArgs;
  }
}

TEST(YScript, PrintsHostCallsErrorsAndResults) {
  static const YSCRIPT_CASE aCases[] = {
      {"Repeat 3", "text pass\ntext pass\ntext pass\nresult 3\n", 0},
      {"AfterTargetHalt 12", "call 10\nresult 0\n", 0},
      {"OnProjectLoad", "text project loaded\nresult -1\n", 0},
      {"Log 'two words'", "text two words\nresult 0\n", 0},
      {"Clamp -0x10 -3 3", "result -3\n", 0},
      {"Missing", "failed -2\n", 1},
      {"Log 12", "text argument outside the script heap: 12\nresult -1\n", 0},
  };
  _RunCases("hooks.ydebug", aCases);
}

// The system's commands are registered; no window binds their actions, so each fails with
// the width of its result, and texts that are no script texts are refused before that.
TEST(YScript, RegistersTheScriptCommands) {
  static const YSCRIPT_CASE aCases[] = {
      {"LoadFrom 5",
       "log String argument expected in command \"FileLoad\": 0x5 (5)\nresult 4294967295\n", 0},
      {"LoadFrom fw.elf", "result 4294967295\n", 0},
      {"LoadFile", "result 4294967295\n", 0},
      {"CloseAll", "result -1\n", 0},
      {"ReadWord", "result 4294967295\n", 0},
      {"ShowLegacy", "result -1\n", 0},
      {"EditBadRow", "result 4294967295\n", 0},
      {"RegisterAddress 3",
       "log String argument expected in command \"RegisterAddr\": 0x3 (3)\nresult 4294967295\n", 0},
      {"ProfileReset", "result -1\n", 0},
  };
  _RunCases("commands.ydebug", aCases);
}

TEST(YScript, ReportsParseErrorsWithTheirPosition) {
  std::string Path = TEST_ScratchPath("yscript_bad.ydebug");
  FILE* f = fopen(Path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("int F() {\n  return 1;\n}\nint x = 3;\n", f);
  fclose(f);
  FILE* p = popen((std::string(YSCRIPT_EXE " ") + Path + " F 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char acLine[256] = "";
  EXPECT_NE(fgets(acLine, sizeof(acLine), p), nullptr);
  EXPECT_STREQ(acLine, "error 4:7: Expected a ';'\n");
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 1);
}

} // namespace
