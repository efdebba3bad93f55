// devicectl from the command line: stopping commands end with their own stop, every stop
// says why, bt shows every frame of the call stack as gdb-multiarch's backtrace on QEMU does,
// the step out's stop conditions against gdb's finish, a lost connection, and quitting with
// events still queued.
#include <algorithm>
#include <functional>
#include <map>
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

// bt's frame 0: PC and SP as gdb's at the same breakpoint, and the function.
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
  ASSERT_GE(aFrame.size(), 1u);
  EXPECT_EQ(0, aFrame[0].value("frame").toInt());
  EXPECT_EQ(aGdb.back().PC, _Hex(aFrame[0].value("pc")));
  EXPECT_EQ(aGdb.back().SP, _Hex(aFrame[0].value("sp")));
  EXPECT_EQ("cond_ret_pop", aFrame[0].value("function").toString().toStdString());
  EXPECT_EQ(aGdb.back().Line, (U32)aFrame[0].value("line").toInt());
}

// ---- bt against gdb's backtrace ----

std::string _FrameText(const TEST_BT_FRAME& f) {
  return f.sFunc + " " + f.sFile + ":" + std::to_string(f.Line) + " " + _Hex(f.PC);
}

// The ELF function symbols: value (with the Thumb bit) and size, by name.
using BT_SYMS = std::map<std::string, std::pair<U64, U64>>;

// Where our backtrace deliberately differs from gdb's: a frame of ours that is not gdb's frame
// of the same number. The first row whose condition holds lets it go, and with Rest every
// frame of ours after it; else the comparison goes on with the next frame of both.
using BT = std::vector<TEST_BT_FRAME>;
struct BT_DIFFERENCE {
  const char* sWhat;
  bool Rest;
  std::function<bool(const BT_SYMS& Sym, const BT& Ours, const BT& Gdb, size_t i)> Applies;
};
// clang-format off
const BT_DIFFERENCE _aBtDifference[] = {
  {"gdb's backtrace ends at main (its backtrace past-main is off by default); ours goes on to "
   "the start-up code that called main", true,
   [](const BT_SYMS&, const BT& Ours, const BT& Gdb, size_t i) {
     return i == Gdb.size() && i > 0 && Gdb.back().sFunc == "main" && Ours[i - 1].sFunc == "main";
   }},
  {"at the first address of a function without debug information, gdb names the function "
   "before it when that one's symbol value (with the Thumb bit) plus its size reaches it; we "
   "clear the Thumb bit first, so the range ends before the address", false,
   [](const BT_SYMS& Sym, const BT& Ours, const BT& Gdb, size_t i) {
     if (i >= Gdb.size() || Ours[i].PC != Gdb[i].PC || Ours[i].Line != Gdb[i].Line ||
         !Sym.count(Ours[i].sFunc) || !Sym.count(Gdb[i].sFunc)) {
       return false;
     }
     const auto& o = Sym.at(Ours[i].sFunc);
     const auto& g = Sym.at(Gdb[i].sFunc);
     return (o.first & ~1ull) == Ours[i].PC && (g.first & 1) && g.first + g.second == Ours[i].PC + 1;
   }},
};
// clang-format on

// One backtrace of ours, as bt printed it.
std::vector<TEST_BT_FRAME> _BtFrames(const std::vector<QJsonObject>& aLine) {
  std::vector<TEST_BT_FRAME> a;
  for (const QJsonObject& o : aLine) {
    const QString sFile = o.value("file").toString();
    a.push_back({o.contains("function") ? o.value("function").toString().toStdString() : "??",
                 sFile.isEmpty() ? "??" : sFile.mid(sFile.lastIndexOf('/') + 1).toStdString(),
                 (U32)o.value("line").toInt(), _Hex(o.value("pc"))});
  }
  return a;
}

// The function symbols of the ELF symbol table.
BT_SYMS _Functions(const std::string& sElf) {
  std::istringstream Syms(TEST_RunTool("arm-none-eabi-readelf -sW " + sElf));
  BT_SYMS m;
  std::string sLine;
  while (std::getline(Syms, sLine)) {
    std::istringstream Row(sLine);
    std::string sNum, sValue, sSize, sType, sBind, sVis, sNdx, sName;
    if (Row >> sNum >> sValue >> sSize >> sType >> sBind >> sVis >> sNdx >> sName &&
        sType == "FUNC") {
      m[sName] = {std::stoull(sValue, nullptr, 16), std::stoull(sSize, nullptr, 0)};
    }
  }
  return m;
}

// Their names, Last (where the program stays) last.
std::vector<std::string> _Names(const BT_SYMS& Sym, const char* sLast) {
  std::vector<std::string> a;
  for (const auto& e : Sym) {
    if (sLast == nullptr || e.first != sLast) a.push_back(e.first);
  }
  if (sLast != nullptr) a.push_back(sLast);
  return a;
}

struct BT_SUBJECT {
  const char* sElf;
  const char* sLast; // the function the program stays in; null: it ends at test_done
};
void PrintTo(const BT_SUBJECT& s, std::ostream* pOut) {
  *pOut << s.sElf;
}

class BacktraceOracleTest : public ::testing::TestWithParam<BT_SUBJECT> {};

// gdb shows the exception frame the core stacked as a frame of its own ("<signal handler
// called>", no function, its PC the exception return value) between a handler and the code it
// interrupted; our call stack goes from the handler straight to the interrupted frame.
void _DropSignalFrames(std::vector<TEST_BACKTRACE>* paBt) {
  for (TEST_BACKTRACE& Bt : *paBt) {
    std::vector<TEST_BT_FRAME>& a = Bt.aFrame;
    a.erase(std::remove_if(a.begin(), a.end(),
                           [](const TEST_BT_FRAME& f) {
                             return f.sFunc == "??" && f.PC >= 0xFFFFFFE0u && f.PC <= 0xFFFFFFFFu;
                           }),
            a.end());
  }
}

// At the first stop of a breakpoint on each function of the stepping fixtures (gdb's tbreak,
// past the prologue), bt's frames equal gdb's backtrace frame for frame: function, file:line
// and PC; a frame of ours that gdb does not show is let go by a row of the table above.
TEST_P(BacktraceOracleTest, EveryFrameEqualsGdbsBacktraceAtEveryFunction) {
  const std::string sElf = TEST_FirmwarePath(GetParam().sElf);
  const BT_SYMS Sym = _Functions(sElf);
  std::string sWhy;
  std::vector<TEST_BACKTRACE> aGdb =
      TEST_QemuBacktraces(sElf, _Names(Sym, GetParam().sLast), &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  _DropSignalFrames(&aGdb);
  std::vector<std::string> aCmd = _Start(GetParam().sElf);
  for (const TEST_BACKTRACE& Bt : aGdb) {
    aCmd.push_back("runto " + _Hex(Bt.PC));
    aCmd.push_back("bt");
  }
  const RUN r = _Run(aCmd, 300 * 1000);
  ASSERT_TRUE(r.Finished);
  std::vector<std::vector<TEST_BT_FRAME>> aOurs;
  std::vector<QJsonObject> aFrame;
  for (const QJsonObject& o : r.aLine) {
    if (o.contains("frame")) aFrame.push_back(o);
    if (o.value("event").toString() != QLatin1String("BacktraceEnd")) continue;
    EXPECT_EQ((int)aFrame.size(), o.value("frames").toInt());
    aOurs.push_back(_BtFrames(aFrame));
    aFrame.clear();
  }
  ASSERT_EQ(aGdb.size(), aOurs.size());
  for (size_t n = 0; n < aGdb.size(); n++) {
    const std::vector<TEST_BT_FRAME>& Gdb = aGdb[n].aFrame;
    const std::vector<TEST_BT_FRAME>& Ours = aOurs[n];
    SCOPED_TRACE("stop at " + _Hex(aGdb[n].PC));
    ASSERT_FALSE(Ours.empty());
    EXPECT_EQ(aGdb[n].PC, Ours[0].PC);
    for (size_t i = 0; i < std::max(Ours.size(), Gdb.size()); i++) {
      if (i < Ours.size() && i < Gdb.size() && Ours[i].sFunc == Gdb[i].sFunc &&
          Ours[i].sFile == Gdb[i].sFile && Ours[i].Line == Gdb[i].Line && Ours[i].PC == Gdb[i].PC) {
        continue;
      }
      ASSERT_LT(i, Ours.size()) << "gdb's frame " << i << " " << _FrameText(Gdb[i])
                                << " is missing";
      const BT_DIFFERENCE* pRow = nullptr;
      for (const BT_DIFFERENCE& d : _aBtDifference) {
        if (pRow == nullptr && d.Applies(Sym, Ours, Gdb, i)) pRow = &d;
      }
      ASSERT_NE(nullptr, pRow) << "frame " << i << ": ours " << _FrameText(Ours[i]) << ", gdb "
                               << (i < Gdb.size() ? _FrameText(Gdb[i]) : std::string("none"));
      printf("  %s: ours %s\n", pRow->sWhat, _FrameText(Ours[i]).c_str());
      if (pRow->Rest) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stepping, BacktraceOracleTest,
                         ::testing::Values(BT_SUBJECT{"basic_m3_O0.elf", nullptr},
                                           BT_SUBJECT{"basic_m3_O2.elf", nullptr},
                                           BT_SUBJECT{"stepping_m3_O0.elf", nullptr},
                                           BT_SUBJECT{STEPOUT_ELF, "spin"},
                                           BT_SUBJECT{"irqs_m3_O0.elf", nullptr}),
                         [](const ::testing::TestParamInfo<BT_SUBJECT>& Info) {
                           std::string s = Info.param.sElf;
                           return s.substr(0, s.find('.'));
                         });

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
