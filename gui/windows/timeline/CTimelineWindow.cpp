// The timeline window: instance, construction step, pane wiring and the placeholder slots.
#include "gui/windows/timeline/CTimelineWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include "core/styleids.h"
#include "core/sysvar.h"
#include "elf/elfp.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelineInputHandler.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/combochoice.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "script/action.h"

namespace {

// The largest signed 64-bit value, so the scroll bars can cover the whole positive range of an I64
// time.
const U64 SCROLL_MAX64 = 9223372036854775807ull;
// The slider runs from minus to plus this value, which leaves out the lowest int and puts 0
// exactly in the middle.
const int SLIDER_LIMIT = 2147483647;
const int SLIDER_STEP = 85899345; // 1/50 of the slider's range
const int PERIODIC_UPDATE_MS = 5;

// Set by the constructor and cleared by the destructor, so it does not outlive the window it
// names.
CTimelineWindow* _pInstance = nullptr;

// The split-address provider handed to the timeline module (read through its address).
TIMELINE_SPLIT_PROVIDER* const _pfSplitProvider = TIMELINE_GetContextSwitchAddrs;

// Indexed by pane number. The order must match the PLOTPANE constants, as _CreateInputHandlers
// pairs entry n with painter n, m_aInfo[n] and m_apHandler[n].
PLOT_DATA_RANGE_FUNC* const _apfRange[PLOTPANE_NUM] = {
    TIMELINE_GetDataPaneRange, TIMELINE_GetPowerPaneRange, TIMELINE_GetCodePaneRange};

// The fixed drop-down contents; the power and clear-event drop-downs take their system
// variable's choice names.
struct COMBO_CONTENTS {
  // Object name of the combo box in the form; _FillDropDowns finds the widget by it, so the two
  // must match exactly.
  const char* sName;
  QStringList Items;
};
const COMBO_CONTENTS _aCombos[] = {
    {"comboBoxTimeScale",
     {"1 ns / Div",   "2 ns / Div",   "5 ns / Div",   "10 ns / Div",  "20 ns / Div",
      "50 ns / Div",  "100 ns / Div", "200 ns / Div", "500 ns / Div", "1 us / Div",
      "2 us / Div",   "5 us / Div",   "10 us / Div",  "20 us / Div",  "50 us / Div",
      "100 us / Div", "200 us / Div", "500 us / Div", "1 ms / Div",   "2 ms / Div",
      "5 ms / Div",   "10 ms / Div",  "20 ms / Div",  "50 ms / Div",  "100 ms / Div",
      "200 ms / Div", "500 ms / Div", "1 s / Div",    "2 s / Div",    "5 s / Div",
      "10 s / Div",   "100 s / Div",  "200 s / Div",  "500 s / Div",  "Fit Width",
      "Continuous"}},
    {"comboBoxPinCursor",
     {"Cursor Movable", "Cursor Left", "Cursor at 10 %", "Cursor at 20 %", "Cursor at 30 %",
      "Cursor at 40 %", "Cursor at center", "Cursor at 60 %", "Cursor at 70 %", "Cursor at 80 %",
      "Cursor at 90 %"}},
    {"comboBoxTimeStamps", {"Time", "Cycles"}},
    {"comboBoxAvgFilterTime",
     {"Off", "1 ms", "2 ms", "5 ms", "10 ms", "20 ms", "50 ms", "100 ms", "200 ms", "500 ms",
      "1 s"}},
    {"comboBoxAvgFilterLen", {"Off", "10 Samples", "100 Samples", "1000 Samples"}},
    {"comboBoxDataSamplingFreq",
     {"Off", "100 Hz", "200 Hz", "500 Hz", "1 kHz", "2 kHz", "5 kHz", "10 kHz", "max"}},
};

// Drop-downs filled from a system variable's choices, with the variable they select.
struct COMBO_SYSVAR {
  const char* sName;
  I32 VarId;
};
const COMBO_SYSVAR _aSysVarCombos[] = {
    {"comboBoxPowerSamplingFreq", VAR_POWER_SAMPLING_SPEED},
    {"comboBoxClearEvent", PREF_TIMELINE_CLEAR_EVENT},
};

// The window-local commands whose shortcuts work while the window has the focus.
const char* const _asLocalCommands[] = {"actionBPSet", "actionBPClear"};

// Selects the item with exactly the variable's current value text, when not current already.
void _SelectValueText(QComboBox* pCombo, I32 VarId) {
  // A text that is not among the items yields -1, and the box then keeps its selection.
  const int i =
      pCombo->findText(SYSVAR_GetValueTextById(VarId), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0 && i != pCombo->currentIndex()) pCombo->setCurrentIndex(i);
}

} // namespace

CTimelineWindow* CTimelineWindow::GetInstance(QWidget* pParent) {
  // The parent matters only for the call that creates the window; later calls return the existing
  // one and ignore it.
  if (_pInstance == nullptr) _pInstance = new CTimelineWindow(pParent);
  return _pInstance;
}

CTimelineWindow* CTimelineWindow::GetIfCreated() {
  return _pInstance;
}

CTimelineWindow::CTimelineWindow(QWidget* pParent) : CWindow(pParent, QString()) {
  // Must happen before Bind(), during which GetIfCreated() has to find this window. GetInstance()
  // then assigns the same pointer again.
  if (_pInstance == nullptr) _pInstance = this; // one per program, however it was made
  m_ContextMenuPos = QPoint(0, 0);
  Bind(this);
}

CTimelineWindow::~CTimelineWindow() {
  if (_pInstance == this) _pInstance = nullptr;
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    // A handler is deregistered only while it is still the one made here, so another one
    // registered since then stays.
    if (PLOTPANE_GetHandler(n) == m_apHandler[n]) PLOTPANE_SetHandler(n, nullptr);
  }
  PLOTPANE_SetShowTimeFunc(nullptr);
  // The handlers were given pointers to m_aInfo and the control records, so they are deleted here,
  // while those members still exist.
  for (CPlotInputHandler*& p : m_apHandler) { // data, power, code
    delete p;
    p = nullptr;
  }
  // Created without a parent, so no parent deletes it. It goes after the handlers, since the code
  // pane's handler got its pointer through m_CodeControls.
  delete m_pCursorScrollBar;
}

// The fixed lists are searched first, then the lists taken from system variables. An unknown name
// gives an empty list.
QStringList CTimelineWindow::GetComboItems(const QString& ComboName) {
  for (const COMBO_CONTENTS& c : _aCombos) {
    if (ComboName == QLatin1String(c.sName)) return c.Items;
  }
  for (const COMBO_SYSVAR& c : _aSysVarCombos) {
    if (ComboName == QLatin1String(c.sName)) return SYSVAR_GetChoiceNames(SYSVAR_GetEntry(c.VarId));
  }
  return {};
}

void CTimelineWindow::FillComboFromList(QComboBox* pCombo, const QStringList& Items) {
  pCombo->setMinimumWidth(0);
  pCombo->clear();
  for (const QString& s : Items) {
    // Empty choices are left out, so an item's index can differ from its place in the list: with
    // an empty second entry, the third entry becomes item 1.
    if (!s.isEmpty()) pCombo->addItem(s);
  }
}

QAction* CTimelineWindow::NewPlaceholderAction() {
  // Fills control-record fields with an action separate from the form's own. The window is its
  // parent and deletes it; being checkable lets it carry an on or off state.
  QAction* p = new QAction(this);
  p->setCheckable(true);
  return p;
}

QWidget* CTimelineWindow::GetFocusPane() const {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // The code pane comes first, then data, then power. With none of them visible the code pane is
  // returned, so the caller gets a pane in any case.
  if (f.timelinePainter->isVisible()) return f.timelinePainter;
  if (f.graphPainterData->isVisible()) return f.graphPainterData;
  if (f.graphPainterPower->isVisible()) return f.graphPainterPower;
  return f.timelinePainter;
}

PLOT_CONTROLS* CTimelineWindow::GetControls(int Pane) {
  // The code pane must get its own derived record, because CTimelineInputHandler casts the pointer
  // back to PLOT_CODE_CONTROLS.
  return Pane == PLOTPANE_CODE ? &m_CodeControls : &m_aControls[Pane];
}

void CTimelineWindow::ShowTimeInAllPanes(I64 Time) {
  for (CPlotInputHandler* p : m_apHandler) {
    if (!p) continue;
    CPlotInputHandler::ClearBusy(); // a call from inside a handler's event still scrolls
    p->EnsureVisible(Time);
    p->FullUpdate();
  }
}

void CTimelineWindow::Repaint() {
  // update() only queues a repaint, so several calls in a row can end in a single paint event per
  // pane.
  m_Form.graphPainterData->update();
  m_Form.graphPainterPower->update();
  m_Form.timelinePainter->update();
}

//
// The construction step
//

void CTimelineWindow::_SetupScrollBar(CLongRangeScrollBar* pBar) {
  pBar->SetRange64(SCROLL_MAX64); // Maximum64, slider range 0 ... INT_MAX, scale
  pBar->SetValue64(0);
  // Mouse events the bar does not use would otherwise travel up to the window, whose events the
  // input handlers filter.
  pBar->setAttribute(Qt::WA_NoMousePropagation);
}

void CTimelineWindow::_SetupSlider() {
  // Runs once for each of the three control records, so it must stay repeatable. Setting the value
  // back to 0 does no harm, as the handlers are created later.
  QSlider* p = m_Form.sliderTimeScale;
  p->setOrientation(Qt::Horizontal);
  p->setInvertedAppearance(true);
  p->setMinimumWidth(10);
  p->setMaximumWidth(200);
  p->setRange(-SLIDER_LIMIT, SLIDER_LIMIT);
  p->setValue(0);
  p->setSingleStep(SLIDER_STEP);
  p->setPageStep(SLIDER_STEP);
  p->hide();
  p->setRange(-SLIDER_LIMIT, SLIDER_LIMIT);
  p->setAttribute(Qt::WA_NoMousePropagation);
}

void CTimelineWindow::_FillControls(PLOT_CONTROLS* c, QCheckBox* pDrawPoints,
                                    CLongRangeScrollBar* pVertical, CLongRangeScrollBar* pCursor) {
  // Most widgets are shared by the three panes. The check box for points, the vertical bar and the
  // cursor bar come from the caller, and the cursor bar is null for data and power.
  const GRAPH_WINDOW_FORM& f = m_Form;
  c->TimeScale = f.comboBoxTimeScale;
  c->TimeStamps = f.comboBoxTimeStamps;
  c->PinCursor = f.comboBoxPinCursor;
  c->DrawPoints = pDrawPoints;
  c->TimeScaleSlider = f.sliderTimeScale;
  c->HorizontalScrollBar = f.scrollBarX;
  c->VerticalScrollBar = pVertical;
  c->CursorScrollBar = pCursor;
  c->Splitter = f.splitter;
  c->FitWidthAction = f.apAction[GA_FIT_WIDTH];
  c->FitHeightAction = NewPlaceholderAction();
  c->GoToCursorAction = f.apAction[GA_GO_TO_CURSOR];
  c->GoToTimeAction = f.apAction[GA_GO_TO_TIME];
  c->AutoFitHeightAction = NewPlaceholderAction();
  c->SetOffsetToCodeAction = f.apAction[GA_SET_OFFSET_TO_CODE];
  c->SetYAxisRangeAction = f.apAction[GA_SET_Y_AXIS_RANGE];
  _SetupSlider();
}

void CTimelineWindow::_FillDropDowns() {
  // The time scale keeps the form's choice ("100 us / Div") until the user's setting comes;
  // its first entry, 1 ns per division, shows sampled data as flat lines.
  const QString Scale = m_Form.comboBoxTimeScale->currentText();
  // Filling a box clears it and loses the form's choice. The scale was therefore saved as text,
  // not as an index, and is looked up again below; "100 us / Div" is then item 15.
  for (const COMBO_CONTENTS& c : _aCombos)
    FillComboFromList(findChild<QComboBox*>(QLatin1String(c.sName)), c.Items);
  if (const int i = m_Form.comboBoxTimeScale->findText(Scale); i >= 0)
    m_Form.comboBoxTimeScale->setCurrentIndex(i);
  for (const COMBO_SYSVAR& c : _aSysVarCombos) {
    QComboBox* p = findChild<QComboBox*>(QLatin1String(c.sName));
    FillComboFromList(p, GetComboItems(QLatin1String(c.sName)));
  }
  const GRAPH_WINDOW_FORM& f = m_Form;
  _SelectValueText(f.comboBoxPowerSamplingFreq, VAR_POWER_SAMPLING_SPEED);
  _SelectValueText(f.comboBoxDataSamplingFreq, VAR_HSS_SPEED);
  _SelectValueText(f.comboBoxClearEvent, PREF_TIMELINE_CLEAR_EVENT);
  f.comboBoxPinCursor->hide();
  f.comboBoxAvgFilterTime->hide();
  f.comboBoxAvgFilterLen->hide();
  f.comboBoxTimeScale->setFrame(false);
  f.comboBoxClearEvent->setFrame(false);
  f.comboBoxPinCursor->setFrame(false);
}

void CTimelineWindow::_Connect() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // The three buttons share one slot, which Bind also calls once at its end.
  for (QToolButton* p : {f.buttonShowData, f.buttonShowPower, f.buttonShowCode})
    connect(p, &QToolButton::toggled, this, &CTimelineWindow::OnButtonShowPaneToggled);
  connect(f.buttonZoomIn, &QToolButton::clicked, this, &CTimelineWindow::OnButtonZoomInClicked);
  connect(f.buttonZoomOut, &QToolButton::clicked, this, &CTimelineWindow::OnButtonZoomOutClicked);
  const struct {
    QComboBox* pCombo;
    void (CTimelineWindow::*pfSlot)();
  } aCombos[] = {
      {f.comboBoxDataSamplingFreq, &CTimelineWindow::OnComboBoxSamplingFreqIdxChanged},
      {f.comboBoxPowerSamplingFreq, &CTimelineWindow::OnComboBoxSamplingFreqIdxChanged},
      {f.comboBoxTimeStamps, &CTimelineWindow::OnComboBoxTimeStampsIdxChanged},
      {f.comboBoxClearEvent, &CTimelineWindow::OnComboBoxClearEventIdxChanged},
      {f.comboBoxAvgFilterTime, &CTimelineWindow::OnComboBoxAvgFilterTimeIdxChanged},
      {f.comboBoxAvgFilterLen, &CTimelineWindow::OnComboBoxAvgFilterLenIdxChanged},
  };
  // The signal carries the new index but the slots take no argument, which Qt allows; a slot that
  // needs the index has to ask the box.
  for (const auto& c : aCombos)
    connect(c.pCombo, &QComboBox::currentIndexChanged, this, c.pfSlot);
  COMBOCHOICE_Watch(f.comboBoxDataSamplingFreq); // typed choices apply once the search settled
  COMBOCHOICE_Watch(f.comboBoxPowerSamplingFreq);
  for (QCheckBox* p : {f.checkBoxDrawPointsData, f.checkBoxDrawPointsPower})
    connect(p, &QCheckBox::toggled, this, &CTimelineWindow::OnCheckBoxDrawPointsToggled);
  connect(f.checkBoxShowNamesAtCursor, &QCheckBox::toggled, this,
          &CTimelineWindow::OnCheckBoxShowNamesAtCursorToggled);
  // The function and execution jumps are not listed: the code pane's handler gets them through
  // m_CodeControls instead. A further menu command needs an entry here to reach
  // OnMenuActionTriggered.
  const GRAPH_ACTION aMenuActions[] = {GA_AUTO_FIT_HEIGHT,
                                       GA_DRAW_POINTS,
                                       GA_SHOW_NAMES_AT_CURSOR,
                                       GA_FIT_HEIGHT,
                                       GA_FIT_WIDTH,
                                       GA_GO_TO_CURSOR,
                                       GA_GO_TO_TIME,
                                       GA_HIDE_ALL,
                                       GA_OPEN_SAMPLING_WIN,
                                       GA_RESET_COLORS,
                                       GA_SET_COLOR,
                                       GA_SET_OFFSET_TO_CODE,
                                       GA_SET_Y_AXIS_RANGE,
                                       GA_SHOW_ALL,
                                       GA_SHOW_GRAPH,
                                       GA_SHOW_LEGEND,
                                       GA_SHOW_TOOLBAR,
                                       GA_AUTO_SCROLL,
                                       GA_TOGGLE_TIME_REF,
                                       GA_CLEAR_TIME_REFS,
                                       GA_GOTO_TIME_REF,
                                       GA_SHOW_DATA,
                                       GA_SHOW_POWER,
                                       GA_SHOW_CODE,
                                       GA_UNIFORM_SAMPLE_SPACING};
  for (GRAPH_ACTION a : aMenuActions)
    connect(f.apAction[a], &QAction::triggered, this, &CTimelineWindow::OnMenuActionTriggered);
  for (CLongRangeScrollBar* p : {f.scrollBarDataY, f.scrollBarPowerY, f.scrollBarCodeY})
    connect(p, &QScrollBar::actionTriggered, this,
            &CTimelineWindow::OnVerticalScrollBarActionTriggered);
  // Needs m_pDataWindow, which Bind sets before it calls _Connect.
  connect(m_pDataWindow, &CWindow::ContentChanged, this,
          &CTimelineWindow::OnDataSamplingSetupChanged);
  connect(CViewStreams::GetInstance(), &CViewStreams::TraceRead, this,
          &CTimelineWindow::_OnTraceRead);
}

void CTimelineWindow::_CreateInputHandlers() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  CPlotPainter* const apPainter[PLOTPANE_NUM] = {f.graphPainterData, f.graphPainterPower,
                                                 f.timelinePainter};
  TIMELINE_InstallPaneSources();
  // Painters come first: the code painter publishes its plot info and font metrics for the code
  // pane's input handler, so they must be in place before that handler is created.
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    apPainter[n]->SetPlotInfo(&m_aInfo[n]);
    apPainter[n]->SetPlotFont(GetAppFont(FONT_APP));
    apPainter[n]->setAcceptDrops(true);
  }
  for (int n = 0; n < PLOTPANE_NUM; n++) {
    CPlotInputHandler* p = nullptr;
    if (n == PLOTPANE_CODE) {
      auto* pCode = new CTimelineInputHandler(this); // installs itself as the event filter
      connect(pCode, &CTimelineInputHandler::InstSelected, this, &CWindow::InstSelected);
      connect(pCode, qOverload<CSrcLoc, int>(&CTimelineInputHandler::SrcLocSelected), this,
              qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected));
      p = pCode;
    } else {
      p = new CPlotInputHandler(this);
      // The plot handlers filter the events of the window, not of their painter. Qt calls the
      // filter installed last first, so the order of this loop decides which of the handlers sees
      // an event first.
      installEventFilter(p);
    }
    // Handler and painter work on the same m_aInfo[n], so the view the handler sets is the one the
    // painter draws.
    p->SetPlotInfo(&m_aInfo[n]);
    p->SetControls(GetControls(n));
    p->SetDataRangeProvider(_apfRange[n]);
    p->SetPlotWidget(apPainter[n]);
    m_apHandler[n] = p;
    PLOTPANE_SetHandler(n, p);
  }
  // The function captures nothing and finds the window through _pInstance, so a call without a
  // window does nothing.
  PLOTPANE_SetShowTimeFunc([](I64 Time) {
    if (_pInstance) _pInstance->ShowTimeInAllPanes(Time);
  });
}

void CTimelineWindow::Bind(CTimelineWindow* w) {
  // The window and its form are reached through the instance (GetIfCreated).
  w->m_pPowerWindow = CPowerSamplingWindow::GetInstance();
  w->m_pDataWindow = CDataSamplingWindow::GetInstance();
  // Zeroing comes first so that fields _FillControls does not set start as null.
  w->m_aInfo[0] = w->m_aInfo[1] = w->m_aInfo[2] = PLOT_INFO{};
  w->m_aControls[0] = w->m_aControls[1] = PLOT_CONTROLS{};
  w->m_CodeControls = PLOT_CODE_CONTROLS{};
  GRAPH_WINDOW_FORM& f = w->m_Form;
  // Creates the widgets and actions the rest of the function uses through f, so nothing that
  // touches the form may move above it.
  _SetupUi(&f, w);
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  w->setFocusProxy(f.graphPainterData);
  // With these flags a recorded trace stays when the window is hidden or the target disconnects,
  // and goes when the project closes.
  w->SetFlag(WF_CONTENTS_MODIFIABLE, false);
  w->SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  w->SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  w->SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  // The module is shut down before it is set up again, so no earlier state carries over. Init gets
  // the address of a pointer and not the function itself; _pfSplitProvider has static lifetime, so
  // that address stays valid.
  TIMELINE_Deinit();
  TIMELINE_Init(ELFP_GetProgramFile(), &_pfSplitProvider);
  // Adding an action to the window is what makes its shortcut work here; being in a menu of the
  // form alone does not tie it to this widget.
  for (GRAPH_ACTION a :
       {GA_AUTO_FIT_HEIGHT, GA_FIT_HEIGHT, GA_FIT_WIDTH, GA_GO_TO_CURSOR, GA_GO_TO_TIME,
        GA_TOGGLE_TIME_REF, GA_AUTO_SCROLL, GA_SHOW_DATA, GA_SHOW_POWER, GA_SHOW_CODE,
        GA_GOTO_FUNC_START, GA_GOTO_FUNC_END, GA_GOTO_NEXT_EXEC, GA_GOTO_PREV_EXEC,
        GA_GOTO_NEXT_FUNC, GA_GOTO_PREV_FUNC})
    w->addAction(f.apAction[a]);
  for (const char* sName : _asLocalCommands) {
    QAction* p = ACTION_GetQAction(ACTION_FindByObjectName(QLatin1String(sName)));
    if (p) w->addAction(p);
  }
  f.labelSetOffset->hide();
  // The code pane's newest calls are drawn at its right end: its legend starts at the left.
  f.widgetCodeLegend->SetDefaultPos(QPoint(0, 0));
  // Must run before _Connect: filling a box changes its index, and the signal would otherwise
  // start slots while the window is half built.
  w->_FillDropDowns();
  f.toolBar->addWidget(f.frameToolbar);
  const int PaneButtonWidth = f.buttonShowPower->sizeHint().width();
  f.buttonShowData->setMinimumWidth(PaneButtonWidth);
  f.buttonShowCode->setMinimumWidth(PaneButtonWidth);
  for (CLongRangeScrollBar* p :
       {f.scrollBarX, f.scrollBarDataY, f.scrollBarPowerY, f.scrollBarCodeY})
    w->_SetupScrollBar(p);
  w->_Connect();
  // The control records must be complete before _CreateInputHandlers passes them to the handlers.
  w->_FillControls(&w->m_aControls[0], f.checkBoxDrawPointsData, f.scrollBarDataY, nullptr);
  w->_FillControls(&w->m_aControls[1], f.checkBoxDrawPointsPower, f.scrollBarPowerY, nullptr);
  w->m_pCursorScrollBar = new CLongRangeScrollBar(Qt::Horizontal, nullptr);
  w->_SetupScrollBar(w->m_pCursorScrollBar);
  PLOT_CODE_CONTROLS& k = w->m_CodeControls;
  // The code pane shares the draw-points check box with the data pane, and is the only one with a
  // cursor scroll bar.
  w->_FillControls(&k, f.checkBoxDrawPointsData, f.scrollBarCodeY, w->m_pCursorScrollBar);
  k.GoToStartAction = f.apAction[GA_GOTO_FUNC_START];
  k.GoToEndAction = f.apAction[GA_GOTO_FUNC_END];
  k.NextOnLevelAction = f.apAction[GA_GOTO_NEXT_FUNC];
  k.PrevOnLevelAction = f.apAction[GA_GOTO_PREV_FUNC];
  k.NextExecutionAction = f.apAction[GA_GOTO_NEXT_EXEC];
  k.PrevExecutionAction = f.apAction[GA_GOTO_PREV_EXEC];
  k.InstCountLabel = f.labelFunctionInfo;
  k.InstCountTextLabel = f.labelFunctionInfoText;
  w->_CreateInputHandlers();
  // Repeats every 5 ms. It is started after the handlers exist, so OnPeriodicUpdateTimeout finds
  // the panes wired.
  w->m_pPeriodicTimer = new CTickSource(w, "timeline", false);
  w->m_pPeriodicTimer->setInterval(PERIODIC_UPDATE_MS);
  w->m_pPeriodicTimer->setSingleShot(false);
  connect(w->m_pPeriodicTimer, &CTickSource::timeout, w, &CTimelineWindow::OnPeriodicUpdateTimeout);
  w->m_pPeriodicTimer->start(); // the first rounds build the graphs
  // Button states set by the form came before the connection, so the slot is called once by hand
  // to bring the panes in line with them.
  w->OnButtonShowPaneToggled();
}

// The slot is empty but must stay, because the table in _Connect takes its address.
void CTimelineWindow::OnComboBoxAvgFilterTimeIdxChanged() {} // the span is read when needed
