// The timeline's three time plots in a test window built as the timeline window builds them:
// the steering widgets under their object names, the painters "graphPainterData",
// "graphPainterPower" and "timelinePainter" in a splitter, one input handler per pane filtering
// the window, the pane registry and the sample-table registry filled.
#pragma once

#include <QTableWidget>
#include <QWidget>

#include "gui/windows/timeline/plotinfo.h"
#include "gui/windows/timeline/plotpane.h"

class CLongRangeScrollBar;
class CPlotInputHandler;
class CPlotPainter;
class QCheckBox;
class QComboBox;
class QSlider;
class QSplitter;

// The data range each pane's provider reports (whole range: the window narrowed to it).
struct PLOT_TEST_DATA {
  I64 Left;        // first sample time
  I64 Right;       // last sample time
  double Bottom;   // smallest value
  double Top;      // largest value
  I64 StartOffset; // the pane's start offset
};
extern PLOT_TEST_DATA g_aPlotTestData[PLOTPANE_NUM];

// A sample table over a plain table widget, stepped by a pane's Up and Down keys.
class CTestSampleTable : public CPlotSampleTable {
public:
  explicit CTestSampleTable(QTableWidget* pTable) : m_pTable(pTable) {}
  I64 GetSelectedRow() const override { return m_pTable->currentRow(); }
  void SelectRow(I64 Row) override;

private:
  QTableWidget* m_pTable;
};

// The kind of code pane: a plain plot or the call-level painter with its own handler.
enum PLOT_TEST_CODE_PANE { PLOT_TEST_PLAIN_CODE, PLOT_TEST_TIMELINE_CODE };

class CPlotTestWindow : public QWidget {
public:
  explicit CPlotTestWindow(PLOT_TEST_CODE_PANE CodePane = PLOT_TEST_PLAIN_CODE);
  ~CPlotTestWindow() override;

  // Shows and activates the window and gives the pane's painter the focus; false on failure.
  bool ShowWithFocus(int Pane);
  // The full update of every pane.
  void UpdateAll();

  QComboBox* pTimeScale = nullptr;
  QComboBox* pPinCursor = nullptr;
  QComboBox* pTimeStamps = nullptr;
  QSlider* pSlider = nullptr;
  CLongRangeScrollBar* pScrollX = nullptr;
  CLongRangeScrollBar* apScrollY[PLOTPANE_NUM] = {};
  CLongRangeScrollBar* pCursorScroll = nullptr; // the code pane's, without parent
  QCheckBox* apDrawPoints[2] = {};
  QSplitter* pSplitter = nullptr;
  CPlotPainter* apPainter[PLOTPANE_NUM] = {};
  CPlotInputHandler* apHandler[PLOTPANE_NUM] = {};
  QTableWidget* apTable[2] = {}; // the data and power sample tables
  PLOT_INFO aInfo[PLOTPANE_NUM] = {};
  PLOT_CONTROLS aControls[2] = {};
  PLOT_CODE_CONTROLS CodeControls = {};

private:
  QAction* _Action(const char* sName, const QString& Text);
  CTestSampleTable* m_apSampleTable[2] = {};
};
