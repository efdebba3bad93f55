// Chunked record buffer: growth, record moves, search and the snapshot section.

#include "core/chunkbuf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cfile.h"
#include "core/hostif.h"
#include "core/util.h"

const void* CHUNKBUF_pLastLess;

namespace {

enum {
  HEADER_SIZE = 20,      // section fields after the magic: size, NumItems, ItemSize
  HEADER_REST_SIZE = 12, // NumItems and ItemSize, counted in the section size
};

// Records per chunk (R); 0 when no record fits.
U64 _PerChunk(const CHUNKBUF* pBuf) {
  return pBuf->ItemSize ? pBuf->ChunkSize / pBuf->ItemSize : 0;
}

U8* _Record(const CHUNKBUF* pBuf, U64 Index) {
  U64 R = _PerChunk(pBuf);
  return pBuf->papChunks[Index / R] + (Index % R) * pBuf->ItemSize;
}

// Records from Index to the end of its chunk.
U64 _LeftInChunk(const CHUNKBUF* pBuf, U64 Index) {
  U64 R = _PerChunk(pBuf);
  return R - Index % R;
}

// Records from the start of the chunk of record Index up to and including it.
U64 _UpToInChunk(const CHUNKBUF* pBuf, U64 Index) {
  return Index % _PerChunk(pBuf) + 1;
}

U64 _Min(U64 a, U64 b) {
  return a < b ? a : b;
}

// Copies between records First.. and a flat buffer, one chunk piece at a time.
void _CopyOut(const CHUNKBUF* pBuf, U64 First, U64 Count, U8* pDest) {
  while (Count > 0) {
    U64 n = _Min(Count, _LeftInChunk(pBuf, First));
    memcpy(pDest, _Record(pBuf, First), n * pBuf->ItemSize);
    pDest += n * pBuf->ItemSize;
    First += n;
    Count -= n;
  }
}

void _CopyIn(CHUNKBUF* pBuf, U64 First, U64 Count, const U8* pSrc) {
  while (Count > 0) {
    U64 n = _Min(Count, _LeftInChunk(pBuf, First));
    memcpy(_Record(pBuf, First), pSrc, n * pBuf->ItemSize);
    pSrc += n * pBuf->ItemSize;
    First += n;
    Count -= n;
  }
}

// Moves Count records starting at First up by Shift places, from the last record backwards in
// pieces that cross no chunk boundary at the source or the destination.
void _MoveUp(CHUNKBUF* pBuf, U64 First, U64 Count, U64 Shift) {
  U64 End = First + Count; // one past the last record still to move
  while (End > First) {
    U64 n = _Min(End - First, _UpToInChunk(pBuf, End - 1));
    n = _Min(n, _UpToInChunk(pBuf, End - 1 + Shift));
    End -= n;
    memmove(_Record(pBuf, End + Shift), _Record(pBuf, End), n * pBuf->ItemSize);
  }
}

// Moves Count records starting at From down to To (< From), in ascending order.
void _MoveDown(CHUNKBUF* pBuf, U64 To, U64 From, U64 Count) {
  while (Count > 0) {
    U64 n = _Min(Count, _LeftInChunk(pBuf, From));
    n = _Min(n, _LeftInChunk(pBuf, To));
    memmove(_Record(pBuf, To), _Record(pBuf, From), n * pBuf->ItemSize);
    To += n;
    From += n;
    Count -= n;
  }
}

// Reads the leading value of a record that may be unaligned.
template <typename T> T _Lead(const void* p) {
  T v;
  memcpy(&v, p, sizeof(v));
  return v;
}

template <typename T> int _CompareLead(const void* pKey, const void* pRecord) {
  T Key = _Lead<T>(pKey);
  T Rec = _Lead<T>(pRecord);
  if (Key < Rec) return -1;
  if (Key == Rec) return 0;
  CHUNKBUF_pLastLess = pRecord;
  return 1;
}

// The chunk to search: the one whose first record is not above the key while the next
// chunk's first record is; else the last chunk that holds records.
U64 _SelectChunk(const CHUNKBUF* pBuf, const void* pKey, CHUNKBUF_COMPARE pfCompare) {
  U64 R = _PerChunk(pBuf);
  U64 Last = ((U64)pBuf->NumItems - 1) / R;
  for (U64 i = 0; i < Last; i++) {
    if (pfCompare(pKey, pBuf->papChunks[i]) >= 0 && pfCompare(pKey, pBuf->papChunks[i + 1]) < 0)
      return i;
  }
  return Last;
}

// The index of a record address in a chunk holding Count records, -1 when outside.
I64 _IndexInChunk(const CHUNKBUF* pBuf, U64 Chunk, U64 Count, const void* pRecord) {
  uintptr_t First = (uintptr_t)pBuf->papChunks[Chunk];
  uintptr_t Addr = (uintptr_t)pRecord;
  if (!pRecord || Addr < First || Addr - First >= Count * pBuf->ItemSize) return -1;
  return (I64)(Chunk * _PerChunk(pBuf) + (Addr - First) / pBuf->ItemSize);
}

// Section header: magic and size through the block writer (each counted by hand), then
// NumItems and ItemSize.
I32 _SaveHeader(const CHUNKBUF* pBuf, U32 Slot) {
  U8 ab[8];
  U64 DataSize = (U64)pBuf->NumItems * pBuf->ItemSize;
  UTIL_StoreLE(ab, CHUNKBUF_MAGIC, 8);
  if (CFILE_WriteBlock(Slot, ab, 8) < 0) return -1;
  CFILE_AddByteCount(Slot, 8);
  UTIL_StoreLE(ab, HEADER_REST_SIZE + DataSize, 8);
  if (CFILE_WriteBlock(Slot, ab, 8) < 0) return -1;
  CFILE_AddByteCount(Slot, 8);
  UTIL_StoreLE(ab, (U64)pBuf->NumItems, 8);
  if (CFILE_Write(Slot, ab, 8) < 0) return -1;
  UTIL_StoreLE(ab, pBuf->ItemSize, 4);
  return CFILE_Write(Slot, ab, 4) < 0 ? -1 : 0;
}

// The section header as read, checked against the buffer and the stream before anything is
// allocated: the record size must match, and the record count must agree with the section
// size and fit in what the stream holds.
I32 _LoadHeader(const CHUNKBUF* pBuf, U32 Slot, U64* pNumItems) {
  U8 ab[HEADER_SIZE];
  if (CFILE_Read(Slot, ab, HEADER_SIZE) < 0) return -1;
  U64 SectionSize = UTIL_LoadU64(ab, false);
  U64 NumItems = UTIL_LoadU64(ab + 8, false);
  U32 ItemSize = UTIL_LoadU32(ab + 16, false);
  if (ItemSize != pBuf->ItemSize || NumItems > CHUNKBUF_MAX_LOAD_ITEMS) return -1;
  if (NumItems > 0 && _PerChunk(pBuf) == 0) return -1;
  if (ItemSize != 0 && NumItems > (UINT64_MAX - HEADER_REST_SIZE) / ItemSize) return -1;
  U64 DataSize = NumItems * ItemSize;
  if (SectionSize != HEADER_REST_SIZE + DataSize) return -1;
  if (DataSize > CFILE_GetByteCount(Slot)) return -1;
  *pNumItems = NumItems;
  return 0;
}

} // namespace

void CHUNKBUF_Init(CHUNKBUF* pBuf, U32 ChunkSize, U32 ItemSize, CHUNKBUF_COMPARE pfCompare) {
  memset(pBuf, 0, sizeof(*pBuf));
  pBuf->ChunkSize = ChunkSize;
  pBuf->ItemSize = ItemSize;
  pBuf->pfCompare = pfCompare;
  pBuf->ppLastLess = &CHUNKBUF_pLastLess;
}

//
// Growth
//

I32 CHUNKBUF_Reserve(CHUNKBUF* pBuf, U64 Count) {
  if (!pBuf) return -1;
  if (pBuf->Capacity >= Count) return 0;
  U64 R = _PerChunk(pBuf);
  if (R == 0) return -1;
  U64 Needed = Count / R + (Count % R != 0);
  if (Needed > UINT32_MAX) return -1;
  return CHUNKBUF_AddChunks(pBuf, (U32)(Needed - pBuf->NumChunks));
}

I32 CHUNKBUF_AddChunks(CHUNKBUF* pBuf, U32 NumChunks) {
  if (!pBuf || _PerChunk(pBuf) == 0) return -1;
  if (NumChunks == 0) return 0;
  U64 Total = (U64)pBuf->NumChunks + NumChunks;
  if (Total > UINT32_MAX || Total > SIZE_MAX / sizeof(U8*)) return -1;
  U8** papChunks = (U8**)realloc(pBuf->papChunks, (size_t)Total * sizeof(U8*));
  if (!papChunks) return -1;
  pBuf->papChunks = papChunks; // the larger table keeps the old chunks either way
  for (U64 i = pBuf->NumChunks; i < Total; i++) {
    papChunks[i] = (U8*)calloc(1, pBuf->ChunkSize);
    if (papChunks[i]) continue;
    while (i-- > pBuf->NumChunks)
      free(papChunks[i]);
    return -1;
  }
  pBuf->NumChunks = (U32)Total;
  pBuf->Capacity = _PerChunk(pBuf) * Total;
  return 0;
}

void CHUNKBUF_Free(CHUNKBUF* pBuf) {
  if (!pBuf) return;
  for (U32 i = 0; i < pBuf->NumChunks; i++)
    free(pBuf->papChunks[i]);
  free(pBuf->papChunks);
  pBuf->papChunks = nullptr;
  pBuf->NumChunks = 0;
  pBuf->NumItems = 0;
  pBuf->Capacity = 0;
}

//
// Records
//

I32 CHUNKBUF_Append(CHUNKBUF* pBuf, const void* pRecord) {
  if (!pBuf || !pRecord) return -1;
  if (CHUNKBUF_Reserve(pBuf, (U64)pBuf->NumItems + 1) < 0) return -1;
  memcpy(_Record(pBuf, (U64)pBuf->NumItems), pRecord, pBuf->ItemSize);
  pBuf->NumItems++;
  return 0;
}

I32 CHUNKBUF_AppendU64(CHUNKBUF* pBuf, U64 Value) {
  if (!pBuf || pBuf->ItemSize > sizeof(Value)) return -1;
  U8 ab[8];
  UTIL_StoreLE(ab, Value, 8);
  return CHUNKBUF_Append(pBuf, ab);
}

I32 CHUNKBUF_Insert(CHUNKBUF* pBuf, I64 Index, I64 Count, const void* pRecords) {
  if (!pBuf) return -1;
  if (!pRecords) return 0;
  if (Index < 0 || Count < 0 || Index > pBuf->NumItems) return -1;
  if (Count > INT64_MAX - pBuf->NumItems) return -1;
  if (CHUNKBUF_Reserve(pBuf, (U64)(pBuf->NumItems + Count)) < 0) return -1;
  _MoveUp(pBuf, (U64)Index, (U64)(pBuf->NumItems - Index), (U64)Count);
  _CopyIn(pBuf, (U64)Index, (U64)Count, (const U8*)pRecords);
  pBuf->NumItems += Count;
  return 0;
}

I32 CHUNKBUF_Remove(CHUNKBUF* pBuf, U64 Index, U64 Count) {
  if (!pBuf || (I64)Index < 0 || Index > (U64)pBuf->NumItems) return -1;
  U64 Left = (U64)pBuf->NumItems - Index;
  if (Count > Left) return -1;
  _MoveDown(pBuf, Index, Index + Count, Left - Count);
  pBuf->NumItems -= (I64)Count;
  return 0;
}

U64 CHUNKBUF_Read(const CHUNKBUF* pBuf, U64 Index, U64 Count, void* pDest) {
  if (!pBuf || !pDest || Count == 0) return 0;
  if (Index >= pBuf->Capacity || Count > pBuf->Capacity - Index) return 0;
  _CopyOut(pBuf, Index, Count, (U8*)pDest);
  return Count;
}

U64 CHUNKBUF_GetU64(const CHUNKBUF* pBuf, I64 Index) {
  if (!pBuf || Index < 0 || Index >= pBuf->NumItems) return 0;
  U8 ab[8] = {};
  memcpy(ab, _Record(pBuf, (U64)Index), _Min(8, pBuf->ItemSize));
  return UTIL_LoadU64(ab, false);
}

void* CHUNKBUF_At(const CHUNKBUF* pBuf, I64 Index) {
  if (!pBuf || Index < 0 || Index >= pBuf->NumItems) return nullptr;
  return _Record(pBuf, (U64)Index);
}

//
// Search
//

int CHUNKBUF_CompareI64(const void* pKey, const void* pRecord) {
  return _CompareLead<I64>(pKey, pRecord);
}

int CHUNKBUF_CompareI32(const void* pKey, const void* pRecord) {
  return _CompareLead<I32>(pKey, pRecord);
}

I64 CHUNKBUF_Search(const CHUNKBUF* pBuf, const void* pKey, CHUNKBUF_COMPARE pfCompare) {
  if (!pBuf || !pfCompare || !pBuf->ppLastLess || pBuf->NumChunks == 0 || pBuf->NumItems <= 0)
    return -1;
  U64 Chunk = _SelectChunk(pBuf, pKey, pfCompare);
  U64 R = _PerChunk(pBuf);
  U64 Count = _Min(R, (U64)pBuf->NumItems - Chunk * R);
  *pBuf->ppLastLess = nullptr;
  const void* pFound =
      bsearch(pKey, pBuf->papChunks[Chunk], (size_t)Count, pBuf->ItemSize, pfCompare);
  if (!pFound) pFound = *pBuf->ppLastLess;
  I64 Index = _IndexInChunk(pBuf, Chunk, Count, pFound);
  if (Index < 0) return -1;
  if (Index >= pBuf->NumItems) Index = pBuf->NumItems - 1;
  if (Index < pBuf->NumItems - 1 && pfCompare(_Record(pBuf, (U64)Index + 1), pKey) == 0)
    return Index + 1;
  return Index;
}

//
// Snapshot section
//

I32 CHUNKBUF_Save(const CHUNKBUF* pBuf, int Handle) {
  I32 Slot = CFILE_FindSlot(Handle);
  if (!pBuf || Slot < 0 || _SaveHeader(pBuf, (U32)Slot) < 0) return -1;
  U64 Num = (U64)pBuf->NumItems;
  for (U64 i = 0; i < Num;) {
    U64 n = _Min(Num - i, _LeftInChunk(pBuf, i));
    U32 NumBytes = (U32)(n * pBuf->ItemSize); // at most ChunkSize
    if (CFILE_Write((U32)Slot, _Record(pBuf, i), NumBytes) < 0) return -1;
    SNAPSHOT_ReportProgress(NumBytes);
    i += n;
  }
  return 0;
}

I32 CHUNKBUF_Load(CHUNKBUF* pBuf, int Handle) {
  if (!pBuf) return -1;
  I32 r = CFILE_CheckMagic(Handle, CHUNKBUF_MAGIC);
  if (r != 0) return r;
  I32 Slot = CFILE_FindSlot(Handle);
  U64 Num;
  if (Slot < 0 || _LoadHeader(pBuf, (U32)Slot, &Num) < 0) return -1;
  CHUNKBUF_Free(pBuf);
  // Chunk by chunk, so that memory grows only with what the stream really holds.
  while ((U64)pBuf->NumItems < Num) {
    U64 i = (U64)pBuf->NumItems;
    if (CHUNKBUF_Reserve(pBuf, i + 1) < 0) return -1;
    U64 n = _Min(Num - i, _LeftInChunk(pBuf, i));
    U32 NumBytes = (U32)(n * pBuf->ItemSize);
    if (CFILE_Read((U32)Slot, _Record(pBuf, i), NumBytes) < 0) return -1;
    pBuf->NumItems += (I64)n;
    SNAPSHOT_ReportProgress(NumBytes);
  }
  return 0;
}
