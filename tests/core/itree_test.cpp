// Interval tree: the stored shape, the AVL invariants after every insertion and the queries
// against a brute-force reference.

#include "core/itree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

typedef std::pair<U64, U64> IV; // start, end
typedef std::vector<IV> IVS;

class Itree : public ::testing::Test {
protected:
  void TearDown() override {
    ITREE_FreeNode(m_Tree.pRoot);
    ITREE_EmptyList(&m_Results);
  }

  void Insert(U64 Start, U64 End) { ASSERT_EQ(ITREE_Insert(&m_Tree, Start, End), 0); }

  IVS Query(U64 Start, U64 End) {
    ITREE_EmptyList(&m_Results);
    EXPECT_EQ(ITREE_Query(m_Tree.pRoot, Start, End, &m_Results), 0);
    IVS Out;
    for (U64 i = 0; i < m_Results.NumItems; i++) {
      EXPECT_EQ(m_Results.paItems[i].Tag, 1u);
      Out.push_back({m_Results.paItems[i].Start, m_Results.paItems[i].End});
    }
    return Out;
  }

  ITREE m_Tree = {};
  ITREE_LIST m_Results = {};
};

// Checks the invariants of a subtree whose starts lie strictly between Lo and Hi (all ones
// meaning no bound) and returns its height.
int CheckSubtree(const ITREE_NODE* p, const U64* pLo, const U64* pHi, U64* pNumIntervals) {
  if (!p) return 0;
  const U64 Start = p->Interval.Start;
  if (pLo) {
    EXPECT_GT(Start, *pLo);
  }
  if (pHi) {
    EXPECT_LT(Start, *pHi);
  }
  int hLeft = CheckSubtree(p->pLeft, pLo, &Start, pNumIntervals);
  int hRight = CheckSubtree(p->pRight, &Start, pHi, pNumIntervals);
  EXPECT_EQ(p->Balance, hRight - hLeft) << "node " << Start;
  EXPECT_LE(std::abs(p->Balance), 1) << "node " << Start;
  U64 MaxEnd = p->Interval.End;
  if (p->pLeft) MaxEnd = std::max(MaxEnd, p->pLeft->MaxEnd);
  if (p->pRight) MaxEnd = std::max(MaxEnd, p->pRight->MaxEnd);
  EXPECT_EQ(p->MaxEnd, MaxEnd) << "node " << Start;
  U64 PrevEnd = p->Interval.End;
  *pNumIntervals += 1;
  for (U64 i = 0; p->pList && i < p->pList->NumItems; i++) {
    const ITREE_INTERVAL& Iv = p->pList->paItems[i];
    EXPECT_EQ(Iv.Start, Start);
    EXPECT_LE(Iv.End, PrevEnd) << "list of node " << Start << " not descending";
    PrevEnd = Iv.End;
    *pNumIntervals += 1;
  }
  return 1 + std::max(hLeft, hRight);
}

void CheckTree(const ITREE& Tree) {
  U64 Num = 0;
  CheckSubtree(Tree.pRoot, nullptr, nullptr, &Num);
  EXPECT_EQ(Num, Tree.NumIntervals);
}

TEST_F(Itree, EqualStartsShareANode) {
  Insert(10, 20);
  Insert(10, 20);
  EXPECT_EQ(m_Tree.NumIntervals, 1u);
  Insert(10, 30);
  EXPECT_EQ(m_Tree.NumIntervals, 2u);
  ASSERT_NE(m_Tree.pRoot, nullptr);
  EXPECT_EQ(m_Tree.pRoot->pLeft, nullptr);
  EXPECT_EQ(m_Tree.pRoot->pRight, nullptr);
  EXPECT_EQ(m_Tree.pRoot->Interval.End, 30u);
  EXPECT_EQ(m_Tree.pRoot->MaxEnd, 30u);
  EXPECT_EQ(Query(25, 25), (IVS{{10, 30}}));
  EXPECT_EQ(Query(15, 15), (IVS{{10, 30}, {10, 20}}));
  // Only the main interval is compared: a second [10, 20] goes into the list again.
  Insert(10, 20);
  EXPECT_EQ(m_Tree.NumIntervals, 3u);
  EXPECT_EQ(Query(0, 100), (IVS{{10, 30}, {10, 20}, {10, 20}}));
  CheckTree(m_Tree);
}

TEST_F(Itree, AscendingStartsRotate) {
  Insert(1, 1);
  Insert(2, 2);
  Insert(3, 3);
  ASSERT_NE(m_Tree.pRoot, nullptr);
  EXPECT_EQ(m_Tree.pRoot->Interval.Start, 2u);
  EXPECT_EQ(m_Tree.pRoot->Balance, 0);
  CheckTree(m_Tree);
}

// An interval in a left subtree that ends exactly where the query starts overlaps it.
TEST_F(Itree, IntervalEndingAtTheQueryStartIsFound) {
  Insert(2, 3);
  Insert(1, 5);
  Insert(3, 4);
  ASSERT_EQ(m_Tree.pRoot->Interval.Start, 2u);
  ASSERT_EQ(m_Tree.pRoot->pLeft->MaxEnd, 5u);
  EXPECT_EQ(Query(5, 5), (IVS{{1, 5}}));
  EXPECT_EQ(Query(4, 9), (IVS{{1, 5}, {3, 4}}));
  EXPECT_EQ(Query(0, 1), (IVS{{1, 5}}));
  EXPECT_EQ(Query(6, 100), IVS{});
}

TEST_F(Itree, NullArguments) {
  EXPECT_EQ(ITREE_Insert(nullptr, 1, 2), -1);
  EXPECT_EQ(Query(0, ~0ull), IVS{});
  Insert(1, 2);
  EXPECT_EQ(ITREE_Query(m_Tree.pRoot, 0, 10, nullptr), 0);
  EXPECT_EQ(Query(0, ~0ull), (IVS{{1, 2}}));
}

// Random intervals (many sharing starts and ends, some at the top of the address space)
// against a plain list: after every insertion the tree keeps its invariants, and every query
// returns exactly the stored intervals that overlap it, ascending by start, longest first.
TEST_F(Itree, RandomIntervalsMatchBruteForce) {
  struct ROW {
    U64 Seed, NumInsert, Span;
  };
  const ROW aRows[] = {{1, 400, 64}, {2, 1500, 4096}, {3, 600, ~0ull}};
  for (const ROW& Row : aRows) {
    std::mt19937_64 Rng(Row.Seed);
    auto Point = [&]() { return Row.Span == ~0ull ? Rng() : Rng() % Row.Span; };
    std::map<U64, std::vector<U64>> Stored; // start -> ends, the first one the largest
    IVS All;
    for (U64 n = 0; n < Row.NumInsert; n++) {
      U64 a = Point(), b = (Rng() % 4 == 0) ? a : Point();
      U64 Start = std::min(a, b), End = std::max(a, b);
      if (n % 7 == 3 && !All.empty()) { // repeat an earlier interval
        Start = All[Rng() % All.size()].first;
        End = All[Rng() % All.size()].second;
        if (End < Start) std::swap(Start, End);
      }
      Insert(Start, End);
      std::vector<U64>& Ends = Stored[Start];
      U64 Main = Ends.empty() ? 0 : *std::max_element(Ends.begin(), Ends.end());
      if (Ends.empty() || End != Main) {
        Ends.push_back(End);
        All.push_back({Start, End});
      }
      CheckTree(m_Tree);
      ASSERT_EQ(m_Tree.NumIntervals, All.size()) << "seed " << Row.Seed;
      if (HasFailure()) return;
    }
    for (int q = 0; q < 300; q++) {
      U64 a = Point(), b = (q % 5 == 0) ? a : Point();
      if (q % 11 == 0 && !All.empty()) a = b = All[Rng() % All.size()].second; // an end exactly
      U64 Start = std::min(a, b), End = std::max(a, b);
      IVS Expected;
      for (const IV& Iv : All)
        if (Iv.second >= Start && End >= Iv.first) Expected.push_back(Iv);
      std::sort(Expected.begin(), Expected.end(), [](const IV& x, const IV& y) {
        return x.first != y.first ? x.first < y.first : x.second > y.second;
      });
      ASSERT_EQ(Query(Start, End), Expected)
          << "seed " << Row.Seed << " query " << Start << ", " << End;
    }
    ITREE_FreeNode(m_Tree.pRoot);
    m_Tree = ITREE{};
  }
}

} // namespace
