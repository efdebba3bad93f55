// Internals of the device object for white-box tests and benchmarks.
#pragma once

#include "device/CDevice.h"

struct DEVICE_PEEK {
  // The job queue the device owns.
  static CDeviceQueue* Queue(CDevice* p) { return &p->_Queue; }
  // The step over in progress, or the last one.
  static const STEP_CONTEXT& StepContext(CDevice* p) { return p->_StepContext; }
};
