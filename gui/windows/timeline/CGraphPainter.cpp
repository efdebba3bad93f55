// CGraphPainter: the paint pass, the value grid and axis, and the graphs.
#include "gui/windows/timeline/CGraphPainter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>

#include "core/strconv.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/graph.h"

namespace {

// The constructor takes a number from this set and the destructor gives it back. With panes 0, 1
// and 2 live, deleting the painter of pane 1 makes 1 the number of the next painter.
std::set<I32> s_LivePanes;  // panes of the live graph painters
// Shared by all painters and paired by index with s_GridRows. It describes the painter that built
// it last, so a paint builds the grid before it draws lines or labels.
QList<double> s_GridValues; // value of every horizontal grid line of the last paint
QList<I64> s_GridRows;      // its pixel row

const int MAX_GRID_LINES = 100;
const int MAX_STEPS = 100000;        // columns walked per graph and paint
const I64 LONE_SAMPLE_DASH = 100000; // length of a lone sample's dash, ps
const QColor ZERO_LINE_COLOR(128, 128, 176);

// The tolerance is absolute, in scaled value units. Changes no larger than GRAPH_EPSILON count as
// no change, which lets _DrawGraphs merge them into one horizontal line.
bool _Differs(double a, double b) {
  return std::fabs(a - b) >= (double)GRAPH_EPSILON;
}

// Needs *pLow <= *pHigh on entry; a value can then lie outside on one side only, so a single
// branch is enough.
void _Widen(double v, double* pLow, double* pHigh) {
  if (v < *pLow) {
    *pLow = v;
  } else if (v > *pHigh) {
    *pHigh = v;
  }
}

} // namespace

CGraphPainter::CGraphPainter(QWidget* pParent) : CPlotPainter(pParent) {
  // The lowest pane no live painter has: 0, 1, ... in creation order, and never a pane that
  // another live painter draws, whichever painter was deleted before.
  while (s_LivePanes.count(m_Pane))
    m_Pane++;
  s_LivePanes.insert(m_Pane);
}

CGraphPainter::~CGraphPainter() {
  s_LivePanes.erase(m_Pane);
}

void CGraphPainter::SetShowNamesAtCursor(bool Show) {
  m_ShowNamesAtCursor = Show;
  update();
}

//
// Graph table of the pane
//

I32 CGraphPainter::AddGraph(const QString& Name, I32 TypeHandle, I32 BaseType, I32 ValueSize,
                            bool IsSigned, const QString& Unit) {
  const I32 Graph = GRAPH_AddGraph(m_Pane, Name, TypeHandle, BaseType, ValueSize, IsSigned, Unit);
  // The new graph can change what unit the pane's graphs have in common, so the axis unit is
  // fetched again after each addition.
  m_Unit = GRAPH_GetCommonUnit(m_Pane);
  update();
  return Graph;
}

QColor CGraphPainter::GetGraphColor(I32 Graph) const {
  return GRAPH_GetGraphColor(m_Pane, Graph);
}

double CGraphPainter::GetGraphStatistic(I32 Graph, I32 Kind) const {
  return GRAPH_GetGraphStatistic(m_Pane, Graph, Kind);
}

void CGraphPainter::GetValueRange(I64 From, I64 To, double* pLow, double* pHigh) const {
  GRAPH_GetValueRange(m_Pane, _Origin(), From, To, pLow, pHigh);
}

void CGraphPainter::ResetColors() {
  GRAPH_ResetColors(m_Pane);
  update();
}

void CGraphPainter::ResetStatistics() {
  GRAPH_ResetPaneStatistics(m_Pane);
}

//
// Helpers
//

void CGraphPainter::SetPenColor(QPainter& p, const QColor& Color) {
  QPen Pen = p.pen();
  Pen.setColor(Color);
  p.setPen(Pen);
}

void CGraphPainter::SetPenWidth(QPainter& p, int Width) {
  QPen Pen = p.pen();
  Pen.setWidth(Width);
  p.setPen(Pen);
}

const QList<double>& CGraphPainter::GetGridValues() {
  return s_GridValues;
}

const QList<I64>& CGraphPainter::GetGridRows() {
  return s_GridRows;
}

// Table functions count time from the pane's first sample, while the view uses the shared axis.
// Subtracting this origin converts to source time and adding it converts back. Without plot info
// it is 0.
I64 CGraphPainter::_Origin() const {
  const PLOT_INFO* pInfo = GetPlotInfo();
  return pInfo ? pInfo->DataLeft + pInfo->DataStartOffset : 0;
}

U64 CGraphPainter::_SampleCount() const {
  return GRAPH_GetSampleCount(m_Pane);
}

// A scale of 0 is treated as unset, like 1, so the raw value passes through instead of collapsing
// to 0.
double CGraphPainter::_Scaled(double Raw, double Scale) const {
  return Scale == 0 || Scale == 1 ? Raw : Raw * Scale;
}

//
// Paint
//

void CGraphPainter::paintEvent(QPaintEvent*) {
  const bool HaveView = GetPlotInfo() != nullptr;
  if (HaveView) {
    // The label texts must exist before the layout, which measures them to size the boxes. All
    // three steps finish before any drawing starts.
    _UpdateCursorLabels();
    _LayoutCursorLabels();
    _BuildValueGrid();
  }
  UpdateCursorShape();
  QImage& Image = PassImage();
  QPainter p(&Image);
  p.fillRect(rect(), BackgroundColor());
  p.setFont(font());
  p.setPen(GetTextColor(true));
  if (HaveView) {
    // Later layers cover earlier ones: the grid lies under the graphs, the value axis column over
    // them, and the cursor labels over both, with the selection on top.
    _DrawValueGrid(p);
    DrawFrameAndTimeAxis(&p);
    DrawGrid(&p);
    _DrawGraphs(p);
    DrawOffsetBand(&p);
    DrawMarkers(&p);
    _DrawValueAxis(p);
    _DrawCursorLabels(p);
    DrawSelection(&p);
  }
  // Painting on the image has to end before a second painter copies the finished image to the
  // widget.
  p.end();
  QPainter w(this);
  w.drawImage(0, 0, Image);
}

//
// Value grid and axis
//

void CGraphPainter::_BuildValueGrid() {
  const PLOT_INFO& i = *GetPlotInfo();
  // Without a step (or with a step of no height) there is no grid; a zero height would never end.
  if (i.ValuePerDiv == 0 || !(i.DivHeight > 0)) {
    s_GridValues.clear();
    s_GridRows.clear();
    return;
  }
  const QRect Plot = GetPlotRect();
  double y = Plot.bottom() + 1;
  I64 n = 0;
  // Finds the first grid line from the view's bottom. With ViewportBottom 250, PixelHeight 10 and
  // DivHeight 20, b is 25 rows and n is 1, so y moves 5 rows below the plot's bottom edge and v
  // starts at one ValuePerDiv. For a negative b the cast rounds toward zero, and the first line
  // lies above the edge instead.
  if (i.PixelHeight > 0) {
    const double b = i.ViewportBottom / i.PixelHeight;
    n = (I64)(b / i.DivHeight);
    y += b - (double)n * i.DivHeight;
  }
  // Bounds the loop below. With DivHeight 3, a hundred divisions cover 300 rows, so a plot 400
  // rows high returns here before any list is built.
  if (y - MAX_GRID_LINES * i.DivHeight > Plot.top()) return;
  QList<double> Values;
  QList<I64> Rows;
  double v = (double)n * i.ValuePerDiv;
  // Runs one text line past the top, so a grid line just above the plot still gets an entry for
  // its axis label.
  while (y >= Plot.top() - LineHeight()) {
    Values.append(v);
    Rows.append((I64)y);
    y -= i.DivHeight;
    v += i.ValuePerDiv;
  }
  s_GridValues = Values;
  s_GridRows = Rows;
}

void CGraphPainter::_DrawValueGrid(QPainter& p) {
  const PLOT_INFO& i = *GetPlotInfo();
  const int Left = 8 * CharWidth();
  const int Right = width() - 1;
  const int Bottom = GetPlotRect().bottom();
  SetPenColor(p, AdjustColor(GetBaseColor(), 30));
  for (I64 y : s_GridRows) {
    // Lines within one row of the plot's bottom are not drawn, but they stay in the list, and
    // _DrawValueAxis still considers them for a label.
    if (std::llabs(y - Bottom) > 1) p.drawLine(Left, (int)y, Right, (int)y);
  }
  // The zero line is drawn only where zero lies at least one pixel inside both edges of the view.
  // With ViewportBottom -50 and PixelHeight 10 it lands 4 rows above Bottom.
  if (i.PixelHeight > 0 && i.ViewportBottom <= -i.PixelHeight && i.ViewportTop >= i.PixelHeight &&
      i.DataWidth > 0) {
    const int y0 = (int)(i.ViewportBottom / i.PixelHeight + Bottom + 1);
    SetPenColor(p, ZERO_LINE_COLOR);
    p.drawLine(Left, y0, Right, y0);
  }
  SetPenColor(p, GetTextColor(true));
}

QString CGraphPainter::FormatAxisValue(double Value, double ValuePerDiv, const QString& Unit) {
  // A value no 64-bit integer holds takes significant digits: cast, it would wrap.
  const bool FitsInteger = std::fabs(Value) < 9223372036854775808.0; // 2^63
  QString Text;
  if (ValuePerDiv >= 1 && FitsInteger) {
    Text = StrConv::ScaledValueToStr((U64)(I64)Value, 2, true, false, StrConv::UNIT_TABLE_METRIC);
  } else if (std::fabs(Value) < 1e-15) {
    // The grid values come from repeated addition, so a step such as 0.1 can leave a tiny residue
    // where zero is meant; without this branch the label would show something like 2.8e-17.
    Text = QStringLiteral("0");
  } else {
    // Four significant digits: 0.25 stays 0.25, while 12345.678 becomes 1.235e+04.
    Text = QString::number(Value, 'g', 4);
  }
  if (!Unit.isEmpty()) Text += QLatin1Char(' ') + Unit;
  return Text;
}

void CGraphPainter::_DrawValueAxis(QPainter& p) {
  const PLOT_INFO& i = *GetPlotInfo();
  SetPenColor(p, GetTextColor(true));
  const int AxisTop = GetTimeAxisRect().top();
  QStringList Texts;
  m_ValueAxisWidth = 0;
  for (double v : s_GridValues) {
    Texts.append(FormatAxisValue(v, i.ValuePerDiv, m_Unit));
    // The column is as wide as the longest text, estimated as character count times CharWidth; the
    // extra 3 pixels match the left indent of the text below.
    m_ValueAxisWidth = std::max(m_ValueAxisWidth, CharWidth() * (int)Texts.last().size() + 3);
  }
  // The graphs are clipped from x = 0, so curves can run under this column. Clearing it after they
  // are drawn keeps the labels readable.
  p.fillRect(QRect(0, 0, m_ValueAxisWidth, AxisTop), BackgroundColor());
  const int Half = LineHeight() / 2;
  for (int n = 0; n < (int)s_GridRows.size() && n < (int)Texts.size(); n++) {
    int y = (int)s_GridRows[n];
    // Keeps whole labels visible at both ends. With AxisTop 400 and Half 8, a label at row 395
    // moves up to 392 so that it ends at the time axis; one a full text line or more below AxisTop
    // is skipped.
    if (y >= 0 && y < Half) y = Half;
    if (AxisTop - Half < y && y < AxisTop + Half) y = AxisTop - Half;
    if (y >= AxisTop + LineHeight()) continue;
    const QRect Box(0, y - Half, m_ValueAxisWidth + 3, LineHeight());
    p.drawText(Box.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               Texts[n]);
  }
}

//
// Graphs
//

void CGraphPainter::_DrawGraphs(QPainter& p) {
  const PLOT_INFO& i = *GetPlotInfo();
  if (i.DrawSamplePoints) {
    _DrawGraphPoints(p);
    return;
  }
  const U64 Count = _SampleCount();
  if (Count == 0) return;
  p.save();
  SetPenWidth(p, 1);
  p.setClipRect(QRect(0, 0, width(), GetTimeAxisRect().top()));
  const I64 t0 = _Origin();
  // A PixelWidth below 1 would truncate to 0 and x would stop advancing, hence the minimum of 1.
  const I64 Step = std::max<I64>(1, (I64)i.PixelWidth);
  auto Line = [&](I64 xa, double va, I64 xb, double vb) {
    p.drawLine(ValueToPoint(xa, va), ValueToPoint(xb, vb));
  };
  for (I32 g = 0; g < GRAPH_GetCount(m_Pane); g++) {
    const GRAPH_INFO& Info = GRAPH_Get(m_Pane, g);
    if (!Info.Visible) continue;
    SetPenColor(p, GetGraphColor(g));
    // Starting no earlier than the first sample keeps LastX - t0 non-negative for the unsigned
    // cast. From here on, LastX and v are the point up to which the curve is settled, while x and
    // k0 run ahead of it.
    I64 LastX = std::max(i.ViewportLeft, t0);
    // The sample index at x as the time search gives it (unclamped), while it is known.
    I64 AtX = GRAPH_GetSampleIndex(m_Pane, (U64)(LastX - t0));
    bool AtXKnown = true;
    // The time search can give a negative index, which must not reach the unsigned sample lookup.
    I64 k0 = std::max<I64>(0, AtX);
    double v = GRAPH_GetScaledValue(Info, (U64)k0);
    double vk = v;
    I64 x = LastX;
    int Steps = 0;
    while (i.ViewportRight >= x) {
      if ((U64)k0 >= Count || Steps >= MAX_STEPS) break;
      Steps++;
      const I64 AtNext = GRAPH_GetSampleIndex(m_Pane, (U64)(x + Step - t0));
      I64 k = std::max<I64>(0, AtNext);
      if (k == k0) {
        // No new sample before the end of the next column: jump to the next one.
        k = k0 + 1;
        if ((U64)k >= Count) {
          // A lone sample shows as a short dash at its value.
          if (Count == 1) Line(LastX, v, LastX + LONE_SAMPLE_DASH, v);
          break;
        }
        // Going straight to the sample's time makes a long gap cost one step, however many columns
        // it spans.
        x = t0 + (I64)GRAPH_GetSampleTime(m_Pane, (U64)k);
        AtXKnown = false; // samples of one time stamp may follow k
        vk = GRAPH_GetScaledValue(Info, (U64)k);
        if (_Differs(vk, v)) {
          // Sample-and-hold: the old value runs level up to the new sample's time, then a vertical
          // line joins the two. A change from 3 to 7 at time 500 draws 3 up to 500 and then the
          // edge from 3 to 7.
          Line(LastX, v, x, v);
          Line(x, v, x, vk);
          v = vk;
          LastX = x;
        }
      } else {
        // New samples within the next column: a bar over their extremes.
        double Low = 0, High = 0;
        if (!AtXKnown) AtX = GRAPH_GetSampleIndex(m_Pane, (U64)(x - t0));
        GRAPH_GetMinMaxOfSamples(Info, AtX, AtNext, &Low, &High);
        Low = _Scaled(Low, Info.Scale);
        High = _Scaled(High, Info.Scale);
        // The bar must also reach the held value and the column's last value, or the curve would
        // break. Holding 5 with samples 8 and 9 in the column, the bar runs from 5 to 9.
        _Widen(v, &Low, &High);
        vk = GRAPH_GetScaledValue(Info, (U64)k);
        _Widen(vk, &Low, &High);
        x += Step;
        AtX = AtNext;
        AtXKnown = true;
        if (_Differs(Low, High)) {
          Line(LastX, v, x, v);
          Line(x, Low, x, High);
          v = vk;
          LastX = x;
        }
      }
      k0 = k;
      // Draws the level run so far without moving LastX, so the run is on screen even if the loop
      // ends here; the next step draws it again, longer. Since v also stays, a slow drift is
      // measured against the last drawn value and shows once it exceeds GRAPH_EPSILON.
      if (!_Differs(vk, v) && x > LastX) Line(LastX, vk, x, vk);
    }
  }
  p.restore();
}

double CGraphPainter::_GetAverageSampleSpacing(I32) const {
  const U64 Count = _SampleCount();
  return Count ? (double)GetPlotInfo()->DataWidth / (double)Count : 0;
}

void CGraphPainter::_DrawGraphPoints(QPainter& p) {
  const PLOT_INFO& i = *GetPlotInfo();
  // PixelWidth is the divisor for the sample spacing below.
  if (i.PixelWidth == 0) return;
  p.save();
  p.setClipRect(GetPlotRect().adjusted(0, -1, 0, 1));
  const I64 t0 = _Origin();
  const I64 Step = std::max<I64>(1, (I64)i.PixelWidth);
  const I64 End = std::min(i.ViewportRight, i.DataRight);
  for (I32 g = 0; g < GRAPH_GetCount(m_Pane); g++) {
    const GRAPH_INFO& Info = GRAPH_Get(m_Pane, g);
    if (!Info.Visible) continue;
    // Average spacing in pixel columns, which picks the dot size. A DataWidth of 1000000 with 1000
    // samples and PixelWidth 100 gives 10 columns per sample and a pen width of 3.
    const double s = _GetAverageSampleSpacing(g) / i.PixelWidth;
    SetPenWidth(p, s < 5 ? 2 : s < 200 ? 3 : 5);
    SetPenColor(p, GetGraphColor(g));
    bool HavePrev = false;
    U64 Prev = 0;
    for (I64 t = std::max(i.ViewportLeft, t0); t < End; t += Step) {
      const I64 Idx = GRAPH_GetSampleIndex(m_Pane, (U64)(t - t0));
      if (Idx < 0) continue;
      const U64 ts = GRAPH_GetSampleTime(m_Pane, (U64)Idx);
      // Neighbouring columns often resolve to the same held sample, which needs drawing only once.
      if (HavePrev && ts == Prev) continue;
      // Samples less than two columns apart may hide others between them, so the lowest and
      // highest value since the previous one are drawn instead. With PixelWidth 100, times 1000
      // and 1150 give such a pair, while 1000 and 1300 give a single point.
      if (HavePrev && std::fabs((double)ts - (double)Prev) < 2 * i.PixelWidth) {
        double Low = 0, High = 0;
        GRAPH_GetMinMax(Info, Prev, ts, &Low, &High);
        p.drawPoint(ValueToPoint(t0 + (I64)ts, _Scaled(Low, Info.Scale)));
        p.drawPoint(ValueToPoint(t0 + (I64)ts, _Scaled(High, Info.Scale)));
      } else {
        p.drawPoint(ValueToPoint(t0 + (I64)ts, GRAPH_GetScaledValue(Info, (U64)Idx)));
      }
      Prev = ts;
      HavePrev = true;
    }
  }
  p.restore();
}
