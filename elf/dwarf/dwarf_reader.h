// DWARF section readers: fixed-size values in either byte order and LEB128 numbers, read from
// section bytes through a bounded cursor or at an offset bounded by the data size.
//
// No read ever passes the end it is given. A cursor read that does not fit reads 0, moves the
// cursor to its end and sets the cursor's sticky error, so a reader checks the error once per
// record. An offset read that does not fit reads 0 and moves the offset to DWARF_BAD_OFFSET,
// beyond every end, so every later read at that offset fails too.
#pragma once

#include "core/types.h"

struct DWARF_ERROR;

// A bounded read position in section bytes.
struct DWARF_CURSOR {
  const U8* pPos; // next byte to read
  const U8* pEnd; // one past the last readable byte
  U8 Error;       // 1 once a read ran past pEnd; stays set
};

const U64 DWARF_BAD_OFFSET = ~0ull; // offset after a read that did not fit

// Sets up a cursor over Size bytes at pData (null data gives an empty cursor).
void _dwarf_cursor_init(DWARF_CURSOR* pCur, const U8* pData, U64 Size);
// Bytes left before the end.
U64 _dwarf_cursor_left(const DWARF_CURSOR* pCur);

// Fixed-size values of 1, 2, 3, 4 or 8 bytes; any other size reads 0 (and consumes nothing)
// or writes nothing. "le" reads the least significant byte first, "be" the most significant.
U64 _dwarf_read_le_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size);
U64 _dwarf_read_be_at(const U8* pData, U64 DataSize, U64* pOffset, U32 Size);
U64 _dwarf_read_le_cursor(DWARF_CURSOR* pCur, U32 Size);
U64 _dwarf_read_be_cursor(DWARF_CURSOR* pCur, U32 Size);
// Writes at *pOffset of a buffer of BufSize bytes and advances the offset; a value that does
// not fit is not written and the offset becomes DWARF_BAD_OFFSET.
void _dwarf_write_le_at(U8* pBuf, U64 BufSize, U64* pOffset, U64 Value, U32 Size);
void _dwarf_write_be_at(U8* pBuf, U64 BufSize, U64* pOffset, U64 Value, U32 Size);
// Writes most significant byte first into a heap buffer, doubling it (realloc) until the
// value fits. 0, or 1 when the buffer cannot grow: then error 1 goes into the caller's record
// when one is given, else to the library-wide error handler, and the buffer stays as it was.
I32 _dwarf_write_msb_alloc(U8** ppBuf, U64* pCapacity, U64* pOffset, U64 Value, U32 Size,
                           DWARF_ERROR* pError);

// The reader pair and writer of one byte order, as a library handle keeps them.
typedef U64 DWARF_READ_AT_FUNC(const U8* pData, U64 DataSize, U64* pOffset, U32 Size);
typedef U64 DWARF_READ_CURSOR_FUNC(DWARF_CURSOR* pCur, U32 Size);
typedef void DWARF_WRITE_AT_FUNC(U8* pBuf, U64 BufSize, U64* pOffset, U64 Value, U32 Size);

// LEB128 numbers as the DWARF standard defines them, into 64 bits: only the first nine 7-bit
// groups contribute, later groups are consumed and ignored; a signed number is sign-extended
// from bit 6 of its last group when fewer than 64 bits were filled. A number whose last group
// lies beyond the end fails like a fixed-size read. Missing data or cursor gives 0.
U64 _dwarf_read_uleb_at(const U8* pData, U64 DataSize, U64* pOffset);
I64 _dwarf_read_sleb_at(const U8* pData, U64 DataSize, U64* pOffset);
U64 _dwarf_read_uleb_cursor(DWARF_CURSOR* pCur);
I64 _dwarf_read_sleb_cursor(DWARF_CURSOR* pCur);
