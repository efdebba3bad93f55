// The connected device with the core plug-in.
#include "core_device_fixture.h"

#include <dlfcn.h>

#include <cstring>

#include "core/coreif.h"
#include "device/CCallStack.h"
#include "device/targettogui.h"

namespace {

struct PLUGIN {
  void* hLib = nullptr;
  CORE_PLUGIN_API API = {};
};

const CORE_HOST_API _Host = {};

PLUGIN _Plugin;

// Loads the plug-in, initialises it for the core and publishes it as the device layer does.
bool _InstallPlugin(I32 CoreId) {
  PLUGIN& p = _Plugin;
  if (p.hLib == nullptr) p.hLib = dlopen(CORE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (p.hLib == nullptr) return false;
  auto* pfGetAPI = (CORE_PLUGIN_GET_API_FUNC*)dlsym(p.hLib, CORE_PLUGIN_EXPORT_GET_API);
  auto* pfSetAPI = (CORE_PLUGIN_SET_API_FUNC*)dlsym(p.hLib, CORE_PLUGIN_EXPORT_SET_API);
  if (pfGetAPI == nullptr || pfSetAPI == nullptr) return false;
  if (pfGetAPI(&p.API, sizeof(p.API), CoreId) != 0) return false;
  if (pfSetAPI(&_Host, sizeof(_Host)) != 0) return false;
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = CoreId;
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", CORE_PLUGIN_PATH);
  if (p.API.pfInit(&Block) != 0) return false;
  if (p.API.pfGetCoreInfo(&Core::Info, sizeof(Core::Info)) != 0) return false;
  Core::InstAlignment.store(Core::Info.InstAlignment);
  Core::SetPluginAPI(&p.API);
  return true;
}

// Unloads the plug-in, so that a later test finds no library left loaded.
void _RemovePlugin() {
  if (_Plugin.hLib != nullptr) dlclose(_Plugin.hLib);
  _Plugin = PLUGIN{};
}

} // namespace

void CoreDeviceTest::SetUp() {
  SimProbeTest::SetUp();
  SetDeviceNameField(sDeviceName);
  ASSERT_TRUE(RunConnectJob(CDevice::CONNECT_SIMPLE));
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->FinishConnect(); // software breakpoints on, as a session has them
  }
  ASSERT_TRUE(_InstallPlugin(CoreId));
}

void CoreDeviceTest::TearDown() {
  Core::SetPluginAPI(nullptr);
  _RemovePlugin();
  Core::Info = CORE_INFO{};
  Core::Info.InstAlignment = 2;
  Core::InstAlignment.store(1);
  char acErr[256];
  YELKINARM_ExecCommand("SimBMA=1", acErr, sizeof(acErr));
  SimProbeTest::TearDown();
}

TEST_ELF CoreDeviceTest::LoadFirmware(const std::string& sName) {
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath(sName));
  TEST_Load(Elf);
  return Elf;
}

bool CoreDeviceTest::RunToHalt() {
  return TEST_RunAndWait();
}

std::vector<std::string> CoreDeviceTest::TakeTexts() {
  // Texts posted before this call are in the ring: deliver them however slow the worker is.
  TargetToGUI_DrainEvents();
  Pump(30);
  std::vector<std::string> a;
  a.swap(pRec->aTexts);
  return a;
}

void CoreDeviceTest::ProbeCmd(const char* sCmd) {
  char acErr[256] = "";
  ASSERT_GE(YELKINARM_ExecCommand(sCmd, acErr, sizeof(acErr)), 0) << acErr;
}

bool CoreDeviceTest::UnwindCallStack(int TimeoutMs) {
  CCallStack* pStack = CCallStack::GetInstance();
  int Done = 0;
  QObject Ctx;
  QObject::connect(pStack, &CCallStack::UnwindNextFrameDone, &Ctx,
                   [pStack] { pStack->UnwindNextFrame(); });
  QObject::connect(pStack, &CCallStack::UnwindComplete, &Ctx, [&Done] { ++Done; });
  pStack->StartUnwind();
  pStack->UnwindNextFrame();
  return PumpUntil([&] { return Done > 0; }, TimeoutMs);
}
