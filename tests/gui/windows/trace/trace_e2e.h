// The main-window runs of the trace folder's windows: an installation folder with the ARM core
// plug-in, and a project for a firmware file on the simulated SIM-M3-256K board.
#pragma once

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/hostif.h"
#include "device/CDevice.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_install.h"

struct TRACE_INSTALL {
  QTemporaryDir Dir;
  QString Project; // the project file, beside the installation folder's plug-ins
  explicit TRACE_INSTALL(const char* sElf) {
    TEST_LinkInstallParts(Dir.path(), TEST_INSTALL_DIR);
    APP_SetInstallDir(Dir.path());
    const QString Elf = QString::fromStdString(TEST_FirmwarePath(sElf));
    Project = Dir.filePath("trace.ydebug");
    QFile File(Project);
    if (File.open(QIODevice::WriteOnly))
      File.write("void OnProjectLoad (void) {\n"
                 "  Project.SetDevice (\"SIM-M3-256K\");\n"
                 "  Project.SetHostIF (\"USB\", \"\");\n"
                 "  Project.SetTargetIF (\"SWD\");\n"
                 "  File.Open (\"" +
                 Elf.toUtf8() + "\");\n}\n");
  }
};

// The installation's project opened through the main window on the simulated board, run at
// full speed: true once its program file is loaded. Its script's error in *pError when not.
inline bool TRACE_OpenProject(CMainWindow* pMain, const TRACE_INSTALL& Install,
                              QString* pError = nullptr) {
  char acErr[256];
  YELKINARM_Close();
  if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return false;
  if (!TEST_RunCommandSlot(pMain, "File.Open", {Install.Project}).isEmpty()) return false;
  const bool Loaded = TEST_WaitProjectLoaded(Install.Project);
  if (!Loaded && pError != nullptr) *pError = PROJSCRIPT_GetErrorText();
  return Loaded;
}

// Debug.Start through the main window: true once the target halted at main, where the run to
// the symbol ends, with the instruction trace started.
inline bool TRACE_StartAtMain(CMainWindow* pMain) {
  CDevice* pDevice = CDevice::GetInstance();
  QSignalSpy AtSymbol(pMain, &CMainWindow::RunToSymbolDone);
  if (!TEST_RunCommandSlot(pMain, "Debug.Start", {}).isEmpty()) return false;
  return QTest::qWaitFor([&] { return AtSymbol.count() == 1 && pDevice->IsHalted(); }, 30000) &&
         QTest::qWaitFor([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }, 20000);
}
