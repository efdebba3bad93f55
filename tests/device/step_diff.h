// The comparison of our source-step stops with gdb's: the program facts the tools give and the
// table of deliberate differences between the two sides. Shared by the device's step oracle
// and the source window's.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/types.h"
#include "qemu_lines.h"

// What the tools tell about the program: function starts (nm), the addresses where a
// statement of a line begins (objdump's decoded line table) and those gdb keeps of them
// (its reader folds a row into the row before it when both are of one line that carries
// discriminators).
struct STEP_PROGRAM {
  std::set<U64> aFuncStart;
  std::set<U64> aStmtAddr;
  std::set<U64> aGdbStmtAddr;
};

STEP_PROGRAM STEP_ReadProgram(const std::string& sElf);
// "file:line 0xpc".
std::string STEP_Text(const TEST_LINE_STOP& s);
// Compares the sequences after their common start (entry 0 of both). A stop of ours is the
// same as gdb's when file, line and PC agree; the stops of either side that a row of the
// difference table lets go are skipped (and printed); any other difference fails the test, and
// so does a gdb sequence that ends before every stop of ours is accounted for (give gdb more
// steps than ours).
void STEP_Compare(const STEP_PROGRAM& p, const std::vector<TEST_LINE_STOP>& aOurs,
                  const std::vector<TEST_LINE_STOP>& aGdb);
