// Tools.TraceSettings and Project.SetOSPlugin typed into the console of the real main window:
// the trace settings dialog opened once, modal over the main window, closed by its own buttons
// and gone when the command returns; the native RTOS plug-in fixture and its failing variants,
// a script preferred to a library of the same name, a missing script, and a native plug-in that
// replaces a loaded RTOS script; the plug-in's session entries at the next debug start on the
// simulated board.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/CMainWindow.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "gui/widgets/CTraceSettingsDialog.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/osplugin.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/support/test_deadline.h"
#include "tests/support/test_prompt.h"

namespace {

const char _sDevice[] = "SIM-M3-256K";
const U32 _RamCode = 0x20001000;

CMainWindow* _Main() {
  static bool s_Catalogue = [] {
    MSG_InitCatalogue(); // the catalogue texts, as at start-up
    return true;
  }();
  (void)s_Catalogue;
  return TEST_MainWindow("app_mainwindow_plugincmd_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

int _ConsoleLineCount() {
  return CConsoleWindow::GetInstance()->GetLineCount();
}

// The console's lines from First on.
QStringList _ConsoleLinesFrom(int First) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  QStringList Lines;
  for (int i = First; i < pConsole->GetLineCount(); i++)
    Lines << pConsole->_GetDisplayLine(i);
  return Lines;
}

// Types a command into the console's command line and presses Return.
void _TypeInConsole(const QString& Command) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  _Main()->ShowDebugWindow(pConsole, true);
  QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
  pEdit->clear();
  QTest::keyClicks(pEdit, Command);
  QTest::keyClick(pEdit, Qt::Key_Return);
}

// Whether a line holds the text (the log puts its own prefix before a message).
bool _Shows(const QStringList& Lines, const QString& Text) {
  for (const QString& Line : Lines)
    if (Line.contains(Text)) return true;
  return false;
}

// Waits until the console shows the text, counting from line First; the lines from First on.
QStringList _WaitForLine(int First, const QString& Text) {
  (void)QTest::qWaitFor([&] { return _Shows(_ConsoleLinesFrom(First), Text); }, 5000);
  return _ConsoleLinesFrom(First);
}

// How often the loaded fixture's entry ran ("init", "start", "end", "update"); -1 when the
// library at Path is not loaded.
int _Count(const QString& Path, const char* sWhich) {
  QLibrary Lib(Path);
  auto pfCount = reinterpret_cast<int (*)(const char*)>(Lib.resolve("RTOS_NATIVE_Count"));
  return pfCount != nullptr ? pfCount(sWhich) : -1;
}

QString _Loaded(const QString& Path) {
  return QStringLiteral("RTOS awareness plugin loaded: ") + Path;
}

// A plug-in script that loads without a file.
class CTestScript : public CJavaScript {
public:
  using CJavaScript::CJavaScript;
  int Load() override {
    return CJavaScriptManager::GetInstance()->GetScript(GetFilePath()) != nullptr ? 0 : 1;
  }
  int CallInit() override { return 0; }
};
CJavaScript* _TestEngine(const QString& FilePath, int Type, QString*) {
  return new CTestScript(Type, FilePath);
}

QStringList _RtosScripts() {
  QStringList Paths;
  for (const CJavaScript* p : CJavaScriptManager::GetInstance()->GetScripts(JS_TYPE_RTOS))
    Paths << p->GetFilePath();
  return Paths;
}

bool _Copy(const char* sFrom, const QString& To) {
  return QFile::copy(QString::fromUtf8(sFrom), To);
}

} // namespace

// The dialog opens once per call, modal with the main window as its parent, and is deleted when
// the command returns, whichever of its buttons closed it; an argument is refused before it.
TEST(TraceSettingsCommand, OpensTheDialogOnceAndReturnsAfterItCloses) {
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  for (int Button : {(int)QDialogButtonBox::Cancel, (int)QDialogButtonBox::Ok}) {
    SCOPED_TRACE(Button);
    CPromptAnswerer Answerer;
    QPointer<QDialog> pShown;
    bool Modal = false;
    PROMPT_ANSWER Answer = PROMPT_Click(Button);
    Answer.Action = [&](QDialog* p) {
      pShown = p;
      Modal = p->isModal() && p->parentWidget() == _Main();
    };
    Answerer.Push(Answer);
    const int First = _ConsoleLineCount();
    _TypeInConsole(QStringLiteral("Tools.TraceSettings()"));
    // Returned: answered once, closed and deleted.
    EXPECT_EQ(Answerer.Pending(), 0);
    ASSERT_EQ(Answerer.Seen.size(), 1);
    EXPECT_EQ(Answerer.Seen[0].sClass, QStringLiteral("CTraceSettingsDialog"));
    EXPECT_EQ(Answerer.Unexpected(), 0);
    EXPECT_TRUE(Modal);
    EXPECT_TRUE(pShown.isNull());
    const QStringList Lines = _WaitForLine(First, QStringLiteral("Tools.TraceSettings();"));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Tools.TraceSettings();")))
        << Lines.join('|').toStdString();
  }
  CPromptAnswerer Answerer;
  const int First = _ConsoleLineCount();
  _TypeInConsole(QStringLiteral("Tools.TraceSettings(1)"));
  const QString Refused = QStringLiteral("Tools.TraceSettings (1): Wrong parameter count");
  const QStringList Lines = _WaitForLine(First, Refused);
  EXPECT_TRUE(Answerer.Seen.isEmpty());
  EXPECT_TRUE(Lines.contains(Refused)) << Lines.join('|').toStdString();
}

// The native fixture loaded by the command without a session: message 207, PluginLoaded with
// type 1, its initialisation and session view; its session entries again at the next debug
// start, after the session before it ended.
TEST(SetOSPluginCommand, NativePluginLoadsAndFollowsTheNextDebugStart) {
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  ASSERT_FALSE(CDevice::GetInstance()->IsConnected());
  const QString Lib = QStringLiteral(RTOS_NATIVE_LIB);
  QSignalSpy Loaded(_Main(), &CMainWindow::PluginLoaded);
  const int First = _ConsoleLineCount();
  _TypeInConsole("Project.SetOSPlugin(\"" + Lib + "\")");
  const QStringList Lines = _WaitForLine(First, _Loaded(Lib));
  EXPECT_TRUE(Lines.contains("Project.SetOSPlugin (\"" + Lib + "\");"))
      << Lines.join('|').toStdString();
  EXPECT_TRUE(_Shows(Lines, _Loaded(Lib))) << Lines.join('|').toStdString();
  ASSERT_TRUE(OSPLUGIN_IsLoaded());
  EXPECT_EQ(OSPLUGIN_GetPath(), Lib);
  ASSERT_EQ(Loaded.count(), 1);
  EXPECT_EQ(Loaded[0][0].toString(), Lib);
  EXPECT_EQ(Loaded[0][1].value<PLUGIN_TYPES>(), PLUGIN_TYPE_RTOS);
  EXPECT_EQ(_Count(Lib, "init"), 1);
  EXPECT_EQ(_Count(Lib, "end"), 1);
  EXPECT_EQ(_Count(Lib, "start"), 1);

  // A session's end ends the plug-in's view; the next session's first halt starts it again.
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(TEST_PrepareSimBoard(_Main(), _sDevice));
  ASSERT_TRUE(TEST_StartHaltedSession(_Main(), _RamCode));
  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
  EXPECT_EQ(_Count(Lib, "end"), 2);
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pDevice->IsConnected() && pDevice->IsHalted(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return _Count(Lib, "start") == 2; }, 20000));
  EXPECT_EQ(_Count(Lib, "init"), 1);
  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
  OSPLUGIN_Exit();
}

// How a path is resolved and what each outcome leaves loaded. Every row runs on what the rows
// before it left.
TEST(SetOSPluginCommand, PathsScriptsAndFailingLibraries) {
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  CJavaScriptManager::SetEngine(&_TestEngine);
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString D = Dir.path();
  // "rtos": a script and a library of that name; "pick": the good library named ".dll" and the
  // bad-name variant named ".so"; "only": a library with this platform's extension alone;
  // "text.so": no library at all.
  ASSERT_TRUE(QFile(D + "/rtos.js").open(QIODevice::WriteOnly));
  ASSERT_TRUE(_Copy(RTOS_NATIVE_LIB, D + "/rtos.so"));
  ASSERT_TRUE(_Copy(RTOS_NATIVE_LIB, D + "/pick.dll"));
  ASSERT_TRUE(_Copy(RTOS_NATIVE_BAD_NAME_LIB, D + "/pick.so"));
  ASSERT_TRUE(_Copy(RTOS_NATIVE_LIB, D + "/only.so"));
  {
    QFile Text(D + "/text.so");
    ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
    Text.write("not a library\n");
  }
  const struct {
    const char* sCase;
    QString Arg;
    QString Result;      // the command's result text
    QString LoadedLine;  // the information line of a load; empty: none
    QString Native;      // the native plug-in loaded afterwards; empty: none
    QStringList Scripts; // the RTOS scripts loaded afterwards
  } aRows[] = {
      {"the fixture", RTOS_NATIVE_LIB, "", _Loaded(RTOS_NATIVE_LIB), RTOS_NATIVE_LIB, {}},
      {"a name without extension is a script when one exists",
       D + "/rtos",
       "",
       _Loaded(D + "/rtos.js"),
       "",
       {D + "/rtos.js"}},
      {"a missing script leaves the loaded one",
       D + "/missing.js",
       "File not found: " + D + "/missing.js",
       "",
       "",
       {D + "/rtos.js"}},
      {"a native plug-in replaces the script",
       D + "/only",
       "",
       _Loaded(D + "/only.so"),
       D + "/only.so",
       {}},
      {"a missing library leaves the loaded one",
       D + "/missing.so",
       "File not found: " + D + "/missing.so",
       "",
       D + "/only.so",
       {}},
      {"\".dll\" is tried before \".so\"",
       D + "/pick",
       "",
       _Loaded(D + "/pick.dll"),
       D + "/pick.dll",
       {}},
      {"a library without a name", D + "/pick.so", OSPLUGIN_ERR_NAME, "", "", {}},
      {"a library without PLUGIN_SetAPI",
       RTOS_NATIVE_NO_SETAPI_LIB,
       OSPLUGIN_ERR_EXPORTS,
       "",
       "",
       {}},
      {"a file that is no library", D + "/text.so", OSPLUGIN_ERR_NOT_LOADED, "", "", {}},
      {"a library named \".dll\"",
       D + "/pick.dll",
       "",
       _Loaded(D + "/pick.dll"),
       D + "/pick.dll",
       {}},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCase);
    QSignalSpy Loaded(_Main(), &CMainWindow::PluginLoaded);
    const QString Call = "Project.SetOSPlugin (\"" + Row.Arg + "\")";
    const QString Error = Call + ": " + Row.Result;
    const int First = _ConsoleLineCount();
    _TypeInConsole("Project.SetOSPlugin(\"" + Row.Arg + "\")");
    // The error line comes with the command; an information line of a load may follow later.
    const QStringList Lines =
        _WaitForLine(First, !Row.LoadedLine.isEmpty() ? Row.LoadedLine : Call + ";");
    EXPECT_EQ(Lines.contains(Error), !Row.Result.isEmpty()) << Lines.join('|').toStdString();
    EXPECT_EQ(!Row.LoadedLine.isEmpty() && _Shows(Lines, Row.LoadedLine), !Row.LoadedLine.isEmpty())
        << Lines.join('|').toStdString();
    EXPECT_EQ(OSPLUGIN_IsLoaded(), !Row.Native.isEmpty());
    if (!Row.Native.isEmpty()) {
      EXPECT_EQ(OSPLUGIN_GetPath(), Row.Native);
    }
    EXPECT_EQ(_RtosScripts(), Row.Scripts);
    // The probes of a name without extension report nothing; only the path that is missing is.
    EXPECT_EQ(_Shows(Lines, QStringLiteral("File not found")),
              !Row.Result.isEmpty() && Row.Result.startsWith("File"))
        << Lines.join('|').toStdString();
    // Only a native load announces itself, with type 1.
    const bool NativeLoad = !Row.LoadedLine.isEmpty() && !Row.Native.isEmpty();
    ASSERT_EQ(Loaded.count(), NativeLoad ? 1 : 0);
    if (NativeLoad) {
      EXPECT_EQ(Loaded[0][0].toString(), Row.Native);
      EXPECT_EQ(Loaded[0][1].value<PLUGIN_TYPES>(), PLUGIN_TYPE_RTOS);
    }
  }
  OSPLUGIN_Exit();
  CJavaScriptManager::GetInstance()->UnloadAll();
  CJavaScriptManager::SetEngine(nullptr);
}

// A plug-in function that never returns, loaded through Project.SetOSPlugin on the real main
// window with no time limit: the window keeps serving its timers, and an Escape pressed on the
// main window while the function loops stops it. The failure names the script and the reason,
// the script stays loaded and its next call works.
TEST(SetOSPluginCommand, EscapeStopsAPluginFunctionThatNeverReturns) {
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  CJavaScriptManager::SetEngine(nullptr);
  SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("endless.js");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("function init() {\n  while (1) {}\n}\nfunction update() { return 7; }\n");
  }
  CTestDeadline Limit(120000, "an endless plug-in function that Escape did not stop");
  int nTicks = 0; // timer turns while the function ran
  QTimer Ticker;
  QObject::connect(&Ticker, &QTimer::timeout, [&] {
    if (JS_EvalDepth() == 0) return;
    if (++nTicks == 3) QTest::keyClick(_Main(), Qt::Key_Escape);
  });
  Ticker.start(20);
  const int First = _ConsoleLineCount();
  EXPECT_EQ(_Run("Project.SetOSPlugin", {Path}), QString());
  Ticker.stop();
  EXPECT_GE(nTicks, 3);
  EXPECT_EQ(JS_EvalDepth(), 0);
  const QStringList Lines = _WaitForLine(First, "ndless.js:2:stopped by the user");
  EXPECT_TRUE(_Shows(Lines, "ndless.js:2:stopped by the user")) << Lines.join('\n').toStdString();
  EXPECT_EQ(_RtosScripts(), QStringList{Path});
  CJavaScript* pScript = CJavaScriptManager::GetInstance()->GetScript(Path);
  ASSERT_NE(pScript, nullptr);
  QVariant Result;
  EXPECT_EQ(pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Result), 0);
  EXPECT_EQ(Result, QVariant(7.0));
  CJavaScriptManager::GetInstance()->UnloadAll();
}
