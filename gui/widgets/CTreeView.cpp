// The tree view of list and tree windows, and the helpers on tree views.
#include "gui/widgets/CTreeView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "device/CDevice.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTableModel.h"
#include "core/sysvar.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"

namespace {

const int _INDENTATION = 14;     // pixels per tree level
const int _DROP_DOWN_EXTRA = 10; // pixels of a drop-down box beyond its widest text
const int _PIXMAP_SIZE = 11;     // side of a branch pixmap
const int _PIXMAP_INSET = 7;     // its centre, left of the branch area's right edge

// Entry rows are passed over by ExpandTopLevelItems and SetTopLevelCheckStates. A model that does
// not answer the role yields an invalid QVariant, which toBool() turns into false.
bool _IsEntryRow(const QModelIndex& Index) {
  return Index.data(ROLE_ENTRY_ROW).toBool();
}

// No device object counts as not connected; the colour rules below then leave out the change
// colours.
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
  // The view now takes one row height for all rows, so a model or delegate must not ask for rows
  // of different heights.
  setUniformRowHeights(true);
  setHorizontalScrollMode(ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  setAutoScroll(false);
  setAcceptDrops(true);
  setAutoFillBackground(false);
  setIndentation(_INDENTATION);
  // A double click is an edit trigger here, and in the branch area _OnMousePress toggles the row
  // itself.
  setExpandsOnDoubleClick(false);
  setFocusPolicy(Qt::StrongFocus);
  setSelectionMode(SingleSelection);
  setItemDelegate(new CItemDelegate(this));
  setItemsExpandable(false); // expansion goes through expand() and collapse() only
  setSortingEnabled(Sortable);
  pHeader->setSortIndicatorShown(Sortable);
}

CTreeView::~CTreeView() = default;

// Null if the header was replaced by one of another class.
CTableHeader* CTreeView::GetTableHeader() const {
  return qobject_cast<CTableHeader*>(header());
}

// An invalid index gives -1 too, since its row() is already -1.
void CTreeView::SetDropRow(const QModelIndex& Index) {
  _DropRow = Index.parent().isValid() ? -1 : Index.row();
}

// Announced after the base view has taken the model, so a listener that asks model() gets the new
// one. A null model is announced as well.
void CTreeView::setModel(QAbstractItemModel* pModel) {
  QTreeView::setModel(pModel);
  emit ModelAssigned(pModel);
}

// QTreeView::expand is not virtual: a call through a QTreeView pointer skips the announcement and
// the model's record. ExpandTopLevelItems casts for this reason.
void CTreeView::expand(const QModelIndex& Index) {
  bool Continue = true;
  // Continue is a local passed by reference and read as soon as emit returns, so a listener must
  // be connected directly to be able to veto.
  emit AboutToExpand(Index, Continue);
  if (!Continue) return;
  // The model learns the state before the base view expands, so whatever reacts to the expansion
  // already reads 1 from the role.
  if (model()) model()->setData(Index, 1, ROLE_EXPANDED);
  QTreeView::expand(Index);
}

// The counterpart of expand(), with the same order: veto, then 0 into the model, then the base
// view.
void CTreeView::collapse(const QModelIndex& Index) {
  bool Continue = true;
  emit AboutToCollapse(Index, Continue);
  if (!Continue) return;
  if (model()) model()->setData(Index, 0, ROLE_EXPANDED);
  QTreeView::collapse(Index);
}

// The base view's answer decides the state: on true the cell is recorded, on a refusal IsEditing()
// is false and GetEditIndex() invalid.
bool CTreeView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* pEvent) {
  bool Ok = QTreeView::edit(Index, Trigger, pEvent);
  _Editing = Ok;
  _EditIndex = Ok ? QModelIndex(Index) : QModelIndex();
  return Ok;
}

// The state is cleared before the base call, because a hint such as EditNextItem makes the base
// open the next editor through edit(). Clearing afterwards would wipe the state of that new
// editor.
void CTreeView::closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) {
  _EditIndex = QModelIndex();
  _Editing = false;
  QTreeView::closeEditor(pEditor, Hint);
}

// Covers an editor that is deleted without having gone through closeEditor().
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
  // The base call has just reserved a top margin for the header and placed the header there. The
  // margin is removed, and the foreign layout is run again at once to put the header back in its
  // place.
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
  // Two passes over the row: the first visible checkable cell is toggled; only if there is none
  // does the first editable cell open its editor. Either way the key ends here and does not reach
  // the base view.
  case Qt::Key_Select: {
    if (!model() || !Current.isValid()) return;
    int Columns = model()->columnCount(Current.parent());
    for (int Column = 0; Column < Columns; ++Column) {
      QModelIndex Cell = Current.sibling(Current.row(), Column);
      if (isColumnHidden(Column) || !(model()->flags(Cell) & Qt::ItemIsUserCheckable)) continue;
      _ToggleCheck(Cell);
      return;
    }
    for (int Column = 0; Column < Columns; ++Column) {
      QModelIndex Cell = Current.sibling(Current.row(), Column);
      if (model()->flags(Cell) & Qt::ItemIsEditable) {
        // AllEditTriggers opens the editor regardless of the triggers set in the constructor,
        // which do not include this key.
        edit(Cell, AllEditTriggers, pEvent);
        return;
      }
    }
    return;
  }
  // Left does one thing per press: scroll left while there is room, else collapse the current row
  // if it is open, else collapse its parent and make that the current row. A top-level row that is
  // closed stays as it is.
  case Qt::Key_Left: {
    QScrollBar* pBar = horizontalScrollBar();
    if (pBar->value() > pBar->minimum()) {
      pBar->setValue(pBar->value() - pBar->singleStep());
      return;
    }
    // Expansion belongs to column 0 of a row, whichever column is current.
    QModelIndex First = Current.sibling(Current.row(), 0);
    if (First.isValid() && isExpanded(First) && model()->hasChildren(First)) {
      collapse(First);
      scrollTo(Current);
    } else if (Current.parent().isValid()) {
      QModelIndex Parent = Current.parent();
      // A veto stops only the collapse; the current row moves up to the parent all the same.
      collapse(Parent);
      setCurrentIndex(Parent);
      scrollTo(Parent);
    }
    return;
  }
  case Qt::Key_Right:
    // Goes through expand() even for a row that is open or has no children, so listeners hear of
    // each press. The key then continues to the base view for its normal movement.
    if (Current.isValid()) expand(Current.sibling(Current.row(), 0));
    break;
  default:
    break;
  }
  QTreeView::keyPressEvent(pEvent);
}

// ---- viewport events ----

bool CTreeView::_IsInBranchArea(const QModelIndex& Index, const QPoint& Pos) const {
  // In column 0 the cell's rectangle begins after the indentation. For a top-level row at the
  // unscrolled left edge that is x = 14, so x = 5 is in the branch area and x = 20 is not. In
  // other columns a position inside the cell is never left of it.
  return Pos.x() < visualRect(Index).left();
}

// Uses this class's own expand() and collapse(), so a mouse toggle can be vetoed and is recorded
// in the model like any other.
void CTreeView::_Toggle(const QModelIndex& Index) {
  QModelIndex First = Index.sibling(Index.row(), 0);
  if (isExpanded(First))
    collapse(First);
  else
    expand(First);
}

// The model fills the shared tool tip itself and answers an empty text; a non-empty text
// becomes the tip's title. Without a tip for the position the shared tip is hidden at once.
bool CTreeView::_ShowToolTip(QEvent* pEvent) {
  auto* pHelp = static_cast<QHelpEvent*>(pEvent);
  QModelIndex Index = indexAt(pHelp->pos());
  CToolTip* pTip = CToolTip::GetInstance();
  QVariant Tip;
  // Asking for the role may fill the shared tip as a side effect, so nothing may clear the tip
  // between this call and ShowAt() when the answer is empty.
  if (Index.isValid() && !_IsInBranchArea(Index, pHelp->pos())) Tip = Index.data(Qt::ToolTipRole);
  // Validity decides, not emptiness: an empty string is a valid answer and still shows the tip.
  if (!Tip.isValid()) {
    pTip->hide();
    pTip->Hide();
    return false;
  }
  const QString Text = Tip.toString();
  if (!Text.isEmpty()) {
    pTip->Clear();
    pTip->SetTitle(Text);
  }
  pTip->ShowAt(pHelp->globalPos(), 0);
  return true;
}

// Unchecked (0) becomes checked (2); checked and partially checked (1) both become 0. The caller
// must have made sure that there is a model and that the cell is checkable.
void CTreeView::_ToggleCheck(const QModelIndex& Index) {
  model()->setData(Index, Index.data(Qt::CheckStateRole).toInt() == 0 ? 2 : 0, Qt::CheckStateRole);
}

// A press in the rightmost square of a drop-down cell opens its list; a press or each click of
// a double click in the branch area toggles the row.
bool CTreeView::_OnMousePress(QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  const QModelIndex Index = indexAt(Pos);
  if (pEvent->button() != Qt::LeftButton || !Index.isValid()) return false;
  const QRect Cell = visualRect(Index);
  // The square is as wide as the row is high: with a right edge of 199 and a height of 20, x = 180
  // to 199 opens the list. The second press of a double click arrives as another event type and
  // does not open it again.
  if (pEvent->type() == QEvent::MouseButtonPress && Index.data(ROLE_DROP_DOWN_LIST).isValid() &&
      Pos.x() > Cell.right() - Cell.height()) {
    // Stored before the list opens, because OnDropDownIndexChanged reports this cell together with
    // the choice.
    _DropDownIndex = Index;
    ShowDropDown(Index);
    return true;
  }
  if (!_IsInBranchArea(Index, Pos)) return false;
  _Toggle(Index);
  return true;
}

// A release inside the check indicator of a checkable cell toggles it.
bool CTreeView::_OnMouseRelease(QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  const QModelIndex Index = indexAt(Pos);
  if (!Index.isValid() || !(model()->flags(Index) & Qt::ItemIsUserCheckable)) return false;
  const int Left = visualRect(Index).left();
  const int Width = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
  // Both bounds are exclusive: a cell starting at 30 with an indicator 13 wide toggles for x = 31
  // to 42. Only x is tested, as indexAt() has already found the row.
  if (Pos.x() <= Left || Pos.x() >= Left + Width) return false;
  _ToggleCheck(Index);
  return true;
}

// A handler that answers true has consumed the event, so the base view does not also select, edit
// or toggle for it. Everything else, including Leave, goes on to the base view.
bool CTreeView::viewportEvent(QEvent* pEvent) {
  switch (pEvent->type()) {
  case QEvent::ToolTip:
    if (_ShowToolTip(pEvent)) return true;
    break;
  case QEvent::Leave:
    CToolTip::GetInstance()->Hide();
    _DropRow = -1;
    break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    if (_OnMousePress(static_cast<QMouseEvent*>(pEvent))) return true;
    break;
  case QEvent::MouseButtonRelease:
    if (_OnMouseRelease(static_cast<QMouseEvent*>(pEvent))) return true;
    break;
  default:
    break;
  }
  return QTreeView::viewportEvent(pEvent);
}

// ---- drop-down cells ----

void CTreeView::ShowDropDown(const QModelIndex& Index) {
  // The cell in the view's coordinates: the box is a child of the view, not of its viewport.
  const QRect Cell = visualRect(Index).translated(viewport()->geometry().topLeft());
  // One box serves all cells and is connected once. activated() comes only from a user's choice,
  // so clearing and refilling the box below reports nothing.
  if (!_pDropDownBox) {
    _pDropDownBox = new CComboBox(this);
    connect(_pDropDownBox, qOverload<int>(&QComboBox::activated), this,
            &CTreeView::OnDropDownIndexChanged);
  }
  _pDropDownBox->clear();
  _pDropDownBox->setFixedHeight(Cell.height());
  const QVariantList Items = Index.data(ROLE_DROP_DOWN_LIST).toList();
  if (Items.isEmpty()) return;
  const QFontMetrics Metrics(GetAppFont(FONT_ITEM_NAME));
  int Widest = 0;
  for (const QVariant& Item : Items) {
    const QString Text = Item.toString();
    _pDropDownBox->addItem(Text);
    Widest = qMax(Widest, Metrics.horizontalAdvance(Text));
  }
  // The right edges are aligned: in a cell from 100 to 299 with a widest text of 60, the box is 70
  // wide and starts at 230. A box wider than its cell starts at the cell's left edge and sticks
  // out on the right.
  _pDropDownBox->setFixedWidth(Widest + _DROP_DOWN_EXTRA);
  _pDropDownBox->move(qMax(Cell.left(), Cell.right() - Widest - _DROP_DOWN_EXTRA + 1), Cell.top());
  _pDropDownBox->show();
  _pDropDownBox->showPopup();
}

// Nothing is written to the model here; applying the choice is left to the listeners of the
// signal.
void CTreeView::OnDropDownIndexChanged(int Index) {
  emit DropDownItemSelected(_DropDownIndex, Index, _pDropDownBox->itemText(Index));
}

// ---- branch area ----

QRect GetExpandBoxRect(const QRect& BranchRect) {
  // The box takes roughly the middle 40 % of the row height: h = 18 gives k = 5 and Side = 8.
  // QRect edges are inclusive, so both branches below end with an even side: Side 7 gives 8
  // pixels, Side 8 also 8.
  const int h = BranchRect.height(), k = (int)(h * 0.3), Side = h - 2 * k;
  QRect Box;
  Box.setLeft(BranchRect.right() - h + k);
  Box.setTop(BranchRect.top() + k - 1);
  if (Side % 2 != 0) {
    Box.setRight(Box.left() + Side);
    Box.setBottom(Box.top() + Side);
  } else {
    Box.setRight(Box.left() + Side - 1);
    Box.setBottom(Box.top() + Side);
    Box.setTop(Box.top() + 1);
  }
  // In a narrow branch area the box would start too far left: for an area from 0 to 13 with a
  // height of 24, left is 13 - 24 + 7 = -4, and the box is moved to 1.
  if (Box.left() < BranchRect.left())
    Box.moveLeft(BranchRect.left() + 1);
  else
    Box.translate(1, 0);
  return Box;
}

void CTreeView::drawBranches(QPainter* pPainter, const QRect& Rect,
                             const QModelIndex& Index) const {
  if (indentation() == 0) return;
  // The background comes first, since the grid line and the box are painted over it.
  const QVariant Background = Index.data(Qt::BackgroundRole);
  if (Background.isValid()) pPainter->fillRect(Rect, Background.value<QBrush>());
  auto* pDelegate = qobject_cast<CItemDelegate*>(itemDelegate());
  if (!pDelegate || pDelegate->HorizontalGridLines) {
    pPainter->setPen(GetAppColor(COLOR_TABLE_GRID_LINES));
    pPainter->drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
  }
  // The row at the member limit gets neither pixmap nor expand box. Rows count from 0, so a limit
  // of 100 concerns row 100, the 101st child; the delegate has to confirm it.
  if (Index.row() == (int)SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS) && pDelegate &&
      pDelegate->IsMemberLimitRow(Index))
    return;
  // A pixmap from the model takes the place of the expand box, even on a row with children.
  const QVariant Pixmap = Index.data(ROLE_BRANCH_PIXMAP);
  if (Pixmap.isValid()) {
    QRect Box(0, 0, _PIXMAP_SIZE, _PIXMAP_SIZE);
    Box.moveCenter(QPoint(Rect.right() - _PIXMAP_INSET, (Rect.top() + Rect.bottom()) / 2));
    pPainter->drawPixmap(Box, Pixmap.value<QPixmap>());
  } else if (model() && model()->hasChildren(Index)) {
    DrawExpandBox(GetExpandBoxRect(Rect), pPainter, isExpanded(Index));
  }
}

// ---- helpers on tree views ----

void ExpandTopLevelItems(QTreeView* pView) {
  QAbstractItemModel* pModel = pView->model();
  if (!pModel) return;
  auto* pTree = qobject_cast<CTreeView*>(pView);
  // The row count is read on each pass, because listeners of the expansion may change the model.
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
  // Logical order, not the order on screen. A column cut off at the left has a negative position:
  // widths 100 and 80 scrolled by 30 give -30 and 70, so the answer is 1.
  for (int Section = 0; Section < pHeader->count(); ++Section) {
    if (!pHeader->isSectionHidden(Section) && pHeader->sectionViewportPosition(Section) >= 0)
      return Section;
  }
  return -1;
}

QList<QModelIndex> GetAllRowIndexes(QTreeView* pView, int Column) {
  QList<QModelIndex> Rows;
  if (!pView->model()) return Rows;
  // indexBelow() walks the rows as laid out, which leaves out children of collapsed parents. An
  // empty model gives an invalid start and an empty list.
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
  // The row at y = 0 may be partly scrolled out at the top and still counts.
  return pView->indexAt(QPoint(pView->header()->sectionViewportPosition(*pFirstColumn), 0));
}

} // namespace

QList<QModelIndex> GetVisibleRowIndexes(QTreeView* pView, int Column) {
  QList<QModelIndex> Rows;
  int First;
  QModelIndex Index = _TopRow(pView, &First);
  // First can be -1 too, but then _TopRow() has returned an invalid index and the loop does not
  // run.
  if (Column < 0) Column = First;
  const QRect Viewport = pView->viewport()->rect();
  for (; Index.isValid(); Index = pView->indexBelow(Index)) {
    // Rows come from top to bottom, so the first one outside the viewport ends the walk.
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
  // Climbs from the top visible row to the first row of the tree, so vertical scrolling does not
  // change the result. Horizontal scrolling can, as it decides the column.
  for (QModelIndex Above = pView->indexAbove(Index); Above.isValid();
       Above = pView->indexAbove(Above))
    Index = Above;
  for (; Index.isValid(); Index = pView->indexBelow(Index))
    Rows << Index.sibling(Index.row(), First);
  return Rows;
}

void SetTopLevelCheckStates(QTreeView* pView, bool Set) {
  QAbstractItemModel* pModel = pView->model();
  if (!pModel) return;
  for (int Row = 0; Row < pModel->rowCount(); ++Row) {
    // The entry mark is read from column 0, while the check state is written to column 1.
    if (_IsEntryRow(pModel->index(Row, 0))) continue;
    pModel->setData(pModel->index(Row, 1), Set ? 2 : 0, Qt::CheckStateRole);
  }
}

// A top-level index comes back unchanged with its own column, and an invalid one stays invalid.
QModelIndex GetTopLevelAncestor(const QModelIndex& Index) {
  QModelIndex Top = Index;
  while (Top.parent().isValid())
    Top = Top.parent();
  return Top;
}

QModelIndex GetTopLevelIndex(QTreeView* pView, int Row) {
  return pView->model() ? pView->model()->index(Row, 0) : QModelIndex();
}

// A negative column keeps the current cell's own. Without a current row the result is invalid.
QModelIndex GetCurrentIndexInColumn(QTreeView* pView, int Column) {
  QModelIndex Current = pView->currentIndex();
  return Column < 0 ? Current : Current.sibling(Current.row(), Column);
}

// Compares whole indexes in the same column, so a row with the same number under another parent
// does not match.
bool IsInCurrentRow(QTreeView* pView, const QModelIndex& Index) {
  return Index.isValid() && Index == GetCurrentIndexInColumn(pView, Index.column());
}

bool IsTreeSortable(QTreeView* pView) {
  return pView->model() && pView->isSortingEnabled() && pView->model()->rowCount() > 0;
}

void ResortTreeView(QTreeView* pView, int Section, int Ascending) {
  if (!IsTreeSortable(pView)) return;
  QHeaderView* pHeader = pView->header();
  // Any value other than 1 that is not negative means descending.
  Qt::SortOrder Order = Ascending < 0    ? pHeader->sortIndicatorOrder()
                        : Ascending == 1 ? Qt::AscendingOrder
                                         : Qt::DescendingOrder;
  if (Section < 0 || Section >= pHeader->count()) Section = pHeader->sortIndicatorSection();
  // No direct sort call: with sorting enabled the view follows the header's indicator.
  pHeader->setSortIndicator(Section, Order);
}

QColor GetItemStateColor(const QModelIndex& Index, const QColor& Fallback, bool Text) {
  // Only the low byte of the role is used as the level: 0x103 counts as 3.
  QColor Color = GetChangeLevelColor(Index.data(ROLE_CHANGE_AGE).toInt() & 0xFF, Text);
  return Color.alpha() == 0 ? Fallback : Color;
}

// The first rule that applies wins: highlight of the current row, then the base colour when there
// is no connection or the row is blocked, then the change colour.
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
  // Unlike the background, a blocked row looks disabled even when it is current, unless the view
  // has the focus. With focus the highlight test comes first, which is why Blocked is tested
  // twice.
  if (Blocked && !pView->hasFocus()) return GetTextColor(false);
  if (IsInCurrentRow(pView, Index)) return GetHighlightedTextColor(pView->hasFocus());
  if (Blocked) return GetTextColor(false);
  if (!_IsTargetConnected()) return GetTextColor(true);
  if (Index.data(ROLE_CHANGE_COLORED).toInt() != 0)
    return GetItemStateColor(Index, GetTextColor(true), true);
  return GetTextColor(true);
}
