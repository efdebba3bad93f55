// CTimelineWindow: the "Timeline" debug window. Three panes on one time axis: the data pane
// (sampled expressions, CGraphPainter), the power pane (supply current, CGraphPainter) and the
// code pane (call levels rebuilt from the instruction trace, CTimelinePainter), each with its
// PLOT_INFO, PLOT_CONTROLS and input handler, one shared horizontal scroll bar, floating
// legends and a tool bar. The form "GraphWindow" is a record of pointers built in code. One per
// program, created on first use. GUI thread only.
#pragma once

#include <functional>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "core/types.h"
#include "gui/framework/CWindow.h"
#include "gui/windows/timeline/plotinfo.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/windows/timeline/timeline_update.h"

class CDataSamplingWindow;
class CDockableWidget;
class CGraphPainter;
class CLongRangeScrollBar;
class CPlotInputHandler;
class CPowerSamplingWindow;
class CTimelineInputHandler;
class CTimelinePainter;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class CTickSource;
struct VIEW_TRACE_READ;
class QToolBar;
class QToolButton;
class QVBoxLayout;

// The form's actions in creation order; the table in CTimelineWindow_form.cpp has one row each.
enum GRAPH_ACTION : int {
  GA_UNIFORM_SAMPLE_SPACING,
  GA_SET_OFFSET_TO_CODE,
  GA_SET_Y_AXIS_RANGE,
  GA_OPEN_SAMPLING_WIN,
  GA_FIT_WIDTH,
  GA_FIT_HEIGHT,
  GA_GO_TO_CURSOR,
  GA_GO_TO_TIME,
  GA_SHOW_LEGEND,
  GA_SHOW_TOOLBAR,
  GA_AUTO_FIT_HEIGHT,
  GA_TOGGLE_TIME_REF,
  GA_DRAW_POINTS,
  GA_SHOW_NAMES_AT_CURSOR,
  GA_SET_COLOR,
  GA_SHOW_ALL,
  GA_HIDE_ALL,
  GA_RESET_COLORS,
  GA_SHOW_GRAPH,
  GA_GOTO_FUNC_END,
  GA_GOTO_FUNC_START,
  GA_GOTO_NEXT_FUNC,
  GA_GOTO_PREV_FUNC,
  GA_GOTO_NEXT_EXEC,
  GA_GOTO_PREV_EXEC,
  GA_CLEAR_TIME_REFS,
  GA_GOTO_TIME_REF,
  GA_AUTO_SCROLL,
  GA_SHOW_DATA,
  GA_SHOW_POWER,
  GA_SHOW_CODE,
  GA_NUM
};
static_assert(GA_NUM == 31, "one enumerator per form action");

// The form "GraphWindow": pointers to the objects it creates (the window owns them).
struct GRAPH_WINDOW_FORM {
  QAction* apAction[GA_NUM]; // the actions, by GRAPH_ACTION
  QWidget* centralwidget;
  QVBoxLayout* verticalLayout;
  QFrame* frameToolbar;
  QToolButton* buttonShowData;
  QToolButton* buttonShowPower;
  QToolButton* buttonShowCode;
  QComboBox* comboBoxClearEvent;
  QComboBox* comboBoxTimeScale;
  QComboBox* comboBoxPinCursor;
  QComboBox* comboBoxAvgFilterTime;
  QComboBox* comboBoxAvgFilterLen;
  QToolButton* buttonZoomOut;
  QSlider* sliderTimeScale;
  QToolButton* buttonZoomIn;
  QSplitter* splitter;
  QWidget* widgetData;
  CGraphPainter* graphPainterData;
  CDockableWidget* widgetDataLegend;
  QFrame* frameDataLegend;
  QFrame* frameDataTitle;
  QLabel* labelDataTitle;
  QWidget* frameDataContents;
  QGridLayout* layoutDataGraphNames;
  QVBoxLayout* layoutDataGraphSelection;
  QLabel* labelDataSamplingFreq;
  QComboBox* comboBoxDataSamplingFreq;
  QLabel* labelDrawPointsData;
  QCheckBox* checkBoxDrawPointsData;
  QLabel* labelShowNamesAtCursor;
  QCheckBox* checkBoxShowNamesAtCursor;
  CLongRangeScrollBar* scrollBarDataY;
  QWidget* widgetPower;
  CGraphPainter* graphPainterPower;
  CDockableWidget* widgetPowerLegend;
  QFrame* framePowerLegend;
  QFrame* framePowerTitle;
  QLabel* labelPowerTitle;
  QWidget* framePowerContents;
  QGridLayout* layoutPowerGraphNames;
  QVBoxLayout* layoutPowerGraphSelection;
  QLabel* labelAveragePower;
  QLabel* labelAveragePowerValue;
  QLabel* labePowerSamplingFreq;
  QComboBox* comboBoxPowerSamplingFreq;
  QLabel* labelDrawPointsPower;
  QCheckBox* checkBoxDrawPointsPower;
  CLongRangeScrollBar* scrollBarPowerY;
  QWidget* widgetCode;
  CTimelinePainter* timelinePainter;
  CDockableWidget* widgetCodeLegend;
  QFrame* frameCodeLegend;
  QFrame* frameCodeTitle;
  QLabel* labelCodeTitle;
  QWidget* frameCodeContents;
  QLabel* labeTimeStamps;
  QComboBox* comboBoxTimeStamps;
  QLabel* labelFunctionInfoText;
  QLabel* labelFunctionInfo;
  CLongRangeScrollBar* scrollBarCodeY;
  QLabel* labelSetOffset;
  CLongRangeScrollBar* scrollBarX;
  QToolBar* toolBar;
};

// What emptying the timeline's stores needs of windows above its layer; the main window
// installs it. A missing entry is skipped.
struct TIMELINE_RESET_HOST {
  std::function<void()> pfResetTrace;       // the instruction trace, its view and references
  std::function<void()> pfResetCodeProfile; // counters, statistics and live-update state
  std::function<void()> pfMainBacktrace;    // BacktraceSelected(-1) from the main window
  std::function<bool()> pfTraceUpdating;    // the instruction trace window updates
};

class CTimelineWindow : public CWindow {
  Q_OBJECT
public:
  static void SetResetHost(const TIMELINE_RESET_HOST& Host);
  // Empties all data the timeline shows: the data and power samples, the instruction trace,
  // the code profile counters; then BacktraceSelected(-1) from the main window and from here.
  void ResetData();
  // The same, the window made or not: without it, its stores are emptied without it.
  static void ResetDataMadeOrNot();
  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  static CTimelineWindow* GetInstance(QWidget* pParent = nullptr);
  static CTimelineWindow* GetIfCreated();

  explicit CTimelineWindow(QWidget* pParent = nullptr);
  ~CTimelineWindow() override;

  // The form "GraphWindow" on a window: every object, its texts, and slots by object name.
  static void _SetupUi(GRAPH_WINDOW_FORM* pForm, QMainWindow* pWindow);
  static void _RetranslateUi(GRAPH_WINDOW_FORM* pForm, QMainWindow* pWindow);
  // The construction step the constructor runs once.
  static void Bind(CTimelineWindow* pWindow);
  // A drop-down with minimum width 0, cleared, then one item per non-empty text.
  static void FillComboFromList(QComboBox* pCombo, const QStringList& Items);
  // The fixed items of a filled drop-down by object name; empty for the others.
  static QStringList GetComboItems(const QString& ComboName);

  // The painter that takes the keyboard focus: the first visible of code, data and power;
  // the code painter when none is visible.
  QWidget* GetFocusPane() const;
  // A checkable action owned by the window for PLOT_CONTROLS slots no menu shows.
  QAction* NewPlaceholderAction();
  // Makes a time visible in all three panes and repaints them.
  void ShowTimeInAllPanes(I64 Time);

  const GRAPH_WINDOW_FORM& Form() const { return m_Form; }
  QAction* Action(GRAPH_ACTION a) const { return m_Form.apAction[a]; }
  PLOT_INFO* GetPlotInfo(int Pane) { return &m_aInfo[Pane]; }
  PLOT_CONTROLS* GetControls(int Pane);
  CPlotInputHandler* GetInputHandler(int Pane) const { return m_apHandler[Pane]; }
  // The periodic update's source of the acquisition tick: started while a source acquires or
  // the panes have work left (data to take, a repaint or status due), else idle.
  CTickSource* GetPeriodicTimer() const { return m_pPeriodicTimer; }
  QPoint GetContextMenuPos() const { return m_ContextMenuPos; }
  const TIMELINE_PANE_UPDATE& GetCodeUpdateState() const { return m_CodeUpdate; }
  const TIMELINE_PANE_UPDATE& GetDataUpdateState() const { return m_DataUpdate; }
  const TIMELINE_PANE_UPDATE& GetPowerUpdateState() const { return m_PowerUpdate; }
  // The next tick with new data scrolls to their end (a run to a symbol completed).
  void SetScrollToEndPending() { m_ScrollToEndPending = true; }
  bool IsScrollToEndPending() const { return m_ScrollToEndPending; }

  // The graphs of a pane made anew from its sampling window, colours and check states kept
  // by name; then its legend.
  void _RebuildDataGraphs();
  void _RebuildPowerGraphs();
  // A legend's rows (colour button, name, check box) made anew from the pane's graphs.
  void _RebuildDataLegend();
  void _RebuildPowerLegend();
  // The legend row under a global point: the row number, or -1 outside the rows when
  // InRowsOnly (a menu being built); otherwise the computed row, however far out.
  int GetLegendRowAt(int Pane, QPoint GlobalPos, bool InRowsOnly) const;
  // The legend context menus at the mouse position (the caller deletes them) and the scale
  // submenu's action for a data graph.
  QAction* _CreateScaleMenu(QMenu* pParent, int Row);
  // Sets the position legend menu actions refer to (the window sets it when a menu opens).
  void SetContextMenuPos(QPoint GlobalPos) { m_ContextMenuPos = GlobalPos; }
  // The legend text of a data graph: its name, and " * " with its scale when scaled.
  static QString GetDataLegendText(const QString& Name, double Scale);

  // The power pane's average labels: shown with the span of the averaging drop-down ("Off"
  // hides them), the averaged value of the power sample at the reference time (the mouse, else
  // the data end while the target does not run; the data end while it runs).
  void _UpdatePowerAverage();
  // Starts the periodic update that stopped itself once nothing acquired and no work was left
  // (one stopped from outside stays stopped).
  void _WakePeriodic();
  // Work the periodic update has left: data to take, a restart, a repaint or status due.
  bool _HasPeriodicWork();

  // The per-user settings: the panes, the time scale, the cursor pin, the time stamps and, per
  // graph pane, its legend, points, spacing, averaging and legend position.
  void ConfigureUser(CUserFile File) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Key) override;
  QString GetUserSettingName(int Id) override;
  QString GetUserSettingValueStr(int Id) override;
  bool SetUserSetting(QString Key, QString ValueStr) override;
  // "x;y" in double quotes; back: a missing or non-numeric part is 0.
  static QString PosToStr(QPoint Pos);
  static QPoint StrToPos(const QString& Text);
  // Selects the item whose text is exactly Text without its quotes; none: nothing changes.
  static void SelectComboText(QComboBox* pCombo, const QString& Text);
  // The time scale as saved: the item text, or with "Continuous" the data pane's grid step as
  // a duration; both quoted. Back: an item text selects the item, a duration above 0 the
  // continuous zoom at that step; any other text leaves the scale alone.
  QString TimePerDivToStr() const;
  void SetTimePerDivFromStr(const QString& ValueStr);

  // The backtrace index at a time: trunc(TimeToInstIdx(t) + 1); the time of index n: the
  // middle of its instruction, InstIdxToTime(n - 0.5).
  static I64 InstIdxAtTime(I64 Time);
  static I64 TimeOfInstIdx(I64 InstIdx);
  // The run time since the last reset in ms of the panes' monotonic clock, and the clock at
  // the last resume.
  U64 GetRunClockTotal() const { return m_RunClockTotal; }
  bool IsCursorFollowingData() const { return m_CursorFollowsData; }

  // Listener overrides: the clear-event policy, the run clock, the step hold and the context
  // query.
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceAboutToResume(I32 ResumeMode) override;

public slots:
  // Does nothing: the window is emptied only through ResetData.
  void Clear() override {}
  // Escape: a focused tool button, combo box or slider gives the focus back to the window;
  // else the set-offset prompt ends.
  void CancelOperation() override;
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  // By the focused painter: the sampling window's status, or the code pane's instruction
  // count and duration; empty with no painter focused.
  QString GetStatusText() override;
  bool IsUpdating() override;
  bool IsEscapeKeyOpActive() override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnInstCacheUpdated() override;
  void OnRunToSymbolDone(U64 PC) override;
  void OnFocusChanged(QWidget* pOld, QWidget* pNew) override;
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;
  void OnVisibilityChanged(bool Visible) override;
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  void OnTimeSelected(I64 Time) override;
  // The three painters are updated.
  void Repaint() override;
  // A snapshot was restored: the code pane starts over with the loaded trace and takes it again.
  void OnDebugSnapshotLoaded() override;

  // Connected by the construction step; their behaviour is added with the window's menus,
  // commands, graphs and periodic update. Until then they do nothing.
  void OnContextMenuRequested(QPoint Pos) override;
  void OnMenuActionTriggered();
  void OnDataMenuActionTriggered(QAction* pAction);
  void OnPowerMenuActionTriggered(QAction* pAction);
  void OnCodeMenuActionTriggered(QAction* pAction);
  void OnDataLegendMenuActionTriggered(QAction* pAction);
  void OnPowerLegendMenuActionTriggered(QAction* pAction);
  void OnCodeLegendMenuActionTriggered(QAction* pAction);
  void OnClearEventMenuActionTriggered(QAction* pAction);
  void OnTimeScaleMenuActionTriggered(QAction* pAction);
  void OnTimeStampMenuActionTriggered(QAction* pAction);
  void OnAvgFilterTimeMenuActionTriggered(QAction* pAction);
  void OnAvgFilterLenMenuActionTriggered(QAction* pAction);
  void OnCursorMenuActionTriggered(QAction* pAction);
  void OnSamplingFreqMenuActionTriggered(QAction* pAction);
  void OnComboBoxSamplingFreqIdxChanged();
  void OnComboBoxTimeStampsIdxChanged();
  void OnComboBoxClearEventIdxChanged();
  void OnComboBoxAvgFilterTimeIdxChanged();
  void OnComboBoxAvgFilterLenIdxChanged();
  void OnButtonShowPaneToggled();
  void OnButtonZoomInClicked();
  void OnButtonZoomOutClicked();
  void OnCheckBoxDrawPointsToggled();
  void OnCheckBoxShowNamesAtCursorToggled();
  void OnDataLegendColorButtonClicked();
  void OnDataLegendSelectionChanged();
  void OnPowerLegendColorButtonClicked();
  void OnPowerLegendSelectionChanged();
  void OnVerticalScrollBarActionTriggered(int Action);
  void OnDataSamplingSetupChanged();
  // One tick of the periodic update: the data, power and code panes' parts, the cursor and
  // view following new data, then the cursor change and the offset prompt of the main pane
  // (the pane of GetFocusPane).
  void OnPeriodicUpdateTimeout();
  // The view's notice: a tick that read data, a stop or a task wakes the periodic update.
  void OnViewChanged(U32 Mask) override;
  // The data and power panes' parts of the tick: graphs rebuilt when needed, a cleared ring
  // restarting the pane, samples taken, repaint and status; true when samples were taken.
  bool OnPeriodicUpdateTimeoutData();
  bool OnPeriodicUpdateTimeoutPower();
  // The code pane's part of the tick: restart, fetch, repaint and status; true when it took
  // new instructions.
  bool OnPeriodicUpdateTimeoutCode();
  void OnCursorPosChanged();

protected:
  // Input on the panes wakes the periodic update (the cursor and the offset prompt follow).
  bool event(QEvent* pEvent) override;

private:
  // The data and power samples, the trace, the code profile and the main window's backtrace.
  static void _ResetStores();
  void _SetupScrollBar(CLongRangeScrollBar* pBar);
  void _SetupSlider();
  void _FillControls(PLOT_CONTROLS* pControls, QCheckBox* pDrawPoints,
                     CLongRangeScrollBar* pVertical, CLongRangeScrollBar* pCursor);
  void _FillDropDowns();
  void _Connect();
  void _CreateInputHandlers();
  // The pane's sample part of the tick over its ring.
  bool _UpdateSamplePane(int Pane, FIFO_BUFFER* pFifo, I64 FetchMs, TIMELINE_PANE_UPDATE* p);
  void _RebuildGraphs(int Pane, const QStringList& Names);
  void _RebuildLegend(int Pane);
  QMenu* _CreateLegendMenu(int Pane);
  // The pane (PLOTPANE_*) whose painter has the focus; -1 none.
  int _GetFocusedPainterPane() const;
  // The pane of the legend shown at the global point (data or power); -1 none.
  int _GetLegendPaneAt(QPoint GlobalPos) const;
  // A pane's context menu (the caller deletes it), its shared actions set for the pane first.
  QMenu* _CreatePaneMenu(int Pane);
  void _PrepareActions(int Pane);
  // A form action for the pane whose menu or focus it came from.
  void _OnPaneAction(int Pane, QAction* pAction);
  // The pane's data range as the range every pane's handler zooms to.
  void _FitWidthFrom(int Pane);
  // Centres the last time reference at or before the code pane's mouse time.
  void _GoToTimeRef();
  // Shows the set-offset prompt for the focused graph pane.
  void _StartSetOffset();
  // The time Go To Time asks for, in picoseconds; invalid when cancelled.
  QVariant _AskGoToTime();
  void _OnLegendMenuAction(int Pane, QAction* pAction);
  void _OnLegendColorButton(int Pane, QObject* pSender);
  // The device is connected and not halted.
  static bool _IsTargetRunning();
  // The pane (PLOTPANE_*) whose view state stands for the shared axis.
  int _GetMainPane() const;
  // The refresh request: a Leave event sent synchronously to the window.
  void _SendRefreshEvent();
  // Emits StatusTextChanged when the pane's status is due.
  void _UpdateStatus(TIMELINE_PANE_UPDATE* p);
  // After a tick with new data: while running, the auto scroll; while halted, the cursor half
  // a cycle before the end, and the view scrolled when the end asks for it.
  void _FollowData();
  // scrollBarX put so that the main pane's data end lies at 97 % of the view.
  void _ScrollToDataEnd();
  // The three pane titles styled by which painter has the focus.
  void _StylePaneTitles();
  // All three cursors at the time, the main pane's made visible.
  void _MoveAllCursorsTo(I64 Time);
  // The context query of the core plug-in, when it has one, says whether the target context
  // changed; then the timeline's context states are re-evaluated.
  void _QueryContext();
  // A trace read that opened a new run (the store restarted its numbering) restarts the code
  // pane.
  void _OnTraceRead(const VIEW_TRACE_READ& Read);
  // A deferred frequency choice of a sampling drop-down is applied (one per choice).
  void _ApplySamplingFreq(QComboBox* pCombo);

  GRAPH_WINDOW_FORM m_Form = {};
  PLOT_INFO m_aInfo[PLOTPANE_NUM] = {};              // data, power, code
  PLOT_CONTROLS m_aControls[2] = {};                 // data, power
  PLOT_CODE_CONTROLS m_CodeControls = {};            // code
  CPlotInputHandler* m_apHandler[PLOTPANE_NUM] = {}; // owned; deleted data, power, code
  CLongRangeScrollBar* m_pCursorScrollBar = nullptr; // the code pane's, without parent
  CPowerSamplingWindow* m_pPowerWindow = nullptr;    // bound, never destroyed here
  CDataSamplingWindow* m_pDataWindow = nullptr;      // bound, never destroyed here
  CTickSource* m_pPeriodicTimer = nullptr;           // 5 ms, repeating, follows the tick
  bool m_PeriodicIdle = false;                       // stopped itself: a wake starts it again
  QPoint m_ContextMenuPos;                           // global position of the last menu request
  TIMELINE_PANE_UPDATE m_CodeUpdate;                 // the code pane's update state
  TIMELINE_PANE_UPDATE m_DataUpdate;                 // the data pane's
  TIMELINE_PANE_UPDATE m_PowerUpdate;                // the power pane's
  bool m_DataSetupChanged = false;                   // the data sampling setup changed
  I64 m_LastCursorTime = 0;                          // the main pane's cursor at the last tick
  I64 m_LastStepTime = 0;                            // ms of the last step event
  bool m_TraceRestarted = false;                     // the trace store restarted
  bool m_HoldForSnapshot = false;                    // no trace taken while a snapshot loads
  bool m_CursorFollowsData = false;                  // the tick moved the cursor to the end
  bool m_ScrollToEndPending = false;                 // the next tick with data scrolls to the end
  std::vector<U64> m_FetchBuffer;                    // one batch and the leading PC
  U64 m_ContextWord = 0;                             // handed to the core's context query
  I64 m_ResumeClock = 0;                             // ms at the last resume
  U64 m_RunClockTotal = 0;                           // ms the target ran since the last reset
  bool m_Running = false;                            // resumed and not yet halted
};
