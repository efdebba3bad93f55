// The sort and filter proxy of the model-view windows.
#include "gui/framework/CSortFilter.h"

#include <QAbstractItemView>
#include <QTimer>
#include <QTreeView>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/colors.h"
#include "elf/dwarf/dwarf_codes.h"
#include "values/CSymbol.h"

namespace {

const int _INVALIDATE_DELAY_MS = 500; // filter runs this long after the last change
const int _MAX_DEPTH = 100;           // tree levels the filter visits
const double _FLOAT_STEP = 1.0 / (1 << 23);
const double _TIE_EPSILON = (double)1e-15f; // 1.0000000036274937e-15
const I64 _I64_MIN = std::numeric_limits<I64>::min();
const I64 _I64_MAX = std::numeric_limits<I64>::max();

// Range operators in the order they are tried; each searched from the start of the text.
enum RANGE_OP { OP_SPAN, OP_LE, OP_GE, OP_GT, OP_LT, OP_EQ };
const char* const _apRangeOp[] = {"-", "<=", ">=", ">", "<"};
static_assert(sizeof(_apRangeOp) / sizeof(_apRangeOp[0]) == OP_EQ, "one text per operator");

RANGE_OP _FindRangeOp(const QString& Text, int* pPos) {
  for (int Op = OP_SPAN; Op < OP_EQ; ++Op) {
    *pPos = (int)Text.indexOf(QLatin1String(_apRangeOp[Op]));
    if (*pPos >= 0) return (RANGE_OP)Op;
  }
  *pPos = -1;
  return OP_EQ;
}

// Parses a bound; false when the text is no number of the column's kind.
bool _ParseBound(const QString& Text, bool Float, int Base, double* pValue, I64* pInt) {
  bool Ok = false;
  if (Float) {
    *pValue = StrConv::StrToDouble(Text.trimmed(), StrConv::UNIT_TABLE_METRIC, &Ok);
  } else {
    *pInt = StrConv::StrToInt(Text.trimmed(), Base, &Ok);
    *pValue = (double)*pInt;
  }
  return Ok;
}

// One step inwards from an exclusive bound. Beyond the 64-bit limits lies no integer: the
// bound moves past every value a cell can have, so the range is empty instead of overflowing.
double _StepUp(bool Float, double Value, I64 Int) {
  if (Float) return Value + _FLOAT_STEP;
  return Int == _I64_MAX ? std::nextafter((double)_I64_MAX, DBL_MAX) : (double)(Int + 1);
}
double _StepDown(bool Float, double Value, I64 Int) {
  if (Float) return Value - _FLOAT_STEP;
  return Int == _I64_MIN ? std::nextafter((double)_I64_MIN, -DBL_MAX) : (double)(Int - 1);
}

bool _ParseRange(COLUMN_FILTER& f, bool Float) {
  const double Lowest = Float ? -DBL_MAX : (double)_I64_MIN;
  const double Highest = Float ? DBL_MAX : (double)_I64_MAX;
  int Pos;
  RANGE_OP Op = _FindRangeOp(f.Text, &Pos);
  int OpLen = Op == OP_EQ ? 0 : (int)strlen(_apRangeOp[Op]);
  QString ValueText = f.Text.mid(Pos < 0 ? 0 : Pos + OpLen);
  double v = 0;
  I64 i = 0;
  if (!_ParseBound(ValueText, Float, f.NumberBase, &v, &i)) return false;
  switch (Op) {
  case OP_SPAN: {
    double a = 0;
    I64 ai = 0;
    if (!_ParseBound(f.Text.left(Pos), Float, f.NumberBase, &a, &ai)) return false;
    f.Min = a, f.Max = v;
    break;
  }
  case OP_GE:
    f.Min = v, f.Max = Highest;
    break;
  case OP_GT:
    f.Min = _StepUp(Float, v, i), f.Max = Highest;
    break;
  case OP_LT:
    f.Min = Lowest, f.Max = _StepDown(Float, v, i);
    break;
  case OP_LE:
    f.Min = Lowest, f.Max = v;
    break;
  case OP_EQ:
    f.Min = f.Max = v;
    break;
  }
  return true;
}

} // namespace

COLUMN_FILTER SORTFILTER_ParseFilter(const QString& Text, int ColumnFlags, int NumberBase) {
  COLUMN_FILTER f{1, 0, NumberBase, ColumnFlags, 0, 0, Text};
  if ((ColumnFlags & COL_TEXT) || !(ColumnFlags & COL_NUMERIC)) return f;
  f.IsRange = _ParseRange(f, (ColumnFlags & COL_FLOAT) != 0) ? 1 : 0;
  if (!f.IsRange) f.Min = f.Max = 0;
  return f;
}

CSortFilter::CSortFilter(QAbstractItemView* pView, CTableModel* pDataModel)
    : QSortFilterProxyModel(pView), _pInvalidateTimer(new QTimer(this)), _pView(pView),
      _pDataModel(pDataModel) {
  _pInvalidateTimer->setSingleShot(true);
  connect(_pInvalidateTimer, &QTimer::timeout, this, &CSortFilter::InvalidateFilter);
}

int CSortFilter::_ColumnFlags(int Column) const {
  return _pDataModel ? _pDataModel->headerData(Column, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt()
                     : COL_TEXT;
}

int CSortFilter::_NumberBase(int Column) const {
  return _pDataModel ? _pDataModel->headerData(Column, Qt::Horizontal, ROLE_DISPLAY_FORMAT).toInt()
                     : 0;
}

// ---- filters ----

void CSortFilter::SetColumnFilter(int Column, const QString& Text) {
  QString Filter = Text.isEmpty() ? QString("*") : Text;
  if (GetColumnFilterText(Column) == Filter) return;
  if (Filter == "*")
    ColumnFilters.remove(Column);
  else
    ColumnFilters[Column] =
        SORTFILTER_ParseFilter(Filter, _ColumnFlags(Column), _NumberBase(Column));
  _pInvalidateTimer->start(_INVALIDATE_DELAY_MS);
}

bool CSortFilter::IsInvalidatePending() const {
  return _pInvalidateTimer->isActive();
}

QString CSortFilter::GetColumnFilterText(int Column) const {
  auto It = ColumnFilters.constFind(Column);
  return It == ColumnFilters.constEnd() || It->Text.isEmpty() ? QString("*") : It->Text;
}

bool CSortFilter::GetColumnFilterRange(int Column, double& Min, double& Max) const {
  auto It = ColumnFilters.constFind(Column);
  if (It == ColumnFilters.constEnd() || !It->Active || !It->IsRange) return false;
  Min = It->Min;
  Max = It->Max;
  return true;
}

COLUMN_FILTER CSortFilter::GetColumnFilter(int Column) const {
  auto It = ColumnFilters.constFind(Column);
  if (It != ColumnFilters.constEnd()) return *It;
  int Flags = _ColumnFlags(Column);
  return COLUMN_FILTER{0, (Flags & COL_NUMERIC) ? 1 : 0, _NumberBase(Column), Flags, 0, 0, "*"};
}

bool CSortFilter::_TextTest(const QModelIndex& Cell, const PASS_COLUMN& Test) {
  const QString& x = Test.Needle;
  const QString Text = Cell.data(Qt::DisplayRole).toString();
  int Start = -1;
  if (Test.StarStart && !Test.StarEnd) {
    if (Text.endsWith(x, Qt::CaseInsensitive)) Start = (int)(Text.size() - x.size());
  } else if (Test.StarEnd && !Test.StarStart) {
    if (Text.startsWith(x, Qt::CaseInsensitive)) Start = 0;
  } else {
    Start = (int)Text.indexOf(x, 0, Qt::CaseInsensitive);
  }
  if (Start < 0) return false;
  if (_pPassDelegate)
    _pPassDelegate->AddHighlight(Cell, TEXT_SPAN{Start, (I32)x.size(), _PassColor});
  return true;
}

bool CSortFilter::_IntTest(const QModelIndex& Cell, const COLUMN_FILTER& Filter, int Base) const {
  QVariant Raw = Cell.data(ROLE_RAW_VALUE);
  I64 Value;
  if (Raw.isValid()) {
    Value = Raw.toLongLong();
  } else {
    bool Ok = false;
    Value = StrConv::StrToInt(Cell.data(Qt::DisplayRole).toString(), Base, &Ok);
    if (!Ok) return false;
  }
  return Filter.IsRange && Filter.Min <= (double)Value && (double)Value <= Filter.Max;
}

bool CSortFilter::_FloatTest(const QModelIndex& Cell, const COLUMN_FILTER& Filter) const {
  QVariant Raw = Cell.data(ROLE_RAW_VALUE);
  double Value;
  if (Raw.isValid()) {
    Value = Raw.toDouble();
  } else {
    bool Ok = false;
    Value = StrConv::StrToDouble(Cell.data(Qt::DisplayRole).toString(), StrConv::UNIT_TABLE_METRIC,
                                 &Ok);
    if (!Ok) return false;
  }
  return Filter.IsRange && Filter.Min <= Value && Value <= Filter.Max;
}

// Reads what a pass needs once: the tested columns with their flags and pattern parts, the
// delegate and the highlight colour. Columns without a test ("*", or neither text nor numeric)
// are left out.
void CSortFilter::_BuildPass() {
  _Pass.clear();
  for (auto It = ColumnFilters.constBegin(); It != ColumnFilters.constEnd(); ++It) {
    const int Column = It.key();
    const QString Text = GetColumnFilterText(Column);
    if (Text.isEmpty() || Text == QLatin1String("*")) continue;
    const int Flags = _ColumnFlags(Column);
    PASS_COLUMN c{Column,    TEST_TEXT,  10, false, false, (Flags & COL_NUMERIC) != 0,
                  QString(), &It.value()};
    if (Flags & COL_TEXT) {
      c.StarStart = Text.startsWith('*');
      c.StarEnd = Text.size() > 1 && Text.endsWith('*');
      c.Needle = Text.mid(c.StarStart ? 1 : 0, Text.size() - c.StarStart - c.StarEnd);
    } else if (!(Flags & COL_NUMERIC)) {
      continue;
    } else if (Flags & COL_FLOAT) {
      c.Kind = TEST_FLOAT;
    } else {
      c.Kind = TEST_INT;
      c.Base = (Flags & COL_HEX) ? 16 : 10;
    }
    _Pass.push_back(c);
  }
  _pPassDelegate = _pView ? qobject_cast<CItemDelegate*>(_pView->itemDelegate()) : nullptr;
  _PassColor = GetAppColor(COLOR_MATCH_HIGHLIGHT).rgb();
}

bool CSortFilter::IsRowMatched(const QModelIndex& SourceIndex, bool* pNumericMiss) {
  if (!_InPass) _BuildPass(); // outside a pass: the filters as they are now
  return _MatchRow(SourceIndex, pNumericMiss);
}

// Every filtered column is tested, without stopping early, so that every match is highlighted.
bool CSortFilter::_MatchRow(const QModelIndex& SourceIndex, bool* pNumericMiss) {
  *pNumericMiss = false;
  if (SourceIndex.data(ROLE_ENTRY_ROW).toBool()) return true;
  bool Matched = true;
  // The parent once per row, and only when another column is tested: a tree model may find
  // it slowly.
  const QAbstractItemModel* pModel = SourceIndex.model();
  bool NeedParent = false;
  for (const PASS_COLUMN& c : _Pass)
    NeedParent = NeedParent || c.Column != SourceIndex.column();
  const QModelIndex Parent = NeedParent ? SourceIndex.parent() : QModelIndex();
  for (const PASS_COLUMN& c : _Pass) {
    const QModelIndex Cell = c.Column == SourceIndex.column()
                                 ? SourceIndex
                                 : pModel->index(SourceIndex.row(), c.Column, Parent);
    bool Ok;
    if (c.Kind == TEST_TEXT)
      Ok = _TextTest(Cell, c);
    else if (c.Kind == TEST_FLOAT)
      Ok = _FloatTest(Cell, *c.pFilter);
    else
      Ok = _IntTest(Cell, *c.pFilter, c.Base);
    if (Ok) continue;
    Matched = false;
    if (c.Numeric) *pNumericMiss = true;
  }
  return Matched;
}

// The item id (role 38) straight from the table model that computes it, else through data().
U32 CSortFilter::_ItemId(const QModelIndex& SourceIndex) const {
  if (_pDataModel != nullptr && SourceIndex.model() == _pDataModel)
    return _pDataModel->GetItemId(SourceIndex);
  return SourceIndex.data(ROLE_ITEM_ID).toUInt();
}

// Every ancestor of an accepted row is accepted too. In a pass their ids are at hand, the
// nearest last, and an ancestor accepted already had all of its own ancestors accepted with
// it; outside a pass the rows are found by walking up (which a tree model may do slowly).
void CSortFilter::_AcceptAncestors(const QModelIndex& SourceIndex) {
  if (_InPass) {
    for (auto It = _PassAncestors.rbegin(); It != _PassAncestors.rend(); ++It) {
      U8& Verdict = ItemVerdicts[*It];
      if (Verdict == 1) return;
      Verdict = 1;
    }
    return;
  }
  for (QModelIndex Up = SourceIndex.parent(); Up.isValid(); Up = Up.parent())
    ItemVerdicts[_ItemId(Up.sibling(Up.row(), SourceIndex.column()))] = 1;
}

void CSortFilter::EvaluateFilter(const QModelIndex& SourceIndex, int Depth) {
  if (Depth > _MAX_DEPTH || !SourceIndex.isValid()) return;
  const U32 Id = _ItemId(SourceIndex);
  bool NumericMiss;
  if (IsRowMatched(SourceIndex, &NumericMiss)) {
    ItemVerdicts[Id] = 1;
    _AcceptAncestors(SourceIndex);
    return;
  }
  ItemVerdicts[Id] = 2;
  if (NumericMiss) return;
  const QAbstractItemModel* pModel = SourceIndex.model();
  int Mode = SourceIndex.data(ROLE_CHILD_FILTER_MODE).toInt();
  int Rows = Mode == 0 ? 0 : pModel->rowCount(SourceIndex);
  if (Mode == 2) Rows = qMin(Rows, 1);
  if (Rows == 0) return;
  if (_InPass) _PassAncestors.push_back(Id);
  for (int Row = 0; Row < Rows; ++Row)
    EvaluateFilter(pModel->index(Row, SourceIndex.column(), SourceIndex), Depth + 1);
  if (_InPass) _PassAncestors.pop_back();
}

void CSortFilter::InvalidateFilter() {
  if (auto* pDelegate = _pView ? qobject_cast<CItemDelegate*>(_pView->itemDelegate()) : nullptr)
    pDelegate->ClearHighlights();
  const qsizetype Items = ItemVerdicts.size(); // the tree is about as large as last time
  ItemVerdicts.clear();
  ItemVerdicts.reserve(Items);
  if (QAbstractItemModel* pSource = sourceModel()) {
    _BuildPass();
    _PassAncestors.clear();
    _InPass = true;
    for (int Row = 0; Row < pSource->rowCount(); ++Row)
      EvaluateFilter(pSource->index(Row, 0), 0);
    _InPass = false;
  }
  invalidateFilter();
  sort(sortColumn(), sortOrder());
}

bool CSortFilter::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  if (ColumnFilters.isEmpty()) return true;
  QModelIndex Source = sourceModel()->index(SourceRow, 0, SourceParent);
  return ItemVerdicts.value(_ItemId(Source), 0) != 2;
}

// Painting a row's background first lets the data model update a stale visible item.
QVariant CSortFilter::data(const QModelIndex& Index, int Role) const {
  if (Index.isValid() && Role == Qt::BackgroundRole && _pDataModel) {
    QModelIndex Source = mapToSource(Index);
    if (_pDataModel->IsItemVisible(Source)) _pDataModel->UpdateItem(Source);
  }
  return QSortFilterProxyModel::data(Index, Role);
}

// ---- sorting ----

bool CSortFilter::_TextLess(const QModelIndex& Left, const QModelIndex& Right) const {
  return QString::compare(Left.data(Qt::DisplayRole).toString(),
                          Right.data(Qt::DisplayRole).toString(), Qt::CaseInsensitive) < 0;
}

// The row whose group flag is set sorts first in both orders.
bool CSortFilter::_GroupFirst(bool LeftTrue, bool RightTrue) const {
  return sortOrder() == Qt::AscendingOrder ? LeftTrue && !RightTrue : RightTrue && !LeftTrue;
}

bool CSortFilter::_NumericLess(const QModelIndex& Left, const QModelIndex& Right,
                               bool TieBreak) const {
  const QVariant l = Left.data(ROLE_RAW_VALUE), r = Right.data(ROLE_RAW_VALUE);
  if (l.isValid() && r.isValid()) {
    if (l.typeId() == QMetaType::Double) {
      const double a = l.toDouble(), b = r.toDouble();
      if (std::fabs(a - b) >= _TIE_EPSILON) return a < b;
      const QVariant c = Left.data(ROLE_SORT_KEY2), d = Right.data(ROLE_SORT_KEY2);
      if (c.isValid() && d.isValid() && std::fabs(c.toDouble() - d.toDouble()) > _TIE_EPSILON)
        return c.toDouble() < d.toDouble();
    } else if (l.toLongLong() != r.toLongLong()) {
      return l.toLongLong() < r.toLongLong();
    }
    const QModelIndex L0 = Left.sibling(Left.row(), 0), R0 = Right.sibling(Right.row(), 0);
    if (TieBreak && Left.column() != 0) return _SymbolsLess(L0, R0);
    return _TextLess(L0, R0);
  }
  const QString a = Left.data(Qt::DisplayRole).toString(),
                b = Right.data(Qt::DisplayRole).toString();
  if (a.isEmpty() && b.isEmpty()) return false;
  bool OkA = false, OkB = false;
  I64 ia = StrConv::StrToInt(a, 0, &OkA), ib = StrConv::StrToInt(b, 0, &OkB);
  if (OkA && OkB) return ia < ib;
  double da = StrConv::StrToDouble(a, StrConv::UNIT_TABLE_METRIC, &OkA);
  double db = StrConv::StrToDouble(b, StrConv::UNIT_TABLE_METRIC, &OkB);
  if (OkA && OkB) return da < db;
  const QVariant ca = Left.data(Qt::CheckStateRole), cb = Right.data(Qt::CheckStateRole);
  ca.toInt(&OkA);
  cb.toInt(&OkB);
  if (OkA && OkB) return ca.toInt() < cb.toInt();
  return _TextLess(Left, Right);
}

// The symbol behind an item of a symbols model.
static const CSymbol* _SymbolOf(const QModelIndex& Index) {
  return static_cast<const CSymbol*>(Index.internalPointer());
}

// Members keep their declaration order, elements their index order, in both sort orders:
// a member of an array, or any member sorted by a column other than the name.
bool CSortFilter::_MemberOrder(const QModelIndex& Left, const QModelIndex& Right,
                               bool* pLess) const {
  const CSymbol* pLeft = _SymbolOf(Left);
  const CSymbol* pRight = _SymbolOf(Right);
  if (!pLeft || !pRight || (pLeft->GetFlags().toUInt() & SYM_FLAG_ROOT)) return false;
  const CSymbol* pParent = pLeft->GetParent();
  if (!pParent || (pParent->Kind != DW_TAG_array_type && sortColumn() == 0)) return false;
  *pLess = sortOrder() == Qt::AscendingOrder ? pLeft->Index < pRight->Index
                                             : pRight->Index < pLeft->Index;
  return true;
}

bool CSortFilter::_SymbolsLess(const QModelIndex& Left, const QModelIndex& Right) const {
  const bool lg = Left.data(ROLE_SORT_GROUP).toBool(), rg = Right.data(ROLE_SORT_GROUP).toBool();
  if (lg != rg) return _GroupFirst(lg, rg);
  if (!lg) return _TextLess(Left, Right);
  const int Flags = _ColumnFlags(Left.column());
  if (Flags & COL_TEXT) {
    bool Less;
    return _MemberOrder(Left, Right, &Less) ? Less : _TextLess(Left, Right);
  }
  if (Flags & COL_NUMERIC) return _NumericLess(Left, Right, true);
  return _TextLess(Left, Right);
}

int SORTFILTER_TextStartOrder(QStringView a, QStringView b) {
  const qsizetype n = qMin(a.size(), b.size());
  return a.left(n).compare(b.left(n), Qt::CaseInsensitive);
}

// Texts whose starts already differ within the shorter start are ordered by them: the whole
// texts differ first at the same place. Only a start that begins the other needs the texts.
bool CSortFilter::_TextStartLess(const QModelIndex& Left, const QModelIndex& Right) const {
  const QVariant l = Left.data(ROLE_TEXT_START), r = Right.data(ROLE_TEXT_START);
  if (l.isValid() && r.isValid()) {
    const int Order = SORTFILTER_TextStartOrder(l.toString(), r.toString());
    if (Order != 0) return Order < 0;
  }
  return _TextLess(Left, Right);
}

// Inlined instances listed under their function sort by start address in the name column.
bool CSortFilter::_FunctionsLess(const QModelIndex& Left, const QModelIndex& Right) const {
  const int Flags = _ColumnFlags(Left.column());
  if (Flags & COL_TEXT) {
    U64 l, r;
    if (_pDataModel && _pDataModel->GetInlinedStartAddr(Left, &l) &&
        _pDataModel->GetInlinedStartAddr(Right, &r))
      return l < r;
    return _TextStartLess(Left, Right);
  }
  return (Flags & COL_NUMERIC) ? _NumericLess(Left, Right, false) : _TextLess(Left, Right);
}

bool CSortFilter::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  auto* pTree = qobject_cast<QTreeView*>(_pView);
  if (!_pView) return QSortFilterProxyModel::lessThan(Left, Right);
  if (pTree && !pTree->isSortingEnabled()) return Left.row() < Right.row();
  const bool le = Left.data(ROLE_ENTRY_ROW).toBool(), re = Right.data(ROLE_ENTRY_ROW).toBool();
  if (le != re) return le ? sortOrder() == Qt::DescendingOrder : sortOrder() == Qt::AscendingOrder;
  const int Flags = _ColumnFlags(Left.column());
  const QString Kind = _pDataModel ? _pDataModel->objectName() : QString();
  if (Kind == "SymbolsDataModel") return _SymbolsLess(Left, Right);
  if (Kind == "FunctionsDataModel") return _FunctionsLess(Left, Right);
  if (Kind == "SrcFilesDataModel" && (Flags & COL_TEXT)) {
    const bool lg = Left.data(ROLE_SORT_GROUP).toBool(), rg = Right.data(ROLE_SORT_GROUP).toBool();
    return lg != rg ? _GroupFirst(lg, rg) : _TextLess(Left, Right);
  }
  if (Kind == "CodeProfileDataModel") {
    const bool lg = Left.data(ROLE_SORT_GROUP).toBool(), rg = Right.data(ROLE_SORT_GROUP).toBool();
    if (lg != rg) return _GroupFirst(lg, rg);
    if (!lg) return _TextLess(Left, Right);
    if (Left.data(ROLE_RAW_VALUE).isValid() && Right.data(ROLE_RAW_VALUE).isValid())
      return _NumericLess(Left, Right, false);
    if (Flags & COL_TEXT) return _TextLess(Left, Right);
    return (Flags & COL_NUMERIC) ? _NumericLess(Left, Right, false) : _TextLess(Left, Right);
  }
  if (Kind == "CallGraphDataModel") {
    return (Flags & COL_TEXT) || !(Flags & COL_NUMERIC) ? _TextLess(Left, Right)
                                                        : _NumericLess(Left, Right, false);
  }
  if (Kind == "CallStackDataModel") {
    return SYSVAR_GetInt(PREF_CALLSTACK_LAYOUT) != 0 ? Right.row() < Left.row()
                                                     : Left.row() < Right.row();
  }
  // Source files outside their name column and every other model.
  if (Flags & COL_TEXT) return _TextLess(Left, Right);
  return (Flags & COL_NUMERIC) ? _NumericLess(Left, Right, false) : _TextLess(Left, Right);
}
