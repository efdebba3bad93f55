// The graph painter in a plain widget over a synthetic sample source, with the view set by the
// test: pixels sampled from grabbed pictures at known columns and rows, the texts of the value
// axis, the placement of the value labels, and the overlap resolution as pure cases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "core/const.h"
#include "core/coreif.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/graph.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

// The source: per graph one list of values over shared sample times (ps from the first).
struct SOURCE {
  std::vector<U64> Times;
  std::vector<std::vector<double>> Values; // [graph][sample]
  I32 Format = DISPLAY_FORMAT_DEC;
} g_Src;

U64 _Count() {
  return g_Src.Times.size();
}
U64 _Capacity() {
  return g_Src.Times.size();
}
U64 _Time(U64 k) {
  return k < g_Src.Times.size() ? g_Src.Times[k] : 0;
}
double _Value(I32 g, U64 k) {
  if (g < 0 || g >= (I32)g_Src.Values.size() || k >= g_Src.Values[g].size()) return 0;
  return g_Src.Values[g][k];
}
I64 _Index(U64 t) {
  auto It = std::upper_bound(g_Src.Times.begin(), g_Src.Times.end(), t);
  return (I64)(It - g_Src.Times.begin()) - 1;
}
I32 _Format(I32) {
  return g_Src.Format;
}
const GRAPH_SOURCE kSource = {_Count, _Capacity, _Time, _Value, _Index, _Format};

const double kPixelHeight = 0.125; // value per row: exact in binary
const I64 kPixelWidth = 1000;      // ps per column
const QColor kColors[] = {QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 220)};

class GraphPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("graph_paint_test");
    TEST_PinLook();
    TEST_LoadPlugin(TEST_CORE_M3); // the value texts need the target's base types
    Core::SetPluginAPI(&TEST_API());
    g_Src = SOURCE();
    GRAPH_ResetTable();
    GRAPH_SetSource(0, &kSource);
    m_pTop = new QWidget;
    m_pTop->setFixedSize(460, 280);
    m_pContainer = new QWidget(m_pTop);
    m_pContainer->setGeometry(0, 0, 440, 240);
    m_pPainter = new CGraphPainter(m_pContainer);
    m_pPainter->setGeometry(0, 0, 440, 240);
    m_pPainter->setFocusPolicy(Qt::StrongFocus);
    m_pOther = new QLabel(QStringLiteral("other"), m_pTop);
    m_pOther->setGeometry(0, 245, 440, 30);
    m_pOther->setFocusPolicy(Qt::StrongFocus);
    m_Info = PLOT_INFO{};
    m_Info.ViewportLeft = 0;
    m_Info.PixelWidth = kPixelWidth;
    m_Info.ViewportWidth = m_pPainter->GetPlotWidth() * kPixelWidth;
    m_Info.ViewportRight = m_Info.ViewportWidth;
    m_Info.PixelHeight = kPixelHeight;
    m_Info.ViewportBottom = -10;
    m_Info.ViewportHeight = m_pPainter->GetPlotRect().height() * kPixelHeight;
    m_Info.ViewportTop = m_Info.ViewportBottom + m_Info.ViewportHeight;
    m_Info.CursorPinPercent = -1;
    m_Info.Cursor = -1;    // out of view: no cursor line
    m_Info.MouseTime = -1; // out of view: no mouse line and no value labels, wherever the
                           // pointer of a real X server rests
    m_pPainter->SetPlotInfo(&m_Info);
    m_pTop->show();
    m_pTop->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pTop));
    m_pOther->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pOther->hasFocus(); }));
    QCursor::setPos(m_pTop->mapToGlobal(QPoint(-200, -200)));
  }
  void TearDown() override {
    SetContextMenuOpen(false);
    delete m_pTop;
    GRAPH_ResetTable();
    // Loading initialised the one shared plug-in again for this test's host, so one that an
    // earlier test of this program loaded is stale: whoever needs it next loads it afresh.
    Core::SetPluginAPI(nullptr);
    Core::PluginLoaded.store(false);
  }
  // Samples at the times (ps) with one list of values per graph; the graphs are added after,
  // so that their block caches cover the samples.
  void SetSamples(const std::vector<U64>& Times, const std::vector<std::vector<double>>& Values) {
    g_Src.Times = Times;
    g_Src.Values = Values;
    m_Info.DataLeft = 0;
    m_Info.DataRight = Times.empty() ? 0 : (I64)Times.back();
    m_Info.DataWidth = m_Info.DataRight - m_Info.DataLeft;
    for (size_t g = 0; g < Values.size(); g++) {
      // 32-bit signed integers of a 32-bit ELF file, written by the core plug-in's types.
      const I32 n = m_pPainter->AddGraph(QStringLiteral("g%1").arg(g), 1, 0, 4, true, QString());
      GRAPH_Get(0, n).Color = kColors[g % 3];
    }
  }
  QImage Grab(const char* sName) const {
    const QImage Image = m_pPainter->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TEST_SaveScreenshot(Image, QStringLiteral("graph_paint_") + QLatin1String(sName));
    return Image;
  }
  int X(I64 t) const { return (int)m_pPainter->ValueToPoint(t, 0).x(); }
  int Y(double v) const { return (int)m_pPainter->ValueToPoint(0, v).y(); }
  // The rows of a column in the colour.
  static std::vector<int> Rows(const QImage& Image, int x, const QColor& Color) {
    std::vector<int> r;
    for (int y = 0; y < Image.height(); y++) {
      if (Image.pixelColor(x, y) == Color) r.push_back(y);
    }
    return r;
  }
  // Whether the top edge of a box is drawn in the colour (the 2-pixel frame straddles it).
  static bool Framed(const QImage& Image, const QRect& r, const QColor& Color) {
    for (int y = r.top() - 1; y <= r.top() + 1; y++) {
      if (Image.pixelColor(r.center().x(), y) == Color) return true;
    }
    return false;
  }
  // Puts the mouse pointer over the painter at the column of a time.
  void MouseAt(I64 t) {
    m_Info.MouseTime = t;
    m_Info.MouseX = X(t);
    QCursor::setPos(m_pPainter->mapToGlobal(QPoint(X(t), m_pPainter->height() / 2)));
  }

  QWidget* m_pTop = nullptr;
  QWidget* m_pContainer = nullptr;
  CGraphPainter* m_pPainter = nullptr;
  QLabel* m_pOther = nullptr;
  PLOT_INFO m_Info = {};
};

// A painter takes the lowest pane no live painter has; the fixture's painter keeps pane 0.
TEST_F(GraphPaintTest, PanesFollowTheLivePainters) {
  EXPECT_EQ(0, m_pPainter->Pane());
  const struct {
    const char* sWhat;
    int DeleteStep; // the step whose painter is deleted; -1: a painter is created
    I32 Pane;       // the new painter's pane
  } aSteps[] = {
      {"a second painter: the power pane", -1, 1},
      {"deleted", 0, 0},
      {"the next takes its pane again", -1, 1},
      {"a third", -1, 2},
      {"the painter of pane 1 deleted while pane 2 lives", 2, 0},
      {"the next takes the free pane, not the one in use", -1, 1},
      {"and the one after it the next free", -1, 3},
  };
  std::vector<std::unique_ptr<CGraphPainter>> Painters(std::size(aSteps));
  for (size_t i = 0; i < std::size(aSteps); i++) {
    SCOPED_TRACE(aSteps[i].sWhat);
    if (aSteps[i].DeleteStep >= 0) {
      Painters[aSteps[i].DeleteStep].reset();
      continue;
    }
    Painters[i] = std::make_unique<CGraphPainter>(m_pContainer);
    EXPECT_EQ(aSteps[i].Pane, Painters[i]->Pane());
  }
  for (const auto& p : Painters) {
    for (const auto& q : Painters) {
      if (p && q && p != q) {
        EXPECT_NE(p->Pane(), q->Pane());
      }
    }
  }
}

TEST_F(GraphPaintTest, SampleAndHoldStep) {
  SetSamples({0, 50000, 100000, 150000, 200000}, {{2, 2, 6, 6, 6}});
  const QImage Image = Grab("step");
  const QColor c = kColors[0];
  // The level before and after the step, one row each; no vertical segment where it holds.
  EXPECT_EQ(std::vector<int>{Y(2)}, Rows(Image, X(30000), c));
  EXPECT_EQ(std::vector<int>{Y(2)}, Rows(Image, X(50000), c));
  EXPECT_EQ(std::vector<int>{Y(6)}, Rows(Image, X(130000), c));
  // The step: its column covers every row from the old level to the new.
  const std::vector<int> Step = Rows(Image, X(100000), c);
  ASSERT_FALSE(Step.empty());
  EXPECT_EQ(Y(6), Step.front());
  EXPECT_EQ(Y(2), Step.back());
  EXPECT_EQ((size_t)(Y(2) - Y(6) + 1), Step.size());
  // The curve ends at the last sample.
  EXPECT_TRUE(Rows(Image, X(210000), c).empty());
}

TEST_F(GraphPaintTest, ConstantGraphHasNoVerticalSegment) {
  std::vector<U64> Times;
  for (U64 t = 0; t <= 300000; t += 7000)
    Times.push_back(t);
  SetSamples(Times, {std::vector<double>(Times.size(), 4)});
  const QImage Image = Grab("constant");
  for (int x = X(0) + 1; x < X((I64)Times.back()); x++)
    ASSERT_EQ(std::vector<int>{Y(4)}, Rows(Image, x, kColors[0])) << "column " << x;
}

TEST_F(GraphPaintTest, DenseColumnShowsItsExtremes) {
  std::vector<U64> Times{0};
  std::vector<double> v{5};
  for (U64 t = 30000; t < 31000; t += 10) {
    Times.push_back(t);
    v.push_back(Times.size() % 2 ? 1 : 9);
  }
  Times.push_back(60000);
  v.push_back(5);
  SetSamples(Times, {v});
  const QImage Image = Grab("dense");
  // The column after the burst spans its lowest and highest value.
  const std::vector<int> Bar = Rows(Image, X(31000), kColors[0]);
  ASSERT_FALSE(Bar.empty());
  EXPECT_EQ(Y(9), Bar.front());
  EXPECT_EQ(Y(1), Bar.back());
  // Before the burst only the first level.
  EXPECT_EQ(std::vector<int>{Y(5)}, Rows(Image, X(15000), kColors[0]));
}

TEST_F(GraphPaintTest, LoneSampleIsADash) {
  SetSamples({0}, {{3}});
  m_Info.DataLeft = 20000; // the pane's only sample lies at 20 columns
  m_Info.DataRight = 20000;
  m_Info.DataWidth = 1;
  const QImage Image = Grab("lone");
  for (I64 t : {25000, 60000, 115000})
    EXPECT_EQ(std::vector<int>{Y(3)}, Rows(Image, X(t), kColors[0])) << t;
  EXPECT_TRUE(Rows(Image, X(125000), kColors[0]).empty());
  EXPECT_TRUE(Rows(Image, X(15000), kColors[0]).empty());
}

TEST_F(GraphPaintTest, PointWidthFollowsTheAverageSpacing) {
  // Samples 40 columns apart alternating between two far rows; the average spacing is the
  // pane's data width over the sample count, so the width follows the data width given.
  std::vector<U64> Times;
  std::vector<double> v;
  for (int n = 0; n < 9; n++) {
    Times.push_back((U64)n * 40000);
    v.push_back(n % 2 ? 8 : 2);
  }
  SetSamples(Times, {v});
  m_Info.DrawSamplePoints = true;
  struct CASE {
    I64 DataWidth; // ps
    int Width;     // expected point width
  } const aCase[] = {{9 * 4000, 2}, {9 * 4999, 2}, {9 * 5000, 3}, {9 * 199999, 3}, {9 * 200000, 5}};
  for (const CASE& c : aCase) {
    m_Info.DataWidth = c.DataWidth;
    const QImage Image = Grab("points");
    // The point of the sample at 80 columns (value 2): the longest run of its colour in the
    // rows around it, within three columns either side.
    const int x = X(80000);
    const int y = Y(2);
    int Longest = 0;
    int Tall = 0;
    for (int r = y - 4; r <= y + 4; r++) {
      int Run = 0;
      for (int col = x - 4; col <= x + 4; col++)
        Run += Image.pixelColor(col, r) == kColors[0];
      Longest = std::max(Longest, Run);
      Tall += Image.pixelColor(x, r) == kColors[0] ? 1 : 0;
    }
    EXPECT_EQ(c.Width, Longest) << c.DataWidth;
    EXPECT_EQ(c.Width, Tall) << c.DataWidth;
  }
}

TEST_F(GraphPaintTest, ZeroLineOnlyInsideByAPixelWithData) {
  const QColor Zero(128, 128, 176);
  struct CASE {
    double Bottom;
    double Top;
    I64 DataWidth;
    bool Drawn;
  } const aCase[] = {
      {-10, 10, 1000, true},   {-kPixelHeight, 10, 1000, true},
      {-0.1, 10, 1000, false}, {-10, kPixelHeight, 1000, true},
      {-10, 0.1, 1000, false}, {-10, 10, 0, false},
      {1, 20, 1000, false},
  };
  for (const CASE& c : aCase) {
    m_Info.ViewportBottom = c.Bottom;
    m_Info.ViewportTop = c.Top;
    m_Info.DataWidth = c.DataWidth;
    const QImage Image = Grab("zero");
    const std::vector<int> r = Rows(Image, m_pPainter->GetPlotRect().left() + 20, Zero);
    if (!c.Drawn) {
      EXPECT_TRUE(r.empty()) << c.Bottom << " " << c.Top << " " << c.DataWidth;
      continue;
    }
    const int y0 = (int)(c.Bottom / kPixelHeight + m_pPainter->GetPlotRect().bottom() + 1);
    EXPECT_EQ(std::vector<int>{y0}, r) << c.Bottom << " " << c.Top;
    EXPECT_EQ(Y(0), y0);
  }
}

TEST_F(GraphPaintTest, ValueGridSkipsTheBottomAndKeepsItsLinesWhenTooDense) {
  const QColor Grid = AdjustColor(GetBaseColor(), 30);
  m_Info.ViewportBottom = 0;
  m_Info.ValuePerDiv = 1;
  m_Info.DivHeight = 8;
  const QImage Image = Grab("grid");
  const int Bottom = m_pPainter->GetPlotRect().bottom();
  const QList<I64> GridRows = CGraphPainter::GetGridRows();
  ASSERT_GE(GridRows.size(), 2);
  EXPECT_EQ(Bottom + 1, GridRows[0]);
  EXPECT_EQ(Bottom - 7, GridRows[1]);
  EXPECT_EQ(0.0, CGraphPainter::GetGridValues()[0]);
  EXPECT_EQ(1.0, CGraphPainter::GetGridValues()[1]);
  // Values 0 ... 28 up to a line height above the top; the axis column fits the widest text
  // at 5 pixels a character (no plot font set) plus 3.
  EXPECT_EQ(28.0, CGraphPainter::GetGridValues().last());
  EXPECT_EQ(2 * 5 + 3, m_pPainter->ValueAxisWidth());
  const int x = m_pPainter->GetPlotRect().left() + 30;
  const std::vector<int> Lines = Rows(Image, x, Grid);
  EXPECT_EQ(Lines.end(), std::find(Lines.begin(), Lines.end(), Bottom + 1));
  EXPECT_NE(Lines.end(), std::find(Lines.begin(), Lines.end(), Bottom - 7));
  EXPECT_NE(Lines.end(), std::find(Lines.begin(), Lines.end(), Bottom - 15));
  // A line further than one pixel below the bottom is drawn, one within a pixel is not.
  m_Info.ViewportBottom = 0.25; // two rows: the first line lies two rows below the bottom
  Grab("grid_low");
  EXPECT_EQ(Bottom + 3, CGraphPainter::GetGridRows()[0]);
  // More than 100 lines would be needed: the grid of the previous paint stays.
  const QList<I64> Before = CGraphPainter::GetGridRows();
  m_Info.DivHeight = 1;
  const QImage Dense = Grab("grid_dense");
  EXPECT_EQ(Before, CGraphPainter::GetGridRows());
  EXPECT_EQ(Grid, Dense.pixelColor(x, (int)Before[2]));
  // No step: no grid and no value labels.
  m_Info.ValuePerDiv = 0;
  Grab("grid_none");
  EXPECT_TRUE(CGraphPainter::GetGridRows().isEmpty());
  EXPECT_EQ(0, m_pPainter->ValueAxisWidth());
}

TEST_F(GraphPaintTest, FocusBackground) {
  const QPoint Empty(m_pPainter->GetPlotRect().left() + 50, m_pPainter->GetPlotRect().top() + 20);
  EXPECT_EQ(GetBaseColor().rgb(), Grab("unfocused").pixel(Empty));
  m_pPainter->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_pPainter->hasFocus(); }));
  EXPECT_EQ(QColor(250, 250, 255).rgb(), Grab("focused").pixel(Empty));
  EXPECT_NE(GetBaseColor().rgb(), QColor(250, 250, 255).rgb());
}

TEST(GraphAxisText, FormatAxisValue) {
  struct CASE {
    double Value;
    double PerDiv;
    const char* sUnit;
    const char* sText;
  } const aCase[] = {
      {0, 1, "", "0"},
      {5, 1, "", "5"},
      {-20, 10, "", "-20"},
      {2500, 500, "", "2.50k"},
      {-3000000, 1000000, "", "-3M"},
      {7.9, 1, "", "7"}, // truncated toward zero
      {4e9, 1e9, "", "4G"},
      {2e12, 1e12, "", "2T"},
      {5e15, 1e15, "", "5P"},
      {250, 50, "mA", "250 mA"},
      {0.5, 0.5, "", "0.5"},
      {0.123456, 0.1, "", "0.1235"},
      {-0.000123456, 0.0001, "V", "-0.0001235 V"},
      {1.5e-7, 1e-7, "", "1.5e-07"},
      {1e-16, 1e-7, "", "0"},
      {-1e-16, 1e-7, "mA", "0 mA"},
      {12.25, 0.25, "", "12.25"},
      // Beyond what a 64-bit integer holds (a large float or unsigned 64-bit sample): four
      // significant digits, never a wrapped integer.
      {3e38, 2e37, "", "3e+38"},
      {-2e19, 1e18, "", "-2e+19"},
      {18446744073709551615.0, 1e18, "", "1.845e+19"},
      {9223372036854775808.0, 1e18, "", "9.223e+18"},
  };
  for (const CASE& c : aCase) {
    EXPECT_EQ(QString::fromLatin1(c.sText),
              CGraphPainter::FormatAxisValue(c.Value, c.PerDiv, QString::fromLatin1(c.sUnit)))
        << c.Value << " per " << c.PerDiv;
  }
}

// ---- Value labels ----

QRect _Box(int Top, int Height) {
  return QRect(100, Top, 40, Height);
}

TEST(GraphLabelOverlaps, PureCases) {
  struct CASE {
    const char* sName;
    std::vector<int> Tops;    // boxes of height 20 at these tops, graphs 0, 1, ...
    int Top, Bottom;          // the room
    std::vector<int> Graphs;  // expected order of the result
    std::vector<int> NewTops; // and the tops there
  } const aCase[] = {
      {"empty", {}, 0, 200, {}, {}},
      {"one above the top", {-7}, 3, 200, {0}, {3}},
      {"one below the bottom", {190}, 3, 196, {0}, {177}},
      {"one inside", {50}, 3, 196, {0}, {50}},
      // Two equal boxes: the shortfall (10 - (-19)) = 29 is odd: each moves 14, gap 9.
      {"two equal, odd shortfall", {100, 100}, 3, 196, {1, 0}, {114, 86}},
      // One row apart: shortfall 10 - (-18) = 28, each moves 14, gap 10.
      {"two, even shortfall", {100, 101}, 3, 196, {1, 0}, {115, 86}},
      {"two far apart", {20, 150}, 3, 196, {1, 0}, {150, 20}},
      // Too little room above: the upper one stops at the top, the lower one takes the rest.
      {"room only below", {5, 5}, 3, 196, {1, 0}, {31, 3}},
      // Too little room below: the lower one stops at the bottom, the upper takes the rest.
      {"room only above", {170, 170}, 3, 196, {1, 0}, {177, 149}},
      // Three at one row: the middle one goes between the anchors.
      {"three equal", {100, 100, 100}, 3, 196, {1, 2, 0}, {129, 100, 71}},
  };
  for (const CASE& c : aCase) {
    QList<GRAPH_LABEL_BOX> In;
    for (size_t n = 0; n < c.Tops.size(); n++)
      In.append({_Box(c.Tops[n], 20), (I32)n});
    const QList<GRAPH_LABEL_BOX> Out = GRAPH_ResolveLabelOverlaps(In, c.Top, c.Bottom, 10);
    ASSERT_EQ(c.Graphs.size(), (size_t)Out.size()) << c.sName;
    for (size_t n = 0; n < c.Graphs.size(); n++) {
      EXPECT_EQ(c.Graphs[n], Out[(int)n].Graph) << c.sName << " #" << n;
      EXPECT_EQ(c.NewTops[n], Out[(int)n].Box.top()) << c.sName << " #" << n;
      EXPECT_EQ(20, Out[(int)n].Box.height()) << c.sName << " #" << n;
      EXPECT_EQ(100, Out[(int)n].Box.left()) << c.sName << " #" << n;
    }
  }
}

TEST(GraphLabelOverlaps, TooLittleRoomLeavesTheRoom) {
  // Shortfall 29, half 14; room above 7, below 6: the lower one moves down by 6, the upper
  // one up by the rest (22), past the top.
  const QList<GRAPH_LABEL_BOX> Out =
      GRAPH_ResolveLabelOverlaps({{_Box(10, 20), 0}, {_Box(10, 20), 1}}, 3, 35, 10);
  ASSERT_EQ(2, Out.size());
  EXPECT_EQ(1, Out[0].Graph);
  EXPECT_EQ(16, Out[0].Box.top());
  EXPECT_EQ(0, Out[1].Graph);
  EXPECT_EQ(-12, Out[1].Box.top());
}

TEST(GraphLabelOverlaps, BoxThatIsBothAnchorsIsPlacedTwice) {
  // The first box is the highest and the lowest: it is the upper anchor and becomes the lower
  // one; the second goes between its two placements.
  const QList<GRAPH_LABEL_BOX> Out =
      GRAPH_ResolveLabelOverlaps({{_Box(50, 60), 0}, {_Box(70, 20), 1}}, 3, 196, 10);
  ASSERT_EQ(3, Out.size());
  EXPECT_EQ(0, Out[0].Graph);
  EXPECT_EQ(1, Out[1].Graph);
  EXPECT_EQ(0, Out[2].Graph);
  // Last written, the upper placement wins; the middle box lies between the two placements.
  EXPECT_LT(Out[2].Box.top(), Out[0].Box.top());
  EXPECT_GE(Out[1].Box.top(), Out[2].Box.bottom() + 10);
  EXPECT_LE(Out[1].Box.bottom(), Out[0].Box.top() - 10);
}

TEST_F(GraphPaintTest, LabelsAlternateSidesAndAvoidTheRightEdge) {
  SetSamples({0, 100000, 300000}, {{2, 2, 2}, {10, 10, 10}, {18, 18, 18}});
  MouseAt(150000);
  Grab("labels");
  const int mx = X(150000);
  EXPECT_GT(GRAPH_Get(0, 0).LabelRect.left(), mx);
  EXPECT_LT(GRAPH_Get(0, 1).LabelRect.right(), mx);
  EXPECT_GT(GRAPH_Get(0, 2).LabelRect.left(), mx);
  EXPECT_EQ(QStringList{QStringLiteral("2")}, GRAPH_Get(0, 0).Label);
  EXPECT_EQ(QStringList{QStringLiteral("18")}, GRAPH_Get(0, 2).Label);
  // The box lies 6 rows below the curve at the mouse, 12 columns right of it.
  EXPECT_EQ(Y(2) + 6, GRAPH_Get(0, 0).LabelRect.top());
  EXPECT_EQ(mx + 12, GRAPH_Get(0, 0).LabelRect.left());
  // Near the right edge the first box goes left; the second then tries the right and also
  // lands left, the third again left.
  const I64 Edge = m_Info.ViewportRight - 5 * kPixelWidth;
  m_Info.DataRight = m_Info.ViewportRight;
  MouseAt(Edge);
  const QImage Image = Grab("labels_edge");
  const int ex = X(Edge);
  for (I32 g = 0; g < 3; g++)
    EXPECT_LT(GRAPH_Get(0, g).LabelRect.right(), ex) << g;
  // Each box is framed in its graph's colour.
  EXPECT_TRUE(Framed(Image, GRAPH_Get(0, 0).LabelRect, kColors[0]));
}

TEST_F(GraphPaintTest, ScaledCurveUnscaledTextAndNames) {
  SetSamples({0, 100000, 300000}, {{3, 3, 3}});
  GRAPH_Get(0, 0).Scale = 2;
  GRAPH_Get(0, 0).Unit = QStringLiteral("mA");
  m_pPainter->SetShowNamesAtCursor(true);
  MouseAt(150000);
  const QImage Image = Grab("scaled");
  EXPECT_EQ(QStringList{QStringLiteral("3 mA (g0)")}, GRAPH_Get(0, 0).Label);
  EXPECT_EQ(Y(6) + 6, GRAPH_Get(0, 0).LabelRect.top());
  EXPECT_EQ(std::vector<int>{Y(6)}, Rows(Image, X(50000), kColors[0]));
  // The display format of the source: hexadecimal.
  g_Src.Format = DISPLAY_FORMAT_HEX;
  m_pPainter->SetShowNamesAtCursor(false);
  Grab("scaled_hex");
  EXPECT_TRUE(GRAPH_Get(0, 0).Label.value(0).endsWith(QStringLiteral("3 mA")));
  EXPECT_NE(QStringLiteral("3 mA"), GRAPH_Get(0, 0).Label.value(0));
}

TEST_F(GraphPaintTest, NoLabelBoxOutsideTheData) {
  SetSamples({0, 100000, 300000}, {{2, 2, 2}});
  m_Info.DataLeft = 20000; // the first sample on the shared axis
  m_Info.DataRight = 320000;
  m_Info.DataWidth = 300000;
  const QColor c = kColors[0];
  auto Boxed = [&](const char* sName) { return Framed(Grab(sName), GRAPH_Get(0, 0).LabelRect, c); };
  MouseAt(150000);
  ASSERT_TRUE(Boxed("label_in"));
  struct CASE {
    const char* sName;
    std::function<void()> Set;
  } const aCase[] = {
      {"before the first sample", [&] { MouseAt(10000); }},
      {"after the data", [&] { MouseAt(330000); }},
      {"over another widget",
       [&] {
         MouseAt(150000);
         QCursor::setPos(m_pOther->mapToGlobal(m_pOther->rect().center()));
       }},
      {"context menu open",
       [&] {
         MouseAt(150000);
         SetContextMenuOpen(true);
       }},
      {"cursor dragged",
       [&] {
         MouseAt(150000);
         m_Info.CursorGrabbed = true;
       }},
  };
  for (const CASE& Case : aCase) {
    Case.Set();
    EXPECT_FALSE(Boxed("label_out")) << Case.sName;
    SetContextMenuOpen(false);
    m_Info.CursorGrabbed = false;
    MouseAt(150000);
    ASSERT_TRUE(Boxed("label_in")) << Case.sName;
  }
  // An invisible graph gets no box.
  GRAPH_Get(0, 0).Visible = false;
  EXPECT_FALSE(Boxed("label_hidden"));
}

} // namespace
