// Instruction-info cache: the flat page directory and the sparse variant.

#include "core/instinfo.h"

#include <cstdlib>
#include <cstring>

#include "core/sparse.h"

namespace {

enum : U32 {
  DIR_SIZE = 0x10000,        // pages; page p covers addresses p * 64 KB to p * 64 KB + 65,535
  RECORDS_PER_PAGE = 0x8000, // one record per two bytes of address
};

INST_INFO* _apPage[DIR_SIZE]; // 32-bit variant: pages of RECORDS_PER_PAGE records, or null
U8 _Slot = SPARSE_NO_SLOT;    // sparse variant: its array

//
// 32-bit variant
//

INST_INFO* _Record32(U64 Addr, bool Create) {
  INST_INFO*& pPage = _apPage[(Addr >> 16) & 0xFFFF];
  if (!pPage && Create) pPage = (INST_INFO*)calloc(RECORDS_PER_PAGE, sizeof(INST_INFO));
  return pPage ? &pPage[(Addr >> 1) & 0x7FFF] : nullptr;
}

void _FreePages32() {
  for (INST_INFO*& pPage : _apPage) {
    if (!pPage) continue;
    free(pPage);
    pPage = nullptr;
  }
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

constexpr INSTINFO_FUNCS _Table32 = {0, _FreePages32, _FreePages32, INSTINFO_Put32, INSTINFO_Get32};
constexpr INSTINFO_FUNCS _Table64 = {1, _Close64, _Clear64, INSTINFO_Put64, INSTINFO_Get64};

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
  INST_INFO* pRecord = _Record32(Addr, true);
  if (!pRecord) return -1;
  *pRecord = *pInfo;
  return 0;
}

I32 INSTINFO_Get32(INST_INFO* pInfo, U64 Addr) {
  if (!pInfo) return -1;
  const INST_INFO* pRecord = _Record32(Addr, false);
  if (!pRecord) return -2;
  *pInfo = *pRecord;
  return (I32)pInfo->Size;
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
