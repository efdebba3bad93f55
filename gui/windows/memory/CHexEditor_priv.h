// Internals of CHexEditor that its source files and the white-box tests share: the state all
// editors share (one target, one display thread).
#pragma once

#include <QScrollBar>

#include "gui/windows/memory/CHexEditor.h"

// One entry of the mark table painting fills.
struct HEXEDIT_MARK {
  U64 Addr; // marked address
  U8 Age;   // its change-mark age
};

struct HEXEDIT_SHARED {
  U32 AddrWidth = 4;                          // bytes per address: 1, 2, 4 or 8
  U64 MaxAddr = 0xFFFFFFFFull;                // highest address of that width
  U8 abPageData[HEXEDIT_PAGE_SIZE];           // one line's bytes while painting; starts zero
  U8 abPageStatus[HEXEDIT_PAGE_SIZE];         // their states; starts 3 (not cached)
  char acLineText[HEXEDIT_LINE_TEXT_SIZE];    // one line's text while painting
  HEXEDIT_MARK aMarkTable[HEXEDIT_MAX_MARKS]; // marks of the lines being painted
  int NumMarks = 0;                           // used entries of aMarkTable
  char acTitleText[HEXEDIT_TITLE_SIZE];       // the window title while it is formatted
  QScrollBar* pWheelHelper = nullptr;         // hidden scroll bar that turns wheel steps into lines
};

// The shared state, made on first use.
HEXEDIT_SHARED& _HexShared();
