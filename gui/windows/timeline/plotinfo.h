// The view state of one time plot of the timeline window (PLOT_INFO), the widgets that steer
// it (PLOT_CONTROLS), and the fixed tables behind the time-scale and cursor pin drop-downs.
//
// Times are signed picoseconds; values are doubles in the unit of the pane. The input handler
// writes PLOT_INFO, the painter reads it. GUI thread only.
#pragma once

#include "core/types.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSplitter;
class CLongRangeScrollBar;

struct PLOT_INFO {
  I64 Cursor;                 // time of the cursor line
  I32 CursorX;                // its pixel column in the painter
  I64 MouseTime;              // time under the mouse pointer
  I32 MouseX;                 // its pixel column in the painter
  I64 OffsetMarker;           // time of the offset marker while an offset to the code is set
  I32 OffsetMarkerX;          // its pixel column
  I64 ViewportLeft;           // time at the left edge of the plot area
  I64 ViewportRight;          // ViewportLeft + ViewportWidth
  I64 ViewportWidth;          // time spanned by the plot area
  double ViewportTop;         // ViewportBottom + ViewportHeight
  double ViewportBottom;      // value at the bottom edge of the plot area
  double ViewportHeight;      // value range spanned by the plot area
  I64 ScrollAreaLeft;         // smallest allowed ViewportLeft
  I64 ScrollAreaRight;        // largest allowed ViewportLeft
  I64 ScrollAreaWidth;        // ScrollAreaRight - ScrollAreaLeft
  double ScrollAreaTop;       // largest allowed ViewportBottom
  double ScrollAreaBottom;    // smallest allowed ViewportBottom
  double ScrollAreaHeight;    // ScrollAreaTop - ScrollAreaBottom, never negative
  double RangeTop;            // upper value of the range the user set
  double RangeBottom;         // lower value of that range
  I64 DataLeft;               // time of the first sample the provider can deliver
  I64 DataRight;              // time of the last sample
  I64 DataWidth;              // DataRight - DataLeft; 0: no data
  double DataTop;             // largest value of the data
  double DataBottom;          // smallest value of the data
  double DataHeight;          // DataTop - DataBottom
  I64 SelectionLeft;          // time of the selection's left edge
  I32 SelectionLeftX;         // its pixel column
  I64 SelectionRight;         // time of the selection's right edge
  I32 SelectionRightX;        // its pixel column
  I64 SelectionWidth;         // SelectionRight - SelectionLeft; 0: no selection
  I32 SelectionWidthX;        // width of the selection in pixels
  I64 TimePerDiv;             // time between two vertical grid lines
  double ValuePerDiv;         // value between two horizontal grid lines
  double DivHeight;           // pixels between two horizontal grid lines
  I64 OffsetToCode;           // offset of this pane's samples against the code time base
  I64 DataStartOffset;        // distance from DataLeft to this pane's first own sample
  double PixelWidth;          // time per pixel
  double PixelHeight;         // value per pixel
  double TimePerScrollStep;   // time per unit of the horizontal bar's 64-bit position
  double ScrollStepsPerTime;  // units of that position per time unit
  double ValuePerScrollStep;  // value per unit of the vertical bar's 64-bit position
  double ScrollStepsPerValue; // units of that position per value unit
  I32 CursorPinPercent;       // cursor position in percent of the plot width; -1: free
  bool CursorGrabbed;         // the user drags the cursor (or the offset marker)
  bool OffsetEditOwner;       // this pane had the focus when offset editing began
  bool OffsetEditActive;      // clicks move OffsetMarker instead of Cursor
  bool DrawSamplePoints;      // curves mark every sample with a point
  bool FixedPixelHeight;      // PixelHeight was set by the user and is kept
  bool HideTimeAxis;          // a pane below draws the time axis
  bool HideTopMarks;          // a pane above draws the info boxes and top triangles
  bool UseRange;              // RangeTop/RangeBottom widen the vertical scroll area
  I32 TimeStampMode;          // index of the time-stamp drop-down
};

// The widgets that steer one plot; the optional cursor scroll bar may be null.
struct PLOT_CONTROLS {
  QComboBox* TimeScale;                     // time per division; 34 "Fit Width", 35 the slider
  QComboBox* TimeStamps;                    // copied into TimeStampMode
  QComboBox* PinCursor;                     // the cursor pin table
  QCheckBox* DrawPoints;                    // toggling it updates
  QSlider* TimeScaleSlider;                 // continuous zoom (item 35)
  CLongRangeScrollBar* HorizontalScrollBar; // shared by all panes
  CLongRangeScrollBar* VerticalScrollBar;   // one per pane
  CLongRangeScrollBar* CursorScrollBar;     // the cursor's distance from DataLeft, or null
  QSplitter* Splitter;                      // its handles' events are filtered
  QAction* FitWidthAction;                  // zoom to the selection
  QAction* FitHeightAction;                 // fit the value range
  QAction* GoToCursorAction;                // scroll the cursor into view
  QAction* GoToTimeAction;                  // its data (a time) moves the cursor there
  QAction* AutoFitHeightAction;             // checkable: the pixel height follows the data
  QAction* SetOffsetToCodeAction;           // begin offset editing
  QAction* SetYAxisRangeAction;             // open the value-range dialog
};

// The code pane's record continues with its go-to commands and the instruction count.
struct PLOT_CODE_CONTROLS : PLOT_CONTROLS {
  QAction* GoToStartAction;     // first instruction of the current function
  QAction* GoToEndAction;       // last instruction of the current function
  QAction* NextOnLevelAction;   // next function on the current record's level
  QAction* PrevOnLevelAction;   // previous function on that level
  QAction* NextExecutionAction; // next execution of the current function
  QAction* PrevExecutionAction; // previous execution of the current function
  QLabel* InstCountLabel;       // the current record's instruction count
  QLabel* InstCountTextLabel;   // its caption
};

enum : int {
  PLOT_NUM_TIME_SCALES = 34, // table entries of the time-scale drop-down
  PLOT_FIT_WIDTH_ITEM = 34,  // "Fit Width"
  PLOT_SLIDER_ITEM = 35,     // the continuous zoom of the slider
};

// Picoseconds per division of a time-scale item (0 to 33); 0 for any other index.
I64 PLOT_GetTableTimePerDiv(int Index);
// Percent of the plot width of a cursor pin item; -1 (free) for item 0 and any other index.
I32 PLOT_GetCursorPinPercent(int Index);
