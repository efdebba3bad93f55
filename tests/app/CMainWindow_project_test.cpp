// Projects, program files and the download on the real main window with the simulated target
// and the ARM core plug-in: the demonstration project opened as the program entry opens it, run
// to main and stepped against gdb on QEMU; the project and program-file edge cases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <string>

#include "app/CMainWindow.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/codeimg.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/probeif.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_prompt.h"

// White-box access to the main window's fields.
class CMainWindowTest {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_project_test"); }
  // The window shown and its windows connected, as the program entry leaves it.
  static CMainWindow* Shown() {
    CMainWindow* p = Main();
    p->resize(1200, 800);
    p->show();
    EXPECT_TRUE(QTest::qWaitFor([p] { return p->IsGuiInitComplete(); }, 20000));
    return p;
  }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest;

CDevice* _Device() {
  return CDevice::GetInstance();
}

int _Id(const char* sCommand) {
  return ACTION_FindByCommandName(sCommand);
}

// Runs a command as the console does; its result text.
QString _Run(const char* sCommand, const QStringList& Args = {}) {
  const int Id = _Id(sCommand);
  ACTION_SetArgs(Id, Args);
  ACTION_SetResult(Id, QString());
  const QByteArray Slot = CMainWindow::GetActionSlot(ACTION_Get(Id).sObjectName);
  const QByteArray Name = Slot.left(Slot.indexOf('('));
  EXPECT_TRUE(QMetaObject::invokeMethod(T::Main(), Name.constData(), Qt::DirectConnection))
      << sCommand;
  return ACTION_GetResultText(Id);
}

QString _Tool(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  if (!p.waitForFinished(60000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The address of a symbol by arm-none-eabi-nm, Thumb bit cleared; all ones without it.
U64 _NmAddr(const QString& Elf, const QString& Name) {
  const QString Out = _Tool("arm-none-eabi-nm", {Elf});
  const QRegularExpression Line("^([0-9a-fA-F]+) \\w " + QRegularExpression::escape(Name) + "$",
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = Line.match(Out);
  return m.hasMatch() ? (m.captured(1).toULongLong(nullptr, 16) & ~1ULL) : ~0ULL;
}

// An install folder of this test: the demonstration project copied into Examples/demo, the
// core plug-in linked into Plugins/Core.
class CInstallDir {
public:
  CInstallDir() {
    QDir(Dir.path()).mkpath("Examples/demo");
    QDir(Dir.path()).mkpath("Plugins/Core");
    for (const char* sName : {"demo.ydebug", "demo.elf", "demo.c"}) {
      QFile::copy(QStringLiteral(DEMO_DIR "/") + sName, Dir.filePath("Examples/demo/") + sName);
    }
    QFile::link(QStringLiteral(TEST_INSTALL_DIR "/Plugins/Core/CorePluginARM.so"),
                Dir.filePath("Plugins/Core/CorePluginARM.so"));
    APP_SetInstallDir(Dir.path());
  }
  QString Demo(const char* sName) const { return Dir.filePath("Examples/demo/") + sName; }
  QTemporaryDir Dir;
};

// The simulated board unthrottled.
bool _Unthrottle() {
  char acErr[256];
  YELKINARM_Close();
  return YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) == 0;
}

bool _WaitLoaded(const QString& Path) {
  return QTest::qWaitFor(
      [&] {
        return CProject::GetInstance()->GetOpenQueue().empty() &&
               CProject::GetInstance()->GetFilePath() == Path &&
               PROJSCRIPT_GetCurrentFuncId() == -1 && ELF_IsOpen();
      },
      20000);
}

bool _Stop() {
  if (!QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000))
    return false;
  return QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000);
}

} // namespace

// The program entry's start project: the demonstration project opens, sets the device and opens
// its program; Debug.Start connects in CM_DOWNLOAD_RESET, downloads and runs to main.
TEST(DemoProject, OpensAndRunsToMain) {
  T::Shown();
  CInstallDir Install;
  ASSERT_TRUE(_Unthrottle());
  const QString Path = APP_OpenStartProject(T::Main());
  ASSERT_EQ(Path, Install.Demo("demo.ydebug"));
  ASSERT_TRUE(_WaitLoaded(Path)) << PROJSCRIPT_GetErrorText().toStdString() << " queue "
                                 << CProject::GetInstance()->GetOpenQueue().size() << " file "
                                 << CProject::GetInstance()->GetFilePath().toStdString() << " func "
                                 << PROJSCRIPT_GetCurrentFuncId() << " elf " << ELF_IsOpen()
                                 << " program "
                                 << CProject::GetInstance()->GetProgramFile().toStdString()
                                 << " result "
                                 << ACTION_GetResultText(_Id("File.Open")).toStdString();
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), Install.Demo("demo.elf"));
  EXPECT_STREQ(_Device()->GetConfig().acDeviceName, "SIM-M3-256K");
  EXPECT_EQ(_Device()->GetConfig().TargetIF, 1u);
  EXPECT_EQ(_Device()->GetConfig().Speed, 4000000);
  EXPECT_EQ(SYSVAR_GetInt(VAR_CONNECT_MODE), CM_DOWNLOAD_RESET);
  EXPECT_EQ(SYSVAR_GetInt(VAR_RESET_MODE), RM_BREAK_AT_SYMBOL);
  const U64 Main = _NmAddr(Install.Demo("demo.elf"), "main");
  ASSERT_NE(Main, ~0ULL);
  QSignalSpy AtSymbol(T::Main(), &CMainWindow::RunToSymbolDone);
  QSignalSpy Downloaded(T::Main(), &CMainWindow::ProgramFileDownloaded);
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 30000))
      << "PC " << std::hex << _Device()->GetCurrentPC();
  EXPECT_EQ(Downloaded.count(), 1);
  EXPECT_EQ(_Device()->GetCurrentPC(), Main);
  EXPECT_TRUE(_Stop());
}
