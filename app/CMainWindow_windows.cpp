// The main window's debug windows: created once, each in its dock, and the instances of the
// four multi-instance kinds added and removed.
#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QToolBar>

#include "app/termcmd.h"
#include "app/CMainWindow.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CDockWindow.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/callgraph/CCallGraphWindow.h"
#include "gui/windows/callgraph/CFunctionsWindow.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/srcfiles/CSourceFilesWindow.h"
#include "gui/windows/symbols/CGlobalsWindow.h"
#include "gui/windows/symbols/CLocalsWindow.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "plugins/CRTOSWindow.h"
#include "plugins/CSmartViewWindow.h"
#include "project/CProject.h"
#include "symbols/symdb.h"
#include "values/CSymbol.h"

namespace {

// How a row of the window table is created.
enum WINDOW_ROW_KIND : int {
  ROW_SINGLE,   // a single-instance window in its form dock
  ROW_INSTANCE, // the first instance of a multi-instance kind (Add slot)
  ROW_SOURCE,   // the source window, the central widget
};

// Creates a window with its dock as parent and the dock's name.
typedef CWindow* WINDOW_CREATE_FUNC(QWidget* pParent, const QString& Name);

// One debug window, in the order of creation.
struct WINDOW_ROW {
  WINDOW_ROW_KIND Kind;
  CWindow* CMainWindow::*pField; // ROW_SINGLE, ROW_SOURCE: the window's field
  int InstanceKind;              // ROW_INSTANCE: CMainWindow::INSTANCE_KIND
  const char* sDock;             // ROW_SINGLE: the form dock
  const char* sName;             // ROW_SINGLE: dock object name; ROW_SOURCE: window name
  const char* sShowAction;       // ROW_SINGLE: the Window.Show action
  WINDOW_CREATE_FUNC* pfCreate;  // ROW_SINGLE: makes the window
  bool OnFirstUse;               // ROW_SINGLE: created when first shown or named, not at start-up
  const char* sOwnName;          // ROW_SINGLE: the window's own name, when not the dock's
};

// One multi-instance kind, in INSTANCE_KIND order.
struct INSTANCE_KIND_ROW {
  const char* sBaseName;        // instance names: base name, blank, position from 1
  Qt::DockWidgetArea Area;      // where a new dock goes
  bool CallInit;                // the new window's Init is called
  bool DockNamedFromWindow;     // the dock takes the window's names (smart view: numbered)
  int CMainWindow::*pActive;    // active index reset when the last instance is asked to go
  WINDOW_CREATE_FUNC* pfCreate; // makes an instance
};

} // namespace

static void _InstallSamplingHooks();

// The table is a friend's business: CMainWindow's members are reached through pointers here.
class CMainWindowTables {
public:
  static const WINDOW_ROW aWindows[];
  static const int NUM_WINDOWS;
  static const INSTANCE_KIND_ROW aKinds[];
  // Creates the windows still to be created whose rows match.
  template <typename MATCH> static void CreatePending(CMainWindow* pMain, MATCH Match) {
    const QList<int> Rows = pMain->m_PendingRows; // creating one shortens the list
    for (int i : Rows) {
      if (Match(aWindows[i])) pMain->GetDebugWindow(aWindows[i].pField);
    }
  }
  // The code profile window's commands run before it exists: actions of its dock hold their
  // arguments and make the window when they run, and the window takes them as its own.
  static void ServeCodeProfileCommands(CMainWindow* pMain, CDockWindow* pDock) {
    for (QAction* pAction : CCodeProfileWindow::MakeCommandActions(pDock)) {
      pMain->ConnectAction(pAction, pMain, [pMain, pAction] {
        CWindow* pWindow = pMain->GetDebugWindow(&CMainWindow::m_CodeProfileWindow);
        if (auto* pProfile = qobject_cast<CCodeProfileWindow*>(pWindow))
          pProfile->RunCommandAction(pAction);
      });
    }
  }
  // The window of a first-use row, made in its dock when asked for; null without a main window.
  template <class WINDOW, CWindow* CMainWindow::*pField> static WINDOW* MadeInItsDock() {
    CMainWindow* pMain = CMainWindow::GetIfCreated();
    return pMain != nullptr ? qobject_cast<WINDOW*>(pMain->GetDebugWindow(pField)) : nullptr;
  }
  // The trace's store, time references, export and find results pages are served before the
  // window: asking for the window makes it in its dock, and until then the session does what
  // the hidden window did with the main window's broadcasts.
  static void ServeInstTrace(CMainWindow* pMain) {
    INSTTRACE_SERVICE Service;
    Service.pfMake = &MadeInItsDock<CInstTraceWindow, &CMainWindow::m_InstTraceWindow>;
    Service.pfTimeRefsChanged = [] {
      if (CMainWindow* pMain = CMainWindow::GetIfCreated()) emit pMain->TimeReferencesChanged();
    };
    CInstTraceWindow::Serve(pMain, Service);
    for (void (CMainWindow::*pSignal)() :
         {&CMainWindow::InstCacheUpdated, &CMainWindow::DebugSnapshotLoaded}) {
      QObject::connect(pMain, pSignal, pMain, [pMain] {
        // A window hears them once the windows are wired.
        if (pMain->_GuiInitComplete && pMain->m_InstTraceWindow == nullptr)
          CInstTraceWindow::OnStoreRebuiltUnmade();
      });
    }
  }
  // The timeline and the sampling windows keep nothing while no target was connected: the
  // stores are the view's, a reset of the timeline's data is served without them, and the
  // hooks are installed now. DataGraph.Add runs before them: the action of the data sampling
  // dock holds its argument and makes the windows when it runs, and the window takes it.
  static void ServeTimeline(CMainWindow* pMain, CDockWindow* pDataDock) {
    _InstallSamplingHooks();
    for (QAction* pAction : CDataSamplingWindow::MakeCommandActions(pDataDock)) {
      pMain->ConnectAction(pAction, pMain, [pMain, pAction] {
        pMain->MakeTimelineWindows();
        if (auto* pData = qobject_cast<CDataSamplingWindow*>(pMain->m_DataSamplingWindow))
          pData->RunCommandAction(pAction);
      });
    }
  }
  // The find dialogs and the result steps ask for the find results window before it exists:
  // asking makes it in its dock.
  static void ServeFindResults() {
    CFindResultsWindow::SetMaker(
        &MadeInItsDock<CFindResultsWindow, &CMainWindow::m_FindResultsWindow>);
  }
};

#define SINGLE_OF(Field, Dock, Name, Action, pfCreate)                                             \
  { ROW_SINGLE, &CMainWindow::Field, 0, Dock, Name, Action, pfCreate, false, nullptr }
// A window that keeps no state while it is hidden and that no other window reaches: its dock
// takes its place at start-up, the window comes when it is first shown or named.
#define ON_FIRST_USE(Field, Dock, Name, Action, pfCreate)                                          \
  { ROW_SINGLE, &CMainWindow::Field, 0, Dock, Name, Action, pfCreate, true, nullptr }
// The same for a window whose own name (in commands and in its per-user line) is not its dock's:
// the dock's name does not name it.
#define ON_FIRST_USE_AS(Field, Dock, Name, Action, pfCreate, OwnName)                              \
  { ROW_SINGLE, &CMainWindow::Field, 0, Dock, Name, Action, pfCreate, true, OwnName }
#define INSTANCE(Kind)                                                                             \
  { ROW_INSTANCE, nullptr, CMainWindow::Kind, "", "", "", nullptr, false, nullptr }

// The console is the program's one console: taken when it exists.
static CWindow* _CreateConsole(QWidget* pParent, const QString&) {
  return CConsoleWindow::CreateInstance(pParent);
}

// The call stack window is a singleton as well. The view selects the frames (a trace selection's
// among them) and the window shows them, so it comes on first use.
static CWindow* _CreateCallStack(QWidget* pParent, const QString&) {
  return CCallStackWindow::CreateInstance(pParent);
}

// The symbol item a symbol window shows for an id: its expression text.
static QString _SymbolItemText(U64 SymID) {
  CMainWindow* pMain = CMainWindow::GetIfCreated();
  CSymbol* pItem = pMain != nullptr ? pMain->FindSymbolItemById(SymID) : nullptr;
  return pItem != nullptr ? pItem->GetExpression() : QString();
}

// The breakpoint window is a singleton too: the command bodies and the side bar reach it. It
// asks the main window for symbol items and runs script functions through it.
static CWindow* _CreateBreakpoints(QWidget* pParent, const QString&) {
  CBreakpointWindow::SetMainWindowHooks(&_SymbolItemText, &CMainWindow::_ExecScriptFunc);
  return CBreakpointWindow::GetInstance(pParent);
}

// The disassembly window is a singleton: the source window's instruction steps reach it.
static CWindow* _CreateDisassembly(QWidget* pParent, const QString&) {
  return CDisassemblyWindow::GetInstance(pParent);
}

// The instruction trace window is a singleton. Its rows are built when it is shown; what the
// trace keeps beside them is served without it, so it comes on first use.
static CWindow* _CreateInstTrace(QWidget* pParent, const QString&) {
  return CInstTraceWindow::GetInstance(pParent);
}

// The code profile window is a singleton: its model is the program's profile model. The
// profile, its run clock and the statistics are the view's, so the window comes on first use;
// its commands are served before it (they make it).
static CWindow* _CreateCodeProfile(QWidget* pParent, const QString&) {
  return CCodeProfileWindow::GetInstance(pParent);
}

// The Source Files window is a singleton: the file finder and the source window ask it.
static CWindow* _CreateSourceFiles(QWidget* pParent, const QString&) {
  return CSourceFilesWindow::GetInstance(pParent);
}

// The find dialogs' Find All fills the one find results window. It keeps nothing but the
// results of a Find All, which makes it, so it comes on first use.
static CWindow* _CreateFindResults(QWidget* pParent, const QString&) {
  return CFindResultsWindow::GetInstance(pParent);
}

static CWindow* _CreateFunctions(QWidget* pParent, const QString&) {
  return new CFunctionsWindow(pParent);
}

// Show.CallGraph reaches the call graph window through its ShowFunction slot.
static CWindow* _CreateCallGraph(QWidget* pParent, const QString&) {
  return new CCallGraphWindow(pParent);
}

// The locals and globals windows are singletons. The locals window reads the stop from the
// view and catches up with it in its first pass, so both come on first use.
static CWindow* _CreateLocals(QWidget* pParent, const QString&) {
  return CLocalsWindow::GetInstance(pParent);
}

static CWindow* _CreateGlobals(QWidget* pParent, const QString&) {
  return CGlobalsWindow::GetInstance(pParent);
}

// A register window takes its name, "Registers N", from its dock.
static CWindow* _CreateRegisters(QWidget* pParent, const QString& Name) {
  CRegisterWindow* pWindow = new CRegisterWindow(pParent);
  pWindow->SetName(Name);
  return pWindow;
}

// A memory window takes its name, "Memory N", from its dock.
static CWindow* _CreateMemory(QWidget* pParent, const QString&) {
  return new CMemoryWindow(pParent);
}

// The memory usage window is a singleton: the memory-map commands bring it up to date when it
// exists, Show.MemoryMap makes it. The map it shows is the main window's to reset.
static CWindow* _CreateMemoryUsage(QWidget* pParent, const QString&) {
  return CMemoryUsageWindow::GetInstance(pParent);
}

// The RTOS window keeps its dock's name, under which the per-user file knows it.
static CWindow* _CreateRTOS(QWidget* pParent, const QString& Name) {
  CRTOSWindow* pWindow = CRTOSWindow::Create(pParent);
  pWindow->setObjectName(Name);
  return pWindow;
}

static CWindow* _CreateSmartView(QWidget* pParent, const QString& Name) {
  return new CSmartViewWindow(pParent, Name);
}

static CWindow* _CreateWatch(QWidget* pParent, const QString& Name) {
  CWatchWindow* pWindow = new CWatchWindow(pParent);
  pWindow->SetName(Name);
  return pWindow;
}

// The project's record of a sampling frequency (the project's SaveSysVar); -1 without one.
static I32 _SaveSamplingSysVar(I32 Id, I64 Value) {
  CProject* pProject = CProject::GetInstance();
  return pProject != nullptr ? pProject->SaveSysVar(Id, Value) : (I32)-1;
}

// The sampling windows record their frequencies in the project, and the data sampling window's
// test is the symbol windows' can-sample test, made or not (the test reads no window).
static void _InstallSamplingHooks() {
  CPowerSamplingWindow::s_pfSaveSysVar = &_SaveSamplingSysVar;
  CDataSamplingWindow::s_pfSaveSysVar = &_SaveSamplingSysVar;
  CSymbolsWindow::SetCanSampleTest(&CDataSamplingWindow::CanSampleExpression);
}

// The power sampling window is a singleton: the timeline's power pane reads its model. It
// records its frequency in the project; its store size comes with the preferences.
static CWindow* _CreatePowerSampling(QWidget* pParent, const QString&) {
  _InstallSamplingHooks();
  return CPowerSamplingWindow::GetInstance(pParent);
}

// The data sampling window is a singleton: the timeline's data pane reads its models. It
// records its frequency in the project and is the symbol windows' can-sample test; its ring
// size comes with the preferences.
static CWindow* _CreateDataSampling(QWidget* pParent, const QString&) {
  _InstallSamplingHooks();
  return CDataSamplingWindow::GetInstance(pParent);
}

// The timeline window is a singleton: the code pane's navigation and the power sampling
// window reach it.
static CWindow* _CreateTimeline(QWidget* pParent, const QString&) {
  return CTimelineWindow::GetInstance(pParent);
}

// The terminal is a singleton: the semihosting service and the snapshot reach it. Its commands
// are served once it exists.
static CWindow* _CreateTerminal(QWidget* pParent, const QString&) {
  CTerminalWindow* pWindow = CTerminalWindow::GetInstance(pParent);
  TERMCMD_RegisterBodies();
  return pWindow;
}

// clang-format off
const WINDOW_ROW CMainWindowTables::aWindows[] = {
  ON_FIRST_USE(m_CallStackWindow, "dockWidgetCallStack", "Call Stack", "actionWindowShowCallStack", &_CreateCallStack),
  INSTANCE(KIND_REGISTERS),
  SINGLE_OF(m_SourceFilesWindow, "dockWidgetSrcFiles", "Source Files", "actionWindowShowSrcFiles", &_CreateSourceFiles),
  SINGLE_OF(m_DisassemblyWindow, "dockWidgetDisassembly", "Disassembly", "actionWindowShowDisassembly", &_CreateDisassembly),
  {ROW_SOURCE, &CMainWindow::m_SourceWindow, 0, "", "Source", "", nullptr, false, nullptr},
  SINGLE_OF(m_BreakpointWindow, "dockWidgetBreakpoints", "Break & Tracepoints", "actionWindowShowBreakpoints", &_CreateBreakpoints),
  INSTANCE(KIND_MEMORY),
  ON_FIRST_USE(m_GlobalsWindow, "dockWidgetGlobals", "Global Data", "actionWindowShowGlobalData", &_CreateGlobals),
  ON_FIRST_USE(m_LocalsWindow, "dockWidgetLocals", "Local Data", "actionWindowShowLocalData", &_CreateLocals),
  INSTANCE(KIND_WATCH),
  INSTANCE(KIND_SMART_VIEW),
  ON_FIRST_USE(m_FunctionsWindow, "dockWidgetFunctions", "Functions", "actionWindowShowFunctions", &_CreateFunctions),
  ON_FIRST_USE(m_CallGraphWindow, "dockWidgetCallGraph", "Call Graph", "actionWindowShowCallGraph", &_CreateCallGraph),
  ON_FIRST_USE(m_MemoryUsageWindow, "dockWidgetMemoryUsage", "Memory Usage", "actionWindowShowMemoryUsage", &_CreateMemoryUsage),
  ON_FIRST_USE(m_CodeProfileWindow, "dockWidgetCodeProfile", "Code Profile", "actionWindowShowCodeProfile", &_CreateCodeProfile),
  ON_FIRST_USE(m_InstTraceWindow, "dockWidgetInstrTrace", "Instruction Trace", "actionWindowShowInstTrace", &_CreateInstTrace),
  SINGLE_OF(m_TerminalWindow, "dockWidgetTerminal", "Terminal", "actionWindowShowTerminal", &_CreateTerminal),
  ON_FIRST_USE(m_DataSamplingWindow, "dockWidgetDataGraph", "Data Sampling", "actionWindowShowDataGraph", &_CreateDataSampling),
  ON_FIRST_USE(m_PowerSamplingWindow, "dockWidgetPowerGraph", "Power Sampling", "actionWindowShowPowerGraph", &_CreatePowerSampling),
  ON_FIRST_USE(m_TimelineWindow, "dockWidgetTimeline", "Timeline", "actionWindowShowTimeline", &_CreateTimeline),
  ON_FIRST_USE_AS(m_FindResultsWindow, "dockWidgetFindResults", "Find Results", "actionWindowShowFindResults", &_CreateFindResults, "FindResultsWindow"),
  SINGLE_OF(m_ConsoleWindow, "dockWidgetConsole", "Console", "actionWindowShowConsole", &_CreateConsole),
  SINGLE_OF(m_RTOSWindow, "dockWidgetOS", "RTOS", "actionWindowShowOS", &_CreateRTOS),
};
const int CMainWindowTables::NUM_WINDOWS = sizeof(aWindows) / sizeof(aWindows[0]);

const INSTANCE_KIND_ROW CMainWindowTables::aKinds[] = {
  {"Registers", Qt::RightDockWidgetArea, true, true, nullptr, &_CreateRegisters},
  {"Memory", Qt::BottomDockWidgetArea, false, true, &CMainWindow::m_ActiveMemoryWindow, &_CreateMemory},
  {"Watched Data", Qt::LeftDockWidgetArea, true, true, &CMainWindow::m_ActiveWatchWindow, &_CreateWatch},
  {"SmartView", Qt::LeftDockWidgetArea, true, false, &CMainWindow::m_ActiveSmartViewWindow, &_CreateSmartView},
};
// clang-format on
static_assert(sizeof(CMainWindowTables::aKinds) / sizeof(CMainWindowTables::aKinds[0]) == 4,
              "one row per INSTANCE_KIND");

#undef SINGLE_OF
#undef ON_FIRST_USE
#undef ON_FIRST_USE_AS
#undef INSTANCE

namespace {

// The data and power sampling show actions take their texts from here, not from the form.
struct SHOW_ACTION_TEXT {
  const char* sAction;
  const char* sText;
  const char* sToolTip;
  const char* sStatusTip;
};
const SHOW_ACTION_TEXT _aShowTexts[] = {
    {"actionWindowShowDataGraph", "Data Sam&pling", "Data Sampling", "Show Data Sampling Window"},
    {"actionWindowShowPowerGraph", "Power S&ampling", "Power Sampling",
     "Show Power Sampling Window"},
};

// The title doubles "&" so that the tab shows it; the object name keeps one.
void _NameDock(CDockWindow* pDock, const char* sName) {
  pDock->setObjectName(sName);
  pDock->setWindowTitle(QString(sName).replace("&", "&&"));
}

} // namespace

// Sees a dock whose window is made on first use being shown (by the user, a layout restore or
// a command) and has the window made before the dock appears.
class CPendingDockFilter : public QObject {
public:
  explicit CPendingDockFilter(CMainWindow* pMain) : QObject(pMain), m_pMain(pMain) {}
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::ShowToParent) m_pMain->_OnPendingDockShown(pWatched);
    return false;
  }

private:
  CMainWindow* m_pMain;
};

void CMainWindow::_CreateDebugWindows() {
  m_Windows.append(this);
  m_ToolBars = findChildren<QToolBar*>();
  m_Docks = findChildren<CDockWindow*>();
  for (int i = 0; i < CMainWindowTables::NUM_WINDOWS; i++) {
    const WINDOW_ROW& Row = CMainWindowTables::aWindows[i];
    switch (Row.Kind) {
    case ROW_SINGLE:
      _CreateSingleWindow(i);
      break;
    case ROW_INSTANCE:
      _AddInstance((INSTANCE_KIND)Row.InstanceKind);
      break;
    case ROW_SOURCE: {
      CSourceWindow* pWindow = CSourceWindow::GetInstance(this);
      // A hovered register name shows the first register window's tool tip.
      CSourceWindow::SetRegisterToolTipFunc([](const QString& Name, int DelayMs) {
        CMainWindow* pMain = CMainWindow::GetIfCreated();
        auto* pRegs = qobject_cast<CRegisterWindow*>(pMain != nullptr ? pMain->GetRegisterWindow(0)
                                                                      : nullptr);
        return pRegs != nullptr && pRegs->ShowRegisterToolTip(Name, DelayMs);
      });
      // The entries of the PC line and of the documents follow the source window's stops.
      CSourceWindow::SetStateFunc([] {
        if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->UpdateSourceStateActions();
      });
      // The save actions follow the documents' unsaved state.
      connect(pWindow->GetEditor(), &CSourceEditor::DocumentStateChanged, this,
              &CMainWindow::OnDocStateChanged, Qt::UniqueConnection);
      this->*Row.pField = pWindow;
      setCentralWidget(pWindow);
      m_Windows.append(pWindow);
      break;
    }
    }
  }
  m_WindowActions.insert(m_Ui.Action("actionWindowShowYelkinCtrlPanel"), nullptr);
  ApplyGUIFontsToDebugWindows();
  ApplyUserPreferencesToDebugWindows();
  m_DebugWindowsCreated = true;
}

void CMainWindow::_CreateSingleWindow(int i) {
  const WINDOW_ROW& Row = CMainWindowTables::aWindows[i];
  CDockWindow* pDock = m_Ui.Dock(Row.sDock);
  const bool Later = Row.OnFirstUse && pDock != nullptr && this->*Row.pField == nullptr;
  CWindow* pWindow = Later ? nullptr : _PlaceSingleWindow(i);
  QAction* pShow = m_Ui.Action(Row.sShowAction);
  for (const SHOW_ACTION_TEXT& Text : _aShowTexts) {
    if (pShow == nullptr || pShow->objectName() != Text.sAction) continue;
    pShow->setText(Text.sText);
    pShow->setToolTip(Text.sToolTip);
    pShow->setStatusTip(Text.sStatusTip);
  }
  if (pDock != nullptr) {
    pDock->hide();
    _NameDock(pDock, Row.sName);
  }
  if (Later) {
    // The dock keeps the window's place in the layout and the menus until it comes.
    if (m_PendingDockFilter == nullptr) m_PendingDockFilter = new CPendingDockFilter(this);
    pDock->installEventFilter(m_PendingDockFilter);
    m_PendingRows.append(i);
    if (Row.pField == &CMainWindow::m_CodeProfileWindow)
      CMainWindowTables::ServeCodeProfileCommands(this, pDock);
    if (Row.pField == &CMainWindow::m_FindResultsWindow) CMainWindowTables::ServeFindResults();
    if (Row.pField == &CMainWindow::m_InstTraceWindow) CMainWindowTables::ServeInstTrace(this);
    if (Row.pField == &CMainWindow::m_DataSamplingWindow)
      CMainWindowTables::ServeTimeline(this, pDock);
  }
  if (pShow != nullptr) m_WindowActions.insert(pShow, pWindow);
  m_Windows.append(pWindow);
}

CWindow* CMainWindow::_PlaceSingleWindow(int i) {
  const WINDOW_ROW& Row = CMainWindowTables::aWindows[i];
  CDockWindow* pDock = m_Ui.Dock(Row.sDock);
  CWindow* pWindow = this->*Row.pField;
  if (pWindow == nullptr && pDock != nullptr) {
    pWindow = Row.pfCreate(pDock, Row.sName);
  }
  this->*Row.pField = pWindow;
  if (pDock != nullptr && pWindow != nullptr) {
    delete pDock->widget(); // the form's empty contents
    pDock->setWidget(pWindow);
    pDock->setFocusProxy(pWindow);
  }
  return pWindow;
}

CWindow* CMainWindow::GetDebugWindow(CWindow* CMainWindow::*pField) {
  if (pField == &CMainWindow::m_DataSamplingWindow ||
      pField == &CMainWindow::m_PowerSamplingWindow || pField == &CMainWindow::m_TimelineWindow)
    MakeTimelineWindows();
  else
    _MakePendingWindow(pField);
  return this->*pField;
}

void CMainWindow::MakeTimelineWindows() {
  // In this order: the timeline takes the sampling windows when it is made.
  _MakePendingWindow(&CMainWindow::m_DataSamplingWindow);
  _MakePendingWindow(&CMainWindow::m_PowerSamplingWindow);
  _MakePendingWindow(&CMainWindow::m_TimelineWindow);
}

void CMainWindow::_MakePendingWindow(CWindow* CMainWindow::*pField) {
  for (int k = 0; k < m_PendingRows.size(); k++) {
    const int i = m_PendingRows[k];
    const WINDOW_ROW& Row = CMainWindowTables::aWindows[i];
    if (Row.pField != pField) continue;
    CWindow* pWindow = _PlaceSingleWindow(i);
    // The dock keeps the names the table gives it, whatever the window called it.
    if (CDockWindow* pDock = m_Ui.Dock(Row.sDock)) {
      pDock->removeEventFilter(m_PendingDockFilter);
      _NameDock(pDock, Row.sName);
    }
    // The window takes the null entry that held its place: the k-th null of the list.
    int Nulls = 0;
    int At = -1;
    for (int n = 0; n < m_Windows.size() && At < 0; n++) {
      if (m_Windows[n] == nullptr && Nulls++ == k) At = n;
    }
    if (At >= 0)
      m_Windows[At] = pWindow;
    else
      m_Windows.append(pWindow);
    m_PendingRows.removeAt(k);
    if (QAction* pShow = m_Ui.Action(Row.sShowAction)) m_WindowActions.insert(pShow, pWindow);
    _JoinLateWindow(pWindow);
    break;
  }
}

// What the window would have learnt had it been made at start-up: the fonts, the program and
// its language, the console's echo, the connections and the saved header state.
void CMainWindow::_JoinLateWindow(CWindow* pWindow) {
  if (pWindow == nullptr) return;
  LOG_FileOnly(QStringLiteral("Created window %1 on first use").arg(pWindow->GetName()));
  ApplyGUIFontsToDebugWindow(pWindow);
  if (ELF_IsOpen()) pWindow->SetSrcLanguage((ELF_SRC_LANG)ELF_GetSrcLang());
  const QString ProgramFile = GetProgramFilePath();
  if (!ProgramFile.isEmpty()) pWindow->OnProgramFileOpened(ProgramFile);
  _ConnectCommandListeners(pWindow);
  _ApplyUserPreferencesToWindow(pWindow);
  if (!_GuiInitComplete) return; // joins the others when the main window is first shown
  _ConnectWindow(pWindow, false);
  pWindow->OnGuiInitComplete();
  _RestoreTableHeaderState(pWindow);
  for (const HEARD_EDIT& Edit : m_HeardEdits) {
    if (Edit.IsPreference)
      pWindow->SetPreference(Edit.Id, Edit.Value);
    else
      pWindow->OnSysVarChanged(Edit.Id, Edit.Value);
  }
  if (m_PendingRows.isEmpty()) m_HeardEdits.clear();
}

// Kept only while a window is still to be made.
void CMainWindow::_NoteHeardEdit(bool IsPreference, int Id, I64 Value) {
  if (m_PendingRows.isEmpty()) return;
  m_HeardEdits.removeIf(
      [&](const HEARD_EDIT& Edit) { return Edit.IsPreference == IsPreference && Edit.Id == Id; });
  m_HeardEdits.append(HEARD_EDIT{IsPreference, Id, Value});
}

void CMainWindow::_UpdateUnmadeWindow(int k) {
  if (k < 0 || k >= m_PendingRows.size()) return;
  // The trace window's Update is a stop for the view's trace reads.
  if (CMainWindowTables::aWindows[m_PendingRows[k]].pField == &CMainWindow::m_InstTraceWindow)
    CInstTraceWindow::NoteStop();
}

void CMainWindow::_CreateWindowsNamed(const QString& Text, bool All) {
  const QString Name = CWindow::ResolveAliasName(StrConv::RemoveQuotes(Text));
  // A window with a name of its own answers to that name only, made or not.
  CMainWindowTables::CreatePending(this, [&](const WINDOW_ROW& Row) {
    return All || Name == QLatin1String(Row.sOwnName != nullptr ? Row.sOwnName : Row.sName);
  });
}

// The table headers of the sampling windows, by the names of their lines.
static const char* const _asSamplingHeaders[] = {"Power Sampling", "Data Sampling Setup",
                                                 "Data Sampling Table"};

void CMainWindow::_CreateWindowsOfUserFile(const CUserFile& File) {
  for (int N = 0; N < File.GetLineCount() && !m_PendingRows.isEmpty(); ++N) {
    const QString Line = File.GetLine(N);
    if (Line.startsWith(QLatin1String("OpenWindow")))
      _CreateWindowsNamed(File.GetLineValue(N, "OpenWindow"));
    // The data sampling window's expressions and the sampling tables' headers are read by the
    // windows: the file makes them.
    bool Sampling = Line.startsWith(QLatin1String("GraphedExpression"));
    if (Line.startsWith(QLatin1String("TableHeader"))) {
      const QString Name = StrConv::RemoveQuotes(File.GetLineValue(N, "TableHeader"));
      for (const char* sName : _asSamplingHeaders)
        Sampling = Sampling || Name == QLatin1String(sName);
    }
    if (Sampling) MakeTimelineWindows();
  }
}

void CMainWindow::_OnPendingDockShown(QObject* pDock) {
  CMainWindowTables::CreatePending(
      this, [&](const WINDOW_ROW& Row) { return m_Ui.Dock(Row.sDock) == pDock; });
}

void CMainWindow::_CreateWindowOfAction(QAction* pAction) {
  if (pAction == nullptr) return;
  CMainWindowTables::CreatePending(
      this, [&](const WINDOW_ROW& Row) { return m_Ui.Action(Row.sShowAction) == pAction; });
}

QList<CWindow*>& CMainWindow::_GetInstances(INSTANCE_KIND Kind) {
  switch (Kind) {
  case KIND_REGISTERS:
    return m_RegisterWindows;
  case KIND_MEMORY:
    return m_MemoryWindows;
  case KIND_WATCH:
    return m_WatchWindows;
  case KIND_SMART_VIEW:
    break;
  }
  return m_SmartViewWindows;
}

int* CMainWindow::_GetActiveIndex(INSTANCE_KIND Kind) {
  int CMainWindow::*pActive = CMainWindowTables::aKinds[Kind].pActive;
  return pActive != nullptr ? &(this->*pActive) : nullptr;
}

void CMainWindow::_AddInstance(INSTANCE_KIND Kind) {
  const INSTANCE_KIND_ROW& Row = CMainWindowTables::aKinds[Kind];
  QList<CWindow*>& aList = _GetInstances(Kind);
  CDockWindow* pDock = new CDockWindow(m_Ui.Dock("dockWidgetConsole"), Qt::SubWindow);
  // The title style a shown dock takes, set before the window is built into the dock: its
  // first show does not polish every widget of the window again.
  pDock->SetFocusStyle(false);
  const QString Name = QString("%1 %2").arg(Row.sBaseName).arg(aList.size() + 1);
  pDock->setObjectName(Name);
  addDockWidget(Row.Area, pDock);
  CWindow* pWindow = Row.pfCreate(pDock, Name);
  if (Row.CallInit) pWindow->Init();
  if (m_DebugWindowsCreated) _ApplyUserPreferencesToWindow(pWindow);
  aList.append(pWindow);
  m_Windows.append(pWindow);
  pDock->setWidget(pWindow);
  pDock->setFocusProxy(pWindow);
  pDock->hide();
  if (Row.DockNamedFromWindow) {
    pDock->setObjectName(pWindow->GetName());
    pDock->setWindowTitle(pWindow->GetDisplayName());
  } else {
    pDock->setObjectName(Name);
    pDock->setWindowTitle(Name);
  }
  m_Docks.append(pDock);
  // Instances made before the main window was first shown are connected with all windows
  // then; a later one is connected both ways at once.
  if (_GuiInitComplete) {
    _ConnectWindow(pWindow, false);
    pWindow->OnGuiInitComplete();
  }
}

void CMainWindow::_RemoveInstance(INSTANCE_KIND Kind, CWindow* pWindow) {
  const INSTANCE_KIND_ROW& Row = CMainWindowTables::aKinds[Kind];
  QList<CWindow*>& aList = _GetInstances(Kind);
  if (pWindow == nullptr || !aList.contains(pWindow)) return;
  int* pActive = _GetActiveIndex(Kind);
  if (aList.size() == 1) {
    if (pActive != nullptr) *pActive = 0;
    return;
  }
  if (m_LastFocusWidget != nullptr && pWindow->isAncestorOf(m_LastFocusWidget)) {
    m_LastFocusWidget = nullptr;
  }
  if (m_LastFocusWindow == pWindow) m_LastFocusWindow = nullptr;
  if (m_LastStatusWindow == pWindow) m_LastStatusWindow = nullptr;
  if (m_ClickedDock != nullptr && m_ClickedDock == pWindow->GetDock()) m_ClickedDock = nullptr;
  aList.removeOne(pWindow);
  m_Windows.removeOne(pWindow);
  // The View action and the View sub-menu's entries of the instance.
  for (QAction* pKey : m_WindowActions.keys(pWindow))
    m_WindowActions.remove(pKey);
  if (CDockWindow* pDock = pWindow->GetDock()) {
    m_Docks.removeOne(pDock);
    removeDockWidget(pDock);
    delete pDock;
  }
  for (int i = 0; i < aList.size(); i++) {
    aList[i]->SetName(QString("%1 %2").arg(Row.sBaseName).arg(i + 1));
    if (CDockWindow* pDock = aList[i]->GetDock()) pDock->setWindowTitle(aList[i]->GetDisplayName());
  }
  // The active index must name an instance that is still there.
  if (pActive != nullptr && *pActive >= aList.size()) *pActive = 0;
}

const char* CMainWindow::_GetInstanceBaseName(INSTANCE_KIND Kind) {
  return CMainWindowTables::aKinds[Kind].sBaseName;
}
