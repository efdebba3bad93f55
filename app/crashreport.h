// The crash reporter: a signal handler, running on a stack of its own, that writes a crash
// report (signal, faulting address, back trace) into the per-user data folder and tells the
// user on standard error where the report is. The process then ends with the signal as before.
#pragma once

#include <QString>

// Creates the data folder and installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT; false when the folder or the handler cannot be set up. Called before the
// application object exists; a second call changes nothing.
bool InstallCrashReporter();
// Puts back the handlers that were in place before InstallCrashReporter.
void RemoveCrashReporter();
// The report file a crash of this process would write ("<data folder>/crash-<pid>.txt");
// empty while the reporter is not installed.
QString GetCrashReportPath();
