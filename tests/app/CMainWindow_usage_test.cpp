// What a user does through the real main window on an X server, with the simulated board: a
// register's value edited in place, a source file located from the
// missing-file bar (in a build folder that names one folder twice) and found again after the
// project opens anew, the bar beside the source window's drop-downs, and the side columns after
// the window was made small and large again.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "app/CMainWindow.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/demo_install.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/onscreen_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"

namespace {

const int WAIT_MS = ONSCREEN_WAIT_MS;

CMainWindow* _Main() {
  return TEST_MainWindow("app_mainwindow_usage_test");
}

CSourceWindow* _Source() {
  return CSourceWindow::GetIfCreated();
}

#define USAGE_SKIP_WITHOUT_X() ONSCREEN_SKIP_WITHOUT_X(_Main())

// Each test leaves no session and no project behind, whatever failed.
class UsageOnScreen : public ::testing::Test {
protected:
  void TearDown() override {
    if (CDevice::GetInstance()->IsConnected()) {
      EXPECT_TRUE(ONSCREEN_Stop());
    }
    if (CSourceWindow* pSource = _Source()) pSource->CloseAll();
    CProject::GetInstance()->Close();
  }
};

} // namespace

namespace {

// A project in Dir that connects to the simulated board and opens the program file there: the
// basic fixture as built in /src/sim/src (on another machine), its sources copied to
// Dir/checkout/sim/src.
struct SRCSIM_PROJECT {
  explicit SRCSIM_PROJECT(const QTemporaryDir& Dir)
      : Project(Dir.filePath("srcsim.ydebug")), Sources(Dir.filePath("checkout/sim/src")) {
    const QString Elf = Dir.filePath("srcsim.elf");
    QFile::copy(FIRMWARE_SIM_DIR "/rebuilt/basic_m3_O0_srcsim.elf", Elf);
    QDir().mkpath(Sources);
    for (const char* sName : {"basic.c", "sim_startup.c"})
      QFile::copy(QStringLiteral(FIRMWARE_SIM_DIR "/") + sName, Sources + "/" + sName);
    QFile File(Project);
    if (!File.open(QIODevice::WriteOnly)) return;
    File.write("void OnProjectLoad (void) {\n"
               "  Project.SetDevice (\"SIM-M3-256K\");\n"
               "  Project.SetHostIF (\"USB\", \"\");\n"
               "  Project.SetTargetIF (\"SWD\");\n"
               "  File.Open (\"" +
               Elf.toUtf8() + "\");\n}\n");
  }
  QString Project; // the project file
  QString Sources; // where the sources are on this machine
};

bool _BarShown() {
  const QWidget* pBar = _Source()->findChild<QWidget*>("frameMissingFile");
  return pBar != nullptr && pBar->isVisible();
}

QString _BarText() {
  const QWidget* pBar = _Source()->findChild<QWidget*>("frameMissingFile");
  return _BarShown() ? pBar->findChild<QLabel*>("labelMissingFile")->text() : QString();
}

// The project opened with File.Open and its session run to main by F5.
bool _OpenAndStart(const QString& Project) {
  if (TEST_RunCommandSlot(_Main(), "File.Open", {Project}) != QString()) return false;
  if (!TEST_WaitProjectLoaded(Project)) return false;
  _Main()->activateWindow();
  return QTest::qWaitForWindowActive(_Main()) && ONSCREEN_F5ToMain(_Main());
}

// The widget a click at the centre of the widget reaches.
QWidget* _Clicked(QWidget* pWidget) {
  return QApplication::widgetAt(pWidget->mapToGlobal(pWidget->rect().center()));
}

// Whether a click on the widget reaches it (or a child of it), not a widget above it.
bool _Reachable(QWidget* pWidget) {
  for (QWidget* p = _Clicked(pWidget); p != nullptr; p = p->parentWidget())
    if (p == pWidget) return true;
  return false;
}

} // namespace

// With the bar that names a missing file shown, the file-scope and the function drop-downs
// above the text can still be reached and used: a click opens the function list, a click on an
// entry selects that function.
TEST_F(UsageOnScreen, FunctionSelectorIsUsableBesideTheMissingFileBar) {
  USAGE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(ONSCREEN_ShowMain(_Main()));
  QTemporaryDir Dir;
  SRCSIM_PROJECT Setup(Dir);
  ASSERT_TRUE(_OpenAndStart(Setup.Project));
  ASSERT_TRUE(QTest::qWaitFor([] { return _BarText().endsWith("/src/sim/src/basic.c"); }, WAIT_MS))
      << _BarText().toStdString();
  auto* pScope = _Source()->findChild<QComboBox*>("comboBoxScope");
  auto* pFuncs = _Source()->findChild<QComboBox*>("comboBoxSymbols");
  ASSERT_NE(pScope, nullptr);
  ASSERT_NE(pFuncs, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pFuncs->isVisible() && pFuncs->count() > 1; }, WAIT_MS));
  EXPECT_TRUE(_Reachable(pScope)) << _Clicked(pScope)->objectName().toStdString();
  EXPECT_TRUE(_Reachable(pFuncs)) << _Clicked(pFuncs)->objectName().toStdString();
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "Usage_MissingFileBarAndSelectors").isEmpty());
  // The user opens the list with a click and takes the next function with the keys.
  const int Pick = pFuncs->currentIndex() + 1 < pFuncs->count() ? pFuncs->currentIndex() + 1
                                                                : pFuncs->currentIndex() - 1;
  QWidget* pAt = _Clicked(pFuncs);
  ASSERT_NE(pAt, nullptr);
  QTest::mouseClick(pAt, Qt::LeftButton, Qt::NoModifier, pAt->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pFuncs->view()->isVisible(); }, WAIT_MS));
  QSignalSpy Chosen(pFuncs, &QComboBox::activated);
  QTest::keyClick(pFuncs->view(), Pick > pFuncs->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
  QTest::keyClick(pFuncs->view(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Chosen.count() == 1; }, WAIT_MS));
  if (Chosen.count() == 1) {
    EXPECT_EQ(Chosen[0][0].toInt(), Pick);
  }
  pFuncs->hidePopup();
  EXPECT_TRUE(_BarShown());
  EXPECT_TRUE(ONSCREEN_Stop());
  CProject::GetInstance()->Close();
}

// A program built in /src/sim/src (the folder name src twice): the file located elsewhere from
// the bar shows at once in its open document; what the project keeps finds it again (and the
// other file of that tree) after the project is closed and opened again.
TEST_F(UsageOnScreen, FileLocatedInAFolderNamedTwiceShowsAndStaysFound) {
  USAGE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(ONSCREEN_ShowMain(_Main()));
  QTemporaryDir Dir;
  SRCSIM_PROJECT Setup(Dir);
  const QString Located = Setup.Sources + "/basic.c";
  const QString Text = QString::fromUtf8(YFile::ReadData(Located, 0));
  ASSERT_FALSE(Text.isEmpty());
  ASSERT_TRUE(_OpenAndStart(Setup.Project));
  ASSERT_TRUE(QTest::qWaitFor([] { return _BarText().endsWith("/src/sim/src/basic.c"); }, WAIT_MS))
      << _BarText().toStdString();
  const U32 FileNo = _Source()->GetActiveFileNo();
  CPromptAnswerer Prompts;
  PROMPT_ANSWER Choose;
  Choose.Action = [](QDialog* pDialog) {
    QTest::mouseClick(pDialog->findChild<QToolButton*>("buttonSelectFile"), Qt::LeftButton);
  };
  Choose.Button = QDialogButtonBox::Ok;
  Prompts.Push(Choose);
  Prompts.Push(PROMPT_File(Located));
  QTest::mouseClick(_Source()->findChild<QPushButton*>("buttonLocateFile"), Qt::LeftButton);
  ASSERT_EQ(Prompts.Seen.size(), 2);
  // The open document shows the file at once.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return !_BarShown() && _Source()->GetActiveFileNo() == FileNo &&
               _Source()->GetEditor()->GetDocText() == Text;
      },
      WAIT_MS))
      << _BarText().toStdString();
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "Usage_LocatedInFolderNamedTwice").isEmpty());
  EXPECT_TRUE(ONSCREEN_Stop());
  // The project closed and opened again, as at the next start: both files of the tree found.
  _Source()->CloseAll();
  CProject::GetInstance()->Close();
  ASSERT_TRUE(_OpenAndStart(Setup.Project));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !_BarShown() && _Source()->GetEditor()->GetDocText() == Text; }, WAIT_MS))
      << _BarText().toStdString() << "\n"
      << QString::fromUtf8(YFile::ReadData(Setup.Project, 0)).toStdString();
  EXPECT_EQ(_Source()->LocateFile("/src/sim/src/sim_startup.c"),
            QFileInfo(Setup.Sources + "/sim_startup.c").absoluteFilePath());
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "Usage_LocatedFileAfterReopen").isEmpty());
  EXPECT_EQ(Prompts.Unexpected(), 0);
  EXPECT_TRUE(ONSCREEN_Stop());
  _Source()->CloseAll();
  CProject::GetInstance()->Close();
}

namespace {

// The widths of the left and right columns (0 for a column without a shown dock).
QList<int> _ColumnWidths() {
  QList<int> Widths;
  for (int Area : {(int)Qt::LeftDockWidgetArea, (int)Qt::RightDockWidgetArea}) {
    int Width = 0;
    for (CDockWindow* pDock : GetDocksInArea(Area, _Main())) {
      if (!pDock->isHidden() && !pDock->isFloating() && pDock->x() >= 0)
        Width = std::max(Width, pDock->width());
    }
    Widths << Width;
  }
  return Widths;
}

} // namespace

// The window made small, then as large as before: the side columns come back to their widths.
TEST_F(UsageOnScreen, SideColumnsGetTheirWidthsBackWhenTheWindowGrows) {
  USAGE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(ONSCREEN_OpenDemo(_Main(), Install));
  QCoreApplication::processEvents();
  const QSize Large = _Main()->size();
  const QList<int> Before = _ColumnWidths();
  ASSERT_GT(Before[0] + Before[1], 0);
  _Main()->resize(Large.width() / 3, Large.height() / 2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QList<int> Now = _ColumnWidths();
        return _Main()->width() < Large.width() && Now[0] + Now[1] < Before[0] + Before[1];
      },
      WAIT_MS))
      << _ColumnWidths()[0] << " " << _ColumnWidths()[1];
  _Main()->resize(Large);
  auto Restored = [&] {
    const QList<int> Now = _ColumnWidths();
    for (int i = 0; i < 2; i++)
      if (std::abs(Now[i] - Before[i]) > 2) return false;
    return _Main()->size() == Large;
  };
  EXPECT_TRUE(QTest::qWaitFor(Restored, WAIT_MS))
      << "before " << Before[0] << " " << Before[1] << ", now " << _ColumnWidths()[0] << " "
      << _ColumnWidths()[1];
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "Usage_ColumnsAfterGrowing").isEmpty());
  CProject::GetInstance()->Close();
}

namespace {

// The register's value as Target.GetReg reads it from the target.
U64 _TargetReg(const char* sName) {
  TEST_RunCommandSlot(_Main(), "Target.GetReg", {QString::fromLatin1(sName)});
  return (U64)ACTION_GetResultValue(ACTION_FindByCommandName("Target.GetReg"));
}

// The Registers window shown from the View menu's action.
CRegisterWindow* _ShowRegisters() {
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowRegisters");
  if (pShow == nullptr) return nullptr;
  pShow->trigger();
  CRegisterWindow* pWin = CRegisterWindow::GetInstance(0);
  if (pWin == nullptr || !QTest::qWaitFor([&] { return pWin->isVisible(); }, WAIT_MS))
    return nullptr;
  return pWin;
}

// The view's value cell of the row named sName, its parents expanded and the row in view, once
// the row shows a value that the user may edit.
QModelIndex _ValueCell(CRegisterWindow* pWin, const char* sName) {
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  const REG_ITEM* pItem = pModel->FindItem(QLatin1String(sName), 1);
  if (pItem == nullptr) return QModelIndex();
  const QModelIndex Row = pModel->FindItemIndex(CRegistersDataModel::GetQualifiedName(pItem), 1);
  CTreeView* pView = pWin->GetTreeView();
  for (QModelIndex p = Row.parent(); p.isValid(); p = p.parent())
    pView->expand(pWin->MapToView(p.siblingAtColumn(0)));
  const QModelIndex Cell = pWin->MapToView(Row.siblingAtColumn(2));
  pView->scrollTo(Cell);
  if (!QTest::qWaitFor([&] { return (Cell.flags() & Qt::ItemIsEditable) != 0; }, WAIT_MS))
    return QModelIndex();
  return Cell;
}

// The line edit of the view's open editor, or null.
QLineEdit* _Editor(CTreeView* pView) {
  return pView->IsEditing() ? pView->viewport()->findChild<QLineEdit*>() : nullptr;
}

} // namespace

// At main after F5, a double click on a register's value and F2 on the current row open its
// editor; the text typed there (digits that are also the display-format keys) and
// confirmed with Return reaches the target.
TEST_F(UsageOnScreen, RegisterValuesAreEditedInPlace) {
  USAGE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(ONSCREEN_OpenDemo(_Main(), Install));
  ASSERT_TRUE(ONSCREEN_F5ToMain(_Main()));
  CRegisterWindow* pWin = _ShowRegisters();
  ASSERT_NE(pWin, nullptr);
  CTreeView* pView = pWin->GetTreeView();
  const int Format = pWin->GetDisplayFormat();
  enum { DOUBLE_CLICK, KEY_F2 };
  struct EDIT_CASE {
    const char* sName; // the row
    int How;           // what opens the editor
    const char* sText; // typed into it
    const char* sReg;  // the core register Target.GetReg reads
    U64 Want;          // what the target then holds
  };
  const EDIT_CASE aCases[] = {
      {"R0", DOUBLE_CLICK, "0x1234", "R0", 0x1234},
      {"R1", KEY_F2, "0x4321", "R1", 0x4321},
      {"R2", DOUBLE_CLICK, "0x2143", "R2", 0x2143},
  };
  for (const EDIT_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    const QModelIndex Cell = _ValueCell(pWin, c.sName);
    ASSERT_TRUE(Cell.isValid());
    const QPoint At = pView->visualRect(Cell).center();
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pView->hasFocus(); }, WAIT_MS));
    if (c.How == DOUBLE_CLICK)
      QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    else
      QTest::keyClick(pView, Qt::Key_F2);
    QLineEdit* pEdit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pEdit = _Editor(pView)) != nullptr; }, WAIT_MS));
    pEdit->selectAll();
    QTest::keyClicks(pEdit, QString::fromLatin1(c.sText));
    EXPECT_EQ(pEdit->text(), QString::fromLatin1(c.sText));
    QTest::keyClick(pEdit, Qt::Key_Return);
    auto Held = [&] { return _TargetReg(c.sReg); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return Held() == c.Want; }, WAIT_MS))
        << std::hex << "0x" << Held();
    EXPECT_FALSE(pView->IsEditing());
  }
  EXPECT_EQ(pWin->GetDisplayFormat(), Format);
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "Usage_RegisterEdited").isEmpty());
  EXPECT_TRUE(ONSCREEN_Stop());
  pWin->GetDock()->hide();
}

namespace {

// The register row's value cell double-clicked, the text typed into its editor and confirmed
// with Return; false when no editor opened.
bool _EditByDoubleClick(CRegisterWindow* pWin, const char* sName, const QString& Text) {
  CTreeView* pView = pWin->GetTreeView();
  const QModelIndex Cell = _ValueCell(pWin, sName);
  if (!Cell.isValid()) return false;
  const QPoint At = pView->visualRect(Cell).center();
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  if (!QTest::qWaitFor([&] { return pView->hasFocus(); }, WAIT_MS)) return false;
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  QLineEdit* pEdit = nullptr;
  if (!QTest::qWaitFor([&] { return (pEdit = _Editor(pView)) != nullptr; }, WAIT_MS)) return false;
  pEdit->selectAll();
  QTest::keyClicks(pEdit, Text);
  QTest::keyClick(pEdit, Qt::Key_Return);
  return QTest::qWaitFor([&] { return !pView->IsEditing(); }, WAIT_MS);
}

// The halt of a step or a short run reached the window within its resume's deactivation delay:
// once that delay has run out, the window counts as active again (its cells are editable).
bool _ActiveAfterTheDelay(CRegisterWindow* pWin) {
  QList<QTimer*> Delays; // the window's own half-second single shots, its deactivation among them
  for (QTimer* p : pWin->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
    if (p->isSingleShot() && p->interval() == 500) Delays << p;
  }
  const auto Run = [&] {
    return std::none_of(Delays.begin(), Delays.end(), [](QTimer* p) { return p->isActive(); });
  };
  return !Delays.isEmpty() && QTest::qWaitFor(Run, WAIT_MS) && pWin->IsActive();
}

} // namespace

// A step by F10 and a short run by F5 to a breakpoint halt within the half second after their
// resume that a register window waits before it counts as inactive: it stays active while
// halted, and a register's value double-clicked and typed reaches the target.
TEST_F(UsageOnScreen, RegisterValueIsEditedAfterAQuickStepAndAShortRun) {
  USAGE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(ONSCREEN_OpenDemo(_Main(), Install));
  ASSERT_TRUE(ONSCREEN_F5ToMain(_Main()));
  CRegisterWindow* pWin = _ShowRegisters();
  ASSERT_NE(pWin, nullptr);
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_EQ(TEST_RunCommandSlot(_Main(), "Break.Set", {"square"}), QString());
  struct HALT_CASE {
    const char* sWhat;
    Qt::Key Key;       // pressed on the main window
    const char* sReg;  // edited after the halt
    const char* sText; // typed
    U64 Want;
  };
  const HALT_CASE aCases[] = {
      {"F10 step", Qt::Key_F10, "R3", "0x3141", 0x3141},
      {"F5 to the breakpoint in square", Qt::Key_F5, "R4", "0x2718", 0x2718},
  };
  for (const HALT_CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    const U64 Before = pDevice->GetCurrentPC();
    _Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_Main()));
    QTest::keyClick(_Main(), c.Key);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() != Before; }, WAIT_MS));
    EXPECT_TRUE(_ActiveAfterTheDelay(pWin));
    ASSERT_TRUE(_EditByDoubleClick(pWin, c.sReg, QString::fromLatin1(c.sText)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return _TargetReg(c.sReg) == c.Want; }, WAIT_MS))
        << std::hex << "0x" << _TargetReg(c.sReg);
  }
  EXPECT_TRUE(ONSCREEN_Stop());
  pWin->GetDock()->hide();
}

namespace {

// The word at the target address as Target.ReadU32 reads it (its bytes in memory order).
U64 _TargetU32(U64 Addr) {
  TEST_RunCommandSlot(_Main(), "Target.ReadU32", {QStringLiteral("0x%1").arg(Addr, 0, 16)});
  const QByteArray Bytes = ACTION_GetResultData(ACTION_FindByCommandName("Target.ReadU32"));
  U64 Value = 0;
  for (int i = Bytes.size() - 1; i >= 0; i--)
    Value = (Value << 8) | (U8)Bytes[i];
  return Value;
}

} // namespace

// The board's peripheral description where the demo names it (the install's
// Config/Peripherals): a field's value typed in hex (fields show in binary) into the Registers
// window after a double-click reaches its register on the target, read-modify-write: the
// register's other bits keep what the target held, and the window shows the register's new value.
TEST_F(UsageOnScreen, PeripheralFieldValueIsEditedInPlace) {
  USAGE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  QDir(Install.Dir.path()).mkpath("Config/Peripherals");
  ASSERT_TRUE(QFile::copy(QStringLiteral(DEMO_DIR "/../../platform/probe/svd/SIM-M3-256K.svd"),
                          Install.Dir.filePath("Config/Peripherals/SIM-M3-256K.svd")));
  ASSERT_TRUE(ONSCREEN_OpenDemo(_Main(), Install));
  ASSERT_TRUE(ONSCREEN_F5ToMain(_Main()));
  // Peripheral items go by their qualified names (the description has more than one RELOAD).
  const struct {
    const char* sField;
    const char* sReg;
    U64 Addr;
    const char* sHeld; // what the target holds before the edit
    const char* sText; // typed into the field's editor
    U64 Want;          // the register afterwards
  } aCase[] = {
      {"Peripherals.SCS.SysTick.RVR.RELOAD", "Peripherals.SCS.SysTick.RVR", 0xE000E014, "0x55",
       "0x1234", 0x1234},
      {"Peripherals.SCS.SCB.SCR.SLEEPDEEP", "Peripherals.SCS.SCB.SCR", 0xE000ED10, "0x12", "0x1",
       0x16},
  };
  // The target's values are set before the window first reads the registers.
  for (const auto& c : aCase) {
    ASSERT_EQ(TEST_RunCommandSlot(_Main(), "Target.WriteU32",
                                  {QStringLiteral("0x%1").arg(c.Addr, 0, 16), c.sHeld}),
              QString());
    bool Ok = false;
    const U64 Held = (U64)StrConv::StrToInt(c.sHeld, 16, &Ok);
    // The command's write may still be on its way when it returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _TargetU32(c.Addr) == Held; }, WAIT_MS))
        << c.sReg << std::hex << " 0x" << _TargetU32(c.Addr);
  }
  CRegisterWindow* pWin = _ShowRegisters();
  ASSERT_NE(pWin, nullptr);
  CRegistersDataModel* pModel = pWin->GetRegistersModel();
  for (const auto& c : aCase) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return pModel->FindItem(c.sField, 1) != nullptr; }, WAIT_MS))
        << "no " << c.sField;
    ASSERT_TRUE(_EditByDoubleClick(pWin, c.sField, QString::fromLatin1(c.sText))) << c.sField;
    EXPECT_TRUE(QTest::qWaitFor([&] { return _TargetU32(c.Addr) == c.Want; }, WAIT_MS))
        << c.sField << std::hex << " 0x" << _TargetU32(c.Addr);
    const QModelIndex Shown = _ValueCell(pWin, c.sReg);
    auto ShownValue = [&] {
      QString Text = Shown.data().toString();
      Text.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-fx]")));
      bool Ok = false;
      const U64 Value = (U64)StrConv::StrToInt(Text, 16, &Ok);
      return Ok ? Value : ~0ULL;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownValue() == c.Want; }, WAIT_MS))
        << c.sReg << " shows " << Shown.data().toString().toStdString();
  }
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "Usage_PeripheralFieldEdited").isEmpty());
  EXPECT_TRUE(ONSCREEN_Stop());
  pWin->GetDock()->hide();
}
