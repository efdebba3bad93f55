// A device on the simulated board with the core plug-in, the call stack and the data manager
// as a debug session has them, for the windows' step tests: runs the board to a symbol or an
// address through the probe so that the device stands halted there.
#pragma once

#include <QDir>
#include <QMainWindow>
#include <memory>

#include "core/coreif.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/coremod.h"
#include "device/devsession.h"
#include "device/instcache.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/device/core_device_fixture.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

class SimBoardTest : public CoreDeviceTest {
protected:
  void SetUp() override {
    CoreDeviceTest::SetUp();
    MEMCACHE_Select(4, 0);
    REGCACHE_Init(Core::Info.MaxProbeRegIdx + 1);
    Core::PluginLoaded = true;
    SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    pMgr = CDeviceDataManager::GetInstance();
    CCallStack::ApplyDepthLimit();
    DEVSESSION_SetDataManager(pMgr);
    ASSERT_TRUE(PumpUntil([&] { return HaltsFrom(0) > 0; }));
    // The firmware's sources are named relative to the folder it was built in.
    OldDir = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
  }
  void TearDown() override {
    pMain.reset();
    QDir::setCurrent(OldDir);
    pMgr->ClearPendingRequests();
    DEVSESSION_SetDataManager(nullptr);
    SYSVAR_Reset();
    CCallStack::GetInstance()->Clear();
    ELF_Close();
    if (CoreInit) {
      Core::ClearInstCache();
      Core::Deinit();
      CoreInit = false;
    }
    TEST_CloseProgram();
    MEMCACHE_API.Exit();
    REGCACHE_Exit();
    Core::PluginLoaded = false;
    CoreDeviceTest::TearDown();
  }
  int HaltsFrom(size_t Pos) const {
    return (int)std::count_if(aRecCalls.begin() + (long)Pos, aRecCalls.end(),
                              [](auto& s) { return s.rfind("R:HaltDone", 0) == 0; });
  }
  // Loads the firmware and its symbols and lets the device run from reset to the symbol's
  // address, so that it reads its state there as at any halt.
  bool RunToSym(const char* sElf, const char* sSym) {
    const TEST_ELF Elf = LoadFirmware(sElf);
    // The program as a session has it: the code image the core plug-in decodes from.
    if (TEST_OpenProgram(TEST_FirmwarePath(sElf), true) == nullptr) return false;
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    CoreInit = true;
    if (ELF_Open(ORACLE_Firmware(sElf)) != 0) return false;
    ELF_InstallSrcLocServices(); // source locations name files as a session does
    {
      auto Guard = Lock();
      DEVICE_PEEK::IsHalted(pDevice).store(true);
      DEVICE_PEEK::IsHaltReported(pDevice).store(true);
      MEMCACHE_API.InvalidateAll();
      REGCACHE_Invalidate();
    }
    return ContinueTo(TEST_Sym(Elf, sSym));
  }
  // Lets the device continue to Addr (a hidden probe breakpoint): the halt reaches the
  // listeners as the device's own event and the device reads its state there.
  bool ContinueTo(U64 Addr) {
    U32 h = 0;
    {
      auto Guard = Lock();
      h = (U32)YELKIN_SetBPEx_64(Addr, YELKINARM_BP_TYPE_ANY);
      if (h == 0) return false;
    }
    const size_t Pos = aRecCalls.size();
    pDevice->ContinueAsync(0);
    const bool Halted = PumpUntil([&] { return HaltsFrom(Pos) > 0; }, 30000);
    {
      auto Guard = Lock();
      YELKINARM_ClrBPEx(h);
    }
    return Halted && (TEST_Reg(YELKINSIM_REG_PC) & ~1u) == (Addr & ~1ull);
  }
  static std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(CDevice::GetLock());
  }
  CDeviceDataManager* pMgr = nullptr;
  std::unique_ptr<QMainWindow> pMain;
  QString OldDir;
  bool CoreInit = false; // the core module runs on the program
};
