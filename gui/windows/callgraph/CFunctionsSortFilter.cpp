// The functions window's sort proxy.
#include "gui/windows/callgraph/CFunctionsSortFilter.h"

#include <QTreeView>

#include "gui/windows/callgraph/CFunctionsDataModel.h"

CFunctionsSortFilter::CFunctionsSortFilter(QTreeView* pView, CFunctionsDataModel* pModel)
    : CSortFilter(pView, pModel), _pTree(pView), _pModel(pModel) {}

// CSortFilter's rule for this model's name column, step by step: no row of the model is an
// entry row; expansions under their function by start address; then the name starts, and the
// whole names where the starts leave it open.
bool CFunctionsSortFilter::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  const bool Name = Left.column() == CFunctionsDataModel::COL_NAME &&
                    Right.column() == CFunctionsDataModel::COL_NAME;
  const CFunctionsItem* a = Name ? _pModel->ItemOf(Left) : nullptr;
  const CFunctionsItem* b = Name ? _pModel->ItemOf(Right) : nullptr;
  if (a == nullptr || b == nullptr || _pTree == nullptr || !_pTree->isSortingEnabled())
    return CSortFilter::lessThan(Left, Right);
  if (a->pParent != nullptr && b->pParent != nullptr) return a->Start < b->Start;
  const QString* pStartA = _pModel->NameStart(a);
  const QString* pStartB = _pModel->NameStart(b);
  if (pStartA != nullptr && pStartB != nullptr) {
    const int Order = SORTFILTER_TextStartOrder(*pStartA, *pStartB);
    if (Order != 0) return Order < 0;
  }
  return QString::compare(_pModel->NameText(a), _pModel->NameText(b), Qt::CaseInsensitive) < 0;
}
