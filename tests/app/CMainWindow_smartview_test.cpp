// The smart-view window in a debug session of the main window on the simulated board stopped
// in fib of basic_m3_O0.elf: made through the View menu's SmartView entry, the fixture script
// loaded through the manager, a page chosen by keys in the drop-down, the rows against
// gdb-multiarch on QEMU stopped at the same breakpoint; a step reads the page again, a reset
// does not; a column widened by its header handle keeps its width over a refresh and loses it
// when the program file is opened again.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/targettogui.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CSmartViewWindow.h"
#include "symbols/symdb.h"
#include "tests/app/board_session_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_smartview_test"); }
  static QList<CWindow*>& SmartViews() { return Main()->m_SmartViewWindows; }
  static Ui_MainWindow& Ui() { return Main()->m_Ui; }
  static void ScriptLoaded(const QString& Path) { Main()->OnJavaScriptLoaded(Path); }
  static void UnloadScripts() { Main()->_UnloadPluginScripts(); }
};

namespace {

using T = CMainWindowTest<CThisFile>;

CDevice* _Device() {
  return CDevice::GetInstance();
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

// The session on the board: attached, the firmware programmed, stopped at Addr; no register
// file.
bool _StartAndRunTo(const char* sElf, U64 Addr) {
  return TEST_StartAndRunTo(T::Main(), sElf, Addr, QString());
}

U64 _GdbNumber(const QString& Output) {
  static const QRegularExpression Hex(QStringLiteral("0x([0-9a-fA-F]+)"));
  const QRegularExpressionMatch m = Hex.match(ORACLE_PrintValue(Output));
  return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : ~0ULL;
}

// The elements of a "{1, 2, 3}" answer.
QStringList _GdbElements(const QString& Output) {
  QString Value = ORACLE_PrintValue(Output).trimmed();
  Value.remove('{').remove('}');
  QStringList Elements;
  for (const QString& Element : Value.split(',', Qt::SkipEmptyParts))
    Elements << Element.trimmed();
  return Elements;
}

QStringList _Column(CSmartViewWindow* pWindow, int Column) {
  QStringList Texts;
  for (int r = 0; r < pWindow->GetRowCount(); r++)
    Texts << pWindow->GetCellText(r, Column);
  return Texts;
}

// Opens the View menu's SmartView sub-menu as the user does and clicks its entry.
bool _ClickMenuEntry(QMenu* pMenu, const QString& Text) {
  pMenu->popup(QPoint(10, 10));
  if (!QTest::qWaitFor([pMenu] { return pMenu->isVisible(); })) return false;
  for (QAction* pAction : pMenu->actions()) {
    if (pAction->text().remove('&') != Text) continue;
    EXPECT_TRUE(pAction->isEnabled()) << Text.toStdString();
    QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
    return true;
  }
  pMenu->hide();
  return false;
}

} // namespace

TEST(SmartViewSession, PageOfTheFixtureAgreesWithGdb) {
  CMainWindow* pMain = T::Main();
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString OldDir = QDir::currentPath();
  const char* sElf = "basic_m3_O0.elf";
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(
      ORACLE_Firmware(sElf), QStringLiteral("fib"),
      {"print/x $pc", "print g_table", "print g_counter", "print g_fib_n", "print g_fact_n"},
      &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), 5);
  const U64 Pc = _GdbNumber(Replies[0].Output);
  const QStringList Table = _GdbElements(Replies[1].Output);
  ASSERT_EQ(Table.size(), 8) << Replies[1].Output.toStdString();
  ASSERT_TRUE(_StartAndRunTo(sElf, Pc));
  ASSERT_TRUE(TEST_ShowMainWindow(pMain));

  const QString Path = TEST_SOURCE_DIR "/tests/fixtures/plugins/smartview_basic.js";
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_SMART_VIEW, Path), 0);
  T::ScriptLoaded(Path);
  // A counter of the script's table reads, for the step and the reset below.
  CJavaScript* pScript = pManager->GetScript(Path);
  ASSERT_NE(pScript, nullptr);
  ASSERT_EQ(
      pScript->EvalText("var reads = 0; var firstRow = getFirstRow; "
                        "getFirstRow = function(page) { reads++; return firstRow(page); };\n"),
      0);
  const auto Reads = [&] {
    ESCompletion C{};
    if (pScript->EvalText("reads\n", &C) != 0) return -1;
    return pScript->GetContext()->toString(C.value).toInt();
  };

  QAction* pShow = T::Ui().Action("actionWindowShowSmartView");
  ASSERT_NE(pShow, nullptr);
  ASSERT_NE(pShow->menu(), nullptr);
  ASSERT_TRUE(_ClickMenuEntry(pShow->menu(), "New SmartView Window"));
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return !T::SmartViews().isEmpty() && T::SmartViews()[0]->IsVisible(); }));
  auto* pWindow = qobject_cast<CSmartViewWindow*>(T::SmartViews()[0]);
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(pWindow->GetName(), "SmartView 1");
  CComboBox* pBox = pWindow->GetPageDropDown();
  EXPECT_EQ(CComboBox::GetItemTexts(pBox),
            QStringList({"Basic globals/Globals", "Basic globals/Records"}));
  pBox->setFocus();
  for (int i = 0; i < 4 && pBox->currentIndex() != 1; i++)
    QTest::keyClick(pBox, Qt::Key_Down);
  ASSERT_EQ(pBox->currentIndex(), 1);
  EXPECT_EQ(pWindow->GetViewCount(), 1);
  ASSERT_NE(pWindow->GetView("Records"), nullptr);
  EXPECT_EQ(pWindow->GetWindowTitle(), "SmartView 1 (Basic globals/Records)");
  auto pTester = std::make_unique<QAbstractItemModelTester>(
      pWindow->GetCurrentModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The elements as gdb prints them (decimal).
  EXPECT_EQ(_Column(pWindow, 1), Table);
  QStringList Indexes;
  for (int i = 0; i < 8; i++)
    Indexes << QString::number(i);
  EXPECT_EQ(_Column(pWindow, 0), Indexes);

  // The first page, chosen by key: the scalars as gdb prints them at the same stop.
  pTester.reset(); // the page's model goes with its view
  QTest::keyClick(pBox, Qt::Key_Up);
  ASSERT_EQ(pBox->currentIndex(), 0);
  ASSERT_NE(pWindow->GetView("Globals"), nullptr);
  EXPECT_EQ(pWindow->GetViewCount(), 1);
  QAbstractItemModelTester GlobalsTester(pWindow->GetCurrentModel(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(_Column(pWindow, 0).mid(0, 3), QStringList({"g_counter", "g_fib_n", "g_fact_n"}));
  EXPECT_EQ(_Column(pWindow, 1).mid(0, 3),
            QStringList({ORACLE_PrintValue(Replies[2].Output), ORACLE_PrintValue(Replies[3].Output),
                         ORACLE_PrintValue(Replies[4].Output)}));

  // A step reads the page again, a reset does not.
  const int Before = Reads();
  ASSERT_GE(Before, 1);
  ASSERT_TRUE(_Run("Debug.StepInto").isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Reads() == Before + 1; }, 20000)) << Reads();
  // The main window's reset is followed by its startup halt (which reads again); the reset
  // itself, as every listener hears it, reads nothing.
  pWindow->OnDeviceResetDone(_Device()->GetCurrentPC(), 0);
  EXPECT_EQ(Reads(), Before + 1);

  // A column widened by dragging its header handle keeps its width over a refresh.
  QHeaderView* pHeader = pWindow->GetCurrentView()->header();
  const int Width = pHeader->sectionSize(0);
  const int Edge = pHeader->sectionViewportPosition(0) + Width - 1;
  const int Y = pHeader->height() / 2;
  QTest::mousePress(pHeader->viewport(), Qt::LeftButton, {}, QPoint(Edge, Y));
  QMouseEvent Move(QEvent::MouseMove, QPointF(Edge + 60, Y),
                   pHeader->viewport()->mapToGlobal(QPointF(Edge + 60, Y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pHeader->viewport(), &Move);
  QTest::mouseRelease(pHeader->viewport(), Qt::LeftButton, {}, QPoint(Edge + 60, Y));
  const int Widened = pHeader->sectionSize(0);
  EXPECT_GT(Widened, Width);
  EXPECT_TRUE(pWindow->AreWidthsSetByUser());
  pWindow->OnActionRefreshTriggered();
  EXPECT_EQ(pHeader->sectionSize(0), Widened);
  if (qEnvironmentVariableIsSet("TAVIO_SCREENSHOT_DIR")) {
    QDir().mkpath(qEnvironmentVariable("TAVIO_SCREENSHOT_DIR"));
    pMain->grab().save(qEnvironmentVariable("TAVIO_SCREENSHOT_DIR") + "/smartview_records.png");
  }
  // Opening the program file again gives the columns their content widths.
  ASSERT_EQ(_Run("File.Open", {QString::fromStdString(TEST_FirmwarePath(sElf))}), QString());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pWindow->AreWidthsSetByUser(); }, 20000));
  EXPECT_EQ(pHeader->sectionSize(0), Width);

  T::UnloadScripts();
  _Run("Debug.Stop");
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  ELF_Close();
  TEST_CloseProgram();
  QDir::setCurrent(OldDir);
}
