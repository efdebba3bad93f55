// CDataSamplingModel: the data sampling sample table.
#include "gui/windows/timeline/CDataSamplingModel.h"

#include <climits>

#include "core/strconv.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/framework/dsample.h"

// Serves the sample ring of the sampling engine as a table, reading each cell from the engine on
// request. Column 0 is the sample's index, column 1 its time, and column c from 2 on belongs to
// row c - 2 of the setup model, which supplies the header text and the value format. Without a
// setup model those headers are blank and their texts empty. A second path answers time queries:
// index() packs a time into an index and data() turns it into a sample number.
CDataSamplingModel::CDataSamplingModel(QAbstractItemView* pView) : CTableModel(pView) {
  setObjectName("DataSamplingModel");
}

int CDataSamplingModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  const U64 n = DSAMPLE_GetCount();
  // The ring counts in 64 bits but Qt rows are int, so a larger count is cut to INT_MAX.
  return n > (U64)INT_MAX ? INT_MAX : (int)n;
}

int CDataSamplingModel::columnCount(const QModelIndex&) const {
  return DSAMPLE_GetNumExpressions() + 2;
}

QModelIndex CDataSamplingModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // Tested before the range check because Row is a time here, not a row. index(2500, 50) gives
  // cell (0, 0) with internal id 2500, and data() with ROLE_TIME_STAMP passes that 2500 to
  // GetSampleAt.
  if (Column == QUERY_COLUMN) return createIndex(0, 0, (quintptr)(U32)Row);
  if (Parent.isValid() || Row < 0 || Column < 0 || Row >= rowCount() || Column >= columnCount())
    return QModelIndex();
  return createIndex(Row, Column);
}

QVariant CDataSamplingModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal) {
    if (Section < 0) return QVariant();
    if (Section == 0) return QStringLiteral("Index");
    if (Section == 1) return QStringLiteral("Time");
    const CDataSamplingSetupModel* pSetup = CDataSamplingSetupModel::GetInstance();
    const QString Text =
        pSetup ? pSetup->index(Section - 2, 0).data(Qt::DisplayRole).toString() : QString();
    return QStringLiteral(" ") + Text;
  }
  if (Role == Qt::TextAlignmentRole)
    return QAbstractItemModel::headerData(Section, Orientation, Role);
  if (Role == ROLE_COLUMN_FLAGS) {
    if (Section == 0 || Section > 8) return (int)COL_TEXT;
    if (Section == 1) return (int)(COL_TEXT | COL_VALUE);
    if (Section == 6) return (int)(COL_NUMERIC | COL_DEC);
    return (int)(COL_NUMERIC | COL_FLOAT);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

U64 CDataSamplingModel::GetSampleAt(I64 TimeUs) const {
  // Microseconds become picoseconds, then the offset goes, since the engine's sample times exclude
  // it: 3 µs with an offset of 1000000 ps looks up 2000000.
  return DSAMPLE_GetSampleIndex((U64)(TimeUs * 1000000 - DSAMPLE_GetTimeOffset()));
}

QVariant CDataSamplingModel::data(const QModelIndex& Index, int Role) const {
  if (Role == ROLE_TIME_STAMP && Index.isValid()) {
    return (qulonglong)GetSampleAt((I64)(U32)Index.internalId());
  }
  const int c = Index.column();
  const U64 i = (U64)Index.row();
  const CDataSamplingSetupModel* pSetup = CDataSamplingSetupModel::GetInstance();
  switch (Role) {
  case Qt::DisplayRole:
    if (!Index.isValid()) return QVariant();
    if (c == 0) return StrConv::I32ToStr((I32)i, i >= 1000);
    if (c == 1) return DSAMPLE_FormatTime(i);
    return pSetup ? pSetup->FormatValue(c - 2, DSAMPLE_GetValue(c - 2, i), true, false) : QString();
  case Qt::FontRole:
    return QVariant();
  case ROLE_RAW_VALUE:
    // The raw time includes the offset, unlike what DSAMPLE_GetSampleTime returns.
    if (c == 1) return (qlonglong)(DSAMPLE_GetSampleTime(i) + DSAMPLE_GetTimeOffset());
    return DSAMPLE_GetValue(c - 2, i);
  case ROLE_EXPORT_TEXT:
    if (!Index.isValid()) return QVariant();
    if (c == 0) return QString::number(i);
    if (c == 1) return DSAMPLE_FormatTimeCsv(i);
    return pSetup ? pSetup->FormatValue(c - 2, DSAMPLE_GetValue(c - 2, i), false, false)
                  : QString();
  default:
    return CTableModel::data(Index, Role);
  }
}
