// The preferences dialog through its real widgets, in a settings store of its own: the ids
// each page's editor, font box and colour box hold, the recent page as stored and restored,
// closing on an application font change, and a preference edited on a page surviving a
// restart of the preferences.
#include "gui/widgets/CPreferencesDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "gui/widgets/CColorBox.h"
#include "gui/widgets/CDialog.h"
#include "gui/widgets/CSysVarsEditor.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "tests/support/test_app.h"

namespace {

// The initialiser runs during static initialisation, before the first SetUp reads or writes
// AppSettings.
const std::string _ConfigHome = TEST_IsolateConfigHome("prefsdialog_test");

// Group and key have to match the ones the dialog itself uses: the tests write a page here and
// expect the dialog to open on it, and read back what the dialog stored.
const QStringList _Group = {QStringLiteral("AppData"), QStringLiteral("PreferencesDialog")};
const QString _sRecentKey = QStringLiteral("RecentPageID");

// A missing key reads as 0, the same as page 0. The pages expected through this function (1, 3,
// 15, 13 and 7) are all non-zero, so a dialog that stored nothing fails the comparison.
int _Stored() {
  return AppSettings::Value(_Group, _sRecentKey).toInt();
}

// Settings, action table and system variables are process-wide, so each test sets them up again
// and does not depend on the order the tests run in.
class PreferencesDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before pOwner is made, because Qt allows no QWidget without a running QApplication.
    TEST_App("gui_widgets_prefs_dialog_test");
    APP_SetGuiThread();
    MSG_InitCatalogue();
    ACTION_InitTable();
    SYSVAR_Reset();
    pOwner = std::make_unique<QWidget>();
    // Being a child of pOwner, the action is deleted with it and needs no delete of its own.
    QAction* pAction = new QAction(pOwner.get());
    pAction->setObjectName(QStringLiteral("actionEditPreference"));
    QObject::connect(pAction, &QAction::triggered, [] { ACTION_EditPreference(); });
    ACTION_LinkWidgetActions(pOwner.get());
    // An earlier test in the same process may have left a page behind, such as the 7 of the font
    // change test. Without the key each test starts like a first opening, which shows page 1.
    AppSettings::Remove(AppSettings::MakeKey(_Group, _sRecentKey));
  }
  void TearDown() override {
    // Deletes the linked action too, while the action table is still installed.
    pOwner.reset();
    ACTION_InstallTable(nullptr, 0);
    SYSVAR_Reset();
  }
  // The page shown when the dialog opens after the host selected Appearance / Application.
  static int Opened(CPreferencesDialog* pDialog) {
    // Stands for the host's choice and has to come before show(). It survives only where the
    // stored page does not exist: a stored 3 ends on page 3, a stored 19 leaves this page, 15.
    pDialog->SelectPage(CPreferencesDialog::PAGE_APPEARANCE_APPLICATION);
    pDialog->show();
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
    // returns int. After a timeout the index is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pDialog));
    return pDialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex();
  }
  std::unique_ptr<QWidget> pOwner;
};

// Maps ids to names so that a mismatch prints readable text. Each id needs a table entry, because
// the result of the lookup is dereferenced at once.
std::vector<std::string> _SysVarNames(const QList<I32>& aId) {
  std::vector<std::string> a;
  for (I32 Id : aId)
    a.push_back(SYSVAR_GetEntry(Id)->sName);
  return a;
}

// Reads the ids from the items' user data in display order. An item without a numeric id would
// come out as 0.
QList<I32> _ComboIds(const QComboBox* pCombo) {
  QList<I32> a;
  for (int i = 0; i < pCombo->count(); i++)
    a.append(pCombo->itemData(i).toInt());
  return a;
}

// Editors and font boxes must match their row exactly, order included; colour boxes are only
// checked for holding no foreign colour and for not being empty by mistake.
TEST_F(PreferencesDialogTest, EveryPageHoldsItsIds) {
  struct ROW {
    const char* sPage;
    std::vector<std::string> SysVars; // the editor's variables in order
    std::vector<I32> Fonts;           // the font box's fonts in order
    std::vector<I32> Colors;          // the colour box's colours (one item per distinct name)
  };
  // A row's position is the page's index in the stack, 0 to 18. Inserting a page in the middle
  // shifts the later ones, and with them the bare indices 3, 7, 11, 13 and 15 that the other tests
  // use.
  const ROW aRow[] = {
      {"pageGeneral", {}, {}, {}},
      {"pageGeneralApplication",
       {"PREF_START_WITH_MOST_RECENT_PROJ", "PREF_SHOW_PROJECT_WARNINGS_DIALOG",
        "PREF_SHOW_PROGBAR_WHILE_RUNNING", "PREF_DIALOG_SHOW_DNSA", "PREF_RESET_DIALOG_DNSA",
        "PREF_SHOW_TOOLTIPS", "PREF_SHOW_FUNC_TYPE_SIGNATURES", "PREF_PREFIX_FUNC_CLASS_NAMES",
        "PREF_AUTO_CREATE_DIR_PATHS", "PREF_DISABLE_TARGET_EXCEPTION_DLG",
        "PREF_HEX_BLOCK_SEPARATOR", "PREF_DEC_BLOCK_SEPARATOR", "PREF_BIN_BLOCK_SEPARATOR"},
       {},
       {}},
      {"pageGeneralCallgraph", {"PREF_CG_GROUP_BY_ROOT_FUNCS"}, {}, {}},
      {"pageGeneralCallstack",
       {"PREF_CALLSTACK_LAYOUT", "PREF_CALLSTACK_DEPTH_LIMIT", "PREF_CALLSTACK_SHOW_PARAM_NAMES",
        "PREF_CALLSTACK_SHOW_PARAM_VALUES", "PREF_CALLSTACK_SHOW_PARAM_TYPES"},
       {},
       {}},
      {"pageGeneralCodeProfile",
       {"PREF_CP_HIGHLIGHT_SRC", "PREF_CP_HIGHLIGHT_ASM", "PREF_CP_SHOW_ENCODINGS",
        "PREF_CP_SHOW_LINE_NUMBERS", "PREF_CP_SHOW_BP"},
       {},
       {}},
      {"pageGeneralConsole", {"PREF_SHOW_TIMESTAMPS_CONSOLE"}, {}, {}},
      {"pageGeneralDataGraph", {"PREF_DATA_SAMPLING_DATA_LIMIT"}, {}, {}},
      {"pageGeneralDisassembly",
       {"PREF_SHOW_ASM_SOURCE", "PREF_SHOW_ASM_LABELS", "PREF_SHOW_BP_BAR_ASM",
        "PREF_SHOW_EXEC_COUNTERS_ASM", "PREF_SHOW_ENCODINGS_ASM", "PREF_SHOW_PSEUDO_INSTS",
        "PREF_DASM_REG_NAME_FORMAT", "PREF_HIDE_MAPPING_SYMBOL_LABELS"},
       {},
       {}},
      {"pageGeneralInstTrace",
       {"PREF_SHOW_ENCODINGS_ITRACE", "PREF_TIMESTAMP_FORMAT", "PREF_TRACE_SYNC_WITH_CODE"},
       {},
       {}},
      {"pageGeneralPowerGraphTrace", {"PREF_MAX_POWER_SAMPLES"}, {}, {}},
      {"pageGeneralSourceViewer",
       {"PREF_SHOW_BP_BAR_SRC", "PREF_SHOW_EXP_INDICATORS", "PREF_SHOW_EXEC_COUNTERS_SRC",
        "PREF_EXEC_PROFILE_RESPECTS_FILTERS", "PREF_SHOW_ENCODINGS_SRC",
        "PREF_DOC_TAB_CYCLE_WIDGET_ENABLED", "PREF_LOCK_HEADER_BAR", "PREF_INDENT_INLINE_ASSEMBLY",
        "PREF_RESTRICT_SRC_EDIT", "PREF_LINE_NUMBER_FREQ", "PREF_TAB_SPACING"},
       {},
       {}},
      {"pageGeneralTables",
       {"PREF_SHOW_CHAR_TEXT", "PREF_SHOW_SHORT_TEXT", "PREF_SHOW_INT_TEXT",
        "PREF_SHOW_CHAR_PTR_TEXT", "PREF_SHOW_SHORT_PTR_TEXT", "PREF_SHOW_INT_PTR_TEXT",
        "PREF_FILTER_BARS_DISABLED", "PREF_TOTAL_VALUE_BARS_DISABLED", "PREF_MAX_SYMBOL_MEMBERS",
        "PREF_MAX_STRING_LEN", "PREF_MAX_STRUCT_DEPTH", "PREF_HIDE_MEMBER_FUNCS",
        "PREF_RESIZE_COL_ON_EXPAND", "PREF_RESIZE_COL_ON_COLLAPSE"},
       {},
       {}},
      {"pageGeneralTerminal",
       {"PREF_TERMINAL_NO_CONTROL_CHARS", "PREF_TERMINAL_CLEAR_ON_RESET",
        "PREF_TERMINAL_DATA_LIMIT", "PREF_TERMINAL_ZERO_TERM_INPUT", "PREF_TERMINAL_ECHO_INPUT",
        "PREF_TERMINAL_EOL_FORMAT"},
       {},
       {}},
      {"pageGeneralTimeline",
       {"PREF_TIMELINE_CURSOR_LABELS", "PREF_TIMELINE_WHEEL_MODE", "PREF_TIMELINE_TIME_ORIGIN",
        "PREF_TIMELINE_AUTO_SCROLL", "PREF_TIMELINE_CLEAR_EVENT"},
       {},
       {}},
      {"pageAppearance", {}, {}, {}},
      {"pageAppearanceApplication",
       {},
       {FONT_APP, FONT_APP_MONO},
       {COLOR_SELECTION_HIGHLIGHT, COLOR_SELECTION_HIGHLIGHT_TEXT, COLOR_PC_BACKTRACE,
        COLOR_LOGGING_ERROR, COLOR_LOGGING_WARNING, COLOR_LOGGING_SCRIPT, COLOR_LOGGING_INFO,
        COLOR_LOGGING_YELKIN, COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_EXEC_PROFILE_BAD_INSTR,
        COLOR_MATCH_HIGHLIGHT}},
      {"pageAppearanceDisassembly",
       {},
       {FONT_ASM_CODE, FONT_EXEC_CNT_ASM},
       {COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_REGISTER,
        COLOR_ASM_BACKG, COLOR_ASM_LABEL_BACKG}},
      {"pageAppearanceSourceViewer",
       {},
       {FONT_SRC_CODE, FONT_LINE_NUMBERS, FONT_EXEC_CNT_SRC},
       {COLOR_SELECTION_SRC_VIEWER, COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE,
        COLOR_PC_ACTIVE, COLOR_PC_INACTIVE, COLOR_SYNTAX_KEYWORD, COLOR_SYNTAX_DIRECTIVE,
        COLOR_SYNTAX_STRING, COLOR_SYNTAX_COMMENT, COLOR_SYNTAX_TEXT}},
      {"pageAppearanceOthers",
       {},
       {FONT_ITEM_NAME, FONT_ITEM_VALUE},
       {COLOR_CHANGE_LEVEL_1_BG, COLOR_CHANGE_LEVEL_2_BG, COLOR_CHANGE_LEVEL_3_BG,
        COLOR_CHANGE_LEVEL_1_FG, COLOR_CHANGE_LEVEL_2_FG, COLOR_CHANGE_LEVEL_3_FG,
        COLOR_TABLE_GRID_LINES, COLOR_PROGRESS_BAR_PROGRESS, COLOR_PROGRESS_BAR_REMAINING}},
  };
  // The dialog is never shown here, so its pages must be filled without show().
  CPreferencesDialog Dialog;
  auto* pStack = Dialog.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
  // Fatal, because the loop indexes both the stack and aRow up to 18 and uses each page without a
  // null check.
  ASSERT_EQ(pStack->count(), 19);
  for (int i = 0; i < 19; i++) {
    const ROW& Row = aRow[i];
    SCOPED_TRACE(Row.sPage);
    QWidget* pPage = pStack->widget(i);
    EXPECT_EQ(pPage->objectName(), QLatin1String(Row.sPage));
    // The tree item of the page, found by its page index.
    QTreeWidgetItem* pItem = Dialog.FindTreeItem(i);
    ASSERT_NE(pItem, nullptr);
    // Checks the way back: item to index must undo index to item.
    EXPECT_EQ(Dialog.GetPageIndex(pItem), i);
    // The lists of several editors on one page are joined in the order found, then compared as
    // one. A page without an editor gives an empty list, which matches an empty row.
    const QList<CSysVarsEditor*> aEditor = pPage->findChildren<CSysVarsEditor*>();
    std::vector<std::string> SysVars;
    for (CSysVarsEditor* p : aEditor) {
      const std::vector<std::string> a = _SysVarNames(p->GetSysVars());
      SysVars.insert(SysVars.end(), a.begin(), a.end());
      EXPECT_TRUE(p->isColumnHidden(CSysVarsEditor::COL_NAME));
      EXPECT_TRUE(p->isColumnHidden(CSysVarsEditor::COL_DISPLAY_NAME));
      EXPECT_FALSE(p->isColumnHidden(CSysVarsEditor::COL_DESCRIPTION));
      // Each variable takes exactly one row, which the edit test relies on when it uses a list
      // position as a row number.
      EXPECT_EQ(p->rowCount(), (int)a.size());
    }
    EXPECT_EQ(SysVars, Row.SysVars);
    std::vector<I32> Fonts;
    std::set<I32> Colors;
    // CFontBox derives from CColorBox, so this search returns both kinds and the cast below
    // separates them.
    for (CColorBox* p : pPage->findChildren<CColorBox*>()) {
      const QList<I32> a = _ComboIds(p->findChild<QComboBox*>());
      if (qobject_cast<CFontBox*>(p) != nullptr)
        Fonts.insert(Fonts.end(), a.begin(), a.end());
      else
        Colors.insert(a.begin(), a.end());
    }
    EXPECT_EQ(Fonts, Row.Fonts);
    const std::set<I32> Want(Row.Colors.begin(), Row.Colors.end());
    // Colours sharing a name appear as one item, so a box may hold fewer ids than its row lists.
    // Hence each id found must be in the row, but not the reverse; the comparison after the loop
    // catches a box with no colours at all.
    for (I32 Id : Colors)
      EXPECT_TRUE(Want.count(Id)) << Id;
    EXPECT_EQ(Colors.empty(), Want.empty());
  }
}

// Each case sets or removes the key itself, so the page stored by the previous case has no
// influence.
TEST_F(PreferencesDialogTest, RecentPage) {
  struct ROW {
    int Stored; // -1: no key
    int Shown;
  };
  // First opening; Call Stack Window as stored 3 (the item after Application in the tree); a
  // page no item has keeps the host's Appearance / Application.
  for (const ROW& Row : {ROW{-1, 1}, ROW{3, 3}, ROW{19, 15}, ROW{13, 13}}) {
    SCOPED_TRACE(Row.Stored);
    if (Row.Stored < 0)
      AppSettings::Remove(AppSettings::MakeKey(_Group, _sRecentKey));
    else
      AppSettings::SetValue(_Group, _sRecentKey, Row.Stored);
    auto pDialog = std::make_unique<CPreferencesDialog>();
    EXPECT_EQ(Opened(pDialog.get()), Row.Shown);
    // The store is read after the dialog is gone. The stored 19 must by then have been replaced by
    // 15, and the missing key written as 1.
    pDialog.reset();
    EXPECT_EQ(_Stored(), Row.Shown);
  }
  // Closing on General / Timeline Window, then opening again shows that page.
  {
    // The inner scope destroys this dialog before pAgain is constructed, so the second one finds
    // the page stored by the first.
    auto pDialog = std::make_unique<CPreferencesDialog>();
    Opened(pDialog.get());
    auto* pTree = pDialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // Selects through the tree, as a user would, instead of SelectPage(). The two title labels
    // must follow: the page's name in one, its parent's in the other.
    pTree->setCurrentItem(pDialog->FindTreeItem(13));
    EXPECT_EQ(pDialog->findChild<QLabel*>(QStringLiteral("labelTitle2"))->text(),
              QStringLiteral("Timeline Window"));
    EXPECT_EQ(pDialog->findChild<QLabel*>(QStringLiteral("labelTitle1"))->text(),
              QStringLiteral("General"));
    // Closing only hides the dialog; pDialog still owns it, so visibility and result can be read
    // afterwards.
    QTest::mouseClick(CDialog::GetButtonBox(pDialog.get())->buttons().first(), Qt::LeftButton);
    EXPECT_FALSE(pDialog->isVisible());
    EXPECT_EQ(pDialog->GetResult(), 1);
  }
  auto pAgain = std::make_unique<CPreferencesDialog>();
  // Opened() selects page 15 first, so 13 can only come from the store.
  EXPECT_EQ(Opened(pAgain.get()), 13);
}

TEST_F(PreferencesDialogTest, ApplicationFontChangeClosesAndStoresThePage) {
  auto pDialog = std::make_unique<CPreferencesDialog>();
  Opened(pDialog.get());
  // Page 7 differs from page 1, which opens when no key is stored, so the final check cannot pass
  // on the opening page.
  pDialog->SelectPage(7);
  QEvent Event(QEvent::ApplicationFontChange);
  // sendEvent() delivers synchronously, so the dialog must already be hidden on return, and the
  // event can live on the stack.
  QCoreApplication::sendEvent(pDialog.get(), &Event);
  EXPECT_FALSE(pDialog->isVisible());
  pDialog.reset();
  EXPECT_EQ(_Stored(), 7);
}

TEST_F(PreferencesDialogTest, EditedPreferenceSurvivesARestart) {
  {
    CPreferencesDialog Dialog;
    Opened(&Dialog);
    // Page 11 is the one holding the edited table; its cell editor can take the focus only while
    // that page is the visible one.
    Dialog.SelectPage(11);
    Dialog.activateWindow();
    // QApplication::focusWidget() below returns null unless a window of the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    auto* pEditor = Dialog.findChild<CSysVarsEditor*>(QStringLiteral("variableBoxTableWindows"));
    ASSERT_NE(pEditor, nullptr);
    // The row is the variable's position in the editor's id list.
    QTableWidgetItem* pItem =
        pEditor->item((int)pEditor->GetSysVars().indexOf(PREF_MAX_STRUCT_DEPTH), 1);
    pEditor->setCurrentItem(pItem);
    // Opens the in-place line edit, which is then found as the widget with the keyboard focus.
    pEditor->editItem(pItem);
    auto* pEdit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(pEdit, nullptr);
    // With the old text selected, the typed digits replace it instead of being added to it.
    pEdit->selectAll();
    QTest::keyClicks(pEdit, QStringLiteral("17"));
    // The view disposes of its line edit after the commit, possibly later from the event loop. The
    // QPointer turns null then, so the wait below never touches a deleted widget.
    QPointer<QLineEdit> Guard(pEdit);
    QTest::keyClick(pEdit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Guard == nullptr || !Guard->isVisible(); }, 5000));
    // Handles events still queued after the line edit has gone, before the value is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(SYSVAR_GetInt(PREF_MAX_STRUCT_DEPTH), 17);
  }
  // The program ends and starts again, its settings through the platform store.
  SYSVAR_SavePreferences();
  // Follows SYSVAR_SavePreferences(), which has to put the values into the settings before these
  // are written out.
  AppSettings::Save();
  AppSettings::Clear();
  SYSVAR_Reset();
  // Proves that the 17 has left memory and the default 3 is back, so the last check can only pass
  // with the value read from the store.
  ASSERT_EQ(SYSVAR_GetInt(PREF_MAX_STRUCT_DEPTH), 3);
  // The settings must be loaded before SYSVAR_LoadPreferences() can take the preferences from
  // them.
  AppSettings::Load();
  SYSVAR_LoadPreferences();
  EXPECT_EQ(SYSVAR_GetInt(PREF_MAX_STRUCT_DEPTH), 17);
}

} // namespace
