// The plot view state through real widgets (offscreen): the time-scale and pin tables, the
// time per pixel of its four sources, the scroll area as the data grow, the 64-bit scroll bar
// and the step settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QSlider>
#include <QWidget>
#include <climits>
#include <cmath>

#include "core/qutil.h"
#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPlotPainter.h"
#include "tests/support/test_app.h"

namespace {

// Equals 2^63 - 1, so a scroll bar position up to this maximum also fits a signed I64.
const U64 kMax64 = 9223372036854775807ull;

// The pane's data as the provider reports it.
struct DATA {
  // Times in picoseconds; the 1000000000000 set in SetUp is one second.
  I64 Left, Right;
  double Bottom, Top;
} g_Data;

// The provider is a plain function without a context argument, so it reads the global g_Data.
// Tests change g_Data and then call UpdatePlotInfo to make the view pick it up. The start offset
// is optional and may be null.
void _DataRange(I64* pLeft, I64* pRight, double* pBottom, double* pTop, I64* pStartOffset) {
  *pLeft = g_Data.Left;
  *pRight = g_Data.Right;
  *pBottom = g_Data.Bottom;
  *pTop = g_Data.Top;
  if (pStartOffset) *pStartOffset = 0;
}

class PlotViewTest : public ::testing::Test {
protected:
  // Fills the controls and their ranges first, then connects the handler and gives it the painter
  // last. The painter gets m_Window as its parent, which deletes it.
  void SetUp() override {
    g_Data = {0, 1000000000000, 0.0, 10.0};
    m_Window.resize(600, 400);
    m_pPainter = new CPlotPainter(&m_Window);
    m_pPainter->resize(410, 200); // plot width 410 - 8 x 5 = 370 pixels
    // Tests choose entries by index, not by text. There must be 36, because QComboBox takes an
    // index past the end as no selection and the tests go up to the slider entry.
    for (int i = 0; i < 36; i++)
      m_TimeScale.addItem(QString::number(i));
    for (int i = 0; i < 11; i++)
      m_PinCursor.addItem(QString::number(i));
    m_TimeStamps.addItems({"Off", "On"});
    m_Slider.setRange(0, 10000);
    for (CLongRangeScrollBar* p : {&m_H, &m_V})
      p->SetRange64(kMax64);
    m_Controls.TimeScale = &m_TimeScale;
    m_Controls.TimeStamps = &m_TimeStamps;
    m_Controls.PinCursor = &m_PinCursor;
    m_Controls.DrawPoints = &m_DrawPoints;
    m_Controls.TimeScaleSlider = &m_Slider;
    m_Controls.HorizontalScrollBar = &m_H;
    m_Controls.VerticalScrollBar = &m_V;
    m_Handler.SetDataRangeProvider(_DataRange);
    m_Handler.SetControls(&m_Controls);
    m_Handler.SetPlotInfo(&m_Info);
    m_Handler.SetPlotWidget(m_pPainter);
    m_pPainter->SetPlotInfo(&m_Info);
  }
  // The width of one digit in the application font, at least 1 because the expected pixel widths
  // divide by it.
  double Z() const {
    const int z = GetAppFontTextWidth(FONT_APP, QStringLiteral("0"));
    return z > 0 ? z : 1;
  }
  // Calls UpdatePlotInfo itself because choosing the entry that is already current emits no change
  // signal.
  void Update(int Scale) {
    m_TimeScale.setCurrentIndex(Scale);
    m_Handler.UpdatePlotInfo();
  }

  // Members are constructed in the order of their declaration, and Qt needs the application object
  // before the first QWidget.
  struct APP {
    APP() { TEST_App("plot_test"); }
  } m_App; // before the widgets
  QWidget m_Window;
  CPlotPainter* m_pPainter = nullptr;
  QComboBox m_TimeScale, m_TimeStamps, m_PinCursor;
  QCheckBox m_DrawPoints;
  QSlider m_Slider{Qt::Horizontal};
  CLongRangeScrollBar m_H{Qt::Horizontal}, m_V{Qt::Vertical};
  PLOT_CONTROLS m_Controls = {};
  PLOT_INFO m_Info = {};
  // Declared last and therefore destroyed first, while the controls, the plot info and the painter
  // it points to still exist.
  CPlotInputHandler m_Handler;
};

} // namespace

// Out-of-range indexes and the two entries without a fixed scale, 34 and 35, give 0. The steps run
// 1-2-5 from 1 ns, so index 27 is 1 s and 30 is 10 s; then the table leaves the pattern and 31 is
// 100 s.
TEST(PlotTables, TimePerDivisionAndCursorPins) {
  const struct {
    int Index;
    I64 Ps;
  } aScale[] = {{-1, 0},
                {0, 1000},
                {1, 2000},
                {2, 5000},
                {3, 10000},
                {27, 1000000000000},
                {29, 5000000000000},
                {30, 10000000000000},
                {31, 100000000000000},
                {32, 200000000000000},
                {33, 500000000000000},
                {34, 0},
                {35, 0}};
  for (const auto& c : aScale)
    EXPECT_EQ(c.Ps, PLOT_GetTableTimePerDiv(c.Index)) << c.Index;
  // Index 0 is the movable cursor and gives -1, as does an index outside the list. From 1 to 10
  // the result is 10 * (index - 1), so 6 gives 50.
  const struct {
    int Index;
    I32 Percent;
  } aPin[] = {{-1, -1}, {0, -1}, {1, 0}, {2, 10}, {6, 50}, {10, 90}, {11, -1}};
  for (const auto& c : aPin)
    EXPECT_EQ(c.Percent, PLOT_GetCursorPinPercent(c.Index)) << c.Index;
}

// No font is set here, so a character cell counts as 5 x 5 pixels and the label column is 8 * 5 =
// 40 wide.
TEST_F(PlotViewTest, GeometryUntilAFontIsSet) {
  EXPECT_EQ(5, m_pPainter->CharWidth());
  EXPECT_EQ(5, m_pPainter->LineHeight());
  EXPECT_EQ(QRect(-1, 191, 412, 9), m_pPainter->GetTimeAxisRect()); // top (int)(200 - 9)
  EXPECT_EQ(QRect(40, 3, 370, 186), m_pPainter->GetPlotRect());
  // Without the axis the plot gains the band's 9 rows, 186 becoming 195.
  m_Info.HideTimeAxis = true;
  EXPECT_EQ(0, m_pPainter->GetTimeAxisRect().height());
  EXPECT_EQ(QRect(40, 3, 370, 195), m_pPainter->GetPlotRect());
  m_Info.HideTimeAxis = false;
  m_Info.ViewportLeft = 1000;
  m_Info.PixelWidth = 10;
  m_Info.ViewportBottom = 2;
  m_Info.PixelHeight = 0.5;
  // x is 40 + (1500 - 1000) / 10 = 90; y counts up from the plot's lower edge, 3 + 186 - (7 - 2) /
  // 0.5 = 179.
  const QPointF p = m_pPainter->ValueToPoint(1500, 7);
  EXPECT_EQ(QPointF(90, 179), p);
  I64 t = 0;
  double v = 0;
  m_pPainter->PointToValue(p, &t, &v);
  EXPECT_EQ(1500, t);
  EXPECT_EQ(7.0, v);
}

TEST_F(PlotViewTest, TimePerPixelFromEachSource) {
  Update(30);
  EXPECT_EQ(10000000000000, m_Info.TimePerDiv);
  // A table entry makes one division 18 digit widths wide.
  EXPECT_DOUBLE_EQ(1e13 / (18 * Z()), m_Info.PixelWidth);
  Update(31);
  EXPECT_EQ(100000000000000, m_Info.TimePerDiv);
  // Fit Width: DataWidth over the plot width less 10 pixels, in whole picoseconds.
  g_Data.Right = 1000000007;
  Update(PLOT_FIT_WIDTH_ITEM);
  // The integer division drops the remainder: 1000000007 / 360 gives 2777777.
  EXPECT_EQ((double)(1000000007 / 360), m_Info.PixelWidth);
  // Without a table value the division is a rounded step for about 36 digit widths.
  EXPECT_EQ((I64)Util::NiceAxisStep(36 * Z() * m_Info.PixelWidth, false), m_Info.TimePerDiv);
  // The slider round trip, within one slider step.
  for (double p : {100.0, 55555.5, 1e6, 3.3e9}) { // within the slider's range
    // Leaves the slider entry first, so that the check below proves SetZoomSlider selects it.
    m_TimeScale.setCurrentIndex(0);
    m_Handler.SetZoomSlider(p);
    EXPECT_EQ(PLOT_SLIDER_ITEM, m_TimeScale.currentIndex());
    // The 10000 slider steps span 12.556 decades, so one step changes the pixel width by a factor
    // of about 1.0029.
    const double Step = std::pow(10.0, 12.556 / 10000);
    // The value read back may be up to one step below the requested width but not above it; the
    // small factors only absorb floating-point error.
    EXPECT_LE(m_Handler.GetSliderPixelWidth(), p * 1.0000001) << p;
    EXPECT_GE(m_Handler.GetSliderPixelWidth() * Step, p * 0.9999999) << p;
    m_Handler.UpdatePlotInfo();
    EXPECT_EQ(m_Handler.GetSliderPixelWidth(), m_Info.PixelWidth) << p;
  }
}

TEST_F(PlotViewTest, PinnedCursorFollowsTheViewport) {
  m_PinCursor.setCurrentIndex(6); // "Cursor at center"
  Update(20);
  for (double t : {0.0, 3e11, 9e11}) {
    // An arbitrary value that the update must replace with the pinned position.
    m_Info.Cursor = 12345;
    m_Handler.ScrollTo(t, 0);
    m_Handler.UpdatePlotInfo();
    EXPECT_EQ(50, m_Info.CursorPinPercent);
    EXPECT_EQ((I64)(0.5 * (double)m_Info.ViewportWidth + (double)m_Info.ViewportLeft),
              m_Info.Cursor);
    EXPECT_EQ(m_pPainter->TimeToX(m_Info.Cursor), m_Info.CursorX);
  }
}

TEST_F(PlotViewTest, GrowingDataKeepsTheDistanceFromTheScrollAreaStart) {
  Update(20);
  m_Handler.ScrollTo(2e11, 0);
  m_Handler.UpdatePlotInfo();
  const I64 Distance = m_Info.ViewportLeft - m_Info.ScrollAreaLeft;
  EXPECT_NEAR(2e11 - (double)m_Info.ScrollAreaLeft, (double)Distance, 1e4);
  for (I64 Right : {2000000000000, 5000000000000, 5000000000001}) {
    g_Data.Right = Right;
    m_Handler.UpdatePlotInfo();
    // The horizontal area ends at the last data time itself, while the vertical one ends a
    // viewport height below the top value.
    EXPECT_EQ(Right, m_Info.ScrollAreaRight);
    // The position is held as a whole-number bar value, so the distance may move by a few scroll
    // steps when the step size changes.
    EXPECT_NEAR((double)Distance, (double)(m_Info.ViewportLeft - m_Info.ScrollAreaLeft),
                2 * m_Info.TimePerScrollStep + 1)
        << Right;
  }
}

TEST_F(PlotViewTest, UserRangeWiderThanTheData) {
  m_Info.UseRange = true;
  m_Info.RangeBottom = -5;
  m_Info.RangeTop = 20;
  m_Info.FixedPixelHeight = true;
  m_Info.PixelHeight = 0.05;
  Update(20);
  EXPECT_EQ(-5.0, m_Info.ScrollAreaBottom);
  // The scroll area holds the positions of the viewport's lower edge, hence the top value less one
  // viewport height.
  EXPECT_DOUBLE_EQ(20.0 - m_Info.ViewportHeight, m_Info.ScrollAreaTop);
  EXPECT_DOUBLE_EQ(25.0 - m_Info.ViewportHeight, m_Info.ScrollAreaHeight);
  // A narrower user range leaves the data's.
  m_Info.RangeBottom = 1;
  m_Info.RangeTop = 2;
  m_Handler.UpdatePlotInfo();
  EXPECT_EQ(0.0, m_Info.ScrollAreaBottom);
  // Stops at 0 when the viewport is taller than the data.
  EXPECT_EQ(std::max(0.0, 10.0 - m_Info.ViewportHeight), m_Info.ScrollAreaTop);
}

TEST_F(PlotViewTest, StepsMoveOneDivisionAndOneViewport) {
  Update(20);
  m_Handler.UpdateHorizontalSteps();
  // Both counts are whole numbers, rounded down; the asserts keep the divisions below from
  // dividing by 0.
  const I64 d = m_Info.ScrollAreaWidth / m_Info.TimePerDiv;
  const I64 p = m_Info.ScrollAreaWidth / m_Info.ViewportWidth;
  ASSERT_GT(d, 0);
  ASSERT_GT(p, 0);
  EXPECT_EQ((int)(2147483647.0 / (double)d), m_H.singleStep());
  EXPECT_EQ((int)(2147483647.0 / (double)p), m_H.pageStep());
  // In time: a step is one division, a page one viewport, up to the whole-number divisions.
  const double StepTime = m_H.singleStep() / m_H.Scale() * m_Info.TimePerScrollStep;
  const double PageTime = m_H.pageStep() / m_H.Scale() * m_Info.TimePerScrollStep;
  // Rounding d down makes the step too long by less than one d-th of a division, which is the
  // tolerance.
  EXPECT_NEAR((double)m_Info.TimePerDiv, StepTime, (double)m_Info.TimePerDiv / (double)d);
  EXPECT_NEAR((double)m_Info.ViewportWidth, PageTime, (double)m_Info.ViewportWidth / (double)p);
  // No vertical range: the bar hides and goes back to 0.
  m_V.SetValue64(77);
  m_Handler.UpdateVerticalSteps();
  EXPECT_TRUE(m_V.isHidden());
  EXPECT_EQ(0u, m_V.Value64());
}

TEST_F(PlotViewTest, LongRangeScrollBar) {
  QObject::disconnect(&m_H, nullptr, &m_Handler, nullptr); // the bar alone, no view updates
  // One slider unit stands for about 4294967298 of the 64-bit units.
  EXPECT_DOUBLE_EQ(2147483647.0 / 9223372036854775807.0, m_H.Scale());
  // The slider at its maximum is Maximum64 exactly.
  m_H.setValue(m_H.maximum());
  // A double cannot hold 2^63 - 1, so dividing by Scale alone could not give this value.
  EXPECT_EQ(kMax64, m_H.Value64());
  m_H.setValue(1000);
  EXPECT_EQ((U64)(1000 / m_H.Scale()), m_H.Value64());
  // A 64-bit move that leaves the slider where it is still reports the slider value.
  m_H.SetValue64(0);
  // Created after the move to 0, so that only later signals are counted.
  QSignalSpy Spy(&m_H, &QScrollBar::valueChanged);
  // 5 is far less than one slider unit, so the slider stays at 0 and only Value64 tells the
  // positions apart.
  m_H.SetValue64(5);
  ASSERT_EQ(1, Spy.count());
  EXPECT_EQ(0, Spy.at(0).at(0).toInt());
  EXPECT_EQ(5u, m_H.Value64());
  m_H.SetValue64(5); // nothing moved
  EXPECT_EQ(1, Spy.count());
  m_H.SetValue64(kMax64 / 2);
  // A move that also shifts the slider is reported once, not twice.
  EXPECT_EQ(2, Spy.count());
  EXPECT_EQ(kMax64 / 2, m_H.Value64());
  // A bar whose slider range is its 64-bit range maps one to one.
  CLongRangeScrollBar Small;
  Small.setRange(0, 1000);
  Small.UpdateScale(1000);
  EXPECT_EQ(1.0, Small.Scale());
}
