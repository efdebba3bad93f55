// The instruction cache over trace.c with the ARM core plug-in: an update without a target
// analyses every executable section once (sizes from readelf and arm-none-eabi-size -A), a
// second one nothing; reads in flight are asked once, failed ones logged; code written into
// RAM of the simulated board is read through the target data cache and analysed on arrival
// with objdump's sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include <QRegularExpression>

#include "../symbols/log_capture.h"
#include "code_image_util.h"
#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/instinfo.h"
#include "core/memcache.h"
#include "core/sysvar.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/coreanalyze.h"
#include "device/devsession.h"
#include "device/instcache_priv.h"
#include "elf/elfp.h"
#include "probe_recorder.h"
#include "sim_device_fixture.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

const char* kFirmware = "trace_m3_O1.elf";
const U64 kRamCode = 0x20008000; // free RAM of SIM-M3-256K

int _NumUpdated = 0;
void _OnUpdated() {
  _NumUpdated++;
}

std::vector<std::pair<U64, U64>> _aReads; // reads asked of the reader
I32 _RecordRead(U64 Addr, U64 Size) {
  _aReads.push_back({Addr, Size});
  return 0;
}

// Bytes of the executable sections: names and flags from readelf, sizes from size -A.
U64 _ExecutableBytes(const std::string& sElf) {
  std::map<std::string, U64> Size;
  std::istringstream SizeOut(TEST_RunTool("arm-none-eabi-size -A " + sElf));
  std::string Name;
  U64 n, Addr;
  for (std::string s; std::getline(SizeOut, s);) {
    std::istringstream Fields(s);
    if (Fields >> Name >> n >> Addr) Size[Name] = n;
  }
  U64 Total = 0;
  std::istringstream Sections(TEST_RunTool("arm-none-eabi-readelf -S -W " + sElf));
  const QRegularExpression Row(
      R"(\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+[0-9a-f]+\s+[0-9a-f]+\s+(\S*X\S*)\s)");
  for (std::string s; std::getline(Sections, s);) {
    const QRegularExpressionMatch m = Row.match(QString::fromStdString(s));
    if (m.hasMatch()) Total += Size.at(m.captured(1).toStdString());
  }
  return Total;
}

class InstCacheTest : public SimProbeTest {
protected:
  void SetUp() override {
    SimProbeTest::SetUp();
    SYSVAR_Reset();
    m_Path = TEST_FirmwarePath(kFirmware);
    m_Elf = TEST_ReadElf(m_Path);
    TEST_LoadPlugin(TEST_CORE_M3);
    TEST_HostReadFromElf(m_Elf);
    Core::SetPluginAPI(&TEST_API());
    Core::PluginLoaded.store(true);
    Core::InstAlignment.store(2);
    INSTINFO_Select(4);
    ASSERT_NE(TEST_OpenProgram(m_Path, false), nullptr);
    m_Console.Clear(); // from here on
    Core::SetInstCacheUpdatedFunc(&_OnUpdated);
    Core::SetInstCacheReadFunc(&_RecordRead);
    Core::ClearInstCache();
    _aReads.clear();
    _NumUpdated = 0;
  }
  void TearDown() override {
    Core::ClearInstCache();
    Core::SetInstCacheReadFunc(nullptr);
    Core::SetInstCacheUpdatedFunc(nullptr);
    TEST_CloseProgram();
    Core::PluginLoaded.store(false);
    Core::SetPluginAPI(nullptr);
    TEST_UnloadPlugin();
    SYSVAR_Reset();
    SimProbeTest::TearDown();
  }

  // Console lines holding the text.
  size_t CountLines(const std::string& sPart) const {
    size_t n = 0;
    for (const QString& s : m_Console.All())
      n += s.contains(QString::fromStdString(sPart));
    return n;
  }

  std::string m_Path;
  TEST_ELF m_Elf;
  CLogCapture m_Console; // console lines
};

TEST_F(InstCacheTest, OneUpdateAnalysesEveryExecutableSectionOnceAndASecondNothing) {
  Core::UpdateInstCache(false);
  EXPECT_EQ(_NumUpdated, 1);
  EXPECT_EQ(CountLines("Debug.ReadIntoInstCache: updated instruction information within "), 1u);
  U64 Bytes = 0;
  for (const CAddrRange& r : Core::GetInstCacheState().aAnalyzed)
    Bytes += r.Size;
  EXPECT_EQ(Bytes, _ExecutableBytes(m_Path));
  const U64 Analyzed = Core::GetAnalyzedBytes();
  EXPECT_GT(Analyzed, 0u);
  // Every instruction objdump shows in code stretches has its size; data is left alone.
  for (const auto& [Addr, Insn] : TEST_ObjdumpInsns(m_Path)) {
    const U32 Size = Insn.Size;
    INST_INFO Info = {};
    ASSERT_EQ(INSTINFO_API.Get(&Info, Addr), (I32)Size) << std::hex << Addr;
  }
  EXPECT_FALSE(Core::IsInstAnalyzed(TEST_Sym(m_Elf, "loop_plain_count")));

  Core::UpdateInstCache(false);
  EXPECT_EQ(_NumUpdated, 1);
  EXPECT_EQ(CountLines("updated instruction information"), 1u);
  EXPECT_EQ(Core::GetAnalyzedBytes(), Analyzed);
  EXPECT_TRUE(_aReads.empty());
}

TEST_F(InstCacheTest, ARangeInFlightIsReadOnceAndAFailedBlockIsLogged) {
  Core::ReadIntoInstCache(kRamCode, 8);
  Core::ReadIntoInstCache(kRamCode, 8);
  EXPECT_EQ(_aReads, (std::vector<std::pair<U64, U64>>{{kRamCode, 8}}));
  Core::OnInstCacheReadDone(kRamCode, 8, nullptr);
  EXPECT_EQ(CountLines("Debug.ReadIntoInstCache: failed to read target memory block "
                       "0x20008000-0x20008008"),
            1u);
  Core::ReadIntoInstCache(kRamCode, 8); // the failed read stays pending
  EXPECT_EQ(_aReads.size(), 1u);
  EXPECT_FALSE(Core::IsInstAnalyzed(kRamCode));
}

// The probe's memory reads among the recorded calls.
std::vector<std::string> _ProbeReads(CProbeRecorder& Rec) {
  std::vector<std::string> a;
  for (const std::string& s : Rec.Calls()) {
    if (s.find("ReadMem") != std::string::npos) a.push_back(s);
  }
  return a;
}

TEST_F(InstCacheTest, CodeWrittenIntoRAMIsReadAndAnalysedWhenTheReadCompletes) {
  DEVFIX_OpenConnectedSimProbe();
  pDevice->NotifyConnectDone(1);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsConnected(); }));
  TEST_HostReadFromBoard();
  // The loops and IT blocks of trace.c, copied into RAM outside the program file.
  const U64 From = TEST_Sym(m_Elf, "loop_plain_body");
  const U64 To = TEST_Sym(m_Elf, "it_patterns_end");
  const U8* pCode = CODEIMG_GetHostPtr(From, To - From);
  ASSERT_NE(pCode, nullptr);
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(YELKINARM_WriteMemEx((U32)kRamCode, (U32)(To - From), pCode, 0), (int)(To - From));
  }
  // The reads go through the target data cache, with the target standing; the connection's
  // completion, which empties the caches, has been delivered.
  ASSERT_TRUE(PumpUntil([&] {
    return std::find(aRecCalls.begin(), aRecCalls.end(), "R:ConnectDone 1") != aRecCalls.end();
  }));
  MEMCACHE_Select(4, 0);
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  DEVICE_PEEK::IsHaltReported(pDevice).store(true);
  CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
  DEVSESSION_SetDataManager(pMgr);
  pMgr->InstallInstCacheReader();
  CProbeRecorder Rec;
  Core::ReadIntoInstCache(kRamCode, To - From);
  EXPECT_FALSE(Core::IsInstAnalyzed(kRamCode));
  ASSERT_TRUE(PumpUntil([&] { return Core::IsInstAnalyzed(kRamCode); }));
  // The probe is also asked to read the range into its trace cache.
  char acCmd[64];
  snprintf(acCmd, sizeof(acCmd), "ReadIntoTraceCache 0x20008000 0x%X", (unsigned)(To - From));
  ASSERT_TRUE(PumpUntil([&] {
    for (const std::string& s : Rec.Calls()) {
      if (s.find(acCmd) != std::string::npos) return true;
    }
    return false;
  }));
  char acRead[64];
  snprintf(acRead, sizeof(acRead), "YELKINARM_ReadMemEx(0x20008000, 0x%X, ptr, 0x0)",
           (unsigned)(To - From));
  EXPECT_EQ(_ProbeReads(Rec), std::vector<std::string>{acRead});
  size_t Checked = 0;
  for (const auto& [Addr, Insn] : TEST_ObjdumpInsns(m_Path)) {
    const U32 Size = Insn.Size;
    if (Addr < From || Addr >= To) continue;
    INST_INFO Info = {};
    EXPECT_EQ(INSTINFO_API.Get(&Info, kRamCode + (Addr - From)), (I32)Size) << std::hex << Addr;
    Checked++;
  }
  EXPECT_GT(Checked, 10u);
  Core::ReadIntoInstCache(kRamCode, To - From); // analysed: nothing more is read
  Pump(30);
  EXPECT_EQ(_ProbeReads(Rec).size(), 1u);
  pMgr->ClearPendingRequests();
  DEVSESSION_SetDataManager(nullptr);
  MEMCACHE_API.Exit();
}

} // namespace
