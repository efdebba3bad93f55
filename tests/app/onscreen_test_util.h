// The main window on a real X server as a user meets it: shown and active with the simulated
// board unthrottled, the demonstration project opened as the program entry opens it, F5 to
// main, and Debug.Stop. Shared by the on-screen tests of a new user's first steps.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "app/CMainWindow.h"
#include "app/startproject.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "script/action.h"
#include "tests/app/demo_install.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/platform/probe/probe_test_util.h"

enum : int { ONSCREEN_WAIT_MS = 30000 };

// These tests click and read what a real X server shows; ctest runs them under Xvfb.
#define ONSCREEN_SKIP_WITHOUT_X(pMain)                                                             \
  do {                                                                                             \
    (void)(pMain);                                                                                 \
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs Xvfb";     \
  } while (0)

// The main window shown and active, as the program entry leaves it.
inline bool ONSCREEN_ShowMain(CMainWindow* pMain) {
  pMain->resize(1280, 860);
  if (!TEST_ShowMainWindow(pMain)) return false;
  char acErr[256];
  YELKINARM_Close();
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return false;
  pMain->activateWindow();
  return QTest::qWaitForWindowActive(pMain);
}

// The demonstration project open, no session.
inline bool ONSCREEN_OpenDemo(CMainWindow* pMain, const CDemoInstallDir& Install) {
  return ONSCREEN_ShowMain(pMain) && APP_OpenStartProject(pMain) == Install.Demo("demo.ydebug") &&
         TEST_WaitProjectLoaded(Install.Demo("demo.ydebug"));
}

// F5 from the main window: the session starts and halts at main.
inline bool ONSCREEN_F5ToMain(CMainWindow* pMain) {
  QSignalSpy AtSymbol(pMain, &CMainWindow::RunToSymbolDone);
  QTest::keyClick(pMain, Qt::Key_F5);
  return QTest::qWaitFor(
             [&] { return AtSymbol.count() == 1 && CDevice::GetInstance()->IsHalted(); },
             ONSCREEN_WAIT_MS) &&
         QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; },
                         ONSCREEN_WAIT_MS);
}

// Debug.Stop, again while the device is too busy to take it; then the session is gone.
inline bool ONSCREEN_Stop() {
  const int Id = ACTION_FindByCommandName("Debug.Stop");
  if (!QTest::qWaitFor(
          [&] {
            ACTION_SetArgs(Id, {});
            ACTION_SetResult(Id, QString());
            ACTION_Trigger(Id);
            return ACTION_GetResultText(Id) != "Scheduling job failed";
          },
          ONSCREEN_WAIT_MS))
    return false;
  return QTest::qWaitFor([] { return !CDevice::GetInstance()->IsConnected(); }, ONSCREEN_WAIT_MS);
}
