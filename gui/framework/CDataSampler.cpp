// CDataSampler: start, stop and the read loop of data sampling.
#include "gui/framework/CDataSampler.h"

#include <cstring>

#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/dsample.h"

// Runs a capture as a loop of device jobs and their answers. StartSampling and StopSampling only
// queue jobs; the start's done event arms the single-shot timer, its timeout requests a read, and
// the read's done event converts the bytes and arms the timer again. The next read is thus timed
// from the end of the last one. Both UpdateReadTimer and the halt check decide whether the loop
// goes on.
CDataSampler::CDataSampler(QObject* pParent) : QObject(pParent) {
  SetRank(RANK_SESSION); // the ring holds a read before any window hears of it
  m_ReadTimer.setSingleShot(true);
  m_ReadTimer.setInterval(DSAMPLE_READ_TIMER_MS);
  connect(&m_ReadTimer, &CTickSource::timeout, this, &CDataSampler::OnReadTimerTimeout);
}

CDataSampler::~CDataSampler() = default;

void CDataSampler::StartSampling() {
  if (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0) return;
  const U64 Rate = (U64)SYSVAR_GetInt(VAR_HSS_SPEED);
  if (Rate == 0 || DSAMPLE_GetNumExpressions() <= 0) return;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  // An active capture blocks a new start unless its stop is already queued.
  if (pDevice->GetStreamState().IsHSSActive.load() && !pDevice->IsJobScheduled(JT_STOP_HSS, 1))
    return;
  QVector<U64> Pairs;
  if (!DSAMPLE_GetStartPairs(&Pairs)) {
    LOG_Error(QStringLiteral("Data sampling: more than %1 address ranges")
                  .arg((int)DSAMPLE_MAX_START_RANGES));
    return;
  }
  DEVICE_JOB Job = {};
  Job.JobType = JT_START_HSS;
  // Two values make one range: 6 values give a count of 3 and 48 bytes of parameter data.
  Job.Para0 = (U64)(Pairs.size() / 2);
  Job.Para1 = (U64)(I64)DSAMPLE_GetIntervalUs(Rate);
  Job.Para2 = 1;
  const U64 Bytes = (U64)Pairs.size() * sizeof(U64);
  if (Bytes > 0 && pDevice->AllocJobDynParam(&Job, 0, Bytes) >= 0 && Job.apDynPara[0])
    memcpy(Job.apDynPara[0], Pairs.constData(), Bytes);
  pDevice->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
}

void CDataSampler::StopSampling() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr || !pDevice->IsConnected()) return;
  DEVICE_JOB Job = {};
  Job.JobType = JT_STOP_HSS;
  pDevice->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
}

void CDataSampler::UpdateReadTimer() {
  CDevice* pDevice = CDevice::GetIfCreated();
  m_IsUpdating =
      pDevice != nullptr && pDevice->IsConnected() && pDevice->GetStreamState().IsHSSActive.load();
  if (m_IsUpdating) {
    m_ReadTimer.start();
  } else {
    m_ReadTimer.stop();
  }
}

void CDataSampler::ResetSamples() {
  // Emptied before the signal, so that a directly connected slot finds no old samples.
  DSAMPLE_ResetSamples();
  emit SamplesReset();
}

void CDataSampler::OnDeviceConnectDone(I32 ConnectMode) {
  if (ConnectMode != CM_ATTACH) return;
  ResetSamples();
  StartSampling();
}

void CDataSampler::OnDeviceResetDone(U64, I32) {
  StopSampling();
}

void CDataSampler::OnDeviceAboutToDisconnect() {
  StopSampling();
}

// Picks the read loop up again after a halt ended it, provided the capture is still active.
void CDataSampler::OnDeviceAboutToResume(I32) {
  UpdateReadTimer();
}

void CDataSampler::OnReadTimerTimeout() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr) pDevice->ReadHSSAsync();
}

void CDataSampler::OnDeviceStartHSSDone(U32, U64*, I32, I32) {
  UpdateReadTimer();
  _Update();
}

void CDataSampler::OnDeviceStartHSSFailed(U32, U64*, I32, I32) {
  StopSampling();
  char acBuf[MSG_TEXT_SIZE];
  LOG_Error(QString::fromUtf8(MSG_Format(MSG_HSS_START_FAILED, acBuf, sizeof(acBuf))));
}

void CDataSampler::OnDeviceReadHSSDone(U32 Cnt, I32 NumRead, U8* paData) {
  // A read longer than its request is cut to the request.
  const U32 m = (U32)NumRead < Cnt ? (U32)NumRead : Cnt;
  // Reads with bytes in between do not clear this count, so empty reads need not be consecutive to
  // reach the limit.
  if (m == 0) m_EmptyReads++;
  if (paData != nullptr) DSAMPLE_ConvertHSSData(paData, m);
  CDevice* pDevice = CDevice::GetIfCreated();
  bool Ended = false;
  if (m_EmptyReads >= (I32)DSAMPLE_EMPTY_READS_BEFORE_HALT_CHECK) {
    m_EmptyReads = 0;
    // The halt state is asked for only once per full count; a target still running just begins a
    // new count.
    if (pDevice != nullptr && pDevice->IsHalted()) {
      // Ends the polling only: no stop job is queued here.
      m_IsUpdating = false;
      m_ReadTimer.stop();
      Ended = true;
    }
  }
  if (!Ended) UpdateReadTimer();
  _Update();
}

void CDataSampler::_Update() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  const CDevice::EXEC_STATE& S = pDevice->GetExecState();
  // A nonzero status replaces the PC with all ones, so an outdated address is not passed on.
  emit Updated(S.StatusPC == 0 ? S.PC : ~0ull, S.StatusPC);
}
