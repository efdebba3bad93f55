// The plot painter's pass on grabbed pictures of the test window's painters, and the texts of
// its time axis and info boxes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QSet>

#include "core/marker.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/vec.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPlotPainter.h"
#include "gui/windows/timeline/timeline.h"
#include "tests/gui/windows/timeline/plot_window.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

const I64 kSecond = 1000000000000;

class PlotPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("plot_paint_test");
    TEST_PinLook();
    for (PLOT_TEST_DATA& d : g_aPlotTestData)
      d = {0, kSecond, 0.0, 10.0, 0};
    ASSERT_EQ(0, VEC_InitU64(MARKER_GetList(), 1));
    m_pWindow = new CPlotTestWindow;
    QCursor::setPos(m_pWindow->mapToGlobal(QPoint(-200, -200))); // away from the plots
    ASSERT_TRUE(m_pWindow->ShowWithFocus(PLOTPANE_DATA));
    m_pWindow->pTimeScale->setCurrentIndex(PLOT_FIT_WIDTH_ITEM);
    SetCursorAtColumn(m_pWindow->width() / 2);
  }
  void TearDown() override {
    delete m_pWindow;
    VEC_FreeU64(MARKER_GetList());
  }
  CPlotPainter* Data() const { return m_pWindow->apPainter[PLOTPANE_DATA]; }
  const PLOT_INFO& Info() const { return m_pWindow->aInfo[PLOTPANE_DATA]; }
  void SetCursorAtColumn(int x) {
    m_pWindow->apHandler[PLOTPANE_DATA]->SetCursor(Data()->XToTime(x));
    m_pWindow->UpdateAll();
  }
  QImage Grab(const char* sName) const {
    m_pWindow->UpdateAll();
    const QImage Image = Data()->grab().toImage();
    TEST_SaveScreenshot(Image, QStringLiteral("plot_paint_") + QLatin1String(sName));
    return Image;
  }
  int MiddleRow() const { return Data()->GetPlotRect().center().y(); }

  CPlotTestWindow* m_pWindow = nullptr;
};

} // namespace

TEST_F(PlotPaintTest, LinesAndBackground) {
  const I64 Ref = Info().Cursor - 40 * (I64)Info().PixelWidth;
  ASSERT_EQ(0, TIMELINE_ToggleTimeRef(Ref, -1));
  const QImage Image = Grab("lines");
  const int y = MiddleRow();
  EXPECT_EQ(PLOT_CURSOR_COLOR, Image.pixelColor(Info().CursorX, y));
  const int RefX =
      (int)((double)(Ref - Info().ViewportLeft) / Info().PixelWidth + Data()->GetPlotRect().left());
  EXPECT_EQ(PLOT_REFERENCE_COLOR, Image.pixelColor(RefX, y));
  // Between two grid lines: the focused plot's background, the others' base colour.
  const double s = (double)Info().TimePerDiv / Info().PixelWidth;
  const int Between = Info().CursorX + (int)(s / 2);
  EXPECT_EQ(PLOT_FOCUS_BACKGROUND, Image.pixelColor(Between, y));
  const QImage Power = m_pWindow->apPainter[PLOTPANE_POWER]->grab().toImage();
  EXPECT_EQ(GetBaseColor().rgb(), Power.pixel(Between, MiddleRow()));
}

// Every pass paints the whole pane, the time-axis band's rows included: after a pass of
// another look (no time axis, the cursor elsewhere), the same view gives the same picture.
TEST_F(PlotPaintTest, PassLeavesNothingOfThePreviousOne) {
  const QImage Before = Grab("repaint_before");
  PLOT_INFO& i = m_pWindow->aInfo[PLOTPANE_DATA];
  const I64 Cursor = i.Cursor;
  i.HideTimeAxis = true;
  SetCursorAtColumn(Data()->width() - 20);
  Data()->repaint();
  i.HideTimeAxis = false;
  m_pWindow->apHandler[PLOTPANE_DATA]->SetCursor(Cursor);
  EXPECT_EQ(Before, Grab("repaint_after"));
}

// The time-axis band as a one-pixel pen and the window brush draw a rectangle: its top and
// bottom rows (one below the rectangle) in the axis colour from edge to edge, inside it the
// window colour between the ticks; the marker triangles near the cursor and the grid lines,
// which end on the top row, left aside.
TEST_F(PlotPaintTest, TimeAxisBandIsOutlinedFromEdgeToEdge) {
  const QImage Image = Grab("band");
  const QRect Band = Data()->GetTimeAxisRect();
  const QColor Axis = AdjustColor(GetTextColor(true), 110);
  const QColor Window = Data()->palette().color(QPalette::Window);
  const double s = (double)Info().TimePerDiv / Info().PixelWidth;
  const int Between = Info().CursorX + (int)(s * 0.75); // between a minor and a major tick
  QSet<int> Grid;
  for (int n = -(int)(Info().CursorX / s) - 1; n <= (int)(Image.width() / s) + 1; n++)
    Grid.insert((int)(I64)(s * n + Info().CursorX));
  const struct {
    const char* sWhat;
    int y;
    int xFrom, xTo; // columns checked
    QColor Want;
  } aRows[] = {
      {"top row", Band.top(), 0, Image.width() - 1, Axis},
      {"bottom row", Band.top() + Band.height(), 0, Image.width() - 1, Axis},
      {"inside", Band.top() + 1, Between, Between, Window},
      {"inside, left end", Band.top() + 1, 0, 0, Window},
  };
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sWhat);
    if (r.y >= Image.height()) continue; // the bottom row may lie below the widget
    for (int x = r.xFrom; x <= r.xTo; x++) {
      if (std::abs(x - Info().CursorX) <= 6 || (r.y == Band.top() && Grid.contains(x))) continue;
      ASSERT_EQ(r.Want.rgb(), Image.pixel(x, r.y)) << "column " << x;
    }
  }
}

TEST_F(PlotPaintTest, NoGridInTheValueLabelColumn) {
  const int Column = 8 * Data()->CharWidth();
  const double s = (double)Info().TimePerDiv / Info().PixelWidth;
  ASSERT_GT(Column, 10);
  ASSERT_GT(s, 20);
  // A division 10 pixels left of the plot area: its line would fall into the label column.
  SetCursorAtColumn(Column - 10 + (int)(3 * s));
  const QImage Image = Grab("grid");
  const QColor Grid = AdjustColor(GetBaseColor(), 30);
  const int Top = Data()->GetTimeAxisRect().top();
  const QRect Labels(0, 0, Column, Top);
  EXPECT_EQ(-1, TEST_FirstColumnOf(Image, Labels, Grid));
  const QRect Plot(Column, 0, Data()->width() - Column, Top);
  EXPECT_NE(-1, TEST_FirstColumnOf(Image, Plot, Grid));
}

TEST_F(PlotPaintTest, InfoBoxes) {
  // Near the right edge the cursor box flips to the left of its line.
  SetCursorAtColumn(Data()->width() - 20);
  QImage Image = Grab("box_right");
  QList<QRect> Boxes = CPlotPainter::GetDrawnInfoBoxes();
  ASSERT_EQ(1, Boxes.size());
  EXPECT_EQ(Info().CursorX - 13, Boxes[0].right());
  EXPECT_EQ(PLOT_CURSOR_COLOR, Image.pixelColor(Boxes[0].left(), Boxes[0].center().y()));
  // The mouse box comes first and keeps its place; the overlapping cursor box is left out.
  SetCursorAtColumn(Data()->width() / 2);
  const QPoint Mouse(Info().CursorX + 20, MiddleRow());
  QCursor::setPos(Data()->mapToGlobal(Mouse));
  Image = Grab("box_mouse");
  Boxes = CPlotPainter::GetDrawnInfoBoxes();
  ASSERT_EQ(Mouse.x(), Info().MouseX);
  ASSERT_EQ(1, Boxes.size());
  EXPECT_EQ(Mouse.x() + 12, Boxes[0].left());
  EXPECT_EQ(Data()->palette().color(QPalette::Dark).rgb(),
            Image.pixel(Boxes[0].left(), Boxes[0].center().y()));
  // Top marks hidden: no box at all, the lines stay.
  m_pWindow->aInfo[PLOTPANE_DATA].HideTopMarks = true;
  Image = Grab("box_hidden");
  EXPECT_TRUE(CPlotPainter::GetDrawnInfoBoxes().isEmpty());
  EXPECT_EQ(PLOT_CURSOR_COLOR, Image.pixelColor(Info().CursorX, MiddleRow()));
}

TEST(PlotTexts, AxisLabelsAndOffsets) {
  const struct {
    I64 Division, TimePerDiv, DataWidth;
    QString Text;
  } aAxis[] = {
      {0, 1000, 0, QStringLiteral("0")},
      {0, 1000, 1, QString()},
      {2, 5000000, 1, QStringLiteral("+") + StrConv::DurationToStr(10000, -1)},
      {-3, 1000, 1, QStringLiteral("-") + StrConv::DurationToStr(3, -1)},
  };
  for (const auto& c : aAxis) {
    EXPECT_EQ(c.Text, CPlotPainter::AxisLabel(c.Division, c.TimePerDiv, c.DataWidth)) << c.Division;
  }
  const QString Minus(QChar(0x2212));
  const struct {
    I64 Time;
    double PixelWidth;
    bool Grouped;
    QString Text;
  } aOffset[] = {
      {1234567, 999999, true, QStringLiteral("+0.000 001 234 s")},
      {1234567, 1000000, true, QStringLiteral("+0.000 001 s")},
      {-1234567, 999999, false, Minus + QStringLiteral("0.000001234 s")},
      {-1234567, 1000000, false, Minus + QStringLiteral("0.000001 s")},
  };
  for (const auto& c : aOffset) {
    EXPECT_EQ(c.Text, CPlotPainter::FormatOffset(c.Time, c.PixelWidth, c.Grouped))
        << c.Time << " at " << c.PixelWidth;
  }
}

TEST_F(PlotPaintTest, InfoBoxTextsUseTheMinusSign) {
  const I64 Ref = Info().Cursor - kSecond / 100;
  ASSERT_EQ(0, TIMELINE_ToggleTimeRef(Ref, -1));
  const QStringList Labels = Data()->InfoBoxLabels(PLOT_BOX_CURSOR);
  const QStringList Values = Data()->InfoBoxValues(PLOT_BOX_CURSOR, Info().Cursor);
  ASSERT_EQ((QStringList{"Time", "REF-0"}), Labels);
  ASSERT_EQ(2, Values.size());
  EXPECT_TRUE(Values[1].startsWith(QChar(0x2212))) << Values[1].toStdString();
  // The reference's own box: its first value ungrouped.
  const QStringList RefValues = Data()->InfoBoxValues(PLOT_BOX_REF, Ref);
  ASSERT_EQ(1, RefValues.size());
  EXPECT_EQ(CPlotPainter::FormatOffset(Ref, Info().PixelWidth, false), RefValues[0]);
}
