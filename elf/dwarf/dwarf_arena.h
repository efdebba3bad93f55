// DWARF arena: zeroed memory that is never freed piece by piece and goes in one step.
//
// Requests below DWARF_ARENA_LARGE_SIZE bytes are cut from blocks of DWARF_ARENA_BLOCK_SIZE
// bytes taken one after another, each a mapping of its own that comes zeroed; larger ones are
// calloc'd alone and remembered in a list that starts with room for 10 and doubles. An arena is a
// plain record, so each ELF file can own one; the library's own allocations (_dwarf_calloc_mem) go
// to the selected arena, which the parser points at the file whose debug information is read.
#pragma once

#include "core/types.h"

enum : U32 {
  DWARF_ARENA_BLOCK_SIZE = 1000000, // bytes per block
  DWARF_ARENA_LARGE_SIZE = 500000,  // requests of this size or more are allocated alone
  DWARF_ARENA_FIRST_LARGE = 10,     // first capacity of the large-allocation list
};

struct DWARF_ARENA {
  U8** papBlocks;    // blocks in the order taken; the last one is being cut
  U32 NumBlocks;     // blocks taken
  U32 BlockCapacity; // entries of papBlocks
  U32 BlockUsed;     // bytes cut from the last block
  U32 BlockReady;    // bytes of the last block made resident ahead (from the second block on)
  void** papLarge;   // allocations of DWARF_ARENA_LARGE_SIZE bytes or more
  U64 NumLarge;      // entries used in papLarge
  U64 LargeCapacity; // entries of papLarge
};

// Zeroed memory of Size bytes (8-byte aligned) from the arena; null on failure, unreported.
void* _dwarf_arena_alloc(DWARF_ARENA* pArena, U64 Size);
// A 32-bit reference to memory cut from an arena's blocks: (block + 1) << DWARF_ARENA_REF_SHIFT
// plus the offset in the block in 8-byte units. References are below 2^31 (the top bit is free
// for the caller's own use) and stay valid until the arena is freed.
enum : U32 {
  DWARF_ARENA_REF_SHIFT = 17,                                        // offset bits of a reference
  DWARF_ARENA_REF_BLOCKS = (1u << (31 - DWARF_ARENA_REF_SHIFT)) - 1, // blocks a reference can name
};
static_assert(DWARF_ARENA_BLOCK_SIZE / 8 <= (1u << DWARF_ARENA_REF_SHIFT),
              "a reference names every 8-byte place of a block");

// The reference of memory p that the arena cut from one of its blocks; 0 when p lies in none
// of them (a large allocation, another arena's memory) or in a block past those a reference
// can name. The block cut last is looked at first.
U32 _dwarf_arena_ref(const DWARF_ARENA* pArena, const void* p);
// The memory a nonzero reference of _dwarf_arena_ref names.
inline void* _dwarf_arena_at(const DWARF_ARENA* pArena, U32 Ref) {
  return pArena->papBlocks[(Ref >> DWARF_ARENA_REF_SHIFT) - 1] +
         (U64)(Ref & ((1u << DWARF_ARENA_REF_SHIFT) - 1)) * 8;
}

// Frees every block and large allocation; the arena is left empty and usable.
void _dwarf_arena_free(DWARF_ARENA* pArena);

// Points the library's allocations at an arena; null selects the library's own arena.
void _dwarf_arena_select(DWARF_ARENA* pArena);
DWARF_ARENA* _dwarf_arena_selected();
// Zeroed memory from the selected arena; null on failure, after error 1 is reported under
// "_dwarf_calloc_mem" through the library-wide error handler.
void* _dwarf_calloc_mem(U32 Size);
// Frees all memory of the selected arena; the next request starts a new block.
void _dwarf_arena_release();
