// Streams of measurements while the target runs: high-speed sampling of memory blocks, the
// power trace of the target's supply current, and the probe's supply to the target.
//
// Reads answer -1 for every refusal and failure, so that a refused read fails its job; 0
// only means that nothing was waiting.
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "device/CDevice.h"
#include "device/devexec.h"
#include "device/probeif.h"

namespace {

// Drives two measurement streams of the debug probe, memory sampling and power trace, and switches
// the probe's supply to the target. A stream is started, read repeatedly and stopped; a flag in
// _Streams, set once the start has succeeded, gates its reads and its stop. The Async methods pack
// the arguments and, for reads, a result buffer into a DEVICE_JOB and schedule it. The DEVEXEC
// functions at the end unpack such a job, check the size of its buffer and call the matching
// CDevice method. Stopping the power trace can itself queue a last read.
constexpr U32 _SUPPLY_REPLY_SIZE = 256;
constexpr I32 _PROBE_CMD_SUPPLY_POWER = 10;
constexpr U32 _FREQ_TEXT_SIZE = 32;

// Texts of the sampling start's results -1 to -4; others read as the first.
// clang-format off
const char* const _asHSSStartError[] = {
  "Unspecified error",
  "Failed to allocate memory for one or more buffers on the debug probe side",
  "Too many memory blocks specified",
  "Target hardware does not support high speed sampling",
};
// clang-format on

const char* _HSSStartErrorText(I32 r) {
  const I32 n = (I32)(sizeof(_asHSSStartError) / sizeof(_asHSSStartError[0]));
  // The result -1 picks entry 0 and -4 picks entry 3; -5 or a positive value falls outside the
  // table and gets entry 0.
  return (r <= -1 && r >= -n) ? _asHSSStartError[-r - 1] : _asHSSStartError[0];
}

// The probe's capabilities; false when the query failed.
bool _QueryPowerCaps(YELKIN_POWERTRACE_CAPS* pCaps) {
  *pCaps = {};
  // The size goes in after the clearing, which would otherwise wipe it; the same structure is both
  // the request and the answer.
  pCaps->SizeOfStruct = sizeof(*pCaps);
  return YELKIN_CALL(YELKIN_POWERTRACE_Control, (int)YELKIN_POWERTRACE_CMD_CAPS, nullptr, pCaps) ==
         0;
}

} // namespace

//
// High-speed sampling
//

I32 CDevice::StartHSS(U32 Cnt, const U64* paAddrRanges, I32 Interval_us, I32 Flags) {
  // Cnt counts ranges, not array elements: the array holds a start and an end for each, so 2 * Cnt
  // values are read below.
  if (paAddrRanges == nullptr || Cnt == 0 || Cnt > HSS_MAX_RANGES) {
    LogWarnMsg("StartHSS: invalid address range input");
    return -1;
  }
  if (!_RequireConnected("StartHSS: not connected")) return -1;
  std::vector<YELKIN_HSS_MEM_BLOCK> aBlock(HSS_MAX_RANGES + 1);
  LogDebugMsg("Starting HSS");
  for (U32 i = 0; i < Cnt; i++) {
    const U64 Start = paAddrRanges[2 * i];
    const U64 End = paAddrRanges[2 * i + 1];
    aBlock[i].Addr = (U32)Start;
    // The end is exclusive: 0x20000000 to 0x20000010 gives 16 bytes. Address and size are passed
    // to the probe as 32-bit values.
    aBlock[i].NumBytes = (U32)(End - Start);
    LogDebugMsg("%u: Addr=0x%X, NumBytes=%u", i, aBlock[i].Addr, aBlock[i].NumBytes);
  }
  // A negative interval is passed on as 0.
  const I32 r = YELKIN_CALL(YELKIN_HSS_Start, aBlock.data(), (int)Cnt,
                            Interval_us < 0 ? 0 : Interval_us, Flags);
  // A positive result counts as a failure too, and is logged with the unspecified text.
  if (r != 0) {
    LogWarnMsg("StartHSS: %s", _HSSStartErrorText(r));
    return -1;
  }
  // Set only now, so that a refused start leaves ReadHSS and StopHSS refusing as well.
  _Streams.IsHSSActive.store(true);
  return 0;
}

I32 CDevice::StopHSS() {
  if (!_RequireConnected("StopHSS: Not connected")) return -1;
  if (!_Streams.IsHSSActive.load()) {
    LogDebugMsg("StopHSS: hss data capture not active");
    return -1;
  }
  LogDebugMsg("Stopping HSS");
  const I32 r = YELKIN_CALL(YELKIN_HSS_Stop);
  // Cleared even when the probe reports an error, so a failed stop is not repeated: the next
  // StopHSS finds nothing active and answers -1.
  _Streams.IsHSSActive.store(false);
  return r < 0 ? LogApiCallFailed("StopHSS") : 0;
}

// Cnt is the room in paData in bytes; a result of 0 or more is the probe's own answer, passed on
// unchanged.
I32 CDevice::ReadHSS(U32 Cnt, U8* paData) {
  if (paData == nullptr) {
    LogWarnMsg("ReadHSS: invalid data buffer");
    return -1;
  }
  if (Cnt == 0) {
    LogWarnMsg("ReadHSS: invalid transfer size: %d bytes", (I32)Cnt);
    return -1;
  }
  if (!_Require(_Streams.IsHSSActive.load(), "ReadHSS: not started")) return -1;
  if (!_RequireConnected("ReadHSS: not connected")) return -1;
  const I32 r = YELKIN_CALL(YELKIN_HSS_Read, paData, Cnt);
  return r >= 0 ? r : LogApiCallFailed("ReadHSS");
}

// The job brings its own buffer in slot 0, of the size given in Para0; DEVEXEC_ReadHSS takes both
// from there.
I32 CDevice::ReadHSSAsync() {
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_HSS;
  Job.Para0 = HSS_READ_SIZE;
  AllocJobDynParam(&Job, 0, HSS_READ_SIZE);
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

//
// Power trace
//

void CDevice::_FormatFreq(U32 FreqHz, char* acText, U32 Size) {
  // Only whole multiples get the larger unit, so no digits are lost: 100000 reads "100 kHz" and
  // 2000000 "2 MHz", but 1500 stays "1500 Hz" and 1500000 stays "1500000 Hz".
  if (FreqHz >= 1000 && FreqHz <= 999999 && FreqHz % 1000 == 0) {
    snprintf(acText, Size, "%u kHz", FreqHz / 1000);
  } else if (FreqHz < 1000000 || FreqHz % 1000000 != 0) {
    snprintf(acText, Size, "%u Hz", FreqHz);
  } else {
    snprintf(acText, Size, "%u MHz", FreqHz / 1000000);
  }
}

// A set-up equal to the one accepted last is not sent again: its result is the frequency
// the probe chose then. A refused set-up is not kept, so the next start sends it again.
I32 CDevice::StartPowerTrace(U32 ChannelMask, U32 FreqHz, U32 RefSelect, U32 EnableCond) {
  if (!_RequireConnected("StartPowerTrace: not connected")) return -1;
  YELKIN_POWERTRACE_CAPS Caps;
  // The mask keeps the channels asked for that the probe lacks: 0x3 against a supported 0x1 leaves
  // 0x2 and is refused. A failed query is refused with the same message.
  if (!_QueryPowerCaps(&Caps) || (ChannelMask & ~Caps.ChannelMask) != 0) {
    LogErrorMsg("StartPowerTrace: not all of the selected channels are supported.");
    return -1;
  }
  // Zeroed first, because the whole structure is compared bytewise below and a field not set here
  // must not differ by chance.
  YELKIN_POWERTRACE_SETUP SetUp = {};
  SetUp.SizeOfStruct = sizeof(SetUp);
  SetUp.ChannelMask = ChannelMask;
  SetUp.SampleFreq = FreqHz;
  SetUp.RefSelect = (I32)RefSelect;
  SetUp.EnableCond = (I32)EnableCond;
  SetUp.Flags = (_Streams.PowerTraceCaps.Flags & YELKIN_POWERTRACE_FLAG_MICROAMPS) ? 2u : 0u;
  // Stands as the result when the comparison below finds the set-up unchanged.
  I32 r = (I32)_Streams.PowerTraceSetUpFreq;
  if (memcmp(&SetUp, &_Streams.PowerTraceSetUp, sizeof(SetUp)) != 0) {
    r = YELKIN_CALL(YELKIN_POWERTRACE_Control, (int)YELKIN_POWERTRACE_CMD_SETUP, &SetUp, nullptr);
    if (r < 0) {
      LogErrorMsg("StartPowerTrace: configuration returned error code %d", r);
      return -1;
    }
    // Set-up and frequency are stored together, since a later start with an equal set-up answers
    // with this frequency without asking the probe.
    _Streams.PowerTraceSetUp = SetUp;
    _Streams.PowerTraceSetUpFreq = (U32)r;
  }
  // Another frequency than the one asked for is logged as an error but does not stop the start;
  // the caller learns the real one from the return value.
  if ((U32)r != FreqHz) {
    char acWanted[_FREQ_TEXT_SIZE] = "";
    char acChosen[_FREQ_TEXT_SIZE] = "";
    // A frequency with the top bit set, such as 0xFFFFFFFF, is left as an empty text in the
    // message.
    if ((I32)FreqHz >= 0) _FormatFreq(FreqHz, acWanted, sizeof(acWanted));
    _FormatFreq((U32)r, acChosen, sizeof(acChosen));
    char acMsg[MSG_TEXT_SIZE];
    LogErrorMsg("%s", MSG_FormatPlain(MSG_POWER_FREQ_NOT_SUPPORTED, acMsg, sizeof(acMsg), acWanted,
                                      acChosen));
  }
  // A failed query selects the coarse time base. The choice is stored before the start command, so
  // it is in place by the time the trace is marked active.
  const bool Fine = _QueryPowerCaps(&Caps) && (Caps.Flags & YELKIN_POWERTRACE_FLAG_MICROAMPS);
  _Streams.PowerTraceTimeBase.store(Fine ? POWER_TIME_BASE_FINE : POWER_TIME_BASE_COARSE);
  LogDebugMsg("Starting Power Trace");
  const I32 Started =
      YELKIN_CALL(YELKIN_POWERTRACE_Control, (int)YELKIN_POWERTRACE_CMD_START, nullptr, nullptr);
  // The probe's own error code is returned here instead of -1. The accepted set-up stays stored,
  // so another try with the same values goes straight to the start command.
  if (Started < 0) {
    char acMsg[MSG_TEXT_SIZE];
    LogErrorMsg("StartPowerTrace: %s",
                MSG_FormatPlain(MSG_POWER_NOT_STARTED, acMsg, sizeof(acMsg), Started));
    return Started;
  }
  _Streams.IsPowerTraceActive.store(true);
  return r;
}

// The samples still buffered in the probe are fetched by one more read, allowed while
// stopped.
I32 CDevice::StopPowerTrace() {
  if (!_RequireConnected("StopPowerTrace: Not connected")) return -1;
  if (!_Require(_Streams.IsPowerTraceActive.load(), "StopPowerTrace: power trace not started"))
    return -1;
  LogDebugMsg("Stopping Power Trace");
  const I32 r =
      YELKIN_CALL(YELKIN_POWERTRACE_Control, (int)YELKIN_POWERTRACE_CMD_STOP, nullptr, nullptr);
  // Cleared whether or not the stop succeeded, and before the last read is queued; that read
  // therefore has to pass true to get past the check in ReadPowerTrace.
  _Streams.IsPowerTraceActive.store(false);
  if (r < 0) return LogApiCallFailed("StopPowerTrace");
  // The stop's positive result is used as the number of samples to fetch. Whether that read could
  // be scheduled does not change the result of the stop.
  if (r > 0) ReadPowerTraceAsync((U32)r, true);
  return 0;
}

// Unlike the stop, this needs only a connection and does not check that a trace is active.
I32 CDevice::FlushPowerTrace() {
  if (!_RequireConnected("FlushPowerTrace: Not connected")) return -1;
  LogDebugMsg("Flushing Yelkin's power trace buffer");
  const I32 r =
      YELKIN_CALL(YELKIN_POWERTRACE_Control, (int)YELKIN_POWERTRACE_CMD_FLUSH, nullptr, nullptr);
  return r < 0 ? LogApiCallFailed("FlushPowerTrace") : 0;
}

// NumSamples counts 64-bit samples, not bytes, so paOutSamples must have room for 8 bytes for
// each.
I32 CDevice::ReadPowerTrace(U32 NumSamples, U64* paOutSamples, U8 AllowReadWhenStopped) {
  if (paOutSamples == nullptr) {
    LogWarnMsg("ReadPowerTrace: invalid data buffer");
    return -1;
  }
  if (NumSamples == 0) {
    LogWarnMsg("ReadPowerTrace: invalid transfer size: %u samples", NumSamples);
    return -1;
  }
  if (!_Streams.IsPowerTraceActive.load() && AllowReadWhenStopped == 0) {
    LogDebugMsg("ReadPowerTrace: not started");
    return -1;
  }
  if (!_RequireConnected("ReadPowerTrace: not connected")) return -1;
  LogDebugMsg("Reading Power Trace");
  const I32 r = YELKIN_CALL(YELKIN_POWERTRACE_Read, paOutSamples, NumSamples);
  return r >= 0 ? r : LogApiCallFailed("ReadPowerTrace");
}

// Only the frequency is free; the other settings are constants. The parameter order must match the
// one in which DEVEXEC_StartPowerTrace unpacks them.
I32 CDevice::StartPowerTraceAsync(U32 FreqHz) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_START_POWER_TRACE;
  Job.Para0 = POWER_CHANNEL_TARGET;
  Job.Para1 = FreqHz;
  Job.Para2 = POWER_REF_SELECT;
  Job.Para3 = POWER_ENABLE_COND;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

I32 CDevice::FlushPowerTraceAsync() {
  DEVICE_JOB Job = {};
  Job.JobType = JT_FLUSH_POWER_TRACE;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

I32 CDevice::ReadPowerTraceAsync(U32 NumSamples, bool AllowReadWhenStopped) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_POWER_TRACE;
  Job.Para0 = NumSamples;
  Job.Para1 = AllowReadWhenStopped ? 1 : 0;
  // The cast makes the product 64 bits wide whatever the platform's size type; 100 samples take
  // 800 bytes.
  AllocJobDynParam(&Job, 0, (U64)NumSamples * sizeof(U64));
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

//
// The probe's supply to the target
//

// "SupplyPower=1" or "=0"; whether the probe answered with a text and a non-zero result.
static bool _SupplyPower(CDevice* p, bool On) {
  const QByteArray Cmd =
      QByteArray(CDevice::GetProbeCmdName(_PROBE_CMD_SUPPLY_POWER)) + (On ? "=1" : "=0");
  char acReply[_SUPPLY_REPLY_SIZE];
  const I32 r = p->ExecYelkinCmd(Cmd.constData(), sizeof(acReply), acReply, 1);
  return acReply[0] != '\0' && r != 0;
}

bool CDevice::TurnOnTargetPower() {
  return _SupplyPower(this, true);
}

// The probe's answer is dropped, so a caller cannot tell whether the supply went off.
void CDevice::TurnOffTargetPower() {
  _SupplyPower(this, false);
}

//
// Jobs
//

I32 DEVEXEC_StartHSS(CDevice* p, DEVICE_JOB* pJob) {
  const U32 Cnt = (U32)pJob->Para0;
  // One range takes 16 bytes, so a count of 3 needs a table of 48. The 64-bit type keeps the
  // product from wrapping for any 32-bit count.
  const U64 RangeBytes = 2 * sizeof(U64);
  // A range table shorter than the count it claims is no table.
  const U64* paRanges = (const U64*)pJob->apDynPara[0];
  // The null pointer makes StartHSS refuse the job with its own warning, before an entry is read.
  if (DEVEXEC_DynParaBytes(pJob, 0, Cnt * RangeBytes) < Cnt * RangeBytes) paRanges = nullptr;
  return p->StartHSS(Cnt, paRanges, (I32)pJob->Para1, (I32)pJob->Para2);
}

I32 DEVEXEC_StopHSS(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::StopHSS);
}

I32 DEVEXEC_ReadHSS(CDevice* p, DEVICE_JOB* pJob) {
  // The size comes from the job's buffer and not from Para0 alone; if it is 0, ReadHSS refuses the
  // read.
  const U32 Cnt = (U32)DEVEXEC_DynParaBytes(pJob, 0, (U32)pJob->Para0);
  const I32 r = p->ReadHSS(Cnt, (U8*)pJob->apDynPara[0]);
  // Widened through a signed type, so that -1 stays -1 when the 64-bit result is read as signed.
  pJob->Result = (U64)(I64)r;
  return DEVEXEC_JobResult(r);
}

I32 DEVEXEC_StartPowerTrace(CDevice* p, DEVICE_JOB* pJob) {
  const I32 r =
      p->StartPowerTrace((U32)pJob->Para0, (U32)pJob->Para1, (U32)pJob->Para2, (U32)pJob->Para3);
  // The chosen frequency, or the negative error, goes into Result2, whereas the read jobs use
  // Result.
  pJob->Result2 = (U64)(I64)r;
  return DEVEXEC_JobResult(r);
}

I32 DEVEXEC_StopPowerTrace(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::StopPowerTrace);
}

I32 DEVEXEC_ReadPowerTrace(CDevice* p, DEVICE_JOB* pJob) {
  const U64 Wanted = (U64)(U32)pJob->Para0 * sizeof(U64);
  // The division rounds down, so a partly fitting sample is not asked for: 20 bytes allow 2
  // samples. With no whole sample the count is 0 and ReadPowerTrace refuses.
  const U32 NumSamples = (U32)(DEVEXEC_DynParaBytes(pJob, 0, Wanted) / sizeof(U64));
  const I32 r = p->ReadPowerTrace(NumSamples, (U64*)pJob->apDynPara[0], (U8)pJob->Para1);
  pJob->Result = (U64)(I64)r;
  return DEVEXEC_JobResult(r);
}

I32 DEVEXEC_FlushPowerTrace(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::FlushPowerTrace);
}
