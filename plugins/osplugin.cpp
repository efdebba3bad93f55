#include "plugins/osplugin.h"

namespace {

const OSPLUGIN_HOST* _pHost = nullptr;

} // namespace

void OSPLUGIN_SetHost(const OSPLUGIN_HOST* pHost) {
  _pHost = pHost;
}

bool OSPLUGIN_IsLoaded() {
  return _pHost != nullptr;
}

bool OSPLUGIN_CallInit(int* pResult) {
  if (_pHost == nullptr || _pHost->pfOnInit == nullptr) return false;
  *pResult = _pHost->pfOnInit();
  return true;
}

void OSPLUGIN_OnDebugStart() {
  if (_pHost != nullptr && _pHost->pfOnDebugStart != nullptr) _pHost->pfOnDebugStart();
}

void OSPLUGIN_OnDebugEnd() {
  if (_pHost != nullptr && _pHost->pfOnDebugEnd != nullptr) _pHost->pfOnDebugEnd();
}
