// GRAPHEDEXPR: the "GraphedExpression" lines of a project's per-user file, one sampled
// expression each with its display format, memory zone and curve colour. Items are separated
// by ", "; an item is split at its first "=" and items at "," outside double quotes, so every
// text the writer quotes reads back whole.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "core/types.h"

class CUserFile;

// One parsed "GraphedExpression" line.
struct GRAPHED_EXPR {
  I32 Reserved = 0;      // not used
  I32 DisplayFormat = 0; // 0 none; -1 a text that is neither a constant name nor a number
  QString Expression;    // the expression text
  QString MemoryZone;    // empty: none
  QColor Color;          // invalid: the palette colour
};

// The constant name a display format is written as (binary, char, decimal, hexadecimal);
// empty for any other value.
QString GRAPHEDEXPR_FormatName(I32 Format);
// The line of a record: the quoted expression, the format by name when it has one, the quoted
// zone when set, the colour as "#rrggbb" when valid.
QString GRAPHEDEXPR_MakeLine(const GRAPHED_EXPR& Rec);
// The records of every line that starts with "GraphedExpression=", in file order. Unknown
// keys are ignored.
QList<GRAPHED_EXPR> GRAPHEDEXPR_ParseLines(const CUserFile& File);
