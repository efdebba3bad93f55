// The frame of a tree view with its filter bar and total-value bar.
#include "gui/framework/CFilterHeaderView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

#include "core/strconv.h"
#include "gui/framework/CFilterHeaderDialog.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTableModel.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"

namespace {

// Puts a tree view, its header and its vertical scroll bar into separate frames of one grid, with
// a filter row and a totals row between the header and the rows. Typed text goes through
// _ApplyFilterText to the CSortFilter proxy, and the cells are then filled again from the proxy,
// which holds the real filter state. Layout work is deferred: slots set countdowns or flags and
// start one timer, and OnTimerTimeout does the steps. The bars are made on demand, so code here
// must expect a null _pFilterBar. Bar columns count visible sections from the left, while models
// and filters use logical columns; GetLogicalColumn and GetBarColumn convert between them.
const int _MIN_HEADER_HEIGHT = 20;    // of the header's frame
const int _MIN_SCROLL_BAR_WIDTH = 20; // of the scroll bar's frame
const int _SCROLL_BAR_MARGIN = 22;    // bottom margin of the scroll bar's frame at start
const int _TIMER_MS = 10;             // the deferred steps
const int _RELAYOUT_TICKS = 5;        // after a resize or a header change
const int _FILTER_BAR_EXTRA = 6;      // filter bar height over its font's line height
const int _TOTAL_BAR_EXTRA = 3;       // total-value bar height over its font's line height
const QRgb _TOTAL_BACKGROUND = 0xFFF5F5F5u;
const double _INTEGER_TOLERANCE = 1.0000000036274937e-15; // a sum this close is a whole number
// As a double this literal rounds to 2^63, so the test against it has to be a strict "less than"
// for the cast to I64 to stay in range.
const double _I64_LIMIT = 9223372036854775807.0;          // beyond: general format only
const QChar _LESS_EQUAL(0x2264);
const QChar _GREATER_EQUAL(0x2265);

// The frame's only layout is the one made here, so later code adds widgets through
// pFrame->layout().
QFrame* _AddFrame(QWidget* pParent, QGridLayout* pGrid, const char* sName, const char* sLayout,
                  int Row, int Column, int RowSpan) {
  auto* pFrame = new QFrame(pParent);
  pFrame->setObjectName(sName);
  auto* pLayout = new QVBoxLayout(pFrame);
  pLayout->setObjectName(sLayout);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);
  pGrid->addWidget(pFrame, Row, Column, RowSpan, 1);
  return pFrame;
}

// A filter text as the bar shows it, and back.
QString _ToDisplay(QString Text) {
  return Text.replace("<=", _LESS_EQUAL).replace(">=", _GREATER_EQUAL);
}
// The proxy is handed the ASCII operators, so "≤100" goes back to "<=100". Operators typed in
// ASCII pass through unchanged.
QString _FromDisplay(QString Text) {
  return Text.replace(_LESS_EQUAL, "<=").replace(_GREATER_EQUAL, ">=");
}

// The sum as the total-value bar shows it: grouped whole numbers, else 6 significant digits.
QString _SumText(double Sum) {
  // The tolerance absorbs rounding in small sums: 0.1 added ten times gives 0.9999999999999999,
  // which shows as 1. A sum of 1234567.5 is not whole and shows as 1.23457e+06.
  const double Whole = std::round(Sum);
  if (std::fabs(Whole) < _I64_LIMIT && std::fabs(Sum - Whole) < _INTEGER_TOLERANCE) {
    return StrConv::I64ToStr((I64)Whole, true);
  }
  return QString::number(Sum, 'g', 6);
}

} // namespace

//
// The small classes
//

CFilterHeaderItemDelegate::CFilterHeaderItemDelegate(QAbstractItemView* pView)
    : CItemDelegate(pView) {
  GridColor = QColor(60, 60, 60);
}

void CFilterHeaderItemDelegate::updateEditorGeometry(QWidget* pEditor,
                                                     const QStyleOptionViewItem& Option,
                                                     const QModelIndex& Index) const {
  CItemDelegate::updateEditorGeometry(pEditor, Option, Index);
  // Caps the editor at the cell's size, so that it cannot spill out of the low bar row.
  if (pEditor != nullptr) pEditor->setMaximumSize(Option.rect.size());
}

// Reports no width of its own; the bar's width comes from setFixedWidth in SetView.
QSize CFilterHeaderViewVerticalScrollBar::sizeHint() const {
  return QSize(0, QScrollBar::sizeHint().height());
}

void CTableIconPosWidget::initViewItemOption(QStyleOptionViewItem* pOption) const {
  // The base call fills the option from the widget's own settings, so the two fields have to be
  // written after it.
  QTableWidget::initViewItemOption(pOption);
  pOption->decorationPosition = (QStyleOptionViewItem::Position)DecorationPosition;
  pOption->textElideMode = (Qt::TextElideMode)TextElideMode;
}

//
// Construction
//

CFilterHeaderView::CFilterHeaderView(QWidget* pParent, const QList<QAction*>& ExtraActions)
    : QWidget(pParent), _ExtraActions(ExtraActions) {
  // Null pointers mark the bars as not yet made. UpdateFonts, called below, already tests for
  // this.
  _pFilterDelegate = _pTotalDelegate = nullptr;
  _pScrollArea = nullptr;
  _pFilterBar = _pTotalValueBar = nullptr;
  _pTimer = new CTimer(this);
  // Each tick has to ask for the next one, so the timer falls silent once OnTimerTimeout finds
  // nothing left to do.
  _pTimer->setSingleShot(true);
  _pTimer->setInterval(_TIMER_MS);
  _BuildForm();
  UpdateFonts();
  setAcceptDrops(true);
  _pBarsFrame->hide();
  connect(_pTimer, &QTimer::timeout, this, &CFilterHeaderView::OnTimerTimeout);
}

// The bars with their editors' delegates, made when a bar is first enabled or asked for: most
// views never show one, and two table widgets in a scroll area cost each view at start-up.
// They come up to date with the fonts, columns, widths, filters and totals at once.
void CFilterHeaderView::_MakeBars() {
  // The bars, their delegates and the scroll area are made together, so this one pointer tells
  // whether any of them exists.
  if (_pFilterBar != nullptr) return;
  _pScrollArea = new QScrollArea(_pBarsFrame);
  _pScrollArea->setObjectName("scrollAreaFilterBar");
  // The area has no visible scroll bars, but it does scroll: its hidden horizontal bar is set to
  // the view's offset, which keeps the cells under their header sections.
  _pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _pScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _pScrollArea->setFocusPolicy(Qt::NoFocus);
  _pScrollArea->setFrameShape(QFrame::NoFrame);
  _pScrollArea->setWidgetResizable(true);
  _pScrollArea->setAutoFillBackground(true);
  auto* pContents = new QWidget();
  pContents->setObjectName("scrollAreaWidgetContents");
  auto* pBarsLayout = new QVBoxLayout(pContents);
  pBarsLayout->setContentsMargins(0, 0, 0, 0);
  pBarsLayout->setSpacing(0);
  pBarsLayout->setSizeConstraint(QLayout::SetFixedSize);
  _pFilterBar = _NewBar("filterBarWidget", nullptr);
  _pTotalValueBar = _NewBar("totalValueBarWidget", nullptr);
  // Hidden explicitly, so that adding them to the layout does not show them and isHidden() is true
  // until the visibility updates decide otherwise.
  _pFilterBar->hide();
  _pTotalValueBar->hide();
  pBarsLayout->addWidget(_pFilterBar);
  pBarsLayout->addWidget(_pTotalValueBar);
  pBarsLayout->addStretch(1);
  _pScrollArea->setWidget(pContents);
  _pBarsFrame->layout()->addWidget(_pScrollArea);
  // Tab moves from the bars to the view, as when the bars came first in the form.
  if (_pView != nullptr) {
    QWidget::setTabOrder(_pFilterBar, _pTotalValueBar);
    QWidget::setTabOrder(_pTotalValueBar, _pView);
  }
  _pFilterDelegate = new CFilterHeaderItemDelegate(_pFilterBar);
  _pTotalDelegate = new CFilterHeaderItemDelegate(_pTotalValueBar);
  _pFilterBar->setItemDelegateForRow(0, _pFilterDelegate);
  _pTotalValueBar->setItemDelegateForRow(0, _pTotalDelegate);

  auto* pClearAll = new QAction("Clear &All Filters", this);
  auto* pSetFilter = new QAction("&Set Filter...", this);
  auto* pSeparator = new QAction(this);
  pSeparator->setSeparator(true);
  connect(pClearAll, &QAction::triggered, this,
          &CFilterHeaderView::OnActionClearAllFiltersTriggered);
  connect(pSetFilter, &QAction::triggered, this, &CFilterHeaderView::OnActionSetFilterTriggered);
  _pFilterDelegate->ActionsBefore = {pClearAll, pSetFilter, pSeparator};
  for (QAction* pAction : _ExtraActions) {
    if (pAction == nullptr) continue;
    _pFilterDelegate->ActionsAfter << pAction;
    _pTotalDelegate->ActionsAfter << pAction;
  }
  connect(_pFilterDelegate, &CItemDelegate::editorTextChanged, this,
          &CFilterHeaderView::OnFilterBarTextChanged);
  // Slots run in the order they were connected. The cell is thus refreshed from the proxy first,
  // and OnFilterCellEditorClosed then tests the refreshed text for being empty.
  connect(_pFilterDelegate, &QAbstractItemDelegate::closeEditor, this,
          [this] { OnFilterBarEditingFinished(); });
  connect(_pFilterDelegate, &QAbstractItemDelegate::closeEditor, this,
          &CFilterHeaderView::OnFilterCellEditorClosed);
  connect(_pFilterBar, &QTableWidget::cellPressed, this, &CFilterHeaderView::OnFilterCellClicked);
  connect(_pTotalValueBar, &QTableWidget::cellPressed, this,
          &CFilterHeaderView::OnTotalValueBarCellClicked);
  // Key presses are handled on the bars themselves and the wheel on the filter bar's viewport, so
  // that bar needs the filter on both objects. The destructor removes the same three.
  _pFilterBar->installEventFilter(this);
  _pFilterBar->viewport()->installEventFilter(this);
  _pTotalValueBar->installEventFilter(this);
  // Widths come before texts, because _SyncColumnWidths also sets the column count that the two
  // fill loops run over. These calls can reach _MakeBars again through GetBarsHeight; it returns
  // at once, since _pFilterBar is already set.
  UpdateFonts();
  _SyncColumnWidths();
  UpdateFilterBar();
  UpdateTotalValueBar();
}

QTableWidget* CFilterHeaderView::GetFilterBar() {
  _MakeBars();
  return _pFilterBar;
}

QTableWidget* CFilterHeaderView::GetTotalValueBar() {
  _MakeBars();
  return _pTotalValueBar;
}

// Editors that close while the children go must not call back into a widget half destroyed.
CFilterHeaderView::~CFilterHeaderView() {
  _pTimer->stop();
  if (_pFilterBar != nullptr) {
    _pFilterDelegate->disconnect(this);
    _pTotalDelegate->disconnect(this);
    _pFilterBar->removeEventFilter(this);
    _pFilterBar->viewport()->removeEventFilter(this);
    _pTotalValueBar->removeEventFilter(this);
  }
  if (_pView != nullptr) _pView->removeEventFilter(this);
}

void CFilterHeaderView::_BuildForm() {
  setObjectName("FilterHeaderView");
  resize(670, 485);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName("gridLayout");
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  // Column 0 holds the header, the bars and the view in rows 0 to 2. Column 1 holds the scroll
  // bar's frame over all three rows, so the width of the header and of the bars matches that of
  // the view.
  _pHeaderFrame = _AddFrame(this, pGrid, "frameTableHeader", "layoutTableHeader", 0, 0, 1);
  _pHeaderFrame->setMinimumHeight(_MIN_HEADER_HEIGHT);
  _pBarsFrame = _AddFrame(this, pGrid, "frameFilterBar", "layoutFilterBar", 1, 0, 1);
  _pViewFrame = _AddFrame(this, pGrid, "frameTableView", "layoutTableView", 2, 0, 1);
  _pScrollBarFrame =
      _AddFrame(this, pGrid, "frameVerticalScrollBar", "layoutVerticalScrollBar", 0, 1, 3);
  _pScrollBarFrame->setMinimumWidth(_MIN_SCROLL_BAR_WIDTH);
  _pScrollBarFrame->layout()->setContentsMargins(0, 0, 0, _SCROLL_BAR_MARGIN);
  // Spare height goes to the view's row alone.
  pGrid->setRowStretch(2, 1);
}

QTableWidget* CFilterHeaderView::_NewBar(const char* sName, CItemDelegate*) {
  // Made without a parent; the layout in _MakeBars gives it one. It has a single row, and its
  // columns come later from _SetColumnCount.
  auto* pBar = new QTableWidget(1, 0);
  pBar->setObjectName(sName);
  pBar->horizontalHeader()->hide();
  pBar->verticalHeader()->hide();
  pBar->setShowGrid(false);
  pBar->setWordWrap(false);
  pBar->setCornerButtonEnabled(false);
  pBar->setSelectionMode(QAbstractItemView::NoSelection);
  // This includes the trigger for a changed current cell, so setCurrentCell can open an editor
  // without editItem.
  pBar->setEditTriggers(QAbstractItemView::AllEditTriggers);
  pBar->setFocusPolicy(Qt::TabFocus);
  pBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pBar->setAutoScroll(false);
  pBar->setFrameShape(QFrame::NoFrame);
  pBar->setContextMenuPolicy(Qt::NoContextMenu);
  pBar->horizontalHeader()->setStretchLastSection(true);
  // Without a minimum of 0, a very narrow column of the view could not be matched in the bar.
  pBar->horizontalHeader()->setMinimumSectionSize(0);
  return pBar;
}

void CFilterHeaderView::_SetUpBar(QTableWidget* pBar, int FontID, int ExtraHeight) {
  const int Height = GetAppFontLineHeight(FontID) + ExtraHeight;
  pBar->setFont(GetAppFont(FontID));
  // The minimum is lifted first, since it could otherwise hold the row above the wanted height.
  // With a line height of 14 and 6 extra, the row and the bar are both 20 high.
  pBar->verticalHeader()->setMinimumSectionSize(0);
  pBar->verticalHeader()->setDefaultSectionSize(Height);
  pBar->setRowHeight(0, Height);
  pBar->setFixedHeight(Height);
}

void CFilterHeaderView::UpdateFonts() {
  // The row heights have to be set before GetBarsHeight adds them up for the area and the frame.
  if (_pFilterBar != nullptr) {
    _SetUpBar(_pFilterBar, FONT_ITEM_NAME, _FILTER_BAR_EXTRA);
    _SetUpBar(_pTotalValueBar, FONT_ITEM_VALUE, _TOTAL_BAR_EXTRA);
    _pScrollArea->setFixedHeight(GetBarsHeight());
  }
  _pBarsFrame->setFixedHeight(GetBarsHeight());
  if (_pView == nullptr) return;
  QHeaderView* pHeader = _pView->header();
  CTableHeader::SetHeaderFont(pHeader);
  // Read after the font is set, since the header's height depends on it.
  _pHeaderFrame->setFixedHeight(pHeader->height());
}

void CFilterHeaderView::SetView(QTreeView* pView) {
  _pView = pView;
  if (pView == nullptr) return;
  // Measured on the view's original bar, because the replacement reports a width of 0.
  const int BarWidth = pView->verticalScrollBar()->sizeHint().width();
  auto* pBar = new CFilterHeaderViewVerticalScrollBar(pView);
  pView->setVerticalScrollBar(pBar);
  pBar->setFixedWidth(BarWidth);
  _pScrollBarFrame->setFixedWidth(BarWidth);
  // The view must not show the bar inside itself. It still keeps the bar's range and value, while
  // the bar is shown in its own frame beside the view.
  pView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _pViewFrame->layout()->addWidget(pView);
  QHeaderView* pHeader = pView->header();
  // Moving the header to another parent leaves it the view's header, so pView->header() goes on
  // returning it.
  _pHeaderFrame->layout()->addWidget(pHeader);
  _pScrollBarFrame->layout()->addWidget(pBar);
  UpdateFonts();

  connect(pHeader, &QHeaderView::sectionResized, this, &CFilterHeaderView::OnSectionLayoutChanged);
  connect(pHeader, &QHeaderView::sectionMoved, this, &CFilterHeaderView::OnSectionLayoutChanged);
  connect(pHeader, &QHeaderView::sectionCountChanged, this,
          &CFilterHeaderView::OnSectionCountChanged);
  // The totals take their flags and icon from the first suitable rows, so a new sort order can
  // change them.
  connect(pHeader, &QHeaderView::sortIndicatorChanged, this,
          &CFilterHeaderView::OnTableDataChanged);
  if (auto* pTable = qobject_cast<CTableHeader*>(pHeader)) {
    connect(pTable, &CTableHeader::SectionVisibilityChanged, this,
            &CFilterHeaderView::OnSectionVisibilityChanged);
  }
  connect(pView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          &CFilterHeaderView::OnHScrollBarValueChanged);
  connect(pView->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
          &CFilterHeaderView::OnHScrollBarRangeChanged);
  connect(pBar, &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnVScrollBarRangeChanged);
  // The view's ModelAssigned signal, when it has one (a CTreeView).
  if (pView->metaObject()->indexOfSignal("ModelAssigned(QAbstractItemModel*)") >= 0) {
    connect(pView, SIGNAL(ModelAssigned(QAbstractItemModel*)), this,
            SLOT(OnDataModelAssigned(QAbstractItemModel*)));
  }
  // A model set before this point gave no signal that was connected here, so it is hooked up by
  // hand.
  if (pView->model() != nullptr) OnDataModelAssigned(pView->model());
  pView->installEventFilter(this);
  _SetColumnCount();
  _RelayoutCountdown = _RELAYOUT_TICKS;
  _pTimer->start();
}

//
// Mapping bar columns to logical columns
//

int CFilterHeaderView::GetLogicalColumn(int BarColumn) const {
  // With logical sections 0, 1 and 2 in that order and 1 hidden, bar column 1 is logical column 2.
  // Moved sections count at their visual place. A column past the last visible one gives -1.
  if (_pView == nullptr || BarColumn < 0) return -1;
  QHeaderView* pHeader = _pView->header();
  if (auto* pTable = qobject_cast<CTableHeader*>(pHeader)) {
    return pTable->GetLogicalIndexOfVisible(BarColumn);
  }
  for (int Visual = 0, n = 0; Visual < pHeader->count(); ++Visual) {
    const int Logical = pHeader->logicalIndex(Visual);
    if (pHeader->isSectionHidden(Logical)) continue;
    if (n++ == BarColumn) return Logical;
  }
  return -1;
}

// The reverse of GetLogicalColumn. A hidden column has no cell in the bars and gives -1.
int CFilterHeaderView::GetBarColumn(int LogicalColumn) const {
  if (_pView == nullptr || LogicalColumn < 0) return -1;
  QHeaderView* pHeader = _pView->header();
  if (auto* pTable = qobject_cast<CTableHeader*>(pHeader)) {
    return pTable->GetVisiblePosition(LogicalColumn);
  }
  for (int Visual = 0, n = 0; Visual < pHeader->count(); ++Visual) {
    const int Logical = pHeader->logicalIndex(Visual);
    if (pHeader->isSectionHidden(Logical)) continue;
    if (Logical == LogicalColumn) return n;
    n++;
  }
  return -1;
}

// Null when there is no view or when its model is not a CSortFilter; filtering is then unavailable
// and callers have to cope.
CSortFilter* CFilterHeaderView::_Proxy() const {
  return _pView != nullptr ? qobject_cast<CSortFilter*>(_pView->model()) : nullptr;
}

//
// Operations of the owner
//

int CFilterHeaderView::GetBarsHeight() const {
  // Goes by the enabled flags and not by what is visible now, so space is reserved before a bar
  // appears. A filter row of 20 and a totals row of 17 give 37. With both disabled, the bars are
  // not even made.
  if (!FilterBarEnabled && !TotalValueBarEnabled) return 0;
  const_cast<CFilterHeaderView*>(this)->_MakeBars();
  return (FilterBarEnabled ? _pFilterBar->rowHeight(0) : 0) +
         (TotalValueBarEnabled ? _pTotalValueBar->rowHeight(0) : 0);
}

void CFilterHeaderView::UpdateFilterBarVisibility() {
  const bool Shown = FilterBarEnabled && isVisible();
  if (_pFilterBar == nullptr && !Shown) return; // hidden, as a bar not yet made
  _MakeBars();
  // isHidden() tells the bar's own state, whereas isVisible() would also be false while a parent
  // is hidden. When nothing changed, the call ends here, which keeps it cheap on each timer tick.
  if (Shown == !_pFilterBar->isHidden()) return;
  // Runs on showing and on hiding, so no filter stays in force with its bar out of sight.
  ClearAllFilters();
  _pFilterBar->setVisible(Shown);
  _RelayoutCountdown = qMax(_RelayoutCountdown, 1);
  _StartTimer();
}

void CFilterHeaderView::UpdateValueBarVisibility() {
  const bool Shown = TotalValueBarEnabled && isVisible();
  if (_pTotalValueBar == nullptr && !Shown) return;
  _MakeBars();
  if (Shown == !_pTotalValueBar->isHidden()) return;
  _ScrollBarCountdown = 2;
  _pTotalValueBar->setVisible(Shown);
  _RelayoutCountdown = qMax(_RelayoutCountdown, 1);
  _StartTimer();
}

void CFilterHeaderView::EditFilterCell(int BarColumn) {
  _MakeBars();
  if (BarColumn < 0) {
    // A negative column asks for the first cell that holds a filter, "*" being the text for none.
    // With "*", "*", ">=10" that is column 2; with no filter at all it is column 0.
    BarColumn = 0;
    for (int i = 0; i < _pFilterBar->columnCount(); ++i) {
      if (GetFilterText(i) != "*") {
        BarColumn = i;
        break;
      }
    }
  }
  QTableWidgetItem* pItem = _pFilterBar->item(0, BarColumn);
  if (pItem == nullptr) return;
  _pFilterBar->setFocus(Qt::TabFocusReason);
  _pFilterBar->setCurrentCell(0, BarColumn); // may open the editor by itself
  // Setting the current cell may already have opened the editor, and a second request is then not
  // wanted.
  if (!_pFilterDelegate->IsEditorOpen()) _pFilterBar->editItem(pItem);
}

void CFilterHeaderView::EditTotalValueCell(int BarColumn) {
  _MakeBars();
  if (BarColumn < 0) BarColumn = 0;
  QTableWidgetItem* pItem = _pTotalValueBar->item(0, BarColumn);
  if (pItem == nullptr) return;
  _pTotalValueBar->setFocus(Qt::TabFocusReason);
  _pTotalValueBar->setCurrentCell(0, BarColumn);
  if (!_pTotalDelegate->IsEditorOpen()) _pTotalValueBar->editItem(pItem);
}

QString CFilterHeaderView::GetFilterText(int BarColumn) {
  if (_pView == nullptr) return QString();
  CSortFilter* pProxy = _Proxy();
  if (pProxy == nullptr) return "*";
  return pProxy->GetColumnFilterText(GetLogicalColumn(BarColumn));
}

COLUMN_FILTER CFilterHeaderView::GetColumnFilter(int BarColumn) {
  CSortFilter* pProxy = _Proxy();
  // A record of zeros has IsRange 0, so the dialog would open it on its text page.
  if (pProxy == nullptr) return COLUMN_FILTER{0, 0, 0, 0, 0.0, 0.0, QString()};
  return pProxy->GetColumnFilter(GetLogicalColumn(BarColumn));
}

QString CFilterHeaderView::GetTotalValueText(int BarColumn) {
  _MakeBars();
  QTableWidgetItem* pItem = _pTotalValueBar->item(0, BarColumn);
  return pItem != nullptr ? pItem->text() : QString();
}

void CFilterHeaderView::ClearAllFilters() {
  // The map is emptied directly and not through SetColumnFilter, so the proxy has to be told to
  // filter again.
  if (CSortFilter* pProxy = _Proxy()) {
    pProxy->ColumnFilters.clear();
    pProxy->InvalidateFilter();
  }
  UpdateFilterBar();
  UpdateTotalValueBar();
  _ScrollBarCountdown = 2;
  _StartTimer();
}

void CFilterHeaderView::UpdateFilterBar() {
  if (_pFilterBar == nullptr) return; // made up to date when made
  // While this is set, the slots for edited text and finished editing return at once, so text
  // written here is not taken for user input.
  _Updating = true;
  for (int i = 0; i < _pFilterBar->columnCount(); ++i) {
    QTableWidgetItem* pItem = _pFilterBar->item(0, i);
    if (pItem == nullptr) {
      pItem = new QTableWidgetItem();
      _pFilterBar->setItem(0, i, pItem);
    }
    pItem->setText(_ToDisplay(GetFilterText(i)));
    pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);
  }
  _Updating = false;
}

// The total of one column over the top-level rows of the view's model; pItem gets the icon.
QString CFilterHeaderView::_TotalText(int BarColumn, int Logical, QTableWidgetItem* pItem) {
  QAbstractItemModel* pModel = _pView->model();
  const int Rows = pModel->rowCount();
  // The first row decides for the whole column whether it shows an icon or an average. In an empty
  // model the index is invalid and both flags are false.
  const QModelIndex First = pModel->index(0, Logical);
  const bool IconFlag = First.data(ROLE_TOTAL_ICON).toBool();
  const bool Average = First.data(ROLE_TOTAL_AVERAGE).toBool();
  double Sum = 0;
  int Count = 0;
  bool Incomplete = false;
  QModelIndex IconCell;
  for (int Row = 0; Row < Rows; ++Row) {
    const QModelIndex Cell = pModel->index(Row, Logical);
    // Tested before the entry rows are skipped, so such a row adds nothing to the sum but can
    // still mark the total as incomplete or supply the icon.
    if (Cell.data(ROLE_TOTAL_INCOMPLETE).toBool()) Incomplete = true;
    if (IconFlag && !IconCell.isValid() && Cell.data(Qt::DecorationRole).isValid()) IconCell = Cell;
    if (Cell.data(ROLE_ENTRY_ROW).toBool()) continue;
    const QVariant Value = Cell.data(ROLE_SUM_VALUE);
    // A row without a value is left out of the count as well, so it does not pull an average down.
    if (!Value.isValid()) continue;
    Sum += Value.toDouble();
    Count++;
  }
  // Values 2 and 4 and one empty row give 6 / 2 = 3. An average over no values sets the count to
  // 1, so the cell shows 0, where a plain sum would stay blank.
  if (Average) {
    if (Count == 0) {
      Count = 1;
    } else {
      Sum /= Count;
    }
  }
  QString Text = Count == 0 ? QString() : _SumText(Sum);
  // The first cell doubles as the label of the row. A sum of 12 there reads "Total: 12", or
  // "Total: 12+" when some row is incomplete.
  if (BarColumn == 0) Text = Text.isEmpty() ? QString("Total") : "Total: " + Text;
  if (Incomplete) Text += "+";
  pItem->setIcon(IconCell.isValid() ? qvariant_cast<QIcon>(IconCell.data(Qt::DecorationRole))
                                    : QIcon());
  pItem->setToolTip(IconCell.isValid() ? IconCell.data(Qt::ToolTipRole).toString() : QString());
  return Text;
}

void CFilterHeaderView::UpdateTotalValueBar() {
  if (_pTotalValueBar == nullptr || _pView == nullptr || _pView->model() == nullptr) return;
  QAbstractItemModel* pModel = _pView->model();
  for (int n = 0; n < _pTotalValueBar->columnCount(); ++n) {
    const int Logical = GetLogicalColumn(n);
    if (Logical < 0) continue;
    QTableWidgetItem* pItem = _pTotalValueBar->item(0, n);
    if (pItem == nullptr) {
      // Background and flags are set once on creation; alignment, text and icon are renewed on
      // each call.
      pItem = new QTableWidgetItem();
      pItem->setBackground(QColor::fromRgba(_TOTAL_BACKGROUND));
      pItem->setFlags(Qt::ItemIsEnabled);
      _pTotalValueBar->setItem(0, n, pItem);
    }
    const int Align = pModel->headerData(Logical, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
    // Takes the horizontal alignment from the model's header and replaces the vertical part with
    // centring.
    pItem->setTextAlignment(Qt::Alignment::fromInt(Align & ~Qt::AlignVertical_Mask) |
                            Qt::AlignVCenter);
    pItem->setText(_TotalText(n, Logical, pItem));
    pItem->setData(ROLE_RIGHT_DECORATION, pModel->index(0, Logical).data(ROLE_RIGHT_DECORATION));
  }
  _pTotalValueBar->viewport()->update();
}

//
// Own virtual operations
//

void CFilterHeaderView::OnFilterCellSelected() {
  // Gives the keyboard focus back to the view. Subclasses that override this select a column first
  // and then call it.
  if (_pView != nullptr) _pView->setFocus(Qt::OtherFocusReason);
  UpdateFilterBar();
  UpdateTotalValueBar();
  _ScrollBarCountdown = 2;
  _StartTimer();
}

void CFilterHeaderView::OnTotalValueCellSelected() {
  // The qualified call avoids the virtual one: a subclass's OnFilterCellSelected would select the
  // filter bar's column in place of the totals bar's.
  CFilterHeaderView::OnFilterCellSelected();
}

//
// Slots
//

void CFilterHeaderView::OnSectionLayoutChanged() {
  // A relayout writes the cells' texts again, which would interfere with a filter being typed, so
  // none is started while the editor is open.
  if (_pFilterDelegate != nullptr && _pFilterDelegate->IsEditorOpen()) return;
  _RelayoutCountdown = _RELAYOUT_TICKS;
  _StartTimer();
}

void CFilterHeaderView::_SetColumnCount() {
  if (_pView == nullptr || _pFilterBar == nullptr) return;
  QHeaderView* pHeader = _pView->header();
  // Hidden sections get no cell. Both bars have the same count, so one column number fits either
  // of them.
  const int Columns = pHeader->count() - pHeader->hiddenSectionCount();
  _pFilterBar->setColumnCount(Columns);
  _pTotalValueBar->setColumnCount(Columns);
}

void CFilterHeaderView::OnSectionCountChanged() {
  _SetColumnCount();
  OnSectionLayoutChanged();
}

void CFilterHeaderView::OnSectionVisibilityChanged(int, bool) {
  _SetColumnCount();
  OnSectionLayoutChanged();
}

void CFilterHeaderView::OnHScrollBarValueChanged(int Value) {
  // Passes the view's scroll offset on to the bars; the user cannot scroll them separately.
  if (_pScrollArea != nullptr) _pScrollArea->horizontalScrollBar()->setValue(Value);
}

void CFilterHeaderView::OnHScrollBarRangeChanged() {
  _ScrollBarCountdown = 2;
  if (!_pTimer->isActive()) _pTimer->start();
}

void CFilterHeaderView::OnVScrollBarRangeChanged() {
  OnHScrollBarRangeChanged();
}

void CFilterHeaderView::OnFilterCellEditorClosed(QWidget*,
                                                 QAbstractItemDelegate::EndEditHint Hint) {
  // Only notes how the editor closed and leaves the move of the focus to the timer. Qt's standard
  // delegates close with SubmitModelCache on Enter and RevertModelCache on Escape. Other hints,
  // such as the move to the next cell on Tab, leave the focus in the bar.
  if (Hint == QAbstractItemDelegate::SubmitModelCache) {
    QTableWidgetItem* pItem = _pFilterBar->currentItem();
    _Submitted = pItem != nullptr && !pItem->text().isEmpty();
  } else if (Hint == QAbstractItemDelegate::RevertModelCache) {
    _Reverted = true;
  } else {
    return;
  }
  _pTimer->start();
}

void CFilterHeaderView::OnFilterCellClicked(int Row, int Column) {
  // EditFilterCell checks for an open editor, so a press whose cell change has already opened one
  // does no harm.
  if (Row == _pFilterBar->currentRow() && Column == _pFilterBar->currentColumn()) {
    EditFilterCell(Column);
  }
}

void CFilterHeaderView::OnTotalValueBarCellClicked(int Row, int Column) {
  if (Row == _pTotalValueBar->currentRow() && Column == _pTotalValueBar->currentColumn()) {
    EditTotalValueCell(Column);
  }
}

bool CFilterHeaderView::OnTreeViewKeyPressed(QKeyEvent* pEvent) {
  const int Key = pEvent->key();
  // The bar column of the view's current cell, so the cursor moves straight up into the bar; 0
  // when there is no current cell or its column is hidden.
  const int p = _pView != nullptr ? qMax(GetBarColumn(_pView->currentIndex().column()), 0) : 0;
  const bool FilterShown = _pFilterBar != nullptr && _pFilterBar->isVisible();
  const bool TotalShown = _pTotalValueBar != nullptr && _pTotalValueBar->isVisible();
  if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) {
    if (FilterShown) {
      EditFilterCell(p);
      return true;
    }
    if (TotalShown) {
      EditTotalValueCell(p);
      return true;
    }
    return false;
  }
  if (Key != Qt::Key_Up) return false;
  const QModelIndex Current = _pView != nullptr ? _pView->currentIndex() : QModelIndex();
  // Up leaves the view only from the first top-level row, or when nothing is current. In other
  // rows it stays with the view for normal navigation.
  if (Current.isValid() && (Current.row() != 0 || Current.parent().isValid())) return false;
  if (FilterShown && !_pFilterBar->hasFocus()) {
    EditFilterCell(p);
    return true;
  }
  if (TotalShown && !_pTotalValueBar->hasFocus()) {
    EditTotalValueCell(p);
    return true;
  }
  return false;
}

bool CFilterHeaderView::OnFilterBarKeyPressed(QKeyEvent* pEvent) {
  // Up is consumed, since the bar has no row above it to go to.
  if (pEvent->key() == Qt::Key_Up) return true;
  if (pEvent->key() != Qt::Key_Down) return false;
  OnFilterCellSelected();
  return true;
}

void CFilterHeaderView::OnFilterBarTextChanged(QString Text) {
  // Runs for each change of the text, so the rows are filtered while the user types, before the
  // editor closes.
  if (_Updating) return;
  _ApplyFilterText(_pFilterBar->currentColumn(), Text);
  UpdateTotalValueBar();
}

void CFilterHeaderView::OnFilterBarEditingFinished() {
  if (_Updating) return;
  QTableWidgetItem* pItem = _pFilterBar->currentItem();
  // An emptied cell means no filter, which is written as "*". The refresh below then shows what
  // the proxy really holds.
  if (pItem != nullptr && pItem->text().isEmpty()) {
    _ApplyFilterText(_pFilterBar->currentColumn(), "*");
  }
  UpdateFilterBar();
  UpdateTotalValueBar();
}

bool CFilterHeaderView::OnTotalValueBarKeyPressed(QKeyEvent* pEvent) {
  switch (pEvent->key()) {
  // Enter is handled here because closing an editor of the totals bar is not connected to any
  // slot, unlike in the filter bar.
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Down:
    OnTotalValueCellSelected();
    return true;
  case Qt::Key_Up:
    return true;
  default:
    return false;
  }
}

void CFilterHeaderView::OnDataModelReset() {
  UpdateFilterBarVisibility();
}

void CFilterHeaderView::OnTimerTimeout() {
  // Comes first because a bar that appears or goes raises the countdowns tested below, and the
  // same tick can then start the relayout.
  UpdateFilterBarVisibility();
  UpdateValueBarVisibility();
  bool Again = false;
  // Layouts settle over several passes of the event loop, so the work is repeated. A resize sets
  // the countdown to 5: five ticks relayout, and the sixth finds nothing to do and lets the timer
  // rest.
  if (_RelayoutCountdown > 0) {
    _RelayoutCountdown--;
    _SyncColumnWidths();
    UpdateFilterBar();
    UpdateTotalValueBar();
    _ScrollBarCountdown = qMax(_ScrollBarCountdown, 1);
    Again = true;
  }
  if (_ScrollBarCountdown > 0) {
    _ScrollBarCountdown--;
    _AdjustScrollBarFrame();
    Again = true;
  }
  if (_DialogPending) {
    // Cleared before the dialog opens, because exec() runs its own event loop in which the timer
    // can fire again and would otherwise open a second dialog.
    _DialogPending = false;
    _OpenFilterDialog();
    Again = true;
  }
  // Changes that arrive between two ticks share one flag and cost a single recount.
  if (_TotalsPending) {
    _TotalsPending = false;
    UpdateTotalValueBar();
  }
  if (_Submitted || _Reverted) {
    // Cleared first, so that one closed editor moves the focus once.
    _Submitted = _Reverted = false;
    OnFilterCellSelected();
  }
  if (Again || _RelayoutCountdown > 0 || _ScrollBarCountdown > 0) {
    _pTimer->start();
  } else {
    _pTimer->stop();
  }
}

void CFilterHeaderView::OnActionClearAllFiltersTriggered() {
  ClearAllFilters();
  if (_pView == nullptr) return;
  // Cleared filters can bring back many rows, so the view goes to the first one. In an empty model
  // the index is invalid and there is no current cell.
  if (_pView->model() != nullptr) _pView->setCurrentIndex(_pView->model()->index(0, 0));
  _pView->setFocus(Qt::OtherFocusReason);
}

void CFilterHeaderView::OnActionSetFilterTriggered() {
  // Kept as a logical column, which stays right if sections move before the dialog opens. Without
  // a current cell, the column noted when the bar got the focus is used.
  if (_pFilterBar->currentColumn() >= 0)
    _FilterColumn = GetLogicalColumn(_pFilterBar->currentColumn());
  // The dialog is opened from the timer, so it does not run inside the signal of the menu action.
  _DialogPending = true;
  _pTimer->start();
}

void CFilterHeaderView::OnDataModelAssigned(QAbstractItemModel* pModel) {
  if (pModel == nullptr) return;
  // The unique connections let the same model be assigned again without handling each of its
  // signals twice.
  connect(pModel, &QAbstractItemModel::dataChanged, this, &CFilterHeaderView::OnTableDataChanged,
          Qt::UniqueConnection);
  connect(pModel, &QAbstractItemModel::modelReset, this, &CFilterHeaderView::OnTableDataChanged,
          Qt::UniqueConnection);
  connect(pModel, &QAbstractItemModel::layoutChanged, this, &CFilterHeaderView::OnTableDataChanged,
          Qt::UniqueConnection);
  connect(pModel, &QAbstractItemModel::rowsInserted, this, &CFilterHeaderView::OnTableDataChanged,
          Qt::UniqueConnection);
  connect(pModel, &QAbstractItemModel::rowsRemoved, this, &CFilterHeaderView::OnTableDataChanged,
          Qt::UniqueConnection);
}

void CFilterHeaderView::OnTableDataChanged() {
  // Totals nobody can see are not recounted on changes; showing the bar starts a relayout, which
  // brings them up to date.
  if (!TotalValueBarEnabled || !isVisible()) return;
  _TotalsPending = true;
  _StartTimer();
}

//
// Deferred steps
//

void CFilterHeaderView::_StartTimer() {
  // A running timer is left alone. Restarting it on each call would put the tick off for as long
  // as changes come faster than the interval.
  if (!_pTimer->isActive()) _pTimer->start();
}

void CFilterHeaderView::_SyncColumnWidths() {
  if (_pView == nullptr) return;
  // With no bars made, the frame is collapsed so that the header sits directly on the rows.
  if (_pFilterBar == nullptr) {
    _pBarsFrame->setVisible(false);
    _pBarsFrame->setFixedHeight(0);
    return;
  }
  _SetColumnCount();
  int Sum = 0;
  for (int i = 0; i < _pFilterBar->columnCount(); ++i) {
    const int Width = _pView->header()->sectionSize(GetLogicalColumn(i));
    _pFilterBar->setColumnWidth(i, Width);
    _pTotalValueBar->setColumnWidth(i, Width);
    Sum += Width;
  }
  // The bars are as wide as all visible sections together, for example 100 + 80 + 60 = 240, so
  // they can scroll over the same distance as the view.
  _pFilterBar->setFixedWidth(Sum);
  _pTotalValueBar->setFixedWidth(Sum);
  const int Height = GetBarsHeight();
  _pBarsFrame->setVisible(Height > 0);
  _pScrollArea->setFixedHeight(Height);
  _pBarsFrame->setFixedHeight(Height);
  // Done after the widths are set, because a scroll bar limits its value to its current range.
  _pScrollArea->horizontalScrollBar()->setValue(_pView->horizontalScrollBar()->value());
}

void CFilterHeaderView::_AdjustScrollBarFrame() {
  if (_pView == nullptr) return;
  QScrollBar* pVBar = _pView->verticalScrollBar();
  QScrollBar* pHBar = _pView->horizontalScrollBar();
  // An empty range means all rows fit, and the frame then gives its width back to the view.
  const bool VShown = pVBar->minimum() < pVBar->maximum();
  _pScrollBarFrame->setVisible(VShown);
  const bool Both = VShown && pHBar->isVisible();
  // With both scroll bars present, the vertical one ends above the horizontal one; otherwise it
  // runs down to the bottom edge.
  _pScrollBarFrame->layout()->setContentsMargins(0, 0, 0, Both ? pHBar->height() : 0);
}

void CFilterHeaderView::_OpenFilterDialog() {
  const int BarColumn = GetBarColumn(_FilterColumn);
  // The column may have been hidden since it was noted; there is then no cell to edit and no
  // dialog.
  if (BarColumn < 0) return;
  auto* pDialog = new CFilterHeaderDialog(this);
  pDialog->setWindowTitle("Set Filter");
  pDialog->setWindowIcon(GetIcon("funnel-small.png"));
  pDialog->SetFilter(GetColumnFilter(BarColumn));
  pDialog->exec();
  if (pDialog->GetResult() == 1 && _pView != nullptr) {
    // The filter is read from the dialog's fields, so this has to happen before the dialog is
    // deleted.
    _ApplyFilter(BarColumn, pDialog->GetFilter());
    UpdateFilterBar();
    UpdateTotalValueBar();
    _ScrollBarCountdown = 2;
    _StartTimer();
  }
  delete pDialog;
  // After OK and after Cancel alike, the user is back on the cell the dialog was opened for.
  _pFilterBar->setCurrentCell(0, BarColumn);
  _pFilterBar->setFocus(Qt::OtherFocusReason);
}

void CFilterHeaderView::_AfterFilterChange() {
  if (_pView != nullptr && _pView->model() != nullptr) {
    const QModelIndex Current = _pView->currentIndex();
    // If the current row was filtered out, its rectangle is empty and meets nothing, so the first
    // remaining row becomes current. The same happens when the current cell is scrolled out of
    // sight.
    if (!_pView->visualRect(Current).intersects(_pView->viewport()->rect())) {
      _pView->setCurrentIndex(_pView->model()->index(0, 0));
    }
  }
  _ScrollBarCountdown = 2;
  _StartTimer();
}

void CFilterHeaderView::_ApplyFilterText(int BarColumn, QString Text) {
  CSortFilter* pProxy = _Proxy();
  if (pProxy != nullptr) {
    const int Logical = GetLogicalColumn(BarColumn);
    if (Logical < 0) return;
    // Sent before the proxy changes, so receivers still find the old filter in force.
    emit FilterEdited(Logical);
    pProxy->SetColumnFilter(Logical, _FromDisplay(Text));
  }
  _AfterFilterChange();
}

void CFilterHeaderView::_ApplyFilter(int BarColumn, const COLUMN_FILTER& Filter) {
  CSortFilter* pProxy = _Proxy();
  if (pProxy != nullptr) {
    const int Logical = GetLogicalColumn(BarColumn);
    if (Logical < 0) return;
    emit FilterEdited(Logical);
    // The record goes into the map as it is, so the dialog's bounds are not parsed again from
    // their text. An inactive record removes the entry, which leaves the column unfiltered.
    if (Filter.Active) {
      pProxy->ColumnFilters[Logical] = Filter;
    } else {
      pProxy->ColumnFilters.remove(Logical);
    }
    pProxy->InvalidateFilter();
  }
  _ScrollBarCountdown = 2;
  _StartTimer();
}

//
// Events
//

void CFilterHeaderView::resizeEvent(QResizeEvent* pEvent) {
  QWidget::resizeEvent(pEvent);
  _RelayoutCountdown = _RELAYOUT_TICKS;
  _StartTimer();
}

bool CFilterHeaderView::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // Until the bars exist, only keys pressed in the view matter, and the code below would use null
  // pointers.
  if (_pFilterBar == nullptr) {
    if (_pView != nullptr && pWatched == _pView && pEvent->type() == QEvent::KeyPress)
      return OnTreeViewKeyPressed(static_cast<QKeyEvent*>(pEvent));
    return QWidget::eventFilter(pWatched, pEvent);
  }
  const bool OnFilterBar = pWatched == _pFilterBar || pWatched == _pFilterBar->viewport();
  const bool OnBar = OnFilterBar || pWatched == _pTotalValueBar;
  switch (pEvent->type()) {
  case QEvent::KeyPress: {
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    if (_pView != nullptr && pWatched == _pView) return OnTreeViewKeyPressed(pKey);
    if (pWatched == _pFilterBar) return OnFilterBarKeyPressed(pKey);
    if (pWatched == _pTotalValueBar) return OnTotalValueBarKeyPressed(pKey);
    break;
  }
  case QEvent::FocusIn:
    if (OnBar) {
      QTableWidget* pBar = OnFilterBar ? _pFilterBar : _pTotalValueBar;
      // Uses the column under the mouse, since a click can give the bar the focus before the
      // current cell changes. Beside the cells columnAt gives -1 and the noted column stays.
      const int Column = pBar->columnAt(pBar->viewport()->mapFromGlobal(QCursor::pos()).x());
      if (Column >= 0) _FilterColumn = GetLogicalColumn(Column);
    }
    break;
  case QEvent::Wheel:
    if (pWatched == _pFilterBar->viewport() && _pView != nullptr) {
      // The filter bar has nothing to scroll vertically, so the wheel over it moves the view's
      // rows.
      QCoreApplication::sendEvent(_pView->viewport(), pEvent);
      return true;
    }
    break;
  case QEvent::ContextMenu:
    if (OnBar) {
      CItemDelegate* pDelegate = OnFilterBar ? _pFilterDelegate : _pTotalDelegate;
      QWidget* pEditor = pDelegate->GetEditor();
      // The menu belongs to the open editor and needs its position in that widget's coordinates.
      // Without an editor the event is still consumed, so no parent shows a menu of its own.
      if (pDelegate->IsEditorOpen() && pEditor != nullptr) {
        auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
        pDelegate->ShowEditorContextMenu(pEditor->mapFromGlobal(pMenuEvent->globalPos()));
      }
      pEvent->accept();
      return true;
    }
    break;
  default:
    break;
  }
  return QWidget::eventFilter(pWatched, pEvent);
}

//
// The model-view window's filter header
//

CModelViewWindowFilterHeaderView::CModelViewWindowFilterHeaderView(
    CWindow* pWindow, const QList<QAction*>& ExtraActions)
    : CFilterHeaderView(pWindow, ExtraActions), _pWindow(pWindow) {}

void CModelViewWindowFilterHeaderView::_SelectColumn(QTableWidget* pBar) {
  // In a window of another class this does nothing, and the base class still moves the focus.
  auto* pWindow = qobject_cast<CModelViewWindow*>(_pWindow);
  if (pWindow == nullptr || _pView == nullptr || _pView->model() == nullptr) return;
  const int Logical = GetLogicalColumn(pBar->currentColumn());
  // Selects the bar cell's column in the first row, so keyboard work goes on directly below the
  // cell the user left.
  if (Logical >= 0) pWindow->SetCurrentIndex(_pView->model()->index(0, Logical));
}

void CModelViewWindowFilterHeaderView::OnFilterCellSelected() {
  // The column is selected before the base class hands the focus to the view, so the view gets it
  // with the right cell current.
  _SelectColumn(GetFilterBar());
  CFilterHeaderView::OnFilterCellSelected();
}

void CModelViewWindowFilterHeaderView::OnTotalValueCellSelected() {
  // Reads the totals bar's current column. The base call that follows does not come back to the
  // override above, so this selection stands.
  _SelectColumn(GetTotalValueBar());
  CFilterHeaderView::OnTotalValueCellSelected();
}
