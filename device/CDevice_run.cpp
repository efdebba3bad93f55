// Run control: reset, halt, resume, run to an address, instruction steps, the cached
// execution state, and the asynchronous front ends and job executors of these operations.
#include <cstdio>

#include <QThread>

#include "core/coreif.h"
#include "core/instinfo.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/coreanalyze.h"
#include "device/devexec.h"
#include "device/probeif.h"
#include "device/targettogui.h"
#include "symbols/symdb.h"

namespace {

constexpr U64 _NONE = ~0ULL;      // an address or value that is not known
constexpr U32 _GO_ALL = ~0U;      // GoEx: no instruction limit
constexpr U32 _GO_FLAGS = 1;      // GoEx flags of a resume
constexpr U8 _STATUS_VALID = 0;   // status byte of a value read
constexpr U8 _STATUS_TO_READ = 1; // status byte of a value to read (or whose read failed)
constexpr U8 _STATUS_UNKNOWN = 3; // status byte of a value not known

// An instruction that is stepped over on resume (a breakpoint instruction) at the PC: the PC
// is moved past it through the plug-in.
void _SkipResumeInst(U64 PC) {
  INST_INFO Info;
  if (PC == _NONE || Core::GetInstInfo(PC, &Info) != 0) return;
  if (!(Info.Flags & CORE_INST_SKIP_RESUME)) return;
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->pfWriteRegs == nullptr) return;
  U32 Idx = (U32)CDevice::GetProbeRegIndex(Core::Info.PCRegIdx);
  U64 Value = PC + Info.Size;
  pAPI->pfWriteRegs(1, &Idx, 8, &Value, nullptr);
}

// "0x" and the address in upper-case hex, as wide as a code address.
void _FormatCodeAddr(U64 Addr, char* acText, size_t Size) {
  const int Digits = (int)(2 * Core::Info.CodeAddrSize);
  snprintf(acText, Size, "0x%0*llX", Digits, (unsigned long long)Addr);
}

// Reads one register into *pValue where *pStatus asks for it and the target stands.
void _ReadIfAsked(CDevice* p, U32 CoreReg, U64* pValue, U8* pStatus) {
  if (*pStatus != _STATUS_TO_READ || !p->IsHalted()) return;
  *pStatus = p->ReadRegSimple((U32)CDevice::GetProbeRegIndex(CoreReg), pValue) == 0
                 ? _STATUS_VALID
                 : _STATUS_TO_READ;
}

// The source location and function of the PC from the symbol database; whether it has a
// location.
bool _SetPCSource(CDevice::EXEC_STATE& s, U64 PC) {
  const bool HasLoc = ELF_HasSrcLoc(PC);
  const CSrcLoc Loc = HasLoc ? ELF_GetSrcLoc(PC) : CSrcLoc();
  s.PCFileId = HasLoc ? Loc.FileNo : 0;
  s.PCLine = HasLoc ? Loc.Line : 0;
  s.PCFunc = ELF_GetFuncAtAddr(PC, false);
  const CAddrRange Range = ELF_GetFuncAddrRange(s.PCFunc);
  const bool Known = s.PCFunc != 0 && Range.Size != 0;
  s.PCFuncStart = Known ? Range.Start : _NONE;
  s.PCFuncEnd = Known ? Range.End() : _NONE;
  return HasLoc;
}

I32 _Schedule(CDevice* p, DEVICE_JOB* pJob) {
  return p->ScheduleJob(pJob, CDeviceQueue::PRIO_DEFAULT);
}

// A job of the type with its first parameter, in the type's default ring.
I32 _Schedule(CDevice* p, I32 JobType, U64 Para0 = 0, U32 Flags = 0) {
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  Job.Para0 = Para0;
  Job.Flags = Flags;
  return _Schedule(p, &Job);
}

} // namespace

//
// Reset and halt
//

I32 CDevice::Reset(I32 Mode) {
  if (!_RequireConnected("Reset: not connected")) return -1;
  if (Mode == RESET_MODE_HARDWARE) return ResetHardware();
  ResetMode.store(Mode);
  LogDebugMsg("Resetting target...");
  if (ResetHardware() != 0) return -1;
  FinishReset();
  return 0;
}

I32 CDevice::ResetHardware() {
  if (!_RequireConnected("Reset: not connected")) return -1;
  YELKIN_CALL(YELKINARM_Halt);
  IsHaltedByDebugger.store(true);
  if (YELKIN_CALL(YELKINARM_Reset) != 0) return LogApiCallFailed("Reset");
  if (YELKIN_CALL(YELKINARM_IsHalted) < 1) {
    LogWarnMsg("Reset: target did not halt following reset");
    YELKIN_CALL(YELKINARM_Halt);
  }
  return 0;
}

void CDevice::FinishReset() {
  if (ClearAllBreakpoints(BP_STATE_ON_HIDDEN) != 0) {
    LogWarnMsg("Reset: could not clear hidden breakpoints");
  }
  IsHaltedByDebugger.store(true);
  _IsRunning.store(false);
  _IsHalted.store(true);
  _IsHaltReported.store(true);
  IsSemihostPending.store(false);
  OnStepped();
}

// A refused halt withdraws the request its front end made, so that the next stop is handled
// as a stop of its own (breakpoint conditions and hit counts).
I32 CDevice::Halt() {
  if (!_RequireConnected("Halt: not connected")) {
    HaltRequested.store(false);
    return -1;
  }
  if (YELKIN_CALL(YELKINARM_Halt) == 0) {
    HaltRequested.store(true);
    if (const U64 SeqNo = GetCurrentJobSeqNo()) StopOwnerSeqNo.store(SeqNo);
    return 0;
  }
  HaltRequested.store(false);
  LogApiCallFailed("Halt");
  TestConnectionLost();
  return -1;
}

//
// Resume and run-to
//

I32 CDevice::Continue(I32 Mode) {
  if (!_RequireConnected("Continue: not connected")) return -1;
  if (IsConnectionLost.load()) {
    LogDebugMsg("Continue: connection lost");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("Continue: not halted");
    return 0;
  }
  LogDebugMsg("Resuming target...");
  _SkipResumeInst(GetCurrentPC());
  SetSemihostingBP();
  IsHaltedByDebugger.store(false);
  _IsHalted.store(false);
  _IsHaltReported.store(false);
  YELKIN_CALL(YELKINARM_GoEx, _GO_ALL, _GO_FLAGS);
  _IsRunning.store(true);
  ResumeMode.store(Mode);
  IsHaltHandlingActive.store(false);
  IsSemihostPending.store(false);
  HaltRequested.store(false); // a request made while the target stood was served then
  return 0;
}

I32 CDevice::RunTo(U64 Addr) {
  if (!_CheckCanStep()) {
    LogDebugMsg("run to: target not ready");
    return -1;
  }
  if (SetBreakpoint(Addr, BP_STATE_ON_HIDDEN, (I32)SYSVAR_GetInt(VAR_BREAKPOINT_TYPE)) < 0) {
    char acAddr[32];
    _FormatCodeAddr(Addr, acAddr, sizeof(acAddr));
    LogWarnMsg("RunTo: could not set breakpoint on address %s", acAddr);
    return -1;
  }
  RunToAddr.store(Addr);
  // The stop is the run-to's or the source step's; a step going on after a halt keeps it.
  if (const U64 SeqNo = GetCurrentJobSeqNo()) StopOwnerSeqNo.store(SeqNo);
  I32 None = 0;
  SrcStepJobType.compare_exchange_strong(None, JT_RUN_TO);
  ContinueAsync(GO_RUN_TO);
  return 1;
}

// A halt at Addr in a frame deeper than MinSP runs on (HandleHalt_Step1_EvalBP).
I32 CDevice::RunToInFrame(U64 Addr, U64 MinSP) {
  _RunToMinSP = MinSP == 0 ? _NONE : MinSP;
  _RunToFunc = 0;
  return RunTo(Addr);
}

//
// Instruction steps
//

I32 CDevice::StepInstBasic() {
  if (!IsConnected()) return -1;
  const I32 r = (I8)YELKIN_CALL(YELKINARM_Step);
  ExecState.RetAddr = 0;
  ExecState.StatusRetAddr = _STATUS_TO_READ;
  StoppedSinceTraceRead.store(true);
  if (r == 0 || !IsConnected()) return r;
  const I32 s = YELKIN_CALL(YELKINARM_IsHalted);
  if (s < 0)
    OnInvalidHaltStatus();
  else
    CheckHandleResume(s); // a target still running is treated as resumed
  return r;
}

I32 CDevice::StepInst() {
  if (!_CheckCanStep()) return -1;
  if (StepInstBasic() != 0) return -1;
  OnStepped();
  _NoteFiredWatchpoints(0);
  LastStopCause.store(HALT_REASON_STEP_INST);
  return 0;
}

//
// Execution state
//

void CDevice::OnStepped() {
  U64 PC = 0, SP = 0;
  U8 StatusPC = _STATUS_TO_READ, StatusSP = _STATUS_TO_READ;
  SetExecState(&PC, &StatusPC, &SP, &StatusSP);
}

I32 CDevice::SetExecState(U64* pPC, U8* pStatusPC, U64* pSP, U8* pStatusSP) {
  // The reads keep quiet; the user's own setting comes back afterwards.
  const I32 Suppress = __atomic_exchange_n(&Config.SuppressLog, 1, __ATOMIC_RELAXED);
  _ReadIfAsked(this, Core::Info.PCRegIdx, pPC, pStatusPC);
  _ReadIfAsked(this, Core::Info.SPRegIdx, pSP, pStatusSP);
  __atomic_store_n(&Config.SuppressLog, Suppress, __ATOMIC_RELAXED);
  EXEC_STATE& s = ExecState;
  s.PC = s.StepPC = *pPC;
  s.StatusPC = s.StatusStepPC = *pStatusPC;
  s.SP = *pSP;
  s.StatusSP = *pStatusSP;
  _PublishExecSource(_SetPCSource(s, s.StatusPC == _STATUS_VALID ? s.PC : _NONE));
  return 0;
}

void CDevice::_PublishExecSource(bool HasLoc) {
  const EXEC_STATE& s = ExecState;
  std::lock_guard<std::mutex> Lock(_ExecSourceMutex);
  _ExecSource = {GetCurrentPC(), HasLoc, s.PCFileId, s.PCLine, s.PCFunc};
}

bool CDevice::GetExecSource(U64 PC, EXEC_SOURCE* pOut) {
  std::lock_guard<std::mutex> Lock(_ExecSourceMutex);
  if (PC == _NONE || _ExecSource.PC != PC) return false;
  *pOut = _ExecSource;
  return true;
}

I32 CDevice::ResetExecState() {
  EXEC_STATE& s = ExecState;
  s.StatusPC = s.StatusRetAddr = s.StatusSP = _STATUS_UNKNOWN;
  s.PC = s.SP = s.RetAddr = 0;
  s.PCFileId = ~0U;
  s.PCLine = 0;
  s.PCFunc = 0;
  s.PCFuncStart = s.PCFuncEnd = _NONE;
  _PublishExecSource(false);
  return 0;
}

I32 CDevice::GetProbeRegIndex(U32 CoreReg) {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->pfProbeRegIndex == nullptr) return -1;
  return pAPI->pfProbeRegIndex(CoreReg);
}

//
// Asynchronous front ends
//

I32 CDevice::ResetAsync(I32 Mode) {
  // Listeners also get the after-reset operations.
  return _Schedule(this, JT_RESET, (U64)(I64)Mode, DEVJOB_FLAG_AFTER_RESET);
}

I32 CDevice::HaltAsync() {
  HaltRequested.store(true);
  return _Schedule(this, JT_HALT);
}

I32 CDevice::ContinueAsync(I32 Mode) {
  TargetToGUI_PostAboutToResume(Mode);
  return _Schedule(this, JT_CONTINUE, (U64)(I64)Mode);
}

I32 CDevice::RunToAsync(U64 Addr, U64 MinSP) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_RUN_TO;
  Job.Para0 = Addr;
  Job.Para1 = MinSP;
  return _Schedule(this, &Job);
}

I32 CDevice::StepInstAsync() {
  TargetToGUI_PostAboutToStep();
  return _Schedule(this, JT_STEP_INST);
}

I32 CDevice::StepOutAsync() {
  TargetToGUI_PostAboutToStep();
  return _Schedule(this, JT_STEP_OUT);
}

I32 CDevice::StepIntoAsync() {
  TargetToGUI_PostAboutToStep();
  return _Schedule(this, JT_STEP_INTO);
}

I32 CDevice::StepOverAsync() {
  TargetToGUI_PostAboutToStep();
  return _Schedule(this, JT_STEP_OVER);
}

I32 CDevice::ResetExecStateAsync() {
  return _Schedule(this, JT_RESET_EXEC_STATE);
}

I32 CDevice::SetExecStateAsync(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_EXEC_STATE;
  Job.Para0 = PC;
  Job.Para1 = StatusPC;
  Job.Para2 = SP;
  Job.Para3 = StatusSP;
  return _Schedule(this, &Job);
}

//
// Jobs
//

I32 DEVEXEC_Reset(CDevice* p, DEVICE_JOB* pJob) {
  return p->Reset((I32)pJob->Para0);
}

I32 DEVEXEC_Halt(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::Halt);
}

I32 DEVEXEC_Continue(CDevice* p, DEVICE_JOB* pJob) {
  return p->Continue((I32)pJob->Para0);
}

namespace {

// A step's job: the operation, and with a stop made at once the stop's reason in Result2.
I32 _RunStep(CDevice* p, DEVICE_JOB* pJob, I32 (CDevice::*pfOp)()) {
  const I32 r = (p->*pfOp)();
  if (r == 0) pJob->Result2 = (U64)(I64)p->GetLastStopCause();
  return r;
}

} // namespace

I32 DEVEXEC_StepInst(CDevice* p, DEVICE_JOB* pJob) {
  return _RunStep(p, pJob, &CDevice::StepInst);
}

I32 DEVEXEC_StepOut(CDevice* p, DEVICE_JOB* pJob) {
  return _RunStep(p, pJob, &CDevice::StepOut);
}

I32 DEVEXEC_StepInto(CDevice* p, DEVICE_JOB* pJob) {
  return _RunStep(p, pJob, &CDevice::StepInto);
}

I32 DEVEXEC_StepOver(CDevice* p, DEVICE_JOB* pJob) {
  return _RunStep(p, pJob, &CDevice::StepOverNew);
}

I32 DEVEXEC_RunTo(CDevice* p, DEVICE_JOB* pJob) {
  return p->RunToInFrame(pJob->Para0, pJob->Para1);
}

I32 DEVEXEC_ResetExecState(CDevice* p, DEVICE_JOB*) {
  return DEVEXEC_RunOp(p, &CDevice::ResetExecState);
}

// The values read come back in the record.
I32 DEVEXEC_SetExecState(CDevice* p, DEVICE_JOB* pJob) {
  U8 StatusPC = (U8)pJob->Para1, StatusSP = (U8)pJob->Para3;
  const I32 r = p->SetExecState(&pJob->Para0, &StatusPC, &pJob->Para2, &StatusSP);
  pJob->Para1 = StatusPC;
  pJob->Para3 = StatusSP;
  return r;
}
