// The application object of a test process.

#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A modal window nobody answers blocks its test until the runner kills the whole program, and
// the runner's report names no cause. One left open this long fails the running test, naming
// the window, and is closed so that the remaining tests run.
enum : int { MODAL_LIMIT_S = 90 };

void _WatchModalWindows(QApplication* pApp) {
  if (pApp->findChild<QTimer*>(QStringLiteral("modalWatch"), Qt::FindDirectChildrenOnly)) return;
  auto* pTimer = new QTimer(pApp);
  pTimer->setObjectName(QStringLiteral("modalWatch"));
  QObject::connect(
      pTimer, &QTimer::timeout, pApp, [Seen = QPointer<QWidget>(), Seconds = 0]() mutable {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || pModal != Seen.data()) {
          Seen = pModal;
          Seconds = 0;
          return;
        }
        if (++Seconds < MODAL_LIMIT_S) return;
        Seconds = 0;
        const std::string sWhat = std::string(pModal->metaObject()->className()) + " \"" +
                                  pModal->windowTitle().toStdString() + "\"";
        if (testing::UnitTest::GetInstance()->current_test_info() != nullptr)
          ADD_FAILURE() << "A modal window was left open with no one to answer it: " << sWhat;
        else
          fprintf(stderr, "A modal window was left open with no one to answer it: %s\n",
                  sWhat.c_str());
        if (auto* pDialog = qobject_cast<QDialog*>(pModal))
          pDialog->reject();
        else
          pModal->close();
      });
  pTimer->start(1000);
}

} // namespace

QCoreApplication* TEST_App(const char* sName, TEST_APP_KIND Kind) {
  if (QCoreApplication::instance() != nullptr) {
    // An application another test file's helper made is watched as well.
    if (auto* pApp = qobject_cast<QApplication*>(QCoreApplication::instance()))
      _WatchModalWindows(pApp);
    return QCoreApplication::instance();
  }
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
  auto* pApp = new QApplication(Argc, apArgv);
  _WatchModalWindows(pApp);
  return pApp;
}

std::string TEST_IsolateConfigHome(const char* sPrefix) {
  // Several test files of one program may ask; the first folder serves them all.
  static std::string s_ConfigHome;
  if (!s_ConfigHome.empty()) return s_ConfigHome;
  std::string Template = std::string("/tmp/") + sPrefix + "_XXXXXX";
  const char* sDir = mkdtemp(Template.data());
  const std::string Dir = sDir != nullptr ? sDir : "/tmp";
  if (sDir != nullptr) TEST_RemoveAtExit(Dir);
  setenv("HOME", Dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
  s_ConfigHome = Dir + "/config";
  return s_ConfigHome;
}
