// The main window as switchboard: every form action reaches its slot, commands run by name
// through the registry between the window's announcements, keys and tool buttons reach the
// step slots, the broadcasts and selections reach every window once, and the bodies of the
// slots that belong to the main window. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/CMainWindow.h"
#include "app/findcmd.h"
#include "core/appinfo.h"
#include "core/const.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "elf/elfp_die.h"
#include "gui/framework/CDockWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"

// A debug window that counts what reaches it.
class CCountingWindow : public CWindow {
public:
  explicit CCountingWindow(QWidget* pParent, const QString& Name) : CWindow(pParent, Name) {}
  void OnInstSelected(U64 Addr) override {
    nInstSelected++;
    LastAddr = Addr;
  }
  void OnSysVarChanged(int VarID, I64 Value) override {
    CWindow::OnSysVarChanged(VarID, Value);
    nSysVarChanged++;
    LastVar = VarID;
  }
  void OnGuiInitComplete() override { nInitComplete++; }
  void SelectAll() override { nSelectedAll++; }
  // The connections of one of its signals (a SIGNAL() text).
  int Receivers(const char* sSignal) const { return receivers(sSignal); }
  int nInstSelected = 0;  // selections heard
  int nSysVarChanged = 0; // system-variable changes heard
  int nInitComplete = 0;  // start-up completions heard
  int nSelectedAll = 0;   // select-all requests
  U64 LastAddr = 0;
  int LastVar = -1;
};

// A source window that asks before it closes all documents: 2 when the user cancelled.
class CAskingSourceWindow : public CWindow {
  Q_OBJECT
public:
  explicit CAskingSourceWindow(QWidget* pParent) : CWindow(pParent, "Source") {}
public slots:
  int NotifyUserCloseAll() {
    const auto Answer =
        QMessageBox::question(this, "Close All", "Save changes?",
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return Answer == QMessageBox::Cancel ? 2 : 1;
  }
  void CloseAllUneditedDocuments() { ClosedUnedited++; }

public:
  int ClosedUnedited = 0;
};

static QStringList _Warnings; // Qt's warnings while recorded

static void _RecordWarning(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  if (Type != QtDebugMsg && Type != QtInfoMsg) _Warnings << Text;
}

// White-box access to the main window.
namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  // Qt's warnings about connections while the window was made, whichever test made it first
  static QStringList ConnectWarnings;

  static CMainWindow* Main() {
    static bool Made = false;
    if (Made) return TEST_MainWindow("app_mainwindow_slots_test");
    Made = true;
    _Warnings.clear();
    const QtMessageHandler pfPrevious = qInstallMessageHandler(&_RecordWarning);
    CMainWindow* pMain = TEST_MainWindow("app_mainwindow_slots_test");
    qInstallMessageHandler(pfPrevious);
    ConnectWarnings = _Warnings.filter(QStringLiteral("connect"));
    return pMain;
  }
  static CMainWindow& M() { return *Main(); }
  static const Ui_MainWindow& Ui() { return M().m_Ui; }
  static QList<CWindow*>& Windows() { return M().m_Windows; }
  // Every window of the table made, those made on first use too.
  static void MakeAllWindows() { M()._CreateWindowsNamed(QString(), true); }
  static QList<CWindow*>& Memory() { return M().m_MemoryWindows; }
  static QMap<QAction*, CWindow*>& WindowActions() { return M().m_WindowActions; }
  static CWindow* Console() { return M().m_ConsoleWindow; }
  static CWindow*& Source() { return M().m_SourceWindow; }
  static QToolButton* ResetButton() { return M().m_ResetPanel.pButton; }
  static int Receivers(const char* sSignal) { return M().receivers(sSignal); }
  // The windows made so far (those made on first use are null entries until then).
  static int MadeWindows() { return M().m_Windows.size() - M().m_Windows.count(nullptr); }
  // One counting window joins the table of windows, in a dock of its own.
  static QList<CCountingWindow*> AddCountingWindow() {
    auto* pDock = new CDockWindow(&M());
    pDock->setObjectName(QStringLiteral("Counting"));
    auto* pCounting = new CCountingWindow(pDock, QStringLiteral("Counting"));
    pDock->setWidget(pCounting);
    M().addDockWidget(Qt::BottomDockWidgetArea, pDock);
    pDock->hide();
    M().m_Windows.append(pCounting);
    return {pCounting};
  }
  // The form's action of that object name. An action the form does not declare yet is made
  // here and wired as the main window wires its form.
  static QAction* FormAction(const QString& Name) {
    if (QAction* pAction = Ui().Action(Name)) return pAction;
    QAction* pAction = M().findChild<QAction*>(Name);
    if (pAction != nullptr) return pAction;
    pAction = new QAction(&M());
    pAction->setObjectName(Name);
    ACTION_LinkWidgetActions(&M());
    const QByteArray Slot = "1" + CMainWindow::GetActionSlot(Name);
    M().ConnectAction(pAction, SIGNAL(triggered()), &M(), Slot.constData());
    return pAction;
  }
  static int CommandId(const char* sCommand) {
    const int Id = ACTION_FindByCommandName(sCommand);
    if (Id >= 0) FormAction(ACTION_Get(Id).sObjectName);
    return Id;
  }
  // The start-up completes once per main window: a later test of the process finds it done.
  static void ShowAndWire() {
    if (CMainWindow::IsGuiInitialized()) return M().show();
    QSignalSpy Ready(&M(), &CMainWindow::InitComplete);
    M().show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ready.count() == 1; }));
  }
};

QStringList CMainWindowTest<CThisFile>::ConnectWarnings;

// Failures show texts as texts.
inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

// What happened, in order: announcements, slots and echo lines.
QStringList _Events;

void _RecordLine(const QString& Line, I32 ColorId) {
  _Events << QString("echo %1: %2").arg(ColorId).arg(Line);
}

// Records the main window's announcements into _Events while it lives. The main window
// outlives the tests of the process: a connection left behind would record each announcement
// again in every later test.
class CAnnouncementRecorder {
public:
  CAnnouncementRecorder() {
    m_Triggered = QObject::connect(&T::M(), &CWindow::ActionTriggered,
                                   [](QAction* p) { _Events << "triggered " + p->objectName(); });
    m_Performed = QObject::connect(&T::M(), &CWindow::ActionPerformed,
                                   [](QAction* p) { _Events << "performed " + p->objectName(); });
  }
  ~CAnnouncementRecorder() {
    QObject::disconnect(m_Triggered);
    QObject::disconnect(m_Performed);
  }
  CAnnouncementRecorder(const CAnnouncementRecorder&) = delete;
  CAnnouncementRecorder& operator=(const CAnnouncementRecorder&) = delete;

private:
  QMetaObject::Connection m_Triggered, m_Performed;
};

// A body that records its run.
void _RecordBody(I32 Id) {
  _Events << QString("slot %1").arg(Id);
}

// The debug session commands are the main window's own slots, with no body to record: their
// run shows as the result text their frame sets (a guard or the argument count), recorded
// when it appears.
bool _IsOwnSlot(int Id) {
  return ACTION_GetCommandName(Id).startsWith("Debug.");
}

void _RecordResultOf(int Id) {
  QAction* pAction = ACTION_GetQAction(Id);
  ACTION_ClearArgsAndResult(Id);
  static QSet<QAction*> aWatched;
  if (aWatched.contains(pAction)) return;
  aWatched.insert(pAction);
  auto pLast = std::make_shared<QString>();
  QObject::connect(pAction, &QAction::changed, [pAction, pLast, Id] {
    const QString Text = pAction->whatsThis();
    if (!Text.isEmpty() && pLast->isEmpty()) _Events << QString("slot %1").arg(Id);
    *pLast = Text;
  });
}

// Records a command's run: its body, or the result text of its own slot.
void _RecordRun(int Id) {
  if (_IsOwnSlot(Id))
    _RecordResultOf(Id);
  else
    CMDBODY_Register(Id, &_RecordBody);
}

int _IndexOf(const QString& Prefix) {
  for (int i = 0; i < _Events.size(); i++) {
    if (_Events[i].startsWith(Prefix)) return i;
  }
  return -1;
}

// The fixture ELF files: the ARM firmware (both byte orders) and the 64-bit host program.
QStringList _FixtureElfs() {
  QStringList Paths;
  for (const char* sDir : {FIRMWARE_ELF_DIR, FIRMWARE_SIM_DIR}) {
    for (const QString& Name : QDir(sDir).entryList({"*.elf"}, QDir::Files, QDir::Name))
      Paths << QDir(sDir).filePath(Name);
  }
  Paths << HOST_ELF;
  return Paths;
}

// readelf's value of a header line ("Class:", "Data:").
std::string _ReadElfHeader(const QString& Path, const char* sKey) {
  const std::string Out = TEST_RunTool(std::string(READELF " -h '") + Path.toStdString() + "'");
  const size_t At = Out.find(sKey);
  if (At == std::string::npos) return std::string();
  const size_t Start = Out.find_first_not_of(' ', At + strlen(sKey));
  return Out.substr(Start, Out.find('\n', Start) - Start);
}

} // namespace

TEST(Switchboard, EveryFormActionHasItsSlotAndConstructionWarnsOfNoMissingOne) {
  CMainWindow* pMain = T::Main();
  const QMetaObject* pMeta = pMain->metaObject();
  QList<QAction*> aActions = T::Ui().GetActions();
  aActions << T::Ui().menuReset->menuAction() << T::Ui().menuConnect->menuAction();
  for (QAction* pAction : aActions) {
    const QByteArray Slot = CMainWindow::GetActionSlot(pAction->objectName());
    if (T::WindowActions().contains(pAction)) {
      EXPECT_EQ(Slot, "OnActionViewWindowTriggered()") << pAction->objectName().toStdString();
    }
    EXPECT_GE(pMeta->indexOfSlot(Slot.constData()), 0)
        << pAction->objectName().toStdString() << " -> " << Slot.constData();
  }
  // The naming rule and its exceptions.
  EXPECT_EQ(CMainWindow::GetActionSlot("actionFileOpen"), "OnActionFileOpenTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("actionProjAddSvdFile"),
            "OnActionProjectAddSvdFileTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("actionProjAddQBXSearchRange"),
            "OnActionAddQBXSearchRangeTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("actionDebugResetHalt"), "OnActionDebugResetTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("actionHelpManual"), "OnActionHelpUserGuideTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("actionWindowShowMemory"), "OnActionViewWindowTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("actionWindowShow"), "OnActionWindowShowTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("actionWindowShowFullScreen"),
            "OnActionWindowShowFullScreenTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlot("menuFile"), "");
  // The 16 broadcasts, by their signatures.
  for (const char* sSignal :
       {"InitComplete()", "WindowOpened(CWindow*)", "WindowClosed(CWindow*)",
        "ProgramFileOpened(QString)", "ProgramFileAboutToDownload(QString)",
        "ProgramFileDownloaded(QString)", "PluginLoaded(QString,PLUGIN_TYPES)",
        "PluginUnloaded(QString,PLUGIN_TYPES)", "PluginReconfigured(QString,PLUGIN_TYPES)",
        "SysVarEdited(int,I64)", "DebugSnapshotLoaded()", "UserPreferenceEdited(int,I64)",
        "StartupComplete(U64)", "RunToSymbolDone(U64)", "InstCacheUpdated()",
        "DeviceConnectionLostSignalled()"}) {
    EXPECT_GE(pMeta->indexOfSignal(sSignal), 0) << sSignal;
  }
  // The construction's wiring drew no warning from Qt of a missing slot or signal. (Running
  // the wiring again would double every connection for the tests that follow.)
  EXPECT_EQ(T::ConnectWarnings, QStringList());
}

TEST(Switchboard, ACommandOfEachGroupRunsItsSlotOnceBetweenTheAnnouncements) {
  T::Main();
  CMDECHO_SetLineSink(&_RecordLine);
  const CAnnouncementRecorder Recorder;
  const char* const asCommands[] = {
      "File.Save",       "Edit.Color",
      "Find.Text",       "Tools.TraceSettings",
      "Debug.Download",  "Snapshot.SaveReg",
      "Help.About",      "Util.Log",
      "Script.Exec",     "OS.AddContextSwitchSymbol",
      "Timeline.Reset",  "Window.Clear",
      "Toolbar.Show",    "Project.SetDevice",
      "Trace.SetPoint",  "Break.SetOnSrc",
      "Target.SetReg",   "Register.Addr",
      "Exec.Connect",    "Export.Trace",
      "Elf.GetBaseAddr", "Watch.Add",
      "Debug.Reset",     "Debug.Start",
  };
  for (const char* sCommand : asCommands) {
    _Events.clear();
    const int Id = T::CommandId(sCommand);
    ASSERT_GE(Id, 0) << sCommand;
    const GUI_ACTION Rec = ACTION_Get(Id);
    _RecordRun(Id);
    // The route is what counts here, not the action states.
    Rec.pAction->setEnabled(true);
    ACTION_SetEnabled(Id, true);
    EXPECT_EQ(ACTION_TriggerWithArgs(Id, {"1"}), 0) << sCommand;
    const int Triggered = _IndexOf("triggered " + Rec.sObjectName);
    const int Slot = _IndexOf(QString("slot %1").arg(Id));
    const int Performed = _IndexOf("performed " + Rec.sObjectName);
    const int Echo = _IndexOf("echo 12: " + ACTION_GetCommandName(Id));
    EXPECT_EQ(_Events.count(QString("slot %1").arg(Id)), 1) << sCommand;
    EXPECT_LT(Triggered, Slot) << sCommand << ": " << _Events.join(" | ").toStdString();
    EXPECT_LT(Slot, Performed) << sCommand;
    EXPECT_GE(Echo, 0) << sCommand << ": " << _Events.join(" | ").toStdString();
    if (Rec.bEchoAfter)
      EXPECT_GT(Echo, Slot) << sCommand;
    else
      EXPECT_LT(Echo, Slot) << sCommand;
    CMDBODY_Register(Id, nullptr);
  }
  CMDECHO_SetLineSink(nullptr);
}

TEST(Switchboard, ResetEntriesAndTheResetPanelButtonReachTheResetSlot) {
  T::Main();
  T::ShowAndWire();
  const CAnnouncementRecorder Recorder;
  const int ResetId = ACTION_FindByCommandName("Debug.Reset");
  _RecordRun(ResetId);
  // Reset is offered only in a session; the test plays one.
  T::Main()->SetResetControlsEnabled(true);
  _Events.clear();
  T::Ui().Action("actionDebugResetHalt")->trigger();
  EXPECT_EQ(_Events, QStringList({"triggered actionDebugResetHalt", QString("slot %1").arg(ResetId),
                                  "performed actionDebugResetHalt"}));
  // The main button triggers the menu's own action, which runs the slot.
  _Events.clear();
  _RecordResultOf(ResetId);
  QTest::mouseClick(T::ResetButton(), Qt::LeftButton);
  EXPECT_EQ(_Events, QStringList({"triggered actionDebugReset", QString("slot %1").arg(ResetId),
                                  "performed actionDebugReset"}));
}

TEST(Switchboard, StepKeysAndToolButtonsReachTheStepSlots) {
  CMainWindow* pMain = T::Main();
  T::ShowAndWire();
  struct STEP_ROW {
    const char* sAction;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  };
  const STEP_ROW aRows[] = {
      {"actionDebugStepOver", Qt::Key_F10, Qt::NoModifier},
      {"actionDebugStepInto", Qt::Key_F11, Qt::NoModifier},
      {"actionDebugStepOut", Qt::Key_F11, Qt::ShiftModifier},
  };
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  for (const STEP_ROW& Row : aRows) {
    QAction* pAction = T::Ui().Action(Row.sAction);
    ASSERT_NE(pAction, nullptr);
    const int Id = ACTION_GetId(pAction);
    pAction->setEnabled(true);
    ACTION_SetEnabled(Id, true);
    _RecordRun(Id);
    _Events.clear();
    QTest::keyClick(pMain, Row.Key, Row.Modifiers);
    EXPECT_EQ(_Events, QStringList({QString("slot %1").arg(Id)})) << Row.sAction;
    _RecordRun(Id);
    _Events.clear();
    QWidget* pButton = T::Ui().toolBarDebug->widgetForAction(pAction);
    ASSERT_NE(pButton, nullptr) << Row.sAction;
    QTest::mouseClick(pButton, Qt::LeftButton);
    EXPECT_EQ(_Events, QStringList({QString("slot %1").arg(Id)})) << Row.sAction;
  }
}

// F5 belongs to Debug.Start and Debug.Continue, which the action states enable one at a time.
TEST(Switchboard, F5ReachesTheOneOfStartAndContinueThatIsEnabled) {
  CMainWindow* pMain = T::Main();
  T::ShowAndWire();
  QAction* pStart = T::Ui().menuConnect->menuAction();
  QAction* pContinue = T::Ui().Action("actionDebugContinue");
  const int StartId = ACTION_GetId(pStart);
  const int ContinueId = ACTION_GetId(pContinue);
  // A session that runs: Start answers "Already connected", Continue "Program is running".
  DEVICE_PEEK::IsConnected(CDevice::GetInstance()).store(true);
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  for (bool Running : {true, false}) {
    // The action states hide what the session does not offer; the test plays both states.
    pStart->setVisible(true);
    pContinue->setVisible(true);
    pStart->setEnabled(!Running);
    pContinue->setEnabled(Running);
    ACTION_SetEnabled(StartId, !Running);
    ACTION_SetEnabled(ContinueId, Running);
    _RecordRun(StartId);
    _RecordRun(ContinueId);
    _Events.clear();
    QTest::keyClick(pMain, Qt::Key_F5);
    EXPECT_EQ(_Events, QStringList({QString("slot %1").arg(Running ? ContinueId : StartId)}))
        << (Running ? "running" : "no session");
  }
  DEVICE_PEEK::IsConnected(CDevice::GetInstance()).store(false);
}

TEST(Switchboard, BroadcastsReachNoWindowBeforeTheFirstShowThenEachOnce) {
  CMainWindow* pMain = T::Main();
  const QList<CCountingWindow*> aCounting = T::AddCountingWindow();
  ASSERT_FALSE(aCounting.isEmpty());
  emit pMain->SysVarEdited(VAR_RESET_MODE, 1);
  emit pMain->InitComplete();
  for (CCountingWindow* pWindow : aCounting) {
    EXPECT_EQ(pWindow->nSysVarChanged, 0);
    EXPECT_EQ(pWindow->nInitComplete, 0);
  }
  EXPECT_FALSE(CMainWindow::IsGuiInitialized());
  T::ShowAndWire();
  EXPECT_TRUE(CMainWindow::IsGuiInitialized());
  for (CCountingWindow* pWindow : aCounting)
    EXPECT_EQ(pWindow->nInitComplete, 1) << pWindow->GetName().toStdString();
  // Edit.SysVar: every window hears the variable once, the main window its own handler.
  const int Id = T::CommandId("Edit.SysVar");
  CMDECHO_SetLineSink(&_RecordLine);
  ASSERT_EQ(ACTION_TriggerWithArgs(Id, {"VAR_TRACE_MAX_INST_CNT", "1234"}), 0);
  CMDECHO_SetLineSink(nullptr);
  EXPECT_EQ(_IndexOf("echo 14"), -1) << _Events.join(" | ").toStdString();
  EXPECT_EQ(ACTION_GetResultValue(Id), 0);
  for (CCountingWindow* pWindow : aCounting) {
    EXPECT_EQ(pWindow->nSysVarChanged, 1) << pWindow->GetName().toStdString();
    EXPECT_EQ(pWindow->LastVar, VAR_TRACE_MAX_INST_CNT);
  }
  // Every window and the view's stream reads (the sampling speeds are variables).
  EXPECT_EQ(T::Receivers(SIGNAL(SysVarEdited(int, I64))), T::MadeWindows() + 1);
  EXPECT_EQ(ITRACE_GetMaxInsts(), 1234u);
}

TEST(Switchboard, SelectionsReachEveryWindowOnceAnAddedInstanceBothWays) {
  CMainWindow* pMain = T::Main();
  const QList<CCountingWindow*> aCounting = T::AddCountingWindow();
  T::ShowAndWire();
  CCountingWindow* pSender = aCounting[0];
  emit pSender->InstSelected(0x1000);
  for (CCountingWindow* pWindow : aCounting) {
    EXPECT_EQ(pWindow->nInstSelected, 1) << pWindow->GetName().toStdString();
    EXPECT_EQ(pWindow->LastAddr, 0x1000u);
  }
  // The main window and the console are reached through one connection each as well.
  EXPECT_EQ(pSender->Receivers(SIGNAL(InstSelected(U64))), T::MadeWindows());
  // An added Memory window sends to every window and hears every window.
  pMain->AddMemoryWindow();
  CWindow* pAdded = T::Memory().last();
  emit pAdded->InstSelected(0x2000);
  for (CCountingWindow* pWindow : aCounting)
    EXPECT_EQ(pWindow->nInstSelected, 2) << pWindow->GetName().toStdString();
  EXPECT_EQ(pSender->Receivers(SIGNAL(InstSelected(U64))), T::MadeWindows());
  // Once removed, nothing reaches it (the sanitizer reports a use of the deleted window).
  pMain->RemoveMemoryWindow(pAdded);
  QCoreApplication::processEvents();
  emit pSender->InstSelected(0x3000);
  EXPECT_EQ(pSender->Receivers(SIGNAL(InstSelected(U64))), T::MadeWindows());
  for (CCountingWindow* pWindow : aCounting)
    EXPECT_EQ(pWindow->nInstSelected, 3);
}

// The selections are connected by the window base class's signals: a window class that declares
// a signal of the same name sends its own, which reaches no window. No class between a made
// window and the base class declares one.
TEST(Switchboard, NoWindowClassHidesASignalOfTheWindowBaseClass) {
  T::MakeAllWindows();
  const QMetaObject& Base = CWindow::staticMetaObject;
  QSet<QByteArray> BaseSignals;
  for (int i = Base.methodOffset(); i < Base.methodCount(); i++) {
    if (Base.method(i).methodType() == QMetaMethod::Signal) BaseSignals << Base.method(i).name();
  }
  ASSERT_TRUE(BaseSignals.contains("SrcLocSelected"));
  QSet<QByteArray> Classes;
  QStringList Hiding;
  for (CWindow* pWindow : T::Windows()) {
    ASSERT_NE(pWindow, nullptr);
    for (const QMetaObject* m = pWindow->metaObject(); m != nullptr && m != &Base;
         m = m->superClass()) {
      if (Classes.contains(m->className())) continue;
      Classes << m->className();
      for (int i = m->methodOffset(); i < m->methodCount(); i++) {
        const QMetaMethod Method = m->method(i);
        if (Method.methodType() == QMetaMethod::Signal && BaseSignals.contains(Method.name()))
          Hiding << QString("%1::%2").arg(m->className(), Method.methodSignature());
      }
    }
  }
  EXPECT_EQ(Hiding, QStringList());
  // The walk saw the windows that send selections.
  for (const char* sClass : {"CSourceWindow", "CDisassemblyWindow", "CBreakpointWindow",
                             "CCallStackWindow", "CTimelineWindow", "CMainWindow"})
    EXPECT_TRUE(Classes.contains(sClass)) << sClass;
}

TEST(Switchboard, CloseAllCancelledInItsDialogLeavesTheCommandCancelled) {
  T::Main();
  CAskingSourceWindow* pSource = new CAskingSourceWindow(&T::M());
  T::Source() = pSource;
  CMDECHO_SetLineSink(&_RecordLine);
  CPromptAnswerer Prompts;
  const int CloseAll = T::CommandId("File.CloseAll");
  const int Unedited = T::CommandId("File.CloseAllUnedited");
  struct CLOSE_ROW {
    int Id;
    int Button;     // answer to the dialog; 0 none shown
    bool Cancelled; // the echo after the run is dropped
  };
  const CLOSE_ROW aRows[] = {
      {CloseAll, QMessageBox::Cancel, true},
      {CloseAll, QMessageBox::No, false},
      {Unedited, 0, false},
  };
  for (const CLOSE_ROW& Row : aRows) {
    _Events.clear();
    if (Row.Button != 0) Prompts.Push(PROMPT_Click(Row.Button));
    ASSERT_EQ(ACTION_Trigger(Row.Id), 0);
    EXPECT_EQ(Prompts.Pending(), 0);
    const QString Echo = "echo 12: " + ACTION_GetCommandName(Row.Id);
    EXPECT_EQ(_IndexOf(Echo) >= 0, !Row.Cancelled) << _Events.join(" | ").toStdString();
  }
  EXPECT_EQ(pSource->ClosedUnedited, 1);
  EXPECT_EQ(Prompts.Unexpected(), 0);
  CMDECHO_SetLineSink(nullptr);
}

TEST(Switchboard, SelectAllReachesTheFocusedWindowOnlyNotTheMainToolBar) {
  CMainWindow* pMain = T::Main();
  const QList<CCountingWindow*> aCounting = T::AddCountingWindow();
  T::ShowAndWire();
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  QLineEdit* pEdit = new QLineEdit("tool bar text");
  T::Ui().toolBarFile->addWidget(pEdit);
  T::Ui().toolBarFile->show(); // a first run shows the Debug bar only
  pEdit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pEdit->hasFocus(); }));
  pEdit->deselect();
  T::Ui().Action("actionEditSelectAll")->trigger();
  EXPECT_FALSE(pEdit->hasSelectedText());
  for (CCountingWindow* pWindow : aCounting)
    EXPECT_EQ(pWindow->nSelectedAll, 0);
  // A focused debug window selects its contents.
  CCountingWindow* pWindow = aCounting[0];
  pWindow->GetDock()->show();
  pWindow->setFocusPolicy(Qt::StrongFocus);
  pWindow->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->hasFocus(); }));
  T::Ui().Action("actionEditSelectAll")->trigger();
  EXPECT_EQ(pWindow->nSelectedAll, 1);
}

// Runs a command with one argument: its result value and the error line the console printed
// for it (empty when none).
static std::pair<I64, QString> _RunWithArg(int Id, const char* sArg) {
  _Events.clear();
  CMDECHO_SetLineSink(&_RecordLine);
  ACTION_TriggerWithArgs(Id, {sArg});
  CMDECHO_SetLineSink(nullptr);
  const int Error = _IndexOf("echo 14: ");
  return {ACTION_GetResultValue(Id), Error >= 0 ? _Events[Error] : QString()};
}

TEST(Switchboard, ElfSetConfigReadsNumbersByTheirPrefix) {
  T::Main();
  const int Id = T::CommandId("Elf.SetConfig");
  struct CONFIG_ROW {
    const char* sArg;
    U32 Expected;       // ELFP_ConfigFlags afterwards
    const char* sError; // what the error line says; "" none
  };
  const CONFIG_ROW aRows[] = {
      {"0x10", 16, ""}, {"010", 8, ""},
      {"12", 12, ""},   {"no number", 0, ""},
      {"0x7", 7, ""},   {"0x100000000", 7, "Invalid number"}, // refused: the word keeps its value
  };
  for (const CONFIG_ROW& Row : aRows) {
    const auto [Value, Error] = _RunWithArg(Id, Row.sArg);
    EXPECT_EQ(ELFP_ConfigFlags, Row.Expected) << Row.sArg;
    EXPECT_EQ(Value, *Row.sError ? -1 : 0) << Row.sArg;
    if (*Row.sError)
      EXPECT_TRUE(Error.endsWith(Row.sError)) << Error.toStdString();
    else
      EXPECT_EQ(Error, "") << Row.sArg;
  }
  ELFP_ConfigFlags = 0;
}

// A misspelt flag name used to store -1, all ones, which switched off saving every kind of
// session information: it is refused now and the flags stay.
TEST(Switchboard, DisableSessionSaveRefusesWhatIsNoFlagNorNumber) {
  T::Main();
  const int Id = T::CommandId("Project.DisableSessionSave");
  struct FLAGS_ROW {
    const char* sArg;
    I64 Expected;       // PREF_SESSION_SAVE_FLAGS afterwards
    const char* sError; // what the error line says; "" none
  };
  const FLAGS_ROW aRows[] = {
      {"DISABLE_SAVE_BREAKPOINTS", 8, ""},
      {"0x12", 18, ""},
      {"DISABLE_SAVE_BRAKEPOINTS", 18, "Invalid parameter"},
      {"-1", 18, "Invalid parameter"},
      {"0x100000000", 18, "Invalid parameter"},
      {"0", 0, ""},
  };
  for (const FLAGS_ROW& Row : aRows) {
    const auto [Value, Error] = _RunWithArg(Id, Row.sArg);
    EXPECT_EQ(SYSVAR_GetInt(PREF_SESSION_SAVE_FLAGS), Row.Expected) << Row.sArg;
    EXPECT_EQ(Value, *Row.sError ? -1 : 0) << Row.sArg;
    if (*Row.sError)
      EXPECT_TRUE(Error.endsWith(Row.sError)) << Error.toStdString();
    else
      EXPECT_EQ(Error, "") << Row.sArg;
  }
}

TEST(Switchboard, WindowCloseAllRunsWithoutArgumentsAndHelpCommandsFillsTheConsole) {
  CMainWindow* pMain = T::Main();
  T::ShowAndWire();
  pMain->HideAllWindows(); // the windows of a first run's layout
  QSignalSpy Closed(pMain, &CMainWindow::WindowClosed);
  QSignalSpy Opened(pMain, &CMainWindow::WindowOpened);
  CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(T::Console());
  const int Lines = pConsole->GetLineCount();
  ACTION_Trigger(T::CommandId("Help.Commands"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(pConsole->GetDock()->isHidden());
  EXPECT_EQ(Opened.count(), 1);
  EXPECT_EQ(pConsole->GetLineCount() - Lines, ACTION_GetHelpLines().size());
  CWindow* pRegs = T::Windows()[2]; // Registers 1
  ASSERT_NE(pRegs, nullptr);
  pMain->ShowDebugWindow(pRegs, false);
  ASSERT_FALSE(pRegs->GetDock()->isHidden());
  const int Id = T::CommandId("Window.CloseAll");
  ACTION_ResetArgs(Id);
  ASSERT_EQ(ACTION_Trigger(Id), 0);
  EXPECT_EQ(ACTION_GetResultValue(Id), 0);
  EXPECT_TRUE(pConsole->GetDock()->isHidden());
  EXPECT_TRUE(pRegs->GetDock()->isHidden());
  EXPECT_EQ(Closed.count(), 2);
}

// The window commands reach their bodies in the program: a window name that names none
// fails as unknown, not as unavailable.
TEST(Switchboard, WindowCommandsRunTheirBodies) {
  T::Main();
  CMDECHO_SetLineSink(&_RecordLine);
  const struct {
    const char* sCommand;
    QStringList Args;
  } aCommand[] = {
      {"Window.ExpandAll", {"No Such Window"}},
      {"Window.CollapseAll", {"No Such Window"}},
      {"Window.Clear", {"No Such Window"}},
      {"Window.SetDisplayFormat", {"No Such Window", "2"}},
      {"Window.Export", {"No Such Window", "out.csv"}},
  };
  for (const auto& Command : aCommand) {
    SCOPED_TRACE(Command.sCommand);
    _Events.clear();
    const int Id = T::CommandId(Command.sCommand);
    ASSERT_GE(Id, 0);
    EXPECT_EQ(ACTION_TriggerWithArgs(Id, Command.Args), 0);
    const QString Events = _Events.join("\n");
    EXPECT_TRUE(Events.contains("Unknown window")) << Events.toStdString();
    EXPECT_FALSE(Events.contains(CMDBODY_NOT_AVAILABLE)) << Events.toStdString();
  }
  // An item name found nowhere.
  _Events.clear();
  EXPECT_EQ(ACTION_TriggerWithArgs(T::CommandId("Edit.DisplayFormat"), {"no_such_item", "2"}), 0);
  EXPECT_TRUE(_Events.join("\n").contains("Unknown symbol")) << _Events.join("|").toStdString();
  CMDECHO_SetLineSink(nullptr);
}

TEST(Switchboard, ACommandWithoutItsWindowIsNotAvailable) {
  T::Main();
  CMDECHO_SetLineSink(&_RecordLine);
  _Events.clear();
  // A command whose body is not registered (every command has one once its owner exists:
  // Project.SetSemihosting's is taken away for the call).
  const int Id = T::CommandId("Project.SetSemihosting");
  const CMDBODY_FUNC Body = CMDBODY_Get(Id);
  ASSERT_TRUE((bool)Body);
  CMDBODY_Register(Id, CMDBODY_FUNC());
  EXPECT_EQ(ACTION_Execute(Id, 1), -1);
  CMDBODY_Register(Id, Body);
  EXPECT_GE(_IndexOf("echo 14: Project.SetSemihosting"), 0) << _Events.join(" | ").toStdString();
  EXPECT_TRUE(_Events.join("\n").contains(CMDBODY_NOT_AVAILABLE));
  // A window operation reaches the window that has it: Trace.Reset the trace window's slot.
  _Events.clear();
  const int TraceReset = T::CommandId("Trace.Reset");
  T::FormAction("actionTraceReset")->setEnabled(true);
  ACTION_SetEnabled(TraceReset, true);
  EXPECT_EQ(ACTION_Execute(TraceReset), 0);
  EXPECT_FALSE(_Events.join("\n").contains(CMDBODY_NOT_AVAILABLE));
  // The source window has the operation of Show.PCLine among its slots.
  const int PcLine = T::CommandId("Show.PCLine");
  T::FormAction("actionShowPCLine")->setEnabled(true);
  ACTION_SetEnabled(PcLine, true);
  EXPECT_EQ(ACTION_Execute(PcLine), 0);
  CMDECHO_SetLineSink(nullptr);
}

TEST(Switchboard, ElfFileClassAndByteOrderEqualReadelfAlsoFromAProjectScript) {
  T::Main();
  const int ClassId = T::CommandId("Elf.GetFileClass");
  const int OrderId = T::CommandId("Elf.GetEndianess");
  PROJSCRIPT_Init();
  ASSERT_EQ(PROJSCRIPT_Load("int Class(int Unused) { return Elf.GetFileClass(); }\n"
                            "int Order(int Unused) { return Elf.GetEndianess(); }\n"),
            0)
      << PROJSCRIPT_GetErrorText().toStdString();
  const QStringList Paths = _FixtureElfs();
  ASSERT_GE(Paths.size(), 4);
  for (const QString& Path : Paths) {
    ASSERT_EQ(ELF_Open(Path), 0) << Path.toStdString();
    const std::string Class = _ReadElfHeader(Path, "Class:");
    const std::string Data = _ReadElfHeader(Path, "Data:");
    const I64 ExpectedClass = Class == "ELF32" ? 1 : Class == "ELF64" ? 2 : 0;
    const I64 ExpectedOrder = Data.find("big endian") != std::string::npos ? 1 : 0;
    EXPECT_NE(ExpectedClass, 0) << Class;
    EXPECT_EQ(ACTION_Execute(ClassId), ExpectedClass) << Path.toStdString();
    EXPECT_EQ(ACTION_Execute(OrderId), ExpectedOrder) << Path.toStdString();
    I64 Result = -1;
    EXPECT_EQ(PROJSCRIPT_CallFunc("Class", 1000, {0}, &Result), 0);
    EXPECT_EQ(Result, ExpectedClass) << Path.toStdString();
    EXPECT_EQ(PROJSCRIPT_CallFunc("Order", 1001, {0}, &Result), 0);
    EXPECT_EQ(Result, ExpectedOrder) << Path.toStdString();
  }
  ELF_Close();
  EXPECT_EQ(ACTION_Execute(ClassId), 0);
  PROJSCRIPT_Exit();
}

TEST(Switchboard, FileExitThroughItsMenuActionEndsTheApplicationWithZero) {
  CMainWindow* pMain = T::Main();
  T::ShowAndWire();
  QAction* pExit = T::Ui().Action("actionFileExit");
  ASSERT_TRUE(T::Ui().menuFile->actions().contains(pExit));
  QTimer::singleShot(0, pExit, &QAction::trigger);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(pMain->isVisible());
}

#include "CMainWindow_slots_test.moc"

// Find.TextInFiles fills the find dialog from the source window and shows it beside the main
// window with the command's text.
TEST(Switchboard, FindTextInFilesShowsTheDialog) {
  CMainWindow* pMain = T::Main();
  const QString Basic = QStringLiteral(FIRMWARE_SIM_DIR "/basic.c");
  CSourceWindow::GetInstance()->Open(Basic);
  const int Id = T::CommandId("Find.TextInFiles");
  ASSERT_GE(Id, 0);
  ACTION_SetEnabled(Id, true);
  EXPECT_EQ(ACTION_TriggerWithArgs(Id, {"main"}), 0);
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetIfCreated();
  ASSERT_NE(pDialog, nullptr);
  EXPECT_EQ(pDialog->parentWidget(), pMain);
  EXPECT_TRUE(pDialog->isVisible());
  EXPECT_EQ(pDialog->GetFindText(), "main");
  EXPECT_EQ(pDialog->Ui.comboBoxFindWhat->currentText(), "main");
  EXPECT_TRUE(pDialog->m_OpenDocs.contains(Basic));
  EXPECT_EQ(pDialog->m_CurrentDoc, QStringList{Basic});
  pDialog->reject();
  EXPECT_FALSE(pDialog->isVisible());
}

// Opening a program makes no find dialog; the dialog made when first used holds the program's
// source files, and a dialog once made follows the next program.
TEST(Switchboard, FindDialogIsMadeWhenFirstUsedWithTheProgramsSources) {
  CMainWindow* pMain = T::Main();
  ASSERT_EQ(CFindReplaceDialog::GetIfCreated(), nullptr);
  QSignalSpy Opened(pMain, &CMainWindow::ProgramFileOpened);
  pMain->OpenProgramFile(QStringLiteral(FIRMWARE_SIM_DIR "/basic_m3_O0.elf"));
  ASSERT_EQ(Opened.count(), 1);
  EXPECT_EQ(CFindReplaceDialog::GetIfCreated(), nullptr);
  const QStringList Basic = FINDCMD_GetProgramSrcFiles();
  ASSERT_FALSE(Basic.isEmpty());
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  EXPECT_EQ(pDialog->m_ProjectFiles, Basic);
  pMain->OpenProgramFile(QStringLiteral(FIRMWARE_SIM_DIR "/cpp_m3_O0.elf"));
  ASSERT_EQ(Opened.count(), 2);
  EXPECT_NE(pDialog->m_ProjectFiles, Basic);
  EXPECT_EQ(pDialog->m_ProjectFiles, FINDCMD_GetProgramSrcFiles());
}

// Window.Export from the console with the source window's name writes the current document's
// rows after the header, one per line of basic.c and the empty one after its last line feed;
// without a document it fails with the window's reason and writes nothing.
TEST(Switchboard, WindowExportOfTheSourceWindowWritesTheCurrentDocument) {
  T::Main();
  const QString Basic = QStringLiteral(FIRMWARE_SIM_DIR "/basic.c");
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  pSource->CloseAll();
  pSource->Open(Basic);
  QFile Src(Basic);
  ASSERT_TRUE(Src.open(QIODevice::ReadOnly));
  const int SrcLines = Src.readAll().count('\n');
  QTemporaryDir Dir;
  const QString Csv = Dir.filePath(QStringLiteral("source.csv"));
  const int Id = T::CommandId("Window.Export");
  ASSERT_GE(Id, 0);
  CMDECHO_SetLineSink(&_RecordLine);
  _Events.clear();
  EXPECT_EQ(ACTION_TriggerWithArgs(Id, {"Source", Csv}), 0);
  QFile f(Csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << _Events.join("|").toStdString();
  const QList<QByteArray> Rows = f.readAll().split('\n');
  ASSERT_EQ(SrcLines + 2, Rows.size());
  EXPECT_TRUE(Rows[0].startsWith("LineNo,ExecIndicator,")) << Rows[0].toStdString();
  for (int Line = 1; Line <= SrcLines + 1; Line++)
    EXPECT_TRUE(Rows[Line].startsWith(QByteArray::number(Line) + ',')) << Line;
  pSource->CloseAll();
  _Events.clear();
  const QString None = Dir.filePath(QStringLiteral("none.csv"));
  EXPECT_EQ(ACTION_TriggerWithArgs(Id, {"Source", None}), 0);
  EXPECT_TRUE(_Events.join("\n").contains("No active file selected"))
      << _Events.join("|").toStdString();
  EXPECT_FALSE(QFile::exists(None));
  CMDECHO_SetLineSink(nullptr);
}
