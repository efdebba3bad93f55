// CHeadlessListener: stands in for the main window's listener while there is no main
// window (tools, tests): it owns the event worker and is the session's main listener.
#pragma once

#include <memory>

#include "device/CDeviceEventListener.h"
#include "device/CDeviceEventWorker.h"

class CHeadlessListener : public CDeviceEventListener {
public:
  // GUI thread; builds the worker and becomes the session's main listener.
  CHeadlessListener();
  ~CHeadlessListener() override;

  CDeviceEventWorker* GetWorker() { return _pWorker.get(); }

private:
  std::unique_ptr<CDeviceEventWorker> _pWorker;
};
