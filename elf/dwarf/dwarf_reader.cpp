// DWARF section readers: fixed-size values in either byte order and LEB128 numbers, each
// bounded by the end of the data it reads.

#include "elf/dwarf/dwarf_reader.h"

#include <cstdlib>

#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_error.h"

namespace {

const I32 MAX_LEB_GROUPS = 9; // 7-bit groups that contribute to a LEB128 value
const U64 FIRST_MSB_CAPACITY = 16;
const I32 LOC_MSB_ALLOC = 1;

bool _IsValueSize(U32 Size) {
  return Size == 1 || Size == 2 || Size == 3 || Size == 4 || Size == 8;
}

U64 _DecodeLE(const U8* p, U32 Size) {
  U64 v = 0;
  for (U32 i = Size; i > 0; --i) v = (v << 8) | p[i - 1];
  return v;
}

U64 _DecodeBE(const U8* p, U32 Size) {
  U64 v = 0;
  for (U32 i = 0; i < Size; ++i) v = (v << 8) | p[i];
  return v;
}

void _EncodeLE(U8* p, U64 Value, U32 Size) {
  for (U32 i = 0; i < Size; ++i) p[i] = (U8)(Value >> (8 * i));
}

void _EncodeBE(U8* p, U64 Value, U32 Size) {
  for (U32 i = 0; i < Size; ++i) p[Size - 1 - i] = (U8)(Value >> (8 * i));
}

// Takes Size bytes from the cursor; null (and the error set) when they are not all there.
const U8* _Take(DWARF_CURSOR* pCur, U64 Size) {
  if (pCur->Error || (U64)(pCur->pEnd - pCur->pPos) < Size) {
    pCur->Error = 1;
    pCur->pPos = pCur->pEnd;
    return nullptr;
  }
  const U8* p = pCur->pPos;
  pCur->pPos += Size;
  return p;
}

// A cursor over the data from *pOffset on; an offset past the end gives a failed cursor.
DWARF_CURSOR _CursorAt(const U8* pData, U64 DataSize, U64 Offset) {
  DWARF_CURSOR Cur;
  _dwarf_cursor_init(&Cur, pData, DataSize);
  if (pData == nullptr || Offset > DataSize) {
    Cur.Error = 1;
    return Cur;
  }
  Cur.pPos = pData + Offset;
  return Cur;
}

// Moves the offset to where the cursor stopped, or to DWARF_BAD_OFFSET after a failure.
void _StoreOffset(const DWARF_CURSOR& Cur, const U8* pData, U64* pOffset) {
  *pOffset = Cur.Error ? DWARF_BAD_OFFSET : (U64)(Cur.pPos - pData);
}

U64 _ReadCursor(DWARF_CURSOR* pCur, U32 Size, bool BigEndian) {
  if (pCur == nullptr || !_IsValueSize(Size)) return 0;
  const U8* p = _Take(pCur, Size);
  if (p == nullptr) return 0;
  return BigEndian ? _DecodeBE(p, Size) : _DecodeLE(p, Size);
}

U64 _ReadAt(const U8* pData, U64 DataSize, U64* pOffset, U32 Size, bool BigEndian) {
  if (pOffset == nullptr || !_IsValueSize(Size)) return 0;
  DWARF_CURSOR Cur = _CursorAt(pData, DataSize, *pOffset);
  U64 v = _ReadCursor(&Cur, Size, BigEndian);
  _StoreOffset(Cur, pData, pOffset);
  return v;
}

void _WriteAt(U8* pBuf, U64 BufSize, U64* pOffset, U64 Value, U32 Size, bool BigEndian) {
  if (pOffset == nullptr || !_IsValueSize(Size)) return;
  if (pBuf == nullptr || *pOffset > BufSize || BufSize - *pOffset < Size) {
    *pOffset = DWARF_BAD_OFFSET;
    return;
  }
  if (BigEndian) {
    _EncodeBE(pBuf + *pOffset, Value, Size);
  } else {
    _EncodeLE(pBuf + *pOffset, Value, Size);
  }
  *pOffset += Size;
}

// Reads the groups of one LEB128 number; *pShift receives the number of bits filled.
U64 _ReadLebGroups(DWARF_CURSOR* pCur, U32* pShift, U8* pLast) {
  U64 v = 0;
  U32 Shift = 0;
  I32 Group = 0;
  for (;;) {
    const U8* p = _Take(pCur, 1);
    if (p == nullptr) return 0;
    if (Group < MAX_LEB_GROUPS) {
      v |= (U64)(*p & 0x7F) << Shift;
      Shift += 7;
      *pLast = *p;
    }
    ++Group;
    if ((*p & 0x80) == 0) break;
  }
  *pShift = Shift;
  return v;
}

} // namespace

void _dwarf_cursor_init(DWARF_CURSOR* pCur, const U8* pData, U64 Size) {
  pCur->pPos = pData;
  pCur->pEnd = pData ? pData + Size : pData;
  pCur->Error = 0;
}

U64 _dwarf_cursor_left(const DWARF_CURSOR* pCur) {
  return pCur->Error ? 0 : (U64)(pCur->pEnd - pCur->pPos);
}

U64 _dwarf_read_le_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size) {
  return _ReadAt(pData, DataSize, pOffset, Size, false);
}

U64 _dwarf_read_be_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size) {
  return _ReadAt(pData, DataSize, pOffset, Size, true);
}

U64 _dwarf_read_le_cursor(DWARF_CURSOR* pCur, U32 Size) {
  return _ReadCursor(pCur, Size, false);
}

U64 _dwarf_read_be_cursor(DWARF_CURSOR* pCur, U32 Size) {
  return _ReadCursor(pCur, Size, true);
}

void _dwarf_write_le_at(U8* pBuf, U64 BufSize, U64* pOffset, U64 Value, U32 Size) {
  _WriteAt(pBuf, BufSize, pOffset, Value, Size, false);
}

void _dwarf_write_be_at(U8* pBuf, U64 BufSize, U64* pOffset, U64 Value, U32 Size) {
  _WriteAt(pBuf, BufSize, pOffset, Value, Size, true);
}

I32 _dwarf_write_msb_alloc(U8** ppBuf, U64* pCapacity, U64* pOffset, U64 Value, U32 Size,
                           DWARF_ERROR* pError) {
  if (ppBuf == nullptr || pCapacity == nullptr || pOffset == nullptr) return 1;
  if (!_IsValueSize(Size)) return 0;
  U64 Need = *pOffset + Size;
  U64 Capacity = *pCapacity;
  while (Capacity < Need) Capacity = Capacity ? Capacity * 2 : FIRST_MSB_CAPACITY;
  if (Capacity != *pCapacity) {
    U8* pNew = (U8*)realloc(*ppBuf, Capacity);
    if (pNew == nullptr) {
      _dwarf_report_lib_error(pError, 1, "_dwarf_write_msb_alloc", LOC_MSB_ALLOC);
      return 1;
    }
    *ppBuf = pNew;
    *pCapacity = Capacity;
  }
  _EncodeBE(*ppBuf + *pOffset, Value, Size);
  *pOffset += Size;
  return 0;
}

U64 _dwarf_read_uleb_cursor(DWARF_CURSOR* pCur) {
  if (pCur == nullptr) return 0;
  U32 Shift = 0;
  U8 Last = 0;
  return _ReadLebGroups(pCur, &Shift, &Last);
}

I64 _dwarf_read_sleb_cursor(DWARF_CURSOR* pCur) {
  if (pCur == nullptr) return 0;
  U32 Shift = 0;
  U8 Last = 0;
  U64 v = _ReadLebGroups(pCur, &Shift, &Last);
  if (Shift < 64 && (Last & 0x40) != 0) v |= ~0ull << Shift;
  return (I64)v;
}

U64 _dwarf_read_uleb_at(const U8* pData, U64 DataSize, U64* pOffset) {
  if (pOffset == nullptr) return 0;
  DWARF_CURSOR Cur = _CursorAt(pData, DataSize, *pOffset);
  U64 v = _dwarf_read_uleb_cursor(&Cur);
  _StoreOffset(Cur, pData, pOffset);
  return v;
}

I64 _dwarf_read_sleb_at(const U8* pData, U64 DataSize, U64* pOffset) {
  if (pOffset == nullptr) return 0;
  DWARF_CURSOR Cur = _CursorAt(pData, DataSize, *pOffset);
  I64 v = _dwarf_read_sleb_cursor(&Cur);
  _StoreOffset(Cur, pData, pOffset);
  return v;
}
