// The functions model.
#include "gui/windows/callgraph/CFunctionsDataModel.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QPalette>

#include "core/coreif.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/corequery.h"
#include "gui/framework/viewdata.h"
#include "symbols/symdb.h"

namespace {

// Builds the function list as a tree, with functions on the top level and their inline expansions
// below, and serves it to Qt. Fill makes the items through MakeItem, merges some entries of the
// same name and sets the parent links last. Class, file, location and instruction count are found
// when first asked for and kept in the item. Name texts and sort keys are kept together with the
// name preferences they were made for, and are made again when those differ. Item pointers travel
// inside the model indexes, so items are deleted only within a model reset or with the model.
const char* const _aHeaders[CFunctionsDataModel::NUM_COLUMNS] = {"Name",   "Address", "Size",
                                                                 "#Insts", "Class",   "Source"};
const int _aColumnKinds[CFunctionsDataModel::NUM_COLUMNS] = {
    COL_TEXT, COL_NUMERIC | COL_HEX, COL_NUMERIC | COL_DEC, COL_NUMERIC | COL_DEC, COL_TEXT,
    COL_TEXT};

const U32 _KIND_INLINED = 0x1D; // DWARF tag of an inlined-subroutine instance
// The class-like scopes, in the order they are tried.
const U32 _aClassKinds[] = {0x13, 0x02, 0x04, 0x17};
const char* const _sSrcFilter = "*.h *.c *.hpp *.cpp *.hh *.cc *.H *.C *.hxx *.cxx *.s";

QString _Addr(U64 Addr, bool Export) {
  // Two hex digits per address byte: a 4-byte code address gets a width of 8.
  return StrConv::HexToStr(Addr, 2 * Core::Info.CodeAddrSize, Export, !Export, false);
}

// The decorations, by index for CFunctionsDataModel::_CachedIcon.
const char* const _aIconFiles[] = {"edit-vertical-alignment.png",
                                   "edit-vertical-alignment-bright.png", "exclamation-small.png"};
// The order must match _aIconFiles, since the values index the icon list made from it.
enum { _ICON_INLINED, _ICON_INLINED_BRIGHT, _ICON_WARNING };

// Sets parent links and positions of the children again.
void _Relink(CFunctionsItem* pItem) {
  // Needed after Fill has moved children between entries, as they bring their old positions along:
  // two children added to an entry with three go from 0 and 1 to 3 and 4.
  for (int i = 0; i < pItem->Children.size(); ++i) {
    pItem->Children[i]->pParent = pItem;
    pItem->Children[i]->Pos = i;
  }
}

bool _IsDuplicate(const CFunctionsItem* pItem, const CFunctionsItem* c) {
  for (const CFunctionsItem* x : pItem->Children) {
    // The same symbol or the same range counts as a duplicate. Two expansions at 0x100 with size 8
    // become one; sizes 8 and 12 at 0x100 both stay.
    if (x->Func == c->Func || (x->Start == c->Start && x->Size == c->Size)) return true;
  }
  return false;
}

void _AddExpansions(CFunctionsItem* pItem) {
  for (ELF_SYM_HANDLE x : ELF_GetInlineExpansions(pItem->Func)) {
    CFunctionsItem* c = CFunctionsDataModel::MakeItem(x);
    // The null test has to come first, as MakeItem returns null for an expansion without a size.
    // Deleting null below does nothing.
    if (c == nullptr || c->Size == 0 || c->Start == 0 || _IsDuplicate(pItem, c)) {
      delete c;
      continue;
    }
    // Taken before the append, when the list size is the index the child is about to get.
    c->Pos = pItem->Children.size();
    pItem->Children.append(c);
  }
}

} // namespace

CFunctionsItem::LAZY& CFunctionsItem::_Lazy() const {
  // Allocated on first use, so items nobody asks for these values stay small.
  if (!_pLazy) _pLazy.reset(new LAZY);
  return *_pLazy;
}

const QString& CFunctionsItem::GetClassName() const {
  LAZY& L = _Lazy();
  // A flag and not a test for an empty name, since a function outside any class has an empty one
  // and would be searched for each time.
  if (!L.bClassMade) {
    L.bClassMade = true;
    QMutexLocker Lock(&ELF_Mutex());
    const U32 NumKinds = sizeof(_aClassKinds) / sizeof(_aClassKinds[0]);
    L.ClassName = ELF_GetSymName(ELF_FindEnclosingSymOfKind(Func, NumKinds, _aClassKinds));
  }
  return L.ClassName;
}

// The file-name part of the function's source file, for entries whose location has none.
const QString& CFunctionsItem::GetFileName() const {
  LAZY& L = _Lazy();
  if (!L.bFileMade) {
    L.bFileMade = true;
    QString Path = GetLoc().GetFilePath();
    if (Path.isEmpty()) Path = ELF_GetSymDeclSrcLoc(Func).GetFilePath();
    if (Path.isEmpty()) {
      // The last resort, after the location and the declaration gave no path. The path counts only
      // if it looks like a source file: main.c is kept, main.o is dropped and the name stays
      // empty.
      Path = ELF_GetFuncSrcFilePath(Func);
      if (!YFile::MatchesFilter(Path, QLatin1String(_sSrcFilter))) Path.clear();
    }
    L.FileName = YFile::GetFileName(Path);
  }
  return L.FileName;
}

// Counting is a fifth of filling the window on a large program, and only the rows drawn or a
// sort by the column need it.
I32 CFunctionsItem::GetNumInsts() const {
  // Negative means not counted yet; 0 is a real result and is kept. An entry with children takes
  // the count of its first child instead of its own.
  if (NumInsts < 0) {
    NumInsts =
        !Children.isEmpty() ? Children.first()->GetNumInsts() : (I32)ELF_GetFuncInstCount(Func);
  }
  return NumInsts;
}

const CSrcLoc& CFunctionsItem::GetLoc() const {
  if (!bLocMade) {
    // Set even if the lookup finds no valid location, so it is not tried again.
    bLocMade = true;
    Loc = bInline ? ELF_GetSymSrcLoc(Func) : ELF_GetFuncSrcLoc(Func);
  }
  return Loc;
}

ELF_SYM_HANDLE CFunctionsItem::GetInliningFunc() const {
  if (!bInline) return 0;
  LAZY& L = _Lazy();
  if (!L.bInliningMade) {
    L.bInliningMade = true;
    L.InliningFunc = ELF_GetParentFunc(Func);
    // Without a parent function in the symbol data, the function at the start address is taken.
    if (L.InliningFunc == 0) L.InliningFunc = ELF_GetFuncAtAddr(Start, true);
  }
  return L.InliningFunc;
}

CFunctionsDataModel::CFunctionsDataModel(QAbstractItemView* pView) : CTableModel(pView) {
  setObjectName(QStringLiteral("FunctionsDataModel"));
}

CFunctionsDataModel::~CFunctionsDataModel() {
  qDeleteAll(_TopLevel);
}

// ---- Building -----------------------------------------------------------------------------------

CFunctionsItem* CFunctionsDataModel::MakeItem(ELF_SYM_HANDLE Func) {
  if (Func == 0) return nullptr;
  CFunctionsItem* p = new CFunctionsItem;
  p->Func = Func;
  p->bInline = ELF_GetSymKind(Func) == _KIND_INLINED;
  const CAddrRange Range = ELF_GetFuncAddrRange(Func);
  p->Start = Range.Start;
  p->Size = Range.Size;
  // Only an inlined instance is refused for having no size. An ordinary function of size 0 gets an
  // entry, with its address column left blank. The caller owns the item returned.
  if (p->bInline && p->Size == 0) {
    delete p;
    return nullptr;
  }
  _AddExpansions(p);
  return p;
}

void CFunctionsDataModel::Fill() {
  // Must come before the items are deleted, because the views still hold indexes that point to
  // them.
  BeginResetModel();
  // The keys hold item pointers. The value -1 equals no preference combination, so they are made
  // again before the next use.
  _NameKeysPrefs = -1;
  const QSymList Funcs = ELF_GetFuncs();
  qDeleteAll(_TopLevel);
  _TopLevel.clear();
  QHash<QString, int> ByName;
  for (ELF_SYM_HANDLE h : Funcs) {
    const QString Name = ELF_GetSymName(h);
    const QString Trimmed = Name.trimmed();
    // Blank names and those starting with a dollar sign get no entry: $d is left out, main stays.
    if (Trimmed.isEmpty() || Trimmed.startsWith(QLatin1Char('$'))) continue;
    CFunctionsItem* p = MakeItem(h);
    if (p == nullptr) continue;
    auto It = ByName.constFind(Name);
    // Only a function that has expansions is merged into an existing entry; one without them gets
    // a row of its own even if the name is taken.
    if (!p->Children.isEmpty() && It != ByName.constEnd()) {
      // A later function of the same name lends its expansions to the first one's entry.
      _TopLevel[*It]->Children.append(p->Children);
      // The children belong to the other entry now. The list is emptied so that deleting p cannot
      // take them along.
      p->Children.clear();
      delete p;
      continue;
    }
    // Replaces the position stored for an earlier entry of this name. With plain entries at 0 and
    // 1, the expansions of a third function go to entry 1.
    ByName.insert(Name, _TopLevel.size());
    _TopLevel.append(p);
  }
  for (int i = 0; i < _TopLevel.size(); ++i) {
    _TopLevel[i]->Pos = i;
    _TopLevel[i]->pParent = nullptr;
    _Relink(_TopLevel[i]);
  }
  EndResetModel();
}

void CFunctionsDataModel::Clear() {
  BeginResetModel();
  _NameKeysPrefs = -1;
  qDeleteAll(_TopLevel);
  _TopLevel.clear();
  EndResetModel();
}

void CFunctionsDataModel::UpdateInstCounts() {
  for (CFunctionsItem* p : _TopLevel) {
    // The counts are only dropped here; GetNumInsts makes them again for the rows that are drawn
    // or sorted.
    p->ForgetNumInsts();
  }
  NotifyDataChanged(QModelIndex(), QModelIndex());
}

// ---- Qt model interface -------------------------------------------------------------------------

CFunctionsItem* CFunctionsDataModel::ItemOf(const QModelIndex& Index) const {
  // An index of another model, such as a sorting proxy, gives null, because its internal pointer
  // is not one of these items.
  return Index.isValid() && Index.model() == this
             ? static_cast<CFunctionsItem*>(Index.internalPointer())
             : nullptr;
}

QModelIndex CFunctionsDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column < 0 || Column >= NUM_COLUMNS || Row < 0) return QModelIndex();
  const CFunctionsItem* p = ItemOf(Parent);
  // A valid parent without an item belongs to another model and must not be answered with
  // top-level rows.
  if (Parent.isValid() && p == nullptr) return QModelIndex();
  const QList<CFunctionsItem*>& List = p ? p->Children : _TopLevel;
  return Row < List.size() ? createIndex(Row, Column, List[Row]) : QModelIndex();
}

QModelIndex CFunctionsDataModel::parent(const QModelIndex& Index) const {
  const CFunctionsItem* p = ItemOf(Index);
  // Parents are given in column 0, the only column for which rowCount reports children.
  return p && p->pParent ? createIndex(p->pParent->Pos, 0, p->pParent) : QModelIndex();
}

int CFunctionsDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return _TopLevel.size();
  const CFunctionsItem* p = ItemOf(Parent);
  return p && Parent.column() == 0 ? p->Children.size() : 0;
}

int CFunctionsDataModel::columnCount(const QModelIndex&) const {
  return NUM_COLUMNS;
}

bool CFunctionsDataModel::hasChildren(const QModelIndex& Parent) const {
  // The root claims children even when the list is empty.
  return !Parent.isValid() || rowCount(Parent) > 0;
}

QVariant CFunctionsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Section >= 0 && Section < NUM_COLUMNS) {
    if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal)
      return QString::fromLatin1(_aHeaders[Section]);
    if (Role == ROLE_COLUMN_FLAGS) return _aColumnKinds[Section];
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

bool CFunctionsDataModel::GetInlinedStartAddr(const QModelIndex& Index, U64* pAddr) const {
  const CFunctionsItem* p = ItemOf(Index);
  // Top-level entries are refused, and *pAddr is then left unchanged.
  if (p == nullptr || p->pParent == nullptr) return false;
  *pAddr = p->Start;
  return true;
}

const QIcon& CFunctionsDataModel::_CachedIcon(int Which) const {
  // The icons are loaded on first use and then kept for the life of the model.
  if (_Icons.isEmpty()) {
    for (const char* sName : _aIconFiles)
      _Icons.append(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sName)));
  }
  return _Icons[Which];
}

static int _NamePrefs() {
  // One bit per preference that changes the names, giving 0 to 3; with both on it is 3. Caches
  // compare this number with the one they were made for.
  return (SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES) != 0 ? 1 : 0) |
         (SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES) != 0 ? 2 : 0);
}

const QString* CFunctionsDataModel::NameStart(const CFunctionsItem* p) const {
  if (p->bInline) return nullptr;
  const int Prefs = _NamePrefs();
  // The text is stored in the item, so the pointer returned is good only while the item lives, and
  // its text changes with the preferences.
  if (p->NameStartPrefs == Prefs) return &p->NameStart;
  p->NameStart = ELF_GetSymDisplayNameStart(p->Func);
  p->NameStartPrefs = Prefs;
  return &p->NameStart;
}

const CFunctionsDataModel::NAME_KEY*
CFunctionsDataModel::TopLevelNameKey(const QModelIndex& Index) const {
  if (Index.model() != this || Index.row() < 0 || Index.row() >= _TopLevel.size()) return nullptr;
  const int Prefs = _NamePrefs();
  // Makes the keys of all top-level rows in one go, so a sort pays for them once.
  if (_NameKeysPrefs != Prefs) {
    _NameKeys.clear();
    _NameKeys.reserve(_TopLevel.size());
    for (const CFunctionsItem* p : _TopLevel) {
      NAME_KEY Key{p, 0, 0};
      const QString* pStart = NameStart(p);
      // At most eight characters fit into the 64 bits, so a length of 8 can also mean that more
      // text follows.
      const int Len = pStart != nullptr ? (int)qMin<qsizetype>(pStart->size(), 8) : 0;
      for (int i = 0; i < Len; ++i) {
        const char16_t c = pStart->at(i).unicode();
        // Text with a character outside ASCII cannot be ordered by bytes this way, so its key is
        // given up: Chars and Len both end as 0.
        if (c == 0 || c >= 0x80) {
          Key.Chars = 0;
          break;
        }
        // Lower-cases the letter and puts the first character into the top byte, so that comparing
        // the numbers compares the texts. "Ab" gives 0x6162000000000000.
        Key.Chars |= (U64)(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) << (56 - 8 * i);
      }
      Key.Len = Key.Chars != 0 ? Len : 0;
      _NameKeys.push_back(Key);
    }
    _NameKeysPrefs = Prefs;
  }
  const NAME_KEY& Key = _NameKeys[(size_t)Index.row()];
  // An index below a parent can have a row number that is also valid on the top level; comparing
  // the item pointers catches it and gives null.
  return Key.pItem == Index.internalPointer() ? &Key : nullptr;
}

const QString& CFunctionsDataModel::NameText(const CFunctionsItem* p) const {
  const int Prefs = _NamePrefs();
  if (p->NameTextPrefs == Prefs) return p->NameText;
  p->NameText = !p->bInline ? ELF_GetSymDisplayName(p->Func)
                            : QStringLiteral("inlined in") + QStringLiteral(":  ") +
                                  ELF_GetSymDisplayName(p->GetInliningFunc());
  p->NameTextPrefs = Prefs;
  return p->NameText;
}

QString CFunctionsDataModel::_DisplayText(const CFunctionsItem* p, int Column) const {
  switch (Column) {
  case COL_NAME:
    return NameText(p);
  case COL_ADDRESS:
    return p->Size == 0 ? QString() : _Addr(p->Start, false);
  case COL_SIZE:
    return StrConv::U64ToStr(p->Size, true);
  case COL_INSTS:
    return StrConv::I32ToStr(p->GetNumInsts(), true);
  case COL_CLASS:
    return p->GetClassName();
  case COL_SOURCE:
    return p->GetLoc().IsValid() ? p->GetLoc().ToString() : p->GetFileName();
  default:
    return QString();
  }
}

bool CFunctionsDataModel::_InstWarning(const CFunctionsItem* p) const {
  // The count is tested first, so a row with instructions never warns. With a count of 0 the
  // warning shows until startup is complete, and after that only where the core has no information
  // for the start address.
  return p->GetNumInsts() == 0 &&
         (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 || !Core::HasInstInfo(p->Start));
}

QVariant CFunctionsDataModel::data(const QModelIndex& Index, int Role) const {
  const CFunctionsItem* p = ItemOf(Index);
  if (p == nullptr) return QVariant();
  const int Column = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
    return _DisplayText(p, Column);
  case Qt::DecorationRole:
    if (Column == COL_NAME) {
      const QVariant BP =
          p->Start != 0 ? CViewData::GetBPIcon(p->Start, p->pParent == nullptr) : QVariant();
      // A breakpoint mark wins. Without one, a top-level entry shows nothing and an expansion
      // shows the inlining icon.
      if (BP.isValid() || p->pParent == nullptr) return BP;
      // The icon depends on the background: a white base has lightness 255 and gets the normal
      // one, a dark base of 30 the bright one.
      return _CachedIcon(QApplication::palette().color(QPalette::Base).lightness() > 99
                             ? _ICON_INLINED
                             : _ICON_INLINED_BRIGHT);
    }
    if (Column == COL_INSTS && _InstWarning(p)) return _CachedIcon(_ICON_WARNING);
    return QVariant();
  case Qt::ToolTipRole:
    // The same test as for the icon, so this text appears just where the warning is drawn.
    if (Column == COL_INSTS && _InstWarning(p)) {
      char acText[256];
      return QString::fromUtf8(MSG_Format(MSG_RAM_CODE_NOT_READY, acText, sizeof(acText)));
    }
    return GetToolTipData(Index);
  case ROLE_RAW_VALUE:
    if (Column == COL_ADDRESS) return QVariant::fromValue<U64>(p->Start);
    if (Column == COL_SIZE) return QVariant::fromValue<U64>(p->Size);
    if (Column == COL_INSTS) return p->GetNumInsts();
    return QVariant();
  case ROLE_TEXT_START: {
    const QString* pStart = Column == COL_NAME ? NameStart(p) : nullptr;
    return pStart != nullptr ? QVariant(*pStart) : QVariant();
  }
  case ROLE_EXPORT_TEXT:
    // Only the address is written differently for export. With size 0 it goes through
    // _DisplayText, which leaves it blank.
    return Column == COL_ADDRESS && p->Size != 0 ? _Addr(p->Start, true) : _DisplayText(p, Column);
  case ROLE_SUM_VALUE:
    // Each entry adds 1, so the sum over the name column is the number of entries.
    if (Column == COL_NAME) return 1;
    if (Column == COL_SIZE) return QVariant::fromValue<U64>(p->Size);
    if (Column == COL_INSTS) return p->GetNumInsts();
    return QVariant();
  case ROLE_RIGHT_DECORATION:
    return Column == COL_INSTS ? QVariant(1) : QVariant();
  case ROLE_TOTAL_ICON:
    return Column == COL_INSTS;
  case ROLE_TOOL_TIP_TITLE:
    return 0;
  default:
    return CTableModel::data(Index, Role);
  }
}
