// TIMELINE_ (periodic update): the pump between the three stores (instruction trace, data
// samples, power samples) and the timeline window's panes. The window's 5 ms tick calls these:
// they take new data in bounded batches, decide when a pane repaints (more than 20 ms after
// its last repaint) and announces its status (more than 200 ms), notice a store that was
// emptied or restarted, and give the scroll position and cursor that follow the end of the
// data. Wall times come from the folder's settable clock (PLOTPANE_GetTimeMs). GUI thread only.
#pragma once

#include "core/fifo.h"
#include "core/types.h"

enum : U32 {
  TIMELINE_CODE_BATCH = 200000,                         // instructions taken per tick
  TIMELINE_FETCH_BUFFER_SIZE = TIMELINE_CODE_BATCH + 1, // one batch and the leading PC
  TIMELINE_DATA_BATCH = 25000,                          // data samples per tick
  TIMELINE_POWER_BATCH = 10000,                         // power samples per tick
};

// Intervals of the tick in milliseconds; every comparison is strict.
enum : I64 {
  TIMELINE_TICK_MS = 5,
  TIMELINE_CODE_FETCH_MS = 5,
  TIMELINE_STEP_HOLD_MS = 200, // no code fetch or restart this soon after a step
  TIMELINE_DATA_FETCH_MS = 20,
  TIMELINE_POWER_FETCH_MS = 10,
  TIMELINE_REPAINT_MS = 20,
  TIMELINE_STATUS_MS = 200,
  TIMELINE_AVERAGE_MS = 200,
};

const double TIMELINE_AUTO_SCROLL_AT = 0.97; // the data end's place in the viewport
const double TIMELINE_END_MARGIN = 0.03;     // the view's end band that asks for a scroll

// The update state of one pane.
struct TIMELINE_PANE_UPDATE {
  I64 LastFetchTime = 0;
  I64 LastRepaintTime = 0; // 0: never repainted (graphs never built)
  I64 LastStatusTime = 0;
  I64 LastAverageTime = 0; // power pane: the average label
  bool RepaintPending = false;
  bool StatusPending = false;
  U64 LastTotalSamples = 0;           // samples ever written when the pane last took some
  U64 CoveredTotal = 0;               // samples ever written up to the end of a graph rebuild
  U64 LastClears = 0;                 // the ring's clear count at the last restart check
  bool HasLastClears = false;         // LastClears holds one
  const void* pLastFocused = nullptr; // painter focused at the last status (identity only)
};

// More than Interval ms passed since Last, on the folder's clock.
bool TIMELINE_IsDue(I64 Last, I64 IntervalMs);

// ---- Code pane ----

// Instructions of the trace's newest block not yet handed to the timeline module.
U64 TIMELINE_GetCodeBacklog();
// The trace must start over: a reported restart, or a newest block shorter than what the
// module consumed; never within the step hold.
bool TIMELINE_CodeNeedsRestart(bool TraceRestarted, I64 LastStepTime);
// A code fetch is due: a backlog, the window visible, no snapshot hold, and the intervals.
bool TIMELINE_CodeCanFetch(const TIMELINE_PANE_UPDATE& State, I64 LastStepTime, bool Visible,
                           bool HoldForSnapshot);
// Hands the next batch (at most TIMELINE_CODE_BATCH) of the newest block to the timeline
// module, newest first; the first fetch after a reset leads with the PC (all ones when not
// valid). paBuffer holds TIMELINE_FETCH_BUFFER_SIZE entries. The number of entries handed.
U32 TIMELINE_FetchCodeTrace(U64* paBuffer, U64 Pc);

// ---- Sample panes ----

// Samples ever written to a ring, and those not yet taken (0 for a ring without items).
U64 TIMELINE_GetFifoTotal(const FIFO_BUFFER* pFifo);
U64 TIMELINE_GetFifoPending(const FIFO_BUFFER* pFifo);
// A ring cleared since the last check (its clear count moved, or its total fell below the
// pane's): the pane's graphs forget their statistics and blocks, LastTotalSamples and
// CoveredTotal are 0 and both pending flags are set; true then (the window zeroes the pane's
// offset to the code and refreshes). The first check of a pane only notes the clear count.
bool TIMELINE_CheckSampleRestart(const FIFO_BUFFER* pFifo, int Pane, TIMELINE_PANE_UPDATE* p);
// After the pane's graphs were rebuilt over everything the ring holds: its unread samples are
// in the graphs already, so the fetch that consumes them must not feed them again.
void TIMELINE_CoverHeldSamples(const FIFO_BUFFER* pFifo, TIMELINE_PANE_UPDATE* p);
// Takes at most MaxCount unread samples of the ring and consumes them; those that no rebuild
// covered (p->CoveredTotal; p may be null: none) go into every graph of the pane. pStep (may
// be null) is consumed by the same count. The number of samples consumed.
U64 TIMELINE_FetchSamples(FIFO_BUFFER* pFifo, U64 MaxCount, int Pane, FIFO_BUFFER* pStep,
                          const TIMELINE_PANE_UPDATE* p);
// The data ring into the data pane; the raw power ring into the power pane, the average ring
// kept in step. p: the pane's update state (null: no rebuild covered an unread sample).
U64 TIMELINE_FetchDataSamples(const TIMELINE_PANE_UPDATE* p = nullptr);
U64 TIMELINE_FetchPowerSamples(const TIMELINE_PANE_UPDATE* p = nullptr);

// ---- Repaint and status ----

// A pending repaint that is due: records the time, clears the flag, true.
bool TIMELINE_TakeRepaint(TIMELINE_PANE_UPDATE* p);
// A status emission: pending, or the focus moved to another painter (pFocusedPainter, null
// when the focus is on no painter); due after the status interval. Records the time and
// clears the flag; true.
bool TIMELINE_TakeStatus(TIMELINE_PANE_UPDATE* p, const void* pFocusedPainter);

// ---- Following the data ----

// The horizontal scroll position that puts DataEnd at 97 % of the viewport width.
double TIMELINE_GetAutoScrollPos(I64 DataEnd, I64 ViewportWidth, I64 ScrollOrigin,
                                 double ScrollScale);
// While halted: the data end left of the view or within its last 3 % (or beyond) asks for
// the scroll to the end.
bool TIMELINE_EndAsksForScroll(I64 DataEnd, I64 ViewportLeft, I64 ViewportRight, I64 ViewportWidth);
// The cursor while halted: half a core clock cycle before the data end (a clock of 0 is 1 Hz).
I64 TIMELINE_GetFollowCursorTime(I64 DataEnd, U64 CoreClockHz);
