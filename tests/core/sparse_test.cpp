// Sparse arrays: slots, piecewise access across leaves, clearing.

#include "core/sparse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// 2,097,152 items. The tests place their accesses around multiples of this, so it has to match the
// leaf size of the module.
const U64 LEAF = 0x200000; // items per leaf
// Number of valid indexes; the last one is SPAN - 1.
const U64 SPAN = 1ull << 63;

class Sparse : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(m_Slot = SPARSE_Open(false), SPARSE_NO_SLOT); }
  void TearDown() override { SPARSE_Close(m_Slot); }

  // Returns the number of items stored. Items is taken by value because SPARSE_Access wants a
  // pointer to non-const data, also for a put.
  U64 Put(U64 First, std::vector<U64> Items) {
    return SPARSE_Access(m_Slot, SPARSE_PUT, First, Items.size(), Items.data());
  }

  U8 m_Slot = SPARSE_NO_SLOT;
};

TEST_F(Sparse, PutAndGetAcrossLeaves) {
  // Two items land at the end of leaf 0 and two at the start of leaf 1.
  ASSERT_EQ(Put(LEAF - 2, {1, 2, 3, 4}), 4u);
  ASSERT_EQ(Put(SPAN - 1, {9}), 1u);
  // The fill value tells an item read as 0 from a place that was never written.
  std::vector<U64> Out(6, 0xEE);
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, LEAF - 3, 6, Out.data()), 6u);
  EXPECT_EQ(Out, (std::vector<U64>{0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, SPAN - 1, 1, Out.data()), 1u);
  EXPECT_EQ(Out[0], 9u);
}

// Pieces of a get that reach no leaf transfer nothing and keep their buffer places.
TEST_F(Sparse, GetSkipsMissingLeaves) {
  ASSERT_EQ(Put(3 * LEAF, {7}), 1u);
  std::vector<U64> Out(10, 0xEE);
  // Five items come from the end of leaf 3. The other five would be in leaf 4, which doesn't
  // exist, so their places keep 0xEE.
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, 4 * LEAF - 5, 10, Out.data()), 5u);
  EXPECT_EQ(Out, (std::vector<U64>{0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  // The first two indexes belong to the missing leaf 2, so the one item found goes to place 2 and
  // not to place 0.
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, 3 * LEAF - 2, 3, Out.data()), 1u);
  EXPECT_EQ(Out[2], 7u);
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, 100 * LEAF, 1, Out.data()), 0u);
}

TEST_F(Sparse, RefusedAccess) {
  U64 Item = 1;
  struct ROW {
    U8 Slot;
    int Mode;
    U64 First;
    U64 NumItems;
    void* pItems;
  };
  const ROW aRows[] = {
      {m_Slot, SPARSE_PUT, SPAN - 1, 2, &Item},
      {m_Slot, SPARSE_PUT, SPAN, 1, &Item},
      {m_Slot, SPARSE_PUT, 0, 0, &Item},
      {m_Slot, SPARSE_PUT, 0, 1, nullptr},
      {m_Slot, 7, 0, 1, &Item},
      {SPARSE_MAX_ARRAYS, SPARSE_PUT, 0, 1, &Item},
      {SPARSE_NO_SLOT, SPARSE_PUT, 0, 1, &Item},
  };
  for (const ROW& Row : aRows) {
    EXPECT_EQ(SPARSE_Access(Row.Slot, Row.Mode, Row.First, Row.NumItems, Row.pItems), 0u)
        << int(Row.Slot) << " " << Row.First << " " << Row.NumItems;
  }
  // Invalid slot numbers must be ignored here as well; these calls have no result to check.
  SPARSE_Clear(SPARSE_NO_SLOT);
  SPARSE_Close(SPARSE_MAX_ARRAYS);
}

TEST_F(Sparse, ClearEmptiesTheArray) {
  ASSERT_EQ(Put(5, {1}), 1u);
  SPARSE_Clear(m_Slot);
  U64 Out = 0xEE;
  // A result of 0 and not 1 shows that the leaf itself is gone, not just set to zero.
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, 5, 1, &Out), 0u);
  ASSERT_EQ(Put(5, {2}), 1u);
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, 5, 1, &Out), 1u);
  EXPECT_EQ(Out, 2u);
}

// The walk hands out the existing leaves in ascending order, and a visitor may change items.
TEST_F(Sparse, ForEachLeafVisitsLeavesInOrder) {
  // Stored from high to low indexes, so ascending visits can't come from the order of insertion.
  ASSERT_EQ(Put(SPAN - 1, {9}), 1u);
  ASSERT_EQ(Put(5 * LEAF + 3, {7}), 1u);
  // These two items lie on both sides of a leaf border, so three puts create four leaves.
  ASSERT_EQ(Put(LEAF - 1, {4, 5}), 2u);
  struct VISIT {
    U64 First;
    U64 Sum; // of the leaf's items
  };
  std::vector<VISIT> Visits;
  SPARSE_ForEachLeaf(
      m_Slot,
      [](void* pContext, U64 First, void* pItems, U64 NumItems) {
        // The increment yields the old value, so Sum is taken before the change while every item
        // of the leaf grows by one. The 7 is read back as 8 below.
        U64* p = (U64*)pItems;
        U64 Sum = 0;
        for (U64 i = 0; i < NumItems; i++)
          Sum += p[i]++;
        ((std::vector<VISIT>*)pContext)->push_back({First, Sum});
      },
      &Visits);
  ASSERT_EQ(Visits.size(), 4u);
  const VISIT aExpected[] = {{0, 4}, {LEAF, 5}, {5 * LEAF, 7}, {SPAN - LEAF, 9}};
  for (size_t i = 0; i < Visits.size(); i++) {
    EXPECT_EQ(Visits[i].First, aExpected[i].First) << i;
    EXPECT_EQ(Visits[i].Sum, aExpected[i].Sum) << i;
  }
  std::vector<U64> Out(1);
  EXPECT_EQ(SPARSE_Access(m_Slot, SPARSE_GET, 5 * LEAF + 3, 1, Out.data()), 1u);
  EXPECT_EQ(Out[0], 8u);
  SPARSE_ForEachLeaf(SPARSE_NO_SLOT, nullptr, nullptr); // does nothing
}

TEST(SparseSlots, TenAtATime) {
  std::vector<U8> Slots;
  // Uses no fixture, because a slot opened in SetUp would leave one too few for this loop.
  for (int i = 0; i < SPARSE_MAX_ARRAYS; i++)
    Slots.push_back(SPARSE_Open(true));
  EXPECT_EQ(SPARSE_Open(true), SPARSE_NO_SLOT);
  // An owning array frees its items' blocks when cleared (checked by the address sanitizer).
  void* pBlock = malloc(16);
  // The item stored is the pointer itself, hence its address is passed. From here on the array
  // owns the block, and closing the slot frees it.
  EXPECT_EQ(SPARSE_Access(Slots[3], SPARSE_PUT, 42, 1, &pBlock), 1u);
  SPARSE_Close(Slots[3]);
  EXPECT_EQ(SPARSE_Access(Slots[3], SPARSE_GET, 42, 1, &pBlock), 0u);
  // The only free slot is the one just closed, so the next open must return it.
  EXPECT_EQ(SPARSE_Open(false), Slots[3]);
  for (U8 Slot : Slots)
    SPARSE_Close(Slot);
}

} // namespace
