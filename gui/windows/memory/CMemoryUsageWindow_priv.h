// Internals of the memory usage window: its state, the world coordinates and the block lists.
#pragma once

#include <QAction>
#include <QFont>
#include <QHash>
#include <QString>
#include <QTransform>
#include <vector>

#include "core/types.h"
#include "script/action_table.h"
#include "symbols/memmap.h"

class CTimer;
class QScrollBar;
class QSlider;
class QWidget;

// The zoom slider's range and step; bytes per pixel = MEMUSAGE_SY0 x e^(15 v / top).
constexpr int MEMUSAGE_SLIDER_MAX = 2147483647;
constexpr int MEMUSAGE_SLIDER_STEP = 107374182;
constexpr double MEMUSAGE_SY0 = 0.01;
constexpr double MEMUSAGE_SLIDER_EXP = 15.0;
constexpr int MEMUSAGE_BAND = 14;       // pixels above and below the map area
constexpr int MEMUSAGE_SPACER = 25;     // pixels of a removed gap
constexpr int MEMUSAGE_GROUP_DIST = 10; // tiny entries closer than this many pixels group

// The command table entries the window runs or primes.
enum MEMUSAGE_CMD : int {
  MEMUSAGE_CMD_SHOW_DATA = ACTION_ID("Show.Data"),
  MEMUSAGE_CMD_SHOW_MEMORY_MAP = ACTION_ID("Show.MemoryMap"),
  MEMUSAGE_CMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  MEMUSAGE_CMD_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
  MEMUSAGE_CMD_SHOW_VALUE_SOURCE = ACTION_ID("Show.ValueSource"),
  MEMUSAGE_CMD_SHOW_VALUE_DISASSEMBLY = ACTION_ID("Show.ValueDisassembly"),
  MEMUSAGE_CMD_SHOW_VALUE_DATA = ACTION_ID("Show.ValueData"),
  MEMUSAGE_CMD_BP_SET = ACTION_ID("actionBPSet"),
  MEMUSAGE_CMD_BP_CLEAR = ACTION_ID("actionBPClear"),
};

// How a block is drawn.
enum MEMUSAGE_MODE : int {
  MEMUSAGE_NORMAL = 0, // tall enough for its name
  MEMUSAGE_SMALL = 1,  // drawn three times larger and scaled down
  MEMUSAGE_TINY = 2,   // one or more entries drawn as a group
};

// A run of entries of one column drawn together.
struct MEMUSAGE_BLOCK {
  const MEMORY_SEGMENT* pFirst; // lowest entry
  const MEMORY_SEGMENT* pLast;  // highest entry (pFirst for modes 0 and 1)
  int Mode;                     // MEMUSAGE_MODE
};

// One column of the canvas.
struct MEMUSAGE_COLUMN {
  int Type;                           // REGION_TYPES shown
  double TextWidth;                   // widest label in pixels
  double Left;                        // left edge in pixels (world x)
  double Width;                       // width in pixels
  U32 MaxDepth;                       // largest Depth of the list
  std::vector<MEMUSAGE_BLOCK> Blocks; // visible blocks, lowest first
};

struct MEMUSAGE_STATE {
  // Widgets and actions.
  QWidget* pCanvas = nullptr;
  QScrollBar* pVScroll = nullptr;
  QScrollBar* pHScroll = nullptr;
  QSlider* pSlider = nullptr;
  CTimer* pTipTimer = nullptr;
  QAction* pZoomOut = nullptr;
  QAction* pZoomIn = nullptr;
  QAction* pShowAll = nullptr;
  QAction* pGoto = nullptr;
  QAction* pEditSegments = nullptr;
  // Text metrics of the canvas font.
  QFont Font;
  double LineH = 0;
  double CharW = 0;
  // Columns and the model bounds they were computed for.
  std::vector<MEMUSAGE_COLUMN> aColumns;
  MEMMAP_BOUNDS Bounds = {~(U64)0, 0, 0, 0};
  bool BoundsValid = false;
  bool ShownEmpty = true; // the window last announced an empty map (its canvas hidden)
  std::vector<U64> Gaps;  // display address of each removed gap, ascending
  // Map area (pixels) and view (world).
  int X0 = 0, Y0 = MEMUSAGE_BAND, X1 = -1, Y1 = -1;
  double sx = 1, sy = 1;
  double viewX = 0, viewY = 0, viewW = 0, viewH = 0;
  double W = 0, H = 0;
  QTransform ToPixel, ToWorld;
  // Zoom centre (world) noted before a zoom.
  double ZoomCX = 0, ZoomCY = 0;
  bool HaveSelCentre = false; // a selection centre is noted
  double SelCX = 0, SelCY = 0;
  const MEMORY_SEGMENT* pSelFirst = nullptr; // selection: lowest entry; null for none
  const MEMORY_SEGMENT* pSelLast = nullptr;  // highest entry (pSelFirst for one entry)
  int SelMode = 0;                           // MEMUSAGE_MODE of the selected block
  double SelPX = 0, SelPY = 0;               // noted centre of the selection in pixels
  bool Focus = false;                        // the window has the keyboard focus
  QPoint MousePos;                           // last mouse position on the canvas
  QPoint PressPos{-1000, -1000};             // last press position on the canvas
  // Pointer state.
  enum DRAG { DRAG_NONE, DRAG_PAN, DRAG_BAND } Drag = DRAG_NONE;
  bool Pressed = false;       // a press was noted and not yet released
  int PressHScroll = 0;       // horizontal scroll value at the press
  double PressVPixels = 0;    // vertical scroll value / sy at the press
  QPointF BandA, BandB;       // rubber-band corners (world); both (0, 0): none
  QPointF MouseWorld;         // world point of the last mouse position
  U64 MouseDisplay = 0;       // display address under the mouse
  double MouseOffset = 0;     // pixels below the middle of the map area
  ulong LastClickTime = 0;    // event time of the last short click; 0 none
  bool HaveLastClick = false; // LastClickTime is valid
  int PinchStart = 0;         // slider value at the start of a pinch
  QString LastDialogInput;
  QHash<U32, QString> NameCache; // symbol Index -> its function's display name; null: none
};

// The world height of a removed gap at a scale.
double MEMUSAGE_Spacer(double sy);
// World y of a display address, and back (a y in a spacer gives the gap's address).
double MEMUSAGE_WorldY(const std::vector<U64>& Gaps, double sy, U64 DisplayAddr);
U64 MEMUSAGE_DisplayAt(const std::vector<U64>& Gaps, double sy, double y);
// The gap list of the current model layout.
std::vector<U64> MEMUSAGE_BuildGaps();
// Bytes per pixel of a slider value, and the slider value of a scale.
double MEMUSAGE_ScaleOf(int Value);
int MEMUSAGE_SliderOf(double Scale);
// Hexadecimal digits of an address: two per address byte of the core.
U32 MEMUSAGE_AddrDigits();
// The entry at a list index; null when there is none.
const MEMORY_SEGMENT* MEMUSAGE_Seg(int Type, int Index);
// The first and last address of an entry that the view shows, from its world y and whether it
// runs past the top and the bottom of the view.
struct MEMUSAGE_RANGE {
  U64 First, Last;
};
MEMUSAGE_RANGE MEMUSAGE_VisibleRange(const MEMORY_SEGMENT* pSeg, double y, double viewY,
                                     double viewH, bool TopClipped, bool BottomClipped);
// Draw mode of an entry of pixel height h with line height L.
int MEMUSAGE_DrawMode(const MEMORY_SEGMENT* pSeg, double h, double L);
