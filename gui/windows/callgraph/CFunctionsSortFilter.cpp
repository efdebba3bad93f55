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
  if (Name && _pTree != nullptr && _pTree->isSortingEnabled()) {
    // Two top-level rows whose keys differ in a character both starts have: the starts differ
    // first there, in that order.
    const CFunctionsDataModel::NAME_KEY* ka = _pModel->TopLevelNameKey(Left);
    const CFunctionsDataModel::NAME_KEY* kb = _pModel->TopLevelNameKey(Right);
    if (ka != nullptr && kb != nullptr && ka->Chars != 0 && kb->Chars != 0 &&
        ka->Chars != kb->Chars &&
        __builtin_clzll(ka->Chars ^ kb->Chars) / 8 < qMin(ka->Len, kb->Len))
      return ka->Chars < kb->Chars;
  }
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
