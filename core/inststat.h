// INSTSTAT_: per-instruction statistics arrays, one U64 counter per two bytes of target
// address space (address a and a + 1 share counter a >> 1), created lazily.
//
// Two variants: a directory of 4 MB pages over the low 32 bits of an address, for cores whose
// addresses have fewer than 5 bytes, and a sparse array (SPARSE_) over the whole 64-bit space.
// Every array keeps the operations of the variant it was created with, so arrays of both
// variants can live side by side. Counters never set read as 0.
//
// At most INSTSTAT_MAX_ARRAYS arrays exist; they are listed in creation order, each with a U64
// stamp (the owner's number, 0 when created).
//
// An array saves itself into a snapshot stream as one section covering the code image's
// segments (little-endian): U64 magic INSTSTAT_MAGIC, U64 size of what follows, U64 stamp,
// U32 number of segments, then per segment U64 n = segment size / 2, U64 segment address and
// the n counters of the segment address, that address + 2, and so on.
//
// No locking: callers serialise their use.
#pragma once

#include "core/types.h"

struct INSTSTAT_ARRAY; // an array; the pointer is its handle

enum { INSTSTAT_MAX_ARRAYS = 8 };
const U64 INSTSTAT_MAGIC = 0xCBC123CDA32102ABull;

// A new, empty array of the variant for the address size in bytes, listed with stamp 0; null
// when INSTSTAT_MAX_ARRAYS are listed or its storage cannot be set up.
INSTSTAT_ARRAY* INSTSTAT_Create(int AddrSize);
// Unlists the array (later entries move down) and frees it with all its counters.
void INSTSTAT_Destroy(INSTSTAT_ARRAY* pArr);
// True for an array of the sparse (64-bit) variant.
bool INSTSTAT_Is64(const INSTSTAT_ARRAY* pArr);

// The list of arrays, in creation order.
U32 INSTSTAT_GetNumArrays(void);
INSTSTAT_ARRAY* INSTSTAT_GetArray(U32 Index); // null past the end
// Stamps of listed arrays; an array that is not listed has stamp 0 and cannot be given one.
void INSTSTAT_SetStamp(INSTSTAT_ARRAY* pArr, U64 Stamp);
U64 INSTSTAT_GetStamp(const INSTSTAT_ARRAY* pArr);

// Counters. The writing operations return 0, or -1 when a page or node cannot be allocated
// (or for a null array); the counter is then unchanged. In the 32-bit variant only the low 32
// bits of an address count, and ranges stop at the top of the 32-bit address space.

// Frees every counter; the array stays.
void INSTSTAT_Clear(INSTSTAT_ARRAY* pArr);
I32 INSTSTAT_Set(INSTSTAT_ARRAY* pArr, U64 Addr, U64 Value);
I32 INSTSTAT_Increment(INSTSTAT_ARRAY* pArr, U64 Addr);
I32 INSTSTAT_Add(INSTSTAT_ARRAY* pArr, U64 Addr, U64 Value);
// Adds every counter of the source to the destination's counter of the same address; the
// two may be of different variants.
I32 INSTSTAT_AddArray(INSTSTAT_ARRAY* pDest, const INSTSTAT_ARRAY* pSrc);
U64 INSTSTAT_Get(const INSTSTAT_ARRAY* pArr, U64 Addr);
// The counters of First, First + 2, ... First + 2 × (NumValues - 1).
I32 INSTSTAT_SetRange(INSTSTAT_ARRAY* pArr, U64 First, U64 NumValues, const U64* paValues);
// Counters not stored read as 0.
void INSTSTAT_GetRange(const INSTSTAT_ARRAY* pArr, U64 First, U64 NumValues, U64* paValues);

// Writes the section for the current code image into the snapshot stream of the handle. 0, or
// -1 ("out of memory" in SNAPSHOT_ErrorText when a buffer cannot be had; no text when the
// stream fails).
I32 INSTSTAT_Save(const INSTSTAT_ARRAY* pArr, int Handle);
// Reads a section: its counters are set (counters outside its segments keep their values) and
// the stamp replaced. -2 (nothing consumed) when the next section is another one; -1 when the
// section is unreadable or its counts disagree with its size (checked before anything is
// allocated), with "out of memory" in SNAPSHOT_ErrorText when memory runs out.
I32 INSTSTAT_Load(INSTSTAT_ARRAY* pArr, int Handle);
