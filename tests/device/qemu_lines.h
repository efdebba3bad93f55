// Source-line stops of gdb-multiarch on QEMU's lm3s6965evb, through qemu_reference.py's lines
// mode: the reference for the source steps.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"

struct TEST_LINE_STOP {
  std::string sFile; // base name of the source file, "??" without one
  U32 Line;          // source line, 0 without one
  U64 PC;            // program counter
  U64 SP;            // stack pointer
  double Seconds;    // time the command took in gdb
};

// Runs the gdb commands (separated by ";") from reset and gives where each left the target;
// empty with the reason in *pWhy when a tool is missing or the run failed.
std::vector<TEST_LINE_STOP> TEST_QemuLines(const std::string& sElf, const std::string& sCommands,
                                           std::string* pWhy);
