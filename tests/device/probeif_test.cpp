// The probe function table, the recorder in front of it and the refused-call message.
#include "device/probeif.h"

#include <gtest/gtest.h>

#include "probe_recorder.h"
#include "test_queue.h"

namespace {

TEST(ProbeTable, LibraryOffersEveryEntry) {
  const PROBE_API* pLib = PROBE_GetLibraryAPI();
  // Holds only while no other table is installed, so a test that installs one has to put the
  // library's back.
  EXPECT_EQ(PROBE_GetAPI(), pLib);
#define PROBE_EXPECT_PRESENT(Ret, Name, Params, Args) EXPECT_NE(pLib->Name, nullptr) << #Name;
  PROBE_FUNC_LIST(PROBE_EXPECT_PRESENT)
  PROBE_QBX_HSS_FUNC_LIST(PROBE_EXPECT_PRESENT)
  PROBE_TRACE_FUNC_LIST(PROBE_EXPECT_PRESENT)
  PROBE_POWER_FUNC_LIST(PROBE_EXPECT_PRESENT)
  PROBE_NOTIFY_FUNC_LIST(PROBE_EXPECT_PRESENT)
#undef PROBE_EXPECT_PRESENT
  EXPECT_EQ(YELKIN_CALL(YELKINARM_GetDLLVersion), YELKIN_DLL_VERSION);
}

// A call through a missing entry fails like a refused call.
TEST(ProbeTable, MissingEntryIsRefused) {
  // Entries are cleared in a copy, which leaves the library's table whole for the final comparison
  // and for other tests.
  PROBE_API Missing = *PROBE_GetLibraryAPI();
  Missing.YELKIN_HSS_Stop = nullptr;
  PROBE_SetAPI(&Missing);
  EXPECT_FALSE(YELKIN_HAS(YELKIN_HSS_Stop));
  EXPECT_EQ(YELKIN_CALL(YELKIN_HSS_Stop), YELKIN_ERR_FAILED);
  PROBE_API Api = *PROBE_GetLibraryAPI();
  Api.YELKINARM_Close = nullptr;
  Api.YELKIN_GetpFunc = nullptr;
  PROBE_SetAPI(&Api);
  // There is no result to compare; the check is that the call returns at all.
  YELKIN_CALL(YELKINARM_Close);
  // An entry that returns a pointer fails with null instead of an error code.
  EXPECT_EQ(YELKIN_CALL(YELKIN_GetpFunc, YELKIN_FUNC_ID_BMA), nullptr);
  // Null selects the library's table again, before the local tables go out of scope.
  PROBE_SetAPI(nullptr);
  EXPECT_EQ(PROBE_GetAPI(), PROBE_GetLibraryAPI());
}

int _HaltRefused() {
  return YELKIN_ERR_NOT_CONNECTED;
}

TEST(ProbeRecorder, RecordsNameAndArgumentsInOrder) {
  PROBE_API Inner = *PROBE_GetLibraryAPI();
  // Seeing this particular code come back shows that the recorder passes on the inner table's
  // result.
  Inner.YELKINARM_Halt = &_HaltRefused;
  Inner.YELKIN_HSS_Stop = nullptr; // a missing entry stays missing behind the recorder
  CProbeRecorder Recorder(Inner);
  EXPECT_EQ(YELKIN_CALL(YELKINARM_GetDLLVersion), YELKIN_DLL_VERSION);
  EXPECT_EQ(YELKIN_CALL(YELKINARM_Halt), YELKIN_ERR_NOT_CONNECTED);
  U8 aData[4];
  // Only the recorded text matters here, so the result is ignored. The entry's parameter types
  // decide the format: the size 4 becomes 0x4, while the signed -1 below stays decimal.
  YELKIN_CALL(YELKIN_ReadMemZonedEx_64, 0x20000000ull, 4u, aData, 1u, "AHB-AP");
  YELKIN_CALL(YELKINARM_DEVICE_GetInfo, -1, nullptr);
  // Missing from the expected list, because a null entry has no wrapper that could note the call.
  EXPECT_EQ(YELKIN_CALL(YELKIN_HSS_Stop), YELKIN_ERR_FAILED);
  EXPECT_FALSE(YELKIN_HAS(YELKIN_HSS_Stop));
  EXPECT_EQ(Recorder.Calls(), (std::vector<std::string>{
                                  "YELKINARM_GetDLLVersion()",
                                  "YELKINARM_Halt()",
                                  "YELKIN_ReadMemZonedEx_64(0x20000000, 0x4, ptr, 0x1, \"AHB-AP\")",
                                  "YELKINARM_DEVICE_GetInfo(-1, null)",
                              }));
}

using ProbeFailureTest = QueueTest;

TEST_F(ProbeFailureTest, RefusedCallMessage) {
  EXPECT_EQ(Queue->LogApiCallFailed("Reset"), -1);
  // The second argument changes the flags of the log line, 0x1044 instead of 0x101A, but neither
  // the text nor the result.
  EXPECT_EQ(Queue->LogApiCallFailed("SetBreakpoint", true), -1);
  std::vector<LOG_LINE> aLog = Queue->TakeLog();
  ASSERT_EQ(aLog.size(), 2u);
  EXPECT_EQ(aLog[0].Text, "Reset: YELKIN API call failed");
  EXPECT_EQ(aLog[0].Flags, 0x101Au);
  EXPECT_EQ(aLog[1].Text, "SetBreakpoint: YELKIN API call failed");
  EXPECT_EQ(aLog[1].Flags, 0x1044u);
}

} // namespace
