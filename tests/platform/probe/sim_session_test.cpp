// Probe list, session, device records, text commands and refused calls of the probe library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "tests/platform/probe/probe_test_util.h"

namespace {

// Puts the process id at the end of the name, after any extension, so that two test processes
// running at once write different files. No separator is added, as the directory from googletest
// already ends in one. Nothing deletes the file by itself: a test that creates one removes it at
// its end.
std::string _TempPath(const char* sName) {
  return std::string(::testing::TempDir()) + sName + "_" + std::to_string(getpid());
}

// Returns the command's result code and stores its reply text in psReply, which must not be null.
int _Exec(const std::string& sCmd, std::string* psReply) {
  char acReply[512];
  // Filled with a non-zero byte so that an empty reply is proof: the "" which the tests expect of
  // a successful command comes out just when the library has written a terminator to the first
  // byte.
  memset(acReply, 'x', sizeof(acReply));
  int r = YELKINARM_ExecCommand(sCmd.c_str(), acReply, sizeof(acReply));
  *psReply = acReply;
  return r;
}

// Looks the function up by its id anew at each call and calls it at once, so the result is the
// mode in force now. The tests see 0, 1 or 2, following the SimBMA option.
int _Bma() {
  return reinterpret_cast<YELKIN_FUNC_GET_INT>(YELKIN_GetpFunc(YELKIN_FUNC_ID_BMA))();
}

} // namespace

// Goes from listing to selecting to opening, in the order in which a program finds its probe. The
// serial number, product name and nickname are read twice, from the list and from the open probe,
// and must agree.
TEST(ProbeSession, ProbeListAndSelection) {
  YELKINARM_EMU_CONNECT_INFO aInfo[4];
  memset(aInfo, 0, sizeof(aInfo));
  // The return value is the number of probes found, not the size of the array: 1 of 4 possible
  // entries.
  ASSERT_EQ(1, YELKINARM_EMU_GetList(YELKINARM_HOSTIF_USB, aInfo, 4));
  EXPECT_EQ(770001u, aInfo[0].SerialNumber);
  EXPECT_EQ(1u, aInfo[0].Connection);
  EXPECT_EQ(0u, aInfo[0].USBAddr);
  EXPECT_STREQ("Tavio Simulated Probe", aInfo[0].acProduct);
  EXPECT_STREQ("sim0", aInfo[0].acNickName);
  EXPECT_EQ(0, YELKINARM_EMU_GetList(YELKINARM_HOSTIF_IP, aInfo, 4));

  EXPECT_EQ(0, YELKINARM_SelectUSB(0));
  // With one probe in the list, index 0 is valid and index 3 is refused with a negative code.
  EXPECT_LT(YELKINARM_SelectUSB(3), 0);
  EXPECT_EQ(0, YELKINARM_EMU_SelectByUSBSN(770001));
  EXPECT_LT(YELKINARM_EMU_SelectByUSBSN(123456), 0);
  EXPECT_EQ(0, YELKINARM_SelectIP("localhost", 0));
  EXPECT_EQ(0, YELKINARM_SelectIP("127.0.0.1", 0));
  // A host that is not accepted gives 1, not a negative code as in the two USB selections above,
  // so a caller that tests for less than 0 would miss it.
  EXPECT_EQ(1, YELKINARM_SelectIP("192.0.2.1", 0));

  // What the connection page reads after opening the probe.
  ASSERT_EQ(nullptr, YELKINARM_Open());
  char acText[128];
  YELKINARM_GetFirmwareString(acText, sizeof(acText));
  // The 30 characters compared are the whole literal, including its last space; whatever text
  // follows is left open.
  EXPECT_EQ(0, strncmp(acText, "Tavio SimProbe V1.00 compiled ", 30)) << acText;
  YELKINARM_EMU_GetProductName(acText, 32);
  EXPECT_STREQ("Tavio Simulated Probe", acText);
  U8 aConfig[256];
  memset(aConfig, 0, sizeof(aConfig));
  // Here the return value is the number of bytes read.
  ASSERT_EQ(256, YELKINARM_ReadEmuConfigMem(aConfig, 0, 256));
  // The buffer was zeroed, so 0xFF can come from nowhere but the read. The nickname starts at the
  // next byte, offset 80, and has to carry its own terminator to be compared as a string.
  EXPECT_EQ(0xFF, aConfig[79]);
  EXPECT_STREQ("sim0", reinterpret_cast<const char*>(aConfig + 80));
  EXPECT_EQ(10000, YELKINARM_GetHardwareVersion());
  EXPECT_EQ(770001, YELKINARM_GetSN());
  EXPECT_EQ(90000, YELKINARM_GetDLLVersion());
  YELKINARM_Close();
  EXPECT_EQ(0, YELKINARM_IsOpen());
}

TEST(ProbeSession, DeviceRecords) {
  // Index -1 with no record asks for the number of devices. With 3 of them the valid indexes are 0
  // to 2, which is why index 3 is refused further down.
  ASSERT_EQ(3, YELKINARM_DEVICE_GetInfo(-1, nullptr));
  // One row per device, with totals that must fit the parts. For SIM-M4-1M the RAM areas give
  // 131072 + 65536 = 196608 bytes, and a bank of 256 blocks of 2048 bytes is 524288 (0x80000)
  // bytes, so the second bank starts at 0x08080000 and both together make the 1048576 bytes of
  // flash. A null bank name marks an unused entry.
  struct CASE {
    const char* sName;
    U32 Core;
    const char* sCore;
    U32 RamAddr, RamTotal, FlashTotal, Fpb, Dwt, KHz;
    YELKINARM_AREA aRam[3];
    YELKINARM_AREA Flash;
    const char* asBanks[2];
    U32 aBankAddr[2];
    YELKINARM_FLASH_BLOCK aBlocks[2];
  } aCases[] = {
      {"SIM-M0-64K",
       0x06000010,
       "Cortex-M0",
       0x20000000,
       8192,
       65536,
       4,
       2,
       48000,
       {{0x20000000, 8192}, {0, 0}, {0, 0}},
       {0, 65536},
       {"Flash", nullptr},
       {0, 0},
       {{64, 1024}, {0, 0}}},
      {"SIM-M3-256K",
       0x03000030,
       "Cortex-M3",
       0x20000000,
       65536,
       262144,
       6,
       4,
       50000,
       {{0x20000000, 65536}, {0, 0}, {0, 0}},
       {0, 262144},
       {"Flash", nullptr},
       {0, 0},
       {{256, 1024}, {0, 0}}},
      {"SIM-M4-1M",
       0x03000040,
       "Cortex-M4",
       0x20000000,
       196608,
       1048576,
       6,
       4,
       168000,
       {{0x20000000, 131072}, {0x10000000, 65536}, {0, 0}},
       {0x08000000, 1048576},
       {"Bank 1", "Bank 2"},
       {0x08000000, 0x08080000},
       {{256, 2048}, {256, 2048}}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    int Index = YELKINARM_DEVICE_GetIndex(c.sName);
    ASSERT_GE(Index, 0);
    YELKINARM_DEVICE_INFO Info;
    memset(&Info, 0, sizeof(Info));
    // Set after the memset, which would clear it again, and before the call, which receives the
    // size of the caller's record through it.
    Info.SizeOfStruct = sizeof(Info);
    ASSERT_EQ(0, YELKINARM_DEVICE_GetInfo(Index, &Info));
    EXPECT_STREQ(c.sName, Info.sName);
    EXPECT_STREQ("Tavio Sim", Info.sManu);
    EXPECT_EQ(c.Core, Info.Core);
    EXPECT_EQ(c.RamAddr, Info.RAMAddr);
    EXPECT_EQ(c.RamTotal, Info.RAMSize);
    EXPECT_EQ(c.FlashTotal, Info.FlashSize);
    EXPECT_EQ(c.Fpb, Info.NumFPBUnits);
    EXPECT_EQ(c.Dwt, Info.NumDWTUnits);
    EXPECT_EQ(c.KHz, Info.ClockKHz);
    // Unused RAM areas are compared too and must be 0 in address and size.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.aRam[i].Addr, Info.aRAMArea[i].Addr);
      EXPECT_EQ(c.aRam[i].Size, Info.aRAMArea[i].Size);
    }
    EXPECT_EQ(c.Flash.Addr, Info.aFlashArea[0].Addr);
    EXPECT_EQ(c.Flash.Size, Info.aFlashArea[0].Size);
    // One flash area is expected on these devices, also where it holds two banks: the banks of
    // SIM-M4-1M adjoin, so they form a single range.
    EXPECT_EQ(0u, Info.aFlashArea[1].Size);
    for (int i = 0; i < 2; ++i) {
      const YELKINARM_FLASH_BANK& Bank = Info.aFlashBank[i];
      // An unused bank has a null name. The other fields are skipped then, since the checks below
      // would follow its block list.
      if (c.asBanks[i] == nullptr) {
        EXPECT_EQ(nullptr, Bank.sName);
        continue;
      }
      EXPECT_STREQ(c.asBanks[i], Bank.sName);
      EXPECT_EQ(c.aBankAddr[i], Bank.BaseAddr);
      ASSERT_NE(nullptr, Bank.paBlocks);
      EXPECT_EQ(c.aBlocks[i].Count, Bank.paBlocks[0].Count);
      EXPECT_EQ(c.aBlocks[i].Size, Bank.paBlocks[0].Size);
      // The list of block groups ends with an entry whose count is 0. The banks here have blocks
      // of one size, so that entry comes second.
      EXPECT_EQ(0u, Bank.paBlocks[1].Count);
    }
    char acCore[32];
    EXPECT_GT(YELKINARM_Core2CoreName(c.Core, acCore, sizeof(acCore)), 0);
    EXPECT_STREQ(c.sCore, acCore);
  }
  // The lookup ignores case. Index 1 is the second device of the table, the same number that the
  // last loader check below passes directly.
  EXPECT_EQ(1, YELKINARM_DEVICE_GetIndex("sim-m3-256k"));
  EXPECT_EQ(-1, YELKINARM_DEVICE_GetIndex("STM32F407VG"));
  EXPECT_LT(YELKINARM_DEVICE_GetInfo(3, nullptr), 0);
  // Loaders: both banks of SIM-M4-1M offer two, the other devices none.
  int M4 = YELKINARM_DEVICE_GetIndex("SIM-M4-1M");
  EXPECT_STREQ("Standard", YELKIN_DEVICE_GetLoaderName(M4, 0x08080000, 0));
  EXPECT_STREQ("Fast", YELKIN_DEVICE_GetLoaderName(M4, 0x08080000, 1));
  // Asking past the last loader gives null, so a caller can count up from 0 until that happens.
  EXPECT_EQ(nullptr, YELKIN_DEVICE_GetLoaderName(M4, 0x08080000, 2));
  EXPECT_EQ(nullptr, YELKIN_DEVICE_GetLoaderName(1, 0, 0));
}

TEST(ProbeSession, FunctionsByIdAndZones) {
  // Lookups return one general pointer type, and the caller casts it to the signature that belongs
  // to the id. An id without a function, such as 11 below, gives null.
  YELKIN_FUNC pfEndian = YELKIN_GetpFunc(YELKIN_FUNC_ID_ENDIANESS);
  ASSERT_NE(nullptr, pfEndian);
  EXPECT_EQ(0, reinterpret_cast<YELKIN_FUNC_GET_INT>(pfEndian)());
  EXPECT_EQ(1, _Bma());
  // Size 0 and port 1234 differ from the values expected afterwards, 8 and 0, so the checks fail
  // if the call leaves the struct untouched.
  YELKIN_WEBSERVER_INFO Web = {0, 1234, 7};
  ASSERT_EQ(0, reinterpret_cast<YELKIN_FUNC_GET_WEBSERVER>(
                   YELKIN_GetpFunc(YELKIN_FUNC_ID_WEBSERVER))(&Web));
  EXPECT_EQ(8u, Web.SizeOfStruct);
  EXPECT_EQ(0, Web.Port);
  EXPECT_EQ(nullptr, YELKIN_GetpFunc(11));

  YELKIN_MEM_ZONE_INFO aZones[16];
  ASSERT_EQ(2, YELKIN_GetMemZones(aZones, 16));
  EXPECT_STREQ("Default", aZones[0].sName);
  EXPECT_STREQ("Direct", aZones[1].sName);
  // With room for one zone the result is 1, not the 2 that exist: the count is limited by the
  // capacity passed in.
  EXPECT_EQ(1, YELKIN_GetMemZones(aZones, 1));
}

TEST(ProbeSession, ConnectNeedsOpenProbeAndDevice) {
  TEST_Connect("SIM-M3-256K");
  YELKINARM_Close();
  EXPECT_EQ(YELKIN_ERR_NOT_CONNECTED, YELKINARM_Connect());
  EXPECT_EQ(YELKIN_ERR_NOT_CONNECTED, YELKINARM_IsHalted());
  EXPECT_EQ(YELKIN_ERR_NOT_CONNECTED, YELKINARM_Step());
  U32 v;
  EXPECT_EQ(YELKIN_ERR_NOT_CONNECTED, YELKINARM_ReadMemU32(0, 1, &v, nullptr));
  // Four calls were refused but three messages are expected, in the order of the calls: IsHalted
  // returns its error code without reporting a message.
  std::vector<std::string> aExpected = {"Connect: probe not open", "Step: probe not open",
                                        "ReadMem: probe not open"};
  EXPECT_EQ(aExpected, TEST_TakeErrors());
  // A device cannot change while connected; after Close it can.
  ASSERT_EQ(nullptr, YELKINARM_Open());
  ASSERT_EQ(0, YELKINARM_Connect());
  std::string sReply;
  // The refusal leaves the connection as it was; the same command is accepted once the probe is
  // closed.
  EXPECT_EQ(YELKIN_ERR_FAILED, _Exec("device=SIM-M0-64K", &sReply));
  EXPECT_EQ("device: cannot select SIM-M0-64K while connected to SIM-M3-256K", sReply);
  YELKINARM_Close();
  // Spaces around the equals sign and quotes around the value are accepted, and success leaves the
  // reply empty.
  EXPECT_EQ(0, _Exec("device = \"SIM-M0-64K\"", &sReply));
  EXPECT_EQ("", sReply);
  ASSERT_EQ(nullptr, YELKINARM_Open());
  ASSERT_EQ(0, YELKINARM_Connect());
  // Reads the core's own identification instead of the device name, to show that the simulated
  // board itself changed. Bits 4 to 15 hold the part number, which is 0xC23 on the Cortex-M3
  // connected before.
  EXPECT_EQ(0xC20u, (TEST_Read32(0xE000ED00) >> 4) & 0xFFF); // CPUID part number of a Cortex-M0
}

TEST(ProbeSession, TextCommands) {
  TEST_Connect("SIM-M3-256K");
  // Result -1 stands for a command that is not known, -3 for a known command whose argument cannot
  // be used. Command names are matched without regard to case, as the second search ranges row
  // shows.
  struct CASE {
    const char* sCmd;
    int Result;
    const char* sReply;
  } aCases[] = {
      {"Foo", -1, "Unknown command \"Foo\""},
      {"Foo=1", -1, "Unknown command \"Foo\""},
      {"SetQBXAddr 0x20000000", 0, ""},
      {"SetQBXAddr 0xZZ", -3, "Invalid argument for SetQBXAddr: \"0xZZ\""},
      {"setqbxsearchranges 0x20000000 0x1000, 0x10000000 0x100", 0, ""},
      {"SetQBXSearchRanges 0x20000000", -3,
       "Invalid argument for SetQBXSearchRanges: \"0x20000000\""},
      {"HideDeviceSelection=1", 0, ""},
      {"HideDeviceSelection=2", -3, "Invalid argument for HideDeviceSelection: \"2\""},
      {"device=NoSuchChip", -3, "Unknown device \"NoSuchChip\""},
      {"DEVICE_SelectLoader BankAddr=0x08080000 Loader=Fast", 0, ""},
      {"DEVICE_SelectLoader BankAddr=zz Loader=Fast", -3,
       "Invalid argument for DEVICE_SelectLoader: \"BankAddr=zz Loader=Fast\""},
      {"SelectTraceSource=1", 0, ""},
      {"TRACE_SetEnableTimestamps=1", 0, ""},
      {"TraceSampleAdjust TD = 1000", 0, ""},
      {"TraceSampleAdjust TD", -3, "Invalid argument for TraceSampleAdjust: \"TD\""},
      {"ReadIntoTraceCache 0x0 0x100", 0, ""},
      {"PortWidth=3", -3, "Invalid argument for PortWidth: \"3\""},
      {"DisableAutoUpdateFW", 0, ""},
      {"SuppressControlPanel", 0, ""},
      {"SuppressBGThread", 0, ""},
      {"SuppressEmuUSBDialog", 0, ""},
      {"SimBMA=3", -3, "Invalid argument for SimBMA: \"3\""},
      {"SimTraceBufferSize=0", -3, "Invalid argument for SimTraceBufferSize: \"0\""},
      {"SimStreamingTrace=2", -3, "Invalid argument for SimStreamingTrace: \"2\""},
      {"SimPace=-5", -3, "Invalid argument for SimPace: \"-5\""},
      {"ScriptFile=/nonexistent/x.txt", -3, "ScriptFile: cannot open \"/nonexistent/x.txt\""},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sCmd);
    std::string sReply;
    EXPECT_EQ(c.Result, _Exec(c.sCmd, &sReply));
    EXPECT_EQ(c.sReply, sReply);
    // Taken inside the loop, so that a message is charged to the command that caused it. A failing
    // command reports the same text twice, as its reply and as an error message; a successful one
    // reports nothing.
    std::vector<std::string> aErr = TEST_TakeErrors();
    EXPECT_EQ(c.Result < 0 ? std::vector<std::string>{c.sReply} : std::vector<std::string>{}, aErr);
  }
  // A reply buffer of one byte gets only the terminator.
  char c = 'x';
  // The result code is still that of the unknown command, although its text does not fit.
  EXPECT_EQ(-1, YELKINARM_ExecCommand("Foo", &c, 1));
  EXPECT_EQ(0, c);
}

// A script runs line by line, skips comments and stops at the first failing line.
TEST(ProbeSession, ScriptFile) {
  TEST_Connect("SIM-M3-256K");
  std::string sPath = _TempPath("probe_script.txt");
  std::string sNested = _TempPath("probe_nested.txt");
  {
    // This script calls itself, so without the refusal of nested scripts it would not come to an
    // end. The unnamed stream closes at the end of the statement and the named one at the end of
    // the block, which puts both files on disk before the commands read them.
    std::ofstream(sNested) << "ScriptFile=" << sNested << "\n";
    std::ofstream File(sPath);
    File << "// set-up\n\n  SimBMA=0   // background access off\nSetQBXAddr 0xZZ\nSimBMA=2\n";
  }
  std::string sReply;
  // The script returns the code of the line that failed: a bad argument here, a general failure
  // for the nested script below.
  EXPECT_EQ(YELKIN_ERR_BAD_ARG, _Exec("ScriptFile=" + sPath, &sReply));
  EXPECT_EQ("ScriptFile: line 4 of \"" + sPath + "\": Invalid argument for SetQBXAddr: \"0xZZ\"",
            sReply);
  EXPECT_EQ(0, _Bma()); // line 3 ran, line 5 did not
  EXPECT_EQ(YELKIN_ERR_FAILED, _Exec("ScriptFile=\"" + sNested + "\"", &sReply));
  EXPECT_EQ("ScriptFile: line 1 of \"" + sNested + "\": ScriptFile: scripts cannot be nested",
            sReply);
  EXPECT_EQ(0, _Exec("SimBMA=1", &sReply));
  remove(sPath.c_str());
  remove(sNested.c_str());
}

// A settings file of another kind run as a probe script: the first line refused is named,
// with its number and text made readable, and nothing after it runs.
TEST(ProbeSession, MalformedScriptFilesNameTheirFirstRefusedLine) {
  TEST_Connect("SIM-M3-256K");
  // Each of these 5,000 lines would be refused on its own, but the run ends at the first, so one
  // message is expected and not thousands.
  std::string Unknown;
  for (int i = 0; i < 5000; i++)
    Unknown += "Unknown" + std::to_string(i) + "=1\n";
  // 5,004 characters long. The message keeps the first 80, "Word" and 76 times x, and adds three
  // dots.
  const std::string Long = "Word" + std::string(5000, 'x');
  struct CASE {
    const char* sWhat;
    // A std::string because the binary case contains zero bytes. It is built with an explicit
    // length of 14, as a plain C string would end at the first of them; the message shows these
    // bytes as \x00, so the line must be read by length and not up to a terminator.
    std::string Text;
    std::string Refusal; // after "ScriptFile: line N of "PATH": "
  } const aCases[] = {
      {"XML", "<?xml version=\"1.0\"?>\n<YelkinSettings>\n</YelkinSettings>\n",
       "line 1 of \"%P\": Unknown command \"<?xml version=\"1.0\"?>\""},
      {"binary",
       std::string("\x7f"
                   "ELF\x01\x01\x01\0\0\0\n\xff\xfe",
                   14),
       "line 1 of \"%P\": Unknown command \"\\x7FELF\\x01\\x01\\x01\\x00\\x00\\x00\""},
      {"5,000 unknown lines", Unknown, "line 1 of \"%P\": Unknown command \"Unknown0\""},
      {"comments, then an unknown line", "// a\n\n// b\nSimBMA=0\n" + Long + "\nSimBMA=2\n",
       "line 5 of \"%P\": Unknown command \"" + Long.substr(0, 80) + "...\""},
  };
  const std::string sPath = _TempPath("probe_settings.yelkin");
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    // Binary mode writes the bytes unchanged. Opening truncates the file, so nothing of a longer
    // previous case remains, and the temporary stream closes it before the script is run.
    std::ofstream(sPath, std::ios::binary) << c.Text;
    std::string sReply;
    EXPECT_EQ(YELKIN_ERR_FAILED, _Exec("ScriptFile=" + sPath, &sReply));
    std::string Expected = "ScriptFile: " + c.Refusal;
    // The path is known at run time only, so the table holds %P in its place; 2 is the length of
    // that mark. A new row needs the mark too, or find returns npos and replace throws.
    Expected.replace(Expected.find("%P"), 2, sPath);
    EXPECT_EQ(Expected, sReply);
    EXPECT_EQ(std::vector<std::string>{Expected}, TEST_TakeErrors());
  }
  EXPECT_EQ(0, _Bma()) << "the line before the refusal ran, the one after did not";
  remove(sPath.c_str());
}

// A setting that the simulation cannot honour is refused with a message, while the value it
// already works with is accepted: byte order 0 but not 1, target interface 1 but not 3.
TEST(ProbeSession, SettingsWithoutEffectAndRefusals) {
  TEST_Connect("SIM-M3-256K");
  EXPECT_EQ(YELKIN_ERR_NOT_SIMULATED, YELKINARM_SetEndian(1));
  EXPECT_EQ(0, YELKINARM_SetEndian(0));
  EXPECT_EQ(YELKIN_ERR_NOT_SIMULATED, YELKINARM_SetCoreIndex(1));
  EXPECT_EQ(YELKIN_ERR_NOT_SIMULATED, YELKINARM_TIF_Select(3));
  EXPECT_EQ(0, YELKINARM_TIF_Select(1));
  std::vector<std::string> aExpected = {"SetEndian: big-endian targets are not simulated",
                                        "SetCoreIndex: only one core is simulated",
                                        "TIF_Select: target interface 3 is not simulated"};
  EXPECT_EQ(aExpected, TEST_TakeErrors());
  // One warning per connection for the scan chain.
  EXPECT_EQ(0, YELKINARM_ConfigJTAG(2, 1));
  // Repeated to show that the second call succeeds just the same but adds no second warning.
  EXPECT_EQ(0, YELKINARM_ConfigJTAG(2, 1));
  EXPECT_EQ(std::vector<std::string>{"SIM: JTAG scan chain settings have no effect"},
            TEST_TakeWarnings());
  EXPECT_EQ(0, YELKINARM_SetSpeed(0xFFFF));
  EXPECT_EQ(0xFFFF, YELKINARM_GetSpeed());
  EXPECT_EQ(1, YELKINARM_EMU_HasCapEx(YELKINARM_CAPEX_SWO));
  EXPECT_EQ(0, YELKINARM_EMU_HasCapEx(22));
  // The first word starts with all bits set and the other three are 0. The query has to replace
  // the word, since merging its bits into it would leave the rest set.
  U32 aWords[4] = {0xFFFFFFFF};
  EXPECT_EQ(0, YELKINARM_RAWTRACE_Control(4, aWords));
  EXPECT_EQ(YELKINARM_RAWTRACE_CAP_INST_STATS, aWords[0]); // statistics, nothing else
  // A probe without streaming trace: no capability bit, until the option is set back.
  std::string sReply;
  ASSERT_EQ(0, _Exec("SimStreamingTrace=0", &sReply));
  EXPECT_EQ(0, YELKINARM_RAWTRACE_Control(4, aWords));
  // The word still held the statistics bit from the query before, so 0 shows that it is written
  // even when there is nothing to offer.
  EXPECT_EQ(0u, aWords[0]);
  ASSERT_EQ(0, _Exec("SimStreamingTrace=1", &sReply));
  EXPECT_EQ(0, YELKINARM_RAWTRACE_Control(4, aWords));
  EXPECT_EQ(YELKINARM_RAWTRACE_CAP_INST_STATS, aWords[0]);
}

// SimBMA makes function 10 answer 0 or 2 and refuses (0) accesses while the core runs.
TEST(ProbeSession, BackgroundAccessModes) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", "rtos_m3_O1.elf");
  std::string sReply;
  ASSERT_EQ(0, _Exec("SimBMA=0", &sReply));
  EXPECT_EQ(0, _Bma());
  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
  U32 v;
  EXPECT_EQ(YELKIN_ERR_NOT_HALTED,
            YELKINARM_ReadMemU32(TEST_Sym(Elf, "rtos_ticks"), 1, &v, nullptr));
  EXPECT_EQ(std::vector<std::string>{"ReadMem: target is running and background access is off"},
            TEST_TakeErrors());
  // The mode is changed through the option call this time, while the core is running, and takes
  // effect for the next read.
  ASSERT_EQ(0, YELKINSIM_SetOption("SimBMA", 2));
  EXPECT_EQ(2, _Bma());
  // The result is the number of words read. The check after it shows that the core is running
  // after the access.
  EXPECT_EQ(1, YELKINARM_ReadMemU32(TEST_Sym(Elf, "rtos_ticks"), 1, &v, nullptr));
  EXPECT_EQ(0, YELKINARM_IsHalted());
  ASSERT_EQ(0, YELKINSIM_SetOption("SimBMA", 1));
}

// A lost connection and a target without supply give -8 until the next Open or power-on;
// the board keeps running over Close and Open.
TEST(ProbeSession, LostConnectionSupplyAndReattach) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", "rtos_m3_O1.elf");
  U32 Ticks = TEST_Sym(Elf, "rtos_ticks");
  // Starts the program without waiting for it to stop; the steps below depend on the core still
  // running.
  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
  YELKINARM_Close();
  ASSERT_EQ(nullptr, YELKINARM_Open());
  ASSERT_EQ(0, YELKINARM_Connect());
  EXPECT_EQ(0, YELKINARM_IsHalted()); // still running: found as left

  std::string sReply;
  // From here on calls fail until the probe is opened and connected again. The core is found
  // running afterwards, so losing the connection did not stop the board.
  ASSERT_EQ(0, _Exec("SimLoseConnection", &sReply));
  EXPECT_EQ(YELKIN_ERR_NO_SUPPLY, YELKINARM_IsHalted());
  EXPECT_EQ(0, YELKINARM_IsConnected());
  U32 v;
  EXPECT_EQ(YELKIN_ERR_NO_SUPPLY, YELKINARM_ReadMemU32(Ticks, 1, &v, nullptr));
  ASSERT_EQ(nullptr, YELKINARM_Open());
  ASSERT_EQ(0, YELKINARM_Connect());
  EXPECT_EQ(0, YELKINARM_IsHalted());

  // A marker far above any count the program reaches shows whether RAM survives.
  ASSERT_EQ(0, YELKINARM_WriteU32(Ticks, 0xC0000000u));
  ASSERT_EQ(0, _Exec("SupplyPower=0", &sReply));
  EXPECT_EQ(YELKIN_ERR_NO_SUPPLY, YELKINARM_IsHalted());
  EXPECT_EQ(YELKIN_ERR_NO_SUPPLY, YELKINARM_ReadMemU32(Ticks, 1, &v, nullptr));
  std::vector<std::string> aErr = TEST_TakeErrors();
  // The messages were not collected since the lost connection, so the first is from the read at
  // that time and the second from the read without supply. The two IsHalted calls returned the
  // same code but reported nothing.
  ASSERT_EQ(2u, aErr.size());
  EXPECT_EQ("ReadMem: target has no supply", aErr[1]);
  // Unlike the lost connection, this needs no new Open or Connect: calls work again as soon as the
  // supply is back.
  ASSERT_EQ(0, _Exec("SupplyPower=1", &sReply));
  EXPECT_EQ(0, YELKINARM_IsHalted()); // runs from reset
  ASSERT_EQ(0, YELKINARM_Halt());
  // A count going on from the marker would be at 0xC0000000 or more. Starting from 0 at 1 kHz, the
  // program would need over 12 days of simulated time to reach this limit.
  EXPECT_LT(TEST_Read32(Ticks), 0x40000000u); // RAM was lost, the program started again
}

TEST(ProbeSession, LogFileGetsEveryLine) {
  std::string sPath = _TempPath("probe_log.txt");
  // A file left by an earlier process with the same id could otherwise supply the first line that
  // is read below.
  remove(sPath.c_str());
  TEST_Connect("SIM-M3-256K");
  // Set after connecting, so that the refused call is the first thing logged and its message
  // stands in the first line.
  YELKINARM_SetLogFile(sPath.c_str());
  EXPECT_EQ(YELKIN_ERR_NOT_SIMULATED, YELKINARM_SetEndian(1));
  // Null ends the logging before the file is read.
  YELKINARM_SetLogFile(nullptr);
  std::ifstream File(sPath);
  std::string sLine;
  ASSERT_TRUE(std::getline(File, sLine));
  EXPECT_EQ('T', sLine[0]);
  EXPECT_NE(std::string::npos, sLine.find("ERROR: SetEndian: big-endian targets are not simulated"))
      << sLine;
  remove(sPath.c_str());
}

// The emulator is loaded when the first board is made. Without it (here a file of that name
// that is no library, found first on the library path of a fresh process) the connection fails
// with an error that says why, and the process goes on.
TEST(ProbeSession, ConnectWithoutTheEmulatorLibraryFailsWithAnError) {
  // Has to exist while the child process runs, so it is declared before the exit test and lives to
  // the end of the function.
  TEST_BROKEN_LIB Broken("libunicorn.so.2");
  // In this style googletest starts the test program again for the child instead of just forking.
  // A forked child would inherit an emulator library that an earlier test had already loaded, and
  // the broken file would not be tried.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 just when Open succeeded, Connect returned a negative code and the
  // probe reports no connection; a crash or another outcome fails the test. Errors are sent to
  // stderr because the pattern is matched against that output. The pattern leaves the end of the
  // directory name open, as it differs from run to run.
  EXPECT_EXIT(
      {
        YELKINARM_SetErrorOutHandler([](const char* s) { fprintf(stderr, "error: %s\n", s); });
        char acErr[256];
        YELKINARM_ExecCommand("device=SIM-M3-256K", acErr, sizeof(acErr));
        const bool Opened = YELKINARM_Open() == nullptr;
        const int r = YELKINARM_Connect();
        fprintf(stderr, "opened %d, connect %d, connected %d\n", Opened, r,
                YELKINARM_IsConnected());
        exit(Opened && r < 0 && YELKINARM_IsConnected() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "error: Connect: SIM: cannot start the emulator: cannot load libunicorn\\.so\\.2: "
      "/tmp/tavio_brokenlib\\.[^/]*/libunicorn\\.so\\.2: ");
}
