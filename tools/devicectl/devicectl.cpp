// devicectl: runs the device layer headless and prints every job completion, target event
// and device log line as one JSON line on standard output. It reads one command a line
// from standard input (open, connect, disconnect, exec, configure, lose, test-lost, trace,
// stats, swo, instcache, quit; see the command table); end of input quits.
#include <atomic>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "core/hostif.h"
#include "device/CDevice.h"
#include "device/CHeadlessListener.h"
#include "device/devsession.h"
#include "device/instcache.h"
#include "device/targettogui.h"
#include "platform/probe/yelkin_probe.h"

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
    QJsonObject Obj;
    Obj.insert("completion", QString::fromLatin1(CDevice::GetJobTypeName(pJob->JobType)));
    Obj.insert("status", pJob->Status);
    Obj.insert("para0", _Hex(pJob->Para0));
    Obj.insert("result", _Hex(pJob->Result));
    Obj.insert("result2", _Hex(pJob->Result2));
    _Print(Obj);
    CHeadlessListener::OnDeviceJobProcessed(pJob);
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
  // Target reads of the instruction cache, delivered as the main window delivers them.
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char*, U8* paData, U8* paStatus) override {
    const bool Failed = std::memchr(paStatus, 1, NumBytes) != nullptr;
    Core::OnInstCacheReadDone(Addr, NumBytes, Failed ? nullptr : paData);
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
  pDevice->ConnectDoneCell.store(1);
  pDevice->Wake();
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
  _Print({{"settings", QString::fromUtf8(pDevice->acConfigXml)}});
}

void _CmdLose(const QStringList&) {
  YELKINSIM_SetOption("SimLoseConnection", 0);
}

void _CmdTestLost(const QStringList&) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  CDevice::GetInstance()->TestConnectionLost();
}

// The argument's number (decimal, or hex with 0x); false when it is none.
bool _ToU64(const QString& s, U64* pValue) {
  bool Ok = false;
  *pValue = s.toULongLong(&Ok, 0);
  return Ok;
}

void _Scheduled(I32 r, const char* sName) {
  if (r < 0) _PrintError(QString::fromLatin1(sName) + ": not scheduled");
}

// trace start|stop|read N: the instruction trace; a read prints at most N PCs, newest first.
void _CmdTrace(const QStringList& aArg) {
  CDevice* p = CDevice::GetInstance();
  const QString Op = aArg.value(1);
  U64 n = 0;
  if (aArg.size() == 2 && Op == QLatin1String("start"))
    return _Scheduled(p->StartSimpleInstTraceAsync(), "trace");
  if (aArg.size() == 2 && Op == QLatin1String("stop"))
    return _Scheduled(p->StopSimpleInstTraceAsync(), "trace");
  if (aArg.size() == 3 && Op == QLatin1String("read") && _ToU64(aArg[2], &n) && n >= 1 &&
      n <= CDevice::MAX_TRACE_READ) {
    return _Scheduled(p->ReadSimpleInstTraceAsync(false, (U32)n), "trace");
  }
  _PrintError(QStringLiteral("usage: trace start|stop|read <1..200000>"));
}

// stats START END: fetch and skip counters of the 2-byte slots of [START, END).
void _CmdStats(const QStringList& aArg) {
  U64 aRange[2];
  if (aArg.size() != 3 || !_ToU64(aArg[1], &aRange[0]) || !_ToU64(aArg[2], &aRange[1]) ||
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
  if (aArg.size() == 4 && Op == QLatin1String("start") && _ToU64(aArg[2], &Cpu) &&
      _ToU64(aArg[3], &Swo) && Cpu <= 0xFFFFFFFFu && Swo <= 0xFFFFFFFFu) {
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
  if (aArg.size() == 4 && Op == QLatin1String("read") && _ToU64(aArg[2], &Addr) &&
      _ToU64(aArg[3], &Size) && Size > 0 && Size <= 0xFFFFFFFFu) {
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
  // Trace streams.
  {"trace",      _CmdTrace},      // trace start|stop|read N
  {"stats",      _CmdStats},      // stats START END
  {"swo",        _CmdSwo},        // swo start CPU SWO|read|stop|speeds|measure
  {"instcache",  _CmdInstCache},  // instcache update|read ADDR N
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
  CJsonListener Listener;
  DEVSESSION_SetDataManager(&Listener);
  Core::SetInstCacheUpdatedFunc([] { _PrintEvent("InstCacheUpdated"); });
  // The simulated board runs unthrottled on every connection.
  CDevice::GetInstance()->AddCmdUponYelkinOpen({QStringLiteral("SimPace=0"), 1, 0});
  std::thread Reader([] {
    std::string Line;
    while (std::getline(std::cin, Line) && !_IsQuitting.load()) {
      QString s = QString::fromStdString(Line).trimmed();
      QMetaObject::invokeMethod(
          qApp, [s] { _RunLine(s); }, Qt::QueuedConnection);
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
