// CCodeProfileWindow: construction, the form and its command binding, the window operations,
// the view options, resets, the context menu and item clicks.
#include "gui/windows/trace/CCodeProfileWindow.h"

#include <QAction>
#include <QDebug>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>

#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/actionrow.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/icons.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/trace/CCodeProfileItemDelegate.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

namespace {

const char* const _sName = "Code Profile";
const int _FORM_WIDTH = 252;     // initial size of the form
const int _FORM_HEIGHT = 240;    // initial size of the form
const int _UPDATE_TICK_MS = 100; // live-update timer
const int _ANSWER_YES = 1;       // a prompt's Yes

// The constructor sets this pointer and the destructor clears it; GetInstance and GetIfCreated
// hand it out. It has no lock, so it must stay on the GUI thread.
CCodeProfileWindow* g_pInstance = nullptr; // the one window

// Commands the window runs or shows.
enum : int {
  CMD_TOOLS_TRACE_SETTINGS = ACTION_ID("Tools.TraceSettings"),
  CMD_TIMELINE_RESET = ACTION_ID("Timeline.Reset"),
  CMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  CMD_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
  CMD_PROFILE_RESET = ACTION_ID("Profile.Reset"),
  CMD_COVERAGE_EXCLUDE_NOPS = ACTION_ID("Coverage.ExcludeNOPs"),
  CMD_BP_SET = ACTION_ID("actionBPSet"),
  CMD_BP_CLEAR = ACTION_ID("actionBPClear"),
};

// One form action with its slot.
struct CP_ACTION_ROW {
  FORM_ACTION_ROW Row;                  // how it is made
  void (CCodeProfileWindow::*pfSlot)(); // null: no slot
};
// Fills the columns that differ between rows and gives the rest the same null or false. The rows
// below are read by CP_ACTION value, so they must keep the order of that enum: row 0 is CPA_RESET,
// row 1 CPA_FILE_OPEN. One row too many does not compile, but a missing row compiles and leaves a
// zero-filled entry at the end, with the later rows shifted.
#define R(Name, Text, Tip, Shortcut, Icon, Check, Slot)                                            \
  { {Name, Text, Tip, nullptr, nullptr, Shortcut, Icon, Check, false, false}, Slot }
// clang-format off
const CP_ACTION_ROW _aActions[CCodeProfileWindow::CPA_NUM_ACTIONS] = {
  R("actionCPReset", "&Reset Execution Counters", "Reset Code Profile", "Shift+R", nullptr, false, &CCodeProfileWindow::OnActionResetTriggered),
  R("actionCPFileOpen", "Open F&ile", "Open File", "Ctrl+O", "folder-open-document-text.png", false, &CCodeProfileWindow::OnActionFileOpenTriggered),
  R("actionCPGroupBySrcFile", "Group B&y Files", "Group By Files", nullptr, nullptr, true, &CCodeProfileWindow::OnActionGroupBySrcFileTriggered),
  R("actionCPSortWithFilter", "Sort Res&pects Filters", "Respect filters when sorting", nullptr, nullptr, true, &CCodeProfileWindow::OnActionSortWithFilterTriggered),
  R("actionCPParentRelativeLoad", "Parent-Relative L&oad", "Parent-Relative Load", nullptr, nullptr, true, &CCodeProfileWindow::OnActionParentRelativeLoadTriggered),
  R("actionCPShowLoad", "Show &Load", nullptr, "Shift+L", "clock-select.png", true, nullptr),
  R("actionCPShowCoverage", "Show &Coverage", "&Show Coverage", "Ctrl+E", "edit-percent.png", true, nullptr),
  R("actionCPToggleFilters", "&Apply Filter", "Applies a data filter to the selected symbol", "Shift+F", "funnel--plus.png", false, &CCodeProfileWindow::OnActionToggleFiltersTriggered),
  R("actionCPShowFilters", "&Show Filters...", "Show Filters", nullptr, "funnel--eye.png", false, &CCodeProfileWindow::OnActionShowFiltersTriggered),
  R("actionCPRemoveAllFilters", "&Remove All Filters", "Removes all Filters", "Ctrl+Shift+F", "broom-filter.png", false, &CCodeProfileWindow::OnActionRemoveAllFiltersTriggered),
  R("actionCPShowInSource", "Execution Counters in S&ource", "Show Code Profile in Source Viewer", nullptr, nullptr, true, &CCodeProfileWindow::OnActionShowProfileInSrcTriggered),
  R("actionCPShowInDisassembly", "Execution Counters in Disasse&mbly", "Execution Counters in Disassembly", nullptr, nullptr, true, &CCodeProfileWindow::OnActionShowProfileInDasmTriggered),
  R("actionCPExcludeFromLoad", "Excluded From &Load", "ExcludeFromLoad", nullptr, nullptr, true, &CCodeProfileWindow::OnActionExcludeFromLoadTriggered),
  R("actionCPExcludeFromCov", "Excluded From Code Covera&ge", "ExcludeFromCoverage", nullptr, nullptr, true, &CCodeProfileWindow::OnActionExcludeFromCovTriggered),
  R("actionProfileExclude", "E&xclude...", "Exclude Items", nullptr, "funnel--minus.png", false, &CCodeProfileWindow::OnActionProfileExcludeTriggered),
  R("actionProfileInclude", "&Include...", "Include Items", nullptr, "funnel--plus.png", false, &CCodeProfileWindow::OnActionProfileIncludeTriggered),
  R("actionProfileReset", "&Reset", "Reset Data", nullptr, "funnel--plus.png", false, &CCodeProfileWindow::OnActionProfileResetTriggered),
  R("actionCoverageExclude", "Exclude...", "Exclude Items", nullptr, "funnel--minus.png", false, &CCodeProfileWindow::OnActionCoverageExcludeTriggered),
  R("actionCoverageExcludeNOPs", "Exclude All Trailing &NOPs", "Exclude Trailing NOP Instructions", nullptr, "funnel--minus.png", false, &CCodeProfileWindow::OnActionCoverageExcludeNOPsTriggered),
  R("actionCoverageInclude", "Include...", "Include Items", nullptr, "funnel--plus.png", false, &CCodeProfileWindow::OnActionCoverageIncludeTriggered),
};
// clang-format on
#undef R

// The three user settings: number, key, action and view option, in one table.
struct CP_USER_SETTING {
  int Number;                        // program-wide user-setting number
  const char* sKey;                  // key in the user file
  CCodeProfileWindow::CP_ACTION Act; // its action
  U32 Option;                        // the model's view option
};
// Each row ties the check mark of an action to a model option. A new setting needs only a row
// here, since the user-setting methods below all search or walk this table.
const CP_USER_SETTING _aSettings[] = {
    {32, "GroupByFiles", CCodeProfileWindow::CPA_GROUP_BY_FILES, CPM_GROUP_BY_FILES},
    {33, "SortRespectsFilters", CCodeProfileWindow::CPA_SORT_WITH_FILTER,
     CPM_SORT_RESPECTS_FILTERS},
    {34, "ParentRelativeLoad", CCodeProfileWindow::CPA_PARENT_RELATIVE, CPM_PARENT_RELATIVE_LOAD},
};

// Null means the number is not one of this window's own; the callers then pass the request on to
// CModelViewWindow.
const CP_USER_SETTING* _SettingByNumber(int Number) {
  for (const CP_USER_SETTING& s : _aSettings) {
    if (s.Number == Number) return &s;
  }
  return nullptr;
}

// The comparison is case-sensitive, so "groupbyfiles" does not match "GroupByFiles" and goes to
// the base class like any other unknown key.
const CP_USER_SETTING* _SettingByKey(const QString& Key) {
  for (const CP_USER_SETTING& s : _aSettings) {
    if (Key == QLatin1String(s.sKey)) return &s;
  }
  return nullptr;
}

QAction* _TableAction(int Id) {
  return ACTION_GetQAction(Id);
}

bool _IsTraceSourceCapture(I64 Source) {
  return Source == CDevice::TRACE_SOURCE_PINS || Source == CDevice::TRACE_SOURCE_BUFFER;
}

// Marks a command action made before the window (MakeCommandActions).
const char* const _sMadeBeforeProperty = "madeBeforeWindow";

// The command action of that object name made before the window, still bound; null when none.
QAction* _CommandActionMade(const char* sName) {
  QAction* pAction = ACTION_GetQAction(ACTION_FindByObjectName(QLatin1String(sName)));
  return pAction != nullptr && pAction->property(_sMadeBeforeProperty).toBool() ? pAction : nullptr;
}

// Without a device there is nothing to rule the source out, so the answer is true. Flag 0 stands
// for the pins and 1 for every other source, which makes the result meaningful only after
// _IsTraceSourceCapture has accepted the source; both callers test that first.
bool _TraceSourceSupported() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  const I64 Source = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const int Flag = Source == CDevice::TRACE_SOURCE_PINS ? 0 : 1;
  return pDevice == nullptr || pDevice->GetTraceState().aTraceSourceCapability[Flag].load();
}

} // namespace

CCodeProfileWindow::CCodeProfileWindow(QWidget* pParent, int Flags)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName), Flags) {
  // Set before anything else, so that code reached during construction that asks for the window
  // gets this one and does not build a second.
  g_pInstance = this;
  // Fills _apActions, which the loops below and UpdateActions dereference without a null check, so
  // it has to come before them.
  _BuildForm();
  CTreeView* pView = new CTreeView(this, true);
  _pModel = new CCodeProfileDataModel(pView);
  _pModel->setParent(this); // deleted with the window, after the view and its proxy
  ACTION_LinkWidgetActions(this);
  RegisterExportCommands();
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetTreeView(pView, true);
  SetDataModel(_pModel, nullptr);
  _pDelegate = new CCodeProfileItemDelegate(pView);
  pView->setItemDelegate(_pDelegate);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  SetUpdatePolicy(UPDATE_ALWAYS);
  SetSyntaxColoring(true);
  // Qt fires the shortcut of an action only through a widget it was added to, so each one is added
  // to the window and to the view.
  for (QAction* pAction : _apActions) {
    addAction(pAction);
    pView->addAction(pAction);
  }
  // The breakpoint commands belong to the command table, not to this form. They are borrowed here
  // so that their shortcuts work in this window too, and are passed over when the table has no
  // action for them.
  for (int Id : {(int)CMD_BP_SET, (int)CMD_BP_CLEAR}) {
    if (QAction* pAction = _TableAction(Id)) {
      addAction(pAction);
      pView->addAction(pAction);
    }
  }
  // Focus given to the window lands on the tree's viewport, so the keyboard works on the rows at
  // once.
  setFocusProxy(pView->viewport());
  setContextMenuPolicy(Qt::CustomContextMenu);
  _pRefresh = new CTickSource(this, "code profile refresh", false);
  _pRefresh->setInterval(_UPDATE_TICK_MS);
  connect(_pRefresh, &CTickSource::timeout, this, &CCodeProfileWindow::OnUpdateTimerTimeout);
  connect(CViewStreams::GetInstance(), &CViewStreams::TraceRead, this,
          &CCodeProfileWindow::_OnTraceRead);
  connect(CViewStreams::GetInstance(), &CViewStreams::InstStatsRead, this,
          &CCodeProfileWindow::_ShowNewCounts);
  // Comes after the view and the model are in place, because the slots connected here use _pModel.
  _ConnectSlots();
  // The profile is the view's: a window made after a run shows the counts gathered so far, so
  // only the window's own state starts empty here. A running trace has the refresh follow it.
  UnselectAll();
  // Reads the current item through the model, so it needs _pModel set and the selection already
  // dropped.
  UpdateActions();
  _pModel->Clear();
  emit ContentChanged();
  _WakeRefresh();
}

CCodeProfileWindow::~CCodeProfileWindow() {
  // The constructor is public and overwrites the pointer, so a window clears it only while it is
  // still the registered one.
  if (g_pInstance == this) g_pInstance = nullptr;
}

// The parent counts only when the window is created by this call; for an existing window it is
// ignored.
CCodeProfileWindow* CCodeProfileWindow::GetInstance(QWidget* pParent) {
  return g_pInstance != nullptr ? g_pInstance : new CCodeProfileWindow(pParent);
}

CCodeProfileWindow* CCodeProfileWindow::GetIfCreated() {
  return g_pInstance;
}

// Held outside any window object, so the history can be used before a window exists and outlives
// it. OnProjectFileOpened empties it when the program changes.
QStringList& CCodeProfileWindow::FilterCmdHistory() {
  static QStringList s_FilterCmdHistory;
  return s_FilterCmdHistory;
}

void CCodeProfileWindow::_BuildForm() {
  setObjectName(QStringLiteral("CodeProfileWindow"));
  resize(_FORM_WIDTH, _FORM_HEIGHT);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/application-clock.png")));
  setWindowTitle(QString::fromLatin1(_sName));
  for (int a = 0; a < CPA_NUM_ACTIONS; a++) {
    // A command action made earlier by MakeCommandActions is adopted instead of made twice, so a
    // script and the window share one QAction with one enabled state and one check mark. Taking
    // over as parent also moves its lifetime from the earlier owner to this window.
    QAction* pMade = _CommandActionMade(_aActions[a].Row.sObjectName);
    if (pMade != nullptr) pMade->setParent(this); // its trigger runs the slot already
    _apActions[a] = pMade != nullptr ? pMade : ACTIONROW_Make(this, _aActions[a].Row);
  }
  _apActions[CPA_SHOW_LOAD]->setChecked(true);
}

// Makes actions just for those rows whose object name is a known command with a prototype and with
// no QAction yet. Rows that already have an action are skipped, so the returned list holds what
// this call made and may be empty.
QList<QAction*> CCodeProfileWindow::MakeCommandActions(QWidget* pOwner) {
  QList<QAction*> List;
  for (const CP_ACTION_ROW& Row : _aActions) {
    const int Id = ACTION_FindByObjectName(QLatin1String(Row.Row.sObjectName));
    if (Id < 0 || ACTION_GetPrototype(Id).isEmpty() || ACTION_GetQAction(Id) != nullptr) continue;
    QAction* pAction = ACTIONROW_Make(pOwner, Row.Row);
    // This mark is what _CommandActionMade looks for when the form is built, and what makes
    // _ConnectSlots leave the action alone.
    pAction->setProperty(_sMadeBeforeProperty, true);
    List.append(pAction);
  }
  ACTION_LinkWidgetActions(pOwner);
  for (int Id : {(int)CP_ACTION_PROFILE_INCLUDE, (int)CP_ACTION_COVERAGE_INCLUDE})
    ACTION_SetEnabled(Id, false);
  return List;
}

// Finds the table row through the position of the action in _apActions, which is the same index.
// An action that is not the window's, or one without a slot such as CPA_SHOW_LOAD, does nothing.
void CCodeProfileWindow::RunCommandAction(QAction* pAction) {
  const CP_ACTION_ROW* pRow = nullptr;
  for (int a = 0; a < CPA_NUM_ACTIONS; a++) {
    if (_apActions[a] == pAction) pRow = &_aActions[a];
  }
  if (pRow != nullptr && pRow->pfSlot != nullptr) (this->*(pRow->pfSlot))();
}

void CCodeProfileWindow::AskAndResetProfile() {
  // With a window, the reset goes through it so that the model's statistics and the live-update
  // state follow. Without one, only the counters behind the views need resetting.
  if (g_pInstance != nullptr) return g_pInstance->ClearDataWithNotification();
  if (AskResetCodeProfile() == _ANSWER_YES) CViewStreams::GetInstance()->ResetProfile();
}

void CCodeProfileWindow::_ConnectSlots() {
  for (int a = 0; a < CPA_NUM_ACTIONS; a++) {
    // Actions made before the window already run their slot when triggered; connecting them again
    // would run it twice for one trigger.
    if (_aActions[a].pfSlot == nullptr || _apActions[a]->property(_sMadeBeforeProperty).toBool())
      continue;
    ConnectAction(_apActions[a], this, _aActions[a].pfSlot);
  }
  if (GetFilterHeader() != nullptr) {
    // SIGNAL and SLOT name the methods as text, so renaming OnTableColFilteredEdited or changing
    // its parameter still compiles but breaks this connection at run time.
    ConnectAction(GetFilterHeader(), SIGNAL(FilterEdited(int)), this,
                  SLOT(OnTableColFilteredEdited(int)));
  }
}

//
// Window operations
//

void CCodeProfileWindow::Clear() {
  // The counters go first, while the model still has its items to update; then the selection is
  // dropped, and only after that is the model cleared, so no selected index is left pointing into
  // it.
  _ResetProfileData();
  UnselectAll();
  UpdateActions();
  if (_pModel != nullptr) _pModel->Clear();
  emit ContentChanged();
}

// Builds the tree anew from the program. Callers put it between BackupState and RestoreState so
// that the state of the view survives the rebuild.
void CCodeProfileWindow::Init() {
  QElapsedTimer Watch;
  Watch.start();
  _pModel->Rebuild(true, false);
  qDebug().noquote() << QStringLiteral("Code Profile window initialized in ") + _ElapsedText(Watch);
  emit ContentChanged();
  // The trailing no-operation instructions are excluded again after each rebuild, not just when
  // the user picks the command.
  OnActionCoverageExcludeNOPsTriggered();
}

void CCodeProfileWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
  case PREF_PREFIX_FUNC_CLASS_NAMES:
    // This preference changes the function names shown, and with them the order of a tree sorted
    // by name.
    _ReSort();
    break;
  case PREF_SHOW_EXEC_COUNTERS_SRC:
  case PREF_SHOW_EXEC_COUNTERS_ASM:
  case PREF_CP_SHOW_LINE_NUMBERS:
    // Cached row data may depend on these preferences, so it is dropped. UpdateActions then takes
    // the check marks from the stored preference, not from Value.
    _pModel->InvalidateCache();
    UpdateActions();
    break;
  case PREF_EXEC_PROFILE_RESPECTS_FILTERS:
    // The filters now count differently in the profile sums, so results cached under the old rule
    // must go.
    PROF_ClearCaches();
    break;
  default:
    break;
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

// The tests run from the most basic cause to the most specific: no connection, no capturing trace
// source, a source the device lacks, and last a working trace without data. Changing the order
// would, for example, report an unsupported source to a user who is not connected.
QString CCodeProfileWindow::GetEmptyWindowText(DEBUG_STATES State) {
  if (State == DEBUG_STATE_DISCONNECTED) return QStringLiteral("no symbols");
  if (!_IsTraceSourceCapture(SYSVAR_GetInt(VAR_TRACE_SOURCE)))
    return QStringLiteral("Instruction trace disabled");
  if (!_TraceSourceSupported())
    return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
  return State == DEBUG_STATE_HALTED ? QStringLiteral("No data") : QStringLiteral("no symbols");
}

// The button appears in the same two cases in which GetEmptyWindowText reports the trace as
// disabled, so the two methods must be changed together.
QString CCodeProfileWindow::GetEmptyWindowButtonText(DEBUG_STATES State) {
  if (State == DEBUG_STATE_DISCONNECTED) return QString();
  if (_IsTraceSourceCapture(SYSVAR_GetInt(VAR_TRACE_SOURCE)) && _TraceSourceSupported())
    return QString();
  return QStringLiteral("Configure Trace");
}

void CCodeProfileWindow::OnEmptyWindowButtonClicked() {
  ACTION_Execute(CMD_TOOLS_TRACE_SETTINGS);
}

bool CCodeProfileWindow::IsEmpty() {
  return _pModel == nullptr || _pModel->Root.Children.empty();
}

bool CCodeProfileWindow::IsFlat() {
  return _pModel == nullptr || _pModel->IsProfileTreeEmpty();
}

//
// User settings
//

QList<int> CCodeProfileWindow::GetUserSettings() {
  // The base class's settings stay in the list and the window's three are added behind them.
  QList<int> List = CModelViewWindow::GetUserSettings();
  for (const CP_USER_SETTING& s : _aSettings)
    List.append(s.Number);
  return List;
}

int CCodeProfileWindow::GetUserSetting(QString Name) {
  const CP_USER_SETTING* p = _SettingByKey(Name);
  return p != nullptr ? p->Number : CModelViewWindow::GetUserSetting(Name);
}

QString CCodeProfileWindow::GetUserSettingName(int Setting) {
  const CP_USER_SETTING* p = _SettingByNumber(Setting);
  return p != nullptr ? QString::fromLatin1(p->sKey)
                      : CModelViewWindow::GetUserSettingName(Setting);
}

// The value comes from the check mark of the action and not from the model, so whoever changes the
// option must keep the mark in step, as SetUserSetting does.
QString CCodeProfileWindow::GetUserSettingValueStr(int Setting) {
  const CP_USER_SETTING* p = _SettingByNumber(Setting);
  if (p == nullptr) return CModelViewWindow::GetUserSettingValueStr(Setting);
  return _apActions[p->Act]->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// Any integer other than 0 turns the setting on; text that is no integer reads as 0.
bool CCodeProfileWindow::SetUserSetting(QString Name, QString ValueStr) {
  const CP_USER_SETTING* p = _SettingByKey(Name);
  if (p == nullptr) return CModelViewWindow::SetUserSetting(Name, ValueStr);
  bool Ok = false;
  // " 2 " is trimmed and read as 2, so the setting is on; "0" turns it off, and so does "yes", for
  // which Ok is false.
  const qlonglong Value = ValueStr.trimmed().toLongLong(&Ok);
  const bool On = Ok && Value != 0;
  // setChecked does not emit triggered, so the slot of the action does not run and the option is
  // handed to the model on the next line.
  _apActions[p->Act]->setChecked(On);
  _SetViewOption(p->Option, On);
  return true;
}

//
// Program, project and snapshot
//

void CCodeProfileWindow::OnDebugSnapshotLoaded() {
  PROF_ClearCaches();
  // With the remembered total at 0, any count loaded from the snapshot differs from it and is seen
  // as new.
  _Live.RememberedTotal = 0;
  _pRefresh->start();
}

CCodeProfileWindow::PROGRAM_FILE_FUNC* CCodeProfileWindow::s_pfProjectProgramFile = nullptr;
CCodeProfileWindow::PROGRAM_FILE_FUNC* CCodeProfileWindow::s_pfProjectFilePath = nullptr;
CCodeProfileWindow::SOURCE_FILE_FUNC* CCodeProfileWindow::s_pfResolvedSourcePath = nullptr;

void CCodeProfileWindow::OnProjectFileOpened(QString FileName) {
  CModelViewWindow::OnProjectFileOpened(FileName);
  // Without an installed function the program counts as empty. Filters and command history are
  // kept when the project's program is the one already open, and dropped otherwise, since they
  // were written for the symbols of another program.
  const QString Program = s_pfProjectProgramFile ? s_pfProjectProgramFile() : QString();
  if (Program == GetProgramFilePath()) return;
  _pModel->RemoveAllFilters();
  FilterCmdHistory().clear();
}

// A hidden profile is built again when it is shown or read whole.
void CCodeProfileWindow::OnInstCacheUpdated() {
  // Without a program there is nothing to build a profile from.
  if (GetProgramFilePath().isEmpty()) return;
  // Only notes that a rebuild is due; CatchUpHidden takes up the note later, so several updates
  // while hidden cost one rebuild.
  if (!IsVisible()) return PassOverRebuild();
  BackupState();
  Init();
  RestoreState();
}

// The rebuild passed over, then the counts the live refresh left alone while hidden.
void CCodeProfileWindow::CatchUpHidden() {
  if (GetProgramFilePath().isEmpty()) return;
  // Asking also uses up the note, so the rebuild is done once. It comes before the count check so
  // that new counts go into the new tree.
  if (TakePassedOverRebuild()) {
    BackupState();
    Init();
    RestoreState();
  }
  // With 5000 remembered and a total of 8000, the data is refreshed and 8000 remembered; a second
  // call at 8000 leaves the tree as it is.
  if (PROF_GetTotalFetchCount() != _Live.RememberedTotal) {
    _RefreshFromLiveData();
    _Live.RememberedTotal = PROF_GetTotalFetchCount();
  }
}

//
// View options and re-sorting
//

void CCodeProfileWindow::_ReSort() {
  // Sorts again with the order in force, and does nothing when there is no view, sorting is off or
  // the tree cannot be sorted at present.
  CTreeView* pView = GetTreeView();
  if (pView != nullptr && pView->isSortingEnabled() && IsTreeSortable(pView))
    ResortTreeView(pView, -1, -1);
}

// Shared by the three option slots and SetUserSetting. The selection is dropped because an option
// such as grouping by files can move rows to other parents. A closed window skips the sort.
void CCodeProfileWindow::_SetViewOption(U32 Option, bool On) {
  _pModel->SetOption(Option, On);
  UnselectAll();
  UpdateActions();
  if (IsOpen()) _ReSort();
}

void CCodeProfileWindow::OnActionGroupBySrcFileTriggered() {
  // Qt flips a checkable action before it emits triggered, so isChecked already gives the new
  // state here.
  _SetViewOption(CPM_GROUP_BY_FILES, _apActions[CPA_GROUP_BY_FILES]->isChecked());
}

void CCodeProfileWindow::OnActionSortWithFilterTriggered() {
  _SetViewOption(CPM_SORT_RESPECTS_FILTERS, _apActions[CPA_SORT_WITH_FILTER]->isChecked());
}

void CCodeProfileWindow::OnActionParentRelativeLoadTriggered() {
  _SetViewOption(CPM_PARENT_RELATIVE_LOAD, _apActions[CPA_PARENT_RELATIVE]->isChecked());
}

void CCodeProfileWindow::OnActionShowProfileInSrcTriggered() {
  // The click changes the preference and not the window directly; UpdateActions later reads the
  // mark back from that preference, so the menu also follows changes made elsewhere.
  ACTION_ExecEditPreference(PREF_SHOW_EXEC_COUNTERS_SRC,
                            _apActions[CPA_SHOW_IN_SOURCE]->isChecked() ? 1 : 0, false, true);
}

void CCodeProfileWindow::OnActionShowProfileInDasmTriggered() {
  ACTION_ExecEditPreference(PREF_SHOW_EXEC_COUNTERS_ASM,
                            _apActions[CPA_SHOW_IN_DASM]->isChecked() ? 1 : 0, false, true);
}

void CCodeProfileWindow::OnTableColFilteredEdited(int) {
  // An invalid index is Qt's way to name the root, so the whole tree is populated whichever column
  // was edited. A filter can then match rows that had not been expanded yet.
  _pModel->PopulateAll(QModelIndex());
}

//
// Resets
//

void CCodeProfileWindow::_ResetProfileData() {
  // The counters are cleared first, so that the statistics computed next start from zero; only
  // then are the views told and the remembered total reset. Without a model the work ends after
  // the counters.
  CViewStreams::GetInstance()->ResetProfile();
  if (_pModel == nullptr) return;
  _pModel->UpdateStatistics();
  _pModel->NotifyTopLevelChanged();
  _ResetRunTime();
}

void CCodeProfileWindow::OnActionResetTriggered() {
  ClearDataWithNotification();
}

void CCodeProfileWindow::ClearDataWithNotification() {
  // Any answer other than Yes leaves the profile as it is.
  if (AskResetCodeProfile() == _ANSWER_YES) _ResetProfileData();
}

void CCodeProfileWindow::OnActionProfileResetTriggered() {
  // Unlike ClearDataWithNotification this asks nothing, so a script running the command is not
  // held up by a prompt.
  _ResetProfileData();
}

//
// Actions and the context menu
//

CCodeProfileItem& CCodeProfileWindow::_CurrentItem() {
  const QModelIndex Index = MapToModel(GetCurrentIndex(0));
  return *_pModel->GetItem(Index);
}

void CCodeProfileWindow::UpdateActions() {
  if (_pModel != nullptr) {
    const CCodeProfileItem& Item = _CurrentItem();
    const U32 Key = Item.GetKey();
    const bool Load = _pModel->LoadFilters.Excluded.contains(Key);
    const bool Cov = _pModel->CoverageFilters.Excluded.contains(Key);
    _apActions[CPA_EXCLUDE_FROM_LOAD]->setChecked(Load);
    _apActions[CPA_EXCLUDE_FROM_COV]->setChecked(Cov);
    QAction* pToggle = _apActions[CPA_TOGGLE_FILTERS];
    // Offers to include only when the item is excluded from both. An item excluded from load alone
    // still gets "Exclude", which completes the pair. In the text "&&" shows as one ampersand,
    // while the single one marks the shortcut letter.
    pToggle->setText(Load && Cov ? QStringLiteral("&Include in Load && Code Coverage")
                                 : QStringLiteral("E&xclude from Load && Code Coverage"));
    pToggle->setIcon(GetIcon(Load && Cov ? QStringLiteral("funnel--plus.png")
                                         : QStringLiteral("funnel--minus.png")));
    // A filter counts before its items exist: a hidden window builds no tree, yet a script's
    // exclusion must be one it can undo.
    const bool AnyExcluded =
        !_pModel->LoadFilters.Excluded.isEmpty() || !_pModel->CoverageFilters.Excluded.isEmpty() ||
        !_pModel->LoadFilters.Filters.isEmpty() || !_pModel->CoverageFilters.Filters.isEmpty();
    ACTION_SetEnabled(CP_ACTION_PROFILE_EXCLUDE, true);
    ACTION_SetEnabled(CP_ACTION_COVERAGE_EXCLUDE, true);
    ACTION_SetEnabled(CMD_COVERAGE_EXCLUDE_NOPS, true);
    // Both include commands share this one test, so an exclusion from coverage alone enables
    // Profile.Include as well.
    ACTION_SetEnabled(CP_ACTION_PROFILE_INCLUDE, AnyExcluded);
    ACTION_SetEnabled(CP_ACTION_COVERAGE_INCLUDE, AnyExcluded);
  }
  // Taken from the preferences and not from the model, so these two marks are right even before
  // there is a model.
  _apActions[CPA_SHOW_IN_DASM]->setChecked(SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_ASM) != 0);
  _apActions[CPA_SHOW_IN_SOURCE]->setChecked(SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_SRC) != 0);
  CModelViewWindow::UpdateActions();
}

QList<QAction*> CCodeProfileWindow::GetContextMenuActions() {
  QList<QAction*> List = CModelViewWindow::GetContextMenuActions();
  List.append(NextMenuSeparator());
  List.append(_Form.pExport);
  return List;
}

// Which entries appear depends on the item. A function gets source and disassembly, an instruction
// only disassembly, and a source file only Open File; breakpoint and exclusion entries need a real
// item. The rest is the same for each row.
void CCodeProfileWindow::BuildContextMenu(QMenu* pMenu, const CCodeProfileItem& Item) {
  const bool Real = Item.IsReal();
  const CODE_PROFILE_ITEM_TYPE Type = Item.Type;
  auto Add = [pMenu](QAction* pAction) {
    // _TableAction may return null for a command without an action; such an entry is left out of
    // the menu.
    if (pAction != nullptr) pMenu->addAction(pAction);
  };
  auto Separator = [pMenu]() { CWindow::AddMenuSeparator(pMenu, QString()); };
  if (Real) {
    Add(_TableAction(CMD_BP_SET));
    Add(_TableAction(CMD_BP_CLEAR));
  }
  Separator();
  if (Type == CPI_FUNC || Type == CPI_SRC_LINE) Add(_TableAction(CMD_SHOW_SOURCE));
  if (Type == CPI_SRC_FILE) Add(_apActions[CPA_FILE_OPEN]);
  if (Type == CPI_FUNC || Type == CPI_SRC_LINE || Type == CPI_INST)
    Add(_TableAction(CMD_SHOW_DISASSEMBLY));
  if (Real) {
    Separator();
    for (CP_ACTION a : {CPA_TOGGLE_FILTERS, CPA_EXCLUDE_FROM_COV, CPA_EXCLUDE_FROM_LOAD})
      Add(_apActions[a]);
  }
  Separator();
  for (CP_ACTION a : {CPA_COVERAGE_EXCLUDE_NOPS, CPA_PROFILE_EXCLUDE, CPA_PROFILE_INCLUDE,
                      CPA_REMOVE_ALL_FILTERS, CPA_SHOW_FILTERS})
    Add(_apActions[a]);
  Separator();
  AddExpandActions(pMenu);
  Separator();
  Add(_TableAction(CMD_TIMELINE_RESET));
  Separator();
  for (CP_ACTION a : {CPA_SHOW_IN_SOURCE, CPA_SHOW_IN_DASM, CPA_GROUP_BY_FILES,
                      CPA_SORT_WITH_FILTER, CPA_PARENT_RELATIVE})
    Add(_apActions[a]);
  AddContextMenuActions(pMenu);
}

void CCodeProfileWindow::OnContextMenuRequested(QPoint Pos) {
  CTreeView* pView = GetTreeView();
  if (IsEmpty() || _pModel == nullptr || pView == nullptr) return;
  // The entries are chosen by the row under the mouse, while UpdateActions sets texts and marks by
  // the current row.
  const CCodeProfileItem Item = *_pModel->GetItem(GetModelIndexAt(Pos));
  UpdateActions();
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu, Item);
  // Pos is relative to the viewport, so the viewport and not the window has to translate it to the
  // screen.
  if (!Menu.isEmpty()) ExecPopupMenu(&Menu, pView->viewport()->mapToGlobal(Pos));
}

//
// Items
//

void CCodeProfileWindow::OnItemAboutToExpand(const QModelIndex& Index, bool&) {
  const QModelIndex Model = MapToModel(Index);
  // Children are filled in when a row is first opened rather than for the whole tree up front.
  // They hang on column 0, so the index is moved there whichever column it names. The second
  // parameter is left untouched, so the expansion goes on.
  _pModel->Populate(Model.sibling(Model.row(), 0), true);
}

void CCodeProfileWindow::OnItemClicked(const QModelIndex& Index) {
  // The click may have made another row current, so the actions are brought up to date before the
  // other windows are told.
  UpdateActions();
  const QModelIndex Model = MapToModel(Index);
  const CCodeProfileItem& Item = *_pModel->GetItem(Model.sibling(Model.row(), 0));
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC: {
    const CSrcLoc Loc = Item.GetSrcLoc();
    // A function without a usable line, for example one with no debug information, is announced by
    // its address instead, so the listeners still have a place to go to.
    if (Loc.Line != 0 && Loc.FileNo != 0 && Loc.FileNo != SRCLOC_NO_FILE)
      emit SrcLocSelected(Loc, 0);
    else
      emit InstSelected(Item.GetAddr());
    emit FuncSelected(Item.hSym);
    break;
  }
  case CPI_SRC_LINE:
    emit SrcLocSelected(Item.GetSrcLoc(), 0);
    break;
  case CPI_INST:
    emit InstSelected(Item.GetAddr());
    break;
  default:
    // Rows of other types, such as source files, have no single instruction; the address with all
    // bits set is sent in its place.
    emit InstSelected(~0ull);
    break;
  }
}

void CCodeProfileWindow::OnItemActivated(const QModelIndex& Index) {
  const QModelIndex Model = MapToModel(Index);
  // A copy, unlike in OnItemClicked, so the item stays valid even if a command run below changes
  // the tree.
  const CCodeProfileItem Item = *_pModel->GetItem(Model.sibling(Model.row(), 0));
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC: {
    // A location without a line has a non-empty number text ("0: 0: 0"): the name then.
    const CSrcLoc Loc = Item.GetSrcLoc();
    const QString Text = Loc.Line != 0 ? Loc.ToNumString() : QString();
    _ExecCommandWithArg(CMD_SHOW_SOURCE,
                        Text.isEmpty() ? ELF_GetSymQualifiedName(Item.hSym, false) : Text);
    break;
  }
  case CPI_SRC_FILE:
    // Takes the current row and not Index; activating a row normally makes it the current one.
    OnActionFileOpenTriggered();
    break;
  case CPI_SRC_LINE:
    _ExecCommandWithArg(CMD_SHOW_SOURCE, Item.GetSrcLoc().ToNumString());
    break;
  case CPI_INST:
    _ExecCommandWithArg(CMD_SHOW_DISASSEMBLY,
                        StrConv::HexToStr(Item.GetAddr(), 0, true, false, false));
    break;
  default:
    break;
  }
  // Activation ends with the same signals as a click, so the other windows follow the row in
  // either case.
  OnItemClicked(Index);
}

void CCodeProfileWindow::_ExecCommandWithArg(int Id, const QString& Arg) {
  // The argument must be in place before the trigger, since the command runs with whatever
  // argument it holds at that moment.
  ACTION_SetArgVariants(Id, Arg);
  ACTION_Trigger(Id);
}

void CCodeProfileWindow::OnActionFileOpenTriggered() {
  if (_pModel == nullptr || GetTreeView() == nullptr) return;
  const CCodeProfileItem& Item = _CurrentItem();
  // Rows that stand for no real item have no file to open.
  if (!Item.IsReal()) return;
  CSourceWindow::GetInstance()->Open(Item.GetSrcLoc().GetFilePath(), DOC_OPEN_FIRST_TAB, -1);
}

//
// Device events
//

void CCodeProfileWindow::OnDeviceConnectDone(I32 ConnectMode) {
  // The base class handles the connection first; the window then announces its content and
  // repaints, because the text of an empty window depends on the connection state.
  CModelViewWindow::OnDeviceConnectDone(ConnectMode);
  emit ContentChanged();
  Repaint();
  UpdateActions();
}

void CCodeProfileWindow::OnDeviceStartInstTraceDone() {
  // From here OnUpdateTimerTimeout runs at the 100 ms interval set in the constructor, which keeps
  // the counts moving while the trace runs.
  _pRefresh->start();
}

void CCodeProfileWindow::OnDeviceStopInstTraceDone() {
  _pRefresh->stop();
}
