// The call stack window's data model and item delegate.
#include "gui/windows/callstack/CCallStackDataModel.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPixmap>
#include <QPainter>

#include "core/coreif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/icons.h"

namespace {

// One column: its header text and its column flags (header role 63).
struct COLUMN_ROW {
  const char* sHeader; // header text
  int Flags;           // COLUMN_FLAGS
};
// clang-format off
const COLUMN_ROW _aColumns[] = {
  {"Function",       COL_TEXT},
  {"Stack Frame",    COL_TEXT | COL_VALUE},
  {"Source",         COL_TEXT},
  {"PC",             COL_NUMERIC | COL_HEX},
  {"Return Address", COL_TEXT | COL_VALUE},
  {"Stack Used",     COL_NUMERIC | COL_DEC},
};
// clang-format on
static_assert(sizeof(_aColumns) / sizeof(_aColumns[0]) == CCallStackDataModel::NUM_COLUMNS,
              "one row per column");

// The row icons, in CCallStackDataModel::ICON order.
const char* const _apIconFiles[] = {
    "arrow-pc.png",                // the selected frame, frame 0
    "arrow-pc-yellow.png",         // the selected frame, a caller
    "breakpoint-arrow-green.png",  // the same with a breakpoint in the frame's function
    "breakpoint-arrow-yellow.png", // a caller with one
    "breakpoint-small.png",        // loaded, not shown here
};
static_assert(sizeof(_apIconFiles) / sizeof(_apIconFiles[0]) == CCallStackDataModel::NUM_ICONS,
              "one file per icon");

const int _REASON_TEXT_INDENT = 4; // pixels from the viewport's left edge to the reason text

// Digits of the widest of the numbers a column right-aligns to: 1 to 4.
int _FieldWidth(U32 Widest) {
  return Widest < 10 ? 1 : Widest < 100 ? 2 : Widest < 1000 ? 3 : 4;
}

// A code or stack address: display form grouped without prefix, export form with "0x".
QString _Hex(U64 Value, bool Display) {
  return StrConv::HexToStr(Value, Core::Info.CodeAddrSize * 2, !Display, Display, false);
}

// The stop's view, which owns the frames.
CViewData* _View() {
  return CViewData::GetInstance();
}

// The displayed stack's frame at the row, without asking the registers again.
const CCallFrame& _Frame(int Row) {
  return _View()->GetUnwoundFrame(Row);
}

} // namespace

CCallStackDataModel::CCallStackDataModel(QAbstractItemView* pView) : CTableModel(pView) {
  setObjectName(QStringLiteral("CallStackDataModel"));
  LoadIcons();
}

void CCallStackDataModel::LoadIcons() {
  for (int i = 0; i < NUM_ICONS; ++i)
    Icons[i] = GetPixmap(QString::fromLatin1(_apIconFiles[i]));
}

QModelIndex CCallStackDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid() || !hasIndex(Row, Column, Parent)) return QModelIndex();
  return createIndex(Row, Column, (quintptr)Row);
}

int CCallStackDataModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid() || LastFrameCount <= 0) return 0;
  return LastFrameCount + 1;
}

int CCallStackDataModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : NUM_COLUMNS;
}

QVariant CCallStackDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Section >= 0 && Section < NUM_COLUMNS) {
    if (Role == Qt::DisplayRole) return QString::fromLatin1(_aColumns[Section].sHeader);
    if (Role == ROLE_COLUMN_FLAGS) return _aColumns[Section].Flags;
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

QString CCallStackDataModel::_FunctionText(int Row, const CCallFrame& f) const {
  const QString Name = f.GetFuncName();
  if (f.UnwoundByPlugin == 1) return Name;
  const QString Params = ParamTexts.value(Row);
  if (Params == QLatin1String("?")) return Name + QStringLiteral("()");
  if (!Params.isEmpty()) return Name + QStringLiteral(" (") + Params + QLatin1Char(')');
  return Name;
}

QString CCallStackDataModel::_StackFrameText(const CCallFrame& f) const {
  if (f.StatusSP != 0) return QStringLiteral("N/A");
  const int Width = _FieldWidth(_View()->GetMaxFrameSize());
  return QStringLiteral("%1").arg(f.FrameSize, Width) + QStringLiteral(" @ ") + _Hex(f.SP, true);
}

QString CCallStackDataModel::GetCellText(int Row, int Column, bool Display) const {
  if (IsStopReasonRow(Row)) return Column == 0 ? _View()->GetStopReasonText() : QString();
  const CCallFrame& f = _Frame(Row);
  switch (Column) {
  case COLUMN_FUNCTION:
    return _FunctionText(Row, f);
  case COLUMN_STACK_FRAME:
    if (f.StatusSP != 0) return QStringLiteral("N/A");
    return Display ? _StackFrameText(f)
                   : QString::number(f.FrameSize) + QStringLiteral(" @ ") + _Hex(f.SP, false);
  case COLUMN_SOURCE:
    return f.GetSrcFileText();
  case COLUMN_PC:
    return f.StatusPC != 0 ? QStringLiteral("N/A") : _Hex(f.PC, Display);
  case COLUMN_RETURN_ADDR:
    return f.GetRetAddrText(Display);
  case COLUMN_STACK_USED: {
    const U32 Used = _View()->GetStackUsed(Row);
    if (!Display) return QString::number(Used);
    return QStringLiteral("%1").arg(Used, _FieldWidth(_View()->GetStackUsed(0)));
  }
  default:
    return QString();
  }
}

// The breakpoint icon of the frame's function; for the selected frame an arrow, with a
// breakpoint the breakpoint arrow.
QVariant CCallStackDataModel::_Decoration(int Row) const {
  const QVariant BP = CViewData::GetBPIcon(_Frame(Row).GetFuncAddr(), true);
  if (Row != CViewData::GetInstance()->GetSelectedFrameIndex()) return BP;
  if (BP.isValid()) return Icons[Row == 0 ? ICON_BP_ARROW_TOP : ICON_BP_ARROW_CALLER];
  return Icons[Row == 0 ? ICON_ARROW_TOP : ICON_ARROW_CALLER];
}

QVariant CCallStackDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return QVariant();
  const int Row = Index.row(), Column = Index.column();
  const bool Frame = !IsStopReasonRow(Row);
  switch (Role) {
  case Qt::DisplayRole:
    return GetCellText(Row, Column, true);
  case ROLE_EXPORT_TEXT:
    return GetCellText(Row, Column, false);
  case Qt::DecorationRole:
    return Frame && Column == COLUMN_FUNCTION ? _Decoration(Row) : QVariant();
  case Qt::BackgroundRole:
    return GetBackgroundData(Index);
  case Qt::SizeHintRole:
    return QVariant(); // a short table: columns fit their texts

  case ROLE_SORT_GROUP:
    return Frame;
  case ROLE_TOOL_TIP_TITLE:
    return 0;
  case ROLE_RAW_VALUE: {
    if (!Frame) return QVariant();
    const CCallFrame& f = _Frame(Row);
    if (Column == COLUMN_PC) return (qulonglong)f.PC;
    if (Column == COLUMN_RETURN_ADDR) return (qulonglong)f.ReturnAddr;
    if (Column == COLUMN_STACK_USED) return (uint)_View()->GetStackUsed(Row);
    return QVariant();
  }
  case ROLE_SUM_VALUE:
    if (!Frame || Column != COLUMN_STACK_USED) return QVariant();
    return (uint)_View()->GetStackUsed(Row);
  default:
    return CTableModel::data(Index, Role);
  }
}

void CCallStackDataModel::Clear() {
  BeginResetModel();
  ParamTexts.clear();
  LastTopFunc = 0;
  LastFrameCount = 0;
  LastTaskId = 0;
  _ShownTexts.clear();
  _ShownIcons.clear();
  EndResetModel();
}

// The parameters of each frame's function, as the three preferences ask: "int n=5", "?" when
// they cannot be found, "void" for a function declared without any.
QString CCallStackDataModel::ParamText(const QList<CSymbol>& Params, int Count) {
  if (Count < 0) return QStringLiteral("?");
  if (Count == 0) return QStringLiteral("void");
  const bool Names = SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_NAMES) != 0;
  const bool Values = SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_VALUES) != 0;
  const bool Types = SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_TYPES) != 0;
  QString Text;
  for (const CSymbol& Sym : Params) {
    if (!Text.isEmpty()) Text += QStringLiteral(", ");
    const int Start = (int)Text.size();
    if (Types) Text += Sym.GetTypeName();
    if (Names) {
      if ((int)Text.size() > Start) Text += QLatin1Char(' ');
      Text += Sym.GetName();
    }
    if (Values) {
      if ((int)Text.size() > Start) Text += Names ? QLatin1Char('=') : QLatin1Char(' ');
      Text += Sym.GetValueText(0, true, true, false, false);
    }
  }
  return Text;
}

void CCallStackDataModel::UpdateParamTexts(bool TopOnly) {
  _BuildParamTexts(TopOnly);
  NotifyChangedCells();
}

void CCallStackDataModel::_BuildParamTexts(bool TopOnly) {
  if (!TopOnly) ParamTexts.clear();
  if (SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_NAMES) == 0 &&
      SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_VALUES) == 0 &&
      SYSVAR_GetInt(PREF_CALLSTACK_SHOW_PARAM_TYPES) == 0) {
    return;
  }
  const I32 n = _View()->GetNumFrames();
  for (I32 i = 0; i < n; ++i) {
    QList<CSymbol> Params;
    const int Count = _View()->ReadFrameParams(i, Params);
    const QString Text = ParamText(Params, Count);
    if (TopOnly) {
      if (ParamTexts.isEmpty())
        ParamTexts.append(Text);
      else
        ParamTexts[0] = Text;
      break;
    }
    ParamTexts.append(Text);
  }
}

namespace {

// What tells one icon from another: the cache key of its pixmap or icon; 0 for none.
qint64 _IconKey(const QVariant& Icon) {
  if (Icon.metaType().id() == QMetaType::QPixmap) return Icon.value<QPixmap>().cacheKey();
  if (Icon.metaType().id() == QMetaType::QIcon) return Icon.value<QIcon>().cacheKey();
  return Icon.isValid() ? -1 : 0;
}

} // namespace

void CCallStackDataModel::_ShownCells(QStringList& Texts, QList<qint64>& IconKeys) const {
  const int Rows = rowCount();
  Texts.clear();
  IconKeys.clear();
  Texts.reserve(Rows * NUM_COLUMNS);
  IconKeys.reserve(Rows);
  for (int Row = 0; Row < Rows; Row++) {
    for (int Column = 0; Column < NUM_COLUMNS; Column++)
      Texts.append(GetCellText(Row, Column, true));
    IconKeys.append(IsStopReasonRow(Row) ? 0 : _IconKey(_Decoration(Row)));
  }
}

void CCallStackDataModel::NotifyChangedCells() {
  QStringList Texts;
  QList<qint64> IconKeys;
  _ShownCells(Texts, IconKeys);
  const bool Comparable = Texts.size() == _ShownTexts.size();
  const int Rows = IconKeys.size();
  for (int Row = 0; Row < Rows && Comparable; Row++) {
    int First = -1, Last = -1;
    for (int Column = 0; Column < NUM_COLUMNS; Column++) {
      const int i = Row * NUM_COLUMNS + Column;
      const bool Icon = Column == COLUMN_FUNCTION && IconKeys[Row] != _ShownIcons[Row];
      if (!Icon && Texts[i] == _ShownTexts[i]) continue;
      if (First < 0) First = Column;
      Last = Column;
    }
    // The model holds no notice batches: the range goes out as it is.
    if (First >= 0) emit dataChanged(index(Row, First), index(Row, Last));
  }
  // A table of another shape is new to the views already (a reset).
  _ShownTexts.swap(Texts);
  _ShownIcons.swap(IconKeys);
}

bool CCallStackDataModel::UpdateFromStack() {
  CViewData* pView = _View();
  const I32 n = pView->GetNumFrames();
  const ELF_SYM_HANDLE Top = n > 0 ? pView->GetUnwoundFrame(0).hFunc : 0;
  const I32 Task = pView->GetSelectedTask();
  bool Changed = true;
  if (n == LastFrameCount) {
    Changed = Top != LastTopFunc || Task != LastTaskId;
    UpdateParamTexts(!Changed);
  } else {
    BeginResetModel();
    LastFrameCount = n; // the new row count holds from here on
    _BuildParamTexts(false);
    EndResetModel();
    NotifyChangedCells(); // records the cells the reset shows
  }
  LastFrameCount = n;
  LastTopFunc = Top;
  LastTaskId = Task;
  return Changed;
}

//
// The item delegate
//

CCallStackItemDelegate::CCallStackItemDelegate(QAbstractItemView* pView)
    : CItemDelegate(pView), _pView(pView) {}

void CCallStackItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
  if (Index.data(ROLE_SORT_GROUP).toBool()) {
    CItemDelegate::paint(pPainter, Option, Index);
    return;
  }
  if (Index.column() != 0) return; // the line spans the row from the first cell
  QStyleOptionViewItem o = setOptions(Index, Option);
  o.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  const int Width = _pView != nullptr ? _pView->viewport()->width() : Option.rect.width();
  const QRect Rect(_REASON_TEXT_INDENT, Option.rect.top(), Width, Option.rect.height());
  QItemDelegate::drawDisplay(pPainter, o, Rect, Index.data(Qt::DisplayRole).toString());
}

QSize CCallStackItemDelegate::sizeHint(const QStyleOptionViewItem& Option,
                                       const QModelIndex& Index) const {
  const QSize Size = CItemDelegate::sizeHint(Option, Index);
  return Index.data(ROLE_SORT_GROUP).toBool() ? Size : QSize(0, Size.height());
}
