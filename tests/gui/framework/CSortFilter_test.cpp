// The sort and filter proxy: column filters over whole trees, highlights of matches, sorting
// rules by model kind and column flags, the debounce timer and the lazy refresh of painted
// rows; model and proxy run under QAbstractItemModelTester throughout.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

#include "core/sysvar.h"
#include "elf/dwarf/dwarf_codes.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/testtreemodel.h"
#include "tests/support/test_tool.h"
#include "values/CSymbol.h"

namespace {

using Fatal = QAbstractItemModelTester::FailureReportingMode;

// Texts of the rows the proxy shows, depth first, as "parent/child" paths.
void _Collect(const QAbstractItemModel& Model, const QModelIndex& Parent, const QString& Prefix,
              QStringList& Out) {
  for (int Row = 0; Row < Model.rowCount(Parent); ++Row) {
    QModelIndex Index = Model.index(Row, 0, Parent);
    // Parents are listed before their children, and the path doubles as the prefix one level down.
    // A row with empty text at the top level appears as "".
    QString Path = Prefix + Index.data().toString();
    Out << Path;
    _Collect(Model, Index, Path + "/", Out);
  }
}

QStringList _Visible(const QAbstractItemModel& Model) {
  QStringList Out;
  _Collect(Model, QModelIndex(), "", Out);
  return Out;
}

// Common setup: a tree view with the proxy between it and a three-column test model. Tests edit
// the model through pModel, filter through pProxy and read the result with _Visible. The two raw
// pointers are valid only while pView lives.
class SortFilterTest : public ::testing::Test {
protected:
  void SetUp() override {
    GUITEST_App();
    ResetAppearance();
    pView = std::make_unique<CTreeView>();
    pModel = new CTestTreeModel(pView.get());
    // Parented to the view, the model is deleted along with it.
    pModel->setParent(pView.get());
    pModel->SetColumns({"Name", "Count", "Ratio"},
                       {COL_TEXT, COL_NUMERIC | COL_DEC, COL_NUMERIC | COL_FLOAT});
    pProxy = new CSortFilter(pView.get(), pModel);
    pProxy->setSourceModel(pModel);
    pView->setModel(pProxy);
    // In Fatal mode a broken model contract aborts the run at the moment it happens. Model and
    // proxy each get a tester, so a failure shows which of the two broke the rules.
    pModelTester = std::make_unique<QAbstractItemModelTester>(pModel, Fatal::Fatal);
    pProxyTester = std::make_unique<QAbstractItemModelTester>(pProxy, Fatal::Fatal);
  }
  void TearDown() override {
    // The testers go first because they watch the model and the proxy, and destroying the view
    // deletes the model.
    pProxyTester.reset();
    pModelTester.reset();
    pView.reset();
  }
  QModelIndex Add(const QModelIndex& Parent, const QString& Name, const QString& Count,
                  const QString& Ratio = QString()) {
    // Append fills the first two columns and returns the index that callers use as parent for
    // further rows; the ratio goes into column 2 separately.
    QModelIndex Index = pModel->Append(Parent, Name, Count);
    pModel->SetText(Index, 2, Ratio);
    return Index;
  }
  // alpha 10 { beta 21, gamma 5 }, Delta 20 { alphabet 30 }, omega 15, and the entry row.
  void BuildTree() {
    QModelIndex Alpha = Add(QModelIndex(), "alpha", "10", "0.25");
    Add(Alpha, "beta", "21", "0.75");
    Add(Alpha, "gamma", "5", "1.5");
    QModelIndex Delta = Add(QModelIndex(), "Delta", "20", "0.5");
    Add(Delta, "alphabet", "30", "2");
    Add(QModelIndex(), "omega", "15", "0.125");
    QModelIndex Entry = Add(QModelIndex(), "", "");
    // The flag on column 0 exempts this row from filtering: the tests below expect "" even from
    // filters that match no text, such as "a*p", and from filters on the other columns.
    pModel->SetRole(Entry, 0, ROLE_ENTRY_ROW, true);
  }
  // Null if the view has a delegate of another type.
  CItemDelegate* Delegate() { return qobject_cast<CItemDelegate*>(pView->itemDelegate()); }

  std::unique_ptr<CTreeView> pView;
  CTestTreeModel* pModel;
  CSortFilter* pProxy;
  std::unique_ptr<QAbstractItemModelTester> pModelTester, pProxyTester;
};

} // namespace

TEST_F(SortFilterTest, ColumnFiltersOverTheWholeTree) {
  BuildTree();
  // Taken before any filter is set, this is also the expected result of "*", which matches
  // everything.
  const QStringList All = _Visible(*pProxy);
  ASSERT_EQ(All.size(), 7);
  struct CASE {
    int Column;          // filtered column
    const char* sFilter; // its text
    QStringList Expect;  // rows shown
  };
  // A matching row brings its whole subtree, and a failing text row stays if a child matches. With
  // "al", beta and gamma show because alpha matches, while Delta shows only because of alphabet.
  const QStringList AlphaAndDelta = {"alpha", "alpha/beta",     "alpha/gamma",
                                     "Delta", "Delta/alphabet", ""};
  // Ranges include both ends and are tested from the top down. With "15-25", alpha (10) fails and
  // takes beta (21) with it, Delta (20) passes and brings alphabet (30) although that is out of
  // range, and omega (15) sits on the lower bound. "0x14" is 20, so it selects the same rows as
  // "20".
  const CASE aCases[] = {
      // Text columns: case-insensitive substring, stars anchor, a star inside is literal.
      {0, "al", AlphaAndDelta},
      {0, "ALP", AlphaAndDelta},
      {0, "al*", AlphaAndDelta},
      {0, "*ta", {"alpha", "alpha/beta", "Delta", "Delta/alphabet", ""}},
      {0, "*alpha*", AlphaAndDelta},
      {0, "a*p", {""}},
      {0, "mm", {"alpha", "alpha/gamma", ""}},
      {0, "*", All},
      // Integer ranges; a failing numeric row hides its children untested (beta is 21).
      {1, "15-25", {"Delta", "Delta/alphabet", "omega", ""}},
      {1, " 15 - 25 ", {"Delta", "Delta/alphabet", "omega", ""}},
      {1, "20", {"Delta", "Delta/alphabet", ""}},
      {1, ">20", {""}},
      {1, ">=20", {"Delta", "Delta/alphabet", ""}},
      {1, "<15", {"alpha", "alpha/beta", "alpha/gamma", ""}},
      {1, "<=15", {"alpha", "alpha/beta", "alpha/gamma", "omega", ""}},
      {1, "0x14", {"Delta", "Delta/alphabet", ""}},
      {1, "-5", {""}},
      {1, "abc", {""}},
      // Floating ranges.
      {2, ">0.25", {"Delta", "Delta/alphabet", ""}},
      {2, "0.1-0.3", {"alpha", "alpha/beta", "alpha/gamma", "omega", ""}},
      {2, "<0.25", {"omega", ""}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::to_string(c.Column) + " " + c.sFilter);
    // Filters are kept per column, so a record left by a case on another column would otherwise
    // remain in the map.
    pProxy->ColumnFilters.clear();
    pProxy->SetColumnFilter(c.Column, c.sFilter);
    // SetColumnFilter only records the text and starts the timer; this call runs the pass at once,
    // so the table needs no waiting.
    pProxy->InvalidateFilter();
    EXPECT_EQ(_Visible(*pProxy), c.Expect);
  }
}

TEST_F(SortFilterTest, RangesOfEachFormAndKind) {
  // 2^-23 is the distance between neighbouring single-precision floats from 1 to 2. Strict
  // floating bounds move by it, so ">1.5" starts at 1.5 + 2^-23, while strict integer bounds move
  // by 1, so ">20" starts at 21.
  const double Step = 1.0 / (1 << 23);
  struct CASE {
    const char* sText; // filter text
    int Flags;         // column flags
    int Base;          // number base
    int IsRange;       // parsed
    double Min, Max;   // bounds
  };
  // Bounds are doubles, and INT64_MAX converted to double rounds up to 2^63. For the empty range
  // Min is the next double above that and Max is 2^63 itself, so Min exceeds Max and no value can
  // satisfy both. Text that is no range, such as "-3", leaves IsRange and both bounds at 0.
  const CASE aCases[] = {
      {"10-20", COL_NUMERIC, 10, 1, 10, 20},
      {">20", COL_NUMERIC, 10, 1, 21, (double)INT64_MAX},
      {"<20", COL_NUMERIC, 10, 1, (double)INT64_MIN, 19},
      {"<=20", COL_NUMERIC, 10, 1, (double)INT64_MIN, 20},
      {">=20", COL_NUMERIC, 10, 1, 20, (double)INT64_MAX},
      {"ff", COL_NUMERIC | COL_HEX, 16, 1, 255, 255},
      {"1k", COL_NUMERIC, 10, 1, 1000, 1000},
      // Nothing lies beyond the 64-bit limits: the range is empty.
      {">9223372036854775807", COL_NUMERIC, 10, 1, std::nextafter((double)INT64_MAX, DBL_MAX),
       (double)INT64_MAX},
      {">1.5", COL_NUMERIC | COL_FLOAT, 0, 1, 1.5 + Step, DBL_MAX},
      {"<1.5", COL_NUMERIC | COL_FLOAT, 0, 1, -DBL_MAX, 1.5 - Step},
      {"-3", COL_NUMERIC, 10, 0, 0, 0},
      {"x-3", COL_NUMERIC, 10, 0, 0, 0},
      {"abc", COL_TEXT, 0, 0, 0, 0},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    COLUMN_FILTER f = SORTFILTER_ParseFilter(c.sText, c.Flags, c.Base);
    // A filter counts as active even when its text does not parse as a range, and the text is kept
    // exactly as typed.
    EXPECT_EQ(f.Active, 1);
    EXPECT_EQ(f.IsRange, c.IsRange);
    EXPECT_EQ(f.Min, c.Min);
    EXPECT_EQ(f.Max, c.Max);
    EXPECT_EQ(f.Text, c.sText);
  }
}

TEST_F(SortFilterTest, RecordsTextsAndRangesPerColumn) {
  BuildTree();
  // A column without a record answers a default: inactive, text "*", with IsRange and NumberBase
  // following the column flags. Column 1 is numeric and decimal, hence 1 and 10; the text column 0
  // gives IsRange 0.
  COLUMN_FILTER Default = pProxy->GetColumnFilter(1);
  EXPECT_EQ(Default.Active, 0);
  EXPECT_EQ(Default.IsRange, 1);
  EXPECT_EQ(Default.NumberBase, 10);
  EXPECT_EQ(Default.Text, "*");
  EXPECT_EQ(pProxy->GetColumnFilter(0).IsRange, 0);
  double Min = 0, Max = 0;
  // IsRange in the default record only tells the kind of column; without a recorded filter there
  // are no bounds to return.
  EXPECT_FALSE(pProxy->GetColumnFilterRange(1, Min, Max));
  pProxy->SetColumnFilter(1, "3-4");
  EXPECT_TRUE(pProxy->GetColumnFilterRange(1, Min, Max));
  EXPECT_EQ(Min, 3);
  EXPECT_EQ(Max, 4);
  EXPECT_EQ(pProxy->GetColumnFilterText(1), "3-4");
  // Read from the source model and before any filter pass: recording a filter is enough to raise
  // the flag there, and removing the last one clears it.
  EXPECT_TRUE(pModel->index(0, 0).data(ROLE_FILTERS_ACTIVE).toBool());
  // An empty text removes the record instead of storing one, so the map ends up empty and the text
  // reads as the default "*".
  pProxy->SetColumnFilter(1, "");
  EXPECT_EQ(pProxy->GetColumnFilterText(1), "*");
  EXPECT_TRUE(pProxy->ColumnFilters.isEmpty());
  EXPECT_FALSE(pModel->index(0, 0).data(ROLE_FILTERS_ACTIVE).toBool());
}

TEST_F(SortFilterTest, TypingRunsTheFilterHalfASecondAfterTheLastChange) {
  BuildTree();
  // A direct pass leaves no timer pending, so the pending state checked after the next call can
  // come only from SetColumnFilter.
  pProxy->InvalidateFilter();
  EXPECT_FALSE(pProxy->IsInvalidatePending());
  pProxy->SetColumnFilter(0, "om");
  EXPECT_TRUE(pProxy->IsInvalidatePending());
  EXPECT_EQ(_Visible(*pProxy).size(), 7); // nothing filtered before the timer runs
  // qWaitFor keeps processing events, without which the timer could not fire. The two-second limit
  // leaves ample room for the half-second delay, and running into it returns false.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !pProxy->IsInvalidatePending(); }, 2000));
  EXPECT_EQ(_Visible(*pProxy), (QStringList{"omega", ""}));
}

TEST_F(SortFilterTest, MatchesAreHighlightedInTheDelegate) {
  BuildTree();
  pProxy->SetColumnFilter(0, "*TA");
  pProxy->InvalidateFilter();
  const QRgb Color = GetAppColor(COLOR_MATCH_HIGHLIGHT).rgb();
  QModelIndex Delta = pModel->index(1, 0);
  // Highlights are looked up with source model indexes, not proxy ones. In "Delta" the match "ta"
  // starts at 3 and is 2 long: the star takes no part in the span and case is ignored.
  QList<TEXT_SPAN> Spans = Delegate()->GetHighlights(Delta);
  ASSERT_EQ(Spans.size(), 1);
  EXPECT_EQ(Spans[0].Start, 3);
  EXPECT_EQ(Spans[0].Len, 2);
  EXPECT_EQ(Spans[0].Color, Color);
  EXPECT_TRUE(Delegate()->GetHighlights(pModel->index(0, 0)).isEmpty()); // alpha failed
  // alpha itself has no highlight, being visible only because of this child, beta, which ends in
  // "ta".
  EXPECT_EQ(Delegate()->GetHighlights(pModel->index(0, 0, pModel->index(0, 0))).size(), 1);
  pProxy->ColumnFilters.clear();
  pProxy->InvalidateFilter();
  EXPECT_TRUE(Delegate()->GetHighlights(Delta).isEmpty());
}

// Matches two and three levels down keep every row above them, in a filter pass and when a
// row is evaluated on its own; failing rows beside them stay hidden.
TEST_F(SortFilterTest, DeepMatchesKeepEveryAncestor) {
  const QModelIndex Top = Add(QModelIndex(), "top", "1");
  const QModelIndex Mid = Add(Top, "mid", "2");
  // x1 fails beside two hits, so the pass has to judge each sibling separately instead of showing
  // all of mid's children once one matches.
  for (const char* s : {"x1", "hit1", "hit2"})
    Add(Mid, s, "3");
  const QModelIndex Mid2 = Add(Top, "mid2", "4");
  const QModelIndex Hit3 = Add(Mid2, "hit3", "5");
  // A branch without a hit: mid3 and x2 must both disappear although their ancestor top stays.
  Add(Add(Top, "mid3", "6"), "x2", "7");
  Add(QModelIndex(), "omega", "8");
  pProxy->SetColumnFilter(0, "hit");
  pProxy->InvalidateFilter();
  EXPECT_EQ(_Visible(*pProxy), (QStringList{"top", "top/mid", "top/mid/hit1", "top/mid/hit2",
                                            "top/mid2", "top/mid2/hit3"}));
  // With the verdicts of the full pass gone, those found below can come only from evaluating Hit3
  // alone.
  pProxy->ItemVerdicts.clear();
  pProxy->EvaluateFilter(Hit3, 0);
  EXPECT_EQ(pProxy->ItemVerdicts.value(pModel->GetItemId(Hit3)), 1);
  EXPECT_EQ(pProxy->ItemVerdicts.value(pModel->GetItemId(Mid2)), 1);
  EXPECT_EQ(pProxy->ItemVerdicts.value(pModel->GetItemId(Top)), 1);
  // Exactly hit3, mid2 and top: a match is passed up to the ancestors, but no verdict is stored
  // for siblings such as mid or for omega.
  EXPECT_EQ(pProxy->ItemVerdicts.size(), 3);
}

TEST_F(SortFilterTest, ChildFilterModeTwoTestsOnlyTheFirstChild) {
  BuildTree();
  // With mode 2 on alpha only beta, its first child, is tested against "gamma". It fails, so alpha
  // is hidden together with the gamma row that would have matched.
  pModel->SetRole(pModel->index(0, 0), 0, ROLE_CHILD_FILTER_MODE, 2);
  pProxy->SetColumnFilter(0, "gamma");
  pProxy->InvalidateFilter();
  EXPECT_EQ(_Visible(*pProxy), QStringList{""});
  // Mode 0 tests no children at all: beta is the first child and matches, yet alpha still
  // disappears.
  pModel->SetRole(pModel->index(0, 0), 0, ROLE_CHILD_FILTER_MODE, 0);
  pProxy->SetColumnFilter(0, "beta");
  pProxy->InvalidateFilter();
  EXPECT_EQ(_Visible(*pProxy), QStringList{""});
}

TEST_F(SortFilterTest, RowsAddedAfterAPassStayVisibleAndRemovalsKeepTheProxyConsistent) {
  BuildTree();
  pProxy->SetColumnFilter(0, "omega");
  pProxy->InvalidateFilter();
  // zeta does not match "omega" but has had no verdict yet, and a row without a verdict is shown
  // until the next pass.
  Add(QModelIndex(), "zeta", "1");
  EXPECT_TRUE(_Visible(*pProxy).contains("zeta"));
  // Removes alpha and Delta with their subtrees while some of those rows are hidden in the proxy.
  // The pass that follows also judges zeta and hides it.
  pModel->removeRows(0, 2);
  pProxy->InvalidateFilter();
  EXPECT_EQ(_Visible(*pProxy), (QStringList{"omega", ""}));
  pModel->Reset();
  EXPECT_EQ(pProxy->rowCount(), 0);
}

TEST_F(SortFilterTest, SortRulesByModelKindAndColumnFlags) {
  // name, count (role 33), sort group (role 37)
  struct ROW {
    const char* sName;
    qlonglong Count;
    bool Group;
  };
  // Neither names nor counts are in order here, so no expected ascending or descending order
  // matches the insertion order by accident. The count 10 tells numeric sorting from text sorting,
  // which would put it before 2.
  const ROW aRows[] = {{"b", 3, false}, {"C", 1, true}, {"a", 2, false}, {"d", 10, true}};
  struct CASE {
    const char* sKind; // object name of the data model
    int Column;        // sort column
    Qt::SortOrder Order;
    QStringList Expect; // names in view order, the entry row "" included
  };
  const auto Asc = Qt::AscendingOrder, Desc = Qt::DescendingOrder;
  // Where a model kind uses the sort group, grouped rows stay on top in both orders and only the
  // order inside each group flips: C, d, a, b becomes d, C, b, a. The call stack ignores names and
  // uses the row order, b, C, a, d, or its reverse. The entry row is last in either order.
  const CASE aCases[] = {
      {"", 0, Asc, {"a", "b", "C", "d", ""}},
      {"", 0, Desc, {"d", "C", "b", "a", ""}},
      {"", 1, Asc, {"C", "a", "b", "d", ""}},
      {"", 1, Desc, {"d", "b", "a", "C", ""}},
      {"SrcFilesDataModel", 0, Asc, {"C", "d", "a", "b", ""}},
      {"SrcFilesDataModel", 0, Desc, {"d", "C", "b", "a", ""}},
      {"SrcFilesDataModel", 1, Asc, {"C", "a", "b", "d", ""}},
      {"SymbolsDataModel", 0, Asc, {"C", "d", "a", "b", ""}},
      {"SymbolsDataModel", 1, Desc, {"d", "C", "b", "a", ""}},
      {"CodeProfileDataModel", 1, Asc, {"C", "d", "a", "b", ""}},
      {"CodeProfileDataModel", 1, Desc, {"d", "C", "b", "a", ""}},
      {"CallGraphDataModel", 1, Asc, {"C", "a", "b", "d", ""}},
      {"CallStackDataModel", 0, Asc, {"b", "C", "a", "d", ""}},
      {"CallStackDataModel", 0, Desc, {"d", "a", "C", "b", ""}},
  };
  // Items of a symbols model stand for their symbols: here watched roots.
  CSymbol aSymbols[5];
  for (CSymbol& Symbol : aSymbols)
    Symbol.SetRootFlag();
  for (const ROW& r : aRows) {
    // The loop variable is a reference into aRows, so the pointer difference is the row number;
    // iterating by value would break it. The last symbol, number 4, is left for the entry row.
    QModelIndex Index = pModel->Append(QModelIndex(), r.sName, QString::number(r.Count),
                                       (quintptr)&aSymbols[&r - aRows]);
    pModel->SetRole(Index, 1, ROLE_RAW_VALUE, r.Count);
    // The group is set on both columns because the cases sort by either; the entry flag below is
    // doubled for the same reason.
    pModel->SetRole(Index, 0, ROLE_SORT_GROUP, r.Group);
    pModel->SetRole(Index, 1, ROLE_SORT_GROUP, r.Group);
  }
  QModelIndex Entry = pModel->Append(QModelIndex(), "", "", (quintptr)&aSymbols[4]);
  pModel->SetRole(Entry, 0, ROLE_ENTRY_ROW, true);
  pModel->SetRole(Entry, 1, ROLE_ENTRY_ROW, true);
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::string(c.sKind) + " " + std::to_string(c.Column) + " " +
                 std::to_string(c.Order));
    pModel->setObjectName(c.sKind);
    // Column -1 puts the rows back in source order, so no case can pass on an order left by the
    // one before.
    pView->sortByColumn(-1, Asc);
    pView->sortByColumn(c.Column, c.Order);
    EXPECT_EQ(_Visible(*pProxy), c.Expect);
  }
  // Layout 1 turns the call stack around: ascending now gives what descending gave in the table.
  SYSVAR_SetInt(PREF_CALLSTACK_LAYOUT, 1);
  pModel->setObjectName("CallStackDataModel");
  pView->sortByColumn(-1, Asc);
  pView->sortByColumn(0, Asc);
  EXPECT_EQ(_Visible(*pProxy), (QStringList{"d", "a", "C", "b", ""}));
  // The setting is not part of the fixture, so it is put back for the tests that follow.
  SYSVAR_SetInt(PREF_CALLSTACK_LAYOUT, 0);

  // Sorting off: the rows keep the model's order.
  pModel->setObjectName("");
  pView->setSortingEnabled(false);
  // Called on the proxy directly: with sorting disabled in the view even this request has no
  // effect. By count the rows would be C, a, b, d.
  pProxy->sort(1, Asc);
  EXPECT_EQ(_Visible(*pProxy), (QStringList{"b", "C", "a", "d", ""}));
}

TEST_F(SortFilterTest, NearlyEqualDoublesSortBySecondKeyThenByName) {
  struct ROW {
    const char* sName;
    double Key;
    QVariant Key2;
  };
  // y's key is greater than 1.0 but by less than Eps, so an exact comparison would put it after z.
  // Only when the two count as equal can the second keys, 1.0 against 2.0, put y first.
  const double Eps = (double)1e-15f;
  const ROW aRows[] = {{"z", 1.0, 2.0},
                       {"y", 1.0 + Eps / 2, 1.0},
                       {"x", 1.0, QVariant()},
                       {"w", 1.0, QVariant()},
                       {"v", 0.5, QVariant()}};
  for (const ROW& r : aRows) {
    QModelIndex Index = Add(QModelIndex(), r.sName, "");
    pModel->SetRole(Index, 1, ROLE_RAW_VALUE, r.Key);
    // An invalid second key leaves the role unset, which differs from storing a value of 0.
    if (r.Key2.isValid()) pModel->SetRole(Index, 1, ROLE_SORT_KEY2, r.Key2);
  }
  pView->sortByColumn(1, Qt::AscendingOrder);
  // z and y tie on role 33 and split by role 34 (y first); w and x tie and split by name; a
  // tie without second keys on one side falls to the name as well.
  QStringList Order = _Visible(*pProxy);
  EXPECT_EQ(Order.first(), "v");
  EXPECT_LT(Order.indexOf("y"), Order.indexOf("z"));
  EXPECT_LT(Order.indexOf("w"), Order.indexOf("x"));
}

TEST_F(SortFilterTest, NumericSortWithoutRawValuesParsesTheTexts) {
  // Parsed, these are 16, 9, 1000, no number and 12. A text comparison would put "0x10" and "12"
  // before "9". The empty text has no entry-row flag here, so it sorts first instead of last.
  const char* apCounts[] = {"0x10", "9", "1k", "", "12"};
  for (const char* s : apCounts)
    Add(QModelIndex(), s, s);
  pView->sortByColumn(1, Qt::AscendingOrder);
  QStringList Names;
  for (int Row = 0; Row < pProxy->rowCount(); ++Row)
    Names << pProxy->index(Row, 0).data().toString();
  EXPECT_EQ(Names, (QStringList{"", "9", "12", "0x10", "1k"}));
}

TEST_F(SortFilterTest, PaintingABackgroundUpdatesAStaleVisibleItem) {
  BuildTree();
  pView->resize(300, 200);
  pView->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pView.get()));
  // Showing the window may already have painted rows and recorded updates; from here on only the
  // explicit data() calls count, as no events are processed in between.
  pModel->Updated.clear();
  QModelIndex Omega = pProxy->index(2, 0);
  // The returned colour is irrelevant: asking for the background is what a paint does, and it is
  // this request that triggers the update of a stale row.
  pProxy->data(Omega, Qt::BackgroundRole);
  ASSERT_EQ(pModel->Updated.size(), 1);
  EXPECT_EQ(QModelIndex(pModel->Updated[0]), pProxy->mapToSource(Omega));
  pModel->setData(pProxy->mapToSource(Omega), 2, ROLE_UPDATE_STATE); // read pending
  pProxy->data(Omega, Qt::BackgroundRole);
  // Still one entry: a row whose read is pending is not requested again by a repaint.
  EXPECT_EQ(pModel->Updated.size(), 1);
}

TEST_F(SortFilterTest, BoundsBeyondTheLimitsMatchNothing) {
  const QModelIndex Max = Add(QModelIndex(), "max", "9223372036854775807");
  pModel->SetRole(Max, 1, ROLE_RAW_VALUE, (qlonglong)INT64_MAX);
  Add(QModelIndex(), "one", "1");
  struct CASE {
    const char* sFilter; // on the count column
    QStringList Expect;  // rows shown
  };
  // The largest 64-bit value and the bound of ">=" both become 2^63 as doubles, so they still
  // compare equal. Strictly above the limit the range is empty, and "max" must not slip in through
  // rounding.
  const CASE aCases[] = {
      {">9223372036854775807", {}},
      {">=9223372036854775807", {"max"}},
      {"9223372036854775807", {"max"}},
      {">9223372036854775808", {}}, // does not parse
      {"<=1", {"one"}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sFilter);
    pProxy->ColumnFilters.clear();
    pProxy->SetColumnFilter(1, c.sFilter);
    pProxy->InvalidateFilter();
    EXPECT_EQ(_Visible(*pProxy), c.Expect);
  }
}

namespace {

// A tree model that counts the data requests for items below the top level.
class CCountingModel : public CTestTreeModel {
public:
  QVariant data(const QModelIndex& Index, int Role) const override {
    // Only items below the top level have a valid parent, so requests for the filtered parent row
    // are not counted.
    if (Index.parent().isValid()) ++ChildCalls;
    return CTestTreeModel::data(Index, Role);
  }
  // Mutable because data() is const.
  mutable int ChildCalls = 0; // requests for child items
};

} // namespace

TEST_F(SortFilterTest, ANumericMissHidesTheChildrenWithoutAskingThem) {
  CTreeView View;
  CCountingModel Model;
  Model.SetColumns({"Name", "Count"}, {COL_TEXT, COL_NUMERIC | COL_DEC});
  CSortFilter Proxy(&View, &Model);
  Proxy.setSourceModel(&Model);
  View.setModel(&Proxy);
  // Locals are destroyed in reverse order: first the tester, then the proxy, the model and the
  // view, so none outlives what it refers to.
  QAbstractItemModelTester Tester(&Proxy, Fatal::Fatal);
  const QModelIndex Parent = Model.Append(QModelIndex(), "parent", "5");
  Model.Append(Parent, "child one", "50");
  Model.Append(Parent, "child two", "60");
  struct CASE {
    int Column;          // filtered column
    const char* sFilter; // its text
    bool ChildrenAsked;  // the children were tested
    QStringList Expect;  // rows shown
  };
  // Both children, 50 and 60, lie inside "40-70", yet the miss of the parent (5) decides for them.
  // A text miss has to ask the children, since one may keep the parent visible; a match shows them
  // without asking.
  const CASE aCases[] = {
      {1, "40-70", false, {}},                                             // numeric miss
      {0, "two", true, {"parent", "parent/child two"}},                    // text miss
      {1, "5", false, {"parent", "parent/child one", "parent/child two"}}, // match
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sFilter);
    Proxy.ColumnFilters.clear();
    Proxy.SetColumnFilter(c.Column, c.sFilter);
    // Reset only after the filter is set and read before the full pass, so the count covers
    // EvaluateFilter alone. Clearing the verdicts makes it decide afresh.
    Model.ChildCalls = 0;
    Proxy.ItemVerdicts.clear();
    Proxy.EvaluateFilter(Model.index(0, 0), 0);
    EXPECT_EQ(Model.ChildCalls > 0, c.ChildrenAsked);
    Proxy.InvalidateFilter();
    EXPECT_EQ(_Visible(Proxy), c.Expect);
  }
}

namespace {

// The functions model's rule: inlined instances (children) answer their start address.
class CFunctionsModel : public CTestTreeModel {
public:
  // Addresses are keyed by the id of the column 0 item, so an index in any column of the row finds
  // the same entry. For top-level functions it returns false and leaves *pAddr untouched.
  bool GetInlinedStartAddr(const QModelIndex& Index, U64* pAddr) const override {
    if (!Index.parent().isValid()) return false;
    *pAddr = Addresses.value(GetItemId(Index.sibling(Index.row(), 0)));
    return true;
  }
  QHash<U32, U64> Addresses; // item id -> start address of an inlined instance
};

// llvm-dwarfdump's start addresses of the inlined instances of a function: the low PC, or the
// start of the first range.
QList<U64> _InlinedStarts(const QString& Func) {
  const std::string Dump =
      TEST_RunTool("llvm-dwarfdump-14 --debug-info '" FIRMWARE_SIM_DIR "/rtos_m3_O1.elf'");
  // Group 1 captures a low PC, group 2 the first address of a range line; the multiline option
  // lets ^ match at each line start inside a block.
  static const QRegularExpression Start(
      "DW_AT_low_pc\\s+\\((0x[0-9a-f]+)\\)|^\\s+\\[(0x[0-9a-f]+),",
      QRegularExpression::MultilineOption);
  QList<U64> Starts;
  // Blank lines separate the entries of the dump, so each block describes one entry. The quotes
  // around the name keep functions whose names merely contain it from matching.
  for (const QString& Block : QString::fromStdString(Dump).split("\n\n")) {
    if (!Block.contains("DW_TAG_inlined_subroutine") ||
        !Block.contains("DW_AT_abstract_origin\t(0x") || !Block.contains("\"" + Func + "\")"))
      continue;
    QRegularExpressionMatch m = Start.match(Block);
    // Only the first match in a block is used, so an instance with several ranges gives one
    // address. A block with neither form is skipped.
    if (m.hasMatch())
      Starts << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toULongLong(nullptr, 16);
  }
  return Starts;
}

} // namespace

TEST_F(SortFilterTest, InlinedInstancesSortByStartAddress) {
  CTreeView View;
  CFunctionsModel Model;
  // The object name selects the sorting rule for this kind of model.
  Model.setObjectName("FunctionsDataModel");
  CSortFilter Proxy(&View, &Model);
  Proxy.setSourceModel(&Model);
  View.setModel(&Proxy);
  QAbstractItemModelTester Tester(&Proxy, Fatal::Fatal);
  QMap<QString, QList<U64>> Expect; // function -> addresses in ascending order
  for (const char* sFunc : {"crit_exit", "crit_enter"}) {
    QList<U64> Starts = _InlinedStarts(sFunc);
    // The loop below indexes three addresses and three names, so any other count has to stop the
    // test here.
    ASSERT_EQ(Starts.size(), 3) << sFunc;
    std::sort(Starts.begin(), Starts.end());
    Expect[sFunc] = Starts;
    const QModelIndex Func = Model.Append(QModelIndex(), sFunc);
    // Names in the opposite order of the addresses: a text comparison would reverse them.
    const char* apNames[] = {"z", "y", "x"};
    for (int i = 0; i < 3; ++i) {
      const QModelIndex Instance = Model.Append(Func, apNames[i]);
      Model.Addresses[Model.GetItemId(Instance)] = Starts[i];
    }
  }
  for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    SCOPED_TRACE(Order);
    View.sortByColumn(-1, Qt::AscendingOrder);
    View.sortByColumn(0, Order);
    const bool Asc = Order == Qt::AscendingOrder;
    EXPECT_EQ(Proxy.index(0, 0).data().toString(), Asc ? "crit_enter" : "crit_exit");
    for (int Row = 0; Row < 2; ++Row) {
      const QModelIndex Func = Proxy.index(Row, 0);
      QList<U64> Shown;
      // The addresses are keyed by source model ids, so each proxy index is mapped back before the
      // lookup.
      for (int i = 0; i < Proxy.rowCount(Func); ++i)
        Shown << Model.Addresses.value(Model.GetItemId(Proxy.mapToSource(Proxy.index(i, 0, Func))));
      QList<U64> Want = Expect[Func.data().toString()];
      if (!Asc) std::reverse(Want.begin(), Want.end());
      EXPECT_EQ(Shown, Want) << Func.data().toString().toStdString();
    }
  }
}

TEST_F(SortFilterTest, ArrayElementsKeepTheirIndexOrderInBothOrders) {
  CTreeView View;
  CTestTreeModel Model;
  Model.setObjectName("SymbolsDataModel");
  Model.SetColumns({"Name", "Value"}, {COL_TEXT, COL_TEXT | COL_VALUE});
  CSortFilter Proxy(&View, &Model);
  Proxy.setSourceModel(&Model);
  View.setModel(&Proxy);
  QAbstractItemModelTester Tester(&Proxy, Fatal::Fatal);
  // A watched array and a watched structure, each a root with three children.
  CSymbol Array, Struct;
  Array.Name = "table";
  Array.Kind = DW_TAG_array_type;
  Struct.Name = "point";
  Struct.Kind = DW_TAG_structure_type;
  Array.SetRootFlag();
  Struct.SetRootFlag();
  // The model keeps raw pointers to these symbols. Holding them through unique_ptr keeps their
  // addresses stable when the vector grows.
  std::vector<std::unique_ptr<CSymbol>> Children;
  auto AddRoot = [&](CSymbol& Root, const QStringList& Names) {
    QModelIndex Parent = Model.Append(QModelIndex(), Root.Name, "", (quintptr)&Root);
    Model.SetRole(Parent, 0, ROLE_SORT_GROUP, true);
    for (int i = 0; i < Names.size(); ++i) {
      Children.push_back(std::make_unique<CSymbol>());
      CSymbol* pChild = Children.back().get();
      pChild->Name = Names[i];
      // Index records the position in the declaration, which differs from name order for the
      // structure: y, x, z.
      pChild->Index = i;
      pChild->SetParentObject(&Root);
      // The value texts are 10, 9 and 8. Sorted as descending text they would give 9, 8, 10, so an
      // unchanged element order shows that the values play no part.
      QModelIndex Child = Model.Append(Parent, Names[i], QString::number(10 - i), (quintptr)pChild);
      Model.SetRole(Child, 0, ROLE_SORT_GROUP, true);
      Model.SetRole(Child, 1, ROLE_SORT_GROUP, true);
    }
  };
  AddRoot(Array, {"[0]", "[1]", "[2]"});
  AddRoot(Struct, {"y", "x", "z"});
  auto ChildNames = [&](int Row) {
    QStringList Names;
    const QModelIndex Parent = Proxy.index(Row, 0);
    for (int i = 0; i < Proxy.rowCount(Parent); ++i)
      Names << Proxy.index(i, 0, Parent).data().toString();
    return Parent.data().toString() + ": " + Names.join(",");
  };
  struct CASE {
    int Column;
    Qt::SortOrder Order;
    QStringList Expect; // parent: children, in view order
  };
  // Descending by name swaps the roots and reverses the structure's members, but the array's
  // elements still count up from [0].
  const CASE aCases[] = {
      {0, Qt::AscendingOrder, {"point: x,y,z", "table: [0],[1],[2]"}},
      {0, Qt::DescendingOrder, {"table: [0],[1],[2]", "point: z,y,x"}},
      // Sorted by another column every member keeps its declaration order.
      {1, Qt::DescendingOrder, {"table: [0],[1],[2]", "point: y,x,z"}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::to_string(c.Column) + " " + std::to_string(c.Order));
    View.sortByColumn(-1, Qt::AscendingOrder);
    View.sortByColumn(c.Column, c.Order);
    EXPECT_EQ((QStringList{ChildNames(0), ChildNames(1)}), c.Expect);
  }
}
