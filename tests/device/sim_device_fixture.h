// A device on the simulated probe: device lines reach the listeners, the simulated board runs
// unthrottled, and the probe starts closed.
#pragma once

#include <string>
#include <vector>

#include "device_fixture.h"

class SimProbeTest : public DeviceTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a job through the queue and waits for its completion; whether it was done (for a
  // connection of mode 3, whether it connected).
  bool RunConnectJob(I32 Mode);
  bool RunJob(DEVICE_JOB* pJob);
  // Waits for the first completion of that type recorded from aRecCalls[Pos] on (earlier
  // jobs complete first), then its Done or Failed; whether it was done.
  bool WaitForJob(I32 JobType, size_t Pos);
  // Sets the device name through its field, as the GUI does, leaving the index alone.
  void SetDeviceNameField(const char* sName);
  // Whether a log or status text containing sPart reached the listener.
  bool HasText(const std::string& sPart) const;

  CRecListener* pRec = nullptr;
  std::vector<std::string> aRecCalls;

private:
  std::unique_ptr<CRecListener> _pRec;
};
