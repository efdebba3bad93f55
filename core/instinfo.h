// INSTINFO_: the instruction-info cache, one INST_INFO record per analysed instruction
// address.
//
// Two variants behind one table: a flat page directory over the low 32 bits of an address,
// holding each record packed into eight bytes (records whose fields do not fit are kept whole
// beside it), and a sparse array (SPARSE_) for 64-bit targets. INSTINFO_Select picks one; callers
// use INSTINFO_API. One record covers two bytes of address (index address >> 1). A negative result
// or a record of Size 0 means no information. No locking.
#pragma once

#include "core/coreplugin.h"
#include "core/types.h"

// Operations of the selected variant.
struct INSTINFO_FUNCS {
  int Is64;                                     // 0 flat directory, 1 sparse array
  void (*Close)(void);                          // frees every record
  void (*Clear)(void);                          // frees every record
  I32 (*Put)(U64 Addr, const INST_INFO* pInfo); // see INSTINFO_Put32 / INSTINFO_Put64
  I32 (*Get)(INST_INFO* pInfo, U64 Addr);       // see INSTINFO_Get32 / INSTINFO_Get64
  // see INSTINFO_GetSizes32 / INSTINFO_GetSizes64
  void (*GetSizes)(U64 Addr, U32 Num, U32* paSize, I32* paFlags);
};

// The table in force; the 32-bit variant until the first INSTINFO_Select.
extern INSTINFO_FUNCS INSTINFO_API;

// Closes the variant in force, then picks one by address size in bytes (below 5: 32-bit;
// else the sparse variant with a newly opened array).
void INSTINFO_Select(int AddrSize);

// Stores the record, creating its page when missing: 0; -1 for a null record or when the
// page cannot be allocated. Only the low 32 bits of the address count.
I32 INSTINFO_Put32(U64 Addr, const INST_INFO* pInfo);

// Copies the record out and returns its Size (0 for a record never stored); -2 when its page
// was never created (the record is left untouched); -1 for a null record pointer.
I32 INSTINFO_Get32(INST_INFO* pInfo, U64 Addr);

// The Size and Flags of Num consecutive records, the first Addr's (one record per two bytes of
// address), as Get would give them: Size 0 and Flags 0 where Get finds no record or one of
// Size 0. A walk over a range reads each page once and unpacks only these two fields.
void INSTINFO_GetSizes32(U64 Addr, U32 Num, U32* paSize, I32* paFlags);

// Stores a heap copy of the record (replacing an earlier one) and returns its Size; -1 when
// the record is null, no array is open or the copy cannot be stored.
I32 INSTINFO_Put64(U64 Addr, const INST_INFO* pInfo);

// Sets the out record's Size to 0, then copies the record and returns its Size; -2 when
// there is no record or its Size is 0; -1 without an open array or for a null pointer.
I32 INSTINFO_Get64(INST_INFO* pInfo, U64 Addr);

// INSTINFO_GetSizes32 of the sparse variant, one Get at a time.
void INSTINFO_GetSizes64(U64 Addr, U32 Num, U32* paSize, I32* paFlags);
