// The main window's form (actions, menus, tool bars, panels, docks) and its action states,
// captions and title, on the real main window (offscreen) with the simulated target and the
// ARM core plug-in.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <map>

#include "app/CMainWindow.h"
#include "app/CMainWindow_actions_priv.h"
#include "app/mainform.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "device/corehost.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CToolBar.h"
#include "gui/widgets/icons.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "core/const.h"
#include "core/sysvar.h"
#include "device/probeif.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/cmdbody.h"
#include "script/projscript.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_app.h"

// White-box access to the main window's fields.
namespace {
// This name is declared but never defined; it serves only as a template argument. Because it sits
// in an unnamed namespace, the specialisation below is a type of this translation unit alone, so
// another test file can specialise the same template with its own members without a clash at link
// time.
struct CThisFile; // gives this file its own access classes
} // namespace

// The accessors read the live fields of the shared main window through M(), not copies. Whatever a
// test changes here is still changed for the next test, so each test that alters the window, the
// project or the device puts it back at its end.
template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainform_test"); }
  static CMainWindow& M() { return *Main(); }
  static const Ui_MainWindow& Ui() { return M().m_Ui; }
  static const Ui_SplitPanel& ResetPanel() { return M().m_ResetPanel; }
  static const Ui_SplitPanel& ConnectPanel() { return M().m_ConnectPanel; }
  // qobject_cast gives a null pointer when the field does not hold a CSourceWindow. The tests call
  // methods on the result directly, so they depend on the main window having created its source
  // window by then.
  static CSourceWindow* Source() { return qobject_cast<CSourceWindow*>(M().m_SourceWindow); }
  // Returned as a reference that can be written, so a test can add a recent project without going
  // through the file dialogs. The save test appends one entry and clears the list again.
  static QStringList& RecentProjects() { return M().m_RecentProjects; }
  // Runs the state pass on a snapshot filled in by hand, so combinations can be tested that the
  // device, project and editor do not produce. The states stay as applied until the next
  // UpdateActions, so a caller should end with that call.
  static void Apply(const CMainWindow::ACTION_SNAPSHOT& Snap) { M()._ApplyActionStates(Snap); }
};

// GoogleTest finds this printer by argument-dependent lookup. QString is a global type, so the
// function has to stand in the global namespace; inside the unnamed namespace it would not be
// found and a failed comparison would not print the text readably.
inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

// The keys the actions carry after linking.
const std::map<QString, QString> _Keys = {
    {"actionFileExit", "Alt+F4"},
    {"actionFileOpen", "Ctrl+O"},
    {"actionFileLoad", "Ctrl+Shift+L"},
    {"actionFileSave", "Ctrl+S"},
    {"actionFileSaveProjAs", "Ctrl+Shift+S"},
    {"actionFileNewProject", "Ctrl+N"},
    {"actionFileNewProjectWizard", "Ctrl+Alt+N"},
    {"actionFileClose", "Ctrl+F4"},
    {"actionFileCloseAll", "Ctrl+Alt+F4"},
    {"actionFileCloseAllButThis", "Ctrl+Shift+F4"},
    {"actionFileSelectInExplorer", "Ctrl+F2"},
    {"actionFileOpenProjectInEditor", "Ctrl+Shift+E"},
    {"actionFindTextInFiles", "Ctrl+Shift+F"},
    {"actionFindTextInTrace", "Ctrl+Shift+T"},
    {"actionToolsYelkinSettings", "Ctrl+Alt+J"},
    {"actionToolsTraceSettings", "Ctrl+Alt+T"},
    {"actionToolsSemihostSettings", "Ctrl+Alt+H"},
    {"actionToolsPreferences", "Ctrl+Alt+P"},
    {"actionToolsSysVars", "Ctrl+Alt+V"},
    {"actionEditCopy", "Ctrl+C"},
    {"actionEditSelectAll", "Ctrl+A"},
    {"actionWindowClose", "Alt+X"},
    {"actionWindowCloseAll", "Alt+Shift+X"},
    {"actionWindowShowDisassembly", "Shift+Alt+D"},
    {"actionWindowShowConsole", "Shift+Alt+C"},
    {"actionWindowShowGlobalData", "Shift+Alt+G"},
    {"actionWindowShowInstTrace", "Shift+Alt+I"},
    {"actionWindowShowBreakpoints", "Shift+Alt+B"},
    {"actionWindowShowLocalData", "Shift+Alt+L"},
    {"actionWindowShowFunctions", "Shift+Alt+F"},
    {"actionWindowShowCallGraph", "Shift+Alt+H"},
    {"actionWindowShowCodeProfile", "Shift+Alt+P"},
    {"actionWindowShowDataGraph", "Shift+Alt+Y"},
    {"actionWindowShowYelkinCtrlPanel", "Shift+Alt+J"},
    {"actionWindowShowFindResults", "Shift+Alt+E"},
    {"actionWindowShowSrcFiles", "Shift+Alt+U"},
    {"actionWindowShowTerminal", "Shift+Alt+T"},
    {"actionWindowShowTimeline", "Shift+Alt+N"},
    {"actionWindowShowOS", "Shift+Alt+O"},
    {"actionWindowShowMemoryUsage", "Shift+Alt+S"},
    {"actionWindowShowCallStack", "Shift+Alt+K"},
    {"actionWindowShowPowerGraph", "Shift+Alt+A"},
    {"actionWindowShowFullScreen", "Alt+Shift+Return"},
    {"actionWindowNewMemoryWindow", "Shift+Alt+M"},
    {"actionWindowNewRegistersWindow", "Shift+Alt+R"},
    {"actionWindowNewWatchWindow", "Shift+Alt+W"},
    {"actionShowSource", "Ctrl+U"},
    {"actionShowDefinition", "F12"},
    {"actionShowDeclaration", "Shift+F12"},
    {"actionShowDisassembly", "Ctrl+D"},
    {"actionShowData", "Ctrl+T"},
    {"actionShowMemoryMap", "Ctrl+B"},
    {"actionShowCallGraph", "Ctrl+H"},
    {"actionDebugLoadSnapshot", "Ctrl+Alt+L"},
    {"actionDebugSaveSnapshot", "Ctrl+Alt+S"},
    {"actionDebugHalt", "Ctrl+F5"},
    {"actionDebugStepOut", "Shift+F11"},
    {"actionDebugStepInto", "F11"},
    {"actionDebugStepOver", "F10"},
    {"actionDebugStop", "Shift+F5"},
    {"actionDebugContinue", "F5"},
    {"actionHelpManual", "F1"},
    {"actionHelpCommands", "Shift+F1"},
    {"actionWatchDialog", "Ctrl+Alt+W"},
    {"actionWatchQuick", "Shift+F9"},
    {"actionWatchAdd", "Ctrl+W"},
    {"actionFindText", "Ctrl+F"},
    {"actionFindSrcFile", "Ctrl+K"},
    {"actionFindFunc", "Ctrl+M"},
    {"actionFindGlobalData", "Ctrl+J"},
};

// The actions without a command table entry.
const QStringList _Unlinked = {
    "actionExportCodeProfileDlg",  "actionExportDasmDlg",       "actionExportTraceDlg",
    "actionExportPowerGraphsDlg",  "actionExportDataGraphsDlg", "actionFileOpenProjectFolder",
    "actionFileOpenProgramFolder", "actionFileOpenSrcFolder",   "actionFileOpenTavioFolder"};

// The menu tree: one line per entry, two blanks per level; "-" a separator.
const char _sMenuTree[] = R"(&File
  &New
    &Project
    -
    New Project &Wizard...
  &Open...
  Open Folder...
    Project Folder
    Application Folder
    Source Folder
    Tavio Folder
  Edit Project File
  -
  Save &Project as...
  &Save
  &Save As
  &Save Copy As
  Save &all
  -
  &Recent Projects
  Re&cent Programs
  -
  &Export
    &Code Profile...
    &Disassembly...
    &Instruction Trace...
    &Power Graphs...
    &Data Graphs...
  -
  E&xit
&View
  -
  &Break && Tracepoints
  Call Stac&k
  &Disassembly
  &Global Data
  &Local Data
  &Memory
  &Registers
  &Terminal
  &Watched Data
  -
  C&ode Profile
  Data Gra&ph
  &Instruction Trace
  Power Gr&aph
  SmartView
  Timeli&ne
  &OS
  -
  Call Grap&h
  Find R&esults
  &Functions
  Memory U&sage
  So&urce Files
  -
  &Console
  &Yelkin Control Panel
  -
  Toolbars
    &Breakpoints
    &Debug
    &File
    &View
  Enter F&ull Screen
Fi&nd
  Fi&nd...
  Find &In Files...
  Fin&d In Trace...
  -
  Find &Function...
  Find &Global Data...
  Find So&urce File...
&Debug
  &Start Debug Session
    Download && Reset &Program
    Attach to &Running Program
    Attach && &Halt Program
  S&top Debug Session
  &Continue
  &Halt
  &Reset
    Reset && &Break At Symbol
    Reset && &Halt
    Reset && &Run
  -
  Step O&ver
  Step I&nto
  Step &Out
  -
  &Load Snapshot...
  &Save Snapshot...
&Tools
  &Yelkin Settings...
  &Trace Settings...
  &Semihosting Settings...
  &Preferences...
  &System Variables...
&Window
&Help
  &User Guide...
  &Commands
  &Release Notes...
  -
  &About Tavio...
)";

// Visits the menus depth first and writes an entry's own line before the lines of its sub-menu,
// which is the order of _sMenuTree. The File menu is level 0 without indent, New is level 1 with
// two blanks, and its Project entry is level 2 with four. An empty sub-menu adds nothing below its
// own line.
void _Walk(const QList<QAction*>& aActions, int Level, QStringList& Lines) {
  for (QAction* pAction : aActions) {
    const QString Indent(2 * Level, ' ');
    Lines << Indent + (pAction->isSeparator() ? QString("-") : pAction->text());
    if (QMenu* pMenu = pAction->menu()) _Walk(pMenu->actions(), Level + 1, Lines);
  }
}

// A tool bar's entries: object names, "-" for separators, the panel's name for a panel.
QStringList _BarEntries(QToolBar* pBar) {
  // The order of the tests in the loop matters. A separator also has a widget on the bar and
  // usually no name, so it must be recognised first. An embedded panel comes in through an unnamed
  // action, so the name is taken from its widget; any other entry gives the action's own name.
  QStringList Names;
  for (QAction* pAction : pBar->actions()) {
    QWidget* pWidget = pBar->widgetForAction(pAction);
    if (pAction->isSeparator())
      Names << "-";
    else if (pAction->objectName().isEmpty() && pWidget != nullptr)
      Names << pWidget->objectName();
    else
      Names << pAction->objectName();
  }
  return Names;
}

// A form built on a plain window: the form as setupUi leaves it.
struct FRESH_FORM {
  QMainWindow Window;
  Ui_MainWindow Ui;
  // Only setupUi runs here: no linking with the command table and no action updating. Keys, tips
  // and rewritten captions are therefore absent, which lets the tests tell what the form sets from
  // what the real window adds. The actions are children of Window, so pointers taken from Ui are
  // valid only while this object lives.
  FRESH_FORM() { Ui.setupUi(&Window); }
};

// Looks in the real window's form by object name, such as actionFileSave. _StateOf below goes
// through ACTSTATE_FindId instead, which also takes command names such as File.Save.
QAction* _Act(const char* sName) {
  return T::Ui().Action(sName);
}

} // namespace

//
// The form
//

TEST(MainForm, ActionsFollowTheirTableInOrderWithTheirFlags) {
  // Brings up the application first, since Qt cannot build the widgets of FRESH_FORM without one.
  // The real window itself is not examined in this test.
  T::Main();
  FRESH_FORM f;
  const QList<QAction*>& a = f.Ui.GetActions();
  // Both sizes are asserted, not just expected, because the loop uses one index for the action
  // list and for the table. A difference would make it read past the end of the shorter one.
  ASSERT_EQ(a.size(), 270);
  ASSERT_EQ(MAINFORM_NUM_ACTIONS, 270);
  // Collects the object names so that a duplicate shows: two actions with the same name would
  // leave fewer than 270 entries in the set. Look-ups by name depend on this, because captions are
  // not unique.
  QSet<QString> Names;
  // Most flags are checked as totals over the whole table, not row by row. Adding, removing or
  // changing a row usually moves one or more of these totals, so the expected numbers after the
  // loop have to be adjusted together with the table.
  int Icons = 0, Off = 0, NoMenuIcon = 0, IconTexts = 0, Checkable = 0, Hidden = 0, App = 0,
      Children = 0;
  for (int i = 0; i < a.size(); i++) {
    const MAINFORM_ACTION& Row = MAINFORM_aActions[i];
    SCOPED_TRACE(Row.sName);
    EXPECT_EQ(a[i]->objectName(), Row.sName);
    EXPECT_EQ(a[i]->text(), Row.sText);
    EXPECT_EQ(a[i]->parent(), &f.Window);
    Names.insert(a[i]->objectName());
    // The table marks a missing icon with an empty string, but a missing icon text further down
    // with a null pointer. The two checks are not interchangeable: sIcon is dereferenced here
    // without a null test.
    if (Row.sIcon[0] != 0) {
      Icons++;
      // Two separate checks: the first proves that the name in the table leads to a picture, the
      // second that the form has put an icon on the action.
      EXPECT_FALSE(GetIcon(Row.sIcon).isNull()) << Row.sIcon;
      EXPECT_FALSE(a[i]->icon().isNull());
    } else {
      EXPECT_TRUE(a[i]->icon().isNull());
    }
    Off += a[i]->isEnabled() ? 0 : 1;
    NoMenuIcon += a[i]->isIconVisibleInMenu() ? 0 : 1;
    // Without an icon text of its own, QAction derives one from its caption, so iconText() is not
    // empty for the other actions. The comparison is therefore made only for rows that give a
    // text.
    if (Row.sIconText != nullptr) {
      IconTexts++;
      EXPECT_EQ(a[i]->iconText(), Row.sIconText);
    }
    Checkable += a[i]->isCheckable() ? 1 : 0;
    Hidden += a[i]->isVisible() ? 0 : 1;
    // The shortcut contexts are counted although no action has a key yet, because they take effect
    // once linking assigns the keys. The two totals cover 13 + 10 = 23 actions; the other 247 have
    // neither of these contexts.
    App += a[i]->shortcutContext() == Qt::ApplicationShortcut ? 1 : 0;
    Children += a[i]->shortcutContext() == Qt::WidgetWithChildrenShortcut ? 1 : 0;
    EXPECT_TRUE(a[i]->shortcut().isEmpty()); // keys come with the linking
  }
  EXPECT_EQ(Names.size(), 270);
  EXPECT_EQ(Icons, 148);
  EXPECT_EQ(Off, 55);
  EXPECT_EQ(NoMenuIcon, 38);
  EXPECT_EQ(IconTexts, 17);
  EXPECT_EQ(Checkable, 6);
  EXPECT_EQ(Hidden, 1);
  // The total above says that exactly one action is hidden; this line says which one it is.
  EXPECT_FALSE(f.Ui.Action("actionShowSource")->isVisible());
  EXPECT_EQ(App, 13);
  EXPECT_EQ(Children, 10);
  // Shared captions stay apart by name.
  EXPECT_EQ(f.Ui.Action("actionWatchAdd")->text(), f.Ui.Action("actionWatchInsert")->text());
  // This is the caption as the form gives it. In the real window the action updating replaces it
  // with a text that can name the active document, as the menu tree and caption tests show.
  EXPECT_EQ(f.Ui.Action("actionFileSaveCopyAs")->text(), "&Save Copy As");
  // The window's texts.
  EXPECT_EQ(f.Window.windowTitle(), "Tavio - The Yelkin Debugger");
  EXPECT_EQ(f.Window.size(), QSize(1193, 960));
  EXPECT_EQ(f.Window.contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(f.Window.windowIcon().isNull());
  EXPECT_TRUE(f.Window.documentMode());
  EXPECT_EQ(f.Window.tabShape(), QTabWidget::Triangular);
  // The look goes on the widgets it styles, not on the window (see the next test).
  EXPECT_TRUE(f.Window.styleSheet().isEmpty());
}

// Tool bars, tab bars, status bars and tab widgets inside the form's window (its docks' windows
// and the dialogs it owns) take the window's rule of their class before their own sheet, also
// when their own sheet is set after the first polish; a tool bar without a sheet of its own
// and a status bar take the tool bar look as their style instead (one that was given a look of
// another kind keeps it), which draws a light line on top and a dark one at the bottom; a tab bar
// under a sheet that styles the tabs keeps that sheet's tabs; other widgets and widgets of other
// windows take nothing.
TEST(MainForm, ClassRulesGoOnTheWidgetsInsideTheWindow) {
  T::Main(); // the application
  FRESH_FORM f;
  // The dialog is a window of its own but is owned by the form's window. A tool bar inside it
  // checks that the rules follow ownership and do not stop at the border of the top-level window.
  QDialog* pDialog = new QDialog(&f.Window);
  // Has no parent, so it belongs to no form window. The tool bar placed in it is the
  // counterexample that must keep the application's style and an empty sheet.
  QWidget Other;
  // The sheet is set on the tab widget, while its tab bar has none of its own. The row for that
  // tab bar expects its sheet to stay empty, since a rule added there would override the tabs
  // styled by the parent.
  QTabWidget* pStyledTabs = new QTabWidget(&f.Window);
  pStyledTabs->setStyleSheet("QTabBar::tab {padding-left:1px}");
  // The rule text is fetched from the code under test and not repeated here, so a change of
  // colours does not break the table. The check of its start makes sure that a real tool bar rule
  // came back, since an empty one would make the expected texts meaningless.
  const QString Bar = CMainFormStyle::GetRule(f.Ui.toolBarFile);
  ASSERT_TRUE(Bar.startsWith("QToolBar "));
  QStyle* pAppStyle = QApplication::style();
  QToolBar* PlainBar = new QToolBar(&f.Window);
  // The look is given before the bar is polished for the first time. The later polish must find it
  // already there and leave it alone.
  SetToolBarLook(PlainBar, TOOLBAR_LOOK_PLAIN);
  // Style selects the check at the end of the loop. For -1 no branch applies: a widget with a
  // style sheet in effect gets a style wrapper from Qt, so comparing its pointer with the
  // application's style or with the shared look would prove nothing.
  const struct {
    const char* sWhat;
    QWidget* pWidget;
    const char* sOwn; // its own sheet, set before and again after the first polish
    QString Expected; // the sheet it has after each
    int Style; // its style: 1 the tool bar look, 2 another look, 0 the application's, -1 a sheet's
  } aCase[] = {
      {"a form tool bar", f.Ui.toolBarFile, "", "", 1},
      {"a tool bar with its own sheet", new QToolBar(&f.Window), "QToolBar{border: 0px}",
       Bar + "\nQToolBar{border: 0px}", -1},
      {"a tool bar of a dialog", new QToolBar(pDialog), "", "", 1},
      {"a status bar", new QStatusBar(&f.Window), "", "", 1},
      {"a tool bar given another look", PlainBar, "", "", 2},
      {"a tab bar", new QTabBar(&f.Window), "", CMainFormStyle::GetRule(pStyledTabs->tabBar()), -1},
      {"a tab widget", new QTabWidget(&f.Window), "QTabBar::tab {padding-left:1px}",
       QString(CMainFormStyle::GetRule(pStyledTabs)) + "\nQTabBar::tab {padding-left:1px}", -1},
      {"a tab bar under styled tabs", pStyledTabs->tabBar(), "", "", -1},
      {"a label", new QLabel(&f.Window), "", "", 0},
      {"a tool bar of another window", new QToolBar(&Other), "", "", 0},
  };
  // Filled by the first row with Style 1 and then compared with the later ones, which proves that
  // a single style object is shared. The row with Style 2 compares against it too, so at least one
  // Style 1 row has to stand before that row in the table.
  QStyle* pLook = nullptr;
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    Case.pWidget->setStyleSheet(Case.sOwn);
    // These widgets are never shown, and polishing normally happens on the first show. The
    // explicit call triggers the moment at which the class rule is applied.
    Case.pWidget->ensurePolished();
    EXPECT_EQ(Case.pWidget->styleSheet(), Case.Expected);
    // Setting the sheet again on a polished widget replaces the whole text, rule included. The
    // expected text is the same as before, so the rule must come back in front exactly once: the
    // tool bar rule, a line break, then "QToolBar{border: 0px}".
    Case.pWidget->setStyleSheet(Case.sOwn);
    EXPECT_EQ(Case.pWidget->styleSheet(), Case.Expected);
    if (Case.Style == 1) {
      EXPECT_NE(Case.pWidget->style(), pAppStyle);
      if (pLook == nullptr) pLook = Case.pWidget->style();
      EXPECT_EQ(Case.pWidget->style(), pLook) << "one look for all";
    } else if (Case.Style == 2) {
      EXPECT_NE(Case.pWidget->style(), pAppStyle);
      EXPECT_NE(Case.pWidget->style(), pLook);
    } else if (Case.Style == 0) {
      EXPECT_EQ(Case.pWidget->style(), pAppStyle);
    }
  }
  QToolBar* pBar = f.Ui.toolBarFile;
  pBar->addAction("Go");
  pBar->resize(80, 30);
  // Grabbing renders the bar into a picture without showing the window. At a scale of 1 the
  // picture is 80 by 30 pixels, so x is 77 and the rows read are 0, 15 and 29: the light line, the
  // plain background and the dark line.
  const QImage Shot = pBar->grab().toImage();
  const QPalette Palette = pBar->palette();
  const int x = Shot.width() - 3; // right of the button
  EXPECT_EQ(Shot.pixel(x, 0), Palette.color(QPalette::Light).rgb());
  EXPECT_EQ(Shot.pixel(x, Shot.height() / 2), Palette.color(QPalette::Window).rgb());
  EXPECT_EQ(Shot.pixel(x, Shot.height() - 1), Palette.color(QPalette::Dark).rgb());
  // The buttons on it keep the application's style.
  for (QToolButton* pButton : pBar->findChildren<QToolButton*>())
    EXPECT_EQ(pButton->style(), pAppStyle) << pButton->objectName().toStdString();
}

// Walks over the actions of the real window and not over _Keys, so an action that has a key but no
// row in the map is noticed too. Each action falls into one of four groups: unlinked, sampling
// window, linked without a key, or linked with a key.
TEST(MainForm, LinkedActionsCarryTheirKeysAndTips) {
  T::Main();
  int Keys = 0;
  for (QAction* pAction : T::Ui().GetActions()) {
    const QString Name = pAction->objectName();
    SCOPED_TRACE(Name.toStdString());
    const auto It = _Keys.find(Name);
    // The portable form does not depend on the platform or the language. It is used as text only
    // for the tool tip; the keys themselves are compared as sequences.
    const QString Key = pAction->shortcut().toString(QKeySequence::PortableText);
    const int Id = ACTION_GetId(pAction);
    if (_Unlinked.contains(Name)) {
      EXPECT_LT(Id, 0);
      EXPECT_TRUE(Key.isEmpty());
      EXPECT_TRUE(pAction->statusTip().isEmpty());
      continue;
    }
    // Asserted because the id is used to fetch the command's record in the next step, and a
    // negative one names no command.
    ASSERT_GE(Id, 0);
    const GUI_ACTION Rec = ACTION_Get(Id);
    // The sampling windows' show actions take their texts from the window table.
    if (Name == "actionWindowShowDataGraph" || Name == "actionWindowShowPowerGraph") {
      // It is dereferenced here before the test for the end of the map, so both sampling window
      // actions must keep their rows in _Keys.
      Keys++;
      EXPECT_EQ(pAction->shortcut(), QKeySequence(It->second, QKeySequence::PortableText));
      continue;
    }
    EXPECT_EQ(pAction->statusTip(), Rec.sDescription);
    if (It == _Keys.end()) {
      EXPECT_TRUE(Key.isEmpty()) << Key.toStdString();
      EXPECT_EQ(pAction->toolTip(), Rec.sShortText);
      continue;
    }
    Keys++;
    // Comparing parsed sequences makes the order of the modifiers irrelevant: "Shift+Alt+C" in the
    // map equals a key that Qt writes as "Alt+Shift+C". The tool tip below uses Qt's own spelling,
    // not the one in the map.
    EXPECT_EQ(pAction->shortcut(), QKeySequence(It->second, QKeySequence::PortableText));
    EXPECT_EQ(pAction->toolTip(), Rec.sShortText + " (" + Key + ")");
  }
  // The map has 70 rows. Since the loop looks up actions in the map and not the other way round, a
  // row whose name matches no action would pass unnoticed without this total.
  EXPECT_EQ(Keys, 70);
  EXPECT_EQ(_Act("actionFileOpen")->toolTip(), "Opens a document (Ctrl+O)");
  // The menus' own actions.
  EXPECT_EQ(T::Ui().menuReset->menuAction()->shortcut(), QKeySequence("F4"));
  // F5 is also the key of actionDebugContinue. Qt triggers neither action when two enabled ones in
  // the same scope share a key, so the state pass must keep at most one of them enabled; the state
  // and key tests check this.
  EXPECT_EQ(T::Ui().menuConnect->menuAction()->shortcut(), QKeySequence("F5"));
}

// The nine actions without an entry run no command by design: none is reported as unknown, so
// a start logs no warning, while a name that matches nothing still is.
TEST(MainForm, ActionsWithoutAnEntryAreNotReported) {
  T::Main();
  // A Qt message handler is a plain function pointer, so the lambda cannot capture anything and
  // writes to a static list. Being static, the list survives the test, and it is cleared first so
  // that a repeated run in the same process starts empty.
  static QStringList s_Lines;
  s_Lines.clear();
  // While this handler is installed, Qt's messages go into the list and not to the usual output.
  // The old one is put back before the checks, so later messages appear normally again.
  const QtMessageHandler Old = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& Text) { s_Lines << Text; });
  QWidget Holder;
  (new QAction(&Holder))->setObjectName("actionStaleFormEntry");
  // The linker must see the holder's action before the report is asked for. The holder supplies a
  // name that matches no command, which proves that the report works at all; without it, a report
  // that stayed silent would also pass the checks below.
  ACTION_LinkWidgetActions(&Holder);
  ACTION_ReportUnlinkedActions();
  qInstallMessageHandler(Old);
  EXPECT_EQ(s_Lines.filter(QRegularExpression(": actionStaleFormEntry$")).size(), 1)
      << s_Lines.join('\n').toStdString();
  for (QAction* pAction : T::Ui().GetActions()) {
    // The colon in front and the end anchor make the pattern match a whole name. A line about
    // actionFileSaveAs, for example, does not count as one about actionFileSave.
    EXPECT_TRUE(s_Lines.filter(QRegularExpression(": " + pAction->objectName() + "$")).isEmpty())
        << pAction->objectName().toStdString();
  }
  for (const QString& Name : _Unlinked)
    EXPECT_EQ(ACTION_GetId(T::Ui().Action(Name)), -1) << Name.toStdString();
}

// Compares the tree twice: first the untouched form with the text above, then the real window with
// a copy of that text edited to show what linking and updating change. A change to a menu
// therefore normally goes into _sMenuTree, and the edits stay as they are.
TEST(MainForm, MenuBarWalkEqualsTheMenuTree) {
  T::Main();
  FRESH_FORM f;
  QStringList Lines;
  _Walk(f.Ui.menubar->actions(), 0, Lines);
  const QString Expected = QString::fromUtf8(_sMenuTree);
  EXPECT_EQ(Lines.join('\n') + '\n', Expected);
  // These three menus have their own line in the tree but nothing below it, because the form
  // leaves them empty for entries that come at run time.
  EXPECT_TRUE(f.Ui.menuWindow->actions().isEmpty());
  EXPECT_TRUE(f.Ui.menuFileRecentProjects->actions().isEmpty());
  EXPECT_TRUE(f.Ui.menuFileRecentPrograms->actions().isEmpty());
  EXPECT_FALSE(f.Ui.menuReset->isEnabled());
  EXPECT_FALSE(f.Ui.menuReset->icon().isNull());
  EXPECT_FALSE(f.Ui.menuConnect->icon().isNull());
  EXPECT_EQ(f.Ui.menubar->geometry(), QRect(0, 0, 1193, 22));
  // The real main window reads back the same tree, its captions rewritten by the action
  // updating (no document, not full screen).
  Lines.clear();
  _Walk(T::M().menuBar()->actions(), 0, Lines);
  QString Real = Expected;
  Real.replace("  &Save As\n", "  Save &As...\n");
  Real.replace("  &Save Copy As\n", "  Save Copy Of& As...\n");
  Real.replace("Enter F&ull Screen", "Enter Full Screen");
  // The place of the ampersand keeps this replacement and the next one to the View menu. The
  // Export entries "&Data Graphs..." and "&Power Graphs..." do not contain these strings and stay
  // unchanged.
  Real.replace("Data Gra&ph", "Data Sam&pling");
  Real.replace("Power Gr&aph", "Power S&ampling");
  // The View menu's first four separators carry titles (widget actions without text), and the
  // multi-instance entries have sub-menus (no instance open).
  int Pos = Real.indexOf("\n&View\n");
  // Each round turns the next separator line into a line with two blanks only, which is how _Walk
  // writes an entry without text. A replaced line no longer matches, so the search moves on by
  // itself. The fifth separator, above Toolbars, keeps its dash.
  for (int i = 0; i < 4 && Pos >= 0; i++) {
    Pos = Real.indexOf("\n  -\n", Pos);
    // The five characters replaced are a line break, two blanks, the dash and a line break.
    // Because exactly two blanks are required, separators of deeper levels are not touched.
    if (Pos >= 0) Real.replace(Pos, 5, "\n  \n");
  }
  for (const char* sEntry : {"&Memory", "&Registers", "&Watched Data", "SmartView"}) {
    // The line breaks on both sides make the search match a complete entry of the first level. The
    // position behind it is then the start of the next line, where the sub-menu's two lines go in
    // with four blanks: for "&Memory" these are "New Memory Window" and a separator.
    const QString Entry = QString("\n  ") + sEntry + "\n";
    Pos = Real.indexOf(Entry, Real.indexOf("\n&View\n"));
    ASSERT_GE(Pos, 0) << sEntry;
    const QString New = QString(sEntry).remove('&') == "Registers"
                            ? "New Registers Window"
                            : "New " + QString(sEntry).remove('&') + " Window";
    Real.insert(Pos + Entry.size(), "    " + New + "\n    -\n");
  }
  EXPECT_EQ(Lines.join('\n') + '\n', Real);
}

// Bars and docks are read from a fresh form where the form alone decides, and from the real window
// where code adds something, such as the two split panels in the Debug bar. Both windows must keep
// tool bars at the top and docks away from it.
TEST(MainForm, ToolBarsPanelsAndDocks) {
  CMainWindow* pMain = T::Main();
  FRESH_FORM f;
  const QList<QToolBar*> aBars = {f.Ui.toolBarFile, f.Ui.toolBarView, f.Ui.toolBarDebug,
                                  f.Ui.toolBarBreakpoints};
  const QStringList Titles = {"File", "View", "Debug", "Breakpoints"};
  for (int i = 0; i < aBars.size(); i++) {
    EXPECT_EQ(aBars[i]->windowTitle(), Titles[i]);
    EXPECT_EQ(aBars[i]->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(aBars[i]->iconSize(), QSize(16, 16));
    EXPECT_EQ(f.Window.toolBarArea(aBars[i]), Qt::TopToolBarArea);
  }
  EXPECT_EQ(f.Ui.toolBarBreakpoints->toolTip(), "Clears All Breakpoints");
  EXPECT_EQ(_BarEntries(f.Ui.toolBarFile),
            QStringList({"actionFileNewProject", "actionFileOpen", "actionFileSaveAll"}));
  EXPECT_EQ(_BarEntries(f.Ui.toolBarView).join(' '),
            "actionWindowShowBreakpoints actionWindowShowCallStack actionWindowShowDisassembly "
            "actionWindowShowGlobalData actionWindowShowLocalData actionWindowShowMemory "
            "actionWindowShowRegisters actionWindowShowTerminal actionWindowShowWatchedData - "
            "actionWindowShowCodeProfile actionWindowShowDataGraph actionWindowShowInstTrace "
            "actionWindowShowPowerGraph actionWindowShowTimeline actionWindowShowOS "
            "actionWindowShowSmartView - actionWindowShowCallGraph actionWindowShowFindResults "
            "actionWindowShowFunctions actionWindowShowMemoryUsage actionWindowShowSrcFiles - "
            "actionWindowShowConsole actionWindowShowYelkinCtrlPanel");
  EXPECT_TRUE(f.Ui.toolBarBreakpoints->actions().isEmpty());
  // The real Debug tool bar with the panels in their places.
  EXPECT_EQ(_BarEntries(T::Ui().toolBarDebug),
            QStringList({"ConnectPanel", "actionDebugStop", "actionDebugContinue",
                         "actionDebugHalt", "ResetPanel", "actionDebugStepOver",
                         "actionDebugStepInto", "actionDebugStepOut"}));
  for (const Ui_SplitPanel* pPanel : {&T::ResetPanel(), &T::ConnectPanel()}) {
    // The panel's structure holds the two buttons and the layout, so the widget around them is
    // reached as the parent of a button.
    QWidget* pWidget = pPanel->pButton->parentWidget();
    EXPECT_EQ(pWidget->maximumWidth(), 98);
    EXPECT_LE(pWidget->maximumHeight(), 22);
    EXPECT_EQ(pWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    // Without a focus policy, a click on the panel leaves the keyboard focus in the window the
    // user was working in. The same holds for the arrow button.
    EXPECT_EQ(pPanel->pButton->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(pPanel->pButtonMenu->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(pPanel->pButton->maximumSize(), QSize(20, 22));
    EXPECT_EQ(pPanel->pButtonMenu->maximumSize(), QSize(18, 22));
    EXPECT_EQ(pPanel->pButtonMenu->popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(pPanel->pButton->autoRaise());
    EXPECT_TRUE(pPanel->pButton->text().isEmpty());
    EXPECT_EQ(pPanel->pButtonMenu->iconSize(), QSize(13, 13));
    // Without spacing the two buttons touch and look like one split button: the command on the
    // left, at most 20 wide, and the arrow that opens the menu on the right, at most 18 wide.
    EXPECT_EQ(pPanel->horizontalLayout->spacing(), 0);
    EXPECT_EQ(pPanel->horizontalLayout->itemAt(0)->widget(), pPanel->pButton);
    EXPECT_EQ(pPanel->horizontalLayout->itemAt(1)->widget(), pPanel->pButtonMenu);
  }
  EXPECT_EQ(T::ResetPanel().pButton->objectName(), "buttonReset");
  // The arrow opens the same menu object that hangs in the menu bar, not a copy. Entries and their
  // states are therefore the same in both places.
  EXPECT_EQ(T::ResetPanel().pButtonMenu->menu(), T::Ui().menuReset);
  EXPECT_EQ(T::ConnectPanel().pButtonMenu->menu(), T::Ui().menuConnect);
  EXPECT_EQ(T::ResetPanel().pButton->parentWidget()->windowTitle(), "Reset Panel");
  EXPECT_EQ(T::ConnectPanel().pButton->parentWidget()->windowTitle(), "Connect Panel");
  EXPECT_EQ(T::ResetPanel().horizontalLayout->contentsMargins(), QMargins(2, 0, 2, 0));
  EXPECT_EQ(T::ConnectPanel().horizontalLayout->contentsMargins(), QMargins(2, 0, 0, 0));
  // The 19 docks of the form: titles and areas, never the top.
  ASSERT_EQ(f.Ui.GetDocks().size(), 19);
  // The dock list, the list of contents and the table must have the same order, since one index is
  // used for all three. The asserted size of 19 keeps the index within the lists.
  for (int i = 0; i < 19; i++) {
    QDockWidget* pDock = f.Ui.GetDocks()[i];
    const MAINFORM_DOCK& Row = MAINFORM_aDocks[i];
    EXPECT_EQ(pDock->objectName(), Row.sName);
    EXPECT_EQ(pDock->windowTitle(), Row.sTitle);
    EXPECT_EQ(f.Ui.GetDockContents()[i]->objectName(), Row.sWidget);
    EXPECT_EQ(pDock->widget(), f.Ui.GetDockContents()[i]);
    EXPECT_FALSE(pDock->isAreaAllowed(Qt::TopDockWidgetArea));
    // Left and right are translated by name, and any other value in the table counts as bottom. A
    // new area in the table would need its own case here.
    const Qt::DockWidgetArea Area = Row.Area == MAINFORM_LEFT    ? Qt::LeftDockWidgetArea
                                    : Row.Area == MAINFORM_RIGHT ? Qt::RightDockWidgetArea
                                                                 : Qt::BottomDockWidgetArea;
    EXPECT_EQ(f.Window.dockWidgetArea(pDock), Area) << Row.sName;
  }
  // Only direct children are looked at, since tool bars inside docks or dialogs are not placed by
  // the main window. The search for docks below goes through all levels.
  for (QToolBar* pBar : pMain->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
    EXPECT_EQ(pBar->allowedAreas(), Qt::TopToolBarArea) << pBar->objectName().toStdString();
  for (QDockWidget* pDock : pMain->findChildren<QDockWidget*>())
    EXPECT_FALSE(pDock->isAreaAllowed(Qt::TopDockWidgetArea)) << pDock->objectName().toStdString();
}

//
// Action states
//

namespace {

// The simulated board and the ARM core plug-in, driven through the device layer.
class Session {
public:
  static CDevice* Device() { return CDevice::GetInstance(); }
  // The simulated board, unthrottled, chosen as the device.
  static bool Prepare() {
    // Every step of the session starts from a known board: the interface is closed first, so
    // nothing an earlier test left open remains, then the simulation speed is set and the device
    // name is written into the configuration field. Connect calls this itself; the key test calls
    // it alone, because there F5 does the connecting.
    char acErr[256];
    YELKINARM_Close();
    if (YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) != 0) return false;
    // Copies straight into the device's own configuration buffer without a length check. The name
    // takes 12 bytes with its end mark, and a longer one would have to fit that field.
    strcpy((char*)Device()->GetConfigParamPtr(DCP_DEVICE_NAME), "SIM-M3-256K");
    return true;
  }
  // Scheduling only queues the job, so two waits follow: one for the job to end, and one for the
  // connected state to show. The second processes events while it polls, so work queued for this
  // thread can run meanwhile. False means refused or not connected within the time limits.
  static bool Connect() {
    if (!Prepare()) return false;
    DEVICE_JOB Job = {};
    Job.JobType = JT_CONNECT;
    // The cast goes through the signed type first, so that a negative enumeration value would be
    // extended with its sign to 64 bits.
    Job.Para0 = (U64)(I64)CDevice::CONNECT_SIMPLE;
    if (Device()->ScheduleJob(&Job, CDevice::PRIO_DEFAULT) != 0) return false;
    Device()->WaitForJobCompletionOrTO(JT_CONNECT, true, 20000);
    return QTest::qWaitFor([] { return Device()->IsConnected(); }, 20000);
  }
  // Judges by the device's state alone and not by the result of scheduling. If the device is
  // already disconnected, the wait ends with true at once.
  static bool Disconnect() {
    DEVICE_JOB Job = {};
    Job.JobType = JT_DISCONNECT;
    Device()->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
    return QTest::qWaitFor([] { return !Device()->IsConnected(); }, 20000);
  }
  static bool LoadPlugin() {
    APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
    // Must be switched off before the plug-in is selected, because nobody is there to answer a
    // question and the test would hang in the dialog.
    DEVSESSION_SetAskUserForPlugin(false);
    U64 CoreId = 0;
    if (Device()->GetDeviceInfo("SIM-M3-256K", &CoreId) != 0) return false;
    // Selecting may return something other than "loaded" although a plug-in is ready, so an
    // initialised plug-in counts as success too. This lets a test call the method without knowing
    // what earlier ones left behind.
    return Core::SelectPlugin((I32)CoreId) == Core::SELECT_LOADED || Core::IsPluginInitialized();
  }
  // A branch to itself in RAM, run and halted through the device.
  static bool Run() {
    // The loop is placed first so that the target has something endless to execute. It then stays
    // running until a test halts it, and checks of the running state do not race against a program
    // that ends.
    if (!PlaceLoop()) return false;
    if (Device()->ContinueAsync(GO_USER) != 0) return false;
    return QTest::qWaitFor([] { return Device()->IsRunning() && !Device()->IsHalted(); }, 20000);
  }
  // The PC on a branch to itself in RAM.
  static bool PlaceLoop() {
    const U32 Addr = 0x20001000;
    if (YELKINARM_WriteU16(Addr, TEST_ThumbBranchToSelf()) != 0) return false;
    // Register 15 is the program counter on ARM. It must point to the branch just written at
    // 0x20001000, so that the next continue executes that instruction and nothing else.
    TEST_SetReg(15, Addr);
    DEVICE_JOB Set = {};
    Set.JobType = JT_SET_EXEC_STATE;
    Set.Para1 = 1;
    Set.Para3 = 1;
    // The wait keeps the caller from continuing the target before the job has ended, or before 20
    // seconds have passed. The write of the instruction is the one step whose failure is reported
    // as false.
    Device()->ScheduleJob(&Set, CDevice::PRIO_DEFAULT);
    Device()->WaitForJobCompletionOrTO(JT_SET_EXEC_STATE, true, 20000);
    return true;
  }
  static bool Halt() {
    if (Device()->HaltAsync() != 0) return false;
    return QTest::qWaitFor([] { return Device()->IsHalted(); }, 20000);
  }
};

// The state of one action: mark, enabled, visible.
struct STATE {
  // Mark is the command's own flag and decides whether ACTION_Execute runs it; Enabled and Visible
  // are what Qt shows. They can differ on purpose: {true, false, true} is greyed in the menu but
  // still runs as a command.
  bool Mark, Enabled, Visible;
  bool operator==(const STATE& o) const {
    return Mark == o.Mark && Enabled == o.Enabled && Visible == o.Visible;
  }
};
// Stands in the same unnamed namespace as STATE, so GoogleTest finds it by argument-dependent
// lookup and prints the three values in words when a comparison fails.
std::ostream& operator<<(std::ostream& Out, const STATE& s) {
  return Out << "mark " << s.Mark << " enabled " << s.Enabled << " visible " << s.Visible;
}

STATE _StateOf(const char* sName) {
  const int Id = ACTSTATE_FindId(sName);
  QAction* pAction = ACTION_GetQAction(Id);
  // A command without an action reads as off, greyed and hidden, so the caller gets a value to
  // compare and no null pointer is used.
  if (pAction == nullptr) return {false, false, false};
  return {ACTION_IsEnabled(Id), pAction->isEnabled(), pAction->isVisible()};
}

} // namespace

TEST(MainWindowActions, EveryNameOfTheTablesIsACommandAndTheTablesShareNone) {
  T::Main();
  // One set serves both tables, so a command named twice in one table is caught as well as one
  // named in both. Ids are compared and not names, because a command can be reached by its command
  // name and by its action name.
  QSet<int> Seen;
  for (int i = 0; i < ACTSTATE_NUM_CONDITIONAL; i++) {
    const int Id = ACTSTATE_FindId(ACTSTATE_aConditional[i].sCommand);
    EXPECT_GE(Id, 0) << ACTSTATE_aConditional[i].sCommand;
    EXPECT_FALSE(Seen.contains(Id)) << ACTSTATE_aConditional[i].sCommand;
    Seen.insert(Id);
  }
  for (int i = 0; i < ACTSTATE_NUM_UNCONDITIONAL; i++) {
    const int Id = ACTSTATE_FindId(ACTSTATE_asUnconditional[i]);
    EXPECT_GE(Id, 0) << ACTSTATE_asUnconditional[i];
    EXPECT_FALSE(Seen.contains(Id)) << ACTSTATE_asUnconditional[i];
    Seen.insert(Id);
  }
  // The connect and reset controls are the Start and Reset menus' actions.
  for (const char* sName : ACTSTATE_asConnectActions)
    EXPECT_NE(ACTION_GetQAction(ACTSTATE_FindId(sName)), nullptr) << sName;
  for (const char* sName : ACTSTATE_asResetActions)
    EXPECT_NE(ACTION_GetQAction(ACTSTATE_FindId(sName)), nullptr) << sName;
  EXPECT_EQ(ACTION_GetQAction(ACTSTATE_FindId("actionDebugStart")),
            T::Ui().menuConnect->menuAction());
}

// The session's states, each with the conditional Debug, Project and connect/reset states.
TEST(MainWindowActions, StatesFollowTheDeviceProjectAndDocuments) {
  // The rows form one session and depend on their order: each step starts from the state the
  // previous one left, from no plug-in through connected, running and halted to disconnected. A
  // new row has to fit into this sequence.
  CMainWindow* pMain = T::Main();
  struct ROW {
    const char* sStep;
    std::function<bool()> Do; // brings the state about
    // Expected per action: mark, enabled, visible.
    std::map<std::string, STATE> Expect;
    bool ConnectShown, ConnectEnabled, ResetEnabled;
  };
  const STATE Off{false, false, true}, OnGrey{true, false, true}, On{true, true, true},
      OnHidden{true, false, false}, OffHidden{false, false, false};
  std::vector<ROW> aRow = {
      {"no plug-in, not connected",
       [] {
         // An earlier test may have left a plug-in loaded, so the first row removes it to reach
         // its starting state.
         Core::DeinitPlugin();
         return true;
       },
       {{"Debug.Stop", OffHidden},
        {"Debug.Continue", OffHidden},
        {"Debug.Halt", Off},
        {"Debug.StepOver", Off},
        {"Debug.Connect", Off},
        {"actionDebugDownloadReset", Off},
        {"Project.SetDevice", On},
        {"Debug.SaveSnapshot", Off}},
       true,
       false,
       false},
      {"plug-in loaded, not connected",
       [] { return Session::LoadPlugin(); },
       {{"Debug.Stop", OnHidden},
        {"Debug.Continue", OnHidden},
        {"Debug.Halt", OnGrey},
        {"Debug.StepOver", OnGrey},
        {"Debug.Connect", On},
        {"actionDebugDownloadReset", On},
        {"actionDebugStart", On},
        {"Project.SetDevice", On},
        {"Debug.SaveSnapshot", Off}},
       true,
       true,
       false},
      {"connected and halted",
       [] { return Session::Connect() && Session::Halt(); },
       {{"Debug.Stop", On},
        {"Debug.Continue", On},
        {"Debug.Halt", OnHidden},
        {"Debug.StepOver", On},
        {"Debug.StepInto", On},
        {"actionDebugStart", {false, false, false}},
        {"Project.SetDevice", Off},
        {"Project.SetCorePlugin", Off},
        {"Debug.SaveSnapshot", On},
        {"actionDebugReset", On},
        {"actionDebugResetHalt", On}},
       false,
       false,
       true},
      {"connected and running",
       [] { return Session::Run(); },
       {{"Debug.Stop", On},
        {"Debug.Continue", OnHidden},
        {"Debug.Halt", On},
        {"Debug.StepOver", OnGrey},
        {"actionDebugStart", {false, false, false}},
        {"Project.SetDevice", Off}},
       false,
       false,
       true},
      {"halted again",
       [] { return Session::Halt(); },
       {{"Debug.Continue", On}, {"Debug.Halt", OnHidden}, {"Debug.StepOut", On}},
       false,
       false,
       true},
      {"disconnected",
       [] { return Session::Disconnect(); },
       {{"Debug.Stop", OnHidden},
        {"actionDebugStart", On},
        {"Project.SetDevice", On},
        {"actionDebugReset", Off}},
       true,
       true,
       false},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sStep);
    // Asserted, because a step that fails leaves the wrong state for every row after it, and their
    // failures would only hide the cause.
    ASSERT_TRUE(Row.Do());
    pMain->UpdateActions();
    for (const auto& [sName, Expected] : Row.Expect)
      EXPECT_EQ(_StateOf(sName.c_str()), Expected) << sName;
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false when
    // the main window is not shown, which would make the check depend on other tests.
    EXPECT_EQ(!T::ConnectPanel().pButton->isHidden(), Row.ConnectShown);
    EXPECT_EQ(!T::ConnectPanel().pButtonMenu->isHidden(), Row.ConnectShown);
    EXPECT_EQ(T::Ui().menuConnect->menuAction()->isVisible(), Row.ConnectShown);
    EXPECT_EQ(T::ConnectPanel().pButton->isEnabled(), Row.ConnectEnabled);
    EXPECT_FALSE(T::ConnectPanel().pButton->isDown());
    EXPECT_EQ(T::ResetPanel().pButton->isEnabled(), Row.ResetEnabled);
    EXPECT_EQ(T::ResetPanel().pButtonMenu->isEnabled(), Row.ResetEnabled);
    EXPECT_EQ(T::Ui().menuReset->isEnabled(), Row.ResetEnabled);
    // F5 never belongs to two enabled actions.
    EXPECT_FALSE(_StateOf("actionDebugStart").Enabled && _StateOf("Debug.Continue").Enabled);
  }
  // Unloads the plug-in again, so that following tests start without one.
  Core::DeinitPlugin();
}

namespace {

// A project file written from the project script's own template.
QString _WriteProjectFile(const QTemporaryDir& Dir, const QString& Name) {
  const QString Path = Dir.filePath(Name);
  QFile File(Path);
  // An empty path tells the caller that the file could not be written. On success the file object
  // closes the file when the function returns, so its content is complete on disk before the
  // caller opens the path.
  if (!File.open(QIODevice::WriteOnly)) return QString();
  File.write(PROJSCRIPT_BuildProjectFileText(nullptr, QStringList(), QString()).toUtf8());
  return Path;
}

QString _WriteSource(const QTemporaryDir& Dir, const QString& Name) {
  const QString Path = Dir.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return QString();
  File.write("int main(void)\n{\n  return 0;\n}\n");
  return Path;
}

} // namespace

// The project and document terms: Save, Save As, Save All, Save Project As, Edit Project File.
TEST(MainWindowActions, SaveCommandsFollowTheProjectAndTheDocuments) {
  // Like the session test, the rows build on each other. Opening the document while the project is
  // modified gives Save All for the project's sake; opening the project again clears the
  // modification, and since the document is still open, Save As stays on while Save All goes off.
  CMainWindow* pMain = T::Main();
  QTemporaryDir Dir;
  const QString Project = _WriteProjectFile(Dir, "demo.ydebug");
  const QString Source = _WriteSource(Dir, "main.c");
  ASSERT_FALSE(Project.isEmpty());
  struct ROW {
    const char* sStep;
    std::function<void()> Do;
    bool Save, SaveAs, SaveAll, SaveProjectAs, EditProject;
  };
  const std::vector<ROW> aRow = {
      {"project closed", [] { CProject::GetInstance()->Close(); }, false, false, false, true,
       false},
      {"project opened", [&] { CProject::GetInstance()->Open(Project); }, false, false, false, true,
       true},
      // A text loaded into the project keeps the script's file.
      {"project modified",
       [] {
         // Loading a text marks the project as modified without any document being open. This is
         // the case where Save All is on although Save and Save As are off.
         CProject::GetInstance()->CreateFromText(nullptr, {"Project.AddRootPath (\"/tmp\");"});
       },
       false, false, true, true, true},
      {"document open", [&] { T::Source()->Open(Source); }, false, true, true, true, true},
      {"project saved", [&] { CProject::GetInstance()->Open(Project); }, false, true, false, true,
       true},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sStep);
    Row.Do();
    pMain->UpdateActions();
    EXPECT_EQ(_StateOf("File.Save").Enabled, Row.Save);
    EXPECT_EQ(_StateOf("File.Save").Mark, Row.Save);
    EXPECT_EQ(_StateOf("File.SaveAs").Enabled, Row.SaveAs);
    EXPECT_EQ(_StateOf("File.SaveCopyAs").Enabled, Row.SaveAs);
    EXPECT_EQ(_StateOf("File.SaveAll").Enabled, Row.SaveAll);
    EXPECT_EQ(_StateOf("File.SaveProjectAs").Enabled, Row.SaveProjectAs);
    EXPECT_EQ(_StateOf("File.OpenProjectInEditor").Enabled, Row.EditProject);
    // The recent-file command is hidden from the menus, but its mark stays on, so it can still be
    // run by name.
    EXPECT_FALSE(_StateOf("File.OpenRecent").Visible);
    EXPECT_TRUE(_StateOf("File.OpenRecent").Mark);
  }
  EXPECT_EQ(_Act("actionFileSave")->text(), "&Save main.c");
  EXPECT_EQ(_Act("actionFileSaveAs")->text(), "Save main.c &As...");
  EXPECT_EQ(_Act("actionFileSaveCopyAs")->text(), "Save Copy Of& main.c As...");
  // The recent-file menus are enabled while they have entries.
  EXPECT_FALSE(T::Ui().menuFileRecentProjects->isEnabled());
  // Only the list of projects gets an entry, so the menu of recent programs must stay disabled.
  // The list is emptied again below because it belongs to the shared window.
  T::RecentProjects() << Project;
  pMain->UpdateActions();
  EXPECT_TRUE(T::Ui().menuFileRecentProjects->isEnabled());
  EXPECT_FALSE(T::Ui().menuFileRecentPrograms->isEnabled());
  T::RecentProjects().clear();
  CProject::GetInstance()->Close();
}

// The document terms the editor cannot produce yet (it does not edit): the snapshot drives the
// pass directly.
TEST(MainWindowActions, SaveCommandsFollowTheDocumentTerms) {
  T::Main();
  struct ROW {
    bool HasDocs, ActiveModified, Unsaved, ProjectOpen, ProjectModified;
    bool Save, SaveAs, SaveAll;
  };
  // The rows follow three rules. Save needs a document and a modified active one. Save As and Save
  // Copy As need only a document. Save All needs either a document together with unsaved ones, or
  // an open project that is modified; a modified flag without an open project, as in the last row,
  // gives nothing.
  const ROW aRow[] = {
      {false, false, false, false, false, false, false, false},
      {true, false, false, false, false, false, true, false},
      {true, true, true, false, false, true, true, true},
      {true, false, true, false, false, false, true, true},
      {false, false, true, false, false, false, false, false},
      {false, false, false, true, true, false, false, true},
      {false, false, false, false, true, false, false, false},
  };
  for (const ROW& r : aRow) {
    SCOPED_TRACE(::testing::Message() << r.HasDocs << r.ActiveModified << r.Unsaved << r.ProjectOpen
                                      << r.ProjectModified);
    CMainWindow::ACTION_SNAPSHOT Snap;
    Snap.HasDocs = r.HasDocs;
    Snap.ActiveDocModified = r.ActiveModified;
    Snap.UnsavedDocs = r.Unsaved;
    Snap.ProjectOpen = r.ProjectOpen;
    Snap.ProjectModified = r.ProjectModified;
    T::Apply(Snap);
    EXPECT_EQ(_StateOf("File.Save"), (STATE{r.Save, r.Save, true}));
    EXPECT_EQ(_StateOf("File.SaveAs"), (STATE{r.SaveAs, r.SaveAs, true}));
    EXPECT_EQ(_StateOf("File.SaveCopyAs"), (STATE{r.SaveAs, r.SaveAs, true}));
    EXPECT_EQ(_StateOf("File.SaveAll"), (STATE{r.SaveAll, r.SaveAll, true}));
  }
  // The last hand-made snapshot is still applied to the window. This pass replaces it with states
  // taken from the real device, project and editor.
  T::M().UpdateActions();
}

// The value commands are shown for one argument that gives an address; an argument count
// other than one hides them and leaves the command's result alone.
TEST(MainWindowActions, ValueCommandsNeedOneAddressArgument) {
  CMainWindow* pMain = T::Main();
  // The arguments are set on this one command, yet all three value commands are checked below.
  // Show.ValueDisassembly and Show.ValueData must follow the argument of Show.ValueSource.
  const int Id = ACTION_FindByCommandName("Show.ValueSource");
  ASSERT_GE(Id, 0);
  // The third row has the right number of arguments, but the text gives no address, so it stays
  // hidden. The last row shows that an address range written as one argument is accepted.
  const struct {
    QStringList Args;
    bool Visible;
  } aCase[] = {
      {{}, false},
      {{"0x20000000", "4"}, false},
      {{"Wrong parameter count"}, false},
      {{"0x20000000"}, true},
      {{"0x20000000-0x20000010"}, true},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.Args.join(",").toStdString());
    // A marker text is stored as the result so that the check at the end can show that the update
    // left it alone. Clearing the arguments also clears the result, which is why that branch
    // stores the marker a second time.
    ACTION_SetResult(Id, "kept");
    if (c.Args.isEmpty())
      ACTION_ClearArgsAndResult(Id), ACTION_SetResult(Id, "kept");
    else
      ACTION_SetArgs(Id, c.Args);
    pMain->UpdateActions();
    EXPECT_EQ(_StateOf("Show.ValueSource").Visible, c.Visible);
    EXPECT_EQ(_StateOf("Show.ValueDisassembly").Visible, c.Visible);
    EXPECT_EQ(_StateOf("Show.ValueData").Visible, c.Visible);
    EXPECT_EQ(ACTION_GetResultText(Id), "kept");
  }
  // Removes the last arguments and the marker text, which would otherwise keep the value commands
  // visible in later tests.
  ACTION_ClearArgsAndResult(Id);
}

// Captions: save templates without and with a document name, and full screen.
TEST(MainWindowActions, CaptionsNameTheActiveDocumentAndTheWindowMode) {
  CMainWindow* pMain = T::Main();
  QTemporaryDir Dir;
  const struct {
    const char* sFile; // "" none
    const char* sSave;
    const char* sSaveAs;
    const char* sSaveCopyAs;
  } aCase[] = {
      {"", "&Save", "Save &As...", "Save Copy Of& As..."},
      {"main.c", "&Save main.c", "Save main.c &As...", "Save Copy Of& main.c As..."},
      {"a&b.c", "&Save a&&b.c", "Save a&&b.c &As...", "Save Copy Of& a&&b.c As..."},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sFile);
    if (c.sFile[0] != 0) T::Source()->Open(_WriteSource(Dir, c.sFile));
    // The row without a document can only be checked while the editor has no file open. Earlier
    // tests in the same process may have opened one, and then the row is skipped. It stands first
    // because the rows after it open files.
    if (c.sFile[0] == 0 && T::Source()->GetActiveFile() != nullptr) continue;
    pMain->UpdateActionTextFileSave();
    EXPECT_EQ(_Act("actionFileSave")->text(), c.sSave);
    EXPECT_EQ(_Act("actionFileSaveAs")->text(), c.sSaveAs);
    // In a Qt caption a single ampersand marks the key letter, so one in a file name has to be
    // doubled to appear: a&b.c becomes a&&b.c. The next check makes sure that an empty name leaves
    // no double blank in the text.
    EXPECT_EQ(_Act("actionFileSaveCopyAs")->text(), c.sSaveCopyAs);
    EXPECT_FALSE(_Act("actionFileSaveCopyAs")->text().contains("  "));
  }
  pMain->setWindowState(Qt::WindowFullScreen);
  pMain->UpdateActionTextWindowShowFullScreen();
  EXPECT_EQ(_Act("actionWindowShowFullScreen")->text(), "Exit Full Screen");
  // Full screen is switched off again and the caption updated a second time, which checks the way
  // back and leaves the shared window in its normal state.
  pMain->setWindowState(Qt::WindowNoState);
  pMain->UpdateActionTextWindowShowFullScreen();
  EXPECT_EQ(_Act("actionWindowShowFullScreen")->text(), "Enter Full Screen");
}

// The window title in every state of project, connection and program file.
TEST(MainWindowActions, WindowTitleSteps) {
  CMainWindow* pMain = T::Main();
  QTemporaryDir Dir;
  const QString Project = _WriteProjectFile(Dir, "demo.ydebug");
  const QString NoDot = _WriteProjectFile(Dir, "nodot");
  // Qt treats "[*]" in a window title as the place for its modified mark. A file name that
  // contains it must reach the title bar unchanged, which the last row checks.
  const QString Odd = _WriteProjectFile(Dir, "odd[*].ydebug");
  const QString App = APP_GetTitle(APP_TITLE_VERSION | APP_TITLE_SLOGAN);
  CProject* p = CProject::GetInstance();
  struct ROW {
    const char* sStep;
    std::function<void()> Do;
    bool Connected;
    QString Title;
  };
  // Without a connection the title shows the project's full path, with a star when it is modified.
  // With one it shows the program file if there is one, otherwise the project's name up to the
  // dot: demo.ydebug gives "demo", and nodot gives nothing after the dash.
  const std::vector<ROW> aRow = {
      {"new project", [&] { p->Close(); }, false, App + " - New Project"},
      {"saved, not connected", [&] { p->Open(Project); }, false, App + " - " + Project},
      {"modified, not connected",
       [&] {
         p->CreateFromText(nullptr, {"Project.AddRootPath (\"/tmp\");"});
         // Loading a text alone does not say which file the project belongs to. Setting the path
         // afterwards gives a project that is modified and still has its file name, as the
         // expected title needs.
         PROJSCRIPT_SetFilePath(Project);
       },
       false, App + " - *" + Project},
      {"saved, connected", [&] { p->Open(Project); }, true, App + " - demo"},
      {"no dot, connected", [&] { p->Open(NoDot); }, true, App + " - "},
      {"program file, connected",
       [&] {
         p->CreateFromText(nullptr, {"Project.AddRootPath (\"/tmp\");"});
         PROJSCRIPT_SetFilePath(Project);
         p->SetProgramFile("/work/fw/blinky.elf");
       },
       true, App + " - /work/fw/blinky.elf"},
      {"program file, not connected", [] {}, false, App + " - *" + Project},
      {"a path with Qt's placeholder", [&] { p->Open(Odd); }, false, App + " - " + Odd},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sStep);
    Row.Do();
    // Sets the connection flag directly, so the title can be tested without a session. The row
    // "program file, not connected" has an empty step for this reason: it keeps the project of the
    // row before and changes only this flag.
    DEVICE_PEEK::IsConnected(Session::Device()).store(Row.Connected);
    pMain->UpdateWindowTitle();
    // The title as shown: Qt's placeholder handling undone by the escape.
    EXPECT_EQ(pMain->windowTitle().replace("[*][*]", "[*]"), Row.Title);
    EXPECT_EQ(QWidget::tr("%1").arg(pMain->windowTitle()).contains("[*]"),
              Row.Title.contains("[*]"));
  }
  // The flag was set without a real connection, so it has to be cleared here, or later tests would
  // find a device that claims to be connected. The program file and the project are removed for
  // the same reason.
  DEVICE_PEEK::IsConnected(Session::Device()).store(false);
  p->SetProgramFile(QString());
  p->Close();
}

// F5 starts a session while none runs and continues a halted target; a key of an action in no
// menu reaches it once; a command runs while its mark is on, even greyed.
TEST(MainWindowActions, KeysAndCommandsReachTheirActions) {
  // Runs a whole session through the keyboard and the command interface. Each wait on the device
  // has to come before the next key, because the action states follow the device and a disabled
  // action does not react to its key.
  CMainWindow* pMain = T::Main();
  pMain->show();
  // Qt delivers shortcuts only to an active window, so the window must be shown and activated
  // before the first simulated key.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain));
  pMain->activateWindow();
  ASSERT_TRUE(Session::LoadPlugin());
  QAction* pStart = T::Ui().menuConnect->menuAction();
  QAction* pContinue = _Act("actionDebugContinue");
  QSignalSpy Start(pStart, &QAction::triggered);
  QSignalSpy Continue(pContinue, &QAction::triggered);
  pMain->UpdateActions();
  // F5 starts the session, attaching and halting.
  ASSERT_TRUE(Session::Prepare());
  // With this connect mode the session ends up halted, which the wait below requires and which
  // makes Continue available for the second F5.
  ACTION_Execute(ACTION_FindByCommandName("Debug.SetConnectMode"), "CM_ATTACH_HALT");
  QTest::keyClick(pMain, Qt::Key_F5);
  EXPECT_EQ(Start.count(), 1);
  EXPECT_EQ(Continue.count(), 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return Session::Device()->IsConnected() && Session::Device()->IsHalted(); }, 20000));
  // The start-up runs on after the device reports itself connected and halted. Placing the loop
  // before it is complete could have the program counter changed again.
  ASSERT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 1; }, 20000));
  ASSERT_TRUE(Session::PlaceLoop());
  // Moves F5 from the start action to Continue by updating their states. Without this pass the
  // second key press could still reach the action that starts a session.
  pMain->UpdateActions();
  // F5 again continues the program.
  QTest::keyClick(pMain, Qt::Key_F5);
  // Start stays at one while Continue rises to one, so the same key reached a different action and
  // only that one.
  EXPECT_EQ(Start.count(), 1);
  EXPECT_EQ(Continue.count(), 1);
  ASSERT_TRUE(QTest::qWaitFor([] { return !Session::Device()->IsHalted(); }, 20000));
  ASSERT_TRUE(Session::Halt());
  // Shift+F9: Quick Watch, in no menu.
  QSignalSpy Quick(_Act("actionWatchQuick"), &QAction::triggered);
  // The quick watch dialog runs modally; it is closed once it shows.
  QString QuickTitle;
  // The key press does not return while the modal dialog is open. The timer still fires inside the
  // dialog's own event loop, tries every 10 milliseconds until a modal window exists, notes its
  // title and closes it.
  QTimer Closer;
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    QWidget* pModal = QApplication::activeModalWidget();
    if (pModal == nullptr) return;
    QuickTitle = pModal->windowTitle();
    pModal->close();
    Closer.stop();
  });
  Closer.start(10);
  QTest::keyClick(pMain, Qt::Key_F9, Qt::ShiftModifier);
  // If no dialog appeared, the timer is still running and would close some later modal window. The
  // title check below then reports the missing dialog.
  Closer.stop();
  EXPECT_EQ(Quick.count(), 1);
  EXPECT_FALSE(QuickTitle.isEmpty());
  // Continue while running: greyed, yet the command runs; Set Device while connected refuses.
  ASSERT_TRUE(Session::Run());
  pMain->UpdateActions();
  EXPECT_FALSE(pContinue->isEnabled());
  // The command runs and refuses a running target.
  const int ContinueId = ACTION_FindByCommandName("Debug.Continue");
  // The console consumes the result text after the slot; it is read as the slot sets it.
  QAction* pContinueCmd = ACTION_GetQAction(ContinueId);
  QString Refusal;
  // The result text of a command is carried in the action's whatsThis property. Each change is
  // watched and the last text that is not empty is kept, since the property may be empty again by
  // the time the call returns.
  const auto Seen = QObject::connect(pContinueCmd, &QAction::changed, [&] {
    if (!pContinueCmd->whatsThis().isEmpty()) Refusal = pContinueCmd->whatsThis();
  });
  EXPECT_EQ(ACTION_Execute(ContinueId), -1);
  QObject::disconnect(Seen);
  EXPECT_EQ(Refusal, "Program is running");
  // The count rises from one to two: the command triggered its action although it is greyed,
  // because its mark is on. The refusal comes from the command itself.
  EXPECT_EQ(Continue.count(), 2);
  QAction* pSetDevice = ACTION_GetQAction(ACTION_FindByCommandName("Project.SetDevice"));
  QSignalSpy SetDevice(pSetDevice, &QAction::triggered);
  EXPECT_EQ(ACTION_Execute(ACTION_FindByCommandName("Project.SetDevice"), "SIM-M3-256K"), -1);
  // Here the mark is off while connected, so the call fails before the action is triggered at all.
  // This is the difference to Continue above, which runs and then refuses.
  EXPECT_EQ(SetDevice.count(), 0);
  // The target is halted before the session is closed, and the plug-in is unloaded after that. The
  // final update brings the shared window's actions back in line with the disconnected state.
  ASSERT_TRUE(Session::Halt() && Session::Disconnect());
  Core::DeinitPlugin();
  pMain->UpdateActions();
}
