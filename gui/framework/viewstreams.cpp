// The reads of the target's streams into the stores.
#include "gui/framework/viewstreams.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>

#include "core/hostif.h"
#include "core/itrace.h"
#include "core/log.h"
#include "core/qutil.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/viewtick.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

namespace {

CViewStreams* _pInstance = nullptr; // the one owner of the stream reads

const int _TRACE_TICK_MS = 5;         // the trace reads' period
const I64 _TRACE_CHECK_MS = 5;        // the device is looked at when more than this has passed
const I64 _MAX_EMPTY_TRACE_READS = 3; // halted: reads without data before they end
const int _STATS_TICK_MS = 100;       // the statistics poll's period
const int _MAX_UNCHANGED_STATS = 3;   // halted: results without new data before the poll ends
const U64 _STAT_RANGE_GAP = 512;      // statistics ranges this close are asked for as one
const int _MAX_STATS_REQUESTS = 16;   // more than the device queues and answers at once

CViewStreams::RUN_CLOCK_FUNC* _pfRunClock = nullptr; // null: a steady clock

I64 _RunClockMs() {
  if (_pfRunClock != nullptr) return _pfRunClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Starts a stream's source while connected with the trace on, unless it already runs.
void _StartWhileTraced(CTickSource* pSource) {
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice && pDevice->IsConnected() && pDevice->GetTraceState().IsInstTraceStarted &&
      !pSource->isActive())
    pSource->start();
}

} // namespace

CViewStreams::CViewStreams(QObject* pParent) : QObject(pParent) {
  _pInstance = this;
  SetRank(RANK_SESSION);
  _pTraceReads = new CTickSource(this, "trace reads");
  _pTraceReads->setInterval(_TRACE_TICK_MS);
  connect(_pTraceReads, &CTickSource::timeout, this, &CViewStreams::_OnTraceTick);
  _MakeSampling();
  _pStatsPoll = new CTickSource(this, "statistics poll");
  _pStatsPoll->setInterval(_STATS_TICK_MS);
  connect(_pStatsPoll, &CTickSource::timeout, this, &CViewStreams::PollInstStats);
  // The execution profile is the reads' store: it exists as long as they do, with or without a
  // window that shows it.
  if (PROF_GetTable(PROF_FETCH) == nullptr) PROF_Init();
}

CViewStreams::~CViewStreams() {
  YFile::CloseLogFile(YFile::LOG_FILE_TIMESTAMPS);
  PROF_Exit();
  if (_pInstance == this) _pInstance = nullptr;
}

CViewStreams* CViewStreams::GetInstance() {
  return _pInstance != nullptr ? _pInstance : new CViewStreams(QCoreApplication::instance());
}

CViewStreams* CViewStreams::GetIfCreated() {
  return _pInstance;
}

void CViewStreams::OnDeviceHaltDone(U64, I32) {
  NoteStop();
  _NotePowerStop(false);
}

void CViewStreams::OnDeviceResetDone(U64, I32) {
  NoteStop();
  _NotePowerStop(true);
}

void CViewStreams::OnDeviceStepped(U64) {
  NoteStop();
  _NotePowerStop(false);
}

void CViewStreams::OnDeviceSetExecStateDone(U64, U8, U64, U8) {
  NoteStop();
}

// ---- instruction trace ----

// Updating only while the reads tick: without a running trace nothing is left to read, and
// nothing would ever end the update.
void CViewStreams::NoteStop() {
  _TraceEmptyReads = 0;
  _WakeTraceReads();
  _TraceUpdating = _pTraceReads->isActive();
  RestartInstStats();
  StopRunClock();
}

void CViewStreams::OnDeviceStartInstTraceDone() {
  _pTraceReads->start();
  _pStatsPoll->start();
  _StatsRequestResets.clear();
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr && pDevice->IsConnected() && !pDevice->IsHalted()) StartRunClock();
}

// A request whose answer the device dropped (a job dropped at a halt, a full completion ring)
// never pairs up: the trace's start and stop, a disconnect and a bound on the queue end them.
void CViewStreams::OnDeviceStopInstTraceDone() {
  _pTraceReads->stop();
  _pStatsPoll->stop();
  _StatsUpdating = false;
  _StatsRequestResets.clear();
  StopRunClock();
}

// A resume starts the run clock whatever the device says by now: the run may already have
// ended, and its halt, which stops the clock, is still to come.
void CViewStreams::OnDeviceResumeDone(I32) {
  _WakeTraceReads();
  _WakeStatsPoll();
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr && pDevice->IsConnected() && pDevice->GetTraceState().IsInstTraceStarted)
    StartRunClock();
}

// The reads tick again while the trace runs: a stop has instructions to read, a run streams.
void CViewStreams::_WakeTraceReads() {
  _StartWhileTraced(_pTraceReads);
}

bool CViewStreams::IsTraceReadDue() const {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (!pDevice || !pDevice->IsConnected() || !pDevice->GetTraceState().IsInstTraceStarted ||
      !pDevice->IsHalted())
    return false;
  if (_TraceEmptyReads == 0) return true;
  return ITRACE_GetInstsToBlockEnd(0) < (U64)SYSVAR_GetInt(VAR_TRACE_MAX_INST_CNT) &&
         _TraceEmptyReads < _MAX_EMPTY_TRACE_READS;
}

void CViewStreams::_OnTraceTick() {
  const I64 Now = CViewTick::NowMs();
  if (Now - _LastTraceCheckMs <= _TRACE_CHECK_MS) return;
  _LastTraceCheckMs = Now;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (IsTraceReadDue()) {
    if (!pDevice->IsJobScheduled(JT_READ_SIMPLE_TRACE, 1)) {
      const bool WithTimestamps = SYSVAR_GetInt(VAR_TRACE_TIMESTAMPS_ENABLED) != 0 &&
                                  SYSVAR_GetInt(VAR_TRACE_SOURCE) == CDevice::TRACE_SOURCE_PINS;
      pDevice->ReadSimpleInstTraceAsync(WithTimestamps);
    }
    return;
  }
  _TraceUpdating = false;
  // Halted with every read made: nothing changes until the next stop or run.
  if (!pDevice || pDevice->IsHalted()) _pTraceReads->stop();
}

void CViewStreams::OnDeviceReadInstTraceDone(U32 NumItems, I32 NumRead, I32 HaltReason,
                                             I32 HaltedSinceRead, U64* paPC, void* paTimestamps,
                                             I32 NumTimestamps) {
  VIEW_TRACE_READ r;
  r.Read = paPC == nullptr ? 0 : (U32)std::clamp<I64>(NumRead, 0, NumItems);
  const U32 NumTS =
      paTimestamps == nullptr || r.Read == 0 ? 0 : (U32)std::clamp<I64>(NumTimestamps, 0, NumItems);
  r.paPC = paPC;
  r.NewRun = HaltedSinceRead != 0;
  // The device returns what its buffer holds, nearly always fewer instructions than the request
  // (a buffer size), so a count below the request does not say that the run went on: a read
  // after a stop always opens a block. Continuation blocks come from the split of long blocks.
  r.ShortRead = false;
  r.HaltReason = HaltReason;
  r.Accepted = r.Read == 0 ? 0
                           : ITRACE_AddInsts(r.Read, paPC, NumTS,
                                             (YELKIN_STRACE_TIMESTAMP_INFO*)paTimestamps, r.NewRun,
                                             r.ShortRead, HaltReason, &r.Dropped);
  _TraceEmptyReads = r.Accepted > 0 ? 0 : _TraceEmptyReads + 1;
  _WriteTimestampLog(paTimestamps, NumTS);
  // With Trace Pins on a streaming probe the profile is the probe's statistics: counting the
  // reads as well would count each fetch twice.
  const CDevice* pDevice = CDevice::GetIfCreated();
  r.Profiled = !(pDevice != nullptr && pDevice->GetStreamingTraceCapability() &&
                 SYSVAR_GetInt(VAR_TRACE_SOURCE) == CDevice::TRACE_SOURCE_PINS);
  if (r.Profiled && r.Read != 0) PROF_AddFetches(r.Read, paPC);
  emit TraceRead(r);
}

// 12 bytes a record: the U32 instruction index, then the U64 cycle count, in host order.
void CViewStreams::_WriteTimestampLog(const void* paTimestamps, U32 NumTimestamps) {
  if (APP_GetTimestampLogFilePath() == nullptr) return;
  QFile* pFile = YFile::GetLogFile(YFile::LOG_FILE_TIMESTAMPS);
  if (pFile == nullptr || !pFile->isOpen()) {
    if (!_TimestampLogFailed)
      LOG_Error(QStringLiteral("Could not open the timestamp log file ") +
                QString::fromUtf8(APP_GetTimestampLogFilePath()));
    _TimestampLogFailed = true;
    return;
  }
  if (paTimestamps == nullptr || NumTimestamps == 0) return;
  YFile::CutOversizedLogFile(pFile);
  const auto* pInfo = (const YELKIN_STRACE_TIMESTAMP_INFO*)paTimestamps;
  QByteArray Bytes;
  Bytes.reserve((int)NumTimestamps * 12);
  for (U32 i = 0; i < NumTimestamps; i++) {
    const U32 Index = pInfo[i].InstIndex;
    const U64 Cycles = pInfo[i].Cycles;
    Bytes.append((const char*)&Index, sizeof(Index));
    Bytes.append((const char*)&Cycles, sizeof(Cycles));
  }
  pFile->write(Bytes);
  pFile->flush();
}

// ---- instruction statistics ----

void CViewStreams::RestartInstStats() {
  _StatsUnchangedReads = 0;
  _WakeStatsPoll();
}

// The poll ticks again while the trace runs: a stop has statistics to read, a run changes them.
void CViewStreams::_WakeStatsPoll() {
  _StartWhileTraced(_pStatsPoll);
}

// The statistics carry the profile only with Trace Pins: with another source the simple-trace
// reads add their fetches, and reading statistics as well would count each fetch twice.
bool CViewStreams::IsStatsReadNeeded() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr || !pDevice->IsConnected()) return false;
  if (!pDevice->GetTraceState().IsInstTraceStarted) return false;
  if (!pDevice->GetStreamingTraceCapability()) return false;
  if (SYSVAR_GetInt(VAR_TRACE_SOURCE) != CDevice::TRACE_SOURCE_PINS) return false;
  if (GetStatRanges().isEmpty()) return false;
  return !pDevice->IsHalted() || _StatsUnchangedReads < _MAX_UNCHANGED_STATS;
}

// Each range is asked for as a pair (start, end), the end all ones when it would wrap.
void CViewStreams::PollInstStats() {
  _StatsUpdating = IsStatsReadNeeded();
  CDevice* pDevice = CDevice::GetIfCreated();
  if (_StatsUpdating) {
    QVector<U64> Pairs;
    Pairs.reserve(_StatRanges.size() * 2);
    for (const CAddrRange& r : _StatRanges) {
      Pairs.append(r.Start);
      Pairs.append(r.Start + r.Size < r.Start ? ~0ull : r.Start + r.Size);
    }
    if (pDevice->ReadSimpleTraceInstStatsAsync((U32)(Pairs.size() / 2), Pairs.data()) >= 0) {
      if (_StatsRequestResets.size() >= _MAX_STATS_REQUESTS) _StatsRequestResets.dequeue();
      _StatsRequestResets.enqueue(PROF_GetResetCount());
    }
    return;
  }
  // Halted with every result taken: nothing changes until the next stop or run.
  if (pDevice == nullptr || pDevice->IsHalted()) _pStatsPoll->stop();
}

// A result is new when its total differs from the last one taken. A profile changed meanwhile
// (reset, a snapshot loaded) no longer holds that one: the last total is 0 again, as after
// the window's reset.
void CViewStreams::OnDeviceReadInstStatsDone(U32 NumRanges, U64* paRanges, I32 NumRead, U64 Result2,
                                             U64 Result3, void* paStats1, void* paStats2) {
  const bool Stale =
      !_StatsRequestResets.isEmpty() && _StatsRequestResets.dequeue() != PROF_GetResetCount();
  if (Stale || paStats1 == nullptr || paStats2 == nullptr || paRanges == nullptr) return;
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (PROF_GetTotalFetchCount() != _LastProfileTotal) {
    _LastStatsTotal = 0;
    _LastProfileTotal = PROF_GetTotalFetchCount();
  }
  if (Result2 == _LastStatsTotal) {
    if (pDevice == nullptr || pDevice->IsHalted()) _StatsUnchangedReads++;
    return;
  }
  _StatsUnchangedReads = 0;
  _LastStatsTotal = Result2;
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
  _LastProfileTotal = PROF_GetTotalFetchCount();
  emit InstStatsRead();
}

const QAddrRanges& CViewStreams::GetStatRanges() {
  if (!_StatRangesValid || _StatRangesGeneration != ELF_GetGeneration()) UpdateStatRanges();
  return _StatRanges;
}

void CViewStreams::UpdateStatRanges() {
  _StatRanges.clear();
  for (U32 FileNo : ELF_GetSrcFileNos())
    _StatRanges += ELF_GetSrcFileAddrRanges(FileNo);
  for (const CAddrRange& r : ELF_GetAllFuncAddrRanges()) {
    if (r.Size && r.Start != ~0ull && r.Size <= STAT_MAX_FUNC_SIZE) _StatRanges.append(r);
  }
  for (const QAddrRanges& Doc : _StatDocRanges)
    _StatRanges += Doc;
  std::sort(_StatRanges.begin(), _StatRanges.end(),
            [](const CAddrRange& a, const CAddrRange& b) { return a.Start < b.Start; });
  Util::MergeRanges(_StatRanges, _STAT_RANGE_GAP);
  _StatRangesGeneration = ELF_GetGeneration();
  _StatRangesValid = true;
}

void CViewStreams::SetStatDocRanges(U32 Key, const QAddrRanges& Ranges) {
  if (Ranges.isEmpty())
    _StatDocRanges.remove(Key);
  else
    _StatDocRanges[Key] = Ranges;
  UpdateStatRanges();
}

void CViewStreams::OnDeviceReadInstStatsFailed(U32, U64*) {
  if (!_StatsRequestResets.isEmpty()) _StatsRequestResets.dequeue();
}

// ---- the execution profile and its run clock ----

void CViewStreams::ResetProfile() {
  PROF_Reset();
  CViewData::GetInstance()->NoteProfileChanged(); // the side bars' counters
  _RunAccumulatedMs = 0;
  if (_RunStartMs >= 0) _RunStartMs = _RunClockMs();
}

I64 CViewStreams::GetProfileRunMs() const {
  return _RunAccumulatedMs + (_RunStartMs >= 0 ? _RunClockMs() - _RunStartMs : 0);
}

void CViewStreams::StartRunClock() {
  if (_RunStartMs < 0) _RunStartMs = _RunClockMs();
}

void CViewStreams::StopRunClock() {
  if (_RunStartMs < 0) return;
  _RunAccumulatedMs += _RunClockMs() - _RunStartMs;
  _RunStartMs = -1;
}

void CViewStreams::SetRunClock(RUN_CLOCK_FUNC* pfMonotonicMs) {
  _pfRunClock = pfMonotonicMs;
}
