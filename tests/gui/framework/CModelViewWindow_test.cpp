// The model-view window: its slot order, construction, binding, the refresh cycle (coalesced
// updates, visible stale rows only, the watchdog, no requests while a step is queued), change
// marking, device events and the full reload, with the model under QAbstractItemModelTester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "core/sysvar.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CTreeView.h"
#include "tests/gui/framework/testtreemodel.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"

namespace {

// A tree model whose reads stay pending (role 45 = 2) until the test answers them.
class CPendingModel : public CTestTreeModel {
public:
  void UpdateItem(const QModelIndex& Index) override {
    CTestTreeModel::UpdateItem(Index);
    setData(Index, 2, ROLE_UPDATE_STATE);
    if (pfOnUpdate) pfOnUpdate(Index);
  }
  // Answers a read: the value becomes the raw value, the item is read and the change is told.
  void Answer(const QModelIndex& Index, U64 Value) {
    SetRole(Index, 0, ROLE_RAW_VALUE, (qulonglong)Value);
    setData(Index, 1, ROLE_UPDATE_STATE);
    SetValue(Index, QString::number(Value, 16));
  }
  std::function<void(const QModelIndex&)> pfOnUpdate; // runs inside UpdateItem
};

// A window that counts its update passes.
class CCountingWindow : public CModelViewWindow {
public:
  explicit CCountingWindow(QWidget* pParent) : CModelViewWindow(pParent, "Tree") {}
  void UpdateVisibleItems() override {
    NumPasses++;
    CModelViewWindow::UpdateVisibleItems();
  }
  int NumPasses = 0; // UpdateVisibleItems calls
};

bool _StepQueued = false;
bool _IsStepQueued() {
  return _StepQueued;
}

I64 _ClockNowMs = 0; // the clock that spaces the update passes
I64 _Clock() {
  return _ClockNowMs;
}

// A main window with the model-view window docked and bound to a tree of Rows top-level rows,
// the model under the fatal model tester.
struct DOCKED {
  QMainWindow Main;
  CDockWindow* pDock;
  CCountingWindow* pWindow;
  CTreeView* pView;
  CPendingModel Model;
  std::unique_ptr<QAbstractItemModelTester> pTester;

  explicit DOCKED(int Rows) {
    pTester = std::make_unique<QAbstractItemModelTester>(
        &Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList Names;
    for (int i = 0; i < Rows; ++i)
      Names << QString("item%1").arg(i, 3, 10, QChar('0'));
    Model.AppendRows(QModelIndex(), Names, "?");
    pDock = new CDockWindow(&Main);
    pDock->setObjectName("Tree");
    pDock->setWindowTitle("Tree");
    pWindow = new CCountingWindow(pDock);
    pDock->setWidget(pWindow);
    pView = new CTreeView(pWindow);
    pWindow->SetTreeView(pView, true);
    pWindow->SetDataModel(&Model, nullptr);
    Main.setCentralWidget(new QWidget(&Main));
    Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
    Main.resize(700, 400);
    Main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
    QCoreApplication::processEvents();
    MODELVIEW_PEEK::UpdateTimer(pWindow)->stop();
    Model.InvalidateUpdateStates();
    Model.Updated.clear();
    pWindow->NumPasses = 0;
  }
  ~DOCKED() {
    pWindow->SetDataModel(nullptr, nullptr);
    delete pDock;
  }
  // The model rows whose view rows meet the viewport.
  QList<QModelIndex> Visible() {
    QList<QModelIndex> Rows;
    for (const QModelIndex& Row : GetVisibleRowIndexes(pView, -1))
      Rows << pWindow->MapToModel(Row).siblingAtColumn(0);
    return Rows;
  }
  QList<QModelIndex> Requested() {
    QList<QModelIndex> Rows;
    for (const QPersistentModelIndex& Row : Model.Updated)
      Rows << QModelIndex(Row).siblingAtColumn(0);
    return Rows;
  }
};

class ModelViewWindow : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_test");
    pHold = std::make_unique<CDeviceHold>();
    WINDOWTEST_SetDevice(true, true, 0x1000, 0);
    _StepQueued = false;
    MODELVIEW_SetStepQueuedFunc(&_IsStepQueued);
    _ClockNowMs = 1000;
    MODELVIEW_SetClock(&_Clock);
  }
  void TearDown() override {
    MODELVIEW_SetClock(nullptr);
    MODELVIEW_SetStepQueuedFunc(nullptr);
    WINDOWTEST_SetDevice(false, false, ~0ULL, 3);
    pHold.reset();
  }
  std::unique_ptr<CDeviceHold> pHold; // from SetUp to the end of TearDown
};

// The slots of the window's own meta-object, clones for default arguments left out.
QStringList _OwnSlots() {
  const QMetaObject& Meta = CModelViewWindow::staticMetaObject;
  QStringList Names;
  for (int i = Meta.methodOffset(); i < Meta.methodCount(); i++) {
    const QMetaMethod Method = Meta.method(i);
    if (Method.methodType() != QMetaMethod::Slot || (Method.attributes() & QMetaMethod::Cloned))
      continue;
    Names.append(QString::fromLatin1(Method.methodSignature()));
  }
  return Names;
}

TEST(ModelViewWindowSlots, OrderIsTheInterfaceOrder) {
  const QStringList Expected = {
      "InitActions()",
      "ClearCurrentIndex()",
      "ScrollTo(QModelIndex,QAbstractItemView::ScrollHint)",
      "AddItem(QString)",
      "AddContextMenuItems(QPoint,QMenu*)",
      "CreateDrag(QModelIndex)",
      "EditItem(QModelIndex,QString)",
      "ExpandItem(QModelIndex)",
      "ExpandAllItems()",
      "InsertItem(QString,int)",
      "InvalidateItemStates()",
      "MapToModel(QModelIndex)",
      "MapToView(QModelIndex)",
      "RemoveItem(QString)",
      "ResizeColumnToContents(int)",
      "ResetValueHistory()",
      "UpdateViewport()",
      "RestoreStateKeepExpansion()",
      "RestoreHeaderState(QByteArray)",
      "ShowFilterBar(bool)",
      "ShowValueBar(bool)",
      "SetTreeView(CTreeView*,bool)",
      "SetDataModel(CTableModel*,CSortFilter*)",
      "SetFilterHeader(CFilterHeaderView*)",
      "EditColumnFilter(int)",
      "SetSyntaxColoring(bool)",
      "SetColumnVisible(int,bool,bool)",
      "SetColumnAvailable(int,bool)",
      "SetColumnEditable(int,bool)",
      "SetGridLines(bool,bool)",
      "SelectRow(int)",
      "SetCurrentIndex(QModelIndex)",
      "UpdateVisibleItems()",
      "Reload()",
      "AdjustColumnWidths()",
      "IsFlat()",
      "GetColumnCount()",
      "GetRowCount(bool)",
      "GetItemDisplayFormat(QModelIndex)",
      "FindItem(QString,Qt::CaseSensitivity)",
      "OnActionExpandAllTriggered()",
      "OnActionCollapseAllTriggered()",
      "OnActionRefreshItemTriggered()",
      "OnActionRefreshAllTriggered()",
      "OnActionToggleFilterBarTriggered()",
      "OnActionToggleValueBarTriggered()",
      "OnItemDisplayFormatActTriggered()",
      "OnWatchdogTimerTimeout()",
      "OnUpdateTimerTimeout()",
      "OnItemAboutToExpand(QModelIndex,bool&)",
      "OnItemAboutToCollapse(QModelIndex,bool&)",
      "OnItemExpanded(QModelIndex)",
      "OnItemCollapsed(QModelIndex)",
      "OnScrollBarValueChanged()",
      "OnSortIndicatorChanged(int,Qt::SortOrder)",
      "OnColumnResized(int)",
      "OnDataChanged(QModelIndex,QModelIndex)",
      "OnSelectionChanged(QModelIndex,QModelIndex)",
      "OnContentChanged()",
      "OnDisplayFormatChanged(int)",
      "OnTableHeaderColDivDblClick(int)",
      "OnHeaderMenuActionTriggered()",
      "OnHeaderContextMenuRequested(QPoint)",
      "OnHeaderContextMenuRequested(QPoint,QList<QAction*>)",
      "OnDropDownItemSelected(QModelIndex,int,QString)",
      "OnKeyPressed(QKeyEvent*)",
      "ExpandCurrentItem()",
      "CollapseCurrentItem()",
      "OnMouseMove(QMouseEvent*)",
      "OnMousePress(QMouseEvent*)",
      "OnMouseDoubleClick(QMouseEvent*)",
      "OnItemClicked(QModelIndex)",
      "OnItemDoubleClicked(QModelIndex)",
      "OnItemActivated(QModelIndex)",
      "GetContextMenuActions()",
      "OnFocusChanged(bool)",
      "OnFlagChanged(WINDOW_FLAGS,bool)",
      "OnVisibilityChanged(bool)",
      "OnSizeChanged(int,int)",
  };
  EXPECT_EQ(Expected, _OwnSlots());
  // 73 operations of its own and the six overrides placed among them.
  EXPECT_EQ(73 + 6, _OwnSlots().size());
}

TEST_F(ModelViewWindow, ConstructionSetsFlagsTimersAndForm) {
  CModelViewWindow Window(nullptr, "Plain");
  EXPECT_FALSE(Window.TestFlag(WF_CLEAR_WHEN_HIDDEN));
  EXPECT_FALSE(Window.TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_TRUE(Window.TestFlag(WF_CONFIRM_CLEAR));
  EXPECT_TRUE(Window.IsActive());
  EXPECT_EQ(Qt::CustomContextMenu, Window.contextMenuPolicy());
  CTimer* pUpdate = MODELVIEW_PEEK::UpdateTimer(&Window);
  CTimer* pWatchdog = MODELVIEW_PEEK::WatchdogTimer(&Window);
  EXPECT_EQ(10, pUpdate->interval());
  EXPECT_TRUE(pUpdate->isSingleShot());
  EXPECT_EQ(1000, pWatchdog->interval());
  EXPECT_TRUE(pWatchdog->isSingleShot());
  EXPECT_EQ(-1, MODELVIEW_PEEK::LastInputKind(&Window));
  const struct {
    const char* sName;
    const char* sShortcut;
    int Data; // -1: no data
  } aAction[] = {
      {"actionExpandAll", "Alt++", -1},      {"actionCollapseAll", "Alt+-", -1},
      {"actionDisplayAsBinary", "4", 2},     {"actionDisplayAsDec", "3", 10},
      {"actionDisplayAsDefault", "1", 0},    {"actionDisplayAsHex", "2", 16},
      {"actionDisplayAsChar", "5", 8},       {"actionRefreshItem", "", -1},
      {"actionRefreshAll", "", -1},          {"actionToggleFilterBar", "", -1},
      {"actionToggleTotalValueBar", "", -1},
  };
  for (const auto& Row : aAction) {
    SCOPED_TRACE(Row.sName);
    QAction* pAction = Window.findChild<QAction*>(Row.sName);
    ASSERT_NE(nullptr, pAction);
    EXPECT_EQ(QKeySequence(Row.sShortcut), pAction->shortcut());
    EXPECT_EQ(Row.Data, pAction->data().isValid() ? pAction->data().toInt() : -1);
    EXPECT_TRUE(Window.actions().contains(pAction));
  }
  // No view, header or model: the answers of a window with nothing bound.
  EXPECT_EQ(0, Window.GetRowCount(true));
  EXPECT_EQ(0, Window.GetColumnCount());
  EXPECT_TRUE(Window.IsEmpty());
  EXPECT_FALSE(Window.MapToModel(QModelIndex()).isValid());
  EXPECT_FALSE(Window.RestoreHeaderState(QByteArray("x")));
  EXPECT_FALSE(Window.FindItem("x", Qt::CaseSensitive).isValid());
  EXPECT_FALSE(Window.IsAllExpanded());
  EXPECT_TRUE(Window.IsAllCollapsed());
  EXPECT_EQ(0, Window.GetVisibleRowCapacity());
  EXPECT_TRUE(Window.SaveHeaderState().isEmpty());
}

TEST_F(ModelViewWindow, BindingEdgeCases) {
  CModelViewWindow Window(nullptr, "Plain");
  QWidget* pCentral = Window.centralWidget();
  Window.SetTreeView(nullptr, true); // changes nothing
  EXPECT_EQ(nullptr, Window.GetTreeView());
  EXPECT_EQ(pCentral, Window.centralWidget());
  CTestTreeModel Model;
  Window.SetDataModel(&Model, nullptr); // without a view: stored, nothing more
  EXPECT_EQ(&Model, Window.GetDataModel());
  EXPECT_EQ(nullptr, Window.GetProxy());
  EXPECT_EQ(nullptr, Model.GetView());

  CTreeView* pView = new CTreeView(&Window);
  Window.SetTreeView(pView, true);
  EXPECT_EQ(pView, Model.GetView()); // the stored model is given the view
  ASSERT_NE(nullptr, Window.GetFilterHeader());
  EXPECT_EQ((QWidget*)Window.GetFilterHeader(), Window.centralWidget());
  EXPECT_EQ(pView->viewport(), Window.focusProxy());
  Window.SetDataModel(&Model, nullptr);
  ASSERT_NE(nullptr, Window.GetProxy());
  EXPECT_EQ(Window.GetProxy(), pView->model());
  EXPECT_EQ(&Model, Window.GetProxy()->sourceModel());
  Window.SetDataModel(nullptr, nullptr);
}

TEST_F(ModelViewWindow, AddRowIsNotCounted) {
  CModelViewWindow Window(nullptr, "Entries");
  CTreeView* pView = new CTreeView(&Window);
  Window.SetTreeView(pView, true);
  CTestTreeModel Model;
  Window.SetDataModel(&Model, nullptr);
  Window.SetFlag(WF_ADD_ROW, true);
  Model.Append(QModelIndex(), "<add>");
  EXPECT_EQ(0, Window.GetRowCount(false));
  EXPECT_EQ(1, Window.GetRowCount(true));
  EXPECT_FALSE(Window.IsEmpty());
  Window.SetFlag(WF_ADD_ROW, false);
  EXPECT_EQ(1, Window.GetRowCount(false));
  Window.SetDataModel(nullptr, nullptr);
}

TEST_F(ModelViewWindow, ProgramFileOpenedWhileHiddenOnlyStoresThePath) {
  struct CInitCounter : CModelViewWindow {
    CInitCounter() : CModelViewWindow(nullptr, "Hidden") {}
    void Init() override { NumInit++; }
    void Clear() override {
      NumClear++;
      CModelViewWindow::Clear();
    }
    int NumInit = 0, NumClear = 0;
  } Window;
  Window.OnProgramFileOpened("/a.elf");
  Window.OnProgramFileOpened("/a.elf");
  EXPECT_EQ("/a.elf", Window.GetProgramFilePath());
  EXPECT_EQ(0, Window.NumInit);
  EXPECT_EQ(0, Window.NumClear);
}

TEST_F(ModelViewWindow, TenUpdatesWithinTheDelayGiveOnePassOverVisibleStaleRows) {
  DOCKED d(200);
  ASSERT_TRUE(d.pWindow->IsOpen());
  const QList<QModelIndex> Visible = d.Visible();
  ASSERT_GT(Visible.size(), 3);
  ASSERT_LT(Visible.size(), 200);
  // Two visible rows are read already: they are not asked again.
  d.Model.setData(Visible[1], 1, ROLE_UPDATE_STATE);
  d.Model.setData(Visible[2], 2, ROLE_UPDATE_STATE);
  for (int i = 0; i < 10; ++i)
    d.pWindow->Update(0x1000, 0);
  EXPECT_EQ(0, d.pWindow->NumPasses);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.pWindow->NumPasses > 0; }, 2000));
  QTest::qWait(50);
  EXPECT_EQ(1, d.pWindow->NumPasses);
  QList<QModelIndex> Expected = Visible;
  Expected.removeAt(2);
  Expected.removeAt(1);
  EXPECT_EQ(Expected, d.Requested());
  // The same pass again asks nothing: every visible row is pending or read.
  d.Model.Updated.clear();
  d.pWindow->UpdateVisibleItems();
  EXPECT_TRUE(d.Model.Updated.isEmpty());
}

// A halt after a quiet spell is read on the next event-loop turn, not a delay later; a request
// made during a pass, or soon after it, waits what is left of the delay, so that a stream of
// requests gives spaced passes.
TEST_F(ModelViewWindow, FirstUpdateAfterAQuietSpellIsServedOnTheNextTurn) {
  DOCKED d(20);
  CTimer* pTimer = MODELVIEW_PEEK::UpdateTimer(d.pWindow);
  _ClockNowMs += 1000;
  d.pWindow->Update(0x1000, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(1, d.pWindow->NumPasses);
  EXPECT_FALSE(pTimer->isActive());
  const struct {
    int AfterMs; // clock time from the last pass to the request
    int WaitMs;  // the update timer's wait
  } aCase[] = {{0, 10}, {4, 6}, {10, 0}, {500, 0}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.AfterMs);
    const int Passes = d.pWindow->NumPasses;
    _ClockNowMs += c.AfterMs;
    d.pWindow->Update(0x1000, 0);
    d.pWindow->Update(0x1000, 0);
    ASSERT_TRUE(pTimer->isActive());
    EXPECT_EQ(c.WaitMs, pTimer->interval());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.pWindow->NumPasses > Passes; }, 2000));
    EXPECT_EQ(Passes + 1, d.pWindow->NumPasses);
  }
  // Asked during the pass itself: the next pass waits the whole delay.
  d.Model.InvalidateUpdateStates();
  d.Model.pfOnUpdate = [&](const QModelIndex&) { d.pWindow->Update(0x1000, 0); };
  _ClockNowMs += 1000;
  d.pWindow->Update(0x1000, 0);
  QCoreApplication::processEvents();
  d.Model.pfOnUpdate = nullptr;
  ASSERT_TRUE(pTimer->isActive());
  EXPECT_EQ(10, pTimer->interval());
}

TEST_F(ModelViewWindow, NothingIsRequestedWhileAStepIsQueued) {
  DOCKED d(50);
  _StepQueued = true;
  d.pWindow->UpdateVisibleItems();
  d.pWindow->Reload();
  d.pWindow->OnDeviceWriteAccess(false);
  EXPECT_TRUE(d.Model.Updated.isEmpty());
  _StepQueued = false;
  d.pWindow->UpdateVisibleItems();
  EXPECT_FALSE(d.Model.Updated.isEmpty());
}

TEST_F(ModelViewWindow, WatchdogAsksAgainForUnansweredReadsAfterTheLastScroll) {
  DOCKED d(300);
  d.pWindow->UpdateVisibleItems();
  d.pWindow->NumPasses = 0;
  const QList<QModelIndex> First = d.Visible();
  ASSERT_EQ(First, d.Requested());
  // One read is answered, the others never are.
  d.Model.Answer(First[0], 5);
  d.Model.Updated.clear();
  CTimer* pWatchdog = MODELVIEW_PEEK::WatchdogTimer(d.pWindow);
  EXPECT_FALSE(pWatchdog->isActive());
  d.pView->verticalScrollBar()->setValue(3);
  EXPECT_TRUE(pWatchdog->isActive());
  EXPECT_EQ(1000, pWatchdog->interval());
  // Painting the rows scrolled into view asks only for those that were never read. The
  // paints are synchronous: a wait could let the watchdog fire on a loaded machine.
  d.pView->viewport()->repaint();
  const QList<QModelIndex> Scrolled = d.Visible();
  for (const QModelIndex& Row : d.Requested()) {
    EXPECT_TRUE(Scrolled.contains(Row)) << "row " << Row.row();
    EXPECT_FALSE(First.contains(Row)) << "row " << Row.row();
  }
  // A scroll within the second starts the second again. A coarse timer rounds its deadline
  // to a boundary, so two starts a few milliseconds apart may share one: measure precisely.
  pWatchdog->setTimerType(Qt::PreciseTimer);
  pWatchdog->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWatchdog->remainingTime() < 900; }, 950));
  const int Left = pWatchdog->remainingTime();
  d.pView->verticalScrollBar()->setValue(0);
  EXPECT_GT(pWatchdog->remainingTime(), Left);
  d.pView->viewport()->repaint();
  EXPECT_EQ(0, d.pWindow->NumPasses); // no update pass before the watchdog
  d.Model.Updated.clear();
  WINDOWTEST_Expire(pWatchdog);
  QList<QModelIndex> Again = First;
  Again.removeAt(0); // the answered one stays read
  EXPECT_EQ(Again, d.Requested());
  EXPECT_EQ(1, d.Model.index(First[0].row(), 0).data(ROLE_UPDATE_STATE).toInt());
}

TEST_F(ModelViewWindow, ChangeMarkingAndRunsLeaveNoRowHighlighted) {
  DOCKED d(5);
  const QModelIndex Item = d.Model.index(0, 0);
  struct STEP {
    const char* sWhat;
    U64 Value;      // answered value; ~0: no answer, a device event instead
    int ResumeMode; // with no answer: the resume mode, -1 a step
    int Age;        // change age after it
  };
  const STEP aStep[] = {
      {"first value seen", 7, 0, 4},
      {"same value again", 7, 0, 4},
      {"changed", 9, 0, 1},
      {"a step counts the age up", ~0ULL, -1, 2},
      {"changed again", 3, 0, 1},
      {"a run of mode 0 counts three", ~0ULL, 0, 4},
      {"changed during the run", 4, 0, 1},
      {"a run of another mode does not count", ~0ULL, 1, 1},
  };
  for (const STEP& Step : aStep) {
    SCOPED_TRACE(Step.sWhat);
    if (Step.Value != ~0ULL) {
      d.Model.Answer(Item, Step.Value);
    } else if (Step.ResumeMode < 0) {
      d.pWindow->OnDeviceStepped(0x1000);
    } else {
      d.pWindow->OnDeviceResumeDone(Step.ResumeMode);
    }
    EXPECT_EQ(Step.Age, Item.data(ROLE_CHANGE_AGE).toInt());
  }
  EXPECT_EQ(4ULL, Item.data(ROLE_LAST_VALUE).toULongLong());
  // The window colours ages 1 to 3 only: after a run of mode 0 no row is coloured.
  d.Model.Answer(d.Model.index(1, 0), 1);
  d.Model.Answer(d.Model.index(1, 0), 2);
  ASSERT_EQ(1, d.Model.index(1, 0).data(ROLE_CHANGE_AGE).toInt());
  d.pWindow->OnDeviceResumeDone(0);
  for (int Row = 0; Row < 5; ++Row) {
    const int Age = d.Model.index(Row, 0).data(ROLE_CHANGE_AGE).toInt();
    EXPECT_TRUE(Age == 0 || Age > 3) << "row " << Row << " age " << Age;
  }
  // A halt drops the update states, a reset also the value history.
  d.pWindow->OnDeviceHaltDone(0x1000, 0);
  EXPECT_FALSE(Item.data(ROLE_UPDATE_STATE).isValid());
  EXPECT_TRUE(Item.data(ROLE_LAST_VALUE).isValid());
  d.pWindow->OnDeviceResetDone(0x1000, 0);
  EXPECT_FALSE(Item.data(ROLE_LAST_VALUE).isValid());
  EXPECT_FALSE(Item.data(ROLE_CHANGE_AGE).isValid());
}

TEST_F(ModelViewWindow, StepWhileHiddenDropsChangeAges) {
  CCountingWindow Window(nullptr);
  CTestTreeModel Model;
  CTreeView* pView = new CTreeView(&Window);
  Window.SetTreeView(pView, true);
  Window.SetDataModel(&Model, nullptr);
  const QModelIndex Item = Model.Append(QModelIndex(), "a", "1");
  Model.setData(Item, 1, ROLE_CHANGE_AGE);
  Model.setData(Item, 1, ROLE_UPDATE_STATE);
  ASSERT_FALSE(Window.IsVisible());
  Window.OnDeviceStepped(0x1000);
  EXPECT_FALSE(Item.data(ROLE_CHANGE_AGE).isValid());
  EXPECT_FALSE(Item.data(ROLE_UPDATE_STATE).isValid());
  Window.SetDataModel(nullptr, nullptr);
}

TEST_F(ModelViewWindow, ExpansionMarksTheShownChildrenForReading) {
  DOCKED d(3);
  const QModelIndex Parent = d.Model.index(0, 0);
  QStringList Kids = {"a", "b", "c"};
  d.Model.AppendRows(Parent, Kids, "0");
  for (int i = 0; i < 3; ++i)
    d.Model.setData(d.Model.index(i, 0, Parent), 1, ROLE_UPDATE_STATE);
  d.Model.setData(Parent, 1, ROLE_UPDATE_STATE);
  d.pView->expand(d.pWindow->MapToView(Parent));
  EXPECT_TRUE(d.pWindow->IsItemExpanded(Parent));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0, d.Model.index(i, 0, Parent).data(ROLE_UPDATE_STATE).toInt());
  EXPECT_EQ(1, Parent.data(ROLE_UPDATE_STATE).toInt()); // not the item itself
  EXPECT_FALSE(d.pWindow->IsAllCollapsed());
}

TEST_F(ModelViewWindow, ReloadReadsEveryExpandedRowAndWaitsForPendingReads) {
  DOCKED d(40);
  // Each read is answered on the next event pump.
  d.Model.pfOnUpdate = [&d](const QModelIndex& Index) {
    QPersistentModelIndex Row(Index);
    QTimer::singleShot(0, &d.Model, [&d, Row] {
      if (Row.isValid()) d.Model.Answer(Row, (U64)Row.row());
    });
  };
  d.pWindow->Reload();
  EXPECT_EQ(40, d.Model.Updated.size()); // the rows out of view too
  EXPECT_EQ(0, d.Model.BulkRefresh);
  for (int Row = 0; Row < 40; ++Row)
    EXPECT_EQ(1, d.Model.index(Row, 0).data(ROLE_UPDATE_STATE).toInt()) << Row;
}

// The event pumps of the reload may reset the model: the rows it holds then point at freed
// items. It holds them as persistent indexes and ends the pass.
TEST_F(ModelViewWindow, ReloadEndsAtAResetDuringItsEventPumps) {
  DOCKED d(30);
  bool Posted = false;
  d.Model.pfOnUpdate = [&](const QModelIndex&) {
    if (Posted) return;
    Posted = true;
    QTimer::singleShot(0, &d.Model, [&d] { d.Model.Reset(); });
  };
  d.pWindow->Reload();
  EXPECT_EQ(0, d.Model.rowCount());
  EXPECT_EQ(0, d.Model.BulkRefresh);
}

TEST_F(ModelViewWindow, ReloadEndsAtAResetDuringARead) {
  DOCKED d(30);
  d.Model.pfOnUpdate = [&](const QModelIndex& Index) {
    if (Index.row() == 3) d.Model.Reset();
  };
  d.pWindow->Reload();
  EXPECT_EQ(4, d.Model.Updated.size()); // rows 0 to 3, none after the reset
}

TEST_F(ModelViewWindow, PreferencesAndFlags) {
  CModelViewWindow Window(nullptr, "Prefs");
  Window.SetPreference(PREF_RESIZE_COL_ON_EXPAND, 1);
  Window.SetPreference(PREF_RESIZE_COL_ON_COLLAPSE, 1);
  EXPECT_TRUE(Window.TestFlag(WF_RESIZE_COL_ON_EXPAND));
  EXPECT_TRUE(Window.TestFlag(WF_RESIZE_COL_ON_COLLAPSE));
  Window.SetPreference(PREF_RESIZE_COL_ON_EXPAND, 0);
  EXPECT_FALSE(Window.TestFlag(WF_RESIZE_COL_ON_EXPAND));
  int Emitted = 0;
  QObject::connect(&Window, &CWindow::FlagChanged, [&](WINDOW_FLAGS Flag, bool Value) {
    Emitted += Flag == WF_FILTER_BAR_SHOWN && !Value;
  });
  Window.SetPreference(PREF_FILTER_BARS_DISABLED, 1);
  EXPECT_EQ(1, Emitted);
  CTestTreeModel Model;
  CTreeView* pView = new CTreeView(&Window);
  Window.SetTreeView(pView, true);
  Window.SetDataModel(&Model, nullptr);
  Window.SetFlag(WF_DUPLICATE_KEYS, true);
  EXPECT_TRUE(Model.DuplicateKeys);
  Window.SetDisplayFormat(DISPLAY_FORMAT_HEX);
  EXPECT_EQ(DISPLAY_FORMAT_HEX, Model.DefaultDisplayFormat);
  Window.SetDataModel(nullptr, nullptr);
}

TEST_F(ModelViewWindow, FindItemWalksExpandedRows) {
  DOCKED d(4);
  const QModelIndex Parent = d.Model.index(2, 0);
  const QModelIndex Kid = d.Model.Append(Parent, "Kid");
  EXPECT_FALSE(d.pWindow->FindItem("kid", Qt::CaseInsensitive).isValid()); // collapsed
  d.pView->expand(d.pWindow->MapToView(Parent));
  EXPECT_EQ(Kid, d.pWindow->FindItem("kid", Qt::CaseInsensitive));
  EXPECT_FALSE(d.pWindow->FindItem("kid", Qt::CaseSensitive).isValid());
  EXPECT_EQ(d.Model.index(1, 0), d.pWindow->FindItem("item001", Qt::CaseSensitive));
}

} // namespace
