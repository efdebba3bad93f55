// devicectl's source steps on the simulated target against gdb-multiarch's on QEMU's
// lm3s6965evb: from main, the file:line and PC sequence of 30 next and of 30 step, and the PC after
// a finish from a callee. Where the two differ on purpose, the difference is a row of the
// table of step_diff.cpp; any other difference fails.
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "qemu_lines.h"
#include "step_diff.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

// The firmware and its count of steps. gdb takes more steps than ours, so that its sequence
// reaches past our last stop where it stops at rows we pass over; except the nexts at -O2:
// gdb's 18th next from main returns into the start-up code, whose breakpoint instruction gdb's
// next on QEMU never gets over (our nexts there stay in main's loop that gdb runs out).
struct SUBJECT {
  const char* sElf;
  int NumNext;
  int NumStep;
  int NumGdbNext;
  int NumGdbStep;
};
void PrintTo(const SUBJECT& s, std::ostream* pOut) {
  *pOut << s.sElf;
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

class StepOracleTest : public ::testing::TestWithParam<SUBJECT> {
protected:
  void SetUp() override {
    sElf = TEST_FirmwarePath(GetParam().sElf);
    Program = STEP_ReadProgram(sElf);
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
  STEP_PROGRAM Program;
};

TEST_P(StepOracleTest, NextAndStepFollowGdbsLines) {
  for (const char* sCmd : {"next", "step"}) {
    SCOPED_TRACE(sCmd);
    const int Num = sCmd[0] == 'n' ? GetParam().NumNext : GetParam().NumStep;
    const int NumGdb = sCmd[0] == 'n' ? GetParam().NumGdbNext : GetParam().NumGdbStep;
    std::string sGdb = "break *" + sMain + ";continue;delete";
    std::vector<std::string> aCtl = ToMain();
    for (int i = 0; i < std::max(Num, NumGdb); i++) {
      if (i < NumGdb) sGdb += std::string(";") + sCmd;
      if (i < Num) aCtl.push_back(sCmd);
    }
    std::string sWhy;
    std::vector<TEST_LINE_STOP> aGdb = TEST_QemuLines(sElf, sGdb, &sWhy);
    if (aGdb.empty()) GTEST_SKIP() << sWhy;
    aGdb.erase(aGdb.begin(), aGdb.begin() + 2); // reset, main: the start is after delete
    std::vector<TEST_LINE_STOP> aOurs = _DeviceCtl(aCtl, sCmd);
    ASSERT_EQ((size_t)Num, aOurs.size());
    aOurs.insert(aOurs.begin(), aGdb[0]);
    STEP_Compare(Program, aOurs, aGdb);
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

// ---- A next across an inlined instance whose pieces leave a one-instruction gap ------------
//
// At -O2 main's inlined update_scalars has address ranges a few bytes apart: the compiler
// scheduled instructions of main's next line into the gaps. A next over the call runs the
// instance as gdb does: it neither stops in a gap nor before gdb's stop on the next line.

// The pieces of the instance of the inlined function as llvm-dwarfdump decodes its
// DW_AT_ranges (binutils' dump of DWARF 5 range lists leaves most lists out).
std::vector<std::pair<U64, U64>> _InlinedPieces(const std::string& sElf, const char* sFunc) {
  std::istringstream Info(TEST_RunTool("llvm-dwarfdump-14 --debug-info " + sElf));
  std::string sLine;
  bool InInstance = false, OfFunc = false, InRanges = false;
  std::vector<std::pair<U64, U64>> aPiece;
  while (std::getline(Info, sLine)) {
    if (sLine.find("DW_TAG_") != std::string::npos) {
      if (!aPiece.empty()) break;
      InInstance = sLine.find("DW_TAG_inlined_subroutine") != std::string::npos;
      OfFunc = InRanges = false;
    }
    if (InInstance && sLine.find("DW_AT_abstract_origin") != std::string::npos)
      OfFunc = sLine.find(std::string("\"") + sFunc + "\"") != std::string::npos;
    if (InInstance && OfFunc && sLine.find("DW_AT_ranges") != std::string::npos)
      InRanges = true;
    else if (sLine.find("DW_AT_") != std::string::npos)
      InRanges = false;
    const size_t Open = sLine.find("[0x");
    if (!InRanges || Open == std::string::npos) continue;
    const U64 Start = std::stoull(sLine.substr(Open + 1), nullptr, 16);
    const U64 End = std::stoull(sLine.substr(sLine.find("0x", Open + 3)), nullptr, 16);
    if (Start < End) aPiece.push_back({Start, End});
  }
  return aPiece;
}

TEST(StepOracleGap, NextRunsAcrossTheGapsOfAnInlinedInstance) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O2.elf");
  // The fixture: pieces of update_scalars' instance with gaps of one instruction (2 or 4 bytes).
  const std::vector<std::pair<U64, U64>> aPiece = _InlinedPieces(sElf, "update_scalars");
  std::vector<std::pair<U64, U64>> aGap;
  for (size_t i = 1; i < aPiece.size(); i++) {
    if (aPiece[i].first > aPiece[i - 1].second && aPiece[i].first - aPiece[i - 1].second <= 4)
      aGap.push_back({aPiece[i - 1].second, aPiece[i].first});
  }
  ASSERT_FALSE(aGap.empty()) << "no instance of update_scalars with a one-instruction gap";

  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb =
      TEST_QemuLines(sElf, "break basic.c:184;continue;next;next;next", &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  ASSERT_EQ(5u, aGdb.size());
  char acStart[24];
  snprintf(acStart, sizeof(acStart), "0x%llx", (unsigned long long)aGdb[1].PC);
  std::vector<std::string> aCtl = {
      "open SIM-M3-256K", "load " + sElf, "reset", std::string("runto ") + acStart, "next", "next"};
  const std::vector<TEST_LINE_STOP> aOurs = _DeviceCtl(aCtl, "next");
  ASSERT_EQ(2u, aOurs.size());
  for (const TEST_LINE_STOP& o : aOurs) {
    for (const std::pair<U64, U64>& g : aGap)
      EXPECT_FALSE(g.first <= o.PC && o.PC < g.second) << "stopped in a gap: " << STEP_Text(o);
  }
  // gdb's first stop past the instance (its first next stops again on the instance's entry).
  const TEST_LINE_STOP* pGdbPast = nullptr;
  for (size_t i = 2; i < aGdb.size() && !pGdbPast; i++) {
    if (aGdb[i].PC >= aPiece.back().second) pGdbPast = &aGdb[i];
  }
  ASSERT_NE(nullptr, pGdbPast);
  EXPECT_EQ(STEP_Text(*pGdbPast), STEP_Text(aOurs[0]));
  std::vector<TEST_LINE_STOP> aFrom = {aGdb[1]};
  aFrom.insert(aFrom.end(), aOurs.begin(), aOurs.end());
  STEP_Compare(STEP_ReadProgram(sElf), aFrom,
               std::vector<TEST_LINE_STOP>(aGdb.begin() + 1, aGdb.end()));
}

// split_m3_O2.elf: xs64 is inlined into main in two pieces with a gap of one instruction, where
// the compiler put one of main's. The gap is the instance's: a stepi onto it stops in xs64 at
// the line the database gives there (the last statement row, xs64's), where gdb's stepi names
// main (its line table row there is the call's line).
TEST(StepOracleGap, AStepiOntoTheGapOfAnInlinedInstanceStopsInTheInstance) {
  const std::string sElf = TEST_FirmwarePath("split_m3_O2.elf");
  const std::vector<std::pair<U64, U64>> aPiece = _InlinedPieces(sElf, "xs64");
  ASSERT_EQ(2u, aPiece.size());
  const U64 Gap = aPiece[0].second;
  ASSERT_GT(aPiece[1].first, Gap);
  ASSERT_LE(aPiece[1].first - Gap, 4u);
  // The instruction before the gap, from objdump's disassembly.
  std::istringstream Dis(TEST_RunTool("arm-none-eabi-objdump -d " + sElf));
  U64 Before = 0;
  for (std::string s; std::getline(Dis, s);) {
    std::istringstream Fields(s);
    std::string sAddr;
    if (!(Fields >> sAddr) || sAddr.empty() || sAddr.back() != ':') continue;
    if (sAddr.find_first_not_of("0123456789abcdef:") != std::string::npos) continue;
    const U64 a = std::stoull(sAddr, nullptr, 16);
    if (a < Gap) Before = std::max(Before, a);
  }
  ASSERT_GE(Before, aPiece[0].first);
  char acBefore[24];
  snprintf(acBefore, sizeof(acBefore), "0x%llx", (unsigned long long)Before);
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb =
      TEST_QemuLines(sElf, std::string("break *") + acBefore + ";continue;stepi", &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  ASSERT_EQ(Gap, aGdb.back().PC) << "gdb's stepi ends on the gap";
  QProcess Ctl;
  Ctl.setWorkingDirectory(QString::fromStdString(TEST_FirmwarePath("")));
  Ctl.start(DEVICECTL_PATH, {});
  Ctl.write(QByteArray::fromStdString("open SIM-M3-256K\nload " + sElf + "\nreset\nrunto " +
                                      acBefore + "\nstepi\nquit\n"));
  Ctl.closeWriteChannel();
  ASSERT_TRUE(Ctl.waitForFinished(300 * 1000));
  QJsonObject Stop;
  for (const QByteArray& Line : Ctl.readAllStandardOutput().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(Line).object();
    if (o.value("stop").toString() == QLatin1String("stepi")) Stop = o;
  }
  ASSERT_FALSE(Stop.isEmpty());
  EXPECT_EQ(Gap, Stop.value("pc").toString().toULongLong(nullptr, 16));
  EXPECT_EQ("xs64", Stop.value("func").toString().toStdString());
  // readelf's last statement row at or below the gap: xs64's line there.
  std::istringstream Rows(TEST_RunTool("readelf --debug-dump=decodedline -W " + sElf));
  U64 RowAddr = 0;
  int RowLine = 0;
  for (std::string s; std::getline(Rows, s);) {
    std::istringstream Fields(s);
    std::vector<std::string> w;
    for (std::string t; Fields >> t;)
      w.push_back(t);
    if (w.size() < 4 || w[0] != "split.c" || w[2].rfind("0x", 0) != 0 || w.back() != "x") continue;
    const U64 a = std::stoull(w[2], nullptr, 16);
    if (a <= Gap && a >= RowAddr) RowAddr = a, RowLine = std::stoi(w[1]);
  }
  EXPECT_EQ(RowLine, Stop.value("line").toInt());
  EXPECT_NE(aGdb.back().Line, (U32)RowLine) << "gdb's line is main's call line";
}

INSTANTIATE_TEST_SUITE_P(Basic, StepOracleTest,
                         ::testing::Values(SUBJECT{"basic_m3_O0.elf", 30, 30, 40, 40},
                                           SUBJECT{"basic_m3_O2.elf", 30, 30, 18, 40}),
                         [](const ::testing::TestParamInfo<SUBJECT>& Info) {
                           std::string s = Info.param.sElf;
                           return s.substr(0, s.find('.'));
                         });

} // namespace
