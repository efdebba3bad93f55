// The SYS_WRITEF formatter's set-up, memory reader and terminal output.
#include "gui/windows/terminal/writef.h"

#include <cstring>
#include <vector>

#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "gui/windows/terminal/CTerminalWindow.h"

namespace {

enum : I32 {
  OUT_BUFFER = 512,    // bytes of the output buffer of one call
  MAX_STRING = 100000, // most bytes of one "%s" string
};

// The argument layout of the Cortex-M targets this system serves (both core families share it).
const HOSTFMT_TYPES _Types = {&HOSTFMT_AlignArg, &HOSTFMT_SwapArg, 2, 4, 4, 8, 4, 8, 8};

} // namespace

I32 InitWriteFFormatter() {
  HOSTFMT_Types = _Types;
  HOSTFMT_Mem = {};
  HOSTFMT_Mem.pfRead = &_WriteFReadMemory;
  HOSTFMT_Mem.MaxStrLen = MAX_STRING;
  CDevice* pDevice = CDevice::GetInstance();
  HOSTFMT_Mem.Flags = pDevice != nullptr && pDevice->IsBigEndian() ? (U32)HOSTFMT_BIG_ENDIAN : 0u;
  return 0;
}

I32 FormatWriteF(U64 FormatAddr, U64 ArgAddr) {
  char acBuf[OUT_BUFFER] = {};
  HOSTFMT_OUT Out = {acBuf, OUT_BUFFER, 0, 0, &_WriteFFlushOutput};
  return HOSTFMT_Format(&Out, FormatAddr, ArgAddr);
}

void TerminalPrint(const QString& Text) {
  CTerminalWindow::GetInstance()->AddText(Text);
}

// A format string or text that ends at the end of readable memory still prints: the bytes
// read before the first failed one count.
I32 _WriteFReadMemory(U64 Addr, U8* pBuf, U32 Count) {
  if (Count == 0 || pBuf == nullptr) return 0;
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  CDevice* pDevice = CDevice::GetInstance();
  if (pData == nullptr || pDevice == nullptr) return -1;
  static U8 s_acStatus[OUT_BUFFER];
  std::vector<U8> aLarge;
  U8* pStatus = s_acStatus;
  if (Count >= sizeof(s_acStatus)) {
    aLarge.assign(Count, 0);
    pStatus = aLarge.data();
  } else {
    memset(s_acStatus, 0, Count);
  }
  const I32 r =
      pData->ReadMem(Addr, nullptr, Count, 0, 0, pDevice->GetDefaultMemAccFlags(), pBuf, pStatus);
  if (r <= 0) return -1;
  U32 Good = 0;
  while (Good < Count && Good < (U32)r && pStatus[Good] == 0)
    Good++;
  return Good > 0 ? (I32)Good : -1;
}

I32 _WriteFFlushOutput(HOSTFMT_OUT* pOut) {
  if (pOut == nullptr) return -1;
  if (pOut->Fill > 0 && pOut->pBuf != nullptr) {
    const qsizetype n = (qsizetype)strnlen(pOut->pBuf, (size_t)pOut->Fill);
    if (n > 0) TerminalPrint(QString::fromLatin1(pOut->pBuf, n));
  }
  return 0;
}
