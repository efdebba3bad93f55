// CURSOR_: a bounded read position over bytes of outside data (a file image, a debug section,
// a record), with fixed-size values in either byte order.
//
// No read ever passes the end. A read that does not fit reads 0, moves the cursor to its end
// and sets the sticky error, so a reader checks the error once per record.
#pragma once

#include "core/types.h"

struct CURSOR {
  const U8* pPos; // next byte to read
  const U8* pEnd; // one past the last readable byte
  U8 Error;       // 1 once a read ran past pEnd; stays set
};

// Sets up a cursor over Size bytes at pData (null data gives an empty cursor).
void CURSOR_Init(CURSOR* pCur, const U8* pData, U64 Size);
// Bytes left before the end (0 once the cursor failed).
U64 CURSOR_Left(const CURSOR* pCur);
// Moves past Size bytes; gives their start, null (cursor failed) when they are not all there.
const U8* CURSOR_Skip(CURSOR* pCur, U64 Size);
// Moves past a NUL-terminated text; gives the text, null (cursor failed) when it does not end
// before the cursor's end.
const char* CURSOR_Text(CURSOR* pCur);
// Fixed-size values of 1, 2, 3, 4 or 8 bytes; any other size reads 0 and consumes nothing.
// "LE" reads the least significant byte first, "BE" the most significant.
U64 CURSOR_ReadLE(CURSOR* pCur, U32 Size);
U64 CURSOR_ReadBE(CURSOR* pCur, U32 Size);
// A value of Size bytes (at most 8) at p, which the caller has bounded.
U64 CURSOR_Load(const U8* p, U32 Size, bool BigEndian);
