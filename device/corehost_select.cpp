// The core plug-in host's selection: the plug-in file of a core id, the path resolution with
// the project's path and the user's choice, the init block and its checks, and loading,
// reconfiguring and unloading under the device lock.
#include <cstring>
#include <mutex>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/corehost_priv.h"
#include "device/coremod.h"
#include "device/devsession.h"

namespace Core {

namespace {

// Plug-in file names by the core id's top byte; every other top byte has none.
// clang-format off
const struct { U32 First; U32 Last; const char* sName; } _aPluginByFamily[] = {
  { 3,  3, "CorePluginARM"},
  { 6, 12, "CorePluginARM"},
  {14, 15, "CorePluginARM"},
  {19, 19, "CorePluginRISCV"},
  {20, 20, "CorePluginARM"},
};
// clang-format on

const char* const _sPluginSuffix = "so"; // shared libraries on this platform

// The path dialog.
const char* const _sDialogTitle = "Project Warning";
const char* const _sDialogText = "Tavio could not locate the target core support plugin for the "
                                 "selected device.\nPlease specify the file location manually.";
const char* const _sDialogIcon = "exclamation.png";

const char* _PluginName(I32 CoreId) {
  const U32 Family = (U32)CoreId >> 24;
  for (const auto& e : _aPluginByFamily)
    if (Family >= e.First && Family <= e.Last) return e.sName;
  return nullptr;
}

void _Log(U32 Flags, const QByteArray& Text) {
  _LogCMessage(Text.constData(), Flags);
}

void _StorePath(char* acPath, const QString& Path) {
  UTIL_StrCopy(acPath, Path.toUtf8().constData(), PLUGIN_PATH_SIZE);
}

// The file-name parts of both paths are equal, ignoring case.
bool _SameFileName(const QString& Path0, const QString& Path1) {
  return YFile::GetFileName(Path0).compare(YFile::GetFileName(Path1), Qt::CaseInsensitive) == 0;
}

// The path a file resolves to: canonical when it exists, else absolute and cleaned.
QString _CanonicalPath(const char* sPath) {
  const QFileInfo File(QString::fromUtf8(sPath));
  const QString Canonical = File.canonicalFilePath();
  return Canonical.isEmpty() ? QDir::cleanPath(File.absoluteFilePath()) : Canonical;
}

// Step 1 of the resolution: the project's path, after dropping it when the user has chosen a
// path since the start and it does not name the core's default plug-in.
QString _ProjectPath(const QString& DefaultPath) {
  const QString Path = PROJECT_GetCorePluginPath();
  if (_HostState().UserChosePath && !Path.isEmpty() && !_SameFileName(Path, DefaultPath)) {
    PROJECT_SetCorePluginPath(QString());
    return QString();
  }
  return Path;
}

// Step 3: the user's choice; it becomes the project's path.
bool _AskUser(QString* pPath) {
  if (!DEVSESSION_IsAskUserForPlugin()) return false;
  QString Path;
  if (!FILEDLG_Select(QString::fromUtf8(_sDialogTitle), QString::fromUtf8(_sDialogText),
                      QString::fromUtf8(_sDialogIcon), &Path) ||
      Path.isEmpty()) {
    return false;
  }
  PROJECT_SetCorePluginPath(Path);
  _HostState().UserChosePath = true;
  *pPath = Path;
  return true;
}

// The disassembly flags of the block from the system variable and the preferences.
U32 _BlockFlags() {
  U32 Flags = (U32)SYSVAR_GetInt(VAR_DASM_FLAGS);
  if (SYSVAR_GetInt(PREF_DASM_REG_NAME_FORMAT) == 0)
    Flags |= CORE_INIT_FLAG_ABI_REG_NAMES;
  else
    Flags &= ~CORE_INIT_FLAG_ABI_REG_NAMES;
  if (SYSVAR_GetInt(PREF_SHOW_PSEUDO_INSTS) != 0)
    Flags |= CORE_INIT_FLAG_PSEUDO_INSTS;
  else
    Flags &= ~CORE_INIT_FLAG_PSEUDO_INSTS;
  return Flags | CORE_INIT_FLAG_ALWAYS;
}

// Re-initialises the loaded plug-in with a filled and checked block.
I32 _Reconfigure(const CORE_INIT_BLOCK* pBlock) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  return Reconfigure(pBlock);
}

void _ForgetPlugin() {
  CORE_HOST_STATE& h = _HostState();
  h.Initialised = false;
  h.CoreId = 0;
  h.acPath[0] = '\0';
}

} // namespace

CORE_HOST_STATE& _HostState() {
  static CORE_HOST_STATE State = {};
  return State;
}

I32 GetPluginPath(I32 CoreId, char* acPath) {
  if (acPath == nullptr) return -1;
  acPath[0] = '\0';
  const char* sName = _PluginName(CoreId);
  const QString Dir = APP_GetPluginsDir();
  // Without a known plug-ins folder there is no default: no other folder is tried.
  if (sName == nullptr || Dir.isEmpty()) return -1;
  const QString Path = Dir + QStringLiteral("/Core/") + QString::fromLatin1(sName) +
                       QLatin1Char('.') + QString::fromLatin1(_sPluginSuffix);
  _StorePath(acPath, YFile::NormalizeSlashes(Path));
  return 0;
}

I32 _IsSamePluginPath(const char* sPath0, const char* sPath1) {
  if (sPath0 == nullptr || sPath1 == nullptr || *sPath0 == '\0' || *sPath1 == '\0') return 1;
  return _CanonicalPath(sPath0) == _CanonicalPath(sPath1) ? 0 : 1;
}

I32 _ResolvePluginPath(I32 CoreId, char* acPath) {
  char acDefault[PLUGIN_PATH_SIZE];
  GetPluginPath(CoreId, acDefault);
  const QString DefaultPath = QString::fromUtf8(acDefault);
  QString Path = _ProjectPath(DefaultPath);
  if (Path.isEmpty()) {
    const bool UseDefault = !DefaultPath.isEmpty() && YFile::FileExists(DefaultPath);
    if (UseDefault || !DEVSESSION_IsAskUserForPlugin())
      Path = DefaultPath;
    else if (!_AskUser(&Path))
      Path.clear();
  }
  _StorePath(acPath, Path);
  return acPath[0] != '\0' ? 0 : -1;
}

I32 _FillInitBlock(I32 CoreId, CORE_INIT_BLOCK* pBlock) {
  if (pBlock == nullptr) return -1;
  memset(pBlock, 0, sizeof(*pBlock));
  pBlock->CoreId = CoreId;
  if (const CDevice* p = CDevice::GetIfCreated()) {
    pBlock->DataEndian = (U32)p->GetDataEndian();
    pBlock->InstEndian = (U32)p->GetCodeEndian();
  }
  pBlock->Flags = _BlockFlags();
  return _ResolvePluginPath(CoreId, pBlock->acPath);
}

I32 _CheckInitBlock(const CORE_INIT_BLOCK* pBlock) {
  if (pBlock == nullptr || pBlock->CoreId <= 0) {
    _Log(HOST_LOG_ERROR_FLAGS, "Project Warning: unknown target device specified.");
    return -1;
  }
  const QByteArray Path(pBlock->acPath, (int)strnlen(pBlock->acPath, sizeof(pBlock->acPath)));
  if (Path.isEmpty()) {
    _Log(HOST_LOG_ERROR_FLAGS, "Project Warning: target core support plugin not specified and "
                               "could not determine default.");
    return -1;
  }
  if (!YFile::FileExists(QString::fromUtf8(Path))) {
    _Log(HOST_LOG_ERROR_FLAGS, "Project Warning: target core support plugin not found at " + Path);
    return -1;
  }
  return 0;
}

I32 SelectPlugin(I32 CoreId) {
  CORE_INIT_BLOCK Block;
  _FillInitBlock(CoreId, &Block);
  if (_CheckInitBlock(&Block) != 0) {
    DeinitPlugin();
    return SELECT_FAILED;
  }
  CORE_HOST_STATE& h = _HostState();
  h.CoreId = CoreId;
  // The block is that of the remembered core id: filled again, its path could ask the user a
  // second time.
  if (h.Initialised && _IsSamePluginPath(Block.acPath, h.acPath) == 0) {
    const I32 r = _Reconfigure(&Block);
    if (r == 1) return SELECT_RECONF_ASKED;
    if (r == 0) return SELECT_RECONFIGURED;
  }
  if (DeinitPlugin() != 0) {
    _Log(HOST_LOG_ERROR_FLAGS,
         "Failed to deinitialize target core support plugin prior to initialization");
    return SELECT_FAILED;
  }
  h.CoreId = CoreId;
  UTIL_StrCopy(h.acPath, Block.acPath, sizeof(h.acPath));
  return InitPlugin(&Block);
}

I32 InitPlugin(const CORE_INIT_BLOCK* pBlock) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  const I32 r = Init(pBlock);
  _HostState().Initialised = r >= 0;
  return r;
}

I32 DeinitPlugin() {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  if (IsInitialized() && Deinit() != 0) {
    _Log(HOST_LOG_ERROR_FLAGS, "Target core support plugin deinitialization failed");
    return -1;
  }
  _ForgetPlugin();
  return 0;
}

I32 ReconfigurePlugin() {
  CORE_HOST_STATE& h = _HostState();
  if (!h.Initialised) {
    _Log(HOST_LOG_WARNING_FLAGS,
         "Target core support plugin reconfiguration requested but plugin is not initialized");
    return -1;
  }
  CORE_INIT_BLOCK Block;
  _FillInitBlock(h.CoreId, &Block);
  if (_CheckInitBlock(&Block) != 0) return -1;
  return _Reconfigure(&Block);
}

bool IsPluginInitialized() {
  return _HostState().Initialised;
}

const char* GetLoadedPluginPath() {
  return _HostState().acPath;
}

} // namespace Core
