// A device connected to the simulated SIM-M3-256K with the Cortex-M core plug-in loaded by
// path, as a debug session has it once started; the probe library's own functions serve the
// tests to load firmware and run the board until run control exists.
#pragma once

#include <string>
#include <vector>

#include "sim_device_fixture.h"
#include "tests/platform/probe/probe_test_util.h"

class CoreDeviceTest : public SimProbeTest {
protected:
  // The simulated device and its core, as a derived fixture's constructor may choose them.
  const char* sDeviceName = "SIM-M3-256K";
  I32 CoreId = 0x03000030;

  void SetUp() override;
  void TearDown() override;

  // Loads a firmware file through the probe's download bracket; the core stands at reset.
  TEST_ELF LoadFirmware(const std::string& sName);
  // Resumes the board with the probe's GoEx and waits until it halts.
  bool RunToHalt();
  // Device log and status texts that reached the listener, after pumping events.
  std::vector<std::string> TakeTexts();
  // Runs a probe text command; fails the test when refused.
  void ProbeCmd(const char* sCmd);
  // Unwinds the halted target's call stack frame by frame, as the call stack window has it
  // done; whether the unwind completed in time.
  bool UnwindCallStack(int TimeoutMs = 10000);
};
