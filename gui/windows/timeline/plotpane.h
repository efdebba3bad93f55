// PLOTPANE_: the two small registries that let one pane of the timeline reach the others.
//
// The timeline window (or a test window) registers the input handlers of its three panes and
// the function that makes a time visible in all of them; the code pane's go-to commands move
// every pane's cursor through them. The sampling windows register their sample tables by the
// name of the painter whose Up and Down keys step the table's selection.
//
// GUI thread only; the registries hold non-owning pointers that their owners clear.
#pragma once

#include <QString>

#include "core/types.h"

class CPlotInputHandler;

enum : int {
  PLOTPANE_DATA = 0,  // "graphPainterData"
  PLOTPANE_POWER = 1, // "graphPainterPower"
  PLOTPANE_CODE = 2,  // "timelinePainter"
  PLOTPANE_NUM = 3,
};

// Makes a time visible in every pane.
typedef void PLOTPANE_SHOW_TIME_FUNC(I64 Time);

// A table of samples whose selected row the Up and Down keys of a pane move.
class CPlotSampleTable {
public:
  virtual ~CPlotSampleTable() = default;
  // The selected row (row offset plus the scroll position); -1 without a selection.
  virtual I64 GetSelectedRow() const = 0;
  // Selects the row with notification and scrolls to it; rows outside the table are ignored.
  virtual void SelectRow(I64 Row) = 0;
};

// The monotonic clock of the panes' throttles and the run time in milliseconds; tests set
// their own (null: the system's monotonic clock).
typedef qint64 PLOTPANE_CLOCK_FUNC();
void PLOTPANE_SetClock(PLOTPANE_CLOCK_FUNC* pfClock);
qint64 PLOTPANE_GetTimeMs();

// The handler of a pane (null clears it); a bad pane is ignored or answers null.
void PLOTPANE_SetHandler(int Pane, CPlotInputHandler* pHandler);
CPlotInputHandler* PLOTPANE_GetHandler(int Pane);
void PLOTPANE_SetShowTimeFunc(PLOTPANE_SHOW_TIME_FUNC* pfShowTime);
// Moves the cursor of every registered pane to the time and makes it visible in all panes.
void PLOTPANE_GoToTime(I64 Time);

// The sample table stepped by the painter of that name (null unregisters it).
void PLOTPANE_SetSampleTable(const QString& PainterName, CPlotSampleTable* pTable);
CPlotSampleTable* PLOTPANE_GetSampleTable(const QString& PainterName);
