// The marker list and its searches.

#include "core/marker.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

VEC_U64 _Markers;        // the marker list, sorted ascending
const void* _pLastBelow; // last marker found below the key by a comparator

// Reads the U64 at a possibly unaligned address.
U64 _Load(const void* p) {
  U64 v;
  memcpy(&v, p, sizeof(v));
  return v;
}

template <typename T> int _CompareMarker(const void* pKey, const void* pItem) {
  if (!pKey) return -1;
  if (!pItem) return 1;
  T Key = (T)_Load(pKey);
  T Item = (T)_Load(pItem);
  if (Key == Item) return 0;
  if (Key < Item) return -1;
  _pLastBelow = pItem;
  return 1;
}

int _CompareMarkerI64(const void* pKey, const void* pItem) {
  return _CompareMarker<I64>(pKey, pItem);
}

int _CompareMarkerU64(const void* pKey, const void* pItem) {
  return _CompareMarker<U64>(pKey, pItem);
}

VEC_COMPARE _ListCompare() {
  return _Markers.IsSigned ? _CompareMarkerI64 : _CompareMarkerU64;
}

// The index of a marker slot, -1 for null or an address outside the list.
I64 _SlotIndex(const void* pSlot) {
  uintptr_t First = (uintptr_t)_Markers.paItems;
  uintptr_t Slot = (uintptr_t)pSlot;
  if (!pSlot || Slot < First) return -1;
  U64 Index = (Slot - First) / sizeof(U64);
  return Index < _Markers.NumItems ? (I64)Index : -1;
}

} // namespace

VEC_U64* MARKER_GetList() {
  return &_Markers;
}

const void** MARKER_GetLastBelowCell() {
  return &_pLastBelow;
}

I64 MARKER_FindPrev(U64 Value, VEC_COMPARE pfCompare) {
  if (_Markers.NumItems == 0 || !_Markers.paItems) return -1;
  if (!pfCompare) pfCompare = _ListCompare();
  _pLastBelow = nullptr;
  const void* pFound =
      bsearch(&Value, _Markers.paItems, (size_t)_Markers.NumItems, sizeof(U64), pfCompare);
  if (pFound) return _SlotIndex(pFound);
  // The recorded marker is the greatest one below the value; check it once more.
  I64 Index = _SlotIndex(_pLastBelow);
  if (Index < 0 || pfCompare(&Value, &_Markers.paItems[Index]) < 0) return -1;
  return Index;
}

I64 MARKER_Find(U64 Value) {
  I64 Index = MARKER_FindPrev(Value, _ListCompare());
  if (Index < 0 || _Markers.paItems[Index] != Value) return -1;
  return Index;
}
