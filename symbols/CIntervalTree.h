// CIntervalTree: a centred interval tree over closed address intervals, built once from a
// vector and then only queried. The symbol database keeps the intervals of all functions and
// inlined instances in one, so that the functions around an address are found without a scan.
// No locking: it is used under the symbol-database mutex.
#pragma once

#include <memory>
#include <vector>

#include "core/types.h"

class CIntervalTree {
public:
  // One closed interval and the symbol it stands for.
  struct Interval {
    U64 Start;  // first address
    U64 End;    // last address (inclusive)
    U64 Handle; // the function or inlined instance
  };

  CIntervalTree() = default;
  CIntervalTree(const CIntervalTree& Other);
  CIntervalTree& operator=(const CIntervalTree& Other);
  CIntervalTree(CIntervalTree&&) = default;
  CIntervalTree& operator=(CIntervalTree&&) = default;
  ~CIntervalTree() = default;

  // Builds this node from the intervals (reordered in place). A node splits while Depth is not
  // 1 and it holds at least MinBucket or MaxBucket intervals; Low and High both 0 mean that the
  // vector is not sorted yet (the top call).
  void Build(std::vector<Interval>& Intervals, U64 Depth, U64 MinBucket, U64 Low, U64 High,
             U64 MaxBucket);

  // Appends every interval with End >= Start and Start <= Stop: per visited node (node, left
  // subtree, right subtree) its own overlapping intervals in start order, the longer of one
  // start first.
  void FindOverlapping(U64 Start, U64 Stop, std::vector<Interval>& Out) const;

  U64 Centre() const { return m_Centre; }
  const std::vector<Interval>& Intervals() const { return m_Intervals; }
  const CIntervalTree* Left() const { return m_pLeft.get(); }
  const CIntervalTree* Right() const { return m_pRight.get(); }

private:
  std::vector<Interval> m_Intervals;       // intervals with start <= centre <= end, by start
  std::unique_ptr<CIntervalTree> m_pLeft;  // intervals that end before the centre
  std::unique_ptr<CIntervalTree> m_pRight; // intervals that start after the centre
  U64 m_Centre = 0;                        // split address; not used in a leaf
};
