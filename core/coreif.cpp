// The plug-in state that the device layer publishes to the foundation layers.
#include "core/coreif.h"

#include <cstring>

namespace Core {

std::atomic<bool> PluginLoaded{false};
std::atomic<U32> InstAlignment{1};

CORE_INFO Info = [] {
  CORE_INFO Defaults = {};
  Defaults.InstAlignment = 2;
  Defaults.MinInstLen = 1;
  Defaults.MaxInstLen = 1;
  return Defaults;
}();

namespace {

std::atomic<const CORE_PLUGIN_API*> _pPluginAPI{nullptr};

} // namespace

void SetPluginAPI(const CORE_PLUGIN_API* pAPI) {
  _pPluginAPI = pAPI;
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
  if (pAPI->pfDescribeBaseType(Context, BaseType, pDesc) != 0) {
    memset(pDesc, 0, sizeof(*pDesc)); // an unknown type has size 0, whatever the plug-in left
    return -1;
  }
  return 0;
}

} // namespace Core
