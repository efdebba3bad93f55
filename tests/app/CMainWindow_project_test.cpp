// Projects, program files and the download on the real main window with the simulated target
// and the ARM core plug-in: the demonstration project opened as the program entry opens it, run
// to main and stepped against gdb on QEMU; the project and program-file edge cases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QStyle>
#include <QPushButton>
#include <QToolButton>

#include <cstring>
#include <memory>
#include <string>

#include "app/CMainWindow.h"
#include "app/cmdline.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/codeimg.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "core/yfile_priv.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceEventListener.h"
#include "device/instcache.h"
#include "device/probeif.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callstack/CCallStackDataModel.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CSymbolsDataModel.h"
#include "gui/windows/symbols/CWatchDataModel.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "project/CProject.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/osplugin.h"
#include "project/projedit.h"
#include "gui/framework/viewtick.h"
#include "script/action.h"
#include "script/projscript.h"
#include "tests/support/test_deadline.h"
#include "symbols/symdb.h"
#include "tests/app/demo_install.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"

// White-box access to the main window's fields.
namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_project_test"); }
  static U32& OpenFlags() { return Main()->m_ProgramOpenFlags; }
  static void CheckProgramFileChanged() { Main()->_CheckProgramFileChanged(); }
  static QString& DefaultDir() { return Main()->m_DefaultDir; }
  static QStringList& RecentProjects() { return Main()->m_RecentProjects; }
  static CConsoleWindow* Console() {
    return qobject_cast<CConsoleWindow*>(Main()->m_ConsoleWindow);
  }
  static CSourceWindow* Source() { return qobject_cast<CSourceWindow*>(Main()->m_SourceWindow); }
  static CWatchWindow* Watch() {
    return Main()->m_WatchWindows.isEmpty()
               ? nullptr
               : qobject_cast<CWatchWindow*>(Main()->m_WatchWindows[0]);
  }
  // Made on first use: asking for it makes it.
  static CCallStackWindow* CallStack() {
    return qobject_cast<CCallStackWindow*>(Main()->GetDebugWindow(&CMainWindow::m_CallStackWindow));
  }
  static CWindow* Functions() { return Main()->GetDebugWindow(&CMainWindow::m_FunctionsWindow); }
  static CWindow* Globals() { return Main()->GetDebugWindow(&CMainWindow::m_GlobalsWindow); }
  static CWindow* CodeProfileIfMade() { return Main()->m_CodeProfileWindow; }
  static int& OpenPaintHoldMs() { return Main()->_OpenPaintHoldMs; }
  // The window shown and its windows connected, as the program entry leaves it.
  static CMainWindow* Shown() {
    CMainWindow* p = Main();
    p->resize(1200, 800);
    EXPECT_TRUE(TEST_ShowMainWindow(p));
    return p;
  }
};

template <> class CProjectTest<CThisFile> {
public:
  static void SetModified(bool Modified) { CProject::GetInstance()->_Modified = Modified; }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

CDevice* _Device() {
  return CDevice::GetInstance();
}

int _Id(const char* sCommand) {
  return ACTION_FindByCommandName(sCommand);
}

// The result text of a command run through its slot.
QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

// The same as its menu entry runs it: with no arguments at all (not an empty list), so that the
// command asks for them.
QString _RunFromMenu(const char* sCommand) {
  const int Id = _Id(sCommand);
  ACTION_ClearArgsAndResult(Id);
  const QByteArray Slot = CMainWindow::GetActionSlot(ACTION_Get(Id).sObjectName);
  EXPECT_TRUE(QMetaObject::invokeMethod(T::Main(), Slot.left(Slot.indexOf('(')).constData(),
                                        Qt::DirectConnection))
      << sCommand;
  return ACTION_GetResultText(Id);
}

QString _Tool(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  if (!p.waitForFinished(60000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The address of a symbol by arm-none-eabi-nm, Thumb bit cleared; all ones without it.
U64 _NmAddr(const QString& Elf, const QString& Name) {
  const QString Out = _Tool("arm-none-eabi-nm", {Elf});
  const QRegularExpression Line("^([0-9a-fA-F]+) \\w " + QRegularExpression::escape(Name) + "$",
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = Line.match(Out);
  return m.hasMatch() ? (m.captured(1).toULongLong(nullptr, 16) & ~1ULL) : ~0ULL;
}

using CInstallDir = CDemoInstallDir;

// The simulated board unthrottled.
bool _Unthrottle() {
  char acErr[256];
  YELKINARM_Close();
  return YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) == 0;
}

// Counts the halt reports that reach the listeners.
class CHaltCounter : public CDeviceEventListener {
public:
  void OnDeviceHaltDone(U64, I32) override { nHalts++; }
  int nHalts = 0;
};

bool _Stop() {
  if (!QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000))
    return false;
  return QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000);
}

// The demonstration project open and a session at main, as Debug.Start leaves it.
bool _StartDemo(const CInstallDir& Install) {
  T::Shown();
  if (!_Unthrottle()) return false;
  if (APP_OpenStartProject(T::Main()) != Install.Demo("demo.ydebug")) return false;
  if (!TEST_WaitProjectLoaded(Install.Demo("demo.ydebug"))) return false;
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  if (!_Run("Debug.Start").isEmpty()) return false;
  return QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000) &&
         QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }, 20000);
}

// Types a command into the console's command line and presses Return, as a user does.
void _TypeInConsole(const QString& Line) {
  CConsoleWindow* pConsole = T::Console();
  ASSERT_NE(pConsole, nullptr);
  T::Main()->ShowDebugWindow(pConsole, true);
  QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
  pEdit->clear();
  QTest::keyClicks(pEdit, Line);
  QTest::keyClick(pEdit, Qt::Key_Return);
}

// The console's lines, as the window shows them.
QStringList _ConsoleLines() {
  QCoreApplication::processEvents();
  QStringList Lines;
  for (int i = 0; i < T::Console()->GetLineCount(); ++i)
    Lines << T::Console()->_GetDisplayLine(i);
  return Lines;
}

// The bytes at an address range of the target, read through the probe.
std::vector<U8> _ReadTarget(U32 Addr, U32 Size) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  std::vector<U8> a(Size);
  if (YELKINARM_ReadMemEx(Addr, Size, a.data(), 0) != (int)Size) a.clear();
  return a;
}

// The preference that shows the diagnostics dialog, set for a scope.
class CShowDiagnostics {
public:
  explicit CShowDiagnostics(I64 Value) : _Old(SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG)) {
    SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, Value);
  }
  ~CShowDiagnostics() { SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, _Old); }

private:
  I64 _Old;
};

// A file in the folder with the text.
QString _WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Text) {
  const QString Path = Dir.filePath(Name);
  QFile File(Path);
  if (File.open(QIODevice::WriteOnly)) File.write(Text);
  return Path;
}

} // namespace

#define DOWNLOAD_FAILED_HEADER "Not all data bytes were successfully downloaded to target memory"

// The program entry's start project: the demonstration project opens, sets the device and opens
// its program; Debug.Start connects in CM_DOWNLOAD_RESET, downloads and runs to main.
TEST(DemoProject, OpensAndRunsToMain) {
  T::Shown();
  CInstallDir Install;
  ASSERT_TRUE(_Unthrottle());
  const QString Path = APP_OpenStartProject(T::Main());
  ASSERT_EQ(Path, Install.Demo("demo.ydebug"));
  ASSERT_TRUE(TEST_WaitProjectLoaded(Path))
      << PROJSCRIPT_GetErrorText().toStdString() << " queue "
      << CProject::GetInstance()->GetOpenQueue().size() << " file "
      << CProject::GetInstance()->GetFilePath().toStdString() << " func "
      << PROJSCRIPT_GetCurrentFuncId() << " elf " << ELF_IsOpen() << " program "
      << CProject::GetInstance()->GetProgramFile().toStdString() << " result "
      << ACTION_GetResultText(_Id("File.Open")).toStdString();
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), Install.Demo("demo.elf"));
  EXPECT_STREQ(_Device()->GetConfig().acDeviceName, "SIM-M3-256K");
  EXPECT_EQ(_Device()->GetConfig().TargetIF, 1u);
  EXPECT_EQ(_Device()->GetConfig().Speed, 4000000);
  EXPECT_EQ(SYSVAR_GetInt(VAR_CONNECT_MODE), CM_DOWNLOAD_RESET);
  EXPECT_EQ(SYSVAR_GetInt(VAR_RESET_MODE), RM_BREAK_AT_SYMBOL);
  const U64 Main = _NmAddr(Install.Demo("demo.elf"), "main");
  ASSERT_NE(Main, ~0ULL);
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000))
      << "PC " << std::hex << _Device()->GetCurrentPC();
  EXPECT_EQ(Downloaded.count(), 1);
  EXPECT_EQ(_Device()->GetCurrentPC(), Main);
  // Every source file of the program lies beside the project; only the cross compiler's own
  // header is missing where that toolchain is not installed.
  int Absent = 0;
  for (const QString& Path : ELF_GetSrcFilePaths())
    if (Path.startsWith("/usr/") && !YFile::FileExists(Path)) Absent++;
  EXPECT_EQ(CFileFinder::GetInstance()->GetNumSrcFilesNotFound(), Absent);
  EXPECT_TRUE(_Stop());
}

namespace {

// Counts the paints of the widgets of a top-level window: all of them, and those of one debug
// window.
class CPaintCounter : public QObject {
public:
  CPaintCounter(QWidget* pTop, CWindow* pWindow) : _pTop(pTop), _pWindow(pWindow) {
    qApp->installEventFilter(this);
  }
  ~CPaintCounter() override { qApp->removeEventFilter(this); }
  int nPaints = 0;       // of every widget of the top-level window
  int nWindowPaints = 0; // of the debug window's widgets

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
    if (pEvent->type() != QEvent::Paint || !pWatched->isWidgetType()) return false;
    QWidget* pWidget = static_cast<QWidget*>(pWatched);
    if (pWidget->window() != _pTop) return false;
    nPaints++;
    if (CWindow::GetWindowOfWidget(pWidget) == _pWindow) nWindowPaints++;
    return false;
  }

private:
  QWidget* _pTop;
  CWindow* _pWindow;
};

// The paints counted until the project's open completes.
struct OPEN_PAINTS {
  int nPaints = -1;       // of the main window's widgets, until the open completed
  int nWindowPaints = -1; // of the debug window's widgets, until then
};

OPEN_PAINTS _CountPaintsOfOpen(const CPaintCounter& Counter, const QString& Path) {
  OPEN_PAINTS r;
  auto Completed = [&](const QString&) {
    r.nPaints = Counter.nPaints;
    r.nWindowPaints = Counter.nWindowPaints;
  };
  const QMetaObject::Connection c =
      QObject::connect(T::Main(), &CMainWindow::ProjectOpenCompleted, T::Main(), Completed);
  T::Main()->OpenProjectAsync(Path);
  EXPECT_TRUE(QTest::qWaitFor([&] { return r.nPaints >= 0; }, 60000));
  QObject::disconnect(c);
  return r;
}

} // namespace

// A short open paints only the opened project: the closed project, the emptied windows and the
// layout before the per-user file are replaced before anybody could see them. The opened project
// is painted at once, its source file among it.
TEST(DemoProject, ShortOpenPaintsOnlyWhatItOpened) {
  T::Shown();
  CInstallDir Install;
  T::OpenPaintHoldMs() = 600000; // every open of this test is short, however slow the machine
  CWindow* pSource = T::Source();
  ASSERT_NE(pSource, nullptr);
  for (int Open = 0; Open < 2; Open++) { // the first open, and one that closes the project
    CPaintCounter Counter(T::Main(), pSource);
    const OPEN_PAINTS During = _CountPaintsOfOpen(Counter, Install.Demo("demo.ydebug"));
    ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Demo("demo.ydebug")));
    EXPECT_EQ(During.nPaints, 0) << "open " << Open;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Counter.nWindowPaints > 0; }, 20000))
        << "open " << Open << ": the source window is not painted after the open";
    EXPECT_TRUE(T::Source()->isVisible());
  }
}

namespace {

// What the source window shows of its documents: the tabs' paths and texts, the shown rows and
// cursor, and each document's code figures.
QStringList _SourceState(CSourceWindow* pSource) {
  QStringList State;
  for (int i = 0; i < pSource->GetDocumentCount(); i++) {
    const CSrcFile& File = pSource->GetFile(i);
    State << QStringLiteral("%1 lines=%2 insts=%3 bytes=%4 range=%5-%6 hash=%7")
                 .arg(File.FilePath)
                 .arg(File.NumLines)
                 .arg(File.NumInsts)
                 .arg(File.CodeBytes)
                 .arg(File.StartAddr, 0, 16)
                 .arg(File.EndAddr, 0, 16)
                 .arg(qHash(File.Text));
  }
  const CSrcFile* pActive = pSource->GetActiveFile();
  State << (pActive != nullptr ? pActive->FilePath : QString());
  CSourceEditor* pEditor = pSource->GetEditor();
  State
      << QStringLiteral("cursor %1,%2").arg(pEditor->GetCursor().x()).arg(pEditor->GetCursor().y());
  for (int r = 0; r < pEditor->GetRowCount(); r++) {
    const EDITOR_ROW& Row = pEditor->GetRow(r);
    State << QStringLiteral("%1 %2 %3 ").arg(Row.Kind).arg(Row.Line).arg(Row.Expanded) +
                 Row.Text.toString();
  }
  return State;
}

// The paths of the spy's signals, each with its count.
QMap<QString, int> _PathCounts(const QSignalSpy& Spy) {
  QMap<QString, int> Counts;
  for (const QList<QVariant>& Args : Spy)
    Counts[Args.value(0).toString()]++;
  return Counts;
}

} // namespace

// An open reads each document once: demo.c, opened from the per-user file before the program's
// instructions are analysed, is not opened again when the analysis ends. What it shows equals
// what a reload of every document shows. An update of the instruction cache still reloads a
// document with expanded lines (their instruction rows) and one whose file changed on disk.
TEST(DemoProject, AnOpenReadsEachDocumentOnce) {
  T::Shown();
  CInstallDir Install;
  const QString Demo = Install.Demo("demo.c");
  {
    QFile User(Install.Demo("demo.ydebug.user"));
    ASSERT_TRUE(User.open(QIODevice::WriteOnly));
    User.write("\nOpenDocument=\"demo.c\", FilePath=\"demo.c\", Line=0\n");
  }
  CSourceWindow* pSource = T::Source();
  ASSERT_NE(pSource, nullptr);
  QSignalSpy Opened(pSource, &CSourceWindow::DocumentOpened);
  QSignalSpy Closed(pSource, &CSourceWindow::DocumentClosed);
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  T::Main()->OpenProjectAsync(Install.Demo("demo.ydebug"));
  ASSERT_TRUE(TEST_WaitProjectLoaded(Install.Demo("demo.ydebug")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  // The window names the document by the path it was opened under (relative to the project).
  const QString DemoPath = pSource->GetFile(QStringLiteral("demo.c")).FilePath;
  ASSERT_FALSE(DemoPath.isEmpty());
  const QMap<QString, int> OpenCounts = _PathCounts(Opened);
  EXPECT_EQ(OpenCounts.value(DemoPath), 1)
      << "demo.c opened " << OpenCounts.value(DemoPath) << " times";
  for (auto It = OpenCounts.begin(); It != OpenCounts.end(); ++It)
    EXPECT_EQ(It.value(), 1) << It.key().toStdString();
  EXPECT_EQ(Closed.count(), 0);
  const QStringList Shown = _SourceState(pSource);
  pSource->ReopenAllDocs();
  EXPECT_EQ(_SourceState(pSource), Shown);

  // The cases an update of the instruction cache still reloads.
  CSourceEditor* pEditor = pSource->GetEditor();
  pSource->Open(DemoPath);
  int Expandable = -1;
  for (int r = 0; r < pEditor->GetRowCount() && Expandable < 0; r++)
    if (pEditor->IsRowExpandable(r)) Expandable = r;
  ASSERT_GE(Expandable, 0);
  const CSrcLoc Loc(pEditor->GetDocFileNo(), (U32)pEditor->GetRow(Expandable).Line);
  pEditor->RequestLineExpansion(Loc);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pEditor->IsInExpansionHistory(Loc); }, 20000));
  Opened.clear();
  emit T::Main()->InstCacheUpdated();
  EXPECT_EQ(_PathCounts(Opened).value(DemoPath), 1) << "a document with an expanded line";
  pEditor->CollapseAll(true);
  ASSERT_FALSE(pEditor->HasExpansionHistory(Loc.FileNo));
  Opened.clear();
  emit T::Main()->InstCacheUpdated();
  EXPECT_EQ(_PathCounts(Opened).value(DemoPath), 0) << "nothing expanded, the file unchanged";
  {
    QFile File(Demo);
    ASSERT_TRUE(File.open(QIODevice::Append));
    File.write("/* changed on disk */\n");
  }
  Opened.clear();
  emit T::Main()->InstCacheUpdated();
  EXPECT_EQ(_PathCounts(Opened).value(DemoPath), 1) << "the file changed on disk";
  EXPECT_TRUE(pSource->GetDocText(DemoPath).endsWith("/* changed on disk */\n"));
}

// An open that lasts longer than the hold paints while it runs: here its start-up hook logs a
// line and sleeps, and the console shows the line before the open ends.
TEST(Projects, LongOpenKeepsPainting) {
  T::Shown();
  CInstallDir Install;
  T::OpenPaintHoldMs() = 50;
  ASSERT_NE(T::Console(), nullptr);
  T::Main()->ShowDebugWindow(T::Console(), false);
  const QString Slow = _WriteFile(Install.Dir, "slow.ydebug",
                                  "void OnProjectLoad (void) {\n"
                                  "  Project.SetDevice (\"SIM-M4-1M\");\n"
                                  "  Util.Log (\"slow open\");\n"
                                  "  Util.Sleep (1000);\n"
                                  "}\n");
  CPaintCounter Counter(T::Main(), T::Console());
  const OPEN_PAINTS During = _CountPaintsOfOpen(Counter, Slow);
  EXPECT_GT(During.nPaints, 0);
  EXPECT_GT(During.nWindowPaints, 0) << "the console's line is not painted during the open";
}

namespace {

// The virtual addresses of the program headers, in the order readelf -lW lists them.
QList<U64> _ReadelfSegmentAddrs(const QString& Elf) {
  const QRegularExpression Row("^\\s+[A-Z_]+\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)\\s",
                               QRegularExpression::MultilineOption);
  QList<U64> Addrs;
  for (auto m = Row.globalMatch(_Tool("readelf", {"-lW", Elf})); m.hasNext();)
    Addrs << m.next().captured(1).toULongLong(nullptr, 16);
  return Addrs;
}

} // namespace

// The demonstration program opened as the program entry opens it: the open's duration goes to
// the console and the log file, and the program segments table follows in the console, one row
// per program header of readelf -lW, in its order.
TEST(DemoProject, OpenShowsItsDurationAndTheSegmentsTable) {
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  T::Console()->Clear();
  const QString Path = APP_OpenStartProject(T::Main());
  ASSERT_TRUE(TEST_WaitProjectLoaded(Path));
  const QList<U64> Addrs = _ReadelfSegmentAddrs(Install.Demo("demo.elf"));
  ASSERT_FALSE(Addrs.isEmpty());
  const QRegularExpression Duration("File\\.Open: completed in \\d+ ms$");
  QStringList Lines;
  qsizetype Table = -1;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Lines = _ConsoleLines();
        Table = Lines.indexOf(QRegularExpression(".*Program segments:$"));
        return Table >= 0 && Lines.size() >= Table + Addrs.size() + 7;
      },
      20000))
      << Lines.join('\n').toStdString();
  const qsizetype Said = Lines.indexOf(Duration);
  EXPECT_GE(Said, 0) << Lines.join('\n').toStdString();
  EXPECT_LT(Said, Table);
  for (qsizetype i = 0; i < Addrs.size(); i++) {
    const QString Addr = QString("%1").arg(Addrs[i], 8, 16, QLatin1Char('0')).toUpper();
    EXPECT_TRUE(Lines[Table + 3 + i].contains(QRegularExpression("\\b" + Addr + "\\s")))
        << Lines[Table + 3 + i].toStdString() << " want " << Addr.toStdString();
  }
  EXPECT_TRUE(Lines[Table + Addrs.size() + 6].contains("Elf.PrintSectionInfo(0)"))
      << Lines.join('\n').toStdString();
  EXPECT_FALSE(TEST_AppLogLines(Log).filter(Duration).isEmpty());
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
}

// A new user's first commands in the console with the demonstration project open and no
// session: the code profile report's header names the project and its program although the
// Code Profile window was never made, and Target.ReadU32 of an address of the program's code
// gives the program file's bytes as objdump dumps them; an address the program does not hold
// gives the read's failure.
TEST(DemoProject, FirstConsoleCommandsWithoutASession) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  ASSERT_TRUE(TEST_WaitProjectLoaded(APP_OpenStartProject(T::Main())));
  ASSERT_FALSE(_Device()->IsConnected());
  EXPECT_EQ(T::CodeProfileIfMade(), nullptr); // made on first use
  QTemporaryDir Dir;
  const QString Report = Dir.filePath("profile.txt");
  _TypeInConsole(QString("Export.CodeProfile(\"%1\", 0, \"\")").arg(Report));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Report); }, 20000));
  QFile File(Report);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(File.readAll()).split('\n');
  const auto Field = [&](const QString& Label) {
    for (const QString& Line : Lines)
      if (Line.startsWith(Label)) return Line.mid(Label.size()).trimmed();
    return QString("(no line)");
  };
  EXPECT_EQ(Field("Project:"), Install.Demo("demo.ydebug"));
  EXPECT_EQ(Field("Application:"), Install.Demo("demo.elf"));

  const QString Dump =
      _Tool("arm-none-eabi-objdump", {"-s", "-j", ".text", "--start-address=0x100",
                                      "--stop-address=0x104", Install.Demo("demo.elf")});
  const QRegularExpressionMatch Bytes =
      QRegularExpression("^ 0100 ([0-9a-f]{8})", QRegularExpression::MultilineOption).match(Dump);
  ASSERT_TRUE(Bytes.hasMatch()) << Dump.toStdString();
  EXPECT_EQ(_Run("Target.ReadU32", {"0x100"}), QString());
  EXPECT_EQ(ACTION_GetResultValue(_Id("Target.ReadU32")), 4);
  EXPECT_EQ(ACTION_GetResultData(_Id("Target.ReadU32")).toHex(), Bytes.captured(1).toLatin1());
  EXPECT_EQ(_Run("Target.ReadU32", {"0x30000000"}), "Could not read target memory");
}

// Watch.Add typed into the console in a session with Global Data shown adds its row and echoes
// the one window command it runs, with its own expression.
TEST(DemoProject, WatchAddEchoesOneCommand) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  ASSERT_EQ(_Run("Window.Show", {"Global Data"}), QString());
  CWatchWindow* pWatch = T::Watch();
  ASSERT_NE(pWatch, nullptr);
  const QAbstractItemModel* pModel = pWatch->GetTreeView()->model();
  const int Rows = pModel->rowCount();
  const int Before = _ConsoleLines().size();
  _TypeInConsole("Watch.Add(\"g_ticks\")");
  EXPECT_TRUE(QTest::qWaitFor([&] { return pModel->rowCount() == Rows + 1; }, 20000));
  QStringList Echoes;
  for (const QString& Line : _ConsoleLines().mid(Before))
    if (Line.trimmed().endsWith(';')) Echoes << Line.trimmed();
  EXPECT_EQ(Echoes, QStringList({"Window.Add (\"" + pWatch->GetName() + "\", \"g_ticks\");"}));
  EXPECT_TRUE(_Stop());
}

// The repeating timers that run under the application's top-level widgets, each as the class
// of the object that owns it and its interval, and the started sources of the acquisition tick.
QStringList _Wakers() {
  QStringList Names;
  for (QWidget* pTop : QApplication::topLevelWidgets()) {
    for (const QTimer* p : pTop->findChildren<QTimer*>()) {
      if (!p->isActive() || p->isSingleShot()) continue;
      const QObject* pOwner = p->parent();
      Names << QStringLiteral("%1 %2 ms")
                   .arg(QLatin1String(pOwner ? pOwner->metaObject()->className() : "-"))
                   .arg(p->interval());
    }
  }
  for (const QString& Name : CViewTick::GetInstance()->GetStartedNames())
    Names << QStringLiteral("tick: ") + Name;
  Names.sort();
  Names.removeDuplicates();
  return Names;
}

// The idle application wakes nothing: with the demonstration project open and its timeline
// shown, no source of the acquisition tick runs and no repeating timer of a window, not
// connected and connected but halted at main; the main window's refresh while connected is the
// one repeating timer a session has. Before, the timeline's 5 ms timer ran from its start.
TEST(DemoProject, IdleApplicationWakesNothing) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  ASSERT_TRUE(TEST_WaitProjectLoaded(APP_OpenStartProject(T::Main())));
  ASSERT_EQ(_Run("Window.Show", {"Timeline"}), QString());
  // Each state and the timers it keeps.
  const struct {
    const char* sState;
    bool Start; // Debug.Start runs to main first
    QStringList Wakers;
  } aState[] = {
      {"not connected", false, {}},
      {"connected, halted at main", true, {"CMainWindow 200 ms"}},
  };
  for (const auto& c : aState) {
    if (c.Start) {
      QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
      ASSERT_EQ(_Run("Debug.Start"), QString());
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return _Wakers() == c.Wakers; }, 20000))
        << c.sState << ": " << _Wakers().join(", ").toStdString();
    EXPECT_FALSE(CViewTick::GetInstance()->IsRunning()) << c.sState;
  }
  EXPECT_TRUE(_Stop());
}

// HEX, S-record and binary images made by objcopy from the demonstration program download the
// bytes of the program's load segments: File.Load during a session writes them at once.
TEST(ProgramFiles, HexSrecAndBinaryDownloadTheElfBytes) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  const QString Elf = Install.Demo("demo.elf");
  const TEST_ELF Image = TEST_ReadElf(Elf.toStdString());
  ASSERT_FALSE(Image.aSegments.empty());
  struct ROW {
    const char* sFormat; // objcopy's output format
    const char* sName;
    QStringList Args; // File.Load's arguments after the path
  };
  const ROW aRows[] = {
      {"ihex", "demo.hex", {}},
      {"srec", "demo.srec", {}},
      {"binary", "demo.bin", {"0"}},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    const QString Path = Install.Dir.filePath(Row.sName);
    QProcess Objcopy;
    Objcopy.start("arm-none-eabi-objcopy", {"-O", Row.sFormat, Elf, Path});
    ASSERT_TRUE(Objcopy.waitForFinished(60000));
    ASSERT_EQ(Objcopy.exitCode(), 0);
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      ASSERT_EQ(YELKIN_EraseChip(), 0);
    }
    QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
    ASSERT_EQ(_Run("File.Load", QStringList{Path} + Row.Args), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Downloaded.count() == 1; }, 20000));
    EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), Path);
    for (const TEST_ELF::SEGMENT& Seg : Image.aSegments) {
      if (Seg.Data.empty()) continue;
      EXPECT_EQ(_ReadTarget(Seg.Addr, (U32)Seg.Data.size()), Seg.Data) << std::hex << Seg.Addr;
    }
  }
  EXPECT_TRUE(_Stop());
}

// The committed big-endian program sets the device's byte order (parameter 9) to 1 through
// Target.SetEndianess; a little-endian one sets it back.
TEST(ProgramFiles, ByteOrderFollowsTheProgram) {
  T::Shown();
  CPromptAnswerer Prompts;
  struct ROW {
    const char* sPath;
    I32 Endian;
  };
  const ROW aRows[] = {
      {FIRMWARE_ELF_DIR "/thumb_be_dw4.elf", 1},
      {FIRMWARE_ELF_DIR "/thumb_le_dw4.elf", 0},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sPath);
    ASSERT_EQ(_Run("File.Open", {Row.sPath}), QString());
    EXPECT_TRUE(ELF_IsOpen());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return _Device()->GetConfig().Endian == Row.Endian; }, 20000));
  }
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// Programs that open but do not suit a debug session on the ARM core: a host program built here
// for this machine, and an ARM program assembled without debug information. Each opens with its
// warning as a console row and in the status bar; a sound program opens without one.
TEST(ProgramFiles, WrongProgramsOpenWithAWarningInTheConsoleAndTheStatusBar) {
  T::Shown();
  CPromptAnswerer Prompts;
  struct ROW {
    const char* sPath;
    QStringList Warnings; // what the console rows of the open say, in their order
  };
  const ROW aRows[] = {
      {HOST_ELF,
       {"is built for x86-64 (e_machine 62), not for the ARM core selected: its code cannot run "
        "on the target"}},
      {NODEBUG_ELF,
       {"has no debug information (section .debug_info is missing): no source lines, functions "
        "or variables can be shown"}},
      {FIRMWARE_ELF_DIR "/thumb_le_dw4.elf", {}},
  };
  CConsoleWindow* pConsole = T::Console();
  ASSERT_NE(pConsole, nullptr);
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sPath);
    const QString Path = QString::fromUtf8(Row.sPath);
    pConsole->Clear();
    CStatusBar::GetInstance()->SetStatusMessage(QString());
    ASSERT_EQ(_Run("File.Open", {Path}), QString());
    ASSERT_TRUE(ELF_IsOpen());
    QStringList Expected;
    for (const QString& Warning : Row.Warnings)
      Expected << "Program file '" + Path + "' " + Warning;
    QStringList Rows;
    auto ReadRows = [&] {
      QCoreApplication::processEvents();
      Rows.clear();
      for (int i = 0; i < pConsole->GetLineCount(); ++i) {
        const QString Line = pConsole->_GetDisplayLine(i);
        if (Line.contains("Program file '")) Rows << Line;
      }
      return Rows.size() >= Expected.size();
    };
    EXPECT_TRUE(QTest::qWaitFor(ReadRows, 20000)) << Rows.join("\n").toStdString();
    ASSERT_EQ(Rows.size(), Expected.size()) << Rows.join("\n").toStdString();
    for (qsizetype i = 0; i < Rows.size(); ++i)
      EXPECT_TRUE(Rows[i].endsWith(Expected[i])) << Rows[i].toStdString();
    const QString Status = CStatusBar::GetInstance()->GetStatusMessage();
    if (Expected.isEmpty()) {
      EXPECT_FALSE(Status.startsWith("Warning")) << Status.toStdString();
    } else {
      EXPECT_EQ(Status, "Warning: " + Expected.first());
    }
  }
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// Files that open nothing: the loader's refusal is reported and nothing is downloaded; a missing
// file, a binary without address, a file of unknown kind whose question is cancelled.
TEST(ProgramFiles, FilesThatOpenNothing) {
  T::Shown();
  CPromptAnswerer Prompts;
  QTemporaryDir Dir;
  const QString Broken = _WriteFile(Dir, "broken.elf",
                                    QByteArray("\x7f"
                                               "ELF\1\1\1",
                                               7) +
                                        QByteArray(64, 'x'));
  const QString Bin = _WriteFile(Dir, "data.bin", QByteArray(16, 1));
  const QString NoKind = _WriteFile(Dir, "README", "text");
  struct ROW {
    const char* sCommand;
    QStringList Args;
    QString Result;
    bool Marked; // the arguments carry the reset marker
    int Prompts; // questions answered
  };
  Prompts.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  const ROW aRows[] = {
      {"File.Open", {Broken}, "", false, 0},
      {"File.Open",
       {Dir.filePath("missing.txt")},
       "File not found: " + Dir.filePath("missing.txt"),
       false,
       0},
      {"File.Load",
       {Dir.filePath("missing.hex")},
       "File not found: " + Dir.filePath("missing.hex"),
       false,
       0},
      {"File.Load", {Bin}, "Invalid Address Parameter", false, 0},
      {"File.Open", {NoKind}, "", true, 1},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Args.join(" ")).toStdString());
    QSignalSpy Opened(T::Main(), &CMainWindow::ProgramFileOpened);
    const int Seen = Prompts.Seen.size();
    EXPECT_EQ(_Run(Row.sCommand, Row.Args), Row.Result);
    EXPECT_EQ(ACTION_AreArgsReset(_Id(Row.sCommand)), Row.Marked);
    EXPECT_EQ(Prompts.Seen.size() - Seen, Row.Prompts);
    EXPECT_EQ(Opened.count(), 0);
    EXPECT_FALSE(ELF_IsOpen());
  }
  EXPECT_EQ(Prompts.Last().Title.trimmed(), "File type unknown");
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A project whose script does not load (OnProjectLoad without its end) leaves the previous
// project's device settings and variables as they were, and File.Open reports the script failure.
TEST(Projects, FailingProjectKeepsThePreviousSettings) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  const QString Demo = APP_OpenStartProject(T::Main());
  ASSERT_TRUE(TEST_WaitProjectLoaded(Demo));
  SYSVAR_SetInt(VAR_RESET_MODE, RM_RESET_AND_RUN);
  const QString Bad = _WriteFile(Install.Dir, "bad.ydebug",
                                 "void OnProjectLoad (void) {\n  Project.SetDevice (\"X\");\n");
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  ASSERT_EQ(_Run("File.Open", {Bad}), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  EXPECT_TRUE(ACTION_GetResultText(_Id("File.Open")).startsWith("Script interpretation failure"))
      << ACTION_GetResultText(_Id("File.Open")).toStdString() << " loaded "
      << CProject::GetInstance()->IsLoaded() << " error " << PROJSCRIPT_HasError() << " "
      << PROJSCRIPT_GetErrorText().toStdString();
  EXPECT_STREQ(_Device()->GetConfig().acDeviceName, "SIM-M3-256K");
  EXPECT_EQ(SYSVAR_GetInt(VAR_RESET_MODE), RM_RESET_AND_RUN);
  SYSVAR_SetInt(VAR_RESET_MODE, RM_BREAK_AT_SYMBOL);
}

// A project function that takes a command's name (Watch is the legacy name of Watch.Add) could
// never run: the load refuses its definition and says which name clashes, and no hook runs.
TEST(Projects, FunctionNamedLikeACommandIsRefusedAtItsDefinition) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  const QString Bad = _WriteFile(Install.Dir, "watch.ydebug",
                                 "void Watch (void) {\n  Util.Log (\"x\");\n}\n"
                                 "void AfterProjectLoad (void) {\n  Util.Log (\"hook ran\");\n  "
                                 "Watch ();\n}\n");
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  ASSERT_EQ(_Run("File.Open", {Bad}), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  const QString Result = ACTION_GetResultText(_Id("File.Open"));
  EXPECT_TRUE(Result.startsWith("Script interpretation failure")) << Result.toStdString();
  EXPECT_TRUE(PROJSCRIPT_HasError());
  EXPECT_EQ(PROJSCRIPT_GetErrorText().toStdString(),
            "function \"Watch\" has the name of a command and could never be called at line 1, "
            "column 6");
  EXPECT_FALSE(CProject::GetInstance()->IsLoaded());
}

// Opening a project during a session asks "Close this Session?": no keeps session and project,
// yes disconnects and then opens.
// A project that names only its device: a project without one is reported by the load
// diagnostics.
const char _sDeviceOnlyProject[] =
    "void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-M4-1M\");\n}\n";

TEST(Projects, OpenDuringSessionAsksToClose) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  const QString Other = _WriteFile(Install.Dir, "other.ydebug", _sDeviceOnlyProject);
  CPromptAnswerer Prompts;
  Prompts.Push(PROMPT_Click(QDialogButtonBox::No));
  ASSERT_EQ(_Run("File.Open", {Other}), QString());
  EXPECT_EQ(Prompts.Last().Title.trimmed(), "Stop Debugging");
  QTest::qWait(50);
  EXPECT_TRUE(_Device()->IsConnected());
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Install.Demo("demo.ydebug"));
  Prompts.Push(PROMPT_Click(QDialogButtonBox::Yes));
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  ASSERT_EQ(_Run("File.Open", {Other}), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  EXPECT_FALSE(_Device()->IsConnected());
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Other);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A program opened by the user during a session asks "Download to target?": no leaves the
// session, yes resets, downloads and runs to main again.
TEST(ProgramFiles, UserOpenDuringSessionAsksToDownload) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  CPromptAnswerer Prompts;
  struct ROW {
    int Button;
    int Runs; // runs to main after the answer
  };
  const ROW aRows[] = {{QDialogButtonBox::No, 0}, {QDialogButtonBox::Yes, 1}};
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.Button);
    QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
    Prompts.Push(PROMPT_Click(Row.Button));
    T::OpenFlags() = 1;
    ASSERT_EQ(_Run("File.Open", {Install.Demo("demo.elf")}), QString());
    EXPECT_EQ(Prompts.Last().Text, "Program file opened. Download to target?");
    if (Row.Runs == 0) QTest::qWait(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return AtSymbol.count() == Row.Runs; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
  }
  // Opened by a script or the console, an ELF file is neither asked about nor downloaded.
  QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
  ASSERT_EQ(_Run("File.Open", {Install.Demo("demo.elf")}), QString());
  QTest::qWait(100);
  EXPECT_EQ(Downloaded.count(), 0);
  EXPECT_EQ(Prompts.Unexpected(), 0);
  EXPECT_TRUE(_Stop());
}

// RM_RESET_AND_RUN: after the download the program runs and no window gets a halt report.
TEST(Download, ResetAndRunGivesNoHaltReport) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  ASSERT_TRUE(TEST_WaitProjectLoaded(APP_OpenStartProject(T::Main())));
  ASSERT_EQ(_Run("Debug.SetResetMode", {"RM_RESET_AND_RUN"}), QString());
  QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
  CHaltCounter Halts;
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Downloaded.count() == 1; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([] { return _Device()->IsRunning(); }, 20000));
  QTest::qWait(100);
  EXPECT_EQ(Halts.nHalts, 0);
  EXPECT_EQ(SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE), 1);
  ASSERT_EQ(_Run("Debug.SetResetMode", {"RM_BREAK_AT_SYMBOL"}), QString());
  EXPECT_TRUE(_Stop());
}

// The failure texts by error code; with VAR_VERIFY_DOWNLOAD 0 a failure shows nothing.
TEST(Download, FailureTextsAndVerification) {
  T::Shown();
  const struct {
    int Code;
    const char* sText;
  } aTexts[] = {
      {0, ""},
      {-1, "Yelkin reports an unspecified download error"},
      {-2, "error during compare phase"},
      {-3, "error during program/erase phase"},
      {-4, "error during verification phase"},
      {-5, "Yelkin reports an unspecified download error"},
      {7, "Yelkin reports an unspecified download error"},
  };
  for (const auto& Row : aTexts)
    EXPECT_EQ(CMainWindow::GetDownloadErrorText(Row.Code), Row.sText) << Row.Code;
  CPromptAnswerer Prompts;
  Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
  T::Main()->OnDownloadFailed(CMainWindow::DM_MEMORY, -3);
  EXPECT_EQ(Prompts.Seen.size(), 1);
  EXPECT_EQ(Prompts.Last().Title.trimmed(), "Download failed");
  EXPECT_EQ(Prompts.Last().Text, QStringLiteral(DOWNLOAD_FAILED_HEADER));
  SYSVAR_SetInt(VAR_VERIFY_DOWNLOAD, 0);
  T::Main()->OnDownloadFailed(CMainWindow::DM_MEMORY, -3);
  EXPECT_EQ(Prompts.Seen.size(), 1);
  SYSVAR_SetInt(VAR_VERIFY_DOWNLOAD, 1);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The chunk size of the writes by the speed setting and the interface speed in use.
TEST(Download, ChunkSizes) {
  const struct {
    I64 Setting;
    I64 Hz;
    I32 Chunk;
  } aRows[] = {
      {0xFFFF, 4000000, 16000}, {4000000, 0, 8000},       {4000000, 50000, 8000},
      {4000000, 50001, 16000},  {4000000, 100000, 16000}, {4000000, 100001, 32000},
      {4000000, 500000, 32000}, {4000000, 500001, -1},    {0, 0xFFFF, 16000},
  };
  for (const auto& Row : aRows)
    EXPECT_EQ(CMainWindow::GetDownloadChunkSize(Row.Setting, Row.Hz), Row.Chunk)
        << Row.Setting << " " << Row.Hz;
}

// The interface speed of Project.SetTIFSpeed: kHz numbers, speed words, the 1 kHz grid, and a
// word that is no speed.
TEST(Projects, InterfaceSpeeds) {
  T::Shown();
  const struct {
    const char* sText;
    I32 Hz;
    const char* sResult;
  } aRows[] = {
      {"4000", 4000000, ""}, {"Adaptive", 0xFFFF, ""}, {"Automatic", 0, ""},
      {"Auto", 0, ""},       {"max", 1000000, ""},     {"1500 Hz", 1000, ""},
      {"1501 Hz", 2000, ""}, {"999 Hz", 1000, ""},     {"fast", 1000, "Invalid number"},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sText);
    EXPECT_EQ(_Run("Project.SetTIFSpeed", {Row.sText}), Row.sResult);
    EXPECT_TRUE(QTest::qWaitFor([&] { return _Device()->GetConfig().Speed == Row.Hz; }, 20000))
        << _Device()->GetConfig().Speed;
  }
}

// On a real X server, the demonstration as a user sees it: run to main, then five F10. After
// each step the source window's PC line is at gdb's line after next and its pixel rows carry
// the PC colour, the call stack rows are the functions of gdb's bt, and the watched globals and
// local equal gdb's print. A screenshot is kept per step.
TEST(DemoOnScreen, FiveStepsFollowGdb) {
  T::Main();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs Xvfb";
  ORACLE_SKIP_WITHOUT_TOOLS();
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  CInstallDir Install;
  const QString Elf = Install.Demo("demo.elf");
  const U64 Main = _NmAddr(Elf, "main");
  ASSERT_NE(Main, ~0ULL);
  const int NUM_STEPS = 5;
  const int WAIT_MS = 20000;
  const QStringList aWatched = {"g_ticks", "g_total", "step"};
  QStringList Commands;
  for (int i = 0; i < NUM_STEPS; i++) {
    Commands << "next"
             << "info line *$pc"
             << "bt";
    for (const QString& Expr : aWatched)
      Commands << "print " + Expr;
  }
  const int PER_STEP = 3 + (int)aWatched.size();
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, QString("*0x%1").arg(Main, 0, 16), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), Commands.size());

  ASSERT_TRUE(_StartDemo(Install));
  EXPECT_EQ(_Device()->GetCurrentPC(), Main);
  CWatchWindow* pWatch = T::Watch();
  ASSERT_NE(pWatch, nullptr);
  T::Main()->ShowDebugWindow(pWatch, false);
  T::Main()->ShowDebugWindow(T::CallStack(), false);
  for (const QString& Expr : aWatched)
    pWatch->AddItem(Expr);
  T::Main()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(T::Main()));
  T::Source()->SetActive(true); // as after a click into the source: F10 steps by line
  const QRegularExpression LineOf("^Line (\\d+) of");
  const QRegularExpression FrameOf("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\w+)",
                                   QRegularExpression::MultilineOption);
  for (int i = 0; i < NUM_STEPS; i++) {
    SCOPED_TRACE(i);
    const ORACLE_REPLY* pReply = &Replies[i * PER_STEP];
    const QRegularExpressionMatch Line = LineOf.match(pReply[1].Output);
    ASSERT_TRUE(Line.hasMatch()) << pReply[1].Output.toStdString();
    QStringList GdbFrames;
    for (auto It = FrameOf.globalMatch(pReply[2].Output); It.hasNext();)
      GdbFrames << It.next().captured(1);
    QStringList GdbValues;
    for (int k = 0; k < aWatched.size(); k++)
      GdbValues << ORACLE_PrintValue(pReply[3 + k].Output);
    const U64 Before = _Device()->GetCurrentPC();
    QTest::keyClick(T::Main(), Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return _Device()->IsHalted() && !_Device()->IsStepping() &&
                 _Device()->GetCurrentPC() != Before &&
                 T::Source()->GetPc() == _Device()->GetCurrentPC();
        },
        20000));
    printf("  step %d: ours line %u PC %llx, gdb %s\n", i + 1, T::Source()->GetPcLoc().Line,
           (unsigned long long)_Device()->GetCurrentPC(), qPrintable(pReply[1].Output.trimmed()));
    EXPECT_EQ(T::Source()->GetPcLoc().Line, Line.captured(1).toUInt());
    QStringList OurFrames;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          OurFrames.clear();
          CCallStackDataModel* pModel = T::CallStack()->GetCallStackModel();
          for (int r = 0; r < pModel->rowCount(); r++) {
            if (pModel->IsStopReasonRow(r)) continue;
            OurFrames << pModel->GetCellText(r, CCallStackDataModel::COLUMN_FUNCTION, true)
                             .section('(', 0, 0)
                             .trimmed();
            if (OurFrames.last() == "main") break; // gdb's bt ends at main
          }
          return OurFrames == GdbFrames;
        },
        WAIT_MS))
        << OurFrames.join(",").toStdString() << " gdb " << GdbFrames.join(",").toStdString();
    QStringList OurValues;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          pWatch->UpdateVisibleItems();
          OurValues.clear();
          CWatchDataModel* pModel = pWatch->GetWatchModel();
          for (int k = 0; k < aWatched.size(); k++)
            OurValues << pModel->index(k, SYMCOL_VALUE).data(Qt::DisplayRole).toString();
          return OurValues == GdbValues;
        },
        WAIT_MS))
        << OurValues.join(",").toStdString() << " gdb " << GdbValues.join(",").toStdString();
    QApplication::processEvents();
    const QImage Shot = T::Main()->grab().toImage();
    EXPECT_FALSE(TEST_SaveScreenshot(Shot, QString("DemoStep%1").arg(i + 1)).isEmpty());
    const QColor Pc = GetAppColor(COLOR_PC_ACTIVE);
    int nPcRows = 0;
    for (int y = 0; y < Shot.height(); y++) {
      int n = 0;
      for (int x = 0; x < Shot.width(); x++)
        n += QColor(Shot.pixel(x, y)) == Pc;
      nPcRows += n > T::Source()->width() / 2;
    }
    EXPECT_GT(nPcRows, 5);
  }
  EXPECT_TRUE(_Stop());
}

// On a real X server, as a user meets it: the demonstration project with the disassembly window
// restored from the per-user file; F5, then ten F10. At every stop the source window's PC line
// and the disassembly's PC row are at gdb's line and PC after next (rows read back from the
// windows, pixels sampled at the PC rows), F10 steps lines (the restored window does not take
// the steps), and the console shows the command and the halt reason as it happens.
TEST(DemoOnScreen, RestoredDisassemblyFollowsTenStepsWithHaltReasons) {
  T::Main();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs Xvfb";
  ORACLE_SKIP_WITHOUT_TOOLS();
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  CInstallDir Install;
  const QString Elf = Install.Demo("demo.elf");
  const U64 Main = _NmAddr(Elf, "main");
  ASSERT_NE(Main, ~0ULL);
  const int NUM_STEPS = 10;
  QStringList Commands;
  for (int i = 0; i < NUM_STEPS; i++)
    Commands << "next"
             << "print/x $pc"
             << "info line *$pc";
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, QString("*0x%1").arg(Main, 0, 16), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), Commands.size());
  // The per-user file names the disassembly window; no window of an earlier test stays open.
  if (CDisassemblyWindow* p = CDisassemblyWindow::GetIfCreated()) {
    if (p->GetDock()) p->GetDock()->hide();
  }
  QFile User(CProject::GetUserFilePath(Install.Demo("demo.ydebug")));
  ASSERT_TRUE(User.open(QIODevice::WriteOnly));
  User.write("OpenWindow=\"Disassembly\", DockArea=RIGHT, x=0, y=0, w=460, h=500\r\n");
  User.close();
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  ASSERT_TRUE(TEST_WaitProjectLoaded(APP_OpenStartProject(T::Main())));
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
  ASSERT_NE(pDasm, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsVisible(); }, 20000));
  T::Main()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(T::Main()));
  T::Console()->Clear();
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  QTest::keyClick(T::Main(), Qt::Key_F5);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000));
  ASSERT_TRUE(
      QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }, 20000));
  EXPECT_EQ(_Device()->GetCurrentPC(), Main);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pDasm->ShowsPC(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        const QString Text = T::Console()->GetText();
        return Text.contains("Debug.Start") && Text.contains("CPU halt at breakpoint");
      },
      20000))
      << T::Console()->GetText().toStdString();
  const QRegularExpression LineOf("^Line (\\d+) of");
  const QRegularExpression PcOf("= (0x[0-9a-f]+)");
  // The rows of a grab whose pixels are mostly the colour: the PC band's height.
  auto BandRows = [](const QImage& Shot, const QColor& Colour) {
    int nRows = 0;
    for (int y = 0; y < Shot.height(); y++) {
      int n = 0;
      for (int x = 0; x < Shot.width(); x++)
        n += QColor(Shot.pixel(x, y)) == Colour;
      nRows += n > Shot.width() / 2;
    }
    return nRows;
  };
  for (int i = 0; i < NUM_STEPS; i++) {
    SCOPED_TRACE(i + 1);
    const QRegularExpressionMatch Line = LineOf.match(Replies[i * 3 + 2].Output);
    const QRegularExpressionMatch Pc = PcOf.match(Replies[i * 3 + 1].Output);
    ASSERT_TRUE(Line.hasMatch() && Pc.hasMatch()) << Replies[i * 3 + 1].Output.toStdString();
    const U64 GdbPc = Pc.captured(1).toULongLong(nullptr, 16);
    const qsizetype ConsoleBefore = T::Console()->GetText().size();
    const U64 Before = _Device()->GetCurrentPC();
    QTest::keyClick(T::Main(), Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const U64 PC = _Device()->GetCurrentPC();
          return _Device()->IsHalted() && !_Device()->IsStepping() && PC != Before &&
                 T::Source()->GetPc() == PC && pDasm->ShowsPC();
        },
        20000))
        << std::hex << "PC " << _Device()->GetCurrentPC() << " source " << T::Source()->GetPc();
    const U64 PC = _Device()->GetCurrentPC();
    printf("  step %d: ours line %u PC %llx, gdb line %s PC %llx\n", i + 1,
           T::Source()->GetPcLoc().Line, (unsigned long long)PC, qPrintable(Line.captured(1)),
           (unsigned long long)GdbPc);
    EXPECT_EQ(T::Source()->GetPcLoc().Line, Line.captured(1).toUInt());
    EXPECT_EQ(PC, GdbPc);
    // The disassembly's PC row: the instruction line of the PC, in view.
    const int PcLine = pDasm->GetLineOfAddr(PC);
    ASSERT_GE(PcLine, pDasm->GetTopLine());
    EXPECT_LT(PcLine, pDasm->GetTopLine() + pDasm->GetVisibleLineCount());
    EXPECT_TRUE(pDasm->GetLineText(PcLine).trimmed().startsWith(
        QString("%1").arg(PC, 8, 16, QLatin1Char('0')).toUpper()))
        << pDasm->GetLineText(PcLine).toStdString();
    // The console: the command and why the target stopped, in that order; the status bar too.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const QString New = T::Console()->GetText().mid(ConsoleBefore);
          const qsizetype Command = New.indexOf("Debug.StepOver");
          return Command >= 0 && New.indexOf("Step over complete", Command) > Command;
        },
        20000))
        << T::Console()->GetText().mid(ConsoleBefore).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
          return CStatusBar::GetInstance()->GetStatusMessage() == "CPU halted: Step over complete";
        },
        20000))
        << CStatusBar::GetInstance()->GetStatusMessage().toStdString();
    // Pixels: the PC band in both code windows.
    QApplication::processEvents();
    EXPECT_FALSE(
        TEST_SaveScreenshot(T::Main()->grab().toImage(), QString("DemoDasmStep%1").arg(i + 1))
            .isEmpty());
    const QColor DasmPc = GetAppColor(pDasm->IsActive() ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
    EXPECT_GT(BandRows(pDasm->GetCanvas()->grab().toImage(), DasmPc), 5);
    EXPECT_GT(BandRows(T::Source()->grab().toImage(), GetAppColor(COLOR_PC_ACTIVE)), 5);
  }
  EXPECT_TRUE(_Stop());
  if (pDasm->GetDock()) pDasm->GetDock()->hide();
}

// Another program opened keeps the watched expressions, in their order, as rows of the new
// program (how a row shows its value is the window's own business).
TEST(ProgramFiles, WatchedExpressionsStayWhenAnotherProgramOpens) {
  CInstallDir Install;
  T::Shown();
  CPromptAnswerer Prompts;
  CWatchWindow* pWatch = T::Watch();
  ASSERT_NE(pWatch, nullptr);
  T::Main()->ShowDebugWindow(pWatch, false);
  ASSERT_EQ(_Run("File.Open", {Install.Demo("demo.elf")}), QString());
  pWatch->Clear();
  const QStringList aTexts = {"g_ticks", "1 + 2", "no_such_symbol"};
  for (const QString& Text : aTexts)
    pWatch->AddItem(Text);
  // The expression rows; the window's trailing entry row, where the user types a new
  // expression, stays the last row and is not one of them.
  auto Names = [pWatch] {
    QStringList a;
    CWatchDataModel* pModel = pWatch->GetWatchModel();
    const int nRows = pModel->rowCount();
    for (int r = 0; r < nRows; r++) {
      const QModelIndex Name = pModel->index(r, SYMCOL_NAME);
      if (pModel->IsAddRow(Name) != (r == nRows - 1)) a << "<entry row misplaced>";
      if (!pModel->IsAddRow(Name)) a << Name.data(Qt::DisplayRole).toString();
    }
    return a;
  };
  ASSERT_EQ(Names(), aTexts);
  for (const char* sOther : {FIRMWARE_ELF_DIR "/thumb_le_dw4.elf", DEMO_DIR "/demo.elf"}) {
    SCOPED_TRACE(sOther);
    ASSERT_EQ(_Run("File.Open", {QString(sOther)}), QString());
    EXPECT_EQ(Names(), aTexts);
  }
  pWatch->Clear();
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A window on a hidden tab page passes over the opening of another program; a script's export
// of it still gives that program's rows: Functions, behind Global Data, lists the functions of
// nm's table of the program opened last and none that only the one before had.
TEST(ProgramFiles, HiddenTabWindowExportsTheRowsOfTheProgramOpenedMeanwhile) {
  T::Shown();
  CPromptAnswerer Prompts;
  const QString First = FIRMWARE_SIM_DIR "/basic_m3_O0.elf";
  const QString Second = FIRMWARE_SIM_DIR "/blocks_m3_O0.elf";
  ASSERT_EQ(_Run("File.Open", {First}), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CWindow* pFunctions = T::Functions();
  CWindow* pGlobals = T::Globals();
  ASSERT_NE(pFunctions, nullptr);
  ASSERT_NE(pGlobals, nullptr);
  T::Main()->ShowDebugWindow(pFunctions, false);
  T::Main()->ShowDebugWindow(pGlobals, false);
  T::Main()->tabifyDockWidget(pFunctions->GetDock(), pGlobals->GetDock());
  pGlobals->GetDock()->raise();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pGlobals->IsVisible() && !pFunctions->IsVisible(); }, 5000));
  ASSERT_EQ(_Run("File.Open", {Second}), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ELF_IsOpen() && ELF_GetFilePath() == Second; }, 20000));
  EXPECT_FALSE(pFunctions->IsVisible());
  QTemporaryDir Out;
  const QString Csv = Out.filePath("functions.csv");
  ASSERT_EQ(_Run("Window.Export", {"Functions", Csv}), QString());
  const QString Text = QString::fromUtf8(YFile::ReadData(Csv, 0));
  auto Functions = [](const QString& Elf) {
    QSet<QString> Names;
    for (const QString& Line : _Tool("arm-none-eabi-nm", {Elf}).split('\n')) {
      const QStringList Parts = Line.split(' ', Qt::SkipEmptyParts);
      if (Parts.size() == 3 && Parts[1] == "T") Names.insert(Parts[2]);
    }
    return Names;
  };
  const QSet<QString> Now = Functions(Second), Before = Functions(First);
  ASSERT_TRUE(Now.contains("scan")) << "nm of " << Second.toStdString();
  auto Listed = [&Text](const QString& Name) {
    return QRegularExpression("(^|[\"',;])" + QRegularExpression::escape(Name) + "([\"',;(]|$)",
                              QRegularExpression::MultilineOption)
        .match(Text)
        .hasMatch();
  };
  for (const QString& Name : {QStringLiteral("scan"), QStringLiteral("twice")})
    EXPECT_TRUE(Listed(Name)) << Name.toStdString() << " missing:\n" << Text.toStdString();
  for (const QString& Name : Before - Now)
    EXPECT_FALSE(Listed(Name)) << Name.toStdString() << " of the program before:\n"
                               << Text.toStdString();
  T::Main()->HideDebugWindow(pFunctions, false);
  T::Main()->HideDebugWindow(pGlobals, false);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A binary file opened by File.Open asks for its load address in the generic memory dialog:
// Escape opens nothing; an address typed and accepted places the image there. File.Load with
// an address does not ask.
TEST(ProgramFiles, BinaryFilesAskForTheirAddress) {
  T::Shown();
  CPromptAnswerer Prompts;
  QTemporaryDir Dir;
  const QString Bin = _WriteFile(Dir, "image.bin", QByteArray(0x20, 0x5A));
  QSignalSpy Opened(T::Main(), &CMainWindow::ProgramFileOpened);
  Prompts.Push(PROMPT_Escape());
  ASSERT_EQ(_Run("File.Open", {Bin}), QString());
  EXPECT_EQ(Prompts.Last().Title, "Load Memory Data");
  EXPECT_EQ(Opened.count(), 0);
  EXPECT_NE(CProject::GetInstance()->GetProgramFile(), Bin);
  PROMPT_ANSWER Typed = PROMPT_Type("800", 0, "editBoxAddress");
  Typed.Button = QDialogButtonBox::Ok;
  Prompts.Push(Typed);
  ASSERT_EQ(_Run("File.Open", {Bin}), QString());
  ASSERT_EQ(Opened.count(), 1);
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), Bin);
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  ASSERT_EQ(pImage->NumSegments, 1u);
  EXPECT_EQ(pImage->paSegments[0].Addr, 0x800u);
  EXPECT_EQ(pImage->paSegments[0].Size, 0x20u);
  ASSERT_EQ(_Run("File.Load", {Bin, "0x4000"}), QString());
  EXPECT_EQ(Opened.count(), 2);
  EXPECT_EQ(CODEIMG_GetImage()->paSegments[0].Addr, 0x4000u);
  EXPECT_EQ(Prompts.Seen.size(), 2);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The initial program operation at main: RM_BREAK_AT_SYMBOL with the PC already at the symbol
// and RM_RESET_HALT give a halt report without resuming; an unknown mode does nothing.
TEST(Download, InitialOperationAtTheSymbol) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  const struct {
    int Mode;
    int Halts;
  } aRows[] = {{RM_BREAK_AT_SYMBOL, 1}, {RM_RESET_HALT, 1}, {7, 0}};
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Mode);
    CHaltCounter Halts;
    T::Main()->PerformInitialProgramOperation(Row.Mode);
    QTest::qWait(50);
    EXPECT_EQ(Halts.nHalts, Row.Halts);
    EXPECT_TRUE(_Device()->IsHalted());
    EXPECT_EQ(_Device()->GetCurrentPC(), (U64)SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC));
  }
  EXPECT_TRUE(_Stop());
}

// The device gets the probe script file of the project being opened, never the one of the
// project being closed.
TEST(Projects, ProbeScriptFileOfTheNewProjectOnly) {
  CInstallDir Install;
  T::Shown();
  const QString Probe = _WriteFile(Install.Dir, "Examples/demo/demo.yelkin", "// probe\n");
  const QString Demo = APP_OpenStartProject(T::Main());
  ASSERT_TRUE(TEST_WaitProjectLoaded(Demo));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QString::fromUtf8(_Device()->GetConfig().acScriptFile) == Probe; }, 20000))
      << _Device()->GetConfig().acScriptFile;
  const QString Other = _WriteFile(Install.Dir, "other.ydebug", _sDeviceOnlyProject);
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  ASSERT_EQ(_Run("File.Open", {Other}), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  QTest::qWait(50);
  EXPECT_STREQ(_Device()->GetConfig().acScriptFile, "");
}

// A program file changed on disk is offered for reload once: yes opens it again, no keeps it;
// an unchanged file asks nothing.
TEST(ProgramFiles, ChangedProgramFileIsOfferedForReload) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(TEST_WaitProjectLoaded(APP_OpenStartProject(T::Main())));
  CPromptAnswerer Prompts;
  const QString Elf = Install.Demo("demo.elf");
  const struct {
    int Button;
    int Opens;
  } aRows[] = {{QDialogButtonBox::No, 0}, {QDialogButtonBox::Yes, 1}};
  int Seconds = 0;
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Button);
    QFile File(Elf);
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.setFileTime(QDateTime::currentDateTime().addSecs(++Seconds * 10),
                                 QFileDevice::FileModificationTime));
    File.close();
    QSignalSpy Opened(T::Main(), &CMainWindow::ProgramFileOpened);
    Prompts.Push(PROMPT_Click(Row.Button));
    T::CheckProgramFileChanged();
    EXPECT_EQ(Prompts.Last().Title.trimmed(), "Reload Program File");
    EXPECT_EQ(Opened.count(), Row.Opens);
    const int Seen = Prompts.Seen.size();
    T::CheckProgramFileChanged();
    EXPECT_EQ(Prompts.Seen.size(), Seen);
  }
  // A file that is gone asks nothing (a reload could only fail); once it is back it is offered.
  const QString Away = Elf + ".away";
  ASSERT_TRUE(QFile::rename(Elf, Away));
  const int Seen = Prompts.Seen.size();
  T::CheckProgramFileChanged();
  EXPECT_EQ(Prompts.Seen.size(), Seen);
  ASSERT_TRUE(QFile::rename(Away, Elf));
  QFile File(Elf);
  ASSERT_TRUE(File.open(QIODevice::ReadWrite));
  ASSERT_TRUE(File.setFileTime(QDateTime::currentDateTime().addSecs(++Seconds * 10),
                               QFileDevice::FileModificationTime));
  File.close();
  Prompts.Push(PROMPT_Click(QDialogButtonBox::No));
  T::CheckProgramFileChanged();
  EXPECT_EQ(Prompts.Seen.size(), Seen + 1);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The device commands' refusals: each leaves its setting as it was.
TEST(Projects, DeviceCommandsRefuseBadArguments) {
  T::Shown();
  const struct {
    const char* sCommand;
    QStringList Args;
    const char* sResult;
  } aRows[] = {
      {"Project.SetHostIF", {"SERIAL", ""}, "Unknown host interface: SERIAL"},
      {"Project.SetHostIF", {"USB", "zz"}, "Invalid parameter: zz"},
      {"Project.SetTargetIF", {"SPI"}, "Unknown target interface"},
      {"Project.SetTIFSpeed", {""}, "Invalid number"},
      {"Target.SetEndianess", {"little"}, "Invalid parameter"},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCommand + (" " + Row.Args.join(",")).toStdString());
    EXPECT_EQ(_Run(Row.sCommand, Row.Args), Row.sResult);
  }
  // An empty device name opens the device selection; cancelled, it changes nothing.
  {
    const std::string Before = _Device()->GetConfig().acDeviceName;
    CPromptAnswerer Prompts;
    PROMPT_ANSWER Cancel;
    Cancel.Action = [](QDialog* pDialog) {
      QTest::mousePress(pDialog->findChild<QPushButton*>(QStringLiteral("buttonCancel")),
                        Qt::LeftButton);
    };
    Prompts.Push(Cancel);
    EXPECT_EQ(_Run("Project.SetDevice", {""}), QString());
    EXPECT_EQ(Prompts.Pending(), 0);
    EXPECT_EQ(Prompts.Last().sClass, QStringLiteral("CDeviceSelectionDialog"));
    EXPECT_EQ(Prompts.Last().Title, QStringLiteral("Target Device Settings"));
    EXPECT_EQ(_Device()->GetConfig().acDeviceName, Before);
  }
  // Accepted: USB with a serial number selects that probe.
  EXPECT_EQ(_Run("Project.SetHostIF", {"USB", "0x1234"}), QString());
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        return _Device()->GetConfig().USBSerialNo == 0x1234 && _Device()->GetConfig().UseSerialNo;
      },
      20000));
  EXPECT_EQ(_Run("Project.SetTargetIF", {"JTAG"}), QString());
  EXPECT_TRUE(QTest::qWaitFor([] { return _Device()->GetConfig().TargetIF == 0; }, 20000));
}

// A project made from command lines: refused during a session with its error line; otherwise
// its OnProjectLoad configures the device and opens the program.
TEST(Projects, CreateProjectFromCommands) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  const QStringList Commands = {"Project.SetDevice (\"SIM-M3-256K\");",
                                "Project.SetTIFSpeed (\"2000\");",
                                "File.Open (\"" + Install.Demo("demo.elf") + "\");"};
  T::Main()->CreateProject(QString(), nullptr, Commands, false);
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Install.Demo("demo.ydebug"));
  EXPECT_EQ(_Device()->GetConfig().Speed, 4000000);
  ASSERT_TRUE(_Stop());
  QSignalSpy Opened(T::Main(), &CMainWindow::ProgramFileOpened);
  T::Main()->CreateProject(QString(), nullptr, Commands, false);
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), QString());
  EXPECT_TRUE(CProject::GetInstance()->IsModified());
  EXPECT_TRUE(QTest::qWaitFor([] { return _Device()->GetConfig().Speed == 2000000; }, 20000));
  ASSERT_GE(Opened.count(), 1);
  EXPECT_EQ(Opened.last().at(0).toString(), Install.Demo("demo.elf"));
  EXPECT_TRUE(ELF_IsOpen());
  CProjectTest<CThisFile>::SetModified(false); // no save question for the next open
}

// Debug.Download writes the program's own segments: code bytes the image took from target
// reads are not written back.
TEST(Download, WritesOnlyTheProgramsSegments) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  const U32 Addr = 0x20008000;
  const U8 aOld[4] = {1, 2, 3, 4};
  const std::vector<U8> aNow = {0xAA, 0xBB, 0xCC, 0xDD};
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(CODEIMG_WriteData(Addr, sizeof(aOld), aOld), 0);
    ASSERT_EQ(YELKINARM_WriteMemEx(Addr, 4, aNow.data(), 0), 4);
  }
  QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
  ASSERT_EQ(_Run("Debug.Download"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Downloaded.count() == 1; }, 20000));
  // The probe reset the core after programming it: the program runs to main again.
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        return _Device()->IsHalted() &&
               _Device()->GetCurrentPC() == (U64)SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC);
      },
      20000));
  EXPECT_EQ(_ReadTarget(Addr, 4), aNow);
  EXPECT_TRUE(_Stop());
}

namespace {

// Counts the starts of the simple instruction trace that reach the listeners.
class CTraceStartCounter : public CDeviceEventListener {
public:
  void OnDeviceStartInstTraceDone() override { nStarts++; }
  void OnDeviceStartInstTraceFailed() override { nStarts++; }
  int nStarts = 0;
};

} // namespace

// A second download within the session: the RTOS plug-in hears of the session's start again at
// the stop that follows, and the simple instruction trace is started for the new program.
TEST(Download, SecondDownloadStartsTheRtosPluginAndTheTraceAgain) {
  CInstallDir Install;
  OSPLUGIN_SetHost(TEST_RecordingRtosHost());
  const std::unique_ptr<void, void (*)(void*)> Unload(&Install,
                                                      [](void*) { OSPLUGIN_SetHost(nullptr); });
  TEST_RtosCalls().clear();
  const auto Starts = [] { return TEST_RtosCalls().count("start"); };
  ASSERT_TRUE(_StartDemo(Install));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Starts() == 1; }, 20000))
      << TEST_RtosCalls().join(' ').toStdString();
  CTraceStartCounter Trace;
  ASSERT_EQ(_Run("Project.SetTraceSource", {"Trace Buffer"}), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Trace.nStarts == 1; }, 20000));
  QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
  ASSERT_EQ(_Run("Debug.Download"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Downloaded.count() == 1; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Trace.nStarts == 2; }, 20000)) << Trace.nStarts;
  EXPECT_TRUE(QTest::qWaitFor([&] { return Starts() == 2; }, 20000))
      << TEST_RtosCalls().join(' ').toStdString();
  EXPECT_EQ(_Run("Project.SetTraceSource", {"None"}), QString());
  EXPECT_TRUE(_Stop());
}

namespace {

// Types a command into the console's command line and presses Return; the console's lines
// from before it on.
QStringList _TypeAndReadConsole(const QString& Command) {
  const int First = _ConsoleLines().size();
  _TypeInConsole(Command);
  return _ConsoleLines().mid(First);
}

// The line of a file:line answer of arm-none-eabi-addr2line for a symbol's address (nm's).
U32 _Addr2Line(const QString& Elf, const QString& Name) {
  const QString Out =
      _Tool("arm-none-eabi-addr2line", {"-e", Elf, QString::number(_NmAddr(Elf, Name), 16)});
  return QRegularExpression(":(\\d+)").match(Out).captured(1).toUInt();
}

// DW_AT_decl_line of a name as llvm-dwarfdump-14 gives it.
U32 _DeclLine(const QString& Elf, const QString& Name) {
  const QString Out = _Tool("llvm-dwarfdump-14", {"--name=" + Name, Elf});
  return QRegularExpression("DW_AT_decl_line\\s*\\((\\d+)\\)").match(Out).captured(1).toUInt();
}

} // namespace

// Show.Definition and Show.Declaration typed into the console while a session runs and after it
// stopped, with the focus in the console: each moves the source window's cursor to the line of
// addr2line (a function's first code line) or of DW_AT_decl_line (a variable's declaration),
// the name selected. Each row's line differs from the one the row before left.
TEST(DemoProject, ShowDefinitionAndDeclarationWorkFromTheConsoleInAndAfterASession) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  const QString Elf = Install.Demo("demo.elf");
  const struct {
    const char* sCommand;
    const char* sName;
    U32 Line;
  } aRows[] = {
      {"Show.Definition", "square", _Addr2Line(Elf, "square")},
      {"Show.Declaration", "g_total", _DeclLine(Elf, "g_total")},
  };
  for (const bool Connected : {true, false}) {
    if (!Connected) {
      ASSERT_TRUE(_Stop());
    }
    for (const auto& Row : aRows) {
      SCOPED_TRACE(std::string(Row.sCommand) + (Connected ? " in the session" : " after it"));
      ASSERT_GT(Row.Line, 0u);
      const QString Call = QString("%1 (\"%2\")").arg(Row.sCommand, Row.sName);
      const QStringList Lines = _TypeAndReadConsole(Call);
      EXPECT_TRUE(Lines.filter("Command disabled").isEmpty()) << Lines.join('\n').toStdString();
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            return T::Source()->GetCursorTextPos().y() + 1 == (int)Row.Line &&
                   T::Source()->GetSelectedText() == Row.sName;
          },
          20000))
          << T::Source()->GetCursorTextPos().y() + 1 << " \""
          << T::Source()->GetSelectedText().toStdString() << "\" want " << Row.Line;
    }
  }
}

// The file finder's source path statistics reach the log.
TEST(DemoProject, SourcePathStatisticsAreLogged) {
  CInstallDir Install;
  T::Shown();
  CFileFinder* pFinder = CFileFinder::GetInstance();
  pFinder->Reset();
  pFinder->AddSearchPath(Install.Dir.filePath("Examples/demo"));
  pFinder->FindFile("src/demo.c");
  pFinder->FindFile(Install.Dir.filePath("nowhere/missing.c"));
  for (const char* sLine : {"1 source file paths resolved", "1 source files not found"}) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return T::Console()->GetText().contains(sLine); }, 20000))
        << sLine;
  }
}

// A data file whose bytes lie where the board has no memory fails its download: the writes go
// into the probe's download session, whose end refuses them; the notice tells the error's
// text and the session goes on. The same file placed in RAM downloads without a word.
TEST(Download, FailedOnTheTargetShowsTheFailure) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  const QByteArray Bytes("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
  const QString Bin = _WriteFile(Install.Dir, "bytes.bin", Bytes);
  struct ROW {
    const char* sName;
    U32 Addr;
    bool Fails;
  };
  const ROW aRows[] = {
      {"no memory", 0x70000000, true},
      {"RAM", 0x20008000, false},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    const QString Hex = Install.Dir.filePath(QStringLiteral("bytes_%1.hex").arg(Row.Addr, 0, 16));
    QProcess Objcopy;
    Objcopy.start("arm-none-eabi-objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses",
                                            QStringLiteral("0x%1").arg(Row.Addr, 0, 16), Bin, Hex});
    ASSERT_TRUE(Objcopy.waitForFinished(60000));
    ASSERT_EQ(Objcopy.exitCode(), 0);
    CPromptAnswerer Prompts;
    if (Row.Fails) Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
    QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
    ASSERT_EQ(_Run("File.Load", {Hex}), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Downloaded.count() == 1; }, 20000));
    if (Row.Fails) {
      ASSERT_EQ(Prompts.Seen.size(), 1);
      EXPECT_EQ(Prompts.Last().Title.trimmed(), "Download failed");
      EXPECT_EQ(Prompts.Last().Text, QStringLiteral(DOWNLOAD_FAILED_HEADER));
      EXPECT_LT(_Device()->GetLastDownloadError(), 0);
    } else {
      EXPECT_EQ(Prompts.Seen.size(), 0);
      EXPECT_EQ(_Device()->GetLastDownloadError(), 0);
      const std::vector<U8> Read = _ReadTarget(Row.Addr, (U32)Bytes.size());
      EXPECT_EQ(QByteArray((const char*)Read.data(), (int)Read.size()), Bytes);
    }
    EXPECT_TRUE(_Device()->IsConnected());
    EXPECT_EQ(Prompts.Unexpected(), 0);
  }
  EXPECT_TRUE(_Stop());
}

// Opening a project first offers to save the modified one: Cancel keeps it, No opens the new
// project. The closing project's decoded instructions go with it.
TEST(Projects, OpenSavesOrKeepsTheModifiedProject) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(TEST_WaitProjectLoaded(APP_OpenStartProject(T::Main())));
  const QString Other = _WriteFile(Install.Dir, "other.ydebug", _sDeviceOnlyProject);
  CPromptAnswerer Prompts;
  struct ROW {
    int Button;
    bool Opens;
  };
  const ROW aRows[] = {{QDialogButtonBox::Cancel, false}, {QDialogButtonBox::No, true}};
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.Button);
    CProjectTest<CThisFile>::SetModified(true);
    Prompts.Push(PROMPT_Click(Row.Button));
    QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
    ASSERT_EQ(_Run("File.Open", {Other}), QString());
    EXPECT_EQ(Prompts.Seen.size(), &Row - aRows + 1);
    if (Row.Opens) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
      EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Other);
    } else {
      QTest::qWait(50);
      EXPECT_EQ(Completed.count(), 0);
      EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Install.Demo("demo.ydebug"));
      EXPECT_TRUE(CProject::GetInstance()->IsModified());
    }
  }
  EXPECT_EQ(Prompts.Unexpected(), 0);
  CProjectTest<CThisFile>::SetModified(false);
}

// A project's close empties the instruction cache of its program.
TEST(Projects, CloseEmptiesTheInstructionCache) {
  CInstallDir Install;
  ASSERT_TRUE(_StartDemo(Install));
  ASSERT_TRUE(QTest::qWaitFor([] { return !Core::GetInstCacheRanges().isEmpty(); }, 20000));
  ASSERT_TRUE(_Stop());
  ASSERT_FALSE(Core::GetInstCacheRanges().isEmpty());
  QSignalSpy Closed(CProject::GetInstance(), &CProject::Closed);
  CProject::GetInstance()->Close();
  EXPECT_EQ(Closed.count(), 1);
  EXPECT_TRUE(Core::GetInstCacheRanges().isEmpty());
}

namespace {

// The process-wide command-line record parsed from a real argument list; the empty record again
// at the end.
class CCmdLine {
public:
  explicit CCmdLine(const QStringList& Args) {
    APP_SetCmdLine(APP_ParseCmdLineArgs(QStringList{"tavio"} + Args));
  }
  ~CCmdLine() { APP_SetCmdLine(CMD_LINE_PARAS()); }
};

// The trimmed lines of OnProjectLoad's body in a project file.
QStringList _BodyLines(const QString& Path) {
  const QString Text = YFile::ReadText(Path);
  qsizetype Start = 0, End = 0;
  if (PROJEDIT_FindProjectLoadBody(Text, &Start, &End) != 0) return {};
  QStringList Lines;
  for (const QString& Line : Text.mid(Start, End - Start).split('\n'))
    Lines.append(Line.trimmed());
  return Lines;
}

} // namespace

// What the application opens at start follows the command line: its project file, that file
// updated with further options, a new project of a device's options, or the demonstration.
TEST(CmdLineProjects, StartKindFollowsTheOptions) {
  CInstallDir Install;
  const QString Demo = Install.Demo("demo.ydebug");
  const QString Missing = Install.Dir.filePath("missing.ydebug");
  struct ROW {
    QStringList Args;
    APP_START_KIND Kind;
  };
  const ROW aRows[] = {
      {{}, APP_START_OPEN},
      {{"-project", Demo}, APP_START_OPEN},
      {{"-project", Demo, "-speed", "2000"}, APP_START_UPDATE},
      {{"-project", Demo, "-device", "SIM-M3-256K"}, APP_START_UPDATE},
      {{"-device", "SIM-M3-256K", "-usb", "-if", "SWD"}, APP_START_CREATE},
      {{"-project", Missing, "-device", "SIM-M3-256K"}, APP_START_CREATE},
      {{"-project", Missing}, APP_START_NONE},
      {{"-programfile", Install.Demo("demo.elf")}, APP_START_NONE},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.Args.join(' ').toStdString());
    CCmdLine CmdLine(Row.Args);
    EXPECT_EQ(APP_GetStartKind(), Row.Kind);
  }
}

// Without a project on the command line the most recent project opens when the preference
// asks for it and its file exists; otherwise the demonstration.
TEST(CmdLineProjects, StartProjectIsTheMostRecentOneWhenThePreferenceAsks) {
  CInstallDir Install;
  const QString Demo = Install.Demo("demo.ydebug");
  const QString Recent = Install.Dir.filePath("recent.ydebug");
  ASSERT_TRUE(QFile::copy(Demo, Recent));
  const QString Gone = Install.Dir.filePath("gone.ydebug");
  struct ROW {
    QStringList Args;
    I64 Pref;
    QStringList RecentList;
    QString Expected;
  };
  const ROW aRows[] = {
      {{}, 1, {Recent, Demo}, Recent},
      {{}, 0, {Recent, Demo}, Demo},
      {{}, 1, {}, Demo},
      {{"-project", Demo}, 1, {Recent}, Demo},
      {{"-programfile", Install.Demo("demo.elf")}, 1, {Recent}, QString()},
  };
  const QStringList Before = T::Main()->GetRecentProjects();
  const I64 PrefBefore = SYSVAR_GetInt(PREF_START_WITH_MOST_RECENT_PROJ);
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(QString("%1 pref %2 recent %3")
                     .arg(Row.Args.join(' '))
                     .arg(Row.Pref)
                     .arg(Row.RecentList.size())
                     .toStdString());
    CCmdLine CmdLine(Row.Args);
    SYSVAR_SetInt(PREF_START_WITH_MOST_RECENT_PROJ, Row.Pref);
    T::Main()->SetRecentProjects(Row.RecentList);
    EXPECT_EQ(APP_GetStartProjectPath(), Row.Expected);
  }
  // A recent entry whose file went away is not kept, so the demonstration opens.
  ASSERT_TRUE(QFile::copy(Demo, Gone));
  T::Main()->SetRecentProjects({Gone});
  ASSERT_TRUE(QFile::remove(Gone));
  SYSVAR_SetInt(PREF_START_WITH_MOST_RECENT_PROJ, 1);
  EXPECT_EQ(APP_GetStartProjectPath(), Demo);
  SYSVAR_SetInt(PREF_START_WITH_MOST_RECENT_PROJ, PrefBefore);
  T::Main()->SetRecentProjects(Before);
}

// The command line's options as project lines, in their fixed order; a missing required option
// is named in the error line.
TEST(CmdLineProjects, OptionsBecomeProjectLines) {
  T::Shown();
  struct ROW {
    QStringList Args;
    bool Required;
    bool Ok;
    QStringList Lines; // or the error line's missing option
  };
  const ROW aRows[] = {
      {{"-programfile", "/p/a.elf", "-jtagconfig", "1,2", "-speed", "4000", "-if", "SWD", "-ip",
        "10.0.0.5", "-yelkinscriptfile", "/p/s.yelkinscript", "-device", "SIM-M3-256K"},
       true,
       true,
       {"Project.SetDevice (\"SIM-M3-256K\");", "Project.SetHostIF (\"IP\", \"10.0.0.5\");",
        "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4000\");",
        "Project.SetYelkinScript (\"/p/s.yelkinscript\");", "Project.SetJTAGConfig (1, 2);",
        "File.Open (\"/p/a.elf\");"}},
      {{"-usb", "-speed", "100", "-jtagconfig", "1,2,3"},
       false,
       true,
       {"Project.SetHostIF (\"USB\", \"\");", "Project.SetTIFSpeed (\"100\");"}},
      {{"-usb", "-if", "SWD"}, true, false, {"device"}},
      {{"-device", "SIM-M3-256K", "-if", "SWD"}, true, false, {"host interface"}},
      {{"-device", "SIM-M3-256K", "-usb"}, true, false, {"target interface"}},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.Args.join(' ').toStdString());
    CCmdLine CmdLine(Row.Args);
    QStringList Lines;
    EXPECT_EQ(CProject::BuildFromCmdLine(APP_GetCmdLine(), Lines, Row.Required), Row.Ok);
    if (Row.Ok) {
      EXPECT_EQ(Lines, Row.Lines);
    } else {
      EXPECT_TRUE(Lines.isEmpty());
      // The log starts its lines with a capital.
      const QString Error = "Failed to create project from command line arguments: required "
                            "argument \"" +
                            Row.Lines[0] + "\" is missing.";
      EXPECT_TRUE(QTest::qWaitFor([&] { return T::Console()->GetText().contains(Error); }, 20000));
    }
  }
}

// A device, host and target interface on the command line make a new project of the options:
// the device configured, the program open, the project marked as made from the command line.
TEST(CmdLineProjects, CreateMakesTheProjectOfTheOptions) {
  CInstallDir Install;
  T::Shown();
  const QString Path = Install.Dir.filePath("new.ydebug");
  CCmdLine CmdLine({"-device", "SIM-M3-256K", "-usb", "-if", "SWD", "-speed", "2000",
                    "-programfile", Install.Demo("demo.elf"), "-project", Path});
  EXPECT_TRUE(T::Main()->CreateProjectFromCmdLine());
  CProject* pProject = CProject::GetInstance();
  EXPECT_EQ(pProject->GetFilePath(), Path);
  EXPECT_TRUE(pProject->IsCreatedFromCmdLine());
  EXPECT_EQ(pProject->GetProgramFile(), Install.Demo("demo.elf"));
  EXPECT_TRUE(ELF_IsOpen());
  EXPECT_TRUE(QTest::qWaitFor([] { return _Device()->GetConfig().Speed == 2000000; }, 20000));
  EXPECT_TRUE(PROJSCRIPT_GetText().contains("Project.SetTIFSpeed (\"2000\");"));
  pProject->SetCreatedFromCmdLine(false);
  CCmdLine Incomplete({"-device", "SIM-M3-256K", "-usb"});
  EXPECT_FALSE(T::Main()->CreateProjectFromCmdLine());
  EXPECT_EQ(pProject->GetFilePath(), Path);
  EXPECT_TRUE(pProject->IsModified()); // its settings are in no file yet
  CProjectTest<CThisFile>::SetModified(false);
}

// The command line's options replace the lines of their commands in the project file, each at
// the front of its section (the whole body when the file has no section markers); the project
// then opens with them.
TEST(CmdLineProjects, UpdateWritesTheOptionsIntoTheProjectFile) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  const QString Elf2 = Install.Demo("demo2.elf");
  ASSERT_TRUE(QFile::copy(Install.Demo("demo.elf"), Elf2));
  const QStringList Settings = {"Project.SetDevice (\"SIM-M3-256K\");",
                                "Project.SetHostIF (\"USB\", \"\");",
                                "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4000\");",
                                "File.Open (\"$(ProjectDir)/demo.elf\");"};
  const QString Marked =
      _WriteFile(Install.Dir, "marked.ydebug",
                 PROJSCRIPT_BuildProjectFileText(nullptr, Settings, "marked.ydebug").toUtf8());
  const QString NewSpeed = "Project.SetTIFSpeed (\"2000\");";
  const QString NewOpen = "File.Open (\"" + Elf2 + "\");";
  struct ROW {
    QString Path;
    QStringList Body; // the lines that stand in the body afterwards, in order, blank ones left out
  };
  const ROW aRows[] = {
      {Install.Demo("demo.ydebug"),
       {NewSpeed, NewOpen, "Project.SetDevice (\"SIM-M3-256K\");",
        "Project.SetHostIF (\"USB\", \"\");", "Project.SetTargetIF (\"SWD\");",
        "Project.AddSvdFile (\"$(InstallDir)/Plugins/Core/cpu_armv7m.xml\");",
        "Project.AddSvdFile (\"$(InstallDir)/Config/Peripherals/SIM-M3-256K.svd\");"}},
      {Marked,
       {"//", "// Dialog-generated settings", "//", NewSpeed,
        "Project.SetDevice (\"SIM-M3-256K\");", "Project.SetHostIF (\"USB\", \"\");",
        "Project.SetTargetIF (\"SWD\");", "//", "// User settings", "//", NewOpen}},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.Path.toStdString());
    CCmdLine CmdLine({"-project", Row.Path, "-speed", "2000", "-programfile", Elf2});
    ASSERT_EQ(APP_GetStartKind(), APP_START_UPDATE);
    QSignalSpy Saved(CProject::GetInstance(), &CProject::Saved);
    QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
    ASSERT_EQ(APP_OpenStartProject(T::Main()), Row.Path);
    EXPECT_EQ(Saved.count(), 1);
    QStringList Body = _BodyLines(Row.Path);
    Body.removeAll(QString());
    EXPECT_EQ(Body, Row.Body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
    EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Row.Path);
    EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), Elf2);
    EXPECT_TRUE(QTest::qWaitFor([] { return _Device()->GetConfig().Speed == 2000000; }, 20000));
    EXPECT_TRUE(
        T::Console()->GetText().contains("Project settings were written to the project file"));
  }
}

// The command line's update with a device: the project's SVD line of a file in the
// installation's CPU folder gives way to the line of the device core's register file (written
// with "$(InstallDir)"), a user's own SVD line stays.
TEST(CmdLineProjects, UpdateReplacesOnlyTheCpuFolderSvdLine) {
  CInstallDir Install;
  T::Shown();
  CShowDiagnostics Off(0);
  ASSERT_TRUE(QDir(Install.Dir.path()).mkpath("Config/CPU"));
  _WriteFile(Install.Dir, "Config/CPU/Cortex-M0.svd", "<device/>");
  _WriteFile(Install.Dir, "Config/CPU/Cortex-M3.svd", "<device/>");
  // The core's file as the register window names it, below the program's folder, which
  // "$(InstallDir)" stands for.
  const QString Cpu = QDir(APP_GetExeDir()).filePath("Config/CPU/Cortex-M3.svd");
  const QString User = _WriteFile(Install.Dir, "my_periph.svd", "<device/>");
  U64 DeviceCore = 0;
  ASSERT_EQ(_Device()->GetDeviceInfo("SIM-M3-256K", &DeviceCore), 0);
  QList<U64> Asked;
  CProject* pProject = CProject::GetInstance();
  pProject->SetCpuRegisterFuncs(
      [&](U64 CoreId) {
        Asked.append(CoreId);
        return Cpu;
      },
      nullptr);
  const QString OldCpuLine = "Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Cortex-M0.svd\");";
  const QString UserLine = "Project.AddSvdFile (\"" + User + "\");";
  const QString Open = "File.Open (\"" + Install.Demo("demo.elf") + "\");";
  const QString Path = _WriteFile(
      Install.Dir, "svd.ydebug",
      ("void OnProjectLoad (void) {\n  " + OldCpuLine + "\n  " + UserLine + "\n  " + Open + "\n}\n")
          .toUtf8());
  EXPECT_EQ(CProject::GetCpuSvdCommandLines(YFile::ReadText(Path)), QStringList({OldCpuLine}));
  {
    CCmdLine CmdLine({"-project", Path, "-device", "SIM-M3-256K"});
    ASSERT_EQ(APP_GetStartKind(), APP_START_UPDATE);
    QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
    ASSERT_EQ(APP_OpenStartProject(T::Main()), Path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  }
  QStringList Body = _BodyLines(Path);
  Body.removeAll(QString());
  EXPECT_EQ(Body, QStringList({"Project.SetDevice (\"SIM-M3-256K\");",
                               "Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Cortex-M3.svd\");",
                               UserLine, Open}));
  EXPECT_FALSE(Asked.isEmpty());
  for (U64 CoreId : Asked)
    EXPECT_EQ(CoreId, DeviceCore);
  pProject->SetCpuRegisterFuncs(nullptr, nullptr);
}

// A program built on another machine names /home/builder/elsewhere/firmware/basic.c in its
// debug information. At the halt at main the source window's bar names the missing file and
// offers to locate it; its button asks, through the file selection dialog and its file dialog,
// where the file is; the file shows with the PC line, and the other files of that tree are
// found through the path substitute the answer made, so neither the bar nor the question comes
// again, at the next stop or for the next file. A project that gives the way to the files with
// Project.AddPathSubstitute, Project.AddSearchPath or Project.AddFileAlias in OnProjectLoad
// shows the file with no bar and no question.
TEST(ProgramFiles, MissingSourceFilesAreAskedForOnceOrFoundThroughTheProject) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  const QString SimDir = QStringLiteral(FIRMWARE_SIM_DIR);
  const QString Written = "/home/builder/elsewhere/firmware";
  ASSERT_FALSE(QFile::exists(Written + "/basic.c"));
  const QByteArray Device = "  Project.SetDevice (\"SIM-M3-256K\");\n"
                            "  Project.SetHostIF (\"USB\", \"\");\n"
                            "  Project.SetTargetIF (\"SWD\");\n";
  // Runs the project's session to main; the source window's state there.
  auto Run = [&](const QString& Name, const QByteArray& Extra) {
    const QString Elf = Install.Dir.filePath(Name + ".elf");
    EXPECT_TRUE(QFile::copy(SimDir + "/basic_m3_O0_elsewhere.elf", Elf));
    const QString Project = Install.Dir.filePath(Name + ".ydebug");
    _WriteFile(Install.Dir, Name + ".ydebug",
               "void OnProjectLoad (void) {\n" + Device + Extra + "  File.Open (\"" + Elf.toUtf8() +
                   "\");\n}\n");
    EXPECT_EQ(_Run("File.Open", {Project}), QString());
    EXPECT_TRUE(TEST_WaitProjectLoaded(Project)) << PROJSCRIPT_GetErrorText().toStdString();
    QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
    EXPECT_EQ(_Run("Debug.Start"), QString());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000));
  };
  // The PC's file shows, from the fixture folder, at the PC line.
  const QString Text = QString::fromUtf8(YFile::ReadData(SimDir + "/basic.c", 0));
  auto Shown = [&] {
    CSourceWindow* pSource = T::Source();
    const CSrcLoc Loc = ELF_GetSrcLoc(_Device()->GetCurrentPC());
    return _Device()->IsHalted() && Loc.Line != 0 && pSource->GetActiveFileNo() == Loc.FileNo &&
           pSource->GetEditor()->GetDocText() == Text && pSource->GetPcLoc().Line == Loc.Line &&
           pSource->GetPcTextPos().y() == (int)Loc.Line - 1;
  };
  auto BarShown = [] {
    const QWidget* pBar = T::Source()->findChild<QWidget*>("frameMissingFile");
    return pBar != nullptr && pBar->isVisible();
  };
  CPromptAnswerer Prompts;
  {
    SCOPED_TRACE("asked once");
    PROMPT_ANSWER Choose;
    Choose.Action = [](QDialog* pDialog) {
      QTest::mouseClick(pDialog->findChild<QToolButton*>("buttonSelectFile"), Qt::LeftButton);
    };
    Choose.Button = QDialogButtonBox::Ok;
    Prompts.Push(Choose);
    Prompts.Push(PROMPT_File(SimDir + "/basic.c"));
    Run("elsewhere", QByteArray());
    // At main (after the reset handler's file, which is missing too) the bar names basic.c.
    const QString Expected = "Source file not found: " + Written + "/basic.c";
    QWidget* pBar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          pBar = T::Source()->findChild<QWidget*>("frameMissingFile");
          return BarShown() && pBar->findChild<QLabel*>("labelMissingFile")->text() == Expected;
        },
        20000));
    EXPECT_TRUE(Prompts.Seen.isEmpty()); // nothing modal interrupts the session
    QTest::mouseClick(pBar->findChild<QPushButton*>("buttonLocateFile"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(Shown, 20000));
    EXPECT_FALSE(BarShown());
    ASSERT_EQ(Prompts.Seen.size(), 2);
    EXPECT_EQ(Prompts.Seen[0].sClass, "CFileSelectionDialog");
    EXPECT_TRUE(Prompts.Seen[0].Text.contains(Written + "/basic.c"))
        << Prompts.Seen[0].Text.toStdString();
    EXPECT_EQ(Prompts.Unexpected(), 0);
    // The next stop in the file shows its line, with no bar and no question.
    const U32 LineAtMain = T::Source()->GetPcLoc().Line;
    EXPECT_EQ(_Run("Debug.StepOver"), QString());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return !_Device()->IsStepping() && Shown() && T::Source()->GetPcLoc().Line > LineAtMain;
        },
        20000))
        << T::Source()->GetPcLoc().Line;
    EXPECT_FALSE(BarShown());
    // The other files of the tree follow the answer, without a question.
    EXPECT_EQ(T::Source()->LocateFile(Written + "/sim_startup.c"),
              QFileInfo(SimDir + "/sim_startup.c").absoluteFilePath());
    T::Source()->Open(Written + "/sim_startup.c");
    QCoreApplication::processEvents();
    EXPECT_EQ(T::Source()->GetEditor()->GetDocText(),
              QString::fromUtf8(YFile::ReadData(SimDir + "/sim_startup.c", 0)));
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(Prompts.Seen.size(), 2);
    EXPECT_TRUE(_Stop());
  }
  // The project's ways to the files; the root path is of no use for an absolute path, but is
  // taken all the same.
  struct PROJECT_CASE {
    const char* sName;    // of the project and its program
    const char* sCommand; // the command that OnProjectLoad runs
    QStringList Args;     // its arguments
  };
  const PROJECT_CASE aCases[] = {
      {"substituted", "Project.AddPathSubstitute", {Written, SimDir}},
      {"searched", "Project.AddSearchPath", {SimDir}},
      {"aliased", "Project.AddFileAlias", {Written + "/basic.c", SimDir + "/basic.c"}},
      {"rooted", "Project.AddRootPath", {SimDir}},
  };
  for (const PROJECT_CASE& Case : aCases) {
    SCOPED_TRACE(Case.sCommand);
    const int nSeen = (int)Prompts.Seen.size();
    QByteArray Line = QByteArray("  ") + Case.sCommand + " (";
    for (int i = 0; i < Case.Args.size(); i++)
      Line += (i > 0 ? ", \"" : "\"") + Case.Args[i].toUtf8() + "\"";
    Run(Case.sName, Line + ");\n");
    EXPECT_EQ(ACTION_GetResultText(_Id(Case.sCommand)), QString());
    if (QByteArray(Case.sName) == "rooted") {
      EXPECT_TRUE(QTest::qWaitFor(BarShown, 20000));
    } else {
      EXPECT_TRUE(QTest::qWaitFor(Shown, 20000));
      EXPECT_FALSE(BarShown());
    }
    EXPECT_EQ(Prompts.Seen.size(), nSeen);
    EXPECT_TRUE(_Stop());
  }
}

// Window.Export of the call stack inside OnStartupComplete, which runs inside the delivery of
// the start-up halt, before the window's own update of that halt: the file holds the whole
// stack of the halt, row for row what the shown window holds once it has unwound. An export
// that cannot write says why, in the console and in the command's result.
TEST(Projects, CallStackExportInsideTheStartupHookWritesTheWholeStack) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  QTemporaryDir Out;
  const QString Good = Out.filePath("stack.csv");
  const QString Bad = Good + "/under-a-file.csv"; // a folder that is a file: not writable
  const QByteArray Hook = "void OnStartupComplete (void) {\n"
                          "  Window.Export (\"Call Stack\", \"" +
                          Good.toUtf8() +
                          "\");\n"
                          "  if (Window.Export (\"Call Stack\", \"" +
                          Bad.toUtf8() + "\") < 0) {\n    Util.Log (\"export refused\");\n  }\n}\n";
  QByteArray Demo = YFile::ReadData(Install.Demo("demo.ydebug"), 0);
  const QString Project = Install.Demo("export.ydebug");
  QFile File(Project);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Demo + "\n" + Hook);
  File.close();
  ASSERT_EQ(_Run("File.Open", {Project}), QString());
  ASSERT_TRUE(TEST_WaitProjectLoaded(Project)) << PROJSCRIPT_GetErrorText().toStdString();
  T::Console()->Clear();
  // The window hidden: its own unwind would stop after the caller of frame 0.
  if (auto* pDock = T::Main()->findChild<QDockWidget*>("dockWidgetCallStack")) pDock->hide();
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([] { return PROJSCRIPT_GetCallLevel() == 0; }, 20000));
  ASSERT_TRUE(QFile::exists(Good)) << T::Console()->GetText().toStdString();
  EXPECT_FALSE(QFile::exists(Good + ".tmp"));
  // The failure: the command's result (-1 to the script) and a console line that names the
  // path and the reason.
  const QString Console = T::Console()->GetText();
  EXPECT_TRUE(Console.contains("export refused")) << Console.toStdString();
  EXPECT_TRUE(Console.contains(
      QRegularExpression("Invalid filename: " + QRegularExpression::escape(Bad) + ": \\S")))
      << Console.toStdString();
  EXPECT_FALSE(QFile::exists(Bad + ".tmp"));
  // The rows of the shown window once it has unwound the same halt.
  T::Main()->ShowDebugWindow(T::CallStack(), false);
  CCallStackDataModel* pModel = T::CallStack()->GetCallStackModel();
  QStringList Rows;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Rows.clear();
        for (int r = 0; r < pModel->rowCount(); r++)
          Rows << pModel->index(r, 0).data().toString();
        return Rows.contains("main") && Rows.size() >= 3;
      },
      20000));
  QStringList Exported;
  const QStringList Lines =
      QString::fromUtf8(YFile::ReadData(Good, 0)).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(Lines.size(), 2);
  EXPECT_TRUE(Lines[0].startsWith("\"Level\",")) << Lines[0].toStdString();
  for (const QString& Line : Lines.mid(1)) {
    // The second field, quoted when it is text ("" inside stands for one quote).
    const QString Rest = Line.section(',', 1);
    if (!Rest.startsWith('"')) {
      Exported << Rest.section(',', 0, 0);
      continue;
    }
    QString Field;
    for (int i = 1; i < Rest.size(); i++) {
      if (Rest[i] == '"' && i + 1 < Rest.size() && Rest[i + 1] == '"') {
        Field += '"';
        i++;
      } else if (Rest[i] == '"') {
        break;
      } else {
        Field += Rest[i];
      }
    }
    Exported << Field;
  }
  // The stop-reason row last: the view shortens it, the export has its whole text.
  ASSERT_EQ(Rows.size(), Exported.size()) << Exported.join(" | ").toStdString();
  EXPECT_TRUE(Exported.last().startsWith(Rows.last())) << Exported.last().toStdString();
  Rows.removeLast();
  Exported.removeLast();
  EXPECT_EQ(Rows.join(" | ").toStdString(), Exported.join(" | ").toStdString());
  EXPECT_TRUE(_Stop());
}

// The open-project dialog offers project files first, then all files; the chosen project opens
// through File.Open and its folder is the next dialog's; a cancel opens nothing.
TEST(Projects, OpenProjectDialogOpensTheChosenProject) {
  CInstallDir Install;
  T::Shown();
  CShowDiagnostics Off(0); // a project without a device: its diagnostics are not the subject
  const QString Other = _WriteFile(Install.Dir, "other.ydebug", "void OnProjectLoad (void) {\n}\n");
  CPromptAnswerer Prompts;
  QStringList Filters;
  PROMPT_ANSWER Choose = PROMPT_File(Other);
  Choose.Action = [&Filters, pfSet = Choose.Action](QDialog* pDialog) {
    if (auto* pFiles = qobject_cast<QFileDialog*>(pDialog)) Filters = pFiles->nameFilters();
    pfSet(pDialog);
  };
  Prompts.Push(Choose);
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  T::Main()->ShowOpenProjectDialog();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Other);
  EXPECT_EQ(Prompts.Last().Title, "Open File");
  EXPECT_EQ(Filters, (YFile::ProjectFileFilter() + ";;" + YFile::AllFilesFilter()).split(";;"));
  EXPECT_EQ(T::DefaultDir(), QFileInfo(Other).absolutePath());
  QString StartDir;
  PROMPT_ANSWER Cancel = PROMPT_Click(QDialogButtonBox::Cancel);
  Cancel.Action = [&StartDir](QDialog* pDialog) {
    if (auto* pFiles = qobject_cast<QFileDialog*>(pDialog))
      StartDir = pFiles->directory().absolutePath();
  };
  Prompts.Push(Cancel);
  T::Main()->ShowOpenProjectDialog();
  QTest::qWait(50);
  EXPECT_EQ(StartDir, QFileInfo(Other).absolutePath());
  EXPECT_EQ(Completed.count(), 1);
  EXPECT_EQ(Prompts.Seen.size(), 2);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// File.Open without a path asks in the kept folder with the program and project filters; the
// chosen file's folder is kept in the settings at once; a kept folder that is gone gives the
// open project's folder.
TEST(Projects, FileOpenDialogStartsInTheKeptFolderWithProgramFilters) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(TEST_WaitProjectLoaded(APP_OpenStartProject(T::Main())));
  QTemporaryDir Kept;
  const QString Other = _WriteFile(Kept, "other.ydebug", _sDeviceOnlyProject);
  CPromptAnswerer Prompts;
  struct SEEN {
    QStringList Filters;
    QString Dir;
  } Seen;
  auto Watch = [&Seen](PROMPT_ANSWER Answer) {
    Answer.Action = [&Seen, pfSet = Answer.Action](QDialog* pDialog) {
      if (auto* pFiles = qobject_cast<QFileDialog*>(pDialog)) {
        Seen.Filters = pFiles->nameFilters();
        Seen.Dir = pFiles->directory().absolutePath();
      }
      if (pfSet) pfSet(pDialog);
    };
    return Answer;
  };
  T::DefaultDir() = Kept.path();
  Prompts.Push(Watch(PROMPT_File(Other)));
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  EXPECT_EQ(_RunFromMenu("File.Open"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
  EXPECT_EQ(Prompts.Last().Title, "Open File");
  EXPECT_EQ(Seen.Dir, QFileInfo(Kept.path()).absoluteFilePath());
  EXPECT_EQ(Seen.Filters,
            QStringList({"Program Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf *.abs)",
                         YFile::ProjectFileFilter(), YFile::AllFilesFilter()}));
  EXPECT_EQ(AppSettings::Value({"AppData", "MainWindow"}, "DefaultDirOpen").toString(),
            QFileInfo(Other).absolutePath());
  // The kept folder removed: the dialog starts beside the open project.
  T::DefaultDir() = Kept.path() + "/gone";
  Prompts.Push(Watch(PROMPT_Click(QDialogButtonBox::Cancel)));
  EXPECT_EQ(_RunFromMenu("File.Open"), QString());
  EXPECT_EQ(Seen.Dir, QFileInfo(Other).absolutePath());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// Project hooks that would never let an open finish, through File.Open on the real window: a
// project opening itself or its partner from OnProjectLoad is refused with an error line and
// opens once; an endless AfterProjectLoad keeps the window painting, ends on Escape and names
// itself in the failure. Each row has a time limit that a reopening loop or a hook that never
// returns breaks.
TEST(Projects, HooksThatWouldNeverFinishAreRefusedOrStopped) {
  T::Shown();
  CShowDiagnostics Off(0); // projects without a device: their diagnostics are not the subject
  QTemporaryDir Dir;
  const QString Self = Dir.filePath("self.ydebug");
  const QString A = Dir.filePath("a.ydebug");
  const QString B = Dir.filePath("b.ydebug");
  const QString Endless = Dir.filePath("endless.ydebug");
  const QByteArray OpenSelf =
      "void OnProjectLoad (void) {\n  File.Open (\"" + Self.toUtf8() + "\");\n}\n";
  _WriteFile(Dir, "self.ydebug", OpenSelf);
  _WriteFile(Dir, "a.ydebug",
             "void OnProjectLoad (void) {\n  File.Open (\"" + B.toUtf8() + "\");\n}\n");
  _WriteFile(Dir, "b.ydebug",
             "void OnProjectLoad (void) {\n  File.Open (\"" + A.toUtf8() + "\");\n}\n");
  _WriteFile(Dir, "endless.ydebug",
             "void OnProjectLoad (void) {\n}\nvoid AfterProjectLoad (void) {\n  while (1) {\n"
             "  }\n}\n");
  const struct {
    const char* sName;
    QString Path;       // the project opened
    bool PressEscape;   // Escape while the hook runs
    const char* sError; // the error line the open leaves
  } aRows[] = {
      {"opens itself", Self, false, "was not opened: another project is still being opened"},
      {"opens its partner", A, false, "was not opened: another project is still being opened"},
      {"endless hook", Endless, true,
       "Error in script function AfterProjectLoad: stopped by the user at line 4, column"},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    CTestDeadline Limit(60000, Row.sName);
    T::Console()->Clear();
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
    int nPaints = 0; // timer turns of the event loop while the hook ran
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
      if (PROJSCRIPT_GetCallLevel() == 0) return;
      nPaints += T::Main()->grab().width() > 0;
      if (Row.PressEscape && nPaints == 3) QTest::keyClick(T::Main(), Qt::Key_Escape);
    });
    Ticker.start(20);
    ASSERT_EQ(_Run("File.Open", {Row.Path}), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() >= 1; }, 30000));
    // Whatever was queued is served: the project opened once and only once.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
          return CProject::GetInstance()->GetOpenQueue().empty() && PROJSCRIPT_GetCallLevel() == 0;
        },
        20000));
    QTest::qWait(100);
    Ticker.stop();
    EXPECT_EQ(Opened.count(), 1);
    EXPECT_EQ(Completed.count(), 1);
    EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Row.Path);
    // A refusal is a console line; a stopped hook is the project's reported script failure.
    if (Row.PressEscape) {
      EXPECT_TRUE(PROJSCRIPT_GetErrorText().startsWith(Row.sError))
          << PROJSCRIPT_GetErrorText().toStdString();
      EXPECT_FALSE(CProject::GetInstance()->ReportScriptFailure()); // reported already
    } else {
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return T::Console()->GetText().contains(Row.sError); }, 20000))
          << T::Console()->GetText().toStdString();
    }
    if (Row.PressEscape) {
      EXPECT_GE(nPaints, 3);
    }
  }
}

namespace {

// What a project sets up that its file must bring back: the connection settings, the program
// file and the path substitutes.
struct PROJECT_STATE {
  std::string Device;
  U32 HostIF;
  U32 TargetIF;
  I32 Speed;
  QString Program;
  QMap<QString, QString> Substitutes;
  bool operator==(const PROJECT_STATE& o) const {
    return Device == o.Device && HostIF == o.HostIF && TargetIF == o.TargetIF && Speed == o.Speed &&
           Program == o.Program && Substitutes == o.Substitutes;
  }
};

void PrintTo(const PROJECT_STATE& s, std::ostream* pOut) {
  *pOut << s.Device << " host " << s.HostIF << " target " << s.TargetIF << " speed " << s.Speed
        << " program " << s.Program.toStdString();
  for (auto it = s.Substitutes.begin(); it != s.Substitutes.end(); ++it)
    *pOut << " [" << it.key().toStdString() << " -> " << it.value().toStdString() << "]";
}

PROJECT_STATE _ProjectState() {
  const DEV_CONFIG& c = _Device()->GetConfig();
  return {c.acDeviceName,
          c.HostIF,
          c.TargetIF,
          c.Speed,
          CProject::GetInstance()->GetProgramFile(),
          CFileFinder::GetInstance()->GetPathSubstitutes()};
}

QByteArray _Read(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Opens the project file as the menu does and waits for the open to complete.
bool _OpenProject(const QString& Path) {
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  if (!_Run("File.Open", {Path}).isEmpty()) return false;
  return QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000) &&
         QTest::qWaitFor(
             [&] {
               return CProject::GetInstance()->GetOpenQueue().empty() &&
                      CProject::GetInstance()->GetFilePath() == Path &&
                      PROJSCRIPT_GetCurrentFuncId() == -1;
             },
             20000);
}

} // namespace

// Save As in each of its ways, each saved file opened again with File.Open: the device
// settings, the program file and the path substitutes come back as saved; the program is
// written relative to "$(ProjectDir)" and an adaptive speed as "Adaptive".
TEST(Projects, SaveAsWritesWhatFileOpenReadsBack) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  CProject* pProject = CProject::GetInstance();
  const QString Elf = Install.Demo("demo.elf");
  const QString Dir = QFileInfo(Elf).absolutePath();
  const QStringList Settings = {
      "Project.SetDevice (\"SIM-M3-256K\");", "Project.SetHostIF (\"USB\", \"\");",
      "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"Adaptive\");"};
  const QStringList WithProgram = Settings + QStringList{"File.Open (\"" + Elf + "\");"};
  const QString Open = "File.Open (\"$(ProjectDir)/demo.elf\");";
  const QString Substitute = "Project.AddPathSubstitute (\"" + Dir + "\", \"$(ProjectDir)\");";
  const QString LowerSubstitute =
      "Project.AddPathSubstitute (\"" + Dir.toLower() + "\", \"$(ProjectDir)\");";
  const QString InMemory = "// only in memory";
  const QStringList InKHz = {"Project.SetDevice (\"SIM-M3-256K\");",
                             "Project.SetTIFSpeed (\"1000\");"};
  enum START { NEW_PROJECT, NO_TEXT, OPENED_FILE };
  struct ROW {
    const char* sName;
    START Start;
    I32 Speed;                          // the new project's speed in Hz
    QStringList Commands;               // the commands of a new project
    const char* sSaveAs;                // file name in the demo folder
    QStringList Contains;               // lines of the saved file
    QStringList Lacks;                  // texts not in the saved file
    QMap<QString, QString> Substitutes; // after the open, the macro expanded
  };
  const QMap<QString, QString> Both = {{Dir, Dir}, {Dir.toLower(), Dir}};
  const ROW aRows[] = {
      {"created from commands, never saved",
       NEW_PROJECT,
       0xFFFF,
       WithProgram,
       "new.ydebug",
       {Open, Substitute, LowerSubstitute},
       {Elf, InMemory},
       Both},
      {"no program file",
       NEW_PROJECT,
       0xFFFF,
       Settings,
       "noprog.ydebug",
       {},
       {"File.Open", "Substitute"},
       {}},
      {"no loaded text",
       NO_TEXT,
       0xFFFF,
       WithProgram,
       "gen.ydebug",
       {"Project.SetDevice (\"SIM-M3-256K\");", "Project.SetHostIF (\"USB\", \"\");",
        "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"Adaptive\");", Open, Substitute,
        LowerSubstitute},
       {Elf},
       Both},
      // A plain number would read back as kHz: the speed goes with its unit.
      {"no loaded text, a speed in Hz",
       NO_TEXT,
       1000000,
       InKHz,
       "khz.ydebug",
       {"Project.SetTIFSpeed (\"1 MHz\");"},
       {},
       {}},
      {"another path of a project with a file",
       OPENED_FILE,
       0,
       {},
       "copy.ydebug",
       {},
       {InMemory},
       {}},
      // The copy still opens the program beside the old file.
      {"another folder of a project with a file",
       OPENED_FILE,
       0,
       {},
       "elsewhere/copy.ydebug",
       {"File.Open (\"" + Dir + "/demo.elf\");"},
       {InMemory, "$(ProjectDir)"},
       {}},
      {"the same path", OPENED_FILE, 0, {}, "demo.ydebug", {InMemory}, {}, {}},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    if (Row.Start == OPENED_FILE) {
      ASSERT_TRUE(_OpenProject(Install.Demo("demo.ydebug")));
      ASSERT_EQ(PROJSCRIPT_Load(PROJSCRIPT_GetText() + InMemory + "\n"), 0);
    } else {
      T::Main()->CreateProject(QString(), nullptr, Row.Commands, false);
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return _Device()->GetConfig().Speed == Row.Speed; }, 20000));
      if (Row.Start == NO_TEXT) PROJSCRIPT_Reset();
    }
    PROJECT_STATE Saved = _ProjectState();
    const QString Path = Install.Demo(Row.sSaveAs);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Path).absolutePath()));
    QSignalSpy Modified(pProject, &CProject::ModifiedChanged);
    ASSERT_EQ(pProject->SaveAs(Path), CProject::SAVE_OK);
    EXPECT_EQ(pProject->GetFilePath(), Path);
    EXPECT_FALSE(pProject->IsModified());
    const QString Text = YFile::ReadText(Path);
    for (const QString& Line : Row.Contains)
      EXPECT_TRUE(Text.contains(Line + "\n")) << Line.toStdString() << "\n" << Text.toStdString();
    for (const QString& Part : Row.Lacks)
      EXPECT_FALSE(Text.contains(Part)) << Part.toStdString() << "\n" << Text.toStdString();
    if (Row.Start == OPENED_FILE && Path != Install.Demo("demo.ydebug")) {
      // The old file's text as it is on disk, from its header on; in another folder its
      // project-folder paths name the old folder.
      QString Old = YFile::ReadText(Install.Demo("demo.ydebug"));
      if (QFileInfo(Path).absolutePath() != Dir) Old.replace("$(ProjectDir)", Dir);
      EXPECT_EQ(Text.mid(Text.indexOf("void ")), Old.mid(Old.indexOf("void ")));
    }
    ASSERT_TRUE(_OpenProject(Path));
    if (Row.Start != OPENED_FILE) Saved.Substitutes = Row.Substitutes;
    EXPECT_TRUE(QTest::qWaitFor([&] { return _ProjectState().Speed == Saved.Speed; }, 20000));
    EXPECT_EQ(_ProjectState(), Saved);
  }
}

// File.SaveProjectAs as the menu and scripts run it: a path without extension gets ".ydebug",
// another extension is no project file, the dialog's answer is saved and its cancel changes
// nothing, and a write that fails half-way keeps the old file and the old project path.
TEST(Projects, SaveProjectAsCommandTakesOnlyProjectPaths) {
  CInstallDir Install;
  T::Shown();
  CProject* pProject = CProject::GetInstance();
  ASSERT_TRUE(_OpenProject(Install.Demo("demo.ydebug")));
  const int Id = _Id("File.SaveProjectAs");
  CPromptAnswerer Prompts;
  struct ROW {
    const char* sName;
    QString Arg;        // the command's argument; empty: the dialog
    QString Answer;     // the dialog's answer; empty: cancelled
    bool Fault;         // the write fails half-way
    const char* sError; // the result text
    I64 Value;          // the result value when no error
    QString Saved;      // the project file afterwards; empty: the one before
  };
  const QString Base = Install.Dir.filePath("saved");
  const ROW aRows[] = {
      {"no extension", Base, {}, false, "", 1, Base + ".ydebug"},
      {"another extension", Base + ".txt", {}, false, "Invalid project filename", 2, {}},
      {"asked for",
       {},
       Install.Dir.filePath("asked.ydebug"),
       false,
       "",
       1,
       Install.Dir.filePath("asked.ydebug")},
      {"the dialog cancelled", {}, {}, false, "", 2, {}},
      {"a write that fails",
       Install.Dir.filePath("full.ydebug"),
       {},
       true,
       "Invalid file or directory path",
       0,
       {}},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    const QString Before = pProject->GetFilePath();
    const QByteArray OldBytes = _Read(Before);
    if (Row.Arg.isEmpty())
      Prompts.Push(Row.Answer.isEmpty() ? PROMPT_Escape() : PROMPT_File(Row.Answer));
    YFile::SetReplaceFault(Row.Fault ? 10 : -1);
    const QString Error = Row.Arg.isEmpty() ? _RunFromMenu("File.SaveProjectAs")
                                            : _Run("File.SaveProjectAs", {Row.Arg});
    YFile::SetReplaceFault(-1);
    EXPECT_EQ(Error.toStdString(), Row.sError);
    if (Error.isEmpty()) {
      EXPECT_EQ(ACTION_GetResultValue(Id), Row.Value);
    }
    const QString After = Row.Saved.isEmpty() ? Before : Row.Saved;
    EXPECT_EQ(pProject->GetFilePath(), After);
    EXPECT_EQ(T::RecentProjects().value(0), After);
    EXPECT_EQ(_Read(Before), OldBytes);
    if (!Row.Saved.isEmpty()) {
      EXPECT_TRUE(T::Main()->windowTitle().contains(YFile::GetFileName(After)));
    }
    if (Row.Fault) {
      EXPECT_FALSE(QFile::exists(Row.Arg));
    }
  }
  EXPECT_EQ(Prompts.Last().Title, "Save Project As...");
  // The dialog alone: the answer, or a null text.
  Prompts.Push(PROMPT_File(Install.Dir.filePath("alone.ydebug")));
  EXPECT_EQ(CProject::AskSaveAsPath(), Install.Dir.filePath("alone.ydebug"));
  Prompts.Push(PROMPT_Escape());
  EXPECT_TRUE(CProject::AskSaveAsPath().isNull());
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A full disk under the project's writers: File.SaveProjectAs over another project and the
// command line's update of the open project keep each file byte for byte with nothing left
// beside it, the log names the file and the reason, and no settings are said to be written.
TEST(Projects, FullDiskKeepsTheProjectFiles) {
  CInstallDir Install;
  T::Shown();
  ASSERT_TRUE(_Unthrottle());
  const QString Demo = Install.Demo("demo.ydebug");
  ASSERT_TRUE(_OpenProject(Demo));
  const QString Other = _WriteFile(Install.Dir, "other.ydebug", _Read(Demo));
  const QByteArray OtherBytes = _Read(Other);
  const qsizetype Before = T::Console()->GetText().size();
  YFile::SetReplaceFault(10);
  const QString Error = _Run("File.SaveProjectAs", {Other});
  YFile::SetReplaceFault(-1);
  EXPECT_EQ(Error.toStdString(), "Invalid file or directory path");
  EXPECT_EQ(_Read(Other), OtherBytes);
  EXPECT_FALSE(QFile::exists(Other + ".tmp"));
  EXPECT_EQ(CProject::GetInstance()->GetFilePath(), Demo);
  const QString Said = T::Console()->GetText().mid(Before);
  EXPECT_TRUE(Said.contains(QDir::toNativeSeparators(Other) + ": No space left on device"))
      << Said.toStdString();

  const QByteArray DemoBytes = _Read(Demo);
  _WriteFile(Install.Dir, YFile::GetFileName(Demo) + ".tmp", "left by a killed save");
  CCmdLine CmdLine({"-project", Demo, "-speed", "3000"});
  ASSERT_EQ(APP_GetStartKind(), APP_START_UPDATE);
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  const qsizetype Logged = T::Console()->GetText().size();
  YFile::SetReplaceFault(10);
  ASSERT_EQ(APP_OpenStartProject(T::Main()), Demo);
  YFile::SetReplaceFault(-1);
  EXPECT_EQ(_Read(Demo), DemoBytes);
  EXPECT_FALSE(QFile::exists(Demo + ".tmp")); // the stale one went with the failed save
  const QString Added = T::Console()->GetText().mid(Logged);
  EXPECT_TRUE(Added.contains(QDir::toNativeSeparators(Demo) + ": No space left on device"))
      << Added.toStdString();
  EXPECT_FALSE(Added.contains("Project settings were written to the project file"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed.count() == 1; }, 20000));
}

namespace {

// The diagnostics of the project now, as "id" or "id:argument".
QStringList _Diagnostics() {
  QList<I32> aIds;
  QStringList aArgs;
  CProject::GetInstance()->CollectLoadDiagnostics(&aIds, &aArgs);
  QStringList Found;
  for (qsizetype i = 0; i < aIds.size(); i++)
    Found.append(QString::number(aIds[i]) + (aArgs[i].isEmpty() ? "" : ":" + aArgs[i]));
  return Found;
}

} // namespace

// The load diagnostics of small projects over the firmware fixtures: what each finds, in
// order, and that each text is logged once per project, again after the project is opened
// anew. The two kernel symbols of diag_rtos.elf are checked with arm-none-eabi-nm, the byte
// orders and the A32 entry with readelf -h.
TEST(Projects, LoadDiagnosticsOfSmallProjects) {
  MSG_InitCatalogue();
  CInstallDir Install;
  T::Shown();
  CShowDiagnostics Off(0);
  const QString Fw = QStringLiteral(FIRMWARE_ELF_DIR);
  const QString Rtos = Fw + "/diag_rtos.elf", BigEndian = Fw + "/thumb_be_dw4.elf",
                A32 = Fw + "/a32_le_dw4.elf";
  ASSERT_NE(_NmAddr(Rtos, CProject::ZINTRA_STATE_SYMBOL), ~0ULL);
  ASSERT_NE(_NmAddr(Rtos, "pxCurrentTCB"), ~0ULL);
  const QString BeHeader = _Tool("readelf", {"-h", BigEndian});
  ASSERT_TRUE(BeHeader.contains("big endian") && BeHeader.contains("BE8"))
      << BeHeader.toStdString();
  const QRegularExpressionMatch Entry = QRegularExpression("Entry point address:\\s+0x([0-9a-f]+)")
                                            .match(_Tool("readelf", {"-h", A32}));
  ASSERT_TRUE(Entry.hasMatch());
  ASSERT_EQ(Entry.captured(1).toULongLong(nullptr, 16) & 1, 0u); // an A32 entry
  const QString Svd = _WriteFile(Install.Dir, "found.svd", "<device/>");
  const QString Device = "Project.SetDevice (\"SIM-M3-256K\");";
  const QString Demo = "File.Open (\"" + Install.Demo("demo.elf") + "\");";
  const auto Open = [](const QString& Path) { return "File.Open (\"" + Path + "\");"; };
  struct ROW {
    const char* sName;
    QStringList Body;
    QStringList Expected; // "id" or "id:argument", in order
    int LogLines;         // distinct texts logged
    bool RtosAware;       // an RTOS plug-in is loaded
    QStringList Svd;      // SVD files given to the project after its open
  };
  const ROW aRows[] = {
      {"a device set twice", {Device, Device, Demo}, {"136:Project.SetDevice"}, 1, false, {}},
      {"three times", {Device, Device, Device, Demo}, {"136:Project.SetDevice"}, 1, false, {}},
      {"the second commented out",
       {Device, "// " + Device, "/* " + Device + " */", Demo},
       {},
       0,
       false,
       {}},
      {"an SVD file twice",
       {Device, "Project.AddSvdFile (\"" + Svd + "\");", "Project.AddSvdFile (\"" + Svd + "\");",
        Demo},
       {},
       0,
       false,
       {}},
      {"two SVD files not found",
       {Device, Demo},
       {"90:missing1.svd", "90:missing2.svd"},
       1,
       false,
       {"missing1.svd", "missing2.svd"}},
      {"an unknown device",
       {"Project.SetDevice (\"NO-SUCH-DEVICE\");", Demo},
       {"89:NO-SUCH-DEVICE"},
       1,
       false,
       {}},
      {"no device", {Demo}, {"91"}, 1, false, {}},
      {"a program with two kernels", {Device, Open(Rtos)}, {"134", "135"}, 2, false, {}},
      {"a program with two kernels, RTOS awareness", {Device, Open(Rtos)}, {}, 0, true, {}},
      // Deliberate differences with readelf's "big endian" and "BE8" (data big, instructions
      // little), which alone would give 13 and not 14: the open sets the target's byte order to
      // the program's data order, and the target not connected takes its instruction order
      // from that setting too, so the data orders agree and the instruction orders do not.
      {"big-endian data, little-endian instructions",
       {Device, Open(BigEndian)},
       {"14"},
       1,
       false,
       {}},
      {"the same with the target's byte order",
       {Device, "Target.SetEndianess (1);", Open(BigEndian)},
       {"14"},
       1,
       false,
       {}},
      {"an A32 program", {Device, Open(A32)}, {"12"}, 1, false, {}},
  };
  CProject* pProject = CProject::GetInstance();
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    pProject->SetRtosAwarenessFunc([&Row] { return Row.RtosAware; });
    const QString Path =
        _WriteFile(Install.Dir, QString("diag%1.ydebug").arg(&Row - aRows),
                   ("void OnProjectLoad (void) {\n  " + Row.Body.join("\n  ") + "\n}\n").toUtf8());
    for (int Round = 1; Round <= 2; Round++) {
      // Each open starts on a little-endian target.
      ASSERT_EQ(_Run("Target.SetEndianess", {"0"}), QString());
      ASSERT_TRUE(QTest::qWaitFor(
          [] { return _Device()->GetDataEndian() == 0 && _Device()->GetCodeEndian() == 0; },
          20000));
      const QString Before = T::Console()->GetText();
      ASSERT_TRUE(_OpenProject(Path));
      if (!Row.Svd.isEmpty()) {
        // Added after the open: logged by the next check, once.
        for (const QString& File : Row.Svd)
          pProject->AddSvdFile(File);
        EXPECT_EQ(pProject->LogLoadDiagnostics(), Row.LogLines);
        EXPECT_EQ(pProject->LogLoadDiagnostics(), 0);
      }
      EXPECT_EQ(_Diagnostics().join(" | ").toStdString(), Row.Expected.join(" | ").toStdString())
          << Round;
      // Each distinct text once in the console per open (the console appends a turn later).
      QStringList Texts;
      for (const QString& Found : _Diagnostics()) {
        const QString Text = CProject::FormatDiagnostic(Found.section(':', 0, 0).toInt(),
                                                        Found.section(':', 1), nullptr);
        if (!Texts.contains(Text)) Texts.append(Text);
      }
      const auto Logged = [&] { return T::Console()->GetText().mid(Before.size()); };
      const bool AllLogged = QTest::qWaitFor(
          [&] {
            for (const QString& Text : Texts) {
              if (!Logged().contains(Text, Qt::CaseInsensitive)) return false;
            }
            return true;
          },
          5000);
      EXPECT_TRUE(AllLogged) << Logged().toStdString();
      for (const QString& Text : Texts)
        EXPECT_EQ(Logged().count(Text, Qt::CaseInsensitive), 1)
            << "[" << Text.toStdString() << "] round " << Round;
      EXPECT_EQ(Texts.size(), Row.LogLines);
    }
  }
  pProject->SetRtosAwarenessFunc([] {
    return OSPLUGIN_IsLoaded() || CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS);
  });
}

// The dialog's buttons: Edit Project File, Reload Project and Cancel run their commands, which
// the console echoes; Continue runs none. Reload Project ends the open before the program
// file is announced, so that open never completes.
TEST(Projects, LoadDiagnosticsDialogButtonsRunTheirCommands) {
  CInstallDir Install;
  T::Shown();
  CShowDiagnostics On(1);
  const QString Path =
      _WriteFile(Install.Dir, "unknown.ydebug",
                 "void OnProjectLoad (void) {\n  Project.SetDevice (\"NO-SUCH-DEVICE\");\n"
                 "  File.Open (\"$(ProjectDir)/Examples/demo/demo.elf\");\n}\n");
  struct ROW {
    int Button;
    const char* sEcho; // the command echoed; null: none
  };
  const ROW aRows[] = {{QDialogButtonBox::Ignore, nullptr},
                       {QDialogButtonBox::Open, "File.OpenProjectInEditor"},
                       {QDialogButtonBox::Cancel, "File.NewProject"},
                       {QDialogButtonBox::Retry, "File.Open"}};
  CPromptAnswerer Prompts;
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.Button);
    // The open's last step, after the program file's announcement and AfterProjectLoad (the
    // announcement itself is also made by earlier steps of an open).
    QSignalSpy Announced(T::Main(), &CMainWindow::ProjectOpenCompleted);
    int AnnouncedAtReload = -1;
    Prompts.Push(PROMPT_Click(Row.Button));
    if (Row.Button == QDialogButtonBox::Retry) {
      // The reloaded project asks again; by then the first open has announced nothing.
      PROMPT_ANSWER Again = PROMPT_Click(QDialogButtonBox::Ignore);
      Again.Action = [&](QDialog*) { AnnouncedAtReload = Announced.count(); };
      Prompts.Push(Again);
    }
    const QString Before = T::Console()->GetText();
    ASSERT_EQ(_Run("File.Open", {Path}), QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return Prompts.Pending() == 0 && !CProject::GetInstance()->IsOpening() &&
                 CProject::GetInstance()->GetOpenQueue().empty();
        },
        20000))
        << T::Console()->GetText().mid(Before.size()).toStdString();
    QTest::qWait(50); // the command queued by the dialog
    EXPECT_EQ(Prompts.Seen.last().Title, "Project Load Diagnostics");
    EXPECT_TRUE(Prompts.Seen.last().ButtonTexts.contains(" Continue "));
    const QString Echoed = T::Console()->GetText().mid(Before.size());
    if (Row.sEcho != nullptr) {
      EXPECT_TRUE(Echoed.contains(QString(Row.sEcho) + " (") ||
                  Echoed.contains(QString(Row.sEcho) + "("))
          << Echoed.toStdString();
    }
    if (Row.Button == QDialogButtonBox::Retry) {
      EXPECT_EQ(AnnouncedAtReload, 0);
    }
    if (Row.Button == QDialogButtonBox::Ignore) {
      EXPECT_EQ(Announced.count(), 1);
    }
  }
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

namespace {

// Clicks the check box of a list's row.
void _ClickCheckBox(QListWidget* pList, int Row) {
  QStyleOptionViewItem Option;
  Option.initFrom(pList->viewport());
  Option.rect = pList->visualItemRect(pList->item(Row));
  Option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QRect Box =
      pList->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, pList);
  QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, Box.center());
}

} // namespace

// A program that uses both kernels, without RTOS awareness: the dialog offers the two plug-in
// fix-ups checked, before "Do not show". With the FreeRTOS one unchecked, Apply writes the
// Zintra plug-in line at the front of the user section, runs it (echoed in the console), logs
// that the settings were written and disables the row; a second press changes nothing.
TEST(Projects, LoadDiagnosticsFixupWritesAndRunsThePluginLine) {
  MSG_InitCatalogue();
  CInstallDir Install;
  T::Shown();
  CShowDiagnostics On(1);
  CProject* pProject = CProject::GetInstance();
  pProject->SetRtosAwarenessFunc([] { return false; });
  const QString Rtos = QStringLiteral(FIRMWARE_ELF_DIR) + "/diag_rtos.elf";
  const QString Device = "Project.SetDevice (\"SIM-M3-256K\");";
  const QString Open = "File.Open (\"" + Rtos + "\");";
  const QString Path =
      _WriteFile(Install.Dir, "rtos.ydebug",
                 PROJSCRIPT_BuildProjectFileText(nullptr, {Device, Open}, "rtos.ydebug").toUtf8());
  struct ROW {
    QString Text;
    int Id;
    bool Enabled;
    int Check;
  };
  QList<ROW> aOffered, aApplied, aAgain;
  const auto Rows = [](QListWidget* pList) {
    QList<ROW> aRows;
    for (int i = 0; i < pList->count(); i++) {
      const QListWidgetItem* pItem = pList->item(i);
      aRows.append({pItem->text(), pItem->data(Qt::UserRole + 1).toInt(),
                    (pItem->flags() & Qt::ItemIsEnabled) != 0, pItem->checkState()});
    }
    return aRows;
  };
  QString LoggedAtApply;
  CPromptAnswerer Prompts;
  PROMPT_ANSWER Answer = PROMPT_Click(QDialogButtonBox::Ignore);
  const QString Before = T::Console()->GetText();
  Answer.Action = [&](QDialog* pDialog) {
    auto* pActions = pDialog->findChild<QListWidget*>("listBoxActions");
    auto* pApply = pDialog->findChild<QPushButton*>("buttonApplyFixups");
    aOffered = Rows(pActions);
    if (aOffered.size() != 3) return;
    _ClickCheckBox(pActions, 1);
    QTest::mouseClick(pApply, Qt::LeftButton);
    aApplied = Rows(pActions);
    const QString Written = "Project settings were written to the project file";
    // The console appends a turn later; the checks below tell a missing line.
    (void)QTest::qWaitFor(
        [&] { return T::Console()->GetText().mid(Before.size()).contains(Written); }, 5000);
    LoggedAtApply = T::Console()->GetText().mid(Before.size());
    QTest::mouseClick(pApply, Qt::LeftButton);
    aAgain = Rows(pActions);
  };
  Prompts.Push(Answer);
  ASSERT_TRUE(_OpenProject(Path));
  EXPECT_EQ(Prompts.Unexpected(), 0);
  ASSERT_EQ(aOffered.size(), 3);
  EXPECT_EQ(aOffered[0].Id, 134);
  EXPECT_EQ(aOffered[1].Id, 135);
  EXPECT_EQ(aOffered[2].Text, "Do not show these diagnostics again.");
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(aOffered[i].Enabled) << i;
    EXPECT_EQ(aOffered[i].Check, i < 2 ? Qt::Checked : Qt::Unchecked) << i;
  }
  ASSERT_EQ(aApplied.size(), 3);
  EXPECT_FALSE(aApplied[0].Enabled);
  EXPECT_TRUE(aApplied[1].Enabled);
  EXPECT_EQ(aApplied[1].Check, Qt::Unchecked);
  EXPECT_TRUE(aApplied[2].Enabled);
  ASSERT_EQ(aAgain.size(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(aAgain[i].Enabled, aApplied[i].Enabled) << i;
    EXPECT_EQ(aAgain[i].Check, aApplied[i].Check) << i;
  }
  EXPECT_EQ(LoggedAtApply.count("Project settings were written to the project file"), 1)
      << LoggedAtApply.toStdString();
  EXPECT_TRUE(LoggedAtApply.contains("Project.SetOSPlugin (\"ZintraPlugin\")") ||
              LoggedAtApply.contains("Project.SetOSPlugin(\"ZintraPlugin\")"))
      << LoggedAtApply.toStdString();
  EXPECT_FALSE(LoggedAtApply.contains("FreeRTOSPlugin\")"));
  QStringList Body = _BodyLines(Path);
  Body.removeAll(QString());
  EXPECT_EQ(Body, QStringList({"//", "// Dialog-generated settings", "//", Device, "//",
                               "// User settings", "//", "Project.SetOSPlugin (\"ZintraPlugin\");",
                               Open}));
  pProject->SetRtosAwarenessFunc([] {
    return OSPLUGIN_IsLoaded() || CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS);
  });
}
