// REGCACHE_: the last known value and state of every probe register of the current core, and
// a ring of the values of named (system) registers.
//
// Lets the device layer and the register views answer register reads while the target
// stands. States are MEMCACHE_STATE values. Module storage, no locking: callers serialise
// their use.
#pragma once

#include "core/memcache.h"
#include "core/types.h"

enum { REGCACHE_RING_SIZE = 1000 }; // named values kept; the oldest falls out

// Allocates the arrays for NumRegs registers (all not cached) and enables the cache.
// 0, or -1 when an array cannot be allocated (the cache then stays disabled).
I32 REGCACHE_Init(U32 NumRegs);

// Disables the cache, frees its arrays and empties the ring.
void REGCACHE_Exit(void);

// When enabled: every register becomes not cached and the ring is emptied.
void REGCACHE_Invalidate(void);

// Stores the values as valid. -1 (nothing stored) when disabled, NumRegs is 0, an array is
// null or any index is not below the register count; else 0.
I32 REGCACHE_PutRegs(U32 NumRegs, const U32* paIndex, const U64* paValue);

// Points *ppValues and *ppStates (either may be null) at scratch arrays with the value and
// state of each requested register (an index out of range reads as value 0, state 1); they
// stay valid until the next call. Returns the merged state; 1 when disabled, NumRegs is 0,
// paIndex is null or the scratch arrays cannot be allocated.
I32 REGCACHE_GetRegs(U32 NumRegs, const U32* paIndex, U64** ppValues, U8** ppStates);

// State of one register (3 when disabled or out of range), its value written when not null.
I32 REGCACHE_GetReg(U32 Index, U64* pValue);

// Sets the state of one register, keeping its value. 0, or -1 when disabled or out of range.
I32 REGCACHE_SetState(U32 Index, MEMCACHE_STATE State);

// Stores a named register's value as valid in the next ring slot. 0, or -1 when disabled,
// the name is null or empty, or it cannot be copied.
I32 REGCACHE_PutSysReg(const char* sName, U64 Value);

// State of the newest ring entry of that name, its value written out when pValue is not
// null; 3 when none matches, 1 when disabled.
I32 REGCACHE_GetSysReg(const char* sName, U64* pValue);

// A number that changes with every change of a register's value or state, named registers
// included (init, exit and invalidation too), so that data derived from the registers knows
// when to rebuild.
U32 REGCACHE_GetGeneration(void);
