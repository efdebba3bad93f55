// The script commands with the device layer on the simulated target: the job waits after
// the slots have scheduled their jobs, and the memory guard.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../device/device_fixture.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/hostif.h"
#include "core/util.h"
#include "device/CDeviceQueue.h"
#include "device/CDevice_priv.h"
#include "device/devconfig.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "script/action.h"
#include "script/action_table.h"
#include "yapi_fixture.h"

namespace {

const I64 INT_FAIL = 0xFFFFFFFF; // an int -1 as the script reads it

class YapiDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    APP_SetGuiThread();
    DEVSESSION_SetAppExiting(false);
    YELKINARM_Close();
    char acErr[256];
    ASSERT_EQ(0, YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr))) << acErr;
    pMain = std::make_unique<CHeadlessListener>();
    pDevice = CDevice::GetInstance();
    ASSERT_TRUE(PumpUntil([this] { return pDevice->IsStarted(); }));
    Core::Info.CodeAddrSize = 4;
  }
  void TearDown() override {
    CDevice::DestroyInstance();
    pMain.reset();
    Core::Info.CodeAddrSize = 0;
    DEVSESSION_SetStartupComplete(0);
    DEVSESSION_SetAppExiting(false);
    YELKINARM_Close();
  }

  bool PumpUntil(const std::function<bool()>& Done) {
    QElapsedTimer Timer;
    Timer.start();
    while (!Done() && !Timer.hasExpired(20000))
      QCoreApplication::processEvents();
    return Done();
  }

  // Queues a job while the device lock is held, so it runs only after the slot returned.
  void ScheduleHeld(I32 JobType) {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    DEVICE_JOB Job{};
    Job.JobType = JobType;
    ASSERT_EQ(pDevice->ScheduleJob(&Job, CDeviceQueue::PRIO_DEFAULT), 0);
  }

  // Connects through Exec.Connect, whose slot schedules the connection as the main window's
  // does; the probe runs SimBMA=Bma right after it is opened.
  void ConnectThroughExecConnect(int Bma) {
    UTIL_StrCopy((char*)pDevice->GetConfigParamPtr(DCP_DEVICE_NAME), "SIM-M3-256K",
                 DEVCONFIG_NAME_SIZE);
    pDevice->AddCmdUponYelkinOpen({QStringLiteral("SimBMA=%1").arg(Bma), 0, 1});
    Host.OnRun = [this](int Id) {
      if (Id == ACTION_ID("Exec.Connect")) {
        ASSERT_EQ(pDevice->ConnectAsync(CM_ATTACH), 0);
      }
    };
    EXPECT_EQ(Host.Run("Exec.Connect()"), 0);
    Host.OnRun = nullptr;
    ASSERT_TRUE(pDevice->IsConnected());
    // The connection's job event reaches the listeners at the next turns of the event loop.
    EXPECT_TRUE(PumpUntil([this] { return HasCall("A:JT_CONNECT"); }));
    EXPECT_EQ(pDevice->GetBMACapability(), Bma);
  }

  bool HasCall(const std::string& sPrefix) const {
    return std::any_of(aCalls.begin(), aCalls.end(),
                       [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; });
  }

  CCommandHost Host; // also the application object
  CDevice* pDevice = nullptr;
  std::unique_ptr<CHeadlessListener> pMain;
  std::vector<std::string> aCalls;
  CRecListener A{"A", &aCalls};
};

} // namespace

// Project.SetQBX waits for the start job when switched on and for the stop job when switched
// off: the job's completion has reached the listeners when the command returns. A failing
// command waits for nothing.
TEST_F(YapiDeviceTest, SetQBXWaitsForTheStartOrStopJob) {
  Host.OnRun = [this](int Id) {
    if (Id == ACTION_ID("Project.SetQBX"))
      ScheduleHeld(Host.aRuns.back().Args[0] != "0" ? JT_START_QBX : JT_STOP_QBX);
  };
  EXPECT_EQ(Host.Run("Project.SetQBX(1)"), 0);
  EXPECT_TRUE(HasCall("A:JT_START_QBX"));
  EXPECT_FALSE(HasCall("A:JT_STOP_QBX"));
  EXPECT_EQ(Host.Run("Project.SetQBX(0)"), 0);
  EXPECT_TRUE(HasCall("A:JT_STOP_QBX"));

  aCalls.clear();
  Host.Results[144] = -1;
  EXPECT_EQ(Host.Run("Project.SetQBX(1)"), INT_FAIL);
  EXPECT_FALSE(HasCall("A:JT_START_QBX"));
  EXPECT_TRUE(PumpUntil([this] { return HasCall("A:JT_START_QBX"); }));
}

// Exec.Reset returns once the reset job's completion reached the listeners and the target is
// halted (or no longer connected): the job itself resets and halts the target.
TEST_F(YapiDeviceTest, ExecResetWaitsForTheResetJobAndTheHalt) {
  ConnectThroughExecConnect(1);
  Host.OnRun = [this](int Id) {
    if (Id == ACTION_ID("Exec.Reset")) ScheduleHeld(JT_RESET);
  };
  EXPECT_EQ(Host.Run("Exec.Reset()"), 0);
  EXPECT_TRUE(HasCall("A:JT_RESET 0"));
  EXPECT_TRUE(HasCall("A:ResetDone 0"));
  EXPECT_TRUE(pDevice->IsHaltReported());
  EXPECT_FALSE(pDevice->IsRunning());
}

// Debug.Start and Debug.Connect return the start-up wait's result: 0 once the session's
// start-up completed, -1 when the application exits first; a failed action is returned as
// it is, without a wait.
TEST_F(YapiDeviceTest, DebugStartReturnsTheStartupWaitsResult) {
  ConnectThroughExecConnect(1);
  DEVSESSION_SetStartupComplete(0);
  Host.OnRun = [](int) { QTimer::singleShot(20, [] { DEVSESSION_SetStartupComplete(1); }); };
  EXPECT_EQ(Host.Run("Debug.Start()"), 0);
  DEVSESSION_SetStartupComplete(0);
  Host.OnRun = [](int) { QTimer::singleShot(20, [] { DEVSESSION_SetAppExiting(true); }); };
  EXPECT_EQ(Host.Run("Debug.Connect()"), -1);
  DEVSESSION_SetAppExiting(false);
  Host.OnRun = nullptr;
  Host.Results[39] = -2;
  EXPECT_EQ(Host.Run("Debug.Start()"), -2);
}

// While the target runs without background memory access, memory commands are refused
// before their actions run; the register commands still run theirs. With background access
// they run.
TEST_F(YapiDeviceTest, MemoryCommandsNeedAHaltedTargetOrBackgroundAccess) {
  ConnectThroughExecConnect(0);
  // The halt handling reports the stop it finds after the connection first.
  ASSERT_TRUE(PumpUntil([this] { return pDevice->IsHaltReported(); }));
  DEVICE_PEEK::IsHaltReported(pDevice).store(false); // the target runs
  Host.aRuns.clear();
  Host.aLog.clear();
  for (const char* sCall :
       {"Target.ReadU32(0x20000000)", "Target.WriteU16(0x20000000, 1)",
        "Target.FillMemory(0x20000000, 16, 0)", "Target.SaveMemory(\"m.bin\", 0x20000000, 16)",
        "Target.LoadMemory(\"m.bin\", 0x20000000)"}) {
    EXPECT_EQ(Host.Run(sCall), INT_FAIL) << sCall;
  }
  EXPECT_TRUE(Host.aRuns.empty());
  ASSERT_FALSE(Host.aLog.empty());
  EXPECT_EQ(Host.aLog.back(), "Invalid command usage: cannot access target memory: target not "
                              "halted and background memory access not supported");
  Host.Results[218] = 0x1234;
  EXPECT_EQ(Host.Run("Target.GetReg(\"R0\")"), 0x1234);
  EXPECT_EQ(Host.Run("Target.SetReg(\"R0\", 5)"), 0);
  ASSERT_EQ(Host.aRuns.size(), 2u);
  EXPECT_EQ(Host.aRuns[1].Args, (QStringList{"R0", "0x5", "false"}));

  DEVICE_PEEK::BMACapability(pDevice).store(1);
  Host.aRuns.clear();
  Host.Results[224] = 4;
  Host.ResultData[224] = QByteArray("\x78\x56\x34\x12", 4);
  EXPECT_EQ(Host.Run("Target.ReadU32(0x20000000)"), 0x12345678);
  EXPECT_EQ(Host.OnlyRunArgs(224), (QStringList{"0x20000000", "false"}));
}

// The item reads: address text of the core's width, the value zero-extended, all ones of
// the width when the whole item was not read (the destination stays untouched).
TEST_F(YapiDeviceTest, TargetReadsAndWrites) {
  Host.Results[225] = 1;
  Host.ResultData[225] = QByteArray("\x34\x12", 2);
  EXPECT_EQ(Host.Run("Target.ReadU16(0x20000000)"), 0xFFFF);
  Host.Results[225] = 2;
  EXPECT_EQ(Host.Run("Target.ReadU16(0x20000000)"), 0x1234);
  Host.Results[223] = -1;
  EXPECT_EQ(Host.Run("Target.ReadU64(0x20000000)"), -1);
  Core::Info.CodeAddrSize = 8;
  Host.Results[226] = 1;
  Host.ResultData[226] = QByteArray("\xAB", 1);
  EXPECT_EQ(Host.Run("Target.ReadU8(0x20000000)"), 0xAB);
  EXPECT_EQ(Host.aRuns.back().Args, (QStringList{"0x0000000020000000", "false"}));
  EXPECT_EQ(Host.Run("Target.WriteU8(0x20000000, -1)"), 0);
  EXPECT_EQ(Host.aRuns.back().Args, (QStringList{"0x0000000020000000", "0xFF", "false"}));
  EXPECT_EQ(Host.Run("Target.WriteU32(0x20000000, -2)"), 0);
  EXPECT_EQ(Host.aRuns.back().Args, (QStringList{"0x0000000020000000", "0xFFFFFFFE", "false"}));
  Core::Info.CodeAddrSize = 4;
  const size_t NumRuns = Host.aRuns.size();
  EXPECT_EQ(Host.Run("Target.ReadU32(0x100000000)"), 0xFFFFFFFF);
  EXPECT_EQ(Host.aRuns.size(), NumRuns);
}
