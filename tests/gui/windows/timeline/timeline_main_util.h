// The timeline window in the real main window for the tests that drive it there: shown in its
// dock with the main window active (the painters can take the focus), and a project without a
// program, with or without a user file, opened without its load diagnostics on screen.
#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "project/CProject.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"

inline CTimelineWindow* TEST_ShownTimeline() {
  CMainWindow* pMain = TEST_MainWindow("gui_timeline_window_main_test");
  EXPECT_TRUE(TEST_ShowMainWindow(pMain));
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Timeline"}), QString());
  CTimelineWindow* p = CTimelineWindow::GetIfCreated();
  EXPECT_TRUE(p != nullptr && QTest::qWaitFor([p] { return p->isVisible(); }, 10000));
  pMain->activateWindow();
  QApplication::setActiveWindow(pMain);
  EXPECT_TRUE(QTest::qWaitForWindowActive(pMain));
  return p;
}

// A project file without a program in the folder, and its user file with the lines.
inline QString TEST_WriteTimelineProject(const QTemporaryDir& Dir, const QStringList& UserLines) {
  const QString Path = Dir.filePath("timeline.ydebug");
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return QString();
  File.write(PROJSCRIPT_BuildProjectFileText(nullptr, QStringList(), QString()).toUtf8());
  File.close();
  QFile User(CProject::GetUserFilePath(Path));
  if (!UserLines.isEmpty() && User.open(QIODevice::WriteOnly))
    User.write(UserLines.join("\r\n").toUtf8());
  return Path;
}

// Opens a project with its load diagnostics logged, not shown: it names no device.
inline void TEST_OpenQuiet(const QString& Path) {
  const I64 Old = SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0);
  CProject::GetInstance()->Open(Path);
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, Old);
  QCoreApplication::processEvents();
}
