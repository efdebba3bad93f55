// The call stack window.
#include "gui/windows/callstack/CCallStackWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QThread>

#include "core/log.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/targettogui.h"
#include "device/coremod.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callstack/CCallStackDataModel.h"

namespace {

const char* const _sName = "Call Stack";
const int _FORM_WIDTH = 315;         // initial size of the form
const int _FORM_HEIGHT = 245;        // initial size of the form
const int _EXPORT_UNWIND_MS = 5000;  // an export's wait for the whole stack of the halt
const int _MAX_DRAINED_EVENTS = 100; // device events delivered per pass of that wait

CCallStackWindow* _pInstance = nullptr; // the one window

} // namespace

CCallStackWindow::CCallStackWindow(QWidget* pParent, int Flags)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName), Flags) {
  _pInstance = this;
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
  connect(CCallStack::GetInstance(), &CCallStack::UnwindNextFrameDone, this,
          &CCallStackWindow::OnCallFrameUnwinded);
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
  CCallStack::GetInstance()->SelectFrame(StackPos);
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

void CCallStackWindow::Update(U64, U8) {
  CCallStack* p = CCallStack::GetInstance();
  p->StartUnwind();
  p->UnwindNextFrame();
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

// A frame more on the working stack: the next one while the window shows the stack, else the
// unwind ends with what it found.
void CCallStackWindow::OnCallFrameUnwinded() {
  CCallStack* p = CCallStack::GetInstance();
  if ((IsEnabled() && IsOpen()) || _UnwindAll) {
    p->UnwindNextFrame();
  } else {
    p->PublishFrames();
  }
}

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

// An export may come before the window's update of the halt (a hook runs inside the delivery
// of the halt event) or while an unwind is under way, and a hidden window stops after the
// caller of frame 0. So the export unwinds the whole stack itself and waits for it, delivering
// the device's replies as it goes, since the event timer does not fire inside that delivery.
bool CCallStackWindow::_UnwindWholeStack() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  // Not halted: the rows keep the last halt's frames, which are what there is to export.
  if (pDevice == nullptr || !pDevice->IsConnected() || !pDevice->IsHalted()) return true;
  int NumPublished = 0;
  const QMetaObject::Connection Counter = connect(
      CCallStack::GetInstance(), &CCallStack::UnwindComplete, this, [&] { NumPublished++; });
  _UnwindAll = true;
  Update(pDevice->GetCurrentPC(), 0);
  QElapsedTimer Timer;
  Timer.start();
  while (NumPublished == 0 && !Timer.hasExpired(_EXPORT_UNWIND_MS)) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TargetToGUI_DispatchBatch(_MAX_DRAINED_EVENTS);
    QThread::yieldCurrentThread();
  }
  _UnwindAll = false;
  disconnect(Counter);
  return NumPublished > 0;
}

void CCallStackWindow::OnCallStackUnwinded() {
  if (_pModel == nullptr) return;
  if (GetRowCount(false) > 0) {
    CCallStack::GetInstance()->SelectFrame(0);
    UpdateActions();
  }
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
  CCallStack* p = CCallStack::GetInstance();
  p->SelectFrame(StackPos);
  p->EvalFrame(StackPos);
}

void CCallStackWindow::OnVertScrollBarRangeChanged(int, int) {
  if (SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) != 0) ScrollToBottom();
}

void CCallStackWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) ApplyLayout();
  CModelViewWindow::OnVisibilityChanged(Visible);
}

void CCallStackWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  CCallStack::GetInstance()->SelectFrame(0);
  if (_pModel != nullptr) _pModel->InvalidateCache(ROLE_REFRESH_RATE + 1);
  CModelViewWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CCallStackWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  CCallStack::GetInstance()->SelectFrame(0);
  if (_pModel != nullptr) {
    _pModel->InvalidateCache(ROLE_REFRESH_RATE + 1);
    _pModel->InvalidateCache(ROLE_CHANGE_AGE + 1);
  }
  CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CCallStackWindow::OnDeviceStepped(U64 NewPC) {
  CCallStack::GetInstance()->SelectFrame(0);
  CModelViewWindow::OnDeviceStepped(NewPC);
}

void CCallStackWindow::OnDeviceDisconnectDone() {
  Core::InvalidateFrameRegSet(0, 0);
  if (_pModel != nullptr) _pModel->InvalidateCache(ROLE_REFRESH_RATE + 1);
  CModelViewWindow::OnDeviceDisconnectDone();
}
