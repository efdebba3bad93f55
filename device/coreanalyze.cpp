// Analysis of instruction ranges into the instruction-information store.
#include "device/coreanalyze.h"

#include <atomic>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/instinfo.h"
#include "core/log.h"
#include "device/coremod_priv.h"
#include "device/corequery_priv.h"

namespace {

std::atomic<U64> _NumAnalyzedBytes{0};
bool _Analyzing = false; // under the device lock

// The record for one address: 0 with a complete one to store; else the plug-in's answer (1
// incomplete, other values none). The decoder hook may improve on a complete record (flag
// 1) and stand in for an incomplete one (flag 0).
int _Analyze(U32 Mode, U64 Addr, INST_INFO* pInfo) {
  *pInfo = INST_INFO{};
  const int r = Core::_CallInstInfo(Mode, Addr, pInfo);
  if (r != 0 && r != 1) return r;
  const Core::CORE_DECODER_HOOKS* pHooks = Core::_State().pHooks;
  INST_INFO Hook = {};
  if (pHooks != nullptr && pHooks->pfInstInfo(Addr, pInfo->Size, pInfo->Mode, r == 0, &Hook) == 0)
    *pInfo = Hook;
  else if (r == 1)
    return 1;
  pInfo->Flags |= CORE_INST_COMPLETE;
  return 0;
}

// Sets the analysing flag for a scope.
struct ANALYZING_SCOPE {
  ANALYZING_SCOPE() { _Analyzing = true; }
  ~ANALYZING_SCOPE() { _Analyzing = false; }
};

} // namespace

namespace Core {

const CODEIMG_SEGMENT* FindCodeSegment(U64 Addr, U32* pIndex) {
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  for (U32 i = 0; pImage != nullptr && i < pImage->NumSegments; i++) {
    const CODEIMG_SEGMENT& s = pImage->paSegments[i];
    if (Addr >= s.Addr && Addr - s.Addr < s.Size) {
      if (pIndex) *pIndex = i;
      return &s;
    }
  }
  return nullptr;
}

bool IsAnalyzing() {
  return _Analyzing;
}

U64 AnalyzeAdd(U64 Start, U64 End) {
  const CORE_PLUGIN_API* pAPI = GetPluginAPI();
  if (!PluginLoaded.load() || pAPI == nullptr || pAPI->pfInstInfo == nullptr) {
    LOG_Warning(
        QStringLiteral("Failed to analyze instruction byte stream: module not initialized"));
    return 0;
  }
  if (Start >= End) {
    LOG_Warning(QStringLiteral("Invalid address range input to function Core::AnalyzeAdd"));
    return 0;
  }
  const ANALYZING_SCOPE Scope;
  const U64 Align = InstAlignment.load();
  const U32 Mode = GetRegionMode(Start);
  U64 NumBytes = 0;
  for (U64 Addr = Start - Start % Align; Addr < End;) {
    INST_INFO Info;
    const int r = _Analyze(Mode, Addr, &Info);
    if (r == 0 && INSTINFO_API.Put(Addr, &Info) >= 0) NumBytes += Info.Size;
    const U64 Step = ((r == 0 || r == 1) && Info.Size >= Align) ? Info.Size : Align;
    if (Addr + Step < Addr) break;
    Addr += Step;
  }
  _NumAnalyzedBytes.fetch_add(NumBytes);
  return NumBytes;
}

U64 GetAnalyzedBytes() {
  return _NumAnalyzedBytes.load();
}

void ResetInstInfo() {
  INSTINFO_API.Clear();
  _NumAnalyzedBytes.store(0);
}

} // namespace Core
