// CDataSamplingModel: the samples of the data sampling ring on the Samples tab: an index, a
// time and one value per sampled expression, with display, sort and export texts. It holds
// no state; the window resets it whenever the ring is emptied or the expressions change.
#pragma once

#include "gui/framework/CTableModel.h"

class CDataSamplingModel : public CTableModel {
  Q_OBJECT
public:
  // The column of the query index that asks for the sample at a time (microseconds).
  enum : int { QUERY_COLUMN = 50 };

  explicit CDataSamplingModel(QAbstractItemView* pView = nullptr);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  // For QUERY_COLUMN a query index at (0, 0) whose internal id is Row, a time in µs.
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  // The query index's answer: the sample at a time given in microseconds.
  U64 GetSampleAt(I64 TimeUs) const;
};
