// Fuzz target: semihosting requests as a target sends them. The first byte gives the number of
// requests (1 to 16), each three bytes: the operation and the parameter block's offset into
// target RAM; the rest of the input is target RAM. Requests are served with no connection and
// with every host file operation denied, so nothing on the host changes; input requests wait
// for the terminal and are answered by the next request or by typed text. Only a crash, a hang
// or a sanitizer report is a failure: answers, errors and console lines are all outcomes.

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

const U64 BASE = 0x20000000;
std::vector<U8> _Ram; // target RAM made of the input

// The bytes of [Addr, Addr + Count) that lie in RAM: the offset of the first, and how many.
U32 _InRam(U64 Addr, U32 Count, size_t* pOffset) {
  if (Addr < BASE || Addr - BASE >= _Ram.size()) return 0;
  *pOffset = (size_t)(Addr - BASE);
  return (U32)std::min<size_t>(Count, _Ram.size() - *pOffset);
}

I32 _ReadItem(U64 Addr, U32 Size, U32, U64* pValue) {
  size_t Off = 0;
  if (Size > 8 || _InRam(Addr, Size, &Off) != Size) return -1;
  *pValue = 0;
  memcpy(pValue, &_Ram[Off], Size); // little-endian target on a little-endian host
  return (I32)Size;
}

I32 _Read(U64 Addr, U32 Count, U32, U8* pBuf, U8* pStatus) {
  size_t Off = 0;
  const U32 n = _InRam(Addr, Count, &Off);
  if (n == 0) return -1;
  memcpy(pBuf, &_Ram[Off], n);
  memset(pStatus, 0, n);
  if (n < Count) memset(pStatus + n, 1, Count - n);
  return (I32)Count;
}

void _Write(U64 Addr, U32 Count, const U8* pBytes, I8, U32) {
  size_t Off = 0;
  const U32 n = _InRam(Addr, Count, &Off);
  if (n != 0) memcpy(&_Ram[Off], pBytes, n);
}

void _WriteItem(U64 Addr, U32 Size, U64 Value, U32 Flags) {
  if (Size <= 8) _Write(Addr, Size, (const U8*)&Value, 0, Flags);
}

const CSemiHost::TARGET_MEM _Mem = {&_ReadItem, &_Read, &_Write, &_WriteItem};

void _MakeApp() {
  static int Argc = 1;
  static char sName[] = "semihost_fuzz";
  static char* apArgv[] = {sName, nullptr};
  if (QCoreApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication App(Argc, apArgv);
  FUZZ_Quiet();
  CSemiHost::SetTargetMem(&_Mem);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size < 4) return 0;
  _MakeApp();
  const U32 NumRequests = 1 + pData[0] % 16;
  const size_t Head = 1 + 3 * (size_t)NumRequests;
  if (Size < Head) return 0;
  _Ram.assign(pData + Head, pData + Size);
  _Ram.resize(std::max<size_t>(_Ram.size(), 64));
  CSemihostSettingsDialog::ParseConfigText(
      "AllowOpenRead=0,AllowOpenWrite=0,AllowRemove=0,AllowRename=0,InputViaTerminal=1,"
      "TargetCmdLine=prog -v");
  CSemiHost* pHost = CSemiHost::GetInstance();
  for (U32 i = 0; i < NumRequests; i++) {
    const uint8_t* p = pData + 1 + 3 * i;
    const U64 Block = BASE + (U64)(p[1] | (p[2] << 8));
    pHost->HandleRequest(p[0], Block);
    if (pHost->GetPendingOp() >= 0 && (p[0] & 1) != 0) pHost->DeliverInput("typed");
  }
  return 0;
}
