// CPlotInputHandler: turns the user's mouse, wheel, key and menu input on one time plot, and
// the widgets of PLOT_CONTROLS, into the plot's view state (PLOT_INFO): zoom and scroll in time
// and value, the cursor, the selection, the offset marker and the value range. It owns no
// widget; it filters the events of its parent (the window), of the painter and of the
// splitter's handles, and always lets them pass on.
#pragma once

#include <QObject>
#include <QPair>
#include <QPoint>

#include "gui/windows/timeline/plotinfo.h"

class CPlotPainter;
class QAction;
class QContextMenuEvent;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// Narrows the window of interest (left, right times) to the data it has and writes the
// smallest and largest value inside it (top = bottom + 1 when they are equal) and, when the
// last pointer is not null, the pane's start offset.
typedef void PLOT_DATA_RANGE_FUNC(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                                  I64* pStartOffset);

class CPlotInputHandler : public QObject {
  Q_OBJECT
public:
  // The parent is the window; the handler installs itself as its event filter.
  explicit CPlotInputHandler(QObject* pParent = nullptr);
  ~CPlotInputHandler() override;

  void SetDataRangeProvider(PLOT_DATA_RANGE_FUNC* pfProvider) { m_pfDataRange = pfProvider; }
  virtual double GetYResolution();
  // Stores the painter and filters its events.
  virtual void SetPlotWidget(CPlotPainter* pPainter);
  // Stores the record and listens to its widgets and actions and the splitter's handles.
  virtual void SetControls(PLOT_CONTROLS* pControls);
  virtual void SetPlotInfo(PLOT_INFO* pInfo) { m_pInfo = pInfo; }
  // (bottom, top) after a wheel zoom in value around the value under the pointer.
  virtual QPair<double, double> GetVerticalZoomRange(QWheelEvent* pEvent);

  // The cursor and the offset marker, clamped to the data.
  void SetCursor(I64 Time);
  void SetOffsetMarker(I64 Time);
  // A free cursor moves to the time; a pinned one scrolls the time under itself.
  void MoveCursorTo(I64 Time);
  void MoveCursorToAndRepaint(I64 Time);
  // Scrolls so that the time lies at least one division inside the viewport.
  void EnsureVisible(I64 Time);
  // The main view-state fields to Qt's debug output.
  void DumpPlotInfo() const;
  // UpdatePlotInfo, both scroll steps, and a repaint of the painter.
  void FullUpdate();
  CPlotPainter* GetPainter() const { return m_pPainter; }
  PLOT_INFO* GetPlotInfo() const { return m_pInfo; }
  PLOT_CONTROLS* GetControls() const { return m_pControls; }

  // The flag shared by every plot input handler while one of them moves widgets.
  static bool IsBusy();
  // Clears the shared flag, so that scroll changes made from inside a handler's event
  // processing are processed.
  static void ClearBusy();

  // Recomputes every derived field of PLOT_INFO from the widgets and the data.
  void UpdatePlotInfo();
  // Moves both scroll bars so that the next update shows the time and value at the origin.
  void ScrollTo(double Time, double Value);
  // Single and page steps: one division and one viewport.
  void UpdateHorizontalSteps();
  void UpdateVerticalSteps();
  // The four sources of the time per pixel.
  double GetFitPixelWidth() const;
  double GetSelectionPixelWidth() const;
  double GetSliderPixelWidth() const;
  double GetTablePixelWidth() const;
  // Selects the slider item and moves the slider to the time per pixel.
  void SetZoomSlider(double PixelWidth);
  // The grid step of the current zoom.
  I64 GetTimePerDiv() const;

public slots:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void OnUserInputViaControl();
  void OnUserInputViaMenuAction();
  void OnMouseButtonPress(QMouseEvent* pEvent);
  void OnMouseButtonRelease(QMouseEvent* pEvent);
  void OnMouseMove(QMouseEvent* pEvent);
  void OnWheelScrolled(QWheelEvent* pEvent);
  void OnKeyPress(QKeyEvent* pEvent);
  void OnContextMenu(QContextMenuEvent* pEvent);
  void OnMenuActionTriggered(QAction* pAction);
  void OnDropDownTimeScaleIdxChanged();

protected:
  // The pointer's time and column in the painter, from a screen position.
  I64 _TimeAt(const QPoint& GlobalPos) const;
  int _ColumnAt(const QPoint& GlobalPos) const;
  bool _PainterHasFocus() const;
  // Selection fields all zero.
  void _ClearSelection();

  CPlotPainter* m_pPainter = nullptr;            // the plot's painter
  PLOT_CONTROLS* m_pControls = nullptr;          // the steering widgets
  PLOT_INFO* m_pInfo = nullptr;                  // the plot's view state
  PLOT_DATA_RANGE_FUNC* m_pfDataRange = nullptr; // the pane's data range
  QPoint m_PressPos;                             // screen position of the last press; (0, 0) none
  int m_PressButton = 0;                         // Qt button of the last press
  I64 m_PressOffsetX = 0;                        // ViewportLeft - ScrollAreaLeft at the press
  double m_PressOffsetY = 0;                     // ViewportBottom - ScrollAreaBottom at the press

private:
  void _ScrollInTime(QWheelEvent* pEvent);
  void _ZoomInTime(QWheelEvent* pEvent);
  void _ScrollInValue(QWheelEvent* pEvent);
  void _ZoomInValue(QWheelEvent* pEvent);
  void _SetValueRange(double Bottom, double Top);
  void _FitHeight();
  void _SetYAxisRange();
  void _StepSampleTable(int Delta);
  I64 _HalfClockCycle() const; // half a CPU clock cycle in ps for the code pane's painter
  int _DigitWidth() const;     // width of "0" in the application font, at least 1
  int _PlotHeight() const;
  void _UpdateDataRange();
  void _UpdateScrollArea();
  void _UpdateGridAndMarkers();
};
