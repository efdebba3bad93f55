// The configuration block, the settings text, probe commands and the flash loader selection.
#include <cstdio>
#include <fstream>

#include "core/const.h"
#include "core/hostif.h"
#include "core/util.h"
#include "device/CDevice_priv.h"
#include "probe_recorder.h"
#include "sim_device_fixture.h"
#include "tests/support/test_tool.h"

namespace {

// Checks how the device's configuration block is set, written out as settings text, read back and
// reset, and how probe commands and flash loader selections are accepted or refused. Direct
// setters and Configure run through Locked, which holds the device lock for the call. XPath turns
// the current block into an XML file and reads one element back. Log lines, change events and
// results of queued commands arrive later, so the tests wait for them with PumpUntil before
// comparing. The flash loader cases call static functions and need no simulated probe.
class ConfigTest : public SimProbeTest {
protected:
  // Writes the settings text to a file and asks xmllint for an element's text.
  std::string XPath(const std::string& Element) {
    // The running test's name is part of the file name, so two tests do not write the same file;
    // repeated calls within one test overwrite it.
    const std::string Path =
        TEST_ScratchPath(std::string("device_settings_") +
                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the next line has it read.
    std::ofstream(Path) << pDevice->GetConfigXml();
    return TEST_XmlText(Path, Element);
  }

  // Runs f with the device lock held and releases it once the result is computed. The mutex is
  // recursive, so f may call code that takes the same lock again on this thread.
  I32 Locked(const std::function<I32()>& f) {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    return f();
  }
};

TEST_F(ConfigTest, BlockDefaultsAndFieldAddresses) {
  const DEV_CONFIG* pDef = CDevice::GetDefaultConfig();
  EXPECT_EQ(pDef->DeviceIndex, -1);
  EXPECT_EQ(pDef->HostIF, (U32)USB);
  EXPECT_EQ(pDef->Speed, 4000000);
  EXPECT_EQ(pDef->Param13, 6);
  EXPECT_EQ(pDef->QBXCtrlBlockAddr, ~0ULL);
  EXPECT_EQ(pDef->SemihostBPAddr, ~0ULL);
  EXPECT_STREQ(pDef->acHostName, ""); // no built-in network address
  // Addresses are compared, not values: several fields share a default, such as ~0 for two of the
  // address fields, so a value check could miss an ID mapped to the wrong field.
  EXPECT_EQ(pDevice->GetConfigParamPtr(DCP_DEVICE_INDEX), (void*)&pDevice->GetConfig().DeviceIndex);
  EXPECT_EQ(pDevice->GetConfigParamPtr(DCP_SEMIHOST_BP_ADDR),
            (void*)&pDevice->GetConfig().SemihostBPAddr);
  EXPECT_EQ(pDevice->GetConfigParamPtr(DCP_QBX_SEARCH_RANGES),
            (void*)pDevice->GetConfig().aQBXRange);
  // The highest valid ID is 22, the search ranges; 23 is the first one past it.
  for (I32 Id : {-1, 23, 24, 1000})
    EXPECT_EQ(pDevice->GetConfigParamPtr(Id), nullptr) << Id;
  EXPECT_STREQ(CDevice::GetProbeCmdName(0), "SetQBXAddr");
  EXPECT_STREQ(CDevice::GetProbeCmdName(10), "SupplyPower");
  // One past the last name gives an empty string rather than null; EXPECT_STREQ would fail on
  // null.
  EXPECT_STREQ(CDevice::GetProbeCmdName(11), "");
}

TEST_F(ConfigTest, AdaptiveSpeedRoundTripsThroughTheSettingsText) {
  Locked([&] { return pDevice->SetConfigParam(DCP_SPEED, 0xFFFF); });
  EXPECT_EQ(pDevice->GetConfig().UseAdaptive, 1);
  // The text holds kHz: 0xFFFF is 65535, and 65535 / 1000 is cut to 65. That number alone would
  // read back as 65000, so UseAdaptive has to carry the setting.
  EXPECT_EQ(XPath("Speed"), "65");
  EXPECT_EQ(XPath("UseAdaptive"), "0x1");
  EXPECT_EQ(XPath("UseMaxSpeed"), "0x0");
  EXPECT_EQ(XPath("ConnectMode"), "0x1");
  const std::string Text = pDevice->GetConfigXml();
  // Moves the block away from adaptive first; otherwise the check after Configure would pass even
  // if nothing were read.
  Locked([&] { return pDevice->SetConfigParam(DCP_SPEED, 1000); });
  Locked([&] { return pDevice->Configure(Text.c_str()); });
  EXPECT_EQ(pDevice->GetConfig().Speed, 0xFFFF);

  // Speed 0 reads as the maximum speed; negative values are written sign-extended.
  Locked([&] { return pDevice->SetConfigParam(DCP_SPEED, (I64)0); });
  EXPECT_EQ(pDevice->GetConfig().UseMaxSpeed, 1);
  EXPECT_EQ(XPath("Speed"), "Automatic");
  Locked([&] { return pDevice->SetConfigParam(DCP_DR_PRE, -2); });
  // -2 widened to 64 bits keeps its sign, which gives fifteen F digits and a final E.
  EXPECT_EQ(XPath("DRPre"), "0xFFFFFFFFFFFFFFFE");
}

TEST_F(ConfigTest, DeviceNameWithABlankIsQuotedAndReadBackUnquoted) {
  Locked([&] { return pDevice->SetConfigParam(DCP_DEVICE_NAME, "My Board"); });
  EXPECT_EQ(pDevice->GetConfig().DeviceIndex, -1); // the library does not know it
  // Searches the raw text because the quotes belong to the element's content, not to the XML
  // syntax. Configure has to strip them again.
  EXPECT_NE(std::string(pDevice->GetConfigXml()).find("<DeviceName>\"My Board\"</DeviceName>"),
            std::string::npos)
      << pDevice->GetConfigXml();
  EXPECT_EQ(XPath("DeviceName"), "\"My Board\"");
  const std::string Text = pDevice->GetConfigXml();
  Locked([&] { return pDevice->SetConfigParam(DCP_DEVICE_NAME, "other"); });
  Locked([&] { return pDevice->Configure(Text.c_str()); });
  EXPECT_STREQ(pDevice->GetConfig().acDeviceName, "My Board");

  // A name the library knows sets the index and the device information.
  Locked([&] { return pDevice->SetConfigParam(DCP_DEVICE_NAME, "SIM-M4-1M"); });
  EXPECT_EQ(pDevice->GetConfig().DeviceIndex, 2);
  EXPECT_EQ((U32)pDevice->GetCoreId(), 0x03000040u);
  EXPECT_STREQ(pDevice->GetCoreName(), "Cortex-M4");
}

TEST_F(ConfigTest, UnparsableTextAppliesTheDefaults) {
  // Sets values that differ from the expected defaults, so the checks below show that the failed
  // parse really replaced them.
  Locked([&] { return pDevice->SetConfigParam(DCP_TARGET_IF, JTAG); });
  Locked([&] { return pDevice->SetConfigParam(DCP_HOST_IF, IP); });
  Locked([&] { return pDevice->SetConfigParam(DCP_CORE_INDEX, 3); });
  Locked([&] { return pDevice->Configure("<YelkinSettings><Speed>"); });
  const DEV_CONFIG& c = pDevice->GetConfig();
  EXPECT_EQ(c.HostIF, (U32)USB);
  EXPECT_EQ(c.TargetIF, (U32)SWD);
  EXPECT_EQ(c.CoreIndex, 0);
  // The default used for settings text differs from the block's own default of 4000000 Hz.
  EXPECT_EQ(c.Speed, 0); // the maximum speed
  EXPECT_EQ(c.DeviceIndex, -1);
  ASSERT_TRUE(PumpUntil([&] { return HasText("Invalid configuration parameter string value"); }));
}

// A key stands both directly under the root and deeper: the direct child wins, whichever
// comes first in the text.
TEST_F(ConfigTest, KeysDirectlyUnderTheRootWinOverDeeperOnes) {
  Locked([&] {
    return pDevice->Configure("<YelkinSettings><TargetInterface><Speed>1000</Speed>"
                              "<TargetIF>0x0</TargetIF></TargetInterface>"
                              "<Speed>2000</Speed><HostName>h</HostName></YelkinSettings>");
  });
  EXPECT_EQ(pDevice->GetConfig().Speed, 2000000);
  // TargetIF stands only in the nested element, so it is still found there. Speed takes the direct
  // child: 2000 kHz becomes 2000000 Hz.
  EXPECT_EQ(pDevice->GetConfig().TargetIF, (U32)JTAG);
  EXPECT_STREQ(pDevice->GetConfig().acHostName, "h");
}

QStringList _ConsoleLines;
void _AddConsoleLine(const QString& Text, I32) {
  _ConsoleLines.append(Text);
}

// A speed whose Hz do not fit in 32 bits takes the default instead of wrapping to a slow one.
TEST_F(ConfigTest, SpeedTooFastForTheBlockTakesItsDefault) {
  struct CASE {
    const char* sSpeed; // Speed of the text, kHz
    I32 Hz;             // speed configured
    int NumLogs;        // warning lines
  };
  // The limit is the largest signed 32-bit Hz value, 2147483647. 2147483 kHz gives 2147483000 and
  // fits; 2147484 kHz gives 2147484000 and does not. The hexadecimal case exceeds 32 bits before
  // multiplying: its low 32 bits are 0xFA0, so a truncating parser would take it for a valid 4000
  // kHz.
  const CASE aCase[] = {
      {"4000", 4000000, 0},  {"2147483", 2147483000, 0},
      {"2147484", 0, 1},     {"4294968", 0, 1}, // 32-bit product 704 Hz
      {"0x100000FA0", 0, 1},
  };
  for (const CASE& c : aCase) {
    // Emptied for each case, so that the count covers the warnings of this one Configure call.
    _ConsoleLines.clear();
    CONSOLE_SetAddTextFunc(&_AddConsoleLine);
    const std::string Text = std::string("<YelkinSettings><TargetInterface><Speed>") + c.sSpeed +
                             "</Speed></TargetInterface><HostName/></YelkinSettings>";
    Locked([&] { return pDevice->Configure(Text.c_str()); });
    CONSOLE_SetAddTextFunc(nullptr);
    EXPECT_EQ(pDevice->GetConfig().Speed, c.Hz) << c.sSpeed;
    EXPECT_EQ(_ConsoleLines.filter(QStringLiteral("is out of range")).size(), c.NumLogs)
        << c.sSpeed;
  }
}

TEST_F(ConfigTest, ParameterChangesPostTheirEvents) {
  struct CEvents : CDeviceEventListener {
    std::vector<std::pair<I32, I32>> a;
    void OnDeviceConfigParamChanged(I32 Id, I32 Value) override { a.push_back({Id, Value}); }
  } Events;
  Locked([&] { return pDevice->SetConfigParam(DCP_USE_ADAPTIVE, 1); });
  Locked([&] { return pDevice->SetConfigParam(DCP_LOG_FILE, ""); });
  // ID 22 has an address from GetConfigParamPtr, yet the setter refuses it and logs it as unknown.
  EXPECT_EQ(Locked([&] { return pDevice->SetConfigParam(DCP_QBX_SEARCH_RANGES, "x"); }), -1);
  EXPECT_EQ(Locked([&] { return pDevice->SetConfigParam(99, (I64)1); }), -1);
  // nullptr can only match the text overload, so this tests a missing text, not the number 0.
  EXPECT_EQ(Locked([&] { return pDevice->SetConfigParam(DCP_HOST_NAME, nullptr); }), -1);
  EXPECT_EQ(pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, ""), -1);
  Locked([&] { return pDevice->SetConfigParam(DCP_SEMIHOST_BP_ADDR, (I64)0x100000008ull); });
  EXPECT_EQ(pDevice->GetConfig().SemihostBPAddr, 0x100000008ull);
  ASSERT_TRUE(PumpUntil([&] { return Events.a.size() == 3; }));
  // Refused calls post nothing, so exactly three events arrive, in call order. A text parameter
  // reports 0, and the 64-bit address 0x100000008 is cut to its low 32 bits, 8, although the block
  // keeps it whole.
  EXPECT_EQ(Events.a, (std::vector<std::pair<I32, I32>>{{8, 1}, {21, 0}, {17, 8}}));
  // Follows from switching UseAdaptive on above: the speed field takes the adaptive value as well.
  EXPECT_EQ(pDevice->GetConfig().Speed, 0xFFFF);
  ASSERT_TRUE(PumpUntil([&] { return HasText("Unknown configuration parameter with ID 22"); }));
  EXPECT_TRUE(HasText("Unknown configuration parameter with ID 99"));

  // The script file goes back to the default, the commands-upon-open list empties.
  UTIL_StrCopy(DEVICE_PEEK::Config(pDevice).acScriptFile, "x.txt", DEVCONFIG_PATH_SIZE);
  pDevice->AddCmdUponYelkinOpen({QStringLiteral("SimBMA=1"), 1, 1});
  pDevice->ResetScriptFile();
  EXPECT_STREQ(pDevice->GetConfig().acScriptFile, "");
  pDevice->ResetConfig();
  EXPECT_TRUE(pDevice->GetCmdsUponYelkinOpen().empty());
  // memcmp covers whole text buffers, so characters left behind a terminator would also fail it.
  EXPECT_EQ(memcmp(&pDevice->GetConfig(), CDevice::GetDefaultConfig(), sizeof(DEV_CONFIG)), 0);
}

// A reset configuration forgets the core of the device it held.
TEST_F(ConfigTest, ResetForgetsTheDevicesCore) {
  // Makes sure there is a core to forget; without it the zero checks after the reset would prove
  // nothing.
  ASSERT_EQ(Locked([&] { return pDevice->SetConfigParam(DCP_DEVICE_NAME, "SIM-M4-1M"); }), 0);
  ASSERT_EQ(pDevice->GetCoreId(), (I32)0x03000040);
  EXPECT_NE(pDevice->GetCoreFamily(), 0);
  EXPECT_STRNE(pDevice->GetCoreName(), "");
  pDevice->ResetConfig();
  EXPECT_EQ(pDevice->GetCoreId(), 0);
  EXPECT_EQ(pDevice->GetCoreFamily(), 0);
  EXPECT_STREQ(pDevice->GetCoreName(), "");
}

// A command goes to the library whole and as one line.
TEST_F(ConfigTest, ProbeCommandsAreSentWholeOrRefused) {
  CProbeRecorder Rec;
  char acOut[64];
  EXPECT_EQ(pDevice->ExecYelkinCmd("SimBMA=1", 0, acOut, 1), -1);
  EXPECT_EQ(pDevice->ExecYelkinCmd("SimBMA=1", sizeof(acOut), nullptr, 1), -1);
  EXPECT_EQ(pDevice->ExecYelkinCmd("SimBMA=1\nSupplyPower=0", sizeof(acOut), acOut, 1), -1);
  EXPECT_EQ(pDevice->ExecYelkinCmd("SimBMA=1\r", sizeof(acOut), acOut, 1), -1);
  EXPECT_TRUE(Rec.Calls().empty());

  // A search-range command longer than 1023 characters arrives with its last range intact.
  std::string Long = "SetQBXSearchRanges";
  // Each pass adds 17 characters, so the command is 18 + 80 * 17 = 1378 long. to_string writes
  // decimal digits that the 0x prefix makes hexadecimal: i = 10 gives 0x20000010.
  for (int i = 0; i < 80; i++)
    Long += " 0x" + std::to_string(20000000 + i) + " 0x100";
  ASSERT_GT(Long.size(), 1100u);
  EXPECT_EQ(pDevice->ExecYelkinCmd(Long.c_str(), sizeof(acOut), acOut, 1), 0) << acOut;
  ASSERT_EQ(Rec.Calls().size(), 1u);
  EXPECT_EQ(Rec.Calls()[0], "YELKINARM_ExecCommand(\"" + Long + "\", ptr, 64)");

  // A refused command returns the library's result and logs its reply.
  EXPECT_EQ(pDevice->ExecYelkinCmd("NoSuchCommand", sizeof(acOut), acOut, 1), YELKIN_ERR_FAILED);
  EXPECT_STREQ(acOut, "Unknown command \"NoSuchCommand\"");
  ASSERT_TRUE(PumpUntil([&] { return HasText("Error executing Yelkin command"); }));
  EXPECT_TRUE(HasText("Executed Yelkin command \"SetQBXSearchRanges"));
}

TEST_F(ConfigTest, CommandJobsRefuseZeroBytesAndReportReplies) {
  struct CCmds : CDeviceEventListener {
    std::vector<std::string> a;
    void OnDeviceExecYelkinCmdDone(const char* sCmd) override {
      a.push_back(std::string("done ") + sCmd);
    }
    void OnDeviceExecYelkinCmdFailed(const char* sCmd, const char* sReply) override {
      a.push_back(std::string("failed ") + sCmd + " / " + sReply);
    }
  } Cmds;
  CProbeRecorder Rec;
  ASSERT_EQ(pDevice->ExecYelkinCmdAsync("SimBMA=1", 1), 0);
  // The length 22 is passed explicitly (8 + 1 + 13) because a plain C string would end at the zero
  // byte. Queuing still returns 0; the refusal comes later as a failed event with an empty reply.
  ASSERT_EQ(pDevice->ExecYelkinCmdAsync(QByteArray("SimBMA=1\0SupplyPower=0", 22), 1), 0);
  ASSERT_EQ(pDevice->ExecYelkinCmdAsync("SimBMA=7", 0), 0);
  ASSERT_TRUE(PumpUntil([&] { return Cmds.a.size() == 3; }));
  EXPECT_EQ(Cmds.a,
            (std::vector<std::string>{"done SimBMA=1", "failed SimBMA=1 / ",
                                      "failed SimBMA=7 / Invalid argument for SimBMA: \"7\""}));
  // The command with the zero byte is absent, so it was refused before reaching the library.
  EXPECT_EQ(Rec.Calls(),
            (std::vector<std::string>{"YELKINARM_ExecCommand(\"SimBMA=1\", ptr, 513)",
                                      "YELKINARM_ExecCommand(\"SimBMA=7\", ptr, 513)"}));
}

TEST(FlashLoaderSel, ItemsAndResults) {
  struct CASE {
    const char* sText;    // selection text
    I32 Result;           // parse result
    QStringList aCommand; // commands built
  };
  // -1 is an item without exactly one '=', -2 a bad address, -3 a blank selection. Parsing
  // continues after an error: "x=A;0x0=B=C" meets -2, then -1, and returns -1. Valid items still
  // yield their command. Blanks around address and name are trimmed, and the address is passed on
  // as written, decimal or hexadecimal.
  const CASE aCase[] = {
      {"0x0=LoaderA; 0x8000000=LoaderB",
       0,
       {"DEVICE_SelectLoader BankAddr=0x0 Loader=LoaderA",
        "DEVICE_SelectLoader BankAddr=0x8000000 Loader=LoaderB"}},
      {"0x0=A;B", -1, {"DEVICE_SelectLoader BankAddr=0x0 Loader=A"}},
      {"0x0=A;", -1, {"DEVICE_SelectLoader BankAddr=0x0 Loader=A"}}, // a trailing ';'
      {";", -1, {}},
      {"", -3, {}},
      {"  ", -3, {}},
      {"bank=A", -2, {}},
      {"134217728 = Standard Loader ",
       0,
       {"DEVICE_SelectLoader BankAddr=134217728 Loader=Standard Loader"}},
      {"x=A;0x0=B=C", -1, {}}, // the last error decides
      {"0x0=B=C;x=A", -2, {}},
  };
  for (const CASE& c : aCase) {
    QStringList aCmd;
    EXPECT_EQ(CDevice::_ParseFlashLoaderSel(QString::fromUtf8(c.sText), &aCmd), c.Result)
        << c.sText;
    EXPECT_EQ(aCmd, c.aCommand) << c.sText;
    EXPECT_EQ(CDevice::CheckFlashLoaderSel(c.sText), c.Result) << c.sText;
  }
  // A null text counts as blank, the same result as "".
  EXPECT_EQ(CDevice::CheckFlashLoaderSel(nullptr), -3);
}

} // namespace
