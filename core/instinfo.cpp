// Instruction-info cache: the flat page directory and the sparse variant.

#include "core/instinfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/sparse.h"

namespace {

enum : U32 {
  DIR_SIZE = 0x10000,        // pages; page p covers addresses p * 64 KB to p * 64 KB + 65,535
  RECORDS_PER_PAGE = 0x8000, // one record per two bytes of address
};

// The 32-bit variant keeps a record as one 64-bit word; a record whose fields do not fit the
// word's bit fields is kept whole in a side map and its word only marks that. Bits of a word:
enum : U64 {
  PACK_ADDR_MASK = 0xFFFFFFFFull, // 0..31 AccessAddr
  PACK_FLAGS_SHIFT = 32,          // 32..43 Flags
  PACK_FLAGS_MASK = 0xFFF,
  PACK_SIZE_SHIFT = 44, // 44..47 Size
  PACK_SIZE_MASK = 0xF,
  PACK_MODE_SHIFT = 48, // 48..49 Mode
  PACK_MODE_MASK = 0x3,
  PACK_STACK_SHIFT = 50, // 50..62 StackAdjust, two's complement
  PACK_STACK_BITS = 13,
  PACK_STACK_MASK = (1u << PACK_STACK_BITS) - 1,
  PACK_WIDE = 1ull << 63, // the record is in the side map
};
const I32 _STACK_MIN = -(1 << (PACK_STACK_BITS - 1));
const I32 _STACK_MAX = (1 << (PACK_STACK_BITS - 1)) - 1;

U64* _apPage[DIR_SIZE];                      // 32-bit variant: pages of RECORDS_PER_PAGE words
std::unordered_map<U32, INST_INFO> _mapWide; // 32-bit variant: records by index, PACK_WIDE ones
U8 _Slot = SPARSE_NO_SLOT;                   // sparse variant: its array

//
// 32-bit variant
//

U64* _Record32(U64 Addr, bool Create) {
  U64*& pPage = _apPage[(Addr >> 16) & 0xFFFF];
  if (!pPage && Create) pPage = (U64*)calloc(RECORDS_PER_PAGE, sizeof(U64));
  return pPage ? &pPage[(Addr >> 1) & 0x7FFF] : nullptr;
}

// The record word of the address for reading; null while its page was never created.
const U64* _Word32(U64 Addr) {
  const U64* pPage = _apPage[(Addr >> 16) & 0xFFFF];
  return pPage ? &pPage[(Addr >> 1) & 0x7FFF] : nullptr;
}

U32 _Index32(U64 Addr) {
  return (U32)(Addr >> 1) & 0x7FFFFFFFu;
}

// The record as a word; false when a field does not fit.
bool _Pack(const INST_INFO& r, U64* pWord) {
  if (r.AccessAddr > PACK_ADDR_MASK || (U32)r.Flags > PACK_FLAGS_MASK || r.Size > PACK_SIZE_MASK ||
      r.Mode > PACK_MODE_MASK || r.StackAdjust < _STACK_MIN || r.StackAdjust > _STACK_MAX) {
    return false;
  }
  *pWord = r.AccessAddr | (U64)(U32)r.Flags << PACK_FLAGS_SHIFT | (U64)r.Size << PACK_SIZE_SHIFT |
           (U64)r.Mode << PACK_MODE_SHIFT |
           (U64)((U32)r.StackAdjust & PACK_STACK_MASK) << PACK_STACK_SHIFT;
  return true;
}

void _Unpack(U64 w, INST_INFO* p) {
  p->Mode = (U32)(w >> PACK_MODE_SHIFT) & PACK_MODE_MASK;
  p->Size = (U32)(w >> PACK_SIZE_SHIFT) & PACK_SIZE_MASK;
  p->AccessAddr = w & PACK_ADDR_MASK;
  const I32 Stack = (I32)((w >> PACK_STACK_SHIFT) & PACK_STACK_MASK);
  p->StackAdjust = Stack > _STACK_MAX ? Stack - (1 << PACK_STACK_BITS) : Stack;
  p->Flags = (I32)((w >> PACK_FLAGS_SHIFT) & PACK_FLAGS_MASK);
}

void _FreePages32() {
  for (U64*& pPage : _apPage) {
    if (!pPage) continue;
    free(pPage);
    pPage = nullptr;
  }
  _mapWide.clear();
}

//
// Sparse variant
//

void _Clear64() {
  SPARSE_Clear(_Slot);
}

void _Close64() {
  SPARSE_Close(_Slot);
  _Slot = SPARSE_NO_SLOT;
}

constexpr INSTINFO_FUNCS _Table32 = {
    0, _FreePages32, _FreePages32, INSTINFO_Put32, INSTINFO_Get32, INSTINFO_GetSizes32};
constexpr INSTINFO_FUNCS _Table64 = {
    1, _Close64, _Clear64, INSTINFO_Put64, INSTINFO_Get64, INSTINFO_GetSizes64};

} // namespace

INSTINFO_FUNCS INSTINFO_API = _Table32;

void INSTINFO_Select(int AddrSize) {
  INSTINFO_API.Clear();
  INSTINFO_API.Close();
  if (AddrSize < 5) {
    INSTINFO_API = _Table32;
    return;
  }
  INSTINFO_API = _Table64;
  _Slot = SPARSE_Open(true);
}

I32 INSTINFO_Put32(U64 Addr, const INST_INFO* pInfo) {
  if (!pInfo) return -1;
  U64* pWord = _Record32(Addr, true);
  if (!pWord) return -1;
  U64 w;
  if (_Pack(*pInfo, &w)) {
    if (*pWord & PACK_WIDE) _mapWide.erase(_Index32(Addr));
    *pWord = w;
    return 0;
  }
  _mapWide[_Index32(Addr)] = *pInfo;
  *pWord = PACK_WIDE;
  return 0;
}

I32 INSTINFO_Get32(INST_INFO* pInfo, U64 Addr) {
  if (!pInfo) return -1;
  const U64* pWord = _Word32(Addr);
  if (!pWord) return -2;
  if (*pWord & PACK_WIDE) {
    *pInfo = _mapWide.at(_Index32(Addr));
  } else {
    _Unpack(*pWord, pInfo);
  }
  return (I32)pInfo->Size;
}

void INSTINFO_GetSizes32(U64 Addr, U32 Num, U32* paSize, I32* paFlags) {
  const U64 First = Addr & ~1ull;
  for (U32 i = 0; i < Num;) {
    const U64 a = First + 2ull * i;
    const U64* pPage = _apPage[(a >> 16) & 0xFFFF];
    const U32 Offset = (U32)(a >> 1) & (RECORDS_PER_PAGE - 1);
    const U32 n = std::min<U32>(Num - i, RECORDS_PER_PAGE - Offset);
    for (U32 k = 0; k < n; k++, i++) {
      const U64 w = pPage ? pPage[Offset + k] : 0;
      if (w & PACK_WIDE) {
        const INST_INFO& r = _mapWide.at(_Index32(a + 2ull * k));
        const bool Found = (I32)r.Size > 0; // as Get's result
        paSize[i] = Found ? r.Size : 0;
        paFlags[i] = Found ? r.Flags : 0;
        continue;
      }
      paSize[i] = (U32)(w >> PACK_SIZE_SHIFT) & PACK_SIZE_MASK;
      paFlags[i] = paSize[i] ? (I32)((w >> PACK_FLAGS_SHIFT) & PACK_FLAGS_MASK) : 0;
    }
  }
}

I32 INSTINFO_Put64(U64 Addr, const INST_INFO* pInfo) {
  if (!pInfo || _Slot == SPARSE_NO_SLOT) return -1;
  INST_INFO* pCopy = (INST_INFO*)malloc(sizeof(INST_INFO));
  if (!pCopy) return -1;
  *pCopy = *pInfo;
  INST_INFO* pOld = nullptr;
  SPARSE_Access(_Slot, SPARSE_GET, Addr >> 1, 1, &pOld);
  if (SPARSE_Access(_Slot, SPARSE_PUT, Addr >> 1, 1, &pCopy) != 1) {
    free(pCopy);
    return -1;
  }
  free(pOld);
  return (I32)pInfo->Size;
}

I32 INSTINFO_Get64(INST_INFO* pInfo, U64 Addr) {
  if (!pInfo) return -1;
  pInfo->Size = 0;
  if (_Slot == SPARSE_NO_SLOT) return -1;
  INST_INFO* pCopy = nullptr;
  SPARSE_Access(_Slot, SPARSE_GET, Addr >> 1, 1, &pCopy);
  if (!pCopy || pCopy->Size == 0) return -2;
  *pInfo = *pCopy;
  return (I32)pInfo->Size;
}

void INSTINFO_GetSizes64(U64 Addr, U32 Num, U32* paSize, I32* paFlags) {
  const U64 First = Addr & ~1ull;
  for (U32 i = 0; i < Num; i++) {
    INST_INFO Info = {};
    const bool Found = INSTINFO_Get64(&Info, First + 2ull * i) > 0;
    paSize[i] = Found ? Info.Size : 0;
    paFlags[i] = Found ? Info.Flags : 0;
  }
}
