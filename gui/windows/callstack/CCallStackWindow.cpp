// The call stack window.
#include "gui/windows/callstack/CCallStackWindow.h"

#include <QScrollBar>

#include "core/log.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callstack/CCallStackDataModel.h"

namespace {

const char* const _sName = "Call Stack";
const int _FORM_WIDTH = 315;        // initial size of the form
const int _FORM_HEIGHT = 245;       // initial size of the form
const int _EXPORT_UNWIND_MS = 5000; // an export's wait for the whole stack of the halt

CCallStackWindow* _pInstance = nullptr; // the one window

} // namespace

CCallStackWindow::CCallStackWindow(QWidget* pParent, int Flags)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName), Flags) {
  _pInstance = this;
  CViewData::GetInstance(); // the stop's frames come from the view, made before the window
  CTreeView* pView = new CTreeView(this);
  pView->setSortingEnabled(false);
  pView->setItemDelegate(new CCallStackItemDelegate(pView));
  pView->setUniformRowHeights(false);
  SetTreeView(pView, true);
  _pModel = new CCallStackDataModel(pView);
  _pModel->setParent(this); // deleted with the window, after the view and its proxy
  SetDataModel(_pModel, nullptr);
  if (objectName().isEmpty()) setObjectName(QStringLiteral("CallStackWindow"));
  resize(_FORM_WIDTH, _FORM_HEIGHT);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QString::fromLatin1(_sName));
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
  if (_pInstance == this) _pInstance = nullptr;
}

CCallStackWindow* CCallStackWindow::CreateInstance(QWidget* pParent) {
  return _pInstance != nullptr ? _pInstance : new CCallStackWindow(pParent);
}

CCallStackWindow* CCallStackWindow::GetInstance() {
  return _pInstance;
}

void CCallStackWindow::ApplyLayout() {
  CSortFilter* pProxy = GetProxy();
  if (!IsOpen() || GetTreeView() == nullptr || pProxy == nullptr) return;
  pProxy->sort(0, SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) == 0 ? Qt::AscendingOrder
                                                            : Qt::DescendingOrder);
}

void CCallStackWindow::SelectFrameRow(int StackPos) {
  if (StackPos < 0 || StackPos >= GetRowCount(false)) return;
  CViewData::GetInstance()->SelectFrame(StackPos, false);
  UpdateActions();
  _pModel->NotifyDataChanged(QModelIndex(), QModelIndex());
  const QModelIndex Current = GetCurrentIndex();
  const int Column = Current.isValid() ? Current.column() : 0;
  const QModelIndex Target = MapToView(_pModel->index(StackPos, Column));
  if (Target.isValid() && Target != Current) SetCurrentIndex(Target);
}

void CCallStackWindow::Clear() {
  if (_pModel != nullptr) _pModel->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

// The view unwinds every stop itself: a window opened after the unwind shows its frames.
void CCallStackWindow::Update(U64, U8) {
  if (CViewData::GetInstance()->IsStopReady()) OnCallStackUnwinded();
}

bool CCallStackWindow::IsEmpty() {
  return _pModel == nullptr;
}

void CCallStackWindow::SetPreference(int SysVarID, I64 Value) {
  if (SysVarID == PREF_CALLSTACK_LAYOUT) ApplyLayout();
  if (SysVarID == PREF_CALLSTACK_DEPTH_LIMIT) CCallStack::ApplyDepthLimit();
  if (SysVarID >= PREF_CALLSTACK_SHOW_PARAM_NAMES && SysVarID <= PREF_CALLSTACK_SHOW_PARAM_TYPES &&
      _pModel != nullptr) {
    _pModel->UpdateParamTexts(false);
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

// The view advances the unwind; the rows follow its end.
void CCallStackWindow::OnCallFrameUnwinded() {}

bool CCallStackWindow::Export(QString FilePath, QString& OutErrorMsg) {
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
  OnCallStackUnwinded();
  return true;
}

void CCallStackWindow::OnCallStackUnwinded() {
  if (_pModel == nullptr) return;
  if (GetRowCount(false) > 0) UpdateActions();
  ClearCurrentIndex();
  const int Before = _pModel->LastFrameCount;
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
  CViewData::GetInstance()->SelectFrame(StackPos, true);
}

void CCallStackWindow::OnVertScrollBarRangeChanged(int, int) {
  if (SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) != 0) ScrollToBottom();
}

void CCallStackWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) ApplyLayout();
  CModelViewWindow::OnVisibilityChanged(Visible);
}

void CCallStackWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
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
