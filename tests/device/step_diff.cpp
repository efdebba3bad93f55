#include "step_diff.h"

#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/platform/probe/probe_test_util.h"

namespace {

// The statement rows of gdb's own line table of the program's files.
std::set<U64> _GdbStmtAddr(const std::string& sElf) {
  std::set<U64> aAddr;
  std::istringstream Lines(TEST_RunTool(
      "gdb-multiarch -batch -nx -ex 'maint expand-symtabs' -ex 'maint info line-table' " + sElf +
      " 2>/dev/null"));
  std::string sLine;
  while (std::getline(Lines, sLine)) {
    std::istringstream Row(sLine);
    std::string sIndex, sNum, sAddr, sStmt;
    if (Row >> sIndex >> sNum >> sAddr >> sStmt && sAddr.rfind("0x", 0) == 0 && sStmt == "Y")
      aAddr.insert(std::stoull(sAddr, nullptr, 16));
  }
  return aAddr;
}

} // namespace

STEP_PROGRAM STEP_ReadProgram(const std::string& sElf) {
  STEP_PROGRAM p;
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
  std::string sAddr, sKind, sName;
  while (Nm >> sAddr >> sKind >> sName) {
    if (sKind == "T" || sKind == "t") p.aFuncStart.insert(std::stoull(sAddr, nullptr, 16));
  }
  std::istringstream Lines(TEST_RunTool("arm-none-eabi-objdump --dwarf=decodedline " + sElf));
  std::string sLine;
  while (std::getline(Lines, sLine)) {
    std::istringstream Row(sLine);
    std::string sFile, sNum, sStart, sRest;
    if (!(Row >> sFile >> sNum >> sStart) || sStart.rfind("0x", 0) != 0) continue;
    std::string sTail;
    std::getline(Row, sTail);
    if (sTail.find('x') != std::string::npos) p.aStmtAddr.insert(std::stoull(sStart, nullptr, 16));
  }
  p.aGdbStmtAddr = _GdbStmtAddr(sElf);
  return p;
}

namespace {

// A deliberate difference: a stop of one side without counterpart in the other's sequence.
// The first row whose condition holds for it (given the stop before it on the same side)
// lets it go.
using STOP = const TEST_LINE_STOP&;
struct DIFFERENCE {
  bool Gdb; // the row lets go of a stop of gdb's (else of ours)
  const char* sWhat;
  std::function<bool(const STEP_PROGRAM&, STOP s, STOP Prev)> Applies;
};
// clang-format off
const DIFFERENCE _aDifference[] = {
  {false, "gdb skips a callee's prologue where we stop at its first line",
   [](const STEP_PROGRAM& p, STOP s, STOP) { return p.aFuncStart.count(s.PC) != 0; }},
  {false, "gdb steps over functions without line information, we stop in them",
   [](const STEP_PROGRAM&, STOP s, STOP) { return s.Line == 0; }},
  {false, "we stop at a statement row that gdb folds into the row before it (a loop's line)",
   [](const STEP_PROGRAM& p, STOP s, STOP) {
     return p.aStmtAddr.count(s.PC) != 0 && p.aGdbStmtAddr.count(s.PC) == 0;
   }},
  {false, "after such a row we stop at the loop's next line each pass, gdb runs the loop out",
   [](const STEP_PROGRAM& p, STOP, STOP Prev) {
     return p.aStmtAddr.count(Prev.PC) != 0 && p.aGdbStmtAddr.count(Prev.PC) == 0;
   }},
  {false, "returning into the middle of a caller's line we stop there, gdb finishes that line",
   [](const STEP_PROGRAM& p, STOP s, STOP) { return p.aStmtAddr.count(s.PC) == 0; }},
  {true, "gdb also stops at line rows without the statement flag, we only at statements",
   [](const STEP_PROGRAM& p, STOP s, STOP) { return p.aStmtAddr.count(s.PC) == 0; }},
  {true, "gdb stops again on its line when it enters or leaves an inlined function's frame",
   [](const STEP_PROGRAM&, STOP s, STOP Prev) { return s.sFile == Prev.sFile && s.Line == Prev.Line; }},
};
// clang-format on

} // namespace

std::string STEP_Text(const TEST_LINE_STOP& s) {
  char acPC[24];
  snprintf(acPC, sizeof(acPC), "0x%llx", (unsigned long long)s.PC);
  return s.sFile + ":" + std::to_string(s.Line) + " " + acPC;
}

// Compares the sequences after their common start (entry 0 of both): a stop is the same when
// file, line and PC agree; the stops that a row lets go are skipped.
void STEP_Compare(const STEP_PROGRAM& p, const std::vector<TEST_LINE_STOP>& aOurs,
                  const std::vector<TEST_LINE_STOP>& aGdb) {
  size_t i = 1, j = 1;
  while (i < aOurs.size() && j < aGdb.size()) {
    const TEST_LINE_STOP &o = aOurs[i], &g = aGdb[j];
    if (o.sFile == g.sFile && o.Line == g.Line && o.PC == g.PC) {
      i++, j++;
      continue;
    }
    const DIFFERENCE* pRow = nullptr;
    for (const DIFFERENCE& d : _aDifference) {
      if (!pRow && (d.Gdb ? d.Applies(p, g, aGdb[j - 1]) : d.Applies(p, o, aOurs[i - 1])))
        pRow = &d;
    }
    ASSERT_NE(nullptr, pRow) << "step " << i << ": ours " << STEP_Text(o) << ", gdb "
                             << STEP_Text(g);
    printf("  %s: ours %s, gdb %s\n", pRow->sWhat, STEP_Text(o).c_str(), STEP_Text(g).c_str());
    (pRow->Gdb ? j : i)++;
  }
  // Every stop of ours is accounted for: gdb's sequence must not end first.
  EXPECT_EQ(aOurs.size(), i) << "gdb's stops ended before ours at step " << i;
}
