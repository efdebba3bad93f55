// Interval tree: AVL insertion with per-node lists of equal starts, and the pruned query.

#include "core/itree.h"

#include <cstdlib>
#include <cstring>

namespace {

enum InsertResult {
  INSERT_NO_MEMORY = -1, // nothing stored
  INSERT_SAME = 0,       // identical to the main interval of its node, not stored
  INSERT_STORED = 1,
};

U64 _Max(U64 a, U64 b) {
  return a > b ? a : b;
}

void _UpdateMaxEnd(ITREE_NODE* p) {
  U64 MaxEnd = p->Interval.End;
  if (p->pLeft) MaxEnd = _Max(MaxEnd, p->pLeft->MaxEnd);
  if (p->pRight) MaxEnd = _Max(MaxEnd, p->pRight->MaxEnd);
  p->MaxEnd = MaxEnd;
}

//
// Lists
//

// Inserts the interval before item Index; capacity doubles (4 when it was 0) whenever the
// list would reach it. -1 when the block cannot grow.
I32 _ListInsert(ITREE_LIST* pList, U64 Index, const ITREE_INTERVAL& Iv) {
  if (pList->NumItems + 1 >= pList->Capacity) {
    U64 Capacity = pList->Capacity ? pList->Capacity * 2 : 4;
    if (Capacity > SIZE_MAX / sizeof(ITREE_INTERVAL)) return -1;
    void* p = realloc(pList->paItems, (size_t)Capacity * sizeof(ITREE_INTERVAL));
    if (!p) return -1;
    pList->paItems = (ITREE_INTERVAL*)p;
    pList->Capacity = Capacity;
  }
  ITREE_INTERVAL* pAt = pList->paItems + Index;
  memmove(pAt + 1, pAt, (size_t)(pList->NumItems - Index) * sizeof(ITREE_INTERVAL));
  *pAt = Iv;
  pList->NumItems++;
  return 0;
}

I32 _ListAppend(ITREE_LIST* pList, const ITREE_INTERVAL& Iv) {
  return _ListInsert(pList, pList->NumItems, Iv);
}

//
// Insertion
//

// Adds an interval of the node's Start: a longer one becomes the main interval and the old
// main one goes to the front of the list; else it goes before the first entry whose End is
// not above its own.
InsertResult _JoinNode(ITREE_NODE* p, const ITREE_INTERVAL& Iv) {
  const ITREE_INTERVAL& Main = p->Interval;
  if (Iv.End == Main.End && Iv.Tag == Main.Tag) return INSERT_SAME;
  if (!p->pList) p->pList = (ITREE_LIST*)calloc(1, sizeof(ITREE_LIST));
  if (!p->pList) return INSERT_NO_MEMORY;
  ITREE_LIST* pList = p->pList;
  if (Iv.End > Main.End) {
    if (_ListInsert(pList, 0, Main) < 0) return INSERT_NO_MEMORY;
    p->Interval = Iv;
  } else {
    U64 i = 0;
    while (i < pList->NumItems && pList->paItems[i].End > Iv.End)
      i++;
    if (_ListInsert(pList, i, Iv) < 0) return INSERT_NO_MEMORY;
  }
  _UpdateMaxEnd(p);
  return INSERT_STORED;
}

// The child on side Dir (-1 left, 1 right).
ITREE_NODE*& _Child(ITREE_NODE* p, int Dir) {
  return Dir < 0 ? p->pLeft : p->pRight;
}

// Rotates the child on side Dir up above the node (a right rotation for the left child) and
// returns it. MaxEnd is recomputed for the node that moves down, then for the one that moves up.
ITREE_NODE* _Lift(ITREE_NODE* p, int Dir) {
  ITREE_NODE* pUp = _Child(p, Dir);
  _Child(p, Dir) = _Child(pUp, -Dir);
  _Child(pUp, -Dir) = p;
  _UpdateMaxEnd(p);
  _UpdateMaxEnd(pUp);
  return pUp;
}

// Side Dir of the node has become two levels higher; returns the subtree's new root. A child
// leaning the same way takes a single rotation, one leaning the other way a double one.
ITREE_NODE* _Rebalance(ITREE_NODE* p, int Dir) {
  ITREE_NODE* pChild = _Child(p, Dir);
  if (pChild->Balance == Dir) {
    ITREE_NODE* pRoot = _Lift(p, Dir);
    p->Balance = 0;
    pRoot->Balance = 0;
    return pRoot;
  }
  int c = _Child(pChild, -Dir)->Balance; // of the grandchild that becomes the root
  _Child(p, Dir) = _Lift(pChild, -Dir);
  ITREE_NODE* pRoot = _Lift(p, Dir);
  pRoot->Balance = 0;
  pRoot->pLeft->Balance = (c == 1) ? -1 : 0;
  pRoot->pRight->Balance = (c == -1) ? 1 : 0;
  return pRoot;
}

// A subtree on side Dir (-1 left, 1 right) grew by one level: adjusts the balance and
// rebalances when needed. Returns true when the node's own subtree grew.
bool _SideGrew(ITREE_NODE** ppNode, int Dir) {
  ITREE_NODE* p = *ppNode;
  if (p->Balance == -Dir) {
    p->Balance = 0;
    return false;
  }
  if (p->Balance == 0) {
    p->Balance = Dir;
    return true;
  }
  *ppNode = _Rebalance(p, Dir);
  return false;
}

InsertResult _InsertNode(ITREE_NODE** ppNode, const ITREE_INTERVAL& Iv, bool* pGrew) {
  ITREE_NODE* p = *ppNode;
  *pGrew = false;
  if (!p) {
    p = (ITREE_NODE*)calloc(1, sizeof(ITREE_NODE));
    if (!p) return INSERT_NO_MEMORY;
    p->Interval = Iv;
    p->MaxEnd = Iv.End;
    *ppNode = p;
    *pGrew = true;
    return INSERT_STORED;
  }
  if (Iv.Start == p->Interval.Start) return _JoinNode(p, Iv);
  int Dir = (Iv.Start < p->Interval.Start) ? -1 : 1;
  bool ChildGrew;
  InsertResult r = _InsertNode(Dir < 0 ? &p->pLeft : &p->pRight, Iv, &ChildGrew);
  if (ChildGrew) *pGrew = _SideGrew(ppNode, Dir);
  _UpdateMaxEnd(*ppNode);
  return r;
}

} // namespace

I32 ITREE_Insert(ITREE* pTree, U64 Start, U64 End) {
  if (!pTree) return -1;
  bool Grew;
  InsertResult r = _InsertNode(&pTree->pRoot, ITREE_INTERVAL{Start, End, 1}, &Grew);
  if (r == INSERT_NO_MEMORY) return -1;
  if (r == INSERT_STORED) pTree->NumIntervals++;
  return 0;
}

// In order, pruned: the left subtree only when it can reach Start (an interval ending exactly
// at Start overlaps), the right one only when its starts can lie at or below End.
I32 ITREE_Query(const ITREE_NODE* pNode, U64 Start, U64 End, ITREE_LIST* pResults) {
  if (!pNode || !pResults) return 0;
  if (pNode->pLeft && Start <= pNode->pLeft->MaxEnd) {
    if (ITREE_Query(pNode->pLeft, Start, End, pResults) < 0) return -1;
  }
  const ITREE_INTERVAL& Main = pNode->Interval;
  if (Main.End >= Start && End >= Main.Start) {
    if (_ListAppend(pResults, Main) < 0) return -1;
    const ITREE_LIST* pList = pNode->pList;
    for (U64 i = 0; pList && i < pList->NumItems; i++) {
      const ITREE_INTERVAL& Iv = pList->paItems[i];
      if (Iv.End < Start || End < Iv.Start) break;
      if (_ListAppend(pResults, Iv) < 0) return -1;
    }
  }
  if (pNode->pRight && Main.Start < End) return ITREE_Query(pNode->pRight, Start, End, pResults);
  return 0;
}

void ITREE_FreeNode(ITREE_NODE* pNode) {
  if (!pNode) return;
  ITREE_FreeNode(pNode->pLeft);
  ITREE_FreeNode(pNode->pRight);
  if (pNode->pList) {
    ITREE_EmptyList(pNode->pList);
    free(pNode->pList);
  }
  free(pNode);
}

void ITREE_EmptyList(ITREE_LIST* pList) {
  if (!pList) return;
  free(pList->paItems);
  pList->paItems = nullptr;
  pList->NumItems = 0;
  pList->Capacity = 0;
}
