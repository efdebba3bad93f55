// The centred interval tree of the function ranges.
#include "symbols/CIntervalTree.h"

#include <algorithm>

namespace {

// By start; of intervals with one start the longer first, so that an interval nested in
// another comes after it, and the handle decides between equal intervals. Without the last two
// keys, the order of equal starts followed the order the intervals were given in.
bool _ByStart(const CIntervalTree::Interval& a, const CIntervalTree::Interval& b) {
  if (a.Start != b.Start) return a.Start < b.Start;
  if (a.End != b.End) return a.End > b.End;
  return a.Handle < b.Handle;
}

std::unique_ptr<CIntervalTree> _CopyOf(const std::unique_ptr<CIntervalTree>& p) {
  return p ? std::make_unique<CIntervalTree>(*p) : nullptr;
}

} // namespace

CIntervalTree::CIntervalTree(const CIntervalTree& Other)
    : m_Intervals(Other.m_Intervals), m_pLeft(_CopyOf(Other.m_pLeft)),
      m_pRight(_CopyOf(Other.m_pRight)), m_Centre(Other.m_Centre) {}

CIntervalTree& CIntervalTree::operator=(const CIntervalTree& Other) {
  if (this == &Other) return *this;
  m_Centre = Other.m_Centre;
  m_Intervals = Other.m_Intervals;
  m_pLeft = _CopyOf(Other.m_pLeft);
  m_pRight = _CopyOf(Other.m_pRight);
  return *this;
}

void CIntervalTree::Build(std::vector<Interval>& V, U64 Depth, U64 MinBucket, U64 Low, U64 High,
                          U64 MaxBucket) {
  m_Intervals.clear();
  m_pLeft.reset();
  m_pRight.reset();
  const size_t n = V.size();
  if (Depth <= 1 || (n < MinBucket && n < MaxBucket) || n == 0) {
    std::stable_sort(V.begin(), V.end(), _ByStart);
    m_Intervals = V;
    return;
  }
  if (Low == 0 && High == 0) {
    std::stable_sort(V.begin(), V.end(), _ByStart);
    Low = V.front().Start;
    for (const Interval& i : V)
      High = std::max(High, i.End);
  }
  m_Centre = V[n / 2].Start;
  // Counted first, so that each list is made at its size: the node's own list is kept for the
  // tree's life, and growing the others would copy them again and again.
  size_t NumLeft = 0, NumRight = 0;
  for (const Interval& i : V) {
    if (i.End < m_Centre) {
      NumLeft++;
    } else if (i.Start > m_Centre) {
      NumRight++;
    }
  }
  std::vector<Interval> LeftV, RightV;
  LeftV.reserve(NumLeft);
  RightV.reserve(NumRight);
  m_Intervals.reserve(n - NumLeft - NumRight);
  for (const Interval& i : V) {
    if (i.End < m_Centre) {
      LeftV.push_back(i);
    } else if (i.Start > m_Centre) {
      RightV.push_back(i);
    } else {
      m_Intervals.push_back(i);
    }
  }
  if (!LeftV.empty()) {
    m_pLeft = std::make_unique<CIntervalTree>();
    m_pLeft->Build(LeftV, Depth - 1, MinBucket, Low, m_Centre, 512);
  }
  if (!RightV.empty()) {
    m_pRight = std::make_unique<CIntervalTree>();
    m_pRight->Build(RightV, Depth - 1, MinBucket, m_Centre, High, 512);
  }
}

void CIntervalTree::FindOverlapping(U64 Start, U64 Stop, std::vector<Interval>& Out) const {
  for (const CIntervalTree* p = this; p != nullptr;) {
    if (!p->m_Intervals.empty() && p->m_Intervals.front().Start <= Stop) {
      for (const Interval& i : p->m_Intervals) {
        if (i.End >= Start && i.Start <= Stop) Out.push_back(i);
      }
    }
    if (p->m_pLeft && p->m_Centre >= Start) p->m_pLeft->FindOverlapping(Start, Stop, Out);
    p = (p->m_pRight && Stop >= p->m_Centre) ? p->m_pRight.get() : nullptr;
  }
}
