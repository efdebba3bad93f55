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
// The job queue is a member; the device answers its hooks and runs its jobs' operations.
//
// Shared state: the flags and cells below are atomics; the device lock (recursive,
// process-wide) is held by the device thread for a whole batch and by GUI code that calls
// the probe library around the thread; lock order is device lock, then queue mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>
#include <QThread>

#include "core/const.h"
#include "core/types.h"
#include "device/CDeviceQueue.h"
#include "device/devbp.h"
#include "device/devbplist.h"
#include "device/devconfig.h"
#include "device/devrun.h"
#include "platform/probe/yelkin_probe.h"

class CDevice : public QThread {
public:
  enum : I32 {
    MAX_PASSES = 100,       // job passes per batch
    CONNECTED_WAIT_MS = 10, // idle wait while connected and running
    RESUME_POLL_MS = 5000,  // resume detection's minimum query interval
    HALTED_QUERY_MS = 50,   // IsTargetHalted's minimum query interval
    LIB_PATH_SIZE = 2048,   // bytes of the library path
    FIRMWARE_SIZE = 256,    // bytes of the firmware text
    CORE_NAME_SIZE = 32,    // bytes of the core name
    MAX_CORES = 1024,       // entries of the supported-cores list
    MAX_AREAS = 32,         // RAM or flash areas of a device record
    MAX_ZONES = 16,         // memory zones
    ZONE_NAME_SIZE = 128,   // bytes of a zone name
    URL_SIZE = 2048,        // bytes of the web-server address
    CMD_REPLY_SIZE = 512,   // reply buffer of an asynchronous probe command
    CONNECT_SIMPLE = 3,     // connect mode: no disconnect before, no finishing step after
    DEFAULT_WEB_PORT = 19080,
  };
  static constexpr U64 CELL_EMPTY = ~0ULL;                     // condition-answer cell
  static constexpr U64 SEMIHOST_EMPTY = 0xABACABAFABAEABBBull; // semihosting-result cell
  static constexpr I64 MODE_CELL_EMPTY = -1;                   // connect-done, reset-done cells

  // The cached execution state; a status of 0 is valid, 1 to be read (or the read failed),
  // 3 unknown. A value whose status is not 0 reads as -1.
  struct EXEC_STATE {
    U64 PC;           // program counter
    U64 SP;           // stack pointer
    U8 StatusPC;      // status of PC
    U8 StatusSP;      // status of SP
    U8 StatusRetAddr; // status of RetAddr
    U8 StatusStepPC;  // status of StepPC
    U64 RetAddr;      // return address of the current function (the instruction after the call)
    U64 StepPC;       // PC at the end of the last step
    U32 PCFileId;     // file number of the PC's source location; -1 unknown
    U32 PCLine;       // line of the PC's source location; 0 unknown
    U64 PCFunc;       // ELF_SYM_HANDLE of the function holding the PC, 0 none
    U64 PCFuncStart;  // its start address, -1 unknown
    U64 PCFuncEnd;    // start + size (-1 when that overflows), -1 unknown
  };

  // The instance, created and started on the first call.
  static CDevice* GetInstance();
  // The instance, or null while none was created.
  static CDevice* GetIfCreated();
  // Stops the thread and destroys the instance; for tests and program end. Completions still
  // queued for the GUI are dropped with it (their events dispatch nothing). GUI thread, or
  // while no other thread dispatches events.
  // Ends the device thread and deletes the object. A thread that has not ended within
  // END_WAIT_MS (a probe call that never returns) is logged and left with its object, so that
  // the program still ends; false then.
  static bool DestroyInstance();
  static int END_WAIT_MS; // a variable for the tests' sake
  // Lets SYSVAR_Reset bind VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS and VAR_TIF_SCAN_CHAIN_LEN to
  // the configuration parameters 6, 10 and 11 of the instance (created then if needed).
  static void InstallSysVarBinder();
  // The process-wide device lock.
  static std::recursive_mutex& GetLock();

  // Sets the stop flag, signals the wake event and waits for the thread.
  ~CDevice() override;

  // Tells the thread to end and wakes it.
  void RequestStop();

  // ---- The job queue: the device's names for the operations of its queue ----
  enum : I32 { PRIO_DEFAULT = CDeviceQueue::PRIO_DEFAULT };
  I32 ScheduleJob(DEVICE_JOB* pJob, I32 Prio) { return _Queue.ScheduleJob(pJob, Prio); }
  I32 ValidateJob(const DEVICE_JOB* pJob) const { return _Queue.ValidateJob(pJob); }
  I32 AllocJobDynParam(DEVICE_JOB* pJob, U32 Index, U64 Length) {
    return _Queue.AllocJobDynParam(pJob, Index, Length);
  }
  I32 SetJobDynParam(DEVICE_JOB* pJob, U32 Index, U64 Length, const void* pSrc) {
    return _Queue.SetJobDynParam(pJob, Index, Length, pSrc);
  }
  void FreeJob(DEVICE_JOB* pJob) { _Queue.FreeJob(pJob); }
  // The no-completion mark of a job type: while set, its completions are freed unseen.
  void SetSuppressCompletion(I32 JobType, bool Suppress) {
    if (JobType > 0 && JobType < JT_LAST) _Queue.abSuppressCompletion[JobType].store(Suppress);
  }
  static const char* GetJobTypeName(I32 JobType) { return CDeviceQueue::GetJobTypeName(JobType); }
  bool IsJobScheduled(I32 JobType, I32 Count) { return _Queue.IsJobScheduled(JobType, Count); }
  I32 _FindQueuedJob(I32 JobType, I32* pPrio, I32 n) {
    return _Queue._FindQueuedJob(JobType, pPrio, n);
  }
  U64 WaitForJobCompletionOrTO(I32 JobType, bool ProcessGuiEvents, I32 TimeoutMs) {
    return _Queue.WaitForJobCompletionOrTO(JobType, ProcessGuiEvents, TimeoutMs);
  }
  U64 GetCurrentJobSeqNo() const { return _Queue.GetCurrentJobSeqNo(); }
  bool IsJobExecuting(I32 JobType) const { return _Queue.IsJobExecuting(JobType); }
  // Drops every queued job that is not protected from flushing, under the queue's lock; the
  // number dropped, also added to NumDroppedJobs. Any thread.
  I32 DropPendingJobs() {
    const I32 n = _Queue.DropUnprotected();
    NumDroppedJobs.fetch_add((U32)n);
    return n;
  }
  std::atomic<U32> NumDroppedJobs{0}; // queued jobs dropped by DropPendingJobs
  // The probe library's web control-panel address, read under the device lock; empty when the
  // library has none.
  QString GetWebServerURL();
  void _PostCompletedJob(const DEVICE_JOB* pJob) { _Queue._PostCompletedJob(pJob); }
  void _PostInternalJob(I32 JobType, I32 Status, U64 Para0, U64 Result, U64 Result2,
                        U64 Owner = 0) {
    _Queue._PostInternalJob(JobType, Status, Para0, Result, Result2, Owner);
  }
  // The device layer's log channel (see CDeviceQueue).
  void LogDebugMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogInfoMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogWarnMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogErrorMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  I32 LogApiCallFailed(const char* sOperation, bool IsError = false) {
    return _Queue.LogApiCallFailed(sOperation, IsError);
  }
  // Wakes the thread; a writer of a notification cell calls it after the store, since the
  // thread waits without time-out while not connected.
  void Wake() { _SignalWake(); }

  // Device thread, and GUI operations that hold the device lock.
  I32 _ProcessJobs();
  void CheckHandleNotifications();
  I32 PollTargetHaltStatus(U32 MinQueryIntervalMS);
  bool IsTargetHalted();
  bool TestConnectionLost();
  void OnInvalidHaltStatus();
  void ResetConnectionState();
  void UpdateTIFSpeed();
  bool _CheckCanStep();
  // The guard of an operation that needs the connection or a started stream: true when the
  // condition holds, else false after the caller's refusal text as a debug line.
  bool _Require(bool Holds, const char* sRefusal);
  bool _RequireConnected(const char* sRefusal) { return _Require(IsConnected(), sRefusal); }
  // The connection's finishing step (also for a connection made by the GUI): flags from the
  // probe, software breakpoints enabled, the configured data byte order applied.
  I32 FinishConnect();

  // The probe library's log, warning and error handlers (installed when a connection is
  // made); their texts are posted as data, with flags 0x241, 0x242 and 0x244.
  static void OnProbeLog(const char* sText);
  static void OnProbeWarning(const char* sText);
  static void OnProbeError(const char* sText);

  // Any thread: whether no sink would take a device log line with these flags.
  bool IsLogMsgSuppressed(U32 Flags) const;
  // The cached PC when its status is valid, otherwise all ones.
  U64 GetCurrentPC() const;
  // The source of the cached PC as the execution state found it, for listeners of a stop on
  // any thread: so that they need not ask the symbol database again.
  struct EXEC_SOURCE {
    U64 PC;      // the PC it is of
    bool HasLoc; // the PC has a source location
    U32 FileId;  // its file number, 0 without one
    U32 Line;    // its line, 0 without one
    U64 Func;    // ELF_SYM_HANDLE of the function holding the PC, 0 none
  };
  // The source of the stop at PC; false when the cached PC is another or not valid.
  bool GetExecSource(U64 PC, EXEC_SOURCE* pOut);

  // Target state, as the device thread last wrote it; any thread.
  bool IsConnected() const { return _IsConnected.load(); }
  bool IsHalted() const { return _IsHalted.load(); }
  bool IsHaltReported() const { return _IsHaltReported.load(); }
  bool IsRunning() const { return _IsRunning.load(); }
  bool IsStepping() const { return IsSrcStepActive.load(); } // a source-level step runs
  I32 GetLastStopCause() const { return LastStopCause.load(); }
  I32 GetResetMode() const { return ResetMode.load(); }
  bool IsHaltRequested() const { return HaltRequested.load(); }
  // The cached execution state (device thread and lock holders write it).
  const EXEC_STATE& GetExecState() const { return ExecState; }
  // The return address of the current function as the call stack found it; takes the lock.
  void SetExecRetAddr(U64 RetAddr);

  // Notification writers (GUI thread): each stores its cell and wakes the thread, which
  // acts on the value and empties the cell.
  void NotifyConnectDone(I64 Mode);      // connect mode of a connection the GUI made
  void NotifyResetDone(I64 Mode);        // reset mode of a reset the GUI made
  void NotifyCondAnswer(U64 Answer);     // PC, bit 0 = the breakpoint's condition is met
  void NotifySemihostResult(U64 Result); // result of a semihosting operation

  // Library information, read at thread start.
  const char* GetLibPath() const { return acLibPath; } // '/' separated
  I32 GetNumDevices() const { return NumDevices.load(); }
  U32 GetTIFSpeedHz() const { return TIFSpeedHz.load(); }
  // While non-zero, lines for the console or all sinks are suppressed.
  I32 GetSuppressConsoleLog() const { return SuppressConsoleLog.load(); }
  void SetSuppressConsoleLog(I32 Value) { SuppressConsoleLog.store(Value); }

  // A command sent on every connection, before or right after the library is opened.
  struct CMD_UPON_OPEN {
    QString Cmd;   // the command text
    U8 BeforeOpen; // 1 before the library is opened, 0 right after
    U8 LogMsg;     // log the executed command
  };

  // ---- Target memory, registers and the download bracket (CDevice_mem.cpp) ----
  // Memory accesses check their arguments first; results are byte counts, -1 when refused.
  // The GUI thread's direct reads (ReadMemDirect, ReadRegs, ReadSysReg) take the device lock.
  enum : U32 {
    PROGRESS_MIN_BYTES = 4000, // transfers above this report progress
    DIRECT_SCRATCH = 5000,     // direct reads up to this size need no allocation
  };
  U32 GetDefaultMemAccFlags();
  U32 GetDefaultMemAccFlagsAt(U64 Addr);
  // Reads of symbol values and frames: the word of the device's cached capability (of a probe
  // without background access when no device exists); never the download bracket.
  static U32 GetDeferredMemAccFlags(bool ItemRetry);
  U32 GetDeferredMemAccFlagsAt(U64 Addr);
  // The program's code ranges, kept by the instruction cache; any thread.
  void SetProgCodeRanges(const std::vector<DEVCONFIG_RANGE>& aRange);
  bool IsInProgCode(U64 Addr);
  I32 ValidateMemoryAccessParams(bool IsRead, U64 Addr, U32 NumBytes, I8 AccessWidth, U32 Flags,
                                 U8* paData, U8* paStatus);
  bool IsMemAccessAllowed(U32 Flags);
  bool IsBMAAvailable();
  I32 ReadMemSimple(U64 Addr, U32 nBytes, I8 AccessWidth, U32 Flags, const char* sZone, U8* paData,
                    U8* paStatus);
  I32 ReadMemItemWise(U64 Addr, U32 nBytes, I8 AW, U32 Flags, const char* sZone, U8* pData,
                      U8* paStatus);
  I32 ReadMemChunkWise(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                       U8* pData, U8* paStatus);
  I32 ReadMem(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone, U8* paData,
              U8* paStatus);
  I32 ReadMemDirect(U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags,
                    U8* paData, U8* paStatus);
  I32 WriteMemSimple(U64 Addr, U32 nBytes, I8 AW, U32 Flags, const char* sZone, U8* paData);
  I32 WriteMemItemWise(U64 Addr, U32 nBytes, I8 AW, U32 Flags, const char* sZone, U8* pData);
  I32 WriteMemChunkWise(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                        U8* paData);
  I32 WriteMem(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
               U8* paData);
  I32 WriteMemMultiple(U32 Cnt, U64* paAddrRanges, U32 NumBytes, U8* paData, U32 ChunkSize, I8 AW,
                       U32 Flags, const char* sZone);
  void HaltBeforeMemoryIO();
  void ResumeAfterMemoryIO();
  // Reverses the bytes of an item of a big-endian target.
  void SwapIfDataBigEndian(U8* pData, U32 NumBytes);
  I32 ReadRegs(U32 Cnt, U32* paYelkinRegIdxs, U64* paOutRegVals, U8* pOutRegStatus);
  I32 ReadReg(U32 YelkinRegIdx, U64* pOutRegVal);
  I32 ReadRegSimple(U32 YelkinRegIdx, U64* pOutRegVal);
  // ReadReg of two registers with one probe call, as the instruction steps read PC and SP;
  // where that call cannot be made or fails, two ReadReg calls give the results and lines.
  I32 ReadRegPair(U32 IdxA, U32 IdxB, U64* pOutA, U64* pOutB);
  I32 WriteRegs(U32 Cnt, U32* paYelkinRegIdxs, U64* paRegValue);
  I32 ReadSysReg(const char* sReg, U64* pOutValue);
  I32 WriteSysReg(const char* SCPR, U64 Value);
  I32 BeginDownload();
  I32 EndDownload(bool DoHalt);
  I32 EndDownload() { return EndDownload(true); }
  // Asynchronous forms: they schedule the job and return the scheduler's result (-1 also
  // when there is nothing to do). An access width of -1 stands for VAR_ACCESS_WIDTH.
  I32 ReadMemAsync(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                   I32 Ring);
  I32 WriteMemAsync(U64 Addr, U32 NumBytes, U8* paData, U32 ChunkSize, I8 AW, U32 Flags,
                    const char* sZone);
  I32 WriteMemMultipleAsync(U32 Cnt, U64* paAddrRanges, U32 NumBytes, U8* paData, U32 ChunkSize,
                            U32 Flags, const char* sZone);
  I32 ReadRegsAsync(U32 Cnt, const U32* paIdx);
  I32 WriteRegsAsync(U32 Cnt, U32* paIdx, U64* paValues);
  I32 ReadSysRegAsync(const char* sReg);
  I32 WriteSysRegAsync(const char* sReg, U64 Value);
  I32 EndDownloadAsync(const char* sText, I32 Mode);
  // 0, or the probe's negative download end result.
  I32 GetLastDownloadError() const { return LastDownloadResult.load(); }

  // ---- Breakpoint, watchpoint and tracepoint lists (CDevice_bp.cpp) ----
  // The lists are changed on the device thread; every change of an entry and every copy for
  // another thread happens under the list lock, so a reader sees whole entries.
  I32 SetBreakpoint(U64 Addr, I32 State, I32 Type);
  I32 SetBreakpoint(const BP& bp);
  I32 SetBreakpoints(U32 Cnt, const U64* paAddrs, I32 State, I32 Type);
  I32 ClearBreakpoint(U64 Addr);
  I32 ClearBreakpoints(U32 Cnt, const U64* paAddrs);
  I32 ClearAllBreakpoints();
  I32 ClearAllBreakpoints(I32 State);
  I32 ResetBreakpoints();
  I32 BpListGetInsertPos();
  I32 BpListInsert(U64 Addr, I32 State, I32 Type);
  I32 BpListRemove(I32 i);
  bool BpListOccupied(I32 i);
  I32 BpListFind(U64 Addr);
  I32 IsHiddenBPSet(U64 Addr);
  I32 ClearBreakpointsBeforeFlashDL();
  I32 RestoreBreakpointsAfterFlashDL();
  I32 UpdateBPImplTypes();
  void SetSemihostingBP();
  I32 SetWatchpoint(WP* pWP);
  I32 ClearWatchpoint(WP* pWP);
  I32 SetWatchpoints(U32 Cnt, const WP* paWPs);
  I32 ClearWatchpoints(U32 Cnt, const WP* paWPs);
  I32 ClearAllWatchpoints();
  I32 ClearAllWatchpoints(I32 State);
  I32 WpListGetInsertPos();
  I32 WpListInsert(const WP& wp);
  I32 WpListFind(const WP& wp);
  I32 WpListRemove(I32 i);
  bool WpListOccupied(I32 i);
  I32 SetTracepoint(TP* pTP);
  I32 ClearTracepoint(TP* pTP);
  I32 SetTracepoints(U32 Cnt, const TP* paTps);
  I32 ClearTracepoints(U32 Cnt, const TP* paTps);
  I32 ClearAllTracepoints();
  I32 TpListGetInsertPos();
  I32 TpListInsert(const TP& tp);
  I32 TpListFind(U64 Addr);
  I32 TpListRemove(I32 i);
  bool TpListOccupied(I32 i);
  I32 WriteVectorCatch(U32 IndexMask);
  I32 _FindDataEvent(const WP& wp);
  // Device thread: keeps the listed data breakpoints set on the comparators of UnitMask.
  void _NoteFiredWatchpoints(U32 UnitMask);
  // Any thread: copies under the list lock.
  void GetBreakpoint(U64 Addr, BP* pOut);
  void GetTracepoint(U64 Addr, TP* pOut);
  I32 GetBreakpoints(BP* paOut); // caller array of DEVBP_LIST_SIZE; the number copied
  I32 GetTracepoints(TP* paOut);
  I32 GetWatchpoints(WP* paOut);
  // The data breakpoints whose comparator matched at the last stop by a data breakpoint (the
  // debug unit's MATCHED bits), at most MaxCnt; none after any other stop.
  I32 GetFiredWatchpoints(WP* paOut, I32 MaxCnt);
  // GUI thread: the breakpoint window's condition flag of a listed breakpoint.
  void SetBreakpointHasCondition(U64 Addr, U8 HasCondition);
  I32 SetBreakpointAsync(U64 Addr, I32 State, I32 Type);
  I32 SetBreakpointsAsync(U32 Cnt, const U64* paAddrs, I32 State, I32 Type);
  I32 ClearBreakpointAsync(U64 Addr);
  I32 ResetBreakpointsAsync();

  // Configuration (device thread, in jobs; GUI thread where said).
  const DEV_CONFIG& GetConfig() const { return Config; }
  const char* GetConfigXml() const { return acConfigXml; } // the block's settings text
  I32 Configure(const char* sXmlConfigStr);
  I32 SetConfigParam(I32 Param, I64 Value);
  I32 SetConfigParam(I32 Param, const char* sValue);
  I32 SetConfigParamAsync(I32 Param, I64 Value);
  I32 SetConfigParamStrAsync(I32 Param, const char* sValue);
  // Any thread: the field of ids 0 to 22, null for any other id; no event, no settings text.
  void* GetConfigParamPtr(I32 Param);
  I32 ResetConfig();     // GUI thread
  I32 ResetScriptFile(); // GUI thread
  // The settings text of a block (root YelkinSettings), into DEVCONFIG_XML_SIZE bytes.
  static void _WriteConfigXml(const DEV_CONFIG* pConfig, char* acText);
  // The default block.
  static const DEV_CONFIG* GetDefaultConfig();

  // Probe commands. The command goes to the library whole, as one command; a text holding a
  // line break is refused (-1) without a library call.
  I32 ExecYelkinCmd(const char* sYelkinCmd, U32 Len, char* acOut, U8 LogMsg);
  I32 ExecYelkinCmdAsync(const char* sCommand, U8 LogMsg);
  // As above for a command of known length; one holding a zero byte fails in its job.
  I32 ExecYelkinCmdAsync(const QByteArray& Command, U8 LogMsg);
  I32 ExecYelkinScript(const char* sFilePath);
  I32 SetSuppressDeviceSelectionDialog(bool Enabled);
  void ClearCmdUponYelkinOpen();                       // GUI thread
  void AddCmdUponYelkinOpen(const CMD_UPON_OPEN& Cmd); // GUI thread
  std::vector<CMD_UPON_OPEN> GetCmdsUponYelkinOpen();
  // 0 parsed; -1 an item without exactly one "="; -2 a bank address that is no integer;
  // -3 an empty text. The last error of all items decides.
  static I32 CheckFlashLoaderSel(const char* sText);
  static I32 _ParseFlashLoaderSel(const QString& Text, QStringList* paCmd);
  static const char* GetProbeCmdName(I32 Id); // "" outside 0..10

  // Connection (device thread, in jobs).
  I32 Connect(I32 Mode);
  I32 ConnectSimple();
  I32 Disconnect();
  I32 SelectHostIF();
  I32 ConnectAsync(I32 Mode);
  I32 _SelectProbeDevice(const char* sDeviceName);
  I32 _ApplyFlashLoaderSel(const DEV_CONFIG* pConfig);
  I32 _ConfigureProbe(const DEV_CONFIG* pConfig);
  bool TurnOnTargetPower();

  // Device and probe information.
  I32 UpdateDeviceInfo();
  void UpdateRamAreaInfo(const YELKINARM_DEVICE_INFO* pInfo);
  void UpdateFlashAreaInfo(const YELKINARM_DEVICE_INFO* pInfo);
  I32 GetDeviceInfo(const char* sName, U64* pCoreId); // also directly on the GUI thread
  I32 GetDeviceInfoAsync(const char* sName);
  void UpdateMemZones();
  void UpdateSupportedCoresList(); // GUI thread
  void UpdateYelkinLibPath();
  void UpdateYelkinLibVersion();
  void UpdateYelkinFirmwareStr();
  void UpdateYelkinNumDevices();
  void UpdateYelkinSerialNo();
  void UpdateYelkinWebserverURL();
  void UpdateYelkinFuncPtrs();
  QString GetYelkinLibVersionStr(); // GUI thread; empty while not connected
  // "major.minor[revision letter]" of a version number: 78201 "7.82a".
  static QString _FormatLibVersion(U32 Version);
  // GUI thread, without a connection: completes the records of the USB probes; Count, or 0
  // while the library is open.
  I32 FillEmuConnectInfo(YELKINARM_EMU_CONNECT_INFO* paInfo, I32 Count);

  // Capabilities and byte order, read at connection.
  I32 ReadBMACapability();
  bool ReadSWOTraceCapability();
  bool ReadStreamingTraceCapability();
  bool ReadPowerTraceCapability();
  void UpdateHWCapabilityFlags();
  void ResetHWCapabilityFlags();
  void UpdateEndianess();
  void ApplyDataEndianess(I32 Endian);

  // Probe and device information, read at connection and on a device change.
  U32 GetProbeSerialNo() const { return ProbeSerialNo.load(); }
  const char* GetFirmwareStr() const { return acFirmwareStr; } // cut before "compiled"
  std::vector<U32> GetSupportedCores() const;                  // GUI thread
  I32 GetNumSupportedCores() const { return NumSupportedCores; }
  I32 GetCoreId() const { return CoreId.load(); }         // of the selected device, 0 unknown
  I32 GetCoreFamily() const { return CoreFamily.load(); } // its top byte, signed
  const char* GetCoreName() const { return acCoreName; }
  U64 GetRAMAddr() const { return RAMAddr.load(); } // -1 unknown
  const std::vector<DEVCONFIG_RANGE>& GetRamAreas() const { return aRamArea; }
  const std::vector<DEVCONFIG_RANGE>& GetFlashAreas() const { return aFlashArea; }
  I32 GetNumMemZones() const { return NumMemZones; } // as reported, may exceed MAX_ZONES
  const char* GetMemZoneName(I32 i) const;           // "" outside 0..MAX_ZONES-1
  I32 GetBMACapability() const { return BMACapability.load(); }
  bool GetSWOCapability() const { return SWOCapability.load(); }
  bool GetStreamingTraceCapability() const { return StreamingTraceCapability.load(); }
  bool GetPowerTraceCapability() const { return PowerTraceCapability.load(); }
  I32 GetDataEndian() const { return DataEndian.load(); } // 0 little, 1 big
  I32 GetCodeEndian() const { return CodeEndian.load(); }
  bool IsBigEndian() const { return DataEndian.load() == 1; }

  // Data streams: the terminal channel, high-speed sampling, power trace and the probe's
  // supply to the target. The operations run on the device thread (in jobs, and the stops
  // at disconnection and at the thread's end); the Async front ends build and schedule a job
  // from any thread.
  enum : U32 {
    QBX_READ_SIZE = 200000,         // bytes of one terminal read job
    HSS_READ_SIZE = 200000,         // bytes of one sampling read job
    HSS_MAX_RANGES = 511,           // address ranges of one sampling start
    POWER_CHANNEL_TARGET = 1,       // channel mask of the target supply current
    POWER_REF_SELECT = 2,           // reference selection of a start from the GUI
    POWER_ENABLE_COND = 1,          // enable condition of a start from the GUI
    POWER_TIME_BASE_FINE = 1000000, // PowerTraceTimeBase with the capability flag 0x2
    POWER_TIME_BASE_COARSE = 1000,  // PowerTraceTimeBase otherwise
  };
  I32 InitQBXCtrlBlockAddr();
  I32 InitQBXSearchRanges();
  // Appends a search range (the size's low 32 bits) under the device lock: 0, or -1 with the
  // warning "Could not add QBX search range. Buffer full." when the table is full.
  I32 AddQBXSearchRange(U64 Addr, U32 Size);
  I32 StartQBX();
  I32 StopQBX();
  // Bytes read into paData (the target's bytes, passed on as they are); -1 refused or failed.
  I32 ReadQBX(U32 BuffIdx, U32 NumBytes, U8* paData);
  // Bytes the target took; 0 refused or failed, -1 without background memory access.
  I32 WriteQBX(U32 BuffIdx, U32 NumBytes, const U8* paData);
  I32 ReadQBXAsync();
  I32 WriteQBXAsync(U32 NumBytes, const U8* paData);
  // Cnt ranges {U64 start, U64 end} sampled every Interval_us microseconds; 0 or -1.
  I32 StartHSS(U32 Cnt, const U64* paAddrRanges, I32 Interval_us, I32 Flags);
  I32 StopHSS();
  // Bytes of whole records read, 0 when none waits, -1 refused or failed.
  I32 ReadHSS(U32 Cnt, U8* paData);
  I32 ReadHSSAsync();
  // The sampling frequency set (Hz), or a negative value.
  I32 StartPowerTrace(U32 ChannelMask, U32 FreqHz, U32 RefSelect, U32 EnableCond);
  I32 StopPowerTrace();
  I32 FlushPowerTrace();
  // Samples read, 0 when none waits, -1 refused or failed.
  I32 ReadPowerTrace(U32 NumSamples, U64* paOutSamples, U8 AllowReadWhenStopped);
  I32 StartPowerTraceAsync(U32 FreqHz);
  I32 FlushPowerTraceAsync();
  I32 ReadPowerTraceAsync(U32 NumSamples, bool AllowReadWhenStopped);
  void TurnOffTargetPower();
  // "%u kHz", "%u Hz" or "%u MHz": the unit that shows a frequency without a fraction.
  static void _FormatFreq(U32 FreqHz, char* acText, U32 Size);

  // The state of the streams: the flags are read from any thread, the rest is the device
  // thread's.
  struct STREAM_STATE {
    std::atomic<U8> IsQBXStarted{0};             // the terminal channel was started
    std::atomic<bool> IsHSSActive{false};        // high-speed sampling runs
    std::atomic<bool> IsPowerTraceActive{false}; // the power trace runs
    // Sample value units per ampere, from the capabilities at the last start: microamperes
    // (POWER_TIME_BASE_FINE) or milliamperes.
    std::atomic<U32> PowerTraceTimeBase{POWER_TIME_BASE_COARSE};
    YELKIN_POWERTRACE_CAPS PowerTraceCaps{};   // capabilities read at connection, zero without
    YELKIN_POWERTRACE_SETUP PowerTraceSetUp{}; // set-up sent last, zero while none was accepted
    U32 PowerTraceSetUpFreq = 0;               // the frequency the probe chose for that set-up
  };
  const STREAM_STATE& GetStreamState() const { return _Streams; }
  // Instruction trace, SWO and the core clock (CDevice_trace.cpp). The operations run on
  // the device thread inside jobs; the error texts are read by the windows on the GUI thread
  // after a failure was reported.
  enum DEVICE_ERR_MSGS : I32 {
    ERR_MSG_SWO = 0,             // SWO and the core clock measurement
    ERR_MSG_INST_TRACE = 1,      // instruction trace
    ERR_MSG_STREAMING_TRACE = 2, // streaming trace and statistics
    NUM_ERR_MSGS = 3,
  };
  enum TRACE_SOURCES : I32 {
    TRACE_SOURCE_NONE = 0,
    TRACE_SOURCE_PINS = 1,
    TRACE_SOURCE_BUFFER = 2,
    TRACE_SOURCE_SWO = 3,
  };
  enum : U32 {
    ERR_MSG_SIZE = 2048,         // bytes of an error text
    MAX_TRACE_READ = 200000,     // PCs of one instruction trace read
    MAX_SWO_READ = 4000,         // bytes of one SWO read
    NUM_SWO_SPEEDS = 10,         // speeds of a compatible-speed query
    SWO_ALL_PORTS = 0xFFFFFFFFu, // port mask of every stimulus port
  };
  I32 ApplySimpleInstTraceConfig();
  I32 StartSimpleInstTrace();
  I32 StopSimpleInstTrace();
  I32 FlushSimpleInstTraceBuffer();
  void OnStartSimpleInstTraceFailed();
  I32 ReadSimpleInstTrace(U32 NumInsts, U64* paPC, YELKIN_STRACE_TIMESTAMP_INFO* pOutInfo,
                          int* pOutNumTS);
  I32 ReadSimpleTraceInstStats(U32 nAddrRanges, const U64* paAddrRanges, U32 BufSize,
                               YELKIN_STRACE_INST_STAT* paFetchStat,
                               YELKIN_STRACE_INST_STAT* paSkipStat, U64* pOutTotalFetchCnt,
                               U64* pOutTotalSkipCnt);
  // "TraceSampleAdjust" with the delays of the used data lines (paDelays: lines 0 to 3).
  static QByteArray GetTraceSampleAdjustCmd(const I32* paDelays, I32 PortWidth);
  // "ReadIntoTraceCache 0x<addr> 0x<size>".
  static QByteArray GetReadIntoTraceCacheCmd(U64 Addr, U32 NumBytes);
  void ReadIntoTraceCacheAsync(U64 Addr, U32 NumBytes);
  I32 StartSWOTrace(U32 CpuHz, U32 SWOHz, U32 PortMask);
  I32 StopSWOTrace(U32 PortMask);
  I32 ReadSWOTrace(U32 Port, U32 NumBytes, U8* paData);
  I32 GetCompatibleSWOSpeeds(U32 CpuHz, U32 NumItems, U32* paItems);
  I32 MeasureCoreSpeed();
  void SetErrorMsg(I32 Id, const char* sErrorMsg);
  // The error text of an id (0 to 2), "" for any other.
  const char* GetErrorMsg(I32 Id) const;
  // Stops SWO and the instruction trace on disconnection and at thread end.
  void StopTraceStreams();
  // Asynchronous front ends: the scheduler's result.
  I32 StartSimpleInstTraceAsync();
  I32 StopSimpleInstTraceAsync();
  I32 FlushSimpleInstTraceBufferAsync();
  // NumInsts PCs (1 to MAX_TRACE_READ) per read.
  I32 ReadSimpleInstTraceAsync(bool WithTimestamps, U32 NumInsts = MAX_TRACE_READ);
  I32 ReadSimpleTraceInstStatsAsync(U32 nRanges, const U64* paRanges);
  I32 StartSWOTraceAsync(U32 CpuHz, U32 SWOHz);
  I32 StopSWOTraceAsync();
  I32 ReadSWOTraceAsync();
  I32 GetCompatibleSWOSpeedsAsync(U32 CpuHz);
  I32 MeasureCoreSpeedAsync();

  // The state of the instruction trace, SWO and the clock measurement: the flags are read
  // from any thread, the rest is the device thread's.
  struct TRACE_STATE {
    std::atomic<bool> IsInstTraceStarted{false};  // the instruction trace runs
    std::atomic<bool> WasInstTraceStarted{false}; // it was started at least once
    std::atomic<bool> IsSWOStarted{false};        // SWO capture is enabled on the target
    // Per trace source (pins, buffer, SWO): tracing through it is possible.
    std::atomic<bool> aTraceSourceCapability[3] = {{true}, {true}, {true}};
    std::atomic<I32> MeasuredCoreHz{0};                       // core clock measured last, 0 never
    char aacDeviceErrorText[NUM_ERR_MSGS][ERR_MSG_SIZE] = {}; // indexed by DEVICE_ERR_MSGS
    bool IsTraceDelayDefaultSent = true; // the delays sent last were all at their default
    std::vector<U64> aStatsBuf;          // entries of a statistics read, freed at trace stop
  };
  const TRACE_STATE& GetTraceState() const { return _Trace; }

  // ---- Run control (CDevice_run.cpp), halt and resume handling (CDevice_halt.cpp) and
  // source steps (CDevice_step.cpp) ----
  // Device thread, inside jobs; results 0 or -1 unless said. Async front ends run on any
  // thread: they post their "about to" event, schedule the job and return the scheduler's
  // result.
  I32 Reset(I32 Mode); // RESET_MODES; 4 resets the hardware only
  I32 ResetHardware();
  // Reset made by a job or by the GUI: hidden breakpoints gone, halted, PC and SP re-read.
  void FinishReset();
  I32 Halt();
  I32 Continue(I32 Mode); // RESUME_MODES
  I32 RunTo(U64 Addr);    // 1 running to the address, -1 failure
  // The run-to job: RunTo with the frame limit of RunToAsync.
  I32 RunToInFrame(U64 Addr, U64 MinSP);
  // One instruction: 0, the probe's non-zero step result, -1 when not connected.
  I32 StepInstBasic();
  I32 StepInst();
  // Reads PC and SP where their status is 1 and the target is halted; the values and
  // statuses come back through the pointers.
  I32 SetExecState(U64* pPC, U8* pStatusPC, U64* pSP, U8* pStatusSP);
  I32 ResetExecState();
  I32 ResetAsync(I32 Mode);
  I32 HaltAsync();
  I32 ContinueAsync(I32 Mode);
  // Runs to Addr; a halt there with the SP below MinSP (a deeper call of a recursion returning
  // to the same place, as for a step over a call) runs on. MinSP all ones: any halt there.
  I32 RunToAsync(U64 Addr, U64 MinSP = ~0ULL);
  I32 StepInstAsync();
  I32 StepOutAsync();
  I32 StepIntoAsync();
  I32 StepOverAsync();
  I32 ResetExecStateAsync();
  I32 SetExecStateAsync(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP);
  // Halt detection and its steps; the GUI's answers arrive through the notification cells.
  void CheckHandleHalt();
  void HandleHalt_Step1_EvalBP(U64 PC);
  void HandleHalt_Step3_SemihostingIRQ(U64 PC, bool WasRunning);
  void HandleHalt_Step4_Halted();
  void OnDeviceBPConditionEvaluated(U64 PC, bool ConditionMet);
  void OnSemihostingOperationCompleted(U64 Result);
  void OnSemihostingOperationCanceled();
  // Resume detection with a known halt state (0 running), or -1 to poll.
  void CheckHandleResume(I32 TargetHaltState);
  // Source steps (CDevice_step.cpp): 0 done, 1 the target runs (the step ends at a later
  // halt), -1 not ready.
  I32 StepInto();
  I32 StepIntoSimple();
  I32 StepOver(U8 DoStoreContext);
  I32 StepOverNew() { return StepOver(1); } // a step over of its own: a new step context
  I32 StepOverSimple(I32 MaxSingleSteps);   // STEP_OVER_CODES
  I32 StepOut();
  I32 StepOutSimple();
  void CompleteSrcStepFollowingRunTo(U64 PC);

  // The probe register index of a core register (plug-in entry 17), -1 without one. Every
  // part of the device layer maps registers through it. It asks the installed plug-in table
  // rather than the core module's map: that map exists only after the module loaded the
  // plug-in (Core::Init), while the expression tool and the device test set-ups install a
  // table of their own, and it drops indices above the core's highest probe register index.
  static I32 GetProbeRegIndex(U32 CoreReg);
  // Set by the semihosting service once its set-up for the loaded program succeeded.
  bool IsSemihostSetUp() const { return _IsSemihostSetUp.load(); }
  void SetSemihostSetUp(bool Done) { _IsSemihostSetUp.store(Done); }

  // Batches run so far, and whether the thread finished its start.
  U64 GetNumBatches() const { return NumBatches.load(); }
  bool IsStarted() const { return _IsStarted.load(); }

protected:
  CDevice();

  void run() override;

private:
  friend struct DEVICE_PEEK;
  // Fills the trace read's stop fields, clearing the stop-since-read flag.
  friend I32 DEVEXEC_ReadSimpleTrace(CDevice* p, DEVICE_JOB* pJob);

  // Target state.
  std::atomic<bool> _IsConnected{false};          // a probe connection exists
  std::atomic<bool> _IsHalted{false};             // a stop of the target was detected
  std::atomic<bool> _IsHaltReported{false};       // the stop was handled and reported
  std::atomic<bool> _IsRunning{false};            // the thread polls the target for a stop
  std::atomic<bool> IsSrcStepActive{false};       // a source-level step is in progress
  std::atomic<bool> StoppedSinceTraceRead{false}; // a stop was reported since the trace read
  std::atomic<I32> LastStopCause{0};              // HALT_REASONS of the last stop
  std::atomic<I32> ResetMode{0};                  // RESET_MODES of the last reset
  std::atomic<bool> HaltRequested{false};         // the user asked for a halt
  EXEC_STATE ExecState;                           // device thread and lock holders

  // Notification cells: the GUI stores one value, the device thread acts and empties it.
  std::atomic<U64> CondAnswerCell{CELL_EMPTY};         // PC, bit 0 = condition met
  std::atomic<U64> SemihostResultCell{SEMIHOST_EMPTY}; // result of a semihosting operation
  std::atomic<I64> ConnectDoneCell{MODE_CELL_EMPTY};   // connect mode of a GUI connection
  std::atomic<I64> ResetDoneCell{MODE_CELL_EMPTY};     // reset mode of a GUI reset

  // Library information, read at thread start.
  char acLibPath[LIB_PATH_SIZE];  // path of the loaded library, '/' separated
  std::atomic<I32> NumDevices{0}; // devices the library knows
  std::atomic<U32> TIFSpeedHz{0}; // target interface speed
  // While non-zero, lines for the console or all sinks are suppressed.
  std::atomic<I32> SuppressConsoleLog{0};
  std::atomic<I32> LastDownloadResult{0}; // 0, or the probe's negative download end result
  // The probe's download session (device thread or lock holders): open, and whether a write
  // into it fell short.
  bool DownloadOpen = false;
  bool DownloadShort = false;
  // A write's part of the download session: a bracket of its own for MAF_DOWNLOAD (true:
  // the write closes it), or the open session joined for MAF_DOWNLOAD_SESSION.
  bool _OpenDownload(U32 Flags);
  // The count of a write at the end of its part; see CDevice_mem.cpp.
  I32 _CloseDownload(U32 Flags, bool Bracket, I32 Done, U32 nBytes);

  // Breakpoint, watchpoint and tracepoint lists (CDevice_bp.cpp).
  CDevBpList<BP> BpList{true};  // breakpoint list, contiguous from 0
  CDevBpList<WP> WpList{false}; // watchpoint list, may have holes
  CDevBpList<TP> TpList{true};  // tracepoint list, contiguous from 0

  // The configuration block and its settings text.
  DEV_CONFIG Config;
  char acConfigXml[DEVCONFIG_XML_SIZE];

  // Probe and device information.
  std::atomic<U32> ProbeSerialNo{0};                // serial number of the connected probe
  char acFirmwareStr[FIRMWARE_SIZE];                // firmware text, cut before "compiled"
  U32 aSupportedCores[MAX_CORES];                   // distinct core ids of the library's devices
  I32 NumSupportedCores = 0;                        // entries of aSupportedCores
  std::atomic<I32> CoreId{0};                       // core id of the selected device, 0 unknown
  std::atomic<I32> CoreFamily{0};                   // its top byte, signed
  char acCoreName[CORE_NAME_SIZE];                  // core name from the library
  std::atomic<U64> RAMAddr{~0ULL};                  // RAM address of the device, -1 unknown
  std::vector<DEVCONFIG_RANGE> aRamArea;            // RAM areas of the device
  std::vector<DEVCONFIG_RANGE> aFlashArea;          // flash areas of the device
  char aacMemZoneName[MAX_ZONES][ZONE_NAME_SIZE];   // memory zones of the target
  I32 NumMemZones = 0;                              // zones reported
  std::atomic<I32> BMACapability{1};                // 1 background access, 2 by halting, else none
  std::atomic<bool> SWOCapability{true};            // SWO trace possible
  std::atomic<bool> StreamingTraceCapability{true}; // streaming trace possible
  std::atomic<bool> PowerTraceCapability{true};     // power trace possible
  std::atomic<I32> DataEndian{0};                   // data byte order: 0 little, 1 big
  std::atomic<I32> CodeEndian{0};                   // code byte order

  std::atomic<bool> _IsSemihostSetUp{false}; // the semihosting set-up succeeded
  std::atomic<U64> NumBatches{0};            // batches run so far
  std::atomic<bool> _IsStarted{false};       // the thread finished its start

  // State that only the device's own operations use (device thread and lock holders).
  std::atomic<bool> IsConnectionLost{false};        // an invalid halt status was seen
  std::atomic<bool> IsHaltedByDebugger{false};      // the target stands where a reset left it
  std::atomic<bool> IsHaltHandlingActive{false};    // a detected stop is being handled
  std::atomic<bool> IsSemihostPending{false};       // a semihosting request went to the GUI
  std::atomic<I32> ResumeMode{0};                   // RESUME_MODES of the last continue
  std::atomic<I32> SrcStepJobType{0};               // step job waiting for the next halt, 0 none
  std::atomic<U64> RunToAddr{~0ULL};                // expected stop of a run-to, all ones none
  std::atomic<U64> StopOwnerSeqNo{0};               // job whose stop is reported next, 0 none
  std::atomic<bool> StopRequested{false};           // the thread is to end
  std::atomic<U32> LibVersion{0};                   // YELKINARM_GetDLLVersion
  std::atomic<YELKIN_FUNC> pfGetEndianess{nullptr}; // function id 12
  std::atomic<YELKIN_FUNC> pfGetBMA{nullptr};       // function id 10
  std::atomic<YELKIN_FUNC> pfGetWebServer{nullptr}; // function id 33
  U64 aHiddenOverDisabled[DEVBP_LIST_SIZE];         // disabled breakpoints switched on for hidden
  I32 SavedBpCount = 0;                             // breakpoints taken out for a flash download
  BP aSavedBP[DEVBP_LIST_SIZE] = {};                // their entries
  char acWebServerURL[URL_SIZE] = {};               // address of the library's web server
  std::atomic<U64> ActualSpeed{0}; // interface speed read back, Hz (0, 0xFFFF kept)

  // The queue the device owns: its hooks ask the device, its jobs run the device's operations.
  class CJobQueue final : public CDeviceQueue {
  public:
    explicit CJobQueue(CDevice* pDevice) : _pDevice(pDevice) {}
    I32 DropUnprotected() { return _DropUnprotectedJobs(); }

  protected:
    bool IsTargetHalted() override { return _pDevice->IsTargetHalted(); }
    bool _IsSourceStepActive() override { return _pDevice->IsSrcStepActive.load(); }
    bool _IsStopping() override { return _pDevice->_IsStopping(); }
    U64 _GetCurrentPC() override { return _pDevice->GetCurrentPC(); }
    void OnStepped() override { _pDevice->OnStepped(); }
    I32 _ExecuteJob(DEVICE_JOB* pJob) override;
    void _PostJobProcessed(DEVICE_JOB* pJob) override;
    void _SignalWake() override { _pDevice->_SignalWake(); }
    void _PostLogMsg(U32 Flags, const char* sText) override;

  private:
    CDevice* const _pDevice; // the owner
  };

  bool _IsStopping();
  void OnStepped(); // run control: PC and SP re-read
  void _SignalWake();
  CJobQueue _Queue{this}; // the job queue
  void _InitThread();
  void _EndThread();
  U32 _IdleWaitMs();
  void _WaitForWake(bool Connected, U32 TimeoutMs);
  void _DetectResume();
  void _MarkRunning();

  I32 _ApplySpeed();
  void _OnDeviceChanged();
  void _PostConfigChanged(I32 Param, I64 Value);
  I32 _ExecCmdReply(const char* sCmd, U32 ReplySize, bool LogMsg);
  void _RunCmdsUponOpen(bool BeforeOpen);
  void _ReadConnectInfo();
  bool _TestConnected();
  // Instruction trace helpers (CDevice_trace.cpp).
  std::atomic<bool>* _GetTraceSourceFlag();
  bool _CheckTraceSource(I32 ErrId);
  I32 _ReadStatsRange(U64 Start, U64 End, U32 BufSize, U32* pPos,
                      YELKIN_STRACE_INST_STAT* paFetchStat, YELKIN_STRACE_INST_STAT* paSkipStat,
                      U64* pOutTotalFetchCnt, U64* pOutTotalSkipCnt);
  STREAM_STATE _Streams; // the data streams
  TRACE_STATE _Trace;    // instruction trace, SWO and the clock measurement

  // Memory and lists (CDevice_mem.cpp, CDevice_bp.cpp).
  I32 _SetBreakpoint(U64 Addr, I32 State, I32 Type, bool* pDone);
  I32 _ClearProbeBP(U64 Addr);
  std::mutex _FiredWPMutex;                     // guards _aFiredWP
  std::vector<WP> _aFiredWP;                    // data breakpoints that fired at the last stop
  std::mutex _CodeRangeMutex;                   // guards _aProgCodeRange
  std::vector<DEVCONFIG_RANGE> _aProgCodeRange; // the program's code ranges
  std::mutex _CmdsMutex;                        // guards _aCmdUponOpen
  std::vector<CMD_UPON_OPEN> _aCmdUponOpen;     // the commands-upon-open list, in order added
  void _PublishExecSource(bool HasLoc);
  std::mutex _ExecSourceMutex;                       // guards _ExecSource
  EXEC_SOURCE _ExecSource = {~0ULL, false, 0, 0, 0}; // of the cached PC, PC -1 none
  std::mutex _WakeMutex;                             // guards _IsWakeSignalled
  std::condition_variable _WakeCv;                   // the wake event
  bool _IsWakeSignalled = false;                     // auto-reset: cleared by the wait that sees it
  // Source step helpers (CDevice_step.cpp).
  STEP_CONTEXT _StepContext{}; // the step over in progress
  void _StoreStepContext();
  I32 _GetNextLineAddrInFunc(U64 StartPC, U64* pAddr);
  I32 _RunToForStep(I32 JobType, U64 Addr);
  bool _IsRunToInDeeperFrame();
  I32 _EndSrcStep(I32 Reason);
  // After a lost connection the device is disconnected but the library stays open: the next
  // disconnection closes it. Device thread and lock holders.
  bool _IsLibOpenAfterLoss = false;
  // A step's run-to that halts in a deeper frame of a recursion runs on: with the SP below
  // _RunToMinSP, or equal to it in the function _RunToFunc (0 none).
  U64 _RunToMinSP = ~0ULL;
  U64 _RunToFunc = 0;
};
