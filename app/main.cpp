// The program entry: prepares the process-wide services in a fixed order, creates the data
// manager and the main window, runs the event loop and tears down in a fixed order.
//
// TAVIO_QUIT_WHEN_READY (any non-empty value) leaves the event loop as soon as the main window
// has finished initialising and opened its start project, with the code TAVIO_EXIT_CODE (0
// when unset): the start-up check of CI and the tests start the real program this way.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/CMainWindow.h"
#include "app/cmdline.h"
#include "app/crashreport.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/styleids.h"
#include "core/util.h"
#include "core/yfile.h"
#include "device/CDeviceDataManager.h"
#include "gui/widgets/CAppConsole.h"
#include "gui/widgets/colors.h"

namespace {

// Step 1: before the application object exists.
void _InstallCrashReporter() {
  InstallCrashReporter();
}

// Step 2. Qt's messages while the application object is made are kept back: when no platform
// can start (no display), Qt ends with a fatal message and an abort that would read as a crash.
// That case is one line on standard error and a status of its own instead.
const int EXIT_NO_DISPLAY = 2;

QStringList& _StartMessages() {
  static QStringList s_Messages;
  return s_Messages;
}

QString _NoDisplayText() {
  const QString Platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  const QString Display = qEnvironmentVariable("DISPLAY");
  const QString Hint = QStringLiteral("; to run without a display, set QT_QPA_PLATFORM=offscreen");
  if (!Platform.isEmpty() && !Platform.startsWith(QLatin1String("xcb")) &&
      !Platform.startsWith(QLatin1String("wayland")))
    return QStringLiteral("Tavio cannot start: the display platform \"%1\" is not available%2.")
        .arg(Platform, Hint);
  if (Display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return QStringLiteral("Tavio cannot start: no display is available (DISPLAY is not set)%1.")
        .arg(Hint);
  return QStringLiteral("Tavio cannot start: the display \"%1\" cannot be opened%2.")
      .arg(Display.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : Display, Hint);
}

void _KeepStartMessage(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  if (Type != QtFatalMsg) {
    _StartMessages() << Text;
    return;
  }
  RemoveCrashReporter();
  std::fprintf(stderr, "%s\n", qUtf8Printable(_NoDisplayText()));
  std::fflush(stderr);
  std::_Exit(EXIT_NO_DISPLAY);
}

void _BeginApplication() {
  qInstallMessageHandler(&_KeepStartMessage);
}

// The application object exists: the kept messages go out as Qt would have written them.
void _EndApplicationStart() {
  qInstallMessageHandler(nullptr);
  for (const QString& Text : _StartMessages())
    std::fprintf(stderr, "%s\n", qUtf8Printable(Text));
  _StartMessages().clear();
}

// Steps 3 to 5.
void _PrepareApplication() {
  QApplication::setStartDragDistance(30);
  QCoreApplication::setLibraryPaths(QStringList());
  APP_SetGuiThread();
  APP_SetInstallDir(APP_GetExeDir());
}

// Qt's accessibility bridge asks for the D-Bus session bus on the first change of a widget.
// With no session bus to be found (no address, no user bus socket), the D-Bus library would
// fork the program to start one. The bridge looks the bus up here instead, given an address
// that fails at once; child processes keep the environment the program was given.
void _LookUpSessionBusWithoutStartingOne() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
  const QString RuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!RuntimeDir.isEmpty() && QFileInfo::exists(RuntimeDir + QStringLiteral("/bus"))) return;
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
  QAccessible::isActive(); // creates the platform's bridge, which connects now
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Steps 6 to 8: the catalogue, the command line and the start folder.
void _ReadCommandLine() {
  MSG_InitCatalogue();
  APP_SetCmdLine(APP_ParseCmdLine());
  APP_SetStartDir(QDir::currentPath());
}

// With the debug option every line leaves the process as it is written, so a reader of a
// pipe sees the log while the program runs; without it there is nothing to detach from.
void _OpenConsole() {
  CAppConsole* pConsole = CAppConsole::GetInstance();
  if (APP_GetCmdLine().bDebug) pConsole->Open();
}

// Step 9: only the log files that the command line names are opened.
void _OpenLogFiles() {
  if (const char* sPath = APP_GetLogFilePath()) YFile::OpenLogFile(YFile::LOG_FILE_APP, sPath);
  if (const char* sPath = APP_GetTimestampLogFilePath()) {
    YFile::OpenLogFile(YFile::LOG_FILE_TIMESTAMPS, sPath);
  }
}

// Steps 10 and 11. The C library already prints two exponent digits ("1e+05").
void _SetAppFont() {
  SetAppFont(FONT_APP, GetSystemDefaultFont(), false);
}

// Steps 12 to 16. On Linux the debug console is the terminal the program was started from:
// there is nothing to open or detach.
CMainWindow* _CreateMainWindow() {
  CDeviceDataManager::GetInstance();
  CMainWindow* pMain = CMainWindow::GetInstance();
  qInstallMessageHandler(&_LogQtMessage);
  pMain->show();
  return pMain;
}

// Step 17: once the main window is ready, the start project opens (the command line's, else
// the demonstration project). The start-up check leaves the event loop when that is done.
void _OpenStartProject(CMainWindow* pMain) {
  std::function<void()> pfDone;
  if (!qEnvironmentVariableIsEmpty("TAVIO_QUIT_WHEN_READY")) {
    const int Code = qEnvironmentVariableIntValue("TAVIO_EXIT_CODE");
    pfDone = [pMain, Code] {
      QTimer::singleShot(0, pMain, [pMain, Code] {
        pMain->close();
        QCoreApplication::exit(Code);
      });
    };
  }
  APP_OpenStartProjectWhenReady(pMain, pfDone);
}

// Steps 18 to 20.
void _TearDown() {
  delete CMainWindow::GetInstance();
  // The window may close while one of its windows still waits for target data: the requests
  // nobody will answer are freed.
  if (CDeviceDataManager* pData = CDeviceDataManager::GetIfCreated()) pData->ClearPendingRequests();
  AppSettings::Save();
  RemoveCrashReporter();
}

} // namespace

int main(int argc, char* argv[]) {
  // The notice of a crash of another run, started by its crash handler.
  if (argc == 3 && std::strcmp(argv[1], CRASH_NOTICE_OPTION) == 0) {
    QApplication App(argc, argv);
    return RunCrashNotice(QString::fromLocal8Bit(argv[2]));
  }
  OSUTIL_InitMemoryPolicy();
  _InstallCrashReporter();
  int Result = 0;
  {
    _BeginApplication();
    QApplication App(argc, argv);
    _EndApplicationStart();
    _PrepareApplication();
    _LookUpSessionBusWithoutStartingOne();
    _ReadCommandLine();
    _OpenConsole();
    _OpenLogFiles();
    _SetAppFont();
    CMainWindow* pMain = _CreateMainWindow();
    _OpenStartProject(pMain);
    Result = QApplication::exec();
    _TearDown();
  }
  // Qt still reports while its libraries unload, after this thread's text buffers are gone:
  // those messages go to Qt's own handler.
  qInstallMessageHandler(nullptr);
  LOG_Close();
  return Result;
}
