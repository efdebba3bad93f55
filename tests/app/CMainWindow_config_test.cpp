// The project commands that configure the probe, the trace and SWO channels, the plug-ins, the
// breakpoint type, symbol relocation and the console log, and the Elf commands, run through the
// main window: from a project's OnProjectLoad, from the console, or through their slots. Their
// effects are read where they land: the device's configuration and the calls that reach the
// simulated probe, the system variables, the files written, the loaded scripts; the Elf
// answers are checked against readelf.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/coreplugin.h"
#include "core/itrace.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/devconfig.h"
#include "device/devjob.h"
#include "device/probeif.h"
#include "elf/elfp.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CDialog.h"
#include "gui/widgets/CPreferencesDialog.h"
#include "gui/widgets/CSysVarsEditor.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/cmdecho.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/device/probe_recorder.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/values/values_oracle.h"

namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_config_test"); }
  static CConsoleWindow* Console() {
    return qobject_cast<CConsoleWindow*>(Main()->m_ConsoleWindow);
  }
  static CWindow*& Terminal() { return Main()->m_TerminalWindow; }
  static QList<CWindow*>& SmartViews() { return Main()->m_SmartViewWindows; }
  static QList<CWindow*>& Windows() { return Main()->m_Windows; }
  static QList<CWindow*>& Watches() { return Main()->m_WatchWindows; }
  static CWindow*& Globals() { return Main()->m_GlobalsWindow; }
  static CWindow* MakeGlobals() { return Main()->GetDebugWindow(&CMainWindow::m_GlobalsWindow); }
  static CMainWindow* Shown() {
    CMainWindow* p = Main();
    p->resize(1200, 800);
    EXPECT_TRUE(TEST_ShowMainWindow(p));
    return p;
  }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

// Stands for the terminal and SmartView windows, which the main window reaches through their
// operations by name: records each call.
class CRecordingWindow : public CWindow {
  Q_OBJECT
public:
  CRecordingWindow() : CWindow(nullptr, "Recorder") {}
public slots:
  void RestartSWO() { Calls << QStringLiteral("RestartSWO"); }
  void AttachPlugin(QString Path) { Calls << "AttachPlugin " + Path; }
  void DetachPlugin(QString Path) { Calls << "DetachPlugin " + Path; }
  void SetCaptureSWO(bool On) { Calls << QStringLiteral("SetCaptureSWO %1").arg(On); }

public:
  void SetPreference(int Id, I64 Value) override {
    if (Id == PREF_TIMESTAMP_FORMAT) Calls << QStringLiteral("TimestampFormat %1").arg(Value);
  }

public:
  QStringList Calls;
};

// Stands for the desktop's viewer: records the URLs it is asked to open.
class CUrlRecorder : public QObject {
  Q_OBJECT
public slots:
  void Open(const QUrl& Url) { Urls << Url; }

public:
  QList<QUrl> Urls;
};

// Puts the recorder in place of the terminal window and among the SmartView windows while it
// lives.
struct RECORDER_IN_PLACE {
  RECORDER_IN_PLACE();
  ~RECORDER_IN_PLACE();
  CRecordingWindow Window;
  CWindow* pOldTerminal;
};

using T = CMainWindowTest<CThisFile>;

RECORDER_IN_PLACE::RECORDER_IN_PLACE() : pOldTerminal(T::Terminal()) {
  T::Terminal() = &Window;
  T::SmartViews().append(&Window);
}

RECORDER_IN_PLACE::~RECORDER_IN_PLACE() {
  T::Terminal() = pOldTerminal;
  T::SmartViews().removeAll(&Window);
}

const char _sM4Elf[] = FIRMWARE_SIM_DIR "/basic_m4_O1.elf";
const char _sM3Elf[] = FIRMWARE_SIM_DIR "/basic_m3_O0.elf";

CDevice* _Device() {
  return CDevice::GetInstance();
}

const DEV_CONFIG& _Config() {
  return _Device()->GetConfig();
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

I64 _Value(const char* sCommand) {
  return ACTION_GetResultValue(ACTION_FindByCommandName(sCommand));
}

// A project of these OnProjectLoad lines, opened as the project wizard's lines are, on the
// simulated board unthrottled, with the core support plug-in of the build.
void _CreateProject(const QStringList& Lines) {
  T::Shown();
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  char acErr[256];
  YELKINARM_Close();
  EXPECT_EQ(YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)), 0);
  T::Main()->CreateProject(QString(), nullptr, Lines, false);
}

QString _Tool(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  if (!p.waitForFinished(60000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString _ReadFile(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

bool _Stop() {
  if (!QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000))
    return false;
  return QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000);
}

// The texts of the probe commands the recorder saw that start with the word.
std::vector<std::string> _ProbeCommands(CProbeRecorder& Rec, const std::string& Word) {
  std::vector<std::string> a;
  const std::string Lead = "YELKINARM_ExecCommand(\"" + Word;
  for (const std::string& Call : Rec.Calls()) {
    if (Call.rfind(Lead, 0) == 0) a.push_back(Call.substr(23, Call.find('"', 23) - 23));
  }
  return a;
}

} // namespace

// A project configures the probe: flash loaders of two banks, the scan chain, a probe log file
// in a folder that does not exist yet. The values reach the device's configuration; at the
// connect the probe gets one loader selection per bank in order, and its log lines land in the
// new folder.
TEST(ProbeConfig, ProjectSettingsReachTheProbeAtTheConnect) {
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("new/deeper/probe.log");
  _CreateProject({"Project.SetDevice (\"SIM-M4-1M\");",
                  "Project.SetFlashLoader (\"0x08000000=Fast;0x08080000=Standard\");",
                  "Project.SetJTAGConfig (2, 5);", "Project.SetYelkinLogFile (\"" + Log + "\");",
                  QString("File.Open (\"%1\");").arg(_sM4Elf)});
  ASSERT_TRUE(
      QTest::qWaitFor([] { return ELF_IsOpen() && _Config().MultipleTargets == 1; }, 20000));
  EXPECT_STREQ(_Config().acFlashLoaderSel, "0x08000000=Fast;0x08080000=Standard");
  EXPECT_EQ(_Config().DRPre, 2);
  EXPECT_EQ(_Config().IRPre, 5);
  EXPECT_STREQ(_Config().acLogFile, Log.toUtf8().constData());
  EXPECT_TRUE(QFileInfo(Log).absoluteDir().exists());
  CPromptAnswerer Prompts;
  CProbeRecorder Rec;
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsConnected(); }, 30000));
  EXPECT_EQ(_ProbeCommands(Rec, "DEVICE_SelectLoader"),
            (std::vector<std::string>{"DEVICE_SelectLoader BankAddr=0x08000000 Loader=Fast",
                                      "DEVICE_SelectLoader BankAddr=0x08080000 Loader=Standard"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !_ReadFile(Log).isEmpty(); }, 20000));
  EXPECT_TRUE(_Stop());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// Refused arguments: each command's text, and the setting stays as it was.
TEST(ProbeConfig, RefusalsLeaveTheSettings) {
  _CreateProject(
      {"Project.SetDevice (\"SIM-M4-1M\");", "Project.SetFlashLoader (\"0x08000000=Fast\");"});
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QByteArray(_Config().acFlashLoaderSel) == "0x08000000=Fast"; }, 20000));
  const struct {
    const char* sCommand;
    QStringList Args;
    QString Result;
  } aRows[] = {
      {"Project.SetFlashLoader",
       {"0x08000000=Fast;"},
       "Invalid flash loader configuration: Missing or excessive \"=\""},
      {"Project.SetFlashLoader",
       {"bank=Fast"},
       "Invalid flash loader configuration: Invalid address"},
      {"Project.SetFlashLoader", {""}, "Invalid flash loader configuration"},
      {"Project.SetYelkinLogFile", {""}, "Invalid filename"},
      {"Project.AddQBXSearchRange", {"zz", "0x100"}, "Invalid parameter: zz"},
      {"Project.AddQBXSearchRange", {"0x20000000", "big"}, "Invalid parameter: big"},
      {"Project.SetTraceTiming", {"100", "100", "x", "100"}, "Invalid parameter"},
      {"Project.RelocateSymbols", {"*", "far"}, "Invalid parameter \"far\""},
      {"Project.SetBPType", {"Sometimes"}, "Invalid parameter"},
      {"Elf.PrintSectionInfo", {"name"}, "Invalid parameter"},
      {"Project.SetCorePlugin", {"/nowhere/plugin.so"}, "File not found: /nowhere/plugin"},
      {"Project.SetDisassemblyPlugin", {"/nowhere/dasm.js"}, "File not found: /nowhere/dasm"},
  };
  const I64 BPType = SYSVAR_GetInt(VAR_BREAKPOINT_TYPE);
  const I64 Delay = SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_2);
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Args.join(",")).toStdString());
    const QString Result = _Run(Row.sCommand, Row.Args);
    // A missing file is named as the file finder resolved it.
    if (Row.Result.startsWith("File not found"))
      EXPECT_TRUE(Result.startsWith(Row.Result)) << Result.toStdString();
    else
      EXPECT_EQ(Result, Row.Result);
  }
  EXPECT_STREQ(_Config().acFlashLoaderSel, "0x08000000=Fast");
  EXPECT_EQ(_Config().QBXNumSearchRanges, 0);
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAKPOINT_TYPE), BPType);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_2), Delay);
  EXPECT_EQ(ELFP_GetNumSymRelocs(), 0u);
}

// The scan chain: position and length through their variables' parsers; several devices
// when the position is not 0; a refused value is reported and the other one still set.
TEST(ProbeConfig, ScanChainValues) {
  _CreateProject({"Project.SetDevice (\"SIM-M4-1M\");"});
  const struct {
    QStringList Args;
    QString Result;
    I32 DRPre, IRPre, Multiple;
  } aRows[] = {
      {{"0", "5"}, "", 0, 5, 0},
      {{"2", "5"}, "", 2, 5, 1},
      {{"x", "7"}, "Invalid parameter: x", 2, 7, 0},
      {{"3", "-1"}, "Invalid parameter: -1", 3, 7, 1},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Args.join(",").toStdString());
    EXPECT_EQ(_Run("Project.SetJTAGConfig", Row.Args), Row.Result);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return _Config().DRPre == Row.DRPre && _Config().IRPre == Row.IRPre &&
                 _Config().MultipleTargets == Row.Multiple;
        },
        20000))
        << _Config().DRPre << " " << _Config().IRPre << " " << _Config().MultipleTargets;
    EXPECT_EQ(SYSVAR_GetInt(VAR_TIF_SCAN_CHAIN_POS), Row.DRPre);
  }
}

// The probe script is found through a search path; the resolved path is stored. A QBX search
// range table takes 99 ranges and refuses the hundredth; all 99 reach the probe when the QBX
// channel starts.
TEST(ProbeConfig, ProbeScriptThroughTheSearchPathAndAFullRangeTable) {
  QTemporaryDir Dir;
  QFile Script(Dir.filePath("board.yscript"));
  ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
  Script.write("// nothing to do\n");
  Script.close();
  _CreateProject({"Project.SetDevice (\"SIM-M4-1M\");",
                  "Project.AddSearchPath (\"" + Dir.path() + "\");",
                  "Project.SetYelkinScript (\"board.yscript\");"});
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QString::fromUtf8(_Config().acScriptFile) == Script.fileName(); }, 20000))
      << _Config().acScriptFile;
  EXPECT_EQ(_Run("Project.SetYelkinScript", {"other.yscript"}).left(16), "File not found: ");
  EXPECT_EQ(QString::fromUtf8(_Config().acScriptFile), Script.fileName());
  for (int i = 0; i < DEVCONFIG_MAX_QBX_RANGES; i++) {
    ASSERT_EQ(_Run("Project.AddQBXSearchRange",
                   {QString("0x%1").arg(0x20000000 + i * 0x100, 0, 16), "0x100000100"}),
              QString())
        << i;
  }
  EXPECT_EQ(_Run("Project.AddQBXSearchRange", {"0x30000000", "0x100"}), QString());
  EXPECT_EQ(_Config().QBXNumSearchRanges, 99);
  EXPECT_EQ(_Config().aQBXRange[98].Start, 0x20000000u + 98 * 0x100);
  EXPECT_EQ(_Config().aQBXRange[98].Size, 0x100u); // the low 32 bits
  // When the QBX channel starts, the probe gets all 99 ranges in one command.
  CPromptAnswerer Prompts;
  CProbeRecorder Rec;
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsConnected(); }, 30000));
  DEVICE_JOB Job = {};
  Job.JobType = JT_START_QBX;
  ASSERT_EQ(_Device()->ScheduleJob(&Job, CDevice::PRIO_DEFAULT), 0);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !_ProbeCommands(Rec, "SetQBXSearchRanges").empty(); }, 20000));
  const std::string sRanges = _ProbeCommands(Rec, "SetQBXSearchRanges").front();
  EXPECT_EQ(std::count(sRanges.begin(), sRanges.end(), ','), 98) << sRanges;
  EXPECT_EQ(sRanges.rfind("SetQBXSearchRanges 0x20000000 0x100,", 0), 0u) << sRanges;
  EXPECT_TRUE(_Stop());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The trace and SWO commands as one table: the value each leaves in its variables, and the
// result of the command (or of Edit.SysVar for the two that run it).
TEST(TraceConfig, EdgeCases) {
  _CreateProject({"Project.SetDevice (\"SIM-M4-1M\");"});
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 1);
  struct ROW {
    const char* sCommand;
    QStringList Args;
    SYSVAR_ID Var;        // the variable checked
    I64 Value;            // its value afterwards
    QString SysVarResult; // Edit.SysVar's error line, if any
  };
  const ROW aRows[] = {
      {"Project.SetTracePortWidth", {"2"}, VAR_TRACE_PORT_WIDTH, 2, ""},
      {"Project.SetTracePortWidth", {"4"}, VAR_TRACE_PORT_WIDTH, 4, ""},
      {"Project.SetTracePortWidth", {"2 bit"}, VAR_TRACE_PORT_WIDTH, 2, ""},
      {"Project.SetTracePortWidth", {"0"}, VAR_TRACE_PORT_WIDTH, 1, ""},
      {"Project.SetTracePortWidth", {"3"}, VAR_TRACE_PORT_WIDTH, 1, "Invalid parameter: 3"},
      {"Project.SetTraceSource", {"Trace Pins"}, VAR_TRACE_SOURCE, 1, ""},
      {"Project.SetSWO", {"off", "2 MHz", "72 MHz"}, VAR_TRACE_SOURCE, 1, ""},
      {"Project.SetSWO", {"on", "2 MHz", "72 MHz"}, VAR_TRACE_SOURCE, 3, ""},
      {"Project.SetSWO", {"on", "4 MHz", "64 MHz"}, VAR_SWO_SPEED, 4000000, ""},
      {"Project.SetSWO", {"off", "1 MHz", "48 MHz"}, VAR_TRACE_SOURCE, 0, ""},
      {"Project.SetSWO", {"maybe", "1 MHz", "48 MHz"}, VAR_TRACE_SOURCE, 0, ""},
      {"Project.ConfigSWO", {"fast", "32 MHz"}, VAR_SWO_SPEED, 1000000, ""},
      {"Project.ConfigSWO", {"fast", "32 MHz"}, VAR_SWO_CPU_SPEED, 32000000, ""},
      {"Project.SetTraceSource", {"TRACE_SOURCE_SWO"}, VAR_TRACE_SOURCE, 3, ""},
      {"Project.SetTraceSource", {"Sideways"}, VAR_TRACE_SOURCE, 3, "Invalid parameter: Sideways"},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Args.join(",")).toStdString());
    const QString Error = Row.SysVarResult;
    const int Before = Error.isEmpty() ? 0 : T::Console()->GetText().count(Error);
    EXPECT_EQ(_Run(Row.sCommand, Row.Args), QString());
    EXPECT_EQ(SYSVAR_GetInt(Row.Var), Row.Value);
    // Edit.SysVar's refusal is its own error line in the console.
    if (!Error.isEmpty()) {
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return T::Console()->GetText().count(Error) == Before + 1; }, 20000));
    }
  }
  // The line delays, cut toward zero to multiples of 50.
  EXPECT_EQ(_Run("Project.SetTraceTiming", {"2049", "2050", "-49", "0"}), QString());
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_0), 2000);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_1), 2050);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_2), 0);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_3), 0);
  EXPECT_EQ(_Run("Project.SetTraceTiming", {"-75", "75", "100001", "1"}), QString());
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_0), -50);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_1), 50);
  // The trace file: path, size and keep-start in that order; an empty path empties it.
  QTemporaryDir Dir;
  const QString Long = Dir.filePath(QString(120, 'a') + ".trc");
  EXPECT_EQ(_Run("Project.SetTraceFile", {Long, "1000", "no"}), QString());
  EXPECT_EQ(SYSVAR_GetText(VAR_TRACE_FILE_PATH), Long.toUtf8().left(99));
  EXPECT_EQ(_Run("Project.SetTraceFile", {"", "5000", "yes"}), QString());
  EXPECT_EQ(SYSVAR_GetText(VAR_TRACE_FILE_PATH), QByteArray());
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_FILE_MAX_SIZE), 5000);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_FILE_KEEP_START), 1);
  EXPECT_EQ(_Run("Project.SetTraceFile", {Long, "lots", "no"}), "Invalid parameter: lots");
  EXPECT_EQ(SYSVAR_GetText(VAR_TRACE_FILE_PATH), Long.toUtf8().left(99));
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_FILE_MAX_SIZE), 5000);
  EXPECT_EQ(_Run("Project.SetTraceFile", {Long, "7", "perhaps"}), "Invalid parameter: perhaps");
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_FILE_MAX_SIZE), 7);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_FILE_KEEP_START), 1);
  EXPECT_EQ(_Run("Project.SetTraceSource", {"None"}), QString());
}

// The SWO commands restart capture through the terminal window's operation: Project.ConfigSWO
// always, Project.SetSWO only while the source stays SWO; a new source goes through
// Project.SetTraceSource instead.
TEST(TraceConfig, SWORestartsReachTheTerminalWindow) {
  _CreateProject({"Project.SetDevice (\"SIM-M4-1M\");"});
  RECORDER_IN_PLACE Rec;
  EXPECT_EQ(_Run("Project.SetTraceSource", {"Trace Pins"}), QString());
  const struct {
    const char* sCommand;
    QStringList Args;
    I64 Source;   // the trace source afterwards
    int Restarts; // restarts the command asked for
  } aRows[] = {
      {"Project.ConfigSWO", {"2 MHz", "72 MHz"}, 1, 1},
      {"Project.SetSWO", {"off", "2 MHz", "72 MHz"}, 1, 0},
      {"Project.SetSWO", {"on", "2 MHz", "72 MHz"}, 3, 0},
      {"Project.SetSWO", {"on", "4 MHz", "64 MHz"}, 3, 1},
      {"Project.SetSWO", {"off", "1 MHz", "48 MHz"}, 0, 0},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Args.join(",")).toStdString());
    const int Before = (int)Rec.Window.Calls.count("RestartSWO");
    EXPECT_EQ(_Run(Row.sCommand, Row.Args), QString());
    EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_SOURCE), Row.Source);
    EXPECT_EQ(Rec.Window.Calls.count("RestartSWO"), Before + Row.Restarts);
  }
}

// While connected the line delays go to the probe at once.
TEST(TraceConfig, TimingReachesTheConnectedProbe) {
  _CreateProject(
      {"Project.SetDevice (\"SIM-M4-1M\");", QString("File.Open (\"%1\");").arg(_sM4Elf)});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CPromptAnswerer Prompts;
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsConnected(); }, 30000));
  SYSVAR_SetInt(VAR_TRACE_PORT_WIDTH, 4);
  CProbeRecorder Rec;
  EXPECT_EQ(_Run("Project.SetTraceTiming", {"1000", "1049", "1000", "1000"}), QString());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return _ProbeCommands(Rec, "TraceSampleAdjust") ==
               std::vector<std::string>{"TraceSampleAdjust TD = 1000"};
      },
      20000));
  EXPECT_TRUE(_Stop());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The reactions to the trace variables, one row after the other on the simulated board: the
// line delays cut toward zero and sent to the probe, the timestamp format following the trace
// source and the timestamps switch, the terminal's SWO capture; the format chosen last is in
// the project file.
TEST(TraceConfig, SysVarReactions) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("trace.ydebug");
  T::Shown();
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  char acErr[256];
  YELKINARM_Close();
  ASSERT_EQ(YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)), 0);
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-M4-1M\");\n}\n");
  }
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  ASSERT_EQ(_Run("File.Open", {Path}), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  ASSERT_EQ(CProject::GetInstance()->GetFilePath(), Path);
  RECORDER_IN_PLACE Rec;
  T::Windows().append(&Rec.Window);
  // Unlisted again before the recorder goes, whatever ends the test.
  const std::unique_ptr<CWindow, void (*)(CWindow*)> Listed(
      &Rec.Window, [](CWindow* p) { T::Windows().removeAll(p); });
  CPromptAnswerer Prompts;
  // A trace started while the instruction cache holds no code warns once.
  Prompts.Push(PROMPT_Click(QMessageBox::Ok));
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsConnected(); }, 30000));
  CProbeRecorder Probe;
  auto Refused = [](const char* sFormat) {
    return QStringLiteral("Timestamp format \"%1\" is not supported ").arg(sFormat);
  };
  const QString Disabled =
      Refused("Time") + "when trace timestamps are disabled. Selecting format Instruction Count";
  const QString Source = "in combination with trace source TRACE_SOURCE_ETB. The timestamp format "
                         "was changed to compatible format \"Instruction Count\"";
  struct ROW {
    const char* sCommand;
    QStringList Args;
    SYSVAR_ID Var;     // the variable checked afterwards
    I64 Value;         // its value
    QString Logged;    // a text the console shows once more afterwards; empty: none
    const char* sCall; // a call the recording window received; null: none
  };
  const ROW aRows[] = {
      {"Edit.SysVar", {"VAR_TRACE_PORT_DELAY_2", "175"}, VAR_TRACE_PORT_DELAY_2, 150, "", nullptr},
      {"Edit.SysVar", {"VAR_TRACE_PORT_DELAY_2", "50"}, VAR_TRACE_PORT_DELAY_2, 50, "", nullptr},
      {"Edit.SysVar", {"VAR_TRACE_PORT_DELAY_2", "-49"}, VAR_TRACE_PORT_DELAY_2, 0, "", nullptr},
      {"Edit.Preference",
       {"PREF_TIMESTAMP_FORMAT", "Time"},
       PREF_TIMESTAMP_FORMAT,
       3,
       "",
       "TimestampFormat 3"},
      {"Edit.SysVar",
       {"VAR_TRACE_TIMESTAMPS_ENABLED", "0"},
       PREF_TIMESTAMP_FORMAT,
       1,
       Disabled,
       "TimestampFormat 1"},
      {"Edit.Preference",
       {"PREF_TIMESTAMP_FORMAT", "Cycles"},
       VAR_TRACE_TIMESTAMPS_ENABLED,
       1,
       "",
       "TimestampFormat 2"},
      {"Edit.Preference",
       {"PREF_TIMESTAMP_FORMAT", "Time"},
       PREF_TIMESTAMP_FORMAT,
       3,
       "",
       "TimestampFormat 3"},
      {"Project.SetTraceSource",
       {"Trace Buffer"},
       PREF_TIMESTAMP_FORMAT,
       1,
       Refused("Time") + Source,
       "TimestampFormat 1"},
      {"Edit.Preference",
       {"PREF_TIMESTAMP_FORMAT", "Cycles"},
       PREF_TIMESTAMP_FORMAT,
       1,
       Refused("Cycles") + Source,
       "TimestampFormat 1"},
      {"Edit.SysVar", {"VAR_TRACE_CORE_CLOCK", "0"}, VAR_TRACE_CORE_CLOCK, 0, "", nullptr},
      {"Project.SetTraceSource", {"SWO"}, VAR_TRACE_SOURCE, 3, "", "SetCaptureSWO 1"},
      {"Project.SetTraceSource", {"None"}, VAR_TRACE_SOURCE, 0, "", "SetCaptureSWO 0"},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Args.join(",")).toStdString());
    const int Before = Row.Logged.isEmpty() ? 0 : (int)T::Console()->GetText().count(Row.Logged);
    const qsizetype Calls = Rec.Window.Calls.size();
    EXPECT_EQ(_Run(Row.sCommand, Row.Args), QString());
    EXPECT_EQ(SYSVAR_GetInt(Row.Var), Row.Value);
    if (!Row.Logged.isEmpty()) {
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return T::Console()->GetText().count(Row.Logged) == Before + 1; }, 20000))
          << T::Console()->GetText().toStdString();
    }
    // The windows hear only the format that stands.
    const QStringList New = Rec.Window.Calls.mid(Calls);
    if (Row.sCall == nullptr) {
      EXPECT_EQ(New.join(", ").toStdString(), "");
    } else {
      EXPECT_TRUE(New.contains(Row.sCall)) << New.join(", ").toStdString();
      for (const QString& Call : New.filter("TimestampFormat"))
        EXPECT_EQ(Call.toStdString(), QString(Row.sCall).startsWith("Timestamp") ? Row.sCall : "");
    }
  }
  // The trace store runs with 1 Hz for a core clock of 0.
  EXPECT_EQ(ITRACE_GetCpuFreq(), 1u);
  // Each delay reached the probe at once with the other three (the trace source rows may
  // send more).
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return _ProbeCommands(Probe, "TraceSampleAdjust").size() >= 3; }, 20000));
  const std::vector<std::string> Adjust = _ProbeCommands(Probe, "TraceSampleAdjust");
  ASSERT_GE(Adjust.size(), 3u);
  const I32 aDelay2[] = {150, 50, 0};
  for (int i = 0; i < 3; i++) {
    const I32 aDelay[4] = {(I32)SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_0),
                           (I32)SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_1), aDelay2[i],
                           (I32)SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_3)};
    EXPECT_EQ(Adjust[i],
              CDevice::GetTraceSampleAdjustCmd(aDelay, (I32)SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH))
                  .toStdString());
  }
  // The format that stood last is the project's.
  const QString Text = _ReadFile(Path);
  const QString Load = Text.section("OnProjectLoad", 1);
  EXPECT_TRUE(Load.contains("Edit.Preference (PREF_TIMESTAMP_FORMAT, TIMESTAMP_FORMAT_INST_CNT);"))
      << Text.toStdString();
  EXPECT_TRUE(_Stop());
  QStringList Titles;
  for (const PROMPT_SEEN& Seen : Prompts.Seen)
    Titles << Seen.Title.trimmed() + (Seen.Unexpected ? " (unexpected)" : "");
  EXPECT_EQ(Prompts.Unexpected(), 0) << Titles.join(", ").toStdString();
}

// The preferences stand for windows made after the others too: a watch window added later and
// a window made on first use take the value the variable holds, though no edit announced it (a
// value the project read before the windows existed); an edit afterwards reaches them all.
TEST(Preferences, WindowsMadeLaterTakeTheStandingValues) {
  T::Shown();
  CPromptAnswerer Prompts;
  const bool GlobalsPending = T::Globals() == nullptr;
  SYSVAR_SetInt(PREF_RESIZE_COL_ON_EXPAND, 1);
  const qsizetype Before = T::Watches().size();
  for (int i = 0; i < 8 && T::Watches().size() == Before; i++)
    ASSERT_EQ(_Run("Window.Show", {"Watched Data"}), QString());
  ASSERT_GT(T::Watches().size(), Before);
  QList<CWindow*> aLate = {T::Watches().last()};
  if (GlobalsPending) aLate << T::MakeGlobals();
  for (CWindow* pWindow : aLate) {
    ASSERT_NE(pWindow, nullptr);
    SCOPED_TRACE(pWindow->GetName().toStdString());
    EXPECT_TRUE(pWindow->TestFlag(WF_RESIZE_COL_ON_EXPAND));
  }
  EXPECT_EQ(_Run("Edit.Preference", {"PREF_RESIZE_COL_ON_EXPAND", "0"}), QString());
  for (CWindow* pWindow : aLate)
    EXPECT_FALSE(pWindow->TestFlag(WF_RESIZE_COL_ON_EXPAND)) << pWindow->GetName().toStdString();
  T::Main()->HideDebugWindow(aLate.first(), false);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A probe library before 6.14b cannot set the trace port width: the width goes back to its
// default and the console names the version needed; 6.14b keeps the width.
TEST(TraceConfig, PortWidthNeedsProbeLibrary614b) {
  _CreateProject(
      {"Project.SetDevice (\"SIM-M4-1M\");", QString("File.Open (\"%1\");").arg(_sM4Elf)});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CPromptAnswerer Prompts;
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsConnected(); }, 30000));
  static int s_Version = 0;
  static PROBE_API s_Api = *PROBE_GetLibraryAPI();
  s_Api.YELKINARM_GetDLLVersion = [] { return s_Version; };
  PROBE_SetAPI(&s_Api);
  const QString Refusal = "Configuration of the trace port width is not supported by this "
                          "version of the Yelkin library. Please update to version 6.14b or later.";
  const struct {
    int Version;
    const char* sShown; // GetYelkinLibVersionStr
    const char* sWidth;
    I64 Width;    // afterwards
    bool Refused; // the console shows the refusal once more
  } aRows[] = {
      {61401, "6.14a", "2", SYSVAR_GetDefault(VAR_TRACE_PORT_WIDTH), true},
      {61402, "6.14b", "2", 2, false},
      {61402, "6.14b", "1", 1, false},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sShown);
    s_Version = Row.Version;
    _Device()->UpdateYelkinLibVersion();
    EXPECT_EQ(_Device()->GetYelkinLibVersionStr(), Row.sShown);
    const int Before = (int)T::Console()->GetText().count(Refusal);
    EXPECT_EQ(_Run("Edit.SysVar", {"VAR_TRACE_PORT_WIDTH", Row.sWidth}), QString());
    EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH), Row.Width);
    if (Row.Refused) {
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return T::Console()->GetText().count(Refusal) == Before + 1; }, 20000))
          << T::Console()->GetText().toStdString();
    } else {
      EXPECT_EQ(T::Console()->GetText().count(Refusal), Before);
    }
  }
  PROBE_SetAPI(nullptr);
  _Device()->UpdateYelkinLibVersion();
  EXPECT_EQ(_Run("Edit.SysVar", {"VAR_TRACE_PORT_WIDTH", "4"}), QString());
  EXPECT_TRUE(_Stop());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The break-at symbol: an empty one is no error and no address; an unknown one is the result of
// the Edit.SysVar call that set it; a changed one moves VAR_BREAK_AT_THIS_PC to nm's address
// without a program reopen.
TEST(ProjectSettings, BreakAtSymbolFollowsItsText) {
  _CreateProject(
      {"Project.SetDevice (\"SIM-M3-256K\");", QString("File.Open (\"%1\");").arg(_sM3Elf)});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Nm = _Tool("arm-none-eabi-nm", {_sM3Elf});
  const QRegularExpressionMatch Fib = QRegularExpression("([0-9a-f]+) T fib\\b").match(Nm);
  ASSERT_TRUE(Fib.hasMatch()) << Nm.toStdString();
  const struct {
    const char* sText;
    const char* sResult; // Edit.SysVar's result
    U64 Pc;              // VAR_BREAK_AT_THIS_PC afterwards
  } aRows[] = {
      {"", "", ~0ull},
      {"no_such_symbol", "Unknown symbol", ~0ull},
      {"fib", "", Fib.captured(1).toULongLong(nullptr, 16) & ~1ull},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sText);
    EXPECT_EQ(_Run("Edit.SysVar", {"VAR_BREAK_AT_THIS_SYMBOL", Row.sText}), Row.sResult);
    EXPECT_EQ((U64)SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC), Row.Pc);
    EXPECT_EQ(_Value("Edit.SysVar"), Row.sResult[0] ? -1 : 0);
  }
  EXPECT_EQ(_Run("Edit.SysVar", {"VAR_BREAK_AT_THIS_SYMBOL", "main"}), "");
  // The startup completion point the same way, with its own text.
  const struct {
    const char* sText;
    QString Result;
    U64 Pc; // VAR_STARTUP_COMPLETION_PC afterwards
  } aPoints[] = {
      {"", "", ~0ull},
      {"no_such_symbol",
       "Invalid startup completion point \"no_such_symbol\": symbol address could not be "
       "determined",
       ~0ull},
      {"fib", "", Fib.captured(1).toULongLong(nullptr, 16) & ~1ull},
  };
  for (const auto& Row : aPoints) {
    SCOPED_TRACE(Row.sText);
    EXPECT_EQ(_Run("Edit.SysVar", {"VAR_STARTUP_COMPLETION_POINT", Row.sText}), Row.Result);
    EXPECT_EQ((U64)SYSVAR_GetInt(VAR_STARTUP_COMPLETION_PC), Row.Pc);
  }
  EXPECT_EQ(_Run("Edit.SysVar", {"VAR_STARTUP_COMPLETION_POINT", "main"}), "");
}

// The Help menu's documents open as local files from the installation's Doc folder; a
// missing one is named in the result and still asked of the desktop.
TEST(HelpDocuments, OpenFromTheDocFolderOrSayWhichIsMissing) {
  T::Shown();
  QTemporaryDir Install;
  ASSERT_TRUE(QDir(Install.path()).mkpath("Doc"));
  const QString Doc = Install.filePath("Doc");
  const QString Source = QStringLiteral(FIRMWARE_SIM_DIR "/../../../../app/doc/");
  ASSERT_TRUE(QFile::copy(Source + "TavioUserGuide.html", Doc + "/TavioUserGuide.html"));
  APP_SetInstallDir(Install.path());
  CUrlRecorder Viewer;
  QDesktopServices::setUrlHandler("file", &Viewer, "Open");
  const struct {
    const char* sAction; // the Help menu's entry
    const char* sCommand;
    const char* sFile;
    const char* sResult;
  } aRows[] = {
      {"actionHelpManual", "Help.UserGuide", "TavioUserGuide.html", ""},
      {"actionHelpReleaseNotes", "Help.ReleaseNotes", "ReleaseTavio.html",
       "file not found: ReleaseTavio.html"},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCommand);
    const int Id = ACTION_FindByCommandName(Row.sCommand);
    EXPECT_EQ(_Run(Row.sCommand), Row.sResult);
    ASSERT_FALSE(Viewer.Urls.isEmpty());
    EXPECT_TRUE(Viewer.Urls.last().isLocalFile());
    EXPECT_EQ(QFileInfo(Viewer.Urls.last().toLocalFile()).absoluteFilePath(),
              QFileInfo(Doc + "/" + Row.sFile).absoluteFilePath());
    // The menu entry reaches the same body.
    const qsizetype Before = Viewer.Urls.size();
    QAction* pAction = T::Main()->findChild<QAction*>(Row.sAction);
    ASSERT_NE(pAction, nullptr);
    ACTION_SetEnabled(Id, true);
    pAction->setEnabled(true);
    pAction->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Viewer.Urls.size() == Before + 1; }, 20000));
  }
  EXPECT_EQ(_Run("Help.UserGuide", {"extra"}), "Wrong parameter count");
  QDesktopServices::unsetUrlHandler("file");
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
}

// The breakpoint type by display text, constant name or number; the console log follows the
// console's lines into a file and stops with an empty path; the thin Edit.SysVar commands.
// Project.SetDevice without a name, typed into the console: the device selection opens as the
// active modal dialog; the device chosen there becomes the configured one, Cancel keeps it.
TEST(ProjectSettings, SetDeviceWithoutANameOpensTheSelection) {
  _CreateProject({"Project.SetDevice (\"SIM-M0-64K\");"});
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QString::fromUtf8(_Config().acDeviceName) == "SIM-M0-64K"; }, 20000));
  CPromptAnswerer Prompts;
  // Chooses a device by a click on its row and OK, or cancels.
  auto Choose = [](const QString& Device, const char* sButton) {
    PROMPT_ANSWER Answer;
    Answer.Action = [Device, sButton](QDialog* pDialog) {
      EXPECT_EQ(QApplication::activeModalWidget(), pDialog);
      EXPECT_STREQ(pDialog->metaObject()->className(), "CDeviceSelectionDialog");
      auto* pTable = pDialog->findChild<QTableView*>(QStringLiteral("tableView"));
      const QAbstractItemModel* pModel = pTable->model();
      for (int r = 0; r < pModel->rowCount(); r++) {
        if (pModel->index(r, 1).data().toString() != Device) continue;
        const QRect Cell = pTable->visualRect(pModel->index(r, 1));
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, Cell.center());
      }
      QTest::mousePress(pDialog->findChild<QPushButton*>(QString::fromLatin1(sButton)),
                        Qt::LeftButton);
      if (pDialog->isVisible()) pDialog->done(-5);
    };
    return Answer;
  };
  Prompts.Push(Choose(QStringLiteral("SIM-M4-1M"), "buttonOk"));
  EXPECT_EQ(CMDECHO_ExecuteCommand(QStringLiteral("Project.SetDevice()")), 1);
  EXPECT_EQ(Prompts.Pending(), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QString::fromUtf8(_Config().acDeviceName) == "SIM-M4-1M"; }, 20000))
      << _Config().acDeviceName;
  Prompts.Push(Choose(QStringLiteral("SIM-M3-256K"), "buttonCancel"));
  EXPECT_EQ(CMDECHO_ExecuteCommand(QStringLiteral("Project.SetDevice (\"\")")), 1);
  EXPECT_EQ(Prompts.Pending(), 0);
  EXPECT_EQ(QString::fromUtf8(_Config().acDeviceName), QStringLiteral("SIM-M4-1M"));
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// Tools.Preferences, typed into the console: the reset preference set on the Application page
// forgets the stored "do not show again" answers; without it they stay. An argument is a
// wrong parameter count.
TEST(ProjectSettings, PreferencesResetForgetsStoredAnswers) {
  T::Shown();
  const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("MessageTimeouts")};
  const QString Key = QStringLiteral("TestQuestion");
  CPromptAnswerer Prompts;
  // Closes the dialog, first picking "yes" for the reset preference when asked to.
  auto Close = [](bool Reset) {
    PROMPT_ANSWER Answer;
    Answer.Action = [Reset](QDialog* pDialog) {
      EXPECT_EQ(QApplication::activeModalWidget(), pDialog);
      auto* pPrefs = qobject_cast<CPreferencesDialog*>(pDialog);
      ASSERT_NE(pPrefs, nullptr);
      if (Reset) {
        pPrefs->SelectPage(1);
        auto* pEditor = pDialog->findChild<CSysVarsEditor*>("variableBoxGeneralCallstack");
        ASSERT_NE(pEditor, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pEditor->isVisible(); }, 5000));
        const int Row = (int)pEditor->GetSysVars().indexOf(PREF_RESET_DIALOG_DNSA);
        const QRect Cell = pEditor->visualItemRect(pEditor->item(Row, 1));
        QTest::mouseClick(pEditor->viewport(), Qt::LeftButton, {}, Cell.center());
        QAbstractItemView* pView = pEditor->GetDropDown()->view();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pView->isVisible(); }, 5000));
        const int i = pEditor->GetDropDown()->findText(QStringLiteral("yes"));
        // Chosen with the keyboard: the list ignores a click that follows its opening too soon.
        pView->setCurrentIndex(pView->model()->index(i, 0));
        QTest::keyClick(pView, Qt::Key_Return);
        EXPECT_EQ(SYSVAR_GetInt(PREF_RESET_DIALOG_DNSA), 1);
      }
      QTest::mouseClick(CDialog::GetButtonBox(pDialog)->buttons().first(), Qt::LeftButton);
      if (pDialog->isVisible()) pDialog->reject();
    };
    return Answer;
  };
  AppSettings::SetValue(Group, Key, 5);
  Prompts.Push(Close(false));
  EXPECT_EQ(CMDECHO_ExecuteCommand(QStringLiteral("Tools.Preferences()")), 1);
  EXPECT_EQ(Prompts.Pending(), 0);
  EXPECT_TRUE(AppSettings::Contains(Group, Key));
  Prompts.Push(Close(true));
  EXPECT_EQ(CMDECHO_ExecuteCommand(QStringLiteral("Tools.Preferences()")), 1);
  EXPECT_EQ(Prompts.Pending(), 0);
  EXPECT_FALSE(AppSettings::Contains(Group, Key));
  // An argument is refused before the dialog opens (before the mend the dialog ran).
  const qsizetype Seen = Prompts.Seen.size();
  EXPECT_EQ(_Run("Tools.Preferences", {"1"}), "Wrong parameter count");
  EXPECT_EQ(Prompts.Seen.size(), Seen);
  EXPECT_EQ(Prompts.Unexpected(), 0);
  SYSVAR_SetInt(PREF_RESET_DIALOG_DNSA, 0);
}

// The reset preference brings the symbol windows' large-array question back when set to yes;
// set to no it resets nothing (before the mend either value did, in the terminal's
// file-operation permissions too).
TEST(ProjectSettings, PreferencesResetAsksAboutLargeArraysAgain) {
  T::Shown();
  ASSERT_EQ(_Run("Edit.Preference", {"PREF_ASK_MAX_SYM_MEMBERS", "0"}), "");
  ASSERT_EQ(_Run("Edit.Preference", {"PREF_RESET_DIALOG_DNSA", "no"}), "");
  EXPECT_EQ(SYSVAR_GetInt(PREF_ASK_MAX_SYM_MEMBERS), 0);
  ASSERT_EQ(_Run("Edit.Preference", {"PREF_RESET_DIALOG_DNSA", "yes"}), "");
  EXPECT_EQ(SYSVAR_GetInt(PREF_ASK_MAX_SYM_MEMBERS), 1);
  SYSVAR_SetInt(PREF_RESET_DIALOG_DNSA, 0);
}

TEST(ProjectSettings, BreakpointTypeConsoleLogAndSysVars) {
  _CreateProject(
      {"Project.SetBPType (BP_TYPE_SOFT);", QString("File.Open (\"%1\");").arg(_sM3Elf)});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000))
      << PROJSCRIPT_GetErrorText().toStdString();
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAKPOINT_TYPE), 2);
  EXPECT_EQ(_Run("Project.SetBPType", {"Hardware"}), QString());
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAKPOINT_TYPE), 1);
  // The next breakpoint asks for the hardware.
  const QRegularExpressionMatch Main = QRegularExpression("^\\s*\\d+:\\s+([0-9a-f]+)\\s.*\\smain$",
                                                          QRegularExpression::MultilineOption)
                                           .match(_Tool("readelf", {"-sW", _sM3Elf}));
  ASSERT_TRUE(Main.hasMatch());
  const U64 MainAddr = Main.captured(1).toULongLong(nullptr, 16) & ~1ULL;
  EXPECT_EQ(_Run("Break.Set", {QString("0x%1").arg(MainAddr, 0, 16)}), QString());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const CBreakpoint b = CBreakpointWindow::GetInstance()->GetBPByAddr(MainAddr);
        return b.State == BP_STATE_ON && b.PermittedImpl == BP_TYPE_HARD;
      },
      20000));
  EXPECT_EQ(_Run("Break.ClearAll"), QString());
  EXPECT_EQ(_Run("Project.SetBPType", {"0"}), QString());
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAKPOINT_TYPE), 0);
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("console.log");
  EXPECT_EQ(CMDECHO_ExecuteCommand("Project.SetConsoleLogFile(\"" + Log + "\")"), 1);
  LOG_Info("first line for the console log");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return _ReadFile(Log).contains("first line for the console log", Qt::CaseInsensitive);
      },
      20000))
      << T::Console()->GetText().right(400).toStdString() << "|" << _ReadFile(Log).toStdString();
  EXPECT_EQ(CMDECHO_ExecuteCommand("Project.SetConsoleLogFile(\"\")"), 1);
  LOG_Info("second line after the log closed");
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        return T::Console()->GetText().contains("second line after the log closed",
                                                Qt::CaseInsensitive);
      },
      20000));
  EXPECT_FALSE(_ReadFile(Log).contains("second line", Qt::CaseInsensitive));
  EXPECT_EQ(_Run("Project.SetMemZoneRunning", {"AHB-AP"}), QString());
  EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), QByteArray("AHB-AP"));
  EXPECT_EQ(_Run("Project.ConfigDisassembly", {"0x12"}), QString());
  EXPECT_EQ(SYSVAR_GetInt(VAR_DASM_FLAGS), 0x12);
  EXPECT_EQ(_Run("Project.SetMemZoneRunning", {"Default"}), QString());
}

namespace {

bool g_FailLoads = false; // the test engine loads nothing

// A script engine whose scripts do nothing; scripts whose name holds "broken" do not load.
CJavaScript* _TestEngine(const QString& FilePath, int Type, QString* pError) {
  if (FilePath.contains("broken") || g_FailLoads) {
    *pError = QStringLiteral("syntax error");
    return nullptr;
  }
  return new CJavaScript(Type, FilePath);
}

QString _WriteScript(const QTemporaryDir& Dir, const char* sName) {
  QFile File(Dir.filePath(sName));
  if (File.open(QIODevice::WriteOnly)) File.write("function init() {}\n");
  return File.fileName();
}

int _ScriptType(const QString& Path) {
  const CJavaScript* p = CJavaScriptManager::GetInstance()->GetScript(Path);
  return p != nullptr ? p->GetType() : JS_TYPE_UNKNOWN;
}

} // namespace

// Plug-in scripts with a test engine: a disassembly script replaces the loaded one; a SmartView
// script loads, reloads for the same path, and is refused for a path of another kind's script.
TEST(PluginConfig, DisassemblyAndSmartViewScripts) {
  _CreateProject({});
  MSG_InitCatalogue(); // the log lines are catalogue texts, formatted once as at start
  QTemporaryDir Dir;
  CJavaScriptManager::SetEngine(&_TestEngine);
  const QString Dasm1 = _WriteScript(Dir, "dasm1.js"), Dasm2 = _WriteScript(Dir, "dasm2.js");
  const QString View = _WriteScript(Dir, "view.js"), Broken = _WriteScript(Dir, "broken.js");
  const struct {
    const char* sCommand;
    QString Path;
    QStringList Logged; // the log lines the command writes
  } aRows[] = {
      {"Project.SetDisassemblyPlugin", Dasm1, {"Disassembly support plugin loaded: "}},
      {"Project.SetDisassemblyPlugin", Dasm2, {"Disassembly support plugin loaded: "}},
      {"Project.SetSmartViewPlugin", View, {"SmartView plugin loaded: "}},
      {"Project.SetSmartViewPlugin", View, {"SmartView plugin reloaded: "}},
      {"Project.SetSmartViewPlugin",
       Dasm2,
       {"Script already loaded for different purpose: ", "SmartView plugin not loaded"}},
      {"Project.SetSmartViewPlugin", Broken, {"SmartView plugin not loaded"}},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Path).toStdString());
    const auto Count = [&](const QString& Line) {
      return T::Console()->GetText().count(Line, Qt::CaseInsensitive);
    };
    QList<int> Before;
    for (const QString& Line : Row.Logged)
      Before << Count(Line);
    EXPECT_EQ(_Run(Row.sCommand, {Row.Path}), QString());
    for (int i = 0; i < Row.Logged.size(); i++) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return Count(Row.Logged[i]) == Before[i] + 1; }, 20000))
          << Row.Logged[i].toStdString() << "\n"
          << T::Console()->GetText().right(600).toStdString();
    }
  }
  EXPECT_EQ(_ScriptType(Dasm1), JS_TYPE_UNKNOWN);
  EXPECT_EQ(_ScriptType(Dasm2), JS_TYPE_DASM);
  EXPECT_EQ(_ScriptType(View), JS_TYPE_SMART_VIEW);
  EXPECT_EQ(_ScriptType(Broken), JS_TYPE_UNKNOWN);
  CJavaScriptManager::GetInstance()->UnloadAll();
  CJavaScriptManager::SetEngine(nullptr);
}

// The SmartView windows are told of a reload: attached again when the script loads, detached
// when it does not; a first load tells them nothing of the kind.
TEST(PluginConfig, SmartViewWindowsFollowAReload) {
  _CreateProject({});
  MSG_InitCatalogue();
  QTemporaryDir Dir;
  CJavaScriptManager::SetEngine(&_TestEngine);
  RECORDER_IN_PLACE Rec;
  const QString View = _WriteScript(Dir, "view.js");
  const struct {
    bool Fail;           // the engine refuses the load
    const char* sLogged; // the log line of the command
    QStringList Calls;   // the calls the window saw, all along
    int Type;            // the script's type afterwards
  } aRows[] = {
      {false, "SmartView plugin loaded: ", {}, JS_TYPE_SMART_VIEW},
      {false, "SmartView plugin reloaded: ", {"AttachPlugin " + View}, JS_TYPE_SMART_VIEW},
      {true,
       "SmartView plugin not reloaded but unloaded: ",
       {"AttachPlugin " + View, "DetachPlugin " + View},
       JS_TYPE_UNKNOWN},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sLogged);
    g_FailLoads = Row.Fail;
    const auto Count = [&] {
      return T::Console()->GetText().count(QString(Row.sLogged), Qt::CaseInsensitive);
    };
    const int Before = Count();
    EXPECT_EQ(_Run("Project.SetSmartViewPlugin", {View}), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count() == Before + 1; }, 20000))
        << T::Console()->GetText().right(600).toStdString();
    EXPECT_EQ(Rec.Window.Calls, Row.Calls);
    EXPECT_EQ(_ScriptType(View), Row.Type);
  }
  g_FailLoads = false;
  CJavaScriptManager::GetInstance()->UnloadAll();
  CJavaScriptManager::SetEngine(nullptr);
}

// The core support plug-in's path: recorded without a device; with the same path and the
// plug-in running nothing happens.
TEST(PluginConfig, CorePluginPathIsRecordedUntilADeviceIsChosen) {
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  const QString Plugin = QStringLiteral(TEST_INSTALL_DIR "/Plugins/Core/CorePluginARM.so");
  _CreateProject({});
  ASSERT_EQ(_Config().DeviceIndex, -1);
  EXPECT_EQ(_Run("Project.SetCorePlugin", {Plugin}), QString());
  EXPECT_EQ(CProject::GetInstance()->GetCorePluginFile(), Plugin);
  _CreateProject({"Project.SetDevice (\"SIM-M4-1M\");"});
  ASSERT_TRUE(QTest::qWaitFor([] { return Core::IsInitialized(); }, 20000));
  CProject::GetInstance()->SetCorePluginFile(Plugin);
  QSignalSpy Loaded(T::Main(), &CMainWindow::PluginLoaded);
  QSignalSpy Reconfigured(T::Main(), &CMainWindow::PluginReconfigured);
  EXPECT_EQ(_Run("Project.SetCorePlugin", {Plugin}), QString());
  EXPECT_EQ(Loaded.count() + Reconfigured.count(), 0);
}

namespace {

// The lowest physical address of the LOAD headers with a file size, by readelf -l.
U64 _ReadelfBaseAddr(const QString& Elf) {
  const QString Out = _Tool("readelf", {"-lW", Elf});
  const QRegularExpression Load(
      "^\\s*LOAD\\s+0x[0-9a-f]+\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)",
      QRegularExpression::MultilineOption);
  U64 Base = ~0ULL;
  for (auto it = Load.globalMatch(Out); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(2).toULongLong(nullptr, 16) != 0)
      Base = std::min<U64>(Base, m.captured(1).toULongLong(nullptr, 16));
  }
  return Base;
}

U64 _ReadelfEntry(const QString& Elf) {
  const QRegularExpressionMatch m = QRegularExpression("Entry point address:\\s+0x([0-9a-f]+)")
                                        .match(_Tool("readelf", {"-h", Elf}));
  return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : ~0ULL;
}

// The allocated sections' names by readelf -S, in the section table's order.
QStringList _ReadelfAllocSections(const QString& Elf) {
  const QRegularExpression Row("^\\s*\\[\\s*\\d+\\]\\s+(\\S+)\\s+\\S+\\s+[0-9a-f]+\\s+[0-9a-f]+\\s+"
                               "[0-9a-f]+\\s+[0-9a-f]+\\s+(\\S*A\\S*)\\s",
                               QRegularExpression::MultilineOption);
  QStringList Names;
  for (auto it = Row.globalMatch(_Tool("readelf", {"-SW", Elf})); it.hasNext();)
    Names << it.next().captured(1);
  return Names;
}

} // namespace

// The Elf commands against readelf: base address, entry point (and after a relocation of every
// symbol), the section table printed by name; expressions evaluated without a target.
TEST(ElfCommands, AnswersMatchReadelf) {
  _CreateProject(
      {"Project.SetDevice (\"SIM-M3-256K\");", QString("File.Open (\"%1\");").arg(_sM3Elf)});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  EXPECT_EQ(_Run("Elf.GetBaseAddr"), QString());
  EXPECT_EQ((U64)_Value("Elf.GetBaseAddr"), _ReadelfBaseAddr(_sM3Elf));
  const U64 Entry = _ReadelfEntry(_sM3Elf) & ~1ULL;
  EXPECT_EQ(_Run("Elf.GetEntryPointPC"), QString());
  EXPECT_EQ((U64)_Value("Elf.GetEntryPointPC"), Entry);
  EXPECT_EQ(CMDECHO_ExecuteCommand("Project.RelocateSymbols(\"*\", 0x1000)"), 1);
  EXPECT_EQ(_Run("Elf.GetEntryPointPC"), QString());
  EXPECT_EQ((U64)_Value("Elf.GetEntryPointPC"), Entry + 0x1000);
  // A range that names nothing is added all the same, without a message.
  EXPECT_EQ(_Run("Project.RelocateSymbols", {"no_such_symbol", "-0x10"}), QString());
  EXPECT_EQ(_Run("Project.RelocateSymbols", {"0x30000000-0x30000100", "16"}), QString());
  EXPECT_EQ(ELFP_GetNumSymRelocs(), 3u);
  EXPECT_EQ(_Run("Elf.GetEntryPointPC"), QString());
  EXPECT_EQ((U64)_Value("Elf.GetEntryPointPC"), Entry + 0x1000);
  {
    QMutexLocker Lock(&ELF_Mutex());
    ELFP_ClearRelocations();
  }
  // The section table sorted by name without regard to case ("0x0" as 0), else in file order.
  QStringList Names = _ReadelfAllocSections(_sM3Elf);
  ASSERT_GE(Names.size(), 3);
  QStringList Sorted = Names;
  std::stable_sort(Sorted.begin(), Sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  for (const auto& Order : {std::make_pair("0x0", Sorted), std::make_pair("1", Names)}) {
    SCOPED_TRACE(Order.first);
    const int Start = T::Console()->GetText().size();
    EXPECT_EQ(_Run("Elf.PrintSectionInfo", {Order.first}), QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return T::Console()->GetText().mid(Start).contains("Total:"); }, 20000));
    const QString Text = T::Console()->GetText().mid(Start);
    QStringList Printed;
    for (const QString& Line : Text.split('\n')) {
      const QString Name = Line.section(' ', 0, 0, QString::SectionSkipEmpty);
      if (Order.second.contains(Name)) Printed << Name;
    }
    EXPECT_EQ(Printed, Order.second);
  }
  // Expressions without a target: constants evaluate, a syntax error does not parse.
  EXPECT_EQ(_Run("Elf.GetExprValue", {"3 * 7 + 1"}), QString());
  EXPECT_EQ(_Value("Elf.GetExprValue"), 22);
  EXPECT_EQ(_Run("Elf.GetExprValue", {"sizeof(int)"}), QString());
  EXPECT_EQ(_Value("Elf.GetExprValue"), 4);
  EXPECT_EQ(_Run("Elf.GetExprValue", {"3 * * )"}), "Error parsing expression");
  // It parses, but nothing can be read without a target.
  const QString NoTarget = _Run("Elf.GetExprValue", {"*(int*)0x20000000"});
  EXPECT_TRUE(NoTarget.startsWith("Error evaluating expression. ")) << NoTarget.toStdString();
  EXPECT_GT(NoTarget.size(), 29);
}

// At main on the simulated board, expressions over the program's globals equal gdb's print on
// QEMU at the same line; a float gives its bits while the log file's report shows the double.
TEST(ElfCommands, ExpressionValuesEqualGdbAtMain) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("basic_m3_O0.elf");
  const QStringList Exprs = {"g_int", "g_word.u", "g_array[2] * 3 + g_fib_n", "g_short",
                             "g_table[7]"};
  QStringList Commands;
  for (const QString& Expr : Exprs)
    Commands << "print " + Expr;
  Commands << "print/x *(unsigned*)&g_float";
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, "main", Commands, &Replies, &Why)) << Why.toStdString();
  ASSERT_EQ(Replies.size(), Commands.size());
  _CreateProject({"Project.SetDevice (\"SIM-M3-256K\");", "File.Open (\"" + Elf + "\");"});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CPromptAnswerer Prompts;
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return AtSymbol.count() >= 1 && _Device()->IsHalted(); }, 30000));
  for (int i = 0; i < Exprs.size(); i++) {
    SCOPED_TRACE(Exprs[i].toStdString());
    EXPECT_EQ(_Run("Elf.GetExprValue", {Exprs[i]}), QString());
    EXPECT_EQ(QString::number(_Value("Elf.GetExprValue")), ORACLE_PrintValue(Replies[i].Output));
  }
  QTemporaryDir Dir;
  const QString AppLog = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(AppLog));
  EXPECT_EQ(_Run("Elf.GetExprValue", {"g_float"}), QString());
  EXPECT_EQ("0x" + QString::number(_Value("Elf.GetExprValue"), 16),
            ORACLE_PrintValue(Replies.last().Output));
  const QStringList Lines = TEST_AppLogLines(AppLog);
  // The log writes each line with a capital first letter.
  const QRegularExpression::PatternOption NoCase = QRegularExpression::CaseInsensitiveOption;
  EXPECT_EQ(Lines.filter(QRegularExpression("value as double: 1\\.5$", NoCase)).size(), 1)
      << Lines.join('\n').toStdString();
  EXPECT_EQ(Lines.filter(QRegularExpression("value as hex int: 3fc00000$", NoCase)).size(), 1);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  EXPECT_TRUE(_Stop());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The path commands of a project: a substitute for the folder the firmware was built in finds
// its sources among the fixtures; the second alias of a path replaces the first, and an alias
// to a copy in another folder finds the copy.
TEST(PathConfig, SubstitutesAndAliasesResolveSources) {
  QTemporaryDir Dir;
  const QString Copy = Dir.filePath("basic_copy.c");
  ASSERT_TRUE(QFile::copy(FIRMWARE_SIM_DIR "/basic.c", Copy));
  _CreateProject({"Project.AddPathSubstitute (\"/firmware\", \"" FIRMWARE_SIM_DIR "/\");",
                  "Project.AddFileAlias (\"/elsewhere/old/basic.c\", \"/nowhere/basic.c\");",
                  "Project.AddFileAlias (\"/elsewhere/old/basic.c\", \"" + Copy + "\");",
                  QString("File.Open (\"%1\");").arg(FIRMWARE_SIM_DIR "/blocks_m3_O0.elf")});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CFileFinder* pFinder = CFileFinder::GetInstance();
  EXPECT_EQ(pFinder->GetAliases().value("/elsewhere/old/basic.c"), Copy);
  const struct {
    const char* sAsked;
    QString Found;
  } aRows[] = {
      {"/firmware/blocks.c", QFileInfo(FIRMWARE_SIM_DIR "/blocks.c").canonicalFilePath()},
      {"/elsewhere/old/basic.c", QFileInfo(Copy).canonicalFilePath()},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sAsked);
    EXPECT_EQ(QFileInfo(pFinder->FindFile(Row.sAsked, false)).canonicalFilePath(), Row.Found);
  }
  // The source window's document of main's location is the fixture's blocks.c.
  const QRegularExpressionMatch Main =
      QRegularExpression("^\\s*\\d+:\\s+([0-9a-f]+)\\s.*\\smain$",
                         QRegularExpression::MultilineOption)
          .match(_Tool("readelf", {"-sW", FIRMWARE_SIM_DIR "/blocks_m3_O0.elf"}));
  ASSERT_TRUE(Main.hasMatch());
  const CSrcLoc Loc = ELF_GetSrcLoc(Main.captured(1).toULongLong(nullptr, 16) & ~1ULL);
  ASSERT_TRUE(Loc.IsValid());
  EXPECT_EQ(Loc.GetFilePath(), "/firmware/blocks.c");
  EXPECT_EQ(Loc.GetDocument(true), _ReadFile(FIRMWARE_SIM_DIR "/blocks.c"));
  // A relative root path becomes the first folder it resolves to; one that names nothing stays.
  ASSERT_TRUE(QDir(Dir.path()).mkpath("sub/src"));
  EXPECT_EQ(_Run("Project.AddRootPath", {Dir.path()}), QString());
  EXPECT_EQ(_Run("Project.AddRootPath", {"sub/src"}), QString());
  EXPECT_EQ(pFinder->GetRootPaths().last(), QDir::cleanPath(Dir.path() + "/sub/src"));
  EXPECT_EQ(_Run("Project.AddRootPath", {"no/such/folder"}), QString());
  EXPECT_EQ(pFinder->GetRootPaths().last(), "no/such/folder");
}

// The file finder changed by other means than a path command: the main window's named slot
// resolves the sources again, and the source window shows the document that was missing from
// the folder it resolves to now. The program is a copy away from its sources.
TEST(PathConfig, ResolutionSlotShowsTheDocumentsThatResolveNow) {
  QTemporaryDir Dir;
  const QString Elf = Dir.filePath("blocks_m3_O0.elf");
  ASSERT_TRUE(QFile::copy(FIRMWARE_SIM_DIR "/blocks_m3_O0.elf", Elf));
  _CreateProject({QString("File.Open (\"%1\");").arg(Elf)});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CPromptAnswerer Prompts;
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  ASSERT_NE(pSource, nullptr);
  const QString Missing = "/firmware/blocks.c";
  const QString Text = _ReadFile(FIRMWARE_SIM_DIR "/blocks.c");
  ASSERT_TRUE(Text.contains("scan"));
  ASSERT_FALSE(QFileInfo::exists(CFileFinder::GetInstance()->FindFile(Missing, false)));
  pSource->Open(Missing);
  EXPECT_FALSE(pSource->GetDocText(Missing).contains("scan"));
  CFileFinder::GetInstance()->AddPathSubstitute("/firmware", FIRMWARE_SIM_DIR "/");
  EXPECT_FALSE(pSource->GetDocText(Missing).contains("scan")) << "nothing told the windows";
  ASSERT_TRUE(QMetaObject::invokeMethod(T::Main(), "OnFilePathResolutionSettingsChanged"));
  EXPECT_EQ(pSource->GetDocText(Missing), Text);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

#include "CMainWindow_config_test.moc"
