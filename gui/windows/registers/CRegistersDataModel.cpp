// The register item tree: items, building from the description files, linking, the name and
// id indexes, lookups and the tree model.

#include "gui/windows/registers/CRegistersDataModel.h"

#include <algorithm>
#include <iterator>

#include <QVarLengthArray>

#include "core/coreif.h"
#include "core/util.h"
#include "core/xmldoc.h"
#include "device/coremod.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"

//
// Items
//

REG_ENUMS::const_iterator REG_ENUMS::constFind(U64 Value) const {
  // A set without a table is an empty set: constEnd() then wraps a null pointer, which equals
  // constBegin(), so loops over it end at once.
  if (!_pTable) return constEnd();
  // The binary search relies on the table being sorted by value. With values 0, 1 and 4, looking
  // up 2 stops at the entry of 4 and fails the equality test; looking up 9 stops at the end, which
  // must be tested before the entry is read.
  const auto It = std::lower_bound(_pTable->begin(), _pTable->end(), Value,
                                   [](const ENTRY& e, U64 v) { return e.Value < v; });
  if (It == _pTable->end() || It->Value != Value) return constEnd();
  return const_iterator(&*It);
}

REG_ENUM_VALUE REG_ENUMS::value(U64 Value) const {
  const const_iterator It = constFind(Value);
  return It != constEnd() ? *It : REG_ENUM_VALUE();
}

QList<U64> REG_ENUMS::keys() const {
  QList<U64> Keys;
  Keys.reserve(size());
  for (const_iterator It = constBegin(); It != constEnd(); ++It)
    Keys.append(It.key());
  return Keys;
}

U64 _RegDefaultWidth() {
  // RegSize counts bytes and item widths count bits, so 4 gives 32.
  return (U64)Core::Info.RegSize * 8;
}

REG_ITEM* _RegNewItem(U32 Kind) {
  REG_ITEM* pItem = new REG_ITEM;
  pItem->Kind = Kind;
  pItem->Size = _RegDefaultWidth();
  return pItem;
}

// Makes a deep copy that the caller owns. Parent and row are cleared at each level of the copy;
// they become valid again when _Link runs over the tree the copy was put in.
REG_ITEM* _RegCopyItem(const REG_ITEM* pItem) {
  REG_ITEM* pCopy = new REG_ITEM(*pItem);
  if (pCopy->Size == 0) pCopy->Size = _RegDefaultWidth();
  pCopy->pParent = nullptr;
  pCopy->Row = 0;
  // The copied list still holds the source's child pointers. Iterating by reference detaches the
  // list from the source's and replaces each pointer with a copy, so that the two trees do not
  // delete the same children.
  for (REG_ITEM*& pChild : pCopy->Children)
    pChild = _RegCopyItem(pChild);
  return pCopy;
}

// Counts the item itself as well, so a register with three fields gives 4.
U64 _RegCountItems(const REG_ITEM* pItem) {
  U64 Count = 1;
  for (const REG_ITEM* pChild : pItem->Children)
    Count += _RegCountItems(pChild);
  return Count;
}

void _RegDeleteItem(REG_ITEM* pItem) {
  if (pItem == nullptr) return;
  // Children go before their owner. The item is not taken out of its parent's list or the indexes
  // here, so the caller must have done that or be dropping those too.
  for (REG_ITEM* pChild : pItem->Children)
    _RegDeleteItem(pChild);
  delete pItem;
}

QStringList _RegItemNames(const REG_ITEM* pItem) {
  QStringList Names{pItem->sName, CRegistersDataModel::GetQualifiedName(pItem)};
  if (pItem->Kind != REG_ITEM_REGISTER) return Names;
  // The pointers refer to strings held by the item or to the shared empty one, so no text is
  // copied to test it.
  for (const QString* pName : {&pItem->DisplayName(), &pItem->AliasName(), &pItem->SysRegName()}) {
    if (!pName->isEmpty()) Names.append(*pName);
  }
  return Names;
}

U32 _RegHashName(const QString& Name) {
  // The hash is cut to its low 32 bits, the width of the index keys. Keys made in _IndexItem and
  // keys looked up in _Find must come out the same for the same text.
  return (U32)UTIL_HashStr(Name.toUtf8().constData());
}

const REG_ITEM* _RegTopItem(const REG_ITEM* pItem) {
  while (pItem->pParent != nullptr)
    pItem = pItem->pParent;
  return pItem;
}

namespace {

// Row, parent and register count of an item and its subtree.
U32 _Link(REG_ITEM* pItem) {
  // A register counts as one whatever it holds, and its fields are linked but not counted. A group
  // of two registers with three fields each gets NumRegs 2, not 8.
  if (pItem->Kind == REG_ITEM_REGISTER) {
    for (int i = 0; i < pItem->Children.size(); i++) {
      pItem->Children[i]->pParent = pItem;
      pItem->Children[i]->Row = (U32)i;
      _Link(pItem->Children[i]);
    }
    pItem->NumRegs = 1;
    return 1;
  }
  U32 NumRegs = 0;
  for (int i = 0; i < pItem->Children.size(); i++) {
    REG_ITEM* pChild = pItem->Children[i];
    pChild->pParent = pItem;
    pChild->Row = (U32)i;
    NumRegs += _Link(pChild);
  }
  pItem->NumRegs = NumRegs;
  return NumRegs;
}

bool _IsPeripheralRegister(const REG_ITEM* pItem) {
  // The direct parent decides: the register's address is formed from that parent's BaseAddr.
  return pItem->Kind == REG_ITEM_REGISTER && pItem->pParent != nullptr &&
         pItem->pParent->Kind == REG_ITEM_PERIPHERAL;
}

bool _ByKeyAndItem(const REG_NAME_INDEX::ENTRY& a, const REG_NAME_INDEX::ENTRY& b) {
  // std::less gives a total order even for pointers to unrelated objects, which the built-in
  // comparison does not promise. Sorting and binary search must both use this same order.
  return a.Key != b.Key ? a.Key < b.Key : std::less<const REG_ITEM*>()(a.pItem, b.pItem);
}

void _CollectSubtree(REG_ITEM* pItem, QSet<const REG_ITEM*>* pSet) {
  pSet->insert(pItem);
  for (REG_ITEM* pChild : pItem->Children)
    _CollectSubtree(pChild, pSet);
}

} // namespace

//
// Construction and lifecycle
//

CRegistersDataModel::CRegistersDataModel(QAbstractItemView* pView) : CTableModel(pView) {}

CRegistersDataModel::CRegistersDataModel(QAbstractItemView* pView, CRegistersDataModel* pSource)
    : CTableModel(pView) {
  if (pSource == nullptr) return;
  // The containers are copied but the items are not: both models point to the same REG_ITEM
  // objects, so the owning model must keep them alive while this one is in use.
  _Tree = pSource->_Tree;
  _OwnsTree = false;
  SelectionMode = pSource->SelectionMode;
  FieldDisplayFormat = pSource->FieldDisplayFormat;
}

CRegistersDataModel::~CRegistersDataModel() {
  // The owner deletes the items: nothing else would, and a sharing model never does.
  if (_OwnsTree) _DeleteTree();
}

void CRegistersDataModel::ShareTree(CRegistersDataModel* pTarget) {
  if (pTarget == nullptr || pTarget == this) return;
  pTarget->BeginResetModel();
  // The old tree is deleted inside the reset, since the target's model indexes hold raw item
  // pointers. _DeleteTree also sets _OwnsTree to true, so the flag has to be cleared after it, or
  // two models would delete the same items.
  if (pTarget->_OwnsTree) pTarget->_DeleteTree();
  pTarget->_Tree = _Tree;
  pTarget->_OwnsTree = false;
  pTarget->SelectionMode = SelectionMode;
  pTarget->FieldDisplayFormat = FieldDisplayFormat;
  pTarget->EndResetModel();
}

void CRegistersDataModel::_DeleteTree() {
  // A sharing model skips the deletion and merely drops its pointers.
  if (_OwnsTree) {
    for (REG_ITEM* pItem : _Tree.TopLevel)
      _RegDeleteItem(pItem);
    // The device item hangs in the kind index only.
    for (REG_ITEM* pDevice : _Tree.aKind[REG_ITEM_DEVICE])
      _RegDeleteItem(pDevice);
  }
  _Tree = REG_TREE();
  // The new empty tree belongs to this model, even if it was sharing one before, so items it reads
  // from now on are deleted by it.
  _OwnsTree = true;
}

void CRegistersDataModel::Clear() {
  BeginResetModel();
  _DeleteTree();
  InvalidateCache(0);
  EndResetModel();
}

void CRegistersDataModel::Init(const QStringList& Files) {
  BeginResetModel();
  const QSet<QString> Before(_Tree.LoadedFiles.begin(), _Tree.LoadedFiles.end());
  const QSet<QString> After(Files.begin(), Files.end());
  // The tree can be extended only if no loaded file is missing from the new list and the items are
  // this model's own. With a and b loaded, the list a, b, c reads just c, while a, c starts afresh
  // and reads both.
  if (!After.contains(Before) || !_OwnsTree) {
    _DeleteTree();
  }
  // Taken after the possible deletion, which empties LoadedFiles, so a rebuilt tree reads the
  // whole list again.
  const QStringList Loaded = _Tree.LoadedFiles;
  for (const QString& Path : Files) {
    if (!Loaded.contains(Path)) _Load(Path);
  }
  // Runs once after the last file, because a file may add items to branches made by an earlier one
  // and so shift rows and register counts.
  _LinkAndIndex();
  _Tree.LoadedFiles = Files;
  InvalidateCache(0);
  EndResetModel();
}

void CRegistersDataModel::_Load(const QString& Path) {
  _LoadingFile = Path;
  // The count and the reported flag start anew here, so the register limit applies to one file at
  // a time.
  _NumFileRegs = 0;
  _RegLimitReported = false;
  // Both readers take the file; it is parsed once for them, and each reports what it would
  // report on its own.
  if (!_RegCheckFileSize(Path)) {
    _RegCheckFileSize(Path); // the second reader's line
    _LoadingFile.clear();
    return;
  }
  CXmlTree Doc;
  const CRegReadScope Scope;
  const bool Loaded = Doc.LoadFile(Path);
  if (!Loaded && !Doc.GetDeepElement().empty()) {
    // The second reader's line names the element.
    _WarnFile(QStringLiteral("elements nested deeper than ") +
              QString::number(XMLDOC_MAX_FILE_DEPTH) + QStringLiteral(" levels at element ") +
              QString::fromStdString(Doc.GetDeepElement()) +
              QStringLiteral("; the file is not read"));
  } else if (!Loaded) {
    CXmlDocument::_ReportParseError(Path, Doc.GetError().c_str(), Doc.GetErrorOffset());
  } else {
    _ReadCpuRegisterDoc(Doc.GetRoot(), Path);
    _ReadSvdDoc(Doc.GetRoot(), Path);
  }
  _LoadingFile.clear();
}

// Removes items that left the tree from every index and deletes them, in one pass over the
// indexes.
void CRegistersDataModel::_Forget(const QList<REG_ITEM*>& Items) {
  if (Items.isEmpty()) return;
  // The subtrees are collected while the items still exist. An item must not be listed together
  // with one of its ancestors, because deleting the ancestor deletes it too.
  QSet<const REG_ITEM*> Gone;
  for (REG_ITEM* pItem : Items)
    _CollectSubtree(pItem, &Gone);
  for (auto& Kind : _Tree.aKind) {
    for (auto It = Kind.begin(); It != Kind.end();)
      It = Gone.contains(It.value()) ? Kind.erase(It) : std::next(It);
  }
  for (auto It = _Tree.Ids.begin(); It != _Tree.Ids.end();) {
    It->erase(
        std::remove_if(It->begin(), It->end(), [&](const REG_ITEM* p) { return Gone.contains(p); }),
        It->end());
    // An id whose last register went away is removed as a whole, so no empty lists stay behind.
    It = It->isEmpty() ? _Tree.Ids.erase(It) : std::next(It);
  }
  QVector<REG_NAME_INDEX::ENTRY>& aEntry = _Tree.NameHash.aEntry;
  aEntry.erase(
      std::remove_if(aEntry.begin(), aEntry.end(),
                     [&](const REG_NAME_INDEX::ENTRY& e) { return Gone.contains(e.pItem); }),
      aEntry.end());
  for (REG_ITEM* pItem : Items)
    _RegDeleteItem(pItem);
}

//
// Linking and the name-hash index
//

void CRegistersDataModel::_LinkAndIndex() {
  // Links the whole tree again, not just the new items: parent() and GetQualifiedName() depend on
  // correct rows and parents.
  for (int i = 0; i < _Tree.TopLevel.size(); i++) {
    REG_ITEM* pItem = _Tree.TopLevel[i];
    pItem->pParent = nullptr;
    pItem->Row = (U32)i;
    _Link(pItem);
  }
  // Items entered by an earlier load are checked against their entries; new ones are not.
  // The new entries follow the earlier ones of their key.
  QVector<REG_NAME_INDEX::ENTRY>& aEntry = _Tree.NameHash.aEntry;
  // A separate copy is sorted by key and item for the binary search in _IndexItem. The index
  // itself must keep entry order within a key, so it cannot be sorted this way.
  std::vector<REG_NAME_INDEX::ENTRY> aOld(aEntry.cbegin(), aEntry.cend());
  std::sort(aOld.begin(), aOld.end(), _ByKeyAndItem);
  std::vector<REG_NAME_INDEX::ENTRY> aNew;
  for (REG_ITEM* pItem : std::as_const(_Tree.TopLevel))
    _IndexItem(pItem, nullptr, aOld, &aNew);
  if (aNew.empty()) return;
  aEntry.reserve(aEntry.size() + (qsizetype)aNew.size());
  for (const REG_NAME_INDEX::ENTRY& e : aNew)
    aEntry.append(e);
  // Find() needs the entries sorted by key, and the sort must be stable: _Find returns the first
  // match among equal keys, so entry order decides which item wins.
  std::stable_sort(
      aEntry.begin(), aEntry.end(),
      [](const REG_NAME_INDEX::ENTRY& a, const REG_NAME_INDEX::ENTRY& b) { return a.Key < b.Key; });
}

// The name hash of a text and of its lower-case form, made without the texts: the hash runs
// over UTF-8 bytes, which are the characters themselves for ASCII text. Ascii is false once a
// character outside ASCII (or a NUL, where the hash stops) is met; the hashes are then made
// from the texts.
struct REG_NAME_HASH {
  // The start value and the factor 33 in _HashAppend have to agree with UTIL_HashStr, which _Find
  // uses through _RegHashName; otherwise names in the index would not be found.
  U64 Hash = 5381;
  U64 LowerHash = 5381;
  bool Ascii = true;
};

namespace {

void _HashAppend(REG_NAME_HASH* pHash, QStringView Text) {
  // Once a text has left ASCII its running hashes are incomplete, so further appending is
  // pointless and the flag stays false.
  if (!pHash->Ascii) return;
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u == 0 || u >= 0x80) {
      pHash->Ascii = false;
      return;
    }
    // For "R0" the hash goes 5381, 177655, 5862663; the lower-case one takes "r" instead and goes
    // 5381, 177687, 5863719. Overflow wraps, which leaves the low 32 bits used as key correct.
    pHash->Hash = pHash->Hash * 33 + u;
    pHash->LowerHash = pHash->LowerHash * 33 + (u >= 'A' && u <= 'Z' ? u + 32 : u);
  }
}

void _AddKey(QVarLengthArray<U32, 12>* paKey, U32 Key) {
  // An all lower-case name gives the same key twice, and the qualified name of a top-level item
  // equals its display name. Dropping repeats keeps one entry per key and item.
  if (std::find(paKey->begin(), paKey->end(), Key) == paKey->end()) paKey->append(Key);
}

} // namespace

// Enters the subtree, children before their parent, once per key and item. pParentHash is the
// hash of the parent's qualified name (null at the top level).
void CRegistersDataModel::_IndexItem(REG_ITEM* pItem, const REG_NAME_HASH* pParentHash,
                                     const std::vector<REG_NAME_INDEX::ENTRY>& Old,
                                     std::vector<REG_NAME_INDEX::ENTRY>* pNew) {
  REG_NAME_HASH Qualified;
  if (pParentHash != nullptr) {
    // Continuing from the parent's hash avoids building the qualified text for each item. A parent
    // outside ASCII passes its false flag on, so its children take the slower path too.
    Qualified = *pParentHash;
    _HashAppend(&Qualified, u".");
  }
  _HashAppend(&Qualified, GetDisplayName(pItem));
  for (REG_ITEM* pChild : std::as_const(pItem->Children))
    _IndexItem(pChild, &Qualified, Old, pNew);
  // The names _RegItemNames gives, each hashed lower-case and as it is.
  QVarLengthArray<U32, 12> aKey;
  REG_NAME_HASH Name;
  _HashAppend(&Name, pItem->sName);
  bool Ascii = Name.Ascii && Qualified.Ascii;
  if (Ascii) {
    // Both forms are entered because _Find hashes the lower-case text for a search without regard
    // to case and the text as given for an exact one.
    _AddKey(&aKey, (U32)Name.LowerHash);
    _AddKey(&aKey, (U32)Name.Hash);
    _AddKey(&aKey, (U32)Qualified.LowerHash);
    _AddKey(&aKey, (U32)Qualified.Hash);
    if (pItem->Kind == REG_ITEM_REGISTER) {
      for (const QString* pName :
           {&pItem->DisplayName(), &pItem->AliasName(), &pItem->SysRegName()}) {
        if (pName->isEmpty()) continue;
        REG_NAME_HASH Other;
        _HashAppend(&Other, *pName);
        Ascii = Ascii && Other.Ascii;
        _AddKey(&aKey, (U32)Other.LowerHash);
        _AddKey(&aKey, (U32)Other.Hash);
      }
    }
  }
  if (!Ascii) {
    // One name outside ASCII is enough to discard the keys made so far and hash the item's names
    // again from their texts.
    aKey.clear();
    for (const QString& Text : _RegItemNames(pItem)) {
      _AddKey(&aKey, _RegHashName(Text.toLower()));
      _AddKey(&aKey, _RegHashName(Text));
    }
  }
  for (U32 Key : aKey) {
    const REG_NAME_INDEX::ENTRY Entry{Key, pItem};
    if (!Old.empty() && std::binary_search(Old.begin(), Old.end(), Entry, _ByKeyAndItem)) continue;
    pNew->push_back(Entry);
  }
}

std::pair<const REG_NAME_INDEX::ENTRY*, const REG_NAME_INDEX::ENTRY*>
REG_NAME_INDEX::Find(U32 Key) const {
  const ENTRY* pBegin = aEntry.constData();
  const ENTRY* pEnd = pBegin + aEntry.size();
  // Only keys are compared, so the null item in the probe entry plays no part. An unknown key
  // gives an empty range.
  return std::equal_range(pBegin, pEnd, ENTRY{Key, nullptr},
                          [](const ENTRY& a, const ENTRY& b) { return a.Key < b.Key; });
}

bool REG_NAME_INDEX::Contains(U32 Key, const REG_ITEM* pItem) const {
  const auto Range = Find(Key);
  return std::any_of(Range.first, Range.second, [&](const ENTRY& e) { return e.pItem == pItem; });
}

//
// Lookups
//

REG_ITEM* CRegistersDataModel::_Find(const QString& Name, int CaseSensitive,
                                     bool RegistersOnly) const {
  // Any value other than 1 searches without regard to case.
  const Qt::CaseSensitivity Cs = CaseSensitive == 1 ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const U32 Key = _RegHashName(CaseSensitive == 1 ? Name : Name.toLower());
  const auto Range = _Tree.NameHash.Find(Key);
  if (Range.first == Range.second) return nullptr;
  REG_ITEM* pLone = Range.first->pItem;
  // A lone entry that is not a register falls through to the loop when registers are wanted, and
  // is skipped there.
  if (Range.second - Range.first == 1 && (!RegistersOnly || pLone->Kind == REG_ITEM_REGISTER)) {
    // A lone candidate is taken by any of its names in any case, but by its names only: a
    // text that merely shares their hash finds nothing.
    for (const QString& ItemName : _RegItemNames(pLone)) {
      if (ItemName.compare(Name, Qt::CaseInsensitive) == 0) return pLone;
    }
    return nullptr;
  }
  for (const REG_NAME_INDEX::ENTRY* pEntry = Range.first; pEntry != Range.second; pEntry++) {
    REG_ITEM* pItem = pEntry->pItem;
    if (RegistersOnly && pItem->Kind != REG_ITEM_REGISTER) continue;
    // With several candidates, a memory-mapped item answers to its qualified name alone. Short
    // names often repeat across peripherals, so picking the first would be arbitrary. Other items
    // match by any of their names.
    if (_RegTopItem(pItem)->Kind == REG_ITEM_MEM_MAPPED) {
      if (GetQualifiedName(pItem).compare(Name, Cs) == 0) return pItem;
      continue;
    }
    for (const QString& ItemName : _RegItemNames(pItem)) {
      // The text is compared again because different names can share a 32-bit key.
      if (ItemName.compare(Name, Cs) == 0) return pItem;
    }
  }
  return nullptr;
}

REG_ITEM* CRegistersDataModel::FindItem(const QString& Name, int CaseSensitive) const {
  return _Find(Name, CaseSensitive, false);
}

REG_ITEM* CRegistersDataModel::FindRegister(const QString& Name, int CaseSensitive) const {
  return _Find(Name, CaseSensitive, true);
}

QModelIndex CRegistersDataModel::FindItemIndex(const QString& Name, int CaseSensitive) const {
  const REG_ITEM* pItem = FindItem(Name, CaseSensitive);
  return pItem != nullptr ? _FindIndex(pItem, QModelIndex(), 1) : QModelIndex();
}

// The rows below Parent (at level Depth) first, then each row's subtree.
QModelIndex CRegistersDataModel::_FindIndex(const REG_ITEM* pItem, const QModelIndex& Parent,
                                            int Depth) const {
  const int NumRows = rowCount(Parent);
  for (int Row = 0; Row < NumRows; Row++) {
    const QModelIndex Index = index(Row, 0, Parent);
    if (GetItem(Index) == pItem) return Index;
  }
  // Limits the recursion. An item nested below the limit gives an invalid index, although FindItem
  // still finds it.
  if (Depth >= REG_MAX_FIND_DEPTH) return QModelIndex();
  for (int Row = 0; Row < NumRows; Row++) {
    const QModelIndex Found = _FindIndex(pItem, index(Row, 0, Parent), Depth + 1);
    if (Found.isValid()) return Found;
  }
  return QModelIndex();
}

QString CRegistersDataModel::GetDisplayName(const REG_ITEM* pItem) {
  if (pItem == nullptr) return QString();
  if (pItem->Kind == REG_ITEM_REGISTER && !pItem->DisplayName().isEmpty()) {
    return pItem->DisplayName();
  }
  return pItem->sName;
}

QString CRegistersDataModel::GetQualifiedName(const REG_ITEM* pItem) {
  if (pItem == nullptr) return QString();
  QStringList Parts;
  // Prepending while walking up puts the top-level item first, as in "CPU.Group.Reg", with display
  // names in place of file names where a register has one.
  for (const REG_ITEM* p = pItem; p != nullptr; p = p->pParent)
    Parts.prepend(GetDisplayName(p));
  return Parts.join(QLatin1Char('.'));
}

U32 CRegistersDataModel::GetRegisterId(const REG_ITEM* pItem) {
  if (pItem == nullptr) return 0xFFFFFFFF;
  // The order of the cases matters: address first, then system register name, then probe indices.
  // A base of 0x40000000 and an offset of 0x14 give 0x40000014; higher address bits are cut off.
  if (_IsPeripheralRegister(pItem)) return (U32)(pItem->pParent->BaseAddr + pItem->AddrOffset);
  if (!pItem->SysRegName().isEmpty()) return (U32)qHash(pItem->SysRegName(), 0);
  U32 Id = 0xFFFFFFFF;
  if (pItem->NumIndices == 1 && pItem->aIndex[0] >= 0) {
    Id = (U32)Core::GetCoreRegNum((U32)pItem->aIndex[0]);
  }
  // 0xFFFFFFFF stands for no id. A register with no probe index keeps it; one whose index has no
  // core register number goes on to the sum below.
  if (Id != 0xFFFFFFFF || pItem->NumIndices == 0) return Id;
  U32 Sum = 0;
  const U32 NumIndices = qMin<U32>(pItem->NumIndices, REG_MAX_INDICES);
  for (U32 i = 0; i < NumIndices; i++)
    Sum += (U32)pItem->aIndex[i] + REG_CPU_ID_STEP * (i + 1);
  return Sum;
}

QStringList CRegistersDataModel::GetRegisterNames(U32 RegId) const {
  const auto It = _Tree.Ids.constFind(RegId);
  if (It == _Tree.Ids.constEnd() || It->isEmpty()) return QStringList();
  // When several registers share an id, the one entered last gives the names.
  const REG_ITEM* pReg = It->last();
  QStringList Names{pReg->sName};
  if (!pReg->AliasName().isEmpty()) Names.append(pReg->AliasName());
  return Names;
}

U64 CRegistersDataModel::GetItemAddress(const REG_ITEM* pItem, bool* pOk) {
  bool Ok = false;
  U64 Addr = 0;
  // A field has the address of its register. Fields of core registers end with Ok false and
  // address 0, so callers must look at pOk to tell that from a real address 0.
  if (pItem != nullptr && pItem->Kind == REG_ITEM_FIELD) pItem = pItem->pParent;
  if (pItem != nullptr && _IsPeripheralRegister(pItem)) {
    Addr = pItem->pParent->BaseAddr + pItem->AddrOffset;
    Ok = true;
  } else if (pItem != nullptr && pItem->Kind == REG_ITEM_PERIPHERAL) {
    Addr = pItem->BaseAddr;
    Ok = true;
  }
  if (pOk != nullptr) *pOk = Ok;
  return Addr;
}

bool CRegistersDataModel::IsProbeRegister(const REG_ITEM* pItem) {
  if (pItem == nullptr) return true;
  // Groups and fields pass this test too, so the answer is meaningful for registers only. A null
  // item counts as a probe register here but not as a system register in IsSysRegister.
  return !_IsPeripheralRegister(pItem) && pItem->SysRegName().isEmpty();
}

bool CRegistersDataModel::IsSysRegister(const REG_ITEM* pItem) {
  if (pItem == nullptr || _IsPeripheralRegister(pItem)) return false;
  return !pItem->SysRegName().isEmpty();
}

//
// Tree model
//

REG_ITEM* CRegistersDataModel::GetItem(const QModelIndex& Index) const {
  // The index carries the raw item pointer, so it must not be used after the model reset in which
  // the items were deleted.
  return Index.isValid() ? static_cast<REG_ITEM*>(Index.internalPointer()) : nullptr;
}

QModelIndex CRegistersDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column < 0 || Column >= columnCount() || Row < 0) return QModelIndex();
  // Children hang below column 0 only; rowCount() applies the same rule, and the two must agree.
  if (Parent.isValid() && Parent.column() != 0) return QModelIndex();
  const REG_ITEM* pParent = GetItem(Parent);
  const QList<REG_ITEM*>& List = pParent != nullptr ? pParent->Children : _Tree.TopLevel;
  return Row < List.size() ? createIndex(Row, Column, List[Row]) : QModelIndex();
}

QModelIndex CRegistersDataModel::parent(const QModelIndex& Index) const {
  const REG_ITEM* pItem = GetItem(Index);
  if (pItem == nullptr || pItem->pParent == nullptr) return QModelIndex();
  // Relies on the Row set by _LinkAndIndex: a stale row would give the view an index that differs
  // from the one index() makes for the same item.
  return createIndex((int)pItem->pParent->Row, 0, pItem->pParent);
}

int CRegistersDataModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid() && Parent.column() != 0) return 0;
  const REG_ITEM* pParent = GetItem(Parent);
  return pParent != nullptr ? pParent->Children.size() : _Tree.TopLevel.size();
}

int CRegistersDataModel::columnCount(const QModelIndex&) const {
  return 5;
}
