// CFunctionsSortFilter: the Functions window's sort and filter proxy. Sorting by name reads the
// names straight from the entries, where CSortFilter reads them through two item-data calls per
// comparison: the same rule on the same texts, so the same order, ties included. Every other
// sort and the filters are CSortFilter's. GUI thread only.
#pragma once

#include "gui/framework/CSortFilter.h"

class CFunctionsDataModel;
class QTreeView;

class CFunctionsSortFilter : public CSortFilter {
public:
  CFunctionsSortFilter(QTreeView* pView, CFunctionsDataModel* pModel);

protected:
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  QTreeView* _pTree;            // the view, also the parent
  CFunctionsDataModel* _pModel; // the source model
};
