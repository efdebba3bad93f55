// CTableWidget: form, painting, scrolling and input of the sample table.
#include "gui/windows/timeline/CTableWidget.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <climits>

#include "core/styleids.h"
#include "gui/framework/CTableHeader.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"

namespace {

// Shows a model of up to INT_MAX rows by painting the visible ones itself. The inner QTableWidget
// has no rows and supplies the header, the horizontal scrolling and the viewport, whose paint,
// mouse and wheel events eventFilter takes over. A separate vertical bar counts in rows, and its
// value is the top row. The selection is stored as an offset from that top row, so moving the bar
// moves the selected row along unless the code corrects the offset. Painting also refreshes the
// bar's range, which is how the table follows a growing model.
constexpr int COLUMN_WIDTH = 100; // pixels per column after ResizeColumns
constexpr int TEXT_INDENT = 4;    // cell text starts this far right of the cell's left edge
constexpr int WHEEL_NOTCH = 120;  // angle delta of one wheel step

// Row arithmetic is done in 64 bits, while Qt's scroll bars and rectangles take int.
int _ClampInt(I64 v) {
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v);
}

} // namespace

CTableWidget::DEFAULT_PATH_FUNC* CTableWidget::s_pfDataSamplingExportPath = nullptr;

// Packs a 64-bit time into two int rows by way of a parent index. For 4294967301, which is 2^32 +
// 5, the first index gets row 1 and the second row 5 with the first as its parent. The model's
// index() must recognise the query column and join the halves with SAMPLETABLE_QueryTime.
QModelIndex SAMPLETABLE_TimeQuery(const QAbstractItemModel* pModel, U64 TimeUs) {
  const QModelIndex High = pModel->index((int)(U32)(TimeUs >> 32), SAMPLETABLE_QUERY_COLUMN);
  return pModel->index((int)(U32)TimeUs, SAMPLETABLE_QUERY_COLUMN, High);
}

U64 SAMPLETABLE_QueryTime(int Row, const QModelIndex& Parent) {
  // The casts through U32 matter: a half of 2^31 or more arrives as a negative int and would
  // otherwise fill the upper 32 bits with ones. The first of the two indexes has no parent and
  // yields its row alone.
  const U64 High = Parent.isValid() ? (U64)(U32)Parent.internalId() : 0;
  return (High << 32) | (U32)Row;
}

CTableWidget::CTableWidget(QWidget* pParent) : QWidget(pParent) {
  _BuildForm();
  connect(m_pActionGotoTime, &QAction::triggered, this, &CTableWidget::OnActionGotoTimeTriggered);
  connect(m_pActionExport, &QAction::triggered, this, &CTableWidget::OnActionExportTriggered);
  // Both bars share one slot, which tells them apart by sender().
  connect(m_pTable->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          &CTableWidget::OnScrollbarValueChanged);
  connect(m_pVerticalScrollBar, &QScrollBar::valueChanged, this,
          &CTableWidget::OnScrollbarValueChanged);
  // Only the user's own export shows the file; a script's or a typed command's opens nothing.
  if (QWidget* pMain = GetMainWindowWidget()) {
    connect(this, &CTableWidget::FileExported, pMain, [this, pMain](const QString& Path) {
      // Called by name, so this file does not need to know the main window's class.
      if (m_ExportByUser) QMetaObject::invokeMethod(pMain, "OnFileExported", Q_ARG(QString, Path));
    });
  }
}

CTableWidget::~CTableWidget() = default;

void CTableWidget::_BuildForm() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("tableWidget"));
  resize(400, 300);
  setFocusPolicy(Qt::WheelFocus);
  setWindowTitle(QStringLiteral("Table Widget"));
  m_pActionGotoTime = new QAction(GetIcon(QStringLiteral("clock-frame.png")),
                                  QStringLiteral("&Go To Time..."), this);
  m_pActionGotoTime->setObjectName(QStringLiteral("actionGotoTime"));
  m_pActionGotoTime->setToolTip(QStringLiteral("Go To Time"));
  m_pActionGotoTime->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  m_pActionExport = new QAction(GetIcon(QStringLiteral("drive-download.png")),
                                QStringLiteral("&Export..."), this);
  m_pActionExport->setObjectName(QStringLiteral("actionExport"));
  m_pActionExport->setToolTip(QStringLiteral("Export"));
  // Both open a dialog of this table's own.
  ACTION_MarkWithoutCommand(m_pActionGotoTime);
  ACTION_MarkWithoutCommand(m_pActionExport);
  addAction(m_pActionGotoTime);
  addAction(m_pActionExport);

  m_pHorizontalLayout = new QHBoxLayout(this);
  m_pHorizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_pHorizontalLayout->setSpacing(0);
  m_pHorizontalLayout->setContentsMargins(0, 0, 0, 0);
  m_pTable = new QTableWidget(this);
  m_pTable->setObjectName(QStringLiteral("table"));
  // Comes before the header settings below, because they apply to the header installed at that
  // moment.
  m_pTable->setHorizontalHeader(new CTableHeader(m_pTable));
  m_pTable->horizontalHeader()->setSectionsMovable(true);
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  m_pTable->setSortingEnabled(true);
  m_pTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pTable->setFrameShape(QFrame::NoFrame);
  m_pTable->setFrameShadow(QFrame::Sunken);
  m_pTable->setLineWidth(1);
  m_pTable->setAutoScroll(false);
  m_pTable->setAutoFillBackground(false);
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  // The inner table has no rows to scroll; the bar in m_pFrameScrollbar takes this place.
  m_pTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pHorizontalLayout->addWidget(m_pTable);
  m_pFrameScrollbar = new QFrame(this);
  m_pFrameScrollbar->setObjectName(QStringLiteral("frameScrollbar"));
  m_pFrameScrollbar->setFrameShape(QFrame::NoFrame);
  m_pFrameScrollbar->setFocusPolicy(Qt::WheelFocus);
  m_pVerticalLayout = new QVBoxLayout(m_pFrameScrollbar);
  m_pVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  m_pVerticalLayout->setSpacing(0);
  m_pVerticalLayout->setContentsMargins(0, 0, 0, 0);
  m_pVerticalScrollBar = new QScrollBar(Qt::Vertical, m_pFrameScrollbar);
  m_pVerticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  m_pVerticalScrollBar->setRange(0, 0);
  m_pVerticalLayout->addWidget(m_pVerticalScrollBar);
  m_pHorizontalLayout->addWidget(m_pFrameScrollbar);
  m_pFrameScrollbar->hide();
  // Two filters: the viewport's catches painting, clicks and the wheel, the widget's own catches
  // keys and the context menu.
  m_pTable->viewport()->installEventFilter(this);
  installEventFilter(this);
}

// Connections to the previous model are cut first, so its later changes no longer reach this
// table. A null model leaves an empty table without columns.
void CTableWidget::SetModel(QAbstractItemModel* pModel) {
  if (m_pModel != nullptr) disconnect(m_pModel, nullptr, this, nullptr);
  m_pModel = pModel;
  RebuildColumns();
  if (m_pModel == nullptr) return;
  connect(m_pModel, &QAbstractItemModel::dataChanged, this, &CTableWidget::OnDataChanged);
  // A reset uses the same slot as changed data; the slot rebuilds the columns if their number
  // differs.
  connect(m_pModel, &QAbstractItemModel::modelReset, this, &CTableWidget::OnDataChanged);
}

void CTableWidget::SetFont(const QFont& Font) {
  // Three pixels more than the font's height, one of which carries the grid line: a font of 15
  // pixels gives rows of 18.
  m_RowHeight = QFontMetrics(Font).height() + 3;
  m_pTable->viewport()->setFont(Font);
  ResizeColumns();
  _Repaint();
}

void CTableWidget::SetHeaderFont() {
  CTableHeader::SetHeaderFont(m_pTable->horizontalHeader());
  ResizeColumns();
  _Repaint();
}

// Takes the columns and their labels from the model. The row count stays 0 on purpose, since rows
// are painted straight from the model.
void CTableWidget::RebuildColumns() {
  m_pTable->setColumnCount(0);
  m_pTable->setRowCount(0);
  m_pTable->clear();
  if (m_pModel == nullptr) return;
  const int n = m_pModel->columnCount();
  m_pTable->setColumnCount(n);
  QStringList Labels;
  for (int c = 0; c < n; c++)
    Labels << m_pModel->headerData(c, Qt::Horizontal).toString();
  m_pTable->setHorizontalHeaderLabels(Labels);
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  ResizeColumns();
}

void CTableWidget::ResizeColumns() {
  if (m_pModel == nullptr) return;
  const int n = m_pModel->columnCount();
  // Both counts limit the loop, because the model can already have gained or lost a column while
  // the header still shows the old set.
  for (int c = 0; c < n && c < m_pTable->columnCount(); c++) {
    m_pTable->horizontalHeader()->resizeSection(c, COLUMN_WIDTH);
  }
}

I64 CTableWidget::RowCount() const {
  return m_pModel != nullptr ? m_pModel->rowCount() : 0;
}

// Counts the whole rows that fit, capped at the number of rows: 359 pixels at 18 per row give 19,
// but with 5 rows the result is 5. A result equal to RowCount() therefore means that everything
// fits, which UpdateScrollBar relies on.
I64 CTableWidget::RowsPerPage() const {
  if (m_RowHeight <= 0) return 0;
  int Height = m_pTable->viewport()->height();
  if (Height <= 0) Height = m_FallbackPageHeight;
  const I64 p = Height / m_RowHeight;
  const I64 n = RowCount();
  return p < n ? (p > 0 ? p : 0) : n;
}

I64 CTableWidget::GetSelectedRow() const {
  // With the bar at 100, an offset of 3 means row 103.
  return m_SelectedRowOffset + m_pVerticalScrollBar->value();
}

void CTableWidget::SelectRow(I64 Row, bool Notify) {
  const I64 n = RowCount();
  if (n == 0) return; // without rows the selection stays -1
  UpdateScrollBar();  // the offset counts from where the bar stands with the current rows
  // Rows outside the model are clamped: with 1000 rows, 5000 selects 999. A click below the last
  // row ends up there as well.
  Row = Row < 0 ? 0 : (Row >= n ? n - 1 : Row);
  m_SelectedRowOffset = Row - m_pVerticalScrollBar->value();
  if (Notify) emit RowSelected((U64)Row);
  _Repaint();
}

void CTableWidget::ScrollToRow(I64 Row) {
  UpdateScrollBar();
  const I64 n = RowCount();
  const I64 p = RowsPerPage();
  Row = Row >= n ? n - 1 : Row;
  Row = Row < 0 ? 0 : Row;
  // Puts the row in the middle of the page and then clamps at the ends. With 1000 rows and 20 per
  // page, row 500 gives top 490, row 995 gives 985 and is cut to 980, and row 3 gives -7 and
  // becomes 0.
  I64 Top = Row - p / 2;
  Top = Top > n - p ? n - p : Top;
  Top = Top < 0 ? 0 : Top;
  const I64 Old = m_pVerticalScrollBar->value();
  // Keeps the same row selected although the top moves: offset 5 at top 100 is row 105, and after
  // a move to 490 the offset is -385, again row 105.
  m_SelectedRowOffset += Old - Top;
  m_pVerticalScrollBar->setUpdatesEnabled(false); // no RowSelected for this move
  m_pVerticalScrollBar->setValue(_ClampInt(Top));
  m_pVerticalScrollBar->setUpdatesEnabled(true);
  _Repaint();
}

// Moves the selection towards the middle of the page first, then holds it there and scrolls the
// rows beneath it; near the ends the offset takes what the bar cannot. With 20 rows per page,
// offset 10 and top 100, one step down keeps the offset, sets the top to 101 and so selects row
// 111.
void CTableWidget::MoveSelection(I64 Delta) {
  if (Delta == 0) {
    _Repaint();
    return;
  }
  QScrollBar* pBar = m_pVerticalScrollBar;
  const I64 Page = RowsPerPage();
  const I64 h = Page / 2;
  const I64 v = pBar->value();
  const I64 Old = m_SelectedRowOffset;
  I64 Offset = Old;
  if (Delta < 0) {
    if (Offset + Delta >= h) {
      Offset += Delta;
    } else if (v + Delta >= 0) {
      pBar->setValue(_ClampInt(v + Delta));
    } else {
      pBar->setValue(pBar->minimum());
      // From top 3 and offset 10, a move by -5 scrolls 3 rows and takes the other 2 off the
      // offset: 10 - 5 + 3 = 8, which is row 13 - 5.
      Offset += Delta + v; // the part the scroll did not take
      Offset = Offset < 0 ? 0 : Offset;
    }
  } else {
    const I64 Max = pBar->maximum();
    if (Offset + Delta <= h) {
      Offset += Delta;
    } else if (v + Delta <= Max) {
      pBar->setValue(_ClampInt(v + Delta));
    } else {
      pBar->setValue(pBar->maximum());
      // With a maximum of 980, top 970 and offset 10, a move by 20 scrolls 10 rows and leaves
      // offset 20, which is cut to 19. That selects row 999, the last of 1000.
      Offset += Delta - (Max - v);
      Offset = Offset > Page - 1 ? Page - 1 : Offset;
    }
  }
  // When the bar alone moved, OnScrollbarValueChanged has already announced the new row.
  if (Offset != Old) SelectRow(Offset + pBar->value(), true);
  _Repaint();
}

void CTableWidget::UpdateScrollBar() {
  const I64 n = RowCount();
  const I64 p = RowsPerPage();
  QScrollBar* pBar = m_pVerticalScrollBar;
  // Disabled updates double as the sign to OnScrollbarValueChanged that the program moves the bar,
  // so no RowSelected goes out.
  pBar->setUpdatesEnabled(false);
  // The highest top row is the one that still fills the page: 100 rows at 20 per page give 80.
  const int Max = _ClampInt(n - p);
  if (pBar->maximum() != Max) {
    const bool AtEnd = pBar->value() == pBar->maximum();
    pBar->setRange(0, Max);
    // If the bar stood at 80 of 80 and the rows grow to 150, it moves to 130. A fresh table, at 0
    // of 0, counts as being at the end and follows as well. The selection offset stays, so the
    // selected row advances with the view.
    if (AtEnd) pBar->setValue(Max); // the view sticks to the end while rows arrive
  }
  QScrollBar* pHBar = m_pTable->horizontalScrollBar();
  // Leaves room at the bottom so that the vertical bar ends above a visible horizontal one.
  const int b = pHBar->isVisible() ? pHBar->sizeHint().height() + 1 : 1;
  m_pFrameScrollbar->setContentsMargins(0, 1, 0, b);
  m_pFrameScrollbar->setVisible(n != p);
  pBar->setUpdatesEnabled(true);
}

QRect CTableWidget::CellRect(I64 RowInView, int Column) const {
  const QHeaderView* pHeader = m_pTable->horizontalHeader();
  const QScrollBar* pHBar = m_pTable->horizontalScrollBar();
  const int Scroll = pHBar->isVisible() ? pHBar->value() : 0;
  const int Last = m_pTable->width() - 1;
  int Left, Right;
  // A negative column stands for the whole row. Qt answers -1 for the position of section -1, so
  // that rectangle starts one pixel left of the edge, and horizontal scrolling does not shift it.
  if (Column < 0) {
    Left = pHeader->sectionPosition(-1);
    Right = Last;
  } else {
    Left = pHeader->sectionPosition(Column) - Scroll;
    Right =
        Column + 1 < pHeader->count() ? pHeader->sectionPosition(Column + 1) - Scroll - 1 : Last;
  }
  // At a row height of 18, row 2 of the view covers pixels 36 to 53; the last of them holds the
  // grid line.
  const int Top = _ClampInt(RowInView * m_RowHeight);
  const int Bottom = _ClampInt((RowInView + 1) * m_RowHeight - 1);
  return QRect(QPoint(Left, Top), QPoint(Right, Bottom));
}

bool CTableWidget::_HasFocus() const {
  // The focus can rest on this widget, the inner table or its viewport, and the selection is drawn
  // as active for all three.
  return hasFocus() || m_pTable->hasFocus() || m_pTable->viewport()->hasFocus();
}

// Runs inside the viewport's paint event by way of eventFilter, as Qt allows a QPainter on a
// widget only during its paint event.
void CTableWidget::OnPaint() {
  QWidget* pViewport = m_pTable->viewport();
  QPainter Painter(pViewport);
  Painter.fillRect(pViewport->rect(), GetBaseColor());
  Painter.setFont(GetAppFont(FONT_ITEM_VALUE));
  // Must come before the page size and the bar's value are used: new rows announce themselves by a
  // repaint alone, so this is where the range catches up and the view may jump to the end.
  UpdateScrollBar();
  Painter.setBrush(Qt::transparent);
  const I64 p = RowsPerPage();
  if (p == 0) return;
  // What every row shares is looked up once per pass.
  PAINT_PASS Pass;
  Pass.Focused = _HasFocus();
  Pass.Grid = GetAppColor(COLOR_TABLE_GRID_LINES);
  Pass.Selected = GetSelectedRow();
  Pass.NumRows = m_pModel != nullptr ? RowCount() : 0;
  const int Cols = m_pModel != nullptr ? m_pModel->columnCount() : 0;
  for (int c = 0; c < Cols; c++) {
    // Measured for row 0; _PaintRow shifts the rectangle vertically, so the header is asked once
    // per pass and not once per cell.
    Pass.aColumn.append(CellRect(0, c));
    Pass.aAlign.append(m_pModel->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                       ~Qt::TextWordWrap);
  }
  const I64 v = m_pVerticalScrollBar->value();
  // One row more than the page holds, for the partly visible one at the bottom.
  for (I64 r = 0; r <= p; r++)
    _PaintRow(Painter, Pass, v + r, r);
}

void CTableWidget::_PaintRow(QPainter& Painter, const PAINT_PASS& Pass, I64 Row, I64 RowInView) {
  const bool Selected = Row == Pass.Selected;
  const QRect RowRect = CellRect(RowInView, -1);
  if (Selected) {
    const QColor Back =
        Pass.Focused ? GetHighlightColor(true)
                     : QApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
    Painter.fillRect(RowRect, Back);
  }
  Painter.setPen(Pass.Grid);
  Painter.drawLine(RowRect.bottomLeft(), RowRect.bottomRight());
  // Past the last row the grid line is drawn, but the model is not asked for data.
  if (Row >= Pass.NumRows) return;
  const QColor Line = Selected ? GetWindowColor() : Pass.Grid;
  const QColor Text = Selected && Pass.Focused ? GetHighlightedTextColor(true) : GetTextColor(true);
  for (int c = 0; c < Pass.aColumn.size(); c++) {
    QRect Cell = Pass.aColumn[c];
    Cell.moveTop(RowRect.top());
    Cell.setHeight(RowRect.height());
    // Moves the left edge alone, so the right edge and the separator drawn on it stay in place.
    Cell.setLeft(Cell.left() + TEXT_INDENT);
    Painter.setPen(Line);
    Painter.drawLine(Cell.topRight(), Cell.bottomRight());
    Painter.setPen(Text);
    Painter.drawText(Cell, Pass.aAlign[c], m_pModel->data(m_pModel->index((int)Row, c)).toString());
  }
}

void CTableWidget::_Repaint() {
  m_pTable->viewport()->update();
}

void CTableWidget::OnMouseButtonPressed(QMouseEvent* pEvent) {
  if (m_RowHeight <= 0) return;
  // At a row height of 18, a click at y = 40 hits row 2 of the view; with the bar at 100 that is
  // row 102.
  SelectRow(pEvent->position().toPoint().y() / m_RowHeight + m_pVerticalScrollBar->value(), true);
}

void CTableWidget::OnViewportRowClicked(int Row) {
  SelectRow((I64)Row + m_pVerticalScrollBar->value(), true);
}

void CTableWidget::OnKeyPressed(QKeyEvent* pEvent) {
  const I64 n = RowCount();
  if (n == 0) return;
  const I64 Page = RowsPerPage();
  switch (pEvent->key()) {
  case Qt::Key_Home:
    // The full row count exceeds the distance to either end, so MoveSelection runs into its clamp
    // and stops at the first or last row.
    MoveSelection(-n);
    break;
  case Qt::Key_End:
    MoveSelection(n);
    break;
  case Qt::Key_Up:
    MoveSelection(-1);
    break;
  case Qt::Key_Down:
    MoveSelection(1);
    break;
  case Qt::Key_PageUp:
    MoveSelection(-Page);
    break;
  case Qt::Key_PageDown:
    MoveSelection(Page);
    break;
  default:
    break;
  }
}

void CTableWidget::OnMouseWheelScrolled(QWheelEvent* pEvent) {
  const QPoint Angle = pEvent->angleDelta();
  // A purely sideways movement belongs to the horizontal bar.
  if (Angle.x() != 0 && Angle.y() == 0) {
    QScrollBar* pHBar = m_pTable->horizontalScrollBar();
    QApplication::sendEvent(pHBar, pEvent);
    return;
  }
  const int Delta = Angle.y();
  if (Delta == 0) return;
  QScrollBar* pBar = m_pVerticalScrollBar;
  // While the bar can move, it gets the event, and the selection travels with the view. At the end
  // the wheel moves the selection instead, so the outermost rows stay reachable; a table that fits
  // its page is at both ends at once.
  const bool AtEnd =
      Delta < 0 ? pBar->value() == pBar->maximum() : pBar->value() == pBar->minimum();
  if (!AtEnd) {
    QApplication::sendEvent(pBar, pEvent);
    return;
  }
  // One row per wheel step: a step of 120 would otherwise jump 120 rows.
  const int Steps = Delta / WHEEL_NOTCH != 0 ? Delta / WHEEL_NOTCH : (Delta > 0 ? 1 : -1);
  MoveSelection(-Steps);
}

void CTableWidget::OnRowSelected(U64 Row) {
  _Repaint();
  emit RowSelected(Row);
}

void CTableWidget::OnScrollbarValueChanged() {
  _Repaint();
  // A moved top row means another selected row, which has to be announced. Horizontal scrolling
  // changes no row, and moves made with updates disabled stay silent.
  if (m_pVerticalScrollBar->updatesEnabled() && sender() == m_pVerticalScrollBar) {
    emit RowSelected((U64)(m_SelectedRowOffset + m_pVerticalScrollBar->value()));
  }
}

void CTableWidget::OnContextMenuRequested(QContextMenuEvent* pEvent) {
  CPopupMenu* pMenu = new CPopupMenu(this);
  pMenu->addActions(actions());
  if (!pMenu->isEmpty()) {
    PreparePopupMenu();
    // Without rows the menu opens at the mouse pointer instead of the event's position.
    const QPoint At = RowCount() > 0 ? pEvent->globalPos() : QCursor::pos();
    // The flag brackets exec(), which returns once the menu has closed.
    SetContextMenuOpen(true);
    pMenu->exec(At);
    SetContextMenuOpen(false);
  }
  delete pMenu;
}

void CTableWidget::OnDataChanged() {
  // Rebuilding resets the widths, so it is done only when the number of columns differs, as when
  // the running average is switched on and 3 columns become 4.
  if (m_pModel != nullptr && m_pModel->columnCount() != m_pTable->columnCount()) {
    RebuildColumns();
  }
  _Repaint();
}

// Returning true keeps the inner table from handling the event, so its own painting, selecting and
// scrolling do not interfere. Key presses return false and continue on their normal way after the
// selection has moved.
bool CTableWidget::eventFilter(QObject* pObject, QEvent* pEvent) {
  const QEvent::Type Type = pEvent->type();
  if (pObject == m_pTable->viewport()) {
    switch (Type) {
    case QEvent::MouseButtonPress:
      OnMouseButtonPressed(static_cast<QMouseEvent*>(pEvent));
      return true;
    case QEvent::Paint:
      OnPaint();
      return true;
    case QEvent::Wheel:
      OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent));
      return true;
    default:
      return false;
    }
  }
  if (pObject == this) {
    if (Type == QEvent::KeyPress) {
      OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
      return false;
    }
    // The table's own menu needs the custom policy. An owner that sets another one, such as the
    // power sampling window, shows a menu of its own.
    if (Type == QEvent::ContextMenu && contextMenuPolicy() == Qt::CustomContextMenu) {
      OnContextMenuRequested(static_cast<QContextMenuEvent*>(pEvent));
      return true;
    }
  }
  return false;
}
