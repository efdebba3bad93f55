// The table header and its layout line.
#include "gui/framework/CTableHeader.h"

#include <QTreeView>
#include <QRegularExpression>
#include <cstring>

#include "core/appsettings.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "gui/widgets/colors.h"

namespace {

// Item positions of a layout line; position 3 (the visible count) has no key and is skipped.
enum KEY_POS { KEY_TABLE, KEY_SORT_COL, KEY_SORT_ORDER, KEY_NUM_VISIBLE, KEY_VISIBLE, KEY_WIDTHS };
const char* const _apKeyName[] = {"TableHeader", "SortCol",     "SortOrder",
                                  nullptr,       "VisibleCols", "ColWidths"};
const int _NUM_KEYS = sizeof(_apKeyName) / sizeof(_apKeyName[0]);
static_assert(_NUM_KEYS == KEY_WIDTHS + 1, "one name per key position");

const int _HEIGHT_EXTRA = 7;        // header height above the font's line height
const int _DEFAULT_SECTION = 26;    // default section size
const int _MIN_RESTORED_WIDTH = 28; // saved widths below become _NARROW_WIDTH
const int _NARROW_WIDTH = 27;
const int _DEFAULT_WIDTH = 100; // width of a restored column without a saved one
const char* const _COL_NAMES = "ColNames";
const char* const _NO_SORT = "None";

QStringList _SettingsGroup(const QString& Key) {
  return {"AppData", Key};
}

I32 _HashKey(const QString& Text) {
  return (I32)Util::HashStr(StrConv::RemoveQuotes(Text));
}

// The key position a part starts with, -1 when none.
int _FindKey(const QString& Part) {
  for (int i = 0; i < _NUM_KEYS; ++i)
    if (_apKeyName[i] && Part.startsWith(QLatin1String(_apKeyName[i]))) return i;
  return -1;
}

// "[a;b;c]" to its parts, brackets removed, empty parts kept, at most the column limit.
QStringList _SplitList(const QString& Value) {
  QString Text = Value;
  Text.remove('[').remove(']');
  return Text.split(';').mid(0, TABLE_HEADER_MAX_COLUMNS);
}

} // namespace

CTableHeader::CTableHeader(QWidget* pParent) : QHeaderView(Qt::Horizontal, pParent) {
  setSectionsMovable(true);
  SetHeaderFont(this);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setDefaultSectionSize(_DEFAULT_SECTION);
  setSortIndicatorShown(true);
  setSortIndicator(0, Qt::AscendingOrder);
  setStretchLastSection(true);
  _ClearPending();
}

void CTableHeader::SetHeaderFont(QWidget* pHeader) {
  pHeader->setFont(GetAppFont(FONT_TABLE_HEADER));
  pHeader->setFixedHeight(GetAppFontLineHeight(FONT_TABLE_HEADER) + _HEIGHT_EXTRA);
}

void CTableHeader::SetColumnHidden(int Column, bool Hidden) {
  setSectionHidden(Column, Hidden);
  emit SectionVisibilityChanged(Column, !Hidden);
}

void CTableHeader::SetColumnAvailable(int Column, bool Available) {
  if (Available)
    _Withheld.remove(Column);
  else
    _Withheld[Column] = true;
}

QList<int> CTableHeader::_VisibleInOrder() const {
  QList<int> Visible;
  for (int Pos = 0; Pos < count(); ++Pos) {
    int Logical = logicalIndex(Pos);
    if (!isSectionHidden(Logical)) Visible << Logical;
  }
  return Visible;
}

int CTableHeader::GetLogicalIndexOfVisible(int N) const {
  QList<int> Visible = _VisibleInOrder();
  return N >= 0 && N < Visible.size() ? Visible[N] : -1;
}

int CTableHeader::GetVisiblePosition(int Logical) const {
  return (int)_VisibleInOrder().indexOf(Logical);
}

QString CTableHeader::GetColumnName(int Column) const {
  if (!model()) return QString();
  QString Name = model()->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
  if (Name == "Function" && GetTableKey() == "Code Profile") return "File / Function";
  return Name;
}

int CTableHeader::FindColumnByName(const QString& Name) const {
  for (int Column = 0; Column < count(); ++Column)
    if (GetColumnName(Column) == Name) return Column;
  return -1;
}

// The model-view window that names its tables does not exist yet: the key is the object name.
QString CTableHeader::GetTableKey() const {
  return objectName();
}

// ---- the layout line ----

QString CTableHeader::GetUserFileLine() const {
  QList<int> Visible;
  if (StoreVisibleColumns) {
    Visible = _VisibleInOrder();
  } else {
    for (int Column = 0; Column < count(); ++Column)
      Visible << Column;
  }
  Visible = Visible.mid(0, TABLE_HEADER_MAX_COLUMNS);
  QStringList Names, Widths;
  for (int Column : Visible) {
    Names << StrConv::AddQuotes(GetColumnName(Column));
    Widths << QString::number(sectionSize(Column));
  }
  int SortColumn = sortIndicatorSection();
  QString SortName = SortColumn < 0 ? QString() : GetColumnName(SortColumn);
  const QString aValue[_NUM_KEYS] = {
      StrConv::AddQuotes(GetTableKey()),
      SortName.isNull() ? QString(_NO_SORT) : StrConv::AddQuotes(SortName),
      StrConv::AddQuotes(sortIndicatorOrder() == Qt::AscendingOrder ? "ASCENDING" : "DESCENDING"),
      QString(),
      "[" + Names.join(';') + "]",
      "[" + Widths.join(';') + "]",
  };
  QString Line;
  for (int i = 0; i < _NUM_KEYS; ++i) {
    if (!_apKeyName[i]) continue;
    Line += QLatin1String(_apKeyName[i]) + "=" + aValue[i];
    if (i < _NUM_KEYS - 1) Line += ", ";
  }
  QStringList AllNames;
  for (int Column = 0; Column < count(); ++Column)
    AllNames << GetColumnName(Column);
  AppSettings::SetValue(_SettingsGroup(GetTableKey()), _COL_NAMES, AllNames);
  return Line;
}

void CTableHeader::_ClearPending() {
  memset(&_Pending, 0, sizeof(_Pending));
}

void CTableHeader::_ParseItem(const QString& Part) {
  int Key = _FindKey(Part);
  if (Key < 0) return;
  QString Value = Part.mid(Part.indexOf('=') + 1).trimmed();
  switch (Key) {
  case KEY_TABLE:
    _Pending.TableHash = _HashKey(Value);
    break;
  case KEY_SORT_COL: {
    if (Value == _NO_SORT) {
      _Pending.SortColumn = -1;
      break;
    }
    int Column = FindColumnByName(StrConv::RemoveQuotes(Value));
    if (Column >= 0) _Pending.SortColumn = Column;
    break;
  }
  case KEY_SORT_ORDER:
    _Pending.SortOrder = Value.contains("ASCENDING", Qt::CaseInsensitive) ? 0 : 1;
    break;
  case KEY_VISIBLE: {
    int n = 0;
    if (!StoreVisibleColumns) {
      for (int Column = 0; Column < count() && n < TABLE_HEADER_MAX_COLUMNS; ++Column)
        _Pending.aVisible[n++] = Column;
    } else {
      for (const QString& Name : _SplitList(Value)) {
        int Column = FindColumnByName(StrConv::RemoveQuotes(Name));
        if (Column >= 0 && IsColumnAvailable(Column)) _Pending.aVisible[n++] = Column;
      }
    }
    if (n > 0) _Pending.NumVisible = n;
    break;
  }
  case KEY_WIDTHS: {
    int n = 0;
    for (const QString& Text : _SplitList(Value)) {
      bool Ok = false;
      int Width = Text.trimmed().toInt(&Ok, 10);
      if (Ok) _Pending.aWidth[n++] = Width < _MIN_RESTORED_WIDTH ? _NARROW_WIDTH : Width;
    }
    break;
  }
  default:
    break;
  }
}

bool CTableHeader::ParseUserFileLine(const QString& Line) {
  QString Text = Line;
  int Comment = Text.indexOf("//");
  if (Comment < 0) Comment = Text.indexOf("$$");
  if (Comment >= 0) Text.truncate(Comment);
  QStringList Parts = Text.split(',');
  for (QString& Part : Parts)
    Part = Part.trimmed();
  if (_FindKey(Parts[0]) != KEY_TABLE ||
      _HashKey(Parts[0].mid(Parts[0].indexOf('=') + 1).trimmed()) != _HashKey(GetTableKey()))
    return false;
  _ClearPending();
  for (const QString& Part : Parts)
    _ParseItem(Part);
  if (IsLayoutValid()) return true;
  _ClearPending();
  return false;
}

bool CTableHeader::IsLayoutValid() const {
  if (_Pending.NumVisible <= 0) return false;
  for (int i = 0; i < _Pending.NumVisible; ++i)
    if (_Pending.aVisible[i] < 0 || _Pending.aVisible[i] >= count()) return false;
  return true;
}

// The tree view whose header this is, also when a filter header view holds the header.
QTreeView* CTableHeader::_FindView() const {
  for (QWidget* pWidget = parentWidget(); pWidget; pWidget = pWidget->parentWidget()) {
    auto* pTree = qobject_cast<QTreeView*>(pWidget);
    if (pTree && pTree->header() == this) return pTree;
    for (QTreeView* pChild : pWidget->findChildren<QTreeView*>())
      if (pChild->header() == this) return pChild;
  }
  return nullptr;
}

// Moves the wanted columns, in their order, to the front of the header.
void CTableHeader::_RestoreOrder(const QList<int>& Wanted) {
  for (int Pos = 0; Pos < Wanted.size(); ++Pos) {
    int From = visualIndex(Wanted[Pos]);
    if (From != Pos) moveSection(From, Pos);
  }
}

void CTableHeader::ApplyLayout() {
  if (!IsLayoutValid()) return;
  const QStringList Group = _SettingsGroup(GetTableKey());
  const bool HaveNames = AppSettings::Contains(Group, _COL_NAMES);
  const QStringList Known =
      HaveNames ? AppSettings::Value(Group, _COL_NAMES).toStringList() : QStringList{"Auto"};
  QList<int> Restored, Added;
  for (int i = 0; i < _Pending.NumVisible; ++i)
    Restored << _Pending.aVisible[i];
  for (int Column = 0; Column < count(); ++Column) {
    bool Listed = Known.contains(GetColumnName(Column));
    if (HaveNames != Listed && IsColumnAvailable(Column) && !Restored.contains(Column))
      Added << Column;
  }
  for (int Column = 0; Column < count(); ++Column)
    SetColumnHidden(Column, true);
  for (int Column : Restored + Added)
    SetColumnHidden(Column, false);
  setSectionsMovable(true);
  for (int i = 0; i < _Pending.NumVisible; ++i)
    resizeSection(_Pending.aVisible[i], _Pending.aWidth[i] ? _Pending.aWidth[i] : _DEFAULT_WIDTH);
  _RestoreOrder(Added + Restored);
  QTreeView* pTree = _FindView();
  if (!pTree) return;
  setSortIndicatorShown(pTree->isSortingEnabled());
  if (pTree->isSortingEnabled())
    setSortIndicator(_Pending.SortColumn,
                     _Pending.SortOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}
