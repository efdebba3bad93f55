// DWARF arena: block and large allocations, zeroed memory, references to pieces, release, the
// selected arena and the library-wide error handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_error.h"
#include "elf/elfmsg.h"

namespace {

bool _IsZero(const void* p, U64 Size) {
  const U8* b = (const U8*)p;
  for (U64 i = 0; i < Size; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

} // namespace

TEST(DwarfArena, SmallRequestsShareBlocksAndLargeOnesStandAlone) {
  DWARF_ARENA Arena = {};
  void* a = _dwarf_arena_alloc(&Arena, 499999);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Arena.NumBlocks, 1u);
  EXPECT_EQ(Arena.NumLarge, 0u);
  void* b = _dwarf_arena_alloc(&Arena, 500000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Arena.NumBlocks, 1u);
  EXPECT_EQ(Arena.NumLarge, 1u);
  EXPECT_TRUE(_IsZero(a, 499999));
  EXPECT_TRUE(_IsZero(b, 500000));
  memset(a, 0xFF, 499999);
  // The rest of the block serves the next small request; a request that does not fit takes
  // a new block.
  void* c = _dwarf_arena_alloc(&Arena, 400000);
  EXPECT_EQ(Arena.NumBlocks, 1u);
  EXPECT_EQ((U8*)c - (U8*)a, 500000);
  EXPECT_TRUE(_IsZero(c, 400000));
  _dwarf_arena_alloc(&Arena, 200000);
  EXPECT_EQ(Arena.NumBlocks, 2u);
  // Every allocation is 8-byte aligned, also after odd sizes.
  void* d = _dwarf_arena_alloc(&Arena, 3);
  void* e = _dwarf_arena_alloc(&Arena, 0);
  EXPECT_EQ((uintptr_t)d % 8, 0u);
  EXPECT_EQ((uintptr_t)e % 8, 0u);
  EXPECT_NE(d, e);
  // The large list grows past its first capacity.
  for (int i = 0; i < 25; ++i)
    ASSERT_NE(_dwarf_arena_alloc(&Arena, 600000), nullptr);
  EXPECT_EQ(Arena.NumLarge, 26u);
  EXPECT_GE(Arena.LargeCapacity, 26u);
  _dwarf_arena_free(&Arena);
  EXPECT_EQ(Arena.NumBlocks, 0u);
  EXPECT_EQ(Arena.NumLarge, 0u);
  EXPECT_EQ(Arena.papBlocks, nullptr);
  EXPECT_NE(_dwarf_arena_alloc(&Arena, 16), nullptr) << "usable again after release";
  _dwarf_arena_free(&Arena);
}

// Every piece comes zeroed: also where heap memory was written before, across stretch and
// block ends, and again after the arena was freed with every piece written; and a later stretch
// never clears a piece given out before it.
TEST(DwarfArena, PiecesAreZeroedAndKeptAcrossStretches) {
  void* pDirty = malloc(DWARF_ARENA_BLOCK_SIZE); // would be handed to a heap block
  ASSERT_NE(pDirty, nullptr);
  memset(pDirty, 0xAB, DWARF_ARENA_BLOCK_SIZE);
  free(pDirty);
  DWARF_ARENA Arena = {};
  for (int Use = 0; Use < 2; ++Use) {
    SCOPED_TRACE(Use == 0 ? "fresh arena" : "after the free");
    std::vector<std::pair<U8*, U64>> Pieces;
    U64 Sizes[] = {1, 8, 24, 100, 4095, 4096, 65535, 65536, 65537, 200000, 499999};
    for (int Round = 0; Round < 12; ++Round) {
      for (U64 Size : Sizes) {
        U8* p = (U8*)_dwarf_arena_alloc(&Arena, Size);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(_IsZero(p, Size)) << Size;
        memset(p, 0xFF, Size);
        Pieces.emplace_back(p, Size);
      }
    }
    EXPECT_GT(Arena.NumBlocks, 10u);
    for (const auto& e : Pieces) {
      for (U64 i = 0; i < e.second; ++i)
        ASSERT_EQ(e.first[i], 0xFF) << e.second;
    }
    _dwarf_arena_free(&Arena);
  }
}

// Every piece cut from the blocks has a reference that names it again, each its own; memory
// the blocks do not hold (large allocations, another arena's, the heap, a place inside a piece
// that is not 8-byte aligned) has none.
TEST(DwarfArena, ReferencesNameThePiecesOfTheBlocksAlone) {
  DWARF_ARENA Arena = {}, Other = {};
  std::vector<std::pair<U8*, U32>> Pieces;
  std::vector<U8*> Large;
  const U64 Sizes[] = {1, 8, 16, 24, 40, 100, 4096, 65537, 200000, 499999};
  for (int Round = 0; Round < 12; ++Round) {
    for (U64 Size : Sizes) {
      U8* p = (U8*)_dwarf_arena_alloc(&Arena, Size);
      ASSERT_NE(p, nullptr);
      Pieces.emplace_back(p, _dwarf_arena_ref(&Arena, p));
      // The last 8-byte place of a piece lies in the same block.
      U8* pLast = p + ((Size - 1) & ~(U64)7);
      const U32 LastRef = _dwarf_arena_ref(&Arena, pLast);
      ASSERT_NE(LastRef, 0u) << Size;
      EXPECT_EQ(_dwarf_arena_at(&Arena, LastRef), pLast) << Size;
    }
    Large.push_back((U8*)_dwarf_arena_alloc(&Arena, 600000));
  }
  ASSERT_GE(Arena.NumBlocks, 8u);
  std::vector<U32> Refs;
  for (const auto& e : Pieces) {
    ASSERT_NE(e.second, 0u);
    EXPECT_LT(e.second, 1u << 31);
    EXPECT_EQ(_dwarf_arena_at(&Arena, e.second), e.first);
    Refs.push_back(e.second);
  }
  std::sort(Refs.begin(), Refs.end());
  EXPECT_EQ(std::adjacent_find(Refs.begin(), Refs.end()), Refs.end()) << "two pieces, one ref";
  // The first and the last 8-byte place of the first block.
  U8* pFirst = Arena.papBlocks[0];
  EXPECT_EQ(_dwarf_arena_at(&Arena, _dwarf_arena_ref(&Arena, pFirst)), pFirst);
  U8* pEnd = pFirst + DWARF_ARENA_BLOCK_SIZE - 8;
  EXPECT_EQ(_dwarf_arena_at(&Arena, _dwarf_arena_ref(&Arena, pEnd)), pEnd);
  void* pHeap = malloc(64);
  U8* pOther = (U8*)_dwarf_arena_alloc(&Other, 64);
  const struct {
    const char* sWhat;
    const void* p;
  } aNone[] = {
      {"null", nullptr},
      {"a large allocation", Large[0]},
      {"inside a large allocation", Large[3] + 4096},
      {"the heap", pHeap},
      {"another arena's piece", pOther},
      {"not 8-byte aligned", Pieces[3].first + 4},
  };
  for (const auto& c : aNone)
    EXPECT_EQ(_dwarf_arena_ref(&Arena, c.p), 0u) << c.sWhat;
  EXPECT_EQ(_dwarf_arena_ref(nullptr, pFirst), 0u);
  free(pHeap);
  _dwarf_arena_free(&Other);
  _dwarf_arena_free(&Arena);
  EXPECT_EQ(_dwarf_arena_ref(&Arena, pFirst), 0u) << "a freed arena names nothing";
}

TEST(DwarfArena, LibraryAllocationsGoToTheSelectedArena) {
  DWARF_ARENA Arena = {};
  _dwarf_arena_select(&Arena);
  EXPECT_EQ(_dwarf_arena_selected(), &Arena);
  void* p = _dwarf_calloc_mem(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Arena.NumBlocks, 1u);
  _dwarf_arena_release();
  EXPECT_EQ(Arena.NumBlocks, 0u);
  _dwarf_arena_select(nullptr);
  EXPECT_NE(_dwarf_arena_selected(), &Arena);
  EXPECT_NE(_dwarf_arena_selected(), nullptr);
  EXPECT_NE(_dwarf_calloc_mem(8), nullptr);
  _dwarf_arena_release();
}

namespace {
DWARF_ERROR _LastError;
int _NumReports;
void* _pLastArg;
} // namespace

TEST(DwarfArena, ErrorsGoToTheCallersRecordOrTheLibraryHandler) {
  _NumReports = 0;
  DWARF_ERROR_ARGS Arg = {};
  dwarf_set_lib_error_handler(
      [](DWARF_ERROR* pError, void* pArg) {
        _LastError = *pError;
        _pLastArg = pArg;
        ++_NumReports;
      },
      &Arg);
  DWARF_ERROR Mine = {};
  _dwarf_report_lib_error(&Mine, DWARF_ERR_MEMORY, "_dwarf_calloc_mem", 7);
  EXPECT_EQ(_NumReports, 0);
  EXPECT_EQ(Mine.Code, DWARF_ERR_MEMORY);
  EXPECT_STREQ(Mine.sOperation, "_dwarf_calloc_mem");
  EXPECT_EQ(Mine.Location, 7);
  _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "_dwarf_write_msb_alloc", 3);
  EXPECT_EQ(_NumReports, 1);
  EXPECT_EQ(_LastError.Code, DWARF_ERR_MEMORY);
  EXPECT_EQ(_LastError.ElfCode, 0);
  EXPECT_STREQ(_LastError.sOperation, "_dwarf_write_msb_alloc");
  EXPECT_EQ(_pLastArg, &Arg);
  dwarf_set_lib_error_handler(nullptr, nullptr);
  _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "x", 1);
  EXPECT_EQ(_NumReports, 1);
  // The parser's handler, installed at start-up, is the one the later tests expect.
  dwarf_set_lib_error_handler(_ELFP_OnDwarfError, &ELFP_MsgArgs);
}
