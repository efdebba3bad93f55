// The register window's periodic refresh while the target runs, its reactions to target
// events, the values of a selected call frame and the title that names it.

#include <QTimer>

#include "core/coreif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CCallStack.h" // CCallFrame
#include "gui/framework/viewdata.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceQueue.h"
#include "device/coremod.h"
#include "device/devbp.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/registers/CRegisterProxyModel.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "symbols/symdb.h"

namespace {

const int _SECOND_MS = 1000;   // the timer's interval at rate 0, and the base of the others
const I32 _CONNECT_ATTACH = 1; // connect mode: attach to a running target
const U32 _UPDATE_PENDING = 2; // a row's update state: its read is under way

bool _IsRunning(const CDevice* pDevice) {
  return pDevice != nullptr && pDevice->IsConnected() && !pDevice->IsHalted();
}

} // namespace

//
// Periodic refresh
//

void CRegisterWindow::StartPeriodicRefresh() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 || pDevice == nullptr ||
      !pDevice->IsBMAAvailable() || !_IsRunning(pDevice)) {
    return;
  }
  _pRefreshTimer->start();
}

void CRegisterWindow::OnPeriodicRefreshTimeout() {
  const int Rate = GetRefreshRate();
  CDevice* pDevice = CDevice::GetIfCreated();
  if (Rate >= 1 && GetTreeView() != nullptr) {
    const U32 Flags =
        MAF_FROM_TARGET | MAF_DOWNLOAD |
        (pDevice != nullptr && pDevice->GetBMACapability() == 1 ? 0u : (U32)MAF_HALT_AROUND);
    for (const QModelIndex& Row : GetVisibleRowIndexes(GetTreeView(), 0)) {
      const QModelIndex Index = MapToModel(Row);
      const REG_ITEM* pItem = _pModel->GetItem(Index);
      if (pItem == nullptr || pItem->Kind != REG_ITEM_REGISTER || !pItem->AutoUpdate ||
          pItem->pParent == nullptr || pItem->pParent->Kind != REG_ITEM_PERIPHERAL) {
        continue;
      }
      bool Known = false;
      const U64 Base = CRegistersDataModel::GetItemAddress(pItem->pParent, &Known);
      if (!Known) continue;
      const I32 Result = CDeviceDataManager::GetInstance()->ReadMemAsync(
          this, Base + pItem->AddrOffset, (U32)(pItem->Size / 8), nullptr, 0, 0, Flags,
          CDeviceQueue::PRIO_DEFAULT);
      _pModel->InvalidateItem(Index);
      // A row whose read is under way is pending, not stale: an update pass before the reply
      // would otherwise read the register from the target a second time.
      if (Result == CDeviceDataManager::ASYNC_PENDING)
        _pModel->SetUpdateState(Index, ROLE_UPDATE_STATE, _UPDATE_PENDING, false, true);
    }
  }
  if (!_IsRunning(pDevice)) return;
  _pRefreshTimer->setInterval(Rate > 0 ? _SECOND_MS / Rate : _SECOND_MS);
  _pRefreshTimer->start();
}

// The rows of the register just read turn up to date from the memory cache, as the model's own
// reads do; the pass that follows then has nothing left to read for them.
void CRegisterWindow::OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                                          U8* paStatus) {
  _pModel->OnDeviceReadMemDone(Addr, NumBytes, sZone, paData, paStatus);
  Update(0, 0);
}

//
// Target events
//

void CRegisterWindow::OnDeviceConnectDone(I32 ConnectMode) {
  _InvalidateModelCache();
  UpdateAutoColumn();
  emit ContentChanged();
  Repaint();
  UpdateActions();
  if (ConnectMode == _CONNECT_ATTACH) StartPeriodicRefresh();
}

void CRegisterWindow::OnDeviceDisconnectDone() {
  UpdateAutoColumn();
  _InvalidateModelCache();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
  emit ContentChanged();
}

void CRegisterWindow::OnDeviceResumeDone(I32 ResumeMode) {
  if (ResumeMode == 0) _pModel->InvalidateCache(ROLE_SORT_GROUP + 1);
  StartPeriodicRefresh();
  CModelViewWindow::OnDeviceResumeDone(ResumeMode);
}

void CRegisterWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  UpdateTitle();
  _InvalidateModelCache();
  CWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CRegisterWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  UpdateTitle();
  _InvalidateModelCache();
  _pModel->InvalidateCache(ROLE_CHANGE_AGE + 1);
  _pModel->InvalidateCache(ROLE_SORT_GROUP + 1);
  CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CRegisterWindow::OnDeviceStepped(U64 NewPC) {
  UpdateTitle();
  CModelViewWindow::OnDeviceStepped(NewPC);
}

void CRegisterWindow::OnDeviceConfigParamChanged(I32 ParamId, I32 Value) {
  CModelViewWindow::OnDeviceConfigParamChanged(ParamId, Value);
  if (ParamId == DCP_DEVICE_INDEX && Value >= 0 && _pModel->rowCount() == 0) Init();
}

//
// Call frames
//

void CRegisterWindow::OnCallFrameEvaluated(int StackPos, U32 Cnt, U64*, U8*) {
  CViewData* pStack = CViewData::GetInstance();
  if (!isVisible() || !IsActive() || IsEmpty() || _pModel == nullptr || StackPos < 0 ||
      StackPos >= pStack->GetNumFrames()) {
    return;
  }
  UpdateTitle();
  if (StackPos == 0) {
    _InvalidateModelCache();
    CDevice* pDevice = CDevice::GetIfCreated();
    const bool PcValid = pDevice != nullptr && pDevice->IsHalted();
    Update(PcValid ? pDevice->GetCurrentPC() : ~0ull, PcValid ? 0 : 1);
    return;
  }
  QVector<I32> aMap((int)Core::Info.NumRegs);
  for (U32 r = 0; r < Core::Info.NumRegs; r++)
    aMap[(int)r] = Core::GetProbeRegIndex(r);
  _pModel->InvalidateCache(ROLE_CHANGE_AGE + 1);
  _pModel->InvalidateCache(ROLE_SORT_GROUP + 1);
  QList<QModelIndex> Rows;
  for (const QModelIndex& Row : GetAllRowIndexes(GetTreeView(), 2))
    Rows.append(MapToModel(Row));
  _pModel->MarkRegsUpdated(Rows, Cnt, aMap);
  Repaint(); // the rows' value states follow the frame
}

//
// Title
//

QString CRegisterWindow::GetTitleSuffix(bool NoTaskContext) {
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (_IsRunning(pDevice)) return QString();
  CViewData* pStack = CViewData::GetInstance();
  const I32 Selected = pStack->GetSelectedFrameIndex();
  if (Selected < 1 && NoTaskContext) return QString();
  const CCallFrame& Frame = pStack->GetFrame(qMax(Selected, 0));
  if (Frame.hFunc != 0) return ELF_GetSymDisplayName(Frame.hFunc);
  if (Frame.StatusPC == 0 && Selected < pStack->GetNumFrames()) {
    return StrConv::HexToStr(Frame.PC, Core::Info.CodeAddrSize * 2, false, false, false);
  }
  return QString();
}

void CRegisterWindow::UpdateTitle() {
  const QString Suffix = GetTitleSuffix(CViewData::GetInstance()->GetSelectedTask() == 0);
  SetWindowTitle(Suffix.isEmpty() ? GetDisplayName() : GetName() + QStringLiteral(" @ ") + Suffix);
}

QString CRegisterWindow::GetDisplayName() {
  QStringList Texts;
  if (_pProxy != nullptr) {
    for (int Row = 0; Row < _pProxy->rowCount(); Row++) {
      const QString Text = _pProxy->index(Row, 0).data(Qt::DisplayRole).toString();
      if (!Text.isEmpty() && !Texts.contains(Text)) Texts.append(Text);
    }
  }
  if (Texts.isEmpty()) return GetName();
  return GetName() + QStringLiteral(" (") + Texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void CRegisterWindow::OnContentChanged() {
  UpdateTitle();
  CModelViewWindow::OnContentChanged();
}
