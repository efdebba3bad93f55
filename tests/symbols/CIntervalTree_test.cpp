// The centred interval tree: split rules, point and range queries, copies.
#include <gtest/gtest.h>

#include "symbols/CIntervalTree.h"

namespace {

typedef std::vector<CIntervalTree::Interval> INTERVALS;

// n functions of 16 bytes, 32 bytes apart from 0x1000, handles 1 to n; given out of order.
INTERVALS _Disjoint(U64 n) {
  INTERVALS v;
  for (U64 i = n; i-- > 0;)
    v.push_back({0x1000 + 32 * i, 0x1000 + 32 * i + 15, i + 1});
  return v;
}

CIntervalTree _Built(INTERVALS v) {
  CIntervalTree Tree;
  Tree.Build(v, 16, 64, 0, 0, 512);
  return Tree;
}

std::vector<U64> _HandlesAt(const CIntervalTree& Tree, U64 Start, U64 Stop) {
  INTERVALS Found;
  Tree.FindOverlapping(Start, Stop, Found);
  std::vector<U64> Handles;
  for (const auto& i : Found)
    Handles.push_back(i.Handle);
  return Handles;
}

// Every interval of a split node contains its centre; left ends before, right starts after.
void _CheckInvariants(const CIntervalTree* p) {
  if (p == nullptr) return;
  if (p->Left() == nullptr && p->Right() == nullptr) return;
  for (const auto& i : p->Intervals()) {
    EXPECT_LE(i.Start, p->Centre());
    EXPECT_GE(i.End, p->Centre());
  }
  std::vector<const CIntervalTree*> Stack = {p->Left()};
  while (!Stack.empty()) {
    const CIntervalTree* q = Stack.back();
    Stack.pop_back();
    if (q == nullptr) continue;
    for (const auto& i : q->Intervals())
      EXPECT_LT(i.End, p->Centre());
    Stack.push_back(q->Left());
    Stack.push_back(q->Right());
  }
  _CheckInvariants(p->Left());
  _CheckInvariants(p->Right());
}

} // namespace

TEST(CIntervalTreeTest, HundredDisjointFunctionsSplitAtTheMiddleStart) {
  const CIntervalTree Tree = _Built(_Disjoint(100));
  EXPECT_EQ(Tree.Centre(), 0x1000u + 32 * 50); // start of the 51st function
  _CheckInvariants(&Tree);
  EXPECT_EQ(_HandlesAt(Tree, 0x1000 + 32 * 9 + 4, 0x1000 + 32 * 9 + 4), std::vector<U64>{10});
  for (U64 i = 0; i < 100; i++) {
    const U64 Start = 0x1000 + 32 * i;
    EXPECT_EQ(_HandlesAt(Tree, Start, Start), std::vector<U64>{i + 1});
    EXPECT_EQ(_HandlesAt(Tree, Start + 15, Start + 15), std::vector<U64>{i + 1}) << "end included";
    EXPECT_TRUE(_HandlesAt(Tree, Start + 16, Start + 16).empty()) << "one beyond the end";
  }
  EXPECT_EQ(_HandlesAt(Tree, 0x1000 + 32 * 3 + 20, 0x1000 + 32 * 5), (std::vector<U64>{5, 6}));
}

TEST(CIntervalTreeTest, FewIntervalsMakeOneLeafThatIsScannedWhole) {
  const CIntervalTree Tree = _Built(_Disjoint(63));
  EXPECT_EQ(Tree.Left(), nullptr);
  EXPECT_EQ(Tree.Right(), nullptr);
  ASSERT_EQ(Tree.Intervals().size(), 63u);
  for (size_t i = 1; i < Tree.Intervals().size(); i++)
    EXPECT_LT(Tree.Intervals()[i - 1].Start, Tree.Intervals()[i].Start);
  EXPECT_EQ(_HandlesAt(Tree, 0x1000 + 32 * 62, 0x1000 + 32 * 62), std::vector<U64>{63});
  EXPECT_TRUE(_HandlesAt(_Built({}), 0, ~0ull).empty());
}

TEST(CIntervalTreeTest, NestedIntervalsComeOuterFirstAndOneByteIntervalsAreFound) {
  INTERVALS v = _Disjoint(200);
  v.push_back({0x1000 + 32 * 100, 0x1000 + 32 * 100 + 31, 1000});      // encloses function 101
  v.push_back({0x1000 + 32 * 100 + 4, 0x1000 + 32 * 100 + 6, 1001});   // inlined into it
  v.push_back({0x1000 + 32 * 100 + 20, 0x1000 + 32 * 100 + 20, 1002}); // one byte
  const CIntervalTree Tree = _Built(v);
  _CheckInvariants(&Tree);
  const U64 Base = 0x1000 + 32 * 100;
  std::vector<U64> At5 = _HandlesAt(Tree, Base + 5, Base + 5);
  ASSERT_EQ(At5.size(), 3u);
  EXPECT_EQ(std::count(At5.begin(), At5.end(), 1001), 1);
  EXPECT_EQ(_HandlesAt(Tree, Base + 20, Base + 20), (std::vector<U64>{1000, 1002}));
}

// Nested inlined instances that begin at one address (the outer one longer): whatever order
// they are given in, the query lists them outer first, so the last one is the innermost; equal
// intervals come by handle. In a leaf and in a split tree alike.
TEST(CIntervalTreeTest, IntervalsOfOneStartComeLongerFirstWhateverTheInputOrder) {
  const U64 Base = 0x1000 + 32 * 100;
  const INTERVALS Nest = {
      {Base, Base + 31, 7}, {Base, Base + 15, 9}, {Base, Base + 15, 8}, {Base, Base + 3, 5}};
  for (U64 n : {0, 200}) {
    INTERVALS v = _Disjoint(n);
    v.insert(v.end(), Nest.rbegin(), Nest.rend());
    INTERVALS w = _Disjoint(n);
    w.insert(w.end(), Nest.begin(), Nest.end());
    for (const INTERVALS& Input : {v, w}) {
      const CIntervalTree Tree = _Built(Input);
      std::vector<U64> At = _HandlesAt(Tree, Base + 2, Base + 2);
      if (n != 0) At.erase(std::find(At.begin(), At.end(), 101)); // the function of _Disjoint
      EXPECT_EQ(At, (std::vector<U64>{7, 8, 9, 5})) << "n " << n;
    }
  }
}

TEST(CIntervalTreeTest, DepthOneKeepsEverythingInTheRoot) {
  INTERVALS v = _Disjoint(1000);
  CIntervalTree Tree;
  Tree.Build(v, 1, 64, 0, 0, 512);
  EXPECT_EQ(Tree.Left(), nullptr);
  EXPECT_EQ(Tree.Intervals().size(), 1000u);
}

TEST(CIntervalTreeTest, CopiesAreDeepAndOutliveTheSource) {
  auto pSource = std::make_unique<CIntervalTree>(_Built(_Disjoint(300)));
  CIntervalTree Copy(*pSource);
  CIntervalTree Assigned = _Built(_Disjoint(5));
  Assigned = *pSource;
  pSource.reset();
  for (U64 i = 0; i < 300; i += 37) {
    EXPECT_EQ(_HandlesAt(Copy, 0x1000 + 32 * i, 0x1000 + 32 * i), std::vector<U64>{i + 1});
    EXPECT_EQ(_HandlesAt(Assigned, 0x1000 + 32 * i, 0x1000 + 32 * i), std::vector<U64>{i + 1});
  }
  Assigned = _Built(_Disjoint(3)); // the deep subtrees of the earlier copy go
  EXPECT_EQ(Assigned.Left(), nullptr);
  EXPECT_EQ(_HandlesAt(Assigned, 0x1000, ~0ull), (std::vector<U64>{1, 2, 3}));
}
