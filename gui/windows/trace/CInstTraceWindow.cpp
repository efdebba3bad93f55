// The instruction trace window: its form and actions, the device events it answers, the
// periodic scheduling of trace reads, the status and empty-window texts and the reset.
#include "gui/windows/trace/CInstTraceWindow.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLocale>
#include <QScrollBar>

#include "core/hostif.h"
#include "core/itrace.h"
#include "core/log.h"
#include "core/marker.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

class CInstTraceSession;

namespace {

// Assigned only after the constructor returns, so code that runs during construction still sees
// null here. The window's destructor sets it back to null.
CInstTraceWindow* g_pInstance = nullptr;
// Deleted by its QObject parent, the owner given to the first Serve; its destructor clears the
// pointer, after which Serve can make a new one.
CInstTraceSession* g_pSession = nullptr;

// Commands the window runs.
enum : int {
  CMD_EDIT_PREFERENCE = ACTION_ID("Edit.Preference"),
  CMD_TOOLS_TRACE_SETTINGS = ACTION_ID("Tools.TraceSettings"),
};

// The window's actions, in the order they are added to the window.
// clang-format off
const FORM_ACTION_ROW _aActionRow[] = {
  {"actionITraceExpandAll", "E&xpand All", "Expand all functions", "Expand all functions", nullptr, "Alt++", ":/Resources/Icons/toggle-small-expand-all.png", false, false, false},
  {"actionITraceCollapseAll", "C&ollapse All", "Collapse all functions", "Collapse all functions", nullptr, "Alt+-", ":/Resources/Icons/toggle-small-all.png", false, false, false},
  {"actionITraceGotoFuncTop", "First in Func&tion", "Show function top", "Scrolls to the top instruction of the function", nullptr, "Alt+Up", ":/Resources/Icons/double-arrow-up.png", false, false, false},
  {"actionITraceGotoFuncBottom", "Last in Fu&nction", "Show function bottom", "Scrolls to the bottom instruction of the function", "Function Block Bottom", "Alt+Down", ":/Resources/Icons/double-arrow-down.png", false, false, false},
  {"actionITraceGotoBlockTop", "First in Trace Blo&ck", "Show trace block top", "Scrolls to the top instruction of the trace block", nullptr, "Alt+Home", ":/Resources/Icons/double-arrow-up-slash.png", false, false, false},
  {"actionITraceGotoBlockBottom", "Last in Trace Bloc&k", "Show trace block bottom", "Scrolls to the bottom instruction of the trace block", "Trace Block Bottom", "Alt+End", ":/Resources/Icons/double-arrow-down-slash.png", false, false, false},
  {"actionITraceShowInstEnc", "&Instruction Encodings", "Show instruction encodings", "Show instruction encodings", nullptr, nullptr, nullptr, true, false, false},
  {"actionITraceToggleTimeRef", "Toggle Re&ference", "Toggle time reference", "Toggle time reference point", nullptr, "R", nullptr, false, false, false},
  {"actionITraceClearTimeRefs", "Clear &All References", "Clear all time references", "Clear all time reference points", nullptr, nullptr, nullptr, false, false, false},
  {"actionITraceGotoTimeRef", "&Go To Reference", "Go to time reference", "Goto time reference point", nullptr, nullptr, nullptr, false, false, false},
  {"actionITraceFindNext", "Find Next", "Find next occurence", "Finds the next occurence of the current search string", nullptr, "F3", nullptr, false, false, false},
  {"actionITraceFindPrev", "Find Previous", "Find previous occurence", "Finds the previous occurence of the current search string", nullptr, "Shift+F3", nullptr, false, false, false},
  {"actionITraceFindNextUnderCursor", "Find Next Under Cursor", "Find next occurence", "Finds the next occurence of the selected text", nullptr, "Ctrl+F3", nullptr, false, false, false},
  {"actionITraceSetSyncWithCode", "Sync With Code", "Sync itrace with code windows", "Sync itrace with code windows", nullptr, "Ctrl+Q", nullptr, true, false, true},
};
// clang-format on
enum : int {
  // These values index _aActionRow, m_apActions and the constructor's aSlot table, so a new action
  // needs its entry at the same position in all three.
  ACT_EXPAND_ALL,
  ACT_COLLAPSE_ALL,
  ACT_FUNC_TOP,
  ACT_FUNC_BOTTOM,
  ACT_BLOCK_TOP,
  ACT_BLOCK_BOTTOM,
  ACT_SHOW_ENC,
  ACT_TOGGLE_REF,
  ACT_CLEAR_REFS,
  ACT_GOTO_REF,
  ACT_FIND_NEXT,
  ACT_FIND_PREV,
  ACT_FIND_UNDER_CURSOR,
  ACT_SYNC,
  NUM_ACTIONS
};
// Catches a row without its enumerator or the reverse. It compares counts only; two rows in
// exchanged order still compile.
static_assert(sizeof(_aActionRow) / sizeof(_aActionRow[0]) == NUM_ACTIONS, "one row per action");

// The shared commands whose shortcuts work inside the window, after its own actions.
const char* const _aSharedActions[] = {
    "actionShowSource", "actionShowDisassembly", "actionBPSet",
    "actionBPClear",    "actionBPEditDialog",    "actionEditCopy",
};

// Installed as the store's log callback by the session. A null text is logged as an empty one, and
// a severity other than error or warning goes out as information.
void _StoreMessage(const char* sText, int Severity) {
  const QString Text = QString::fromUtf8(sText ? sText : "");
  if (Severity == ITRACE_LOG_ERROR)
    LOG_Error(Text);
  else if (Severity == ITRACE_LOG_WARNING)
    LOG_Warning(Text);
  else
    LOG_Info(Text);
}

// The capability flag of the configured trace source: pins, buffer, or the third for others.
bool _TraceSourceCapable() {
  // Without a device object the answer is true, so the window says "No data" for a pins or buffer
  // source instead of calling it unsupported.
  const CDevice* pDevice = CDevice::GetIfCreated();
  const I64 Source = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const int Flag = Source == CDevice::TRACE_SOURCE_PINS     ? 0
                   : Source == CDevice::TRACE_SOURCE_BUFFER ? 1
                                                            : 2;
  return pDevice ? pDevice->GetTraceState().aTraceSourceCapability[Flag].load() : true;
}

// Separates the two capture sources from the other settings, for the empty window's text and
// button.
bool _IsTraceSourceCapture(I64 Source) {
  return Source == CDevice::TRACE_SOURCE_PINS || Source == CDevice::TRACE_SOURCE_BUFFER;
}

} // namespace

// What the trace keeps without the window; a device listener from where the window's place is
// served, so it hears the device where the window made at that place would.
class CInstTraceSession : public QObject, public CDeviceEventListener {
public:
  // The hooks set here are global, so there may be only one session at a time; Serve keeps to
  // that.
  explicit CInstTraceSession(QObject* pOwner) : QObject(pOwner) {
    ITRACE_LogCallback = &_StoreMessage;
    // The time references, compared as signed times.
    if (MARKER_GetList()->paItems == nullptr) VEC_InitU64(MARKER_GetList(), 1);
    MARKER_GetList()->IsSigned = 1;
    // New data moves the find results' positions: they go before the window's rows follow.
    connect(CViewStreams::GetInstance(), &CViewStreams::TraceRead, this,
            [](const VIEW_TRACE_READ& r) {
              if (r.Accepted > 0) CInstTraceWindow::_RemoveFindResults();
            });
    // The body of Export.Trace, which the main window's dispatch point runs.
    CMDBODY_Register(ACTION_ID("Export.Trace"), &CInstTraceWindow::_RunExportCommand);
    CInstTraceWindow::_InstallFindSource(true);
  }
  ~CInstTraceSession() override {
    // Compared first, so that a callback installed by someone else in the meantime stays in place.
    if (ITRACE_LogCallback == &_StoreMessage) ITRACE_LogCallback = nullptr;
    CInstTraceWindow::_InstallFindSource(false);
    VEC_FreeU64(MARKER_GetList());
    if (g_pSession == this) g_pSession = nullptr;
  }
  // A new connection is a new program run: its start failure is logged again.
  void OnDeviceConnectDone(I32) override { m_StartFailureLogged = false; }
  // Logs the first failure of a connection and stays silent until OnDeviceConnectDone clears the
  // flag: three failed starts in one connection give one log line. Without a device object the
  // reason is left empty.
  void OnDeviceStartInstTraceFailed() override {
    if (m_StartFailureLogged) return;
    m_StartFailureLogged = true;
    const CDevice* pDevice = CDevice::GetIfCreated();
    LOG_Error(QStringLiteral("Instruction trace could not be started: ") +
              QString::fromUtf8(pDevice ? pDevice->GetErrorMsg(CDevice::ERR_MSG_INST_TRACE) : ""));
  }

  // Replaced as a whole by each Serve call. Both function pointers may be null, so they are
  // checked before use.
  INSTTRACE_SERVICE Service;

private:
  bool m_StartFailureLogged = false;
};

// The owner counts only on the call that makes the session. If the window served itself first with
// an empty service, a later call still supplies the functions, but the session remains the
// window's child and ends with it.
void CInstTraceWindow::Serve(QObject* pOwner, const INSTTRACE_SERVICE& Service) {
  if (g_pSession == nullptr) g_pSession = new CInstTraceSession(pOwner);
  g_pSession->Service = Service;
}

bool CInstTraceWindow::IsServed() {
  return g_pSession != nullptr;
}

// Tries the existing window, then the service's maker, and last GetInstance without a parent. A
// maker that returns null is treated like a missing one, so the caller gets a window in each case.
CInstTraceWindow* CInstTraceWindow::GetMade() {
  if (g_pInstance != nullptr) return g_pInstance;
  if (g_pSession != nullptr && g_pSession->Service.pfMake != nullptr) {
    if (CInstTraceWindow* pWindow = g_pSession->Service.pfMake()) return pWindow;
  }
  return GetInstance();
}

// Does what ResetTrace does, less the model. The service callback takes the place of the
// TimeReferencesChanged signal, which needs a window to emit it.
bool CInstTraceWindow::ResetMadeOrNot() {
  if (g_pInstance != nullptr) {
    g_pInstance->ResetTrace();
    return true;
  }
  if (g_pSession == nullptr) return false;
  _ClearStore();
  _RemoveFindResults();
  if (g_pSession->Service.pfTimeRefsChanged != nullptr) g_pSession->Service.pfTimeRefsChanged();
  return true;
}

void CInstTraceWindow::OnStoreRebuiltUnmade() {
  // A window that exists rebuilds itself in OnInstCacheUpdated or OnDebugSnapshotLoaded; going on
  // here would do the work twice.
  if (g_pInstance != nullptr) return;
  // A hidden window's rebuild takes the newest block; with none it only logs.
  if (ITRACE_GetInstsToBlockEnd(0) == 0) {
    // False writes the line for entering a rebuild and true the one for leaving it, so the log
    // reads like a rebuild that found nothing.
    _LogRebuild(false);
    _LogRebuild(true);
    return;
  }
  // Making the window may already have put rows into its model, so it is emptied before the
  // rebuild, as the other callers do.
  CInstTraceWindow* pWindow = GetMade();
  pWindow->Clear();
  pWindow->ProcessTraceBuffer();
}

void CInstTraceWindow::NoteStop() {
  CViewStreams::GetInstance()->NoteStop();
}

// The parent is used only by the call that creates the window; later calls ignore it.
CInstTraceWindow* CInstTraceWindow::GetInstance(QWidget* pParent) {
  if (!g_pInstance) g_pInstance = new CInstTraceWindow(pParent);
  return g_pInstance;
}

CInstTraceWindow* CInstTraceWindow::GetIfCreated() {
  return g_pInstance;
}

CInstTraceWindow::CInstTraceWindow(QWidget* pParent)
    : CWindow(pParent, QStringLiteral("Instruction Trace")) {
  // Makes the type known to Qt by name, as queued signals with a TRIPLE argument need.
  qRegisterMetaType<TRIPLE>("TRIPLE");
  setObjectName(QStringLiteral("InstTraceWindow"));
  // Must precede the TraceRead connection below. Qt calls slots in the order they were connected,
  // so the session removes the find results before _OnTraceRead moves the rows they refer to.
  if (g_pSession == nullptr) Serve(this, INSTTRACE_SERVICE());
  _BuildForm();
  setContextMenuPolicy(Qt::CustomContextMenu);
  m_pBlinkTimer = new CTimer(this);
  m_pBlinkTimer->setInterval(500);
  m_pVScroll->hide();
  m_pHScroll->hide();
  for (QAction* pAction : m_apActions)
    addAction(pAction);
  // Adding the shared actions makes their shortcuts work here. A name that is not found, or has no
  // QAction, is passed over.
  for (const char* sName : _aSharedActions) {
    const int Id = ACTION_FindByObjectName(QLatin1String(sName));
    if (QAction* pShared = Id >= 0 ? ACTION_GetQAction(Id) : nullptr) addAction(pShared);
  }
  // The rows survive hiding and disconnecting, so a finished trace can still be read.
  // OnVisibilityChanged makes up for reads missed while hidden.
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  connect(CViewStreams::GetInstance(), &CViewStreams::TraceRead, this,
          &CInstTraceWindow::_OnTraceRead);
  connect(m_pBlinkTimer, &QTimer::timeout, this, &CInstTraceWindow::OnCursorBlinkTimeout);
  for (QScrollBar* pBar : {m_pVScroll, m_pHScroll}) {
    // Sent for user actions on the bar before it takes over the new value, so the handler can
    // still adjust it; valueChanged below also follows changes made by code.
    connect(pBar, &QAbstractSlider::actionTriggered, this,
            &CInstTraceWindow::OnScrollBarActionTriggered);
    connect(pBar, &QAbstractSlider::valueChanged, this, &CInstTraceWindow::OnScrollBarValueChanged);
  }
  using SLOT_FUNC = void (CInstTraceWindow::*)();
  // In the order of the ACT_ values: the loop below connects action i to slot i.
  static const SLOT_FUNC aSlot[NUM_ACTIONS] = {
      &CInstTraceWindow::OnActionExpandAllTriggered,
      &CInstTraceWindow::OnActionCollapseAllTriggered,
      &CInstTraceWindow::OnActionGotoFuncTopTriggered,
      &CInstTraceWindow::OnActionGotoFuncBottomTriggered,
      &CInstTraceWindow::OnActionGotoBlockTopTriggered,
      &CInstTraceWindow::OnActionGotoBlockBottomTriggered,
      &CInstTraceWindow::OnActionShowInstEncodingsTriggered,
      &CInstTraceWindow::OnActionToggleTimeRefTriggered,
      &CInstTraceWindow::OnActionClearAllTimeRefs,
      &CInstTraceWindow::OnActionGotoTimeRefTriggered,
      &CInstTraceWindow::OnActionFindNextTriggered,
      &CInstTraceWindow::OnActionFindPreviousTriggered,
      &CInstTraceWindow::OnActionFindNextUnderCursorTriggered,
      &CInstTraceWindow::OnActionSetSyncWithCodeTriggered,
  };
  for (int i = 0; i < NUM_ACTIONS; i++)
    ConnectAction(m_apActions[i], this, aSlot[i]);
  installEventFilter(this);
  m_pCanvas->installEventFilter(this);
  // Local copies, because SetFont takes a reference and changes the code font's hinting. Both
  // calls need the canvas and side bar from _BuildForm.
  QFont AsmFont = GetAppFont(FONT_ASM_CODE);
  SetFont(FONT_ASM_CODE, AsmFont);
  QFont AppFont = GetAppFont(FONT_APP);
  SetFont(FONT_APP, AppFont);
  _ClearBlocks();
  emit ContentChanged();
}

// Runs early in the constructor, since the lines after it use the canvas, scroll bars, side bar
// and actions made here.
void CInstTraceWindow::_BuildForm() {
  QWidget* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("InstrTraceWindow"));
  pCentral->resize(468, 543);
  pCentral->setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/function.png")));
  pCentral->setAutoFillBackground(true);
  QGridLayout* pGrid = new QGridLayout(pCentral);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  m_pCanvas = new QWidget(pCentral);
  m_pCanvas->setObjectName(QStringLiteral("canvasWidget"));
  // Delivers mouse moves without a pressed button too, which hovering needs.
  m_pCanvas->setMouseTracking(true);
  m_pCanvas->setAttribute(Qt::WA_OpaquePaintEvent); // the paint fills it wholly first
  m_pCanvas->setFocusPolicy(Qt::StrongFocus);
  m_pVScroll = new QScrollBar(Qt::Vertical, pCentral);
  m_pVScroll->setObjectName(QStringLiteral("verticalScrollBar"));
  m_pHScroll = new QScrollBar(Qt::Horizontal, pCentral);
  m_pHScroll->setObjectName(QStringLiteral("horizontalScrollBar"));
  // Fills the corner where the two scroll bars meet.
  QFrame* pSpacer = new QFrame(pCentral);
  pSpacer->setObjectName(QStringLiteral("spacerFrame"));
  pSpacer->setFrameShape(QFrame::NoFrame);
  pSpacer->setFrameShadow(QFrame::Raised);
  pSpacer->setAutoFillBackground(true);
  pGrid->addWidget(m_pCanvas, 0, 0);
  pGrid->addWidget(m_pVScroll, 0, 1);
  pGrid->addWidget(m_pHScroll, 1, 0);
  pGrid->addWidget(pSpacer, 1, 1);
  // Appended in table order, which is what lets the ACT_ values index m_apActions.
  for (const FORM_ACTION_ROW& Row : _aActionRow)
    m_apActions.append(ACTIONROW_Make(this, Row));
  // Holds only until UpdateActions reads PREF_TRACE_SYNC_WITH_CODE.
  m_apActions[ACT_SYNC]->setChecked(true);
  ACTION_LinkWidgetActions(this);
  setCentralWidget(pCentral);
  // Focus given to the window goes on to the canvas, where the keys are wanted.
  setFocusProxy(m_pCanvas);
  // Kept for its scaled breakpoint and tracepoint pictures only.
  m_pSideBar = new CSideBar(this);
  m_pSideBar->hide();
  m_pSideBar->LoadIcons();
}

// Clearing the pointer lets GetInstance make a new window later. A session owned by another object
// lives on and keeps serving the trace.
CInstTraceWindow::~CInstTraceWindow() {
  _ClearBlocks();
  if (g_pInstance == this) g_pInstance = nullptr;
}

// Searches the window's own actions only, by exact object name; the shared commands added in the
// constructor are not found here and give null.
QAction* CInstTraceWindow::GetAction(const char* sObjectName) const {
  for (QAction* pAction : m_apActions)
    if (pAction->objectName() == QLatin1String(sObjectName)) return pAction;
  return nullptr;
}

//
// Device events and reads
//

void CInstTraceWindow::OnDeviceInstTraceStartFailed(I32, I32) {
  // The session logs the reason for the failure; the window only announces a change of content.
  emit ContentChanged();
}

// A stop: the view's stream reads start over (they hear of the stop themselves as well).
void CInstTraceWindow::Update(U64, U8) {
  NoteStop();
}

bool CInstTraceWindow::IsUpdating() {
  return CViewStreams::GetInstance()->IsTraceUpdating();
}

// A read went into the trace store (CViewStreams): the rows follow it.
void CInstTraceWindow::_OnTraceRead(const VIEW_TRACE_READ& r) {
  // Reads that arrive while the window is hidden are not added here; OnVisibilityChanged notices
  // the shortfall and rebuilds.
  if (r.Accepted > 0 && IsVisible())
    _AddTraceData((U32)r.Accepted, r.paPC, r.NewRun, r.ShortRead, r.HaltReason, r.Dropped);
}

// A round of the tick read the streams: the canvas and the cursor follow the store.
void CInstTraceWindow::OnViewChanged(U32 Mask) {
  CWindow::OnViewChanged(Mask);
  if (!(Mask & VIEW_TICK)) return;
  if (_NeedsRepaint()) _UpdateCanvas();
  if (GetTotalInstCount() > 0) {
    // Starting a running QTimer begins its interval again, so with ticks closer together than 500
    // ms the cursor would never blink without this check.
    if (!m_pBlinkTimer->isActive()) m_pBlinkTimer->start();
  } else {
    m_pBlinkTimer->stop();
  }
}

void CInstTraceWindow::OnDebugSnapshotLoaded() {
  Clear();
  ProcessTraceBuffer();
}

void CInstTraceWindow::OnInstCacheUpdated() {
  Clear();
  ProcessTraceBuffer();
}

void CInstTraceWindow::OnVisibilityChanged(bool Visible) {
  // A complete model holds one instruction more than the store, the current PC. With 500 records
  // it has 501; if the store grew to 800 while the window was hidden, 501 is less than 801 and the
  // model is rebuilt.
  if (Visible && (U64)GetTotalInstCount() < ITRACE_GetNumInsts() + 1) {
    Clear();
    ProcessTraceBuffer();
  }
}

//
// Reset, clear, status
//

void CInstTraceWindow::_ClearStore() {
  // Touches no window state, so ResetTrace and ResetMadeOrNot can share it. The device is asked to
  // flush only while connected; the local store is emptied either way.
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice && pDevice->IsConnected()) pDevice->FlushSimpleInstTraceBufferAsync();
  ITRACE_Clear();
  // Only the count is reset, so the list keeps its signed comparison for the next references.
  MARKER_GetList()->NumItems = 0;
}

// The store is emptied before Clear emits ContentChanged, so whoever reacts to the signal already
// finds it empty.
void CInstTraceWindow::ResetTrace() {
  _ClearStore();
  Clear();
  _RemoveFindResults();
  emit TimeReferencesChanged();
}

// Empties the model and its view state but leaves the store and the time references alone, which
// is why ProcessTraceBuffer can fill the window again afterwards.
void CInstTraceWindow::Clear() {
  _ClearBlocks();
  m_ContentWidth = 0;
  m_PinnedRow = -1;
  // The old positions name rows that are gone. Equal cursor and anchor also mean that nothing is
  // selected.
  m_Cursor = m_Anchor = TRIPLE();
  emit ContentChanged();
}

// The count is of display instructions, so it includes the current PC's line, and it is grouped as
// the user's locale writes numbers.
QString CInstTraceWindow::GetStatusText() {
  return QStringLiteral("Instruction trace: ") + QLocale().toString(GetTotalInstCount()) +
         QStringLiteral(" instructions");
}

// A source the device does not support counts as empty even when blocks are held, so the
// explanation is shown instead of old rows.
bool CInstTraceWindow::IsEmpty() {
  return !_TraceSourceCapable() || m_Blocks.NumItems == 0;
}

QString CInstTraceWindow::GetEmptyWindowText(DEBUG_STATES) {
  if (_IsTraceSourceCapture(SYSVAR_GetInt(VAR_TRACE_SOURCE))) {
    if (_TraceSourceCapable()) return QStringLiteral("No data");
    return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
  }
  return QStringLiteral("Instruction trace disabled");
}

// Offers the button exactly where GetEmptyWindowText reports the trace as disabled. The two test
// the same conditions and must change together.
QString CInstTraceWindow::GetEmptyWindowButtonText(DEBUG_STATES) {
  if (_IsTraceSourceCapture(SYSVAR_GetInt(VAR_TRACE_SOURCE)) && _TraceSourceCapable())
    return QString();
  return QStringLiteral("Configure Trace");
}

void CInstTraceWindow::OnEmptyWindowButtonClicked() {
  ACTION_Execute(CMD_TOOLS_TRACE_SETTINGS);
}

void CInstTraceWindow::UpdateActions() {
  // The check marks are copied from the preferences, which may have been changed from outside this
  // window.
  m_apActions[ACT_SHOW_ENC]->setChecked(SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ITRACE) != 0);
  const bool HasRefs = MARKER_GetList()->NumItems > 0;
  // With no time references there is nothing to clear or go to, so both entries disappear.
  m_apActions[ACT_CLEAR_REFS]->setVisible(HasRefs);
  m_apActions[ACT_GOTO_REF]->setVisible(HasRefs);
  m_apActions[ACT_SYNC]->setChecked(SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE) != 0);
  CWindow::UpdateActions();
}

//
// Actions
//

void CInstTraceWindow::OnActionExpandAllTriggered() {
  ExpandAll();
}

void CInstTraceWindow::OnActionCollapseAllTriggered() {
  CollapseAll();
}

void CInstTraceWindow::OnActionShowInstEncodingsTriggered() {
  // Qt has already flipped a checkable action when its slot runs, so isChecked gives the new
  // value. The change goes through the preference command, and UpdateActions later reads the
  // result back.
  ACTION_Execute(CMD_EDIT_PREFERENCE, (int)PREF_SHOW_ENCODINGS_ITRACE,
                 (qint64)(m_apActions[ACT_SHOW_ENC]->isChecked() ? 1 : 0));
}

void CInstTraceWindow::OnActionSetSyncWithCodeTriggered() {
  ACTION_Execute(CMD_EDIT_PREFERENCE, (int)PREF_TRACE_SYNC_WITH_CODE,
                 (qint64)(m_apActions[ACT_SYNC]->isChecked() ? 1 : 0));
}

// Find in trace comes with its own part of the window.
void CInstTraceWindow::OnActionFindNextTriggered() {
  CFindInTraceDialog::GetInstance()->OnButtonFindNextClicked();
}

void CInstTraceWindow::OnActionFindPreviousTriggered() {
  CFindInTraceDialog::GetInstance()->OnButtonFindPrevClicked();
}

void CInstTraceWindow::OnActionFindNextUnderCursorTriggered() {
  CFindInTraceDialog::GetInstance()->FindNextUnderCursor();
}

//
// Context menu, focus, fonts
//

void CInstTraceWindow::OnContextMenuRequested(QPoint Pos) {
  if (IsEmpty()) return;
  // Brings visibility and check marks up to date before the entries are put into the menu.
  UpdateActions();
  CPopupMenu Menu(this);
  // Leaves out a command that cannot be found instead of adding an empty entry.
  auto AddShared = [&](const char* sName) {
    const int Id = ACTION_FindByObjectName(QLatin1String(sName));
    if (QAction* pAction = Id >= 0 ? ACTION_GetQAction(Id) : nullptr) Menu.addAction(pAction);
  };
  // Cursor and anchor differ only when something is selected, so Copy is offered only then.
  if (m_Cursor != m_Anchor) {
    AddMenuSeparator(&Menu, QStringLiteral("Edit"));
    AddShared("actionEditCopy");
  }
  AddMenuSeparator(&Menu, QStringLiteral("Breakpoints"));
  for (const char* s :
       {"actionBPClear", "actionBPClearStartTP", "actionBPClearStopTP", "actionBPSet",
        "actionBPEditDialog", "actionBPSetStartTP", "actionBPSetStopTP"})
    AddShared(s);
  AddMenuSeparator(&Menu, QStringLiteral("Show"));
  AddShared("actionShowSource");
  AddShared("actionShowDisassembly");
  AddMenuSeparator(&Menu, QStringLiteral("Time References"));
  for (int i : {ACT_TOGGLE_REF, ACT_CLEAR_REFS, ACT_GOTO_REF})
    Menu.addAction(m_apActions[i]);
  AddMenuSeparator(&Menu, QStringLiteral("Navigation"));
  for (int i : {ACT_FUNC_TOP, ACT_FUNC_BOTTOM, ACT_BLOCK_TOP, ACT_BLOCK_BOTTOM})
    Menu.addAction(m_apActions[i]);
  AddMenuSeparator(&Menu, QStringLiteral("Expansion"));
  Menu.addAction(m_apActions[ACT_EXPAND_ALL]);
  Menu.addAction(m_apActions[ACT_COLLAPSE_ALL]);
  AddMenuSeparator(&Menu, QStringLiteral("View"));
  Menu.addAction(m_apActions[ACT_SHOW_ENC]);
  Menu.addAction(m_apActions[ACT_SYNC]);
  _CreateTimestampMenu(&Menu);
  AddMenuSeparator(&Menu, QStringLiteral("Other"));
  AddShared("actionTimelineReset");
  AddShared("actionFindTextInTrace");
  Menu.addAction(_Form.pExport);
  // Pos is in window coordinates, not the canvas's; ShowContextMenu hands it on unchanged.
  ExecPopupMenu(&Menu, mapToGlobal(Pos));
}

void CInstTraceWindow::ShowContextMenu(QPoint Pos) {
  // Pos is mapped to the canvas for the test, so a request over a scroll bar or the corner opens
  // no menu.
  if (m_pCanvas->contentsRect().contains(m_pCanvas->mapFrom(this, Pos)))
    OnContextMenuRequested(Pos);
}

QPoint CInstTraceWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  const QRect r = GetLineRect(m_Cursor);
  // A menu opened from the keyboard appears under the cursor's line, 10 pixels in from its left
  // edge. If that line does not exist, the event's own position is used, as for the mouse.
  if (pEvent->reason() != QContextMenuEvent::Mouse && r.isValid())
    return m_pCanvas->mapTo(this, QPoint(r.left() + 10, r.bottom()));
  return mapFromGlobal(pEvent->globalPos());
}

void CInstTraceWindow::OnFocusChanged(bool HasFocus) {
  // A header line stands for the instruction just below its row.
  if (HasFocus) {
    const bool OnLine = !m_Cursor.IsNull() && m_Cursor.Inst < GetRowInstCount(m_Cursor.Row);
    emit InstSelected(OnLine ? GetInstAddr(GetRowInstIdx(m_Cursor.Row) + m_Cursor.Inst) : ~0ULL);
  }
  UpdateActions();
  if (CDockWindow* pDock = GetDock()) pDock->SetFocusStyle(HasFocus);
}

// Takes the code font's sizes from the application's metrics but the header height from the font
// passed in. Other font IDs return before the layout work, since no size here depends on them.
void CInstTraceWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_ASM_CODE) {
    // Qt 6 has no integer-metrics strategy; full hinting keeps glyph advances on whole pixels.
    Font.setHintingPreference(QFont::PreferFullHinting);
    m_LineHeight = GetAppFontLineHeight(FONT_ASM_CODE);
    const QFontMetrics* pMetrics = GetAppFontMetrics(FONT_ASM_CODE);
    // Code columns are placed by one character width; 8 pixels stand in when there are no metrics.
    m_CharWidth = pMetrics ? pMetrics->horizontalAdvance(QLatin1Char('X')) : 8;
    m_IconSize = m_LineHeight;
    // A line height of 20 gives icons of 20, small icons of 13 (13.3 cut off) and side bar
    // pictures of 15; the max below keeps the latter at 1 or more for tiny fonts.
    m_SmallIconSize = (int)(m_LineHeight * 2 / 3.0);
    m_pCanvas->setFont(Font);
    m_pSideBar->ScaleIcons(std::max(m_LineHeight - 5, 1));
    m_pSideBar->update();
  } else if (FontID == FONT_APP) {
    m_HeaderHeight = QFontMetrics(Font).height();
  } else {
    return;
  }
  // The order matters: block heights come first, then positions, which add up the heights of the
  // newer blocks, then the content size. Heights of 100 and 60 put blocks 0, 1 and 2 at 0, 100 and
  // 160 pixels from the bottom.
  _UpdateAllLayouts();
  _UpdateBlockPositions();
  _UpdateContentSize();
}

// Line and header heights come from the fonts, not the window's size, so the block layout stays
// valid and only the content size is worked out again.
void CInstTraceWindow::OnSizeChanged(int, int) {
  _UpdateContentSize();
}
