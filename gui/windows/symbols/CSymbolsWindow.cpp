// The symbols window base: actions, reply routing, root replacement, item search.
#include "gui/windows/symbols/CSymbolsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDrag>
#include <QMimeData>
#include <QDateTime>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <cstring>

#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "elf/elfp_loc.h"
#include "gui/framework/actionrow.h"
#include "gui/framework/sharedact.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/icons.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

const int _ACTION_WINDOW_REMOVE = ACTION_ID("Window.Remove");
const int _ACTION_SHOW_SOURCE = ACTION_ID("Show.Source");
const int _ACTION_DATA_GRAPH_ADD = ACTION_ID("DataGraph.Add");
const U64 _NO_INSTRUCTION = ~0ull; // InstSelected: no instruction

// The code breakpoint entries hidden while a symbols window has the focus.
const char* const _asCodeBPActions[] = {"actionBPSet", "actionBPClear"};

// The actions of the form.
struct SYM_ACTION {
  QAction* CSymbolsWindow::*pField; // where the window keeps it
  FORM_ACTION_ROW Row;              // how it is made
};
// The constructor makes one action per entry and stores it through pField. A new entry needs a
// QAction* member in the window and, if this class is to react to it, a ConnectAction there.
const SYM_ACTION _aActions[] = {
    {&CSymbolsWindow::pActionRemove,
     {"actionSymRemove", "&Remove", "Remove Selected Item", "Remove Symbol from Watched Data",
      nullptr, "Del", ":/Resources/Icons/cross-script.png", false, false, false}},
    {&CSymbolsWindow::pActionAutoMode,
     {"actionSymAutoMode", "&Auto Mode", "Auto Mode", "Auto Mode", nullptr, "Shift+A", nullptr,
      true, false, false}},
    {&CSymbolsWindow::pActionShowMemberFuncs,
     {"actionSymShowMemberFuncs", "&Member Functions", "Show C++ Class Member Functions",
      "Show C++ Class Member Functions", nullptr, nullptr, nullptr, true, false, false}},
};

// Both hooks are file-wide, so installing one affects every symbols window at once.
CSymbolsWindow::CLOCK_FUNC* _pfClock = nullptr;          // installed by tests; null: the real clock
CSymbolsWindow::CAN_SAMPLE_FUNC* _pfCanSample = nullptr; // the data sampling window's test

// Gives null for an unknown object name as well as for an action that has no QAction, so callers
// need a single check.
QAction* _TableAction(const char* sObjectName) {
  const int Id = ACTION_FindByObjectName(QLatin1String(sObjectName));
  return Id >= 0 ? ACTION_GetQAction(Id) : nullptr;
}

// Equality is bytewise over at most the first two pieces, after the piece counts have matched; two
// locations with no pieces are equal.
bool _SameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.NumPieces != b.NumPieces) return false;
  for (U32 i = 0; i < a.NumPieces && i < 2; ++i) {
    if (memcmp(&a.aPieces[i], &b.aPieces[i], sizeof(ELF_LOC_PIECE)) != 0) return false;
  }
  return true;
}

} // namespace

// The order matters: the model and proxy exist before the view is told of them, and the actions
// are made before they are linked, added and connected. Virtual calls made from here reach this
// class and its bases, not a subclass.
CSymbolsWindow::CSymbolsWindow(QWidget* pParent, Qt::WindowFlags Flags, CSymbolsDataModel* pModel)
    : CModelViewWindow(pParent, "SymbolsWindow", (int)Flags) {
  CTreeView* pView = new CTreeView(this, true);
  // A model handed in by a subclass belongs to the window from here on, as the destructor deletes
  // it.
  _pModel = pModel ? pModel : new CSymbolsDataModel(pView);
  auto* pProxy = new CSymbolsDataProxyModel(pView, _pModel);
  SetTreeView(pView, true);
  SetDataModel(_pModel, pProxy);
  for (const SYM_ACTION& Action : _aActions)
    this->*Action.pField = ACTIONROW_Make(this, Action.Row);
  ACTION_LinkWidgetActions(this);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetColumnEditable(SYMCOL_VALUE, true);
  _pModel->EditableColumns[SYMCOL_VALUE] = true; // also while the framework's setter is a stub
  SetColumnVisible(SYMCOL_REFRESH, false, false);
  SetColumnAvailable(SYMCOL_REFRESH, false);
  SetSyntaxColoring(true);
  SetSrcLanguage((ELF_SRC_LANG)ELF_GetSrcLang());
  addAction(pActionShowMemberFuncs);
  addAction(_MvForm.pExpandAll);
  addAction(_MvForm.pCollapseAll);
  ConnectAction(pActionRemove, this, &CSymbolsWindow::OnActionRemoveTriggered);
  ConnectAction(pActionShowMemberFuncs, this, &CSymbolsWindow::OnActionShowMemberFuncs);
  // Limits how long a batch holds changes back from the view. Being single-shot, it fires once per
  // start, and starting it again restarts the countdown.
  _pReplyBatchTimer = new QTimer(this);
  _pReplyBatchTimer->setSingleShot(true);
  connect(_pReplyBatchTimer, &QTimer::timeout, this, &CSymbolsWindow::OnReplyBatchTimeout);
  // Other rows in the viewport, or other locations: the index is built again.
  const auto Drop = [this] { _DropReplyIndex(); };
  connect(_pModel, &QAbstractItemModel::modelReset, this, Drop);
  connect(_pModel, &QAbstractItemModel::layoutChanged, this, Drop);
  // These two signals share one signature and can stand in one list; modelReset and layoutChanged
  // have others and are connected separately.
  for (auto Signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(_pModel, Signal, this, Drop);
  connect(pView, &QTreeView::expanded, this, Drop);
  connect(pView, &QTreeView::collapsed, this, Drop);
  connect(pView->verticalScrollBar(), &QScrollBar::valueChanged, this, Drop);
  _pModel->Clear();
  emit ContentChanged();
}

// Clearing the flag first keeps a batch from being ended on a model that is going away. The view
// and proxy then let go of the model before it is deleted; if the model is a QObject child of the
// view, deleting it here also takes it off the view's child list, so it is not deleted twice.
CSymbolsWindow::~CSymbolsWindow() {
  _ReplyBatchOpen = false;
  SetDataModel(nullptr, nullptr);
  delete _pModel;
}

// Visibility is needed in every case. WF_EDIT_WHEN_INACTIVE lifts both other conditions: a visible
// inactive window with the flag updates even while the target runs, whereas an active one without
// it waits for the halt. With no device, or one not connected, the halt test does not apply.
// GetIfCreated keeps this query from creating a device.
bool CSymbolsWindow::CanUpdate() {
  const bool Background = TestFlag(WF_EDIT_WHEN_INACTIVE);
  if ((!IsActive() && !Background) || !IsVisible()) return false;
  if (Background) return true;
  CDevice* pDevice = CDevice::GetIfCreated();
  return !(pDevice && pDevice->IsConnected() && !pDevice->IsHalted());
}

// Asks how many elements to show before a large array opens. Only the first dimension counts,
// since it gives the rows directly below: with a limit of 256, int a[300][4] asks and offers 300,
// while int a[256][4] opens at once. The answer becomes the general member limit, not one for this
// array alone.
void CSymbolsWindow::OnItemAboutToExpand(const QModelIndex& ViewIndex, bool& Continue) {
  CSymbol* pSym = _pModel->SymbolOf(MapToModel(ViewIndex));
  if (pSym == nullptr || pSym->Kind != TYPE_KIND_ARRAY || !AskMemberLimit ||
      SYSVAR_GetInt(PREF_ASK_MAX_SYM_MEMBERS) == 0) {
    return;
  }
  const I64 Limit = SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS);
  const U64 Count = pSym->Type.NumDims > 0 ? pSym->Type.aDim[0] : 0;
  if ((I64)Count <= Limit) return;
  CInputDialog Dlg(this);
  Dlg.setWindowTitle(QStringLiteral("Display ") + pSym->GetName().left(50));
  if (Dlg.pGroupBox) Dlg.pGroupBox->setTitle(QStringLiteral("Number of elements:"));
  if (Dlg.pLineEdit) Dlg.pLineEdit->setText(QString::number(Count));
  const bool Dnsa = SYSVAR_GetInt(PREF_DIALOG_SHOW_DNSA) != 0;
  if (Dlg.pCheckBox) {
    Dlg.pCheckBox->setText(QStringLiteral("Do not show again"));
    Dlg.pCheckBox->setVisible(Dnsa);
  }
  // The check box is evaluated before the cancel test, so "Do not show again" is stored even when
  // the dialog is cancelled.
  const U64 Value = Dlg.GetUInt();
  if (Dnsa && Dlg.pCheckBox && Dlg.pCheckBox->isChecked())
    ACTION_ExecEditPreference(PREF_ASK_MAX_SYM_MEMBERS, 0, false, true);
  if (Value == INPUTDLG_UINT_CANCELLED) {
    Continue = false; // the array stays collapsed
    return;
  }
  // The new limit is only noted here and stored by OnUpdateTimerTimeout, outside the expansion in
  // progress. Values above 32 bits are clamped. Zero means nothing pending, so an entered 0 leaves
  // the limit as it was.
  if ((I64)Value != Limit) {
    PendingMemberLimit = (U32)qMin<U64>(Value, 0xFFFFFFFFu);
    Update(0, 0); // the update timer stores it
  }
}

// Restoring the view state can expand arrays again, and each large one would otherwise open the
// question of OnItemAboutToExpand. The former flag is put back rather than true, so a caller that
// had already switched the question off keeps it off.
void CSymbolsWindow::_RestoreWithoutAsking(VIEW_STATE_ELEM_FLAGS Flags) {
  const bool Ask = AskMemberLimit;
  AskMemberLimit = false;
  CModelViewWindow::RestoreState(Flags); // the view state alone, not a subclass's rebuild
  AskMemberLimit = Ask;
}

// Brings the roots in line with the list and tells whether anything changed. A different layout,
// or ForceReset, replaces all roots; otherwise only values are updated in place, which keeps the
// rows and their indexes. ContentChanged is emitted exactly when the result is true.
bool CSymbolsWindow::SetSymbols(const QList<CSymbol>& Symbols, bool ForceReset) {
  if (ForceReset || _pModel->HasLayoutChanged(Symbols)) {
    // A restored row path never leads to the entry row: a current entry row is kept apart.
    const bool EntryCurrent = GetCurrentIndex(-1).data(ROLE_ENTRY_ROW).toBool();
    // The state must be saved before the reset, because the reset invalidates the indexes that
    // describe selection and expansion.
    CModelViewWindow::BackupState();
    _pModel->ResetRootSymbols(Symbols);
    const bool Ask = AskMemberLimit;
    AskMemberLimit = false;
    CModelViewWindow::RestoreState(VSE_RESTORE_ALL);
    AskMemberLimit = Ask;
    // The entry row is the last top-level row, so it is found again by position, whatever the new
    // number of roots.
    if (EntryCurrent && GetTreeView() != nullptr)
      SetCurrentIndex(GetTopLevelIndex(GetTreeView(), GetRowCount(true) - 1));
    emit ContentChanged();
    return true;
  }
  // The second test runs only if the first finds a difference, so an unchanged list costs a
  // comparison and notifies nobody.
  if (!_pModel->HaveValuesChanged(Symbols) || !_pModel->UpdateRootValues(Symbols)) return false;
  emit ContentChanged();
  return true;
}

// Looks for an expression among the current row and the rows in view, and returns a model index,
// not a view index. A full match anywhere wins over a suffix match: for "x", a row "x" is found
// even if "p.x" stands above it, and "p.x" is taken only when no row is exactly "x". Within a pass
// the current row comes first.
QModelIndex CSymbolsWindow::FindItem(QString Text, Qt::CaseSensitivity Cs) {
  QList<QModelIndex> List;
  const QModelIndex Current = GetCurrentIndex(0);
  if (Current.isValid()) List.append(MapToModel(Current));
  if (GetTreeView() != nullptr) {
    for (const QModelIndex& Row : GetVisibleRowIndexes(GetTreeView(), 0))
      List.append(MapToModel(Row));
  }
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (const QModelIndex& Item : List) {
      CSymbol* pSym = _pModel->SymbolOf(Item);
      if (pSym == nullptr) continue;
      const QString Expr = pSym->GetExpression();
      if (Pass == 0 ? Expr.compare(Text, Cs) == 0 : Expr.endsWith(Text, Cs)) return Item;
    }
  }
  return QModelIndex();
}

// True also for a window without roots, as the loop then finds nothing that can expand.
bool CSymbolsWindow::IsFlat() {
  for (int Row = 0; Row < _pModel->GetNumRoots(); ++Row) {
    if (_pModel->hasChildren(_pModel->index(Row, 0))) return false;
  }
  return true;
}

void CSymbolsWindow::OnUpdateTimerTimeout() {
  // Stored before the CanUpdate test, so an entered limit takes effect even if this pass cannot
  // read.
  if (PendingMemberLimit != 0) {
    ACTION_ExecEditPreference(PREF_MAX_SYMBOL_MEMBERS, PendingMemberLimit, false, true);
    PendingMemberLimit = 0;
  }
  // The request flag is cleared here too; otherwise RequestUpdatePass would return early from then
  // on and a stale row painted later could not start a pass.
  if (!CanUpdate()) {
    _PassRequested = false;
    // Asked again later while the target runs or the window is inactive; a hidden window is
    // read when it is shown, not polled until then.
    if (isVisible()) Update(0, 0);
    return;
  }
  // Open, read and end belong together: _OpenReplyBatch sets _InPass, and until _EndPass clears it
  // no reply can close the batch early.
  _OpenReplyBatch();
  UpdateVisibleItems();
  _EndPass();
}

void CSymbolsWindow::UpdateVisibleItems() {
  _DropReplyIndex();
  CModelViewWindow::UpdateVisibleItems();
}

void CSymbolsWindow::ReadAllRows() {
  if (GetTreeView() == nullptr) return;
  // A synchronous read can change a pointer and with it the rows below. Persistent indexes follow
  // such changes, and the validity test skips rows that are gone.
  QList<QPersistentModelIndex> Rows;
  for (const QModelIndex& Row : CollectVisibleIndexes(GetTreeView()))
    Rows.append(QPersistentModelIndex(MapToModel(Row)));
  // A counter rather than a flag, so nested sections that read synchronously do not end each
  // other; every increment needs its decrement.
  ++_pModel->SyncRead;
  for (const QPersistentModelIndex& Item : Rows) {
    if (Item.isValid() && Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
      _pModel->RefreshItem(Item);
  }
  --_pModel->SyncRead;
}

// The framework's reload inside the export reads synchronously too, so that no reply can come
// too late for the file.
bool CSymbolsWindow::Export(QString FilePath, QString& OutErrorMsg) {
  // Rows that are not valid yet, including those waiting for a reply, are read before the base
  // class writes the file.
  ReadAllRows();
  ++_pModel->SyncRead;
  const bool Ok = CModelViewWindow::Export(FilePath, OutErrorMsg);
  --_pModel->SyncRead;
  return Ok;
}

// Many stale rows may be painted in one go; the flag merges their requests into one Update until a
// pass opens or the timer finds it cannot update.
void CSymbolsWindow::RequestUpdatePass() {
  if (_PassRequested) return;
  _PassRequested = true;
  Update(0, 0);
}

// Starts a pass whose replies reach the view together. Model notifications are held until the last
// pending read is answered after the pass, or until ReplyBatchMs has gone by, whichever comes
// first.
void CSymbolsWindow::_OpenReplyBatch() {
  _PassRequested = false;
  _InPass = true;
  _DropReplyIndex();
  _HoldReplies();
  // _HoldReplies starts the timer only for a new batch. If one was already open from earlier
  // replies, this restart gives the new pass its full time.
  _pReplyBatchTimer->start(ReplyBatchMs);
}

// Replies outside a pass call this as well. The early return pairs each BeginNotifyBatch with one
// EndNotifyBatch, however many replies arrive meanwhile.
void CSymbolsWindow::_HoldReplies() {
  if (_ReplyBatchOpen) return;
  _pModel->BeginNotifyBatch();
  _ReplyBatchOpen = true;
  _pReplyBatchTimer->start(ReplyBatchMs);
}

// Replies the cache gives inside the pass leave the batch open: the pass ends it.
void CSymbolsWindow::_CloseReplyBatchIfIdle() {
  if (_ReplyBatchOpen && !_InPass && !_pModel->HasPendingReads()) _CloseReplyBatch();
}

// If the cache answered every read during the pass, nothing is pending any more and the batch ends
// right here instead of waiting for the timer.
void CSymbolsWindow::_EndPass() {
  _InPass = false;
  _CloseReplyBatchIfIdle();
}

void CSymbolsWindow::_CloseReplyBatch() {
  // Flag and timer are settled before EndNotifyBatch releases the changes, so a batch opened in
  // response keeps its own flag and running timer.
  _ReplyBatchOpen = false;
  _pReplyBatchTimer->stop();
  _pModel->EndNotifyBatch();
}

// Replies that are slow (or never come) do not keep the others from the view.
void CSymbolsWindow::OnReplyBatchTimeout() {
  // Replies that come after this open a batch of their own through _HoldReplies.
  if (_ReplyBatchOpen) _CloseReplyBatch();
}

void CSymbolsWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
  case PREF_HIDE_MEMBER_FUNCS:
    if (GetProxy()) GetProxy()->InvalidateFilter();
    UpdateActions();
    break;
  case PREF_MAX_SYMBOL_MEMBERS:
    if (GetProxy()) GetProxy()->InvalidateFilter();
    // The limit decides not only which rows the filter lets through, so the values are marked for
    // reading again too.
    _pModel->InvalidateValues();
    break;
  // The limit sets how many bytes of a text are wanted, so texts read under the old one no longer
  // fit.
  case PREF_MAX_STRING_LEN:
    _pModel->InvalidateValues();
    break;
  case PREF_RESET_DIALOG_DNSA:
    // Only a reset asked for ("yes") brings the large-array question back; one window of the
    // family stores it, the others find it stored.
    if (Value != 0 && SYSVAR_GetInt(PREF_ASK_MAX_SYM_MEMBERS) == 0)
      ACTION_ExecEditPreference(PREF_ASK_MAX_SYM_MEMBERS, 1, false, true);
    break;
  default:
    break;
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

// The items that may take a reply without having asked for it, as model indexes: the rows in view
// plus the pointers above the first of them. A pointer scrolled off the top still determines the
// rows below it. The first row is enough, because any ancestor of a later row that is out of view
// above must also be an ancestor of the first.
QList<QModelIndex> CSymbolsWindow::_ReplyCandidates() {
  QList<QModelIndex> List;
  if (GetTreeView() == nullptr) return List;
  for (const QModelIndex& Row : GetVisibleRowIndexes(GetTreeView(), 0))
    List.append(MapToModel(Row));
  if (!List.isEmpty()) List += _pModel->GetPointerAncestors(List.first());
  return List;
}

// Maps each read key to the rows showing that location, so a reply need not walk all rows in view.
// One key may hold several rows. Sizes outside 1 to 8 bytes are left out, as _OnSymData takes no
// such replies. The index is built on demand and lives until _DropReplyIndex.
void CSymbolsWindow::_BuildReplyIndex() {
  _ReplyIndex.clear();
  for (const QModelIndex& Item : _ReplyCandidates()) {
    const CSymbol* pSym = _pModel->SymbolOf(Item);
    if (pSym == nullptr || pSym->ByteSize == 0 || pSym->ByteSize > 8) continue;
    _ReplyIndex.insert(CSymbolsDataModel::ReadKey(pSym->GetDataLocation(), (U32)pSym->ByteSize),
                       Item);
  }
  _ReplyIndexValid = true;
}

// Common end of successful and failed reads; a null pData means failure and reaches the model as
// empty bytes. One reply serves every row with the same location, size and zone. If x and *p show
// the same 4-byte int and only x asked, x is found by serial and a stale *p through the index. A
// char at that address has size 1, hence another key, and is left alone.
void CSymbolsWindow::_OnSymData(const void* pLocation, U32 Len, const char* sZone, U8* pData) {
  if (Len == 0 || Len > 8 || pLocation == nullptr) return;
  const ELF_SYM_LOC& Loc = *static_cast<const ELF_SYM_LOC*>(pLocation);
  // The waiting requests are taken before CanUpdate is tested, because the reply ends them whether
  // or not it is shown.
  const QModelIndex Requester =
      _pModel->TakeReadRequester(CDeviceDataManager::GetInstance()->GetReplySerial());
  const QByteArray Key = CSymbolsDataModel::ReadKey(Loc, Len);
  // The rows that asked, then the rows in view that have not asked yet.
  QList<QPersistentModelIndex> Candidates = _pModel->TakeWaitingRows(Key);
  if (!CanUpdate()) {
    // The reply ends the wait of the rows that asked even when the window does not show it
    // now: the data manager answers a request once, and a pass asks again for stale rows only.
    if (Requester.isValid()) Candidates.prepend(Requester);
    for (const QPersistentModelIndex& Item : Candidates) {
      if (Item.isValid() && Item.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_PENDING)
        _pModel->SetDataRecursive(Item.sibling(Item.row(), 0), ROLE_UPDATE_STATE, SYMVAL_STALE,
                                  false, true);
    }
    return;
  }
  // Several rows may show one location: every one of them takes the reply.
  QList<QPersistentModelIndex> Matches;
  // The requester is accepted without further checks, since the serial ties it to this very read;
  // all others must pass the tests below.
  if (Requester.isValid()) Matches.append(Requester);
  if (!_ReplyIndexValid) _BuildReplyIndex();
  const auto Range = _ReplyIndex.equal_range(Key);
  for (auto It = Range.first; It != Range.second; ++It)
    Candidates.append(*It);
  for (const QPersistentModelIndex& Item : Candidates) {
    CSymbol* pSym = _pModel->SymbolOf(Item);
    if (pSym == nullptr || Item == Requester || Matches.contains(Item)) continue;
    // A row that is already valid needs nothing from this reply.
    if (Item.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_VALID) continue;
    // Compared again with the symbol as it is now, since its location may have moved after it
    // asked.
    if (pSym->ByteSize != Len || !_SameLoc(pSym->GetDataLocation(), Loc)) continue;
    // The key covers length and location but not the memory zone, so equal addresses in different
    // zones are told apart here. An empty zone stands for the default and is passed as null.
    const QByteArray Zone = Item.data(ROLE_MEMORY_ZONE).toString().toLatin1();
    if (!CDeviceDataManager::IsSameMemZone(sZone, Zone.isEmpty() ? nullptr : Zone.constData()))
      continue;
    Matches.append(Item);
  }
  const QByteArray Bytes = pData ? QByteArray((const char*)pData, (int)Len) : QByteArray();
  if (!Matches.isEmpty()) _HoldReplies();
  // A pointer's value moves the rows below it: the reads they make from here find them anew.
  for (const QPersistentModelIndex& Item : Matches) {
    const CSymbol* pSym = _pModel->SymbolOf(Item);
    if (pSym != nullptr && pSym->Kind == TYPE_KIND_POINTER) _DropReplyIndex();
  }
  // All matches are collected before the first is changed, since setting a pointer can remove or
  // replace rows below it; the persistent index of such a row turns invalid and is skipped.
  for (const QPersistentModelIndex& Item : Matches) {
    if (Item.isValid()) _pModel->SetItemData(this, Item, Bytes);
  }
  _CloseReplyBatchIfIdle();
}

void CSymbolsWindow::OnDeviceReadSymDataDone(const void* pLocation, U32 Len, const char* sZone,
                                             U8* pData) {
  _OnSymData(pLocation, Len, sZone, pData);
}

void CSymbolsWindow::OnDeviceReadSymDataFailed(const void* pLocation, U32 Len, const char* sZone) {
  _OnSymData(pLocation, Len, sZone, nullptr);
}

// Hands a memory reply to the rows that show text. The text address is a pointer's value, or the
// symbol's own address for an array or a one-byte object.
void CSymbolsWindow::OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                                         U8* paStatus) {
  CModelViewWindow::OnDeviceReadMemDone(Addr, NumBytes, sZone, paData, paStatus);
  // A text read never exceeds the string limit, so a longer block was meant for something else.
  if (!CanUpdate() || (I64)NumBytes > SYSVAR_GetInt(PREF_MAX_STRING_LEN)) return;
  QList<QPersistentModelIndex> Matches;
  for (const QModelIndex& Item : _ReplyCandidates()) {
    CSymbol* pSym = _pModel->SymbolOf(Item);
    if (pSym == nullptr || !pSym->ShowAsText()) continue;
    U64 TextAddr;
    if (pSym->Kind == TYPE_KIND_POINTER) {
      // Until its value is current, a pointer may still hold the old address and would match the
      // wrong text.
      if (Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) continue;
      bool Ok = false;
      TextAddr = pSym->GetValueU64(&Ok, true);
      if (!Ok) continue;
    } else if (pSym->Kind == TYPE_KIND_ARRAY || pSym->ByteSize == 1) {
      TextAddr = pSym->GetAddress();
      // The length must be the one such a row would ask for. With a limit of 128, char s[16] wants
      // 16 bytes and char s[300] wants 128; other blocks starting at the same address are ignored.
      // Pointers have no such test, as their type does not give the length of the text.
      const U64 Want = qMin<U64>(pSym->ByteSize, (U64)SYSVAR_GetInt(PREF_MAX_STRING_LEN));
      if (NumBytes != Want) continue;
    } else {
      continue;
    }
    if (TextAddr == Addr) Matches.append(Item);
  }
  // A missing buffer gives an empty array, so its length is never applied to a null pointer.
  const QByteArray Data((const char*)paData, paData ? (int)NumBytes : 0);
  const QByteArray Status((const char*)paStatus, paStatus ? (int)NumBytes : 0);
  if (!Matches.isEmpty()) _HoldReplies();
  for (const QPersistentModelIndex& Item : Matches) {
    if (Item.isValid()) _pModel->SetItemText(this, Item, Data, Status);
  }
  _CloseReplyBatchIfIdle();
}

void CSymbolsWindow::OnDeviceWPStateChanged() {
  Repaint();
  UpdateActions();
}

// The access column exists only for C++. The constructor calls this too, so the column is right
// before the first display.
void CSymbolsWindow::SetSrcLanguage(ELF_SRC_LANG Lang) {
  const bool Cpp = Lang == ELF_SRC_LANG_CPP;
  SetColumnAvailable(SYMCOL_ACCESS, Cpp);
  SetColumnVisible(SYMCOL_ACCESS, Cpp, false);
  CModelViewWindow::SetSrcLanguage(Lang);
}

// Null removes the test, after which CanSampleExpression refuses every expression.
void CSymbolsWindow::SetCanSampleTest(CAN_SAMPLE_FUNC* pfCanSample) {
  _pfCanSample = pfCanSample;
}

bool CSymbolsWindow::CanSampleExpression(const QString& Expr) {
  return _pfCanSample != nullptr && _pfCanSample(Expr);
}

void CSymbolsWindow::UpdateActions() {
  pActionRemove->setVisible(!IsEmpty());
  pActionRemove->setEnabled(!IsEmpty());
  // Until the GUI is complete the graph action stays visible without asking the sampling test.
  // Later its first argument is tested; with no argument an empty expression is.
  if (ACTION_GetQAction(_ACTION_DATA_GRAPH_ADD) != nullptr) {
    const QStringList Args = ACTION_GetArgs(_ACTION_DATA_GRAPH_ADD);
    SHAREDACT_SetVisible(this, _ACTION_DATA_GRAPH_ADD,
                         !_GuiInitComplete || CanSampleExpression(Args.value(0)));
  }
  // Only the focused window hides these shared entries, so one in the background does not take
  // them from another window.
  if (HasFocus()) {
    for (const char* sName : _asCodeBPActions) {
      if (QAction* pAction = _TableAction(sName)) pAction->setVisible(false);
    }
  }
  const bool Cpp = ELF_GetSrcLang() == ELF_SRC_LANG_CPP;
  pActionShowMemberFuncs->setVisible(Cpp);
  pActionShowMemberFuncs->setEnabled(Cpp);
  // The preference says hide while the action says show, hence the inversion here and in
  // OnActionShowMemberFuncs.
  pActionShowMemberFuncs->setChecked(SYSVAR_GetInt(PREF_HIDE_MEMBER_FUNCS) == 0);
  CModelViewWindow::UpdateActions();
}

void CSymbolsWindow::OnGuiInitComplete() {
  _GuiInitComplete = true;
  // Its shortcut works inside the window.
  if (QAction* pGraph = ACTION_GetQAction(_ACTION_DATA_GRAPH_ADD)) addAction(pGraph);
}

// A drag from the name column carries the full expression, so a dropped member keeps its path.
// Other columns, and symbols with an empty expression, keep the text set by the base class.
QDrag* CSymbolsWindow::CreateDrag(const QModelIndex& ViewIndex) {
  if (!ViewIndex.isValid()) return nullptr;
  QDrag* pDrag = CModelViewWindow::CreateDrag(ViewIndex);
  CSymbol* pSym = _pModel->SymbolOf(MapToModel(ViewIndex));
  if (pDrag == nullptr || pSym == nullptr || ViewIndex.column() != SYMCOL_NAME) return pDrag;
  const QString Expr = pSym->GetExpression();
  if (!Expr.isEmpty() && pDrag->mimeData()) pDrag->mimeData()->setText(Expr);
  return pDrag;
}

void CSymbolsWindow::OnItemClicked(const QModelIndex& Index) {
  UpdateActions();
  if (!Index.isValid()) return;
  const CSymbol* pSym = _pModel->SymbolOf(Index);
  // Serial 0 tells listeners that no symbol is selected; InstSelected is then not emitted.
  if (pSym == nullptr) return emit SymbolSelected(0);
  emit InstSelected(_NO_INSTRUCTION);
  emit SymbolSelected(pSym->GetSerial());
}

void CSymbolsWindow::OnItemActivated(const QModelIndex& Index) {
  // Activating a value or any editable cell does not jump to the source, so it cannot get in the
  // way of editing.
  if (!Index.isValid() || Index.column() == SYMCOL_VALUE) return;
  if (Index.flags() & Qt::ItemIsEditable) return;
  ACTION_Trigger(_ACTION_SHOW_SOURCE);
}

void CSymbolsWindow::OnActionRemoveTriggered() {
  const QModelIndex Item = MapToModel(GetCurrentIndex(0));
  CSymbol* pSym = _pModel->SymbolOf(Item);
  if (pSym == nullptr) return;
  // A root's name is the text it was watched under.
  const QString Expr = Item.parent().isValid() ? pSym->GetExpression() : pSym->Name;
  // Removal goes through the action table with the window's name and the text, not directly to the
  // model.
  if (!Expr.isEmpty()) ACTION_Execute(_ACTION_WINDOW_REMOVE, GetName(), Expr);
}

void CSymbolsWindow::OnActionShowMemberFuncs() {
  ACTION_ExecEditPreference(PREF_HIDE_MEMBER_FUNCS, pActionShowMemberFuncs->isChecked() ? 0 : 1,
                            false, true);
}

// ---- clock and menus ----

void CSymbolsWindow::SetClock(CLOCK_FUNC* pfClock) {
  _pfClock = pfClock;
}

I64 CSymbolsWindow::NowMs() {
  return _pfClock ? _pfClock() : QDateTime::currentMSecsSinceEpoch();
}

// Names that are not in the action table, or have no QAction, are skipped, so the menu simply gets
// shorter.
void CSymbolsWindow::_AddTableActions(QMenu* pMenu, std::initializer_list<const char*> Names) {
  for (const char* sName : Names) {
    const int Id = ACTION_FindByObjectName(QLatin1String(sName));
    QAction* pAction = Id >= 0 ? ACTION_GetQAction(Id) : nullptr;
    if (pAction) pMenu->addAction(pAction);
  }
}

void CSymbolsWindow::_AddItemMenuEntries(QMenu* pMenu, bool WithMemoryMap) {
  // Clear when a data breakpoint is set on the item (its action is shown), else Set.
  const int ClearId = ACTION_FindByObjectName(QStringLiteral("actionBPClearWP"));
  QAction* pClear = ClearId >= 0 ? ACTION_GetQAction(ClearId) : nullptr;
  if (pClear && pClear->isVisible())
    pMenu->addAction(pClear);
  else
    _AddTableActions(pMenu, {"actionBPSetWP"});
  _AddTableActions(
      pMenu, {"actionBPEditDialogWP", "actionWatchAdd", "actionWatchQuick", "actionDataGraphAdd"});
  AddMenuSeparator(pMenu, QString());
  _AddTableActions(pMenu, {"actionShowPointerValueSrc", "actionShowPointerValueDasm",
                           "actionShowPointerValueData", "actionShowSource", "actionShowData"});
  if (WithMemoryMap) _AddTableActions(pMenu, {"actionShowMemoryMap"});
}

void CSymbolsWindow::_AddViewMenuEntries(QMenu* pMenu) {
  AddMenuSeparator(pMenu, QString());
  // Without a current row the display format is offered for all rows; otherwise the entries of the
  // current item are added.
  if (!GetCurrentIndex(0).isValid())
    AddDisplayAllAsMenu(pMenu);
  else
    AddContextMenuItems(QPoint(), pMenu);
  AddMenuSeparator(pMenu, QString());
  AddExpandActions(pMenu);
  AddMenuSeparator(pMenu, QString());
  pMenu->addAction(pActionShowMemberFuncs);
}

// TablePos is relative to the viewport, not the window, hence the mapping. exec blocks in its own
// event loop, where timers and replies go on running, so the open flag is set around it.
void CSymbolsWindow::_ExecMenu(QMenu* pMenu, QPoint TablePos) {
  if (pMenu->isEmpty()) return;
  const QPoint Global =
      GetTreeView() ? GetTreeView()->viewport()->mapToGlobal(TablePos) : mapToGlobal(TablePos);
  PreparePopupMenu();
  SetContextMenuOpen(true);
  pMenu->exec(Global);
  SetContextMenuOpen(false);
}
