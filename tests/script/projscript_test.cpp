// The project-script host: loading, calls and their limits, errors with their positions, the
// file round trip, argument checks, the wait for running functions and the OnError hook.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "core/appinfo.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/qutil.h"
#include "core/yfile.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "script/projscript_priv.h"
#include "tests/support/test_deadline.h"
#include "yapi_fixture.h"

namespace {

const char _sScript[] = "int Depth;\n"
                        "void OnProjectLoad(void) {\n"
                        "  Util.Log(\"loaded\");\n"
                        "}\n"
                        "int Add(int a, int b) {\n"
                        "  return a + b;\n"
                        "}\n"
                        "int Len(const char* s) {\n"
                        "  return Util.Log(s);\n"
                        "}\n"
                        "void Nest(void) {\n"
                        "  Depth += 1;\n"
                        "  Script.Exec(\"Nest\");\n"
                        "}\n"
                        "void AfterTargetHalt(void) {\n"
                        "  Depth = 1 / Depth;\n"
                        "}\n"
                        "int GetDepth(int Unused) {\n"
                        "  return Depth;\n"
                        "}\n"
                        "void Wait(void) {\n"
                        "  Util.Sleep(100);\n"
                        "}\n"
                        "void BadLoad(const char* sNumber) {\n"
                        "  File.Load(sNumber, 0);\n"
                        "}\n"
                        "void GoodLoad(void) {\n"
                        "  File.Load(\"a.bin\", 0);\n"
                        "}\n";

// The clock of the wait: each reading 60 s later than the last.
U32 _FakeNow = 0;
// A wait measured with this clock reaches its limit after a few readings, without real time
// passing.
U32 _FakeClock() {
  return _FakeNow += 60000;
}

std::vector<QVariantList> _OnErrorArgs; // arguments of every OnError run

// Runs OnError through the script host when an error is logged. The arguments are recorded before
// the call, so a run counts even if the script fails in it.
I32 _RunOnErrorHook(const QVariantList& Args, QVariant* pResult) {
  _OnErrorArgs.push_back(Args);
  I64 Result = 0;
  const I32 r = PROJSCRIPT_CallFunc(QStringLiteral("OnError"), HOOK_ON_ERROR, Args, &Result);
  // The caller may pass null when it does not need the script's result.
  if (pResult != nullptr) *pResult = QVariant((qlonglong)Result);
  return r;
}

// Gives each test an initialised script host with the fake clock, a command host that records what
// ran, and a temporary folder for script files.
class ProjScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    PROJSCRIPT_Init();
    _PROJSCRIPT_SetClock(&_FakeClock);
    // The list is global and would otherwise carry runs over from an earlier test.
    _OnErrorArgs.clear();
    ASSERT_TRUE(Dir.isValid());
  }
  void TearDown() override {
    // The callback calls into the script host, so it is removed before the host shuts down.
    PROJECT_SetRunOnErrorHookFunc(nullptr);
    _PROJSCRIPT_SetClock(nullptr);
    PROJSCRIPT_Exit();
  }

  QString Path(const char* sName) const { return QDir(Dir.path()).filePath(sName); }

  void Write(const QString& FilePath, const QByteArray& Bytes) {
    QFile File(FilePath);
    // WriteOnly truncates, so an existing file is replaced. A failed assertion leaves only this
    // helper, and the calling test goes on.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
  }

  // The texts the slot of Util.Log received, in order.
  QStringList Logged() const {
    QStringList Texts;
    for (const YAPIFIX_RUN& Run : Host.aRuns) {
      // value(0) yields an empty text when a run has no arguments, so such a run still counts in
      // the list.
      if (Run.Id == ACTION_FindByCommandName("Util.Log")) Texts += Run.Args.value(0);
    }
    return Texts;
  }

  CCommandHost Host;
  QTemporaryDir Dir;
};

// One edge case: what runs, then the result and the error text it must leave.
struct HOST_CASE {
  const char* sName;                // what the case shows
  std::function<I32(QString*)> Run; // returns the code; may replace the expected text
  I32 Expected;                     // the code
  QString ErrorText;                // PROJSCRIPT_GetErrorText after the run (prefix)
};

TEST_F(ProjScriptTest, EdgeCases) {
  // The runs return -100 or -101 when one of their own checks fails, values that no row expects as
  // its code. Functions that are not hooks are called with the id 1000, well outside the hook ids.
  const HOST_CASE aCases[] = {
      {"eight arguments name seven",
       [](QString*) {
         return PROJSCRIPT_CallFunc("Add", 1000, {1, 2, 3, 4, 5, 6, 7, 8});
       },
       PROJSCRIPT_TOO_MANY_ARGS, "maximum amount of function parameters (7) exceeded"},
      {"two integer arguments",
       [](QString*) {
         I64 Result = 0;
         // One argument is an int and the other a long long; both reach the script as integers.
         // The sum replaces the return code so that one comparison checks both.
         const I32 r = PROJSCRIPT_CallFunc("Add", 1000, {40, 2LL}, &Result);
         return r == 0 ? (I32)Result : -100;
       },
       42, ""},
      {"a text argument reaches the script as UTF-8",
       [this](QString*) {
         // Len returns whatever Util.Log returns, so the slot's result is set before the call.
         Host.Results[ACTION_FindByCommandName("Util.Log")] = 0;
         const I32 r = PROJSCRIPT_CallFunc("Len", 1000, {QStringLiteral("grüß")});
         return Logged() == QStringList{"grüß"} ? r : -100;
       },
       0, ""},
      {"empty name", [](QString*) { return PROJSCRIPT_CallFunc(QString(), 1000); },
       PROJSCRIPT_BAD_NAME, "empty function name"},
      {"twelfth nested call is refused, the outer ones return",
       [this](QString*) {
         std::vector<I32> Codes;
         const int ExecId = ACTION_FindByCommandName("Script.Exec");
         // Stands in for the slot of Script.Exec: it calls the named function again while the
         // outer call is still running. Each level adds one to Depth and then comes back here.
         Host.OnRun = [&Codes, ExecId](int Id) {
           // The handler runs for other commands too, and those must not start a nested call.
           if (Id != ExecId) return;
           const QString Name = ACTION_GetArgs(Id).value(0);
           // The code is stored after the nested call returns, so the deepest call is the first in
           // the list.
           Codes.push_back(PROJSCRIPT_CallFunc(Name, (I32)Util::HashStr(Name)));
         };
         const I32 r = PROJSCRIPT_CallFunc("Nest", (I32)Util::HashStr("Nest"));
         // The handler refers to the local Codes, so it has to go before this function returns.
         Host.OnRun = nullptr;
         I64 Depth = 0;
         PROJSCRIPT_CallFunc("GetDepth", 1000, {0}, &Depth); // a result needs an argument
         // Innermost first: the refused twelfth, then the ten nested ones that ran.
         std::vector<I32> Expected(11, 0);
         // The outer call is level 1 and the nested ones that run are levels 2 to 11, so Depth
         // ends at 11. The call at level 12 is refused before it can add to Depth. That makes 11
         // codes: one refusal and ten zeros.
         Expected[0] = PROJSCRIPT_TOO_DEEP;
         // Depth was read by a call made after the refusal, so being too deep does not block later
         // calls.
         if (Codes != Expected || Depth != 11 || PROJSCRIPT_GetCallLevel() != 0) return -100;
         return r;
       },
       0, "maximum call level reached"},
      {"an unknown function", [](QString*) { return PROJSCRIPT_CallFunc("Missing", 1000); }, -2,
       ""},
      {"empty text leaves no script",
       [](QString*) {
         const I32 r = PROJSCRIPT_Load(QString());
         // A failed load also removes the script that was loaded before it.
         if (PROJSCRIPT_GetContext() != nullptr) return -100;
         return r;
       },
       -1, "empty file"},
      {"after a failed load every call has no interpreter",
       [](QString*) {
         PROJSCRIPT_Load(QString());
         return PROJSCRIPT_CallFunc("Add", 1000);
       },
       PROJSCRIPT_NO_CONTEXT, "script interpreter not allocated"},
      {"a text holding a zero byte",
       [](QString*) { return PROJSCRIPT_Load(QString::fromLatin1("int a;\n\0int b;", 14)); }, -1,
       "script text holds a zero byte at line 2"},
      {"a text larger than the heap",
       [](QString*) { return PROJSCRIPT_Load(QString(1000000, QLatin1Char(' '))); }, -1,
       "script text larger than the script heap"},
      {"a failed hook names it with the reason, and later calls keep that error",
       [](QString*) {
         // Depth is 0, so the hook divides by zero.
         const I32 r = PROJSCRIPT_CallHook(HOOK_AFTER_TARGET_HALT);
         // The column points behind the divisor: in "  Depth = 1 / Depth;" the semicolon is
         // character 20.
         if (r != -1 || PROJSCRIPT_GetErrorText() != "Error in script function AfterTargetHalt: "
                                                     "division by zero at line 16, column 20")
           return -100;
         // The script does define OnProjectLoad, but while an error stands its hooks are reported
         // as not defined.
         if (PROJSCRIPT_IsHookDefined(HOOK_ON_PROJECT_LOAD)) return -101;
         return PROJSCRIPT_CallFunc("Add", 1000, {1, 2});
       },
       PROJSCRIPT_HAS_ERROR,
       "Error in script function AfterTargetHalt: division by zero at line 16, column 20"},
      {"closing runs nothing",
       [](QString*) {
         // While closing, a call returns 0 although nothing ran, so only the error text tells it
         // from a success.
         PROJSCRIPT_SetClosing();
         return PROJSCRIPT_CallFunc("Add", 1000, {1, 2});
       },
       0, "script is closing"},
  };
  for (const HOST_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    // Loading afresh for each row clears the error, the call level and the value of Depth that the
    // row before may have left.
    ASSERT_EQ(PROJSCRIPT_Load(_sScript), 0) << PROJSCRIPT_GetErrorText().toStdString();
    Host.aRuns.clear();
    // Run gets a copy that it may replace, so the table itself stays constant.
    QString Expected = c.ErrorText;
    EXPECT_EQ(c.Run(&Expected), c.Expected);
    // An empty expected text means that the row makes no claim about the error text.
    if (!Expected.isEmpty()) {
      EXPECT_TRUE(PROJSCRIPT_GetErrorText().startsWith(Expected))
          << PROJSCRIPT_GetErrorText().toStdString();
    }
    EXPECT_EQ(PROJSCRIPT_GetCallLevel(), 0u);
    // -1 stands for no function running. Together with call level 0 it shows that failed and
    // refused calls also unwind fully.
    EXPECT_EQ(PROJSCRIPT_GetCurrentFuncId(), -1);
  }
}

// Error texts as the interpreter reports them, with and without a column.
TEST_F(ProjScriptTest, ErrorTextEndsWithLineAndColumn) {
  // The rows show the clean-up: runs of blanks shrink to one, and outer blanks and the final
  // period go. A column of -1 leaves out just the column, while a line of -1 leaves out the whole
  // position, even with a column of 5.
  struct {
    const char* sMsg;
    I32 Line, Column;
    const char* sExpected;
  } const aCases[] = {
      {"unexpected   token.", 12, 3, "unexpected token at line 12, column 3"},
      {"unexpected token", 12, -1, "unexpected token at line 12"},
      {"  no position  ", -1, 5, "no position"},
  };
  for (const auto& c : aCases) {
    SCRIPT_CONTEXT Ctx{};
    Ctx.sErrorMsg = c.sMsg;
    Ctx.Line = c.Line;
    Ctx.ErrorColumn = c.Column;
    // The error of the row before is still set here, so the newer report has to replace its text.
    _OnScriptError(&Ctx, nullptr);
    EXPECT_TRUE(PROJSCRIPT_HasError());
    EXPECT_EQ(PROJSCRIPT_GetErrorText(), c.sExpected);
  }
}

TEST_F(ProjScriptTest, ConstantsSystemVariablesAndStyleIdsAreDeclared) {
  // The four ids are packed into one decimal number so that a single call checks them all. Those
  // in the lower places must stay below 100 to keep their digits apart.
  ASSERT_EQ(
      PROJSCRIPT_Load("I64 Get(int Unused) {\n"
                      "  return (RM_RESET_AND_RUN * 1000000) + (COLOR_MATCH_HIGHLIGHT * 10000) +"
                      " (FONT_TABLE_HEADER * 100) + PREF_HEX_BLOCK_SEPARATOR;\n"
                      "}\n"),
      0)
      << PROJSCRIPT_GetErrorText().toStdString();
  I64 Value = 0;
  EXPECT_EQ(PROJSCRIPT_CallFunc("Get", 1000, {0}, &Value), 0);
  // The packed value is 2401054, that is 2, 40, 10 and 54 read from left to right.
  EXPECT_EQ(Value, 2 * 1000000 + 40 * 10000 + 10 * 100 + 54);
  // A constant defined while the script is loaded is declared in it at once.
  EXPECT_GE(CONST_Define("MY_TEST_CONST", "My test", 77), 0);
  const QByteArray Name("MY_TEST_CONST");
  EXPECT_NE(SCRIPT_FindSymbol(PROJSCRIPT_GetContext(), Name.constData(), (U32)Name.size()),
            nullptr);
}

TEST_F(ProjScriptTest, FileRoundTripRunsTheUserSettings) {
  const QString File = Path("round.ydebug");
  // File.Open is listed first, but the generator moves it under the user settings, so it runs
  // second below.
  const QString Text = PROJSCRIPT_BuildProjectFileText(
      nullptr, {"File.Open(\"prog.elf\");", "Util.Log(\"device\");"}, QString());
  ASSERT_EQ(PROJSCRIPT_SaveFile(File, Text), 0);
  QByteArray Bytes = YFile::ReadData(File, 0);
  EXPECT_TRUE(Bytes.contains("\r\n"));
  // Removing every CR LF pair must leave no line feed, which proves that no line ends in a bare
  // one.
  EXPECT_FALSE(Bytes.replace("\r\n", "").contains('\n'));
  // The text was generated with an empty file name, so the path in the header comes from saving.
  // ReadText returns plain "\n" line ends.
  EXPECT_TRUE(YFile::ReadText(File).contains("File          : " + File + "\n"));

  ASSERT_EQ(PROJSCRIPT_Open(File), 0) << PROJSCRIPT_GetErrorText().toStdString();
  EXPECT_EQ(PROJSCRIPT_GetFileDir(), Dir.path());
  // The current folder is reported with links resolved, and the temporary folder may lie behind
  // one, hence the canonical path.
  EXPECT_EQ(QDir::currentPath(), QDir(Dir.path()).canonicalPath());
  EXPECT_EQ(APP_GetProjectDir(), Dir.path());
  EXPECT_FALSE(PROJSCRIPT_HasFileChanged());
  // 0 means that there was nothing to reload.
  EXPECT_EQ(PROJSCRIPT_ReloadIfChanged(), 0);

  EXPECT_EQ(PROJSCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), 0);
  // The entries are indexed next, so a wrong count has to end the test here.
  ASSERT_EQ(Host.aRuns.size(), 2u);
  EXPECT_EQ(Host.aRuns[0].Args, QStringList{"device"});
  EXPECT_EQ(Host.aRuns[1].Id, PROJSCRIPT_FILE_OPEN_ACTION); // the user setting comes last
  EXPECT_EQ(Host.aRuns[1].Args, QStringList{"prog.elf"});

  // Changed on disk: reloaded; the reload keeps what the file now says.
  Write(File, YFile::ReadData(File, 0) + "\r\nint Added(int Unused) { return 5; }\r\n");
  EXPECT_TRUE(PROJSCRIPT_HasFileChanged());
  // 1 means that a reload was made, not that it succeeded: the deleted file further down gives 1
  // as well.
  EXPECT_EQ(PROJSCRIPT_ReloadIfChanged(), 1);
  I64 Value = 0;
  EXPECT_EQ(PROJSCRIPT_CallFunc("Added", 1000, {0}, &Value), 0);
  EXPECT_EQ(Value, 5);
  // The reload took over the new state of the file, so the same change is not seen twice.
  EXPECT_EQ(PROJSCRIPT_ReloadIfChanged(), 0);

  // Gone: the reload reports the missing file.
  ASSERT_TRUE(QFile::remove(File));
  EXPECT_EQ(PROJSCRIPT_ReloadIfChanged(), 1);
  EXPECT_TRUE(PROJSCRIPT_HasError());
  EXPECT_EQ(PROJSCRIPT_GetErrorText(), "File not found: " + File);
  // The missing file is reported once; until the file changes again there is nothing more to do.
  EXPECT_EQ(PROJSCRIPT_ReloadIfChanged(), 0);
}

TEST_F(ProjScriptTest, FilePathChangesToTheProjectOrTheStartFolderOnly) {
  QTemporaryDir Start;
  ASSERT_TRUE(Start.isValid());
  // The start folder belongs to the whole application, so it is saved here and put back at the end
  // for later tests.
  const QString OldStart = APP_GetStartDir();
  APP_SetStartDir(Start.path());
  PROJSCRIPT_SetFilePath(Path("p.ydebug"));
  EXPECT_EQ(QDir::currentPath(), QDir(Dir.path()).canonicalPath());
  // The folder does not exist. It is still recorded as the file's folder, but the current folder
  // becomes the start folder instead.
  PROJSCRIPT_SetFilePath(Path("missing/p.ydebug"));
  EXPECT_EQ(PROJSCRIPT_GetFileDir(), Path("missing"));
  EXPECT_EQ(QDir::currentPath(), QDir(Start.path()).canonicalPath());
  APP_SetStartDir(OldStart);
}

TEST_F(ProjScriptTest, OpenReportsBadTokensAndMissingHooks) {
  QByteArray Lines;
  for (int i = 1; i < 12; i++)
    Lines += "// line\n";
  const QString Bad = Path("bad.ydebug");
  Write(Bad, "void OnProjectLoad(void) {\n}\n" + Lines.mid(16) + "  @\n");
  EXPECT_EQ(PROJSCRIPT_Open(Bad), -1);
  EXPECT_TRUE(PROJSCRIPT_GetErrorText().endsWith(" at line 12, column 3"))
      << PROJSCRIPT_GetErrorText().toStdString();
  // A text that cannot be parsed leaves no interpreter, unlike the missing hook below, where the
  // script stays loaded but the error blocks its calls.
  EXPECT_EQ(PROJSCRIPT_GetContext(), nullptr);

  const QString NoHook = Path("nohook.ydebug");
  Write(NoHook, "int X(void) { return 1; }\n");
  EXPECT_EQ(PROJSCRIPT_Open(NoHook), -1);
  EXPECT_EQ(PROJSCRIPT_GetErrorText(), "Required user function missing: OnProjectLoad");
  EXPECT_NE(PROJSCRIPT_GetContext(), nullptr);
  EXPECT_EQ(PROJSCRIPT_CallFunc("X", 1000), PROJSCRIPT_HAS_ERROR);

  EXPECT_EQ(PROJSCRIPT_Open(Path("missing.ydebug")), -1);
  EXPECT_TRUE(PROJSCRIPT_GetErrorText().startsWith("File not found: "));
  EXPECT_TRUE(PROJSCRIPT_GetErrorText().endsWith("missing.ydebug"));
}

// BadLoad passes a number where File.Load wants a text. An address outside the script heap must
// keep the command from running, and the log says why.
TEST_F(ProjScriptTest, TextArgumentsOutsideTheHeapRunNothing) {
  ASSERT_EQ(PROJSCRIPT_Load(_sScript), 0);
  Host.aLog.clear();
  // The call itself succeeds: the bad argument is logged and the command skipped, but the script
  // runs on to its end.
  EXPECT_EQ(PROJSCRIPT_CallFunc("BadLoad", 1000, {5}), 0);
  EXPECT_TRUE(Host.aRuns.empty());
  ASSERT_EQ(Host.aLog.size(), 1u);
  // The message gives the command's name without the dot, and the pointer in both hexadecimal and
  // decimal.
  EXPECT_NE(Host.aLog[0].find("String argument expected in command \"FileLoad\": 0x5 (5)"),
            std::string::npos)
      << Host.aLog[0];

  // The pointer's decimal form is signed.
  Host.aLog.clear();
  EXPECT_EQ(PROJSCRIPT_CallFunc("BadLoad", 1000, {-1}), 0);
  EXPECT_TRUE(Host.aRuns.empty());
  ASSERT_EQ(Host.aLog.size(), 1u);
  EXPECT_NE(Host.aLog[0].find(": 0xFFFFFFFFFFFFFFFF (-1)"), std::string::npos) << Host.aLog[0];

  // The refused arguments leave no error behind, and a literal in the script lies in the heap, so
  // this command runs.
  EXPECT_EQ(PROJSCRIPT_CallFunc("GoodLoad", 1000), 0);
  ASSERT_EQ(Host.aRuns.size(), 1u);
  EXPECT_EQ(Host.aRuns[0].Args.value(0), "a.bin");
}

TEST_F(ProjScriptTest, LoadWhileAFunctionWaitsIsRefused) {
  ASSERT_EQ(PROJSCRIPT_Load(_sScript), 0);
  // Starts at a value that is not the expected one, so the check fails if the handler is never
  // reached.
  I32 LoadResult = 1;
  QString LoadError;
  // Loads from inside the slot of Util.Sleep, while Wait is still on the call stack. The load
  // cannot see Wait finish, and the fake clock soon ends its waiting.
  Host.OnRun = [&](int Id) {
    if (Id != ACTION_ID_UTIL_SLEEP) return;
    LoadResult = PROJSCRIPT_Load("void OnProjectLoad(void) {\n}\n");
    // Copied at once, because later calls replace the error text.
    LoadError = PROJSCRIPT_GetErrorText();
  };
  PROJSCRIPT_CallFunc("Wait", 1000);
  Host.OnRun = nullptr;
  EXPECT_EQ(LoadResult, -1);
  EXPECT_EQ(LoadError, "cannot parse script text: script function still executing");
  // The refused load has left the old script closing: Add returns 0 but does not run.
  EXPECT_EQ(PROJSCRIPT_CallFunc("Add", 1000, {1, 2}), 0);
  EXPECT_EQ(PROJSCRIPT_GetErrorText(), "script is closing");

  // With nothing running any more, a new load succeeds and ends the closing state.
  ASSERT_EQ(PROJSCRIPT_Load(_sScript), 0);
  I64 Sum = 0;
  EXPECT_EQ(PROJSCRIPT_CallFunc("Add", 1000, {1, 2}, &Sum), 0);
  EXPECT_EQ(Sum, 3);
}

// Logging an error has to run OnError before LOG_Error returns, since the results are read right
// after it.
TEST_F(ProjScriptTest, OnErrorRunsOnceForAnErrorLoggedOnTheGuiThread) {
  PROJECT_SetRunOnErrorHookFunc(&_RunOnErrorHook);
  ASSERT_EQ(PROJSCRIPT_Load("void OnError(const char* sMsg) {\n  Util.Log(sMsg);\n}\n"), 0);
  ASSERT_TRUE(PROJSCRIPT_IsHookDefined(HOOK_ON_ERROR));
  LOG_Error("first failure");
  ASSERT_EQ(Logged().size(), 1);
  EXPECT_TRUE(Logged()[0].contains("first failure", Qt::CaseInsensitive))
      << Logged()[0].toStdString();

  // An error that the hook logs itself does not run it again.
  Host.aRuns.clear();
  // The hook calls Util.Log, whose slot logs another error while the hook is still running.
  // Without a guard this would recurse.
  Host.OnRun = [](int Id) {
    if (Id == ACTION_FindByCommandName("Util.Log")) LOG_Error("inside the hook");
  };
  LOG_Error("second failure");
  Host.OnRun = nullptr;
  EXPECT_EQ(Logged().size(), 1);
  // One run for each of the two failures logged from outside. Logged() shows a single entry
  // because the recorded runs were cleared in between.
  EXPECT_EQ(_OnErrorArgs.size(), 2u);

  // The empty text fails to load and removes the old script, and its hooks go with it.
  PROJSCRIPT_Load(QString());
  EXPECT_FALSE(PROJSCRIPT_IsHookDefined(HOOK_ON_ERROR));
}

} // namespace

// A failure inside a hook keeps the interpreter's reason, line and column beside the hook's
// name, whatever the failure.
TEST_F(ProjScriptTest, HookFailuresKeepTheReasonAndPosition) {
  const struct {
    const char* sName;
    const char* sBody; // body of OnProjectLoad, from line 2
    const char* sError;
  } aRows[] = {
      {"syntax error", "  int a;\n  a = 1\n}\n", "Expected a ';' at line 4, column 1"},
      {"unknown command", "  Nope.Nothing (1);\n}\n", "unknown identifier \"Nope.Nothing\""},
      {"wrong argument count", "  Util.Log (\"a\" \"b\");\n}\n", "at line 2, column"},
      {"call depth", "  OnProjectLoad ();\n}\n", "script function calls nested too deep"},
      {"nesting depth",
       "  int a;\n  a = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "1;\n}\n",
       "statements or expressions nested too deep at line 3, column"},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    // Loading succeeds although the bodies are faulty: their errors appear when the hook runs.
    ASSERT_EQ(PROJSCRIPT_Load(QString("void OnProjectLoad (void) {\n") + Row.sBody), 0)
        << PROJSCRIPT_GetErrorText().toStdString();
    EXPECT_EQ(PROJSCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), SCRIPT_FAILED);
    const QString Text = PROJSCRIPT_GetErrorText();
    EXPECT_TRUE(Text.startsWith("Error in script function OnProjectLoad: ")) << Text.toStdString();
    EXPECT_TRUE(Text.contains(Row.sError)) << Text.toStdString();
    // The "$" demands that line and column end the text, so nothing may be appended after the
    // position.
    EXPECT_TRUE(Text.contains(QRegularExpression(" at line \\d+, column \\d+$")))
        << Text.toStdString();
  }
}

namespace {
int _nBusyCalls = 0; // busy calls since the test began
int _nStopAt = 0;    // the busy call that asks for the stop
void _BusyStopping() {
  // Testing for equality makes the request exactly once, at the chosen call, and later calls would
  // not repeat it.
  if (++_nBusyCalls == _nStopAt) PROJSCRIPT_StopRunningFunctions();
}
// Moves on by 10 ms for each reading, where the other clock jumps by a minute. Both share
// _FakeNow, so time does not jump back when the clocks are swapped.
U32 _StepClock() {
  return _FakeNow += 10;
}
} // namespace

// A function that never ends calls the busy function while it runs and stops when asked: the
// hook fails naming itself with the place it stopped, and the next load runs hooks again.
TEST_F(ProjScriptTest, EndlessHookStopsWhenAsked) {
  // F (90) would need 2^91 - 1 calls to finish, yet it is only about 91 levels deep. It therefore
  // runs practically without end and does not trip the limit on nesting.
  const struct {
    const char* sName;
    const char* sText;
    I32 HookId;
    const char* sError;
  } aRows[] = {
      {"endless loop",
       "void OnProjectLoad (void) {\n}\nvoid AfterProjectLoad (void) {\n"
       "  while (1) {\n  }\n}\n",
       HOOK_AFTER_PROJECT_LOAD, "Error in script function AfterProjectLoad: stopped by the user"},
      {"endless do loop", "void OnProjectLoad (void) {\n  do {\n  } while (1);\n}\n",
       HOOK_ON_PROJECT_LOAD, "Error in script function OnProjectLoad: stopped by the user"},
      {"exponential recursion",
       "void F (int n) {\n  if (n) {\n    F (n - 1);\n    F (n - 1);\n  }\n}\n"
       "void OnProjectLoad (void) {\n  F (90);\n}\n",
       HOOK_ON_PROJECT_LOAD, "Error in script function OnProjectLoad: stopped by the user"},
  };
  _PROJSCRIPT_SetClock(&_StepClock);
  // TearDown does not reset the busy function, so the test removes it itself at its end.
  PROJSCRIPT_SetBusyFunc(&_BusyStopping);
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    // Counted anew for each row; otherwise the count would already be past the stopping call and
    // the next function would not be stopped.
    _nBusyCalls = 0;
    _nStopAt = 5;
    ASSERT_EQ(PROJSCRIPT_Load(Row.sText), 0) << PROJSCRIPT_GetErrorText().toStdString();
    {
      CTestDeadline Limit(60000, Row.sName); // an unstoppable function never returns
      EXPECT_EQ(PROJSCRIPT_CallHook(Row.HookId), SCRIPT_FAILED);
    }
    // Exactly five calls: once the stop is requested, the busy function is not called again.
    EXPECT_EQ(_nBusyCalls, 5);
    const QString Text = PROJSCRIPT_GetErrorText();
    EXPECT_TRUE(Text.startsWith(Row.sError)) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QRegularExpression(" at line \\d+, column \\d+$")))
        << Text.toStdString();
    EXPECT_EQ(PROJSCRIPT_GetCallLevel(), 0u);
    // The request is used up by the function it stopped and must not linger in the interpreter.
    EXPECT_FALSE(PROJSCRIPT_GetContext()->bStop);
  }
  // Stopping while nothing runs does nothing; a fresh load runs its hooks.
  PROJSCRIPT_StopRunningFunctions();
  ASSERT_EQ(PROJSCRIPT_Load(_sScript), 0);
  EXPECT_EQ(PROJSCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), SCRIPT_OK);
  EXPECT_EQ(Logged(), QStringList({"loaded"}));
  PROJSCRIPT_SetBusyFunc(nullptr);
}

// The check of a text before it replaces a project file: in an interpreter of its own, with
// OnProjectLoad read through, the loaded script untouched.
TEST_F(ProjScriptTest, CheckTextGivesTheFirstErrorWithItsPosition) {
  const struct {
    const char* sText;
    const char* sWhy; // empty: loads
  } aRows[] = {
      {"void OnProjectLoad (void) {\n  Util.Log (\"x\");\n}\n", ""},
      {"// a comment\nUtil.Log (\"x\");\nvoid OnProjectLoad (void) {\n}\n", "at line 2"},
      {"void OnProjectLoad (void) {\n  Util.Log (\"x\")\n}\n",
       "Expected a ';' at line 3, column 1"},
      {"void OnProjectLoad (void) {\n  Nope (1);\n}\n", "unknown identifier \"Nope\" at line 2"},
      {"void AfterProjectLoad (void) {\n}\n", "OnProjectLoad"},
      {"", "empty file"},
  };
  // Loaded first so that the checks at the end can show that this script survived every row.
  ASSERT_EQ(PROJSCRIPT_Load(_sScript), 0);
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sText);
    // The start value shows that a successful check empties the text and does not merely leave it
    // alone.
    QString Why = "unset";
    EXPECT_EQ(PROJSCRIPT_CheckText(Row.sText, &Why), *Row.sWhy == 0);
    if (*Row.sWhy == 0)
      EXPECT_EQ(Why, QString());
    else
      EXPECT_TRUE(Why.contains(Row.sWhy)) << Why.toStdString();
  }
  EXPECT_EQ(PROJSCRIPT_GetText(), QString(_sScript));
  // Several rows failed, but their errors stay with the check and do not block calls into the
  // loaded script.
  EXPECT_FALSE(PROJSCRIPT_HasError());
  EXPECT_EQ(PROJSCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), SCRIPT_OK);
}
