// The reference of the trace window's board runs: the PCs that gdb-multiarch's stepi gives on
// QEMU for a firmware file, and the instructions of IT blocks, which the simulated trace
// leaves out when they are skipped.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/types.h"
#include "tests/platform/probe/probe_test_util.h"

// The addresses of the instructions that IT instructions make conditional.
inline std::set<U64> TRACE_ItBlockAddrs(const std::vector<TEST_INSN>& aInsn) {
  std::set<U64> a;
  for (size_t i = 0; i < aInsn.size(); i++) {
    const std::string& m = aInsn[i].sMnemonic;
    if (m.size() < 2 || m.compare(0, 2, "it") != 0) continue;
    for (size_t k = 1; k < m.size() && i + k < aInsn.size(); k++)
      a.insert(aInsn[i + k].Addr);
  }
  return a;
}

inline std::vector<U64> TRACE_Without(const std::vector<U64>& a, const std::set<U64>& Out) {
  std::vector<U64> r;
  for (U64 v : a)
    if (!Out.count(v)) r.push_back(v);
  return r;
}

// PCs from main up to test_done under QEMU and gdb's stepi; empty with the reason when the
// tools are missing or the run failed.
inline std::vector<U64> TRACE_QemuSteps(const char* sScript, const std::string& sElf, U64 Main,
                                        U64 End, std::string* pWhy) {
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(sTool).isEmpty()) {
      *pWhy = std::string("missing ") + sTool;
      return {};
    }
  }
  QProcess Script;
  Script.start("python3",
               {QString::fromUtf8(sScript), "steps", QString::fromStdString(sElf), "20000"});
  if (!Script.waitForFinished(570 * 1000) || Script.exitCode() != 0) {
    *pWhy = "qemu_reference.py failed: " + Script.readAllStandardError().toStdString();
    return {};
  }
  std::istringstream Lines(Script.readAllStandardOutput().toStdString());
  std::vector<U64> aPC;
  bool InMain = false;
  for (std::string Line; std::getline(Lines, Line);) {
    const U64 PC = std::stoull(Line, nullptr, 16);
    InMain = InMain || PC == Main;
    if (InMain) aPC.push_back(PC);
    if (PC == End) break;
  }
  return aPC;
}
