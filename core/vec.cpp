// Growable arrays of U64 values and of pointers.

#include "core/vec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// realloc for Count items of ItemSize bytes; null on overflow or failure (the old block stays).
void* _Realloc(void* p, U64 Count, size_t ItemSize) {
  // Zero is refused because realloc with size 0 may free the block while the vector still points
  // to it. The division tests the product without forming it.
  if (Count == 0 || Count > SIZE_MAX / ItemSize) return nullptr;
  return realloc(p, (size_t)(Count * ItemSize));
}

// The capacity after doubling a full vector; a vector without slots gets the initial four.
U64 _DoubledCapacity(U64 Capacity) {
  if (Capacity == 0) return VEC_INITIAL_CAPACITY;
  // When doubling would overflow, the capacity comes back unchanged; the push functions notice
  // that there is still no free slot.
  return Capacity > UINT64_MAX / 2 ? Capacity : Capacity * 2;
}

// The index of an array slot, -1 for null or an address outside the items.
I64 _SlotIndex(const VEC_PTR* pVec, const void* pSlot) {
  uintptr_t First = (uintptr_t)pVec->papItems;
  uintptr_t Slot = (uintptr_t)pSlot;
  // Compared as integers, since the address may lie outside the array. One behind the items is
  // caught by the index test below.
  if (!pSlot || Slot < First) return -1;
  U64 Index = (Slot - First) / sizeof(void*);
  return Index < (U64)pVec->NumItems ? (I64)Index : -1;
}

} // namespace

//
// VEC_U64
//

I32 VEC_InitU64(VEC_U64* pVec, U8 IsSigned) {
  if (!pVec) return -1;
  pVec->paItems = (U64*)calloc(VEC_INITIAL_CAPACITY, sizeof(U64));
  // After a failed allocation the vector is empty with capacity 0 but usable: the next push tries
  // again from a null block.
  pVec->Capacity = pVec->paItems ? VEC_INITIAL_CAPACITY : 0;
  pVec->NumItems = 0;
  pVec->IsSigned = IsSigned;
  return pVec->paItems ? 0 : -1;
}

void VEC_FreeU64(VEC_U64* pVec) {
  if (!pVec) return;
  free(pVec->paItems);
  pVec->paItems = nullptr;
  pVec->Capacity = 0;
  pVec->NumItems = 0;
}

void VEC_ResizeU64(VEC_U64* pVec, U64 Capacity) {
  if (!pVec) return;
  U64* p = (U64*)_Realloc(pVec->paItems, Capacity, sizeof(U64));
  // A failure leaves the vector as it was and is not reported, so callers compare NumItems with
  // Capacity afterwards.
  if (!p) return;
  pVec->paItems = p;
  pVec->Capacity = Capacity;
  // Shrinking below the item count drops the items at the end.
  if (pVec->NumItems > Capacity) pVec->NumItems = Capacity;
}

void VEC_PushU64(VEC_U64* pVec, U64 Value) {
  if (!pVec) return;
  if (pVec->NumItems >= pVec->Capacity) VEC_ResizeU64(pVec, _DoubledCapacity(pVec->Capacity));
  // Growing failed: the value is dropped without a result. VEC_InsertU64 detects this by the
  // unchanged item count.
  if (pVec->NumItems >= pVec->Capacity) return;
  pVec->paItems[pVec->NumItems++] = Value;
}

I32 VEC_InsertU64(VEC_U64* pVec, U64 Index, U64 Value) {
  if (!pVec) return -1;
  // In an empty vector Index is ignored and the value becomes item 0.
  if (pVec->NumItems == 0) {
    VEC_PushU64(pVec, Value);
    return pVec->NumItems == 1 ? 0 : -1;
  }
  if (Index > pVec->NumItems) return -1;
  if (pVec->NumItems >= pVec->Capacity) VEC_ResizeU64(pVec, pVec->NumItems + 1);
  if (pVec->NumItems >= pVec->Capacity) return -1;
  U64* p = pVec->paItems + Index;
  memmove(p + 1, p, (size_t)(pVec->NumItems - Index) * sizeof(U64));
  *p = Value;
  pVec->NumItems++;
  return 0;
}

U64 VEC_RemoveU64(VEC_U64* pVec, U64 Index) {
  // An invalid index gives 0, which a caller cannot tell from a stored 0.
  if (!pVec || Index >= pVec->NumItems) return 0;
  U64* p = pVec->paItems + Index;
  U64 Value = *p;
  memmove(p, p + 1, (size_t)(pVec->NumItems - Index - 1) * sizeof(U64));
  pVec->paItems[--pVec->NumItems] = 0;
  U64 Left = pVec->NumItems;
  // At a quarter full the capacity is halved: 4 items left of 16 slots give 8 slots. Half of them
  // stay free, so alternating pushes and removals do not resize each time. If shrinking fails, the
  // larger block stays in use.
  if (Left > 0 && Left * 4 == pVec->Capacity) VEC_ResizeU64(pVec, pVec->Capacity / 2);
  return Value;
}

//
// VEC_PTR
//

I32 VEC_InitPtr(VEC_PTR* pVec, VEC_COMPARE pfCompare, const void** ppLastLess) {
  if (!pVec) return -1;
  pVec->papItems = (void**)calloc(VEC_INITIAL_CAPACITY, sizeof(void*));
  pVec->Capacity = pVec->papItems ? VEC_INITIAL_CAPACITY : 0;
  pVec->NumItems = 0;
  // A null pfCompare makes VEC_FindPtr search item by item. ppLastLess is optional and is kept as
  // a pointer, so its target must outlive the searches.
  pVec->pfCompare = pfCompare;
  pVec->ppLastLess = ppLastLess;
  return pVec->papItems ? 0 : -1;
}

void VEC_FreePtr(VEC_PTR* pVec) {
  if (!pVec) return;
  // Frees only the array; the objects its items point to are left to their owner.
  free(pVec->papItems);
  pVec->papItems = nullptr;
  pVec->Capacity = 0;
  pVec->NumItems = 0;
}

I32 VEC_ResizePtr(VEC_PTR* pVec, U64 Capacity) {
  if (!pVec) return -1;
  void** p = (void**)_Realloc(pVec->papItems, Capacity, sizeof(void*));
  if (!p) return -1;
  pVec->papItems = p;
  pVec->Capacity = Capacity;
  if ((U64)pVec->NumItems > Capacity) pVec->NumItems = (I64)Capacity;
  return 0;
}

void VEC_PushPtr(VEC_PTR* pVec, void* pItem) {
  if (!pVec) return;
  if ((U64)pVec->NumItems >= pVec->Capacity) {
    // If the array cannot grow, the item is not added and the caller gets no result; NumItems then
    // stays the same.
    if (VEC_ResizePtr(pVec, _DoubledCapacity(pVec->Capacity)) < 0) return;
    if ((U64)pVec->NumItems >= pVec->Capacity) return;
  }
  pVec->papItems[pVec->NumItems++] = pItem;
}

void* VEC_RemovePtr(VEC_PTR* pVec, I64 Index) {
  if (!pVec || Index < 0 || Index >= pVec->NumItems) return nullptr;
  void** p = pVec->papItems + Index;
  void* pItem = *p;
  // Closes the gap and so keeps the order, on which a binary search depends. Unlike VEC_RemoveU64,
  // this never shrinks the array.
  memmove(p, p + 1, (size_t)(pVec->NumItems - Index - 1) * sizeof(void*));
  pVec->papItems[--pVec->NumItems] = nullptr;
  return pItem;
}

I32 VEC_PrependPtrs(VEC_PTR* pVec, U64 n, void* const* papItems) {
  if (!pVec) return -1;
  if (n == 0) return 0;
  if (!papItems) return -1;
  U64 Num = (U64)pVec->NumItems;
  // Keeps the new count within the signed NumItems and the sums below from wrapping.
  if (n > (U64)INT64_MAX - Num) return -1;
  if (Num + n >= pVec->Capacity) {
    U64 Capacity = Num + n;
    // Takes the larger of the exact need and twice the items: 6 items plus 2 give 12 slots, 6 plus
    // 10 give 16.
    if (Num <= UINT64_MAX / 2 && 2 * Num > Capacity) Capacity = 2 * Num;
    if (VEC_ResizePtr(pVec, Capacity) < 0) return -1;
  }
  // The old items move up before the new ones are copied in front. papItems must not point into
  // this vector, whose block may have moved and whose items have just been shifted.
  memmove(pVec->papItems + n, pVec->papItems, (size_t)Num * sizeof(void*));
  memcpy(pVec->papItems, papItems, (size_t)n * sizeof(void*));
  pVec->NumItems += (I64)n;
  return 0;
}

I64 VEC_FindPtr(VEC_PTR* pVec, const void* pKey) {
  if (!pVec || pVec->NumItems <= 0) return -1;
  if (!pVec->pfCompare) {
    for (I64 i = 0; i < pVec->NumItems; i++) {
      if (pVec->papItems[i] == pKey) return i;
    }
    return -1;
  }
  // Cleared before each search, so a slot left by an earlier one cannot be taken for a result.
  if (pVec->ppLastLess) *pVec->ppLastLess = nullptr;
  // The items must be sorted by pfCompare, which gets the key first and then the address of a
  // slot, not the item itself.
  const void* pSlot =
      bsearch(pKey, pVec->papItems, (size_t)pVec->NumItems, sizeof(void*), pVec->pfCompare);
  // Without an equal item, the slot left in *ppLastLess during the search becomes the result; if
  // that is null too, _SlotIndex gives -1.
  if (!pSlot && pVec->ppLastLess) pSlot = *pVec->ppLastLess;
  return _SlotIndex(pVec, pSlot);
}
