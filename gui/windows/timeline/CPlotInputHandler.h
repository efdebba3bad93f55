// CPlotInputHandler: turns the widgets of PLOT_CONTROLS into the view state of one time plot.
// This part holds the view-state arithmetic: UpdatePlotInfo, the scroll bar mapping and steps,
// the zoom slider and the sources of the time per pixel.
#pragma once

#include <QObject>

#include "gui/windows/timeline/plotinfo.h"

class CPlotPainter;

// Narrows the window of interest (left, right times) to the data it has and writes the
// smallest and largest value inside it (top = bottom + 1 when they are equal) and, when the
// last pointer is not null, the pane's start offset.
typedef void PLOT_DATA_RANGE_FUNC(I64* pLeft, I64* pRight, double* pBottom, double* pTop,
                                  I64* pStartOffset);

class CPlotInputHandler : public QObject {
  Q_OBJECT
public:
  explicit CPlotInputHandler(QObject* pParent = nullptr);

  void SetDataRangeProvider(PLOT_DATA_RANGE_FUNC* pfProvider) { m_pfDataRange = pfProvider; }
  virtual double GetYResolution();
  virtual void SetPlotWidget(CPlotPainter* pPainter) { m_pPainter = pPainter; }
  virtual void SetControls(PLOT_CONTROLS* pControls) { m_pControls = pControls; }
  virtual void SetPlotInfo(PLOT_INFO* pInfo) { m_pInfo = pInfo; }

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

protected:
  CPlotPainter* m_pPainter = nullptr;            // the plot's painter
  PLOT_CONTROLS* m_pControls = nullptr;          // the steering widgets
  PLOT_INFO* m_pInfo = nullptr;                  // the plot's view state
  PLOT_DATA_RANGE_FUNC* m_pfDataRange = nullptr; // the pane's data range

private:
  int _DigitWidth() const; // width of "0" in the application font, at least 1
  int _PlotHeight() const;
  void _UpdateDataRange();
  void _UpdateScrollArea();
  void _UpdateGridAndMarkers();
};
