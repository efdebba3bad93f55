// ITREE_: an interval tree over closed 64-bit address intervals.
//
// An AVL tree ordered by interval start in which every node also keeps the largest end of its
// subtree, so that the intervals overlapping a query are found without visiting the whole
// tree. Intervals that share a start share a node: the one with the largest end is the node's
// main interval, the others sit in the node's list, ends descending. Both ends belong to an
// interval; all comparisons are unsigned. No locking.
#pragma once

#include "core/types.h"

struct ITREE_INTERVAL {
  U64 Start; // first address
  U64 End;   // last address
  U64 Tag;   // owner's value; 1 for intervals put by ITREE_Insert
};

// A growable list of intervals: a node's further intervals, or the results of a query.
struct ITREE_LIST {
  U64 NumItems;            // intervals held
  U64 Capacity;            // intervals the block has room for
  ITREE_INTERVAL* paItems; // the block, null while the capacity is 0
};

struct ITREE_NODE {
  int Balance;             // height of the right subtree minus that of the left: -1, 0 or 1
  U64 MaxEnd;              // largest End of the main interval and of the children's MaxEnd
  ITREE_INTERVAL Interval; // of all intervals with this Start, the one with the largest End
  ITREE_LIST* pList;       // further intervals with this Start, End descending; null if none
  ITREE_NODE* pLeft;       // subtree of smaller starts
  ITREE_NODE* pRight;      // subtree of larger starts
};

// The tree as a whole; its owner allocates it zero-filled.
struct ITREE {
  U64 NumIntervals;  // intervals stored; one identical to its node's main interval is not
  ITREE_NODE* pRoot; // null while empty
};

// Stores [Start, End] with Tag 1 unless it equals the main interval of its node. 0, or -1 for a
// null tree or when memory runs out (the interval is then not stored).
I32 ITREE_Insert(ITREE* pTree, U64 Start, U64 End);

// Appends every interval of the subtree that overlaps [Start, End] to the results, in
// ascending Start and, for one Start, End descending. 0 (also for a null node or list), or -1
// when the results cannot grow (they then hold what was found so far).
I32 ITREE_Query(const ITREE_NODE* pNode, U64 Start, U64 End, ITREE_LIST* pResults);

// Frees the subtree with its lists; the owner then sets pRoot to null and NumIntervals to 0.
void ITREE_FreeNode(ITREE_NODE* pNode);

// Frees the list's items and sets its count and capacity to 0.
void ITREE_EmptyList(ITREE_LIST* pList);
