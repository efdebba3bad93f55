// CPowerSamplingModel: the power sample table's model over the power sample store.
#include "gui/windows/timeline/CPowerSamplingModel.h"

#include <climits>

#include "core/strconv.h"
#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/framework/power.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/timeline/timeline.h"

namespace {

// Answers a table's questions out of the power sample store at the moment they are asked, so
// cells, row count and column count follow the store without a copy. data() picks by role first
// and by column second: shown text, plain number, export text, or the row for a time packed into
// the index. A change in the number of columns reaches the views through _RunReset, which the
// constructor installs as the store's reset hook and which brackets the change with Qt's model
// reset.
enum : int { COL_INDEX = 0, COL_TIME = 1, COL_VALUE = 2, COL_AVG = 3 };
constexpr int HEADER_ALIGNMENT = Qt::AlignLeft | Qt::AlignVCenter; // 129

// One row per column: the display header, the export header and the width in digits.
struct POWER_COLUMN {
  const char* sHeader;
  const char* sExportHeader;
  int Digits;
};
const POWER_COLUMN _aColumns[] = {
    {"Index", "Index", 12},
    {"Time", "Time", 17},
    {"Ch 0", "Ch 0 [mA]", 18},
    {"Ch 0 Avg", "Ch 0 Avg [mA]", 18},
};
// headerData() indexes this table by column number, so a column without its own row would be read
// past the end.
static_assert(sizeof(_aColumns) / sizeof(_aColumns[0]) == COL_AVG + 1, "one row per column");

CPowerSamplingModel* _pResetModel = nullptr; // the model the filter length resets

void _RunReset(bool Begin) {
  if (_pResetModel != nullptr) _pResetModel->BracketReset(Begin);
}

} // namespace

// The view's stream reads prepared the store when they were made (and fill it with every window
// closed): a model made later shows what was gathered meanwhile.
CPowerSamplingModel::CPowerSamplingModel(QObject* pParent) : QAbstractTableModel(pParent) {
  CViewStreams::GetInstance();
  POWER_SetTimeSinceRefFunc(&TIMELINE_GetTimeSinceRef);
  // The model made last takes over the hook. The destructor of an earlier one then finds another
  // pointer here and leaves the hook alone.
  _pResetModel = this;
  POWER_SetResetFunc(&_RunReset);
}

CPowerSamplingModel::~CPowerSamplingModel() {
  if (_pResetModel != this) return;
  _pResetModel = nullptr;
  POWER_SetResetFunc(nullptr);
}

QModelIndex CPowerSamplingModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // Row carries 32 bits of a time here and may lie far beyond the row count, so it must not reach
  // the base class, which would answer with an invalid index.
  if (Column == SAMPLETABLE_QUERY_COLUMN) {
    return createIndex(0, 0, (quintptr)SAMPLETABLE_QueryTime(Row, Parent));
  }
  return QAbstractTableModel::index(Row, Column, Parent);
}

int CPowerSamplingModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  const U64 n = POWER_NumStored(&POWER_GetStore()->RawSamples);
  return n > (U64)INT_MAX ? INT_MAX : (int)n;
}

int CPowerSamplingModel::columnCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  // COL_AVG used as a count gives the three columns 0 to 2; a filter length above 0 adds the
  // fourth.
  return POWER_GetStore()->AvgFilterLen <= 0 ? COL_AVG : COL_AVG + 1;
}

U64 CPowerSamplingModel::RowAtTime(U64 TimeUs) {
  const POWER_STORE* pStore = POWER_GetStore();
  // Unsigned: a time before the pane's start lies above every stored time stamp.
  const U64 Target = TimeUs - (U64)(pStore->PaneTimeOffset / 1000000);
  const U64 n = POWER_NumStored(&pStore->RawSamples);
  const POWER_BISECT r = POWER_BisectStamps(Target, n, true);
  // An exact hit on the lower bound is the row itself; otherwise the upper bound is the first
  // later one.
  return r.KeyLo == Target ? r.Lo : r.Hi;
}

QVariant CPowerSamplingModel::data(const QModelIndex& Index, int Role) const {
  const U64 Row = (U64)Index.row();
  const int Col = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
    switch (Col) {
    case COL_INDEX:
      return StrConv::I32ToStr(Index.row(), true);
    case COL_TIME:
      return POWER_RelTimeToStr(Row);
    case COL_VALUE:
      return POWER_ValueToStr(0, Row, true);
    case COL_AVG:
      return POWER_ValueToStr(1, Row, true);
    default:
      return QVariant();
    }
  case POWER_ROLE_VALUE:
    switch (Col) {
    case COL_TIME:
      return (qulonglong)(U64)(POWER_GetSampleTime(Row) + POWER_GetStore()->PaneTimeOffset);
    case COL_VALUE:
      return POWER_GetSampleValue(0, Row);
    case COL_AVG:
      return POWER_GetSampleValue(1, Row);
    default:
      return QVariant();
    }
  case POWER_ROLE_EXPORT:
    switch (Col) {
    case COL_INDEX:
      return QString::number(Index.row());
    case COL_TIME:
      return POWER_TimeToStr(Row);
    case COL_VALUE:
      return POWER_ValueToStr(0, Row, false);
    case COL_AVG:
      return POWER_AvgValueToStr(Row);
    default:
      return QVariant();
    }
  case POWER_ROLE_ROW_AT_TIME:
    // Row and column of a query index are both 0; the time sits in the internal id that index()
    // put there.
    return (qulonglong)RowAtTime((U64)Index.internalId());
  default:
    return QVariant();
  }
}

QVariant CPowerSamplingModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // COL_AVG is answered even while columnCount() leaves it out, so POWER_GetGraphName(1) has a
  // name with the filter off.
  if (Orientation != Qt::Horizontal || Section < 0 || Section > COL_AVG) return QVariant();
  const POWER_COLUMN& Column = _aColumns[Section];
  switch (Role) {
  case Qt::DisplayRole:
    return QString::fromLatin1(Column.sHeader);
  case POWER_ROLE_EXPORT:
    return QString::fromLatin1(Column.sExportHeader);
  case Qt::TextAlignmentRole:
    return HEADER_ALIGNMENT;
  case Qt::SizeHintRole:
    return QSize(Column.Digits * GetAppFontTextWidth(FONT_ITEM_NAME, QStringLiteral("0")), 0);
  default:
    return QVariant();
  }
}

// CTableWidget compares column counts on modelReset, which endResetModel sends, so the filter
// length has to change between the two calls.
void CPowerSamplingModel::BracketReset(bool Begin) {
  if (Begin) {
    beginResetModel();
  } else {
    endResetModel();
  }
}

// Cells are enabled only: the table widget draws its own selection. The root has no flags.
Qt::ItemFlags CPowerSamplingModel::flags(const QModelIndex& Index) const {
  return Index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
