// The listener list and the dispatch of completions to the typed operations.
#include "device/CDeviceEventListener.h"

#include "core/sysvar.h"
#include "device/devsession.h"
#include "device/targettogui.h"
#include "device_fixture.h"

namespace {

using ListenerTest = DeviceTest;

// Posting only queues an event; the listeners run while PumpUntil pumps, which is why the calls
// are checked after a wait and not straight after the post.
TEST_F(ListenerTest, ListenersAreCalledInRegistrationOrderAndDestroyedOnesGetNothing) {
  auto pA = std::make_unique<CRecListener>("A", &aCalls);
  auto pB = std::make_unique<CRecListener>("B", &aCalls);
  auto pC = std::make_unique<CRecListener>("C", &aCalls);
  TargetToGUI_PostEndProgress();
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 3; }));
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:EndProgress", "B:EndProgress", "C:EndProgress"}));

  // B goes before the post and D joins before it, while E joins after the post and is gone before
  // delivery. Only A, C and D may report the 7, with D last as the newest.
  pB.reset();
  auto pD = std::make_unique<CRecListener>("D", &aCalls);
  aCalls.clear();
  TargetToGUI_PostProgressValue(7);
  auto pE = std::make_unique<CRecListener>("E", &aCalls);
  pE.reset(); // destroyed with the event pending
  ASSERT_TRUE(PumpUntil([this] { return aCalls.size() == 3; }));
  // The wait ends at the third call, so this extra pumping gives a stray fourth one time to show
  // up before the comparison.
  Pump(20);
  EXPECT_EQ(aCalls, (std::vector<std::string>{"A:ProgressValue 7", "C:ProgressValue 7",
                                              "D:ProgressValue 7"}));
  EXPECT_FALSE(CDeviceEventListener::IsRegistered(nullptr));
}

// Typed calls of a record delivered straight to one listener.
class CTypedListener : public CDeviceEventListener {
public:
  // Calls are appended as they arrive, so comparing the whole vector checks their order as well as
  // their arguments. Numbers are recorded in decimal.
  std::vector<std::string> a;
  void OnDeviceStepOverFailed(U64 PC) override {
    a.push_back("StepOverFailed " + std::to_string(PC));
  }
  void OnDeviceStepped(U64 PC) override { a.push_back("Stepped " + std::to_string(PC)); }
  void OnDeviceResetBPsDone() override { a.push_back("ResetBPsDone"); }
  void OnDeviceBPStateChanged() override { a.push_back("BPStateChanged"); }
  void OnDeviceSetBPDone(U64 Addr) override { a.push_back("SetBPDone " + std::to_string(Addr)); }
  void OnDeviceSetConfigParamStrDone(I32 Id, const char* s) override {
    a.push_back("ParamStr " + std::to_string(Id) + " " + s);
  }
  void OnDeviceSetConfigParamFailed(I32 Id, I64 v) override {
    a.push_back("ParamFailed " + std::to_string(Id) + " " + std::to_string(v));
  }
  void OnDeviceWriteAccess(bool IsReg) override { a.push_back(IsReg ? "WriteReg" : "WriteMem"); }
  void OnDeviceWriteRegsDone(U32 Cnt, U32*, U64*) override {
    a.push_back("WriteRegsDone " + std::to_string(Cnt));
  }
  void OnDeviceHaltDone(U64 PC, I32 Reason) override {
    a.push_back("HaltDone " + std::to_string(PC) + " " + std::to_string(Reason));
  }
};

struct TYPED_CASE {
  I32 JobType;
  I32 Status;
  U64 Para0;
  U64 Para1;
  U64 Result;
  const char* sDyn0; // dynamic parameter 0, null when none
  // Calls in the expected order; an empty list means that no handler overridden above may run.
  std::vector<std::string> aExpected;
};

TEST(ListenerDispatch, JobRecordsBecomeTypedCallsAndNotices) {
  // The step row takes its PC from Result (0x200 is 512) and reports the failure before the step.
  // The failed parameter row expects 5 from 0xFFFFFFFF00000005, so just the low 32 bits of Para1
  // count.
  const TYPED_CASE aCase[] = {
      {JT_STEP_OVER, 1, 0, 0, 0x200, nullptr, {"StepOverFailed 512", "Stepped 512"}},
      {JT_RESET_BPS, 0, 0, 0, 0, nullptr, {"ResetBPsDone"}},
      {JT_SET_BP, 0, 0x100, 0, 0, nullptr, {"SetBPDone 256", "BPStateChanged"}},
      {JT_SET_CONFIG_PARAM, 0, 16, 0, 0, "on", {"ParamStr 16 on"}},
      {JT_SET_CONFIG_PARAM, 1, 16, 0xFFFFFFFF00000005ull, 0, nullptr, {"ParamFailed 16 5"}},
      {JT_FLUSH_QBX, 0, 0, 0, 0, nullptr, {}},
  };
  for (const TYPED_CASE& c : aCase) {
    CTypedListener L;
    DEVICE_JOB Job = {};
    Job.JobType = c.JobType;
    Job.Status = c.Status;
    Job.Para0 = c.Para0;
    Job.Para1 = c.Para1;
    Job.Result = c.Result;
    // The record borrows the table's string literal, which must not be freed, so its size entry
    // stays 0.
    Job.apDynPara[0] = (void*)c.sDyn0;
    L.OnDeviceJobProcessed(&Job);
    EXPECT_EQ(L.a, c.aExpected) << CDevice::GetJobTypeName(c.JobType);
  }
}

TEST(ListenerDispatch, RegisterWriteOfThePCReportsAHaltOnceStartedUp) {
  DEVSESSION_SetPCRegIndexFunc([]() -> I32 { return 15; });
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  // Index 15 matches the PC index set above, so its value 0x8000 comes back as the halt address
  // 32768.
  U32 aIdx[] = {15, 13};
  U64 aVal[] = {0x8000, 0x2000};
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_REGS;
  Job.Para0 = 2;
  Job.apDynPara[0] = aIdx;
  Job.apDynPara[1] = aVal;
  CTypedListener L;
  L.OnDeviceJobProcessed(&Job);
  EXPECT_EQ(L.a, (std::vector<std::string>{"WriteReg", "WriteRegsDone 2", "HaltDone 32768 10"}));
  // With the variable back at 0 and the PC function removed, the same record yields only the
  // completion. This also keeps both global settings from reaching later tests.
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  DEVSESSION_SetPCRegIndexFunc(nullptr);
  CTypedListener M;
  M.OnDeviceJobProcessed(&Job);
  EXPECT_EQ(M.a, (std::vector<std::string>{"WriteRegsDone 2"}));
}

} // namespace
