// CGraphPainter: the painter of one graph pane of the timeline (the data pane and the power
// pane). It draws the graphs the program-wide graph table holds for its pane as sample-and-hold
// curves (or as points), with a horizontal value grid, the value axis and, while the mouse rests
// over the data, a value label per graph beside the curve at the mouse time. It owns no samples:
// it reads them through the pane's GRAPH_SOURCE, and its view through the PLOT_INFO its owner
// keeps up to date. GUI thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include "gui/windows/timeline/CPlotPainter.h"

class QPainter;

// One box during the placement of the value labels.
struct GRAPH_LABEL_BOX {
  QRect Box;     // the label box in widget pixels
  I32 Graph = 0; // the graph's index in its pane
};

// Spreads the boxes of one side vertically so that they keep at least Gap rows apart, within
// the rows Top ... Bottom where there is room. The result lists the lower anchor, the resolved
// boxes between the anchors, then the upper anchor; a box that is both anchors appears twice.
QList<GRAPH_LABEL_BOX> GRAPH_ResolveLabelOverlaps(const QList<GRAPH_LABEL_BOX>& Boxes, int Top,
                                                  int Bottom, int Gap);

class CGraphPainter : public CPlotPainter {
  Q_OBJECT
public:
  explicit CGraphPainter(QWidget* pParent = nullptr);
  ~CGraphPainter() override;

  // The pane of the graph table: the lowest pane no live painter has (0, 1, ... in the order
  // the painters are created).
  I32 Pane() const { return m_Pane; }
  // The unit appended to the value-axis labels: the pane's common unit.
  const QString& Unit() const { return m_Unit; }
  // Each value label ends with the graph's name in parentheses.
  bool ShowNamesAtCursor() const { return m_ShowNamesAtCursor; }
  void SetShowNamesAtCursor(bool Show);
  // Width of the value-axis column of the last paint.
  int ValueAxisWidth() const { return m_ValueAxisWidth; }

  // The graph table of the painter's pane.
  I32 AddGraph(const QString& Name, I32 TypeHandle, I32 BaseType, I32 ValueSize, bool IsSigned,
               const QString& Unit);
  QColor GetGraphColor(I32 Graph) const;
  double GetGraphStatistic(I32 Graph, I32 Kind) const;
  // Extremes of the visible graphs between two times of the shared axis.
  void GetValueRange(I64 From, I64 To, double* pLow, double* pHigh) const;
  void ResetColors();
  void ResetStatistics();

  // The text of a value-axis label: a scaled integer (k, M, G, T, P) when the grid step is 1
  // or more and the value fits a 64-bit integer, else four significant digits; a blank and
  // the unit follow a non-empty unit.
  static QString FormatAxisValue(double Value, double ValuePerDiv, const QString& Unit);
  // The value grid of the last paint (shared by all graph painters): values and rows.
  static const QList<double>& GetGridValues();
  static const QList<I64>& GetGridRows();

  // Pen colour and width of the painter, keeping the pen's other attributes.
  static void SetPenColor(QPainter& p, const QColor& Color);
  static void SetPenWidth(QPainter& p, int Width);

protected:
  void paintEvent(QPaintEvent* pEvent) override;

private:
  I64 _Origin() const; // time of the pane's first sample on the shared axis
  U64 _SampleCount() const;
  // The source times from half a column before the mouse to one column after it.
  void _MouseWindow(U64* pFrom, U64* pTo) const;
  double _Scaled(double Raw, double Scale) const;

  void _BuildValueGrid();
  void _DrawValueGrid(QPainter& p);
  void _DrawValueAxis(QPainter& p);
  void _DrawGraphs(QPainter& p);
  void _DrawGraphPoints(QPainter& p);
  double _GetAverageSampleSpacing(I32 Graph) const;

  bool _IsMouseInData() const;
  void _UpdateCursorLabels();
  QSize _GetLabelSize(I32 Graph) const;
  QRect _GetLabelRect(I32 Graph, bool* pRight) const;
  void _LayoutCursorLabels();
  void _DrawCursorLabels(QPainter& p);

  int m_ValueAxisWidth = 5;
  I32 m_Pane = 0;
  bool m_ShowNamesAtCursor = false;
  QString m_Unit;
};
