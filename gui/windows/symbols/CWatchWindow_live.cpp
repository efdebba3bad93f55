// The watch window's live update: rated rows in view read again while the target runs, each
// at its rate, and the refresh-rate and memory-zone submenus that choose rate and zone.
#include <QAction>
#include <QMenu>
#include <cstring>

#include "core/const.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

const int _LIVE_TICK_MS = 50; // the timer's period while live updating runs
const int _KICK_MS = 100;     // a kick: the next timeout decides again
const int _ACTION_EDIT_REFRESH_RATE = ACTION_ID("Edit.RefreshRate");
const int _ACTION_EDIT_MEM_ZONE = ACTION_ID("Edit.MemZone");
const int _aRates[] = {0, 1, 2, 5}; // the choices, in menu order
const int _MAX_ZONES = 16;          // zone names the device reports at most

// The device's background memory access: 1 available, 2 an emulation the system variable
// must allow.
bool _BMAAvailable() {
  CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr && pDevice->IsBMAAvailable();
}

// The device can read while running at all (1 directly, 2 by emulation, whether the system
// variable allows the emulation now or not).
bool _BMACapable() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return false;
  const I32 Cap = pDevice->GetBMACapability();
  return Cap == 1 || Cap == 2;
}

} // namespace

bool CWatchWindow::HasLiveItems() {
  if (GetTreeView() == nullptr) return false;
  for (const QModelIndex& Row : GetVisibleRowIndexes(GetTreeView(), 0)) {
    if (MapToModel(Row).data(ROLE_REFRESH_RATE).toInt() != 0) return true;
  }
  return false;
}

void CWatchWindow::UpdateBMAFlag() {
  SetFlag(WF_EDIT_WHEN_INACTIVE, _BMAAvailable());
  KickLiveTimer();
}

void CWatchWindow::UpdateRefreshColumn() {
  auto* pHeader = qobject_cast<CTableHeader*>(GetHeader());
  if (pHeader == nullptr) return;
  const bool Capable = _BMACapable();
  if (pHeader->IsColumnAvailable(SYMCOL_REFRESH) == Capable) return;
  SetColumnAvailable(SYMCOL_REFRESH, Capable);
  SetColumnVisible(SYMCOL_REFRESH, Capable, false);
}

void CWatchWindow::KickLiveTimer() {
  if (LiveTimer == nullptr) return;
  LiveTimer->setInterval(_KICK_MS);
  LiveTimer->start();
}

void CWatchWindow::UpdateLiveTimer() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  const bool Allowed = TestFlag(WF_EDIT_WHEN_INACTIVE) && HasLiveItems() && pDevice &&
                       pDevice->IsConnected() && !pDevice->IsHalted() &&
                       SYSVAR_GetInt(VAR_STARTUP_COMPLETE) != 0;
  if (Allowed == LiveTimer->isActive()) return;
  // A kick that ends without live reads changed nothing shown: no repaint then.
  const bool WasLive = LiveTimer->isActive() && LiveTimer->interval() == _LIVE_TICK_MS;
  LiveTimer->setInterval(_LIVE_TICK_MS);
  if (Allowed)
    LiveTimer->start();
  else
    LiveTimer->stop();
  if (Allowed || WasLive) Repaint();
}

// Every row in view but the last one the view lists: the add-entry row, or (scrolled away) a
// partly visible item that the next tick after scrolling reads.
QList<QModelIndex> CWatchWindow::GetDueItems() {
  QList<QModelIndex> Due;
  if (GetTreeView() == nullptr) return Due;
  QList<QModelIndex> Rows = GetVisibleRowIndexes(GetTreeView(), 0);
  if (!Rows.isEmpty() && MapToModel(Rows.last()).data(ROLE_ENTRY_ROW).toBool()) Rows.removeLast();
  const U64 Now = (U64)NowMs();
  for (const QModelIndex& Row : Rows) {
    const QModelIndex Item = MapToModel(Row);
    const int Rate = Item.data(ROLE_REFRESH_RATE).toInt();
    if (Rate <= 0) continue;
    const U64 Id = Item.data(ROLE_ITEM_ID).toULongLong();
    if (Now - LastReadTimes.value(Id, 0) <= (U64)(1000 / Rate)) continue;
    LastReadTimes[Id] = Now;
    Due.append(Item);
  }
  return Due;
}

void CWatchWindow::OnLiveUpdateTimerTimeout() {
  UpdateLiveTimer();
  const CDevice* pDevice = CDevice::GetIfCreated();
  CTreeView* pView = GetTreeView();
  if (_pWatchModel->Expressions.isEmpty() || !IsVisible() || !TestFlag(WF_EDIT_WHEN_INACTIVE) ||
      (pView && pView->IsEditing()) || (pDevice && pDevice->IsHalted())) {
    return;
  }
  if (LiveTimer->interval() == _KICK_MS) {
    LiveTimer->stop();
    UpdateLiveTimer();
    return;
  }
  const QList<QModelIndex> Due = GetDueItems();
  if (Due.isEmpty()) return;
  QList<QModelIndex> Roots;
  for (const QModelIndex& Item : Due) {
    _pWatchModel->SetDataRecursive(Item, ROLE_UPDATE_STATE, SYMVAL_VALID, false, true);
    QModelIndex Root = Item;
    while (Root.parent().isValid())
      Root = Root.parent();
    if (!Roots.contains(Root)) Roots.append(Root);
  }
  const QList<CSymbol> Results = EvaluateExpressions(Roots);
  for (int i = 0; i < Results.size() && i < Roots.size(); ++i) {
    const CSymbol* pShown = _pWatchModel->GetRoot(Roots[i].row());
    if (pShown == nullptr) continue;
    const ELF_SYM_LOC a = pShown->GetDataLocation(), b = Results[i].GetDataLocation();
    bool Same = a.NumPieces == b.NumPieces;
    for (U32 p = 0; Same && p < a.NumPieces && p < 2; ++p)
      Same = memcmp(&a.aPieces[p], &b.aPieces[p], sizeof(ELF_LOC_PIECE)) == 0;
    if (!Same) {
      // The expression denotes other memory now: the rows are built again.
      ++_ExprRevision;
      OnUpdateTimerTimeout();
      return;
    }
  }
  for (const QModelIndex& Item : Due) {
    if (Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_STALE)
      _pWatchModel->SetDataRecursive(Item, ROLE_UPDATE_STATE, SYMVAL_STALE, false, true);
  }
  // The stale rows in view are read, each in its zone, through background access.
  UpdateVisibleItems();
  Repaint();
}

// ---- menus ----

void CWatchWindow::AddRefreshRateMenu(QMenu* pMenu, const QModelIndex& Item) {
  if (pMenu == nullptr || !Item.isValid()) return;
  QMenu* pSub = new QMenu(QStringLiteral("Re&fresh Rate"), pMenu);
  const int Rate = std::max(0, Item.data(ROLE_REFRESH_RATE).toInt());
  for (int Choice : _aRates) {
    const QString Text =
        Choice == 0 ? QStringLiteral("Off") : QString::fromLatin1(CONST_FormatSpeed(Choice, true));
    QAction* pAction = pSub->addAction(Text);
    pAction->setCheckable(true);
    pAction->setChecked(Choice == Rate);
  }
  connect(pSub, &QMenu::triggered, this, &CWatchWindow::OnRefreshRateMenuActionTriggered);
  pMenu->addMenu(pSub);
}

void CWatchWindow::AddMemZoneMenu(QMenu* pMenu, const QModelIndex& Item) {
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pMenu == nullptr || !Item.isValid() || pDevice == nullptr || pDevice->GetNumMemZones() <= 0)
    return;
  QMenu* pSub = new QMenu(QStringLiteral("Memory &Zone"), pMenu);
  const QString Zone = Item.data(ROLE_MEMORY_ZONE).toString();
  for (int i = 0; i < pDevice->GetNumMemZones(); ++i) {
    const QString Name =
        i < _MAX_ZONES ? QString::fromLatin1(pDevice->GetMemZoneName(i)) : QString();
    QAction* pAction = pSub->addAction(QLatin1Char(' ') + Name);
    pAction->setCheckable(true);
    pAction->setChecked(Zone.isEmpty() ? i == 0 : Name == Zone);
  }
  connect(pSub, &QMenu::triggered, this, &CWatchWindow::OnMemZoneMenuActionTriggered);
  pMenu->addMenu(pSub);
}

void CWatchWindow::OnRefreshRateMenuActionTriggered(QAction* pAction) {
  const QModelIndex Item = MapToModel(GetCurrentIndex(0));
  CSymbol* pSym = _pWatchModel->SymbolOf(Item);
  if (pAction == nullptr || pSym == nullptr) return;
  const QString Text = pAction->text().remove(QLatin1Char('&'));
  const QString Rate = Text == QLatin1String("Off") ? QStringLiteral("0") : Text;
  ACTION_Execute(_ACTION_EDIT_REFRESH_RATE, pSym->GetExpression(), Rate);
  Repaint();
}

void CWatchWindow::OnMemZoneMenuActionTriggered(QAction* pAction) {
  const QModelIndex Item = MapToModel(GetCurrentIndex(0));
  if (pAction == nullptr || !Item.isValid()) return;
  QString Zone = pAction->text().remove(QLatin1Char('&')).trimmed();
  if (Zone == QLatin1String("Default")) Zone.clear();
  ACTION_Execute(_ACTION_EDIT_MEM_ZONE, Item.siblingAtColumn(SYMCOL_NAME).data().toString(), Zone);
  Repaint();
}

// ---- device events ----

void CWatchWindow::OnDeviceConnectDone(I32) {
  UpdateRefreshColumn();
  UpdateBMAFlag();
  Repaint();
  UpdateActions();
}

void CWatchWindow::OnDeviceResumeDone(I32 ResumeMode) {
  KickLiveTimer();
  CSymbolsWindow::OnDeviceResumeDone(ResumeMode);
}

void CWatchWindow::OnDeviceConfigParamChanged(I32 ParamId, I32) {
  if (ParamId != 0) return;
  UpdateRefreshColumn();
  UpdateBMAFlag();
}

void CWatchWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_ALLOW_BMA_EMULATION) UpdateBMAFlag();
  CSymbolsWindow::OnSysVarChanged(VarID, Value);
}

void CWatchWindow::OnStartupComplete(U64 PC) {
  KickLiveTimer();
  CSymbolsWindow::OnStartupComplete(PC);
}
