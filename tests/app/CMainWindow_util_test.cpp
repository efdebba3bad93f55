// The main window's Util, Script, OS, Exec and Break-all commands and the background memory
// access question, typed as console lines on the real main window (offscreen) with the
// simulated target and the ARM core plug-in. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <mutex>

#include "app/CMainWindow.h"
#include "app/CMainWindow_events_priv.h"
#include "core/appinfo.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "device/corehost.h"
#include "device/devjob.h"
#include "device/probeif.h"
#include "elf/elfp.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/cmdecho.h"
#include "script/ctxswitch.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"
#include "tests/symbols/log_capture.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_util_test"); }
  static QList<CWindow*>& Windows() { return Main()->m_Windows; }
  static void Tick() { Main()->OnOnlinePeriodicUpdateTimerTimeout(); }
};

namespace {

using T = CMainWindowTest<CThisFile>;

const char _sDevice[] = "SIM-M3-256K";
const U32 _RamCode = 0x20001000;

CDevice* _Device() {
  return CDevice::GetInstance();
}

int _Id(const char* sCommand) {
  return ACTION_FindByCommandName(QLatin1String(sCommand));
}

// A console line's arguments as the console parses them, run through the command's slot: its
// result text (the console itself would consume the result after the slot).
QString _Line(const QString& Line) {
  QString Error;
  bool Ok = false;
  const GUI_ACTION r = ACTION_ParseCommandLine(Line, Error, Ok);
  EXPECT_TRUE(Ok) << Line.toStdString() << ": " << Error.toStdString();
  if (!Ok) return QStringLiteral("?");
  const QByteArray Name = ACTION_GetCommandName(r.Id).toUtf8();
  return TEST_RunCommandSlot(T::Main(), Name.constData(), ACTION_GetArgs(r.Id));
}

// A console line typed into the console: the command runs with the console's echo.
void _Console(const QString& Line) {
  EXPECT_EQ(1, CMDECHO_ExecuteCommand(Line)) << Line.toStdString();
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

// The simulated board unthrottled, with the probe settings given, as the device.
bool _Prepare(const char* sProbeCmd = nullptr) {
  return TEST_PrepareSimBoard(T::Main(), _sDevice, sProbeCmd);
}

// A session attached and halted on a branch to itself in RAM.
bool _StartHalted(const char* sProbeCmd = nullptr) {
  return _Prepare(sProbeCmd) && TEST_StartHaltedSession(T::Main(), _RamCode);
}

// A project file of the given text in the folder; its path, empty when it was not written.
QString _WriteProject(const QTemporaryDir& Dir, const char* sName, const char* sText) {
  const QString Path = Dir.filePath(QLatin1String(sName));
  QFile f(Path);
  if (!f.open(QIODevice::WriteOnly) || f.write(sText) != (qint64)strlen(sText)) return QString();
  return Path;
}

bool _Settled() {
  return QTest::qWaitFor([] { return CBreakpointWindow::GetPendingJobs() == 0; }, 20000);
}

// Console lines as they arrive, from any thread: the device thread logs the probe's answers.
class CConsoleLines {
public:
  CConsoleLines() {
    Clear();
    CONSOLE_SetAddTextFunc(&_Add);
  }
  ~CConsoleLines() { CONSOLE_SetAddTextFunc(nullptr); }
  QStringList All() const {
    std::lock_guard<std::mutex> Lock(_Mutex());
    return _Lines();
  }
  void Clear() {
    std::lock_guard<std::mutex> Lock(_Mutex());
    _Lines().clear();
  }
  // Waits for the line to arrive.
  bool WaitFor(const QString& Line) const {
    return QTest::qWaitFor([&] { return All().contains(Line); }, 20000);
  }

private:
  static std::mutex& _Mutex() {
    static std::mutex m;
    return m;
  }
  static QStringList& _Lines() {
    static QStringList Lines;
    return Lines;
  }
  static void _Add(const QString& Text, I32) {
    std::lock_guard<std::mutex> Lock(_Mutex());
    _Lines().append(Text);
  }
};

//
// The injected millisecond clock of the sleep.
//

I64 g_Now = 0;
I64 _FakeNow() {
  return g_Now;
}

// A timer that advances the clock by Step at each turn of the event loop and counts its turns.
struct CLOCK_DRIVER {
  explicit CLOCK_DRIVER(I64 Step) {
    Timer.setInterval(0);
    QObject::connect(&Timer, &QTimer::timeout, [this, Step] {
      g_Now += Step;
      Fired++;
    });
    Timer.start();
  }
  QTimer Timer;
  int Fired = 0;
};

TEST(UtilCommands, SleepWaitsOnTheInjectedClock) {
  T::Main();
  MAINWIN_SetClock(&_FakeNow);
  struct ROW {
    const char* sArg;
    I64 Step;     // clock advance per event-loop turn
    I64 Min, Max; // elapsed clock time
  };
  const ROW aRows[] = {
      {"500", 10, 501, 520},
      {"0x1F4", 100, 501, 700},
      {"1000000", 10000, 360001, 370000}, // capped at six minutes
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sArg);
    CLOCK_DRIVER Clock(r.Step);
    const I64 Start = g_Now;
    _Console(QStringLiteral("Util.Sleep(%1)").arg(r.sArg));
    EXPECT_GE(g_Now - Start, r.Min);
    EXPECT_LE(g_Now - Start, r.Max);
    EXPECT_GT(Clock.Fired, 0); // the timer fired inside the wait
  }
  EXPECT_EQ(QStringLiteral("Not a number"), _Run("Util.Sleep", {"soon"}));
  EXPECT_EQ(QStringLiteral("Wrong parameter count"), _Run("Util.Sleep", {}));
  // A command typed meanwhile ends it.
  CLOCK_DRIVER Clock(10);
  QTimer::singleShot(0, [] { CMDECHO_ExecuteCommand(QStringLiteral("Util.Log(\"typed\")")); });
  const I64 Start = g_Now;
  _Console(QStringLiteral("Util.Sleep(100000)"));
  EXPECT_LT(g_Now - Start, 100000);
  MAINWIN_SetClock(nullptr);
}

// Util.Log goes to the log with the script source and leaves the reset marker (no echo);
// Util.LogHex goes to the console as script output.
TEST(UtilCommands, LogAndLogHex) {
  T::Main();
  CLogCapture Log;
  EXPECT_EQ(QString(), _Run("Util.Log", {"Hello, %s %d world  \n"}));
  EXPECT_TRUE(ACTION_AreArgsReset(_Id("Util.Log")));
  EXPECT_TRUE(Log.All().contains(QStringLiteral("Hello, %s %d world")))
      << Log.All().join('|').toStdString();
  EXPECT_EQ(QStringLiteral("Wrong parameter count"), _Run("Util.Log", {}));
  Log.Clear();
  EXPECT_EQ(QString(), _Run("Util.LogHex", {"Value: ", "0x1F"}));
  EXPECT_EQ(QStringList({"Value: 0x1F"}), Log.Lines(CONSOLE_CLASS_SCRIPT));
  EXPECT_TRUE(ACTION_AreArgsReset(_Id("Util.LogHex")));
  // The log's own trimming (and capital): the console receives the typed text without its
  // trailing blanks.
  CConsoleLines Raw;
  _Console(QStringLiteral("Util.Log(\"typed   \")"));
  EXPECT_EQ(QStringList({"Typed"}), Raw.All());
  EXPECT_EQ(QString(), ACTION_GetResultText(_Id("Util.Log")));
}

// Script.DefineConst and Script.Exec with a project script.
// Counts the completed data breakpoint jobs.
class CDataJobs : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    if (pJob != nullptr && pJob->JobType == JT_SET_WPS) nSetWPs++;
  }
  int nSetWPs = 0;
};

TEST(ScriptCommands, DefineConstAndExec) {
  // The core plug-in's base types size the expression's values; the script's data
  // breakpoint needs the session.
  ASSERT_TRUE(_StartHalted());
  ASSERT_EQ(0, PROJSCRIPT_Load(QStringLiteral("void OnProjectLoad(void) { }\n"
                                              "int Five(void) { return 5; }\n"
                                              "int Echo(int a) { return a; }\n"
                                              "void SetDataBP(void) {\n"
                                              "  Break.SetOnData(0x20000120, 0, 1, 0, 0, -1);\n"
                                              "}\n")))
      << PROJSCRIPT_GetErrorText().toStdString();
  EXPECT_EQ(QString(), _Line(QStringLiteral("Script.DefineConst(\"LIMIT\", \"4*1024\")")));
  EXPECT_EQ(4096, CONST_GetValue("LIMIT"));
  EXPECT_EQ(QStringLiteral("Invalid parameter: 4*"),
            _Line(QStringLiteral("Script.DefineConst(\"BAD\", \"4*\")")));
  // A later command reads the constant.
  EXPECT_EQ(QString(), _Line(QStringLiteral("Script.DefineConst(\"MYTYPE\", \"1+1\")")));
  EXPECT_EQ(QString(), _Line(QStringLiteral("Break.SetEx(0x%1, MYTYPE)").arg(_RamCode, 0, 16)));
  ASSERT_TRUE(_Settled());
  CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated();
  ASSERT_NE(nullptr, pBPs);
  EXPECT_EQ(BP_TYPE_SOFT, pBPs->GetBPByAddr(_RamCode).PermittedImpl);

  // A script's data breakpoint command returns once the breakpoint window has its record.
  CDataJobs Jobs;
  CLogCapture WatchLog;
  EXPECT_EQ(QString(), _Run("Script.Exec", {"SetDataBP"}));
  EXPECT_TRUE(WatchLog.Errors().isEmpty()) << WatchLog.Errors().join('|').toStdString();
  EXPECT_FALSE(pBPs->IsUpdating());
  EXPECT_EQ(1, Jobs.nSetWPs);

  struct ROW {
    QStringList Args;
    I64 Value;          // result value
    const char* sError; // part of the error line; "" none
  };
  const QString Syntax = QStringLiteral("\"Script.Exec(<funcname> [,<para1>, <para2>,...])\"");
  const ROW aRows[] = {
      {{}, 0, "Script.Exec: no function name given"},
      {{"Nope", "1"},
       0,
       "first parameter not a function name or function unknown. Compare with valid command "
       "syntax: "},
      {{"Five"}, 5, ""},
      {{"Echo", "0x10"}, 16, ""},
      {{"Echo", "many"}, 0, ""}, // no number: 0
      {{"Echo", "1", "2", "3", "4", "5", "6", "7", "8"},
       0,
       "maximum amount of function parameters (7) exceeded. Check for valid command syntax: "},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.Args.join(',').toStdString());
    CLogCapture Log;
    ACTION_SetResultValue(_Id("Script.Exec"), -7);
    EXPECT_EQ(QString(), _Run("Script.Exec", r.Args));
    const QStringList Errors = Log.Errors();
    if (r.sError[0] == '\0') {
      EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
      EXPECT_EQ(r.Value, ACTION_GetResultValue(_Id("Script.Exec")));
      continue;
    }
    ASSERT_EQ(1, Errors.size());
    EXPECT_TRUE(Errors[0].contains(QLatin1String(r.sError))) << Errors[0].toStdString();
    EXPECT_FALSE(Errors[0].contains(QLatin1Char(';'))) << Errors[0].toStdString();
    if (!r.Args.isEmpty()) {
      EXPECT_TRUE(Errors[0].endsWith(Syntax)) << Errors[0].toStdString();
    }
  }
  PROJSCRIPT_Reset();
}

TEST(OSCommands, ContextSwitchSymbolsAccumulate) {
  T::Main();
  CTXSWITCH_Clear();
  EXPECT_EQ(QString(), _Run("OS.AddContextSwitchSymbol", {"OS_Switch"}));
  EXPECT_EQ(QString(), _Run("OS.AddContextSwitchSymbol", {"0x1000"}));
  EXPECT_EQ(QString(), _Run("OS.AddContextSwitchSymbol", {"OS_Switch"}));
  EXPECT_EQ(QStringLiteral("Wrong parameter count"), _Run("OS.AddContextSwitchSymbol", {}));
  EXPECT_EQ(QStringList({"OS_Switch", "0x1000", "OS_Switch"}), CTXSWITCH_GetSymbols());
}

// Util.Error: 1 answered No keeps the session; 2 stops it before the box; empty shows nothing.
TEST(UtilCommands, ErrorBoxAndTheSession) {
  ASSERT_TRUE(_StartHalted());
  CPromptAnswerer Answerer;
  QSignalSpy Stops(ACTION_GetQAction(_Id("Debug.Stop")), &QAction::triggered);
  CLogCapture Log;
  EXPECT_EQ(QString(), _Run("Util.Error", {"", "2"}));
  EXPECT_TRUE(Answerer.Seen.isEmpty());
  EXPECT_EQ(0, Stops.count());

  Answerer.Push(PROMPT_Click(QDialogButtonBox::No));
  EXPECT_EQ(QString(), _Run("Util.Error", {"<b>bad</b> %s", "1"}));
  ASSERT_EQ(1, Answerer.Seen.size());
  EXPECT_EQ(QStringLiteral("   Util.Error"), Answerer.Last().Title);
  EXPECT_EQ(QStringLiteral("<b>bad</b> %s\n\nStop the debug session?"), Answerer.Last().Text);
  EXPECT_EQ((int)Qt::PlainText, Answerer.Last().TextFormat);
  EXPECT_EQ(0, Stops.count());
  EXPECT_TRUE(_Device()->IsConnected());
  EXPECT_TRUE(Log.Errors().contains(QStringLiteral("<b>bad</b> %s")));

  int StopsWhenShown = -1;
  PROMPT_ANSWER Ok = PROMPT_Click(QDialogButtonBox::Ok);
  Ok.Action = [&](QDialog*) { StopsWhenShown = Stops.count(); };
  Answerer.Push(Ok);
  EXPECT_EQ(QString(), _Run("Util.Error", {"fatal", "2"}));
  EXPECT_EQ(1, StopsWhenShown);
  EXPECT_EQ(QStringLiteral("fatal\n\nDebug session stopped"), Answerer.Last().Text);
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  EXPECT_EQ(0, Answerer.Unexpected());
}

// The board's PC, read under the device lock as a job would.
U32 _BoardPC() {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  return TEST_Reg(YELKINSIM_REG_PC);
}

// Stops the session; a queue that still refuses jobs is asked again.
bool _Stop() {
  if (!QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000))
    return false;
  return QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000);
}

// The job completions that reach the listeners, by type.
class CJobsSeen : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    if (pJob != nullptr) aTypes << pJob->JobType;
    CDeviceEventListener::OnDeviceJobProcessed(pJob);
  }
  QList<int> aTypes;
};

// Asks again while the queue refuses the job (its ring frees slots as the GUI takes their
// events); the last result.
QString _LineScheduled(const QString& Line) {
  QString Result;
  (void)QTest::qWaitFor(
      [&] {
        Result = _Line(Line);
        return Result != QLatin1String("Scheduling job failed");
      },
      20000);
  return Result;
}

TEST(ExecCommands, OnTheSimulatedProbe) {
  T::Main();
  EXPECT_EQ(QStringLiteral("Not connected"), _Line(QStringLiteral("Exec.Reset()")));
  EXPECT_EQ(QStringLiteral("Not connected"),
            _Line(QStringLiteral("Exec.Download(\"nowhere.bin\")")));
  // Commands sent around opening the probe: the low byte of a decimal number, a word is 0.
  struct ROW {
    const char* sSecond;
    U8 Before;
  };
  const ROW aRows[] = {{"tomorrow", 0}, {"1", 1}, {"257", 1}, {"0x1", 0}};
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sSecond);
    EXPECT_EQ(QString(),
              _Line(QStringLiteral("Exec.AddCommandOnOpen(\"SimPace=0\", %1)").arg(r.sSecond)));
    const std::vector<CDevice::CMD_UPON_OPEN> Cmds = _Device()->GetCmdsUponYelkinOpen();
    ASSERT_FALSE(Cmds.empty());
    EXPECT_EQ(QStringLiteral("SimPace=0"), Cmds.back().Cmd);
    EXPECT_EQ(r.Before, Cmds.back().BeforeOpen);
    EXPECT_EQ(1, Cmds.back().LogMsg);
  }
  ASSERT_EQ(0, PROJSCRIPT_Load(QStringLiteral(
                   "void OnProjectLoad(void) { }\n"
                   "void BeforeTargetReset(void) { Util.Log(\"BeforeTargetReset ran\"); }\n"
                   "void AfterTargetReset(void) { Util.Log(\"AfterTargetReset ran\"); }\n")));
  CConsoleLines Log;
  CJobsSeen Jobs;
  ASSERT_TRUE(_StartHalted());
  EXPECT_EQ(QStringLiteral("Already connected"), _Line(QStringLiteral("Exec.Connect()")));
  // The session's own reset runs both reset hooks.
  ASSERT_EQ(QString(), _Run("Debug.SetResetMode", {"RM_RESET_HALT"}));
  ASSERT_EQ(QString(), _Run("Debug.Reset"));
  ASSERT_TRUE(Log.WaitFor(QStringLiteral("AfterTargetReset ran")));
  EXPECT_TRUE(Log.All().contains(QStringLiteral("BeforeTargetReset ran")));
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
  // Exec.Reset is the hardware reset alone (mode 4), and the device layer hands its completion
  // to no listener. A probe command queued behind it completes after it: once that completion
  // has reached the listeners, the reset's has been through the delivery, and neither hook has
  // run. The board's PC leaving the RAM loop shows the reset itself.
  ASSERT_EQ(QString(), _Run("Debug.SetNextPC", {QString::number(_RamCode, 16)}));
  ASSERT_TRUE(QTest::qWaitFor([] { return _BoardPC() == _RamCode; }, 20000));
  Log.Clear();
  Jobs.aTypes.clear();
  EXPECT_EQ(QString(), _LineScheduled(QStringLiteral("Exec.Reset()")));
  EXPECT_EQ(QString(), _LineScheduled(QStringLiteral("Exec.Command(\"SimPace=0\")")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Jobs.aTypes.contains(JT_EXEC_YELKIN_CMD); }, 20000));
  EXPECT_NE(_RamCode, _BoardPC());
  EXPECT_FALSE(Log.All().contains(QStringLiteral("BeforeTargetReset ran")));
  EXPECT_FALSE(Log.All().contains(QStringLiteral("AfterTargetReset ran")));
  // Probe commands: one the probe knows, one it does not; each answer in the log.
  struct CMD_ROW {
    const char* sCmd;
    const char* sLine; // the log line of the answer
  };
  const CMD_ROW aCmds[] = {
      {"SimPace=0", "Executed Yelkin command \"SimPace=0\""},
      {"NoSuchSetting=1",
       "Error executing Yelkin command \"NoSuchSetting=1\": Unknown command \"NoSuchSetting\""},
  };
  for (const CMD_ROW& r : aCmds) {
    SCOPED_TRACE(r.sCmd);
    EXPECT_EQ(QString(), _LineScheduled(QStringLiteral("Exec.Command(\"%1\")").arg(r.sCmd)));
    EXPECT_TRUE(Log.WaitFor(QString::fromUtf8(r.sLine))) << Log.All().join('|').toStdString();
  }
  // A download while the program runs is refused.
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
  ASSERT_EQ(QString(), _Run("Debug.SetNextPC", {QString::number(_RamCode, 16)}));
  ASSERT_EQ(QString(), _Run("Debug.Continue"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  EXPECT_EQ(QStringLiteral("Program is running"),
            _Line(QStringLiteral("Exec.Download(\"nowhere.bin\")")));
  ASSERT_EQ(QString(), _Run("Debug.Halt"));
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
  EXPECT_EQ(QStringLiteral("File not found: nowhere.bin"),
            _Line(QStringLiteral("Exec.Download(\"nowhere.bin\")")));
  PROJSCRIPT_Reset();
}

// The commands a project's load function adds reach the probe when the session connects: the
// one sent before opening sets the board's background access, the ones sent after opening get
// the probe's refusal.
TEST(ExecCommands, ProjectCommandsReachTheProbeAtConnect) {
  QTemporaryDir Dir;
  const QString Project = _WriteProject(Dir, "onopen.ydebug",
                                        "void OnProjectLoad(void) {\n"
                                        "  Exec.AddCommandOnOpen(\"SimBMA=2\", 1);\n"
                                        "  Exec.AddCommandOnOpen(\"SimNoSuchOption=1\", 0);\n"
                                        "}\n");
  ASSERT_FALSE(Project.isEmpty());
  ASSERT_TRUE(TEST_ShowMainWindow(T::Main()));
  // The project names no device or program: its load diagnostics are logged, not shown.
  const I64 ShowDiagnostics = SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0);
  CConsoleLines Log;
  QSignalSpy Opened(T::Main(), &CMainWindow::ProjectOpenCompleted);
  ASSERT_EQ(QString(), _Run("File.Open", {Project}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Opened.count() == 1; }, 20000))
      << Log.All().join('|').toStdString();
  EXPECT_EQ(2u, _Device()->GetCmdsUponYelkinOpen().size());
  // A typed one whose second argument is a word goes after opening too.
  EXPECT_EQ(QString(), _Line(QStringLiteral("Exec.AddCommandOnOpen(\"SimTyped=1\", later)")));
  ASSERT_TRUE(_StartHalted("SimBMA=1"));
  EXPECT_EQ(2, _Device()->GetBMACapability());
  EXPECT_TRUE(Log.WaitFor(QStringLiteral("Executed Yelkin command \"SimBMA=2\"")));
  EXPECT_TRUE(Log.WaitFor(QStringLiteral("Error executing Yelkin command \"SimNoSuchOption=1\": "
                                         "Unknown command \"SimNoSuchOption\"")))
      << Log.All().join('|').toStdString();
  EXPECT_TRUE(Log.WaitFor(QStringLiteral("Error executing Yelkin command \"SimTyped=1\": "
                                         "Unknown command \"SimTyped\"")));
  EXPECT_TRUE(_Stop());
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, ShowDiagnostics);
}

// Break.ClearAll, EnableAll and DisableAll reach the breakpoint window's operations; ClearAll
// leaves data breakpoints and tracepoints.
TEST(BreakAllCommands, ActOnTheirKinds) {
  ASSERT_TRUE(_StartHalted());
  CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated();
  ASSERT_NE(nullptr, pBPs);
  const QString Code = QStringLiteral("0x%1").arg(_RamCode + 0x10, 0, 16);
  ASSERT_EQ(QString(), _Line("Break.Set(" + Code + ")"));
  ASSERT_EQ(QString(), _Line(QStringLiteral("Break.SetOnData(0x20000100)")));
  ASSERT_EQ(QString(), _Line("Trace.SetPoint(TP_OP_START_TRACE, \"" + Code + "\")"));
  ASSERT_TRUE(_Settled());
  auto States = [&] {
    const TP t = pBPs->GetTPByLocationText(Code);
    const QList<CWatchpoint> w = pBPs->GetWPs();
    return QList<int>{pBPs->GetBPByAddr(_RamCode + 0x10).State, w.isEmpty() ? -1 : (int)w[0].State,
                      (int)t.State};
  };
  EXPECT_EQ(QList<int>({BP_STATE_ON, BP_STATE_ON, 1}), States());
  EXPECT_EQ(QString(), _Line(QStringLiteral("Break.DisableAll()")));
  ASSERT_TRUE(_Settled());
  EXPECT_EQ(QList<int>({BP_STATE_DISABLED, BP_STATE_DISABLED, 2}), States());
  EXPECT_EQ(QString(), _Line(QStringLiteral("Break.EnableAll()")));
  ASSERT_TRUE(_Settled());
  EXPECT_EQ(QList<int>({BP_STATE_ON, BP_STATE_ON, 1}), States());
  EXPECT_EQ(QString(), _Line(QStringLiteral("Break.ClearAll()")));
  ASSERT_TRUE(_Settled());
  EXPECT_EQ(QList<int>({BP_STATE_OFF, BP_STATE_ON, 1}), States());
  EXPECT_EQ(QString(), _Line(QStringLiteral("Break.ClearAllOnData()")));
  ASSERT_TRUE(_Settled());
  EXPECT_EQ(QList<int>({BP_STATE_OFF, -1, 1}), States());
}

// A data object's link-time address as arm-none-eabi-nm lists it; ~0 when it is not listed.
U64 _NmAddr(const char* sElf, const char* sName) {
  const QString Out = QString::fromStdString(TEST_RunTool(std::string("arm-none-eabi-nm ") + sElf));
  for (const QString& Line : Out.split(QLatin1Char('\n'))) {
    const QStringList Parts = Line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (Parts.size() == 3 && Parts[2] == QLatin1String(sName))
      return Parts[0].toULongLong(nullptr, 16);
  }
  return ~0ULL;
}

// Data breakpoints above 4 GiB, offline, with the program's symbols moved there: the address
// form cuts an address to the core's 32 bits, the symbol form keeps the symbol's full address.
TEST(BreakDataCommands, AddressesAbove4GiB) {
  T::Main();
  const char sElf[] = TAVIO_FIRMWARE_DIR "/basic_m3_O0.elf";
  ASSERT_EQ(0, ELF_Open(QString::fromLatin1(sElf)));
  const U64 Above = 0x100000000ULL;
  ELFP_AddRelocation("*", (I64)Above);
  CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
  ASSERT_NE(nullptr, pBPs);
  struct ROW {
    const char* sLine;
    const char* sSymbol; // the symbol whose moved address is kept; null: the address form
    U64 Addr;            // the address form's record
  };
  const ROW aRows[] = {
      {"Break.SetOnData(0x120000100)", nullptr, 0x20000100},
      {"Break.SetOnData(0xFFFFFFFF20000104, 0, AT_READ_WRITE)", nullptr, 0x20000104},
      {"Break.SetOnSymbol(g_counter)", "g_counter", 0},
      {"Break.SetOnData(g_int, AT_READ_ONLY)", "g_int", 0},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sLine);
    const U64 Want = r.sSymbol != nullptr ? _NmAddr(sElf, r.sSymbol) + Above : r.Addr;
    ASSERT_NE(~0ULL + Above, Want);
    EXPECT_EQ(QString(), _Line(QString::fromLatin1(r.sLine)));
    ASSERT_TRUE(_Settled());
    bool Found = false;
    for (const CWatchpoint& w : pBPs->GetWPs())
      Found = Found || w.Addr == Want;
    EXPECT_TRUE(Found) << std::hex << Want;
  }
  EXPECT_EQ(QString(), _Line(QStringLiteral("Break.ClearAllOnData()")));
  ASSERT_TRUE(_Settled());
  ELFP_ClearRelocations();
  ELF_Close();
}

// A window that reads memory while the target runs.
class CNeedsMemory : public CWindow {
public:
  CNeedsMemory() : CWindow(nullptr, QStringLiteral("NeedsMemory")) {}
  bool IsOpen() override { return true; }
  bool IsBackgrMemAccRequired() override { return true; }
};

// The emulation question on resume: asked only when the probe can just emulate background
// access; "Yes" with "Do not show again" sets the variable and writes it into the project file;
// a second call while the box is open counts as No.
TEST(BackgroundMemoryAccess, QuestionOnResume) {
  QTemporaryDir Dir;
  const QString Project = _WriteProject(Dir, "bma.ydebug", "void OnProjectLoad(void) {\n}\n");
  ASSERT_FALSE(Project.isEmpty());
  T::Main();
  CProject::GetInstance()->Open(Project);
  ASSERT_EQ(Project, CProject::GetInstance()->GetFilePath());
  // Kept for the process: the device thread may still address it while the test ends.
  CNeedsMemory* pWindow = new CNeedsMemory();
  T::Windows().append(pWindow);
  EXPECT_TRUE(T::Main()->IsBackgrMemAccRequired());
  ASSERT_TRUE(_StartHalted("SimBMA=2"));
  ASSERT_EQ(2, _Device()->GetBMACapability());
  CPromptAnswerer Answerer;
  int Nested = -1;
  PROMPT_ANSWER Yes = PROMPT_Click(QDialogButtonBox::Yes, true);
  Yes.Action = [&](QDialog*) { Nested = CMainWindow::_AskEnableBMAEmulation(); };
  Answerer.Push(Yes);
  ASSERT_EQ(QString(), _Run("Debug.Continue"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Answerer.Seen.isEmpty(); }, 20000));
  EXPECT_EQ(0, Nested);
  EXPECT_EQ(QStringLiteral("   Background Memory Access Emulation"), Answerer.Last().Title);
  EXPECT_EQ((int)Qt::RichText, Answerer.Last().TextFormat);
  EXPECT_TRUE(Answerer.Last().Text.contains(QStringLiteral("file://")))
      << Answerer.Last().Text.toStdString();
  EXPECT_TRUE(Answerer.Last().CheckVisible);
  EXPECT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_ALLOW_BMA_EMULATION) == 1; }, 20000));
  EXPECT_TRUE(_Device()->IsBMAAvailable());
  QFile f(Project);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("VAR_ALLOW_BMA_EMULATION"));
  // Set now: the periodic tick does not ask again.
  T::Tick();
  EXPECT_EQ(1, Answerer.Seen.size());
  EXPECT_EQ(0, Answerer.Unexpected());
  T::Windows().removeAll(pWindow);
  EXPECT_TRUE(_Stop());
}

// A probe with full background access never asks.
TEST(BackgroundMemoryAccess, FullAccessNeverAsks) {
  T::Main();
  CNeedsMemory* pWindow = new CNeedsMemory();
  T::Windows().append(pWindow);
  ASSERT_TRUE(_StartHalted("SimBMA=1"));
  CPromptAnswerer Answerer;
  ASSERT_EQ(QString(), _Run("Debug.Continue"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  T::Tick();
  EXPECT_EQ(-1, CMainWindow::_AskEnableBMAEmulation());
  EXPECT_TRUE(Answerer.Seen.isEmpty());
  T::Windows().removeAll(pWindow);
  EXPECT_TRUE(_Stop());
}

} // namespace
