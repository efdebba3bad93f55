// The call graph model.
#include "gui/windows/callgraph/CCallGraphDataModel.h"

#include <QIcon>
#include <QSet>

#include "core/coreif.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/corequery.h"
#include "elf/elfp.h"
#include "elf/elfp_callgraph.h"
#include "gui/framework/viewdata.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Indexed by the COL_ column numbers, as is _aColumnKinds below. A new column needs an entry at
// the same place in both, since a missing header would be a null pointer.
const char* const _aHeaders[CCallGraphDataModel::NUM_COLUMNS] = {
    "Name",       "Stack Total", "Stack Local", "Code Total",
    "Code Local", "Depth",       "Called From", "Call Site PC"};
const int _aColumnKinds[CCallGraphDataModel::NUM_COLUMNS] = {COL_TEXT,
                                                             COL_NUMERIC | COL_DEC,
                                                             COL_NUMERIC | COL_DEC,
                                                             COL_NUMERIC | COL_DEC,
                                                             COL_NUMERIC | COL_DEC,
                                                             COL_NUMERIC | COL_DEC,
                                                             COL_TEXT,
                                                             COL_NUMERIC | COL_HEX};

const U32 _NO_SYM = CALLGRAPH_NO_ROW; // symbol index of items without a function row

// Texts of the unresolved kinds of the Depth column, by flag bit.
const struct {
  // Several flags can be set at once and are appended in table order, as in "3 + R + FP".
  U32 Flag;
  const char* sText;
} _aDepthMarks[] = {
    {CG_RECURSION_BELOW, " + R"}, {CG_UNRESOLVED_BELOW, " + FP"}, {CG_LIMIT_BELOW, " + ?"}};

// Items keep their own copy of the row, lists included, so data() can answer without reading the
// graph or taking ELF_Mutex().
CG_ROW_COPY _CopyRow(const CALLGRAPH_ROW& r) {
  CG_ROW_COPY c;
  c.bIsRoot = r.bIsRoot;
  c.SymIndex = r.SymIndex;
  c.FuncStart = r.FuncStart;
  c.FuncEnd = r.FuncEnd;
  c.Levels = r.Levels;
  c.OwnStack = r.OwnStack;
  c.MaxStack = r.MaxStack;
  c.MaxCodeSize = r.MaxCodeSize;
  c.CgFlags = r.CgFlags;
  for (U64 i = 0; i < r.Callees.NumItems; ++i) {
    c.Callees.append(r.Callees.paItems[i]);
    // Both lists get the same length, with 0 for a missing call site, because _MakeChildren reads
    // them with one index.
    c.CallSites.append(i < r.CallSites.NumItems ? r.CallSites.paItems[i] : 0);
  }
  return c;
}

// A function item of a graph row, or a function-pointer entry without one.
CCallGraphItem* _NewItem(U32 SymIndex) {
  CCallGraphItem* p = new CCallGraphItem;
  // Set before the row is looked up, so that entries without a row can still be grouped by their
  // callee.
  p->CalleeSym = SymIndex;
  const I32 Row = ELFP_CallGraphRowOfSym(SymIndex);
  if (Row < 0) {
    p->Kind = CG_ITEM_FP_CALL;
    return p;
  }
  // Reads the shared graph, so callers hold ELF_Mutex().
  p->Row = _CopyRow(ELFP_CallGraph.paRows[Row]);
  p->Func = ELF_GetFuncAtAddr(p->Row.FuncStart, false);
  p->Loc = ELF_GetSrcLoc(p->Row.FuncStart);
  return p;
}

// Turns a function item into the entry of a call back into its own call path.
void _MakeRecursion(CCallGraphItem* p) {
  p->Kind = CG_ITEM_RECURSION;
  // The flag together with the figures below makes the stack columns and the code total read "N/A"
  // for this entry.
  p->Row.CgFlags = CG_RECURSION_BELOW;
  p->Row.OwnStack = -1;
  p->Row.MaxStack = -1;
  p->Row.MaxCodeSize = 0;
  // Without its symbol index the entry has no graph row, so _MakeChildren stops here and the tree
  // stays finite. CalleeSym still holds the function, which grouping needs.
  p->Row.SymIndex = _NO_SYM;
  p->Suffix = QStringLiteral("<recursion>");
}

// The text of catalogue message 167: code not analysed yet.
QString _NotAnalyzedText() {
  char acText[256];
  return QString::fromUtf8(MSG_Format(MSG_RAM_CODE_NOT_READY, acText, sizeof(acText)));
}

bool _OnPath(const CCallGraphItem* pItem, U32 SymIndex) {
  // The search begins with the item itself, so a function that calls itself directly is found too.
  // Recursion entries have lost their symbol index and do not count as the function.
  for (const CCallGraphItem* p = pItem; p != nullptr; p = p->pParent) {
    if (p->Row.SymIndex == SymIndex) return true;
  }
  return false;
}

// Sets parent links and positions below the item again.
void _Relink(CCallGraphItem* pItem) {
  for (int i = 0; i < pItem->Children.size(); ++i) {
    CCallGraphItem* c = pItem->Children[i];
    c->pParent = pItem;
    // IndexOf builds the model index from this number, so it has to equal the item's place in its
    // parent's list.
    c->Pos = i;
    _Relink(c);
  }
}

bool _NotAnalyzed(const CCallGraphItem* p) {
  return p->Func != 0 && p->Row.FuncStart != ~0ull && !Core::HasInstInfo(p->Row.FuncStart);
}

// Exported addresses carry the "0x" prefix and no grouping; on screen it is the other way round.
QString _Addrs(const QList<U64>& Addrs, bool Export) {
  QStringList Parts;
  const U32 Digits = 2 * Core::Info.CodeAddrSize;
  for (U64 a : Addrs)
    Parts.append(StrConv::HexToStr(a, Digits, Export, !Export, false));
  return Parts.join(QStringLiteral(", "));
}

// A call site without a known file adds an empty part instead of being dropped, so the n-th
// location still belongs to the n-th address of the Call Site PC column.
QString _Locs(const QList<CSrcLoc>& Locs) {
  QStringList Parts;
  for (const CSrcLoc& l : Locs)
    Parts.append(l.FileNo != 0 && l.FileNo != 0xFFFFFFFF ? l.ToString() : QString());
  return Parts.join(QStringLiteral(", "));
}

// The figure of a total column: value, "+" when something below could not be followed.
QString _Total(bool Unresolved, bool Known, const QString& Value) {
  // A complete figure is returned as it is, even 0. An incomplete 48 becomes "48+", since at least
  // that much is known, and an incomplete figure without a known value becomes "N/A".
  if (!Unresolved) return Value;
  return Known ? Value + QLatin1Char('+') : QStringLiteral("N/A");
}

I32 _CodeLocal(const CG_ROW_COPY& r) {
  return (I32)(r.FuncEnd - r.FuncStart);
}

} // namespace

I32 CCallGraphItem::GraphRow() const {
  // Looked up on each call instead of being stored; items that stand for no function give a
  // negative row.
  return ELFP_CallGraphRowOfSym(Row.SymIndex);
}

CCallGraphDataModel::CCallGraphDataModel(QAbstractItemView* pView) : CTableModel(pView) {
  setObjectName(QStringLiteral("CallGraphDataModel"));
}

CCallGraphDataModel::~CCallGraphDataModel() {
  qDeleteAll(_TopLevel);
}

// ---- Qt model interface -------------------------------------------------------------------------

CCallGraphItem* CCallGraphDataModel::ItemOf(const QModelIndex& Index) const {
  // The pointer inside an index means something only to the model that made it, so indexes of
  // other models give null.
  return Index.isValid() && Index.model() == this
             ? static_cast<CCallGraphItem*>(Index.internalPointer())
             : nullptr;
}

QModelIndex CCallGraphDataModel::IndexOf(const CCallGraphItem* pItem, int Column) const {
  // Qt stores a non-const pointer in the index; the cast only serves that signature.
  return pItem ? createIndex(pItem->Pos, Column, const_cast<CCallGraphItem*>(pItem))
               : QModelIndex();
}

QModelIndex CCallGraphDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column < 0 || Column >= NUM_COLUMNS || Row < 0) return QModelIndex();
  const CCallGraphItem* p = ItemOf(Parent);
  const QList<CCallGraphItem*>& List = p ? p->Children : _TopLevel;
  // A valid parent of another model also gives a null item, and List is then the top level. This
  // check keeps such a parent from being treated as the root.
  if (Parent.isValid() && p == nullptr) return QModelIndex();
  return Row < List.size() ? createIndex(Row, Column, List[Row]) : QModelIndex();
}

QModelIndex CCallGraphDataModel::parent(const QModelIndex& Index) const {
  const CCallGraphItem* p = ItemOf(Index);
  return p && p->pParent ? IndexOf(p->pParent) : QModelIndex();
}

int CCallGraphDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return _TopLevel.size();
  const CCallGraphItem* p = ItemOf(Parent);
  // By Qt's convention only column 0 has children.
  return p && Parent.column() == 0 ? p->Children.size() : 0;
}

int CCallGraphDataModel::columnCount(const QModelIndex&) const {
  return NUM_COLUMNS;
}

bool CCallGraphDataModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return true;
  // Counts only children that were already made. An item therefore looks like a leaf until
  // AddChildren has run for it, which is why AddGrandChildren prepares the level below the visible
  // one.
  return rowCount(Parent) > 0;
}

QVariant CCallGraphDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Section >= 0 && Section < NUM_COLUMNS && Orientation == Qt::Horizontal) {
    if (Role == Qt::DisplayRole) return QString::fromLatin1(_aHeaders[Section]);
    if (Role == ROLE_COLUMN_FLAGS) return _aColumnKinds[Section];
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

static int _NamePrefs() {
  // Packs the two settings into a number from 0 to 3 that serves as the key of the name cache.
  // Another setting that changes names needs its own bit here, or old texts would stay in use.
  return (SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES) != 0 ? 1 : 0) |
         (SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES) != 0 ? 2 : 0);
}

// Formatted once per item and preference setting: sorting asks for every name many times.
const QString& CCallGraphDataModel::_NameText(const CCallGraphItem* p) const {
  const int Prefs = _NamePrefs();
  if (p->NameTextPrefs == Prefs) return p->NameText;
  const QString Name = ELF_GetSymDisplayName(p->Func);
  p->NameText = p->Suffix.isEmpty() ? Name : Name + QLatin1Char(' ') + p->Suffix;
  p->NameTextPrefs = Prefs;
  return p->NameText;
}

QString CCallGraphDataModel::_DisplayText(const CCallGraphItem* p, int Column) const {
  const CG_ROW_COPY& r = p->Row;
  const bool Unresolved = r.CgFlags != 0;
  switch (Column) {
  case COL_NAME: {
    if (p->Func == 0) return QStringLiteral("<fp-call>");
    return _NameText(p);
  }
  case COL_STACK_TOTAL:
    // An item without callees shows its local figure as the total, "N/A" included.
    if (!p->HasCallees()) return _DisplayText(p, COL_STACK_LOCAL);
    return _Total(Unresolved, r.MaxStack > 0, StrConv::I32ToStr(r.MaxStack, true));
  case COL_STACK_LOCAL:
    return r.OwnStack < 0 ? QStringLiteral("N/A") : StrConv::I32ToStr(r.OwnStack, true);
  case COL_CODE_TOTAL:
    if (!p->HasCallees()) return _DisplayText(p, COL_CODE_LOCAL);
    return _Total(Unresolved, r.MaxCodeSize != 0, StrConv::U64ToStr(r.MaxCodeSize, true));
  case COL_CODE_LOCAL:
    return StrConv::U64ToStr(r.FuncEnd - r.FuncStart, true);
  case COL_DEPTH: {
    // The low 8 bits of Levels are the depth. The marks are added only to a depth other than 0, so
    // 2 with CG_RECURSION_BELOW reads "2 + R".
    const U32 Depth = (U32)r.Levels & 0xFF;
    QString Text = QString::number(Depth);
    for (const auto& Mark : _aDepthMarks) {
      if (Depth != 0 && (r.CgFlags & Mark.Flag)) Text += QLatin1String(Mark.sText);
    }
    return Text;
  }
  case COL_CALLED_FROM:
    return _Locs(p->CallSiteLocs);
  case COL_CALL_SITE_PC:
    return _Addrs(p->CallSites, false);
  default:
    return QString();
  }
}

// Follows the cases of _DisplayText: a total shown as "N/A" becomes -1 and sorts below every real
// figure. Columns without a number of their own return an invalid value, and data() then asks the
// base class.
QVariant CCallGraphDataModel::_SortValue(const CCallGraphItem* p, int Column) const {
  const CG_ROW_COPY& r = p->Row;
  const bool Resolved = r.CgFlags == 0;
  switch (Column) {
  case COL_STACK_TOTAL:
    if (!p->HasCallees()) return r.OwnStack < 0 ? -1 : r.OwnStack;
    return Resolved || r.MaxStack > 0 ? r.MaxStack : -1;
  case COL_STACK_LOCAL:
    return r.OwnStack;
  case COL_CODE_TOTAL:
    if (!p->HasCallees()) return _CodeLocal(r);
    return Resolved || r.MaxCodeSize != 0 ? (I32)r.MaxCodeSize : -1;
  case COL_CODE_LOCAL:
    return QVariant::fromValue<U64>(r.FuncEnd - r.FuncStart);
  case COL_DEPTH:
    return (U32)r.Levels;
  case COL_CALL_SITE_PC:
    // An entry that groups several calls is sorted by its first call site.
    return QVariant::fromValue<U64>(p->CallSites.isEmpty() ? 0 : p->CallSites.first());
  default:
    return QVariant();
  }
}

QVariant CCallGraphDataModel::_Decoration(const CCallGraphItem* p, int Column) const {
  if (Column == COL_NAME) {
    // The icon belongs to the function's start address, so function-pointer entries have none.
    return p->Func != 0 ? CViewData::GetBPIcon(p->Row.FuncStart, true) : QVariant();
  }
  // The same test as for the tooltip in data(), so the icon and its explanation appear together.
  if ((Column == COL_STACK_TOTAL || Column == COL_STACK_LOCAL) && _NotAnalyzed(p))
    return QIcon(QStringLiteral(":/Resources/Icons/exclamation-small.png"));
  return QVariant();
}

QVariant CCallGraphDataModel::data(const QModelIndex& Index, int Role) const {
  const CCallGraphItem* p = ItemOf(Index);
  if (p == nullptr) return QVariant();
  const int Column = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
    return _DisplayText(p, Column);
  case ROLE_RAW_VALUE: {
    const QVariant v = _SortValue(p, Column);
    return v.isValid() ? v : CTableModel::data(Index, Role);
  }
  case ROLE_SUM_VALUE:
    // Each item counts as 1, so the sum over the name column is the number of items.
    if (Column == COL_NAME) return 1;
    // Relies on the column order: the numeric columns that can be added up end with the depth, and
    // the call site columns after it have no sum.
    return Column <= COL_DEPTH ? _SortValue(p, Column) : QVariant();
  case ROLE_TOTAL_INCOMPLETE:
    if (Column == COL_STACK_TOTAL || Column == COL_CODE_TOTAL) return p->Row.CgFlags != 0;
    return CTableModel::data(Index, Role);
  case ROLE_RIGHT_DECORATION:
  case ROLE_TOTAL_ICON:
    return Column == COL_STACK_LOCAL ? QVariant(1) : QVariant();
  case ROLE_EXPORT_TEXT:
    return Column == COL_CALL_SITE_PC ? _Addrs(p->CallSites, true) : _DisplayText(p, Column);
  case Qt::DecorationRole:
    return _Decoration(p, Column);
  case Qt::ToolTipRole:
    if ((Column == COL_STACK_TOTAL || Column == COL_STACK_LOCAL) && _NotAnalyzed(p))
      return _NotAnalyzedText();
    return QVariant();
  default:
    return CTableModel::data(Index, Role);
  }
}

// ---- Building -----------------------------------------------------------------------------------

void CCallGraphDataModel::Clear() {
  // The items are deleted inside the reset, because existing model indexes hold pointers to them
  // and views must drop those.
  BeginResetModel();
  qDeleteAll(_TopLevel);
  _TopLevel.clear();
  EndResetModel();
}

void CCallGraphDataModel::WalkFrom(int GraphRow) {
  // Fill already holds this mutex when it calls here, so ELF_Mutex() has to be recursive.
  QMutexLocker Lock(&ELF_Mutex());
  // The last walked row is remembered in the shared graph, so asking for the same row again costs
  // nothing. Negative rows are ignored.
  if (ELFP_CallGraph.NumRows == 0 || GraphRow < 0 || GraphRow == ELFP_CallGraph.LastWalkedRow)
    return;
  ELFP_CallGraph.LastWalkedRow = GraphRow;
  ELFP_CallGraphGetDepth(GraphRow);
}

void CCallGraphDataModel::Fill() {
  QMutexLocker Lock(&ELF_Mutex());
  BeginResetModel();
  qDeleteAll(_TopLevel);
  _TopLevel.clear();
  const bool RootsOnly = SYSVAR_GetInt(PREF_CG_GROUP_BY_ROOT_FUNCS) != 0;
  for (U32 i = 0; i < ELFP_CallGraph.NumRows; ++i) {
    const CALLGRAPH_ROW& r = ELFP_CallGraph.paRows[i];
    if (RootsOnly && !r.bIsRoot) continue;
    // The walk has to come before _NewItem, which copies the row: figures that the walk writes
    // later would not reach the item.
    WalkFrom((int)i);
    CCallGraphItem* p = _NewItem(r.SymIndex);
    p->Pos = _TopLevel.size();
    _TopLevel.append(p);
    // Only the first level is made here, enough for the view to see which items can be opened.
    // Deeper levels follow through AddChildren.
    _MakeChildren(p);
  }
  EndResetModel();
}

void CCallGraphDataModel::_MakeChildren(CCallGraphItem* pItem) {
  // Stops for items that are already filled and for those without a graph row, which covers
  // function-pointer and recursion entries.
  if (!pItem->Children.isEmpty() || pItem->GraphRow() < 0 || !pItem->HasCallees()) return;
  QSet<U32> Seen;
  for (int i = 0; i < pItem->Row.Callees.size(); ++i) {
    const U32 e = (U32)pItem->Row.Callees[i];
    const U64 a = pItem->Row.CallSites[i];
    // Without GroupCallees each call site gets an entry of its own, even for the same callee.
    if (GroupCallees && Seen.contains(e)) {
      // Calls join the entry made for the same callee: a recursion entry keeps the function
      // it stands for, a function-pointer entry has none, so the two never mix.
      for (CCallGraphItem* c : pItem->Children) {
        if (c->CalleeSym != e) continue;
        c->CallSites.append(a);
        c->CallSiteLocs.append(ELF_GetSrcLoc(a));
        break;
      }
      continue;
    }
    CCallGraphItem* c = _NewItem(e);
    c->CallSites.append(a);
    c->CallSiteLocs.append(ELF_GetSrcLoc(a));
    // The path is checked from pItem upwards, as c has no parent link yet. If A calls B and B
    // calls A, the A below B finds the outer A and becomes a recursion entry.
    if (c->Kind == CG_ITEM_FUNC && _OnPath(pItem, e)) _MakeRecursion(c);
    c->Pos = pItem->Children.size();
    c->Level = pItem->Level + 1;
    c->pParent = pItem;
    pItem->Children.append(c);
    Seen.insert(e);
  }
  _Relink(pItem);
}

void CCallGraphDataModel::AddChildren(CCallGraphItem* pItem) {
  if (pItem == nullptr || !pItem->Children.isEmpty()) return;
  QMutexLocker Lock(&ELF_Mutex());
  // The children are made first and announced as one insertion.
  CCallGraphItem Probe;
  // Probe takes over the row, the level and the parent of the real item, so recursion is detected
  // and levels are counted as if the children were made in place, while the model stays unchanged.
  Probe.Row = pItem->Row;
  Probe.Level = pItem->Level;
  Probe.pParent = pItem->pParent;
  _MakeChildren(&Probe);
  // Nothing is announced for an empty list, as the last row would be -1.
  if (Probe.Children.isEmpty()) return;
  beginInsertRows(IndexOf(pItem), 0, Probe.Children.size() - 1);
  // The swap leaves Probe with the item's empty list, so the children no longer belong to the
  // local object when it is destroyed.
  pItem->Children.swap(Probe.Children);
  // Until now the children name Probe as their parent. The links must be right before
  // endInsertRows, when views start to ask for parents.
  _Relink(pItem);
  endInsertRows();
}

// For an item whose children are on view: gives each of them its own children, so that the view
// can tell which can be opened.
void CCallGraphDataModel::AddGrandChildren(CCallGraphItem* pItem) {
  if (pItem == nullptr) return;
  for (CCallGraphItem* c : pItem->Children)
    AddChildren(c);
}

int CCallGraphDataModel::FindTopLevelItem(int GraphRow) const {
  for (int i = 0; i < _TopLevel.size(); ++i) {
    // Without the test for 0 or more, a GraphRow of -1 would match any item that has no row.
    if (GraphRow >= 0 && _TopLevel[i]->GraphRow() == GraphRow) return i;
  }
  return -1;
}

void CCallGraphDataModel::PopulatePath(const QList<int>& Rows) {
  const int Top = Rows.isEmpty() ? -1 : FindTopLevelItem(Rows[0]);
  if (Top < 0) return;
  WalkFrom(Rows[0]);
  CCallGraphItem* p = _TopLevel[Top];
  for (int k = 1; k < Rows.size() && p != nullptr; ++k) {
    // The children of p exist at this point, from Fill for the first item and from the previous
    // round for later ones. For a path A, B, C the first round fills B and steps to it, the second
    // fills C. The last item reached thus has its children as well.
    AddGrandChildren(p);
    CCallGraphItem* pNext = nullptr;
    for (CCallGraphItem* c : p->Children) {
      if (c->GraphRow() == Rows[k]) {
        pNext = c;
        break;
      }
    }
    // If a row of the path is not among the children, this is null and the loop ends, leaving the
    // part built so far.
    p = pNext;
  }
}

QList<int> CCallGraphDataModel::FindPathToFunction(const QString& Text) {
  U64 Addr = CExpression::EvaluateText(Text, CSrcLoc()).GetAddress();
  if (Addr == ~0ull) return {};
  QMutexLocker Lock(&ELF_Mutex());
  // The symbol search works on the addresses of the program file, so an address in relocated code
  // has to be converted back first.
  if (ELFP_GetNumSymRelocs() != 0) Addr = ELFP_UnrelocateAddr(Addr, 0);
  const I64 Sym = ELFP_FindElfSymByAddr(ELFP_GetProgramFile(), Addr, false);
  const I32 Target = Sym >= 0 ? ELFP_CallGraphRowOfSym((U64)Sym) : -1;
  if (Target < 0) return {};
  // The first top-level item from which the target can be reached decides the path; it need not be
  // the shortest. The visit counter starts at 0 for each of them, so one long search takes nothing
  // from the next.
  for (const CCallGraphItem* p : _TopLevel) {
    const I32 Row = p->GraphRow();
    if (Row < 0) continue;
    U32 aPath[MAX_PATH] = {};
    U32 Visits = 0;
    const I32 n = ELFP_CallGraphFindPath((U32)Row, (U32)Target, 0, &Visits, MAX_PATH, aPath);
    if (n <= 0) continue;
    QList<int> Path;
    for (I32 i = 0; i < n; ++i)
      Path.append((int)aPath[i]);
    return Path;
  }
  return {};
}

namespace {
I32 _StackMetric(I32 Row) {
  // A row outside the graph, such as the -1 of a callee without a row, gets -1 as its metric.
  return Row >= 0 && Row < (I32)ELFP_CallGraph.NumRows ? ELFP_CallGraph.paRows[Row].MaxStack : -1;
}
} // namespace

QList<int> CCallGraphDataModel::GetMaxStackPath(const CCallGraphItem* pItem) const {
  QList<int> Path;
  if (pItem == nullptr) return Path;
  // Walks up to the top level and puts each row in front, so the path reads from the outermost
  // caller down to the item.
  for (const CCallGraphItem* p = pItem->pParent; p != nullptr; p = p->pParent)
    Path.prepend(p->GraphRow());
  const I32 Row = pItem->GraphRow();
  // A recursion or function-pointer entry has no row to follow, so the path ends with its callers.
  if (Row < 0) return Path;
  QMutexLocker Lock(&ELF_Mutex());
  U32 aPath[MAX_PATH] = {(U32)Row};
  U32 Visits = 0, Num = 1;
  const I32 Pos = ELFP_CallGraphPickCallee((U32)Row, &_StackMetric, 1, aPath);
  if (Pos >= 0) {
    // Pos is a position in the callee list, not a row, and the list holds symbol indexes; hence
    // the conversion.
    aPath[1] = (U32)ELFP_CallGraphRowOfSym(ELFP_CallGraph.paRows[Row].Callees.paItems[Pos]);
    // The first two places hold the item and its chosen callee, and the call returns how many rows
    // it added from place 2 on. If it adds 3, Num is 5. Without a chosen callee Num stays 1 and
    // only the item itself is appended.
    Num = 2 + (U32)ELFP_CallGraphFollowMax(aPath[1], &_StackMetric, 2, &Visits, MAX_PATH, aPath);
  }
  for (U32 i = 0; i < Num; ++i)
    Path.append((int)aPath[i]);
  return Path;
}
