// DWARF section readers: LEB128 numbers at a cursor, and fixed-size values and LEB128 numbers
// at an offset, each bounded by the end of the data it reads.

#include "elf/dwarf/dwarf_reader.h"

namespace {

const I32 MAX_LEB_GROUPS = 9; // 7-bit groups that contribute to a LEB128 value

// A cursor over the data from *pOffset on; an offset past the end gives a failed cursor.
CURSOR _CursorAt(const U8* pData, U64 DataSize, U64 Offset) {
  CURSOR Cur;
  CURSOR_Init(&Cur, pData, DataSize);
  if (pData == nullptr || Offset > DataSize) {
    Cur.Error = 1;
    return Cur;
  }
  Cur.pPos = pData + Offset;
  return Cur;
}

// Moves the offset to where the cursor stopped, or to DWARF_BAD_OFFSET after a failure.
void _StoreOffset(const CURSOR& Cur, const U8* pData, U64* pOffset) {
  *pOffset = Cur.Error ? DWARF_BAD_OFFSET : (U64)(Cur.pPos - pData);
}

U64 _ReadAt(const U8* pData, U64 DataSize, U64* pOffset, U32 Size, bool BigEndian) {
  if (pOffset == nullptr) return 0;
  if (Size != 1 && Size != 2 && Size != 3 && Size != 4 && Size != 8) return 0;
  CURSOR Cur = _CursorAt(pData, DataSize, *pOffset);
  U64 v = BigEndian ? CURSOR_ReadBE(&Cur, Size) : CURSOR_ReadLE(&Cur, Size);
  _StoreOffset(Cur, pData, pOffset);
  return v;
}

// Reads the groups of one LEB128 number; *pShift receives the number of bits filled.
U64 _ReadLebGroups(CURSOR* pCur, U32* pShift, U8* pLast) {
  U64 v = 0;
  U32 Shift = 0;
  I32 Group = 0;
  for (;;) {
    const U8* p = CURSOR_Skip(pCur, 1);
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

U64 _dwarf_read_le_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size) {
  return _ReadAt(pData, DataSize, pOffset, Size, false);
}

U64 _dwarf_read_be_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size) {
  return _ReadAt(pData, DataSize, pOffset, Size, true);
}

U64 _dwarf_read_uleb_groups_cursor(CURSOR* pCur) {
  if (pCur == nullptr) return 0;
  U32 Shift = 0;
  U8 Last = 0;
  return _ReadLebGroups(pCur, &Shift, &Last);
}

I64 _dwarf_read_sleb_cursor(CURSOR* pCur) {
  if (pCur == nullptr) return 0;
  if (!pCur->Error && pCur->pPos < pCur->pEnd && (*pCur->pPos & 0x80) == 0) {
    const U8 Byte = *pCur->pPos++;
    return (Byte & 0x40) != 0 ? (I64)(Byte | ~0ull << 7) : (I64)Byte;
  }
  U32 Shift = 0;
  U8 Last = 0;
  U64 v = _ReadLebGroups(pCur, &Shift, &Last);
  if (Shift < 64 && (Last & 0x40) != 0) v |= ~0ull << Shift;
  return (I64)v;
}

U64 _dwarf_read_uleb_groups_at(const U8* pData, U64 DataSize, U64* pOffset) {
  if (pOffset == nullptr) return 0;
  CURSOR Cur = _CursorAt(pData, DataSize, *pOffset);
  const U64 v = _dwarf_read_uleb_groups_cursor(&Cur);
  _StoreOffset(Cur, pData, pOffset);
  return v;
}
