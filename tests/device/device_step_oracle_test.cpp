// devicectl's source steps on the simulated target against gdb-multiarch's on QEMU's
// lm3s6965evb: from main, the file:line sequence of 30 next and of 30 step, and the PC after
// a finish from a callee. Where the two differ on purpose, the difference is a row of the
// table below; any other difference fails.
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "qemu_lines.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

// The firmware and its count of steps. gdb's nexts are fewer at -O2: its 18th next from main
// returns into the start-up code, whose breakpoint instruction gdb's next on QEMU never gets
// over; the comparison ends with the shorter sequence. Of the stops compared, at least two
// thirds must be the same on both sides, fewer for the nexts at -O2, where main's loop takes
// 20 of ours that gdb's one next runs through.
struct SUBJECT {
  const char* sElf;
  int NumNext;
  int NumStep;
  int NumGdbNext;
  int MinSameNext;
};
void PrintTo(const SUBJECT& s, std::ostream* pOut) {
  *pOut << s.sElf;
}

// What the tools tell about the program: function starts (nm), the addresses where a
// statement of a line begins (objdump's decoded line table) and those gdb keeps of them
// (its reader folds a row into the row before it when both are of one line that carries
// discriminators).
struct PROGRAM {
  std::set<U64> aFuncStart;
  std::set<U64> aStmtAddr;
  std::set<U64> aGdbStmtAddr;
};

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

PROGRAM _ReadProgram(const std::string& sElf) {
  PROGRAM p;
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

// devicectl's stops of one command kind, in order, after running the lines.
std::vector<TEST_LINE_STOP> _DeviceCtl(const std::vector<std::string>& aLine, const char* sKind) {
  QProcess Ctl;
  Ctl.setWorkingDirectory(QString::fromStdString(TEST_FirmwarePath("")));
  Ctl.start(DEVICECTL_PATH, {});
  std::string sIn;
  for (const std::string& s : aLine)
    sIn += s + "\n";
  Ctl.write(QByteArray::fromStdString(sIn + "quit\n"));
  Ctl.closeWriteChannel();
  EXPECT_TRUE(Ctl.waitForFinished(300 * 1000));
  std::vector<TEST_LINE_STOP> aStop;
  for (const QByteArray& Line : Ctl.readAllStandardOutput().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(Line).object();
    if (o.value("stop").toString() != QLatin1String(sKind)) continue;
    const QString sFile = o.value("file").toString();
    TEST_LINE_STOP Stop;
    Stop.sFile = sFile.isEmpty() ? "??" : sFile.mid(sFile.lastIndexOf('/') + 1).toStdString();
    Stop.Line = (U32)o.value("line").toInt();
    Stop.PC = o.value("pc").toString().toULongLong(nullptr, 16);
    Stop.SP = 0;
    Stop.Seconds = 0;
    aStop.push_back(Stop);
  }
  return aStop;
}

// A deliberate difference: a stop of one side without counterpart in the other's sequence.
// The first row whose condition holds for it (given the stop before it on the same side)
// lets it go.
using STOP = const TEST_LINE_STOP&;
struct DIFFERENCE {
  bool Gdb; // the row lets go of a stop of gdb's (else of ours)
  const char* sWhat;
  std::function<bool(const PROGRAM&, STOP s, STOP Prev)> Applies;
};
// clang-format off
const DIFFERENCE _aDifference[] = {
  {false, "gdb skips a callee's prologue where we stop at its first line",
   [](const PROGRAM& p, STOP s, STOP) { return p.aFuncStart.count(s.PC) != 0; }},
  {false, "gdb steps over functions without line information, we stop in them",
   [](const PROGRAM&, STOP s, STOP) { return s.Line == 0; }},
  {false, "we stop at a statement row that gdb folds into the row before it (a loop's line)",
   [](const PROGRAM& p, STOP s, STOP) {
     return p.aStmtAddr.count(s.PC) != 0 && p.aGdbStmtAddr.count(s.PC) == 0;
   }},
  {false, "after such a row we stop at the loop's next line each pass, gdb runs the loop out",
   [](const PROGRAM& p, STOP, STOP Prev) {
     return p.aStmtAddr.count(Prev.PC) != 0 && p.aGdbStmtAddr.count(Prev.PC) == 0;
   }},
  {false, "returning into the middle of a caller's line we stop there, gdb finishes that line",
   [](const PROGRAM& p, STOP s, STOP) { return p.aStmtAddr.count(s.PC) == 0; }},
  {true, "gdb also stops at line rows without the statement flag, we only at statements",
   [](const PROGRAM& p, STOP s, STOP) { return p.aStmtAddr.count(s.PC) == 0; }},
  {true, "gdb stops again on its line when it enters or leaves an inlined function's frame",
   [](const PROGRAM&, STOP s, STOP Prev) { return s.sFile == Prev.sFile && s.Line == Prev.Line; }},
};
// clang-format on

std::string _Text(const TEST_LINE_STOP& s) {
  char acPC[24];
  snprintf(acPC, sizeof(acPC), "0x%llx", (unsigned long long)s.PC);
  return s.sFile + ":" + std::to_string(s.Line) + " " + acPC;
}

// Compares the sequences after their common start (entry 0 of both); the stops that a row
// lets go are skipped.
void _Compare(const PROGRAM& p, const std::vector<TEST_LINE_STOP>& aOurs,
              const std::vector<TEST_LINE_STOP>& aGdb, size_t MinSame) {
  size_t i = 1, j = 1, Same = 0;
  while (i < aOurs.size() && j < aGdb.size()) {
    const TEST_LINE_STOP &o = aOurs[i], &g = aGdb[j];
    if (o.sFile == g.sFile && o.Line == g.Line) {
      i++, j++, Same++;
      continue;
    }
    const DIFFERENCE* pRow = nullptr;
    for (const DIFFERENCE& d : _aDifference) {
      if (!pRow && (d.Gdb ? d.Applies(p, g, aGdb[j - 1]) : d.Applies(p, o, aOurs[i - 1])))
        pRow = &d;
    }
    ASSERT_NE(nullptr, pRow) << "step " << i << ": ours " << _Text(o) << ", gdb " << _Text(g);
    printf("  %s: ours %s, gdb %s\n", pRow->sWhat, _Text(o).c_str(), _Text(g).c_str());
    (pRow->Gdb ? j : i)++;
  }
  EXPECT_GE(Same, MinSame) << "too few stops compared";
}

class StepOracleTest : public ::testing::TestWithParam<SUBJECT> {
protected:
  void SetUp() override {
    sElf = TEST_FirmwarePath(GetParam().sElf);
    Program = _ReadProgram(sElf);
    std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
    std::string sAddr, sKind, sName;
    while (Nm >> sAddr >> sKind >> sName) {
      if (sName == "main") sMain = "0x" + sAddr;
    }
  }
  // devicectl's lines up to main.
  std::vector<std::string> ToMain() const {
    return {"open SIM-M3-256K", "load " + sElf, "reset", "runto " + sMain};
  }
  std::string sElf, sMain;
  PROGRAM Program;
};

TEST_P(StepOracleTest, NextAndStepFollowGdbsLines) {
  for (const char* sCmd : {"next", "step"}) {
    SCOPED_TRACE(sCmd);
    const int Num = sCmd[0] == 'n' ? GetParam().NumNext : GetParam().NumStep;
    const int NumGdb = sCmd[0] == 'n' ? GetParam().NumGdbNext : Num;
    std::string sGdb = "break *" + sMain + ";continue;delete";
    std::vector<std::string> aCtl = ToMain();
    for (int i = 0; i < Num; i++) {
      if (i < NumGdb) sGdb += std::string(";") + sCmd;
      aCtl.push_back(sCmd);
    }
    std::string sWhy;
    std::vector<TEST_LINE_STOP> aGdb = TEST_QemuLines(sElf, sGdb, &sWhy);
    if (aGdb.empty()) GTEST_SKIP() << sWhy;
    aGdb.erase(aGdb.begin(), aGdb.begin() + 2); // reset, main: the start is after delete
    std::vector<TEST_LINE_STOP> aOurs = _DeviceCtl(aCtl, sCmd);
    ASSERT_EQ((size_t)Num, aOurs.size());
    aOurs.insert(aOurs.begin(), aGdb[0]);
    _Compare(Program, aOurs, aGdb, (size_t)(sCmd[0] == 'n' ? GetParam().MinSameNext : Num * 2 / 3));
  }
}

// gdb's finish from add's body (where its breakpoint on add stops) and our step out from the
// same address end at the same PC.
TEST_P(StepOracleTest, FinishEndsWhereGdbsDoes) {
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb = TEST_QemuLines(sElf, "break add;continue;finish", &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  ASSERT_EQ(3u, aGdb.size());
  char acBody[24];
  snprintf(acBody, sizeof(acBody), "0x%llx", (unsigned long long)aGdb[1].PC);
  std::vector<std::string> aCtl = ToMain();
  aCtl.push_back(std::string("runto ") + acBody);
  aCtl.push_back("finish");
  const std::vector<TEST_LINE_STOP> aOurs = _DeviceCtl(aCtl, "finish");
  ASSERT_EQ(1u, aOurs.size());
  EXPECT_EQ(aGdb[2].PC, aOurs[0].PC);
}

INSTANTIATE_TEST_SUITE_P(Basic, StepOracleTest,
                         ::testing::Values(SUBJECT{"basic_m3_O0.elf", 30, 30, 30, 20},
                                           SUBJECT{"basic_m3_O2.elf", 30, 30, 18, 10}),
                         [](const ::testing::TestParamInfo<SUBJECT>& Info) {
                           std::string s = Info.param.sElf;
                           return s.substr(0, s.find('.'));
                         });

} // namespace
