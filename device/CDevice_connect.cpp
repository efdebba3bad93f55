// The connection to the probe and the target, and what the device layer knows about the
// probe library, the probe and the selected device; the capabilities and byte orders read
// at connection.
#include <dlfcn.h>

#include <cstring>

#include "core/const.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "device/CDevice.h"
#include "device/corefamily.h"
#include "device/devexec.h"
#include "device/probeif.h"
#include "device/targettogui.h"

namespace {

constexpr U32 _LOADER_REPLY_SIZE = 128;  // reply of a loader or probe-list command, unread
constexpr U32 _DEVICE_REPLY_SIZE = 2049; // reply of the device selection
constexpr U32 _POWER_ON_PAUSE_MS = 500;
constexpr U32 _EMU_FIRMWARE_SIZE = 112;
constexpr U32 _EMU_NAME_SIZE = 32;
constexpr U32 _EMU_CONFIG_SIZE = 256;
constexpr U32 _EMU_NICKNAME_OFFSET = 80;
constexpr U32 _EMU_DEFAULT_SERIAL = 123456; // serial number of a probe that has none of its own
// In the form used by _FormatLibVersion, 61000 is version 6.10.
constexpr U32 _STREAMING_MIN_VERSION = 61000;
constexpr U32 _STREAMING_CAP_BIT = 1u << 5;

// Core families whose cores the probe settings list leaves out.
constexpr I32 _aSkippedFamily[] = {2, 4, 5, 13, 16, 17, 18};
// Core families of Cortex-M cores, which can have SWO.

template <size_t N> bool _IsIn(const I32 (&a)[N], I32 Value) {
  for (I32 v : a) {
    if (v == Value) return true;
  }
  return false;
}

// Cuts a text before the first occurrence of a marker.
void _CutAt(char* sText, const char* sMarker) {
  char* p = strstr(sText, sMarker);
  if (p != nullptr) *p = '\0';
}

// The areas of a record's list, up to the first of size 0.
std::vector<DEVCONFIG_RANGE> _Areas(const YELKINARM_AREA* paArea) {
  std::vector<DEVCONFIG_RANGE> a;
  // A full list has no closing entry, so the index is tested before the size is read.
  for (I32 i = 0; i < YELKINARM_MAX_AREAS && paArea[i].Size != 0; i++) {
    a.push_back({paArea[i].Addr, paArea[i].Size});
  }
  return a;
}

// The pointer must not be null and must belong to a function that takes nothing and returns an
// integer; the callers check for null first.
I32 _CallIntFunc(YELKIN_FUNC pf) {
  return reinterpret_cast<YELKIN_FUNC_GET_INT>(pf)();
}

} // namespace

//
// Connect and disconnect
//

I32 CDevice::Connect(I32 Mode) {
  IsHaltedByDebugger.store(Mode == CM_DOWNLOAD_RESET);
  // The simple mode neither closes an existing connection nor runs FinishConnect.
  if (Mode == CONNECT_SIMPLE) return ConnectSimple();
  Disconnect();
  const I32 r = ConnectSimple();
  if (r < 0) return r;
  FinishConnect();
  return 0;
}

I32 CDevice::ConnectAsync(I32 Mode) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_CONNECT;
  Job.Para0 = (U64)(I64)Mode;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

// Chooses the probe for the next open but does not open it, so it must run before YELKINARM_Open.
I32 CDevice::SelectHostIF() {
  const DEV_CONFIG& c = Config;
  // An empty host name is refused before the library is asked. For IP the answer 1 means failure,
  // while the USB calls below report it with a negative value.
  if (c.HostIF == IP) {
    // A host is always named by the project or the settings: there is no built-in one.
    if (c.acHostName[0] == '\0' || YELKIN_CALL(YELKINARM_SelectIP, c.acHostName, 0) == 1) {
      LogWarnMsg("Connect: error during configuration of IP interface");
      return -1;
    }
    return 0;
  }
  if (c.HostIF == USB) {
    // The serial number counts only if its use is switched on and it is not 0; otherwise USB port
    // 0 is selected.
    const I32 r = (c.UseSerialNo != 0 && c.USBSerialNo > 0)
                      ? YELKIN_CALL(YELKINARM_EMU_SelectByUSBSN, c.USBSerialNo)
                      : YELKIN_CALL(YELKINARM_SelectUSB, 0);
    if (r < 0) {
      LogWarnMsg("Connect: serial number not found on usb");
      return -1;
    }
    return 0;
  }
  LogWarnMsg("Connect: unknown host interface");
  return -1;
}

// The probe's serial number, firmware, device count, library functions and web server.
void CDevice::_ReadConnectInfo() {
  UpdateYelkinSerialNo();
  UpdateYelkinFirmwareStr();
  UpdateYelkinNumDevices();
  // Must come before the web server step, which calls one of the functions looked up here.
  UpdateYelkinFuncPtrs();
  UpdateYelkinWebserverURL();
}

bool CDevice::_TestConnected() {
  return YELKIN_CALL(YELKINARM_Connect) == 0 && YELKIN_CALL(YELKINARM_IsConnected) > 0;
}

// Selects the interface, opens the library, configures the probe and connects to the target, then
// reads what the connection offers. A failure up to the open just returns; after the open, a
// failed step closes the library again.
I32 CDevice::ConnectSimple() {
  ResetConnectionState();
  _IsLibOpenAfterLoss = false;
  if (SelectHostIF() < 0) return -1;
  // The handlers are installed before the open so that messages from the open itself reach the
  // log.
  YELKIN_CALL(YELKINARM_EnableLog, &CDevice::OnProbeLog);
  YELKIN_CALL(YELKINARM_SetErrorOutHandler, &CDevice::OnProbeError);
  YELKIN_CALL(YELKINARM_SetWarnOutHandler, &CDevice::OnProbeWarning);
  if (Config.acScriptFile[0] != '\0') ExecYelkinScript(Config.acScriptFile);
  LogDebugMsg("Opening connection to Yelkin...");
  _RunCmdsUponOpen(true);
  // Null means success; otherwise the pointer is the error text.
  const char* sError = YELKIN_CALL(YELKINARM_Open);
  LogDebugMsg("Executing YELKINARM_Open()");
  if (sError != nullptr) {
    LogWarnMsg("Open: YELKIN API call failed with error message: %s", sError);
    return -1;
  }
  _RunCmdsUponOpen(false);
  // "HideDeviceSelection=1" is sent only when no device has been chosen.
  if (Config.DeviceIndex == -1) SetSuppressDeviceSelectionDialog(true);
  if (SYSVAR_GetInt(VAR_TARGET_POWER_ON) != 0) {
    TurnOnTargetPower();
    QThread::msleep(_POWER_ON_PAUSE_MS);
  }
  _ReadConnectInfo();
  LogDebugMsg("Configuring hardware...");
  // Device, interface and speed have to be set on the open library before the target connection
  // below is tried.
  if (_ConfigureProbe(&Config) < 0) {
    LogWarnMsg("Connect: could not configure Yelkin");
    YELKIN_CALL(YELKINARM_Close);
    return -1;
  }
  // A failed first attempt is repeated once before the connection is given up.
  bool Connected = _TestConnected();
  if (!Connected) {
    LogDebugMsg("Connecting to target...");
    Connected = _TestConnected();
  }
  // Stored before the updates below, because the capability, byte order and zone steps do their
  // reading only while connected.
  _IsConnected.store(Connected);
  if (!Connected) {
    LogWarnMsg("Connect: YELKIN API call failed");
    YELKIN_CALL(YELKINARM_Close);
    return -1;
  }
  UpdateTIFSpeed();
  UpdateHWCapabilityFlags();
  UpdateEndianess();
  UpdateMemZones();
  _IsRunning.store(true);
  return 0;
}

I32 CDevice::_ApplyFlashLoaderSel(const DEV_CONFIG* pConfig) {
  if (pConfig->acFlashLoaderSel[0] == '\0') return 0;
  QStringList aCmd;
  // The whole selection is parsed first, so one malformed piece means that no loader command is
  // sent at all.
  if (_ParseFlashLoaderSel(QString::fromUtf8(pConfig->acFlashLoaderSel), &aCmd) != 0) return -1;
  for (const QString& Cmd : aCmd) {
    const QByteArray Text = Cmd.toUtf8();
    if (strpbrk(Text.constData(), "\r\n") != nullptr) return -1;
    char acReply[_LOADER_REPLY_SIZE] = "";
    YELKIN_CALL(YELKINARM_ExecCommand, Text.constData(), acReply, (int)sizeof(acReply));
  }
  return 0;
}

// Sends "device=" with the name. As with ExecYelkinCmd, any reply text counts as failure, but
// nothing is logged here; ConnectSimple reports the failed configuration.
I32 CDevice::_SelectProbeDevice(const char* sDeviceName) {
  const QByteArray Cmd = QByteArray(GetProbeCmdName(8)) + "=" + sDeviceName;
  std::vector<char> acReply(_DEVICE_REPLY_SIZE);
  if (strpbrk(Cmd.constData(), "\r\n") != nullptr) return -1;
  YELKIN_CALL(YELKINARM_ExecCommand, Cmd.constData(), acReply.data(), (int)acReply.size());
  acReply.back() = '\0';
  return acReply[0] != '\0' ? -1 : 0;
}

I32 CDevice::_ConfigureProbe(const DEV_CONFIG* pConfig) {
  const DEV_CONFIG& c = *pConfig;
  if (_ApplyFlashLoaderSel(&c) < 0 || _SelectProbeDevice(c.acDeviceName) < 0) return -1;
  YELKIN_CALL(YELKINARM_SetEndian, c.Endian);
  YELKIN_CALL(YELKINARM_SetCoreIndex, c.CoreIndex);
  YELKIN_CALL(YELKINARM_TIF_Select, (int)c.TargetIF);
  // The library takes the IR value first and the DR value second, the reverse of their order in
  // the settings text. Both are sent only when several targets are configured.
  if (c.MultipleTargets != 0) YELKIN_CALL(YELKINARM_ConfigJTAG, c.IRPre, c.DRPre);
  // Maximum speed wins over adaptive, and adaptive over the fixed value. A fixed 4000000 Hz is
  // sent as 4000 kHz.
  const U32 kHz = c.UseMaxSpeed   ? 0u
                  : c.UseAdaptive ? (U32)CONST_SPEED_ADAPTIVE
                                  : (U32)c.Speed / 1000u;
  YELKIN_CALL(YELKINARM_SetSpeed, kHz);
  return 0;
}

// Sets the connection state anew from what the library reports. If the library is not open, the
// device stays marked as not connected and the result is still 0.
I32 CDevice::FinishConnect() {
  _IsConnected.store(false);
  IsConnectionLost.store(false);
  IsSrcStepActive.store(false);
  if (YELKIN_CALL(YELKINARM_IsOpen) <= 0) return 0;
  _IsConnected.store(YELKIN_CALL(YELKINARM_IsConnected) > 0);
  YELKIN_CALL(YELKINARM_EnableSoftBPs, 1);
  // Needs the state stored above, since ApplyDataEndianess sends the byte order only while
  // connected.
  ApplyDataEndianess(Config.Endian);
  return 0;
}

// The streams (terminal channel, sampling, SWO, instruction trace) stop themselves through
// their own operations.
I32 CDevice::Disconnect() {
  if (!IsConnected()) {
    // After a lost connection the library can still be open although the device counts as
    // disconnected. It is closed once, and clearing the flag prevents a second close.
    if (_IsLibOpenAfterLoss) YELKIN_CALL(YELKINARM_Close);
    _IsLibOpenAfterLoss = false;
    return 0;
  }
  // The streams are stopped while the connection still stands, before its state is reset and the
  // library closed.
  StopQBX();
  StopHSS();
  StopTraceStreams();
  // Breakpoints and data events are removed only if the probe can still be reached.
  if (!IsConnectionLost.load()) {
    YELKIN_CALL(YELKINARM_ClrBPEx, YELKINARM_HANDLE_ALL);
    YELKIN_CALL(YELKINARM_ClrDataEvent, YELKINARM_HANDLE_ALL);
  }
  ResetConnectionState();
  YELKIN_CALL(YELKINARM_Close);
  return 0;
}

//
// Device information
//

I32 CDevice::UpdateDeviceInfo() {
  // Cleared first, so that a device which is not found leaves no core from the previous one.
  acCoreName[0] = '\0';
  CoreFamily.store(0);
  CoreId.store(0);
  DEV_CONFIG& c = Config;
  // A negative index is resolved from the name in the block, so the device stays selected until
  // the name is cleared as well.
  if (c.DeviceIndex < 0) {
    c.DeviceIndex = c.acDeviceName[0] ? YELKIN_CALL(YELKINARM_DEVICE_GetIndex, c.acDeviceName) : -1;
  }
  if (c.DeviceIndex < 0) return -1;
  YELKINARM_DEVICE_INFO Info = {};
  Info.SizeOfStruct = sizeof(Info);
  if (YELKIN_CALL(YELKINARM_DEVICE_GetInfo, c.DeviceIndex, &Info) < 0) return -1;
  const char* sName = (Info.sName && *Info.sName) ? Info.sName : "Unspecified";
  // The library's spelling replaces the configured name, or "Unspecified" if it gives none, and
  // appears in the next settings text.
  UTIL_StrCopy(c.acDeviceName, sName, sizeof(c.acDeviceName));
  CoreId.store((I32)Info.Core);
  // The family is the top byte of the core ID: 0x0E0000FF gives 14.
  CoreFamily.store((I32)(I8)(Info.Core >> 24));
  RAMAddr.store(Info.RAMAddr);
  YELKIN_CALL(YELKINARM_Core2CoreName, Info.Core, acCoreName, (int)sizeof(acCoreName));
  acCoreName[sizeof(acCoreName) - 1] = '\0';
  UpdateRamAreaInfo(&Info);
  UpdateFlashAreaInfo(&Info);
  return 0;
}

void CDevice::UpdateRamAreaInfo(const YELKINARM_DEVICE_INFO* pInfo) {
  aRamArea = _Areas(pInfo->aRAMArea);
}

void CDevice::UpdateFlashAreaInfo(const YELKINARM_DEVICE_INFO* pInfo) {
  aFlashArea = _Areas(pInfo->aFlashArea);
}

// A plain query that leaves the configuration untouched. pCoreId may be null, and it is not
// written on failure.
I32 CDevice::GetDeviceInfo(const char* sName, U64* pCoreId) {
  if (sName == nullptr) {
    LogWarnMsg("Invalid device name supplied to function GetDeviceInfo.");
    return -1;
  }
  const I32 Index = *sName ? YELKIN_CALL(YELKINARM_DEVICE_GetIndex, sName) : -1;
  YELKINARM_DEVICE_INFO Info = {};
  Info.SizeOfStruct = sizeof(Info);
  // An unknown device has no record: that is a failure, not a core id of 0.
  if (YELKIN_CALL(YELKINARM_DEVICE_GetInfo, Index, &Info) < 0) return -1;
  if (pCoreId != nullptr) *pCoreId = Info.Core;
  return 0;
}

I32 CDevice::GetDeviceInfoAsync(const char* sName) {
  if (sName == nullptr || *sName == '\0') {
    LogWarnMsg("Invalid device name supplied to function GetDeviceInfo.");
    return -1;
  }
  DEVICE_JOB Job = {};
  Job.JobType = JT_GET_DEVICE_INFO;
  if (SetJobDynParam(&Job, 0, strlen(sName), sName) < 0) return -1;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

void CDevice::UpdateMemZones() {
  // Without a connection the zones read earlier are kept.
  if (!IsConnected()) return;
  memset(aacMemZoneName, 0, sizeof(aacMemZoneName));
  YELKIN_MEM_ZONE_INFO aZone[MAX_ZONES] = {};
  const I32 n = YELKIN_CALL(YELKIN_GetMemZones, aZone, (int)MAX_ZONES);
  // A negative answer counts as no zones, and a larger one is limited to the size of the table,
  // which bounds the loop below.
  NumMemZones = n < 0 ? 0 : (n > MAX_ZONES ? (I32)MAX_ZONES : n);
  for (I32 i = 0; i < NumMemZones; i++) {
    if (aZone[i].sName != nullptr) UTIL_StrCopy(aacMemZoneName[i], aZone[i].sName, ZONE_NAME_SIZE);
  }
}

// The text belongs to the device and changes with the next zone update. An index outside the table
// gives an empty string.
const char* CDevice::GetMemZoneName(I32 i) const {
  return i >= 0 && i < MAX_ZONES ? aacMemZoneName[i] : "";
}

std::vector<U32> CDevice::GetSupportedCores() const {
  return std::vector<U32>(aSupportedCores, aSupportedCores + NumSupportedCores);
}

void CDevice::UpdateSupportedCoresList() {
  NumSupportedCores = 0;
  // Relies on UpdateYelkinNumDevices having run; with a count of 0 or less the list stays empty.
  const I32 n = NumDevices.load();
  for (I32 i = 0; i < n; i++) {
    YELKINARM_DEVICE_INFO Info = {};
    Info.SizeOfStruct = sizeof(Info);
    if (YELKIN_CALL(YELKINARM_DEVICE_GetInfo, i, &Info) < 0) continue;
    const U32 Core = Info.Core;
    // Keeps families 0x01 to 0x14 except the skipped ones: 0x0E000000 passes, while 0x0D000000 is
    // family 13 and is left out.
    if (Core < 0x01000000u || Core > 0x14FFFFFFu || _IsIn(_aSkippedFamily, (I32)(Core >> 24))) {
      continue;
    }
    if (std::find(aSupportedCores, aSupportedCores + NumSupportedCores, Core) !=
        aSupportedCores + NumSupportedCores) {
      continue;
    }
    // Tested after the duplicate check, so a full list raises the message only when a new core
    // turns up.
    if (NumSupportedCores == MAX_CORES) {
      TargetToGUI_PostLogMsg("Internal error. supported cores list has insufficent size.",
                             MSG_SRC_BACKEND | MSG_TO_ALL | MSG_ERROR);
      return;
    }
    aSupportedCores[NumSupportedCores++] = Core;
  }
}

//
// Probe library information
//

void CDevice::UpdateYelkinLibPath() {
  Dl_info Info = {};
  acLibPath[0] = '\0';
  // Asks the loader which shared object holds a library function, which gives the path actually
  // loaded. If that fails the path stays empty.
  if (dladdr((void*)&YELKINARM_GetDLLVersion, &Info) == 0 || Info.dli_fname == nullptr) return;
  UTIL_StrCopy(acLibPath, Info.dli_fname, sizeof(acLibPath));
  for (char* p = acLibPath; *p != '\0'; p++) {
    if (*p == '\\') *p = '/';
  }
}

void CDevice::UpdateYelkinLibVersion() {
  LibVersion.store((U32)YELKIN_CALL(YELKINARM_GetDLLVersion));
}

void CDevice::UpdateYelkinFirmwareStr() {
  acFirmwareStr[0] = '\0';
  YELKIN_CALL(YELKINARM_GetFirmwareString, acFirmwareStr, (int)sizeof(acFirmwareStr));
  acFirmwareStr[sizeof(acFirmwareStr) - 1] = '\0';
  _CutAt(acFirmwareStr, "compiled");
}

void CDevice::UpdateYelkinNumDevices() {
  // Index -1 without a record asks for the number of devices.
  NumDevices.store(YELKIN_CALL(YELKINARM_DEVICE_GetInfo, -1, nullptr));
}

void CDevice::UpdateYelkinSerialNo() {
  ProbeSerialNo.store((U32)YELKIN_CALL(YELKINARM_GetSN));
}

void CDevice::UpdateYelkinFuncPtrs() {
  // All three are cleared before the lookups, so users that test for null do not call a pointer
  // from the earlier lookup meanwhile.
  pfGetEndianess.store(nullptr);
  pfGetBMA.store(nullptr);
  pfGetWebServer.store(nullptr);
  pfGetEndianess.store(YELKIN_CALL(YELKIN_GetpFunc, YELKIN_FUNC_ID_ENDIANESS));
  pfGetBMA.store(YELKIN_CALL(YELKIN_GetpFunc, YELKIN_FUNC_ID_BMA));
  pfGetWebServer.store(YELKIN_CALL(YELKIN_GetpFunc, YELKIN_FUNC_ID_WEBSERVER));
}

void CDevice::UpdateYelkinWebserverURL() {
  U32 Port = DEFAULT_WEB_PORT;
  const YELKIN_FUNC pf = pfGetWebServer.load();
  if (pf != nullptr) {
    YELKIN_WEBSERVER_INFO Info = {};
    Info.SizeOfStruct = sizeof(Info);
    reinterpret_cast<YELKIN_FUNC_GET_WEBSERVER>(pf)(&Info);
    Port = Info.Port;
  }
  // Port 0 falls back to the default port for versions below 62006 and for 62100 and 62101. For
  // other versions, such as 62006, the address text is left as it was.
  if (Port == 0) {
    const U32 v = LibVersion.load();
    if (!(v < 62006 || v == 62100 || v == 62101)) return;
    Port = DEFAULT_WEB_PORT;
  }
  snprintf(acWebServerURL, sizeof(acWebServerURL), "http://127.0.0.1:%u/", Port);
}

QString CDevice::GetWebServerURL() {
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  return QString::fromLatin1(acWebServerURL, (int)strnlen(acWebServerURL, sizeof(acWebServerURL)));
}

QString CDevice::_FormatLibVersion(U32 Version) {
  // 62102 splits into 6, 21 and 2 and gives "6.21b"; 60800 gives "6.08" with no letter. Revisions
  // 1 to 26 map to the letters a to z.
  const U32 Major = Version / 10000;
  const U32 Minor = (Version / 100) % 100;
  const U32 Revision = Version % 100;
  QString Text = QStringLiteral("%1.%2%3")
                     .arg(Major)
                     .arg(Minor < 10 ? QStringLiteral("0") : QString())
                     .arg(Minor);
  if (Revision > 0) Text += QChar((char16_t)(u'a' + Revision - 1));
  return Text;
}

QString CDevice::GetYelkinLibVersionStr() {
  return IsConnected() ? _FormatLibVersion(LibVersion.load()) : QString();
}

I32 CDevice::FillEmuConnectInfo(YELKINARM_EMU_CONNECT_INFO* paInfo, I32 Count) {
  // The library must be closed, because each probe is opened in turn below; otherwise 0 is
  // returned and the list is left alone.
  if (paInfo == nullptr || Count <= 0 || YELKIN_CALL(YELKINARM_IsOpen) > 0) return 0;
  for (const char* sCmd : {"DisableAutoUpdateFW", "SuppressControlPanel", "SuppressBGThread",
                           "SuppressEmuUSBDialog"}) {
    char acReply[_LOADER_REPLY_SIZE] = "";
    YELKIN_CALL(YELKINARM_ExecCommand, sCmd, acReply, (int)sizeof(acReply));
  }
  for (I32 i = 0; i < Count; i++) {
    YELKINARM_EMU_CONNECT_INFO& r = paInfo[i];
    if (r.Connection != YELKINARM_HOSTIF_USB) continue;
    // A probe carrying the default serial number cannot be told apart by it, so it is selected by
    // its USB address, as is a probe with an address other than 0.
    const I32 Sel = (r.USBAddr == 0 && r.SerialNumber != _EMU_DEFAULT_SERIAL)
                        ? YELKIN_CALL(YELKINARM_EMU_SelectByUSBSN, r.SerialNumber)
                        : YELKIN_CALL(YELKINARM_SelectUSB, (int)r.USBAddr);
    if (Sel < 0 || YELKIN_CALL(YELKINARM_Open) != nullptr) continue;
    YELKIN_CALL(YELKINARM_GetFirmwareString, r.acFWString, (int)_EMU_FIRMWARE_SIZE);
    YELKIN_CALL(YELKINARM_EMU_GetProductName, r.acProduct, (int)_EMU_NAME_SIZE);
    U8 abConfig[_EMU_CONFIG_SIZE];
    // Filled with 0xFF so that a read which delivers nothing looks like a probe without a
    // nickname.
    memset(abConfig, 0xFF, sizeof(abConfig));
    YELKIN_CALL(YELKINARM_ReadEmuConfigMem, abConfig, 0u, _EMU_CONFIG_SIZE);
    if (abConfig[_EMU_NICKNAME_OFFSET] != 0xFF) {
      char acNick[_EMU_NAME_SIZE] = "";
      // Copies 31 of the 32 bytes; the last one stays zero and ends the text.
      memcpy(acNick, &abConfig[_EMU_NICKNAME_OFFSET], sizeof(acNick) - 1);
      UTIL_StrCopy(r.acNickName, acNick, sizeof(r.acNickName));
    }
    r.HWVersion = (U32)YELKIN_CALL(YELKINARM_GetHardwareVersion);
    YELKIN_CALL(YELKINARM_Close);
  }
  // Runs over skipped entries too, so each text is terminated. The returned Count is the size of
  // the list, not the number of probes opened.
  for (I32 i = 0; i < Count; i++) {
    paInfo[i].acFWString[sizeof(paInfo[i].acFWString) - 1] = '\0';
    paInfo[i].acProduct[sizeof(paInfo[i].acProduct) - 1] = '\0';
    _CutAt(paInfo[i].acFWString, " compiled");
    _CutAt(paInfo[i].acProduct, " compiled");
  }
  return Count;
}

//
// Capabilities and byte order
//

I32 CDevice::ReadBMACapability() {
  const YELKIN_FUNC pf = pfGetBMA.load();
  if (!IsConnected() || pf == nullptr) return 0;
  const I32 r = _CallIntFunc(pf);
  if (r == 2) {
    char acMsg[MSG_TEXT_SIZE];
    LogInfoMsg("%s", MSG_FormatPlain(MSG_BMA_BY_HALT, acMsg, sizeof(acMsg)));
  }
  return r;
}

bool CDevice::ReadSWOTraceCapability() {
  _Trace.aacDeviceErrorText[ERR_MSG_SWO][0] = '\0';
  // Without a connection the answer is yes, matching the flags assumed by ResetHWCapabilityFlags.
  // The core family and interface are checked before the probe is asked.
  if (!IsConnected()) return true;
  if (!COREFAMILY_IsCortexM(CoreFamily.load())) {
    LogDebugMsg("SWO trace: not a Cortex-M target device");
    return false;
  }
  if (Config.TargetIF != SWD) {
    LogDebugMsg("SWO trace: target interface not set to SWD");
    return false;
  }
  if (YELKIN_CALL(YELKINARM_EMU_HasCapEx, YELKINARM_CAPEX_SWO) != 0) return true;
  LogDebugMsg("Yelkin emulator does not support SWO.");
  return false;
}

bool CDevice::ReadStreamingTraceCapability() {
  _Trace.aacDeviceErrorText[ERR_MSG_STREAMING_TRACE][0] = '\0';
  if (!IsConnected()) return true;
  if (LibVersion.load() < _STREAMING_MIN_VERSION) return false;
  U32 aWord[8] = {};
  if (YELKIN_CALL(YELKINARM_RAWTRACE_Control, (U32)YELKINARM_RAWTRACE_CMD_GET_CAPS, aWord) < 0) {
    return false;
  }
  // Bit 5 of the first word decides: 0x21 contains 0x20 and means yes, 0x01 means no.
  return (aWord[0] & _STREAMING_CAP_BIT) != 0;
}

// A library without the power-trace functions has no power trace. The capability query
// answers 0 on success (the channel check of a power-trace start relies on that), so only a
// negative answer means no power trace. The answer is kept for the power-trace set-up.
bool CDevice::ReadPowerTraceCapability() {
  // Cleared first, so a failed query leaves no capabilities from an earlier probe.
  _Streams.PowerTraceCaps = {};
  if (!YELKIN_HAS(YELKIN_POWERTRACE_Control)) return false;
  YELKIN_POWERTRACE_CAPS Caps = {};
  Caps.SizeOfStruct = sizeof(Caps);
  if (YELKIN_CALL(YELKIN_POWERTRACE_Control, (int)YELKIN_POWERTRACE_CMD_CAPS, nullptr, &Caps) < 0) {
    return false;
  }
  _Streams.PowerTraceCaps = Caps;
  return true;
}

void CDevice::UpdateHWCapabilityFlags() {
  if (!IsConnected()) return;
  // The old values are withdrawn before the queries, which take time. The core family, library
  // version and function pointers must be up to date by now, since the queries depend on them.
  BMACapability.store(0);
  SWOCapability.store(false);
  StreamingTraceCapability.store(false);
  PowerTraceCapability.store(false);
  for (std::atomic<bool>& Flag : _Trace.aTraceSourceCapability)
    Flag.store(true);
  BMACapability.store(ReadBMACapability());
  SWOCapability.store(ReadSWOTraceCapability());
  StreamingTraceCapability.store(ReadStreamingTraceCapability());
  PowerTraceCapability.store(ReadPowerTraceCapability());
}

void CDevice::ResetHWCapabilityFlags() {
  BMACapability.store(1);
  SWOCapability.store(true);
  StreamingTraceCapability.store(true);
  PowerTraceCapability.store(true);
}

void CDevice::UpdateEndianess() {
  I32 Code = Config.Endian;
  I32 Data = Config.Endian;
  const YELKIN_FUNC pf = pfGetEndianess.load();
  if (IsConnected() && pf != nullptr) {
    const I32 v = _CallIntFunc(pf);
    if (v >= 0) {
      // Bit 1 is the code order and bit 0 the data order, so 2 gives Code 1 and Data 0. A negative
      // answer keeps the configured order for both.
      Code = (v >> 1) & 1;
      Data = v & 1;
    }
  }
  const I32 PrevData = DataEndian.load();
  const I32 PrevCode = CodeEndian.load();
  if (Code != PrevCode || Data != PrevData) TargetToGUI_PostEndianessChanged(PrevData, PrevCode);
  DataEndian.store(Data);
  CodeEndian.store(Code);
}

// The argument goes only to the probe. UpdateEndianess then works from Config.Endian and the
// probe's answer, so a caller must store the new order in the block first, as SetConfigParam does.
void CDevice::ApplyDataEndianess(I32 Endian) {
  if (IsConnected()) YELKIN_CALL(YELKINARM_SetEndian, Endian);
  UpdateEndianess();
}

//
// Jobs
//

I32 DEVEXEC_Connect(CDevice* p, DEVICE_JOB* pJob) {
  return (p->Connect((I32)pJob->Para0) >= 0) ? 0 : -1;
}

I32 DEVEXEC_Disconnect(CDevice* p, DEVICE_JOB*) {
  return (p->Disconnect() >= 0) ? 0 : -1;
}

I32 DEVEXEC_GetDeviceInfo(CDevice* p, DEVICE_JOB* pJob) {
  // The core ID is written straight into the job's second result and stays untouched if the lookup
  // fails.
  return p->GetDeviceInfo((const char*)pJob->apDynPara[0], &pJob->Result2) >= 0 ? 0 : -1;
}
