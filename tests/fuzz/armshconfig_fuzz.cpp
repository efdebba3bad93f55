// Fuzz target: the semihosting configuration text as the ARM core plug-in reads it in
// InitSemihosting (ModeBKPT, BKPTNumber). Any text is accepted, no trap is described before one
// was seen, and ending semihosting afterwards is clean.

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/coreplugin.h"

namespace {

const CORE_PLUGIN_API* _API() {
  static CORE_PLUGIN_API s_API = {};
  static bool s_Loaded = false;
  if (!s_Loaded) {
    void* h = dlopen(CORE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) abort();
    auto pfGet = (int (*)(CORE_PLUGIN_API*, U32, I32))dlsym(h, CORE_PLUGIN_EXPORT_GET_API);
    if (pfGet == nullptr || pfGet(&s_API, sizeof(s_API), 0x03000030) != 0) abort();
    s_Loaded = true;
  }
  return &s_API;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const CORE_PLUGIN_API* pAPI = _API();
  const std::string Text((const char*)pData, Size); // cut at the first zero byte, as C text is
  if (pAPI->pfInitSemihosting(Text.c_str()) != 0) abort();
  char acInfo[256];
  if (pAPI->pfGetSemihostingTrapInfo(acInfo, sizeof(acInfo)) != -1) abort();
  pAPI->pfExitSemihosting();
  return 0;
}
