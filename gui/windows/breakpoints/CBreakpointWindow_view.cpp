// The breakpoint window's form: its two panes, its 30 actions with their texts, visibility and
// enabled state, its settings, its context menus and the refresh.
#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QSet>
#include <QSplitter>

#include "core/appsettings.h"
#include "core/const.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Commands whose actions the context menu offers.
enum : int {
  // Both ids are looked up in the action registry when the context menu is built, and an id the
  // registry returns no action for is left out of the menu.
  CMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  CMD_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
};

// The key sequence of a shortcut text, parsed once per text: the action pass of every stop
// gives the shared keys again.
QKeySequence _KeyOf(const QString& Key) {
  // The cache lives as long as the process and gains one entry per distinct text. QHash has no
  // locking of its own, so this may only be called from one thread, the GUI thread that runs the
  // action updates.
  static QHash<QString, QKeySequence> s_Parsed;
  auto It = s_Parsed.constFind(Key);
  // insert() returns an iterator to the new entry, so the dereference below is valid on both
  // paths.
  if (It == s_Parsed.constEnd()) It = s_Parsed.insert(Key, QKeySequence(Key));
  return *It;
}

// A packed value is top height + 10000 * bottom height, so 300 over 120 is stored as 1200300. The
// top height has to stay below 10000 or it would spill into the bottom part when unpacked.
const int _SPLIT = 10000;                // packing base of the splitter sizes
// Shared by the toggle action and its check mark, so that both agree on whether the pane is
// showing.
const int _MIN_SHOWN_PANE = 3;           // a vector-catch pane below this height counts as hidden
const int _aVCWidths[] = {50, 300, 500}; // vector-catch column widths

// One action: how it is made, its slot, and the texts UpdateActionTexts gives (none for the
// vector-catch actions, which keep their form texts).
struct BPWIN_ACTION_ROW {
  FORM_ACTION_ROW Row;                 // object name, form text, icon, shortcut context
  void (CBreakpointWindow::*pfSlot)(); // what a trigger runs
  const char* sShort;                  // short text; null: the form text stays
  const char* sLong;                   // long text
};
// The position of a row is its identity: the same index selects the action in m_apActions through
// the BPA_ constants and, added to BPWIN_FIRST_ACTION_ID, its id in the registry. A row that is
// added or moved needs the same change in BPWIN_ACTION.
#define R(Name, Text, IconText, Icon, Check, Window, Slot, Short, Long)                            \
  {                                                                                                \
    {Name, Text, nullptr, nullptr, IconText, nullptr, Icon, Check, false, Window},                 \
        &CBreakpointWindow::Slot, Short, Long                                                      \
  }
// clang-format off
const BPWIN_ACTION_ROW _aActions[BPWIN_NUM_ACTIONS] = {
  R("actionBPSet", "Set Breakpoint", nullptr, "breakpoint-16.png", false, true, OnActionSetTriggeredBP, "&Set", "Set &Breakpoint"),
  R("actionBPClear", "Clear Breakpoint", nullptr, "breakpoint-clear-16.png", false, true, OnActionClearTriggeredBP, "&Clear", "&Clear Breakpoint"),
  R("actionBPEnable", "Enable Breakpoint", nullptr, "breakpoint-16.png", false, true, OnActionEnableTriggeredBP, "&Enable", "&Enable Breakpoint"),
  R("actionBPDisable", "Disable Breakpoint", nullptr, "breakpoint-clear.png", false, true, OnActionDisableTriggeredBP, "&Disable", "&Disable Breakpoint"),
  R("actionBPEditDialog", "Edit Breakpoint...", nullptr, "breakpoint-edit.png", false, true, OnActionEditDialogTriggeredBP, "&Edit...", "&Edit Breakpoint..."),
  R("actionBPSetDialog", "Set Breakpoint...", nullptr, "breakpoint-16-plus-saturate.png", false, true, OnActionSetDialogTriggeredBP, "Set &Breakpoint...", "Set &Breakpoint..."),
  R("actionBPClearAllBP", "Clear All Breakpoints", nullptr, "breakpoint_clearbroom.png", false, false, OnActionClearAllTriggeredBP, "&Clear All", "&Clear All Breakpoints"),
  R("actionBPSetWP", "Set Data Breakpoint", nullptr, "watchpoint-16.png", false, false, OnActionSetTriggeredWP, "&Set", "&Set Data Breakpoint"),
  R("actionBPClearWP", "Clear Data Breakpoint", nullptr, "breakpoint-clear-16.png", false, false, OnActionClearTriggeredWP, "&Clear", "&Clear Data Breakpoint"),
  R("actionBPEnableWP", "Enable Data Breakpoint", nullptr, "watchpoint-16.png", false, true, OnActionEnableTriggeredWP, "&Enable", "&Enable Data Breakpoint"),
  R("actionBPDisableWP", "Disable Data Breakpoint", nullptr, "watchpoint-disabled-16.png", false, false, OnActionDisableTriggeredWP, "&Disable", "&Disable Data Breakpoint"),
  R("actionBPEditDialogWP", "Edit Data Breakpoint...", nullptr, "wp-edit.png", false, false, OnActionEditDialogTriggeredWP, "&Edit...", "&Edit Data Breakpoint..."),
  R("actionBPSetDialogWP", "Set Data Breakpoint...", nullptr, "watchpoint-add.png", false, true, OnActionSetDialogTriggeredWP, "Set &Data Breakpoint...", "Set &Data Breakpoint..."),
  R("actionBPClearAllWP", "Clear All Data Breakpoints", nullptr, "watchpoint_clearbroom.png", false, false, OnActionClearAllTriggeredWP, "&Clear All", "&Clear All Data Breakpoints"),
  R("actionBPSetStartTP", "Set Tracepoint (Start)", nullptr, "tracepoint-16-start.png", false, true, OnActionSetStartTriggeredTP, "&Set", "Set Tracepoint (Start)"),
  R("actionBPClearStartTP", "Clear Tracepoint", nullptr, "breakpoint-clear-16.png", false, true, OnActionClearTriggeredTP, "&Clear", "&Clear Tracepoint"),
  R("actionBPEnableStartTP", "Enable Tracepoint", nullptr, "tracepoint-16.png", false, true, OnActionEnableTriggeredTP, "&Enable", "&Enable Tracepoint"),
  R("actionBPDisableStartTP", "Disable Tracepoint", nullptr, "tracepoint-disabled-16.png", false, true, OnActionDisableTriggeredTP, "&Disable", "&Disable Tracepoint"),
  R("actionBPSetStopTP", "Set Tracepoint (Stop)", nullptr, "tracepoint-16-stop.png", false, true, OnActionSetStopTriggeredTP, "&Set", "Set Tracepoint (Stop)"),
  R("actionBPClearStopTP", "Clear Tracepoint", nullptr, "breakpoint-clear-16.png", false, true, OnActionClearTriggeredTP, "&Clear", "&Clear Tracepoint"),
  R("actionBPEnableStopTP", "Enable Tracepoint", nullptr, "tracepoint-16.png", false, true, OnActionEnableTriggeredTP, "&Enable", "&Enable Tracepoint"),
  R("actionBPDisableStopTP", "Disable Tracepoint", nullptr, "tracepoint-disabled-16.png", false, true, OnActionDisableTriggeredTP, "&Disable", "&Disable Tracepoint"),
  R("actionBPSetDialogTP", "Set Tracepoint...", nullptr, "tracepoint-16-plus.png", false, true, OnActionSetDialogTriggeredTP, "Set &Tracepoint...", "Set &Tracepoint..."),
  R("actionBPClearAllTP", "Clear All Tracepoints", nullptr, "tracepoint_clearbroom.png", false, true, OnActionClearAllTriggeredTP, "&Clear All", "&Clear All Tracepoint"),
  R("actionBPEnableAll", "Enable all", "Enable all Breakpoints", "breakpoint-18-Triple.png", false, true, OnActionEnableAllTriggeredBP, "Enable all", "Enable all Breakpoints"),
  R("actionBPDisableAll", "Disable all", nullptr, "breakpoint-disabled-18-Triple.png", false, true, OnActionDisableAllTriggeredBP, "Disable all", "Disable all Breakpoints"),
  R("actionBPSetVC", "Set", "Set Vector Catch", "breakpoint-16.png", false, true, OnActionSetTriggeredVC, nullptr, nullptr),
  R("actionBPClearVC", "Clear", "Clear Vector Catch", "breakpoint-clear-16.png", false, true, OnActionClearTriggeredVC, nullptr, nullptr),
  R("actionBPClearAllVC", "Clear All", "Clear All Vector Catches", "broom.png", false, false, OnActionClearAllTriggeredVC, nullptr, nullptr),
  R("actionBPToggleViewVC", "Vector Catches", "Toggle Vector Catch Pane", nullptr, true, true, OnActionToggleViewTriggeredVC, nullptr, nullptr),
};
// clang-format on
#undef R

// The breakpoints pane's context menu: the actions for the current row, then those always
// offered (a null entry stands for a separator).
const BPWIN_ACTION _aRowMenu[] = {
    BPA_SET,
    BPA_CLEAR,
    BPA_ENABLE,
    BPA_DISABLE,
    BPA_EDIT_DIALOG,
    BPA_CLEAR_WP,
    BPA_ENABLE_WP,
    BPA_DISABLE_WP,
    BPA_EDIT_DIALOG_WP,
    BPA_SET_START_TP,
    BPA_CLEAR_START_TP,
    BPA_ENABLE_START_TP,
    BPA_DISABLE_START_TP,
    BPA_SET_STOP_TP,
    BPA_CLEAR_STOP_TP,
    BPA_ENABLE_STOP_TP,
    BPA_DISABLE_STOP_TP,
};
// These are added whether or not there is a current row, since none of them works on one.
const BPWIN_ACTION _aAlwaysMenu[] = {BPA_SET_DIALOG, BPA_SET_DIALOG_WP, BPA_SET_DIALOG_TP,
                                     BPA_ENABLE_ALL, BPA_DISABLE_ALL};

// Loading and saving both take the group from here; a change would leave values already stored
// under the old group unread.
const QStringList _SettingsGroup() {
  return {QStringLiteral("AppData"), QStringLiteral("Break & Tracepoints")};
}

// Every state other than disabled counts as enabled for the Enable all and Disable all actions.
bool _IsDisabledTP(const TP& t) {
  return t.State == BP_STATE_DISABLED;
}

} // namespace

//
// Construction
//

void CBreakpointWindow::_InitWindow() {
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/breakpoint_win.png")));
  // The actions come before everything else here because _AddWindowActions() and
  // GetContextMenuActions() below already hand them out. They start disabled, and UpdateActions()
  // later gives each its real state.
  for (int a = 0; a < BPWIN_NUM_ACTIONS; a++) {
    m_apActions[a] = ACTIONROW_Make(this, _aActions[a].Row);
    m_apActions[a]->setEnabled(false);
  }
  // Only a starting value: UpdateVCActions() sets the mark from the actual pane height.
  m_apActions[BPA_TOGGLE_VIEW_VC]->setChecked(true);
  ACTION_LinkWidgetActions(this);
  _AddWindowActions();
  setContextMenuPolicy(Qt::CustomContextMenu);
  m_pSplitter = new QSplitter(Qt::Vertical, this);
  m_pSplitter->setObjectName(QStringLiteral("splitter"));
  m_pSplitter->setHandleWidth(1);
  // Neither pane can be dragged shut by default; the exception for the vector-catch pane follows
  // below, once that pane exists.
  m_pSplitter->setChildrenCollapsible(false);
  m_pFilterBP = new CModelViewWindowFilterHeaderView(this, GetContextMenuActions());
  m_pFilterBP->setObjectName(QStringLiteral("filterHeaderBreakpoints"));
  // A child widget created with the splitter as its parent is added to the splitter by Qt, so this
  // frame is a pane already without an explicit insert.
  m_pFrameVC = new QFrame(m_pSplitter);
  m_pFrameVC->setObjectName(QStringLiteral("frameVectorCatch"));
  auto* pLayout = new QVBoxLayout(m_pFrameVC);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pFilterVC = new CFilterHeaderView(m_pFrameVC);
  m_pFilterVC->setObjectName(QStringLiteral("filterHeaderVectorCatch"));
  pLayout->addWidget(m_pFilterVC);
  // Inserting at 0 puts the breakpoints above the vector-catch frame. Everything that reads
  // sizes() relies on this order: index 0 is the breakpoints pane, index 1 the vector-catch pane.
  m_pSplitter->insertWidget(0, m_pFilterBP);
  setCentralWidget(m_pSplitter);
  // The views are given to the two filter headers, so both headers must exist by now.
  _InitViews();
  SetFlag(WF_CONFIRM_CLEAR, true);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_RESIZE_COL_ON_COLLAPSE, false);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  _Form.pClear->setText(QStringLiteral("Clear &All"));
  // Allows pane 1 to shrink to nothing, which is how the toggle action hides it; the breakpoints
  // pane stays non-collapsible.
  m_pSplitter->setCollapsible(1, true);
  // Growth goes to both panes alike, so the stored shares hold at any height.
  m_pSplitter->setStretchFactor(0, 1);
  m_pSplitter->setStretchFactor(1, 1);
  // Needs both views, so it has to come after _InitViews().
  setTabOrder(GetTreeView(), m_pVCView);
}

void CBreakpointWindow::_InitViews() {
  CTreeView* pView = new CTreeView(m_pFilterBP, true);
  pView->header()->setObjectName(objectName());
  // Drops are allowed; the window takes them from the view (eventFilter).
  pView->setDragDropMode(QAbstractItemView::DropOnly);
  setAcceptDrops(true);
  m_pFilterBP->SetView(pView);
  SetFilterHeader(m_pFilterBP);
  SetDataModel(&BPModel, nullptr);
  m_pVCView = new CTreeView(m_pFilterVC, true);
  m_pVCView->header()->setObjectName(QStringLiteral("Vector Catches"));
  // Its columns are a table of their own in the per-user file, not the window's breakpoint table.
  if (auto* pHeader = qobject_cast<CTableHeader*>(m_pVCView->header()))
    pHeader->KeyFromObjectName = true;
  m_pVCView->setAutoScroll(true);
  m_pFilterVC->SetView(m_pVCView);
  // The model learns its view before the view gets the model.
  VCModel.SetView(m_pVCView);
  m_pVCView->setModel(&VCModel);
  m_pVCView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Widths can only be set once the model is attached, because a header without a model has no
  // sections to resize.
  for (int c = 0; c < 3; c++)
    m_pVCView->setColumnWidth(c, _aVCWidths[c]);
  // Makes the top row current so that the set and clear actions have a row to work on. indexAt()
  // returns an invalid index if no row is laid out there; _ShowVectorCatchPane() then tries again
  // when the pane is shown.
  m_pVCView->setCurrentIndex(m_pVCView->indexAt(QPoint(0, 0)));
}

void CBreakpointWindow::_ConnectActions() {
  // One index picks both the action and its slot, so an action cannot be wired to the slot of
  // another table row.
  for (int a = 0; a < BPWIN_NUM_ACTIONS; a++)
    ConnectAction(m_apActions[a], this, _aActions[a].pfSlot);
  connect(m_pVCView, &QWidget::customContextMenuRequested, this,
          &CBreakpointWindow::OnContextMenuVectorCatchRequested);
}

// The actions act by their keys while the window (or the whole top-level window) has focus.
void CBreakpointWindow::_AddWindowActions() {
  // A QAction's shortcut works only once the action belongs to a widget; sitting in a context menu
  // that is built on demand would not be enough.
  for (QAction* pAction : m_apActions)
    addAction(pAction);
  addAction(_Form.pClear);
}

void CBreakpointWindow::_LoadSettings() {
  LastDialogInput =
      AppSettings::Value(_SettingsGroup(), QStringLiteral("LastDialogInput"), 0).toString();
  // The value goes through text, and anything that is not a number, or is negative, gives the
  // default split. Negative values must not get through because -1 in m_PendingSplitterPos means
  // that nothing is waiting.
  bool Ok = false;
  const int Pos = AppSettings::Value(_SettingsGroup(), QStringLiteral("SplitterPos"),
                                     (int)BPWIN_DEFAULT_SPLITTER_POS)
                      .toString()
                      .toInt(&Ok);
  m_PendingSplitterPos = Ok && Pos >= 0 ? Pos : (int)BPWIN_DEFAULT_SPLITTER_POS;
  // At this point the splitter may have no usable height, so the position also stays pending and
  // is applied again by the first show or resize event that finds the window visible with a
  // height.
  _SetSplitterPos(m_PendingSplitterPos);
}

void CBreakpointWindow::_ApplyPendingSplitterPos() {
  // Called from both the show and the resize event, as either may be the first with a visible
  // window and a real height. Until then the value is kept.
  if (m_PendingSplitterPos < 0 || !isVisible() || m_pSplitter->height() <= 0) return;
  _SetSplitterPos(m_PendingSplitterPos);
  // Marks the position as applied, so later resizes keep the user's split instead of jumping back
  // to the stored one, and _SaveSettings() reads the live sizes from now on.
  m_PendingSplitterPos = -1;
}

void CBreakpointWindow::resizeEvent(QResizeEvent* pEvent) {
  CModelViewWindow::resizeEvent(pEvent);
  _ApplyPendingSplitterPos();
}

void CBreakpointWindow::showEvent(QShowEvent* pEvent) {
  CModelViewWindow::showEvent(pEvent);
  _ApplyPendingSplitterPos();
}

void CBreakpointWindow::_SaveSettings() {
  AppSettings::SetValue(_SettingsGroup(), QStringLiteral("LastDialogInput"), LastDialogInput);
  // A window never laid out on screen keeps the stored split, not its unsized panes'.
  AppSettings::SetValue(_SettingsGroup(), QStringLiteral("SplitterPos"),
                        m_PendingSplitterPos >= 0 ? m_PendingSplitterPos : _GetSplitterPos());
}

//
// Panes
//

int CBreakpointWindow::_GetSplitterPos() const {
  // The inverse of the unpacking in _SetSplitterPos(). value() gives 0 for a pane that is not
  // there, so this also works on a splitter without both panes.
  const QList<int> Sizes = m_pSplitter->sizes();
  return Sizes.value(0) + _SPLIT * Sizes.value(1);
}

// The stored sizes are shares: scaled to the splitter's height first, so that the panes'
// minimum sizes, which QSplitter puts in place of smaller sizes, do not bend the ratio.
void CBreakpointWindow::_SetSplitterPos(int Value) {
  // For example 1200300 unpacks to Top 300 and Bottom 120. With 840 pixels to share, Scaled
  // becomes 840 * 300 / 420 = 600 and the panes get 600 and 240.
  const int Top = Value % _SPLIT, Bottom = Value / _SPLIT;
  const int Space = m_pSplitter->height() - m_pSplitter->handleWidth();
  // A share of 0 means a collapsed pane and must reach QSplitter as 0 instead of being scaled, and
  // without a height there is nothing to scale to. The test also keeps the divisor below above
  // zero.
  if (Top <= 0 || Bottom <= 0 || Space <= 0) {
    m_pSplitter->setSizes({Top, Bottom});
    return;
  }
  // The product is formed in 64 bits so that large shares cannot overflow. The lower pane takes
  // the remainder, so rounding never leaves a pixel unassigned.
  const int Scaled = (int)((qint64)Space * Top / (Top + Bottom));
  m_pSplitter->setSizes({Scaled, Space - Scaled});
}

void CBreakpointWindow::_ShowVectorCatchPane(bool Show) {
  // Showing uses the default split, not the one in force before the pane was hidden; that one is
  // not remembered.
  _SetSplitterPos(Show ? BPWIN_DEFAULT_SPLITTER_POS : BPWIN_COLLAPSED_SPLITTER_POS);
  // No row may have been laid out while the pane was collapsed, and without a current row
  // UpdateVCActions() hides both the set and the clear action.
  if (Show && !m_pVCView->currentIndex().isValid())
    m_pVCView->setCurrentIndex(m_pVCView->indexAt(QPoint(0, 0)));
}

void CBreakpointWindow::OnActionToggleViewTriggeredVC() {
  // The decision comes from the measured height, not from the action's check mark, so a pane the
  // user dragged shut opens on the next trigger.
  _ShowVectorCatchPane(m_pSplitter->sizes().value(1) < _MIN_SHOWN_PANE);
  // Brings the check mark back in line with the new pane height.
  UpdateActions();
}

// Drags over the breakpoints rows are the window's: they never reach the view's own handling.
bool CBreakpointWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The view can still be null here, because events may arrive before it is created; they then go
  // straight to the base class.
  CTreeView* pView = GetTreeView();
  if (pView != nullptr && pWatched == pView->viewport()) {
    switch (pEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
      OnDragEnter(static_cast<QDragEnterEvent*>(pEvent));
      return true;
    case QEvent::Drop:
      OnDragDrop(static_cast<QDropEvent*>(pEvent));
      return true;
    default:
      break;
    }
  }
  return CModelViewWindow::eventFilter(pWatched, pEvent);
}

//
// Window operations
//

// The question names what Clear() clears, never the vector catches it leaves alone.
QString CBreakpointWindow::GetClearAllPostfix() {
  // The first record that holds something decides, in breakpoint, data breakpoint, tracepoint
  // order; with none the postfix is empty.
  if (CurrentBP.HoldsSomething()) return QStringLiteral("Breakpoints");
  if (WP_IsValid(CurrentWP)) return QStringLiteral("Data Breakpoints");
  if (TP_HoldsSomething(CurrentTP)) return QStringLiteral("Tracepoints");
  return QString();
}

QString CBreakpointWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("No breakpoints set");
}

void CBreakpointWindow::SetPreference(int SysVarID, I64 Value) {
  // The rows are rebuilt for these two preferences only, while the base class is told of every
  // one.
  if (SysVarID == PREF_PREFIX_FUNC_CLASS_NAMES || SysVarID == PREF_SHOW_FUNC_TYPE_SIGNATURES)
    Update();
  CModelViewWindow::SetPreference(SysVarID, Value);
}

void CBreakpointWindow::Update(U64, U8) {
  // While m_InHalt is set, an update does work only if the device's lists differ, which spares the
  // rebuild of an unchanged table.
  if (m_InHalt && !_DeviceListsChanged()) return;
  // Refreshing the model replaces its rows, so the view's state is saved before and put back after
  // it.
  BackupState();
  BPModel.Refresh(CDevice::GetIfCreated());
  VCModel.Update();
  // Has to run after the model refresh, which it looks the records up in, and before
  // UpdateActions(), which derives every action state from these records.
  _RefreshCurrentRecords();
  emit ContentChanged();
  RestoreState(VSE_RESTORE_ALL);
  UpdateActions();
  _ReportWPErrors();
  CViewData::GetInstance()->NoteBreakpointsChanged();
}

void CBreakpointWindow::_RefreshCurrentRecords() {
  if (CurrentBP.HoldsSomething()) {
    // A breakpoint with a source location is found again by that location, any other by its
    // address.
    const CBreakpoint b =
        CurrentBP.Loc.IsValid() ? GetBPBySrcLoc(CurrentBP.Loc) : GetBPByAddr(CurrentBP.Addr);
    if (b.HoldsSomething()) {
      CurrentBP = b;
    } else {
      // The record keeps its place and only its state becomes off. UpdateBPActions() therefore
      // offers to set a breakpoint again where one was just cleared.
      CurrentBP.State = BP_STATE_OFF;
    }
  }
  if (WP_IsValid(CurrentWP)) {
    const CWatchpoint w = _FirstWPOrDefault(GetWPsByAddr(CurrentWP.Addr));
    // Either sign means that nothing was found at the address: an unknown state or the all-ones
    // address.
    if (w.State == BP_STATE_UNKNOWN || w.Addr == ~0ULL) {
      CurrentWP.State = BP_STATE_OFF;
    } else {
      CurrentWP = w;
    }
  }
  if (TP_HoldsSomething(CurrentTP)) {
    bool Found = false;
    // Only the first tracepoint at the address counts: the loop stops there even if that entry
    // holds nothing, and the current record is then turned off as if none had been found.
    for (const TP& t : BPModel.GetTPs()) {
      if (t.Addr != CurrentTP.Addr) continue;
      if (TP_HoldsSomething(t)) {
        CurrentTP = t;
        Found = true;
      }
      break;
    }
    if (!Found) CurrentTP.State = BP_STATE_OFF;
  }
}

void CBreakpointWindow::_ReportWPErrors() {
  CDevice* pDevice = CDevice::GetIfCreated();
  // GetIfCreated() is used so that a mere refresh does not bring a device into being; without one
  // there are no errors to report.
  if (pDevice == nullptr) return;
  WP aList[DEVBP_LIST_SIZE];
  // The count is held between 0 and the array's size, so a negative result reads nothing and a
  // larger one cannot run past aList.
  const int n = qBound(0, (int)pDevice->GetWatchpoints(aList), (int)DEVBP_LIST_SIZE);
  for (int i = 0; i < n; i++) {
    const char* sError = CONST_GetWPErrorText(aList[i].ErrorCode);
    // A null or empty text stands for an entry without an error.
    if (sError == nullptr || sError[0] == 0) continue;
    LOG_Error(QStringLiteral("Error setting data breakpoint @ 0x%1: %2")
                  .arg(QString::number(aList[i].Addr, 16).toUpper(), QString::fromUtf8(sError)));
  }
}

//
// Actions
//

// The enabled state goes to the action and to the registry's mark; visibility follows.
void CBreakpointWindow::_SetActionState(int Index, bool On) {
  // An action that does not apply is hidden, not greyed. _AssignSharedKeys() depends on this,
  // since it takes visibility as the sign that an action may claim its key.
  m_apActions[Index]->setVisible(On);
  ACTION_SetEnabled(BPWIN_FIRST_ACTION_ID + Index, On);
  m_apActions[Index]->setEnabled(On);
}

// A Clear All action: always visible, enabled while its list holds something.
void CBreakpointWindow::_SetClearAllState(int Index, bool Enabled) {
  m_apActions[Index]->setVisible(true);
  ACTION_SetEnabled(BPWIN_FIRST_ACTION_ID + Index, Enabled);
  m_apActions[Index]->setEnabled(Enabled);
}

void CBreakpointWindow::UpdateActionTexts() {
  // Rows without texts must stay at or beyond BPWIN_NUM_TEXT_ACTIONS: inside this loop a null text
  // would blank the action instead of leaving its form text.
  for (int a = 0; a < BPWIN_NUM_TEXT_ACTIONS; a++) {
    QAction* pAction = ACTION_GetQAction(BPWIN_FIRST_ACTION_ID + a);
    if (pAction == nullptr) continue;
    const char* s = ShortActionTexts ? _aActions[a].sShort : _aActions[a].sLong;
    pAction->setText(s != nullptr ? QString::fromLatin1(s) : QString());
  }
}

void CBreakpointWindow::UpdateActions() {
  // The five updates set the visibility that _AssignSharedKeys() reads, so the keys have to be
  // handed out after them.
  UpdateAllActions();
  UpdateBPActions();
  UpdateWPActions();
  UpdateTPActions();
  UpdateVCActions();
  _AssignSharedKeys();
  CModelViewWindow::UpdateActions();
}

// Breakpoint, data-breakpoint and tracepoint actions share F9, Ctrl+F9 and F8, and actions of
// different kinds may be visible together (a line with a breakpoint also offers to disable a
// tracepoint there). Qt fires neither of two visible actions with one key, so a key goes to the
// first visible action that has it, in breakpoint, data-breakpoint, tracepoint order, and the
// others show no key.
void CBreakpointWindow::_AssignSharedKeys() {
  QSet<QString> Taken;
  // Stops before Enable all and Disable all, whose common key UpdateAllActions() has already
  // settled; the vector-catch actions are not touched either.
  for (int a = 0; a < BPA_ENABLE_ALL; a++) {
    const QString Key = ACTION_GetShortcut(BPWIN_FIRST_ACTION_ID + a);
    QAction* p = m_apActions[a];
    // A hidden action does not reserve its key, so the key passes on to the next visible one. Keys
    // are compared as text, so shared keys must be spelled alike in the registry.
    const bool Owns = !Key.isEmpty() && p->isVisible() && !Taken.contains(Key);
    p->setShortcut(Owns ? _KeyOf(Key) : QKeySequence());
    if (Owns) Taken.insert(Key);
  }
}

void CBreakpointWindow::UpdateAllActions() {
  bool Disabled = false;
  bool Enabled = false;
  for (const CBreakpoint& b : BPModel.GetNonDerivedBPs()) {
    // A mixed breakpoint has both enabled and disabled parts, so it counts for both actions.
    Disabled |= b.State == BP_STATE_DISABLED || b.State == BP_STATE_MIXED;
    Enabled |= b.State == BP_STATE_ON || b.State == BP_STATE_MIXED;
  }
  for (const CWatchpoint& w : BPModel.GetWPs()) {
    Disabled |= w.State == BP_STATE_DISABLED;
    Enabled |= w.State != BP_STATE_DISABLED;
  }
  for (const TP& t : BPModel.GetTPs()) {
    Disabled |= _IsDisabledTP(t);
    Enabled |= !_IsDisabledTP(t);
  }
  _SetActionState(BPA_ENABLE_ALL, Disabled);
  _SetActionState(BPA_DISABLE_ALL, Enabled);
  // Both actions are visible when enabled and disabled entries exist together, yet only one may
  // hold the key. Disabling wins: with one entry on and one disabled the key disables all, after
  // which only Enable all is left and gets the key, so repeated presses alternate.
  const int Owner = Enabled ? BPA_DISABLE_ALL : BPA_ENABLE_ALL;
  const int Other = Enabled ? BPA_ENABLE_ALL : BPA_DISABLE_ALL;
  m_apActions[Owner]->setShortcut(_KeyOf(ACTION_GetShortcut(BPWIN_FIRST_ACTION_ID + Owner)));
  m_apActions[Other]->setShortcut(QKeySequence());
}

void CBreakpointWindow::UpdateBPActions() {
  const bool V = CurrentBP.HoldsSomething();
  // A derived breakpoint can be enabled, disabled and edited, but neither set nor cleared by
  // itself.
  const bool D = CurrentBP.IsDerived;
  const I32 S = CurrentBP.State;
  _SetActionState(BPA_SET, V && !D && S == BP_STATE_OFF);
  _SetActionState(BPA_CLEAR, V && !D && S != BP_STATE_OFF);
  // In the mixed state both this and the disable action are offered, so the user can bring all
  // parts to either state.
  _SetActionState(BPA_ENABLE, V && (S == BP_STATE_DISABLED || S == BP_STATE_MIXED));
  _SetActionState(BPA_DISABLE, V && (S == BP_STATE_ON || S == BP_STATE_MIXED));
  _SetActionState(BPA_EDIT_DIALOG, V && S != BP_STATE_OFF);
  _SetActionState(BPA_SET_DIALOG, true);
  _SetClearAllState(BPA_CLEAR_ALL_BP, !BPModel.GetBPs().isEmpty());
}

void CBreakpointWindow::UpdateWPActions() {
  // CurrentWP may be a record whose data breakpoint is gone; it is still valid, with its state
  // off, and then only setting is offered for it.
  const bool V = WP_IsValid(CurrentWP);
  const U32 S = CurrentWP.State;
  _SetActionState(BPA_SET_WP, V && S == BP_STATE_OFF);
  _SetActionState(BPA_CLEAR_WP, V && S != BP_STATE_OFF);
  _SetActionState(BPA_ENABLE_WP, V && S == BP_STATE_DISABLED);
  _SetActionState(BPA_DISABLE_WP, V && S == BP_STATE_ON);
  _SetActionState(BPA_EDIT_DIALOG_WP, V && S != BP_STATE_OFF);
  _SetActionState(BPA_SET_DIALOG_WP, true);
  _SetClearAllState(BPA_CLEAR_ALL_WP, !BPModel.GetWPs().isEmpty());
}

void CBreakpointWindow::UpdateTPActions() {
  const bool V = TP_HoldsSomething(CurrentTP);
  const U8 S = CurrentTP.State;
  const bool Start = CurrentTP.Op == TP_OP_START_TRACE;
  // With no tracepoint set the kind is still open, so both the start and the stop variant are
  // offered. Once one is set, Op decides which of the two clear, enable and disable groups
  // applies.
  _SetActionState(BPA_SET_START_TP, V && S == 0);
  _SetActionState(BPA_SET_STOP_TP, V && S == 0);
  _SetActionState(BPA_CLEAR_START_TP, V && S != 0 && Start);
  _SetActionState(BPA_CLEAR_STOP_TP, V && S != 0 && !Start);
  _SetActionState(BPA_ENABLE_START_TP, V && S == BP_STATE_DISABLED && Start);
  _SetActionState(BPA_ENABLE_STOP_TP, V && S == BP_STATE_DISABLED && !Start);
  // Tests only for not being disabled, so unlike the clear actions this is also offered for a
  // record whose state is 0.
  _SetActionState(BPA_DISABLE_START_TP, V && S != BP_STATE_DISABLED && Start);
  _SetActionState(BPA_DISABLE_STOP_TP, V && S != BP_STATE_DISABLED && !Start);
  _SetActionState(BPA_SET_DIALOG_TP, true);
  _SetClearAllState(BPA_CLEAR_ALL_TP, !BPModel.GetTPs().isEmpty());
}

int CBreakpointWindow::_CurrentVCRow() const {
  // The view may not exist yet when the actions are updated; that case and a view without a
  // current row both give -1.
  const QModelIndex Index = m_pVCView != nullptr ? m_pVCView->currentIndex() : QModelIndex();
  return Index.isValid() ? Index.row() : -1;
}

// Only the enabled state of the vector-catch actions is set, not the registry's mark.
void CBreakpointWindow::UpdateVCActions() {
  const int Row = _CurrentVCRow();
  // The row number is the bit number in the mask. With mask 5, row 2 gives (5 >> 2) & 1 = 1 and
  // offers Clear, while row 1 gives 0 and offers Set. The limit of 32 is needed because shifting a
  // 32-bit value by its width or more is undefined.
  const bool Set = Row >= 0 && Row < 32 && ((VCModel.GetMask() >> Row) & 1u) != 0;
  for (BPWIN_ACTION a : {BPA_SET_VC, BPA_CLEAR_VC}) {
    const bool On = Row >= 0 && (a == BPA_SET_VC ? !Set : Set);
    m_apActions[a]->setVisible(On);
    m_apActions[a]->setEnabled(On);
  }
  for (BPWIN_ACTION a : {BPA_CLEAR_ALL_VC, BPA_TOGGLE_VIEW_VC}) {
    m_apActions[a]->setVisible(true);
    m_apActions[a]->setEnabled(true);
  }
  // Taken from the real height, so the mark also follows a pane the user dragged open or shut.
  // setChecked() does not emit triggered(), so this does not toggle the pane.
  m_apActions[BPA_TOGGLE_VIEW_VC]->setChecked(m_pSplitter->sizes().value(1) >= _MIN_SHOWN_PANE);
}

//
// Context menus
//

QList<QAction*> CBreakpointWindow::GetContextMenuActions() {
  // With filter bars switched off a null takes the place of the toggle action, so whoever walks
  // this list has to accept null entries.
  const bool NoFilter = SYSVAR_GetInt(PREF_FILTER_BARS_DISABLED) != 0;
  return {FirstMenuSeparator(), NoFilter ? nullptr : _MvForm.pToggleFilterBar,
          m_apActions[BPA_TOGGLE_VIEW_VC], NextMenuSeparator(), _Form.pExport};
}

void CBreakpointWindow::_ExecMenu(QMenu* pMenu, const QPoint& GlobalPos) {
  if (!pMenu->isEmpty()) ExecPopupMenu(pMenu, GlobalPos);
  // Runs for a menu that was never shown too. Deletion waits for the event loop because the menu
  // may still have events pending; the actions survive it, as a menu does not own actions added to
  // it by pointer.
  pMenu->deleteLater();
}

void CBreakpointWindow::OnContextMenuRequested(QPoint Pos) {
  CTreeView* pView = GetTreeView();
  // Without the focus in the breakpoints view no menu opens, as the row actions refer to that
  // view's current row.
  if (pView == nullptr || !pView->hasFocus()) return;
  // The short texts must be chosen before UpdateActionTexts(), which reads the flag. The states
  // are then brought up to date so that the menu shows what applies right now.
  ShortActionTexts = true;
  UpdateActionTexts();
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  if (pView->currentIndex().isValid()) {
    // The whole table can be added because a menu leaves out invisible actions, and
    // UpdateActions() has just hidden those that do not fit the current record.
    for (BPWIN_ACTION a : _aRowMenu)
      pMenu->addAction(m_apActions[a]);
    AddMenuSeparator(pMenu, QString());
    for (int Id : {(int)CMD_SHOW_SOURCE, (int)CMD_SHOW_DISASSEMBLY}) {
      if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
    }
  }
  AddMenuSeparator(pMenu, QString());
  for (BPWIN_ACTION a : _aAlwaysMenu)
    pMenu->addAction(m_apActions[a]);
  pMenu->addAction(_Form.pClear);
  AddContextMenuActions(pMenu);
  _ExecMenu(pMenu, pView->viewport()->mapToGlobal(Pos));
}

void CBreakpointWindow::OnContextMenuVectorCatchRequested(const QPoint& Pos) {
  // The texts need no update here, unlike in the breakpoints menu, because the vector-catch
  // actions keep their form texts.
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  if (m_pVCView->currentIndex().isValid()) {
    pMenu->addAction(m_apActions[BPA_SET_VC]);
    pMenu->addAction(m_apActions[BPA_CLEAR_VC]);
  }
  pMenu->addAction(m_apActions[BPA_CLEAR_ALL_VC]);
  AddContextMenuActions(pMenu);
  _ExecMenu(pMenu, m_pVCView->viewport()->mapToGlobal(Pos));
}

void CBreakpointWindow::OnHeaderContextMenuVectorCatchRequested(const QPoint& Pos) {
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  // A click on the header names no row, so the actions for a single vector catch are left out.
  pMenu->addAction(m_apActions[BPA_CLEAR_ALL_VC]);
  AddContextMenuActions(pMenu);
  _ExecMenu(pMenu, m_pVCView->viewport()->mapToGlobal(Pos));
}

// The areas in order: the breakpoints header, the vector-catch header, the breakpoints rows.
void CBreakpointWindow::ShowContextMenu(QPoint Pos) {
  CTreeView* pView = GetTreeView();
  // While a cell is being edited no menu opens, which leaves the editor undisturbed.
  if (pView == nullptr || pView->IsEditing()) return;
  const QRect Header = GetHeaderRect();
  // Pos is in window coordinates; each handler receives it relative to the corner of the area that
  // was hit.
  if (Header.isValid() && Header.contains(Pos)) {
    OnHeaderContextMenuRequested(Pos - Header.topLeft());
    return;
  }
  QRect VCHeader;
  // For a hidden pane the rectangle stays invalid and the test below fails, so a click there is
  // checked against the breakpoints rows instead.
  if (m_pFilterVC->isVisible())
    VCHeader = QRect(m_pFilterVC->mapTo(this, QPoint(0, 0)), m_pFilterVC->size());
  if (VCHeader.isValid() && VCHeader.contains(Pos)) {
    OnHeaderContextMenuVectorCatchRequested(Pos - VCHeader.topLeft());
    return;
  }
  const QRect Viewport = GetViewportRect();
  // A position outside all three areas opens nothing.
  if (Viewport.contains(Pos)) OnContextMenuRequested(Pos - Viewport.topLeft());
}
