// A device connected by its connect job to SIM-M3-256K, with a firmware program loaded and
// run to main, and a listener that keeps the data of the stream jobs. Until run control
// exists, the tests run the board with the probe's own GoEx.
#pragma once

#include <string>
#include <vector>

#include "sim_device_fixture.h"
#include "tests/platform/probe/probe_test_util.h"

// Keeps what the stream jobs deliver, in order.
class CStreamListener : public CDeviceEventListener {
public:
  void OnDeviceReadQBXDone(U32, U32, I32 NumRead, U8* paData) override;
  void OnDeviceWriteQBXFailed(U32, U32, U64 NumWritten, U8*) override;
  void OnDeviceReadHSSDone(U32, I32 NumRead, U8* paData) override;
  void OnDeviceReadPowerTraceDone(U32 NumSamples, I32 NumRead, U64* paSamples) override;
  void OnDeviceStartPowerTraceDone(U32, U32 Freq, U32, U32) override { PowerFreq = Freq; }
  void Clear();

  std::string QBXText;           // bytes of the terminal reads
  std::vector<U64> aWriteFailed; // NumWritten of failed terminal writes
  std::vector<U8> HSSBytes;      // bytes of the sampling reads
  std::vector<U64> aPower;       // power samples
  std::vector<U32> aPowerReads;  // NumSamples asked by each power read
  U32 PowerFreq = 0;             // frequency of the last power trace start
};

class StreamTest : public SimProbeTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Connects through the connect job, loads the firmware and runs it to main.
  TEST_ELF StartProgram(const char* sFirmware);
  // A job of a type without parameters; whether it was done.
  bool RunSimpleJob(I32 JobType);
  // Schedules with the front end, then waits for the completion of that type; whether it
  // was done.
  bool RunAsync(I32 JobType, I32 (CDevice::*pfFrontEnd)());
  // Runs an operation on the test thread under the device lock, as a job would.
  template <typename F> auto Locked(F f) {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    return f();
  }

  CStreamListener Data;
};
