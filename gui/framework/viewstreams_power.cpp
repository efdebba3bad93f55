// The power reads and the data sampler of the view's stream reads.
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CDataSampler.h"
#include "gui/framework/power.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "symbols/prof.h"

namespace {

constexpr int POWER_READ_MS = 10;            // pause between reads
constexpr U32 POWER_READ_SIZE = 10000;       // samples per read job
constexpr U64 POWER_EMPTY_READS_TO_STOP = 3; // empty reads that end polling off-line or at reset

I64 _Speed() {
  return SYSVAR_GetInt(VAR_POWER_SAMPLING_SPEED);
}

bool _IsConnected() {
  const CDevice* p = CDevice::GetIfCreated();
  return p != nullptr && p->IsConnected();
}

bool _IsPowerTraceActive() {
  CDevice* p = CDevice::GetIfCreated();
  return p != nullptr && p->GetStreamState().IsPowerTraceActive.load();
}

} // namespace

CViewStreams::POWER_SAMPLES_ADDED_FUNC* CViewStreams::s_pfPowerSamplesAdded = nullptr;

void CViewStreams::_MakeSampling() {
  _pPowerReads = new CTickSource(this, "power reads");
  _pPowerReads->setInterval(POWER_READ_MS);
  _pPowerReads->setSingleShot(true);
  connect(_pPowerReads, &CTickSource::timeout, this, &CViewStreams::ReadPower);
  // Item size and key of both stores; their size comes with the preference.
  POWER_PrepareStores();
  _pDataSampler = new CDataSampler(this); // a device listener of the view's rank itself
}

// ---- the main window's broadcasts ----

void CViewStreams::OnStartupComplete(U64) {
  StartPowerSamplingIfEnabled();
  _pDataSampler->StartSampling();
}

void CViewStreams::OnSysVarChanged(int VarID, I64) {
  if (VarID != VAR_POWER_SAMPLING_SPEED) return;
  // The trace restarts at the new speed once the device reports it stopped.
  _PowerRestartPending = StopPowerSampling();
  if (!_PowerRestartPending) StartPowerSamplingIfEnabled();
}

// The store is emptied only when its size changes: the windows made later hear the same value,
// and must not lose what was gathered before they came.
void CViewStreams::SetPreference(int SysVarID, I64 Value) {
  // The profile's filtered sums, which the code windows' side bars draw, follow the preference.
  if (SysVarID == PREF_EXEC_PROFILE_RESPECTS_FILTERS) PROF_ClearCaches();
  if (SysVarID != PREF_MAX_POWER_SAMPLES || Value == _PowerSamplesSize) return;
  _PowerSamplesSize = Value;
  POWER_SetMaxSamples(Value > 0 ? (U64)Value : 0);
  ClearPowerSamples();
}

void CViewStreams::OnDebugSnapshotLoaded() {
  PROF_ClearCaches(); // the snapshot's profile replaced the counts the caches were made of
  if (CDevice* p = CDevice::GetIfCreated()) p->FlushPowerTraceAsync();
}

// ---- device events ----

void CViewStreams::OnDeviceConnectDone(I32 ConnectMode) {
  ClearPowerSamples();
  if (ConnectMode != CM_ATTACH) return;
  POWER_GetStore()->RestartPending = true;
  StartPowerSamplingIfEnabled();
}

void CViewStreams::OnDeviceAboutToDisconnect() {
  StopPowerSampling();
}

// Nothing is left to read once the target is gone.
void CViewStreams::OnDeviceDisconnectDone() {
  _AtReset = false;
  _StatsRequestResets.clear(); // the jobs still queued went with the connection
  SetPowerReadsActive(false);
  StopRunClock();
}

void CViewStreams::_NotePowerStop(bool AtReset) {
  _AtReset = AtReset;
}

void CViewStreams::OnDeviceAboutToResume(I32) {
  _AtReset = false;
  POWER_GetStore()->RestartPending = true;
  _PowerReadMisses = 0;
  StartPowerSamplingIfEnabled();
  SetPowerReadsActive(true);
}

// ---- power ----

void CViewStreams::StartPowerSamplingIfEnabled() {
  CDevice* p = CDevice::GetIfCreated();
  if (p == nullptr || _AtReset) return;
  if (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 || _Speed() == 0 || _IsPowerTraceActive()) return;
  p->StartPowerTraceAsync((U32)_Speed());
}

bool CViewStreams::StopPowerSampling() {
  CDevice* p = CDevice::GetIfCreated();
  if (p == nullptr || !p->IsConnected()) return false;
  DEVICE_JOB Job = {};
  Job.JobType = JT_STOP_POWER_TRACE;
  p->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
  return true;
}

void CViewStreams::ClearPowerSamples() {
  if (CDevice* p = CDevice::GetIfCreated()) p->FlushPowerTraceAsync();
  POWER_ClearStore();
  emit PowerCleared();
}

void CViewStreams::SetPowerReadsActive(bool On) {
  _PowerUpdating = On && _IsConnected() && _Speed() > 0;
  _pPowerReads->blockSignals(!_PowerUpdating); // a blocked source marks a read under way stale
  if (_PowerUpdating) {
    _pPowerReads->start();
  } else {
    _pPowerReads->stop();
  }
}

bool CViewStreams::IsPowerReadTimerRunning() const {
  return _pPowerReads->isActive();
}

void CViewStreams::ReadPower() {
  if (CDevice* p = CDevice::GetIfCreated()) p->ReadPowerTraceAsync(POWER_READ_SIZE, false);
}

void CViewStreams::OnDeviceStopPowerTraceDone() {
  if (!_PowerRestartPending) return;
  _PowerRestartPending = false;
  StartPowerSamplingIfEnabled();
}

// A stop that failed leaves no trace running either: the new speed starts all the same.
void CViewStreams::OnDeviceStopPowerTraceFailed() {
  OnDeviceStopPowerTraceDone();
}

void CViewStreams::OnDeviceStartPowerTraceDone(U32, U32, U32, U32) {
  CDevice* p = CDevice::GetIfCreated();
  if (p == nullptr) return;
  POWER_GetStore()->ValueScale = (int)p->GetStreamState().PowerTraceTimeBase.load();
  if (!_AtReset) SetPowerReadsActive(true);
  emit PowerStarted();
}

void CViewStreams::OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) {
  ClearPowerSamples();
}

void CViewStreams::OnDeviceReadPowerTraceDone(U32 NumSamples, I32 NumRead, U64* paSamples) {
  if (_pPowerReads->signalsBlocked()) return; // the reads stopped since: a stale read
  if (NumRead > 0 && (paSamples == nullptr || (U32)NumRead > NumSamples)) return;
  if (NumRead > 0) {
    POWER_AddSamples(paSamples, (U32)NumRead);
    if (s_pfPowerSamplesAdded) s_pfPowerSamplesAdded();
    POWER_GetStore()->RestartPending = false;
    _PowerReadMisses = 0;
    SetPowerReadsActive(true);
    emit PowerRead((U64)NumRead);
    return;
  }
  const bool Idle = !_IsConnected() || _AtReset;
  if (Idle && _PowerReadMisses >= POWER_EMPTY_READS_TO_STOP) {
    SetPowerReadsActive(false);
    StopPowerSampling();
    emit PowerRead(0);
    return;
  }
  _PowerReadMisses++;
  SetPowerReadsActive(true);
}
