// The welcome screen on its real widgets: the choice each key and click reports, the recent
// projects' drop-down, the application font with the heading kept bold, and a grab with the
// four choices in order.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>

#include "core/styleids.h"
#include "gui/widgets/CWelcomeScreen.h"
#include "gui/widgets/colors.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"

namespace {

std::string _ConfigHome = TEST_IsolateConfigHome("welcome_test");

const char* const _apButtons[] = {"buttonStartEmpty", "buttonCreateNew", "buttonLoadExisting",
                                  "buttonLoadRecent"};

class WelcomeScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_widgets_welcome_test");
    Paths = {"/projects/first.ydebug", "/projects/R&D/second.ydebug", "/projects/third.ydebug"};
    pParent = std::make_unique<QWidget>();
    pParent->setGeometry(50, 60, 800, 600);
    pParent->show();
  }
  void TearDown() override { pParent.reset(); }
  // Shows the screen over the parent and waits until it has the keyboard.
  static bool _Show(CWelcomeScreen* pScreen) {
    pScreen->show();
    return QTest::qWaitForWindowActive(pScreen);
  }
  // The choice and path after the screen closed.
  static bool _Closed(CWelcomeScreen* pScreen) {
    return QTest::qWaitFor([pScreen] { return !pScreen->isVisible(); }, 5000);
  }
  std::unique_ptr<QWidget> pParent; // the main window's stand-in
  QStringList Paths;
};

// The keys: E, N and O choose 0, 1 and 2; R and Return right after the screen is shown choose
// the most recent project; with no recent projects R starts empty and the drop-down stays off;
// Escape reports no choice.
TEST_F(WelcomeScreenTest, KeysReportTheirChoices) {
  const struct {
    Qt::Key Key;
    bool WithRecent;
    int Choice;
    const char* sPath;
  } aCases[] = {
      {Qt::Key_E, true, WELCOME_START_EMPTY, ""},
      {Qt::Key_N, true, WELCOME_CREATE_NEW, ""},
      {Qt::Key_O, true, WELCOME_OPEN_EXISTING, ""},
      {Qt::Key_R, true, WELCOME_OPEN_RECENT, "/projects/first.ydebug"},
      {Qt::Key_Return, true, WELCOME_OPEN_RECENT, "/projects/first.ydebug"},
      {Qt::Key_R, false, WELCOME_START_EMPTY, ""},
      {Qt::Key_Escape, true, WELCOME_NONE, ""},
  };
  for (const auto& Case : aCases) {
    SCOPED_TRACE(QTest::toString(QKeySequence(Case.Key)));
    SCOPED_TRACE(Case.WithRecent);
    CWelcomeScreen Screen(pParent.get());
    Screen.SetRecentProjects(Case.WithRecent ? Paths : QStringList());
    EXPECT_EQ(Screen.findChild<QToolButton*>("buttonDropDown")->isEnabled(), Case.WithRecent);
    ASSERT_TRUE(_Show(&Screen));
    EXPECT_EQ(QApplication::focusWidget(), Screen.findChild<QPushButton*>("buttonLoadRecent"));
    QTest::keyClick(&Screen, Case.Key);
    ASSERT_TRUE(_Closed(&Screen));
    EXPECT_EQ(Screen.GetChoice(), Case.Choice);
    EXPECT_EQ(Screen.GetProjectPath(), Case.sPath);
  }
}

// The drop-down lists the paths as they are (an "&" is no mnemonic); its third entry, chosen
// with the keys in the popped-up menu, reports that path.
TEST_F(WelcomeScreenTest, DropDownEntryReportsItsPath) {
  for (int Entry = 0; Entry < 3; Entry++) {
    SCOPED_TRACE(Entry);
    CWelcomeScreen Screen(pParent.get());
    Screen.SetRecentProjects(Paths);
    ASSERT_TRUE(_Show(&Screen));
    QStringList Shown;
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(pMenu, nullptr);
      for (QAction* pAction : pMenu->actions())
        Shown << pAction->text();
      for (int i = 0; i <= Entry; i++)
        QTest::keyClick(pMenu, Qt::Key_Down);
      QTest::keyClick(pMenu, Qt::Key_Return);
    });
    QTest::mouseClick(Screen.findChild<QToolButton*>("buttonDropDown"), Qt::LeftButton);
    ASSERT_TRUE(_Closed(&Screen));
    EXPECT_EQ(Shown, QStringList({"/projects/first.ydebug", "/projects/R&&D/second.ydebug",
                                  "/projects/third.ydebug"}));
    EXPECT_EQ(Screen.GetChoice(), WELCOME_OPEN_RECENT);
    EXPECT_EQ(Screen.GetProjectPath(), Paths[Entry]);
  }
}

// The form: title, texts, the four flat buttons with their padded icons and least height, the
// panel in the window colour, the width 1.1 times the natural width.
TEST_F(WelcomeScreenTest, FormShowsTheFourChoices) {
  CWelcomeScreen Screen(pParent.get());
  EXPECT_EQ(Screen.objectName(), "WelcomeScreen");
  EXPECT_EQ(Screen.windowTitle(), "Tavio - The Yelkin Debugger");
  EXPECT_EQ(Screen.findChild<QLabel*>("labelTitle")->text(),
            "Welcome to Tavio - The Yelkin Debugger");
  EXPECT_TRUE(Screen.findChild<QLabel*>("labelTitle")->font().bold());
  EXPECT_EQ(Screen.findChild<QLabel*>("labelSubTitle")->text(), "What do you want to do?");
  const char* const apTexts[] = {"  Start with &Empty Project ", "  Create &New Project ",
                                 "  &Open Existing Project ", "  Open &Recent Project "};
  const char* const apKeys[] = {"E", "N", "O", "R"};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(_apButtons[i]);
    auto* pButton = Screen.findChild<QPushButton*>(_apButtons[i]);
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->text(), apTexts[i]);
    EXPECT_EQ(pButton->shortcut(), QKeySequence(apKeys[i]));
    EXPECT_TRUE(pButton->isFlat());
    EXPECT_FALSE(pButton->autoDefault() || pButton->isDefault());
    EXPECT_EQ(pButton->iconSize(), QSize(26, 16));
    // The padding is transparent, the icon drawn to its right.
    const QImage Icon = pButton->icon().pixmap(pButton->iconSize()).toImage();
    bool PadClear = true, Drawn = false;
    for (int y = 0; y < Icon.height(); y++) {
      for (int x = 0; x < Icon.width(); x++) {
        if (x < 10) PadClear = PadClear && qAlpha(Icon.pixel(x, y)) == 0;
        if (x >= 10) Drawn = Drawn || qAlpha(Icon.pixel(x, y)) != 0;
      }
    }
    EXPECT_TRUE(PadClear && Drawn);
    EXPECT_GE(pButton->minimumHeight(), 3 * QFontMetrics(pButton->font()).height());
  }
  EXPECT_EQ(Screen.findChild<QFrame*>("frameButtons")->palette().color(QPalette::Window),
            GetWindowColor());
  EXPECT_EQ(Screen.width(), Screen.sizeHint().width() * 11 / 10);
  EXPECT_FALSE(Screen.findChild<QToolButton*>("buttonDropDown")->isEnabled());
}

// Run with the application font: every text takes it, the heading stays bold; the grab shows
// the four choices one under the other.
TEST_F(WelcomeScreenTest, AppFontKeepsTheHeadingBold) {
  QFont AppFont = GetDefaultAppFont(FONT_APP);
  AppFont.setPointSize(AppFont.pointSize() + 3);
  SetAppFont(FONT_APP, AppFont, false);
  CWelcomeScreen Screen(pParent.get());
  Screen.SetRecentProjects(Paths);
  QFont Heading, SubTitle;
  QList<int> Tops;
  bool InGrab = true;
  CPromptAnswerer Answers;
  PROMPT_ANSWER Answer = PROMPT_Escape();
  Answer.Action = [&](QDialog* pDialog) {
    Heading = pDialog->findChild<QLabel*>("labelTitle")->font();
    SubTitle = pDialog->findChild<QLabel*>("labelSubTitle")->font();
    const QImage Grab = pDialog->grab().toImage();
    TEST_SaveScreenshot(Grab, "WelcomeScreen");
    for (const char* sName : _apButtons) {
      auto* pButton = pDialog->findChild<QPushButton*>(sName);
      const QRect Rect(pButton->mapTo(pDialog, QPoint(0, 0)), pButton->size());
      Tops.append(Rect.top());
      InGrab = InGrab && pButton->isVisible() && Grab.rect().contains(Rect);
    }
  };
  Answers.Push(Answer);
  CWelcomeScreen::ExecWithAppFont(&Screen);
  RemoveAppFontOverride(FONT_APP, false);
  EXPECT_EQ(Answers.Unexpected(), 0);
  EXPECT_TRUE(Heading.bold());
  EXPECT_EQ(Heading.pointSize(), AppFont.pointSize());
  EXPECT_EQ(Heading.family(), AppFont.family());
  EXPECT_FALSE(SubTitle.bold());
  EXPECT_EQ(SubTitle.pointSize(), AppFont.pointSize());
  ASSERT_EQ(Tops.size(), 4);
  for (int i = 1; i < 4; i++)
    EXPECT_GT(Tops[i], Tops[i - 1]) << _apButtons[i];
  EXPECT_TRUE(InGrab);
  EXPECT_EQ(Screen.GetChoice(), WELCOME_NONE);
}

} // namespace
