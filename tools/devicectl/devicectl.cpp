// devicectl: runs the device layer headless and prints every job completion, target event
// and device log line as one JSON line on standard output. It reads one command a line
// from standard input (open, connect, disconnect, exec, configure, lose, test-lost, read,
// write, regs, break, watch, download, the firmware, run control, bt, stream and trace
// commands, cached-read, quit; see the command table); end of input quits. Every stop line
// carries its reason and the reason's text, and its source line and function where it has them.
// The core plug-in, which registers need, is loaded by path at start when it is there.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "core/coreif.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CHeadlessListener.h"
#include "device/devsession.h"
#include "device/instcache.h"
#include "device/probeif.h"
#include "device/targettogui.h"
#include "device/coremod.h"
#include "elf/elfp.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"

namespace {

void _Print(const QJsonObject& Obj) {
  QByteArray Line = QJsonDocument(Obj).toJson(QJsonDocument::Compact);
  fwrite(Line.constData(), 1, (size_t)Line.size(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void _PrintEvent(const char* sName, const QJsonObject& Args = QJsonObject()) {
  QJsonObject Obj = Args;
  Obj.insert(QStringLiteral("event"), QString::fromLatin1(sName));
  _Print(Obj);
}

QString _Hex(U64 v) {
  return QStringLiteral("0x") + QString::number(v, 16);
}

// The main window's stand-in: prints what it receives.
class CJsonListener : public CHeadlessListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    _pJob = pJob;
    _PrintJob(pJob);
    CHeadlessListener::OnDeviceJobProcessed(pJob);
    _pJob = nullptr;
    // Read completions come to this listener alone; the data cache is filled from them too.
    if (pJob->JobType == JT_READ_MEM || pJob->JobType == JT_READ_REGS) {
      CDeviceDataManager::GetInstance()->OnDeviceJobProcessed(pJob);
    }
  }
  static void _PrintJob(const DEVICE_JOB* pJob) {
    QJsonObject Obj;
    Obj.insert("completion", QString::fromLatin1(CDevice::GetJobTypeName(pJob->JobType)));
    Obj.insert("status", pJob->Status);
    Obj.insert("para0", _Hex(pJob->Para0));
    Obj.insert("result", _Hex(pJob->Result));
    Obj.insert("result2", _Hex(pJob->Result2));
    _Print(Obj);
  }
  void OnDeviceConnectionLost() override { _PrintEvent("ConnectionLost"); }
  void OnDeviceAboutToDisconnect() override { _PrintEvent("AboutToDisconnect"); }
  void OnDeviceAboutToStep() override { _PrintEvent("AboutToStep"); }
  void OnDeviceAboutToResume(I32 Mode) override { _PrintEvent("AboutToResume", {{"mode", Mode}}); }
  void OnDeviceEvalBPCondition(U64 Addr) override {
    _PrintEvent("EvalBPCondition", {{"addr", _Hex(Addr)}});
  }
  void OnDeviceConfigParamChanged(I32 Id, I32 Value) override {
    _PrintEvent("ConfigParamChanged", {{"id", Id}, {"value", Value}});
  }
  void OnDeviceInstTraceStartFailed(I32 a, I32 b) override {
    _PrintEvent("InstTraceStartFailed", {{"a", a}, {"b", b}});
  }
  void OnDeviceEndianessChanged(I32 Data, I32 Code) override {
    _PrintEvent("EndianessChanged", {{"data", Data}, {"code", Code}});
  }
  void OnDeviceSetStatusMsg(const char* s) override {
    _PrintEvent("StatusMsg", {{"text", QString::fromUtf8(s)}});
  }
  void OnDeviceSetProgressMsg(const char* s) override {
    _PrintEvent("ProgressMsg", {{"text", QString::fromUtf8(s)}});
  }
  void OnDeviceStartProgress(I32 Min, I32 Max) override {
    _PrintEvent("StartProgress", {{"min", Min}, {"max", Max}});
  }
  void OnDeviceEndProgress() override { _PrintEvent("EndProgress"); }
  void OnDeviceSetProgressValue(I32 v) override { _PrintEvent("ProgressValue", {{"value", v}}); }
  void OnDeviceSemihostingRequest(U64 Op, U64 Block) override {
    _PrintEvent("SemihostingRequest", {{"op", _Hex(Op)}, {"block", _Hex(Block)}});
  }
  void OnDeviceLogMsg(const char* s, U32 Flags) override {
    _Print({{"log", QString::fromUtf8(s)}, {"flags", _Hex(Flags)}});
  }
  // Where the target stopped: the PC and the reason of every halt, reset and step report.
  void OnDeviceHaltDone(U64 PC, I32 Reason) override { _PrintStop("halt", PC, Reason); }
  void OnDeviceResetDone(U64 PC, I32) override { _PrintStop("reset", PC, HALT_REASON_RESET); }
  void OnDeviceStepInstDone(U64 PC) override { _PrintStop("stepi", PC, _StepReason()); }
  void OnDeviceStepOutDone(U64 PC) override { _PrintStop("finish", PC, _StepReason()); }
  void OnDeviceStepIntoDone(U64 PC) override { _PrintStop("step", PC, _StepReason()); }
  void OnDeviceStepOverDone(U64 PC) override { _PrintStop("next", PC, _StepReason()); }
  // A refused step or run-to ends its command as well.
  void OnDeviceRunToFailed(U64) override { _EndOwnersCommand(); }
  void OnDeviceStepIntoFailed(U64) override { _EndOwnersCommand(); }
  void OnDeviceStepOverFailed(U64) override { _EndOwnersCommand(); }
  void OnDeviceStepOutFailed(U64) override { _EndOwnersCommand(); }
  void OnDeviceStepInstFailed(U64) override { _EndOwnersCommand(); }
  void OnDeviceResetFailed(U64, I32) override { _EndOwnersCommand(); }
  // Sequence numbers of the jobs whose stop was reported or that were refused (GUI thread).
  static inline std::set<U64> aEndedJob;
  // Memory and registers.
  void OnDeviceReadMemDone(U64 Addr, U32 n, const char*, U8* pData, U8* pStatus) override {
    _PrintEvent("ReadMemDone",
                {{"addr", _Hex(Addr)}, {"data", _Bytes(pData, n)}, {"status", _Bytes(pStatus, n)}});
  }
  void OnDeviceReadRegsDone(U32 n, U32* paIdx, U64* paVal, U8* paStatus) override {
    QJsonObject Regs;
    for (U32 i = 0; i < n; i++) {
      Regs.insert(QString::number(paIdx[i]), paStatus[i] == 0 ? _Hex(paVal[i]) : QString());
    }
    _PrintEvent("ReadRegsDone", {{"regs", Regs}});
  }

  // The streams' data: the terminal's bytes one for one as Latin-1 text (JSON escapes the
  // control characters), sampling records in hexadecimal, power samples as numbers.
  void OnDeviceReadQBXDone(U32, U32, I32 NumRead, U8* paData) override {
    if (NumRead <= 0) return;
    _Print({{"qbx", QString::fromLatin1((const char*)paData, NumRead)}});
  }
  void OnDeviceReadHSSDone(U32, I32 NumRead, U8* paData) override {
    if (NumRead <= 0) return;
    _Print({{"hss", QString::fromLatin1(QByteArray((const char*)paData, NumRead).toHex())}});
  }
  void OnDeviceReadPowerTraceDone(U32, I32 NumRead, U64* paSamples) override {
    QJsonArray aSample;
    for (I32 i = 0; i < NumRead; i++)
      aSample.append((double)paSamples[i]);
    if (NumRead > 0) _Print({{"power", aSample}});
  }

  // Trace and SWO results. PCs newest first; SWO bytes as hex, never as text.
  void OnDeviceReadInstTraceDone(U32, I32 NumRead, I32, I32, U64* paPC, void*, I32) override {
    QJsonArray aPC;
    for (I32 i = 0; i < NumRead; i++)
      aPC.append(_Hex(paPC[i]));
    _PrintEvent("InstTrace", {{"pcs", aPC}});
  }
  void OnDeviceReadInstStatsDone(U32, U64*, I32 NumRead, U64 Fetch, U64 Skip, void* paFetch,
                                 void* paSkip) override {
    QJsonArray aFetch, aSkip;
    for (I32 i = 0; i < NumRead; i++) {
      aFetch.append(_Hex(((const YELKIN_STRACE_INST_STAT*)paFetch)[i].Count));
      aSkip.append(_Hex(((const YELKIN_STRACE_INST_STAT*)paSkip)[i].Count));
    }
    _PrintEvent("InstStats", {{"fetch", aFetch},
                              {"skip", aSkip},
                              {"fetchTotal", _Hex(Fetch)},
                              {"skipTotal", _Hex(Skip)}});
  }
  void OnDeviceReadSWOTraceDone(U32 Port, U32, I32 NumRead, U8* paData) override {
    const QByteArray Data((const char*)paData, NumRead);
    _PrintEvent("SWO", {{"port", (int)Port}, {"hex", QString::fromLatin1(Data.toHex())}});
  }
  void OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char*) override {
    Core::OnInstCacheReadDone(Addr, NumBytes, nullptr);
  }
  void OnDeviceGetCompatSWOSpeedsDone(U32, U32, U32* paItems) override {
    QJsonArray aSpeed;
    for (U32 i = 0; i < CDevice::NUM_SWO_SPEEDS && paItems[i] != 0; i++)
      aSpeed.append((qint64)paItems[i]);
    _PrintEvent("SWOSpeeds", {{"speeds", aSpeed}});
  }

  // Bytes as hex digits.
  static QString _Bytes(const U8* p, U32 n) {
    return QString::fromLatin1(QByteArray((const char*)p, (int)n).toHex());
  }

private:
  static inline const DEVICE_JOB* _pJob = nullptr; // the completion being dispatched

  static I32 _StepReason() { return _pJob != nullptr ? (I32)_pJob->Result2 : -1; }
  static void _EndOwnersCommand() {
    if (_pJob != nullptr) aEndedJob.insert(DEVJOB_GetStopOwner(_pJob));
  }
  static void _PrintStop(const char* sHow, U64 PC, I32 Reason) {
    _EndOwnersCommand();
    QJsonObject Obj{{"stop", QString::fromLatin1(sHow)}, {"pc", _Hex(PC)}};
    if (Reason >= 0) {
      Obj.insert("reason", Reason);
      Obj.insert("why", QString::fromLatin1(DEVRUN_GetHaltReasonText(Reason)));
    }
    // The source location and function of the stop as the device found them (the symbol
    // database's when the device has moved on), when the PC has them.
    CDevice::EXEC_SOURCE Src;
    if (!CDevice::GetInstance()->GetExecSource(PC, &Src)) {
      const CSrcLoc Loc = ELF_GetSrcLoc(PC);
      Src = {PC, ELF_HasSrcLoc(PC), Loc.FileNo, Loc.Line, ELF_GetFuncAtAddr(PC, false)};
    }
    if (Src.HasLoc) {
      Obj.insert("file", ELF_GetSrcFilePath(Src.FileId));
      Obj.insert("line", (int)Src.Line);
    }
    if (Src.Func != 0) Obj.insert("func", ELF_GetSymName(Src.Func));
    _Print(Obj);
  }
};

std::atomic<bool> _IsQuitting{false}; // the reader stops handing lines over

void _PrintError(const QString& sText) {
  _Print({{"error", sText}});
}

// Opens the simulated probe on a device and connects, then announces the connection
// through the connect-done cell, as the GUI does.
void _CmdOpen(const QStringList& aArg) {
  if (aArg.size() != 2) return _PrintError(QStringLiteral("usage: open <device>"));
  char acErr[256] = "";
  YELKINARM_Close();
  QByteArray Device = ("device=" + aArg[1]).toUtf8();
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) < 0 ||
      YELKINARM_ExecCommand(Device.constData(), acErr, sizeof(acErr)) < 0) {
    return _PrintError(QString::fromUtf8(acErr));
  }
  const char* sErr = YELKINARM_Open();
  if (sErr != nullptr) return _PrintError(QString::fromUtf8(sErr));
  if (YELKINARM_Connect() < 0) return _PrintError(QStringLiteral("connect failed"));
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->NotifyConnectDone(1);
}

// Selects the device by name and schedules a connection in the given mode (0 download and
// reset, 1 attach, 2 attach and halt, 3 without disconnecting first).
void _CmdConnect(const QStringList& aArg) {
  bool Ok = false;
  const I32 Mode = aArg.size() == 3 ? aArg[2].toInt(&Ok) : -1;
  if (!Ok || Mode < 0 || Mode > CDevice::CONNECT_SIMPLE) {
    return _PrintError(QStringLiteral("usage: connect <device> <mode 0..3>"));
  }
  CDevice* pDevice = CDevice::GetInstance();
  const QByteArray Device = aArg[1].toUtf8();
  if (pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, Device.constData()) < 0 ||
      pDevice->ConnectAsync(Mode) < 0) {
    _PrintError(QStringLiteral("connect: not scheduled"));
  }
}

void _CmdDisconnect(const QStringList&) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_DISCONNECT;
  if (CDevice::GetInstance()->ScheduleJob(&Job, CDevice::PRIO_DEFAULT) < 0) {
    _PrintError(QStringLiteral("disconnect: not scheduled"));
  }
}

// exec "TEXT": the probe command, without the enclosing double quotes, logged when run.
void _CmdExec(const QString& sRest) {
  QString Text = sRest.trimmed();
  if (Text.size() >= 2 && Text.startsWith(QLatin1Char('"')) && Text.endsWith(QLatin1Char('"'))) {
    Text = Text.mid(1, Text.size() - 2);
  }
  if (CDevice::GetInstance()->ExecYelkinCmdAsync(Text.toUtf8(), 1) < 0) {
    _PrintError(QStringLiteral("exec: not scheduled"));
  }
}

// configure FILE: applies a settings text, then prints the device's own settings text.
void _CmdConfigure(const QStringList& aArg) {
  if (aArg.size() != 2) return _PrintError(QStringLiteral("usage: configure <file>"));
  QFile File(aArg[1]);
  if (!File.open(QIODevice::ReadOnly)) return _PrintError(QStringLiteral("cannot read ") + aArg[1]);
  const QByteArray Text = File.readAll();
  CDevice* pDevice = CDevice::GetInstance();
  DEVICE_JOB Job = {};
  Job.JobType = JT_CONFIGURE;
  if (pDevice->SetJobDynParam(&Job, 0, (U64)Text.size(), Text.constData()) < 0 ||
      pDevice->ScheduleJob(&Job, CDevice::PRIO_DEFAULT) < 0) {
    return _PrintError(QStringLiteral("configure: not scheduled"));
  }
  pDevice->WaitForJobCompletionOrTO(JT_CONFIGURE, true, -1);
  _Print({{"settings", QString::fromUtf8(pDevice->GetConfigXml())}});
}

void _CmdLose(const QStringList&) {
  YELKINSIM_SetOption("SimLoseConnection", 0);
}

void _CmdTestLost(const QStringList&) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  CDevice::GetInstance()->TestConnectionLost();
}

// ---- Memory, registers, breakpoints, watchpoints and download ----

// A number of a command argument (0x for hex); false when it is none.
bool _Number(const QString& sArg, U64* pValue) {
  bool Ok = false;
  *pValue = sArg.toULongLong(&Ok, 0);
  return Ok;
}

// read ADDR COUNT [ZONE]: a read job with the default flags.
void _CmdRead(const QStringList& aArg) {
  U64 Addr = 0, n = 0;
  if (aArg.size() < 3 || aArg.size() > 4 || !_Number(aArg[1], &Addr) || !_Number(aArg[2], &n) ||
      n == 0 || n > 0x100000) {
    return _PrintError(QStringLiteral("usage: read <addr> <count 1..0x100000> [zone]"));
  }
  CDevice* p = CDevice::GetInstance();
  const QByteArray Zone = aArg.size() == 4 ? aArg[3].toUtf8() : QByteArray();
  if (p->ReadMemAsync(Addr, (U32)n, 0, -1, p->GetDefaultMemAccFlags(),
                      aArg.size() == 4 ? Zone.constData() : nullptr, CDevice::PRIO_DEFAULT) < 0) {
    _PrintError(QStringLiteral("read: not scheduled"));
  }
}

// write ADDR HEXBYTES: a write job with the default flags for the address.
void _CmdWrite(const QStringList& aArg) {
  U64 Addr = 0;
  const QByteArray Data = aArg.size() == 3 ? QByteArray::fromHex(aArg[2].toLatin1()) : QByteArray();
  if (aArg.size() != 3 || !_Number(aArg[1], &Addr) || Data.isEmpty()) {
    return _PrintError(QStringLiteral("usage: write <addr> <hex bytes>"));
  }
  CDevice* p = CDevice::GetInstance();
  QByteArray Copy = Data;
  if (p->WriteMemAsync(Addr, (U32)Copy.size(), (U8*)Copy.data(), 0, -1,
                       p->GetDefaultMemAccFlagsAt(Addr), nullptr) < 0) {
    _PrintError(QStringLiteral("write: not scheduled"));
  }
}

// regs: reads the core registers (probe indices 0 to the core's last).
void _CmdRegs(const QStringList&) {
  CDevice* p = CDevice::GetInstance();
  const U32 n = Core::GetPluginAPI() ? Core::Info.MaxProbeRegIdx + 1 : 0;
  if (n == 0) return _PrintError(QStringLiteral("regs: no core plug-in"));
  std::vector<U32> aIdx(n);
  for (U32 i = 0; i < n; i++)
    aIdx[i] = i;
  if (p->ReadRegsAsync(n, aIdx.data()) < 0) _PrintError(QStringLiteral("regs: not scheduled"));
}

// break ADDR [STATE [TYPE]]: sets a breakpoint (state 1 on, type 0 any by default); without
// arguments prints the list.
void _CmdBreak(const QStringList& aArg) {
  CDevice* p = CDevice::GetInstance();
  if (aArg.size() == 1) {
    static BP aList[DEVBP_LIST_SIZE];
    const I32 n = p->GetBreakpoints(aList);
    for (I32 i = 0; i < n; i++) {
      _Print({{"bp", _Hex(aList[i].Addr)},
              {"state", (int)aList[i].State},
              {"type", (int)aList[i].Type},
              {"impl", (int)aList[i].ImplType}});
    }
    return;
  }
  U64 Addr = 0, State = BP_STATE_ON, Type = BP_TYPE_ANY;
  if (aArg.size() > 4 || !_Number(aArg[1], &Addr) ||
      (aArg.size() > 2 && !_Number(aArg[2], &State)) ||
      (aArg.size() > 3 && !_Number(aArg[3], &Type)) || State > BP_STATE_ON_HIDDEN ||
      Type > BP_TYPE_RAM) {
    return _PrintError(QStringLiteral("usage: break [<addr> [<state 0..3> [<type 0..4>]]]"));
  }
  if (p->SetBreakpointAsync(Addr, (I32)State, (I32)Type) < 0) {
    _PrintError(QStringLiteral("break: not scheduled"));
  }
}

// watch ADDR SIZE r|w|rw: a data breakpoint of size 0 (any), 1, 2 or 4 bytes.
void _CmdWatch(const QStringList& aArg) {
  static const QStringList aDir = {QStringLiteral("r"), QStringLiteral("w"), QStringLiteral("rw")};
  U64 Addr = 0, Size = 0;
  const I32 Dir = aArg.size() == 4 ? (I32)aDir.indexOf(aArg[3]) : -1;
  if (aArg.size() != 4 || !_Number(aArg[1], &Addr) || !_Number(aArg[2], &Size) || Dir < 0 ||
      (Size != 0 && Size != 1 && Size != 2 && Size != 4)) {
    return _PrintError(QStringLiteral("usage: watch <addr> <size 0|1|2|4> r|w|rw"));
  }
  WP wp;
  memset(&wp, 0, sizeof(wp));
  wp.Addr = Addr;
  wp.ValueMask = ~0ull;
  wp.State = BP_STATE_ON;
  wp.AccessType = (U32)Dir; // AT_READ_ONLY, AT_WRITE_ONLY, AT_READ_WRITE
  wp.AccessSize = (U32)Size;
  CDevice* p = CDevice::GetInstance();
  DEVICE_JOB Job = {};
  Job.JobType = JT_SET_WPS;
  Job.Para0 = 1;
  if (p->SetJobDynParam(&Job, 0, sizeof(wp), &wp) < 0 ||
      p->ScheduleJob(&Job, CDevice::PRIO_DEFAULT) < 0) {
    _PrintError(QStringLiteral("watch: not scheduled"));
  }
}

// download FILE: the ELF file's loadable bytes at their load addresses, as one multi-range
// write with the download bracket.
void _CmdDownload(const QStringList& aArg) {
  if (aArg.size() != 2) return _PrintError(QStringLiteral("usage: download <elf file>"));
  ELF_FILE* pFile = ELFP_Open(aArg[1].toUtf8().constData(), false);
  if (pFile == nullptr) return _PrintError(QStringLiteral("download: cannot read ") + aArg[1]);
  std::vector<U64> aRange;
  QByteArray Data;
  for (U32 i = 0; i < ELFP_GetNumSegments(pFile); i++) {
    const U64 Size = ELFP_GetSegmentFileSize(pFile, i);
    const U8* pData = ELFP_GetSegmentData(pFile, i);
    if (ELFP_GetSegmentType(pFile, i) != 1 || Size == 0 || pData == nullptr) continue; // PT_LOAD
    const U64 Addr = ELFP_GetSegmentPAddr(pFile, i);
    aRange.push_back(Addr);
    aRange.push_back(Addr + Size);
    Data.append((const char*)pData, (qsizetype)Size);
  }
  ELFP_Close(pFile);
  CDevice* p = CDevice::GetInstance();
  const U32 Flags = p->GetDefaultMemAccFlags() | MAF_DOWNLOAD;
  if (aRange.empty() ||
      p->WriteMemMultipleAsync((U32)aRange.size() / 2, aRange.data(), (U32)Data.size(),
                               (U8*)Data.data(), 0, Flags, nullptr) < 0) {
    _PrintError(QStringLiteral("download: nothing to write"));
  }
}

// Loads the core plug-in through the core support module, initialised for the simulated core.
void _LoadCorePlugin(const char* sPath, I32 CoreId) {
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = CoreId;
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", sPath);
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  if (Core::Init(&Block) != 0) {
    _PrintError(QStringLiteral("no core plug-in at ") + QString::fromUtf8(sPath));
  }
}

// Firmware and data streams: what the terminal window and the sampling windows do, on a
// program loaded directly through the probe and run with its own GoEx until run control
// exists.

U64 _QBXCtrlBlockAddr = ~0ULL; // _KORVAN_QBX of the loaded program, all ones without one
QString _LoadedElf;            // path of the program loaded last

// The address of the first symbol of that name, all ones without one.
U64 _SymbolAddr(const ELF_FILE* pFile, const char* sName) {
  const U32 n = ELFP_GetNumElfSyms(pFile);
  for (U32 i = 0; i < n; i++) {
    const char* s = ELFP_GetElfSymName(pFile, i);
    if (s != nullptr && strcmp(s, sName) == 0) return ELFP_GetElfSymAddrByIndex(pFile, i);
  }
  return ~0ULL;
}

// load FILE: programs the ELF file's loadable segments and resets the core.
void _CmdLoad(const QStringList& aArg) {
  if (aArg.size() != 2) return _PrintError(QStringLiteral("usage: load <elf file>"));
  const QByteArray Path = aArg[1].toUtf8();
  ELF_FILE* pFile = ELFP_Open(Path.constData(), false);
  if (pFile == nullptr) return _PrintError(QStringLiteral("cannot read ") + aArg[1]);
  I32 r = YELKINARM_Halt() < 0 ? -1 : YELKINARM_BeginDownload(0);
  for (U32 i = 0; r >= 0 && i < ELFP_GetNumSegments(pFile); i++) {
    const U64 Size = ELFP_GetSegmentFileSize(pFile, i);
    if (ELFP_GetSegmentType(pFile, i) != PT_LOAD || Size == 0) continue;
    r = YELKINARM_WriteMemEx((U32)ELFP_GetSegmentPAddr(pFile, i), (U32)Size,
                             ELFP_GetSegmentData(pFile, i), 0);
  }
  if (r >= 0) r = YELKINARM_EndDownload();
  if (r >= 0) r = YELKINARM_Reset();
  _QBXCtrlBlockAddr = _SymbolAddr(pFile, "_KORVAN_QBX");
  _LoadedElf = aArg[1];
  ELFP_Close(pFile);
  if (r < 0) return _PrintError(QStringLiteral("load: the probe refused the download"));
  {
    // The symbol database and the analysed code, for the source steps and their locations.
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    if (ELF_Open(aArg[1]) != 0)
      return _PrintError(QStringLiteral("load: no symbols in ") + aArg[1]);
    Core::UpdateInstCache(false);
  }
  // The program is in place, as after the main window's initial program operation: symbol
  // reads (the unwinder's among them) may reach the target from now on.
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  _Print({{"loaded", aArg[1]}, {"qbx_block", _Hex(_QBXCtrlBlockAddr)}});
}

void _Scheduled(I32 r, const char* sWhat) {
  if (r < 0) _PrintError(QString::fromLatin1(sWhat) + QStringLiteral(": not scheduled"));
}

// go [N]: resumes the target through the device; with N the probe itself runs the board N
// instructions, behind the device's back.
void _CmdGo(const QStringList& aArg) {
  U64 n = 0;
  CDevice* p = CDevice::GetInstance();
  if (aArg.size() == 1) {
    // Returns once the target runs, so that a halt that follows finds it running.
    _Scheduled(p->ContinueAsync(GO_USER), "go");
    p->WaitForJobCompletionOrTO(JT_CONTINUE, true, -1);
    return;
  }
  if (aArg.size() != 2 || !_Number(aArg[1], &n) || n > 0xFFFFFFFFu)
    return _PrintError(QStringLiteral("usage: go [N]"));
  if (YELKINARM_GoEx((U32)n, 0) < 0) _PrintError(QStringLiteral("go: refused"));
}

// A command that stops the target returns once the stop of its own job was reported (or its
// job refused), or when the job's time-out passed, so that the next line starts from that
// stop: a report of an earlier stop that comes late does not end it.
void _WaitForStop(I32 r, I32 JobType, const char* sWhat) {
  _Scheduled(r, sWhat);
  if (r < 0) return;
  const U64 SeqNo = CDeviceQueue::GetLastScheduledSeqNo();
  QElapsedTimer Timer;
  Timer.start();
  while (CJsonListener::aEndedJob.count(SeqNo) == 0 &&
         !Timer.hasExpired(std::max(CDeviceQueue::_GetDefaultJobTimeout(JobType), 20000))) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    TargetToGUI_DrainEvents();
  }
  CJsonListener::aEndedJob.erase(SeqNo);
}

// The frames' PCs as the core would resume them, frame 0's the halt PC: a caller resumes at its
// callee's return address, the function an inlined instance is inlined into at the instance's
// own PC. (CCallFrame::PC of a caller is the call instruction, which its source location
// names.) All ones where the return address is not known.
std::vector<U64> _ResumePCs(CCallStack* pStack, I32 n) {
  std::vector<U64> aPC((size_t)n, ~0ull);
  for (I32 i = 0; i < n; i++) {
    const CCallFrame& f = pStack->GetFrame(i);
    if (i == 0) {
      aPC[0] = f.PC;
      continue;
    }
    const CCallFrame& Callee = pStack->GetFrame(i - 1);
    if (Callee.IsInline) {
      aPC[(size_t)i] = aPC[(size_t)i - 1];
    } else if (Callee.ExcPC != ~0ull) { // interrupted there: no call returns to it
      aPC[(size_t)i] = f.PC;
    } else if (Callee.StatusRetAddr == 0) {
      aPC[(size_t)i] = Callee.ReturnAddr;
    }
  }
  return aPC;
}

// Unwinds the call stack of the halted target, as the call stack window does, and waits for
// the published frames; false when the unwind did not end in time.
bool _Unwind(CCallStack* pStack) {
  bool Done = false;
  QObject Ctx;
  QObject::connect(pStack, &CCallStack::UnwindNextFrameDone, &Ctx,
                   [pStack] { pStack->UnwindNextFrame(); });
  QObject::connect(pStack, &CCallStack::UnwindComplete, &Ctx, [&Done] { Done = true; });
  pStack->StartUnwind();
  pStack->UnwindNextFrame();
  QElapsedTimer Timer;
  Timer.start();
  while (!Done && !Timer.hasExpired(20000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    TargetToGUI_DrainEvents();
  }
  return Done;
}

// bt: every frame the unwinder finds, innermost first as gdb numbers them: the function, the
// source location (a caller's is its call's), the PC the frame resumes at, the call
// instruction of a caller, SP and CFA; then the frame count and why the unwind ended.
void _CmdBacktrace(const QStringList&) {
  CCallStack* pStack = CCallStack::GetInstance();
  if (pStack->GetNumFrames() == 0) {
    return _PrintError(QStringLiteral("bt: no frame (the target is not halted)"));
  }
  if (!_Unwind(pStack)) return _PrintError(QStringLiteral("bt: the unwind did not end"));
  const I32 n = pStack->GetNumFrames();
  const std::vector<U64> aPC = _ResumePCs(pStack, n);
  for (I32 i = 0; i < n; i++) {
    const CCallFrame& f = pStack->GetFrame(i);
    QJsonObject Obj{{"frame", (int)i}, {"pc", _Hex(aPC[(size_t)i])}};
    if (i > 0 && !pStack->GetFrame(i - 1).IsInline) Obj.insert("call", _Hex(f.PC));
    if (f.StatusSP == 0) Obj.insert("sp", _Hex(f.SP));
    if (f.StatusCallerSP == 0) Obj.insert("cfa", _Hex(f.CallerSP));
    if (f.hFunc != 0 || f.UnwoundByPlugin) Obj.insert("function", f.GetFuncName());
    if (f.IsInline) Obj.insert("inline", true);
    const CSrcLoc Loc = f.GetSrcLoc();
    if (Loc.IsValid()) {
      Obj.insert("file", ELF_GetSrcFilePath(Loc.FileNo));
      Obj.insert("line", (int)Loc.Line);
    }
    _Print(Obj);
  }
  _PrintEvent("BacktraceEnd", {{"frames", (int)n}, {"why", pStack->GetStopReasonText()}});
}

// reset [MODE]: the reset job (RESET_MODES, 4 the hardware only).
void _CmdReset(const QStringList& aArg) {
  U64 Mode = RM_RESET_HALT;
  if (aArg.size() > 2 || (aArg.size() == 2 && !_Number(aArg[1], &Mode)))
    return _PrintError(QStringLiteral("usage: reset [mode]"));
  _WaitForStop(CDevice::GetInstance()->ResetAsync((I32)Mode), JT_RESET, "reset");
}

// A halt of a stopped or unconnected target makes no stop: nothing would end the wait.
void _CmdHalt(const QStringList&) {
  CDevice* p = CDevice::GetInstance();
  if (!p->IsConnected()) return _PrintError(QStringLiteral("halt: not connected"));
  if (p->IsHaltReported()) return _PrintError(QStringLiteral("halt: the target is halted already"));
  _WaitForStop(p->HaltAsync(), JT_HALT, "halt");
}

// runto ADDR|SYMBOL: a symbol of the program loaded last.
void _CmdRunTo(const QStringList& aArg) {
  if (aArg.size() != 2) return _PrintError(QStringLiteral("usage: runto <addr>|<symbol>"));
  U64 Addr = ~0ULL;
  if (!_Number(aArg[1], &Addr) && !_LoadedElf.isEmpty()) {
    ELF_FILE* pFile = ELFP_Open(_LoadedElf.toUtf8().constData(), false);
    if (pFile != nullptr) Addr = _SymbolAddr(pFile, aArg[1].toUtf8().constData()) & ~1ULL;
    ELFP_Close(pFile);
  }
  if (Addr == ~0ULL || Addr == ~1ULL) return _PrintError(QStringLiteral("runto: no address"));
  _WaitForStop(CDevice::GetInstance()->RunToAsync(Addr), JT_RUN_TO, "runto");
}

void _CmdStepInst(const QStringList&) {
  _WaitForStop(CDevice::GetInstance()->StepInstAsync(), JT_STEP_INST, "stepi");
}

void _CmdFinish(const QStringList&) {
  _WaitForStop(CDevice::GetInstance()->StepOutAsync(), JT_STEP_OUT, "finish");
}

void _CmdStep(const QStringList&) {
  _WaitForStop(CDevice::GetInstance()->StepIntoAsync(), JT_STEP_INTO, "step");
}

void _CmdNext(const QStringList&) {
  _WaitForStop(CDevice::GetInstance()->StepOverAsync(), JT_STEP_OVER, "next");
}

I32 _ScheduleSimple(I32 JobType) {
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  return CDevice::GetInstance()->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
}

// qbx start | read | write TEXT: as the terminal window, with the line ending CR LF.
void _CmdQBX(const QStringList& aArg) {
  CDevice* p = CDevice::GetInstance();
  const QString sOp = aArg.value(1);
  if (sOp == QLatin1String("start") && aArg.size() == 2) {
    SYSVAR_SetInt(VAR_QBX_ENABLED, 1);
    _Scheduled(p->SetConfigParamAsync(DCP_QBX_CTRL_BLOCK_ADDR, (I64)_QBXCtrlBlockAddr), "qbx");
    return _Scheduled(_ScheduleSimple(JT_START_QBX), "qbx start");
  }
  if (sOp == QLatin1String("stop") && aArg.size() == 2) {
    return _Scheduled(_ScheduleSimple(JT_STOP_QBX), "qbx stop");
  }
  if (sOp == QLatin1String("read") && aArg.size() == 2) {
    return _Scheduled(p->ReadQBXAsync(), "qbx read");
  }
  if (sOp == QLatin1String("write") && aArg.size() >= 3) {
    const QByteArray Line = aArg.mid(2).join(QLatin1Char(' ')).toUtf8() + "\r\n";
    return _Scheduled(p->WriteQBXAsync((U32)Line.size(), (const U8*)Line.constData()), "qbx write");
  }
  _PrintError(QStringLiteral("usage: qbx start|stop|read|write TEXT"));
}

// hss start ADDR N INTERVAL | read | stop: sampling of one block.
void _CmdHSS(const QStringList& aArg) {
  CDevice* p = CDevice::GetInstance();
  const QString sOp = aArg.value(1);
  if (sOp == QLatin1String("start") && aArg.size() == 5) {
    U64 Addr = 0, Size = 0;
    bool OkInterval = false;
    const I32 Interval = aArg[4].toInt(&OkInterval, 0);
    if (_Number(aArg[2], &Addr) && _Number(aArg[3], &Size) && OkInterval) {
      const U64 aRange[2] = {Addr, Addr + Size};
      DEVICE_JOB Job = {};
      Job.JobType = JT_START_HSS;
      Job.Para0 = 1;
      Job.Para1 = (U64)(I64)Interval;
      I32 r = p->SetJobDynParam(&Job, 0, sizeof(aRange), aRange);
      if (r == 0) r = p->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
      return _Scheduled(r, "hss start");
    }
  }
  if (sOp == QLatin1String("read") && aArg.size() == 2) {
    return _Scheduled(p->ReadHSSAsync(), "hss read");
  }
  if (sOp == QLatin1String("stop") && aArg.size() == 2) {
    return _Scheduled(_ScheduleSimple(JT_STOP_HSS), "hss stop");
  }
  _PrintError(QStringLiteral("usage: hss start ADDR N INTERVAL|read|stop"));
}

// power start HZ | read | stop: the power trace of the target supply.
void _CmdPower(const QStringList& aArg) {
  enum : U32 { READ_SAMPLES = 1000 };
  CDevice* p = CDevice::GetInstance();
  const QString sOp = aArg.value(1);
  if (sOp == QLatin1String("start") && aArg.size() == 3) {
    U64 Hz = 0;
    if (_Number(aArg[2], &Hz) && Hz > 0 && Hz <= 0xFFFFFFFFu) {
      return _Scheduled(p->StartPowerTraceAsync((U32)Hz), "power start");
    }
  }
  if (sOp == QLatin1String("read") && aArg.size() == 2) {
    return _Scheduled(p->ReadPowerTraceAsync(READ_SAMPLES, false), "power read");
  }
  if (sOp == QLatin1String("stop") && aArg.size() == 2) {
    return _Scheduled(_ScheduleSimple(JT_STOP_POWER_TRACE), "power stop");
  }
  _PrintError(QStringLiteral("usage: power start HZ|read|stop"));
}

// ---- Trace streams and the instruction cache ----

// trace start|stop|read N: the instruction trace; a read prints at most N PCs, newest first.
void _CmdTrace(const QStringList& aArg) {
  CDevice* p = CDevice::GetInstance();
  const QString Op = aArg.value(1);
  U64 n = 0;
  if (aArg.size() == 2 && Op == QLatin1String("start"))
    return _Scheduled(p->StartSimpleInstTraceAsync(), "trace");
  if (aArg.size() == 2 && Op == QLatin1String("stop"))
    return _Scheduled(p->StopSimpleInstTraceAsync(), "trace");
  if (aArg.size() == 3 && Op == QLatin1String("read") && _Number(aArg[2], &n) && n >= 1 &&
      n <= CDevice::MAX_TRACE_READ) {
    return _Scheduled(p->ReadSimpleInstTraceAsync(false, (U32)n), "trace");
  }
  _PrintError(QStringLiteral("usage: trace start|stop|read <1..200000>"));
}

// stats START END: fetch and skip counters of the 2-byte slots of [START, END).
void _CmdStats(const QStringList& aArg) {
  U64 aRange[2];
  if (aArg.size() != 3 || !_Number(aArg[1], &aRange[0]) || !_Number(aArg[2], &aRange[1]) ||
      aRange[1] <= aRange[0]) {
    return _PrintError(QStringLiteral("usage: stats <start> <end>"));
  }
  _Scheduled(CDevice::GetInstance()->ReadSimpleTraceInstStatsAsync(1, aRange), "stats");
}

// swo start CPU SWO|read|stop: SWO capture of port 0 (0 for CPU or SWO: measured, fastest).
void _CmdSwo(const QStringList& aArg) {
  CDevice* p = CDevice::GetInstance();
  const QString Op = aArg.value(1);
  U64 Cpu = 0, Swo = 0;
  if (aArg.size() == 4 && Op == QLatin1String("start") && _Number(aArg[2], &Cpu) &&
      _Number(aArg[3], &Swo) && Cpu <= 0xFFFFFFFFu && Swo <= 0xFFFFFFFFu) {
    return _Scheduled(p->StartSWOTraceAsync((U32)Cpu, (U32)Swo), "swo");
  }
  if (aArg.size() == 2 && Op == QLatin1String("read"))
    return _Scheduled(p->ReadSWOTraceAsync(), "swo");
  if (aArg.size() == 2 && Op == QLatin1String("stop"))
    return _Scheduled(p->StopSWOTraceAsync(), "swo");
  if (aArg.size() == 2 && Op == QLatin1String("speeds")) {
    return _Scheduled(p->GetCompatibleSWOSpeedsAsync(0), "swo");
  }
  if (aArg.size() == 2 && Op == QLatin1String("measure")) {
    return _Scheduled(p->MeasureCoreSpeedAsync(), "swo");
  }
  _PrintError(QStringLiteral("usage: swo start <cpu-hz> <swo-hz>|read|stop|speeds|measure"));
}

// ---- The target data cache ----

// The probe's 32-bit memory reads, recorded while a cached read waits for its answer.
std::mutex _ProbeReadsMutex;
QJsonArray _aProbeReads;

template <typename FN> struct READ_RECORDER;
template <typename R, typename A0, typename A1, typename... A>
struct READ_RECORDER<R (*)(A0, A1, A...)> {
  template <R (*PROBE_API::*M)(A0, A1, A...), const char* NAME>
  static R Call(A0 Addr, A1 n, A... a) {
    {
      std::lock_guard<std::mutex> Lock(_ProbeReadsMutex);
      _aProbeReads.append(QString::fromLatin1(NAME) + "(" + _Hex((U64)Addr) + ", " + _Hex((U64)n) +
                          ")");
    }
    return (PROBE_GetLibraryAPI()->*M)(Addr, n, a...);
  }
};

// clang-format off
#define DEVCTL_READ_FUNC_LIST(X) \
  X(YELKINARM_ReadMemEx) X(YELKINARM_ReadMemU8) X(YELKINARM_ReadMemU16) X(YELKINARM_ReadMemU32) \
  X(YELKINARM_ReadMemU64) X(YELKIN_ReadMemZonedEx)
// clang-format on
#define DEVCTL_READ_NAME(Name) constexpr char _s##Name[] = #Name;
DEVCTL_READ_FUNC_LIST(DEVCTL_READ_NAME)
#undef DEVCTL_READ_NAME

// Puts the recorder in front of the library's memory reads, or takes it away.
void _RecordProbeReads(bool On) {
  static PROBE_API s_Table;
  if (!On) return PROBE_SetAPI(nullptr);
  s_Table = *PROBE_GetLibraryAPI();
#define DEVCTL_READ_WRAP(Name)                                                                     \
  if (s_Table.Name != nullptr)                                                                     \
    s_Table.Name = &READ_RECORDER<decltype(s_Table.Name)>::Call<&PROBE_API::Name, _s##Name>;
  DEVCTL_READ_FUNC_LIST(DEVCTL_READ_WRAP)
#undef DEVCTL_READ_WRAP
  std::lock_guard<std::mutex> Lock(_ProbeReadsMutex);
  _aProbeReads = QJsonArray();
  PROBE_SetAPI(&s_Table);
}

// Prints the answer of a cached read with the probe reads it caused.
class CCachedReader : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB*) override {} // answers come from the data cache
  void OnDeviceReadMemDone(U64 Addr, U32 n, const char*, U8* pData, U8* pStatus) override {
    _RecordProbeReads(false);
    std::lock_guard<std::mutex> Lock(_ProbeReadsMutex);
    _PrintEvent("CachedRead", {{"addr", _Hex(Addr)},
                               {"data", CJsonListener::_Bytes(pData, n)},
                               {"status", CJsonListener::_Bytes(pStatus, n)},
                               {"probe", _aProbeReads}});
  }
};

// cached-read ADDR N: a read through the target data cache (result 0 answered, 1 refused,
// 2 pending); the answer follows as a CachedRead event.
void _CmdCachedRead(const QStringList& aArg) {
  static CCachedReader s_Reader;
  U64 Addr = 0, n = 0;
  if (aArg.size() != 3 || !_Number(aArg[1], &Addr) || !_Number(aArg[2], &n) || n == 0 ||
      n > 0x100000) {
    return _PrintError(QStringLiteral("usage: cached-read <addr> <count 1..0x100000>"));
  }
  CDevice* p = CDevice::GetInstance();
  _RecordProbeReads(true);
  const I32 r = CDeviceDataManager::GetInstance()->ReadMemAsync(
      &s_Reader, Addr, (U32)n, nullptr, 0, -1, p->GetDefaultMemAccFlags(), CDevice::PRIO_DEFAULT);
  _Print({{"cached_read", r}, {"halted", p->IsHaltReported()}});
  if (r == CDeviceDataManager::ASYNC_REFUSED) _RecordProbeReads(false);
}

void _PrintInstCache() {
  QJsonArray aRange;
  for (const CAddrRange& r : Core::GetInstCacheRanges()) {
    aRange.append(QJsonArray{_Hex(r.Start), _Hex(r.End())});
  }
  _PrintEvent("InstCache", {{"ranges", aRange}});
}

// instcache update|read ADDR N: updates the instruction cache, or reads and analyses a range.
void _CmdInstCache(const QStringList& aArg) {
  const QString Op = aArg.value(1);
  U64 Addr = 0, Size = 0;
  if (aArg.size() == 2 && Op == QLatin1String("update")) {
    Core::UpdateInstCache(true);
    return _PrintInstCache();
  }
  if (aArg.size() == 4 && Op == QLatin1String("read") && _Number(aArg[2], &Addr) &&
      _Number(aArg[3], &Size) && Size > 0 && Size <= 0xFFFFFFFFu) {
    Core::ReadIntoInstCache(Addr, Size);
    return _PrintInstCache();
  }
  _PrintError(QStringLiteral("usage: instcache update|read <addr> <size>"));
}

void _CmdQuit(const QStringList&) {
  QCoreApplication::quit();
}

struct COMMAND {
  const char* sName;                      // first word of the line
  void (*pfRun)(const QStringList& aArg); // runs on the GUI thread
};

// clang-format off
const COMMAND _aCommand[] = {
  {"open",       _CmdOpen},       // open <device>: simulated probe, connect, announce
  {"connect",    _CmdConnect},    // connect <device> <mode>: the connect job
  {"disconnect", _CmdDisconnect}, // the disconnect job
  {"configure",  _CmdConfigure},  // configure <file>: applies a settings text
  {"lose",       _CmdLose},       // the simulated probe loses the connection
  {"test-lost",  _CmdTestLost},   // checks the connection under the device lock
  // memory, registers and the lists
  {"read",       _CmdRead},       // read <addr> <count> [zone]
  {"write",      _CmdWrite},      // write <addr> <hex bytes>
  {"regs",       _CmdRegs},       // core registers through the core plug-in
  {"break",      _CmdBreak},      // break [<addr> [<state> [<type>]]]
  {"watch",      _CmdWatch},      // watch <addr> <size> r|w|rw
  {"download",   _CmdDownload},   // download <elf file>
  // Firmware and data streams.
  {"load",       _CmdLoad},       // load <elf file>: programs it and resets the core
  {"go",         _CmdGo},         // go: resumes; go N: the probe runs N instructions
  // Run control.
  {"reset",      _CmdReset},      // reset [mode]
  {"halt",       _CmdHalt},       // halt request
  {"runto",      _CmdRunTo},      // runto <addr>|<symbol>
  {"stepi",      _CmdStepInst},   // one instruction
  {"finish",     _CmdFinish},     // step out
  {"step",       _CmdStep},       // step into: one source line
  {"next",       _CmdNext},       // step over: one source line
  {"bt",         _CmdBacktrace},  // the call stack's frames
  {"qbx",        _CmdQBX},        // qbx start|stop|read|write TEXT
  {"hss",        _CmdHSS},        // hss start ADDR N INTERVAL|read|stop
  {"power",      _CmdPower},      // power start HZ|read|stop
  // Trace streams.
  {"trace",      _CmdTrace},      // trace start|stop|read N
  {"stats",      _CmdStats},      // stats START END
  {"swo",        _CmdSwo},        // swo start CPU SWO|read|stop|speeds|measure
  {"instcache",  _CmdInstCache},  // instcache update|read ADDR N
  // The target data cache.
  {"cached-read", _CmdCachedRead}, // cached-read ADDR N
  {"quit",       _CmdQuit},
};
// clang-format on

void _RunLine(const QString& sLine) {
  QStringList aArg = sLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (aArg.isEmpty() || aArg[0].startsWith(QLatin1Char('#'))) return;
  if (aArg[0] == QLatin1String("exec")) return _CmdExec(sLine.mid(4)); // exec "TEXT"
  for (const COMMAND& Cmd : _aCommand) {
    if (aArg[0] == QLatin1String(Cmd.sName)) return Cmd.pfRun(aArg);
  }
  _PrintError(QStringLiteral("unknown command: ") + aArg[0]);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  APP_SetGuiThread();
  APP_SetInstallDir(QCoreApplication::applicationDirPath());
  CMD_LINE_PARAS Paras;
  Paras.bDebug = true; // device debug lines and warnings reach the listener
  APP_SetCmdLine(Paras);
  CDeviceDataManager::GetInstance()->InstallInstCacheReader(); // made before the main window
  CJsonListener Listener;
  DEVSESSION_SetDataManager(&Listener);
#ifdef CORE_PLUGIN_PATH
  _LoadCorePlugin(CORE_PLUGIN_PATH, 0x03000030); // the cores of the simulated devices
#endif
  // The caches as the core support module sets them up for the core, when it did not.
  if (!Core::IsInitialized()) {
    MEMCACHE_Select((int)Core::Info.DefaultAddrSize, 0);
    REGCACHE_Init(Core::Info.MaxProbeRegIdx + 1);
  }
  Core::SetInstCacheUpdatedFunc([] { _PrintEvent("InstCacheUpdated"); });
  // The simulated board runs unthrottled on every connection.
  CDevice::GetInstance()->AddCmdUponYelkinOpen({QStringLiteral("SimPace=0"), 1, 0});
  std::thread Reader([] {
    std::string Line;
    while (std::getline(std::cin, Line) && !_IsQuitting.load()) {
      QString s = QString::fromStdString(Line).trimmed();
      // One line at a time: a command that waits for a stop handles the events meanwhile.
      QMetaObject::invokeMethod(
          qApp, [s] { _RunLine(s); }, Qt::BlockingQueuedConnection);
    }
    if (!_IsQuitting.load()) {
      QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
  });
  int Result = App.exec();
  _IsQuitting.store(true);
  TargetToGUI_DrainEvents();
  CDevice::DestroyInstance();
  TargetToGUI_DrainEvents();
  DEVSESSION_SetDataManager(nullptr);
  Reader.detach();
  return Result;
}
