// The terminal channel of the simulated probe on qbx_echo.c: finding the control block,
// reading the program's lines, writing typed lines, ring wrap and a full ring, and a
// damaged block.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/platform/probe/probe_test_util.h"

namespace {

const char* kFirmware = "qbx_echo_m3_O1.elf";
const U32 kSlice = 5000; // instructions run between host reads and writes

int _Exec(const std::string& sCmd) {
  char acErr[256];
  return YELKINARM_ExecCommand(sCmd.c_str(), acErr, sizeof acErr);
}

// _KORVAN_QBX as arm-none-eabi-nm lists it.
U32 _NmAddress() {
  std::istringstream Lines(TEST_RunTool("arm-none-eabi-nm " + TEST_FirmwarePath(kFirmware)));
  std::string Addr, Kind, Name;
  while (Lines >> Addr >> Kind >> Name) {
    if (Name == "_KORVAN_QBX") {
      return (U32)std::stoul(Addr, nullptr, 16);
    }
  }
  ADD_FAILURE() << "no _KORVAN_QBX in the symbol table";
  return 0;
}

std::string _Read() {
  std::string s;
  for (;;) {
    char ac[40];
    int n = YELKIN_QBXTERMINAL_Read(0, (U8*)ac, sizeof ac);
    EXPECT_GE(n, 0);
    if (n <= 0) {
      return s;
    }
    s.append(ac, (size_t)n);
  }
}

class QbxTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_Elf = TEST_Start("SIM-M3-256K", kFirmware);
    const int Bp = YELKIN_SetBPEx_64(TEST_Sym(m_Elf, "main"), YELKINARM_BP_TYPE_ANY);
    ASSERT_TRUE(TEST_RunAndWait()); // before qbx_init: no block yet
    ASSERT_EQ(YELKINARM_ClrBPEx((U32)Bp), 0);
    ASSERT_EQ(YELKIN_QBXTERMINAL_Control(YELKIN_QBXTERMINAL_CMD_START, nullptr), 0);
  }
  void TearDown() override {
    YELKINARM_Halt();
    YELKIN_QBXTERMINAL_Control(YELKIN_QBXTERMINAL_CMD_STOP, nullptr);
    YELKINARM_Close();
    for (const std::string& s : TEST_TakeErrors()) {
      ADD_FAILURE() << "error handler: " << s;
    }
  }

  // Runs n slices, reading after each; returns what arrived.
  std::string _RunAndRead(int NumSlices) {
    std::string s;
    for (int i = 0; i < NumSlices; ++i) {
      EXPECT_TRUE(TEST_RunAndWait(kSlice));
      s += _Read();
    }
    return s;
  }

  TEST_ELF m_Elf;
};

TEST_F(QbxTest, BlockFoundByAddressAndBySearchRangeGivesTickLines) {
  EXPECT_EQ(_Read(), "");                       // no block before the program's init
  ASSERT_EQ(_Exec("SetQBXAddr 0x20000004"), 0); // wrong address: nothing, silently
  EXPECT_EQ(_RunAndRead(2), "");
  char ac[32];
  snprintf(ac, sizeof ac, "SetQBXAddr 0x%X", _NmAddress());
  ASSERT_EQ(_Exec(ac), 0);
  const std::string s = _RunAndRead(20);
  EXPECT_EQ(s.substr(0, 14), "tick 0\ntick 1\n");
  ASSERT_EQ(_Exec("SetQBXAddr 0"), 0);
  ASSERT_EQ(_Exec("SetQBXSearchRanges 0x20000100 0x1000"), 0);
  ASSERT_EQ(YELKIN_QBXTERMINAL_Control(YELKIN_QBXTERMINAL_CMD_START, nullptr), 0);
  const std::string t = _RunAndRead(20);
  EXPECT_NE(t.find("tick "), std::string::npos);
  ASSERT_EQ(_Exec("SetQBXSearchRanges 0x20008000 0x1000"), 0); // holds no block
  ASSERT_EQ(YELKIN_QBXTERMINAL_Control(YELKIN_QBXTERMINAL_CMD_START, nullptr), 0);
  EXPECT_EQ(_RunAndRead(5), "");
}

// Each connection says anew where the block is: a place from the last one is forgotten.
TEST_F(QbxTest, PlaceOfTheBlockIsForgottenAtOpen) {
  ASSERT_EQ(_Exec("SetQBXSearchRanges 0x20008000 0x1000"), 0); // holds no block
  EXPECT_EQ(_RunAndRead(5), "");
  YELKINARM_Close();
  SetUp();
  EXPECT_EQ(_RunAndRead(20).substr(0, 14), "tick 0\ntick 1\n");
}

TEST_F(QbxTest, LinesLargerThanTheRingsArriveWholeAndComeBackUpperCased) {
  std::string Line;
  for (int i = 0; i < 15; ++i) {
    Line += "line part " + std::to_string(i) + ";"; // about 180 bytes: rings of 32 and 64
  }
  Line += "\n";
  std::string Upper = Line;
  for (char& c : Upper) {
    c = (char)toupper((unsigned char)c);
  }
  std::string Out = _RunAndRead(2); // the program has initialised its block
  size_t Sent = 0;
  int Writes = 0;
  for (int Round = 0; Sent < Line.size(); ++Round) {
    ASSERT_LT(Round, 1000) << "the program takes no more bytes";
    int n = YELKIN_QBXTERMINAL_Write(0, (const U8*)Line.data() + Sent, (U32)(Line.size() - Sent));
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 31); // a ring of 32 holds 31
    Sent += (size_t)n;
    Writes += n > 0;
    Out += _RunAndRead(1);
  }
  EXPECT_GT(Writes, 5);
  Out += _RunAndRead(10);
  EXPECT_NE(Out.find(Upper), std::string::npos) << Out;
  EXPECT_EQ(TEST_Read32(TEST_Sym(m_Elf, "qbx_echoed")), 1u);
}

TEST_F(QbxTest, FullRingWaitsOrDrops) {
  const U32 Ctl = _NmAddress();
  // Wait mode (the default): with nobody reading, the program stops at the full ring.
  EXPECT_TRUE(TEST_RunAndWait(2000000)); // far more ticks than the up ring of 64 holds
  const U32 Ticks = TEST_Read32(TEST_Sym(m_Elf, "qbx_ticks"));
  EXPECT_LT(Ticks, 12u);
  EXPECT_TRUE(TEST_RunAndWait(1000000));
  EXPECT_EQ(TEST_Read32(TEST_Sym(m_Elf, "qbx_ticks")), Ticks);
  EXPECT_EQ(TEST_Read32(Ctl + 20), 0u);
  EXPECT_EQ(_Read().substr(0, 7), "tick 0\n");
  // Drop mode, chosen before the program's init.
  YELKINARM_Close();
  m_Elf = TEST_Start("SIM-M3-256K", kFirmware);
  const int Bp = YELKIN_SetBPEx_64(TEST_Sym(m_Elf, "main"), YELKINARM_BP_TYPE_ANY);
  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(YELKINARM_ClrBPEx((U32)Bp), 0);
  ASSERT_EQ(YELKINARM_WriteU32(TEST_Sym(m_Elf, "qbx_flags"), 0), 0);
  EXPECT_TRUE(TEST_RunAndWait(3000000));
  EXPECT_GT(TEST_Read32(TEST_Sym(m_Elf, "qbx_ticks")), Ticks + 5);
  EXPECT_GT(TEST_Read32(Ctl + 20), 0u);
}

TEST_F(QbxTest, DamagedBlockGivesNothingAndOneErrorLine) {
  _RunAndRead(2);
  const U32 Ctl = _NmAddress();
  U8 ac[8];
  EXPECT_EQ(YELKIN_QBXTERMINAL_Read(1, ac, sizeof ac), YELKIN_ERR_BAD_ARG); // one up channel
  EXPECT_EQ(TEST_TakeErrors().size(), 1u);
  struct {
    U32 Off;   // field of the block
    U32 Value; // damaged value
    bool Up;   // the up channel is the damaged one (else the down channel)
  } const aCases[] = {
      {8, 2, true},                     // version
      {32 + 4, 0x00100000, true},       // up ring size beyond RAM
      {32 + 8, 64, true},               // up head outside the ring
      {32 + 0, 0x30000000, true},       // up ring address outside RAM
      {32 + 20 + 12, 0xFFFFFFFF, false} // down tail outside the ring
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.Off);
    const U32 Old = TEST_Read32(Ctl + c.Off);
    ASSERT_EQ(YELKINARM_WriteU32(Ctl + c.Off, c.Value), 0);
    if (c.Up) {
      EXPECT_EQ(YELKIN_QBXTERMINAL_Read(0, ac, sizeof ac), 0);
    } else {
      EXPECT_EQ(YELKIN_QBXTERMINAL_Write(0, ac, 1), 0);
    }
    EXPECT_EQ(TEST_TakeErrors().size(), 1u);
    ASSERT_EQ(YELKINARM_WriteU32(Ctl + c.Off, Old), 0);
  }
}

} // namespace
