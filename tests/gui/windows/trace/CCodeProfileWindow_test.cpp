// The code profile window over trace_m3_O1.elf with the ARM core plug-in: the bound
// shortcuts, the actions that follow the current item's filters, clicks and activations,
// the user settings, the resets and their prompts, the empty-window texts, the statistics
// results and the status text on clocks the test sets, the filter commands with their
// dialogs and history, the bars and dimmed line numbers of the delegate, the filter dialog's
// modes, and Coverage.ExcludeNOPs against arm-none-eabi-objdump. Every case runs the model
// under the fatal model tester.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <regex>
#include <set>

#include "core/hostif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/windows/trace/CCodeProfileFilterDialog.h"
#include "gui/windows/trace/CCodeProfileItemDelegate.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "platform/probe/yelkin_probe.h"
#include "script/action.h"
#include "script/action_table.h"
#include "tests/gui/windows/trace/codeprofile_fixture.h"
#include "tests/support/test_prompt.h"

namespace {

QStringList g_Lines; // console and Qt message lines while captured
// Both sinks append to the one list and drop the other arguments, so a test clears g_Lines before
// it captures and takes the sink out again afterwards.
void _ConsoleLine(const QString& Text, I32) {
  g_Lines << Text;
}
// While this is installed as Qt's message handler, messages land in g_Lines instead of Qt's usual
// output, and their severity is lost.
void _QtLine(QtMsgType, const QMessageLogContext&, const QString& Text) {
  g_Lines << Text;
}
// Whether a captured line holds the text.
bool _Captured(const QString& Text) {
  // An empty capture yields false, so an expectation that a text is absent also holds when nothing
  // at all was written.
  return std::any_of(g_Lines.begin(), g_Lines.end(),
                     [&](const QString& Line) { return Line.contains(Text); });
}

// One cell painted by the view's delegate on a background of one colour, in the view's font.
QImage _PaintCell(QTreeView& View, const QModelIndex& Index, const QColor& Background) {
  // The image has the size of the whole viewport rather than of the cell, so the coordinates from
  // visualRect can be used unshifted, both for painting here and for reading pixels in the tests.
  QImage Image(View.viewport()->size(), QImage::Format_RGB32);
  Image.fill(Background);
  QPainter p(&Image);
  QStyleOptionViewItem Option;
  // initFrom fills in rect, font metrics, palette and state from the viewport, so it has to run
  // before the fields below are set. It does not set State_Selected, so a row can look selected to
  // the delegate only through its model data.
  Option.initFrom(View.viewport());
  Option.rect = View.visualRect(Index);
  Option.font = View.font();
  Option.palette.setColor(QPalette::Text, Qt::black);
  View.itemDelegate()->paint(&p, Option, Index);
  return Image;
}

I64 g_EpochMs = 0;     // the test's wall clock
I64 g_MonotonicMs = 0; // the test's run clock
// SetClocks takes plain function pointers, which cannot carry state, so the times live in globals
// that the tests move by hand.
I64 _Epoch() {
  return g_EpochMs;
}
I64 _Monotonic() {
  return g_MonotonicMs;
}

// Enumerators must be constant expressions, so ACTION_ID works out each command's number from its
// name at compile time.
enum : int {
  CMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  CMD_PROFILE_RESET = ACTION_ID("Profile.Reset"),
  CMD_COVERAGE_EXCLUDE_NOPS = ACTION_ID("Coverage.ExcludeNOPs")
};

// Gives each test a fresh window on the program at Elf, with a fatal tester attached to its model.
// Action table, clocks and filter history are shared beyond the window, so SetUp puts them into a
// known state and TearDown undoes them.
class CodeProfileWindowTest : public CodeProfileTest {
public:
  void SetUp() override {
    CodeProfileTest::SetUp();
    pModel.reset(); // the window's model is the program's profile model
    ACTION_InitTable();
    // The clocks are set before the window is constructed, so a time read during construction or
    // loading already comes from the test.
    CCodeProfileWindow::SetClocks(&_Epoch, &_Monotonic);
    // The history is static and outlives a window, so entries left by an earlier test would spoil
    // the counts the filter tests expect.
    CCodeProfileWindow::FilterCmdHistory().clear();
    pWin = new CCodeProfileWindow();
    pWin->resize(900, 600);
    pWin->show();
    // The tester is attached before the program is opened, so the model changes made while loading
    // are checked as well. In Fatal mode an inconsistency aborts the run rather than failing one
    // expectation.
    pTester = std::make_unique<QAbstractItemModelTester>(
        pWin->GetModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pWin->OnProgramFileOpened(QString::fromStdString(Elf));
    // Init is called just when opening the program has left the window empty; a tree that is
    // already filled is not initialised a second time.
    if (pWin->IsEmpty()) pWin->Init();
  }
  void TearDown() override {
    // The tester is released first, while the model it watches still exists; deleting the window
    // comes after it.
    pTester.reset();
    delete pWin;
    CCodeProfileWindow::SetClocks(nullptr, nullptr);
    CCodeProfileWindow::FilterCmdHistory().clear();
    // Installs a table of no entries in place of the one SetUp built, so no command of this test
    // stays registered for the next.
    ACTION_InstallTable(nullptr, 0);
    CodeProfileTest::TearDown();
  }

  CCodeProfileDataModel* M() const { return pWin->GetModel(); }
  // The top-level function item of a name, or null.
  CCodeProfileItem* FuncItem(const char* sName) {
    // The match goes by item type and start address, not by the displayed text. The pointer leads
    // into the tree, so tests call this again after a command or a population instead of keeping
    // the old one.
    return FindAt(M()->Root, CPI_FUNC, Start(sName));
  }
  void MakeCurrent(const CCodeProfileItem* pItem) {
    // The view has indexes of its own, so a model index must go through MapToView before it can
    // become the current one.
    pWin->SetCurrentIndex(pWin->MapToView(M()->IndexOf(pItem, 0)));
  }
  // The first line item of a function, populated with its instructions; null when none.
  CCodeProfileItem* PopulateFirstLine(const char* sFunc) {
    CCodeProfileItem* pFunc = FuncItem(sFunc);
    if (pFunc == nullptr) return nullptr;
    // Items hold their children by value, so filling in children can move items in memory. That is
    // why the function is looked up again below rather than reached through pFunc.
    M()->Populate(M()->IndexOf(pFunc), true);
    CCodeProfileItem* pLine = Find(*FuncItem(sFunc), CPI_SRC_LINE, QString());
    if (pLine == nullptr) return nullptr;
    M()->Populate(M()->IndexOf(pLine), true);
    // Searched once more because populating pLine may have made that pointer stale; the caller
    // gets one taken after the last change.
    return Find(*FuncItem(sFunc), CPI_SRC_LINE, QString());
  }
  QString Cell(const CCodeProfileItem* pItem, int Column) {
    // Reads the model directly, so Column is the model's column number and does not depend on how
    // the view orders or hides its columns.
    return M()->data(M()->IndexOf(pItem, Column), Qt::DisplayRole).toString();
  }

  // Owned by the fixture: created in SetUp and deleted in TearDown, after pTester has gone.
  CCodeProfileWindow* pWin = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

} // namespace

TEST_F(CodeProfileWindowTest, BindingReplacesTheFormShortcuts) {
  const struct {
    CCodeProfileWindow::CP_ACTION Action;
    const char* sShortcut; // after binding
  } aRows[] = {
      {CCodeProfileWindow::CPA_RESET, "Ctrl+R"},
      {CCodeProfileWindow::CPA_TOGGLE_FILTERS, "Del"},
      {CCodeProfileWindow::CPA_REMOVE_ALL_FILTERS, "Alt+Del"},
      {CCodeProfileWindow::CPA_SHOW_LOAD, ""},
      {CCodeProfileWindow::CPA_SHOW_COVERAGE, ""},
      {CCodeProfileWindow::CPA_FILE_OPEN, ""},
  };
  for (const auto& Row : aRows) {
    QAction* pAction = pWin->Action(Row.Action);
    SCOPED_TRACE(pAction->objectName().toStdString());
    // PortableText gives key names that do not depend on the platform or the language, so the
    // comparison with fixed strings such as "Alt+Del" holds everywhere. An empty string stands for
    // no shortcut.
    EXPECT_EQ(pAction->shortcut().toString(QKeySequence::PortableText), Row.sShortcut);
  }
  // Every form shortcut is gone from every action of the window.
  for (const char* sGone : {"Shift+L", "Ctrl+E", "Shift+R", "Shift+F", "Ctrl+Shift+F", "Ctrl+O"}) {
    // CPA_NUM_ACTIONS is used as the end of the range, so the loop relies on the action values
    // running from 0 without gaps.
    for (int a = 0; a < CCodeProfileWindow::CPA_NUM_ACTIONS; a++) {
      EXPECT_NE(pWin->Action((CCodeProfileWindow::CP_ACTION)a)->shortcut(), QKeySequence(sGone))
          << sGone;
    }
  }
  // The tooltip has to name the shortcut that was bound, so it must be brought up to date together
  // with the binding.
  EXPECT_TRUE(pWin->Action(CCodeProfileWindow::CPA_RESET)->toolTip().endsWith(" (Ctrl+R)"));
}

TEST_F(CodeProfileWindowTest, ActionsFollowTheCurrentItemsFilters) {
  // Starts from no filters, so the unchecked state in the first row does not depend on what
  // opening the program may have excluded.
  pWin->OnActionRemoveAllFiltersTriggered();
  CCodeProfileItem* pSquare = FuncItem("prof_square");
  ASSERT_TRUE(pSquare);
  MakeCurrent(pSquare);
  pWin->UpdateActions();
  QAction* pLoad = pWin->Action(CCodeProfileWindow::CPA_EXCLUDE_FROM_LOAD);
  QAction* pCov = pWin->Action(CCodeProfileWindow::CPA_EXCLUDE_FROM_COV);
  QAction* pToggle = pWin->Action(CCodeProfileWindow::CPA_TOGGLE_FILTERS);
  const QString Exclude = QStringLiteral("E&xclude from Load && Code Coverage");
  // Rows: the command run before (none for the first), then what the actions show.
  const struct {
    int Command; // -1 none
    // IncludeEnabled is one flag for both Include commands: with nothing but the load filter set,
    // in the second row, Coverage.Include is expected to be enabled too.
    bool Load, Cov, IncludeEnabled;
    QString Toggle;
  } aRows[] = {
      {-1, false, false, false, Exclude},
      {CP_ACTION_PROFILE_EXCLUDE, true, false, true, Exclude},
      {CP_ACTION_COVERAGE_EXCLUDE, true, true, true,
       QStringLiteral("&Include in Load && Code Coverage")},
  };
  // The rows build on each other, since a filter set in one stays for the next. With load alone
  // excluded the toggle still offers to exclude; it turns to "Include" once load and coverage are
  // both excluded.
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Command);
    if (Row.Command >= 0) {
      ACTION_Execute(Row.Command, QStringLiteral("prof_square"));
      // The item is looked up and made current again after the command, because UpdateActions
      // judges the current item and the command may have changed the tree.
      MakeCurrent(FuncItem("prof_square"));
      pWin->UpdateActions();
    }
    EXPECT_EQ(pLoad->isChecked(), Row.Load);
    EXPECT_EQ(pCov->isChecked(), Row.Cov);
    EXPECT_EQ(pToggle->text(), Row.Toggle);
    EXPECT_EQ(ACTION_IsEnabled(CP_ACTION_PROFILE_INCLUDE), Row.IncludeEnabled);
    EXPECT_EQ(ACTION_IsEnabled(CP_ACTION_COVERAGE_INCLUDE), Row.IncludeEnabled);
    EXPECT_TRUE(ACTION_IsEnabled(CP_ACTION_PROFILE_EXCLUDE));
  }
}

TEST_F(CodeProfileWindowTest, ClicksSelectByTheItemsKind) {
  // The line must be populated before its instruction can be found; pLine and pInst then stay in
  // use through the loop, so nothing in between may rebuild the tree.
  CCodeProfileItem* pLine = PopulateFirstLine("prof_square");
  ASSERT_TRUE(pLine);
  CCodeProfileItem* pInst = Find(*pLine, CPI_INST, QString());
  ASSERT_TRUE(pInst);
  const U64 InstAddr = pInst->GetAddr();
  // The item for unaccounted counts is expected as the last child of the root; the assertion below
  // guards that assumption before the table uses it.
  const CCodeProfileItem* pUnaccounted = &M()->Root.Children.back();
  ASSERT_EQ(pUnaccounted->Type, CPI_UNACCOUNTED);
  const struct {
    const CCodeProfileItem* pItem;
    int Inst, SrcLoc, Func; // signals emitted
    // The unaccounted item has no place in the program, so its click is expected to report an
    // address with all bits set, ~0ull. Rows without an InstSelected signal leave this field
    // unused.
    U64 Addr;               // InstSelected's address when emitted
  } aRows[] = {
      {pInst, 1, 0, 0, InstAddr},
      {pUnaccounted, 1, 0, 0, ~0ull},
      {pLine, 0, 1, 0, 0},
      {FuncItem("prof_square"), 0, 1, 1, 0},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.pItem->GetText().toStdString());
    // The spies are made anew for each row, so their counts begin at zero and belong to a single
    // click.
    QSignalSpy Inst(pWin, &CWindow::InstSelected);
    // SrcLocSelected is overloaded, so qOverload has to name the signature whose signal is
    // counted.
    QSignalSpy SrcLoc(pWin, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected));
    QSignalSpy Func(pWin, &CWindow::FuncSelected);
    // The slot is called directly instead of sending a mouse event, so the result does not depend
    // on whether the row is scrolled into view.
    pWin->OnItemClicked(pWin->MapToView(M()->IndexOf(Row.pItem)));
    EXPECT_EQ(Inst.count(), Row.Inst);
    EXPECT_EQ(SrcLoc.count(), Row.SrcLoc);
    EXPECT_EQ(Func.count(), Row.Func);
    if (Row.Inst) {
      // The argument is read just for rows that expect the signal, since a spy without emissions
      // has no element 0.
      EXPECT_EQ(Inst.at(0).at(0).value<U64>(), Row.Addr);
    }
  }
}

TEST_F(CodeProfileWindowTest, UserSettingsCheckTheActionsAndRegroup) {
  QAction* pGroup = pWin->Action(CCodeProfileWindow::CPA_GROUP_BY_FILES);
  const struct {
    const char* sKey;
    const char* sValue;
    CCodeProfileWindow::CP_ACTION Action;
    U32 Option;
    bool On;
  } aRows[] = {
      {"GroupByFiles", "2", CCodeProfileWindow::CPA_GROUP_BY_FILES, CPM_GROUP_BY_FILES, true},
      {"GroupByFiles", "x", CCodeProfileWindow::CPA_GROUP_BY_FILES, CPM_GROUP_BY_FILES, false},
      {"SortRespectsFilters", "1", CCodeProfileWindow::CPA_SORT_WITH_FILTER,
       CPM_SORT_RESPECTS_FILTERS, true},
      {"ParentRelativeLoad", "-1", CCodeProfileWindow::CPA_PARENT_RELATIVE,
       CPM_PARENT_RELATIVE_LOAD, true},
      {"ParentRelativeLoad", "0", CCodeProfileWindow::CPA_PARENT_RELATIVE, CPM_PARENT_RELATIVE_LOAD,
       false},
  };
  // A value counts as on when it is a number other than zero: "2" and "-1" switch the option on,
  // "0" and the non-number "x" switch it off. SetUserSetting is expected to return true even for
  // "x".
  for (const auto& Row : aRows) {
    SCOPED_TRACE(std::string(Row.sKey) + "=" + Row.sValue);
    EXPECT_TRUE(pWin->SetUserSetting(QLatin1String(Row.sKey), QLatin1String(Row.sValue)));
    EXPECT_EQ(pWin->Action(Row.Action)->isChecked(), Row.On);
    EXPECT_EQ(M()->HasOption(Row.Option), Row.On);
    // A setting is also reachable by number. The number found from the key must be in the window's
    // list and lead back to the same key.
    const int Number = pWin->GetUserSetting(QLatin1String(Row.sKey));
    EXPECT_TRUE(pWin->GetUserSettings().contains(Number));
    EXPECT_EQ(pWin->GetUserSettingName(Number), QLatin1String(Row.sKey));
    // The value is read back normalised: a setting written as "2" or "-1" comes back as "1".
    EXPECT_EQ(pWin->GetUserSettingValueStr(Number), Row.On ? "1" : "0");
  }
  // Grouped by files: the top level is made of source files.
  pWin->SetUserSetting(QStringLiteral("GroupByFiles"), QStringLiteral("2"));
  EXPECT_TRUE(pGroup->isChecked());
  // The loop alone would pass on an empty tree, so at least one source file must be seen. Other
  // kinds of top-level item are allowed as long as none is a function.
  bool AnyFile = false;
  for (const CCodeProfileItem& Top : M()->Root.Children) {
    EXPECT_NE(Top.Type, CPI_FUNC) << Top.GetText().toStdString();
    AnyFile = AnyFile || Top.Type == CPI_SRC_FILE;
  }
  EXPECT_TRUE(AnyFile);
}

TEST_F(CodeProfileWindowTest, OnlyTheWindowsResetsAsk) {
  CPromptAnswerer Answerer;
  const struct {
    const char* sWhat;
    std::function<void()> Run;
    // The first row runs the command itself and expects no prompt; the others go through the
    // window, which asks first and clears the counts just on Yes.
    int Answer; // standard button; 0: no prompt expected
    bool Cleared;
  } aRows[] = {
      {"Profile.Reset", [] { ACTION_Execute(CMD_PROFILE_RESET); }, 0, true},
      {"actionCPReset, No", [&] { pWin->Action(CCodeProfileWindow::CPA_RESET)->trigger(); },
       QDialogButtonBox::No, false},
      {"actionCPReset, Yes", [&] { pWin->Action(CCodeProfileWindow::CPA_RESET)->trigger(); },
       QDialogButtonBox::Yes, true},
      {"ResetExecCounters", [&] { pWin->ClearDataWithNotification(); }, QDialogButtonBox::Yes,
       true},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    // The counts are set again for each row because an earlier row may have cleared them. Of the
    // pair {5, 1} the first number is the fetch count, hence the total of 5.
    SetCounts({{Start("prof_square"), {5, 1}}});
    ASSERT_EQ(PROF_GetTotalFetchCount(), 5u);
    // Seen grows over the whole test, so the size before the run is kept and the difference gives
    // this row's prompts.
    const int Seen = Answerer.Seen.size();
    // The answer has to be queued before the run: the prompt is modal, so Run does not return
    // until something has answered it.
    if (Row.Answer) Answerer.Push(PROMPT_Click(Row.Answer));
    Row.Run();
    EXPECT_EQ(Answerer.Seen.size() - Seen, Row.Answer ? 1 : 0);
    if (Row.Answer) {
      EXPECT_EQ(Answerer.Last().Title.trimmed(), QStringLiteral("Reset Code Profile"));
    }
    EXPECT_EQ(PROF_GetTotalFetchCount(), Row.Cleared ? 0u : 5u);
  }
  // Catches a prompt that appeared without a queued answer, such as one from Profile.Reset.
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

TEST_F(CodeProfileWindowTest, EmptyWindowTextsByStateAndTraceSource) {
  // The trace source is a global variable that other tests share, so its value is kept here and
  // put back after the loop. The loop uses EXPECT and not ASSERT, so a failing row does not skip
  // the restoring.
  const I64 Old = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const struct {
    DEBUG_STATES State;
    I64 Source;
    const char* sText;
    const char* sButton;
  } aRows[] = {
      {DEBUG_STATE_DISCONNECTED, 1, "no symbols", ""},
      {DEBUG_STATE_HALTED, 0, "Instruction trace disabled", "Configure Trace"},
      {DEBUG_STATE_HALTED, 3, "Instruction trace disabled", "Configure Trace"},
      {DEBUG_STATE_HALTED, 1, "No data", ""},
      {DEBUG_STATE_HALTED, 2, "No data", ""},
      {DEBUG_STATE_RUNNING, 1, "no symbols", ""},
  };
  // When halted, the trace source decides: 0 and 3 give the text about disabled trace together
  // with a button, 1 and 2 give "No data" without one. The disconnected and running rows use
  // source 1 and expect no button.
  for (const auto& Row : aRows) {
    SCOPED_TRACE(std::to_string(Row.State) + "/" + std::to_string(Row.Source));
    SYSVAR_SetInt(VAR_TRACE_SOURCE, Row.Source);
    EXPECT_EQ(pWin->GetEmptyWindowText(Row.State), Row.sText);
    EXPECT_EQ(pWin->GetEmptyWindowButtonText(Row.State), Row.sButton);
  }
  SYSVAR_SetInt(VAR_TRACE_SOURCE, Old);
}

// The context menu by the item's kind: breakpoints and filter toggles only for real items,
// Show.Source for functions and lines, Open File for files, Show.Disassembly for functions,
// lines and instructions; the window's own groups always, in their order.
TEST_F(CodeProfileWindowTest, ContextMenuEntriesByTheItemsKind) {
  CCodeProfileItem* pLine = PopulateFirstLine("prof_square");
  ASSERT_TRUE(pLine);
  // The items are copied by value because the regrouping below rebuilds the tree, which would
  // leave pLine and pointers like it dangling.
  const CCodeProfileItem Inst = *Find(*pLine, CPI_INST, QString());
  const CCodeProfileItem Line = *pLine;
  const CCodeProfileItem Func = *FuncItem("prof_square");
  // File items exist at the top level just while the tree is grouped by files, so the lambda
  // switches grouping on, copies one and switches it off again before it returns.
  const CCodeProfileItem File = [&] {
    pWin->SetUserSetting(QStringLiteral("GroupByFiles"), QStringLiteral("1"));
    const CCodeProfileItem Item = *Find(M()->Root, CPI_SRC_FILE, QString());
    pWin->SetUserSetting(QStringLiteral("GroupByFiles"), QStringLiteral("0"));
    return Item;
  }();
  // Taken after the regrouping, from the tree as it now stands.
  const CCodeProfileItem Unaccounted = M()->Root.Children.back();
  ASSERT_EQ(Unaccounted.Type, CPI_UNACCOUNTED);
  using W = CCodeProfileWindow;
  QAction* const pBpSet = ACTION_GetQAction(ACTION_ID("actionBPSet"));
  QAction* const pBpClear = ACTION_GetQAction(ACTION_ID("actionBPClear"));
  QAction* const pSource = ACTION_GetQAction(CMD_SHOW_SOURCE);
  QAction* const pDasm = ACTION_GetQAction(ACTION_ID("Show.Disassembly"));
  // The order in this list and in Always is the expected menu order, since the entries are
  // compared as a sequence and not as a set.
  const std::vector<QAction*> Filters = {pWin->Action(W::CPA_TOGGLE_FILTERS),
                                         pWin->Action(W::CPA_EXCLUDE_FROM_COV),
                                         pWin->Action(W::CPA_EXCLUDE_FROM_LOAD)};
  const std::vector<QAction*> Always = {
      pWin->Action(W::CPA_COVERAGE_EXCLUDE_NOPS), pWin->Action(W::CPA_PROFILE_EXCLUDE),
      pWin->Action(W::CPA_PROFILE_INCLUDE),       pWin->Action(W::CPA_REMOVE_ALL_FILTERS),
      pWin->Action(W::CPA_SHOW_FILTERS),          pWin->Action(W::CPA_SHOW_IN_SOURCE),
      pWin->Action(W::CPA_SHOW_IN_DASM),          pWin->Action(W::CPA_GROUP_BY_FILES),
      pWin->Action(W::CPA_SORT_WITH_FILTER),      pWin->Action(W::CPA_PARENT_RELATIVE)};
  const struct {
    const CCodeProfileItem* pItem;
    // Real is false just for the model's default item, which stands for no item at all; the
    // unaccounted row still counts as real although it has neither source nor disassembly.
    bool Real, Source, FileOpen, Dasm;
  } aRows[] = {
      {&Func, true, true, false, true},
      {&Line, true, true, false, true},
      {&Inst, true, false, false, true},
      {&File, true, false, true, false},
      {&Unaccounted, true, false, false, false},
      {&CCodeProfileDataModel::DefaultItem(), false, false, false, false},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.pItem->GetText().toStdString() + " kind " + std::to_string(Row.pItem->Type));
    std::vector<QAction*> Want;
    // The calls to Add come in menu order. Null actions are left out, so a command that has no
    // QAction linked in this test is not expected in the menu.
    const auto Add = [&](bool On, QAction* p) {
      if (On && p != nullptr) Want.push_back(p);
    };
    Add(Row.Real, pBpSet);
    Add(Row.Real, pBpClear);
    Add(Row.Source, pSource);
    Add(Row.FileOpen, pWin->Action(W::CPA_FILE_OPEN));
    Add(Row.Dasm, pDasm);
    for (QAction* p : Filters)
      Add(Row.Real, p);
    for (QAction* p : Always)
      Add(true, p);
    QMenu Menu;
    pWin->BuildContextMenu(&Menu, *Row.pItem);
    // The window's own entries, in menu order; the framework's expand and column entries and
    // the separators between the groups stand between them.
    std::set<QAction*> Own(Want.begin(), Want.end());
    // Actions that this row does not want are added to Own as well. Otherwise a forbidden entry
    // would be skipped as a foreign one, and Got would still equal Want.
    for (QAction* p : {pBpSet, pBpClear, pSource, pDasm, pWin->Action(W::CPA_FILE_OPEN)})
      Own.insert(p);
    Own.insert(Filters.begin(), Filters.end());
    std::vector<QAction*> Got;
    int Separators = 0;
    for (QAction* p : Menu.actions()) {
      if (Own.count(p)) Got.push_back(p);
      // The flag adds 0 or 1. Since the framework may put in separators of its own, the check
      // below is a lower bound and not an exact count.
      Separators += p->isSeparator();
    }
    EXPECT_EQ(Got, Want);
    EXPECT_GE(Separators, Row.Real ? 5 : 4);
  }
}

// Preferences: the line-number and execution-counter preferences reach the cached texts and
// the check marks of the window's actions.
TEST_F(CodeProfileWindowTest, PreferencesReachTextsAndActions) {
  CCodeProfileItem* pFunc = FuncItem("prof_square");
  ASSERT_TRUE(pFunc);
  M()->Populate(M()->IndexOf(pFunc), true);
  // The line is searched again at each call, so the text comes from the current item even if a
  // preference has rebuilt the tree.
  const auto LineText = [&] {
    return Cell(Find(*FuncItem("prof_square"), CPI_SRC_LINE, QString()), 0);
  };
  const auto StartsWithNumber = [](const QString& s) { return !s.isEmpty() && s[0].isDigit(); };
  SYSVAR_SetInt(PREF_CP_SHOW_LINE_NUMBERS, 1);
  // Storing the value and telling the window are two separate steps, and the test does both. The
  // next lines store 0 without telling the window, to show that the old text stays until
  // SetPreference arrives.
  pWin->SetPreference(PREF_CP_SHOW_LINE_NUMBERS, 1);
  ASSERT_TRUE(StartsWithNumber(LineText())) << LineText().toStdString();
  SYSVAR_SetInt(PREF_CP_SHOW_LINE_NUMBERS, 0);
  EXPECT_TRUE(StartsWithNumber(LineText())) << "cached until the preference arrives";
  pWin->SetPreference(PREF_CP_SHOW_LINE_NUMBERS, 0);
  EXPECT_FALSE(StartsWithNumber(LineText())) << LineText().toStdString();

  const I64 OldSrc = SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_SRC);
  const I64 OldAsm = SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_ASM);
  const struct {
    SYSVAR_ID Pref;
    CCodeProfileWindow::CP_ACTION Action;
  } aRows[] = {
      {PREF_SHOW_EXEC_COUNTERS_SRC, CCodeProfileWindow::CPA_SHOW_IN_SOURCE},
      {PREF_SHOW_EXEC_COUNTERS_ASM, CCodeProfileWindow::CPA_SHOW_IN_DASM},
  };
  for (const auto& Row : aRows) {
    // On comes before off, so the second pass is sure to be a real change whatever the stored
    // value was at the start.
    for (int On : {1, 0}) {
      SCOPED_TRACE(std::to_string(Row.Pref) + "=" + std::to_string(On));
      SYSVAR_SetInt(Row.Pref, On);
      pWin->SetPreference(Row.Pref, On);
      EXPECT_EQ(pWin->Action(Row.Action)->isChecked(), On != 0);
    }
  }
  SYSVAR_SetInt(PREF_SHOW_EXEC_COUNTERS_SRC, OldSrc);
  SYSVAR_SetInt(PREF_SHOW_EXEC_COUNTERS_ASM, OldAsm);
}

// A project opened for another program file drops the filters and the command history; one for
// the window's program keeps them.
TEST_F(CodeProfileWindowTest, ProjectForAnotherProgramDropsTheFilters) {
  // The hook is a plain function pointer, so its lambda cannot capture; a static variable can be
  // used without a capture and lets each row change the answer.
  static QString s_Program;
  CCodeProfileWindow::s_pfProjectProgramFile = [] { return s_Program; };
  const struct {
    QString Program;
    bool Kept;
  } aRows[] = {
      {QString::fromStdString(Elf), true},
      {QStringLiteral("/elsewhere/other.elf"), false},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Program.toStdString());
    // The filter is set in each row, so both begin with a filter and a history entry and the
    // expectations below cannot pass on lists that were empty before.
    ACTION_Execute(CP_ACTION_PROFILE_EXCLUDE, QStringLiteral("prof_square"));
    ASSERT_FALSE(M()->LoadFilters.Filters.isEmpty());
    ASSERT_FALSE(CCodeProfileWindow::FilterCmdHistory().isEmpty());
    s_Program = Row.Program;
    pWin->OnProjectFileOpened(QStringLiteral("project.ydebug"));
    EXPECT_EQ(!M()->LoadFilters.Filters.isEmpty(), Row.Kept);
    EXPECT_EQ(!CCodeProfileWindow::FilterCmdHistory().isEmpty(), Row.Kept);
    // Besides the filter list, its effect on the item is checked, so clearing the list without
    // updating the tree would be noticed.
    EXPECT_EQ(M()->IsExcluded(*FuncItem("prof_square"), CP_FILTER_LOAD), Row.Kept);
  }
  // The hook is static, so it is taken out to keep later tests from getting this test's answer.
  CCodeProfileWindow::s_pfProjectProgramFile = nullptr;
}

// A new instruction cache rebuilds a visible window's tree (the trailing NOPs excluded again);
// a hidden one waits.
TEST_F(CodeProfileWindowTest, InstCacheUpdateRebuildsAVisibleWindow) {
  for (bool Visible : {false, true}) {
    SCOPED_TRACE(Visible ? "visible" : "hidden");
    pWin->setVisible(Visible);
    // The spy is created after setVisible, so a reset caused by showing the window is not counted
    // as the work of OnInstCacheUpdated.
    QSignalSpy Reset(M(), &QAbstractItemModel::modelReset);
    pWin->OnInstCacheUpdated();
    EXPECT_EQ(Reset.count() > 0, Visible);
    // The hidden window keeps the tree it has; waiting must not leave it empty.
    EXPECT_FALSE(pWin->IsEmpty());
  }
}

// A loaded snapshot brings counts of its own: the update timer runs and the next refresh takes
// them, even when their total equals the one shown.
TEST_F(CodeProfileWindowTest, LoadedSnapshotIsRefreshedOnTheNextTick) {
  const U64 a = Start("prof_square"), b = Start("prof_sum");
  CTickSource* pTimer = pWin->GetLiveRefresh();
  // With the timer stopped, refreshes come from the explicit calls below and not from an event
  // that happens to fire in between.
  pTimer->stop();
  SetCounts({{a, {7, 0}}, {b, {0, 0}}});
  // The wall clock moves on by 1000 ms before each explicit tick, so no two ticks of this test
  // fall on the same time.
  g_EpochMs += 1000;
  pWin->OnUpdateTimerTimeout();
  ASSERT_EQ(FuncItem("prof_square")->Stats[0].FetchCnt, 7u);
  // The snapshot's counts: the same total elsewhere.
  SetCounts({{a, {0, 0}}, {b, {7, 0}}});
  // The counts have moved from one function to the other, but the total is still 7. The tick
  // compares totals and so keeps the old numbers.
  g_EpochMs += 1000;
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(FuncItem("prof_square")->Stats[0].FetchCnt, 7u) << "same total, no refresh";
  pWin->OnDebugSnapshotLoaded();
  // Loading must start the timer by itself. It is then stopped again so that the next refresh is
  // once more the explicit one.
  EXPECT_TRUE(pTimer->isActive());
  pTimer->stop();
  g_EpochMs += 1000;
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(FuncItem("prof_square")->Stats[0].FetchCnt, 0u);
  EXPECT_EQ(FuncItem("prof_sum")->Stats[0].FetchCnt, 7u);
}

// The statistics results as the device delivers them to the view's stream reads: two ranges of
// 4 and 2 slots.
TEST_F(CodeProfileWindowTest, StatisticsResultsAreTakenWithinTheirArrays) {
  const U64 a = Start("loop_plain");
  // Start and end addresses in pairs, the ends exclusive, with one slot for 2 bytes: a to a + 8
  // has 4 slots, a + 16 to a + 20 has 2. The counts for both ranges follow each other in one
  // array, so slots 0 to 3 belong to the first and 4 and 5 to the second.
  U64 aRanges[] = {a, a + 8, a + 16, a + 20};
  // The counts are all different, so a value in the wrong place shows: a + 6 is slot 3 and gets 4,
  // a + 16 is slot 4 and gets 5.
  YELKIN_STRACE_INST_STAT aFetch[6] = {{1}, {2}, {3}, {4}, {5}, {6}};
  YELKIN_STRACE_INST_STAT aSkip[6] = {};
  const struct {
    const char* sWhat;
    U64 Total;
    I32 NumRead;
    bool Arrays;
    // With 5 entries read the second range would need slots 4 and 5, which goes past the end, so
    // it is dropped as a whole: a + 16 stays 0 although slot 4 was delivered.
    U64 Expect[3]; // counts at a, a + 6 and a + 16 afterwards
    bool Warning;
  } aRows[] = {
      {"no arrays", 21, 6, false, {0, 0, 0}, false},
      {"entries for the first range only", 21, 5, true, {1, 4, 0}, true},
      {"a total seen before is ignored", 21, 6, true, {1, 4, 0}, false},
      {"all entries", 22, 6, true, {1, 4, 5}, false},
  };
  PROF_Reset();
  // The order of the rows matters. The first has no arrays and must not mark total 21 as seen, or
  // the second would be ignored; the second does mark it, so the third changes nothing despite its
  // 6 entries. A new total, 22, lets the last one through.
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    g_Lines.clear();
    // The handler is in place just for this one call and is removed before the expectations, so
    // g_Lines holds no messages from elsewhere.
    const QtMessageHandler pfOld = qInstallMessageHandler(&_QtLine);
    CViewStreams::GetInstance()->OnDeviceReadInstStatsDone(2, aRanges, Row.NumRead, Row.Total, 0,
                                                           Row.Arrays ? aFetch : nullptr,
                                                           Row.Arrays ? aSkip : nullptr);
    qInstallMessageHandler(pfOld);
    EXPECT_EQ(PROF_GetCount(PROF_FETCH, a), Row.Expect[0]);
    EXPECT_EQ(PROF_GetCount(PROF_FETCH, a + 6), Row.Expect[1]);
    EXPECT_EQ(PROF_GetCount(PROF_FETCH, a + 16), Row.Expect[2]);
    EXPECT_EQ(_Captured(QStringLiteral("array index out of bounds")), Row.Warning);
  }
}

TEST_F(CodeProfileWindowTest, StatusTextOnTheTestsClocks) {
  // Counts and rates are grouped as the number preferences say.
  const auto G = [](U64 n) { return StrConv::U64ToStr(n, true); };
  const struct {
    U64 Total;
    I64 RunMs;
    QString Text;
  } aRows[] = {
      {0, 0, "Code Profile Instruction Count: 0 in 0s (0/s)"},
      {1234567, 2550,
       "Code Profile Instruction Count: " + G(1234567) + " in 2.5s (" + G(493826) + "/s)"},
      {1000, 99, "Code Profile Instruction Count: " + G(1000) + " in 0s (0/s)"},
  };
  // The run time is cut to tenths of a second before the rate is taken: 2550 ms becomes 2.5 s, and
  // 1234567 / 2.5 gives 493826 after truncation. 99 ms is cut to 0, which must give a rate of 0
  // and not a division by zero.
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Text.toStdString());
    CViewStreams* pStreams = CViewStreams::GetInstance();
    // The clock is stopped before the time is set back to 10000, and the profile is reset after
    // that, so neither run time nor counts of the previous row enter this one.
    pStreams->StopRunClock();
    g_MonotonicMs = 10000;
    pStreams->ResetProfile();
    if (Row.Total) SetCounts({{Start("prof_square"), {Row.Total, 0}}});
    if (Row.RunMs) pStreams->StartRunClock();
    // Time passes after the run clock was started and the clock is still running when the text is
    // read, so the elapsed time is exactly RunMs.
    g_MonotonicMs += Row.RunMs;
    EXPECT_EQ(pWin->GetStatusText(), Row.Text);
  }
  CViewStreams::GetInstance()->StopRunClock();
}

// Commands from a script run without a dialog; the menu's runs open the dialog.
TEST_F(CodeProfileWindowTest, FilterCommandsDialogsAndHistory) {
  pWin->OnActionRemoveAllFiltersTriggered();
  SetCounts({{Start("prof_square"), {7, 0}}, {Start("prof_sum"), {3, 0}}});
  // Brings the new counts into the items; the cells are read from the items' statistics further
  // down.
  M()->UpdateStatistics();
  CPromptAnswerer Answerer;
  // A reference to the static list, so each later check sees the commands that were added or
  // cleared meanwhile.
  QStringList& History = CCodeProfileWindow::FilterCmdHistory();
  // A script's Profile.Exclude: no dialog, the Load cell empty, the fetch count kept.
  ACTION_ExecuteFromScript(CP_ACTION_PROFILE_EXCLUDE, QStringLiteral("prof_square"));
  EXPECT_EQ(Answerer.Seen.size(), 0);
  ASSERT_EQ(History.size(), 1);
  EXPECT_TRUE(History[0].contains(QStringLiteral("Profile.Exclude")));
  EXPECT_TRUE(History[0].contains(QStringLiteral("prof_square")));
  CCodeProfileItem* pSquare = FuncItem("prof_square");
  EXPECT_EQ(Cell(pSquare, 5), QString());
  EXPECT_EQ(Cell(pSquare, 4), QStringLiteral("7"));
  // The menu's Exclude... opens the dialog with the current item's filter name; Ok with both
  // boxes runs the load command, then the coverage command.
  MakeCurrent(FuncItem("prof_sum"));
  QString Preset;
  PROMPT_ANSWER Ok = PROMPT_Click(QDialogButtonBox::Ok);
  // The hook runs while the dialog is open and before the button is clicked, so it can read the
  // preset text and, in later answers, change the fields that Ok then takes.
  Ok.Action = [&](QDialog* pDialog) {
    Preset = pDialog->findChild<QLineEdit*>(QStringLiteral("editBoxFilter"))->text();
  };
  Answerer.Push(Ok);
  // Clears the arguments left by the script's command. With a pattern still present the command
  // would run straight away instead of opening the dialog.
  ACTION_SetArgs(CP_ACTION_PROFILE_EXCLUDE, QStringList());
  pWin->Action(CCodeProfileWindow::CPA_PROFILE_EXCLUDE)->trigger();
  EXPECT_EQ(Preset, FuncItem("prof_sum")->GetFilterName());
  // One entry from the script and two from this Ok, load before coverage.
  ASSERT_EQ(History.size(), 3);
  EXPECT_TRUE(History[1].startsWith(QStringLiteral("Profile.Exclude")));
  EXPECT_TRUE(History[2].startsWith(QStringLiteral("Coverage.Exclude")));
  EXPECT_TRUE(M()->LoadFilters.Excluded.contains(FuncItem("prof_sum")->GetKey()));
  EXPECT_TRUE(M()->CoverageFilters.Excluded.contains(FuncItem("prof_sum")->GetKey()));
  // An empty pattern runs the command without one, which opens the dialog again.
  PROMPT_ANSWER Empty = PROMPT_Click(QDialogButtonBox::Ok);
  // Clearing the coverage box leaves just the load command to run, so the empty pattern reopens a
  // single dialog.
  Empty.Action = [](QDialog* pDialog) {
    pDialog->findChild<QLineEdit*>(QStringLiteral("editBoxFilter"))->clear();
    pDialog->findChild<QCheckBox*>(QStringLiteral("checkBoxCoverage"))->setChecked(false);
  };
  Answerer.Push(Empty);
  // Answers the second dialog. Together with the earlier one that makes 3 dialogs seen, while the
  // history stays at 3 because no command got a pattern.
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  pWin->OnActionExcludeDialogTriggered();
  EXPECT_EQ(Answerer.Seen.size(), 3);
  EXPECT_EQ(History.size(), 3);
  // Checking "Excluded From Load" on an item excluded from load runs nothing.
  MakeCurrent(FuncItem("prof_square"));
  pWin->UpdateActions();
  QAction* pLoad = pWin->Action(CCodeProfileWindow::CPA_EXCLUDE_FROM_LOAD);
  ASSERT_TRUE(pLoad->isChecked());
  // setChecked does not emit triggered, so the slot is called by hand afterwards. The box already
  // agrees with the filter, which leaves the slot nothing to do.
  pLoad->setChecked(true);
  pWin->OnActionExcludeFromLoadTriggered();
  EXPECT_EQ(History.size(), 3);
  // A wrong argument count leaves its message and opens the dialog.
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  // The command takes one pattern, so two arguments are a mismatch. The result text must survive
  // the dialog, since it is read after the dialog was cancelled.
  ACTION_SetArgs(CP_ACTION_COVERAGE_INCLUDE, {QStringLiteral("a"), QStringLiteral("b")});
  pWin->OnActionCoverageIncludeTriggered();
  EXPECT_EQ(Answerer.Seen.size(), 4);
  EXPECT_EQ(Answerer.Last().Title, QStringLiteral("Include Items"));
  EXPECT_EQ(ACTION_GetResultText(CP_ACTION_COVERAGE_INCLUDE),
            QStringLiteral("Wrong parameter count"));
  // After Remove All Filters, Show Filters has neither history nor filters.
  pWin->OnActionRemoveAllFiltersTriggered();
  EXPECT_TRUE(History.isEmpty());
  QStringList Shown;
  PROMPT_ANSWER Close = PROMPT_Click(QDialogButtonBox::Close);
  // The values are gathered while the dialog is open, in the order of the expected list: the
  // history text, then the first row and the indentation of each tree. A placeholder row is
  // expected to stand without indentation.
  Close.Action = [&](QDialog* pDialog) {
    Shown << pDialog->findChild<QPlainTextEdit*>(QStringLiteral("textEditFilterHistory"))
                 ->toPlainText();
    for (const char* sTree : {"treeViewCovFilters", "treeViewLoadFilters"}) {
      QTreeView* pTree = pDialog->findChild<QTreeView*>(QLatin1String(sTree));
      Shown << pTree->model()->index(0, 0).data().toString()
            << QString::number(pTree->indentation());
    }
  };
  Answerer.Push(Close);
  pWin->OnActionShowFiltersTriggered();
  EXPECT_EQ(Shown, QStringList({"No filter commands executed", "No filters set", "0",
                                "No filters set", "0"}));
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// The bars on a 101-pixel cell: primary pixels from the cell's left + 1, then secondary.
TEST_F(CodeProfileWindowTest, DelegateBarsAndLineNumbers) {
  QStandardItemModel Model(6, 1);
  QTreeView View;
  View.setModel(&Model);
  View.setRootIsDecorated(false);
  View.setHeaderHidden(true);
  // Otherwise the single column would stretch to the view's width and not keep the 101 pixels that
  // the expected bars are worked out for.
  View.header()->setStretchLastSection(false);
  // A view does not take ownership of its delegate, so the view is given as the parent and deletes
  // it.
  CCodeProfileItemDelegate* pDelegate = new CCodeProfileItemDelegate(&View);
  View.setItemDelegate(pDelegate);
  View.setColumnWidth(0, 101);
  View.resize(300, 300);
  View.show();
  // Packs both parts into one 64-bit value, the primary in the upper 32 bits and the secondary in
  // the lower, where 10000 is the full width. On 101 pixels 5000 gives 50.5, cut to 50, and 2500
  // gives 25.25, cut to 25.
  const auto Bar = [](U64 Primary, U64 Secondary) {
    return QVariant::fromValue<qulonglong>((Primary << 32) | Secondary);
  };
  const struct {
    QVariant Value;
    int Primary, Secondary; // pixels
    float Fraction;         // primary fraction (its colour)
  } aRows[] = {
      {Bar(10000, 0), 101, 0, 1.0f},
      {Bar(0, 10000), 0, 101, 0.0f},
      {Bar(5000, 2500), 50, 25, 0.5f},
      {QVariant(), 0, 0, 0.0f},
  };
  for (int r = 0; r < 4; r++)
    Model.setData(Model.index(r, 0), aRows[r].Value, ROLE_PROFILE_DELEGATE);
  // The defaults resolved from the palette, as at start-up.
  ResetAppColor(COLOR_PROGRESS_BAR_PROGRESS);
  ResetAppColor(COLOR_EXEC_PROFILE_BAD_INSTR);
  const QColor Base = GetBaseColor();
  const QColor Second = CCodeProfileItemDelegate::SecondaryColor();
  // The primary colour depends on the fraction, which is why the table carries the fraction for
  // each row.
  EXPECT_NE(CCodeProfileItemDelegate::PrimaryColor(1.0f),
            CCodeProfileItemDelegate::PrimaryColor(0.5f));
  for (int r = 0; r < 4; r++) {
    SCOPED_TRACE(r);
    const QModelIndex Index = Model.index(r, 0);
    const QRect Cell = View.visualRect(Index);
    ASSERT_EQ(Cell.width(), 101);
    // Magenta tells an untouched cell apart from one whose bar is empty, because the delegate
    // fills the rest of a bar with the base colour.
    const QImage Image = _PaintCell(View, Index, Qt::magenta);
    const int y = Cell.center().y(), Left = Cell.left() + 1;
    const QColor Primary = CCodeProfileItemDelegate::PrimaryColor(aRows[r].Fraction);
    // Without a value for the delegate's role no bar is drawn, not even the base colour, so the
    // background shows through.
    if (!aRows[r].Value.isValid()) {
      EXPECT_EQ(QColor(Image.pixel(Left + 50, y)), QColor(Qt::magenta)) << "no bar";
      continue;
    }
    // The bar starts one pixel right of the cell; the cell's grid line covers its last pixel.
    for (int x = 0; x < Cell.width() - 2; x++) {
      // For the third row this gives primary for x from 0 to 49, secondary from 50 to 74 and the
      // base colour from 75 on.
      const QColor Want = x < aRows[r].Primary                        ? Primary
                          : x < aRows[r].Primary + aRows[r].Secondary ? Second
                                                                      : Base;
      // An assertion stops at the first wrong pixel instead of reporting the rest of the row one
      // by one.
      ASSERT_EQ(QColor(Image.pixel(Left + x, y)).name(), Want.name()) << "x " << x;
    }
  }
}

// Source-line cells (text colour rgb(0, 0, 1)): the number before ":" is drawn dimmed unless the
// row is selected or no ":" stands in the first 10 characters.
TEST_F(CodeProfileWindowTest, DelegateDimsLineNumbers) {
  QStandardItemModel Model(3, 1);
  QTreeView View;
  View.setModel(&Model);
  View.setRootIsDecorated(false);
  View.setHeaderHidden(true);
  QFont Font = View.font();
  Font.setStyleStrategy(QFont::NoAntialias); // glyph pixels in the pen's colour
  View.setFont(Font);
  CCodeProfileItemDelegate* pDelegate = new CCodeProfileItemDelegate(&View);
  View.setItemDelegate(pDelegate);
  View.resize(400, 200);
  View.show();
  const struct {
    const char* sText;
    bool Selected;
    bool Dimmed;
  } aRows[] = {
      {"1234: x = 1;", false, true},
      {"1234: x = 1;", true, false},
      {"abcdefghijk: y", false, false},
  };
  // The pixels are compared with the delegate's own colour, so the test does not fix a particular
  // shade.
  const QColor Dim = CCodeProfileItemDelegate::DimmedPrefixColor();
  // In the first two texts the ":" stands at index 4. In the third it stands at index 11, outside
  // the first 10 characters, so nothing there is taken for a line number.
  for (int r = 0; r < 3; r++) {
    SCOPED_TRACE(r);
    const QModelIndex Index = Model.index(r, 0);
    Model.setData(Index, QString::fromLatin1(aRows[r].sText));
    Model.setData(Index, QColor(0, 0, 1), Qt::ForegroundRole);
    // The delegate is to recognise a selected row by the highlight colour in its background role,
    // as the option painted here carries no selection state.
    if (aRows[r].Selected) Model.setData(Index, GetHighlightColor(true), Qt::BackgroundRole);
    const QRect Cell = View.visualRect(Index);
    const QImage Image = _PaintCell(View, Index, Qt::white);
    int DimPixels = 0;
    // Counts exact matches of the dimmed colour. The cell's last pixel column is left out because
    // the loop stops before right().
    for (int y = Cell.top(); y <= Cell.bottom(); y++) {
      for (int x = Cell.left(); x < Cell.right(); x++)
        DimPixels += QColor(Image.pixel(x, y)) == Dim;
    }
    EXPECT_EQ(DimPixels > 0, aRows[r].Dimmed) << DimPixels;
  }
}

TEST_F(CodeProfileWindowTest, FilterDialogModes) {
  CCodeProfileFilterDialog Dialog;
  Dialog.Mode = CPFD_EXCLUDE;
  // SetupMode takes title, boxes and buttons from Mode, so Mode has to be set first.
  Dialog.SetupMode();
  Dialog.SetFilterText(QStringLiteral("prof_*"));
  EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Exclude Items"));
  EXPECT_TRUE(Dialog.Ui.pLoad->isChecked());
  EXPECT_TRUE(Dialog.Ui.pCoverage->isChecked());
  EXPECT_EQ(Dialog.Ui.pButtons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_TRUE(Dialog.Ui.pButtons->centerButtons());
  const struct {
    const char* sWhat;
    int Button;
    bool Load, Cov;
    bool Accepted;
  } aRows[] = {
      {"Ok", QDialogButtonBox::Ok, true, true, true},
      {"Cancel", QDialogButtonBox::Cancel, true, true, false},
      {"Ok with both boxes cleared", QDialogButtonBox::Ok, false, false, true},
  };
  CPromptAnswerer Answerer;
  // One dialog object is run three times. Since it keeps its state between the runs, each row sets
  // both boxes itself.
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    bool Selected = false;
    PROMPT_ANSWER Answer = PROMPT_Click(Row.Button);
    Answer.Action = [&](QDialog*) {
      // Checked while the dialog is open: the whole pattern must be selected then, so that typing
      // replaces it.
      Selected = Dialog.Ui.pFilter->selectedText() == QStringLiteral("prof_*");
      Dialog.Ui.pLoad->setChecked(Row.Load);
      Dialog.Ui.pCoverage->setChecked(Row.Cov);
    };
    Answerer.Push(Answer);
    Dialog.exec();
    const CP_FILTER_DIALOG_RESULT r = Dialog.GetResult();
    EXPECT_TRUE(Selected);
    EXPECT_EQ(r.Accepted, Row.Accepted);
    // The boxes are reported as they stand even after Cancel, and Ok with neither box set is still
    // accepted. A caller has to look at Accepted before it uses the other fields.
    EXPECT_EQ(r.Load, Row.Load);
    EXPECT_EQ(r.Coverage, Row.Cov);
    EXPECT_FALSE(r.Include);
    EXPECT_EQ(r.Filter, QStringLiteral("prof_*"));
  }
  // A context-menu request outside both trees opens no menu.
  Dialog.Mode = CPFD_SHOW_FILTERS;
  Dialog.SetupMode();
  Dialog.resize(400, 400);
  Dialog.show();
  QWidget* pPopup = nullptr;
  // A menu run modally would keep sendEvent from returning, so the timer is set up beforehand. It
  // fires in the menu's own event loop, notes the popup and closes it.
  QTimer::singleShot(0, [&] {
    pPopup = QApplication::activePopupWidget();
    if (pPopup) pPopup->close();
  });
  QContextMenuEvent Outside(QContextMenuEvent::Mouse, QPoint(-50, -50),
                            Dialog.mapToGlobal(QPoint(-50, -50)));
  QApplication::sendEvent(&Dialog, &Outside);
  // If no menu opened, nothing has run the event loop yet; this lets the timer fire before pPopup
  // is checked and before the captured variable goes out of scope.
  QTest::qWait(0);
  EXPECT_EQ(pPopup, nullptr);
  Dialog.hide();
}

// A function without line information (asm_triple of nodebug_asm.s) shows its source through
// its qualified name; a function with lines through its location text.
TEST(CodeProfileWindowActivation, FunctionsShowTheirSourceByLocationOrName) {
  const std::string Elf = TEST_FirmwarePath("stepping_m3_O0.elf");
  CP_PROGRAM Program(Elf);
  ASSERT_TRUE(Program.Open);
  QWidget Host; // stands for the main window's Show.Source action
  QAction* pShowSource = new QAction(&Host);
  // The object name is set before ACTION_LinkWidgetActions runs, because the name is what ties
  // this action to the command.
  pShowSource->setObjectName(QStringLiteral("actionShowSource"));
  ACTION_LinkWidgetActions(&Host);
  QStringList Args;
  // The arguments are read at the moment of triggering. They are joined with "|", so a call with
  // more than one argument would show up as a differing entry.
  QObject::connect(pShowSource, &QAction::triggered,
                   [&] { Args << ACTION_GetArgs(CMD_SHOW_SOURCE).join('|'); });
  CCodeProfileWindow* pWin = new CCodeProfileWindow();
  pWin->show();
  pWin->OnProgramFileOpened(QString::fromStdString(Elf));
  CCodeProfileDataModel* pModel = pWin->GetModel();
  const CCodeProfileItem* pAsm = nullptr;
  const CCodeProfileItem* pMain = nullptr;
  // A lambda cannot call itself by name through auto, so the recursion goes through a
  // std::function captured by reference.
  std::function<void(const CCodeProfileItem&)> Walk = [&](const CCodeProfileItem& Item) {
    if (Item.Type == CPI_FUNC && ELF_GetSymQualifiedName(Item.hSym, false) == "asm_triple")
      pAsm = &Item;
    if (Item.Type == CPI_FUNC && ELF_GetSymQualifiedName(Item.hSym, false) == "main") pMain = &Item;
    for (const CCodeProfileItem& Child : Item.Children)
      Walk(Child);
  };
  // The whole tree is populated before the walk, because pAsm and pMain point into it and a later
  // population could move the items.
  pModel->PopulateAll(QModelIndex());
  Walk(pModel->Root);
  ASSERT_TRUE(pAsm && pMain);
  EXPECT_EQ(pAsm->GetSrcLoc().Line, 0u);
  const QString MainLoc = pMain->GetSrcLoc().ToNumString();
  EXPECT_FALSE(MainLoc.isEmpty());
  // The order of the two activations is the order of the expected arguments below.
  pWin->OnItemActivated(pWin->MapToView(pModel->IndexOf(pAsm)));
  pWin->OnItemActivated(pWin->MapToView(pModel->IndexOf(pMain)));
  EXPECT_EQ(Args, QStringList({"asm_triple", MainLoc}));
  delete pWin;
}

// The NOPs objdump shows directly before a literal pool or at the end of a function (as
// nm -S sizes it); a NOP followed by an instruction is not one of them.
class CodeProfileNopsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CodeProfileNopsTest, TrailingNopsMatchObjdump) {
  const std::string Elf = TEST_FirmwarePath(GetParam());
  CP_PROGRAM Program(Elf);
  ASSERT_TRUE(Program.Open);
  // objdump's listing: functions by nm -S, then each item's address, NOP and data marks.
  std::map<U64, U64> Funcs; // start -> end
  {
    std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm -S " + Elf));
    for (std::string sLine; std::getline(Nm, sLine);) {
      std::istringstream Line(sLine);
      std::string sAddr, sSize, sKind, sName;
      // A symbol without a size has one field less in the listing, so the fourth read fails and
      // the line is skipped. Of the rest just the code symbols count, global "T" and local "t".
      if (!(Line >> sAddr >> sSize >> sKind >> sName) || (sKind != "T" && sKind != "t")) continue;
      // Bit 0 of a Thumb function's symbol value marks the instruction set and is not part of the
      // address, so it is cleared to match the addresses in objdump's listing.
      const U64 s = std::stoull(sAddr, nullptr, 16) & ~1ull;
      Funcs[s] = s + std::stoull(sSize, nullptr, 16);
    }
  }
  struct ITEM {
    U64 Addr;
    bool Nop, Data;
  };
  std::vector<ITEM> Items;
  std::istringstream Dump(TEST_RunTool("arm-none-eabi-objdump -d " + Elf));
  // Matches an address with a colon, a tab, the raw bytes in hex, a tab and the mnemonic. Headings
  // such as "<name>:" lack the tabs and fall through.
  const std::regex Insn(R"(^\s*([0-9a-f]+):\t[0-9a-f ]+\t(\S+))");
  for (std::string sLine; std::getline(Dump, sLine);) {
    std::smatch m;
    if (!std::regex_search(sLine, m, Insn)) continue;
    const std::string Op = m[2];
    // A mnemonic that begins with a dot, such as .word, is data and here marks a literal pool.
    Items.push_back({std::stoull(m[1], nullptr, 16), Op == "nop" || Op == "nop.w", Op[0] == '.'});
  }
  std::set<U64> Expected;
  for (const auto& [s, e] : Funcs) {
    // Holds the NOPs seen since the last other item. The sequence nop, nop, .word adds both to
    // Expected, while nop followed by bx adds none, as the instruction clears the run without
    // keeping it.
    std::vector<U64> Run;
    for (const ITEM& i : Items) {
      // The range is half open: an item at the end address already belongs to whatever follows the
      // function.
      if (i.Addr < s || i.Addr >= e) continue;
      if (i.Nop) {
        Run.push_back(i.Addr);
        continue;
      }
      if (i.Data) Expected.insert(Run.begin(), Run.end());
      Run.clear();
    }
    // A run still open here reaches the end of the function, so it counts without any data after
    // it.
    Expected.insert(Run.begin(), Run.end());
  }
  // If a tool produced no usable output, two empty sets would compare equal; this keeps such a run
  // from passing.
  ASSERT_FALSE(Expected.empty());
  CCodeProfileWindow::FilterCmdHistory().clear();
  CCodeProfileWindow* pWin = new CCodeProfileWindow();
  const QList<U64> Found = pWin->FindTrailingNOPs();
  // Comparing as sets leaves the order and any duplicates in Found out of the check.
  EXPECT_EQ(std::set<U64>(Found.begin(), Found.end()), Expected);
  // The command excludes them from coverage, one history line each, and says how many.
  g_Lines.clear();
  // The console sink is in place just for the command, so the captured lines are its own echo and
  // its message.
  CONSOLE_SetAddTextFunc(&_ConsoleLine);
  pWin->OnActionCoverageExcludeNOPsTriggered();
  CONSOLE_SetAddTextFunc(nullptr);
  EXPECT_EQ(CCodeProfileWindow::FilterCmdHistory().size(), (int)Expected.size());
  EXPECT_TRUE(_Captured(QStringLiteral(": filtered %1 NOP instructions from the code coverage "
                                       "statistic")
                            .arg(Expected.size())))
      << g_Lines.join('\n').toStdString();
  EXPECT_TRUE(_Captured(QStringLiteral("Coverage.ExcludeNOPs")));
  delete pWin;
}

INSTANTIATE_TEST_SUITE_P(Firmware, CodeProfileNopsTest,
                         ::testing::Values("trace_m3_O1.elf", "libc_m3_Os.elf"));
