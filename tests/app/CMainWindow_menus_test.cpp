// The menus the main window builds at run time (the View menu's sections and sub-menus, the
// Window menu) opened through the real widgets, and the About dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include "app/CAboutDialog.h"
#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/styleids.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSourceWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "script/action.h"
#include "script/action_table.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/source/srctest_util.h"

// White-box access to the main window's fields.
namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow& M() { return *TEST_MainWindow("app_mainwindow_menus_test"); }
  static const Ui_MainWindow& Ui() { return M().m_Ui; }
  static QList<CWindow*>& Windows() { return M().m_Windows; }
  static QList<CWindow*>& Memory() { return M().m_MemoryWindows; }
  static CSourceWindow* Source() { return qobject_cast<CSourceWindow*>(M().m_SourceWindow); }
  static QMap<QAction*, CWindow*>& WindowActions() { return M().m_WindowActions; }
  static CWindow* Rtos() { return M().m_RTOSWindow; }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

// The menu's entries as texts: "-" a plain separator, "[title]" a titled one, "+" marks a
// checked entry.
QStringList _Entries(const QMenu* pMenu) {
  QStringList aTexts;
  for (const QAction* pAction : pMenu->actions()) {
    if (pAction->isSeparator()) {
      aTexts << "-";
      continue;
    }
    const QWidgetAction* pWidget = qobject_cast<const QWidgetAction*>(pAction);
    const CMenuSeparator* pSep =
        pWidget != nullptr ? qobject_cast<CMenuSeparator*>(pWidget->defaultWidget()) : nullptr;
    if (pSep != nullptr) {
      aTexts << "[" + pSep->GetTitle() + "]";
      continue;
    }
    aTexts << (pAction->isChecked() ? "+" : "") + pAction->text();
  }
  return aTexts;
}

// Opens the menu as the user does, so that its aboutToShow runs; closes it again.
QStringList _OpenMenu(QMenu* pMenu) {
  pMenu->popup(QPoint(10, 10));
  EXPECT_TRUE(QTest::qWaitFor([pMenu] { return pMenu->isVisible(); }));
  const QStringList aEntries = _Entries(pMenu);
  pMenu->hide();
  return aEntries;
}

// Shows the main window once; every debug window is hidden then.
CMainWindow* _ShownMain() {
  CMainWindow* pMain = &T::M();
  if (!pMain->isVisible()) {
    QSignalSpy Ready(pMain, &CMainWindow::InitComplete);
    pMain->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Ready.count() >= 1; }));
  }
  pMain->HideAllWindows();
  return pMain;
}

CWindow* _WindowNamed(const QString& Name) {
  for (CWindow* pWindow : T::Windows()) {
    if (pWindow != nullptr && pWindow->GetName() == Name) return pWindow;
  }
  return nullptr;
}

void _Show(CWindow* pWindow) {
  ASSERT_NE(pWindow, nullptr);
  T::M().ShowDebugWindow(pWindow, false);
  ASSERT_TRUE(QTest::qWaitFor([pWindow] { return pWindow->IsOpen(); }));
}

} // namespace

TEST(ViewMenu, SectionNamesAndTitledSeparators) {
  const struct {
    int Section;
    const char* sName;
  } aCases[] = {{-1, ""},           {0, "General"}, {1, "Advanced"}, {2, "Static"},
                {3, "Information"}, {4, ""},        {99, ""}};
  for (const auto& Case : aCases)
    EXPECT_EQ(CMainWindow::GetViewMenuSectionName(Case.Section), QString(Case.sName))
        << Case.Section;
  // The four first separators carry the titles; the fifth, before the tool bars, stays plain.
  QStringList aSeparators;
  for (const QString& Entry : _Entries(T::Ui().menuView)) {
    if (Entry.startsWith('[') || Entry == "-") aSeparators << Entry;
  }
  EXPECT_EQ(aSeparators,
            QStringList({"[General]", "[Advanced]", "[Static]", "[Information]", "-"}));
  const QStringList aView = _Entries(T::Ui().menuView);
  EXPECT_EQ(aView.first(), "[General]");
  EXPECT_EQ(aView.value(aView.indexOf("[Information]") + 1), "&Console");
}

// The sub-menu lists the new-window command and the open instances; a closed instance is not
// listed; an entry shows its instance.
TEST(ViewMenu, MemorySubMenuListsTheOpenInstances) {
  CMainWindow* pMain = _ShownMain();
  QAction* pView = T::Ui().Action("actionWindowShowMemory");
  ASSERT_NE(pView, nullptr);
  ASSERT_NE(pView->menu(), nullptr);
  EXPECT_EQ(_OpenMenu(pView->menu()), QStringList({"New Memory Window", "-"}));
  pMain->AddMemoryWindow();
  ASSERT_GE(T::Memory().size(), 2);
  _Show(T::Memory()[0]);
  _Show(T::Memory()[1]);
  const QString First = T::Memory()[0]->GetDisplayName();
  const QString Second = T::Memory()[1]->GetDisplayName();
  EXPECT_EQ(_OpenMenu(pView->menu()), QStringList({"New Memory Window", "-", First, Second}));
  // Every entry maps to its window; entries of earlier openings are gone from the map.
  int Mapped = 0;
  QAction* pSecond = nullptr;
  for (QAction* pAction : pView->menu()->actions()) {
    if (!T::WindowActions().contains(pAction)) continue;
    Mapped++;
    if (pAction->text() == Second) pSecond = pAction;
  }
  EXPECT_EQ(Mapped, 2);
  ASSERT_NE(pSecond, nullptr);
  T::Memory()[0]->GetDock()->hide();
  EXPECT_EQ(T::WindowActions().value(pSecond), T::Memory()[1]);
  pSecond->trigger();
  EXPECT_TRUE(T::Memory()[1]->IsOpen());
  EXPECT_EQ(_OpenMenu(pView->menu()), QStringList({"New Memory Window", "-", Second}));
  // A removed instance leaves no entry that names it.
  CWindow* pGone = T::Memory()[1];
  pMain->RemoveMemoryWindow(pGone);
  EXPECT_FALSE(T::WindowActions().values().contains(pGone));
}

// With an RTOS plug-in loaded the View menu lists the RTOS window under the OS's name, the
// View tool bar shows its button and Shift+Alt+O opens it; without one neither shows.
TEST(ViewMenu, RtosEntryFollowsTheLoadedPlugin) {
  CMainWindow* pMain = _ShownMain();
  QAction* pShow = T::Ui().Action("actionWindowShowOS");
  ASSERT_NE(pShow, nullptr);
  QToolBar* pBar = T::Ui().toolBarView;
  ASSERT_NE(pBar, nullptr);
  pBar->show();
  // Room for every button of the bar, none in its extension menu.
  const QSize Size = pMain->size();
  pMain->resize(4000, Size.height());
  QMenu* pView = T::Ui().menuView;
  // Whether the open View menu shows the entry, and the tool bar its button.
  const auto InMenu = [&] {
    pView->popup(QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([pView] { return pView->isVisible(); }));
    const bool Shown = !pView->actionGeometry(pShow).isEmpty();
    pView->hide();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    return Shown;
  };
  const auto OnBar = [&] {
    const QWidget* pButton = pBar->widgetForAction(pShow);
    return pButton != nullptr && pButton->isVisible();
  };
  EXPECT_FALSE(InMenu());
  EXPECT_FALSE(OnBar());
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Project.SetOSPlugin", {RTOS_SCRIPT_FIXTURE}), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pShow->isVisible(); }));
  EXPECT_TRUE(InMenu());
  EXPECT_EQ(pShow->text(), "&Test RTOS");
  EXPECT_TRUE(QTest::qWaitFor(OnBar));
  ASSERT_NE(T::Rtos(), nullptr);
  EXPECT_FALSE(T::Rtos()->IsOpen());
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  QTest::keyClick(pMain->windowHandle(), Qt::Key_O, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return T::Rtos()->IsOpen(); }));
  CJavaScriptManager::GetInstance()->UnloadAll();
  pMain->UpdateActions();
  EXPECT_FALSE(pShow->isVisible());
  pMain->HideAllWindows();
  pMain->resize(Size);
}

// The source window without documents is empty, yet keeps its tab bar and editor in view: no
// empty-window frame takes their place.
TEST(SourceWindow, EmptyWithoutDocumentsKeepsItsView) {
  _ShownMain();
  CSourceWindow* pSource = T::Source();
  ASSERT_NE(pSource, nullptr);
  pSource->CloseAll();
  EXPECT_TRUE(pSource->IsEmpty());
  QTemporaryDir Dir;
  QFile File(Dir.filePath("one.c"));
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("int one;\n");
  File.close();
  pSource->Open(File.fileName());
  EXPECT_FALSE(pSource->IsEmpty());
  pSource->CloseAll();
  EXPECT_TRUE(pSource->IsEmpty());
  pSource->Repaint();
  pSource->update();
  QWidget* pCentral = pSource->centralWidget();
  ASSERT_NE(pCentral, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pCentral->isVisible(); }));
  EXPECT_TRUE(pSource->GetEditor()->isVisible());
  const QWidget* pFrame = pSource->findChild<QWidget*>("buttonFrame");
  ASSERT_NE(pFrame, nullptr);
  EXPECT_FALSE(pFrame->isVisible());
}

// The groups: window commands, open windows by display name with the View menu's mnemonics
// (the focused one checked), document commands, tabbed documents numbered (the current one
// checked, unsaved ones marked).
TEST(WindowMenu, GroupsWindowsAndDocuments) {
  CMainWindow* pMain = _ShownMain();
  for (const char* sName : {"Registers 1", "Disassembly", "Break & Tracepoints", "Console"})
    _Show(_WindowNamed(sName));
  // Documents: basic.c and util.c with tabs, util.c edited, header.h registered only.
  QTemporaryDir Dir;
  for (const char* sName : {"basic.c", "util.c", "header.h"}) {
    QFile File(Dir.filePath(sName));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("int x;\n");
  }
  CSourceWindow* pSource = T::Source();
  ASSERT_NE(pSource, nullptr);
  pSource->Open(Dir.filePath("basic.c"));
  pSource->Register(Dir.filePath("header.h"));
  pSource->Open(Dir.filePath("util.c"));
  CSourceEditorAccess(*pSource->GetEditor()).EnsureTextEdit();
  QTextCursor(pSource->GetEditor()->GetTextEdit()->document()).insertText("y");
  emit pSource->GetEditor()->DocumentEdited(EDIT_EVENT());
  // Room for both tabs in the tab bar's font, so that bringing the second to the front does
  // not move it to the first place as a tab out of sight would be.
  const QTabBar* pBar = pSource->GetTabBar();
  const int Span = pBar->tabRect(1).right() - pBar->tabRect(0).left();
  const QSize Size = pMain->size();
  if (pSource->width() < 2 * Span)
    pMain->resize(Size.width() + 2 * Span - pSource->width(), Size.height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSource->width() >= 2 * Span; }));
  pSource->Open(Dir.filePath("basic.c"));
  // The focus in the disassembly window.
  CWindow* pDasm = _WindowNamed("Disassembly");
  pMain->ShowDebugWindow(pDasm, true);
  pDasm->setFocus();
  (void)QTest::qWaitFor([pDasm] { return pDasm->HasFocus(); }, 500);
  const bool DasmFocused = pDasm->HasFocus();
  const QStringList aWindows = {"&Break && Tracepoints", "&Console",
                                QString(DasmFocused ? "+" : "") + "&Disassembly", "&Registers 1"};
  QStringList aExpected;
  for (int Id : {107, 108, 110})
    aExpected << ACTION_GetQAction(Id)->text();
  aExpected << "-" << aWindows << "-";
  for (int Id : {6, 7, 9})
    aExpected << ACTION_GetQAction(Id)->text();
  // Tab order: a document opened in mode 0 takes the first tab.
  aExpected << "-"
            << "&1 util.c*"
            << "+&2 basic.c";
  // "Registers 1" has no View entry of its name: no mnemonic of its own.
  aExpected.replace(aExpected.indexOf("&Registers 1"), "Registers 1");
  EXPECT_EQ(_OpenMenu(T::Ui().menuWindow), aExpected);
  // A document entry brings its document to the front; a window entry shows its window.
  for (QAction* pAction : T::Ui().menuWindow->actions()) {
    if (pAction->text() == "&1 util.c*") pAction->trigger();
  }
  EXPECT_EQ(pSource->GetActiveFile()->FileName, "util.c");
  _WindowNamed("Console")->GetDock()->hide();
  QAction Entry("&Console", nullptr);
  pMain->OnWindowMenuActionTriggered(&Entry); // hidden: no longer an open window
  EXPECT_FALSE(_WindowNamed("Console")->IsOpen());
  _Show(_WindowNamed("Console"));
  pMain->OnWindowMenuActionTriggered(&Entry);
  EXPECT_TRUE(_WindowNamed("Console")->IsOpen());
  pMain->resize(Size);
}

// Window entries: the display name's ampersands doubled, the View menu's mnemonic inserted
// when a View entry has the same text; one entry per display name, for the later window.
TEST(WindowMenu, EntryTextsAndDuplicateNames) {
  CMainWindow* pMain = _ShownMain();
  CWindow* pBreak = _WindowNamed("Break & Tracepoints");
  CWindow* pTerminal = _WindowNamed("Terminal");
  _Show(pBreak);
  _Show(pTerminal);
  QMenu Menu;
  pMain->AddWindowGroupToWindowMenu(&Menu);
  EXPECT_EQ(_Entries(&Menu), QStringList({"&Break && Tracepoints", "&Terminal"}));
  QMap<QString, CWindow*> Open;
  pMain->GetOpenWindows(Open);
  EXPECT_EQ(Open.keys(), QStringList({"Break & Tracepoints", "Terminal"}));
  // Two windows named alike: the later one in the window list stands for the name.
  const QString Saved = pBreak->GetName();
  pTerminal->SetName("Break & Tracepoints");
  Open.clear();
  pMain->GetOpenWindows(Open);
  EXPECT_EQ(Open.size(), 1);
  const int iBreak = T::Windows().indexOf(pBreak), iTerminal = T::Windows().indexOf(pTerminal);
  EXPECT_EQ(Open.value("Break & Tracepoints"), iTerminal > iBreak ? pTerminal : pBreak);
  pTerminal->SetName("Terminal");
  (void)Saved;
  // Nothing for a null menu.
  pMain->AddWindowGroupToWindowMenu(nullptr);
  pMain->AddDocGroupToWindowMenu(nullptr);
}

//
// About
//

namespace {

// The text of every span of the HTML, in order.
QStringList _SpanTexts(const QString& Html) {
  static const QRegularExpression Rx("<span[^>]*>([^<]*)</span>");
  QStringList aTexts;
  for (auto It = Rx.globalMatch(Html); It.hasNext();)
    aTexts << It.next().captured(1);
  return aTexts;
}

} // namespace

// The sizes replace in one pass (11 points never become 13), the family is escaped, the
// values land in their spans.
TEST(AboutDialog, TemplateAtSeveralFontSizes) {
  const struct {
    int Points;
    const char* sBody;
    const char* sProduct;
  } aCases[] = {{8, "font-size:8pt", "font-size:10pt"},
                {9, "font-size:9pt", "font-size:11pt"},
                {11, "font-size:11pt", "font-size:13pt"},
                {12, "font-size:12pt", "font-size:14pt"}};
  for (const auto& Case : aCases) {
    QFont Font("Some <Font>", Case.Points);
    const QString Html = CAboutDialog::FillTemplate(CAboutDialog::GetTemplate(), Font, "V1.2<a>",
                                                    "Dec 16 2026", "01:02:03");
    EXPECT_EQ(Html.count("font-size:" + QString::number(Case.Points + 2) + "pt"), 1) << Case.Points;
    EXPECT_EQ(Html.count(QString(Case.sProduct)), 1) << Case.Points;
    EXPECT_EQ(Html.count(QString(Case.sBody)), 13) << Case.Points;
    EXPECT_EQ(Html.count("MS Shell Dlg 2"), 0);
    EXPECT_EQ(Html.count("font-family:'Some &lt;Font&gt;'"), 14);
    const QStringList aSpans = _SpanTexts(Html);
    // The spans with text (empty lines hold a line break).
    EXPECT_EQ(aSpans, QStringList({"Tavio (x64) ", "The Yelkin Debugger", "V1.2&lt;a&gt;",
                                   "Compiled on:", "Dec 16 2026", "01:02:03",
                                   "Software for debugging ", "Arm and RISC-V ", "applications"}));
  }
}

// The dialog of Help.About: the form's values, the text at the application font of 8 and 12
// points as the text box holds it, OK closes it.
TEST(AboutDialog, HelpAboutShowsTheFilledDialog) {
  CMainWindow* pMain = &T::M();
  const QFont Saved = GetAppFont(FONT_APP);
  for (int Points : {8, 12}) {
    QFont Font = Saved;
    Font.setPointSize(Points);
    SetAppFont(FONT_APP, Font, false);
    CAboutDialog Dialog(pMain);
    EXPECT_EQ(Dialog.objectName(), "AboutDialog");
    EXPECT_EQ(Dialog.windowTitle(), "About Tavio");
    EXPECT_TRUE(Dialog.isModal());
    EXPECT_EQ(Dialog.m_Ui.buttonClose->text(), "  OK  ");
    EXPECT_FALSE(Dialog.m_Ui.labelKorvan->pixmap().isNull());
    const QString Plain = Dialog.m_Ui.textEdit->toPlainText();
    EXPECT_TRUE(Plain.startsWith("Tavio (x64) \nThe Yelkin Debugger\n")) << Plain.toStdString();
    EXPECT_TRUE(Plain.contains(APP_GetVersionText() + "\n"));
    EXPECT_TRUE(Plain.contains("\n" + APP_GetBuildDate() + "\n" + APP_GetBuildTime() + "\n"));
    // Read back from the text box: the product line 2 points above the body.
    QTextCursor Cursor(Dialog.m_Ui.textEdit->document());
    Cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(Cursor.charFormat().font().pointSize(), Points + 2);
    EXPECT_EQ(Cursor.charFormat().font().family(), Font.family());
    Cursor.movePosition(QTextCursor::NextBlock);
    Cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(Cursor.charFormat().font().pointSize(), Points);
    if (Points == 12 && qEnvironmentVariableIsSet("TAVIO_SCREENSHOT_DIR")) {
      QDir().mkpath(qEnvironmentVariable("TAVIO_SCREENSHOT_DIR"));
      Dialog.grab().save(qEnvironmentVariable("TAVIO_SCREENSHOT_DIR") + "/about_dialog.png");
    }
  }
  SetAppFont(FONT_APP, Saved, false);
  // The command runs the dialog modally; its OK button ends it.
  QString Title;
  QTimer::singleShot(0, [&Title] {
    QWidget* pModal = QApplication::activeModalWidget();
    ASSERT_NE(pModal, nullptr);
    Title = pModal->windowTitle();
    QPushButton* pOk = pModal->findChild<QPushButton*>("buttonClose");
    ASSERT_NE(pOk, nullptr);
    QTest::mouseClick(pOk, Qt::LeftButton);
  });
  ACTION_Execute(ACTION_ID("Help.About"));
  EXPECT_EQ(Title, "About Tavio");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
