// The plug-in window, its data model and sorting proxy: the model's operations and
// announcements under QAbstractItemModelTester, numeric sorting, the window's views, the
// "Showing" setting, ExecCommand, keys, the context menu over a scroll bar, column widths and
// the current row's colours.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <memory>

#include "core/hostif.h"
#include "core/qutil.h"
#include "gui/framework/CTableHeader.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/windows/plugin/CPluginDataModel.h"
#include "gui/windows/plugin/CPluginWindow.h"
#include "tests/support/test_app.h"

namespace {

// A plug-in window that records what reaches its hooks.
class CRecordingWindow : public CPluginWindow {
public:
  explicit CRecordingWindow(const QString& Name = "Plugin 1") : CPluginWindow(nullptr, Name) {}
  // Records instead of calling the base hook. The row counts in the index's own model, which for a
  // view of this window is the sorting proxy, so after a sort it can differ from the data model's
  // row.
  void OnItemActivated(QObject* pSource, const QModelIndex& Index) override {
    aActivated.append({pSource, Index.row()});
  }
  void OnContextMenuRequested(QPoint Pos) override { aMenus.append(Pos); }
  QList<QPair<QObject*, int>> aActivated; // source and view row of every activation
  QList<QPoint> aMenus;                   // every context menu asked for
};

class PluginModelTest : public ::testing::Test {
protected:
  // Runs once per suite, and PluginWindowTest inherits it, so it runs again for that suite.
  static void SetUpTestSuite() {
    TEST_App("gui_plugin_test");
    APP_SetGuiThread();
  }
  void SetUp() override {
    pView = std::make_unique<CTreeView>();
    // The view is passed as the owner and the fixture never deletes the model itself, so pModel
    // must not be used once pView is reset.
    pModel = new CPluginDataModel(pView.get());
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    // The tester goes first, so that it no longer watches the model while the view is torn down.
    pTester.reset();
    pView.reset();
  }
  // A table of the given headers and rows.
  void Fill(const QStringList& Headers, const QList<QStringList>& Rows) {
    // Columns are added to those already there, and each row must have as many texts as the model
    // then has columns. SetRow refuses any other length, and as its result is not checked here,
    // the new row would silently keep its blanks.
    pModel->AddColumns(Headers);
    for (const QStringList& Row : Rows) {
      pModel->AddRow();
      pModel->SetRow(pModel->rowCount() - 1, Row);
    }
  }
  std::unique_ptr<CTreeView> pView;
  CPluginDataModel* pModel = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

TEST_F(PluginModelTest, NameAndEmptyTable) {
  EXPECT_EQ(pModel->objectName(), "PLUGIN_DATA_MODEL");
  EXPECT_EQ(pModel->rowCount(), 0);
  EXPECT_EQ(pModel->columnCount(), 0);
  EXPECT_EQ(pModel->GetOwnerView(), pView.get());
  // With no rows or columns even cell 0, 0 is out of range: reading gives an empty text and a null
  // icon, and index() gives an invalid index, which setData refuses.
  EXPECT_TRUE(pModel->GetCellText(0, 0).isEmpty());
  EXPECT_TRUE(pModel->GetCellIcon(0, 0).isNull());
  EXPECT_FALSE(pModel->setData(pModel->index(0, 0), "x", Qt::EditRole));
}

TEST_F(PluginModelTest, BlankAndEmptyCells) {
  pModel->AddColumns({"Name", "Value"});
  ASSERT_EQ(pModel->AddRow(), 0);
  // AddRow fills its cells with one space, while the cells that existing rows gain from a later
  // AddColumn are empty. Tests that look for an untouched cell depend on this difference.
  EXPECT_EQ(pModel->GetCellText(0, 0), " ");
  EXPECT_EQ(pModel->GetCellText(0, 1), " ");
  ASSERT_EQ(pModel->AddColumn("State"), 0);
  EXPECT_EQ(pModel->GetCellText(0, 2), "");
  EXPECT_EQ(pModel->data(pModel->index(0, 0)).toString(), " ");
  EXPECT_EQ(pModel->data(pModel->index(0, 0), Qt::ToolTipRole).toString(), " ");
  EXPECT_EQ(pModel->headerData(1, Qt::Horizontal).toString(), "Value");
  EXPECT_TRUE(pModel->headerData(7, Qt::Horizontal).toString().isEmpty());
}

TEST_F(PluginModelTest, GetColumnIndexIgnoresCase) {
  pModel->AddColumns({"Name", "Stack Used"});
  const struct {
    const char* sName;
    int Expected;
  } aCases[] = {{"name", 0}, {"NAME", 0}, {"stack used", 1}, {"Stack", -1}, {"", -1}};
  // The whole name must match: "Stack" is only the beginning of "Stack Used" and gives -1, as the
  // empty name does.
  for (const auto& Case : aCases)
    EXPECT_EQ(pModel->GetColumnIndex(Case.sName), Case.Expected) << Case.sName;
}

// Records what the model announces to its views.
struct ANNOUNCEMENTS {
  QList<QPair<int, int>> aColumnsInserted;
  QList<QPair<int, int>> aColumnsRemoved;
  QList<QPair<QModelIndex, QModelIndex>> aChanged;
  // The lambdas hold a bare pointer to this struct and the connections have no context object, so
  // nothing disconnects them when the struct goes away. It must outlive the last change made to
  // the model.
  void Listen(QAbstractItemModel* pModel) {
    QObject::connect(pModel, &QAbstractItemModel::columnsInserted,
                     [this](const QModelIndex&, int F, int L) {
                       aColumnsInserted.append({F, L});
                     });
    QObject::connect(pModel, &QAbstractItemModel::columnsRemoved,
                     [this](const QModelIndex&, int F, int L) {
                       aColumnsRemoved.append({F, L});
                     });
    QObject::connect(pModel, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& A, const QModelIndex& B) {
                       aChanged.append({A, B});
                     });
  }
};

TEST_F(PluginModelTest, AddColumnsAnnouncesExactlyTheNewColumns) {
  Fill({"A", "B"}, {{"1", "2"}});
  ANNOUNCEMENTS Seen;
  Seen.Listen(pModel);
  // Two columns exist, so the three new ones take the numbers 2 to 4 and are announced as one
  // range, not as three insertions.
  ASSERT_EQ(pModel->AddColumns({"C", "D", "E"}), 0);
  ASSERT_EQ(Seen.aColumnsInserted.size(), 1);
  EXPECT_EQ(Seen.aColumnsInserted[0], qMakePair(2, 4));
  EXPECT_EQ(pModel->columnCount(), 5);
  EXPECT_EQ(pModel->GetCellText(0, 4), "");
  // An empty list counts as success but must stay silent, since an insertion of no columns has no
  // valid first and last number to announce.
  ASSERT_EQ(pModel->AddColumns({}), 0);
  EXPECT_EQ(Seen.aColumnsInserted.size(), 1);
  EXPECT_EQ(pModel->columnCount(), 5);
}

TEST_F(PluginModelTest, RangeRulesOfTheSetters) {
  Fill({"A", "B", "C"}, {{"1", "2", "3"}});
  ANNOUNCEMENTS Seen;
  Seen.Listen(pModel);
  // The nine calls run in order while the array is initialised; the loop only compares their
  // results. With one row and three columns, row 1 and column 3 are the first numbers out of
  // range.
  const struct {
    const char* sWhat;
    int Result;
    int Expected;
  } aCases[] = {
      {"SetRow too short", pModel->SetRow(0, {"x", "y"}), -1},
      {"SetRow too long", pModel->SetRow(0, {"x", "y", "z", "w"}), -1},
      {"SetRow row out of range", pModel->SetRow(1, {"x", "y", "z"}), -1},
      {"SetValue column = count", pModel->SetValue(0, 3, "x"), -1},
      {"SetValue column -1", pModel->SetValue(0, -1, "x"), -1},
      {"SetValue row -1", pModel->SetValue(-1, 0, "x"), -1},
      {"SetIcon column = count", pModel->SetIcon(0, 3, "script--reload.png"), -1},
      {"RemoveColumn out of range", pModel->RemoveColumn(3), -1},
      {"RemoveRow out of range", pModel->RemoveRow(1), -1},
  };
  for (const auto& Case : aCases)
    EXPECT_EQ(Case.Result, Case.Expected) << Case.sWhat;
  // A refused call must leave no trace, neither a dataChanged signal nor a partly written row. "x"
  // and "y" of the short row would otherwise show up in cells 0 and 1.
  EXPECT_TRUE(Seen.aChanged.isEmpty());
  EXPECT_EQ(pModel->GetCellText(0, 0), "1");
  EXPECT_EQ(pModel->GetCellText(0, 2), "3");
  ASSERT_EQ(pModel->SetRow(0, {"x", "y", "z"}), 0);
  // One signal covers the row from its first to its last column; a signal per cell would make this
  // size 3.
  ASSERT_EQ(Seen.aChanged.size(), 1);
  EXPECT_EQ(Seen.aChanged[0].first, pModel->index(0, 0));
  EXPECT_EQ(Seen.aChanged[0].second, pModel->index(0, 2));
  ASSERT_EQ(pModel->SetValue(0, 1, "v"), 0);
  EXPECT_EQ(Seen.aChanged.last().first, pModel->index(0, 1));
  EXPECT_EQ(pModel->GetCellText(0, 1), "v");
}

TEST_F(PluginModelTest, RemovalsAndTheFlagOfARemovedColumn) {
  Fill({"A", "B", "C", "D"}, {{"1", "2", "3", "4"}, {"5", "6", "7", "8"}});
  pModel->SetSortByNumber(2, true);
  ANNOUNCEMENTS Seen;
  Seen.Listen(pModel);
  ASSERT_EQ(pModel->RemoveColumn(1), 0);
  EXPECT_EQ(Seen.aColumnsRemoved.value(0), qMakePair(1, 1));
  EXPECT_EQ(pModel->GetCellText(0, 1), "3");
  // The flag stays under number 2, which now belongs to the former column 3 ("D").
  EXPECT_TRUE(pModel->IsSortByNumber(2));
  EXPECT_EQ(pModel->headerData(2, Qt::Horizontal).toString(), "D");
  EXPECT_FALSE(pModel->IsSortByNumber(1));
  // Removing a column drops the flag under its number and moves no other. The columns are now A, C
  // and D; removing C clears flag 1, while flag 2 outlives even its column and is still set after
  // ClearRows, until RemoveColumns drops it.
  pModel->SetSortByNumber(1, true);
  ASSERT_EQ(pModel->RemoveColumn(1), 0);
  EXPECT_FALSE(pModel->IsSortByNumber(1));
  ASSERT_EQ(pModel->RemoveRow(0), 0);
  EXPECT_EQ(pModel->GetCellText(0, 0), "5");
  // Removing the rows keeps columns A and D, which is why the next Fill passes no headers and rows
  // of two texts.
  ASSERT_EQ(pModel->RemoveRows(), 0);
  EXPECT_EQ(pModel->rowCount(), 0);
  Fill({}, {{"1", "4"}});
  pModel->ClearRows();
  EXPECT_EQ(pModel->rowCount(), 0);
  EXPECT_EQ(pModel->columnCount(), 2);
  EXPECT_TRUE(pModel->IsSortByNumber(2));
  ASSERT_EQ(pModel->RemoveColumns(), 0);
  EXPECT_EQ(pModel->columnCount(), 0);
  EXPECT_FALSE(pModel->IsSortByNumber(2));
  ASSERT_EQ(pModel->RemoveColumns(), 0); // nothing to remove, nothing announced
}

TEST_F(PluginModelTest, RolesOfDataAndHeader) {
  Fill({"Name", "Size"}, {{"a", "12"}});
  pModel->SetSortByNumber(1, true);
  // The row height is static and so shared by all models. It is put back to 0 before the test
  // ends, or later tests would start with a height of 21.
  CPluginDataModel::SetRowHeight(21);
  EXPECT_EQ(pModel->data(pModel->index(0, 0), Qt::SizeHintRole).toSize(), QSize(0, 21));
  CPluginDataModel::SetRowHeight(0); // none set: the delegate's height
  EXPECT_FALSE(pModel->data(pModel->index(0, 0), Qt::SizeHintRole).isValid());
  EXPECT_EQ(pModel->data(pModel->index(0, 0), Qt::FontRole).value<QFont>(),
            GetAppFont(FONT_ITEM_NAME));
  EXPECT_EQ(pModel->data(pModel->index(0, 1), Qt::FontRole).value<QFont>(),
            GetAppFont(FONT_ITEM_VALUE));
  EXPECT_EQ(pModel->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>(),
            GetAppFont(FONT_TABLE_HEADER));
  EXPECT_EQ(pModel->headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize(),
            QSize(0, GetAppFontLineHeight(FONT_ITEM_NAME) + 7));
  EXPECT_EQ(pModel->data(pModel->index(0, 0), Qt::EditRole).toString(), "a");
  // An invalid QVariant means that the model has nothing to say for the role, which leaves the
  // view to its default; an invalid index is answered in the same way.
  EXPECT_FALSE(pModel->data(pModel->index(0, 0), Qt::UserRole).isValid());
  EXPECT_FALSE(pModel->data(QModelIndex()).isValid());
  ASSERT_EQ(pModel->SetIcon(0, 0, "script--reload.png"), 0);
  EXPECT_FALSE(pModel->GetCellIcon(0, 0).isNull());
  EXPECT_FALSE(pModel->data(pModel->index(0, 0), Qt::DecorationRole).value<QPixmap>().isNull());
  CPluginDataModel::SetRowHeight(0);
}

TEST_F(PluginModelTest, NumericSortByTheFirstWord) {
  Fill({"Name", "Current"}, {{"b", "10 mA"}, {"a", "9 mA"}, {"c", "none"}, {"d", "2.5 mA"}});
  // The proxy is declared before its tester, so the tester is destroyed first and never watches a
  // dead model.
  CPluginProxyDataModel Proxy;
  Proxy.setSourceModel(pModel);
  QAbstractItemModelTester ProxyTester(&Proxy,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Text order first: "10 mA" before "9 mA".
  Proxy.sort(1, Qt::AscendingOrder);
  EXPECT_EQ(Proxy.index(0, 1).data().toString(), "10 mA");
  pModel->SetSortByNumber(1, true);
  // sort() may return early when column and order are the same as before, and the flag changes
  // only how rows compare. Invalidating makes the proxy build its order again with the new rule.
  Proxy.invalidate();
  Proxy.sort(1, Qt::AscendingOrder);
  QStringList Order;
  for (int i = 0; i < Proxy.rowCount(); i++)
    Order << Proxy.index(i, 1).data().toString();
  // The numbers in their order; "none" compares by text with every number ("n" after digits).
  EXPECT_EQ(Order, QStringList({"2.5 mA", "9 mA", "10 mA", "none"}));
  // A text beginning with a space has an empty first word: the text comparison decides.
  const struct {
    const char* sLeft;
    const char* sRight;
    bool Less;
  } aCases[] = {
      {"9 mA", "10 mA", true}, {"10 mA", "9 mA", false}, {" 9", "10", true}, {"x", "10", false}};
  // Each case rewrites source rows 0 and 1 and compares where the proxy puts them, so the
  // comparison is tested through a real sort. "9 mA" and "10 mA" compare as 9 and 10. " 9" falls
  // back to text, where a space sorts before "1", and "x" sorts after "10".
  for (const auto& Case : aCases) {
    pModel->SetValue(0, 1, Case.sLeft);
    pModel->SetValue(1, 1, Case.sRight);
    Proxy.sort(1, Qt::AscendingOrder);
    // The source rows stay 0 and 1 whatever the order; only the mapped rows tell which text sorted
    // first.
    const QModelIndex Left = Proxy.mapFromSource(pModel->index(0, 1));
    const QModelIndex Right = Proxy.mapFromSource(pModel->index(1, 1));
    EXPECT_EQ(Left.row() < Right.row(), Case.Less) << Case.sLeft << " / " << Case.sRight;
  }
}

class PluginWindowTest : public PluginModelTest {
protected:
  void SetUp() override {
    // The base fixture also builds its stand-alone view and model. The window tests work on the
    // window's own models instead, reached through GetModel or GetCurrentModel.
    PluginModelTest::SetUp();
    pWindow = std::make_unique<CRecordingWindow>();
    pWindow->resize(400, 300);
    // The height is set again for every test because it is static and tests such as
    // RolesOfDataAndHeader leave it at 0.
    QFont Font = GetAppFont(FONT_ITEM_NAME);
    pWindow->SetFont(FONT_ITEM_NAME, Font); // the shared row height
  }
  void TearDown() override {
    // The testers watch models that belong to the window's views, so they must go before the
    // window does.
    aTesters.clear();
    pWindow.reset();
    PluginModelTest::TearDown();
  }
  // Adds a view, its model watched by the model tester.
  void AddWatchedView(const QString& Name) {
    // A failing ASSERT in a helper leaves only the helper: the calling test goes on, without
    // testers for this view.
    ASSERT_EQ(pWindow->AddView(Name), 0);
    // Two models are watched: the data model, and the proxy that the view really shows. A wrong
    // announcement can surface in either.
    aTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pWindow->GetModel(Name), QAbstractItemModelTester::FailureReportingMode::Fatal));
    aTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pWindow->GetView(Name)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  }
  std::unique_ptr<CRecordingWindow> pWindow;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> aTesters;
};

TEST_F(PluginWindowTest, ConstructionState) {
  EXPECT_FALSE(pWindow->TestFlag(WF_CLEAR_WHEN_HIDDEN));
  EXPECT_TRUE(pWindow->TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_TRUE(pWindow->TestFlag(WF_ACTIVATE_ON_HALT));
  EXPECT_TRUE(pWindow->IsActive());
  ASSERT_NE(pWindow->GetSplitter(), nullptr);
  EXPECT_EQ(pWindow->GetSplitter()->orientation(), Qt::Vertical);
  EXPECT_EQ(pWindow->GetViewCount(), 0);
  EXPECT_EQ(pWindow->GetUpdateParam(), 0);
  pWindow->SetUpdateParam(7);
  EXPECT_EQ(pWindow->GetUpdateParam(), 7);
  // The handle is the low 32 bits of the hash of the window's name, so windows of the same name
  // have equal handles.
  EXPECT_EQ(pWindow->GetListViewHandle(), (U32)(Util::HashStr("Plugin 1") & 0xFFFFFFFFu));
}

TEST_F(PluginWindowTest, OperationsWithoutCurrentView) {
  // No view was added, so there is no current model to work on and each call answers -1. The
  // getters below answer with 0, an empty text or null instead.
  const struct {
    const char* sWhat;
    int Result;
  } aCases[] = {
      {"AddRow", pWindow->AddRow()},
      {"AddColumn", pWindow->AddColumn("A")},
      {"AddColumns", pWindow->AddColumns({"A"})},
      {"RemoveColumns", pWindow->RemoveColumns()},
      {"RemoveColumn", pWindow->RemoveColumn(0)},
      {"RemoveRow", pWindow->RemoveRow(0)},
      {"RemoveRows", pWindow->RemoveRows()},
      {"SetValue", pWindow->SetValue(0, 0, "x")},
      {"SetRow", pWindow->SetRow(0, {"x"})},
      {"SetIcon", pWindow->SetIcon(0, 0, "script--reload.png")},
      {"SetColumnWidth", pWindow->SetColumnWidth(0, 50)},
      {"GetColumnIndex", pWindow->GetColumnIndex("A")},
  };
  for (const auto& Case : aCases)
    EXPECT_EQ(Case.Result, -1) << Case.sWhat;
  EXPECT_EQ(pWindow->GetColumnCount(), 0);
  EXPECT_EQ(pWindow->GetRowCount(), 0);
  EXPECT_TRUE(pWindow->GetCellText(0, 0).isEmpty());
  EXPECT_TRUE(pWindow->GetCellIcon(0, 0, nullptr).isNull());
  EXPECT_EQ(pWindow->GetCurrentView(), nullptr);
  EXPECT_EQ(pWindow->GetFirstView(), nullptr);
  // These calls return nothing, so the test only shows that they can be made without a view.
  pWindow->SetSelectedRow(0);
  pWindow->SetSortByNumber("A", true);
  pWindow->ExecCommand("SetValue", 0, 0, "x"); // nothing happens
}

TEST_F(PluginWindowTest, AddViewOfAnExistingName) {
  AddWatchedView("Tasks");
  AddWatchedView("Queues");
  CPluginDataModel* pTasks = pWindow->GetModel("Tasks");
  EXPECT_EQ(pWindow->GetCurrentView(), pWindow->GetView("Queues"));
  // Although the call fails, it makes the existing view current: Queues was current before, and
  // now Tasks is, with the focus proxy following it.
  EXPECT_EQ(pWindow->AddView("Tasks"), -1);
  EXPECT_EQ(pWindow->GetViewCount(), 2);
  EXPECT_EQ(pWindow->GetModel("Tasks"), pTasks);
  EXPECT_EQ(pWindow->GetCurrentView(), pWindow->GetView("Tasks"));
  EXPECT_EQ(pWindow->focusProxy(), pWindow->GetView("Tasks"));
  // The refused call must not leave a second model behind; exactly one hangs under the view.
  EXPECT_EQ(pTasks->findChildren<CPluginDataModel*>().size(), 0);
  EXPECT_EQ(pWindow->GetView("Tasks")->findChildren<CPluginDataModel*>().size(), 1);
  // The ready-made form refuses null parts and a name that is there.
  CTreeView* pOther = new CTreeView(pWindow->GetSplitter());
  // Refused parts are not taken over: both models were made with pOther as owner, and pOther is
  // deleted by the test itself.
  EXPECT_EQ(pWindow->AddView("X", nullptr, new CPluginDataModel(pOther)), -1);
  EXPECT_EQ(pWindow->AddView("X", pOther, nullptr), -1);
  EXPECT_EQ(pWindow->AddView("Queues", pOther, new CPluginDataModel(pOther)), -1);
  // As with the short form, the refused name still became current, moving it from Tasks to Queues.
  EXPECT_EQ(pWindow->GetCurrentView(), pWindow->GetView("Queues"));
  delete pOther;
  // A new view is set up hidden, unsorted by the header's saving of column order.
  CTreeView* pView = pWindow->GetView("Queues");
  EXPECT_TRUE(pView->isHidden());
  EXPECT_EQ(pView->objectName(), "Queues");
  EXPECT_EQ(pView->indentation(), 0);
  EXPECT_EQ(pView->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_TRUE(pView->isSortingEnabled());
  // The view shows the proxy, not the data model, so an index taken from the view has to be mapped
  // before it is used as a data model row.
  EXPECT_NE(qobject_cast<CPluginProxyDataModel*>(pView->model()), nullptr);
  ASSERT_NE(pView->GetTableHeader(), nullptr);
  EXPECT_EQ(pView->GetTableHeader()->objectName(), "Queues");
  EXPECT_FALSE(pView->GetTableHeader()->StoreVisibleColumns);
  EXPECT_FALSE(pWindow->GetSplitter()->isCollapsible(1));
}

TEST_F(PluginWindowTest, RemoveViewsOfThree) {
  for (const char* sName : {"A", "B", "C"})
    AddWatchedView(sName);
  // RemoveViews takes the models away with the views, so their testers have to go first.
  aTesters.clear();
  pWindow->RemoveViews();
  // The splitter must be empty as soon as the call returns, without a turn of the event loop;
  // views merely scheduled for deletion would still be counted.
  EXPECT_EQ(pWindow->GetSplitter()->count(), 0);
  EXPECT_EQ(pWindow->GetViewCount(), 0);
  EXPECT_EQ(pWindow->GetCurrentView(), nullptr);
  EXPECT_EQ(pWindow->AddRow(), -1); // the current name is kept but names no view
  // A removed name is free again. AddView would answer -1 if an old entry for "C" were still
  // there.
  AddWatchedView("C");
  EXPECT_EQ(pWindow->GetViewCount(), 1);
}

TEST_F(PluginWindowTest, ShowingSetting) {
  for (const char* sName : {"Tasks", "Queues", "Timers"})
    AddWatchedView(sName);
  pWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));
  EXPECT_TRUE(pWindow->GetVisibleViews().isEmpty());
  EXPECT_EQ(pWindow->GetUserSetting("Showing"), USER_SETTING_SHOWING);
  EXPECT_EQ(pWindow->GetUserSettingName(USER_SETTING_SHOWING), "Showing");
  EXPECT_EQ(pWindow->GetUserSettings().last(), USER_SETTING_SHOWING);
  const struct {
    const char* sValue;
    QStringList Visible;
  } aCases[] = {
      {"\"Timers;;Tasks\"", {"Tasks", "Timers"}}, // insertion order, the empty part matches none
      {"Queues", {"Tasks", "Queues", "Timers"}},  // views not named keep their state
      {"\"\"", {"Tasks", "Queues", "Timers"}},
  };
  // The cases build on each other and cannot be reordered. The first shows Tasks and Timers, the
  // second adds Queues, and the empty value changes nothing: the setting shows the views it names
  // and hides none.
  for (const auto& Case : aCases) {
    EXPECT_TRUE(pWindow->SetUserSetting("Showing", Case.sValue));
    EXPECT_EQ(pWindow->GetVisibleViews(), Case.Visible) << Case.sValue;
  }
  pWindow->ShowView("Queues", false);
  pWindow->ShowView("Nope", true);
  // The value lists the visible views in the order they were added, joined by semicolons inside
  // one pair of quotes. Hiding Queues leaves the other two, and the unknown name "Nope" adds
  // nothing.
  EXPECT_EQ(pWindow->GetUserSettingValueStr(USER_SETTING_SHOWING), "\"Tasks;Timers\"");
  EXPECT_FALSE(pWindow->IsViewVisible("Queues"));
  EXPECT_FALSE(pWindow->IsViewVisible("Nope"));
}

TEST_F(PluginWindowTest, ExecCommand) {
  AddWatchedView("Tasks");
  pWindow->AddColumns({"Name", "State"});
  pWindow->AddRow();
  pWindow->AddRow();
  pWindow->AddRow();
  const struct {
    const char* sCommand;
    int Row;
    int Column;
    const char* sText;
  } aCases[] = {{"SetValue", 2, 1, "ready"}, {"setvalue", 1, 0, "idle"}, {"SETVALUE", 0, 1, "run"}};
  // Command names are matched without regard to case. The cases leave cell 0, 0 untouched, which
  // the worker thread check at the end relies on.
  for (const auto& Case : aCases) {
    pWindow->ExecCommand(Case.sCommand, Case.Row, Case.Column, Case.sText);
    EXPECT_EQ(pWindow->GetCellText(Case.Row, Case.Column), Case.sText) << Case.sCommand;
  }
  // The meaning of the arguments depends on the command: here the first is the column's name,
  // while for SetValue the first two are row and column. Unused ones are passed empty.
  pWindow->ExecCommand("addcolumn", "Prio", {}, {});
  EXPECT_EQ(pWindow->GetColumnIndex("prio"), 2);
  pWindow->ExecCommand("AddRow", {}, {}, {});
  EXPECT_EQ(pWindow->GetRowCount(), 4);
  pWindow->ExecCommand("RemoveRow", 3, {}, {});
  EXPECT_EQ(pWindow->GetRowCount(), 3);
  pWindow->ExecCommand("RemoveColumn", 2, {}, {});
  EXPECT_EQ(pWindow->GetColumnCount(), 2);
  pWindow->ExecCommand("SetColumnWidth", 0, 60, {});
  EXPECT_EQ(pWindow->GetCurrentView()->header()->sectionSize(0), 60);
  pWindow->ExecCommand("SetIcon", 0, 0, "script--reload.png");
  EXPECT_FALSE(pWindow->GetCellIcon(0, 0, nullptr).isNull());
  pWindow->ExecCommand("SetSelectedRow", 1, {}, {});
  // SetSelectedRow takes a row of the data model, while currentIndex() belongs to the proxy, so
  // the index is mapped back before comparing.
  auto* pProxy = qobject_cast<QSortFilterProxyModel*>(pWindow->GetCurrentView()->model());
  EXPECT_EQ(pProxy->mapToSource(pWindow->GetCurrentView()->currentIndex()).row(), 1);
  // With three rows, row 9 does not exist; the call clears the current index and does not leave it
  // on row 1.
  pWindow->ExecCommand("SetSelectedRow", 9, {}, {});
  EXPECT_FALSE(pWindow->GetCurrentView()->currentIndex().isValid());
  pWindow->ExecCommand("NoSuchCommand", 0, 0, "x");
  // From a worker thread: no effect.
  QThread* pThread =
      QThread::create([this] { pWindow->ExecCommand("SetValue", 0, 0, "from worker"); });
  pThread->start();
  // Waiting makes sure that the worker's call has finished before the cell is read. The time limit
  // turns a call that blocks on this thread into a failure instead of a hang.
  ASSERT_TRUE(pThread->wait(10000));
  delete pThread;
  // The single space is still the one AddRow put there.
  EXPECT_EQ(pWindow->GetCellText(0, 0), " ");
}

TEST_F(PluginWindowTest, EnterAndReturnActivateOtherKeysReachTheView) {
  AddWatchedView("Tasks");
  pWindow->AddColumns({"Name"});
  for (int i = 0; i < 3; i++)
    pWindow->AddRow();
  // A new view starts hidden and has to be shown before it can take part in the key handling.
  pWindow->ShowView("Tasks", true);
  pWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));
  CTreeView* pView = pWindow->GetCurrentView();
  pWindow->SetSelectedRow(0);
  QTest::keyClick(pView, Qt::Key_Down);
  EXPECT_EQ(pView->currentIndex().row(), 1); // the view still gets the key
  EXPECT_TRUE(pWindow->aActivated.isEmpty());
  QTest::keyClick(pView, Qt::Key_Return);
  // Return and the keypad's Enter are different key codes. Each has to give exactly one
  // activation, both for row 1, where the Down key left the current index.
  QTest::keyClick(pView, Qt::Key_Enter);
  ASSERT_EQ(pWindow->aActivated.size(), 2);
  for (const auto& Activation : pWindow->aActivated) {
    EXPECT_EQ(Activation.first, pView);
    EXPECT_EQ(Activation.second, 1);
  }
  pWindow->aActivated.clear();
  emit pView->doubleClicked(pView->model()->index(2, 0)); // the view's own signal
  // Only the last record is checked, so the test does not fix how many activations one double
  // click gives.
  ASSERT_FALSE(pWindow->aActivated.isEmpty());
  EXPECT_EQ(pWindow->aActivated.last().second, 2);
}

TEST_F(PluginWindowTest, RightClickOnAScrollBarOpensNoMenu) {
  AddWatchedView("Tasks");
  pWindow->AddColumns({"Name"});
  // 200 rows are far more than a window 300 pixels high can show, which brings up the vertical
  // scroll bar. It appears only once the layout has run, hence the wait below.
  for (int i = 0; i < 200; i++)
    pWindow->AddRow();
  pWindow->ShowView("Tasks", true);
  pWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));
  QScrollBar* pBar = pWindow->GetCurrentView()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBar->isVisible(); }));
  // ShowContextMenu takes a position relative to the window, so the centre of the bar is mapped
  // through global coordinates.
  const QPoint OnBar = pWindow->mapFromGlobal(pBar->mapToGlobal(pBar->rect().center()));
  pWindow->ShowContextMenu(OnBar);
  EXPECT_TRUE(pWindow->aMenus.isEmpty());
  QWidget* pViewport = pWindow->GetCurrentView()->viewport();
  const QPoint OnRows = pWindow->mapFromGlobal(pViewport->mapToGlobal(QPoint(5, 5)));
  pWindow->ShowContextMenu(OnRows);
  ASSERT_EQ(pWindow->aMenus.size(), 1);
  EXPECT_EQ(pWindow->aMenus[0], OnRows);
  // A right click on the rows reaches the window's menu through the view's request.
  QContextMenuEvent Click(QContextMenuEvent::Mouse, QPoint(5, 5),
                          pViewport->mapToGlobal(QPoint(5, 5)));
  // sendEvent delivers at once, so the second menu can be counted right away. The click is at the
  // same viewport point as before and must arrive as the same window position.
  QCoreApplication::sendEvent(pViewport, &Click);
  ASSERT_EQ(pWindow->aMenus.size(), 2);
  EXPECT_EQ(pWindow->aMenus[1], OnRows);
}

TEST_F(PluginWindowTest, ColumnWidths) {
  AddWatchedView("Tasks");
  pWindow->AddColumns({"Name", "State"});
  QHeaderView* pHeader = pWindow->GetCurrentView()->header();
  EXPECT_EQ(pHeader->sectionSize(0), CPluginWindow::COLUMN_WIDTH);
  EXPECT_EQ(pHeader->sectionSize(1), CPluginWindow::COLUMN_WIDTH);
  ASSERT_EQ(pWindow->SetColumnWidth(0, 250), 0);
  EXPECT_EQ(pHeader->sectionSize(0), 250);
  // Adding a column sets all widths back to the default: column 0 loses the 250 pixels it was just
  // given. Widths therefore have to be set after the last column is added.
  ASSERT_EQ(pWindow->AddColumn("Prio"), 0);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(pHeader->sectionSize(i), CPluginWindow::COLUMN_WIDTH) << i;
  // Showing the window widens columns of 27 pixels or less.
  pWindow->SetColumnWidth(1, 27);
  // 28 is the smallest width that is left alone, so columns 1 and 2 test both sides of the limit.
  pWindow->SetColumnWidth(2, 28);
  pWindow->ShowView("Tasks", true);
  // The hook is called directly, so the window need not really appear on the screen.
  pWindow->OnVisibilityChanged(true);
  EXPECT_EQ(pHeader->sectionSize(1), CPluginWindow::COLUMN_WIDTH);
  EXPECT_EQ(pHeader->sectionSize(2), 28);
}

TEST_F(PluginWindowTest, ClearRepaintAndRefresh) {
  AddWatchedView("Tasks");
  pWindow->AddColumns({"Name", "Prio"});
  pWindow->SetSortByNumber("prio", true);
  EXPECT_TRUE(pWindow->GetCurrentModel()->IsSortByNumber(1));
  pWindow->SetSortByNumber("nope", true);
  EXPECT_TRUE(pWindow->GetCurrentModel()->IsSortByNumber(-1));
  const QStringList aRows[] = {{"b", "10"}, {"a", "9"}, {"c", "11"}};
  for (const QStringList& Row : aRows) {
    pWindow->AddRow();
    pWindow->SetRow(pWindow->GetRowCount() - 1, Row);
  }
  CTreeView* pView = pWindow->GetCurrentView();
  pView->sortByColumn(1, Qt::AscendingOrder);
  // By number 9 comes first; as text "10" would, because "1" sorts before "9".
  EXPECT_EQ(pView->model()->index(0, 1).data().toString(), "9");
  // A refresh re-sorts by the indicator after a change.
  pWindow->SetValue(1, 1, "12");
  // Data row 1 held "9" and now holds "12", so the sorted column changes from 9, 10, 11 to 10, 11,
  // 12.
  pWindow->Refresh(true);
  EXPECT_EQ(pView->model()->index(0, 1).data().toString(), "10");
  EXPECT_EQ(pView->model()->index(2, 1).data().toString(), "12");
  // The spy is attached after the earlier changes, so it counts only the signal of Clear, which
  // empties the rows and keeps columns and views.
  QSignalSpy Content(pWindow.get(), &CWindow::ContentChanged);
  pWindow->Clear();
  EXPECT_EQ(Content.count(), 1);
  EXPECT_EQ(pWindow->GetRowCount(), 0);
  EXPECT_EQ(pWindow->GetColumnCount(), 2);
  EXPECT_EQ(pWindow->GetViewCount(), 1);
  QFont Font = GetAppFont(FONT_ITEM_VALUE);
  pWindow->SetFont(FONT_ITEM_VALUE, Font);
  // The taller of the two item fonts decides the row height, with 3 pixels added, so neither font
  // is cut off.
  EXPECT_EQ(CPluginDataModel::GetRowHeight(),
            qMax(GetAppFontLineHeight(FONT_ITEM_NAME), GetAppFontLineHeight(FONT_ITEM_VALUE)) + 3);
  CPluginDataModel::SetRowHeight(0);
}

TEST_F(PluginWindowTest, CurrentRowInTheSelectionColours) {
  AddWatchedView("Tasks");
  pWindow->AddColumns({"Name"});
  for (int i = 0; i < 3; i++)
    pWindow->AddRow();
  pWindow->ShowView("Tasks", true);
  pWindow->show();
  pWindow->activateWindow();
  // The window system activates windows in its own time, and the colours checked below depend on
  // the focus, so the test must wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(pWindow.get()));
  CTreeView* pView = pWindow->GetCurrentView();
  pView->setSelectionMode(QAbstractItemView::NoSelection); // the model's colours alone
  pWindow->SetSelectedRow(1);
  pView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->hasFocus(); }));
  CPluginDataModel* pModel = pWindow->GetCurrentModel();
  // Row 1 serves as data model row here and as view row below. Both are the same row because all
  // cells hold the same blank and sorting has nothing to reorder.
  EXPECT_EQ(pModel->data(pModel->index(1, 0), Qt::BackgroundRole).value<QColor>(),
            GetHighlightColor(true));
  EXPECT_EQ(pModel->data(pModel->index(1, 0), Qt::ForegroundRole).value<QColor>(),
            GetHighlightedTextColor(true));
  // Other rows give no background, which leaves it to the view, but they do give a text colour.
  EXPECT_FALSE(pModel->data(pModel->index(0, 0), Qt::BackgroundRole).isValid());
  EXPECT_EQ(pModel->data(pModel->index(0, 0), Qt::ForegroundRole).value<QColor>(),
            GetTextColor(true));
  // Sampled pixels: the right end of the current row (past its text).
  const QRect Row = pView->visualRect(pView->model()->index(1, 0));
  const QPoint Sample(Row.right() - 3, Row.center().y());
  // Grabbing the viewport checks what is painted, not only what the model answers.
  EXPECT_EQ(pView->viewport()->grab().toImage().pixelColor(Sample), GetHighlightColor(true));
  QWidget Other;
  Other.show();
  Other.activateWindow();
  Other.setFocus();
  // Focus also moves with a delay. Once it has left the view, the current row stays highlighted
  // but in the colour for a view without focus, though no data has changed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->hasFocus(); }));
  EXPECT_EQ(pModel->data(pModel->index(1, 0), Qt::BackgroundRole).value<QColor>(),
            GetHighlightColor(false));
  EXPECT_EQ(pView->viewport()->grab().toImage().pixelColor(Sample), GetHighlightColor(false));
  // Deactivating the window also changes the text colour of ordinary rows, checked here on row 0,
  // which is not current.
  pWindow->SetActive(false);
  EXPECT_EQ(pModel->data(pModel->index(0, 0), Qt::ForegroundRole).value<QColor>(),
            GetTextColor(false));
}

} // namespace
