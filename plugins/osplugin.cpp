/*
 * Loads an RTOS plug-in library, fetches its function table and forwards the debugger's events and
 * register requests to it. OSPLUGIN_Load fills the exports and then the table _Api, through which
 * the later calls go; an entry that is null makes its wrapper return -1 or false. OSPLUGIN_SetHost
 * fills the same table from functions of the program instead of a library. Name, path, version and
 * error are kept in maps by slot, and a flag keeps the debug start from being reported twice in
 * one session.
 */
#include "plugins/osplugin.h"

#include <QLibrary>
#include <QMap>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "device/devsession.h"
#include "gui/windows/timeline/timeline_panes.h"

namespace {

struct OSPLUGIN_EXPORTS {
  PLUGIN_SETAPI_FUNC* pfSetAPI;
  PLUGIN_GETAPI_FUNC* pfGetAPI;
  PLUGIN_GETVERSION_FUNC* pfGetVersion;
  PLUGIN_GETNAME_FUNC* pfGetName;
};

OSPLUGIN_EXPORTS _Exports{};
PLUGIN_API _Api{
    OSPLUGIN_API_COUNT, 0, {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Shared by both register calls: they pass the block with whatever was last written through
// OSPLUGIN_GetRegDescBlock.
U8 _abRegDesc[OSPLUGIN_REG_DESC_SIZE];
// The libraries of the slots: kept so that an unload really releases the library.
QMap<int, std::shared_ptr<QLibrary>> _Libs;
QMap<int, QString> _Paths;
QMap<int, QString> _Names;
QMap<int, int> _Versions;
QMap<int, QString> _Errors;
QMap<int, bool> _Loaded;
bool _InDebugSession = false;

void _ResetApi() {
  std::memset(&_Api, 0, sizeof(_Api));
  _Api.NumEntries = OSPLUGIN_API_COUNT;
}

// Records and logs the error and returns false, so that a failing step of OSPLUGIN_Load can return
// it directly.
bool _Fail(const char* sError) {
  _Errors[OSPLUGIN_SLOT_RTOS] = QString::fromLatin1(sError);
  LOG_Warning(QString::fromLatin1(sError));
  return false;
}

int _Logged(const char* sWhat, int Result) {
  LOG_FileOnly(QStringLiteral("%1 returns %2").arg(QLatin1String(sWhat)).arg(Result));
  return Result;
}

// The timeline is given this function rather than the entry itself, so it sees the current table
// after a plug-in is loaded or unloaded.
TIMELINE_SWITCH_INFO_FUNC* _NativeSwitchSource() {
  return _Api.pfGetContextSwitchInfo;
}

} // namespace

bool OSPLUGIN_Load(const QString& LibPath) {
  const int Slot = OSPLUGIN_SLOT_RTOS;
  TIMELINE_SetNativeSwitchSource(_NativeSwitchSource);
  LOG_FileOnly(QStringLiteral("Unloading previous plugin"));
  if (!_Paths.value(Slot).isEmpty()) OSPLUGIN_Unload(Slot);
  LOG_FileOnly(QStringLiteral("Loading plugin from ") + LibPath);
  auto pLib = std::make_shared<QLibrary>(LibPath);
  if (!pLib->load()) return _Fail(OSPLUGIN_ERR_NOT_LOADED);
  _Libs[Slot] = pLib;
  _Exports.pfSetAPI = reinterpret_cast<PLUGIN_SETAPI_FUNC*>(pLib->resolve("PLUGIN_SetAPI"));
  _Exports.pfGetAPI = reinterpret_cast<PLUGIN_GETAPI_FUNC*>(pLib->resolve("PLUGIN_GetAPI"));
  _Exports.pfGetVersion =
      reinterpret_cast<PLUGIN_GETVERSION_FUNC*>(pLib->resolve("PLUGIN_GetVersion"));
  _Exports.pfGetName = reinterpret_cast<PLUGIN_GETNAME_FUNC*>(pLib->resolve("PLUGIN_GetName"));
  // All four exports are required. The pointers are cleared together so that no partial set
  // remains.
  if (_Exports.pfSetAPI == nullptr || _Exports.pfGetAPI == nullptr ||
      _Exports.pfGetVersion == nullptr || _Exports.pfGetName == nullptr) {
    _Exports = {};
    return _Fail(OSPLUGIN_ERR_EXPORTS);
  }
  // Stored before the name and table checks: if one of them fails, the next load still finds a
  // path and unloads this library first.
  _Paths[Slot] = LibPath;
  char acName[OSPLUGIN_NAME_SIZE] = {};
  if (_Exports.pfGetName(acName, OSPLUGIN_NAME_SIZE) != 0) {
    _Names[Slot] = QString();
    return _Fail(OSPLUGIN_ERR_NAME);
  }
  acName[OSPLUGIN_NAME_SIZE - 1] = 0; // read within the buffer whatever the plug-in wrote
  _Names[Slot] = QString::fromUtf8(acName);
  int Version = 0;
  // A failing version call does not refuse the plug-in; its version just reads 0.
  _Versions[Slot] = _Exports.pfGetVersion(&Version) == 0 ? Version : 0;
  // The plug-in receives the debugger's functions before it is asked for its own table.
  _Exports.pfSetAPI(OSPLUGIN_GetDebuggerAPI());
  _ResetApi();
  if (_Exports.pfGetAPI(&_Api, OSPLUGIN_API_COUNT) < 0) {
    _ResetApi(); // no entry of a refused table is called
    return _Fail(OSPLUGIN_ERR_API);
  }
  // Set again because the plug-in had the whole table to write to, this field included.
  _Api.NumEntries = OSPLUGIN_API_COUNT;
  _Loaded[Slot] = true;
  return true;
}

bool OSPLUGIN_Unload(int Slot) {
  // The pointers lead into the library's code, so they are cleared before it is unloaded; a call
  // afterwards finds null instead of an unmapped address.
  if (Slot == OSPLUGIN_SLOT_RTOS) {
    _ResetApi();
    _Exports = {};
  }
  bool Result = false;
  // Destroying a QLibrary does not unload it, hence the explicit call. A slot without a library
  // gives false, and its entries are still removed.
  if (std::shared_ptr<QLibrary> pLib = _Libs.take(Slot)) Result = pLib->unload();
  _Versions.remove(Slot);
  _Loaded.remove(Slot);
  _Errors.remove(Slot);
  _Names.remove(Slot);
  _Paths.remove(Slot);
  LOG_FileOnly(QStringLiteral("Plugin unloaded."));
  return Result;
}

bool OSPLUGIN_Exit() {
  OSPLUGIN_Unload(OSPLUGIN_SLOT_RTOS);
  _Paths.clear();
  _Names.clear();
  _Versions.clear();
  _Errors.clear();
  _Loaded.clear();
  return true;
}

QString OSPLUGIN_GetName() {
  return _Names.value(OSPLUGIN_SLOT_RTOS);
}

QString OSPLUGIN_GetPath() {
  return _Paths.value(OSPLUGIN_SLOT_RTOS);
}

QString OSPLUGIN_GetError() {
  return _Errors.value(OSPLUGIN_SLOT_RTOS);
}

bool OSPLUGIN_IsLoaded() {
  return _Loaded.value(OSPLUGIN_SLOT_RTOS, false);
}

int OSPLUGIN_GetVersion() {
  return _Versions.value(OSPLUGIN_SLOT_RTOS, 0);
}

// A second call in the same session returns 0 without reaching the plug-in. The flag is set before
// the entry is checked, so the first call returns -1 without an entry and the next one 0.
int OSPLUGIN_OnDebugStart() {
  if (_InDebugSession) return 0;
  _InDebugSession = true;
  if (_Api.pfOnDebugStart == nullptr) return -1;
  return _Logged("OnDebugStart", _Api.pfOnDebugStart());
}

// Lets the next OSPLUGIN_OnDebugStart reach the plug-in again without reporting an end to it.
void OSPLUGIN_RearmDebugStart() {
  _InDebugSession = false;
}

int OSPLUGIN_OnDebugEnd() {
  _InDebugSession = false;
  if (_Api.pfOnDebugEnd == nullptr) return -1;
  return _Logged("OnDebugEnd", _Api.pfOnDebugEnd());
}

int OSPLUGIN_OnUpdate(U32 Param) {
  if (_Api.pfOnUpdate == nullptr || DEVSESSION_IsAppExiting()) return -1; // the main window closes
  return _Logged("OnUpdate", _Api.pfOnUpdate(Param));
}

int OSPLUGIN_GetTaskRegs(U32 TaskId, void* pValues, U8* pStates, const char* sRegNames,
                         int NumRegs) {
  if (_Api.pfGetTaskRegs == nullptr) return -1;
  return _Logged("GetTaskRegs",
                 _Api.pfGetTaskRegs(TaskId, _abRegDesc, pValues, pStates, sRegNames, NumRegs));
}

int OSPLUGIN_GetTaskRegsV2(U32 TaskId, void* pValues, U8* pStates, const char* sRegNames,
                           int NumRegs) {
  if (_Api.pfGetTaskRegsV2 == nullptr) return -1;
  return _Logged("GetTaskRegsV2",
                 _Api.pfGetTaskRegsV2(TaskId, _abRegDesc, pValues, pStates, sRegNames, NumRegs));
}

U8* OSPLUGIN_GetRegDescBlock() {
  return _abRegDesc;
}

const PLUGIN_API* OSPLUGIN_GetPluginAPI() {
  return &_Api;
}

// The return value tells whether an init entry was called, not whether it succeeded; that is in
// *pResult, which stays untouched on false.
bool OSPLUGIN_CallInit(int* pResult) {
  if (_Api.pfOnInit == nullptr) return false;
  *pResult = _Api.pfOnInit();
  return true;
}

// Takes three entries from the host and leaves the others null, so updates and task register
// requests return -1. A null host empties the table and marks the slot as not loaded.
void OSPLUGIN_SetHost(const OSPLUGIN_HOST* pHost) {
  _ResetApi();
  _InDebugSession = false;
  if (pHost == nullptr) {
    _Loaded.remove(OSPLUGIN_SLOT_RTOS);
    return;
  }
  _Api.pfOnInit = pHost->pfOnInit;
  _Api.pfOnDebugStart = pHost->pfOnDebugStart;
  _Api.pfOnDebugEnd = pHost->pfOnDebugEnd;
  _Loaded[OSPLUGIN_SLOT_RTOS] = true;
}
