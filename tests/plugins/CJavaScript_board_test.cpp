// The Debug host object on the simulated board stopped in fib of basic_m3_O0.elf, against
// gdb-multiarch on QEMU stopped at the same breakpoint, and getSymbol against
// arm-none-eabi-nm.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/sysvar.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

// The top-level member names of a gdb structure value "{a = 1, b = {x = 2}, c = "t"}".
QStringList _GdbMemberNames(const QString& Value) {
  QStringList Names;
  int Depth = 0;
  bool InText = false;
  QString Token;
  for (int i = 0; i < Value.size(); i++) {
    const QChar c = Value[i];
    if (InText) {
      if (c == '\\')
        i++;
      else if (c == '"')
        InText = false;
      continue;
    }
    if (c == '"') {
      InText = true;
    } else if (c == '{') {
      Depth++;
      Token.clear();
    } else if (c == '}') {
      Depth--;
    } else if (c == ',') {
      Token.clear();
    } else if (c == '=' && Depth == 1) {
      Names << Token.trimmed();
      Token.clear();
    } else if (Depth == 1) {
      Token += c;
    }
  }
  return Names;
}

// The script value's text as the test script gives it.
QString _Eval(CJavaScript* pScript, const QString& Text) {
  ESCompletion C{};
  if (pScript->EvalText(Text + "\n", &C) != 0) return QStringLiteral("<error>");
  return pScript->GetContext()->toString(C.value);
}

} // namespace

TEST(PluginScriptBoard, DebugValuesAgreeWithGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("basic_m3_O0.elf");
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(QStringLiteral("fib"), &Why)) << Why.toStdString();
  const struct {
    const char* sExpr;
    const char* sScript; // the script's rendering of Debug.evaluate of the expression
  } aCases[] = {
      {"g_array", "Debug.evaluate('g_array').join(', ')"},
      {"g_color", "Debug.evaluate('g_color')"},
      {"g_bool", "Debug.evaluate('g_bool')"},
      {"g_uchar", "Debug.evaluate('g_uchar')"},
      {"g_int", "Debug.evaluate('g_int')"},
      {"g_fib_n", "Debug.evaluate('g_fib_n')"},
  };
  QStringList Commands;
  for (const auto& Case : aCases)
    Commands << QString("print %1").arg(Case.sExpr);
  Commands << "print g_text"
           << "print g_records[0]"
           << "print g_table";
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, QStringLiteral("fib"), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), Commands.size());
  // gdb answered: the input of fib is the initial one.
  EXPECT_EQ(ORACLE_PrintValue(Replies[5].Output), "12");

  QTemporaryDir Dir;
  const QString Path = Dir.filePath("debug.js");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("function init() {}\n"
               "function names(v) { var a = []; for (var k in v) if (k != 'length') a.push(k); "
               "return a.join(', '); }\n");
  }
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_RTOS, Path), 0);
  CJavaScript* pScript = pManager->GetScript(Path);
  ASSERT_NE(pScript, nullptr);
  int n = 0;
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.sExpr);
    QString Gdb = ORACLE_PrintValue(Replies[n++].Output);
    // gdb adds the character to a char's number ("200 '\310'") and braces to an array.
    if (Gdb.startsWith('{')) Gdb = Gdb.mid(1, Gdb.size() - 2);
    if (QString(Case.sExpr) == "g_uchar") Gdb = Gdb.section(' ', 0, 0);
    EXPECT_EQ(_Eval(pScript, Case.sScript), Gdb);
  }
  // A char pointer gives the text it points to.
  const QString Text = ORACLE_PrintValue(Replies[n++].Output);
  EXPECT_EQ("\"" + _Eval(pScript, "Debug.evaluate('g_text')") + "\"", Text.section(' ', 1));
  // A structure: its members by name in member order, then "length"; a char pointer inside it
  // is the empty string.
  const QString Record = ORACLE_PrintValue(Replies[n++].Output);
  EXPECT_EQ(_Eval(pScript, "names(Debug.evaluate('g_records[0]'))"),
            _GdbMemberNames(Record).join(", "));
  EXPECT_EQ(_Eval(pScript, "Debug.evaluate('g_records[0]').length"),
            QString::number(_GdbMemberNames(Record).size()));
  EXPECT_EQ(_Eval(pScript, "Debug.evaluate('g_records[0]').pos.y"),
            _Eval(pScript, "Debug.evaluate('g_records[0].pos.y')"));
  const QString Table = ORACLE_PrintValue(Replies[n++].Output);
  EXPECT_EQ(_Eval(pScript, "Debug.evaluate('g_table').length"), "8");
  QStringList Hex;
  for (const QString& Element : _Eval(pScript, "Debug.evaluate('g_table').join(',')").split(','))
    Hex << Element;
  EXPECT_EQ(Hex.join(", "), Table.mid(1, Table.size() - 2));

  // Arrays are cut at the member limit; a function name gives the function's address.
  SYSVAR_SetInt(PREF_MAX_SYMBOL_MEMBERS, 3);
  EXPECT_EQ(
      _Eval(pScript, "var a = Debug.evaluate('g_array'); a.length + ':' + a.join(',')"),
      "3:" +
          QStringList(ORACLE_PrintValue(Replies[0].Output).mid(1).split(", ").mid(0, 3)).join(','));
  SYSVAR_SetInt(PREF_MAX_SYMBOL_MEMBERS, 512);
  const QString FibAddr = _Eval(pScript, "Debug.evaluate('fib')");

  // getfunction inside fib, getSymbol at main and in its middle, against nm.
  const U64 FibAt = EXPRTARGET_ResolveLocation(QStringLiteral("fib"));
  ASSERT_NE(FibAt, ~0ULL);
  EXPECT_EQ(_Eval(pScript, QString("Debug.getfunction(%1)").arg(FibAt)), "fib");
  QProcess Nm;
  Nm.start(QStringLiteral(ARM_NM), {Elf});
  ASSERT_TRUE(Nm.waitForFinished(30000));
  U64 MainAddr = 0;
  QString MainName;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Fields = Line.split(' ', Qt::SkipEmptyParts);
    if (Fields.size() == 3 && Fields[2] == "main") {
      MainAddr = Fields[0].toULongLong(nullptr, 16);
      MainName = Fields[2];
    }
    if (Fields.size() == 3 && Fields[2] == "fib") {
      EXPECT_EQ(FibAddr, QString::number(Fields[0].toULongLong(nullptr, 16) & ~1ULL));
    }
  }
  ASSERT_NE(MainAddr, 0u);
  EXPECT_EQ(_Eval(pScript, QString("Debug.getSymbol(%1)").arg(MainAddr & ~1ULL)), MainName);
  EXPECT_EQ(_Eval(pScript, QString("Debug.getSymbol(%1)").arg((MainAddr & ~1ULL) + 4)), "");
  pManager->UnloadScript(pScript);

  // The smart-view fixture's pages over the same stop: the globals' rows and g_table's.
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_SMART_VIEW, PLUGIN_FIXTURE_DIR "/smartview_basic.js"), 0);
  auto* pView = dynamic_cast<CJavaScriptSmartView*>(pManager->GetScript(JS_TYPE_SMART_VIEW));
  ASSERT_NE(pView, nullptr);
  QList<QStringList> Globals;
  QStringList Row;
  for (int r = pView->GetFirstRow("Globals", &Row); r == 0 && !Row.isEmpty();
       r = pView->GetNextRow("Globals", &Row))
    Globals << Row;
  ASSERT_EQ(Globals.size(), 4);
  EXPECT_EQ(Globals[1], QStringList({"g_fib_n", ORACLE_PrintValue(Replies[5].Output)}));
  EXPECT_EQ(Globals[3][1], Text.section(' ', 1).mid(1).chopped(1));
  QStringList Records;
  for (int r = pView->GetFirstRow("Records", &Row); r == 0 && !Row.isEmpty();
       r = pView->GetNextRow("Records", &Row))
    Records << Row[1];
  EXPECT_EQ(Records.join(", "), Table.mid(1, Table.size() - 2));
  pManager->UnloadScript(pView);
  EXPRTARGET_Disconnect();
}

// The RTOS fixture script on rtos_m3_O1.elf stopped in the task switch after a few ticks: its
// task rows name the three tasks with the running one marked as rtos_current says, and its
// context-switch address is PendSV_Handler's as nm shows it, which the timeline's
// reconstruction receives through the source the plug-in layer installs.
TEST(PluginScriptBoard, RtosScriptOnTheRtosFirmware) {
  const QString Elf = ORACLE_Firmware("rtos_m3_O1.elf");
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(QStringLiteral("rtos_switch"), &Why, 4)) << Why.toStdString();
  QProcess Nm;
  Nm.start(QStringLiteral(ARM_NM), {Elf});
  ASSERT_TRUE(Nm.waitForFinished(30000));
  U64 PendSV = 0;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Fields = Line.split(' ', Qt::SkipEmptyParts);
    if (Fields.size() == 3 && Fields[2] == "PendSV_Handler")
      PendSV = Fields[0].toULongLong(nullptr, 16);
  }
  ASSERT_NE(PendSV, 0u);
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_RTOS, PLUGIN_FIXTURE_DIR "/rtos_m3.js"), 0);
  auto* pRtos = dynamic_cast<CJavaScriptRTOS*>(pManager->GetScript(JS_TYPE_RTOS));
  ASSERT_NE(pRtos, nullptr);
  EXPECT_EQ(pRtos->CallInit(), 0);
  QList<U64> Addrs;
  ASSERT_EQ(pRtos->GetContextSwitchAddrs(&Addrs), 0);
  EXPECT_EQ(Addrs, QList<U64>({PendSV & ~1ULL}));
  TIMELINE_SPLIT_ADDRS Rec;
  ASSERT_EQ(TIMELINE_GetContextSwitchAddrs(&Rec), 0);
  ASSERT_EQ(Rec.NumFuncAddrs, 1u);
  EXPECT_EQ(Rec.FuncAddrs[0], PendSV & ~1ULL);
  QVariant Rows;
  ASSERT_EQ(pRtos->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Rows), 0);
  const QStringList Tasks = Rows.toStringList();
  ASSERT_EQ(Tasks.size(), 3) << Tasks.join('\n').toStdString();
  const QString Current = _Eval(pRtos, "Debug.evaluate('rtos_current')");
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Tasks[i].startsWith(QStringList({"counter", "worker", "idle"})[i]));
    EXPECT_EQ(Tasks[i].contains("(running)"), QString::number(i) == Current);
  }
  // Unloaded, the timeline has no script source.
  pManager->UnloadScript(pRtos);
  ASSERT_EQ(TIMELINE_GetContextSwitchAddrs(&Rec), 0);
  EXPECT_EQ(Rec.NumFuncAddrs, 0u);
  EXPRTARGET_Disconnect();
}
