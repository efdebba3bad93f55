// The crash reporter. Everything the handler needs (the report path, the alternate stack,
// the back-trace machinery, the notice process's argument vector) is prepared at installation,
// so the handler itself calls only async-signal-safe functions.
#include "app/crashreport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/appinfo.h"

namespace {

// The signals that end the process with a report, and their names for the report.
struct CRASH_SIGNAL {
  int Signal;        // signal number
  const char* sName; // its name
};
const CRASH_SIGNAL _aSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"},
};
constexpr int NUM_SIGNALS = sizeof(_aSignals) / sizeof(_aSignals[0]);
constexpr int MAX_FRAMES = 64;
constexpr size_t STACK_SIZE = 64 * 1024;

struct CRASH_STATE {
  bool Installed = false;                  // the handlers are in place
  char acPath[4096] = {};                  // report file path, NUL-terminated
  char acExe[4096] = {};                   // this program, for the notice process
  char acRecord[4096] = {};                // test: where the notice child records its arguments
  char* apNoticeArgs[4] = {};              // the notice process's argument vector
  struct sigaction aOld[NUM_SIGNALS] = {}; // handlers before ours
  stack_t OldStack = {};                   // alternate stack before ours
  char* pStack = nullptr;                  // our alternate stack
};
CRASH_STATE _State;

// Async-signal-safe output helpers.
void _Write(int fd, const char* sText) {
  size_t Len = std::strlen(sText);
  while (Len > 0) {
    const ssize_t n = ::write(fd, sText, Len);
    if (n <= 0) return;
    sText += n;
    Len -= (size_t)n;
  }
}

void _WriteNumber(int fd, unsigned long long Value, unsigned Base) {
  char acText[32];
  int i = sizeof(acText) - 1;
  acText[i] = 0;
  do {
    acText[--i] = "0123456789abcdef"[Value % Base];
    Value /= Base;
  } while (Value != 0 && i > 0);
  if (Base == 16) _Write(fd, "0x");
  _Write(fd, &acText[i]);
}

const char* _GetSignalName(int Signal) {
  for (const CRASH_SIGNAL& Sig : _aSignals) {
    if (Sig.Signal == Signal) return Sig.sName;
  }
  return "signal";
}

void _WriteReport(int fd, int Signal, const siginfo_t* pInfo) {
  _Write(fd, "Tavio crash report\nSignal: ");
  _WriteNumber(fd, (unsigned)Signal, 10);
  _Write(fd, " (");
  _Write(fd, _GetSignalName(Signal));
  _Write(fd, ")\nAddress: ");
  _WriteNumber(fd, pInfo != nullptr ? (unsigned long long)(uintptr_t)pInfo->si_addr : 0, 16);
  _Write(fd, "\nProcess: ");
  _WriteNumber(fd, (unsigned long long)::getpid(), 10);
  _Write(fd, "\nBack trace:\n");
  void* apFrame[MAX_FRAMES];
  const int NumFrames = ::backtrace(apFrame, MAX_FRAMES);
  ::backtrace_symbols_fd(apFrame, NumFrames, fd);
}

// The test's record: the argument vector, one argument a line.
void _RecordNoticeArgs() {
  const int fd = ::open(_State.acRecord, O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd < 0) return;
  for (char** pp = _State.apNoticeArgs; *pp != nullptr; pp++) {
    _Write(fd, *pp);
    _Write(fd, "\n");
  }
  ::close(fd);
}

// A handler cannot show a window: the program itself, started with the hidden option and the
// report's path, shows the notice. No shell is involved and nothing is allocated.
void _StartNotice() {
  if (_State.apNoticeArgs[0] == nullptr) return;
  const pid_t Pid = ::_Fork();
  if (Pid != 0) return; // the crashed process goes on to end; a failed fork shows nothing
  if (_State.acRecord[0] != 0) {
    _RecordNoticeArgs();
    ::_exit(0);
  }
  ::execve(_State.apNoticeArgs[0], _State.apNoticeArgs, environ);
  ::_exit(127);
}

void _OnCrash(int Signal, siginfo_t* pInfo, void*) {
  const int fd = ::open(_State.acPath, O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd >= 0) {
    _WriteReport(fd, Signal, pInfo);
    ::close(fd);
    _StartNotice();
    _Write(STDERR_FILENO, "Tavio crashed (");
    _Write(STDERR_FILENO, _GetSignalName(Signal));
    _Write(STDERR_FILENO, "). A crash report was written to ");
    _Write(STDERR_FILENO, _State.acPath);
    _Write(STDERR_FILENO, "\n");
  } else {
    _Write(STDERR_FILENO, "Tavio crashed; the crash report could not be written to ");
    _Write(STDERR_FILENO, _State.acPath);
    _Write(STDERR_FILENO, "\n");
  }
  // The handler was reset on entry: the signal, raised again, ends the process as before.
  ::raise(Signal);
}

bool _SetPath() {
  const QString Dir = APP_GetDataDir();
  if (!QDir().mkpath(Dir)) return false;
  const QByteArray Path =
      QDir(Dir).filePath(QStringLiteral("crash-%1.dmp").arg(::getpid())).toLocal8Bit();
  if ((size_t)Path.size() >= sizeof(_State.acPath)) return false;
  std::memcpy(_State.acPath, Path.constData(), (size_t)Path.size() + 1);
  return true;
}

// The notice process's arguments: this program, the hidden option, the report path.
void _SetNoticeArgs() {
  const ssize_t n = ::readlink("/proc/self/exe", _State.acExe, sizeof(_State.acExe) - 1);
  _State.apNoticeArgs[0] = nullptr;
  if (n <= 0) return;
  _State.acExe[n] = 0;
  const QByteArray Record = qgetenv(CRASH_NOTICE_RECORD_ENV);
  if ((size_t)Record.size() < sizeof(_State.acRecord))
    std::memcpy(_State.acRecord, Record.constData(), (size_t)Record.size() + 1);
  static char s_acOption[] = CRASH_NOTICE_OPTION;
  _State.apNoticeArgs[0] = _State.acExe;
  _State.apNoticeArgs[1] = s_acOption;
  _State.apNoticeArgs[2] = _State.acPath;
  _State.apNoticeArgs[3] = nullptr;
}

bool _SetStack() {
  _State.pStack = new char[STACK_SIZE];
  stack_t Stack = {};
  Stack.ss_sp = _State.pStack;
  Stack.ss_size = STACK_SIZE;
  return ::sigaltstack(&Stack, &_State.OldStack) == 0;
}

} // namespace

bool InstallCrashReporter() {
  if (_State.Installed) return true;
  if (!_SetPath() || !_SetStack()) return false;
  _SetNoticeArgs();
  // The first back trace loads the unwinder, which allocates: do it now, not in the handler.
  void* apFrame[2];
  (void)::backtrace(apFrame, 2);
  struct sigaction Action = {};
  Action.sa_sigaction = &_OnCrash;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&Action.sa_mask);
  for (int i = 0; i < NUM_SIGNALS; i++)
    ::sigaction(_aSignals[i].Signal, &Action, &_State.aOld[i]);
  _State.Installed = true;
  return true;
}

void RemoveCrashReporter() {
  if (!_State.Installed) return;
  for (int i = 0; i < NUM_SIGNALS; i++)
    ::sigaction(_aSignals[i].Signal, &_State.aOld[i], nullptr);
  ::sigaltstack(&_State.OldStack, nullptr);
  delete[] _State.pStack;
  _State.pStack = nullptr;
  _State.Installed = false;
}

QString GetCrashReportPath() {
  return _State.Installed ? QString::fromLocal8Bit(_State.acPath) : QString();
}

//
// The notice process
//

bool ShowCrashNotice(const QString& ReportPath) {
  const QString Text =
      QStringLiteral("An unexpected exception occurred and Tavio needs to close.\nA crash "
                     "report was stored to:\n\n%1.\n\nPress OK to copy the file path to "
                     "the clipboard.")
          .arg(ReportPath);
  QMessageBox Box(QMessageBox::Critical, QStringLiteral("Exception"), Text,
                  QMessageBox::Ok | QMessageBox::Cancel);
  Box.setObjectName(QStringLiteral("crashNotice"));
  if (Box.exec() != QMessageBox::Ok) return false;
  QApplication::clipboard()->setText(ReportPath);
  return true;
}

// On X11 the clipboard's text lives in the process that owns it.
void WaitForClipboardTakeover(int MaxMs) {
  QClipboard* pClipboard = QApplication::clipboard();
  QElapsedTimer Clock;
  Clock.start();
  while (pClipboard->ownsClipboard() && Clock.elapsed() < MaxMs)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

int RunCrashNotice(const QString& ReportPath) {
  if (ShowCrashNotice(ReportPath)) WaitForClipboardTakeover(CRASH_NOTICE_MAX_WAIT_MS);
  return 0;
}
