// The stream test fixture.
#include "stream_fixture.h"

// The explicit length keeps zero bytes in the text; an empty or failed read adds nothing.
void CStreamListener::OnDeviceReadQBXDone(U32, U32, I32 NumRead, U8* paData) {
  if (NumRead > 0) QBXText.append((const char*)paData, (size_t)NumRead);
}

void CStreamListener::OnDeviceWriteQBXFailed(U32, U32, U64 NumWritten, U8*) {
  aWriteFailed.push_back(NumWritten);
}

void CStreamListener::OnDeviceReadHSSDone(U32, I32 NumRead, U8* paData) {
  if (NumRead > 0) HSSBytes.insert(HSSBytes.end(), paData, paData + NumRead);
}

// NumSamples is kept even when the read fails or brings nothing, so aPowerReads can be longer than
// the successful reads.
void CStreamListener::OnDeviceReadPowerTraceDone(U32 NumSamples, I32 NumRead, U64* paSamples) {
  aPowerReads.push_back(NumSamples);
  if (NumRead > 0) aPower.insert(aPower.end(), paSamples, paSamples + NumRead);
}

void CStreamListener::Clear() {
  QBXText.clear();
  aWriteFailed.clear();
  HSSBytes.clear();
  aPower.clear();
  aPowerReads.clear();
  PowerFreq = 0;
}

// A refused command is a fatal failure, so gtest skips the test body.
void StreamTest::SetUp() {
  SimProbeTest::SetUp();
  SetDeviceNameField("SIM-M3-256K");
  char acErr[256];
  ASSERT_EQ(YELKINARM_ExecCommand("SimBMA=1", acErr, sizeof(acErr)), 0) << acErr;
}

void StreamTest::TearDown() {
  SimProbeTest::TearDown();
}

// The breakpoint at main is cleared once hit, so later runs don't stop there. The checks are not
// fatal: after a failure the test goes on with the returned Elf.
TEST_ELF StreamTest::StartProgram(const char* sFirmware) {
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath(sFirmware));
  EXPECT_TRUE(RunConnectJob(CM_ATTACH));
  TEST_Load(Elf);
  const int Bp = YELKIN_SetBPEx_64(TEST_Sym(Elf, "main"), YELKINARM_BP_TYPE_ANY);
  EXPECT_GT(Bp, 0);
  EXPECT_TRUE(TEST_RunAndWait());
  YELKINARM_ClrBPEx((U32)Bp);
  return Elf;
}

bool StreamTest::RunSimpleJob(I32 JobType) {
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  return RunJob(&Job);
}

// Pos is taken before scheduling, so a completion that arrives before the wait begins still counts
// and an earlier one of the same type doesn't. A nonzero front end result returns false without
// waiting.
bool StreamTest::RunAsync(I32 JobType, I32 (CDevice::*pfFrontEnd)()) {
  const size_t Pos = aRecCalls.size();
  return (pDevice->*pfFrontEnd)() == 0 && WaitForJob(JobType, Pos);
}
