// The model-view window's menus, keys, mouse and dragging.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>

#include "core/sysvar.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTableModel.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"

namespace {

const int _DRAG_ICON_SIZE = 16; // a decoration icon is drawn this size into the drag picture
const int _DRAG_TEXT_GAP = 6;   // between picture and text, and left of a text alone
const int _DRAG_TEXT_PAD = 12;  // added to the drag picture's width
const int _CONTEXT_MENU_X = 5;  // x of a context menu opened by the keyboard

// Kinds of the latest input, kept in _LastInputKind. OnKeyPressed records a key before the view
// reacts to it, and OnSelectionChanged reads the kind to choose how to scroll, then sets it back
// to mouse, the kind that leaves the scroll position alone.
enum { _INPUT_MOUSE = -1, _INPUT_ARROW = 0, _INPUT_OTHER_KEY = 1 };

bool _HasRealEntries(QMenu* pMenu) {
  for (QAction* pAction : pMenu->actions()) {
    if (!pAction->isSeparator()) return true;
  }
  return false;
}

} // namespace

//
// Separator pool and menu blocks
//

QAction* CModelViewWindow::FirstMenuSeparator() {
  // Rewinding hands out the pooled actions again from the start, so filling a menu begins here and
  // goes on with NextMenuSeparator. One menu holds the same QAction only once, so each separator
  // in it needs an action of its own.
  _SeparatorIndex = 0;
  return _PoolSeparator();
}

QAction* CModelViewWindow::NextMenuSeparator() {
  _SeparatorIndex++;
  return _PoolSeparator();
}

QAction* CModelViewWindow::_PoolSeparator() {
  // Grows the pool just far enough for the index: index 2 with one pooled action appends two more.
  // The actions have no parent, so deleting a menu that shows them does not delete them.
  while (_SeparatorPool.size() <= _SeparatorIndex) {
    auto* pSeparator = new QAction(nullptr);
    pSeparator->setSeparator(true);
    _SeparatorPool.append(pSeparator);
  }
  return _SeparatorPool[_SeparatorIndex];
}

void CModelViewWindow::AddContextMenuActions(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  QList<QAction*> Actions;
  for (QAction* pAction : GetContextMenuActions()) {
    if (pAction != nullptr) Actions << pAction;
  }
  AddActionsToMenu(pMenu, Actions);
}

//
// Showing menus
//

void CModelViewWindow::ExecViewportMenu(QMenu* pMenu, QPoint ViewportPos) {
  if (pMenu == nullptr || pMenu->isEmpty()) return;
  const QPoint Global =
      _pView ? _pView->viewport()->mapToGlobal(ViewportPos) : mapToGlobal(ViewportPos);
  PreparePopupMenu();
  // exec returns only when the menu has closed, so the two calls around it mark the time it is
  // open.
  SetContextMenuOpen(true);
  pMenu->exec(Global);
  SetContextMenuOpen(false);
}

void CModelViewWindow::ShowContextMenu(QPoint Pos) {
  if (_pView != nullptr && _pView->IsEditing()) return;
  const QRect Header = GetHeaderRect();
  // Pos is in window coordinates, and each handler gets it relative to its own area: with the
  // header's corner at (0, 30), a Pos of (50, 40) is passed on as (50, 10). A position outside
  // both areas opens nothing.
  if (Header.isValid() && Header.contains(Pos)) {
    OnHeaderContextMenuRequested(Pos - Header.topLeft());
    return;
  }
  const QRect Viewport = GetViewportRect();
  if (Viewport.contains(Pos)) OnContextMenuRequested(Pos - Viewport.topLeft());
}

QPoint CModelViewWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  // A request that did not come from the mouse has no useful pointer position, so the menu goes to
  // the lower edge of the current item. Without a current item the event's own position is used.
  if (pEvent->reason() != QContextMenuEvent::Mouse && _pView != nullptr &&
      _pView->currentIndex().isValid()) {
    const QRect Item = _pView->visualRect(_pView->currentIndex());
    return _pView->viewport()->mapTo(this, QPoint(_CONTEXT_MENU_X, Item.bottom()));
  }
  return mapFromGlobal(pEvent->globalPos());
}

void CModelViewWindow::OnHeaderContextMenuRequested(QPoint HeaderPos) {
  OnHeaderContextMenuRequested(HeaderPos, GetContextMenuActions());
}

void CModelViewWindow::OnHeaderContextMenuRequested(QPoint HeaderPos,
                                                    QList<QAction*> AdditionalContextMenuActions) {
  auto* pMenu = new CPopupMenu(this);
  auto* pTable = qobject_cast<CTableHeader*>(_pHeader);
  QAbstractItemModel* pModel = _pView != nullptr ? _pView->model() : nullptr;
  for (int i = 0; pModel != nullptr && i < GetColumnCount(); ++i) {
    // Columns withheld through SetColumnAvailable are not offered, so the user cannot show them
    // from here.
    if (pTable != nullptr && !pTable->IsColumnAvailable(i)) continue;
    QAction* pAction = pMenu->addAction(pModel->headerData(i, Qt::Horizontal).toString());
    pAction->setCheckable(true);
    pAction->setChecked(_pHeader != nullptr && !_pHeader->isSectionHidden(i));
    connect(pAction, &QAction::triggered, this, &CModelViewWindow::OnHeaderMenuActionTriggered);
  }
  bool First = true;
  for (QAction* pAction : AdditionalContextMenuActions) {
    if (pAction == nullptr) continue;
    // One separator parts the columns from the added actions. It is put in at the first action
    // that is not null, and only if column entries stand above it.
    if (First && !pMenu->isEmpty()) AddMenuSeparator(pMenu, QString());
    First = false;
    pMenu->addAction(pAction);
  }
  // A menu of separators only is no menu.
  if (_HasRealEntries(pMenu)) {
    // The header fills its area of the filter header, so header and area positions agree.
    QWidget* pArea = _pHeader != nullptr ? (QWidget*)_pHeader : (QWidget*)this;
    ExecPopupMenu(pMenu, pArea->mapToGlobal(HeaderPos));
  }
  // The menu lives only for this call. Its column actions die with it, while the added ones were
  // merely inserted and stay with their owners.
  delete pMenu;
}

void CModelViewWindow::OnHeaderMenuActionTriggered() {
  auto* pAction = qobject_cast<QAction*>(sender());
  if (pAction == nullptr || _pView == nullptr || _pView->model() == nullptr) return;
  for (int i = 0; i < GetColumnCount(); ++i) {
    // The action carries no column number, so its text is matched against the header texts that
    // the menu was built from. The check mark has already flipped when the signal arrives and so
    // gives the wanted state; SetColumnVisible still refuses to hide the last visible column.
    if (_pView->model()->headerData(i, Qt::Horizontal).toString() == pAction->text()) {
      SetColumnVisible(i, pAction->isChecked(), true);
      return;
    }
  }
}

//
// Keys, mouse and selection
//

bool CModelViewWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // Keys are taken from the view and its viewport, but mouse events from the viewport alone,
  // because the mouse handlers read positions in viewport coordinates.
  const bool OnViewport = _pView != nullptr && pWatched == _pView->viewport();
  const bool OnView = _pView != nullptr && (pWatched == _pView || OnViewport);
  if (OnView && pEvent->type() == QEvent::KeyPress) {
    OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  } else if (OnViewport) {
    switch (pEvent->type()) {
    case QEvent::MouseMove:
      OnMouseMove(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseButtonPress:
      OnMousePress(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseButtonDblClick:
      OnMouseDoubleClick(static_cast<QMouseEvent*>(pEvent));
      break;
    default:
      break;
    }
  }
  // The handlers above do not consume the event; the base class's answer decides whether the view
  // gets it as well.
  return CWindow::eventFilter(pWatched, pEvent);
}

void CModelViewWindow::OnKeyPressed(QKeyEvent* pEvent) {
  switch (pEvent->key()) {
  case Qt::Key_Plus:
    ExpandCurrentItem();
    break;
  case Qt::Key_Minus:
    CollapseCurrentItem();
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    OnItemActivated(MapToModel(GetCurrentIndex(-1)));
    break;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
    // The arrow only leaves its mark here; moving the current item is left to the view, which gets
    // the key after this filter.
    _LastInputKind = _INPUT_ARROW;
    break;
  case Qt::Key_PageUp:
    ScrollBy(0, -(GetVisibleRowCapacity() + 1));
    break;
  case Qt::Key_PageDown:
    ScrollBy(0, GetVisibleRowCapacity());
    break;
  default:
    _LastInputKind = _INPUT_OTHER_KEY;
    break;
  }
  UpdateViewport();
}

void CModelViewWindow::ExpandCurrentItem() {
  if (_pView == nullptr || _pView->model() == nullptr) return;
  const QModelIndex Current = _pView->currentIndex();
  // Asking for a first child tells whether the row can be expanded; a leaf ends here. Children
  // hang on column 0, whichever column is current.
  if (!_pView->model()->index(0, 0, Current.siblingAtColumn(0)).isValid()) return;
  _pView->expand(Current.siblingAtColumn(0));
  SetCurrentIndex(Current);
  OnItemClicked(MapToModel(Current));
}

void CModelViewWindow::CollapseCurrentItem() {
  if (_pView == nullptr || _pView->model() == nullptr) return;
  const QModelIndex Current = _pView->currentIndex();
  if (!Current.isValid()) return;
  const QModelIndex Row = Current.siblingAtColumn(0);
  // An expanded row with children collapses itself. A leaf or a closed row collapses its parent
  // instead, which then becomes the current item; at the top level there is no parent and nothing
  // happens.
  const bool Own = _pView->model()->hasChildren(Row) && Row.data(ROLE_EXPANDED).toBool();
  const QModelIndex Item = Own ? Current : Current.parent();
  if (!Item.isValid()) return;
  _pView->collapse(Item.siblingAtColumn(0));
  SetCurrentIndex(Item);
  OnItemClicked(MapToModel(Item));
}

void CModelViewWindow::OnSelectionChanged(const QModelIndex& Current, const QModelIndex&) {
  if (_LastInputKind != _INPUT_MOUSE && _pView != nullptr) {
    const int Column = GetFirstVisibleColumn(_pView);
    if (Column >= 0) {
      // After an arrow key the list scrolls just enough to show the row; after another key, such
      // as a typed letter, the row goes to the top. Aiming at the first visible column keeps a
      // hidden one from being the target.
      ScrollTo(Current.siblingAtColumn(Column), _LastInputKind == _INPUT_ARROW
                                                    ? QAbstractItemView::EnsureVisible
                                                    : QAbstractItemView::PositionAtTop);
    }
    _LastInputKind = _INPUT_MOUSE;
  }
  OnItemClicked(MapToModel(Current));
}

void CModelViewWindow::OnMousePress(QMouseEvent* pEvent) {
  CToolTip::GetInstance()->Hide();
  // Set before the current index changes below, so that the selection change does not scroll the
  // list under the mouse.
  _LastInputKind = _INPUT_MOUSE;
  // Where a drag would start: OnMouseMove measures from here and CreateDrag derives the hot spot
  // from it.
  _PressPos = pEvent->position().toPoint();
  if (_pView == nullptr) return;
  const QModelIndex Pressed = _pView->indexAt(_PressPos);
  // Pressing the item that is already current changes no selection, so OnSelectionChanged would
  // not report the click and it is reported here.
  if (Pressed == _pView->currentIndex()) {
    OnItemClicked(MapToModel(Pressed));
  } else {
    SetCurrentIndex(Pressed);
  }
}

void CModelViewWindow::OnMouseDoubleClick(QMouseEvent* pEvent) {
  if (_pView == nullptr) return;
  const QPoint Pos = pEvent->position().toPoint();
  // Left of the cell's rectangle lies the tree's indent with the expand mark: with a cell starting
  // at x 40, a double-click at x 10 does not count as one on the item.
  if (Pos.x() < _pView->visualRect(_pView->indexAt(Pos)).left()) return;
  OnItemDoubleClicked(GetModelIndexAt(Pos));
}

void CModelViewWindow::ApplyEditFocus() {
  if (_pFilterHeader == nullptr || !TestFlag(WF_FILTER_BAR_SHOWN)) return;
  QTableWidget* pBar = _pFilterHeader->GetFilterBar();
  QTableWidgetItem* pItem = pBar->item(0, 0);
  if (pItem == nullptr) return;
  _pFilterHeader->EditFilterCell(0);
}

void CModelViewWindow::EditColumnFilter(int Col) {
  if (_pFilterHeader != nullptr && _pFilterHeader->isVisible()) _pFilterHeader->EditFilterCell(Col);
}

//
// Dragging an item's text
//

void CModelViewWindow::OnMouseMove(QMouseEvent* pEvent) {
  if (_pView == nullptr || !(pEvent->buttons() & Qt::LeftButton)) return;
  // The item is looked up at the press position, since the pointer may have reached another row
  // before the drag begins.
  const QModelIndex Pressed = _pView->indexAt(_PressPos);
  if (!Pressed.isValid()) return;
  // With a start distance of 10, a move by (5, 4) counts as 9 and is still a click, while (6, 5)
  // counts as 11 and starts the drag.
  if ((pEvent->position().toPoint() - _PressPos).manhattanLength() <
      QApplication::startDragDistance())
    return;
  QDrag* pDrag = CreateDrag(Pressed);
  if (pDrag != nullptr) pDrag->exec(Qt::CopyAction);
}

QDrag* CModelViewWindow::CreateDrag(const QModelIndex& Index) {
  if (_pView == nullptr || _pView->model() == nullptr) return nullptr;
  const QString Text = Index.data(Qt::DisplayRole).toString();
  const QVariant Decoration = Index.data(Qt::DecorationRole);
  QPixmap Picture = qvariant_cast<QPixmap>(Decoration);
  // A decoration may be a pixmap or an icon; one that yields no pixmap is tried as an icon.
  if (Picture.isNull() && Decoration.isValid()) {
    Picture = qvariant_cast<QIcon>(Decoration).pixmap(_DRAG_ICON_SIZE, _DRAG_ICON_SIZE);
  }
  const QVariant FontData = Index.data(Qt::FontRole);
  const QFont Font = FontData.isValid() ? qvariant_cast<QFont>(FontData) : QFont();
  const int PictureWidth = Picture.isNull() ? 0 : Picture.width();
  const int TextX = Picture.isNull() ? _DRAG_TEXT_GAP : PictureWidth + _DRAG_TEXT_GAP;
  const QRect Item = _pView->visualRect(Index);
  // A text 50 wide beside a picture 16 wide starts at x 22 in a pixmap of 50 + 16 + 6 + 12 = 84.
  // Without a picture it starts at x 6 and the width is 62.
  const int Width = QFontMetrics(Font).horizontalAdvance(Text) + PictureWidth +
                    (Picture.isNull() ? 0 : _DRAG_TEXT_GAP) + _DRAG_TEXT_PAD;
  // An item that is not laid out has an empty rectangle, and a pixmap of height 0 could not be
  // painted on.
  QPixmap Pixmap(Width, qMax(Item.height(), 1));
  Pixmap.fill(GetBaseColor());
  {
    // The painter lives in its own block so that it has finished before the pixmap is handed to
    // the drag.
    QPainter Painter(&Pixmap);
    Painter.setPen(GetTextColor(true));
    // drawRect's outline reaches one pixel past the given size, so the size is reduced by one to
    // keep the right and lower edges inside.
    Painter.drawRect(0, 0, Pixmap.width() - 1, Pixmap.height() - 1);
    if (!Picture.isNull()) Painter.drawPixmap(0, 0, Picture);
    Painter.setFont(Font);
    Painter.drawText(QRect(QPoint(TextX, 1), QPoint(Pixmap.width() - 1, Pixmap.height() - 1)),
                     Qt::AlignLeft | Qt::AlignVCenter, Text);
  }
  auto* pMime = new QMimeData();
  pMime->setText(Text);
  auto* pDrag = new QDrag(_pView);
  // The drag takes ownership of the MIME data.
  pDrag->setMimeData(pMime);
  pDrag->setPixmap(Pixmap);
  // Keeps the picture under the pointer as the item was: a press at (120, 45) on an item at (100,
  // 40) gives the hot spot (20, 5).
  pDrag->setHotSpot(_PressPos - Item.topLeft());
  return pDrag;
}
