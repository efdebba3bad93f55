// The register window in the real main window on the demonstration project: the project's SVD
// file and the core's default CPU register description file loaded, the CPU registers at main
// against gdb-multiarch on QEMU, a peripheral register against the simulated board's own read;
// the Project.AddSvdFile command and the CPU file's move to another core.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "gui/widgets/CTreeView.h"

#include "app/CMainWindow.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "symbols/symdb.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/registers/regtest_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

namespace {

CMainWindow* _Main() {
  CMainWindow* p = TEST_MainWindow("gui_windows_registers_tests");
  if (!p->isVisible()) {
    p->resize(1200, 900);
    p->show();
    EXPECT_TRUE(QTest::qWaitFor([p] { return p->IsGuiInitComplete(); }, 20000));
  }
  return p;
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

// An install folder: the demonstration project in Examples/demo, the core plug-in with its CPU
// register description files in Plugins/Core, the simulated devices' SVD files in
// Config/Peripherals, as the application's build lays them out.
class CInstallDir {
public:
  CInstallDir() {
    QDir Root(Dir.path());
    Root.mkpath("Examples/demo");
    Root.mkpath("Plugins/Core");
    Root.mkpath("Config/Peripherals");
    for (const char* sName : {"demo.ydebug", "demo.elf", "demo.c"}) {
      QFile::copy(QStringLiteral(TAVIO_SOURCE_DIR "/examples/demo/") + sName,
                  Dir.filePath("Examples/demo/") + sName);
    }
    QFile::link(QStringLiteral(CORE_PLUGIN_PATH), Dir.filePath("Plugins/Core/CorePluginARM.so"));
    for (const char* sName : {"cpu_armv6m.xml", "cpu_armv7m.xml"}) {
      QFile::copy(QStringLiteral(TAVIO_SOURCE_DIR "/platform/cores/arm/") + sName,
                  Dir.filePath("Plugins/Core/") + sName);
    }
    for (const char* sName : {"SIM-M0-64K.svd", "SIM-M3-256K.svd"}) {
      QFile::copy(QStringLiteral(TAVIO_SOURCE_DIR "/platform/probe/svd/") + sName,
                  Dir.filePath("Config/Peripherals/") + sName);
    }
    APP_SetInstallDir(Dir.path());
  }
  QString File(const char* sName) const { return Dir.filePath(QLatin1String(sName)); }
  QTemporaryDir Dir;
};

// The value text of a row of the window's model.
QString _Value(CRegisterWindow* pWin, const char* sKey) {
  const QModelIndex i = pWin->GetRegistersModel()->FindItemIndex(QLatin1String(sKey), 1);
  return i.isValid() ? i.sibling(i.row(), 2).data(ROLE_EXPORT_TEXT).toString() : QString();
}

// The row's number once its update is done; false while it is pending or shows none.
bool _UpToDateNumber(CRegisterWindow* pWin, const char* sKey, U64* pValue) {
  const QModelIndex i = pWin->GetRegistersModel()->FindItemIndex(QLatin1String(sKey), 1);
  return i.data(ROLE_UPDATE_STATE).toInt() == 1 && RegShownNumber(_Value(pWin, sKey), pValue);
}

bool _Stop() {
  if (!QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000))
    return false;
  return QTest::qWaitFor([] { return !CDevice::GetInstance()->IsConnected(); }, 20000);
}

class RegMainWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { MSG_InitCatalogue(); }
  void SetUp() override {
    _Main();
    char acErr[256];
    YELKINARM_Close();
    ASSERT_EQ(0, YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)));
  }
  void TearDown() override {
    if (CDevice::GetInstance()->IsConnected()) {
      EXPECT_TRUE(_Stop());
    }
    CProject::GetInstance()->Close();
  }
  // The demonstration project opened as the program entry opens it.
  void OpenDemo() {
    const QString Path = APP_OpenStartProject(_Main());
    ASSERT_EQ(Path, Install.File("Examples/demo/demo.ydebug"));
    ASSERT_TRUE(TEST_WaitProjectLoaded(Path)) << PROJSCRIPT_GetErrorText().toStdString();
    pWin = CRegisterWindow::GetInstance(0);
    ASSERT_NE(nullptr, pWin);
    pTester = std::make_unique<QAbstractItemModelTester>(
        pWin->GetRegistersModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }

  CInstallDir Install;
  CRegisterWindow* pWin = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

} // namespace

// The demonstration project names the board's SVD file and no CPU file: the core's default
// CPU file joins it. Connected and halted at main, the Core and Special rows equal gdb's "info
// registers" at main on QEMU and the board's scratch register shows what the board holds.
TEST_F(RegMainWindowTest, DemoProjectShowsCpuRegistersAndAPeripheralAtMain) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QList<ORACLE_REPLY> Replies;
  QString Why;
  // Debug.Start halts at main's first instruction, ahead of its prologue.
  ASSERT_TRUE(ORACLE_RunGdb(Install.File("Examples/demo/demo.elf"), QStringLiteral("*main"),
                            {"info registers"}, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(1, Replies.size());
  const QMap<QString, U64> Gdb = RegParseInfoRegisters(Replies[0].Output);
  ASSERT_EQ(17, Gdb.size());

  OpenDemo();
  EXPECT_EQ(CProject::GetInstance()->GetSvdFiles(),
            QStringList({Install.File("Config/Peripherals/SIM-M3-256K.svd"),
                         Install.File("Plugins/Core/cpu_armv7m.xml")}));
  _Main()->ShowDebugWindow(pWin, false);
  QSignalSpy AtSymbol(_Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(QString(), _Run("Debug.Start"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return AtSymbol.count() == 1 && CDevice::GetInstance()->IsHalted(); }, 30000));
  ASSERT_EQ(Gdb.value("pc"), CDevice::GetInstance()->GetCurrentPC());
  // The user opens the groups and scrolls each row into view.
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  CTreeView* pView = pWin->GetTreeView();
  auto ViewRow = [&](const char* sKey) {
    return pWin->MapToView(pModel->FindItemIndex(QLatin1String(sKey), 1));
  };
  ASSERT_TRUE(ViewRow("Peripherals.SIMBLK.SCRATCH").isValid());
  const U32 Scratch = 0x4000000C;
  const U32 Marker = 0x5EC0DE42;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(0, YELKINARM_WriteU32(Scratch, Marker));
  }
  for (const char* sKey : {"CPU", "CPU.Core", "CPU.Special", "Peripherals", "Peripherals.SIMBLK"})
    pView->expand(ViewRow(sKey));
  pWin->OnActionRefreshAllTriggered();
  for (const REG_GDB_ROW& r : aRegCoreRows) {
    pView->scrollTo(ViewRow(r.sRow));
    U64 Shown = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return _UpToDateNumber(pWin, r.sRow, &Shown); }, 20000))
        << r.sRow << ": " << _Value(pWin, r.sRow).toStdString();
    EXPECT_EQ(Gdb.value(r.sGdb), Shown) << r.sRow;
  }
  pView->scrollTo(ViewRow("Peripherals.SIMBLK.SCRATCH"));
  U64 Shown = 0;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return _UpToDateNumber(pWin, "Peripherals.SIMBLK.SCRATCH", &Shown); }, 20000))
      << _Value(pWin, "Peripherals.SIMBLK.SCRATCH").toStdString();
  EXPECT_EQ(Marker, Shown);
}

// Project.SetDevice to a core of another family moves the project's CPU file to that core's
// file and reloads the windows; the same core again changes nothing.
TEST_F(RegMainWindowTest, SetDeviceMovesTheCpuFileToTheNewCore) {
  OpenDemo();
  const QString Svd = Install.File("Config/Peripherals/SIM-M3-256K.svd");
  const QString V6 = Install.File("Plugins/Core/cpu_armv6m.xml");
  const QString V7 = Install.File("Plugins/Core/cpu_armv7m.xml");
  ASSERT_EQ(CProject::GetInstance()->GetSvdFiles(), QStringList({Svd, V7}));
  U64 M0 = 0, M3 = 0;
  ASSERT_EQ(0, CDevice::GetInstance()->GetDeviceInfo("SIM-M0-64K", &M0));
  ASSERT_EQ(0, CDevice::GetInstance()->GetDeviceInfo("SIM-M3-256K", &M3));
  ASSERT_EQ(QString(), _Run("Project.SetDevice", {"\"SIM-M0-64K\""}));
  EXPECT_EQ(CProject::GetInstance()->GetSvdFiles(), QStringList({Svd, V6}));
  EXPECT_TRUE(pWin->HasCpuRegisters());
  QStringList Files;
  EXPECT_FALSE(CRegisterWindow::ReplaceCpuRegisterFile((int)M0, (int)M0, Files));
  EXPECT_EQ(Files, QStringList({Svd, V6}));
  ASSERT_EQ(QString(), _Run("Project.SetDevice", {"\"SIM-M0-64K\""}));
  EXPECT_EQ(CProject::GetInstance()->GetSvdFiles(), QStringList({Svd, V6}));
  EXPECT_EQ(CRegisterWindow::GetCpuRegisterFile((U32)M3), V7);
}

// Project.AddSvdFile: a missing file and another extension are refused without detail.
TEST_F(RegMainWindowTest, AddSvdFileRefusesMissingFilesAndOtherExtensions) {
  OpenDemo();
  const QStringList Before = CProject::GetInstance()->GetSvdFiles();
  struct CASE {
    QString Arg;   // the command's argument
    QString Error; // its result text
  };
  const CASE aCase[] = {
      {Install.File("Config/Peripherals/missing.svd"), "File not found"},
      {Install.File("Examples/demo/demo.c"), "Invalid parameter"},
  };
  for (const CASE& c : aCase) {
    EXPECT_EQ(c.Error, _Run("Project.AddSvdFile", {"\"" + c.Arg + "\""})) << c.Arg.toStdString();
  }
  EXPECT_EQ(Before, CProject::GetInstance()->GetSvdFiles());
}
