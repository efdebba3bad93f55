// A debug session of the main window on the simulated board: the board unthrottled and chosen
// as the device with the ARM core plug-in loaded, and a session started attached and halted on
// a branch to itself in RAM.
#pragma once

#include <QTest>
#include <cstring>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/probeif.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/platform/probe/probe_test_util.h"

// The simulated board unthrottled, with the probe settings given, as the device; the ARM core
// plug-in loaded. The core id through pCoreId (may be null).
inline bool TEST_PrepareSimBoard(CMainWindow* pMain, const char* sDevice,
                                 const char* sProbeCmd = nullptr, int* pCoreId = nullptr) {
  // Without the windows of a first run's layout, which would read the target at every halt.
  pMain->HideAllWindows();
  char acErr[256];
  YELKINARM_Close();
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return false;
  if (sProbeCmd != nullptr && YELKINARM_ExecCommand(sProbeCmd, acErr, sizeof(acErr)) != 0)
    return false;
  CDevice* pDevice = CDevice::GetInstance();
  strcpy((char*)pDevice->GetConfigParamPtr(DCP_DEVICE_NAME), sDevice);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  U64 CoreId = 0;
  if (pDevice->GetDeviceInfo(sDevice, &CoreId) != 0) return false;
  if (pCoreId != nullptr) *pCoreId = (int)CoreId;
  const int r = pMain->LoadCorePlugin((int)CoreId, false);
  return r == Core::SELECT_LOADED || r == Core::SELECT_RECONFIGURED;
}

// A session in CM_ATTACH_HALT started by Debug.Start on a prepared board, halted on a branch to
// itself at RamCode.
inline bool TEST_StartHaltedSession(CMainWindow* pMain, U32 RamCode) {
  CDevice* pDevice = CDevice::GetInstance();
  if (!TEST_RunCommandSlot(pMain, "Debug.SetConnectMode", {"CM_ATTACH_HALT"}).isEmpty())
    return false;
  if (!TEST_RunCommandSlot(pMain, "Debug.Start", {}).isEmpty()) return false;
  if (!QTest::qWaitFor([&] { return pDevice->IsConnected() && pDevice->IsHalted(); }, 20000))
    return false;
  if (!QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 1; }, 20000))
    return false;
  if (YELKINARM_WriteU16(RamCode, TEST_ThumbBranchToSelf()) != 0) return false;
  return TEST_RunCommandSlot(pMain, "Debug.SetNextPC", {QString::number(RamCode, 16)}).isEmpty() &&
         QTest::qWaitFor([&] { return pDevice->GetCurrentPC() == RamCode; }, 20000);
}
