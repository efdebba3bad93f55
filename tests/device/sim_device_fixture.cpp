// The simulated-probe device fixture.
#include "sim_device_fixture.h"

#include "core/hostif.h"
#include "core/util.h"

void SimProbeTest::SetUp() {
  DeviceTest::SetUp();
  CMD_LINE_PARAS Paras;
  Paras.bDebug = true; // device debug lines and warnings have a sink
  APP_SetCmdLine(Paras);
  YELKINARM_Close();
  char acErr[256];
  ASSERT_EQ(0, YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr))) << acErr;
  _pRec = std::make_unique<CRecListener>("R", &aRecCalls);
  pRec = _pRec.get();
}

void SimProbeTest::TearDown() {
  DeviceTest::TearDown();
  _pRec.reset();
  APP_SetCmdLine(CMD_LINE_PARAS());
  YELKINARM_Close();
}

bool SimProbeTest::RunJob(DEVICE_JOB* pJob) {
  const I32 Type = pJob->JobType;
  const size_t Pos = aRecCalls.size();
  if (pDevice->ScheduleJob(pJob, CDeviceQueue::PRIO_DEFAULT) != 0) return false;
  return WaitForJob(Type, Pos);
}

bool SimProbeTest::WaitForJob(I32 JobType, size_t Pos) {
  const std::string Done = std::string("R:") + CDevice::GetJobTypeName(JobType) + " ";
  // The completion of that type (earlier jobs complete first), then its Done or Failed.
  const bool Completed = PumpUntil([&] {
    for (; Pos < aRecCalls.size(); Pos++) {
      if (aRecCalls[Pos].compare(0, Done.size(), Done) == 0) return true;
    }
    return false;
  });
  if (!Completed) return false;
  Pump(20);
  return aRecCalls[Pos] == Done + "0";
}

// A connection of mode 3 is not reported to the listeners: its outcome is the connection.
bool SimProbeTest::RunConnectJob(I32 Mode) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_CONNECT;
  Job.Para0 = (U64)(I64)Mode;
  if (Mode != CDevice::CONNECT_SIMPLE) return RunJob(&Job);
  if (pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT) != 0) return false;
  pDevice->WaitForJobCompletionOrTO(JT_CONNECT, true, 20000);
  Pump(20);
  return pDevice->IsConnected();
}

void SimProbeTest::SetDeviceNameField(const char* sName) {
  UTIL_StrCopy((char*)pDevice->GetConfigParamPtr(DCP_DEVICE_NAME), sName, DEVCONFIG_NAME_SIZE);
}

bool SimProbeTest::HasText(const std::string& sPart) const {
  for (const std::string& s : pRec->aTexts) {
    if (s.find(sPart) != std::string::npos) return true;
  }
  return false;
}
