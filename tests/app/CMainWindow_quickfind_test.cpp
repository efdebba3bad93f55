// The source window's popups in the main window: quick find's Text mode over an open document
// (matches against grep -o -b), Find Next with and without the quick find shown, the hand-over to
// the find dialog, the Ctrl+Tab document switcher and the Ctrl+wheel font-size popup.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <functional>
#include <sstream>
#include <vector>

#include "core/hostif.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "gui/widgets/CDocTabWidget.h"
#include "gui/widgets/CFontSizeWidget.h"
#include "gui/widgets/CQuickFindWidget.h"
#include "gui/widgets/colors.h"
#include "gui/framework/CDockWindow.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "script/action.h"
#include "script/action_table.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_tool.h"

namespace {

const QString FIRMWARE_DIR = QStringLiteral(TAVIO_FIRMWARE_DIR);
const int ACTION_FIND_NEXT = ACTION_ID("actionSrcFindNext"),
          ACTION_FIND_PREV = ACTION_ID("actionSrcFindPrev"),
          ACTION_SHOW_NEXT_DOCUMENT = ACTION_ID("actionSrcShowNextDocument");

std::string _Sh(const QString& s) {
  return "'" + s.toStdString() + "'";
}

class SourcePopupsTest : public ::testing::Test {
protected:
  void SetUp() override {
    M = TEST_MainWindow("app_quickfind_test");
    W = CSourceWindow::GetIfCreated();
    ASSERT_NE(W, nullptr);
    W->CloseAll();
    M->resize(1000, 700);
    M->show();
    M->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(M));
    E = W->GetEditor();
    E->setFocus();
    for (int Id : {ACTION_FIND_NEXT, 287, ACTION_FIND_PREV, ACTION_SHOW_NEXT_DOCUMENT, 290})
      ACTION_SetEnabled(Id, true, -1);
    D = CFindReplaceDialog::GetInstance();
  }
  void TearDown() override {
    delete CQuickFindWidget::GetInstance();
    W->CloseAll();
  }
  // grep -i -o -b over the tab-expanded file: (1-based line, column) of each match.
  std::vector<std::pair<int, int>> GrepMatches(const QString& Path, const QString& Word) {
    const std::string Expand = "expand -t" + std::to_string(E->GetTabSpacing()) + " " + _Sh(Path);
    const std::string Expanded = TEST_RunTool(Expand);
    std::vector<int> LineStart = {0, 0};
    for (size_t i = 0; i < Expanded.size(); i++)
      if (Expanded[i] == '\n') LineStart.push_back((int)i + 1);
    std::istringstream In(TEST_RunTool(Expand + " | grep -n -o -b -i -F -e " + _Sh(Word)));
    std::vector<std::pair<int, int>> Matches;
    std::string Row;
    while (std::getline(In, Row)) {
      int Line = 0, Offset = 0;
      if (sscanf(Row.c_str(), "%d:%d:", &Line, &Offset) == 2)
        Matches.push_back({Line, Offset - LineStart[Line]});
    }
    return Matches;
  }
  // The editor's selection as (1-based line, column) and its length.
  std::pair<int, int> Selected() const {
    const QRect n = E->GetSelection().Normalized();
    return {n.top() + 1, n.left()};
  }
  CQuickFindWidget* RunFind(const QString& Text) {
    ACTION_Execute(ACTION_FindByCommandName("Find.Text"), Text);
    return CQuickFindWidget::GetInstance();
  }
  template <typename T> static T* Child(QWidget* p, const char* sName) {
    return p->findChild<T*>(QLatin1String(sName));
  }
  static bool WaitClosed() {
    return QTest::qWaitFor([] { return CQuickFindWidget::GetInstance() == nullptr; });
  }

  CMainWindow* M = nullptr;
  CSourceWindow* W = nullptr;
  CSourceEditor* E = nullptr;
  CFindReplaceDialog* D = nullptr;
};

TEST_F(SourcePopupsTest, QuickFindTextModeSelectsMatchesAndFindNextStepsThem) {
  const QString Basic = FIRMWARE_DIR + "/basic.c";
  W->Open(Basic);
  E->SetCursor(QPoint(0, 0));
  const auto Grep = GrepMatches(Basic, "count");
  ASSERT_GE(Grep.size(), 3u);
  CQuickFindWidget* pWidget = RunFind(QString());
  ASSERT_NE(pWidget, nullptr);
  QLineEdit* pEdit = Child<QLineEdit>(pWidget, "lineEdit");
  QTest::keyClicks(pEdit, "count");
  // The document's lines reached the popup: every grep match counts, the first is selected.
  QLabel* pInfo = Child<QLabel>(pWidget, "labelMatchInfo");
  EXPECT_EQ(pInfo->text(), QString("1 of %1").arg(Grep.size()));
  EXPECT_EQ(Selected(), Grep[0]);
  EXPECT_EQ(E->GetSelectedText().toLower(), "count");
  // Find Next and Find Previous of the source window step the popup's matches while it is shown.
  for (size_t i = 1; i <= Grep.size(); i++) {
    ACTION_Execute(ACTION_FIND_NEXT);
    EXPECT_EQ(Selected(), Grep[i % Grep.size()]) << "next " << i;
  }
  ACTION_Execute(ACTION_FIND_PREV);
  EXPECT_EQ(Selected(), Grep.back());
  EXPECT_EQ(pInfo->text(), QString("%1 of %1").arg(Grep.size()));
  QTest::keyClick(pEdit, Qt::Key_Escape);
  ASSERT_TRUE(WaitClosed());
  M->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(M));
  // Without it, F3 steps the find dialog's text from the caret.
  const auto Volatile = GrepMatches(Basic, "volatile");
  ASSERT_GE(Volatile.size(), 2u);
  D->Ui.comboBoxLookIn->setCurrentIndex(0);
  D->m_FindText = QStringLiteral("volatile");
  D->m_SearchBackward = false;
  E->SetCursor(QPoint(0, 0));
  E->setFocus();
  QTest::keyClick(E, Qt::Key_F3);
  EXPECT_EQ(Selected(), Volatile[0]);
  QTest::keyClick(E, Qt::Key_F3);
  EXPECT_EQ(Selected(), Volatile[1]);
}

TEST_F(SourcePopupsTest, QuickFindReturnHandsTheTextOverToTheFindDialog) {
  W->Open(FIRMWARE_DIR + "/basic.c");
  D->Ui.comboBoxLookIn->setCurrentIndex(1);
  CQuickFindWidget* pWidget = RunFind(QString());
  ASSERT_NE(pWidget, nullptr);
  QLineEdit* pEdit = Child<QLineEdit>(pWidget, "lineEdit");
  QTest::keyClicks(pEdit, "main");
  QTest::keyClick(pEdit, Qt::Key_Return);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(D->GetFindText(), "main");
  EXPECT_EQ(D->Ui.comboBoxFindWhat->currentText(), "main");
  EXPECT_EQ(D->Ui.comboBoxLookIn->currentIndex(), 0);
  EXPECT_FALSE(D->isVisible());
}

TEST_F(SourcePopupsTest, CtrlTabListsDocumentsByActivationAndReleasingCtrlChooses) {
  SYSVAR_SetInt(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED, 1);
  QStringList Paths;
  for (const char* sName : {"basic.c", "blocks.c", "irqs.c"})
    Paths << FIRMWARE_DIR + "/" + sName;
  for (const QString& Path : Paths)
    ASSERT_TRUE(QFile::exists(Path)) << Path.toStdString();
  for (const QString& Path : Paths)
    W->Open(Path);   // each a new first tab, made current
  W->Open(Paths[0]); // activated again
  CDocTabWidget* pSwitcher = CSourceWindow::GetDocTabWidget();
  ASSERT_NE(pSwitcher, nullptr);
  QListWidget* pList = pSwitcher->GetList();
  // The file names listed, top first.
  auto Listed = [&] {
    QStringList Rows;
    for (int i = 0; i < pList->count(); i++)
      Rows << QFileInfo(pList->item(i)->data(CDocTabWidget::ROLE_PATH).toString()).fileName();
    return Rows.join(' ').toStdString();
  };
  EXPECT_EQ(Listed(), "basic.c irqs.c blocks.c");
  E->setFocus();
  QTest::keyClick(E, Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_TRUE(pSwitcher->isVisible());
  EXPECT_EQ(pList->currentRow(), 1);
  // Once the switcher has the keys, Ctrl+Tab moves on to the third row and releasing Ctrl
  // (the click presses and releases it) chooses that document.
  ASSERT_TRUE(QTest::qWaitForWindowActive(pSwitcher));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pList->hasFocus(); }));
  QTest::keyClick(pList, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_FALSE(pSwitcher->isVisible());
  ASSERT_NE(W->GetActiveFile(), nullptr);
  EXPECT_EQ(W->GetActiveFile()->FilePath, Paths[1]);
  EXPECT_EQ(Listed(), "blocks.c basic.c irqs.c");
  // Closing a document takes it off the list.
  W->Close(Paths[2]);
  EXPECT_EQ(Listed(), "blocks.c basic.c");
}

TEST_F(SourcePopupsTest, CtrlWheelOverTheEditorShowsTheFontSizePopupThatSizesTheEditorFont) {
  W->Open(FIRMWARE_DIR + "/basic.c");
  QWidget* pCanvas = E->GetCanvas();
  const int Before = GetAppFont(FONT_SRC_CODE).pointSize();
  ASSERT_GT(Before, 2);
  auto Wheel = [&](int Delta, Qt::KeyboardModifiers Mods) {
    const QPointF Pos(pCanvas->width() / 2, pCanvas->height() / 2);
    QWheelEvent Event(Pos, pCanvas->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(E, &Event); // sent events do not travel up from the canvas
  };
  Wheel(120, Qt::NoModifier); // a plain turn makes no popup
  if (CSourceWindow::GetFontSizeWidget() != nullptr) {
    EXPECT_FALSE(CSourceWindow::GetFontSizeWidget()->isVisible());
  }
  Wheel(120, Qt::ControlModifier);
  CFontSizeWidget* pPopup = CSourceWindow::GetFontSizeWidget();
  ASSERT_NE(pPopup, nullptr);
  EXPECT_TRUE(pPopup->isVisible());
  EXPECT_EQ(pPopup->GetSize(), Before); // the showing turn sizes nothing
  EXPECT_EQ(pCanvas->font().pointSize(), Before);
  Wheel(-240, Qt::ControlModifier); // two notches down, taken by the popup
  EXPECT_EQ(pPopup->GetSize(), Before - 2);
  EXPECT_EQ(pCanvas->font().pointSize(), Before - 2);
  EXPECT_EQ(GetAppFont(FONT_SRC_CODE).pointSize(), Before - 2);
  EXPECT_EQ(GetAppFont(FONT_SRC_CODE, true).pointSize(), Before); // not saved
  pPopup->hide();
  Wheel(120, Qt::ControlModifier); // shown again, the same popup
  EXPECT_EQ(CSourceWindow::GetFontSizeWidget(), pPopup);
  EXPECT_TRUE(pPopup->isVisible());
  pPopup->OnButtonResetPressed();
  EXPECT_EQ(pCanvas->font().pointSize(), Before);
  pPopup->hide();
}

// Find All of the find dialog fills the main window's Find Results dock; Show.NextResult and
// Show.PrevResult step its rows, selecting each match in the source window, and rest on the
// header and summary rows past the ends.
TEST_F(SourcePopupsTest, FindAllFillsTheFindResultsDockAndShowNextPrevResultStepTheMatches) {
  const QString Basic = FIRMWARE_DIR + "/basic.c";
  W->Open(Basic);
  const auto Grep = GrepMatches(Basic, "return");
  const int Lines = std::stoi(TEST_RunTool("grep -c -i -F return " + _Sh(Basic)));
  ASSERT_GE(Grep.size(), 3u);
  ASSERT_EQ((int)Grep.size(), Lines) << "fixture: one match a line";
  for (QCheckBox* pBox : {D->Ui.checkBoxMatchCase, D->Ui.checkBoxMatchWholeWord,
                          D->Ui.checkBoxUseWildcards, D->Ui.checkBoxUseRegexp})
    pBox->setChecked(false);
  D->Ui.comboBoxLookIn->setCurrentIndex(CFindReplaceDialog::LOOK_IN_CURRENT_DOC);
  D->SetCurrentDocument(Basic);
  D->Ui.comboBoxFindWhat->setEditText(QStringLiteral("return"));
  D->Ui.buttonFindAll->click();
  CFindResultsWindow* R = CFindResultsWindow::GetIfCreated();
  ASSERT_NE(R, nullptr);
  ASSERT_NE(R->GetDock(), nullptr);
  EXPECT_EQ(R->GetDock()->windowTitle(), "Find Results");
  EXPECT_TRUE(R->GetDock()->isVisible());
  const QStringList Rows = R->GetRowTexts();
  ASSERT_EQ(Rows.size(), Lines + 2);
  EXPECT_EQ(Rows.last(), QString("Matching Lines: %1").arg(Lines));
  const int Next = ACTION_FindByCommandName("Show.NextResult");
  const int Prev = ACTION_FindByCommandName("Show.PrevResult");
  for (const char* sAction : {"actionShowNextResult", "actionShowPrevResult"})
    M->findChild<QAction*>(QLatin1String(sAction))->setEnabled(true);
  ACTION_SetEnabled(Next, true, -1);
  ACTION_SetEnabled(Prev, true, -1);
  for (size_t i = 0; i < Grep.size(); i++) {
    EXPECT_EQ(ACTION_Execute(Next), 0);
    EXPECT_EQ(Selected(), Grep[i]) << "next " << i;
    EXPECT_EQ(E->GetSelectedText().toLower(), "return");
    EXPECT_EQ(W->GetActiveFile()->FilePath, Basic);
  }
  // Past the last result the cursor rests on the summary row, which shows nothing.
  for (int Step = 0; Step < 2; Step++) {
    ACTION_Execute(Next);
    EXPECT_EQ(R->GetViewer()->GetCursorPosition().y(), Lines + 1);
    EXPECT_EQ(Selected(), Grep.back());
  }
  for (size_t i = Grep.size(); i-- > 0;) {
    ACTION_Execute(Prev);
    EXPECT_EQ(Selected(), Grep[i]) << "prev " << i;
  }
  // Above the first result the cursor rests on the header row, which shows nothing.
  ACTION_Execute(Prev);
  EXPECT_EQ(R->GetViewer()->GetCursorPosition().y(), 0);
  EXPECT_EQ(Selected(), Grep.front());
  // The keys of the results window: F3 and Shift+F3 run the same commands, Return shows the
  // cursor's row.
  QWidget* pCanvas = R->GetViewer()->GetCanvas();
  M->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(M));
  pCanvas->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pCanvas->hasFocus(); }, 5000));
  for (size_t i = 0; i < 2; i++) {
    QTest::keyClick(pCanvas, Qt::Key_F3);
    EXPECT_EQ(Selected(), Grep[i]) << "F3 " << i;
  }
  QTest::keyClick(pCanvas, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), Grep[0]);
  QTest::keyClick(pCanvas, Qt::Key_Down);
  QTest::keyClick(pCanvas, Qt::Key_Down);
  QTest::keyClick(pCanvas, Qt::Key_Return);
  EXPECT_EQ(Selected(), Grep[2]);
}

} // namespace

namespace {

// The quick-find bar's input line.
QString _QuickFindText() {
  CQuickFindWidget* pWidget = CQuickFindWidget::GetInstance();
  QLineEdit* pEdit = pWidget != nullptr ? pWidget->findChild<QLineEdit*>() : nullptr;
  return pEdit != nullptr ? pEdit->text() : QStringLiteral("<no quick find>");
}

} // namespace

// The Find commands take their text from the argument, else from the focused window's selection
// or its word under the cursor, and store it back as the call's argument for the echo.
TEST_F(SourcePopupsTest, FindCommandsTakeTheFocusedWindowsWordUnlessGivenOne) {
  W->Open(FIRMWARE_DIR + "/basic.c");
  // The editor focused in the active main window, as a click on it leaves it.
  auto FocusEditor = [&] {
    M->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(M));
    E->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->HasFocus(); }));
  };
  W->SelectText(QPoint(4, 186), 0); // the caret inside "build_list();"
  FocusEditor();
  const QString Word = W->GetWordUnderCursor();
  ASSERT_FALSE(Word.isEmpty());
  const int Func = ACTION_FindByCommandName("Find.Function");
  EXPECT_EQ(TEST_RunCommandSlot(M, "Find.Function", {}), "");
  EXPECT_EQ(_QuickFindText(), Word);
  EXPECT_EQ(ACTION_GetArgs(Func), QStringList{Word});
  delete CQuickFindWidget::GetInstance();
  // A selection, then an argument that wins over it.
  W->SelectText(QPoint(2, 186), 5);
  FocusEditor();
  const QString Selected = W->GetSelectedText();
  ASSERT_EQ(Selected.size(), 5);
  const int Text = ACTION_FindByCommandName("Find.Text");
  EXPECT_EQ(TEST_RunCommandSlot(M, "Find.Text", {}), "");
  EXPECT_EQ(_QuickFindText(), Selected);
  delete CQuickFindWidget::GetInstance();
  W->SelectText(QPoint(2, 186), 5);
  FocusEditor();
  EXPECT_EQ(TEST_RunCommandSlot(M, "Find.Text", {"given"}), "");
  EXPECT_EQ(_QuickFindText(), "given");
  EXPECT_EQ(ACTION_GetArgs(Text), QStringList{"given"});
  delete CQuickFindWidget::GetInstance();
  // With the focus outside every debug window the input line stays empty.
  QLineEdit Outside;
  Outside.show();
  Outside.activateWindow();
  Outside.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Outside.hasFocus(); }));
  EXPECT_EQ(TEST_RunCommandSlot(M, "Find.Function", {}), "");
  EXPECT_EQ(_QuickFindText(), "");
  M->activateWindow();
}

// Find.TextInFiles and Find.TextInTrace take the text or nothing: typed into the console with two
// arguments each ends with "Wrong parameter count" and opens nothing; with one each opens its
// dialog.
TEST_F(SourcePopupsTest, FindInFilesAndInTraceTypedWithTwoArgumentsOpenNothing) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  M->ShowDebugWindow(pConsole, true);
  QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
  const std::function<QWidget*()> Files = [] { return CFindReplaceDialog::GetIfCreated(); };
  const std::function<QWidget*()> Trace = [] { return CFindInTraceDialog::GetIfCreated(); };
  const struct {
    const char* sLine;
    std::function<QWidget*()> Dialog;
    bool Opens;
  } aRows[] = {
      {"Find.TextInFiles (\"g_total\", \"x\")", Files, false},
      {"Find.TextInTrace (\"PUSH\", \"x\")", Trace, false},
      {"Find.TextInFiles (\"g_total\")", Files, true},
      {"Find.TextInTrace (\"PUSH\")", Trace, true},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sLine);
    if (QWidget* p = Row.Dialog()) p->hide();
    const int First = pConsole->GetLineCount();
    pEdit->clear();
    QTest::keyClicks(pEdit, Row.sLine);
    QTest::keyClick(pEdit, Qt::Key_Return);
    QStringList Lines;
    const auto Answered = [&] {
      QCoreApplication::processEvents();
      Lines.clear();
      for (int i = First; i < pConsole->GetLineCount(); i++)
        Lines << pConsole->_GetDisplayLine(i);
      return !Lines.filter(QString::fromLatin1(Row.sLine).left(16)).isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(Answered)) << Lines.join('\n').toStdString();
    EXPECT_EQ(Lines.filter("Wrong parameter count").size(), Row.Opens ? 0 : 1)
        << Lines.join('\n').toStdString();
    const QWidget* pDialog = Row.Dialog();
    EXPECT_EQ(pDialog != nullptr && pDialog->isVisible(), Row.Opens);
    if (QWidget* p = Row.Dialog()) p->hide();
  }
}
