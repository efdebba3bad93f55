// Internals of CHexEditor that its source files and the white-box tests share: the state all
// editors share (one target, one display thread).
#pragma once

#include <QScrollBar>
#include <QString>

#include "gui/windows/memory/CHexEditor.h"

// One change-marked cell of the line being painted.
struct HEXEDIT_MARK {
  int Column;     // first text column
  int Width;      // columns: 2 x BytesPerItem in the hex area, 1 in the character column
  U32 Color;      // ARGB text colour
  U32 Background; // ARGB background colour
};

struct HEXEDIT_SHARED {
  U32 AddrWidth = 4;                          // bytes per address: 1, 2, 4 or 8
  U64 MaxAddr = 0xFFFFFFFFull;                // highest address of that width
  U8 abPageData[HEXEDIT_PAGE_SIZE];           // one line's bytes while painting; starts zero
  U8 abPageStatus[HEXEDIT_PAGE_SIZE];         // their states; starts 3 (not cached)
  char acLineText[HEXEDIT_LINE_TEXT_SIZE];    // one line's text while painting (Latin-1)
  QString LineString;                         // acLineText widened for drawing; keeps its capacity
  HEXEDIT_MARK aMarkTable[HEXEDIT_MAX_MARKS]; // marks of the lines being painted
  int NumMarks = 0;                           // used entries of aMarkTable
  char acTitleText[HEXEDIT_TITLE_SIZE];       // the window title while it is formatted
  QScrollBar* pWheelHelper = nullptr;         // hidden scroll bar that turns wheel steps into lines
};

// The shared state, made on first use.
HEXEDIT_SHARED& _HexShared();
