// VEC_: small growable arrays of the procedural modules, one of U64 values and one of
// pointers. A pointer array with a comparison function is kept sorted by its owner and
// searched by halving.
//
// A new vector has capacity 4 and no items (VEC_InitU64, VEC_InitPtr, or set up in place the
// same way). No locks: each vector belongs to one module and one thread at a time.
#pragma once

#include "core/types.h"

// Orders a key against an item of a sorted array: < 0 key below, 0 equal, > 0 key above.
// pItem is the address of the array slot. When the key is above the item, the comparator
// records pItem in its last-below cell, so that a halving search ends with the greatest item
// below the key in that cell.
typedef int (*VEC_COMPARE)(const void* pKey, const void* pItem);

struct VEC_U64 {
  U64* paItems; // the item array (heap)
  U64 Capacity; // slots allocated
  U64 NumItems; // slots used
  U8 IsSigned;  // for the marker list: items compare as I64 (1) or U64 (0)
};

struct VEC_PTR {
  void** papItems;         // the item array (heap)
  U64 Capacity;            // slots allocated
  I64 NumItems;            // slots used
  VEC_COMPARE pfCompare;   // ordering of a sorted vector, or null
  const void** ppLastLess; // the cell where pfCompare records the last slot below the key, or null
};

enum { VEC_INITIAL_CAPACITY = 4 };

// Sets up an empty vector with a zeroed item array of VEC_INITIAL_CAPACITY slots; 0 or -1.
I32 VEC_InitU64(VEC_U64* pVec, U8 IsSigned);
I32 VEC_InitPtr(VEC_PTR* pVec, VEC_COMPARE pfCompare, const void** ppLastLess);
// Frees the item array; the vector is left empty with capacity 0.
void VEC_FreeU64(VEC_U64* pVec);
void VEC_FreePtr(VEC_PTR* pVec);

// Reallocates the item array; on failure the old array and capacity stay. A capacity below
// NumItems drops the items beyond it.
void VEC_ResizeU64(VEC_U64* pVec, U64 Capacity);
// Appends, doubling the capacity when full; the value is dropped when no room can be made.
void VEC_PushU64(VEC_U64* pVec, U64 Value);
// Inserts before Index (appends on an empty vector); -1 for Index > NumItems or no room.
I32 VEC_InsertU64(VEC_U64* pVec, U64 Index, U64 Value);
// Removes and returns the item at Index (0 when out of range); halves the capacity when the
// remaining items fill exactly a quarter of it.
U64 VEC_RemoveU64(VEC_U64* pVec, U64 Index);

I32 VEC_ResizePtr(VEC_PTR* pVec, U64 Capacity);
void VEC_PushPtr(VEC_PTR* pVec, void* pItem);
// Removes and returns the item at Index, null when out of range; the capacity is kept.
void* VEC_RemovePtr(VEC_PTR* pVec, I64 Index);
// Inserts n pointers at the front, in their order; 0 or -1.
I32 VEC_PrependPtrs(VEC_PTR* pVec, U64 n, void* const* papItems);
// Sorted vector: the index of an item equal to the key, else of the greatest item below it,
// else -1. Without a comparison function: the index of the first item that is the key pointer.
I64 VEC_FindPtr(VEC_PTR* pVec, const void* pKey);
