// Tool bars of the main window: their rows and columns, the lines they write and read back,
// the edge cases of the line, closing through Toolbar.Close, and the looks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "core/qutil.h"
#include "gui/framework/CIconCacheStyle.h"
#include "gui/framework/CToolBar.h"
#include "tests/support/test_screenshot.h"
#include "gui/framework/CUserFile.h"
#include "script/action.h"
#include "script/action_table.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/iconcompare.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"

namespace {

enum : int { ID_TOOLBAR_CLOSE = ACTION_ID("Toolbar.Close") };

// A main window with "File" (150 pixels wide) and "Debug" in the first row, "View" alone in a
// second, and a floating "Float"; its Toolbar.Close handler hides the named bar.
struct BARS {
  CStandInMain Main;
  CToolBar* pFile;
  CToolBar* pDebug;
  CToolBar* pView;
  CToolBar* pFloat;
  QStringList aClosed; // arguments of Toolbar.Close

  BARS() {
    QAction* pClose = new QAction(&Main);
    pClose->setObjectName("actionToolbarClose");
    QObject::connect(pClose, &QAction::triggered, [this] {
      const QString Title = ACTION_GetArgs(ID_TOOLBAR_CLOSE).value(0);
      aClosed << Title;
      for (CToolBar* pBar : GetMainToolBars(&Main))
        if (pBar->windowTitle() == Title) pBar->hide();
    });
    ACTION_LinkWidgetActions(&Main);
    pFile = _Add("File");
    pFile->setFixedWidth(150);
    pDebug = _Add("Debug");
    Main.addToolBarBreak();
    pView = _Add("View");
    pFloat = new CToolBar(&Main);
    pFloat->setWindowTitle("Float");
    pFloat->addAction("f");
    pFloat->setWindowFlags(Qt::Tool);
    Main.setCentralWidget(new QWidget(&Main));
    Main.resize(700, 400);
    Main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
    pFloat->move(-40, -30);
    pFloat->show();
    QCoreApplication::processEvents();
  }
  CToolBar* _Add(const char* sTitle) {
    CToolBar* pBar = new CToolBar(&Main);
    pBar->setWindowTitle(sTitle);
    pBar->addAction(QString(sTitle) + " action");
    Main.addToolBar(Qt::TopToolBarArea, pBar);
    return pBar;
  }
};

class ToolBar : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_test");
    pHold = std::make_unique<CDeviceHold>();
  }
  void TearDown() override { pHold.reset(); }
  std::unique_ptr<CDeviceHold> pHold; // from SetUp to the end of TearDown
};

TEST_F(ToolBar, RowsColumnsAndLinesRoundTrip) {
  BARS b;
  ASSERT_EQ(b.pFile->pos(), QPoint(0, 0));
  ASSERT_EQ(b.pDebug->x(), 150);
  EXPECT_EQ(b.pView->x(), 0);
  EXPECT_GT(b.pView->y(), 0);
  EXPECT_EQ(GetMainToolBars(&b.Main).size(), 4);
  EXPECT_EQ(GetToolBarRowPositions(&b.Main), (QList<int>{0, b.pView->y()}));
  EXPECT_EQ(GetToolBarColumnPositions(0, &b.Main), (QList<int>{0, 150}));
  EXPECT_EQ(GetToolBarColumnIndex(150, 0, &b.Main), 1);
  EXPECT_EQ(GetToolBarColumnIndex(151, 0, &b.Main), -1);
  EXPECT_EQ(GetToolBarRowIndex(3, &b.Main), -1);
  const struct {
    CToolBar* pBar;
    const char* sLine;  // written
    int aConfigured[4]; // read back
  } aCase[] = {
      {b.pFile, "OpenToolbar=\"File\", Floating=0, x=0, y=0", {0, 4, 0, 0}},
      {b.pDebug, "OpenToolbar=\"Debug\", Floating=0, x=1, y=0", {0, 4, 1, 0}},
      {b.pView, "OpenToolbar=\"View\", Floating=0, x=0, y=1", {0, 4, 0, 1}},
      {b.pFloat, "", {0, 22, 0, 0}},
  };
  // A floating bar writes its position, negative here, and is read back at 0.
  ASSERT_LT(b.pFloat->x(), 0);
  ASSERT_LT(b.pFloat->y(), 0);
  const std::string FloatLine = QString("OpenToolbar=\"Float\", Floating=1, x=%1, y=%2")
                                    .arg(b.pFloat->x())
                                    .arg(b.pFloat->y())
                                    .toStdString();
  QStringList Lines;
  for (const auto& c : aCase) {
    QString Line;
    GetToolBarConfigStr(c.pBar, Line);
    EXPECT_EQ(Line.toStdString(), c.sLine[0] ? std::string(c.sLine) : FloatLine);
    Lines << Line;
  }
  // Every line is offered to every bar; each takes its own.
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sLine);
    int Taken = 0;
    for (const QString& Line : Lines)
      Taken += c.pBar->ParseUserConfigLine(Line);
    EXPECT_EQ(Taken, 1);
    EXPECT_EQ(c.pBar->GetConfiguredValue(TOOLBAR_SETTING_OPEN_TOOLBAR),
              (int)Util::HashStr(c.pBar->windowTitle()));
    for (int Id = 1; Id < TOOLBAR_NUM_SETTINGS; ++Id)
      EXPECT_EQ(c.pBar->GetConfiguredValue(Id), c.aConfigured[Id]) << Id;
  }
}

TEST_F(ToolBar, EdgeCasesOfTheLine) {
  BARS b;
  CToolBar* p = b.pDebug;
  struct CASE {
    const char* sLine; // offered
    bool Taken;        // ParseUserConfigLine
    int aValue[3];     // Floating, x, y afterwards (before: 4, 7, 7)
  };
  const CASE aCase[] = {
      {"OpenToolbar=\"Debug\", Floating=0, x=2, y=1", true, {4, 2, 1}},
      {"OpenToolbar=\"Debug\", Floating=5, x=-3, y=-1", true, {22, 0, 0}},
      {"OpenToolbar=\"Debug\", Floating=-1", true, {22, 0, 0}},
      {"OpenToolbar=\"Debug\", Floating=yes, x=abc", true, {4, 0, 0}},
      {"OpenToolbar=\"File\", Floating=1, x=5, y=5", false, {4, 7, 7}},
      {"OpenWindow=\"Debug\", x=1", false, {4, 7, 7}},
      {"OpenToolbar=\"Debug\" // , x=9", true, {0, 0, 0}},
      {"OpenToolbar=\"Debug\", x=3 # y=9", true, {0, 3, 0}},
      {"OpenToolbar=\"Deb//ug\", x=3", false, {4, 7, 7}},
      {"OpenToolbar=\"De#bug\", x=3", false, {4, 7, 7}},
      {"openToolbar=\"Debug\", x=3", false, {4, 7, 7}},
      {"  OpenToolbar = \"Debug\" ,  y = 4 ", true, {0, 0, 4}},
      {"", false, {4, 7, 7}},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sLine);
    p->ParseUserConfigLine("OpenToolbar=\"Debug\", Floating=0, x=7, y=7");
    EXPECT_EQ(p->ParseUserConfigLine(c.sLine), c.Taken);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(p->GetConfiguredValue(i + 1), c.aValue[i]) << i;
  }
  // The later of two lines for the same bar wins.
  p->ResetUserConfig();
  for (const char* sLine : {"OpenToolbar=\"Debug\", x=1", "OpenToolbar=\"Debug\", x=2"})
    p->ParseUserConfigLine(sLine);
  EXPECT_EQ(p->GetConfiguredValue(TOOLBAR_SETTING_X), 2);
  EXPECT_EQ(GetToolBarSettingName(4), "");
  EXPECT_EQ(GetToolBarSettingValueStr(p, 4, 1), "");
  int Id = 0, Value = 0;
  EXPECT_FALSE(ParseToolBarSetting("Width=3", Id, Value));
  EXPECT_TRUE(ParseToolBarSetting("x", Id, Value));
  EXPECT_EQ(Value, 0);
}

TEST_F(ToolBar, CloseRunsToolbarClose) {
  BARS b;
  EXPECT_TRUE(b.pFloat->isVisible());
  b.pFloat->close();
  EXPECT_EQ(b.aClosed, QStringList{"Float"});
  EXPECT_TRUE(b.pFloat->isHidden());
  b.pDebug->close();
  EXPECT_EQ(b.aClosed, (QStringList{"Float", "Debug"}));
  EXPECT_TRUE(b.pDebug->isHidden());
  // A hidden bar is in no row: "View" is now alone, the first row holds "File".
  EXPECT_EQ(GetToolBarColumnPositions(0, &b.Main), QList<int>{0});
}

} // namespace

// A tool bar of each look answers the extension buttons' standard icons from its look's cache,
// each the picture a fresh instance of the application's style gives for the same ask, in
// either direction and asked in turn (a cache that kept one direction's picture for both fails:
// the arrows point the other way); a pixmap outside the cache is the style's fresh answer. The
// bar's extension button shows the style's own icon.
TEST_F(ToolBar, LooksGiveTheStylesOwnStandardIcons) {
  BARS b;
  std::unique_ptr<QStyle> pFresh(QStyleFactory::create(QApplication::style()->name()));
  ASSERT_NE(pFresh, nullptr);
  const QStyle::StandardPixmap aPixmap[] = {
      QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
      QStyle::SP_TitleBarNormalButton, QStyle::SP_ArrowBack /* not cached */};
  {
    QStyleOption Left, Right;
    Left.direction = Qt::LeftToRight;
    Right.direction = Qt::RightToLeft;
    EXPECT_NE(pFresh->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &Left)
                  .pixmap(16, 16)
                  .toImage(),
              pFresh->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &Right)
                  .pixmap(16, 16)
                  .toImage())
        << "the direction changes the picture";
  }
  for (const TOOLBAR_LOOK Look : {TOOLBAR_LOOK_LINED, TOOLBAR_LOOK_PLAIN, TOOLBAR_LOOK_SPACED}) {
    CToolBar* pBar = new CToolBar(&b.Main);
    pBar->setWindowTitle("Look");
    pBar->addAction("Look action");
    SetToolBarLook(pBar, Look);
    b.Main.addToolBar(Qt::TopToolBarArea, pBar);
    for (const Qt::LayoutDirection Direction :
         {Qt::LeftToRight, Qt::RightToLeft, Qt::LeftToRight}) {
      QStyleOption Option;
      Option.initFrom(pBar);
      Option.direction = Direction;
      for (const QStyle::StandardPixmap Pixmap : aPixmap) {
        SCOPED_TRACE(QString("look %1 pixmap %2 direction %3")
                         .arg(Look)
                         .arg(Pixmap)
                         .arg(Direction)
                         .toStdString());
        const QIcon First = pBar->style()->standardIcon(Pixmap, &Option, pBar);
        ICONTEST_ExpectSame(First, pFresh->standardIcon(Pixmap, &Option, pBar));
        const QIcon Again = pBar->style()->standardIcon(Pixmap, &Option, pBar);
        EXPECT_EQ(First.cacheKey() == Again.cacheKey(), CIconCacheStyle::IsCached(Pixmap));
      }
    }
    auto* pExtension = pBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(pExtension, nullptr);
    QStyleOption Option;
    Option.initFrom(pExtension);
    SCOPED_TRACE("the extension button");
    ICONTEST_ExpectSame(
        pExtension->icon(),
        pFresh->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &Option, pExtension));
  }
}

// Each look draws its widgets pixel for pixel as Qt's style-sheet engine draws them under the
// sheet the look stands for, at the same size hint: a tool bar with a button and a drop-down
// box, a status bar with two items, a menu button whose arrow the sheet hid (plain, under the
// mouse and pressed).
TEST(ToolBarLook, DrawsWhatTheStyleSheetEngineDraws) {
  TEST_App("gui_framework_test");
  const QString Lined = "QToolBar {background-color:palette(window);border-top:1px solid "
                        "palette(light); border-bottom:1px solid palette(dark)}";
  QPixmap Picture(13, 13);
  Picture.fill(Qt::darkBlue);
  QMenu Menu;
  Menu.addAction("Item");
  const auto ToolBar = [&](QWidget* pParent) {
    QToolBar* pBar = new QToolBar(pParent);
    pBar->addAction(QIcon(Picture), "Go");
    QComboBox* pBox = new QComboBox(pBar);
    pBox->addItem("Clear On Reset");
    pBar->addWidget(pBox);
    pBar->addAction("Text");
    return pBar;
  };
  const auto StatusBar = [&](QWidget* pParent) {
    QStatusBar* pBar = new QStatusBar(pParent);
    pBar->addWidget(new QLabel("Ready"));
    pBar->addPermanentWidget(new QLabel("Halted"));
    return pBar;
  };
  const auto MenuButton = [&](QWidget* pParent) {
    QToolButton* pButton = new QToolButton(pParent);
    pButton->setIcon(QIcon(Picture));
    pButton->setIconSize(QSize(13, 13));
    pButton->setPopupMode(QToolButton::InstantPopup);
    pButton->setAutoRaise(true);
    pButton->setMenu(&Menu);
    return pButton;
  };
  const struct {
    const char* sWhat;
    std::function<QWidget*(QWidget*)> Make;
    QString Sheet;
    TOOLBAR_LOOK Look;
    int Mouse; // 0 none, 1 under the mouse, 2 pressed
  } aCase[] = {
      {"form tool bar", ToolBar, Lined, TOOLBAR_LOOK_LINED, 0},
      {"tool bar without lines", ToolBar, Lined + "\nQToolBar{border: 0px}", TOOLBAR_LOOK_PLAIN, 0},
      {"spaced tool bar", ToolBar, Lined + "\nQToolBar{spacing:5px;}", TOOLBAR_LOOK_SPACED, 0},
      {"status bar", StatusBar, "QStatusBar::item {border: 0px solid black}", TOOLBAR_LOOK_LINED,
       0},
      {"menu button", MenuButton, "QToolButton::menu-indicator{image: none;}", TOOLBAR_LOOK_LINED,
       0},
      {"menu button under the mouse", MenuButton, "QToolButton::menu-indicator{image: none;}",
       TOOLBAR_LOOK_LINED, 1},
      {"menu button pressed", MenuButton, "QToolButton::menu-indicator{image: none;}",
       TOOLBAR_LOOK_LINED, 2},
  };
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    QWidget Top;
    QWidget* pEngine = Case.Make(&Top);
    QWidget* pLook = Case.Make(&Top);
    pEngine->setStyleSheet(Case.Sheet);
    SetToolBarLook(pLook, Case.Look);
    EXPECT_TRUE(HasToolBarLook(pLook));
    EXPECT_FALSE(HasToolBarLook(pEngine));
    EXPECT_TRUE(pLook->styleSheet().isEmpty());
    pEngine->ensurePolished();
    pLook->ensurePolished();
    ASSERT_EQ(pLook->sizeHint(), pEngine->sizeHint());
    const QSize Size = pEngine->sizeHint().expandedTo(QSize(60, 20));
    // Away from the window's corner, where the pointer may rest.
    pEngine->setGeometry(QRect(QPoint(20, 20), Size));
    pLook->setGeometry(QRect(QPoint(20, 20 + Size.height()), Size));
    Top.resize(Size.width() + 20, 2 * Size.height() + 20);
    Top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Top));
    if (Case.Mouse != 0) {
      for (QWidget* pButton : {pEngine, pLook}) {
        static_cast<QToolButton*>(pButton)->setDown(Case.Mouse == 2);
        pButton->setAttribute(Qt::WA_UnderMouse, true);
      }
    }
    EXPECT_EQ(TEST_PixelsDiffering(pLook, pEngine), 0);
    // The widgets on a bar keep the application's style.
    for (QWidget* pChild : pLook->findChildren<QWidget*>())
      EXPECT_EQ(pChild->style(), QApplication::style()) << pChild->metaObject()->className();
  }
}
