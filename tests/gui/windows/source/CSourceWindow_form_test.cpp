// The source window's form: the grid, the actions against the command table and their keys,
// the four context menus opened by real clicks, the tab bar (swap, modified mark, focus look,
// Ctrl+Tab) and the header bar (hover, lock, and its boxes against gdb over every source file
// of two firmware programs).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/CDocTabWidget.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/srctest_program.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"
#include "tests/values/values_oracle.h"

namespace {

const QString FIRMWARE_DIR = QStringLiteral(TAVIO_FIRMWARE_DIR);

// The texts of a menu's entries, separators left out, joined by "|".
QString _MenuTexts(const QMenu* pMenu) {
  QStringList Texts;
  for (const QAction* pAction : pMenu->actions()) {
    if (!pAction->isSeparator() && !pAction->text().isEmpty()) Texts.append(pAction->text());
  }
  return Texts.join(QLatin1Char('|'));
}

// Runs Open (which shows a modal menu) and gives the texts of the menu it showed; "" when no
// menu came up. The menu is closed, or with Choose its entry of that index chosen by the keys.
template <typename FN> QString _TextsOfMenuOpenedBy(FN Open, int Choose = -1) {
  QString Texts;
  bool Seen = false;
  QTimer::singleShot(0, [&] {
    QMenu* pMenu = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          return pMenu != nullptr && pMenu->isVisible();
        },
        3000);
    if (pMenu == nullptr) return;
    Seen = true;
    Texts = _MenuTexts(pMenu);
    if (Choose < 0) {
      pMenu->close();
      return;
    }
    pMenu->setActiveAction(pMenu->actions().value(Choose));
    QTest::keyClick(pMenu, Qt::Key_Return);
  });
  Open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 3000));
  return Seen ? Texts : QString();
}

class SourceWindowFormTest : public SRCTEST_PROGRAM<::testing::Test> {
protected:
  static void SetUpTestSuite() {
    SRCTEST_App();
    // The command table, so that the window's actions take their keys and tips from it.
    ACTION_InitTable();
  }
  static void TearDownTestSuite() {
    ACTION_InstallTable(nullptr, 0); // the registry as the other tests of the program know it
    // The source window lives in the frame: it goes with it, so that the next suite makes its
    // own, parentless and shown, rather than one inside a hidden frame.
    delete pMain;
    pMain = nullptr;
    pOutside = nullptr;
  }
  void SetUp() override {
    SRCTEST_PROGRAM<::testing::Test>::SetUp();
    APP_SetGuiThread();
    MSG_InitCatalogue();
    W = CSourceWindow::GetInstance();
    W->CloseAll();
    // A window made before the table was installed links its actions now.
    ACTION_LinkWidgetActions(W->findChild<QWidget*>(QStringLiteral("sourceActions")));
    if (pMain == nullptr) {
      // The window and a line edit outside it, which takes the focus away from it.
      pMain = new QMainWindow();
      auto* pCentral = new QWidget(pMain);
      auto* pLayout = new QVBoxLayout(pCentral);
      pOutside = new QLineEdit(pCentral);
      pLayout->addWidget(pOutside);
      pMain->setCentralWidget(pCentral);
    }
    if (W->parentWidget() != pMain->centralWidget()) {
      W->setParent(pMain->centralWidget());
      static_cast<QVBoxLayout*>(pMain->centralWidget()->layout())->insertWidget(0, W, 1);
    }
    W->show();
    pMain->resize(900, 600);
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain));
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->GetTabBar()->isVisible(); }, 3000));
    E = W->GetEditor();
  }
  void TearDown() override {
    W->CloseAll();
    SRCTEST_PROGRAM<::testing::Test>::TearDown();
    SYSVAR_Reset();
  }
  // Every source file of the open program aliased to the fixture folder's copy; the paths the
  // program names, by file number.
  std::map<U32, QString> AliasSources() {
    std::map<U32, QString> Paths;
    for (U32 No : ELF_GetSrcFileNos()) {
      const QString Written = ELF_GetSrcFilePath(No);
      const QString Local = FIRMWARE_DIR + "/" + Written.section('/', -1);
      if (!QFile::exists(Local)) continue;
      ELF_SetSrcFileAlias(Written, Local);
      Paths[No] = Local;
    }
    return Paths;
  }
  void Focus() {
    pMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
    pOutside->setFocus();
    E->GetCanvas()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->HasFocus(); }, 3000))
        << (qApp->focusWidget() ? qApp->focusWidget()->objectName().toStdString() : "none") << " "
        << (QApplication::activeWindow() == pMain) << " " << pOutside->hasFocus();
  }

  static inline QMainWindow* pMain = nullptr;
  static inline QLineEdit* pOutside = nullptr;
  CSourceWindow* W = nullptr;
  CSourceEditor* E = nullptr;
};

// Right after the window is made its 25 actions stand as the form creates them: the
// execution, expansion, observation-point and code-profile actions off (the action pass turns
// them on where they act), the others on; each command's mark follows its action. The window is
// made once per process, so the test needs a process of its own (as ctest runs it).
TEST(SourceWindowStartUp, ActionsStartAsTheFormCreatesThem) {
  if (CSourceWindow::GetIfCreated() != nullptr)
    GTEST_SKIP() << "the window was made by an earlier test of this process";
  SRCTEST_App();
  ACTION_InitTable();
  APP_SetGuiThread();
  MSG_InitCatalogue();
  CSourceWindow* W = CSourceWindow::GetInstance();
  const struct {
    const char* sName;
    bool On;
  } aRows[] = {
      {"actionSrcShowPC", true},
      {"actionSrcBreakOnChange", true},
      {"actionSrcOpenIncludeFile", true},
      {"actionSrcShowLine", true},
      {"actionSrcFindNext", true},
      {"actionSrcFindNextUnderCursor", true},
      {"actionSrcFindPrev", true},
      {"actionSrcShowNextDocument", true},
      {"actionSrcShowPrevDocument", true},
      {"actionSrcSetNextStmnt", false},
      {"actionSrcSetNextPC", false},
      {"actionSrcRunToCursor", false},
      {"actionSrcExpandLine", false},
      {"actionSrcCollapseLine", false},
      {"actionSrcExpandAllLines", false},
      {"actionSrcCollapseAllLines", false},
      {"actionSrcShowPrevObsvPoint", false},
      {"actionSrcShowNextObsvPoint", false},
      {"actionSrcShowCodeProfile", false},
      {"actionSrcShowInstEncodings", false},
      {"actionSrcLockHeaderBar", false},
      {"actionSrcResetCodeProfile", false},
      {"actionSrcGotoHeaderFile", true},
      {"actionSrcCut", true},
      {"actionSrcPaste", true},
  };
  static_assert(sizeof(aRows) / sizeof(aRows[0]) == SRCWIN_NUM_ACTIONS, "one row per action");
  for (int i = 0; i < SRCWIN_NUM_ACTIONS; i++) {
    SCOPED_TRACE(aRows[i].sName);
    QAction* pAction = W->GetAction((SRCWIN_ACTIONS)i);
    ASSERT_EQ(aRows[i].sName, pAction->objectName().toStdString());
    EXPECT_EQ(aRows[i].On, pAction->isEnabled());
    const int Id = ACTION_FindByObjectName(pAction->objectName());
    ASSERT_GE(Id, 0);
    EXPECT_EQ(aRows[i].On, ACTION_IsEnabled(Id));
  }
  ACTION_InstallTable(nullptr, 0);
}

// The grid of the form: each widget's row, column and spans (row 3 is kept for the missing-file
// bar, below the header bar's drop-downs); the two placeholder tabs of the form never show; the
// window keeps its documents when hidden or disconnected.
TEST_F(SourceWindowFormTest, GridAndStartState) {
  struct CELL {
    const char* sName;
    int Row, Col, RowSpan, ColSpan;
  };
  const CELL aCell[] = {
      {"frameTabBar", 0, 0, 1, 3},         {"lineHeaderBarTop", 1, 0, 1, 3},
      {"frameHeaderBar", 2, 0, 1, 3},      {"sideBar", 4, 0, 1, 1},
      {"textEditor", 4, 1, 1, 1},          {"verticalScrollBar", 4, 2, 1, 1},
      {"horizontalScrollBar", 5, 0, 1, 2},
  };
  auto* pGrid = W->findChild<QGridLayout*>(QStringLiteral("gridLayout_2"));
  ASSERT_NE(pGrid, nullptr);
  for (const CELL& c : aCell) {
    QWidget* pWidget = W->findChild<QWidget*>(QLatin1String(c.sName));
    ASSERT_NE(pWidget, nullptr) << c.sName;
    const int Index = pGrid->indexOf(pWidget);
    ASSERT_GE(Index, 0) << c.sName;
    int r = -1, k = -1, rs = -1, cs = -1;
    pGrid->getItemPosition(Index, &r, &k, &rs, &cs);
    EXPECT_EQ(std::vector<int>({r, k, rs, cs}),
              std::vector<int>({c.Row, c.Col, c.RowSpan, c.ColSpan}))
        << c.sName;
  }
  // The tab arrow and the header line are drawn without style sheets: the arrow as its icon
  // alone, the line sunken in the palette's shades.
  auto* pArrow = W->findChild<QToolButton*>(QStringLiteral("tabBarDropDownButton"));
  EXPECT_TRUE(HasBareIconButtonLook(pArrow));
  EXPECT_TRUE(pArrow->styleSheet().isEmpty());
  auto* pLine = W->findChild<QFrame*>(QStringLiteral("lineHeaderBarTop"));
  EXPECT_TRUE(pLine->styleSheet().isEmpty());
  EXPECT_EQ(pLine->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(W->GetTabWidget()->count(), 0);
  EXPECT_FALSE(W->TestFlag(WF_CLEAR_WHEN_HIDDEN));
  EXPECT_FALSE(W->TestFlag(WF_CLEAR_ON_DISCONNECT));
  // A disabled box keeps the normal background.
  for (const char* sBox : {"comboBoxScope", "comboBoxSymbols"}) {
    const QPalette p = W->findChild<QComboBox*>(QLatin1String(sBox))->palette();
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base),
              p.color(QPalette::Active, QPalette::Base))
        << sBox;
  }
}

// Losing the focus the window drops the highlights drawn in the selection colour, and only
// those: a line highlighted in another colour keeps it; the pixels at the rows' right end show it.
TEST_F(SourceWindowFormTest, FocusLossDropsTheSelectionColouredHighlights) {
  W->Open(FIRMWARE_DIR + "/basic.c");
  Focus();
  E->ScrollToRow(0, false);
  const QColor Selection = GetHighlightColor(true), Other(Qt::yellow);
  ASSERT_NE(Selection.rgb(), Other.rgb());
  E->HighlightLine(CSrcLoc(E->GetDocFileNo(), 4), Selection);
  E->HighlightLine(CSrcLoc(E->GetDocFileNo(), 6), Other);
  const auto RowPixel = [&](int Row) {
    const QImage Image = E->GetCanvas()->grab().toImage();
    const int y = E->GetViewRowOfRow(Row) * E->GetRowHeight() + E->GetRowHeight() / 2;
    return Image.pixel(Image.width() - 3, y) | 0xFF000000u;
  };
  const QRgb Plain = RowPixel(8);
  ASSERT_EQ(Selection.rgb(), RowPixel(3));
  ASSERT_EQ(Other.rgb(), RowPixel(5));
  pOutside->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !W->HasFocus(); }, 3000));
  EXPECT_EQ(Plain, RowPixel(3));
  EXPECT_EQ(Other.rgb(), RowPixel(5));
}

// Every action carries its command table entry's key and tip; entries without a key leave the
// action without one. F3, Ctrl+P and Ctrl+Tab typed into the editor reach their actions.
TEST_F(SourceWindowFormTest, ShortcutsFollowTheCommandTable) {
  for (int i = 0; i < SRCWIN_NUM_ACTIONS; i++) {
    QAction* pAction = W->GetAction((SRCWIN_ACTIONS)i);
    const ACTION_TABLE_ROW* pRow = nullptr;
    for (const ACTION_TABLE_ROW& r : ACTION_aTableRows) {
      if (pAction->objectName() == QLatin1String(r.sObjectName)) pRow = &r;
    }
    ASSERT_NE(pRow, nullptr) << pAction->objectName().toStdString();
    EXPECT_GE(pRow->Id, ACTION_ID("actionSrcFindNext"));
    EXPECT_LE(pRow->Id, ACTION_ID("actionSrcPaste"));
    EXPECT_EQ(ACTION_GetQAction(pRow->Id), pAction) << pRow->sObjectName;
    // The keys of the line expansion and Set Next Statement move with the cursor row.
    const bool Moves = i == SRCWIN_ACTION_SET_NEXT_STMNT || i == SRCWIN_ACTION_EXPAND_LINE ||
                       i == SRCWIN_ACTION_COLLAPSE_LINE;
    if (!Moves || !pAction->shortcut().isEmpty()) {
      EXPECT_EQ(pAction->shortcut(), QKeySequence(QLatin1String(pRow->sShortcut)))
          << pRow->sObjectName;
    }
    EXPECT_EQ(pAction->statusTip(), QLatin1String(pRow->sDescription)) << pRow->sObjectName;
  }
  for (SRCWIN_ACTIONS Id : {SRCWIN_ACTION_SET_NEXT_PC, SRCWIN_ACTION_SHOW_INST_ENCODINGS,
                            SRCWIN_ACTION_LOCK_HEADER_BAR, SRCWIN_ACTION_BREAK_ON_CHANGE})
    EXPECT_TRUE(W->GetAction(Id)->shortcut().isEmpty())
        << W->GetAction(Id)->objectName().toStdString();
  EXPECT_EQ(W->GetAction(SRCWIN_ACTION_CUT)->shortcutContext(), Qt::WidgetWithChildrenShortcut);
  EXPECT_FALSE(W->GetAction(SRCWIN_ACTION_CUT)->isIconVisibleInMenu());
  EXPECT_FALSE(W->GetAction(SRCWIN_ACTION_PASTE)->isIconVisibleInMenu());
  // The keys on the editor: each announces its own action before the slot runs.
  W->Open(FIRMWARE_DIR + "/basic.c");
  W->Open(FIRMWARE_DIR + "/blocks.c");
  Focus();
  SYSVAR_SetInt(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED, 0); // Ctrl+Tab switches tabs directly
  // Go To PC acts only while a PC line is known.
  W->ShowPcLoc(CSrcLoc(E->GetDocFileNo(), 10));
  W->UpdateActions();
  QSignalSpy Triggered(W, &CWindow::ActionTriggered);
  struct KEY {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    SRCWIN_ACTIONS Action;
  };
  const KEY aKey[] = {{Qt::Key_F3, Qt::NoModifier, SRCWIN_ACTION_FIND_NEXT},
                      {Qt::Key_P, Qt::ControlModifier, SRCWIN_ACTION_SHOW_PC},
                      {Qt::Key_Tab, Qt::ControlModifier, SRCWIN_ACTION_SHOW_NEXT_DOCUMENT}};
  for (const KEY& k : aKey) {
    Triggered.clear();
    QTest::keyClick(E->GetCanvas(), k.Key, k.Mods);
    ASSERT_EQ(Triggered.size(), 1) << W->GetAction(k.Action)->objectName().toStdString();
    EXPECT_EQ(Triggered[0][0].value<QAction*>(), W->GetAction(k.Action));
  }
  // Ctrl+Tab without the overlay: the next tab, wrapping.
  EXPECT_EQ(W->GetTabWidget()->currentIndex(), 1);
  QTest::keyClick(E->GetCanvas(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(W->GetTabWidget()->currentIndex(), 0);
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "OnGuiInitComplete"));
  for (QAction* pAction : {W->GetAction(SRCWIN_ACTION_FIND_NEXT), W->GetAction(SRCWIN_ACTION_CUT)})
    EXPECT_TRUE(W->actions().contains(pAction));
}

// The four menus through real right clicks (and the menu key on the editor), as the texts of
// their entries. Entries other windows own are absent here: no other window made them.
TEST_F(SourceWindowFormTest, ContextMenusByRightClicks) {
  Open("basic_m3_O0.elf");
  if (HasFatalFailure()) return;
  const std::map<U32, QString> Paths = AliasSources();
  const QString Basic = FIRMWARE_DIR + "/basic.c";
  W->Open(Basic);
  ASSERT_EQ(W->GetActiveFile()->FilePath, Basic);
  // A line with code, expanded, and a row without code.
  int CodeRow = 0;
  while (CodeRow < E->GetRowCount() && !E->IsRowExpandable(CodeRow))
    CodeRow++;
  ASSERT_LT(CodeRow, E->GetRowCount());
  int PlainRow = 0;
  while (PlainRow < E->GetRowCount() && E->GetRowAddr(PlainRow) != ~0ULL)
    PlainRow++;
  E->CollapseAll(false);
  const CSrcLoc Loc(E->GetDocFileNo(), (U32)E->GetRow(CodeRow).Line);
  E->RequestLineExpansion(Loc);
  E->ExpandPendingLines();
  E->ClearPendingExpansion();
  ASSERT_TRUE(E->GetRow(CodeRow).Expanded);
  ASSERT_EQ(E->GetRow(CodeRow + 1).Kind, 0);
  E->SetCursor(QPoint(0, 0));
  W->EnsureTextLineVisible(0, false);
  W->UpdateSidebar();
  const QString Export = QStringLiteral("E&xport...");
  // The editor menu's fixed part around the line-dependent entries.
  auto EditorMenu = [&](const QString& Step, const QString& Lines) {
    return QStringLiteral("Open Incl&ude File|Break on &Change|") + Step +
           "|&Run To Cursor|Go To &PC|Go To &Line...|Go To &Header File|" + Lines +
           "Cut|Paste|&Execution Counters|&Instruction Encodings|Line Number&s|";
  };
  auto RowPoint = [&](int Row) {
    return QPoint(E->GetTextStartX() + 4, E->GetViewRowOfRow(Row) * E->GetRowHeight() + 2);
  };
  // The platform's context menu event of a right click on the side bar's row.
  auto SideBarClick = [&](int Row) {
    CSideBar* pBar = W->GetSideBar();
    const QPoint At(2, E->GetViewRowOfRow(Row) * pBar->RowHeight + 2);
    QContextMenuEvent Click(QContextMenuEvent::Mouse, At, pBar->mapToGlobal(At));
    QApplication::sendEvent(pBar, &Click);
  };
  struct CASE {
    const char* sWhere;
    std::function<void()> Click;
    QString Expected; // up to the export entry, which is the framework's
  };
  const CASE aCase[] = {
      {"a source line with code",
       [&] { QTest::mouseClick(E->GetCanvas(), Qt::RightButton, {}, RowPoint(CodeRow)); },
       EditorMenu("Set Ne&xt Statement", "C&ollapse Line|E&xpand All|C&ollapse All|")},
      {"an instruction line of the expanded line",
       [&] { QTest::mouseClick(E->GetCanvas(), Qt::RightButton, {}, RowPoint(CodeRow + 1)); },
       EditorMenu("Set Ne&xt PC", "C&ollapse Line|E&xpand All|C&ollapse All|")},
      {"a line without code",
       [&] { QTest::mouseClick(E->GetCanvas(), Qt::RightButton, {}, RowPoint(PlainRow)); },
       EditorMenu("Set Ne&xt Statement", "")},
      {"the menu key on the editor",
       [&] {
         E->SetCursor(QPoint(0, CodeRow));
         QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                               E->GetCanvas()->mapToGlobal(QPoint(5, 5)));
         QApplication::sendEvent(E->GetCanvas(), &Key);
       },
       EditorMenu("Set Ne&xt Statement", "C&ollapse Line|E&xpand All|C&ollapse All|")},
      {"a side-bar row without code", [&] { SideBarClick(PlainRow); },
       "&Execution Counters|&Reset Execution Counters"},
      {"a side-bar row with code", [&] { SideBarClick(CodeRow); },
       "&Execution Counters|&Reset Execution Counters"},
      {"the header bar",
       [&] {
         W->SetHeaderBarVisible(true);
         QWidget* pBar = W->findChild<QWidget*>(QStringLiteral("frameHeaderBar"));
         QContextMenuEvent Click(QContextMenuEvent::Mouse, QPoint(3, 3),
                                 pBar->mapToGlobal(QPoint(3, 3)));
         QApplication::sendEvent(pBar, &Click);
       },
       "Loc&k Header Bar"},
  };
  for (const CASE& c : aCase) {
    QString Texts = _TextsOfMenuOpenedBy(c.Click);
    if (Texts.endsWith(Export)) Texts.chop(Export.size());
    EXPECT_EQ(Texts.toStdString(), c.Expected.toStdString()) << c.sWhere;
    EXPECT_FALSE(W->IsContextMenuShown()) << c.sWhere;
  }
}

// The tab bar's menu offers Select In Explorer for a tab of an existing file and Locate beside
// the last tab; the entries are the main window's, linked here for the test.
TEST_F(SourceWindowFormTest, TabBarMenuByRightClicks) {
  QWidget Holder;
  for (const char* sName :
       {"actionFileClose", "actionFileCloseAllButThis", "actionFileSelectInExplorer",
        "actionFileLocateOnDisk", "actionFileReload", "actionFileCloseAllUnedited"}) {
    QAction* pAction = new QAction(QString::fromLatin1(sName).mid(10), &Holder);
    pAction->setObjectName(QLatin1String(sName));
  }
  ACTION_LinkWidgetActions(&Holder);
  for (int Id : {6, 8, 9, 10, 11, 12}) {
    if (ACTION_GetQAction(Id) == nullptr) GTEST_SKIP() << "the command table names other actions";
  }
  W->Open(FIRMWARE_DIR + "/basic.c");
  QTabBar* pBar = W->GetTabBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBar->width() > 0; }, 3000))
      << W->GetTabWidget()->isVisible() << " " << W->GetTabWidget()->width() << " "
      << pBar->isVisible();
  const QPoint OnTab = pBar->tabRect(0).center();
  const QPoint Beside(pBar->tabRect(pBar->count() - 1).right() + 20, OnTab.y());
  ASSERT_LT(Beside.x(), pBar->width());
  auto Rclick = [&](QPoint At) {
    return [=] {
      QContextMenuEvent Click(QContextMenuEvent::Mouse, At, pBar->mapToGlobal(At));
      QApplication::sendEvent(pBar, &Click);
    };
  };
  EXPECT_EQ(_TextsOfMenuOpenedBy(Rclick(OnTab)),
            "Close|CloseAllButThis|SelectInExplorer|Reload|CloseAllUnedited");
  EXPECT_EQ(_TextsOfMenuOpenedBy(Rclick(Beside)),
            "Close|CloseAllButThis|LocateOnDisk|Reload|CloseAllUnedited");
  ACTION_InitTable(); // the links of this test's actions go with them
  ACTION_LinkWidgetActions(W->findChild<QWidget*>(QStringLiteral("sourceActions")));
}

// The tab bar: a current tab under the arrow button swaps with the first; a modified document's
// tab ends in one "*" until saved; the selected tab takes the highlight colour only while the
// window has the focus; Ctrl+Tab with the overlay selects its row 1 of two, row 0 of one.
TEST_F(SourceWindowFormTest, TabBarSwapMarkHighlightAndCycle) {
  pMain->resize(420, 400);
  const QStringList Files = {"basic.c", "blocks.c", "watch.c", "values.c", "stepping.c", "trace.c"};
  for (const QString& f : Files)
    W->Open(FIRMWARE_DIR + "/" + f, DOC_OPEN_LAST_TAB);
  QTabWidget* pTabs = W->GetTabWidget();
  QTabBar* pBar = W->GetTabBar();
  ASSERT_EQ(pTabs->count(), Files.size());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBar->width() > 0; }, 3000));
  const int Limit = W->findChild<QToolButton*>("tabBarDropDownButton")->x() - pTabs->x() - 5;
  int Hidden = -1;
  for (int i = 1; i < pTabs->count() && Hidden < 0; i++) {
    if (pBar->tabRect(i).right() > Limit) Hidden = i;
  }
  ASSERT_GT(Hidden, 0) << "the window is wide enough for every tab";
  const QString HiddenText = pTabs->tabText(Hidden), FirstText = pTabs->tabText(0);
  pTabs->setCurrentIndex(Hidden);
  EXPECT_EQ(pTabs->currentIndex(), 0);
  EXPECT_EQ(pTabs->tabText(0), HiddenText);
  EXPECT_EQ(pTabs->tabText(Hidden), FirstText);
  for (int i = 0; i < pTabs->count(); i++) {
    EXPECT_EQ(pTabs->tabToolTip(i), W->GetTabFilePath(i));
    EXPECT_EQ(pTabs->tabToolTip(i).section('/', -1), pTabs->tabText(i));
  }
  EXPECT_EQ(W->GetActiveFile()->FileName, HiddenText);
  // The arrow button lists the tabs in tab order; an entry chosen makes its tab current.
  QStringList Texts;
  for (int i = 0; i < pTabs->count(); i++)
    Texts.append(pTabs->tabText(i));
  auto* pArrow = W->findChild<QToolButton*>(QStringLiteral("tabBarDropDownButton"));
  const auto Press = [&] { QTest::mousePress(pArrow, Qt::LeftButton); };
  EXPECT_EQ(_TextsOfMenuOpenedBy(Press, 1), Texts.join('|'));
  QTest::mouseRelease(pArrow, Qt::LeftButton);
  EXPECT_EQ(pTabs->tabText(pTabs->currentIndex()), Texts[1]);
  // The modified mark, on the current tab only.
  pMain->resize(900, 600);
  Focus();
  const int Current = pTabs->currentIndex();
  E->SetCursor(QPoint(0, 0));
  QTest::keyClicks(E->GetCanvas(), "xy");
  ASSERT_TRUE(W->IsActiveFileModified());
  EXPECT_EQ(pTabs->tabText(Current), Texts[1] + "*");
  QTest::keyClicks(E->GetCanvas(), "z");
  for (int i = 0; i < pTabs->count(); i++)
    EXPECT_EQ(pTabs->tabText(i).count('*'), i == Current ? 1 : 0) << i;
  E->MarkDocumentSaved(W->GetActiveFileNo());
  EXPECT_EQ(pTabs->tabText(Current), Texts[1]);
  // The focus look: the selected tab's middle row of pixels holds the highlight colour.
  auto Highlighted = [&] {
    const QImage Image = pBar->grab().toImage();
    const QRect r = pBar->tabRect(pBar->currentIndex());
    const QColor Want = pBar->palette().color(QPalette::Highlight);
    int n = 0;
    for (int x = r.left(); x <= r.right(); x++)
      n += QColor(Image.pixel(x, r.center().y())) == Want;
    return n;
  };
  ASSERT_TRUE(W->HasFocus());
  W->UpdateDocTabBarHighlights();
  EXPECT_GT(Highlighted(), 0);
  pOutside->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !W->HasFocus(); }, 3000));
  W->UpdateDocTabBarHighlights();
  EXPECT_EQ(Highlighted(), 0);
  // Ctrl+Tab with the overlay.
  Focus();
  SYSVAR_SetInt(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED, 1);
  CDocTabWidget* pOverlay = CSourceWindow::GetDocTabWidget();
  ASSERT_NE(pOverlay, nullptr);
  QTest::keyClick(E->GetCanvas(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(pOverlay->isVisible());
  EXPECT_EQ(pOverlay->GetList()->currentRow(), 1);
  pOverlay->hide();
  W->CloseAll();
  W->Open(FIRMWARE_DIR + "/basic.c");
  Focus();
  QTest::keyClick(E->GetCanvas(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(pOverlay->GetList()->currentRow(), 0);
  pOverlay->hide();
}

// The tab bar's look is set again only when it changes: a pass over an unchanged bar (each
// document switch, focus notice and tab move makes one) polishes nothing anew, while a change
// of the focus or of the current tab's text still restyles the bar.
TEST_F(SourceWindowFormTest, TabBarLookSetOnlyWhenItChanges) {
  for (const QString& f : {QStringLiteral("basic.c"), QStringLiteral("blocks.c")})
    W->Open(FIRMWARE_DIR + "/" + f, DOC_OPEN_LAST_TAB);
  QTabBar* pBar = W->GetTabBar();
  struct CStyleChanges : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* pEvent) override {
      n += pEvent->type() == QEvent::StyleChange;
      return false;
    }
  } Changes;
  pBar->installEventFilter(&Changes);
  Focus();
  W->UpdateDocTabBarHighlights();
  const QString Focused = W->GetTabWidget()->styleSheet();
  Changes.n = 0;
  W->UpdateDocTabBarHighlights();
  W->UpdateDocTabBar();
  EXPECT_EQ(Changes.n, 0) << "an unchanged look was set again";
  EXPECT_EQ(W->GetTabWidget()->styleSheet(), Focused);
  // Another current tab of another text width: the focused look follows it.
  W->GetTabWidget()->setCurrentIndex(W->GetTabWidget()->currentIndex() == 0 ? 1 : 0);
  W->UpdateDocTabBarHighlights();
  EXPECT_NE(W->GetTabWidget()->styleSheet(), Focused);
  EXPECT_GT(Changes.n, 0);
  // Focus lost: the unfocused look, and no second setting of it.
  pOutside->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !W->HasFocus(); }, 3000));
  W->UpdateDocTabBarHighlights();
  EXPECT_FALSE(W->GetTabWidget()->styleSheet().contains(QLatin1String("font-weight")));
  Changes.n = 0;
  W->UpdateDocTabBarHighlights();
  W->UpdateDocTabBar();
  EXPECT_EQ(Changes.n, 0);
  pBar->removeEventFilter(&Changes);
}

// The header bar shows while the mouse is over the tab row and hides after it leaves; an open
// list of a box keeps it; locked, it stays and the tab row has no left margin.
TEST_F(SourceWindowFormTest, HeaderBarFollowsTheMouse) {
  Open("basic_m3_O0.elf");
  if (HasFatalFailure()) return;
  AliasSources();
  W->Open(FIRMWARE_DIR + "/basic.c");
  Focus();
  QWidget* pHeader = W->findChild<QWidget*>(QStringLiteral("frameHeaderBar"));
  QWidget* pSpacer = W->findChild<QWidget*>(QStringLiteral("spacerWidget"));
  auto Shown = [&](bool Visible) {
    return QTest::qWaitFor([&] { return pHeader->isVisible() == Visible; }, 3000);
  };
  SYSVAR_SetInt(PREF_LOCK_HEADER_BAR, 0); // locked by default
  W->SetHeaderBarLocked(false);
  ASSERT_TRUE(Shown(false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pSpacer->width() > 0; }, 3000));
  QTabBar* pBar = W->GetTabBar();
  QTest::mouseMove(pBar, pBar->tabRect(0).center());
  EXPECT_TRUE(Shown(true));
  QTest::mouseMove(E->GetCanvas(), QPoint(40, E->GetCanvas()->height() - 5));
  EXPECT_TRUE(Shown(false));
  // An open list keeps the bar.
  QTest::mouseMove(pBar, pBar->tabRect(0).center());
  ASSERT_TRUE(Shown(true));
  auto* pScope = W->findChild<QComboBox*>(QStringLiteral("comboBoxSymbols"));
  pScope->showPopup();
  QTest::mouseMove(E->GetCanvas(), QPoint(40, E->GetCanvas()->height() - 5));
  QTest::qWait(0);
  EXPECT_FALSE(QTest::qWaitFor([&] { return !pHeader->isVisible(); }, 300));
  pScope->hidePopup();
  QTest::mouseMove(E->GetCanvas(), QPoint(41, E->GetCanvas()->height() - 6));
  EXPECT_TRUE(Shown(false));
  // Locked.
  SYSVAR_SetInt(PREF_LOCK_HEADER_BAR, 1);
  W->SetHeaderBarLocked(true);
  EXPECT_TRUE(Shown(true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pSpacer->width() == 0; }, 3000));
  QTest::mouseMove(E->GetCanvas(), QPoint(40, E->GetCanvas()->height() - 5));
  EXPECT_FALSE(QTest::qWaitFor([&] { return !pHeader->isVisible(); }, 300));
  SYSVAR_SetInt(PREF_LOCK_HEADER_BAR, 0);
  W->SetHeaderBarLocked(false);
  EXPECT_TRUE(Shown(false));
}

// gdb's functions of a file: "File x:" headers, then "line:\t<declaration>;" rows; the
// qualified name of each (the part before the parameter list).
std::map<QString, QStringList> _GdbFunctionsByFile(const std::string& sElf) {
  std::istringstream Out(TEST_RunTool("gdb-multiarch -batch -ex 'info functions' " + sElf));
  std::map<QString, QStringList> Funcs;
  QString File;
  for (std::string sLine; std::getline(Out, sLine);) {
    const QString Line = QString::fromStdString(sLine);
    if (Line.startsWith("File ") && Line.endsWith(':')) {
      File = Line.mid(5).chopped(1).section('/', -1);
    } else if (Line.contains(":\t") && !File.isEmpty()) {
      const QString Decl = Line.section(":\t", 1).section('(', 0, 0);
      QString Name = Decl.section(' ', -1);
      while (Name.startsWith('*') || Name.startsWith('&'))
        Name.remove(0, 1);
      Funcs[File].append(Name);
    } else if (Line.startsWith("Non-debugging")) {
      break;
    }
  }
  return Funcs;
}

// The line gdb's "info line" gives for each function.
std::map<QString, int> _GdbFunctionLines(const std::string& sElf, const QStringList& Names) {
  std::string sCmd = "gdb-multiarch -batch";
  for (const QString& n : Names)
    sCmd += " -ex 'info line " + n.toStdString() + "'";
  std::istringstream Out(TEST_RunTool(sCmd + " " + sElf));
  std::map<QString, int> Lines;
  int i = 0;
  for (std::string sLine; std::getline(Out, sLine) && i < Names.size();) {
    if (sLine.rfind("Line ", 0) != 0) continue;
    Lines[Names[i++]] = std::stoi(sLine.substr(5));
  }
  return Lines;
}

// Functions whose line the window chooses otherwise than gdb's "info line", with the reason.
struct LINE_DIFF {
  const char* sFunction;
  int WindowLine, GdbLine;
  const char* sReason;
};
const LINE_DIFF s_aLineDiffs[] = {
    {"test_done", 67, 68,
     "a naked function: two line rows at its entry address; gdb names the last, the window the "
     "function's own line"},
};

int _ExpectedLine(const QString& Function, int GdbLine) {
  for (const LINE_DIFF& d : s_aLineDiffs) {
    if (Function == QLatin1String(d.sFunction) && GdbLine == d.GdbLine) return d.WindowLine;
  }
  return GdbLine;
}

// Sorted by lower-case text, ties in their order.
QStringList _CaseInsensitiveOrder(QStringList List) {
  std::stable_sort(List.begin(), List.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  return List;
}

QStringList _Items(const QComboBox* pBox) {
  QStringList Items;
  for (int i = 0; i < pBox->count(); i++)
    Items.append(pBox->itemText(i));
  return Items;
}

// For every source file of each program, the scope box lists "File Scope" and the scopes of the
// file's functions, and for each scope the function box lists the functions gdb gives for the
// file and scope, case-insensitively ordered; choosing one with the keys puts the cursor on the
// line gdb's "info line" names.
TEST_F(SourceWindowFormTest, HeaderBarBoxesAgainstGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  for (const char* sElf : {"cpp_m3_O0.elf", "basic_m3_O0.elf"}) {
    SCOPED_TRACE(sElf);
    Open(sElf);
    if (HasFatalFailure()) return;
    const std::map<U32, QString> Paths = AliasSources();
    const std::map<QString, QStringList> Gdb = _GdbFunctionsByFile(m_Path);
    ASSERT_FALSE(Gdb.empty());
    auto* pScope = W->findChild<QComboBox*>(QStringLiteral("comboBoxScope"));
    auto* pSymbols = W->findChild<QComboBox*>(QStringLiteral("comboBoxSymbols"));
    int FilesSeen = 0;
    for (const auto& [FileNo, Local] : Paths) {
      const QString Name = Local.section('/', -1);
      SCOPED_TRACE(Name.toStdString());
      const QStringList Funcs = Gdb.count(Name) ? Gdb.at(Name) : QStringList();
      W->Open(Local);
      ASSERT_EQ(W->GetActiveFileNo(), FileNo);
      FilesSeen++;
      // The scopes gdb's qualified names give, each once.
      QStringList Scopes;
      for (const QString& f : Funcs) {
        const QString s = f.section("::", 0, -2);
        if (!s.isEmpty() && !Scopes.contains(s)) Scopes.append(s);
      }
      EXPECT_EQ(_Items(pScope), QStringList{"File Scope"} + _CaseInsensitiveOrder(Scopes));
      EXPECT_EQ(pScope->isEnabled(), pScope->count() > 1);
      for (int s = 0; s < pScope->count(); s++) {
        pScope->setCurrentIndex(s);
        QMetaObject::invokeMethod(W, "OnComboBoxScopeIndexChanged");
        QStringList Want;
        for (const QString& f : Funcs) {
          if (s == 0 || f.section("::", 0, -2) == pScope->itemText(s))
            Want.append(f.section("::", -1));
        }
        EXPECT_EQ(_Items(pSymbols), _CaseInsensitiveOrder(Want))
            << pScope->itemText(s).toStdString();
      }
      // Each function of the file chosen with the keys, from the file scope.
      pScope->setCurrentIndex(0);
      QMetaObject::invokeMethod(W, "OnComboBoxScopeIndexChanged");
      const std::map<QString, int> Lines = _GdbFunctionLines(m_Path, Funcs);
      for (int i = 0; i < pSymbols->count(); i++) {
        W->SetHeaderBarVisible(true);
        pSymbols->setCurrentIndex(i == 0 ? 1 % std::max(pSymbols->count(), 1) : i - 1);
        pSymbols->setFocus();
        QTest::keyClick(pSymbols, i == 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(pSymbols->currentIndex(), i);
        QString Qualified;
        for (const QString& f : Funcs) {
          if (f.section("::", -1) == pSymbols->itemText(i)) Qualified = f;
        }
        ASSERT_TRUE(Lines.count(Qualified)) << Qualified.toStdString();
        const int Row = E->GetCursor().y();
        ASSERT_LT(Row, E->GetRowCount());
        EXPECT_EQ(E->GetRow(Row).Line, _ExpectedLine(Qualified, Lines.at(Qualified)))
            << Qualified.toStdString();
        EXPECT_EQ(W->GetActiveFile()->SelectedSymbol, pSymbols->itemText(i));
      }
    }
    EXPECT_GE(FilesSeen, 2);
    W->CloseAll();
    Close();
  }
}

// A saved project file shown in a tab is opened again, and the document that was current is
// current again; one with unsaved edits is left as it is.
// A saved project file open as a document is reloaded, the current document staying current;
// modified in the editor, it is reloaded only when the question is answered Yes, whose text
// says whether the file changed on disk too; the tab keeps its place.
TEST_F(SourceWindowFormTest, ProjectFileSavedReopensDocumentsAskingWhenModified) {
  QTemporaryDir Dir;
  const QString Project = Dir.filePath("demo.ydebug");
  auto Write = [&](const char* sText) {
    QFile f(Project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(sText);
  };
  Write("Version=1\n");
  W->Open(Project);
  W->Open(FIRMWARE_DIR + "/basic.c");
  Write("Version=2\n");
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "OnProjectFileSaved", Q_ARG(QString, Project)));
  EXPECT_EQ(W->GetActiveFile()->FilePath, FIRMWARE_DIR + "/basic.c");
  EXPECT_EQ(W->GetFile(Project).Text, "Version=2\n");
  // Modified in the editor and on disk: answered No, left open with its edits.
  W->Open(Project);
  Focus();
  E->SetCursor(QPoint(0, 0));
  QTest::keyClicks(E->GetCanvas(), "Q");
  ASSERT_TRUE(W->IsDocumentModified(W->GetFileNo(Project)));
  W->Open(FIRMWARE_DIR + "/basic.c");
  const int Tab = W->GetFile(Project).TabIdx;
  Write("Version=3\n");
  CPromptAnswerer Prompts;
  Prompts.Push(PROMPT_Click(QDialogButtonBox::No));
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "OnProjectFileSaved", Q_ARG(QString, Project)));
  EXPECT_TRUE(W->IsDocumentModified(W->GetFileNo(Project)));
  EXPECT_TRUE(W->GetDocText(Project).startsWith("QVersion=2"))
      << W->GetDocText(Project).toStdString();
  EXPECT_EQ(W->GetActiveFile()->FilePath, FIRMWARE_DIR + "/basic.c");
  ASSERT_EQ(Prompts.Seen.size(), 1);
  EXPECT_EQ(Prompts.Seen[0].Title.trimmed(), "Confirm Overwrite");
  EXPECT_TRUE(Prompts.Seen[0].Text.contains("has also been modified externally"))
      << Prompts.Seen[0].Text.toStdString();
  // Changed only in the editor (the bytes on disk as loaded): answered Yes, reloaded in place.
  Write("Version=2\n");
  Prompts.Push(PROMPT_Click(QDialogButtonBox::Yes));
  W->ReopenDocument(Project, true);
  ASSERT_EQ(Prompts.Seen.size(), 2);
  EXPECT_TRUE(Prompts.Seen[1].Text.contains("Do you want to reload it from disk?"))
      << Prompts.Seen[1].Text.toStdString();
  EXPECT_FALSE(W->GetFile(Project).Modified);
  EXPECT_EQ(W->GetDocText(Project), "Version=2\n");
  EXPECT_EQ(W->GetFile(Project).TabIdx, Tab);
  EXPECT_EQ(Prompts.Unexpected(), 0);
  // A project file without a tab changes nothing.
  QSignalSpy Closed(W, &CSourceWindow::DocumentClosed);
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "OnProjectFileSaved",
                                        Q_ARG(QString, Dir.filePath("other.ydebug"))));
  EXPECT_EQ(Closed.count(), 0);
}

// The breakpoint moves the editor asks for, applied to one breakpoint line.
int g_BPLine = 0;
void _ShiftBPLine(const CSrcLoc& EditLoc, int LineDelta) {
  if ((int)EditLoc.Line <= g_BPLine) g_BPLine += LineDelta;
}

// The PC shown in a modified document tells once per file that the source changed (and not in
// an unmodified one); lines inserted above a breakpoint's line move it down, lines removed
// above it move it up.
TEST_F(SourceWindowFormTest, SourceChangedNoticeAndEditsMovingBreakpoints) {
  Open("basic_m3_O0.elf");
  if (HasFatalFailure()) return;
  CFileFinder::GetInstance()->AddRootPath(FIRMWARE_DIR);
  const U32 No = ELF_GetSrcFileNo(QStringLiteral("basic.c"));
  W->SetShowSrcDocModifiedNotifications(true);
  CPromptAnswerer Prompts;
  W->ShowPcLoc(CSrcLoc(No, 20));
  ASSERT_EQ(W->GetActiveFileNo(), No);
  ASSERT_EQ(W->GetPcLoc().FileNo, No);
  EXPECT_TRUE(Prompts.Seen.isEmpty());
  CSourceWindow::SetShiftBPsFunc(&_ShiftBPLine);
  g_BPLine = 5;
  Focus();
  E->SetCursor(QPoint(0, 4)); // the start of line 5
  QTest::keyClick(E->GetCanvas(), Qt::Key_Return);
  QTest::keyClick(E->GetCanvas(), Qt::Key_Return);
  EXPECT_EQ(g_BPLine, 7);
  E->SetCursor(QPoint(0, 1)); // lines 2 to 4 selected and deleted
  for (int i = 0; i < 3; i++)
    QTest::keyClick(E->GetCanvas(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(E->GetCanvas(), Qt::Key_Delete);
  EXPECT_EQ(g_BPLine, 4);
  CSourceWindow::SetShiftBPsFunc(nullptr);
  ASSERT_TRUE(W->IsDocumentModified(No));
  Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
  W->ShowPcLoc(CSrcLoc(No, 20));
  W->ShowPcLoc(CSrcLoc(No, 30));
  ASSERT_EQ(Prompts.Seen.size(), 1);
  EXPECT_TRUE(Prompts.Seen[0].Text.contains("This source file has changed"));
  EXPECT_EQ(Prompts.Unexpected(), 0);
  W->SetShowSrcDocModifiedNotifications(false);
  CFileFinder::GetInstance()->Reset();
}

} // namespace
