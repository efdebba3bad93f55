// Growable arrays of U64 values and pointers.

#include "core/vec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks growable arrays by comparing return values, capacity and contents after short runs of
// pushes, inserts, prepends, removals and searches. The Items overloads copy the live slots into a
// std::vector, so one comparison covers both length and order. Each test works on its own records
// and frees them when done. The sorted search also relies on a variable outside the record, which
// its comparator writes.
std::vector<U64> Items(const VEC_U64& v) {
  return std::vector<U64>(v.paItems, v.paItems + v.NumItems);
}

std::vector<void*> Items(const VEC_PTR& v) {
  return std::vector<void*>(v.papItems, v.papItems + v.NumItems);
}

TEST(VecU64, PushDoublesFromFourAndAlsoGrowsAnEmptyRecord) {
  VEC_U64 v;
  ASSERT_EQ(VEC_InitU64(&v, 0), 0);
  EXPECT_EQ(v.Capacity, 4u);
  for (U64 i = 1; i <= 5; i++)
    VEC_PushU64(&v, i * 11);
  EXPECT_EQ(v.Capacity, 8u);
  EXPECT_EQ(Items(v), (std::vector<U64>{11, 22, 33, 44, 55}));
  VEC_FreeU64(&v);

  VEC_U64 Zero = {}; // a record set to zero has no slots yet
  // Doubling a capacity of 0 would leave it at 0, so the first push has to jump to 4 slots.
  VEC_PushU64(&Zero, 7);
  EXPECT_EQ(Zero.Capacity, 4u);
  EXPECT_EQ(Items(Zero), (std::vector<U64>{7}));
  VEC_FreeU64(&Zero);
  VEC_PushU64(nullptr, 1);
}

TEST(VecU64, RemoveHalvesAtAQuarterAndZeroesTheFreedSlot) {
  VEC_U64 v;
  ASSERT_EQ(VEC_InitU64(&v, 0), 0);
  for (U64 i = 1; i <= 5; i++)
    VEC_PushU64(&v, i);
  struct ROW {
    U64 Value;    // item removed from the front
    U64 Capacity; // capacity afterwards
  };
  // Five items start in 8 slots. The third removal leaves 2 items, a quarter of 8, so the capacity
  // drops to 4; the fourth leaves 1, a quarter of 4, giving 2. It stays at 2 from there, and the
  // sixth removal finds the vector empty and returns 0.
  const ROW aRows[] = {{1, 8}, {2, 8}, {3, 4}, {4, 2}, {5, 2}, {0, 2}};
  for (const ROW& Row : aRows) {
    EXPECT_EQ(VEC_RemoveU64(&v, 0), Row.Value);
    EXPECT_EQ(v.Capacity, Row.Capacity) << "after removing " << Row.Value;
    // In a full vector the slot after the last item lies outside the array and must not be read.
    if (v.NumItems < v.Capacity) {
      EXPECT_EQ(v.paItems[v.NumItems], 0u);
    }
  }
  VEC_PushU64(&v, 9);
  VEC_PushU64(&v, 10);
  EXPECT_EQ(VEC_RemoveU64(&v, 2), 0u); // out of range
  EXPECT_EQ(VEC_RemoveU64(&v, 1), 10u);
  EXPECT_EQ(Items(v), (std::vector<U64>{9}));
  VEC_FreeU64(&v);
}

TEST(VecU64, Insert) {
  struct ROW {
    std::vector<U64> Before;
    U64 Index;
    I32 Result;
    std::vector<U64> After; // 77 inserted
  };
  const ROW aRows[] = {
      {{}, 5, 0, {77}}, // an empty vector appends, whatever the index
      {{1, 2, 3}, 0, 0, {77, 1, 2, 3}},
      {{1, 2, 3}, 1, 0, {1, 77, 2, 3}},
      {{1, 2, 3}, 3, 0, {1, 2, 3, 77}},
      {{1, 2, 3}, 4, -1, {1, 2, 3}},
      {{1, 2, 3, 4}, 2, 0, {1, 2, 77, 3, 4}}, // full: grows by one slot
  };
  for (const ROW& Row : aRows) {
    VEC_U64 v;
    ASSERT_EQ(VEC_InitU64(&v, 0), 0);
    for (U64 x : Row.Before)
      VEC_PushU64(&v, x);
    EXPECT_EQ(VEC_InsertU64(&v, Row.Index, 77), Row.Result) << "index " << Row.Index;
    EXPECT_EQ(Items(v), Row.After) << "index " << Row.Index;
    EXPECT_GE(v.Capacity, v.NumItems);
    VEC_FreeU64(&v);
  }
}

TEST(VecPtr, PushRemovePrepend) {
  int a[6];
  VEC_PTR v;
  ASSERT_EQ(VEC_InitPtr(&v, nullptr, nullptr), 0);
  for (int i = 0; i < 5; i++)
    VEC_PushPtr(&v, &a[i]);
  EXPECT_EQ(v.Capacity, 8u);
  EXPECT_EQ(VEC_RemovePtr(&v, 1), &a[1]);
  EXPECT_EQ(v.papItems[4], nullptr); // the last slot is cleared
  EXPECT_EQ(VEC_RemovePtr(&v, 4), nullptr);
  EXPECT_EQ(VEC_RemovePtr(&v, -1), nullptr);
  EXPECT_EQ(v.Capacity, 8u);
  EXPECT_EQ(Items(v), (std::vector<void*>{&a[0], &a[2], &a[3], &a[4]}));

  // 4 items + 4 reaches the capacity of 8: max(2 x 4, 4 + 4) = 8 is kept; 8 + 5 needs 13.
  void* apFront[5] = {&a[5], &a[4], &a[3], &a[2], &a[1]};
  ASSERT_EQ(VEC_PrependPtrs(&v, 4, apFront), 0);
  EXPECT_EQ(v.Capacity, 8u);
  ASSERT_EQ(VEC_PrependPtrs(&v, 5, apFront), 0);
  EXPECT_EQ(v.Capacity, 16u); // 2 x 8 beats 8 + 5
  EXPECT_EQ(v.NumItems, 13);
  EXPECT_EQ(v.papItems[0], &a[5]);
  EXPECT_EQ(v.papItems[4], &a[1]);
  EXPECT_EQ(v.papItems[5], &a[5]);
  EXPECT_EQ(v.papItems[12], &a[4]);
  EXPECT_EQ(VEC_PrependPtrs(&v, 1, nullptr), -1);
  // After both prepends a[2] sits at indexes 3, 8 and 10.
  EXPECT_EQ(VEC_FindPtr(&v, &a[2]), 3); // first item that is the pointer
  EXPECT_EQ(VEC_FindPtr(&v, &v), -1);
  VEC_FreePtr(&v);
  VEC_PushPtr(nullptr, &a[0]);
  EXPECT_EQ(VEC_ResizePtr(nullptr, 4), -1);
}

const void* _pLastBelow;

int _CompareInt(const void* pKey, const void* pSlot) {
  int Key = *(const int*)pKey;
  // The key points straight at an int, but a slot holds a pointer to one, hence the second
  // dereference.
  int Item = **(const int* const*)pSlot;
  if (Key < Item) return -1;
  if (Key == Item) return 0;
  // A binary search moves right after each smaller item, so the last slot recorded is the greatest
  // item below the key.
  _pLastBelow = pSlot;
  return 1;
}

TEST(VecPtr, FindInASortedVectorFallsBackToTheGreatestItemBelow) {
  int aValues[] = {10, 20, 30, 40, 50};
  VEC_PTR v;
  ASSERT_EQ(VEC_InitPtr(&v, _CompareInt, &_pLastBelow), 0);
  int Key = 15;
  EXPECT_EQ(VEC_FindPtr(&v, &Key), -1); // empty
  // The loop variable must be a reference: the vector keeps its address, and a copy would be gone
  // after the loop.
  for (int& x : aValues)
    VEC_PushPtr(&v, &x);
  struct ROW {
    int Key;
    I64 Index;
  };
  // Key 25 is absent and falls back to 20 at index 1; 5 has nothing below it and gives -1.
  const ROW aRows[] = {{5, -1}, {10, 0}, {15, 0}, {25, 1}, {30, 2}, {49, 3}, {50, 4}, {99, 4}};
  for (const ROW& Row : aRows)
    EXPECT_EQ(VEC_FindPtr(&v, &Row.Key), Row.Index) << Row.Key;
  VEC_FreePtr(&v);
}

} // namespace
