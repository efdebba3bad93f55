// The tree view of list and tree windows, and the helpers on tree views.
#include "gui/widgets/CTreeView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include "device/CDevice.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTableModel.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/colors.h"

namespace {

const int _INDENTATION = 14; // pixels per tree level

bool _IsEntryRow(const QModelIndex& Index) {
  return Index.data(ROLE_ENTRY_ROW).toBool();
}

bool _IsTargetConnected() {
  CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice && pDevice->IsConnected();
}

} // namespace

CTreeView::CTreeView(QWidget* pParent, bool Sortable) : QTreeView(pParent) {
  auto* pHeader = new CTableHeader(this);
  setHeader(pHeader);
  pHeader->setSectionsMovable(true);
  setEditTriggers(DoubleClicked | EditKeyPressed);
  setUniformRowHeights(true);
  setHorizontalScrollMode(ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  setAutoScroll(false);
  setAcceptDrops(true);
  setAutoFillBackground(false);
  setIndentation(_INDENTATION);
  setExpandsOnDoubleClick(false);
  setFocusPolicy(Qt::StrongFocus);
  setSelectionMode(SingleSelection);
  setItemDelegate(new CItemDelegate(this));
  setItemsExpandable(false); // expansion goes through expand() and collapse() only
  setSortingEnabled(Sortable);
  pHeader->setSortIndicatorShown(Sortable);
}

CTreeView::~CTreeView() = default;

CTableHeader* CTreeView::GetTableHeader() const {
  return qobject_cast<CTableHeader*>(header());
}

void CTreeView::SetDropRow(const QModelIndex& Index) {
  _DropRow = Index.parent().isValid() ? -1 : Index.row();
}

void CTreeView::setModel(QAbstractItemModel* pModel) {
  QTreeView::setModel(pModel);
  emit ModelAssigned(pModel);
}

void CTreeView::expand(const QModelIndex& Index) {
  bool Continue = true;
  emit AboutToExpand(Index, Continue);
  if (!Continue) return;
  if (model()) model()->setData(Index, 1, ROLE_EXPANDED);
  QTreeView::expand(Index);
}

void CTreeView::collapse(const QModelIndex& Index) {
  bool Continue = true;
  emit AboutToCollapse(Index, Continue);
  if (!Continue) return;
  if (model()) model()->setData(Index, 0, ROLE_EXPANDED);
  QTreeView::collapse(Index);
}

bool CTreeView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* pEvent) {
  bool Ok = QTreeView::edit(Index, Trigger, pEvent);
  _Editing = Ok;
  _EditIndex = Ok ? QModelIndex(Index) : QModelIndex();
  return Ok;
}

void CTreeView::closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) {
  _EditIndex = QModelIndex();
  _Editing = false;
  QTreeView::closeEditor(pEditor, Hint);
}

void CTreeView::editorDestroyed(QObject* pEditor) {
  _EditIndex = QModelIndex();
  _Editing = false;
  QTreeView::editorDestroyed(pEditor);
}

// A header that a filter header view took into its own layout keeps its place there: the view
// then reserves no room above its rows.
void CTreeView::updateGeometries() {
  QTreeView::updateGeometries();
  QWidget* pHeaderParent = header()->parentWidget();
  if (pHeaderParent == this || pHeaderParent == nullptr) return;
  setViewportMargins(0, 0, 0, 0);
  if (QLayout* pLayout = pHeaderParent->layout()) {
    pLayout->invalidate();
    pLayout->activate();
  }
}

// ---- keys ----

void CTreeView::keyPressEvent(QKeyEvent* pEvent) {
  QModelIndex Current = currentIndex();
  switch (pEvent->key()) {
  case Qt::Key_Space:
  case Qt::Key_Select: {
    if (!model() || !Current.isValid()) return;
    int Columns = model()->columnCount(Current.parent());
    for (int Column = 0; Column < Columns; ++Column) {
      QModelIndex Cell = Current.sibling(Current.row(), Column);
      if (isColumnHidden(Column) || !(model()->flags(Cell) & Qt::ItemIsUserCheckable)) continue;
      model()->setData(Cell, Cell.data(Qt::CheckStateRole).toInt() == 0 ? 2 : 0,
                       Qt::CheckStateRole);
      return;
    }
    for (int Column = 0; Column < Columns; ++Column) {
      QModelIndex Cell = Current.sibling(Current.row(), Column);
      if (model()->flags(Cell) & Qt::ItemIsEditable) {
        edit(Cell, AllEditTriggers, pEvent);
        return;
      }
    }
    return;
  }
  case Qt::Key_Left: {
    QScrollBar* pBar = horizontalScrollBar();
    if (pBar->value() > pBar->minimum()) {
      pBar->setValue(pBar->value() - pBar->singleStep());
      return;
    }
    QModelIndex First = Current.sibling(Current.row(), 0);
    if (First.isValid() && isExpanded(First) && model()->hasChildren(First)) {
      collapse(First);
      scrollTo(Current);
    } else if (Current.parent().isValid()) {
      QModelIndex Parent = Current.parent();
      collapse(Parent);
      setCurrentIndex(Parent);
      scrollTo(Parent);
    }
    return;
  }
  case Qt::Key_Right:
    if (Current.isValid()) expand(Current.sibling(Current.row(), 0));
    break;
  default:
    break;
  }
  QTreeView::keyPressEvent(pEvent);
}

// ---- viewport events ----

bool CTreeView::_IsInBranchArea(const QModelIndex& Index, const QPoint& Pos) const {
  return Pos.x() < visualRect(Index).left();
}

void CTreeView::_Toggle(const QModelIndex& Index) {
  QModelIndex First = Index.sibling(Index.row(), 0);
  if (isExpanded(First))
    collapse(First);
  else
    expand(First);
}

// The model fills the shared tool tip itself and answers an empty text; a non-empty text
// becomes the tip's title.
bool CTreeView::_ShowToolTip(QEvent* pEvent) {
  auto* pHelp = static_cast<QHelpEvent*>(pEvent);
  QModelIndex Index = indexAt(pHelp->pos());
  if (!Index.isValid() || _IsInBranchArea(Index, pHelp->pos())) return false;
  QVariant Tip = Index.data(Qt::ToolTipRole);
  if (!Tip.isValid()) return false;
  QString Text = Tip.toString();
  if (!Text.isEmpty()) {
    CToolTip::GetInstance()->Clear();
    CToolTip::GetInstance()->sTitle = Text;
  }
  return true;
}

bool CTreeView::viewportEvent(QEvent* pEvent) {
  switch (pEvent->type()) {
  case QEvent::ToolTip:
    if (_ShowToolTip(pEvent)) return true;
    break;
  case QEvent::Leave:
    _DropRow = -1;
    break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    auto* pMouse = static_cast<QMouseEvent*>(pEvent);
    QModelIndex Index = indexAt(pMouse->position().toPoint());
    if (pMouse->button() != Qt::LeftButton || !Index.isValid()) break;
    if (_IsInBranchArea(Index, pMouse->position().toPoint())) {
      _Toggle(Index);
      return true;
    }
    break;
  }
  case QEvent::MouseButtonRelease: {
    auto* pMouse = static_cast<QMouseEvent*>(pEvent);
    QPoint Pos = pMouse->position().toPoint();
    QModelIndex Index = indexAt(Pos);
    if (!Index.isValid() || !(model()->flags(Index) & Qt::ItemIsUserCheckable)) break;
    int Left = visualRect(Index).left();
    int Width = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    if (Pos.x() > Left && Pos.x() < Left + Width) {
      model()->setData(Index, Index.data(Qt::CheckStateRole).toInt() == 0 ? 2 : 0,
                       Qt::CheckStateRole);
      return true;
    }
    break;
  }
  default:
    break;
  }
  return QTreeView::viewportEvent(pEvent);
}

// ---- helpers on tree views ----

void ExpandTopLevelItems(QTreeView* pView) {
  QAbstractItemModel* pModel = pView->model();
  if (!pModel) return;
  auto* pTree = qobject_cast<CTreeView*>(pView);
  for (int Row = 0; Row < pModel->rowCount(); ++Row) {
    QModelIndex Index = pModel->index(Row, 0);
    if (_IsEntryRow(Index)) continue;
    if (pTree)
      pTree->expand(Index);
    else
      pView->expand(Index);
  }
}

int GetFirstVisibleColumn(QTreeView* pView) {
  QHeaderView* pHeader = pView->header();
  for (int Section = 0; Section < pHeader->count(); ++Section) {
    if (!pHeader->isSectionHidden(Section) && pHeader->sectionViewportPosition(Section) >= 0)
      return Section;
  }
  return -1;
}

QList<QModelIndex> GetAllRowIndexes(QTreeView* pView, int Column) {
  QList<QModelIndex> Rows;
  if (!pView->model()) return Rows;
  for (QModelIndex Index = pView->model()->index(0, Column); Index.isValid();
       Index = pView->indexBelow(Index))
    Rows << Index.sibling(Index.row(), Column);
  return Rows;
}

namespace {

// The row at the top of the viewport in the first visible column; invalid when none.
QModelIndex _TopRow(QTreeView* pView, int* pFirstColumn) {
  *pFirstColumn = GetFirstVisibleColumn(pView);
  if (*pFirstColumn < 0 || !pView->model()) return QModelIndex();
  return pView->indexAt(QPoint(pView->header()->sectionViewportPosition(*pFirstColumn), 0));
}

} // namespace

QList<QModelIndex> GetVisibleRowIndexes(QTreeView* pView, int Column) {
  QList<QModelIndex> Rows;
  int First;
  QModelIndex Index = _TopRow(pView, &First);
  if (Column < 0) Column = First;
  const QRect Viewport = pView->viewport()->rect();
  for (; Index.isValid(); Index = pView->indexBelow(Index)) {
    if (!pView->visualRect(Index).intersects(Viewport)) break;
    Rows << Index.sibling(Index.row(), Column);
  }
  return Rows;
}

QList<QModelIndex> CollectVisibleIndexes(QTreeView* pView) {
  QList<QModelIndex> Rows;
  int First;
  QModelIndex Index = _TopRow(pView, &First);
  if (!Index.isValid()) return Rows;
  for (QModelIndex Above = pView->indexAbove(Index); Above.isValid();
       Above = pView->indexAbove(Above))
    Index = Above;
  for (; Index.isValid(); Index = pView->indexBelow(Index))
    Rows << Index.sibling(Index.row(), First);
  return Rows;
}

QModelIndex GetTopLevelAncestor(const QModelIndex& Index) {
  QModelIndex Top = Index;
  while (Top.parent().isValid())
    Top = Top.parent();
  return Top;
}

QModelIndex GetTopLevelIndex(QTreeView* pView, int Row) {
  return pView->model() ? pView->model()->index(Row, 0) : QModelIndex();
}

QModelIndex GetCurrentIndexInColumn(QTreeView* pView, int Column) {
  QModelIndex Current = pView->currentIndex();
  return Column < 0 ? Current : Current.sibling(Current.row(), Column);
}

bool IsInCurrentRow(QTreeView* pView, const QModelIndex& Index) {
  return Index.isValid() && Index == GetCurrentIndexInColumn(pView, Index.column());
}

bool IsTreeSortable(QTreeView* pView) {
  return pView->model() && pView->isSortingEnabled() && pView->model()->rowCount() > 0;
}

void ResortTreeView(QTreeView* pView, int Section, int Ascending) {
  if (!IsTreeSortable(pView)) return;
  QHeaderView* pHeader = pView->header();
  Qt::SortOrder Order = Ascending < 0    ? pHeader->sortIndicatorOrder()
                        : Ascending == 1 ? Qt::AscendingOrder
                                         : Qt::DescendingOrder;
  if (Section < 0 || Section >= pHeader->count()) Section = pHeader->sortIndicatorSection();
  pHeader->setSortIndicator(Section, Order);
}

QColor GetItemStateColor(const QModelIndex& Index, const QColor& Fallback, bool Text) {
  QColor Color = GetChangeLevelColor(Index.data(ROLE_CHANGE_AGE).toInt() & 0xFF, Text);
  return Color.alpha() == 0 ? Fallback : Color;
}

QColor GetItemBackgroundColor(QTreeView* pView, const QModelIndex& Index) {
  if (!Index.isValid() || !pView->model()) return GetBaseColor();
  if (IsInCurrentRow(pView, Index)) return GetHighlightColor(pView->hasFocus());
  if (!_IsTargetConnected() || Index.data(ROLE_EDIT_BLOCKED).toInt() != 0) return GetBaseColor();
  if (Index.data(ROLE_CHANGE_COLORED).toInt() != 0)
    return GetItemStateColor(Index, GetBaseColor(), false);
  return GetBaseColor();
}

QColor GetItemTextColor(QTreeView* pView, const QModelIndex& Index) {
  if (!Index.isValid() || !pView->model()) return GetTextColor(true);
  bool Blocked = Index.data(ROLE_EDIT_BLOCKED).toInt() != 0;
  if (Blocked && !pView->hasFocus()) return GetTextColor(false);
  if (IsInCurrentRow(pView, Index)) return GetHighlightedTextColor(pView->hasFocus());
  if (Blocked) return GetTextColor(false);
  if (!_IsTargetConnected()) return GetTextColor(true);
  if (Index.data(ROLE_CHANGE_COLORED).toInt() != 0)
    return GetItemStateColor(Index, GetTextColor(true), true);
  return GetTextColor(true);
}
