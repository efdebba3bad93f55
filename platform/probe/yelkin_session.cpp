// Exported functions: probe selection, session, information, logging and text commands.
#include <strings.h>

#include <cstring>

#include "platform/probe/sim_cmd.h"
#include "platform/probe/sim_device.h"
#include "platform/probe/sim_log.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

namespace {

// The serial number is the probe's identity in three places: EMU_SelectByUSBSN compares with it,
// EMU_GetList puts it into the record, and GetSN returns it.
const U32 kSerialNo = 770001;
const int kHardwareVersion = 10000;
const char kProduct[] = "Tavio Simulated Probe";
const char kNickName[] = "sim0";
const char kFirmware[] = "Tavio SimProbe V1.00 compiled " __DATE__;
// The nickname with its terminator takes bytes 80 to 84 of the 256 bytes that ReadEmuConfigMem
// answers for.
const U32 kNickNameOffset = 80;
const U32 kConfigMemSize = 256;

// Copies a text into a caller's buffer, cut to fit and terminated. A null buffer or a size of zero
// or less is ignored, so the exported functions below pass their arguments on unchecked. With
// BufferSize 4, "sim0" becomes "sim" and a terminator.
void _CopyText(char* sBuffer, int BufferSize, const char* sText) {
  if (sBuffer == nullptr || BufferSize <= 0) {
    return;
  }
  strncpy(sBuffer, sText, (size_t)BufferSize - 1);
  // strncpy writes no terminator when the text has BufferSize - 1 characters or more, so the last
  // byte is set here.
  sBuffer[BufferSize - 1] = 0;
}

void _FillProbeRecord(YELKINARM_EMU_CONNECT_INFO* p) {
  // Clearing first makes the fields that are not set below read as zero instead of the caller's
  // old memory.
  memset(p, 0, sizeof(*p));
  p->SerialNumber = kSerialNo;
  p->Connection = YELKINARM_HOSTIF_USB;
  p->USBAddr = 0;
  p->HWVersion = kHardwareVersion;
  _CopyText(p->acProduct, sizeof(p->acProduct), kProduct);
  _CopyText(p->acNickName, sizeof(p->acNickName), kNickName);
  _CopyText(p->acFWString, sizeof(p->acFWString), kFirmware);
}

int _GetEndianess() {
  return 0;
} // little-endian code and data

int _GetBma() {
  SIMAPI Api("GetpFunc(10)");
  return Api.Ses().Bma;
}

int _GetWebServer(YELKIN_WEBSERVER_INFO* pInfo) {
  if (pInfo == nullptr) {
    return YELKIN_ERR_BAD_ARG;
  }
  // The size is an output here: whatever the caller put into SizeOfStruct is overwritten, not
  // checked.
  pInfo->SizeOfStruct = sizeof(*pInfo);
  pInfo->Port = 0; // no web server
  pInfo->Reserved = 0;
  return 0;
}

// Warns about the loader selections that the connected device cannot honour.
void _CheckLoaders(const SIMSES& Ses) {
  const SIMDEV* pDev = SIMDEV_Get(Ses.DeviceIndex);
  for (const SIMSES_LOADER& l : Ses.aLoaders) {
    bool Known = false;
    // Names are asked for by rising index until a null ends the list, and compared without regard
    // to case. A bank with no loaders ends the loop at once, so any selection for it is reported.
    // The outcome is a warning only; the connection goes on.
    for (int i = 0; SIMDEV_LoaderName(pDev, l.BankAddr, i); ++i) {
      Known = Known || strcasecmp(SIMDEV_LoaderName(pDev, l.BankAddr, i), l.sName.c_str()) == 0;
    }
    if (!Known) {
      SIMLOG_Warn(SIMLOG_Format("SIM: %s has no loader \"%s\" for a bank at 0x%08llX", pDev->sName,
                                l.sName.c_str(), (unsigned long long)l.BankAddr));
    }
  }
}

// Creates the board for the chosen device, or re-creates it for another one.
int _PrepareBoard(SIMAPI& Api) {
  SIMSES& Ses = Api.Ses();
  const SIMDEV* pDev = SIMDEV_Get(Ses.DeviceIndex);
  // A board made for another device cannot be reused. One made for the same device is kept with
  // its state, which is how a reconnect finds the target as it was left.
  if (Ses.pBoard && Ses.pBoard->pDev != pDev) {
    SIMBOARD_Destroy(Ses.pBoard);
    Ses.pBoard = nullptr;
  }
  if (Ses.pBoard) {
    return 0;
  }
  std::string sErr;
  // The pace is handed over only at creation, so a board that is reused does not get a changed
  // PacePercent from here.
  Ses.pBoard = SIMBOARD_Create(pDev, Ses.PacePercent, &sErr);
  if (Ses.pBoard == nullptr) {
    return Api.Fail(YELKIN_ERR_FAILED, sErr);
  }
  if (SIMBOARD_Acquire(Ses.pBoard)) {
    // The session's settings for fast path and supply are carried over to the new board between
    // Acquire and Release. A kept board has returned above and is not touched.
    SIMBOARD_SetFastPath(Ses.pBoard, Ses.FastPath);
    if (Ses.SupplyOff) {
      SIMBOARD_PowerOff(Ses.pBoard);
    }
    SIMBOARD_Release(Ses.pBoard);
  }
  return 0;
}

// One warning per connection for settings the simulation ignores.
void _WarnScanChain(SIMSES& Ses) {
  if (!Ses.WarnedScanChain) {
    // Connect clears this flag for each new connection, so the warning can come once more after
    // that.
    Ses.WarnedScanChain = true;
    SIMLOG_Warn("SIM: JTAG scan chain settings have no effect");
  }
}

} // namespace

int YELKINARM_GetDLLVersion(void) {
  return YELKIN_DLL_VERSION;
}

// Only address 0 exists, the same one that _FillProbeRecord gives as USBAddr.
int YELKINARM_SelectUSB(int Port) {
  SIMAPI Api("SelectUSB");
  if (Port != 0) {
    return Api.Fail(YELKIN_ERR_FAILED, SIMLOG_Format("no probe at USB address %d", Port));
  }
  Api.Ses().ProbeSelected = true;
  return 0;
}

int YELKINARM_EMU_SelectByUSBSN(U32 SerialNo) {
  SIMAPI Api("EMU_SelectByUSBSN");
  if (SerialNo != kSerialNo) {
    return Api.Fail(YELKIN_ERR_FAILED, SIMLOG_Format("no probe with serial number %u", SerialNo));
  }
  Api.Ses().ProbeSelected = true;
  return 0;
}

int YELKINARM_SelectIP(const char* sHost, int) {
  SIMAPI Api("SelectIP");
  if (sHost == nullptr || (strcmp(sHost, "localhost") != 0 && strcmp(sHost, "127.0.0.1") != 0)) {
    // The value of Fail is dropped: a host that is refused answers 1, not the error code that the
    // other two selections return. The second parameter has no influence on the choice.
    Api.Fail(YELKIN_ERR_FAILED, SIMLOG_Format("no probe at \"%s\"", sHost ? sHost : ""));
    return 1;
  }
  Api.Ses().ProbeSelected = true;
  return 0;
}

// Returns the number of probes found, not the number of records written. A call with a null array
// or no room therefore still answers 1, which lets a caller size its array first.
int YELKINARM_EMU_GetList(int HostIFs, YELKINARM_EMU_CONNECT_INFO* paInfo, int MaxInfos) {
  SIMAPI Api("EMU_GetList");
  if (!(HostIFs & YELKINARM_HOSTIF_USB)) {
    return 0; // the simulated probe is a USB probe
  }
  if (paInfo && MaxInfos > 0) {
    _FillProbeRecord(&paInfo[0]);
  }
  return 1;
}

// Prepares the session for a new connection and returns null. Device choice, board and IsConnected
// are left alone; clearing Lost is what lets Connect succeed again after the probe was lost.
const char* YELKINARM_Open(void) {
  SIMAPI Api("Open");
  SIMSES& Ses = Api.Ses();
  Ses.ProbeSelected = true; // the one probe is the default
  Ses.IsOpen = true;
  Ses.Lost = false;
  Ses.aLoaders.clear(); // each connection selects its loaders anew
  // and says anew where the terminal channel's control block is: a place left from an
  // earlier connection would hide the block of the program now running.
  Ses.QBXAddr = 0;
  Ses.aQBXRanges.clear();
  Ses.QBXFound = 0;
  return nullptr;
}

void YELKINARM_Close(void) {
  SIMAPI Api("Close");
  SIMBOARD* b = Api.Ses().pBoard;
  // Streams are stopped only if a connected board can be acquired, but the two flags below are
  // cleared in any case.
  if (Api.Ses().IsConnected && b && SIMBOARD_Acquire(b)) {
    SIMBOARD_StopStreams(b);
    SIMBOARD_Release(b);
  }
  Api.Ses().IsOpen = false;
  Api.Ses().IsConnected = false; // the board keeps its state: a later attach finds it
}

int YELKINARM_IsOpen(void) {
  SIMAPI Api("IsOpen");
  return Api.Ses().IsOpen ? 1 : 0;
}

// The order of the checks matters: a lost probe is reported even while IsConnected is still set,
// and the shortcut for a session already connected comes only after open, loss and device are
// settled.
int YELKINARM_Connect(void) {
  SIMAPI Api("Connect");
  SIMSES& Ses = Api.Ses();
  if (!Ses.IsOpen) {
    return Api.Fail(YELKIN_ERR_NOT_CONNECTED, "probe not open");
  }
  if (Ses.Lost) {
    return Api.Fail(YELKIN_ERR_NO_SUPPLY, "connection to the probe lost");
  }
  if (Ses.DeviceIndex < 0) {
    return Api.Fail(YELKIN_ERR_NOT_CONNECTED, "no device selected (use device=NAME)");
  }
  // A repeated call changes nothing: no board work, no second loader check and no second log line.
  if (Ses.IsConnected) {
    return 0;
  }
  int r = _PrepareBoard(Api);
  if (r < 0) {
    return r;
  }
  // Set only once a board exists, so a failed creation leaves the session unconnected and a later
  // call tries again.
  Ses.IsConnected = true;
  Ses.WarnedScanChain = false;
  // The loaders are compared with the device at this point only; the board and its device are
  // settled by now.
  _CheckLoaders(Ses);
  SIMLOG_Info(SIMLOG_Format("SIM: connected to %s", SIMDEV_Get(Ses.DeviceIndex)->sName));
  return 0;
}

int YELKINARM_IsConnected(void) {
  SIMAPI Api("IsConnected");
  const SIMSES& Ses = Api.Ses();
  // Losing the probe makes the answer 0 even though the IsConnected flag itself may still be set.
  return Ses.IsOpen && Ses.IsConnected && !Ses.Lost ? 1 : 0;
}

int YELKINARM_GetSN(void) {
  SIMAPI Api("GetSN");
  // Either a selection or an open probe is enough. Close leaves ProbeSelected set, so the number
  // can still be read after closing.
  if (!Api.Ses().ProbeSelected && !Api.Ses().IsOpen) {
    return Api.Fail(YELKIN_ERR_NOT_CONNECTED, "no probe selected");
  }
  return (int)kSerialNo;
}

void YELKINARM_GetFirmwareString(char* sBuffer, int BufferSize) {
  _CopyText(sBuffer, BufferSize, kFirmware);
}

int YELKINARM_GetHardwareVersion(void) {
  return kHardwareVersion;
}

void YELKINARM_EMU_GetProductName(char* sBuffer, int BufferSize) {
  _CopyText(sBuffer, BufferSize, kProduct);
}

// Configuration memory: 0xFF but for the nickname at byte 80.
int YELKINARM_ReadEmuConfigMem(U8* pData, U32 Off, U32 NumBytes) {
  SIMAPI Api("ReadEmuConfigMem");
  if (!Api.Ses().IsOpen) {
    return Api.Fail(YELKIN_ERR_NOT_CONNECTED, "probe not open");
  }
  // Written as a subtraction because Off + NumBytes could wrap around in 32 bits. Off is checked
  // first, so the difference cannot go below zero. At offset 250, 6 bytes pass and 7 are refused.
  if (pData == nullptr || Off > kConfigMemSize || NumBytes > kConfigMemSize - Off) {
    return Api.Fail(YELKIN_ERR_BAD_ARG,
                    SIMLOG_Format("%u bytes at offset %u are outside the %u bytes", NumBytes, Off,
                                  kConfigMemSize));
  }
  for (U32 i = 0; i < NumBytes; ++i) {
    U32 a = Off + i;
    // Unsigned arithmetic lets one comparison test both ends of the nickname. Byte 79 gives
    // 0xFFFFFFFF and reads 0xFF, byte 80 gives 0 and reads 's', byte 84 gives 4 and reads the
    // terminator, byte 85 is past the end again.
    U32 n = a - kNickNameOffset;
    pData[i] = n < sizeof(kNickName) ? (U8)kNickName[n] : 0xFF;
  }
  return (int)NumBytes;
}

// Capabilities are answered truthfully: of the optional ones, SWO capture is simulated.
int YELKINARM_EMU_HasCapEx(int CapEx) {
  return CapEx == YELKINARM_CAPEX_SWO ? 1 : 0;
}

int YELKINARM_RAWTRACE_Control(U32 Cmd, void* pData) {
  SIMAPI Api("RAWTRACE_Control");
  if (Cmd == YELKINARM_RAWTRACE_CMD_GET_CAPS) {
    if (pData == nullptr) {
      return Api.Fail(YELKIN_ERR_BAD_ARG, "no buffer for the capabilities");
    }
    // SimStreamingTrace=0 stands for a probe without streaming trace.
    U32 Caps = Api.Ses().StreamingTrace ? YELKINARM_RAWTRACE_CAP_INST_STATS : 0;
    // The caller's buffer must hold 4 bytes. Copying them avoids any demand on the alignment of
    // the untyped pointer.
    memcpy(pData, &Caps, 4);
    return 0;
  }
  return Api.Fail(YELKIN_ERR_NOT_SIMULATED, SIMLOG_Format("command %u is not simulated", Cmd));
}

int YELKINARM_DEVICE_GetInfo(int DeviceIndex, YELKINARM_DEVICE_INFO* pInfo) {
  // Index -1 together with a null pInfo asks for the number of devices; in every other case a null
  // pInfo is an error.
  if (DeviceIndex == -1 && pInfo == nullptr) {
    return SIMDEV_Count();
  }
  SIMAPI Api("DEVICE_GetInfo");
  const SIMDEV* pDev = SIMDEV_Get(DeviceIndex);
  if (pDev == nullptr || pInfo == nullptr) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("no device with index %d", DeviceIndex));
  }
  SIMDEV_FillInfo(pDev, pInfo);
  return 0;
}

int YELKINARM_DEVICE_GetIndex(const char* sDeviceName) {
  return SIMDEV_FindIndex(sDeviceName);
}

// Returns the full length of the name even when the buffer cut it short, so a result of BufferSize
// or more tells the caller that text is missing. An unknown core empties the buffer.
int YELKINARM_Core2CoreName(U32 Core, char* sBuffer, int BufferSize) {
  const char* sName = SIMDEV_CoreName(Core);
  if (sName == nullptr) {
    _CopyText(sBuffer, BufferSize, "");
    return YELKIN_ERR_BAD_ARG;
  }
  _CopyText(sBuffer, BufferSize, sName);
  return (int)strlen(sName);
}

const char* YELKIN_DEVICE_GetLoaderName(int DeviceIndex, U64 BankAddr, int LoaderIndex) {
  const SIMDEV* pDev = SIMDEV_Get(DeviceIndex);
  return pDev ? SIMDEV_LoaderName(pDev, BankAddr, LoaderIndex) : nullptr;
}

int YELKIN_GetMemZones(YELKIN_MEM_ZONE_INFO* paZones, int MaxNumZones) {
  // The records point into this static table, so the texts stay valid after the call and must not
  // be freed.
  static const char* const kZones[2][2] = {
      {"Default", "The core's view of memory"},
      {"Direct", "Memory without side effects; flash written like RAM"}};
  int n = 0;
  for (; n < 2 && paZones && n < MaxNumZones; ++n) {
    memset(&paZones[n], 0, sizeof(paZones[n]));
    paZones[n].sName = kZones[n][0];
    paZones[n].sDesc = kZones[n][1];
  }
  // With an array the result is the number of records filled, so room for 1 gives 1 and room for 5
  // gives 2. Without one it is the number of zones there are.
  return paZones ? n : 2;
}

// The three functions have different signatures, and the cast hides them. A caller must cast the
// pointer back to the signature that belongs to the id before calling; an unknown id gives null.
YELKIN_FUNC YELKIN_GetpFunc(int FuncId) {
  switch (FuncId) {
  case YELKIN_FUNC_ID_ENDIANESS:
    return reinterpret_cast<YELKIN_FUNC>(_GetEndianess);
  case YELKIN_FUNC_ID_BMA:
    return reinterpret_cast<YELKIN_FUNC>(_GetBma);
  case YELKIN_FUNC_ID_WEBSERVER:
    return reinterpret_cast<YELKIN_FUNC>(_GetWebServer);
  default:
    return nullptr;
  }
}

int YELKINARM_SetEndian(int BigEndian) {
  SIMAPI Api("SetEndian");
  if (BigEndian) {
    return Api.Fail(YELKIN_ERR_NOT_SIMULATED, "big-endian targets are not simulated");
  }
  return 0;
}

int YELKINARM_SetCoreIndex(int CoreIndex) {
  SIMAPI Api("SetCoreIndex");
  if (CoreIndex != 0) {
    return Api.Fail(YELKIN_ERR_NOT_SIMULATED, "only one core is simulated");
  }
  return 0;
}

// 0 JTAG, 1 SWD; other interface kinds are not simulated.
int YELKINARM_TIF_Select(int Interface) {
  SIMAPI Api("TIF_Select");
  if (Interface != 0 && Interface != 1) {
    return Api.Fail(YELKIN_ERR_NOT_SIMULATED,
                    SIMLOG_Format("target interface %d is not simulated", Interface));
  }
  return 0;
}

int YELKINARM_ConfigJTAG(int, int) {
  SIMAPI Api("ConfigJTAG");
  _WarnScanChain(Api.Ses());
  return 0;
}

int YELKINARM_SetSpeed(U32 SpeedKHz) {
  SIMAPI Api("SetSpeed");
  // The speed is only noted in the session, for GetSpeed to give back; no value is refused here.
  Api.Ses().SpeedKHz = SpeedKHz;
  return 0;
}

int YELKINARM_GetSpeed(void) {
  SIMAPI Api("GetSpeed");
  return (int)Api.Ses().SpeedKHz;
}

int YELKINARM_EnableSoftBPs(int Enable) {
  SIMAPI Api("EnableSoftBPs");
  Api.Ses().SoftBPs = Enable != 0;
  return 0;
}

int YELKINARM_ExecCommand(const char* sCommand, char* sError, int BufferSize) {
  SIMAPI Api("ExecCommand");
  // The caller's buffer is emptied first, so that after a success it holds an empty text and not
  // an old message.
  _CopyText(sError, BufferSize, "");
  std::string sErr;
  // A null command is run as an empty one. Results of zero or more are passed on as they are; a
  // negative one also sends its text to the caller's buffer and to the error log.
  int r = SIMCMD_Exec(Api.Ses(), sCommand ? sCommand : "", &sErr);
  if (r < 0) {
    _CopyText(sError, BufferSize, sErr.c_str());
    SIMLOG_Error(sErr);
  }
  return r;
}

void YELKINARM_EnableLog(YELKIN_LOG* pfLog) {
  SIMAPI Api("EnableLog");
  SIMLOG_SetLogHandler(pfLog);
}

void YELKINARM_SetWarnOutHandler(YELKIN_LOG* pfWarn) {
  SIMAPI Api("SetWarnOutHandler");
  SIMLOG_SetWarnHandler(pfWarn);
}

void YELKINARM_SetErrorOutHandler(YELKIN_LOG* pfError) {
  SIMAPI Api("SetErrorOutHandler");
  SIMLOG_SetErrorHandler(pfError);
}

void YELKINARM_SetLogFile(const char* sFilePath) {
  SIMAPI Api("SetLogFile");
  SIMLOG_SetFile(sFilePath);
}
