// TEST_App: the application object of a test process.
#pragma once

#include <string>

class QCoreApplication;

// Which application object a test needs.
enum TEST_APP_KIND {
  TEST_APP_CORE,    // QCoreApplication: events and timers, no GUI
  TEST_APP_GUI,     // QGuiApplication: pixmaps, fonts and screens
  TEST_APP_WIDGETS, // QApplication: widgets
};

// The process's application object, made on the first call as Kind with the program name
// sName; later calls give the same object, whatever they ask for.
QCoreApplication* TEST_App(const char* sName, TEST_APP_KIND Kind = TEST_APP_WIDGETS);

// Gives the test process a HOME and an XDG_CONFIG_HOME of its own, a new folder
// /tmp/<sPrefix>_XXXXXX removed when the program exits, so that no settings outside it are
// read or written; call it before any settings are read (a namespace-scope initialiser). The
// config folder's path.
std::string TEST_IsolateConfigHome(const char* sPrefix);
