// The model-view window's keys, mouse, menus, columns and export failures, on a real docked
// window in the stand-in main window whose command handlers act as the main window's do; the
// commands run through the registry with the console echo attached.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDrag>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "script/action_table.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/gui/framework/testtreemodel.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"

namespace {

// Lines that the command echo hands to _Sink. SetUp empties it and installs the sink, so a test
// sees its own lines and none of an earlier test's.
std::vector<QString> _aEcho;
void _Sink(const QString& Line, I32) {
  _aEcho.push_back(Line);
}
// Filled only while _OnConsole is installed, which the export test does itself. TearDown takes the
// function out again.
QStringList _aConsole;
void _OnConsole(const QString& Text, I32) {
  _aConsole << Text;
}
// Installed by SetUp as the step-queued function, so the window is told on each query that no step
// is waiting.
bool _NoStep() {
  return false;
}

// A window that records the items it was told about.
class CRecordingWindow : public CModelViewWindow {
public:
  explicit CRecordingWindow(QWidget* pParent) : CModelViewWindow(pParent, "Tree") {}
  void OnItemActivated(const QModelIndex& Index) override { Activated << Index; }
  // Counts the request and opens no menu, so ShowContextMenu returns at once and a test can
  // compare the count before and after.
  void OnContextMenuRequested(QPoint) override { NumItemMenus++; }
  QList<QModelIndex> Activated; // model indexes of OnItemActivated
  int NumItemMenus = 0;         // OnContextMenuRequested calls
};

// The stand-in main window with Edit.DisplayFormat and Window.ExpandAll handlers as well.
class CMain : public CStandInMain {
public:
  enum : int {
    ID_EDIT_DISPLAY_FORMAT = ACTION_ID("Edit.DisplayFormat"),
    ID_EXPAND_ALL = ACTION_ID("Window.ExpandAll")
  };
  // The two actions are added first, so they are already children of this window, with their
  // object names set, when ACTION_LinkWidgetActions runs.
  CMain() {
    _Add("actionEditDisplayFormat", &CMain::OnEditDisplayFormat);
    _Add("actionWindowExpandAll", &CMain::OnExpandAll);
    ACTION_LinkWidgetActions(this);
    Echo(this);
  }
  // Records the command and does nothing else. Arguments are joined with commas, so the key "2" on
  // the item gKey leaves "DisplayFormat gKey,DISPLAY_FORMAT_HEX".
  void OnEditDisplayFormat() {
    aCommand.push_back("DisplayFormat " + ACTION_GetArgs(ID_EDIT_DISPLAY_FORMAT).join(","));
  }
  // Records the command before acting, so a test can tell a command that arrived from one that had
  // an effect: with 20 rows the entry is there but nothing expands.
  void OnExpandAll() {
    const QStringList Args = ACTION_GetArgs(ID_EXPAND_ALL);
    aCommand.push_back("ExpandAll " + Args.join(","));
    // value(0) gives an empty string when the command came without arguments, where indexing would
    // assert. An unknown window name is passed over.
    if (CWindow* pWindow = Find(Args.value(0))) pWindow->ExpandAll();
  }

private:
  void _Add(const char* sName, void (CMain::*pfSlot)()) {
    QAction* pAction = new QAction(this);
    pAction->setObjectName(sName);
    ConnectAction(pAction, this, pfSlot);
  }
};

// Runs the menus a call opens: reads the first one's entries, then closes it.
struct MENU_WATCH {
  QStringList Entries; // texts of the menu that opened ("-" a separator), empty: none opened
  bool Opened = false;
  QTimer Timer;
  // A menu run by the call under test blocks the test function in a nested event loop, so the
  // watch must exist before that call; its timer then fires inside the loop. The lambda holds this
  // object's address, and the timer dies with the object, which ends the polling.
  MENU_WATCH() {
    Timer.setInterval(5);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      // The cast gives null when no popup is open and also when the popup is not a menu; the next
      // tick then looks again.
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      Opened = true;
      // Entries is appended to and not cleared, so each menu to be read needs a new watch.
      for (QAction* pAction : pMenu->actions())
        Entries << (pAction->isSeparator() ? QString("-") : pAction->text());
      // Closing the menu ends its nested loop and lets the call under test return.
      pMenu->close();
    });
    Timer.start();
  }
};

// Fixture for a window on a test tree model. SetUp puts the global state (device, preferences,
// echo sink) into a known condition, Open builds the main window, dock, window and view, and
// TearDown undoes both. A test that needs no window leaves out Open, and pMain stays null.
class ModelViewInput : public testing::Test {
protected:
  static void SetUpTestSuite() { TEST_App("gui_framework_test"); }
  void SetUp() override {
    TEST_App("gui_framework_test");
    MSG_InitCatalogue();
    // Taken before the device state is changed and released as the last step of TearDown, after
    // that state has been set back.
    pHold = std::make_unique<CDeviceHold>();
    WINDOWTEST_SetDevice(true, true, 0x1000, 0);
    MODELVIEW_SetStepQueuedFunc(&_NoStep);
    // Preferences are global and outlive a test, and FilterBarEntryFollowsThePreference sets one
    // of them to 1. They are therefore zeroed here and again in TearDown.
    SYSVAR_SetInt(PREF_FILTER_BARS_DISABLED, 0);
    SYSVAR_SetInt(PREF_TOTAL_VALUE_BARS_DISABLED, 0);
    _aEcho.clear();
    _aConsole.clear();
    CMDECHO_SetLineSink(&_Sink);
  }
  void TearDown() override {
    // Null when the test did not call Open or has already deleted the main window itself.
    if (pMain != nullptr) {
      // The model is a member of the fixture and outlives the window, so it is detached before the
      // window goes. Deleting pMain then destroys the dock, the window and the view through Qt's
      // parent ownership.
      pWindow->SetDataModel(nullptr, nullptr);
      delete pMain;
    }
    CONSOLE_SetAddTextFunc(nullptr);
    SYSVAR_SetInt(PREF_FILTER_BARS_DISABLED, 0);
    SYSVAR_SetInt(PREF_TOTAL_VALUE_BARS_DISABLED, 0);
    MODELVIEW_SetStepQueuedFunc(nullptr);
    WINDOWTEST_SetDevice(false, false, ~0ULL, 3);
    pHold.reset();
  }
  // A docked window over Rows top-level rows, each with Children children.
  void Open(int Rows, int Children) {
    // Attached before the first row is added, so the inserts below are checked as well. In Fatal
    // mode a broken model rule aborts the test program.
    pTester = std::make_unique<QAbstractItemModelTester>(
        &Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < Rows; ++i) {
      const QModelIndex Row = Model.Append(QModelIndex(), QString("row%1").arg(i), "1");
      for (int k = 0; k < Children; ++k)
        Model.Append(Row, QString("child%1.%2").arg(i).arg(k), "2");
    }
    pMain = new CMain;
    // actions() returns a copy of the list, so removing while iterating is fine. The actions lose
    // their shortcuts here but stay children of pMain and can still be triggered.
    for (QAction* pAction : pMain->actions())
      pMain->removeAction(pAction); // no shortcuts
    pMain->setCentralWidget(new QWidget(pMain));
    pDock = new CDockWindow(pMain);
    pDock->setObjectName("Tree");
    pDock->setWindowTitle("Tree");
    pWindow = new CRecordingWindow(pDock);
    pDock->setWidget(pWindow);
    pView = new CTreeView(pWindow);
    pWindow->SetTreeView(pView, true);
    pWindow->SetDataModel(&Model, nullptr);
    pMain->addDockWidget(Qt::RightDockWidgetArea, pDock);
    pMain->Echo(pWindow);
    pMain->resize(700, 400);
    pMain->show();
    pMain->activateWindow();
    // Key clicks and focus need an active window. A failed ASSERT leaves Open only, not the test
    // that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
    QCoreApplication::processEvents();
  }
  // Indexes of the view's own model, not of Model. MapToModel is needed before comparing them with
  // the indexes the window reports.
  QModelIndex View(int Row, int Column = 0, const QModelIndex& Parent = QModelIndex()) {
    return pView->model()->index(Row, Column, Parent);
  }

  std::unique_ptr<CDeviceHold> pHold;
  CTestTreeModel Model;
  // Declared after Model, so it is destroyed first and never watches a dead model.
  std::unique_ptr<QAbstractItemModelTester> pTester;
  // Owned by the fixture through TearDown. A test that deletes it early must set it to null, or it
  // would be deleted twice.
  CMain* pMain = nullptr;
  CDockWindow* pDock = nullptr;
  CRecordingWindow* pWindow = nullptr;
  CTreeView* pView = nullptr;
};

TEST_F(ModelViewInput, ExpandAllOnlyBelowTwentyTopLevelRows) {
  struct CASE {
    int Rows;
    bool Command; // through Window.ExpandAll, else the window's operation
    bool Expanded;
  };
  // The limit from both sides, each reached by the direct call and by the command: 19 rows expand,
  // 20 do not.
  const CASE aCase[] = {{19, false, true}, {19, true, true}, {20, false, false}, {20, true, false}};
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(testing::Message() << Case.Rows << " rows, command " << Case.Command);
    Open(Case.Rows, 1);
    QMenu Menu;
    pWindow->AddExpandActions(&Menu);
    // The menu offers the entry under the same limit that governs the expansion itself.
    EXPECT_EQ(Case.Expanded,
              Menu.actions().contains(pWindow->findChild<QAction*>("actionExpandAll")));
    if (Case.Command) {
      // Triggered even when the menu did not offer it, so the case of 20 rows by command shows
      // that ExpandAll itself refuses, not just the menu.
      pWindow->findChild<QAction*>("actionExpandAll")->trigger();
      ASSERT_FALSE(pMain->aCommand.empty());
      EXPECT_EQ("ExpandAll Tree", pMain->aCommand.back());
    } else {
      pWindow->ExpandAll();
    }
    EXPECT_EQ(Case.Expanded, pView->isExpanded(View(0)));
    EXPECT_EQ(Case.Expanded, pView->isExpanded(View(Case.Rows - 1)));
    // Open runs again for the next case, so everything it built is taken down here: the model is
    // detached, the windows deleted, and the tester dropped before the model is reset.
    pWindow->SetDataModel(nullptr, nullptr);
    delete pMain;
    pMain = nullptr;
    pTester.reset();
    Model.Reset();
    Model.InvalidateCache(ROLE_EXPANDED + 1); // item states outlive the rows
  }
}

TEST_F(ModelViewInput, KeysAsOneTable) {
  Open(80, 2);
  pView->setFocus();
  // Rows that fit on screen. The page cases are stated in terms of it because it depends on the
  // font and the style.
  const int Capacity = pWindow->GetVisibleRowCapacity();
  ASSERT_GT(Capacity, 3);
  struct CASE {
    const char* sWhat;
    int Key;
    int StartRow;     // current top-level row before the key
    int StartChild;   // its child made current, -1 the row itself
    bool Expanded;    // the start row expanded before
    int ScrollBefore; // vertical scroll value before
    // After:
    bool ExpandedAfter;
    // A negative row means the current item is not checked, as in both page cases.
    int CurrentRow;   // top-level row of the current item
    int CurrentChild; // -1 the row itself
    int Activated;    // OnItemActivated calls added
    // Anything but 0 also changes how the key is delivered: straight to OnKeyPressed instead of
    // through the view.
    int ScrollDelta;  // vertical scroll change
  };
  // Page Down moves by one capacity and Page Up by one row more. With a capacity of 15, scroll
  // value 10 becomes 25, and 40 becomes 24.
  const CASE aCase[] = {
      {"'+' expands", Qt::Key_Plus, 3, -1, false, 0, true, 3, -1, 0, 0},
      {"'-' on an expanded row collapses it", Qt::Key_Minus, 3, -1, true, 0, false, 3, -1, 0, 0},
      {"'-' on a child collapses its parent", Qt::Key_Minus, 3, 1, true, 0, false, 3, -1, 0, 0},
      {"Return activates", Qt::Key_Return, 2, -1, false, 0, false, 2, -1, 1, 0},
      {"Enter activates", Qt::Key_Enter, 2, -1, false, 0, false, 2, -1, 1, 0},
      {"Page Down", Qt::Key_PageDown, 20, -1, false, 10, false, -2, -1, 0, Capacity},
      {"Page Up one line more", Qt::Key_PageUp, 20, -1, false, 40, false, -2, -1, 0,
       -(Capacity + 1)},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    pView->collapseAll();
    if (Case.Expanded) pView->expand(View(Case.StartRow));
    const QModelIndex Start =
        Case.StartChild < 0 ? View(Case.StartRow) : View(Case.StartChild, 0, View(Case.StartRow));
    pView->setCurrentIndex(Start);
    // Set after the current item, because making an item current may scroll the view to it.
    pView->verticalScrollBar()->setValue(Case.ScrollBefore);
    // Read back because the scroll bar clamps the value to its range; the expected change counts
    // from what was really set.
    const int Scroll = pView->verticalScrollBar()->value();
    const int Activated = (int)pWindow->Activated.size();
    if (Case.ScrollDelta != 0) {
      // The window's own rule; the view then moves its current item by a page as Qt does.
      QKeyEvent Event(QEvent::KeyPress, Case.Key, Qt::NoModifier);
      // Called directly so that the scroll change measured is the window's alone, without the
      // view's own page movement on top.
      pWindow->OnKeyPressed(&Event);
    } else {
      QTest::keyClick(pView, (Qt::Key)Case.Key);
    }
    EXPECT_EQ(Case.ExpandedAfter, pView->isExpanded(View(Case.StartRow)));
    if (Case.CurrentRow >= 0) {
      const QModelIndex Current = pView->currentIndex();
      // A child is reduced to its top-level row here; the check after the next tells whether the
      // child or the row itself was current.
      const QModelIndex Top = Current.parent().isValid() ? Current.parent() : Current;
      EXPECT_EQ(Case.CurrentRow, Top.row());
      EXPECT_EQ(Case.CurrentChild < 0, !Current.parent().isValid());
    }
    EXPECT_EQ(Activated + Case.Activated, (int)pWindow->Activated.size());
    if (Case.Activated > 0) {
      EXPECT_EQ(pWindow->MapToModel(View(Case.StartRow)),
                pWindow->Activated.back().siblingAtColumn(0));
    }
    if (Case.ScrollDelta != 0) {
      EXPECT_EQ(Scroll + Case.ScrollDelta, pView->verticalScrollBar()->value());
    }
  }
  // Arrow keys scroll minimally, other keys put the item at the top, clicks do not scroll.
  pView->verticalScrollBar()->setValue(0);
  // The last row that fits with the scroll at 0. Down then goes to row Capacity, just below the
  // screen, and may scroll by 2 at most; putting that item at the top would scroll much further.
  pView->setCurrentIndex(View(Capacity - 1));
  QTest::keyClick(pView, Qt::Key_Down);
  EXPECT_EQ(Capacity, pView->currentIndex().row());
  EXPECT_LE(pView->verticalScrollBar()->value(), 2);
  // The remembered input kind is back at -1 once the key has been handled, so it cannot influence
  // a later change of the current item.
  EXPECT_EQ(-1, MODELVIEW_PEEK::LastInputKind(pWindow));
  QTest::keyClick(pView, Qt::Key_End);
  EXPECT_EQ(-1, MODELVIEW_PEEK::LastInputKind(pWindow));
}

TEST_F(ModelViewInput, ItemDisplayFormatKeysRunTheCommandWithTheItemsName) {
  Open(3, 0);
  // Row 0 has a key in its first column, which goes into the command in place of its text. Row 1
  // has one in its second column only, which must not be used, so its text "row1" is sent. Row 2
  // has none.
  Model.SetRole(Model.index(0, 0), 0, ROLE_KEY, "gKey");
  Model.SetRole(Model.index(1, 0), 1, ROLE_KEY, "notTheName"); // a cell's key, not the row's
  struct CASE {
    int Row;
    const char* sKey;
    const char* sCommand;
  };
  const CASE aCase[] = {
      {0, "2", "DisplayFormat gKey,DISPLAY_FORMAT_HEX"},
      {0, "1", "DisplayFormat gKey,DISPLAY_FORMAT_DEFAULT"},
      {1, "3", "DisplayFormat row1,DISPLAY_FORMAT_DEC"},
      {1, "4", "DisplayFormat row1,DISPLAY_FORMAT_BINARY"},
      {2, "5", "DisplayFormat row2,DISPLAY_FORMAT_CHAR"},
  };
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sCommand);
    pView->setFocus();
    // Rows 0 and 1 are current in column 1, row 2 in column 0; the name must come from the first
    // column either way.
    pView->setCurrentIndex(View(Case.Row, Case.Row == 2 ? 0 : 1)); // any cell of the row
    _aEcho.clear();
    QTest::keyClick(pView, Case.sKey[0]);
    ASSERT_FALSE(pMain->aCommand.empty());
    EXPECT_EQ(Case.sCommand, pMain->aCommand.back());
    ASSERT_FALSE(_aEcho.empty());
    // An echoed line shows that the key went through the command registry and did not call the
    // handler directly.
    EXPECT_TRUE(_aEcho.back().startsWith("Edit.DisplayFormat")) << _aEcho.back().toStdString();
  }
}

TEST_F(ModelViewInput, FilterBarEntryFollowsThePreference) {
  Open(3, 0);
  QAction* pFilter = pWindow->findChild<QAction*>("actionToggleFilterBar");
  EXPECT_TRUE(pWindow->GetContextMenuActions().contains(pFilter));
  EXPECT_TRUE(pWindow->GetContextMenuActions().first()->isSeparator());
  SYSVAR_SetInt(PREF_FILTER_BARS_DISABLED, 1);
  // The global value and the window's notification are separate steps, and the test performs both.
  pWindow->SetPreference(PREF_FILTER_BARS_DISABLED, 1);
  EXPECT_FALSE(pWindow->GetContextMenuActions().contains(pFilter));
  // setChecked does not emit triggered, so the handler is not run by this line. The two triggers
  // that follow run it once with the action unchecked and once checked.
  pFilter->setChecked(true);
  pFilter->trigger(); // unchecks
  pFilter->trigger(); // checks
  // The window remembers the wish for a filter bar in its flag even though the preference keeps
  // the bar itself hidden.
  ASSERT_TRUE(pWindow->TestFlag(WF_FILTER_BAR_SHOWN));
  QTest::qWait(50);
  EXPECT_FALSE(pWindow->GetFilterHeader()->GetFilterBar()->isVisible());
  MENU_WATCH Watch;
  pWindow->OnHeaderContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(Watch.Opened);
  EXPECT_FALSE(Watch.Entries.contains("&Filter Bar"));
  EXPECT_TRUE(Watch.Entries.contains("&Total Value Bar"));
}

TEST_F(ModelViewInput, ColumnMenuEdgeCases) {
  Model.SetColumns({"Name", "Value", "Size"}, {COL_TEXT, COL_VALUE, COL_NUMERIC});
  Open(3, 0);
  {
    SCOPED_TRACE("every column offered, checked as shown");
    // Hides "Size", which must still be listed, since the menu is the way to bring a column back.
    pWindow->SetColumnVisible(2, false, false);
    MENU_WATCH Watch;
    pWindow->OnHeaderContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(Watch.Opened);
    EXPECT_EQ(QStringList({"Name", "Value", "Size", "-", "-", "&Filter Bar", "&Total Value Bar"}),
              Watch.Entries);
  }
  {
    SCOPED_TRACE("all withheld, extras null: no menu");
    for (int i = 0; i < 3; ++i)
      pWindow->SetColumnAvailable(i, false);
    MENU_WATCH Watch;
    // Null entries among the extra actions must be skipped, neither crashing nor counting as
    // content.
    pWindow->OnHeaderContextMenuRequested(QPoint(5, 5), {nullptr, nullptr});
    // Several 5 ms ticks of the watch, in case a menu were to open only after the call had
    // returned.
    QTest::qWait(30);
    EXPECT_FALSE(Watch.Opened);
    // A separator alone does not justify a menu either.
    pWindow->OnHeaderContextMenuRequested(QPoint(5, 5), {pWindow->FirstMenuSeparator()});
    QTest::qWait(30);
    EXPECT_FALSE(Watch.Opened);
    for (int i = 0; i < 3; ++i)
      pWindow->SetColumnAvailable(i, true);
  }
  {
    SCOPED_TRACE("two columns with one header text: the first is toggled");
    Model.Headers = QStringList({"Name", "Value", "Value"});
    pWindow->SetColumnVisible(2, true, false);
    // Fires inside the menu's event loop. Entry 2 belongs to column 2, yet column 1 is the one
    // hidden, because the entry is matched to a column by its header text and the first match
    // wins.
    QTimer::singleShot(20, [] {
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu != nullptr) pMenu->actions().at(2)->trigger(); // the second "Value" entry
      if (pMenu != nullptr) pMenu->close();
    });
    pWindow->OnHeaderContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(pView->header()->isSectionHidden(1));
    EXPECT_FALSE(pView->header()->isSectionHidden(2));
  }
}

TEST_F(ModelViewInput, RightClickWithAnOpenEditorShowsNoMenu) {
  Open(3, 0);
  const QPoint InViewport = pWindow->GetViewportRect().center();
  // With no editor open the same position does ask for a menu. The count staying at 1 further down
  // is therefore due to the editor and not to the position.
  pWindow->ShowContextMenu(InViewport);
  EXPECT_EQ(1, pWindow->NumItemMenus);
  pView->setCurrentIndex(View(0, 1));
  // Makes the column editable, without which edit() would open no editor.
  Model.setHeaderData(1, Qt::Horizontal, true, Qt::EditRole);
  // The cast selects the public one-argument edit() of the base class.
  static_cast<QAbstractItemView*>(pView)->edit(View(0, 1));
  ASSERT_TRUE(pView->IsEditing());
  pWindow->ShowContextMenu(InViewport);
  EXPECT_EQ(1, pWindow->NumItemMenus);
}

TEST_F(ModelViewInput, ContextMenuPositionForKeyboardAndMouse) {
  Open(5, 0);
  pView->setCurrentIndex(View(2));
  const QRect Item = pView->visualRect(View(2));
  QContextMenuEvent Keyboard(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(400, 300));
  // A keyboard request is placed at the current item, 5 pixels in from the viewport's left edge
  // and at the item's bottom. The positions carried by the event are ignored.
  EXPECT_EQ(pView->viewport()->mapTo(pWindow, QPoint(5, Item.bottom())),
            pWindow->GetContextMenuPos(&Keyboard));
  QContextMenuEvent Mouse(QContextMenuEvent::Mouse, QPoint(1, 1),
                          pWindow->mapToGlobal(QPoint(30, 40)));
  // For the mouse, the event's global position is mapped back into window coordinates.
  EXPECT_EQ(QPoint(30, 40), pWindow->GetContextMenuPos(&Mouse));
}

TEST_F(ModelViewInput, DragPictureSizeFrameAndHotSpot) {
  Open(3, 0);
  const QModelIndex Index = View(1);
  const QRect Item = pView->visualRect(Index);
  // The hot spot is the press position relative to the item's corner, so pressing at (7, 3) inside
  // the item must give exactly (7, 3).
  MODELVIEW_PEEK::SetPressPos(pWindow, Item.topLeft() + QPoint(7, 3));
  // The drag is never executed, so the test keeps ownership and deletes it.
  std::unique_ptr<QDrag> pDrag(pWindow->CreateDrag(Index));
  ASSERT_NE(nullptr, pDrag);
  EXPECT_EQ("row1", pDrag->mimeData()->text());
  const QImage Picture = pDrag->pixmap().toImage();
  const int TextWidth =
      QFontMetrics(qvariant_cast<QFont>(Index.data(Qt::FontRole))).horizontalAdvance("row1");
  // The picture is the text's width plus 12 pixels, and as high as the item's row.
  EXPECT_EQ(TextWidth + 12, Picture.width());
  EXPECT_EQ(Item.height(), Picture.height());
  EXPECT_EQ(QPoint(7, 3), pDrag->hotSpot());
  const QRgb Frame = GetTextColor(true).rgb();
  // Setting the alpha bits leaves just the colour to compare. Two opposite corners show the frame,
  // and (2, 2) shows the background inside it.
  EXPECT_EQ(Frame, Picture.pixel(0, 0) | 0xFF000000u);
  EXPECT_EQ(Frame, Picture.pixel(Picture.width() - 1, Picture.height() - 1) | 0xFF000000u);
  EXPECT_EQ(GetBaseColor().rgb(), Picture.pixel(2, 2) | 0xFF000000u);
  // Without a view model there is nothing to drag.
  CModelViewWindow Bare(nullptr, "Bare");
  EXPECT_EQ(nullptr, Bare.CreateDrag(Index));
}

TEST_F(ModelViewInput, ColumnsAsOneTable) {
  Model.SetColumns({"N", "Value", "Size"}, {COL_TEXT, COL_VALUE, COL_NUMERIC});
  Open(3, 0);
  QHeaderView* pHeader = pView->header();
  {
    SCOPED_TRACE("auto-size never below 100");
    // Starts wide so that the 100 found afterwards must come from the auto-size, which narrows a
    // column as well as widening it.
    pHeader->resizeSection(0, 300);
    pWindow->ResizeColumnToContents(0);
    EXPECT_EQ(100, pHeader->sectionSize(0));
    // The new width is stored in the model's header data too, not just in the view.
    EXPECT_EQ(100, Model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize().width());
  }
  {
    SCOPED_TRACE("a long text widens the column");
    Model.SetText(Model.index(1, 0), 0, QString(80, 'w'));
    pWindow->ResizeColumnToContents(0);
    EXPECT_GE(pHeader->sectionSize(0), 80 * GetAverageCharWidth());
  }
  {
    SCOPED_TRACE("27 without a model");
    CModelViewWindow Bare(nullptr, "Bare");
    EXPECT_EQ(27, MODELVIEW_PEEK::HeaderTextWidth(&Bare, 0));
  }
  {
    SCOPED_TRACE("hiding the only visible column does nothing");
    pWindow->SetColumnVisible(1, false, false);
    pWindow->SetColumnVisible(2, false, false);
    EXPECT_EQ(1, pWindow->GetVisibleColumnCount());
    // Column 0 is the last one shown and must stay; with no columns left there would be no header
    // to bring them back from.
    pWindow->SetColumnVisible(0, false, false);
    EXPECT_FALSE(pHeader->isSectionHidden(0));
    pWindow->SetColumnVisible(1, true, false);
    pWindow->SetColumnVisible(2, true, false);
  }
  {
    SCOPED_TRACE("a section of 10 pixels: every column auto-sized");
    // A stretched last section would take up the spare width, and the sizes set and checked for
    // column 2 would mean nothing.
    pHeader->setStretchLastSection(false);
    // This one narrow section is enough to have the others sized again: column 2 goes from 400 to
    // 100 although it was wide enough.
    pHeader->resizeSection(1, 10);
    pHeader->resizeSection(2, 400);
    pWindow->AdjustColumnWidths();
    EXPECT_EQ(100, pHeader->sectionSize(1));
    EXPECT_EQ(100, pHeader->sectionSize(2));
  }
  {
    SCOPED_TRACE("editable columns through the header data");
    pWindow->SetColumnEditable(1, true);
    EXPECT_TRUE(Model.EditableColumns.value(1));
  }
}

// A long list is sized from a bounded number of its cells, the rows on screen among them.
TEST_F(ModelViewInput, ColumnOfManyRowsSizedFromASample) {
  const int Rows = 1500;
  Open(Rows, 0);
  QHeaderView* pHeader = pView->header();
  Model.SetText(Model.index(2, 0), 0, QString(90, 'w')); // on screen
  // Painting the window has already read texts, so the count starts over just before the measured
  // call.
  Model.DisplayReads = 0;
  pWindow->ResizeColumnToContents(0);
  // At most 1000 reads for 1500 rows, so reading each row once would already fail.
  EXPECT_LE(Model.DisplayReads, Rows * 2 / 3);
  EXPECT_GE(pHeader->sectionSize(0), 90 * GetAverageCharWidth());
  {
    SCOPED_TRACE("the last row is measured too");
    // Made short again, so that a wide column can only come from the last row, which is far off
    // screen.
    Model.SetText(Model.index(2, 0), 0, "row2");
    Model.SetText(Model.index(Rows - 1, 0), 0, QString(120, 'w'));
    pWindow->ResizeColumnToContents(0);
    EXPECT_GE(pHeader->sectionSize(0), 120 * GetAverageCharWidth());
  }
}

TEST_F(ModelViewInput, ExportFailuresAndNoRows) {
  Open(0, 0);
  QTemporaryDir Dir;
  CONSOLE_SetAddTextFunc(&_OnConsole);
  QSignalSpy Exported(pWindow, &CWindow::FileExported);
  QString Error;
  {
    // A success that wrote nothing would leave a script that exported with no file.
    SCOPED_TRACE("no rows: the header line is the whole file, true");
    const QString Path = Dir.filePath("none.csv");
    EXPECT_TRUE(pWindow->Export(Path, Error));
    EXPECT_EQ("\"Level\",\"Name\",\"Value\"\n", QString::fromUtf8(YFile::ReadData(Path, 0)));
    EXPECT_EQ(1, Exported.count());
    // The failure cases below expect a count of 0, so this success must not linger in the spy.
    Exported.clear();
  }
  Model.Append(QModelIndex(), "a", "1");
  // Lets the window take in the new row before the next export.
  QCoreApplication::processEvents();
  QFile Plain(Dir.filePath("plain"));
  ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
  Plain.close();
  // Two ways to fail: the path is a directory, or it lies below a plain file as if that were a
  // directory.
  for (const QString& Path : {Dir.path(), Dir.filePath("plain/x.csv")}) {
    SCOPED_TRACE("an unwritable path: message 38 with the path and the reason, false");
    _aConsole.clear();
    Error.clear();
    EXPECT_FALSE(pWindow->Export(Path, Error));
    ASSERT_FALSE(_aConsole.isEmpty());
    EXPECT_TRUE(_aConsole.last().contains("Invalid filename")) << _aConsole.last().toStdString();
    EXPECT_TRUE(Error.startsWith("Invalid filename: " + Path + ": ")) << Error.toStdString();
    // Longer than the prefix, so a reason follows the path; its wording depends on the system and
    // is not compared.
    EXPECT_GT(Error.size(), ("Invalid filename: " + Path + ": ").size());
    EXPECT_TRUE(_aConsole.last().contains(Error)) << _aConsole.last().toStdString();
    EXPECT_EQ(0, Exported.count());
  }
  // On Linux this device can be opened but refuses writes as if the disk were full, so the failure
  // comes after a successful open. Systems without it skip the case.
  if (QFile::exists("/dev/full")) {
    SCOPED_TRACE("a write that fails: no success reported");
    _aConsole.clear();
    Error.clear();
    EXPECT_FALSE(pWindow->Export("/dev/full", Error));
    ASSERT_FALSE(_aConsole.isEmpty());
    EXPECT_TRUE(_aConsole.last().contains("Invalid filename"));
    EXPECT_TRUE(Error.startsWith("Invalid filename: /dev/full: ")) << Error.toStdString();
    EXPECT_EQ(0, Exported.count());
  }
  {
    SCOPED_TRACE("a temporary file that cannot be made: the old file stays whole");
    const QString Path = Dir.filePath("old.csv");
    QFile Old(Path);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("old contents\n");
    Old.close();
    // The export writes to the path plus ".tmp" first. A directory of that name blocks it, and the
    // existing file must not have been touched by then.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("old.csv.tmp"));
    EXPECT_FALSE(pWindow->Export(Path, Error));
    EXPECT_EQ("old contents\n", QString::fromUtf8(YFile::ReadData(Path, 0)));
    EXPECT_EQ(0, Exported.count());
    ASSERT_TRUE(QDir(Dir.path()).rmdir("old.csv.tmp"));
    EXPECT_TRUE(pWindow->Export(Path, Error));
    // After a success the temporary file is gone and the target holds the complete new contents.
    EXPECT_FALSE(QFile::exists(Path + ".tmp"));
    EXPECT_EQ("\"Level\",\"Name\",\"Value\"\n0,\"a\",1\n",
              QString::fromUtf8(YFile::ReadData(Path, 0)));
    Exported.clear();
  }
  {
    SCOPED_TRACE("a good path: FileExported once");
    const QString Path = Dir.filePath("one.csv");
    EXPECT_TRUE(pWindow->Export(Path, Error));
    EXPECT_EQ(1, Exported.count());
    EXPECT_EQ("\"Level\",\"Name\",\"Value\"\n0,\"a\",1\n",
              QString::fromUtf8(YFile::ReadData(Path, 0)));
  }
}

TEST_F(ModelViewInput, CsvFieldsAsOneTable) {
  // Plain numbers, also signed, fractional or hexadecimal, stay bare, and an empty text stays
  // empty. Everything else is quoted with its inner quotes doubled: "abc" gains a pair of quotes,
  // and 1,234 is quoted because its comma would split the field.
  const struct {
    const char* sIn;
    const char* sOut;
  } aCase[] = {
      {"", ""},
      {"12", "12"},
      {"-3.5", "-3.5"},
      {"0x1F", "0x1F"},
      {"abc", "\"abc\""},
      {"1,234", "\"1,234\""},
      {"\"a\",\"b\"", "\"\"\"a\"\",\"\"b\"\"\""},
      {"\"quoted\"", "\"\"\"quoted\"\"\""},
      {"Total: 3", "\"Total: 3\""},
  };
  for (const auto& Case : aCase)
    EXPECT_EQ(QString(Case.sOut), MODELVIEW_CsvField(Case.sIn)) << Case.sIn;
}

} // namespace
