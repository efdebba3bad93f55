// The window base: its virtual interface, the halt rule, names, flags, the empty frame,
// activation and scrolling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/msg.h"
#include "device/targettogui_priv.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"

namespace {

// These tests build plain or docked windows, drive them through direct calls, emitted signals,
// slots invoked by name or the real device event ring, and check what the windows did. The fixture
// puts the shared device into a known state before a test: connected, halted at PC 0x1000 with
// status 0. A probe window records the updates, clears and action passes it receives, and the
// tests compare these records with table rows. Device state, instruction alignment, the event ring
// and the list of debug lines outlive a single window, so tests have to put them back or empty
// them before the next row or test.
class CWindowBase : public testing::Test {
protected:
  void SetUp() override {
    // Comes first because Qt needs its application object before the first widget is built.
    TEST_App("gui_framework_test");
    // The export test compares an error text with one formatted from the message catalogue.
    MSG_InitCatalogue();
    // The hold spans the test's changes to the device state: it is taken before the first
    // WINDOWTEST_SetDevice and released after the last one in TearDown.
    pHold = std::make_unique<CDeviceHold>();
    WINDOWTEST_SetDevice(true, true, 0x1000, 0);
  }
  void TearDown() override {
    // Leaves the device disconnected and running, with an all-ones PC and status 3, so that the
    // halted state at 0x1000 does not carry over into later tests.
    WINDOWTEST_SetDevice(false, false, ~0ULL, 3);
    // The alignment is global and the halt test sets it to 2. Left there, PCs in later tests would
    // be rounded before they are compared.
    Core::InstAlignment.store(1);
    pHold.reset();
  }
  std::unique_ptr<CDeviceHold> pHold; // from SetUp to the end of TearDown
};

// At namespace scope because a Qt message handler is a bare function pointer and cannot capture a
// local list.
std::vector<QString> _aDebugLine;
// While installed it replaces the previous handler: debug messages are collected, and messages of
// the other types are dropped rather than passed on.
void _CollectDebug(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  if (Type == QtDebugMsg) _aDebugLine.push_back(Text);
}

// The methods of CWindow's own meta-object of one kind, clones for default arguments left out.
QStringList _OwnMethods(QMetaMethod::MethodType Kind) {
  const QMetaObject& Meta = CWindow::staticMetaObject;
  QStringList Names;
  // Starting at methodOffset() skips what CWindow inherits from its Qt base classes. The index
  // order is the order of declaration, which the comparison relies on.
  for (int i = Meta.methodOffset(); i < Meta.methodCount(); i++) {
    const QMetaMethod Method = Meta.method(i);
    // moc adds a cloned entry for each shorter argument list that default arguments allow.
    // SrcLocSelected(CSrcLoc) still appears beside its two-argument form in the expected signals,
    // so it is a declared overload and not a clone.
    if (Method.methodType() != Kind || (Method.attributes() & QMetaMethod::Cloned)) continue;
    Names.append(QString::fromLatin1(Method.methodSignature()));
  }
  return Names;
}

// A main window with the probe window docked in a tab group; the probe's page is shown
// when Shown, else the other page is.
struct TABBED {
  // Owns both docks, and through them the probe, by Qt parenthood. The three pointers below own
  // nothing and are valid as long as this struct lives.
  QMainWindow Main;
  CDockWindow* pDock;
  CDockWindow* pOther;
  CProbeWindow* pWindow;

  explicit TABBED(bool Shown) {
    pDock = new CDockWindow(&Main);
    pDock->setObjectName("Probe Dock");
    pWindow = new CProbeWindow(pDock, "Probe");
    pDock->setWidget(pWindow);
    pOther = new CDockWindow(&Main);
    pOther->setObjectName("Other");
    pOther->setWidget(new QWidget(pOther));
    Main.setCentralWidget(new QWidget(&Main));
    Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
    // Puts pOther on top of pDock in one tab group. The raise() after show() then decides which
    // page is in front, whatever tabbing left there.
    Main.tabifyDockWidget(pDock, pOther);
    Main.resize(600, 400);
    Main.show();
    (Shown ? pDock : pOther)->raise();
    // Delivers the pending show, layout and tab events, so that a test's baseline is taken after
    // the window has heard of its own visibility.
    QCoreApplication::processEvents();
  }
};

} // namespace

// The lists are compared with their order, so adding, removing, renaming or moving a signal or
// slot fails here. The strings are Qt's normalized signatures: a const reference parameter shows
// as its plain type, while a non-const one keeps its ampersand, as in Export(QString,QString&).
TEST_F(CWindowBase, SignalsAndSlotsAreDeclaredInInterfaceOrder) {
  const QStringList Signals = {
      "ActionTriggered(QAction*)",
      "ActionPerformed(QAction*)",
      "ActivationChanged(bool)",
      "BacktraceSelected(I64)",
      "BacktraceSelectionChanged(I64)",
      "ContentChanged()",
      "DisplayFormatChanged(int)",
      "FuncSelected(ELF_SYM_HANDLE)",
      "FocusChanged(bool)",
      "FlagChanged(WINDOW_FLAGS,bool)",
      "FloatingStateChanged(bool)",
      "InstSelected(U64)",
      "SrcLocSelected(CSrcLoc,int)",
      "SrcLocSelected(CSrcLoc)",
      "SymbolSelected(U64)",
      "StatusTextChanged()",
      "SizeChanged(int,int)",
      "StateChanged(bool)",
      "TimeReferencesChanged()",
      "TimeSelected(I64)",
      "VisibilityChanged(bool)",
      "FileExported(QString)",
  };
  // The device event methods, such as OnDeviceHaltDone, are not slots and are missing here. The
  // other tests call them directly.
  const QStringList Slots = {
      "ApplyEditFocus()",
      "BackupState()",
      "Clear()",
      "ClearStateBackup()",
      "CancelOperation()",
      "CollapseAll()",
      "Export(QString,QString&)",
      "ExportDialog()",
      "ExpandAll()",
      "Init()",
      "PerformAction(int,QVariant,QVariant,QVariant,QVariant)",
      "Repaint()",
      "RestoreState(VIEW_STATE_ELEM_FLAGS)",
      "SelectAll()",
      "SetRefreshRate(int)",
      "SetDisplayFormat(int)",
      "SetFont(int,QFont&)",
      "SetColor(int,QColor&)",
      "SetPreference(int,I64)",
      "SetWindowTitle(QString)",
      "ShowContextMenu(QPoint)",
      "SetSrcLanguage(ELF_SRC_LANG)",
      "SetEnabled(bool)",
      "SetActive(bool)",
      "ScrollToTop()",
      "ScrollToBottom()",
      "ScrollToLeft()",
      "ScrollToRight()",
      "ScrollBy(int,int)",
      "SetName(QString)",
      "SetFlag(WINDOW_FLAGS,bool)",
      "TestFlag(WINDOW_FLAGS)",
      "UnselectAll()",
      "Update(U64,U8)",
      "GetRefreshRate()",
      "GetDisplayFormat()",
      "GetAliasNames()",
      "GetName()",
      "GetDisplayName()",
      "GetWindowTitle()",
      "GetClearAllPostfix()",
      "GetSelectedText()",
      "GetWordUnderCursor()",
      "GetEmptyWindowText(DEBUG_STATES)",
      "GetEmptyWindowButtonText(DEBUG_STATES)",
      "GetContextMenuPos(QContextMenuEvent*)",
      "GetDock()",
      "GetStatusText()",
      "GetFlags()",
      "HasFocus()",
      "IsMatched(QString)",
      "IsContentsModifiable()",
      "IsEnabled()",
      "IsEmpty()",
      "IsOpen()",
      "IsVisible()",
      "IsObscured()",
      "IsFloating()",
      "IsActive()",
      "IsUpdating()",
      "IsEscapeKeyOpActive()",
      "IsBackgrMemAccRequired()",
      "ConfigureUser(CUserFile)",
      "GetUserSettings()",
      "GetUserSetting(QString)",
      "GetUserSettingName(int)",
      "GetUserSettingValueStr(int)",
      "GetUserSettingValue(int,bool)",
      "GetUserConfigLineNo(CUserFile)",
      "GetUserConfigStr(CUserFile)",
      "IsUserSettingSaveDisabled(int)",
      "ParseUserSettingValueStr(int,QString)",
      "ResetUserConfig()",
      "SetUserSetting(QString,QString)",
      "OnCallFrameEvaluated(int,U32,U64*,U8*)",
      "OnCallStackUnwinded()",
      "OnSysVarChanged(int,I64)",
      "OnPluginLoaded(QString,PLUGIN_TYPES)",
      "OnPluginUnloaded(QString,PLUGIN_TYPES)",
      "OnPluginReconfigured(QString,PLUGIN_TYPES)",
      "OnDebugSnapshotLoaded()",
      "OnProgramFileOpened(QString)",
      "OnProgramFileAboutToDownload(QString)",
      "OnProgramFileDownloaded(QString)",
      "OnProjectFileOpened(QString)",
      "OnProjectFileClosed(QString)",
      "OnProjectFileAboutToOpen(QString)",
      "OnTimeReferencesChanged()",
      "OnInstCacheUpdated()",
      "OnRunToSymbolDone(U64)",
      "OnStartupComplete(U64)",
      "OnPaint(QWidget*)",
      "OnFocusChanged(QWidget*,QWidget*)",
      "OnDragEnter(QDragEnterEvent*)",
      "OnDragLeave(QDragLeaveEvent*)",
      "OnDragMove(QDragMoveEvent*)",
      "OnDragDrop(QDropEvent*)",
      "OnDisplayFormatChanged(int)",
      "OnSizeChanged(int,int)",
      "OnFlagChanged(WINDOW_FLAGS,bool)",
      "OnFocusChanged(bool)",
      "OnStateChanged(bool)",
      "OnStatusChanged()",
      "OnGestureEvent(QGestureEvent*)",
      "OnPinchGestureEvent(QPinchGesture*)",
      "OnFloatingStateChanged(bool)",
      "OnVisibilityChanged(bool)",
      "OnActivationChanged(bool)",
      "OnContextMenuRequested(QPoint)",
      "OnGuiInitComplete()",
      "OnEmptyWindowButtonClicked()",
      "OnContentChanged()",
      "OnActionAddTriggered()",
      "OnActionClearTriggered()",
      "OnActionTriggered()",
      "OnActionPerformed()",
      "OnActionSetDispFormTriggered()",
      "OnActionShowToolbarTriggered()",
      "OnActionExportTriggered()",
      "OnDeactivateTimerTimeout()",
      "OnWindowOpened(CWindow*)",
      "OnWindowClosed(CWindow*)",
      "OnBacktraceSelected(I64)",
      "OnBacktraceSelectionChanged(I64)",
      "OnTimeSelected(I64)",
      "OnSrcLocSelected(CSrcLoc,int)",
      "OnFuncSelected(ELF_SYM_HANDLE)",
      "OnSymbolSelected(U64)",
      "OnInstSelected(U64)",
  };
  EXPECT_EQ(_OwnMethods(QMetaMethod::Signal), Signals);
  EXPECT_EQ(_OwnMethods(QMetaMethod::Slot), Slots);
}

// Invoking by name has no C++ default arguments to fall back on: Qt looks for a method with just
// the types given. These calls find one through the clones that moc generates, or through a
// shorter overload.
TEST_F(CWindowBase, SlotsInvokedByNameFillLeftOutArguments) {
  CProbeWindow Window;
  // RestoreState() restores everything: flag word 1.
  ASSERT_TRUE(QMetaObject::invokeMethod(&Window, "RestoreState"));
  EXPECT_EQ(Window.RestoreFlags, 1);
  // OnSrcLocSelected(CSrcLoc) passes Type 0.
  Window.SrcLocType = -1;
  // SrcLocType was set to -1 just before, so a 0 afterwards proves that the call arrived and does
  // not merely show an initial value.
  ASSERT_TRUE(QMetaObject::invokeMethod(&Window, "OnSrcLocSelected", Q_ARG(CSrcLoc, CSrcLoc())));
  EXPECT_EQ(Window.SrcLocType, 0);

  // PerformAction with zero to four values: the rest arrive invalid.
  struct CASE {
    int NumValues; // values passed after the action id
  };
  const CASE aCase[] = {{0}, {1}, {2}, {3}, {4}};
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.NumValues);
    I64 Result = 0;
    const QVariant V("v");
    bool Ok = false;
    // The number of Q_ARG values is fixed at compile time, so each count needs a call of its own.
    switch (Case.NumValues) {
    case 0:
      Ok = QMetaObject::invokeMethod(&Window, "PerformAction", Q_RETURN_ARG(I64, Result),
                                     Q_ARG(int, 9));
      break;
    case 1:
      Ok = QMetaObject::invokeMethod(&Window, "PerformAction", Q_RETURN_ARG(I64, Result),
                                     Q_ARG(int, 9), Q_ARG(QVariant, V));
      break;
    case 2:
      Ok = QMetaObject::invokeMethod(&Window, "PerformAction", Q_RETURN_ARG(I64, Result),
                                     Q_ARG(int, 9), Q_ARG(QVariant, V), Q_ARG(QVariant, V));
      break;
    case 3:
      Ok = QMetaObject::invokeMethod(&Window, "PerformAction", Q_RETURN_ARG(I64, Result),
                                     Q_ARG(int, 9), Q_ARG(QVariant, V), Q_ARG(QVariant, V),
                                     Q_ARG(QVariant, V));
      break;
    default:
      Ok = QMetaObject::invokeMethod(&Window, "PerformAction", Q_RETURN_ARG(I64, Result),
                                     Q_ARG(int, 9), Q_ARG(QVariant, V), Q_ARG(QVariant, V),
                                     Q_ARG(QVariant, V), Q_ARG(QVariant, V));
    }
    ASSERT_TRUE(Ok);
    // Result started at 0, so the 7 must have come back from the probe through Q_RETURN_ARG. The
    // window lives in the calling thread, so the call is direct and has finished by now.
    EXPECT_EQ(Result, 7);
    ASSERT_EQ(Window.PerformArgs.size(), 5);
    EXPECT_EQ(Window.PerformArgs[0].toInt(), 9);
    for (int i = 1; i <= 4; i++) {
      // Entry 0 is the action id, entries 1 to 4 are the values. With two values passed, entries 1
      // and 2 are valid, while 3 and 4 are default-constructed and invalid.
      EXPECT_EQ(Window.PerformArgs[i].isValid(), i <= Case.NumValues) << "value " << i;
    }
  }
  // The base does nothing with it.
  CWindow Base;
  EXPECT_EQ(Base.PerformAction(3), -1);
}

TEST_F(CWindowBase, BaseDefaultsAnswerEmptyOrNothing) {
  CWindow Window;
  EXPECT_TRUE(Window.GetEmptyWindowButtonText(DEBUG_STATE_HALTED).isEmpty());
  EXPECT_TRUE(Window.GetStatusText().isEmpty());
  EXPECT_TRUE(Window.GetSelectedText().isEmpty());
  EXPECT_TRUE(Window.GetWordUnderCursor().isEmpty());
  EXPECT_TRUE(Window.GetClearAllPostfix().isEmpty());
  EXPECT_FALSE(Window.IsUpdating());
  EXPECT_FALSE(Window.IsEmpty());
  EXPECT_EQ(Window.GetRefreshRate(), 0);
  // 76 is 64 + 8 + 4, so three flags are on in a new window. The SetFlag test shows 64 to be
  // WF_CONFIRM_CLEAR, as clearing that flag turns 76 into 12.
  EXPECT_EQ(Window.GetFlags(), 76);
  EXPECT_TRUE(Window.IsEnabled());
  EXPECT_FALSE(Window.IsActive());
  // The base's user settings: without a dock no placement values and no tab items.
  EXPECT_EQ(Window.GetUserSettings(), (QList<int>{0, 1, 2, 3, 4, 5, 8, 9, 18}));
  EXPECT_EQ(Window.GetUserSetting("OpenWindow"), 0);
  EXPECT_EQ(Window.GetUserSetting("Showing"), -1);
  EXPECT_EQ(Window.GetUserSettingName(0), "OpenWindow");
  // Id 15 is not in the list of settings above, and an id without a setting has an empty name.
  EXPECT_TRUE(Window.GetUserSettingName(15).isEmpty());
  EXPECT_TRUE(Window.SetUserSetting("x", "1"));
  // The bool argument selects between two values: after setting 1, true answers 1 while false
  // still answers 0.
  EXPECT_EQ(Window.GetUserSettingValue(USER_SETTING_X, true), 1);
  EXPECT_EQ(Window.GetUserSettingValue(USER_SETTING_X, false), 0);
  EXPECT_EQ(Window.GetUserConfigLineNo(CUserFile()), -1);
  QString Error;
  EXPECT_FALSE(Window.Export("out.csv", Error));
  EXPECT_EQ(Error, QString::fromUtf8(MSG_Format(MSG_EXPORT_NOT_SUPPORTED, nullptr, 0)));
  // The comparison above would also hold if the catalogue lookup gave the same wrong text on both
  // sides, so the wording is checked once literally.
  EXPECT_TRUE(Error.contains("Export not supported for this window")) << Error.toStdString();
}

TEST_F(CWindowBase, TheFormHoldsTheStandardActionsAndAHiddenEmptyFrame) {
  CWindow Window(nullptr, "Probe");
  struct ROW {
    const char* sName;     // object name
    const char* sShortcut; // portable text
    bool Checkable;
  };
  const ROW aRow[] = {
      {"actionWinSetDisplayFormatAuto", "Alt+1", true},
      {"actionWinSetDisplayFormatBinary", "Alt+4", true},
      {"actionWinSetDisplayFormatDec", "Alt+3", true},
      {"actionWinSetDisplayFormatHex", "Alt+2", true},
      {"actionWinSetDisplayFormatChar", "Alt+5", true},
      {"actionWinClear", "Alt+Del", false},
      {"actionWinAdd", "Alt+Shift++", false},
      {"actionWinShowToolbar", "", true},
      {"actionWinExport", "", false},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sName);
    QAction* pAction = Window.findChild<QAction*>(Row.sName);
    ASSERT_NE(pAction, nullptr);
    // An empty string stands for no shortcut. "Alt+Shift++" is the plus key with two modifiers:
    // the last plus is the key, not a separator.
    EXPECT_EQ(pAction->shortcut().toString(QKeySequence::PortableText), Row.sShortcut);
    EXPECT_EQ(pAction->isCheckable(), Row.Checkable);
    // Several windows carry these same shortcuts. Limited to the window and its children, a key
    // acts in the window that has the focus. With a wider context Qt would find the key ambiguous
    // and trigger none of them.
    EXPECT_EQ(pAction->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // A shortcut works through the widget its action was added to. Being a child object of the
    // window would not be enough.
    EXPECT_TRUE(Window.actions().contains(pAction));
  }
  // Matches the initial display format: the format test maps 0 to this action.
  EXPECT_TRUE(Window.findChild<QAction*>("actionWinSetDisplayFormatAuto")->isChecked());
  QFrame* pFrame = Window.findChild<QFrame*>("buttonFrame");
  ASSERT_NE(pFrame, nullptr);
  EXPECT_TRUE(pFrame->isHidden());
  EXPECT_EQ(Window.findChild<QLabel*>("labelEmptyWindow")->textFormat(), Qt::PlainText);
  EXPECT_EQ(Window.objectName(), "Probe");
  EXPECT_EQ(Window.focusPolicy(), Qt::StrongFocus);
  EXPECT_TRUE(CWindow(nullptr, "MainWindow").windowFlags() & Qt::Window);
  CDockWindow Dock;
  // The mask cuts off the hint bits, so the window type is compared as a whole and not by a shared
  // bit. The dock is the parent and deletes the window.
  EXPECT_EQ((new CWindow(&Dock, "Docked"))->windowFlags() & Qt::WindowType_Mask, Qt::SubWindow);
}

// A stop is acted on when its PC is still the device's current one. If the device has moved on,
// updating would show a state that is already outdated, so the window skips it and, for events
// other than a step, writes one debug line.
TEST_F(CWindowBase, HaltOfASupersededPCNeverUpdatesAndLogsOnce) {
  struct CASE {
    const char* sName; // what the row shows
    U32 Align;         // instruction alignment of the core
    U64 DevicePC;      // device's current PC
    U8 DeviceStatus;   // its status
    int Event;         // 0 halt, 1 reset, 2 step, 3 exec state
    U64 EventPC;       // PC of the event
    int Policy;        // update policy
    bool Updates;      // Update was called
    int LogLines;      // debug lines written
  };
  // At alignment 2 a device PC of 0x1001 is rounded down to 0x1000 and matches the event; at
  // alignment 1 it stays 0x1001 and does not. Status 3 makes the device PC invalid, which counts
  // as all ones: the event at 0x1000 is then superseded, while an event PC of all ones matches
  // even at alignment 2.
  const CASE aCase[] = {
      {"halt at the current PC", 1, 0x1000, 0, 0, 0x1000, UPDATE_ALWAYS, true, 0},
      {"halt superseded", 1, 0x1000, 0, 0, 0x2000, UPDATE_ALWAYS, false, 1},
      {"reset superseded", 1, 0x1000, 0, 1, 0x2000, UPDATE_ALWAYS, false, 1},
      {"step superseded logs nothing", 1, 0x1000, 0, 2, 0x2000, UPDATE_ALWAYS, false, 0},
      {"exec state superseded", 1, 0x1000, 0, 3, 0x2000, UPDATE_ALWAYS, false, 1},
      {"superseded with the visible policy", 1, 0x1000, 0, 0, 0x2000, UPDATE_WHEN_VISIBLE, false,
       1},
      {"rounded to the alignment", 2, 0x1001, 0, 0, 0x1000, UPDATE_ALWAYS, true, 0},
      {"not rounded without alignment", 1, 0x1001, 0, 0, 0x1000, UPDATE_ALWAYS, false, 1},
      {"device PC not valid", 2, 0x1000, 3, 0, 0x1000, UPDATE_ALWAYS, false, 1},
      {"device PC not valid, event all ones", 2, 0x1000, 3, 0, ~0ULL, UPDATE_ALWAYS, true, 0},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    Core::InstAlignment.store(Case.Align);
    WINDOWTEST_SetDevice(true, true, Case.DevicePC, Case.DeviceStatus);
    // Built after the device state and alignment are set for the row. It has no dock and is not
    // shown, which is why most rows use UPDATE_ALWAYS: the PC rule alone then decides.
    CProbeWindow Window(nullptr, "Probe");
    Window.SetUpdatePolicy(Case.Policy);
    _aDebugLine.clear();
    // Installed just around the event, so that messages from building the window are not counted.
    QtMessageHandler pfOld = qInstallMessageHandler(&_CollectDebug);
    switch (Case.Event) {
    case 0:
      Window.OnDeviceHaltDone(Case.EventPC, 0);
      break;
    case 1:
      Window.OnDeviceResetDone(Case.EventPC, 0);
      break;
    case 2:
      Window.OnDeviceStepped(Case.EventPC);
      break;
    default:
      Window.OnDeviceSetExecStateDone(Case.EventPC, 0, 0x2000'0000, 0);
    }
    // Put back before the first check, because a failing ASSERT leaves the test at once and would
    // otherwise leave the collector installed.
    qInstallMessageHandler(pfOld);
    EXPECT_EQ(!Window.aUpdate.empty(), Case.Updates);
    ASSERT_EQ((int)_aDebugLine.size(), Case.LogLines);
    if (Case.LogLines == 1) {
      EXPECT_EQ(_aDebugLine[0], "Not updating window Probe as PC is superseeded");
    }
    // IsCurrentPC must give the same verdict as the update did. This holds in the table because
    // the rows that expect an update all use UPDATE_ALWAYS, so no policy can suppress one.
    EXPECT_EQ(Window.IsCurrentPC(Case.EventPC), Case.Updates);
  }
}

TEST_F(CWindowBase, UpdatePolicyDecidesForHiddenTabPagesAndClosedWindows) {
  struct CASE {
    const char* sName; // where the window is
    int Place;         // 0 shown tab page, 1 hidden tab page, 2 dock closed
    int Policy;        // update policy
    bool Updates;      // a halt at the current PC calls Update
  };
  // The visible policy needs the page in front, the open policy accepts a page behind another tab,
  // and always accepts a closed dock too. The value 7 is none of the named policies and acts like
  // UPDATE_ALWAYS.
  const CASE aCase[] = {
      {"shown page, visible policy", 0, UPDATE_WHEN_VISIBLE, true},
      {"hidden page, visible policy", 1, UPDATE_WHEN_VISIBLE, false},
      {"hidden page, open policy", 1, UPDATE_WHEN_OPEN, true},
      {"hidden page, always", 1, UPDATE_ALWAYS, true},
      {"closed, visible policy", 2, UPDATE_WHEN_VISIBLE, false},
      {"closed, open policy", 2, UPDATE_WHEN_OPEN, false},
      {"closed, always", 2, UPDATE_ALWAYS, true},
      {"closed, any other value", 2, 7, true},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    TABBED Tabs(Case.Place != 1);
    // A closed window starts as the shown page and is then hidden. Afterwards it is neither
    // visible, open nor obscured; obscured means open but behind another tab.
    if (Case.Place == 2) Tabs.pDock->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(Tabs.pWindow->IsVisible(), Case.Place == 0);
    EXPECT_EQ(Tabs.pWindow->IsOpen(), Case.Place != 2);
    EXPECT_EQ(Tabs.pWindow->IsObscured(), Case.Place == 1);
    Tabs.pWindow->SetUpdatePolicy(Case.Policy);
    // The PC is the device's current one, so the PC rule passes and the policy alone decides.
    Tabs.pWindow->OnDeviceHaltDone(0x1000, 0);
    ASSERT_EQ(Tabs.pWindow->aUpdate.size(), Case.Updates ? 1u : 0u);
    if (Case.Updates) {
      EXPECT_EQ(Tabs.pWindow->aUpdate[0].PC, 0x1000u);
    }
  }
}

// A resume whose step's stop already waits in the event queue runs no action pass in a window
// the stop refreshes (its halt pass sets them); every other window runs it at the resume.
TEST_F(CWindowBase, ResumeLeavesTheActionPassToTheQueuedStopOfAStep) {
  struct CASE {
    const char* sName;
    int Place;       // 0 shown tab page, 1 hidden tab page, 2 dock closed
    int Policy;      // update policy
    int StepJob;     // job type of the completion waiting in the queue; 0 none
    bool ResumePass; // the resume runs the window's action pass
    bool StopPass;   // the stop that follows runs it
  };
  // The resume gives up its pass in just the rows where a step is queued and the stop will refresh
  // the window. A queued halt does not count as a step. In the hidden and closed rows whose policy
  // refuses the update, the stop runs no pass, so the resume must, or the actions would keep their
  // state from before the resume.
  const CASE aCase[] = {
      {"shown, nothing queued", 0, UPDATE_WHEN_VISIBLE, 0, true, true},
      {"shown, a halt queued", 0, UPDATE_WHEN_VISIBLE, JT_HALT, true, true},
      {"shown, step over queued", 0, UPDATE_WHEN_VISIBLE, JT_STEP_OVER, false, true},
      {"shown, instruction step queued", 0, UPDATE_WHEN_VISIBLE, JT_STEP_INST, false, true},
      {"hidden page, visible policy, nothing queued", 1, UPDATE_WHEN_VISIBLE, 0, true, false},
      {"hidden page, visible policy, step queued", 1, UPDATE_WHEN_VISIBLE, JT_STEP_OVER, true,
       false},
      {"hidden page, open policy, step queued", 1, UPDATE_WHEN_OPEN, JT_STEP_OVER, false, true},
      {"closed, open policy, step queued", 2, UPDATE_WHEN_OPEN, JT_STEP_OVER, true, false},
      {"closed, always, step queued", 2, UPDATE_ALWAYS, JT_STEP_OVER, false, true},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    TABBED Tabs(Case.Place != 1);
    if (Case.Place == 2) Tabs.pDock->hide();
    QCoreApplication::processEvents();
    Tabs.pWindow->SetUpdatePolicy(Case.Policy);
    DEVICE_JOB Job = {};
    Job.JobType = Case.StepJob;
    Job.Result = 0x1000;
    // The event carries the address of Job, a local of this loop turn, so it has to leave the
    // queue again before the turn ends.
    if (Case.StepJob != 0) TargetToGUI_PutEvent(DE_JOB_PROCESSED, (U64)(uintptr_t)&Job, 0);
    // The counter has been running since the window was built, so the checks use the difference
    // from here.
    const int Before = Tabs.pWindow->NumActionPasses;
    Tabs.pWindow->OnDeviceResumeDone(0);
    EXPECT_EQ(Tabs.pWindow->NumActionPasses - Before, Case.ResumePass ? 1 : 0);
    if (Case.StepJob != 0) {
      DEVICE_EVENT Event;
      char acText[TARGETTOGUI_MAX_TEXT_LEN + 1];
      // Takes the completion out by hand instead of dispatching it, so that the one stop the
      // window sees is the direct call below. It also keeps the address of this row's Job from
      // reaching the next row.
      TargetToGUI_GetEvent(&Event, acText);
      ASSERT_EQ(Event.pData, (U64)(uintptr_t)&Job);
    }
    // Where the resume left the pass, the stop runs it.
    Tabs.pWindow->OnDeviceStepped(0x1000);
    EXPECT_EQ(Tabs.pWindow->NumActionPasses - Before, (int)Case.ResumePass + (int)Case.StopPass);
  }
}

// What a step's resume dispatched in a batch of device events does next, through the real ring:
// the listener that follows the window puts what the device posts meanwhile. A step's stop that
// comes next in the batch runs the window's only action pass (the resume's is left to it, as
// when the stop was queued already); any other event finds the resume's pass run before it is
// dispatched; a resume alone has its pass run by the batch's end. Nothing paints in between.
// A Continue's resume runs the pass at once.
TEST_F(CWindowBase, ResumeInABatchLeavesTheActionPassToTheStopThatComesNext) {
  enum NEXT { NEXT_NONE, NEXT_STEP, NEXT_LOG, NEXT_HALT };
  struct CASE {
    const char* sName;
    bool Step;         // the resume is a source-level step's (else a Continue's)
    bool Shown;        // the window's tab page is the one shown (else the stop skips it)
    NEXT Next;         // what the device posts while the resume is dispatched
    int PassesInBatch; // the window's passes by the end of the batch
    int PassesAtNext;  // at the next event's dispatch, or -1 when none is told to the test
  };
  // With a halt there are two passes: the resume's, run before the halt is dispatched, and the
  // halt's own. With the step's stop a shown window gets one, from the stop. On a hidden page the
  // stop skips the window, so the single pass is the resume's, which must not get lost.
  // PassesAtNext is known just for log messages, as the listener counts at no other following
  // event.
  const CASE aCase[] = {
      {"the step's stop", true, true, NEXT_STEP, 1, -1},
      {"a log message", true, true, NEXT_LOG, 1, 1},
      {"a halt", true, true, NEXT_HALT, 2, -1},
      {"nothing", true, true, NEXT_NONE, 1, -1},
      {"hidden page, the step's stop", true, false, NEXT_STEP, 1, -1},
      {"hidden page, nothing", true, false, NEXT_NONE, 1, -1},
      {"a Continue, a log message", false, true, NEXT_LOG, 1, 1},
  };
  class CDeviceFake : public CDeviceEventListener {
  public:
    NEXT Next = NEXT_NONE;
    CProbeWindow* pWindow = nullptr;
    // -1 means that the handler was not called. A real reading cannot be negative.
    int PassesAtResume = -1, PassesAtNext = -1;
    void OnDeviceResumeDone(I32) override {
      // Read before anything is posted, so it shows what the window did with the resume alone.
      PassesAtResume = pWindow->NumActionPasses;
      CDevice* pDevice = CDevice::GetInstance();
      CDeviceQueue* pQueue = DEVICE_PEEK::Queue(pDevice);
      // As the device does, the step ends before its stop is posted.
      if (Next == NEXT_STEP || Next == NEXT_HALT)
        DEVICE_PEEK::IsSrcStepActive(pDevice).store(false);
      // Posted from inside the dispatch, the stop lands in the ring while the batch is still
      // running and is handled in that same batch. This is the case where nothing was queued yet
      // when the window heard of the resume.
      if (Next == NEXT_STEP)
        pQueue->_PostInternalJob(JT_STEP_OVER, DEVJOB_STATUS_DONE, 0, 0x1000, 0);
      if (Next == NEXT_HALT) pQueue->_PostInternalJob(JT_HALT, DEVJOB_STATUS_DONE, 0, 0x1000, 0);
      if (Next == NEXT_LOG) TargetToGUI_PostLogMsg("log", 0);
    }
    // The count at this moment tells whether the postponed pass ran before the log message was
    // dispatched or after it.
    void OnDeviceLogMsg(const char*, U32) override { PassesAtNext = pWindow->NumActionPasses; }
  };
  CDevice* pDevice = CDevice::GetInstance();
  DEVICE_PEEK::IsHaltReported(pDevice).store(true); // the stops are told, not stale
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    TABBED Tabs(Case.Shown);
    // Built after Tabs so that it follows the window among the listeners: PassesAtResume is then
    // read after the window has handled the resume.
    CDeviceFake Device;
    Device.pWindow = Tabs.pWindow;
    Device.Next = Case.Next;
    const int Before = Tabs.pWindow->NumActionPasses;
    // Both kinds of resume are posted as the same JT_CONTINUE job. This flag alone makes it a
    // step's resume or a Continue's.
    DEVICE_PEEK::IsSrcStepActive(pDevice).store(Case.Step);
    DEVICE_PEEK::Queue(pDevice)->_PostInternalJob(JT_CONTINUE, DEVJOB_STATUS_DONE, 0, 0, 0);
    ASSERT_GE(TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH), 1);
    // The listener clears the flag just for a step's stop and a halt. In the other rows it is
    // still as the row set it.
    DEVICE_PEEK::IsSrcStepActive(pDevice).store(false);
    // A step's pass waits for the next event; a Continue's runs while its listeners hear of it.
    EXPECT_EQ(Device.PassesAtResume, Before + (Case.Step ? 0 : 1));
    EXPECT_EQ(Tabs.pWindow->NumActionPasses - Before, Case.PassesInBatch);
    EXPECT_EQ(Device.PassesAtNext, Case.PassesAtNext < 0 ? -1 : Before + Case.PassesAtNext);
    // Nothing is left over: the event posted during the dispatch was part of the first batch, and
    // the next row starts with an empty ring.
    EXPECT_EQ(TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH), 0);
  }
  DEVICE_PEEK::IsHaltReported(pDevice).store(false);
}

// The signal is emitted directly, without showing a window, so the checks cover the window's
// reaction to its own signal and do not depend on docking.
TEST_F(CWindowBase, BecomingVisibleUpdatesWithTheDevicePCAndHidingClears) {
  CProbeWindow Window;
  WINDOWTEST_SetDevice(true, false, 0x1234, 3); // running: the PC is not valid
  emit Window.VisibilityChanged(true);
  ASSERT_EQ(Window.aUpdate.size(), 1u);
  // The device was given 0x1234, but while the target runs the window is handed all ones with
  // status 3 in place of that address.
  EXPECT_EQ(Window.aUpdate[0].PC, ~0ULL);
  EXPECT_EQ(Window.aUpdate[0].Status, 3);
  WINDOWTEST_SetDevice(true, true, 0x1234, 0);
  emit Window.VisibilityChanged(true);
  EXPECT_EQ(Window.aUpdate[1].PC, 0x1234u);
  EXPECT_EQ(Window.aUpdate[1].Status, 0);

  emit Window.VisibilityChanged(false);
  EXPECT_EQ(Window.NumClear, 1); // WF_CLEAR_WHEN_HIDDEN is set at first
  Window.SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  emit Window.VisibilityChanged(false);
  // The count stays at 1: with the flag cleared, hiding leaves the contents alone.
  EXPECT_EQ(Window.NumClear, 1);
}

TEST_F(CWindowBase, DeviceEventsClearForwardAndRepaint) {
  CProbeWindow Window;
  // A new window clears on disconnect but not when a project is closed. Both directions are tested
  // by flipping the flags, with NumClear as a running total.
  Window.OnDeviceDisconnectDone();
  EXPECT_EQ(Window.NumClear, 1);
  Window.SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  Window.OnDeviceDisconnectDone();
  EXPECT_EQ(Window.NumClear, 1);
  Window.OnProjectFileClosed("a.ydebug");
  EXPECT_EQ(Window.NumClear, 1);
  Window.SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  Window.OnProjectFileClosed("a.ydebug");
  EXPECT_EQ(Window.NumClear, 2);
  // Single breakpoint jobs reach the list operations with one address.
  Window.OnDeviceSetBPDone(0x100);
  Window.OnDeviceClearBPFailed(0x104);
  // One entry per call, each with a count of 1, for a breakpoint that was set as well as for one
  // that could not be cleared.
  EXPECT_EQ(Window.aBPCount, (std::vector<U32>{1, 1}));
  Window.OnProgramFileOpened("/tmp/a.elf");
  EXPECT_EQ(Window.GetProgramFilePath(), "/tmp/a.elf");
}

// A resume does not deactivate the window at once but starts a timer. A stop that follows soon, as
// in stepping, cancels it, so the window does not flicker between the two states.
TEST_F(CWindowBase, ActivationFollowsHaltsAndEndsAfterTheDeactivateTimer) {
  CProbeWindow Window;
  std::vector<bool> aChange;
  QObject::connect(&Window, &CWindow::ActivationChanged, [&](bool On) { aChange.push_back(On); });
  // Without WF_ACTIVATE_ON_HALT halts leave the state alone.
  Window.OnDeviceHaltDone(0x1000, 0);
  EXPECT_FALSE(Window.IsActive());

  Window.SetFlag(WF_ACTIVATE_ON_HALT, true);
  // 0x2000 is not the device's PC, so this halt would not update the window. Activation does not
  // depend on the PC rule.
  Window.OnDeviceHaltDone(0x2000, 0); // superseded, still activates
  EXPECT_TRUE(Window.IsActive());
  CTimer* pTimer = Window.GetDeactivateTimer();
  Window.OnDeviceResumeDone(0);
  EXPECT_TRUE(pTimer->isActive());
  EXPECT_EQ(pTimer->interval(), 500);
  EXPECT_TRUE(pTimer->isSingleShot());
  EXPECT_TRUE(Window.IsActive());
  // A halt before the time-out keeps the window active and stops the timer.
  Window.OnDeviceStepped(0x1000);
  EXPECT_FALSE(pTimer->isActive());
  Window.OnDeviceResumeDone(0);
  // Ends the time-out through the helper; the test itself does not wait for the 500 ms.
  WINDOWTEST_Expire(pTimer);
  EXPECT_FALSE(Window.IsActive());
  // The step activated a window that was already active and announced nothing, so there are just
  // two changes for the whole sequence.
  EXPECT_EQ(aChange, (std::vector<bool>{true, false}));
}

namespace {

// Counts the paint events of the widgets it watches, by widget.
struct CPaints : QObject {
  // Returning false lets the event go on to the widget, so that watching does not stop the
  // painting. A widget gets its entry in the map with its first paint event.
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) m[pObject]++;
    return false;
  }
  void Watch(QWidget* pWidget) { pWidget->installEventFilter(this); }
  // Waits until three polls in a row saw no paint event.
  bool Settle() {
    // Last starts at -1, which no sum can equal, so the first poll never counts as quiet. With
    // totals 5, 5, 5, 5, Quiet goes 0, 1, 2, 3 and the fourth poll ends the wait. If painting does
    // not calm down, qWaitFor times out and returns false, which is why callers assert the result.
    int Quiet = 0, Last = -1;
    return QTest::qWaitFor([&] {
      int All = 0;
      for (int n : m)
        All += n;
      Quiet = All == Last ? Quiet + 1 : 0;
      Last = All;
      return Quiet >= 3;
    });
  }
  QMap<QObject*, int> m;
};

} // namespace

// Repaint draws the content view, not the window's tool bar or frame; an empty window whose
// texts did not change is not drawn at all, and one whose texts changed redraws its label.
TEST_F(CWindowBase, RepaintDrawsTheContentViewOnly) {
  QMainWindow Main;
  CDockWindow* pDock = new CDockWindow(&Main);
  CProbeWindow* pWindow = new CProbeWindow(pDock);
  pDock->setWidget(pWindow);
  Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
  Main.setCentralWidget(new QWidget(&Main));
  QToolBar* pBar = pWindow->addToolBar("Bar");
  pBar->addAction("Go");
  QWidget* pCentral = new QWidget;
  pWindow->setCentralWidget(pCentral);
  Main.resize(500, 300);
  Main.show();
  // Qt sends paint events to exposed windows only, so the counts mean nothing before this.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  CPaints Paints;
  // The casts give the list elements one common type, which the loop needs to deduce its range.
  for (QWidget* p : {(QWidget*)pDock, (QWidget*)pWindow, (QWidget*)pBar, pCentral})
    Paints.Watch(p);
  // Showing the window causes paints of its own. They have to run out before the counts are reset,
  // or they would be taken for Repaint's.
  ASSERT_TRUE(Paints.Settle());
  Paints.m.clear();
  pWindow->Repaint();
  // Repaint's drawing arrives later through the event loop. Settle alone could see its quiet polls
  // before the first paint, so a paint is awaited first and then the calm after it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Paints.m.value(pCentral) > 0; }));
  ASSERT_TRUE(Paints.Settle());
  EXPECT_EQ(Paints.m.value(pCentral), 1);
  EXPECT_EQ(Paints.m.value(pBar), 0);

  // Empty: the frame's label is what changes, when it does.
  pWindow->Empty = true;
  // Clearing makes the window look at its contents again. As it now reports itself empty, the
  // frame with the label appears.
  pWindow->Clear();
  ASSERT_TRUE(Paints.Settle());
  QLabel* pLabel = pWindow->findChild<QLabel*>("labelEmptyWindow");
  ASSERT_FALSE(pWindow->findChild<QFrame*>("buttonFrame")->isHidden());
  Paints.Watch(pLabel);
  Paints.m.clear();
  pWindow->Repaint();
  ASSERT_TRUE(Paints.Settle());
  // Covers all watched widgets at once: value() adds no entries to the map, so an empty map means
  // that none of them was painted.
  EXPECT_TRUE(Paints.m.isEmpty()) << Paints.m.size();
  pWindow->EmptyText = "Other text";
  pWindow->Repaint();
  // The text changes within Repaint itself; the drawing is what comes later.
  EXPECT_EQ(pLabel->text(), "Other text");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Paints.m.value(pLabel) > 0; }));
  ASSERT_TRUE(Paints.Settle());
  EXPECT_EQ(Paints.m.value(pBar), 0);
}

TEST_F(CWindowBase, SetFlagAlwaysAnnouncesTheChange) {
  struct CASE {
    int Before;        // flag word before
    WINDOW_FLAGS Flag; // bits set or cleared
    bool Enabled;      // set or clear
    int After;         // flag word after
  };
  // The third row clears a bit that 12 does not contain: the word stays the same and the signal
  // still comes. The last row adds 0x800, which gives 2060.
  const CASE aCase[] = {
      {76, WF_CONFIRM_CLEAR, true, 76}, // already set: still announced
      {76, WF_CONFIRM_CLEAR, false, 12},
      {12, WF_ADD_ROW, false, 12}, // already clear: still announced
      {12, WF_TOOL_BAR_SHOWN, true, 12 | 0x800},
  };
  for (const CASE& Case : aCase) {
    CWindow Window;
    // Walks the single bits from 1 to 0x4000 and sets or clears each, so the word equals Before
    // whatever the defaults are. The listener is connected afterwards and does not see this
    // preparation.
    for (int Bit = 1; Bit <= 0x4000; Bit <<= 1) {
      Window.SetFlag((WINDOW_FLAGS)Bit, (Case.Before & Bit) != 0);
    }
    std::vector<std::pair<int, bool>> aSeen;
    QObject::connect(&Window, &CWindow::FlagChanged, [&](WINDOW_FLAGS Flag, bool On) {
      aSeen.push_back({Flag, On});
    });
    Window.SetFlag(Case.Flag, Case.Enabled);
    EXPECT_EQ(Window.GetFlags(), Case.After);
    // Exactly one signal, carrying the flag and the state as they were passed in.
    EXPECT_EQ(aSeen, (std::vector<std::pair<int, bool>>{{Case.Flag, Case.Enabled}}));
    EXPECT_EQ(Window.TestFlag(Case.Flag), Case.Enabled);
  }
  // The tool-bar bit moves the Toolbar action's check.
  CWindow Window;
  QAction* pToolbar = Window.findChild<QAction*>("actionWinShowToolbar");
  Window.SetFlag(WF_TOOL_BAR_SHOWN, true);
  EXPECT_TRUE(pToolbar->isChecked());
  Window.SetFlag(WF_TOOL_BAR_SHOWN, false);
  EXPECT_FALSE(pToolbar->isChecked());
  // TestFlag is true when any bit of the mask is set.
  EXPECT_TRUE(Window.TestFlag((WINDOW_FLAGS)(WF_CONFIRM_CLEAR | WF_ADD_ROW)));
}

TEST_F(CWindowBase, NamesResolveThroughTheAliasTable) {
  struct CASE {
    const char* sWindow; // window name
    const char* sInput;  // name given
    bool Matched;        // IsMatched
  };
  // A window number moves to the end of the alias: "Memory 1" answers to "Memory Content1" and
  // "Memory1", but not to "Memory Content", which belongs to plain "Memory". "Registers 1" also
  // answers to the name without its number, while "Registers 2" does not.
  const CASE aCase[] = {
      {"Break & Tracepoints", "Breakpoints", true},
      {"Break & Tracepoints", "breakpoints", false}, // case-sensitive
      {"Break & Tracepoints", "Break & Tracepoints", true},
      {"Break & Tracepoints", "Breakpoints/Tracepoints", true},
      {"Memory 1", "Memory1", true},
      {"Memory 1", "Memory Content1", true},
      {"Memory 1", "Memory Content", false},
      {"Memory", "Memory Content", true},
      {"Tasks", "Threads", true},
      {"Registers 1", "Registers", true},
      {"Registers 2", "Registers", false},
      {"Power Sampling", "Power Graph", true},
      {"Power Sampling", "Data Graph", false},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(std::string(Case.sWindow) + " / " + Case.sInput);
    CWindow Window(nullptr, Case.sWindow);
    EXPECT_EQ(Window.IsMatched(Case.sInput), Case.Matched);
  }
  // The order is part of the check. For a numbered window, as below, the aliases carry its number.
  EXPECT_EQ(CWindow(nullptr, "Break & Tracepoints").GetAliasNames(),
            QStringList({"Data Breakpoints", "Breakpoints", "Breakpoints on Data", "Tracepoints",
                         "Breakpoints/Tracepoints"}));
  EXPECT_EQ(CWindow(nullptr, "Memory 2").GetAliasNames(),
            QStringList({"Memory Content2", "Memory2"}));
  // A name that is not in the table comes back unchanged, so callers need not check for a miss.
  EXPECT_EQ(CWindow::ResolveAliasName("Unknown"), "Unknown");

  // The dock's name wins, and SetName names both.
  CDockWindow Dock;
  Dock.setObjectName("Watched Data 1");
  CWindow* pWindow = new CWindow(&Dock, "inner");
  // The window's own name is "inner" at this point, so the answer can come only from the dock.
  EXPECT_EQ(pWindow->GetName(), "Watched Data 1");
  EXPECT_TRUE(pWindow->IsMatched("Watched Data"));
  pWindow->SetName("Watched Data 2");
  EXPECT_EQ(Dock.objectName(), "Watched Data 2");
  EXPECT_EQ(pWindow->objectName(), "Watched Data 2");
  // The title, too, must come back character for character, with the tags neither interpreted nor
  // removed.
  pWindow->SetWindowTitle("Watch <b>2</b>");
  EXPECT_EQ(Dock.windowTitle(), "Watch <b>2</b>");
  EXPECT_EQ(pWindow->GetWindowTitle(), "Watch <b>2</b>");
  EXPECT_EQ(pWindow->GetDock(), &Dock);
  EXPECT_EQ(CWindow::FindChildWindow(&Dock), pWindow);
  EXPECT_EQ(CWindow::FindChildWindow(nullptr), nullptr);
}

TEST_F(CWindowBase, EmptyWindowTextsFollowTheDeviceState) {
  struct CASE {
    int State;         // argument
    const char* sText; // GetEmptyWindowText
  };
  // States 1 and 3 have texts of their own; the others tested, including 4, fall back to "No
  // data".
  const CASE aText[] = {
      {0, "No data"}, {1, "Program running"}, {2, "No data"}, {3, "No target connection"},
      {4, "No data"},
  };
  CWindow Plain;
  for (const CASE& Case : aText) {
    EXPECT_EQ(Plain.GetEmptyWindowText((DEBUG_STATES)Case.State), Case.sText) << Case.State;
  }

  struct FRAME {
    bool Connected;    // device connected
    bool Halted;       // target halted
    const char* sText; // label shown
  };
  // A missing connection outranks the halt state: the text is the same whether the target counts
  // as halted or not.
  const FRAME aFrame[] = {
      {false, false, "No target connection"},
      {false, true, "No target connection"},
      {true, true, "No data"},
      {true, false, "Program running"},
  };
  for (const FRAME& Case : aFrame) {
    SCOPED_TRACE(Case.sText);
    WINDOWTEST_SetDevice(Case.Connected, Case.Halted, 0x1000, 0);
    CDockWindow Dock;
    CProbeWindow* pWindow = new CProbeWindow(&Dock);
    Dock.setWidget(pWindow);
    pWindow->Empty = true;
    pWindow->UpdateEmptyWindowFrame();
    QFrame* pFrame = pWindow->findChild<QFrame*>("buttonFrame");
    EXPECT_FALSE(pFrame->isHidden());
    // The frame covers the whole window, not just the place of the central widget.
    EXPECT_EQ(pFrame->geometry(), pWindow->rect());
    EXPECT_EQ(pWindow->findChild<QLabel*>("labelEmptyWindow")->text(), Case.sText);
    EXPECT_TRUE(pWindow->findChild<QFrame*>("buttonFrameInner")->isHidden()); // no button
  }

  // Texts from elsewhere are shown as they are, never as markup.
  CProbeWindow Window;
  Window.EmptyText = "<img src=x><b>bold</b>";
  Window.UpdateEmptyWindowFrame();
  QLabel* pLabel = Window.findChild<QLabel*>("labelEmptyWindow");
  EXPECT_EQ(pLabel->text(), Window.EmptyText);
  EXPECT_EQ(pLabel->textFormat(), Qt::PlainText);
}

TEST_F(CWindowBase, ContentChangesSwapTheCentralWidgetAndTheEmptyFrame) {
  CDockWindow Dock;
  CProbeWindow* pWindow = new CProbeWindow(&Dock);
  Dock.setWidget(pWindow);
  QWidget* pCentral = new QWidget;
  pWindow->setCentralWidget(pCentral);
  // A fixed size also limits the maximum size. It is set here so that the check below can show the
  // empty state lifting that limit.
  pWindow->setFixedSize(50, 50);
  QAction* pClear = pWindow->findChild<QAction*>("actionWinClear");
  pWindow->Empty = true;
  pWindow->Clear();
  EXPECT_TRUE(pCentral->isHidden());
  // 16777215 is Qt's largest widget size, which means no maximum.
  EXPECT_EQ(pWindow->maximumSize(), QSize(16777215, 16777215));
  // With nothing to clear, the action is hidden as well as disabled, so it also drops out of menus
  // that list it.
  EXPECT_FALSE(pClear->isVisible());
  EXPECT_FALSE(pClear->isEnabled());
  pWindow->Empty = false;
  pWindow->SetEnabled(false); // StateChanged re-evaluates the contents
  EXPECT_FALSE(pCentral->isHidden());
  EXPECT_TRUE(pClear->isVisible());
  EXPECT_TRUE(pClear->isEnabled());
  EXPECT_TRUE(pWindow->findChild<QFrame*>("buttonFrame")->isHidden());
}

TEST_F(CWindowBase, DisplayFormatIsStoredOnlyThroughItsSignal) {
  CWindow Window;
  std::vector<int> aSeen;
  QObject::connect(&Window, &CWindow::DisplayFormatChanged, [&](int F) { aSeen.push_back(F); });
  struct CASE {
    int Format;           // SetDisplayFormat
    const char* sChecked; // action checked afterwards; "" none
  };
  // The numbers are bases, 16 for hex, 2 for binary and 10 for decimal, with 8 for characters and
  // 0 for automatic. The value 5 has no action: it is stored and announced, but the check of the
  // previous format goes away and no other takes its place.
  const CASE aCase[] = {
      {16, "actionWinSetDisplayFormatHex"}, {2, "actionWinSetDisplayFormatBinary"},
      {8, "actionWinSetDisplayFormatChar"}, {10, "actionWinSetDisplayFormatDec"},
      {0, "actionWinSetDisplayFormatAuto"}, {5, ""},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.Format);
    Window.SetDisplayFormat(Case.Format);
    EXPECT_EQ(Window.GetDisplayFormat(), Case.Format);
    QStringList Checked;
    for (QAction* pAction : Window.findChildren<QAction*>()) {
      // The prefix keeps out the toolbar action, which is checkable too but is no format.
      if (pAction->objectName().startsWith("actionWinSetDisplayFormat") && pAction->isChecked()) {
        Checked.append(pAction->objectName());
      }
    }
    // Comparing the whole list also shows that two formats are not checked together. An empty
    // sChecked stands for an empty list.
    EXPECT_EQ(Checked, *Case.sChecked ? QStringList{Case.sChecked} : QStringList{});
  }
  EXPECT_EQ(aSeen, (std::vector<int>{16, 2, 8, 10, 0, 5}));
}

TEST_F(CWindowBase, ScrollingActsOnlyWithOneOrTwoScrollBars) {
  struct CASE {
    int NumBars;  // scroll bars of the window (vertical, horizontal, vertical)
    bool Scrolls; // ScrollToBottom moved them
  };
  // With no bars there is nothing to move. With three it is not clear which bars belong to the
  // contents, and none is moved.
  const CASE aCase[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.NumBars);
    CWindow Window;
    std::vector<QScrollBar*> aBar;
    for (int i = 0; i < Case.NumBars; i++) {
      QScrollBar* pBar = new QScrollBar(i == 1 ? Qt::Horizontal : Qt::Vertical, &Window);
      pBar->setRange(0, 100);
      pBar->setValue(50);
      aBar.push_back(pBar);
    }
    Window.ScrollToBottom();
    Window.ScrollBy(-10, -10);
    for (int i = 0; i < Case.NumBars; i++) {
      // A vertical bar goes from 50 to 100 at the bottom and then back by 10 to 90. The horizontal
      // one, index 1, is not touched by ScrollToBottom and goes from 50 to 40. With three bars all
      // stay at 50.
      const int Expected = !Case.Scrolls ? 50 : i == 1 ? 40 : 90;
      EXPECT_EQ(aBar[i]->value(), Expected) << "bar " << i;
    }
    Window.ScrollToTop();
    Window.ScrollToRight();
    for (int i = 0; i < Case.NumBars; i++) {
      // The top takes vertical bars to 0 and the right end takes the horizontal one to 100,
      // regardless of where the steps before left them.
      const int Expected = !Case.Scrolls ? 50 : i == 1 ? 100 : 0;
      EXPECT_EQ(aBar[i]->value(), Expected) << "bar " << i;
    }
  }
}

TEST_F(CWindowBase, DefaultExportPathNamesTheWindowAndTheDate) {
  CWindow Window(nullptr, "Break & Tracepoints");
  const QString Path = Window.GetDefaultExportPath();
  const QString Name =
      "Tavio_Break_&_Tracepoints_" + QDate::currentDate().toString("yyMMdd") + ".csv";
  // Spaces in the window name become underscores while the ampersand stays. The date follows as
  // six digits: year, month, day.
  EXPECT_EQ(Path, APP_GetDefaultDir("") + "/" + Name);
}

TEST_F(CWindowBase, StringConnectionsOfTriggeredGetTheAnnouncementsAround) {
  CWindow Window;
  QAction Action;
  std::vector<std::string> aEvent;
  QObject::connect(&Window, &CWindow::ActionTriggered,
                   [&](QAction*) { aEvent.push_back("before"); });
  QObject::connect(&Window, &CWindow::ActionPerformed,
                   [&](QAction*) { aEvent.push_back("after"); });
  QAction Target;
  // ConnectAction takes its slot as a string, which a lambda cannot be. A second action serves as
  // receiver: its trigger() slot emits triggered, and the lambda on that records the call.
  QObject::connect(&Target, &QAction::triggered, [&] { aEvent.push_back("slot"); });
  EXPECT_TRUE(Window.ConnectAction(&Action, SIGNAL(triggered()), &Target, SLOT(trigger())));
  Action.trigger();
  // The order comes from ConnectAction, as Qt runs direct connections of one signal in the order
  // they were made: first the announcement before, then the slot, then the one after.
  EXPECT_EQ(aEvent, (std::vector<std::string>{"before", "slot", "after"}));
  // Another signal, or a sender that is no action, gets no announcements.
  aEvent.clear();
  Action.setCheckable(true);
  EXPECT_TRUE(Window.ConnectAction(&Action, SIGNAL(toggled(bool)), &Window, SLOT(Repaint())));
  QAction Other;
  EXPECT_TRUE(Window.ConnectAction(&Other, SIGNAL(changed()), &Window, SLOT(Repaint())));
  // Setting the text emits QAction::changed, so the connection made above really fires, and still
  // nothing is announced.
  Other.setText("x");
  EXPECT_TRUE(aEvent.empty());
  // A slot name that the receiver does not have makes the connection fail, and the result tells
  // the caller so.
  EXPECT_FALSE(Window.ConnectAction(&Other, SIGNAL(triggered()), &Window, SLOT(NoSuchSlot())));
}
