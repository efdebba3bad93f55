// The CPU's registers from the register value cache through the core support plug-in's probe
// index mapping, and the register name list the native plug-in receives.
#include <gtest/gtest.h>

#include <vector>

#include "core/coreif.h"
#include "core/regcache.h"
#include "plugins/rtostask.h"

namespace {

// Core register i is probe register i + 2; register 5 has none.
int _ProbeIndex(U32 CoreReg) {
  return CoreReg == 5 ? -1 : (int)CoreReg + 2;
}

// A register set of its own storage.
struct TEST_SET {
  std::vector<U64> aValue;
  std::vector<U8> aStatus;
  std::vector<U8> aLoc;
  FRAME_REG_SET Set{};
  explicit TEST_SET(U32 n) : aValue(n, 0xdead), aStatus(n, 9), aLoc(n * 168, 0xee) {
    Set.NumRegs = n;
    Set.ValueWidth = 8;
    Set.paValue = aValue.data();
    Set.paStatus = aStatus.data();
    Set.paLoc = aLoc.data();
  }
};

} // namespace

TEST(RtosTask, CpuRegistersFromTheCache) {
  const CORE_PLUGIN_API* pOldApi = Core::GetPluginAPI();
  const CORE_INFO OldInfo = Core::Info;
  CORE_PLUGIN_API Api{};
  Api.pfProbeRegIndex = _ProbeIndex;
  Core::SetPluginAPI(&Api);
  Core::Info.MaxUnwindRegIdx = 7;
  ASSERT_EQ(REGCACHE_Init(9), 0);
  const U32 aIndex[] = {2, 3, 4, 8};
  const U64 aValue[] = {100, 101, 102, 106};
  ASSERT_EQ(REGCACHE_PutRegs(4, aIndex, aValue), 0);
  TEST_SET s(10);
  EXPECT_EQ(RTOSTASK_LoadCpuRegsFromCache(&s.Set), 0);
  // Registers 0 to 2 and 6 cached; 3 and 4 not (probe 5, 6); 5 unmapped; 7 maps to probe 9,
  // beyond the cache; 8 and 9 beyond the unwindable index stay unknown.
  const U64 aWantValue[] = {100, 101, 102, 0, 0, 0, 106, 0, 0, 0};
  const U8 aWantStatus[] = {0, 0, 0, 1, 1, 1, 0, 1, 3, 3};
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.aValue[i], aWantValue[i]);
    EXPECT_EQ(s.aStatus[i], aWantStatus[i]);
  }
  EXPECT_EQ(s.aLoc[0], 0);
  // Without the mapping entry no register has an index; a disabled cache gives none either.
  Api.pfProbeRegIndex = nullptr;
  EXPECT_EQ(RTOSTASK_LoadCpuRegsFromCache(&s.Set), 0);
  EXPECT_EQ(s.aStatus[0], 1);
  Api.pfProbeRegIndex = _ProbeIndex;
  REGCACHE_Exit();
  EXPECT_EQ(RTOSTASK_LoadCpuRegsFromCache(&s.Set), 0);
  EXPECT_EQ(s.aStatus[0], 1);
  EXPECT_EQ(RTOSTASK_LoadCpuRegsFromCache(nullptr), -1);
  Core::SetPluginAPI(pOldApi);
  Core::Info = OldInfo;
}

TEST(RtosTask, RegisterNameList) {
  EXPECT_EQ(RTOSTASK_JoinRegNames({{"R0", "A1"}, {}, {"R2"}}, 4), QByteArray("R0,,R2,"));
  EXPECT_EQ(RTOSTASK_JoinRegNames({{"R0"}, {"R1"}}, 1), QByteArray("R0"));
  EXPECT_EQ(RTOSTASK_JoinRegNames({}, 0), QByteArray());
}

// Without a native plug-in the registers are not available, and the set is left cleared.
TEST(RtosTask, NoPluginNoRegisters) {
  TEST_SET s(4);
  EXPECT_EQ(RTOSTASK_GetTaskRegsFromPlugin(1, "R0,R1,R2,R3", &s.Set), -1);
  EXPECT_EQ(s.aStatus[0], 3);
  EXPECT_EQ(s.aValue[0], 0u);
  EXPECT_EQ(RTOSTASK_GetTaskRegsFromPlugin(1, "", nullptr), -1);
}
