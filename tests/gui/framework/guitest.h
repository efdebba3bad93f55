// Shared set-up of the GUI tests: the one application object of a test process.
#pragma once

#include <QApplication>
#include <QString>
#include <ostream>
#include "tests/support/test_print.h"

inline QApplication* GUITEST_App() {
  static int Argc = 1;
  static char acName[] = "gui_test";
  static char* apArgv[] = {acName, nullptr};
  static QApplication* pApp = QApplication::instance()
                                  ? qobject_cast<QApplication*>(QApplication::instance())
                                  : new QApplication(Argc, apArgv);
  return pApp;
}
