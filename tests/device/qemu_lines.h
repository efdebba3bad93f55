// Source-line stops of gdb-multiarch on QEMU's lm3s6965evb, through qemu_reference.py's lines
// mode: the reference for the source steps; and gdb's backtraces there (backtraces mode).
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

// One frame of gdb's backtrace.
struct TEST_BT_FRAME {
  std::string sFunc; // function, "??" without one
  std::string sFile; // base name of the source file, "??" without one
  U32 Line;          // source line (a caller's is its call's), 0 without one
  U64 PC;            // the PC the frame resumes at
};
// gdb's backtrace at one stop, innermost frame first.
struct TEST_BACKTRACE {
  U64 PC;
  std::vector<TEST_BT_FRAME> aFrame;
};

// gdb's backtrace at the first stop of a temporary breakpoint on each function of aFunc, from
// reset until test_done or the stop in aFunc's last function (where a program that never
// reaches test_done stays); empty with the reason in *pWhy when a tool is missing or the run
// failed.
std::vector<TEST_BACKTRACE> TEST_QemuBacktraces(const std::string& sElf,
                                                const std::vector<std::string>& aFunc,
                                                std::string* pWhy);
