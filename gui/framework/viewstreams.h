// CViewStreams: the reads of the target's streams into the stores, beside the view
// (viewdata.h) and on its tick (viewtick.h). It owns the polls and their completions, so the
// stores fill whether or not a window that shows them is open; windows read the stores and hear
// VIEW_TICK (and TraceRead, for what one read added).
//
// Instruction trace: from the trace's start to its stop, and again after each stop and run, the
// "trace reads" source asks the device for the trace buffer; each read goes into the trace store
// (itrace.h), its time stamps into the time-stamp log when one is named on the command line, and
// its addresses into the execution profile (prof.h) unless the profile comes from the probe's
// statistics (Trace Pins on a streaming probe). Halted, the reads end after three empty ones (one,
// when the newest block is already full).
//
// Power: the probe's power trace starts once start-up is complete (and at each run, an attach, a
// speed change) at the power sampling speed; a 10 ms single-shot "power reads" source asks for one
// block at a time into the power sample store (power.h). Off-line or at a reset, three empty reads
// end the polling and stop the trace.
//
// Data sampling: the data sampler (CDataSampler) starts and reads the probe's high-speed sampling
// over the data sampling window's expressions into the sample ring (dsample.h).
//
// Instruction statistics: with Trace Pins on a streaming probe the profile is the probe's own
// count of every instruction slot. From the trace's start to its stop, and again after each stop
// and run, the "statistics poll" asks for the statistics of the statistics ranges (the program's
// code and the ranges registered for open source documents) and writes them into the execution
// profile; halted, it ends after three results without new data. InstStatsRead tells of new
// counts.
//
// The profile's run clock: the time the target ran with the instruction trace on since the
// profile's last reset (ResetProfile), which the code profile's status text shows. It follows
// the device's runs and stops itself, so a window made later shows the run time from the start.
//
// A GUI-thread object made with the view (CViewData makes it) or on first use, gone with the
// application; the execution profile lives as long. It is a
// device listener of the view's rank, so the stores hold a read before any window hears of it.
#pragma once

#include <QObject>
#include <QQueue>

#include "core/qutil.h"
#include "core/types.h"
#include "device/CDeviceEventListener.h"

class CDataSampler;
class CTickSource;

// What one trace read added, as TraceRead announces it (its pointers valid during the signal).
struct VIEW_TRACE_READ {
  U32 Read = 0;              // addresses the device returned, clamped to the request
  U64 Accepted = 0;          // of them, the ones the trace store took
  const U64* paPC = nullptr; // the addresses, Read of them
  bool NewRun = false;       // the target stopped since the previous read
  bool ShortRead = false;    // the read continues the newest block
  I32 HaltReason = 0;        // the device's last stop cause (the new block's type)
  U64 Dropped = 0;           // the oldest instructions the store gave up for room
  bool Profiled = false;     // the addresses were counted into the execution profile
};

class CViewStreams : public QObject, public CDeviceEventListener {
  Q_OBJECT
public:
  static CViewStreams* GetInstance();
  static CViewStreams* GetIfCreated();

  // ---- instruction trace ----
  CTickSource* GetTraceReads() const { return _pTraceReads; }
  // Reads are still to be made for the current stop (or the target runs with the trace on).
  bool IsTraceUpdating() const { return _TraceUpdating; }
  // Reads in a row that added nothing, since the last stop or read with data.
  I64 GetTraceReadsWithoutData() const { return _TraceEmptyReads; }
  // The device, halted with the trace on, has a read to make.
  bool IsTraceReadDue() const;
  // A stop: the reads start over (their empty count cleared) while the trace is on.
  void NoteStop();

  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  // The stops (those the view begins a stop at) restart the reads.
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  // Trace reads are target data: the counts are clamped to the request and the buffers.
  void OnDeviceReadInstTraceDone(U32 NumItems, I32 NumRead, I32 HaltReason, I32 HaltedSinceRead,
                                 U64* paPC, void* paTimestamps, I32 NumTimestamps) override;

  // ---- power ----
  // Called after every block that delivered samples (the timeline re-aligns its panes); null:
  // none.
  typedef void POWER_SAMPLES_ADDED_FUNC();
  static POWER_SAMPLES_ADDED_FUNC* s_pfPowerSamplesAdded;
  CTickSource* GetPowerReads() const { return _pPowerReads; }
  // The reads poll (connected, a speed set, not ended).
  bool IsPowerUpdating() const { return _PowerUpdating; }
  bool IsPowerReadTimerRunning() const;
  void SetPowerReadsActive(bool On);
  // Consecutive reads without samples.
  U64 GetPowerReadMissCount() const { return _PowerReadMisses; }
  // The target stands where a reset left it (from a reset until it runs, steps or halts).
  bool IsAtReset() const { return _AtReset; }
  // Starts the trace when start-up is complete, a speed is set and no trace runs.
  void StartPowerSamplingIfEnabled();
  // Schedules the stop of the power trace; false when not connected (nothing scheduled).
  bool StopPowerSampling();
  // Empties the store and the probe's buffer.
  void ClearPowerSamples();
  void ReadPower();

  // ---- data sampling ----
  CDataSampler* GetDataSampler() const { return _pDataSampler; }

  // ---- the main window's broadcasts ----
  void OnStartupComplete(U64 PC);
  void OnSysVarChanged(int VarID, I64 Value);
  void SetPreference(int SysVarID, I64 Value);
  void OnDebugSnapshotLoaded();

  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceAboutToResume(I32 ResumeMode) override;
  void OnDeviceStartPowerTraceDone(U32 ChannelMask, U32 Freq, U32 RefSelect,
                                   U32 EnableCond) override;
  void OnDeviceStartPowerTraceFailed(U32 ChannelMask, U32 Freq, U32 RefSelect,
                                     U32 EnableCond) override;
  // A stop for a speed change restarts the trace at the new speed.
  void OnDeviceStopPowerTraceDone() override;
  void OnDeviceStopPowerTraceFailed() override;
  // Power reads are target data: a count beyond the request or a missing buffer is never read.
  void OnDeviceReadPowerTraceDone(U32 NumSamples, I32 NumRead, U64* paSamples) override;
  // ---- instruction statistics ----
  CTickSource* GetStatsPoll() const { return _pStatsPoll; }
  // The last round asked for statistics.
  bool IsStatsUpdating() const { return _StatsUpdating; }
  // A stop or an update request: the statistics are read again while the trace is on.
  void RestartInstStats();
  // The probe has statistics to give: Trace Pins on a streaming probe with the trace on, ranges
  // to ask for, and the target running or fewer than three results without new data.
  bool IsStatsReadNeeded();
  // One round of the poll (its source's slot): asks for the statistics when they are needed.
  void PollInstStats();
  // The statistics ranges, sorted and merged with a gap tolerance of 512 bytes: the code of
  // every source file, every function of at most STAT_MAX_FUNC_SIZE bytes, and the ranges of
  // the open source documents. They follow a new program by themselves.
  const QAddrRanges& GetStatRanges();
  // Recomputes the statistics ranges.
  void UpdateStatRanges();
  // The code ranges of a source document that shows profile data, under its key (empty: the
  // document no longer shows them); the statistics ranges follow.
  void SetStatDocRanges(U32 Key, const QAddrRanges& Ranges);
  enum : U64 { STAT_MAX_FUNC_SIZE = 1000000 }; // bytes of a function with its own range
  // Statistics results are target data: the entries taken are clamped to the result's arrays.
  // A result asked for before the profile's last reset is dropped: it holds the counts the
  // reset emptied.
  void OnDeviceReadInstStatsDone(U32 NumRanges, U64* paRanges, I32 NumRead, U64 Result2,
                                 U64 Result3, void* paStats1, void* paStats2) override;
  void OnDeviceReadInstStatsFailed(U32 NumRanges, U64* paRanges) override;

  // ---- the execution profile and its run clock ----
  // Empties the execution profile (the code windows' side bars follow, VIEW_PROFILE) and sets
  // the run clock back to 0; a run goes on being timed from now.
  void ResetProfile();
  // Milliseconds the target ran with the trace on since the profile's last reset.
  I64 GetProfileRunMs() const;
  // The run clock starts (when it is not running) and stops: a resume with the trace on and a
  // trace start while running start it; a stop, the trace's stop and a disconnect stop it.
  void StartRunClock();
  void StopRunClock();
  bool IsRunClockRunning() const { return _RunStartMs >= 0; }
  // Milliseconds of a monotonic clock; null restores a steady clock.
  typedef I64 RUN_CLOCK_FUNC();
  static void SetRunClock(RUN_CLOCK_FUNC* pfMonotonicMs);

signals:
  // One trace read went into the stores.
  void TraceRead(const VIEW_TRACE_READ& Read);
  // A power read delivered Read samples into the store; 0: the reads ended.
  void PowerRead(U64 Read);
  // The power trace started (the store's value scale is set).
  void PowerStarted();
  // The power store was emptied.
  void PowerCleared();
  // A statistics result with new counts went into the execution profile.
  void InstStatsRead();

private:
  explicit CViewStreams(QObject* pParent);
  ~CViewStreams() override;
  void _WakeTraceReads();
  void _OnTraceTick();
  void _WriteTimestampLog(const void* paTimestamps, U32 NumTimestamps);
  void _MakeSampling(); // the power reads and the data sampler
  void _NotePowerStop(bool AtReset);
  void _WakeStatsPoll();

  CTickSource* _pTraceReads = nullptr; // 5 ms while the trace runs or has reads to make
  bool _TraceUpdating = false;
  I64 _TraceEmptyReads = 0;
  I64 _LastTraceCheckMs = 0; // the last round that looked at the device
  bool _TimestampLogFailed = false;

  CTickSource* _pPowerReads = nullptr; // 10 ms, single shot: one read at a time
  bool _PowerUpdating = false;
  bool _PowerRestartPending = false; // a speed change waits for the trace to stop
  bool _AtReset = false;
  U64 _PowerReadMisses = 0;
  I64 _PowerSamplesSize = -1; // the store's size as the preference last set it

  CDataSampler* _pDataSampler = nullptr;

  CTickSource* _pStatsPoll = nullptr; // 100 ms while the trace runs or has statistics to read
  bool _StatsUpdating = false;
  int _StatsUnchangedReads = 0; // results without new data while halted
  U64 _LastStatsTotal = 0;      // fetch total of the last result with new data
  U64 _LastProfileTotal = 0;    // the profile's total after that result went in
  QAddrRanges _StatRanges;
  QHash<U32, QAddrRanges> _StatDocRanges; // document key -> its file's code ranges
  U64 _StatRangesGeneration = 0;          // the program the ranges were computed for
  bool _StatRangesValid = false;
  // The profile's reset count at each statistics request still on its way, oldest first (the
  // device answers one job type in order).
  QQueue<U64> _StatsRequestResets;

  I64 _RunStartMs = -1;      // monotonic ms of the running run clock's start; -1 stopped
  I64 _RunAccumulatedMs = 0; // run time before that start, since the profile's last reset
};
