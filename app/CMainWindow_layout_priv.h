// The pure rules of the main window's layout restore: the order in which docks and tool bars
// are placed, and how many instances of a multi-instance kind a per-user file asks for.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A dock's configured placement, as its window's user settings give it.
struct LAYOUT_DOCK_PLACE {
  int Area;   // DOCK_AREA_* code; 0 not placed
  int X;      // column (docked) or left edge (floating)
  int Y;      // row (docked) or top edge (floating)
  int TabPos; // position within its tab group
};

// The indexes of the places of Area whose X and Y equal the given ones (-1: any), ordered by
// Y x 1000 + X x 100 + TabPos ascending; equal values in the reverse order of the list.
QList<int> LAYOUT_OrderDocksAt(const QList<LAYOUT_DOCK_PLACE>& Places, int Area, int X, int Y);

// Whether the dock of the index shares its line of the area with another dock (of the bottom
// row in another column, of a left or right column in another row; tabs of its own group do
// not count), so that its stored extent across the area (width below, height at a side) is
// part of the layout.
bool LAYOUT_SharesLine(const QList<LAYOUT_DOCK_PLACE>& Places, int Index);

// A tool bar's configured placement (CToolBar's configured values).
struct LAYOUT_BAR_PLACE {
  int Area; // 4 docked at the top, 22 floating, 0 not configured
  int X;    // position in its row
  int Y;    // row
};

// The indexes of the docked bars of Row (-1: any row), ordered by X then Y ascending; equal
// values in the reverse order of the list.
QList<int> LAYOUT_OrderToolBarsInRow(const QList<LAYOUT_BAR_PLACE>& Places, int Row);

// The number of distinct instance names of a kind ("OpenWindow" values of the form base
// name, a blank, a number from 1) that the lines name; "Memory Usage" does not count for
// "Memory". At most LAYOUT_MAX_INSTANCES.
enum : int { LAYOUT_MAX_INSTANCES = 64 };
int LAYOUT_CountInstanceLines(const QStringList& Lines, const QString& BaseName);

// Whether a docked area code is one Qt places docks in (left, right, top, bottom).
bool LAYOUT_IsDockArea(int Area);

// A debug window offered to the focus ring: the dock area (GetDockArea: 22 floating) and the
// key of its place (the frame's top edge in the left and right columns, its left edge else).
struct LAYOUT_FOCUS_PLACE {
  int Area; // 1 left, 2 right, 8 bottom; anything else joins the others
  int Key;  // edge in pixels
};

// The order in which F6 (Forward) or Shift+F6 visits the places, as indexes: forward down the
// left column, along the bottom row to the right, up the right column, then the others from
// left to right; backward the same ring reversed. Within a group equal keys come in reverse
// list order.
QList<int> LAYOUT_FocusRing(const QList<LAYOUT_FOCUS_PLACE>& Places, bool Forward);
