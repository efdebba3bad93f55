// The probe function table.
#include "device/probeif.h"

#include <atomic>

namespace {

// clang-format off
const PROBE_API _LibraryAPI = {
#define PROBE_LIBRARY_ENTRY(Ret, Name, Params, Args) &Name,
  PROBE_FUNC_LIST(PROBE_LIBRARY_ENTRY)
  PROBE_QBX_HSS_FUNC_LIST(PROBE_LIBRARY_ENTRY)
  PROBE_TRACE_FUNC_LIST(PROBE_LIBRARY_ENTRY)
  PROBE_POWER_FUNC_LIST(PROBE_LIBRARY_ENTRY)
  PROBE_NOTIFY_FUNC_LIST(PROBE_LIBRARY_ENTRY)
#undef PROBE_LIBRARY_ENTRY
};
// clang-format on

std::atomic<const PROBE_API*> _pAPI{&_LibraryAPI};

} // namespace

const PROBE_API* PROBE_GetLibraryAPI() {
  return &_LibraryAPI;
}

const PROBE_API* PROBE_GetAPI() {
  // This acquire load pairs with the release store in PROBE_SetAPI: a thread that sees a new table
  // also sees the entries written before it was installed.
  return _pAPI.load(std::memory_order_acquire);
}

void PROBE_SetAPI(const PROBE_API* pAPI) {
  // Only the pointer is kept, so the installed table must outlive its use.
  _pAPI.store(pAPI ? pAPI : &_LibraryAPI, std::memory_order_release);
}
