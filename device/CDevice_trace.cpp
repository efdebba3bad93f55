// The target's trace streams: the simple instruction trace with its time stamps and fetch
// statistics, SWO capture, the core clock measurement and the three error texts through
// which these operations tell the windows why they failed. Instruction trace and SWO
// exclude each other.
#include <cstring>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "device/CDevice.h"
#include "device/devexec.h"
#include "device/probeif.h"
#include "device/targettogui.h"

namespace {

// Runs the trace operations of CDevice against the probe, each behind checks of connection,
// capability and running state. Work usually begins in an Async method, which packs parameters and
// output buffers into a job. The matching DEVEXEC function later unpacks that job, limits the
// counts to the buffer sizes, calls the synchronous method and stores its result in the job. The
// _Trace member carries the shared state between calls: started flags, source capabilities, error
// texts, the measured clock and the statistics buffer. A stream has to be started before it can be
// read, and the statistics need a running instruction trace.
const I32 _DEFAULT_DELAY_PS = 2000;             // trace port data line delay left untouched
const U32 _STATS_ITEM_SIZE = 8;                 // bytes of a statistics entry
const U32 _STATS_FLAGS = 9;                     // fetch and skip counters with their totals
const U64 _STATS_BYTE_LIMIT = 1000000000ull;    // largest statistics read
const I32 _TRACE_START_FAILED_BASE = 4;         // event code of a failed start: 4 + source - 1
const I32 _TRACE_START_FAILED_SWO = 6;          // event code of the SWO source
const U32 _TRACE_TS_BYTES = 16;                 // bytes of time stamp information per sample
const U32 _STATS_RANGE_BYTES = 2 * sizeof(U64); // a statistics range {start, end}

// Ids of the probe command words (CDevice::GetProbeCmdName).
enum : I32 {
  _CMD_READ_INTO_TRACE_CACHE = 2,
  _CMD_TRACE_SAMPLE_ADJUST = 3,
  _CMD_PORT_WIDTH = 4,
  _CMD_ENABLE_TIMESTAMPS = 5,
  _CMD_SELECT_TRACE_SOURCE = 6,
};

// Wraps the command word in a QByteArray so that callers can append arguments with +. A null name
// becomes an empty array.
QByteArray _CmdName(I32 Id) {
  return QByteArray(CDevice::GetProbeCmdName(Id));
}

// clang-format off
const char* const _asSourceError[] = {
  "",
  "hardware does not support tracing via trace pins",
  "hardware does not support tracing via trace buffer",
  "hardware does not support tracing via SWO",
};
// clang-format on

const char* const _sExclusive = "SWO trace cannot be used in conjunction with instruction trace";

I32 _TraceSource() {
  return (I32)SYSVAR_GetInt(VAR_TRACE_SOURCE);
}

// The range check keeps an unexpected setting from indexing past the table. Such a source gets an
// empty text, which SetErrorMsg stores without logging.
const char* _SourceErrorText(I32 Source) {
  return (Source >= 1 && Source <= 3) ? _asSourceError[Source] : "";
}

// Used data lines of a trace port width: 1, 2 or 4.
I32 _NumDataLines(I32 PortWidth) {
  // A width other than 1 or 2 counts as 4, so the result stays within the four delays that
  // _ReadDelays fills.
  return PortWidth == 1 ? 1 : PortWidth == 2 ? 2 : 4;
}

// Fills four entries whatever the port width is, so paDelays must have room for four. The ids of
// the delay variables have to be consecutive, starting at VAR_TRACE_PORT_DELAY_0.
void _ReadDelays(I32* paDelays) {
  for (I32 i = 0; i < 4; i++) {
    paDelays[i] = (I32)SYSVAR_GetInt((SYSVAR_ID)(VAR_TRACE_PORT_DELAY_0 + i));
  }
}

bool _IsTraceSampleAdjustDefault(const I32* paDelays, I32 PortWidth) {
  for (I32 i = 0; i < _NumDataLines(PortWidth); i++) {
    if (paDelays[i] != _DEFAULT_DELAY_PS) return false;
  }
  return true;
}

// Hex digits of a code address: twice the code address size.
int _AddrDigits() {
  const U32 Size = Core::Info.CodeAddrSize;
  return Size == 0 ? 8 : (int)(2 * Size);
}

// Pads with zeros on the left: with 8 digits, 0x8000100 becomes 0x08000100. An address with more
// digits than that is written in full, not cut.
QByteArray _HexAddr(U64 Addr) {
  return "0x" +
         QByteArray::number((qulonglong)Addr, 16).toUpper().rightJustified(_AddrDigits(), '0');
}

} // namespace

// Job buffers are sized and divided by these constants but accessed through the structs, so a size
// mismatch would put entries outside their buffer.
static_assert(sizeof(YELKIN_STRACE_TIMESTAMP_INFO) == _TRACE_TS_BYTES, "time stamp bytes");
static_assert(sizeof(YELKIN_STRACE_INST_STAT) == _STATS_ITEM_SIZE, "statistics entry bytes");

//
// Error texts
//

void CDevice::SetErrorMsg(I32 Id, const char* sErrorMsg) {
  // An id outside the table is dropped, because it would otherwise index past the text array.
  if (Id < 0 || Id >= NUM_ERR_MSGS) return;
  // A null text clears the entry. The copy is bounded by ERR_MSG_SIZE, and only a text that is not
  // empty is logged.
  UTIL_StrCopy(_Trace.aacDeviceErrorText[Id], sErrorMsg ? sErrorMsg : "", ERR_MSG_SIZE);
  if (_Trace.aacDeviceErrorText[Id][0] != '\0') LogDebugMsg("%s", _Trace.aacDeviceErrorText[Id]);
}

const char* CDevice::GetErrorMsg(I32 Id) const {
  return (Id >= 0 && Id < NUM_ERR_MSGS) ? _Trace.aacDeviceErrorText[Id] : "";
}

//
// Configuration and probe commands
//

// Source 1 the trace-pins flag, 2 the trace-buffer flag, any other the SWO flag.
std::atomic<bool>* CDevice::_GetTraceSourceFlag() {
  // The source settings count from 1 and the flags from 0, hence the minus 1. Returning a pointer
  // lets OnStartSimpleInstTraceFailed clear the same flag that the checks read.
  const I32 Source = _TraceSource();
  const I32 i = (Source == TRACE_SOURCE_PINS || Source == TRACE_SOURCE_BUFFER) ? Source - 1 : 2;
  return &_Trace.aTraceSourceCapability[i];
}

// False with the source's text as error text ErrId when the source cannot trace.
bool CDevice::_CheckTraceSource(I32 ErrId) {
  if (_GetTraceSourceFlag()->load()) return true;
  SetErrorMsg(ErrId, _SourceErrorText(_TraceSource()));
  return false;
}

// Uses the short form with a single TD when the used lines share one delay, otherwise one TDn per
// line. With width 2, delays 2000 and 2000 give "TD = 2000", while 2000 and 2500 give "TD0 = 2000
// TD1 = 2500".
QByteArray CDevice::GetTraceSampleAdjustCmd(const I32* paDelays, I32 PortWidth) {
  const I32 n = _NumDataLines(PortWidth);
  bool Equal = true;
  for (I32 i = 1; i < n; i++)
    Equal = Equal && paDelays[i] == paDelays[0];
  QByteArray Cmd = _CmdName(_CMD_TRACE_SAMPLE_ADJUST) + " ";
  if (Equal) return Cmd + "TD = " + QByteArray::number(paDelays[0]);
  for (I32 i = 0; i < n; i++) {
    Cmd += "TD" + QByteArray::number(i) + " = " + QByteArray::number(paDelays[i]);
    if (i < 3) Cmd += " ";
  }
  return Cmd;
}

// Address and byte count are both written in hex; only the address is padded, so 256 bytes appear
// as 0x100.
QByteArray CDevice::GetReadIntoTraceCacheCmd(U64 Addr, U32 NumBytes) {
  return _CmdName(_CMD_READ_INTO_TRACE_CACHE) + " " + _HexAddr(Addr) + " 0x" +
         QByteArray::number(NumBytes, 16).toUpper();
}

void CDevice::ReadIntoTraceCacheAsync(U64 Addr, U32 NumBytes) {
  // Without a capable source the request is dropped silently, with no error text, since the method
  // has no result to report through.
  if (_GetTraceSourceFlag()->load())
    ExecYelkinCmdAsync(GetReadIntoTraceCacheCmd(Addr, NumBytes), 0);
}

// The commands go to the probe whole, built as strings.
I32 CDevice::ApplySimpleInstTraceConfig() {
  const I32 Width = (I32)SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH);
  const QByteArray Config = _CmdName(_CMD_PORT_WIDTH) + "=" + QByteArray::number(Width);
  YELKIN_CALL(YELKIN_STRACE_Config, Config.constData());
  I32 aDelay[4];
  _ReadDelays(aDelay);
  const bool IsDefault = _IsTraceSampleAdjustDefault(aDelay, Width);
  // The default delays are skipped only when they were the last ones sent. The first call sends
  // them and a second call with the same settings does not. After a delay of 2500 the flag is
  // false, so going back to 2000 is sent once more.
  if (!_Trace.IsTraceDelayDefaultSent || !IsDefault) {
    _ExecCmdReply(GetTraceSampleAdjustCmd(aDelay, Width).constData(), CMD_REPLY_SIZE, true);
  }
  _Trace.IsTraceDelayDefaultSent = IsDefault;
  // The trace pins select 1 and every other source selects 0.
  const bool Pins = _TraceSource() == TRACE_SOURCE_PINS;
  _ExecCmdReply((_CmdName(_CMD_SELECT_TRACE_SOURCE) + (Pins ? "=1" : "=0")).constData(),
                CMD_REPLY_SIZE, true);
  // Time stamps are switched on only for the trace pins. For other sources the setting is
  // overridden with an explicit 0, so an earlier 1 does not stay in force.
  const bool Stamps = Pins && SYSVAR_GetInt(VAR_TRACE_TIMESTAMPS_ENABLED) != 0;
  _ExecCmdReply((_CmdName(_CMD_ENABLE_TIMESTAMPS) + (Stamps ? "=1" : "=0")).constData(),
                CMD_REPLY_SIZE, false);
  return 0;
}

//
// Instruction trace
//

I32 CDevice::StartSimpleInstTrace() {
  if (!IsConnected()) {
    SetErrorMsg(ERR_MSG_INST_TRACE, "not connected");
    return -1;
  }
  if (!_CheckTraceSource(ERR_MSG_INST_TRACE)) return -1;
  // Starting twice counts as success and leaves the running trace and its configuration untouched.
  if (_Trace.IsInstTraceStarted.load()) {
    LogDebugMsg("StartSimpleInstTrace: trace already started");
    return 0;
  }
  // The configuration goes out before the start so that the trace begins with the current width,
  // delays and source. Its result is not used here.
  ApplySimpleInstTraceConfig();
  const I32 r = YELKIN_CALL(YELKIN_STRACE_Start);
  if (r < 0) {
    // The stop follows a failed start before the capability is withdrawn; the caller receives the
    // start's error code, not the stop's.
    YELKIN_CALL(YELKIN_STRACE_Stop);
    OnStartSimpleInstTraceFailed();
    return r;
  }
  _Trace.IsInstTraceStarted.store(true);
  // Unlike IsInstTraceStarted, this flag is not cleared by StopSimpleInstTrace, which lets a flush
  // work on a trace that has since been stopped.
  _Trace.WasInstTraceStarted.store(true);
  return 0;
}

// Withdraws the capability of the selected source, so later starts fail in _CheckTraceSource with
// the same text that is set here.
void CDevice::OnStartSimpleInstTraceFailed() {
  std::atomic<bool>* pFlag = _GetTraceSourceFlag();
  // A flag that is already cleared means the failure has been reported, so the events are not
  // posted again.
  if (!pFlag->load()) return;
  const I32 Source = _TraceSource();
  pFlag->store(false);
  _Trace.aTraceSourceCapability[2].store(false);
  const bool Known = Source == TRACE_SOURCE_PINS || Source == TRACE_SOURCE_BUFFER;
  // With source 1 the code is 4 + 1 - 1 = 4, with source 2 it is 5, and any other source uses the
  // SWO code 6.
  TargetToGUI_PostInstTraceStartFailed(
      Known ? _TRACE_START_FAILED_BASE + Source - 1 : _TRACE_START_FAILED_SWO, 0);
  TargetToGUI_PostInstTraceStartFailed(_TRACE_START_FAILED_SWO, 0);
  SetErrorMsg(ERR_MSG_INST_TRACE, _SourceErrorText(Source));
}

I32 CDevice::StopSimpleInstTrace() {
  if (!_RequireConnected("StopSimpleInstTrace: not connected")) return -1;
  if (!_CheckTraceSource(ERR_MSG_INST_TRACE)) return -1;
  if (!_Require(_Trace.IsInstTraceStarted.load(),
                "StopSimpleInstTrace: instruction trace not started"))
    return -1;
  if (IsConnectionLost.load()) return -1;
  const I32 r = YELKIN_CALL(YELKIN_STRACE_Stop);
  // The flag is cleared even when the probe reports an error, so the trace counts as stopped while
  // the caller still gets the negative code.
  _Trace.IsInstTraceStarted.store(false);
  // Swapping with an empty vector releases the memory, which clear() would not have to do. The
  // next statistics read allocates it again.
  std::vector<U64>().swap(_Trace.aStatsBuf);
  return r < 0 ? r : 0;
}

// A flush restarts the trace; a trace that was not running is stopped again.
I32 CDevice::FlushSimpleInstTraceBuffer() {
  if (!IsConnected()) return -1;
  if (!_CheckTraceSource(ERR_MSG_INST_TRACE)) return -1;
  if (_TraceSource() == TRACE_SOURCE_SWO) {
    SetErrorMsg(ERR_MSG_INST_TRACE, "Instruction trace cannot be used while SWO trace is active");
    return -1;
  }
  // A trace that has never been started has nothing to flush, and the restart below would act on a
  // trace nobody configured.
  if (!_Trace.WasInstTraceStarted.load()) return -1;
  YELKIN_CALL(YELKIN_STRACE_Stop);
  I32 r = YELKIN_CALL(YELKIN_STRACE_Start);
  // In this case the result of the final stop replaces that of the start.
  if (!_Trace.IsInstTraceStarted.load()) r = YELKIN_CALL(YELKIN_STRACE_Stop);
  return r < 0 ? -1 : 0;
}

// Returns the number of PCs read, 0 when there are none, or -1. paPC needs room for NumInsts
// entries, and so does pOutInfo when given; a null pOutInfo selects the read without time stamps.
I32 CDevice::ReadSimpleInstTrace(U32 NumInsts, U64* paPC, YELKIN_STRACE_TIMESTAMP_INFO* pOutInfo,
                                 int* pOutNumTS) {
  if (NumInsts < 1 || NumInsts > MAX_TRACE_READ || paPC == nullptr) {
    SetErrorMsg(ERR_MSG_INST_TRACE, "Invalid read size");
    return -1;
  }
  if (!IsConnected()) return -1;
  if (!_Require(_Trace.IsInstTraceStarted.load(),
                "ReadSimpleInstTrace: instruction trace not started"))
    return -1;
  if (!_CheckTraceSource(ERR_MSG_INST_TRACE)) return -1;
  // Samples are read only while the target is halted. This refusal is logged but leaves the error
  // text unchanged.
  if (!IsTargetHalted()) {
    LogDebugMsg("ReadSimpleInstTrace :target not halted");
    return -1;
  }
  int NumTS = 0;
  // The probe delivers 32-bit PCs while the caller's array holds 64-bit ones, so they pass through
  // this buffer and are widened at the end.
  std::vector<U32> aPC(NumInsts);
  const I32 r = pOutInfo != nullptr
                    ? YELKIN_CALL(YELKIN_STRACE_ReadEx, aPC.data(), NumInsts, pOutInfo, &NumTS, 0u)
                    : YELKIN_CALL(YELKIN_STRACE_Read, aPC.data(), NumInsts);
  U32 n = r < 0 ? 0 : (U32)r;
  // The count is used as the bound of the copy loop, so a value above NumInsts would read and
  // write past both arrays.
  if (n > NumInsts) {
    LogWarnMsg("ReadSimpleInstTrace: invalid PC sample count. #samples requested: %u, #samples "
               "returned: %u",
               NumInsts, n);
    n = NumInsts;
  }
  if (NumTS < 0) NumTS = 0;
  // There can be no more time stamps than PCs. After a failed call n is 0, which forces the time
  // stamp count to 0 as well.
  if ((U32)NumTS > n) {
    LogWarnMsg("ReadSimpleInstTrace: invalid timestamp sample count. #PC samples returned: %u, "
               "#timestamp samples returned: %u",
               n, (U32)NumTS);
    NumTS = (int)n;
  }
  // Written before the error check, so a failed probe call still yields a defined count. The
  // earlier refusals leave the caller's value as it was.
  if (pOutNumTS != nullptr) *pOutNumTS = NumTS;
  if (r < 0) {
    SetErrorMsg(ERR_MSG_INST_TRACE, "YELKIN API call failed");
    return -1;
  }
  if (n == 0) {
    LogDebugMsg("ReadSimpleInstTrace: 0 instructions read");
    return 0;
  }
  for (U32 i = 0; i < n; i++)
    paPC[i] = aPC[i];
  return (I32)n;
}

// One range {Start, End} of a statistics read, appended at *pPos: 0, or -1 when the output
// buffer is full.
I32 CDevice::_ReadStatsRange(U64 Start, U64 End, U32 BufSize, U32* pPos,
                             YELKIN_STRACE_INST_STAT* paFetchStat,
                             YELKIN_STRACE_INST_STAT* paSkipStat, U64* pOutTotalFetchCnt,
                             U64* pOutTotalSkipCnt) {
  // A start of all ones, an empty or reversed range, or one shorter than a slot adds nothing and
  // does not end the whole read.
  if (Start == ~0ULL || End <= Start || End - Start < 2) return 0;
  const U64 n = (End - Start) / 2; // instruction slots of 2 bytes
  // Room for two arrays, fetch and skip, each with n counters and one total. An 8-byte range has n
  // = 4 and needs 2 * 4 + 2 = 10 entries.
  const U64 NumItems = 2 * n + 2;
  if (NumItems * _STATS_ITEM_SIZE >= _STATS_BYTE_LIMIT) {
    LogWarnMsg("LTRACE read request exceeds buffer size limit @ %s", _HexAddr(Start).constData());
    return 0;
  }
  // The buffer only grows here and is reused by later ranges, so entries beyond the returned count
  // may be left over from an earlier read.
  if (_Trace.aStatsBuf.size() < NumItems) _Trace.aStatsBuf.resize(NumItems);
  const I32 e = YELKIN_CALL(YELKIN_STRACE_GetInstStats, (void*)_Trace.aStatsBuf.data(), (U32)Start,
                            (U32)NumItems, _STATS_ITEM_SIZE, _STATS_FLAGS);
  if (e <= 0) return 0;
  // The layout follows the count actually returned. With 10 entries Half is 5: fetch counters at 0
  // to 3, their total at 4, skip counters at 5 to 8 and their total at 9.
  const U64 Half = std::min<U64>((U64)e, NumItems) / 2; // counters plus total of one array
  if (Half == 0) return 0;
  const U64 m = std::min<U64>(Half - 1, n);
  // The sum is formed in 64 bits, so it cannot wrap around before the comparison.
  if (*pPos + m > BufSize) {
    SetErrorMsg(ERR_MSG_STREAMING_TRACE, "request exceeds output buffer size");
    return -1;
  }
  for (U64 i = 0; i < m; i++) {
    paFetchStat[*pPos + i].Count = _Trace.aStatsBuf[i];
    paSkipStat[*pPos + i].Count = _Trace.aStatsBuf[Half + i];
  }
  *pPos += (U32)m;
  *pOutTotalFetchCnt = _Trace.aStatsBuf[Half - 1];
  *pOutTotalSkipCnt = _Trace.aStatsBuf[2 * Half - 1];
  return 0;
}

// Entries of successive ranges are packed one after another in paFetchStat and paSkipStat, with
// the same index in both. Returns the number of entries filled in each, or -1 when the request is
// refused.
I32 CDevice::ReadSimpleTraceInstStats(U32 nAddrRanges, const U64* paAddrRanges, U32 BufSize,
                                      YELKIN_STRACE_INST_STAT* paFetchStat,
                                      YELKIN_STRACE_INST_STAT* paSkipStat, U64* pOutTotalFetchCnt,
                                      U64* pOutTotalSkipCnt) {
  U64 FetchTotal = 0, SkipTotal = 0;
  // The local totals stand in for outputs the caller does not want, so the code below can write
  // through both pointers without checking.
  if (pOutTotalFetchCnt == nullptr) pOutTotalFetchCnt = &FetchTotal;
  if (pOutTotalSkipCnt == nullptr) pOutTotalSkipCnt = &SkipTotal;
  *pOutTotalFetchCnt = 0;
  *pOutTotalSkipCnt = 0;
  if (paAddrRanges == nullptr || paFetchStat == nullptr || paSkipStat == nullptr) return -1;
  if (nAddrRanges == 0) {
    LogWarnMsg("ReadSimpleInstTraceInstStats: invalid request size");
    return -1;
  }
  if (!_RequireConnected("ReadSimpleInstTraceInstStats: not connected")) return -1;
  if (!_Require(_Trace.IsInstTraceStarted.load(),
                "ReadSimpleInstTraceInstStats: instruction trace not started"))
    return -1;
  if (!StreamingTraceCapability.load()) {
    SetErrorMsg(ERR_MSG_STREAMING_TRACE, "hardware does not support streaming trace");
    return -1;
  }
  U32 Pos = 0;
  for (U32 i = 0; i < nAddrRanges; i++) {
    if (_ReadStatsRange(paAddrRanges[2 * i], paAddrRanges[2 * i + 1], BufSize, &Pos, paFetchStat,
                        paSkipStat, pOutTotalFetchCnt, pOutTotalSkipCnt) < 0) {
      // A full output buffer ends the loop but keeps the entries of the earlier ranges: the result
      // is their count, and the error text tells that the request was too large.
      break;
    }
  }
  return (I32)Pos;
}

//
// SWO
//

I32 CDevice::StartSWOTrace(U32 CpuHz, U32 SWOHz, U32 PortMask) {
  // The first condition that applies supplies the text, so the connection is tested before the
  // settings and capabilities.
  const char* sRefusal = !IsConnected()                     ? "not connected"
                         : Config.TargetIF != SWD           ? "target interface not set to SWD"
                         : !SWOCapability.load()            ? "SWO trace not supported"
                         : _Trace.IsInstTraceStarted.load() ? _sExclusive
                                                            : nullptr;
  if (sRefusal != nullptr) {
    SetErrorMsg(ERR_MSG_SWO, sRefusal);
    return -1;
  }
  // Ports are disabled and the buffer flushed before enabling, so that the new capture does not
  // begin with old data.
  if (YELKIN_CALL(YELKINARM_SWO_DisableTarget, (U32)SWO_ALL_PORTS) < 0) {
    LogWarnMsg("YELKINARM_SWO_DisableTarget: Yelkin API call failed");
    return -1;
  }
  if (YELKIN_CALL(YELKINARM_SWO_Control, (U32)YELKINARM_SWO_CMD_FLUSH, (void*)nullptr) < 0) {
    return -1;
  }
  // A CpuHz of 0 means the clock stored by MeasureCoreSpeed; without an earlier successful
  // measurement that may leave no usable clock.
  const U32 Clock = CpuHz != 0 ? CpuHz : (U32)_Trace.MeasuredCoreHz.load();
  if (Clock == 0) {
    SetErrorMsg(ERR_MSG_SWO, "SWO trace cannot be started: invalid core frequency");
    return -1;
  }
  U32 Speed = SWOHz;
  // An SWOHz of 0 takes the first speed the probe lists for this clock.
  if (Speed == 0) {
    U32 aSpeed[NUM_SWO_SPEEDS] = {};
    if (GetCompatibleSWOSpeeds(Clock, NUM_SWO_SPEEDS, aSpeed) > 0) Speed = aSpeed[0];
  }
  if (YELKIN_CALL(YELKINARM_SWO_EnableTarget, Clock, Speed, 0, PortMask) < 0) {
    SetErrorMsg(ERR_MSG_SWO, "YELKIN API call failed");
    return -1;
  }
  _Trace.IsSWOStarted.store(true);
  return 0;
}

I32 CDevice::StopSWOTrace(U32 PortMask) {
  const char* sRefusal = !IsConnected()            ? "not connected"
                         : IsConnectionLost.load() ? "connection lost"
                         : !SWOCapability.load()   ? "SWO trace not supported"
                                                   : nullptr;
  if (sRefusal != nullptr) {
    SetErrorMsg(ERR_MSG_SWO, sRefusal);
    return -1;
  }
  // Stopping a capture that is not running counts as success, unlike StopSimpleInstTrace, which
  // returns -1.
  if (!_Require(_Trace.IsSWOStarted.load(), "StopSWOTrace: SWO trace not started")) return 0;
  if (_Trace.IsInstTraceStarted.load()) {
    SetErrorMsg(ERR_MSG_SWO, _sExclusive);
    return -1;
  }
  if (YELKIN_CALL(YELKINARM_SWO_DisableTarget, PortMask) < 0) {
    LogWarnMsg("YELKINARM_SWO_DisableTarget: Yelkin API call failed.");
    return -1;
  }
  _Trace.IsSWOStarted.store(false);
  return 0;
}

// The bytes are the target program's: they leave as bytes with their count.
I32 CDevice::ReadSWOTrace(U32 Port, U32 NumBytes, U8* paData) {
  if (paData == nullptr) {
    LogWarnMsg("ReadSWOTrace: invaid data buffer");
    return -1;
  }
  if (NumBytes == 0 || NumBytes > MAX_SWO_READ) {
    LogWarnMsg("ReadSWOTrace: invalid read request size");
    return -1;
  }
  if (!_RequireConnected("ReadSWOTrace: not connected.")) return -1;
  if (!SWOCapability.load()) {
    SetErrorMsg(ERR_MSG_SWO, "SWO trace not supported");
    return -1;
  }
  if (!_Require(_Trace.IsSWOStarted.load(), "ReadSWOTrace: SWO trace not started")) return -1;
  if (_Trace.IsInstTraceStarted.load()) {
    SetErrorMsg(ERR_MSG_SWO, _sExclusive);
    return -1;
  }
  // A negative result is treated like an empty read, so the caller gets 0 in both cases.
  const I32 r = YELKIN_CALL(YELKINARM_SWO_ReadStimulus, (int)Port, paData, NumBytes);
  if (r <= 0) {
    LogDebugMsg("ReadSWOTrace: 0 bytes read");
    return 0;
  }
  // Limited to the requested size, so the result never exceeds what paData can hold. The flush is
  // given the same count rather than null, as it is at the start of a capture.
  U32 Count = (U32)std::min<I32>(r, (I32)NumBytes);
  YELKIN_CALL(YELKINARM_SWO_Control, (U32)YELKINARM_SWO_CMD_FLUSH, (void*)&Count);
  return (I32)Count;
}

// Returns the number of speeds written to paItems, or -1. Finding none is also -1, so a success is
// at least 1.
I32 CDevice::GetCompatibleSWOSpeeds(U32 CpuHz, U32 NumItems, U32* paItems) {
  const U32 Clock = CpuHz != 0 ? CpuHz : (U32)_Trace.MeasuredCoreHz.load();
  if (paItems == nullptr || NumItems == 0) {
    LogWarnMsg("GetCompatibleSWOFreqs: invalid input buffer");
    return -1;
  }
  if (!_RequireConnected("GetCompatibleSWOFreqs: not connected")) return -1;
  if (!SWOCapability.load()) {
    LogDebugMsg("GetCompatibleSWOFreqs: SWO not supported");
    return -1;
  }
  // An unknown clock skips the probe call and is handled as no speeds found.
  const I32 r =
      Clock == 0 ? 0 : YELKIN_CALL(YELKINARM_SWO_GetCompatibleSpeeds, Clock, 0u, paItems, NumItems);
  if (r <= 0) {
    LogWarnMsg("Could not find compatible SWO frequencies for CPU clock given.");
    return -1;
  }
  return std::min<I32>(r, (I32)NumItems);
}

//
// Core clock
//

I32 CDevice::MeasureCoreSpeed() {
  const U64 Addr = RAMAddr.load();
  if (Addr == ~0ULL) {
    SetErrorMsg(ERR_MSG_SWO, "MeasureCoreSpeed: invalid RAM address");
    return -1;
  }
  if (!_RequireConnected("MeasureCoreSpeed: not connected")) return -1;
  if (!IsTargetHalted()) {
    LogDebugMsg("MeasureCoreSpeed: not halted");
    return -1;
  }
  // Address 0 skips the probe call and ends in the same error as a failed measurement. The stored
  // clock then keeps its earlier value.
  const I32 Hz = Addr == 0 ? 0 : YELKIN_CALL(YELKINARM_MeasureCPUSpeedEx, (U32)Addr, 1, 1);
  if (Hz <= 0) {
    SetErrorMsg(ERR_MSG_SWO, "could not determine core frequency");
    return -1;
  }
  LogDebugMsg("Core speed measured at %d Hz", Hz);
  _Trace.MeasuredCoreHz.store(Hz);
  return Hz;
}

//
// Connection end
//

void CDevice::StopTraceStreams() {
  // Testing the flags first avoids error texts and log entries for streams that were never
  // started.
  if (_Trace.IsSWOStarted.load()) StopSWOTrace(SWO_ALL_PORTS);
  if (_Trace.IsInstTraceStarted.load()) StopSimpleInstTrace();
}

//
// Asynchronous front ends
//

namespace {

// Serves jobs that need no buffers. Parameters left out are 0, and the result is that of
// ScheduleJob.
I32 _ScheduleSimple(CDevice* pDevice, I32 JobType, U64 Para0 = 0, U64 Para1 = 0, U64 Para2 = 0) {
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  Job.Para0 = Para0;
  Job.Para1 = Para1;
  Job.Para2 = Para2;
  return pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT);
}

// Frees the buffers of a job that was never scheduled.
I32 _Refused(DEVICE_JOB* pJob) {
  CDeviceQueue::ReleaseDynParams(pJob);
  return -1;
}

} // namespace

I32 CDevice::StartSimpleInstTraceAsync() {
  return _ScheduleSimple(this, JT_START_SIMPLE_TRACE);
}

I32 CDevice::StopSimpleInstTraceAsync() {
  return _ScheduleSimple(this, JT_STOP_SIMPLE_TRACE);
}

I32 CDevice::FlushSimpleInstTraceBufferAsync() {
  return _ScheduleSimple(this, JT_FLUSH_STRACE_BUFFER);
}

I32 CDevice::ReadSimpleInstTraceAsync(bool WithTimestamps, U32 NumInsts) {
  // The same limits as in ReadSimpleInstTrace, tested here before any buffer is requested.
  if (NumInsts < 1 || NumInsts > MAX_TRACE_READ) return -1;
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_SIMPLE_TRACE;
  Job.Para0 = NumInsts;
  if (SetJobDynParam(&Job, 0, (U64)NumInsts * sizeof(U64), nullptr) < 0) return -1;
  // Slot 1 is set only when time stamps are wanted; the executor takes a null slot 1 as a read
  // without them.
  if (WithTimestamps && SetJobDynParam(&Job, 1, (U64)NumInsts * _TRACE_TS_BYTES, nullptr) < 0) {
    return _Refused(&Job);
  }
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

I32 CDevice::ReadSimpleTraceInstStatsAsync(U32 nRanges, const U64* paRanges) {
  if (nRanges == 0 || paRanges == nullptr) return -1;
  U64 Count = 0;
  for (U32 i = 0; i < nRanges; i++) {
    const U64 Start = paRanges[2 * i], End = paRanges[2 * i + 1];
    // Each range is given one entry more than it has slots: 8 bytes count as 5 and an empty or
    // reversed range as 1. The sum is therefore enough for what _ReadStatsRange stores.
    Count += (End > Start ? (End - Start) / 2 : 0) + 1;
  }
  // Fetch and skip counters have a buffer each, so the limit applies to one array and not to their
  // sum.
  if (Count * _STATS_ITEM_SIZE >= DEVJOB_MAX_DYN_PARA_SIZE) return -1;
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_INST_STATS;
  Job.Para0 = nRanges;
  Job.Para1 = Count;
  if (SetJobDynParam(&Job, 0, (U64)nRanges * _STATS_RANGE_BYTES, paRanges) < 0 ||
      SetJobDynParam(&Job, 1, Count * _STATS_ITEM_SIZE, nullptr) < 0 ||
      SetJobDynParam(&Job, 2, Count * _STATS_ITEM_SIZE, nullptr) < 0) {
    return _Refused(&Job);
  }
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

I32 CDevice::StartSWOTraceAsync(U32 CpuHz, U32 SWOHz) {
  // The last parameter is the port mask; 1 sets bit 0 alone, matching ReadSWOTraceAsync, which
  // reads port 0.
  return _ScheduleSimple(this, JT_START_SWO_TRACE, CpuHz, SWOHz, 1);
}

I32 CDevice::StopSWOTraceAsync() {
  return _ScheduleSimple(this, JT_STOP_SWO_TRACE, SWO_ALL_PORTS);
}

I32 CDevice::ReadSWOTraceAsync() {
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_SWO_TRACE;
  Job.Para0 = 0;
  Job.Para1 = MAX_SWO_READ;
  if (SetJobDynParam(&Job, 0, MAX_SWO_READ, nullptr) < 0) return -1;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

I32 CDevice::GetCompatibleSWOSpeedsAsync(U32 CpuHz) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_SWO_GET_COMPAT_SPEEDS;
  Job.Para0 = CpuHz;
  Job.Para1 = NUM_SWO_SPEEDS;
  if (SetJobDynParam(&Job, 0, NUM_SWO_SPEEDS * sizeof(U32), nullptr) < 0) return -1;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

I32 CDevice::MeasureCoreSpeedAsync() {
  return _ScheduleSimple(this, JT_MEASURE_CORE_SPEED);
}

//
// Executors
//

namespace {

// The operation's result as the job's Result and its outcome.
I32 _Done(DEVICE_JOB* pJob, I32 r) {
  // Widening through I64 keeps the sign: -1 is stored as 0xFFFFFFFFFFFFFFFF and reads back as -1.
  pJob->Result = (U64)(I64)r;
  return DEVEXEC_JobResult(r);
}

} // namespace

I32 DEVEXEC_StartSimpleTrace(CDevice* p, DEVICE_JOB* pJob) {
  return _Done(pJob, p->StartSimpleInstTrace());
}

I32 DEVEXEC_StopSimpleTrace(CDevice* p, DEVICE_JOB* pJob) {
  return _Done(pJob, p->StopSimpleInstTrace());
}

I32 DEVEXEC_FlushSTraceBuffer(CDevice* p, DEVICE_JOB* pJob) {
  return _Done(pJob, p->FlushSimpleInstTraceBuffer());
}

// The PCs (and time stamps) fill buffers of at most Para0 entries.
I32 DEVEXEC_ReadSimpleTrace(CDevice* p, DEVICE_JOB* pJob) {
  if (pJob->apDynPara[0] == nullptr) return -1;
  U32 n = (U32)std::min<U64>(pJob->Para0, pJob->aDynParaSize[0] / sizeof(U64));
  auto* pInfo = (YELKIN_STRACE_TIMESTAMP_INFO*)pJob->apDynPara[1];
  // With time stamps, the smaller of the two buffers decides how many samples are requested.
  if (pInfo != nullptr) n = std::min<U32>(n, pJob->aDynParaSize[1] / _TRACE_TS_BYTES);
  int NumTS = 0;
  const I32 r = p->ReadSimpleInstTrace(n, (U64*)pJob->apDynPara[0], pInfo, &NumTS);
  pJob->Result2 = (U64)(I64)p->GetLastStopCause();
  // The exchange reads and clears the flag in one step, so a stop reported in between is not lost.
  // It happens even when the read fails.
  pJob->Result3 = p->StoppedSinceTraceRead.exchange(false) ? 1 : 0;
  pJob->Result4 = (U64)NumTS;
  return _Done(pJob, r);
}

I32 DEVEXEC_ReadInstStats(CDevice* p, DEVICE_JOB* pJob) {
  const U32 nRanges = (U32)std::min<U64>(pJob->Para0, pJob->aDynParaSize[0] / _STATS_RANGE_BYTES);
  // The smallest of the requested count and the two buffer capacities applies, because both arrays
  // are filled up to the same index.
  const U32 BufSize = (U32)std::min<U64>({pJob->Para1, pJob->aDynParaSize[1] / _STATS_ITEM_SIZE,
                                          pJob->aDynParaSize[2] / _STATS_ITEM_SIZE});
  const I32 r = p->ReadSimpleTraceInstStats(nRanges, (const U64*)pJob->apDynPara[0], BufSize,
                                            (YELKIN_STRACE_INST_STAT*)pJob->apDynPara[1],
                                            (YELKIN_STRACE_INST_STAT*)pJob->apDynPara[2],
                                            &pJob->Result2, &pJob->Result3);
  return _Done(pJob, r);
}

I32 DEVEXEC_StartSWOTrace(CDevice* p, DEVICE_JOB* pJob) {
  return _Done(pJob, p->StartSWOTrace((U32)pJob->Para0, (U32)pJob->Para1, (U32)pJob->Para2));
}

I32 DEVEXEC_StopSWOTrace(CDevice* p, DEVICE_JOB* pJob) {
  return _Done(pJob, p->StopSWOTrace((U32)pJob->Para0));
}

I32 DEVEXEC_ReadSWOTrace(CDevice* p, DEVICE_JOB* pJob) {
  const U32 n = (U32)std::min<U64>(pJob->Para1, pJob->aDynParaSize[0]);
  return _Done(pJob, p->ReadSWOTrace((U32)pJob->Para0, n, (U8*)pJob->apDynPara[0]));
}

I32 DEVEXEC_SWOGetCompatSpeeds(CDevice* p, DEVICE_JOB* pJob) {
  // The buffer size is in bytes and the count in speeds, hence the division by 4.
  const U32 n = (U32)std::min<U64>(pJob->Para1, pJob->aDynParaSize[0] / sizeof(U32));
  return _Done(pJob, p->GetCompatibleSWOSpeeds((U32)pJob->Para0, n, (U32*)pJob->apDynPara[0]));
}

I32 DEVEXEC_MeasureCoreSpeed(CDevice* p, DEVICE_JOB* pJob) {
  return _Done(pJob, p->MeasureCoreSpeed());
}
