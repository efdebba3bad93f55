// The main window of a test program, made on first use with settings and data folders of
// this process only, so that test programs run side by side never share a settings file.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/log.h"
#include "core/yfile.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"

// The application log, written line by line to Path.
inline bool TEST_WriteAppLogTo(const QString& Path) {
  CMD_LINE_PARAS Paras = APP_GetCmdLine();
  Paras.sLogFile = Path;
  Paras.sLogInterval = "0";
  APP_SetCmdLine(Paras);
  LOG_Reset();
  return YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath());
}

// The non-empty lines of the log file at Path.
inline QStringList TEST_AppLogLines(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Waits until the project at Path is open: its open queue ran, no project function runs and
// its program file is loaded. An open takes a few seconds on a loaded machine, so the limit
// is generous.
inline bool TEST_WaitProjectLoaded(const QString& Path) {
  return QTest::qWaitFor(
      [&] {
        return CProject::GetInstance()->GetOpenQueue().empty() &&
               CProject::GetInstance()->GetFilePath() == Path &&
               PROJSCRIPT_GetCurrentFuncId() == -1 && ELF_IsOpen();
      },
      60000);
}

// Shows the main window and waits until its windows are connected to the project, as the
// program entry does before it opens a project: a project opened earlier reaches no window.
inline bool TEST_ShowMainWindow(CMainWindow* pMain) {
  pMain->show();
  return QTest::qWaitFor([pMain] { return pMain->IsGuiInitComplete(); }, 20000);
}

// A test that ends with its project open in a temporary folder it has removed leaves the
// project to the next test of the same program, whose project open writes the old one's
// per-user file and so makes its folder again: that folder is removed when the program exits.
class CRemoveReopenedProjectFolder : public testing::EmptyTestEventListener {
public:
  void OnTestEnd(const testing::TestInfo&) override {
    const QString Path = CProject::GetInstance()->GetFilePath();
    if (Path.isEmpty()) return;
    // The outermost missing folder: a project may lie in a subfolder of the removed one.
    QString Missing;
    for (QString Dir = QFileInfo(Path).absolutePath(); !QFileInfo::exists(Dir);) {
      Missing = Dir;
      const QString Parent = QFileInfo(Dir).path();
      if (Parent == Dir) break;
      Dir = Parent;
    }
    if (!Missing.isEmpty()) TEST_RemoveAtExit(Missing.toStdString());
  }
};

inline CMainWindow* TEST_MainWindow(const char* sProgram) {
  static QTemporaryDir* pHome = nullptr;
  if (pHome == nullptr) {
    testing::UnitTest::GetInstance()->listeners().Append(new CRemoveReopenedProjectFolder);
    // Kept past the tests (the application may still write settings into it), removed at exit.
    pHome = new QTemporaryDir();
    TEST_RemoveAtExit(pHome->path().toStdString());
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

// Runs a command's slot on the main window with the arguments as the registry hands them over;
// its result text. The console, which consumes the result after the slot, is left out, and so
// are the action states: the slot's own frame is under test.
inline QString TEST_RunCommandSlot(CMainWindow* pMain, const char* sCommand,
                                   const QStringList& Args) {
  const int Id = ACTION_FindByCommandName(sCommand);
  ACTION_SetArgs(Id, Args);
  ACTION_SetResult(Id, QString());
  const QByteArray Slot = CMainWindow::GetActionSlot(ACTION_Get(Id).sObjectName);
  const QByteArray Name = Slot.left(Slot.indexOf('('));
  EXPECT_TRUE(QMetaObject::invokeMethod(pMain, Name.constData(), Qt::DirectConnection)) << sCommand;
  return ACTION_GetResultText(Id);
}

// The calls an RTOS plug-in's entries received, in order ("init", "start", "end").
inline QStringList& TEST_RtosCalls() {
  static QStringList Calls;
  return Calls;
}

// An RTOS plug-in's entries that record their calls in TEST_RtosCalls; the initialisation
// returns 7.
inline const OSPLUGIN_HOST* TEST_RecordingRtosHost() {
  static const OSPLUGIN_HOST Host = {
      [] {
        TEST_RtosCalls() << "init";
        return 7;
      },
      [] {
        TEST_RtosCalls() << "start";
        return 0;
      },
      [] {
        TEST_RtosCalls() << "end";
        return 0;
      },
  };
  return &Host;
}
