// FIFO_: a fixed-size byte ring that keeps the most recent samples of a stream.
//
// Samples are items of ItemSize bytes; when the ring is full, new bytes overwrite the oldest.
// NumBytes = min(TotalWritten, Size); once the ring has wrapped, ReadPos = WritePos, so both
// positions follow from TotalWritten and Size. Readers may consume bytes by advancing ReadPos
// and lowering NumBytes. The owner sets ItemSize, ValOffset and ValSize. No locks.
//
// Clears counts every emptying that is not a read (FIFO_Clear, a resize to another size, a
// load): a reader that keeps the count it last saw notices a ring cleared and refilled past
// its last TotalWritten between two looks, which the totals alone cannot tell from writes.
//
// A ring saves itself into a snapshot stream as one section (little-endian): U64 magic
// FIFO_MAGIC, U64 size of what follows (32 + D, D = min(TotalWritten, Size)), U64 Size,
// U64 TotalWritten, U64 ItemSize, U32 ValOffset, U32 ValSize, then the first D bytes of the
// ring in storage order.
#pragma once

#include "core/types.h"

struct FIFO_BUFFER {
  U64 TotalWritten; // bytes ever written since the last resize
  U64 NumBytes;     // bytes held, at most Size
  U64 Size;         // capacity in bytes, a multiple of ItemSize when ItemSize is not 0
  U64 NumItems;     // Size / ItemSize (0 while ItemSize is 0)
  U64 ReadPos;      // offset of the oldest byte held
  U64 WritePos;     // offset where the next byte goes
  U8* pData;        // the ring, Size bytes; null when Size is 0
  U64 ItemSize;     // bytes per sample item
  U32 ValOffset;    // offset of the field within each item that the graphs read
  U32 ValSize;      // width of that field
  U64 Clears;       // emptyings other than reads since the ring was made; never reset
};

const U64 FIFO_MAGIC = 0xC4745ABF29951334ull;
// Largest ring a section may ask for beyond the data it carries (a ring that never filled).
const U64 FIFO_MAX_LOAD_SIZE = 1ull << 32;

// Rounds the size up to a multiple of ItemSize. A different size replaces the ring by a
// zero-filled one and resets the counts and positions (a clear); the same size keeps everything.
// 0, or -1 when the memory cannot be had (the ring is then empty with Size 0).
I32 FIFO_Resize(FIFO_BUFFER* pFifo, U64 Size);
// Empties the ring and zeroes what it held; counts a clear. Only bytes written since the ring was
// made or last cleared are touched, so the untouched rest of a large ring costs no memory.
void FIFO_Clear(FIFO_BUFFER* pFifo);
// Writes the first min(n, Size) bytes; returns how many were taken.
U64 FIFO_Write(FIFO_BUFFER* pFifo, const void* pBytes, U64 n);
// Writes the section into the snapshot stream of the handle; 0, or -1 with SNAPSHOT_ErrorText.
I32 FIFO_Save(const FIFO_BUFFER* pFifo, int Handle);
// Reads the section and replaces the ring. -2 (nothing consumed) when the next section is
// another one; -1 with SNAPSHOT_ErrorText set and an empty ring of item size 0 on failure.
I32 FIFO_Load(FIFO_BUFFER* pFifo, int Handle);
