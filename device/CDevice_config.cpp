// The device configuration: the block and its settings text, parameter changes, probe
// commands and the commands sent when the probe library is opened.
#include <cstring>
#include <string>

#include "core/const.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "core/xmldoc.h"
#include "device/CDevice.h"
#include "device/devexec.h"
#include "device/probeif.h"
#include "device/targettogui.h"

namespace {

constexpr U32 _SCRIPT_REPLY_SIZE = 1025; // reply of a script or dialog command
const char _INVALID_STR_VALUE[] = "Invalid configuration parameter string value";
const char _UNKNOWN_PARAM[] = "Unknown configuration parameter with ID %d";

// Fields not named here stay zero, so the host, script and log names start empty. Speed is held in
// Hz: 4000000 becomes 4000 when it is written to the settings text or sent to the probe library.
DEV_CONFIG _MakeDefault() {
  DEV_CONFIG c = {};
  c.DeviceIndex = -1;
  c.HostIF = USB;
  c.TargetIF = JTAG;
  c.Speed = 4000000;
  c.Param13 = 6;
  c.QBXCtrlBlockAddr = ~0ULL;
  c.SemihostBPAddr = ~0ULL;
  // No built-in host name: a TCP/IP connection needs one from the project or the settings.
  return c;
}

const DEV_CONFIG _DefaultConfig = _MakeDefault();

// The locations of the system variables that live in the configuration block.
void _BindSysVars(void* apLoc[3]) {
  // The locations point straight into the block, so a write through one of them changes a value
  // without the settings text, the GUI notice or the probe call that SetConfigParam adds.
  CDevice* pDevice = CDevice::GetInstance();
  apLoc[0] = pDevice->GetConfigParamPtr(DCP_SPEED);
  apLoc[1] = pDevice->GetConfigParamPtr(DCP_DR_PRE);
  apLoc[2] = pDevice->GetConfigParamPtr(DCP_IR_PRE);
}

// clang-format off
const char* const _asProbeCmdName[] = {
  "SetQBXAddr", "SetQBXSearchRanges", "ReadIntoTraceCache", "TraceSampleAdjust", "PortWidth",
  "TRACE_SetEnableTimestamps", "SelectTraceSource", "ScriptFile", "device",
  "HideDeviceSelection", "SupplyPower",
};
// clang-format on

//
// The settings text
//

// "0x" and upper-case hexadecimal digits of a 32-bit value sign-extended to 64 bits.
std::string _HexText(I32 Value) {
  char acText[24];
  // Going through I64 repeats the sign bit: 16 gives "0x10" and -1 gives "0xFFFFFFFFFFFFFFFF". The
  // longest text is 18 characters plus the zero byte, which fits the buffer.
  snprintf(acText, sizeof(acText), "0x%llX", (unsigned long long)(I64)Value);
  return acText;
}

// Puts quotes round a name that holds a space and is not quoted yet; Configure strips them again.
// The length is bounded, so a field without a zero byte is not read past its end.
std::string _QuotedName(const char* sName) {
  std::string Name(sName, strnlen(sName, DEVCONFIG_NAME_SIZE - 1));
  const bool IsQuoted = Name.size() >= 2 && Name.front() == '"' && Name.back() == '"';
  if (Name.find(' ') != std::string::npos && !IsQuoted) Name = '"' + Name + '"';
  return Name;
}

void _AddKey(CXmlDocument& Doc, XMLDOC_NODE* pSection, const char* sName,
             const std::string& Value) {
  Doc.AddNode(pSection, sName, Value.c_str());
}

// A key's number from the root, or Default.
U64 _ReadNumber(const XMLDOC_NODE* pRoot, const char* sName, U64 Default) {
  return CXmlNode::ToU64(CXmlNode::FindNode(pRoot, sName), Default);
}

bool _HasLineBreak(const char* sText) {
  return strpbrk(sText, "\r\n") != nullptr;
}

} // namespace

//
// The block
//

const DEV_CONFIG* CDevice::GetDefaultConfig() {
  return &_DefaultConfig;
}

// Hands over the function and not the addresses, so the device instance is fetched when the binder
// runs and not here.
void CDevice::InstallSysVarBinder() {
  SYSVAR_SetBindFunc(&_BindSysVars);
}

// The pointer is untyped and the caller must know the width: the two addresses are 64-bit, the
// names are character arrays, and the numbers that SetConfigParam stores through it are 32-bit. An
// unknown ID gives null.
void* CDevice::GetConfigParamPtr(I32 Param) {
  DEV_CONFIG& c = Config;
  // clang-format off
  switch (Param) {
  case DCP_DEVICE_INDEX:          return &c.DeviceIndex;
  case DCP_CORE_INDEX:            return &c.CoreIndex;
  case DCP_USB_SERIAL_NO:         return &c.USBSerialNo;
  case DCP_USE_SERIAL_NO:         return &c.UseSerialNo;
  case DCP_HOST_IF:               return &c.HostIF;
  case DCP_TARGET_IF:             return &c.TargetIF;
  case DCP_SPEED:                 return &c.Speed;
  case DCP_USE_MAX_SPEED:         return &c.UseMaxSpeed;
  case DCP_USE_ADAPTIVE:          return &c.UseAdaptive;
  case DCP_ENDIAN:                return &c.Endian;
  case DCP_DR_PRE:                return &c.DRPre;
  case DCP_IR_PRE:                return &c.IRPre;
  case DCP_MULTIPLE_TARGETS:      return &c.MultipleTargets;
  case DCP_PARAM_13:              return &c.Param13;
  case DCP_QBX_CTRL_BLOCK_ADDR:   return &c.QBXCtrlBlockAddr;
  case DCP_QBX_NUM_SEARCH_RANGES: return &c.QBXNumSearchRanges;
  case DCP_SUPPRESS_LOG:          return &c.SuppressLog;
  case DCP_SEMIHOST_BP_ADDR:      return &c.SemihostBPAddr;
  case DCP_HOST_NAME:             return c.acHostName;
  case DCP_DEVICE_NAME:           return c.acDeviceName;
  case DCP_SCRIPT_FILE:           return c.acScriptFile;
  case DCP_LOG_FILE:              return c.acLogFile;
  case DCP_QBX_SEARCH_RANGES:     return c.aQBXRange;
  default:                        return nullptr; // the flash loader selection has no entry
  }
  // clang-format on
}

// The core of the previous device goes with its configuration: it is set again only when a
// device is looked up, and a stale one would pass the checks of the next project.
I32 CDevice::ResetConfig() {
  Config = _DefaultConfig;
  acCoreName[0] = '\0';
  CoreFamily.store(0);
  CoreId.store(0);
  // The text is made from the block, so this has to follow the copy of the defaults above.
  _WriteConfigXml(&Config, acConfigXml);
  // Commands queued for the next open are dropped too, so a project has to add its own after the
  // reset.
  ClearCmdUponYelkinOpen();
  return 0;
}

I32 CDevice::ResetScriptFile() {
  UTIL_StrCopy(Config.acScriptFile, _DefaultConfig.acScriptFile, sizeof(Config.acScriptFile));
  // The script path is not part of the settings text, so a notice is enough. With the default
  // empty path, ConnectSimple runs no script.
  _PostConfigChanged(DCP_SCRIPT_FILE, 0);
  return 0;
}

// The key names must match those Configure looks up, or a saved value comes back as its default.
// Script, log file and flash loader selection are not written, so they do not travel with the
// text. acText must have room for DEVCONFIG_XML_SIZE bytes.
void CDevice::_WriteConfigXml(const DEV_CONFIG* pConfig, char* acText) {
  const DEV_CONFIG& c = *pConfig;
  CXmlDocument Doc;
  XMLDOC_NODE* pRoot = Doc.AddNode(nullptr, "YelkinSettings");
  XMLDOC_NODE* pHost = Doc.AddNode(pRoot, "HostInterface");
  _AddKey(Doc, pHost, "ConnectMode", _HexText((I32)c.HostIF));
  // A serial number with its top bit set is written sign-extended: 0x80000001 becomes
  // 0xFFFFFFFF80000001. Storing it through SetConfigParam keeps the low 32 bits, which restores
  // the number.
  _AddKey(Doc, pHost, "USBSerialNo", _HexText((I32)c.USBSerialNo));
  _AddKey(Doc, pHost, "HostName",
          std::string(c.acHostName, strnlen(c.acHostName, DEVCONFIG_NAME_SIZE - 1)));
  _AddKey(Doc, pHost, "UseSerialNo", _HexText((I32)c.UseSerialNo));
  XMLDOC_NODE* pDevice = Doc.AddNode(pRoot, "TargetDevice");
  _AddKey(Doc, pDevice, "CoreIndex", _HexText(c.CoreIndex));
  _AddKey(Doc, pDevice, "Endian", _HexText(c.Endian));
  _AddKey(Doc, pDevice, "DeviceName", _QuotedName(c.acDeviceName));
  XMLDOC_NODE* pTif = Doc.AddNode(pRoot, "TargetInterface");
  _AddKey(Doc, pTif, "TargetIF", _HexText((I32)c.TargetIF));
  _AddKey(Doc, pTif, "DRPre", _HexText(c.DRPre));
  _AddKey(Doc, pTif, "IRPre", _HexText(c.IRPre));
  _AddKey(Doc, pTif, "MultipleTargets", _HexText(c.MultipleTargets));
  // The text holds kHz while the block holds Hz, and the division drops any part below 1 kHz.
  // Configure converts back.
  _AddKey(Doc, pTif, "Speed", CONST_FormatSpeed(c.Speed / 1000, false));
  _AddKey(Doc, pTif, "UseAdaptive", _HexText(c.UseAdaptive));
  _AddKey(Doc, pTif, "UseMaxSpeed", _HexText(c.UseMaxSpeed));
  // A text too long for the buffer (names full of escaped characters) is left empty, never
  // cut into one that does not parse.
  CXmlDocument::Print(pRoot, acText, DEVCONFIG_XML_SIZE);
}

//
// Changes
//

void CDevice::_PostConfigChanged(I32 Param, I64 Value) {
  // The notice carries just the low 32 bits of the value, so -1 stays -1. For string parameters
  // the value is 0 and the ID alone tells what changed.
  TargetToGUI_PostConfigParamChanged(Param, (I32)(U32)Value);
}

// The device selection changed: its information, the library functions, the zones, and the
// capabilities assumed until the next connection reads them.
void CDevice::_OnDeviceChanged() {
  // The results are ignored, so a device that cannot be found still gets the later steps, with its
  // core fields cleared by UpdateDeviceInfo.
  UpdateDeviceInfo();
  UpdateYelkinFuncPtrs();
  UpdateMemZones();
  ResetHWCapabilityFlags();
}

I32 CDevice::_ApplySpeed() {
  // Without a connection nothing is sent; _ConfigureProbe passes the speed on at the next connect.
  if (!IsConnected()) return 0;
  const I32 s = Config.Speed;
  // The library takes kHz, so 4000000 becomes 4000. The values 0 and adaptive are markers and not
  // frequencies, so they must skip the division.
  const U32 kHz = (s == 0 || s == (I32)CONST_SPEED_ADAPTIVE) ? (U32)s : (U32)s / 1000u;
  YELKIN_CALL(YELKINARM_SetSpeed, kHz);
  UpdateTIFSpeed();
  return 0;
}

// Stores a number, applies it where the probe or the device data depend on it, then refreshes the
// settings text and notifies the GUI. String parameters are unknown IDs here, and an unknown ID
// returns before the text is rewritten or a notice is posted.
I32 CDevice::SetConfigParam(I32 Param, I64 Value) {
  DEV_CONFIG& c = Config;
  switch (Param) {
  case DCP_DEVICE_INDEX:
    // Must be stored before the update, which reads it from the block. A negative index may be
    // replaced there by a lookup of the device name still in the block.
    c.DeviceIndex = (I32)Value;
    _OnDeviceChanged();
    break;
  case DCP_SPEED:
    c.Speed = (I32)Value;
    // Speed decides both flags: 0 sets maximum, the adaptive marker sets adaptive, and a fixed
    // speed such as 4000000 clears both.
    c.UseMaxSpeed = Value == 0;
    c.UseAdaptive = Value == CONST_SPEED_ADAPTIVE;
    _ApplySpeed();
    break;
  case DCP_USE_MAX_SPEED:
    c.UseMaxSpeed = (I32)Value;
    // Switching the flag on overwrites Speed with its marker; switching it off leaves Speed as it
    // is, so a fixed speed set earlier stays in force.
    if (Value > 0) c.Speed = 0;
    _ApplySpeed();
    break;
  case DCP_USE_ADAPTIVE:
    c.UseAdaptive = (I32)Value;
    if (Value > 0) c.Speed = (I32)CONST_SPEED_ADAPTIVE;
    _ApplySpeed();
    break;
  case DCP_ENDIAN:
    c.Endian = (I32)Value;
    ApplyDataEndianess((I32)Value);
    break;
  // These two fields are 64 bits wide and need their own store; the 32-bit store below would lose
  // the upper half of an address.
  case DCP_QBX_CTRL_BLOCK_ADDR:
  case DCP_SEMIHOST_BP_ADDR:
    // The semihosting breakpoint is planted by the breakpoint lists once they exist.
    *(U64*)GetConfigParamPtr(Param) = (U64)Value;
    break;
  // Stored without a range check and not sent to the probe here. SelectHostIF and _ConfigureProbe
  // read the interface, core index and JTAG values at the next connect.
  case DCP_CORE_INDEX:
  case DCP_USB_SERIAL_NO:
  case DCP_USE_SERIAL_NO:
  case DCP_HOST_IF:
  case DCP_TARGET_IF:
  case DCP_DR_PRE:
  case DCP_IR_PRE:
  case DCP_MULTIPLE_TARGETS:
  case DCP_PARAM_13:
  case DCP_QBX_NUM_SEARCH_RANGES:
  case DCP_SUPPRESS_LOG:
    *(U32*)GetConfigParamPtr(Param) = (U32)Value;
    break;
  default:
    LogWarnMsg(_UNKNOWN_PARAM, Param);
    return -1;
  }
  // The text is renewed before the notice goes out, so a receiver that reads it finds the new
  // value.
  _WriteConfigXml(&Config, acConfigXml);
  _PostConfigChanged(Param, Value);
  return 0;
}

// An empty string is accepted and clears the parameter, while null is refused. Each value is
// copied into a buffer of fixed size in the block, so the caller keeps its own text.
I32 CDevice::SetConfigParam(I32 Param, const char* sValue) {
  if (sValue == nullptr) {
    LogWarnMsg(_INVALID_STR_VALUE);
    return -1;
  }
  DEV_CONFIG& c = Config;
  switch (Param) {
  case DCP_HOST_NAME:
    UTIL_StrCopyUtf8(c.acHostName, sValue, sizeof(c.acHostName));
    break;
  case DCP_DEVICE_NAME:
    UTIL_StrCopyUtf8(c.acDeviceName, sValue, sizeof(c.acDeviceName));
    // The lookup uses the copy in the block, as later connects do. An empty name is not looked up
    // and means no device.
    c.DeviceIndex = *sValue ? YELKIN_CALL(YELKINARM_DEVICE_GetIndex, c.acDeviceName) : -1;
    _OnDeviceChanged();
    // Written after the device update, because that step may replace the name with the library's
    // own spelling. The index gets its own notice here, and the name follows at the end.
    _WriteConfigXml(&Config, acConfigXml);
    _PostConfigChanged(DCP_DEVICE_INDEX, c.DeviceIndex);
    break;
  case DCP_SCRIPT_FILE:
    UTIL_StrCopy(c.acScriptFile, sValue, sizeof(c.acScriptFile));
    break;
  case DCP_LOG_FILE:
    UTIL_StrCopy(c.acLogFile, sValue, sizeof(c.acLogFile));
    // The library is told at once, whether or not there is a connection.
    YELKIN_CALL(YELKINARM_SetLogFile, c.acLogFile);
    break;
  case DCP_FLASH_LOADER_SEL:
    // Kept as plain text; it is parsed and turned into commands by _ApplyFlashLoaderSel when the
    // probe is configured.
    UTIL_StrCopy(c.acFlashLoaderSel, sValue, sizeof(c.acFlashLoaderSel));
    break;
  default:
    LogWarnMsg(_UNKNOWN_PARAM, Param);
    return -1;
  }
  _PostConfigChanged(Param, 0);
  return 0;
}

I32 CDevice::SetConfigParamAsync(I32 Param, I64 Value) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_CONFIG_PARAM;
  Job.Para0 = (U64)(I64)Param;
  Job.Para1 = (U64)Value;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

// The job carries the string in buffer 0, and that buffer is what makes DEVEXEC_SetConfigParam
// choose the string overload. Empty text is refused here, so clearing a string needs the direct
// call.
I32 CDevice::SetConfigParamStrAsync(I32 Param, const char* sValue) {
  if (sValue == nullptr || *sValue == '\0') {
    LogWarnMsg(_INVALID_STR_VALUE);
    return -1;
  }
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_CONFIG_PARAM;
  Job.Para0 = (U64)(I64)Param;
  if (SetJobDynParam(&Job, 0, strlen(sValue), sValue) < 0) return -1;
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

// Applies a whole settings text; an unparsable one applies the defaults.
I32 CDevice::Configure(const char* sXmlConfigStr) {
  CXmlDocument Doc;
  Doc.Parse(sXmlConfigStr, sXmlConfigStr ? strlen(sXmlConfigStr) : 0);
  const XMLDOC_NODE* pRoot = Doc.GetRoot();
  const XMLDOC_NODE* pName = CXmlNode::FindNode(pRoot, "DeviceName");
  char acName[DEVCONFIG_NAME_SIZE];
  // Removes the quotes that _QuotedName adds, so that the library can find the name. The temporary
  // array lives until the copy is done.
  UTIL_StrCopyUtf8(acName,
                   QByteArray::fromStdString(CXmlNode::ToStr(pName)).replace("\"", "").constData(),
                   sizeof(acName));
  SetConfigParam(DCP_HOST_IF, (I64)_ReadNumber(pRoot, "ConnectMode", USB));
  // A missing key gives SWD here, while the default block starts with JTAG.
  SetConfigParam(DCP_TARGET_IF, (I64)_ReadNumber(pRoot, "TargetIF", SWD));
  SetConfigParam(DCP_USB_SERIAL_NO, (I64)_ReadNumber(pRoot, "USBSerialNo", 0));
  SetConfigParam(DCP_USE_SERIAL_NO, (I64)_ReadNumber(pRoot, "UseSerialNo", 0));
  SetConfigParam(DCP_DEVICE_INDEX,
                 acName[0] == '\0' ? -1 : YELKIN_CALL(YELKINARM_DEVICE_GetIndex, acName));
  SetConfigParam(DCP_CORE_INDEX, (I64)_ReadNumber(pRoot, "CoreIndex", 0));
  SetConfigParam(DCP_ENDIAN, (I64)_ReadNumber(pRoot, "Endian", 0));
  SetConfigParam(DCP_DR_PRE, (I64)_ReadNumber(pRoot, "DRPre", 0));
  SetConfigParam(DCP_IR_PRE, (I64)_ReadNumber(pRoot, "IRPre", 0));
  SetConfigParam(DCP_MULTIPLE_TARGETS, (I64)_ReadNumber(pRoot, "MultipleTargets", 0));
  SetConfigParam(DCP_SPEED, CONST_SpeedKHzToHz(_ReadNumber(pRoot, "Speed", 0), 0));
  // The flags follow the speed, since setting the speed overwrites both. If both keys are set,
  // maximum speed comes last and leaves Speed at 0, in line with _ConfigureProbe, which tests that
  // flag first.
  SetConfigParam(DCP_USE_ADAPTIVE, (I64)_ReadNumber(pRoot, "UseAdaptive", 0));
  SetConfigParam(DCP_USE_MAX_SPEED, (I64)_ReadNumber(pRoot, "UseMaxSpeed", 0));
  const XMLDOC_NODE* pHost = CXmlNode::FindNode(pRoot, "HostName");
  if (pHost != nullptr) {
    SetConfigParam(DCP_HOST_NAME, CXmlNode::ToStr(pHost).c_str());
    // Setting the host name does not renew the settings text by itself, so it is done here.
    _WriteConfigXml(&Config, acConfigXml);
  } else {
    LogWarnMsg(_INVALID_STR_VALUE);
  }
  // Has to come last. With an empty name, the index step above can still resolve the previous
  // device's name from the block; this call clears that name and sets the index back to -1.
  SetConfigParam(DCP_DEVICE_NAME, acName);
  return 0;
}

//
// Probe commands
//

const char* CDevice::GetProbeCmdName(I32 Id) {
  // Callers use fixed positions, such as 7 for "ScriptFile", 8 for "device" and 9 for
  // "HideDeviceSelection", so entries must not be moved. An ID out of range gives an empty string,
  // never null.
  const I32 n = (I32)(sizeof(_asProbeCmdName) / sizeof(_asProbeCmdName[0]));
  return Id >= 0 && Id < n ? _asProbeCmdName[Id] : "";
}

// Success is judged by the reply: empty text returns 0 whatever the library returned, and other
// text is logged as an error and the library's own result passed on. acOut needs at least one
// byte.
I32 CDevice::ExecYelkinCmd(const char* sYelkinCmd, U32 Len, char* acOut, U8 LogMsg) {
  if (acOut == nullptr || Len == 0) return -1;
  // Clearing first matters, as leftover text from an earlier command would be taken for an error
  // below.
  memset(acOut, 0, Len);
  if (sYelkinCmd == nullptr || _HasLineBreak(sYelkinCmd)) {
    LogWarnMsg("ExecYelkinCmd: a command must be one line");
    return -1;
  }
  const I32 r = YELKIN_CALL(YELKINARM_ExecCommand, sYelkinCmd, acOut, (int)Len);
  acOut[Len - 1] = '\0';
  if (acOut[0] != '\0') {
    LogErrorMsg("Error executing Yelkin command \"%s\": %s", sYelkinCmd, acOut);
    return r;
  }
  if (LogMsg) LogInfoMsg("Executed Yelkin command \"%s\"", sYelkinCmd);
  return 0;
}

I32 CDevice::ExecYelkinCmdAsync(const char* sCommand, U8 LogMsg) {
  if (sCommand == nullptr) return -1;
  return ExecYelkinCmdAsync(QByteArray(sCommand), LogMsg);
}

I32 CDevice::ExecYelkinCmdAsync(const QByteArray& Command, U8 LogMsg) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_EXEC_YELKIN_CMD;
  Job.Para0 = LogMsg;
  if (SetJobDynParam(&Job, 0, (U64)Command.size(), Command.constData()) < 0) return -1;
  if (SetJobDynParam(&Job, 1, CMD_REPLY_SIZE, nullptr) < 0) {
    // The first buffer is already attached and this job will not reach the queue, so it has to be
    // released here.
    CDeviceQueue::ReleaseDynParams(&Job);
    return -1;
  }
  return ScheduleJob(&Job, PRIO_DEFAULT);
}

// A command built from a probe command word and its value, with a reply of ReplySize bytes.
I32 CDevice::_ExecCmdReply(const char* sCmd, U32 ReplySize, bool LogMsg) {
  // The reply is dropped after the call; ExecYelkinCmd has logged any error text by then.
  // ReplySize must not be 0, or the command is refused.
  std::vector<char> acReply(ReplySize);
  return ExecYelkinCmd(sCmd, ReplySize, acReply.data(), LogMsg ? 1 : 0);
}

I32 CDevice::ExecYelkinScript(const char* sFilePath) {
  // A path "a.txt" gives "ScriptFile=a.txt", and a null path gives "ScriptFile=".
  const QByteArray Cmd = QByteArray(GetProbeCmdName(7)) + "=" + (sFilePath ? sFilePath : "");
  char acMsg[MSG_TEXT_SIZE];
  LogDebugMsg("%s", MSG_FormatPlain(MSG_EXECUTING_SCRIPT, acMsg, sizeof(acMsg)));
  return _ExecCmdReply(Cmd.constData(), _SCRIPT_REPLY_SIZE, true);
}

I32 CDevice::SetSuppressDeviceSelectionDialog(bool Enabled) {
  const QByteArray Cmd = QByteArray(GetProbeCmdName(9)) + (Enabled ? "=1" : "=0");
  return _ExecCmdReply(Cmd.constData(), _SCRIPT_REPLY_SIZE, true);
}

void CDevice::ClearCmdUponYelkinOpen() {
  std::lock_guard<std::mutex> Lock(_CmdsMutex);
  _aCmdUponOpen.clear();
}

void CDevice::AddCmdUponYelkinOpen(const CMD_UPON_OPEN& Cmd) {
  std::lock_guard<std::mutex> Lock(_CmdsMutex);
  _aCmdUponOpen.push_back(Cmd);
}

// Returns a copy, so the lock is not held while the commands run.
std::vector<CDevice::CMD_UPON_OPEN> CDevice::GetCmdsUponYelkinOpen() {
  std::lock_guard<std::mutex> Lock(_CmdsMutex);
  return _aCmdUponOpen;
}

// ConnectSimple calls this on both sides of the open, and each pass picks its commands in the
// order they were added. A failing command does not stop the rest. The list is kept, so a
// reconnect runs it again until ResetConfig clears it.
void CDevice::_RunCmdsUponOpen(bool BeforeOpen) {
  for (const CMD_UPON_OPEN& Cmd : GetCmdsUponYelkinOpen()) {
    if ((Cmd.BeforeOpen != 0) != BeforeOpen) continue;
    const QByteArray Text = Cmd.Cmd.toUtf8();
    LogDebugMsg(BeforeOpen ? "Executing Command %s before open" : "Executing Command %s after open",
                Text.constData());
    _ExecCmdReply(Text.constData(), _SCRIPT_REPLY_SIZE, Cmd.LogMsg != 0);
  }
}

//
// The flash loader selection
//

I32 CDevice::_ParseFlashLoaderSel(const QString& Text, QStringList* paCmd) {
  // Empty pieces stay: a trailing ';' is a piece without '='.
  const QStringList aItem = Text.split(QLatin1Char(';'));
  // Tested before the loop because splitting an empty text yields one empty piece, which would be
  // reported as -1 and not as -3.
  if (Text.trimmed().isEmpty()) return -3;
  I32 Result = 0;
  for (const QString& Item : aItem) {
    const QStringList aPart = Item.split(QLatin1Char('='));
    // Each piece needs exactly one '='. "0=A;" splits into "0=A" and an empty piece, so the result
    // is -1. Parsing goes on after a bad piece and the last error wins; paCmd may then hold the
    // good pieces, so the caller must check the result first.
    if (aPart.size() != 2) {
      Result = -1;
      continue;
    }
    const QString Addr = aPart[0].trimmed();
    if (!StrConv::IsIntStr(Addr, false)) {
      Result = -2;
      continue;
    }
    // Without a list the text is just checked. " 0 = Main" gives "DEVICE_SelectLoader BankAddr=0
    // Loader=Main".
    if (paCmd != nullptr) {
      paCmd->append(QStringLiteral("DEVICE_SelectLoader BankAddr=") + Addr +
                    QStringLiteral(" Loader=") + aPart[1].trimmed());
    }
  }
  return Result;
}

I32 CDevice::CheckFlashLoaderSel(const char* sText) {
  return _ParseFlashLoaderSel(QString::fromUtf8(sText ? sText : ""), nullptr);
}

//
// Jobs
//

I32 DEVEXEC_Configure(CDevice* p, DEVICE_JOB* pJob) {
  return DEVEXEC_JobResult(p->Configure((const char*)pJob->apDynPara[0]));
}

I32 DEVEXEC_SetConfigParam(CDevice* p, DEVICE_JOB* pJob) {
  // A filled buffer 0 marks a string parameter; without one the value is the number in Para1.
  if (pJob->apDynPara[0] != nullptr && pJob->aDynParaSize[0] != 0) {
    return DEVEXEC_JobResult(p->SetConfigParam((I32)pJob->Para0, (const char*)pJob->apDynPara[0]));
  }
  return DEVEXEC_JobResult(p->SetConfigParam((I32)pJob->Para0, (I64)pJob->Para1));
}

// The command buffer holds its length plus a zero byte; an earlier zero byte means the
// command would reach the library cut, so it is refused.
I32 DEVEXEC_ExecYelkinCmd(CDevice* p, DEVICE_JOB* pJob) {
  const char* sCmd = (const char*)pJob->apDynPara[0];
  if (sCmd == nullptr || pJob->aDynParaSize[0] == 0) return -1;
  // "abc" takes 4 bytes and passes, as 3 + 1 is 4. With a zero byte in place of the 'b' the size
  // is still 4 but strlen gives 1, so it is refused.
  if (strlen(sCmd) + 1 != pJob->aDynParaSize[0]) {
    p->LogWarnMsg("ExecYelkinCmd: a command must not hold a zero byte");
    return -1;
  }
  const I32 r =
      p->ExecYelkinCmd(sCmd, pJob->aDynParaSize[1], (char*)pJob->apDynPara[1], (U8)pJob->Para0);
  // The job keeps the library's own result, sign-extended, beside the status returned to the
  // queue.
  pJob->Result = (U64)(I64)r;
  return DEVEXEC_JobResult(r);
}
