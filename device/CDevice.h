// CDevice: the one object through which the system talks to the target, and its thread.
//
// Created on first use (GetInstance) and started at once. The device thread initialises the
// probe library, then runs queued jobs in batches of at most 100 passes under the device
// lock; before every job it turns the GUI's notification cells into completions and checks
// the target for stops and resumes. Idle, it waits on its wake event: 10 ms slices while
// connected, without time-out while not. When it ends it stops the target's data streams,
// clears the probe's breakpoints and data events (unless the connection was lost) and
// closes the probe library. Results reach the GUI only through the event ring.
//
// Shared state: the flags and cells below are atomics; the device lock (recursive,
// process-wide) is held by the device thread for a whole batch and by GUI code that calls
// the probe library around the thread; lock order is device lock, then queue mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QThread>

#include "core/types.h"
#include "device/CDeviceQueue.h"
#include "platform/probe/yelkin_probe.h"

class CDevice : public QThread, public CDeviceQueue {
public:
  enum : I32 {
    MAX_PASSES = 100,       // job passes per batch
    CONNECTED_WAIT_MS = 10, // idle wait while connected
    RESUME_POLL_MS = 5000,  // resume detection's minimum query interval
    HALTED_QUERY_MS = 50,   // IsTargetHalted's minimum query interval
    LIB_PATH_SIZE = 2048,   // bytes of the library path
  };
  static constexpr U64 CELL_EMPTY = ~0ULL;                     // condition-answer cell
  static constexpr U64 SEMIHOST_EMPTY = 0xABACABAFABAEABBBull; // semihosting-result cell
  static constexpr I64 MODE_CELL_EMPTY = -1;                   // connect-done, reset-done cells

  // The cached execution state; a status of 0 is valid, 3 unknown.
  struct EXEC_STATE {
    U64 PC;      // program counter
    U64 SP;      // stack pointer
    U8 StatusPC; // status of PC
    U8 StatusSP; // status of SP
  };

  // The instance, created and started on the first call.
  static CDevice* GetInstance();
  // The instance, or null while none was created.
  static CDevice* GetIfCreated();
  // Stops the thread and destroys the instance; for tests and program end.
  static void DestroyInstance();
  // The process-wide device lock.
  static std::recursive_mutex& GetLock();

  // Sets the stop flag, signals the wake event and waits for the thread.
  ~CDevice() override;

  // Tells the thread to end and wakes it.
  void RequestStop();
  // Wakes the thread; a writer of a notification cell calls it after the store, since the
  // thread waits without time-out while not connected.
  void Wake() { _SignalWake(); }

  // Device thread, and GUI operations that hold the device lock.
  I32 _ProcessJobs();
  void CheckHandleNotifications();
  // Handles a detected stop; built by the halt handling.
  virtual void CheckHandleHalt() {}
  I32 PollTargetHaltStatus(U32 MinQueryIntervalMS);
  bool IsTargetHalted() override;
  bool TestConnectionLost();
  void OnInvalidHaltStatus();
  void ResetConnectionState();
  void UpdateTIFSpeed();
  bool _CheckCanStep();
  // Connection made by the GUI: flags from the probe, software breakpoints enabled.
  void FinishConnect();
  // Reset made by the GUI: the target stands halted where the reset left it.
  void FinishReset();
  // Answers of the GUI for the halt handling; built with it.
  virtual void OnDeviceBPConditionEvaluated(U64 PC, bool ConditionMet) {
    (void)PC, (void)ConditionMet;
  }
  virtual void OnSemihostingOperationCompleted(U64 Result) { (void)Result; }

  // The probe library's log, warning and error handlers (installed when a connection is
  // made); their texts are posted as data, with flags 0x241, 0x242 and 0x244.
  static void OnProbeLog(const char* sText);
  static void OnProbeWarning(const char* sText);
  static void OnProbeError(const char* sText);

  // Any thread: whether no sink would take a device log line with these flags.
  bool IsLogMsgSuppressed(U32 Flags) const;
  // The cached PC when its status is valid, otherwise all ones.
  U64 GetCurrentPC() const;

  // Target state.
  std::atomic<bool> IsConnected{false};           // a probe connection exists
  std::atomic<bool> IsConnectionLost{false};      // an invalid halt status was seen
  std::atomic<bool> IsHalted{false};              // a stop of the target was detected
  std::atomic<bool> IsHaltReported{false};        // the stop was handled and reported
  std::atomic<bool> IsRunning{false};             // the thread polls the target for a stop
  std::atomic<bool> IsSrcStepActive{false};       // a source-level step is in progress
  std::atomic<bool> IsHaltedByDebugger{false};    // the target stands where a reset left it
  std::atomic<bool> IsHaltHandlingActive{false};  // a detected stop is being handled
  std::atomic<bool> IsSemihostPending{false};     // a semihosting request went to the GUI
  std::atomic<bool> StoppedSinceTraceRead{false}; // a stop was reported since the trace read
  std::atomic<I32> LastStopCause{0};              // HALT_REASONS of the last stop
  std::atomic<I32> ResumeMode{0};                 // RESUME_MODES of the last continue
  std::atomic<I32> ResetMode{0};                  // RESET_MODES of the last reset
  std::atomic<I32> SrcStepJobType{0};             // step job waiting for the next halt, 0 none
  std::atomic<U64> RunToAddr{~0ULL};              // expected stop of a run-to, all ones none
  std::atomic<bool> StopRequested{false};         // the thread is to end
  std::atomic<bool> HaltRequested{false};         // the user asked for a halt
  EXEC_STATE ExecState;                           // device thread and lock holders

  // Notification cells: the GUI stores one value, the device thread acts and empties it.
  std::atomic<U64> CondAnswerCell{CELL_EMPTY};         // PC, bit 0 = condition met
  std::atomic<U64> SemihostResultCell{SEMIHOST_EMPTY}; // result of a semihosting operation
  std::atomic<I64> ConnectDoneCell{MODE_CELL_EMPTY};   // connect mode of a GUI connection
  std::atomic<I64> ResetDoneCell{MODE_CELL_EMPTY};     // reset mode of a GUI reset

  // Library information, read at thread start.
  std::atomic<U32> LibVersion{0};                   // YELKINARM_GetDLLVersion
  char acLibPath[LIB_PATH_SIZE];                    // path of the loaded library, '/' separated
  std::atomic<I32> NumDevices{0};                   // devices the library knows
  std::atomic<YELKIN_FUNC> pfGetEndianess{nullptr}; // function id 12
  std::atomic<YELKIN_FUNC> pfGetBMA{nullptr};       // function id 10
  std::atomic<YELKIN_FUNC> pfGetWebServer{nullptr}; // function id 33
  std::atomic<U32> TIFSpeedHz{0};                   // target interface speed
  // While non-zero, lines for the console or all sinks are suppressed.
  std::atomic<I32> SuppressConsoleLog{0};

  // Batches run so far, and whether the thread finished its start.
  std::atomic<U64> NumBatches{0};
  std::atomic<bool> IsStarted{false};

protected:
  CDevice();

  void run() override;
  bool _IsSourceStepActive() override { return IsSrcStepActive.load(); }
  bool _IsStopping() override;
  U64 _GetCurrentPC() override { return GetCurrentPC(); }
  void _PostJobProcessed(DEVICE_JOB* pJob) override;
  void _SignalWake() override;
  void _PostLogMsg(U32 Flags, const char* sText) override;

private:
  void _InitThread();
  void _EndThread();
  void _WaitForWake(bool Connected);
  void _DetectResume();
  void _MarkRunning();

  std::mutex _WakeMutex;           // guards _IsWakeSignalled
  std::condition_variable _WakeCv; // the wake event
  bool _IsWakeSignalled = false;   // auto-reset: cleared by the wait that sees it
};
