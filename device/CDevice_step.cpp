// Source-level steps: step out by instruction steps or as a run to the return address, and
// the end of a step whose run-to phase halted.
#include "core/coreif.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "device/targettogui.h"

namespace {

constexpr U64 _NONE = ~0ULL;
constexpr I32 _MSG_STEPPING_OUT = 194; // "Stepping out..."

void _PostStatusMsg(I32 MsgId) {
  char acMsg[MSG_TEXT_SIZE];
  TargetToGUI_PostStatusMsg(MSG_FormatPlain(MsgId, acMsg, sizeof(acMsg)));
}

} // namespace

// Instruction steps until the SP rises above its start value (the function returned), at
// most DEVRUN_MAX_STEPS of them.
I32 CDevice::StepOutSimple() {
  const U64 StartSP = ExecState.StatusSP == 0 ? ExecState.SP : _NONE;
  U64 PC = GetCurrentPC(), SP = StartSP;
  const U32 PCIdx = GetProbeRegIndex(Core::Info.PCRegIdx);
  const U32 SPIdx = GetProbeRegIndex(Core::Info.SPRegIdx);
  U32 n = 0;
  while (StepInstBasic() == 0) {
    n++;
    ReadReg(PCIdx, &PC);
    ReadReg(SPIdx, &SP);
    if (SP > StartSP) {
      LogDebugMsg("Function was exited");
      break;
    }
    if (StopRequested.load() || n >= DEVRUN_MAX_STEPS) break;
  }
  LogDebugMsg("Stepped %d machine instruction(s)", (int)n);
  ExecState.SP = SP;
  ExecState.PC = ExecState.StepPC = PC;
  ExecState.StatusSP = ExecState.StatusPC = ExecState.StatusStepPC = 0;
  return 0;
}

I32 CDevice::StepOut() {
  if (!_CheckCanStep()) return -1;
  LogDebugMsg("-------------------- Step Out -------------------------");
  _PostStatusMsg(_MSG_STEPPING_OUT);
  IsSrcStepActive.store(true);
  if (ExecState.StatusRetAddr == 0) {
    // A run-to that cannot start leaves no step waiting for a halt.
    const I32 Prev = SrcStepJobType.exchange(JT_STEP_OUT);
    if (RunTo(ExecState.RetAddr) == 1) return 1;
    SrcStepJobType.store(Prev);
  }
  StepOutSimple();
  OnStepped();
  IsSrcStepActive.store(false);
  LastStopCause.store(HALT_REASON_STEP_OUT);
  return 0;
}

// A step out ends at the halt of its run-to: the stop is reported (or a semihosting request
// served) as for any halt.
void CDevice::CompleteSrcStepFollowingRunTo(U64 PC) {
  (void)PC;
  OnStepped();
  HandleHalt_Step3_SemihostingIRQ(GetCurrentPC(), false);
  IsSrcStepActive.store(false);
  RunToAddr.store(_NONE);
}
