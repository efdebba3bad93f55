// The table header: column order, widths, visibility and sort state through the layout line
// and back onto a fresh view; the line's edge cases; the frame that holds a header.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFrame>
#include <QSignalSpy>
#include <QTest>

#include "core/appsettings.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/testtreemodel.h"

namespace {

using Fatal = QAbstractItemModelTester::FailureReportingMode;

// A sortable tree view over a model with the named columns; its header's table key is Key.
struct TABLE {
  TABLE(const QString& Key, const QStringList& Names) {
    pView = std::make_unique<CTreeView>();
    pView->resize(900, 200);
    QList<int> Flags;
    for (int i = 0; i < Names.size(); ++i)
      Flags << COL_TEXT;
    pModel = new CTestTreeModel(pView.get());
    pModel->setParent(pView.get());
    pModel->SetColumns(Names, Flags);
    pTester = std::make_unique<QAbstractItemModelTester>(pModel, Fatal::Fatal);
    pView->setModel(pModel);
    pModel->Append(QModelIndex(), "x");
    Header()->setObjectName(Key);
  }
  CTableHeader* Header() const { return pView->GetTableHeader(); }
  // Visible logical columns in display order.
  QList<int> Visible() const {
    QList<int> Out;
    for (int n = 0; Header()->GetLogicalIndexOfVisible(n) >= 0; ++n)
      Out << Header()->GetLogicalIndexOfVisible(n);
    return Out;
  }
  std::unique_ptr<CTreeView> pView;
  CTestTreeModel* pModel;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

const QStringList _SIX = {"A", "B", "C", "D", "E", "F"};

QStringList _Names(int n) {
  QStringList Names;
  for (int i = 0; i < n; ++i)
    Names << QString("C%1").arg(i);
  return Names;
}

class TableHeaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    GUITEST_App();
    ResetAppearance();
  }
};

} // namespace

TEST_F(TableHeaderTest, LayoutRoundTripsThroughItsLine) {
  TABLE Saved("Watch1", _SIX);
  CTableHeader* h = Saved.Header();
  h->SetColumnHidden(2, true);
  h->moveSection(h->visualIndex(4), 0);
  const int aWidth[] = {50, 60, 0, 70, 80};
  for (int Column : {0, 1, 3, 4})
    h->resizeSection(Column, aWidth[Column]);
  h->setSortIndicator(3, Qt::DescendingOrder);
  EXPECT_EQ(Saved.Visible(), (QList<int>{4, 0, 1, 3, 5}));
  const QString Line = h->GetUserFileLine();
  EXPECT_TRUE(
      Line.startsWith("TableHeader=\"Watch1\", SortCol=\"D\", SortOrder=\"DESCENDING\", "
                      "VisibleCols=[\"E\";\"A\";\"B\";\"D\";\"F\"], ColWidths=[80;50;60;70;"))
      << Line.toStdString();
  EXPECT_EQ(AppSettings::Value({"AppData", "Watch1"}, "ColNames").toStringList(), _SIX);

  TABLE Restored("Watch1", _SIX);
  CTableHeader* r = Restored.Header();
  QSignalSpy Spy(r, &CTableHeader::SectionVisibilityChanged);
  ASSERT_TRUE(r->ParseUserFileLine(Line));
  r->ApplyLayout();
  EXPECT_EQ(Restored.Visible(), (QList<int>{4, 0, 1, 3, 5}));
  EXPECT_TRUE(r->isSectionHidden(2));
  for (int Column : {0, 1, 3, 4})
    EXPECT_EQ(r->sectionSize(Column), aWidth[Column]) << Column;
  EXPECT_EQ(r->sortIndicatorSection(), 3);
  EXPECT_EQ(r->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(Spy.count(), 6 + 5); // every section hidden, then the visible ones shown
  // The same line again, but for the stretched last column, which a hidden view leaves at its
  // default width of 26 and the line brings back as 27.
  EXPECT_EQ(r->GetUserFileLine().section(';', 0, -2), Line.section(';', 0, -2));
}

// Fault: the order was restored by at most n + 1 swaps of neighbours, too few for most
// orders; a reversed table came back half sorted.
TEST_F(TableHeaderTest, AnyColumnOrderIsRestored) {
  TABLE Saved("Order", _SIX);
  for (int i = 0; i < 6; ++i)
    Saved.Header()->moveSection(Saved.Header()->visualIndex(i), 0);
  EXPECT_EQ(Saved.Visible(), (QList<int>{5, 4, 3, 2, 1, 0}));
  TABLE Restored("Order", _SIX);
  ASSERT_TRUE(Restored.Header()->ParseUserFileLine(Saved.Header()->GetUserFileLine()));
  Restored.Header()->ApplyLayout();
  EXPECT_EQ(Restored.Visible(), (QList<int>{5, 4, 3, 2, 1, 0}));
}

TEST_F(TableHeaderTest, EdgeCasesOfTheLine) {
  struct CASE {
    const char* sLine;  // the line given
    bool Accepted;      // ParseUserFileLine
    QList<int> Visible; // visible columns after ApplyLayout (unchanged when rejected)
    QList<int> Widths;  // widths of the first visible columns, -1 not checked
    int SortColumn;     // pending sort column
    int SortOrder;      // pending sort order
  };
  const QList<int> All = {0, 1, 2, 3, 4, 5};
  const CASE aCases[] = {
      {R"(TableHeader="Edge", VisibleCols=["A";"B";"C";"D"], ColWidths=[10;200])",
       true,
       {0, 1, 2, 3},
       {27, 200, 100},
       0,
       0},
      {R"(TableHeader="Other", VisibleCols=["A"])", false, All, {}, 0, 0},
      {R"(TableHeader="Edge", VisibleCols=["B";"A"] // VisibleCols=["C"])", true, {1, 0}, {}, 0, 0},
      {R"(TableHeader="Edge", VisibleCols=["B"] $$ ColWidths=[5])", true, {1}, {}, 0, 0},
      {R"(TableHeader="Edge", SortOrder="ascending", VisibleCols=["A"])", true, {0}, {}, 0, 0},
      {R"(TableHeader="Edge", SortOrder="UP", VisibleCols=["A"])", true, {0}, {}, 0, 1},
      {R"(TableHeader="Edge", SortCol="E", VisibleCols=["A"])", true, {0}, {}, 4, 0},
      {R"(TableHeader="Edge", SortCol="Nope", VisibleCols=["A"])", true, {0}, {}, 0, 0},
      {R"(TableHeader="Edge", SortCol=None, VisibleCols=["A"])", true, {0}, {}, -1, 0},
      {R"(TableHeader="Edge", VisibleCols=["Z";"F";"Y";"A"], ColWidths=[x;44])",
       true,
       {5, 0},
       {44},
       0,
       0},
      {R"(TableHeader="Edge", VisibleCols=["Z"])", false, All, {}, 0, 0},
      {R"(TableHeader="Edge")", false, All, {}, 0, 0},
      {R"(garbage)", false, All, {}, 0, 0},
      {"", false, All, {}, 0, 0},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sLine);
    TABLE t("Edge", _SIX);
    EXPECT_EQ(t.Header()->ParseUserFileLine(c.sLine), c.Accepted);
    EXPECT_EQ(t.Header()->IsLayoutValid(), c.Accepted);
    t.Header()->ApplyLayout();
    EXPECT_EQ(t.Visible(), c.Visible);
    for (int i = 0; i < c.Widths.size(); ++i)
      EXPECT_EQ(t.Header()->sectionSize(c.Visible[i]), c.Widths[i]) << i;
    EXPECT_EQ(t.Header()->GetPendingLayout().SortColumn, c.SortColumn);
    EXPECT_EQ(t.Header()->GetPendingLayout().SortOrder, c.SortOrder);
  }
}

// Fault: the header's minimum section size was its font's widest glyph, so in a font with wide
// glyphs a restored narrow width came back wider and a dragged-narrow column was never narrow
// enough to ask for auto-sizing.
TEST_F(TableHeaderTest, NarrowWidthsHoldWhateverTheFont) {
  for (int Points : {8, 48}) {
    SCOPED_TRACE(Points);
    TABLE t("Edge", _SIX);
    QFont Font = t.Header()->font();
    Font.setPointSize(Points);
    t.Header()->setFont(Font);
    if (Points == 48) {
      ASSERT_GT(QFontMetrics(Font).maxWidth(), 27); // a font whose widest glyph is wider
    }
    ASSERT_TRUE(t.Header()->ParseUserFileLine(
        R"(TableHeader="Edge", VisibleCols=["A";"B";"C"], ColWidths=[10;200;100])"));
    t.Header()->ApplyLayout();
    EXPECT_EQ(t.Header()->sectionSize(0), 27);
    t.Header()->resizeSection(1, 10);
    EXPECT_EQ(t.Header()->sectionSize(1), 10);
  }
}

TEST_F(TableHeaderTest, ARejectedLineLeavesThePendingLayout) {
  TABLE t("Keep", _SIX);
  ASSERT_TRUE(t.Header()->ParseUserFileLine(R"(TableHeader="Keep", VisibleCols=["C"])"));
  EXPECT_FALSE(t.Header()->ParseUserFileLine(R"(TableHeader="Else", VisibleCols=["A"])"));
  EXPECT_TRUE(t.Header()->IsLayoutValid());
  EXPECT_EQ(t.Header()->GetPendingLayout().aVisible[0], 2);
}

TEST_F(TableHeaderTest, WithheldColumnsStayHiddenAndNewColumnsAreShownFirst) {
  TABLE w("Withheld", _SIX);
  w.Header()->SetColumnAvailable(1, false);
  ASSERT_TRUE(w.Header()->ParseUserFileLine(R"(TableHeader="Withheld", VisibleCols=["A";"B"])"));
  w.Header()->ApplyLayout();
  EXPECT_EQ(w.Visible(), QList<int>{0});
  EXPECT_FALSE(w.Header()->ParseUserFileLine(R"(TableHeader="Withheld", VisibleCols=["B"])"));
  w.Header()->SetColumnAvailable(1, true);
  EXPECT_TRUE(w.Header()->ParseUserFileLine(R"(TableHeader="Withheld", VisibleCols=["B"])"));

  // "F" did not exist when the line was written; without a name list "Auto" counts as new.
  AppSettings::SetValue({"AppData", "Grown"}, "ColNames", QStringList{"A", "B", "C", "D", "E"});
  TABLE g("Grown", _SIX);
  ASSERT_TRUE(g.Header()->ParseUserFileLine(R"(TableHeader="Grown", VisibleCols=["C";"A"])"));
  g.Header()->ApplyLayout();
  EXPECT_EQ(g.Visible(), (QList<int>{5, 2, 0}));
  // Fault: a column new since the save was shown even when the window withholds it.
  TABLE gw("Grown", _SIX);
  gw.Header()->SetColumnAvailable(5, false);
  ASSERT_TRUE(gw.Header()->ParseUserFileLine(R"(TableHeader="Grown", VisibleCols=["C";"A"])"));
  gw.Header()->ApplyLayout();
  EXPECT_EQ(gw.Visible(), (QList<int>{2, 0}));
  TABLE a("NoNames", {"A", "Auto", "C"});
  ASSERT_TRUE(a.Header()->ParseUserFileLine(R"(TableHeader="NoNames", VisibleCols=["C"])"));
  a.Header()->ApplyLayout();
  EXPECT_EQ(a.Visible(), (QList<int>{1, 2}));
}

TEST_F(TableHeaderTest, OnlyThirtyTwoColumnsTakePart) {
  TABLE Wide("Wide", _Names(40));
  const QString Line = Wide.Header()->GetUserFileLine();
  EXPECT_EQ(Line.section("VisibleCols=", 1).section(']', 0, 0).split(';').size(), 32);
  EXPECT_FALSE(Line.contains("\"C32\""));
  TABLE Restored("Wide", _Names(40));
  ASSERT_TRUE(Restored.Header()->ParseUserFileLine(Line));
  Restored.Header()->ApplyLayout();
  EXPECT_EQ(Restored.Visible().size(), 32);
  EXPECT_EQ(Restored.Header()->GetPendingLayout().NumVisible, 32);
}

TEST_F(TableHeaderTest, VisiblePositionsAndNamesAndHeaderLook) {
  TABLE t("Look", _SIX);
  CTableHeader* h = t.Header();
  h->SetColumnHidden(1, true);
  h->moveSection(h->visualIndex(3), 0);
  EXPECT_EQ(h->GetLogicalIndexOfVisible(0), 3);
  EXPECT_EQ(h->GetLogicalIndexOfVisible(5), -1);
  EXPECT_EQ(h->GetVisiblePosition(3), 0);
  EXPECT_EQ(h->GetVisiblePosition(1), -1);
  EXPECT_EQ(h->FindColumnByName("E"), 4);
  EXPECT_EQ(h->FindColumnByName("e"), -1);
  EXPECT_EQ(h->height(), GetAppFontLineHeight(FONT_TABLE_HEADER) + 7);
  EXPECT_EQ((int)h->defaultAlignment(), 0x81);
  EXPECT_TRUE(h->stretchLastSection());
  TABLE p("Code Profile", {"Function", "Count"});
  EXPECT_EQ(p.Header()->GetColumnName(0), "File / Function");
  EXPECT_EQ(p.Header()->FindColumnByName("File / Function"), 0);
  h->StoreVisibleColumns = false;
  EXPECT_TRUE(h->GetUserFileLine().contains(R"(VisibleCols=["A";"B";"C";"D";"E";"F"])"));
}

TEST_F(TableHeaderTest, FilterHeaderViewHoldsTheHeaderAboveTheRows) {
  CWindow Window;
  Window.resize(400, 300);
  auto* pFrame = new CModelViewWindowFilterHeaderView(&Window);
  pFrame->resize(400, 300);
  TABLE t("Framed", _SIX);
  CTreeView* pView = t.pView.release();
  pFrame->SetView(pView);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  EXPECT_EQ(pFrame->GetWindow(), &Window);
  auto* pHeaderFrame = pFrame->findChild<QFrame*>("frameTableHeader");
  ASSERT_NE(pHeaderFrame, nullptr);
  EXPECT_EQ(pView->header()->parentWidget(), pHeaderFrame);
  EXPECT_TRUE(pView->header()->isVisible());
  EXPECT_EQ(pHeaderFrame->height(), pView->header()->height());
  // The header sits right above the rows, which start at the top of the view's viewport.
  const QPoint HeaderBottom = pView->header()->mapTo(pFrame, QPoint(0, pView->header()->height()));
  const QPoint RowsTop = pView->viewport()->mapTo(pFrame, QPoint(0, 0));
  EXPECT_EQ(HeaderBottom.y(), RowsTop.y());
  EXPECT_EQ(pView->visualRect(t.pModel->index(0, 0)).top(), 0);
  // The header still sorts and restores the view.
  ASSERT_TRUE(pView->GetTableHeader()->ParseUserFileLine(
      R"(TableHeader="Framed", SortCol="B", SortOrder="DESCENDING", VisibleCols=["B"])"));
  pView->GetTableHeader()->ApplyLayout();
  EXPECT_EQ(pView->header()->sortIndicatorSection(), 1);
  EXPECT_EQ(pView->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}
