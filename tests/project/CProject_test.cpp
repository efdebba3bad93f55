// The project object: derived file paths, the open queue and its timer, the order of the
// signals of one open request, project files through the project-script host (round trip,
// syntax errors, vanished files), the state after closing, the report-once rule and the
// OnError hook.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "core/coreplugin.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "gui/windows/source/CFileFinder.h"
#include "project/CProject.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "yapi_fixture.h"

namespace {

const int UTIL_LOG_ACTION = ACTION_ID("Util.Log"); // the scripts' recorder
const int SET_DEVICE_ACTION = ACTION_ID("Project.SetDevice");
const int WAIT_MS = 5000; // longest wait for the open timer

// A project whose OnProjectLoad sets the device; Busy logs, so a test can act while it runs.
const char _sProject[] = "void OnProjectLoad(void) {\n"
                         "  Project.SetDevice(\"SIM-M3-256K\");\n"
                         "}\n"
                         "void Busy(void) {\n"
                         "  Util.Log(\"busy\");\n"
                         "}\n";

// The console lines of the log: text and message class.
std::vector<std::pair<std::string, I32>> _aConsole;
void _OnConsole(const QString& Text, I32 Class) {
  _aConsole.push_back({Text.toStdString(), Class});
}

// Every signal of the project as "Name(argument)", in the order emitted.
class CSignalLog {
public:
  explicit CSignalLog(CProject* p) {
    _Add(QObject::connect(p, &CProject::ModifiedChanged, [this](bool b) {
      aLines.push_back(std::string("ModifiedChanged(") + (b ? "true" : "false") + ")");
    }));
    _Add(QObject::connect(p, &CProject::Saved, [this](QString s) { _Push("Saved", s); }));
    _Add(QObject::connect(p, &CProject::AboutToOpen,
                          [this](QString s) { _Push("AboutToOpen", s); }));
    _Add(QObject::connect(p, &CProject::AboutToClose,
                          [this](QString s) { _Push("AboutToClose", s); }));
    _Add(QObject::connect(p, &CProject::Opened, [this](QString s) { _Push("Opened", s); }));
    _Add(QObject::connect(p, &CProject::Closed, [this](QString s) { _Push("Closed", s); }));
  }
  ~CSignalLog() {
    for (const QMetaObject::Connection& c : _aConnections)
      QObject::disconnect(c);
  }
  std::vector<std::string> aLines;

private:
  void _Add(const QMetaObject::Connection& c) { _aConnections.push_back(c); }
  void _Push(const char* sName, const QString& Arg) {
    aLines.push_back(std::string(sName) + "(" + Arg.toStdString() + ")");
  }
  std::vector<QMetaObject::Connection> _aConnections;
};

class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    MSG_InitCatalogue();
    PROJSCRIPT_Init();
    ASSERT_TRUE(Dir.isValid());
    p = CProject::GetInstance();
    p->blockSignals(false);
    p->Close();
    p->SetRegisterWindowFuncs(nullptr, nullptr);
    CONSOLE_SetAddTextFunc(&_OnConsole);
    _aConsole.clear();
    Host.aRuns.clear();
  }
  void TearDown() override {
    Host.OnRun = nullptr;
    p->blockSignals(false);
    p->Close();
    PROJSCRIPT_Exit();
    EXPECT_EQ(p->GetOpenQueue().size(), 0u) << "a test left paths queued";
  }
  // Writes a file under the temporary folder; its path.
  QString Write(const QString& Name, const QByteArray& Text) {
    const QString Path = Dir.filePath(Name);
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Text);
    return Path;
  }
  // The log lines that contain the text, ignoring case (the log starts a line with a capital);
  // only those of the class unless it is 0.
  static std::vector<std::string> Logged(const std::string& sPart, I32 Class = 0) {
    const QString Part = QString::fromStdString(sPart);
    std::vector<std::string> Lines;
    for (const auto& Line : _aConsole) {
      if (QString::fromStdString(Line.first).contains(Part, Qt::CaseInsensitive) &&
          (Class == 0 || Line.second == Class))
        Lines.push_back(Line.first);
    }
    return Lines;
  }
  // The argument texts of every run of an action.
  std::vector<QStringList> RunArgs(int Id) const {
    std::vector<QStringList> Args;
    for (const YAPIFIX_RUN& Run : Host.aRuns)
      if (Run.Id == Id) Args.push_back(Run.Args);
    return Args;
  }

  CCommandHost Host;
  QTemporaryDir Dir;
  CProject* p = nullptr;
};

//
// Derived files
//

TEST_F(ProjectTest, TheUserFileTakesTheDotOfTheFileNameOnly) {
  struct ROW {
    const char* sProject;
    const char* sUserFile; // "" for none
  };
  const ROW aRow[] = {
      {"C:/p/app.ydebug", "C:/p/app.ydebug.user"},
      {"/home/u/proj.d/app.ydebug", "/home/u/proj.d/app.ydebug.user"},
      {"C:\\p\\a.b.ydebug", "C:\\p\\a.b.ydebug.user"}, // the last "." of the name
      {"/p/app.", "/p/app.ydebug.user"},
      {"/p/.ydebug", "/p/.ydebug.user"},
      // A "." in a folder name would name another project's user file ("C:/p.ydebug.user").
      {"C:/p.d/app", ""},
      {"C:\\p.d\\app", ""},
      {"/p.d/", ""},
      {"app", ""},
      {"", ""},
  };
  for (const ROW& r : aRow) {
    EXPECT_EQ(CProject::GetUserFilePath(QString::fromUtf8(r.sProject)).toStdString(), r.sUserFile)
        << r.sProject;
  }
}

TEST_F(ProjectTest, TheProbeSettingsFileIsLookedForBesideTheProjectOnly) {
  Write("ydebug/a.yelkin", "<YelkinSettings/>");
  Write("yelkin/b.yelkin", "<YelkinSettings/>"); // a sibling folder's file
  Write("p/d.txt", "not a project file");
  Write("p/yelkinyelkin.yelkinyelkin", "<YelkinSettings/>");
  QDir().mkpath(Dir.filePath("p/e.yelkin")); // a folder, not a file
  struct ROW {
    const char* sProject;  // under the temporary folder; "" for no project file
    const char* sSettings; // under the temporary folder; "" for none
  };
  const ROW aRow[] = {
      {"ydebug/a.ydebug", "ydebug/a.yelkin"},
      {"ydebug/b.ydebug", ""}, // not yelkin/b.yelkin of the folder beside it
      {"p/c.ydebug", ""},      // no such file
      {"p/d.txt", ""},         // a name without "ydebug" names no settings file
      {"p/e.ydebug", ""},
      {"p/ydebugydebug.ydebugydebug", "p/yelkinyelkin.yelkinyelkin"}, // every "ydebug" of it
  };
  for (const ROW& r : aRow) {
    PROJSCRIPT_SetFilePath(Dir.filePath(QString::fromUtf8(r.sProject)));
    const QString Expected = *r.sSettings ? Dir.filePath(QString::fromUtf8(r.sSettings)) : "";
    EXPECT_EQ(p->GetProbeSettingsFilePath().toStdString(), Expected.toStdString()) << r.sProject;
  }
  PROJSCRIPT_SetFilePath(QString());
  EXPECT_TRUE(p->GetProbeSettingsFilePath().isEmpty());
}

//
// The project's lists
//

TEST_F(ProjectTest, SvdFilesAreKeptAsGivenAndRefreshTheRegisterWindows) {
  int NumInit = 0;
  int NumClear = 0;
  p->SetRegisterWindowFuncs([&] { NumInit++; }, [&] { NumClear++; });
  struct STEP {
    const char* sAdd; // path added; null: clear the list
    QStringList Files;
    int NumInit;
    int NumClear;
  };
  const STEP aStep[] = {
      {"", {}, 0, 0}, // an empty path changes nothing
      {"$(ProjectDir)/a.svd", {"$(ProjectDir)/a.svd"}, 1, 0},
      {"b.xml", {"$(ProjectDir)/a.svd", "b.xml"}, 2, 0},
      {"b.xml", {"$(ProjectDir)/a.svd", "b.xml", "b.xml"}, 3, 0},
      {"", {"$(ProjectDir)/a.svd", "b.xml", "b.xml"}, 3, 0},
      {nullptr, {}, 3, 1},
  };
  for (const STEP& s : aStep) {
    if (s.sAdd != nullptr)
      p->AddSvdFile(QString::fromUtf8(s.sAdd));
    else
      p->ClearSvdFiles();
    EXPECT_EQ(p->GetSvdFiles(), s.Files) << (s.sAdd ? s.sAdd : "clear");
    EXPECT_EQ(NumInit, s.NumInit) << (s.sAdd ? s.sAdd : "clear");
    EXPECT_EQ(NumClear, s.NumClear) << (s.sAdd ? s.sAdd : "clear");
  }
}

TEST_F(ProjectTest, TheProgramFileKeepsItsTimeInvalidWhenMissing) {
  const QString Elf = Write("a.elf", "ELF");
  p->SetProgramFile(Elf);
  EXPECT_EQ(p->GetProgramFile(), Elf);
  EXPECT_EQ(p->GetProgramFileTime(), QFileInfo(Elf).lastModified());
  p->SetProgramFile(Dir.filePath("missing.elf"));
  EXPECT_EQ(p->GetProgramFile(), Dir.filePath("missing.elf"));
  EXPECT_FALSE(p->GetProgramFileTime().isValid());
}

TEST_F(ProjectTest, TheCorePluginPathOfTheCoreIsTheProjectsFile) {
  PROJECT_SetCorePluginPath(QStringLiteral("/opt/a/CorePluginARM.so"));
  EXPECT_EQ(p->GetCorePluginFile(), "/opt/a/CorePluginARM.so");
  p->SetCorePluginFile(QStringLiteral("/opt/b/CorePluginARM.so"));
  EXPECT_EQ(PROJECT_GetCorePluginPath(), "/opt/b/CorePluginARM.so");
  p->Close();
  EXPECT_TRUE(PROJECT_GetCorePluginPath().isEmpty());
}

//
// Closing and creating
//

TEST_F(ProjectTest, AfterCloseTheProjectIsAnEmptyLoadedProject) {
  const QString Path = Write("a.ydebug", _sProject);
  p->Open(Path);
  ASSERT_TRUE(p->IsLoaded());
  p->SetProgramFile(Write("a.elf", "ELF"));
  p->AddSvdFile(QStringLiteral("a.svd"));
  p->SetCorePluginFile(QStringLiteral("CorePluginARM.so"));
  p->AddPendingDiagnostic(MSG_PROGRAM_NOT_FOUND, QStringLiteral("b.elf"));
  EXPECT_TRUE(p->ReportOnce(QStringLiteral("reported once"), MSG_WARNING));
  CFileFinder::GetInstance()->AddSearchPath(QStringLiteral("/src"));
  CFileFinder::GetInstance()->AddPathSubstitute(QStringLiteral("C:/build"), QStringLiteral("/b"));
  EXPECT_TRUE(PROJSCRIPT_IsHookDefined(HOOK_ON_PROJECT_LOAD));
  {
    CSignalLog Log(p);
    p->Close();
    const std::string sPath = Path.toStdString();
    EXPECT_EQ(Log.aLines,
              (std::vector<std::string>{"AboutToClose(" + sPath + ")", "ModifiedChanged(false)",
                                        "Closed(" + sPath + ")"}));
  }
  EXPECT_TRUE(p->IsLoaded());
  EXPECT_FALSE(p->IsModified());
  EXPECT_TRUE(p->GetFilePath().isEmpty());
  EXPECT_TRUE(p->GetFileDir().isEmpty());
  EXPECT_TRUE(p->GetProgramFile().isEmpty());
  EXPECT_FALSE(p->GetProgramFileTime().isValid());
  EXPECT_TRUE(p->GetSvdFiles().isEmpty());
  EXPECT_TRUE(p->GetCorePluginFile().isEmpty());
  EXPECT_TRUE(p->GetPendingDiagnosticCodes().isEmpty());
  EXPECT_TRUE(p->GetPendingDiagnosticArgs().isEmpty());
  EXPECT_TRUE(CFileFinder::GetInstance()->GetSearchPaths().isEmpty());
  EXPECT_TRUE(CFileFinder::GetInstance()->GetPathSubstitutes().isEmpty());
  // Script calls stop once the project closes.
  EXPECT_FALSE(PROJSCRIPT_IsHookDefined(HOOK_ON_PROJECT_LOAD));
  // The reported messages went with the project.
  EXPECT_TRUE(p->ReportOnce(QStringLiteral("reported once"), MSG_WARNING));
  // A project without file closes without the signals that carry a path.
  CSignalLog Log(p);
  p->Close();
  EXPECT_EQ(Log.aLines, (std::vector<std::string>{"ModifiedChanged(false)"}));
}

TEST_F(ProjectTest, CreateFromTextIsModifiedWhenGivenCommands) {
  CORE_SCRIPT_FUNC_PARAS Paras = {};
  struct ROW {
    CORE_SCRIPT_FUNC_PARAS* pParas;
    QStringList Commands;
    bool bModified;
  };
  const ROW aRow[] = {
      {nullptr, {}, false},
      {nullptr, {"Project.SetDevice (\"SIM-M3-256K\");"}, true},
      {&Paras, {}, false},
      {&Paras, {"Project.SetDevice (\"SIM-M3-256K\");", "File.Open (\"a.elf\");"}, true},
  };
  for (const ROW& r : aRow) {
    const std::string sRow = r.Commands.join(' ').toStdString();
    CSignalLog Log(p);
    EXPECT_EQ(p->CreateFromText(r.pParas, r.Commands), 0) << sRow;
    EXPECT_EQ(p->IsModified(), r.bModified) << sRow;
    EXPECT_EQ(Log.aLines, (std::vector<std::string>{std::string("ModifiedChanged(") +
                                                    (r.bModified ? "true" : "false") + ")"}))
        << sRow;
    EXPECT_TRUE(p->IsLoaded()) << sRow;
    EXPECT_TRUE(PROJSCRIPT_IsHookDefined(HOOK_ON_PROJECT_LOAD)) << sRow;
    for (const QString& Cmd : r.Commands)
      EXPECT_TRUE(PROJSCRIPT_GetText().contains(Cmd)) << sRow;
  }
  // Blocked signals leave the flag as it was.
  p->blockSignals(true);
  EXPECT_EQ(p->CreateFromText(nullptr, {}), 0);
  EXPECT_TRUE(p->IsModified());
  p->Close();
  EXPECT_TRUE(p->IsModified());
  p->blockSignals(false);
}

// A command line that closes OnProjectLoad early leaves a text that does not load.
TEST_F(ProjectTest, ACommandThatBreaksTheScriptIsReportedAndNoProjectIsInPlace) {
  EXPECT_LT(p->CreateFromText(nullptr, {"Project.SetDevice (\"SIM-M3-256K\"); }"}), 0);
  EXPECT_FALSE(p->IsLoaded());
  EXPECT_TRUE(p->IsModified());
  const std::vector<std::string> Lines =
      Logged("Script interpretation failure: ", CONSOLE_CLASS_ERROR);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_NE(Lines[0].find(" at line "), std::string::npos) << Lines[0];
  EXPECT_FALSE(PROJSCRIPT_IsHookDefined(HOOK_ON_PROJECT_LOAD));
}

//
// Opening
//

TEST_F(ProjectTest, AProjectFileMakesTheRoundTripThroughCreateSaveAndOpen) {
  ASSERT_EQ(p->CreateFromText(nullptr, {"Project.SetDevice (\"SIM-M3-256K\");"}), 0);
  EXPECT_TRUE(p->IsModified());
  const QString Path = Dir.filePath("round.ydebug");
  ASSERT_EQ(PROJSCRIPT_SaveFile(Path, QString()), 0);
  CSignalLog Log(p);
  p->Open(Path);
  EXPECT_TRUE(p->IsLoaded());
  EXPECT_FALSE(p->IsModified());
  EXPECT_EQ(p->GetFilePath(), Path);
  EXPECT_EQ(p->GetFileDir(), Dir.path());
  EXPECT_EQ(p->GetDir(), Dir.path());
  const std::string sPath = Path.toStdString();
  EXPECT_EQ(Log.aLines,
            (std::vector<std::string>{"ModifiedChanged(false)", "ModifiedChanged(false)",
                                      "AboutToOpen(" + sPath + ")", "Opened(" + sPath + ")"}));
  // The command is in the file and runs with the hook.
  ASSERT_EQ(PROJSCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), 0);
  ASSERT_EQ(RunArgs(SET_DEVICE_ACTION).size(), 1u);
  EXPECT_EQ(RunArgs(SET_DEVICE_ACTION)[0], QStringList{"SIM-M3-256K"});
  EXPECT_TRUE(Logged("", CONSOLE_CLASS_ERROR).empty());
}

// Each row a file that does not load; its error text after "Script interpretation failure: ".
TEST_F(ProjectTest, AProjectFileThatDoesNotLoadIsReportedOncePerProject) {
  struct ROW {
    const char* sName;
    QByteArray Text;
    const char* sError;
  };
  const ROW aRow[] = {
      // The bad token "@" stands at line 3, column 3.
      {"syntax.ydebug", "void OnProjectLoad(void) {\n}\n  @\n",
       ": expected an identifier at line 3, column 3"},
      {"nohook.ydebug", "void OnLoad(void) {\n}\n",
       "Required user function missing: OnProjectLoad"},
      {"empty.ydebug", "", "empty file"},
      {"zero.ydebug", QByteArray("void OnProjectLoad(void) {\n}\n\0\n", 31), "zero byte at line 3"},
  };
  for (const ROW& r : aRow) {
    const QString Path = Write(QString::fromUtf8(r.sName), r.Text);
    for (int Run = 0; Run < 2; Run++) { // closing forgets the report
      p->Close();
      _aConsole.clear();
      CSignalLog Log(p);
      p->Open(Path);
      EXPECT_FALSE(p->IsLoaded()) << r.sName;
      const std::vector<std::string> Lines =
          Logged("Script interpretation failure: ", CONSOLE_CLASS_ERROR);
      ASSERT_EQ(Lines.size(), 1u) << r.sName;
      EXPECT_NE(Lines[0].find("(86)"), std::string::npos) << Lines[0];
      EXPECT_NE(Lines[0].find(r.sError), std::string::npos) << Lines[0];
      // The main window's report of the same failure is not logged again.
      EXPECT_FALSE(p->ReportScriptFailure()) << r.sName;
      EXPECT_EQ(Logged("Script interpretation failure: ").size(), 1u) << r.sName;
      // The receivers hear of it as of a successful open.
      const std::string sPath = Path.toStdString();
      EXPECT_EQ(Log.aLines,
                (std::vector<std::string>{"ModifiedChanged(false)", "ModifiedChanged(false)",
                                          "AboutToOpen(" + sPath + ")", "Opened(" + sPath + ")"}))
          << r.sName;
    }
  }
}

// A bad token inside a function shows when the function runs: the main window reports the
// failed OnProjectLoad through the project, once per project. The host names the hook.
TEST_F(ProjectTest, ASyntaxErrorInAFunctionIsReportedOncePerProject) {
  const QString Path = Write("body.ydebug", "void OnProjectLoad(void) {\n  int x = ;\n}\n");
  for (int Run = 0; Run < 2; Run++) {
    _aConsole.clear();
    p->Open(Path);
    EXPECT_TRUE(p->IsLoaded());
    EXPECT_NE(PROJSCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), 0);
    EXPECT_TRUE(p->ReportScriptFailure());
    EXPECT_FALSE(p->ReportScriptFailure());
    const std::vector<std::string> Lines =
        Logged("Script interpretation failure: ", CONSOLE_CLASS_ERROR);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_NE(Lines[0].find("Error in script function OnProjectLoad"), std::string::npos)
        << Lines[0];
    p->Close();
  }
}

TEST_F(ProjectTest, AVanishedFileIsReportedAndLeavesThePreviousProject) {
  const QString Path = Write("a.ydebug", _sProject);
  p->Open(Path);
  ASSERT_TRUE(p->IsLoaded());
  const QString Elf = Write("a.elf", "ELF");
  p->SetProgramFile(Elf);
  p->AddSvdFile(QStringLiteral("a.svd"));
  p->SetCorePluginFile(QStringLiteral("CorePluginARM.so"));
  const QString Missing = Dir.filePath("gone.ydebug");
  for (const QString& Bad : {Missing, Dir.path()}) { // a folder is no project file either
    _aConsole.clear();
    CSignalLog Log(p);
    p->Open(Bad);
    EXPECT_FALSE(p->IsLoaded());
    const std::vector<std::string> Lines =
        Logged("File not found: " + Bad.toStdString(), CONSOLE_CLASS_ERROR);
    EXPECT_EQ(Lines.size(), 1u) << Bad.toStdString();
    const std::string sBad = Bad.toStdString();
    EXPECT_EQ(Log.aLines,
              (std::vector<std::string>{"ModifiedChanged(false)", "AboutToOpen(" + sBad + ")",
                                        "Opened(" + sBad + ")"}));
    EXPECT_EQ(p->GetFilePath(), Path);
    EXPECT_EQ(p->GetProgramFile(), Elf);
    EXPECT_EQ(p->GetSvdFiles(), QStringList{"a.svd"});
    EXPECT_EQ(p->GetCorePluginFile(), "CorePluginARM.so");
    EXPECT_TRUE(PROJSCRIPT_IsHookDefined(HOOK_ON_PROJECT_LOAD));
  }
}

// One request as the main window drives it: close, announce, queue, and the timer opens.
TEST_F(ProjectTest, OneOpenRequestAnnouncesItsStepsInOrder) {
  const QString A = Write("a.ydebug", _sProject);
  const QString B = Write("b.ydebug", _sProject);
  p->Open(A);
  ASSERT_TRUE(p->IsLoaded());
  CSignalLog Log(p);
  QSignalSpy Opened(p, &CProject::Opened);
  p->Close();
  p->QueueOpen(B);
  EXPECT_EQ(Opened.count(), 0); // not before the timer
  ASSERT_TRUE(QTest::qWaitFor([&] { return Opened.count() == 1; }, WAIT_MS));
  const std::string sA = A.toStdString();
  const std::string sB = B.toStdString();
  EXPECT_EQ(Log.aLines,
            (std::vector<std::string>{"AboutToClose(" + sA + ")", "ModifiedChanged(false)",
                                      "Closed(" + sA + ")", "AboutToOpen(" + sB + ")",
                                      "ModifiedChanged(false)", "ModifiedChanged(false)",
                                      "AboutToOpen(" + sB + ")", "Opened(" + sB + ")"}));
  EXPECT_EQ(p->GetFilePath(), B);
  EXPECT_TRUE(p->IsLoaded());
}

TEST_F(ProjectTest, EachTimerRunOpensTheOldestQueuedPath) {
  const QString A = Write("a.ydebug", _sProject);
  const QString B = Write("b.ydebug", _sProject);
  QSignalSpy Opened(p, &CProject::Opened);
  p->QueueOpen(A);
  p->QueueOpen(B);
  p->OnOpenTimeout();
  ASSERT_EQ(Opened.count(), 1);
  EXPECT_EQ(Opened[0][0].toString(), A);
  EXPECT_EQ(p->GetOpenQueue(), std::vector<QString>{B});
  p->OnOpenTimeout();
  ASSERT_EQ(Opened.count(), 2);
  EXPECT_EQ(Opened[1][0].toString(), B);
  EXPECT_TRUE(p->GetOpenQueue().empty());
  p->OnOpenTimeout(); // nothing queued
  EXPECT_EQ(Opened.count(), 2);
  // Left to the timer, the rest of the queue is served too.
  p->QueueOpen(A);
  p->QueueOpen(B);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Opened.count() == 4; }, WAIT_MS));
  EXPECT_EQ(Opened[2][0].toString(), A);
  EXPECT_EQ(Opened[3][0].toString(), B);
}

// A script function that asks for another project returns before it is opened.
TEST_F(ProjectTest, APathQueuedWhileAScriptFunctionRunsIsOpenedAfterItReturns) {
  const QString A = Write("a.ydebug", _sProject);
  const QString B = Write("b.ydebug", _sProject);
  p->Open(A);
  ASSERT_TRUE(p->IsLoaded());
  QSignalSpy Opened(p, &CProject::Opened);
  bool bRan = false;
  Host.OnRun = [&](int Id) {
    if (Id != UTIL_LOG_ACTION) return;
    bRan = true;
    p->QueueOpen(B);
    p->OnOpenTimeout(); // the timer fires while the function runs
    EXPECT_EQ(Opened.count(), 0);
    EXPECT_EQ(p->GetOpenQueue(), std::vector<QString>{B});
    QTest::qWait(50); // several timer runs
    EXPECT_EQ(Opened.count(), 0);
  };
  EXPECT_EQ(PROJSCRIPT_CallFunc(QStringLiteral("Busy"), 1000), 0);
  EXPECT_TRUE(bRan);
  EXPECT_EQ(p->GetFilePath(), A);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Opened.count() == 1; }, WAIT_MS));
  EXPECT_EQ(Opened[0][0].toString(), B);
  EXPECT_EQ(p->GetFilePath(), B);
  EXPECT_TRUE(p->GetOpenQueue().empty());
}

TEST_F(ProjectTest, SignalsAreDeclaredInTheirOrder) {
  const QMetaObject* pMeta = p->metaObject();
  const char* const apSignature[] = {
      "ModifiedChanged(bool)", "Saved(QString)",  "AboutToOpen(QString)", "AboutToClose(QString)",
      "Opened(QString)",       "Closed(QString)", "OnOpenTimeout()",
  };
  for (int i = 0; i < (int)(sizeof(apSignature) / sizeof(apSignature[0])); i++) {
    const QMetaMethod m = pMeta->method(pMeta->methodOffset() + i);
    EXPECT_EQ(m.methodSignature().toStdString(), apSignature[i]) << i;
    EXPECT_EQ(m.methodType(), i < 6 ? QMetaMethod::Signal : QMetaMethod::Slot) << i;
  }
}

//
// Reports and the error hook
//

TEST_F(ProjectTest, AMessageIsReportedOncePerProjectIgnoringCase) {
  struct ROW {
    const char* sText;
    bool bLogged;
  };
  const ROW aRow[] = {
      {"aa", true},
      {"b@", true}, // one djb2 hash with "aa", another message
      {"AA", false},
      {"Program file not found: a.elf", true},
      {"program FILE not found: A.ELF", false},
      {"Program file not found: b.elf", true},
  };
  for (const ROW& r : aRow)
    EXPECT_EQ(p->ReportOnce(QString::fromUtf8(r.sText), MSG_WARNING), r.bLogged) << r.sText;
  EXPECT_EQ(Logged("aa", CONSOLE_CLASS_WARNING).size(), 1u);
  EXPECT_EQ(Logged("b@").size(), 1u);
  EXPECT_EQ(Logged("not found").size(), 2u);
  p->Close();
  EXPECT_TRUE(p->ReportOnce(QStringLiteral("AA"), MSG_WARNING));
}

TEST_F(ProjectTest, TheErrorHookGetsTheLoggedErrorOnce) {
  const QString Path = Write("onerror.ydebug", "void OnProjectLoad(void) {\n}\n"
                                               "int OnError(const char* sText) {\n"
                                               "  Util.Log(sText);\n"
                                               "  return 7;\n"
                                               "}\n");
  p->Open(Path);
  ASSERT_TRUE(p->IsLoaded());
  APP_SetGuiThread();
  // The hook logs an error itself: that one does not run it again.
  Host.OnRun = [](int Id) {
    if (Id == UTIL_LOG_ACTION) LOG_Error(QStringLiteral("error inside OnError"));
  };
  LOG_Error(QStringLiteral("the target did not halt"));
  const std::vector<QStringList> Args = RunArgs(UTIL_LOG_ACTION);
  ASSERT_EQ(Args.size(), 1u);
  ASSERT_EQ(Args[0].size(), 1);
  EXPECT_TRUE(Args[0][0].contains("the target did not halt", Qt::CaseInsensitive))
      << Args[0][0].toStdString();
  EXPECT_EQ(Logged("error inside OnError").size(), 1u);
  // Called directly, with the result of the function.
  Host.OnRun = nullptr;
  I64 Result = -1;
  EXPECT_EQ(p->RunErrorHook({QStringLiteral("direct")}, &Result), 0);
  EXPECT_EQ(Result, 7);
  EXPECT_EQ(RunArgs(UTIL_LOG_ACTION).back(), QStringList{"direct"});
}

TEST_F(ProjectTest, AnErrorHookThatFailsIsReportedOnce) {
  const QString Path = Write("badhook.ydebug", "int Zero;\n"
                                               "void OnProjectLoad(void) {\n}\n"
                                               "int OnError(const char* sText) {\n"
                                               "  return 1 / Zero;\n"
                                               "}\n");
  p->Open(Path);
  ASSERT_TRUE(p->IsLoaded());
  EXPECT_NE(p->RunErrorHook({QStringLiteral("first")}, nullptr), 0);
  EXPECT_TRUE(PROJSCRIPT_HasError());
  EXPECT_EQ(Logged("Script interpretation failure: ").size(), 1u);
  p->RunErrorHook({QStringLiteral("second")}, nullptr);
  EXPECT_EQ(Logged("Script interpretation failure: ").size(), 1u);
}

} // namespace
