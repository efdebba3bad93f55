// The reads of the target's streams into the stores.
#include "gui/framework/viewstreams.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include "core/hostif.h"
#include "core/itrace.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "gui/framework/viewtick.h"
#include "symbols/prof.h"

namespace {

CViewStreams* _pInstance = nullptr; // the one owner of the stream reads

const int _TRACE_TICK_MS = 5;         // the trace reads' period
const I64 _TRACE_CHECK_MS = 5;        // the device is looked at when more than this has passed
const I64 _MAX_EMPTY_TRACE_READS = 3; // halted: reads without data before they end

} // namespace

CViewStreams::CViewStreams(QObject* pParent) : QObject(pParent) {
  _pInstance = this;
  SetRank(RANK_SESSION);
  _pTraceReads = new CTickSource(this, "trace reads");
  _pTraceReads->setInterval(_TRACE_TICK_MS);
  connect(_pTraceReads, &CTickSource::timeout, this, &CViewStreams::_OnTraceTick);
  _MakeSampling();
}

CViewStreams::~CViewStreams() {
  YFile::CloseLogFile(YFile::LOG_FILE_TIMESTAMPS);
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
}

void CViewStreams::OnDeviceStartInstTraceDone() {
  _pTraceReads->start();
}

void CViewStreams::OnDeviceStopInstTraceDone() {
  _pTraceReads->stop();
}

void CViewStreams::OnDeviceResumeDone(I32) {
  _WakeTraceReads();
}

// The reads tick again while the trace runs: a stop has instructions to read, a run streams.
void CViewStreams::_WakeTraceReads() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice && pDevice->IsConnected() && pDevice->GetTraceState().IsInstTraceStarted &&
      !_pTraceReads->isActive())
    _pTraceReads->start();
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
