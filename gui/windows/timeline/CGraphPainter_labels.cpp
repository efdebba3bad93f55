// CGraphPainter: the value labels at the mouse time and their placement.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/graph.h"
#include "values/CExpression.h"

namespace {

const int LABEL_GAP = 10;          // rows between the boxes of one side
const int LABEL_BOTTOM_MARGIN = 4; // rows kept free above the plot's bottom

} // namespace

// Works from the outside in: the highest and lowest boxes become anchors, are pushed apart until
// the rest fits between them, and the function calls itself for the rest within the strip left
// over. Each level takes at least one box out, so the recursion ends with one box or none.
QList<GRAPH_LABEL_BOX> GRAPH_ResolveLabelOverlaps(const QList<GRAPH_LABEL_BOX>& Boxes, int Top,
                                                  int Bottom, int Gap) {
  if (Boxes.isEmpty()) return Boxes;
  if (Boxes.size() == 1) {
    GRAPH_LABEL_BOX One = Boxes.first();
    if (One.Box.top() < Top) {
      One.Box.moveTop(Top);
    } else if (One.Box.bottom() > Bottom) {
      One.Box.moveBottom(Bottom);
    }
    return {One};
  }
  // The anchors: the highest box and the lowest; ties keep the earlier box.
  int u = 0;
  // Starting at the second box gives two boxes that are already in top-down order one anchor each.
  int l = 1;
  for (int n = 0; n < Boxes.size(); n++) {
    if (Boxes[n].Box.top() < Boxes[u].Box.top()) {
      u = n;
    } else if (Boxes[n].Box.bottom() > Boxes[l].Box.bottom()) {
      l = n;
    }
  }
  GRAPH_LABEL_BOX U = Boxes[u];
  GRAPH_LABEL_BOX L = Boxes[l];
  QList<GRAPH_LABEL_BOX> Middle;
  for (int n = 0; n < Boxes.size(); n++) {
    if (n != u && n != l) Middle.append(Boxes[n]);
  }
  if (U.Box.top() < Top) U.Box.moveTop(Top);
  if (L.Box.bottom() > Bottom) L.Box.moveBottom(Bottom);
  const int Space = L.Box.top() - U.Box.bottom();
  // The rows required between the anchors: one gap, plus height and gap for each remaining box.
  // Two boxes 20 rows high with Gap 10 need 10 + 30 + 30 = 70.
  int Need = Gap;
  for (const GRAPH_LABEL_BOX& b : Middle)
    Need += b.Box.height() + Gap;
  if (Need > Space) {
    // With 70 rows needed and 40 available, Half is 15, and each anchor moves 15 rows if both
    // sides have that room. Otherwise the tighter side gives all it has and the other takes the
    // rest: with 5 rows above and 40 below, the upper anchor moves 5 and the lower one 25.
    const int Half = (Need - Space) / 2;
    const int RoomAbove = U.Box.top() - Top;
    const int RoomBelow = Bottom - L.Box.bottom();
    if (Half <= std::min(RoomAbove, RoomBelow)) {
      U.Box.translate(0, -Half);
      L.Box.translate(0, Half);
    } else if (RoomBelow > RoomAbove) {
      U.Box.translate(0, -RoomAbove);
      L.Box.translate(0, 2 * Half - RoomAbove);
    } else {
      U.Box.translate(0, -(2 * Half - RoomBelow));
      L.Box.translate(0, RoomBelow);
    }
  }
  QList<GRAPH_LABEL_BOX> Result{L};
  // The strip starts and ends one Gap away from the anchors, so the inner boxes keep their
  // distance from these too.
  Result += GRAPH_ResolveLabelOverlaps(Middle, U.Box.bottom() + Gap, L.Box.top() - Gap, Gap);
  Result.append(U);
  return Result;
}

bool CGraphPainter::_IsMouseInData() const {
  const PLOT_INFO* pInfo = GetPlotInfo();
  // A true result also guarantees plot info, which lets the callers that test this first
  // dereference GetPlotInfo() without a check of their own.
  if (!pInfo || !IsMouseLineVisible()) return false;
  // Times before the first sample are excluded, so the mouse offset in _MouseWindow cannot be
  // negative.
  return _Origin() <= pInfo->MouseTime && pInfo->MouseTime <= pInfo->DataRight;
}

void CGraphPainter::_MouseWindow(U64* pFrom, U64* pTo) const {
  // To be called only after _IsMouseInData() has returned true. An offset of 1000 with PixelWidth
  // 100 gives 950 to 1100; an offset of 20 starts at 0, since -30 would wrap in the unsigned
  // result.
  const PLOT_INFO& i = *GetPlotInfo();
  const I64 m = i.MouseTime - _Origin();
  *pFrom = (U64)std::max<I64>(0, (I64)((double)m - i.PixelWidth / 2));
  *pTo = (U64)(I64)((double)m + i.PixelWidth);
}

void CGraphPainter::_UpdateCursorLabels() {
  if (!_IsMouseInData()) return;
  const U64 Count = _SampleCount();
  U64 From = 0, To = 0;
  _MouseWindow(&From, &To);
  for (I32 g = 0; g < GRAPH_GetCount(m_Pane); g++) {
    GRAPH_INFO& Info = GRAPH_Get(m_Pane, g);
    // Cleared before the visibility test, so a hidden graph or an empty pane keeps no text from an
    // earlier mouse position.
    Info.Label.clear();
    if (Count == 0 || !Info.Visible) continue;
    double Raw = GRAPH_GetPeakValue(Info, From, To);
    // The peak value is scaled, as _GetLabelRect plots it directly, but the text is formatted as
    // the graph's base type and needs the raw value: a peak of 6 at Scale 0.5 is formatted as 12.
    if (Info.Scale != 1 && Info.Scale != 0) Raw /= Info.Scale;
    QString Text =
        CExpression::FormatValue(Raw, Info.BaseType, (U32)Info.ValueSize, Info.IsSigned,
                                 (U32)Info.TypeHandle, GRAPH_GetDisplayFormat(m_Pane, g), true);
    if (!Info.Unit.isEmpty()) Text += QLatin1Char(' ') + Info.Unit;
    if (m_ShowNamesAtCursor) Text += QStringLiteral(" (") + Info.Name + QLatin1Char(')');
    Info.Label = QStringList{Text};
  }
}

QSize CGraphPainter::_GetLabelSize(I32 Graph) const {
  const QStringList& Lines = GRAPH_Get(m_Pane, Graph).Label;
  if (Lines.isEmpty()) return QSize(-1, 0);
  const QFontMetrics Metrics(font());
  int w = 0;
  int h = 0;
  for (const QString& s : Lines) {
    const QRect r = Metrics.boundingRect(s);
    w = std::max(w, r.width());
    // Heights add up while the width is that of the widest line, because the lines are drawn
    // stacked.
    h += r.height();
  }
  return QSize(w, h);
}

QRect CGraphPainter::_GetLabelRect(I32 Graph, bool* pRight) const {
  if (!_IsMouseInData()) return QRect();
  U64 From = 0, To = 0;
  _MouseWindow(&From, &To);
  // Uses the same window and peak as the label text, so the box sits beside the value it shows.
  const double v = GRAPH_GetPeakValue(GRAPH_Get(m_Pane, Graph), From, To);
  const QPoint P = ValueToPoint(GetPlotInfo()->MouseTime, v).toPoint();
  const QSize Size = _GetLabelSize(Graph);
  const int Top = P.y() + 6;
  const int Bottom = P.y() + Size.height() + 9;
  // Both boxes are the text size plus 10 columns and 4 rows of padding, and stand just over 12
  // pixels from the mouse time on their side.
  const QRect RightBox(QPoint(P.x() + 12, Top), QPoint(P.x() + Size.width() + 21, Bottom));
  const QRect LeftBox(QPoint(P.x() - Size.width() - 22, Top), QPoint(P.x() - 13, Bottom));
  const QRect Plot = GetPlotRect();
  QRect Box = *pRight ? RightBox : LeftBox;
  // *pRight carries the wanted side in and the side actually used out. A box that would cross the
  // plot's right edge goes left, and one that would cross the left edge goes right; the new side
  // is not tested again.
  if (Box.right() > Plot.right()) {
    Box = LeftBox;
    *pRight = false;
  } else if (Box.left() < Plot.left()) {
    Box = RightBox;
    *pRight = true;
  }
  return Box;
}

void CGraphPainter::_LayoutCursorLabels() {
  if (!_IsMouseInData()) return;
  const U64 Count = _SampleCount();
  QList<GRAPH_LABEL_BOX> Sides[2]; // right, left
  bool Right = true;
  for (I32 g = 0; g < GRAPH_GetCount(m_Pane); g++) {
    if (Count == 0 || !GRAPH_Get(m_Pane, g).Visible) continue;
    const QRect Box = _GetLabelRect(g, &Right);
    Sides[Right ? 0 : 1].append({Box, g});
    // Sides alternate from the one really used: if a label wanted the right but was moved left,
    // the next one tries the right again.
    Right = !Right;
  }
  const QRect Plot = GetPlotRect();
  for (const QList<GRAPH_LABEL_BOX>& Side : Sides) {
    // Each side is spread separately, since boxes left and right of the mouse do not compete for
    // rows.
    const QList<GRAPH_LABEL_BOX> Placed = GRAPH_ResolveLabelOverlaps(
        Side, Plot.top(), Plot.bottom() - LABEL_BOTTOM_MARGIN, LABEL_GAP);
    for (const GRAPH_LABEL_BOX& b : Placed)
      GRAPH_Get(m_Pane, b.Graph).LabelRect = b.Box;
  }
}

void CGraphPainter::_DrawCursorLabels(QPainter& p) {
  // The same mouse test guards the text and layout steps, so labels and rectangles left from an
  // earlier position are not painted once the mouse leaves the data.
  if (!_IsMouseInData() || _SampleCount() == 0) return;
  p.save();
  for (I32 g = 0; g < GRAPH_GetCount(m_Pane); g++) {
    const GRAPH_INFO& Info = GRAPH_Get(m_Pane, g);
    if (!Info.Visible || Info.Label.isEmpty()) continue;
    QPen Frame(GetGraphColor(g));
    Frame.setWidth(2);
    p.setPen(Frame);
    // The filled brush hides the curves under the box, while the frame takes the graph's colour to
    // show which curve the value belongs to.
    p.setBrush(GetBaseColor());
    p.drawRect(Info.LabelRect);
    p.setPen(GetTextColor(true));
    p.drawText(Info.LabelRect, Qt::AlignCenter, Info.Label.join(QLatin1Char('\n')));
  }
  p.restore();
}
