// The application object of a test process.

#include "tests/support/test_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

QCoreApplication* TEST_App(const char* sName, TEST_APP_KIND Kind) {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::instance();
  // The arguments must outlive the application object, which lives until the process ends.
  static std::string Name;
  static char* apArgv[] = {nullptr, nullptr};
  static int Argc = 1;
  Name = sName;
  apArgv[0] = Name.data();
  switch (Kind) {
  case TEST_APP_CORE:
    return new QCoreApplication(Argc, apArgv);
  case TEST_APP_GUI:
    return new QGuiApplication(Argc, apArgv);
  case TEST_APP_WIDGETS:
    break;
  }
  return new QApplication(Argc, apArgv);
}

std::string TEST_IsolateConfigHome(const char* sPrefix) {
  // Several test files of one program may ask; the first folder serves them all.
  static std::string s_ConfigHome;
  if (!s_ConfigHome.empty()) return s_ConfigHome;
  std::string Template = std::string("/tmp/") + sPrefix + "_XXXXXX";
  const char* sDir = mkdtemp(Template.data());
  const std::string Dir = sDir != nullptr ? sDir : "/tmp";
  setenv("HOME", Dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
  s_ConfigHome = Dir + "/config";
  return s_ConfigHome;
}
