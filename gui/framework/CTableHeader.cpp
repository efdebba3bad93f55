// The table header and its layout line.
#include "gui/framework/CTableHeader.h"

#include <QRegularExpression>
#include <QStyle>
#include <QTreeView>
#include <cstring>

#include "core/appsettings.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/widgets/colors.h"

namespace {

const int _HEIGHT_EXTRA = 7;     // header height above the font's line height
const int _DEFAULT_SECTION = 26; // default section size
const int _DEFAULT_WIDTH = 100;  // width of a restored column without a saved one
const char* const _COL_NAMES = "ColNames";

QStringList _SettingsGroup(const QString& Key) {
  return {"AppData", Key};
}

} // namespace

CTableHeader::CTableHeader(QWidget* pParent) : QHeaderView(Qt::Horizontal, pParent) {
  setSectionsMovable(true);
  SetHeaderFont(this);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Qt's own minimum is the font's widest glyph (44 pixels in some fonts), above the narrow
  // width a layout line restores and the width that asks for auto-sizing; it also bounds the
  // default, so it is set first. The margins alone keep both reachable whatever the font.
  setMinimumSectionSize(2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this));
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

// The name of the model-view window the header belongs to; the object name outside one, or
// when the header keys its table by its object name.
QString CTableHeader::GetTableKey() const {
  if (KeyFromObjectName) return objectName();
  for (QWidget* pWidget = parentWidget(); pWidget; pWidget = pWidget->parentWidget())
    if (auto* pWindow = qobject_cast<CModelViewWindow*>(pWidget)) return pWindow->GetName();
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
  QStringList Names;
  QList<int> Widths;
  for (int Column : Visible) {
    Names << GetColumnName(Column);
    Widths << sectionSize(Column);
  }
  const int SortColumn = sortIndicatorSection();
  const QString SortName = SortColumn < 0 ? QString() : GetColumnName(SortColumn);
  const QString Line = TABLELAYOUT_FormatLine(
      GetTableKey(), SortName, sortIndicatorOrder() == Qt::AscendingOrder, Names, Widths);
  QStringList AllNames;
  for (int Column = 0; Column < count(); ++Column)
    AllNames << GetColumnName(Column);
  AppSettings::SetValue(_SettingsGroup(GetTableKey()), _COL_NAMES, AllNames);
  return Line;
}

void CTableHeader::_ClearPending() {
  memset(&_Pending, 0, sizeof(_Pending));
}

bool CTableHeader::ParseUserFileLine(const QString& Line) {
  TABLE_LAYOUT_COLUMNS Columns;
  Columns.TableKey = GetTableKey();
  for (int Column = 0; Column < count(); ++Column) {
    Columns.asName << GetColumnName(Column);
    Columns.Available << IsColumnAvailable(Column);
  }
  Columns.StoreVisibleColumns = StoreVisibleColumns;
  return TABLELAYOUT_ParseLine(Line, Columns, &_Pending);
}

bool CTableHeader::IsLayoutValid() const {
  return TABLELAYOUT_IsValid(_Pending, count());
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
