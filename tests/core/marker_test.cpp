// Searches of the marker list.

#include "core/marker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks both marker searches against expected list indexes. Each test loads the module's shared
// list through Fill, which also picks signed or unsigned order, and TearDown frees it so no values
// reach the next test.
class MarkerTest : public ::testing::Test {
protected:
  void Fill(U8 IsSigned, const std::vector<I64>& Values) {
    VEC_U64* p = MARKER_GetList();
    // Tests refill the list several times, so the former contents go first.
    VEC_FreeU64(p);
    ASSERT_EQ(VEC_InitU64(p, IsSigned), 0);
    for (I64 x : Values)
      VEC_PushU64(p, (U64)x);
  }
  void TearDown() override { VEC_FreeU64(MARKER_GetList()); }
};

struct ROW {
  I64 Value;
  // Index of the last value not above Value, or -1: with {10, 20, 30}, 15 gives 0 and 5 gives -1.
  I64 Prev; // MARKER_FindPrev
  I64 Find; // MARKER_Find
};

void CheckRows(const std::vector<ROW>& Rows) {
  for (const ROW& Row : Rows) {
    EXPECT_EQ(MARKER_FindPrev((U64)Row.Value, nullptr), Row.Prev) << Row.Value;
    EXPECT_EQ(MARKER_Find((U64)Row.Value), Row.Find) << Row.Value;
  }
}

TEST_F(MarkerTest, FindPrevAndFind) {
  Fill(0, {});
  CheckRows({{10, -1, -1}});
  Fill(0, {10, 20, 30});
  CheckRows(
      {{5, -1, -1}, {10, 0, 0}, {15, 0, -1}, {20, 1, 1}, {25, 1, -1}, {30, 2, 2}, {99, 2, -1}});
  Fill(0, {10, 20, 30, 40, 50, 60, 70, 80, 90});
  CheckRows({{9, -1, -1}, {11, 0, -1}, {45, 3, -1}, {89, 7, -1}, {90, 8, 8}, {91, 8, -1}});
}

TEST_F(MarkerTest, SignedAndUnsignedOrder) {
  Fill(1, {-5, 3}); // signed: -5 before 3
  CheckRows({{-6, -1, -1}, {-5, 0, 0}, {0, 0, -1}, {3, 1, 1}, {4, 1, -1}});
  Fill(0, {3, -5}); // unsigned: -5 is the largest value
  CheckRows({{2, -1, -1}, {3, 0, 0}, {4, 0, -1}, {-5, 1, 1}, {-1, 1, -1}});
}

const void** _ppCell;

// Signed order, recording into the module's cell.
int _CompareSigned(const void* pKey, const void* pItem) {
  I64 Key = *(const I64*)pKey;
  I64 Item = *(const I64*)pItem;
  if (Key < Item) return -1;
  // An exact hit leaves the cell untouched; only items below the key are recorded.
  if (Key == Item) return 0;
  *_ppCell = pItem;
  return 1;
}

TEST_F(MarkerTest, GivenComparatorOverridesTheListOrder) {
  _ppCell = MARKER_GetLastBelowCell();
  Fill(0, {-5, 3});
  // Unsigned, 0 is below both values; signed, it falls between -5 and 3, hence index 0.
  EXPECT_EQ(MARKER_FindPrev(0, _CompareSigned), 0);
  EXPECT_EQ(MARKER_FindPrev((U64)-6, _CompareSigned), -1);
}

} // namespace
