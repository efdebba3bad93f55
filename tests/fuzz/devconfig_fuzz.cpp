// Fuzz target: the device settings text applied to the device's configuration block and
// written back, and the same bytes read as a flash loader selection.

#include <cstdint>
#include <mutex>
#include <string>

#include "device/CDevice.h"

namespace {

// Ends the device thread when the process ends.
struct DEVICE_OWNER {
  CDevice* p = CDevice::GetInstance();
  ~DEVICE_OWNER() { CDevice::DestroyInstance(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static DEVICE_OWNER Owner;
  const std::string Text((const char*)pData, Size);
  CDevice* pDevice = Owner.p;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->Configure(Text.c_str());
  }
  QStringList aCmd;
  CDevice::_ParseFlashLoaderSel(QString::fromUtf8(Text.c_str()), &aCmd);
  return 0;
}
