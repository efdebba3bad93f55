// The watch window's filter bar and total-value bar, its item display-format keys and window
// commands, and its CSV export, on the values firmware stopped at the inspect line of the
// simulated target: keys move between the tree and the filter cells, typed operators reach the
// proxy, totals follow the rows, the format key runs Edit.DisplayFormat through its real body
// and the cell then equals gdb-multiarch's print/x under QEMU, and the export reads back with
// Python's csv module. The fatal model tester watches the model and the proxy throughout.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/hostif.h"
#include "core/memcache.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "gui/windows/symbols/windowcmd.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/symbols/watch_commands.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

QStringList _Echo; // console echo lines since the last take
void _EchoLine(const QString& Line, I32) {
  _Echo << Line;
}

// Scalars, a struct, a two-level array and a character pointer into a char array in RAM.
const char* const _aRoots[] = {"v_int", "v_char", "v_point", "v_ullong", "v_matrix", "v_pnames[0]"};
const int _NUM_ROOTS = (int)(sizeof(_aRoots) / sizeof(_aRoots[0]));

// The bytes the target holds now, read past the data cache.
QByteArray _TargetBytes(U64 Addr, U32 n) {
  QByteArray Data(n, 0), Status(n, 3);
  const I32 r = CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, n, 0, 0, MAF_FROM_TARGET,
                                                           (U8*)Data.data(), (U8*)Status.data());
  return r < 0 || Status.count('\0') != (int)n ? QByteArray() : Data;
}

class WatchBars : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_bars_test");
    APP_SetGuiThread();
    ACTION_InitTable();
    MSG_InitCatalogue();
    // The main window's command bodies, as its action slots run them; the registry keeps the
    // first actions bound, so they live as long as the process.
    static QWidget Commands;
    const struct {
      const char* sAction;
      int (*pfCmd)(const WINDOWCMD_HOST&);
    } aCommand[] = {
        {"actionWindowAdd", WINDOWCMD_Add},
        {"actionWindowExpandAll", WINDOWCMD_ExpandAll},
        {"actionWindowCollapseAll", WINDOWCMD_CollapseAll},
        {"actionEditDisplayFormat", WINDOWCMD_DisplayFormat},
        {"actionWindowClear", WINDOWCMD_Clear},
        {"actionWindowSetDisplayFormat", WINDOWCMD_SetDisplayFormat},
        {"actionWindowExport", WINDOWCMD_Export},
    };
    for (const auto& Row : aCommand) {
      QAction* pAction = new QAction(&Commands);
      pAction->setObjectName(Row.sAction);
      Commands.addAction(pAction);
      auto pfCmd = Row.pfCmd;
      QObject::connect(pAction, &QAction::triggered, &Commands, [pfCmd, pAction] {
        CMDECHO_OnActionTriggered(pAction);
        pCurrent->LastResult = pfCmd(pCurrent->Host);
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    ACTION_LinkWidgetActions(&Commands);
    WATCHTEST_BindItemCommands();
  }
  void SetUp() override {
    Elf = ORACLE_Firmware("values_m3_O0.elf");
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    ASSERT_TRUE(EXPRTARGET_RunTo(ORACLE_InspectLocation(), &Why)) << Why.toStdString();
    pCurrent = this;
    SYSVAR_SetInt(PREF_FILTER_BARS_DISABLED, 0);
    SYSVAR_SetInt(PREF_TOTAL_VALUE_BARS_DISABLED, 0);
    Main.setCentralWidget(new QLabel("Source", &Main));
    pDock = new CDockWindow(&Main);
    pDock->setObjectName("Watched Data 1");
    pWindow = new CWatchWindow(pDock);
    pWindow->SetName("Watched Data 1");
    pDock->setWidget(pWindow);
    Main.addDockWidget(Qt::LeftDockWidgetArea, pDock);
    Host = WINDOWCMD_HOST{&Main, {pWindow}, nullptr};
    ACTION_LinkWidgetActions(pWindow);
    QObject::connect(pWindow, &CWindow::ActionTriggered, &CMDECHO_OnActionTriggered);
    QObject::connect(pWindow, &CWindow::ActionPerformed, &CMDECHO_OnActionPerformed);
    CMDECHO_SetLineSink(&_EchoLine);
    pModelTester = std::make_unique<QAbstractItemModelTester>(
        pWindow->GetWatchModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pProxyTester = std::make_unique<QAbstractItemModelTester>(
        pWindow->GetProxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Main.resize(1000, 600);
    Main.show();
    Main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
    for (const char* sRoot : _aRoots)
      pWindow->AddItem(sRoot);
    pWindow->SetColumnVisible(SYMCOL_SIZE, true, false); // a column with totals
    UpdateAndWait();
    pBars = pWindow->GetFilterHeader();
    ASSERT_NE(nullptr, pBars);
  }
  void TearDown() override {
    CMDECHO_SetLineSink(nullptr);
    pProxyTester.reset();
    pModelTester.reset();
    delete pDock;
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
  // Runs the full update and waits until every row in the viewport has its value.
  void UpdateAndWait() {
    pWindow->SetActive(true);
    pWindow->GetSymbolsModel()->SyncRead = 1;
    pWindow->OnUpdateTimerTimeout();
    auto AllRead = [&] {
      pWindow->UpdateVisibleItems();
      for (const QModelIndex& Row : GetVisibleRowIndexes(pWindow->GetTreeView(), 0)) {
        const QModelIndex Item = pWindow->MapToModel(Row);
        if (pWindow->GetSymbolsModel()->SymbolOf(Item) == nullptr) continue;
        if (Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) return false;
      }
      return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(AllRead, 5000));
  }
  // Lets the bars' timer work off everything pending.
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pBars->GetTimer()->isActive(); }, 5000));
    QCoreApplication::processEvents();
  }
  QModelIndex RowOf(const QString& Text) {
    CWatchDataModel* pModel = pWindow->GetWatchModel();
    for (int i = 0; i < pModel->Expressions.size(); ++i) {
      if (pModel->Expressions[i].GetText() == Text) return pModel->index(i, 0);
    }
    return QModelIndex();
  }
  // The names of the proxy's top-level rows that hold a symbol.
  QStringList ShownRoots() {
    QStringList Names;
    CSortFilter* pProxy = pWindow->GetProxy();
    for (int i = 0; i < pProxy->rowCount(); ++i) {
      const QModelIndex Row = pProxy->index(i, 0);
      if (!Row.data(ROLE_ENTRY_ROW).toBool()) Names << Row.data().toString();
    }
    return Names;
  }
  QString Cell(QTableWidget* pBar, int Column) {
    QTableWidgetItem* pItem = pBar->item(0, Column);
    return pItem != nullptr ? pItem->text() : QString("<none>");
  }
  QLineEdit* FilterEditor() {
    auto* pDelegate = qobject_cast<CItemDelegate*>(pBars->GetFilterBar()->itemDelegateForRow(0));
    return pDelegate != nullptr ? qobject_cast<QLineEdit*>(pDelegate->GetEditor()) : nullptr;
  }
  // The bar column of a logical column: its position among the visible sections.
  int VisualOf(int Logical) {
    auto* pHeader = qobject_cast<CTableHeader*>(pWindow->GetTreeView()->header());
    return pHeader != nullptr ? pHeader->GetVisiblePosition(Logical) : -1;
  }

  QString Elf;
  QMainWindow Main;
  CDockWindow* pDock = nullptr;
  CWatchWindow* pWindow = nullptr;
  CFilterHeaderView* pBars = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pModelTester, pProxyTester;
  static WatchBars* pCurrent; // the running test, for the command actions
  WINDOWCMD_HOST Host{nullptr, {}, nullptr};
  int LastResult = 0;
};

WatchBars* WatchBars::pCurrent = nullptr;

TEST_F(WatchBars, FilterCellsKeysOperatorsAndTotals) {
  CTreeView* pView = pWindow->GetTreeView();
  CSortFilter* pProxy = pWindow->GetProxy();
  pWindow->ShowFilterBar(true);
  pWindow->ShowValueBar(true);
  Settle();
  QTableWidget* pFilter = pBars->GetFilterBar();
  QTableWidget* pTotals = pBars->GetTotalValueBar();
  ASSERT_TRUE(pFilter->isVisible());
  ASSERT_TRUE(pTotals->isVisible());

  // Totals: every watched root counts once in the name column, the entry row never; the size
  // column sums the roots' sizes.
  U64 Sizes = 0, SmallSizes = 0;
  QStringList Small; // the roots of at most four bytes
  for (const char* sRoot : _aRoots) {
    const U64 Size = pWindow->GetSymbolsModel()->SymbolOf(RowOf(sRoot))->ByteSize;
    Sizes += Size;
    if (Size <= 4) {
      Small << sRoot;
      SmallSizes += Size;
    }
  }
  ASSERT_LT(Small.size(), _NUM_ROOTS);
  ASSERT_GE(Small.size(), 2);
  EXPECT_EQ(QString("Total: %1").arg(_NUM_ROOTS), Cell(pTotals, VisualOf(SYMCOL_NAME)));
  EXPECT_EQ(StrConv::I64ToStr((I64)Sizes, true), Cell(pTotals, VisualOf(SYMCOL_SIZE)));
  EXPECT_EQ("", Cell(pTotals, VisualOf(SYMCOL_VALUE)));

  // Tab in the tree: into the filter cell of the current column.
  pView->setFocus();
  pView->setCurrentIndex(pWindow->MapToView(RowOf("v_point")).siblingAtColumn(SYMCOL_SIZE));
  QTest::keyClick(pView, Qt::Key_Tab);
  EXPECT_EQ(VisualOf(SYMCOL_SIZE), pFilter->currentColumn());
  ASSERT_NE(nullptr, FilterEditor());
  // "<=" shows as one character while the proxy receives the operator as typed.
  FilterEditor()->selectAll();
  QTest::keyClicks(FilterEditor(), "<=4");
  EXPECT_EQ("<=4", pProxy->GetColumnFilterText(SYMCOL_SIZE));
  EXPECT_EQ(_NUM_ROOTS, ShownRoots().size()); // the proxy waits before it filters
  QTest::keyClick(FilterEditor(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(QString(QChar(0x2264)) + "4", Cell(pFilter, VisualOf(SYMCOL_SIZE)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShownRoots() == Small; }, 3000))
      << ShownRoots().join(",").toStdString();
  Settle();
  // Only the rows that pass count.
  EXPECT_EQ(QString("Total: %1").arg(Small.size()), Cell(pTotals, VisualOf(SYMCOL_NAME)));
  EXPECT_EQ(QString::number(SmallSizes), Cell(pTotals, VisualOf(SYMCOL_SIZE)));

  // Down in the bar: back to the tree, row 0 of that column current.
  pBars->EditFilterCell(VisualOf(SYMCOL_SIZE));
  QTest::keyClick(pFilter, Qt::Key_Down);
  EXPECT_TRUE(pView->viewport()->hasFocus() || pView->hasFocus());
  EXPECT_EQ(pProxy->index(0, SYMCOL_SIZE), pView->currentIndex());

  // An emptied cell shows "*" and filters nothing.
  pBars->EditFilterCell(VisualOf(SYMCOL_SIZE));
  ASSERT_NE(nullptr, FilterEditor());
  FilterEditor()->selectAll();
  QTest::keyClick(FilterEditor(), Qt::Key_Delete);
  QTest::keyClick(FilterEditor(), Qt::Key_Return);
  Settle();
  EXPECT_EQ("*", Cell(pFilter, VisualOf(SYMCOL_SIZE)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShownRoots().size() == _NUM_ROOTS; }, 3000));

  // Hiding and showing the bar leaves no filter.
  pProxy->SetColumnFilter(SYMCOL_NAME, "v_p");
  pProxy->InvalidateFilter();
  ASSERT_EQ(QStringList({"v_point", "v_pnames[0]"}), ShownRoots());
  pWindow->ShowFilterBar(false);
  Settle();
  EXPECT_FALSE(pFilter->isVisible());
  pWindow->ShowFilterBar(true);
  Settle();
  EXPECT_TRUE(pProxy->ColumnFilters.isEmpty());
  EXPECT_EQ(_NUM_ROOTS, ShownRoots().size());

  // The cells keep the header's visible widths and order after a resize, a section move and a
  // horizontal scroll.
  QHeaderView* pHeader = pView->header();
  auto* pTable = qobject_cast<CTableHeader*>(pHeader);
  ASSERT_NE(nullptr, pTable);
  pHeader->resizeSection(SYMCOL_NAME, 230);
  pHeader->moveSection(pHeader->visualIndex(SYMCOL_SIZE), 1);
  pHeader->resizeSection(SYMCOL_TYPE, 700);
  Settle();
  pView->horizontalScrollBar()->setValue(150);
  Settle();
  const int Visible = pHeader->count() - pHeader->hiddenSectionCount();
  ASSERT_EQ(Visible, pFilter->columnCount());
  for (int i = 0; i + 1 < Visible; ++i) { // the last section stretches
    const int Logical = pTable->GetLogicalIndexOfVisible(i);
    EXPECT_EQ(pHeader->sectionSize(Logical), pFilter->columnWidth(i)) << i;
    EXPECT_EQ(pHeader->sectionSize(Logical), pTotals->columnWidth(i)) << i;
  }
  EXPECT_EQ(StrConv::I64ToStr((I64)Sizes, true), Cell(pTotals, 1));
  EXPECT_EQ(150,
            pBars->findChild<QScrollArea*>("scrollAreaFilterBar")->horizontalScrollBar()->value());
}

// Key "2" on a row runs Edit.DisplayFormat with the row's expression through the command's
// body; the value cell then reads as gdb's print/x at the same line.
TEST_F(WatchBars, FormatKeyRunsTheCommandAndTheCellEqualsGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  CTreeView* pView = pWindow->GetTreeView();
  const char* const aExpr[] = {"v_int", "v_char", "v_ullong"};
  QStringList Commands;
  for (const char* sExpr : aExpr) {
    SCOPED_TRACE(sExpr);
    pView->setFocus();
    pView->setCurrentIndex(pWindow->MapToView(RowOf(sExpr)).siblingAtColumn(SYMCOL_VALUE));
    _Echo.clear();
    QTest::keyClick(pView, '2');
    ASSERT_EQ(0, LastResult);
    ASSERT_FALSE(_Echo.isEmpty());
    EXPECT_TRUE(_Echo.join("\n").contains("Edit.DisplayFormat")) << _Echo.join("|").toStdString();
    EXPECT_TRUE(_Echo.join("\n").contains(sExpr)) << _Echo.join("|").toStdString();
    EXPECT_TRUE(_Echo.join("\n").contains("DISPLAY_FORMAT_HEX")) << _Echo.join("|").toStdString();
    EXPECT_EQ(16, RowOf(sExpr).data(ROLE_DISPLAY_FORMAT).toInt());
    EXPECT_TRUE(pWindow->findChild<QAction*>("actionDisplayAsHex")->isChecked());
    Commands << QString("print/x %1").arg(sExpr);
  }
  UpdateAndWait();
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  for (int i = 0; i < Commands.size(); ++i) {
    SCOPED_TRACE(Commands[i].toStdString());
    const QString Shown = RowOf(aExpr[i]).siblingAtColumn(SYMCOL_VALUE).data().toString();
    const QString Gdb = ORACLE_PrintValue(Replies[i].Output).trimmed();
    ASSERT_TRUE(Gdb.startsWith("0x")) << Replies[i].Output.toStdString();
    EXPECT_TRUE(Shown.startsWith("0x", Qt::CaseInsensitive)) << Shown.toStdString();
    const QString Number = Shown.section(' ', 0, 0); // a character follows in parentheses
    EXPECT_EQ(Gdb.mid(2).toULongLong(nullptr, 16), Number.mid(2).toULongLong(nullptr, 16))
        << Shown.toStdString() << " vs " << Gdb.toStdString();
  }
}

// The command bodies' edge cases as one table, through the registry as scripts run them.
TEST_F(WatchBars, WindowCommandsAsOneTable) {
  CTreeView* pView = pWindow->GetTreeView();
  const QModelIndex Point = RowOf("v_point");
  // A path below a plain file: no directory can be made for it.
  QTemporaryDir Dir;
  QFile Plain(Dir.filePath("plain"));
  ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
  Plain.close();
  const QString Blocked = Dir.filePath("plain/watch.csv");
  struct CASE {
    const char* sCommand;
    QStringList Args;
    int Result;        // the command's result
    const char* sText; // a part of its result text when it fails
    int PointExpanded; // v_point expanded afterwards: 0, 1, -1 not looked at
    int PointFormat;   // role 43 of v_point afterwards, -1 not looked at
    int WindowFormat;  // the window's display format afterwards, -1 not looked at
  };
  const CASE aCase[] = {
      {"Window.ExpandAll", {"Watched Data 1"}, 0, "", 1, -1, -1},
      {"Window.CollapseAll", {"Watched Data 1"}, 0, "", 0, -1, -1},
      {"Window.ExpandAll", {"\"Watched Data 1\""}, 0, "", 1, -1, -1},
      {"Window.ExpandAll", {"Nowhere"}, -1, "Unknown window", 1, -1, -1},
      {"Window.CollapseAll", {"Nowhere"}, -1, "Unknown window", 1, -1, -1},
      {"Edit.DisplayFormat", {"v_point", "DISPLAY_FORMAT_BINARY"}, 0, "", -1, 2, -1},
      {"Edit.DisplayFormat", {"v_point", "10"}, 0, "", -1, 10, -1},
      {"Edit.DisplayFormat", {"v_point", "3"}, -1, "Invalid parameter", -1, 10, -1},
      {"Edit.DisplayFormat", {"v_point", "hexa decimal"}, -1, "\"hexa decimal\"", -1, 10, -1},
      // The whole window: its items' own formats give way to the window's.
      {"Edit.DisplayFormat", {"Watched Data 1", "DISPLAY_FORMAT_HEX"}, 0, "", -1, 16, 16},
      {"Edit.DisplayFormat", {"v_point", "DISPLAY_FORMAT_CHAR"}, 0, "", -1, 8, 16},
      {"Edit.DisplayFormat", {"v_nothing", "DISPLAY_FORMAT_DEC"}, -1, "Unknown symbol", -1, 8, 16},
      {"Window.SetDisplayFormat", {"Watched Data 1", "Decimal"}, 0, "", -1, 10, 10},
      {"Window.SetDisplayFormat", {"Watched Data 1", "3"}, -1, "Invalid parameter", -1, 10, 10},
      {"Window.SetDisplayFormat", {"Nowhere", "2"}, -1, "Unknown window", -1, 10, 10},
      {"Window.Export", {"Nowhere", "x.csv"}, -1, "Unknown window", -1, -1, -1},
      {"Window.Export", {"Watched Data 1", Blocked}, -1, "Failed to export", -1, -1, -1},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(QString("%1(%2)").arg(Case.sCommand, Case.Args.join(",")).toStdString());
    const int Id = ACTION_FindByCommandName(Case.sCommand);
    ASSERT_GE(Id, 0);
    LastResult = 0;
    _Echo.clear();
    ACTION_TriggerWithArgs(Id, Case.Args);
    EXPECT_EQ(Case.Result, LastResult);
    if (Case.Result < 0) { // the console shows the error
      EXPECT_TRUE(_Echo.join("\n").contains(Case.sText)) << _Echo.join("|").toStdString();
    }
    if (Case.PointExpanded >= 0) {
      EXPECT_EQ(Case.PointExpanded == 1, pView->isExpanded(pWindow->MapToView(Point)));
    }
    if (Case.PointFormat >= 0) {
      EXPECT_EQ(Case.PointFormat, Point.data(ROLE_DISPLAY_FORMAT).toInt());
    }
    if (Case.WindowFormat >= 0) {
      EXPECT_EQ(Case.WindowFormat, (int)pWindow->GetDisplayFormat());
    }
  }
  // Window.Export writes to the path named, its references expanded.
  qputenv("TAVIO_EXPORT_TEST_DIR", Dir.path().toUtf8());
  ACTION_TriggerWithArgs(ACTION_FindByCommandName("Window.Export"),
                         {"Watched Data 1", "$(TAVIO_EXPORT_TEST_DIR)/watch.csv"});
  EXPECT_EQ(0, LastResult);
  EXPECT_TRUE(QFile::exists(Dir.filePath("watch.csv")));
  qunsetenv("TAVIO_EXPORT_TEST_DIR");

  // With 20 top-level rows Expand All does nothing, also through the command.
  pWindow->CollapseAll();
  for (int i = 0; pWindow->GetWatchModel()->Expressions.size() < 20; ++i)
    pWindow->AddItem(QString("v_names[%1]").arg(i % 3));
  UpdateAndWait();
  ACTION_TriggerWithArgs(ACTION_FindByCommandName("Window.ExpandAll"), {"Watched Data 1"});
  EXPECT_EQ(0, LastResult);
  EXPECT_FALSE(pView->isExpanded(pWindow->MapToView(Point)));

  // Window.Clear empties the window the user fills.
  ACTION_TriggerWithArgs(ACTION_FindByCommandName("Window.Clear"), {"Watched Data 1"});
  EXPECT_EQ(0, LastResult);
  EXPECT_TRUE(pWindow->GetWatchModel()->Expressions.isEmpty());
}

// A window that keeps the refresh rate the commands give it as a whole.
class CRatedWindow : public CWindow {
public:
  CRatedWindow() { SetName("Rated"); }
  void SetRefreshRate(int FreqHz) override { Rate = FreqHz; }
  int Rate = -1; // the last rate given; -1 none
};

// Edit.RefreshRate and Edit.MemZone through the registry as the console runs them: the item of
// the active watch window first, then (rates only) a window as a whole; the echo shows the call
// or the error with its detail.
TEST_F(WatchBars, RefreshRateAndMemZoneCommandsAsOneTable) {
  CRatedWindow Rated;
  g_pActiveWatch = pWindow;
  g_WatchHost = Host;
  g_WatchHost.Windows.append(&Rated);
  const QModelIndex Int = RowOf("v_int");
  const QModelIndex Point = RowOf("v_point");
  pWindow->GetTreeView()->expand(pWindow->MapToView(Point));
  const QModelIndex PointX = pWindow->GetWatchModel()->index(0, 0, Point);
  pWindow->SetRefreshRate(PointX, 5); // a descendant's own rate goes with its root's
  struct CASE {
    const char* sCommand;
    QStringList Args;
    int Result;        // the command's result
    const char* sText; // a part of the echo: the call, or the error and its detail
    int IntRate;       // role 46 of v_int afterwards
    int WindowRate;    // the rate the window "Rated" was given, -1 none yet
  };
  const CASE aCase[] = {
      {"Edit.RefreshRate", {"v_int", "5"}, 0, "Edit.RefreshRate", 5, -1},
      {"Edit.RefreshRate", {"v_int", "Off"}, 0, "Edit.RefreshRate", 0, -1},
      {"Edit.RefreshRate", {"v_int", "2 Hz"}, 0, "Edit.RefreshRate", 2, -1},
      {"Edit.RefreshRate", {"v_int", "OFF"}, 0, "Edit.RefreshRate", 0, -1},
      {"Edit.RefreshRate", {"v_int", "1"}, 0, "Edit.RefreshRate", 1, -1},
      {"Edit.RefreshRate", {"v_int", "off"}, 0, "Edit.RefreshRate", 0, -1},
      {"Edit.RefreshRate", {"v_int", "3 Hz"}, 0, "Edit.RefreshRate", 2, -1},
      {"Edit.RefreshRate", {"v_int", "fast"}, -1, "Invalid parameter: fast", 2, -1},
      {"Edit.RefreshRate", {"v_int"}, -1, "Wrong parameter count", 2, -1},
      {"Edit.RefreshRate", {"V_INT", "5"}, -1, "Invalid parameter: V_INT", 2, -1},
      {"Edit.RefreshRate", {"Rated", "2"}, 0, "Edit.RefreshRate", 2, 2},
      {"Edit.RefreshRate", {"Rated", "off"}, 0, "Edit.RefreshRate", 2, 0},
      {"Edit.RefreshRate", {"v_nothing", "1"}, -1, "Invalid parameter: v_nothing", 2, 0},
      {"Edit.RefreshRate", {"v_point", "1"}, 0, "Edit.RefreshRate", 2, 0},
      {"Edit.MemZone", {"v_int", "Direct"}, 0, "Edit.MemZone", 2, 0},
      {"Edit.MemZone", {"v_nothing", "Direct"}, -1, "Invalid parameter: v_nothing", 2, 0},
      {"Edit.MemZone", {"v_int"}, -1, "Wrong parameter count", 2, 0},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(QString("%1(%2)").arg(Case.sCommand, Case.Args.join(",")).toStdString());
    const int Id = ACTION_FindByCommandName(Case.sCommand);
    ASSERT_GE(Id, 0);
    _Echo.clear();
    ACTION_TriggerWithArgs(Id, Case.Args);
    EXPECT_EQ(Case.Result, ACTION_GetResultValue(Id));
    EXPECT_TRUE(_Echo.join("\n").contains(Case.sText)) << _Echo.join("|").toStdString();
    EXPECT_FALSE(_Echo.join("\n").contains("Command not available"));
    EXPECT_EQ(Case.IntRate, Int.data(ROLE_REFRESH_RATE).toInt());
    EXPECT_EQ(Case.WindowRate, Rated.Rate);
  }
  // A root's rate replaces its descendants' own.
  EXPECT_EQ(1, Point.data(ROLE_REFRESH_RATE).toInt());
  EXPECT_EQ(1, PointX.data(ROLE_REFRESH_RATE).toInt());
  // The zone is stored as given in the item's role, and goes with the item's lines.
  EXPECT_EQ("Direct", Int.data(ROLE_MEMORY_ZONE).toString().toStdString());
  EXPECT_TRUE(pWindow->GetUserConfigLines().join("\n").contains("Direct"))
      << pWindow->GetUserConfigLines().join("|").toStdString();
  g_pActiveWatch = nullptr;
  g_WatchHost = WINDOWCMD_HOST{nullptr, {}, nullptr};
}

// The export read back with Python's csv module: the "Level" field, the visible columns in
// display order, the bar rows, levels of nested rows, every cell as the window gives it, a
// char array holding quotes and commas kept in one field, no entry row.
TEST_F(WatchBars, CsvExportReadsBackAsTheWindowShowsIt) {
  CTreeView* pView = pWindow->GetTreeView();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  // The char array the pointer shows gets quotes and commas.
  const QModelIndex Text = RowOf("v_pnames[0]");
  CSymbol* pText = pModel->SymbolOf(Text);
  ASSERT_NE(nullptr, pText);
  bool Ok = false;
  const U64 TextAddr = pText->GetValueU64(&Ok, true);
  ASSERT_TRUE(Ok);
  const QByteArray Written("a,\"b\"\0", 6); // fills v_names[0]
  CDeviceDataManager::GetInstance()->WriteMemAsync(
      TextAddr, (U32)Written.size(), (const U8*)Written.constData(), 0, -1,
      CDevice::GetInstance()->GetDeferredMemAccFlagsAt(TextAddr), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _TargetBytes(TextAddr, 6) == Written; }, 5000))
      << _TargetBytes(TextAddr, 6).toHex().toStdString();
  // The data cache still holds the bytes it read before the write; drop it as a stop does.
  MEMCACHE_API.InvalidateAll();
  pWindow->GetSymbolsModel()->InvalidateValues(); // read what the write left
  UpdateAndWait();
  const QString TextShown = Text.siblingAtColumn(SYMCOL_VALUE).data().toString();
  ASSERT_TRUE(TextShown.contains("a,") && TextShown.count('"') >= 3) << TextShown.toStdString();
  // The written comma and double quote as characters: values holding quotes and commas.
  const QStringList Chars = {"v_names[0][1]", "v_names[0][2]"};
  for (const QString& Expr : Chars) {
    pWindow->AddItem(Expr);
    ACTION_TriggerWithArgs(ACTION_FindByCommandName("Edit.DisplayFormat"),
                           {Expr, "DISPLAY_FORMAT_CHAR"});
    EXPECT_EQ(0, LastResult);
  }
  UpdateAndWait();
  for (const QString& Expr : Chars) {
    const QString Shown =
        RowOf(Expr).siblingAtColumn(SYMCOL_VALUE).data(ROLE_EXPORT_TEXT).toString();
    EXPECT_TRUE(Shown.contains(Expr.endsWith("[1]") ? "','" : "'\"'")) << Shown.toStdString();
  }
  // Nested rows at levels 1 and 2, a moved and a hidden column, both bars.
  const QModelIndex Matrix = RowOf("v_matrix");
  pView->expand(pWindow->MapToView(Matrix));
  pView->expand(pWindow->MapToView(pModel->index(0, 0, Matrix)));
  UpdateAndWait();
  QHeaderView* pHeader = pView->header();
  pHeader->moveSection(pHeader->visualIndex(SYMCOL_SIZE), 1);
  pWindow->SetColumnVisible(SYMCOL_ACCESS, false, false);
  pWindow->ShowFilterBar(true);
  pWindow->ShowValueBar(true);
  pWindow->GetProxy()->SetColumnFilter(SYMCOL_NAME, "v_");
  pWindow->GetProxy()->InvalidateFilter();
  pBars->UpdateFilterBar();
  Settle();

  QTemporaryDir Dir;
  const QString Path = Dir.filePath("watch.csv");
  QSignalSpy Exported(pWindow, &CWindow::FileExported);
  QString Error;
  ASSERT_TRUE(pWindow->Export(Path, Error));
  EXPECT_EQ(1, Exported.count());
  QString Why;
  const QList<QStringList> Rows = TEST_ReadCsv(Path, &Why);
  ASSERT_FALSE(Rows.isEmpty()) << Why.toStdString();

  // The columns in display order.
  QList<int> Columns;
  for (int v = 0; v < pHeader->count(); ++v) {
    if (!pHeader->isSectionHidden(pHeader->logicalIndex(v))) Columns << pHeader->logicalIndex(v);
  }
  ASSERT_EQ(SYMCOL_SIZE, Columns[1]);
  ASSERT_FALSE(Columns.contains(SYMCOL_ACCESS));
  QStringList Head = {"Level"};
  QStringList Filters = {"0"}, Totals = {"0"};
  for (int i = 0; i < Columns.size(); ++i) {
    const QVariant Export = pModel->headerData(Columns[i], Qt::Horizontal, ROLE_EXPORT_TEXT);
    Head << (Export.isValid()
                 ? Export.toString()
                 : pModel->headerData(Columns[i], Qt::Horizontal, Qt::DisplayRole).toString())
                .trimmed();
    Filters << StrConv::RemoveNonAscii(pBars->GetFilterText(i));
    Totals << StrConv::RemoveNonAscii(pBars->GetTotalValueText(i));
  }
  ASSERT_GE(Rows.size(), 3);
  EXPECT_EQ(Head, Rows[0]);
  EXPECT_EQ(Filters, Rows[1]);
  EXPECT_EQ("v_", Rows[1][1 + Columns.indexOf(SYMCOL_NAME)]);
  EXPECT_EQ(Totals, Rows[2]);
  EXPECT_TRUE(Rows[2][1].startsWith("Total: ")) << Rows[2][1].toStdString();

  // One line per row the view reaches, the entry row left out, each cell as the window has it.
  QList<QStringList> Expected;
  for (QModelIndex Row = pView->model()->index(0, 0); Row.isValid(); Row = pView->indexBelow(Row)) {
    const QModelIndex Item = pWindow->MapToModel(Row);
    if (Item.data(ROLE_ENTRY_ROW).toBool()) continue;
    int Level = 0;
    for (QModelIndex Up = Item.parent(); Up.isValid(); Up = Up.parent())
      ++Level;
    QStringList Line = {QString::number(Level).rightJustified(Level + 1, ' ')};
    for (int Column : Columns) {
      const QModelIndex Cell = Item.siblingAtColumn(Column);
      const QVariant Export = Cell.data(ROLE_EXPORT_TEXT);
      QString Shown = Export.isValid() ? Export.toString() : Cell.data().toString();
      Line << Shown.replace(QChar(0x2008), ' ');
    }
    Expected << Line;
  }
  ASSERT_EQ(Expected.size(), Rows.size() - 3);
  for (int i = 0; i < Expected.size(); ++i)
    EXPECT_EQ(Expected[i], Rows[3 + i]) << i;
  QStringList Levels;
  for (int i = 3; i < Rows.size(); ++i)
    Levels << Rows[i][0];
  EXPECT_TRUE(Levels.contains(" 1"));
  EXPECT_TRUE(Levels.contains("  2"));
  EXPECT_FALSE(Levels.contains("0") && Rows.size() - 3 > _NUM_ROOTS + 20); // sanity bound
  // The rows whose texts hold quotes and commas, each in its fields, the texts intact.
  int Found = 0;
  for (int i = 3; i < Rows.size(); ++i) {
    const QString Name = Rows[i][1 + Columns.indexOf(SYMCOL_NAME)];
    if (!Chars.contains(Name) && Name != "v_pnames[0]") continue;
    Found++;
    EXPECT_EQ(Columns.size() + 1, Rows[i].size()) << Rows[i].join("|").toStdString();
    const QModelIndex Value = RowOf(Name).siblingAtColumn(SYMCOL_VALUE);
    EXPECT_EQ(Value.data(ROLE_EXPORT_TEXT).toString(), Rows[i][1 + Columns.indexOf(SYMCOL_VALUE)]);
  }
  EXPECT_EQ(3, Found);
}

// The window with both bars on a real X server: the picture is kept; the filter cells, the
// "Total" cell on its light grey and the rows are read back.
TEST_F(WatchBars, ScreenshotShowsBothBars) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under Xvfb";
  TEST_PinLook();
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  Main.resizeDocks({pDock}, {620}, Qt::Horizontal); // every visible column in the picture
  pWindow->ShowFilterBar(true);
  pWindow->ShowValueBar(true);
  pWindow->GetProxy()->SetColumnFilter(SYMCOL_NAME, "v_");
  pWindow->GetProxy()->SetColumnFilter(SYMCOL_SIZE, "<=8");
  pWindow->GetProxy()->InvalidateFilter();
  pBars->UpdateFilterBar();
  Settle();
  UpdateAndWait();
  Settle();
  const QImage Shot = Main.grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Shot, "watch_window_bars").isEmpty());

  QTableWidget* pFilter = pBars->GetFilterBar();
  QTableWidget* pTotals = pBars->GetTotalValueBar();
  ASSERT_TRUE(pFilter->isVisible());
  ASSERT_TRUE(pTotals->isVisible());
  EXPECT_EQ("v_", Cell(pFilter, VisualOf(SYMCOL_NAME)));
  EXPECT_EQ(QString(QChar(0x2264)) + "8", Cell(pFilter, VisualOf(SYMCOL_SIZE)));
  EXPECT_EQ("*", Cell(pFilter, VisualOf(SYMCOL_VALUE)));
  EXPECT_EQ("Total: 5", Cell(pTotals, VisualOf(SYMCOL_NAME)));
  U64 Sizes = 0;
  for (const char* sRoot : {"v_int", "v_char", "v_point", "v_ullong", "v_pnames[0]"})
    Sizes += pWindow->GetSymbolsModel()->SymbolOf(RowOf(sRoot))->ByteSize;
  EXPECT_EQ(QString::number(Sizes), Cell(pTotals, VisualOf(SYMCOL_SIZE)));
  const QRect TotalCell = pTotals->visualItemRect(pTotals->item(0, 0));
  const QPoint Blank = pTotals->viewport()->mapTo(&Main, TotalCell.topRight() + QPoint(-3, 3));
  EXPECT_EQ(QColor(0xFFF5F5F5u), Shot.pixelColor(Blank));
  const int HeaderBottom = pWindow->GetTreeView()
                               ->header()
                               ->mapTo(&Main, QPoint(0, pWindow->GetTreeView()->header()->height()))
                               .y();
  EXPECT_LE(HeaderBottom, pFilter->mapTo(&Main, QPoint(0, 0)).y());
  EXPECT_LE(pTotals->mapTo(&Main, QPoint(0, pTotals->height())).y(),
            pWindow->GetTreeView()->viewport()->mapTo(&Main, QPoint(0, 0)).y());
  QStringList Names;
  for (const QModelIndex& Row : GetVisibleRowIndexes(pWindow->GetTreeView(), 0)) {
    EXPECT_EQ(pWindow->MapToModel(Row).data().toString(), Row.data().toString());
    Names << Row.data().toString();
  }
  EXPECT_EQ(QStringList({"v_int", "v_char", "v_point", "v_ullong", "v_pnames[0]", ""}), Names);
}

} // namespace
