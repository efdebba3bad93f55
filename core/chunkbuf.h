// CHUNKBUF_: a growable array of fixed-size records for very large tables.
//
// Records live in equally sized chunks that are allocated one by one, zero-filled, and never
// moved or freed before CHUNKBUF_Free, so a record's address stays valid while the buffer
// grows. Record i lives in chunk i / R at byte (i mod R) × ItemSize, where R = ChunkSize /
// ItemSize; the tail of a chunk that is not a multiple of ItemSize stays unused.
//
// A buffer sorted by its comparator can be searched for a key or the greatest record below
// it. The comparators record the last record they found below the key in a last-below cell;
// all buffers share CHUNKBUF_pLastLess unless an owner gives its buffer a cell of its own.
// Searches through the shared cell must not run at the same time.
//
// A buffer saves itself into a snapshot stream as one section (little-endian): U64 magic
// CHUNKBUF_MAGIC, U64 size of what follows (12 + NumItems × ItemSize), U64 NumItems,
// U32 ItemSize, then the records in index order.
#pragma once

#include "core/types.h"

// Orders a key record against a record: < 0 key below, 0 equal, > 0 key above (and then
// records the record's address in the last-below cell of its buffer).
typedef int (*CHUNKBUF_COMPARE)(const void* pKey, const void* pRecord);

struct CHUNKBUF {
  U8** papChunks;             // the chunk table, null when there is none
  U64 Capacity;               // records the allocated chunks hold: R × NumChunks
  I64 NumItems;               // records stored
  U32 NumChunks;              // chunks allocated
  U32 ChunkSize;              // bytes per chunk, chosen by the owner
  U32 ItemSize;               // bytes per record, chosen by the owner
  CHUNKBUF_COMPARE pfCompare; // the owner's comparator, handed to CHUNKBUF_Search by the owner
  const void** ppLastLess;    // the last-below cell the comparators write
};

const U64 CHUNKBUF_MAGIC = 0xFA347236356DEBAAull;
const U64 CHUNKBUF_MAX_LOAD_ITEMS = 10000000000ull; // most records a section may hold

// The last-below cell shared by the buffers and written by the comparators below.
extern const void* CHUNKBUF_pLastLess;

// Sets up an empty buffer in place, with the shared last-below cell.
void CHUNKBUF_Init(CHUNKBUF* pBuf, U32 ChunkSize, U32 ItemSize, CHUNKBUF_COMPARE pfCompare);

// All return 0 on success and -1 on failure unless stated otherwise.

// Makes Capacity at least Count by adding whole chunks.
I32 CHUNKBUF_Reserve(CHUNKBUF* pBuf, U64 Count);
// Appends that many zero-filled chunks; on failure the buffer keeps what it had.
I32 CHUNKBUF_AddChunks(CHUNKBUF* pBuf, U32 NumChunks);
// Frees every chunk and the chunk table; the buffer is left empty.
void CHUNKBUF_Free(CHUNKBUF* pBuf);
// Copies ItemSize bytes to the end, growing by a chunk when full.
I32 CHUNKBUF_Append(CHUNKBUF* pBuf, const void* pRecord);
// Appends the low ItemSize bytes of the value (ItemSize at most 8).
I32 CHUNKBUF_AppendU64(CHUNKBUF* pBuf, U64 Value);
// Inserts Count records before Index; a null pRecords does nothing and succeeds.
I32 CHUNKBUF_Insert(CHUNKBUF* pBuf, I64 Index, I64 Count, const void* pRecords);
// Removes Count records starting at Index; the capacity is kept.
I32 CHUNKBUF_Remove(CHUNKBUF* pBuf, U64 Index, U64 Count);
// Copies Count records starting at Index into a flat buffer; returns the number copied, 0
// when the range reaches beyond the allocated chunks. Callers ask only for stored records.
U64 CHUNKBUF_Read(const CHUNKBUF* pBuf, U64 Index, U64 Count, void* pDest);
// The first 8 bytes (at most ItemSize) of a record as U64; 0 for an index not stored.
U64 CHUNKBUF_GetU64(const CHUNKBUF* pBuf, I64 Index);
// The stored record itself, for changing it in place; null for an index not stored.
void* CHUNKBUF_At(const CHUNKBUF* pBuf, I64 Index);

// On a buffer sorted ascending by pfCompare: the index of a record equal to the key, else of
// the greatest record below it; -1 when there is none. With several equal records any of
// them, or the one after it, can come back.
I64 CHUNKBUF_Search(const CHUNKBUF* pBuf, const void* pKey, CHUNKBUF_COMPARE pfCompare);
// Compare the leading I64 / I32 of a key and a record; they write CHUNKBUF_pLastLess.
int CHUNKBUF_CompareI64(const void* pKey, const void* pRecord);
int CHUNKBUF_CompareI32(const void* pKey, const void* pRecord);

// Writes the section into the snapshot stream of the handle; -1 leaves it incomplete.
I32 CHUNKBUF_Save(const CHUNKBUF* pBuf, int Handle);
// Reads the section into the buffer, replacing its records. -2 (nothing consumed) when the
// next section is another one; -1 when the section is unreadable or does not fit the buffer
// (a header that does not fit leaves the buffer unchanged; a read failure keeps the records
// read so far).
I32 CHUNKBUF_Load(CHUNKBUF* pBuf, int Handle);
