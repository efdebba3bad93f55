// The dock of a debug window: keys pressed in it trigger the hosted window's actions of that
// shortcut, its close button runs Window.Close (the dock is hidden, never destroyed), and a
// floating dock left off the screen comes back when shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

#include "gui/framework/CIconCacheStyle.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "tests/gui/framework/iconcompare.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"

namespace {

enum : int { ID_WINDOW_CLOSE = ACTION_ID("Window.Close") };

// The stand-in with a Window.Close handler that hides the named window's dock, as the main
// window's does, and the probe window docked.
struct CLOSABLE {
  CStandInMain Main;
  CDockWindow* pDock;
  CProbeWindow* pWindow;
  QStringList aClosed; // arguments of the Window.Close commands

  CLOSABLE() {
    QAction* pClose = new QAction(&Main);
    pClose->setObjectName("actionWindowClose");
    // Through the window's handlers, as the main window connects its commands: echoed.
    Main.ConnectAction(pClose, &Main, [this] {
      const QString Name = ACTION_GetArgs(ID_WINDOW_CLOSE).value(0);
      aClosed << Name;
      if (CWindow* pWin = Main.Find(Name)) pWin->GetDock()->hide();
    });
    ACTION_LinkWidgetActions(&Main);
    pDock = new CDockWindow(&Main);
    pDock->setObjectName("Probe");
    pDock->setWindowTitle("Probe");
    pWindow = new CProbeWindow(pDock, "Probe");
    pDock->setWidget(pWindow);
    Main.Echo(pWindow);
    Main.setCentralWidget(new QWidget(&Main));
    Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
    Main.resize(600, 400);
    Main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
  }
};

class DockWindow : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_test");
    pHold = std::make_unique<CDeviceHold>();
  }
  void TearDown() override { pHold.reset(); }
  std::unique_ptr<CDeviceHold> pHold; // from SetUp to the end of TearDown
};

TEST_F(DockWindow, KeyTriggersEveryActionOfThatShortcut) {
  CLOSABLE c;
  int aCount[3] = {};
  const char* const asShortcut[] = {"Ctrl+K", "Ctrl+K", "Ctrl+J"};
  for (int i = 0; i < 3; ++i) {
    QAction* pAction = new QAction(c.pWindow);
    pAction->setShortcut(QKeySequence(asShortcut[i]));
    QObject::connect(pAction, &QAction::triggered, [&aCount, i] { aCount[i]++; });
    c.pWindow->addAction(pAction);
  }
  c.pDock->setFloating(true); // the main window's shortcuts do not reach it
  QKeyEvent Press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
  QCoreApplication::sendEvent(c.pDock, &Press);
  EXPECT_EQ(1, aCount[0]);
  EXPECT_EQ(1, aCount[1]);
  EXPECT_EQ(0, aCount[2]);
  QKeyEvent Plain(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier);
  QCoreApplication::sendEvent(c.pDock, &Plain);
  EXPECT_EQ(1, aCount[0]);
}

QStringList _EchoLines; // console lines of the command echo

void _OnEchoLine(const QString& Line, I32) {
  _EchoLines << Line;
}

TEST_F(DockWindow, CloseRunsWindowCloseAndKeepsTheDock) {
  CLOSABLE c;
  _EchoLines.clear();
  CMDECHO_SetLineSink(_OnEchoLine);
  QPointer<CDockWindow> pDock = c.pDock;
  EXPECT_TRUE(pDock->close() == false || pDock->isHidden());
  EXPECT_EQ(QStringList{"Probe"}, c.aClosed);
  // The console echoes the command as a script would run it.
  ASSERT_FALSE(_EchoLines.isEmpty());
  EXPECT_TRUE(_EchoLines[0].contains("Window.Close")) << _EchoLines.join("|").toStdString();
  EXPECT_TRUE(_EchoLines[0].contains("Probe")) << _EchoLines.join("|").toStdString();
  ASSERT_FALSE(pDock.isNull());
  EXPECT_TRUE(pDock->isHidden());
  // A dock without a debug window is named by its title.
  CDockWindow* pPlain = new CDockWindow(&c.Main);
  pPlain->setWindowTitle("Plain Dock");
  pPlain->setWidget(new QWidget(pPlain));
  c.Main.addDockWidget(Qt::LeftDockWidgetArea, pPlain);
  pPlain->show();
  ASSERT_TRUE(pPlain->isVisible());
  pPlain->close();
  EXPECT_EQ((QStringList{"Probe", "Plain Dock"}), c.aClosed);
  EXPECT_TRUE(pPlain->isVisible()); // nothing hid it
}

TEST_F(DockWindow, FloatingDockIsKeptOnTheScreen) {
  QScreen* pScreen = QGuiApplication::primaryScreen();
  ASSERT_NE(nullptr, pScreen);
  const QRect Area = pScreen->availableGeometry();
  CLOSABLE c;
  c.pDock->setFloating(true);
  c.pDock->resize(200, 100);
  const struct {
    const char* sWhat;
    QPoint Pos;   // frame position before showing
    bool Centred; // moved to the centre
  } aCase[] = {
      {"far off to the left", QPoint(Area.left() - 5000, Area.top() + 10), true},
      {"below the screen", QPoint(Area.left() + 10, Area.bottom() + 100), true},
      {"29 pixels left on the screen", QPoint(Area.right() - 28, Area.top() + 10), true},
      {"30 pixels left on the screen", QPoint(Area.right() - 29, Area.top() + 10), false},
      {"well inside", QPoint(Area.left() + 40, Area.top() + 40), false},
  };
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    c.pDock->hide();
    c.pDock->move(Case.Pos);
    const QRect Before = c.pDock->frameGeometry();
    c.pDock->show();
    const QRect After = c.pDock->frameGeometry();
    if (Case.Centred) {
      EXPECT_LE(std::abs(After.center().x() - Area.center().x()), 1);
      EXPECT_LE(std::abs(After.center().y() - Area.center().y()), 1);
    } else {
      EXPECT_EQ(Before.topLeft(), After.topLeft());
    }
  }
  // A docked one is left alone.
  c.pDock->setFloating(false);
  EXPECT_FALSE(c.pDock->isFloating());
}

// Counts the style changes a widget receives.
struct STYLE_CHANGES : QObject {
  int n = 0;
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::StyleChange) n++;
    return false;
  }
};

// The title bar's look follows the focus style: the normal bar has a midlight line on top and a
// dark one below it and the dark close icon; the focused bar is filled with the highlight colour
// and has the white close icon. The look is the dock's own: no change of it, nor a show, reaches
// the hosted window's widgets, and a show ends the focused look.
TEST_F(DockWindow, FocusStyleChangesOnlyTheTitleBar) {
  CLOSABLE c;
  c.pDock->SetFocusStyle(false); // whatever the focus gave it
  STYLE_CHANGES Changes;
  c.pWindow->installEventFilter(&Changes);
  // An icon's picture at the close button's size, to compare icons by what they show.
  auto Picture = [](const QIcon& Icon) {
    return Icon.pixmap(10, 10).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const QImage Normal = Picture(QIcon(QStringLiteral(":/Resources/Icons/titlebar-close-icon.png")));
  const QImage White =
      Picture(QIcon(QStringLiteral(":/Resources/Icons/titlebar-close-icon-white.png")));
  ASSERT_FALSE(Normal.isNull());
  ASSERT_NE(Normal, White);
  auto* pClose = c.pDock->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
  ASSERT_NE(pClose, nullptr);
  const struct {
    const char* sWhat;
    std::function<void()> pfDo;
    bool Focused; // the focused look is shown afterwards
  } aCase[] = {
      {"the normal style again", [&] { c.pDock->SetFocusStyle(false); }, false},
      {"the focused style", [&] { c.pDock->SetFocusStyle(true); }, true},
      {"the focused style again", [&] { c.pDock->SetFocusStyle(true); }, true},
      {"shown while focused", [&] { c.pDock->hide(), c.pDock->show(); }, false},
      {"focused after the show", [&] { c.pDock->SetFocusStyle(true); }, true},
      {"normal after focused", [&] { c.pDock->SetFocusStyle(false); }, false},
  };
  const QPalette Palette = c.pDock->palette();
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    Changes.n = 0;
    Case.pfDo();
    EXPECT_EQ(Changes.n, 0);
    EXPECT_TRUE(c.pDock->styleSheet().isEmpty());
    EXPECT_EQ(c.pDock->HasFocusStyle(), Case.Focused);
    const QImage Shot = c.pDock->grab().toImage();
    const QPoint Bar(c.pDock->width() / 2, 0); // the bar's top row, clear of text and button
    const QPoint Below(Bar.x(), c.pWindow->geometry().top() - 1);
    const QColor Top = Palette.color(Case.Focused ? QPalette::Highlight : QPalette::Midlight);
    const QColor Bottom = Palette.color(Case.Focused ? QPalette::Highlight : QPalette::Dark);
    EXPECT_EQ(Shot.pixel(Bar), Top.rgb());
    EXPECT_EQ(Shot.pixel(Below), Bottom.rgb());
    EXPECT_EQ(Picture(pClose->icon()), Case.Focused ? White : Normal);
  }
}

// Counts the dock titles a style draws.
struct CTitleCount : QProxyStyle {
  CTitleCount() : QProxyStyle(QApplication::style()->name()) {}
  void drawControl(ControlElement Element, const QStyleOption* pOption, QPainter* pPainter,
                   const QWidget* pWidget) const override {
    if (Element == CE_DockWidgetTitle) n++;
    QProxyStyle::drawControl(Element, pOption, pPainter, pWidget);
  }
  mutable int n = 0;
};

// A repaint of the dock below its title bar (where a child that is not opaque shows through)
// does not draw the title; a repaint that reaches the title bar does.
TEST_F(DockWindow, TitleIsDrawnOnlyWhenItsBarIsRepainted) {
  CLOSABLE c;
  CTitleCount* pStyle = new CTitleCount;
  pStyle->setParent(c.pDock);
  c.pDock->setStyle(pStyle);
  c.pDock->repaint();
  ASSERT_GT(pStyle->n, 0) << "the count sees the title";
  const QRect Content = c.pWindow->geometry();
  ASSERT_GT(Content.top(), 0);
  const struct {
    const char* sWhat;
    QRect Rect; // repainted, in the dock's coordinates
    bool Title; // the title is drawn
  } aCase[] = {
      {"the content", Content, false},
      {"a strip at the content's right edge", QRect(Content.right() - 14, Content.top(), 14, 60),
       false},
      {"the title bar", QRect(0, 0, c.pDock->width(), Content.top()), true},
      {"all of it", c.pDock->rect(), true},
  };
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sWhat);
    pStyle->n = 0;
    c.pDock->repaint(Case.Rect);
    EXPECT_EQ(pStyle->n > 0, Case.Title) << pStyle->n;
  }
}

// The title buttons' standard icons come from the title style's cache and show what a fresh
// instance of the application's style gives for the same ask: the float button's icon as made,
// re-docked and restyled, and every cached pixmap asked by a title button, in both directions.
// Each is made once: a second dock shows the same icon.
TEST_F(DockWindow, TitleButtonIconsShowTheStylesOwn) {
  CLOSABLE c;
  CDockWindow* pOther = new CDockWindow(&c.Main);
  pOther->setWidget(new QWidget(pOther));
  c.Main.addDockWidget(Qt::LeftDockWidgetArea, pOther);
  std::unique_ptr<QStyle> pFresh(QStyleFactory::create(QApplication::style()->name()));
  ASSERT_NE(pFresh, nullptr);
  const auto Float = [](QDockWidget* pDock) {
    return pDock->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"),
                                              Qt::FindDirectChildrenOnly);
  };
  ASSERT_NE(Float(c.pDock), nullptr);
  ASSERT_NE(Float(pOther), nullptr);
  const struct {
    const char* sWhat;
    std::function<void()> pfDo;
  } aStep[] = {
      {"as made", [] {}},
      {"floated and docked again",
       [&] { c.pDock->setFloating(true), c.pDock->setFloating(false); }},
      {"right to left", [&] { c.pDock->setLayoutDirection(Qt::RightToLeft); }},
      {"left to right again", [&] { c.pDock->setLayoutDirection(Qt::LeftToRight); }},
  };
  const QStyle::StandardPixmap aPixmap[] = {
      QStyle::SP_TitleBarNormalButton, QStyle::SP_TitleBarCloseButton,
      QStyle::SP_DockWidgetCloseButton, QStyle::SP_TitleBarMinButton /* not cached */};
  for (const auto& Step : aStep) {
    SCOPED_TRACE(Step.sWhat);
    Step.pfDo();
    QAbstractButton* pFloat = Float(c.pDock);
    QStyleOption Option;
    Option.initFrom(pFloat);
    {
      SCOPED_TRACE("the float button's icon");
      ICONTEST_ExpectSame(pFloat->icon(),
                          pFresh->standardIcon(QStyle::SP_TitleBarNormalButton, &Option, c.pDock));
    }
    if (c.pDock->layoutDirection() == pOther->layoutDirection()) {
      EXPECT_EQ(pFloat->icon().cacheKey(), Float(pOther)->icon().cacheKey()) << "made once";
    }
    for (const Qt::LayoutDirection Direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      Option.direction = Direction;
      for (const QStyle::StandardPixmap Pixmap : aPixmap) {
        SCOPED_TRACE(QString("pixmap %1 direction %2").arg(Pixmap).arg(Direction).toStdString());
        const QIcon First = pFloat->style()->standardIcon(Pixmap, &Option, pFloat);
        ICONTEST_ExpectSame(First, pFresh->standardIcon(Pixmap, &Option, pFloat));
        const QIcon Again = c.pDock->style()->standardIcon(Pixmap, &Option, pFloat);
        EXPECT_EQ(First.cacheKey() == Again.cacheKey(), CIconCacheStyle::IsCached(Pixmap));
      }
    }
  }
}

} // namespace
