// DWARF arena: zeroed memory cut from large blocks or allocated alone, freed in one step.

#include "elf/dwarf/dwarf_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/util.h"
#include "elf/dwarf/dwarf_error.h"

// The leak checker looks into the heap, not into mappings: heap memory that only arena pieces
// point at (the lists of a file still open at exit) would read as leaked. Sanitizer builds
// show it the blocks. GCC says so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_ASAN 1
#endif
#endif
#if defined(ARENA_ASAN)
#include <sanitizer/lsan_interface.h>
#define ARENA_SHOW_BLOCK(p, n) __lsan_register_root_region(p, n)
#define ARENA_HIDE_BLOCK(p, n) __lsan_unregister_root_region(p, n)
#else
#define ARENA_SHOW_BLOCK(p, n) ((void)(p), (void)(n))
#define ARENA_HIDE_BLOCK(p, n) ((void)(p), (void)(n))
#endif

namespace {

const U64 ALIGNMENT = 8;
const U32 FIRST_BLOCK_CAPACITY = 16;
const U32 READY_STEP = 65536; // bytes of a block made resident at a time
const I32 LOC_CALLOC_MEM = 1;

DWARF_ARENA _LibArena;                // the library's own arena
DWARF_ARENA* _pSelected = &_LibArena; // where _dwarf_calloc_mem allocates

U64 _RoundUp(U64 Size) {
  return Size == 0 ? ALIGNMENT : (Size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
}

// Makes room for one more entry in a pointer list that doubles; false when it cannot grow.
bool _GrowList(void*** ppaList, U64 Count, U64* pCapacity, U64 FirstCapacity) {
  if (Count < *pCapacity) return true;
  U64 Capacity = *pCapacity ? *pCapacity * 2 : FirstCapacity;
  void** paNew = (void**)realloc(*ppaList, Capacity * sizeof(void*));
  if (paNew == nullptr) return false;
  *ppaList = paNew;
  *pCapacity = Capacity;
  return true;
}

void* _AllocLarge(DWARF_ARENA* pArena, U64 Size) {
  if (!_GrowList(&pArena->papLarge, pArena->NumLarge, &pArena->LargeCapacity,
                 DWARF_ARENA_FIRST_LARGE)) {
    return nullptr;
  }
  void* p = calloc(1, Size);
  if (p != nullptr) pArena->papLarge[pArena->NumLarge++] = p;
  return p;
}

bool _AddBlock(DWARF_ARENA* pArena) {
  U64 Capacity = pArena->BlockCapacity;
  if (!_GrowList((void***)&pArena->papBlocks, pArena->NumBlocks, &Capacity, FIRST_BLOCK_CAPACITY)) {
    return false;
  }
  pArena->BlockCapacity = (U32)Capacity;
  // A private anonymous mapping comes zeroed and takes memory only where it is written: the
  // pieces need no clearing, and heap memory used before never reaches them.
  void* pMap = mmap(nullptr, DWARF_ARENA_BLOCK_SIZE, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pMap == MAP_FAILED) return false;
  ARENA_SHOW_BLOCK(pMap, DWARF_ARENA_BLOCK_SIZE);
  U8* pBlock = (U8*)pMap;
  pArena->papBlocks[pArena->NumBlocks++] = pBlock;
  pArena->BlockUsed = 0;
  pArena->BlockReady = 0;
  return true;
}

void* _AllocSmall(DWARF_ARENA* pArena, U64 Size) {
  bool Fits = pArena->NumBlocks > 0 && DWARF_ARENA_BLOCK_SIZE - pArena->BlockUsed >= Size;
  if (!Fits && !_AddBlock(pArena)) return nullptr;
  U8* pBlock = pArena->papBlocks[pArena->NumBlocks - 1];
  U8* p = pBlock + pArena->BlockUsed;
  pArena->BlockUsed += (U32)Size;
  if (pArena->NumBlocks > 1 && pArena->BlockUsed > pArena->BlockReady) {
    // From the second block on (a large file's DIEs) the pages up to the next aligned address
    // get their frames in one call instead of a fault each: no more memory in use than the
    // pieces cut plus one stretch. The first block (all a small file needs) faults them in as
    // the pieces are written.
    uintptr_t End = ((uintptr_t)p + Size + READY_STEP - 1) & ~(uintptr_t)(READY_STEP - 1);
    U32 Ready = (U32)std::min<uintptr_t>(End - (uintptr_t)pBlock, DWARF_ARENA_BLOCK_SIZE);
    OSUTIL_PopulateForWrite(pBlock + pArena->BlockReady, Ready - pArena->BlockReady);
    pArena->BlockReady = Ready;
  }
  return p;
}

} // namespace

void* _dwarf_arena_alloc(DWARF_ARENA* pArena, U64 Size) {
  if (pArena == nullptr) return nullptr;
  if (Size >= DWARF_ARENA_LARGE_SIZE) return _AllocLarge(pArena, Size);
  return _AllocSmall(pArena, _RoundUp(Size));
}

U32 _dwarf_arena_ref(const DWARF_ARENA* pArena, const void* p) {
  if (pArena == nullptr) return 0;
  const uintptr_t Addr = (uintptr_t)p;
  for (U32 i = std::min<U32>(pArena->NumBlocks, DWARF_ARENA_REF_BLOCKS); i-- > 0;) {
    const uintptr_t Base = (uintptr_t)pArena->papBlocks[i];
    if (Addr >= Base && Addr < Base + DWARF_ARENA_BLOCK_SIZE && (Addr - Base) % ALIGNMENT == 0)
      return ((i + 1) << DWARF_ARENA_REF_SHIFT) | (U32)((Addr - Base) / ALIGNMENT);
  }
  return 0;
}

void _dwarf_arena_free(DWARF_ARENA* pArena) {
  if (pArena == nullptr) return;
  for (U32 i = 0; i < pArena->NumBlocks; ++i) {
    ARENA_HIDE_BLOCK(pArena->papBlocks[i], DWARF_ARENA_BLOCK_SIZE);
    munmap(pArena->papBlocks[i], DWARF_ARENA_BLOCK_SIZE);
  }
  for (U64 i = 0; i < pArena->NumLarge; ++i)
    free(pArena->papLarge[i]);
  free(pArena->papBlocks);
  free(pArena->papLarge);
  memset(pArena, 0, sizeof(*pArena));
}

void _dwarf_arena_select(DWARF_ARENA* pArena) {
  _pSelected = pArena ? pArena : &_LibArena;
}

DWARF_ARENA* _dwarf_arena_selected() {
  return _pSelected;
}

void* _dwarf_calloc_mem(U32 Size) {
  void* p = _dwarf_arena_alloc(_pSelected, Size);
  if (p == nullptr)
    _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "_dwarf_calloc_mem", LOC_CALLOC_MEM);
  return p;
}

void _dwarf_arena_release() {
  _dwarf_arena_free(_pSelected);
}
