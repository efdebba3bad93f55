// View state backup and restore of the model-view window: expansion by item id across a
// rebuild of the model, the current item by its row path, scroll positions, column widths,
// the elements left out by flags, and the edge cases (not open, open but hidden, removed and
// added again, items without id, a path beyond the rows, after the backup is cleared).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "tests/gui/framework/testtreemodel.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"

namespace {

const int _ROWS = 40; // top-level rows "r00" .. "r39", each with children "c0" .. "c2"

// Fills the model: every row has three children, and "c1" two grandchildren.
void _Fill(CTestTreeModel& Model, int Rows) {
  for (int i = 0; i < Rows; ++i) {
    const QModelIndex Row = Model.Append(QModelIndex(), QString("r%1").arg(i, 2, 10, QChar('0')));
    for (int c = 0; c < 3; ++c) {
      const QModelIndex Child = Model.Append(Row, QString("c%1").arg(c));
      if (c == 1) {
        Model.Append(Child, "g0");
        Model.Append(Child, "g1");
      }
    }
  }
}

// A model-view window docked beside a second dock it can be tabbed behind.
struct VIEWED {
  QMainWindow Main;
  CDockWindow* pDock;
  CDockWindow* pOther;
  CModelViewWindow* pWindow;
  CTreeView* pView;
  CTestTreeModel Model;
  std::unique_ptr<QAbstractItemModelTester> pTester;

  VIEWED() {
    pTester = std::make_unique<QAbstractItemModelTester>(
        &Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    _Fill(Model, _ROWS);
    pDock = new CDockWindow(&Main);
    pDock->setObjectName("Tree");
    pWindow = new CModelViewWindow(pDock, "Tree");
    pDock->setWidget(pWindow);
    pView = new CTreeView(pWindow);
    pWindow->SetTreeView(pView, true);
    pWindow->SetDataModel(&Model, nullptr);
    pOther = new CDockWindow(&Main);
    pOther->setObjectName("Other");
    pOther->setWidget(new QWidget(pOther));
    Main.setCentralWidget(new QWidget(&Main));
    Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
    Main.addDockWidget(Qt::LeftDockWidgetArea, pOther);
    Main.resize(700, 400);
    Main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
    QCoreApplication::processEvents();
    MODELVIEW_PEEK::UpdateTimer(pWindow)->stop();
  }
  ~VIEWED() {
    pWindow->SetDataModel(nullptr, nullptr);
    delete pDock;
  }
  // Items of the model and of the view (through the window's proxy).
  QModelIndex MRow(int r) { return Model.index(r, 0); }
  QModelIndex Row(int r) { return pWindow->MapToView(MRow(r)); }
  QModelIndex Child(int r, int c) { return pWindow->MapToView(Model.index(c, 0, MRow(r))); }
  QModelIndex Grandchild(int r, int c, int g) {
    return pWindow->MapToView(Model.index(g, 0, Model.index(c, 0, MRow(r))));
  }
  bool Expanded(const QModelIndex& Index) { return pView->isExpanded(Index); }
  // The state a test sets up: r01, r01/c1 and r05 expanded, r05/c2 current in column 1,
  // column 0 at 150 pixels, scrolled down.
  void Arrange() {
    pView->expand(Row(1));
    pView->expand(Child(1, 1));
    pView->expand(Row(5));
    pView->setCurrentIndex(Child(5, 2).siblingAtColumn(1));
    pView->header()->resizeSection(0, 150);
    QCoreApplication::processEvents();
    pView->verticalScrollBar()->setValue(3);
  }
  // The model rebuilt with the same rows: nothing is expanded, nothing current, sorted
  // ascending.
  void Refill(int Rows = _ROWS) {
    Model.Reset();
    pView->header()->setSortIndicator(0, Qt::AscendingOrder);
    _Fill(Model, Rows);
    pView->header()->resizeSection(0, 60);
    pView->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
  }
};

class ViewState : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_test");
    pHold = std::make_unique<CDeviceHold>();
    WINDOWTEST_SetDevice(true, true, 0x1000, 0);
  }
  void TearDown() override { pHold.reset(); }
  std::unique_ptr<CDeviceHold> pHold; // from SetUp to the end of TearDown
};

TEST_F(ViewState, ARefillComesBackAsItWas) {
  VIEWED v;
  v.Arrange();
  ASSERT_GT(v.pView->verticalScrollBar()->maximum(), 3);
  v.pWindow->BackupState();
  EXPECT_TRUE(v.pWindow->HasStateBackup());
  v.Refill();
  EXPECT_FALSE(v.Expanded(v.Row(1)));
  v.pWindow->RestoreState();
  EXPECT_TRUE(v.Expanded(v.Row(1)));
  EXPECT_TRUE(v.Expanded(v.Child(1, 1)));
  EXPECT_TRUE(v.Expanded(v.Row(5)));
  EXPECT_FALSE(v.Expanded(v.Row(2)));
  EXPECT_FALSE(v.Expanded(v.Child(5, 1)));
  EXPECT_EQ(v.pView->currentIndex(), v.Child(5, 2).siblingAtColumn(1));
  EXPECT_EQ(v.pView->header()->sectionSize(0), 150);
  EXPECT_EQ(v.pView->verticalScrollBar()->value(), 3);
  EXPECT_TRUE(v.pView->updatesEnabled());
}

TEST_F(ViewState, EdgeCases) {
  struct CASE {
    const char* sWhat;
    int Flags;      // RestoreState's argument
    bool Expansion; // expansion restored
    bool Widths;    // column widths restored
    bool Scroll;    // scroll position restored
    bool Current;   // current item restored
    bool Sort;      // sort indicator restored
  };
  const CASE aCase[] = {
      {"everything", VSE_RESTORE_ALL, true, true, true, true, true},
      {"expansion and scroll left out", VSE_EXPANSION | VSE_SCROLL_POS, false, true, false, true,
       true},
      {"widths left out", VSE_SECTION_SIZES, true, false, true, true, true},
      {"current item left out", VSE_CURRENT_ITEM, true, true, true, false, true},
      {"sort left out", VSE_SORT, true, true, true, true, false},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    VIEWED v;
    v.Arrange();
    v.pView->sortByColumn(0, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    v.pWindow->BackupState();
    v.Refill();
    v.pWindow->RestoreState((VIEW_STATE_ELEM_FLAGS)c.Flags);
    EXPECT_EQ(v.Expanded(v.Row(1)), c.Expansion);
    EXPECT_EQ(v.pView->header()->sectionSize(0) == 150, c.Widths);
    EXPECT_EQ(v.pView->verticalScrollBar()->value() == 3, c.Scroll);
    EXPECT_EQ(v.pView->currentIndex().isValid(), c.Current);
    EXPECT_EQ(v.pView->header()->sortIndicatorOrder() == Qt::DescendingOrder, c.Sort);
  }
}

TEST_F(ViewState, NotOpenOrHiddenWindows) {
  VIEWED v;
  v.Arrange();
  // Not open: no backup is made, an earlier one stays.
  v.pDock->hide();
  ASSERT_FALSE(v.pWindow->IsOpen());
  v.pWindow->BackupState();
  EXPECT_FALSE(v.pWindow->HasStateBackup());
  v.pDock->show();
  QCoreApplication::processEvents();
  v.pWindow->BackupState();
  v.pView->collapse(v.Row(1));
  v.pDock->hide();
  v.pWindow->BackupState();
  v.pDock->show();
  QCoreApplication::processEvents();
  v.Refill();
  v.pWindow->RestoreState();
  EXPECT_TRUE(v.Expanded(v.Row(1))); // the backup made while open

  // Open but hidden behind another tab: everything but the expansion.
  v.Arrange();
  v.pWindow->BackupState();
  v.Main.tabifyDockWidget(v.pOther, v.pDock);
  v.pOther->raise();
  QCoreApplication::processEvents();
  ASSERT_TRUE(v.pWindow->IsOpen());
  ASSERT_FALSE(v.pWindow->IsVisible());
  v.Refill();
  v.pWindow->RestoreState();
  EXPECT_FALSE(v.Expanded(v.Row(1)));
  EXPECT_EQ(v.pView->header()->sectionSize(0), 150);

  // After ClearStateBackup nothing is restored.
  v.pDock->raise();
  QCoreApplication::processEvents();
  v.pWindow->ClearStateBackup();
  EXPECT_FALSE(v.pWindow->HasStateBackup());
  v.Refill();
  v.pWindow->RestoreState();
  EXPECT_FALSE(v.Expanded(v.Row(1)));
  EXPECT_EQ(v.pView->header()->sectionSize(0), 60);
}

TEST_F(ViewState, ItemIdsAndRowPaths) {
  VIEWED v;
  // Removed and added again: the id stays in the table, so it is expanded again.
  v.pView->expand(v.Row(3));
  v.pWindow->BackupState();
  v.Model.removeRows(3, 1);
  v.pWindow->BackupState();
  v.Refill();
  v.pWindow->RestoreState();
  EXPECT_TRUE(v.Expanded(v.Row(3)));

  // Two items without an id and with the same text share one entry: the later one's state.
  v.Model.SetRole(v.MRow(7), 0, ROLE_ITEM_ID, 0u);
  v.Model.SetRole(v.MRow(8), 0, ROLE_ITEM_ID, 0u);
  v.Model.SetText(v.MRow(8), 0, "r07");
  v.pView->expand(v.Row(8));
  v.pWindow->BackupState();
  v.pView->collapse(v.Row(8));
  v.pWindow->RestoreState();
  EXPECT_TRUE(v.Expanded(v.Row(7)));
  EXPECT_TRUE(v.Expanded(v.Row(8)));
  v.pView->collapse(v.Row(8));
  v.pWindow->BackupState(); // row 7 expanded, row 8 not: the entry goes
  v.pView->collapse(v.Row(7));
  v.pWindow->RestoreState();
  EXPECT_FALSE(v.Expanded(v.Row(7)));

  // A path beyond the rows selects from the last top-level row.
  v.pWindow->ClearStateBackup();
  v.Refill();
  v.pView->scrollToBottom();
  v.pView->setCurrentIndex(v.Row(_ROWS - 1));
  v.pWindow->BackupState();
  v.Refill(6);
  v.pWindow->RestoreState(VSE_SCROLL_POS);
  EXPECT_EQ(v.pView->currentIndex(), v.Row(5));

  // Row paths: the deepest item reached inside the viewport; none for an empty path or a
  // missing item.
  v.Refill();
  v.pView->expand(v.Row(0));
  v.pView->expand(v.Child(0, 1));
  v.pView->scrollToTop();
  QCoreApplication::processEvents();
  EXPECT_EQ(v.pWindow->FindByRowPath(0, {0, 1, 1}), v.Grandchild(0, 1, 1));
  EXPECT_EQ(v.pWindow->FindByRowPath(1, {0, 2}), v.Child(0, 2).siblingAtColumn(1));
  EXPECT_EQ(v.pWindow->FindByRowPath(0, {}), QModelIndex());
  EXPECT_EQ(v.pWindow->FindByRowPath(0, {0, 9}), QModelIndex());
  // Row 30 lies below the viewport: the walk ends there.
  EXPECT_EQ(v.pWindow->FindByRowPath(0, {30, 1}), v.Row(30));
}

} // namespace
