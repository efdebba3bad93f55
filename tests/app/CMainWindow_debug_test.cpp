// The debug session commands and the main window's reactions to target events, on the real
// main window (offscreen) with the simulated target and the ARM core plug-in. Each test runs in
// a process of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <mutex>
#include <string>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/yfile.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "device/corehost.h"
#include "device/coremod.h"
#include "device/CDeviceEventListener.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "device/probeif.h"
#include "gui/widgets/CStatusBar.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/platform/probe/probe_test_util.h"

// White-box access to the main window's fields.
class CMainWindowTest {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_debug_test"); }
  static const Ui_SplitPanel& ConnectPanel() { return Main()->m_ConnectPanel; }
  static const Ui_MainWindow& Ui() { return Main()->m_Ui; }
  static int& AfterDisconnect() { return Main()->m_AfterDisconnect; }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest;

const char _sDevice[] = "SIM-M3-256K";
const U32 _RamCode = 0x20001000;
int _CoreId = 0; // of the simulated device, once prepared

CDevice* _Device() {
  return CDevice::GetInstance();
}

int _Id(const char* sCommand) {
  return ACTION_FindByCommandName(sCommand);
}

// Runs a command's slot with the arguments as the registry hands them over; its result text.
// The console, which consumes the result after the slot, is left out, and so are the action
// states: the slot's own frame is under test.
QString _Run(const char* sCommand, const QStringList& Args = {}) {
  const int Id = _Id(sCommand);
  ACTION_SetArgs(Id, Args);
  ACTION_SetResult(Id, QString());
  const QByteArray Slot = CMainWindow::GetActionSlot(ACTION_Get(Id).sObjectName);
  const QByteArray Name = Slot.left(Slot.indexOf('('));
  EXPECT_TRUE(QMetaObject::invokeMethod(T::Main(), Name.constData(), Qt::DirectConnection))
      << sCommand;
  return ACTION_GetResultText(Id);
}

// The simulated board unthrottled and chosen as the device; the ARM core plug-in loaded.
bool _Prepare() {
  T::Main();
  char acErr[256];
  YELKINARM_Close();
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return false;
  strcpy((char*)_Device()->GetConfigParamPtr(DCP_DEVICE_NAME), _sDevice);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  U64 CoreId = 0;
  if (_Device()->GetDeviceInfo(_sDevice, &CoreId) != 0) return false;
  _CoreId = (int)CoreId;
  const int r = T::Main()->LoadCorePlugin(_CoreId, false);
  return r == Core::SELECT_LOADED || r == Core::SELECT_RECONFIGURED;
}

// A session in CM_ATTACH_HALT started by Debug.Start, halted on a branch to itself in RAM.
bool _StartHalted() {
  if (!_Prepare()) return false;
  if (!_Run("Debug.SetConnectMode", {"CM_ATTACH_HALT"}).isEmpty()) return false;
  if (!_Run("Debug.Start").isEmpty()) return false;
  if (!QTest::qWaitFor([] { return _Device()->IsConnected() && _Device()->IsHalted(); }, 20000))
    return false;
  if (!QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 1; }, 20000))
    return false;
  if (YELKINARM_WriteU16(_RamCode, TEST_ThumbBranchToSelf()) != 0) return false;
  return _Run("Debug.SetNextPC", {QString::number(_RamCode, 16)}).isEmpty() &&
         QTest::qWaitFor([] { return _Device()->GetCurrentPC() == _RamCode; }, 20000);
}

bool _Stop() {
  _Run("Debug.Stop");
  return QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000);
}

QString _Status() {
  return CStatusBar::GetInstance()->GetStatusMessage();
}

} // namespace

// Each guard of the frame with its text; the step commands leave the reset marker.
TEST(DebugCommands, GuardsWhileDisconnected) {
  T::Main();
  struct ROW {
    const char* sCommand;
    QStringList Args;
    const char* sText;
    bool Marked; // the arguments carry the reset marker
  };
  const ROW aRows[] = {
      {"Debug.Stop", {}, "Not connected", false},
      {"Debug.Disconnect", {}, "Not connected", false},
      {"Debug.Download", {}, "Not connected", false},
      {"Debug.Continue", {}, "Not connected", false},
      {"Debug.Reset", {}, "Not connected", false},
      {"Debug.StepInto", {}, "Not connected", true},
      {"Debug.StepOver", {}, "Not connected", true},
      {"Debug.StepOut", {}, "Not connected", false},
      {"Debug.SetNextPC", {"1000"}, "Not connected", false},
      {"Debug.SetNextStatement", {"main"}, "Not connected", false},
      {"Debug.RunTo", {"main"}, "Not connected", false},
      {"Debug.Stop", {"1"}, "Wrong parameter count", false},
      {"Debug.SetNextPC", {}, "Wrong parameter count", false},
      {"Debug.SetNextPC", {"1", "2"}, "Wrong parameter count", false},
      {"Debug.ReadIntoInstCache", {"0x2000"}, "Wrong parameter count", false},
      {"Debug.SetResetMode", {"RM_NOTHING"}, "Invalid parameter", false},
      {"Debug.SetConnectMode", {""}, "Invalid parameter", false},
      {"Debug.ReadIntoInstCache", {"0x2000", "zz"}, "Invalid parameter: zz", false},
      {"Debug.ReadIntoInstCache", {"-1", "4"}, "Invalid parameter: -1", false},
      {"Debug.IsHalted", {}, "", false},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(std::string(Row.sCommand) + " " + Row.Args.join(",").toStdString());
    EXPECT_EQ(_Run(Row.sCommand, Row.Args), QString::fromLatin1(Row.sText));
    EXPECT_EQ(ACTION_AreArgsReset(_Id(Row.sCommand)), Row.Marked);
  }
  EXPECT_EQ(ACTION_GetResultValue(_Id("Debug.IsHalted")), 0);
  EXPECT_EQ(SYSVAR_GetInt(VAR_CONNECTED), 0);
}

// A mode by name, alias, display text or number; a number that is no mode changes nothing and
// reports success; the main button shows the mode's action.
TEST(DebugCommands, ModeCommandsNormaliseTheirArgument) {
  T::Main();
  struct ROW {
    const char* sCommand;
    const char* sArg;
    SYSVAR_ID Var;
    I64 Mode;          // the variable afterwards
    const char* sNorm; // the call's argument afterwards
  };
  const ROW aRows[] = {
      {"Debug.SetResetMode", "RM_BREAK_AT_MAIN", VAR_RESET_MODE, 1, "RM_BREAK_AT_SYMBOL"},
      {"Debug.SetResetMode", "Reset & Run", VAR_RESET_MODE, 2, "RM_RESET_AND_RUN"},
      {"Debug.SetResetMode", "7", VAR_RESET_MODE, 2, ""},
      {"Debug.SetResetMode", "0", VAR_RESET_MODE, 0, "RM_RESET_HALT"},
      {"Debug.SetConnectMode", "CM_ATTACH", VAR_CONNECT_MODE, 1, "CM_ATTACH"},
      {"Debug.SetConnectMode", "Attach & Halt Program", VAR_CONNECT_MODE, 2, "CM_ATTACH_HALT"},
      {"Debug.SetConnectMode", "3", VAR_CONNECT_MODE, 2, ""},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(std::string(Row.sCommand) + " " + Row.sArg);
    EXPECT_EQ(_Run(Row.sCommand, {Row.sArg}), "");
    EXPECT_EQ(SYSVAR_GetInt(Row.Var), Row.Mode);
    EXPECT_EQ(ACTION_GetArgs(_Id(Row.sCommand)), QStringList(Row.sNorm));
  }
  const QAction* pAttachHalt = T::Ui().Action("actionDebugAttachHalt");
  ASSERT_NE(pAttachHalt, nullptr);
  EXPECT_EQ(T::ConnectPanel().pButton->statusTip(), pAttachHalt->statusTip());
  EXPECT_TRUE(T::ConnectPanel().pButton->toolTip().startsWith(pAttachHalt->toolTip()));
}

// Attach and halt: the halt reaches the main window (the first halt of an attached session
// completes the start-up once), the status bar reads the session's texts, and the guards of a
// connected session answer.
TEST(DebugSession, AttachAndHaltReachesTheMainWindow) {
  QSignalSpy Startup(T::Main(), &CMainWindow::StartupComplete);
  ASSERT_TRUE(_StartHalted());
  EXPECT_EQ(SYSVAR_GetInt(VAR_CONNECTED), 1);
  EXPECT_EQ(SYSVAR_GetInt(VAR_FLAG_ATTACHED), 0);
  EXPECT_EQ(SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE), 1);
  EXPECT_EQ(Startup.count(), 1);
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status() == "CPU halted"; }, 20000))
      << _Status().toStdString();
  EXPECT_TRUE(CStatusBar::GetInstance()->GetConnectionInfo().startsWith("Connected @ "))
      << CStatusBar::GetInstance()->GetConnectionInfo().toStdString();
  EXPECT_EQ(_Run("Debug.Start"), "Already connected");
  EXPECT_EQ(_Run("Debug.Connect"), "Already connected");
  EXPECT_EQ(_Run("Debug.IsHalted"), "");
  EXPECT_EQ(ACTION_GetResultValue(_Id("Debug.IsHalted")), 1);
  EXPECT_EQ(_Run("Debug.SetNextPC", {"xyz"}), "Invalid parameter");
  EXPECT_EQ(_Run("Debug.SetNextStatement", {"no_such_symbol_here"}), "Invalid parameter");
  // An instruction step moves nowhere on a branch to itself but reports a step.
  QSignalSpy Backtrace(T::Main(), &CWindow::BacktraceSelected);
  EXPECT_EQ(_Run("Debug.StepInto"), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Backtrace.count() > 0; }, 20000));
  // Running: the steps and Continue refuse, Halt stops it again.
  EXPECT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status() == "CPU running..."; }, 20000));
  EXPECT_EQ(_Run("Debug.Continue"), "Program is running");
  EXPECT_EQ(_Run("Debug.StepOver"), "Program is running");
  EXPECT_TRUE(ACTION_AreArgsReset(_Id("Debug.StepOver")));
  EXPECT_EQ(_Run("Debug.StepOut"), "Program is running");
  EXPECT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status() == "CPU halted"; }, 20000));
  ASSERT_TRUE(_Stop());
  EXPECT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_CONNECTED) == 0; }, 20000));
  EXPECT_EQ(_Status(), "Ready");
  EXPECT_EQ(CStatusBar::GetInstance()->GetConnectionInfo(), "Disconnected");
  EXPECT_EQ(Startup.count(), 1);
}

// A refused disconnect fails the command that ran: Debug.Disconnect, not Debug.Stop.
TEST(DebugSession, RefusedDisconnectFailsTheCommandThatRan) {
  ASSERT_TRUE(_StartHalted());
  {
    // The device thread waits on the lock while the queue fills; the filler's completions
    // are freed unseen.
    _Device()->SetSuppressCompletion(JT_FLUSH_STRACE_BUFFER, true);
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    DEVICE_JOB Job = {};
    Job.JobType = JT_FLUSH_STRACE_BUFFER;
    while (_Device()->ScheduleJob(&Job, 0) == 0) {
    }
    EXPECT_EQ(_Run("Debug.Disconnect"), "Scheduling job failed");
    EXPECT_EQ(ACTION_GetResultText(_Id("Debug.Stop")), "");
    EXPECT_EQ(_Run("Debug.Stop"), "Scheduling job failed");
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsJobScheduled(JT_FLUSH_STRACE_BUFFER, 1); },
                              300000));
  _Device()->SetSuppressCompletion(JT_FLUSH_STRACE_BUFFER, false);
  ASSERT_TRUE(_Stop());
}

// The PC write: refused without a PC register (no plug-in), queued and reported as a halt at
// the new PC with one.
TEST(DebugSession, SetNextPCNeedsThePCRegister) {
  ASSERT_TRUE(_StartHalted());
  ASSERT_TRUE(YELKINARM_WriteU16(_RamCode + 2, TEST_ThumbBranchToSelf()) == 0);
  Core::DeinitPlugin();
  EXPECT_EQ(_Run("Debug.SetNextPC", {"20001002"}), "Scheduling job failed");
  EXPECT_FALSE(_Device()->IsJobScheduled(JT_WRITE_REGS, 1));
  EXPECT_EQ(_Device()->GetCurrentPC(), _RamCode);
  ASSERT_EQ(T::Main()->LoadCorePlugin(_CoreId, false), Core::SELECT_LOADED);
  EXPECT_EQ(_Run("Debug.SetNextPC", {"20001002"}), "");
  EXPECT_TRUE(QTest::qWaitFor([] { return _Device()->GetCurrentPC() == _RamCode + 2; }, 20000));
  ASSERT_TRUE(_Stop());
}

// The disconnect's pending action runs once: a second session's disconnect repeats nothing.
TEST(DebugSession, PendingActionOfADisconnectRunsOnce) {
  ASSERT_TRUE(_StartHalted());
  T::AfterDisconnect() = CMainWindow::AFTER_DISCONNECT_OPEN;
  ASSERT_TRUE(_Stop());
  ASSERT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_CONNECTED) == 0; }, 20000));
  EXPECT_EQ(T::AfterDisconnect(), CMainWindow::AFTER_DISCONNECT_NONE);
}

// The selection maps the host's result to one signal: loaded, reconfigured, unloaded.
TEST(CorePluginSelection, ResultsBecomeSignals) {
  CMainWindow* pMain = T::Main();
  Core::DeinitPlugin();
  QSignalSpy Loaded(pMain, &CMainWindow::PluginLoaded);
  QSignalSpy Reconfigured(pMain, &CMainWindow::PluginReconfigured);
  QSignalSpy Unloaded(pMain, &CMainWindow::PluginUnloaded);
  ASSERT_TRUE(_Prepare());
  EXPECT_EQ(Loaded.count(), 1);
  const QString Path = QString::fromUtf8(Core::GetLoadedPluginPath());
  EXPECT_FALSE(Path.isEmpty());
  EXPECT_EQ(pMain->LoadCorePlugin(_CoreId, false), Core::SELECT_RECONFIGURED);
  EXPECT_EQ(Reconfigured.count(), 1);
  EXPECT_LT(pMain->LoadCorePlugin(0x7F000000, false), 0);
  ASSERT_EQ(Unloaded.count(), 1);
  EXPECT_EQ(Unloaded[0][0].toString(), Path);
  EXPECT_EQ(Loaded.count(), 1);
  EXPECT_LT(pMain->ReinitCorePlugin(), 0);
  EXPECT_EQ(Reconfigured.count(), 1);
}

namespace {

// The core plug-in's notification entries 33 to 37, recorded into the log between the hooks.
CORE_PLUGIN_API _RecordingAPI;
void _NoteEntry(int Entry, U8 Defined) {
  LOG_FileOnly(QString("notify %1 %2").arg(Entry).arg((int)Defined));
}
void _InstallRecordingAPI() {
  _RecordingAPI = *Core::GetPluginAPI();
  _RecordingAPI.apfNotify[0] = [](U8 d) { _NoteEntry(33, d); };
  _RecordingAPI.apfNotify[1] = [](U8 d) { _NoteEntry(34, d); };
  _RecordingAPI.apfNotify[2] = [](U8 d) { _NoteEntry(35, d); };
  _RecordingAPI.apfNotify[3] = [](U8 d) { _NoteEntry(36, d); };
  _RecordingAPI.apfNotify[4] = [](U8 d) { _NoteEntry(37, d); };
  Core::SetPluginAPI(&_RecordingAPI);
}

// Counts the reset completions that reach the listeners.
class CResetCounter : public CDeviceEventListener {
public:
  void OnDeviceResetDone(U64, I32) override { nResetDone++; }
  int nResetDone = 0;
};

// The hook lines and the plug-in notes of the log (which capitalises a line), in order.
QStringList _HookLines(const QString& Path) {
  QFile Reader(Path);
  if (!Reader.open(QIODevice::ReadOnly)) return {};
  QStringList aLines;
  for (const QString& Line : QString::fromUtf8(Reader.readAll()).split('\n')) {
    const int Hook = Line.indexOf("Executing script function: ");
    const int Note = Line.indexOf("Notify 3");
    if (Hook >= 0) aLines << Line.mid(Hook + 27).trimmed();
    if (Note >= 0) aLines << Line.mid(Note).trimmed();
  }
  return aLines;
}

const char _sHookScript[] = "void OnProjectLoad(void) { }\n"
                            "void BeforeTargetConnect(void) { }\n"
                            "void AfterTargetConnect(void) { }\n"
                            "void BeforeTargetReset(void) { }\n"
                            "void TargetReset(void) { }\n"
                            "void AfterTargetReset(void) { }\n"
                            "void AfterTargetHalt(void) { }\n"
                            "void BeforeTargetResume(void) { }\n"
                            "void BeforeTargetDisconnect(void) { }\n"
                            "void AfterTargetDisconnect(void) { }\n"
                            "void OnStartupComplete(void) { }\n";

} // namespace

// A project script's hooks around connect, halt, a reset it replaces, a step and the
// disconnect, each preceded by the core plug-in's note where it has one.
TEST(DebugSession, HooksRunInTheirOrder) {
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(_Prepare());
  // The application log, written line by line.
  CMD_LINE_PARAS Paras = APP_GetCmdLine();
  Paras.sLogFile = Log;
  Paras.sLogInterval = "0";
  APP_SetCmdLine(Paras);
  LOG_Reset();
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath()));
  ASSERT_EQ(PROJSCRIPT_Load(QString::fromLatin1(_sHookScript)), 0)
      << PROJSCRIPT_GetErrorText().toStdString();
  _InstallRecordingAPI();
  // A connection selects the device's core again, which installs the plug-in's own table.
  QObject::connect(T::Main(), &CMainWindow::PluginReconfigured, &_InstallRecordingAPI);
  QObject::connect(T::Main(), &CMainWindow::PluginLoaded, &_InstallRecordingAPI);
  CResetCounter Resets;
  QSignalSpy Startup(T::Main(), &CMainWindow::StartupComplete);
  auto HaltHooks = [&Log] { return _HookLines(Log).count("AfterTargetHalt"); };
  // Connect, attaching and halting.
  ASSERT_EQ(_Run("Debug.SetConnectMode", {"CM_ATTACH_HALT"}), "");
  ASSERT_EQ(_Run("Debug.Start"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HaltHooks() == 1; }, 20000));
  EXPECT_EQ(Startup.count(), 1);
  // A reset the script replaces: no reset job, one completion.
  ASSERT_EQ(_Run("Debug.SetResetMode", {"RM_RESET_HALT"}), "");
  ASSERT_EQ(_Run("Debug.Reset"), "");
  EXPECT_FALSE(_Device()->IsJobScheduled(JT_RESET, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return HaltHooks() == 2; }, 20000));
  EXPECT_EQ(Resets.nResetDone, 1);
  EXPECT_EQ(Startup.count(), 2);
  // A step, then the disconnect.
  ASSERT_EQ(_Run("Debug.StepInto"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HaltHooks() == 3; }, 20000));
  ASSERT_TRUE(_Stop());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return _HookLines(Log).endsWith(QStringLiteral("AfterTargetDisconnect")); }, 20000));
  const QStringList Expected = {
      "BeforeTargetConnect",   "Notify 33 1",     "AfterTargetConnect",
      "Notify 36 1",           "AfterTargetHalt", "BeforeTargetReset",
      "TargetReset",           "Notify 35 1",     "AfterTargetReset",
      "Notify 36 1",           "AfterTargetHalt", "Notify 36 1",
      "AfterTargetHalt",       "Notify 34 1",     "BeforeTargetDisconnect",
      "AfterTargetDisconnect",
  };
  EXPECT_EQ(_HookLines(Log), Expected);
  EXPECT_EQ(Resets.nResetDone, 1);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  PROJSCRIPT_Reset();
}
