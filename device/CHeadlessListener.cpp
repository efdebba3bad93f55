// The main window's stand-in listener.
#include "device/CHeadlessListener.h"

#include "device/devsession.h"

// Registers itself as the session's main listener; the destructor withdraws it only if no other
// has taken over.
CHeadlessListener::CHeadlessListener() : _pWorker(std::make_unique<CDeviceEventWorker>()) {
  DEVSESSION_SetMainListener(this);
}

CHeadlessListener::~CHeadlessListener() {
  if (DEVSESSION_GetMainListener() == this) DEVSESSION_SetMainListener(nullptr);
}
