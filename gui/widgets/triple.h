// TRIPLE: a position of three numbers shared by the instruction trace view and the find
// results. In the trace view: a display row, a line within it and a character column. A find
// result of a text search uses the same three for a file number, a line and a column.
#pragma once

#include <QMetaType>

#include "core/types.h"

// All -1 is the null position.
struct TRIPLE {
  I32 Row = -1;  // trace: global row; text result: file number. -1 none
  I32 Inst = -1; // trace: line within the row (0 the newest instruction, -1 the header line);
                 // text result: source line
  I32 Col = -1;  // character column
  bool IsNull() const { return Row == -1 && Inst == -1 && Col == -1; }
  bool operator==(const TRIPLE& o) const { return Row == o.Row && Inst == o.Inst && Col == o.Col; }
  bool operator!=(const TRIPLE& o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(TRIPLE)
