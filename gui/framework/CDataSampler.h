// CDataSampler: the acquisition of data sampling. It starts and stops the probe's high-speed
// sampling over the sampled ranges of the engine (dsample.h), reads the probe's output on a
// 20 ms single-shot source of the acquisition tick while the capture is active, and converts each
// read into the sample ring. The view's stream reads (viewstreams.h) own the one of the program,
// so the ring fills whether or not the data sampling window is open; it hears the target's events
// itself (at the view's rank) and the window forwards its commands to it and redraws on its
// signals. GUI thread only.
#pragma once

#include <QObject>

#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "gui/framework/viewtick.h"

class CDataSampler : public QObject, public CDeviceEventListener {
  Q_OBJECT
public:
  explicit CDataSampler(QObject* pParent = nullptr);
  ~CDataSampler() override;

  // Schedules the probe's start when start-up is complete, a rate is set and expressions
  // exist; a waiting stop runs first. No request with more ranges than one start can carry.
  void StartSampling();
  // Schedules the probe's stop when the device is connected.
  void StopSampling();
  // Runs the read timer while the capture is active, stops it otherwise.
  void UpdateReadTimer();
  // Empties the ring and forgets the last stamp, then runs the reset hook.
  void ResetSamples();

  bool IsUpdating() const { return m_IsUpdating; }
  I32 GetEmptyReads() const { return m_EmptyReads; }
  bool IsReadTimerActive() const { return m_ReadTimer.isActive(); }

  // An attach starts over: the ring emptied, the sampling started.
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceAboutToResume(I32 ResumeMode) override;
  void OnDeviceStartHSSDone(U32 Cnt, U64* paAddrRanges, I32 Interval_us, I32 Flags) override;
  void OnDeviceStartHSSFailed(U32 Cnt, U64* paAddrRanges, I32 Interval_us, I32 Flags) override;
  void OnDeviceReadHSSDone(U32 Cnt, I32 NumRead, U8* paData) override;

signals:
  // After a start and after each read, with the device's last PC (-1 unless its status is
  // valid) and the PC's status.
  void Updated(U64 Pc, I32 PcStatus);
  // The samples were emptied.
  void SamplesReset();

public slots:
  void OnReadTimerTimeout();

private:
  void _Update();

  CTickSource m_ReadTimer{nullptr, "data sampler"}; // 20 ms, single-shot
  bool m_IsUpdating = false;
  I32 m_EmptyReads = 0; // reads without bytes since the counter was last cleared
};
