// devicectl from the command line: stopping commands end with their own stop, every stop
// says why, bt shows the call stack's frame, the step out's stop conditions against
// gdb-multiarch's finish on QEMU, a lost connection, and quitting with events still queued.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "qemu_lines.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const char* const STEPOUT_ELF = "stepout_m3_O0.elf";

// One run of devicectl: its output lines as JSON objects and its exit.
struct RUN {
  std::vector<QJsonObject> aLine;
  bool Finished = false;
  int ExitCode = -1;
};

// Runs the lines (and "quit") in the firmware folder; gives up after TimeoutMs.
RUN _Run(const std::vector<std::string>& aCmd, int TimeoutMs = 120 * 1000) {
  QProcess Ctl;
  Ctl.setWorkingDirectory(QString::fromStdString(TEST_FirmwarePath("")));
  Ctl.start(DEVICECTL_PATH, {});
  std::string sIn;
  for (const std::string& s : aCmd)
    sIn += s + "\n";
  Ctl.write(QByteArray::fromStdString(sIn + "quit\n"));
  Ctl.closeWriteChannel();
  RUN r;
  r.Finished = Ctl.waitForFinished(TimeoutMs);
  if (!r.Finished) Ctl.kill(), Ctl.waitForFinished(5000);
  r.ExitCode = Ctl.exitStatus() == QProcess::NormalExit ? Ctl.exitCode() : -1;
  for (const QByteArray& Line : Ctl.readAllStandardOutput().split('\n')) {
    if (!Line.isEmpty()) r.aLine.push_back(QJsonDocument::fromJson(Line).object());
  }
  return r;
}

std::vector<QJsonObject> _Stops(const RUN& r, const char* sKind) {
  std::vector<QJsonObject> a;
  for (const QJsonObject& o : r.aLine) {
    if (o.value("stop").toString() == QLatin1String(sKind)) a.push_back(o);
  }
  return a;
}

U64 _Hex(const QJsonValue& v) {
  return v.toString().toULongLong(nullptr, 16);
}

std::string _Hex(U64 v) {
  char ac[24];
  snprintf(ac, sizeof(ac), "0x%llx", (unsigned long long)v);
  return ac;
}

// The lines up to a clean start of the firmware.
std::vector<std::string> _Start(const char* sElf) {
  return {"open SIM-M3-256K", std::string("load ") + TEST_FirmwarePath(sElf), "reset"};
}

// The instruction addresses of a function, as objdump lists them.
std::vector<U64> _InsnAddrs(const std::string& sElf, const std::string& sFunc) {
  std::istringstream Dump(
      TEST_RunTool("arm-none-eabi-objdump -d --disassemble=" + sFunc + " " + sElf));
  std::vector<U64> a;
  std::string sLine;
  while (std::getline(Dump, sLine)) {
    std::istringstream Row(sLine);
    std::string sAddr;
    if (!(Row >> sAddr) || sAddr.empty() || sAddr.back() != ':') continue;
    sAddr.pop_back();
    char* pEnd = nullptr;
    const U64 Addr = strtoull(sAddr.c_str(), &pEnd, 16);
    if (*pEnd == '\0') a.push_back(Addr);
  }
  return a;
}

U64 _SymbolAddr(const std::string& sElf, const std::string& sName) {
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
  std::string sAddr, sKind, s;
  while (Nm >> sAddr >> sKind >> s) {
    if (s == sName) return std::stoull(sAddr, nullptr, 16);
  }
  return ~0ull;
}

// Every stop line carries its reason and the reason's text.
void _ExpectReasons(const RUN& r) {
  for (const QJsonObject& o : r.aLine) {
    if (!o.contains("stop")) continue;
    EXPECT_TRUE(o.contains("reason")) << QJsonDocument(o).toJson().toStdString();
    EXPECT_FALSE(o.value("why").toString().isEmpty()) << QJsonDocument(o).toJson().toStdString();
  }
}

// A stopping command returns only after the stop of its own job: the report of a stop that
// the connection found (which may come late) does not end the next command's wait, so bt
// after a run-to shows the run-to's stop. Repeated, since that report's timing varies.
TEST(DeviceCtlTest, StoppingCommandsWaitForTheirOwnStop) {
  const std::string sElf = TEST_FirmwarePath(STEPOUT_ELF);
  const U64 Target = _SymbolAddr(sElf, "cond_ret_leaf") + 4;
  for (int i = 0; i < 20; i++) {
    SCOPED_TRACE(i);
    std::vector<std::string> aCmd = _Start(STEPOUT_ELF);
    aCmd.push_back("runto " + _Hex(Target));
    aCmd.push_back("bt");
    const RUN r = _Run(aCmd);
    ASSERT_TRUE(r.Finished);
    const auto Frame = std::find_if(r.aLine.begin(), r.aLine.end(),
                                    [](const QJsonObject& o) { return o.contains("frame"); });
    ASSERT_NE(Frame, r.aLine.end());
    EXPECT_EQ(Target, _Hex(Frame->value("pc")));
    const auto RunTo = std::find_if(r.aLine.begin(), r.aLine.end(), [](const QJsonObject& o) {
      return o.value("stop").toString() == QLatin1String("halt") && o.value("reason").toInt() == 4;
    });
    EXPECT_LT(RunTo, Frame) << "bt ran before the run-to's stop was reported";
    _ExpectReasons(r);
  }
}

// bt shows the innermost frame (the unwinder gives no more yet): PC and SP as gdb's at the
// same breakpoint, and the function.
TEST(DeviceCtlTest, BacktraceShowsTheInnermostFrameAsGdb) {
  const std::string sElf = TEST_FirmwarePath(STEPOUT_ELF);
  const U64 Target = _SymbolAddr(sElf, "cond_ret_pop") + 6;
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb =
      TEST_QemuLines(sElf, "break *" + _Hex(Target) + ";continue", &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  std::vector<std::string> aCmd = _Start(STEPOUT_ELF);
  aCmd.push_back("runto " + _Hex(Target));
  aCmd.push_back("bt");
  const RUN r = _Run(aCmd);
  std::vector<QJsonObject> aFrame;
  for (const QJsonObject& o : r.aLine) {
    if (o.contains("frame")) aFrame.push_back(o);
  }
  ASSERT_EQ(1u, aFrame.size());
  EXPECT_EQ(0, aFrame[0].value("frame").toInt());
  EXPECT_EQ(aGdb.back().PC, _Hex(aFrame[0].value("pc")));
  EXPECT_EQ(aGdb.back().SP, _Hex(aFrame[0].value("sp")));
  EXPECT_EQ("cond_ret_pop", aFrame[0].value("function").toString().toStdString());
  EXPECT_EQ(aGdb.back().Line, (U32)aFrame[0].value("line").toInt());
}

// Step out from every instruction of the two functions with a conditional return, on their
// first calls, which take the long way: a return that is not taken is stepped over, and the
// step ends where gdb's finish does, as a completed step out.
TEST(DeviceCtlTest, FinishPassesConditionalReturnsNotTakenAsGdb) {
  const std::string sElf = TEST_FirmwarePath(STEPOUT_ELF);
  std::vector<U64> aAddr = _InsnAddrs(sElf, "cond_ret_pop");
  const std::vector<U64> aLeaf = _InsnAddrs(sElf, "cond_ret_leaf");
  aAddr.insert(aAddr.end(), aLeaf.begin(), aLeaf.end());
  ASSERT_EQ(12u, aAddr.size());
  std::vector<std::string> aCmd = {"open SIM-M3-256K", "load " + sElf};
  std::vector<U64> aGdbPC;
  for (U64 Addr : aAddr) {
    std::string sWhy;
    const std::vector<TEST_LINE_STOP> aGdb =
        TEST_QemuLines(sElf, "break *" + _Hex(Addr) + ";continue;finish", &sWhy);
    if (aGdb.empty()) GTEST_SKIP() << sWhy;
    ASSERT_EQ(3u, aGdb.size()) << _Hex(Addr);
    ASSERT_EQ(Addr, aGdb[1].PC);
    aGdbPC.push_back(aGdb[2].PC);
    aCmd.insert(aCmd.end(), {"reset", "runto " + _Hex(Addr), "finish"});
  }
  const RUN r = _Run(aCmd);
  const std::vector<QJsonObject> aFinish = _Stops(r, "finish");
  ASSERT_EQ(aAddr.size(), aFinish.size());
  for (size_t i = 0; i < aAddr.size(); i++) {
    SCOPED_TRACE("finish from " + _Hex(aAddr[i]));
    EXPECT_EQ(aGdbPC[i], _Hex(aFinish[i].value("pc")));
    EXPECT_EQ(9, aFinish[i].value("reason").toInt());
  }
  _ExpectReasons(r);
}

// A step out after a halt in a loop that never returns ends at its instruction limit and
// says so: a log line, and a stop reason other than a completed step out.
TEST(DeviceCtlTest, FinishThatMeetsNoReturnSaysSo) {
  std::vector<std::string> aCmd = _Start(STEPOUT_ELF);
  for (const char* s : {"runto spin", "go", "halt", "finish"})
    aCmd.push_back(s);
  const RUN r = _Run(aCmd);
  const std::vector<QJsonObject> aFinish = _Stops(r, "finish");
  ASSERT_EQ(1u, aFinish.size());
  EXPECT_EQ(11, aFinish[0].value("reason").toInt());
  EXPECT_EQ("a step out ended at its instruction limit, not at a return",
            aFinish[0].value("why").toString().toStdString());
  const auto Said = std::count_if(r.aLine.begin(), r.aLine.end(), [](const QJsonObject& o) {
    return o.value("log").toString().startsWith(
        QLatin1String("Step out: no return within 1000 instructions"));
  });
  EXPECT_EQ(1, Said);
  _ExpectReasons(r);
}

// After a lost connection the device is disconnected at once: the next step and reset fail
// at once instead of waiting for their time-outs, the loss is reported and logged once.
TEST(DeviceCtlTest, LostConnectionFailsTheNextCommandsAtOnce) {
  std::vector<std::string> aCmd = _Start(STEPOUT_ELF);
  for (const char* s : {"lose", "test-lost", "test-lost", "stepi", "reset", "stepi"})
    aCmd.push_back(s);
  const RUN r = _Run(aCmd, 15000);
  ASSERT_TRUE(r.Finished) << "a command waited for its time-out";
  int Lost = 0, Said = 0;
  std::vector<std::string> aFailed;
  for (const QJsonObject& o : r.aLine) {
    Lost += o.value("event").toString() == QLatin1String("ConnectionLost");
    Said += o.value("log").toString().startsWith(QLatin1String("Invalid connection status"));
    const std::string sJob = o.value("completion").toString().toStdString();
    if (sJob.rfind("JT_", 0) == 0 && o.value("status").toInt() == 1) aFailed.push_back(sJob);
  }
  EXPECT_EQ(1, Lost);
  EXPECT_EQ(1, Said);
  EXPECT_EQ(aFailed, (std::vector<std::string>{"JT_STEP_INST", "JT_RESET", "JT_STEP_INST"}));
}

// Quitting while completions are still queued (a connection just scheduled) leaves cleanly:
// the completions die with the device instead of reaching the listeners after it.
TEST(DeviceCtlTest, QuitWithCompletionsQueuedExitsCleanly) {
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    const RUN a = _Run({"connect SIM-M3-256K 1"});
    ASSERT_TRUE(a.Finished);
    EXPECT_EQ(0, a.ExitCode);
    const RUN b = _Run({"connect SIM-M3-256K 1", "disconnect"});
    ASSERT_TRUE(b.Finished);
    EXPECT_EQ(0, b.ExitCode);
  }
}

} // namespace
