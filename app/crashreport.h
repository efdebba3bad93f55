// The crash reporter: a signal handler, running on a stack of its own, that writes a crash
// report (signal, faulting address, back trace) into the per-user data folder, tells the user
// on standard error where the report is and starts the notice process, this program with the
// hidden option CRASH_NOTICE_OPTION and the report's path, which shows the "Exception" box.
// The crashed process then ends with the signal as before.
#pragma once

#include <QString>

// Creates the data folder and installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT; false when the folder or the handler cannot be set up. Called before the
// application object exists; a second call changes nothing.
bool InstallCrashReporter();
// Puts back the handlers that were in place before InstallCrashReporter.
void RemoveCrashReporter();
// The report file a crash of this process would write ("<data folder>/crash-<pid>.dmp");
// empty while the reporter is not installed.
QString GetCrashReportPath();

// The hidden option of the notice process, followed by the report's path.
#define CRASH_NOTICE_OPTION "--crash-notice"
// Tests: when set at installation, the notice child writes its argument vector into the file
// it names, one argument a line, instead of starting the program.
#define CRASH_NOTICE_RECORD_ENV "TAVIO_TEST_CRASH_NOTICE_RECORD"
// The longest the notice process keeps the clipboard's text for another program.
const int CRASH_NOTICE_MAX_WAIT_MS = 10 * 60 * 1000;

// The "Exception" box with OK and Cancel; OK puts exactly the path on the clipboard. True
// when it did.
bool ShowCrashNotice(const QString& ReportPath);
// Stays while this process owns the clipboard, at most MaxMs.
void WaitForClipboardTakeover(int MaxMs);
// The notice process: the box, then the wait when the path went to the clipboard; 0.
int RunCrashNotice(const QString& ReportPath);
