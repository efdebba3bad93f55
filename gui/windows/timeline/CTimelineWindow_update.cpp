// The timeline window's periodic tick: the data and power panes take their rings' new samples
// into their graphs, the code pane takes the trace store's new instructions
// in bounded batches, starts over when the store restarted, and repaints and announces its
// status at most as often as the intervals allow; the cursor and the view follow the end of
// new data.
#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <algorithm>

#include "core/hostif.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/viewtick.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPlotPainter.h"
#include "gui/windows/timeline/CTimelineInputHandler.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/timeline.h"

namespace {

// The device's cached PC; all ones when it is not valid or there is no device.
U64 _CachedPc() {
  // Asks only for an existing device, so that a tick does not create one.
  const CDevice* p = CDevice::GetIfCreated();
  return p ? p->GetCurrentPC() : ~0ull;
}

} // namespace

// sendEvent delivers before it returns and does not take ownership, so the event can live on the
// stack. The tick sends it after each restart or fetch, once the pane's data has changed.
void CTimelineWindow::_SendRefreshEvent() {
  QEvent Leave(QEvent::Leave);
  QCoreApplication::sendEvent(this, &Leave);
}

// The cast gives null when the focus is on no widget or on one that is not a plot painter. Only
// the code pane uses this; _UpdateSamplePane takes the status itself because it also has legends
// to resize.
void CTimelineWindow::_UpdateStatus(TIMELINE_PANE_UPDATE* p) {
  const CPlotPainter* pFocused = qobject_cast<const CPlotPainter*>(QApplication::focusWidget());
  if (TIMELINE_TakeStatus(p, pFocused)) emit StatusTextChanged();
}

// No device, or one that is not connected, counts as not running, so _FollowData then takes its
// halted path and moves the cursor.
bool CTimelineWindow::_IsTargetRunning() {
  const CDevice* p = CDevice::GetIfCreated();
  return p && p->IsConnected() && !p->IsHalted();
}

// The code pane also stands in when neither sample pane has the focus.
int CTimelineWindow::_GetMainPane() const {
  const QWidget* p = GetFocusPane();
  if (p == m_Form.graphPainterData) return PLOTPANE_DATA;
  if (p == m_Form.graphPainterPower) return PLOTPANE_POWER;
  return PLOTPANE_CODE;
}

// The end and the viewport width come from the main pane, but the origin and the steps per time of
// the shared scroll bar are taken from the data pane.
void CTimelineWindow::_ScrollToDataEnd() {
  const PLOT_INFO& Main = m_aInfo[_GetMainPane()];
  const PLOT_INFO& Data = m_aInfo[PLOTPANE_DATA];
  const double Pos = TIMELINE_GetAutoScrollPos(Main.DataRight, Main.ViewportWidth,
                                               Data.ScrollAreaLeft, Data.ScrollStepsPerTime);
  CLongRangeScrollBar* pBar = m_Form.scrollBarX;
  const double Max = (double)pBar->Maximum64();
  // The limits are compared as doubles before the cast, because converting a negative or too large
  // double to U64 is undefined. With a maximum of 1000, -3.5 gives 0, 412.7 gives 412 and 1200
  // gives 1000.
  pBar->SetValue64(Pos <= 0 ? 0 : (Pos >= Max ? pBar->Maximum64() : (U64)Pos));
}

// Called only on a tick in which some pane took new data. While the target runs, at most the view
// moves and the cursor stays where it is.
void CTimelineWindow::_FollowData() {
  const PLOT_INFO& Main = m_aInfo[_GetMainPane()];
  if (_IsTargetRunning()) {
    if (SYSVAR_GetInt(PREF_TIMELINE_AUTO_SCROLL) != 0) _ScrollToDataEnd();
    return;
  }
  // Halted: the cursor half a cycle before the end; the view moves only when the end left it
  // or reached its last few percent.
  const I64 Cursor =
      TIMELINE_GetFollowCursorTime(Main.DataRight, (U64)SYSVAR_GetInt(VAR_TRACE_CORE_CLOCK));
  // Every pane's handler gets the same time, so the cursors stay together whichever pane has the
  // focus.
  for (CPlotInputHandler* p : m_apHandler)
    p->MoveCursorTo(Cursor);
  // Marks the move this tick announces as the data's; a batch that leaves the cursor where it
  // was announced marks nothing, or the user's next move would be taken for the data's.
  m_CursorFollowsData = Main.Cursor != m_LastCursorTime;
  // A pending request scrolls once, whatever the position of the end, and is then cleared.
  if (m_ScrollToEndPending || TIMELINE_EndAsksForScroll(Main.DataRight, Main.ViewportLeft,
                                                        Main.ViewportRight, Main.ViewportWidth)) {
    _ScrollToDataEnd();
    m_ScrollToEndPending = false;
  }
}

void CTimelineWindow::OnPeriodicUpdateTimeout() {
  // Each result goes into its own variable so that all three panes are updated. Calls joined with
  // || would stop at the first pane that took data.
  const bool Data = OnPeriodicUpdateTimeoutData();
  const bool Power = OnPeriodicUpdateTimeoutPower();
  const bool Code = OnPeriodicUpdateTimeoutCode();
  if (Data || Power || Code) _FollowData();
  const PLOT_INFO& Main = m_aInfo[_GetMainPane()];
  // Compared once per tick, so several moves since the last one are announced together.
  // m_LastCursorTime is stored only after _FollowData and OnCursorPosChanged have run, as
  // _FollowData needs the previously announced time to compare with.
  if (Main.Cursor != m_LastCursorTime) {
    OnCursorPosChanged();
    m_LastCursorTime = Main.Cursor;
  }
  m_Form.labelSetOffset->setVisible(Main.OffsetEditActive);
  // The timer stops only when nothing is being acquired and nothing is left to do. m_PeriodicIdle
  // records that the stop was made here, which is what lets _WakePeriodic start it again.
  if (m_pPeriodicTimer->isActive() && !CViewTick::GetInstance()->IsAcquiring() &&
      !_HasPeriodicWork()) {
    m_pPeriodicTimer->stop();
    m_PeriodicIdle = true;
  }
}

// Restarts the timer only if the tick itself stopped it; one stopped elsewhere stays stopped. The
// early return keeps this cheap for event(), which calls it on every mouse move.
void CTimelineWindow::_WakePeriodic() {
  if (!m_PeriodicIdle || m_pPeriodicTimer == nullptr) return;
  m_PeriodicIdle = false;
  m_pPeriodicTimer->start();
}

bool CTimelineWindow::_HasPeriodicWork() {
  // A repaint or status held back by its interval still needs a later tick, or it would not be
  // carried out until something else woke the timer.
  for (const TIMELINE_PANE_UPDATE* p : {&m_CodeUpdate, &m_DataUpdate, &m_PowerUpdate}) {
    if (p->RepaintPending || p->StatusPending) return true;
  }
  if (m_DataSetupChanged || TIMELINE_CodeNeedsRestart(m_TraceRestarted, m_LastStepTime))
    return true;
  // The code backlog counts only while it may be fetched. Otherwise a hidden or held window would
  // keep the timer running for nothing; the show event and OnDebugSnapshotLoaded wake it again.
  if (isVisible() && !m_HoldForSnapshot && TIMELINE_GetCodeBacklog() > 0) return true;
  return TIMELINE_GetFifoPending(DSAMPLE_GetRing()) > 0 ||
         TIMELINE_GetFifoPending(&POWER_GetStore()->RawSamples) > 0;
}

void CTimelineWindow::OnViewChanged(U32 Mask) {
  CWindow::OnViewChanged(Mask);
  if (Mask & (VIEW_TICK | VIEW_STOP_BEGUN | VIEW_TASK_SELECTED)) _WakePeriodic();
}

// User input has to wake the timer because cursor moves are announced by the tick, not by the
// input itself. The event is not consumed here and goes on to the base class.
bool CTimelineWindow::event(QEvent* pEvent) {
  switch (pEvent->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseMove:
  case QEvent::HoverMove:
  case QEvent::KeyPress:
  case QEvent::Wheel:
  case QEvent::Show:
    _WakePeriodic();
    break;
  default:
    break;
  }
  return CWindow::event(pEvent);
}

namespace {
// Starts out empty, as a static object, so each hook is tested before it is called.
TIMELINE_RESET_HOST _ResetHost;
} // namespace

// Replaces all hooks together: one left empty in Host is switched off even if it was set before.
void CTimelineWindow::SetResetHost(const TIMELINE_RESET_HOST& Host) {
  _ResetHost = Host;
}

// The stores are emptied before the signal goes out, so its receivers do not read the old data.
void CTimelineWindow::ResetData() {
  _ResetStores();
  emit BacktraceSelected(-1);
}

// Does not create the window just to clear it. Both paths run _ResetStores; only the announcement
// after it differs.
void CTimelineWindow::ResetDataMadeOrNot() {
  if (CTimelineWindow* pWindow = GetIfCreated()) return pWindow->ResetData();
  _ResetStores();
  // In place of the window's own: the windows hear the main window's once more.
  if (_ResetHost.pfMainBacktrace) _ResetHost.pfMainBacktrace();
}

// Sample windows that were not created are skipped. The main backtrace hook runs after the trace
// reset, so it works on the emptied trace.
void CTimelineWindow::_ResetStores() {
  if (CDataSamplingWindow* p = CDataSamplingWindow::GetIfCreated()) p->ResetSamples();
  if (CPowerSamplingWindow* p = CPowerSamplingWindow::GetIfCreated()) p->Clear();
  if (_ResetHost.pfResetTrace) _ResetHost.pfResetTrace();
  if (_ResetHost.pfMainBacktrace) _ResetHost.pfMainBacktrace();
  if (_ResetHost.pfResetCodeProfile) _ResetHost.pfResetCodeProfile();
}

bool CTimelineWindow::IsUpdating() {
  if (_ResetHost.pfTraceUpdating && _ResetHost.pfTraceUpdating()) return true;
  if (CDataSamplingWindow::GetInstance()->IsUpdating()) return true;
  return CPowerSamplingWindow::GetInstance()->IsUpdating();
}

// Ends the hold that the code pane's tick set during the load and asks for a restart, which the
// next tick carries out.
void CTimelineWindow::OnDebugSnapshotLoaded() {
  m_TraceRestarted = true;
  m_HoldForSnapshot = false;
  _WakePeriodic();
}

// Only marks the change. However many arrive between two ticks, the graphs are rebuilt once.
void CTimelineWindow::OnDataSamplingSetupChanged() {
  m_DataSetupChanged = true;
  _WakePeriodic();
}

// The restart check comes before the fetch so that new samples are not added to graphs of the old
// run. The result tells only whether samples were taken; a repaint or restart alone does not make
// the cursor follow.
bool CTimelineWindow::_UpdateSamplePane(int Pane, FIFO_BUFFER* pFifo, I64 FetchMs,
                                        TIMELINE_PANE_UPDATE* p) {
  if (TIMELINE_CheckSampleRestart(pFifo, Pane, p)) {
    m_aInfo[Pane].OffsetToCode = 0;
    _SendRefreshEvent();
  }
  bool Took = false;
  if (TIMELINE_GetFifoPending(pFifo) > 0 && TIMELINE_IsDue(p->LastFetchTime, FetchMs)) {
    if (Pane == PLOTPANE_DATA)
      TIMELINE_FetchDataSamples(p);
    else
      TIMELINE_FetchPowerSamples(p);
    _SendRefreshEvent();
    // Taken after the fetch, so the interval runs from its end and a slow fetch does not make the
    // next one due at once.
    p->LastFetchTime = PLOTPANE_GetTimeMs();
    p->RepaintPending = p->StatusPending = true;
    p->LastTotalSamples = TIMELINE_GetFifoTotal(pFifo);
    Took = true;
  }
  // Tried on every tick, as the request may be left from an earlier one whose interval had not yet
  // passed.
  if (TIMELINE_TakeRepaint(p)) Repaint();
  const CPlotPainter* pFocused = qobject_cast<const CPlotPainter*>(QApplication::focusWidget());
  const bool Power = Pane == PLOTPANE_POWER;
  if (TIMELINE_TakeStatus(p, pFocused)) {
    if (!Power) m_Form.widgetDataLegend->adjustSize();
    emit StatusTextChanged();
    if (Power) {
      // The averages are renewed before the legend is resized, so that it is fitted to the new
      // values.
      _UpdatePowerAverage();
      m_Form.widgetPowerLegend->adjustSize();
    }
  }
  // The averages also have an interval of their own, so they are renewed even when no status is
  // due.
  if (Power && TIMELINE_IsDue(p->LastAverageTime, TIMELINE_AVERAGE_MS)) {
    _UpdatePowerAverage();
    p->LastAverageTime = PLOTPANE_GetTimeMs();
  }
  return Took;
}

bool CTimelineWindow::OnPeriodicUpdateTimeoutData() {
  TIMELINE_PANE_UPDATE& s = m_DataUpdate;
  // A LastRepaintTime of 0 makes the first tick build the graphs. This comes before
  // _UpdateSamplePane so that its fetch finds them in place.
  if (s.LastRepaintTime == 0 || m_DataSetupChanged) {
    _RebuildDataGraphs();
    m_DataSetupChanged = false;
    s.RepaintPending = s.StatusPending = true;
  }
  return _UpdateSamplePane(PLOTPANE_DATA, DSAMPLE_GetRing(), TIMELINE_DATA_FETCH_MS, &s);
}

bool CTimelineWindow::OnPeriodicUpdateTimeoutPower() {
  TIMELINE_PANE_UPDATE& s = m_PowerUpdate;
  CPowerSamplingModel* pModel = CPowerSamplingWindow::GetModel();
  // Two of the model's columns are not channels: 5 columns give 3 channels. No model, or fewer
  // than two columns, gives 0.
  const int Channels = pModel ? std::max(0, pModel->columnCount() - 2) : 0;
  if (s.LastRepaintTime == 0 || Channels != GRAPH_GetCount(GRAPH_PANE_POWER)) {
    _RebuildPowerGraphs();
    s.RepaintPending = s.StatusPending = true;
  }
  return _UpdateSamplePane(PLOTPANE_POWER, &POWER_GetStore()->RawSamples, TIMELINE_POWER_FETCH_MS,
                           &s);
}

bool CTimelineWindow::OnPeriodicUpdateTimeoutCode() {
  TIMELINE_PANE_UPDATE& s = m_CodeUpdate;
  if (SNAPSHOT_IsLoadInProgress()) m_HoldForSnapshot = true; // until the snapshot is loaded
  // The restart runs before the fetch, so new instructions go into an emptied timeline. It is not
  // stopped by the snapshot hold, which is passed only to the fetch test.
  if (TIMELINE_CodeNeedsRestart(m_TraceRestarted, m_LastStepTime)) {
    m_TraceRestarted = false;
    TIMELINE_Reset();
    m_aInfo[PLOTPANE_CODE].OffsetToCode = 0;
    _SendRefreshEvent();
    s.RepaintPending = s.StatusPending = true;
    emit BacktraceSelected(-1);
  }
  bool Took = false;
  if (TIMELINE_CodeCanFetch(s, m_LastStepTime, isVisible(), m_HoldForSnapshot)) {
    // Allocated at the first fetch and kept for later ones, so a window that never fetches code
    // does not pay for it.
    if (m_FetchBuffer.empty()) m_FetchBuffer.resize(TIMELINE_FETCH_BUFFER_SIZE);
    TIMELINE_FetchCodeTrace(m_FetchBuffer.data(), _CachedPc());
    _SendRefreshEvent();
    // The unchecked cast relies on the handler in the code pane's slot being a
    // CTimelineInputHandler.
    static_cast<CTimelineInputHandler*>(m_apHandler[PLOTPANE_CODE])->ClearRecords();
    s.LastFetchTime = PLOTPANE_GetTimeMs();
    s.RepaintPending = s.StatusPending = true;
    Took = true;
  }
  if (TIMELINE_TakeRepaint(&s)) Repaint();
  _UpdateStatus(&s);
  return Took;
}
