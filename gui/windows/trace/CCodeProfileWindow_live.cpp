// CCodeProfileWindow: the live update. Every round of the statistics poll (a source of the
// acquisition tick) decides whether the probe is asked for instruction statistics (streaming
// probes with Trace Pins), and at most every 100 ms the tree's statistics are recomputed when
// the total fetch count changed. The window also measures the target's run time for the
// status text.
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "symbols/prof.h"

namespace {

const I64 _POLL_MS = 5;         // statistics-read decisions at most this often
const I64 _REFRESH_MS = 100;    // statistics recomputed at most this often
const int _MAX_UNCHANGED = 3;   // reads without new data after a halt
const I64 _RUN_TIME_STEP = 100; // run time shown in steps of this many ms

CCodeProfileWindow::CLOCK_FUNC* g_pfEpochMs = nullptr;     // null: the system clock
CCodeProfileWindow::CLOCK_FUNC* g_pfMonotonicMs = nullptr; // null: a steady clock

I64 _EpochMs() {
  return g_pfEpochMs != nullptr ? g_pfEpochMs() : QDateTime::currentMSecsSinceEpoch();
}

I64 _MonotonicMs() {
  if (g_pfMonotonicMs != nullptr) return g_pfMonotonicMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CDevice* _Device() {
  return CDevice::GetIfCreated();
}

bool _IsHalted() {
  const CDevice* pDevice = _Device();
  return pDevice == nullptr || pDevice->IsHalted();
}

} // namespace

QString CCodeProfileWindow::_ElapsedText(const QElapsedTimer& Watch) {
  const qint64 Ns = Watch.nsecsElapsed();
  return QString::asprintf("%d.%03d ms", (int)(Ns / 1000000), (int)(Ns / 1000 % 1000));
}

void CCodeProfileWindow::SetClocks(CLOCK_FUNC* pfEpochMs, CLOCK_FUNC* pfMonotonicMs) {
  g_pfEpochMs = pfEpochMs;
  g_pfMonotonicMs = pfMonotonicMs;
  CCodeProfileDataModel::SetClock(pfEpochMs);
}

void CCodeProfileWindow::OnDeviceResumeDone(I32 ResumeMode) {
  CModelViewWindow::OnDeviceResumeDone(ResumeMode);
  _WakeStatsPoll();
}

// The poll ticks again while the trace runs: a stop has statistics to read, a run changes them.
void CCodeProfileWindow::_WakeStatsPoll() {
  const CDevice* pDevice = _Device();
  if (pDevice && pDevice->IsConnected() && pDevice->GetTraceState().IsInstTraceStarted.load() &&
      !_pStatsPoll->isActive())
    _pStatsPoll->start();
}

// Counts that arrive after the poll stopped (trace reads that end after the halt) still reach
// the tree: the poll runs until it has shown them.
void CCodeProfileWindow::_ShowNewCounts() {
  if (!_pStatsPoll->isActive()) _pStatsPoll->start();
}

void CCodeProfileWindow::Update(U64, U8) {
  _Live.UnchangedReads = 0;
  _WakeStatsPoll();
}

void CCodeProfileWindow::OnUpdateTimerTimeout() {
  const I64 Now = _EpochMs();
  if (Now - _Live.LastPollMs > _POLL_MS) {
    const bool Needed = _IsStatsReadNeeded();
    if (Needed) _ReadInstStats();
    _Live.LastPollMs = Now;
    _Live.Updating = Needed;
  }
  if (Now - _Live.LastRefreshMs > _REFRESH_MS) {
    if (PROF_GetTotalFetchCount() != _Live.RememberedTotal && IsVisible()) {
      _UpdateRunTime();
      _RefreshFromLiveData();
      _Live.RememberedTotal = PROF_GetTotalFetchCount();
    }
    _Live.LastRefreshMs = Now;
  }
  // Halted with nothing left to read or show: nothing changes until the next stop or run.
  const CDevice* pDevice = _Device();
  const bool Shown = PROF_GetTotalFetchCount() == _Live.RememberedTotal || !IsVisible();
  if (!_Live.Updating && Shown && (pDevice == nullptr || pDevice->IsHalted())) _pStatsPoll->stop();
}

// The statistics carry the profile only with Trace Pins: with another source the simple-trace
// reads add their fetches, and reading statistics as well would count each fetch twice.
bool CCodeProfileWindow::_IsStatsReadNeeded() {
  const CDevice* pDevice = _Device();
  if (pDevice == nullptr || !pDevice->IsConnected()) return false;
  if (!pDevice->GetTraceState().IsInstTraceStarted.load()) return false;
  if (!pDevice->GetStreamingTraceCapability()) return false;
  if (SYSVAR_GetInt(VAR_TRACE_SOURCE) != CDevice::TRACE_SOURCE_PINS) return false;
  if (_pModel->StatRanges.isEmpty()) return false;
  return !pDevice->IsHalted() || _Live.UnchangedReads < _MAX_UNCHANGED;
}

void CCodeProfileWindow::_ReadInstStats() {
  QVector<U64> Pairs;
  Pairs.reserve(_pModel->StatRanges.size() * 2);
  for (const CAddrRange& r : _pModel->StatRanges) {
    Pairs.append(r.Start);
    Pairs.append(r.Start + r.Size < r.Start ? ~0ull : r.Start + r.Size);
  }
  if (Pairs.isEmpty() || _Device() == nullptr) return;
  _Device()->ReadSimpleTraceInstStatsAsync((U32)(Pairs.size() / 2), Pairs.data());
}

void CCodeProfileWindow::OnDeviceReadInstStatsDone(U32 NumRanges, U64* paRanges, I32 NumRead,
                                                   U64 Result2, U64 Result3, void* paStats1,
                                                   void* paStats2) {
  if (paStats1 == nullptr || paStats2 == nullptr || paRanges == nullptr) return;
  if (Result2 == _Live.LastStatsTotal) {
    if (_IsHalted()) _Live.UnchangedReads++;
    return;
  }
  _Live.UnchangedReads = 0;
  _Live.LastStatsTotal = Result2;
  const auto* paFetch = static_cast<const YELKIN_STRACE_INST_STAT*>(paStats1);
  const auto* paNotExec = static_cast<const YELKIN_STRACE_INST_STAT*>(paStats2);
  const U64 NumEntries = NumRead > 0 ? (U64)NumRead : 0;
  U64 c = 0;
  for (U32 i = 0; i < NumRanges; i++) {
    const U64 Start = paRanges[2 * i], End = paRanges[2 * i + 1];
    const U64 n = End > Start ? (End - Start) / 2 : 0;
    if (c + n > NumEntries) {
      qWarning("array index out of bounds");
      break;
    }
    PROF_SetCounts(Start, (U32)n, Result2, Result3, &paFetch[c].Count, &paNotExec[c].Count);
    c += n;
  }
  _ShowNewCounts();
}

// The view's stream reads counted a trace read into the profile (CViewStreams).
void CCodeProfileWindow::_OnTraceRead(const VIEW_TRACE_READ& r) {
  if (!r.Profiled) return;
  if (r.Read != 0) {
    _Live.UnchangedReads = 0;
    _ShowNewCounts();
  } else if (_IsHalted()) {
    _Live.UnchangedReads++;
  }
}

I64 CCodeProfileWindow::_RunClockElapsed() const {
  return _Live.RunStartMs < 0 ? 0 : _MonotonicMs() - _Live.RunStartMs;
}

void CCodeProfileWindow::_ResetRunTime() {
  _Live.RunStartMs = -1;
  _Live.AccumulatedMs = 0;
  _Live.LastStatsTotal = 0;
  _Live.RememberedTotal = 0;
}

void CCodeProfileWindow::_UpdateRunTime() {
  const CDevice* pDevice = _Device();
  if (_Live.RunStartMs >= 0 && _IsHalted()) {
    _Live.AccumulatedMs += _RunClockElapsed();
    _Live.RunStartMs = -1;
  }
  if (_Live.RunStartMs < 0 && pDevice != nullptr && pDevice->IsConnected() && !pDevice->IsHalted())
    _Live.RunStartMs = _MonotonicMs();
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
  I64 Ms = _Live.AccumulatedMs + _RunClockElapsed();
  Ms -= Ms % _RUN_TIME_STEP;
  const float Seconds = (float)Ms / 1000.0f;
  const QString Rate =
      Seconds > 0 ? StrConv::U64ToStr((U64)((float)Total / Seconds), true) : QStringLiteral("0");
  return QStringLiteral("Code Profile Instruction Count: ") + StrConv::U64ToStr(Total, true) +
         QStringLiteral(" in ") + StrConv::DoubleToGroupedStr(Seconds, QChar()) +
         QStringLiteral("s (") + Rate + QStringLiteral("/s)");
}
