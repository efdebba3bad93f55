// The terminal channel: where the probe finds the target's control block, starting and
// stopping the channel, and moving bytes through its buffers.
//
// The bytes come from the target program and are passed on as bytes with their count; the
// terminal treats them as untrusted text.
#include <cstring>
#include <string>

#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/devexec.h"
#include "device/probeif.h"

namespace {

constexpr U32 _QBX_REPLY_SIZE = 513; // reply buffer of a set-up command
constexpr I32 _PROBE_CMD_QBX_ADDR = 0;
constexpr I32 _PROBE_CMD_QBX_RANGES = 1;

// Sends a set-up command. An empty reply accepts it (0); a reply text is an error line, and
// when the library's result is not 0 also a warning and -1.
I32 _ExecQBXCmd(CDevice* p, const std::string& Cmd) {
  char acReply[_QBX_REPLY_SIZE];
  const I32 r = p->ExecYelkinCmd(Cmd.c_str(), sizeof(acReply), acReply, 1);
  if (acReply[0] == '\0' || r == 0) return 0;
  p->LogWarnMsg("Yelkin API call failed: %s", acReply);
  return -1;
}

// " 0x<START> 0x<SIZE>": the low 32 bits of both, upper-case hexadecimal.
std::string _RangeText(const DEVCONFIG_RANGE& Range) {
  char acText[32];
  snprintf(acText, sizeof(acText), " 0x%X 0x%X", (U32)Range.Start, (U32)Range.Size);
  return acText;
}

} // namespace

//
// Set-up and control
//

I32 CDevice::InitQBXCtrlBlockAddr() {
  const U64 Addr = Config.QBXCtrlBlockAddr;
  if (Addr == ~0ULL) return 0;
  char acCmd[48];
  snprintf(acCmd, sizeof(acCmd), "%s 0x%x", GetProbeCmdName(_PROBE_CMD_QBX_ADDR), (U32)Addr);
  return _ExecQBXCmd(this, acCmd);
}

// One command with every range, however long: a cut list would leave the probe searching
// in a wrong last range.
I32 CDevice::InitQBXSearchRanges() {
  I32 n = Config.QBXNumSearchRanges;
  if (n <= 0) return 0;
  if (n > DEVCONFIG_MAX_QBX_RANGES) n = DEVCONFIG_MAX_QBX_RANGES;
  std::string Cmd = GetProbeCmdName(_PROBE_CMD_QBX_RANGES);
  for (I32 i = 0; i < n; i++) {
    if (i > 0) Cmd += ',';
    Cmd += _RangeText(Config.aQBXRange[i]);
  }
  return _ExecQBXCmd(this, Cmd);
}

I32 CDevice::AddQBXSearchRange(U64 Addr, U32 Size) {
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  I32 n = Config.QBXNumSearchRanges;
  if (n < 0) n = 0;
  if (n >= DEVCONFIG_MAX_QBX_RANGES) {
    LogWarnMsg("Could not add QBX search range. Buffer full.");
    return -1;
  }
  Config.aQBXRange[n] = {Addr, Size};
  Config.QBXNumSearchRanges = n + 1;
  return 0;
}

I32 CDevice::StartQBX() {
  if (!_RequireConnected("StartQBX: Not connected")) return -1;
  if (BMACapability.load() == 0) {
    LogDebugMsg("StartQBX: not supported");
    return -1;
  }
  InitQBXSearchRanges();
  InitQBXCtrlBlockAddr();
  LogDebugMsg("Starting QBX");
  if (YELKIN_CALL(YELKIN_QBXTERMINAL_Control, (U32)YELKIN_QBXTERMINAL_CMD_START, nullptr) != 0) {
    LogWarnMsg("StartQBX: YELKIN API call failed: %s", "");
    return -1;
  }
  _Streams.IsQBXStarted.store(1);
  return 0;
}

I32 CDevice::StopQBX() {
  if (!_RequireConnected("StopQBX: Not connected")) return -1;
  if (!_Require(_Streams.IsQBXStarted.load() != 0, "StopQBX: QBX not started")) return 0;
  LogDebugMsg("Stopping QBX");
  const I32 r = YELKIN_CALL(YELKIN_QBXTERMINAL_Control, (U32)YELKIN_QBXTERMINAL_CMD_STOP, nullptr);
  _Streams.IsQBXStarted.store(0);
  if (r != 0) LogWarnMsg("StopQBX: YELKIN API call failed");
  return 0;
}

//
// Reads and writes
//

I32 CDevice::ReadQBX(U32 BuffIdx, U32 NumBytes, U8* paData) {
  const char* sRefusal = nullptr;
  if (paData == nullptr) {
    LogWarnMsg("ReadQBX: invalid data buffer");
    return -1;
  }
  if (NumBytes == 0) {
    LogWarnMsg("ReadQBX: invalid transfer size: %d bytes", (I32)NumBytes);
    return -1;
  }
  if (SYSVAR_GetInt(VAR_QBX_ENABLED) == 0) {
    sRefusal = "ReadQBX: not enabled";
  } else if (_Streams.IsQBXStarted.load() == 0) {
    sRefusal = "ReadQBX: not started";
  } else if (!IsConnected()) {
    sRefusal = "ReadQBX: not connected";
  } else if (!IsBMAAvailable()) {
    sRefusal = "ReadQBX: target does not support background memory access";
  }
  if (sRefusal != nullptr) {
    LogDebugMsg("%s", sRefusal);
    return -1;
  }
  const I32 r = YELKIN_CALL(YELKIN_QBXTERMINAL_Read, BuffIdx, paData, NumBytes);
  return r >= 0 ? r : LogApiCallFailed("ReadQBX");
}

I32 CDevice::WriteQBX(U32 BuffIdx, U32 NumBytes, const U8* paData) {
  const char* sRefusal = nullptr;
  if (paData == nullptr) {
    LogWarnMsg("WriteQBX: invalid data buffer");
    return 0;
  }
  if (NumBytes == 0) {
    LogWarnMsg("WriteQBX: invalid transfer size");
    return 0;
  }
  if (!IsConnected()) {
    sRefusal = "WriteQBX: Not connected";
  } else if (SYSVAR_GetInt(VAR_QBX_ENABLED) == 0) {
    sRefusal = "WriteQBX: not enabled";
  } else if (_Streams.IsQBXStarted.load() == 0) {
    sRefusal = "WriteQBX: not started";
  }
  if (sRefusal != nullptr) {
    LogDebugMsg("%s", sRefusal);
    return 0;
  }
  if (!IsBMAAvailable()) {
    LogDebugMsg("WriteQBX: target does not support background memory access");
    return -1;
  }
  const I32 r = YELKIN_CALL(YELKIN_QBXTERMINAL_Write, BuffIdx, paData, NumBytes);
  if (r >= 0) return r;
  LogApiCallFailed("WriteQBX");
  return 0;
}

//
// Jobs
//

I32 CDevice::ReadQBXAsync() {
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_QBX;
  Job.Para0 = 0;
  Job.Para1 = QBX_READ_SIZE;
  AllocJobDynParam(&Job, 0, QBX_READ_SIZE);
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

// Without a buffer (0 bytes, or no memory) the job still runs and its write is refused.
I32 CDevice::WriteQBXAsync(U32 NumBytes, const U8* paData) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_QBX;
  Job.Para0 = 0;
  Job.Para1 = NumBytes;
  SetJobDynParam(&Job, 0, NumBytes, paData);
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

U64 DEVEXEC_DynParaBytes(const DEVICE_JOB* pJob, U32 Index, U64 Wanted) {
  const U32 Size = pJob->aDynParaSize[Index];
  if (Size == 0 || Wanted < Size) return Wanted;
  return Size - 1;
}

I32 DEVEXEC_RunOp(CDevice* p, I32 (CDevice::*pfOp)()) {
  return (p->*pfOp)();
}

I32 DEVEXEC_StartQBX(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::StartQBX);
}

I32 DEVEXEC_StopQBX(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::StopQBX);
}

I32 DEVEXEC_ReadQBX(CDevice* p, DEVICE_JOB* pJob) {
  const U32 NumBytes = (U32)DEVEXEC_DynParaBytes(pJob, 0, (U32)pJob->Para1);
  const I32 r = p->ReadQBX((U32)pJob->Para0, NumBytes, (U8*)pJob->apDynPara[0]);
  pJob->Result = (U64)(I64)r;
  return DEVEXEC_JobResult(r);
}

// A write of fewer bytes than asked fails, with the count taken in Result2.
I32 DEVEXEC_WriteQBX(CDevice* p, DEVICE_JOB* pJob) {
  const U32 NumBytes = (U32)DEVEXEC_DynParaBytes(pJob, 0, (U32)pJob->Para1);
  const I32 r = p->WriteQBX((U32)pJob->Para0, NumBytes, (const U8*)pJob->apDynPara[0]);
  pJob->Result2 = (U64)(I64)r;
  const I32 JobResult = (r >= 0 && (U64)r == (U32)pJob->Para1) ? 0 : -1;
  pJob->Result = (U64)(I64)JobResult;
  return JobResult;
}
