// The filter bar and the total-value bar of a docked model-view window, driven through keys on
// the real widgets with the model under the fatal model tester; the totals as one table; the
// column filter dialog on the real dialog through the prompt answerer, and its bound parsing.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cfloat>
#include <functional>
#include <memory>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/framework/CFilterHeaderDialog.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CTreeView.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/testtreemodel.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"

namespace {

bool _NoStep() {
  return false;
}

// A docked model-view window over a three-column tree (name, hexadecimal value, decimal size)
// with both bars enabled, or none.
struct BARS {
  QMainWindow Main;
  CDockWindow* pDock;
  CModelViewWindow* pWindow;
  CTreeView* pView;
  CFilterHeaderView* pBars;
  CTestTreeModel Model;
  std::unique_ptr<QAbstractItemModelTester> pTester;

  explicit BARS(int Rows, bool WithBars = true) {
    Model.SetColumns({"Name", "Value", "Size"},
                     {COL_TEXT, COL_VALUE | COL_NUMERIC | COL_HEX, COL_NUMERIC | COL_DEC});
    pTester = std::make_unique<QAbstractItemModelTester>(
        &Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < Rows; ++i) {
      const QModelIndex Row =
          Model.Append(QModelIndex(), QString("item%1").arg(i), QString::number(i * 16, 16));
      Model.SetText(Row, 2, QString::number(i));
      Model.SetRole(Row, 2, ROLE_SUM_VALUE, i);
    }
    pDock = new CDockWindow(&Main);
    pDock->setObjectName("Bars");
    pDock->setWindowTitle("Bars");
    pWindow = new CModelViewWindow(pDock, "Bars");
    pDock->setWidget(pWindow);
    pView = new CTreeView(pWindow);
    pWindow->SetTreeView(pView, true);
    pWindow->SetDataModel(&Model, nullptr);
    pBars = pWindow->GetFilterHeader();
    Main.setCentralWidget(new QWidget(&Main));
    Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
    Main.resize(700, 400);
    Main.show();
    Main.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Main));
    pWindow->ShowFilterBar(WithBars);
    pWindow->ShowValueBar(WithBars);
    Settle();
  }
  ~BARS() {
    pWindow->SetDataModel(nullptr, nullptr);
    delete pDock;
  }
  // Lets the bars' timer work off everything pending.
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pBars->GetTimer()->isActive(); }, 5000));
    QCoreApplication::processEvents();
  }
  QTableWidget* Filter() { return pBars->GetFilterBar(); }
  QTableWidget* Totals() { return pBars->GetTotalValueBar(); }
  CSortFilter* Proxy() { return pWindow->GetProxy(); }
  QString Cell(QTableWidget* pBar, int Column) {
    QTableWidgetItem* pItem = pBar->item(0, Column);
    return pItem != nullptr ? pItem->text() : QString("<none>");
  }
  // The open editor of the filter bar.
  QLineEdit* Editor() {
    auto* pDelegate = qobject_cast<CItemDelegate*>(Filter()->itemDelegateForRow(0));
    return pDelegate != nullptr ? qobject_cast<QLineEdit*>(pDelegate->GetEditor()) : nullptr;
  }
};

class FilterHeaderView : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_test");
    pHold = std::make_unique<CDeviceHold>();
    WINDOWTEST_SetDevice(true, true, 0x1000, 0);
    MODELVIEW_SetStepQueuedFunc(&_NoStep);
    SYSVAR_SetInt(PREF_FILTER_BARS_DISABLED, 0);
    SYSVAR_SetInt(PREF_TOTAL_VALUE_BARS_DISABLED, 0);
  }
  void TearDown() override {
    MODELVIEW_SetStepQueuedFunc(nullptr);
    WINDOWTEST_SetDevice(false, false, ~0ULL, 3);
    pHold.reset();
  }
  std::unique_ptr<CDeviceHold> pHold;
};

TEST_F(FilterHeaderView, FormHoldsHeaderBarsViewAndScrollBarInTheirFrames) {
  BARS b(3);
  const char* aFrame[] = {"frameTableHeader", "frameFilterBar", "frameTableView",
                          "frameVerticalScrollBar"};
  for (const char* sName : aFrame)
    EXPECT_NE(nullptr, b.pBars->findChild<QFrame*>(sName)) << sName;
  EXPECT_EQ(b.pBars->findChild<QFrame*>("frameTableHeader"), b.pView->header()->parentWidget());
  EXPECT_EQ(b.pBars->findChild<QFrame*>("frameTableView"), b.pView->parentWidget());
  EXPECT_EQ(b.pBars->findChild<QFrame*>("frameVerticalScrollBar"),
            b.pView->verticalScrollBar()->parentWidget());
  EXPECT_EQ(0, b.pView->verticalScrollBar()->sizeHint().width());
  EXPECT_TRUE(b.Filter()->isVisible());
  EXPECT_TRUE(b.Totals()->isVisible());
  EXPECT_EQ(3, b.Filter()->columnCount());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ("*", b.Cell(b.Filter(), i)) << i;
  EXPECT_EQ(b.pBars->GetBarsHeight(), b.pBars->findChild<QFrame*>("frameFilterBar")->height());
  EXPECT_EQ(QColor(0xFFF5F5F5u), b.Totals()->item(0, 1)->background().color());
}

// A view that shows no bar has none made; every way to a bar makes both, at once up to date
// with the header's columns, widths, order and scroll position, the filters and the totals,
// and with the heights of bars made with the view.
TEST_F(FilterHeaderView, BarsAreMadeWhenFirstNeededAndComeUpToDate) {
  BARS Ref(4);
  const struct {
    const char* sWhat;
    std::function<void(BARS&)> pfDo;
    bool FilterShown; // the filter bar is shown afterwards
    bool TotalShown;  // the total-value bar too
  } aCase[] = {
      {"filter bar switched on", [](BARS& b) { b.pWindow->ShowFilterBar(true); }, true, false},
      {"total-value bar switched on", [](BARS& b) { b.pWindow->ShowValueBar(true); }, false, true},
      {"both switched on",
       [](BARS& b) { b.pWindow->ShowFilterBar(true), b.pWindow->ShowValueBar(true); }, true, true},
      {"a total read (the export)", [](BARS& b) { b.pBars->GetTotalValueText(2); }, false, false},
      {"the filter bar asked for", [](BARS& b) { b.pBars->GetFilterBar(); }, false, false},
      {"a filter cell edited", [](BARS& b) { b.pBars->EditFilterCell(1); }, false, false},
  };
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    BARS b(4, false);
    b.Proxy()->SetColumnFilter(2, "<=2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.Proxy()->IsInvalidatePending(); }, 5000));
    ASSERT_EQ(3, b.Proxy()->rowCount());
    b.pView->header()->resizeSection(0, 150);
    b.pView->header()->moveSection(2, 0);
    b.pView->header()->resizeSection(1, 900);
    b.Settle();
    b.pView->horizontalScrollBar()->setValue(60);
    b.Settle();
    EXPECT_EQ(nullptr, b.pBars->findChild<QTableWidget*>("filterBarWidget"));
    EXPECT_EQ(nullptr, b.pBars->findChild<QScrollArea*>("scrollAreaFilterBar"));
    EXPECT_EQ(0, b.pBars->GetBarsHeight());
    Case.pfDo(b);
    b.Settle();
    ASSERT_NE(nullptr, b.pBars->findChild<QTableWidget*>("filterBarWidget"));
    EXPECT_EQ(Case.FilterShown, b.Filter()->isVisible());
    EXPECT_EQ(Case.TotalShown, b.Totals()->isVisible());
    EXPECT_EQ(Ref.Filter()->rowHeight(0), b.Filter()->rowHeight(0));
    EXPECT_EQ(Ref.Totals()->rowHeight(0), b.Totals()->rowHeight(0));
    ASSERT_EQ(3, b.Filter()->columnCount());
    ASSERT_EQ(3, b.Totals()->columnCount());
    auto* pTable = qobject_cast<CTableHeader*>(b.pView->header());
    ASSERT_NE(nullptr, pTable);
    for (int i = 0; i < 2; ++i) { // the last section stretches
      const int Size = b.pView->header()->sectionSize(pTable->GetLogicalIndexOfVisible(i));
      EXPECT_EQ(Size, b.Filter()->columnWidth(i)) << i;
      EXPECT_EQ(Size, b.Totals()->columnWidth(i)) << i;
    }
    // Showing the filter bar starts it without filters, as it always has.
    const bool Cleared = Case.FilterShown;
    EXPECT_EQ(Cleared ? QString("*") : QString(QChar(0x2264)) + "2", b.Cell(b.Filter(), 0));
    EXPECT_EQ("*", b.Cell(b.Filter(), 1));
    // The sizes 0 to 3, or 0 to 2 through the filter.
    EXPECT_EQ(Cleared ? "Total: 6" : "Total: 3", b.pBars->GetTotalValueText(0));
    EXPECT_EQ("", b.pBars->GetTotalValueText(1));
    if (Case.FilterShown || Case.TotalShown) {
      EXPECT_EQ(
          b.pView->horizontalScrollBar()->value(),
          b.pBars->findChild<QScrollArea*>("scrollAreaFilterBar")->horizontalScrollBar()->value());
      EXPECT_EQ(b.pBars->GetBarsHeight(), b.pBars->findChild<QFrame*>("frameFilterBar")->height());
    }
  }
}

// Tab from the tree reaches the filter cell of a bar made after the view, and the bars come
// before the view in the focus chain, as in a form made with its bars.
TEST_F(FilterHeaderView, TabReachesABarMadeLater) {
  BARS b(3, false);
  b.pWindow->ShowFilterBar(true);
  b.Settle();
  b.pView->setFocus();
  b.pView->setCurrentIndex(b.Proxy()->index(1, 1));
  QTest::keyClick(b.pView, Qt::Key_Tab);
  EXPECT_EQ(1, b.Filter()->currentColumn());
  ASSERT_NE(nullptr, b.Editor());
  // The next widget in the focus chain that is not inside w.
  auto NextOutside = [](QWidget* w) {
    QWidget* pNext = w->nextInFocusChain();
    while (pNext != nullptr && pNext != w && w->isAncestorOf(pNext))
      pNext = pNext->nextInFocusChain();
    return pNext;
  };
  EXPECT_EQ(b.Totals(), NextOutside(b.Filter()));
  EXPECT_EQ(b.pView, NextOutside(b.Totals()));
}

TEST_F(FilterHeaderView, KeysMoveBetweenTreeAndFilterCell) {
  BARS b(5);
  b.pView->setFocus();
  b.pView->setCurrentIndex(b.Proxy()->index(2, 2));
  QTest::keyClick(b.pView, Qt::Key_Tab);
  EXPECT_EQ(2, b.Filter()->currentColumn());
  ASSERT_NE(nullptr, b.Editor());
  EXPECT_TRUE(b.Editor()->isVisible());

  // Down in the bar: back to the tree, row 0 of that column current.
  QTest::keyClick(b.Filter(), Qt::Key_Down);
  EXPECT_TRUE(b.pView->hasFocus() || QApplication::focusWidget() == b.pView->viewport() ||
              QApplication::focusWidget() == b.pView);
  EXPECT_EQ(b.Proxy()->index(0, 2), b.pView->currentIndex());

  // Up on row 0 at top level: into the filter cell again.
  QTest::keyClick(b.pView, Qt::Key_Up);
  EXPECT_EQ(2, b.Filter()->currentColumn());
}

TEST_F(FilterHeaderView, TypedOperatorsShowAsOneCharacterAndRowsNarrowLater) {
  BARS b(20);
  b.pView->setCurrentIndex(b.Proxy()->index(0, 2));
  QTest::keyClick(b.pView, Qt::Key_Tab);
  ASSERT_NE(nullptr, b.Editor());
  b.Editor()->selectAll();
  QTest::keyClicks(b.Editor(), "<=3");
  EXPECT_EQ("<=3", b.Proxy()->GetColumnFilterText(2));
  EXPECT_EQ(20, b.Proxy()->rowCount()); // the proxy waits before it filters
  QTest::keyClick(b.Editor(), Qt::Key_Return);
  b.Settle();
  EXPECT_EQ(QString(QChar(0x2264)) + "3", b.Cell(b.Filter(), 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.Proxy()->rowCount() == 4; }, 3000));
  b.Settle();
  EXPECT_EQ("6", b.Cell(b.Totals(), 2)); // 0 + 1 + 2 + 3 over the rows that pass

  // An emptied cell shows "*" again and filters nothing.
  b.pBars->EditFilterCell(2);
  ASSERT_NE(nullptr, b.Editor());
  b.Editor()->selectAll();
  QTest::keyClick(b.Editor(), Qt::Key_Delete);
  QTest::keyClick(b.Editor(), Qt::Key_Return);
  b.Settle();
  EXPECT_EQ("*", b.Cell(b.Filter(), 2));
  EXPECT_EQ("*", b.Proxy()->GetColumnFilterText(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.Proxy()->rowCount() == 20; }, 3000));
}

TEST_F(FilterHeaderView, HidingAndShowingTheBarLeavesNoFilter) {
  BARS b(6);
  b.Proxy()->SetColumnFilter(0, "item1");
  b.Proxy()->InvalidateFilter();
  ASSERT_EQ(1, b.Proxy()->rowCount());
  b.pWindow->ShowFilterBar(false);
  b.Settle();
  EXPECT_FALSE(b.Filter()->isVisible());
  b.pWindow->ShowFilterBar(true);
  b.Settle();
  EXPECT_TRUE(b.Filter()->isVisible());
  EXPECT_TRUE(b.Proxy()->ColumnFilters.isEmpty());
  EXPECT_EQ(6, b.Proxy()->rowCount());
  EXPECT_EQ("*", b.Cell(b.Filter(), 0));
}

TEST_F(FilterHeaderView, BarCellsKeepTheHeadersWidthsOrderAndScrollPosition) {
  BARS b(3);
  QHeaderView* pHeader = b.pView->header();
  auto Check = [&](const char* sWhat) {
    SCOPED_TRACE(sWhat);
    b.Settle();
    auto* pTable = qobject_cast<CTableHeader*>(pHeader);
    ASSERT_NE(nullptr, pTable);
    const int Visible = pHeader->count() - pHeader->hiddenSectionCount();
    ASSERT_EQ(Visible, b.Filter()->columnCount());
    ASSERT_EQ(Visible, b.Totals()->columnCount());
    for (int i = 0; i < Visible; ++i) {
      const int Logical = pTable->GetLogicalIndexOfVisible(i);
      if (i + 1 < Visible) { // the last section stretches in both
        EXPECT_EQ(pHeader->sectionSize(Logical), b.Filter()->columnWidth(i)) << i;
        EXPECT_EQ(pHeader->sectionSize(Logical), b.Totals()->columnWidth(i)) << i;
      }
      EXPECT_EQ(b.pBars->GetFilterText(i), b.Proxy()->GetColumnFilterText(Logical));
    }
    EXPECT_EQ(
        b.pView->horizontalScrollBar()->value(),
        b.pBars->findChild<QScrollArea*>("scrollAreaFilterBar")->horizontalScrollBar()->value());
  };
  b.Proxy()->SetColumnFilter(2, "<=1");
  b.pBars->UpdateFilterBar();
  Check("start");
  pHeader->resizeSection(0, 180);
  Check("resize");
  pHeader->moveSection(2, 0);
  Check("section move");
  EXPECT_EQ(QString(QChar(0x2264)) + "1", b.Cell(b.Filter(), 0));
  pHeader->resizeSection(1, 900);
  b.Settle();
  b.pView->horizontalScrollBar()->setValue(120);
  Check("horizontal scroll");
  b.pWindow->SetColumnVisible(1, false, false);
  Check("column hidden");
  EXPECT_EQ(2, b.Filter()->columnCount());
}

// A right click on a bar cell shows no menu unless the cell's editor is open, and then the
// editor's own with the bar's entries first; the wheel over the filter bar scrolls the rows.
TEST_F(FilterHeaderView, BarMenusOnlyOverAnEditorAndTheWheelScrollsTheRows) {
  BARS b(60);
  QStringList Entries; // of the menu that opened, if any
  bool Opened = false;
  QTimer Watch;
  Watch.setInterval(5);
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    Opened = true;
    for (QAction* pAction : pMenu->actions())
      Entries << (pAction->isSeparator() ? QString("-") : pAction->text());
    pMenu->close();
  });
  Watch.start();
  auto RightClick = [&](QTableWidget* pBar) {
    Opened = false;
    Entries.clear();
    const QPoint At = pBar->visualItemRect(pBar->item(0, 0)).center();
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, pBar->viewport()->mapToGlobal(At));
    QCoreApplication::sendEvent(pBar->viewport(), &Event);
    QTest::qWait(30);
    return Event.isAccepted();
  };
  for (QTableWidget* pBar : {b.Filter(), b.Totals()}) {
    RightClick(pBar);
    EXPECT_FALSE(Opened) << Entries.join("|").toStdString();
  }
  b.pBars->EditFilterCell(0);
  ASSERT_NE(nullptr, b.Editor());
  EXPECT_TRUE(RightClick(b.Filter()));
  EXPECT_TRUE(Opened);
  ASSERT_GE(Entries.size(), 3);
  EXPECT_EQ(QStringList({"Clear &All Filters", "&Set Filter...", "-"}), Entries.mid(0, 3));

  QScrollBar* pRows = b.pView->verticalScrollBar();
  ASSERT_GT(pRows->maximum(), 0);
  const int Before = pRows->value();
  const QPoint At = b.Filter()->viewport()->rect().center();
  QWheelEvent Wheel(At, b.Filter()->viewport()->mapToGlobal(At), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(b.Filter()->viewport(), &Wheel);
  EXPECT_GT(pRows->value(), Before);
}

TEST_F(FilterHeaderView, TotalsAsOneTable) {
  struct CASE {
    const char* sWhat;
    QList<QVariant> aSum;   // role 56 of the top-level rows, in column 1 (invalid: none)
    bool Average;           // role 65 of row 0
    int EntryRow;           // row marked by role 62, -1 none
    int Incomplete;         // row marked by role 57, -1 none
    const char* sColumn1;   // total shown in bar column 1
    QList<QVariant> aFirst; // role 56 in column 0
    const char* sColumn0;   // total shown in bar column 0
  };
  const QVariant None;
  const CASE aCase[] = {
      {"no role 56", {None, None}, false, -1, -1, "", {}, "Total"},
      {"average without rows that count", {None, None}, true, -1, -1, "0", {}, "Total"},
      {"grouped", {1234000, 567}, false, -1, -1, "1234567", {}, "Total"},
      {"a fraction", {2, 0.5}, false, -1, -1, "2.5", {}, "Total"},
      {"average", {1, 2}, true, -1, -1, "1.5", {}, "Total"},
      {"the entry row never counts", {5, 100}, false, 1, -1, "5", {}, "Total"},
      {"first column with a total", {None, None}, false, -1, -1, "", {1, 2}, "Total: 3"},
      {"an incomplete row", {1, 2}, false, -1, 0, "3+", {1, 2}, "Total: 3+"},
      {"beyond 64 bits", {9.3e18, 9.3e18}, false, -1, -1, "1.86e+19", {}, "Total"},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    BARS b(0);
    for (int i = 0; i < Case.aSum.size(); ++i) {
      const QModelIndex Row = b.Model.Append(QModelIndex(), QString("r%1").arg(i), "0");
      if (Case.aSum[i].isValid()) b.Model.SetRole(Row, 1, ROLE_SUM_VALUE, Case.aSum[i]);
      if (i < Case.aFirst.size()) b.Model.SetRole(Row, 0, ROLE_SUM_VALUE, Case.aFirst[i]);
      if (i == 0 && Case.Average) b.Model.SetRole(Row, 1, ROLE_TOTAL_AVERAGE, true);
      if (i == Case.EntryRow) b.Model.SetRole(Row, 1, ROLE_ENTRY_ROW, true);
      if (i == Case.Incomplete) {
        b.Model.SetRole(Row, 0, ROLE_TOTAL_INCOMPLETE, true);
        b.Model.SetRole(Row, 1, ROLE_TOTAL_INCOMPLETE, true);
      }
    }
    b.Settle();
    b.pBars->UpdateTotalValueBar();
    const QString Expected = QString(Case.sColumn1);
    QString Shown = b.pBars->GetTotalValueText(1);
    if (Expected == "1234567") {
      EXPECT_EQ(StrConv::I64ToStr(1234567, true), Shown);
      EXPECT_NE("1234567", Shown); // grouped
    } else {
      EXPECT_EQ(Expected, Shown);
    }
    EXPECT_EQ(QString(Case.sColumn0), b.pBars->GetTotalValueText(0));
  }
}

//
// The column filter dialog
//

TEST(FilterHeaderDialogBounds, ParsingAsOneTable) {
  struct CASE {
    const char* sText;
    bool Minimum;
    int Flags;
    int Base;
    bool Ok;
    double Value;
  };
  const CASE aCase[] = {
      {"", true, COL_NUMERIC, 10, true, -DBL_MAX},
      {"", false, COL_NUMERIC, 10, true, DBL_MAX},
      {"100", false, COL_NUMERIC, 10, true, 100},
      {"-5", true, COL_NUMERIC, 10, true, -5},
      {"0x10", true, COL_NUMERIC, 10, true, 16},
      {"010", true, COL_NUMERIC, 10, true, 8},
      {"ff", true, COL_NUMERIC, 16, true, 255},
      {"ffffffffffffffff", false, COL_NUMERIC, 16, true, 18446744073709551615.0},
      {"1234567.89", true, COL_FLOAT, 10, true, 1234567.89},
      {"1e3", true, COL_FLOAT, 10, true, 1000},
      {"x", false, COL_NUMERIC, 10, false, 0},
      {"12a", false, COL_NUMERIC, 10, false, 0},
      {"fg", false, COL_NUMERIC, 16, false, 0},
      {"0x", true, COL_NUMERIC, 10, false, 0},
      {"99999999999999999999", true, COL_NUMERIC, 10, false, 0},
      {"1.5", true, COL_NUMERIC, 10, false, 0},
      {"nonsense", true, COL_FLOAT, 10, false, 0},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sText);
    double Value = 0;
    EXPECT_EQ(Case.Ok,
              FILTERDIALOG_ParseBound(Case.sText, Case.Minimum, Case.Flags, Case.Base, &Value));
    if (Case.Ok) {
      EXPECT_EQ(Case.Value, Value);
    }
  }
  // A floating bound reads back to the same value: OK on an unchanged dialog keeps it.
  for (double v : {1234567.89, 0.1, -3.25e-7, 1e300}) {
    double Back = 0;
    const QString Text = FILTERDIALOG_BoundText(v, COL_FLOAT, 10);
    ASSERT_TRUE(FILTERDIALOG_ParseBound(Text, true, COL_FLOAT, 10, &Back)) << Text.toStdString();
    EXPECT_EQ(v, Back) << Text.toStdString();
  }
  EXPECT_EQ("ff", FILTERDIALOG_BoundText(255, COL_NUMERIC, 16));
  EXPECT_EQ("-7", FILTERDIALOG_BoundText(-7, COL_NUMERIC, 10));
}

// Opens the dialog from the filter bar's "Set Filter..." on bar column Column and answers it.
struct DIALOG_RUN {
  PROMPT_SEEN Seen;  // what the answerer found
  bool OkEnabled;    // OK's state once the answer typed
  QString MinShown;  // the minimum field as shown
  QString MaxShown;  // the maximum field as shown
  QString TextShown; // the substring field as shown
  int Page;          // the page shown
};

TEST_F(FilterHeaderView, DialogEdgeCasesOnTheRealDialog) {
  struct CASE {
    const char* sWhat;
    int Column;        // bar column
    const char* sSet;  // filter set before, "" none
    const char* sMin;  // typed into the minimum (null: untouched)
    const char* sMax;  // typed into the maximum (null: untouched)
    const char* sText; // typed into the substring field (null: untouched)
    bool Accept;       // OK, else Cancel
    int Page;          // page shown
    const char* sMinShown;
    const char* sMaxShown;
    bool OkEnabled;
    const char* sResult; // filter text afterwards
  };
  const CASE aCase[] = {
      {"empty range is inactive", 2, "", nullptr, nullptr, nullptr, true, 0, "", "", true, "*"},
      {"only a maximum", 2, "", nullptr, "100", nullptr, true, 0, "", "", true, "<=100"},
      {"only a minimum", 2, "", "5", nullptr, nullptr, true, 0, "", "", true, ">=5"},
      {"both", 2, "", "5", "100", nullptr, true, 0, "", "", true, "5-100"},
      {"hexadecimal bound shown", 1, ">=ff", nullptr, nullptr, nullptr, true, 0, "ff", "", true,
       ">=ff"},
      {"a letter disables OK", 2, "", nullptr, "1x", nullptr, false, 0, "", "", false, "*"},
      {"the substring page", 0, "item", nullptr, nullptr, "tem1", true, 1, "", "", true, "tem1"},
      {"cancel changes nothing", 2, "<=4", "1", nullptr, nullptr, false, 0, "", "4", true, "<=4"},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    BARS b(12);
    if (Case.sSet[0] != 0) {
      const int Logical = b.pBars->GetLogicalColumn(Case.Column);
      b.Proxy()->SetColumnFilter(Logical, Case.sSet);
      b.Proxy()->InvalidateFilter();
      b.pBars->UpdateFilterBar();
    }
    DIALOG_RUN Run{};
    CPromptAnswerer Answerer;
    PROMPT_ANSWER Answer;
    Answer.Action = [&](QDialog* pDialog) {
      auto* pMin = pDialog->findChild<QLineEdit*>("lineEditMin");
      auto* pMax = pDialog->findChild<QLineEdit*>("lineEditMax");
      auto* pText = pDialog->findChild<QLineEdit*>("lineEditFilterText");
      Run.Page = pDialog->findChild<QStackedWidget*>("stackedWidget")->currentIndex();
      Run.MinShown = pMin->text();
      Run.MaxShown = pMax->text();
      Run.TextShown = pText->text();
      if (Case.sMin != nullptr) QTest::keyClicks(pMin, Case.sMin);
      if (Case.sMax != nullptr) QTest::keyClicks(pMax, Case.sMax);
      if (Case.sText != nullptr) {
        pText->selectAll();
        QTest::keyClicks(pText, Case.sText);
      }
      Run.OkEnabled = CDialog::GetButtonBox(pDialog)->button(QDialogButtonBox::Ok)->isEnabled();
    };
    Answer.Button = Case.Accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
    Answerer.Push(Answer);
    b.pBars->EditFilterCell(Case.Column);
    b.pBars->OnActionSetFilterTriggered();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Answerer.Pending() == 0; }, 5000));
    b.Settle();
    EXPECT_EQ("Set Filter", Answerer.Last().Title);
    EXPECT_EQ(0, Answerer.Unexpected());
    EXPECT_EQ(Case.Page, Run.Page);
    EXPECT_EQ(QString(Case.sMinShown), Run.MinShown);
    if (Case.Page == 0) {
      EXPECT_EQ(QString(Case.sMaxShown), Run.MaxShown);
    } else {
      EXPECT_EQ(QString(Case.sSet), Run.TextShown);
    }
    EXPECT_EQ(Case.OkEnabled, Run.OkEnabled);
    const int Logical = b.pBars->GetLogicalColumn(Case.Column);
    EXPECT_EQ(QString(Case.sResult), b.Proxy()->GetColumnFilterText(Logical));
    EXPECT_EQ(Case.Column, b.Filter()->currentColumn());
  }
}

TEST_F(FilterHeaderView, FloatingBoundSurvivesOkUnchanged) {
  CFilterHeaderDialog Dialog;
  COLUMN_FILTER Filter = SORTFILTER_ParseFilter(">=1234567.89", COL_NUMERIC | COL_FLOAT, 10);
  ASSERT_EQ(1, Filter.IsRange);
  Dialog.SetFilter(Filter);
  const COLUMN_FILTER Back = Dialog.GetFilter();
  EXPECT_EQ(">=1234567.89", Back.Text);
  EXPECT_EQ(1234567.89, Back.Min);
}

} // namespace
