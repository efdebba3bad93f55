// SPARSE_: radix trees of fixed-size items indexed by a 64-bit number.
//
// Up to 10 arrays are open at a time, each in a numbered slot (0 to 9). Every array spans
// 2^63 indices with 2,097,152 children per inner node and 2,097,152 eight-byte items per leaf,
// so three steps lead from the root to an item; nodes and leaves are created when an item
// below them is put. An operation on a slot number that is not open does nothing and
// returns 0. No locking: callers serialise their use.
#pragma once

#include "core/types.h"

enum {
  SPARSE_MAX_ARRAYS = 10, // slots
  SPARSE_NO_SLOT = 255,   // result of SPARSE_Open when every slot is taken
  SPARSE_PUT = 0,         // access mode: copy items into the array
  SPARSE_GET = 1,         // access mode: copy items out of the array
};

// Opens an array in the first free slot and returns the slot, or SPARSE_NO_SLOT. With
// OwnsItems set every item is a pointer to a heap block that SPARSE_Clear frees.
U8 SPARSE_Open(bool OwnsItems);

// Copies NumItems items between the array and pItems, starting at index First. Returns the
// number of items transferred; 0 when pItems is null, NumItems is 0 or the range runs past
// the array's span. Getting from a part of the array that was never put transfers nothing
// for that part, and the buffer positions of the other parts are kept.
U64 SPARSE_Access(U8 Slot, int Mode, U64 First, U64 NumItems, void* pItems);

// Hands every leaf to pfVisit in ascending index order: the index of its first item, its
// items and their number. The visitor may change the items, also by putting into leaves that
// exist, but must not create leaves.
typedef void SPARSE_VISIT_FUNC(void* pContext, U64 First, void* pItems, U64 NumItems);
void SPARSE_ForEachLeaf(U8 Slot, SPARSE_VISIT_FUNC* pfVisit, void* pContext);

// Frees every node and leaf (and the items' heap blocks when the array owns them).
void SPARSE_Clear(U8 Slot);

// Clears the array and frees its slot.
void SPARSE_Close(U8 Slot);
