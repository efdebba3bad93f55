// The timeline window's periodic update: batches from the stores into the panes, the repaint
// and status throttles, the restart checks and the follow-the-data positions.
#include "gui/windows/timeline/timeline_update.h"

#include <algorithm>

#include "core/chunkbuf.h"
#include "core/itrace.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/timeline.h"

namespace {

// Entries handed to the module less the leading PC.
U64 _Consumed() {
  const U64 Taken = TIMELINE_GetTotalAddrs();
  return Taken ? Taken - 1 : 0;
}

// Consumes up to Count items of a ring as a reader does.
void _Consume(FIFO_BUFFER* pFifo, U64 Count) {
  if (pFifo->ItemSize == 0 || pFifo->Size == 0) return;
  const U64 k = std::min(Count * pFifo->ItemSize, pFifo->NumBytes);
  pFifo->NumBytes -= k;
  pFifo->ReadPos = (pFifo->ReadPos + k) % pFifo->Size;
}

} // namespace

bool TIMELINE_IsDue(I64 Last, I64 IntervalMs) {
  return PLOTPANE_GetTimeMs() - Last > IntervalMs;
}

// ---- Code pane ----

U64 TIMELINE_GetCodeBacklog() {
  const U64 Available = ITRACE_GetInstsToBlockEnd(0);
  const U64 Consumed = _Consumed();
  return Available > Consumed ? Available - Consumed : 0;
}

bool TIMELINE_CodeNeedsRestart(bool TraceRestarted, I64 LastStepTime) {
  const bool Shrunk = ITRACE_GetInstsToBlockEnd(0) < _Consumed();
  return (TraceRestarted || Shrunk) && TIMELINE_IsDue(LastStepTime, TIMELINE_STEP_HOLD_MS);
}

bool TIMELINE_CodeCanFetch(const TIMELINE_PANE_UPDATE& State, I64 LastStepTime, bool Visible,
                           bool HoldForSnapshot) {
  return TIMELINE_GetCodeBacklog() > 0 && Visible && !HoldForSnapshot &&
         TIMELINE_IsDue(State.LastFetchTime, TIMELINE_CODE_FETCH_MS) &&
         TIMELINE_IsDue(LastStepTime, TIMELINE_STEP_HOLD_MS);
}

U32 TIMELINE_FetchCodeTrace(U64* paBuffer, U64 Pc) {
  const U64 Consumed = _Consumed();
  const U32 n = (U32)std::min<U64>(TIMELINE_GetCodeBacklog(), TIMELINE_CODE_BATCH);
  if (n == 0) return 0;
  const CHUNKBUF* pInsts = ITRACE_GetInstBuffer();
  if (TIMELINE_GetTotalAddrs() == 0) {
    paBuffer[0] = Pc;
    if (ITRACE_GetNumInsts() < n) return 0;
    CHUNKBUF_Read(pInsts, 0, n, paBuffer + 1);
    TIMELINE_AddInsts(n + 1, paBuffer);
    return n + 1;
  }
  if (Consumed + n > ITRACE_GetNumInsts()) return 0;
  CHUNKBUF_Read(pInsts, Consumed, n, paBuffer);
  TIMELINE_AddInsts(n, paBuffer);
  return n;
}

// ---- Sample panes ----

U64 TIMELINE_GetFifoTotal(const FIFO_BUFFER* pFifo) {
  return pFifo->ItemSize ? pFifo->TotalWritten / pFifo->ItemSize : 0;
}

U64 TIMELINE_GetFifoPending(const FIFO_BUFFER* pFifo) {
  return pFifo->ItemSize ? pFifo->NumBytes / pFifo->ItemSize : 0;
}

bool TIMELINE_CheckSampleRestart(const FIFO_BUFFER* pFifo, int Pane, TIMELINE_PANE_UPDATE* p) {
  // A clear and a refill past the last total between two checks leaves the total higher.
  const bool Cleared = p->HasLastClears && pFifo->Clears != p->LastClears;
  p->LastClears = pFifo->Clears;
  p->HasLastClears = true;
  if (!Cleared && TIMELINE_GetFifoTotal(pFifo) >= p->LastTotalSamples) return false;
  GRAPH_ResetPaneStatistics(Pane);
  p->RepaintPending = p->StatusPending = true;
  p->LastTotalSamples = 0;
  p->CoveredTotal = 0;
  return true;
}

void TIMELINE_CoverHeldSamples(const FIFO_BUFFER* pFifo, TIMELINE_PANE_UPDATE* p) {
  p->CoveredTotal = TIMELINE_GetFifoTotal(pFifo);
}

U64 TIMELINE_FetchSamples(FIFO_BUFFER* pFifo, U64 MaxCount, int Pane, FIFO_BUFFER* pStep,
                          const TIMELINE_PANE_UPDATE* p) {
  const U64 Pending = TIMELINE_GetFifoPending(pFifo);
  const U64 Count = std::min(Pending, MaxCount);
  if (Count == 0 || pFifo->NumItems == 0) return 0;
  // The oldest unread record among the stored ones.
  const U64 Size = pFifo->ItemSize;
  const U64 Total = TIMELINE_GetFifoTotal(pFifo);
  const bool Wrapped = Total >= pFifo->NumItems;
  I64 First = (I64)(pFifo->ReadPos / Size) - (Wrapped ? (I64)(pFifo->WritePos / Size) : 0);
  if (First < 0) First += (I64)pFifo->NumItems;
  // Counted from the first sample ever written, the unread ones start at Total - Pending; a
  // rebuild put those before CoveredTotal into the graphs already.
  const U64 FirstUnread = Total - Pending;
  const U64 Covered =
      p && p->CoveredTotal > FirstUnread ? std::min(p->CoveredTotal - FirstUnread, Count) : 0;
  if (Covered < Count) {
    for (I32 i = 0; i < GRAPH_GetCount(Pane); i++)
      GRAPH_UpdateStatistics(GRAPH_Get(Pane, i), (U64)First + Covered, (U32)(Count - Covered));
  }
  _Consume(pFifo, Count);
  if (pStep) _Consume(pStep, Count);
  return Count;
}

U64 TIMELINE_FetchDataSamples(const TIMELINE_PANE_UPDATE* p) {
  return TIMELINE_FetchSamples(DSAMPLE_GetRing(), TIMELINE_DATA_BATCH, GRAPH_PANE_DATA, nullptr, p);
}

U64 TIMELINE_FetchPowerSamples(const TIMELINE_PANE_UPDATE* p) {
  POWER_STORE* pStore = POWER_GetStore();
  return TIMELINE_FetchSamples(&pStore->RawSamples, TIMELINE_POWER_BATCH, GRAPH_PANE_POWER,
                               &pStore->AvgSamples, p);
}

// ---- Repaint and status ----

bool TIMELINE_TakeRepaint(TIMELINE_PANE_UPDATE* p) {
  if (!p->RepaintPending || !TIMELINE_IsDue(p->LastRepaintTime, TIMELINE_REPAINT_MS)) {
    return false;
  }
  p->LastRepaintTime = PLOTPANE_GetTimeMs();
  p->RepaintPending = false;
  return true;
}

bool TIMELINE_TakeStatus(TIMELINE_PANE_UPDATE* p, const void* pFocusedPainter) {
  // The painter is remembered when the status goes out, so that a focus change within the
  // interval is announced once the interval passed.
  if (!p->StatusPending && (!pFocusedPainter || pFocusedPainter == p->pLastFocused)) {
    return false;
  }
  if (!TIMELINE_IsDue(p->LastStatusTime, TIMELINE_STATUS_MS)) return false;
  p->LastStatusTime = PLOTPANE_GetTimeMs();
  p->StatusPending = false;
  p->pLastFocused = pFocusedPainter;
  return true;
}

// ---- Following the data ----

double TIMELINE_GetAutoScrollPos(I64 DataEnd, I64 ViewportWidth, I64 ScrollOrigin,
                                 double ScrollScale) {
  return ((double)DataEnd - TIMELINE_AUTO_SCROLL_AT * (double)ViewportWidth -
          (double)ScrollOrigin) *
         ScrollScale;
}

bool TIMELINE_EndAsksForScroll(I64 DataEnd, I64 ViewportLeft, I64 ViewportRight,
                               I64 ViewportWidth) {
  return DataEnd < ViewportLeft ||
         (double)(DataEnd - ViewportRight) > -TIMELINE_END_MARGIN * (double)ViewportWidth;
}

I64 TIMELINE_GetFollowCursorTime(I64 DataEnd, U64 CoreClockHz) {
  const double f = CoreClockHz ? (double)CoreClockHz : 1.0;
  return DataEnd - (I64)(5e11 / f);
}
