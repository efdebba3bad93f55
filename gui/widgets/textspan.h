// A coloured run of a text: shared by the item delegate's cells and the source editor's rows.
#pragma once

#include "core/types.h"

// A coloured run of a line or cell text.
struct TEXT_SPAN {
  I32 Start; // first character
  I32 Len;   // number of characters
  U32 Color; // QRgb
};
static_assert(sizeof(TEXT_SPAN) == 12, "12 bytes, shared with line and row records");
