// The table model base: stored roles, item ids, cache selectors, flags, tool tips, and the
// model's consistency under QAbstractItemModelTester while rows come and go.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/qutil.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/testtreemodel.h"

namespace {

// The model's item ids are 32-bit, so the hash is cut to its low 32 bits here too. The tests build
// their expected ids from this value with U32 arithmetic, which wraps the same way on overflow.
U32 _H(const char* sText) {
  return (U32)Util::HashStr(QString::fromUtf8(sText));
}

// Gives each test an empty model of its own, watched from the start. The tester runs in Fatal
// mode, so a row change that signals wrongly ends the whole test program instead of failing one
// check.
class TableModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    GUITEST_App();
    pModel = std::make_unique<CTestTreeModel>();
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  std::unique_ptr<CTestTreeModel> pModel;
  // Declared after pModel so that it is destroyed first; members go in reverse order, and the
  // tester must not outlive the model it watches.
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

} // namespace

// For these roles setData answers false even though the value is stored, and no dataChanged is
// sent. A caller can't take the result as success and has to ask for a repaint itself.
TEST_F(TableModelTest, StoredRolesKeepTheirValueWithoutAnnouncingIt) {
  struct CASE {
    int Role;        // role written
    QVariant Value;  // value written
    QVariant Expect; // value read back
  };
  // The first value needs more than 32 bits and must come back whole. The change age is cut to a
  // byte: 0x102 & 0xff is 2.
  const CASE aCases[] = {
      {ROLE_LAST_VALUE, QVariant((qulonglong)0x123456789abcull),
       QVariant((qulonglong)0x123456789abcull)},
      {ROLE_CHANGE_AGE, 0x102, 2}, // low 8 bits kept
      {ROLE_DISPLAY_FORMAT, 16, 16},
      {ROLE_UPDATE_STATE, 2, 2},
      {ROLE_EXPANDED, 1, 1},
      {ROLE_REFRESH_RATE, 250, 250},
      {ROLE_MEMORY_ZONE, "AHB-AP", "AHB-AP"},
  };
  QModelIndex Item = pModel->Append(QModelIndex(), "a", "1");
  QSignalSpy Spy(pModel.get(), &QAbstractItemModel::dataChanged);
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Role);
    // Each role must still be unset when its turn comes, which also shows that writing one role
    // doesn't fill another.
    EXPECT_FALSE(pModel->data(Item, c.Role).isValid());
    EXPECT_FALSE(pModel->setData(Item, c.Value, c.Role));
    EXPECT_EQ(pModel->data(Item, c.Role).toString(), c.Expect.toString());
    // The value column's cell shares the item id of its row.
    EXPECT_EQ(pModel->data(Item.sibling(0, 1), c.Role).toString(), c.Expect.toString());
  }
  EXPECT_EQ(Spy.count(), 0);
  EXPECT_FALSE(pModel->setData(QModelIndex(), 1, ROLE_CHANGE_AGE));
}

// The selector is the role plus one, which leaves 0 free to mean every table. A bare role is
// therefore the wrong argument: passing ROLE_UPDATE_STATE itself leaves all the stored roles in
// place.
TEST_F(TableModelTest, InvalidateCacheEmptiesTheTableOfRolePlusOne) {
  struct CASE {
    int Selector;    // argument
    int EmptiedRole; // role that loses its value, 0 for none
  };
  const CASE aCases[] = {
      {ROLE_LAST_VALUE + 1, ROLE_LAST_VALUE},
      {ROLE_CHANGE_AGE + 1, ROLE_CHANGE_AGE},
      {ROLE_DISPLAY_FORMAT + 1, ROLE_DISPLAY_FORMAT},
      {ROLE_UPDATE_STATE + 1, ROLE_UPDATE_STATE},
      {ROLE_REFRESH_RATE + 1, ROLE_REFRESH_RATE},
      {ROLE_MEMORY_ZONE + 1, ROLE_MEMORY_ZONE},
      {ROLE_EXPANDED + 1, ROLE_EXPANDED},
      {ROLE_UPDATE_STATE, 0},
      {ROLE_ITEM_ID + 1, 0},
      {1000, 0},
  };
  const int aStored[] = {ROLE_LAST_VALUE,   ROLE_CHANGE_AGE,   ROLE_DISPLAY_FORMAT,
                         ROLE_UPDATE_STATE, ROLE_REFRESH_RATE, ROLE_MEMORY_ZONE,
                         ROLE_EXPANDED};
  QModelIndex Item = pModel->Append(QModelIndex(), "a", "1");
  // All roles are written again in each round, because the round before may have emptied one. The
  // check then demands that the named role is lost and that the other six survive. Dropping the
  // item ids loses nothing either: they are computed again to the same numbers, under which the
  // stored values are found.
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Selector);
    for (int Role : aStored)
      pModel->setData(Item, 1, Role);
    pModel->InvalidateCache(c.Selector);
    for (int Role : aStored)
      EXPECT_EQ(pModel->data(Item, Role).isValid(), Role != c.EmptiedRole) << Role;
  }
  pModel->InvalidateCache(0);
  for (int Role : aStored)
    EXPECT_FALSE(pModel->data(Item, Role).isValid()) << Role;
}

// An item without a display format of its own takes DefaultDisplayFormat, and reads as invalid
// while that isn't set. Refresh rate and memory zone come from the nearest ancestor that has one.
TEST_F(TableModelTest, DisplayFormatFallsBackAndZonesAndRatesInherit) {
  QModelIndex Top = pModel->Append(QModelIndex(), "s", "");
  QModelIndex Child = pModel->Append(Top, "m", "");
  QModelIndex Grandchild = pModel->Append(Child, "n", "");
  EXPECT_FALSE(pModel->data(Child, ROLE_DISPLAY_FORMAT).isValid());
  pModel->DefaultDisplayFormat = 10;
  EXPECT_EQ(pModel->data(Child, ROLE_DISPLAY_FORMAT).toInt(), 10);
  pModel->setData(Child, 2, ROLE_DISPLAY_FORMAT);
  EXPECT_EQ(pModel->data(Child, ROLE_DISPLAY_FORMAT).toInt(), 2);

  EXPECT_FALSE(pModel->data(Grandchild, ROLE_REFRESH_RATE).isValid());
  pModel->setData(Top, 100, ROLE_REFRESH_RATE);
  pModel->setData(Top, "ZoneA", ROLE_MEMORY_ZONE);
  pModel->setData(Child, "ZoneB", ROLE_MEMORY_ZONE);
  // The rate is found two levels up, since Child has none. For the zone, Child's "ZoneB" is nearer
  // than Top's "ZoneA" and wins.
  EXPECT_EQ(pModel->data(Grandchild, ROLE_REFRESH_RATE).toInt(), 100);
  EXPECT_EQ(pModel->data(Grandchild, ROLE_MEMORY_ZONE).toString(), "ZoneB");
}

// A top-level id is the plain hash of the row's key, so both "x" rows share one id until
// DuplicateKeys is set. Deeper items start from 23 and take h * 31 + hash for each level, from the
// item up to its top-level ancestor.
TEST_F(TableModelTest, ItemIdsFollowPathsAndDuplicateKeys) {
  QModelIndex First = pModel->Append(QModelIndex(), "x", "1");
  pModel->Append(QModelIndex(), "y", "2");
  QModelIndex Second = pModel->Append(QModelIndex(), "x", "3");
  QModelIndex Child = pModel->Append(First, "m", "");
  EXPECT_EQ(pModel->GetItemId(First), _H("x"));
  EXPECT_EQ(pModel->GetItemId(Second), _H("x"));
  EXPECT_EQ(pModel->GetItemId(QModelIndex()), 0u);
  // Traced for "m" below "x": 23 * 31 + hash(m), then times 31 plus hash(x). The index asked is in
  // the value column, which has the id of its row.
  EXPECT_EQ(pModel->data(Child.sibling(0, 1), ROLE_ITEM_ID).toUInt(),
            (23u * 31u + _H("m")) * 31u + _H("x"));

  pModel->DuplicateKeys = true;
  // The ids read above were cached under the old setting, so they have to go before the occurrence
  // number can show. With it the top-level id becomes hash * 31 + n, where n counts the earlier
  // rows with the same key: 0 for the first "x", 1 for the second.
  pModel->InvalidateCache(ROLE_ITEM_ID + 1);
  EXPECT_EQ(pModel->GetItemId(First), _H("x") * 31u + 0u);
  EXPECT_EQ(pModel->GetItemId(Second), _H("x") * 31u + 1u);
  EXPECT_EQ(pModel->GetItemId(pModel->index(1, 0)), _H("y") * 31u + 0u);
}

TEST_F(TableModelTest, ItemIdCoversTheNearestHundredLevels) {
  // Two chains of 105 levels that differ only in their top five levels, and one that differs
  // at level 10 from the item.
  auto Chain = [this](const QString& Top, int DifferAt) {
    QModelIndex Item;
    // The item is level 104, so its nearest hundred levels, itself included, are 5 to 104. Levels
    // 0 to 4 carry the prefix and fall outside, which makes A and B equal. Level 95 is the tenth
    // counted from the item, so the "!" there changes C's id.
    for (int Level = 0; Level < 105; ++Level) {
      QString Text = Level < 5 ? Top + QString::number(Level) : QString::number(Level);
      if (Level == DifferAt) Text += "!";
      Item = pModel->Append(Item, Text);
    }
    return Item;
  };
  QModelIndex A = Chain("a", -1), B = Chain("b", -1), C = Chain("c", 95);
  EXPECT_EQ(pModel->GetItemId(A), pModel->GetItemId(B));
  EXPECT_NE(pModel->GetItemId(A), pModel->GetItemId(C));
}

// Fault: only the low 32 bits of an internal id keyed the id cache, so two items 4 GiB apart
// shared one item id and with it their display format and change marks.
TEST_F(TableModelTest, InternalIdsFourGiBApartKeepTheirOwnItemIds) {
  // Both internal ids have the same low 32 bits, 0x1000, and differ only in bit 32. The shift
  // needs a 64-bit quintptr.
  const quintptr Base = 0x1000;
  QModelIndex Low = pModel->Append(QModelIndex(), "low", "", Base);
  QModelIndex High = pModel->Append(QModelIndex(), "high", "", Base + (quintptr(1) << 32));
  EXPECT_EQ(pModel->GetItemId(Low), _H("low"));
  EXPECT_EQ(pModel->GetItemId(High), _H("high"));
  pModel->setData(Low, 16, ROLE_DISPLAY_FORMAT);
  EXPECT_FALSE(pModel->data(High, ROLE_DISPLAY_FORMAT).isValid());
}

// Fault: removals and moves left the duplicate-key index and the id cache as they were, so
// items below a removed row answered stale occurrence numbers.
TEST_F(TableModelTest, StructuralChangesRenumberDuplicateKeys) {
  pModel->DuplicateKeys = true;
  struct CASE {
    const char* sWhat;                        // the change
    std::function<void(CTestTreeModel&)> Run; // makes it
    int Row;                                  // row of a second "x" afterwards
    U32 Occurrence;                           // its occurrence number afterwards
  };
  // Each case starts from the rows x, y, x. Removing row 0 leaves y, x, so the "x" in row 1 drops
  // from occurrence 1 to 0. Moving row 2 to the top gives x, x, y, and the moved row becomes
  // occurrence 0. Inserting gives x, x, y, x with the new row as occurrence 0.
  const CASE aCases[] = {
      {"remove", [](CTestTreeModel& m) { m.removeRows(0, 1); }, 1, 0},
      {"move", [](CTestTreeModel& m) { m.MoveTopLevel(2, 0); }, 0, 0},
      {"insert", [](CTestTreeModel& m) { m.Insert(QModelIndex(), 0, "x"); }, 0, 0},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    pModel->Reset();
    pModel->Append(QModelIndex(), "x");
    pModel->Append(QModelIndex(), "y");
    pModel->Append(QModelIndex(), "x");
    // Without these reads nothing would be cached yet, and the check after the change could not
    // catch a stale number.
    for (int Row = 0; Row < 3; ++Row)
      pModel->GetItemId(pModel->index(Row, 0)); // fill the caches
    c.Run(*pModel);
    EXPECT_EQ(pModel->GetItemId(pModel->index(c.Row, 0)), _H("x") * 31u + c.Occurrence);
  }
}

// Rows that come or go below an item leave the top level as it was: its duplicate-key index is
// kept, so expanding items one by one does not read every top-level key again each time.
TEST_F(TableModelTest, RowsBelowAnItemKeepTheDuplicateKeyIndex) {
  pModel->DuplicateKeys = true;
  const char* const asKeys[] = {"x", "y", "x", "z", "x"};
  for (const char* sKey : asKeys)
    pModel->Append(QModelIndex(), sKey);
  // One pass over the top level, in row order. The same pass serves for the ids and, through
  // KeyReads, for the cost of computing them.
  auto Ids = [this]() {
    QList<U32> Out;
    for (int Row = 0; Row < pModel->rowCount(); ++Row)
      Out.append(pModel->GetItemId(pModel->index(Row, 0)));
    return Out;
  };
  const QList<U32> Before = Ids();
  EXPECT_EQ(Before[4], _H("x") * 31u + 2u);
  pModel->InvalidateCache(ROLE_ITEM_ID + 1); // the ids go, the index stays
  // Sets the baseline: the keys read by a pass that computes every id again but finds the index
  // ready. Rebuilding the index would read further keys and push a later pass above this count.
  pModel->KeyReads = 0;
  EXPECT_EQ(Ids(), Before);
  const int ReadsPerPass = pModel->KeyReads;
  // The cases run in turn on the same model and build on each other: "remove below" takes away the
  // child that "insert below" put under row 2.
  const struct {
    const char* sWhat;
    std::function<void(CTestTreeModel&)> Run;
  } aCases[] = {
      {"insert below", [](CTestTreeModel& m) { m.Append(m.index(2, 0), "c"); }},
      {"insert several below",
       [](CTestTreeModel& m) {
         m.AppendRows(m.index(4, 0), {"d", "e"}, "");
       }},
      {"remove below", [](CTestTreeModel& m) { m.removeRows(0, 1, m.index(2, 0)); }},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    c.Run(*pModel);
    pModel->KeyReads = 0;
    EXPECT_EQ(Ids(), Before);
    EXPECT_EQ(pModel->KeyReads, ReadsPerPass);
  }
}

// A column width set through setHeaderData comes back from the header only. The cells of column 1
// still hint a width of 1, not 80, and a header column with no width set answers 27.
TEST_F(TableModelTest, SizeHintsAndHeaderData) {
  QModelIndex Item = pModel->Append(QModelIndex(), "a", "1");
  pModel->setHeaderData(1, Qt::Horizontal, 80, Qt::SizeHintRole);
  EXPECT_EQ(pModel->data(Item, Qt::SizeHintRole).toSize().width(), 27);
  EXPECT_EQ(pModel->data(Item.sibling(0, 1), Qt::SizeHintRole).toSize().width(), 1);
  EXPECT_EQ(pModel->data(Item, Qt::SizeHintRole).toSize().height(), pModel->RowHeight);
  EXPECT_EQ(pModel->headerData(1, Qt::Horizontal, Qt::SizeHintRole).toSize().width(), 80);
  EXPECT_EQ(pModel->headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize().width(), 27);
  EXPECT_FALSE(pModel->setHeaderData(0, Qt::Vertical, 1, Qt::EditRole));
  // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128); the header is aligned like the cells
  // below it.
  EXPECT_EQ(pModel->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 130);
  EXPECT_EQ(pModel->data(Item.sibling(0, 1), Qt::TextAlignmentRole).toInt(), 130);
  EXPECT_EQ(pModel->headerData(1, Qt::Horizontal, ROLE_DISPLAY_FORMAT).toInt(), 16);
  EXPECT_EQ(pModel->headerData(0, Qt::Horizontal, ROLE_DISPLAY_FORMAT).toInt(), 0);
  EXPECT_FALSE(pModel->headerData(0, Qt::Horizontal, ROLE_SHOWS_NAMES).toBool());
  EXPECT_TRUE(pModel->headerData(1, Qt::Horizontal, ROLE_SHOWS_NAMES).toBool());
  EXPECT_EQ(pModel->data(Item, ROLE_CHILD_FILTER_MODE).toInt(), 1);

  // Writing EditRole to a horizontal header section marks that column editable. Clear drops the
  // rows and the column widths but keeps this mark.
  pModel->setHeaderData(0, Qt::Horizontal, 1, Qt::EditRole);
  pModel->Clear();
  EXPECT_EQ(pModel->rowCount(), 0);
  EXPECT_TRUE(pModel->ColumnWidths.isEmpty());
  EXPECT_TRUE(pModel->EditableColumns.value(0));
}

// The flags depend on the window that holds the model's view. 0x20 is Qt::ItemIsEnabled and 0x22
// adds Qt::ItemIsEditable. 0x428 is the answer while editing is blocked, and ROLE_EDIT_BLOCKED
// must read 1 in exactly those cases.
TEST_F(TableModelTest, FlagsFollowTheWindowsEditState) {
  CWindow Window;
  auto* pView = new QTreeView(&Window);
  pModel->SetView(pView);
  pModel->Append(QModelIndex(), "a", "1");
  QModelIndex Last = pModel->Append(QModelIndex(), "", "");
  struct CASE {
    bool Active;     // window active
    int Flags;       // window flags set
    QModelIndex Idx; // cell asked
    int Expect;      // flags
  };
  const QModelIndex First = pModel->index(0, 1);
  // An inactive window blocks editing unless WF_EDIT_WHEN_INACTIVE is set. WF_ADD_ROW makes the
  // value cell of the empty last row editable and leaves the first row at 0x20. An invalid index
  // has no flags at all.
  const CASE aCases[] = {
      {false, 0, First, 0x428},
      {false, WF_EDIT_WHEN_INACTIVE, First, 0x20},
      {true, 0, First, 0x20},
      {true, 0, Last.sibling(1, 1), 0x20},
      {true, WF_ADD_ROW, Last.sibling(1, 1), 0x22},
      {true, WF_ADD_ROW, First, 0x20},
      {true, 0, QModelIndex(), 0},
  };
  for (const CASE& c : aCases) {
    Window.SetActive(c.Active);
    // Both flags are written in every round, so one set by an earlier case is cleared again.
    Window.SetFlag(WF_EDIT_WHEN_INACTIVE, c.Flags & WF_EDIT_WHEN_INACTIVE);
    Window.SetFlag(WF_ADD_ROW, c.Flags & WF_ADD_ROW);
    EXPECT_EQ((int)pModel->flags(c.Idx), c.Expect) << c.Active << " " << c.Flags;
    if (c.Idx.isValid()) {
      EXPECT_EQ(pModel->data(c.Idx, ROLE_EDIT_BLOCKED).toInt(), c.Expect == 0x428 ? 1 : 0);
    }
  }
  // A model that was given no view has no window to ask and answers as if editing were blocked.
  CTestTreeModel Alone;
  QModelIndex Item = Alone.Append(QModelIndex(), "a");
  EXPECT_EQ((int)Alone.flags(Item), 0x428);
}

// The tool tip role returns an empty string; its real result is the side effect on the one shared
// CToolTip, which each request fills anew. Values are trimmed, so " 0x10 " becomes "0x10", while
// markup in a key is passed on as it stands.
TEST_F(TableModelTest, ToolTipFillsTheSharedTipWithTheRowsKeysAndValues) {
  QModelIndex Item = pModel->Append(QModelIndex(), "<b>counter</b>", " 0x10 ");
  EXPECT_EQ(pModel->data(Item, Qt::ToolTipRole).toString(), "");
  CToolTip* pTip = CToolTip::GetInstance();
  EXPECT_EQ(pTip->sTitle, "");
  EXPECT_EQ(pTip->Keys, (QStringList{"Name", "Value"}));
  EXPECT_EQ(pTip->Values, (QStringList{"<b>counter</b>", "0x10"}));

  // With column 0 as the title, its text moves to sTitle and the column drops out of the key and
  // value lists. The request may come from another cell of the row.
  pModel->ToolTipTitle = 0;
  pModel->data(Item.sibling(0, 1), Qt::ToolTipRole);
  EXPECT_EQ(pTip->sTitle, "<b>counter</b>");
  EXPECT_EQ(pTip->Keys, QStringList{"Value"});
}

// The recursion goes below an item only if ROLE_EXPANDED is stored for it, so the order matters:
// mark the item expanded first, then write the role its children should get.
TEST_F(TableModelTest, RecursiveSetAndClearFollowExpandedItems) {
  QModelIndex Top = pModel->Append(QModelIndex(), "s");
  QModelIndex Child = pModel->Append(Top, "m");
  QSignalSpy Spy(pModel.get(), &QAbstractItemModel::dataChanged);
  pModel->SetDataRecursive(Top, ROLE_UPDATE_STATE, 1, true, true);
  EXPECT_EQ(Spy.count(), 1); // the top item is not expanded: its child stays as it was
  EXPECT_FALSE(pModel->data(Child, ROLE_UPDATE_STATE).isValid());
  pModel->SetDataRecursive(Top, ROLE_EXPANDED, 1, false, true);
  EXPECT_EQ(Spy.count(), 1); // the expanded state is written silently
  pModel->SetDataRecursive(Top, ROLE_UPDATE_STATE, 1, true, true);
  // The second write adds two signals to the one before, one for Top and one for Child, although
  // Top already held the value 1.
  EXPECT_EQ(Spy.count(), 3); // equal value 1 of role 45 repaints all the same
  EXPECT_EQ(pModel->data(Child, ROLE_UPDATE_STATE).toInt(), 1);
  pModel->ClearItemDataRecursive(Top, ROLE_UPDATE_STATE, true);
  EXPECT_FALSE(pModel->data(Child, ROLE_UPDATE_STATE).isValid());
  // The answer follows the stored update state: 0 after the clear, 1 once state 1 is written back.
  EXPECT_EQ(pModel->PrepareItemUpdate(Top), 0);
  pModel->setData(Top, 1, ROLE_UPDATE_STATE);
  EXPECT_EQ(pModel->PrepareItemUpdate(Top), 1);
}

// The view shows the proxy, but the indexes passed in and the signal sent belong to the source
// model. A single cell is widened to its whole row, here (0,0) to (0,1).
TEST_F(TableModelTest, NotifyDataChangedRepaintsTheWholeRowThroughTheProxy) {
  QTreeView View;
  QSortFilterProxyModel Proxy;
  Proxy.setSourceModel(pModel.get());
  View.setModel(&Proxy);
  pModel->SetView(&View);
  QModelIndex Item = pModel->Append(QModelIndex(), "a", "1");
  pModel->Append(QModelIndex(), "b", "2");
  QSignalSpy Spy(pModel.get(), &QAbstractItemModel::dataChanged);
  pModel->NotifyDataChanged(Item, Item);
  ASSERT_EQ(Spy.count(), 1);
  EXPECT_EQ(Spy[0][0].value<QModelIndex>(), pModel->index(0, 0));
  EXPECT_EQ(Spy[0][1].value<QModelIndex>(), pModel->index(0, 1));
  // A pair of invalid indexes stands for the whole top level, so the range ends at the last row
  // and column, (1,1).
  pModel->NotifyDataChanged(QModelIndex(), QModelIndex());
  EXPECT_EQ(Spy[1][1].value<QModelIndex>(), pModel->index(1, 1));
  // Sorted descending the proxy shows b, a, so source row 0 maps to proxy row 1 and back again.
  Proxy.sort(0, Qt::DescendingOrder);
  EXPECT_EQ(pModel->MapFromSource(Item).row(), 1);
  EXPECT_EQ(pModel->MapToSource(Proxy.index(1, 0)), Item);
}

// Each range adds two steps of h * 31 + x, first its start and then its end; together that is h *
// 961 + start * 31 + end. No ranges leave the seed, 23.
TEST_F(TableModelTest, HashOfAddressRanges) {
  const U64 Top = ~0ull - 3;
  QAddrRanges Ranges = {{0x100, 0x20}, {Top, 0x10}};
  U32 h = 23;
  h = h * 961u + 0x100u * 31u + 0x120u;
  // Top + 0x10 would overflow 64 bits and wrap to 0xc. The end stops at the highest address
  // instead, whose low 32 bits are 0xffffffff.
  h = h * 961u + (U32)Top * 31u + 0xffffffffu; // the end saturates
  EXPECT_EQ(CTableModel::HashAddrRanges(Ranges), h);
  EXPECT_EQ(CTableModel::HashAddrRanges({}), 23u);
}

// The two sizes, 21 and 7, are far apart so that a mix-up of the name and value fonts would show.
// The row height follows the name font alone, plus 3.
TEST_F(TableModelTest, FontsAndHeightsComeFromTheConfiguredFonts) {
  ResetAppearance();
  QFont Name = GetAppFont(FONT_ITEM_NAME), Value = GetAppFont(FONT_ITEM_VALUE);
  Name.setPointSize(21);
  Value.setPointSize(7);
  SetAppFont(FONT_ITEM_NAME, Name, false);
  SetAppFont(FONT_ITEM_VALUE, Value, false);
  // Built after the fonts were changed; the fixture's pModel already existed by then.
  CTestTreeModel Model;
  QModelIndex Item = Model.Append(QModelIndex(), "a", "1");
  EXPECT_EQ(Model.data(Item, Qt::FontRole).value<QFont>(), Name);
  EXPECT_EQ(Model.data(Item.sibling(0, 1), Qt::FontRole).value<QFont>(), Value);
  EXPECT_EQ(Model.RowHeight, GetAppFontLineHeight(FONT_ITEM_NAME) + 3);
  EXPECT_EQ(Model.headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>(),
            GetAppFont(FONT_TABLE_HEADER));
  EXPECT_EQ(Model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize().height(),
            GetAppFontLineHeight(FONT_TABLE_HEADER));
  // Once a view is attached, the header height comes from the view's own header instead of the
  // bare line height of the header font.
  CTreeView View;
  Model.SetView(&View);
  EXPECT_EQ(Model.GetTreeView(), &View);
  EXPECT_EQ(Model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize().height(),
            View.header()->sizeHint().height());
  // The fonts are shared by the whole test program and must not carry over into later tests. The
  // checks above are all EXPECTs, which don't return early, so a failed one still reaches this
  // line.
  ResetAppearance();
}
