// View state backup and restore of the model-view window.
#include "gui/framework/viewstate.h"

#include <QHeaderView>
#include <QScrollBar>

#include "core/qutil.h"
#include "core/sysvar.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"

namespace {

// The id of a view item: role 38, or the hash of its display text when that is 0.
U32 _ItemId(const QModelIndex& Index) {
  // Items that share an id share one entry in the expansion table, so siblings without an id and
  // with equal texts are restored alike.
  const U32 Id = Index.data(ROLE_ITEM_ID).toUInt();
  return Id != 0 ? Id : (U32)Util::HashStr(Index.data(Qt::DisplayRole).toString());
}

// A missing or hidden bar leaves the value untouched; BackupState presets it to -1, which
// _RestoreScroll takes as nothing saved.
void _StoreScroll(QScrollBar* pBar, int* pValue) {
  if (pBar != nullptr && pBar->isVisible()) *pValue = pBar->value();
}

void _RestoreScroll(QScrollBar* pBar, int Value) {
  if (pBar != nullptr && Value != -1) pBar->setValue(Value);
}

} // namespace

// The expanded items below Parent (the root for an invalid one) go into the table; items
// seen collapsed leave it. Ids of items no longer in the tree keep their entries.
static void _BackupExpansion(CModelViewWindow* pWindow, const QModelIndex& Parent, int Depth,
                             VIEW_STATE* pState) {
  // The root call has depth 0 and top-level items depth 1, so items down to depth 100 are
  // recorded.
  if (Depth > VIEW_STATE_MAX_DEPTH) return;
  const QAbstractItemModel* pModel = pWindow->GetTreeView()->model();
  if (Parent.isValid()) {
    if (!pWindow->IsItemExpanded(Parent)) {
      // The walk ends at a collapsed item, so entries for items below it stay as an earlier backup
      // left them.
      pState->Expanded.remove(_ItemId(Parent));
      return;
    }
    pState->Expanded[_ItemId(Parent)] = true;
  }
  const int Rows = pModel->rowCount(Parent);
  for (int Row = 0; Row < Rows; ++Row)
    _BackupExpansion(pWindow, pModel->index(Row, 0, Parent), Depth + 1, pState);
}

// Expands the items below Parent whose ids the table holds, at most the member limit of
// children per item.
static void _RestoreExpansion(CModelViewWindow* pWindow, const QModelIndex& Parent, int Depth,
                              const VIEW_STATE& State) {
  if (Depth > VIEW_STATE_MAX_DEPTH) return;
  QAbstractItemModel* pModel = pWindow->GetTreeView()->model();
  int Limit = pModel->rowCount(Parent);
  if (Parent.isValid()) {
    if (!State.Expanded.value(_ItemId(Parent), false)) return;
    pWindow->ExpandItem(Parent);
    // The row count above was taken before the expansion, which can add children. The loop
    // therefore runs up to the preference and ends at the first invalid index: with 3 children,
    // row 3 breaks it.
    Limit = (int)SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS);
  }
  for (int Row = 0; Row < Limit; ++Row) {
    const QModelIndex Child = pModel->index(Row, 0, Parent);
    if (!Child.isValid()) break;
    _RestoreExpansion(pWindow, Child, Depth + 1, State);
  }
}

void CModelViewWindow::BackupState() {
  if (_pView == nullptr || !IsOpen()) return;
  VIEW_STATE* pState = _StateBackups.value(0, nullptr);
  // An existing record is reused, so its expansion table carries over from backup to backup while
  // widths, scroll values and the current item start afresh.
  if (pState == nullptr) pState = new VIEW_STATE;
  pState->SectionSizes.clear();
  pState->HorizontalScroll = pState->VerticalScroll = -1;
  if (_pView->model() != nullptr) _BackupExpansion(this, QModelIndex(), 0, pState);
  pState->CurrentColumn = -1;
  pState->CurrentPath.clear();
  const QModelIndex Current = _pView->currentIndex();
  if (Current.isValid()) {
    pState->CurrentColumn = Current.column();
    // Walking up and prepending puts the top level first: row 2 below top-level row 5 gives [2],
    // then [5, 2].
    for (QModelIndex i = Current; i.isValid() && pState->CurrentPath.size() < VIEW_STATE_MAX_DEPTH;
         i = i.parent())
      pState->CurrentPath.prepend(i.row());
  }
  QHeaderView* pHeader = _pView->header();
  if (pHeader != nullptr && !IsEmpty() && GetColumnCount() > 0) {
    for (int Column = 0; Column < GetColumnCount(); ++Column)
      pState->SectionSizes << pHeader->sectionSize(Column);
  }
  // With sorting off, the sort fields keep what the record already held.
  if (pHeader != nullptr && _pView->isSortingEnabled()) {
    pState->SortSection = pHeader->sortIndicatorSection();
    pState->SortAscending = pHeader->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : 0;
  }
  _StoreScroll(_pView->horizontalScrollBar(), &pState->HorizontalScroll);
  _StoreScroll(_pView->verticalScrollBar(), &pState->VerticalScroll);
  // The table owns the record from here on; ClearStateBackup deletes it.
  _StateBackups[0] = pState;
  if (_pDataModel != nullptr) _pDataModel->BackupItemState();
}

void CModelViewWindow::RestoreState(VIEW_STATE_ELEM_FLAGS DoNotRestoreFlags) {
  const VIEW_STATE* pState = _StateBackups.value(0, nullptr);
  if (pState == nullptr || !IsOpen()) return;
  // The model's own item state comes back first, even without a view, because the steps below work
  // on the model's rows.
  if (_pDataModel != nullptr) _pDataModel->RestoreItemState();
  if (_pView == nullptr) return;
  if (!(DoNotRestoreFlags & VSE_EXPANSION) && _pView->model() != nullptr && IsVisible()) {
    // Expanding fills children: without updates the view is laid out once.
    const bool Updates = _pView->updatesEnabled();
    _pView->setUpdatesEnabled(false);
    _RestoreExpansion(this, QModelIndex(), 0, *pState);
    // The earlier setting is put back rather than true, so a caller that had updates off keeps
    // them off.
    _pView->setUpdatesEnabled(Updates);
  }
  QHeaderView* pHeader = _pView->header();
  if (!(DoNotRestoreFlags & VSE_SECTION_SIZES) && pHeader != nullptr && GetColumnCount() > 0) {
    // The column count may differ from the one saved: with 3 saved widths and 5 columns, only
    // columns 0 to 2 are resized.
    for (int Column = 0; Column < GetColumnCount() && Column < pState->SectionSizes.size();
         ++Column)
      pHeader->resizeSection(Column, pState->SectionSizes[Column]);
  }
  // Sorting comes before the current item is looked up, since the saved path consists of row
  // numbers and sorting moves rows.
  if (!(DoNotRestoreFlags & VSE_SORT))
    ResortTreeView(_pView, pState->SortSection, pState->SortAscending);
  // A scroll bar clamps its value to its range, which depends on the expanded rows and column
  // widths set above.
  if (!(DoNotRestoreFlags & VSE_SCROLL_POS)) {
    _RestoreScroll(_pView->horizontalScrollBar(), pState->HorizontalScroll);
    _RestoreScroll(_pView->verticalScrollBar(), pState->VerticalScroll);
  }
  if (!(DoNotRestoreFlags & VSE_CURRENT_ITEM)) {
    // The lookup tests items against the viewport, so it has to follow the scrolling.
    const QModelIndex Found = FindByRowPath(pState->CurrentColumn, pState->CurrentPath);
    if (Found.isValid()) SetCurrentIndex(Found);
  }
}

void CModelViewWindow::ClearStateBackup() {
  const QList<VIEW_STATE*> States = _StateBackups.values();
  // The table is emptied before the records are deleted, so it never holds dangling pointers.
  _StateBackups.clear();
  qDeleteAll(States);
}

bool CModelViewWindow::HasStateBackup() const {
  return _StateBackups.value(0, nullptr) != nullptr;
}

// The deepest item of the path still reached through items inside the viewport.
QModelIndex CModelViewWindow::FindByRowPath(int Column, const QList<int>& Path) {
  if (_pView == nullptr || Path.isEmpty()) return QModelIndex();
  if (Column == -1) Column = _pView->currentIndex().column();
  // Without a current item its column is -1 as well, which becomes 0 here.
  Column = qMax(Column, 0);
  // Only the top row is clamped: saved row 7 with 5 rows left becomes 4. A deeper row that is gone
  // yields an invalid index, and RestoreState then leaves the current item alone.
  const int TopRow = qMin(Path[0], GetRowCount(false) - 1);
  // Children hang below column 0: walk there, answer in the column.
  QModelIndex Index = GetTopLevelIndex(_pView, TopRow);
  const QRect Viewport = _pView->viewport()->rect();
  for (int i = 1;; ++i) {
    if (!Index.isValid()) return QModelIndex();
    const QModelIndex InColumn = Index.siblingAtColumn(Column);
    // An item outside the viewport ends the walk and is itself the answer. For [5, 2], row 5 is
    // returned if it is out of view, otherwise its child row 2.
    if (!_pView->visualRect(InColumn).intersects(Viewport)) return InColumn;
    if (i >= Path.size()) return InColumn;
    Index = _pView->model()->index(Path[i], 0, Index);
  }
}
