// CPowerSamplingModel: the table model of the power sampling window's sample table. It holds
// no state: every cell is computed from the power sample store (power.h), so tables of
// millions of samples cost nothing. Columns "Index", "Time", "Ch 0" and, while the running
// average is on, "Ch 0 Avg". Beside the display texts it answers numbers for the timeline,
// export texts for the CSV export and the row at a time for Go To Time. GUI thread only.
#pragma once

#include <QAbstractTableModel>

#include "gui/windows/timeline/CTableWidget.h"

enum POWER_ROLES : int {
  POWER_ROLE_VALUE = SAMPLETABLE_ROLE_VALUE,             // column 1 ps (U64), 2 and 3 mA (double)
  POWER_ROLE_ROW_AT_TIME = SAMPLETABLE_ROLE_ROW_AT_TIME, // row of the first sample at a time
  POWER_ROLE_EXPORT = SAMPLETABLE_ROLE_EXPORT,           // texts of the CSV export
};

class CPowerSamplingModel : public QAbstractTableModel {
public:
  // Prepares the stores and installs the reset brackets of the filter length.
  explicit CPowerSamplingModel(QObject* pParent = nullptr);
  ~CPowerSamplingModel() override;

  // For column 50 a query index whose internal id carries the time (microseconds) of
  // SAMPLETABLE_TimeQuery; other columns as the base class.
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // The row of the first sample whose stored time stamp is at or after TimeUs minus the
  // power pane's offset; the row count when there is none.
  static U64 RowAtTime(U64 TimeUs);
  // beginResetModel (Begin) or endResetModel: the brackets of POWER_SetAvgFilterLen.
  void BracketReset(bool Begin);
};
