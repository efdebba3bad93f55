// A main window with an empty debug window docked, on a real X server: the dock shows its
// title and the window says "No target connection" in the middle of its frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>

#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

// The probe window docked on the right of a 640x360 main window, its contents a label, on the
// pinned look and font with no target.
class CWindowScreenshot : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_screenshot_test");
    Hold.emplace();
    TEST_PinLook();
    QApplication::setFont(QFont("DejaVu Sans", 9));
    WINDOWTEST_SetDevice(false, false, ~0ULL, 3);
  }

  // Makes and shows the main window; Prepare sets up the dock and the window before the dock
  // goes into place. False when the window was not exposed.
  bool ShowDocked(const std::function<void()>& Prepare) {
    pMain = std::make_unique<QMainWindow>();
    pMain->setCentralWidget(new QLabel("Main window", pMain.get()));
    pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("Probe");
    pWindow = new CProbeWindow(pDock, "Probe");
    pDock->setWidget(pWindow);
    pWindow->setCentralWidget(new QLabel("contents"));
    Prepare();
    pMain->addDockWidget(Qt::RightDockWidgetArea, pDock);
    pMain->resize(640, 360);
    pMain->show();
    return QTest::qWaitForWindowExposed(pMain.get());
  }

  std::optional<CDeviceHold> Hold;
  std::unique_ptr<QMainWindow> pMain;
  CDockWindow* pDock = nullptr;
  CProbeWindow* pWindow = nullptr;
};

} // namespace

TEST_F(CWindowScreenshot, EmptyWindowDockedSaysNoTargetConnectionInTheMiddle) {
  ASSERT_TRUE(ShowDocked([this] {
    pDock->setWindowTitle("Probe");
    pWindow->Empty = true;
    pWindow->Clear();
  }));
  QMainWindow& Main = *pMain;
  QLabel* pLabel = pWindow->findChild<QLabel*>("labelEmptyWindow");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pLabel->isVisible(); }));
  QCoreApplication::processEvents();

  const QImage Shot = Main.grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Shot, "CWindow_EmptyWindowDocked").isEmpty());

  // What is visible: the dock with its title, the window's frame with the label.
  EXPECT_TRUE(pDock->isVisible());
  EXPECT_EQ(pDock->windowTitle(), "Probe");
  EXPECT_EQ(pLabel->text(), "No target connection");
  EXPECT_FALSE(pWindow->centralWidget()->isVisible());

  // The label sits in the middle of the window.
  const QRect Win(pWindow->mapTo(&Main, QPoint(0, 0)), pWindow->size());
  const QRect Label(pLabel->mapTo(&Main, QPoint(0, 0)), pLabel->size());
  EXPECT_LE(std::abs(Label.center().x() - Win.center().x()), 2);
  EXPECT_LE(std::abs(Label.center().y() - Win.center().y()), 6);

  // Sampled: the text's dark pixels inside the window are centred, and the window is filled
  // with the palette's window colour away from the text.
  const QColor Fill = pWindow->palette().color(QPalette::Window);
  EXPECT_EQ(Shot.pixelColor(Win.left() + 2, Win.bottom() - 2), Fill);
  EXPECT_EQ(Shot.pixelColor(Win.right() - 2, Win.top() + 2), Fill);
  QRect Ink;
  for (int y = Win.top(); y <= Win.bottom(); y++) {
    for (int x = Win.left(); x <= Win.right(); x++) {
      if (Shot.pixelColor(x, y).lightness() < 90) Ink |= QRect(x, y, 1, 1);
    }
  }
  ASSERT_FALSE(Ink.isEmpty());
  EXPECT_TRUE(Label.contains(Ink));
  EXPECT_LE(std::abs(Ink.center().x() - Win.center().x()), 3);
  EXPECT_LE(std::abs(Ink.center().y() - Win.center().y()), 8);
  EXPECT_GT(Ink.width(), Ink.height() * 5); // one line of text

  // The dock's title is drawn above the window.
  const QRect Dock(pDock->mapTo(&Main, QPoint(0, 0)), pDock->size());
  int TitleInk = 0;
  for (int y = Dock.top(); y < Win.top(); y++) {
    for (int x = Dock.left(); x < Dock.left() + 60; x++) {
      TitleInk += Shot.pixelColor(x, y).lightness() < 90;
    }
  }
  EXPECT_GT(TitleInk, 10);
}

// The empty window's label frame, at sizes with and without room for its round corners, is
// drawn pixel for pixel as Qt's style-sheet engine draws a grey one-pixel border of radius 5,
// and places the label as it does.
TEST_F(CWindowScreenshot, EmptyFrameBorderIsTheStyleSheetEnginesRoundedBorder) {
  ASSERT_TRUE(ShowDocked([this] {
    pWindow->Empty = true;
    pWindow->Clear();
  }));
  QFrame* pFrame = pWindow->findChild<QFrame*>("frameLabel");
  QLabel* pLabel = pWindow->findChild<QLabel*>("labelEmptyWindow");
  ASSERT_NE(pFrame, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pLabel->isVisible(); }));
  EXPECT_TRUE(pFrame->styleSheet().isEmpty());

  // The same frame under the engine, with the rule the frame draws.
  QWidget Top;
  QVBoxLayout* pTopLayout = new QVBoxLayout(&Top);
  QFrame* pSheetFrame = new QFrame(&Top);
  pSheetFrame->setObjectName("frameLabel");
  pSheetFrame->setFrameShape(QFrame::NoFrame);
  pSheetFrame->setStyleSheet("QFrame#frameLabel{border:1px solid gray; border-radius:5px}");
  pTopLayout->addWidget(pSheetFrame);
  QVBoxLayout* pSheetLayout = new QVBoxLayout(pSheetFrame);
  pSheetLayout->setContentsMargins(7, 7, 7, 7);
  QLabel* pSheetLabel = new QLabel(pLabel->text(), pSheetFrame);
  pSheetLabel->setAlignment(pLabel->alignment());
  pSheetLayout->addWidget(pSheetLabel);
  Top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Top));

  const QSize aSizes[] = {QSize(180, 40), QSize(263, 97), QSize(11, 11),
                          QSize(10, 24),  QSize(9, 40),   QSize(60, 9)};
  for (const QSize& Size : aSizes) {
    SCOPED_TRACE(QString("%1x%2").arg(Size.width()).arg(Size.height()).toStdString());
    pFrame->setFixedSize(Size);
    pSheetFrame->setFixedSize(Size);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pFrame->size() == Size && pSheetFrame->size() == Size; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pFrame->contentsRect(), pSheetFrame->contentsRect());
    if (Size.width() >= 16 && Size.height() >= 16) { // room for the label's margins
      EXPECT_EQ(pLabel->geometry(), pSheetLabel->geometry());
    }
    EXPECT_EQ(TEST_PixelsDiffering(pFrame, pSheetFrame), 0);
    // The border is there: grey in the middle of the left edge.
    EXPECT_EQ(pFrame->grab().toImage().pixelColor(0, Size.height() / 2), QColor(128, 128, 128));
  }
}

// The dock title of a focused window is a highlight band, of an unfocused one a band between two
// border lines; both show the window's own title rather than the dock's.
TEST_F(CWindowScreenshot, DockTitleShowsFocusAndTheWindowTitle) {
  ASSERT_TRUE(ShowDocked([this] {
    pWindow->SetWindowTitle("Probe window with a long title");
    pDock->setWindowTitle("P"); // the dock's own title is short
  }));
  QMainWindow& Main = *pMain;
  QCoreApplication::processEvents();

  const QRect Dock(pDock->mapTo(&Main, QPoint(0, 0)), pDock->size());
  const int TitleBottom = pWindow->mapTo(&Main, QPoint(0, 0)).y();
  int aInk[2] = {0, 0}; // the title text's pixels, unfocused and focused
  for (bool Focused : {true, false}) {
    SCOPED_TRACE(Focused ? "focused" : "unfocused");
    pDock->SetFocusStyle(Focused);
    QCoreApplication::processEvents();
    const QImage Shot = Main.grab().toImage();
    ASSERT_FALSE(
        TEST_SaveScreenshot(Shot, Focused ? "CDockWindow_Focused" : "CDockWindow_Unfocused")
            .isEmpty());
    const QColor Highlight = pDock->palette().color(QPalette::Highlight);
    // A column of the title bar right of the text and left of the close button.
    const int x = Dock.right() - 40;
    int NumHighlight = 0;
    for (int y = Dock.top(); y < TitleBottom; ++y) {
      const QColor c = Shot.pixelColor(x, y);
      NumHighlight += c == Highlight;
    }
    if (Focused) {
      EXPECT_GE(NumHighlight, 10);
    } else {
      // The normal style sheet paints its own plain colours, never the highlight, between
      // two border lines: midlight above, dark below.
      EXPECT_EQ(NumHighlight, 0);
      const QColor Midlight = pDock->palette().color(QPalette::Midlight);
      const QColor Dark = pDock->palette().color(QPalette::Dark);
      int MidlightRow = -1, DarkRow = -1;
      for (int y = Dock.top(); y < TitleBottom; ++y) {
        const QColor c = Shot.pixelColor(x, y);
        if (c.rgb() == Midlight.rgb() && MidlightRow < 0) MidlightRow = y;
        if (c.rgb() == Dark.rgb()) DarkRow = y;
      }
      EXPECT_GE(MidlightRow, Dock.top());
      EXPECT_GT(DarkRow, MidlightRow);
    }
    // The text runs far beyond what "P" would take: the window's title is drawn.
    int InkRight = -1;
    for (int y = Dock.top(); y < TitleBottom; ++y)
      for (int xx = Dock.left(); xx < Dock.right() - 30; ++xx) {
        const QColor c = Shot.pixelColor(xx, y);
        const bool Ink = Focused ? c.lightness() > 200 && c != Highlight : c.lightness() < 90;
        if (Ink) InkRight = std::max(InkRight, xx);
        aInk[Focused] += Ink;
      }
    EXPECT_GT(InkRight - Dock.left(),
              QFontMetrics(pDock->font()).horizontalAdvance("Probe window"));
  }
  // The focused title is bold: its text takes more pixels than the same text unfocused.
  EXPECT_GT(aInk[1], aInk[0] + aInk[0] / 10);
}
