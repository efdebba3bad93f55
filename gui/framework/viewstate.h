// The view state of a list or tree window kept across a refill of its contents: expanded
// items by item id (a hash of the item's path of key texts, so it survives a rebuild of the
// model), the current item by its path of rows, scroll positions, column widths and the sort
// indicator. CModelViewWindow keeps at most one such record (BackupState, RestoreState).
#pragma once

#include <QHash>
#include <QList>

#include "core/types.h"

// A saved view state; -1 in an int field means none.
struct VIEW_STATE {
  QHash<U32, bool> Expanded; // ids of items that were expanded (true)
  int HorizontalScroll = -1; // horizontal scroll-bar value
  int VerticalScroll = -1;   // vertical scroll-bar value
  QList<int> SectionSizes;   // header section sizes by logical column
  QList<int> CurrentPath;    // rows of the current item and its ancestors, top level first
  int CurrentColumn = -1;    // column of the current item
  int SortSection = -1;      // sort indicator section
  int SortAscending = -1;    // 1 ascending, 0 descending
};

enum : int {
  VIEW_STATE_MAX_DEPTH = 100, // levels of the tree walked by a backup or restore
};
