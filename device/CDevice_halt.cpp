// Halt handling: while the target runs the device thread polls it; a stop goes through the
// breakpoint condition (answered by the GUI), the semihosting test (served by the GUI) and
// the report to the GUI with its halt reason. Resume detection is in CDevice.cpp.
#include <algorithm>

#include <QThread>

#include "core/coreif.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "device/targettogui.h"

namespace {

constexpr U64 _NONE = ~0ULL;

// The debug fault status register of the ARMv7-M and ARMv8-M debug unit, and its watchpoint
// trap bit (write one to clear).
constexpr U32 _DFSR_ADDR = 0xE000ED30u;
constexpr U32 _DFSR_DWTTRAP = 1u << 2;
// The watchpoint unit: its control register (number of comparators in bits 31-28) and the
// FUNCTION register of comparator n at _DWT_FUNCTION0 + 16 n, whose MATCHED bit a read clears.
constexpr U32 _DWT_CTRL_ADDR = 0xE0001000u;
constexpr U32 _DWT_FUNCTION0 = 0xE0001028u;
constexpr U32 _DWT_MATCHED = 1u << 24;
constexpr U32 _DWT_MAX_UNITS = 15;

bool _IsStepType(I32 JobType) {
  return JobType >= JT_STEP_INST && JobType <= JT_STEP_OUT;
}

// A stop of the target's own while data breakpoints are set: whether the debug fault status
// names a watchpoint trap. The sticky bit is cleared for the next stop.
bool _IsDataBPStop(bool HaltRequested, I32 NumDataBPs) {
  if (HaltRequested || NumDataBPs == 0) return false;
  U32 Dfsr = 0;
  U8 Status = 0;
  if (YELKIN_CALL(YELKINARM_ReadMemU32, _DFSR_ADDR, 1u, &Dfsr, &Status) != 1 || Status != 0)
    return false;
  if ((Dfsr & _DFSR_DWTTRAP) == 0) return false;
  YELKIN_CALL(YELKINARM_WriteU32, _DFSR_ADDR, _DFSR_DWTTRAP);
  return true;
}

// The comparators whose MATCHED bit is set (bit n: comparator n); reading clears them.
U32 _ReadMatchedUnits() {
  U32 Ctrl = 0;
  U8 Status = 0;
  if (YELKIN_CALL(YELKINARM_ReadMemU32, _DWT_CTRL_ADDR, 1u, &Ctrl, &Status) != 1 || Status != 0)
    return 0;
  const U32 NumUnits = std::min(Ctrl >> 28, _DWT_MAX_UNITS);
  U32 Mask = 0;
  for (U32 n = 0; n < NumUnits; n++) {
    U32 Function = 0;
    if (YELKIN_CALL(YELKINARM_ReadMemU32, _DWT_FUNCTION0 + 16 * n, 1u, &Function, &Status) == 1 &&
        Status == 0 && (Function & _DWT_MATCHED) != 0)
      Mask |= 1u << n;
  }
  return Mask;
}

} // namespace

const char* DEVRUN_GetHaltReasonText(I32 Reason) {
  switch (Reason) {
#define DEVRUN_HALT_TEXT(Name, Value, Text, Event)                                                 \
  case Value:                                                                                      \
    return Text;
    DEVRUN_HALT_REASON_LIST(DEVRUN_HALT_TEXT)
#undef DEVRUN_HALT_TEXT
  default:
    return "";
  }
}

const char* DEVRUN_GetHaltEventText(I32 Reason) {
  switch (Reason) {
#define DEVRUN_HALT_EVENT(Name, Value, Text, Event)                                                \
  case Value:                                                                                      \
    return Event;
    DEVRUN_HALT_REASON_LIST(DEVRUN_HALT_EVENT)
#undef DEVRUN_HALT_EVENT
  default:
    return "CPU halt";
  }
}

void CDevice::CheckHandleHalt() {
  if (!IsRunning() || !IsConnected()) return;
  if (IsHaltHandlingActive.load() && !HaltRequested.load()) return;
  const I32 r = PollTargetHaltStatus(HALTED_QUERY_MS);
  if (r == -1) {
    OnInvalidHaltStatus();
    IsHaltHandlingActive.store(false);
    return;
  }
  if (r < 1) return;
  IsHaltHandlingActive.store(true);
  _IsRunning.store(false);
  _IsHalted.store(true);
  OnStepped();
  const U64 PC = GetCurrentPC();
  LogDebugMsg("Target has halted at %llX. Evaluating halt conditions...", (unsigned long long)PC);
  // A requested halt is not a breakpoint hit: its conditions are not evaluated.
  if (HaltRequested.load()) return HandleHalt_Step3_SemihostingIRQ(PC, true);
  HandleHalt_Step1_EvalBP(PC);
}

void CDevice::HandleHalt_Step1_EvalBP(U64 PC) {
  if (PC != _NONE && PC == RunToAddr.load()) {
    if (IsHaltHandlingActive.load() && _IsStepType(SrcStepJobType.load())) {
      return CompleteSrcStepFollowingRunTo(PC);
    }
    // A deeper call of a recursion returned there: the run goes on, nobody hears of the halt.
    if (_IsRunToInDeeperFrame()) {
      LogDebugMsg("Run-to address reached in a deeper frame, running on");
      ContinueAsync(GO_RUN_TO); // the hidden breakpoint and the run-to address stay
      IsHaltHandlingActive.store(false);
      return;
    }
    return HandleHalt_Step3_SemihostingIRQ(PC, true);
  }
  const I32 i = BpListFind(PC); // the list changes only on this thread
  if (i < 0 || BpList[i].State != BP_STATE_ON) return HandleHalt_Step3_SemihostingIRQ(PC, true);
  bool HasCondition = false;
  BpList.Change(i, [&HasCondition](BP& e) {
    e.HitCount++;
    HasCondition = e.HasCondition != 0;
  });
  if (!HasCondition) return HandleHalt_Step4_Halted();
  TargetToGUI_PostEvalBPCondition(PC); // the target stays stopped until the answer
}

void CDevice::OnDeviceBPConditionEvaluated(U64 PC, bool ConditionMet) {
  if (!IsHaltHandlingActive.load() || !IsTargetHalted()) return;
  if (!ConditionMet) {
    Continue(ResumeMode.load()); // nothing is reported for this stop
    IsHaltHandlingActive.store(false);
    return;
  }
  if (PC == RunToAddr.load() && _IsStepType(SrcStepJobType.load())) {
    OnStepped(); // jobs served while the answer was awaited may have set the state
    return CompleteSrcStepFollowingRunTo(PC);
  }
  HandleHalt_Step3_SemihostingIRQ(PC, true);
}

// The plug-in's test is asked with -1 at the configured semihosting breakpoint. The request's
// operation and block address are the target program's: they go to the semihosting service
// unchanged.
void CDevice::HandleHalt_Step3_SemihostingIRQ(U64 PC, bool WasRunning) {
  U32 Op = 0;
  U64 Block = 0;
  I32 Outcome = CORE_SH_NONE;
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (IsSemihostSetUp() && PC != _NONE && pAPI != nullptr &&
      pAPI->pfCheckSemihostingTrap != nullptr) {
    const U64 Arg = PC == Config.SemihostBPAddr ? _NONE : PC;
    Outcome = pAPI->pfCheckSemihostingTrap(Arg, &Op, &Block, 0);
  }
  switch (Outcome) {
  case CORE_SH_REQUEST:
    IsSemihostPending.store(WasRunning);
    TargetToGUI_PostSemihostingRequest(Op, Block);
    QThread::yieldCurrentThread();
    IsHaltHandlingActive.store(false); // the target stays stopped until the answer
    return;
  case CORE_SH_NO_TRAP:
    if (!WasRunning) break;
    ContinueAsync(ResumeMode.load());
    IsHaltHandlingActive.store(false);
    return;
  case CORE_SH_UNKNOWN:
    IsSemihostPending.store(WasRunning);
    TargetToGUI_PostSemihostingRequest(_NONE, 0);
    QThread::yieldCurrentThread();
    break;
  default:
    break;
  }
  HandleHalt_Step4_Halted();
}

void CDevice::OnSemihostingOperationCompleted(U64 Result) {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI != nullptr && pAPI->pfCompleteSemihosting != nullptr) {
    pAPI->pfCompleteSemihosting(Result);
  }
  if (!IsSemihostPending.load()) return;
  if (!HaltRequested.load()) {
    ContinueAsync(GO_USER);
    return;
  }
  OnStepped();
  HandleHalt_Step4_Halted();
}

void CDevice::OnSemihostingOperationCanceled() {
  OnSemihostingOperationCompleted(_NONE);
}

// The report. The flags that say a stop or a step is still being handled are cleared before
// the completion goes out, so that the GUI, which may take it at once, sees the stop ended.
void CDevice::HandleHalt_Step4_Halted() {
  const U64 PC = GetCurrentPC();
  const bool Hidden = IsHiddenBPSet(PC) != 0;
  const I32 i = BpListFind(PC);
  const bool BpActive = i >= 0 && BpList[i].State == BP_STATE_ON && !Hidden;
  const bool AtRunTo = PC != _NONE && PC == RunToAddr.load();
  const I32 StepType = SrcStepJobType.load();
  _IsHalted.store(true);
  _IsHaltReported.store(true);
  StoppedSinceTraceRead.store(true);
  LogDebugMsg("Target has halted and all halt conditions were passed");
  ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
  SrcStepJobType.store(0);
  // A run-to ends with any stop but a semihosting request, after which the run goes on.
  if (!IsSemihostPending.load()) RunToAddr.store(_NONE);
  I32 JobType = JT_HALT;
  I32 Reason;
  if (IsSemihostPending.load()) {
    Reason = HALT_REASON_SEMIHOSTING;
  } else if (_IsStepType(StepType)) {
    JobType = StepType;
    Reason = StepType - 1;
  } else if (AtRunTo) {
    Reason = HALT_REASON_RUN_TO;
  } else {
    Reason = BpActive                                              ? HALT_REASON_BP
             : Hidden                                              ? HALT_REASON_HIDDEN_BP
             : IsHaltedByDebugger.load()                           ? HALT_REASON_RESET
             : _IsDataBPStop(HaltRequested.load(), WpList.Count()) ? HALT_REASON_DATA_BP
                                                                   : HALT_REASON_NONE;
  }
  _NoteFiredWatchpoints(Reason == HALT_REASON_DATA_BP ? _ReadMatchedUnits() : 0);
  LastStopCause.store(Reason);
  IsHaltHandlingActive.store(false);
  HaltRequested.store(false);
  IsSrcStepActive.store(false);
  IsHaltedByDebugger.store(false);
  // The report names the job whose stop it is (a semihosting request is not its stop).
  const U64 Owner = IsSemihostPending.load() ? 0 : StopOwnerSeqNo.exchange(0);
  _PostInternalJob(JobType, DEVJOB_STATUS_DONE, 0, PC, (U64)Reason, Owner);
}
