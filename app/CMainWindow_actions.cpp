// The main window's action states: each pass reads the device, project and document state
// once and sets every listed command's mark (may it run as a command), enabled and visible
// state from two tables; then the captions of the save and full-screen actions. Also the
// window title.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QToolButton>

#include "app/CMainWindow.h"
#include "app/CMainWindow_actions_priv.h"
#include "core/appinfo.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/devbp.h"
#include "gui/framework/sharedact.h"
#include "gui/windows/source/CSourceWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "values/CExpression.h"

// clang-format off
// In the order of the command groups: File, Debug, Project, Window, Show, Break, Trace.
const ACTSTATE_ROW ACTSTATE_aConditional[] = {
  {"File.OpenProjectInEditor", COND_PROJECT_FILE, COND_UNTOUCHED, COND_ON},
  {"File.Save", COND_SAVE, COND_UNTOUCHED, COND_ON},
  {"File.SaveAs", COND_HAS_DOCS, COND_UNTOUCHED, COND_ON},
  {"File.SaveCopyAs", COND_HAS_DOCS, COND_UNTOUCHED, COND_ON},
  {"File.SaveProjectAs", COND_PROJECT_OPEN, COND_UNTOUCHED, COND_ON},
  {"File.SaveAll", COND_SAVE_ALL, COND_UNTOUCHED, COND_ON},
  {"File.OpenRecent", COND_ON, COND_UNTOUCHED, COND_OFF},
  {"Debug.Stop", COND_CORE, COND_CONNECTED, COND_CONNECTED},
  {"Debug.Continue", COND_CORE, COND_CONNECTED_HALTED, COND_HALTED},
  {"Debug.Halt", COND_CORE, COND_CONNECTED_RUNNING, COND_NOT_HALTED},
  {"Debug.StepInto", COND_CORE, COND_CONNECTED_HALTED, COND_ON},
  {"Debug.StepOver", COND_CORE, COND_CONNECTED_HALTED, COND_ON},
  {"Debug.StepOut", COND_CORE, COND_CONNECTED_HALTED, COND_ON},
  {"Debug.SetNextPC", COND_CORE, COND_OWN_ARGS, COND_ON},
  {"Debug.SetNextStatement", COND_CORE, COND_OWN_ARGS, COND_ON},
  {"Debug.RunTo", COND_CORE, COND_OWN_ARGS, COND_ON},
  {"Debug.ReadIntoInstCache", COND_CORE, COND_UNTOUCHED, COND_ON},
  {"Debug.Connect", COND_CORE, COND_UNTOUCHED, COND_ON},
  {"Debug.Disconnect", COND_CORE, COND_UNTOUCHED, COND_ON},
  {"Debug.Download", COND_CORE, COND_UNTOUCHED, COND_ON},
  {"actionDebugDownloadReset", COND_CORE, COND_UNTOUCHED, COND_UNTOUCHED},
  {"Debug.SaveSnapshot", COND_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"Project.SetDevice", COND_NOT_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"Project.SetFlashLoader", COND_NOT_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"Project.SetYelkinScript", COND_NOT_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"Project.SetHostIF", COND_NOT_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"Project.SetTargetIF", COND_NOT_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"Project.SetJTAGConfig", COND_NOT_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"Project.SetCorePlugin", COND_NOT_CONNECTED, COND_UNTOUCHED, COND_ON},
  {"actionWindowShowOS", COND_ON, COND_UNTOUCHED, COND_OS_PLUGIN},
  {"actionWindowShowSmartView", COND_ON, COND_UNTOUCHED, COND_SMARTVIEW_SCRIPT},
  {"actionWindowNewSmartViewWindow", COND_SMARTVIEW_SCRIPT, COND_UNTOUCHED, COND_SMARTVIEW_SCRIPT},
  {"Show.ValueSource", COND_ON, COND_UNTOUCHED, COND_VALUE_ADDRESS},
  {"Show.ValueDisassembly", COND_ON, COND_UNTOUCHED, COND_LAST_VALUE},
  {"Show.ValueData", COND_ON, COND_UNTOUCHED, COND_LAST_VALUE},
  {"Show.CallGraph", COND_ON, COND_UNTOUCHED, COND_OWN_ARGS},
  {"Show.PC", COND_ON, COND_UNTOUCHED, COND_VALID_PC},
  {"Show.PCLine", COND_ON, COND_UNTOUCHED, COND_PC_LINE},
  {"Show.Declaration", COND_UNTOUCHED, COND_UNTOUCHED, COND_ON},
  {"Show.Definition", COND_UNTOUCHED, COND_UNTOUCHED, COND_ON},
  {"Break.ClearAll", COND_HAS_BP, COND_UNTOUCHED, COND_ON},
  {"Break.ClearAllOnData", COND_HAS_WP, COND_UNTOUCHED, COND_ON},
  {"Trace.ClearAllPoints", COND_HAS_TP, COND_UNTOUCHED, COND_ON},
  {"Break.EnableAll", COND_ON, COND_UNTOUCHED, COND_UNTOUCHED},
  {"Break.DisableAll", COND_ON, COND_UNTOUCHED, COND_UNTOUCHED},
};
const int ACTSTATE_NUM_CONDITIONAL = sizeof(ACTSTATE_aConditional) / sizeof(ACTSTATE_aConditional[0]);

// In the order of the command groups: File, Export, Edit, Find, Tools, Debug, Help, Window,
// Toolbar, Project, Show, Watch and DataGraph, Break, Trace, Target, Util, Exec and Script.
const char* const ACTSTATE_asUnconditional[] = {
  "File.NewProject", "File.NewProjectWizard", "File.Close", "File.CloseAll", "File.CloseAllButThis",
  "File.CloseAllUnedited", "File.SelectInExplorer", "File.Locate", "File.Reload", "File.Exit",
  "Export.CodeProfile", "Export.Disassembly", "Export.Trace", "Export.PowerGraphs", "Export.DataGraphs",
  "Edit.Copy", "Edit.SelectAll", "Edit.Preference", "Edit.SysVar", "Edit.Color", "Edit.Font",
  "Edit.DisplayFormat", "Edit.RefreshRate", "Edit.MemZone",
  "Find.Text", "Find.TextInFiles", "Find.TextInTrace", "Find.SourceFile", "Find.Function",
  "Find.GlobalData",
  "Tools.YelkinSettings", "Tools.TraceSettings", "Tools.SemihostingSettings", "Tools.Preferences",
  "Tools.SysVars",
  "Debug.SetResetMode", "Debug.SetConnectMode", "Debug.LoadSnapshot", "Timeline.Reset",
  "Help.About", "Help.Commands",
  "Window.Show", "Window.Close", "Window.CloseAll", "Window.SetDisplayFormat", "Window.Add",
  "Window.Remove", "Window.Clear", "Window.ShowFullScreen", "Window.WaitForUpdateComplete",
  "actionWindowShowRegisters", "actionWindowShowDisassembly", "actionWindowShowFindResults",
  "actionWindowShowFunctions", "actionWindowShowCallGraph", "actionWindowShowCodeProfile",
  "actionWindowShowDataGraph", "actionWindowShowInstTrace", "actionWindowShowMemory",
  "actionWindowShowMemoryUsage", "actionWindowShowBreakpoints", "actionWindowShowConsole",
  "actionWindowShowTerminal", "actionWindowShowTimeline", "actionWindowShowSrcFiles",
  "actionWindowShowCallStack", "actionWindowShowWatchedData", "actionWindowShowGlobalData",
  "actionWindowShowLocalData", "actionWindowShowPowerGraph", "actionWindowShowYelkinCtrlPanel",
  "actionWindowDock", "actionWindowUndock", "actionWindowNewMemoryWindow",
  "actionWindowNewRegistersWindow", "actionWindowNewWatchWindow",
  "Toolbar.Show", "Toolbar.Close", "actionToolbarShowFile", "actionToolbarShowDebug",
  "actionToolbarShowViews",
  "Project.AddSvdFile", "Project.SetTIFSpeed", "Project.ConfigSWO", "Project.SetSWO",
  "Project.SetSemihosting", "Project.ConfigSemihosting", "Project.SetQBX",
  "Project.AddQBXSearchRange", "Project.AddRootPath", "Project.AddSearchPath",
  "Project.AddFileAlias", "Project.AddPathSubstitute", "Project.SetOSPlugin", "Project.SetBPType",
  "Project.RelocateSymbols", "Project.SetTraceSource", "Project.SetTracePortWidth",
  "Project.SetTraceTiming", "Project.SetTraceFile", "Project.SetConsoleLogFile",
  "Project.SetTerminalLogFile", "Project.DisableSessionSave",
  "Show.Data", "Show.MemoryMap", "Show.Source", "Show.Disassembly", "Show.InstTrace", "Show.Memory",
  "Show.Line", "Show.NextResult", "Show.PrevResult", "actionSrcShowNextObsvPoint",
  "actionSrcShowPrevObsvPoint",
  "Watch.Quick", "Watch.Add", "Watch.Insert", "Watch.Remove", "DataGraph.Add",
  "Break.Set", "Break.SetEx", "Break.Clear", "Break.Enable", "Break.Disable", "Break.SetOnSrc",
  "Break.SetOnSrcEx", "Break.ClearOnSrc", "Break.EnableOnSrc", "Break.DisableOnSrc",
  "Break.SetOnData", "Break.ClearOnData", "Break.EnableOnData", "Break.DisableOnData",
  "Break.SetOnSymbol", "Break.ClearOnSymbol", "Break.EnableOnSymbol", "Break.DisableOnSymbol",
  "Trace.SetPoint", "Trace.ClearPoint", "Trace.EnablePoint", "Trace.DisablePoint",
  "Target.SetReg", "Target.GetReg", "Target.WriteU32", "Target.WriteU16", "Target.WriteU8",
  "Target.ReadU32", "Target.ReadU16", "Target.ReadU8", "Target.FillMemory", "Target.FillMemoryEx",
  "Target.SaveMemory", "Target.LoadMemory", "Target.SetAccessWidth", "Target.LoadMemoryMap",
  "Target.AddMemorySegment",
  "Util.Sleep", "Util.Log", "Util.LogHex", "Util.Error", "Exec.Download", "Exec.Command",
  "Exec.AddCommandOnOpen", "Script.Exec", "Script.DefineConst",
};
const int ACTSTATE_NUM_UNCONDITIONAL = sizeof(ACTSTATE_asUnconditional) / sizeof(ACTSTATE_asUnconditional[0]);

// The menu's own action first, then its entries.
const char* const ACTSTATE_asConnectActions[4] = {
  "actionDebugStart", "actionDebugDownloadReset", "actionDebugAttach", "actionDebugAttachHalt"};
const char* const ACTSTATE_asResetActions[4] = {
  "actionDebugReset", "actionDebugResetBreakAtSymbol", "actionDebugResetHalt", "actionDebugResetRun"};
// clang-format on

namespace {
int _nPasses = 0; // passes run so far
} // namespace

int ACTSTATE_GetPassCount() {
  return _nPasses;
}

int ACTSTATE_FindId(const char* sName) {
  const QString Name = QString::fromLatin1(sName);
  return Name.startsWith("action") ? ACTION_FindByObjectName(Name) : ACTION_FindByCommandName(Name);
}

namespace {

// The ids of the tables' names, looked up once: the table's ids never change.
struct ACTSTATE_IDS {
  QList<int> aConditional;   // per ACTSTATE_aConditional row
  QList<int> aUnconditional; // per ACTSTATE_asUnconditional name
  QList<int> aConnect;       // per ACTSTATE_asConnectActions name
  QList<int> aReset;         // per ACTSTATE_asResetActions name
  // The connect and reset ids a pass sets with its controls: those a conditional row with a
  // mark sets later in the pass are left to that row, so that no pass turns them off and on.
  QList<int> aConnectPass, aResetPass;
};

const ACTSTATE_IDS& _Ids() {
  static ACTSTATE_IDS Ids;
  if (Ids.aConditional.isEmpty()) {
    for (int i = 0; i < ACTSTATE_NUM_CONDITIONAL; i++)
      Ids.aConditional.append(ACTSTATE_FindId(ACTSTATE_aConditional[i].sCommand));
    for (int i = 0; i < ACTSTATE_NUM_UNCONDITIONAL; i++)
      Ids.aUnconditional.append(ACTSTATE_FindId(ACTSTATE_asUnconditional[i]));
    for (const char* sName : ACTSTATE_asConnectActions)
      Ids.aConnect.append(ACTSTATE_FindId(sName));
    for (const char* sName : ACTSTATE_asResetActions)
      Ids.aReset.append(ACTSTATE_FindId(sName));
    QSet<int> RowSet;
    for (int i = 0; i < ACTSTATE_NUM_CONDITIONAL; i++) {
      if (ACTSTATE_aConditional[i].Mark != COND_UNTOUCHED) RowSet.insert(Ids.aConditional[i]);
    }
    for (int Id : Ids.aConnect) {
      if (!RowSet.contains(Id)) Ids.aConnectPass.append(Id);
    }
    for (int Id : Ids.aReset) {
      if (!RowSet.contains(Id)) Ids.aResetPass.append(Id);
    }
  }
  return Ids;
}

// An RTOS plug-in, native or script.
bool _IsOsPluginLoaded() {
  return OSPLUGIN_IsLoaded() || CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS);
}
bool _IsSmartViewScriptLoaded() {
  return CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_SMART_VIEW);
}

// What one pass evaluates its conditions with.
struct ACTSTATE_PASS {
  const CMainWindow::ACTION_SNAPSHOT* pSnap;
  const CSourceWindow* pSource; // null while the source window is not there
  bool LastValue = false;       // what the last COND_VALUE_ADDRESS gave
};

// The number of entries of a device list (each at most DEVBP_LIST_SIZE).
int _CountBreakpoints(CDevice* pDevice) {
  static BP aBP[DEVBP_LIST_SIZE];
  return pDevice != nullptr ? pDevice->GetBreakpoints(aBP) : 0;
}
int _CountWatchpoints(CDevice* pDevice) {
  static WP aWP[DEVBP_LIST_SIZE];
  return pDevice != nullptr ? pDevice->GetWatchpoints(aWP) : 0;
}
int _CountTracepoints(CDevice* pDevice) {
  static TP aTP[DEVBP_LIST_SIZE];
  return pDevice != nullptr ? pDevice->GetTracepoints(aTP) : 0;
}

// Whether the command's one stored argument gives an address. A command holding no argument
// or several gives none; its result text stays as it is.
bool _IsAddressArgument(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() != 1 || Args[0].trimmed().isEmpty()) return false;
  ELF_SYM_LOC Loc;
  U32 Size = 0;
  return CExpression::ParseAddressLocation(Args[0], &Loc, &Size);
}

bool _HasOwnArgs(int Id) {
  QAction* pAction = ACTION_GetQAction(Id);
  return pAction != nullptr && pAction->data().isValid();
}

// -1 for COND_UNTOUCHED, else 0 or 1.
int _Eval(ACTSTATE_COND Cond, int Id, ACTSTATE_PASS& Pass) {
  const CMainWindow::ACTION_SNAPSHOT& s = *Pass.pSnap;
  switch (Cond) {
  case COND_UNTOUCHED:
    return -1;
  case COND_ON:
    return 1;
  case COND_OFF:
    return 0;
  case COND_CORE:
    return s.CorePluginReady;
  case COND_CONNECTED:
    return s.Connected;
  case COND_NOT_CONNECTED:
    return !s.Connected;
  case COND_CONNECTED_HALTED:
    return s.Connected && s.Halted;
  case COND_CONNECTED_RUNNING:
    return s.Connected && !s.Halted;
  case COND_HALTED:
    return s.Halted;
  case COND_NOT_HALTED:
    return !s.Halted;
  case COND_PROJECT_OPEN:
    return s.ProjectOpen;
  case COND_PROJECT_FILE:
    return s.ProjectFile;
  case COND_HAS_DOCS:
    return s.HasDocs;
  case COND_SAVE:
    return s.HasDocs && s.ActiveDocModified;
  case COND_SAVE_ALL:
    return (s.ProjectOpen && s.ProjectModified) || (s.HasDocs && s.UnsavedDocs);
  case COND_OWN_ARGS:
    return _HasOwnArgs(Id);
  case COND_OS_PLUGIN:
    return _IsOsPluginLoaded();
  case COND_SMARTVIEW_SCRIPT:
    return _IsSmartViewScriptLoaded();
  case COND_VALUE_ADDRESS:
    Pass.LastValue = _IsAddressArgument(Id);
    return Pass.LastValue;
  case COND_LAST_VALUE:
    return Pass.LastValue;
  case COND_VALID_PC: {
    const CDevice* pDevice = CDevice::GetIfCreated();
    return pDevice != nullptr && pDevice->GetExecState().StatusPC == 0;
  }
  case COND_PC_LINE: {
    return Pass.pSource != nullptr && Pass.pSource->IsPcLineKnown();
  }
  case COND_HAS_BP:
    return _CountBreakpoints(CDevice::GetIfCreated()) > 0;
  case COND_HAS_WP:
    return _CountWatchpoints(CDevice::GetIfCreated()) > 0;
  case COND_HAS_TP:
    return _CountTracepoints(CDevice::GetIfCreated()) > 0;
  }
  return -1;
}

void _ApplyRow(const ACTSTATE_ROW& Row, int Id, ACTSTATE_PASS& Pass) {
  if (Id < 0) return;
  const int Mark = _Eval(Row.Mark, Id, Pass);
  if (Mark >= 0) ACTION_SetEnabled(Id, Mark != 0, _Eval(Row.Enabled, Id, Pass));
  const int Visible = _Eval(Row.Visible, Id, Pass);
  if (Visible >= 0) SHAREDACT_SetDefaultVisible(Id, Visible != 0);
}

// The conditions that read the source window's PC line or documents.
bool _ReadsSourceWindow(ACTSTATE_COND Cond) {
  return Cond == COND_PC_LINE || Cond == COND_HAS_DOCS || Cond == COND_SAVE ||
         Cond == COND_SAVE_ALL;
}

void _SetAllEnabled(const QList<int>& aIds, bool Enabled) {
  for (int Id : aIds)
    ACTION_SetEnabled(Id, Enabled);
}

// Captions show texts as they are: a literal "&" is doubled.
QString _PlainCaption(const QString& Text) {
  return QString(Text).replace("&", "&&");
}

// The template with the placeholder replaced by the name; without a name the placeholder and
// the blank in front of it go.
QString _FillTemplate(const char* sTemplate, const QString& Name) {
  QString Text = QString::fromLatin1(sTemplate);
  if (Name.isEmpty()) return Text.replace(" <filepath>", "").trimmed();
  return Text.replace("<filepath>", _PlainCaption(Name));
}

// The save actions' caption templates.
struct SAVE_CAPTION {
  const char* sAction;   // form action
  const char* sTemplate; // caption with the placeholder "<filepath>"
};
const SAVE_CAPTION _aSaveCaptions[] = {
    {"actionFileSave", "&Save <filepath>"},
    {"actionFileSaveAs", "Save <filepath> &As..."},
    {"actionFileSaveCopyAs", "Save Copy Of& <filepath> As..."},
};

// A window title shows paths as they are: Qt's modification placeholder is escaped.
QString _PlainTitle(const QString& Text) {
  return QString(Text).replace("[*]", "[*][*]");
}

} // namespace

CMainWindow::ACTION_SNAPSHOT CMainWindow::TakeActionSnapshot() const {
  ACTION_SNAPSHOT s;
  s.CorePluginReady = Core::IsPluginInitialized();
  // The flags are single bytes the device thread writes; read without the lock.
  if (const CDevice* pDevice = CDevice::GetIfCreated()) {
    s.Connected = pDevice->IsConnected();
    s.Halted = pDevice->IsHalted();
  }
  const CProject* pProject = CProject::GetInstance();
  s.ProjectOpen = pProject->IsLoaded();
  s.ProjectModified = pProject->IsModified();
  s.ProjectFile = !PROJSCRIPT_GetFilePath().isEmpty();
  if (const CSourceWindow* pSource = qobject_cast<const CSourceWindow*>(m_SourceWindow)) {
    s.HasDocs = pSource->GetDocumentCount() > 0;
    s.ActiveDocModified = pSource->IsActiveFileModified();
    s.UnsavedDocs = pSource->HasDocumentWithUnsavedChanges();
  }
  return s;
}

void CMainWindow::UpdateActions() {
  if (m_ActionPassDeferred) return;
  _nPasses++;
  const ACTION_SNAPSHOT Snap = TakeActionSnapshot();
  m_Ui.menuFileRecentProjects->setEnabled(!m_RecentProjects.isEmpty());
  m_Ui.menuFileRecentPrograms->setEnabled(!m_RecentPrograms.isEmpty());
  _ApplyActionStates(Snap);
  UpdateActionTextFileSave();
  UpdateActionTextWindowShowFullScreen();
}

void CMainWindow::_ApplyActionStates(const ACTION_SNAPSHOT& Snap) {
  const ACTSTATE_IDS& Ids = _Ids();
  // The tables share no command, so the unconditional ones go first; the connect and reset
  // controls precede the conditional Debug commands (Download and Reset among them).
  _SetAllEnabled(Ids.aUnconditional, true);
  // Defaults only: a window with the focus that shows some of them for its selection alone
  // decides over them.
  for (int Id : Ids.aUnconditional)
    SHAREDACT_SetDefaultVisible(Id, true);
  _EnableConnectButtons(Snap.CorePluginReady && !Snap.Connected);
  _SetAllEnabled(Ids.aConnectPass, Snap.CorePluginReady && !Snap.Connected);
  _EnableResetButtons(Snap.CorePluginReady && Snap.Connected);
  _SetAllEnabled(Ids.aResetPass, Snap.CorePluginReady && Snap.Connected);
  ACTSTATE_PASS Pass;
  Pass.pSnap = &Snap;
  Pass.pSource = qobject_cast<const CSourceWindow*>(m_SourceWindow);
  for (int i = 0; i < ACTSTATE_NUM_CONDITIONAL; i++)
    _ApplyRow(ACTSTATE_aConditional[i], Ids.aConditional[i], Pass);
  // A session runs: the connect controls give way to Stop.
  m_ConnectPanel.pButton->setVisible(!Snap.Connected);
  m_ConnectPanel.pButtonMenu->setVisible(!Snap.Connected);
  m_Ui.menuConnect->menuAction()->setVisible(!Snap.Connected);
  m_ConnectPanel.pButton->setDown(false);
}

// The source window hears of a stop or a resume after the main window: it tells when its PC
// line or its documents change, and only the rows and the caption that follow these are set
// again.
void CMainWindow::UpdateSourceStateActions() {
  if (m_ActionPassDeferred) return;
  const ACTSTATE_IDS& Ids = _Ids();
  const ACTION_SNAPSHOT Snap = TakeActionSnapshot();
  ACTSTATE_PASS Pass;
  Pass.pSnap = &Snap;
  Pass.pSource = qobject_cast<const CSourceWindow*>(m_SourceWindow);
  for (int i = 0; i < ACTSTATE_NUM_CONDITIONAL; i++) {
    const ACTSTATE_ROW& Row = ACTSTATE_aConditional[i];
    if (_ReadsSourceWindow(Row.Mark) || _ReadsSourceWindow(Row.Enabled) ||
        _ReadsSourceWindow(Row.Visible))
      _ApplyRow(Row, Ids.aConditional[i], Pass);
  }
  UpdateActionTextFileSave();
}

void CMainWindow::SetConnectControlsEnabled(bool Enabled) {
  _EnableConnectButtons(Enabled);
  _SetAllEnabled(_Ids().aConnect, Enabled);
}

void CMainWindow::SetResetControlsEnabled(bool Enabled) {
  _EnableResetButtons(Enabled);
  _SetAllEnabled(_Ids().aReset, Enabled);
}

void CMainWindow::_EnableConnectButtons(bool Enabled) {
  m_ConnectPanel.pButton->setEnabled(Enabled);
  m_ConnectPanel.pButton->setDown(false);
  m_ConnectPanel.pButtonMenu->setEnabled(Enabled);
}

void CMainWindow::_EnableResetButtons(bool Enabled) {
  m_Ui.menuReset->setEnabled(Enabled);
  m_ResetPanel.pButton->setEnabled(Enabled);
  m_ResetPanel.pButtonMenu->setEnabled(Enabled);
}

void CMainWindow::UpdateActionTextFileSave() {
  QString Name;
  if (const CSourceWindow* pSource = qobject_cast<const CSourceWindow*>(m_SourceWindow)) {
    if (const CSrcFile* pFile = pSource->GetActiveFile())
      Name = QFileInfo(pFile->FilePath).fileName();
  }
  for (const SAVE_CAPTION& Row : _aSaveCaptions) {
    QAction* pAction = m_Ui.Action(Row.sAction);
    const QString Text = _FillTemplate(Row.sTemplate, Name);
    if (pAction != nullptr && pAction->text() != Text) pAction->setText(Text);
  }
}

void CMainWindow::UpdateActionTextWindowShowFullScreen() {
  QAction* pAction = m_Ui.Action("actionWindowShowFullScreen");
  if (pAction == nullptr) return;
  pAction->setText(windowState() & Qt::WindowFullScreen ? "Exit Full Screen" : "Enter Full Screen");
}

void CMainWindow::OnDocStateChanged(U32, bool) {
  UpdateActions();
}

void CMainWindow::UpdateWindowTitle() {
  const QString AppTitle = APP_GetTitle(APP_TITLE_VERSION | APP_TITLE_SLOGAN);
  const CProject* pProject = CProject::GetInstance();
  if (!pProject->IsLoaded()) {
    setWindowTitle(_PlainTitle(AppTitle));
    return;
  }
  const CDevice* pDevice = CDevice::GetIfCreated();
  const bool Connected = pDevice != nullptr && pDevice->IsConnected();
  const QString Path = pProject->GetFilePath();
  QString Name = Path;
  if (Path.isEmpty()) {
    Name = "New Project";
  } else if (Connected) {
    // Everything from the last "." on is cut; a name without "." leaves nothing.
    const QString FileName = QFileInfo(Path).fileName();
    Name = FileName.left(qMax(FileName.lastIndexOf('.'), 0));
  }
  QString Title;
  if (Connected && !pProject->GetProgramFile().isEmpty())
    Title = AppTitle + " - " + pProject->GetProgramFile();
  else if (pProject->IsModified())
    Title = AppTitle + " - *" + Name;
  else
    Title = AppTitle + " - " + Name;
  setWindowTitle(_PlainTitle(Title));
}
