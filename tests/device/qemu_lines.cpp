#include "qemu_lines.h"

#include <sstream>

#include <QProcess>
#include <QStandardPaths>

std::vector<TEST_LINE_STOP> TEST_QemuLines(const std::string& sElf, const std::string& sCommands,
                                           std::string* pWhy) {
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(sTool).isEmpty()) {
      *pWhy = std::string("missing ") + sTool;
      return {};
    }
  }
  QProcess Script;
  Script.start("python3", {QEMU_REFERENCE_SCRIPT, "lines", QString::fromStdString(sElf),
                           QString::fromStdString(sCommands)});
  if (!Script.waitForFinished(400 * 1000) || Script.exitCode() != 0) {
    *pWhy = "qemu_reference.py failed: " + Script.readAllStandardError().toStdString();
    return {};
  }
  std::istringstream Lines(Script.readAllStandardOutput().toStdString());
  std::vector<TEST_LINE_STOP> aStop;
  TEST_LINE_STOP Stop;
  std::string sPC, sSP;
  while (Lines >> Stop.sFile >> Stop.Line >> sPC >> sSP >> Stop.Seconds) {
    Stop.PC = std::stoull(sPC, nullptr, 16);
    Stop.SP = std::stoull(sSP, nullptr, 16);
    aStop.push_back(Stop);
  }
  return aStop;
}
