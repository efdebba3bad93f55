// The register window in the real main window on the demonstration project: the project's SVD
// file and the core's default CPU register description file loaded, the CPU registers at main
// against gdb-multiarch on QEMU, a peripheral register against the simulated board's own read;
// the Project.AddSvdFile command and the CPU file's move to another core.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "tests/support/test_screenshot.h"

#include "app/CMainWindow.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "device/regmap.h"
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

// The demonstration project names the core's CPU file and the board's SVD file, so no default
// joins. Connected and halted at main, the Core and Special rows equal gdb's "info registers"
// at main on QEMU and the board's scratch register shows what the board holds.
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

// The demonstration project opens with the CPU groups' row and its first CPU group expanded, in
// the window as the main window shows it.
TEST_F(RegMainWindowTest, DemoProjectOpensWithTheCoreGroupExpanded) {
  OpenDemo();
  _Main()->ShowDebugWindow(pWin, false);
  QCoreApplication::processEvents();
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  for (const char* sKey : {"CPU", "CPU.Core"}) {
    const QModelIndex Row = pWin->MapToView(pModel->FindItemIndex(QLatin1String(sKey), 1));
    ASSERT_TRUE(Row.isValid()) << sKey;
    EXPECT_TRUE(pWin->GetTreeView()->isExpanded(Row)) << sKey;
  }
}

// Five F10 presses from main in the real main window: after each, the visible Core and Special
// rows equal gdb's "info registers" after the same "next" on QEMU, the rows marked changed are
// exactly the registers whose gdb values changed in that step, and the grab shows a changed
// value cell's text in the change colour and an unchanged one's not.
TEST_F(RegMainWindowTest, FiveStepsFollowGdbAndMarkTheChangedRows) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const int NUM_STEPS = 5;
  QStringList Commands = {"info registers"};
  for (int i = 0; i < NUM_STEPS; i++)
    Commands << "next"
             << "info registers";
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Install.File("Examples/demo/demo.elf"), QStringLiteral("*main"),
                            Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  QList<QMap<QString, U64>> aGdb;
  for (int i = 0; i <= NUM_STEPS; i++) {
    aGdb.append(RegParseInfoRegisters(Replies[2 * i].Output));
    ASSERT_EQ(17, aGdb.last().size()) << Replies[2 * i].Output.toStdString();
  }

  OpenDemo();
  CMainWindow* pMain = _Main();
  pMain->ShowDebugWindow(pWin, false);
  if (QDockWidget* pDock = qobject_cast<QDockWidget*>(pWin->parentWidget()))
    pMain->resizeDocks({pDock}, {pMain->height()}, Qt::Vertical);
  QSignalSpy AtSymbol(pMain, &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(QString(), _Run("Debug.Start"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return AtSymbol.count() == 1 && CDevice::GetInstance()->IsHalted(); }, 30000));
  ASSERT_EQ(aGdb[0].value("pc"), CDevice::GetInstance()->GetCurrentPC());
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  CTreeView* pView = pWin->GetTreeView();
  auto ViewRow = [&](const char* sKey) {
    return pWin->MapToView(pModel->FindItemIndex(QLatin1String(sKey), 1));
  };
  // Peripherals folded, the Special group opened: every compared row inside the viewport.
  pView->collapse(ViewRow("Peripherals"));
  pView->expand(ViewRow("CPU.Special"));
  pView->scrollTo(ViewRow("CPU"), QAbstractItemView::PositionAtTop);
  QCoreApplication::processEvents();
  const QList<QModelIndex> Visible = GetVisibleRowIndexes(pView, 0);
  QList<const REG_GDB_ROW*> Rows;
  for (const REG_GDB_ROW& r : aRegCoreRows) {
    if (Visible.contains(ViewRow(r.sRow))) Rows.append(&r);
  }
  ASSERT_EQ(17, Rows.size()) << "rows of Core and Special inside the viewport";
  // The values of the compared rows once each row's update is done.
  auto Shown = [&](QMap<QString, U64>* pValues) {
    pValues->clear();
    for (const REG_GDB_ROW* r : Rows) {
      U64 v = 0;
      if (!_UpToDateNumber(pWin, r->sRow, &v)) return false;
      pValues->insert(r->sGdb, v);
    }
    return true;
  };
  QMap<QString, U64> Ours;
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(&Ours); }, 20000));
  EXPECT_EQ(aGdb[0], Ours);
  // On a real display F10 reaches its shortcut only in the active window.
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain, 10000));
  QModelIndex Changed, Unchanged; // value cells of the last step, for the pixels
  for (int Step = 1; Step <= NUM_STEPS; Step++) {
    const U64 Before = CDevice::GetInstance()->GetCurrentPC();
    QTest::keyClick(pMain, Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return CDevice::GetInstance()->IsHalted() &&
                 CDevice::GetInstance()->GetCurrentPC() != Before && Shown(&Ours) &&
                 Ours.value("pc") != Before;
        },
        20000))
        << "step " << Step;
    QCoreApplication::processEvents();
    EXPECT_EQ(aGdb[Step], Ours) << "step " << Step;
    QStringList GdbChanged, Marked;
    for (const REG_GDB_ROW* r : Rows) {
      if (aGdb[Step].value(r->sGdb) != aGdb[Step - 1].value(r->sGdb)) GdbChanged << r->sGdb;
      const QModelIndex Value = ViewRow(r->sRow).siblingAtColumn(2);
      if (Value.data(ROLE_CHANGE_AGE).toInt() == 1) {
        Marked << r->sGdb;
        Changed = Value;
      } else {
        Unchanged = Value;
      }
    }
    EXPECT_EQ(GdbChanged, Marked) << "step " << Step;
  }
  ASSERT_TRUE(Changed.isValid() && Unchanged.isValid());
  pView->setCurrentIndex(QModelIndex());
  QCoreApplication::processEvents();
  const QImage Shot = pView->viewport()->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(pMain->grab().toImage(), "RegisterWindowSteps").isEmpty());
  // The change colour draws the changed cell's text and none of the unchanged cell's.
  const QColor Mark = GetChangeLevelColor(1, true);
  ASSERT_NE(Mark, GetTextColor(true));
  auto Cell = [&](const QModelIndex& Index) {
    return pView->visualRect(Index).intersected(pView->viewport()->rect());
  };
  // Pixels near the mark colour (the text is smoothed), counted in the cell's visible part.
  auto MarkPixels = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y++) {
      for (int x = r.left(); x <= r.right(); x++) {
        const QColor c = Shot.pixelColor(x, y);
        n += qAbs(c.red() - Mark.red()) + qAbs(c.green() - Mark.green()) +
                 qAbs(c.blue() - Mark.blue()) <
             60;
      }
    }
    return n;
  };
  EXPECT_GT(MarkPixels(Cell(Changed)), 0);
  EXPECT_EQ(0, MarkPixels(Cell(Unchanged)));
}

// The Show commands follow the current row while the window has the focus (as after a click in
// it): a peripheral's register hands its address to Show.Data (with the address size) and
// Show.Disassembly; Show.Source stays hidden for an address without source lines; a field or a
// group hides all three. The window's display format applies to registers, a field row's to the
// fields' shared format.
TEST_F(RegMainWindowTest, ActionsAndDisplayFormatsFollowTheCurrentRow) {
  OpenDemo();
  _Main()->ShowDebugWindow(pWin, false);
  _Main()->activateWindow();
  pWin->GetTreeView()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->HasFocus(); }, 5000));
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  auto Select = [&](const char* sKey) {
    const QModelIndex Row = pWin->MapToView(pModel->FindItemIndex(QLatin1String(sKey), 1));
    pWin->GetTreeView()->setCurrentIndex(Row);
    pWin->UpdateActions();
  };
  auto Action = [](const char* sName) {
    return ACTION_GetQAction(ACTION_FindByObjectName(QLatin1String(sName)));
  };
  auto Args = [](const char* sName) {
    return ACTION_GetArgs(ACTION_FindByObjectName(QLatin1String(sName))).join(',').toStdString();
  };
  ASSERT_NE(nullptr, Action("actionShowData"));
  ASSERT_TRUE(pModel->FindItemIndex("Peripherals.SIMBLK.TRIGGER.IRQ", 1).isValid());
  Select("Peripherals.SIMBLK.SCRATCH");
  EXPECT_EQ("0x4000000C,0x4", Args("actionShowData"));
  EXPECT_EQ("0x4000000C", Args("actionShowDisassembly"));
  const struct {
    const char* sRow;  // current row
    bool Data, Source; // Show.Data and Show.Disassembly shown; Show.Source shown
  } aCase[] = {
      {"Peripherals.SIMBLK.SCRATCH", true, false},
      {"Peripherals.SIMBLK.TRIGGER.IRQ", false, false},
      {"Peripherals.SIMBLK", false, false},
      {"CPU.Core", false, false},
  };
  for (const auto& c : aCase) {
    Select(c.sRow);
    EXPECT_EQ(c.Data, Action("actionShowData")->isVisible()) << c.sRow;
    EXPECT_EQ(c.Data, Action("actionShowDisassembly")->isVisible()) << c.sRow;
    EXPECT_EQ(c.Source, Action("actionShowSource")->isVisible()) << c.sRow;
  }
  const QModelIndex Reg = pModel->FindItemIndex("Peripherals.SIMBLK.SCRATCH", 1);
  const QModelIndex Field = pModel->FindItemIndex("Peripherals.SIMBLK.TRIGGER.IRQ", 1);
  Select("Peripherals.SIMBLK.SCRATCH");
  pWin->SetDisplayFormat(10);
  EXPECT_EQ(10, pModel->GetDisplayFormat(Reg));
  EXPECT_EQ(2, pModel->GetDisplayFormat(Field));
  Select("Peripherals.SIMBLK.TRIGGER.IRQ");
  pWin->SetDisplayFormat(16);
  pWin->UpdateActions();
  EXPECT_EQ(10, pModel->GetDisplayFormat(Reg));
  EXPECT_EQ(16, pModel->GetDisplayFormat(Field));
  const QAction* pHex = pWin->findChild<QAction*>("actionWinSetDisplayFormatHex");
  ASSERT_NE(nullptr, pHex);
  EXPECT_TRUE(pHex->isChecked());
  Select("Peripherals.SIMBLK.SCRATCH");
  pWin->SetDisplayFormat(0);
  EXPECT_EQ(16, pModel->GetDisplayFormat(Reg));
}

// Choosing an enumerated value from a field's drop-down writes it into the board's register:
// SysTick's CLKSOURCE set to PROCESSOR (1) sets bit 2 of the control register.
TEST_F(RegMainWindowTest, FieldDropDownWritesTheChosenValue) {
  OpenDemo();
  _Main()->ShowDebugWindow(pWin, false);
  QSignalSpy AtSymbol(_Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(QString(), _Run("Debug.Start"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return AtSymbol.count() == 1 && CDevice::GetInstance()->IsHalted(); }, 30000));
  const U32 Csr = 0xE000E010;
  auto Read = [&] {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    U32 v = 0;
    U8 Status = 0;
    YELKINARM_ReadMemU32(Csr, 1, &v, &Status);
    return v;
  };
  ASSERT_EQ(0u, Read() & 4u);
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  const REG_ITEM* pField = pModel->FindItem("CLKSOURCE", 0);
  ASSERT_NE(nullptr, pField);
  ASSERT_EQ(2, pField->EnumTexts.size());
  const QModelIndex Field = pModel->FindItemIndex(CRegistersDataModel::GetQualifiedName(pField), 1);
  // The register's value is read first, as the row shows it before the user edits it.
  for (QModelIndex p = Field.parent(); p.isValid(); p = p.parent())
    pWin->GetTreeView()->expand(pWin->MapToView(p));
  pWin->GetTreeView()->scrollTo(pWin->MapToView(Field));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        pWin->UpdateVisibleItems();
        return Field.parent().data(ROLE_UPDATE_STATE).toInt() == 1;
      },
      20000));
  pWin->OnDropDownItemSelected(pWin->MapToView(Field.siblingAtColumn(2)), 1, "PROCESSOR");
  EXPECT_TRUE(QTest::qWaitFor([&] { return (Read() & 4u) != 0; }, 20000)) << Read();
}

// Closing the project writes the window's filter keys (empty parts dropped) and rate 5 into the
// user file; opening it again applies them. The session-save flag 0x20 leaves the window's keys
// out of the line written.
TEST_F(RegMainWindowTest, FilterKeysAndRefreshRateSurviveClosingAndOpening) {
  OpenDemo();
  pWin->SetFilteredItemsStr("[;CPU.Core;;Peripherals.SIMBLK;]");
  pWin->SetRefreshRate(5);
  const QString UserFile = CProject::GetUserFilePath(Install.File("Examples/demo/demo.ydebug"));
  CProject::GetInstance()->Close();
  auto Line = [&] {
    QFile File(UserFile);
    if (!File.open(QIODevice::ReadOnly)) return QString();
    for (const QString& l : QString::fromUtf8(File.readAll()).split('\n')) {
      if (CRegisterWindow::IsRegisterWindowConfigLine(l)) return l.trimmed();
    }
    return QString();
  };
  EXPECT_TRUE(Line().contains("FilteredItems=[CPU.Core;Peripherals.SIMBLK], RefreshRate=5"))
      << Line().toStdString();
  pWin->SetFilteredItemsStr("[]");
  pWin->SetRefreshRate(1);
  OpenDemo();
  EXPECT_EQ("[CPU.Core;Peripherals.SIMBLK]", pWin->GetFilteredItemsStr().toStdString());
  EXPECT_EQ(5, pWin->GetRefreshRate());
  // With the flag the window's keys are not written: the line keeps what the file had.
  pWin->SetFilteredItemsStr("[CPU]");
  pWin->SetRefreshRate(2);
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0x20);
  CProject::GetInstance()->Close();
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0);
  EXPECT_TRUE(Line().contains("FilteredItems=[CPU.Core;Peripherals.SIMBLK], RefreshRate=2"))
      << Line().toStdString();
  pWin->SetFilteredItemsStr("[]");
  pWin->SetRefreshRate(1);
}

// Register names and locations asked of the device layer come from the first register window
// once it has a CPU register file: a peripheral register's name gives its address.
TEST_F(RegMainWindowTest, RegisterMapForwardsToTheFirstWindow) {
  OpenDemo();
  ASSERT_TRUE(pWin->HasCpuRegisters());
  const ELF_SYM_LOC Loc = REGMAP_GetRegisterDataLocation(QStringLiteral("SCRATCH"));
  ASSERT_EQ(1u, Loc.NumPieces);
  EXPECT_EQ((int)LOC_ADDR, (int)Loc.aPieces[0].Kind);
  EXPECT_EQ(0x4000000Cu, Loc.aPieces[0].Addr);
  EXPECT_EQ(4u, Loc.aPieces[0].Size);
  EXPECT_EQ(pWin->GetRegisterNames(13), REGMAP_GetRegisterNames(13));
  EXPECT_FALSE(REGMAP_GetRegisterNames(13).isEmpty());
  EXPECT_EQ(0u, REGMAP_GetRegisterDataLocation(QStringLiteral("NoSuchRegister")).NumPieces);
}

// A project on SIM-M0-64K that names no description file gets the v6-M CPU file with the
// warning that names it.
TEST_F(RegMainWindowTest, ProjectWithoutCpuFileGetsTheCoresDefault) {
  const QString Project = Install.File("Examples/demo/m0.ydebug");
  {
    QFile File(Project);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void OnProjectLoad (void) {\n"
               "  Project.SetDevice (\"SIM-M0-64K\");\n"
               "  File.Open (\"$(ProjectDir)/demo.elf\");\n"
               "}\n");
  }
  const QString Log = Install.File("app.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  ASSERT_EQ(QString(), _Run("File.Open", {Project}));
  ASSERT_TRUE(TEST_WaitProjectLoaded(Project)) << PROJSCRIPT_GetErrorText().toStdString();
  const QString V6 = Install.File("Plugins/Core/cpu_armv6m.xml");
  EXPECT_EQ(QStringList({V6}), CProject::GetInstance()->GetSvdFiles());
  pWin = CRegisterWindow::GetInstance(0);
  ASSERT_NE(nullptr, pWin);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pWin->HasCpuRegisters(); }, 20000));
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  const QString Warning = "No CPU register set description file specified, loading default: " + V6;
  EXPECT_EQ(1, TEST_AppLogLines(Log).filter(Warning).size())
      << TEST_AppLogLines(Log).join('\n').toStdString();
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

// Project.AddSvdFile: a missing file is refused with its path, another extension without detail.
TEST_F(RegMainWindowTest, AddSvdFileRefusesMissingFilesAndOtherExtensions) {
  OpenDemo();
  const QStringList Before = CProject::GetInstance()->GetSvdFiles();
  struct CASE {
    QString Arg;   // the command's argument
    QString Error; // its result text
  };
  const CASE aCase[] = {
      {Install.File("Config/Peripherals/missing.svd"),
       "File not found: " + Install.File("Config/Peripherals/missing.svd")},
      {Install.File("Examples/demo/demo.c"), "Invalid parameter"},
  };
  for (const CASE& c : aCase) {
    EXPECT_EQ(c.Error, _Run("Project.AddSvdFile", {"\"" + c.Arg + "\""})) << c.Arg.toStdString();
  }
  EXPECT_EQ(Before, CProject::GetInstance()->GetSvdFiles());
}
