// Plug-in scripts without a target: loading, the plug-in functions and their result
// conversions, the three kinds, the host class base, the manager's registry and error lines,
// the argument errors of the host objects, the instruction override table, the time limit and
// the engine lock against the decoder hooks. Log lines are read back from the log file.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <functional>

#include "core/coreplugin.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptClass.h"
#include "plugins/CJavaScriptManager.h"
#include "tests/plugins/plugin_test_log.h"
#include "tests/support/test_app.h"

namespace {

// Lists of texts compared and shown as lines.
std::string _J(const QStringList& Lines) {
  return Lines.join('\n').toStdString();
}

bool _AnyLineHas(const QStringList& Lines, const QString& Part) {
  for (const QString& Line : Lines) {
    if (Line.contains(Part)) return true;
  }
  return false;
}

class PluginScriptTest : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("plugins_test"); // the folder's window tests need widgets
    ASSERT_TRUE(m_Log.IsOpen());
    CJavaScriptManager::SetEngine(nullptr);
    SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
  }
  void TearDown() override {
    CJavaScriptManager::GetInstance()->UnloadAll();
    CAbortableJSContext::SetClock(nullptr);
    SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
  }
  // Writes a script file of the test's folder.
  QString Write(const QString& Name, const QString& Text) {
    const QString Path = m_Dir.filePath(Name);
    QFile File(Path);
    if (File.open(QIODevice::WriteOnly)) File.write(Text.toUtf8());
    return Path;
  }
  // Loads the text as a script of the kind: the script, or null.
  CJavaScript* Load(int Type, const QString& Name, const QString& Text) {
    const QString Path = Write(Name, Text);
    if (Manager()->LoadScript(Type, Path) != 0) return nullptr;
    return Manager()->GetScript(Path);
  }
  static CJavaScriptManager* Manager() { return CJavaScriptManager::GetInstance(); }

  QTemporaryDir m_Dir;
  CPluginTestLog m_Log;
};

// The script text of an RTOS script whose update gives Result.
QString _RtosReturning(const QString& Result) {
  return "function init() {}\nfunction update() { return " + Result + "; }\n";
}

} // namespace

// Loading: an empty file, a missing one, a syntax error and a second load of a held path.
TEST_F(PluginScriptTest, LoadingEdgeCases) {
  const struct {
    const char* sWhat;
    const char* sText; // null: no file
    int Result;        // of LoadScript
    const char* sLogged;
  } aRows[] = {
      {"empty file", "", -1, "failed to read script file contents or script file is empty"},
      {"no file", nullptr, -1, "failed to read script file contents or script file is empty"},
      {"syntax error", "function init( {\n", -1, "expected an identifier"},
      {"loads", "function init() {}\n", 0, nullptr},
  };
  int n = 0;
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    const QString Name = QString("load%1.js").arg(n++);
    const QString Path = Row.sText != nullptr ? Write(Name, Row.sText) : m_Dir.filePath(Name);
    m_Log.NewLines();
    EXPECT_EQ(Manager()->LoadScript(JS_TYPE_RTOS, Path), Row.Result);
    const QStringList Lines = m_Log.NewLines();
    if (Row.sLogged != nullptr) {
      EXPECT_TRUE(_AnyLineHas(Lines, Row.sLogged)) << _J(Lines);
      EXPECT_TRUE(_AnyLineHas(Lines, Path)) << Lines.join("\n").toStdString();
    }
    EXPECT_EQ(Manager()->GetScript(Path) != nullptr, Row.Result == 0);
  }
  // A second load of a held path fails at once and keeps the loaded script.
  const QString Held = m_Dir.filePath("load3.js");
  CJavaScript* pHeld = Manager()->GetScript(Held);
  ASSERT_NE(pHeld, nullptr);
  EXPECT_EQ(Manager()->LoadScript(JS_TYPE_SMART_VIEW, Held), -1);
  EXPECT_EQ(Manager()->GetScript(Held), pHeld);
}

// The plug-in functions a script defines; a call of one it does not define is -2; a throwing
// function is -1 with the error's message; each result conversion.
TEST_F(PluginScriptTest, CallsAndResultConversions) {
  const struct {
    const char* sResult; // what update returns
    int Result;          // of CallFunction
    QVariant Expected;
    const char* sLogged; // null: nothing
  } aRows[] = {
      {"[\"a\", \"b\"]", 0, QStringList({"a", "b"}), nullptr},
      {"[\"r\" + 1, 2]", 0, QStringList({"r1", "2"}), nullptr},
      {"[1, 2, 4294967295]", 0, QVariantList({1u, 2u, 4294967295u}), nullptr},
      {"5", 0, 5.0, nullptr},
      {"\"text\"", 0, QString("text"), nullptr},
      {"\"te\" + \"xt\"", 0, QString("text"), nullptr},
      {"true", 0, QVariant(), nullptr},
      {"undefined", 0, QVariant(), nullptr},
      {"null", 0, QVariant(), nullptr},
      {"{a: 1}", -1, QVariant(), "array argument expected"},
      {"notDefined.x", -1, QVariant(), "can't convert undefined to an object"},
      {"(function() { var f; f(); })()", -1, QVariant(), "not a function object"},
  };
  int n = 0;
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sResult);
    CJavaScript* pScript =
        Load(JS_TYPE_RTOS, QString("conv%1.js").arg(n++), _RtosReturning(Row.sResult));
    ASSERT_NE(pScript, nullptr) << _J(m_Log.NewLines());
    EXPECT_TRUE(pScript->IsDefined(PLUGIN_FUNC_RTOS_INIT));
    EXPECT_TRUE(pScript->IsDefined(PLUGIN_FUNC_RTOS_UPDATE));
    EXPECT_FALSE(pScript->IsDefined(PLUGIN_FUNC_RTOS_GETREGS));
    m_Log.NewLines();
    QVariant Result = QStringLiteral("stale");
    EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Result), Row.Result);
    EXPECT_EQ(Result, Row.Expected);
    const QStringList Lines = m_Log.NewLines();
    if (Row.sLogged != nullptr)
      EXPECT_TRUE(_AnyLineHas(Lines, Row.sLogged)) << Lines.join("\n").toStdString();
    else
      EXPECT_TRUE(Lines.isEmpty()) << Lines.join("\n").toStdString();
    Manager()->UnloadScript(pScript);
  }
  // init without update.
  CJavaScript* pScript = Load(JS_TYPE_RTOS, "initonly.js", "function init() { return 1; }\n");
  ASSERT_NE(pScript, nullptr);
  EXPECT_TRUE(pScript->IsDefined(PLUGIN_FUNC_RTOS_INIT));
  EXPECT_FALSE(pScript->IsDefined(PLUGIN_FUNC_RTOS_UPDATE));
  QVariant Result = QStringLiteral("kept");
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Result), -2);
  EXPECT_EQ(Result, QVariant(QStringLiteral("kept")));
  EXPECT_EQ(pScript->CallInit(), 0);
  // Ids outside the kind's range have no call; names of the table.
  ESCompletion C{};
  EXPECT_EQ(pScript->EvalFunction(PLUGIN_FUNC_SV_GETPAGES, {}, &C), -2);
  EXPECT_EQ(CJavaScript::GetFuncName(PLUGIN_FUNC_RTOS_SETACTIVETASK), "Threads.setActiveTask");
  EXPECT_EQ(CJavaScript::GetFuncName(9), QString());
  EXPECT_EQ(CJavaScript::MakeCallText(PLUGIN_FUNC_SV_GETFIRSTROW, {"\"p\"", "1"}),
            "getFirstRow(\"p\",1)\n");
  // Globals persist between calls.
  CJavaScript* pCounter = Load(JS_TYPE_SMART_VIEW, "counter.js",
                               "var n = 0;\nfunction init() {}\nfunction getName() { return "
                               "'c'; }\nfunction getPages() { n++; return ['p' + n]; }\n"
                               "function getColHeaders(p) { return [p]; }\n"
                               "function getFirstRow(p) {}\nfunction getNextRow(p) {}\n"
                               "function onTargetChanged() {}\n");
  ASSERT_NE(pCounter, nullptr);
  auto* pView = static_cast<CJavaScriptSmartView*>(pCounter);
  EXPECT_EQ(pView->GetPages(), QStringList({"p1"}));
  EXPECT_EQ(pView->Refresh(), 0);
  EXPECT_EQ(pView->GetPages(), QStringList({"p2"}));
  EXPECT_EQ(pCounter->GetName(), "c");
}

namespace {
std::atomic<I64> g_Now{0};    // the test clock, in milliseconds
std::atomic<int> g_Checks{0}; // its reads
I64 _TickingClock() {
  g_Checks++;
  return g_Now++;
}
} // namespace

// The heap limit of the per-user setting: a plug-in function that builds objects without end fails
// with "out of memory" reported for its script, and the session goes on: the same script's
// next call and another script's calls work.
TEST_F(PluginScriptTest, HeapLimitStopsARunawayFunction) {
  EXPECT_EQ(JS_GetHeapLimitMB(), 512u); // the default
  JS_SetHeapLimitMB(4);
  CJavaScript* pScript = Load(JS_TYPE_RTOS, "hungry.js",
                              "function init() { var a = []; for (;;) a.push({n: a.length}); }\n"
                              "function update() { return 5; }\n");
  ASSERT_NE(pScript, nullptr) << _J(m_Log.NewLines());
  m_Log.NewLines();
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_INIT, {}), -1);
  const QStringList Lines = m_Log.NewLines();
  EXPECT_TRUE(_AnyLineHas(Lines, "ungry.js:1:out of memory")) << _J(Lines);
  EXPECT_LE(pScript->GetContext()->heapBytes(), size_t(4) << 20);
  QVariant Result;
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Result), 0);
  EXPECT_EQ(Result, QVariant(5.0));
  Manager()->UnloadScript(pScript);
  CJavaScript* pOther =
      Load(JS_TYPE_RTOS, "other.js",
           "function init() {}\nfunction update() { var a = [];"
           " for (var i = 0; i < 1000; i++) a.push({i: i}); return a.length; }\n");
  ASSERT_NE(pOther, nullptr) << _J(m_Log.NewLines());
  EXPECT_EQ(pOther->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Result), 0);
  EXPECT_EQ(Result, QVariant(1000.0));
  JS_SetHeapLimitMB(JS_DEFAULT_HEAP_LIMIT_MB);
}

// The time limit read at every check: at 100 ms a function looping forever stops after 101
// checks (1 ms each) and its call succeeds; at 0 a long loop runs to its own end.
TEST_F(PluginScriptTest, TimeLimit) {
  CJavaScript* pScript = Load(JS_TYPE_RTOS, "loop.js",
                              "function init() { for (;;) {} }\nfunction update() { var s = 0; "
                              "for (var i = 0; i < 100000; i++) s += i; return s; }\n");
  ASSERT_NE(pScript, nullptr);
  CAbortableJSContext::SetClock(&_TickingClock);
  SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 100);
  g_Checks = 0;
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_INIT, {}), 0);
  // One read sets the start time, then one per check: the 101st check stops the function, and
  // the program's own run checks once more on the way out.
  EXPECT_GE(g_Checks.load(), 1 + 101);
  EXPECT_LE(g_Checks.load(), 1 + 101 + 1);
  SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
  QVariant Result;
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Result), 0);
  EXPECT_EQ(Result, QVariant(4999950000.0));
}

// The kinds: one RTOS and one disassembly script at a time; the smart view's mandatory
// functions and pages; the page name passed as a string literal.
TEST_F(PluginScriptTest, KindsEdgeCases) {
  CJavaScript* pFirst = Load(JS_TYPE_RTOS, "rtos1.js", "function getOSName() { return 'OS1'; }\n");
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst->GetName(), "OS1");
  m_Log.NewLines();
  EXPECT_EQ(Load(JS_TYPE_RTOS, "rtos2.js", "function init() {}\n"), nullptr);
  EXPECT_TRUE(m_Log.NewLines().isEmpty());
  EXPECT_EQ(Manager()->UnloadScript(pFirst), 0);
  CJavaScript* pSecond = Load(JS_TYPE_RTOS, "rtos3.js", "function init() {}\n");
  ASSERT_NE(pSecond, nullptr);
  // Without getOSName the name is the file path, with a report.
  EXPECT_EQ(pSecond->GetName(), pSecond->GetFilePath());
  EXPECT_EQ(m_Log.Count("failed to execute function getOSName"), 1);
  // A second disassembly script is refused too.
  ASSERT_NE(Load(JS_TYPE_DASM, "dasm1.js", "function init() {}\n"), nullptr);
  EXPECT_EQ(Load(JS_TYPE_DASM, "dasm2.js", "function init() {}\n"), nullptr);

  const QString Functions =
      "function init() {}\nfunction getName() { return 'View'; }\n"
      "function getPages() { return ['Globals', 'a\"b\\\\c\\nd']; }\n"
      "function getColHeaders(p) { return ['Name', p]; }\n"
      "function getFirstRow(p) { if (p == 'none') return undefined; return [p, 'first']; }\n";
  // Two mandatory functions missing: two messages.
  m_Log.NewLines();
  EXPECT_EQ(Load(JS_TYPE_SMART_VIEW, "sv1.js", Functions), nullptr);
  QStringList Lines = m_Log.NewLines();
  EXPECT_TRUE(_AnyLineHas(Lines, "mandatory function getNextRow not found"));
  EXPECT_TRUE(_AnyLineHas(Lines, "mandatory function onTargetChanged not found"));
  EXPECT_EQ(Lines.filter("mandatory function").size(), 2);
  // A throwing getPages fails the load with a report.
  EXPECT_EQ(Load(JS_TYPE_SMART_VIEW, "sv2.js",
                 Functions + "function getNextRow(p) {}\nfunction onTargetChanged() {}\n"
                             "getPages = function() { return noPages.x; };\n"),
            nullptr);
  EXPECT_EQ(m_Log.Count("sv2.js:can't convert undefined to an object"), 1)
      << m_Log.Text().toStdString();
  // A complete one.
  auto* pView = static_cast<CJavaScriptSmartView*>(
      Load(JS_TYPE_SMART_VIEW, "sv3.js",
           Functions + "function getNextRow(p) {}\nfunction onTargetChanged() { return 1; }\n"));
  ASSERT_NE(pView, nullptr);
  EXPECT_EQ(pView->GetName(), "View");
  const QString Crafted = "a\"b\\c\nd";
  EXPECT_EQ(pView->GetPages(), QStringList({"Globals", Crafted}));
  QStringList Out = {"stale"};
  // A page name with a quote, a backslash and a line break reaches the script as it is.
  EXPECT_EQ(pView->GetColHeaders(Crafted, &Out), 0);
  EXPECT_EQ(Out, QStringList({"Name", Crafted}));
  EXPECT_EQ(pView->GetColHeaders("\"); throw 1; (\"", &Out), 0);
  EXPECT_EQ(Out, QStringList({"Name", "\"); throw 1; (\""}));
  EXPECT_EQ(pView->GetFirstRow("Globals", &Out), 0);
  EXPECT_EQ(Out, QStringList({"Globals", "first"}));
  EXPECT_EQ(pView->GetFirstRow("none", &Out), 0);
  EXPECT_TRUE(Out.isEmpty());
  EXPECT_EQ(pView->GetNextRow("Globals", &Out), 0);
  EXPECT_TRUE(Out.isEmpty());
  EXPECT_EQ(pView->OnTargetChanged(), 0);
  EXPECT_EQ(CJavaScriptSmartView::QuotePageName("a\"\\\n\r"), "\"a\\\"\\\\\\n\\r\"");
}

// The RTOS operations: registers, context-switch addresses and the active task.
TEST_F(PluginScriptTest, RtosOperations) {
  auto* pRtos = static_cast<CJavaScriptRTOS*>(
      Load(JS_TYPE_RTOS, "ops.js",
           "var active = -1;\nfunction getregs(h) { if (h == 1) return 5; if (h == 2) return "
           "{a: 1}; return [h, 0xFFFFFFFF, -1]; }\n"
           "function getContextSwitchAddrs() { return [0x100, 0x2000]; }\n"
           "var Threads = Threads || {};\nThreads.setActiveTask = function(r) { active = r; };\n"
           "function update() { return active; }\n"));
  ASSERT_NE(pRtos, nullptr);
  QList<U32> Regs = {7};
  EXPECT_EQ(pRtos->GetRegs(7, &Regs), 0);
  EXPECT_EQ(Regs, QList<U32>({7, 0xFFFFFFFF, 0xFFFFFFFF}));
  m_Log.NewLines();
  EXPECT_EQ(pRtos->GetRegs(1, &Regs), -1);
  EXPECT_TRUE(Regs.isEmpty());
  EXPECT_TRUE(_AnyLineHas(m_Log.NewLines(), "function return value must be a register list"));
  EXPECT_EQ(pRtos->GetRegs(2, &Regs), -1);
  EXPECT_TRUE(_AnyLineHas(m_Log.NewLines(), "array argument expected"));
  QList<U64> Addrs;
  EXPECT_EQ(pRtos->GetContextSwitchAddrs(&Addrs), 0);
  EXPECT_EQ(Addrs, QList<U64>({0x100, 0x2000}));
  EXPECT_TRUE(pRtos->IsDefined(PLUGIN_FUNC_RTOS_SETACTIVETASK));
  EXPECT_EQ(pRtos->SetActiveTask(3), 0);
  QVariant Active;
  EXPECT_EQ(pRtos->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Active), 0);
  EXPECT_EQ(Active, QVariant(3.0));
}

// The host class base: the class name stays readable; a host function of declared count 1
// called without arguments receives undefined.
TEST_F(PluginScriptTest, HostClassBase) {
  CJavaScript* pScript =
      Load(JS_TYPE_RTOS, "base.js",
           "function getname() { var f = Debug.evaluate; f.ts = Object.prototype.toString; "
           "return f.ts(); }\n"
           "function gettls() { return Debug.getfunction(); }\n");
  ASSERT_NE(pScript, nullptr);
  QVariant Result;
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_GETNAME, {}, &Result), 0);
  EXPECT_TRUE(Result.toString().contains("Debug")) << m_Log.Text().toStdString();
  m_Log.NewLines();
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_GETTLS, {}, &Result), 0);
  EXPECT_EQ(Result, QVariant(QStringLiteral("?")));
  EXPECT_TRUE(_AnyLineHas(m_Log.NewLines(), "function argument 0 has invalid type UNDEF"));
  EXPECT_EQ(
      static_cast<CJavaScriptClass*>(pScript->GetClass(CJavaScript::CLASS_DEBUG))->GetScriptType(),
      JS_TYPE_RTOS);
}

// The registry: kinds, paths in order, the smart-view check, unknown kinds and null scripts.
TEST_F(PluginScriptTest, ManagerEdgeCases) {
  const QString Sv = "function init() {}\nfunction getName() { return 'v'; }\n"
                     "function getPages() { return []; }\nfunction getColHeaders(p) {}\n"
                     "function getFirstRow(p) {}\nfunction getNextRow(p) {}\n"
                     "function onTargetChanged() {}\n";
  CJavaScript* pB = Load(JS_TYPE_SMART_VIEW, "b.js", Sv);
  CJavaScript* pA = Load(JS_TYPE_SMART_VIEW, "a.js", Sv);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  EXPECT_EQ(Manager()->GetScript(JS_TYPE_SMART_VIEW), nullptr);
  EXPECT_EQ(Manager()->GetScripts(JS_TYPE_SMART_VIEW), QList<CJavaScript*>({pA, pB}));
  EXPECT_FALSE(Manager()->HasScript(JS_TYPE_RTOS));
  CJavaScript* pRtos = Load(JS_TYPE_RTOS, "rtos.js", "function init() {}\n");
  ASSERT_NE(pRtos, nullptr);
  EXPECT_TRUE(Manager()->HasScript(JS_TYPE_RTOS));
  EXPECT_EQ(Manager()->GetScript(JS_TYPE_RTOS), pRtos);
  EXPECT_EQ(Manager()->CheckSmartViewScript(pRtos->GetFilePath()), -1);
  EXPECT_EQ(Manager()->CheckSmartViewScript(pA->GetFilePath()), 1);
  EXPECT_EQ(Manager()->CheckSmartViewScript(m_Dir.filePath("none.js")), 0);
  EXPECT_EQ(Manager()->FindScript(pRtos->GetContext()), pRtos);
  EXPECT_EQ(Manager()->UnloadScript(pRtos), 0);
  EXPECT_FALSE(Manager()->HasScript(JS_TYPE_RTOS));
  EXPECT_EQ(Manager()->GetScript(JS_TYPE_RTOS), nullptr);
  EXPECT_EQ(Manager()->UnloadScript(nullptr), -1);
  m_Log.NewLines();
  EXPECT_EQ(Manager()->LoadScript(7, Write("seven.js", "function init() {}\n")), -1);
  EXPECT_EQ(m_Log.NewLines().size(), 1);
  EXPECT_EQ(Manager()->GetScript(m_Dir.filePath("seven.js")), nullptr);
}

// The error lines: a registered script with and without a current line, a script without a
// name, a context no script owns with and without a file name, a path no script has.
TEST_F(PluginScriptTest, ErrorLineForms) {
  const QString Path =
      Write("rtos.js", QString("function init() {}\n").repeated(1) + QString("\n").repeated(10) +
                           "function update() {\n  Debug.getSymbol(1, 2);\n}\n");
  ASSERT_EQ(Manager()->LoadScript(JS_TYPE_RTOS, Path), 0);
  CJavaScript* pScript = Manager()->GetScript(Path);
  ASSERT_NE(pScript, nullptr);
  m_Log.NewLines();
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}), 0);
  EXPECT_EQ(_J(m_Log.NewLines()),
            _J(QStringList({"Rtos.js:13:invalid number of function arguments"})));
  CJavaScriptRTOS Unloaded(m_Dir.filePath("rtos.js"));
  Unloaded.ReportError("before any line");
  CJavaScriptRTOS Nameless{QString()};
  Nameless.ReportError("nameless");
  std::unique_ptr<ESContext> pOther(ESContext::init());
  Manager()->ReportError(pOther.get(), "no file");
  pOther->fileName = "other.js";
  Manager()->ReportError(pOther.get(), "with file");
  Manager()->ReportError(nullptr, "no context");
  Manager()->ReportErrorForPath("/x/unknown.js", "unknown path");
  Manager()->ReportErrorForPath(QString(), "no path");
  // A registered path: the script's current line, that of the latest evaluation.
  const U32 Line = pScript->GetContext()->currentLine;
  Manager()->ReportErrorForPath(Path, "registered");
  EXPECT_EQ(_J(m_Log.NewLines()), _J(QStringList({
                                      "Rtos.js:before any line",
                                      "Script Error:nameless",
                                      "Script error:no file",
                                      "Script error:other.js:with file",
                                      "Script error:no context",
                                      "Script error: /x/unknown.js:unknown path",
                                      "Script error: no path",
                                      QString("Rtos.js:%1:registered").arg(Line),
                                  })));
}

// TargetInterface without a target: the count and type errors, the range errors, the
// searches' results and the global the install puts.
TEST_F(PluginScriptTest, TargetInterfaceArgumentErrors) {
  CJavaScript* pScript = Load(JS_TYPE_RTOS, "ti.js", "function init() {}\n");
  ASSERT_NE(pScript, nullptr);
  const struct {
    const char* sCall;
    const char* sResult; // the call's value as the script's String() gives it
    const char* sLogged; // null: nothing
  } aRows[] = {
      {"TargetInterface.peekWord()", "undefined", "Invalid number of function arguments: 0"},
      {"TargetInterface.peekWord(1, 2)", "undefined", "Invalid number of function arguments: 2"},
      {"TargetInterface.peekWord('x')", "undefined", "function argument 0 has invalid type STRING"},
      {"TargetInterface.pokeWord(1, 'x')", "undefined",
       "function argument 1 has invalid type STRING"},
      {"TargetInterface.pokeWord(null, 1)", "undefined",
       "function argument 0 has invalid type NULL"},
      {"TargetInterface.peekBytes(0, 0)", "undefined",
       "expected a function argument at position 1 in range [1..0x7FFFFFFF]"},
      {"TargetInterface.peekBytes(0, 0x80000000)", "undefined",
       "expected a function argument at position 1 in range [1..0x7FFFFFFF]"},
      {"TargetInterface.peekBytes(0, '4')", "undefined",
       "invalid function argument(s). All arguments must have numeric type"},
      {"TargetInterface.findByte(0, 4)", "-1",
       "invalid function argument(s). All arguments must have numeric type"},
      {"TargetInterface.findNotByte(0, 0, 1)", "-1",
       "expected a function argument at position 1 in range [1..0x7FFFFFFF]"},
      {"TargetInterface.message(5)", "0", "function argument 0 has invalid type NUMBER"},
      {"TargetInterface.message()", "0", "function argument 0 has invalid type UNDEF"},
      {"TargetInterface.message({})", "0", "function argument 0 has invalid type OBJECT"},
      {"TargetInterface.message(true)", "0", "function argument 0 has invalid type BOOL"},
      {"TargetInterface.getRegister(1)", "undefined",
       "function argument 0 has invalid type NUMBER"},
      {"TargetInterface.setRegister('PC')", "undefined", "Invalid number of function arguments: 1"},
      {"TargetInterface.setRegister('PC', 'x')", "undefined",
       "function argument 1 has invalid type STRING"},
      {"PeekBytesData", "true", nullptr},
      {"TargetInterface.peekWord.length", "0", nullptr},
      {"Debug.evaluate.length", "1", nullptr},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCall);
    m_Log.NewLines();
    ESCompletion C{};
    ASSERT_EQ(pScript->EvalText(QString("String(%1)\n").arg(Row.sCall), &C), 0);
    EXPECT_EQ(pScript->GetContext()->toString(C.value), Row.sResult);
    const QStringList Lines = m_Log.NewLines();
    if (Row.sLogged != nullptr) {
      EXPECT_EQ(_J(Lines), "Ti.js:1:" + std::string(Row.sLogged));
    } else {
      EXPECT_TRUE(Lines.isEmpty()) << Lines.join("\n").toStdString();
    }
  }
}

// Debug without a program: the count and type errors, the kind refusal and an expression that
// does not evaluate.
TEST_F(PluginScriptTest, DebugArgumentErrors) {
  CJavaScript* pScript = Load(JS_TYPE_RTOS, "dbg.js", "function init() {}\n");
  ASSERT_NE(pScript, nullptr);
  const struct {
    const char* sCall;
    const char* sResult;
    const char* sLogged; // null: nothing
  } aRows[] = {
      {"Debug.getfunction('main')", "?", "function argument 0 has invalid type STRING"},
      {"Debug.getfunction(1, 2)", "?", "function argument 0 has invalid type NUMBER"},
      {"Debug.getSymbol(1, 2)", "-1", "invalid number of function arguments"},
      {"Debug.getSymbol('x')", "?", "function argument 0 has invalid type STRING"},
      {"Debug.evaluate(1, 2)", "undefined", "invalid number of function argument(s)"},
      {"Debug.enableOverrideInst([0x30, 0xBF], [0xFF, 0xFF])", "0x30,191",
       "Illegal function invoked: Debug.prototype.enableOverrideInst"},
      {"Debug.getfunction(0x100)", "", nullptr},
      {"Debug.getSymbol(0x100)", "", nullptr},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCall);
    m_Log.NewLines();
    ESCompletion C{};
    ASSERT_EQ(pScript->EvalText(QString("String(%1)\n").arg(Row.sCall), &C), 0);
    const QString Got = pScript->GetContext()->toString(C.value);
    if (QString(Row.sResult) == "0x30,191")
      EXPECT_EQ(Got, "48,191");
    else
      EXPECT_EQ(Got, Row.sResult);
    const QStringList Lines = m_Log.NewLines();
    if (Row.sLogged != nullptr)
      EXPECT_EQ(_J(Lines), "Dbg.js:1:" + std::string(Row.sLogged));
    else
      EXPECT_TRUE(Lines.isEmpty()) << Lines.join("\n").toStdString();
  }
  // Text that does not parse: undefined, and a line in the log file (its first letter a
  // capital).
  ESCompletion C{};
  ASSERT_EQ(pScript->EvalText("Debug.evaluate('(((')\n", &C), 0);
  EXPECT_EQ(C.value.kind(), (U32)ES_UNDEFINED);
  EXPECT_EQ(m_Log.Count("Could not evaluate expression: \"(((\""), 1) << m_Log.Text().toStdString();
}

// The override table: entries of 1 to 128 bytes, the longest, the length and type errors, the
// mask wildcard; with an empty table an overrides-only call does not reach the script.
TEST_F(PluginScriptTest, OverrideTable) {
  auto* pDasm = static_cast<CJavaScriptDasm*>(
      Load(JS_TYPE_DASM, "dasm.js",
           "var calls = 0;\nfunction init() {}\n"
           "function printInstAsm(a, i, n) { calls++; return 'x'; }\n"
           "function add(p, m) { return Debug.enableOverrideInst(p, m); }\n"
           "function big() { var a = []; for (var i = 0; i < 200; i++) a[i] = i; "
           "return Debug.enableOverrideInst(a, a); }\n"));
  ASSERT_NE(pDasm, nullptr);
  auto* pClass = static_cast<CJavaScriptDasmClass*>(pDasm->GetClass(CJavaScript::CLASS_DASM));
  ASSERT_NE(pClass, nullptr);
  // With an empty table and overrides only, the script is not called.
  char acBuf[64] = {};
  EXPECT_EQ(pDasm->DasmPrintInstAsm(0x100, 2, 1, true, acBuf, sizeof(acBuf)), -1);
  ESCompletion C{};
  ASSERT_EQ(pDasm->EvalText("calls\n", &C), 0);
  EXPECT_EQ(C.value.num, 0.0);
  const struct {
    const char* sArgs;
    double Result;
    const char* sLogged;
  } aRows[] = {
      {"[0x30, 0xBF], [0x00, 0xFF]", 0, nullptr},
      {"[1, 2, 3], [1, 2]", -1, "function argument 2 must have same length as function argument 3"},
      {"5, [1]", -1, "function argument 2 has invalid type"},
      {"[1], 'x'", -1, "function argument 3 has invalid type"},
      {"[], []", -1, "function argument 2 must have same length as function argument 3"},
      {"[0x12345678], [0x1FF]", 0, nullptr},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sArgs);
    m_Log.NewLines();
    ASSERT_EQ(pDasm->EvalText(QString("add(%1)\n").arg(Row.sArgs), &C), 0);
    EXPECT_EQ(pDasm->GetContext()->toDouble(C.value), Row.Result);
    const QStringList Lines = m_Log.NewLines();
    if (Row.sLogged != nullptr)
      EXPECT_TRUE(_AnyLineHas(Lines, Row.sLogged)) << Lines.join("\n").toStdString();
    else
      EXPECT_TRUE(Lines.isEmpty()) << Lines.join("\n").toStdString();
  }
  EXPECT_EQ(pClass->GetNumEntries(), 2);
  EXPECT_EQ(pClass->GetLongest(), 2u);
  ASSERT_EQ(pDasm->EvalText("big()\n", &C), 0);
  EXPECT_EQ(C.value.num, 0.0);
  EXPECT_EQ(pClass->GetLongest(), 128u);
  // The mask wildcard: any 2-byte instruction whose second byte is 0xBF; not 4 bytes.
  EXPECT_TRUE(pClass->MatchOverride(QByteArray::fromHex("00bf")));
  EXPECT_TRUE(pClass->MatchOverride(QByteArray::fromHex("ffbf")));
  EXPECT_FALSE(pClass->MatchOverride(QByteArray::fromHex("30be")));
  EXPECT_FALSE(pClass->MatchOverride(QByteArray::fromHex("30bf0000")));
  EXPECT_TRUE(pClass->MatchOverride(QByteArray::fromHex("78")));
  EXPECT_FALSE(pClass->MatchOverride(QByteArray()));
}

// The instruction functions: getInstInfo's record and its messages, printInstAsm's text, the
// copy into the caller's buffer cut at a character boundary.
TEST_F(PluginScriptTest, InstructionFunctions) {
  auto* pDasm = static_cast<CJavaScriptDasm*>(
      Load(JS_TYPE_DASM, "inst.js",
           "var mode = 0;\nfunction init() {}\n"
           "function getInstInfo(a, i, n) { mode = n; if (i.length == 1) return 5; "
           "if (i.length == 0) return undefined; "
           "return {Size: i.length, Mode: 0, AccessAddr: 4096, StackAdjust: 0, Flags: -1}; }\n"
           "function printInstAsm(a, i, n) { if (i.length == 0) return undefined; "
           "if (i.length == 3) return 7; return 'op' + i[0].toString(16) + '@' + a; }\n"));
  ASSERT_NE(pDasm, nullptr);
  INST_INFO Info;
  std::memset(&Info, 0x55, sizeof(Info));
  EXPECT_EQ(pDasm->GetInstInfo(0x100, QByteArray::fromHex("30bf"), 1, &Info), 0);
  EXPECT_EQ(Info.Size, 2u);
  EXPECT_EQ(Info.Mode, 0u);
  EXPECT_EQ(Info.AccessAddr, 4096u);
  EXPECT_EQ(Info.StackAdjust, 0);
  EXPECT_EQ(Info.Flags, -1);
  m_Log.NewLines();
  EXPECT_EQ(pDasm->GetInstInfo(0x100, QByteArray::fromHex("30"), 0, &Info), -1);
  EXPECT_EQ(_J(m_Log.NewLines()),
            _J(QStringList({"Script error: function getInstInfo must return object "
                            "INST_INFO or undefined"})));
  EXPECT_EQ(pDasm->GetInstInfo(0x100, QByteArray(), 0, &Info), -1);
  EXPECT_TRUE(m_Log.NewLines().isEmpty());
  EXPECT_EQ(pDasm->GetInstInfo(0x100, QByteArray(), 0, nullptr), -1);
  QString Text;
  EXPECT_EQ(pDasm->PrintInstAsm(0x1a0, QByteArray::fromHex("30bf"), 0, &Text), 0);
  EXPECT_EQ(Text.toLower(), "op30@416");
  // aInst keeps older elements beyond the new length; only "length" counts.
  EXPECT_EQ(pDasm->PrintInstAsm(0x1a0, QByteArray(), 0, &Text), -1);
  EXPECT_TRUE(m_Log.NewLines().isEmpty());
  EXPECT_EQ(pDasm->PrintInstAsm(0x1a0, QByteArray::fromHex("010203"), 0, &Text), -1);
  EXPECT_EQ(_J(m_Log.NewLines()),
            _J(QStringList({"Script error: function printInstAsm must return a "
                            "string or undefined"})));
  // The copy into a buffer: 200 characters into 64 bytes; a multi-byte character at the cut.
  char acBuf[64];
  std::memset(acBuf, 'x', sizeof(acBuf));
  CJavaScriptDasmClass::CopyText(QString(200, 'a'), acBuf, sizeof(acBuf));
  EXPECT_EQ(std::strlen(acBuf), 63u);
  CJavaScriptDasmClass::CopyText(QString(62, 'a') + QString::fromUtf8("\xc3\xa9"), acBuf,
                                 sizeof(acBuf));
  EXPECT_EQ(QByteArray(acBuf), QByteArray(62, 'a'));
  CJavaScriptDasmClass::CopyText(QString(), acBuf, sizeof(acBuf));
  EXPECT_EQ(acBuf[0], '\0');
  // The decoder record is installed while the script is loaded.
  EXPECT_TRUE(DASMSCRIPT_IsActive());
  EXPECT_EQ(DASMSCRIPT_GetFilePath(), pDasm->GetFilePath());
  Manager()->UnloadScript(pDasm);
  EXPECT_FALSE(DASMSCRIPT_IsActive());
}

namespace {
std::function<void()> g_OnCheck; // run at a clock read inside an evaluation
I64 _HookingClock() {
  if (g_OnCheck) {
    std::function<void()> f;
    std::swap(f, g_OnCheck);
    f();
  }
  return g_Now++;
}
} // namespace

// While a GUI-thread script function holds the engine, a decoder hook on another thread
// answers -1 at once, and so does a hook arriving on the GUI thread during the evaluation.
TEST_F(PluginScriptTest, HooksDoNotWaitForTheEngine) {
  CJavaScript* pDasm = Load(JS_TYPE_DASM, "busy.js",
                            "function init() {}\nfunction printInstAsm(a, i, n) { return 'x'; }\n"
                            "function getInstInfo(a, i, n) { for (;;) {} }\n");
  ASSERT_NE(pDasm, nullptr);
  ASSERT_TRUE(DASMSCRIPT_IsActive());
  std::atomic<int> WorkerResult{1}, GuiResult{1};
  QThread* pWorker = nullptr;
  g_OnCheck = [&] {
    char acText[16];
    GuiResult = DASMSCRIPT_PrintInstAsm(0, 0, 0, 0, acText, sizeof(acText));
    pWorker = QThread::create([&] {
      char acBuf[16];
      WorkerResult = DASMSCRIPT_PrintInstAsm(0, 0, 0, 0, acBuf, sizeof(acBuf));
    });
    pWorker->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return WorkerResult.load() != 1; }, 10000));
  };
  CAbortableJSContext::SetClock(&_HookingClock);
  SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 10);
  INST_INFO Info;
  EXPECT_EQ(static_cast<CJavaScriptDasm*>(pDasm)->GetInstInfo(0, QByteArray(), 0, &Info), -1);
  ASSERT_NE(pWorker, nullptr);
  pWorker->wait();
  delete pWorker;
  EXPECT_EQ(WorkerResult.load(), -1);
  EXPECT_EQ(GuiResult.load(), -1);
  // With the engine free the hook reaches the script (no bytes: an empty aInst).
  char acText[16] = {};
  EXPECT_EQ(DASMSCRIPT_PrintInstAsm(0, 0, 0, 0, acText, sizeof(acText)), 0);
  EXPECT_STREQ(acText, "x");
}

// The fixture scripts load as their kinds and define what their kinds call.
TEST_F(PluginScriptTest, FixtureScriptsLoad) {
  const QString Dir = PLUGIN_FIXTURE_DIR;
  ASSERT_EQ(Manager()->LoadScript(JS_TYPE_RTOS, Dir + "/rtos_m3.js"), 0);
  CJavaScript* pRtos = Manager()->GetScript(JS_TYPE_RTOS);
  ASSERT_NE(pRtos, nullptr);
  EXPECT_EQ(pRtos->GetName(), "Test RTOS");
  for (int Id : {PLUGIN_FUNC_RTOS_INIT, PLUGIN_FUNC_RTOS_UPDATE, PLUGIN_FUNC_RTOS_GETREGS,
                 PLUGIN_FUNC_RTOS_GETCONTEXTSWITCHADDRS})
    EXPECT_TRUE(pRtos->IsDefined(Id)) << Id;
  ASSERT_EQ(Manager()->LoadScript(JS_TYPE_DASM, Dir + "/dasm_wfi.js"), 0);
  CJavaScript* pDasm = Manager()->GetScript(JS_TYPE_DASM);
  ASSERT_NE(pDasm, nullptr);
  EXPECT_EQ(pDasm->CallInit(), 0);
  auto* pClass = static_cast<CJavaScriptDasmClass*>(pDasm->GetClass(CJavaScript::CLASS_DASM));
  EXPECT_EQ(pClass->GetNumEntries(), 1);
  EXPECT_TRUE(pClass->MatchOverride(QByteArray::fromHex("30bf")));
  QString Text;
  EXPECT_EQ(static_cast<CJavaScriptDasm*>(pDasm)->PrintInstAsm(0x1b0, QByteArray::fromHex("30bf"),
                                                               1, &Text),
            0);
  EXPECT_EQ(Text, "wfi.script");
  ASSERT_EQ(Manager()->LoadScript(JS_TYPE_SMART_VIEW, Dir + "/smartview_basic.js"), 0);
  auto* pView = static_cast<CJavaScriptSmartView*>(Manager()->GetScript(JS_TYPE_SMART_VIEW));
  ASSERT_NE(pView, nullptr);
  EXPECT_EQ(pView->GetName(), "Basic globals");
  EXPECT_EQ(pView->GetPages(), QStringList({"Globals", "Records"}));
  QStringList Headers;
  EXPECT_EQ(pView->GetColHeaders("Globals", &Headers), 0);
  EXPECT_EQ(Headers, QStringList({"Name", "Value"}));
}
