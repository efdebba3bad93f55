// CDataSamplingSetupModel: the data sampling setup table.
#include "gui/windows/timeline/CDataSamplingSetupModel.h"

#include <cmath>

#include "core/coreplugin.h"
#include "core/log.h"
#include "core/strconv.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/icons.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Keeps the list of sampled expressions and presents it as a table with one extra row at the end
// for typing a new one. Statistics are not stored here: data() asks the sampling engine, which
// gets them from the data pane's graphs through a callback set by the constructor. Typed edits do
// not touch the list directly; setData confirms the loss of samples and then triggers window
// commands. The methods that do change the list work inside a model reset, their own or the
// caller's, and the engine's ranges must be rebuilt afterwards. The end of the code adapts the
// engine to the graph's source interface.
const int _ACTION_WINDOW_ADD = ACTION_ID("Window.Add");
const int _ACTION_WINDOW_REMOVE = ACTION_ID("Window.Remove");
const char* const _sWindowName = "Data Sampling";

struct COLUMN {
  const char* sTitle; // header text
  int Flags;          // COLUMN_FLAGS of role 63
};

// Indexed by section, so the entries must stay in the order of the DSSCOL_ values: section 6 is "#
// Changes".
const COLUMN _aColumn[DSSCOL_COUNT] = {
    {"Expression", COL_TEXT},
    {"Type", COL_TEXT | COL_VALUE},
    {"Value", COL_NUMERIC | COL_FLOAT},
    {"Min", COL_NUMERIC | COL_FLOAT},
    {"Max", COL_NUMERIC | COL_FLOAT},
    {"Average", COL_NUMERIC | COL_FLOAT},
    {"# Changes", COL_NUMERIC | COL_DEC},
    {"Min. Change", COL_NUMERIC | COL_FLOAT},
    {"Max. Change", COL_NUMERIC | COL_FLOAT},
};

CDataSamplingSetupModel* _pInstance = nullptr;

// Whether a change statistic still holds its start value (fewer than two samples).
bool _IsUnset(double v, double Start) {
  return std::fabs(v - Start) < 1e-15;
}

// The statistics the engine answers with are the data pane's graphs.
double _DataPaneStatistic(I32 Row, I32 Kind) {
  return GRAPH_GetGraphStatistic(GRAPH_PANE_DATA, Row, Kind);
}

} // namespace

CDataSamplingSetupModel::CDataSamplingSetupModel(QAbstractItemView* pView) : CTableModel(pView) {
  setObjectName("DataSamplingSetupModel");
  _pInstance = this;
  // The engine gets the address of the list, not a copy, so it sees later changes, and the
  // destructor has to take the pointer back.
  DSAMPLE_SetExpressions(&Expressions);
  DSAMPLE_SetStatisticFunc(&_DataPaneStatistic);
}

CDataSamplingSetupModel::~CDataSamplingSetupModel() {
  // A model built later has taken over the registration and the engine's list pointer; destroying
  // the older one must leave both alone.
  if (_pInstance != this) return;
  _pInstance = nullptr;
  DSAMPLE_SetExpressions(nullptr);
}

CDataSamplingSetupModel* CDataSamplingSetupModel::GetInstance() {
  return _pInstance;
}

int CDataSamplingSetupModel::rowCount(const QModelIndex& Parent) const {
  // The extra row is the add row, so the top level has a row even without expressions.
  return Parent.isValid() ? 0 : (int)Expressions.size() + 1;
}

int CDataSamplingSetupModel::columnCount(const QModelIndex&) const {
  return DSSCOL_COUNT;
}

QModelIndex CDataSamplingSetupModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid() || Column < 0 || Column >= DSSCOL_COUNT || Row < 0) return QModelIndex();
  const int n = (int)Expressions.size();
  // The index carries the address of the list element. Growing or shrinking the list can move
  // elements, which is why such changes belong inside a model reset. The add row has no element
  // and carries its row number instead.
  if (Row < n) return createIndex(Row, Column, (void*)&Expressions[Row]);
  if (Row == n) return createIndex(Row, Column, (quintptr)Row);
  return QModelIndex();
}

QModelIndex CDataSamplingSetupModel::parent(const QModelIndex&) const {
  return QModelIndex();
}

bool CDataSamplingSetupModel::hasChildren(const QModelIndex& Parent) const {
  return !Parent.isValid();
}

// Refuses generic row removal; rows go through RemoveExpression, which also keeps colours and
// ranges in step.
bool CDataSamplingSetupModel::removeRows(int, int, const QModelIndex&) {
  return false;
}

bool CDataSamplingSetupModel::IsAddRow(const QModelIndex& Index) const {
  return Index.isValid() && !Index.parent().isValid() && Index.row() == Expressions.size();
}

Qt::ItemFlags CDataSamplingSetupModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags Flags = CTableModel::flags(Index);
  // Editing is added on top of the base's flags and just for enabled cells: any cell of the add
  // row, or the expression column elsewhere.
  if ((Flags & Qt::ItemIsEnabled) && (IsAddRow(Index) || Index.column() == DSSCOL_EXPRESSION))
    Flags |= Qt::ItemIsEditable;
  return Flags;
}

QVariant CDataSamplingSetupModel::headerData(int Section, Qt::Orientation Orientation,
                                             int Role) const {
  if (Role == ROLE_COLUMN_FLAGS) {
    return Section >= 0 && Section < DSSCOL_COUNT ? _aColumn[Section].Flags : (int)COL_TEXT;
  }
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section >= 0 &&
      Section < DSSCOL_COUNT)
    return QString::fromLatin1(_aColumn[Section].sTitle);
  return CTableModel::headerData(Section, Orientation, Role);
}

QVariant CDataSamplingSetupModel::data(const QModelIndex& Index, int Role) const {
  const bool Add = IsAddRow(Index);
  const int r = Index.row(), c = Index.column();
  switch (Role) {
  case Qt::DisplayRole: {
    if (!Index.isValid() || Add) return QVariant();
    if (c == DSSCOL_EXPRESSION) return Expressions[r].GetText();
    if (c == DSSCOL_TYPE) {
      // An expression without a valid result has no type yet, so the base answers for it.
      const CSymbol Sym = GetSymbol(r);
      return Sym.IsValid() ? QVariant(Sym.GetTypeName()) : CTableModel::data(Index, Role);
    }
    // The column number is passed on as the statistic's number, here and for the four bounds
    // below. Renumbering those DSSCOL_ values would fetch other statistics.
    if (c == DSSCOL_VALUE) return FormatValue(r, DSAMPLE_GetStatistic(r, c), true, false);
    if (c == DSSCOL_AVERAGE)
      return FormatValue(r, DSAMPLE_GetStatistic(r, GRAPH_STAT_AVERAGE), true, true);
    if (c == DSSCOL_CHANGES)
      return StrConv::DoubleToGroupedStr(DSAMPLE_GetStatistic(r, GRAPH_STAT_NUM_CHANGES));
    if (c == DSSCOL_MIN || c == DSSCOL_MAX || c == DSSCOL_MIN_CHANGE || c == DSSCOL_MAX_CHANGE) {
      // A bound still at its start value has seen no sample (no two samples for a change).
      const double v = DSAMPLE_GetStatistic(r, c);
      // Minima start at the largest value and maxima at its negative, so that the first sample
      // replaces either one.
      const double Start =
          c == DSSCOL_MIN || c == DSSCOL_MIN_CHANGE ? GRAPH_FLT_MAX : -GRAPH_FLT_MAX;
      return _IsUnset(v, Start) ? QStringLiteral("N/A") : FormatValue(r, v, true, false);
    }
    return CTableModel::data(Index, Role);
  }
  case Qt::DecorationRole:
    if (Add && c == DSSCOL_EXPRESSION) return GetIcon("control-000-small.png");
    return CTableModel::data(Index, Role);
  case ROLE_RAW_VALUE:
    if (Index.isValid() && !Add && c >= DSSCOL_VALUE) return DSAMPLE_GetStatistic(r, c);
    return CTableModel::data(Index, Role);
  case ROLE_KEY:
    if (Add) return QVariant();
    if (Index.isValid() && c == DSSCOL_EXPRESSION) return Expressions[r].GetText();
    return CTableModel::data(Index, Role);
  case ROLE_SUM_VALUE:
    if (c == DSSCOL_EXPRESSION) return 1;
    if (c == DSSCOL_CHANGES) return DSAMPLE_GetStatistic(r, GRAPH_STAT_NUM_CHANGES);
    if (c >= DSSCOL_VALUE) return QVariant();
    return CTableModel::data(Index, Role);
  case ROLE_SYNTAX_MODE:
    if (c == DSSCOL_TYPE) return 2;
    return CTableModel::data(Index, Role);
  case ROLE_ENTRY_ROW:
    return Add;
  case ROLE_TOOL_TIP_TITLE:
    return 0;
  default:
    return CTableModel::data(Index, Role);
  }
}

bool CDataSamplingSetupModel::_Confirm() const {
  // With an empty ring there is nothing to lose, and the question is skipped.
  return DSAMPLE_GetCount() == 0 || AskClearSamplingData() == 1; // 1: Yes
}

void CDataSamplingSetupModel::_RunWindowCommand(int ActionId, const QString& Text) {
  // The arguments must be in place before the trigger: the window's name first, then the
  // expression.
  ACTION_SetArgVariants(ActionId, QString::fromLatin1(_sWindowName), Text);
  ACTION_Trigger(ActionId);
}

bool CDataSamplingSetupModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role == Qt::EditRole && IsAddRow(Index)) {
    const QString Text = Value.toString();
    if (!Text.isEmpty() && _Confirm()) _RunWindowCommand(_ACTION_WINDOW_ADD, Text);
    // False even after a successful add: the add row itself holds no data, and the new expression
    // arrives through the command as a row of its own.
    return false;
  }
  if (Role == Qt::EditRole && Index.isValid() && Index.column() == DSSCOL_EXPRESSION) {
    const QString Old = data(Index, Qt::DisplayRole).toString();
    const QString Text = Value.toString();
    if (Text != Old && _Confirm()) {
      // A changed text is a removal followed by an addition. As AddExpression appends, the edited
      // expression moves to the end of the list.
      _RunWindowCommand(_ACTION_WINDOW_REMOVE, Old);
      _RunWindowCommand(_ACTION_WINDOW_ADD, Text);
    }
  }
  return CTableModel::setData(Index, Value, Role);
}

void CDataSamplingSetupModel::Clear() {
  BeginResetModel();
  Expressions.clear();
  Colors.clear();
  DSAMPLE_Clear();
  EndResetModel();
  // The base's clear makes its own reset, which may not nest inside this one.
  CTableModel::Clear();
}

void CDataSamplingSetupModel::AddExpression(const QString& Text) {
  QString Message;
  // A refused text leaves the list as it was. AddExpressions in the window compares the list's
  // size before and after to learn how many were taken.
  if (!CheckExpression(Text, Message)) {
    LOG_Warning(Message);
    return;
  }
  Expressions.append(CExpression(Text));
}

void CDataSamplingSetupModel::RemoveExpression(I32 Row) {
  BeginResetModel();
  if (Row >= 0 && Row < Expressions.size()) {
    Expressions.removeAt(Row);
    // The colour list may be shorter than the expression list. Removing the same row keeps later
    // colours with their expressions: without row 0, the colour of row 1 becomes that of row 0.
    if (Row < Colors.size()) Colors.removeAt(Row);
  }
  EndResetModel();
  RebuildRanges();
}

I32 CDataSamplingSetupModel::FindExpression(const QString& Text) const {
  for (qsizetype i = 0; i < Expressions.size(); i++) {
    // An exact, case-sensitive comparison of the texts; -1 when no row matches.
    if (Expressions[i].GetText() == Text) return (I32)i;
  }
  return -1;
}

CExpression& CDataSamplingSetupModel::GetExpression(I32 Row) {
  static CExpression s_Empty;
  if (Row < 0 || Row >= Expressions.size()) {
    // Emptied on each such call, so that changes a caller made to the fallback do not show up in
    // the next one.
    s_Empty = CExpression();
    return s_Empty;
  }
  return Expressions[Row];
}

CSymbol CDataSamplingSetupModel::GetSymbol(I32 Row) const {
  if (Row < 0 || Row >= Expressions.size()) return CSymbol();
  return Expressions[Row].GetResult();
}

I32 CDataSamplingSetupModel::GetDisplayFormat(I32 Row) const {
  if (Row < 0 || Row >= Expressions.size()) return 0;
  // The format is kept for column 0 and applies to the whole row.
  return CTableModel::data(index(Row, 0), ROLE_DISPLAY_FORMAT).toInt();
}

QString CDataSamplingSetupModel::FormatValue(I32 Row, double Value, bool Grouping,
                                             bool Average) const {
  if (Row < 0 || Row >= Expressions.size()) return QString();
  const I32 Format = GetDisplayFormat(Row);
  const CSymbol Sym = GetSymbol(Row);
  I32 BaseType = (I32)Sym.Type.BaseType;
  U32 Size = (U32)Sym.ByteSize;
  // An average of 1 and 2 is 1.5; handled as a 4-byte float it keeps the fraction that an integer
  // type has no room for. A double keeps its own type and size.
  if (Average && Format == 10 && BaseType != CORE_BT_DOUBLE) {
    BaseType = CORE_BT_FLOAT;
    Size = 4;
  }
  return CExpression::FormatValue(Value, BaseType, Size, Sym.Type.IsSigned != 0, Sym.FileClass,
                                  Format, Grouping);
}

bool CDataSamplingSetupModel::CheckExpression(const QString& Text, QString& Message) {
  return DSAMPLE_CheckExpression(Text, &Message);
}

void CDataSamplingSetupModel::RebuildRanges() {
  DSAMPLE_RebuildRanges();
}

I64 CDataSamplingSetupModel::GetSampleTime(U64 Index) {
  return DSAMPLE_GetSampleTime(Index);
}

U64 CDataSamplingSetupModel::GetSampleIndex(U64 Time) {
  return DSAMPLE_GetSampleIndex(Time);
}

namespace {

// This and the next function just change signedness to fit the signatures of the graph's source
// table.
U64 _PaneSampleTime(U64 Index) {
  return (U64)DSAMPLE_GetSampleTime(Index);
}

I64 _PaneSampleIndex(U64 Time) {
  return (I64)DSAMPLE_GetSampleIndex(Time);
}

I32 _PaneDisplayFormat(I32 Graph) {
  const CDataSamplingSetupModel* p = CDataSamplingSetupModel::GetInstance();
  return p ? p->GetDisplayFormat(Graph) : 0;
}

// Filled by position, so the order must follow the members of GRAPH_SOURCE. The table is constant
// and needs no model instance; without one the display format is 0.
const GRAPH_SOURCE _DataPaneSource = {DSAMPLE_GetCount, DSAMPLE_GetCapacity, _PaneSampleTime,
                                      DSAMPLE_GetValue, _PaneSampleIndex,    _PaneDisplayFormat};

} // namespace

const GRAPH_SOURCE* CDataSamplingSetupModel::GetGraphSource() {
  return &_DataPaneSource;
}

void CDataSamplingSetupModel::SetUniformSampleSpacing(bool On) {
  // The flag is held by the engine; the model keeps no copy.
  DSAMPLE_SetUniformSpacing(On);
}

bool CDataSamplingSetupModel::GetUniformSampleSpacing() const {
  return DSAMPLE_GetUniformSpacing();
}
