// MARKER_: the sorted list of time references (markers) shared by the timeline and the
// instruction trace, and its searches.
//
// The list is one VEC_U64 in this module, sorted ascending; its IsSigned byte chooses whether
// the items compare as I64 or U64. Its users create it (capacity 4), change it and free it.
// GUI thread only.
#pragma once

#include "core/types.h"
#include "core/vec.h"

// The marker list.
VEC_U64* MARKER_GetList();

// The index of the greatest marker not above the value (an equal one if there is one), -1
// when there is none. A null comparator selects the list's own ordering by IsSigned; another
// comparator must record into the cell of MARKER_GetLastBelowCell.
I64 MARKER_FindPrev(U64 Value, VEC_COMPARE pfCompare);
// The index of the marker equal to the value, -1 if there is none.
I64 MARKER_Find(U64 Value);

// The cell where the marker comparators record the last item found below the key.
const void** MARKER_GetLastBelowCell();
