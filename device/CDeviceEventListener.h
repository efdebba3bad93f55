// CDeviceEventListener: the interface through which the GUI learns about the target.
//
// Every instance registers itself in one global list when it is built and leaves it when
// it is destroyed; the event dispatch (targettogui.h) calls each registered listener in
// list order: by rank (the data caches, then the session's view of the stop, then the rest),
// in registration order within a rank. The operations do nothing by default; OnDeviceJobProcessed
// turns a completed job record into the call of its type's done or failed operation. GUI thread
// only: the list has no lock.
//
// Enumerated arguments (connect, resume, reset, download modes, halt reasons, byte orders,
// configuration parameter ids, log flags) are passed as I32 or U32.
#pragma once

#include "core/types.h"
#include "device/devjob.h"

// Gives objects that want to hear about the target a set of empty virtual operations and a place
// in one global list. A single macro table drives both ends: here it expands into the virtual
// functions, and in the dispatch into the switch that maps a job type and its outcome to a call,
// with arguments taken from the job record. Building and destroying a listener changes the list,
// SetRank moves it within the list, and ForEach walks it. A derived class overrides just the
// operations it cares about and leaves the rest empty.
struct DEVICE_EVENT;

// The operations in slot order. Columns: name, parameters, job type whose completion calls
// it (0: not called for a job), kind (DONE, FAILED; DONE_STR and FAILED_STR for the text
// variant of a type; NONE), arguments taken from the record pJob.
// clang-format off
#define DEVLISTENER_OP_LIST(X) \
  X(OnDeviceConnectDone,            (I32 ConnectMode), JT_CONNECT, DONE, ((I32)pJob->Para0)) \
  X(OnDeviceConnectFailed,          (I32 ConnectMode), JT_CONNECT, FAILED, ((I32)pJob->Para0)) \
  X(OnDeviceConnectCanceled,        (I32 ConnectMode), 0, NONE, ()) \
  X(OnDeviceDisconnectDone,         (), JT_DISCONNECT, DONE, ()) \
  X(OnDeviceDisconnectFailed,       (), JT_DISCONNECT, FAILED, ()) \
  X(OnDeviceResumeDone,             (I32 ResumeMode), JT_CONTINUE, DONE, ((I32)pJob->Para0)) \
  X(OnDeviceResumeFailed,           (I32 ResumeMode), JT_CONTINUE, FAILED, ((I32)pJob->Para0)) \
  X(OnDeviceHaltDone,               (U64 NewPC, I32 HaltReason), JT_HALT, DONE, (pJob->Result, (I32)pJob->Result2)) \
  X(OnDeviceHaltFailed,             (), JT_HALT, FAILED, ()) \
  X(OnDeviceRunToFailed,            (U64 Addr), JT_RUN_TO, FAILED, (pJob->Para0)) \
  X(OnDeviceResetDone,              (U64 NewPC, I32 ResetMode), JT_RESET, DONE, (pJob->Result, (I32)pJob->Para0)) \
  X(AfterDeviceResetDone,           (U64 NewPC, I32 ResetMode), JT_AFTER_RESET, DONE, (pJob->Result, (I32)pJob->Para0)) \
  X(OnDeviceResetFailed,            (U64 NewPC, I32 ResetMode), JT_RESET, FAILED, (pJob->Result, (I32)pJob->Para0)) \
  X(AfterDeviceResetFailed,         (U64 NewPC, I32 ResetMode), JT_AFTER_RESET, FAILED, (pJob->Result, (I32)pJob->Para0)) \
  X(OnDeviceStepInstDone,           (U64 NewPC), JT_STEP_INST, DONE, (pJob->Result)) \
  X(OnDeviceStepInstFailed,         (U64 NewPC), JT_STEP_INST, FAILED, (pJob->Result)) \
  X(OnDeviceStepIntoDone,           (U64 NewPC), JT_STEP_INTO, DONE, (pJob->Result)) \
  X(OnDeviceStepIntoFailed,         (U64 NewPC), JT_STEP_INTO, FAILED, (pJob->Result)) \
  X(OnDeviceStepOverDone,           (U64 NewPC), JT_STEP_OVER, DONE, (pJob->Result)) \
  X(OnDeviceStepOverFailed,         (U64 NewPC), JT_STEP_OVER, FAILED, (pJob->Result)) \
  X(OnDeviceStepOutDone,            (U64 NewPC), JT_STEP_OUT, DONE, (pJob->Result)) \
  X(OnDeviceStepOutFailed,          (U64 NewPC), JT_STEP_OUT, FAILED, (pJob->Result)) \
  X(OnDeviceStepped,                (U64 NewPC), 0, NONE, ()) \
  X(OnDeviceEndDownloadDone,        (const char* sFilePath, I32 Mode), JT_END_DOWNLOAD, DONE, (_Text(pJob, 0), (I32)pJob->Para0)) \
  X(OnDeviceEndDownloadFailed,      (const char* sFilePath, I32 Mode, I32 YelkinErrCode), JT_END_DOWNLOAD, FAILED, (_Text(pJob, 0), (I32)pJob->Para0, (I32)pJob->Result)) \
  X(OnDeviceReadMemDone,            (U64 Addr, U32 NumBytes, const char* sZone, U8* paData, U8* paStatus), JT_READ_MEM, DONE, (pJob->Para0, (U32)pJob->Para1, _Text(pJob, 2), _Data<U8>(pJob, 0), _Data<U8>(pJob, 1))) \
  X(OnDeviceReadMemFailed,          (U64 Addr, U32 NumBytes, const char* sZone), JT_READ_MEM, FAILED, (pJob->Para0, (U32)pJob->Para1, _Text(pJob, 2))) \
  X(OnDeviceWriteMemDone,           (U64 Addr, U32 NumBytes, U8* paData), JT_WRITE_MEM, DONE, (pJob->Para0, (U32)pJob->Para1, _Data<U8>(pJob, 0))) \
  X(OnDeviceWriteMemFailed,         (U64 Addr, U32 NumBytes, U8* paData), JT_WRITE_MEM, FAILED, (pJob->Para0, (U32)pJob->Para1, _Data<U8>(pJob, 0))) \
  X(OnDeviceWriteMemMultipleDone,   (U32 Cnt, U64* paAddrRanges, U8* paData), JT_WRITE_MEM_MULTIPLE, DONE, ((U32)pJob->Para0, _Data<U64>(pJob, 0), _Data<U8>(pJob, 1))) \
  X(OnDeviceWriteMemMultipleFailed, (U32 Cnt, U64* paAddrRanges, U8* paData), JT_WRITE_MEM_MULTIPLE, FAILED, ((U32)pJob->Para0, _Data<U64>(pJob, 0), _Data<U8>(pJob, 1))) \
  X(OnDeviceEraseChipDone,          (), JT_ERASE_CHIP, DONE, ()) \
  X(OnDeviceEraseChipFailed,        (), JT_ERASE_CHIP, FAILED, ()) \
  X(OnDeviceReadSysRegDone,         (const char* sReg, U64 Value), JT_READ_SYS_REG, DONE, (_Text(pJob, 0), pJob->Result)) \
  X(OnDeviceReadSysRegFailed,       (const char* sReg), JT_READ_SYS_REG, FAILED, (_Text(pJob, 0))) \
  X(OnDeviceWriteRegsDone,          (U32 Cnt, U32* paRegIdx, U64* paValues), JT_WRITE_REGS, DONE, ((U32)pJob->Para0, _Data<U32>(pJob, 0), _Data<U64>(pJob, 1))) \
  X(OnDeviceWriteRegsFailed,        (U32 Cnt, U32* paRegIdx, U64* paValues), JT_WRITE_REGS, FAILED, ((U32)pJob->Para0, _Data<U32>(pJob, 0), _Data<U64>(pJob, 1))) \
  X(OnDeviceWriteSysRegDone,        (const char* sReg, U64 Result), JT_WRITE_SYS_REG, DONE, (_Text(pJob, 0), pJob->Result)) \
  X(OnDeviceWriteSysRegFailed,      (const char* sReg), JT_WRITE_SYS_REG, FAILED, (_Text(pJob, 0))) \
  X(OnDeviceReadRegsDone,           (U32 Cnt, U32* paRegIdx, U64* paValues, U8* paStatus), JT_READ_REGS, DONE, ((U32)pJob->Para0, _Data<U32>(pJob, 0), _Data<U64>(pJob, 1), _Data<U8>(pJob, 2))) \
  X(OnDeviceReadRegsFailed,         (U32 Cnt, U32* paRegIdx), JT_READ_REGS, FAILED, ((U32)pJob->Para0, _Data<U32>(pJob, 0))) \
  X(OnDeviceReadSymDataDone,        (const void* pLocation, U32 Len, const char* sZone, U8* pData), 0, NONE, ()) \
  X(OnDeviceReadSymDataFailed,      (const void* pLocation, U32 Len, const char* sZone), 0, NONE, ()) \
  X(OnDeviceWriteVectorCatchDone,   (U32 IndexMask), JT_WRITE_VECTOR_CATCH, DONE, ((U32)pJob->Para0)) \
  X(OnDeviceWriteVectorCatchFailed, (U32 IndexMask), JT_WRITE_VECTOR_CATCH, FAILED, ((U32)pJob->Para0)) \
  X(OnDeviceStartInstTraceDone,     (), JT_START_SIMPLE_TRACE, DONE, ()) \
  X(OnDeviceStartInstTraceFailed,   (), JT_START_SIMPLE_TRACE, FAILED, ()) \
  X(OnDeviceStopInstTraceDone,      (), JT_STOP_SIMPLE_TRACE, DONE, ()) \
  X(OnDeviceStopInstTraceFailed,    (), JT_STOP_SIMPLE_TRACE, FAILED, ()) \
  X(OnDeviceFlushInstTraceDone,     (), JT_FLUSH_STRACE_BUFFER, DONE, ()) \
  X(OnDeviceFlushInstTraceFailed,   (), JT_FLUSH_STRACE_BUFFER, FAILED, ()) \
  X(OnDeviceReadInstStatsDone,      (U32 NumRanges, U64* paRanges, I32 NumRead, U64 Result2, U64 Result3, void* paStats1, void* paStats2), JT_READ_INST_STATS, DONE, ((U32)pJob->Para0, _Data<U64>(pJob, 0), (I32)pJob->Result, pJob->Result2, pJob->Result3, pJob->apDynPara[1], pJob->apDynPara[2])) \
  X(OnDeviceReadInstStatsFailed,    (U32 NumRanges, U64* paRanges), JT_READ_INST_STATS, FAILED, ((U32)pJob->Para0, _Data<U64>(pJob, 0))) \
  X(OnDeviceReadInstTraceDone,      (U32 NumItems, I32 NumRead, I32 HaltReason, I32 HaltedSinceRead, U64* paPC, void* paTimestamps, I32 Result4), JT_READ_SIMPLE_TRACE, DONE, ((U32)pJob->Para0, (I32)pJob->Result, (I32)pJob->Result2, (I32)pJob->Result3, _Data<U64>(pJob, 0), pJob->apDynPara[1], (I32)pJob->Result4)) \
  X(OnDeviceReadInstTraceFailed,    (U32 NumItems), JT_READ_SIMPLE_TRACE, FAILED, ((U32)pJob->Para0)) \
  X(OnDeviceStartSWOTraceDone,      (U32 CpuHz, U32 SWOHz, U32 PortMask), JT_START_SWO_TRACE, DONE, ((U32)pJob->Para0, (U32)pJob->Para1, (U32)pJob->Para2)) \
  X(OnDeviceStartSWOTraceFailed,    (U32 CpuHz, U32 SWOHz, U32 PortMask), JT_START_SWO_TRACE, FAILED, ((U32)pJob->Para0, (U32)pJob->Para1, (U32)pJob->Para2)) \
  X(OnDeviceStopSWOTraceDone,       (U32 PortMask), JT_STOP_SWO_TRACE, DONE, ((U32)pJob->Para0)) \
  X(OnDeviceStopSWOTraceFailed,     (U32 PortMask), JT_STOP_SWO_TRACE, FAILED, ((U32)pJob->Para0)) \
  X(OnDeviceReadSWOTraceDone,       (U32 Port, U32 NumBytes, I32 NumRead, U8* paData), JT_READ_SWO_TRACE, DONE, ((U32)pJob->Para0, (U32)pJob->Para1, (I32)pJob->Result, _Data<U8>(pJob, 0))) \
  X(OnDeviceReadSWOTraceFailed,     (U32 Port, U32 NumBytes), JT_READ_SWO_TRACE, FAILED, ((U32)pJob->Para0, (U32)pJob->Para1)) \
  X(OnDeviceGetCompatSWOSpeedsDone, (U32 CpuHz, U32 NumItems, U32* paItems), JT_SWO_GET_COMPAT_SPEEDS, DONE, ((U32)pJob->Para0, (U32)pJob->Para1, _Data<U32>(pJob, 0))) \
  X(OnDeviceGetCompatSWOSpeedsFailed, (U32 CpuHz, U32 NumItems, U32* paItems), JT_SWO_GET_COMPAT_SPEEDS, FAILED, ((U32)pJob->Para0, (U32)pJob->Para1, _Data<U32>(pJob, 0))) \
  X(OnDeviceStartHSSDone,           (U32 Cnt, U64* paAddrRanges, I32 Interval_us, I32 Flags), JT_START_HSS, DONE, ((U32)pJob->Para0, _Data<U64>(pJob, 0), (I32)pJob->Para1, (I32)pJob->Para2)) \
  X(OnDeviceStartHSSFailed,         (U32 Cnt, U64* paAddrRanges, I32 Interval_us, I32 Flags), JT_START_HSS, FAILED, ((U32)pJob->Para0, _Data<U64>(pJob, 0), (I32)pJob->Para1, (I32)pJob->Para2)) \
  X(OnDeviceStopHSSDone,            (), JT_STOP_HSS, DONE, ()) \
  X(OnDeviceStopHSSFailed,          (), JT_STOP_HSS, FAILED, ()) \
  X(OnDeviceReadHSSDone,            (U32 Cnt, I32 NumRead, U8* paData), JT_READ_HSS, DONE, ((U32)pJob->Para0, (I32)pJob->Result, _Data<U8>(pJob, 0))) \
  X(OnDeviceReadHSSFailed,          (U32 Cnt), JT_READ_HSS, FAILED, ((U32)pJob->Para0)) \
  X(OnDeviceStartPowerTraceDone,    (U32 ChannelMask, U32 Freq, U32 RefSelect, U32 EnableCond), JT_START_POWER_TRACE, DONE, ((U32)pJob->Para0, (U32)pJob->Result2, (U32)pJob->Para2, (U32)pJob->Para3)) \
  X(OnDeviceStartPowerTraceFailed,  (U32 ChannelMask, U32 Freq, U32 RefSelect, U32 EnableCond), JT_START_POWER_TRACE, FAILED, ((U32)pJob->Para0, (U32)pJob->Para1, (U32)pJob->Para2, (U32)pJob->Para3)) \
  X(OnDeviceStopPowerTraceDone,     (), JT_STOP_POWER_TRACE, DONE, ()) \
  X(OnDeviceStopPowerTraceFailed,   (), JT_STOP_POWER_TRACE, FAILED, ()) \
  X(OnDeviceReadPowerTraceDone,     (U32 NumSamples, I32 NumRead, U64* paSamples), JT_READ_POWER_TRACE, DONE, ((U32)pJob->Para0, (I32)pJob->Result, _Data<U64>(pJob, 0))) \
  X(OnDeviceReadPowerTraceFailed,   (U32 NumSamples), JT_READ_POWER_TRACE, FAILED, ((U32)pJob->Para0)) \
  X(OnDeviceFlushPowerTraceDone,    (), JT_FLUSH_POWER_TRACE, DONE, ()) \
  X(OnDeviceFlushPowerTraceFailed,  (), JT_FLUSH_POWER_TRACE, FAILED, ()) \
  X(OnDeviceStartQBXDone,           (), JT_START_QBX, DONE, ()) \
  X(OnDeviceStartQBXFailed,         (), JT_START_QBX, FAILED, ()) \
  X(OnDeviceStopQBXDone,            (), JT_STOP_QBX, DONE, ()) \
  X(OnDeviceStopQBXFailed,          (), JT_STOP_QBX, FAILED, ()) \
  X(OnDeviceWriteQBXDone,           (U32 BuffIdx, U32 NumBytes, U8* paData), JT_WRITE_QBX, DONE, ((U32)pJob->Para0, (U32)pJob->Para1, _Data<U8>(pJob, 0))) \
  X(OnDeviceWriteQBXFailed,         (U32 BuffIdx, U32 NumBytes, U64 NumWritten, U8* paData), JT_WRITE_QBX, FAILED, ((U32)pJob->Para0, (U32)pJob->Para1, pJob->Result2, _Data<U8>(pJob, 0))) \
  X(OnDeviceReadQBXDone,            (U32 BuffIdx, U32 NumBytes, I32 NumRead, U8* paData), JT_READ_QBX, DONE, ((U32)pJob->Para0, (U32)pJob->Para1, (I32)pJob->Result, _Data<U8>(pJob, 0))) \
  X(OnDeviceReadQBXFailed,          (U32 BuffIdx, U32 NumBytes), JT_READ_QBX, FAILED, ((U32)pJob->Para0, (U32)pJob->Para1)) \
  X(OnDeviceSetBPDone,              (U64 Addr), JT_SET_BP, DONE, (pJob->Para0)) \
  X(OnDeviceSetBPFailed,            (U64 Addr), JT_SET_BP, FAILED, (pJob->Para0)) \
  X(OnDeviceSetBPsDone,             (U32 Cnt, U64* paAddrs), JT_SET_BPS, DONE, ((U32)pJob->Para0, _Data<U64>(pJob, 0))) \
  X(OnDeviceSetBPsFailed,           (U32 Cnt, U64* paAddrs), JT_SET_BPS, FAILED, ((U32)pJob->Para0, _Data<U64>(pJob, 0))) \
  X(OnDeviceClearBPDone,            (U64 Addr), JT_CLEAR_BP, DONE, (pJob->Para0)) \
  X(OnDeviceClearBPFailed,          (U64 Addr), JT_CLEAR_BP, FAILED, (pJob->Para0)) \
  X(OnDeviceClearBPsDone,           (U32 Cnt, U64* paAddrs), JT_CLEAR_BPS, DONE, ((U32)pJob->Para0, _Data<U64>(pJob, 0))) \
  X(OnDeviceClearBPsFailed,         (U32 Cnt, U64* paAddrs), JT_CLEAR_BPS, FAILED, ((U32)pJob->Para0, _Data<U64>(pJob, 0))) \
  X(OnDeviceClearAllBPsDone,        (), JT_CLEAR_ALL_BPS, DONE, ()) \
  X(OnDeviceClearAllBPsFailed,      (), JT_CLEAR_ALL_BPS, FAILED, ()) \
  X(OnDeviceResetBPsDone,           (), JT_RESET_BPS, DONE, ()) \
  X(OnDeviceResetBPsFailed,         (), JT_RESET_BPS, FAILED, ()) \
  X(OnDeviceSetWPsDone,             (U32 Cnt, void* paWPs), JT_SET_WPS, DONE, ((U32)pJob->Para0, pJob->apDynPara[0])) \
  X(OnDeviceSetWPsFailed,           (U32 Cnt, void* paWPs), JT_SET_WPS, FAILED, ((U32)pJob->Para0, pJob->apDynPara[0])) \
  X(OnDeviceClearWPsDone,           (U32 Cnt, void* paWPs), JT_CLEAR_WPS, DONE, ((U32)pJob->Para0, pJob->apDynPara[0])) \
  X(OnDeviceClearWPsFailed,         (U32 Cnt, void* paWPs), JT_CLEAR_WPS, FAILED, ((U32)pJob->Para0, pJob->apDynPara[0])) \
  X(OnDeviceClearAllWPsDone,        (), JT_CLEAR_ALL_WPS, DONE, ()) \
  X(OnDeviceClearAllWPsFailed,      (), JT_CLEAR_ALL_WPS, FAILED, ()) \
  X(OnDeviceConfigureDone,          (const char* sXmlConfigStr), JT_CONFIGURE, DONE, (_Text(pJob, 0))) \
  X(OnDeviceConfigureFailed,        (const char* sXmlConfigStr), JT_CONFIGURE, FAILED, (_Text(pJob, 0))) \
  X(OnDeviceSetConfigParamStrDone,  (I32 ParamId, const char* sValue), JT_SET_CONFIG_PARAM, DONE_STR, ((I32)pJob->Para0, _Text(pJob, 0))) \
  X(OnDeviceSetConfigParamDone,     (I32 ParamId, I64 Value), JT_SET_CONFIG_PARAM, DONE, ((I32)pJob->Para0, (I64)(U32)pJob->Para1)) \
  X(OnDeviceSetConfigParamStrFailed, (I32 ParamId, const char* sValue), JT_SET_CONFIG_PARAM, FAILED_STR, ((I32)pJob->Para0, _Text(pJob, 0))) \
  X(OnDeviceSetConfigParamFailed,   (I32 ParamId, I64 Value), JT_SET_CONFIG_PARAM, FAILED, ((I32)pJob->Para0, (I64)(U32)pJob->Para1)) \
  X(OnDeviceExecYelkinCmdDone,      (const char* sCmd), JT_EXEC_YELKIN_CMD, DONE, (_Text(pJob, 0))) \
  X(OnDeviceExecYelkinCmdFailed,    (const char* sCmd, const char* sReply), JT_EXEC_YELKIN_CMD, FAILED, (_Text(pJob, 0), _Text(pJob, 1))) \
  X(OnDeviceSetExecStateDone,       (U64 PC, U8 StatusPC, U64 SP, U8 StatusSP), JT_SET_EXEC_STATE, DONE, (pJob->Para0, (U8)pJob->Para1, pJob->Para2, (U8)pJob->Para3)) \
  X(OnDeviceSetExecStateFailed,     (U64 PC, U8 StatusPC, U64 SP, U8 StatusSP), JT_SET_EXEC_STATE, FAILED, (pJob->Para0, (U8)pJob->Para1, pJob->Para2, (U8)pJob->Para3)) \
  X(OnDeviceResetExecStateDone,     (), JT_RESET_EXEC_STATE, DONE, ()) \
  X(OnDeviceResetExecStateFailed,   (), JT_RESET_EXEC_STATE, FAILED, ()) \
  X(OnDeviceGetDeviceInfoDone,      (const char* sDevice, U32 CoreId), JT_GET_DEVICE_INFO, DONE, (_Text(pJob, 0), (U32)pJob->Result2)) \
  X(OnDeviceGetDeviceInfoFailed,    (const char* sDevice), JT_GET_DEVICE_INFO, FAILED, (_Text(pJob, 0))) \
  X(OnDeviceMeasureCoreSpeedDone,   (I32 CoreHz), JT_MEASURE_CORE_SPEED, DONE, ((I32)pJob->Result)) \
  X(OnDeviceMeasureCoreSpeedFailed, (), JT_MEASURE_CORE_SPEED, FAILED, ()) \
  X(OnDeviceEvalBPCondition,        (U64 Addr), 0, NONE, ()) \
  X(OnDeviceConfigParamChanged,     (I32 ParamId, I32 Value), 0, NONE, ()) \
  X(OnDeviceInstTraceStartFailed,   (I32 a, I32 b), 0, NONE, ()) \
  X(OnDeviceConnectionLost,         (), 0, NONE, ()) \
  X(OnDeviceAboutToDisconnect,      (), 0, NONE, ()) \
  X(OnDeviceAboutToStep,            (), 0, NONE, ()) \
  X(OnDeviceAboutToResume,          (I32 ResumeMode), 0, NONE, ()) \
  X(OnDeviceEndianessChanged,       (I32 PrevDataOrder, I32 PrevCodeOrder), 0, NONE, ()) \
  X(OnDeviceLogMsg,                 (const char* sMsg, U32 Flags), 0, NONE, ()) \
  X(OnDeviceSetStatusMsg,           (const char* sMsg), 0, NONE, ()) \
  X(OnDeviceSetProgressMsg,         (const char* sMsg), 0, NONE, ()) \
  X(OnDeviceStartProgress,          (I32 Min, I32 Max), 0, NONE, ()) \
  X(OnDeviceEndProgress,            (), 0, NONE, ()) \
  X(OnDeviceSetProgressValue,       (I32 Value), 0, NONE, ()) \
  X(OnDeviceSemihostingRequest,     (U64 Op, U64 ParamBlockAddr), 0, NONE, ()) \
  X(OnDeviceWPStateChanged,         (), 0, NONE, ()) \
  X(OnDeviceBPStateChanged,         (), 0, NONE, ()) \
  X(OnDeviceTPStateChanged,         (), 0, NONE, ()) \
  X(OnDeviceWriteAccess,            (bool IsRegAccess), 0, NONE, ())
// clang-format on

class CDeviceEventListener {
public:
  // Where a listener stands in the list; lower ranks are called first.
  enum RANK : I32 {
    // A listener gets this place through SetRank, since the constructor registers it with
    // RANK_DEFAULT. For one event ForEach finishes the call on a rank 0 listener before it goes on
    // to rank 1, so what the first has dropped is gone when the next one looks.
    RANK_CACHE = 0,   // the target data caches: invalidated before anyone reads
    // With ranks 0, 1, 2, 2 in the list, a listener set to this rank lands behind the present 1
    // and ahead of both 2s.
    RANK_SESSION = 1, // the session's view of the stop: frames and scope before the windows
    // Ranks are plain numbers to the list and SetRank checks no range: a 3 would stand behind all
    // default listeners, those registered later included, and a negative rank ahead of the caches.
    RANK_DEFAULT = 2, // everything else
  };
  // Called before a listener leaves the list, so that pending data requests of it are
  // dropped; installed by the target data manager.
  typedef void LISTENER_GONE_FUNC(CDeviceEventListener* pListener);
  // There is one slot for the function: a second call replaces the first, and null switches the
  // notice off. The function runs inside the base destructor, when the derived part of the
  // listener is already gone, so it should use the pointer to identify the listener and not call
  // its operations.
  static void SetListenerGoneFunc(LISTENER_GONE_FUNC* pfGone);

  // Registers the object at the end of the default group before any derived constructor body has
  // run. An event sent from such a constructor reaches the versions of the class under
  // construction, not overrides in classes derived further.
  CDeviceEventListener();
  // Virtual, so that deleting through a base pointer also runs the derived destructor. The
  // listener stays in the list until this base destructor runs; an event sent while a derived
  // destructor is at work can still arrive, but no longer at the overrides of parts already
  // destroyed.
  virtual ~CDeviceEventListener();
  // The list holds addresses, and a generated copy constructor would not register the new object.
  // Its destructor would still announce and remove an address that was never in the list.
  CDeviceEventListener(const CDeviceEventListener&) = delete;
  // A generated assignment would copy _Rank and leave the node where it is. A 0 standing behind
  // the 2s would then break the sorting, and _Insert would put a new rank 1 behind it, after the
  // 2s, instead of ahead of them.
  CDeviceEventListener& operator=(const CDeviceEventListener&) = delete;

  // Calls the done or failed operation of the record's type and the follow-up notices.
  virtual void OnDeviceJobProcessed(DEVICE_JOB* pJob);

  // The defaults ignore their arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define DEVLISTENER_DECLARE(Name, Params, JobType, Kind, Args)                                     \
  virtual void Name Params {}
  // One virtual function per table row: the row of OnDeviceHaltDone becomes "virtual void
  // OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {}". The last three columns are dropped here, so
  // the helpers they name, such as _Text and _Data, need to exist just where the dispatch expands
  // the table. A new row with a job type and a kind gets its call there without further edits. Row
  // order is also the order of the declarations, so a row added in the middle shifts the later
  // ones, and code that uses this class has to be rebuilt.
  DEVLISTENER_OP_LIST(DEVLISTENER_DECLARE)
#undef DEVLISTENER_DECLARE
#pragma GCC diagnostic pop

  // Calls Fn(pListener) for every registered listener in list order.
  template <typename FN> static void ForEach(FN Fn);
  // Whether the listener is in the list.
  static bool IsRegistered(const CDeviceEventListener* pListener);
  // Moves the listener behind the last one of the same or a lower rank.
  void SetRank(I32 Rank);
  // Tells nothing about registration: a listener without a node has a rank too, and IsRegistered
  // is the test for that.
  I32 GetRank() const {
    return _Rank;
  }

protected:
  // False for a listener that hears of the debugger's target writes elsewhere (the windows,
  // through the view's notice): the processed write jobs then skip its OnDeviceWriteAccess.
  virtual bool HearsWriteAccess() const {
    // Returning false suppresses just the general write notice; the done or failed operation of
    // the write job still comes. The question is put anew for each write job, once the initial
    // program operation is complete, so an override may change its answer while it is registered.
    return true;
  }

private:
  // Nodes behind the head are made by calloc and released by free, so this has to stay a plain
  // struct without constructors or members that need one. A node does not own its listener:
  // removing the node leaves the object alone.
  struct NODE {
    // Null occurs in the head alone, because the other nodes leave the list together with their
    // listener. An empty head is filled again when the newcomer finds no listener of its own or a
    // lower rank; otherwise the newcomer goes further down and the head stays empty.
    CDeviceEventListener* pListener; // null: the place for the next registration
    // Following these links, ranks never fall: 0, 1, 2, 2 is a valid list, 0, 2, 1 is not. _Insert
    // relies on this when it looks for its place.
    NODE* pNext;                     // next node, null at the end
  };
  // The head is part of the list even when it holds nobody, so an empty list is this node with two
  // null pointers and no walk needs a separate test for it. Code that walks the list must expect a
  // null pListener here.
  static NODE _First;
  // Has its value before the constructor body calls _Insert, which sorts by it. Change it through
  // SetRank, as a direct write would leave the node in the wrong group.
  I32 _Rank = RANK_DEFAULT; // RANK

  // The listener must not be in the list yet, and this is not checked. A second node would double
  // its events, and since _Remove takes out one node, the other would keep pointing to the
  // listener after its end. The constructor calls it once, and SetRank calls _Remove first.
  void _Insert();
  // Does nothing for a listener that is not in the list. The destructor depends on that, as it
  // calls this even when the constructor got no memory for a node.
  void _Remove();
  // Needs a record that is not null, which OnDeviceJobProcessed checks before. It calls at most
  // one operation: a finished JT_RUN_TO, for example, calls none, since the table has a row just
  // for its failure.
  void _Dispatch(DEVICE_JOB* pJob);
  // Runs behind the typed call, so an override of that call has done its work when the general
  // notice arrives: a finished JT_SET_BP calls OnDeviceSetBPDone and then OnDeviceBPStateChanged.
  // A job type outside its tests gives no further call.
  void _NotifyAfter(DEVICE_JOB* pJob);
};

// Walks the live list, not a copy, so changes made by Fn can show in the same walk. With A and B
// in the list, a listener of the same rank created while A is called goes behind B and is still
// visited; one created while B is called is not, because the end of the list was already read. Fn
// is taken by value, so state kept inside it is lost to the caller; results have to leave through
// references or pointers.
template <typename FN> void CDeviceEventListener::ForEach(FN Fn) {
  for (NODE* p = &_First; p != nullptr;) {
    // When the current listener goes away, its node is freed unless it is the head, so p may not
    // be read again once Fn has returned.
    NODE* pNext = p->pNext; // a listener may destroy itself or another from its operation
    // Passes over a head whose listener has gone; the nodes behind it are still visited.
    if (p->pListener != nullptr) Fn(p->pListener);
    p = pNext;
  }
}
