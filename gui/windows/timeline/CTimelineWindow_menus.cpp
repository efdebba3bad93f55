// CTimelineWindow's menus and commands: the pane context menus and the dispatch of the form's
// actions by pane, the submenus that mirror the drop-downs, the drop-downs and check boxes of
// the tool bar and legends, the pane buttons, zooming, the inverted vertical scroll bars, Go To
// Time, time references and the set-offset mode.
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include "core/marker.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/combochoice.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/timeline.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"

namespace {

// The height of the time axis is added to this for the pane that shows it.
const int _MIN_PANE_HEIGHT = 30;   // pixels of a pane above its time axis
// Multiplied by the main pane's PixelWidth to get a span of time, so the reach on screen is the
// same at every zoom.
const int _TIME_REF_TOLERANCE = 5; // pixels within which Toggle Reference finds a reference
const I64 _PS_PER_NS = 1000;
const double _PS_PER_S = 1e12;
// The id is worked out at compile time from the action's name.
constexpr int _ACTION_WINDOW_SHOW = ACTION_ID("Window.Show");

// The global action of a main-window command by object name; null when there is none.
QAction* _SharedAction(const char* sName) {
  // A negative id means no such action. _CreatePaneMenu then leaves the entry out.
  const int Id = ACTION_FindByObjectName(QLatin1String(sName));
  return Id >= 0 ? ACTION_GetQAction(Id) : nullptr;
}

// A checkable submenu mirroring a drop-down: its items in order, the current one checked.
QMenu* _AddMirrorMenu(QMenu* pMenu, const QString& Title, const QComboBox* pCombo) {
  QMenu* pSub = pMenu->addMenu(Title);
  // One action per item and no separators: _SelectFromMirror uses an action's position in the
  // submenu as the drop-down index.
  for (int i = 0; i < pCombo->count(); ++i) {
    QAction* p = pSub->addAction(pCombo->itemText(i));
    p->setCheckable(true);
    p->setChecked(i == pCombo->currentIndex());
  }
  return pSub;
}

// The index of the triggered action in its menu's actions, as a drop-down index.
void _SelectFromMirror(QObject* pSender, QAction* pAction, QComboBox* pCombo) {
  // The sender must be the submenu itself, so this has to be called straight from a slot connected
  // to the submenu's triggered signal.
  const QMenu* pMenu = qobject_cast<QMenu*>(pSender);
  if (pMenu == nullptr || pAction == nullptr) return;
  const int i = (int)pMenu->actions().indexOf(pAction);
  // The choice is only passed on to the drop-down. Its index change signal does the rest, so menu
  // and tool bar take the same path, and picking the current item changes nothing.
  if (i >= 0 && i < pCombo->count()) pCombo->setCurrentIndex(i);
}

} // namespace

//
// The drop-downs, check boxes and buttons
//

void CTimelineWindow::OnComboBoxSamplingFreqIdxChanged() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // Both frequency drop-downs share this slot; a call from any other sender is ignored.
  const bool Data = sender() == f.comboBoxDataSamplingFreq;
  if (!Data && sender() != f.comboBoxPowerSamplingFreq) return;
  QComboBox* pCombo = Data ? f.comboBoxDataSamplingFreq : f.comboBoxPowerSamplingFreq;
  // A true result means the choice is not applied now. The lambda captures the drop-down because
  // sender() no longer tells it in a later call.
  if (COMBOCHOICE_Defer(pCombo, [this, pCombo] { _ApplySamplingFreq(pCombo); })) return;
  _ApplySamplingFreq(pCombo);
}

void CTimelineWindow::_ApplySamplingFreq(QComboBox* pCombo) {
  const bool Data = pCombo == m_Form.comboBoxDataSamplingFreq;
  const SYSVAR_ID VarId = Data ? VAR_HSS_SPEED : VAR_POWER_SAMPLING_SPEED;
  const SYSVAR* pVar = SYSVAR_GetEntry(VarId);
  if (pVar == nullptr) return;
  // The item's text is converted by the system variable's own entry, so the items must be texts
  // that SYSVAR_TextToValue can read for that variable.
  const QByteArray Text = pCombo->currentText().toUtf8();
  const I64 Value = SYSVAR_TextToValue(pVar, Text.constData(), nullptr);
  // A choice equal to the current value ends here, so setting the drop-down to match the variable
  // neither saves nor issues an edit.
  if (Value == SYSVAR_GetInt(VarId)) return;
  // The save hook is optional and separate for each sampling window. It runs before the edit of
  // the variable itself.
  auto* pfSave = Data ? CDataSamplingWindow::s_pfSaveSysVar : CPowerSamplingWindow::s_pfSaveSysVar;
  if (pfSave != nullptr) pfSave(VarId, Value);
  ACTION_ExecEditSysVar(VarId, Value, true);
}

void CTimelineWindow::OnComboBoxTimeStampsIdxChanged() {
  // The index is stored as the mode itself, so the order of the items is the numbering of the
  // modes.
  m_aInfo[PLOTPANE_CODE].TimeStampMode = m_Form.comboBoxTimeStamps->currentIndex();
  m_Form.timelinePainter->update();
}

// The choice is the user's preference: kept in the saved value too, as Edit.Preference keeps it.
void CTimelineWindow::OnComboBoxClearEventIdxChanged() {
  ACTION_ExecEditPreference(PREF_TIMELINE_CLEAR_EVENT, m_Form.comboBoxClearEvent->currentIndex(),
                            true, true);
}

void CTimelineWindow::OnCheckBoxDrawPointsToggled() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // Any sender other than the power box counts as the data box.
  const int Pane = sender() == f.checkBoxDrawPointsPower ? PLOTPANE_POWER : PLOTPANE_DATA;
  QCheckBox* pBox = Pane == PLOTPANE_POWER ? f.checkBoxDrawPointsPower : f.checkBoxDrawPointsData;
  CGraphPainter* pPainter = Pane == PLOTPANE_POWER ? f.graphPainterPower : f.graphPainterData;
  m_aInfo[Pane].DrawSamplePoints = pBox->isChecked();
  // The painter is given the changed plot info before it is asked to repaint.
  pPainter->SetPlotInfo(&m_aInfo[Pane]);
  pPainter->update();
}

void CTimelineWindow::OnCheckBoxShowNamesAtCursorToggled() {
  m_Form.graphPainterData->SetShowNamesAtCursor(m_Form.checkBoxShowNamesAtCursor->isChecked());
  m_Form.graphPainterData->update();
}

// The time axis only on the lowest shown pane, the cursor and reference labels only on the
// highest.
void CTimelineWindow::OnButtonShowPaneToggled() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  const bool Data = f.buttonShowData->isChecked();
  const bool Power = f.buttonShowPower->isChecked();
  const bool Code = f.buttonShowCode->isChecked();
  f.widgetData->setVisible(Data);
  f.widgetPower->setVisible(Power);
  f.widgetCode->setVisible(Code);
  // The panes are stacked data, power, code from top to bottom. With data and power shown and code
  // hidden, data drops its time axis and keeps the top marks, while power keeps the axis and drops
  // the marks.
  m_aInfo[PLOTPANE_DATA].HideTimeAxis = Power || Code;
  m_aInfo[PLOTPANE_DATA].HideTopMarks = false;
  m_aInfo[PLOTPANE_POWER].HideTimeAxis = Code;
  m_aInfo[PLOTPANE_POWER].HideTopMarks = Data;
  // Code is the lowest pane, so nothing below it can take over the axis.
  m_aInfo[PLOTPANE_CODE].HideTimeAxis = false;
  m_aInfo[PLOTPANE_CODE].HideTopMarks = Data || Power;
  CPlotPainter* const apPainter[PLOTPANE_NUM] = {f.graphPainterData, f.graphPainterPower,
                                                 f.timelinePainter};
  QWidget* const apPane[PLOTPANE_NUM] = {f.widgetData, f.widgetPower, f.widgetCode};
  CDockableWidget* const apLegend[PLOTPANE_NUM] = {f.widgetDataLegend, f.widgetPowerLegend,
                                                   f.widgetCodeLegend};
  for (int n = 0; n < PLOTPANE_NUM; ++n) {
    // The new flags go to the painter first, and its axis rectangle is read after that.
    apPainter[n]->SetPlotInfo(&m_aInfo[n]);
    const int Axis = m_aInfo[n].HideTimeAxis ? 0 : apPainter[n]->GetTimeAxisRect().height();
    // A pane with a 20 pixel axis needs at least 50 pixels, one without an axis 30.
    apPane[n]->setMinimumHeight(_MIN_PANE_HEIGHT + Axis);
    // The time axis's labels stay readable (its top row rounds down: one row more).
    apLegend[n]->SetBottomReserve(Axis > 0 ? Axis + 1 : 0);
    apPainter[n]->update();
  }
}

// Zooming in and out walks the time-per-division items, never onto "Fit Width" or
// "Continuous"; the continuous zoom moves its slider one step.
void CTimelineWindow::OnButtonZoomInClicked() {
  QComboBox* pScale = m_Form.comboBoxTimeScale;
  // The continuous mode is recognised by the item's text, so that item must keep the word.
  if (pScale->currentText().contains(QLatin1String("Continuous"))) {
    m_Form.sliderTimeScale->triggerAction(QAbstractSlider::SliderSingleStepSub);
    return;
  }
  // A smaller index is a finer scale. At index 0, or without a selection, nothing happens.
  if (pScale->currentIndex() > 0) pScale->setCurrentIndex(pScale->currentIndex() - 1);
}

void CTimelineWindow::OnButtonZoomOutClicked() {
  QComboBox* pScale = m_Form.comboBoxTimeScale;
  if (pScale->currentText().contains(QLatin1String("Continuous"))) {
    m_Form.sliderTimeScale->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    return;
  }
  // The last two items are no time-per-division steps. With 20 items the walk ends at index 17,
  // and from 18 or 19 this button does not move the index.
  const int Last = pScale->count() - 3; // the last time-per-division item
  if (pScale->currentIndex() < Last) pScale->setCurrentIndex(pScale->currentIndex() + 1);
}

// The vertical bars run against the standard direction: larger values lie above.
void CTimelineWindow::OnVerticalScrollBarActionTriggered(int Action) {
  auto* pBar = qobject_cast<QScrollBar*>(sender());
  if (pBar == nullptr) return;
  // Qt emits actionTriggered after moving the slider position but before changing value(), so v is
  // still the old value. setValue replaces the position too, and the mirrored step therefore
  // stands: from 100 with a step of 10, an "add" ends at 90. setValue also keeps the result within
  // the bar's range.
  const int v = pBar->value();
  switch (Action) {
  case QAbstractSlider::SliderSingleStepAdd:
    pBar->setValue(v - pBar->singleStep());
    break;
  case QAbstractSlider::SliderSingleStepSub:
    pBar->setValue(v + pBar->singleStep());
    break;
  case QAbstractSlider::SliderPageStepAdd:
    pBar->setValue(v - pBar->pageStep());
    break;
  case QAbstractSlider::SliderPageStepSub:
    pBar->setValue(v + pBar->pageStep());
    break;
  // The two ends are swapped as well, so a jump to the minimum goes to the maximum.
  case QAbstractSlider::SliderToMinimum:
    pBar->setValue(pBar->maximum());
    break;
  case QAbstractSlider::SliderToMaximum:
    pBar->setValue(pBar->minimum());
    break;
  // A drag of the slider arrives as SliderMove and keeps the position Qt gave it.
  default:
    break;
  }
}

//
// The mirror submenus
//

void CTimelineWindow::OnClearEventMenuActionTriggered(QAction* pAction) {
  _SelectFromMirror(sender(), pAction, m_Form.comboBoxClearEvent);
}

void CTimelineWindow::OnTimeScaleMenuActionTriggered(QAction* pAction) {
  _SelectFromMirror(sender(), pAction, m_Form.comboBoxTimeScale);
}

void CTimelineWindow::OnTimeStampMenuActionTriggered(QAction* pAction) {
  _SelectFromMirror(sender(), pAction, m_Form.comboBoxTimeStamps);
}

void CTimelineWindow::OnAvgFilterTimeMenuActionTriggered(QAction* pAction) {
  _SelectFromMirror(sender(), pAction, m_Form.comboBoxAvgFilterTime);
}

void CTimelineWindow::OnAvgFilterLenMenuActionTriggered(QAction* pAction) {
  _SelectFromMirror(sender(), pAction, m_Form.comboBoxAvgFilterLen);
}

void CTimelineWindow::OnCursorMenuActionTriggered(QAction* pAction) {
  _SelectFromMirror(sender(), pAction, m_Form.comboBoxPinCursor);
}

void CTimelineWindow::OnSamplingFreqMenuActionTriggered(QAction* pAction) {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // Both sampling panes use this slot, and the focused painter tells whose frequency is meant.
  // Without focus on either the choice is dropped.
  if (f.graphPainterData->hasFocus())
    _SelectFromMirror(sender(), pAction, f.comboBoxDataSamplingFreq);
  else if (f.graphPainterPower->hasFocus())
    _SelectFromMirror(sender(), pAction, f.comboBoxPowerSamplingFreq);
}

//
// The context menus
//

int CTimelineWindow::_GetFocusedPainterPane() const {
  // Gives -1 when the focus is on none of the three painters; OnContextMenuRequested then shows no
  // pane menu.
  const GRAPH_WINDOW_FORM& f = m_Form;
  if (f.graphPainterData->hasFocus()) return PLOTPANE_DATA;
  if (f.graphPainterPower->hasFocus()) return PLOTPANE_POWER;
  if (f.timelinePainter->hasFocus()) return PLOTPANE_CODE;
  return -1;
}

// The legend (PLOTPANE_DATA or PLOTPANE_POWER) shown over the global point; -1 none.
int CTimelineWindow::_GetLegendPaneAt(QPoint GlobalPos) const {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // The array is indexed by pane number, so the data pane must be 0 and the power pane 1.
  const CDockableWidget* const apLegend[] = {f.widgetDataLegend, f.widgetPowerLegend};
  for (int n : {PLOTPANE_DATA, PLOTPANE_POWER}) {
    const CDockableWidget* p = apLegend[n];
    // isVisible is false also when a parent is hidden, so the legend of a hidden pane is not hit.
    // The point is converted to the legend's own coordinates before the test.
    if (p->isVisible() && p->rect().contains(p->mapFromGlobal(GlobalPos))) return n;
  }
  return -1;
}

void CTimelineWindow::OnContextMenuRequested(QPoint Pos) {
  // The point is stored before a menu is built, since the handlers need it after the mouse has
  // moved on: it decides whether a legend is meant and which of its rows.
  SetContextMenuPos(QCursor::pos());
  QMenu* pMenu = nullptr;
  // The legend is tested first because a painter can hold the focus while the mouse is over a
  // legend.
  const int Legend = _GetLegendPaneAt(m_ContextMenuPos);
  if (Legend >= 0)
    pMenu = _CreateLegendMenu(Legend);
  else if (const int Pane = _GetFocusedPainterPane(); Pane >= 0)
    pMenu = _CreatePaneMenu(Pane);
  if (pMenu == nullptr) return;
  PreparePopupMenu();
  // exec returns only when the menu has closed, so the flag covers the whole time the menu is on
  // screen.
  SetContextMenuOpen(true);
  pMenu->exec(mapToGlobal(Pos));
  SetContextMenuOpen(false);
  // Each request builds a new menu. Deleting it also deletes its submenus, which are its children.
  delete pMenu;
}

// The shared actions brought up to date for the pane before its menu shows.
void CTimelineWindow::_PrepareActions(int Pane) {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // setChecked on an action does not emit triggered, so bringing a tick up to date does not run
  // the command as a trigger would.
  auto Set = [&](GRAPH_ACTION a, bool On) { f.apAction[a]->setChecked(On); };
  // The code pane has neither sample points nor sample spacing, so those two actions keep their
  // state there.
  if (Pane != PLOTPANE_CODE) {
    Set(GA_DRAW_POINTS, m_aInfo[Pane].DrawSamplePoints);
    Set(GA_UNIFORM_SAMPLE_SPACING, Pane == PLOTPANE_DATA
                                       ? m_pDataWindow->GetSetupModel()->GetUniformSampleSpacing()
                                       : POWER_GetStore()->UniformSpacing);
  }
  Set(GA_SHOW_NAMES_AT_CURSOR, f.graphPainterData->ShowNamesAtCursor());
  // The flag has the opposite sense: auto fit is ticked when the pixel height is not fixed.
  Set(GA_AUTO_FIT_HEIGHT, !m_aInfo[Pane].FixedPixelHeight);
  const CDockableWidget* const apLegend[PLOTPANE_NUM] = {f.widgetDataLegend, f.widgetPowerLegend,
                                                         f.widgetCodeLegend};
  // isHidden reports only whether the legend itself was hidden, whatever the state of its pane.
  Set(GA_SHOW_LEGEND, !apLegend[Pane]->isHidden());
  Set(GA_SHOW_TOOLBAR, !f.toolBar->isHidden());
  Set(GA_AUTO_SCROLL, SYSVAR_GetInt(PREF_TIMELINE_AUTO_SCROLL) != 0);
  Set(GA_SHOW_DATA, f.buttonShowData->isChecked());
  Set(GA_SHOW_POWER, f.buttonShowPower->isChecked());
  Set(GA_SHOW_CODE, f.buttonShowCode->isChecked());
  // One action serves all three panes, so its texts are rewritten for the pane at hand, and
  // _OnPaneAction opens the matching window.
  QAction* pOpen = f.apAction[GA_OPEN_SAMPLING_WIN];
  const bool Code = Pane == PLOTPANE_CODE;
  pOpen->setText(Code ? "Open Instruction Trace &Window" : "Open Sampling &Window");
  const QString Tip = Code ? "Open Instruction Trace Window" : "Open Sampling Window";
  pOpen->setToolTip(Tip);
  pOpen->setStatusTip(Tip);
  // Without time references, clearing them and going to one are left out of view.
  const bool HasRefs = MARKER_GetList()->NumItems > 0;
  f.apAction[GA_CLEAR_TIME_REFS]->setVisible(HasRefs);
  f.apAction[GA_GOTO_TIME_REF]->setVisible(HasRefs);
}

QMenu* CTimelineWindow::_CreatePaneMenu(int Pane) {
  // This must come first, as the menu shows the shared actions with the state and text they have
  // at that moment. The caller deletes the returned menu.
  _PrepareActions(Pane);
  const GRAPH_WINDOW_FORM& f = m_Form;
  const bool Code = Pane == PLOTPANE_CODE;
  auto* pMenu = new CPopupMenu(this);
  // addAction with an existing action does not take ownership, so the form's actions survive the
  // deletion of the menu.
  auto Add = [&](std::initializer_list<GRAPH_ACTION> Actions) {
    for (GRAPH_ACTION a : Actions)
      pMenu->addAction(f.apAction[a]);
  };
  auto AddShared = [&](const char* sName) {
    if (QAction* p = _SharedAction(sName)) pMenu->addAction(p);
  };
  if (Code) {
    AddShared("actionBPSet");
    AddShared("actionBPClear");
    pMenu->addSeparator();
  }
  Add({GA_FIT_WIDTH, GA_FIT_HEIGHT});
  pMenu->addSeparator();
  Add({GA_GO_TO_CURSOR, GA_GOTO_TIME_REF, GA_GO_TO_TIME});
  if (Code)
    Add({GA_GOTO_FUNC_START, GA_GOTO_FUNC_END, GA_GOTO_PREV_EXEC, GA_GOTO_NEXT_EXEC,
         GA_GOTO_PREV_FUNC, GA_GOTO_NEXT_FUNC});
  pMenu->addSeparator();
  // Each submenu is connected on its own, because the slots use sender() to find the submenu and
  // thereby the index.
  connect(_AddMirrorMenu(pMenu, "&Cursor", f.comboBoxPinCursor), &QMenu::triggered, this,
          &CTimelineWindow::OnCursorMenuActionTriggered);
  if (!Code) {
    // The submenu mirrors the drop-down of this pane, while its slot picks the drop-down by focus;
    // both agree because the pane itself was chosen by focus.
    QComboBox* pFreq =
        Pane == PLOTPANE_DATA ? f.comboBoxDataSamplingFreq : f.comboBoxPowerSamplingFreq;
    connect(_AddMirrorMenu(pMenu, "Sampling Fre&quency", pFreq), &QMenu::triggered, this,
            &CTimelineWindow::OnSamplingFreqMenuActionTriggered);
  }
  connect(_AddMirrorMenu(pMenu, "Ti&me Scale", f.comboBoxTimeScale), &QMenu::triggered, this,
          &CTimelineWindow::OnTimeScaleMenuActionTriggered);
  connect(_AddMirrorMenu(pMenu, "Clea&r Event", f.comboBoxClearEvent), &QMenu::triggered, this,
          &CTimelineWindow::OnClearEventMenuActionTriggered);
  if (Pane == PLOTPANE_POWER) {
    connect(_AddMirrorMenu(pMenu, "Show &Average", f.comboBoxAvgFilterLen), &QMenu::triggered, this,
            &CTimelineWindow::OnAvgFilterLenMenuActionTriggered);
    connect(_AddMirrorMenu(pMenu, "Show Time A&verage", f.comboBoxAvgFilterTime), &QMenu::triggered,
            this, &CTimelineWindow::OnAvgFilterTimeMenuActionTriggered);
  }
  if (Code)
    connect(_AddMirrorMenu(pMenu, "Timestam&ps", f.comboBoxTimeStamps), &QMenu::triggered, this,
            &CTimelineWindow::OnTimeStampMenuActionTriggered);
  pMenu->addSeparator();
  Add({GA_TOGGLE_TIME_REF, GA_CLEAR_TIME_REFS});
  // The offset shifts data or power samples against the code pane, so the code pane has no such
  // command.
  if (!Code) Add({GA_SET_OFFSET_TO_CODE, GA_SET_Y_AXIS_RANGE});
  Add({GA_OPEN_SAMPLING_WIN});
  AddShared("actionTimelineReset");
  pMenu->addSeparator();
  Add({GA_AUTO_FIT_HEIGHT});
  if (Pane == PLOTPANE_DATA) Add({GA_DRAW_POINTS, GA_SHOW_NAMES_AT_CURSOR});
  if (Pane == PLOTPANE_POWER) Add({GA_DRAW_POINTS});
  if (!Code) Add({GA_UNIFORM_SAMPLE_SPACING});
  Add({GA_AUTO_SCROLL});
  pMenu->addSeparator();
  Add({GA_SHOW_DATA, GA_SHOW_POWER, GA_SHOW_CODE, GA_SHOW_LEGEND, GA_SHOW_TOOLBAR});
  return pMenu;
}

//
// The dispatch of the form's actions
//

void CTimelineWindow::OnMenuActionTriggered() {
  QAction* a = qobject_cast<QAction*>(sender());
  if (a == nullptr) return;
  const GRAPH_WINDOW_FORM& f = m_Form;
  // The main pane supplies the cursor and the time per pixel for toggling a reference.
  const PLOT_INFO& Main = m_aInfo[_GetMainPane()];
  // Commands that concern the whole window are handled first, whatever has the focus. The others
  // go to the legend under the stored menu point and, if there is none, to the pane with the
  // focused painter.
  if (a == f.apAction[GA_SHOW_TOOLBAR]) {
    f.toolBar->setVisible(a->isChecked());
  } else if (a == f.apAction[GA_AUTO_SCROLL]) {
    ACTION_ExecEditPreference(PREF_TIMELINE_AUTO_SCROLL, a->isChecked() ? 1 : 0, false, true);
  } else if (a == f.apAction[GA_SHOW_DATA]) {
    // Only the button is toggled. The panes follow from the button's state, and the menu's tick is
    // read back from it when the next menu is prepared.
    f.buttonShowData->toggle();
  } else if (a == f.apAction[GA_SHOW_POWER]) {
    f.buttonShowPower->toggle();
  } else if (a == f.apAction[GA_SHOW_CODE]) {
    f.buttonShowCode->toggle();
  } else if (a == f.apAction[GA_TOGGLE_TIME_REF]) {
    // At a PixelWidth of 2000 the tolerance is 5 * 2000 = 10000 time units on either zoomed pane
    // position.
    TIMELINE_ToggleTimeRef(Main.Cursor, (I64)(_TIME_REF_TOLERANCE * Main.PixelWidth));
    emit TimeReferencesChanged();
  } else if (a == f.apAction[GA_CLEAR_TIME_REFS]) {
    // The list is emptied by its count alone, and the signal tells listeners that the references
    // have changed.
    MARKER_GetList()->NumItems = 0;
    emit TimeReferencesChanged();
  } else if (a == f.apAction[GA_GOTO_TIME_REF]) {
    _GoToTimeRef();
  } else if (a == f.apAction[GA_SET_OFFSET_TO_CODE]) {
    _StartSetOffset();
  } else if (a == f.apAction[GA_GO_TO_TIME]) {
    // The answer is left in the action's data, where an invalid value stands for a cancelled
    // dialog.
    a->setData(_AskGoToTime());
  } else if (const int Legend = _GetLegendPaneAt(m_ContextMenuPos); Legend == PLOTPANE_DATA) {
    OnDataLegendMenuActionTriggered(a);
  } else if (Legend == PLOTPANE_POWER) {
    OnPowerLegendMenuActionTriggered(a);
  } else if (f.graphPainterData->hasFocus()) {
    OnDataMenuActionTriggered(a);
  } else if (f.graphPainterPower->hasFocus()) {
    OnPowerMenuActionTriggered(a);
  } else if (f.timelinePainter->hasFocus()) {
    OnCodeMenuActionTriggered(a);
  }
}

void CTimelineWindow::OnDataMenuActionTriggered(QAction* pAction) {
  _OnPaneAction(PLOTPANE_DATA, pAction);
}

void CTimelineWindow::OnPowerMenuActionTriggered(QAction* pAction) {
  _OnPaneAction(PLOTPANE_POWER, pAction);
}

void CTimelineWindow::OnCodeMenuActionTriggered(QAction* pAction) {
  _OnPaneAction(PLOTPANE_CODE, pAction);
}

void CTimelineWindow::OnCodeLegendMenuActionTriggered(QAction*) {} // the code legend has none

// Where a tool bar control exists for a setting, the command changes that control, so that menu
// and control do not drift apart.
void CTimelineWindow::_OnPaneAction(int Pane, QAction* a) {
  const GRAPH_WINDOW_FORM& f = m_Form;
  const bool Code = Pane == PLOTPANE_CODE;
  CDockableWidget* const apLegend[PLOTPANE_NUM] = {f.widgetDataLegend, f.widgetPowerLegend,
                                                   f.widgetCodeLegend};
  // The check box's toggled signal leads to OnCheckBoxDrawPointsToggled, which updates the plot
  // info and repaints.
  if (a == f.apAction[GA_DRAW_POINTS] && !Code) {
    (Pane == PLOTPANE_DATA ? f.checkBoxDrawPointsData : f.checkBoxDrawPointsPower)
        ->setChecked(a->isChecked());
  } else if (a == f.apAction[GA_SHOW_NAMES_AT_CURSOR] && Pane == PLOTPANE_DATA) {
    f.checkBoxShowNamesAtCursor->setChecked(a->isChecked());
  } else if (a == f.apAction[GA_UNIFORM_SAMPLE_SPACING] && !Code) {
    // The spacing setting lives in the setup model for data and in the sample store for power.
    // _PrepareActions reads it from the same two places.
    if (Pane == PLOTPANE_DATA) {
      m_pDataWindow->GetSetupModel()->SetUniformSampleSpacing(a->isChecked());
      m_pDataWindow->Repaint();
    } else {
      POWER_GetStore()->UniformSpacing = a->isChecked();
      m_pPowerWindow->Repaint();
    }
    _SendRefreshEvent();
  } else if (a == f.apAction[GA_FIT_WIDTH]) {
    _FitWidthFrom(Pane);
  } else if (a == f.apAction[GA_FIT_HEIGHT]) {
    GetControls(Pane)->FitHeightAction->trigger();
  } else if (a == f.apAction[GA_AUTO_FIT_HEIGHT]) {
    QAction* pAuto = GetControls(Pane)->AutoFitHeightAction;
    // trigger() flips a checkable action and emits triggered, so the state is first set to the
    // opposite. For a ticked menu entry pAuto goes to unticked here and to ticked on the trigger,
    // and its handler runs even if it was ticked already.
    pAuto->setChecked(!a->isChecked());
    pAuto->trigger(); // toggles: ends equal to the menu's state
  } else if (a == f.apAction[GA_OPEN_SAMPLING_WIN]) {
    const QString Name = Code                    ? QStringLiteral("Instruction Trace")
                         : Pane == PLOTPANE_DATA ? m_pDataWindow->GetName()
                                                 : m_pPowerWindow->GetName();
    ACTION_Execute(_ACTION_WINDOW_SHOW, Name);
  } else if (a == f.apAction[GA_SHOW_LEGEND]) {
    apLegend[Pane]->setVisible(a->isChecked());
  }
}

// The pane's data range is the selection each pane's handler then zooms to.
void CTimelineWindow::_FitWidthFrom(int Pane) {
  const PLOT_INFO& From = m_aInfo[Pane];
  // With DataLeft = 100, an offset of 50 and DataRight = 1150, the selection runs from 150 to 1150
  // and is 1000 wide.
  const I64 Left = From.DataLeft + From.DataStartOffset;
  const I64 Width = From.DataRight - Left;
  // A pane without data has no width to fit, and the existing selections stay untouched.
  if (Width <= 0) return;
  // All three panes get the same selection, so they end up showing the same span of time.
  for (int n : {PLOTPANE_CODE, PLOTPANE_POWER, PLOTPANE_DATA}) {
    PLOT_INFO& i = m_aInfo[n];
    i.SelectionLeft = Left;
    i.SelectionRight = Left + Width;
    i.SelectionWidth = Width;
  }
}

void CTimelineWindow::_GoToTimeRef() {
  const VEC_U64* pRefs = MARKER_GetList();
  if (pRefs->NumItems == 0) return;
  const PLOT_INFO& Code = m_aInfo[PLOTPANE_CODE];
  // The search starts from the code pane's mouse time; a negative index means that no reference
  // was found.
  const I64 i = MARKER_FindPrev((U64)Code.MouseTime, nullptr);
  if (i < 0) return;
  const I64 Ref = (I64)pRefs->paItems[i];
  ShowTimeInAllPanes(Ref);
  // The left edge is placed half a viewport before the reference, which centres it: reference 1000
  // and width 400 give a left edge of 800. The vertical position stays as it is.
  if (CPlotInputHandler* p = m_apHandler[PLOTPANE_CODE])
    p->ScrollTo((double)(Ref - Code.ViewportWidth / 2), Code.ViewportBottom);
}

void CTimelineWindow::_StartSetOffset() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  // The focused painter decides whether the prompt speaks of data or of power.
  if (f.graphPainterData->hasFocus())
    f.labelSetOffset->setText("Set data to code offset and press Enter.  Press Del to reset "
                              "offset.  Press Esc to cancel.");
  else if (f.graphPainterPower->hasFocus())
    f.labelSetOffset->setText("Set power to code offset and press Enter.  Press Del to reset "
                              "offset.  Press Esc to cancel.");
  f.labelSetOffset->show();
}

// A plain number is seconds; otherwise a duration with its unit. Picoseconds, or an invalid
// value when cancelled.
QVariant CTimelineWindow::_AskGoToTime() {
  CInputDialog Dialog(this);
  Dialog.SetTitleFromActionText(QStringLiteral("Go To Time"));
  Dialog.pGroupBox->setTitle(QStringLiteral("Time:"));
  Dialog.pLabel->setText(QStringLiteral("e.g:    100s,      200.5ms,     105us,..."));
  Dialog.setWindowIcon(m_Form.apAction[GA_GO_TO_TIME]->icon());
  const QString Text = Dialog.GetText();
  // A null text means the dialog was cancelled. An empty text is not null and goes on to the
  // conversion.
  if (Text.isNull()) return QVariant();
  bool IsNumber = false;
  const double Seconds = Text.toDouble(&IsNumber);
  if (IsNumber) return QVariant::fromValue<qlonglong>((qlonglong)(Seconds * _PS_PER_S));
  const double Ns = StrConv::StrToDouble(Text.trimmed(), 2, nullptr);
  // The parsed value is in nanoseconds: "200.5ms" is 200500000 ns and becomes 200500000000 ps.
  return QVariant::fromValue<qlonglong>((qlonglong)Ns * _PS_PER_NS);
}
