// The sample sources of the timeline's graph panes, the alignment of the three panes on the
// common time axis and the panes' data-range providers.
#include "gui/windows/timeline/timeline_panes.h"

#include <algorithm>
#include <limits>

#include "core/itrace.h"
#include "core/sysvar.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/framework/power.h"
#include "gui/framework/viewstreams.h"

// The graph table numbers its panes as the pane registry does.
static_assert((int)GRAPH_PANE_DATA == (int)PLOTPANE_DATA &&
              (int)GRAPH_PANE_POWER == (int)PLOTPANE_POWER);

namespace {

const double PS_PER_S = 1e12;
// The window of interest that asks for everything.
const I64 ALL_LEFT = -std::numeric_limits<I64>::max();
const I64 ALL_RIGHT = std::numeric_limits<I64>::max();

U64 _PowerCount() {
  return POWER_NumStored(&POWER_GetStore()->RawSamples);
}

U64 _PowerCapacity() {
  return POWER_GetStore()->RawSamples.NumItems;
}

U64 _PowerTime(U64 Index) {
  return (U64)POWER_GetSampleTime(Index);
}

I64 _PowerIndex(U64 Time) {
  return (I64)POWER_TimeToSampleIdx(Time);
}

const GRAPH_SOURCE _PowerSource = {_PowerCount,          _PowerCapacity, _PowerTime,
                                   POWER_GetSampleValue, _PowerIndex,    nullptr};

// The time of a source's newest sample; an empty store asks for index -1.
I64 _NewestTime(const GRAPH_SOURCE* p) {
  return (I64)p->pfGetSampleTime(p->pfGetSampleCount() - 1);
}

// The view state of a pane while the window has registered its handler.
const PLOT_INFO* _Info(int Pane) {
  const CPlotInputHandler* p = PLOTPANE_GetHandler(Pane);
  return p ? p->GetPlotInfo() : nullptr;
}

I64 _OffsetToCode(int Pane) {
  const PLOT_INFO* p = _Info(Pane);
  return p ? p->OffsetToCode : 0;
}

// Extremes of the code pane's occupied rows over the window.
void _CodeRowRange(I64 Left, I64 Right, double* pLow, double* pHigh) {
  *pLow = *pHigh = 0;
  const CPlotInputHandler* p = PLOTPANE_GetHandler(PLOTPANE_CODE);
  CTimelinePainter* pPainter = p ? dynamic_cast<CTimelinePainter*>(p->GetPainter()) : nullptr;
  // No handler or another kind of painter leaves 0 to 0, which the caller widens to 0 to 1.
  if (!pPainter) return;
  QPair<double, double> Range;
  pPainter->GetCodeRowRange(&Range, Left, Right);
  *pLow = Range.first;
  *pHigh = Range.second;
}

void _AlignCurrent(I64 StartOffsets[3], I64* pMinStart, I64* pMaxEnd) {
  const I64 Offsets[2] = {_OffsetToCode(PLOTPANE_DATA), _OffsetToCode(PLOTPANE_POWER)};
  TIMELINE_AlignPanes(Offsets, StartOffsets, pMinStart, pMaxEnd);
}

} // namespace

const GRAPH_SOURCE* TIMELINE_GetPowerPaneSource() {
  return &_PowerSource;
}

void TIMELINE_InstallPaneSources() {
  GRAPH_SetSource(GRAPH_PANE_DATA, CDataSamplingSetupModel::GetGraphSource());
  GRAPH_SetSource(GRAPH_PANE_POWER, &_PowerSource);
  // Ties the recomputation of the offsets to the arrival of power samples, since newer samples
  // lengthen that pane and shift its start.
  CViewStreams::s_pfPowerSamplesAdded = TIMELINE_UpdatePaneOffsets;
}

I64 TIMELINE_GetCodeSpan() {
  const U64 n = ITRACE_GetInstsToBlockEnd(0);
  double End = 0;
  if (ITRACE_GetNumTimestamps() != 0) {
    // Index n - 1 is converted on the same scale as -1, the present, so the difference of the two
    // results below is the span in cycles.
    ITRACE_InstToCycles((double)n - 1.0, &End, nullptr);
  } else {
    End = (double)(ITRACE_GetNumInsts() - n);
  }
  double Now = 0;
  ITRACE_InstToCycles(-1.0, &Now, nullptr);
  // No clock known yet (no device): 1 Hz, as everywhere the trace clock divides; a span past
  // the 64-bit range is cut.
  const U64 Freq = ITRACE_GetCpuFreq();
  // 1000 cycles at 100 MHz give 1000 * 1e12 / 1e8 = 1e7 ps, which is 10 microseconds.
  const double Ps = (Now - End) * PS_PER_S / (double)(Freq ? Freq : 1);
  // Only NaN is unequal to itself; it yields an empty span.
  if (!(Ps == Ps)) return 0;
  // The limits stay just inside the 64-bit range of about 9.223e18, because converting a double
  // outside that range to an integer is undefined.
  if (Ps >= 9.2e18) return INT64_MAX;
  if (Ps <= -9.2e18) return INT64_MIN;
  return (I64)Ps;
}

// Every pane ends at T plus its own shift and starts its length earlier; StartOffsets then
// measures each start from the earliest one. With T = 0, no shifts, D = 100, P = 80 and C = 120
// the starts are -100, -80 and -120, so the minimum start is -120, StartOffsets are 20, 40 and 0,
// and the maximum end is 0.
void TIMELINE_AlignPanes(const I64 OffsetsToCode[2], I64 StartOffsets[3], I64* pMinStart,
                         I64* pMaxEnd) {
  const I64 D = _NewestTime(CDataSamplingSetupModel::GetGraphSource());
  const I64 P = _NewestTime(&_PowerSource);
  const I64 C = TIMELINE_GetCodeSpan();
  // Comes before the time offset query, as the end of the sampled data is one of the time base's
  // inputs.
  TIMELINE_SetSampledDataEnd(std::max(D, P));
  const I64 T = (I64)TIMELINE_GetTimeOffset((int)SYSVAR_GetInt(PREF_TIMELINE_TIME_ORIGIN));
  const I64 aStart[3] = {T - D + OffsetsToCode[0], T - P + OffsetsToCode[1], T - C};
  const I64 aEnd[3] = {T + OffsetsToCode[0], T + OffsetsToCode[1], T};
  *pMinStart = *std::min_element(aStart, aStart + 3);
  *pMaxEnd = *std::max_element(aEnd, aEnd + 3);
  for (int k = 0; k < 3; k++)
    StartOffsets[k] = aStart[k] - *pMinStart;
  CDataSamplingWindow::GetInstance();
  // The sample stores get the absolute starts, not the offsets relative to the earliest pane.
  DSAMPLE_SetTimeOffset(aStart[0]);
  CPowerSamplingWindow::GetInstance();
  POWER_GetStore()->PaneTimeOffset = aStart[1];
}

// pLeft and pRight are read as the wanted window and written back cut to the common range: with
// data from -120 to 0, a window of -200 to -50 becomes -120 to -50. Only pStartOffset may be null.
void TIMELINE_GetPaneDataRange(int Pane, I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                               I64* pStartOffset) {
  I64 aStartOffset[3];
  I64 MinStart = 0;
  I64 MaxEnd = 0;
  _AlignCurrent(aStartOffset, &MinStart, &MaxEnd);
  const bool IsPane = Pane >= 0 && Pane < 3;
  if (pStartOffset) *pStartOffset = IsPane ? aStartOffset[Pane] : 0;
  *pLeft = *pLeft == ALL_LEFT ? MinStart : std::max(MinStart, *pLeft);
  *pRight = *pRight == ALL_RIGHT ? MaxEnd : std::min(MaxEnd, *pRight);
  // An unknown pane keeps 0 to 1. An equal pair is widened below, so a constant signal at 5 gets 5
  // to 6 rather than a range without height.
  double Low = 0;
  double High = 1;
  if (Pane == PLOTPANE_DATA || Pane == PLOTPANE_POWER) {
    // The pane's own samples start at its start on the common axis.
    GRAPH_GetValueRange(Pane, MinStart + aStartOffset[Pane], *pLeft, *pRight, &Low, &High);
  } else if (Pane == PLOTPANE_CODE) {
    _CodeRowRange(*pLeft, *pRight, &Low, &High);
  }
  *pBottom = Low;
  *pTop = High == Low ? Low + 1 : High;
}

void TIMELINE_GetDataPaneRange(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                               I64* pStartOffset) {
  TIMELINE_GetPaneDataRange(PLOTPANE_DATA, pLeft, pRight, pBottom, pTop, pStartOffset);
}

void TIMELINE_GetPowerPaneRange(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                                I64* pStartOffset) {
  TIMELINE_GetPaneDataRange(PLOTPANE_POWER, pLeft, pRight, pBottom, pTop, pStartOffset);
}

void TIMELINE_GetCodePaneRange(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                               I64* pStartOffset) {
  TIMELINE_GetPaneDataRange(PLOTPANE_CODE, pLeft, pRight, pBottom, pTop, pStartOffset);
}

// The computed range is dropped; the call is made for what TIMELINE_AlignPanes stores on the way:
// the end of the sampled data and the time offsets of the two sample stores.
void TIMELINE_UpdatePaneOffsets() {
  I64 aStartOffset[3];
  I64 MinStart = 0;
  I64 MaxEnd = 0;
  _AlignCurrent(aStartOffset, &MinStart, &MaxEnd);
}
