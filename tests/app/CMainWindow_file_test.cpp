// The File commands through the console of the real main window (documents saved, saved as,
// copied and reloaded; the file browser, locate, save all and new project), the System
// Variables dialog of Tools.SysVars, the start-up choices and the main window's reactions to an
// opened program, a started instruction trace and a loaded snapshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <utility>

#include "app/CMainWindow.h"
#include "app/snapshothost.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/instcache.h"
#include "device/probeif.h"
#include "gui/widgets/CSysVarsEditor.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "project/CProject.h"
#include "project/CSysVarsDialog.h"
#include "script/action.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/demo_install.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/values/values_oracle.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_file_test"); }
  static CMainWindow* Shown() {
    CMainWindow* p = Main();
    p->resize(1200, 800);
    EXPECT_TRUE(TEST_ShowMainWindow(p));
    return p;
  }
  static void SnapshotLoaded() { OnSnapshotLoaded(); }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace filetest {

// Records the URLs the desktop services are asked to open.
class CUrlRecorder : public QObject {
  Q_OBJECT
public slots:
  void Open(const QUrl& Url) { Urls << Url; }

public:
  QList<QUrl> Urls;
};

// Counts the windows' snapshot-loaded calls.
class CSnapshotSpy : public QObject {
  Q_OBJECT
public slots:
  void OnDebugSnapshotLoaded() { n++; }

public:
  int n = 0;
};

} // namespace filetest

using filetest::CSnapshotSpy;
using filetest::CUrlRecorder;

namespace {

using T = CMainWindowTest<CThisFile>;

QStringList _Errors;
QStringList _Lines;
void _RecordEcho(const QString& Line, I32 ColorId) {
  _Lines << Line;
  if (ColorId == CMDECHO_COLOR_ERROR) _Errors << Line;
}

// A console line run; the error line it printed, empty when none.
QString _Console(const QString& Line) {
  CMDECHO_SetLineSink(&_RecordEcho);
  _Errors.clear();
  _Lines.clear();
  EXPECT_EQ(CMDECHO_ExecuteCommand(Line), 1) << Line.toStdString();
  CMDECHO_SetLineSink(nullptr);
  return _Errors.join('\n');
}

// An answer that acts on the shown dialog itself.
PROMPT_ANSWER _Act(std::function<void(QDialog*)> pfAction) {
  PROMPT_ANSWER Answer;
  Answer.Action = std::move(pfAction);
  return Answer;
}

QString _Quoted(const QString& Path) {
  return QStringLiteral("\"%1\"").arg(Path);
}

QByteArray _Read(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool _Write(const QString& Path, const QByteArray& Bytes) {
  QFile f(Path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

CSourceWindow* _Source() {
  return CSourceWindow::GetInstance();
}

bool _IsOpen(const QString& Path) {
  const CSourceWindow* p = _Source();
  return p->GetFile(Path).TabIdx >= 0 && !p->GetFile(Path).FilePath.isEmpty();
}

// Types at the start of the current document.
void _Edit(const QString& Text) {
  CSourceEditor* e = _Source()->GetEditor();
  T::Main()->activateWindow();
  e->GetCanvas()->setFocus();
  e->SetCursor(QPoint(0, 0));
  QTest::keyClicks(e->GetCanvas(), Text);
}

// An empty project without documents.
void _EmptyProject() {
  T::Shown();
  CMDBODY_Run(ACTION_FindByCommandName("File.CloseAll"));
  T::Main()->CreateProject(QString(), nullptr, {}, false);
}

// Edit then File.Save writes the edited text; File.SaveAs moves the document, File.SaveCopyAs
// writes a copy and keeps the document's path; File.Reload shows what changed on disk.
TEST(FileCommands, SaveSaveAsCopyAndReloadADocument) {
  _EmptyProject();
  QTemporaryDir Dir;
  const QString Basic = Dir.filePath("basic.c");
  ASSERT_TRUE(QFile::copy(FIRMWARE_SIM_DIR "/basic.c", Basic));
  const QByteArray Original = _Read(Basic);
  EXPECT_EQ(_Console("File.Open(" + _Quoted(Basic) + ")"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return _IsOpen(Basic); }, 20000));

  _Edit("/* edited */");
  ASSERT_TRUE(_Source()->GetFile(Basic).Modified);
  EXPECT_EQ(_Console("File.Save()"), "");
  EXPECT_EQ(_Read(Basic), "/* edited */" + Original);
  EXPECT_FALSE(_Source()->GetFile(Basic).Modified);
  EXPECT_TRUE(_Lines.join('\n').contains("File.Save")) << _Lines.join('\n').toStdString();

  // Save as: the document now lives at the new path, in a folder with a blank in its name.
  ASSERT_TRUE(QDir(Dir.path()).mkpath("new dir"));
  const QString Moved = Dir.filePath("new dir/moved.c");
  EXPECT_EQ(_Console("File.SaveAs(" + _Quoted(Basic) + ", " + _Quoted(Moved) + ")"), "");
  EXPECT_EQ(_Read(Moved), _Read(Basic));
  EXPECT_TRUE(_IsOpen(Moved));
  EXPECT_FALSE(_IsOpen(Basic));
  EXPECT_TRUE(_Lines.join('\n').contains(_Quoted(Moved))) << _Lines.join('\n').toStdString();

  // Save a copy: the copy is written, the document keeps its path.
  _Edit("x");
  const QString Copy = Dir.filePath("copy.c");
  EXPECT_EQ(_Console("File.SaveCopyAs(" + _Quoted(Moved) + ", " + _Quoted(Copy) + ")"), "");
  EXPECT_EQ(_Read(Copy), "x/* edited */" + Original);
  EXPECT_EQ(_Read(Moved), "/* edited */" + Original);
  EXPECT_TRUE(_IsOpen(Moved));
  EXPECT_TRUE(_Source()->GetFile(Moved).Modified);
  EXPECT_EQ(_Console("File.Save(" + _Quoted(Moved) + ")"), "");

  // Reload after the file changed on disk.
  ASSERT_TRUE(_Write(Moved, "int changed_on_disk;\n"));
  EXPECT_EQ(_Console("File.Reload(" + _Quoted(Moved) + ")"), "");
  EXPECT_TRUE(_Source()->GetDocText(Moved, true).startsWith("int changed_on_disk;"))
      << _Source()->GetDocText(Moved, true).left(80).toStdString();
  CMDBODY_Run(ACTION_FindByCommandName("File.CloseAll"));
}

// The failures of the document commands, each with its text; a cancelled save dialog gives
// "Invalid filename" and writes nothing.
TEST(FileCommands, FailuresOfTheDocumentCommands) {
  _EmptyProject();
  CPromptAnswerer Answerer;
  QTemporaryDir Dir;
  // A document opened blank for a file that does not exist has never been saved.
  const QString Unsaved = Dir.filePath("never_saved.c");
  _Source()->Open(Unsaved);
  ASSERT_TRUE(_IsOpen(Unsaved));
  const QString Basic = Dir.filePath("basic.c");
  ASSERT_TRUE(QFile::copy(FIRMWARE_SIM_DIR "/basic.c", Basic));
  _Source()->Open(Basic, DOC_OPEN_FIRST_TAB);
  // File.Save is enabled while the current document is modified.
  _Edit("int x;");
  T::Main()->UpdateActions();
  ASSERT_TRUE(ACTION_IsEnabled(ACTION_FindByCommandName("File.Save")));
  const QString Missing = Dir.filePath("not_open.c");
  const struct {
    QString Line;
    const char* sError; // the text after the call's echo; empty for success
    int nDialogs;       // file dialogs answered with Escape
  } aRows[] = {
      {"File.Save(" + _Quoted(Unsaved) + ")", "Invalid file or directory path", 0},
      {"File.Save(" + _Quoted(Missing) + ")", "File is not open", 0},
      {"File.SaveAs(" + _Quoted(Missing) + ", " + _Quoted(Dir.filePath("x.c")) + ")",
       "File is not open", 0},
      {"File.SaveCopyAs(" + _Quoted(Missing) + ", \"\")", "File is not open", 0},
      {"File.SaveAs(" + _Quoted(Basic) + ", \"\")", "Invalid filename", 1},
      {"File.SaveCopyAs(" + _Quoted(Basic) + ", \"\")", "Invalid filename", 1},
      {"File.SaveAs(" + _Quoted(Basic) + ", " + _Quoted("/nonexistent/dir/x.c") + ")",
       "Invalid file or directory path", 0},
      {"File.Reload(" + _Quoted(Missing) + ")", "Invalid parameter", 0},
      {"File.Reload()", "Wrong parameter count", 0},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Line.toStdString());
    const int Seen = Answerer.Seen.size();
    for (int i = 0; i < Row.nDialogs; i++)
      Answerer.Push(PROMPT_Escape());
    const QString Error = _Console(Row.Line);
    EXPECT_TRUE(Error.contains(QString::fromLatin1(Row.sError))) << Error.toStdString();
    EXPECT_EQ(Answerer.Seen.size() - Seen, Row.nDialogs);
    if (Row.nDialogs > 0) {
      const QString Title =
          Row.Line.startsWith("File.SaveAs") ? "Save basic.c As" : "Save Copy of basic.c As";
      EXPECT_EQ(Answerer.Last().Title, Title);
    }
  }
  EXPECT_FALSE(QFileInfo::exists(Unsaved));
  EXPECT_EQ(Answerer.Unexpected(), 0);
  CMDBODY_Run(ACTION_FindByCommandName("File.CloseAll"));
}

// File.SelectInExplorer of a file and of a folder asks the desktop to open the folder; a path
// that exists nowhere is refused.
TEST(FileCommands, SelectInExplorerOpensTheFolder) {
  _EmptyProject();
  QTemporaryDir Dir;
  const QString File = Dir.filePath("basic.c");
  ASSERT_TRUE(QFile::copy(FIRMWARE_SIM_DIR "/basic.c", File));
  ASSERT_TRUE(QDir(Dir.path()).mkpath("sub"));
  CUrlRecorder Viewer;
  QDesktopServices::setUrlHandler("file", &Viewer, "Open");
  const struct {
    QString Location;
    QString Folder; // the folder shown; empty: refused
  } aRows[] = {
      {File, Dir.path()},
      {Dir.filePath("sub"), Dir.filePath("sub")},
      {Dir.filePath("nowhere/at/all.c"), QString()},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Location.toStdString());
    const qsizetype Before = Viewer.Urls.size();
    const QString Error = _Console("File.SelectInExplorer(" + _Quoted(Row.Location) + ")");
    if (Row.Folder.isEmpty()) {
      EXPECT_TRUE(Error.contains("Invalid file or directory path")) << Error.toStdString();
      EXPECT_EQ(Viewer.Urls.size(), Before);
      continue;
    }
    EXPECT_EQ(Error, "");
    ASSERT_EQ(Viewer.Urls.size(), Before + 1);
    EXPECT_EQ(QFileInfo(Viewer.Urls.last().toLocalFile()).canonicalFilePath(),
              QFileInfo(Row.Folder).canonicalFilePath());
  }
  QDesktopServices::unsetUrlHandler("file");
}

// File.Locate of a source name: the chosen file (of another name) becomes the file alias, and
// the source then opens from there; a cancelled dialog adds nothing.
TEST(FileCommands, LocateRecordsTheChosenFileAsAlias) {
  _EmptyProject();
  CPromptAnswerer Answerer;
  QTemporaryDir Dir;
  const QString Chosen = Dir.filePath("basic_found.c");
  ASSERT_TRUE(QFile::copy(FIRMWARE_SIM_DIR "/basic.c", Chosen));
  const QString Name = QStringLiteral("/build/elsewhere/basic.c");
  Answerer.Push(PROMPT_Escape());
  EXPECT_EQ(_Console("File.Locate(" + _Quoted(Name) + ")"), "");
  EXPECT_FALSE(CFileFinder::GetInstance()->GetAliases().contains(Name));
  EXPECT_EQ(Answerer.Last().Title, "Locate File");
  Answerer.Push(PROMPT_File(Chosen));
  EXPECT_EQ(_Console("File.Locate(" + _Quoted(Name) + ")"), "");
  EXPECT_EQ(CFileFinder::GetInstance()->GetAliases().value(Name), Chosen);
  EXPECT_EQ(QFileInfo(CFileFinder::GetInstance()->FindFile(Name, false)).absoluteFilePath(),
            QFileInfo(Chosen).absoluteFilePath());
  // Nothing to locate: nothing asked.
  EXPECT_EQ(_Console("File.Locate()"), "");
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Answerer.Pending(), 0);
}

// File.SaveAll saves a project without a file through the save dialog of File.SaveProjectAs
// and one with a file in place; then the modified documents.
TEST(FileCommands, SaveAllSavesTheProjectAndTheDocuments) {
  _EmptyProject();
  CPromptAnswerer Answerer;
  QTemporaryDir Dir;
  T::Main()->CreateProject(QString(), nullptr, {"Project.AddSearchPath (\"/some/where\");"}, false);
  ASSERT_TRUE(CProject::GetInstance()->IsModified());
  const QString Doc = Dir.filePath("basic.c");
  ASSERT_TRUE(QFile::copy(FIRMWARE_SIM_DIR "/basic.c", Doc));
  _Source()->Open(Doc);
  _Edit("//");
  const QString Asked = Dir.filePath("asked.ydebug");
  Answerer.Push(PROMPT_File(Asked));
  EXPECT_EQ(_Console("File.SaveAll()"), "");
  EXPECT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Asked);
  EXPECT_FALSE(CProject::GetInstance()->IsModified());
  EXPECT_TRUE(_Read(Asked).contains("/some/where"));
  EXPECT_TRUE(_Read(Doc).startsWith("//"));

  // With its file the project is written there again, without a question.
  // Nothing is modified now, so the menu entry is disabled: the command's slot runs it.
  ASSERT_TRUE(_Write(Asked, "// replaced on disk\n"));
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "File.SaveAll", {}), "");
  EXPECT_EQ(Answerer.Seen.size(), 1);
  EXPECT_TRUE(_Read(Asked).contains("/some/where")) << _Read(Asked).toStdString();
  EXPECT_EQ(Answerer.Unexpected(), 0);
  CMDBODY_Run(ACTION_FindByCommandName("File.CloseAll"));
}

// A modified project that has a file: File.SaveAll writes it in place without asking, and
// closing the main window answered Yes saves it and closes.
TEST(FileCommands, ModifiedProjectWithAFileIsSavedInPlace) {
  _EmptyProject();
  CPromptAnswerer Answerer;
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("in_place.ydebug");
  ASSERT_TRUE(_Write(Path, "// before\n"));
  T::Main()->CreateProject(Path, nullptr, {"Project.AddSearchPath (\"/in/place\");"}, false);
  ASSERT_TRUE(CProject::GetInstance()->IsModified());
  EXPECT_EQ(_Console("File.SaveAll()"), "");
  EXPECT_EQ(Answerer.Seen.size(), 0);
  EXPECT_TRUE(_Read(Path).contains("/in/place")) << _Read(Path).toStdString();
  EXPECT_FALSE(CProject::GetInstance()->IsModified());

  const QString Closing = Dir.filePath("closing.ydebug");
  ASSERT_TRUE(_Write(Closing, "// before\n"));
  T::Main()->CreateProject(Closing, nullptr, {"Project.AddSearchPath (\"/on/close\");"}, false);
  ASSERT_TRUE(CProject::GetInstance()->IsModified());
  Answerer.Push(PROMPT_Click(QMessageBox::Yes));
  T::Main()->close();
  EXPECT_EQ(Answerer.Seen.size(), 1);
  EXPECT_TRUE(_Read(Closing).contains("/on/close")) << _Read(Closing).toStdString();
  EXPECT_FALSE(T::Main()->isVisible());
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// File.OpenProjectInEditor shows the project file as the first tab.
TEST(FileCommands, OpenProjectInEditorShowsTheProjectFile) {
  _EmptyProject();
  QTemporaryDir Dir;
  const QString Project = Dir.filePath("edit.ydebug");
  EXPECT_EQ(_Console("File.SaveProjectAs(" + _Quoted(Project) + ")"), "");
  EXPECT_EQ(_Console("File.OpenProjectInEditor()"), "");
  EXPECT_TRUE(_IsOpen(Project));
  EXPECT_EQ(_Source()->GetFile(Project).TabIdx, 0);
  CMDBODY_Run(ACTION_FindByCommandName("File.CloseAll"));
}

bool _Unthrottle() {
  char acErr[256];
  YELKINARM_Close();
  return YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) == 0;
}

bool _StartDemo(const CDemoInstallDir& Install) {
  T::Shown();
  if (!_Unthrottle()) return false;
  if (APP_OpenStartProject(T::Main()) != Install.Demo("demo.ydebug")) return false;
  if (!TEST_WaitProjectLoaded(Install.Demo("demo.ydebug"))) return false;
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  if (!TEST_RunCommandSlot(T::Main(), "Debug.Start", {}).isEmpty()) return false;
  return QTest::qWaitFor(
      [&] { return AtSymbol.count() == 1 && CDevice::GetInstance()->IsHalted(); }, 30000);
}

// File.NewProject while connected: No keeps the session and the project; Yes stops the
// session and leaves an empty project without a program file, running no hook.
TEST(FileCommands, NewProjectWhileConnectedAsksToStop) {
  CDemoInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  CPromptAnswerer Answerer;
  const QString Demo = Install.Demo("demo.ydebug");
  Answerer.Push(PROMPT_Click(QMessageBox::No));
  EXPECT_EQ(_Console("File.NewProject()"), "");
  EXPECT_TRUE(CDevice::GetInstance()->IsConnected());
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Demo);
  EXPECT_TRUE(ELF_IsOpen());

  Answerer.Push(PROMPT_Click(QMessageBox::Yes));
  EXPECT_EQ(_Console("File.NewProject()"), "");
  EXPECT_TRUE(QTest::qWaitFor([] { return !CDevice::GetInstance()->IsConnected(); }, 20000));
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), "");
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), "");
  EXPECT_FALSE(ELF_IsOpen());
  EXPECT_EQ(Answerer.Unexpected(), 0);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
}

// The demo program opened and not yet connected: its code is analysed at once; starting the
// instruction trace with nothing in the cache warns.
TEST(ProgramReactions, CodeAnalysedOnOpenAndTraceWarnsOnAnEmptyCache) {
  CDemoInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  ASSERT_EQ(APP_OpenStartProject(T::Main()), Install.Demo("demo.ydebug"));
  ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Demo("demo.ydebug")));
  EXPECT_FALSE(CDevice::GetInstance()->IsConnected());
  EXPECT_FALSE(Core::GetInstCacheRanges().isEmpty());
  EXPECT_TRUE(Core::InstCacheHasCode());

  CPromptAnswerer Answerer;
  T::Main()->OnDeviceStartInstTraceDone();
  EXPECT_EQ(Answerer.Seen.size(), 0); // the cache holds the program's code
  T::Main()->CreateProject(QString(), nullptr, {}, false);
  Core::ClearInstCache();
  ASSERT_FALSE(Core::InstCacheHasCode());
  Answerer.Push(PROMPT_Click(QMessageBox::Ok));
  T::Main()->OnDeviceStartInstTraceDone();
  EXPECT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(Answerer.Unexpected(), 0);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
}

// A rebuilt program opened again at the same path: the source files that changed on disk are
// read again before the breakpoints are placed anew, so each lands on gdb's "break basic.c:N"
// line of the new build and a breakpoint whose line text changed comes back disabled. First
// with basic.c known to the source window without a tab (read for the breakpoint commands),
// then with it open in a tab, rebuilt back to the first pair.
TEST(ProgramReactions, ReopenedProgramReadsChangedSourcesBeforeTheBreakpoints) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  _EmptyProject();
  CPromptAnswerer Answerer;
  QTemporaryDir Dir;
  const QString Elf = Dir.filePath("basic.elf");
  const QString Src = Dir.filePath("basic.c");
  // The program names its sources relative to the folder it was built in: this one.
  struct CCurrentDir {
    const QString Old = QDir::currentPath();
    ~CCurrentDir() { QDir::setCurrent(Old); }
  } Restore;
  QDir::setCurrent(Dir.path());
  const auto Install = [&](const char* sElf, const char* sSrc) {
    QFile::remove(Elf);
    QFile::remove(Src);
    return QFile::copy(ORACLE_Firmware(sElf), Elf) && QFile::copy(ORACLE_Firmware(sSrc), Src);
  };
  const auto Settled = [] {
    CBreakpointWindow* p = CBreakpointWindow::GetIfCreated();
    return p != nullptr && QTest::qWaitFor([p] { return !p->IsUpdating(); }, 20000);
  };
  ASSERT_TRUE(Install("basic_m3_O0.elf", "basic.c"));
  EXPECT_EQ(_Console("File.Open(" + _Quoted(Elf) + ")"), "");
  ASSERT_TRUE(ELF_IsOpen());
  EXPECT_EQ(_Console("File.Close(" + _Quoted(Src) + ")"), ""); // the program's entry showed it
  const U32 aLines[] = {78, 150, 194}; // the rebuild inserts two lines above and changes 194
  for (U32 n : aLines)
    EXPECT_EQ(_Console(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(n)), "");
  ASSERT_TRUE(Settled());
  CBreakpointWindow* pBPs = CBreakpointWindow::GetIfCreated();
  const U32 FileNo = ELF_GetSrcFileNo("basic.c");
  for (U32 n : aLines)
    ASSERT_EQ(pBPs->GetBPBySrcLoc(CSrcLoc(FileNo, n)).State, BP_STATE_ON) << n;
  ASSERT_FALSE(_IsOpen(Src));
  _Source()->Register(Src); // known without a tab, as the breakpoints' line texts leave it
  ASSERT_FALSE(_Source()->GetFile(Src).FilePath.isEmpty());
  const struct {
    const char* sElf;
    const char* sSrc;
    bool WithTab;  // basic.c open in a tab before the rebuild
    U32 aNow[3];   // where the breakpoints of aLines stand afterwards
    int aState[3]; // their states
  } aRows[] = {
      {"rebuilt/basic_m3_O0_moved.elf",
       "rebuilt/basic_moved.c",
       false,
       {80, 152, 196},
       {BP_STATE_ON, BP_STATE_ON, BP_STATE_DISABLED}},
      {"basic_m3_O0.elf",
       "basic.c",
       true,
       {78, 150, 194},
       {BP_STATE_ON, BP_STATE_ON, BP_STATE_DISABLED}},
  };
  U32 aWas[3] = {78, 150, 194};
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sElf);
    if (Row.WithTab) {
      EXPECT_EQ(_Console("File.Open(" + _Quoted(Src) + ")"), "");
      ASSERT_TRUE(QTest::qWaitFor([&] { return _IsOpen(Src); }, 20000));
    }
    ASSERT_TRUE(Install(Row.sElf, Row.sSrc));
    EXPECT_EQ(_Console("File.Open(" + _Quoted(Elf) + ")"), "");
    ASSERT_TRUE(Settled());
    pBPs->Refresh();
    EXPECT_EQ(_IsOpen(Src), Row.WithTab);
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(Row.aNow[i]);
      QString Why;
      const QList<U64> Gdb =
          ORACLE_GdbBreakAddrs(Elf, QStringLiteral("basic.c:%1").arg(Row.aNow[i]), &Why);
      ASSERT_FALSE(Gdb.isEmpty()) << Why.toStdString();
      const CBreakpoint b = pBPs->GetBPBySrcLoc(CSrcLoc(FileNo, Row.aNow[i]));
      EXPECT_EQ(b.State, Row.aState[i]);
      EXPECT_EQ(CBreakpointWindow::GetSrcLocCodeAddrs(b.Loc).value(0), Gdb[0]);
      if (aWas[i] != Row.aNow[i]) {
        EXPECT_FALSE(pBPs->GetBPBySrcLoc(CSrcLoc(FileNo, aWas[i])).HoldsSomething());
      }
      aWas[i] = Row.aNow[i];
    }
    EXPECT_EQ(pBPs->GetBPs(true).size(), 3);
  }
  EXPECT_EQ(Answerer.Unexpected(), 0);
  CMDBODY_Run(ACTION_FindByCommandName("File.CloseAll"));
}

// After a snapshot was loaded the windows hear of it once, at the next completed
// set-exec-state job.
TEST(ProgramReactions, SnapshotLoadedReachesTheWindowsOnce) {
  _EmptyProject();
  CSnapshotSpy Spy;
  QObject::connect(T::Main(), SIGNAL(DebugSnapshotLoaded()), &Spy, SLOT(OnDebugSnapshotLoaded()));
  T::Main()->OnDeviceSetExecStateDone(0, 0, 0, 0);
  EXPECT_EQ(Spy.n, 0);
  T::SnapshotLoaded();
  EXPECT_EQ(Spy.n, 0);
  T::Main()->OnDeviceSetExecStateDone(0, 0, 0, 0);
  EXPECT_EQ(Spy.n, 1);
  T::Main()->OnDeviceSetExecStateDone(0, 0, 0, 0);
  EXPECT_EQ(Spy.n, 1);
}

// Tools.SysVars shows the dialog once and returns after it closes; Save with a cell editor
// still open stores the typed value into the project file.
TEST(SysVarsDialog, SaveStoresTheTypedValueIntoTheProjectFile) {
  _EmptyProject();
  QTemporaryDir Dir;
  const QString Project = Dir.filePath("vars.ydebug");
  EXPECT_EQ(_Console("File.SaveProjectAs(" + _Quoted(Project) + ")"), "");
  const QList<I32>& Listed = CSysVarsDialog::GetListedSysVars();
  EXPECT_EQ(&Listed, &CSysVarsDialog::GetListedSysVars()); // computed once
  ASSERT_TRUE(Listed.contains(VAR_BREAK_AT_THIS_SYMBOL));
  for (I32 Id : Listed)
    EXPECT_TRUE(Id >= 0 && Id <= 117) << Id;

  CPromptAnswerer Answerer;
  // Closed with its own Close button.
  Answerer.Push(_Act([](QDialog* p) {
    EXPECT_EQ(p->windowTitle(), "System Variables");
    QDialogButtonBox* pBox = p->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(pBox->button(QDialogButtonBox::Save)->text(), "  Save to Project  ");
    pBox->button(QDialogButtonBox::Close)->click();
  }));
  EXPECT_EQ(_Console("Tools.SysVars()"), "");
  EXPECT_EQ(Answerer.Seen.size(), 1);

  // A value typed into the open cell editor, then Save.
  Answerer.Push(_Act([&](QDialog* p) {
    CSysVarsEditor* pTable = p->findChild<CSysVarsEditor*>("tableWidget");
    ASSERT_NE(pTable, nullptr);
    const int Row = (int)pTable->GetSysVars().indexOf(VAR_BREAK_AT_THIS_SYMBOL);
    if (Row < 0) p->close();
    ASSERT_GE(Row, 0);
    int ViewRow = -1;
    QStringList Texts;
    for (int r = 0; r < pTable->rowCount(); r++) {
      for (int c = 0; c < pTable->columnCount(); c++) {
        QTableWidgetItem* pItem = pTable->item(r, c);
        if (pItem == nullptr) continue;
        Texts << pItem->text();
        if (pItem->text().contains("BREAK_AT_THIS_SYMBOL")) ViewRow = r;
      }
    }
    if (ViewRow < 0) p->close();
    ASSERT_GE(ViewRow, 0) << Texts.join('|').toStdString();
    QTableWidgetItem* pValue = pTable->item(ViewRow, CSysVarsEditor::COL_VALUE);
    pTable->setCurrentItem(pValue);
    pTable->editItem(pValue);
    auto* pEdit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (pEdit == nullptr) pEdit = pTable->findChild<QLineEdit*>();
    if (pEdit == nullptr) p->close();
    ASSERT_NE(pEdit, nullptr);
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "typed_symbol");
    p->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->click();
  }));
  EXPECT_EQ(_Console("Tools.SysVars()"), "");
  EXPECT_EQ(Answerer.Seen.size(), 2);
  EXPECT_EQ(QString::fromUtf8(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL)), "typed_symbol");
  EXPECT_TRUE(_Read(Project).contains("typed_symbol")) << _Read(Project).toStdString();
  EXPECT_EQ(_Console("Tools.SysVars(1)").endsWith("Wrong parameter count"), true);
  EXPECT_EQ(Answerer.Unexpected(), 0);
  SYSVAR_SetText(VAR_BREAK_AT_THIS_SYMBOL, "main");
}

// The first choice at start-up: the demonstration project without recent projects, a new
// project and the wizard when it is not installed; with recent projects and the preference
// off, the welcome screen, whose four results act as chosen and whose close opens nothing.
TEST(StartUp, FirstChoiceAndTheWelcomeScreen) {
  T::Shown();
  const QStringList Recent = T::Main()->GetRecentProjects();
  const I64 Pref = SYSVAR_GetInt(PREF_START_WITH_MOST_RECENT_PROJ);
  SYSVAR_SetInt(PREF_START_WITH_MOST_RECENT_PROJ, 0);
  {
    CDemoInstallDir Install;
    T::Main()->SetRecentProjects({});
    EXPECT_EQ(APP_GetFirstChoice(T::Main()), APP_FIRST_DEMO);
    APP_SetInstallDir(Install.Dir.filePath("nothing_here"));
    EXPECT_EQ(APP_GetFirstChoice(T::Main()), APP_FIRST_NEW);
  }
  QTemporaryDir Dir;
  _EmptyProject();
  const QString Project = Dir.filePath("recent.ydebug");
  EXPECT_EQ(_Console("File.SaveProjectAs(" + _Quoted(Project) + ")"), "");
  T::Main()->SetRecentProjects({Project});
  EXPECT_EQ(APP_GetFirstChoice(T::Main()), APP_FIRST_WELCOME);
  SYSVAR_SetInt(PREF_START_WITH_MOST_RECENT_PROJ, 1);
  EXPECT_EQ(APP_GetFirstChoice(T::Main()), APP_FIRST_COMMAND_LINE);
  SYSVAR_SetInt(PREF_START_WITH_MOST_RECENT_PROJ, 0);

  CPromptAnswerer Answerer;
  auto Click = [](const char* sButton) {
    return _Act([sButton](QDialog* p) {
      QPushButton* pButton = p->findChild<QPushButton*>(sButton);
      ASSERT_NE(pButton, nullptr) << sButton;
      pButton->click();
    });
  };
  // Closed: nothing opens.
  T::Main()->CreateProject(QString(), nullptr, {}, false);
  Answerer.Push(PROMPT_Escape());
  APP_RunWelcomeScreen(T::Main());
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), "");
  // A recent project: File.Open with its path.
  Answerer.Push(Click("buttonLoadRecent"));
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Ignore)); // the project has no device
  APP_RunWelcomeScreen(T::Main());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return CProject::GetInstance()->GetFilePath() == Project; }, 20000));
  // Start empty: File.NewProject.
  Answerer.Push(Click("buttonStartEmpty"));
  APP_RunWelcomeScreen(T::Main());
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), "");
  // Load existing: the open-project dialog, cancelled here.
  Answerer.Push(Click("buttonLoadExisting"));
  Answerer.Push(PROMPT_Escape());
  APP_RunWelcomeScreen(T::Main());
  EXPECT_EQ(Answerer.Last().sClass, "QFileDialog");
  // Create new: an empty project, then the wizard (closed here).
  Answerer.Push(Click("buttonCreateNew"));
  Answerer.Push(PROMPT_Escape());
  APP_RunWelcomeScreen(T::Main());
  EXPECT_EQ(Answerer.Last().sClass, "CProjectWizard");
  for (const PROMPT_SEEN& Seen : Answerer.Seen)
    EXPECT_FALSE(Seen.Unexpected) << Seen.sClass.toStdString() << " " << Seen.Title.toStdString();
  T::Main()->SetRecentProjects(Recent);
  SYSVAR_SetInt(PREF_START_WITH_MOST_RECENT_PROJ, Pref);
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
}

} // namespace

#include "CMainWindow_file_test.moc"
