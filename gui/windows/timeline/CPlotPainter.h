// CPlotPainter: the drawing surface of one time plot: its geometry (the time-axis band, the
// plot area, the conversions between (time, value) and painter points) and the layers every
// plot shares: background, time axis, grid, marker lines with their triangles and info boxes,
// selection and offset band. It only reads the plot's PLOT_INFO; subclasses paint their own
// content between these steps. Every pass draws into one off-screen image.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include "gui/windows/timeline/plotinfo.h"

class QPainter;

// Kinds of info boxes; reference n is kind PLOT_BOX_REF + n.
enum PLOT_BOX_KIND : int {
  PLOT_BOX_CURSOR = 0, // the cursor's time and its distance to every reference
  PLOT_BOX_MOUSE = 1,  // the pointer's time, its distance to the cursor and the references
  PLOT_BOX_OFFSET = 2, // the offset marker
  PLOT_BOX_REF = 3,    // a time reference
};

// Bits of PREF_TIMELINE_CURSOR_LABELS.
enum : int {
  PLOT_LABEL_SAMPLE = 1,    // the cursor box
  PLOT_LABEL_HOVER = 2,     // the mouse box
  PLOT_LABEL_REFERENCE = 4, // the reference boxes
};

// Opaque colours of the marker lines and the focused background.
extern const QColor PLOT_CURSOR_COLOR;
extern const QColor PLOT_REFERENCE_COLOR;
extern const QColor PLOT_FOCUS_BACKGROUND;

class CPlotPainter : public QFrame {
  Q_OBJECT
public:
  explicit CPlotPainter(QWidget* pParent = nullptr);

  virtual void SetPlotInfo(PLOT_INFO* pInfo) { m_pInfo = pInfo; }
  PLOT_INFO* GetPlotInfo() const { return m_pInfo; }

  // Width of the digit "0" and the font height; 5 until a font is set.
  int CharWidth() const { return m_CharWidth; }
  int LineHeight() const { return m_LineHeight; }
  // Sets the widget font and both metrics, and repaints.
  virtual void SetPlotFont(const QFont& Font);
  // The pointer's shape from the lines near it and the buttons held.
  virtual void UpdateCursorShape();

  // The child widget drawn over the plot grown by 5 pixels, or a null rectangle.
  QRect GetOverlayRect() const;
  // The mouse line shows: data, pointer time in view, no drag, over a plot, no menu open.
  bool IsMouseLineVisible() const;

  // The texts of the drawing steps.
  // Label of time-axis division i: "0" only without data, else the signed distance.
  static QString AxisLabel(I64 Division, I64 TimePerDiv, I64 DataWidth);
  // A signed distance in ns below 1 us per pixel, else in us, with a true minus sign.
  static QString FormatOffset(I64 Time, double PixelWidth, bool Grouped);
  // Labels and values of an info box of the kind at the time; empty when it shows nothing.
  QStringList InfoBoxLabels(int Kind) const;
  QStringList InfoBoxValues(int Kind, I64 Time) const;
  // The rectangles of the info boxes drawn in the last paint pass.
  static QList<QRect> GetDrawnInfoBoxes();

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

protected:
  void paintEvent(QPaintEvent* pEvent) override;
  QColor BackgroundColor() const;

  // The off-screen image of a pass, of the widget's size; kept while the size stays.
  QImage& PassImage();
  // The background of a pass, less the rows that the time-axis band (drawn later in every
  // pass) covers opaquely.
  void FillBackground(QPainter* p);
  // The pixels of drawLine (x, y0, x, y1) with a one-pixel pen of the colour, filled as a
  // rectangle one pixel wide: the raster engine fills that in about half the time it takes
  // to draw the line.
  static void DrawVLine(QPainter* p, int x, int y0, int y1, const QColor& Color);
  // The last layers of a pass (markers, offset band, selection), then the image to the widget.
  void EndPaintPass(QPainter* p, const QImage& Image);
  // The drawing steps of a paint pass.
  void DrawFrameAndTimeAxis(QPainter* p);
  void DrawGrid(QPainter* p);
  void DrawMarkers(QPainter* p);
  void DrawOffsetBand(QPainter* p);
  void DrawSelection(QPainter* p);
  void DrawMarkerLine(QPainter* p, const QPoint& Point, const QColor& Color, bool BottomTriangle,
                      bool TopTriangle);
  void DrawInfoBox(QPainter* p, int Kind, I64 Time, int x, const QColor& Frame, const QColor& Back,
                   const QRect& Avoid);

private:
  void _DrawTriangle(QPainter* p, const QPoint& Center, int Shift, bool Up, const QColor& Color);
  int _AxisLabelWidth(const QFont& Font, const QString& Label);
  // The time-axis band is drawn, with an opaque solid brush and an opaque outline.
  bool _IsBandOpaque() const;

  QImage m_Image;                        // the off-screen image of the paint passes
  QFont m_AxisFont;                      // font of the measured axis labels
  QHash<QString, int> m_AxisLabelWidths; // their widths: the labels recur from pass to pass
  PLOT_INFO* m_pInfo = nullptr;          // the plot's view state, owned by the window
  int m_CharWidth = 5;                   // width of "0"
  int m_LineHeight = 5;                  // font height
};
