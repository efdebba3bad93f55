// The timeline window's periodic tick: the code pane takes the trace store's new instructions
// in bounded batches, starts over when the store restarted, and repaints and announces its
// status at most as often as the intervals allow.
#include <QApplication>
#include <QEvent>

#include "device/CDevice.h"
#include "gui/windows/timeline/CPlotPainter.h"
#include "gui/windows/timeline/CTimelineInputHandler.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/timeline.h"

namespace {

// The device's cached PC; all ones when it is not valid or there is no device.
U64 _CachedPc() {
  const CDevice* p = CDevice::GetIfCreated();
  return p ? p->GetCurrentPC() : ~0ull;
}

} // namespace

void CTimelineWindow::_SendRefreshEvent() {
  QEvent Leave(QEvent::Leave);
  QCoreApplication::sendEvent(this, &Leave);
}

void CTimelineWindow::_UpdateStatus(TIMELINE_PANE_UPDATE* p) {
  const CPlotPainter* pFocused = qobject_cast<const CPlotPainter*>(QApplication::focusWidget());
  if (TIMELINE_TakeStatus(p, pFocused)) emit StatusTextChanged();
}

void CTimelineWindow::OnPeriodicUpdateTimeout() {
  OnPeriodicUpdateTimeoutCode();
}

bool CTimelineWindow::OnPeriodicUpdateTimeoutCode() {
  TIMELINE_PANE_UPDATE& s = m_CodeUpdate;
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
    if (m_FetchBuffer.empty()) m_FetchBuffer.resize(TIMELINE_FETCH_BUFFER_SIZE);
    TIMELINE_FetchCodeTrace(m_FetchBuffer.data(), _CachedPc());
    _SendRefreshEvent();
    static_cast<CTimelineInputHandler*>(m_apHandler[PLOTPANE_CODE])->ClearRecords();
    s.LastFetchTime = PLOTPANE_GetTimeMs();
    s.RepaintPending = s.StatusPending = true;
    Took = true;
  }
  if (TIMELINE_TakeRepaint(&s)) Repaint();
  _UpdateStatus(&s);
  return Took;
}
