// MEMCACHE_: the host copy of target memory, with a state byte beside every data byte, kept
// per named memory zone.
//
// Two variants sit behind one table of operations: a flat directory of 64 KB pages for
// targets whose addresses fit in 32 bits, and a radix tree of 64 KB pages for 64-bit
// targets. MEMCACHE_Select copies the chosen variant's operations into MEMCACHE_API; callers
// only ever call through that table. A zone name that is null or empty is the default zone.
// No locking: callers serialise their use.
#pragma once

#include "core/types.h"

// State of one cached byte. The merged state of several bytes is the highest of them.
typedef U8 MEMCACHE_STATE;
enum : U8 {
  MEMCACHE_VALID = 0,        // the data byte holds the target's value
  MEMCACHE_FAILED = 1,       // reading or writing the byte on the target failed
  MEMCACHE_READ_PENDING = 2, // a target read was requested and not yet stored
  MEMCACHE_NOT_CACHED = 3,   // unknown: never stored, or invalidated
};

enum {
  MEMCACHE_MAX_ZONES = 16,       // zones including the default zone
  MEMCACHE_ZONE_NAME_SIZE = 128, // zone name field; longer names are cut to 127 characters
};

// Operations of the selected variant. The member order is the slot order of the table.
struct MEMCACHE_FUNCS {
  void* (*Init)(int ByteOrder); // 1 = big-endian; returns the default zone (opaque)
  void (*Exit)(void);           // frees every page of every zone; no zone exists afterwards
  void (*InvalidateAll)(void);
  void (*InvalidateZone)(const char* sZone);
  // Bytes stored; -1 for an invalid request. pStates null stores every byte as valid.
  I32 (*Write)(const char* sZone, U64 Addr, U32 NumBytes, const U8* pData, const U8* pStates);
  // Stores a 1, 2, 4 or 8-byte value given in host order; 0 or -1.
  I32 (*WriteData)(const char* sZone, U64 Addr, U32 Size, const void* pValue);
  // Bytes whose state was set; 0 for an invalid request.
  I32 (*FillState)(const char* sZone, U64 Addr, U32 NumBytes, MEMCACHE_STATE State);
  // Merged state of the range; 3 for an invalid request. Either buffer may be null.
  I32 (*Read)(const char* sZone, U64 Addr, U32 NumBytes, U8* pData, U8* pStates);
  // 0 with the value stored in host order when every byte is valid, else the merged state.
  I32 (*ReadData)(const char* sZone, U64 Addr, U32 Size, void* pValue);
  I32 (*GetState)(const char* sZone, U64 Addr, U32 NumBytes);
  // Writes the first address of the range whose state is State, or all ones; 0 found, -1 not.
  I32 (*FindState)(const char* sZone, U64 Addr, U32 NumBytes, MEMCACHE_STATE State, U64* pFound);
  I32 (*MergeStates)(I32 State0, I32 State1);
};
static_assert(sizeof(MEMCACHE_FUNCS) == 12 * sizeof(void (*)(void)), "twelve slots");

// The table in force; the 32-bit variant until the first MEMCACHE_Select.
extern MEMCACHE_FUNCS MEMCACHE_API;

// Picks the variant by address size in bytes (below 5: 32-bit) and runs its Init.
void MEMCACHE_Select(int AddrSize, int ByteOrder);

// Every cached byte of every zone becomes not cached.
void MEMCACHE_InvalidateAll(void);

// Allocated pages and tree nodes over all zones, for diagnostics.
U32 MEMCACHE_GetNumPages(void);
U32 MEMCACHE_GetNumNodes(void);
