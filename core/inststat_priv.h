// Internals of the statistics arrays, for white-box tests.
#pragma once

#include "core/inststat.h"
#include "core/sparse.h"

enum : U32 {
  INSTSTAT_DIR_SIZE = 0x1000,           // pages of the 32-bit variant; page p covers p × 1 MB..
  INSTSTAT_COUNTERS_PER_PAGE = 0x80000, // one counter per two bytes of a megabyte
};

// Operations of one variant; each array points at the table of the variant that created it.
struct INSTSTAT_FUNCS {
  void (*Clear)(INSTSTAT_ARRAY* pArr);
  I32 (*Create)(INSTSTAT_ARRAY* pArr); // sets up the storage of a free record; 0 or -1
  void (*Destroy)(INSTSTAT_ARRAY* pArr);
  I32 (*Set)(INSTSTAT_ARRAY* pArr, U64 Addr, U64 Value);
  I32 (*Increment)(INSTSTAT_ARRAY* pArr, U64 Addr);
  I32 (*Add)(INSTSTAT_ARRAY* pArr, U64 Addr, U64 Value);
  I32 (*AddArray)(INSTSTAT_ARRAY* pDest, const INSTSTAT_ARRAY* pSrc);
  U64 (*Get)(const INSTSTAT_ARRAY* pArr, U64 Addr);
  I32 (*SetRange)(INSTSTAT_ARRAY* pArr, U64 First, U64 NumValues, const U64* paValues);
  void (*GetRange)(const INSTSTAT_ARRAY* pArr, U64 First, U64 NumValues, U64* paValues);
  // Hands every stored block of counters to the visitor with the counter index (address / 2)
  // of its first counter, in ascending order.
  void (*Walk)(const INSTSTAT_ARRAY* pArr, SPARSE_VISIT_FUNC* pfVisit, void* pContext);
};

// One array record of the module's pool.
struct INSTSTAT_ARRAY {
  const INSTSTAT_FUNCS* pFuncs;   // the variant's operations; null while the record is free
  U8 Slot;                        // sparse variant: its SPARSE_ slot
  U64* apPage[INSTSTAT_DIR_SIZE]; // 32-bit variant: pages of counters, null where missing
};

// Pages of a 32-bit array (0 for the sparse variant), for tests of what was allocated.
U32 INSTSTAT_GetNumPages(const INSTSTAT_ARRAY* pArr);
