// FIFO sample ring and its snapshot section.

#include "core/fifo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cfile.h"
#include "core/hostif.h"
#include "core/util.h"

namespace {

enum {
  HEADER_SIZE = 40,      // section fields after the magic: size, Size, TotalWritten, item fields
  HEADER_REST_SIZE = 32, // the fields after the section size, counted in it
};

const U32 MAX_PIECE = 1u << 30;        // longest single stream read or write of ring data
const U64 FIRST_LOAD_BLOCK = 1u << 20; // first block of a full ring being loaded

const char* const _sWriteError = "failed to write FIFO buffer data to file";
const char* const _sReadError = "failed to read FIFO buffer data from file";

U64 _Min(U64 a, U64 b) {
  return a < b ? a : b;
}

// Every emptying other than a read passes here, so it counts the clear.
void _ResetPositions(FIFO_BUFFER* pFifo) {
  pFifo->Clears++;
  pFifo->TotalWritten = 0;
  pFifo->NumBytes = 0;
  pFifo->ReadPos = 0;
  pFifo->WritePos = 0;
}

void _SetNumItems(FIFO_BUFFER* pFifo) {
  pFifo->NumItems = pFifo->ItemSize ? pFifo->Size / pFifo->ItemSize : 0;
}

// Replaces the ring by a zero-filled one of exactly Size bytes and resets the positions;
// -1 (ring empty, Size 0) when the memory cannot be had.
I32 _Allocate(FIFO_BUFFER* pFifo, U64 Size) {
  free(pFifo->pData);
  pFifo->pData = nullptr;
  pFifo->Size = 0;
  _ResetPositions(pFifo);
  I32 r = 0;
  if (Size > 0) {
    pFifo->pData = Size <= SIZE_MAX ? (U8*)calloc(1, (size_t)Size) : nullptr;
    if (pFifo->pData)
      pFifo->Size = Size;
    else
      r = -1;
  }
  _SetNumItems(pFifo);
  return r;
}

// Stream transfers of ring data in pieces that fit a U32 length.
I32 _WriteData(U32 Slot, const U8* p, U64 n) {
  for (U64 Done = 0; Done < n;) {
    U32 Piece = (U32)_Min(n - Done, MAX_PIECE);
    if (CFILE_Write(Slot, p + Done, Piece) < 0) return -1;
    Done += Piece;
  }
  return 0;
}

I32 _ReadData(U32 Slot, U8* p, U64 n) {
  for (U64 Done = 0; Done < n;) {
    U32 Piece = (U32)_Min(n - Done, MAX_PIECE);
    if (CFILE_Read(Slot, p + Done, Piece) < 0) return -1;
    Done += Piece;
  }
  return 0;
}

// Section header: magic and size through the block writer (each counted by hand), then Size,
// TotalWritten and the three item fields.
I32 _SaveHeader(const FIFO_BUFFER* pFifo, U32 Slot, U64 DataSize) {
  U8 ab[HEADER_SIZE];
  UTIL_StoreLE(ab, FIFO_MAGIC, 8);
  if (CFILE_WriteBlock(Slot, ab, 8) < 0) return -1;
  CFILE_AddByteCount(Slot, 8);
  UTIL_StoreLE(ab, HEADER_REST_SIZE + DataSize, 8);
  if (CFILE_WriteBlock(Slot, ab, 8) < 0) return -1;
  CFILE_AddByteCount(Slot, 8);
  UTIL_StoreLE(ab, pFifo->Size, 8);
  UTIL_StoreLE(ab + 8, pFifo->TotalWritten, 8);
  UTIL_StoreLE(ab + 16, pFifo->ItemSize, 8);
  UTIL_StoreLE(ab + 24, pFifo->ValOffset, 4);
  UTIL_StoreLE(ab + 28, pFifo->ValSize, 4);
  if (CFILE_Write(Slot, ab, 16) < 0) return -1;
  return CFILE_Write(Slot, ab + 16, 16);
}

// The section header as read.
struct HEADER {
  U64 SectionSize;  // bytes after the size field
  U64 Size;         // ring size
  U64 TotalWritten; // bytes written into the ring
  U64 ItemSize;     // bytes per item
  U32 ValOffset;    // offset of the value field in an item
  U32 ValSize;      // width of the value field
};

I32 _LoadHeader(U32 Slot, HEADER* pHead) {
  U8 ab[HEADER_SIZE];
  if (CFILE_Read(Slot, ab, HEADER_SIZE) < 0) return -1;
  pHead->SectionSize = UTIL_LoadU64(ab, false);
  pHead->Size = UTIL_LoadU64(ab + 8, false);
  pHead->TotalWritten = UTIL_LoadU64(ab + 16, false);
  pHead->ItemSize = UTIL_LoadU64(ab + 24, false);
  pHead->ValOffset = UTIL_LoadU32(ab + 32, false);
  pHead->ValSize = UTIL_LoadU32(ab + 36, false);
  return 0;
}

// Checks a header before anything is allocated: the data the section carries must agree with
// its size field and fit in the stream; a ring larger than its data is capped; the value field
// must lie within an item. A ring without storage (Size 0) loads empty whatever its item size.
I32 _CheckHeader(const HEADER& Head, U64 StreamSize) {
  if (Head.SectionSize < HEADER_REST_SIZE) return -1;
  U64 DataSize = Head.SectionSize - HEADER_REST_SIZE;
  if (DataSize != _Min(Head.TotalWritten, Head.Size) || DataSize > StreamSize) return -1;
  if (Head.Size > DataSize && Head.Size > FIFO_MAX_LOAD_SIZE) return -1;
  if (Head.Size != 0 && Head.Size < Head.ItemSize) return -1;
  if (Head.ItemSize != 0 && (U64)Head.ValOffset + Head.ValSize > Head.ItemSize) return -1;
  return 0;
}

// Positions of a ring of size S after T bytes were written.
void _RebuildPositions(FIFO_BUFFER* pFifo, U64 T) {
  U64 S = pFifo->Size;
  pFifo->TotalWritten = T;
  if (T < S) {
    pFifo->NumBytes = pFifo->WritePos = T;
    pFifo->ReadPos = 0;
  } else if (S != 0) {
    pFifo->NumBytes = S;
    pFifo->ReadPos = pFifo->WritePos = T % S;
  } else {
    pFifo->NumBytes = pFifo->ReadPos = pFifo->WritePos = 0;
  }
}

// Widens the ring's block to Size bytes, keeping its bytes; -1 (the block stays) when the
// memory cannot be had.
I32 _Grow(FIFO_BUFFER* pFifo, U64 Size) {
  U8* p = Size <= SIZE_MAX ? (U8*)realloc(pFifo->pData, (size_t)Size) : nullptr;
  if (!p) return -1;
  pFifo->pData = p;
  pFifo->Size = Size;
  return 0;
}

// A ring that never filled: its size is capped by the header check, so it is allocated whole
// before the bytes it carries are read.
I32 _LoadPartRing(FIFO_BUFFER* pFifo, U32 Slot, U64 Size, U64 DataSize) {
  if (_Allocate(pFifo, Size) < 0) return -1;
  return _ReadData(Slot, pFifo->pData, DataSize);
}

// A full ring carries all its bytes. Only the stream's own header vouches for them, so the
// ring grows with the bytes really read (doubling), and a stream that holds less fails before
// the whole ring is taken.
I32 _LoadFullRing(FIFO_BUFFER* pFifo, U32 Slot, U64 Size) {
  _Allocate(pFifo, 0);
  for (U64 Done = 0; Done < Size;) {
    if (Done == pFifo->Size && _Grow(pFifo, _Min(Size, Done ? 2 * Done : FIRST_LOAD_BLOCK)) < 0)
      return -1;
    U32 Piece = (U32)_Min(pFifo->Size - Done, MAX_PIECE);
    if (CFILE_Read(Slot, pFifo->pData + Done, Piece) < 0) return -1;
    Done += Piece;
  }
  return 0;
}

I32 _Load(FIFO_BUFFER* pFifo, int Handle) {
  I32 Slot = CFILE_FindSlot(Handle);
  HEADER Head;
  if (Slot < 0 || _LoadHeader((U32)Slot, &Head) < 0) return -1;
  if (_CheckHeader(Head, CFILE_GetByteCount((U32)Slot)) < 0) return -1;
  // The saved size is restored exactly, so that the positions rebuilt from it fit the ring.
  U64 DataSize = _Min(Head.TotalWritten, Head.Size);
  I32 r = DataSize < Head.Size ? _LoadPartRing(pFifo, (U32)Slot, Head.Size, DataSize)
                               : _LoadFullRing(pFifo, (U32)Slot, Head.Size);
  if (r < 0) return -1;
  pFifo->ItemSize = Head.ItemSize;
  pFifo->ValOffset = Head.ValOffset;
  pFifo->ValSize = Head.ValSize;
  _RebuildPositions(pFifo, Head.TotalWritten);
  _SetNumItems(pFifo);
  return 0;
}

} // namespace

I32 FIFO_Resize(FIFO_BUFFER* pFifo, U64 Size) {
  if (!pFifo) return -1;
  U64 Item = pFifo->ItemSize;
  U64 Rest = Item ? Size % Item : 0;
  if (Rest != 0 && Size > UINT64_MAX - (Item - Rest)) {
    _Allocate(pFifo, 0); // the rounded size cannot be had
    return -1;
  }
  if (Rest != 0) Size += Item - Rest;
  if (Size == pFifo->Size) return 0;
  return _Allocate(pFifo, Size);
}

void FIFO_Clear(FIFO_BUFFER* pFifo) {
  // Writes start at offset 0 after each reset, so nothing beyond the bytes written is non-zero.
  if (pFifo->pData) memset(pFifo->pData, 0, (size_t)_Min(pFifo->TotalWritten, pFifo->Size));
  _ResetPositions(pFifo);
}

U64 FIFO_Write(FIFO_BUFFER* pFifo, const void* pBytes, U64 n) {
  if (!pFifo || !pBytes || pFifo->Size == 0 || !pFifo->pData) return 0;
  const U8* pSrc = (const U8*)pBytes;
  U64 S = pFifo->Size;
  U64 m = _Min(n, S);
  U64 First = _Min(m, S - pFifo->WritePos);
  memcpy(pFifo->pData + pFifo->WritePos, pSrc, (size_t)First);
  memcpy(pFifo->pData, pSrc + First, (size_t)(m - First));
  pFifo->NumBytes += m;
  pFifo->WritePos = (pFifo->WritePos + m) % S;
  if (pFifo->NumBytes > S) pFifo->ReadPos = pFifo->WritePos; // the oldest bytes were overwritten
  pFifo->NumBytes = _Min(pFifo->NumBytes, S);
  pFifo->TotalWritten += m;
  return m;
}

I32 FIFO_Save(const FIFO_BUFFER* pFifo, int Handle) {
  I32 Slot = CFILE_FindSlot(Handle);
  U64 DataSize = pFifo && pFifo->pData ? _Min(pFifo->TotalWritten, pFifo->Size) : 0;
  if (!pFifo || Slot < 0 || _SaveHeader(pFifo, (U32)Slot, DataSize) < 0 ||
      _WriteData((U32)Slot, pFifo->pData, DataSize) < 0) {
    SNAPSHOT_SetErrorText(_sWriteError);
    return -1;
  }
  SNAPSHOT_ReportProgress(DataSize);
  return 0;
}

I32 FIFO_Load(FIFO_BUFFER* pFifo, int Handle) {
  if (!pFifo) return -1;
  I32 r = CFILE_CheckMagic(Handle, FIFO_MAGIC);
  if (r != 0) return r;
  if (_Load(pFifo, Handle) == 0) return 0;
  pFifo->ItemSize = 0;
  pFifo->ValOffset = 0;
  pFifo->ValSize = 0;
  _Allocate(pFifo, 0);
  SNAPSHOT_SetErrorText(_sReadError);
  return -1;
}
