// CCodeProfileWindow: the live update. The view's stream reads fill the execution profile (trace
// reads, and the probe's statistics on streaming probes with Trace Pins); the window's refresh (a
// source of the acquisition tick that follows the reads) recomputes the tree's statistics at
// most every 100 ms when the total fetch count changed. The status text shows the view's run
// clock, the time the target ran with the trace on since the profile's reset.
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "symbols/prof.h"

namespace {

const I64 _REFRESH_MS = 100;    // statistics recomputed at most this often
const I64 _RUN_TIME_STEP = 100; // run time shown in steps of this many ms

CCodeProfileWindow::CLOCK_FUNC* g_pfEpochMs = nullptr; // null: the system clock

I64 _EpochMs() {
  return g_pfEpochMs != nullptr ? g_pfEpochMs() : QDateTime::currentMSecsSinceEpoch();
}

CDevice* _Device() {
  return CDevice::GetIfCreated();
}

} // namespace

QString CCodeProfileWindow::_ElapsedText(const QElapsedTimer& Watch) {
  const qint64 Ns = Watch.nsecsElapsed();
  return QString::asprintf("%d.%03d ms", (int)(Ns / 1000000), (int)(Ns / 1000 % 1000));
}

void CCodeProfileWindow::SetClocks(CLOCK_FUNC* pfEpochMs, CLOCK_FUNC* pfMonotonicMs) {
  g_pfEpochMs = pfEpochMs;
  CViewStreams::SetRunClock(pfMonotonicMs);
  CCodeProfileDataModel::SetClock(pfEpochMs);
}

void CCodeProfileWindow::OnDeviceResumeDone(I32 ResumeMode) {
  CModelViewWindow::OnDeviceResumeDone(ResumeMode);
  _WakeRefresh();
}

// The refresh runs again while the trace runs: a stop has counts to come, a run changes them.
void CCodeProfileWindow::_WakeRefresh() {
  const CDevice* pDevice = _Device();
  if (pDevice && pDevice->IsConnected() && pDevice->GetTraceState().IsInstTraceStarted.load() &&
      !_pRefresh->isActive())
    _pRefresh->start();
}

// Counts that arrive after the refresh stopped (reads that end after the halt) still reach
// the tree: the refresh runs until it has shown them.
void CCodeProfileWindow::_ShowNewCounts() {
  if (!_pRefresh->isActive()) _pRefresh->start();
}

// An update request: the view reads the statistics again, the tree follows.
void CCodeProfileWindow::Update(U64, U8) {
  CViewStreams::GetInstance()->RestartInstStats();
  _WakeRefresh();
}

bool CCodeProfileWindow::IsUpdating() {
  return CViewStreams::GetInstance()->IsStatsUpdating();
}

void CCodeProfileWindow::OnUpdateTimerTimeout() {
  const I64 Now = _EpochMs();
  if (Now - _Live.LastRefreshMs > _REFRESH_MS) {
    if (PROF_GetTotalFetchCount() != _Live.RememberedTotal && IsVisible()) {
      _RefreshFromLiveData();
      _Live.RememberedTotal = PROF_GetTotalFetchCount();
    }
    _Live.LastRefreshMs = Now;
  }
  // Halted with nothing left to read or show: nothing changes until the next stop or run.
  const CDevice* pDevice = _Device();
  const bool Shown = PROF_GetTotalFetchCount() == _Live.RememberedTotal || !IsVisible();
  if (!IsUpdating() && Shown && (pDevice == nullptr || pDevice->IsHalted())) _pRefresh->stop();
}

// The view's stream reads counted a trace read into the profile (CViewStreams).
void CCodeProfileWindow::_OnTraceRead(const VIEW_TRACE_READ& r) {
  if (r.Profiled && r.Read != 0) _ShowNewCounts();
}

void CCodeProfileWindow::_ResetRunTime() {
  _Live.RememberedTotal = 0;
}

void CCodeProfileWindow::_RefreshFromLiveData() {
  QElapsedTimer Watch;
  Watch.start();
  const U64 DataFetches = _pModel->GetDataFetchCount(_pModel->Root);
  if (DataFetches != _Live.LastDataFetches)
    qWarning("Code profile: data address(es) were fetched.");
  _pModel->UpdateStatistics();
  qDebug().noquote() << QStringLiteral("Processed live trace data in ") + _ElapsedText(Watch);
  _Live.LastDataFetches = DataFetches;
  _ReSort();
  emit StatusTextChanged();
}

QString CCodeProfileWindow::GetStatusText() {
  const U64 Total = PROF_GetTotalFetchCount();
  I64 Ms = CViewStreams::GetInstance()->GetProfileRunMs();
  Ms -= Ms % _RUN_TIME_STEP;
  const float Seconds = (float)Ms / 1000.0f;
  const QString Rate =
      Seconds > 0 ? StrConv::U64ToStr((U64)((float)Total / Seconds), true) : QStringLiteral("0");
  return QStringLiteral("Code Profile Instruction Count: ") + StrConv::U64ToStr(Total, true) +
         QStringLiteral(" in ") + StrConv::DoubleToGroupedStr(Seconds, QChar()) +
         QStringLiteral("s (") + Rate + QStringLiteral("/s)");
}
