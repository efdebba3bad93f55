// Memory and register access of the simulated board in all the forms the device layer uses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/platform/probe/probe_test_util.h"

namespace {

const U32 kRam = 0x20000000u;
const U32 kSystCsr = 0xE000E010u;
const U32 kSystRvr = 0xE000E014u;
const U32 kSimScratch = 0x4000000Cu;

} // namespace

TEST(ProbeMem, TypedAndStreamForms) {
  TEST_Connect("SIM-M3-256K");
  ASSERT_EQ(0, YELKINARM_WriteU32(kRam, 0x44332211u));
  ASSERT_EQ(0, YELKIN_WriteU16_64(kRam + 4, 0x6655));
  ASSERT_EQ(0, YELKIN_WriteU8(kRam + 6, 0x77));
  ASSERT_EQ(0, YELKINARM_WriteU64(kRam + 8, 0x0FEDCBA987654321ull));
  U8 aBytes[16];
  ASSERT_EQ(16, YELKINARM_ReadMemEx(kRam, 16, aBytes, 0));
  const U8 aExpected[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x00,
                            0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F};
  EXPECT_EQ(0, memcmp(aExpected, aBytes, 16));
  U16 aHalf[3];
  U8 aStatus[3] = {9, 9, 9};
  ASSERT_EQ(3, YELKINARM_ReadMemU16(kRam + 2, 3, aHalf, aStatus));
  EXPECT_EQ(0x4433, aHalf[0]);
  EXPECT_EQ(0x0077, aHalf[2]);
  EXPECT_EQ(0, aStatus[0] | aStatus[1] | aStatus[2]);
  U64 Big;
  ASSERT_EQ(1, YELKIN_ReadMemU64_64(kRam + 8, 1, &Big, nullptr));
  EXPECT_EQ(0x0FEDCBA987654321ull, Big);
  U8 b;
  ASSERT_EQ(1, YELKINARM_ReadMemU8(kRam + 6, 1, &b, nullptr));
  EXPECT_EQ(0x77, b);

  // Reads that run out of memory end the count; the rest is marked not read.
  U32 aWords[3] = {1, 1, 1};
  memset(aStatus, 9, sizeof(aStatus));
  EXPECT_EQ(2, YELKINARM_ReadMemU32(kRam + 0x10000 - 8, 3, aWords, aStatus));
  EXPECT_EQ(0, aStatus[1]);
  EXPECT_EQ(1, aStatus[2]);
  EXPECT_EQ(0u, aWords[2]);
  U8 aEnd[8];
  EXPECT_EQ(3, YELKINARM_ReadMemEx(kRam + 0x10000 - 3, 8, aEnd, 0));
  EXPECT_TRUE(TEST_TakeErrors().empty());

  struct REFUSED {
    int Result;
    std::function<int()> Call;
    const char* sLine;
  } aRefused[] = {
      {YELKIN_ERR_MEMORY, [&] { return YELKINARM_ReadMemEx(0x30000000u, 4, aEnd, 0); },
       "ReadMem: no memory at 0x30000000"},
      {YELKIN_ERR_MEMORY, [] { return YELKINARM_WriteU32(0x30000000u, 1); },
       "WriteMem: no memory at 0x30000000"},
      {YELKIN_ERR_MEMORY, [&] { return YELKIN_ReadMemEx_64(0x100000000ull, 4, aEnd, 0); },
       "ReadMem: address 0x100000000 is above 4 GiB"},
      {YELKIN_ERR_MEMORY, [] { return YELKIN_WriteU32_64(0x120000000ull, 1); },
       "WriteMem: address 0x120000000 is above 4 GiB"},
      {YELKIN_ERR_BAD_ARG, [&] { return YELKIN_ReadMemZonedEx(kRam, 4, aEnd, 0, "Flash"); },
       "ReadMem: unknown memory zone \"Flash\""},
      {YELKIN_ERR_BAD_ARG, [&] { return YELKINARM_ReadMemEx(kRam, 4, aEnd, 3); },
       "ReadMem: access width 3"},
      {YELKIN_ERR_BAD_ARG, [] { return YELKINARM_ReadMemEx(kRam, 4, nullptr, 0); },
       "ReadMem: no data buffer"},
  };
  for (const REFUSED& r : aRefused) {
    SCOPED_TRACE(r.sLine);
    EXPECT_EQ(r.Result, r.Call());
    std::vector<std::string> aErr = TEST_TakeErrors();
    ASSERT_EQ(1u, aErr.size());
    EXPECT_EQ(r.sLine, aErr[0]);
  }
}

// Peripheral registers take exactly one access of the typed width; reads in the zone
// "Direct" leave the SysTick COUNTFLAG set, reads in the default zone clear it.
TEST(ProbeMem, PeripheralsAndZones) {
  TEST_Connect("SIM-M3-256K");
  ASSERT_EQ(0, YELKINARM_WriteU32(kSimScratch, 0xA5A55A5Au));
  U8 aBytes[4];
  ASSERT_EQ(4, YELKINARM_ReadMemEx(kSimScratch, 4, aBytes, 1));
  EXPECT_EQ(0x5A, aBytes[0]);
  EXPECT_EQ(0xA5, aBytes[3]);
  U16 Half;
  ASSERT_EQ(1, YELKIN_ReadMemZonedU16(kSimScratch + 2, 1, &Half, nullptr, "Default"));
  EXPECT_EQ(0xA5A5, Half);

  U16 Loop = TEST_ThumbBranchToSelf();
  ASSERT_EQ(0, YELKINARM_WriteU16(kRam + 0x200, Loop));
  TEST_SetReg(YELKINSIM_REG_PC, kRam + 0x200);
  ASSERT_EQ(0, YELKINARM_WriteU32(kSystRvr, 9));
  ASSERT_EQ(0, YELKINARM_WriteU32(kSystCsr, 5)); // enabled, core clock
  U32 Csr;
  for (int i = 0; i < 12; ++i) { // time passes: the counter wraps
    ASSERT_EQ(0, YELKINARM_Step());
  }
  ASSERT_EQ(1, YELKIN_ReadMemZonedU32(kSystCsr, 1, &Csr, nullptr, "Direct"));
  EXPECT_EQ(0x10005u, Csr);
  ASSERT_EQ(1, YELKIN_ReadMemZonedU32(kSystCsr, 1, &Csr, nullptr, "Direct"));
  EXPECT_EQ(0x10005u, Csr);
  ASSERT_EQ(1, YELKINARM_ReadMemU32(kSystCsr, 1, &Csr, nullptr));
  EXPECT_EQ(0x10005u, Csr);
  ASSERT_EQ(1, YELKINARM_ReadMemU32(kSystCsr, 1, &Csr, nullptr));
  EXPECT_EQ(5u, Csr);
}

// Writes into flash are collected inside the download bracket and programmed at its end;
// outside it they are programmed at once. The core itself cannot write flash.
TEST(ProbeMem, DownloadBracketAndErase) {
  TEST_Connect("SIM-M3-256K");
  ASSERT_EQ(0, YELKIN_EraseChip());
  ASSERT_EQ(0, YELKINARM_BeginDownload(0));
  U8 aData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(8, YELKINARM_WriteMemEx(0x100, 8, aData, 0));
  ASSERT_EQ(0, YELKINARM_WriteU32(0x200, 0x12345678u));
  EXPECT_EQ(0xFFFFFFFFu, TEST_Read32(0x100)); // not yet programmed
  EXPECT_EQ(12, YELKINARM_EndDownload());
  EXPECT_EQ(0x04030201u, TEST_Read32(0x100));
  EXPECT_EQ(0x12345678u, TEST_Read32(0x200));

  ASSERT_EQ(0, YELKINARM_BeginDownload(0));
  ASSERT_EQ(4, YELKINARM_WriteMemEx(0x3FFFE, 4, aData, 0)); // runs past the end of flash
  EXPECT_EQ(YELKIN_ERR_MEMORY, YELKINARM_EndDownload());
  EXPECT_EQ(std::vector<std::string>{"EndDownload: no memory at 0x00040000"}, TEST_TakeErrors());

  ASSERT_EQ(0, YELKIN_WriteZonedU32(0x300, 0xCAFEF00Du, "Direct"));
  EXPECT_EQ(0xCAFEF00Du, TEST_Read32(0x300));
  ASSERT_EQ(0, YELKIN_EraseChip());
  EXPECT_EQ(0xFFFFFFFFu, TEST_Read32(0x100));
}

// The end of a download that programmed new boot vectors resets a halted core, as probes reset
// the target after programming a program: the core starts from the new vector table. A download
// that wrote RAM, or flash elsewhere, or the same vectors again leaves the core as it was.
TEST(ProbeMem, FlashDownloadEndResetsTheHaltedCore) {
  TEST_Connect("SIM-M3-256K");
  ASSERT_EQ(0, YELKINARM_Halt());
  const U32 aVectors[2] = {0x20002000u, 0x00000201u}; // initial SP, reset handler (Thumb)
  ASSERT_EQ(0, YELKINARM_BeginDownload(0));
  ASSERT_EQ(8, YELKINARM_WriteMemEx(0, 8, (const U8*)aVectors, 0));
  ASSERT_EQ(8, YELKINARM_EndDownload());
  EXPECT_EQ(0x200u, TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(0x20002000u, TEST_Reg(YELKINSIM_REG_SP));
  const U32 Word = 0x12345678u;
  const U32 PcIndex = YELKINSIM_REG_PC;
  const U64 NewPc = 0x20000100u;
  U8 Status = 0;
  ASSERT_EQ(0, YELKINSIM_WriteRegs(&PcIndex, &NewPc, &Status, 1));
  const struct {
    U32 Addr;
    const void* pData;
    U32 Size;
  } aKept[] = {{0x20000000u, &Word, 4}, {0x400u, &Word, 4}, {0, aVectors, 8}};
  for (const auto& Row : aKept) {
    SCOPED_TRACE(Row.Addr);
    ASSERT_EQ(0, YELKINARM_BeginDownload(0));
    ASSERT_EQ((int)Row.Size, YELKINARM_WriteMemEx(Row.Addr, Row.Size, (const U8*)Row.pData, 0));
    ASSERT_EQ((int)Row.Size, YELKINARM_EndDownload());
    EXPECT_EQ(0x20000100u, TEST_Reg(YELKINSIM_REG_PC));
  }
}

// Code written by the debugger into executable memory replaces what the emulator had
// translated before.
TEST(ProbeMem, RewrittenCodeRunsAnew) {
  TEST_Connect("SIM-M3-256K");
  const U32 Code = kRam + 0x100;
  for (U32 Imm = 1; Imm <= 2; ++Imm) {
    SCOPED_TRACE(Imm);
    U16 aCode[2] = {TEST_ThumbMovs(0, Imm), TEST_ThumbBkpt(0)};
    ASSERT_EQ(4, YELKINARM_WriteMemEx(Code, 4, aCode, 0));
    TEST_SetReg(YELKINSIM_REG_PC, Code);
    ASSERT_TRUE(TEST_RunAndWait());
    EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
    EXPECT_EQ(Imm, TEST_Reg(YELKINSIM_REG_R0));
  }
}

TEST(ProbeMem, Registers) {
  TEST_Connect("SIM-M3-256K");
  for (U32 i = 0; i <= 12; ++i) {
    TEST_SetReg(i, 0x1000 + i);
  }
  for (U32 i = 0; i <= 12; ++i) {
    EXPECT_EQ(0x1000 + i, TEST_Reg(i));
  }
  // The current SP follows CONTROL.SPSEL in thread mode.
  TEST_SetReg(YELKINSIM_REG_MSP, 0x20001000u);
  TEST_SetReg(YELKINSIM_REG_PSP, 0x20000800u);
  EXPECT_EQ(0x20001000u, TEST_Reg(YELKINSIM_REG_SP));
  TEST_SetReg(YELKINSIM_REG_CONTROL, 2);
  EXPECT_EQ(0x20000800u, TEST_Reg(YELKINSIM_REG_SP));
  TEST_SetReg(YELKINSIM_REG_CONTROL, 0);
  TEST_SetReg(YELKINSIM_REG_BASEPRI, 0x40);
  EXPECT_EQ(0x40u, TEST_Reg(YELKINSIM_REG_BASEPRI));
  TEST_SetReg(YELKINSIM_REG_BASEPRI, 0);

  U32 aIdx[3] = {YELKINSIM_REG_PC, 23, YELKINSIM_REG_FAULTMASK};
  U64 aVal[3];
  U8 aStatus[3];
  ASSERT_EQ(0, YELKINSIM_ReadRegs(aIdx, aVal, aStatus, 3));
  EXPECT_EQ(0, aStatus[0]);
  EXPECT_EQ(1, aStatus[1]);
  EXPECT_EQ(0, aStatus[2]);
  EXPECT_EQ(YELKIN_ERR_BAD_ARG, YELKINSIM_ReadRegs(nullptr, aVal, aStatus, 1));
  TEST_TakeErrors();

  // v6-M has neither BASEPRI nor FAULTMASK.
  TEST_Connect("SIM-M0-64K");
  U32 aM0[2] = {YELKINSIM_REG_BASEPRI, YELKINSIM_REG_FAULTMASK};
  ASSERT_EQ(0, YELKINSIM_ReadRegs(aM0, aVal, aStatus, 2));
  EXPECT_EQ(1, aStatus[0]);
  EXPECT_EQ(1, aStatus[1]);
}
