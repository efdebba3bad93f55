// The session facts the device layer reads.
#include "device/devsession.h"

namespace {

CDeviceEventListener* _pMainListener;         // the main window, or its headless stand-in
CDeviceEventListener* _pDataManager;          // the target data manager
DEVSESSION_PC_REG_INDEX_FUNC* _pfGetPCRegIdx; // from the core support module

} // namespace

void DEVSESSION_SetMainListener(CDeviceEventListener* pListener) {
  _pMainListener = pListener;
}

CDeviceEventListener* DEVSESSION_GetMainListener() {
  return _pMainListener;
}

void DEVSESSION_SetDataManager(CDeviceEventListener* pListener) {
  _pDataManager = pListener;
}

CDeviceEventListener* DEVSESSION_GetDataManager() {
  return _pDataManager;
}

void DEVSESSION_SetPCRegIndexFunc(DEVSESSION_PC_REG_INDEX_FUNC* pfGetIndex) {
  _pfGetPCRegIdx = pfGetIndex;
}

I32 DEVSESSION_GetPCRegIndex() {
  return _pfGetPCRegIdx != nullptr ? _pfGetPCRegIdx() : -1;
}
