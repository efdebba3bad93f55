/*
 * Converts between plot data and widget pixels for the rest of the class. The conversions rest on
 * the font metrics that SetPlotFont stores: the digit width sets the value-label column on the
 * left, the font height sets the time-axis band at the bottom, and the remainder is the plot area.
 * Viewport and scales come from the current PLOT_INFO; without one, origin 0 and scale 1 apply.
 */
#include "gui/windows/timeline/CPlotPainter.h"

#include <QFontMetrics>

namespace {

double _OrOne(double x) {
  return x != 0 ? x : 1.0;
}

} // namespace

CPlotPainter::CPlotPainter(QWidget* pParent) : QFrame(pParent) {
  // Every pass covers the whole widget with its image: no background is cleared beneath it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPlotPainter::SetPlotFont(const QFont& Font) {
  setFont(Font);
  const QFontMetrics Metrics(Font);
  m_CharWidth = Metrics.horizontalAdvance(QLatin1Char('0'));
  m_LineHeight = Metrics.height();
  update();
}

QRect CPlotPainter::GetTimeAxisRect() const {
  if (m_pInfo && m_pInfo->HideTimeAxis) {
    const int Top = height() - 1;
    // The bottom edge lies one row above the top edge, so the height is 0 and GetPlotRect gives up
    // only 2 rows below.
    return QRect(QPoint(0, Top), QPoint(width() - 1, Top - 1));
  }
  const int Top = (int)(height() - 1.8 * m_LineHeight);
  const int AxisHeight = (int)(1.8 * m_LineHeight);
  // One extra pixel on either side puts the band's side outlines outside the widget.
  return QRect(-1, Top, width() + 2, AxisHeight);
}

QRect CPlotPainter::GetPlotRect() const {
  return rect().adjusted(8 * m_CharWidth, 3, 0, -(GetTimeAxisRect().height() + 2));
}

int CPlotPainter::GetPlotWidth() const {
  return rect().right() - (rect().left() + 8 * m_CharWidth) + 1;
}

int CPlotPainter::TimeToX(I64 Time) const {
  const double w = m_pInfo ? _OrOne(m_pInfo->PixelWidth) : 1.0;
  const I64 Left = m_pInfo ? m_pInfo->ViewportLeft : 0;
  return (int)((double)(Time - Left) / w + 8 * m_CharWidth + rect().left());
}

I64 CPlotPainter::XToTime(int x) const {
  const double w = m_pInfo ? m_pInfo->PixelWidth : 1.0;
  const I64 Left = m_pInfo ? m_pInfo->ViewportLeft : 0;
  return (I64)((x - 8 * m_CharWidth - rect().left()) * w) + Left;
}

QPointF CPlotPainter::ValueToPoint(I64 Time, double Value) const {
  const QRect r = GetPlotRect();
  const PLOT_INFO Zero = {};
  const PLOT_INFO& i = m_pInfo ? *m_pInfo : Zero;
  // Values grow upwards, rows downwards: with top 3 and height 70, ViewportBottom maps to y 73.
  return QPointF((double)(Time - i.ViewportLeft) / _OrOne(i.PixelWidth) + r.left(),
                 r.top() + r.height() - (Value - i.ViewportBottom) / _OrOne(i.PixelHeight));
}

void CPlotPainter::PointToValue(const QPointF& Point, I64* pTime, double* pValue) const {
  const QRect r = GetPlotRect();
  const PLOT_INFO Zero = {};
  const PLOT_INFO& i = m_pInfo ? *m_pInfo : Zero;
  if (pTime) *pTime = (I64)((Point.x() - r.left()) * _OrOne(i.PixelWidth)) + i.ViewportLeft;
  if (pValue) {
    *pValue = i.ViewportBottom - (Point.y() - (r.top() + r.height())) * _OrOne(i.PixelHeight);
  }
}
