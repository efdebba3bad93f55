// The real program, started offscreen with settings and data folders of its own: its options,
// its exit code, its crash report and repeated starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace {

// One run of the program.
struct RUN {
  int ExitCode = -1;    // when it exited normally
  bool Crashed = false; // ended by a signal
  QString Stdout;       // what it printed
  QString Stderr;       // what it reported
  qint64 Pid = 0;       // its process id
};

class CTavio {
public:
  CTavio() { Env.insert("QT_QPA_PLATFORM", "offscreen"); }

  // A fresh home with its own settings store and data folder, and a working folder.
  void SetUp() {
    Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    Env.insert("HOME", Home.path());
    Env.insert("XDG_CONFIG_HOME", Home.filePath("config"));
    Env.insert("XDG_DATA_HOME", Home.filePath("data"));
    QDir().mkpath(WorkDir());
  }
  QString WorkDir() const { return Home.filePath("work"); }
  QString DataDir() const { return Home.filePath("data") + "/Korvan/Tavio"; }

  void Start(QProcess& Process, const QStringList& Args) {
    Process.setProcessEnvironment(Env);
    Process.setWorkingDirectory(WorkDir());
    Process.start(TAVIO_APP_PATH, Args);
  }

  // Without QuitWhenReady the program runs until its window closes.
  RUN Run(const QStringList& Args, bool QuitWhenReady = true) {
    if (QuitWhenReady)
      Env.insert("TAVIO_QUIT_WHEN_READY", "1");
    else
      Env.remove("TAVIO_QUIT_WHEN_READY");
    QProcess Process;
    Start(Process, Args);
    RUN Result;
    EXPECT_TRUE(Process.waitForFinished(120000));
    Result.Pid = Process.processId();
    Result.Crashed = Process.exitStatus() == QProcess::CrashExit;
    Result.ExitCode = Process.exitCode();
    Result.Stdout = QString::fromLocal8Bit(Process.readAllStandardOutput());
    Result.Stderr = QString::fromLocal8Bit(Process.readAllStandardError());
    return Result;
  }

  QTemporaryDir Home;
  QProcessEnvironment Env;
};

// Whether the process handles the signal (its caught-signals mask in /proc).
bool _CatchesSignal(qint64 Pid, int Signal) {
  QFile Status(QString("/proc/%1/status").arg(Pid));
  if (!Status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& Line : Status.readAll().split('\n')) {
    if (!Line.startsWith("SigCgt:")) continue;
    const quint64 Mask = Line.mid(7).trimmed().toULongLong(nullptr, 16);
    return (Mask >> (Signal - 1)) & 1;
  }
  return false;
}

// Polls the condition every 10 ms for up to 60 s.
template <typename Pred> bool _WaitFor(Pred Condition) {
  for (int i = 0; i < 6000; i++) {
    if (Condition()) return true;
    QThread::msleep(10);
  }
  return false;
}

void _ExpectClean(const RUN& Run) {
  EXPECT_FALSE(Run.Crashed) << Run.Stderr.toStdString();
  EXPECT_FALSE(Run.Stderr.contains("AddressSanitizer")) << Run.Stderr.toStdString();
  EXPECT_FALSE(Run.Stderr.contains("runtime error")) << Run.Stderr.toStdString();
}

} // namespace

TEST(TavioBinary, WithoutOptionsStartsAndQuitsWritingNoLogFile) {
  CTavio Tavio;
  Tavio.SetUp();
  const RUN Run = Tavio.Run({});
  _ExpectClean(Run);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  EXPECT_TRUE(QDir(Tavio.WorkDir()).isEmpty());
  // The data folder exists (the crash reporter made it) and holds no report.
  EXPECT_TRUE(QDir(Tavio.DataDir()).exists());
  EXPECT_TRUE(QDir(Tavio.DataDir()).entryList({"crash-*"}, QDir::Files).isEmpty());
}

TEST(TavioBinary, TheEventLoopsCodeIsTheExitCode) {
  CTavio Tavio;
  Tavio.SetUp();
  Tavio.Env.insert("TAVIO_EXIT_CODE", "3");
  const RUN Run = Tavio.Run({});
  _ExpectClean(Run);
  EXPECT_EQ(Run.ExitCode, 3);
}

// With no session bus to be found, a start on an X display starts none: the D-Bus library's
// helper that would (dbus-launch, here a stand-in on PATH that records being run) never runs.
TEST(TavioBinary, StartOnAnXDisplayStartsNoSessionBus) {
  const QString XvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (XvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
  CTavio Tavio;
  Tavio.SetUp();
  QTemporaryDir Bin;
  const QString Marker = Bin.filePath("ran");
  QFile Launch(Bin.filePath("dbus-launch"));
  ASSERT_TRUE(Launch.open(QIODevice::WriteOnly));
  Launch.write(("#!/bin/sh\ntouch '" + Marker + "'\nexit 1\n").toUtf8());
  Launch.close();
  Launch.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString RuntimeDir = Tavio.Home.filePath("runtime");
  ASSERT_TRUE(QDir().mkpath(RuntimeDir));
  Tavio.Env.insert("PATH", Bin.path() + ":" + Tavio.Env.value("PATH"));
  Tavio.Env.remove("DBUS_SESSION_BUS_ADDRESS");
  Tavio.Env.insert("XDG_RUNTIME_DIR", RuntimeDir);
  Tavio.Env.insert("QT_QPA_PLATFORM", "xcb");
  Tavio.Env.insert("TAVIO_QUIT_WHEN_READY", "1");
  QProcess Process;
  Process.setProcessEnvironment(Tavio.Env);
  Process.setWorkingDirectory(Tavio.WorkDir());
  Process.start(XvfbRun, {"-a", TAVIO_APP_PATH});
  ASSERT_TRUE(Process.waitForFinished(120000));
  const QString Err = QString::fromLocal8Bit(Process.readAllStandardError());
  EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << Err.toStdString();
  EXPECT_EQ(Process.exitCode(), 0) << Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Marker));
}

TEST(TavioBinary, LogFileOptionCreatesTheNamedFileOnly) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Log = Tavio.Home.filePath("logs/app.log");
  QDir().mkpath(Tavio.Home.filePath("logs"));
  const RUN Run = Tavio.Run({"--logfile", Log});
  _ExpectClean(Run);
  EXPECT_EQ(Run.ExitCode, 0);
  QFile File(Log);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Run.Stderr.toStdString();
  const QString Text = QString::fromUtf8(File.readAll());
  EXPECT_TRUE(Text.contains("Main window created")) << Text.toStdString();
  EXPECT_EQ(QDir(Tavio.Home.filePath("logs")).entryList(QDir::Files), QStringList({"app.log"}));
}

TEST(TavioBinary, OverlongLogFilePathIsRefusedAndNoFileIsWritten) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Long = Tavio.WorkDir() + "/" + QString(2100, 'x').replace(200, 1, "/") + ".log";
  const RUN Run = Tavio.Run({"--logfile", Long});
  _ExpectClean(Run);
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_TRUE(Run.Stderr.contains("Option logfile refused")) << Run.Stderr.toStdString();
  EXPECT_TRUE(QDir(Tavio.WorkDir()).isEmpty());
}

TEST(TavioBinary, KilledBySegvLeavesACrashReportAndSaysWhere) {
  CTavio Tavio;
  Tavio.SetUp();
  // Only our handler catches SIGSEGV here; the sanitizer's would stand in its place.
  Tavio.Env.insert("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:abort_on_error=1");
  QProcess Process;
  Tavio.Start(Process, {});
  ASSERT_TRUE(Process.waitForStarted());
  const qint64 Pid = Process.processId();
  // SIGABRT is caught once the reporter is installed (nothing else in the process catches it).
  ASSERT_TRUE(_WaitFor([&] { return _CatchesSignal(Pid, SIGABRT); }));
  ::kill((pid_t)Pid, SIGSEGV);
  ASSERT_TRUE(Process.waitForFinished(60000));
  EXPECT_EQ(Process.exitStatus(), QProcess::CrashExit);
  const QString Stderr = QString::fromLocal8Bit(Process.readAllStandardError());
  const QString Report = Tavio.DataDir() + QString("/crash-%1.dmp").arg(Pid);
  EXPECT_TRUE(Stderr.contains("A crash report was written to " + Report)) << Stderr.toStdString();
  QFile File(Report);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(File.readAll());
  EXPECT_TRUE(Text.contains("Signal: 11 (SIGSEGV)\n")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("Back trace:\n"));
}

TEST(TavioBinary, StartsAndQuitsTwentyTimesCleanly) {
  CTavio Tavio;
  Tavio.SetUp();
  for (int i = 0; i < 20; i++) {
    SCOPED_TRACE(i);
    const RUN Run = Tavio.Run({});
    _ExpectClean(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  }
}

// The demonstration project's settings and program with hooks of the case's own.
QString _WriteSessionProject(const CTavio& Tavio, const char* sHooks,
                             const char* sAfterLoad = "  Debug.Start ();\n") {
  const QString Elf = QFileInfo(TAVIO_APP_PATH).absolutePath() + "/Examples/demo/demo.elf";
  const QString Path = Tavio.Home.filePath("session.ydebug");
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return QString();
  File.write(QString("void OnProjectLoad (void) {\n"
                     "  Project.SetDevice (\"SIM-M3-256K\");\n"
                     "  Project.SetHostIF (\"USB\", \"\");\n"
                     "  Project.SetTargetIF (\"SWD\");\n"
                     "  Project.SetTIFSpeed (\"4 MHz\");\n"
                     "  File.Open (\"%1\");\n"
                     "}\n"
                     "void AfterProjectLoad (void) {\n"
                     "%3"
                     "}\n%2")
                 .arg(Elf, QString::fromUtf8(sHooks), QString::fromUtf8(sAfterLoad))
                 .toUtf8());
  return Path;
}

// Twenty starts and quits with a session on the simulated board whose device thread posts
// events as the window closes: the project's script starts the session and a hook closes the
// window (File.Exit), either once the program runs again after the start-up or right after the
// download, while the reset and the run to main are still under way. Debug.Start's start-up
// wait ends in every run, and when the window closed during it, the close ended it; every run
// exits with 0, clean.
TEST(TavioBinary, StartsAndQuitsTwentyTimesWithASessionRunning) {
  struct CASE {
    const char* sName;
    const char* sHooks;
    const char* sLogged; // the log line of the point the window closed at
  };
  const CASE aCases[] = {
      {"program running",
       "void OnStartupComplete (void) {\n  Debug.Continue ();\n  File.Exit ();\n}\n",
       "Startup complete (PC="},
      {"closed after the download", "void AfterTargetDownload (void) {\n  File.Exit ();\n}\n",
       "Executing script function: AfterTargetDownload"},
  };
  CTavio Tavio;
  Tavio.SetUp();
  for (int i = 0; i < 20; i++) {
    const CASE& c = aCases[i % 2];
    SCOPED_TRACE(QString("run %1, %2").arg(i).arg(c.sName).toStdString());
    const QString Project = _WriteSessionProject(Tavio, c.sHooks);
    ASSERT_FALSE(Project.isEmpty());
    const QString LogPath = Tavio.Home.filePath(QString("session%1.log").arg(i));
    const RUN Run = Tavio.Run({"--project", Project, "--logfile", LogPath}, false);
    _ExpectClean(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
    QFile Log(LogPath);
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Log.readAll());
    const int Entered = Text.indexOf("Entering _WaitForDebugSessionStartupCompletion");
    EXPECT_GE(Entered, 0) << Text.toStdString();
    EXPECT_GT(Text.indexOf("Leaving _WaitForDebugSessionStartupCompletion"), Entered)
        << Text.toStdString();
    EXPECT_GT(Text.indexOf("Connected to target device"), 0) << Text.toStdString();
    const int Closed = Text.indexOf(c.sLogged);
    EXPECT_GT(Closed, 0) << Text.toStdString();
    // Closed before the start-up completed while its wait was in progress: the close ended it.
    const int Left = Text.indexOf("Leaving _WaitForDebugSessionStartupCompletion");
    const int Complete = Text.indexOf("Startup complete (PC=");
    if (Closed != Complete && Closed > Entered && Closed < Left) {
      EXPECT_TRUE(Complete < 0 || Complete > Left) << Text.toStdString();
    }
  }
}

// The executable exports the probe library's functions, which the core plug-in looks up in the
// process (its register access), and nothing else of its own: a table of every function would
// cost the dynamic loader reading and searching it at every start. nm is the witness.
TEST(TavioBinary, ExportsTheProbeFunctionsOnly) {
  QProcess Nm;
  Nm.start("nm", {"-D", "--defined-only", TAVIO_APP_PATH});
  ASSERT_TRUE(Nm.waitForFinished(60000));
  ASSERT_EQ(Nm.exitCode(), 0) << Nm.readAllStandardError().toStdString();
  QStringList Names;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Fields = Line.split(' ', Qt::SkipEmptyParts);
    if (Fields.size() == 3 && Fields[1] == "T") Names << Fields[2];
  }
  for (const char* sName : {"YELKINSIM_ReadRegs", "YELKINSIM_WriteRegs", "YELKINARM_ReadMemU32",
                            "YELKINARM_WriteU32"}) {
    EXPECT_TRUE(Names.contains(sName)) << sName;
  }
  for (const QString& Name : Names) {
    EXPECT_TRUE(Name.startsWith("YELKIN") || Name.startsWith("__") || Name.startsWith("_init") ||
                Name == "_fini" || Name == "_start" || Name == "main")
        << Name.toStdString();
  }
}

// The emulator and the decoder are loaded when first needed: a start without a program loads
// neither; the demonstration project (which does not connect) only the decoder, since its source
// window decodes the instructions of the lines of the file it opens; a session on the simulated
// board both. The dynamic loader's own report of the files it loads is the witness.
TEST(TavioBinary, EmulatorAndDecoderAreLoadedWhenFirstNeeded) {
  enum { NO_PROGRAM, DEMO, SESSION };
  struct CASE {
    const char* sName;
    int Start;     // what the program starts with
    bool Unicorn;  // the emulator is loaded
    bool Capstone; // the decoder is loaded
  };
  const CASE aCases[] = {{"no program", NO_PROGRAM, false, false},
                         {"demonstration project", DEMO, false, true},
                         {"session", SESSION, true, true}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CTavio Tavio;
    Tavio.SetUp();
    Tavio.Env.insert("LD_DEBUG", "files");
    QStringList Args;
    if (c.Start == NO_PROGRAM) {
      Args = {"--project", Tavio.Home.filePath("none.ydebug")}; // does not exist
    } else if (c.Start == SESSION) {
      const QString Project =
          _WriteSessionProject(Tavio, "void OnStartupComplete (void) {\n  File.Exit ();\n}\n");
      ASSERT_FALSE(Project.isEmpty());
      Args = {"--project", Project};
    }
    const RUN Run = Tavio.Run(Args, c.Start != SESSION);
    _ExpectClean(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
    ASSERT_TRUE(Run.Stderr.contains("file=libQt6Core.so")) << "no loader report";
    EXPECT_EQ(Run.Stderr.contains("file=libunicorn.so"), c.Unicorn);
    EXPECT_EQ(Run.Stderr.contains("file=libcapstone.so"), c.Capstone);
  }
}

// With the debug option and standard output a pipe, the start-up log reaches the reader while
// the program still runs; only then is it told to quit.
TEST(TavioBinary, DebugOptionSendsTheLogThroughAPipeAsItIsWritten) {
  CTavio Tavio;
  Tavio.SetUp();
  QProcess Process;
  Tavio.Start(Process, {"--debug"});
  ASSERT_TRUE(Process.waitForStarted());
  QByteArray Out;
  const bool Seen = _WaitFor([&] {
    Process.waitForReadyRead(10);
    Out += Process.readAllStandardOutput();
    return Out.contains(" software found at: ") || Process.state() != QProcess::Running;
  });
  EXPECT_TRUE(Seen);
  EXPECT_EQ(Process.state(), QProcess::Running);
  EXPECT_TRUE(Out.contains("[i]  GUI")) << Out.toStdString();
  Process.kill();
  EXPECT_TRUE(Process.waitForFinished(30000));
}

// With the debug option Qt's own debug messages reach standard output; without it they go
// nowhere. The shortcut map reports every action it forgets while the window goes away, also
// as the libraries unload after the log's buffers are gone.
TEST(TavioBinary, DebugOptionLogsQtDebugMessages) {
  struct CASE {
    QStringList Args;
    bool Logged;
  };
  const CASE aCases[] = {{{"--debug"}, true}, {{}, false}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    CTavio Tavio;
    Tavio.SetUp();
    Tavio.Env.insert("QT_LOGGING_RULES", "qt.gui.shortcutmap.debug=true");
    const RUN Run = Tavio.Run(c.Args);
    _ExpectClean(Run);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
    EXPECT_EQ(Run.Stdout.contains("QShortcutMap::"), c.Logged) << Run.Stdout.toStdString();
  }
}

// Preferences go to the settings store when the program quits and come back at the next start;
// a stored value that is no number starts with the default, and one log line names it.
TEST(TavioBinary, PreferencesSurviveARestartAndAStoredNonNumberGivesTheDefault) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Store = Tavio.Home.filePath("config/Korvan/Tavio.conf");
  const QString Depth = "AppData/Preferences/Preferences/PREF_CALLSTACK_DEPTH_LIMIT";
  const QString Layout = "AppData/Preferences/Preferences/PREF_CALLSTACK_LAYOUT";
  RUN Run = Tavio.Run({});
  _ExpectClean(Run);
  {
    QSettings Settings(Store, QSettings::IniFormat);
    ASSERT_EQ(Settings.value(Depth).toString(), "50");
    ASSERT_EQ(Settings.value(Layout).toString(), "0");
    Settings.setValue(Depth, "77");
    Settings.setValue(Layout, "abc");
  }
  for (int i = 0; i < 2; i++) {
    const QString Log = Tavio.Home.filePath(QString("prefs%1.log").arg(i));
    Run = Tavio.Run({"--logfile", Log});
    _ExpectClean(Run);
    EXPECT_EQ(Run.ExitCode, 0);
    QFile File(Log);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(File.readAll());
    // The first of the two runs read "abc"; the second the default it wrote back.
    EXPECT_EQ(Text.count("PREF_CALLSTACK_LAYOUT"), i == 0 ? 1 : 0) << Text.toStdString();
    EXPECT_TRUE(Text.contains("\"abc\"") == (i == 0)) << Text.toStdString();
    QSettings Settings(Store, QSettings::IniFormat);
    EXPECT_EQ(Settings.value(Depth).toString(), "77");
    EXPECT_EQ(Settings.value(Layout).toString(), "0");
  }
}

// The close writes the perspective and the recent-file keys; the next run applies what it finds
// and writes it back, so tool bars switched in the store stay switched. Without a project: an
// opened project's user file would place the tool bars itself (the project named here does not
// exist, so the demonstration does not open either).
TEST(TavioBinary, PerspectiveKeysSurviveARestart) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Store = Tavio.Home.filePath("config/Korvan/Tavio.conf");
  const QString Group = "AppData/Perspectives/Debug/";
  const QStringList NoProject = {"--project", Tavio.Home.filePath("none.ydebug")};
  RUN Run = Tavio.Run(NoProject);
  _ExpectClean(Run);
  {
    QSettings Settings(Store, QSettings::IniFormat);
    EXPECT_FALSE(Settings.value(Group + "WindowState").toByteArray().isEmpty());
    EXPECT_FALSE(Settings.value(Group + "WindowGeometry").toByteArray().isEmpty());
    EXPECT_EQ(Settings.value(Group + "WindowModeMaximized").toString(), "false");
    EXPECT_EQ(Settings.value(Group + "ToolbarDebugState").toString(), "true");
    EXPECT_EQ(Settings.value(Group + "ToolbarFileState").toString(), "false");
    EXPECT_TRUE(Settings.contains("AppData/MainWindow/Version"));
    EXPECT_TRUE(Settings.contains("AppData/MainWindow/DefaultDirOpen"));
    Settings.setValue(Group + "ToolbarFileState", true);
    Settings.setValue(Group + "ToolbarDebugState", false);
  }
  Run = Tavio.Run(NoProject);
  _ExpectClean(Run);
  QSettings Settings(Store, QSettings::IniFormat);
  EXPECT_EQ(Settings.value(Group + "ToolbarFileState").toString(), "true");
  EXPECT_EQ(Settings.value(Group + "ToolbarDebugState").toString(), "false");
}

// Without a display (no DISPLAY, no WAYLAND_DISPLAY, no platform named), the program says so in
// one line and exits with a status of its own: no crash report, whatever the arguments.
TEST(TavioBinary, WithoutADisplaySaysSoInOneLine) {
  for (const QStringList& Args : {QStringList(), QStringList({"--no-such-option", "x"})}) {
    SCOPED_TRACE(Args.join(' ').toStdString());
    CTavio Tavio;
    Tavio.SetUp();
    Tavio.Env.remove("QT_QPA_PLATFORM");
    Tavio.Env.remove("DISPLAY");
    Tavio.Env.remove("WAYLAND_DISPLAY");
    Tavio.Env.insert("XDG_RUNTIME_DIR", Tavio.Home.path());
    const RUN Run = Tavio.Run(Args);
    EXPECT_FALSE(Run.Crashed) << Run.Stderr.toStdString();
    EXPECT_NE(Run.ExitCode, 0);
    const QString Err = Run.Stderr.trimmed();
    EXPECT_FALSE(Err.contains('\n')) << Err.toStdString();
    EXPECT_TRUE(Err.startsWith("Tavio cannot start: no display is available")) << Err.toStdString();
    EXPECT_TRUE(Err.contains("QT_QPA_PLATFORM=offscreen")) << Err.toStdString();
    EXPECT_TRUE(QDir(Tavio.DataDir()).entryList({"crash-*"}, QDir::Files).isEmpty());
  }
}

// Paths on the command line name files from the folder the program was started in: a project,
// a program file and a log given relative to it open and are written there, and the project's
// $(ProjectDir) finds its program.
TEST(TavioBinary, RelativePathsOfTheCommandLineAreTakenFromTheWorkingFolder) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Demo = QFileInfo(TAVIO_APP_PATH).absolutePath() + "/Examples/demo";
  const QString Project = Tavio.WorkDir() + "/relp";
  ASSERT_TRUE(QDir().mkpath(Project));
  ASSERT_TRUE(QDir().mkpath(Tavio.WorkDir() + "/logs"));
  for (const char* sFile : {"demo.elf", "demo.c"})
    ASSERT_TRUE(QFile::copy(Demo + "/" + sFile, Project + "/" + sFile)) << sFile;
  const QString Csv = Tavio.Home.filePath("functions.csv");
  QFile Script(Project + "/demo.ydebug");
  ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
  Script.write(QString("void OnProjectLoad (void) {\n"
                       "  Project.SetDevice (\"SIM-M3-256K\");\n"
                       "  File.Open (\"$(ProjectDir)/demo.elf\");\n"
                       "}\n"
                       "void AfterProjectLoad (void) {\n"
                       "  Window.Export (\"Functions\", \"%1\");\n"
                       "}\n")
                   .arg(Csv)
                   .toUtf8());
  Script.close();

  RUN Run = Tavio.Run({"--project", "relp/demo.ydebug", "--logfile", "logs/project.log"});
  _ExpectClean(Run);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  QFile Log(Tavio.WorkDir() + "/logs/project.log");
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly)) << Run.Stderr.toStdString();
  const QString Text = QString::fromUtf8(Log.readAll());
  EXPECT_FALSE(Text.contains("[E]")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("File.Open: completed")) << Text.toStdString();
  QFile Functions(Csv);
  ASSERT_TRUE(Functions.open(QIODevice::ReadOnly)) << Text.toStdString();
  const QStringList Rows = QString::fromUtf8(Functions.readAll()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(Rows.filter(QRegularExpression("^0,\"main\\(\\)\",")).size(), 1)
      << Rows.join('\n').toStdString();

  // A program file beside the project updates the project with the program's absolute path.
  Run = Tavio.Run({"--project", "relp/demo.ydebug", "--programfile", "relp/demo.elf", "--logfile",
                   "logs/program.log"});
  _ExpectClean(Run);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  QFile ProgramLog(Tavio.WorkDir() + "/logs/program.log");
  ASSERT_TRUE(ProgramLog.open(QIODevice::ReadOnly)) << Run.Stderr.toStdString();
  const QString ProgramText = QString::fromUtf8(ProgramLog.readAll());
  EXPECT_FALSE(ProgramText.contains("[E]")) << ProgramText.toStdString();
  EXPECT_TRUE(ProgramText.contains("File.Open: completed")) << ProgramText.toStdString();
  ASSERT_TRUE(Script.open(QIODevice::ReadOnly));
  EXPECT_TRUE(
      QString::fromUtf8(Script.readAll()).contains("File.Open (\"" + Project + "/demo.elf\");"));
}

// A project file given on the command line alone, as its own word or with the project option:
// one that exists opens; one that does not is named as File.Open names it, and nothing opens
// in its place (the demonstration project least of all).
TEST(TavioBinary, TheCommandLinesProjectOpensOrIsSaidToBeMissing) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Project = Tavio.WorkDir() + "/word.ydebug";
  QFile Script(Project);
  ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
  Script.write("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-M3-256K\");\n}\n");
  Script.close();
  const struct {
    QStringList Args; // before the log file option
    bool Opens;       // the project opens
  } aCases[] = {
      {{"word.ydebug"}, true},
      {{"/no/such/missing.ydebug"}, false},
      {{"--project", "/no/such/missing.ydebug"}, false},
  };
  int n = 0;
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    const QString Log = Tavio.Home.filePath(QString("start%1.log").arg(n++));
    RUN Run = Tavio.Run(c.Args + QStringList{"--logfile", Log});
    _ExpectClean(Run);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
    QFile File(Log);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Run.Stderr.toStdString();
    const QString Text = QString::fromUtf8(File.readAll());
    EXPECT_EQ(Text.contains("Executing script function: OnProjectLoad"), c.Opens)
        << Text.toStdString();
    EXPECT_EQ(Text.contains("File not found: /no/such/missing.ydebug"), !c.Opens)
        << Text.toStdString();
    EXPECT_FALSE(Text.contains("demo.ydebug")) << Text.toStdString();
  }
}

// The demonstration project starts on an X display without a warning or an error in its log.
TEST(TavioBinary, DemoStartLogsNoWarning) {
  const QString XvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (XvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
  CTavio Tavio;
  Tavio.SetUp();
  Tavio.Env.insert("QT_QPA_PLATFORM", "xcb");
  Tavio.Env.insert("TAVIO_QUIT_WHEN_READY", "1");
  Tavio.Env.insert("XDG_RUNTIME_DIR", Tavio.Home.path());
  const QString Log = Tavio.Home.filePath("start.log");
  QProcess Process;
  Process.setProcessEnvironment(Tavio.Env);
  Process.setWorkingDirectory(Tavio.WorkDir());
  Process.start(XvfbRun, {"-a", TAVIO_APP_PATH, "--logfile", Log});
  ASSERT_TRUE(Process.waitForFinished(120000));
  const QString Err = QString::fromLocal8Bit(Process.readAllStandardError());
  EXPECT_EQ(Process.exitCode(), 0) << Err.toStdString();
  QFile File(Log);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Err.toStdString();
  const QString Text = QString::fromUtf8(File.readAll());
  EXPECT_TRUE(Text.contains("File.Open: completed")) << Text.toStdString();
  for (const QString& Line : Text.split('\n')) {
    EXPECT_FALSE(Line.startsWith("[W]")) << Line.toStdString();
    EXPECT_FALSE(Line.startsWith("[E]")) << Line.toStdString();
  }
}

// The lines of a per-user file, its line ends dropped.
QStringList _UserFileLines(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(File.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

QByteArray _ReadAll(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Runs the session project whose start-up hook runs the commands, then closes the window.
RUN _RunSessionHook(CTavio& Tavio, const QString& Commands, const QString& Log) {
  const QString Hook = "void OnStartupComplete (void) {\n" + Commands + "  File.Exit ();\n}\n";
  const QString Project = _WriteSessionProject(Tavio, Hook.toUtf8().constData());
  return Tavio.Run({"--project", Project, "--logfile", Log}, false);
}

// A per-user file with every kind of line the program writes (breakpoints of the three kinds,
// graphed and watched expressions, windows, tool bars, table headers, documents) and a line of
// a kind it does not know goes through five starts and closes: after the first close the file
// stays byte for byte the same. What a hook clears (every breakpoint, data breakpoint and
// tracepoint) is gone from the file after the close and stays gone. The starts connect to no
// target: the breakpoints are set and cleared by the project's hook.
TEST(TavioBinary, PerUserFileRoundTripIsTheIdentityAndClearedPointsStayCleared) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString User = Tavio.Home.filePath("session.ydebug.user");
  {
    QFile File(User);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=395, h=317\r\n"
               "OpenWindow=\"Watched Data 1\", DockArea=RIGHT, x=0, y=0, w=300, h=408\r\n"
               "GraphedExpression=\"g_ticks\", Color=#ff0000\r\n"
               "WatchedExpression=\"g_total\", Window=Watched Data 1\r\n"
               "ZebraTool=\"kept as it is\", Stripes=3\r\n");
  }
  const QString Set = "  Break.SetOnSrc (\"demo.c:17\");\n"
                      "  Break.SetOnData (0x20000F00, 0, 1, 0, 0, 0xFFFFFFFF);\n"
                      "  Trace.SetPoint (0, \"demo.c:13\");\n";
  RUN Run =
      Tavio.Run({"--project",
                 _WriteSessionProject(Tavio, "", (Set + "  File.Exit ();\n").toUtf8().constData())},
                false);
  _ExpectClean(Run);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  // Each kind of line, and whether the file holds exactly one of it (else at least one).
  const struct {
    const char* sKind;
    bool One;
  } aKinds[] = {{"Breakpoint=", true},        {"DataBreakpoint=", true},    {"Tracepoint=", true},
                {"GraphedExpression=", true}, {"WatchedExpression=", true}, {"ZebraTool=", true},
                {"OpenDocument=", false},     {"OpenWindow=", false},       {"OpenToolbar=", false},
                {"TableHeader=", false}};
  const QString Project = _WriteSessionProject(Tavio, "", "");
  QByteArray First;
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    Run = Tavio.Run({"--project", Project});
    _ExpectClean(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
    const QByteArray Text = _ReadAll(User);
    if (i > 0) {
      EXPECT_EQ(QString::fromUtf8(Text).toStdString(), QString::fromUtf8(First).toStdString());
      continue;
    }
    First = Text;
    const QStringList Lines = _UserFileLines(User);
    for (const auto& k : aKinds) {
      const qsizetype n =
          Lines.filter(QRegularExpression("^" + QRegularExpression::escape(k.sKind))).size();
      if (k.One)
        EXPECT_EQ(n, 1) << k.sKind << "\n" << First.toStdString();
      else
        EXPECT_GE(n, 1) << k.sKind << "\n" << First.toStdString();
    }
    EXPECT_TRUE(Lines.contains("ZebraTool=\"kept as it is\", Stripes=3"));
  }
  // Cleared in a run: gone from the file, and from the next start's file as well.
  QStringList Expected = _UserFileLines(User);
  Expected.removeIf([](const QString& Line) {
    return Line.startsWith("Breakpoint=") || Line.startsWith("DataBreakpoint=") ||
           Line.startsWith("Tracepoint=");
  });
  const QString Clear = _WriteSessionProject(Tavio, "",
                                             "  Break.ClearAll ();\n"
                                             "  Break.ClearAllOnData ();\n"
                                             "  Trace.ClearAllPoints ();\n"
                                             "  File.Exit ();\n");
  Run = Tavio.Run({"--project", Clear}, false);
  _ExpectClean(Run);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  EXPECT_EQ(_UserFileLines(User), Expected) << _ReadAll(User).toStdString();
  Run = Tavio.Run({"--project", _WriteSessionProject(Tavio, "", "")});
  _ExpectClean(Run);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  EXPECT_EQ(_UserFileLines(User), Expected) << _ReadAll(User).toStdString();
}

// A data breakpoint kept in the per-user file that fires in the start-up code (the start-up
// clears the variable it watches), beside one on a word the start-up leaves alone: the start-up
// point is not reached, Debug.Start's wait ends at once with an error that says where the
// target stopped and which data breakpoint fired (the debug unit's comparator names it), and
// the window closes. The exit after the refused start-up once hung now and then, so the start
// and the exit are taken eight times, each bounded by the run's own time-out.
TEST(TavioBinary, DataBreakpointInTheStartUpCodeEndsTheStartUpWaitAtOnce) {
  CTavio Tavio;
  Tavio.SetUp();
  QProcess Nm;
  Nm.start("arm-none-eabi-nm",
           {QFileInfo(TAVIO_APP_PATH).absolutePath() + "/Examples/demo/demo.elf"});
  ASSERT_TRUE(Nm.waitForFinished(30000));
  const QRegularExpressionMatch Sym =
      QRegularExpression("(?m)^([0-9a-f]{8}) B g_total$").match(QString::fromLatin1(Nm.readAll()));
  ASSERT_TRUE(Sym.hasMatch());
  const QString Addr = Sym.captured(1);
  RUN Run = _RunSessionHook(Tavio,
                            "  Break.SetOnData (0x20008000, 0, 1, 0, 0, 0xFFFFFFFF);\n"
                            "  Break.SetOnData (0x" +
                                Addr + ", 0, 1, 0, 0, 0xFFFFFFFF);\n",
                            Tavio.Home.filePath("set.log"));
  _ExpectClean(Run);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  ASSERT_EQ(_UserFileLines(Tavio.Home.filePath("session.ydebug.user"))
                .filter(QRegularExpression("^DataBreakpoint="))
                .size(),
            2);
  const QString Project = _WriteSessionProject(Tavio, "", "  Debug.Start ();\n  File.Exit ();\n");
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    const QString LogPath = Tavio.Home.filePath(QString("start%1.log").arg(i));
    Run = Tavio.Run({"--project", Project, "--logfile", LogPath}, false);
    _ExpectClean(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
    const QString Log = QString::fromUtf8(_ReadAll(LogPath));
    const int Left = Log.indexOf("Leaving _WaitForDebugSessionStartupCompletion");
    const int Said = Log.indexOf(
        QRegularExpression("(?m)Start-up point 0x[0-9a-f]+ not reached: the target stopped at "
                           "0x[0-9a-f]+ \\(CPU halt at data breakpoint 0x" +
                           Addr + " \\(AT_WRITE_ONLY\\)\\)\\r?$"));
    EXPECT_GE(Said, 0) << Log.toStdString();
    EXPECT_GT(Left, Said) << Log.toStdString();
    EXPECT_FALSE(Log.contains("Startup complete (PC=")) << Log.toStdString();
    // Both data breakpoints are written back at each close.
    ASSERT_EQ(_UserFileLines(Tavio.Home.filePath("session.ydebug.user"))
                  .filter(QRegularExpression("^DataBreakpoint="))
                  .size(),
              2);
  }
}

// File.SaveProjectAs to another file inside a hook of the project writes the file and returns
// at once: the running hook keeps its script, so nothing waits for the hook to end.
TEST(TavioBinary, SaveProjectAsInAHookWritesTheFileAndReturns) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Other = Tavio.Home.filePath("other.ydebug");
  const QString LogPath = Tavio.Home.filePath("saveas.log");
  const RUN Run = _RunSessionHook(Tavio, "  File.SaveProjectAs (\"" + Other + "\");\n", LogPath);
  _ExpectClean(Run);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
  const QString Log = QString::fromUtf8(_ReadAll(LogPath));
  EXPECT_FALSE(Log.contains("still executing")) << Log.toStdString();
  const QString Saved = QString::fromUtf8(_ReadAll(Other));
  EXPECT_TRUE(Saved.contains("void OnStartupComplete (void)")) << Saved.toStdString();
  EXPECT_TRUE(Saved.contains("File.SaveProjectAs")) << Saved.toStdString();
}

// The command line's update of a project with a device, in the build's own installation
// layout: the device core's CPU register file from Config/CPU is written with "$(InstallDir)",
// an update with a device of another core replaces that line, and one without a device keeps
// it.
TEST(TavioBinary, CommandLineDeviceWritesTheCoresCpuFile) {
  CTavio Tavio;
  Tavio.SetUp();
  const QString Project = Tavio.Home.filePath("P.ydebug");
  {
    QFile File(Project);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void OnProjectLoad (void) {\n  Project.SetHostIF (\"USB\", \"\");\n}\n");
  }
  auto CpuLines = [&Project] {
    QFile File(Project);
    if (!File.open(QIODevice::ReadOnly)) return QStringList();
    QStringList a;
    for (const QString& Line : QString::fromUtf8(File.readAll()).split('\n')) {
      if (Line.contains("Project.AddSvdFile")) a.append(Line.trimmed());
    }
    return a;
  };
  const struct {
    const char* sDevice;
    const char* sLine;
  } aRow[] = {
      {"SIM-M4-1M", "Project.AddSvdFile (\"$(InstallDir)/Config/CPU/cpu_armv7m.xml\");"},
      {"SIM-M0-64K", "Project.AddSvdFile (\"$(InstallDir)/Config/CPU/cpu_armv6m.xml\");"},
  };
  for (const auto& Row : aRow) {
    SCOPED_TRACE(Row.sDevice);
    const RUN Run = Tavio.Run({"-project", Project, "-device", Row.sDevice});
    _ExpectClean(Run);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr.toStdString();
    EXPECT_EQ(CpuLines(), QStringList({QLatin1String(Row.sLine)}));
  }
  // An update without a device keeps the register file line.
  const RUN Run = Tavio.Run({"-project", Project, "-speed", "2000"});
  _ExpectClean(Run);
  EXPECT_EQ(CpuLines(), QStringList({QLatin1String(aRow[1].sLine)}));
}
