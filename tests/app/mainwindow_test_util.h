// The main window of a test program, made on first use with settings and data folders of
// this process only, so that test programs run side by side never share a settings file.
#pragma once

#include <QTemporaryDir>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "tests/support/test_app.h"

inline CMainWindow* TEST_MainWindow(const char* sProgram) {
  static QTemporaryDir* pHome = nullptr;
  if (pHome == nullptr) {
    pHome = new QTemporaryDir();
    // A second run that a test starts goes on in the folders of its first run.
    if (!qEnvironmentVariableIsSet("TAVIO_TEST_KEEP_HOME")) {
      qputenv("XDG_CONFIG_HOME", pHome->filePath("config").toUtf8());
      qputenv("XDG_DATA_HOME", pHome->filePath("data").toUtf8());
    }
    TEST_App(sProgram);
    APP_SetGuiThread();
  }
  return CMainWindow::GetInstance();
}
