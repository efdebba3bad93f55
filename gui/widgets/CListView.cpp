// The list view sized by its rows.
#include "gui/widgets/CListView.h"

#include <QScrollBar>
#include <QStyle>

CListView::CListView(QWidget* pParent) : QListView(pParent) {
  setMinimumSize(0, 0);
  UpdateSizeHint();
}

QSize CListView::sizeHint() const {
  return _SizeHint;
}

void CListView::setModel(QAbstractItemModel* pModel) {
  QListView::setModel(pModel);
  if (pModel)
    connect(pModel, &QAbstractItemModel::layoutChanged, this, &CListView::OnLayoutChanged);
}

void CListView::OnLayoutChanged() {
  UpdateSizeHint();
  updateGeometry();
}

// Height of the rows shown, at most MaxVisibleRows, plus the horizontal scroll bar unless it is
// switched off; no width of its own.
void CListView::UpdateSizeHint() {
  int Rows = MaxVisibleRows;
  if (model()) Rows = qMin(MaxVisibleRows, model()->rowCount());
  int RowHeight = sizeHintForRow(0);
  if (RowHeight <= 0) RowHeight = fontMetrics().lineSpacing();
  const int Extra = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                        ? 0
                        : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  _SizeHint = QSize(0, Extra + Rows * RowHeight);
}
