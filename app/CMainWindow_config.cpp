// The bodies of the project commands that configure the probe, the trace and SWO channels, the
// plug-ins, the breakpoint type, symbol relocation and the console log, and of the Elf commands
// that answer from the program file.
#include <QFileInfo>
#include <QMetaObject>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "core/codeimg.h"
#include "core/const.h"
#include "core/coreplugin.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/devconfig.h"
#include "elf/elfp.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

// Command ids of the bodies registered here.
enum : int {
  CFG_ID_SET_FLASH_LOADER = ACTION_ID("Project.SetFlashLoader"),
  CFG_ID_SET_PROBE_SCRIPT = ACTION_ID("Project.SetYelkinScript"),
  CFG_ID_SET_PROBE_LOG_FILE = ACTION_ID("Project.SetYelkinLogFile"),
  CFG_ID_SET_JTAG_CONFIG = ACTION_ID("Project.SetJTAGConfig"),
  CFG_ID_CONFIG_SWO = ACTION_ID("Project.ConfigSWO"),
  CFG_ID_SET_SWO = ACTION_ID("Project.SetSWO"),
  CFG_ID_ADD_QBX_SEARCH_RANGE = ACTION_ID("Project.AddQBXSearchRange"),
  CFG_ID_SET_OS_PLUGIN = ACTION_ID("Project.SetOSPlugin"),
  CFG_ID_SET_CORE_PLUGIN = ACTION_ID("Project.SetCorePlugin"),
  CFG_ID_SET_DASM_PLUGIN = ACTION_ID("Project.SetDisassemblyPlugin"),
  CFG_ID_SET_SMART_VIEW_PLUGIN = ACTION_ID("Project.SetSmartViewPlugin"),
  CFG_ID_SET_BP_TYPE = ACTION_ID("Project.SetBPType"),
  CFG_ID_RELOCATE_SYMBOLS = ACTION_ID("Project.RelocateSymbols"),
  CFG_ID_SET_TRACE_SOURCE = ACTION_ID("Project.SetTraceSource"),
  CFG_ID_SET_TRACE_PORT_WIDTH = ACTION_ID("Project.SetTracePortWidth"),
  CFG_ID_SET_TRACE_TIMING = ACTION_ID("Project.SetTraceTiming"),
  CFG_ID_SET_TRACE_FILE = ACTION_ID("Project.SetTraceFile"),
  CFG_ID_SET_CONSOLE_LOG_FILE = ACTION_ID("Project.SetConsoleLogFile"),
  CFG_ID_SET_MEM_ZONE_RUNNING = ACTION_ID("Project.SetMemZoneRunning"),
  CFG_ID_CONFIG_DASM = ACTION_ID("Project.ConfigDisassembly"),
  CFG_ID_ELF_GET_BASE_ADDR = ACTION_ID("Elf.GetBaseAddr"),
  CFG_ID_ELF_GET_ENTRY_POINT_PC = ACTION_ID("Elf.GetEntryPointPC"),
  CFG_ID_ELF_GET_EXPR_VALUE = ACTION_ID("Elf.GetExprValue"),
  CFG_ID_ELF_PRINT_SECTION_INFO = ACTION_ID("Elf.PrintSectionInfo"),
};

enum : int {
  CFG_TRACE_DELAY_STEP = 50,    // trace line delays are multiples of this (ps)
  CFG_TRACE_FILE_PATH_MAX = 99, // bytes of the trace file path's value area, less its end
  CFG_NUM_TRACE_DELAYS = 4,     // data lines of the trace port
  CFG_TRACE_SOURCE_NONE = 0,    // the trace source choices
  CFG_TRACE_SOURCE_SWO = 3,
  CFG_EXPR_REPORT_RULE_LEN = 112, // dashes of the expression report's rules
};

const char _sCfgTraceFileNotSupported[] =
    "Trace file not yet supported. Support will be added soon.";

// The command's arguments without quotes around them and without outer blanks.
QStringList _CfgArgs(I32 Id) {
  QStringList Args = ACTION_GetArgs(Id);
  for (QString& Arg : Args)
    Arg = StrConv::RemoveQuotes(Arg.trimmed());
  return Args;
}

// A catalogue message with at most one text argument, as the log shows it.
QString _CfgMsg(MSG_ID Msg, const QString& Arg = QString()) {
  char acMsg[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(Msg, acMsg, sizeof(acMsg), Arg.toUtf8().constData()));
}

// A catalogue text with the path after it.
void _CfgSetPathError(I32 Id, MSG_ID Msg, const QString& Path) {
  ACTION_SetResult(Id, Path.isEmpty() ? CMDFRAME_Text(Msg)
                                      : CMDFRAME_Text(Msg) + QStringLiteral(": ") + Path);
}

// A signed number in C notation (0x hexadecimal, leading 0 octal, else decimal).
bool _CfgParseSigned(const QString& Text, I64* pValue) {
  bool Ok = false;
  const QString t = Text.trimmed();
  *pValue = t.toLongLong(&Ok, 0);
  if (Ok) return true;
  U64 u = 0;
  if (!CMDFRAME_ParseAuto(t, &u)) return false;
  *pValue = (I64)u;
  return true;
}

// A path that names a virtual file or a regular file on disk.
bool _CfgFileExists(const QString& Path) {
  return !Path.isEmpty() && (YFile::FindVirtualFile(Path) != nullptr || QFileInfo(Path).isFile());
}

// Runs Edit.SysVar with the variable and this command's one argument; the outcome is that
// command's, and this one's arguments carry the reset marker.
void _CfgRunSysVar(I32 Id, const char* sVar) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Value = _CfgArgs(Id).value(0);
  ACTION_ResetArgs(Id);
  ACTION_Execute(ACTION_ID_EDIT_SYSVAR, QString::fromLatin1(sVar), Value);
}

//
// Probe configuration
//

// Banks and loaders, "<addr>=<loader>;...", checked before they are stored; the device sends
// one selection per bank when it opens the connection.
void _CfgSetFlashLoader(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = _CfgArgs(Id).value(0);
  const QByteArray Utf8 = Text.toUtf8();
  const I32 r = CDevice::CheckFlashLoaderSel(Utf8.constData());
  if (r == -1) return ACTION_SetResult(Id, CMDFRAME_Text(MSG_FLASH_LOADER_EQUALS));
  if (r == -2) return ACTION_SetResult(Id, CMDFRAME_Text(MSG_FLASH_LOADER_ADDRESS));
  if (r < 0) return ACTION_SetResult(Id, CMDFRAME_Text(MSG_FLASH_LOADER_CONFIG));
  if (Utf8.size() >= DEVCONFIG_LOADER_SEL_SIZE)
    return ACTION_SetResult(Id, CMDFRAME_Text(MSG_FLASH_LOADER_CONFIG));
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr ||
      pDevice->SetConfigParamStrAsync(DCP_FLASH_LOADER_SEL, Utf8.constData()) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

// The probe script: found through the file finder; the resolved path is stored.
void _CfgSetProbeScript(I32 Id) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  const QString Text = CFileFinder::ExpandPath(_CfgArgs(Id).value(0));
  const QString Path =
      Text.isEmpty() ? QString() : CFileFinder::GetInstance()->FindFile(Text, false);
  if (!_CfgFileExists(Path)) return _CfgSetPathError(Id, MSG_FILE_NOT_FOUND, Path);
  const QByteArray Utf8 = Path.toUtf8();
  if (Utf8.size() >= DEVCONFIG_PATH_SIZE) return _CfgSetPathError(Id, MSG_INVALID_FILENAME, Path);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || pDevice->SetConfigParamStrAsync(DCP_SCRIPT_FILE, Utf8.constData()) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

// The probe library's log file; its folders are made by opening it once.
void _CfgSetProbeLogFile(I32 Id) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  const QString Path = CFileFinder::ExpandPath(_CfgArgs(Id).value(0));
  const QByteArray Utf8 = Path.toUtf8();
  if (Path.isEmpty() || !YFile::IsValidFilePath(Path) || Utf8.size() >= DEVCONFIG_PATH_SIZE)
    return _CfgSetPathError(Id, MSG_INVALID_FILENAME, Path);
  if (!QFileInfo(Path).absoluteDir().exists()) {
    QFile File(Path);
    if (YFile::Open(QIODevice::WriteOnly | QIODevice::Append, File)) File.close();
  }
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || pDevice->SetConfigParamStrAsync(DCP_LOG_FILE, Utf8.constData()) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

// One scan-chain value through its variable's parser, written under the device lock (the
// variable lives in the device's configuration); false when the text is refused.
bool _CfgStoreScanChainValue(SYSVAR_ID Var, const QString& Text, I64* pValue) {
  const SYSVAR* pVar = SYSVAR_GetEntry(Var);
  bool Ok = false;
  const I64 Value = SYSVAR_TextToValue(pVar, Text.toUtf8().constData(), &Ok);
  if (!Ok || Text.isEmpty() || SYSVAR_CheckValue(pVar, Value) != 0) return false;
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  if (SYSVAR_SetValue(pVar, Value, false) != 0) return false;
  *pValue = Value;
  return true;
}

// Position and length of the device in the scan chain; several devices when the position is
// not 0. A refused value is reported, and the other one is still set.
void _CfgSetJTAGConfig(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = _CfgArgs(Id);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
  I64 Pos = 0, Len = 0;
  const bool PosOk = _CfgStoreScanChainValue(VAR_TIF_SCAN_CHAIN_POS, Args[0], &Pos);
  if (PosOk) pDevice->SetConfigParamAsync(DCP_DR_PRE, Pos);
  const bool LenOk = _CfgStoreScanChainValue(VAR_TIF_SCAN_CHAIN_LEN, Args[1], &Len);
  if (LenOk) pDevice->SetConfigParamAsync(DCP_IR_PRE, Len);
  pDevice->SetConfigParamAsync(DCP_MULTIPLE_TARGETS, PosOk && Pos != 0 ? 1 : 0);
  if (!PosOk) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[0]);
  if (!LenOk) CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[1]);
}

// A range the probe searches for the terminal's control block; the size keeps its low 32 bits.
void _CfgAddQBXSearchRange(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = _CfgArgs(Id);
  U64 Addr = 0, Size = 0;
  if (!CMDFRAME_ParseAuto(Args[0], &Addr)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[0]);
  if (!CMDFRAME_ParseAuto(Args[1], &Size)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[1]);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
  pDevice->AddQBXSearchRange(Addr, (U32)Size); // a full table is the device's warning
}

//
// Trace and SWO
//

// A speed text into its variable when it reads; false when it does not.
bool _CfgStoreSpeed(SYSVAR_ID Var, const QString& Text) {
  const I64 Hz = CONST_ParseSpeed(Text.toUtf8().constData());
  if (Hz < 0) return false;
  SYSVAR_SetInt(Var, Hz);
  return true;
}

void _CfgStoreSWOSpeeds(const QStringList& Args, int First) {
  _CfgStoreSpeed(VAR_SWO_SPEED, Args.value(First));
  _CfgStoreSpeed(VAR_SWO_CPU_SPEED, Args.value(First + 1));
}

void _CfgRestartSWO() {
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->RestartSWO();
}

void _CfgConfigSWO(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  _CfgStoreSWOSpeeds(_CfgArgs(Id), 0);
  _CfgRestartSWO();
}

// On selects SWO as trace source; off leaves another source as it is. A new source goes
// through Project.SetTraceSource with its display text.
void _CfgSetSWO(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = _CfgArgs(Id);
  bool Ok = false;
  const bool On = StrConv::StrToBool(Args[0], &Ok) && Ok;
  const I64 Current = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  I64 Source = Current;
  if (On)
    Source = CFG_TRACE_SOURCE_SWO;
  else if (Current == CFG_TRACE_SOURCE_SWO)
    Source = CFG_TRACE_SOURCE_NONE;
  _CfgStoreSWOSpeeds(Args, 1);
  if (Source != Current) {
    ACTION_SetArgs(CFG_ID_SET_TRACE_SOURCE, {SYSVAR_GetValueTextById(VAR_TRACE_SOURCE, Source)});
    ACTION_Trigger(CFG_ID_SET_TRACE_SOURCE);
    return;
  }
  if (Source == CFG_TRACE_SOURCE_SWO) _CfgRestartSWO();
}

// Four line delays in ps, each cut toward zero to the delay step; all or nothing.
void _CfgSetTraceTiming(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = _CfgArgs(Id);
  I32 aDelay[CFG_NUM_TRACE_DELAYS];
  for (int i = 0; i < CFG_NUM_TRACE_DELAYS; i++) {
    bool Ok = false;
    const int Value = Args[i].toInt(&Ok, 10);
    if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
    aDelay[i] = Value - Value % CFG_TRACE_DELAY_STEP;
  }
  const SYSVAR_ID aVar[CFG_NUM_TRACE_DELAYS] = {VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1,
                                                VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3};
  for (int i = 0; i < CFG_NUM_TRACE_DELAYS; i++)
    SYSVAR_SetInt(aVar[i], aDelay[i]);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected()) return;
  const QByteArray Cmd =
      CDevice::GetTraceSampleAdjustCmd(aDelay, (I32)SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH));
  pDevice->ExecYelkinCmdAsync(Cmd, 1);
}

// Path, size limit and keep-start flag of a trace file, stored in that order; recording into
// the file is not supported, which the error line says while connected.
void _CfgSetTraceFile(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = _CfgArgs(Id);
  const QString Path = CFileFinder::ExpandPath(Args[0]);
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path))
    return _CfgSetPathError(Id, MSG_INVALID_FILENAME, Path);
  QByteArray Utf8 = Path.toUtf8();
  if (Utf8.size() > CFG_TRACE_FILE_PATH_MAX) {
    int n = CFG_TRACE_FILE_PATH_MAX;
    while (n > 0 && ((U8)Utf8[n] & 0xC0) == 0x80) // never half a character
      n--;
    Utf8.truncate(n);
  }
  SYSVAR_SetText(VAR_TRACE_FILE_PATH, Utf8);
  bool Ok = false;
  const U64 MaxSize = Args[1].toULongLong(&Ok, 10);
  if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[1]);
  SYSVAR_SetInt(VAR_TRACE_FILE_MAX_SIZE, (I64)MaxSize);
  const bool KeepStart = StrConv::StrToBool(Args[2], &Ok);
  if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[2]);
  SYSVAR_SetInt(VAR_TRACE_FILE_KEEP_START, KeepStart ? 1 : 0);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice != nullptr && pDevice->IsConnected()) LOG_Error(_sCfgTraceFileNotSupported);
}

//
// Plug-ins
//

// A script plug-in's path: resolved, and reported when it names no file.
bool _CfgScriptPath(I32 Id, QString* pPath) {
  if (!ACTION_CheckArgCount(Id, -1)) return false;
  const QString Text = CFileFinder::ExpandPath(_CfgArgs(Id).value(0));
  *pPath = Text.isEmpty() ? QString() : CFileFinder::GetInstance()->FindScriptFile(Text);
  if (_CfgFileExists(*pPath)) return true;
  _CfgSetPathError(Id, MSG_FILE_NOT_FOUND, *pPath);
  return false;
}

// The disassembly support script: the loaded one goes, the new one is loaded.
void _CfgSetDasmPlugin(I32 Id) {
  QString Path;
  if (!_CfgScriptPath(Id, &Path)) return;
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  const QList<CJavaScript*> Loaded = pManager->GetScripts(JS_TYPE_DASM);
  if (Loaded.size() == 1) pManager->UnloadScript(Loaded[0]);
  if (pManager->LoadScript(JS_TYPE_DASM, Path) != 0) return; // the manager logged why
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->OnJavaScriptLoaded(Path);
  LOG_Info(_CfgMsg(MSG_DASM_PLUGIN_LOADED, Path));
}

// One SmartView script per path: a loaded one is reloaded, a script of another kind at that
// path stays as it is.
void _CfgSetSmartViewPlugin(I32 Id) {
  QString Path;
  if (!_CfgScriptPath(Id, &Path)) return;
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  CMainWindow* pMain = CMainWindow::GetIfCreated();
  if (const CJavaScript* pScript = pManager->GetScript(Path)) {
    if (pScript->GetType() != JS_TYPE_SMART_VIEW) {
      LOG_Error(_CfgMsg(MSG_SCRIPT_PURPOSE, Path));
      LOG_Info(_CfgMsg(MSG_SMARTVIEW_NOT_LOADED));
      return;
    }
    const bool Reloaded = pMain != nullptr && pMain->ReloadPluginScript(Path) == 0;
    LOG_Info(_CfgMsg(Reloaded ? MSG_SMARTVIEW_RELOADED : MSG_SMARTVIEW_RELOAD_FAILED, Path));
    return;
  }
  if (pManager->LoadScript(JS_TYPE_SMART_VIEW, Path) != 0) {
    LOG_Info(_CfgMsg(MSG_SMARTVIEW_NOT_LOADED));
    return;
  }
  if (pMain != nullptr) pMain->OnJavaScriptLoaded(Path);
  LOG_Info(_CfgMsg(MSG_SMARTVIEW_LOADED, Path));
}

// The path with another extension in place of its file name's own.
QString _CfgWithExtension(const QString& Path, const char* sExt) {
  const qsizetype Slash = qMax(Path.lastIndexOf('/'), Path.lastIndexOf('\\'));
  const qsizetype Dot = Path.lastIndexOf('.');
  const QString Base = Dot > Slash ? Path.left(Dot) : Path;
  return Base + '.' + QLatin1String(sExt);
}

// The name as it is, then with the extension in place of its own; neither is reported missing.
QString _CfgFindQuietly(const QString& Text, const char* sExt) {
  CFileFinder* pFinder = CFileFinder::GetInstance();
  const QString Found = pFinder->FindFile(Text, false);
  if (_CfgFileExists(Found)) return Found;
  return pFinder->FindFile(_CfgWithExtension(Text, sExt), false);
}

// A native plug-in named without a library extension: the name itself, then with "dll", then
// with this platform's own library extension, which is reported when missing.
QString _CfgFindNativeLib(const QString& Text) {
  const QString Found = _CfgFindQuietly(Text, "dll");
  if (_CfgFileExists(Found)) return Found;
  return CFileFinder::GetInstance()->FindLibFile(_CfgWithExtension(Text, "dll"));
}

// Which kind of RTOS plug-in a path names, and its resolved path: a "*.js" file is a script,
// a library file is native, any other name is a script when one of that name exists, else a
// native library.
bool _CfgClassifyOSPlugin(const QString& Text, QString* pPath) {
  CFileFinder* pFinder = CFileFinder::GetInstance();
  if (YFile::MatchesFilter(Text, QStringLiteral("*.js"))) {
    *pPath = pFinder->FindScriptFile(Text);
    return false;
  }
  if (YFile::MatchesFilter(Text, QStringLiteral("*.dll *.so *.dylib"))) {
    *pPath = pFinder->FindLibFile(Text);
    return true;
  }
  *pPath = _CfgFindQuietly(Text, "js");
  if (_CfgFileExists(*pPath)) return false;
  *pPath = _CfgFindNativeLib(Text);
  return true;
}

// The RTOS awareness plug-in: the native one and a single RTOS script go, the new one is
// loaded. A native plug-in that does not load leaves the host's error text as the result.
void _CfgSetOSPlugin(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = CFileFinder::ExpandPath(_CfgArgs(Id).value(0));
  QString Path;
  const bool Native = !Text.isEmpty() && _CfgClassifyOSPlugin(Text, &Path);
  if (!_CfgFileExists(Path)) return _CfgSetPathError(Id, MSG_FILE_NOT_FOUND, Path);
  OSPLUGIN_Unload(OSPLUGIN_SLOT_RTOS);
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  const QList<CJavaScript*> Loaded = pManager->GetScripts(JS_TYPE_RTOS);
  if (Loaded.size() == 1) pManager->UnloadScript(Loaded[0]);
  CMainWindow* pMain = CMainWindow::GetIfCreated();
  if (Native) {
    if (!OSPLUGIN_Load(Path))
      return ACTION_SetResult(Id, CMDFRAME_BoundedText(OSPLUGIN_GetError().toUtf8().constData()));
    LOG_Info(_CfgMsg(MSG_RTOS_PLUGIN_LOADED, Path));
    if (pMain != nullptr) emit pMain->PluginLoaded(Path, PLUGIN_TYPE_RTOS);
    return;
  }
  if (pManager->LoadScript(JS_TYPE_RTOS, Path) != 0) return; // the script logged why
  if (pMain != nullptr) pMain->OnJavaScriptLoaded(Path);
  LOG_Info(_CfgMsg(MSG_RTOS_PLUGIN_LOADED, Path));
}

// The core support plug-in's path goes into the project; the plug-in follows at once only
// when a device is chosen, and not at all when that plug-in is already running.
void _CfgSetCorePlugin(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = CFileFinder::ExpandPath(_CfgArgs(Id).value(0));
  const QString Path = Text.isEmpty() ? QString() : CFileFinder::GetInstance()->FindLibFile(Text);
  if (!_CfgFileExists(Path)) return _CfgSetPathError(Id, MSG_FILE_NOT_FOUND, Path);
  CProject* pProject = CProject::GetInstance();
  if (Path == pProject->GetCorePluginFile() && Core::IsInitialized()) return;
  pProject->SetCorePluginFile(Path);
  CDevice* pDevice = MAINWIN_Device();
  CMainWindow* pMain = CMainWindow::GetIfCreated();
  if (pDevice == nullptr || pMain == nullptr || pDevice->GetConfig().DeviceIndex == -1) return;
  U64 CoreId = 0;
  if (pDevice->GetDeviceInfo(pDevice->GetConfig().acDeviceName, &CoreId) == 0)
    pMain->LoadCorePlugin((int)CoreId, false);
}

//
// Breakpoint type, relocation, console log
//

// The permitted breakpoint type that Break.Set requests; written as it is.
void _CfgSetBPType(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const I64 Type = CMDFRAME_GetConstValue(_CfgArgs(Id).value(0));
  if (Type < 0) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  SYSVAR_SetInt(VAR_BREAKPOINT_TYPE, Type);
  if (CMainWindow* pMain = CMainWindow::GetIfCreated())
    pMain->OnSysVarChanged(VAR_BREAKPOINT_TYPE, Type);
}

// "*", "<start>-<end>", or a section or symbol name, moved by a signed offset.
void _CfgRelocateSymbols(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = _CfgArgs(Id);
  I64 Offset = 0;
  if (!_CfgParseSigned(Args[1], &Offset))
    return ACTION_SetResult(Id, CMDFRAME_Text(MSG_INVALID_PARAM) + QStringLiteral(" \"") + Args[1] +
                                    QStringLiteral("\""));
  QMutexLocker Lock(&ELF_Mutex());
  ELFP_AddRelocation(Args[0].toUtf8().constData(), Offset); // the parser bounds the text
}

void _CfgSetConsoleLogFile(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Path = CFileFinder::ExpandPath(_CfgArgs(Id).value(0));
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path))
    return _CfgSetPathError(Id, MSG_INVALID_FILENAME, Path);
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->SetConsoleLogFile(Path);
}

//
// Elf
//

// The lowest load address of the segments with file contents, else the image's lowest bound.
void _CfgElfGetBaseAddr(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  U64 Base = ~0ULL;
  for (U32 i = 0; i < pImage->NumSegments; i++) {
    const CODEIMG_SEGMENT& Seg = pImage->paSegments[i];
    if (Seg.FileSize != 0 && Seg.LoadAddr < Base) Base = Seg.LoadAddr;
  }
  ACTION_SetResultValue(Id, (I64)(Base != ~0ULL ? Base : pImage->MinAddr));
}

void _CfgElfGetEntryPointPC(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  QMutexLocker Lock(&ELF_Mutex());
  U64 PC = ELFP_GetEntryPoint(ELFP_GetCurFile());
  if (ELFP_GetNumSymRelocs() != 0) PC = ELFP_RelocateAddr(PC, 1, 0);
  ACTION_SetResultValue(Id, (I64)PC);
}

void _CfgElfPrintSectionInfo(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = _CfgArgs(Id).value(0);
  U64 SortCol = 0;
  if (!CMDFRAME_ParseAuto(Text, &SortCol)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Text);
  ELF_PrintSectionInfo(SortCol == 0);
}

// The value as a number: a floating-point value gives its bits, others their signed value.
I64 _CfgExprNumber(const CSymbol& Sym, const QByteArray& Bytes) {
  const U32 Base = Sym.Type.BaseType;
  if (Base != CORE_BT_FLOAT && Base != CORE_BT_DOUBLE && Base != CORE_BT_LONGDOUBLE) {
    bool Ok = false;
    const I64 v = Sym.GetValueI64(&Ok);
    if (Ok) return v;
  }
  U64 v = 0;
  const int n = qMin<int>((int)Bytes.size(), 8);
  for (int i = n - 1; i >= 0; i--)
    v = (v << 8) | (U8)Bytes[i];
  return (I64)v;
}

// The expression's evaluation, line by line, to the log file only.
void _CfgReportExpr(const CExpression& Expr, const CSymbol& Sym, const QByteArray& Bytes,
                    I32 Status, I64 Number) {
  const QString Rule(CFG_EXPR_REPORT_RULE_LEN, QLatin1Char('-'));
  bool Ok = false;
  const double d = Sym.GetValueDouble(&Ok);
  QStringList Lines = {Rule,
                       Expr.GetText(),
                       Rule,
                       QStringLiteral("value as double: ") + QString::number(Ok ? d : 0.0),
                       QStringLiteral("value as dec int: ") + QString::number(Number),
                       QStringLiteral("value as hex int: ") + QString::number((U64)Number, 16),
                       QStringLiteral("value bytes: ") + StrConv::BytesToHexStr(Bytes),
                       QStringLiteral("data location: ") + Sym.GetLocationText(false, false),
                       QStringLiteral("data type: ") + Sym.GetTypeName()};
  if (Status < 1) {
    Lines << QStringLiteral("error code: ") + QString::number((U32)Status, 16)
          << QStringLiteral("error: ") + Expr.GetErrorText();
  } else {
    Lines << QStringLiteral("byte size: ") + QString::number(Status, 16);
  }
  Lines << Rule;
  for (const QString& Line : Lines)
    LOG_FileOnly(Line);
}

void _CfgElfGetExprValue(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CExpression Expr(_CfgArgs(Id).value(0));
  const I32 Status = Expr.Evaluate(CSrcLoc());
  const CSymbol& Sym = Expr.GetResult();
  if (!Sym.IsValid()) return ACTION_SetResult(Id, QStringLiteral("Error parsing expression"));
  const QByteArray Bytes = Sym.Value.isEmpty() ? Sym.ConstBytes : Sym.Value;
  const I64 Number = _CfgExprNumber(Sym, Bytes);
  _CfgReportExpr(Expr, Sym, Bytes, Status, Number);
  if (Status < 0)
    return ACTION_SetResult(Id,
                            QStringLiteral("Error evaluating expression. ") + Expr.GetErrorText());
  ACTION_SetResultValue(Id, Number);
}

// The bodies. Columns: command id, body.
const struct {
  int Id;
  void (*pfBody)(I32 Id);
} _aCfgBodies[] = {
    {CFG_ID_SET_FLASH_LOADER, _CfgSetFlashLoader},
    {CFG_ID_SET_PROBE_SCRIPT, _CfgSetProbeScript},
    {CFG_ID_SET_PROBE_LOG_FILE, _CfgSetProbeLogFile},
    {CFG_ID_SET_JTAG_CONFIG, _CfgSetJTAGConfig},
    {CFG_ID_CONFIG_SWO, _CfgConfigSWO},
    {CFG_ID_SET_SWO, _CfgSetSWO},
    {CFG_ID_ADD_QBX_SEARCH_RANGE, _CfgAddQBXSearchRange},
    {CFG_ID_SET_OS_PLUGIN, _CfgSetOSPlugin},
    {CFG_ID_SET_CORE_PLUGIN, _CfgSetCorePlugin},
    {CFG_ID_SET_DASM_PLUGIN, _CfgSetDasmPlugin},
    {CFG_ID_SET_SMART_VIEW_PLUGIN, _CfgSetSmartViewPlugin},
    {CFG_ID_SET_BP_TYPE, _CfgSetBPType},
    {CFG_ID_RELOCATE_SYMBOLS, _CfgRelocateSymbols},
    {CFG_ID_SET_TRACE_SOURCE, [](I32 Id) { _CfgRunSysVar(Id, "VAR_TRACE_SOURCE"); }},
    {CFG_ID_SET_TRACE_PORT_WIDTH, [](I32 Id) { _CfgRunSysVar(Id, "VAR_TRACE_PORT_WIDTH"); }},
    {CFG_ID_SET_TRACE_TIMING, _CfgSetTraceTiming},
    {CFG_ID_SET_TRACE_FILE, _CfgSetTraceFile},
    {CFG_ID_SET_CONSOLE_LOG_FILE, _CfgSetConsoleLogFile},
    {CFG_ID_SET_MEM_ZONE_RUNNING, [](I32 Id) { _CfgRunSysVar(Id, "VAR_MEM_ZONE_RUNNING"); }},
    {CFG_ID_CONFIG_DASM, [](I32 Id) { _CfgRunSysVar(Id, "VAR_DASM_FLAGS"); }},
    {CFG_ID_ELF_GET_BASE_ADDR, _CfgElfGetBaseAddr},
    {CFG_ID_ELF_GET_ENTRY_POINT_PC, _CfgElfGetEntryPointPC},
    {CFG_ID_ELF_GET_EXPR_VALUE, _CfgElfGetExprValue},
    {CFG_ID_ELF_PRINT_SECTION_INFO, _CfgElfPrintSectionInfo},
};

} // namespace

void CMainWindow::_RegisterConfigCommandBodies() {
  for (const auto& Body : _aCfgBodies)
    CMDBODY_Register(Body.Id, Body.pfBody);
}

// The terminal window's operation restarts SWO capture, called by name on whichever window
// holds the terminal's place.
void CMainWindow::RestartSWO() {
  static const char sMethod[] = "RestartSWO";
  if (m_TerminalWindow == nullptr) return;
  const QByteArray Signature = QByteArray(sMethod) + "()";
  if (m_TerminalWindow->metaObject()->indexOfMethod(Signature.constData()) < 0) return;
  QMetaObject::invokeMethod(m_TerminalWindow, sMethod, Qt::DirectConnection);
}

void CMainWindow::SetConsoleLogFile(const QString& Path) {
  if (CConsoleWindow* pConsole = qobject_cast<CConsoleWindow*>(m_ConsoleWindow))
    pConsole->SetLogFile(Path);
}
