// The core plug-in host: the plug-in file of a core id, path resolution with the project's
// path and the path dialog, selection (load, reconfigure, reload) of the ARM plug-in and of
// small test plug-ins on the simulated board, and the host entries as the plug-in calls them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/corehost.h"
#include "device/corehost_priv.h"
#include "device/coremod.h"
#include "device/coremod_priv.h"
#include "device/devsession.h"
#include "sim_device_fixture.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

struct CONSOLE_LINE {
  std::string sText;
  I32 Class;
};
std::vector<CONSOLE_LINE> _aConsole;

void _OnConsole(const QString& Text, I32 Class) {
  _aConsole.push_back({Text.toStdString(), Class});
}

bool _Logged(const std::string& sPart) {
  for (const CONSOLE_LINE& l : _aConsole)
    if (QString::fromStdString(l.sText).contains(QString::fromStdString(sPart))) return true;
  return false;
}

// The project's plug-in path, kept here in place of the project.
QString _sProjectPluginPath;
QString _GetProjectPluginPath() {
  return _sProjectPluginPath;
}
void _SetProjectPluginPath(const QString& sPath) {
  _sProjectPluginPath = sPath;
}
const PROJECT_CORE_PLUGIN_FUNCS _ProjectPluginFuncs = {&_GetProjectPluginPath,
                                                       &_SetProjectPluginPath};

bool _IsLoaded(const std::string& sPath) {
  void* h = dlopen(sPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

std::string _Canonical(const std::string& sPath) {
  return QFileInfo(QString::fromStdString(sPath)).canonicalFilePath().toStdString();
}

std::string _DefaultPath(I32 CoreId) {
  char ac[Core::PLUGIN_PATH_SIZE];
  Core::GetPluginPath(CoreId, ac);
  return ac;
}

TEST(CorePluginPathTest, TheCoreFamilyNamesThePluginFile) {
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  const std::string sDir =
      YFile::NormalizeSlashes(QStringLiteral(TEST_INSTALL_DIR "/Plugins/Core/")).toStdString();
  const struct {
    U32 Family;
    const char* sName; // null: none
  } aCase[] = {
      {19, "CorePluginRISCV"}, {14, "CorePluginARM"}, {3, "CorePluginARM"},
      {6, "CorePluginARM"},    {12, "CorePluginARM"}, {15, "CorePluginARM"},
      {20, "CorePluginARM"},   {4, nullptr},          {5, nullptr},
      {13, nullptr},           {16, nullptr},         {18, nullptr},
      {21, nullptr},           {2, nullptr},          {0, nullptr},
      {0xFF, nullptr},
  };
  for (const auto& c : aCase) {
    char ac[Core::PLUGIN_PATH_SIZE];
    memset(ac, 'x', sizeof(ac));
    const I32 r = Core::GetPluginPath((I32)(c.Family << 24 | 0x30), ac);
    if (c.sName == nullptr) {
      EXPECT_EQ(r, -1) << c.Family;
      EXPECT_STREQ(ac, "") << c.Family;
    } else {
      EXPECT_EQ(r, 0) << c.Family;
      EXPECT_EQ(std::string(ac), sDir + c.sName + ".so") << c.Family;
    }
  }
  // The ARM default is the plug-in the build made.
  EXPECT_EQ(_Canonical(_DefaultPath(0x03000030)), _Canonical(CORE_PLUGIN_PATH));
  // Without a known plug-ins folder there is no default.
  APP_SetInstallDir(QString());
  EXPECT_EQ(_DefaultPath(0x03000030), "");
}

TEST(CorePluginPathTest, TheSamePluginIsTheSameFile) {
  QTemporaryDir Tmp;
  const std::string sDir = Tmp.path().toStdString();
  ASSERT_TRUE(QDir(Tmp.path()).mkpath(QStringLiteral("a")));
  ASSERT_TRUE(QDir(Tmp.path()).mkpath(QStringLiteral("b")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_PLAIN), Tmp.filePath("a/P.so")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_PLAIN), Tmp.filePath("b/P.so")));
  ASSERT_TRUE(QFile::link(Tmp.filePath("a/P.so"), Tmp.filePath("link.so")));
  const struct {
    std::string s0, s1;
    I32 Expected;
  } aCase[] = {
      {sDir + "/a/P.so", sDir + "/a/P.so", 0},
      {sDir + "/a/P.so", sDir + "/b/../a/P.so", 0},
      {sDir + "/a/P.so", sDir + "/link.so", 0},
      {sDir + "/a/P.so", sDir + "/b/P.so", 1}, // same name, another file
      {sDir + "/a/P.so", sDir + "/a/p.so", 1},
      {sDir + "/a/none.so", sDir + "/b/../a/none.so", 0},
      {sDir + "/a/P.so", "", 1},
  };
  for (const auto& c : aCase)
    EXPECT_EQ(Core::_IsSamePluginPath(c.s0.c_str(), c.s1.c_str()), c.Expected)
        << c.s0 << " " << c.s1;
}

// Off the device thread the host log goes to the application log: errors and information to
// every sink, warnings to the log file only.
TEST(CoreHostLogTest, OffTheDeviceThreadTheApplicationLogTakesTheLines) {
  QTemporaryDir Tmp;
  const std::string sLog = Tmp.filePath("app.log").toStdString();
  CMD_LINE_PARAS Paras;
  Paras.sLogFile = QString::fromStdString(sLog);
  Paras.sLogInterval = QStringLiteral("1");
  APP_SetCmdLine(Paras);
  LOG_Reset();
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath()));
  CONSOLE_SetAddTextFunc(&_OnConsole);
  _aConsole.clear();
  const CORE_HOST_API* pHost = Core::_GetHostAPI();
  EXPECT_EQ(pHost->pfLog("host error", CORE_LOG_ERROR), 0);
  EXPECT_EQ(pHost->pfLog("host warning", CORE_LOG_WARNING), 0);
  EXPECT_EQ(pHost->pfLog("host info", CORE_LOG_INFO), 0);
  EXPECT_EQ(pHost->pfLog("host other", 3), -1);
  EXPECT_EQ(pHost->pfLog("host other", -1), -1);
  LOG_Close();
  CONSOLE_SetAddTextFunc(nullptr);
  APP_SetCmdLine(CMD_LINE_PARAS());
  LOG_Reset();

  ASSERT_EQ(_aConsole.size(), 2u);
  EXPECT_EQ(_aConsole[0].sText, "Host error");
  EXPECT_EQ(_aConsole[0].Class, CONSOLE_CLASS_ERROR);
  EXPECT_EQ(_aConsole[1].sText, "Host info");
  EXPECT_EQ(_aConsole[1].Class, CONSOLE_CLASS_STANDARD);
  // The file's lines, tagged by severity: "[E]", "[W]" or "[i]", the source, the text.
  std::ifstream In(sLog);
  std::vector<std::string> aLine;
  for (std::string s; std::getline(In, s);)
    aLine.push_back(s);
  ASSERT_EQ(aLine.size(), 3u);
  const char* const aExpected[][2] = {
      {"[E]", "Host error"}, {"[W]", "Host warning"}, {"[i]", "Host info"}};
  for (size_t i = 0; i < aLine.size(); i++) {
    EXPECT_EQ(aLine[i].rfind(aExpected[i][0], 0), 0u) << aLine[i];
    EXPECT_NE(aLine[i].find(aExpected[i][1]), std::string::npos) << aLine[i];
  }
}

// Device log events with their flags.
class CLogListener : public CDeviceEventListener {
public:
  void OnDeviceLogMsg(const char* sMsg, U32 Flags) override { aLine.push_back({sMsg, Flags}); }
  struct LINE {
    std::string sText;
    U32 Flags;
  };
  std::vector<LINE> aLine;
};

// A connected SIM-M3-256K, the application context at the build's plug-ins folder, no
// project path, a session that does not ask the user.
class CoreHostTest : public SimProbeTest {
protected:
  void SetUp() override {
    SimProbeTest::SetUp();
    SetDeviceNameField("SIM-M3-256K");
    ASSERT_TRUE(RunConnectJob(CDevice::CONNECT_SIMPLE));
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      pDevice->FinishConnect();
    }
    APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
    CONSOLE_SetAddTextFunc(&_OnConsole);
    PROJECT_SetCorePluginFuncs(&_ProjectPluginFuncs);
    _aConsole.clear();
    M3 = _CoreId("SIM-M3-256K");
    M0 = _CoreId("SIM-M0-64K");
  }
  void TearDown() override {
    Core::DeinitPlugin();
    Core::_HostState().UserChosePath = false;
    PROJECT_SetCorePluginPath(QString());
    PROJECT_SetCorePluginFuncs(nullptr);
    DEVSESSION_SetAskUserForPlugin(false);
    FILEDLG_SetSelectFunc(nullptr);
    CONSOLE_SetAddTextFunc(nullptr);
    APP_SetInstallDir(QString());
    char acErr[256];
    YELKINARM_ExecCommand("SimBMA=1", acErr, sizeof(acErr));
    SimProbeTest::TearDown();
  }
  I32 _CoreId(const char* sDevice) {
    U64 Core = 0;
    EXPECT_EQ(pDevice->GetDeviceInfo(sDevice, &Core), 0) << sDevice;
    return (I32)Core;
  }
  void ProbeCmdOk(const char* sCmd) {
    char acErr[256] = "";
    ASSERT_GE(YELKINARM_ExecCommand(sCmd, acErr, sizeof(acErr)), 0) << acErr;
  }
  void SetHalted(bool Halted) {
    DEVICE_PEEK::IsHalted(pDevice).store(Halted);
    DEVICE_PEEK::IsHaltReported(pDevice).store(Halted);
  }
  I32 M3 = 0, M0 = 0;
};

TEST_F(CoreHostTest, AnotherArmDeviceReconfiguresTheLoadedPlugin) {
  const std::string sDefault = _DefaultPath(M3);
  EXPECT_EQ(sDefault, YFile::NormalizeSlashes(
                          QStringLiteral(TEST_INSTALL_DIR "/Plugins/Core/CorePluginARM.so"))
                          .toStdString());
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  EXPECT_TRUE(Core::IsPluginInitialized());
  EXPECT_TRUE(Core::IsInitialized());
  EXPECT_TRUE(_IsLoaded(CORE_PLUGIN_PATH));
  EXPECT_STREQ(Core::GetLoadedPluginPath(), sDefault.c_str());
  // Every load logs the plug-in's absolute path.
  EXPECT_TRUE(
      _Logged("Loading target core support plugin " +
              QFileInfo(QString::fromStdString(sDefault)).absoluteFilePath().toStdString()));
  EXPECT_EQ(Core::GetInitBlock().CoreId, M3);
  EXPECT_EQ(Core::GetInitBlock().Flags & CORE_INIT_FLAG_ALWAYS, CORE_INIT_FLAG_ALWAYS);

  ASSERT_EQ(Core::SelectPlugin(M0), Core::SELECT_RECONFIGURED);
  EXPECT_EQ(Core::GetInitBlock().CoreId, M0);
  EXPECT_TRUE(Core::IsInitialized());

  EXPECT_EQ(Core::DeinitPlugin(), 0);
  EXPECT_FALSE(Core::IsPluginInitialized());
  EXPECT_STREQ(Core::GetLoadedPluginPath(), "");
  EXPECT_FALSE(_IsLoaded(CORE_PLUGIN_PATH));
  // Reconfiguring nothing is refused (the warning goes to the log file only).
  _aConsole.clear();
  EXPECT_EQ(Core::ReconfigurePlugin(), -1);
  EXPECT_TRUE(_aConsole.empty());
}

// The block's disassembly flags: VAR_DASM_FLAGS with the register-name and pseudo-instruction
// bits from the preferences, bits 6 and 7 always.
TEST_F(CoreHostTest, TheInitBlockCarriesTheDisassemblyOptions) {
  const struct {
    I64 DasmFlags, RegNameFormat, Pseudo;
    U32 Expected;
  } aCase[] = {
      {0, 0, 0, 0xC4},    {0, 1, 0, 0xC0},      {0, 0, 1, 0xCC},
      {0x0C, 1, 0, 0xC0}, {0x101, 1, 1, 0x1C9}, {0x03, 0, 0, 0xC7},
  };
  for (const auto& c : aCase) {
    SYSVAR_SetInt(VAR_DASM_FLAGS, c.DasmFlags);
    SYSVAR_SetInt(PREF_DASM_REG_NAME_FORMAT, c.RegNameFormat);
    SYSVAR_SetInt(PREF_SHOW_PSEUDO_INSTS, c.Pseudo);
    CORE_INIT_BLOCK b;
    ASSERT_EQ(Core::_FillInitBlock(M3, &b), 0);
    EXPECT_EQ(b.Flags, c.Expected) << c.DasmFlags << " " << c.RegNameFormat << " " << c.Pseudo;
    EXPECT_EQ(b.CoreId, M3);
    EXPECT_EQ(b.DataEndian, 0u);
  }
  SYSVAR_Reset();
}

TEST_F(CoreHostTest, AProjectPathNamingAMissingFileLeavesNoPluginLoaded) {
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  const std::string sMissing = std::string(TEST_PLUGIN_DIR) + "/missing/CorePluginARM.so";
  PROJECT_SetCorePluginPath(QString::fromStdString(sMissing));
  _aConsole.clear();
  EXPECT_EQ(Core::SelectPlugin(M3), Core::SELECT_FAILED);
  ASSERT_EQ(_aConsole.size(), 1u);
  EXPECT_EQ(_aConsole[0].sText,
            "Project Warning: target core support plugin not found at " + sMissing);
  EXPECT_FALSE(Core::IsPluginInitialized());
  EXPECT_FALSE(Core::IsInitialized());
  EXPECT_FALSE(_IsLoaded(CORE_PLUGIN_PATH));
  // A path naming a folder is no plug-in file either.
  PROJECT_SetCorePluginPath(QStringLiteral(TEST_PLUGIN_DIR));
  EXPECT_EQ(Core::SelectPlugin(M3), Core::SELECT_FAILED);
  EXPECT_TRUE(_Logged("not found at " + std::string(TEST_PLUGIN_DIR)));
  // An unknown core.
  PROJECT_SetCorePluginPath(QString());
  _aConsole.clear();
  EXPECT_EQ(Core::SelectPlugin(0), Core::SELECT_FAILED);
  EXPECT_TRUE(_Logged("Project Warning: unknown target device specified."));
}

// The user's choice in the path dialog when the default file is missing.
QString _sChoice;
int _NumAsked = 0;
bool _Choose(const QString& Title, const QString& Text, const QString& Icon, QString* pPath) {
  _NumAsked++;
  EXPECT_EQ(Title, "Project Warning");
  EXPECT_EQ(Text, "Tavio could not locate the target core support plugin for the selected "
                  "device.\nPlease specify the file location manually.");
  EXPECT_EQ(Icon, "exclamation.png");
  *pPath = _sChoice;
  return !_sChoice.isEmpty();
}

TEST_F(CoreHostTest, WithoutADefaultFileTheUserIsAskedOrTheSelectionFails) {
  QTemporaryDir Empty; // an installation without plug-ins
  APP_SetInstallDir(Empty.path());
  const std::string sNoDefault = "Project Warning: target core support plugin not specified and "
                                 "could not determine default.";
  // Headless, or the user cancels: no plug-in, and the project keeps no path.
  for (bool AskUser : {false, true}) {
    DEVSESSION_SetAskUserForPlugin(AskUser);
    _aConsole.clear();
    EXPECT_EQ(Core::SelectPlugin(M3), Core::SELECT_FAILED);
    EXPECT_TRUE(PROJECT_GetCorePluginPath().isEmpty());
    EXPECT_FALSE(Core::IsPluginInitialized());
    EXPECT_TRUE(_Logged(AskUser ? sNoDefault : "not found at " + _DefaultPath(M3)));
  }
  FILEDLG_SetSelectFunc(&_Choose);
  _sChoice.clear();
  _NumAsked = 0;
  EXPECT_EQ(Core::SelectPlugin(M3), Core::SELECT_FAILED);
  EXPECT_EQ(_NumAsked, 1);
  EXPECT_TRUE(PROJECT_GetCorePluginPath().isEmpty());
  // The confirmed choice is loaded and becomes the project's path.
  _sChoice = QStringLiteral(CORE_PLUGIN_PATH);
  EXPECT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  EXPECT_EQ(PROJECT_GetCorePluginPath(), _sChoice);
  EXPECT_TRUE(Core::_HostState().UserChosePath);
  // The same path serves another device of the family without asking.
  EXPECT_EQ(Core::SelectPlugin(M0), Core::SELECT_RECONFIGURED);
  EXPECT_EQ(_NumAsked, 2);
  // A core of another family drops the chosen path and asks again.
  _sChoice.clear();
  EXPECT_EQ(Core::SelectPlugin((I32)(19u << 24)), Core::SELECT_FAILED);
  EXPECT_EQ(_NumAsked, 3);
  EXPECT_TRUE(PROJECT_GetCorePluginPath().isEmpty());
  EXPECT_FALSE(Core::IsInitialized());
}

// A chosen file that does not carry the default name is dropped by the next selection, which
// asks again; the same file chosen then is reconfigured, with one question per selection.
TEST_F(CoreHostTest, AChosenFileOfAnotherNameIsAskedForOncePerSelection) {
  QTemporaryDir Empty; // an installation without plug-ins
  APP_SetInstallDir(Empty.path());
  DEVSESSION_SetAskUserForPlugin(true);
  FILEDLG_SetSelectFunc(&_Choose);
  _sChoice = QStringLiteral(TEST_PLUGIN_PLAIN);
  _NumAsked = 0;
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  EXPECT_EQ(_NumAsked, 1);
  EXPECT_EQ(Core::SelectPlugin(M0), Core::SELECT_RECONFIGURED);
  EXPECT_EQ(_NumAsked, 2);
  EXPECT_EQ(Core::GetInitBlock().CoreId, M0);
  EXPECT_EQ(PROJECT_GetCorePluginPath(), _sChoice);
}

// Two plug-in files of the same name in different folders are different plug-ins.
TEST_F(CoreHostTest, ASameNamedFileInAnotherFolderIsLoadedAnew) {
  QTemporaryDir Tmp;
  ASSERT_TRUE(QDir(Tmp.path()).mkpath(QStringLiteral("a")));
  ASSERT_TRUE(QDir(Tmp.path()).mkpath(QStringLiteral("b")));
  const QString A = Tmp.filePath("a/CorePluginARM.so");
  const QString B = Tmp.filePath("b/CorePluginARM.so");
  ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_PLAIN), A));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_NORECONF), B));
  PROJECT_SetCorePluginPath(A);
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  EXPECT_EQ(Core::SelectPlugin(M0), Core::SELECT_RECONFIGURED); // the same file
  PROJECT_SetCorePluginPath(B);
  EXPECT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  EXPECT_FALSE(_IsLoaded(A.toStdString()));
  EXPECT_TRUE(_IsLoaded(B.toStdString()));
  EXPECT_STREQ(Core::GetLoadedPluginPath(), B.toUtf8().constData());
  // Without a reconfigure entry the same file is loaded anew.
  EXPECT_EQ(Core::SelectPlugin(M0), Core::SELECT_LOADED);
  EXPECT_EQ(Core::GetInitBlock().CoreId, M0);
}

// Entry 3 beyond the program and code images reads the target: the memory image cache first
// off the device thread, the target while it stands (or with background access), and the
// cache updated afterwards.
TEST_F(CoreHostTest, EntryThreeReadsTheTargetAndFillsTheCache) {
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  const CORE_HOST_API* pHost = Core::_GetHostAPI();
  const U32 Addr = 0x20002000;
  std::vector<U8> aBoard(64), aRead(64), aCached(64), aState(64);
  for (size_t i = 0; i < aBoard.size(); i++)
    aBoard[i] = (U8)(0x5A ^ (i * 7));
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(YELKINARM_WriteMemEx(Addr, 64, aBoard.data(), 0), 64);
    std::vector<U8> aProbe(64);
    ASSERT_EQ(YELKINARM_ReadMemEx(Addr, 64, aProbe.data(), 0), 64);
    ASSERT_EQ(aProbe, aBoard);
  }
  SetHalted(true);
  ASSERT_EQ(pHost->pfReadMem(Addr, 64, aRead.data()), 0);
  EXPECT_EQ(aRead, aBoard);
  ASSERT_EQ(MEMCACHE_API.Read(nullptr, Addr, 64, aCached.data(), aState.data()), MEMCACHE_VALID);
  EXPECT_EQ(aCached, aBoard);
  // The cache answers first.
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    const U8 Changed[4] = {1, 2, 3, 4};
    ASSERT_EQ(YELKINARM_WriteMemEx(Addr, 4, Changed, 0), 4);
  }
  ASSERT_EQ(pHost->pfReadMem(Addr, 8, aRead.data()), 0);
  EXPECT_TRUE(std::equal(aBoard.begin(), aBoard.begin() + 8, aRead.begin()));

  // Running without background access: refused.
  MEMCACHE_API.InvalidateAll();
  ProbeCmdOk("SimBMA=0");
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->UpdateHWCapabilityFlags();
    ASSERT_EQ(YELKINARM_WriteU16(Addr + 0x1000, TEST_ThumbBranchToSelf()), 0);
    TEST_SetReg(YELKINSIM_REG_PC, Addr + 0x1000);
    ASSERT_EQ(YELKINARM_GoEx(0xFFFFFFFF, 0), 0);
  }
  SetHalted(false);
  EXPECT_EQ(pHost->pfReadMem(Addr, 8, aRead.data()), -1);
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, Addr, 8, nullptr, nullptr), MEMCACHE_NOT_CACHED);
  // With background access the running target is read.
  ProbeCmdOk("SimBMA=1");
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->UpdateHWCapabilityFlags();
  }
  ASSERT_EQ(pHost->pfReadMem(Addr + 4, 8, aRead.data()), 0);
  EXPECT_TRUE(std::equal(aBoard.begin() + 4, aBoard.begin() + 12, aRead.begin()));
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    YELKINARM_Halt();
  }
  // Not connected: nothing but the cache.
  MEMCACHE_API.InvalidateAll();
  DEVICE_PEEK::IsConnected(pDevice).store(false);
  EXPECT_EQ(pHost->pfReadMem(Addr, 8, aRead.data()), -1);
  DEVICE_PEEK::IsConnected(pDevice).store(true);
}

// Entry 5 hands out row 0 of the frame table, whose sets lie side by side.
TEST_F(CoreHostTest, EntryFiveGivesTheFrameTableRow) {
  const CORE_HOST_API* pHost = Core::_GetHostAPI();
  FRAME_REG_SET* pFirst = reinterpret_cast<FRAME_REG_SET*>(1);
  EXPECT_EQ(pHost->pfGetFrames(&pFirst), -1);
  EXPECT_EQ(pFirst, nullptr);
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  ASSERT_EQ(pHost->pfGetFrames(&pFirst), 0);
  ASSERT_EQ(Core::SetFrameRegValue(0, 5, 4, 0x1234, MEMCACHE_VALID), 0);
  for (U32 f = 0; f < Core::CORE_NUM_FRAMES; f++)
    EXPECT_EQ(&pFirst[f], Core::GetFrameRegSet(0, f)) << f;
  EXPECT_EQ(pFirst[5].FrameIndex, 5u);
  EXPECT_EQ(pFirst[5].paValue[4], 0x1234u);
  EXPECT_EQ(pFirst[5].NumRegs, Core::Info.MaxUnwindRegIdx + 1);
}

// Entry 6 reads the registers of the innermost frame at a stop as gdb-multiarch shows them
// for the same program on QEMU.
TEST_F(CoreHostTest, EntrySixGivesTheRegistersGdbShowsAtTheBreakpoint) {
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(sTool).isEmpty()) GTEST_SKIP() << sTool << " missing";
  }
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  QProcess Script;
  Script.start("python3", QStringList{QEMU_REFERENCE_SCRIPT, "regs", QString::fromStdString(sElf)});
  const TEST_ELF Elf = TEST_ReadElf(sElf);
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    TEST_Load(Elf);
    ASSERT_TRUE(TEST_RunAndWait());
  }
  SetHalted(true);
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  const CORE_HOST_API* pHost = Core::_GetHostAPI();
  ASSERT_TRUE(Script.waitForFinished(240000));
  ASSERT_EQ(Script.exitCode(), 0) << Script.readAllStandardError().toStdString();
  std::istringstream In(Script.readAllStandardOutput().toStdString());
  std::string sName, sValue;
  U32 NumRegs = 0;
  const U32 Frame0 = 0;
  for (U32 r = 0; r < 16 && In >> sName >> sValue; r++, NumRegs++) {
    U64 Value = ~0ull;
    ASSERT_EQ(pHost->pfReadFrameReg(&Frame0, r, 8, &Value), 0) << sName;
    EXPECT_EQ(Value, std::stoull(sValue, nullptr, 16)) << sName;
  }
  EXPECT_EQ(NumRegs, 16u);
  // r4 through a 2-byte buffer: the low bytes only; no second frame yet.
  U8 ab[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(pHost->pfReadFrameReg(&Frame0, 4, 2, ab), 0);
  EXPECT_EQ(ab[0] | ab[1] << 8, (int)(TEST_Reg(4) & 0xFFFF));
  EXPECT_EQ(ab[2], 0xEE);
  const U32 Frame1 = 1;
  EXPECT_EQ(pHost->pfReadFrameReg(&Frame1, 4, 4, ab), -1);
  EXPECT_EQ(pHost->pfReadFrameReg(nullptr, 4, 4, ab), -1);
  CDeviceDataManager::GetInstance()->ClearPendingRequests();
}

// Entry 7 inside a job of the device thread arrives as a device log event.
TEST_F(CoreHostTest, OnTheDeviceThreadTheHostLogIsADeviceEvent) {
  PROJECT_SetCorePluginPath(QStringLiteral(TEST_PLUGIN_PLAIN));
  ASSERT_EQ(Core::SelectPlugin(M3), Core::SELECT_LOADED);
  CLogListener Listener;
  const struct {
    U64 Addr;
    U32 Flags; // 0: no event
  } aCase[] = {{0x1000, MSG_ERROR}, {0x1010, MSG_WARNING}, {0x1020, MSG_INFO}, {0x1030, 0}};
  for (const auto& c : aCase) {
    DEVICE_JOB Job = {};
    Job.JobType = JT_SET_BP;
    Job.Para0 = c.Addr;
    Job.Para1 = BP_STATE_ON;
    Job.Para2 = BP_TYPE_ANY;
    Listener.aLine.clear();
    ASSERT_TRUE(RunJob(&Job));
    std::vector<CLogListener::LINE> aHost;
    for (const auto& l : Listener.aLine)
      if (l.sText.find("breakpoint mode") != std::string::npos) aHost.push_back(l);
    if (c.Flags == 0) {
      EXPECT_TRUE(aHost.empty());
      continue;
    }
    ASSERT_EQ(aHost.size(), 1u) << std::hex << c.Addr;
    EXPECT_EQ(aHost[0].Flags, c.Flags) << std::hex << c.Addr;
    EXPECT_EQ(aHost[0].sText.find("reakpoint mode at 0x"), 1u) << aHost[0].sText;
  }
}

} // namespace
