// CPlotPainter: the paint pass and its drawing steps.

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSplitterHandle>
#include <cmath>

#include "core/marker.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/windows/timeline/CPlotPainter.h"

const QColor PLOT_CURSOR_COLOR(0, 128, 128);
const QColor PLOT_REFERENCE_COLOR(0, 48, 112);
const QColor PLOT_FOCUS_BACKGROUND(250, 250, 255);

namespace {

// One list serves all painters: DrawMarkers empties it at the start of its step, so it describes
// the widget painted last.
QList<QRect> s_DrawnBoxes; // info boxes of the current paint pass

const int NEAR_LINE_PIXELS = 3;
const double FINE_PIXEL_WIDTH = 1000000.0; // below 1 us per pixel offsets show in ns
const QChar MINUS_SIGN(0x2212);
const int MAX_AXIS_WIDTHS = 256; // measured axis labels kept

I64 _NumRefs() {
  return (I64)MARKER_GetList()->NumItems;
}

I64 _Ref(I64 n) {
  return (I64)MARKER_GetList()->paItems[n];
}

QString _RefLabel(I64 n) {
  return QStringLiteral("REF-") + QString::number(n);
}

QColor _AxisColor() {
  return AdjustColor(GetTextColor(true), 110);
}

// The range of time-axis divisions that touch the viewport, anchored at the cursor.
void _Divisions(const PLOT_INFO& i, I64* pFirst, I64* pLast) {
  // Both callers reject a zero TimePerDiv before this division. Example: ViewportLeft 250, Cursor
  // 1000 and TimePerDiv 200 give floor(-3.75) = -4; a ViewportWidth of 1000 adds 5, so the
  // divisions run from -4 (time 200) to 1 (time 1200).
  const double Per = (double)i.TimePerDiv;
  *pFirst = (I64)std::floor((double)(i.ViewportLeft - i.Cursor) / Per);
  *pLast = *pFirst + (I64)std::ceil((double)i.ViewportWidth / Per);
}

} // namespace

QList<QRect> CPlotPainter::GetDrawnInfoBoxes() {
  return s_DrawnBoxes;
}

QColor CPlotPainter::BackgroundColor() const {
  return hasFocus() ? PLOT_FOCUS_BACKGROUND : GetBaseColor();
}

// The image still holds the previous pass, or undefined pixels after a resize, so FillBackground
// and the time-axis band must together cover all of it.
QImage& CPlotPainter::PassImage() {
  // Opaque 32-bit pixels: the copy onto a window's backing store (32-bit RGB, or premultiplied
  // ARGB) is then a plain line copy, where premultiplied ARGB onto RGB is converted per pixel.
  if (m_Image.size() != size()) m_Image = QImage(size(), QImage::Format_RGB32);
  return m_Image;
}

// FillBackground and DrawFrameAndTimeAxis both ask this and must get the same answer within a
// pass: if the first left the band's rows out and the second did not fill them, old pixels would
// show there.
bool CPlotPainter::_IsBandOpaque() const {
  const QBrush& Window = palette().brush(QPalette::Window);
  return m_pInfo && !m_pInfo->HideTimeAxis && Window.style() == Qt::SolidPattern &&
         Window.isOpaque() && _AxisColor().alpha() == 255;
}

void CPlotPainter::FillBackground(QPainter* p) {
  const QColor Back = BackgroundColor();
  if (!_IsBandOpaque()) {
    p->fillRect(rect(), Back);
    return;
  }
  // The band's outline lies one row below its rectangle: it covers rows top ... top + height.
  const QRect Axis = GetTimeAxisRect();
  // With a widget 100 rows high and a font height of 16, the band's top is 71 and its height 28:
  // rows 0 to 70 are filled here, the band with its outline covers 71 to 99, and nothing is left
  // below.
  p->fillRect(QRect(0, 0, width(), Axis.top()), Back);
  const int Below = Axis.top() + Axis.height() + 1;
  if (Below < height()) p->fillRect(QRect(0, Below, width(), height() - Below), Back);
}

void CPlotPainter::DrawVLine(QPainter* p, int x, int y0, int y1, const QColor& Color) {
  // Both ends count and may come in either order: rows 3 to 0 give top 0 and height 4.
  p->fillRect(QRect(x, std::min(y0, y1), 1, std::abs(y1 - y0) + 1), Color);
}

void CPlotPainter::paintEvent(QPaintEvent*) {
  QImage& Image = PassImage();
  // The shape is refreshed on every repaint because a line can move under a pointer that stands
  // still.
  UpdateCursorShape();
  QPainter p(&Image);
  FillBackground(&p);
  p.setFont(font());
  p.setPen(GetTextColor(true));
  DrawFrameAndTimeAxis(&p);
  DrawGrid(&p);
  EndPaintPass(&p, Image);
}

void CPlotPainter::EndPaintPass(QPainter* p, const QImage& Image) {
  // Markers come first and the translucent or framed areas after them, so the offset band and the
  // selection lie over the lines.
  DrawMarkers(p);
  DrawOffsetBand(p);
  DrawSelection(p);
  // The painter on the image has to finish before the image is copied to the widget.
  p->end();
  QPainter w(this);
  w.setCompositionMode(QPainter::CompositionMode_Source); // opaque: copied, not blended
  w.drawImage(0, 0, Image);
}

//
// Texts
//

QString CPlotPainter::AxisLabel(I64 Division, I64 TimePerDiv, I64 DataWidth) {
  // With data the label at division 0 stays empty and DrawFrameAndTimeAxis skips it, leaving that
  // place to the cursor's own marker.
  if (Division == 0) return DataWidth > 0 ? QString() : QStringLiteral("0");
  const I64 Abs = Division < 0 ? -Division : Division;
  // Multiplying before dividing keeps the fraction of a division: 3 divisions of 1500 give 4500 /
  // 1000 = 4, where dividing first would give 3.
  return (Division < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
         StrConv::DurationToStr(Abs * TimePerDiv / 1000, -1);
}

QString CPlotPainter::FormatOffset(I64 Time, double PixelWidth, bool Grouped) {
  const bool Fine = PixelWidth < FINE_PIXEL_WIDTH;
  // Negating in unsigned arithmetic also works for the most negative I64, whose positive
  // counterpart does not fit in an I64.
  const U64 Abs = Time < 0 ? (U64)0 - (U64)Time : (U64)Time;
  // Times count in picoseconds: -2500000 becomes 2500 ns when fine and 2 us otherwise. The sign is
  // taken from Time and not from the rounded value, so -400 still gets a minus sign in front of 0.
  const U64 Value = Fine ? Abs / 1000 : Abs / 1000000;
  const QString Text = QString::fromLatin1(UTIL_TimeToStr(Value, true, Fine, Grouped));
  return (Time < 0 ? QString(MINUS_SIGN) : QStringLiteral("+")) + Text;
}

// Must list its rows in the same order and under the same conditions as InfoBoxValues, because
// DrawInfoBox pairs the two lists by index.
QStringList CPlotPainter::InfoBoxLabels(int Kind) const {
  if (!m_pInfo) return {};
  // While the offset is edited, the mouse and offset boxes shrink to one row and the other kinds
  // show nothing.
  if (m_pInfo->OffsetEditActive) {
    return Kind == PLOT_BOX_MOUSE || Kind == PLOT_BOX_OFFSET ? QStringList{QStringLiteral("Offset")}
                                                             : QStringList();
  }
  // Kind 5 is reference 2, since references start at 3.
  QStringList Labels{Kind < PLOT_BOX_REF ? QStringLiteral("Time") : _RefLabel(Kind - PLOT_BOX_REF)};
  if (Kind == PLOT_BOX_MOUSE) Labels << QStringLiteral("Cursor");
  if (Kind < PLOT_BOX_REF) {
    for (I64 n = 0; n < _NumRefs(); n++)
      Labels << _RefLabel(n);
  }
  return Labels;
}

// The first row is the time itself; the later rows are distances measured from it, positive when
// the cursor or reference lies later. A box at 5000000 with a reference at 8000000 shows +3000000,
// which is 3000 ns or 3 us. An empty result tells DrawInfoBox to draw no box.
QStringList CPlotPainter::InfoBoxValues(int Kind, I64 Time) const {
  if (!m_pInfo) return {};
  const double w = m_pInfo->PixelWidth;
  if (m_pInfo->OffsetEditActive) {
    return Kind == PLOT_BOX_MOUSE || Kind == PLOT_BOX_OFFSET
               ? QStringList{FormatOffset(m_pInfo->Cursor - Time, w, true)}
               : QStringList();
  }
  QStringList Values{FormatOffset(Time, w, Kind < PLOT_BOX_REF)};
  if (Kind == PLOT_BOX_MOUSE) Values << FormatOffset(m_pInfo->Cursor - Time, w, true);
  if (Kind < PLOT_BOX_REF) {
    for (I64 n = 0; n < _NumRefs(); n++)
      Values << FormatOffset(_Ref(n) - Time, w, true);
  }
  return Values;
}

//
// Drawing steps
//

void CPlotPainter::DrawFrameAndTimeAxis(QPainter* p) {
  if (!m_pInfo || m_pInfo->HideTimeAxis) return;
  const PLOT_INFO& i = *m_pInfo;
  const QRect Band = GetTimeAxisRect();
  p->save();
  const QColor Axis = _AxisColor();
  p->setPen(Axis);
  if (_IsBandOpaque()) {
    // The pixels of drawRect with a one-pixel pen, filled: the band's inside, its top and
    // bottom rows, its sides. The stroke would walk its long rows pixel by pixel.
    const int x = Band.left();
    const int y = Band.top();
    const int w = Band.width();
    const int h = Band.height();
    p->fillRect(Band, palette().color(QPalette::Window));
    p->fillRect(QRect(x, y, w + 1, 1), Axis);
    if (h > 0) p->fillRect(QRect(x, y + h, w + 1, 1), Axis);
    // The top and bottom rows already include the corners, so the sides take only the h - 1 rows
    // between them.
    if (h > 1) {
      p->fillRect(QRect(x, y + 1, 1, h - 1), Axis);
      p->fillRect(QRect(x + w, y + 1, 1, h - 1), Axis);
    }
  } else {
    p->setBrush(palette().brush(QPalette::Window));
    p->drawRect(Band);
  }
  if (i.PixelWidth != 0 && i.TimePerDiv != 0) {
    // Pixels per division. With TimePerDiv 2000 and PixelWidth 20 it is 100; a CursorX of 350 then
    // puts division -2 at column 150 and its half tick at 200.
    const double s = (double)i.TimePerDiv / i.PixelWidth;
    const int Top = Band.top();
    const int h = Band.height();
    I64 First = 0;
    I64 Last = 0;
    _Divisions(i, &First, &Last);
    for (I64 n = First; n <= Last; n++) {
      // Each column is computed from the cursor and not by adding up steps, so rounding does not
      // accumulate. DrawGrid uses the same formula, which keeps its lines on these ticks.
      const int x = (int)(I64)((double)n * s + i.CursorX);
      DrawVLine(p, x, Top, (int)(Top + 0.33 * h), Axis);
      const int xm = (int)(x + s * 0.5);
      DrawVLine(p, xm, Top, (int)(Top + 0.25 * h), Axis);
      const QString Label = AxisLabel(n, i.TimePerDiv, i.DataWidth);
      if (Label.isEmpty()) continue;
      // Centres the label on its tick: column 150 and a label 31 pixels wide give 135.
      const int Left = (int)(x - _AxisLabelWidth(p->font(), Label) * 0.5 + 1);
      // The y coordinate is the text's baseline, hence the third of the height below the middle:
      // top 71 and height 28 give 84 + 9 = 93.
      p->drawText(Left, (Band.top() + Band.bottom()) / 2 + h / 3, Label);
    }
  }
  p->restore();
}

int CPlotPainter::_AxisLabelWidth(const QFont& Font, const QString& Label) {
  // The limit is tested before the lookup, so a full table is emptied even if it holds the label.
  // This bounds its size while scrolling and zooming bring new labels.
  if (Font != m_AxisFont || m_AxisLabelWidths.size() >= MAX_AXIS_WIDTHS) {
    m_AxisLabelWidths.clear();
    m_AxisFont = Font;
  }
  auto It = m_AxisLabelWidths.constFind(Label);
  if (It != m_AxisLabelWidths.constEnd()) return It.value();
  const int Width = QFontMetrics(Font).horizontalAdvance(Label);
  m_AxisLabelWidths.insert(Label, Width);
  return Width;
}

void CPlotPainter::DrawGrid(QPainter* p) {
  if (!m_pInfo || m_pInfo->PixelWidth == 0 || m_pInfo->TimePerDiv == 0) return;
  const PLOT_INFO& i = *m_pInfo;
  // With the band hidden this is the widget's last row, so the grid still runs to the bottom.
  const int Bottom = GetTimeAxisRect().top();
  I64 First = 0;
  I64 Last = 0;
  _Divisions(i, &First, &Last);
  const QColor Grid = AdjustColor(GetBaseColor(), 30);
  for (I64 n = First; n <= Last; n++) {
    const int x = (int)(I64)((double)i.TimePerDiv / i.PixelWidth * (double)n + i.CursorX);
    // Keeps lines out of the value-label column. Later divisions lie further right, so the loop
    // goes on.
    if (x < 8 * m_CharWidth) continue;
    DrawVLine(p, x, 0, Bottom, Grid);
  }
}

void CPlotPainter::DrawMarkers(QPainter* p) {
  // Done before the null check, so that no boxes of an earlier pass are reported when there is no
  // plot.
  s_DrawnBoxes.clear();
  if (!m_pInfo) return;
  const PLOT_INFO& i = *m_pInfo;
  const int Top = GetTimeAxisRect().top();
  const bool Bottom = !i.HideTimeAxis;
  const bool TopMarks = !i.HideTopMarks;
  const int PlotLeft = GetPlotRect().left();
  // References give way to the offset marker while the offset is edited.
  const bool Refs = i.DataWidth != 0 && !i.OffsetEditActive;
  const bool Cursor = i.DataWidth != 0 && i.ViewportLeft <= i.Cursor && i.Cursor <= i.ViewportRight;
  const bool Mouse = IsMouseLineVisible();
  auto RefX = [&](I64 t) {
    // Divides by PixelWidth, so RefVisible, which rejects zero, has to be asked first. Example:
    // time 5000, ViewportLeft 1000, PixelWidth 20 and plot left 40 give 200 + 40 = 240.
    return (int)(I64)((double)(t - i.ViewportLeft) / i.PixelWidth + PlotLeft);
  };
  auto RefVisible = [&](I64 t) {
    return i.PixelWidth != 0 && i.ViewportLeft <= t && t <= i.ViewportRight;
  };
  if (Refs) {
    // References are drawn first, so the cursor, mouse and offset lines cover them where columns
    // coincide.
    for (I64 n = 0; n < _NumRefs(); n++) {
      if (RefVisible(_Ref(n)))
        DrawMarkerLine(p, QPoint(RefX(_Ref(n)), Top), PLOT_REFERENCE_COLOR, Bottom, TopMarks);
    }
  }
  if (Cursor) DrawMarkerLine(p, QPoint(i.CursorX, Top), PLOT_CURSOR_COLOR, Bottom, TopMarks);
  const QColor Dark = palette().color(QPalette::Dark);
  if (Mouse) DrawMarkerLine(p, QPoint(i.MouseX, Top), Dark, Bottom, TopMarks);
  if (i.OffsetEditActive)
    DrawMarkerLine(p, QPoint(i.OffsetMarkerX, Top), PLOT_REFERENCE_COLOR, Bottom, TopMarks);
  // HideTopMarks suppresses the info boxes as well as the upper triangles; the lines are already
  // drawn by now.
  if (i.HideTopMarks) return;
  const int Labels = (int)SYSVAR_GetInt(PREF_TIMELINE_CURSOR_LABELS);
  const QColor Back = AdjustColor(GetBaseColor(), 5);
  const QRect Avoid = GetOverlayRect();
  // The order of these calls is the boxes' priority: DrawInfoBox drops a box that would overlap
  // one already drawn, so the mouse box wins over the cursor box, and both over the references.
  if (Mouse && (Labels & PLOT_LABEL_HOVER))
    DrawInfoBox(p, PLOT_BOX_MOUSE, i.MouseTime, i.MouseX, Dark, Back, Avoid);
  if (Cursor && (Labels & PLOT_LABEL_SAMPLE))
    DrawInfoBox(p, PLOT_BOX_CURSOR, i.Cursor, i.CursorX, PLOT_CURSOR_COLOR, Back, Avoid);
  // The offset box ignores the label preference and shows during every offset edit.
  if (i.OffsetEditActive)
    DrawInfoBox(p, PLOT_BOX_OFFSET, i.OffsetMarker, i.OffsetMarkerX, PLOT_REFERENCE_COLOR, Back,
                Avoid);
  if (!Refs || !(Labels & PLOT_LABEL_REFERENCE)) return;
  for (I64 n = 0; n < _NumRefs(); n++) {
    const I64 t = _Ref(n);
    if (RefVisible(t))
      DrawInfoBox(p, PLOT_BOX_REF + (int)n, t, RefX(t), PLOT_REFERENCE_COLOR, Back, Avoid);
  }
}

void CPlotPainter::_DrawTriangle(QPainter* p, const QPoint& Center, int Shift, bool Up,
                                 const QColor& Color) {
  // At the top edge, y 0 with shift 3 gives rows -2 to 8 and a tip at 9, partly cut off by the
  // widget. At a band top of 71, shift 4 gives rows 70 to 80 with the tip at 71, exactly where the
  // line ends.
  const QRect Square(Center.x() - 5, Center.y() - 5 + Shift, 11, 11);
  const int Mid = Square.left() + 5;
  QPainterPath Path;
  if (Up) {
    Path.moveTo(Square.left(), Square.bottom());
    Path.lineTo(Square.right(), Square.bottom());
    Path.lineTo(Mid, Square.top() + 1);
  } else {
    Path.moveTo(Square.left(), Square.top());
    Path.lineTo(Square.right(), Square.top());
    Path.lineTo(Mid, Square.bottom() + 1);
  }
  Path.closeSubpath();
  p->fillPath(Path, Color);
}

void CPlotPainter::DrawMarkerLine(QPainter* p, const QPoint& Point, const QColor& Color,
                                  bool BottomTriangle, bool TopTriangle) {
  // Lines scrolled out of view stop here, including those parked at extreme columns.
  if (!rect().contains(Point)) return;
  DrawVLine(p, Point.x(), 0, Point.y(), Color);
  if (TopTriangle) _DrawTriangle(p, QPoint(Point.x(), 0), 3, false, Color);
  if (BottomTriangle) _DrawTriangle(p, Point, 4, true, Color);
}

void CPlotPainter::DrawInfoBox(QPainter* p, int Kind, I64 Time, int x, const QColor& Frame,
                               const QColor& Back, const QRect& Avoid) {
  const QStringList Labels = InfoBoxLabels(Kind);
  const QStringList Values = InfoBoxValues(Kind, Time);
  // Returns before the painter's font is changed, so there is nothing to restore.
  if (Values.isEmpty()) return;
  const QFont OldFont = p->font();
  QFont Font = GetAppFont(FONT_APP);
  Font.setPointSizeF(Font.pointSizeF() + 1);
  p->setFont(Font);
  const QFontMetrics Metrics(Font);
  int LabelWidth = 0;
  int ValueWidth = 0;
  for (const QString& s : Labels)
    LabelWidth = std::max(LabelWidth, Metrics.horizontalAdvance(s));
  for (const QString& s : Values)
    ValueWidth = std::max(ValueWidth, Metrics.horizontalAdvance(s));
  const int Line = Metrics.height();
  // The width holds margins of 5 on both sides and a gap of 10 between the columns, the height
  // margins of 3: labels of 60, values of 80 and 3 rows of 15 give 160 by 51.
  QRect Box(x + 12, 6, LabelWidth + 10 + ValueWidth + 10, (int)Values.size() * Line + 6);
  // A box that would cross the right edge flips to the left side of its line.
  if (Box.right() > rect().right()) Box.moveRight(x - 13);
  // A null Avoid intersects nothing. The overlay rectangle is already grown by 5 pixels, so
  // starting on its last row still leaves a gap to the child widget.
  if (Box.intersects(Avoid)) Box.moveTop(Avoid.bottom());
  for (const QRect& r : s_DrawnBoxes) {
    if (Box.intersects(r)) {
      p->setFont(OldFont);
      return;
    }
  }
  p->save();
  p->setPen(Frame);
  p->setBrush(Back);
  p->drawRoundedRect(Box, 2, 2);
  p->setPen(GetTextColor(true));
  QRect Row(Box.left() + 5, Box.top() + 3, Box.width() - 10, Line);
  for (int n = 0; n < Values.size(); n++) {
    // value(n) yields an empty string if there are fewer labels than values.
    p->drawText(Row, Qt::AlignLeft | Qt::AlignVCenter, Labels.value(n));
    p->drawText(Row, Qt::AlignRight | Qt::AlignVCenter, Values[n]);
    Row.translate(0, Line);
  }
  p->restore();
  // The info font was set before save(), so restore() does not bring the caller's font back.
  p->setFont(OldFont);
  s_DrawnBoxes.append(Box);
}

void CPlotPainter::DrawSelection(QPainter* p) {
  if (!m_pInfo || m_pInfo->OffsetEditActive || m_pInfo->SelectionWidthX == 0) return;
  const int Bottom = GetTimeAxisRect().top() - 1;
  DrawSelectionRect(p, QRectF(m_pInfo->SelectionLeftX, 0, m_pInfo->SelectionWidthX, Bottom), false);
}

void CPlotPainter::DrawOffsetBand(QPainter* p) {
  if (!m_pInfo || !m_pInfo->OffsetEditActive) return;
  // The marker may lie on either side of the cursor: columns 300 and 220 give left 220 and width
  // 80.
  const int Left = std::min(m_pInfo->CursorX, m_pInfo->OffsetMarkerX);
  const int Width = std::abs(m_pInfo->CursorX - m_pInfo->OffsetMarkerX);
  const int Bottom = GetTimeAxisRect().top() - 1;
  DrawSelectionRect(p, QRectF(Left, 0, Width, Bottom), false);
}

//
// Pointer
//

QRect CPlotPainter::GetOverlayRect() const {
  // The first direct child is taken as the overlay, so adding another child ahead of it would
  // change which area the info boxes avoid.
  const QList<QWidget*> Children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  if (Children.isEmpty() || !Children.first()->isVisible()) return QRect();
  return Children.first()->geometry().adjusted(-5, -5, 5, 5);
}

bool CPlotPainter::IsMouseLineVisible() const {
  if (!m_pInfo || m_pInfo->DataWidth == 0 || m_pInfo->CursorGrabbed || IsContextMenuOpen())
    return false;
  if (m_pInfo->MouseTime < m_pInfo->ViewportLeft || m_pInfo->MouseTime > m_pInfo->ViewportRight)
    return false;
  // The search starts two levels up, so a pointer over a neighbouring plot or the splitter handle
  // between plots also shows the line here. Over the overlay child it finds that child instead,
  // and the line is hidden.
  const QWidget* pTop = parentWidget() ? parentWidget()->parentWidget() : nullptr;
  if (!pTop) return false;
  const QWidget* pUnder = pTop->childAt(pTop->mapFromGlobal(QCursor::pos()));
  return qobject_cast<const CPlotPainter*>(pUnder) || qobject_cast<const QSplitterHandle*>(pUnder);
}

void CPlotPainter::UpdateCursorShape() {
  if (!m_pInfo) return;
  const PLOT_INFO& i = *m_pInfo;
  const int x = mapFromGlobal(QCursor::pos()).x();
  // A line out of view sits at INT_MIN: the distance is taken in 64 bits.
  auto Near = [x](int Line) { return std::abs((I64)x - Line) <= NEAR_LINE_PIXELS; };
  // Only the line that can be dragged counts: the offset marker during an offset edit, else the
  // cursor unless it is pinned. A grabbed line counts at any distance, so the shape holds when a
  // fast drag outruns it.
  const bool OnLine = i.OffsetEditActive
                          ? Near(i.OffsetMarkerX) || i.CursorGrabbed
                          : i.CursorPinPercent == -1 && (Near(i.CursorX) || i.CursorGrabbed);
  const Qt::MouseButtons Buttons = QApplication::mouseButtons();
  if (Buttons != Qt::NoButton) {
    // With only other buttons held, the shape stays as it was; the same goes for a Shift drag away
    // from the line.
    if (!(Buttons & Qt::LeftButton)) return;
    if (OnLine) {
      setCursor(Qt::SplitHCursor);
    } else if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier)) {
      setCursor(Qt::ClosedHandCursor);
    }
    return;
  }
  setCursor(OnLine ? Qt::SplitHCursor : Qt::ArrowCursor);
}
