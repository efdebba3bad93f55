// A main-window session on the simulated board stopped at an address of a firmware program, as
// the plug-in session tests start it.
#pragma once

#include <QDir>
#include <QTest>
#include <mutex>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/targettogui.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

// A session of the main window on the simulated board: attached, the firmware programmed and
// stopped at Addr, the CPU's registers described by the file given (none when empty).
inline bool TEST_StartAndRunTo(CMainWindow* pMain, const char* sElf, U64 Addr,
                               const QString& CpuRegisterFile) {
  CDevice* pDevice = CDevice::GetInstance();
  const auto Run = [pMain](const char* sCommand, const QStringList& Args = {}) {
    return TEST_RunCommandSlot(pMain, sCommand, Args);
  };
  if (!TEST_PrepareSimBoard(pMain, "SIM-M3-256K")) return false;
  // The register window holds the core's registers by name.
  if (!Run("Project.SetDevice", {"SIM-M3-256K"}).isEmpty()) return false;
  if (!CpuRegisterFile.isEmpty() && !Run("Project.AddSvdFile", {CpuRegisterFile}).isEmpty())
    return false;
  const std::string sPath = TEST_FirmwarePath(sElf);
  QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
  if (ELF_Open(ORACLE_Firmware(sElf)) != 0) return false;
  ELF_InstallSrcLocServices();
  if (TEST_OpenProgram(sPath, true) == nullptr) return false;
  if (!Run("Debug.SetConnectMode", {"CM_ATTACH_HALT"}).isEmpty()) return false;
  if (!Run("Debug.Start").isEmpty()) return false;
  if (!QTest::qWaitFor([&] { return pDevice->IsConnected() && pDevice->IsHalted(); }, 20000))
    return false;
  if (!QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 1; }, 20000))
    return false;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    TEST_Load(TEST_ReadElf(sPath));
    if (testing::Test::HasFatalFailure()) return false;
  }
  CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
  pBPs->SetBPOnAddrAsync(Addr, BP_STATE_ON, BP_TYPE_ANY);
  if (!QTest::qWaitFor([&] { return pBPs->GetBPByAddr(Addr).State == BP_STATE_ON; }, 20000))
    return false;
  if (!Run("Debug.Continue").isEmpty()) return false;
  if (!QTest::qWaitFor(
          [&] {
            return !pDevice->IsJobScheduled(JT_CONTINUE, 1) &&
                   !pDevice->IsJobExecuting(JT_CONTINUE);
          },
          20000))
    return false;
  const bool Stopped = QTest::qWaitFor(
      [&] { return pDevice->IsHalted() && (pDevice->GetCurrentPC() & ~1ull) == (Addr & ~1ull); },
      30000);
  pBPs->ClearAllBPs();
  TargetToGUI_DrainEvents();
  QCoreApplication::processEvents();
  return Stopped;
}

// The session of TEST_StartAndRunTo stopped at main (arm-none-eabi-nm's address, into
// *pMainAddr), with the first register window shown and holding the CPU's registers.
inline bool TEST_HaltAtMainWithRegisters(CMainWindow* pMain, const char* sElf,
                                         const QString& CpuRegisterFile, U64* pMainAddr) {
  *pMainAddr = ORACLE_SymbolAddr(ORACLE_Firmware(sElf), "main");
  if (*pMainAddr == 0 || !TEST_StartAndRunTo(pMain, sElf, *pMainAddr, CpuRegisterFile))
    return false;
  if (!TEST_RunCommandSlot(pMain, "Window.Show", {"Registers 1"}).isEmpty()) return false;
  CRegisterWindow* pRegs = CRegisterWindow::GetInstance(0);
  return pRegs != nullptr && QTest::qWaitFor([pRegs] { return pRegs->HasCpuRegisters(); }, 20000);
}

// Debug.Stop, again while the device is too busy to take it; then the session is gone.
inline bool TEST_StopSession(CMainWindow* pMain) {
  const auto Stop = [pMain] { return TEST_RunCommandSlot(pMain, "Debug.Stop", {}); };
  return QTest::qWaitFor([&] { return Stop() != "Scheduling job failed"; }, 20000) &&
         QTest::qWaitFor([] { return !CDevice::GetInstance()->IsConnected(); }, 20000);
}
