// The connection: the order of probe calls, reconnection, device information on the
// simulated target, the flash loader selection and the probe list.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "core/util.h"
#include "device/CDevice_priv.h"
#include "probe_recorder.h"
#include "sim_device_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class ConnectTest : public SimProbeTest {
protected:
  // The calls of a connect that lie before the library is opened.
  // The calls before the probe is opened, without the halt polls of the device thread, which
  // may fall anywhere while it is connected.
  static Calls BeforeOpen(const Calls& a) {
    Calls b;
    for (const std::string& s : a) {
      if (s == "YELKINARM_Open()") break;
      if (s != "YELKINARM_IsHalted()") b.push_back(s);
    }
    return b;
  }
};

// The connect job (attach) of a device known only by name, with a probe script, one
// command before and one after the open, and a flash loader selection.
TEST_F(ConnectTest, ConnectCallsTheProbeInItsFixedOrder) {
  const std::string Script = TEST_ScratchPath("connect_probe_script.txt");
  std::ofstream(Script) << "// probe script\nSimPace=0\n";
  UTIL_StrCopy((char*)pDevice->GetConfigParamPtr(DCP_SCRIPT_FILE), Script.c_str(),
               DEVCONFIG_PATH_SIZE);
  SetDeviceNameField("SIM-M3-256K");
  UTIL_StrCopy(DEVICE_PEEK::Config(pDevice).acFlashLoaderSel, "0x0=Standard",
               DEVCONFIG_LOADER_SEL_SIZE);
  pDevice->AddCmdUponYelkinOpen({QStringLiteral("SimPace=0"), 1, 0});
  pDevice->AddCmdUponYelkinOpen({QStringLiteral("SimBMA=1"), 0, 1});

  CProbeRecorder Rec;
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  const Calls Expected = {
      "YELKINARM_SelectUSB(0)",
      "YELKINARM_EnableLog(ptr)",
      "YELKINARM_SetErrorOutHandler(ptr)",
      "YELKINARM_SetWarnOutHandler(ptr)",
      "YELKINARM_ExecCommand(\"ScriptFile=" + Script + "\", ptr, 1025)",
      "YELKINARM_ExecCommand(\"SimPace=0\", ptr, 1025)",
      "YELKINARM_Open()",
      "YELKINARM_ExecCommand(\"SimBMA=1\", ptr, 1025)",
      "YELKINARM_ExecCommand(\"HideDeviceSelection=1\", ptr, 1025)",
      "YELKINARM_GetSN()",
      "YELKINARM_GetFirmwareString(ptr, 256)",
      "YELKINARM_DEVICE_GetInfo(-1, null)",
      "YELKIN_GetpFunc(12)",
      "YELKIN_GetpFunc(10)",
      "YELKIN_GetpFunc(33)",
      "Func33(ptr)",
      "YELKINARM_ExecCommand(\"DEVICE_SelectLoader BankAddr=0x0 Loader=Standard\", ptr, 128)",
      "YELKINARM_ExecCommand(\"device=SIM-M3-256K\", ptr, 2049)",
      "YELKINARM_SetEndian(0)",
      "YELKINARM_SetCoreIndex(0)",
      "YELKINARM_TIF_Select(0)",
      "YELKINARM_SetSpeed(0xFA0)",
      "YELKINARM_Connect()",
      "YELKINARM_IsConnected()",
      "YELKINARM_GetSpeed()",
      "Func10()",
      "YELKINARM_RAWTRACE_Control(0x4, ptr)",
      "YELKIN_POWERTRACE_Control(4, null, ptr)",
      "Func12()",
      "YELKIN_GetMemZones(ptr, 16)",
      // the finishing step of an attach
      "YELKINARM_IsOpen()",
      "YELKINARM_IsConnected()",
      "YELKINARM_EnableSoftBPs(1)",
      "YELKINARM_SetEndian(0)",
      "Func12()",
  };
  // After the connection the halt handling asks the probe for the target's state.
  Calls Got = Rec.Calls();
  ASSERT_GE(Got.size(), Expected.size());
  Got.resize(Expected.size());
  EXPECT_EQ(Got, Expected);
  EXPECT_TRUE(pDevice->IsConnected());
  EXPECT_NE(std::find(aRecCalls.begin(), aRecCalls.end(), "R:ConnectDone 1"), aRecCalls.end());
  EXPECT_TRUE(HasText("Executed Yelkin command \"SimBMA=1\""));
  EXPECT_FALSE(HasText("Executed Yelkin command \"SimPace=0\"")); // its LogMsg is 0
  EXPECT_EQ(pDevice->GetTIFSpeedHz(), 4000000u);
  remove(Script.c_str());
}

// An attach while connected disconnects first; mode 3 opens again without it.
TEST_F(ConnectTest, AttachWhileConnectedDisconnectsFirstButMode3DoesNot) {
  ASSERT_EQ(pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "SIM-M3-256K"), 0);
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  {
    CProbeRecorder Rec;
    ASSERT_TRUE(RunConnectJob(CM_ATTACH));
    const Calls Before = BeforeOpen(Rec.Calls());
    ASSERT_GE(Before.size(), 4u);
    EXPECT_EQ(Calls(Before.begin(), Before.begin() + 4),
              (Calls{"YELKINARM_ClrBPEx(0xFFFFFFFF)", "YELKINARM_ClrDataEvent(0xFFFFFFFF)",
                     "YELKINARM_Close()", "YELKINARM_SelectUSB(0)"}));
  }
  {
    CProbeRecorder Rec;
    ASSERT_TRUE(RunConnectJob(CDevice::CONNECT_SIMPLE));
    const Calls Before = BeforeOpen(Rec.Calls());
    ASSERT_FALSE(Before.empty());
    EXPECT_EQ(Before.front(), "YELKINARM_SelectUSB(0)");
    for (const std::string& s : Before) {
      EXPECT_TRUE(s.find("Clr") == std::string::npos && s != "YELKINARM_Close()") << s;
    }
    // Without the finishing step the soft breakpoints are not enabled again.
    for (const std::string& s : Rec.Calls())
      EXPECT_NE(s, "YELKINARM_EnableSoftBPs(1)");
  }
  EXPECT_TRUE(pDevice->IsConnected());
  DEVICE_JOB Job = {};
  Job.JobType = JT_DISCONNECT;
  ASSERT_TRUE(RunJob(&Job));
  EXPECT_FALSE(pDevice->IsConnected());
  EXPECT_EQ(YELKINARM_IsOpen(), 0);
}

TEST_F(ConnectTest, SimulatedDeviceInformationAndZones) {
  ASSERT_EQ(pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "sim-m3-256k"), 0);
  ASSERT_TRUE(RunConnectJob(CM_ATTACH_HALT));
  EXPECT_STREQ(pDevice->GetConfig().acDeviceName, "SIM-M3-256K"); // the record's spelling
  EXPECT_EQ(pDevice->GetConfig().DeviceIndex, 1);
  EXPECT_EQ((U32)pDevice->GetCoreId(), 0x03000030u);
  EXPECT_EQ(pDevice->GetCoreFamily(), 3);
  EXPECT_STREQ(pDevice->GetCoreName(), "Cortex-M3");
  EXPECT_EQ(pDevice->GetRAMAddr(), 0x20000000u);
  ASSERT_EQ(pDevice->GetRamAreas().size(), 1u);
  EXPECT_EQ(pDevice->GetRamAreas()[0].Start, 0x20000000u);
  EXPECT_EQ(pDevice->GetRamAreas()[0].Size, 64u * 1024);
  ASSERT_EQ(pDevice->GetFlashAreas().size(), 1u);
  EXPECT_EQ(pDevice->GetFlashAreas()[0].Start, 0u);
  EXPECT_EQ(pDevice->GetFlashAreas()[0].Size, 256u * 1024);
  ASSERT_EQ(pDevice->GetNumMemZones(), 2);
  EXPECT_STREQ(pDevice->GetMemZoneName(0), "Default");
  EXPECT_STREQ(pDevice->GetMemZoneName(1), "Direct");
  EXPECT_EQ(pDevice->GetYelkinLibVersionStr(), QStringLiteral("9.00"));
  EXPECT_EQ(pDevice->GetProbeSerialNo(), 770001u);
  EXPECT_EQ(std::string(pDevice->GetFirmwareStr()), "Tavio SimProbe V1.00 ");
  EXPECT_EQ(pDevice->GetNumDevices(), 3);
  // Capabilities: background access by the stand-in's default, no SWO over JTAG, power trace
  // (its query answers 0), none from a library without the power-trace functions.
  EXPECT_EQ(pDevice->GetBMACapability(), 1);
  EXPECT_FALSE(pDevice->GetSWOCapability());
  EXPECT_TRUE(pDevice->GetStreamingTraceCapability());
  EXPECT_TRUE(pDevice->GetPowerTraceCapability());
  {
    PROBE_API Api = *PROBE_GetLibraryAPI();
    Api.YELKIN_POWERTRACE_Control = nullptr;
    PROBE_SetAPI(&Api);
    EXPECT_FALSE(pDevice->ReadPowerTraceCapability());
    PROBE_SetAPI(nullptr);
  }
  EXPECT_TRUE(std::string(pDevice->GetLibPath()).find('/') != std::string::npos);

  U64 CoreId = 0;
  EXPECT_EQ(pDevice->GetDeviceInfo("SIM-M0-64K", &CoreId), 0);
  EXPECT_EQ(CoreId, 0x06000010u);
  EXPECT_EQ(pDevice->GetDeviceInfo("no such device", &CoreId), -1);
  EXPECT_EQ(pDevice->GetDeviceInfo(nullptr, &CoreId), -1);
  pDevice->UpdateSupportedCoresList();
  const std::vector<U32> First = pDevice->GetSupportedCores();
  pDevice->UpdateSupportedCoresList();
  EXPECT_EQ(pDevice->GetSupportedCores(), First);
  EXPECT_EQ(First, (std::vector<U32>{0x06000010u, 0x03000030u, 0x03000040u}));
}

TEST_F(ConnectTest, UnknownDeviceFailsAndClosesTheProbe) {
  SetDeviceNameField("SIM-NOT-THERE");
  ASSERT_FALSE(RunConnectJob(CM_ATTACH));
  EXPECT_TRUE(HasText("Connect: could not configure Yelkin"));
  EXPECT_EQ(YELKINARM_IsOpen(), 0);
  EXPECT_FALSE(pDevice->IsConnected());
  EXPECT_EQ(aRecCalls.back(), "R:ConnectFailed 1");
  EXPECT_TRUE(pDevice->GetYelkinLibVersionStr().isEmpty());
}

TEST_F(ConnectTest, FlashLoaderSelectionOnConnect) {
  ASSERT_EQ(pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "SIM-M4-1M"), 0);
  ASSERT_EQ(pDevice->SetConfigParamStrAsync(DCP_FLASH_LOADER_SEL,
                                            "0x08000000=Standard; 0x08080000 = Standard"),
            0);
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  EXPECT_FALSE(HasText("has no loader"));

  // A bank without that loader is only warned about by the probe.
  ASSERT_EQ(pDevice->SetConfigParamStrAsync(DCP_FLASH_LOADER_SEL, "0x08000000=Turbo"), 0);
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  EXPECT_TRUE(PumpUntil([&] { return HasText("has no loader \"Turbo\""); }, 3000));

  // A selection that does not parse fails every connection.
  ASSERT_EQ(pDevice->SetConfigParamStrAsync(DCP_FLASH_LOADER_SEL, "0x08000000=A;B"), 0);
  for (I32 Mode : {(I32)CM_ATTACH, (I32)CM_DOWNLOAD_RESET, (I32)CDevice::CONNECT_SIMPLE}) {
    pRec->aTexts.clear();
    EXPECT_FALSE(RunConnectJob(Mode)) << Mode;
    EXPECT_TRUE(HasText("Connect: could not configure Yelkin")) << Mode;
    EXPECT_EQ(YELKINARM_IsOpen(), 0);
  }
}

TEST_F(ConnectTest, HostInterfaceFailures) {
  SetDeviceNameField("SIM-M3-256K");
  DEVICE_PEEK::Config(pDevice).HostIF = IP; // no host name: none is built in
  ASSERT_FALSE(RunConnectJob(CM_ATTACH));
  EXPECT_TRUE(HasText("Connect: error during configuration of IP interface"));
  pRec->aTexts.clear();
  UTIL_StrCopy(DEVICE_PEEK::Config(pDevice).acHostName, "192.168.1.20", DEVCONFIG_NAME_SIZE);
  ASSERT_FALSE(RunConnectJob(CM_ATTACH));
  EXPECT_TRUE(HasText("Connect: error during configuration of IP interface"));
  UTIL_StrCopy(DEVICE_PEEK::Config(pDevice).acHostName, "127.0.0.1", DEVCONFIG_NAME_SIZE);
  EXPECT_TRUE(RunConnectJob(CM_ATTACH));

  pRec->aTexts.clear();
  DEVICE_PEEK::Config(pDevice).HostIF = USB;
  DEVICE_PEEK::Config(pDevice).UseSerialNo = 1;
  DEVICE_PEEK::Config(pDevice).USBSerialNo = 12;
  ASSERT_FALSE(RunConnectJob(CM_ATTACH));
  EXPECT_TRUE(HasText("Connect: serial number not found on usb"));
  DEVICE_PEEK::Config(pDevice).HostIF = 5;
  ASSERT_FALSE(RunConnectJob(CM_ATTACH));
  EXPECT_TRUE(HasText("Connect: unknown host interface"));
}

TEST_F(ConnectTest, FillEmuConnectInfoCompletesTheProbeRecords) {
  YELKINARM_EMU_CONNECT_INFO aInfo[2] = {};
  ASSERT_EQ(YELKINARM_EMU_GetList(YELKINARM_HOSTIF_USB, aInfo, 2), 1);
  memset(aInfo[0].acNickName, 0, sizeof(aInfo[0].acNickName));
  aInfo[0].HWVersion = 0;
  EXPECT_EQ(pDevice->FillEmuConnectInfo(aInfo, 1), 1);
  EXPECT_EQ(aInfo[0].SerialNumber, 770001u);
  EXPECT_STREQ(aInfo[0].acProduct, "Tavio Simulated Probe");
  EXPECT_STREQ(aInfo[0].acNickName, "sim0");
  EXPECT_STREQ(aInfo[0].acFWString, "Tavio SimProbe V1.00");
  EXPECT_EQ(aInfo[0].HWVersion, 10000u);
  EXPECT_EQ(YELKINARM_IsOpen(), 0);

  // While a connection exists nothing changes.
  SetDeviceNameField("SIM-M3-256K");
  ASSERT_TRUE(RunConnectJob(CM_ATTACH));
  strcpy(aInfo[0].acNickName, "other");
  const YELKINARM_EMU_CONNECT_INFO Before = aInfo[0];
  EXPECT_EQ(pDevice->FillEmuConnectInfo(aInfo, 1), 0);
  EXPECT_EQ(memcmp(&Before, &aInfo[0], sizeof(Before)), 0);
}

TEST(LibVersionText, MajorMinorAndRevisionLetter) {
  EXPECT_EQ(CDevice::_FormatLibVersion(78201), QStringLiteral("7.82a"));
  EXPECT_EQ(CDevice::_FormatLibVersion(70500), QStringLiteral("7.05"));
  EXPECT_EQ(CDevice::_FormatLibVersion(70512), QStringLiteral("7.05l"));
  EXPECT_EQ(CDevice::_FormatLibVersion(90000), QStringLiteral("9.00"));
  // Beyond the four digits of a major version the text is still whole.
  EXPECT_EQ(CDevice::_FormatLibVersion(4000000000u), QStringLiteral("400000.00"));
}

} // namespace
