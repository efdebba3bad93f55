// The plug-in state that the device layer publishes to the foundation layers.
#include "core/coreif.h"

#include <cstring>

#include "core/codeimg.h"
#include "core/instinfo.h"

namespace Core {

std::atomic<bool> PluginLoaded{false};
std::atomic<U32> InstAlignment{1};
std::atomic<U32> DwarfSpReg{13};
std::atomic<U32> DwarfPcReg{15};

CORE_INFO Info = [] {
  CORE_INFO Defaults = {};
  Defaults.InstAlignment = 2;
  Defaults.MinInstLen = 1;
  Defaults.MaxInstLen = 1;
  return Defaults;
}();

namespace {

std::atomic<const CORE_PLUGIN_API*> _pPluginAPI{nullptr};
std::atomic<U32> _PluginStamp{0};
std::atomic<const SERVICES*> _pServices{nullptr};

// The installed entry, or null.
template <typename F> F _Service(F SERVICES::*pEntry) {
  const SERVICES* p = _pServices.load();
  return p ? p->*pEntry : nullptr;
}

} // namespace

void SetPluginAPI(const CORE_PLUGIN_API* pAPI) {
  // The table is stored before the stamp is raised, so a reader that sees the new stamp also finds
  // the new table or a later one. Removing the table with null counts too: an install and a
  // removal raise the stamp by 2.
  _pPluginAPI = pAPI;
  _PluginStamp.fetch_add(1);
}

U32 GetPluginStamp() {
  return _PluginStamp.load();
}

const CORE_PLUGIN_API* GetPluginAPI() {
  return _pPluginAPI.load();
}

I32 DescribeBaseType(U32 Context, I32 BaseType, CORE_BASE_TYPE_DESC* pDesc) {
  memset(pDesc, 0, sizeof(*pDesc));
  const CORE_PLUGIN_API* pAPI = _pPluginAPI.load();
  if (pAPI == nullptr || pAPI->pfDescribeBaseType == nullptr) {
    return -1;
  }
  // Any non-zero result counts as failure here, whereas GetInstInfo takes only negative results of
  // its entry as failure.
  if (pAPI->pfDescribeBaseType(Context, BaseType, pDesc) != 0) {
    memset(pDesc, 0, sizeof(*pDesc)); // an unknown type has size 0, whatever the plug-in left
    return -1;
  }
  return 0;
}

I32 DataText(U64 Addr, U32 NumBytes, char* sText, U32 Capacity) {
  const CORE_PLUGIN_API* pAPI = _pPluginAPI.load();
  if (pAPI == nullptr || pAPI->pfDataText == nullptr) return -1;
  return pAPI->pfDataText(Addr, NumBytes, sText, Capacity);
}

bool IsInstAnalyzed(U64 Addr) {
  INST_INFO Info = {};
  return IsInstAnalyzed(Addr, &Info);
}

bool IsInstAnalyzed(U64 Addr, INST_INFO* pRecord) {
  *pRecord = INST_INFO{};
  // A record of size 0 counts as not analysed, so its other fields are cleared as well before
  // false is returned.
  if (INSTINFO_API.Get(pRecord, Addr) > 0 && pRecord->Size != 0) return true;
  *pRecord = INST_INFO{};
  return false;
}

void GetAnalyzedSizes(U64 Addr, U32 Num, U32* paSize, I32* paFlags) {
  INSTINFO_API.GetSizes(Addr, Num, paSize, paFlags);
}

void SetServices(const SERVICES* pServices) {
  _pServices = pServices;
}

I32 DisassembleInst(U64 Addr, char* sText, U32 Capacity) {
  // Done before the lookup, so the caller has a terminated text even when no entry is installed.
  if (sText && Capacity) sText[0] = 0;
  auto pf = _Service(&SERVICES::pfDisassembleInst);
  return pf ? pf(Addr, sText, Capacity) : -1;
}

U32 GetDataChunkSize(U64 Addr, U32 Max) {
  auto pf = _Service(&SERVICES::pfGetDataChunkSize);
  return pf ? pf(Addr, Max) : Max;
}

U32 GetDataItemSize(U64 Addr) {
  auto pf = _Service(&SERVICES::pfGetDataItemSize);
  return pf ? pf(Addr) : 0;
}

U32 GetRegionMode(U64 Addr) {
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  for (U32 i = 0; pImage != nullptr && i < pImage->NumSegments; i++) {
    const CODEIMG_SEGMENT& Seg = pImage->paSegments[i];
    // Comparing the offset avoids computing an end address, which could wrap for a segment at the
    // top of the address space. With a segment at 0x8000 of size 0x100, 0x80FF has offset 0xFF and
    // matches, while 0x8100 has offset 0x100 and does not. If segments overlap, the first in the
    // array wins.
    if (Addr >= Seg.Addr && Addr - Seg.Addr < Seg.Size) return Seg.Machine;
  }
  return 0;
}

// ---- Program code queries of the core support module ----

I32 SetProgramFile(const ELF_FILE* pFile) {
  auto pf = _Service(&SERVICES::pfSetProgramFile);
  return pf ? pf(pFile) : 0;
}

I64 FindMappingSymbol(U64 Addr) {
  auto pf = _Service(&SERVICES::pfFindMappingSymbol);
  return pf ? pf(Addr) : -1;
}

I32 GetMappingSymbol(I64 Index, U8* pKind, U64* pStart) {
  auto pf = _Service(&SERVICES::pfGetMappingSymbol);
  return pf ? pf(Index, pKind, pStart) : -1;
}

I32 GetMappingSymbolText(I64 Index, char* sText, U32 Capacity) {
  if (sText == nullptr || Capacity == 0) return -1;
  sText[0] = 0;
  auto pf = _Service(&SERVICES::pfGetMappingSymbolText);
  return pf ? pf(Index, sText, Capacity) : -1;
}

bool IsDataAddr(U64 Addr) {
  auto pf = _Service(&SERVICES::pfIsDataAddr);
  return pf ? pf(Addr) : false;
}

bool IsDataAddrRun(U64 Addr, U64* pLast) {
  if (auto pf = _Service(&SERVICES::pfIsDataAddrRun)) return pf(Addr, pLast);
  // The fallback knows the answer for one address only, so the run ends at Addr. With no entry at
  // all the run ends at the highest address, where a walk that goes on at *pLast + 1 would wrap to
  // 0.
  auto pf = _Service(&SERVICES::pfIsDataAddr);
  *pLast = pf ? Addr : ~0ull;
  return pf ? pf(Addr) : false;
}

U32 GetAddrSize(U64 Addr) {
  auto pf = _Service(&SERVICES::pfGetAddrSize);
  return pf ? pf(Addr) : Info.DefaultAddrSize;
}

I32 GetInstInfo(U64 Addr, INST_INFO* pInfo) {
  *pInfo = INST_INFO{};
  // An installed entry has the final say: when it fails, neither the cache nor the plug-in is
  // tried.
  if (auto pf = _Service(&SERVICES::pfGetInstInfo)) return pf(Addr, pInfo);
  if (PluginLoaded && INSTINFO_API.Get(pInfo, Addr) > 0 && pInfo->Size != 0) return 0;
  *pInfo = INST_INFO{};
  const CORE_PLUGIN_API* pAPI = _pPluginAPI.load();
  if (pAPI == nullptr || pAPI->pfInstInfo == nullptr) return -1;
  // Non-negative results, such as a length, are all turned into 0 for the caller.
  if (pAPI->pfInstInfo(GetRegionMode(Addr), Addr, pInfo) < 0) {
    *pInfo = INST_INFO{};
    return -1;
  }
  return 0;
}

bool InstInfoFromCache() {
  // Follows the order of sources in GetInstInfo, which reads the cache first only while
  // PluginLoaded is set; the two must change together.
  if (_Service(&SERVICES::pfGetInstInfo) == nullptr) return PluginLoaded;
  auto pf = _Service(&SERVICES::pfInstInfoFromCache);
  return pf ? pf() : false;
}

} // namespace Core
