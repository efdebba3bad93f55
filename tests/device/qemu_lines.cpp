/*
 * Runs a Python script that drives gdb against QEMU and turns what it prints into records for
 * tests to compare with. Both entry points check the tools first, then run the script in one of
 * its modes and parse its standard output: fields separated by white space for line stops, one
 * JSON object per line for backtraces. The helpers report a failure through *pWhy, which must not
 * be null.
 */
#include "qemu_lines.h"

#include <sstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool _HaveTools(std::string* pWhy) {
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    // The search ends at the first tool not found, so the reason names one tool even if several
    // are missing.
    if (QStandardPaths::findExecutable(sTool).isEmpty()) {
      *pWhy = std::string("missing ") + sTool;
      return false;
    }
  }
  return true;
}

// The script's output in one mode; empty with the reason when it failed.
QByteArray _RunScript(const QStringList& aArg, std::string* pWhy) {
  QProcess Script;
  Script.start("python3", QStringList{QEMU_REFERENCE_SCRIPT} + aArg);
  // Allows 570 seconds in place of Qt's default of 30. The wait also fails when python3 could not
  // be started.
  if (!Script.waitForFinished(570 * 1000) || Script.exitCode() != 0) {
    *pWhy = "qemu_reference.py failed: " + Script.readAllStandardError().toStdString();
    return {};
  }
  return Script.readAllStandardOutput();
}

} // namespace

std::vector<TEST_LINE_STOP> TEST_QemuLines(const std::string& sElf, const std::string& sCommands,
                                           std::string* pWhy) {
  if (!_HaveTools(pWhy)) return {};
  const QByteArray Out =
      _RunScript({"lines", QString::fromStdString(sElf), QString::fromStdString(sCommands)}, pWhy);
  if (Out.isEmpty()) return {};
  std::istringstream Lines(Out.toStdString());
  std::vector<TEST_LINE_STOP> aStop;
  TEST_LINE_STOP Stop;
  std::string sPC, sSP;
  // Reading ends at the end of the output or at the first record that doesn't parse. The addresses
  // are taken as text, since the stream would read them as decimal.
  while (Lines >> Stop.sFile >> Stop.Line >> sPC >> sSP >> Stop.Seconds) {
    Stop.PC = std::stoull(sPC, nullptr, 16);
    Stop.SP = std::stoull(sSP, nullptr, 16);
    aStop.push_back(Stop);
  }
  return aStop;
}

std::vector<TEST_BACKTRACE> TEST_QemuBacktraces(const std::string& sElf,
                                                const std::vector<std::string>& aFunc,
                                                std::string* pWhy) {
  if (!_HaveTools(pWhy)) return {};
  QStringList aName;
  for (const std::string& s : aFunc)
    aName << QString::fromStdString(s);
  const QByteArray Out =
      _RunScript({"backtraces", QString::fromStdString(sElf), aName.join(QLatin1Char(','))}, pWhy);
  std::vector<TEST_BACKTRACE> aBt;
  for (const QByteArray& Line : Out.split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(Line).object();
    // Blank lines, such as the piece after the last newline, parse to an empty object and are
    // skipped.
    if (o.isEmpty()) continue;
    TEST_BACKTRACE Bt;
    Bt.PC = o.value("pc").toString().toULongLong(nullptr, 16);
    for (const QJsonValue& v : o.value("frames").toArray()) {
      const QJsonObject f = v.toObject();
      Bt.aFrame.push_back({f.value("function").toString().toStdString(),
                           f.value("file").toString().toStdString(), (U32)f.value("line").toInt(),
                           f.value("pc").toString().toULongLong(nullptr, 16)});
    }
    aBt.push_back(Bt);
  }
  // A reason already given by the script is kept, so the caller should pass an empty string.
  if (aBt.empty() && pWhy->empty()) *pWhy = "no stop in gdb's run";
  return aBt;
}
