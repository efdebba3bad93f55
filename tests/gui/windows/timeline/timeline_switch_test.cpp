// The split addresses of the call-level reconstruction: the user's context-switch symbols over
// rtos_m3_O1.elf, with arm-none-eabi-nm's addresses as the oracle, and the two plug-in
// sources as doubles (a native plug-in's 80-byte block and an RTOS script's list).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "core/hostif.h"
#include "core/log.h"
#include "core/yfile.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "script/ctxswitch.h"
#include "symbols/symdb.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tools/exprctl/exprtarget.h"

namespace {

// Every symbol of nm with its address.
std::map<QString, U64> _Nm(const QString& Elf) {
  QProcess Nm;
  Nm.start(ARM_NM, {Elf});
  std::map<QString, U64> m;
  // If nm does not start or takes longer than 30 s the map is empty, and the rtos_switch check in
  // SetUpTestSuite then fails the suite.
  if (!Nm.waitForFinished(30000)) return m;
  for (const QString& Line : QString::fromUtf8(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList f = Line.split(' ', Qt::SkipEmptyParts);
    // Only lines of three fields (address, type, name) count; an undefined symbol has no address
    // and is passed over. A name listed twice keeps the address of its last line.
    if (f.size() == 3) m[f[2]] = f[0].toULongLong(nullptr, 16);
  }
  return m;
}

// The native plug-in double: a result and the U32 words of its block.
int g_NativeCalls;
int g_NativeResult;
std::vector<U32> g_NativeWords;
int _NativeInfo(void* pBlock) {
  g_NativeCalls++;
  // The copy is limited to the size of the block, so a longer test row cannot write past it. The
  // row with count 1000 has 21 words: the count and the addresses 1 to 19 are copied, 20 is not.
  const size_t n = std::min<size_t>(g_NativeWords.size(), TIMELINE_SWITCH_INFO_SIZE / 4);
  memcpy(pBlock, g_NativeWords.data(), n * 4);
  return g_NativeResult;
}
// The native source is a lookup that returns the plug-in's function, while the script source is
// itself the function that fills the list. g_NativeCalls therefore counts calls of _NativeInfo,
// not lookups.
TIMELINE_SWITCH_INFO_FUNC* _NativeSource() {
  return _NativeInfo;
}

// The RTOS script double.
int g_ScriptCalls;
int g_ScriptResult;
QList<U64> g_ScriptAddrs;
int _ScriptSource(QList<U64>* pAddrs) {
  g_ScriptCalls++;
  *pAddrs = g_ScriptAddrs;
  // The list is filled even when the result reports a failure, so the failing-script row shows
  // that the result decides, not an empty list.
  return g_ScriptResult;
}

// As a vector, a counted array is compared in length, order and content by one EXPECT_EQ. n must
// not exceed the array behind p.
std::vector<U64> _List(U32 n, const U64* p) {
  return std::vector<U64>(p, p + n);
}

// Opens the firmware once for the suite and shares nm's addresses between the tests. The switch
// symbols and both plug-in sources outlive a single test, so TearDown clears them; a leftover
// symbol that resolves would keep the next test's plug-ins from being asked.
class ContextSwitchAddrsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_Elf = QString::fromStdString(TEST_FirmwarePath("rtos_m3_O1.elf"));
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), s_Elf, &Why))
        << Why.toStdString();
    s_Nm = _Nm(s_Elf);
    ASSERT_TRUE(s_Nm.count("rtos_switch"));
  }
  static void TearDownTestSuite() { ELF_Close(); }
  void TearDown() override {
    CTXSWITCH_Clear();
    TIMELINE_SetNativeSwitchSource(nullptr);
    TIMELINE_SetScriptSwitchSource(nullptr);
  }
  static QString s_Elf;
  static std::map<QString, U64> s_Nm;
};
QString ContextSwitchAddrsTest::s_Elf;
std::map<QString, U64> ContextSwitchAddrsTest::s_Nm;

} // namespace

TEST_F(ContextSwitchAddrsTest, AddressesFromSymbolsAndPlugins) {
  const U64 Switch = s_Nm.at("rtos_switch");
  const U64 Ticks = s_Nm.at("rtos_ticks");
  // One more than the limit, written as decimal text: "8192" to "8292". The expected list ends at
  // 0x2063, so the last text must have no effect.
  QStringList Hundred;
  for (int i = 0; i < 101; i++)
    Hundred << QString::number(0x2000 + i);
  std::vector<U64> FirstHundred;
  for (int i = 0; i < 100; i++)
    FirstHundred.push_back(0x2000 + i);
  // 150 addresses from 0x8000 on, of which the provider should keep 0x8000 to 0x8063.
  QList<U64> ScriptMany;
  std::vector<U64> ScriptFirstHundred;
  for (int i = 0; i < 150; i++) {
    ScriptMany << 0x8000 + (U64)i;
    if (i < 100) ScriptFirstHundred.push_back(0x8000 + (U64)i);
  }
  // A function's name is expected in Func, a number or a variable's address in Other, and plug-in
  // addresses in Func. One text that resolves is enough to keep both plug-ins out; they are asked
  // only if none does. Number texts follow C prefixes, so "010" is 8, while "12abc" is not taken
  // as 12 and a value too large for 64 bits is skipped.
  const struct {
    const char* sName;
    QStringList Symbols;
    bool Native;            // a native plug-in is loaded
    int NativeResult;       // its answer
    std::vector<U32> Block; // its block's words: count, addresses
    bool Script;            // an RTOS script is loaded
    int ScriptResult;       // its answer
    QList<U64> ScriptAddrs; // its list
    std::vector<U64> Func;  // expected FuncAddrs
    std::vector<U64> Other; // expected OtherAddrs
    bool PluginsAsked;      // expected
  } aCases[] = {
      // clang-format off
      {"a number and a function name; the plug-ins are not asked",
       {"0x1000", "rtos_switch"}, true, 0, {3, 0x11, 0x22, 0x33}, true, 0, {0x44, 0x55, 0x66},
       {Switch}, {0x1000}, false},
      {"octal, decimal and a variable's address",
       {"010", "4096", "rtos_ticks"}, false, 0, {}, false, 0, {},
       {}, {8, 4096, Ticks}, false},
      {"the script's three replace the native three",
       {}, true, 0, {3, 0x11, 0x22, 0x33}, true, 0, {0x44, 0x55, 0x66},
       {0x44, 0x55, 0x66}, {}, true},
      {"the native three without a script",
       {}, true, 0, {3, 0x11, 0x22, 0x33}, false, 0, {},
       {0x11, 0x22, 0x33}, {}, true},
      {"a native result other than 0 leaves the list empty",
       {}, true, 1, {3, 0x11, 0x22, 0x33}, false, 0, {},
       {}, {}, true},
      {"a failing script keeps the native answer",
       {}, true, 0, {2, 0x11, 0x22}, true, -1, {0x44},
       {0x11, 0x22}, {}, true},
      {"a native count beyond the block is cut to 19",
       {}, true, 0, {1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       false, 0, {},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}, true},
      {"a script's list is cut at 100",
       {}, false, 0, {}, true, 0, ScriptMany,
       ScriptFirstHundred, {}, true},
      {"the 101st number is dropped",
       Hundred, false, 0, {}, false, 0, {},
       {}, FirstHundred, false},
      {"texts that are neither number nor symbol are skipped",
       {"no_such_symbol", "0x1FFFFFFFFFFFFFFFF", "rtos_switch"}, false, 0, {}, true, 0, {0x44},
       {Switch}, {}, false},
      {"nothing resolves: the plug-ins are asked",
       {"no_such_symbol", "12abc"}, false, 0, {}, true, 0, {0x44},
       {0x44}, {}, true},
      // clang-format on
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    // Symbols of the row before would otherwise still resolve and hide the plug-ins' answers.
    CTXSWITCH_Clear();
    for (const QString& s : c.Symbols)
      CTXSWITCH_Add(s);
    g_NativeCalls = g_ScriptCalls = 0;
    g_NativeResult = c.NativeResult;
    g_NativeWords = c.Block;
    g_ScriptResult = c.ScriptResult;
    g_ScriptAddrs = c.ScriptAddrs;
    // Both sources are set in each row, with nullptr for a plug-in that is not loaded, so none
    // carries over from the row before.
    TIMELINE_SetNativeSwitchSource(c.Native ? _NativeSource : nullptr);
    TIMELINE_SetScriptSwitchSource(c.Script ? _ScriptSource : nullptr);
    TIMELINE_SPLIT_ADDRS Rec;
    memset(&Rec, 0xA5, sizeof(Rec)); // the provider zeroes what it does not fill
    // The result is 0 even where both lists stay empty: a plug-in that fails does not make the
    // provider fail.
    ASSERT_EQ(TIMELINE_GetContextSwitchAddrs(&Rec), 0);
    EXPECT_EQ(_List(Rec.NumFuncAddrs, Rec.FuncAddrs), c.Func);
    EXPECT_EQ(_List(Rec.NumOtherAddrs, Rec.OtherAddrs), c.Other);
    // The entries behind the count must be zero up to the end of the list. ASSERT stops at the
    // first wrong one instead of reporting up to a hundred.
    for (U32 i = Rec.NumFuncAddrs; i < TIMELINE_MAX_SPLIT_ADDRS; i++)
      ASSERT_EQ(Rec.FuncAddrs[i], 0u) << i;
    for (U32 i = Rec.NumOtherAddrs; i < TIMELINE_MAX_SPLIT_ADDRS; i++)
      ASSERT_EQ(Rec.OtherAddrs[i], 0u) << i;
    // Each loaded source is called exactly once per query, or not at all if a symbol resolved. In
    // the row where the script replaces the native three, both counters must be 1: the native
    // plug-in is asked although its answer is dropped.
    EXPECT_EQ(g_NativeCalls, c.PluginsAsked && c.Native ? 1 : 0);
    EXPECT_EQ(g_ScriptCalls, c.PluginsAsked && c.Script ? 1 : 0);
  }
  EXPECT_EQ(TIMELINE_GetContextSwitchAddrs(nullptr), -1);
}

TEST_F(ContextSwitchAddrsTest, ProviderOfTheReconstruction) {
  // The provider has the reconstruction's signature and is asked while both lists are empty.
  TIMELINE_SPLIT_PROVIDER* pf = TIMELINE_GetContextSwitchAddrs;
  CTXSWITCH_Add("rtos_switch");
  TIMELINE_SPLIT_ADDRS Rec = {};
  ASSERT_EQ(pf(&Rec), 0);
  ASSERT_EQ(Rec.NumFuncAddrs, 1u);
  EXPECT_EQ(Rec.FuncAddrs[0], s_Nm.at("rtos_switch"));
}

TEST_F(ContextSwitchAddrsTest, NativeAnswerGoesToTheLogFile) {
  QTemporaryDir Dir;
  CMD_LINE_PARAS Paras;
  Paras.sLogFile = Dir.path() + "/app.log";
  Paras.sLogInterval = "0";
  APP_SetCmdLine(Paras);
  LOG_Reset();
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath()));
  TIMELINE_SetNativeSwitchSource(_NativeSource);
  // No switch symbol is set here, so each query reaches the native plug-in. The failing result -3
  // must be logged just like 0, and the provider still returns 0.
  for (int Result : {0, -3}) {
    g_NativeResult = Result;
    g_NativeWords = {1, 0x11};
    TIMELINE_SPLIT_ADDRS Rec;
    ASSERT_EQ(TIMELINE_GetContextSwitchAddrs(&Rec), 0);
  }
  // The log is closed before it is read back, and the command line is reset so that later tests do
  // not log into the temporary directory, which is removed when Dir goes out of scope.
  LOG_Close();
  APP_SetCmdLine(CMD_LINE_PARAS());
  LOG_Reset();
  QFile Log(Paras.sLogFile);
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(Log.readAll());
  // The log capitalises the first letter of every line.
  const int First = Text.indexOf("PfGetContextSwitchInfo returns 0\n");
  EXPECT_GE(First, 0) << Text.toStdString();
  // Comparing the two positions also checks the order of the lines: the answer 0 was given first.
  EXPECT_GT(Text.indexOf("PfGetContextSwitchInfo returns -3\n"), First) << Text.toStdString();
}
