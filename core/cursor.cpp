// CURSOR_: bounded reads of outside data.

#include "core/cursor.h"

#include <cstring>

namespace {

bool _IsValueSize(U32 Size) {
  return Size == 1 || Size == 2 || Size == 3 || Size == 4 || Size == 8;
}

U64 _Read(CURSOR* pCur, U32 Size, bool BigEndian) {
  // An unsupported size returns before the skip, so it neither moves the cursor nor sets Error.
  if (pCur == nullptr || !_IsValueSize(Size)) return 0;
  const U8* p = CURSOR_Skip(pCur, Size);
  return p != nullptr ? CURSOR_Load(p, Size, BigEndian) : 0;
}

} // namespace

void CURSOR_Init(CURSOR* pCur, const U8* pData, U64 Size) {
  pCur->pPos = pData;
  pCur->pEnd = pData ? pData + Size : pData;
  pCur->Error = 0;
}

U64 CURSOR_Left(const CURSOR* pCur) {
  return pCur->Error ? 0 : (U64)(pCur->pEnd - pCur->pPos);
}

const U8* CURSOR_Skip(CURSOR* pCur, U64 Size) {
  // Size is compared with the bytes left; forming pPos + Size first could overflow the pointer for
  // a huge Size.
  if (pCur->Error || (U64)(pCur->pEnd - pCur->pPos) < Size) {
    pCur->Error = 1;
    pCur->pPos = pCur->pEnd;
    return nullptr;
  }
  const U8* p = pCur->pPos;
  pCur->pPos += Size;
  return p;
}

const char* CURSOR_Text(CURSOR* pCur) {
  U64 Left = CURSOR_Left(pCur);
  // Null data leaves null pointers, which memchr must not get, so an empty cursor skips the
  // search.
  const U8* pNul = Left != 0 ? (const U8*)memchr(pCur->pPos, 0, Left) : nullptr;
  if (pNul == nullptr) {
    // One byte more than is left can never fit, so this skip fails and sets the error.
    CURSOR_Skip(pCur, Left + 1);
    return nullptr;
  }
  return (const char*)CURSOR_Skip(pCur, (U64)(pNul - pCur->pPos) + 1);
}

U64 CURSOR_ReadLE(CURSOR* pCur, U32 Size) {
  return _Read(pCur, Size, false);
}

U64 CURSOR_ReadBE(CURSOR* pCur, U32 Size) {
  return _Read(pCur, Size, true);
}

U64 CURSOR_Load(const U8* p, U32 Size, bool BigEndian) {
  // The usual little-endian sizes as single loads (the debug readers spend much time here).
  if (!BigEndian && Size == 1) return p[0];
  if (!BigEndian && Size == 2) return (U64)p[0] | (U64)p[1] << 8;
  if (!BigEndian && Size == 4) {
    // Each byte is widened before its shift: as an int, a p[3] of 0x80 or more would reach the
    // sign bit.
    return (U64)p[0] | (U64)p[1] << 8 | (U64)p[2] << 16 | (U64)p[3] << 24;
  }
  if (!BigEndian && Size == 8) {
    U64 Lo = (U64)p[0] | (U64)p[1] << 8 | (U64)p[2] << 16 | (U64)p[3] << 24;
    U64 Hi = (U64)p[4] | (U64)p[5] << 8 | (U64)p[6] << 16 | (U64)p[7] << 24;
    return Lo | Hi << 32;
  }
  U64 v = 0;
  // Most significant byte first: 12 34 56 gives 0x563412 in little-endian (indexes 2, 1, 0) and
  // 0x123456 in big-endian.
  for (U32 i = 0; i < Size; ++i)
    v = (v << 8) | p[BigEndian ? i : Size - 1 - i];
  return v;
}
