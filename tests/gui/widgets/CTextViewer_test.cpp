// The line canvas on a real (offscreen) widget: positions, selection and copy, keys and mouse
// through QTest, scrolling, painting of coloured runs and of the selection, control characters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <memory>

#include "gui/widgets/CLineTextCache_priv.h"
#include "gui/widgets/CTextViewer.h"
#include "tests/gui/framework/guitest.h"
#include "tests/support/test_app.h"

namespace {

// An owner: lines in a list, one coloured run per line when Runs is set.
struct OWNER {
  QStringList Lines;       // the text
  QList<QColor> RunColors; // colour of line i's run over its whole text; invalid: no run
  int NumColorCalls = 0;   // calls of the colour callback
  QList<int> aAskedLines;  // lines asked for by the line callback
  std::unique_ptr<CTextViewer> pViewer;

  explicit OWNER(const QStringList& Text, QSize Size = QSize(400, 200)) : Lines(Text) {
    pViewer = std::make_unique<CTextViewer>();
    pViewer->SetFont(QFont("DejaVu Sans Mono", 10));
    pViewer->SetCallbacks(
        [this](int Line) {
          aAskedLines.append(Line);
          return Line >= 0 && Line < Lines.size() ? Lines[Line] : QString();
        },
        [this]() { return (int)Lines.size(); },
        [this](int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
               QList<QColor>& Colors) {
          NumColorCalls++;
          EXPECT_TRUE(Starts.isEmpty() && Lengths.isEmpty() && Colors.isEmpty());
          EXPECT_FALSE(Text.isEmpty());
          if (Line < RunColors.size() && RunColors[Line].isValid()) {
            Starts.append(0);
            Lengths.append(Text.size());
            Colors.append(RunColors[Line]);
          }
        });
    pViewer->resize(Size);
    pViewer->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pViewer.get()));
  }
  CTextViewer& v() { return *pViewer; }
  QWidget* Canvas() { return pViewer->GetCanvas(); }
  void Key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QTest::keyClick(Canvas(), (Qt::Key)Key, Mods);
  }
  // The canvas point of a position's left edge, in the middle of its row.
  QPoint PointOf(QPoint Pos) {
    const QFontMetrics m(v().font());
    const int x = m.horizontalAdvance(CTextViewer::GetDrawnText(Lines[Pos.y()]).left(Pos.x()));
    const int y = (Pos.y() - v().GetFirstVisibleLine()) * v().GetLineHeight();
    return QPoint(x + v().GetLeftMargin() - v().GetHorizontalScrollBar()->value() + 1,
                  y + v().GetLineHeight() / 2);
  }
  QImage Grab() {
    Canvas()->repaint();
    return Canvas()->grab().toImage();
  }
};

QStringList _Numbered(int Count) {
  QStringList Lines;
  for (int i = 0; i < Count; i++)
    Lines.append(QString("line %1").arg(i));
  return Lines;
}

class TextViewerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TEST_App("gui_widgets_textviewer_test"); }
};

} // namespace

TEST_F(TextViewerTest, FormAndDefaults) {
  OWNER o({});
  EXPECT_EQ(o.v().objectName(), "TextViewerClass");
  EXPECT_EQ(o.Canvas()->objectName(), "pCanvas");
  EXPECT_EQ(o.v().GetVerticalScrollBar()->objectName(), "pScrollBarY");
  EXPECT_EQ(o.v().GetHorizontalScrollBar()->objectName(), "pScrollBarX");
  EXPECT_EQ(o.v().focusProxy(), o.Canvas());
  EXPECT_EQ(o.Canvas()->focusPolicy(), Qt::WheelFocus);
  EXPECT_EQ(o.Canvas()->cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(o.v().GetLineHeight(), QFontMetrics(o.v().font()).height());
}

// A font below 6 points is drawn antialiased; the line height follows the font unless set.
TEST_F(TextViewerTest, FontStrategyAndLineHeight) {
  OWNER o({"a"});
  const struct {
    double Points;                 // size set
    QFont::StyleStrategy Strategy; // expected strategy
  } aCase[] = {
      {5.5, QFont::PreferAntialias}, {6, QFont::PreferDefault}, {12, QFont::PreferDefault}};
  for (const auto& c : aCase) {
    QFont f("DejaVu Sans Mono");
    f.setPointSizeF(c.Points);
    o.v().SetFont(f);
    EXPECT_EQ(o.v().font().styleStrategy(), c.Strategy) << c.Points;
    EXPECT_EQ(o.v().GetLineHeight(), QFontMetrics(o.v().font()).height()) << c.Points;
  }
}

// An empty viewer paints only the background and has no line to put the cursor on.
TEST_F(TextViewerTest, EmptyViewerPaintsBackgroundOnly) {
  OWNER o({});
  EXPECT_EQ(o.v().ClampPosition(QPoint(5, 5)), QPoint(0, -1));
  o.Canvas()->setFocus();
  const QImage Shot = o.Grab();
  const QRgb Base = o.v().palette().color(QPalette::Base).rgb();
  int Other = 0;
  for (int y = 0; y < Shot.height(); y++) {
    for (int x = 0; x < Shot.width(); x++)
      Other += Shot.pixel(x, y) != Base;
  }
  EXPECT_EQ(Other, 0);
  EXPECT_EQ(o.v().GetSelectedText(), "");
  o.Key(Qt::Key_Down);
  o.Key(Qt::Key_End);
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(0, -1));
}

TEST_F(TextViewerTest, ClampPositionCases) {
  OWNER o({"abc", "", "hello"});
  const struct {
    QPoint In, Out;
  } aCase[] = {
      {{-1, -1}, {0, 0}}, {{5, 0}, {3, 0}},  {{2, 1}, {0, 1}},
      {{9, 9}, {5, 2}},   {{-4, 2}, {0, 2}}, {{4, 2}, {4, 2}},
  };
  for (const auto& c : aCase)
    EXPECT_EQ(o.v().ClampPosition(c.In), c.Out) << c.In.x() << "," << c.In.y();
}

// Selections copy as the pieces of their lines joined by line feeds; none copies the line.
TEST_F(TextViewerTest, SelectedTextCases) {
  OWNER o({"zero", "one", "line two", "three", "four"});
  const struct {
    QPoint Anchor, Cursor;
    const char* sText;
  } aCase[] = {
      {{3, 2}, {3, 2}, "line two"},        // no selection: the cursor's whole line
      {{3, 2}, {1, 4}, "e two\nthree\nf"}, // rest, whole, start of the last
      {{1, 4}, {3, 2}, "e two\nthree\nf"}, // the same backwards
      {{3, 1}, {1, 2}, "\nl"},             // end of a line to column 1 of the next
      {{1, 0}, {3, 0}, "er"},              // within one line
      {{0, 0}, {0, 1}, "zero\n"},          // up to column 0: an empty last piece
  };
  for (const auto& c : aCase) {
    o.v().SetCursorPosition(c.Anchor, false);
    o.v().SetCursorPosition(c.Cursor, true);
    EXPECT_EQ(o.v().GetSelectedText(), c.sText);
  }
  o.v().SelectAll();
  EXPECT_EQ(o.v().GetSelectedText(), o.Lines.join('\n'));
  EXPECT_EQ(o.v().GetAnchorPosition(), QPoint(0, 0));
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(4, 4));
  o.v().ClearSelection();
  EXPECT_FALSE(o.v().HasSelection());
}

// Keys of the table, each row from a start position with the expected cursor and anchor.
TEST_F(TextViewerTest, KeysMoveTheCursor) {
  OWNER o({"0123456789abc", "abcd", "0123456789abcdef", "", "xy"});
  o.Canvas()->setFocus();
  const struct {
    QPoint Start;
    int Key;
    Qt::KeyboardModifiers Mods;
    QPoint Cursor, Anchor;
  } aCase[] = {
      {{5, 0}, Qt::Key_Home, {}, {0, 0}, {0, 0}},
      {{5, 2}, Qt::Key_Home, Qt::ControlModifier, {0, 0}, {0, 0}},
      {{5, 1}, Qt::Key_End, {}, {4, 1}, {4, 1}},
      {{5, 1}, Qt::Key_End, Qt::ControlModifier, {2, 4}, {2, 4}},
      {{5, 1}, Qt::Key_End, Qt::ShiftModifier, {4, 1}, {5, 1}},
      {{4, 1}, Qt::Key_Right, {}, {0, 2}, {0, 2}}, // end of a line: start of the next
      {{2, 4}, Qt::Key_Right, {}, {2, 4}, {2, 4}}, // end of the last line: stays
      {{0, 2}, Qt::Key_Left, {}, {4, 1}, {4, 1}},  // start of a line: end of the previous
      {{0, 0}, Qt::Key_Left, {}, {0, 0}, {0, 0}},
      {{3, 0}, Qt::Key_Right, Qt::ShiftModifier, {4, 0}, {3, 0}},
      {{3, 2}, Qt::Key_Up, Qt::ShiftModifier, {3, 1}, {3, 2}},
      {{1, 3}, Qt::Key_Down, {}, {1, 4}, {1, 4}},
      {{0, 4}, Qt::Key_Down, {}, {0, 4}, {0, 4}},
  };
  for (const auto& c : aCase) {
    o.v().SetCursorPosition(c.Start, false);
    o.Key(c.Key, c.Mods);
    EXPECT_EQ(o.v().GetCursorPosition(), c.Cursor)
        << "key " << c.Key << " from " << c.Start.x() << "," << c.Start.y();
    EXPECT_EQ(o.v().GetAnchorPosition(), c.Anchor) << "key " << c.Key;
  }
}

// Vertical moves keep the goal column through a short line.
TEST_F(TextViewerTest, DownThroughAShortLineKeepsTheColumn) {
  OWNER o({"0123456789abc", "abcd", "0123456789abcdef"});
  o.Canvas()->setFocus();
  o.v().SetCursorPosition(QPoint(10, 0), false);
  o.Key(Qt::Key_Down);
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(4, 1));
  o.Key(Qt::Key_Down);
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(10, 2));
  o.Key(Qt::Key_Up, Qt::ShiftModifier);
  o.Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(10, 0));
  EXPECT_EQ(o.v().GetAnchorPosition(), QPoint(10, 2));
}

// Ctrl+A selects all and Ctrl+C copies; without a selection Ctrl+C copies the cursor's line.
// Keys are never consumed: the parent still receives them.
TEST_F(TextViewerTest, CtrlAAndCtrlCThroughTheClipboard) {
  OWNER o({"first", "second line", "third"});
  o.Canvas()->setFocus();
  o.v().SetCursorPosition(QPoint(2, 1), false);
  o.Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "second line");
  o.Key(Qt::Key_A, Qt::ControlModifier);
  o.Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nsecond line\nthird");
}

// Paging moves the cursor and the view by a page; Ctrl+Page puts the cursor on the view's edge.
TEST_F(TextViewerTest, PageKeysAndCtrlUpScroll) {
  OWNER o(_Numbered(200));
  o.Canvas()->setFocus();
  o.Canvas()->repaint();
  const int Page = o.v().GetPageLineCount();
  const int LH = o.v().GetLineHeight();
  ASSERT_GT(Page, 3);
  ASSERT_TRUE(o.v().GetVerticalScrollBar()->isVisible());
  o.Key(Qt::Key_PageDown);
  EXPECT_EQ(o.v().GetCursorPosition().y(), Page);
  EXPECT_GE(o.v().GetFirstVisibleLine(), 1);
  // The cursor line lies within the view.
  EXPECT_LT(o.v().GetCursorPosition().y() - o.v().GetFirstVisibleLine(), Page - 1);

  o.v().GetVerticalScrollBar()->setValue(10 * LH);
  const QPoint Before = o.v().GetCursorPosition();
  o.Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(o.v().GetFirstVisibleLine(), 9);
  EXPECT_EQ(o.v().GetCursorPosition(), Before);
  o.Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(o.v().GetFirstVisibleLine(), 10);
  o.Key(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(o.v().GetCursorPosition().y(), 10);
  o.Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(o.v().GetCursorPosition().y(), 10 + Page - 2);
  o.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(8, 199));
  EXPECT_GE(199, o.v().GetFirstVisibleLine());
  EXPECT_LT(199 - o.v().GetFirstVisibleLine(), Page - 1);
}

// The column under x: a click on a character's left half lands before it, on its right half
// after it; compared with a plain scan over every x of the text.
TEST_F(TextViewerTest, CharIndexAtXAgreesWithAScan) {
  const QFontMetrics m(QFont("DejaVu Sans", 11));
  for (const QString& Text : {QString("Wil ij WW.,"), QString(""), QString("a\tb\rc")}) {
    const QString Drawn = CTextViewer::GetDrawnText(Text);
    const int Width = m.horizontalAdvance(Drawn);
    for (int x = -3; x <= Width + 3; x++) {
      int Expected = Text.size();
      for (int k = 0; k < Text.size(); k++) {
        const int Mid =
            (m.horizontalAdvance(Drawn.left(k)) + m.horizontalAdvance(Drawn.left(k + 1))) / 2;
        if (Mid >= x) {
          Expected = k;
          break;
        }
      }
      EXPECT_EQ(CTextViewer::CharIndexAtX(m, Text, x), Expected) << x;
    }
  }
}

// Mouse: left click sets the cursor (Shift keeps the anchor), dragging extends, a right click
// inside a selection keeps it, and one without a selection moves the cursor.
TEST_F(TextViewerTest, MouseClicksAndDrags) {
  OWNER o({"abcdef", "ghijkl", "mnopqr"});
  const QFontMetrics m(o.v().font());
  const int Half = m.horizontalAdvance('a') / 2;
  // Left of the middle of the first character: column 0; right of it: column 1.
  QTest::mouseClick(o.Canvas(), Qt::LeftButton, {}, QPoint(Half - 1, 2));
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(0, 0));
  QTest::mouseClick(o.Canvas(), Qt::LeftButton, {}, QPoint(Half + 3, 2));
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(1, 0));

  QTest::mouseClick(o.Canvas(), Qt::LeftButton, {}, o.PointOf({2, 1}));
  QTest::mouseClick(o.Canvas(), Qt::LeftButton, Qt::ShiftModifier, o.PointOf({4, 2}));
  EXPECT_EQ(o.v().GetAnchorPosition(), QPoint(2, 1));
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(4, 2));
  EXPECT_EQ(o.v().GetSelectedText(), "ijkl\nmnop");

  QTest::mouseClick(o.Canvas(), Qt::RightButton, {}, o.PointOf({1, 0}));
  EXPECT_EQ(o.v().GetSelectedText(), "ijkl\nmnop");

  o.v().ClearSelection();
  QTest::mouseClick(o.Canvas(), Qt::RightButton, {}, o.PointOf({1, 0}));
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(1, 0));
  EXPECT_FALSE(o.v().HasSelection());

  QTest::mousePress(o.Canvas(), Qt::LeftButton, {}, o.PointOf({1, 0}));
  QMouseEvent Move(QEvent::MouseMove, o.PointOf({3, 1}), o.Canvas()->mapToGlobal(o.PointOf({3, 1})),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(o.Canvas(), &Move);
  QTest::mouseRelease(o.Canvas(), Qt::LeftButton, {}, o.PointOf({3, 1}));
  EXPECT_EQ(o.v().GetSelectedText(), "bcdef\nghi");

  // Below the last line: the last line.
  QTest::mouseClick(o.Canvas(), Qt::LeftButton, {}, QPoint(2, o.Canvas()->height() - 2));
  EXPECT_EQ(o.v().GetCursorPosition().y(), 2);
}

// A long line opens the horizontal scroll bar once painted; End brings its end into view and
// Home its start.
TEST_F(TextViewerTest, LongLineScrollsHorizontally) {
  const QString Long = QString("x").repeated(5000) + "END";
  OWNER o({"short", Long});
  o.Canvas()->setFocus();
  o.Grab();
  QScrollBar* pBar = o.v().GetHorizontalScrollBar();
  EXPECT_TRUE(pBar->isVisible());
  const QFontMetrics m(o.v().font());
  EXPECT_EQ(pBar->maximum(),
            m.horizontalAdvance(Long) + m.horizontalAdvance('0') - o.Canvas()->width());
  o.v().SetCursorPosition(QPoint(0, 1), false);
  o.Key(Qt::Key_End);
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(Long.size(), 1));
  const int CursorX = m.horizontalAdvance(Long) + o.v().GetLeftMargin() - pBar->value();
  EXPECT_GE(CursorX, 0);
  EXPECT_LE(CursorX, o.Canvas()->width());
  o.Key(Qt::Key_Home);
  EXPECT_EQ(pBar->value(), 0);
  // Ctrl+Right moves the bar by one column.
  o.Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(pBar->value(), m.horizontalAdvance('0'));
  // Another font measures the lines anew.
  o.v().SetFont(QFont("DejaVu Sans Mono", 14));
  o.v().Clear();
  o.Grab();
  const QFontMetrics Big(o.v().font());
  ASSERT_NE(Big.horizontalAdvance(Long), m.horizontalAdvance(Long));
  EXPECT_EQ(pBar->maximum(),
            Big.horizontalAdvance(Long) + Big.horizontalAdvance('0') - o.Canvas()->width());
}

// Only the painted lines are fetched, whatever the line count.
TEST_F(TextViewerTest, PaintingAsksOnlyForVisibleLines) {
  OWNER o(_Numbered(100000));
  o.aAskedLines.clear();
  o.Grab();
  ASSERT_FALSE(o.aAskedLines.isEmpty());
  for (int Line : o.aAskedLines)
    EXPECT_LE(Line, o.v().GetPageLineCount() + 1);
}

// Coloured runs are drawn in their colour, the rest in the text colour; the cursor's line is
// highlighted when nothing is selected, and a selection in the highlight colour.
TEST_F(TextViewerTest, PaintsRunsAndSelection) {
  OWNER o({"MMMMMMMM", "MMMMMMMM", "MMMMMMMM", ""});
  QFont Bold("DejaVu Sans Mono", 14);
  Bold.setBold(true);
  o.v().SetFont(Bold);
  o.RunColors = {QColor(Qt::red), QColor(), QColor(0, 128, 0)};
  o.v().SetCursorPosition(QPoint(0, 3), false); // the empty last line
  const QImage Shot = o.Grab();
  const int LH = o.v().GetLineHeight();
  auto Count = [&](int Line, const QColor& c) {
    int n = 0;
    for (int y = Line * LH; y < (Line + 1) * LH; y++) {
      for (int x = 0; x < Shot.width(); x++)
        n += (Shot.pixel(x, y) & 0xFFFFFF) == (c.rgb() & 0xFFFFFF);
    }
    return n;
  };
  const QColor Text = o.v().palette().color(QPalette::Text);
  EXPECT_GT(Count(0, Qt::red), 20);
  EXPECT_EQ(Count(0, Text), 0);
  EXPECT_GT(Count(1, Text), 20);
  EXPECT_GT(Count(2, QColor(0, 128, 0)), 20);
  EXPECT_GT(o.NumColorCalls, 0);

  // A selection of line 1's first four characters.
  o.v().SetCursorPosition(QPoint(0, 1), false);
  o.v().SetCursorPosition(QPoint(4, 1), true);
  const QImage Sel = o.Grab();
  const QColor Highlight = o.v().palette().color(QPalette::Inactive, QPalette::Highlight);
  const QFontMetrics m(o.v().font());
  const int y = LH + LH / 2;
  EXPECT_EQ(Sel.pixelColor(o.v().GetLeftMargin() + 1, LH + 1).rgb(), Highlight.rgb());
  EXPECT_NE(Sel.pixelColor(m.horizontalAdvance("MMMMMM"), y).rgb(), Highlight.rgb());
}

// Tabs and carriage returns take one blank's width, so columns and pixels stay in step.
TEST_F(TextViewerTest, ControlCharactersDrawAsBlanks) {
  const struct {
    const char* sText;
    const char* sDrawn;
  } aCase[] = {
      {"a\tb", "a b"},
      {"x\r", "x "},
      {"\x01\x7f", "  "},
      {"plain", "plain"},
  };
  for (const auto& c : aCase)
    EXPECT_EQ(CTextViewer::GetDrawnText(QString::fromLatin1(c.sText)), c.sDrawn);
  OWNER o({"a\tbcd"});
  o.v().SetCursorPosition(QPoint(3, 0), false);
  const QFontMetrics m(o.v().font());
  EXPECT_EQ(o.v().GetCursorRect().right(), m.horizontalAdvance("a b"));
  EXPECT_EQ(o.v().HitTest(QPoint(m.horizontalAdvance("a b") + 1, 1)).x(), 3);
}

// Focus starts the blink; Clear resets cursor and anchor.
TEST_F(TextViewerTest, FocusBlinkAndClear) {
  OWNER o({"abc", "def"});
  o.v().activateWindow();
  o.Canvas()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return o.Canvas()->hasFocus(); }));
  EXPECT_TRUE(o.v().IsCursorShown());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !o.v().IsCursorShown(); }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return o.v().IsCursorShown(); }, 2000));
  o.Canvas()->clearFocus();
  EXPECT_FALSE(o.v().IsCursorShown());
  QTest::qWait(600);
  EXPECT_FALSE(o.v().IsCursorShown()); // the blink stopped
  o.v().SetCursorPosition(QPoint(2, 1), false);
  o.v().SetCursorPosition(QPoint(1, 0), true);
  o.v().Clear();
  EXPECT_EQ(o.v().GetCursorPosition(), QPoint(0, 0));
  EXPECT_EQ(o.v().GetAnchorPosition(), QPoint(0, 0));
}

namespace {

// The paint events of a widget: how many and the rectangles they asked for.
struct CPaintLog : QObject {
  explicit CPaintLog(QWidget* pWidget) { pWidget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) aRect.append(static_cast<QPaintEvent*>(pEvent)->rect());
    return false;
  }
  QList<QRect> aRect; // one per paint event
};

// The canvas as it stands in the window's backing store (what the screen shows), and as a whole
// paint of it draws it now.
QImage _CanvasOnScreen(OWNER& o) {
  const QPoint At = o.Canvas()->mapTo(o.Canvas()->window(), QPoint(0, 0));
  const QSize Size = o.Canvas()->size();
  return o.Canvas()
      ->screen()
      ->grabWindow(o.Canvas()->window()->winId(), At.x(), At.y(), Size.width(), Size.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}
QImage _CanvasPaintedWhole(OWNER& o) {
  return o.Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A move by whole lines within a page shifts the canvas and draws only the uncovered lines;
// what the screen then shows equals a whole paint. A longer move draws the whole canvas.
TEST_F(TextViewerTest, ScrollByLinesDrawsOnlyTheUncoveredLines) {
  OWNER o(_Numbered(300));
  for (int i = 0; i < 300; i += 3)
    o.RunColors.append({QColor(Qt::red), QColor(), QColor(0, 128, 0)});
  CPaintLog Paints(o.Canvas());
  QScrollBar* pBar = o.v().GetVerticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Paints.aRect.isEmpty() && pBar->isVisible(); }));
  const int LH = o.v().GetLineHeight();
  const int Page = o.v().GetPageLineCount();
  const QRect Canvas = o.Canvas()->rect();
  const struct {
    int Lines;  // the move, in lines
    bool Strip; // only the uncovered strip is drawn
  } aCase[] = {{1, true},     {3, true},    {-2, true}, {Page - 1, true},
               {Page, false}, {-40, false}, {1, true}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.Lines);
    Paints.aRect.clear();
    pBar->setValue(pBar->value() + c.Lines * LH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Paints.aRect.isEmpty(); }));
    QRegion Drawn;
    for (const QRect& r : Paints.aRect)
      Drawn += r;
    if (c.Strip) {
      EXPECT_EQ(Drawn.boundingRect().height(), qAbs(c.Lines) * LH);
      EXPECT_EQ(Drawn.boundingRect().width(), Canvas.width());
    } else {
      EXPECT_EQ(Drawn.boundingRect(), Canvas);
    }
    if (QGuiApplication::platformName() == "offscreen") {
      EXPECT_EQ(_CanvasOnScreen(o), _CanvasPaintedWhole(o));
    }
  }
}

// Lines added below the top line draw only their part of the canvas; the top line or one past
// the end draws all of it.
TEST_F(TextViewerTest, UpdateLinesFromDrawsTheChangedLinesOnly) {
  OWNER o(_Numbered(5));
  CPaintLog Paints(o.Canvas());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Paints.aRect.isEmpty(); }));
  const int LH = o.v().GetLineHeight();
  const QRect Canvas = o.Canvas()->rect();
  const struct {
    int Added;    // lines appended
    int From;     // the line passed
    int DrawnTop; // top of what is drawn; 0 with the whole canvas
  } aCase[] = {{1, 5, 5 * LH}, {2, 6, 6 * LH}, {0, 0, 0}, {0, 100, 0}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.From);
    for (int i = 0; i < c.Added; i++)
      o.Lines.append(QString("added %1").arg(i));
    Paints.aRect.clear();
    o.v().UpdateLinesFrom(c.From);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Paints.aRect.isEmpty(); }));
    EXPECT_EQ(Paints.aRect.front(),
              QRect(0, c.DrawnTop, Canvas.width(), Canvas.height() - c.DrawnTop));
    if (QGuiApplication::platformName() == "offscreen") {
      EXPECT_EQ(_CanvasOnScreen(o), _CanvasPaintedWhole(o));
    }
  }
}

namespace {

// A widget as it stands in the window's backing store, and as a whole paint of it draws it now.
QImage _OnScreen(QWidget* pWidget) {
  const QPoint At = pWidget->mapTo(pWidget->window(), QPoint(0, 0));
  return pWidget->screen()
      ->grabWindow(pWidget->window()->winId(), At.x(), At.y(), pWidget->width(), pWidget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}
QImage _PaintedWhole(QWidget* pWidget) {
  return pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The bar's slider as its style places it.
QRect _SliderOf(const QScrollBar* pBar) {
  QStyleOptionSlider Opt;
  Opt.initFrom(pBar);
  Opt.orientation = pBar->orientation();
  if (Opt.orientation == Qt::Horizontal) Opt.state |= QStyle::State_Horizontal;
  Opt.minimum = pBar->minimum();
  Opt.maximum = pBar->maximum();
  Opt.sliderPosition = pBar->sliderPosition();
  Opt.sliderValue = pBar->value();
  Opt.singleStep = pBar->singleStep();
  Opt.pageStep = pBar->pageStep();
  Opt.upsideDown = pBar->invertedAppearance();
  return pBar->style()->subControlRect(QStyle::CC_ScrollBar, &Opt, QStyle::SC_ScrollBarSlider,
                                       pBar);
}

// The part of a bar a move of its slider from From to To may draw: both places, with the
// style's outline around them.
QRect _MovedPart(const QScrollBar* pBar, const QRect& From, const QRect& To) {
  return (From.adjusted(-2, -2, 2, 2) | To.adjusted(-2, -2, 2, 2)) & pBar->rect();
}

} // namespace

// Lines added at the end while the view follows it: the vertical bar is drawn again only when
// its slider moves or changes length, not when the slider keeps its pixels (its shortest length
// at the bottom, or at the top while the view stays there), and then only the slider's old and
// new places; what the screen shows of it always equals a whole paint. The bar's repaint draws
// no widget under it.
TEST_F(TextViewerTest, ScrollBarDrawsAgainOnlyWhenItsSliderMoves) {
  const struct {
    int Lines;    // in the viewer before
    bool AtTop;   // the view stays at the top; otherwise it follows the end
    int Added;    // lines added
    bool Painted; // the bar is drawn again
  } aCase[] = {
      {30, false, 1, true},    {30, false, 5, true},   {5000, false, 1, false},
      {5000, false, 3, false}, {5000, true, 1, false}, {30, true, 40, true},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(testing::Message() << c.Lines << " lines, " << c.Added << " added");
    OWNER o(_Numbered(c.Lines));
    QScrollBar* pBar = o.v().GetVerticalScrollBar();
    CPaintLog Paints(pBar), CanvasPaints(o.Canvas()), ViewerPaints(&o.v());
    o.v().ScrollToBottomLeft();
    if (c.AtTop) pBar->setValue(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Paints.aRect.isEmpty(); }));
    QCoreApplication::processEvents();
    for (int Round = 0; Round < 2; Round++) {
      const QImage Before = _PaintedWhole(pBar); // a paint event of its own
      const QRect SliderBefore = _SliderOf(pBar);
      Paints.aRect.clear();
      ViewerPaints.aRect.clear();
      for (int i = 0; i < c.Added; i++)
        o.Lines.append(QString("added %1").arg(i));
      if (c.AtTop) {
        o.v().UpdateScrollBars();
      } else {
        o.v().ScrollToBottomLeft();
      }
      // A repaint the bar asked for comes with the canvas's.
      CanvasPaints.aRect.clear();
      o.Canvas()->update();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !CanvasPaints.aRect.isEmpty(); }));
      EXPECT_EQ(!Paints.aRect.isEmpty(), c.Painted) << "round " << Round;
      const QRect Moved = _MovedPart(pBar, SliderBefore, _SliderOf(pBar));
      EXPECT_LT(Moved.height(), pBar->height() / 2) << "round " << Round;
      for (const QRect& Rect : Paints.aRect)
        EXPECT_TRUE(Moved.contains(Rect)) << "round " << Round;
      EXPECT_EQ(_PaintedWhole(pBar) != Before, c.Painted) << "round " << Round;
      if (QGuiApplication::platformName() == "offscreen") {
        EXPECT_EQ(_OnScreen(pBar), _PaintedWhole(pBar)) << "round " << Round;
      }
      EXPECT_EQ(pBar->value(), c.AtTop ? 0 : pBar->maximum());
      // The bar covers its rectangle: the widgets under it are not drawn again with it.
      for (const QRect& Rect : ViewerPaints.aRect)
        EXPECT_FALSE(Rect.intersects(pBar->geometry())) << "round " << Round;
    }
  }
}

// Under the styles whose bars are opaque, lines added one by one while the view follows the
// end (the vertical slider moving down and getting shorter down to its shortest length, the
// horizontal one shorter as longer lines come) draw only the slider's places each time, and the
// screen shows each bar as a whole paint draws it, at every line. With the mouse over a bar, a
// change draws the whole bar.
TEST_F(TextViewerTest, BarsDrawnInPartShowWhatAWholePaintDraws) {
  if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "reads the backing store";
  for (const char* sStyle : {"Fusion", "Windows"}) {
    SCOPED_TRACE(sStyle);
    std::unique_ptr<QStyle> pStyle(QStyleFactory::create(sStyle));
    ASSERT_NE(pStyle, nullptr);
    OWNER o(_Numbered(20));
    QScrollBar* apBar[] = {o.v().GetVerticalScrollBar(), o.v().GetHorizontalScrollBar()};
    for (QScrollBar* pBar : apBar)
      pBar->setStyle(pStyle.get());
    CPaintLog VPaints(apBar[0]), CanvasPaints(o.Canvas());
    o.v().ScrollToBottomLeft();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return apBar[0]->isVisible() && !apBar[0]->underMouse() && !VPaints.aRect.isEmpty();
    }));
    int PartPaints = 0;
    for (int i = 0; i < 120; i++) {
      SCOPED_TRACE(i);
      o.Lines.append(QString("added line %1 ").arg(i) + QString(i / 4, QLatin1Char('x')));
      const QRect Before = _SliderOf(apBar[0]);
      VPaints.aRect.clear();
      CanvasPaints.aRect.clear();
      o.v().ScrollToBottomLeft();
      o.v().UpdateLinesFrom(o.Lines.size() - 1);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !CanvasPaints.aRect.isEmpty(); }));
      QCoreApplication::processEvents();
      if (!VPaints.aRect.isEmpty() && VPaints.aRect.front() != apBar[0]->rect()) {
        PartPaints++;
        EXPECT_TRUE(
            _MovedPart(apBar[0], Before, _SliderOf(apBar[0])).contains(VPaints.aRect.front()));
      }
      for (QScrollBar* pBar : apBar) {
        if (pBar->isVisible()) {
          EXPECT_EQ(_OnScreen(pBar), _PaintedWhole(pBar)) << pBar->objectName().toStdString();
        }
      }
    }
    EXPECT_GT(PartPaints, 20);
    // The mouse over the bar: its hover look is the style's to draw, so the whole bar is drawn.
    QScrollBar* pBar = apBar[0];
    QTest::mouseMove(pBar, pBar->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pBar->underMouse(); }));
    QCoreApplication::processEvents();
    o.v().GetVerticalScrollBar()->setValue(0);
    VPaints.aRect.clear();
    o.Lines.append("one more");
    o.v().UpdateScrollBars();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !VPaints.aRect.isEmpty(); }));
    EXPECT_EQ(VPaints.aRect.front(), pBar->rect());
    EXPECT_EQ(_OnScreen(pBar), _PaintedWhole(pBar));
    QTest::mouseMove(o.Canvas(), o.Canvas()->rect().center()); // away for the next style
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pBar->underMouse(); }));
  }
}

// The lines are drawn from layouts kept per text: the canvas is, pixel for pixel, what
// QPainter::drawText draws, for plain, coloured, selected and control-character lines, at
// the first paint and from the kept layouts at the next.
TEST_F(TextViewerTest, KeptLineLayoutsPaintAsDrawTextDoes) {
  QStringList Lines;
  for (const char* s :
       {"plain text", "tab\there", "a\rcarriage", "escape \x1b[1m", "line\xe2\x80\xa8separator",
        "caf\xc3\xa9 \xe2\x82\xac 100", "", "coloured line", "  leading blanks", "selected part"})
    Lines << QString::fromUtf8(s);
  OWNER o(Lines);
  o.RunColors = {QColor(), QColor(), QColor(), QColor(),
                 QColor(), QColor(), QColor(), QColor(200, 0, 0)};
  o.v().SetCursorPosition(QPoint(3, 9), false);
  o.v().SetCursorPosition(QPoint(9, 9), true);
  o.Canvas()->update();
  for (const char* sWhen : {"first paint", "kept layouts"}) {
    const QImage Own = _CanvasPaintedWhole(o);
    LINETEXTCACHE_SetDrawTextOnly(true);
    const QImage Drawn = _CanvasPaintedWhole(o);
    LINETEXTCACHE_SetDrawTextOnly(false);
    EXPECT_EQ(Own, Drawn) << sWhen;
  }
}
