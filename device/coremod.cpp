// The core support module: loading the plug-in, the table exchange, the static core
// information and its checks, the register arrays and the analysis stores.
#include "device/coremod.h"

#include <cstring>

#include <QFileInfo>
#include <QLibrary>

#include "core/coreif.h"
#include "core/instinfo.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "device/coreanalyze.h"
#include "device/coremod_priv.h"
#include "device/corequery_priv.h"
#include "elf/elfp.h"

namespace Core {

namespace {

enum : U32 { LOADER_LOG_FLAGS = 0x1A }; // warning to standard output and the log file

// This pointer lives outside the module state, so a log set through _SetLoaderLog stays in force
// across Init and Deinit.
LOADER_LOG_FUNC* _pfLoaderLog = &_LogCMessage;

const char* const _sInitFailed = "Target core support plugin initialization failed: ";

// One line through the module's log (the host log while a plug-in is being loaded or loaded).
void _Log(int Type, const QByteArray& Text) {
  // pfLog is null before the first Init and again after Deinit; text logged then is dropped.
  CORE_MOD_STATE& s = _State();
  if (s.pfLog != nullptr) s.pfLog(Text.constData(), Type);
}

void _LogError(const QByteArray& Text) {
  _Log(CORE_LOG_ERROR, Text);
}

void _LoaderLog(const QByteArray& Text) {
  if (_pfLoaderLog != nullptr) _pfLoaderLog(Text.constData(), LOADER_LOG_FLAGS);
}

// The block's path, bounded by its field.
QString _BlockPath(const CORE_INIT_BLOCK* pBlock) {
  return QString::fromUtf8(pBlock->acPath, (int)strnlen(pBlock->acPath, sizeof(pBlock->acPath)));
}

// Loads exactly the file named (no search path, no added prefix or suffix).
bool _LoadLibrary(const CORE_INIT_BLOCK* pBlock) {
  CORE_MOD_STATE& s = _State();
  const QFileInfo File(_BlockPath(pBlock));
  const QString Path = File.absoluteFilePath();
  _Log(CORE_LOG_INFO, "Loading target core support plugin " + Path.toUtf8());
  if (!File.isFile()) {
    _LoaderLog("Failed to load library at " + Path.toUtf8());
    return false;
  }
  // The pointer goes into the state before the load is tried, so a failed load has to delete and
  // null it. Otherwise the _UnloadPlugin that follows would unload a library that never loaded.
  s.pLib = new QLibrary(Path);
  if (!s.pLib->load()) {
    _LoaderLog("Failed to load library at " + Path.toUtf8());
    delete s.pLib;
    s.pLib = nullptr;
    return false;
  }
  return true;
}

// One export; a missing one is logged by the loader log.
template <typename F> bool _GetProcAddr(const char* sName, F** ppf) {
  *ppf = (F*)_State().pLib->resolve(sName);
  if (*ppf != nullptr) return true;
  _LoaderLog(QByteArray("DLL function ") + sName + "(...) not found !");
  return false;
}

// The chain stops at the first missing export, so a plug-in lacking several is reported for one of
// them only. That one gives two lines: the loader log's from _GetProcAddr and the module log's
// here.
bool _ResolvePluginExports() {
  CORE_MOD_STATE& s = _State();
  const char* sMissing = nullptr;
  if (!_GetProcAddr(CORE_PLUGIN_EXPORT_GET_API, &s.pfGetAPI))
    sMissing = CORE_PLUGIN_EXPORT_GET_API;
  else if (!_GetProcAddr(CORE_PLUGIN_EXPORT_SET_API, &s.pfSetAPI))
    sMissing = CORE_PLUGIN_EXPORT_SET_API;
  else if (!_GetProcAddr(CORE_PLUGIN_EXPORT_GET_VERSION, &s.pfGetVersion))
    sMissing = CORE_PLUGIN_EXPORT_GET_VERSION;
  else if (!_GetProcAddr(CORE_PLUGIN_EXPORT_GET_NAME, &s.pfGetName))
    sMissing = CORE_PLUGIN_EXPORT_GET_NAME;
  if (sMissing == nullptr) return true;
  _LogError(QByteArray("invalid target core support plugin: required function '") + sMissing +
            "' not found.");
  return false;
}

// The plug-in's table is fetched before the host table is handed over. Both calls pass the table's
// size, and any non-zero result refuses the plug-in.
bool _ExchangeAPITables(I32 CoreId) {
  CORE_MOD_STATE& s = _State();
  // Entries the plug-in leaves alone stay null, which is how later code tells that an optional
  // entry is absent.
  memset(&s.API, 0, sizeof(s.API));
  if (s.pfGetAPI(&s.API, sizeof(s.API), CoreId) != 0) {
    _LogError(QByteArray(_sInitFailed) + "incompatible plugin API");
    return false;
  }
  if (s.pfSetAPI(s.pHost, sizeof(*s.pHost)) != 0) {
    _LogError(QByteArray(_sInitFailed) + "incompatible debugger API");
    return false;
  }
  return true;
}

bool _CallInit(const CORE_INIT_BLOCK* pBlock) {
  CORE_MOD_STATE& s = _State();
  if (s.API.pfInit == nullptr) {
    _LogError(QByteArray(_sInitFailed) + "plugin API is missing init function");
    return false;
  }
  const int r = s.API.pfInit(pBlock);
  if (r == 0) return true;
  _LogError(QByteArray(_sInitFailed) + "plugin API function 'Init' returned error code " +
            QByteArray::number(r));
  return false;
}

// Also runs after a load that failed halfway, so it tests pLib first. The export pointers and the
// table point into the library and must be cleared along with it.
void _UnloadPlugin() {
  CORE_MOD_STATE& s = _State();
  if (s.pLib != nullptr) {
    s.pLib->unload();
    delete s.pLib;
    s.pLib = nullptr;
  }
  s.pfGetAPI = nullptr;
  s.pfSetAPI = nullptr;
  s.pfGetVersion = nullptr;
  s.pfGetName = nullptr;
  memset(&s.API, 0, sizeof(s.API));
}

I32 _LoadPlugin(const CORE_INIT_BLOCK* pBlock) {
  CORE_MOD_STATE& s = _State();
  s.pfLog = _GetHostAPI()->pfLog;
  // Each step needs the one before it: exports need the library, the tables need the exports, and
  // pfInit comes from the table. The && chain stops at the first failure, which has then logged
  // its own cause.
  const bool Ok = _LoadLibrary(pBlock) && _ResolvePluginExports() &&
                  _ExchangeAPITables(pBlock->CoreId) && _CallInit(pBlock);
  if (Ok) return 0;
  _UnloadPlugin();
  return -1;
}

// Entry 9 into the record: 0, or the non-zero result (-1 for a missing entry), logged.
int _ReadCoreInfo(CORE_INFO* pInfo) {
  const CORE_PLUGIN_API& API = _State().API;
  *pInfo = CORE_INFO{};
  const int r = API.pfGetCoreInfo ? API.pfGetCoreInfo(pInfo, sizeof(*pInfo)) : -1;
  if (r != 0) _LogError("Error reading static core information from plugin");
  return r;
}

// Deinit puts these values into Info. The lengths of 1 still let size queries give an answer:
// GetInstSize, for one, falls back to MinInstLen.
CORE_INFO _DefaultInfo() {
  CORE_INFO Info = {};
  Info.InstAlignment = 2;
  Info.MinInstLen = 1;
  Info.MaxInstLen = 1;
  return Info;
}

// Sizes the arrays by Info.NumRegs, so Info must be set first. Assigning may move the storage,
// hence RegArrays is refilled at the end; after a Reconfigure, data pointers taken from it earlier
// must be read again.
bool _AllocRegArrays() {
  CORE_MOD_STATE& s = _State();
  const U32 n = Info.NumRegs;
  s.aRegValue.assign(n, 0);
  s.aRegValue2.assign(n, 0);
  s.aRegStatus.assign(n, MEMCACHE_NOT_CACHED);
  s.aRegStatus2.assign(n, MEMCACHE_NOT_CACHED);
  s.aRegProbeIndex.assign(n, ~0u);
  s.aRegLoc.assign(n, ELF_SYM_LOC{});
  s.RegArrays = {n,
                 s.aRegValue.data(),
                 s.aRegStatus.data(),
                 s.aRegProbeIndex.data(),
                 s.aRegLoc.data(),
                 s.aRegValue2.data(),
                 s.aRegStatus2.data()};
  return true;
}

// The pointers in RegArrays are reset together with the arrays they point to. With both index maps
// empty, GetProbeRegIndex and GetCoreRegNum answer -1 for every input.
void _FreeRegArrays() {
  CORE_MOD_STATE& s = _State();
  s.aRegValue = {};
  s.aRegValue2 = {};
  s.aRegStatus = {};
  s.aRegStatus2 = {};
  s.aRegProbeIndex = {};
  s.aRegLoc = {};
  s.aRegToProbe = {};
  s.aProbeToReg = {};
  s.RegArrays = REG_ARRAYS{};
}

// Works from the Info already in place. The two Max fields are highest indexes while the stores
// take counts, hence the + 1: a highest unwindable index of 15 gives sets of 16 registers.
bool _SelectStores() {
  _LoadMappingSymbols(ELFP_GetProgramFile());
  INSTINFO_Select((int)Info.CodeAddrSize);
  if (InitFrameRegSets(CORE_NUM_FRAMES, Info.MaxUnwindRegIdx + 1) != 0) return false;
  REGCACHE_Exit();
  if (REGCACHE_Init(Info.MaxProbeRegIdx + 1) != 0) return false;
  REGCACHE_Invalidate();
  MEMCACHE_Select((int)Info.CodeAddrSize, (int)_State().Block.DataEndian);
  return true;
}

// Publishes the core to the lower layers.
void _Publish() {
  InstAlignment.store(Info.InstAlignment);
  DwarfSpReg.store(Info.SPRegIdx);
  DwarfPcReg.store(Info.PCRegIdx);
  SetPluginAPI(&_State().API);
  _InstallServices();
  // Raised last, so that code which tests the flag first finds the alignment, the table and the
  // services in place. _Unpublish lowers it first for the same reason.
  PluginLoaded.store(true);
}

void _Unpublish() {
  PluginLoaded.store(false);
  _InstallServices(false);
  SetPluginAPI(nullptr);
  InstAlignment.store(1);
  DwarfSpReg.store(13);
  DwarfPcReg.store(15);
}

} // namespace

CORE_MOD_STATE& _State() {
  // Built on the first call. The host table is set here once, and Deinit leaves it in place for
  // the next Init.
  static CORE_MOD_STATE State = [] {
    CORE_MOD_STATE s = {};
    s.pHost = _GetHostAPI();
    return s;
  }();
  return State;
}

void _SetLoaderLog(LOADER_LOG_FUNC* pfLog) {
  _pfLoaderLog = pfLog ? pfLog : &_LogCMessage;
}

// All conditions are worked out while the table is built; the loop then reports the first that
// failed. Texts that begin with "Warning" refuse the core just as the others do. Indexes count
// from 0, so with 17 registers index 16 passes and 17 is refused.
I32 _CheckCoreInfo(const CORE_INFO& i) {
  // clang-format off
  const struct { bool Failed; const char* sText; } aTest[] = {
    {i.MinInstLen == 0 || i.MinInstLen > i.MaxInstLen, "invalid minimum instruction length."},
    {i.MaxInstLen == 0 || i.MaxInstLen < i.MinInstLen, "invalid maximum instruction length"},
    {i.MaxMnemonicLen == 0,       "invalid maximum mnemonic length"},
    {i.InstAlignment == 0,        "invalid instruction alignment"},
    {i.NumRegs == 0,              "invalid register count"},
    {i.RegSize == 0,              "invalid register size"},
    {i.RegSize > 8,               "Warning: register sizes > 64 bit are not yet supported"},
    {i.SPRegSize > 8,             "Error: SP register is larger than 64 bit. This is not "
                                  "supported. Check core plugin compatibility."},
    {i.PCRegSize > 8,             "Warning: PC register is larger than 64 bit. This is not yet "
                                  "supported"},
    {i.SPRegIdx >= i.NumRegs,     "invalid SP register index"},
    {i.PCRegIdx >= i.NumRegs,     "invalid PC register index"},
    {i.MaxUnwindRegIdx >= i.NumRegs, "invalid maximum unwindable register index"},
  };
  // clang-format on
  for (const auto& t : aTest) {
    if (!t.Failed) continue;
    _LogError(t.sText);
    return -1;
  }
  return 0;
}

// Needs the arrays from _AllocRegArrays, as it writes aRegProbeIndex by register number. Without a
// pfProbeRegIndex entry both maps stay at -1.
I32 _BuildRegIndexMap() {
  CORE_MOD_STATE& s = _State();
  s.aRegToProbe.assign(Info.NumRegs, -1);
  s.aProbeToReg.assign((size_t)Info.MaxProbeRegIdx + 1, -1);
  if (s.API.pfProbeRegIndex == nullptr) return 0;
  for (U32 r = 0; r < Info.NumRegs; r++) {
    const int Probe = s.API.pfProbeRegIndex(r);
    // A negative result means the register has no probe index. The upper bound keeps the write to
    // aProbeToReg inside its MaxProbeRegIdx + 1 elements.
    if (Probe < 0 || (U32)Probe > Info.MaxProbeRegIdx) continue;
    s.aRegToProbe[r] = Probe;
    s.aRegProbeIndex[r] = (U32)Probe;
    // When several core registers share a probe index, the lowest number wins the way back. If
    // registers 3 and 8 both give 5, both map to 5, but 5 maps to 3.
    if (s.aProbeToReg[(U32)Probe] < 0) s.aProbeToReg[(U32)Probe] = (I32)r;
  }
  return 0;
}

I32 Init(const CORE_INIT_BLOCK* pBlock) {
  CORE_MOD_STATE& s = _State();
  // This comes before the null test, so Init with a null block still de-initialises a loaded
  // plug-in.
  if (s.Initialised) Deinit();
  if (pBlock == nullptr) return -1;
  s.pfLog = _GetHostAPI()->pfLog;
  s.pHooks = _GetDecoderHooks();
  // The plug-in is given this copy, whose path is cut to end in a zero byte, and not the caller's
  // block.
  s.Block = *pBlock;
  s.Block.acPath[sizeof(s.Block.acPath) - 1] = 0;
  if (_LoadPlugin(&s.Block) != 0) {
    Deinit();
    return -1;
  }
  // Read into a local record, so Info never holds values that failed the checks.
  CORE_INFO NewInfo;
  if (_ReadCoreInfo(&NewInfo) != 0 || _CheckCoreInfo(NewInfo) != 0) {
    Deinit();
    return -1;
  }
  Info = NewInfo;
  // The order matters: the arrays and stores are sized from Info, and the index map writes into
  // the arrays.
  if (!_AllocRegArrays() || !_SelectStores() || _BuildRegIndexMap() != 0) {
    Deinit();
    return -1;
  }
  _BuildBaseTypeTables();
  // Set before publishing, because the services installed by _Publish ask IsInitialized whether
  // they may read the instruction cache.
  s.Initialised = true;
  _Publish();
  return 0;
}

I32 Reconfigure(const CORE_INIT_BLOCK* pBlock) {
  CORE_MOD_STATE& s = _State();
  if (!s.Initialised || pBlock == nullptr || s.API.pfReconfigure == nullptr) return -1;
  // If the plug-in refuses, its code is returned before anything in the module has changed.
  const int r = s.API.pfReconfigure(pBlock);
  if (r != 0) return r;
  s.Block = *pBlock;
  s.Block.acPath[sizeof(s.Block.acPath) - 1] = 0;
  // What was cached under the previous configuration is dropped before the core information is
  // read again.
  ResetInstInfo();
  REGCACHE_Invalidate();
  if (MEMCACHE_API.InvalidateAll) MEMCACHE_API.InvalidateAll();
  CORE_INFO NewInfo;
  if (_ReadCoreInfo(&NewInfo) != 0 || _CheckCoreInfo(NewInfo) != 0) return -1;
  Info = NewInfo;
  // _SelectStores builds the frame sets and mapping symbols anew, so the old ones are released
  // first.
  FreeFrameRegSets();
  _FreeMappingSymbols();
  if (!_AllocRegArrays() || !_SelectStores() || _BuildRegIndexMap() != 0) return -1;
  _BuildBaseTypeTables();
  _Publish();
  return 0;
}

// Also the clean-up path of a failed Init, so it must cope with any part being absent. The lower
// layers lose the table and services first, then the stores and arrays go, and the library is
// unloaded last.
I32 Deinit() {
  CORE_MOD_STATE& s = _State();
  _Unpublish();
  Info = _DefaultInfo();
  memset(&s.Block, 0, sizeof(s.Block));
  if (MEMCACHE_API.InvalidateAll) MEMCACHE_API.InvalidateAll();
  REGCACHE_Invalidate();
  ResetInstInfo();
  _FreeRegArrays();
  REGCACHE_Exit();
  if (MEMCACHE_API.Exit) MEMCACHE_API.Exit();
  FreeFrameRegSets();
  if (INSTINFO_API.Close) INSTINFO_API.Close();
  _FreeMappingSymbols();
  s.pfLog = nullptr;
  s.pHooks = nullptr;
  s.Initialised = false;
  _UnloadPlugin();
  return 0;
}

bool IsInitialized() {
  return _State().Initialised;
}

// A reference to the live state, not a snapshot: the next Init, Reconfigure or Deinit changes what
// the caller sees through it.
const CORE_INIT_BLOCK& GetInitBlock() {
  return _State().Block;
}

I32 GetProbeRegIndex(U32 CoreReg) {
  const std::vector<I32>& a = _State().aRegToProbe;
  return CoreReg < a.size() ? a[CoreReg] : -1;
}

I32 GetCoreRegNum(U32 ProbeIndex) {
  const std::vector<I32>& a = _State().aProbeToReg;
  return ProbeIndex < a.size() ? a[ProbeIndex] : -1;
}

// The address returned stays the same for the life of the process; only the pointers inside it
// change when the arrays are rebuilt.
const REG_ARRAYS* GetRegArrays() {
  const CORE_MOD_STATE& s = _State();
  return s.Initialised ? &s.RegArrays : nullptr;
}

} // namespace Core
