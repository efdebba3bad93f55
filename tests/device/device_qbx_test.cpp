// The terminal channel through the device layer on qbx_echo.c, driven as the terminal window
// drives it: the control block's address or search ranges sent to the probe, tick lines
// read in order, a typed line echoed, the refusals, short writes and the stops.
#include <algorithm>
#include <atomic>
#include <sstream>

#include "core/sysvar.h"
#include "device/CDevice_priv.h"
#include "probe_recorder.h"
#include "stream_fixture.h"

namespace {

const char* kFirmware = "qbx_echo_m3_O1.elf";
const U32 kSlice = 5000; // instructions run between reads

// _KORVAN_QBX as arm-none-eabi-nm lists it.
U32 _NmAddress() {
  std::istringstream Lines(TEST_RunTool("arm-none-eabi-nm " + TEST_FirmwarePath(kFirmware)));
  std::string Addr, Kind, Name;
  while (Lines >> Addr >> Kind >> Name) {
    if (Name == "_KORVAN_QBX") return (U32)std::stoul(Addr, nullptr, 16);
  }
  ADD_FAILURE() << "no _KORVAN_QBX in the symbol table";
  return 0;
}

// The texts of the probe commands among the recorded calls, each sent with a reply buffer
// of 513 bytes.
std::vector<std::string> _Commands(CProbeRecorder& Rec) {
  std::vector<std::string> a;
  const std::string Prefix = "YELKINARM_ExecCommand(\"";
  const std::string Suffix = "\", ptr, 513)";
  for (const std::string& s : Rec.Calls()) {
    if (s.compare(0, Prefix.size(), Prefix) != 0) continue;
    EXPECT_EQ(s.substr(s.size() - Suffix.size()), Suffix);
    a.push_back(s.substr(Prefix.size(), s.size() - Prefix.size() - Suffix.size()));
  }
  return a;
}

class QbxDeviceTest : public StreamTest {
protected:
  void SetUp() override {
    StreamTest::SetUp();
    SYSVAR_SetInt(VAR_QBX_ENABLED, 1);
  }
  void TearDown() override {
    PROBE_SetAPI(nullptr);
    SYSVAR_SetInt(VAR_QBX_ENABLED, 0);
    StreamTest::TearDown();
  }

  // What the terminal does when capture is switched on: the block address of the program's
  // _KORVAN_QBX (-1 without one), then the start job.
  bool StartCapture(U64 Addr) {
    EXPECT_EQ(pDevice->SetConfigParamAsync(DCP_QBX_CTRL_BLOCK_ADDR, (I64)Addr), 0);
    return RunSimpleJob(JT_START_QBX);
  }
  // Runs the board a slice at a time, reading after each, until the text holds Want.
  bool ReadUntil(const std::string& Want, int MaxSlices = 100) {
    for (int i = 0; i < MaxSlices; i++) {
      EXPECT_TRUE(TEST_RunAndWait(kSlice));
      EXPECT_TRUE(RunAsync(JT_READ_QBX, &CDevice::ReadQBXAsync));
      if (Data.QBXText.find(Want) != std::string::npos) return true;
    }
    return false;
  }
  bool Write(const std::string& Text) {
    const size_t Pos = aRecCalls.size();
    if (pDevice->WriteQBXAsync((U32)Text.size(), (const U8*)Text.data()) != 0) return false;
    return WaitForJob(JT_WRITE_QBX, Pos);
  }
};

TEST_F(QbxDeviceTest, BlockAddressOfTheProgramThenTickLinesInOrder) {
  const TEST_ELF Elf = StartProgram(kFirmware);
  CProbeRecorder Rec;
  ASSERT_TRUE(StartCapture(TEST_Sym(Elf, "_KORVAN_QBX")));
  char acCmd[64];
  snprintf(acCmd, sizeof(acCmd), "SetQBXAddr 0x%x", _NmAddress());
  EXPECT_EQ(_Commands(Rec), std::vector<std::string>{acCmd});
  EXPECT_TRUE(HasText(std::string("Executed Yelkin command \"") + acCmd + "\""));
  EXPECT_EQ(pDevice->GetStreamState().IsQBXStarted.load(), 1);
  ASSERT_TRUE(ReadUntil("tick 5\n")) << Data.QBXText;
  EXPECT_EQ(Data.QBXText.substr(0, 42), "tick 0\ntick 1\ntick 2\ntick 3\ntick 4\ntick 5\n");
}

TEST_F(QbxDeviceTest, LineWrittenWithCrLfComesBackUpperCased) {
  const TEST_ELF Elf = StartProgram(kFirmware);
  ASSERT_TRUE(StartCapture(TEST_Sym(Elf, "_KORVAN_QBX")));
  ASSERT_TRUE(ReadUntil("tick 1\n"));
  ASSERT_TRUE(Write("echo me\r\n"));
  ASSERT_TRUE(ReadUntil("ECHO ME\r\n")) << Data.QBXText;
  EXPECT_EQ(TEST_Read32(TEST_Sym(Elf, "qbx_echoed")), 1u);
  EXPECT_TRUE(Data.aWriteFailed.empty());
}

// Without an address (-1) nothing is sent for it, and one range over RAM finds the block.
TEST_F(QbxDeviceTest, SearchRangeFindsTheBlockWithoutAnAddress) {
  StartProgram(kFirmware);
  DEVICE_PEEK::Config(pDevice).QBXNumSearchRanges = 1;
  DEVICE_PEEK::Config(pDevice).aQBXRange[0] = {0x20000000, 0x10000};
  CProbeRecorder Rec;
  ASSERT_TRUE(StartCapture(~0ULL));
  EXPECT_EQ(_Commands(Rec), std::vector<std::string>{"SetQBXSearchRanges 0x20000000 0x10000"});
  EXPECT_TRUE(ReadUntil("tick 2\n")) << Data.QBXText;
}

// Two ranges make one command; a full table goes whole although the text is longer than 1023.
TEST_F(QbxDeviceTest, SearchRangesAreSentAsOneWholeCommand) {
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  DEV_CONFIG& c = DEVICE_PEEK::Config(pDevice);
  c.QBXNumSearchRanges = 2;
  c.aQBXRange[0] = {0x1B0000000ull, 0xff0}; // above 4 GiB: the low 32 bits
  c.aQBXRange[1] = {0x20001000, 0x2000};
  {
    CProbeRecorder Rec;
    EXPECT_EQ(Locked([&] { return pDevice->InitQBXSearchRanges(); }), 0);
    EXPECT_EQ(_Commands(Rec),
              std::vector<std::string>{"SetQBXSearchRanges 0xB0000000 0xFF0, 0x20001000 0x2000"});
  }
  c.QBXNumSearchRanges = DEVCONFIG_MAX_QBX_RANGES;
  for (U32 i = 0; i < DEVCONFIG_MAX_QBX_RANGES; i++) {
    c.aQBXRange[i] = {0xF0000000u + i * 0x100000u, 0x10000000u};
  }
  CProbeRecorder Rec;
  pRec->aTexts.clear();
  EXPECT_EQ(Locked([&] { return pDevice->InitQBXSearchRanges(); }), 0);
  const std::vector<std::string> aCmd = _Commands(Rec);
  ASSERT_EQ(aCmd.size(), 1u);
  const std::string& Cmd = aCmd[0];
  EXPECT_GT(Cmd.size(), 1023u);
  EXPECT_EQ(std::count(Cmd.begin(), Cmd.end(), ','), DEVCONFIG_MAX_QBX_RANGES - 1);
  EXPECT_EQ(Cmd.substr(0, 51), "SetQBXSearchRanges 0xF0000000 0x10000000, 0xF010000");
  char acLast[32];
  snprintf(acLast, sizeof(acLast), ", 0x%X 0x10000000",
           0xF0000000u + (DEVCONFIG_MAX_QBX_RANGES - 1) * 0x100000u);
  EXPECT_EQ(Cmd.substr(Cmd.size() - 23), acLast) << Cmd;
  ASSERT_TRUE(PumpUntil([&] { return HasText("Executed Yelkin command"); }));
  EXPECT_FALSE(HasText("Error executing"));
  // Counts beyond the table are bounded by it.
  c.QBXNumSearchRanges = 1000;
  EXPECT_EQ(Locked([&] { return pDevice->InitQBXSearchRanges(); }), 0);
}

// Appended ranges fill the table; the one past it is refused with a warning and the table
// keeps its ranges, which go to the probe in one command.
TEST_F(QbxDeviceTest, AppendedRangesStopAtTheTableSize) {
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  DEVICE_PEEK::Config(pDevice).QBXNumSearchRanges = 0;
  for (U32 i = 0; i < DEVCONFIG_MAX_QBX_RANGES; i++)
    ASSERT_EQ(pDevice->AddQBXSearchRange(0x120000000ull + i * 0x100, 0x100), 0) << i;
  EXPECT_EQ(pDevice->AddQBXSearchRange(0x30000000, 0x100), -1);
  ASSERT_TRUE(PumpUntil([&] { return HasText("Could not add QBX search range. Buffer full."); }));
  const DEV_CONFIG& c = pDevice->GetConfig();
  EXPECT_EQ(c.QBXNumSearchRanges, DEVCONFIG_MAX_QBX_RANGES);
  EXPECT_EQ(c.aQBXRange[DEVCONFIG_MAX_QBX_RANGES - 1].Start,
            0x120000000ull + (DEVCONFIG_MAX_QBX_RANGES - 1) * 0x100);
  CProbeRecorder Rec;
  EXPECT_EQ(Locked([&] { return pDevice->InitQBXSearchRanges(); }), 0);
  const std::vector<std::string> aCmd = _Commands(Rec);
  ASSERT_EQ(aCmd.size(), 1u);
  EXPECT_EQ(std::count(aCmd[0].begin(), aCmd[0].end(), ','), DEVCONFIG_MAX_QBX_RANGES - 1);
  EXPECT_EQ(aCmd[0].substr(0, 54), "SetQBXSearchRanges 0x20000000 0x100, 0x20000100 0x100,");
}

// A rejected address is logged with the probe's reply; the start still succeeds.
TEST_F(QbxDeviceTest, RejectedCommandIsLoggedAndTheStartGoesOn) {
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  DEVICE_PEEK::Config(pDevice).QBXNumSearchRanges = 1;
  DEVICE_PEEK::Config(pDevice).aQBXRange[0] = {0x20000000, 0}; // a size of 0 the probe refuses
  ASSERT_TRUE(StartCapture(0x120000400ull));
  EXPECT_TRUE(HasText("Executed Yelkin command \"SetQBXAddr 0x20000400\""));
  EXPECT_TRUE(HasText("Error executing Yelkin command \"SetQBXSearchRanges 0x20000000 0x0\""));
  EXPECT_TRUE(HasText("Yelkin API call failed: "));
}

TEST_F(QbxDeviceTest, RefusalsInTheirOrder) {
  U8 ab[8] = {};
  SYSVAR_SetInt(VAR_QBX_ENABLED, 0);
  EXPECT_EQ(Locked([&] { return pDevice->ReadQBX(0, sizeof(ab), ab); }), -1);
  EXPECT_EQ(Locked([&] { return pDevice->WriteQBX(0, sizeof(ab), ab); }), 0);
  EXPECT_EQ(Locked([&] { return pDevice->ReadQBX(0, 0, ab); }), -1);
  EXPECT_EQ(Locked([&] { return pDevice->WriteQBX(0, sizeof(ab), nullptr); }), 0);
  EXPECT_EQ(Locked([&] { return pDevice->StartQBX(); }), -1);
  EXPECT_EQ(Locked([&] { return pDevice->StopQBX(); }), -1);
  ASSERT_TRUE(PumpUntil([&] { return pRec->aTexts.size() >= 6; }));
  EXPECT_EQ(pRec->aTexts,
            (std::vector<std::string>{"ReadQBX: not enabled", "WriteQBX: Not connected",
                                      "ReadQBX: invalid transfer size: 0 bytes",
                                      "WriteQBX: invalid data buffer", "StartQBX: Not connected",
                                      "StopQBX: Not connected"}));

  // Connected and enabled but not started; a read job that is refused fails.
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  SYSVAR_SetInt(VAR_QBX_ENABLED, 1);
  pRec->aTexts.clear();
  EXPECT_FALSE(RunAsync(JT_READ_QBX, &CDevice::ReadQBXAsync));
  EXPECT_EQ(Locked([&] { return pDevice->WriteQBX(0, sizeof(ab), ab); }), 0);
  EXPECT_EQ(Locked([&] { return pDevice->StopQBX(); }), 0);
  ASSERT_TRUE(PumpUntil([&] { return HasText("StopQBX: QBX not started"); }));
  EXPECT_TRUE(HasText("ReadQBX: not started"));
  EXPECT_TRUE(HasText("WriteQBX: not started"));
}

// Without background memory access a start is refused and a write answers -1, which fails
// its job with all 64 bits set in Result2.
TEST_F(QbxDeviceTest, NoBackgroundAccess) {
  const TEST_ELF Elf = StartProgram(kFirmware);
  ASSERT_TRUE(StartCapture(TEST_Sym(Elf, "_KORVAN_QBX")));
  char acErr[256];
  ASSERT_EQ(YELKINARM_ExecCommand("SimBMA=0", acErr, sizeof(acErr)), 0) << acErr;
  Locked([&] { pDevice->UpdateHWCapabilityFlags(); });
  ASSERT_EQ(pDevice->GetBMACapability(), 0);
  U8 ab[4] = {'a', 'b', 'c', '\n'};
  EXPECT_EQ(Locked([&] { return pDevice->WriteQBX(0, sizeof(ab), ab); }), -1);
  EXPECT_FALSE(Write("abc\n"));
  EXPECT_EQ(Data.aWriteFailed, std::vector<U64>{~0ULL});
  EXPECT_FALSE(RunAsync(JT_READ_QBX, &CDevice::ReadQBXAsync));
  EXPECT_FALSE(RunSimpleJob(JT_START_QBX));
  EXPECT_TRUE(HasText("WriteQBX: target does not support background memory access"));
  EXPECT_TRUE(HasText("ReadQBX: target does not support background memory access"));
  EXPECT_TRUE(HasText("StartQBX: not supported"));
}

std::atomic<U32> _LastWriteSize{0}; // bytes offered to the probe by the last write

int _ShortWrite(U32, const U8*, U32 NumBytes) {
  _LastWriteSize.store(NumBytes);
  return NumBytes > 3 ? 3 : (int)NumBytes;
}
int _StopRefused(U32 Cmd, void*) {
  return Cmd == YELKIN_QBXTERMINAL_CMD_STOP ? YELKIN_ERR_FAILED : 0;
}

// A write the probe takes in part fails with the count; a write of nothing is done; a
// refused stop still stops.
TEST_F(QbxDeviceTest, ShortEmptyWritesAndARefusedStop) {
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  static PROBE_API Api = *PROBE_GetLibraryAPI();
  Api.YELKIN_QBXTERMINAL_Write = &_ShortWrite;
  Api.YELKIN_QBXTERMINAL_Control = &_StopRefused;
  PROBE_SetAPI(&Api);
  ASSERT_TRUE(RunSimpleJob(JT_START_QBX)) << ::testing::PrintToString(pRec->aTexts);
  EXPECT_FALSE(Write("0123456789"));
  EXPECT_EQ(Data.aWriteFailed, std::vector<U64>{3});
  EXPECT_TRUE(Write("abc"));
  // A job that claims more bytes than its buffer holds offers the probe only the buffer.
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_QBX;
  Job.Para1 = 1000;
  ASSERT_EQ(pDevice->SetJobDynParam(&Job, 0, 2, "ab"), 0);
  EXPECT_FALSE(RunJob(&Job));
  EXPECT_EQ(_LastWriteSize.load(), 2u);
  EXPECT_EQ(Data.aWriteFailed, (std::vector<U64>{3, 2}));
  EXPECT_TRUE(Write(""));
  EXPECT_TRUE(HasText("Size limit exceeded for dynamic parameter of job JT_WRITE_QBX."));
  EXPECT_TRUE(HasText("WriteQBX: invalid data buffer"));
  EXPECT_TRUE(RunSimpleJob(JT_STOP_QBX));
  EXPECT_EQ(pDevice->GetStreamState().IsQBXStarted.load(), 0);
  EXPECT_TRUE(HasText("StopQBX: YELKIN API call failed"));
}

// Disconnecting stops a started channel before the breakpoints are cleared.
TEST_F(QbxDeviceTest, DisconnectStopsTheChannel) {
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  ASSERT_TRUE(RunSimpleJob(JT_START_QBX));
  CProbeRecorder Rec;
  ASSERT_TRUE(RunSimpleJob(JT_DISCONNECT));
  const std::vector<std::string> aCalls = Rec.Calls();
  ASSERT_GE(aCalls.size(), 2u);
  EXPECT_EQ(aCalls[0], "YELKIN_QBXTERMINAL_Control(0x1, null)");
  EXPECT_EQ(aCalls[1], "YELKINARM_ClrBPEx(0xFFFFFFFF)");
  EXPECT_EQ(pDevice->GetStreamState().IsQBXStarted.load(), 0);
}

} // namespace
