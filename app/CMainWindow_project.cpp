// The main window's side of projects: opening a document by its kind, opening a project and
// applying it once its script is loaded, and the bodies of the file and project commands that
// open files and configure the device.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWindow>

#include <vector>

#include "app/CMainWindow.h"
#include "app/CPaintHold.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devconfig.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "gui/widgets/CDeviceSelectionDialog.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CPreferencesDialog.h"
#include "gui/widgets/CTraceSettingsDialog.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/srcfiles/CSourceFilesWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "project/CProjectWizard.h"
#include "project/CSysVarsDialog.h"
#include "project/probesettings.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/projscript.h"
#include "symbols/symdb.h"

namespace {

// Command ids of the bodies registered here.
enum : int {
  ID_FILE_NEW_PROJECT_WIZARD = ACTION_ID("File.NewProjectWizard"),
  ID_FILE_OPEN = ACTION_ID("File.Open"),
  ID_FILE_LOAD = ACTION_ID("File.Load"),
  ID_FILE_SAVE_PROJECT_AS = ACTION_ID("File.SaveProjectAs"),
  ID_TOOLS_YELKIN_SETTINGS = ACTION_ID("Tools.YelkinSettings"),
  ID_TOOLS_TRACE_SETTINGS = ACTION_ID("Tools.TraceSettings"),
  ID_TOOLS_PREFERENCES = ACTION_ID("Tools.Preferences"),
  ID_TOOLS_SYS_VARS = ACTION_ID("Tools.SysVars"),
  ID_DEBUG_LOAD_SNAPSHOT = ACTION_ID("Debug.LoadSnapshot"),
  ID_SET_DEVICE = ACTION_ID("Project.SetDevice"),
  ID_SET_HOST_IF = ACTION_ID("Project.SetHostIF"),
  ID_SET_TARGET_IF = ACTION_ID("Project.SetTargetIF"),
  ID_SET_TIF_SPEED = ACTION_ID("Project.SetTIFSpeed"),
  ID_PROJECT_ADD_ROOT_PATH = ACTION_ID("Project.AddRootPath"),
  ID_PROJECT_ADD_SEARCH_PATH = ACTION_ID("Project.AddSearchPath"),
  ID_PROJECT_ADD_FILE_ALIAS = ACTION_ID("Project.AddFileAlias"),
  ID_PROJECT_ADD_PATH_SUBSTITUTE = ACTION_ID("Project.AddPathSubstitute"),
};

// The path commands that configure the file finder: their argument counts and operations.
struct PATH_CMD_ROW {
  int Id;      // the action table's id
  int NumArgs; // exactly this many
  void (*pfApply)(CFileFinder* pFinder, const QStringList& Args);
};
const PATH_CMD_ROW _aPathCommands[] = {
    {ID_PROJECT_ADD_ROOT_PATH, 1,
     [](CFileFinder* p, const QStringList& a) { p->AddRootPath(a[0]); }},
    {ID_PROJECT_ADD_SEARCH_PATH, 1,
     [](CFileFinder* p, const QStringList& a) { p->AddSearchPath(a[0]); }},
    {ID_PROJECT_ADD_FILE_ALIAS, 2,
     [](CFileFinder* p, const QStringList& a) { p->AddFileAlias(a[0], a[1]); }},
    {ID_PROJECT_ADD_PATH_SUBSTITUTE, 2,
     [](CFileFinder* p, const QStringList& a) { p->AddPathSubstitute(a[0], a[1]); }},
};

// Configures the file finder; then the documents whose paths now resolve are shown from there.
void _RunPathCommand(const PATH_CMD_ROW& Row, I32 Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, -1)) return;
  QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() != Row.NumArgs) return CMDFRAME_SetError(Id, MSG_WRONG_PARAM_COUNT);
  for (QString& Arg : Args)
    Arg = StrConv::RemoveQuotes(Arg.trimmed());
  Row.pfApply(CFileFinder::GetInstance(), Args);
  if (CMainWindow* pMain = CMainWindow::GetIfCreated())
    pMain->OnFilePathResolutionSettingsChanged();
}

// The bodies: one member each, reached through the main window when it exists.
struct BODY_ROW {
  int Id;
  void (CMainWindow::*pfBody)(int Id);
};

// A path given to a file command: macros and variables expanded, resolved by the file finder
// and cleaned; empty stays empty.
QString _ResolvePath(const QString& Arg) {
  const QString Text = StrConv::RemoveQuotes(Arg.trimmed());
  if (Text.isEmpty()) return QString();
  const QString Found = CFileFinder::GetInstance()->FindFile(CFileFinder::ExpandPath(Text), false);
  return YFile::CleanPath(QFileInfo(Found).absoluteFilePath()).left(MAINWIN_PATH_MAX_LEN);
}

} // namespace

//
// Command bodies
//

void CMainWindow::_ConnectProjectHandling() {
  static const BODY_ROW _aBodies[] = {
      {ID_FILE_OPEN, &CMainWindow::_RunFileOpen},
      {ID_FILE_LOAD, &CMainWindow::_RunFileLoad},
      {ID_FILE_SAVE_PROJECT_AS, &CMainWindow::_RunFileSaveProjectAs},
      {ID_SET_DEVICE, &CMainWindow::_RunSetDevice},
      {ID_SET_HOST_IF, &CMainWindow::_RunSetHostIF},
      {ID_SET_TARGET_IF, &CMainWindow::_RunSetTargetIF},
      {ID_SET_TIF_SPEED, &CMainWindow::_RunSetTIFSpeed},
      {ID_TARGET_SET_ENDIANESS, &CMainWindow::_RunSetEndianess},
  };
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* pWindow) {
    if (pWindow != nullptr && pWindow == windowHandle()) _CheckProgramFileChanged();
  });
  // Decoded instructions belong to the closing project's program; connected ahead of the
  // per-user file's save of the same signal.
  connect(CProject::GetInstance(), &CProject::AboutToClose, this, &CMainWindow::_ClearProjectCaches,
          Qt::UniqueConnection);
  // RTOS awareness for the load diagnostics: a native RTOS plug-in or an RTOS script.
  CProject::GetInstance()->SetRtosAwarenessFunc([] {
    return OSPLUGIN_IsLoaded() || CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS);
  });
  // The core's CPU register file and whether the first register window shows CPU groups.
  CProject::GetInstance()->SetCpuRegisterFuncs(
      [](U64 CoreId) { return CRegisterWindow::GetCpuRegisterFile((U32)CoreId); },
      [] {
        const CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
        return pWindow != nullptr && pWindow->HasCpuRegisters();
      });
  CProjectWizard::SetCorePluginLoader(
      [this](int CoreId, bool AllowDialogs) { return LoadCorePlugin(CoreId, AllowDialogs); });
  CMDBODY_Register(ID_FILE_NEW_PROJECT_WIZARD, [this](I32 Id) { _RunNewProjectWizard(Id); });
  for (const PATH_CMD_ROW& Row : _aPathCommands)
    CMDBODY_Register(Row.Id, [&Row](I32 Id) { _RunPathCommand(Row, Id); });
  for (const auto& Row : _aBodies)
    CMDFRAME_RegisterMember(Row.Id, Row.pfBody);
  // Tools.Preferences: the reset preference set in the dialog forgets every stored answer.
  CMDBODY_Register(ID_TOOLS_PREFERENCES, [this](I32 Id) {
    ACTION_SetResult(Id, QString());
    if (!ACTION_CheckArgCount(Id, -1)) return;
    SYSVAR_SetInt(PREF_RESET_DIALOG_DNSA, 0);
    CPreferencesDialog* pDialog = new CPreferencesDialog(this);
    pDialog->SelectPage(CPreferencesDialog::PAGE_APPEARANCE_APPLICATION);
    pDialog->exec();
    delete pDialog;
    if (SYSVAR_GetInt(PREF_RESET_DIALOG_DNSA) != 0) CMessageBox::ClearTimeouts();
  });
  // Tools.SysVars: the dialog's edits are commands of their own; its Save writes the project.
  CMDBODY_Register(ID_TOOLS_SYS_VARS, [this](I32 Id) {
    ACTION_SetResult(Id, QString());
    if (!ACTION_CheckArgCount(Id, -1)) return;
    CSysVarsDialog* pDialog = new CSysVarsDialog(this);
    pDialog->exec();
    delete pDialog;
  });
  // Tools.TraceSettings: the dialog applies its settings itself, through the console.
  CMDBODY_Register(ID_TOOLS_TRACE_SETTINGS, [this](I32 Id) {
    if (!ACTION_CheckArgCount(Id, -1)) return;
    CTraceSettingsDialog* pDialog = new CTraceSettingsDialog(this);
    pDialog->exec();
    delete pDialog;
  });
  // Tools.YelkinSettings: the dialog runs the commands it applies itself; its result 0 withdraws
  // the command's own arguments, so it is never echoed.
  CYelkinSettingsDialog::SetCorePluginLoader(
      [this](int CoreId, bool AllowDialogs) { return LoadCorePlugin(CoreId, AllowDialogs); });
  CMDBODY_Register(ID_TOOLS_YELKIN_SETTINGS, [this](I32 Id) {
    ACTION_SetResult(Id, QString());
    if (!ACTION_CheckArgCount(Id, -1)) return;
    CYelkinSettingsDialog* pDialog = new CYelkinSettingsDialog(this);
    pDialog->exec();
    const int Result = pDialog->GetResult();
    delete pDialog;
    if (Result == 0) ACTION_ResetArgs(Id);
  });
}

// Result values of File.SaveProjectAs, and the extension a path without one gets.
enum : I64 { SAVE_PROJECT_SAVED = 1, SAVE_PROJECT_NOT_SAVED = 2 };
const char _sProjectFileExt[] = ".ydebug";

void CMainWindow::_RunFileSaveProjectAs(int Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, 0)) return;
  QString Path = CFileFinder::ExpandPath(StrConv::RemoveQuotes(ACTION_GetArg(Id).trimmed()));
  if (Path.isEmpty()) Path = CProject::AskSaveAsPath();
  if (Path.isEmpty()) {
    ACTION_SetResultValue(Id, SAVE_PROJECT_NOT_SAVED);
    ACTION_ResetArgs(Id);
    return;
  }
  if (QFileInfo(YFile::GetFileName(Path)).suffix().isEmpty())
    Path += QLatin1String(_sProjectFileExt);
  if (!YFile::IsProjectFile(Path) || !YFile::IsValidFilePath(Path)) {
    CMDFRAME_SetError(Id, MSG_INVALID_PROJECT_FILENAME);
    ACTION_SetResultValue(Id, SAVE_PROJECT_NOT_SAVED);
    return;
  }
  ACTION_SetArgs(Id, {Path});
  if (_SaveProjectAs(Path) == CProject::SAVE_WRITE_FAILED) {
    CMDFRAME_SetError(Id, MSG_INVALID_PATH);
    return;
  }
  ACTION_SetResultValue(Id, SAVE_PROJECT_SAVED);
}

int CMainWindow::_SaveProjectAs(const QString& FilePath) {
  CProject* pProject = CProject::GetInstance();
  const QString OldPath = pProject->GetFilePath();
  const I32 r = pProject->SaveAs(FilePath);
  if (r == CProject::SAVE_WRITE_FAILED) return r;
  AddRecentProject(OldPath, FilePath);
  UpdateWindowTitle();
  return r;
}

// File.Open takes programs (binary images among them) and projects.
QString CMainWindow::_OpenFileFilters() {
  return YFile::ProgramFileFilter(true) + QStringLiteral(";;") + YFile::ProjectFileFilter() +
         QStringLiteral(";;") + YFile::AllFilesFilter();
}

void CMainWindow::_RunFileOpen(int Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, 0)) return;
  QString Path = _ResolvePath(ACTION_GetArg(Id));
  if (Path.isEmpty()) {
    m_ProgramOpenFlags |= 1;
    Path = ShowOpenFileDialog(this, this, QStringLiteral("Open File"), _GetOpenDialogDir(),
                              _OpenFileFilters());
    if (Path.isEmpty()) {
      ACTION_ResetArgs(Id);
      return;
    }
    _KeepOpenDialogDir(Path);
    ACTION_SetArgs(Id, {Path});
  }
  if (YFile::FileExists(Path)) {
    OpenFile(Path);
    if (ACTION_GetResultText(Id).isEmpty() && !ACTION_AreArgsReset(Id)) ACTION_SetArgs(Id, {Path});
    return;
  }
  if (YFile::IsProgramFile(Path) || YFile::IsElfFile(Path) || YFile::IsBinFile(Path))
    CProject::GetInstance()->AddPendingDiagnostic(MSG_PROGRAM_NOT_FOUND, Path);
  if (MAINWIN_IsOnProjectLoadRunning()) {
    ACTION_ResetArgs(Id);
    return;
  }
  CMDFRAME_SetError(Id, MSG_FILE_NOT_FOUND, Path);
}

void CMainWindow::_RunFileLoad(int Id) {
  ACTION_SetResult(Id, QString());
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Addr = ~0ULL;
  if (Args.size() > 1 && !CMDFRAME_ParseAuto(Args[1], &Addr)) Addr = ~0ULL;
  QString Path = _ResolvePath(Args.value(0));
  if (Path.isEmpty()) {
    Path = ShowOpenFileDialog(this, this, QStringLiteral("Load File"), _GetOpenDialogDir(),
                              YFile::ProgramFileFilter(true) + QStringLiteral(";;") +
                                  YFile::AllFilesFilter());
    if (Path.isEmpty()) {
      ACTION_ResetArgs(Id);
      return;
    }
    _KeepOpenDialogDir(Path);
  }
  if (!YFile::FileExists(Path)) return CMDFRAME_SetError(Id, MSG_FILE_NOT_FOUND, Path);
  if (YFile::IsBinFile(Path) && Addr == ~0ULL)
    return ACTION_SetResult(Id, QStringLiteral("Invalid Address Parameter"));
  m_PendingDownloadMode = DM_DATA;
  m_BinLoadAddr = YFile::IsElfFile(Path) ? ~0ULL : Addr;
  OpenProgramFile(Path);
  if (ACTION_GetResultText(Id).isEmpty()) ACTION_SetArgs(Id, {Path});
}

// Without a name the user picks the device from the supported ones, preset with the current
// byte order; a confirmed choice is set as a named one would be, a cancelled one changes
// nothing.
void CMainWindow::_RunSetDevice(int Id) {
  QString Name = StrConv::RemoveQuotes(ACTION_GetArg(Id).trimmed());
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
  if (Name.isEmpty()) {
    const int Capacity = pDevice->GetNumDevices();
    std::vector<DEVICE_LIST_ITEM> aItem(Capacity > 0 ? (size_t)Capacity : 1u);
    const int Count = CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), Capacity);
    const I32 BigEndian = *static_cast<const I32*>(pDevice->GetConfigParamPtr(DCP_ENDIAN));
    const DEVICE_SELECTION Choice = CDeviceSelectionDialog::SelectDevice(
        this, aItem.data(), Count, nullptr, BigEndian == 1 ? 1 : 0, QString());
    if (!Choice.Accepted || Choice.DeviceName.isEmpty()) return;
    Name = Choice.DeviceName;
  }
  const QByteArray Utf8 = Name.left(DEVCONFIG_NAME_SIZE - 1).toUtf8();
  if (pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, Utf8.constData()) != 0)
    return CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
  U64 CoreId = 0;
  if (pDevice->GetDeviceInfo(Utf8.constData(), &CoreId) != 0) return;
  // The plug-in follows at once, ahead of the device's own report of the new core.
  const int OldCoreId = Core::IsInitialized() ? Core::GetInitBlock().CoreId : 0;
  LoadCorePlugin((int)CoreId, false);
  _ReplaceCpuRegisterFiles(OldCoreId, (int)CoreId);
}

void CMainWindow::_RunSetHostIF(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Interface = Args.value(0).trimmed();
  const QString Ident = StrConv::RemoveQuotes(Args.value(1).trimmed());
  const I64 Value = CMDFRAME_GetConstValue(Interface);
  if (Value != 1 && Value != 2) return CMDFRAME_SetError(Id, MSG_UNKNOWN_HOST_IF, Interface);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
  pDevice->SetConfigParamAsync(DCP_HOST_IF, Value);
  if (Value == 2) {
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, Ident.toUtf8().constData());
    return;
  }
  U64 Serial = 0;
  const bool HasSerial =
      !Ident.isEmpty() && CMDFRAME_ParseAuto(Ident, &Serial) && Serial <= 0xFFFFFFFF;
  pDevice->SetConfigParamAsync(DCP_USB_SERIAL_NO, HasSerial ? (I64)Serial : 0);
  pDevice->SetConfigParamAsync(DCP_USE_SERIAL_NO, HasSerial ? 1 : 0);
  if (!Ident.isEmpty() && !HasSerial) CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Ident);
}

void CMainWindow::_RunSetTargetIF(int Id) {
  const QString Text = ACTION_GetArg(Id).trimmed();
  const I64 Value = CMDFRAME_GetConstValue(Text);
  if (Value < 0 || Value > 0xFFFF) return CMDFRAME_SetError(Id, MSG_UNKNOWN_TARGET_IF, Text);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || pDevice->SetConfigParamAsync(DCP_TARGET_IF, Value) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

// A plain number is kHz; a speed word or a number with a unit is Hz. Speeds other than
// automatic and adaptive go on a 1 kHz grid.
void CMainWindow::_RunSetTIFSpeed(int Id) {
  const QString Text = StrConv::RemoveQuotes(ACTION_GetArg(Id).trimmed());
  U64 kHz = 0;
  I64 Hz = -1;
  if (CMDFRAME_ParseAuto(Text, &kHz) && kHz <= 0x7FFFFFFF / 1000)
    Hz = (I64)kHz * 1000;
  else
    Hz = CONST_ParseSpeed(Text.toUtf8().constData());
  if (Hz < 0 || Hz > 0x7FFFFFFF) return CMDFRAME_SetError(Id, MSG_INVALID_NUMBER, Text);
  if (Hz != 0 && Hz != 0xFFFF) {
    if (Hz < 1000)
      Hz = 1000;
    else
      Hz = Hz % 1000 <= 500 ? Hz - Hz % 1000 : Hz - Hz % 1000 + 1000;
  }
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || pDevice->SetConfigParamAsync(DCP_SPEED, Hz) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

// An unsigned decimal number: 0 little endian, any other big endian.
void CMainWindow::_RunSetEndianess(int Id) {
  const QString Text = ACTION_GetArg(Id).trimmed();
  bool Ok = false;
  const U64 Value = Text.toULongLong(&Ok, 10);
  if (!Ok || Text.startsWith('+')) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Text);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || pDevice->SetConfigParamAsync(DCP_ENDIAN, Value != 0 ? 1 : 0) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

// Source Files resolves every file again; the source window shows the documents that resolve
// now from their place.
void CMainWindow::OnFilePathResolutionSettingsChanged() {
  if (CSourceFilesWindow* pFiles = CSourceFilesWindow::GetIfCreated()) pFiles->Update();
  if (CSourceWindow* pSource = CSourceWindow::GetIfCreated()) pSource->ReopenResolvedDocuments();
}

// Logs how many source paths the file finder resolved and how many it did not find.
void CMainWindow::OnFilePathResolutionStatsChanged() {
  const CFileFinder* pFinder = CFileFinder::GetInstance();
  const int Resolved = pFinder->GetNumSrcFilesResolved();
  const int NotFound = pFinder->GetNumSrcFilesNotFound();
  if (Resolved > 0) LOG_Info(QString::number(Resolved) + " source file paths resolved");
  if (NotFound > 0) LOG_Info(QString::number(NotFound) + " source files not found");
}

void CMainWindow::_CheckProgramFileChanged() {
  CProject* pProject = CProject::GetInstance();
  const QString Path = pProject->GetProgramFile();
  if (Path.isEmpty() || m_AskingReload) return;
  // A file that is gone (a build that deletes it first, a removed folder) cannot be reloaded:
  // the stored time stays, so it is offered once it is back.
  if (!YFile::FileExists(Path)) return;
  if (YFile::GetLastModified(Path) == pProject->GetProgramFileTime()) return;
  pProject->SetProgramFile(Path);
  m_AskingReload = true;
  const int Answer = AskReloadProgramFile();
  m_AskingReload = false;
  if (Answer != 1) return;
  m_ProgramOpenFlags |= 2;
  ACTION_Execute(ID_FILE_OPEN, Path);
}

//
// Opening documents and projects
//

void CMainWindow::OpenFile(const QString& Path) {
  if (Path.isEmpty() || !YFile::FileExists(Path)) return;
  if (YFile::IsProjectFile(Path)) return OpenProjectAsync(Path);
  if (YFile::IsProgramFile(Path)) return OpenProgramFile(Path);
  if (YFile::MatchesFilter(Path, QStringLiteral("*.ysnap"))) {
    ACTION_Execute(ID_DEBUG_LOAD_SNAPSHOT, Path);
    return;
  }
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  const bool KnownSource =
      !YFile::GetExtension(Path).isEmpty() || ELF_GetSrcFileNo(Path) != 0xFFFFFFFF;
  if (KnownSource) {
    if (pSource != nullptr) pSource->Open(Path);
    return;
  }
  const int Answer = AskOpenFileAs(Path);
  if (Answer == 1) {
    if (pSource != nullptr) pSource->Open(Path);
  } else if (Answer == 0) {
    OpenProgramFile(Path);
  } else {
    ACTION_ResetArgs(ID_FILE_OPEN);
  }
}

// Only the new project's probe script file reaches the device: the closing project's would be
// replaced by the default configuration of the open in any case.
void CMainWindow::OpenProjectAsync(const QString& Path) {
  if (Path.isEmpty() || !YFile::FileExists(Path)) return;
  if (CProject::GetInstance()->RefuseNestedOpen(Path)) return;
  if (MAINWIN_IsConnected()) {
    if (AskStopDebugging() != 1) return;
    m_AfterDisconnect = AFTER_DISCONNECT_OPEN;
    m_ProjectToOpen = Path;
    ACTION_Execute(ACTION_FindByCommandName(QStringLiteral("Debug.Stop")));
    return;
  }
  if (CloseAllDocuments() == ANSWER_CANCEL) return;
  // The closed project, the empty windows and the layout before the user file would each be
  // painted for a moment only: the window paints the opened project (OnProjectFileOpened).
  if (_pOpenPaintHold == nullptr) _pOpenPaintHold = new CPaintHold(this);
  _pOpenPaintHold->Begin(_OpenPaintHoldMs);
  CProject* pProject = CProject::GetInstance();
  pProject->Close();
  OpenProgramFile(QString());
  pProject->QueueOpen(Path);
}

void CMainWindow::ShowOpenProjectDialog() {
  const QString Path = ShowOpenFileDialog(
      this, this, QStringLiteral("Open File"), _GetOpenDialogDir(),
      YFile::ProjectFileFilter() + QStringLiteral(";;") + YFile::AllFilesFilter());
  if (Path.isEmpty()) return;
  _KeepOpenDialogDir(Path);
  ACTION_SetArgVariants(ID_FILE_OPEN, Path);
  ACTION_Trigger(ID_FILE_OPEN);
}

void CMainWindow::_ClearProjectCaches() {
  Core::ClearInstCache();
}

// No plug-in script outlives its project; then the actions and the content are refreshed.
void CMainWindow::OnProjectFileClosed(QString FilePath) {
  (void)FilePath;
  _UnloadPluginScripts();
  OSPLUGIN_Exit(); // the native RTOS plug-in belongs to the project as well
  {
    QMutexLocker Lock(&ELF_Mutex()); // symbol relocations belong to the project
    ELFP_ClearRelocations();
  }
  _ResetMemoryMap(); // and so do its memory regions
  UpdateActions();
  if (TestFlag(WF_CLEAR_ON_PROJECT_CLOSE)) emit ContentChanged();
}

void CMainWindow::CreateProject(const QString& FilePath, CORE_SCRIPT_FUNC_PARAS* pParas,
                                const QStringList& Commands, bool AllowDialogs) {
  if (CProject::GetInstance()->RefuseNestedOpen(FilePath)) return;
  if (MAINWIN_IsConnected()) {
    LOG_Error(QStringLiteral(
        "Attempt to create a project while the debug session is running was canceled"));
    return;
  }
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  if (AllowDialogs && pSource != nullptr && pSource->HasDocumentWithUnsavedChanges()) {
    int Result = 0;
    if (_RunWindowOp(ID_FILE_OPEN, pSource, "NotifyUserCloseAll()", &Result) && Result == 2) return;
  }
  CProject* pProject = CProject::GetInstance();
  pProject->Close();
  PROJSCRIPT_SetFilePath(FilePath);
  _ResetProjectSysVars();
  if (CDevice* pDevice = MAINWIN_Device()) {
    pDevice->ResetConfig();
    pDevice->ResetConnectionState();
  }
  OpenProgramFile(QString());
  pProject->BeginOpening();
  if (pProject->CreateFromText(pParas, Commands) == 0) _ExecScriptHook(HOOK_ON_PROJECT_LOAD);
  pProject->EndOpening();
  ConfigTargetForProgramEndianess();
  _ShowSplitMode(true, (int)SYSVAR_GetInt(VAR_CONNECT_MODE));
  _ShowSplitMode(false, (int)SYSVAR_GetInt(VAR_RESET_MODE));
  // A command of the diagnostics dialog replaces the project: it is not announced.
  if (pProject->CheckAfterLoad(AllowDialogs) < 0) return;
  _LoadDefaultCpuRegFile();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  emit ProgramFileOpened(pProject->GetProgramFile());
  QApplication::restoreOverrideCursor();
}

// File.NewProjectWizard: a running session is stopped first, or, when the user declines, the
// command ends with its cancel marker. The wizard's Finished creates the project while the
// wizard is still open.
void CMainWindow::_RunNewProjectWizard(int Id) {
  ACTION_SetResult(Id, QString());
  if (MAINWIN_IsConnected()) {
    if (AskStopDebugging() != ANSWER_YES) {
      ACTION_ResetArgs(Id);
      return;
    }
    ACTION_Execute(ACTION_FindByCommandName(QStringLiteral("Debug.Stop")));
  }
  CProjectWizard* pWizard = new CProjectWizard(this);
  connect(pWizard, &CProjectWizard::Finished, this, &CMainWindow::OnProjectWizardFinished,
          Qt::DirectConnection);
  pWizard->exec();
  delete pWizard;
}

void CMainWindow::OnProjectWizardFinished(void* pScriptFuncParas, QStringList ProjectCmds) {
  CreateProject(QString(), static_cast<CORE_SCRIPT_FUNC_PARAS*>(pScriptFuncParas), ProjectCmds,
                true);
}

void CMainWindow::_ResetProjectSysVars() {
  for (I32 VarId : SYSVAR_ResetProjectVars()) {
    if (VarId > 117) continue;
    emit SysVarEdited(VarId, SYSVAR_GetInt((SYSVAR_ID)VarId));
  }
}

// Steps of the open up to the project's own load function; false when the script failed.
bool CMainWindow::_ApplyOpenedProject(const QString& FilePath) {
  UpdateActions();
  UpdateWindowTitle();
  CProject* pProject = CProject::GetInstance();
  if (!pProject->IsLoaded() || PROJSCRIPT_HasError()) {
    char acMsg[MSG_TEXT_SIZE];
    ACTION_SetResult(ID_FILE_OPEN, QString::fromUtf8(MSG_FormatPlain(
                                       MSG_SCRIPT_FAILURE, acMsg, sizeof(acMsg),
                                       PROJSCRIPT_GetErrorText().toUtf8().constData())));
    ShowDebugWindow(m_ConsoleWindow, true);
    emit ProjectOpenCompleted(FilePath);
    return false;
  }
  if (CDevice* pDevice = MAINWIN_Device()) {
    pDevice->ResetConfig();
    pDevice->ResetConnectionState();
    const QString Probe = pProject->GetProbeSettingsFilePath();
    if (!Probe.isEmpty())
      pDevice->SetConfigParamStrAsync(DCP_SCRIPT_FILE, Probe.toUtf8().constData());
  }
  ELFP_ConfigFlags = 0;
  _ResetProjectSysVars();
  _ExecScriptHook(HOOK_ON_PROJECT_LOAD);
  ConfigTargetForProgramEndianess();
  _LoadDefaultCpuRegFile();
  _ShowSplitMode(true, (int)SYSVAR_GetInt(VAR_CONNECT_MODE));
  _ShowSplitMode(false, (int)SYSVAR_GetInt(VAR_RESET_MODE));
  return true;
}

void CMainWindow::_FinishOpenedProject(const QString& FilePath) {
  CProject* pProject = CProject::GetInstance();
  // Edit Project File and Reload Project end the open here.
  if (pProject->CheckAfterLoad(true) < 0) return;
  QApplication::processEvents(QEventLoop::AllEvents, 10);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  emit ProgramFileOpened(pProject->GetProgramFile());
  QApplication::restoreOverrideCursor();
  _ExecScriptHook(HOOK_AFTER_PROJECT_LOAD);
  emit ProjectOpenCompleted(FilePath);
}

// The core support plug-in of the command line's device, as Project.SetDevice selects it.
static void _LoadCmdLineCorePlugin(CMainWindow* pMain, const QString& Device) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || Device.isEmpty()) return;
  const QByteArray Utf8 = Device.left(DEVCONFIG_NAME_SIZE - 1).toUtf8();
  U64 CoreId = 0;
  if (pDevice->GetDeviceInfo(Utf8.constData(), &CoreId) == 0)
    pMain->LoadCorePlugin((int)CoreId, false);
}

bool CMainWindow::CreateProjectFromCmdLine() {
  const CMD_LINE_PARAS Paras = APP_GetCmdLine();
  _LoadCmdLineCorePlugin(this, Paras.sDevice);
  QStringList Lines;
  if (!CProject::BuildFromCmdLine(Paras, Lines, true)) return false;
  // Saving the project later merges these settings into an existing project file.
  CProject::GetInstance()->SetCreatedFromCmdLine(true);
  CreateProject(Paras.sProjectFile, nullptr, Lines, false);
  return true;
}

// The command line's settings replace those of the same commands in the project file, which
// then opens as any project does.
bool CMainWindow::UpdateProjectFromCmdLine() {
  const CMD_LINE_PARAS Paras = APP_GetCmdLine();
  _LoadCmdLineCorePlugin(this, Paras.sDevice);
  QStringList Lines;
  if (!CProject::BuildFromCmdLine(Paras, Lines, false)) return false;
  CProject::GetInstance()->UpdateFileFromCmdLine(Paras);
  OpenProjectAsync(Paras.sProjectFile);
  return true;
}
