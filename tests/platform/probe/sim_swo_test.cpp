// ITM stimulus ports and the SWO stream of the simulated board on itm.c: what arrives on each
// port, the raw packets under the ITM packet rules, overflow, speeds and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/probe/probe_test_util.h"

namespace {

// Runs a firmware image on a simulated board and compares what its stimulus ports send with the
// data found in target memory. A test enables the trace, runs to the symbol test_done, then reads
// either the payload of each port or the raw packet stream, which a small decoder splits by port.
// Expected values come from the halted target itself, so the board must still be connected when
// they are read. The fixture starts a fresh session for each test and fails it on error lines left
// over.
const char* kFirmware = "itm_m3_O1.elf";
const U32 kCpuHz = 50000000;
const U32 kSwoHz = 10000000;
const U32 kStreamSize = 1u << 20;

std::vector<U8> _ReadBytes(U32 Addr, U32 Size) {
  std::vector<U8> a(Size);
  EXPECT_EQ(YELKINARM_ReadMemEx(Addr, Size, a.data(), 0), (int)Size);
  return a;
}

// A zero-terminated text of the program.
std::vector<U8> _Text(const TEST_ELF& Elf, const char* sSym) {
  std::vector<U8> a;
  for (U32 Addr = TEST_Sym(Elf, sSym);; ++Addr) {
    U8 c = _ReadBytes(Addr, 1)[0];
    if (c == 0) {
      return a;
    }
    a.push_back(c);
  }
}

// Everything port Port holds, read in pieces and released.
std::vector<U8> _DrainPort(int Port) {
  std::vector<U8> a;
  for (;;) {
    U8 ac[100];
    // Reading does not remove the bytes. Without the flush of n bytes below, the loop would get
    // the same bytes again and never end.
    int n = YELKINARM_SWO_ReadStimulus(Port, ac, sizeof ac);
    EXPECT_GE(n, 0);
    if (n <= 0) {
      return a;
    }
    a.insert(a.end(), ac, ac + n);
    U32 Used = (U32)n;
    EXPECT_EQ(YELKINARM_SWO_Control(YELKINARM_SWO_CMD_FLUSH, &Used), 0);
  }
}

std::vector<U8> _ReadRawAll() {
  std::vector<U8> a;
  for (;;) {
    std::vector<U8> Chunk(65536);
    // No flush here, unlike for a port: the raw read itself consumes what it returns, and 0 ends
    // the loop.
    int n = YELKINSIM_SWO_ReadRaw(Chunk.data(), (U32)Chunk.size());
    EXPECT_GE(n, 0);
    if (n <= 0) {
      return a;
    }
    a.insert(a.end(), Chunk.begin(), Chunk.begin() + n);
  }
}

// The raw stream under the ITM packet rules: synchronisation (at least 47 zero bits, then
// a one), overflow 0x70, and software source packets (header bits 1:0 the payload size code
// 1, 2, 3 for 1, 2, 4 bytes, bit 2 clear, bits 7:3 the port).
struct DECODED {
  std::vector<U8> aPort[32]; // payload bytes per port
  int Syncs = 0;             // synchronisation packets
  int Overflows = 0;         // overflow packets
  bool LastIsOverflow = false;
};

DECODED _Decode(const std::vector<U8>& a) {
  DECODED d;
  size_t i = 0;
  while (i < a.size()) {
    U8 h = a[i];
    // Overwritten at each packet header, so after the loop it describes the last packet.
    d.LastIsOverflow = h == 0x70;
    if (h == 0) {
      size_t Zeros = 0;
      while (i < a.size() && a[i] == 0) {
        ++Zeros;
        ++i;
      }
      // The closing 0x80 goes out lowest bit first and adds seven zeros before its one: five zero
      // bytes give 5 * 8 + 7 = 47, just enough, while four give 39.
      EXPECT_GE(Zeros * 8 + 7, 47u);
      EXPECT_TRUE(i < a.size() && a[i] == 0x80) << "synchronisation without its end";
      ++d.Syncs;
      ++i;
      continue;
    }
    if (h == 0x70) {
      ++d.Overflows;
      ++i;
      continue;
    }
    // The length of any other packet is unknown here, so the next header could not be found and
    // decoding stops.
    if ((h & 3) == 0 || (h & 4) != 0) {
      ADD_FAILURE() << "unexpected header " << (int)h << " at " << i;
      break;
    }
    // Size code 3 means 4 bytes; 1 and 2 stand for themselves. Header 0x0B has code 3 and port 1,
    // so five bytes are consumed.
    size_t n = (h & 3) == 3 ? 4 : (h & 3);
    if (i + 1 + n > a.size()) {
      ADD_FAILURE() << "truncated packet at the end";
      break;
    }
    // A header byte shifted right by 3 is at most 31, so it stays inside aPort.
    d.aPort[h >> 3].insert(d.aPort[h >> 3].end(), a.begin() + (long)i + 1,
                           a.begin() + (long)(i + 1 + n));
    i += 1 + n;
  }
  return d;
}

class SwoTest : public ::testing::Test {
protected:
  void SetUp() override { m_Elf = TEST_Start("SIM-M3-256K", kFirmware); }
  void TearDown() override {
    YELKINARM_Halt();
    YELKINARM_SWO_DisableTarget(0xFFFFFFFFu);
    YELKINARM_SWO_Control(YELKINARM_SWO_CMD_FLUSH, nullptr);
    YELKINARM_Close();
    // Taken last, so errors from the clean-up calls count too. A test that provokes errors must
    // take them itself.
    for (const std::string& s : TEST_TakeErrors()) {
      ADD_FAILURE() << "error handler: " << s;
    }
  }

  void _RunToEnd(U32 PortMask) {
    // Enabled before the core runs, so the capture covers the run from its start. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_EQ(YELKINARM_SWO_EnableTarget(kCpuHz, kSwoHz, 0, PortMask), 0);
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(m_Elf, "test_done"));
  }

  std::vector<U8> _Expected(int Port) {
    if (Port == 0) {
      std::vector<U8> a = _Text(m_Elf, "itm_text");
      std::vector<U8> b = _Text(m_Elf, "itm_text_after");
      a.insert(a.end(), b.begin(), b.end());
      return a;
    }
    std::vector<U8> a;
    std::vector<U8> v16 = _ReadBytes(TEST_Sym(m_Elf, "itm_values16"), 16);
    std::vector<U8> v32 = _ReadBytes(TEST_Sym(m_Elf, "itm_values32"), 32);
    return Port == 1 ? v16 : v32;
  }

  TEST_ELF m_Elf;
};

TEST_F(SwoTest, PortsDeliverTheTextAndValuesAndNothingWhileDisabled) {
  _RunToEnd(0x7);
  EXPECT_EQ(_DrainPort(0), _Expected(0)); // the hidden text (TER, TCR off) is absent
  EXPECT_EQ(_DrainPort(1), _Expected(1));
  EXPECT_EQ(_DrainPort(2), _Expected(2));
  EXPECT_TRUE(_DrainPort(3).empty());
}

TEST_F(SwoTest, ReadStimulusPeeksUntilReleased) {
  _RunToEnd(0x1);
  U8 a[4], b[4];
  ASSERT_EQ(YELKINARM_SWO_ReadStimulus(0, a, 4), 4);
  ASSERT_EQ(YELKINARM_SWO_ReadStimulus(0, b, 4), 4);
  EXPECT_EQ(memcmp(a, b, 4), 0);
  U32 Two = 2;
  ASSERT_EQ(YELKINARM_SWO_Control(YELKINARM_SWO_CMD_FLUSH, &Two), 0);
  // Two of the four bytes are released, so the next read starts at a[2].
  ASSERT_EQ(YELKINARM_SWO_ReadStimulus(0, b, 2), 2);
  EXPECT_EQ(memcmp(a + 2, b, 2), 0);
  EXPECT_TRUE(_DrainPort(1).empty()); // only port 0 was enabled
  ASSERT_EQ(YELKINARM_SWO_Control(YELKINARM_SWO_CMD_FLUSH, nullptr), 0);
  EXPECT_EQ(YELKINARM_SWO_ReadStimulus(0, b, 2), 0);
}

TEST_F(SwoTest, RawStreamDecodesToTheSameAndRepeats) {
  _RunToEnd(0x7);
  const std::vector<U8> Raw = _ReadRawAll();
  ASSERT_FALSE(Raw.empty());
  const DECODED d = _Decode(Raw);
  EXPECT_EQ(d.Syncs, 1);
  EXPECT_EQ(Raw[0], 0); // the capture starts with the synchronisation packet
  EXPECT_EQ(d.Overflows, 0);
  for (int Port = 0; Port < 3; ++Port) {
    EXPECT_EQ(d.aPort[Port], _Expected(Port)) << "port " << Port;
  }
  YELKINARM_Close();
  m_Elf = TEST_Start("SIM-M3-256K", kFirmware);
  // Trace state is cleared before the second run, which must then give the same stream byte for
  // byte.
  YELKINARM_SWO_Control(YELKINARM_SWO_CMD_FLUSH, nullptr);
  YELKINARM_SWO_DisableTarget(0xFFFFFFFFu);
  _RunToEnd(0x7);
  EXPECT_EQ(_ReadRawAll(), Raw);
}

TEST_F(SwoTest, AFullStreamEndsInAnOverflowPacket) {
  // The trace is still off during this first run, so only the run after the write to itm_flood is
  // captured.
  const int Bp = YELKIN_SetBPEx_64(TEST_Sym(m_Elf, "main"), YELKINARM_BP_TYPE_ANY);
  ASSERT_TRUE(TEST_RunAndWait()); // past the start-up code, which zeroes itm_flood
  ASSERT_EQ(YELKINARM_ClrBPEx((U32)Bp), 0);
  ASSERT_EQ(YELKINARM_WriteU32(TEST_Sym(m_Elf, "itm_flood"), 1), 0);
  _RunToEnd(0x7);
  const std::vector<U8> Raw = _ReadRawAll();
  EXPECT_LE(Raw.size(), kStreamSize);
  // A source packet takes up to 5 bytes and the overflow packet 1, so the stream may end slightly
  // short of the limit.
  EXPECT_GT(Raw.size(), kStreamSize - 8);
  const DECODED d = _Decode(Raw);
  EXPECT_EQ(d.Overflows, 1);
  EXPECT_TRUE(d.LastIsOverflow);
  EXPECT_EQ(d.aPort[0], _Expected(0));
}

TEST_F(SwoTest, CloseStopsTheCaptureAndTheTrace) {
  ASSERT_EQ(YELKINARM_SWO_EnableTarget(kCpuHz, kSwoHz, 0, 0x7), 0);
  ASSERT_EQ(YELKIN_STRACE_Start(), 0);
  YELKINARM_Close();
  // Connects without loading the program again, then runs with neither trace enabled: both reads
  // must find nothing.
  TEST_Connect("SIM-M3-256K"); // the same board, still at reset
  YELKINARM_SWO_Control(YELKINARM_SWO_CMD_FLUSH, nullptr);
  ASSERT_TRUE(TEST_RunAndWait());
  U8 ac[8];
  EXPECT_EQ(YELKINSIM_SWO_ReadRaw(ac, sizeof ac), 0);
  U32 aPc[8];
  EXPECT_EQ(YELKIN_STRACE_Read(aPc, 8), 0);
}

TEST_F(SwoTest, SpeedsAndRefusals) {
  U32 aSpeed[10];
  ASSERT_EQ(YELKINARM_SWO_GetCompatibleSpeeds(kCpuHz, 0, aSpeed, 10), 10);
  for (U32 i = 0; i < 10; ++i) {
    // 50 MHz / 4 = 12.5 MHz is above the limit, so the list starts at divisor 5 with 10 MHz and
    // ends at divisor 14.
    EXPECT_EQ(aSpeed[i], kCpuHz / (5 + i)) << i; // 12 MHz at most, fastest first
  }
  ASSERT_EQ(YELKINARM_SWO_GetCompatibleSpeeds(kCpuHz, 4000000, aSpeed, 2), 2);
  // Divisor 12 gives 4166666 Hz, above the 4 MHz asked for; 13 gives 3846153 Hz.
  EXPECT_EQ(aSpeed[0], kCpuHz / 13);
  // 50 MHz / 9 MHz is not a whole number, so no divisor gives this speed.
  EXPECT_EQ(YELKINARM_SWO_EnableTarget(kCpuHz, 9000000, 0, 1), YELKIN_ERR_BAD_ARG);
  // Ports run from 0 to 31, so 32 is the first one refused.
  EXPECT_EQ(YELKINARM_SWO_ReadStimulus(32, (U8*)aSpeed, 1), YELKIN_ERR_BAD_ARG);
  EXPECT_EQ(TEST_TakeErrors().size(), 2u);
  YELKINARM_Close();
  TEST_Start("SIM-M0-64K", "basic_m0_Os.elf");
  // 48 MHz / 12 MHz is exactly 4 and within the limit, so the speed is valid and the refusal comes
  // from the missing ITM.
  EXPECT_EQ(YELKINARM_SWO_EnableTarget(48000000, 12000000, 0, 1), YELKIN_ERR_NOT_SIMULATED);
  EXPECT_EQ(TEST_TakeErrors(), std::vector<std::string>{"SWO_EnableTarget: SIM-M0-64K has no ITM"});
}

} // namespace
