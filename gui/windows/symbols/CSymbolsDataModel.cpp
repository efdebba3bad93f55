// The symbols model: the tree of symbols, its cells, lazy reads and writes of values.
#include "gui/windows/symbols/CSymbolsDataModel.h"

#include <QColor>
#include <QIcon>
#include <QTreeView>
#include <cstring>
#include <vector>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devbp.h"
#include "elf/dwarf/dwarf_codes.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/icons.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "symbols/symdb.h"
#include "values/CTypeDesc.h"

namespace {

const int _MAX_CHILD_MODE_DEPTH = 10; // levels below which column filters visit no children
const int _SUMMARY_ITEMS = 8;         // members or elements a summary shows at each level
const int _SUMMARY_DEPTH = 2;         // levels of nested aggregates a summary opens

// What a row without a value says: a part the compiler left out, or a read that failed.
const char* const _sOptimizedOut = "<optimized out>";
const char* const _sUnreadable = "<unreadable>";
// What an export writes for a row not read since the last halt: never an older value.
const char* const _sNotRead = "<not read>";

// One column: its title and its sort kind (header role 63).
struct SYMBOLS_COLUMN_ROW {
  const char* sTitle;
  int SortKind;
};
// headerData indexes this table by section number, so the rows must stand in the order of the
// SYMCOL_ values. The assertion below checks their count, not their order.
const SYMBOLS_COLUMN_ROW _aColumns[] = {
    {"Name", COL_TEXT},
    {"Value", COL_NUMERIC},
    {"Location", COL_NUMERIC | COL_HEX},
    {"Size", COL_NUMERIC | COL_DEC},
    {"Refresh", COL_NUMERIC | COL_DEC},
    {"Type", COL_TEXT | COL_VALUE},
    {"Access", COL_TEXT | COL_VALUE},
    {"Scope", COL_TEXT},
};
static_assert(sizeof(_aColumns) / sizeof(_aColumns[0]) == SYMCOL_COUNT, "one row per column");

bool _IsPtrOrRef(const CSymbol* pSym) {
  return pSym && (pSym->Kind == TYPE_KIND_POINTER || pSym->Kind == TYPE_KIND_REFERENCE);
}

bool _IsFunction(const CSymbol* pSym) {
  return pSym && pSym->_IsFuncSym();
}

// A symbol with neither name nor type marks an empty row: its cells stay blank and RefreshItem
// does not read it.
bool _HasNameOrType(const CSymbol* pSym) {
  return pSym && (!pSym->Name.isEmpty() || !pSym->GetTypeName().isEmpty());
}

// Compares the pieces byte by byte, at most the first two, as ReadKey does.
bool _SameLocation(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.NumPieces != b.NumPieces) return false;
  for (U32 i = 0; i < a.NumPieces && i < 2; ++i) {
    if (memcmp(&a.aPieces[i], &b.aPieces[i], sizeof(ELF_LOC_PIECE)) != 0) return false;
  }
  return true;
}

// Bytes that were read win over the constant ones. The result refers into the symbol, so it must
// not outlive it.
const QByteArray& _ValueOrConst(const CSymbol* pSym) {
  return pSym->Value.isEmpty() ? pSym->ConstBytes : pSym->Value;
}

// The parent a symbol's value chain walks: the stored parent copy, else the parent object.
const CSymbol* _ChainParent(const CSymbol* pSym) {
  return pSym->GetParent();
}

QByteArray _ZoneBytes(const QModelIndex& Index) {
  return Index.data(ROLE_MEMORY_ZONE).toString().toLatin1();
}

// The returned pointer is valid as long as the byte array passed in; callers therefore keep the
// zone in a local variable for the whole read or write.
const char* _ZoneOrNull(const QByteArray& Zone) {
  return Zone.isEmpty() ? nullptr : Zone.constData();
}

} // namespace

CSymbolsDataModel::CSymbolsDataModel(QObject* pParentView)
    : CTableModel(qobject_cast<QAbstractItemView*>(pParentView)) {
  setObjectName("SymbolsDataModel");
}

CSymbolsDataModel::~CSymbolsDataModel() {
  // The model owns its roots.
  qDeleteAll(_aRoots);
}

// ---- tree shape ----

CSymbol* CSymbolsDataModel::SymbolOf(const QModelIndex& Index) const {
  // The internal pointer of an index made by this model is its symbol. Indexes from the proxy
  // carry something else and must be mapped to the source first.
  return Index.isValid() ? static_cast<CSymbol*>(Index.internalPointer()) : nullptr;
}

// A root is recognised by finding the same object in the slot its Index names. A child with Index
// 0 is not mistaken for the first root, but Index has to match the position at all times, which is
// why _Renumber follows insertions and removals.
bool CSymbolsDataModel::_IsRoot(const CSymbol* pSym) const {
  return pSym && pSym->Index >= 0 && pSym->Index < _aRoots.size() && _aRoots[pSym->Index] == pSym;
}

// A pointer or reference has one child, its target, if that can be made. Functions have none.
int CSymbolsDataModel::_NumChildren(CSymbol* pSym) {
  if (pSym == nullptr || _IsFunction(pSym)) return 0;
  if (_IsPtrOrRef(pSym)) return pSym->GetChild(0, false).IsValid() ? 1 : 0;
  return (int)pSym->GetNumChildSlots(false);
}

// A pointer whose target has children shows the target's children in its own row; a pointer
// to such a pointer does so again.
CSymbol* CSymbolsDataModel::_RowSource(CSymbol* pSym) {
  // For a pointer to a struct with members a and b, the row gets a and b as its children, with no
  // row for the struct between them. A pointer to an int stops at once, because the int has no
  // children, and keeps the int as its one child row. The guard ends a chain of pointers that
  // leads back to itself.
  for (int Guard = 0; Guard < 64 && _IsPtrOrRef(pSym); ++Guard) {
    CSymbol& Target = pSym->GetChild(0, false);
    if (!Target.IsValid() || _NumChildren(&Target) == 0) break;
    pSym = &Target;
  }
  return pSym;
}

int CSymbolsDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return (int)_aRoots.size();
  // Children hang on column 0, the usual rule for Qt tree models; index below refuses other
  // columns in the same way.
  if (Parent.column() != 0) return 0;
  return _NumChildren(_RowSource(SymbolOf(Parent)));
}

int CSymbolsDataModel::columnCount(const QModelIndex&) const {
  return SYMCOL_COUNT;
}

bool CSymbolsDataModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return true;
  return rowCount(Parent) > 0;
}

// Children are made when first indexed: an index must name its parent, so that the view, the
// proxy and the model tester can walk up from it.
QModelIndex CSymbolsDataModel::index(int Row, int Col, const QModelIndex& Parent) const {
  if (Row < 0 || Col < 0 || Col >= SYMCOL_COUNT) return QModelIndex();
  if (!Parent.isValid()) {
    if (Row >= _aRoots.size()) return QModelIndex();
    return createIndex(Row, Col, _aRoots[Row]);
  }
  if (Parent.column() != 0) return QModelIndex();
  CSymbol* pSource = _RowSource(SymbolOf(Parent));
  if (pSource == nullptr || Row >= _NumChildren(pSource)) return QModelIndex();
  CSymbol* pChild = &pSource->GetChild(Row, false);
  // GetChild may return the shared empty symbol or an object with another parent. parent() finds
  // its way up through GetParentObject, so such a child would break the walk; a placeholder stored
  // under pSource takes its slot.
  if (pChild == &CSymbol::GetEmptySymbol() || pChild->GetParentObject() != pSource) {
    CSymbol Placeholder; // a child the type describes but that cannot be made: an empty row
    Placeholder.Index = Row;
    pChild = &pSource->StoreChild(Row, Placeholder);
  }
  return createIndex(Row, Col, pChild);
}

QModelIndex CSymbolsDataModel::parent(const QModelIndex& Index) const {
  CSymbol* pSym = SymbolOf(Index);
  if (pSym == nullptr || _IsRoot(pSym)) return QModelIndex();
  // The reverse of _RowSource: for a pointer p to a struct, member a has the struct as its parent
  // object. The struct is the pointer's child 0 and has children itself, so the loop climbs on to
  // p, whose row shows a.
  CSymbol* pParent = pSym->GetParentObject();
  // A pointer's target that shares the pointer's row is no row of its own.
  while (pParent && !_IsRoot(pParent) && _IsPtrOrRef(pParent->GetParentObject()) &&
         pParent->Index == 0 && _NumChildren(pParent) > 0)
    pParent = pParent->GetParentObject();
  if (pParent == nullptr) return QModelIndex();
  // The row comes from the parent's own Index, so that field has to equal the row under which
  // index() delivers the symbol.
  return createIndex(pParent->Index, 0, pParent);
}

// Lists the pointers and references above a row, the nearest first.
QList<QModelIndex> CSymbolsDataModel::GetPointerAncestors(const QModelIndex& Index) const {
  QList<QModelIndex> List;
  for (QModelIndex Up = Index.parent(); Up.isValid(); Up = Up.parent()) {
    if (_IsPtrOrRef(SymbolOf(Up))) List.append(Up);
  }
  return List;
}

// ---- cells ----

QVariant CSymbolsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Section >= 0 && Section < SYMCOL_COUNT) {
    if (Role == Qt::DisplayRole) return QString(_aColumns[Section].sTitle);
    if (Role == ROLE_COLUMN_FLAGS) return _aColumns[Section].SortKind;
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

// A format set on the row, kept at column 0, wins over the format of the window; without a window
// it is 0.
int CSymbolsDataModel::_ItemFormat(const QModelIndex& Index) const {
  const QVariant Format = Index.sibling(Index.row(), 0).data(ROLE_DISPLAY_FORMAT);
  if (Format.isValid()) return Format.toInt();
  CWindow* pWindow = CWindow::FindWindow(GetView());
  return pWindow ? pWindow->GetDisplayFormat() : 0;
}

QString CSymbolsDataModel::_CellText(const QModelIndex& Index, CSymbol* pSym) const {
  if (!_HasNameOrType(pSym)) return QString();
  switch (Index.column()) {
  case SYMCOL_NAME:
    return _IsFunction(pSym) ? pSym->GetDisplayName() : pSym->GetName();
  case SYMCOL_VALUE:
    return _ValueText(Index, pSym, false);
  case SYMCOL_LOCATION:
    return pSym->GetLocationText(false, false);
  case SYMCOL_SIZE:
    return pSym->GetSizeText(true, true);
  case SYMCOL_TYPE:
    return pSym->GetTypeName();
  case SYMCOL_ACCESS:
    return pSym->GetAccessText();
  case SYMCOL_SCOPE:
    return pSym->GetScopeName();
  default:
    return QString();
  }
}

QVariant CSymbolsDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return QVariant();
  CSymbol* pSym = SymbolOf(Index);
  const int Col = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
    return _CellText(Index, pSym);
  case Qt::DecorationRole: {
    if (Col != 0 || pSym == nullptr) return QVariant();
    CDevice* pDevice = CDevice::GetIfCreated();
    if (pDevice == nullptr) return QVariant();
    // Every paint of a name cell asks: the list's room is made once (models live on the GUI
    // thread), and the address is worked out only when a watchpoint is set.
    static std::vector<WP> s_aWP(DEVBP_LIST_SIZE);
    const std::vector<WP>& aWP = s_aWP;
    const I32 n = pDevice->GetWatchpoints(s_aWP.data());
    const U64 Addr = n > 0 ? pSym->GetAddress() : ~0ull;
    // One test covers two cases: no watchpoint is set, so the address was not worked out, or the
    // symbol has no address.
    if (Addr == ~0ull) return QVariant();
    for (I32 i = 0; i < n; ++i) {
      // The icon appears for a watchpoint that is switched on and starts exactly at the symbol's
      // address.
      if (aWP[(size_t)i].Addr == Addr && aWP[(size_t)i].State == BP_STATE_ON) {
        static const QIcon Icon = GetIcon("watchpoint-small.png");
        return Icon;
      }
    }
    return QVariant();
  }
  case Qt::EditRole:
    if (Col == SYMCOL_VALUE && _HasNameOrType(pSym))
      return pSym->GetValueText(_ItemFormat(Index), true, false, false, false);
    return _CellText(Index, pSym);
  case ROLE_RAW_VALUE: {
    if (pSym == nullptr) return QVariant();
    if (Col == SYMCOL_NAME || Col == SYMCOL_VALUE) {
      bool Ok = false;
      const U64 v = pSym->GetValueU64(&Ok, true);
      // -1 stands for a row without a usable number, so that sorting still gets a value to
      // compare.
      return Ok ? QVariant((qulonglong)v) : QVariant((qlonglong)-1);
    }
    if (Col == SYMCOL_LOCATION) return (qulonglong)pSym->GetAddress();
    if (Col == SYMCOL_SIZE) return (qulonglong)pSym->ByteSize;
    return QVariant();
  }
  case ROLE_SORT_GROUP:
    return true;
  case ROLE_KEY:
    if (Col == SYMCOL_NAME && pSym) return pSym->GetExpression();
    return _CellText(Index, pSym);
  case ROLE_EXPORT_TEXT: {
    // Value, Location and Size have export forms of their own; the other columns, and an empty
    // result, fall back to the text of the cell.
    QString Text;
    if (pSym && Col == SYMCOL_VALUE && _HasNameOrType(pSym))
      Text = _ValueText(Index, pSym, true);
    else if (pSym && Col == SYMCOL_LOCATION)
      Text = pSym->GetLocationText(false, false);
    else if (pSym && Col == SYMCOL_SIZE)
      Text = pSym->GetSizeText(false, false);
    return Text.isEmpty() ? _CellText(Index, pSym) : Text;
  }
  case ROLE_BRANCH_PIXMAP: {
    // The function icon belongs to rows without children: functions themselves and pointers whose
    // symbol is known to point to a function.
    if (pSym == nullptr || _NumChildren(pSym) != 0) return QVariant();
    const bool Func =
        _IsFunction(pSym) || (pSym->Kind == TYPE_KIND_POINTER && hasChildren(Index) == false &&
                              pSym->hSym != 0 && ELF_IsFuncPointer(pSym->hSym));
    if (!Func) return QVariant();
    // Lightness runs from 0 to 255; below 100 the background counts as dark and gets the bright
    // icon.
    const QColor Bg = Index.data(Qt::BackgroundRole).value<QColor>();
    return GetIcon(Bg.isValid() && Bg.lightness() < 100 ? "function-single-bright.png"
                                                        : "function-single.png");
  }
  case ROLE_CHILD_FILTER_MODE: {
    // 0 means that the filter does not visit the children. That holds while no filter is active,
    // for pointers, whose targets can lead on without end, and below the depth limit: a row with
    // ten ancestors is still visited, one with eleven is not.
    if (pSym == nullptr || !Index.data(ROLE_FILTERS_ACTIVE).toBool()) return 0;
    int Depth = 0;
    for (QModelIndex Up = Index.parent(); Up.isValid(); Up = Up.parent())
      ++Depth;
    if (Depth > _MAX_CHILD_MODE_DEPTH || _IsPtrOrRef(pSym)) return 0;
    return pSym->Kind == TYPE_KIND_ARRAY ? 2 : 1;
  }
  case ROLE_SUM_VALUE:
    if (Col == SYMCOL_NAME) return true;
    if (Col == SYMCOL_SIZE && pSym) return (qulonglong)pSym->ByteSize;
    return QVariant();
  case ROLE_SYNTAX_MODE:
    return Col == SYMCOL_TYPE || Col == SYMCOL_ACCESS ? QVariant(2) : QVariant();
  case ROLE_ENTRY_ROW:
    // Besides a top-level row without a symbol, the row just past the last root counts as the
    // entry row. index() in this class makes no such row.
    return !Index.parent().isValid() && (pSym == nullptr || Index.row() == (int)_aRoots.size());
  case ROLE_CHANGE_COLORED:
    return Col == SYMCOL_VALUE ? QVariant(true) : QVariant();
  case ROLE_TOOL_TIP_TITLE:
    return 0;
  default:
    return CTableModel::data(Index, Role);
  }
}

// An array shown as text counts as a single value here, although it can have element rows.
bool CSymbolsDataModel::_IsAggregate(const CSymbol* pSym) {
  if (pSym == nullptr) return false;
  if (pSym->Kind == TYPE_KIND_ARRAY) return !pSym->ShowAsText();
  return pSym->Kind == TYPE_KIND_STRUCT || pSym->Kind == TYPE_KIND_UNION ||
         pSym->Kind == TYPE_KIND_CLASS;
}

QString CSymbolsDataModel::_RootError(int) const {
  // An empty answer lets _ValueText go on to its own markers.
  return QString();
}

// Aggregates get a summary built from their rows, other symbols the text of their own value. If
// that is empty, the reason is chosen step by step; a row that has not been read yet stays blank
// on screen instead of claiming a failure.
QString CSymbolsDataModel::_ValueText(const QModelIndex& Index, CSymbol* pSym,
                                      bool ForExport) const {
  const QModelIndex First = Index.sibling(Index.row(), 0);
  if (_IsAggregate(pSym)) {
    // An aggregate the compiler left out as a whole says so; one in pieces shows them.
    const bool Gone = (!pSym->HasDataLocation() && !pSym->IsComputed()) ||
                      (pSym->IsOptimizedOut() && !pSym->IsPartlyOptimizedOut());
    // Said once the row is marked as read; until then the summary shows "?" for its open items.
    if (Gone && First.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_VALID)
      return QLatin1String(_sOptimizedOut);
    return _SummaryText(First, 0);
  }
  if (ForExport && First.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
    return QLatin1String(_sNotRead);
  const QString Text = pSym->GetValueText(_ItemFormat(Index), true, !ForExport, false, true);
  if (!Text.isEmpty() || pSym->HasValue() || _IsFunction(pSym)) return Text;
  // No value: say why once the row has been read (a refused expression, a part the
  // compiler left out, a read that failed), so that no row looks like an empty value.
  if (!First.parent().isValid() && pSym->GetTypeName().isEmpty()) {
    const QString Error = _RootError(First.row());
    if (!Error.isEmpty()) return Error;
  }
  if (First.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) return Text;
  // RefreshItem reads values of 1 to 8 bytes, so an empty text at other sizes does not mean that a
  // read failed.
  if (pSym->ByteSize == 0 || pSym->ByteSize > 8) return Text;
  if (!pSym->HasDataLocation() || pSym->IsOptimizedOut()) return QLatin1String(_sOptimizedOut);
  return QLatin1String(_sUnreadable);
}

// Depth 0 and 1 are opened, deeper aggregates are abbreviated: a struct with a = 1 and a nested b
// gives {a = 1, b = {x = 2, d = {...}}}. An array of ten shows eight elements and then "...".
QString CSymbolsDataModel::_SummaryText(const QModelIndex& Index, int Depth) const {
  CSymbol* pSym = _RowSource(SymbolOf(Index));
  if (pSym == nullptr) return QString();
  const bool Array = pSym->Kind == TYPE_KIND_ARRAY;
  const int n = rowCount(Index);
  QStringList Items;
  // The limit counts rows, including nameless ones that are then skipped, just as in
  // _RefreshSummaryRows.
  for (int i = 0; i < n && i < _SUMMARY_ITEMS; ++i) {
    const QModelIndex Child = index(i, 0, Index);
    CSymbol* pChild = SymbolOf(Child);
    if (!_HasNameOrType(pChild)) continue;
    QString Text;
    if (_IsAggregate(pChild)) {
      Text = Depth + 1 < _SUMMARY_DEPTH
                 ? _SummaryText(Child, Depth + 1)
                 : QString(Array || pChild->Kind == TYPE_KIND_ARRAY ? QStringLiteral("[...]")
                                                                    : QStringLiteral("{...}"));
    } else if (Child.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_VALID) {
      Text = _ValueText(Child, pChild, true);
    }
    // Stands for an item that is not read yet or has no text to show.
    if (Text.isEmpty()) Text = QStringLiteral("?");
    Items << (Array ? Text : pChild->GetName() + QLatin1String(" = ") + Text);
  }
  if (n > _SUMMARY_ITEMS) Items << QStringLiteral("...");
  const QString Body = Items.join(QLatin1String(", "));
  return Array ? QLatin1Char('[') + Body + QLatin1Char(']')
               : QLatin1Char('{') + Body + QLatin1Char('}');
}

// Must visit the same rows as _SummaryText, with the same item and depth limits. If it visited
// fewer, the summary would show "?" for items nobody has asked for.
void CSymbolsDataModel::_RefreshSummaryRows(const QModelIndex& Index, int Depth) {
  const QModelIndex First = Index.sibling(Index.row(), 0);
  const int n = qMin(rowCount(First), _SUMMARY_ITEMS);
  for (int i = 0; i < n; ++i) {
    const QModelIndex Child = index(i, 0, First);
    CSymbol* pChild = SymbolOf(Child);
    if (!_HasNameOrType(pChild)) continue;
    if (_IsAggregate(pChild)) {
      if (Depth + 1 < _SUMMARY_DEPTH) _RefreshSummaryRows(Child, Depth + 1);
    } else if (Child.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) {
      RefreshItem(Child);
    }
  }
}

// ---- reading ----

void CSymbolsDataModel::_SetState(const QModelIndex& Index, int State) {
  SetDataRecursive(Index.sibling(Index.row(), 0), ROLE_UPDATE_STATE, (U32)State, false, true);
  // The notifications below are for finished rows; marking a row pending or stale ends here.
  if (State != SYMVAL_VALID) return;
  NotifyDataChanged(Index.sibling(Index.row(), 0), Index.sibling(Index.row(), SYMCOL_COUNT - 1));
  // The summaries of the aggregates above show this row's value.
  for (QModelIndex Up = Index.parent(); Up.isValid(); Up = Up.parent()) {
    // The climb ends at the first row that shows no summary. A pointer shows its address, so a
    // change behind it does not alter its text or that of the rows above.
    if (!_IsAggregate(SymbolOf(Up))) break;
    const QModelIndex Value = Up.sibling(Up.row(), SYMCOL_VALUE);
    NotifyDataChanged(Value, Value);
  }
}

// One observer for all models, null by default. It is called before the value reads of at most 8
// bytes, synchronous or not, but not for text previews.
CSymbolsDataModel::READ_OBSERVER* CSymbolsDataModel::pfReadObserver = nullptr;

// Brings one row up to date. Rows with nothing to fetch become valid at once, the others become
// pending until SetItemData or SetItemText delivers bytes. If a pointer above is not current, the
// row itself is left for later.
void CSymbolsDataModel::RefreshItem(const QModelIndex& Index) {
  // 1. Reads only while the target stands, unless the window reads while it runs.
  CWindow* pWindow = CWindow::FindWindow(GetView());
  CDevice* pDevice = CDevice::GetIfCreated();
  const bool ReadsWhileRunning = pWindow && pWindow->TestFlag(WF_EDIT_WHEN_INACTIVE);
  // With no device, or one that is not connected, the refresh goes on.
  if (!ReadsWhileRunning && pDevice && pDevice->IsConnected() && !pDevice->IsHalted()) return;
  // 2.
  CSymbol* pSym = SymbolOf(Index);
  if (!_HasNameOrType(pSym)) return;
  // 3. The address of this item depends on the pointers above it.
  for (const QModelIndex& Up : GetPointerAncestors(Index)) {
    // Returning is enough: when the pointer's value arrives, SetItemData refreshes the visible
    // children below it.
    if (Up.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_PENDING) return;
  }
  for (const QModelIndex& Up : GetPointerAncestors(Index)) {
    // The nearest stale pointer is refreshed in place of this row, and that call does the same for
    // the pointers above it, so the outermost stale one is read first. For a->b->c this means a,
    // then b, then c, each set off by the arrival of the one before.
    if (Up.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_STALE) {
      RefreshItem(Up);
      return;
    }
  }
  // 4. Aggregates: their summary shows the rows below, read as their own rows are, each at
  // its own location (a structure may lie in pieces). They are read at once, so that the
  // summary shows every item it names, whether or not any row of them is shown or asked.
  if (_IsAggregate(pSym)) {
    // An aggregate has no bytes of its own to wait for, so it becomes valid at once.
    _SetState(Index, SYMVAL_VALID);
    // A counter, not a flag: reading a pointer inside the summary can refresh another aggregate
    // below it, and the end of that inner pass must not switch the outer one back to asynchronous
    // reads.
    ++SyncRead;
    _RefreshSummaryRows(Index, 0);
    --SyncRead;
    return;
  }
  // 5. A value that lives nowhere, or is computed: nothing to read. A computed value (an entry
  // value, a register sum) takes its bytes from the frame.
  const ELF_SYM_LOC Loc = pSym->GetDataLocation();
  const bool Computed = Loc.NumPieces != 0 && pSym->IsComputed();
  if (Loc.NumPieces == 0 || Computed || pSym->IsConstant()) {
    // Without a location an older value would otherwise stay on show. Constants keep their bytes.
    if (Loc.NumPieces == 0) pSym->ClearValues();
    if (Computed) pSym->SetData(pSym->ReadData());
    _SetState(Index, SYMVAL_VALID);
    return;
  }
  const QByteArray Zone = _ZoneBytes(Index);
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  // 6. Character arrays: the text preview, bounded by the preference and the array's size.
  if (pSym->Kind == TYPE_KIND_ARRAY) {
    const U64 Addr = pSym->GetAddress();
    // The smaller of the two limits counts: with a preference of 256, a char[16] reads 16 bytes
    // and a char[1000] reads 256. A negative preference becomes 0, and nothing is read.
    const U32 n =
        (U32)qMin<U64>((U64)qMax<I64>(0, SYSVAR_GetInt(PREF_MAX_STRING_LEN)), pSym->ByteSize);
    if (!pSym->ShowAsText() || Addr == ~0ull || n == 0) {
      _SetState(Index, SYMVAL_VALID);
      return;
    }
    _SetState(Index, SYMVAL_PENDING);
    const I8 AW = (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH);
    // The preview is short and bounded: read at once, from the data cache while it holds it.
    const U32 Flags = CDevice::GetDeferredMemAccFlags(false);
    {
      // The status bytes start at 1, which SetItemText takes as unreadable, so bytes the read does
      // not reach end the text instead of showing up as zeros.
      QByteArray Data(n, 0), Status(n, 1);
      pData->ReadMem(Addr, _ZoneOrNull(Zone), n, 0, AW, Flags, (U8*)Data.data(),
                     (U8*)Status.data());
      SetItemText(nullptr, Index, Data, Status);
    }
    return;
  }
  // 7. Everything else: at most 8 bytes.
  if (pSym->ByteSize == 0 || pSym->ByteSize > 8 || _IsFunction(pSym)) {
    _SetState(Index, SYMVAL_VALID);
    return;
  }
  const U32 Len = (U32)pSym->ByteSize;
  _SetState(Index, SYMVAL_PENDING);
  if (pfReadObserver) pfReadObserver(Loc, Len, _ZoneOrNull(Zone));
  // Reads at once while a summary is being collected, and also without a window, as nobody could
  // then receive a reply.
  if (SyncRead || pWindow == nullptr) {
    U8 ab[8] = {};
    const I32 r = pData->ReadSymData(Loc, Len, _ZoneOrNull(Zone), ab);
    // A failed read delivers empty data, so the row becomes valid without a value and _ValueText
    // can say why.
    SetItemData(nullptr, Index, r < 0 ? QByteArray() : QByteArray((const char*)ab, (int)Len));
  } else {
    // A reply may come from inside the request (the cache answers): the asking item is
    // known by the serial, which is set before any answer.
    // An answer may refresh other rows on the way (the summaries above): each such read
    // restores the asking item it found, so that this one is still known when it returns.
    const QPersistentModelIndex Outer = _Asking;
    const U32 OuterSerial = _AskingSerial;
    // A persistent index, since the model may change while the request runs; it is therefore
    // checked again before use.
    _Asking = Index.sibling(Index.row(), 0);
    _AskingSerial = 0;
    const I32 r = pData->ReadSymDataAsync(pWindow, Loc, Len, CDevice::GetDeferredMemAccFlags(false),
                                          _ZoneOrNull(Zone), &_AskingSerial);
    // Requests still open are filed under their serial, and the serial under the location and
    // length, so that a reply can be matched either way. An answer given inside the call was
    // already matched through _Asking.
    if (r == CDeviceDataManager::ASYNC_PENDING && _Asking.isValid()) {
      _Requests.insert(_AskingSerial, _Asking);
      _RequestKeys.insert(ReadKey(Loc, Len), _AskingSerial);
    }
    // Copied before the outer item is restored, because the refusal below concerns this request
    // and not the outer one.
    const QPersistentModelIndex Asked = _Asking;
    _Asking = Outer;
    _AskingSerial = OuterSerial;
    // A refused read is answered by nobody: the row shows no value instead of waiting.
    if (r == CDeviceDataManager::ASYNC_REFUSED && Asked.isValid()) {
      SetItemData(nullptr, Asked, QByteArray());
    }
  }
}

// Looks first at the request being made right now, whose serial is not in the table yet. Otherwise
// the entry is taken out, so a later reply with the same serial finds no row and gets an invalid
// index.
QModelIndex CSymbolsDataModel::TakeReadRequester(U32 Serial) {
  if (_Asking.isValid() && Serial == _AskingSerial) return _Asking;
  return _Requests.take(Serial);
}

// Hands over the rows that wait for the same location and length, so that one reply can serve them
// together. Rows no longer pending are dropped, and the key is forgotten in either case.
QList<QPersistentModelIndex> CSymbolsDataModel::TakeWaitingRows(const QByteArray& Key) {
  QList<QPersistentModelIndex> List;
  for (U32 Serial : _RequestKeys.values(Key)) {
    const QPersistentModelIndex Item = _Requests.take(Serial);
    if (Item.isValid() && Item.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_PENDING) List << Item;
  }
  _RequestKeys.remove(Key);
  return List;
}

// The key is made of the raw bytes of the length, the number of pieces and up to two pieces. Two
// reads of the same place with lengths 2 and 4 thus have different keys.
QByteArray CSymbolsDataModel::ReadKey(const ELF_SYM_LOC& Loc, U32 Len) {
  QByteArray Key((const char*)&Len, (int)sizeof(Len));
  Key.append((const char*)&Loc.NumPieces, (int)sizeof(Loc.NumPieces));
  for (U32 i = 0; i < Loc.NumPieces && i < 2; ++i)
    Key.append((const char*)&Loc.aPieces[i], (int)sizeof(ELF_LOC_PIECE));
  return Key;
}

// Requests of rows gone or no longer waiting (a stop made them stale) are dropped on the way.
bool CSymbolsDataModel::HasPendingReads() {
  // Stops at the first row that is still waiting, so dead entries behind it stay until a later
  // call.
  for (auto It = _Requests.begin(); It != _Requests.end();) {
    if (It.value().isValid() && It.value().data(ROLE_UPDATE_STATE).toInt() == SYMVAL_PENDING)
      return true;
    It = _Requests.erase(It);
  }
  // With no request left, the serials stored under the keys lead nowhere.
  _RequestKeys.clear();
  return false;
}

// The end of a value read, for replies as well as for direct reads. For a pointer it goes on to
// fetch the text behind it and to refresh the rows below, which depend on the new address.
void CSymbolsDataModel::SetItemData(CWindow* pRequester, const QModelIndex& Index,
                                    QByteArray Data) {
  CSymbol* pSym = SymbolOf(Index);
  if (pSym == nullptr) return;
  // 1.
  const bool Changed = pSym->SetData(Data);
  // The row has to be valid before its children are refreshed: RefreshItem turns back while a
  // pointer above is pending.
  _SetState(Index, SYMVAL_VALID);
  if (pSym->Kind != TYPE_KIND_POINTER) return;
  // 2. The text behind a character pointer.
  if (pSym->ShowAsText() &&
      (Changed || (pSym->TextPreview.isEmpty() && pSym->ConstBytes.isEmpty()))) {
    bool Ok = false;
    const U64 Target = pSym->GetValueU64(&Ok, true);
    const U32 n = (U32)qMax<I64>(0, SYSVAR_GetInt(PREF_MAX_STRING_LEN));
    // Nothing is read behind a null pointer, or when the preference allows no characters.
    if (Ok && Target != 0 && n > 0) {
      const QByteArray Zone = _ZoneBytes(Index);
      const I8 AW = (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH);
      CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
      if (SyncRead || pRequester == nullptr) {
        QByteArray Text(n, 0), Status(n, 1);
        const I32 r = pData->ReadMem(Target, _ZoneOrNull(Zone), n, 0, AW,
                                     CDevice::GetDeferredMemAccFlags(false), (U8*)Text.data(),
                                     (U8*)Status.data());
        // Taken over when the full length could be read.
        if (r == (I32)n) SetItemText(nullptr, Index, Text, Status);
      } else {
        // The reply goes to pRequester, so this branch needs one.
        pData->ReadMemAsync(pRequester, Target, n, _ZoneOrNull(Zone), 0, AW,
                            CDevice::GetDeferredMemAccFlags(false), 0);
      }
    }
  }
  // 3. What lies behind the pointer moved with it.
  _MarkDescendantsStale(Index);
  RefreshChildren(Index);
}

void CSymbolsDataModel::_MarkDescendantsStale(const QModelIndex& Index) {
  const QModelIndex First = Index.sibling(Index.row(), 0);
  // A collapsed row is left alone. The expanded state is kept at column 0, hence the sibling
  // index.
  if (!First.data(ROLE_EXPANDED).toBool()) return;
  for (int Row = 0; Row < rowCount(First); ++Row) {
    const QModelIndex Child = index(Row, 0, First);
    SetDataRecursive(Child, ROLE_UPDATE_STATE, SYMVAL_STALE, true, true);
  }
}

void CSymbolsDataModel::RefreshChildren(const QModelIndex& Index) {
  const QModelIndex First = Index.sibling(Index.row(), 0);
  if (!First.data(ROLE_EXPANDED).toBool()) return;
  QList<QModelIndex> Ancestors;
  if (auto* pTree = qobject_cast<QTreeView*>(GetView())) {
    const QList<QModelIndex> Visible = GetVisibleRowIndexes(pTree, 0);
    // Pointers above the first visible row may be scrolled out of view, yet the visible rows need
    // their values, so they are refreshed too. The view works with proxy indexes, which have to be
    // mapped to this model first.
    if (!Visible.isEmpty()) Ancestors = GetPointerAncestors(MapToSource(Visible.first()));
  }
  for (int Row = 0; Row < rowCount(First); ++Row) {
    const QModelIndex Child = index(Row, 0, First);
    if (SymbolOf(Child) == nullptr) continue;
    if (IsItemVisible(Child) || Ancestors.contains(Child)) RefreshItem(Child);
  }
}

void CSymbolsDataModel::SetItemText(CWindow*, const QModelIndex& Index, QByteArray Data,
                                    QByteArray Status) {
  CSymbol* pSym = SymbolOf(Index);
  if (pSym == nullptr) return;
  // The text ends where memory stops being readable.
  for (int i = 0; i < Status.size() && i < Data.size(); ++i) {
    // With the data "abcd" and the status 0, 0, 1, 0 the text becomes "ab"; the readable byte
    // after the gap is dropped as well.
    if (Status[i] != 0) {
      Data.truncate(i);
      break;
    }
  }
  // Bytes without a status count as unreadable.
  if (Status.size() < Data.size()) Data.truncate(Status.size());
  pSym->SetTextData(Data);
  _SetState(Index, SYMVAL_VALID);
}

void CSymbolsDataModel::InvalidateValues() {
  for (CSymbol* pRoot : _aRoots)
    pRoot->ClearValues();
  InvalidateCache(ROLE_UPDATE_STATE + 1);
}

// ---- writing ----

QByteArray CSymbolsDataModel::ParseEditText(const QModelIndex& Index, const QString& Text,
                                            bool* pIsText) const {
  CSymbol* pSym = SymbolOf(Index);
  if (pIsText) *pIsText = false;
  if (pSym == nullptr) return {};
  // A prefix in the text decides first: b' gives base 2, 0x gives 16. Without one the row's own
  // format applies, then 16 for pointers and 0 for the rest, so "10" typed into a pointer row is
  // parsed with base 16.
  int Base;
  if (Text.contains("b'"))
    Base = 2;
  else if (Text.contains("0x", Qt::CaseInsensitive))
    Base = 16;
  else {
    const QVariant Format = Index.sibling(Index.row(), 0).data(ROLE_DISPLAY_FORMAT);
    Base = Format.isValid() ? Format.toInt() : (pSym->Kind == TYPE_KIND_POINTER ? 16 : 0);
  }
  return pSym->TextToValueBytes(Text, Base, pIsText);
}

// True means that a write was sent, not that it has arrived. Text that gives no bytes, a missing
// connection or an unchanged value return false and write nothing.
bool CSymbolsDataModel::_WriteValue(const QModelIndex& Index, CSymbol* pSym, const QString& Text) {
  bool IsText = false;
  QByteArray Bytes = ParseEditText(Index, Text, &IsText);
  CDevice* pDevice = CDevice::GetIfCreated();
  if (Bytes.isEmpty() || pDevice == nullptr || !pDevice->IsConnected()) return false;
  const QByteArray Zone = _ZoneBytes(Index);
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  if (IsText) {
    const QByteArray& Present = pSym->TextPreview.isEmpty() ? pSym->ConstBytes : pSym->TextPreview;
    // Compared before the terminating zero is added.
    if (Bytes == Present) return false;
    if (!Bytes.endsWith('\0')) Bytes.append('\0');
    const U64 Addr = pSym->GetTextAddress();
    if (Addr == ~0ull) return false;
    // An array holds its bytes and no more: the text is cut, keeping its terminating zero.
    if (pSym->Kind == TYPE_KIND_ARRAY && pSym->ByteSize > 0 && (U64)Bytes.size() > pSym->ByteSize) {
      // For a char[4] and the text "abcd", the five bytes with the zero are cut to four and the
      // last is overwritten, which leaves "abc" and its zero.
      Bytes.truncate((int)pSym->ByteSize);
      Bytes[Bytes.size() - 1] = '\0';
    }
    pData->WriteMemAsync(Addr, (U32)Bytes.size(), (const U8*)Bytes.constData(), 0, -1,
                         pDevice->GetDeferredMemAccFlagsAt(Addr), _ZoneOrNull(Zone));
    return true;
  }
  if (Bytes == _ValueOrConst(pSym)) return false;
  if (pSym->ByteSize == 0 || pSym->ByteSize > 8) return false;
  const ELF_SYM_LOC Loc = pSym->GetDataLocation();
  U8 ab[8] = {};
  // Shorter input leaves the upper bytes of the buffer at zero, and longer input cannot run past
  // it.
  memcpy(ab, Bytes.constData(), (size_t)qMin(8, (int)Bytes.size()));
  pData->WriteSymDataAsync(Loc, (U32)pSym->ByteSize, _ZoneOrNull(Zone),
                           pDevice->GetDeferredMemAccFlagsAt(pSym->GetAddress()), ab);
  return true;
}

bool CSymbolsDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole) return CTableModel::setData(Index, Value, Role);
  CSymbol* pSym = SymbolOf(Index);
  // The Value column is the one that can be edited.
  if (Index.column() != SYMCOL_VALUE || pSym == nullptr) return false;
  return _WriteValue(Index, pSym, Value.toString());
}

// ---- roots ----

void CSymbolsDataModel::Clear() {
  // The symbols are deleted inside the reset because the indexes held by views carry raw pointers
  // to them.
  BeginResetModel();
  qDeleteAll(_aRoots);
  _aRoots.clear();
  EndResetModel();
  CTableModel::Clear();
}

// Restores the rule that a root's Index equals its position, on which _IsRoot and parent() rely.
void CSymbolsDataModel::_Renumber(int From) {
  for (int i = From; i < _aRoots.size(); ++i)
    _aRoots[i]->Index = i;
}

// Row may equal the number of roots, which appends. The model stores its own copy, so the caller
// keeps the symbol passed in.
bool CSymbolsDataModel::InsertRootSymbol(const CSymbol& Symbol, int Row) {
  if (!_HasNameOrType(&Symbol) || Row < 0 || Row > _aRoots.size()) return false;
  CSymbol* pNode = new CSymbol(Symbol);
  // Scalars are read again; an array's or aggregate's bytes describe where it lies.
  if (pNode->Kind != TYPE_KIND_ARRAY && pNode->Kind != TYPE_KIND_STRUCT &&
      pNode->Kind != TYPE_KIND_UNION && pNode->Kind != TYPE_KIND_CLASS)
    pNode->Value.clear();
  pNode->TextPreview.clear();
  pNode->Index = Row;
  BeginInsertRows(QModelIndex(), Row, Row);
  _aRoots.insert(Row, pNode);
  // The roots behind the new one have moved down by one. This happens before EndInsertRows, after
  // which views may ask for them.
  _Renumber(Row + 1);
  EndInsertRows();
  return true;
}

// Takes top-level rows and ignores others. The whole model is reset, since indexes may still point
// into the subtree that is deleted here.
void CSymbolsDataModel::RemoveRootSymbol(const QModelIndex& Index) {
  if (!Index.isValid() || Index.parent().isValid()) return;
  const int Row = Index.row();
  if (Row < 0 || Row >= _aRoots.size()) return;
  BeginResetModel();
  delete _aRoots.takeAt(Row);
  _Renumber(Row);
  EndResetModel();
}

void CSymbolsDataModel::ResetRootSymbols(const QList<CSymbol>& List) {
  BeginResetModel();
  qDeleteAll(_aRoots);
  _aRoots.clear();
  for (const CSymbol& Symbol : List) {
    _aRoots.append(new CSymbol(Symbol));
    // Numbered right after appending: the first root gets 1 - 1 = 0.
    _aRoots.last()->Index = (I32)_aRoots.size() - 1;
  }
  InvalidateCache(ROLE_UPDATE_STATE + 1);
  EndResetModel();
}

// Compares the number of roots and their locations row by row. When it returns false,
// UpdateRootValues can keep the existing nodes and exchange their bytes.
bool CSymbolsDataModel::HasLayoutChanged(const QList<CSymbol>& List) const {
  if (List.size() != _aRoots.size()) return true;
  for (int i = 0; i < List.size(); ++i) {
    if (!_SameLocation(_aRoots[i]->GetDataLocation(), List[i].GetDataLocation())) return true;
  }
  return false;
}

bool CSymbolsDataModel::HaveValuesChanged(const QList<CSymbol>& List) const {
  if (HasLayoutChanged(List)) return true;
  for (int i = 0; i < List.size(); ++i) {
    const CSymbol* a = _ChainParent(_aRoots[i]);
    const CSymbol* b = _ChainParent(&List[i]);
    // Walks both parent chains in step, beginning with the parents of the roots, and stops where
    // the shorter one ends.
    for (; a && b; a = _ChainParent(a), b = _ChainParent(b)) {
      if (_ValueOrConst(a) != _ValueOrConst(b)) return true;
    }
  }
  return false;
}

// Puts new bytes into the existing roots and their parent chains, so the nodes and the indexes to
// them stay valid. False means that the layout differs and nothing was touched; the list then
// needs ResetRootSymbols.
bool CSymbolsDataModel::UpdateRootValues(const QList<CSymbol>& List) {
  if (HasLayoutChanged(List)) return false;
  for (int i = 0; i < List.size(); ++i) {
    _aRoots[i]->Value = _ValueOrConst(&List[i]);
    CSymbol* a = _aRoots[i]->GetParent();
    const CSymbol* b = _ChainParent(&List[i]);
    for (; a && b; a = a->GetParent(), b = _ChainParent(b))
      a->Value = _ValueOrConst(b);
  }
  return true;
}

// Searches the roots first and then below each in turn. Serials have 32 bits, so the upper half of
// SymID is ignored.
CSymbol* CSymbolsDataModel::FindSymbol(U64 SymID) const {
  CSymbol* pFound = nullptr;
  for (CSymbol* pRoot : _aRoots) {
    if (pRoot->GetSerial() == (U32)SymID) {
      pFound = pRoot;
      break;
    }
  }
  for (int i = 0; pFound == nullptr && i < _aRoots.size(); ++i) {
    CSymbol& Child = _aRoots[i]->FindChildBySerial((U32)SymID, 100);
    // The shared empty symbol means that nothing was found.
    if (&Child != &CSymbol::GetEmptySymbol()) pFound = &Child;
  }
  return _HasNameOrType(pFound) ? pFound : nullptr;
}

// ---- proxy ----

CSymbolsDataProxyModel::CSymbolsDataProxyModel(QAbstractItemView* pView, CSymbolsDataModel* pModel)
    : CSortFilter(pView, pModel) {}

// True also for any row below a function, not just for functions inside a type.
bool CSymbolsDataProxyModel::_IsMemberFunction(int Row, const QModelIndex& SourceParent) const {
  auto* pModel = qobject_cast<CSymbolsDataModel*>(sourceModel());
  if (pModel == nullptr || !SourceParent.isValid()) return false;
  CSymbol* pParent = pModel->SymbolOf(SourceParent);
  if (pParent == nullptr) return false;
  if (pParent->_IsFuncSym()) return true;
  const CSymbol* pChild = pModel->SymbolOf(pModel->index(Row, 0, SourceParent));
  return pChild && (pChild->_IsFuncSym() || pChild->SymTag == DW_TAG_subprogram);
}

bool CSymbolsDataProxyModel::filterAcceptsRow(int SourceRow,
                                              const QModelIndex& SourceParent) const {
  // Top-level rows are exempt from the member limit and from the hiding of functions.
  if (SourceParent.isValid()) {
    // The rows up to the limit stay, that is the limit plus one; the delegate marks the last.
    if ((I64)SourceRow > SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS)) return false;
    if (SYSVAR_GetInt(PREF_HIDE_MEMBER_FUNCS) != 0 && _IsMemberFunction(SourceRow, SourceParent))
      return false;
  }
  return CSortFilter::filterAcceptsRow(SourceRow, SourceParent);
}

QVariant CSymbolsDataProxyModel::data(const QModelIndex& Index, int Role) const {
  auto* pModel = qobject_cast<CSymbolsDataModel*>(sourceModel());
  if (Index.isValid() && Role == Qt::BackgroundRole && pModel != nullptr) {
    const QModelIndex Source = mapToSource(Index);
    // Views ask for the background when they paint a row, so painting a stale visible row is what
    // requests its update. Rows out of sight cause no reads this way.
    if (Source.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_STALE && pModel->IsItemVisible(Source)) {
      auto* pWindow = qobject_cast<CSymbolsWindow*>(CWindow::FindWindow(pModel->GetView()));
      if (pWindow != nullptr) pWindow->RequestUpdatePass();
    }
  }
  return QSortFilterProxyModel::data(Index, Role);
}

void CSymbolsDataProxyModel::EvaluateFilter(const QModelIndex& SourceIndex, int Depth) {
  // Ends the descent at the preferred structure depth, also for types that do not repeat.
  if ((I64)Depth >= SYSVAR_GetInt(PREF_MAX_STRUCT_DEPTH)) return;
  auto* pModel = qobject_cast<CSymbolsDataModel*>(sourceModel());
  CSymbol* pSym = pModel ? pModel->SymbolOf(SourceIndex) : nullptr;
  if (pSym == nullptr) return;
  // A recursive type (a list node) stops at its second appearance.
  for (QModelIndex Up = SourceIndex.parent(); Up.isValid(); Up = Up.parent()) {
    const CSymbol* pUp = pModel->SymbolOf(Up);
    // Types are compared by handle where they have one. Structures without a handle are compared
    // by kind and type text.
    if (pUp && pSym->hSym != 0 && pUp->hSym == pSym->hSym) return;
    if (pUp && pSym->hSym == 0 && pSym->Kind == TYPE_KIND_STRUCT && pUp->Kind == pSym->Kind &&
        pUp->Type.Text == pSym->Type.Text)
      return;
  }
  CSortFilter::EvaluateFilter(SourceIndex, Depth);
}
