// The plug-in on the simulated board: register entries, system registers, vector catch and
// semihosting, with the probe library of this process found by the plug-in.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>

#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

constexpr U32 DEMCR = 0xE000EDFCu;
constexpr U32 NUM_REGS = YELKINSIM_REG_LAST + 1;

// A board with the program loaded and halted at reset, and the plug-in for its core.
const CORE_PLUGIN_API& _Start(const char* sDevice, I32 CoreId, const std::string& sFirmware,
                              TEST_ELF* pElf = nullptr) {
  TEST_ELF Elf = TEST_Start(sDevice, sFirmware);
  if (pElf != nullptr) {
    *pElf = Elf;
  }
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(CoreId).API;
  TEST_HostReadFromBoard();
  TEST_TakeHostLog();
  return API;
}

U64 _Read(const CORE_PLUGIN_API& API, U32 Reg) {
  U64 v = ~0ull;
  U8 Status = 0xFF;
  EXPECT_EQ(0, API.pfReadRegs(1, &Reg, 8, &v, &Status)) << Reg;
  EXPECT_EQ(0, Status) << Reg;
  return v;
}

} // namespace

TEST(ArmBoard, RegisterWritesReadBack) {
  const CORE_PLUGIN_API& API = _Start("SIM-M3-256K", TEST_CORE_M3, "basic_m3_O0.elf");
  U32 aIndex[NUM_REGS];
  U64 aValue[NUM_REGS];
  for (U32 i = 0; i < NUM_REGS; ++i) {
    aIndex[i] = i;
  }
  U8 aStatus[NUM_REGS];
  ASSERT_EQ(0, API.pfReadRegs(NUM_REGS, aIndex, sizeof(aValue), aValue, aStatus));
  for (U32 i = 0; i < NUM_REGS; ++i) {
    EXPECT_EQ(0, aStatus[i]) << i;
    EXPECT_EQ(aValue[i], (U64)TEST_Reg(i)) << i; // the probe's own view
  }
  // General registers, PC and the masks: values written read back through both paths.
  const U32 aWrite[] = {0,
                        1,
                        7,
                        12,
                        YELKINSIM_REG_LR,
                        YELKINSIM_REG_PC,
                        YELKINSIM_REG_PRIMASK,
                        YELKINSIM_REG_BASEPRI};
  const U64 aNew[] = {0x11111111, 0x22222222, 0x77777777, 0xCCCCCCCC,
                      0x0000ABCD, 0x00000200, 1,          0x40};
  constexpr U32 N = sizeof(aWrite) / sizeof(aWrite[0]);
  ASSERT_EQ(0, API.pfWriteRegs(N, aWrite, N * 8, aNew, nullptr));
  U64 aBack[N];
  ASSERT_EQ(0, API.pfReadRegs(N, aWrite, N * 8, aBack, nullptr));
  for (U32 i = 0; i < N; ++i) {
    EXPECT_EQ(aNew[i], aBack[i]) << aWrite[i];
    EXPECT_EQ(aNew[i], (U64)TEST_Reg(aWrite[i])) << aWrite[i];
  }
  // By name: system registers.
  U64 v = 0;
  ASSERT_EQ(0, API.pfReadSysReg("basepri", 8, &v));
  EXPECT_EQ(0x40u, v);
  const U64 Zero = 0;
  ASSERT_EQ(0, API.pfWriteSysReg("PRIMASK", 8, &Zero));
  EXPECT_EQ(0u, _Read(API, YELKINSIM_REG_PRIMASK));
  EXPECT_EQ(-1, API.pfReadSysReg("PRIMASK", 4, &v)); // the caller's buffer is 8 bytes
  // Refused requests: a buffer smaller than count x 8, no count, an index outside the core.
  EXPECT_NE(0, API.pfReadRegs(2, aWrite, 15, aBack, nullptr));
  EXPECT_NE(0, API.pfReadRegs(0, aWrite, 8, aBack, nullptr));
  U32 Bad = NUM_REGS;
  U8 Status = 0;
  EXPECT_EQ(0, API.pfReadRegs(1, &Bad, 8, aBack, &Status));
  EXPECT_EQ(1, Status);
  EXPECT_NE(0, API.pfReadRegs(1, &Bad, 8, aBack, nullptr));
  EXPECT_TRUE(TEST_TakeHostLog().empty());
}

TEST(ArmBoard, ReadsWhileRunningFail) {
  const CORE_PLUGIN_API& API = _Start("SIM-M3-256K", TEST_CORE_M3, "basic_m3_O0.elf");
  const U32 Loop = 0x20000100; // "b ." in RAM: the core runs until halted
  ASSERT_EQ(0, YELKINARM_WriteU16(Loop, TEST_ThumbBranchToSelf()));
  TEST_SetReg(YELKINSIM_REG_PC, Loop | 1);
  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
  ASSERT_EQ(0, YELKINARM_IsHalted());
  U32 Reg = YELKINSIM_REG_PC;
  U64 v = 0;
  U8 Status = 0;
  EXPECT_NE(0, API.pfReadRegs(1, &Reg, 8, &v, &Status));
  EXPECT_NE(0, API.pfWriteRegs(1, &Reg, 8, &v, nullptr));
  EXPECT_NE(0, API.pfReadSysReg("xPSR", 8, &v));
  ASSERT_EQ(0, YELKINARM_Halt());
  EXPECT_EQ(Loop, (U32)_Read(API, YELKINSIM_REG_PC));
  EXPECT_TRUE(TEST_TakeHostLog().empty());
}

// A v6-M core has no BASEPRI and FAULTMASK: status 1 with a status array, failure without.
TEST(ArmBoard, V6MLacksBasepriAndFaultmask) {
  const CORE_PLUGIN_API& API = _Start("SIM-M0-64K", TEST_CORE_M0, "basic_m0_Os.elf");
  U32 aIndex[] = {YELKINSIM_REG_PRIMASK, YELKINSIM_REG_BASEPRI, YELKINSIM_REG_FAULTMASK,
                  YELKINSIM_REG_CONTROL};
  U64 aValue[4];
  U8 aStatus[4];
  ASSERT_EQ(0, API.pfReadRegs(4, aIndex, sizeof(aValue), aValue, aStatus));
  EXPECT_EQ(0, aStatus[0]);
  EXPECT_EQ(1, aStatus[1]);
  EXPECT_EQ(1, aStatus[2]);
  EXPECT_EQ(0, aStatus[3]);
  EXPECT_NE(0, API.pfReadRegs(4, aIndex, sizeof(aValue), aValue, nullptr));
  U64 v = 0;
  EXPECT_EQ(-1, API.pfReadSysReg("BASEPRI", 8, &v));
  EXPECT_EQ(-1, API.pfWriteSysReg("FAULTMASK", 8, &v));
  EXPECT_EQ(0, API.pfReadSysReg("PRIMASK", 8, &v));
}

// The hard-fault catch (the last entry of the list) makes a faulting program halt at the
// handler with cause VECTOR_CATCH; clearing it lets the handler run.
TEST(ArmBoard, HardFaultCatchHaltsFaultingProgram) {
  TEST_ELF Elf;
  const CORE_PLUGIN_API& API = _Start("SIM-M3-256K", TEST_CORE_M3, "faults_m3_O0.elf", &Elf);
  const int HardFault = API.pfGetVectorCatch(-1, nullptr) - 1;
  ASSERT_EQ(0, API.pfSetVectorCatch(1u << HardFault));
  EXPECT_EQ(1u << 10, TEST_Read32(DEMCR) & 0x7F1u);
  ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_select"), 3)); // UDF
  ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_in_handler"), 0));
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_VECTOR_CATCH, TEST_HaltInfo().Cause);
  EXPECT_EQ(TEST_Sym(Elf, "HardFault_Handler"), (U32)_Read(API, YELKINSIM_REG_PC));
  // Core reset catch alone: DEMCR's other bits stay.
  ASSERT_EQ(0, YELKINARM_WriteU32(DEMCR, TEST_Read32(DEMCR) | (1u << 24))); // TRCENA
  ASSERT_EQ(0, API.pfSetVectorCatch(1u));
  EXPECT_EQ((1u << 24) | 1u, TEST_Read32(DEMCR));
  ASSERT_EQ(0, API.pfSetVectorCatch(0));
  EXPECT_EQ(1u << 24, TEST_Read32(DEMCR));
  // Without the catch the handler runs to test_done.
  TEST_Load(Elf);
  ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_select"), 3));
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
  EXPECT_EQ(1u, TEST_Read32(TEST_Sym(Elf, "fault_count")));
  EXPECT_TRUE(TEST_TakeHostLog().empty());
}

TEST(ArmBoard, SemihostingRequestsAndCompletion) {
  TEST_ELF Elf;
  const CORE_PLUGIN_API& API = _Start("SIM-M3-256K", TEST_CORE_M3, "sh_demo_m3_O0.elf", &Elf);
  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
  ASSERT_EQ(0xABu, TEST_HaltInfo().Number);
  const U64 PC = _Read(API, YELKINSIM_REG_PC);
  U32 Op = 0;
  U64 Block = 0;
  // Not set up: an ordinary halt.
  EXPECT_EQ(CORE_SH_NONE, API.pfCheckSemihostingTrap(PC, &Op, &Block, 0));
  ASSERT_EQ(0, API.pfInitSemihosting(""));
  // The first call is SYS_WRITE0 with the text's address.
  ASSERT_EQ(CORE_SH_REQUEST, API.pfCheckSemihostingTrap(PC, &Op, &Block, 0));
  EXPECT_EQ(_Read(API, YELKINSIM_REG_R0), Op);
  EXPECT_EQ(0x04u, Op);
  EXPECT_EQ(_Read(API, 1), Block);
  ASSERT_EQ(0, API.pfCompleteSemihosting(0x1234));
  EXPECT_EQ(0x1234u, _Read(API, YELKINSIM_REG_R0));
  EXPECT_EQ(PC + 2, _Read(API, YELKINSIM_REG_PC));
  EXPECT_EQ(-1, API.pfCompleteSemihosting(0)); // nothing pending
  EXPECT_EQ(PC + 2, _Read(API, YELKINSIM_REG_PC));
  // At the semihosting halt function (PC -1): R0 and R1; the answer writes R0 only.
  TEST_SetReg(YELKINSIM_REG_R0, 0x18);
  TEST_SetReg(1, 0x20026);
  ASSERT_EQ(CORE_SH_REQUEST, API.pfCheckSemihostingTrap(~0ull, &Op, &Block, 0));
  EXPECT_EQ(0x18u, Op);
  EXPECT_EQ(0x20026u, Block);
  ASSERT_EQ(0, API.pfCompleteSemihosting(7));
  EXPECT_EQ(7u, _Read(API, YELKINSIM_REG_R0));
  EXPECT_EQ(PC + 2, _Read(API, YELKINSIM_REG_PC));
  // This system's own operations 0x00 and 0x40 are requests.
  char acInfo[256] = {};
  EXPECT_EQ(-1, API.pfGetSemihostingTrapInfo(acInfo, sizeof(acInfo))); // no unknown trap yet
  for (U32 Own : {0x00u, 0x40u}) {
    TEST_SetReg(YELKINSIM_REG_R0, Own);
    EXPECT_EQ(CORE_SH_REQUEST, API.pfCheckSemihostingTrap(PC, &Op, &Block, 0)) << Own;
    EXPECT_EQ(Own, Op);
  }
  // BKPT 0xAB with an operation no standard knows; BKPT #0 at test_done; no BKPT at all.
  TEST_SetReg(YELKINSIM_REG_R0, 0x99);
  EXPECT_EQ(CORE_SH_UNKNOWN, API.pfCheckSemihostingTrap(PC, &Op, &Block, 0));
  const int n = API.pfGetSemihostingTrapInfo(acInfo, sizeof(acInfo));
  char acPC[16];
  snprintf(acPC, sizeof(acPC), "0x%08llX", (unsigned long long)PC);
  EXPECT_EQ(n, (int)strlen(acInfo));
  EXPECT_NE(nullptr, strstr(acInfo, "BKPT 0xAB")) << acInfo;
  EXPECT_NE(nullptr, strstr(acInfo, "R0 = 0x00000099")) << acInfo;
  EXPECT_NE(nullptr, strstr(acInfo, acPC)) << acInfo;
  EXPECT_EQ(5, API.pfGetSemihostingTrapInfo(acInfo, 6)); // cut to the buffer
  EXPECT_EQ(5u, strlen(acInfo));
  EXPECT_EQ(CORE_SH_NONE, API.pfCheckSemihostingTrap(TEST_Sym(Elf, "test_done"), &Op, &Block, 0));
  EXPECT_EQ(CORE_SH_NONE, API.pfCheckSemihostingTrap(TEST_Sym(Elf, "main"), &Op, &Block, 0));
  EXPECT_EQ(-1, API.pfCheckSemihostingTrap(0x30000000, &Op, &Block, 0)); // unreadable
  // ModeBKPT and BKPTNumber of the configuration text.
  TEST_SetReg(YELKINSIM_REG_R0, 0x04);
  const struct {
    const char* sConfig;
    int AtSemihostBkpt; // outcome at BKPT 0xAB
    int AtBkpt0;        // outcome at test_done's BKPT #0, the program's own breakpoint
  } aMode[] = {
      {"ModeBKPT=1", CORE_SH_NO_TRAP, CORE_SH_NONE},
      {"ModeBKPT=2", CORE_SH_NONE, CORE_SH_NONE},
      {"ModeSVC=2, ModeBKPT=0x0,Vector=8", CORE_SH_REQUEST, CORE_SH_NONE},
      {"BKPTNumber=0", CORE_SH_NONE, CORE_SH_REQUEST},
      {"BKPTNumber=zero", CORE_SH_REQUEST, CORE_SH_NONE},
  };
  for (const auto& m : aMode) {
    ASSERT_EQ(0, API.pfInitSemihosting(m.sConfig));
    EXPECT_EQ(m.AtSemihostBkpt, API.pfCheckSemihostingTrap(PC, &Op, &Block, 0)) << m.sConfig;
    EXPECT_EQ(m.AtBkpt0, API.pfCheckSemihostingTrap(TEST_Sym(Elf, "test_done"), &Op, &Block, 0))
        << m.sConfig;
  }
  API.pfExitSemihosting();
  EXPECT_EQ(CORE_SH_NONE, API.pfCheckSemihostingTrap(PC, &Op, &Block, 0));
  EXPECT_TRUE(TEST_TakeHostLog().empty());
}

// The instruction record of a BKPT says to step over it on resume.
TEST(ArmBoard, BkptIsSkippedOnResume) {
  TEST_ELF Elf;
  const CORE_PLUGIN_API& API = _Start("SIM-M3-256K", TEST_CORE_M3, "sh_demo_m3_O0.elf", &Elf);
  INST_INFO Info;
  ASSERT_EQ(0, API.pfInstInfo(CORE_MODE_THUMB, TEST_Sym(Elf, "test_done"), &Info));
  EXPECT_EQ(2u, Info.Size);
  EXPECT_TRUE(Info.Flags & CORE_INST_SKIP_RESUME);
  EXPECT_EQ("bkpt\t0x0000", TEST_InstText(TEST_Sym(Elf, "test_done")));
}
