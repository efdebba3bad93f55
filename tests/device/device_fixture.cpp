// The device test fixture.
#include "device_fixture.h"

#include <mutex>
#include <thread>

#include "core/hostif.h"
#include "core/util.h"
#include "tests/support/test_app.h"

namespace {

// Sets up and tears down the device around each test, and dispatches Qt events while a test waits.
// Qt runs the message handler on whichever thread logs, so a mutex guards the shared list that
// CountMessages searches.
std::mutex _MsgMutex;
std::vector<std::string> _aMessages;

void _OnQtMessage(QtMsgType, const QMessageLogContext&, const QString& Text) {
  std::lock_guard<std::mutex> Lock(_MsgMutex);
  _aMessages.push_back(Text.toStdString());
}

} // namespace

void CRecListener::OnDeviceJobProcessed(DEVICE_JOB* pJob) {
  _Add(CDevice::GetJobTypeName(pJob->JobType), pJob->Status);
  CDeviceEventListener::OnDeviceJobProcessed(pJob);
}

// -1000 marks an absent argument, so a real -1000 is left out too; name "R", "HaltDone", 4096 and
// 1 give "R:HaltDone 4096 1".
void CRecListener::_Add(const char* sOp, I64 a, I64 b) {
  std::string s = _sName + ":" + sOp;
  if (a != -1000) s += " " + std::to_string(a);
  if (b != -1000) s += " " + std::to_string(b);
  _paCalls->push_back(s);
}

void DeviceTest::SetUp() {
  TEST_App("device_test", TEST_APP_CORE);
  APP_SetGuiThread();
  {
    std::lock_guard<std::mutex> Lock(_MsgMutex);
    _aMessages.clear();
  }
  qInstallMessageHandler(&_OnQtMessage);
  pMain = std::make_unique<CHeadlessListener>();
  pDevice = CDevice::GetInstance();
  ASSERT_TRUE(PumpUntil([this] { return pDevice->IsStarted(); }));
}

void DeviceTest::TearDown() {
  CDevice::DestroyInstance();
  pMain.reset();
  qInstallMessageHandler(nullptr);
}

bool DeviceTest::PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const U32 Start = OSUTIL_GetTime();
  while (!Done()) {
    // Unsigned subtraction survives a timer wrap: from 0xFFFFFFF0 to 0x10 gives 32. Done() is
    // asked once more, as it may have turned true since the loop's check.
    if (OSUTIL_GetTime() - Start > (U32)TimeoutMs) return Done();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void DeviceTest::Pump(int Ms) {
  // The condition never holds, so this runs until the time-out.
  PumpUntil([] { return false; }, Ms);
}

int DeviceTest::CountMessages(const std::string& sText) const {
  std::lock_guard<std::mutex> Lock(_MsgMutex);
  int n = 0;
  for (const std::string& s : _aMessages)
    n += (s == sText) ? 1 : 0;
  return n;
}

void DEVFIX_OpenConnectedSimProbe() {
  char acErr[256];
  // A failed ASSERT returns from this helper only; its caller carries on unless it checks for
  // fatal failures.
  YELKINARM_Close();
  ASSERT_EQ(0, YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr))) << acErr;
  ASSERT_EQ(0, YELKINARM_ExecCommand("device=SIM-M3-256K", acErr, sizeof(acErr))) << acErr;
  ASSERT_EQ(nullptr, YELKINARM_Open());
  ASSERT_EQ(0, YELKINARM_Connect());
}
