// The main window as switchboard: the connections made at construction (_ConnectSignals), the
// wiring of every debug window with the broadcasts and with each other's selections
// (_ConnectWindow, _ConnectAllWindows), and the slots of the main window whose bodies are
// part of that wiring.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMetaMethod>
#include <QToolButton>
#include <QUrl>
#include <vector>

#include "app/exportcmd.h"
#include "app/filecmd.h"
#include "app/snapshotcmd.h"
#include "app/findcmd.h"
#include "app/CMainWindow.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/instcache.h"
#include "device/targettogui.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/srcfiles/CSourceFilesWindow.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/widgets/syntax.h"
#include "core/appinfo.h"
#include "device/regmap.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/symbols/CQuickWatchDialog.h"
#include "gui/windows/symbols/windowcmd.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/cmdbody.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

bool _GuiInitialized = false; // the windows are wired with each other (process-wide)

enum : I32 { DEVICE_PARAM_TIF_SPEED = 6 }; // configuration parameter of the interface speed

// Actions whose slot is not named after the action. Columns: object name, slot name part
// between "OnAction" and "Triggered".
// clang-format off
#define CMAINWINDOW_SLOT_EXCEPTIONS(X) \
  X("actionDebugExec",                 "ExecCmd") \
  X("actionDebugExecAddCommandOnOpen", "ExecAddCommandOnOpen") \
  X("actionDebugResetHalt",            "DebugReset") \
  X("actionDebugResetRun",             "DebugReset") \
  X("actionDebugResetBreakAtSymbol",   "DebugReset") \
  X("actionDebugDownloadReset",        "DebugStart") \
  X("actionDebugAttach",               "DebugStart") \
  X("actionDebugAttachHalt",           "DebugStart") \
  X("actionExportTraceDlg",            "ExportTraceDialog") \
  X("actionExportCodeProfileDlg",      "ExportCodeProfileDialog") \
  X("actionExportDasmDlg",             "ExportDasmDialog") \
  X("actionExportPowerGraphsDlg",      "ExportPowerGraphsDialog") \
  X("actionExportDataGraphsDlg",       "ExportDataGraphsDialog") \
  X("actionHelpManual",                "HelpUserGuide") \
  X("actionSetHostInterface",          "SetHostIF") \
  X("actionSetTargetInterface",        "SetTargetIF") \
  X("actionProjAddQBXSearchRange",     "AddQBXSearchRange") \
  X("actionShowPointerValueSrc",       "ShowPtrValueSrc") \
  X("actionShowPointerValueDasm",      "ShowPtrValueDasm") \
  X("actionShowPointerValueData",      "ShowPtrValueData") \
  X("actionTargetSetAccessWidth",      "SetAccessWidth") \
  X("actionTargetPowerOn",             "TargetPower") \
  X("actionWindowNewMemoryWindow",     "NewMemoryWindow") \
  X("actionWindowNewRegistersWindow",  "NewRegisterWindow") \
  X("actionWindowNewWatchWindow",      "NewWatchWindow") \
  X("actionWindowNewSmartViewWindow",  "NewSmartViewWindow")
// clang-format on

struct SLOT_EXCEPTION {
  const char* sAction; // object name
  const char* sSlot;   // slot name part
};
#define CMAINWINDOW_EXCEPTION_ROW(Action, Slot) {Action, Slot},
const SLOT_EXCEPTION _aSlotExceptions[] = {CMAINWINDOW_SLOT_EXCEPTIONS(CMAINWINDOW_EXCEPTION_ROW)};
#undef CMAINWINDOW_EXCEPTION_ROW

// The selection signals that every window sends to every window. Columns: signal, slot.
struct SELECTION_ROW {
  const char* sSignal;
  const char* sSlot;
};
const SELECTION_ROW _aSelection[] = {
    {SIGNAL(InstSelected(U64)), SLOT(OnInstSelected(U64))},
    {SIGNAL(BacktraceSelectionChanged(I64)), SLOT(OnBacktraceSelectionChanged(I64))},
    {SIGNAL(SrcLocSelected(CSrcLoc, int)), SLOT(OnSrcLocSelected(CSrcLoc, int))},
    {SIGNAL(TimeSelected(I64)), SLOT(OnTimeSelected(I64))},
    {SIGNAL(SymbolSelected(U64)), SLOT(OnSymbolSelected(U64))},
    {SIGNAL(FuncSelected(ELF_SYM_HANDLE)), SLOT(OnFuncSelected(ELF_SYM_HANDLE))},
    {SIGNAL(BacktraceSelected(I64)), SLOT(OnBacktraceSelected(I64))},
    {SIGNAL(TimeReferencesChanged()), SLOT(OnTimeReferencesChanged())},
};

// The main window's broadcasts that reach a window's slot. Columns: signal, slot.
const SELECTION_ROW _aBroadcasts[] = {
    {SIGNAL(PluginLoaded(QString, PLUGIN_TYPES)), SLOT(OnPluginLoaded(QString, PLUGIN_TYPES))},
    {SIGNAL(PluginUnloaded(QString, PLUGIN_TYPES)), SLOT(OnPluginUnloaded(QString, PLUGIN_TYPES))},
    {SIGNAL(PluginReconfigured(QString, PLUGIN_TYPES)),
     SLOT(OnPluginReconfigured(QString, PLUGIN_TYPES))},
    {SIGNAL(DebugSnapshotLoaded()), SLOT(OnDebugSnapshotLoaded())},
    {SIGNAL(InstCacheUpdated()), SLOT(OnInstCacheUpdated())},
    {SIGNAL(StartupComplete(U64)), SLOT(OnStartupComplete(U64))},
    {SIGNAL(RunToSymbolDone(U64)), SLOT(OnRunToSymbolDone(U64))},
};

// The selection rows' signals and slots, declared by the window base class, looked up once:
// every pair of windows is connected through them, so names are not resolved per connection.
struct SELECTION_METHODS {
  QMetaMethod Signal;
  QMetaMethod Slot;
};
const std::vector<SELECTION_METHODS>& _SelectionMethods() {
  static const std::vector<SELECTION_METHODS> s_aMethods = [] {
    const QMetaObject& Mo = CWindow::staticMetaObject;
    auto Method = [&Mo](const char* sText) {
      return Mo.method(Mo.indexOfMethod(QMetaObject::normalizedSignature(sText + 1).constData()));
    };
    std::vector<SELECTION_METHODS> a;
    for (const SELECTION_ROW& Row : _aSelection)
      a.push_back({Method(Row.sSignal), Method(Row.sSlot)});
    return a;
  }();
  return s_aMethods;
}

// Whether an object has the method of a SIGNAL()/SLOT() text.
bool _HasMethod(const QObject* pObject, const char* sMethod) {
  if (pObject == nullptr) return false;
  const QByteArray Signature = QMetaObject::normalizedSignature(sMethod + 1);
  return pObject->metaObject()->indexOfMethod(Signature.constData()) >= 0;
}

// The system-variable and instruction-cache notices become broadcasts of the main window.
void _OnSysVarEdited(I32 Id, I64 Value) {
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) emit pMain->SysVarEdited(Id, Value);
}

void _OnPreferenceEdited(I32 Id, I64 Value) {
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) emit pMain->UserPreferenceEdited(Id, Value);
}

// Instruction counts cached before the analysis grew would read the old instructions.
void _OnInstCacheUpdated() {
  CODE_ResetCaches();
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) emit pMain->InstCacheUpdated();
}

} // namespace

QByteArray CMainWindow::GetActionSlot(const QString& ObjectName) {
  if (!ObjectName.startsWith(QLatin1String("action"))) return QByteArray();
  // The Window.Show actions of the windows share one slot, which finds the window.
  if (ObjectName.startsWith(QLatin1String("actionWindowShow")) &&
      ObjectName != QLatin1String("actionWindowShow") &&
      ObjectName != QLatin1String("actionWindowShowFullScreen")) {
    return QByteArray("OnActionViewWindowTriggered()");
  }
  QString Name = ObjectName.mid(6);
  for (const SLOT_EXCEPTION& Row : _aSlotExceptions) {
    if (ObjectName == QLatin1String(Row.sAction)) Name = QLatin1String(Row.sSlot);
  }
  if (Name.startsWith(QLatin1String("Proj")) && !Name.startsWith(QLatin1String("Project"))) {
    Name = QLatin1String("Project") + Name.mid(4);
  }
  return QByteArray("OnAction") + Name.toLatin1() + QByteArray("Triggered()");
}

bool CMainWindow::IsGuiInitialized() {
  return _GuiInitialized;
}

bool CMainWindow::_ConnectIfPresent(QObject* pSender, const char* sSignal, QObject* pReceiver,
                                    const char* sSlot) {
  if (!_HasMethod(pSender, sSignal) || !_HasMethod(pReceiver, sSlot)) return false;
  return ConnectAction(pSender, sSignal, pReceiver, sSlot);
}

namespace {

// Shows a window that a window command found closed.
void _ShowWindowForCommand(CWindow* pWindow, bool Focus) {
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->ShowDebugWindow(pWindow, Focus);
}

} // namespace

namespace {

const int _STOP_READY_MS = 5000; // longest wait for a stop's unwind before an export

// An export right after a stop writes that stop's rows: the windows hear of every event the
// device has reported, the halt that may still be on its way included, and a halted target's
// stack is whole, before they are read.
void _HearTheStop(const QList<CWindow*>& Windows) {
  TargetToGUI_DrainEvents();
  CDevice* pDevice = CDevice::GetIfCreated();
  CViewData* pView = CViewData::GetIfCreated();
  if (pDevice == nullptr || pView == nullptr || !pDevice->IsConnected() || !pDevice->IsHalted())
    return;
  TargetToGUI_WaitFor([pView] { return !pView->IsStopAwaited() && pView->IsStopReady(); },
                      _STOP_READY_MS, TARGETTOGUI_BATCH);
  // A debug window that passed the halt over (hidden then) takes it now; the main window's own
  // refresh is not a window's reading.
  for (CWindow* pWindow : Windows)
    if (pWindow != nullptr && pWindow != CMainWindow::GetIfCreated()) pWindow->CatchUpWithStop();
}

} // namespace

// The bodies of the commands that the debug windows serve.
void CMainWindow::_RegisterCommandBodies() {
  _ConnectProjectHandling();
  _RegisterMemMapCommandBodies();
  _ConnectTargetCommands();
  using WINDOWCMD_FUNC = int (*)(const WINDOWCMD_HOST&);
  const struct {
    const char* sCommand;
    WINDOWCMD_FUNC pfBody;
  } aBodies[] = {
      {"Window.Add", WINDOWCMD_Add},
      {"Window.Insert", WINDOWCMD_Insert},
      {"Window.Remove", WINDOWCMD_Remove},
      {"Window.ExpandAll", WINDOWCMD_ExpandAll},
      {"Window.CollapseAll", WINDOWCMD_CollapseAll},
      {"Window.Clear", WINDOWCMD_Clear},
      {"Window.SetDisplayFormat", WINDOWCMD_SetDisplayFormat},
      {"Window.Export", WINDOWCMD_Export},
      {"Edit.DisplayFormat", WINDOWCMD_DisplayFormat},
  };
  FINDCMD_Install(this);
  FILECMD_RegisterBodies();
  EXPORTCMD_RegisterBodies();
  CCodeProfileWindow::RegisterExportCommands(); // served before the window is made
  // The profile report names the project, its program file and the sources as found.
  CCodeProfileWindow::s_pfProjectProgramFile = [] {
    CProject* pProject = CProject::GetInstance();
    return pProject != nullptr ? pProject->GetProgramFile() : QString();
  };
  CCodeProfileWindow::s_pfProjectFilePath = [] {
    CProject* pProject = CProject::GetInstance();
    return pProject != nullptr ? pProject->GetFilePath() : QString();
  };
  CCodeProfileWindow::s_pfResolvedSourcePath = [](U32 FileNo) {
    CSourceFilesWindow* pFiles = CSourceFilesWindow::GetIfCreated();
    return pFiles != nullptr ? pFiles->FindFile(FileNo).FilePath : QString();
  };
  SNAPSHOTCMD_RegisterBodies();
  for (const QString& Name : CBreakpointWindow::GetBreakCommandNames())
    CMDBODY_RegisterByName(qPrintable(Name), CBreakpointWindow::RunBreakCommand);
  for (const auto& Body : aBodies) {
    WINDOWCMD_FUNC pfBody = Body.pfBody;
    // The main window is looked up at each run: a body outlives the window it was made by.
    CMDBODY_RegisterByName(Body.sCommand, [pfBody](I32 Id) {
      CMainWindow* pMain = CMainWindow::GetIfCreated();
      if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
      pMain->_CreateWindowsNamed(ACTION_GetArgs(Id).value(0)); // a window named is made first
      if (pfBody == WINDOWCMD_Export) _HearTheStop(pMain->m_Windows);
      pfBody(WINDOWCMD_HOST{pMain, pMain->m_Windows, _ShowWindowForCommand});
    });
  }
  // The watched-item commands act on the active watch window first.
  using WATCHCMD_FUNC = int (*)(const WINDOWCMD_HOST&, CWindow*);
  const std::pair<const char*, WATCHCMD_FUNC> aWatchBodies[] = {
      {"Edit.RefreshRate", WINDOWCMD_RefreshRate}, {"Edit.MemZone", WINDOWCMD_MemZone}};
  for (const auto& Body : aWatchBodies) {
    WATCHCMD_FUNC pfBody = Body.second;
    CMDBODY_RegisterByName(Body.first, [pfBody](I32 Id) {
      CMainWindow* pMain = CMainWindow::GetIfCreated();
      if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
      pMain->_CreateWindowsNamed(ACTION_GetArgs(Id).value(0));
      pfBody(WINDOWCMD_HOST{pMain, pMain->m_Windows, _ShowWindowForCommand},
             pMain->GetActiveWatchWindow());
    });
  }
  CMDBODY_RegisterByName("Watch.Quick", [](I32 Id) {
    CMainWindow* pMain = CMainWindow::GetIfCreated();
    if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
    CQuickWatchDialog::RunCommand(Id, pMain);
  });
  _InstallQuickFind();
  _InstallRegisterHost();
  _RegisterWindowCommandBodies();
  _RegisterUtilCommandBodies();
  _RegisterConfigCommandBodies();
  _RegisterShowCommandBodies();
  _RegisterEditCommandBodies();
}

void CMainWindow::_ConnectSignals() {
  _RegisterCommandBodies();
  // The application's event filter and the timers are in place from the construction on.
  connect(qApp, &QGuiApplication::screenAdded, this, &CMainWindow::OnScreenCountChanged);
  connect(qApp, &QGuiApplication::screenRemoved, this, &CMainWindow::OnScreenCountChanged);
  _ConnectActions();
  CProject* pProject = CProject::GetInstance();
  ConnectAction(pProject, SIGNAL(ModifiedChanged(bool)), this,
                SLOT(OnProjectModifiedChanged(bool)));
  ConnectAction(pProject, SIGNAL(AboutToClose(QString)), this,
                SLOT(OnProjectAboutToClose(QString)));
  // Each of these is wired once both ends exist.
  // Their reset of the execution counters asks, then resets the profile with or without the
  // code profile window.
  if (auto* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow))
    connect(pSource, &CSourceWindow::ResetExecCounters, this,
            &CCodeProfileWindow::AskAndResetProfile);
  if (auto* pDasm = qobject_cast<CDisassemblyWindow*>(m_DisassemblyWindow))
    connect(pDasm, &CDisassemblyWindow::ResetExecCounters, this,
            &CCodeProfileWindow::AskAndResetProfile);
  CFileFinder* pFinder = CFileFinder::GetInstance();
  _ConnectIfPresent(pFinder, SIGNAL(SrcFilePathResolved(QString, QString)), this,
                    SLOT(OnSrcFileLocated(QString, QString)));
  _ConnectIfPresent(pFinder, SIGNAL(SrcFileResStatsChanged()), this,
                    SLOT(OnFilePathResolutionStatsChanged()));
  _ConnectIfPresent(m_SourceWindow, SIGNAL(DocumentStateChanged(U32, bool)), this,
                    SLOT(OnDocStateChanged(U32, bool)));
  _ConnectIfPresent(m_SourceWindow, SIGNAL(DocumentSaved(QString)), this,
                    SLOT(OnDocSaved(QString)));
  // A project file written by the settings writers shows its new text where it is open.
  _ConnectIfPresent(pProject, SIGNAL(Saved(QString)), m_SourceWindow,
                    SLOT(OnProjectFileSaved(QString)));
  connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWindow::OnAppAboutToQuit);
  _ConnectCommandListeners();
  connect(this, &CMainWindow::DeviceConnectionLostSignalled, this,
          &CMainWindow::OnDeviceConnectionLostSignalled, Qt::QueuedConnection);
  _InstallCallbacks();
}

// The window's slots are looked up by signature once: a connection by slot text searches every
// method of this class, hundreds of them, for each action. As in that search, a slot of the
// class itself comes before a base class's slot of the same signature.
void CMainWindow::_ConnectActions() {
  QHash<QByteArray, QMetaMethod> Slots;
  const QMetaObject* pMeta = metaObject();
  for (int i = 0; i < pMeta->methodCount(); i++) {
    const QMetaMethod Method = pMeta->method(i);
    if (Method.methodType() == QMetaMethod::Slot) Slots.insert(Method.methodSignature(), Method);
  }
  QList<QAction*> aActions = m_Ui.GetActions();
  aActions << m_Ui.menuReset->menuAction() << m_Ui.menuConnect->menuAction();
  for (QAction* pAction : aActions) {
    const QByteArray Name = GetActionSlot(pAction->objectName());
    const auto It = Slots.constFind(Name);
    if (It != Slots.constEnd()) {
      ConnectActionSlot(pAction, this, *It);
      continue;
    }
    const QByteArray Slot = QByteArray::number(QSLOT_CODE) + Name; // Qt says what is missing
    ConnectAction(pAction, SIGNAL(triggered()), this, Slot.constData());
  }
  ConnectAction(m_ResetPanel.pButton, SIGNAL(pressed()), this, SLOT(OnActionDebugResetTriggered()));
  ConnectAction(m_ConnectPanel.pButton, SIGNAL(pressed()), this,
                SLOT(OnActionDebugStartTriggered()));
}

void CMainWindow::_ConnectCommandListeners(CWindow* pOnly) {
  CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(m_ConsoleWindow);
  if (pConsole == nullptr) return;
  auto First = [](const QList<CWindow*>& aList) { return aList.isEmpty() ? nullptr : aList[0]; };
  const QList<CWindow*> aListeners = {this,
                                      m_BreakpointWindow,
                                      m_TerminalWindow,
                                      m_CallStackWindow,
                                      First(m_RegisterWindows),
                                      First(m_MemoryWindows),
                                      First(m_WatchWindows),
                                      First(m_SmartViewWindows),
                                      m_DisassemblyWindow,
                                      m_GlobalsWindow,
                                      m_LocalsWindow,
                                      m_InstTraceWindow,
                                      m_CallGraphWindow,
                                      m_SourceWindow,
                                      m_SourceFilesWindow,
                                      m_FindResultsWindow,
                                      m_CodeProfileWindow,
                                      m_DataSamplingWindow,
                                      m_PowerSamplingWindow,
                                      m_RTOSWindow};
  for (CWindow* pWindow : aListeners) {
    if (pOnly == nullptr || pWindow == pOnly) pConsole->AddCommandListener(pWindow);
  }
}

namespace {

// Lines inserted or removed in a source document move its breakpoints.
void _ShiftSrcLocBPs(const CSrcLoc& EditLoc, int LineDelta) {
  if (CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated())
    pBPs->ShiftSrcLocBPs(EditLoc, LineDelta);
}

// The path under which the Source Files window found a file; the file finder asks it.
QString _SrcRecordPath(U32 FileNo) {
  return CSourceFilesWindow::GetInstance()->FindFile(FileNo).FilePath;
}

// A file the user located in the source window stays found when the project opens again: the
// path substitute of the folders (for the other files built there) and the file's alias (for
// a bare name, which no folder substitute reaches) become lines of the project, as they are in
// the file finder; the Source Files window shows the file from its new place at once.
void _KeepLocatedFile(const QString& Missing, const QString& Found, const QString& From,
                      const QString& To) {
  QStringList Lines;
  if (!From.isEmpty())
    CProject::AppendCommand(QStringLiteral("Project.AddPathSubstitute"), From, To, Lines);
  CProject::AppendCommand(QStringLiteral("Project.AddFileAlias"), Missing, Found, Lines);
  CProject* pProject = CProject::GetInstance();
  const QString Path = pProject->GetFilePath();
  // The same line again replaces itself; the project's other substitutes stay.
  if (!Lines.isEmpty() && !Path.isEmpty() && YFile::FileExists(Path))
    pProject->WriteSettingsLines(Lines, Lines, false, Path);
  if (CSourceFilesWindow* pFiles = CSourceFilesWindow::GetIfCreated()) pFiles->Update();
}

// A source document's code ranges join the statistics ranges (the view's, so they hold with
// the code profile window closed).
void _StoreDocProfileRanges(U32 Key, const QAddrRanges& Ranges) {
  CViewStreams::GetInstance()->SetStatDocRanges(Key, Ranges);
  if (CCodeProfileWindow* pWin = CCodeProfileWindow::GetIfCreated()) pWin->Repaint();
}

void _OpenFolder(const QString& Folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
}

} // namespace

void CMainWindow::_InstallCallbacks() {
  APP_SetOpenFolderFunc(&_OpenFolder);
  ACTION_SetSysVarEditedFuncs(&_OnSysVarEdited, &_OnPreferenceEdited);
  Core::SetInstCacheUpdatedFunc(&_OnInstCacheUpdated);
  CFileFinder::SetSrcRecordPathFunc(&_SrcRecordPath);
  CSourceWindow::SetShiftBPsFunc(&_ShiftSrcLocBPs);
  CSourceWindow::SetFileLocatedFunc(&_KeepLocatedFile);
  CSourceWindow::SetCodeProfileRangesFunc(&_StoreDocProfileRanges);
  // A register name's location: until the first Registers window gives it, the core plug-in's
  // register map answers (a CPU register: one register piece).
  SYNTAX_SetRegisterLocationFunc(&REGMAP_GetRegisterDataLocation);
}

int CMainWindow::_ConnectWindow(CWindow* pWindow, bool bStartup) {
  if (pWindow == nullptr) return (int)m_Windows.size();
  connect(this, &CMainWindow::SysVarEdited, pWindow, &CWindow::OnSysVarChanged);
  CProject* pProject = CProject::GetInstance();
  connect(pProject, &CProject::AboutToOpen, pWindow, &CWindow::OnProjectFileAboutToOpen);
  connect(pProject, &CProject::Opened, pWindow, &CWindow::OnProjectFileOpened);
  connect(pProject, &CProject::Closed, pWindow, &CWindow::OnProjectFileClosed);
  for (const SELECTION_ROW& Row : _aBroadcasts)
    connect(this, Row.sSignal, pWindow, Row.sSlot);
  connect(pWindow, &CWindow::StatusTextChanged, this, &CMainWindow::OnWindowStatusTextChanged);
  connect(pWindow, &CWindow::FloatingStateChanged, this,
          &CMainWindow::OnWindowFloatingStateChanged);
  connect(pWindow, &CWindow::FileExported, this, &CMainWindow::OnFileExported);
  connect(this, &CMainWindow::WindowOpened, pWindow, &CWindow::OnWindowOpened);
  connect(this, &CMainWindow::WindowClosed, pWindow, &CWindow::OnWindowClosed);
  connect(this, &CMainWindow::InitComplete, pWindow, &CWindow::OnGuiInitComplete);
  if (CDockWindow* pDock = pWindow->GetDock()) {
    connect(pDock, &QDockWidget::visibilityChanged, pWindow, &CWindow::VisibilityChanged);
    connect(pDock, &QDockWidget::topLevelChanged, pWindow, &CWindow::FloatingStateChanged);
    connect(pDock, &QDockWidget::dockLocationChanged, this, &CMainWindow::OnDockLocationChanged);
  }
  connect(pWindow, &CWindow::SizeChanged, this, &CMainWindow::OnSizeChanged);
  connect(this, &CMainWindow::ProgramFileOpened, pWindow, &CWindow::OnProgramFileOpened);
  connect(this, &CMainWindow::ProgramFileDownloaded, pWindow, &CWindow::OnProgramFileDownloaded);
  connect(this, &CMainWindow::ProgramFileAboutToDownload, pWindow,
          &CWindow::OnProgramFileAboutToDownload);
  _ConnectWindowSelection(pWindow, bStartup);
  return (int)m_Windows.size();
}

void CMainWindow::_ConnectWindowSelection(CWindow* pWindow, bool bStartup) {
  const std::vector<SELECTION_METHODS>& aMethods = _SelectionMethods();
  for (CWindow* pOther : m_Windows) {
    if (pOther == nullptr) continue;
    for (const SELECTION_METHODS& m : aMethods)
      connect(pWindow, m.Signal, pOther, m.Slot);
    if (bStartup || pOther == pWindow) continue;
    for (const SELECTION_METHODS& m : aMethods)
      connect(pOther, m.Signal, pWindow, m.Slot);
  }
}

void CMainWindow::_ConnectAllWindows() {
  for (CWindow* pWindow : m_Windows)
    _ConnectWindow(pWindow, true);
  connect(this, &CMainWindow::UserPreferenceEdited, this, &CMainWindow::OnUserPreferenceChanged);
  // The view's stream reads start the power trace and the data sampler with every window closed.
  CViewStreams* pStreams = CViewStreams::GetInstance();
  connect(this, &CMainWindow::StartupComplete, pStreams, &CViewStreams::OnStartupComplete);
  connect(this, &CMainWindow::SysVarEdited, pStreams, &CViewStreams::OnSysVarChanged);
  connect(this, &CMainWindow::DebugSnapshotLoaded, pStreams, &CViewStreams::OnDebugSnapshotLoaded);
  CSemiHost::GetInstance(); // serves the target's semihosting calls from now on
  _GuiInitialized = true;
  _GuiInitComplete = true;
  emit InitComplete();
}

//
// The other slots
//

void CMainWindow::OnTabMoved(int ToIndex, int FromIndex) {
  (void)FromIndex;
  m_DockTabIndex = ToIndex;
}

void CMainWindow::OnDockLocationChanged() {
  if (!m_RestoringState) m_StateSaveTimer->start();
}

void CMainWindow::OnSizeChanged() {
  if (!m_RestoringState) m_StateSaveTimer->start();
}

void CMainWindow::OnProjectAboutToClose(QString FilePath) {
  CTimelineWindow::ResetDataMadeOrNot();
  SaveUserFile(CProject::GetUserFilePath(FilePath));
}

void CMainWindow::OnProjectModifiedChanged(bool Modified) {
  (void)Modified;
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::OnSysVarChanged(int VarID, I64 Value) {
  _NoteHeardEdit(false, VarID, Value); // the broadcast every window hears, this one among them
  CWindow::OnSysVarChanged(VarID, Value);
  switch (VarID) {
  case VAR_RESET_MODE:
    OnSysVarResetModeChanged((int)Value);
    break;
  case VAR_CONNECT_MODE:
    OnSysVarConnectModeChanged((int)Value);
    break;
  case VAR_TIF_SPEED:
    OnSysVarTIFSpeedChanged(VarID, Value);
    break;
  case VAR_TRACE_MAX_INST_CNT:
    OnSysVarTraceMaxInstCntChanged(VarID, Value);
    break;
  case VAR_TRACE_CORE_CLOCK:
    OnSysVarTraceCoreClockChanged(VarID, Value);
    break;
  case VAR_BREAK_AT_THIS_SYMBOL:
    OnSysVarBreakAtThisSymbolChanged(VarID, Value);
    break;
  case VAR_STARTUP_COMPLETION_POINT:
    OnSysVarStartupCompletionPointChanged(VarID, Value);
    break;
  case VAR_MEM_ZONE_RUNNING:
    OnSysVarMemZoneRunningChanged(VarID, Value);
    break;
  case VAR_TRACE_SOURCE:
    OnSysVarTraceSourceChanged(VarID, Value);
    break;
  case VAR_TRACE_PORT_WIDTH:
    OnSysVarTracePortWidthChanged(VarID, Value);
    break;
  case VAR_TRACE_PORT_DELAY_0:
  case VAR_TRACE_PORT_DELAY_1:
  case VAR_TRACE_PORT_DELAY_2:
  case VAR_TRACE_PORT_DELAY_3:
    OnSysVarTracePortDelayChanged(VarID, Value);
    break;
  case VAR_TRACE_TIMESTAMPS_ENABLED:
    OnSysVarTraceTimestampsChanged(VarID, Value);
    break;
  case VAR_DASM_FLAGS:
    OnSysVarDasmFlagsChanged(VarID, Value);
    break;
  default:
    break;
  }
}

void CMainWindow::OnSysVarTIFSpeedChanged(int VarID, I64 Value) {
  (void)VarID;
  CDevice::GetInstance()->SetConfigParamAsync(DEVICE_PARAM_TIF_SPEED, Value);
}

void CMainWindow::OnSysVarTraceMaxInstCntChanged(int VarID, I64 Value) {
  (void)VarID;
  ITRACE_SetMaxInsts((U64)Value);
}

void CMainWindow::OnSysVarTraceCoreClockChanged(int VarID, I64 Value) {
  (void)VarID;
  ITRACE_SetCpuFreq(Value == 0 ? 1 : (U64)Value);
}

void CMainWindow::OnUserPreferenceChanged(int SysVarID, I64 Value) {
  _NoteHeardEdit(true, SysVarID, Value);
  if (SysVarID == PREF_TIMESTAMP_FORMAT) {
    // The checks may choose another format; the windows get the one that stands.
    OnPreferenceTimestampFormatChanged(SysVarID, Value);
    Value = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  }
  SetPreference(SysVarID, Value);
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr || pWindow == this) continue;
    pWindow->SetPreference(SysVarID, Value);
    pWindow->Repaint();
  }
}

void CMainWindow::OnSrcFileLocated(QString Path, QString ResolvedPath) {
  ELF_MapResolvedSrcPath(Path, ResolvedPath);
  if (_HasMethod(m_SourceFilesWindow, "1UpdateResolvedPath(QString,QString)")) {
    QMetaObject::invokeMethod(m_SourceFilesWindow, "UpdateResolvedPath", Q_ARG(QString, Path),
                              Q_ARG(QString, ResolvedPath));
  }
}
