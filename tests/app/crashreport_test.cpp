// The crash reporter in child processes that crash on purpose: each leaves a report with the
// signal, the faulting address and a back trace in the data folder, says on standard error
// where it is, starts the notice process with that path, and still ends with its signal. The
// notice itself runs here with the prompt answerer: OK leaves exactly the path on the
// clipboard, Cancel leaves what was there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QTest>

#include "app/crashreport.h"
#include "core/appinfo.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"

namespace {

enum CRASH_KIND { CRASH_RAISE_SEGV, CRASH_FAULT, CRASH_ABORT, CRASH_FPE_SIGNAL };

struct CRASH_CASE {
  const char* sName;
  CRASH_KIND Kind;
  int Signal;              // the signal the child ends with
  const char* sSignalLine; // the report's signal line
  bool FaultAddressKnown;  // the report names the page the child touched
};

const CRASH_CASE _aCases[] = {
    {"raised SIGSEGV", CRASH_RAISE_SEGV, SIGSEGV, "Signal: 11 (SIGSEGV)", false},
    {"read of an unmapped page", CRASH_FAULT, SIGSEGV, "Signal: 11 (SIGSEGV)", true},
    {"abort", CRASH_ABORT, SIGABRT, "Signal: 6 (SIGABRT)", false},
    {"SIGFPE", CRASH_FPE_SIGNAL, SIGFPE, "Signal: 8 (SIGFPE)", false},
};

// The page the faulting child reads: reserved without access before the fork, so the parent
// knows its address.
char* _pNoAccessPage = nullptr;

[[noreturn]] void _Crash(CRASH_KIND Kind) {
  switch (Kind) {
  case CRASH_RAISE_SEGV:
    ::raise(SIGSEGV);
    break;
  case CRASH_FAULT: {
    volatile char c = *(volatile char*)_pNoAccessPage;
    (void)c;
    break;
  }
  case CRASH_ABORT:
    std::abort();
  case CRASH_FPE_SIGNAL:
    ::raise(SIGFPE);
    break;
  }
  ::_exit(99);
}

struct CHILD_RESULT {
  int Status = 0;    // waitpid status
  pid_t Pid = 0;     // the child's process id
  QByteArray Stderr; // what it wrote to standard error
};

CHILD_RESULT _RunCrashingChild(CRASH_KIND Kind, const QString& StderrPath) {
  CHILD_RESULT Result;
  Result.Pid = ::fork();
  if (Result.Pid == 0) {
    const int fd = ::open(StderrPath.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    if (!InstallCrashReporter()) ::_exit(98);
    _Crash(Kind);
  }
  ::waitpid(Result.Pid, &Result.Status, 0);
  QFile File(StderrPath);
  if (File.open(QIODevice::ReadOnly)) Result.Stderr = File.readAll();
  return Result;
}

} // namespace

TEST(CrashReporter, EachCrashLeavesAReportInTheDataFolderAndSaysWhere) {
  QTemporaryDir Home;
  ASSERT_TRUE(Home.isValid());
  qputenv("XDG_DATA_HOME", Home.filePath("data").toUtf8());
  const QString Record = Home.filePath("notice-args.txt");
  qputenv(CRASH_NOTICE_RECORD_ENV, Record.toLocal8Bit());
  _pNoAccessPage = (char*)::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(_pNoAccessPage, MAP_FAILED);
  for (const CRASH_CASE& Case : _aCases) {
    SCOPED_TRACE(Case.sName);
    QFile::remove(Record);
    const CHILD_RESULT Child = _RunCrashingChild(Case.Kind, Home.filePath("stderr.txt"));
    ASSERT_TRUE(WIFSIGNALED(Child.Status)) << "status " << Child.Status;
    EXPECT_EQ(WTERMSIG(Child.Status), Case.Signal);
    const QString Report = QDir(APP_GetDataDir()).filePath(QString("crash-%1.dmp").arg(Child.Pid));
    EXPECT_TRUE(Report.startsWith(Home.filePath("data")));
    QFile File(Report);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Report.toStdString();
    const QString Text = QString::fromUtf8(File.readAll());
    EXPECT_TRUE(Text.startsWith("Tavio crash report\n")) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QString(Case.sSignalLine) + "\n")) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QString("Process: %1\n").arg(Child.Pid)));
    if (Case.FaultAddressKnown) {
      EXPECT_TRUE(Text.contains(QString("Address: 0x%1\n").arg((quintptr)_pNoAccessPage, 0, 16)))
          << Text.toStdString();
    }
    // At least one frame below the header: the handler's own.
    const QString Trace = Text.section("Back trace:\n", 1);
    EXPECT_GE(Trace.count('\n'), 1) << Text.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(Child.Stderr).contains("written to " + Report))
        << Child.Stderr.toStdString();
    // The notice process: this program, the hidden option, the report's path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(Record).size() > 0; }, 10000));
    QFile Args(Record);
    ASSERT_TRUE(Args.open(QIODevice::ReadOnly));
    const QStringList Lines = QString::fromLocal8Bit(Args.readAll()).split('\n');
    EXPECT_EQ(Lines, QStringList({QFileInfo("/proc/self/exe").canonicalFilePath(),
                                  CRASH_NOTICE_OPTION, Report, ""}));
  }
  qunsetenv(CRASH_NOTICE_RECORD_ENV);
  ::munmap(_pNoAccessPage, 4096);
}

TEST(CrashReporter, RemovedReporterWritesNothing) {
  QTemporaryDir Home;
  ASSERT_TRUE(Home.isValid());
  qputenv("XDG_DATA_HOME", Home.filePath("data").toUtf8());
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    if (!InstallCrashReporter()) ::_exit(98);
    RemoveCrashReporter();
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
    ::_exit(99);
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFSIGNALED(Status));
  EXPECT_EQ(WTERMSIG(Status), SIGSEGV);
  EXPECT_FALSE(QFile::exists(QDir(APP_GetDataDir()).filePath(QString("crash-%1.dmp").arg(Pid))));
}

// The notice's OK puts exactly the path on the clipboard; Cancel leaves what was there.
TEST(CrashReporter, NoticeCopiesThePathOnOkOnly) {
  TEST_App("app_crashreport_test");
  const QString Path = "/home/u/.local/share/Korvan/Tavio/crash-4242.dmp";
  QClipboard* pClipboard = QApplication::clipboard();
  pClipboard->setText("before");
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  EXPECT_FALSE(ShowCrashNotice(Path));
  EXPECT_EQ(pClipboard->text(), "before");
  ASSERT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(Answerer.Last().Title, "Exception");
  EXPECT_EQ(Answerer.Last().Buttons.size(), 2);
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Ok));
  EXPECT_TRUE(ShowCrashNotice(Path));
  EXPECT_EQ(pClipboard->text(), Path);
  // Another program's text ends the wait at once.
  pClipboard->setText("taken over");
  WaitForClipboardTakeover(0);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}
