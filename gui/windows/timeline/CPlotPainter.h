// CPlotPainter: the drawing surface of one time plot. This part holds its geometry: the
// time-axis band, the plot area and the conversions between (time, value) and painter points,
// all read from the plot's PLOT_INFO.
#pragma once

#include <QFrame>
#include <QPointF>
#include <QRect>

#include "gui/windows/timeline/plotinfo.h"

class CPlotPainter : public QFrame {
  Q_OBJECT
public:
  explicit CPlotPainter(QWidget* pParent = nullptr);

  virtual void SetPlotInfo(PLOT_INFO* pInfo) { m_pInfo = pInfo; }
  PLOT_INFO* GetPlotInfo() const { return m_pInfo; }

  // Width of the digit "0" and the font height; 5 until a font is set.
  int CharWidth() const { return m_CharWidth; }
  int LineHeight() const { return m_LineHeight; }
  void SetPlotFont(const QFont& Font);

  // The time-axis band; empty (one row above the bottom) while HideTimeAxis is set.
  QRect GetTimeAxisRect() const;
  // The widget less the value-label column, 3 pixels at the top and the band plus 2 below.
  QRect GetPlotRect() const;
  // Width of the plot area in pixels.
  int GetPlotWidth() const;
  // Column of a time and time of a column, measured from the value-label column.
  int TimeToX(I64 Time) const;
  I64 XToTime(int x) const;
  // (time, value) to a point of the plot area and back; zero scales count as 1.
  QPointF ValueToPoint(I64 Time, double Value) const;
  void PointToValue(const QPointF& Point, I64* pTime, double* pValue) const;

private:
  PLOT_INFO* m_pInfo = nullptr; // the plot's view state, owned by the window
  int m_CharWidth = 5;          // width of "0"
  int m_LineHeight = 5;         // font height
};
