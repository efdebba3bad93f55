// Fuzz target: SYS_WRITEF's formatter over a memory image made of the input. The first byte
// picks the byte order, printable-only strings and where the argument block starts; the rest
// is the target memory, with the format string at its start. Reads outside the image fail.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/hostfmt.h"

namespace {

const U64 BASE = 0x20000000;
const uint8_t* _pImage = nullptr;
size_t _Size = 0;
I32 _Total = 0;

I32 _Read(U64 Addr, U8* pBuf, U32 Count) {
  if (Addr < BASE || Addr - BASE >= _Size) return -1;
  const size_t Off = (size_t)(Addr - BASE);
  const size_t n = Count < _Size - Off ? Count : _Size - Off;
  memcpy(pBuf, _pImage + Off, n);
  return (I32)n;
}

I32 _Flush(HOSTFMT_OUT* p) {
  if (p->Fill < 0 || p->Fill >= p->Capacity) abort(); // never past the buffer
  _Total += p->Fill;
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size < 2) return 0;
  _pImage = pData + 1;
  _Size = Size - 1;
  HOSTFMT_Types = {&HOSTFMT_AlignArg, &HOSTFMT_SwapArg, 2, 4, 4, 8, 4, 8, 8};
  HOSTFMT_Mem = {&_Read, 100000, (U32)(pData[0] & 3)};
  std::vector<char> Buf(512, 0);
  HOSTFMT_OUT Out = {Buf.data(), 512, 0, 0, &_Flush};
  _Total = 0;
  const U64 ArgAddr = BASE + (U64)(pData[0] >> 2) * 4;
  const I32 r = HOSTFMT_Format(&Out, BASE, ArgAddr);
  // Every character counted reached the flushes (the terminating zero besides).
  if (r >= 0 && _Total != r + 1) abort();
  HOSTFMT_Types = {};
  HOSTFMT_Mem = {};
  return 0;
}
