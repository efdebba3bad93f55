// The call stack window.
#include "gui/windows/callstack/CCallStackWindow.h"

#include <QAction>
#include <QScrollBar>

#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/coremod.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/actionrow.h"
#include "gui/framework/sharedact.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callstack/CCallStackDataModel.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "symbols/symdb.h"

namespace {

// Shows the halted target's frames as table rows and turns clicks on those rows into frame
// selection and show commands. OnCallStackUnwinded brings the rows up to date; Update and an
// export reach it too, once the view's stack is ready. A selection travels in a circle: a click
// asks CViewData to select the frame, and OnCallFrameEvaluated then moves the current row through
// SelectFrameRow. The toggle slots only store preferences, while SetPreference holds the reaction
// to a changed one. Rows of the view and rows of the model can be in opposite order, so indexes
// are mapped between the two before a row number is used as a frame number.
const char* const _sName = "Call Stack";
const int _FORM_WIDTH = 315;        // initial size of the form
const int _FORM_HEIGHT = 245;       // initial size of the form
const int _EXPORT_UNWIND_MS = 5000; // an export's wait for the whole stack of the halt

CCallStackWindow* _pInstance = nullptr; // the one window

// The form's actions.
struct CALLSTACK_ACTION {
  // A pointer to member lets one constant table serve both the constructor, which fills the field,
  // and OnGuiInitComplete, which reads it again.
  QAction* CCallStackWindow::*pField; // where the window keeps it
  FORM_ACTION_ROW Row;                // how it is made
  void (CCallStackWindow::*pfSlot)(); // its slot
};
// clang-format off
const CALLSTACK_ACTION _aActions[] = {
  {&CCallStackWindow::pActionShowParamNames,
   {"actionCallstackShowParamNames", "Parameter &Names", "Show Parameter Names", nullptr, nullptr,
    nullptr, nullptr, true, false, false}, &CCallStackWindow::OnFuncParamNamesToggled},
  {&CCallStackWindow::pActionShowParamValues,
   {"actionCallstackShowParamValues", "Parameter &Values", "Show Parameter Values", nullptr,
    nullptr, nullptr, nullptr, true, false, false}, &CCallStackWindow::OnFuncParamValuesToggled},
  {&CCallStackWindow::pActionShowParamTypes,
   {"actionCallstackShowParamTypes", "Parameter &Types", "Show Parameter Types", nullptr, nullptr,
    nullptr, nullptr, true, false, false}, &CCallStackWindow::OnFuncParamTypesToggled},
  {&CCallStackWindow::pActionCurrFrameOnTop,
   {"actionCallstackCurrFrameOnTop", "Current Fra&me on Top", nullptr, nullptr, nullptr, nullptr,
    nullptr, true, false, false}, &CCallStackWindow::OnActionCurrFrameOnTopTriggered},
};
// clang-format on

// The main window's table actions the window uses, by object name.
const char* const _sShowSource = "actionShowSource";
const char* const _sShowDisassembly = "actionShowDisassembly";
const char* const _sShowData = "actionShowData";
const char* const _sBPSet = "actionBPSet";
const char* const _sBPClear = "actionBPClear";

// The lookup is repeated at each call and gives null for a name that is not registered, so callers
// test the result before using it.
QAction* _TableAction(const char* sName) {
  const int Id = ACTION_FindByObjectName(QLatin1String(sName));
  return Id >= 0 ? ACTION_GetQAction(Id) : nullptr;
}

// A code or stack address as a command argument: "0x" and twice the address size in digits.
QString _AddrArg(U64 Addr) {
  // Two hex digits stand for one byte: with a CodeAddrSize of 4 the argument has 8 digits, so
  // 0x120 is written as 0x00000120.
  return StrConv::HexToStr(Addr, Core::Info.CodeAddrSize * 2, true, false, false);
}

} // namespace

CCallStackWindow::CCallStackWindow(QWidget* pParent, int Flags)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName), Flags) {
  // Registered here rather than in CreateInstance, so GetInstance also finds a window that was
  // constructed directly, even while the rest of this constructor runs.
  _pInstance = this;
  CViewData::GetInstance(); // the stop's frames come from the view, made before the window
  CTreeView* pView = new CTreeView(this);
  pView->setSortingEnabled(false);
  pView->setItemDelegate(new CCallStackItemDelegate(pView));
  // With uniform heights Qt would measure one row and use its height for all the others; here each
  // row is measured by itself.
  pView->setUniformRowHeights(false);
  SetTreeView(pView, true);
  _pModel = new CCallStackDataModel(pView);
  _pModel->setParent(this); // deleted with the window, after the view and its proxy
  SetDataModel(_pModel, nullptr);
  if (objectName().isEmpty()) setObjectName(QStringLiteral("CallStackWindow"));
  resize(_FORM_WIDTH, _FORM_HEIGHT);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QString::fromLatin1(_sName));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/edit-vertical-alignment.png")));
  for (const CALLSTACK_ACTION& Action : _aActions) {
    // The field must be filled before the next line reads it to connect the slot.
    this->*Action.pField = ACTIONROW_Make(this, Action.Row);
    ConnectAction(this->*Action.pField, this, Action.pfSlot);
  }
  ACTION_LinkWidgetActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &CCallStackWindow::OnVertScrollBarRangeChanged);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetUpdatePolicy(UPDATE_ALWAYS);
  _pModel->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

CCallStackWindow::~CCallStackWindow() {
  // A window constructed later takes over the pointer, and the end of an earlier one must not
  // clear it.
  if (_pInstance == this) _pInstance = nullptr;
}

CCallStackWindow* CCallStackWindow::CreateInstance(QWidget* pParent) {
  // When the window exists already, pParent is ignored and the window keeps the parent it has.
  return _pInstance != nullptr ? _pInstance : new CCallStackWindow(pParent);
}

CCallStackWindow* CCallStackWindow::GetInstance() {
  return _pInstance;
}

void CCallStackWindow::ApplyLayout() {
  CSortFilter* pProxy = GetProxy();
  // Nothing is sorted while the window is closed; OnVisibilityChanged calls this again when the
  // window is shown, so a layout changed in between still takes effect.
  if (!IsOpen() || GetTreeView() == nullptr || pProxy == nullptr) return;
  pProxy->sort(0, SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) == 0 ? Qt::AscendingOrder
                                                            : Qt::DescendingOrder);
}

void CCallStackWindow::SelectFrameRow(int StackPos) {
  if (StackPos < 0 || StackPos >= GetRowCount(false)) return;
  // OnCallFrameEvaluated calls this once the frame's registers have been read; the request that
  // comes before that is made in OnCallFrameSelected, with true as the second argument.
  CViewData::GetInstance()->SelectFrame(StackPos, false);
  UpdateActions();
  _pModel->NotifyChangedCells(); // the arrows of the frames selected before and now
  const QModelIndex Current = GetCurrentIndex();
  // Keeping the column means that only the row moves when the user has a cell further right
  // current; without a current cell, column 0 is taken.
  const int Column = Current.isValid() ? Current.column() : 0;
  // StackPos is a model row. With frame 0 at the bottom the proxy shows it at another position, so
  // it has to be mapped before it is compared with the view's current index.
  const QModelIndex Target = MapToView(_pModel->index(StackPos, Column));
  if (Target.isValid() && Target != Current) SetCurrentIndex(Target);
}

void CCallStackWindow::Clear() {
  // The rows are emptied before the signals go out, so a receiver that queries the model finds the
  // cleared state.
  if (_pModel != nullptr) _pModel->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

// The view unwinds every stop itself: a window opened after the unwind shows its frames.
void CCallStackWindow::Update(U64, U8) {
  // Both arguments are ignored because the frames come from the view. Before the stop is ready the
  // rows stay as they are.
  if (CViewData::GetInstance()->IsStopReady()) OnCallStackUnwinded();
}

bool CCallStackWindow::IsEmpty() {
  // This tests for a model, not for rows: a window with no frames still counts as not empty and so
  // still opens its context menu.
  return _pModel == nullptr;
}

void CCallStackWindow::SetPreference(int SysVarID, I64 Value) {
  // Done for every preference, so the check marks also follow a value that was changed outside
  // this window.
  UpdateActions();
  if (SysVarID == PREF_CALLSTACK_LAYOUT) ApplyLayout();
  // The test needs the parameter preferences to have neighbouring IDs, with NAMES lowest and TYPES
  // highest. One with an ID outside that range would change without the parameter texts being
  // rebuilt.
  if (SysVarID >= PREF_CALLSTACK_SHOW_PARAM_NAMES && SysVarID <= PREF_CALLSTACK_SHOW_PARAM_TYPES &&
      _pModel != nullptr) {
    _pModel->UpdateParamTexts(false);
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

// The view advances the unwind; the rows follow its end.
void CCallStackWindow::OnCallFrameUnwinded() {}

bool CCallStackWindow::Export(QString FilePath, QString& OutErrorMsg) {
  // On failure the base export is not called, and the same message goes to the caller and to the
  // log.
  if (!_UnwindWholeStack()) {
    OutErrorMsg = QStringLiteral("Call stack not exported: the stack of the halt could not be "
                                 "read within %1 ms")
                      .arg(_EXPORT_UNWIND_MS);
    LOG_Error(OutErrorMsg);
    return false;
  }
  return CModelViewWindow::Export(FilePath, OutErrorMsg);
}

// An export may come before the view's unwind of the halt has ended (a hook runs inside the
// delivery of the halt event): it waits for the whole stack, delivering the device's replies.
bool CCallStackWindow::_UnwindWholeStack() {
  if (!CViewData::GetInstance()->WaitForStack(_EXPORT_UNWIND_MS)) return false;
  // The rows are refreshed directly, without waiting for the unwind notice, because the base
  // export that follows works on this window's rows.
  OnCallStackUnwinded();
  return true;
}

void CCallStackWindow::OnCallStackUnwinded() {
  if (_pModel == nullptr) return;
  if (GetRowCount(false) > 0) UpdateActions();
  // The update may reset the model, and the row that was current could then stand for a different
  // frame.
  ClearCurrentIndex();
  // Must be read before UpdateFromStack, which overwrites LastFrameCount.
  const int Before = _pModel->LastFrameCount;
  // Changed covers more than the count. Going from 5 frames to 5 with another function in frame 0
  // emits only CallStackChanged; going from 5 to 6 also fits the columns and emits ContentChanged.
  const bool Changed = _pModel->UpdateFromStack();
  if (_pModel->LastFrameCount != Before) {
    // Other frames: every column as wide as its widest text.
    for (int c = 0; c < CCallStackDataModel::NUM_COLUMNS; c++)
      GetTreeView()->resizeColumnToContents(c);
    emit ContentChanged();
    if (SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) != 0) ApplyLayout();
  }
  if (Changed) emit CallStackChanged();
}

void CCallStackWindow::OnCallFrameSelected(int StackPos) {
  // This only asks the view to select; the current row follows in OnCallFrameEvaluated, when the
  // registers have arrived.
  CViewData::GetInstance()->SelectFrame(StackPos, true);
}

void CCallStackWindow::OnVertScrollBarRangeChanged(int, int) {
  // With the layout reversed, frame 0 is at the lower end, so rows that are added or grow would
  // push it out of sight without this scroll.
  if (SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) != 0) ScrollToBottom();
}

void CCallStackWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) ApplyLayout();
  CModelViewWindow::OnVisibilityChanged(Visible);
}

void CCallStackWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  // The cache is invalidated before the base handler runs, so that whatever the handler reads from
  // the model is not left over from before the halt.
  if (_pModel != nullptr) _pModel->InvalidateCache(ROLE_REFRESH_RATE + 1);
  CModelViewWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CCallStackWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  if (_pModel != nullptr) {
    _pModel->InvalidateCache(ROLE_REFRESH_RATE + 1);
    _pModel->InvalidateCache(ROLE_CHANGE_AGE + 1);
  }
  CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CCallStackWindow::OnDeviceStepped(U64 NewPC) {
  CModelViewWindow::OnDeviceStepped(NewPC);
}

void CCallStackWindow::OnDeviceDisconnectDone() {
  if (_pModel != nullptr) _pModel->InvalidateCache(ROLE_REFRESH_RATE + 1);
  CModelViewWindow::OnDeviceDisconnectDone();
}

// ---- frame selection ----

int CCallStackWindow::_FrameRow(const QModelIndex& Index) const {
  if (!Index.isValid() || _pModel == nullptr) return -1;
  // Index has to be a model index, which is why UpdateActions maps the view's current index first.
  // With a LastFrameCount of 3, rows 0 to 2 are returned as they are and row 3, the stop reason,
  // gives -1.
  const int Row = Index.row();
  return Row < _pModel->LastFrameCount ? Row : -1;
}

// A frame was selected and its registers read (the view stored them): its row follows.
void CCallStackWindow::OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) {
  // The selection is moved before the caches are invalidated and before the base handler is told
  // of the new register values.
  SelectFrameRow(StackPos);
  if (_pModel != nullptr) {
    _pModel->InvalidateCache(ROLE_CHANGE_AGE + 1);
    _pModel->InvalidateCache(ROLE_SORT_GROUP + 1);
  }
  CModelViewWindow::OnCallFrameEvaluated(StackPos, Cnt, paValues, paStatus);
}

// A click selects the frame (the other windows then show it) and announces its function.
void CCallStackWindow::OnItemClicked(const QModelIndex& Index) {
  const int Row = _FrameRow(Index);
  if (Index.isValid() && Row < 0) {
    // The stop-reason row stands for no frame: the selected frame's row stays current.
    const int Selected = CViewData::GetInstance()->GetSelectedFrameIndex();
    // A negative selected index means there is no frame to return to, and row 0 is used instead.
    // The clicked column is kept.
    const QModelIndex Back = MapToView(_pModel->index(std::max(0, Selected), Index.column()));
    if (Back.isValid()) SetCurrentIndex(Back);
  } else if (Row >= 0) {
    // Clicking the row of the selected frame again starts no new selection, but its function is
    // still announced below.
    if (Row != CViewData::GetInstance()->GetSelectedFrameIndex()) OnCallFrameSelected(Row);
    // The function is announced only while the window or its tree has the keyboard focus.
    if (hasFocus() || (GetTreeView() && GetTreeView()->hasFocus())) {
      // The start address of the function is used, not the frame's PC, so the receivers get the
      // function itself rather than the point of the call.
      const U64 Start = CViewData::GetInstance()->GetUnwoundFrame(Row).GetFuncAddr();
      const CSrcLoc Loc = ELF_GetSrcLoc(Start);
      if (Loc.IsValid())
        emit SrcLocSelected(Loc, 0);
      else
        emit InstSelected(Start);
    }
  }
  UpdateActions();
}

int CCallStackWindow::FindNextFrameWithSource(int StackPos) {
  CViewData* pView = CViewData::GetInstance();
  // The search begins one frame further out, so StackPos itself is never the result; passing -1
  // would include frame 0.
  for (int i = StackPos + 1; i < pView->GetNumFrames(); ++i) {
    const CSrcLoc Loc = pView->GetUnwoundFrame(i).GetSrcLoc();
    // Debug information can name a file that is not present on this machine, so a valid location
    // alone is not enough.
    if (Loc.IsValid() && ELF_SrcFileExists(Loc.FileNo)) return i;
  }
  return -1;
}

void CCallStackWindow::OnItemActivated(const QModelIndex& Index) {
  const int Row = _FrameRow(Index);
  if (Row < 0) return;
  CViewData* pView = CViewData::GetInstance();
  const CCallFrame& Frame = pView->GetUnwoundFrame(Row);
  // Own stays with the activated frame and is used for the disassembly, while Target may move to a
  // caller for the source. If frames 0 and 1 have no source and frame 2 has, activating frame 0
  // shows the source at frame 2's PC and the disassembly at frame 0's PC.
  const QString Own = _AddrArg(Frame.PC);
  QString Target = Own;
  const CSrcLoc Loc = Frame.GetSrcLoc();
  bool HasSource = Loc.IsValid() && ELF_SrcFileExists(Loc.FileNo);
  if (!HasSource) {
    const int Next = FindNextFrameWithSource(Row);
    if (Next >= 0) {
      Target = _AddrArg(pView->GetUnwoundFrame(Next).PC);
      HasSource = true;
    }
  }
  UpdateActions();
  const int ShowDasm = ACTION_FindByObjectName(QLatin1String(_sShowDisassembly));
  if (HasSource) {
    CWindow* pDasm = nullptr;
    if (QWidget* pTop = window()) {
      for (CWindow* p : pTop->findChildren<CWindow*>()) {
        if (p->GetName() == QLatin1String("Disassembly")) pDasm = p;
      }
    }
    // When there is source to show, the disassembly only follows if its window is already visible
    // or obscured; it is not opened just for this.
    if (pDasm && (pDasm->IsVisible() || pDasm->IsObscured()) && ShowDasm >= 0)
      ACTION_Execute(ShowDasm, Own);
    const int ShowSrc = ACTION_FindByObjectName(QLatin1String(_sShowSource));
    if (ShowSrc >= 0) ACTION_Execute(ShowSrc, Target);
  } else if (ShowDasm >= 0) {
    // Neither this frame nor one further out has a source file, so the disassembly is shown
    // whether or not its window is open.
    ACTION_Execute(ShowDasm, Own);
  }
  // The activated frame is the one selected, even when the source shown belongs to a caller.
  OnCallFrameSelected(Row);
}

// ---- actions and menu ----

void CCallStackWindow::OnFuncParamNamesToggled() {
  ACTION_ExecEditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES,
                            pActionShowParamNames->isChecked() ? 1 : 0, false, true);
}

void CCallStackWindow::OnFuncParamValuesToggled() {
  ACTION_ExecEditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES,
                            pActionShowParamValues->isChecked() ? 1 : 0, false, true);
}

void CCallStackWindow::OnFuncParamTypesToggled() {
  ACTION_ExecEditPreference(PREF_CALLSTACK_SHOW_PARAM_TYPES,
                            pActionShowParamTypes->isChecked() ? 1 : 0, false, true);
}

void CCallStackWindow::OnActionCurrFrameOnTopTriggered() {
  // The preference runs opposite to the check mark: checked stores 0, frame 0 at the top, and
  // unchecked stores 1. UpdateActions reads it back with the same inversion.
  ACTION_ExecEditPreference(PREF_CALLSTACK_LAYOUT, pActionCurrFrameOnTop->isChecked() ? 0 : 1,
                            false, true);
}

void CCallStackWindow::OnGuiInitComplete() {
  // These actions belong to the main window, so they are looked up after the GUI is complete and
  // not in the constructor; a name that is not found is skipped.
  for (const char* sName : {_sShowSource, _sShowDisassembly, _sShowData, _sBPSet, _sBPClear}) {
    if (QAction* pAction = _TableAction(sName)) {
      addAction(pAction);
      // Qt ties an action's shortcut to the widgets it was added to, so the tree gets the action
      // as well as the window.
      if (GetTreeView()) GetTreeView()->addAction(pAction);
    }
  }
  for (const CALLSTACK_ACTION& Action : _aActions) {
    addAction(this->*Action.pField);
    if (GetTreeView()) GetTreeView()->addAction(this->*Action.pField);
  }
  CModelViewWindow::OnGuiInitComplete();
}

void CCallStackWindow::UpdateActions() {
  // This action is the last entry of _aActions, so once it is set the other three, used without a
  // test below, are set too.
  if (pActionCurrFrameOnTop == nullptr) return; // still being built
  pActionCurrFrameOnTop->setChecked(SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) == 0);
  // The stop-reason row and a missing current row both give -1, which hides the three show actions
  // further down.
  const int Row = _FrameRow(MapToModel(GetCurrentIndex()));
  CViewData* pView = CViewData::GetInstance();
  const CCallFrame& Frame = pView->GetUnwoundFrame(Row); // the unset frame for -1
  const int ShowSrc = ACTION_FindByObjectName(QLatin1String(_sShowSource));
  const int ShowDasm = ACTION_FindByObjectName(QLatin1String(_sShowDisassembly));
  const int ShowData = ACTION_FindByObjectName(QLatin1String(_sShowData));
  // They become the actions' while this window has the focus.
  SHAREDACT_SetArgs(this, ShowSrc, {_AddrArg(Frame.PC)});
  SHAREDACT_SetArgs(this, ShowDasm, {_AddrArg(Frame.PC)});
  // The data command gets the start and the size of the stack frame: a FrameSize of 32 is passed
  // as 0x20.
  SHAREDACT_SetArgs(
      this, ShowData,
      {_AddrArg(Frame.SP), QStringLiteral("0x") + QString::number(Frame.FrameSize, 16)});
  // A status of 0 marks a usable value. PC and SP are judged separately, so a frame with only its
  // SP known still offers its stack data but no source or disassembly.
  const bool PcValid = Row >= 0 && Frame.StatusPC == 0;
  const bool SpValid = Row >= 0 && Frame.StatusSP == 0;
  SHAREDACT_SetVisible(this, ShowSrc, PcValid);
  SHAREDACT_SetVisible(this, ShowDasm, PcValid);
  SHAREDACT_SetVisible(this, ShowData, SpValid);
  pActionShowParamNames->setChecked(SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_NAMES) != 0);
  pActionShowParamValues->setChecked(SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_VALUES) != 0);
  pActionShowParamTypes->setChecked(SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_TYPES) != 0);
  CModelViewWindow::UpdateActions();
}

QList<QAction*> CCallStackWindow::GetContextMenuActions() {
  QList<QAction*> List = CModelViewWindow::GetContextMenuActions();
  List.append(_Form.pExport);
  return List;
}

void CCallStackWindow::BuildContextMenu(QMenu* pMenu) {
  // Breakpoint and show entries need a current row to refer to; without one the menu holds just
  // the display options and the general entries.
  if (MapToModel(GetCurrentIndex()).isValid()) {
    for (const char* sName : {_sBPSet, _sBPClear})
      if (QAction* p = _TableAction(sName)) pMenu->addAction(p);
    AddMenuSeparator(pMenu, QString());
    for (const char* sName : {_sShowSource, _sShowDisassembly, _sShowData})
      if (QAction* p = _TableAction(sName)) pMenu->addAction(p);
  }
  AddMenuSeparator(pMenu, QString());
  for (QAction* p : {pActionShowParamNames, pActionShowParamValues, pActionShowParamTypes,
                     pActionCurrFrameOnTop})
    pMenu->addAction(p);
  AddContextMenuActions(pMenu);
}

void CCallStackWindow::OnContextMenuRequested(QPoint Pos) {
  if (IsEmpty()) return;
  // Arguments and visibility of the shared actions must match the current row before they are put
  // into the menu.
  UpdateActions();
  QAction* pShowData = _TableAction(_sShowData);
  // The action is shared with the rest of the main window, so the text that fits a stack frame may
  // stay only as long as this menu is open. The old text is saved here and put back after
  // ExecViewportMenu returns; an early return added in between would leave the changed text
  // everywhere.
  const QString Saved = pShowData ? pShowData->text() : QString();
  if (pShowData) pShowData->setText(QStringLiteral("Show Stack &Frame"));
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu);
  ExecViewportMenu(&Menu, Pos);
  if (pShowData) pShowData->setText(Saved);
}
