#include "platform/probe/sim_notify.h"

#include <mutex>

namespace {

// The call is made under the lock, so that a new registration waits for a call in progress:
// a host that deregisters before it goes away is not called afterwards.
std::mutex _Lock;
YELKINSIM_HALT_NOTIFY* _pfNotify = nullptr; // registered function, null: none
void* _pContext = nullptr;                  // its argument

} // namespace

void SIMNOTIFY_Set(YELKINSIM_HALT_NOTIFY* pfNotify, void* pContext) {
  std::lock_guard<std::mutex> Lock(_Lock);
  _pfNotify = pfNotify;
  _pContext = pContext;
}

void SIMNOTIFY_Halted() {
  std::lock_guard<std::mutex> Lock(_Lock);
  if (_pfNotify != nullptr) {
    _pfNotify(_pContext);
  }
}
