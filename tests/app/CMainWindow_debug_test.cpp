// The debug session commands and the main window's reactions to target events, on the real
// main window (offscreen) with the simulated target and the ARM core plug-in. Each test runs in
// a process of its own.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QCloseEvent>
#include <QDrag>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "app/CMainWindow.h"
#include "app/CMainWindow_actions_priv.h"
#include "app/CMainWindow_events_priv.h"
#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "device/corehost.h"
#include "device/coremod.h"
#include "device/CDeviceEventListener.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "device/instcache.h"
#include "device/probeif.h"
#include "device/targettogui.h"
#include "elf/elfp_priv.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CWindow_priv.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/colors.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/callstack/CCallStackDataModel.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CGlobalsWindow.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "gui/windows/symbols/CWatchDataModel.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "symbols/symdb_query_priv.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/device/step_diff.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"
#include "tests/values/values_oracle.h"

// White-box access to the main window's fields.
namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_debug_test"); }
  static const Ui_SplitPanel& ConnectPanel() { return Main()->m_ConnectPanel; }
  static const Ui_MainWindow& Ui() { return Main()->m_Ui; }
  // Made on first use: made here if it is not yet.
  static CGlobalsWindow* Globals() {
    return qobject_cast<CGlobalsWindow*>(Main()->GetDebugWindow(&CMainWindow::m_GlobalsWindow));
  }
  static int& AfterDisconnect() { return Main()->m_AfterDisconnect; }
  static void UpdateBreakAtThisPC(const QString& Symbol) { Main()->_UpdateBreakAtThisPC(Symbol); }
  static void UpdateStartupCompletionPC(const QString& Point) {
    Main()->_UpdateStartupCompletionPC(Point);
  }
  static CTimer* OnlineTimer() { return Main()->m_OnlineUpdateTimer; }
  static I64 AfterHaltDue() { return Main()->m_AfterHaltDue; }
  static void AfterHaltTimerEnds() { Main()->OnTargetHaltedAndTOElapsed(); }
  static CSourceWindow* Source() { return qobject_cast<CSourceWindow*>(Main()->m_SourceWindow); }
  // Made on first use: asking for it makes it.
  static CCallStackWindow* CallStack() {
    return qobject_cast<CCallStackWindow*>(Main()->GetDebugWindow(&CMainWindow::m_CallStackWindow));
  }
  static const QList<CWindow*>& Windows() { return Main()->m_Windows; }
  // Made on first use: asking for it makes it.
  static CWindow* InstTrace() { return Main()->GetDebugWindow(&CMainWindow::m_InstTraceWindow); }
  static CWindow* Console() { return Main()->m_ConsoleWindow; }
  static int UpdateSimpleInstTrace(bool ForceStop) {
    return Main()->_UpdateSimpleInstTrace(ForceStop);
  }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

const char _sDevice[] = "SIM-M3-256K";
const U32 _RamCode = 0x20001000;
int _CoreId = 0; // of the simulated device, once prepared

CDevice* _Device() {
  return CDevice::GetInstance();
}

int _Id(const char* sCommand) {
  return ACTION_FindByCommandName(sCommand);
}

// The result text of a command run through its slot.
QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

// The simulated board unthrottled and chosen as the device; the ARM core plug-in loaded.
bool _Prepare() {
  return TEST_PrepareSimBoard(T::Main(), _sDevice, nullptr, &_CoreId);
}

// A session in CM_ATTACH_HALT started by Debug.Start, halted on a branch to itself in RAM.
bool _StartHalted() {
  return _Prepare() && TEST_StartHaltedSession(T::Main(), _RamCode);
}

// Stops the session; a queue that still refuses jobs (its ring frees slots as the GUI takes
// their events) is asked again.
bool _Stop() {
  if (!QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000))
    return false;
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
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status().startsWith("CPU halted: "); }, 20000))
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
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status() == "CPU halted: CPU halt"; }, 20000));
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

// A close while connected asks to stop the session: No keeps the session and the window; Yes
// disconnects, and the window closes after the disconnect. A close that a project script asks
// for (File.Exit from a function of the script) has nobody to answer and stops unasked.
TEST(DebugSession, CloseWithASessionStopsItFirst) {
  CMainWindow* pMain = T::Main();
  ASSERT_TRUE(_StartHalted());
  pMain->show();
  CPromptAnswerer Answers;
  Answers.Push(PROMPT_Click(QMessageBox::No));
  QCloseEvent Kept;
  pMain->OnWindowClosed(&Kept);
  EXPECT_FALSE(Kept.isAccepted());
  ASSERT_EQ(Answers.Seen.size(), 1);
  EXPECT_EQ(Answers.Seen[0].Title.trimmed(), "Stop Debugging");
  EXPECT_EQ(Answers.Seen[0].Text, "Close this Session?");
  EXPECT_TRUE(_Device()->IsConnected());
  EXPECT_EQ(T::AfterDisconnect(), CMainWindow::AFTER_DISCONNECT_NONE);
  EXPECT_FALSE(DEVSESSION_IsAppExiting());
  EXPECT_TRUE(pMain->isVisible());
  // Yes: the event is ignored, the disconnect closes the window.
  Answers.Push(PROMPT_Click(QMessageBox::Yes));
  QCloseEvent Stopped;
  pMain->OnWindowClosed(&Stopped);
  EXPECT_FALSE(Stopped.isAccepted()) << "the window closes after the disconnect";
  EXPECT_EQ(T::AfterDisconnect(), CMainWindow::AFTER_DISCONNECT_CLOSE);
  ASSERT_TRUE(QTest::qWaitFor([] { return DEVSESSION_IsAppExiting(); }, 20000));
  EXPECT_FALSE(_Device()->IsConnected());
  EXPECT_FALSE(pMain->isVisible());
  EXPECT_EQ(Answers.Seen.size(), 2);
  DEVSESSION_SetAppExiting(false);
  pMain->show();
  // From the project script.
  ASSERT_TRUE(_StartHalted());
  ASSERT_EQ(PROJSCRIPT_Load("void Quit (void) {\n  File.Exit ();\n}\n"), 0)
      << PROJSCRIPT_GetErrorText().toStdString();
  PROJSCRIPT_CallFunc("Quit", (I32)Util::HashStr("Quit"));
  ASSERT_TRUE(QTest::qWaitFor([] { return DEVSESSION_IsAppExiting(); }, 20000));
  EXPECT_FALSE(_Device()->IsConnected());
  EXPECT_EQ(Answers.Seen.size(), 2) << "no question from the script";
  EXPECT_EQ(Answers.Unexpected(), 0);
  PROJSCRIPT_Reset();
  DEVSESSION_SetAppExiting(false);
  pMain->show();
}

// Window.WaitForUpdateComplete(0) returns once the breakpoint window's jobs are done: the device
// thread is held while two breakpoint jobs are queued and let go shortly after the wait starts.
TEST(DebugSession, WaitForUpdateCompleteWaitsForTheBreakpointJobs) {
  ASSERT_TRUE(_StartHalted());
  CBreakpointWindow* pBps = CBreakpointWindow::GetInstance();
  const int Wait = ACTION_FindByCommandName("Window.WaitForUpdateComplete");
  ACTION_SetEnabled(Wait, true);
  std::unique_lock<std::recursive_mutex> Lock(CDevice::GetLock());
  pBps->SetBPOnAddrAsync(_RamCode, 1, 0);
  pBps->SetBPOnAddrAsync(_RamCode + 2, 1, 0);
  ASSERT_EQ(CBreakpointWindow::GetPendingJobs(), 2);
  bool Released = false;
  QTimer::singleShot(50, [&] {
    Released = true;
    Lock.unlock();
  });
  EXPECT_EQ(_Run("Window.WaitForUpdateComplete", {"0"}), "");
  EXPECT_TRUE(Released) << "the wait outlasted the held device thread";
  EXPECT_EQ(CBreakpointWindow::GetPendingJobs(), 0);
  EXPECT_FALSE(pBps->IsUpdating());
  EXPECT_EQ(pBps->ClearAllBPs(), 0);
  EXPECT_EQ(_Run("Window.WaitForUpdateComplete", {"0"}), "");
  ASSERT_TRUE(_Stop());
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
                            "void BeforeTargetDownload(void) { }\n"
                            "void AfterTargetDownload(void) { }\n"
                            "void OnStartupComplete(void) { }\n";

} // namespace

// A project script's hooks around connect, halt, a reset it replaces, a step, a download and the
// disconnect, each preceded by the core plug-in's note where it has one.
TEST(DebugSession, HooksRunInTheirOrder) {
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(_Prepare());
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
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
  // A step, a download (no program file: it completes at once, then the reset mode's halt),
  // then the disconnect.
  ASSERT_EQ(_Run("Debug.StepInto"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HaltHooks() == 3; }, 20000));
  ASSERT_EQ(_Run("Debug.Download"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HaltHooks() == 4; }, 20000));
  ASSERT_TRUE(_Stop());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return _HookLines(Log).endsWith(QStringLiteral("AfterTargetDisconnect")); }, 20000));
  const QStringList Expected = {
      "BeforeTargetConnect",   "Notify 33 1",
      "AfterTargetConnect",    "Notify 36 1",
      "AfterTargetHalt",       "BeforeTargetReset",
      "TargetReset",           "Notify 35 1",
      "AfterTargetReset",      "Notify 36 1",
      "AfterTargetHalt",       "Notify 36 1",
      "AfterTargetHalt",       "BeforeTargetDownload",
      "Notify 35 1",           "AfterTargetDownload",
      "Notify 36 1",           "AfterTargetHalt",
      "Notify 34 1",           "BeforeTargetDisconnect",
      "AfterTargetDisconnect",
  };
  EXPECT_EQ(_HookLines(Log), Expected);
  EXPECT_EQ(Resets.nResetDone, 1);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  PROJSCRIPT_Reset();
}

//
// On a real X server: the firmware programmed through the probe, the program's symbols open,
// the session driven by keys and clicks on the main window, against gdb-multiarch on QEMU.
//

namespace {

const char _sFirmware[] = "basic_m3_O0.elf";

// main's address as gdb's "info address main" gives it.
U64 _GdbMainAddr(const QString& Elf, QString* pWhy) {
  QList<ORACLE_REPLY> aReplies;
  if (!ORACLE_RunGdb(Elf, "main", {"info address main"}, &aReplies, pWhy) || aReplies.isEmpty())
    return ~0ULL;
  const QRegularExpressionMatch m =
      QRegularExpression("address (0x[0-9a-fA-F]+)").match(aReplies[0].Output);
  if (!m.hasMatch()) *pWhy = aReplies[0].Output;
  return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : ~0ULL;
}

// gdb's stops from main's first instruction on: "break *main" and the commands.
std::vector<TEST_LINE_STOP> _GdbFromMain(U64 Main, const QStringList& aCommands,
                                         std::string* pWhy) {
  std::string sGdb = QString("break *0x%1;continue;delete").arg(Main, 0, 16).toStdString();
  for (const QString& Command : aCommands)
    sGdb += ";" + Command.toStdString();
  std::vector<TEST_LINE_STOP> a = TEST_QemuLines(TEST_FirmwarePath(_sFirmware), sGdb, pWhy);
  if (a.size() >= 2) a.erase(a.begin(), a.begin() + 2); // reset, main: the start is after delete
  return a;
}

// Counts the stops that reach the listeners: halts and steps.
class CStopCounter : public CDeviceEventListener {
public:
  void OnDeviceHaltDone(U64, I32 Reason) override {
    nStops++;
    aEvents << QString("halt %1").arg(Reason);
  }
  void OnDeviceStepped(U64) override {
    nStops++;
    aEvents << "stepped";
  }
  void OnDeviceResumeDone(I32 m) override { aEvents << QString("resume %1").arg(m); }
  int nStops = 0;
  QStringList aEvents;
};

// The display texts of the rows an item view shows (expanded children included), of every
// item view in the widget.
QStringList _ItemTexts(const QWidget* pWidget) {
  QStringList Texts;
  for (const QAbstractItemView* pView : pWidget->findChildren<QAbstractItemView*>()) {
    const QAbstractItemModel* pModel = pView->model();
    const QTreeView* pTree = qobject_cast<const QTreeView*>(pView);
    if (pModel == nullptr) continue;
    std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& Parent) {
      for (int Row = 0; Row < pModel->rowCount(Parent); Row++) {
        for (int Col = 0; Col < pModel->columnCount(Parent); Col++)
          Texts << pModel->index(Row, Col, Parent).data().toString();
        const QModelIndex Child = pModel->index(Row, 0, Parent);
        if (pTree != nullptr && pTree->isExpanded(Child)) Walk(Child);
      }
    };
    Walk(QModelIndex());
  }
  return Texts;
}

class DebugSessionOnScreen : public testing::Test {
protected:
  void SetUp() override {
    T::Main();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "the key presses and the screenshot need a real X server (the xvfb test)";
    ORACLE_SKIP_WITHOUT_TOOLS();
    TEST_PinLook();
    QApplication::setFont(QFont("DejaVu Sans", 9));
    OldDir = QDir::currentPath();
  }
  void TearDown() override {
    if (_Device() != nullptr && _Device()->IsConnected()) _Stop();
    ELF_Close();
    TEST_CloseProgram();
    QDir::setCurrent(OldDir);
  }
  // The window shown; the program's symbols open (its sources are named relative to the
  // folder it was built in); F5 attaches and halts; the firmware is programmed through the
  // probe; Debug.Reset in RM_BREAK_AT_SYMBOL runs it to main.
  static bool _Fails(const char* sStep) {
    ADD_FAILURE() << sStep << "; PC " << std::hex << _Device()->GetCurrentPC();
    return false;
  }
  bool StartAtMain(const char* sFirmware = _sFirmware) {
    CMainWindow* pMain = T::Main();
    if (!_Prepare()) return _Fails("the device and the core plug-in");
    pMain->resize(1200, 800);
    pMain->show();
    if (!QTest::qWaitForWindowExposed(pMain)) return _Fails("the window shown");
    pMain->activateWindow();
    if (!QTest::qWaitForWindowActive(pMain)) return _Fails("the window active");
    pMain->UpdateActions();
    const std::string sPath = TEST_FirmwarePath(sFirmware);
    QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
    if (ELF_Open(ORACLE_Firmware(sFirmware)) != 0) return _Fails("the symbols");
    ELF_InstallSrcLocServices();
    if (TEST_OpenProgram(sPath, true) == nullptr) return _Fails("the code image");
    if (!_Run("Debug.SetConnectMode", {"CM_ATTACH_HALT"}).isEmpty()) return _Fails("the mode");
    QTest::keyClick(pMain, Qt::Key_F5);
    if (!QTest::qWaitFor([] { return _Device()->IsConnected() && _Device()->IsHalted(); }, 20000))
      return _Fails("F5 attaching and halting");
    if (!QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 1; }, 20000))
      return _Fails("the start-up");
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      TEST_Load(TEST_ReadElf(sPath));
      if (testing::Test::HasFatalFailure()) return _Fails("the download");
    }
    T::UpdateBreakAtThisPC("main");
    QSignalSpy AtSymbol(pMain, &CMainWindow::RunToSymbolDone);
    if (!_Run("Debug.SetResetMode", {"RM_BREAK_AT_SYMBOL"}).isEmpty()) return _Fails("the mode");
    if (!_Run("Debug.Reset").isEmpty()) return _Fails("Debug.Reset");
    if (!QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 20000))
      return _Fails("the run to main");
    T::Source()->SetActive(true);
    if (!QTest::qWaitFor([] { return T::Source()->GetPc() == _Device()->GetCurrentPC(); }, 20000))
      return _Fails("the PC in the source window");
    return true;
  }
  // Where the source window shows the PC now.
  static TEST_LINE_STOP Shown() {
    TEST_LINE_STOP s = {};
    const CSrcLoc& Loc = T::Source()->GetPcLoc();
    const QString Path = ELF_GetSrcFilePath(Loc.FileNo);
    s.sFile = Path.isEmpty() ? "??" : Path.section('/', -1).toStdString();
    s.Line = Loc.Line;
    s.PC = T::Source()->GetPc();
    return s;
  }
  // Waits for the stop an input led to and for the source window to show it.
  bool WaitStop(int Before) {
    return QTest::qWaitFor(
        [&] {
          return Stops.nStops > Before && _Device()->IsHalted() && !_Device()->IsStepping() &&
                 T::Source()->GetPc() == _Device()->GetCurrentPC();
        },
        30000);
  }
  QToolButton* StepOverButton() const {
    QWidget* p = T::Ui().toolBarDebug->widgetForAction(T::Ui().Action("actionDebugStepOver"));
    return qobject_cast<QToolButton*>(p);
  }
  QString OldDir;
  CStopCounter Stops;
};

} // namespace

// Debug.Reset in RM_BREAK_AT_SYMBOL halts at gdb's main; then F10 and the Step Over tool button,
// in turn, walk the lines of gdb's next; the status bar reads the halted session; F5 continues.
TEST_F(DebugSessionOnScreen, ResetToMainThenF10AndStepOverFollowGdbNext) {
  const int NUM_STEPS = 12;
  QString Why;
  const U64 Main = _GdbMainAddr(ORACLE_Firmware(_sFirmware), &Why);
  ASSERT_NE(Main, ~0ULL) << Why.toStdString();
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb =
      _GdbFromMain(Main, QStringList(NUM_STEPS, QStringLiteral("next")), &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  ASSERT_EQ(aGdb[0].PC, Main);

  ASSERT_TRUE(StartAtMain());
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC), (I64)Main);
  EXPECT_EQ(_Device()->GetCurrentPC(), Main);
  EXPECT_EQ(SYSVAR_GetInt(VAR_RUN_TO_SYMBOL_DONE), 1);
  QToolButton* pButton = StepOverButton();
  ASSERT_NE(pButton, nullptr);
  std::vector<TEST_LINE_STOP> aOurs = {Shown()};
  for (int i = 0; i < NUM_STEPS; i++) {
    const int Before = Stops.nStops;
    if (i % 2 == 0) {
      QTest::keyClick(T::Main(), Qt::Key_F10);
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return pButton->isEnabled(); }, 20000)) << "step " << i;
      QTest::mouseClick(pButton, Qt::LeftButton);
    }
    ASSERT_TRUE(WaitStop(Before)) << "step " << i << ": stops " << Stops.nStops << " halted "
                                  << _Device()->IsHalted() << " stepping "
                                  << _Device()->IsStepping() << std::hex << " shown "
                                  << T::Source()->GetPc() << " PC " << _Device()->GetCurrentPC()
                                  << " events " << Stops.aEvents.join(",").toStdString();
    aOurs.push_back(Shown());
  }
  for (size_t k = 0; k < std::max(aOurs.size(), aGdb.size()); k++)
    printf("  %2zu ours %-22s gdb %s\n", k, k < aOurs.size() ? STEP_Text(aOurs[k]).c_str() : "",
           k < aGdb.size() ? STEP_Text(aGdb[k]).c_str() : "");
  STEP_Compare(STEP_ReadProgram(TEST_FirmwarePath(_sFirmware)), aOurs, aGdb);
  // The status bar of a halted session; the picture of the window with the PC line.
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status() == "CPU halted: Step over complete"; }, 20000))
      << _Status().toStdString();
  const QString Info = CStatusBar::GetInstance()->GetConnectionInfo();
  EXPECT_TRUE(Info.startsWith("Connected @ ") && Info.size() > 12) << Info.toStdString();
  QCoreApplication::processEvents();
  const QImage Shot = T::Main()->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(Shot, "MainWindowStepOver").isEmpty());
  EXPECT_NE(T::Source()->GetPcLoc().Line, 0u);
  // The PC line's band across the source window.
  const QColor Pc = GetAppColor(COLOR_PC_ACTIVE);
  int nPcPixels = 0;
  for (int y = 0; y < Shot.height(); y++)
    for (int x = 0; x < Shot.width(); x++)
      nPcPixels += QColor(Shot.pixel(x, y)) == Pc;
  EXPECT_GT(nPcPixels, T::Source()->width() * 5);
  // F5 continues the program (which may soon end on its own breakpoint); Halt stops it.
  QAction* pContinue = T::Ui().Action("actionDebugContinue");
  ASSERT_NE(pContinue, nullptr);
  QSignalSpy Continued(pContinue, &QAction::triggered);
  const int Resumes = (int)Stops.aEvents.count("resume 0");
  QTest::keyClick(T::Main(), Qt::Key_F5);
  EXPECT_EQ(Continued.count(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Stops.aEvents.count("resume 0") > Resumes; }, 20000));
  EXPECT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
}

namespace {

// Whether "&PC Line" shows when the last listener hears of a resume: the other windows have
// heard of it then.
class CPcLineAtResume : public CDeviceEventListener {
public:
  void OnDeviceResumeDone(I32) override {
    const QAction* pAction = T::Ui().Action("actionShowPCLine");
    aVisible << (pAction != nullptr && pAction->isVisible());
  }
  QList<bool> aVisible;
};

} // namespace

// "&PC Line" shows while the source window knows the PC's line: after each F10 on the lines of
// gdb's next; between two known lines it goes only while Step Over shows the target running
// (a step whose stop was not yet queued at its resume); not while the program runs after F5;
// after a halt as the source window knows the PC.
TEST_F(DebugSessionOnScreen, PcLineEntryFollowsEveryStop) {
  const int NUM_STEPS = 6;
  QString Why;
  const U64 Main = _GdbMainAddr(ORACLE_Firmware(_sFirmware), &Why);
  ASSERT_NE(Main, ~0ULL) << Why.toStdString();
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb =
      _GdbFromMain(Main, QStringList(NUM_STEPS, QStringLiteral("next")), &sWhy);
  if (aGdb.size() < (size_t)NUM_STEPS + 1) GTEST_SKIP() << sWhy;
  ASSERT_TRUE(StartAtMain());
  QAction* pPcLine = T::Ui().Action("actionShowPCLine");
  ASSERT_NE(pPcLine, nullptr);
  EXPECT_TRUE(pPcLine->isVisible()) << "at main";
  QAction* pStepOver = T::Ui().Action("actionDebugStepOver");
  ASSERT_NE(pStepOver, nullptr);
  QObject Context;
  int nChanges = 0, nStepOverChanges = 0;
  QObject::connect(pPcLine, &QAction::visibleChanged, &Context, [&] { nChanges++; });
  QObject::connect(pStepOver, &QAction::enabledChanged, &Context, [&] { nStepOverChanges++; });
  for (int i = 1; i <= NUM_STEPS; i++) {
    const int Before = Stops.nStops;
    const bool WasKnown = aGdb[i - 1].Line != 0;
    nChanges = nStepOverChanges = 0;
    QTest::keyClick(T::Main(), Qt::Key_F10);
    ASSERT_TRUE(WaitStop(Before)) << "step " << i;
    QCoreApplication::processEvents();
    const bool Known = aGdb[i].Line != 0;
    EXPECT_EQ(T::Source()->GetPcLoc().Line != 0, Known) << "step " << i;
    EXPECT_EQ(pPcLine->isVisible(), Known) << "step " << i << " at line " << aGdb[i].Line;
    if (WasKnown && Known) {
      EXPECT_LE(nChanges, nStepOverChanges) << "step " << i;
    }
  }
  // A step that opens the PC's document names it in the Save entries at once.
  QAction* pSave = T::Ui().Action("actionFileSave");
  QAction* pSaveAs = T::Ui().Action("actionFileSaveAs");
  ASSERT_TRUE(pSave != nullptr && pSaveAs != nullptr);
  T::Source()->CloseAll();
  T::Main()->UpdateActions();
  ASSERT_EQ(pSave->text(), "&Save");
  EXPECT_FALSE(pSaveAs->isEnabled());
  const int BeforeOpen = Stops.nStops;
  QTest::keyClick(T::Main(), Qt::Key_F10);
  ASSERT_TRUE(WaitStop(BeforeOpen));
  ASSERT_EQ(T::Source()->GetDocumentCount(), 1);
  const QString Name = QFileInfo(T::Source()->GetActiveFile()->FilePath).fileName();
  EXPECT_EQ(pSave->text(), "&Save " + Name);
  EXPECT_TRUE(pSaveAs->isEnabled());
  EXPECT_TRUE(pPcLine->isVisible());
  CPcLineAtResume AtResume;
  const int Resumes = (int)Stops.aEvents.count("resume 0");
  QTest::keyClick(T::Main(), Qt::Key_F5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Stops.aEvents.count("resume 0") > Resumes; }, 20000));
  EXPECT_EQ(AtResume.aVisible, QList<bool>({false}));
  EXPECT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return _Device()->IsHalted() && T::Source()->GetPc() == _Device()->GetCurrentPC(); },
      20000))
      << std::hex << "PC 0x" << _Device()->GetCurrentPC() << " shown 0x" << T::Source()->GetPc()
      << " events " << Stops.aEvents.join(",").toStdString();
  QCoreApplication::processEvents();
  const CSrcLoc Loc = T::Source()->GetPcLoc();
  EXPECT_EQ(pPcLine->isVisible(), Loc.Line != 0 && Loc.FileNo != 0 && Loc.FileNo != SRCLOC_NO_FILE)
      << std::hex << "halted at 0x" << _Device()->GetCurrentPC();
}

// Run To Cursor on a disassembly line stops where gdb's advance stops; after Set Next PC there,
// F10 gives gdb's next after "set $pc".
TEST_F(DebugSessionOnScreen, RunToCursorAndSetNextPCFollowGdb) {
  QString Why;
  const U64 Main = _GdbMainAddr(ORACLE_Firmware(_sFirmware), &Why);
  ASSERT_NE(Main, ~0ULL) << Why.toStdString();
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aNext = _GdbFromMain(Main, QStringList(4, "next"), &sWhy);
  if (aNext.size() < 5) GTEST_SKIP() << sWhy;
  const U64 Target = aNext[3].PC; // three lines into main
  const U64 NextPC = aNext[1].PC; // back to main's second line
  const std::vector<TEST_LINE_STOP> aGdb =
      _GdbFromMain(Main,
                   {QString("advance *0x%1").arg(Target, 0, 16),
                    QString("set $pc = 0x%1").arg(NextPC, 0, 16), "next"},
                   &sWhy);
  ASSERT_EQ(aGdb.size(), 4u) << sWhy;

  ASSERT_TRUE(StartAtMain());
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  QAction* pRunTo = pDasm->findChild<QAction*>("actionAsmRunToCursor");
  QAction* pSetPC = pDasm->findChild<QAction*>("actionAsmSetNextPC");
  ASSERT_TRUE(pRunTo != nullptr && pSetPC != nullptr);
  // Run To Cursor.
  ASSERT_TRUE(pDasm->GoTo(CDisassemblyWindow::AddrText(Target)));
  pDasm->UpdateActions();
  int Before = Stops.nStops;
  pRunTo->trigger();
  ASSERT_TRUE(WaitStop(Before));
  EXPECT_EQ(STEP_Text(Shown()), STEP_Text(aGdb[1]));
  // Set Next PC, then F10.
  ASSERT_TRUE(pDasm->GoTo(CDisassemblyWindow::AddrText(NextPC)));
  pDasm->UpdateActions();
  pSetPC->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Device()->GetCurrentPC() == NextPC; }, 20000));
  EXPECT_EQ(aGdb[2].PC, NextPC);
  // The new PC's own events are taken before the step is counted: one left queued would pass
  // for the step's stop.
  TargetToGUI_DrainEvents();
  ASSERT_TRUE(QTest::qWaitFor([&] { return T::Source()->GetPc() == NextPC; }, 20000));
  Before = Stops.nStops;
  QTest::keyClick(T::Main(), Qt::Key_F10);
  ASSERT_TRUE(WaitStop(Before));
  EXPECT_EQ(STEP_Text(Shown()), STEP_Text(aGdb[3]));
}

namespace {

I64 _FakeNow = 0;
I64 _FakeClock() {
  return _FakeNow;
}

} // namespace

namespace {

// A halted session with the main window shown and active (F10 reaches its shortcut there) and
// its actions up to date; null when it cannot be had.
CMainWindow* _StartHaltedOnTheActiveMainWindow() {
  if (!_StartHalted()) return nullptr;
  CMainWindow* pMain = T::Main();
  pMain->show();
  if (!QTest::qWaitForWindowExposed(pMain)) return nullptr;
  pMain->activateWindow();
  pMain->UpdateActions();
  return pMain;
}

} // namespace

// Ten F10 presses 50 ms apart run the after-halt processing (the AfterTargetHalt hook) once,
// 100 ms after the last; the timer's own ends before that only wait on.
TEST(DebugSession, TenStepsRunTheAfterHaltProcessingOnce) {
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  CMainWindow* pMain = _StartHaltedOnTheActiveMainWindow();
  ASSERT_NE(pMain, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([] { return T::AfterHaltDue() == -1; }, 20000));
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  ASSERT_EQ(PROJSCRIPT_Load("void AfterTargetHalt(void) { }\n"), 0)
      << PROJSCRIPT_GetErrorText().toStdString();
  auto Runs = [&Log] { return _HookLines(Log).count("AfterTargetHalt"); };
  _FakeNow = 1000;
  MAINWIN_SetClock(&_FakeClock);
  CStopCounter Stops;
  for (int i = 0; i < 10; i++) {
    const int Before = Stops.nStops;
    QTest::keyClick(pMain, Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Stops.nStops > Before && _Device()->IsHalted() && T::AfterHaltDue() != -1; },
        20000))
        << "step " << i;
    EXPECT_EQ(T::AfterHaltDue(), _FakeNow + 100) << "step " << i;
    _FakeNow += 50;
    T::AfterHaltTimerEnds();
    EXPECT_EQ(Runs(), 0) << "step " << i;
  }
  _FakeNow += 49;
  T::AfterHaltTimerEnds();
  EXPECT_EQ(Runs(), 0);
  _FakeNow += 1;
  T::AfterHaltTimerEnds();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Runs() == 1; }, 20000));
  EXPECT_EQ(T::AfterHaltDue(), -1);
  T::AfterHaltTimerEnds();
  EXPECT_EQ(Runs(), 1);
  MAINWIN_SetClock(nullptr);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  PROJSCRIPT_Reset();
  ASSERT_TRUE(_Stop());
}

namespace {

// Whether a condition of the action tables follows the target's run state or its PC.
bool _FollowsTheStop(ACTSTATE_COND Cond) {
  switch (Cond) {
  case COND_CONNECTED_HALTED:
  case COND_CONNECTED_RUNNING:
  case COND_HALTED:
  case COND_NOT_HALTED:
  case COND_VALID_PC:
  case COND_PC_LINE:
    return true;
  default:
    return false;
  }
}

} // namespace

// The main window's action passes change only what a state change asks for: a pass with
// nothing changed turns no action's enabled or visible state; one F10 runs one pass, at the
// stop, and an action whose table row follows the run state or the PC changes at most twice,
// every other action of the tables not at all.
TEST(DebugSession, StepChangesOnlyTheActionsThatFollowTheStop) {
  CMainWindow* pMain = _StartHaltedOnTheActiveMainWindow();
  ASSERT_NE(pMain, nullptr);
  // No window keeps the focus: the focused window decides the shown state of the actions it
  // points at its own selection, and the step may move the focus to another window
  // (DebugSessionOnScreen.SharedShowActionsFollowTheFocusedWindowAndHoldAcrossSteps checks that).
  if (QWidget* pFocus = QApplication::focusWidget()) pFocus->clearFocus();
  QMap<QAction*, QString> mName;
  QMap<QAction*, bool> mMayChange;
  for (int i = 0; i < ACTSTATE_NUM_CONDITIONAL; i++) {
    const ACTSTATE_ROW& Row = ACTSTATE_aConditional[i];
    QAction* pAction = ACTION_GetQAction(ACTSTATE_FindId(Row.sCommand));
    if (pAction == nullptr) continue;
    mName[pAction] = Row.sCommand;
    mMayChange[pAction] =
        _FollowsTheStop(Row.Mark) || _FollowsTheStop(Row.Enabled) || _FollowsTheStop(Row.Visible);
  }
  // The call stack window shows these only while the PC is valid.
  const QSet<QString> FollowTheStopElsewhere = {"Show.Source", "Show.Disassembly", "Show.Data"};
  for (int i = 0; i < ACTSTATE_NUM_UNCONDITIONAL; i++) {
    QAction* pAction = ACTION_GetQAction(ACTSTATE_FindId(ACTSTATE_asUnconditional[i]));
    if (pAction == nullptr) continue;
    mName[pAction] = ACTSTATE_asUnconditional[i];
    mMayChange[pAction] = FollowTheStopElsewhere.contains(mName[pAction]);
  }
  ASSERT_GT(mMayChange.values().count(true), 0);
  QObject Context;
  QMap<QAction*, int> mChanged;
  for (QAction* pAction : mName.keys()) {
    QObject::connect(pAction, &QAction::enabledChanged, &Context,
                     [&mChanged, pAction] { mChanged[pAction]++; });
    QObject::connect(pAction, &QAction::visibleChanged, &Context,
                     [&mChanged, pAction] { mChanged[pAction]++; });
  }
  pMain->UpdateActions();
  EXPECT_TRUE(mChanged.isEmpty()) << mChanged.size() << " actions changed by a pass without news";
  mChanged.clear();
  CStopCounter Stops;
  const int Passes = ACTSTATE_GetPassCount();
  QTest::keyClick(pMain, Qt::Key_F10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Stops.nStops > 0 && _Device()->IsHalted(); }, 20000));
  QCoreApplication::processEvents();
  // One pass, when the step stops.
  EXPECT_EQ(ACTSTATE_GetPassCount() - Passes, 1);
  for (auto It = mName.begin(); It != mName.end(); ++It) {
    const int n = mChanged.value(It.key());
    if (mMayChange.value(It.key())) {
      EXPECT_LE(n, 2) << It.value().toStdString();
    } else {
      EXPECT_EQ(n, 0) << It.value().toStdString();
    }
  }
  ASSERT_TRUE(_Stop());
}

// Halts by their reason: a halt of a target a reset left halted repeats the reset's stop (the
// main window saw it) and is not reported again; an attach and halt after the last session's
// reset, and a halt of a target attached while running (CM_ATTACH), reach the main window.
TEST(DebugSession, HaltsAfterResetsAndAttachesReachTheMainWindowOnce) {
  ASSERT_TRUE(_StartHalted());
  CResetCounter Resets;
  CStopCounter Stops;
  ASSERT_EQ(_Run("Debug.SetResetMode", {"RM_RESET_HALT"}), "");
  ASSERT_EQ(_Run("Debug.Reset"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Resets.nResetDone == 1 && Stops.nStops == 1; }, 20000));
  EXPECT_EQ(Stops.aEvents, QStringList("halt 1"));
  ASSERT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsJobScheduled(JT_HALT, 1); }, 20000));
  TargetToGUI_DrainEvents();
  EXPECT_EQ(Stops.nStops, 1) << Stops.aEvents.join(",").toStdString();
  ASSERT_TRUE(_Stop());
  // The next session attaches and halts where the reset left the target.
  QSignalSpy Startup(T::Main(), &CMainWindow::StartupComplete);
  Stops.aEvents.clear();
  ASSERT_EQ(_Run("Debug.Start"), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Startup.count() == 1 && Stops.nStops == 2; }, 20000))
      << Stops.aEvents.join(",").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status().startsWith("CPU halted: "); }, 20000))
      << _Status().toStdString();
  // Left running on the branch to itself: the session after this one attaches to it.
  ASSERT_EQ(YELKINARM_WriteU16(_RamCode, TEST_ThumbBranchToSelf()), 0);
  ASSERT_EQ(_Run("Debug.SetNextPC", {QString::number(_RamCode, 16)}), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->GetCurrentPC() == _RamCode; }, 20000));
  ASSERT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return YELKINARM_IsHalted() == 0; }, 20000));
  ASSERT_TRUE(_Stop());
  // Attached while running: Halt stops it and says so.
  ASSERT_EQ(_Run("Debug.SetConnectMode", {"CM_ATTACH"}), "");
  ASSERT_EQ(_Run("Debug.Start"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsConnected(); }, 20000));
  EXPECT_EQ(YELKINARM_IsHalted(), 0);
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status() == "CPU running..."; }, 20000))
      << _Status().toStdString();
  // The attach's start-up completes with the connection's events, not with the status line.
  EXPECT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 1; }, 20000));
  Stops.aEvents.clear();
  ASSERT_EQ(_Run("Debug.Halt"), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Stops.aEvents == QStringList("halt 0"); }, 20000))
      << Stops.aEvents.join(",").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([] { return _Status() == "CPU halted: CPU halt"; }, 20000))
      << _Status().toStdString();
  ASSERT_TRUE(_Stop());
}

// With the device queue full every command that queues a job reports "Scheduling job failed";
// the steps keep their arguments (no reset marker).
TEST(DebugSession, AFullQueueFailsEveryQueuingCommand) {
  ASSERT_TRUE(_StartHalted());
  struct ROW {
    const char* sCommand;
    QStringList Args;
  };
  const ROW aRows[] = {
      {"Debug.Continue", {}},
      {"Debug.Halt", {}},
      {"Debug.StepInto", {}},
      {"Debug.StepOver", {}},
      {"Debug.StepOut", {}},
      {"Debug.SetNextPC", {QString::number(_RamCode, 16)}},
      {"Debug.RunTo", {QString("0x%1").arg(_RamCode, 0, 16)}},
  };
  {
    _Device()->SetSuppressCompletion(JT_FLUSH_STRACE_BUFFER, true);
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    DEVICE_JOB Job = {};
    Job.JobType = JT_FLUSH_STRACE_BUFFER;
    while (_Device()->ScheduleJob(&Job, 0) == 0) {
    }
    for (const ROW& Row : aRows) {
      SCOPED_TRACE(Row.sCommand);
      EXPECT_EQ(_Run(Row.sCommand, Row.Args), "Scheduling job failed");
      EXPECT_FALSE(ACTION_AreArgsReset(_Id(Row.sCommand)));
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsJobScheduled(JT_FLUSH_STRACE_BUFFER, 1); },
                              300000));
  _Device()->SetSuppressCompletion(JT_FLUSH_STRACE_BUFFER, false);
  EXPECT_EQ(_Device()->GetCurrentPC(), _RamCode);
  ASSERT_TRUE(_Stop());
}

// The running memory zone at connection: the default and an empty name stay, a name the device
// does not offer is cleared.
TEST(DebugSession, UnknownRunningMemoryZoneIsClearedAtConnection) {
  ASSERT_TRUE(_Prepare());
  struct ROW {
    const char* sZone;
    const char* sAfter;
  };
  const ROW aRows[] = {{"Default", "Default"}, {"", ""}, {"NoSuchZone", ""}};
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sZone);
    SYSVAR_SetText(VAR_MEM_ZONE_RUNNING, Row.sZone);
    ASSERT_TRUE(_StartHalted());
    EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), QByteArray(Row.sAfter));
    ASSERT_TRUE(_Stop());
    ASSERT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_CONNECTED) == 0; }, 20000));
  }
}

// While the project closes the hooks do not run: each is logged once as not executed.
TEST(DebugSession, HooksDoNotRunWhileTheProjectCloses) {
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(_StartHalted());
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  ASSERT_EQ(PROJSCRIPT_Load(QString::fromLatin1(_sHookScript)), 0);
  DEVSESSION_SetAppExiting(true);
  _Run("Debug.Stop");
  ASSERT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_CONNECTED) == 0; }, 20000));
  DEVSESSION_SetAppExiting(false);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  QFile Reader(Log);
  ASSERT_TRUE(Reader.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(Reader.readAll());
  for (const char* sHook : {"BeforeTargetDisconnect", "AfterTargetDisconnect"}) {
    EXPECT_EQ(
        Text.count(
            QString("Not executing script function: %1. Project is about to close").arg(sHook)),
        1)
        << sHook;
  }
  EXPECT_EQ(Text.count("Executing script function: "), 0) << Text.toStdString();
  PROJSCRIPT_Reset();
}

namespace {

// The job types the device completed, in order.
class CJobTypes : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    aTypes << QString::fromLatin1(CDevice::GetJobTypeName(pJob->JobType));
    CDeviceEventListener::OnDeviceJobProcessed(pJob);
  }
  QStringList aTypes;
};

} // namespace

// F10 by the active window: the source window steps a line, a disassembly the user works in
// (activated by a click, showing the PC) an instruction, and over a call to the instruction
// behind it; a disassembly the program made active, or one hidden, leaves the steps by line.
TEST_F(DebugSessionOnScreen, StepOverByTheActiveWindow) {
  ASSERT_TRUE(StartAtMain());
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  enum { SOURCE, DASM_BY_USER, DASM_BY_PROGRAM, DASM_HIDDEN };
  struct ROW {
    int Active;       // which code window is active, and how
    const char* sJob; // the job F10 queues
  };
  // From main's first instruction: three instructions, the call of update_scalars (run to the
  // instruction behind it: a continue to a hidden stop), lines.
  const ROW aRows[] = {{DASM_BY_USER, "JT_STEP_INST"}, {DASM_BY_USER, "JT_STEP_INST"},
                       {DASM_BY_USER, "JT_STEP_INST"}, {DASM_BY_USER, "JT_CONTINUE"},
                       {SOURCE, "JT_STEP_OVER"},       {DASM_BY_PROGRAM, "JT_STEP_OVER"},
                       {DASM_HIDDEN, "JT_STEP_OVER"}};
  for (const ROW& Row : aRows) {
    const U64 PC = _Device()->GetCurrentPC();
    const U32 Line = T::Source()->GetPcLoc().Line;
    SCOPED_TRACE(QString("at 0x%1, row kind %2").arg(PC, 0, 16).arg(Row.Active).toStdString());
    INST_INFO Info = {};
    ASSERT_EQ(Core::GetInstInfo(PC, &Info), 0);
    T::Main()->ShowDebugWindow(pDasm, false);
    if (Row.Active == DASM_HIDDEN) pDasm->GetDock()->hide();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Row.Active == DASM_HIDDEN || pDasm->ShowsPC(); }, 20000));
    T::Source()->SetActive(Row.Active == SOURCE);
    pDasm->SetActive(false);
    if (Row.Active == DASM_BY_USER) pDasm->Activate();
    if (Row.Active == DASM_BY_PROGRAM || Row.Active == DASM_HIDDEN) pDasm->SetActive(true);
    const bool Source = Row.Active != DASM_BY_USER;
    CJobTypes Jobs;
    const int Before = Stops.nStops;
    QTest::keyClick(T::Main(), Qt::Key_F10);
    ASSERT_TRUE(WaitStop(Before));
    EXPECT_TRUE(Jobs.aTypes.contains(Row.sJob)) << Jobs.aTypes.join(",").toStdString();
    if (Source)
      EXPECT_NE(T::Source()->GetPcLoc().Line, Line);
    else
      EXPECT_EQ(_Device()->GetCurrentPC(), PC + Info.Size);
  }
}

// The start-up completion point: a reset that runs stops there unseen, completes the start-up
// and runs on; when the break-at symbol is the same place the target stays there.
TEST_F(DebugSessionOnScreen, StartupCompletionPointResumesUnlessItIsTheBreakAtSymbol) {
  ASSERT_TRUE(StartAtMain());
  struct ROW {
    const char* sMode;  // the reset mode
    const char* sPoint; // the start-up completion point
    bool Runs;          // the target runs on after the start-up completes
  };
  const ROW aRows[] = {{"RM_RESET_AND_RUN", "update_scalars", true},
                       {"RM_BREAK_AT_SYMBOL", "main", false}};
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sMode);
    if (!_Device()->IsHalted()) {
      ASSERT_EQ(_Run("Debug.Halt"), "");
      ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
    }
    T::UpdateStartupCompletionPC(Row.sPoint);
    const I64 Point = SYSVAR_GetInt(VAR_STARTUP_COMPLETION_PC);
    ASSERT_NE(Point, -1);
    QSignalSpy Startup(T::Main(), &CMainWindow::StartupComplete);
    ASSERT_EQ(_Run("Debug.SetResetMode", {Row.sMode}), "");
    Stops.aEvents.clear();
    ASSERT_EQ(_Run("Debug.Reset"), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Startup.count() == 1; }, 20000));
    EXPECT_EQ(Startup[0][0].toULongLong(), (U64)Point);
    if (Row.Runs) {
      // The reset's run, then the run on from the point.
      EXPECT_TRUE(QTest::qWaitFor([&] { return Stops.aEvents.count("resume 0") == 2; }, 20000))
          << Stops.aEvents.join(",").toStdString();
    } else {
      ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
      TargetToGUI_DrainEvents();
      EXPECT_EQ(_Device()->GetCurrentPC(), (U64)Point);
      EXPECT_EQ(SYSVAR_GetInt(VAR_RUN_TO_SYMBOL_DONE), 1);
    }
    EXPECT_EQ(SYSVAR_GetInt(VAR_STARTUP_COMPLETE), 1);
  }
}

namespace {

// The device's log texts that reach the listeners.
class CDeviceTexts : public CDeviceEventListener {
public:
  void OnDeviceLogMsg(const char* sMsg, U32) override { aTexts << QString::fromUtf8(sMsg); }
  QStringList aTexts;
};

} // namespace

// A lost connection while running: the device disconnects at once and says so once, not at
// every poll; the main window logs the loss, asks nothing of a session that is no longer
// connected (a queued No stays unused) and shows no session.
TEST(DebugSession, LostConnectionIsReportedOnce) {
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(_StartHalted());
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  auto LogText = [&Log] {
    QFile Reader(Log);
    return Reader.open(QIODevice::ReadOnly) ? QString::fromUtf8(Reader.readAll()) : QString();
  };
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Click(QMessageBox::No));
  CDeviceTexts Device;
  QSignalSpy Lost(T::Main(), &CMainWindow::DeviceConnectionLostSignalled);
  ASSERT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  ASSERT_EQ(YELKINSIM_SetOption("SimLoseConnection", 0), 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Lost.count() == 1 && LogText().contains("Connection to target device lost"); },
      20000));
  // A dozen of the device's 50 ms polls later the loss is still told once (nothing announces
  // a poll that finds nothing, so this one wait is a fixed time).
  QTest::qWait(600);
  const QString Text = LogText();
  EXPECT_EQ(Device.aTexts.filter("Invalid connection status received").size(), 1)
      << Device.aTexts.join("\n").toStdString();
  EXPECT_EQ(Text.count("Connection to target device lost"), 1) << Text.toStdString();
  EXPECT_EQ(Lost.count(), 1);
  EXPECT_FALSE(_Device()->IsConnected());
  EXPECT_EQ(Answerer.Seen.size(), 0);
  EXPECT_EQ(Answerer.Pending(), 1);
  EXPECT_FALSE(T::OnlineTimer()->isActive());
  // The window shows no session.
  EXPECT_EQ(SYSVAR_GetInt(VAR_CONNECTED), 0);
  EXPECT_EQ(_Status(), "Ready");
  EXPECT_EQ(CStatusBar::GetInstance()->GetConnectionInfo(), "Disconnected");
  EXPECT_EQ(_Run("Debug.Continue"), "Not connected");
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// The trace source decides: trace pins and the trace buffer start the simple instruction trace
// of a session, any other source (or a forced stop) stops it; the disconnect stops it too. The
// session has no program file, so each started trace warns of the empty instruction cache.
TEST(DebugSession, SimpleInstTraceFollowsTheTraceSource) {
  ASSERT_TRUE(_StartHalted());
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Click(QMessageBox::Ok));
  Answerer.Push(PROMPT_Click(QMessageBox::Ok));
  CJobTypes Jobs;
  const struct {
    I64 Source;
    bool ForceStop;
    const char* sJob;
  } aCases[] = {
      {1, false, "JT_START_SIMPLE_TRACE"}, {2, false, "JT_START_SIMPLE_TRACE"},
      {0, false, "JT_STOP_SIMPLE_TRACE"},  {3, false, "JT_STOP_SIMPLE_TRACE"},
      {1, true, "JT_STOP_SIMPLE_TRACE"},
  };
  QStringList aExpected;
  for (const auto& Case : aCases) {
    SYSVAR_SetInt(VAR_TRACE_SOURCE, Case.Source);
    EXPECT_EQ(T::UpdateSimpleInstTrace(Case.ForceStop), 0) << Case.Source;
    aExpected << Case.sJob;
  }
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 0);
  auto TraceJobs = [&] { return Jobs.aTypes.filter("SIMPLE_TRACE"); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return TraceJobs().size() >= aExpected.size(); }, 20000));
  EXPECT_EQ(TraceJobs(), aExpected);
  ASSERT_TRUE(_Stop());
  EXPECT_TRUE(QTest::qWaitFor([&] { return TraceJobs().size() > aExpected.size(); }, 20000));
  EXPECT_EQ(TraceJobs().value(aExpected.size()), "JT_STOP_SIMPLE_TRACE");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Answerer.Pending() == 0; }, 20000));
  for (const PROMPT_SEEN& Seen : Answerer.Seen)
    EXPECT_EQ(Seen.Title.trimmed(), "Instruction Cache not Initialized");
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// Debug.Reset in RM_BREAK_AT_SYMBOL halts at gdb's main: RunToSymbolDone once, and the log file
// holds the line with main's address.
TEST_F(DebugSessionOnScreen, ResetInBreakAtSymbolModeHaltsAtGdbMain) {
  QString Why;
  const U64 Main = _GdbMainAddr(ORACLE_Firmware(_sFirmware), &Why);
  ASSERT_NE(Main, ~0ULL) << Why.toStdString();
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_TRUE(StartAtMain());
  EXPECT_EQ(_Device()->GetCurrentPC(), Main);
  ASSERT_EQ(AtSymbol.count(), 1);
  EXPECT_EQ(AtSymbol[0][0].toULongLong(), Main);
  EXPECT_EQ(SYSVAR_GetInt(VAR_RUN_TO_SYMBOL_DONE), 1);
  QFile Reader(Log);
  ASSERT_TRUE(Reader.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(Reader.readAll());
  EXPECT_EQ(Text.count(QString("ebugger has breaked at symbol 0x%1\n").arg(Main, 0, 16)), 1)
      << Text.toStdString();
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// Debug.Reset in RM_BREAK_AT_SYMBOL given once the device has attached and halted, before the
// main window has taken the connection's completion (a script that goes on at once does this),
// still halts at gdb's main. The connection's reaction used to run after the reset and mark the
// session as attached, so the run to main went without its hidden breakpoint, on to the end of
// the program.
TEST(DebugSession, ResetBeforeTheConnectionIsHeardHaltsAtGdbMain) {
  T::Main();
  ORACLE_SKIP_WITHOUT_TOOLS();
  QString Why;
  const U64 Main = _GdbMainAddr(ORACLE_Firmware(_sFirmware), &Why);
  ASSERT_NE(Main, ~0ULL) << Why.toStdString();
  ASSERT_TRUE(_Prepare());
  const std::string sPath = TEST_FirmwarePath(_sFirmware);
  ASSERT_EQ(ELF_Open(ORACLE_Firmware(_sFirmware)), 0);
  ASSERT_NE(TEST_OpenProgram(sPath, true), nullptr);
  ASSERT_EQ(_Run("Debug.SetConnectMode", {"CM_ATTACH_HALT"}), "");
  ASSERT_EQ(_Run("Debug.SetResetMode", {"RM_BREAK_AT_SYMBOL"}), "");
  CDevice* pDevice = _Device();
  ASSERT_EQ(_Run("Debug.Start"), "");
  // No GUI event is taken from here to the reset: the connection's completion waits in the ring.
  const auto Attached = [pDevice] {
    return pDevice->IsConnected() && pDevice->IsHalted() && !pDevice->IsJobExecuting(JT_CONNECT) &&
           !pDevice->IsJobScheduled(JT_CONNECT, 1);
  };
  for (int Ms = 0; Ms < 20000 && !Attached(); Ms++)
    QThread::msleep(1);
  ASSERT_TRUE(Attached());
  ASSERT_EQ(SYSVAR_GetInt(VAR_CONNECTED), 0) << "the connection was heard before the reset";
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    TEST_Load(TEST_ReadElf(sPath));
  }
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  T::UpdateBreakAtThisPC("main");
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(_Run("Debug.Reset"), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return AtSymbol.count() == 1 && pDevice->IsHalted(); }, 20000))
      << "PC " << std::hex << pDevice->GetCurrentPC();
  EXPECT_EQ(pDevice->GetCurrentPC(), Main);
  EXPECT_EQ(SYSVAR_GetInt(VAR_CONNECTED), 1);
  EXPECT_TRUE(_Stop());
  ELF_Close();
  TEST_CloseProgram();
}

// Showing a code address: the instruction row of an expanded line stays in the source window;
// once the line is collapsed, an enabled breakpoint at that mid-line address forces the
// disassembly, which becomes the active code window and takes the focus; without the focus
// flag an address with source changes neither.
TEST_F(DebugSessionOnScreen, ShowCodeAddressChoosesTheCodeWindow) {
  ASSERT_TRUE(StartAtMain());
  CMainWindow* pMain = T::Main();
  CSourceWindow* pSource = T::Source();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
  CSourceEditor* pEditor = pSource->GetEditor();
  const U64 PC = _Device()->GetCurrentPC();
  // The PC line expanded: its second instruction row is a mid-line address.
  pSource->ExpandPcLine();
  const int PcRow = pEditor->GetRowOfAddr(PC).y();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return PcRow + 2 < pEditor->GetRowCount() && pEditor->GetRow(PcRow + 2).Kind == 0; },
      20000));
  U64 Mid = ~0ULL;
  for (int Row = PcRow + 1; Row < pEditor->GetRowCount() && pEditor->GetRow(Row).Kind == 0; Row++)
    if (!ELF_IsLineStartAddr(pEditor->GetRow(Row).Addr)) {
      Mid = pEditor->GetRow(Row).Addr;
      break;
    }
  ASSERT_NE(Mid, ~0ULL);
  ASSERT_TRUE(ELF_HasSrcLoc(Mid));
  pBPs->SetBPOnAddrAsync(Mid, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBPs->GetBPByAddr(Mid).State == BP_STATE_ON; }, 20000));
  // Expanded: the source window stays the code window and takes the focus from the disassembly.
  pMain->ShowDebugWindow(pDasm, true);
  pDasm->setFocus();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pDasm->isAncestorOf(qApp->focusWidget()) || qApp->focusWidget() == pDasm; },
      5000));
  pMain->ShowCodeAddress(Mid, true);
  EXPECT_TRUE(pSource->IsActive());
  EXPECT_FALSE(pDasm->IsActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pSource->isAncestorOf(qApp->focusWidget()); }, 5000));
  // Collapsed: the breakpoint forces the disassembly.
  pEditor->CollapseAll(false);
  ASSERT_NE(pEditor->GetRow(pEditor->GetRowOfAddr(PC).y()).Kind, 0);
  pDasm->GetDock()->hide();
  pMain->ShowCodeAddress(Mid, true);
  EXPECT_TRUE(pDasm->IsActive());
  EXPECT_FALSE(pSource->IsActive());
  EXPECT_TRUE(pDasm->GetDock()->isVisible());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return pDasm->isAncestorOf(qApp->focusWidget()) || qApp->focusWidget() == pDasm; },
      5000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(TEST_SaveScreenshot(pMain->grab().toImage(), "MainWindowShowCodeAddress").isEmpty());
  // Without the focus flag, an address with source and no breakpoint changes nothing.
  pMain->ShowCodeAddress(PC, false);
  EXPECT_TRUE(pDasm->IsActive());
  EXPECT_FALSE(pSource->IsActive());
  // With it, the source window is the code window again.
  pMain->ShowCodeAddress(PC, true);
  EXPECT_TRUE(pSource->IsActive());
  EXPECT_FALSE(pDasm->IsActive());
  pBPs->ClearAllBPs();
}

// An RTOS plug-in loaded while the target runs is initialised, but its session view is not
// restarted under the running program.
TEST(DebugSession, RTOSPluginLoadedWhileRunningKeepsItsSessionView) {
  ASSERT_TRUE(_StartHalted());
  ASSERT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  OSPLUGIN_SetHost(TEST_RecordingRtosHost());
  TEST_RtosCalls().clear();
  T::Main()->OnPluginLoaded("/p/rtos.so", (PLUGIN_TYPES)1);
  EXPECT_EQ(TEST_RtosCalls(), QStringList({"init"}));
  OSPLUGIN_SetHost(nullptr);
  EXPECT_TRUE(_Stop());
}

// With the program on the target, a core plug-in's reconfiguration reads and analyses the code
// again: InstCacheUpdated once.
TEST_F(DebugSessionOnScreen, ReconfigurationRebuildsTheInstructionCacheOnce) {
  ASSERT_TRUE(StartAtMain());
  TargetToGUI_DrainEvents();
  QSignalSpy Updated(T::Main(), &CMainWindow::InstCacheUpdated);
  T::Main()->OnPluginReconfigured(QString::fromUtf8(Core::GetLoadedPluginPath()), (PLUGIN_TYPES)0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Updated.count() >= 1; }, 20000));
  TargetToGUI_DrainEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Updated.count(), 1);
}

namespace {

// Counts the paint events of the docks' widgets, by dock, and of one widget of its own.
class CPaintCount : public QObject {
public:
  CPaintCount(QWidget* pWatched, QObject* pTurns) : pWatched(pWatched), pTurns(pTurns) {
    qApp->installEventFilter(this);
  }
  ~CPaintCount() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (Counting && pEvent->type() == QEvent::MetaCall && pObject == pTurns) nTurns++;
    if (!Counting || pEvent->type() != QEvent::Paint || !pObject->isWidgetType()) return false;
    nAll++;
    if (pObject == pWatched) nWatched++;
    for (QWidget* p = static_cast<QWidget*>(pObject); p != nullptr; p = p->parentWidget()) {
      if (CDockWindow* pDock = qobject_cast<CDockWindow*>(p)) {
        mDock[pDock]++;
        break;
      }
    }
    return false;
  }
  void Start() {
    mDock.clear();
    nWatched = nAll = nTurns = 0;
    Counting = true;
  }
  // Waits until five polls in a row saw no paint event, then stops counting.
  bool StopWhenQuiet() {
    int Quiet = 0, Last = -1;
    const bool Ok = QTest::qWaitFor(
        [&] {
          Quiet = nAll == Last ? Quiet + 1 : 0;
          Last = nAll;
          return Quiet >= 5;
        },
        20000);
    Counting = false;
    return Ok;
  }
  QWidget* pWatched;     // its paint events are counted on their own
  QObject* pTurns;       // its queued calls are counted
  bool Counting = false; // between Start and StopWhenQuiet
  int nWatched = 0, nAll = 0, nTurns = 0;
  QMap<CDockWindow*, int> mDock;
};

} // namespace

// Counts the paint events of one widget while counting.
class CPaintEvents : public QObject {
public:
  explicit CPaintEvents(QWidget* pWidget) { pWidget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (Counting && pEvent->type() == QEvent::Paint) nPaints++;
    return false;
  }
  bool Counting = false;
  int nPaints = 0;
};

// Counts the repaints of a window (its update requests) and notes in which of them each of two
// widgets of it was painted.
class CFramesOf : public QObject {
public:
  CFramesOf(QWidget* pWindow, QWidget* pA, QWidget* pB) : pWindow(pWindow), pA(pA), pB(pB) {
    for (QWidget* p : {pWindow, pA, pB})
      p->installEventFilter(this);
  }
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (!Counting) return false;
    if (pObject == pWindow && pEvent->type() == QEvent::UpdateRequest) nFrames++;
    if (pEvent->type() == QEvent::Paint && pObject == pA) aA << nFrames;
    if (pEvent->type() == QEvent::Paint && pObject == pB) aB << nFrames;
    return false;
  }
  QWidget *pWindow, *pA, *pB;
  bool Counting = false;
  int nFrames = 0;
  QList<int> aA, aB; // the frame of each paint of pA and of pB
};

// Paint events of one F10 on a real X server, with the debug windows shown beside the source
// window: the console's text view is painted at most once for each event-loop turn in which the
// step logs (the echo of the command when the key is pressed, the stop when the target halts),
// and at least once, not at all when the lines are out of view; the stop's lines are drawn in a
// repaint that also draws the source window's new PC, not in one of their own after it; its
// scroll bar is drawn when its slider moved, not at every turn that logs; a dock whose picture
// the step did not change gets no paint event.
TEST_F(DebugSessionOnScreen, StepRepaintsOnlyWhatChanged) {
  ASSERT_TRUE(StartAtMain());
  // The console logs at every step (its text view's paints are checked on their own below), and
  // the same two lines each time can leave its picture as it was while its scroll bar moves.
  QList<CDockWindow*> aDocks;
  for (CWindow* pWindow : T::Windows()) {
    CDockWindow* pDock = pWindow != nullptr ? pWindow->GetDock() : nullptr;
    if (pDock == nullptr || pWindow == T::Source()) continue;
    T::Main()->ShowDebugWindow(pWindow, false);
    if (pWindow != T::Console()) aDocks << pDock;
  }
  CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(T::Console());
  ASSERT_NE(pConsole, nullptr);
  T::Source()->SetActive(true);
  T::Source()->setFocus();
  CPaintCount Paints(pConsole->GetForm().pTextViewer->GetCanvas(), pConsole);
  QScrollBar* pConsoleBar = pConsole->GetForm().pTextViewer->GetVerticalScrollBar();
  CPaintEvents BarPaints(pConsoleBar);
  CFramesOf Frames(T::Main(), pConsole->GetForm().pTextViewer->GetCanvas(),
                   qobject_cast<CSourceWindow*>(T::Source())->GetEditor()->GetCanvas());
  // So many lines that the bar's slider has its shortest length: the lines of a step leave it
  // where it is, at the bottom or at the top.
  QStringList aFill;
  for (int i = 0; i < 3000; i++)
    aFill << QStringLiteral("line %1").arg(i);
  CConsoleWindow::AddText(aFill.join(QLatin1Char('\n')), 12);
  // A dock's picture and the texts of its item views: a text that changed where the font's
  // widths clip it still asks for a paint though the picture stays the same.
  auto Shown = [&] {
    QMap<CDockWindow*, QPair<QImage, QStringList>> m;
    for (CDockWindow* pDock : aDocks)
      if (pDock->isVisible() && !pDock->visibleRegion().isEmpty())
        m[pDock] = {pDock->grab().toImage(), _ItemTexts(pDock)};
    return m;
  };
  CTextViewer* pView = pConsole->GetForm().pTextViewer;
  for (int Step = 0; Step < 4; Step++) {
    SCOPED_TRACE(Step);
    // The console's view at the end (it follows the added lines), then, at the last step,
    // scrolled up to the top, where the added lines stay out of view.
    QScrollBar* pBar = pView->GetVerticalScrollBar();
    pBar->setValue(Step < 3 ? pBar->maximum() : 0);
    // Everything drawn before the step; the first step only warms up.
    Paints.Start();
    ASSERT_TRUE(Paints.StopWhenQuiet());
    const QMap<CDockWindow*, QPair<QImage, QStringList>> Before = Shown();
    const QImage BarBefore = pConsoleBar->grab().toImage();
    const int Lines = pConsole->GetLineCount();
    const int Stop = Stops.nStops;
    Paints.Start();
    BarPaints.nPaints = 0;
    BarPaints.Counting = true;
    Frames.aA.clear();
    Frames.aB.clear();
    Frames.Counting = true;
    QTest::keyClick(T::Main(), Qt::Key_F10);
    ASSERT_TRUE(WaitStop(Stop));
    ASSERT_TRUE(Paints.StopWhenQuiet());
    BarPaints.Counting = false;
    Frames.Counting = false;
    if (Step == 0) continue;
    // Each turn that logs used to draw the bar; now a paint of a parent for another reason may
    // still draw it once.
    const bool BarChanged = pConsoleBar->grab().toImage() != BarBefore;
    printf("  console scroll bar %s, painted %d times\n", BarChanged ? "changed" : "unchanged",
           BarPaints.nPaints);
    if (BarChanged) {
      EXPECT_GE(BarPaints.nPaints, 1);
    } else {
      EXPECT_LT(BarPaints.nPaints, qMax(Paints.nTurns, 2));
    }
    const QMap<CDockWindow*, QPair<QImage, QStringList>> After = Shown();
    // The console's lines of a turn are shown at the end of that turn, by a queued call: at most
    // one paint of the text view per turn that logged, when the added lines are in view (the
    // stop's events are delivered ahead of pending repaints, so a stop that comes before the
    // echo's paint shares that paint); none when they were added below the view, whose picture
    // stays.
    const int Added = pConsole->GetLineCount() - Lines;
    const bool InView = Lines < pView->GetFirstVisibleLine() + pView->GetPageLineCount();
    EXPECT_EQ(InView, Step < 3);
    printf("  step %d: console lines +%d in %d turns, text view painted %d times\n", Step, Added,
           Paints.nTurns, Paints.nWatched);
    for (int i = Lines; i < pConsole->GetLineCount(); i++)
      printf("    %s\n", pConsole->_GetDisplayLine(i).toUtf8().constData());
    EXPECT_LE(Paints.nTurns, Added);
    if (InView) {
      EXPECT_GE(Paints.nWatched, 1);
      EXPECT_LE(Paints.nWatched, Paints.nTurns);
      printf("  frames of the console's paints: %s, of the source's: %s\n",
             QDebug::toString(Frames.aA).toUtf8().constData(),
             QDebug::toString(Frames.aB).toUtf8().constData());
      ASSERT_FALSE(Frames.aA.isEmpty());
      EXPECT_TRUE(Frames.aB.contains(Frames.aA.last()));
    } else {
      EXPECT_EQ(Paints.nWatched, 0);
    }
    for (auto It = Before.begin(); It != Before.end(); ++It) {
      const bool Changed = After.value(It.key()) != It.value();
      printf("    %-20s %-9s painted %d times\n", It.key()->objectName().toUtf8().constData(),
             Changed ? "changed" : "unchanged", Paints.mDock.value(It.key()));
      if (!Changed) {
        EXPECT_EQ(Paints.mDock.value(It.key()), 0) << It.key()->objectName().toStdString();
      }
    }
  }
}

// Counts the read jobs of the target's memory and registers the device processes.
class CReadCounter : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    const I32 Type = pJob != nullptr ? pJob->JobType : 0;
    if (Type == JT_READ_MEM || Type == JT_READ_REGS || Type == JT_READ_SYS_REG) nReads++;
    CDeviceEventListener::OnDeviceJobProcessed(pJob);
  }
  int nReads = 0;
};

// Every window the main window makes, shown beside the source window on a real X server: at
// each F10 stop each window's Update is entered once (the halt rule and the main window's
// refresh are its one entrance); then a breakpoint set at the PC, a change of marks only,
// enters no window's Update, reads nothing from the target and repaints only the docks of the
// windows that draw breakpoint marks (and the console, which echoes the command).
TEST_F(DebugSessionOnScreen, EveryWindowUpdatesOncePerStopAndAMarkChangeOnlyRepaints) {
  ASSERT_TRUE(StartAtMain());
  // The trace window, made at start-up before it came on first use, is shown with the others.
  ASSERT_NE(T::InstTrace(), nullptr);
  QList<CWindow*> aWindows;
  for (CWindow* pWindow : T::Windows()) {
    if (pWindow == nullptr || pWindow == T::Main()) continue;
    if (pWindow->GetDock() != nullptr && pWindow != T::Source())
      T::Main()->ShowDebugWindow(pWindow, false);
    aWindows << pWindow;
  }
  ASSERT_GT(aWindows.size(), 15);
  T::Source()->SetActive(true);
  T::Source()->setFocus();
  CPaintCount Paints(T::Console(), nullptr);
  auto Entries = [&] {
    QMap<CWindow*, int> m;
    for (CWindow* p : aWindows)
      m[p] = WINDOW_GetUpdateEntries(p);
    return m;
  };
  for (int Step = 0; Step < 3; Step++) {
    SCOPED_TRACE(Step);
    Paints.Start();
    ASSERT_TRUE(Paints.StopWhenQuiet());
    const QMap<CWindow*, int> Before = Entries();
    const int Stop = Stops.nStops;
    Paints.Start();
    QTest::keyClick(T::Main(), Qt::Key_F10);
    ASSERT_TRUE(WaitStop(Stop));
    ASSERT_TRUE(QTest::qWaitFor([] { return CViewData::GetInstance()->IsStopReady(); }, 20000));
    ASSERT_TRUE(Paints.StopWhenQuiet());
    for (CWindow* p : aWindows) {
      const int n = WINDOW_GetUpdateEntries(p) - Before.value(p);
      EXPECT_LE(n, 1) << p->GetName().toStdString();
      if (p->IsVisible()) {
        EXPECT_EQ(n, 1) << p->GetName().toStdString();
      }
    }
  }
  const QMap<CWindow*, int> Before = Entries();
  CReadCounter Reads;
  Paints.Start();
  const U64 PC = _Device()->GetCurrentPC();
  ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(PC, 0, 16)}), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsJobScheduled(JT_ANY, 1); }, 20000));
  ASSERT_TRUE(Paints.StopWhenQuiet());
  EXPECT_EQ(Reads.nReads, 0);
  EXPECT_EQ(Entries(), Before);
  int MarkPaints = 0; // paints of the docks whose windows draw marks
  for (CWindow* p : aWindows) {
    CDockWindow* pDock = p->GetDock();
    if (pDock == nullptr || p == T::Console()) continue;
    if (p->DrawsBreakpointMarks()) {
      MarkPaints += Paints.mDock.value(pDock);
    } else {
      EXPECT_EQ(Paints.mDock.value(pDock), 0) << p->GetName().toStdString();
    }
  }
  EXPECT_GT(MarkPaints, 0) << "the new mark is drawn";
}

// A step asks for its frames' call-frame rules, frame bases and locals' descriptions from many
// places (the unwind, each refresh of frame 0, every window's values): each is made once per
// stop. With every window shown, F10 makes at most the CFA rule and the register rules of each
// frame (fewer when a frame's PC was asked for at an earlier stop); a refresh of every window
// after the stop makes none of them again.
TEST_F(DebugSessionOnScreen, StepMakesEachFramesRulesAndDescriptionsOnce) {
  ASSERT_TRUE(StartAtMain());
  for (CWindow* pWindow : T::Windows()) {
    if (pWindow != nullptr && pWindow->GetDock() != nullptr && pWindow != T::Source())
      T::Main()->ShowDebugWindow(pWindow, false);
  }
  T::Source()->SetActive(true);
  T::Source()->setFocus();
  CPaintCount Paints(T::Console(), nullptr);
  CViewData* pView = CViewData::GetInstance();
  for (int Step = 0; Step < 3; Step++) {
    SCOPED_TRACE(Step);
    Paints.Start();
    ASSERT_TRUE(Paints.StopWhenQuiet());
    const U64 Runs = _ELFP_GetNumRuleRuns();
    const int Stop = Stops.nStops;
    Paints.Start();
    QTest::keyClick(T::Main(), Qt::Key_F10);
    ASSERT_TRUE(WaitStop(Stop));
    ASSERT_TRUE(QTest::qWaitFor([pView] { return pView->IsStopReady(); }, 20000));
    ASSERT_TRUE(Paints.StopWhenQuiet());
    ASSERT_GE(pView->GetNumFrames(), 2);
    EXPECT_LE(_ELFP_GetNumRuleRuns() - Runs, 2u * (U64)pView->GetNumFrames());
  }
  const U64 Runs = _ELFP_GetNumRuleRuns(), Locs = _ELF_GetNumPcLocsMade();
  Paints.Start();
  T::Main()->RefreshAllWindows();
  ASSERT_TRUE(Paints.StopWhenQuiet());
  EXPECT_EQ(_ELFP_GetNumRuleRuns(), Runs);
  EXPECT_EQ(_ELF_GetNumPcLocsMade(), Locs);
}

// A symbols window hidden at a step is not polled while hidden (showing it asks for a pass):
// its update timer comes to rest.
TEST_F(DebugSessionOnScreen, HiddenGlobalsWindowRestsUntilShown) {
  ASSERT_TRUE(StartAtMain());
  CGlobalsWindow* pGlobals = T::Globals();
  ASSERT_NE(pGlobals, nullptr);
  T::Main()->ShowDebugWindow(pGlobals, false);
  pGlobals->GetDock()->hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pGlobals->isVisible(); }, 5000));
  T::Source()->SetActive(true);
  const int Stop = Stops.nStops;
  QTest::keyClick(T::Main(), Qt::Key_F10);
  ASSERT_TRUE(WaitStop(Stop));
  CTimer* pTimer = MODELVIEW_PEEK::UpdateTimer(pGlobals);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pTimer->isActive(); }, 5000));
}

namespace {

// One frame as gdb's backtrace or the call stack window gives it.
struct BT_FRAME {
  QString Func; // function; "<signal>" for gdb's "<signal handler called>"
  U64 PC;       // the frame's PC
  QString File; // base name of the PC's source file
  U32 Line;     // its line
};

std::string _BtText(const QList<BT_FRAME>& a) {
  QStringList Texts;
  for (const BT_FRAME& f : a)
    Texts << QStringLiteral("%1 0x%2 %3:%4").arg(f.Func).arg(f.PC, 0, 16).arg(f.File).arg(f.Line);
  return Texts.join(QStringLiteral(" | ")).toStdString();
}

// gdb's stops at the breakpoints of Locations, Stops times continued from main: at each the
// backtrace ("bt") with every frame's PC and line ("info frame level N").
bool _GdbStopsAt(const QString& Elf, const QStringList& Locations, int NumStops,
                 QList<QList<BT_FRAME>>* pStops, QList<U64>* pBreakAddrs, QString* pWhy) {
  const int MAX_LEVELS = 8;
  QStringList Cmds;
  for (const QString& Loc : Locations)
    Cmds << QStringLiteral("break ") + Loc;
  for (int i = 0; i < NumStops; i++) {
    Cmds << QStringLiteral("continue") << QStringLiteral("bt");
    for (int Level = 0; Level < MAX_LEVELS; Level++)
      Cmds << QStringLiteral("info frame level %1").arg(Level);
  }
  QList<ORACLE_REPLY> Replies;
  if (!ORACLE_RunGdb(Elf, QStringLiteral("main"), Cmds, &Replies, pWhy)) return false;
  if (Replies.size() != Cmds.size()) return false;
  static const QRegularExpression BreakAt(QStringLiteral("Breakpoint \\d+ at (0x[0-9a-f]+)"));
  for (int i = 0; i < Locations.size(); i++)
    *pBreakAddrs << BreakAt.match(Replies[i].Output).captured(1).toULongLong(nullptr, 16);
  static const QRegularExpression BtLine(QStringLiteral("^#(\\d+)\\s+(?:0x[0-9a-f]+ in )?(\\S+)"),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression PcIn(
      QStringLiteral("pc = (0x[0-9a-f]+)(?: in \\S+ \\(([^:()]+):(\\d+)\\))?"));
  int k = (int)Locations.size();
  for (int i = 0; i < NumStops; i++, k += 2 + MAX_LEVELS) {
    QList<BT_FRAME> Frames;
    for (auto It = BtLine.globalMatch(Replies[k + 1].Output); It.hasNext();) {
      const QRegularExpressionMatch m = It.next();
      const int Level = m.captured(1).toInt();
      BT_FRAME f = {m.captured(2), ~0ULL, QString(), 0};
      if (m.captured(0).contains(QLatin1String("<signal"))) f.Func = QStringLiteral("<signal>");
      if (Level < MAX_LEVELS && !Replies[k + 2 + Level].Failed) {
        const QRegularExpressionMatch p = PcIn.match(Replies[k + 2 + Level].Output);
        f.PC = p.captured(1).toULongLong(nullptr, 16);
        f.File = p.captured(2).section('/', -1);
        f.Line = p.captured(3).toUInt();
      }
      Frames << f;
    }
    *pStops << Frames;
  }
  return true;
}

// The frame rows the call stack window shows, read from its model as they are displayed, down
// to main (gdb's backtrace ends there).
QList<BT_FRAME> _WindowFrames() {
  QList<BT_FRAME> Frames;
  const CCallStackDataModel* pModel = T::CallStack()->GetCallStackModel();
  // "irqs.c:41:12": the file and line, the column left out.
  static const QRegularExpression FileLine(QStringLiteral("([^/\\\\:]+):\\s*(\\d+)"));
  for (int Row = 0; Row < pModel->rowCount(); Row++) {
    if (pModel->IsStopReasonRow(Row)) continue;
    auto Text = [&](int Column) {
      return pModel->index(Row, Column).data(Qt::DisplayRole).toString();
    };
    const QRegularExpressionMatch Loc = FileLine.match(Text(CCallStackDataModel::COLUMN_SOURCE));
    // The PC as shown: grouped hexadecimal digits.
    static const QRegularExpression NotHex(QStringLiteral("[^0-9A-Fa-f]"));
    const QString Pc = Text(CCallStackDataModel::COLUMN_PC).remove(QStringLiteral("0x"));
    BT_FRAME f = {Text(CCallStackDataModel::COLUMN_FUNCTION).section('(', 0, 0).trimmed(),
                  QString(Pc).remove(NotHex).toULongLong(nullptr, 16), Loc.captured(1),
                  Loc.captured(2).toUInt()};
    Frames << f;
    if (f.Func == QLatin1String("main")) break;
  }
  return Frames;
}

} // namespace

// The nested-interrupt firmware with a breakpoint in each handler, set through the main
// window's Break.Set, continued with F5 through the first eight stops (IRQ 0, IRQ 2 preempting
// it, PendSV after both returned, IRQ 1, IRQ 2, PendSV, IRQ 3, IRQ 1 tail-chained after it):
// at every stop each row of the call stack window (function, PC, source file and line) equals
// gdb's frame on QEMU at the same stop, down to main. gdb's "<signal handler called>" frames,
// the contexts the core stacked, have no row of their own: the interrupted function is the
// handler's caller.
TEST_F(DebugSessionOnScreen, CallStackWindowAtNestedInterruptsEqualsGdbBacktraces) {
  const char* sElf = "irqs_m3_O0.elf";
  const QStringList Handlers = {"IRQ0_Handler", "IRQ1_Handler", "IRQ2_Handler", "IRQ3_Handler",
                                "PendSV_Handler"};
  const int NUM_STOPS = 8;
  QList<QList<BT_FRAME>> Gdb;
  QList<U64> BreakAddrs;
  QString Why;
  ASSERT_TRUE(_GdbStopsAt(ORACLE_Firmware(sElf), Handlers, NUM_STOPS, &Gdb, &BreakAddrs, &Why))
      << Why.toStdString();
  ASSERT_EQ(Gdb.size(), NUM_STOPS);
  ASSERT_TRUE(StartAtMain(sElf));
  CCallStackWindow* pWindow = T::CallStack();
  ASSERT_NE(pWindow, nullptr);
  T::Main()->ShowDebugWindow(pWindow, false);
  for (U64 Addr : BreakAddrs)
    ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(Addr, 0, 16)}), QString());
  int NumNested = 0;
  for (int i = 0; i < NUM_STOPS; i++) {
    SCOPED_TRACE(QStringLiteral("stop %1").arg(i + 1).toStdString());
    QList<BT_FRAME> Want;
    for (const BT_FRAME& f : Gdb[i])
      if (f.Func != QLatin1String("<signal>")) Want << f;
    NumNested += Gdb[i].size() - Want.size() > 1;
    ASSERT_FALSE(Want.isEmpty());
    const int Before = Stops.nStops;
    QTest::keyClick(T::Main(), Qt::Key_F5);
    ASSERT_TRUE(WaitStop(Before)) << "PC " << std::hex << _Device()->GetCurrentPC();
    ASSERT_EQ(_Device()->GetCurrentPC(), Want[0].PC);
    QList<BT_FRAME> Ours;
    const bool Same = QTest::qWaitFor(
        [&] {
          Ours = _WindowFrames();
          if (Ours.size() != Want.size()) return false;
          for (int k = 0; k < Ours.size(); k++) {
            if (Ours[k].Func != Want[k].Func || Ours[k].PC != Want[k].PC ||
                Ours[k].File != Want[k].File || Ours[k].Line != Want[k].Line)
              return false;
          }
          return true;
        },
        20000);
    EXPECT_TRUE(Same) << "ours " << _BtText(Ours) << "\ngdb  " << _BtText(Gdb[i]);
  }
  EXPECT_EQ(NumNested, 1) << "IRQ 2 preempting IRQ 0";
  QCoreApplication::processEvents();
  EXPECT_FALSE(
      TEST_SaveScreenshot(T::Main()->grab().toImage(), "CallStackNestedInterrupts").isEmpty());
}

namespace {

// The console's echo lines, recorded while a test runs.
QStringList _EchoLines;
void _RecordEcho(const QString& Line, I32) {
  _EchoLines << Line;
}

// Clicks the source editor's row at its first column, the row brought into view first: the
// cursor moves there.
void _ClickSourceRow(int Row) {
  CSourceEditor* e = T::Source()->GetEditor();
  T::Source()->EnsureTextLineVisible(Row, true);
  QCoreApplication::processEvents();
  const int y = e->GetViewRowOfRow(Row) * e->GetRowHeight() + e->GetRowHeight() / 2;
  QTest::mouseClick(e->GetCanvas(), Qt::LeftButton, {}, QPoint(e->GetTextStartX() + 1, y));
}

int _SourceRowOfLine(U32 Line) {
  CSourceEditor* e = T::Source()->GetEditor();
  return e->GetRowOfSrcLoc(CSrcLoc(e->GetDocFileNo(), Line)).y();
}

// No code or data breakpoint of an earlier test of the process stops the run.
bool _ClearAllBreakpoints() {
  return _Run("Break.ClearAll").isEmpty() && _Run("Break.ClearAllOnData").isEmpty();
}

QAction* _SrcAction(const char* sName) {
  return T::Source()->findChild<QAction*>(sName);
}

// Expands the source row with Ctrl++ and waits for its instruction rows.
bool _ExpandSourceRow(int Row) {
  _ClickSourceRow(Row);
  CSourceEditor* e = T::Source()->GetEditor();
  if (!QTest::qWaitFor([&] { return e->GetCursor().y() == Row; }, 20000)) return false;
  QTest::keyClick(e->GetCanvas(), Qt::Key_Plus, Qt::ControlModifier);
  return QTest::qWaitFor(
      [&] { return e->GetRow(Row).Expanded != 0 && e->GetRow(Row).ChildCount > 0; }, 20000);
}

} // namespace

namespace {

// Counts the changes of shown state of the actions it watches.
class CVisibilityChanges {
public:
  explicit CVisibilityChanges(const QList<QAction*>& aActions) {
    for (QAction* p : aActions) {
      mLast[p] = p->isVisible();
      aConn << QObject::connect(p, &QAction::changed, [this, p] {
        if (p->isVisible() == mLast.value(p)) return;
        mLast[p] = p->isVisible();
        mCount[p]++;
      });
    }
  }
  ~CVisibilityChanges() {
    for (const QMetaObject::Connection& c : aConn)
      QObject::disconnect(c);
  }
  CVisibilityChanges(const CVisibilityChanges&) = delete;
  CVisibilityChanges& operator=(const CVisibilityChanges&) = delete;
  int Of(QAction* p) const { return mCount.value(p); }
  int All() const {
    int n = 0;
    for (int c : mCount)
      n += c;
    return n;
  }
  void Reset() { mCount.clear(); }

private:
  QMap<QAction*, bool> mLast;
  QMap<QAction*, int> mCount;
  QList<QMetaObject::Connection> aConn;
};

} // namespace

// The Show commands and DataGraph.Add are shown by the main window's rows and also by the
// windows that point them at their selection (the source, register and watch windows): the
// window with the focus decides, where it has a rule for the action; elsewhere the main window's
// row (shown) holds. Clicking each window in turn and pressing F10 gives that outcome whatever
// the order in which the windows hear of the stop, and a step changes the shown state of none of
// them: the states are the same before and after it.
TEST_F(DebugSessionOnScreen, SharedShowActionsFollowTheFocusedWindowAndHoldAcrossSteps) {
  ASSERT_TRUE(StartAtMain());
  ASSERT_EQ(_Run("Window.Show", {"Registers 1"}), QString());
  CRegisterWindow* pRegs = CRegisterWindow::GetInstance(0);
  ASSERT_NE(pRegs, nullptr);
  auto* pWatch = qobject_cast<CWatchWindow*>(T::Main()->GetWatchWindow(0));
  ASSERT_NE(pWatch, nullptr);
  T::Main()->ShowDebugWindow(pRegs, false);
  T::Main()->ShowDebugWindow(pWatch, false);
  pWatch->AddItem(QStringLiteral("g_sum"));
  auto* pConsole = qobject_cast<CConsoleWindow*>(T::Console());
  ASSERT_NE(pConsole, nullptr);
  struct SHARED {
    int Id;
    const char* sName;
  } const aShared[] = {{ACTION_ID("Show.Data"), "Show.Data"},
                       {ACTION_ID("Show.Source"), "Show.Source"},
                       {ACTION_ID("Show.Disassembly"), "Show.Disassembly"},
                       {ACTION_ID("DataGraph.Add"), "DataGraph.Add"}};
  QList<QAction*> aWatched = T::Main()->findChildren<QAction*>();
  for (const SHARED& s : aShared) {
    ASSERT_NE(ACTION_GetQAction(s.Id), nullptr) << s.sName;
    if (!aWatched.contains(ACTION_GetQAction(s.Id))) aWatched << ACTION_GetQAction(s.Id);
  }
  CVisibilityChanges Changes(aWatched);
  CSourceEditor* e = T::Source()->GetEditor();
  auto Graph = [] {
    return CSymbolsWindow::CanSampleExpression(ACTION_GetArgs(ACTION_ID("DataGraph.Add")).value(0));
  };
  // Where the user clicks, the window that gets the focus, and what the four actions show then:
  // Show.Data, Show.Source, Show.Disassembly, DataGraph.Add.
  struct CLICK {
    const char* sCase;
    std::function<void()> Click;
    CWindow* pWindow;
    std::function<QList<bool>()> Expected;
  };
  const QList<CLICK> aClick = {
      {"the source window at the start of the PC line",
       [&] { _ClickSourceRow(_SourceRowOfLine(T::Source()->GetPcLoc().Line)); }, T::Source(),
       [&] {
         const bool Word = !e->GetTextAtCursor(0).trimmed().isEmpty();
         const bool Addr = e->GetRow(e->GetCursor().y()).Addr != ~0ULL;
         return QList<bool>{Word, true, Addr, Word && Graph()};
       }},
      {"the register window, no row current",
       [&] {
         pRegs->GetTreeView()->setCurrentIndex(QModelIndex());
         QTest::mouseClick(pRegs->GetTreeView()->viewport(), Qt::LeftButton, {},
                           pRegs->GetTreeView()->viewport()->rect().bottomLeft() + QPoint(2, -2));
       },
       pRegs,
       [] {
         return QList<bool>{false, false, false, true};
       }},
      {"the watch window",
       [&] { QTest::mouseClick(pWatch->GetTreeView()->viewport(), Qt::LeftButton); }, pWatch,
       [&] {
         return QList<bool>{true, true, true, Graph()};
       }},
      {"the console",
       [&] { QTest::mouseClick(pConsole->GetForm().pTextViewer->GetCanvas(), Qt::LeftButton); },
       pConsole,
       [] {
         return QList<bool>{true, true, true, true};
       }},
  };
  auto Shown = [&] {
    QList<bool> a;
    for (const SHARED& s : aShared)
      a << ACTION_GetQAction(s.Id)->isVisible();
    return a;
  };
  auto Step = [&] {
    const int Stop = Stops.nStops;
    QTest::keyClick(T::Main(), Qt::Key_F10);
    if (!WaitStop(Stop)) return false;
    if (!QTest::qWaitFor([] { return CViewData::GetInstance()->IsStopReady(); }, 20000))
      return false;
    // Until five polls in a row saw no change of any watched action.
    int Quiet = 0, Last = -1;
    return QTest::qWaitFor(
        [&] {
          Quiet = Changes.All() == Last ? Quiet + 1 : 0;
          Last = Changes.All();
          return Quiet >= 5;
        },
        20000);
  };
  for (const CLICK& c : aClick) {
    SCOPED_TRACE(c.sCase);
    // The focus goes from one window to the next with no state in between.
    Changes.Reset();
    c.Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.pWindow->HasFocus(); }, 5000));
    QCoreApplication::processEvents();
    for (const SHARED& s : aShared)
      EXPECT_LE(Changes.Of(ACTION_GetQAction(s.Id)), 1) << s.sName;
    ASSERT_TRUE(Step());
    const QList<bool> Expected = c.Expected();
    EXPECT_EQ(Expected, Shown());
    for (int i = 0; i < 2; i++) {
      Changes.Reset();
      ASSERT_TRUE(Step());
      ASSERT_TRUE(c.pWindow->HasFocus());
      printf("  %s, step %d: %d changes of shown state among the main window's actions\n", c.sCase,
             i, Changes.All());
      EXPECT_EQ(Expected, Shown());
      for (const SHARED& s : aShared)
        EXPECT_EQ(0, Changes.Of(ACTION_GetQAction(s.Id))) << s.sName;
    }
  }
}

// The call stack window points Show.Disassembly at its current frame's PC (the unset frame's, 0,
// while no row is current, as after a step), the source window at the address of the cursor's
// line. With the call stack window open and the focus in the source window, Ctrl+D after a step
// shows the cursor's line, whichever window heard of the stop last; after a click on the caller's
// frame in the call stack window, that frame. The console's echo gives what the command ran with.
TEST_F(DebugSessionOnScreen, SharedShowKeysRunWithTheFocusedWindowsArguments) {
  ASSERT_TRUE(StartAtMain());
  ASSERT_TRUE(_ClearAllBreakpoints());
  CCallStackWindow* pStack = T::CallStack();
  ASSERT_NE(pStack, nullptr);
  T::Main()->ShowDebugWindow(pStack, false);
  ASSERT_EQ(_Run("Break.Set", {"add"}), QString());
  int Stop = Stops.nStops;
  QTest::keyClick(T::Main(), Qt::Key_F5);
  ASSERT_TRUE(WaitStop(Stop));
  ASSERT_EQ(_Run("Break.ClearAll"), QString());
  CViewData* pData = CViewData::GetInstance();
  CTreeView* pView = pStack->GetTreeView();
  auto AddrText = [](U64 Addr) {
    return StrConv::HexToStr(Addr, Core::Info.CodeAddrSize * 2, true, false, false);
  };
  // The caller's row, main's, and its PC as shown.
  QModelIndex Caller;
  U64 CallerPC = ~0ULL;
  auto FindCaller = [&] {
    return QTest::qWaitFor(
        [&] {
          const QAbstractItemModel* m = pView->model();
          Caller = QModelIndex();
          for (int i = 0; i < m->rowCount() && !Caller.isValid(); i++) {
            const QString Func =
                m->index(i, CCallStackDataModel::COLUMN_FUNCTION).data().toString();
            if (Func.section('(', 0, 0).trimmed() != QLatin1String("main")) continue;
            static const QRegularExpression NotHex(QStringLiteral("[^0-9A-Fa-f]"));
            Caller = m->index(i, 0);
            CallerPC = m->index(i, CCallStackDataModel::COLUMN_PC)
                           .data()
                           .toString()
                           .remove(QStringLiteral("0x"))
                           .remove(NotHex)
                           .toULongLong(nullptr, 16);
          }
          return Caller.isValid();
        },
        20000);
  };
  ASSERT_TRUE(FindCaller());
  pView->scrollTo(Caller);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(Caller).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pStack->HasFocus(); }, 5000));

  // The source window's PC line gets the focus; a step moves the cursor to the next PC line.
  CSourceEditor* e = T::Source()->GetEditor();
  _ClickSourceRow(_SourceRowOfLine(T::Source()->GetPcLoc().Line));
  ASSERT_TRUE(QTest::qWaitFor([] { return T::Source()->HasFocus(); }, 5000));
  Stop = Stops.nStops;
  QTest::keyClick(T::Main(), Qt::Key_F10);
  ASSERT_TRUE(WaitStop(Stop));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pData->IsStopReady() && pView->model()->rowCount() > 1; }, 20000));
  for (int i = 0; i < 5; i++)
    QCoreApplication::processEvents();
  ASSERT_TRUE(T::Source()->HasFocus());
  const U64 LineAddr = e->GetRow(e->GetCursor().y()).Addr;
  ASSERT_NE(LineAddr, ~0ULL);
  printf("  caller 0x%llx, cursor line 0x%llx, current frame row %d\n",
         (unsigned long long)CallerPC, (unsigned long long)LineAddr, pView->currentIndex().row());
  CMDECHO_SetLineSink(&_RecordEcho);
  _EchoLines.clear();
  QTest::keyClick(e->GetCanvas(), Qt::Key_D, Qt::ControlModifier);
  ASSERT_TRUE(
      QTest::qWaitFor([] { return _EchoLines.join('\n').contains("Show.Disassembly"); }, 5000));
  QString Echo = _EchoLines.join('\n');
  EXPECT_TRUE(Echo.contains(QString("Show.Disassembly (\"%1\")").arg(AddrText(LineAddr)),
                            Qt::CaseInsensitive))
      << Echo.toStdString();

  // The call stack window gets the focus: the frame clicked.
  ASSERT_TRUE(FindCaller());
  pView->scrollTo(Caller);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(Caller).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pStack->HasFocus(); }, 5000));
  QCoreApplication::processEvents();
  _EchoLines.clear();
  QTest::keyClick(pView, Qt::Key_D, Qt::ControlModifier);
  ASSERT_TRUE(
      QTest::qWaitFor([] { return _EchoLines.join('\n').contains("Show.Disassembly"); }, 5000));
  Echo = _EchoLines.join('\n');
  EXPECT_TRUE(Echo.contains(QString("Show.Disassembly (\"%1\")").arg(AddrText(CallerPC)),
                            Qt::CaseInsensitive))
      << Echo.toStdString();
  CMDECHO_SetLineSink(nullptr);
}

// Clicks on source lines, then Ctrl+F10 and Shift+F10, run to the line and set the next
// statement there: the console echoes Debug.RunTo and Debug.SetNextStatement with the line's
// "file:line", and the PC is gdb's after "advance" and "jump" to the same lines. On the
// instruction rows of the expanded line, Ctrl+F10 runs to the row's address as "advance *ADDR"
// and Shift+F10 (now Set Next PC) sets the PC to another row's address as "set $pc".
TEST_F(DebugSessionOnScreen, SourceCursorLineCommandsFollowGdb) {
  QString Why;
  const U64 Main = _GdbMainAddr(ORACLE_Firmware(_sFirmware), &Why);
  ASSERT_NE(Main, ~0ULL) << Why.toStdString();
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aNext = _GdbFromMain(Main, QStringList(5, "next"), &sWhy);
  if (aNext.size() < 6) GTEST_SKIP() << sWhy;
  const U32 RunLine = aNext[5].Line, SetLine = aNext[2].Line;
  const QString File = QString::fromStdString(aNext[5].sFile);
  ASSERT_TRUE(StartAtMain());
  ASSERT_TRUE(_ClearAllBreakpoints());
  CMDECHO_SetLineSink(&_RecordEcho);
  _EchoLines.clear();
  CSourceEditor* e = T::Source()->GetEditor();
  QAction* pRunTo = _SrcAction("actionSrcRunToCursor");
  QAction* pSetStmnt = _SrcAction("actionSrcSetNextStmnt");
  QAction* pSetPC = _SrcAction("actionSrcSetNextPC");
  ASSERT_TRUE(pRunTo != nullptr && pSetStmnt != nullptr && pSetPC != nullptr);

  // Run to the cursor's source line.
  _ClickSourceRow(_SourceRowOfLine(RunLine));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pRunTo->isEnabled(); }, 20000));
  int Before = Stops.nStops;
  QTest::keyClick(e->GetCanvas(), Qt::Key_F10, Qt::ControlModifier);
  ASSERT_TRUE(WaitStop(Before)) << _EchoLines.join(" | ").toStdString() << " focus "
                                << (QApplication::focusWidget()
                                        ? QApplication::focusWidget()->metaObject()->className()
                                        : "none");
  const QString RunText = QString("Debug.RunTo (\"%1:%2\")").arg(File).arg(RunLine);
  EXPECT_TRUE(_EchoLines.join('\n').contains(RunText)) << _EchoLines.join(" | ").toStdString();

  // Set the next statement to an earlier line.
  _ClickSourceRow(_SourceRowOfLine(SetLine));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pSetStmnt->isEnabled() && !pSetStmnt->shortcut().isEmpty(); }, 20000));
  // The cursor's column, when not 0, follows the line.
  const int SetCol = e->GetCursor().x();
  const U64 RunStop = _Device()->GetCurrentPC();
  QTest::keyClick(e->GetCanvas(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Device()->GetCurrentPC() != RunStop; }, 20000));
  const U64 SetStop = _Device()->GetCurrentPC();
  const QString SetText = QString("Debug.SetNextStatement (\"%1:%2%3\")")
                              .arg(File)
                              .arg(SetLine)
                              .arg(SetCol > 0 ? QString(":%1").arg(SetCol) : QString());
  EXPECT_TRUE(_EchoLines.join('\n').contains(SetText)) << _EchoLines.join(" | ").toStdString();

  // The instruction rows of the run-to line: run to its third instruction, set the PC to its
  // second, step over.
  const int SrcRow = _SourceRowOfLine(RunLine);
  ASSERT_TRUE(_ExpandSourceRow(SrcRow));
  ASSERT_GE(e->GetRow(SrcRow).ChildCount, 3);
  const U64 RunAddr = e->GetRow(SrcRow + 3).Addr, SetAddr = e->GetRow(SrcRow + 2).Addr;
  _ClickSourceRow(SrcRow + 3);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return e->GetCursor().y() == SrcRow + 3 && pRunTo->isEnabled(); }, 20000));
  // On an instruction row Shift+F10 belongs to Set Next PC.
  EXPECT_TRUE(pSetStmnt->shortcut().isEmpty());
  EXPECT_EQ(pSetPC->shortcut(), QKeySequence("Shift+F10"));
  Before = Stops.nStops;
  QTest::keyClick(e->GetCanvas(), Qt::Key_F10, Qt::ControlModifier);
  ASSERT_TRUE(WaitStop(Before));
  const U64 InstStop = _Device()->GetCurrentPC();
  _ClickSourceRow(SrcRow + 2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return e->GetCursor().y() == SrcRow + 2 && pSetPC->isEnabled(); }, 20000));
  QTest::keyClick(e->GetCanvas(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Device()->GetCurrentPC() == SetAddr; }, 20000))
      << std::hex << _Device()->GetCurrentPC() << " " << SetAddr;
  EXPECT_TRUE(_EchoLines.join('\n').contains(QString("Debug.SetNextPC (0x%1)").arg(SetAddr, 0, 16),
                                             Qt::CaseInsensitive))
      << _EchoLines.join(" | ").toStdString();
  EXPECT_TRUE(_EchoLines.join('\n').contains(QString("Debug.RunTo (\"0x%1\")").arg(RunAddr, 0, 16),
                                             Qt::CaseInsensitive))
      << _EchoLines.join(" | ").toStdString();
  CMDECHO_SetLineSink(nullptr);

  // gdb over the same commands.
  const std::vector<TEST_LINE_STOP> aGdb = _GdbFromMain(
      Main,
      {QString("advance %1:%2").arg(File).arg(RunLine),
       QString("tbreak %1:%2").arg(File).arg(SetLine), QString("jump %1:%2").arg(File).arg(SetLine),
       QString("advance *0x%1").arg(RunAddr, 0, 16), QString("set $pc = 0x%1").arg(SetAddr, 0, 16)},
      &sWhy);
  ASSERT_EQ(aGdb.size(), 6u) << sWhy;
  EXPECT_EQ(RunStop, aGdb[1].PC);
  EXPECT_EQ(SetStop, aGdb[3].PC);
  EXPECT_EQ(InstStop, aGdb[4].PC);
  EXPECT_EQ(InstStop, RunAddr);
  EXPECT_EQ(SetAddr, aGdb[5].PC);
}

namespace {

// The state of the source window's actions 293-300 in one text: per action its id, V or v
// (visible or hidden), E or e (enabled or disabled), + or - (a shortcut or none).
QString _SrcExecActionStates() {
  static const char* const s_asNames[] = {"actionSrcShowPC",       "actionSrcSetNextStmnt",
                                          "actionSrcSetNextPC",    "actionSrcRunToCursor",
                                          "actionSrcExpandLine",   "actionSrcExpandAllLines",
                                          "actionSrcCollapseLine", "actionSrcCollapseAllLines"};
  QStringList States;
  for (const char* sName : s_asNames) {
    const QAction* p = _SrcAction(sName);
    if (p == nullptr) return QString("no ") + sName;
    States << QString("%1:%2%3%4")
                  .arg(ACTION_FindByObjectName(sName))
                  .arg(p->isVisible() ? 'V' : 'v')
                  .arg(p->isEnabled() ? 'E' : 'e')
                  .arg(p->shortcut().isEmpty() ? '-' : '+');
  }
  return States.join(' ');
}

} // namespace

// The visibility, enabled state and shortcut of actions 293-300 for cursor rows with and
// without code, expanded and not, source and instruction rows, the target halted, running and
// disconnected, and the expansion indicators on and off. The command registry's mark follows
// the enabled state.
TEST_F(DebugSessionOnScreen, SourceExecAndExpansionActionStates) {
  ASSERT_TRUE(StartAtMain());
  CSourceEditor* e = T::Source()->GetEditor();
  // A line with code, the PC's own, and the nearest line above it without any.
  const U32 PcLine = T::Source()->GetPcLoc().Line;
  U32 NoCodeLine = PcLine - 1;
  while (NoCodeLine > 1 && ELF_SrcLocHasCode(CSrcLoc(e->GetDocFileNo(), NoCodeLine)))
    NoCodeLine--;
  ASSERT_FALSE(ELF_SrcLocHasCode(CSrcLoc(e->GetDocFileNo(), NoCodeLine)));
  const U32 CodeLine = PcLine + 1;
  ASSERT_TRUE(ELF_SrcLocHasCode(CSrcLoc(e->GetDocFileNo(), CodeLine)));
  const int ExpRow = _SourceRowOfLine(PcLine);
  ASSERT_TRUE(_ExpandSourceRow(ExpRow));
  enum { RUN_HALTED, RUN_RUNNING, RUN_DISCONNECTED };
  struct ROW {
    const char* sCase;
    int Run;
    bool Indicators;
    std::function<int()> pfRow; // the cursor's row
    const char* sWant;
  };
  const auto CodeRow = [&] { return _SourceRowOfLine(CodeLine); };
  const auto NoCodeRow = [&] { return _SourceRowOfLine(NoCodeLine); };
  const auto ExpandedRow = [&] { return _SourceRowOfLine(PcLine); };
  const auto InstRow = [&] { return _SourceRowOfLine(PcLine) + 2; };
  const ROW aRow[] = {
      {"halted, code", RUN_HALTED, true, CodeRow,
       "293:VE+ 294:VE+ 295:VE- 296:VE+ 297:VE+ 298:VE+ 299:VE- 300:VE+"},
      {"halted, no code", RUN_HALTED, true, NoCodeRow,
       "293:VE+ 294:ve+ 295:ve- 296:ve+ 297:Ve- 298:VE+ 299:Ve- 300:VE+"},
      {"halted, expanded", RUN_HALTED, true, ExpandedRow,
       "293:VE+ 294:VE+ 295:VE- 296:VE+ 297:VE- 298:VE+ 299:VE+ 300:VE+"},
      {"halted, instruction", RUN_HALTED, true, InstRow,
       "293:VE+ 294:VE- 295:VE+ 296:VE+ 297:VE- 298:VE+ 299:VE+ 300:VE+"},
      {"halted, code, no indicators", RUN_HALTED, false, CodeRow,
       "293:VE+ 294:VE+ 295:VE- 296:VE+ 297:ve+ 298:ve+ 299:ve- 300:ve+"},
      {"running, code", RUN_RUNNING, true, CodeRow,
       "293:ve+ 294:ve+ 295:ve- 296:ve+ 297:VE+ 298:VE+ 299:VE- 300:VE+"},
      {"running, instruction", RUN_RUNNING, true, InstRow,
       "293:ve+ 294:ve- 295:ve+ 296:ve+ 297:VE- 298:VE+ 299:VE+ 300:VE+"},
      // The end of the session forgets the PC line.
      {"disconnected, code", RUN_DISCONNECTED, true, CodeRow,
       "293:ve+ 294:ve+ 295:ve- 296:ve+ 297:VE+ 298:VE+ 299:VE- 300:VE+"},
  };
  for (const ROW& r : aRow) {
    SCOPED_TRACE(r.sCase);
    if (r.Run == RUN_DISCONNECTED && _Device()->IsConnected()) {
      ASSERT_TRUE(_Stop());
      ASSERT_TRUE(QTest::qWaitFor([] { return T::Source()->GetPcLoc().Line == 0; }, 20000));
    }
    DEVICE_PEEK::IsHalted(_Device()).store(r.Run != RUN_RUNNING);
    SYSVAR_SetInt(PREF_SHOW_EXP_INDICATORS, r.Indicators ? 1 : 0);
    const int Row = r.pfRow();
    _ClickSourceRow(Row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->GetCursor().y() == Row; }, 20000));
    T::Source()->UpdateActions();
    EXPECT_EQ(_SrcExecActionStates().toStdString(), r.sWant);
    // The registry refuses what the window disables.
    EXPECT_EQ(ACTION_IsEnabled(ACTION_FindByObjectName("actionSrcRunToCursor")),
              _SrcAction("actionSrcRunToCursor")->isEnabled());
  }
  DEVICE_PEEK::IsHalted(_Device()).store(true);
  SYSVAR_SetInt(PREF_SHOW_EXP_INDICATORS, 1);
}

// What a user does to the source window's text through the main window: a click and cursor
// keys put "Ln N  Ch M" in the status bar; Edit.SelectAll selects the document and Escape
// clears the selection; Show.Line clamps 0 and a line past the end, refuses a text that is no
// number; Ctrl+L asks for a line (200 reaches it, Escape changes nothing);
// Window.ExpandAll("Source") expands every line with code.
TEST_F(DebugSessionOnScreen, SourceTextThroughTheMainWindow) {
  ASSERT_TRUE(StartAtMain());
  CSourceWindow* pWin = T::Source();
  CSourceEditor* e = pWin->GetEditor();
  const QLabel* pCell = CStatusBar::GetInstance()->findChild<QLabel*>("labelWindowStatus");
  ASSERT_NE(pCell, nullptr);
  const U32 PcLine = pWin->GetPcLoc().Line;
  // A click on the line below the PC's, then three steps right and one down.
  _ClickSourceRow(_SourceRowOfLine(PcLine + 1));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return e->GetCursor().y() == _SourceRowOfLine(PcLine + 1); }, 20000));
  for (int i = 0; i < 3; i++)
    QTest::keyClick(e->GetCanvas(), Qt::Key_Right);
  QTest::keyClick(e->GetCanvas(), Qt::Key_Down);
  ASSERT_EQ(e->GetRow(e->GetCursor().y()).Line, (int)PcLine + 2);
  const QString Want = QString("Ln %1  Ch %2").arg(PcLine + 2).arg(e->GetCursor().x() + 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pCell->text() == Want; }, 20000))
      << pCell->text().toStdString() << " want " << Want.toStdString();
  // Select all, then Escape.
  EXPECT_EQ(_Run("Edit.SelectAll"), "");
  EXPECT_EQ(e->GetSelection().Normalized().top(), 0);
  EXPECT_EQ(e->GetSelection().Normalized().bottom(), e->GetRowCount() - 1);
  EXPECT_TRUE(pWin->GetSelectedText().contains("int main(void) {"));
  QTest::keyClick(e->GetCanvas(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pWin->GetSelectedText().isEmpty(); }, 20000));
  // Show.Line.
  struct SHOW_LINE {
    const char* sArg;
    int Line; // the cursor's source line after it; 0 unchanged
    const char* sResult;
  };
  const int Last = e->GetLineCount();
  const SHOW_LINE aShow[] = {
      {"0", 1, ""},
      {"99999", Last, ""},
      {"0x10", 16, ""},
      {"12", 12, ""},
      {"twelve", 0, "Not a number"},
      {"-3", 0, "Not a number"},
      {"4294967296", 0, "Not a number"},
  };
  for (const SHOW_LINE& r : aShow) {
    SCOPED_TRACE(r.sArg);
    const QPoint Before = e->GetCursor();
    const QString Result = _Run("Show.Line", {r.sArg});
    EXPECT_TRUE(*r.sResult == 0 ? Result.isEmpty() : Result.startsWith(r.sResult))
        << Result.toStdString();
    if (r.Line == 0) {
      EXPECT_EQ(e->GetCursor(), Before);
    } else {
      EXPECT_EQ(e->GetRow(e->GetCursor().y()).Line, r.Line);
      EXPECT_EQ(e->GetCursor().x(), 0);
    }
  }
  // Go To Line through Ctrl+L: 200, then Escape.
  {
    CPromptAnswerer Answerer;
    Answerer.Push(PROMPT_Type("200", Qt::Key_Return, "lineEdit"));
    Answerer.Push(PROMPT_Escape());
    pWin->SetFocus();
    QTest::keyClick(e->GetCanvas(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return e->GetRow(e->GetCursor().y()).Line == std::min(200, Last); }, 20000));
    const QPoint Before = e->GetCursor();
    QTest::keyClick(e->GetCanvas(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answerer.Pending() == 0; }, 20000));
    EXPECT_EQ(e->GetCursor(), Before);
    EXPECT_EQ(Answerer.Unexpected(), 0);
    ASSERT_EQ(Answerer.Seen.size(), 2);
    EXPECT_EQ(Answerer.Seen[0].Title, "Go To Line");
  }
  // Expand all: every line with code.
  EXPECT_EQ(_Run("Window.ExpandAll", {"Source"}), "");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (int Row = 0; Row < e->GetRowCount(); Row++)
          if (e->GetRow(Row).Kind == 1 && e->IsRowExpandable(Row) && !e->GetRow(Row).Expanded)
            return false;
        return true;
      },
      20000));
}

// On values_m3_O0.elf: the cursor on '#include "sim.h"' names the action "Open sim.h" and
// Ctrl+Shift+G opens it; a name no file has ends the command with "Invalid parameter"; Ctrl+I
// goes from values.c to values.h and back.
TEST_F(DebugSessionOnScreen, SourceIncludeAndHeaderFiles) {
  ASSERT_TRUE(StartAtMain("values_m3_O0.elf"));
  CSourceWindow* pWin = T::Source();
  CSourceEditor* e = pWin->GetEditor();
  const auto Shown = [&] { return QFileInfo(e->GetDocPath()).fileName(); };
  ASSERT_EQ(Shown(), "values.c");
  QAction* pOpen = _SrcAction("actionSrcOpenIncludeFile");
  ASSERT_NE(pOpen, nullptr);
  int IncludeLine = 0;
  const QStringList Lines = e->GetDocText().split('\n');
  for (int i = 0; i < Lines.size() && IncludeLine == 0; i++)
    if (Lines[i].startsWith("#include \"sim.h\"")) IncludeLine = i + 1;
  ASSERT_GT(IncludeLine, 0);
  _ClickSourceRow(_SourceRowOfLine(IncludeLine));
  // Into the quoted name.
  for (int k = 0; k < 12; k++)
    QTest::keyClick(e->GetCanvas(), Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pOpen->text() == "Open sim.h"; }, 20000))
      << pOpen->text().toStdString();
  EXPECT_TRUE(pOpen->isVisible() && pOpen->isEnabled());
  QTest::keyClick(e->GetCanvas(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == "sim.h"; }, 20000)) << Shown().toStdString();
  // An unknown name: message 35 with the name, nothing opened.
  const int Id = ACTION_FindByObjectName("actionSrcOpenIncludeFile");
  ACTION_SetArgVariants(Id, QStringLiteral("no_such_file.h"));
  QMetaObject::invokeMethod(pWin, "OnActionOpenIncludeFileTriggered");
  EXPECT_EQ(ACTION_GetResultText(Id).toStdString().rfind("Invalid parameter", 0), 0u)
      << ACTION_GetResultText(Id).toStdString();
  EXPECT_EQ(Shown(), "sim.h");
  // Ctrl+I between the implementation and its header.
  pWin->Open(QString::fromStdString(TEST_FirmwarePath("values.c")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == "values.c"; }, 20000));
  pWin->SetFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pOpen->text() == "Open sim.h"; }, 20000))
      << pOpen->text().toStdString();
  QTest::keyClick(e->GetCanvas(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == "values.h"; }, 20000))
      << Shown().toStdString();
  // The tab switch names what the header's cursor is on (its row keeps its number).
  const QString Under = e->GetTextAtCursor(2).trimmed();
  EXPECT_NE("sim.h", Under.toStdString());
  EXPECT_EQ((Under.isEmpty() ? QString("Open Incl&ude File") : "Open " + Under).toStdString(),
            pOpen->text().toStdString());
  QTest::keyClick(e->GetCanvas(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == "values.c"; }, 20000))
      << Shown().toStdString();
}

// Break on Change with the cursor on a global sets a write breakpoint that halts where gdb's
// watch stops; on a function name the command's result is message 57 and nothing halts there.
TEST_F(DebugSessionOnScreen, SourceBreakOnChangeFollowsGdbWatch) {
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(_sFirmware), "main",
                            {"watch g_op", "continue", "print/x $pc"}, &Replies, &Why))
      << Why.toStdString();
  const U64 GdbStop = ORACLE_PrintValue(Replies.value(2).Output).toULongLong(nullptr, 16);
  ASSERT_NE(GdbStop, 0u) << Replies.value(2).Output.toStdString();
  ASSERT_TRUE(StartAtMain());
  ASSERT_TRUE(_ClearAllBreakpoints());
  CSourceEditor* e = T::Source()->GetEditor();
  QAction* pBreak = _SrcAction("actionSrcBreakOnChange");
  ASSERT_NE(pBreak, nullptr);
  const int Id = ACTION_FindByObjectName("actionSrcBreakOnChange");
  // The cursor on a word of a line: its row, then the word's column.
  const auto CursorOn = [&](const QString& LineStart, const QString& Word) {
    const QStringList Lines = e->GetDocText().split('\n');
    for (int i = 0; i < Lines.size(); i++) {
      if (!Lines[i].trimmed().startsWith(LineStart)) continue;
      const int Row = _SourceRowOfLine(i + 1);
      _ClickSourceRow(Row);
      if (!QTest::qWaitFor([&] { return e->GetCursor().y() == Row; }, 20000)) return false;
      const int Col = Lines[i].indexOf(Word) + 1;
      for (int k = 0; k < Col; k++)
        QTest::keyClick(e->GetCanvas(), Qt::Key_Right);
      return QTest::qWaitFor([&] { return ACTION_GetArgs(Id).value(0) == Word; }, 20000);
    }
    return false;
  };
  // A function: message 57 with the name in the console.
  ASSERT_TRUE(CursorOn("update_scalars();", "update_scalars"));
  EXPECT_TRUE(pBreak->isVisible());
  CMDECHO_SetLineSink(&_RecordEcho);
  _EchoLines.clear();
  pBreak->trigger();
  EXPECT_TRUE(
      _EchoLines.join('\n').contains("Could not resolve the memory location of this symbol"))
      << _EchoLines.join(" | ").toStdString();
  // A global that its first write changes (gdb's watch reports changes of value, ours every
  // write): F5 halts after that write.
  ASSERT_TRUE(CursorOn("g_op = add;", "g_op"));
  _EchoLines.clear();
  pBreak->trigger();
  CMDECHO_SetLineSink(nullptr);
  EXPECT_TRUE(_EchoLines.join('\n').contains("Break.SetOnSymbol"))
      << _EchoLines.join(" | ").toStdString();
  const int Before = Stops.nStops;
  QTest::keyClick(T::Main(), Qt::Key_F5);
  ASSERT_TRUE(WaitStop(Before));
  EXPECT_EQ(_Device()->GetCurrentPC(), GdbStop);
  EXPECT_TRUE(_ClearAllBreakpoints());
}

namespace {

// gdb's "info registers" lines ("r0  0x20  32") as name -> value.
QMap<QString, U64> _GdbRegisters(const QString& Output) {
  static const QRegularExpression Row(QStringLiteral("^(\\w+)\\s+0x([0-9a-f]+)\\s"),
                                      QRegularExpression::MultilineOption);
  QMap<QString, U64> Regs;
  for (auto It = Row.globalMatch(Output); It.hasNext();) {
    const QRegularExpressionMatch m = It.next();
    Regs.insert(m.captured(1), m.captured(2).toULongLong(nullptr, 16));
  }
  return Regs;
}

// The core registers as the Registers window exports them with Window.Export (which reads
// every row it writes), by gdb's names; a row that shows no number is left out.
QMap<QString, U64> _ExportedRegisters() {
  static const QStringList Names = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                    "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
  QMap<QString, U64> Regs;
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("registers.csv");
  if (!_Run("Window.Export", {"Registers 1", Path}).isEmpty()) return Regs;
  QString Why;
  const QList<QStringList> Rows = TEST_ReadCsv(Path, &Why);
  if (Rows.isEmpty()) return Regs;
  const int NameCol = (int)Rows[0].indexOf("Name"), ValueCol = (int)Rows[0].indexOf("Value");
  for (int i = 1; i < Rows.size(); ++i) {
    const QString Name = Rows[i].value(NameCol).trimmed().toLower();
    if (!Names.contains(Name) || Regs.contains(Name)) continue;
    // "0x2000FFD8", grouped digits allowed, a note after a space.
    QString Number = Rows[i].value(ValueCol).trimmed().section(' ', 0, 0);
    Number.remove(QLatin1Char('_'));
    bool Ok = false;
    const U64 Value = Number.toULongLong(&Ok, 16);
    if (Ok && Number.startsWith(QStringLiteral("0x"))) Regs.insert(Name, Value);
  }
  return Regs;
}

std::string _RegsText(const QMap<QString, U64>& Regs) {
  QStringList Texts;
  for (auto It = Regs.begin(); It != Regs.end(); ++It)
    Texts << QStringLiteral("%1=0x%2").arg(It.key()).arg(It.value(), 0, 16);
  return Texts.join(' ').toStdString();
}

} // namespace

// Halted in IRQ2_Handler, which preempted IRQ0_Handler, which interrupted main (the breakpoint
// set with Break.Set, the run started with F5): a click on the call stack window's row of each
// frame an exception interrupted shows in the Registers window that frame's registers, those the
// core stacked (r0-r3, r12, lr, pc, and sp past the stacked words) and r4-r11, each equal to
// gdb's "info registers" after "frame N" on QEMU at the same stop (N counts gdb's "<signal
// handler called>" frames); a click on the top row shows the target's registers again.
TEST_F(DebugSessionOnScreen, RegistersOfInterruptedFramesClickedInTheCallStackEqualGdb) {
  const char* sElf = "irqs_m3_O0.elf";
  const int MAX_LEVELS = 6;
  QStringList Cmds = {QStringLiteral("print/x $pc"), QStringLiteral("bt")};
  for (int Level = 0; Level < MAX_LEVELS; ++Level)
    Cmds << QStringLiteral("frame %1").arg(Level) << QStringLiteral("info registers");
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(
      ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("IRQ2_Handler"), Cmds, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Cmds.size(), Replies.size());
  bool Ok = false;
  const U64 StopPc = ORACLE_PrintValue(Replies[0].Output).toULongLong(&Ok, 0);
  ASSERT_TRUE(Ok) << Replies[0].Output.toStdString();
  // gdb's levels of the frames below a stacked context, with their registers.
  static const QRegularExpression BtLine(QStringLiteral("^#(\\d+)\\s+(?:0x[0-9a-f]+ in )?(\\S+)"),
                                         QRegularExpression::MultilineOption);
  QStringList GdbFuncs; // gdb's frames other than the stacked contexts, innermost first
  QList<QMap<QString, U64>> GdbRegs;
  QList<bool> Interrupted;
  bool AfterSignal = false;
  for (auto It = BtLine.globalMatch(Replies[1].Output); It.hasNext();) {
    const QRegularExpressionMatch m = It.next();
    const int Level = m.captured(1).toInt();
    if (m.captured(0).contains(QLatin1String("<signal"))) {
      AfterSignal = true;
      continue;
    }
    ASSERT_LT(Level, MAX_LEVELS) << Replies[1].Output.toStdString();
    GdbFuncs << m.captured(2);
    GdbRegs << _GdbRegisters(Replies[3 + 2 * Level].Output);
    Interrupted << AfterSignal;
    AfterSignal = false;
    if (m.captured(2) == QLatin1String("main")) break;
  }
  ASSERT_EQ(QStringList({"IRQ2_Handler", "IRQ0_Handler", "main"}), GdbFuncs)
      << Replies[1].Output.toStdString();
  ASSERT_EQ(QList<bool>({false, true, true}), Interrupted);

  // The device named as a project names it, so that the register windows know its core.
  ASSERT_EQ(_Run("Project.SetDevice", {_sDevice}), QString());
  ASSERT_TRUE(StartAtMain(sElf));
  CCallStackWindow* pStack = T::CallStack();
  ASSERT_NE(pStack, nullptr);
  T::Main()->ShowDebugWindow(pStack, false);
  ASSERT_EQ(_Run("Window.Show", {"Registers 1"}), QString());
  CRegisterWindow* pRegs = CRegisterWindow::GetInstance(0);
  ASSERT_NE(pRegs, nullptr);
  // The core's register description, as a project names it.
  if (!pRegs->HasCpuRegisters()) {
    const QString CpuFile = CRegisterWindow::GetCpuRegisterFile((U32)_CoreId);
    ASSERT_FALSE(CpuFile.isEmpty());
    ASSERT_EQ(_Run("Project.AddSvdFile", {"\"" + CpuFile + "\""}), QString());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return pRegs->HasCpuRegisters(); }, 20000))
      << CProject::GetInstance()->GetSvdFiles().join(';').toStdString() << " device index "
      << *(const I32*)_Device()->GetConfigParamPtr(DCP_DEVICE_INDEX) << " files "
      << CRegisterWindow::GetRegisterFiles().join(';').toStdString();
  ASSERT_EQ(_Run("Window.ExpandAll", {"Registers 1"}), QString());
  // Only the one breakpoint (a test before may have left others).
  CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
  pBPs->ClearAllBPs();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBPs->GetBPs(false).isEmpty(); }, 20000));
  ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(StopPc, 0, 16)}), QString());
  const int Before = Stops.nStops;
  QTest::keyClick(T::Main(), Qt::Key_F5);
  ASSERT_TRUE(WaitStop(Before)) << "PC " << std::hex << _Device()->GetCurrentPC();
  ASSERT_EQ(_Device()->GetCurrentPC(), StopPc);
  const CCallStackDataModel* pModel = pStack->GetCallStackModel();
  CTreeView* pTree = pStack->GetTreeView();
  // The model row of each frame (the stop reason may have a row of its own).
  QList<int> FrameRows;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        FrameRows.clear();
        for (int Row = 0; Row < pModel->rowCount(); ++Row)
          if (!pModel->IsStopReasonRow(Row)) FrameRows << Row;
        return FrameRows.size() >= GdbFuncs.size();
      },
      20000));
  auto Click = [&](int Frame) {
    const QModelIndex View =
        pStack->MapToView(pModel->index(FrameRows[Frame], CCallStackDataModel::COLUMN_FUNCTION));
    pTree->scrollTo(View);
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      pTree->visualRect(View).center());
  };
  int NumChecked = 0;
  for (int Frame = 1; Frame < GdbFuncs.size(); ++Frame) {
    SCOPED_TRACE(QStringLiteral("frame %1 %2").arg(Frame).arg(GdbFuncs[Frame]).toStdString());
    Click(Frame);
    QMap<QString, U64> Want = GdbRegs[Frame], Shown;
    Want.remove(QStringLiteral("xpsr"));
    ASSERT_EQ(16, Want.size());
    const bool Same = QTest::qWaitFor(
        [&] {
          Shown = _ExportedRegisters();
          return CViewData::GetInstance()->GetSelectedFrameIndex() == Frame && Shown == Want;
        },
        20000);
    EXPECT_TRUE(Same) << "shown " << _RegsText(Shown) << "\ngdb   " << _RegsText(Want);
    NumChecked += Same;
  }
  EXPECT_EQ(2, NumChecked);
  Click(0);
  QMap<QString, U64> Top = GdbRegs[0], Shown;
  Top.remove(QStringLiteral("xpsr"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Shown = _ExportedRegisters();
        return CViewData::GetInstance()->GetSelectedFrameIndex() == 0 && Shown == Top;
      },
      20000))
      << "shown " << _RegsText(Shown) << "\ngdb   " << _RegsText(Top);
}

// Hovering over the text of basic.c halted at the loop line in the third pass: the tool tip of
// each local and global shows gdb's value at the same stop, also with an expanded line above
// (the scope is the hovered row's source line); near a selection its value shows, farther away
// none; with the instruction store emptied the expansion-indicator column warns of code in RAM.
TEST_F(DebugSessionOnScreen, SourceToolTipsShowGdbValues) {
  const QString Elf = ORACLE_Firmware(_sFirmware);
  const QString Loop = QStringLiteral("basic.c:194");
  QList<ORACLE_REPLY> Gdb;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(
      Elf, "main", {"break " + Loop, "continue", "continue", "continue", "print i", "print g_sum"},
      &Gdb, &Why))
      << Why.toStdString();
  ASSERT_EQ(6, Gdb.size());
  ASSERT_TRUE(StartAtMain());
  ASSERT_TRUE(_ClearAllBreakpoints());
  ASSERT_TRUE(_Run("Break.SetOnSrc", {Loop}).isEmpty());
  for (int Pass = 0; Pass < 3; Pass++) {
    const int Before = Stops.nStops;
    QTest::keyClick(T::Main(), Qt::Key_F5);
    ASSERT_TRUE(WaitStop(Before)) << Pass;
  }
  ASSERT_TRUE(_ClearAllBreakpoints());
  CSourceEditor* e = T::Source()->GetEditor();
  CToolTip* pTip = CToolTip::GetInstance();
  QWidget* pCanvas = e->GetCanvas();
  const QStringList Lines = e->GetDocText().split('\n');
  // The canvas point of a word of a line (the middle of its first character), the line in view.
  const auto At = [&](U32 Line, const QString& Word) {
    const int Row = _SourceRowOfLine(Line);
    T::Source()->EnsureTextLineVisible(Row, true);
    QCoreApplication::processEvents();
    const int Col =
        (int)Lines.value((int)Line - 1).indexOf(QRegularExpression("\\b" + Word + "\\b"));
    const int x = e->GetTextStartX() + (e->GetXOfCol(Row, Col) + e->GetXOfCol(Row, Col + 1)) / 2;
    return QPoint(x, e->GetViewRowOfRow(Row) * e->GetRowHeight() + e->GetRowHeight() / 2);
  };
  // Moves away (no tool tip), then onto the point; the shown tool tip's title and "Dec" row.
  const auto Hover = [&](QPoint P, QString* pTitle) {
    QTest::mouseMove(pCanvas, QPoint(pCanvas->width() - 2, pCanvas->height() - 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pTip->isVisible(); }, 3000));
    QTest::mouseMove(pCanvas, P);
    if (!QTest::qWaitFor([&] { return pTip->isVisible(); }, 3000)) return QString();
    *pTitle = pTip->GetTitle();
    const int Dec = (int)pTip->GetKeys().indexOf("Dec");
    return Dec >= 0 ? pTip->GetValues().value(Dec) : pTip->GetText();
  };
  struct ROW {
    U32 Line;          // the hovered line
    const char* sWord; // the identifier
    int Reply;         // gdb's print of it
  };
  const ROW aRows[] = {{193, "i", 4}, {194, "i", 4}, {194, "g_sum", 5}, {192, "g_sum", 5}};
  const auto CheckRows = [&](const char* sWhen) {
    for (const ROW& r : aRows) {
      SCOPED_TRACE(std::string(sWhen) + " " + r.sWord + ":" + std::to_string(r.Line));
      QString Title;
      const QString Value = Hover(At(r.Line, r.sWord), &Title);
      EXPECT_EQ(r.sWord, Title.toStdString());
      EXPECT_EQ(ORACLE_PrintValue(Gdb[r.Reply].Output).toStdString(), Value.toStdString());
    }
  };
  CheckRows("collapsed");
  // Every line with code expanded: the rows below the instruction rows keep their source
  // lines' scope (a display row number would name a line past the end of main).
  T::Source()->ExpandAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->IsAllExpanded(); }, 20000));
  ASSERT_GT(_SourceRowOfLine(193) - 192, 204 - 193) << "too few instruction rows above";
  CheckRows("expanded above");
  // A click records the clicked row's source line as an observation point: back to it from a
  // second click's, the cursor is on that line's row again.
  for (U32 Line : {194u, 192u}) {
    _ClickSourceRow(_SourceRowOfLine(Line));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return e->GetCursor().y() == _SourceRowOfLine(Line); }, 20000));
  }
  T::Source()->SelectPrevObsvPoint();
  EXPECT_EQ(_SourceRowOfLine(194), e->GetCursor().y());
  // A selection: its value within 8 pixels of it, none farther away.
  const int Row = _SourceRowOfLine(194);
  const int Col = (int)Lines[193].indexOf("g_sum");
  T::Source()->SelectText(QPoint(Col, Row), 5);
  QTest::mouseMove(pCanvas, QPoint(pCanvas->width() - 2, pCanvas->height() - 2));
  const QRect Sel = e->GetSelectionRect();
  QString Title;
  EXPECT_EQ(ORACLE_PrintValue(Gdb[5].Output).toStdString(),
            Hover(QPoint(Sel.right() + 5, Sel.center().y()), &Title).toStdString());
  EXPECT_EQ("g_sum", Title.toStdString());
  QTest::mouseMove(pCanvas, QPoint(Sel.right() + 40, Sel.center().y() + 3 * e->GetRowHeight()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pTip->isVisible(); }, 3000));
  e->ClearSelection();
  // Code the instruction store does not know: the warning in the expansion indicators' column.
  Core::ClearInstCache();
  const QPoint Indicator(e->GetLineNumberWidth() + e->GetRowHeight() / 2, At(194, "g_sum").y());
  QTest::mouseMove(pCanvas, QPoint(pCanvas->width() - 2, pCanvas->height() - 2));
  QTest::mouseMove(pCanvas, Indicator);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTip->isVisible(); }, 3000));
  EXPECT_TRUE(pTip->GetText().simplified().contains("runtime code areas (RAM) not yet initialized"))
      << pTip->GetText().toStdString();
}

// A name selected in the text and dragged with the mouse onto the watch window: a double click
// selects "count", a press on the selection keeps it, a move past the drag distance starts the
// drag, the moves go on over the watch view and the release drops there. The watch window gets
// the name in the scope of its line: values.c's static count, which values_b.c's static of the
// same name makes ambiguous, as "values.c::count", with gdb's value of 'values.c'::count at
// the same halt. A press and release on the selection without a move is a plain click.
TEST_F(DebugSessionOnScreen, SourceDragsASelectedNameToTheWatchWindow) {
  const char* sElf = "values_m3_O0.elf";
  QList<ORACLE_REPLY> Gdb;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(sElf), "main", {"print 'values.c'::count"}, &Gdb, &Why))
      << Why.toStdString();
  ASSERT_EQ(1, Gdb.size());
  ASSERT_TRUE(StartAtMain(sElf));
  auto* pWatch = qobject_cast<CWatchWindow*>(T::Main()->GetWatchWindow(0));
  ASSERT_NE(pWatch, nullptr);
  T::Main()->ShowDebugWindow(pWatch, false);
  QWidget* pTarget = pWatch->GetTreeView()->viewport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTarget->isVisible(); }, 20000));
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  const int RowsBefore = (int)pModel->Expressions.size();
  CSourceEditor* e = T::Source()->GetEditor();
  QWidget* pCanvas = e->GetCanvas();
  const QStringList Lines = e->GetDocText().split('\n');
  const U32 Line = 125;
  ASSERT_TRUE(Lines.value((int)Line - 1).trimmed().startsWith("count +="));
  const int Row = _SourceRowOfLine(Line);
  T::Source()->EnsureTextLineVisible(Row, true);
  QCoreApplication::processEvents();
  const int Col = (int)Lines[(int)Line - 1].indexOf("count");
  const QPoint P(e->GetTextStartX() + (e->GetXOfCol(Row, Col) + e->GetXOfCol(Row, Col + 1)) / 2,
                 e->GetViewRowOfRow(Row) * e->GetRowHeight() + e->GetRowHeight() / 2);
  const auto DoubleClick = [&] {
    QTest::mouseClick(pCanvas, Qt::LeftButton, {}, P);
    QTest::mouseDClick(pCanvas, Qt::LeftButton, {}, P);
    QTest::mouseRelease(pCanvas, Qt::LeftButton, {}, P);
    return e->GetSelectedText();
  };
  {
    SCOPED_TRACE("a click on the selection");
    ASSERT_EQ("count", DoubleClick().toStdString());
    QTest::mouseClick(pCanvas, Qt::LeftButton, {}, P);
    EXPECT_EQ("", e->GetSelectedText().toStdString());
    EXPECT_EQ(Row, e->GetCursor().y());
  }
  ASSERT_EQ("count", DoubleClick().toStdString());
  QTest::mousePress(pCanvas, Qt::LeftButton, {}, P);
  EXPECT_EQ("count", e->GetSelectedText().toStdString()) << "the press keeps the selection";
  // Inside the drag's own loop (the move that starts it has not returned yet): over the watch
  // view, then the release there. Without a drag the button is let go where it was pressed.
  const QPoint Drop(pTarget->width() / 2, pTarget->height() - 4);
  bool Dropped = false;
  QString Payload;
  QImage Picture;
  QPoint HotSpot;
  QTimer InDrag;
  InDrag.setSingleShot(true);
  QObject::connect(&InDrag, &QTimer::timeout, [&] {
    if (const QDrag* pDrag = e->findChild<QDrag*>()) {
      Payload = pDrag->mimeData()->text();
      Picture = pDrag->pixmap().toImage();
      HotSpot = pDrag->hotSpot();
    }
    QTest::mouseMove(pTarget, Drop - QPoint(0, 8));
    QTest::mouseMove(pTarget, Drop);
    QTest::mouseRelease(pTarget, Qt::LeftButton, {}, Drop);
    Dropped = true;
  });
  InDrag.start(0);
  QTest::mouseMove(pCanvas, P + QPoint(QApplication::startDragDistance() + 2, 0));
  if (!Dropped) {
    InDrag.stop();
    QTest::mouseRelease(pCanvas, Qt::LeftButton, {}, P);
  }
  ASSERT_TRUE(Dropped) << "no drag started";
  // What the drag carried and showed: the scoped name; the word framed in the source code font.
  EXPECT_EQ("values.c::count", Payload.toStdString());
  EXPECT_EQ(QSize(GetAppFontTextWidth(FONT_SRC_CODE, "count") + 8,
                  GetAppFontLineHeight(FONT_SRC_CODE) + 3),
            Picture.size());
  EXPECT_EQ(QPoint(Picture.width() / 2, Picture.height() / 2), HotSpot);
  if (!Picture.isNull()) {
    const QRgb Frame = e->palette().color(QPalette::Text).rgb();
    EXPECT_EQ(Frame, Picture.pixel(0, 0) | 0xFF000000u);
    EXPECT_EQ(Frame, Picture.pixel(Picture.width() - 1, Picture.height() - 1) | 0xFF000000u);
    EXPECT_EQ(e->palette().color(QPalette::Base).rgb(), Picture.pixel(2, 2) | 0xFF000000u);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return (int)pModel->Expressions.size() > RowsBefore; }, 20000))
      << "no watch row after the drop";
  EXPECT_EQ("values.c::count", pModel->Expressions.last().GetText().toStdString());
  const QModelIndex Value = pModel->index((int)pModel->Expressions.size() - 1, SYMCOL_VALUE);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Value.data().toString() == ORACLE_PrintValue(Gdb[0].Output); }, 20000))
      << Value.data().toString().toStdString() << " gdb "
      << ORACLE_PrintValue(Gdb[0].Output).toStdString();
  EXPECT_EQ("count", e->GetSelectedText().toStdString()) << "the drag leaves the selection";
  ACTION_Execute(ACTION_FindByCommandName("Window.Remove"), pWatch->GetName(),
                 QStringLiteral("values.c::count"));
}

// The symbol actions follow the text at the cursor of the focused source window, set through
// the mouse: a click on a pointer, on an int, a selection dragged over a member access, a click
// on an empty line. Each action's visibility and argument: the text for all but Show.Disassembly,
// whose argument is the line's first address as gdb's "info line" gives it; the pointer entries
// only for a pointer; DataGraph.Add where the data sampling can sample the text.
TEST_F(DebugSessionOnScreen, SourceSymbolActionsFollowTheCursorText) {
  const QString Elf = ORACLE_Firmware(_sFirmware);
  const U32 aCodeLines[] = {199, 192, 197};
  QStringList InfoLines;
  for (U32 Line : aCodeLines)
    InfoLines << QString("info line basic.c:%1").arg(Line);
  QList<ORACLE_REPLY> Gdb;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, "main", InfoLines, &Gdb, &Why)) << Why.toStdString();
  ASSERT_EQ(3, Gdb.size());
  QMap<U32, QString> LineAddr; // "0x" and eight upper-case digits
  for (int i = 0; i < 3; i++) {
    const QRegularExpressionMatch m =
        QRegularExpression("starts at address 0x([0-9a-f]+)").match(Gdb[i].Output);
    ASSERT_TRUE(m.hasMatch()) << Gdb[i].Output.toStdString();
    LineAddr[aCodeLines[i]] = "0x" + m.captured(1).rightJustified(8, '0').toUpper();
  }
  ASSERT_TRUE(StartAtMain());
  CSourceEditor* e = T::Source()->GetEditor();
  QWidget* pCanvas = e->GetCanvas();
  const QStringList Lines = e->GetDocText().split('\n');
  U32 EmptyLine = 183;
  while (EmptyLine > 1 && !Lines.value((int)EmptyLine - 1).trimmed().isEmpty())
    EmptyLine--;
  ASSERT_FALSE(ELF_SrcLocHasCode(CSrcLoc(e->GetDocFileNo(), EmptyLine)));
  // The canvas point that a press or a move puts on a column of a line (they round to the
  // nearest column boundary), the line in view.
  const auto At = [&](U32 Line, int Col) {
    const int Row = _SourceRowOfLine(Line);
    T::Source()->EnsureTextLineVisible(Row, true);
    QCoreApplication::processEvents();
    const int HalfChar = (e->GetXOfCol(Row, Col + 1) - e->GetXOfCol(Row, Col)) / 2;
    return QPoint(e->GetTextStartX() + e->GetXOfCol(Row, Col) - HalfChar + 1,
                  e->GetViewRowOfRow(Row) * e->GetRowHeight() + e->GetRowHeight() / 2);
  };
  struct ROW {
    const char* sCase;
    U32 Line;
    const char* sText; // clicked into (its second character), or selected
    bool Select;       // selected by a drag from its first to past its last character
    bool Pointer;      // the pointer entries show
  };
  const ROW aRows[] = {
      {"a pointer", 199, "g_int_ptr", false, true},
      {"an int", 192, "g_sum", false, false},
      {"a selected member access", 197, "g_head->id", true, false},
      {"an empty line", EmptyLine, "", false, false},
  };
  const int aTextIds[] = {ACTION_ID("Show.Data"),       ACTION_ID("Show.MemoryMap"),
                          ACTION_ID("Show.Definition"), ACTION_ID("Show.Declaration"),
                          ACTION_ID("Show.CallGraph"),  ACTION_ID("Watch.Quick"),
                          ACTION_ID("Watch.Add"),       ACTION_ID("Break.OnChange")};
  const int aPointerIds[] = {ACTION_ID("Show.ValueSource"), ACTION_ID("Show.ValueDisassembly"),
                             ACTION_ID("Show.ValueData")};
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sCase);
    const QString Text = QString::fromLatin1(r.sText);
    const int Col = Text.isEmpty() ? 0 : (int)Lines.value((int)r.Line - 1).indexOf(Text);
    ASSERT_GE(Col, 0);
    if (r.Select) {
      QTest::mousePress(pCanvas, Qt::LeftButton, {}, At(r.Line, Col));
      QTest::mouseMove(pCanvas, At(r.Line, Col + (int)Text.size()));
      QTest::mouseRelease(pCanvas, Qt::LeftButton, {}, At(r.Line, Col + (int)Text.size()));
      ASSERT_EQ(Text.toStdString(), e->GetSelectedText().toStdString());
    } else {
      QTest::mouseClick(pCanvas, Qt::LeftButton, {}, At(r.Line, Text.isEmpty() ? 0 : Col + 1));
      ASSERT_TRUE(e->GetSelectedText().isEmpty());
    }
    ASSERT_EQ(_SourceRowOfLine(r.Line), e->GetCursor().y());
    ASSERT_TRUE(T::Source()->HasFocus());
    const auto Check = [&](int Id, bool Visible, const QString& Arg) {
      QAction* pAction = ACTION_GetQAction(Id);
      ASSERT_NE(pAction, nullptr) << Id;
      EXPECT_EQ(Visible, pAction->isVisible()) << Id;
      EXPECT_TRUE(ACTION_IsEnabled(Id)) << Id; // a hidden QAction reads as disabled
      EXPECT_EQ(Arg.toStdString(), ACTION_GetArgs(Id).join('|').toStdString()) << Id;
    };
    for (int Id : aTextIds)
      Check(Id, !Text.isEmpty(), Text);
    for (int Id : aPointerIds)
      Check(Id, r.Pointer, Text);
    Check(170, LineAddr.contains(r.Line), LineAddr.value(r.Line));
    Check(346, !Text.isEmpty() && CSymbolsWindow::CanSampleExpression(Text), Text);
  }
}

// Preferences edited through Edit.Preference reach the source text: the line-number column, the
// tab spacing and the breakpoint bar follow them; with the expansion indicators off the expanded
// line collapses and is not expanded again when the documents are shown again.
TEST_F(DebugSessionOnScreen, SourcePreferencesReachTheText) {
  ASSERT_TRUE(StartAtMain());
  CSourceWindow* pWin = T::Source();
  CSourceEditor* e = pWin->GetEditor();
  const auto Pref = [](int Id, I64 Value) {
    ACTION_ExecEditPreference(Id, Value, false, false);
    QCoreApplication::processEvents();
  };
  const I64 Freq = SYSVAR_GetInt(PREF_LINE_NUMBER_FREQ), Tab = SYSVAR_GetInt(PREF_TAB_SPACING);
  Pref(PREF_LINE_NUMBER_FREQ, 0);
  EXPECT_EQ(0, e->GetLineNumberWidth());
  Pref(PREF_LINE_NUMBER_FREQ, 2);
  EXPECT_GT(e->GetLineNumberWidth(), 0);
  Pref(PREF_LINE_NUMBER_FREQ, Freq);
  Pref(PREF_TAB_SPACING, 8);
  EXPECT_EQ(8, e->GetTabSpacing());
  Pref(PREF_TAB_SPACING, Tab);
  EXPECT_EQ(Tab, e->GetTabSpacing());
  Pref(PREF_SHOW_BP_BAR_SRC, 0);
  EXPECT_FALSE(pWin->GetSideBar()->ShowIcons);
  Pref(PREF_SHOW_BP_BAR_SRC, 1);
  EXPECT_TRUE(pWin->GetSideBar()->ShowIcons);
  // A line with code below the PC's, expanded, then the indicators off.
  const CSrcLoc Loc(e->GetDocFileNo(), pWin->GetPcLoc().Line + 1);
  ASSERT_TRUE(ELF_SrcLocHasCode(Loc));
  ASSERT_TRUE(_ExpandSourceRow(_SourceRowOfLine(Loc.Line)));
  ASSERT_TRUE(e->IsInExpansionHistory(Loc));
  Pref(PREF_SHOW_EXP_INDICATORS, 0);
  EXPECT_EQ(0, e->GetRow(_SourceRowOfLine(Loc.Line)).Expanded);
  EXPECT_FALSE(e->IsInExpansionHistory(Loc));
  pWin->ReopenAllDocs();
  QCoreApplication::processEvents();
  EXPECT_EQ(0, e->GetRow(_SourceRowOfLine(Loc.Line)).Expanded);
  Pref(PREF_SHOW_EXP_INDICATORS, 1);
}
