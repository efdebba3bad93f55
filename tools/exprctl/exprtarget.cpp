// The program and the simulated target of the value tools.
#include "tools/exprctl/exprtarget.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/coreif.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/regmap.h"
#include "elf/elfp.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

enum : I32 { SIM_CORE_ID = 0x03000030 }; // the cores of the simulated devices
const char* const SIM_DEVICE = "SIM-M3-256K";
const char* const OTHER_DEVICE = "SIM-M0-64K"; // opened between runs for a fresh board
const int RUN_TIMEOUT_S = 20;

bool _Fail(QString* pWhy, const QString& Text) {
  if (pWhy != nullptr) *pWhy = Text;
  return false;
}

// Opens the simulated device, which keeps its board (RAM included) from an earlier session.
bool _OpenDevice(const char* sDevice, QString* pWhy) {
  char acErr[256] = "";
  const QByteArray Device = QByteArray("device=") + sDevice;
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) < 0 ||
      YELKINARM_ExecCommand(Device.constData(), acErr, sizeof(acErr)) < 0) {
    return _Fail(pWhy, QString::fromUtf8(acErr));
  }
  const char* sErr = YELKINARM_Open();
  return sErr == nullptr || _Fail(pWhy, QString::fromUtf8(sErr));
}

// Opens the device on a new board with zeroed RAM, as gdb's QEMU starts: the board is kept
// while the device stays the same, and what an earlier program left in RAM would show in
// locals read before they are set. Connecting to another device replaces the board.
bool _OpenFreshBoard(QString* pWhy) {
  YELKINARM_Close();
  if (!_OpenDevice(OTHER_DEVICE, pWhy)) return false;
  if (YELKINARM_Connect() < 0) return _Fail(pWhy, QStringLiteral("connect failed"));
  YELKINARM_Close();
  return _OpenDevice(SIM_DEVICE, pWhy);
}

bool _LoadPlugin(const QString& Path, QString* pWhy) {
  static CORE_PLUGIN_API s_API;
  static const CORE_HOST_API s_Host = {};
  if (Core::PluginLoaded) return true;
  const QByteArray Utf8 = Path.toUtf8();
  void* hLib = dlopen(Utf8.constData(), RTLD_NOW | RTLD_LOCAL);
  auto* pfGetAPI =
      hLib ? (CORE_PLUGIN_GET_API_FUNC*)dlsym(hLib, CORE_PLUGIN_EXPORT_GET_API) : nullptr;
  auto* pfSetAPI =
      hLib ? (CORE_PLUGIN_SET_API_FUNC*)dlsym(hLib, CORE_PLUGIN_EXPORT_SET_API) : nullptr;
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = SIM_CORE_ID;
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", Utf8.constData());
  if (pfGetAPI == nullptr || pfSetAPI == nullptr ||
      pfGetAPI(&s_API, sizeof(s_API), SIM_CORE_ID) != 0 || pfSetAPI(&s_Host, sizeof(s_Host)) != 0 ||
      s_API.pfInit(&Block) != 0 || s_API.pfGetCoreInfo(&Core::Info, sizeof(Core::Info)) != 0) {
    return _Fail(pWhy, QStringLiteral("no core plug-in at ") + Path);
  }
  Core::InstAlignment.store(Core::Info.InstAlignment);
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    Core::SetPluginAPI(&s_API);
  }
  Core::PluginLoaded.store(true);
  MEMCACHE_Select((int)Core::Info.DefaultAddrSize, 0);
  REGCACHE_Init(Core::Info.MaxProbeRegIdx + 1);
  REGMAP_Install();
  return true;
}

// The program file's loadable bytes written through the probe's download bracket.
bool _Download(QString* pWhy) {
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (pFile == nullptr) return _Fail(pWhy, QStringLiteral("no program file"));
  bool Ok = YELKINARM_BeginDownload(0) == 0;
  for (U32 i = 0; Ok && i < ELFP_GetNumSegments(pFile); ++i) {
    const Elf64_Phdr* p = ELFP_GetSegment(pFile, i);
    const U8* pData = ELFP_GetSegmentData(pFile, i);
    if (p == nullptr || p->p_type != PT_LOAD || p->p_filesz == 0 || pData == nullptr) continue;
    Ok = YELKINARM_WriteMemEx((U32)p->p_paddr, (U32)p->p_filesz, pData, 0) == (int)p->p_filesz;
  }
  Ok = YELKINARM_EndDownload() >= 0 && Ok;
  return Ok ? true : _Fail(pWhy, QStringLiteral("download failed"));
}

// The PC of the halted core; -1 when it cannot be read.
U64 _ReadPc() {
  const U32 Index = YELKINSIM_REG_PC;
  U64 Pc = ~0ull;
  return YELKINSIM_ReadRegs(&Index, &Pc, nullptr, 1) == 0 ? Pc : ~0ull;
}

bool _WaitHalted() {
  const auto Start = std::chrono::steady_clock::now();
  while (YELKINARM_IsHalted() == 0) {
    if (std::chrono::steady_clock::now() - Start > std::chrono::seconds(RUN_TIMEOUT_S)) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return YELKINARM_IsHalted() == 1;
}

// Runs to the breakpoint at the address Ignore + 1 times: each later run first steps off it.
bool _RunToHit(U64 Addr, U32 Ignore) {
  for (U32 Hit = 0; Hit <= Ignore; ++Hit) {
    if (Hit > 0 && (YELKINARM_Step() != 0 || !_WaitHalted())) return false;
    if (YELKINARM_GoEx(0xFFFFFFFFu, 0) != 0 || !_WaitHalted()) return false;
    if ((_ReadPc() & ~1ull) != (Addr & ~1ull)) return false; // the program ended first
  }
  return true;
}

} // namespace

bool EXPRTARGET_Open(const QString& PluginPath, const QString& ElfPath, QString* pWhy) {
  if (!_LoadPlugin(PluginPath, pWhy)) return false;
  if (ELF_Open(ElfPath) != 0) return _Fail(pWhy, QStringLiteral("cannot open ") + ElfPath);
  CExpression::InstallSrcLocServices();
  return true;
}

U64 EXPRTARGET_ResolveLocation(const QString& Location) {
  bool Ok = false;
  const U64 Addr = Location.toULongLong(&Ok, 0);
  if (Ok && Location.startsWith(QLatin1String("0x"))) return Addr;
  return ELF_ResolveLocationAddr(Location);
}

bool EXPRTARGET_RunTo(const QString& Location, QString* pWhy, U32 Ignore) {
  const U64 Addr = EXPRTARGET_ResolveLocation(Location);
  if (Addr == ~0ull) return _Fail(pWhy, QStringLiteral("unknown location ") + Location);
  EXPRTARGET_Disconnect();
  if (!_OpenFreshBoard(pWhy)) return false;
  if (YELKINARM_Connect() < 0 || YELKINARM_Halt() != 0) {
    return _Fail(pWhy, QStringLiteral("connect failed"));
  }
  if (!_Download(pWhy)) return false;
  const U32 Handle = (U32)YELKIN_SetBPEx_64(Addr, YELKINARM_BP_TYPE_ANY);
  if (YELKINARM_Reset() != 0 || Handle == 0 || !_RunToHit(Addr, Ignore)) {
    if (Handle != 0) YELKINARM_ClrBPEx(Handle);
    const QString Hit = Ignore == 0 ? QString() : QStringLiteral(" (hit %1)").arg(Ignore + 1);
    return _Fail(pWhy, QStringLiteral("the target did not stop at ") + Location + Hit);
  }
  YELKINARM_ClrBPEx(Handle);
  // The device's view of the stop, as its connection and halt handling leave it.
  CDevice* pDevice = CDevice::GetInstance();
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  DEVICE_PEEK::IsConnected(pDevice).store(true);
  DEVICE_PEEK::IsHaltReported(pDevice).store(true);
  U64 Pc = 0, Sp = 0;
  U8 StatusPc = 1, StatusSp = 1; // read them
  pDevice->SetExecState(&Pc, &StatusPc, &Sp, &StatusSp);
  CCallStack::GetInstance()->SelectFrame(0);
  ELF_SetLocalScope(CCallStack::GetInstance()->GetFrame(0).PC);
  return true;
}

void EXPRTARGET_Disconnect() {
  if (CDevice* pDevice = CDevice::GetIfCreated()) {
    DEVICE_PEEK::IsConnected(pDevice).store(false);
    DEVICE_PEEK::IsHaltReported(pDevice).store(false);
    DEVICE_PEEK::IsHalted(pDevice).store(false);
  }
  MEMCACHE_API.InvalidateAll();
  REGCACHE_Invalidate();
}
