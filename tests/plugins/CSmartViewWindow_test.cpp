// The smart-view window over plug-in scripts loaded through the manager: the drop-down, pages
// and titles, the table read from the script (rebuilds, blank rows, widths), the device
// events, the empty-window texts and the context menu, the settings line and the export; the
// models under QAbstractItemModelTester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

#include "core/hostif.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CTreeView.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CSmartViewWindow.h"
#include "tests/plugins/plugin_test_log.h"
#include "tests/support/test_app.h"

namespace {

// A script of two pages; "Tasks" counts its reads in its first row, "Odd" has a row of the
// wrong length, "Quote" a text with a double quote and a number.
const char* const _sScript = R"(
var reads = 0;
var idx = 0;
var notices = 0;
var wide = false;
function init() { return 0; }
function getName() { return "Sys"; }
function getPages() { return ["Tasks", "Odd", "Quote"]; }
function getColHeaders(page) {
  if (page == "Tasks") return wide ? ["Name", "State", "Prio"] : ["Name", "State"];
  if (page == "Odd") return ["A", "B", "C"];
  return ["Name", "State"];
}
function row(page) {
  if (page == "Tasks") {
    if (idx == 0) return ["reads", "" + reads];
    if (idx == 1) return wide ? ["idle", "ready", "0"] : ["idle", "ready"];
    return undefined;
  }
  if (page == "Odd") {
    if (idx == 0) return ["x", "y"];
    if (idx == 1) return ["1", "2", "3"];
    return undefined;
  }
  if (idx == 0) return ["say \"hi\"", "3"];
  return undefined;
}
function getFirstRow(page) { idx = 0; reads++; return row(page); }
function getNextRow(page) { idx++; return row(page); }
function onTargetChanged() { notices++; return 0; }
)";

// Each test starts with the script on disk but not loaded and a hidden window without a plug-in. A
// test first calls Load, then picks a page either by OnPluginChanged followed by OnPageChanged or
// through the drop-down with Choose. Window and holder share one object name.
class SmartViewTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("plugins_smartview_test");
    APP_SetGuiThread();
  }
  void SetUp() override {
    CJavaScriptManager::SetEngine(nullptr);
    SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
    ScriptPath = Write("sys.js", _sScript);
    Dock = std::make_unique<QWidget>();
    Dock->setObjectName("SmartView 1");
    pWindow = new CSmartViewWindow(Dock.get(), "SmartView 1");
    pWindow->resize(500, 300);
  }
  void TearDown() override {
    // The order matters: the testers hold on to the window's models, so they go before the window,
    // and the window goes before the scripts it reads its rows from.
    aTesters.clear();
    Dock.reset();
    CJavaScriptManager::GetInstance()->UnloadAll();
  }
  // The returned path is also the key by which the manager and the window know the script. The
  // file is closed by the QFile destructor on return, so it can be loaded or read at once.
  QString Write(const QString& Name, const QString& Text) {
    const QString Path = Dir.filePath(Name);
    QFile File(Path);
    File.open(QIODevice::WriteOnly);
    File.write(Text.toUtf8());
    return Path;
  }
  // The window is told of the script by hand after the manager has it. This fills the drop-down
  // but selects nothing. A failed ASSERT here leaves only this helper, not the calling test.
  void Load() {
    ASSERT_EQ(CJavaScriptManager::GetInstance()->LoadScript(JS_TYPE_SMART_VIEW, ScriptPath), 0);
    pWindow->OnScriptLoaded(ScriptPath);
  }
  // Chooses a drop-down entry by keys, as a user does.
  void Choose(int Entry) {
    CComboBox* pBox = pWindow->GetPageDropDown();
    pBox->setFocus();
    // At most 20 key presses, so a box that ignores the keys fails the check below instead of
    // looping forever. The entries between are passed on the way: from 0 to 2 the box stops at 1
    // first.
    for (int i = 0; i < 20 && pBox->currentIndex() != Entry; i++)
      QTest::keyClick(pBox, pBox->currentIndex() < Entry ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(pBox->currentIndex(), Entry);
  }
  // Needs a chosen page, as there is no model before. One tester checks the window's own model,
  // the other the model its view shows. Fatal mode aborts the whole test program at the first
  // inconsistency. Choosing another page replaces the view, so clear aTesters before that.
  void Watch() {
    CPluginDataModel* pModel = pWindow->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    aTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pModel, QAbstractItemModelTester::FailureReportingMode::Fatal));
    aTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pWindow->GetCurrentView()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  }
  // The whole table as texts, so that a comparison also catches a surplus or missing row or
  // column.
  QList<QStringList> Rows() {
    QList<QStringList> Rows;
    for (int r = 0; r < pWindow->GetRowCount(); r++) {
      QStringList Row;
      for (int c = 0; c < pWindow->GetColumnCount(); c++)
        Row << pWindow->GetCellText(r, c);
      Rows << Row;
    }
    return Rows;
  }
  void ShowWindow() {
    // A child widget stays invisible until its parent is shown, so both are shown before the wait.
    Dock->show();
    pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
  }
  QTemporaryDir Dir;
  QString ScriptPath;
  std::unique_ptr<QWidget> Dock;
  // Created with Dock as its parent and not deleted anywhere else, so the pointer is dangling once
  // Dock is reset.
  CSmartViewWindow* pWindow = nullptr;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> aTesters;
};

// The bare name "SmartView" matches a window only while it is the sole instance. In a settings
// line the key is case-sensitive and the value must stand in quotes.
TEST_F(SmartViewTest, NamesCountAndConfigLines) {
  EXPECT_EQ(CSmartViewWindow::MakeObjectName(2), "SmartView 2");
  EXPECT_EQ(CSmartViewWindow::GetInstanceCount(), 1);
  {
    // Lives only to the end of this block: its destructor brings the count back to 1, and the bare
    // name matches the first window again.
    CSmartViewWindow Second(nullptr, "SmartView 2");
    EXPECT_EQ(CSmartViewWindow::GetInstanceCount(), 2);
    EXPECT_FALSE(pWindow->IsMatched("SmartView"));
  }
  EXPECT_EQ(CSmartViewWindow::GetInstanceCount(), 1);
  EXPECT_TRUE(pWindow->IsMatched("SmartView"));
  EXPECT_EQ(pWindow->GetDisplayTitle(), "SmartView 1");
  // The number comes from the argument, not from the window's own name, which is still "SmartView
  // 1".
  EXPECT_EQ(pWindow->GetNumberedTitle(3), "SmartView 3");
  const struct {
    const char* sLine;
    bool Expected;
  } aCases[] = {{"OpenWindow=\"SmartView 1\", DockArea=Left", true},
                {"OpenWindow=\"SmartView\"", true},
                {"OpenWindow=\"Memory 1\"", false},
                {"openwindow=\"SmartView 1\"", false},
                {"OpenWindow=SmartView 1", false},
                {"SmartViewPlugin=\"Sys\"", false}};
  for (const auto& Case : aCases)
    EXPECT_EQ(CSmartViewWindow::IsSmartViewConfigLine(Case.sLine), Case.Expected) << Case.sLine;
  pWindow->SetName("SmartView 4");
  EXPECT_EQ(pWindow->GetName(), "SmartView 4");
  EXPECT_EQ(Dock->objectName(), "SmartView 4");
}

// The steps build on each other, each changing one condition: no script, none selected, no page,
// an unknown page, a known page, the script gone, the plug-in detached.
TEST_F(SmartViewTest, EmptyWindowTexts) {
  EXPECT_TRUE(pWindow->IsEmpty());
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATE_HALTED), "No plug-in loaded");
  Load();
  // A running target does not change the text: the missing selection is what gets reported.
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATE_RUNNING), "No plug-in selected");
  pWindow->OnPluginChanged(ScriptPath);
  EXPECT_TRUE(pWindow->IsEmpty());
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATE_HALTED),
            "Page \"\" not known to plugin \"Sys\""); // message 216
  // An unknown page name is kept rather than refused, and the text quotes it.
  pWindow->OnPageChanged("Nope");
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATE_HALTED),
            "Page \"Nope\" not known to plugin \"Sys\"");
  pWindow->OnPageChanged("Tasks");
  EXPECT_FALSE(pWindow->IsEmpty());
  // The script goes without the window being told: message 212.
  CJavaScriptManager::GetInstance()->UnloadAll();
  EXPECT_TRUE(pWindow->IsEmpty());
  // The name "Sys" comes from the script's getName, while the file is called sys.js. The window
  // can still give it after the script is gone.
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATE_HALTED), "Plugin \"Sys\" not loaded");
  // Detaching forgets both path and page, which leads back to the text of the first step.
  pWindow->DetachPlugin(ScriptPath);
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATE_HALTED), "No plug-in loaded");
  EXPECT_TRUE(pWindow->GetPluginPath().isEmpty());
  EXPECT_TRUE(pWindow->GetPageName().isEmpty());
}

TEST_F(SmartViewTest, DropDownPagesAndTitle) {
  ShowWindow();
  Load();
  EXPECT_EQ(CComboBox::GetItemTexts(pWindow->GetPageDropDown()),
            QStringList({"Sys/Tasks", "Sys/Odd", "Sys/Quote"}));
  EXPECT_EQ(pWindow->GetPageDropDown()->currentIndex(), -1);
  Choose(0);
  EXPECT_EQ(pWindow->GetPageName(), "Tasks");
  EXPECT_EQ(pWindow->GetWindowTitle(), "SmartView 1 (Sys/Tasks)");
  EXPECT_EQ(pWindow->GetNumberedTitle(1), "SmartView 1 (Sys/Tasks)");
  Watch();
  EXPECT_EQ(pWindow->GetViewCount(), 1);
  EXPECT_EQ(pWindow->GetView("Tasks"), pWindow->GetCurrentView());
  // getFirstRow raises the counter before it builds the row, so "1" proves that choosing the page
  // read the table exactly once. A second read would show "2".
  EXPECT_EQ(Rows(), QList<QStringList>({{"reads", "1"}, {"idle", "ready"}}));
  // The next choice removes the "Tasks" view, so its testers have to go first.
  aTesters.clear();
  Choose(2);
  EXPECT_EQ(pWindow->GetViewCount(), 1);
  EXPECT_EQ(pWindow->GetView("Tasks"), nullptr);
  ASSERT_NE(pWindow->GetView("Quote"), nullptr);
  EXPECT_EQ(pWindow->GetWindowTitle(), "SmartView 1 (Sys/Quote)");
  EXPECT_EQ(pWindow->GetPageDropDown()->currentText(), "Sys/Quote");
  // A text without "/" or beginning with one names no plug-in and no page.
  for (const char* sText : {"Sys", "/Tasks"}) {
    // Called directly, because the entries of the drop-down all have the form plug-in/page and
    // could not produce these texts.
    pWindow->OnPlugInPageDropDownChanged(sText);
    EXPECT_EQ(pWindow->GetViewCount(), 0) << sText;
    EXPECT_TRUE(pWindow->GetPageName().isEmpty()) << sText;
  }
}

TEST_F(SmartViewTest, RowOfTheWrongLengthStaysBlank) {
  ShowWindow();
  Load();
  pWindow->OnPluginChanged(ScriptPath);
  pWindow->OnPageChanged("Odd");
  Watch();
  // Two texts for three columns: the row is neither dropped nor filled in part, each cell gets a
  // single space, and reading goes on with the next row.
  EXPECT_EQ(Rows(), QList<QStringList>({{" ", " ", " "}, {"1", "2", "3"}}));
}

// The script's read counter in cell (0, 1) tells whether an event read the table again. The
// counter is never set back, so the cases depend on their order: the second reset must still find
// the 3 left by the step.
TEST_F(SmartViewTest, HaltAndStepReadAgainResetDoesNot) {
  ShowWindow();
  Load();
  pWindow->OnPluginChanged(ScriptPath);
  pWindow->OnPageChanged("Tasks");
  Watch();
  EXPECT_EQ(pWindow->GetCellText(0, 1), "1");
  const struct {
    const char* sEvent;
    std::function<void()> pfEvent;
    const char* sReads;
  } aCases[] = {
      {"reset", [&] { pWindow->OnDeviceResetDone(0, 0); }, "1"},
      {"halt", [&] { pWindow->OnDeviceHaltDone(0, 0); }, "2"},
      {"step", [&] { pWindow->OnDeviceStepped(0); }, "3"},
      {"reset", [&] { pWindow->OnDeviceResetDone(0, 0); }, "3"},
      {"refresh", [&] { pWindow->OnActionRefreshTriggered(); }, "4"},
      {"disconnect", [&] { pWindow->OnDeviceDisconnectDone(); }, "5"},
  };
  for (const auto& Case : aCases) {
    Case.pfEvent();
    EXPECT_EQ(pWindow->GetCellText(0, 1), Case.sReads) << Case.sEvent;
  }
}

TEST_F(SmartViewTest, ColumnsRebuiltWhenTheirCountChanges) {
  ShowWindow();
  Load();
  pWindow->OnPluginChanged(ScriptPath);
  pWindow->OnPageChanged("Tasks");
  Watch();
  CPluginDataModel* pModel = pWindow->GetCurrentModel();
  QList<QPair<int, int>> Inserted;
  // Connected to this one model object, so the test also relies on a refresh keeping the model and
  // changing it in place. F and L are the first and last inserted column, both inclusive.
  QObject::connect(pModel, &QAbstractItemModel::columnsInserted,
                   [&](const QModelIndex&, int F, int L) {
                     Inserted.append({F, L});
                   });
  pWindow->OnActionRefreshTriggered();
  EXPECT_TRUE(Inserted.isEmpty()); // the same count: only the rows
  CJavaScript* pScript = CJavaScriptManager::GetInstance()->GetScript(ScriptPath);
  ASSERT_NE(pScript, nullptr);
  // Changes only a variable of the script. The window sees the third header at the next refresh.
  pScript->EvalText("wide = true;");
  pWindow->OnActionRefreshTriggered();
  // One insertion of columns 0 to 2: with a new count all columns are made afresh. Adding just the
  // missing one would have given {2, 2}.
  EXPECT_EQ(Inserted, (QList<QPair<int, int>>{{0, 2}}));
  // The first row still has two texts: blank under three headers.
  EXPECT_EQ(Rows(), QList<QStringList>({{" ", " ", " "}, {"idle", "ready", "0"}}));
}

TEST_F(SmartViewTest, UserWidthsKeptUntilProgramFileChanges) {
  ShowWindow();
  Load();
  pWindow->OnPluginChanged(ScriptPath);
  pWindow->OnPageChanged("Tasks");
  QHeaderView* pHeader = pWindow->GetCurrentView()->header();
  CSmartViewDataModel* pModel = qobject_cast<CSmartViewDataModel*>(pWindow->GetCurrentModel());
  ASSERT_NE(pModel, nullptr);
  const QFontMetrics Metrics = pWindow->GetCurrentView()->fontMetrics();
  // A column's content width is that of its widest text, header included, each measured with "00"
  // appended as a margin. For column 0 the candidates are "Name", "reads" and "idle"; the section
  // itself is never narrower than 27 pixels.
  const int Fit = qMax(Metrics.horizontalAdvance("reads00"), Metrics.horizontalAdvance("Name00"));
  EXPECT_EQ(pModel->GetContentWidth(0), qMax(Fit, Metrics.horizontalAdvance("idle00")));
  EXPECT_EQ(pHeader->sectionSize(0), qMax(27, pModel->GetContentWidth(0)));
  EXPECT_FALSE(pWindow->AreWidthsSetByUser());
  pHeader->resizeSection(0, 300); // as a drag of the handle does
  EXPECT_TRUE(pWindow->AreWidthsSetByUser());
  // A refresh would otherwise fit the column to its content again; the width set by the user wins.
  pWindow->OnActionRefreshTriggered();
  EXPECT_EQ(pHeader->sectionSize(0), 300);
  // Another program file drops the user's widths and fits the columns at once, without a refresh
  // in between.
  pWindow->OnProgramFileOpened("/tmp/other.elf");
  EXPECT_FALSE(pWindow->AreWidthsSetByUser());
  EXPECT_EQ(pHeader->sectionSize(0), qMax(27, pModel->GetContentWidth(0)));
}

// The context menu, read while it runs and closed.
QStringList _MenuTexts(CSmartViewWindow* pWindow) {
  QStringList Texts;
  bool Shown = false;
  // Queued before the menu opens, because the request below returns only when the menu has closed.
  // The timer fires inside the menu's own event loop, collects the texts and closes it.
  QTimer::singleShot(0, [&] {
    if (QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      Shown = true;
      for (QAction* pAction : pMenu->actions())
        Texts << (pAction->isSeparator() || pAction->text().isEmpty() ? "-" : pAction->text());
      pMenu->close();
    }
  });
  pWindow->OnContextMenuRequested(QPoint(10, 10));
  // With no menu the timer is still pending and refers to locals of this function, so it has to
  // fire before the return.
  if (!Shown) QTest::qWait(0); // the timer runs inside the menu's loop; none shown: nothing
  return Texts;
}

TEST_F(SmartViewTest, ContextMenuGroups) {
  ShowWindow();
  QStringList Empty = _MenuTexts(pWindow);
  EXPECT_FALSE(Empty.contains("&Refresh"));
  EXPECT_FALSE(Empty.join(' ').contains("Export"));
  Load();
  pWindow->OnPluginChanged(ScriptPath);
  pWindow->OnPageChanged("Tasks");
  QStringList Full = _MenuTexts(pWindow);
  ASSERT_GE(Full.size(), 6);
  EXPECT_EQ(Full.mid(0, 3), QStringList({"&Refresh", "Reload &Plugin", "&Edit Plugin"}));
  EXPECT_FALSE(Full.contains("Remove &sorting"));
  // Ascending by name puts "idle" above "reads". Removing the sorting must bring back the script's
  // order, which the check of cell (0, 0) below shows.
  pWindow->GetCurrentView()->sortByColumn(0, Qt::AscendingOrder);
  Full = _MenuTexts(pWindow);
  EXPECT_TRUE(Full.contains("Remove &sorting"));
  pWindow->OnActionRemoveSortTriggered();
  EXPECT_EQ(pWindow->GetCurrentView()->header()->sortIndicatorSection(), -1);
  EXPECT_EQ(pWindow->GetCellText(0, 0), "reads");
}

TEST_F(SmartViewTest, ExportReadsTheScriptAfresh) {
  Load();
  pWindow->OnPluginChanged(ScriptPath);
  pWindow->OnPageChanged("Quote");
  const QString Path = Dir.filePath("out.csv");
  // A marker text: it shows that Export leaves Error alone, both when it succeeds and in the
  // failing call further down.
  QString Error = "kept";
  ASSERT_TRUE(pWindow->Export(Path, Error));
  EXPECT_EQ(Error, "kept");
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(File.readAll()).split("\r\n");
  // Texts are quoted with inner quotes doubled, while the number 3 stands bare. Exactly three
  // parts after the split mean that no line break follows the last row.
  EXPECT_EQ(Lines, QStringList({"Script: \"Sys\",Page: \"Quote\"", "\"Name\",\"State\"",
                                "\"say \"\"hi\"\"\",3"}));
  // sys.js is a regular file, so nothing can be created below it. Only the return value tells of
  // the failure.
  EXPECT_FALSE(pWindow->Export(Dir.filePath("sys.js/out.csv"), Error));
  EXPECT_EQ(Error, "kept");
  // Without plug-in: line 1 and an empty line 2.
  pWindow->DetachPlugin(ScriptPath);
  ASSERT_TRUE(pWindow->Export(Path, Error));
  QFile Again(Path);
  ASSERT_TRUE(Again.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(Again.readAll()), "Script: \"\",Page: \"\"\r\n");
}

TEST_F(SmartViewTest, SettingsLineWritten) {
  Load();
  pWindow->SetName("SmartView 2");
  pWindow->OnPluginChanged(ScriptPath);
  pWindow->OnPageChanged("Tasks");
  // Dock is never shown in this test, so the tool bar is not visible on screen even now. The line
  // has to follow the bar's own shown or hidden state.
  pWindow->GetToolBar()->show();
  EXPECT_EQ(pWindow->GetUserConfigLines(),
            QStringList({"SmartViewPlugin=\"Sys\", Page=\"Tasks\", Toolbar=\"Visible\", "
                         "Window=\"SmartView 2\""}));
  pWindow->GetToolBar()->hide();
  EXPECT_TRUE(pWindow->GetUserConfigLines().value(0).contains("Toolbar=\"Hidden\""));
}

// The result counts the lines that apply to the window, and later ones overwrite earlier ones. A
// line without Window applies to window 1 only. A line naming a script that is not loaded still
// counts and gives its page, but no path. Commas split even inside quotes: Page="Ta,sks" yields
// the page Ta and the unknown token sks".
TEST_F(SmartViewTest, ParseUserFileInfoRows) {
  Load();
  CPluginTestLog Log;
  ASSERT_TRUE(Log.IsOpen());
  const struct {
    const char* sWhat;
    const char* sWindow;
    QString Text;
    int Count;
    const char* sPage;
    bool Toolbar;
    bool PathFound;
    const char* sWarnedToken; // message 173 for this item; null: none
  } aCases[] = {
      {"two lines, the second wins", "SmartView 1",
       "SmartViewPlugin=\"Sys\", Page=\"Tasks\", Toolbar=\"Visible\", Window=\"SmartView 1\"\n"
       "SmartViewPlugin=\"Sys\", Page=\"Odd\", Toolbar=\"Hidden\", Window=\"SmartView 1\"",
       2, "Odd", false, true, nullptr},
      {"no Window: window 1", "SmartView 1", "SmartViewPlugin=\"Sys\", Page=\"Quote\"", 1, "Quote",
       true, true, nullptr},
      {"no Window: not window 2", "SmartView 2", "SmartViewPlugin=\"Sys\", Page=\"Quote\"", 0, "",
       true, false, nullptr},
      {"a window name does not carry over", "SmartView 2",
       "SmartViewPlugin=\"Sys\", Page=\"Tasks\", Window=\"SmartView 2\"\n"
       "SmartViewPlugin=\"Sys\", Page=\"Odd\"",
       1, "Tasks", true, true, nullptr},
      {"unknown key", "SmartView 1", "SmartViewPlugin=\"Sys\", Colour=\"red\", Page=\"Tasks\"", 1,
       "Tasks", true, true, "Colour=\"red\""},
      {"a value with a comma", "SmartView 1", "SmartViewPlugin=\"Sys\", Page=\"Ta,sks\"", 1, "Ta",
       true, true, "sks\""},
      {"misspelt Toolbar value", "SmartView 1",
       "SmartViewPlugin=\"Sys\", Page=\"Tasks\", Toolbar=\"Visibel\"", 1, "Tasks", false, true,
       nullptr},
      {"a script not loaded", "SmartView 1", "SmartViewPlugin=\"Other\", Page=\"Tasks\"", 1,
       "Tasks", true, false, nullptr},
      {"key case-sensitive", "SmartView 1", "smartviewplugin=\"Sys\", Page=\"Tasks\"", 0, "", true,
       false, nullptr},
  };
  for (const auto& Case : aCases) {
    pWindow->SetName(Case.sWindow);
    const CUserFile File = CUserFile::FromText("/tmp/test.user", Case.Text);
    QString Path, Page;
    // Preset to true for each case, so a false result can only come from a line that was read.
    bool Toolbar = true;
    EXPECT_EQ(pWindow->ParseUserFileInfo(File, &Path, &Page, &Toolbar), Case.Count) << Case.sWhat;
    EXPECT_EQ(Page, Case.sPage) << Case.sWhat;
    EXPECT_EQ(Toolbar, Case.Toolbar) << Case.sWhat;
    EXPECT_EQ(Path == ScriptPath, Case.PathFound) << Case.sWhat;
    const QString Logged = Log.NewText();
    if (Case.sWarnedToken != nullptr) {
      // The message quotes the whole line. The full case text can stand for it because the cases
      // that expect a warning have just one line.
      const QString Expected = QString("Invalid token %1 in user file /tmp/test.user, line %2")
                                   .arg(Case.sWarnedToken, Case.Text);
      EXPECT_TRUE(Logged.contains(Expected)) << Case.sWhat << ": " << Logged.toStdString();
    } else {
      EXPECT_FALSE(Logged.contains("Invalid token")) << Case.sWhat << ": " << Logged.toStdString();
    }
  }
}

TEST_F(SmartViewTest, ConfigureUserRestoresPluginPageAndToolbar) {
  Load();
  const CUserFile File = CUserFile::FromText(
      "/tmp/test.user",
      "SmartViewPlugin=\"Sys\", Page=\"Odd\", Toolbar=\"Hidden\", Window=\"SmartView 1\"");
  pWindow->ConfigureUser(File);
  EXPECT_EQ(pWindow->GetPluginPath(), ScriptPath);
  EXPECT_EQ(pWindow->GetPageName(), "Odd");
  EXPECT_TRUE(pWindow->GetToolBar()->isHidden());
  // No applying line: the tool bar is shown.
  CSmartViewWindow Second(nullptr, "SmartView 2");
  // Hidden beforehand, so that the bar being shown afterwards is the work of ConfigureUser and not
  // the initial state.
  Second.GetToolBar()->hide();
  Second.ConfigureUser(File);
  EXPECT_FALSE(Second.GetToolBar()->isHidden());
  EXPECT_TRUE(Second.GetPageName().isEmpty());
}

} // namespace
