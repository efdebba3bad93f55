// Run control and halt handling on the simulated board with the core plug-in: reset, run to
// an address, resume and halt, instruction steps, the resume of a breakpoint instruction,
// breakpoint conditions answered by the GUI, semihosting requests served by the GUI, a
// target started behind the device's back, a connection lost while running, and step out.
// Addresses come from arm-none-eabi-nm and arm-none-eabi-objdump.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/coreif.h"
#include "core_device_fixture.h"
#include "device/CDevice_priv.h"
#include "device/coremod.h"
#include "device/corequery_priv.h"
#include "device/instcache.h"
#include "device/probeif.h"
#include "qemu_lines.h"
#include "symbols/symdb.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

using Texts = std::vector<std::string>;

constexpr U32 CODE_ADDR = 0x20001000; // test code in RAM, above the fixtures' data
constexpr U32 REG_PC = YELKINSIM_REG_PC;
constexpr U32 REG_SP = YELKINSIM_REG_SP;

// The GUI's side of the halt handling: answers every condition question false and keeps
// the semihosting requests.
class CGuiListener : public CDeviceEventListener {
public:
  void OnDeviceEvalBPCondition(U64 Addr) override {
    aQuestion.push_back(Addr);
    CDevice* p = CDevice::GetInstance();
    p->NotifyCondAnswer(Addr & ~1ULL); // bit 0 clear: the condition is not met
  }
  void OnDeviceSemihostingRequest(U64 Op, U64 Block) override { aRequest.push_back({Op, Block}); }
  std::vector<U64> aQuestion;
  std::vector<std::pair<U64, U64>> aRequest;
};

class RunTest : public CoreDeviceTest {
protected:
  void SetUp() override {
    CoreDeviceTest::SetUp();
    LoadCore();
  }
  void TearDown() override {
    UnloadCore();
    pDevice->SetSemihostSetUp(false);
    CoreDeviceTest::TearDown();
  }
  // The plug-in reads the board's memory (decoding, semihosting blocks) through its host.
  virtual void LoadCore() {
    TEST_LoadPlugin(TEST_CORE_M3);
    TEST_HostReadFromBoard();
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    Core::SetPluginAPI(&TEST_API());
    Core::_InstallServices(); // the core module's queries, as its loading installs them
  }
  virtual void UnloadCore() {
    Core::_InstallServices(false);
    if (TEST_API().pfExitSemihosting) TEST_API().pfExitSemihosting();
    TEST_UnloadPlugin();
  }

  // Loads a firmware file and resets through the device: halted at the reset vector.
  TEST_ELF Start(const std::string& sName) {
    sElf = TEST_FirmwarePath(sName);
    TEST_ELF Elf = LoadFirmware(sName);
    EXPECT_TRUE(Job(JT_RESET, RM_RESET_HALT));
    return Elf;
  }
  bool Job(I32 Type, U64 Para0 = 0) {
    DEVICE_JOB Job = {};
    Job.JobType = Type;
    Job.Para0 = Para0;
    return RunJob(&Job);
  }
  // Waits until a recorded call from Pos on starts with sPrefix; that call, or "".
  std::string WaitCall(const std::string& sPrefix, size_t Pos, int TimeoutMs = 20000) {
    std::string Found;
    struct DUMP {
      const std::vector<std::string>& a;
      std::string& s;
      ~DUMP() {
        if (s.empty()) {
          for (const std::string& c : a)
            fprintf(stderr, "  call %s\n", c.c_str());
        }
      }
    } Dump{aRecCalls, Found};
    PumpUntil(
        [&] {
          for (size_t i = Pos; i < aRecCalls.size(); i++) {
            if (aRecCalls[i].rfind(sPrefix, 0) == 0) return Found = aRecCalls[i], true;
          }
          return false;
        },
        TimeoutMs);
    return Found;
  }
  // Calls from Pos on that start with sPrefix.
  size_t CountCalls(const std::string& sPrefix, size_t Pos = 0) const {
    return (size_t)std::count_if(aRecCalls.begin() + (long)Pos, aRecCalls.end(),
                                 [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; });
  }
  U64 Nm(const std::string& sName) {
    std::istringstream In(TEST_RunTool("arm-none-eabi-nm " + sElf));
    std::string sAddr, sKind, sSym;
    while (In >> sAddr >> sKind >> sSym) {
      if (sSym == sName) return std::stoull(sAddr, nullptr, 16);
    }
    ADD_FAILURE() << sName << " not in " << sElf;
    return 0;
  }
  // The instructions of a function as objdump lists them.
  std::vector<TEST_INSN> Insns(const std::string& sFunc) {
    std::vector<TEST_INSN> a;
    for (const TEST_INSN& i : TEST_Disassemble(sElf)) {
      if (i.sFunc == sFunc) a.push_back(i);
    }
    return a;
  }
  // Writes Thumb code at CODE_ADDR, points the PC there and lets the device re-read it.
  void PutCode(const std::vector<U16>& aInsn) {
    for (size_t i = 0; i < aInsn.size(); i++) {
      ASSERT_EQ(0, YELKINARM_WriteU16(CODE_ADDR + 2 * (U32)i, aInsn[i]));
    }
    TEST_SetReg(REG_PC, CODE_ADDR);
    DEVICE_JOB Set = {};
    Set.JobType = JT_SET_EXEC_STATE;
    Set.Para1 = 1;
    Set.Para3 = 1;
    ASSERT_TRUE(RunJob(&Set));
    ASSERT_EQ(CODE_ADDR, pDevice->GetCurrentPC());
  }
  // basic_m3_O0 with a branch to itself at CODE_ADDR, running; the resume reported.
  void RunLoop() {
    Start("basic_m3_O0.elf");
    PutCode({TEST_ThumbBranchToSelf()});
    const size_t Pos = aRecCalls.size();
    ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
    EXPECT_NE("", WaitCall("R:JT_CONTINUE 0", Pos));
  }
  std::string HaltDone(U64 PC, I32 Reason) {
    return "R:HaltDone " + std::to_string(PC) + " " + std::to_string(Reason);
  }

  std::string sElf;
  CGuiListener Gui;
};

// Without a connection every operation refuses with its line and touches no probe.
TEST_F(SimProbeTest, OperationsRefuseWithoutAConnection) {
  struct CASE {
    std::function<I32()> Run; // the operation
    I32 Result;               // its result
    Texts Lines;              // the device lines it writes
  };
  CDevice* p = pDevice;
  const CASE aCase[] = {
      {[p] { return p->Reset(RM_RESET_HALT); }, -1, {"Reset: not connected"}},
      {[p] { return p->Reset(RESET_MODE_HARDWARE); }, -1, {"Reset: not connected"}},
      {[p] { return p->Halt(); }, -1, {"Halt: not connected"}},
      {[p] { return p->Continue(GO_USER); }, -1, {"Continue: not connected"}},
      {[p] { return p->StepInst(); }, -1, {"cannot step. target not connected"}},
      {[p] { return p->StepOut(); }, -1, {"cannot step. target not connected"}},
      {[p] { return p->RunTo(0x100); },
       -1,
       {"cannot step. target not connected", "run to: target not ready"}},
      {[p] { return p->StepInstBasic(); }, -1, {}},
  };
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  for (const CASE& c : aCase) {
    pRec->aTexts.clear();
    EXPECT_EQ(c.Result, c.Run());
    PumpUntil([&] { return pRec->aTexts.size() >= c.Lines.size(); }, 5000);
    Pump(20);
    EXPECT_EQ(c.Lines, pRec->aTexts);
  }
  // A value to be read stays so while the target does not stand.
  U64 PC = 5, SP = 6;
  U8 StatusPC = 1, StatusSP = 3;
  EXPECT_EQ(0, p->SetExecState(&PC, &StatusPC, &SP, &StatusSP));
  EXPECT_EQ(5u, PC);
  EXPECT_EQ(1, StatusPC);
  EXPECT_EQ(~0ULL, p->GetCurrentPC());
  EXPECT_EQ(0, p->ResetExecState());
  EXPECT_EQ(3, p->GetExecState().StatusPC);
  EXPECT_EQ(~0U, p->GetExecState().PCFileId);
  EXPECT_EQ(5u, p->GetExecState().StepPC); // kept
}

// The vector table's first two words as objdump -s shows them: initial SP and reset vector.
std::pair<U32, U32> _VectorWords(const std::string& sElf) {
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -s -j .text --stop-address=8 " + sElf));
  std::string sLine;
  while (std::getline(In, sLine)) {
    std::istringstream Row(sLine);
    std::string sOff, sW0, sW1;
    if (!(Row >> sOff >> sW0 >> sW1) || sOff != "0000") continue;
    auto Le = [](const std::string& s) {
      U32 v = (U32)std::stoul(s, nullptr, 16);
      return __builtin_bswap32(v);
    };
    return {Le(sW0), Le(sW1)};
  }
  ADD_FAILURE() << "no vector table in " << sElf;
  return {0, 0};
}

// A reset leaves the core at the reset vector with the initial SP, the hidden breakpoints
// gone and the target halted; both reset completions reach the listeners. A hardware-only
// reset keeps the reset mode and does not re-read the registers.
TEST_F(RunTest, ResetStandsAtTheVectorWithoutHiddenBreakpoints) {
  Start("basic_m3_O0.elf");
  const U64 Main = Nm("main");
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(0, pDevice->SetBreakpoint(Main, BP_STATE_ON_HIDDEN, BP_TYPE_ANY));
  }
  ASSERT_GT(YELKINARM_FindBP((U32)Main), 0);
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->ResetAsync(RM_RESET_AND_RUN));
  ASSERT_EQ("R:JT_RESET 0", WaitCall("R:JT_RESET", Pos));
  const auto [SP, Vector] = _VectorWords(sElf);
  EXPECT_EQ(Vector & ~1u, pDevice->GetCurrentPC());
  EXPECT_EQ(SP, pDevice->GetExecState().SP);
  EXPECT_EQ(0, pDevice->GetExecState().StatusSP);
  EXPECT_EQ(0, YELKINARM_FindBP((U32)Main));
  EXPECT_EQ(-1, pDevice->BpListFind(Main));
  EXPECT_TRUE(pDevice->IsHaltReported());
  EXPECT_EQ(RM_RESET_AND_RUN, pDevice->GetResetMode());
  EXPECT_NE("", WaitCall("R:ResetDone 2", Pos));
  EXPECT_NE("", WaitCall("R:AfterResetDone 2", Pos));

  // Hardware only: the job's completion is not delivered; mode and cached state stay.
  DEVICE_PEEK::ExecState(pDevice).StatusPC = 3;
  DEVICE_JOB Hw = {};
  Hw.JobType = JT_RESET;
  Hw.Para0 = RESET_MODE_HARDWARE;
  ASSERT_EQ(0, pDevice->ScheduleJob(&Hw, CDeviceQueue::PRIO_DEFAULT));
  pDevice->WaitForJobCompletionOrTO(JT_RESET, true, 20000);
  Pump(50);
  EXPECT_EQ(RM_RESET_AND_RUN, pDevice->GetResetMode());
  EXPECT_EQ(3, pDevice->GetExecState().StatusPC);
  EXPECT_EQ(Vector & ~1u, TEST_Reg(REG_PC));
}

// Running to main stops there with reason 4 and leaves no breakpoint on the probe; a
// disabled user breakpoint at the address is switched on for the run and disabled again.
TEST_F(RunTest, RunToMainHaltsThereWithReasonFourAndRestoresADisabledBreakpoint) {
  Start("basic_m3_O0.elf");
  const U64 Main = Nm("main");
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(0, pDevice->SetBreakpoint(Main, BP_STATE_DISABLED, BP_TYPE_ANY));
  }
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->RunToAsync(Main));
  EXPECT_EQ(HaltDone(Main, HALT_REASON_RUN_TO), WaitCall("R:HaltDone", Pos));
  EXPECT_NE("", WaitCall("R:JT_CONTINUE 0", Pos)); // the run's resume
  EXPECT_EQ(Main, pDevice->GetCurrentPC());
  EXPECT_EQ(Main, TEST_Reg(REG_PC));
  EXPECT_EQ(HALT_REASON_RUN_TO, pDevice->GetLastStopCause());
  EXPECT_EQ(0, YELKINARM_FindBP((U32)Main));
  BP Entry;
  pDevice->GetBreakpoint(Main, &Entry);
  EXPECT_EQ((U32)BP_STATE_DISABLED, Entry.State);
  EXPECT_EQ(0u, CountCalls("R:JT_RUN_TO")); // the run itself is reported by the halt
}

// Every stop report names the job whose stop it is, so that a caller waits for its own: a
// run-to's halt names the run-to, a halt request's stop the halt job; the stop of a step
// that completes at once is its own completion. A report that comes late (the stop a
// connection finds) named none before, and ended a command that waited for any stop.
TEST_F(RunTest, StopReportsNameTheJobWhoseStopTheyAre) {
  struct COwners : CDeviceEventListener {
    std::vector<std::pair<I32, U64>> a; // job type and stop owner of each stop report
    void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
      if (pJob->JobType == JT_HALT || DEVJOB_IsStepType(pJob->JobType))
        a.push_back({pJob->JobType, DEVJOB_GetStopOwner(pJob)});
    }
  } Owners;
  RunLoop();
  size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->HaltAsync());
  const U64 Halt = CDeviceQueue::GetLastScheduledSeqNo();
  EXPECT_EQ(HaltDone(CODE_ADDR, HALT_REASON_NONE), WaitCall("R:HaltDone", Pos));
  Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->StepInstAsync());
  const U64 Step = CDeviceQueue::GetLastScheduledSeqNo();
  EXPECT_NE("", WaitCall("R:JT_STEP_INST 0", Pos));
  Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->RunToAsync(CODE_ADDR));
  const U64 RunTo = CDeviceQueue::GetLastScheduledSeqNo();
  EXPECT_EQ(HaltDone(CODE_ADDR, HALT_REASON_RUN_TO), WaitCall("R:HaltDone", Pos));
  EXPECT_TRUE(Halt < Step && Step < RunTo);
  EXPECT_EQ(Owners.a, (std::vector<std::pair<I32, U64>>{
                          {JT_HALT, Halt}, {JT_STEP_INST, Step}, {JT_HALT, RunTo}}));
}

// Resume in a loop, a resume while running (nothing happens), a halt request (reason 0 at
// the loop) and steps while running, which fail with the readiness line.
TEST_F(RunTest, HaltStopsARunningLoopAndStepsWhileRunningFail) {
  RunLoop();
  TakeTexts();
  EXPECT_TRUE(Job(JT_CONTINUE, GO_USER)); // on a running target: done, nothing happens
  // The failed steps' completions are stale while the target runs; the run-to's failure shows.
  for (I32 Type : {JT_STEP_INST, JT_STEP_INTO, JT_STEP_OVER, JT_STEP_OUT, JT_RUN_TO}) {
    DEVICE_JOB Step = {};
    Step.JobType = Type;
    ASSERT_EQ(0, pDevice->ScheduleJob(&Step, CDeviceQueue::PRIO_DEFAULT));
    pDevice->WaitForJobCompletionOrTO(Type, true, 5000);
  }
  const Texts All = TakeTexts();
  for (const char* s : {"Continue: not halted", "cannot step. target not halted"}) {
    EXPECT_NE(All.end(), std::find(All.begin(), All.end(), s)) << s;
  }
  EXPECT_EQ(5, std::count(All.begin(), All.end(), "cannot step. target not halted"));
  size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->HaltAsync());
  EXPECT_EQ(HaltDone(CODE_ADDR, HALT_REASON_NONE), WaitCall("R:HaltDone", Pos));
  EXPECT_FALSE(pDevice->IsHaltRequested());
}

// A halt the probe refuses withdraws the request, so that the next stop is not taken for the
// requested one (its breakpoint's condition and hit count are skipped then); a run-to that
// cannot start is reported failed, since no stop will follow it.
TEST_F(RunTest, RefusedHaltAndRunToLeaveNothingPending) {
  RunLoop();
  PROBE_API Api = *PROBE_GetLibraryAPI();
  Api.YELKINARM_Halt = [] { return -1; };
  PROBE_SetAPI(&Api);
  TakeTexts();
  ASSERT_EQ(0, pDevice->HaltAsync());
  pDevice->WaitForJobCompletionOrTO(JT_HALT, true, 5000);
  PROBE_SetAPI(nullptr);
  const Texts All = TakeTexts();
  EXPECT_NE(All.end(), std::find(All.begin(), All.end(), "Halt: YELKIN API call failed"));
  EXPECT_FALSE(pDevice->IsHaltRequested());
  EXPECT_TRUE(pDevice->IsRunning());
  size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->RunToAsync(CODE_ADDR));
  EXPECT_EQ("R:JT_RUN_TO 1", WaitCall("R:JT_RUN_TO", Pos));
  Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->HaltAsync());
  EXPECT_EQ(HaltDone(CODE_ADDR, HALT_REASON_NONE), WaitCall("R:HaltDone", Pos));
}

// An instruction step moves to the next instruction of objdump's listing and reports the new
// PC; the halt reason becomes 6.
TEST_F(RunTest, StepInstGoesToTheNextInstruction) {
  Start("basic_m3_O0.elf");
  const std::vector<TEST_INSN> a = Insns("Reset_Handler");
  ASSERT_GE(a.size(), 2u);
  ASSERT_EQ(a[0].Addr, pDevice->GetCurrentPC());
  ASSERT_EQ("push", a[0].sMnemonic); // no branch
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->StepInstAsync());
  EXPECT_NE("", WaitCall("R:JT_STEP_INST 0", Pos));
  EXPECT_EQ("R:AboutToStep", aRecCalls[Pos]);
  EXPECT_EQ(a[1].Addr, pDevice->GetCurrentPC());
  EXPECT_EQ(HALT_REASON_STEP_INST, pDevice->GetLastStopCause());
}

// A breakpoint instruction stops the run; the next resume steps over it.
TEST_F(RunTest, ResumeStepsOverTheBreakpointInstruction) {
  Start("basic_m3_O0.elf");
  PutCode({TEST_ThumbMovs(0, 1), TEST_ThumbBkpt(1), TEST_ThumbMovs(0, 2), TEST_ThumbBkpt(2),
           TEST_ThumbBranchToSelf()});
  size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
  EXPECT_EQ(HaltDone(CODE_ADDR + 2, HALT_REASON_NONE), WaitCall("R:HaltDone", Pos));
  EXPECT_EQ(1u, TEST_Reg(0));
  Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
  EXPECT_EQ(HaltDone(CODE_ADDR + 6, HALT_REASON_NONE), WaitCall("R:HaltDone", Pos));
  EXPECT_EQ(2u, TEST_Reg(0));
}

// Two data breakpoints on: each stop by one of them (reason 12) names that one alone, as the
// debug unit's comparator says (its MATCHED bit); a breakpoint's stop names none.
TEST_F(RunTest, DataBreakpointStopNamesTheOneThatFired) {
  Start("watch_m3_O0.elf");
  const U64 Main = Nm("main"), Half = Nm("w_half"), Word = Nm("w_word");
  size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->RunToAsync(Main));
  ASSERT_EQ(HaltDone(Main, HALT_REASON_RUN_TO), WaitCall("R:HaltDone", Pos));
  for (U64 Addr : {Word, Half}) {
    WP wp;
    memset(&wp, 0, sizeof(wp));
    wp.Addr = Addr;
    wp.ValueMask = ~0ull;
    wp.State = BP_STATE_ON;
    wp.AccessType = AT_WRITE_ONLY;
    wp.AccessSize = AW_ANY;
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(0, pDevice->SetWatchpoint(&wp));
  }
  WP aFired[DEVBP_LIST_SIZE];
  EXPECT_EQ(0, pDevice->GetFiredWatchpoints(aFired, DEVBP_LIST_SIZE));
  for (U64 Addr : {Half, Word}) { // written in this order
    SCOPED_TRACE(Addr);
    Pos = aRecCalls.size();
    ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
    const std::string Stop = WaitCall("R:HaltDone", Pos);
    ASSERT_EQ(std::to_string(HALT_REASON_DATA_BP), Stop.substr(Stop.rfind(' ') + 1)) << Stop;
    ASSERT_EQ(1, pDevice->GetFiredWatchpoints(aFired, DEVBP_LIST_SIZE));
    EXPECT_EQ(Addr, aFired[0].Addr);
    EXPECT_EQ((U32)AT_WRITE_ONLY, aFired[0].AccessType);
  }
  const U64 Done = Nm("test_done");
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->ClearAllWatchpoints();
    ASSERT_EQ(0, pDevice->SetBreakpoint(Done, BP_STATE_ON, BP_TYPE_ANY));
  }
  Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
  const std::string Stop = WaitCall("R:HaltDone", Pos);
  EXPECT_NE(std::to_string(HALT_REASON_DATA_BP), Stop.substr(Stop.rfind(' ') + 1)) << Stop;
  EXPECT_EQ(0, pDevice->GetFiredWatchpoints(aFired, DEVBP_LIST_SIZE));
}

// A breakpoint whose condition the GUI answers false on each of the 10 calls of add: 10
// questions, hit count 10, no halt at add; the run ends at mul's plain breakpoint (reason
// 2) with the call counter at 10.
TEST_F(RunTest, FalseConditionResumesWithoutReport) {
  Start("basic_m3_O0.elf");
  const U64 Add = Nm("add"), Mul = Nm("mul");
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(0, pDevice->SetBreakpoint(Add, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, pDevice->SetBreakpoint(Mul, BP_STATE_ON, BP_TYPE_ANY));
  }
  pDevice->SetBreakpointHasCondition(Add, 1);
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
  EXPECT_EQ(HaltDone(Mul, HALT_REASON_BP), WaitCall("R:HaltDone", Pos));
  EXPECT_EQ(std::vector<U64>(10, Add), Gui.aQuestion);
  BP Entry;
  pDevice->GetBreakpoint(Add, &Entry);
  EXPECT_EQ(10u, Entry.HitCount);
  pDevice->GetBreakpoint(Mul, &Entry);
  EXPECT_EQ(1u, Entry.HitCount);
  EXPECT_EQ(1u, CountCalls("R:HaltDone", Pos));
  EXPECT_EQ(10u, TEST_Read32((U32)Nm("s_calls")));
}

// sh_demo's first request (SYS_WRITE0) reaches the GUI with the text's address, the answer
// resumes the program past the BKPT to its SYS_OPEN request, whose block lies in RAM; an
// answer given while a halt was requested ends with a halt of reason 5.
TEST_F(RunTest, SemihostingRequestsAreServedThroughTheGui) {
  Start("sh_demo_m3_O0.elf");
  ASSERT_EQ(0, TEST_API().pfInitSemihosting(""));
  pDevice->SetSemihostSetUp(true); // as the semihosting set-up does after entry 38
  size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
  ASSERT_TRUE(PumpUntil([&] { return Gui.aRequest.size() == 1; }));
  const U64 Text = Gui.aRequest[0].second;
  EXPECT_EQ(4u, Gui.aRequest[0].first); // SYS_WRITE0
  EXPECT_EQ(TEST_Reg(1), Text);
  char acText[32] = {};
  U8 aStatus[31];
  ASSERT_EQ(31, YELKINARM_ReadMemU8((U32)Text, 31, (U8*)acText, aStatus));
  EXPECT_STREQ("sh_demo: hello from the target\n", acText);
  EXPECT_TRUE(pDevice->IsHalted());
  EXPECT_FALSE(pDevice->IsHaltReported());
  pDevice->NotifySemihostResult(0);
  ASSERT_TRUE(PumpUntil([&] { return Gui.aRequest.size() == 2; }));
  EXPECT_EQ(1u, Gui.aRequest[1].first); // SYS_OPEN
  EXPECT_EQ(0x20000000u, Gui.aRequest[1].second & 0xFFF00000u);
  EXPECT_EQ(0u, CountCalls("R:HaltDone", Pos));
  // The user halts while the request is with the GUI: the answer ends in a reported halt.
  ASSERT_EQ(0, pDevice->HaltAsync());
  pDevice->WaitForJobCompletionOrTO(JT_HALT, true, 5000);
  Pos = aRecCalls.size();
  pDevice->NotifySemihostResult(5);
  const std::string Halt = WaitCall("R:HaltDone", Pos);
  EXPECT_EQ(HaltDone(pDevice->GetCurrentPC(), HALT_REASON_SEMIHOSTING), Halt);
  EXPECT_EQ(5u, TEST_Reg(0)); // the handle the answer gave
  EXPECT_EQ(2u, Gui.aRequest.size());
}

// A target started behind the device's back is noticed by the resume poll; losing the
// connection while it runs is reported once.
TEST_F(RunTest, OutsideResumeIsNoticedAndALostConnectionReportedOnce) {
  Start("basic_m3_O0.elf");
  PutCode({TEST_ThumbBranchToSelf()});
  Pump(50);
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
  EXPECT_EQ("R:JT_CONTINUE 0", WaitCall("R:JT_CONTINUE", Pos, 5000 + 1000));
  EXPECT_TRUE(pDevice->IsRunning());
  EXPECT_FALSE(pDevice->IsHaltReported());
  ASSERT_EQ(0, YELKINSIM_SetOption("SimLoseConnection", 0));
  EXPECT_NE("", WaitCall("R:ConnectionLost", Pos));
  Pump(500);
  EXPECT_EQ(1u, CountCalls("R:ConnectionLost", Pos));
}

// A halted target leaves the thread asleep until the resume poll's next query (it once woke
// every 10 ms); a job still wakes it at once, and so does the stop at the test's end.
TEST_F(RunTest, AHaltedTargetLetsTheThreadSleepAndAJobStillRunsAtOnce) {
  Start("basic_m3_O0.elf");
  ASSERT_TRUE(PumpUntil([this] { return pDevice->IsHalted() && !pDevice->IsRunning(); }));
  Pump(50);
  const U64 Before = pDevice->GetNumBatches();
  Pump(1000);
  EXPECT_LE(pDevice->GetNumBatches() - Before, 3u);
  const size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
  EXPECT_NE("", WaitCall("R:JT_CONTINUE 0", Pos, CDevice::RESUME_POLL_MS / 2));
}

// Step out without a known return address steps until add returns: from inside add's body
// through objdump's epilogue to its "bx lr", ending at the return address that LR holds (add
// is a leaf). The job reports the new PC.
TEST_F(RunTest, StepOutStepsUntilTheFunctionReturns) {
  Start("basic_m3_O0.elf");
  const std::vector<TEST_INSN> a = Insns("add");
  // The body: after "sub sp" of the prologue; the exit: the "bx lr" that ends the function.
  auto Find = [&](const std::string& sMnemonic, const std::string& sOps) {
    return std::find_if(a.begin(), a.end(), [&](const TEST_INSN& i) {
      return i.sMnemonic == sMnemonic && i.sOperands.rfind(sOps, 0) == 0;
    });
  };
  auto Body = Find("sub", "sp");
  auto Exit = Find("bx", "lr");
  ASSERT_NE(a.end(), Body);
  ASSERT_NE(a.end(), Exit);
  size_t Pos = aRecCalls.size();
  ASSERT_EQ(0, pDevice->RunToAsync((Body + 1)->Addr));
  ASSERT_EQ(HaltDone((Body + 1)->Addr, HALT_REASON_RUN_TO), WaitCall("R:HaltDone", Pos));
  const U64 Return = TEST_Reg(YELKINSIM_REG_LR) & ~1ULL;
  Pos = aRecCalls.size();
  TakeTexts();
  ASSERT_EQ(0, pDevice->StepOutAsync());
  EXPECT_NE("", WaitCall("R:JT_STEP_OUT 0", Pos));
  EXPECT_EQ(Return, pDevice->GetCurrentPC());
  EXPECT_EQ(HALT_REASON_STEP_OUT, pDevice->GetLastStopCause());
  const Texts All = TakeTexts();
  for (std::string s : {std::string("-------------------- Step Out -------------------------"),
                        std::string("Stepping out..."), std::string("Function was exited"),
                        "Stepped " + std::to_string(Exit - Body) + " machine instruction(s)"}) {
    EXPECT_NE(All.end(), std::find(All.begin(), All.end(), s)) << s;
  }
}

// Source steps: the core support module loaded by path (its analysed code tells straight code
// from branches) and the program's symbol database open.
class StepTest : public RunTest {
protected:
  void LoadCore() override {
    CORE_INIT_BLOCK Block;
    memset(&Block, 0, sizeof(Block));
    Block.CoreId = TEST_CORE_M3;
    snprintf(Block.acPath, sizeof(Block.acPath), "%s", CORE_PLUGIN_PATH);
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(0, Core::Init(&Block));
  }
  void UnloadCore() override {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ELF_Close();
    Core::ClearInstCache();
    Core::Deinit();
  }
  // Loads, resets, opens the symbols and runs to main.
  void StartAtMain(const std::string& sName) {
    Start(sName);
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      ASSERT_EQ(0, ELF_Open(QString::fromStdString(sElf)));
      Core::UpdateInstCache(false);
    }
    const size_t Pos = aRecCalls.size();
    ASSERT_EQ(0, pDevice->RunToAsync(Nm("main")));
    ASSERT_EQ(HaltDone(Nm("main"), HALT_REASON_RUN_TO), WaitCall("R:HaltDone", Pos));
  }
  // One source step through its job; whether it completed.
  bool Step(I32 JobType) {
    const size_t Pos = aRecCalls.size();
    const I32 r = JobType == JT_STEP_INTO   ? pDevice->StepIntoAsync()
                  : JobType == JT_STEP_OVER ? pDevice->StepOverAsync()
                                            : pDevice->StepOutAsync();
    return r == 0 &&
           WaitCall("R:" + std::string(CDevice::GetJobTypeName(JobType)) + " 0", Pos) != "";
  }
  // The line of an address as arm-none-eabi-addr2line gives it.
  U32 Addr2Line(U64 Addr) {
    char acAddr[24];
    snprintf(acAddr, sizeof(acAddr), "%llx", (unsigned long long)Addr);
    const std::string s = TEST_RunTool("arm-none-eabi-addr2line -e " + sElf + " " + acAddr);
    return (U32)std::stoul(s.substr(s.rfind(':') + 1));
  }
  // The first address of the line of basic.c that holds the text.
  U64 LineAddr(U64 FuncAddr, const std::string& sText) {
    std::ifstream In(TEST_FirmwarePath("basic.c"));
    std::string sLine;
    U32 n = 0;
    while (std::getline(In, sLine) && sLine.find(sText) == std::string::npos)
      n++;
    return ELF_GetSrcLocAddr(CSrcLoc(ELF_GetSrcLoc(FuncAddr).FileNo, n + 1));
  }
};

// The cached state names the PC's line (as addr2line) and its function with its range (as nm).
TEST_F(StepTest, ExecStateHoldsTheLineAndFunctionOfThePC) {
  StartAtMain("basic_m3_O0.elf");
  const U64 Main = Nm("main");
  const CDevice::EXEC_STATE& s = pDevice->GetExecState();
  EXPECT_EQ(Addr2Line(Main), s.PCLine);
  EXPECT_EQ(ELF_CalcFileNo("./basic.c"), s.PCFileId);
  EXPECT_EQ(Main, s.PCFuncStart);
  std::istringstream In(TEST_RunTool("arm-none-eabi-nm -S " + sElf));
  std::string sLine, sAddr, sSize, sKind, sSym;
  U64 Size = 0;
  while (std::getline(In, sLine)) {
    std::istringstream Row(sLine);
    if (Row >> sAddr >> sSize >> sKind >> sSym && sSym == "main")
      Size = std::stoull(sSize, nullptr, 16);
  }
  EXPECT_EQ(Main + Size, s.PCFuncEnd);
  EXPECT_NE(0u, s.PCFunc);
  // Listeners of the stop read the same source from any thread; not for another PC.
  CDevice::EXEC_SOURCE Src;
  ASSERT_TRUE(pDevice->GetExecSource(Main, &Src));
  EXPECT_TRUE(Src.HasLoc);
  EXPECT_EQ(s.PCLine, Src.Line);
  EXPECT_EQ(s.PCFileId, Src.FileId);
  EXPECT_EQ(s.PCFunc, Src.Func);
  EXPECT_FALSE(pDevice->GetExecSource(Main + 2, &Src));
  EXPECT_FALSE(pDevice->GetExecSource(~0ULL, &Src));
}

// A step over the call of the assembly function ends on the next line (addr2line); a step
// into it stops at its first instruction (nm); a step out of it ends at the return address.
TEST_F(StepTest, StepsAroundAFunctionWithoutLineInformation) {
  for (const I32 JobType : {JT_STEP_OVER, JT_STEP_INTO}) {
    StartAtMain("stepping_m3_O0.elf");
    ASSERT_TRUE(Step(JT_STEP_OVER)); // to "int x = g_in;"
    ASSERT_TRUE(Step(JT_STEP_OVER)); // to "g_out = asm_triple(x);"
    const U32 CallLine = pDevice->GetExecState().PCLine;
    TakeTexts();
    ASSERT_TRUE(Step(JobType));
    if (JobType == JT_STEP_OVER) {
      EXPECT_EQ(CallLine + 1, pDevice->GetExecState().PCLine);
      EXPECT_EQ(CallLine + 1, Addr2Line(pDevice->GetCurrentPC()));
      continue;
    }
    EXPECT_EQ(Nm("asm_triple"), pDevice->GetCurrentPC());
    const Texts All = TakeTexts();
    EXPECT_NE(All.end(), std::find(All.begin(), All.end(),
                                   "Function was entered that has no source line info"));
    EXPECT_EQ(0u, pDevice->GetExecState().PCLine);
    const U64 Return = TEST_Reg(YELKINSIM_REG_LR) & ~1ULL;
    ASSERT_TRUE(Step(JT_STEP_OUT));
    EXPECT_EQ(Return, pDevice->GetCurrentPC());
  }
}

// Recursion on basic.c, against gdb's next and finish on QEMU: a step over a recursive call
// ends on the next line of the same frame (same PC and SP as gdb), and a step out of the
// deepest level of factorial returns one level only.
TEST_F(StepTest, StepsOverAndOutOfRecursionStayInTheirFrame) {
  struct CASE {
    const char* sFunc; // the recursive function
    const char* sLine; // text of the line the step starts on
    int Hits;          // stops at that line before the step (the depth)
    I32 JobType;       // the step
    const char* sGdb;  // gdb's step
  };
  const CASE aCase[] = {
      {"fib", "return fib(n - 1) + fib(n - 2);", 3, JT_STEP_OVER, "next"},
      {"factorial", "return n <= 1 ? 1 : n * factorial(n - 1);", 4, JT_STEP_OVER, "next"},
      {"factorial", "return n <= 1 ? 1 : n * factorial(n - 1);", 15, JT_STEP_OUT, "finish"},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sFunc) + " " + c.sGdb);
    StartAtMain("basic_m3_O0.elf");
    const U64 Addr = LineAddr(Nm(c.sFunc), c.sLine);
    ASSERT_NE(~0ULL, Addr);
    char acAddr[32];
    snprintf(acAddr, sizeof(acAddr), "0x%llx", (unsigned long long)Addr);
    std::string sWhy;
    const auto aRef = TEST_QemuLines(sElf,
                                     std::string("break *") + acAddr + ";continue;continue " +
                                         std::to_string(c.Hits - 1) + ";delete;" + c.sGdb,
                                     &sWhy);
    if (aRef.empty()) GTEST_SKIP() << sWhy;
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      ASSERT_EQ(0, pDevice->SetBreakpoint(Addr, BP_STATE_ON, BP_TYPE_ANY));
    }
    for (int i = 0; i < c.Hits; i++) {
      const size_t Pos = aRecCalls.size();
      ASSERT_EQ(0, pDevice->ContinueAsync(GO_USER));
      ASSERT_EQ(HaltDone(Addr, HALT_REASON_BP), WaitCall("R:HaltDone", Pos));
    }
    ASSERT_EQ(aRef[2].SP, TEST_Reg(YELKINSIM_REG_SP)); // the same frame as gdb's
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      ASSERT_EQ(0, pDevice->ClearBreakpoint(Addr));
    }
    ASSERT_TRUE(Step(c.JobType));
    EXPECT_EQ(aRef.back().PC, pDevice->GetCurrentPC());
    EXPECT_EQ(aRef.back().SP, TEST_Reg(YELKINSIM_REG_SP));
    EXPECT_EQ(aRef.back().Line, pDevice->GetExecState().PCLine);
    UnloadCore();
    LoadCore();
  }
}

} // namespace
