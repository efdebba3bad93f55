// DWARF section readers: LEB128 numbers through the core's bounded cursor (core/cursor.h,
// which also reads the fixed-size values), and fixed-size values and LEB128 numbers at an
// offset bounded by the data size.
//
// No read ever passes the end it is given. An offset read that does not fit reads 0 and moves
// the offset to DWARF_BAD_OFFSET, beyond every end, so every later read at that offset fails
// too.
#pragma once

#include "core/cursor.h"
#include "core/types.h"

const U64 DWARF_BAD_OFFSET = ~0ull; // offset after a read that did not fit

// Fixed-size values of 1, 2, 3, 4 or 8 bytes at an offset; any other size reads 0 (and
// consumes nothing). "le" reads the least significant byte first, "be" the most significant.
U64 _dwarf_read_le_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size);
U64 _dwarf_read_be_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size);
// The reader pair of one byte order, as a library handle keeps them (the cursor reader is
// CURSOR_ReadLE or CURSOR_ReadBE).
typedef U64 DWARF_READ_AT_FUNC(const U8* pData, U64 DataSize, U64* pOffset, U32 Size);
typedef U64 DWARF_READ_CURSOR_FUNC(CURSOR* pCur, U32 Size);

// LEB128 numbers as the DWARF standard defines them, into 64 bits: only the first nine 7-bit
// groups contribute, later groups are consumed and ignored; a signed number is sign-extended
// from bit 6 of its last group when fewer than 64 bits were filled. A number whose last group
// lies beyond the end fails like a fixed-size read. Missing data or cursor gives 0.
//
// The unsigned readers take the one-group case, which most numbers of a DIE or a line program
// take, in place; longer numbers, and every failure, go to their general case ("groups").
I64 _dwarf_read_sleb_cursor(CURSOR* pCur);
U64 _dwarf_read_uleb_groups_at(const U8* pData, U64 DataSize, U64* pOffset);
U64 _dwarf_read_uleb_groups_cursor(CURSOR* pCur);

inline U64 _dwarf_read_uleb_at(const U8* pData, U64 DataSize, U64* pOffset) {
  if (pOffset == nullptr) return 0;
  if (pData != nullptr && *pOffset < DataSize && (pData[*pOffset] & 0x80) == 0) {
    return pData[(*pOffset)++];
  }
  return _dwarf_read_uleb_groups_at(pData, DataSize, pOffset);
}

inline U64 _dwarf_read_uleb_cursor(CURSOR* pCur) {
  if (pCur == nullptr) return 0;
  if (!pCur->Error && pCur->pPos < pCur->pEnd && (*pCur->pPos & 0x80) == 0) return *pCur->pPos++;
  return _dwarf_read_uleb_groups_cursor(pCur);
}
