// The layout line of a table header: which columns are visible in which order, their widths
// and the sort indicator, as the per-user file stores it:
//   TableHeader="Key", SortCol="Name"|None, SortOrder="ASCENDING"|"DESCENDING",
//   VisibleCols=["Name";"Value"], ColWidths=[120;80]   (a trailing "//" or "$$" comment)
// The reader needs no widgets: it sees the columns as their names.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/types.h"

enum { TABLE_HEADER_MAX_COLUMNS = 32 }; // columns that take part in a saved layout

// A layout read from a line, applied by the header.
struct TABLE_HEADER_LAYOUT {
  I32 TableHash;                          // hash of the table key
  I32 SortColumn;                         // logical sort column, -1 none
  I32 SortOrder;                          // 0 ascending, 1 descending
  I32 NumVisible;                         // entries of aVisible
  I32 aVisible[TABLE_HEADER_MAX_COLUMNS]; // logical indexes in display order
  I32 aWidth[TABLE_HEADER_MAX_COLUMNS];   // widths of the visible columns, 0 none
};

// The columns a line is read against.
struct TABLE_LAYOUT_COLUMNS {
  QString TableKey;         // the header's table key; a line of another table is refused
  QStringList asName;       // column names by logical index
  QList<bool> Available;    // by logical index; missing entries are available
  bool StoreVisibleColumns; // false: every column counts as visible, in logical order
};

// Reads a line. A line of another table (or none) leaves *pLayout alone and answers false;
// else *pLayout is the layout read, answering true, or all zero when the line names no
// visible column of the table, answering false.
bool TABLELAYOUT_ParseLine(const QString& Line, const TABLE_LAYOUT_COLUMNS& Columns,
                           TABLE_HEADER_LAYOUT* pLayout);
// A line of the table Key: SortName null for no sort column; visible column names and widths
// in display order.
QString TABLELAYOUT_FormatLine(const QString& Key, const QString& SortName, bool Ascending,
                               const QStringList& asVisible, const QList<int>& Widths);
// Whether a layout names at least one visible column and only columns below NumColumns.
bool TABLELAYOUT_IsValid(const TABLE_HEADER_LAYOUT& Layout, int NumColumns);
