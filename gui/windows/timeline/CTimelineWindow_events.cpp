// The timeline window among the debug windows: target events with the clear-event policy and
// the run clock, the cursor and backtrace synchronisation with the other windows, status text,
// preferences, system variables, fonts, Escape and symbol drops.
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

#include <cmath>

#include "core/const.h"
#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/itrace.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "elf/elfp.h"
#include "gui/framework/viewstreams.h"
#include "gui/widgets/backtrace.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_panes.h"

namespace {

// The plain resume of RESUME_MODES (a run-to is 1).
const I32 RESUME_PLAIN = 0;

// The split-address provider handed to the timeline module (read through its address).
TIMELINE_SPLIT_PROVIDER* const _pfEventSplitProvider = TIMELINE_GetContextSwitchAddrs;

// Signature that _QueryContext casts the plugin interface's entry to: it fills the 64-bit word and
// returns 1 when the context states are to be updated.
typedef I32 CONTEXT_QUERY_FUNC(U64* pWord);

// Selects the item with exactly the variable's value text, when not current already.
void _SelectValueOf(QComboBox* pCombo, I32 VarId, I64 Value) {
  // findText gives -1 when no item has the text, and the combo box then keeps its selection.
  const int i = pCombo->findText(SYSVAR_GetValueTextById(VarId, Value),
                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0 && i != pCombo->currentIndex()) pCombo->setCurrentIndex(i);
}

// The controls whose focus Escape gives back to the window.
bool _IsEscapeControl(const QWidget* p) {
  // qobject_cast of a null pointer gives null, so the result is false when no widget has the
  // focus.
  return qobject_cast<const QToolButton*>(p) || qobject_cast<const QComboBox*>(p) ||
         qobject_cast<const QAbstractSlider*>(p);
}

// The label paints its background role only with auto-fill on. Roles instead of fixed colours let
// the title follow the label's palette.
void _StyleTitle(QLabel* pLabel, bool Focused) {
  pLabel->setAutoFillBackground(true);
  pLabel->setBackgroundRole(Focused ? QPalette::Highlight : QPalette::Window);
  pLabel->setForegroundRole(Focused ? QPalette::HighlightedText : QPalette::Text);
  QFont Font = pLabel->font();
  Font.setBold(Focused);
  pLabel->setFont(Font);
}

} // namespace

//
// Index and time
//

I64 CTimelineWindow::InstIdxAtTime(I64 Time) {
  // The fractional index is raised by one and cut: a position of 4.5 becomes 5.5 and gives index
  // 5, and so does anything from 4 to below 5.
  return (I64)std::trunc(TIMELINE_TimeToInstIdx(Time) + 1);
}

// Reverse of InstIdxAtTime. Half an instruction is subtracted to hit the middle of the range that
// maps back to the index: 5 asks for position 4.5, which InstIdxAtTime turns into 5 again. Small
// rounding in the time therefore does not select a neighbour.
I64 CTimelineWindow::TimeOfInstIdx(I64 InstIdx) {
  U8 Interpolated = 0;
  return TIMELINE_InstIdxToTime((double)InstIdx - 0.5, &Interpolated);
}

//
// Target events
//

void CTimelineWindow::_QueryContext() {
  const CORE_PLUGIN_API* pApi = Core::GetPluginAPI();
  // Both the interface and its query entry are optional; without them m_ContextWord and the
  // context states stay as they are.
  if (pApi == nullptr || pApi->pfContextQuery == nullptr) return;
  auto* pfQuery = reinterpret_cast<CONTEXT_QUERY_FUNC*>(pApi->pfContextQuery);
  if (pfQuery(&m_ContextWord) == 1) TIMELINE_UpdateContextStates();
}

void CTimelineWindow::OnDeviceConnectDone(I32 ConnectMode) {
  ResetData();
  CWindow::OnDeviceConnectDone(ConnectMode);
  UpdateActions();
}

// Starts the run clock for each resume mode, but drops the data for a plain resume only. After a
// run-to, OnRunToSymbolDone decides about the samples.
void CTimelineWindow::OnDeviceAboutToResume(I32 ResumeMode) {
  m_ResumeClock = PLOTPANE_GetTimeMs();
  m_Running = true;
  if (SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT) == CLEAR_ON_RESUME && ResumeMode == RESUME_PLAIN)
    ResetData();
}

void CTimelineWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  // With m_Running cleared as well, a halt reported after the reset adds no time from before it to
  // the new total.
  m_RunClockTotal = 0;
  m_Running = false;
  TIMELINE_SetRunTimeMs(0);
  if (SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT) == CLEAR_ON_RESET) ResetData();
  CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CTimelineWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  _QueryContext();
  if (m_Running) { // a halt without a resume before it adds nothing
    // A resume at 1000 ms and a halt at 1250 ms add 250 to the total of the earlier runs. A
    // negative difference counts as 0, since the cast to unsigned would turn it into a huge time.
    const I64 Ran = PLOTPANE_GetTimeMs() - m_ResumeClock;
    m_RunClockTotal += Ran > 0 ? (U64)Ran : 0;
    m_Running = false;
  }
  TIMELINE_SetRunTimeMs(m_RunClockTotal);
  CWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

// Leaves the run clock alone: a step sets neither m_ResumeClock nor m_Running here.
void CTimelineWindow::OnDeviceStepped(U64 NewPC) {
  m_LastStepTime = PLOTPANE_GetTimeMs();
  _QueryContext();
  CWindow::OnDeviceStepped(NewPC);
  _WakePeriodic();
}

void CTimelineWindow::_OnTraceRead(const VIEW_TRACE_READ& Read) {
  // Both conditions are needed: a read without data, or one that continues the current run, does
  // not restart the trace.
  if (Read.Read != 0 && Read.NewRun) {
    m_TraceRestarted = true;
    _WakePeriodic();
  }
}

void CTimelineWindow::OnRunToSymbolDone(U64 PC) {
  // Both clearing policies, on reset and on resume, drop the samples here. GetIfCreated returns
  // null for a sampling window that does not exist, so none is created just to be cleared.
  if (SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT) != CLEAR_NEVER) {
    if (CDataSamplingWindow* p = CDataSamplingWindow::GetIfCreated()) p->ResetSamples();
    if (CPowerSamplingWindow* p = CPowerSamplingWindow::GetIfCreated()) p->Clear();
  }
  m_ScrollToEndPending = true;
  CWindow::OnRunToSymbolDone(PC);
  _WakePeriodic();
}

void CTimelineWindow::OnInstCacheUpdated() {
  // The module is shut down before it is set up again with the current program file. The provider
  // is passed by address, which stays valid because the pointer is a namespace constant.
  TIMELINE_Deinit();
  TIMELINE_Init(ELFP_GetProgramFile(), &_pfEventSplitProvider);
  m_TraceRestarted = true; // the code pane takes the trace again with the new function table
  _WakePeriodic();
}

//
// Cursor and selection
//

void CTimelineWindow::_MoveAllCursorsTo(I64 Time) {
  // Entries of m_apHandler can be null. The time shown afterwards is read back from the main pane,
  // so it is the position that pane really holds after the move.
  for (CPlotInputHandler* p : m_apHandler) {
    if (p) p->MoveCursorTo(Time);
  }
  ShowTimeInAllPanes(m_aInfo[_GetMainPane()].Cursor);
}

void CTimelineWindow::OnCursorPosChanged() {
  // While the target runs nothing is emitted, and m_CursorFollowsData keeps its value for the next
  // call.
  if (_IsTargetRunning()) return;
  emit TimeSelected(m_aInfo[_GetMainPane()].Cursor);
  // The backtrace follows only a cursor moved in the focused window, not one carried along by new
  // data. The flag covers one notification and is cleared below.
  if (HasFocus() && !m_CursorFollowsData) {
    const I64 Idx = InstIdxAtTime(m_aInfo[PLOTPANE_CODE].Cursor);
    // Comparing with the current selection keeps the two windows from sending the same position
    // back and forth.
    if (Idx != GetBacktraceSelection().Position) emit BacktraceSelected(Idx);
  }
  m_CursorFollowsData = false;
}

void CTimelineWindow::OnTimeSelected(I64 Time) {
  // An equal time ends the exchange with the window that sent it.
  if (m_aInfo[_GetMainPane()].Cursor == Time) return;
  _MoveAllCursorsTo(Time);
  m_LastCursorTime = m_aInfo[_GetMainPane()].Cursor; // not an own move: nothing emitted back
}

void CTimelineWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  if (InstIdx < 0) return;
  // Compared as indices, not times: a cursor anywhere within the selected instruction stays put
  // instead of jumping to its middle.
  if (InstIdxAtTime(m_aInfo[PLOTPANE_CODE].Cursor) == InstIdx) return;
  _MoveAllCursorsTo(TimeOfInstIdx(InstIdx));
  m_LastCursorTime = m_aInfo[_GetMainPane()].Cursor;
}

void CTimelineWindow::_StylePaneTitles() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  const int Pane = _GetFocusedPainterPane();
  _StyleTitle(f.labelDataTitle, Pane == PLOTPANE_DATA);
  _StyleTitle(f.labelPowerTitle, Pane == PLOTPANE_POWER);
  _StyleTitle(f.labelCodeTitle, Pane == PLOTPANE_CODE);
}

void CTimelineWindow::OnFocusChanged(QWidget* pOld, QWidget* pNew) {
  // Titles depend on which painter has the focus, so a change between other widgets needs no
  // restyling.
  if (qobject_cast<CPlotPainter*>(pOld) || qobject_cast<CPlotPainter*>(pNew)) _StylePaneTitles();
  // When a widget of this window gains the focus, the current backtrace position is announced
  // again for the other windows.
  if (pNew != nullptr && GetWindowOfWidget(pNew) == this)
    emit BacktraceSelected(GetBacktraceSelection().Position);
  CWindow::OnFocusChanged(pOld, pNew);
}

//
// Status, preferences, variables, fonts
//

QString CTimelineWindow::GetStatusText() {
  switch (_GetFocusedPainterPane()) {
  case PLOTPANE_DATA:
    return m_pDataWindow ? m_pDataWindow->GetStatusText() : QString();
  case PLOTPANE_POWER:
    return m_pPowerWindow ? m_pPowerWindow->GetStatusText() : QString();
  case PLOTPANE_CODE: {
    const U64 N = TIMELINE_GetTotalAddrs();
    double c0 = 0, c1 = 0;
    U8 Interpolated = 0;
    // N is unsigned, so N - 1 would wrap round for an empty trace; both cycle counts then stay 0
    // and the duration is 0.
    if (N > 0) {
      ITRACE_InstToCycles(0, &c0, &Interpolated);
      ITRACE_InstToCycles((double)(N - 1), &c1, &Interpolated);
    }
    const double Freq = (double)(ITRACE_GetCpuFreq() ? ITRACE_GetCpuFreq() : 1);
    // Cycles become picoseconds, then nanoseconds: 2000 cycles at 100 MHz give 20,000,000 ps, or
    // 20,000 ns. The absolute value makes the order of the two ends irrelevant, and a frequency of
    // 0 was replaced by 1 above to keep the division valid.
    const double Ns = std::fabs(c0 - c1) * 1e12 / Freq / 1000;
    return QStringLiteral("Timeline: ") + StrConv::U64ToStr(N, true) +
           QStringLiteral(" instructions (") + StrConv::DurationToStr((I64)Ns, 1) +
           QStringLiteral(")");
  }
  default:
    return QString();
  }
}

void CTimelineWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
  case PREF_TIMELINE_CURSOR_LABELS:
  case PREF_TIMELINE_TIME_ORIGIN:
    _SendRefreshEvent();
    break;
  case PREF_TIMELINE_CLEAR_EVENT:
    // Keeps the tool-bar box in step when the preference is changed elsewhere.
    _SelectValueOf(m_Form.comboBoxClearEvent, PREF_TIMELINE_CLEAR_EVENT, Value);
    break;
  default:
    break;
  }
}

void CTimelineWindow::OnSysVarChanged(int VarID, I64 Value) {
  switch (VarID) {
  case VAR_HSS_SPEED:
    _SelectValueOf(m_Form.comboBoxDataSamplingFreq, VAR_HSS_SPEED, Value);
    Repaint();
    break;
  case VAR_POWER_SAMPLING_SPEED:
    _SelectValueOf(m_Form.comboBoxPowerSamplingFreq, VAR_POWER_SAMPLING_SPEED, Value);
    Repaint();
    break;
  case VAR_TRACE_CORE_CLOCK:
    // Value is signed; the test also catches negative numbers, which the cast would make enormous.
    ITRACE_SetCpuFreq(Value > 0 ? (U64)Value : 1); // 0 Hz would divide the time base by 0
    Repaint();
    break;
  default:
    break;
  }
}

void CTimelineWindow::SetFont(int FontID, QFont& Font) {
  if (FontID != FONT_APP) return;
  const GRAPH_WINDOW_FORM& f = m_Form;
  f.graphPainterData->SetPlotFont(Font);
  f.graphPainterPower->SetPlotFont(Font);
  f.timelinePainter->SetPlotFont(Font);
  OnButtonShowPaneToggled(); // the time axis's height follows the font
}

//
// Escape, visibility, drops
//

bool CTimelineWindow::IsEscapeKeyOpActive() {
  return _IsEscapeControl(QApplication::focusWidget()) || m_Form.labelSetOffset->isVisible();
}

// One call undoes one thing. With the focus on a button, combo box or slider, the first Escape
// returns it to the window and a second one ends the offset edit.
void CTimelineWindow::CancelOperation() {
  if (_IsEscapeControl(QApplication::focusWidget())) {
    setFocus();
    return;
  }
  if (!m_Form.labelSetOffset->isVisible()) return;
  for (PLOT_INFO& Info : m_aInfo)
    Info.OffsetEditActive = false;
  m_Form.labelSetOffset->hide();
}

void CTimelineWindow::OnVisibilityChanged(bool Visible) {
  // An empty main pane has no data end to scroll to.
  if (m_aInfo[_GetMainPane()].DataWidth > 0) _ScrollToDataEnd();
  CWindow::OnVisibilityChanged(Visible);
}

void CTimelineWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  const QMimeData* p = pEvent->mimeData();
  if (p && (p->hasFormat(QStringLiteral(".symbol")) || p->hasFormat(QStringLiteral("text/plain"))))
    pEvent->acceptProposedAction();
}

void CTimelineWindow::OnDragDrop(QDropEvent* pEvent) {
  const QMimeData* p = pEvent->mimeData();
  const QString Text = p ? p->text().trimmed() : QString();
  // Blank text, or a missing data window, leaves the drop unaccepted. Accepted text is trimmed and
  // becomes one expression.
  if (Text.isEmpty() || m_pDataWindow == nullptr) return;
  m_pDataWindow->AddExpressions(QStringList{Text});
  pEvent->acceptProposedAction();
}
