// The rich tool tip: placement, header and body texts, layout, the request states with an
// injected clock, the width check of value summaries, and the painted window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "core/sysvar.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CToolTip_priv.h"
#include "gui/widgets/colors.h"
#include "tests/support/test_app.h"

namespace {

I64 g_Now = 1000000; // the injected monotonic clock
I64 _FakeNow() {
  return g_Now;
}

// The program's main window, over the whole screen with the mouse on it, so that the
// watchdog keeps the tip while a test looks at it.
QWidget* _MainWindow() {
  static QWidget* pMain = [] {
    auto* p = new QWidget();
    p->setObjectName("MainWindow");
    p->setGeometry(QGuiApplication::primaryScreen()->geometry());
    p->show();
    return p;
  }();
  return pMain;
}

class ToolTipTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("tooltip_test");
    QWidget* pMain = _MainWindow();
    pMain->setGeometry(QGuiApplication::primaryScreen()->geometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain));
    QCursor::setPos(pMain->geometry().center());
    TOOLTIP_SetClock(&_FakeNow);
    g_Now += 10000000; // past any suppression of an earlier test
    pTip = CToolTip::GetInstance();
    pShowTimer = pTip->findChild<QTimer*>("ShowTimer");
    pWatchdog = pTip->findChild<QTimer*>("WatchdogTimer");
    ASSERT_TRUE(pShowTimer && pWatchdog);
    // Hide; a hide left pending by a bare Clear needs the timer's run.
    pTip->Hide();
    if (!pShowTimer->isActive()) pShowTimer->start(0);
    Settle();
    ASSERT_FALSE(pTip->isVisible());
    ASSERT_EQ(TOOLTIP_REQUEST_NONE, pTip->GetRequest());
  }
  void TearDown() override {
    SYSVAR_ResetToDefault(PREF_SHOW_TOOLTIPS);
    TOOLTIP_SetClock(nullptr);
  }
  // Runs the event loop until the show timer has carried out the request.
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pShowTimer->isActive(); }, 2000));
  }
  // Shows a tip with a title at the position and waits until it is on screen.
  void ShowTitled(const QPoint& Pos) {
    pTip->Clear();
    pTip->SetTitle("main");
    pTip->ShowAt(Pos, 0);
    Settle();
    ASSERT_TRUE(pTip->isVisible());
  }
  CToolTip* pTip = nullptr;
  QTimer* pShowTimer = nullptr;
  QTimer* pWatchdog = nullptr;
};

TEST(ToolTipPlace, FlipsEachAxisAwayFromTheScreenEdge) {
  const QRect Screen(0, 0, 1000, 800);
  const QSize Size(100, 50);
  const struct {
    const char* sCase;
    QPoint Pos;
    QPoint Corner;
  } aCase[] = {
      {"inside", {100, 100}, {112, 117}},
      {"right edge", {950, 100}, {950 + 12 - 100 - 24, 117}},
      {"bottom edge", {100, 780}, {112, 780 + 17 - 50 - 17}},
      {"corner", {990, 790}, {990 + 12 - 100 - 24, 790 + 17 - 50 - 17}},
      {"exactly fits", {1000 - 12 - 100, 800 - 17 - 50}, {1000 - 100, 800 - 50}},
      {"one pixel over", {1000 - 12 - 99, 100}, {1000 - 12 - 99 + 12 - 100 - 24, 117}},
  };
  for (const auto& c : aCase) {
    EXPECT_EQ(c.Corner, TOOLTIP_Place(c.Pos, Size, Screen)) << c.sCase;
  }
}

TEST(ToolTipText, HeaderTakesTheFirstSentenceOfShortTexts) {
  const QString Title40(40, 't');
  const struct {
    QString Title, Text, Header, Body;
  } aCase[] = {
      {"x", "First one. Second one.", "x - First one", ""},
      {Title40, "Ten chars. More text.", Title40, "Ten chars. More text."},
      {"x", "No full stop", "x - No full stop", ""},
      {"x", "", "x", ""},
      {"", "", "", ""},
      {"", "Text.", " - Text", ""},
  };
  for (const auto& c : aCase) {
    QString Header, Body;
    TOOLTIP_SplitText(c.Title, c.Text, &Header, &Body);
    EXPECT_EQ(c.Header, Header) << c.Title.toStdString() << "|" << c.Text.toStdString();
    EXPECT_EQ(c.Body, Body) << c.Title.toStdString() << "|" << c.Text.toStdString();
  }
}

TEST_F(ToolTipTest, LayoutBands) {
  const QFontMetrics Metrics(pTip->font());
  const int LS = Metrics.lineSpacing();
  const int W = Metrics.horizontalAdvance('W');
  // Title only: the header band alone.
  TOOLTIP_LAYOUT L = TOOLTIP_Layout(Metrics, LS, "main", "", 0, 0, 0);
  EXPECT_EQ(LS + 7, L.HeaderHeight);
  EXPECT_EQ(0, L.BodyHeight);
  EXPECT_EQ(0, L.RowsHeight);
  EXPECT_EQ(LS + 7 + 1, L.Height);
  // Rows alone.
  L = TOOLTIP_Layout(Metrics, LS, "", "", 3, 20, 30);
  EXPECT_EQ(0, L.HeaderHeight);
  EXPECT_EQ(3 * LS + 3, L.RowsHeight);
  EXPECT_EQ(W + 20 + 30 + 12, L.Width);
  EXPECT_EQ(3 * LS + 3 + 1, L.Height);
  // A long title with a two-line body.
  L = TOOLTIP_Layout(Metrics, LS, QString(40, 't'), "Ten chars.\nMore", 1, 0, 0);
  EXPECT_EQ(2 * LS + 6, L.BodyHeight);
  EXPECT_EQ(LS + 7 + 2 * LS + 6 + LS + 3 + 1, L.Height);
}

TEST_F(ToolTipTest, HoldsTitleTextAndRows) {
  EXPECT_EQ(pTip, CToolTip::GetInstance());
  pTip->SetTitle("main");
  pTip->SetText(QString("word ").repeated(20).trimmed());
  for (const QString& Line : pTip->GetText().split('\n'))
    EXPECT_LE(Line.size(), 46);
  pTip->SetItems({"Type", "Address", "Size"}, {"int", "0x100"});
  EXPECT_EQ(QStringList({"int", "0x100", ""}), pTip->Values); // a missing value is empty
  pTip->SetItems({"Type"}, {"int", "surplus"});
  EXPECT_EQ(QStringList({"int"}), pTip->Values);
  pTip->Clear();
  EXPECT_TRUE(pTip->GetTitle().isEmpty() && pTip->GetText().isEmpty() && pTip->Keys.isEmpty() &&
              pTip->Values.isEmpty());
  EXPECT_FALSE(pTip->sizeHint().isValid());
  EXPECT_EQ(TOOLTIP_REQUEST_HIDE, pTip->GetRequest());
  EXPECT_FALSE(pShowTimer->isActive()); // Clear does not start the timer
}

TEST_F(ToolTipTest, FitsOnScreen) {
  const QRect Available = QGuiApplication::primaryScreen()->availableGeometry();
  const QFontMetrics Metrics(pTip->font());
  const int Room = Available.width() - Metrics.horizontalAdvance('x') * 24; // from x = 0
  const QString Short(5, 'x');
  QString Long;
  while (Metrics.horizontalAdvance(Long) < Room)
    Long += 'x';
  EXPECT_TRUE(pTip->FitsOnScreen(QPoint(0, 0), Short));
  EXPECT_FALSE(pTip->FitsOnScreen(QPoint(0, 0), Long));
  Long.chop(1);
  EXPECT_TRUE(pTip->FitsOnScreen(QPoint(0, 0), Long));
  // At the right edge the room to the left counts.
  EXPECT_TRUE(pTip->FitsOnScreen(QPoint(Available.width(), 0), Long));
  EXPECT_FALSE(pTip->FitsOnScreen(QPoint(Available.width() / 2, 0), Long));
}

TEST_F(ToolTipTest, RequestsIgnoredWhileOffOrUnderAMenu) {
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_SHOW_TOOLTIPS);
  SYSVAR_SetValue(pVar, 0, false);
  pTip->ShowAt(QPoint(100, 100), 0);
  EXPECT_EQ(TOOLTIP_REQUEST_NONE, pTip->GetRequest());
  EXPECT_FALSE(pShowTimer->isActive());
  SYSVAR_SetValue(pVar, 1, false);
  ShowTitled(QPoint(100, 100));
  SYSVAR_SetValue(pVar, 0, false);
  pTip->Hide(); // hiding still works
  Settle();
  EXPECT_FALSE(pTip->isVisible());
  SYSVAR_SetValue(pVar, 1, false);

  QMenu Menu;
  Menu.addAction("item");
  Menu.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  pTip->ShowAt(QPoint(100, 100), 0);
  EXPECT_EQ(TOOLTIP_REQUEST_NONE, pTip->GetRequest());
  Menu.close();
}

TEST_F(ToolTipTest, RequestStates) {
  // Within 2 pixels of the last shown position: ignored until Clear.
  ShowTitled(QPoint(100, 100));
  const QPoint Shown = pTip->pos();
  EXPECT_EQ(QPoint(112, 117), Shown);
  EXPECT_TRUE(pWatchdog->isActive());
  EXPECT_EQ(500, pWatchdog->interval());
  pTip->ShowAt(QPoint(102, 98), 0);
  EXPECT_EQ(TOOLTIP_REQUEST_NONE, pTip->GetRequest());
  pTip->ShowAt(QPoint(103, 100), 0);
  EXPECT_EQ(TOOLTIP_REQUEST_SHOW, pTip->GetRequest());
  Settle();
  pTip->Clear();
  pTip->ShowAt(QPoint(103, 100), 0);
  EXPECT_EQ(TOOLTIP_REQUEST_SHOW, pTip->GetRequest());
  // Visible: the refresh comes after 200 ms whatever the caller's delay.
  EXPECT_EQ(200, pShowTimer->interval());
  Settle();

  // Two requests before the timer: one show, at the second position, at the first's time.
  pTip->Hide();
  Settle();
  pTip->SetTitle("t");
  pTip->ShowAt(QPoint(50, 60), 300);
  EXPECT_EQ(300, pShowTimer->interval());
  pTip->ShowAt(QPoint(200, 210), 0);
  EXPECT_EQ(300, pShowTimer->interval()); // not restarted with the second delay
  EXPECT_TRUE(pShowTimer->isActive());
  EXPECT_EQ(QPoint(200, 210), pTip->GetRequestPos());
  Settle();
  EXPECT_EQ(QPoint(212, 227), pTip->pos());
  EXPECT_EQ(TOOLTIP_REQUEST_NONE, pTip->GetRequest());
  EXPECT_EQ(QPoint(0, 0), pTip->GetRequestPos());

  // Clear alone leaves the tip on screen; the following Hide does nothing.
  pTip->Clear();
  pTip->Hide();
  EXPECT_FALSE(pShowTimer->isActive());
  QTest::qWait(20);
  EXPECT_TRUE(pTip->isVisible());
  // A hide after a show wins.
  pTip->ShowAt(QPoint(300, 300), 0);
  pTip->Hide();
  Settle();
  EXPECT_FALSE(pTip->isVisible());
  EXPECT_FALSE(pWatchdog->isActive());
}

// Suppression runs on the injected monotonic clock: a wall-clock deadline would keep tips off
// after the clock is set back, and would not follow the injected clock at all.
TEST_F(ToolTipTest, SuppressRunsOnTheMonotonicClock) {
  const struct {
    I64 After;  // ms after Suppress(500)
    bool Shown; // the request is taken
  } aCase[] = {{0, false}, {250, false}, {499, false}, {500, true}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.After);
    pTip->Suppress(500);
    EXPECT_EQ(TOOLTIP_REQUEST_HIDE, pTip->GetRequest());
    Settle();
    g_Now += c.After;
    pTip->SetTitle("t");
    pTip->ShowAt(QPoint(100, 100), 0);
    EXPECT_EQ(c.Shown ? TOOLTIP_REQUEST_SHOW : TOOLTIP_REQUEST_NONE, pTip->GetRequest());
    Settle();
    g_Now += 1000;
  }
  // A hide pending: Suppress still sets the deadline.
  pTip->Clear();
  pTip->Suppress(500);
  EXPECT_FALSE(pShowTimer->isActive());
  pTip->ShowAt(QPoint(100, 100), 0);
  EXPECT_EQ(TOOLTIP_REQUEST_HIDE, pTip->GetRequest());
}

// The text colour the tip paints with.
QColor _TextColor() {
  const QPalette Palette = QApplication::palette();
  const QColor Base = Palette.color(QPalette::ToolTipBase);
  const QColor Text = Palette.color(QPalette::ToolTipText);
  return qAbs(Text.lightnessF() - Base.lightnessF()) < 0.2 ? GetTextColor(true) : Text;
}

// The first column from Left on with a pixel unlike the background in the rows Top..Bottom.
int _FirstInk(const QImage& Image, int Left, int Top, int Bottom, QRgb Background) {
  for (int x = Left; x < Image.width(); ++x) {
    for (int y = Top; y <= Bottom; ++y) {
      if (Image.pixel(x, y) != Background) return x;
    }
  }
  return -1;
}

TEST_F(ToolTipTest, PaintsSeparatorKeysAndValues) {
  pTip->Clear();
  pTip->SetTitle("<b>counter</b>");
  pTip->SetItems({"Il", "Type"}, {"lI", "int"});
  pTip->ShowAt(QPoint(40, 40), 0);
  Settle();
  ASSERT_TRUE(pTip->isVisible());
  const QImage Image = pTip->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(TAVIO_SCREENSHOT_DIR);
  Image.save(QStringLiteral(TAVIO_SCREENSHOT_DIR "/ToolTipTest.PaintsSeparatorKeysAndValues-%1.png")
                 .arg(QGuiApplication::platformName()));
  const QFontMetrics Metrics(pTip->font());
  const int LS = Metrics.lineSpacing();
  const int HeaderHeight = LS + 7;
  EXPECT_EQ(QSize(pTip->width(), HeaderHeight + 2 * LS + 3 + 1), pTip->size());
  const QRgb Separator = AdjustColor(_TextColor(), 170).rgb();
  for (int x = 0; x < Image.width(); ++x) {
    ASSERT_EQ(Separator, Image.pixel(x, HeaderHeight - 1)) << x;
  }
  const QRgb Background = QApplication::palette().color(QPalette::ToolTipBase).rgb();
  const int KeyWidth = Metrics.horizontalAdvance("Type");
  const int ValueLeft = 6 + KeyWidth + Metrics.horizontalAdvance('W');
  // "Il" and "lI" start with a vertical stem: ink within a pixel or two of the text origin.
  const int RowTop = HeaderHeight, RowBottom = HeaderHeight + LS - 1;
  const int KeyInk = _FirstInk(Image, 0, RowTop, RowBottom, Background);
  EXPECT_GE(KeyInk, 6);
  EXPECT_LE(KeyInk, 6 + Metrics.leftBearing('I') + 2);
  const int ValueInk =
      _FirstInk(Image, 6 + Metrics.horizontalAdvance("Il") + 1, RowTop, RowBottom, Background);
  EXPECT_GE(ValueInk, ValueLeft);
  EXPECT_LE(ValueInk, ValueLeft + Metrics.leftBearing('l') + 2);
  // The title is drawn as plain text: its markup takes room.
  EXPECT_EQ(pTip->width(), Metrics.boundingRect("<b>counter</b>").width() + 12);
  pTip->Hide();
  Settle();
}

// The watchdog hides the tip once the mouse is over none of the program's windows.
TEST_F(ToolTipTest, HidesWhenTheMouseLeavesTheProgram) {
  QWidget* pMain = _MainWindow();
  pMain->setGeometry(20, 20, 200, 150);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pMain->geometry() == QRect(20, 20, 200, 150); }));
  const QPoint Inside = pMain->mapToGlobal(QPoint(50, 50));
  QCursor::setPos(Inside);
  if (QCursor::pos() != Inside) GTEST_SKIP() << "no pointer control";
  ShowTitled(Inside + QPoint(5, 5));
  QTest::qWait(700); // a watchdog run with the mouse over the main window changes nothing
  EXPECT_TRUE(pTip->isVisible());
  EXPECT_TRUE(pWatchdog->isActive());
  EXPECT_EQ(500, pWatchdog->interval());
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  QCursor::setPos(Screen.bottomRight() - QPoint(5, 5));
  // One watchdog period and the show timer's turn of the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pTip->isVisible(); }, 500 + 100));
  EXPECT_FALSE(pWatchdog->isActive());
}

} // namespace
