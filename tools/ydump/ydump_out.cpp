// ydump's output buffer (tools/ydump/ydump_out.h).

#include "tools/ydump/ydump_out.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char _acHexDigits[] = "0123456789abcdef";

char _acBuffer[1 << 16]; // output not yet written
size_t _Used = 0;        // bytes of _acBuffer in use

// Room for Len more bytes (flushing first when they would not fit); false when they never fit.
bool _Room(size_t Len) {
  if (_Used + Len <= sizeof(_acBuffer)) return true;
  YDUMP_Flush();
  return Len <= sizeof(_acBuffer);
}

void _Put(const char* p, size_t Len) {
  if (!_Room(Len)) {
    fwrite(p, 1, Len, stdout);
    return;
  }
  memcpy(_acBuffer + _Used, p, Len);
  _Used += Len;
}

// The digits of Value in base 10 or 16, after the prefix.
void _PutDigits(U64 Value, U32 Base, const char* sPrefix) {
  char acBuf[24];
  char* p = acBuf + sizeof(acBuf);
  do {
    *--p = _acHexDigits[Value % Base];
    Value /= Base;
  } while (Value != 0);
  if (sPrefix != nullptr) YDUMP_PutText(sPrefix);
  _Put(p, (size_t)(acBuf + sizeof(acBuf) - p));
}

} // namespace

void YDUMP_Printf(const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  int Len = vsnprintf(_acBuffer + _Used, sizeof(_acBuffer) - _Used, sFormat, Args);
  va_end(Args);
  if (Len < 0) return;
  if (_Used + (size_t)Len < sizeof(_acBuffer)) { // it fitted, with the terminating zero
    _Used += (size_t)Len;
    return;
  }
  YDUMP_Flush();
  va_start(Args, sFormat);
  if ((size_t)Len < sizeof(_acBuffer)) {
    _Used = (size_t)vsnprintf(_acBuffer, sizeof(_acBuffer), sFormat, Args);
  } else {
    vfprintf(stdout, sFormat, Args);
  }
  va_end(Args);
}

void YDUMP_PutText(const char* sText) {
  _Put(sText, strlen(sText));
}

void YDUMP_PutChar(char c) {
  if (_Used == sizeof(_acBuffer)) YDUMP_Flush();
  _acBuffer[_Used++] = c;
}

void YDUMP_PutHex(U64 Value) {
  _PutDigits(Value, 16, "0x");
}

void YDUMP_PutUnsigned(U64 Value) {
  _PutDigits(Value, 10, nullptr);
}

void YDUMP_PutSigned(I64 Value, bool Plus) {
  if (Value < 0) {
    _PutDigits(0 - (U64)Value, 10, "-");
  } else {
    _PutDigits((U64)Value, 10, Plus ? "+" : nullptr);
  }
}

void YDUMP_PutByte(U8 Value) {
  char ac[2] = {_acHexDigits[Value >> 4], _acHexDigits[Value & 15]};
  _Put(ac, 2);
}

void YDUMP_Flush() {
  if (_Used != 0) fwrite(_acBuffer, 1, _Used, stdout);
  _Used = 0;
}
