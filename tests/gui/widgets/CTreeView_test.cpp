// The tree view on a real (offscreen) widget: announced expansion, visible and collected rows
// of a 1000-row model, the edit index, resorting, item colours and the shared tool tip; the
// model and its proxy run under QAbstractItemModelTester throughout.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <functional>
#include <tuple>
#include <QTest>

#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/testtreemodel.h"

namespace {

using Fatal = QAbstractItemModelTester::FailureReportingMode;

const int _ROWS = 1000;

// The model feeds a sorting proxy and the proxy feeds the view, so indexes taken from the view
// belong to pProxy and need mapToSource before they go to pModel. The window owns the view and the
// view owns the model, which is why those two are plain pointers here.
class TreeViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    // This comes first because an application object has to exist before any widget is built.
    GUITEST_App();
    ResetAppearance();
    pWindow = std::make_unique<CWindow>();
    pWindow->resize(400, 300);
    pView = new CTreeView(pWindow.get());
    pView->setGeometry(0, 0, 400, 300);
    pModel = new CTestTreeModel(pView);
    pModel->setParent(pView);
    pProxy = new CSortFilter(pView, pModel);
    pProxy->setSourceModel(pModel);
    pView->setModel(pProxy);
    // Fatal mode ends the program at the first broken model rule, so later inserts and sorts are
    // checked without expectations of their own. Watching both models tells an error in the source
    // from one in the proxy.
    pModelTester = std::make_unique<QAbstractItemModelTester>(pModel, Fatal::Fatal);
    pProxyTester = std::make_unique<QAbstractItemModelTester>(pProxy, Fatal::Fatal);
  }
  void TearDown() override {
    // The testers go first because the model is destroyed together with the window.
    pProxyTester.reset();
    pModelTester.reset();
    pWindow.reset();
  }
  // _ROWS top-level rows "row 0000" ..., every tenth with two children; the last an entry row.
  void Fill() {
    QStringList Names;
    // Zero padding to four digits makes text order agree with numeric order; without it "row 10"
    // would sort before "row 2".
    for (int Row = 0; Row < _ROWS; ++Row)
      Names << QString("row %1").arg(Row, 4, 10, QChar('0'));
    pModel->AppendRows(QModelIndex(), Names, "1");
    // Rows 0, 10, ... 990 get children: 100 parents and 200 child rows.
    for (int Row = 0; Row < _ROWS; Row += 10)
      pModel->AppendRows(pModel->index(Row, 0), {"child a", "child b"}, "2");
    // The entry row carries its role in both columns. With a child it has something to expand, so
    // a test that finds it collapsed proves that it was skipped. It brings the top level to _ROWS
    // + 1 rows.
    QModelIndex Entry = pModel->Append(QModelIndex(), "~entry", "");
    pModel->SetRole(Entry, 0, ROLE_ENTRY_ROW, true);
    pModel->SetRole(Entry, 1, ROLE_ENTRY_ROW, true);
    pModel->Append(Entry, "entry child", "");
  }
  void Show() {
    pWindow->show();
    // Tests take rectangles and send mouse events after this call, because layout and painting can
    // be relied on only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));
  }
  // Row 0 stands for all rows, so this needs at least one row in a view that has been laid out; an
  // invalid index would give height 0.
  int RowHeight() { return pView->visualRect(pProxy->index(0, 0)).height(); }

  std::unique_ptr<CWindow> pWindow;
  CTreeView* pView;
  CTestTreeModel* pModel;
  CSortFilter* pProxy;
  std::unique_ptr<QAbstractItemModelTester> pModelTester, pProxyTester;
};

QStringList _Texts(const QList<QModelIndex>& Indexes) {
  QStringList Texts;
  for (const QModelIndex& Index : Indexes)
    Texts << Index.data().toString();
  return Texts;
}

} // namespace

TEST_F(TreeViewTest, VisibleRowsAreOnlyThoseInTheViewport) {
  Fill();
  Show();
  ASSERT_GT(RowHeight(), 0);
  const int Height = pView->viewport()->height();
  // Rounded up because a partly visible last row counts: 285 pixels of 20-pixel rows give (285 +
  // 19) / 20 = 15.
  const int Expect = (Height + RowHeight() - 1) / RowHeight();
  // -1 asks for the first visible column, which is 0 here.
  QList<QModelIndex> Visible = GetVisibleRowIndexes(pView, -1);
  ASSERT_EQ(Visible.size(), Expect);
  EXPECT_EQ(Visible.first().data().toString(), "row 0000");
  for (const QModelIndex& Index : Visible) {
    EXPECT_EQ(Index.column(), 0);
    EXPECT_TRUE(pView->visualRect(Index).intersects(pView->viewport()->rect()));
  }
  EXPECT_EQ(GetVisibleRowIndexes(pView, 1).first().column(), 1);

  // Scrolled to the middle: the rows there, and the update hook only asked for them.
  pView->scrollTo(pProxy->index(500, 0), QAbstractItemView::PositionAtTop);
  Visible = GetVisibleRowIndexes(pView, -1);
  EXPECT_EQ(Visible.first().data().toString(), "row 0500");
  // One extra row is allowed for, since a scrolled view may cut a row at either edge.
  EXPECT_LE(Visible.size(), Expect + 1);
  // The list is cleared so that it holds only what the next paint asks for. repaint() paints at
  // once, while update() would only queue the work.
  pModel->Updated.clear();
  pView->viewport()->repaint();
  ASSERT_FALSE(pModel->Updated.isEmpty());
  for (const QPersistentModelIndex& Index : pModel->Updated) {
    // An updated index may be in any column, so the name is read from column 0; "row 0512" without
    // its first four characters gives 512.
    int Row = Index.sibling(Index.row(), 0).data().toString().mid(4).toInt();
    EXPECT_GE(Row, 500);
    EXPECT_LT(Row, 500 + Expect + 1);
  }
}

TEST_F(TreeViewTest, CollectedRowsFollowExpansionAndTopLevelExpansionSkipsEntryRows) {
  Fill();
  Show();
  // Scrolled away from the top to show that collecting covers the whole tree and not just the
  // viewport.
  pView->scrollTo(pProxy->index(300, 0), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(CollectVisibleIndexes(pView).size(), _ROWS + 1);
  EXPECT_EQ(GetAllRowIndexes(pView, 1).size(), _ROWS + 1);

  // A listener vetoes row 20; the others expand and the model records it.
  QModelIndex Vetoed = pProxy->index(20, 0);
  int Announced = 0;
  // Continue is a reference to the emitter's variable, so the veto needs a listener that runs
  // during the emit; a connection to a plain functor does that.
  QObject::connect(pView, &CTreeView::AboutToExpand, [&](const QModelIndex& Index, bool& Continue) {
    ++Announced;
    if (Index == Vetoed) Continue = false;
  });
  ExpandTopLevelItems(pView);
  // Rows without children are announced too, so the count is _ROWS; only the entry row is left
  // out.
  EXPECT_EQ(Announced, _ROWS);
  EXPECT_FALSE(pView->isExpanded(Vetoed));
  // A vetoed row has no recorded state at all, which differs from the 0 stored after a collapse.
  EXPECT_FALSE(Vetoed.data(ROLE_EXPANDED).isValid());
  EXPECT_TRUE(pView->isExpanded(pProxy->index(10, 0)));
  EXPECT_EQ(pProxy->index(10, 0).data(ROLE_EXPANDED).toInt(), 1);
  EXPECT_FALSE(pView->isExpanded(pProxy->index(_ROWS, 0))); // the entry row
  // 100 parents less the vetoed one, with two children each: 2 * 99 = 198, so 1000 + 1 + 198 =
  // 1199 rows are collected.
  const int Children = 2 * (_ROWS / 10 - 1);
  QList<QModelIndex> All = CollectVisibleIndexes(pView);
  EXPECT_EQ(All.size(), _ROWS + 1 + Children);
  // Collected rows come in display order, children directly after their parent.
  EXPECT_EQ(_Texts(All.mid(0, 4)), (QStringList{"row 0000", "child a", "child b", "row 0001"}));
  EXPECT_LE(GetVisibleRowIndexes(pView, -1).size(), pView->viewport()->height() / RowHeight() + 1);

  pView->collapse(pProxy->index(10, 0));
  EXPECT_EQ(pProxy->index(10, 0).data(ROLE_EXPANDED).toInt(), 0);
  // Collapsing row 10 takes away its two children, leaving 1197.
  EXPECT_EQ(CollectVisibleIndexes(pView).size(), _ROWS + 1 + Children - 2);
}

TEST_F(TreeViewTest, NoVisibleColumnMeansNoRows) {
  Fill();
  Show();
  EXPECT_EQ(GetFirstVisibleColumn(pView), 0);
  // Hiding the columns one by one moves the column used for rows from 0 to 1. With none left there
  // is no cell to return, so the lists are empty although the model still has its rows.
  pView->header()->hideSection(0);
  EXPECT_EQ(GetFirstVisibleColumn(pView), 1);
  EXPECT_EQ(GetVisibleRowIndexes(pView, -1).first().column(), 1);
  pView->header()->hideSection(1);
  EXPECT_EQ(GetFirstVisibleColumn(pView), -1);
  EXPECT_TRUE(GetVisibleRowIndexes(pView, -1).isEmpty());
  EXPECT_TRUE(CollectVisibleIndexes(pView).isEmpty());
}

TEST_F(TreeViewTest, EditIndexFollowsTheInlineEditor) {
  Fill();
  pWindow->SetActive(true);
  // Only column 1 is made editable, so the same edit() call is refused in column 0 and opens an
  // editor in column 1.
  pModel->setHeaderData(1, Qt::Horizontal, 1, Qt::EditRole);
  Show();
  QModelIndex Cell = pProxy->index(3, 1);
  EXPECT_FALSE(pView->edit(pProxy->index(3, 0), QAbstractItemView::AllEditTriggers, nullptr));
  EXPECT_FALSE(pView->IsEditing());
  EXPECT_FALSE(pView->GetEditIndex().isValid());
  // ASSERT, because the editor looked up below exists only if this call succeeded.
  ASSERT_TRUE(pView->edit(Cell, QAbstractItemView::AllEditTriggers, nullptr));
  EXPECT_TRUE(pView->IsEditing());
  EXPECT_EQ(pView->GetEditIndex(), Cell);
  auto* pEditor = qobject_cast<QLineEdit*>(pView->indexWidget(Cell));
  ASSERT_NE(pEditor, nullptr);
  // The key is sent to the editor, where a user's Escape would arrive; the edit index must be
  // invalid again right afterwards.
  QTest::keyClick(pEditor, Qt::Key_Escape);
  EXPECT_FALSE(pView->IsEditing());
  EXPECT_FALSE(pView->GetEditIndex().isValid());
}

TEST_F(TreeViewTest, ResortSetsTheSortIndicator) {
  ResortTreeView(pView, 1, 0); // an empty model changes nothing
  // The call asked for section 1 descending, so finding section 0 ascending proves that it left
  // the header alone.
  EXPECT_EQ(pView->header()->sortIndicatorSection(), 0);
  EXPECT_EQ(pView->header()->sortIndicatorOrder(), Qt::AscendingOrder);
  Fill();
  struct CASE {
    int Section, Ascending; // arguments
    int ExpectSection;      // indicator afterwards
    Qt::SortOrder ExpectOrder;
    const char* sFirst; // first row afterwards
  };
  // The cases run in sequence and depend on it: -1 keeps the order in force, so the second stays
  // descending after the first and the fourth ascending after the third. Section 99 does not exist
  // and ends on 0. Column 1 holds "1" in each numbered row, so sorting by it leaves row 0000 in
  // front.
  const CASE aCases[] = {
      {0, 0, 0, Qt::DescendingOrder, "row 0999"}, // the entry row stays last
      {0, -1, 0, Qt::DescendingOrder, "row 0999"},
      {99, 1, 0, Qt::AscendingOrder, "row 0000"},
      {1, -1, 1, Qt::AscendingOrder, "row 0000"},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Section);
    ResortTreeView(pView, c.Section, c.Ascending);
    EXPECT_EQ(pView->header()->sortIndicatorSection(), c.ExpectSection);
    EXPECT_EQ(pView->header()->sortIndicatorOrder(), c.ExpectOrder);
    EXPECT_EQ(pProxy->index(0, 0).data().toString(), c.sFirst);
    // The entry row is last in either direction, so it is not sorted by its name: by plain
    // character codes "~" would come first in descending order.
    EXPECT_EQ(pProxy->index(_ROWS, 0).data().toString(), "~entry");
  }
  pView->setSortingEnabled(false);
  EXPECT_FALSE(IsTreeSortable(pView));
}

TEST_F(TreeViewTest, ItemColours) {
  Fill();
  pWindow->SetActive(true);
  Show();
  QModelIndex Row2 = pProxy->index(2, 1), Row3 = pProxy->index(3, 1);
  // The current cell is in column 0 while the indexes checked are in column 1: the whole row
  // counts as current.
  pView->setCurrentIndex(pProxy->index(2, 0));
  // Whether an offscreen window gets the keyboard focus is not fixed here, so the expected
  // highlight is chosen from the actual state.
  const bool Focus = pView->hasFocus();
  EXPECT_TRUE(IsInCurrentRow(pView, Row2));
  EXPECT_FALSE(IsInCurrentRow(pView, Row3));
  EXPECT_EQ(GetItemBackgroundColor(pView, Row2), GetHighlightColor(Focus));
  EXPECT_EQ(GetItemTextColor(pView, Row2), GetHighlightedTextColor(Focus));
  // The highlight can also be read through the index's BackgroundRole, and both ways have to
  // agree.
  EXPECT_EQ(Row2.data(Qt::BackgroundRole).value<QColor>(), GetHighlightColor(Focus));
  // Change marks colour only while a target is connected.
  pModel->SetRole(pProxy->mapToSource(Row3), 1, ROLE_CHANGE_COLORED, 1);
  pModel->setData(pProxy->mapToSource(Row3), 1, ROLE_CHANGE_AGE);
  // The mark is stored, yet the view's colours stay plain because no target is connected.
  // GetItemStateColor below reads the same mark without that condition.
  EXPECT_EQ(GetItemBackgroundColor(pView, Row3), GetBaseColor());
  EXPECT_EQ(GetItemTextColor(pView, Row3), GetTextColor(true));
  // The last argument picks the text colour (true) or the background (false). Red is the fallback
  // that comes back when the age has no colour, as with age 4 below.
  EXPECT_EQ(GetItemStateColor(Row3, Qt::red, false), GetAppColor(COLOR_CHANGE_LEVEL_1_BG));
  EXPECT_EQ(GetItemStateColor(Row3, Qt::red, true), GetAppColor(COLOR_CHANGE_LEVEL_1_FG));
  pModel->setData(pProxy->mapToSource(Row3), 4, ROLE_CHANGE_AGE);
  EXPECT_EQ(GetItemStateColor(Row3, Qt::red, false), QColor(Qt::red));
  // Items the window cannot edit now are dimmed (the window is inactive).
  pModel->SetRole(pProxy->mapToSource(Row3), 1, ROLE_EDIT_BLOCKED, 1);
  EXPECT_EQ(GetItemTextColor(pView, Row3), GetTextColor(false));
  // An invalid index is accepted and gets the plain background.
  EXPECT_EQ(GetItemBackgroundColor(pView, QModelIndex()), GetBaseColor());
}

TEST_F(TreeViewTest, ToolTipShowsTheRowsKeysAndValuesInTheSharedTip) {
  pModel->Append(QModelIndex(), "a first", "0x1");
  pModel->Append(QModelIndex(), "b counter", "0x2a");
  Show();
  QRect Cell = pView->visualRect(pProxy->index(1, 1));
  CToolTip* pTip = CToolTip::GetInstance();
  // The tip is one shared object, so what an earlier test left in it is cleared first.
  pTip->Clear();
  // A help event carries its position twice, in viewport coordinates and in global ones; the first
  // has to lie in the cell for the view to find the row.
  QHelpEvent Event(QEvent::ToolTip, Cell.center(), pView->viewport()->mapToGlobal(Cell.center()));
  EXPECT_TRUE(QApplication::sendEvent(pView->viewport(), &Event));
  // The hovered cell is in column 1, but the tip lists the entire row, with the column titles as
  // keys.
  EXPECT_EQ(pTip->Keys, (QStringList{"Name", "Value"}));
  EXPECT_EQ(pTip->Values, (QStringList{"b counter", "0x2a"}));
  // A title text that a model answers becomes the tip's title.
  pModel->SetRole(pProxy->mapToSource(pProxy->index(0, 0)), 0, Qt::ToolTipRole, "<i>plain</i>");
  QRect First = pView->visualRect(pProxy->index(0, 0));
  QHelpEvent Titled(QEvent::ToolTip, First.center(),
                    pView->viewport()->mapToGlobal(First.center()));
  EXPECT_TRUE(QApplication::sendEvent(pView->viewport(), &Titled));
  // The title is passed on as written, tags included, and takes the place of the key list.
  EXPECT_EQ(pTip->sTitle, "<i>plain</i>");
  EXPECT_TRUE(pTip->Keys.isEmpty());
}

TEST_F(TreeViewTest, KeysExpandCollapseAndToggleChecks) {
  Fill();
  Show();
  pView->setFocus();
  // The current cell is in column 1, while the expanded state belongs to column 0, so the key
  // handling has to step across by itself.
  pView->setCurrentIndex(pProxy->index(10, 1));
  QTest::keyClick(pView, Qt::Key_Right);
  EXPECT_TRUE(pView->isExpanded(pProxy->index(10, 0)));
  // Left on a child acts on its parent: the parent is collapsed and becomes current, so the
  // current row does not end up hidden.
  pView->setCurrentIndex(pProxy->index(0, 0, pProxy->index(10, 0)));
  QTest::keyClick(pView, Qt::Key_Left);
  EXPECT_FALSE(pView->isExpanded(pProxy->index(10, 0)));
  EXPECT_EQ(pView->currentIndex(), pProxy->index(10, 0));
  // Space on a row without checkable or editable columns does nothing.
  QTest::keyClick(pView, Qt::Key_Space);
  EXPECT_EQ(pView->currentIndex(), pProxy->index(10, 0));
  EXPECT_FALSE(pView->IsEditing());
}

TEST_F(TreeViewTest, BranchClicksToggleThroughTheAnnouncedPath) {
  Fill();
  Show();
  QModelIndex Row = pProxy->index(0, 0);
  QRect Rect = pView->visualRect(Row);
  // There has to be a branch area left of the item, since the click point is taken 2 pixels left
  // of it.
  ASSERT_GT(Rect.left(), 2);
  QPoint Branch(Rect.left() - 2, Rect.center().y());
  int Announced = 0;
  QObject::connect(pView, &CTreeView::AboutToExpand,
                   [&](const QModelIndex&, bool&) { ++Announced; });
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, Branch);
  EXPECT_TRUE(pView->isExpanded(Row));
  EXPECT_EQ(Announced, 1);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, Branch);
  EXPECT_FALSE(pView->isExpanded(Row));
}

namespace {

// The cell's rectangle in the view's own coordinates (the viewport lies below the header).
QRect _InView(CTreeView* pView, const QModelIndex& Index) {
  // The drop-down box is placed in these coordinates, so a cell's rectangle is shifted before the
  // two are compared.
  return pView->visualRect(Index).translated(pView->viewport()->geometry().topLeft());
}

} // namespace

TEST_F(TreeViewTest, KeysOnTheCurrentRow) {
  pModel->SetColumns({"Name", "Value", "Check", "More"},
                     {COL_TEXT, COL_VALUE | COL_HEX, COL_TEXT, COL_TEXT});
  // The reset follows the column change so that the proxy and the view pick up the four sections
  // before rows arrive.
  pModel->Reset();
  Fill();
  pWindow->SetActive(true);
  Show();
  pView->setFocus();
  // Plain indexes are kept through all the cases, which is valid only because no case inserts,
  // removes or sorts rows.
  QModelIndex Row10 = pProxy->index(10, 0), Child = pProxy->index(0, 0, Row10);
  auto Check = [&](const QModelIndex& Row) {
    return Row.sibling(Row.row(), 2).data(Qt::CheckStateRole);
  };
  struct CASE {
    const char* sName;             // what the case shows
    std::function<void()> Prepare; // state before the key
    int Key;                       // the key pressed
    std::function<void()> Verify;  // state after it
  };
  // The cases form one sequence: each starts from the state the one before left, so they cannot be
  // reordered or run alone. The second, for example, clears the check that the first has set.
  const CASE aCases[] = {
      {"Space sets a clear check box",
       [&] {
         pModel->CheckableColumn = 2;
         pView->setCurrentIndex(Row10);
       },
       Qt::Key_Space, [&] { EXPECT_EQ(Check(Row10).toInt(), 2); }},
      {"Space clears a set one", [] {}, Qt::Key_Space, [&] { EXPECT_EQ(Check(Row10).toInt(), 0); }},
      {"Space skips a hidden checkable column and opens the editable one",
       [&] {
         // With the check column hidden, Space must not change a state the user cannot see, and
         // goes on to the editable column.
         pView->setColumnHidden(2, true);
         pModel->EditableColumns[1] = true;
       },
       Qt::Key_Space,
       [&] {
         EXPECT_EQ(Check(Row10).toInt(), 0);
         EXPECT_TRUE(pView->IsEditing());
         EXPECT_EQ(pView->GetEditIndex(), Row10.sibling(10, 1));
         // The editor is closed and the columns and focus are restored here, since the next cases
         // press keys on the view itself.
         pView->closePersistentEditor(pView->GetEditIndex());
         pView->setColumnHidden(2, false);
         pModel->EditableColumns.clear();
         pModel->CheckableColumn = -1;
         pView->setFocus();
       }},
      {"Right in column 3 expands column 0", [&] { pView->setCurrentIndex(Row10.sibling(10, 3)); },
       Qt::Key_Right,
       [&] {
         EXPECT_TRUE(pView->isExpanded(Row10));
         EXPECT_EQ(Row10.data(ROLE_EXPANDED).toInt(), 1);
       }},
      {"Left collapses an expanded row", [&] { pView->setCurrentIndex(Row10); }, Qt::Key_Left,
       [&] {
         EXPECT_FALSE(pView->isExpanded(Row10));
         EXPECT_EQ(pView->currentIndex(), Row10);
       }},
      {"Left on a child collapses the parent and goes to it",
       [&] {
         // Expanded again because the case before collapsed it.
         pView->expand(Row10);
         pView->setCurrentIndex(Child);
       },
       Qt::Key_Left,
       [&] {
         EXPECT_FALSE(pView->isExpanded(Row10));
         EXPECT_EQ(pView->currentIndex(), Row10);
       }},
      {"Left while scrolled only scrolls",
       [&] {
         pView->expand(Row10);
         // A 2000-pixel column in a 400-pixel view makes a long scroll range. The scroll bar may
         // learn of it only in a later layout, hence the wait.
         pView->header()->resizeSection(3, 2000);
         ASSERT_TRUE(
             QTest::qWaitFor([&] { return pView->horizontalScrollBar()->maximum() > 1000; }));
         pView->horizontalScrollBar()->setValue(1000);
       },
       Qt::Key_Left,
       [&] {
         // Scrolling has priority over collapsing: Left moves the view back by one single step,
         // and row 10 stays expanded.
         EXPECT_EQ(pView->horizontalScrollBar()->value(),
                   1000 - pView->horizontalScrollBar()->singleStep());
         EXPECT_TRUE(pView->isExpanded(Row10));
       }},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    c.Prepare();
    QTest::keyClick(pView, (Qt::Key)c.Key);
    c.Verify();
  }
}

TEST_F(TreeViewTest, EachClickOfADoubleClickInTheBranchAreaTogglesOnce) {
  Fill();
  Show();
  QModelIndex Row = pProxy->index(0, 0);
  QPoint Branch(pView->visualRect(Row).left() - 2, pView->visualRect(Row).center().y());
  // The order of the toggles is recorded, not just the end state, because a row that never toggled
  // would also end collapsed.
  QList<bool> Toggles; // true: expand
  QObject::connect(pView, &CTreeView::AboutToExpand,
                   [&](const QModelIndex&, bool&) { Toggles << true; });
  QObject::connect(pView, &CTreeView::AboutToCollapse,
                   [&](const QModelIndex&, bool&) { Toggles << false; });
  // Through the window system, as a real double click arrives: press, release, double click,
  // release.
  QTest::mouseDClick(pWindow->windowHandle(), Qt::LeftButton, {},
                     pView->viewport()->mapTo(pWindow.get(), Branch));
  EXPECT_EQ(Toggles, (QList<bool>{true, false}));
  EXPECT_FALSE(pView->isExpanded(Row));
  // A click right of the branch area toggles nothing.
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(Row).center());
  EXPECT_EQ(Toggles.size(), 2);
}

TEST_F(TreeViewTest, ACheckTogglesOnReleaseInsideTheIndicatorOnly) {
  pModel->CheckableColumn = 1;
  Fill();
  Show();
  QModelIndex Cell = pProxy->index(3, 1);
  const QRect r = pView->visualRect(Cell);
  // The indicator's size depends on the style, so the click points are computed from it and not
  // fixed.
  const int Width = pView->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, pView);
  struct CASE {
    int x;      // where the button is released
    int Expect; // check state afterwards
  };
  // Each click starts from the state left by the one before: 0 becomes 2, then 0 again; the third
  // is near the cell's right edge and leaves 0; the fourth, on the indicator's last pixel column,
  // gives 2; the fifth is past the indicator and leaves 2. The values are Qt::Unchecked (0) and
  // Qt::Checked (2).
  const CASE aCases[] = {{r.left() + Width / 2, 2},
                         {r.left() + 1, 0},
                         {r.right() - 2, 0},
                         {r.left() + Width - 1, 2},
                         {r.left() + Width + 4, 2}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.x - r.left());
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(c.x, r.center().y()));
    EXPECT_EQ(Cell.data(Qt::CheckStateRole).toInt(), c.Expect);
  }
  SetTopLevelCheckStates(pView, true);
  // Row 7 was never clicked, so its state comes from the call alone.
  EXPECT_EQ(pProxy->index(7, 1).data(Qt::CheckStateRole).toInt(), 2);
  EXPECT_FALSE(pProxy->index(_ROWS, 1).data(Qt::CheckStateRole).isValid()); // the entry row
  SetTopLevelCheckStates(pView, false);
  EXPECT_EQ(pProxy->index(7, 1).data(Qt::CheckStateRole).toInt(), 0);
}

TEST_F(TreeViewTest, DropDownCellsOpenTheirListInTheRightmostSquare) {
  pModel->DropDownColumn = 1;
  pModel->DropDownItems = QStringList{"low", "a much longer choice", "mid"};
  Fill();
  Show();
  QModelIndex Cell = pProxy->index(2, 1);
  // The square is as wide as the row is high and ends at the cell's right edge. The first click
  // lands just left of it, the second 2 pixels inside the edge.
  const QRect r = pView->visualRect(Cell);
  // Left of the square: no list, not even a box.
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {},
                    QPoint(r.right() - r.height() - 2, r.center().y()));
  EXPECT_EQ(pView->GetDropDownBox(), nullptr);

  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
  // The box exists only after a click inside the square. The steps below go on using this pointer,
  // so they count on one box being reused for later lists.
  CComboBox* pBox = pView->GetDropDownBox();
  ASSERT_NE(pBox, nullptr);
  EXPECT_EQ(pView->GetDropDownIndex(), Cell);
  EXPECT_EQ(CComboBox::GetItemTexts(pBox), pModel->DropDownItems);
  const int Widest =
      QFontMetrics(GetAppFont(FONT_ITEM_NAME)).horizontalAdvance("a much longer choice");
  const QRect Cell2 = _InView(pView, Cell);
  // The width is the longest text plus 10 pixels, and the box is aligned to the cell's right edge,
  // where the square is.
  EXPECT_EQ(pBox->width(), Widest + 10);
  EXPECT_EQ(pBox->height(), Cell2.height());
  EXPECT_EQ(pBox->geometry().right(), Cell2.right());
  EXPECT_EQ(pBox->y(), Cell2.top());
  EXPECT_TRUE(pBox->view()->isVisible());

  QList<std::tuple<QModelIndex, int, QString>> Selected;
  QObject::connect(pView, &CTreeView::DropDownItemSelected,
                   [&](const QModelIndex& Index, int i, const QString& Text) {
                     Selected << std::make_tuple(Index, i, Text);
                   });
  // The combo box's own signal stands for a user's choice; the view must pass on the item's number
  // and text together with the cell.
  emit pBox->activated(2);
  ASSERT_EQ(Selected.size(), 1);
  EXPECT_EQ(std::get<0>(Selected[0]), Cell);
  EXPECT_EQ(std::get<1>(Selected[0]), 2);
  EXPECT_EQ(std::get<2>(Selected[0]), "mid");
  // The popup is closed between the steps, so a list found open later can only come from the
  // latest click.
  pBox->hidePopup();

  // A list wider than the cell: the box starts at the cell's left edge.
  pModel->DropDownItems = QStringList{QString(200, QChar('w'))};
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
  // 200 wide letters do not fit: aligned to the right, the box would begin left of the cell, so it
  // starts at the cell's left edge and the excess runs out on the right.
  EXPECT_EQ(pBox->x(), Cell2.left());
  EXPECT_GT(pBox->geometry().right(), Cell2.right());
  pBox->hidePopup();

  // An empty list opens nothing.
  pModel->DropDownItems.clear();
  QModelIndex Other = pProxy->index(4, 1);
  const QRect o = pView->visualRect(Other);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(o.right() - 2, o.center().y()));
  // The old entries are gone even though no list opened, and the index already names the new cell.
  EXPECT_EQ(pBox->count(), 0);
  EXPECT_FALSE(pBox->view()->isVisible());
  EXPECT_EQ(pView->GetDropDownIndex(), Other);
}

TEST_F(TreeViewTest, ToolTipsGoThroughTheSharedTip) {
  pModel->Append(QModelIndex(), "a first", "0x1");
  pModel->Append(QModelIndex(), "b counter", "0x2a");
  Show();
  CToolTip* pTip = CToolTip::GetInstance();
  // Sends one help event at the centre of the cell and returns what sendEvent reports, which tells
  // whether the event was handled.
  auto Help = [&](const QModelIndex& Index) {
    const QPoint At = pView->visualRect(Index).center();
    QHelpEvent Event(QEvent::ToolTip, At, pView->viewport()->mapToGlobal(At));
    return QApplication::sendEvent(pView->viewport(), &Event);
  };
  pModel->SetRole(pModel->index(0, 0), 0, Qt::ToolTipRole, "the title");
  pModel->SetRole(pModel->index(1, 0), 0, Qt::ToolTipRole, QVariant());
  struct CASE {
    int Row;      // row hovered, column 0
    bool Handled; // the event counts as handled
    TOOLTIP_REQUEST Request;
    const char* sTitle; // title afterwards
  };
  const CASE aCases[] = {
      {0, true, TOOLTIP_REQUEST_SHOW, "the title"},
      {1, false, TOOLTIP_REQUEST_HIDE, ""},
      {0, true, TOOLTIP_REQUEST_SHOW, "the title"},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Row);
    QModelIndex Index = pProxy->index(c.Row, 0);
    const bool Handled = Help(Index);
    // This checks one direction only: a case that expects handling must report it, while for the
    // other either result passes.
    EXPECT_TRUE(Handled || !c.Handled); // otherwise the base view goes on with it
    EXPECT_EQ(pTip->GetRequest(), c.Request);
    // Position and title are compared only for a show request; the hide case's empty title is not
    // looked at.
    if (c.Request == TOOLTIP_REQUEST_SHOW) {
      EXPECT_EQ(pTip->GetRequestPos(),
                pView->viewport()->mapToGlobal(pView->visualRect(Index).center()));
      EXPECT_EQ(pTip->GetTitle(), c.sTitle);
    }
    // The request is carried out later, in the event loop. Waiting for NONE keeps a leftover
    // request from passing as the answer to the next case.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pTip->GetRequest() == TOOLTIP_REQUEST_NONE; }, 2000));
  }
  // Leaving the rows hides the tip and forgets the drop row.
  Help(pProxy->index(0, 0));
  // A drop row is set beforehand so that -1 after leaving shows a change and not the initial
  // state.
  pView->SetDropRow(pProxy->index(1, 0));
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(pView->viewport(), &Leave);
  EXPECT_EQ(pTip->GetRequest(), TOOLTIP_REQUEST_HIDE);
  EXPECT_EQ(pView->GetDropRow(), -1);
}

TEST_F(TreeViewTest, TheExpandBoxLiesWhereItsGeometrySays) {
  Fill();
  Show();
  // Row 10 is open and row 0 closed, so the box is checked in both states.
  pView->expand(pProxy->index(10, 0));
  // The viewport is rendered into an image of its own size, so pixel positions match visualRect()
  // directly.
  QImage Image(pView->viewport()->size(), QImage::Format_ARGB32);
  Image.fill(Qt::transparent);
  pView->viewport()->render(&Image);
  const QColor Frame(0x99, 0x99, 0x99);
  struct CASE {
    int Row;       // top-level row
    bool Children; // has children: a box
  };
  const CASE aCases[] = {{0, true}, {1, false}, {10, true}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Row);
    const QRect Item = pView->visualRect(pProxy->index(c.Row, 0));
    // The branch area runs from x = 0 to the item's left edge; GetExpandBoxRect works from this
    // rectangle.
    const QRect Branch(0, Item.top(), Item.left(), Item.height());
    const QRect Box = GetExpandBoxRect(Branch);
    ASSERT_TRUE(Branch.contains(Box.topLeft()));
    if (c.Children) {
      EXPECT_EQ(Image.pixelColor(Box.topLeft()), Frame);
      EXPECT_EQ(Image.pixelColor(Box.left(), Box.bottom()), Frame);
      // White inside the corner and other colours just outside it together prove a frame one pixel
      // thick at exactly this place.
      EXPECT_EQ(Image.pixelColor(Box.left() + 1, Box.top() + 1), QColor(Qt::white));
      EXPECT_NE(Image.pixelColor(Box.left() - 1, Box.top() + 1), Frame);
      EXPECT_NE(Image.pixelColor(Box.left() + 1, Box.top() - 1), Frame);
    } else {
      // Without children the same spot must stay free of a frame.
      EXPECT_NE(Image.pixelColor(Box.topLeft()), Frame);
    }
    // The grid line along the bottom of the branch area.
    EXPECT_EQ(Image.pixelColor(Branch.left() + 1, Branch.bottom()),
              GetAppColor(COLOR_TABLE_GRID_LINES));
  }
  // The Part's arithmetic for both parities of the free height, and the push to the right.
  struct GEOMETRY {
    QRect Branch, Expect;
  };
  // With h the height and right the branch's last x, the side is h - 2k, and the left edge is one
  // more than the larger of right - h + k and the branch's left. For the first row that is 21 - 12
  // = 9, which becomes 10, and 13 - 21 + 6 = -2, which gives way to 0 and yields 1. QRect's right
  // is left + width - 1, hence 13 for a width of 14.
  const GEOMETRY aGeometry[] = {
      {QRect(0, 0, 14, 21), QRect(1, 5, 10, 10)},   // h 21, k 6: side 9, odd
      {QRect(0, 0, 14, 20), QRect(1, 6, 8, 8)},     // h 20, k 6: side 8, even, one lower
      {QRect(28, 10, 14, 20), QRect(29, 16, 8, 8)}, // deeper: left 41-20+6 = 27 < 28
      {QRect(0, 0, 30, 10), QRect(23, 3, 4, 4)},    // wide: left 29-10+3 = 22, moved right by 1
  };
  for (const GEOMETRY& g : aGeometry)
    EXPECT_EQ(GetExpandBoxRect(g.Branch), g.Expect);
}
