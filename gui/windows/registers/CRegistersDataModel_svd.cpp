// CMSIS-SVD files: the device defaults, peripherals with their derivation and grouping,
// clusters and arrays.

#include <algorithm>

#include "core/log.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"

namespace {

const char _sBranchName[] = "Peripherals";
const char _sBranchDesc[] = "Memory-Mapped Registers";
const char _sDeviceName[] = "device";

} // namespace

void CRegistersDataModel::LoadSvdFile(const QString& Path) {
  if (!_RegCheckFileSize(Path)) return;
  CXmlTree Doc;
  const CRegReadScope Scope;
  Doc.LoadFile(Path);
  _ReadSvdDoc(Doc.GetRoot(), Path);
}

void CRegistersDataModel::_ReadSvdDoc(const XMLDOC_ELEM* pRoot, const QString& Path) {
  if (pRoot == nullptr) return;
  if (!_RegIsNamedExactly(pRoot, "device")) {
    if (!_RegIsNamed(pRoot, "cpu")) _RegReportRootTag(Path);
    return;
  }
  REG_ITEM* pDevice = _Tree.aKind[REG_ITEM_DEVICE].value(QLatin1String(_sDeviceName));
  if (pDevice == nullptr) {
    pDevice = _RegNewItem(REG_ITEM_DEVICE);
    pDevice->sName = QLatin1String(_sDeviceName);
    _ReadGroupProps(pDevice, pRoot);
    _Tree.aKind[REG_ITEM_DEVICE].insert(QLatin1String(_sDeviceName), pDevice);
  }
  const XMLDOC_ELEM* pPeripherals = _RegChild(pRoot, "peripherals");
  if (pPeripherals == nullptr) return;
  REG_ITEM* pBranch = _Tree.aKind[REG_ITEM_MEM_MAPPED].value(QLatin1String(_sBranchName));
  if (pBranch == nullptr) {
    pBranch = _RegNewItem(REG_ITEM_MEM_MAPPED);
    pBranch->sName = QLatin1String(_sBranchName);
    pBranch->sDesc = QLatin1String(_sBranchDesc);
    _Tree.aKind[REG_ITEM_MEM_MAPPED].insert(pBranch->sName, pBranch);
    _Tree.TopLevel.append(pBranch);
  }
  _ReadPeripherals(pPeripherals, pBranch, pDevice);
}

//
// Peripherals
//

void CRegistersDataModel::_ReadPeripherals(const XMLDOC_ELEM* pElem, REG_ITEM* pBranch,
                                           const REG_ITEM* pTemplate) {
  // The derivation links serve the whole file, nested peripheral lists included.
  const bool Outermost = _pRegBases == nullptr;
  _pRegBases = &_Bases;
  _LinkDerivedElements(pElem);
  const QSet<const XMLDOC_ELEM*> Cycles = _PeripheralCycles(pElem);
  auto& Index = _Tree.aKind[REG_ITEM_PERIPHERAL];
  // Plain peripherals first, so that a base may follow the peripherals derived from it.
  for (const XMLDOC_ELEM* p = pElem->FirstChild("peripheral"); p != nullptr && !_LimitReached();
       p = p->NextSibling("peripheral")) {
    if (p->FindAttr("derivedFrom") != nullptr) continue;
    REG_ITEM* pPeriph =
        pTemplate != nullptr ? _RegCopyItem(pTemplate) : _RegNewItem(REG_ITEM_PERIPHERAL);
    pPeriph->Kind = REG_ITEM_PERIPHERAL;
    pPeriph->SetName(&REG_ITEM_NAMES::sGroupName, QString());
    pPeriph->BaseAddr = 0;
    if (!_ReadPeripheral(pPeriph, p)) {
      _RegDeleteItem(pPeriph);
      continue;
    }
    Index.replace(pPeriph->sName, pPeriph);
    _AddPeripheralToGroup(pPeriph, pBranch);
  }
  for (const XMLDOC_ELEM* p = pElem->FirstChild("peripheral"); p != nullptr && !_LimitReached();
       p = p->NextSibling("peripheral")) {
    const auto* pAttr = p->FindAttr("derivedFrom");
    if (pAttr == nullptr || Cycles.contains(p)) continue;
    const REG_ITEM* pBase = Index.value(QString::fromUtf8(pAttr->Value(), (int)pAttr->ValueLen()));
    if (pBase == nullptr) continue;
    // The copied registers and fields count towards the file's limit.
    if (!_Spend(_RegCountItems(pBase) - 1, pBase->sName)) continue;
    REG_ITEM* pPeriph = _RegCopyItem(pBase);
    if (!_ReadPeripheral(pPeriph, p)) {
      _RegDeleteItem(pPeriph);
      continue;
    }
    Index.insert(pPeriph->sName, pPeriph);
    _AddPeripheralToGroup(pPeriph, pBranch);
  }
  _RegroupPeripherals(pBranch);
  if (!Outermost) return;
  _pRegBases = nullptr;
  _Bases.clear();
  _Cyclic.clear();
}

//
// derivedFrom of registers and clusters: each derived element is linked to its base element,
// whose elements it takes where it has none of its own (_RegChild).
//

namespace {

// The text of an element's name child, trimmed.
QByteArray _ElemName(const XMLDOC_ELEM* pElem) {
  const XMLDOC_ELEM* pName = pElem->FirstChild("name");
  return pName != nullptr ? QByteArray(pName->Value(), (int)pName->ValueLen()).trimmed()
                          : QByteArray();
}

QByteArray _DerivedFrom(const XMLDOC_ELEM* pElem) {
  const auto* pAttr = pElem->FindAttr("derivedFrom");
  return pAttr != nullptr ? QByteArray(pAttr->Value(), (int)pAttr->ValueLen()).trimmed()
                          : QByteArray();
}

// The first child element of that kind (register, cluster, peripheral) and name.
const XMLDOC_ELEM* _NamedChild(const XMLDOC_ELEM* pScope, const char* sKind,
                               const QByteArray& Name) {
  for (const XMLDOC_ELEM* p = pScope->FirstChild(sKind); p != nullptr; p = p->NextSibling(sKind)) {
    if (_ElemName(p) == Name) return p;
  }
  return nullptr;
}

// The registers element of a peripheral, its own or, without one, its base peripheral's.
const XMLDOC_ELEM* _PeripheralRegisters(const XMLDOC_ELEM* pPeripherals,
                                        const XMLDOC_ELEM* pPeriph) {
  for (int i = 0; pPeriph != nullptr && i <= REG_MAX_DERIVE_DEPTH; i++) {
    if (const XMLDOC_ELEM* p = pPeriph->FirstChild("registers")) return p;
    const QByteArray Base = _DerivedFrom(pPeriph);
    pPeriph = Base.isEmpty() ? nullptr : _NamedChild(pPeripherals, "peripheral", Base);
  }
  return nullptr;
}

// The element of that kind at the path of cluster names below a scope.
const XMLDOC_ELEM* _FindPath(const XMLDOC_ELEM* pScope, const QList<QByteArray>& Path,
                             const char* sKind) {
  for (int i = 0; pScope != nullptr && i + 1 < Path.size(); i++)
    pScope = _RegListHolder(_NamedChild(pScope, "cluster", Path[i]));
  return pScope != nullptr ? _NamedChild(pScope, sKind, Path.last()) : nullptr;
}

// The base of a derived register or cluster: a name of the same or an enclosing scope, or a
// path of peripheral, cluster and register names, or one of cluster and register names in
// the element's peripheral.
const XMLDOC_ELEM* _FindBase(const XMLDOC_ELEM* pPeripherals, const XMLDOC_ELEM* pPeriph,
                             const XMLDOC_ELEM* pElem) {
  const QByteArray Value = _DerivedFrom(pElem);
  const char* sKind = _RegIsNamed(pElem, "cluster") ? "cluster" : "register";
  if (!Value.contains('.')) {
    for (const XMLDOC_ELEM* pScope = pElem->Parent(); pScope != nullptr && pScope != pPeriph;
         pScope = pScope->Parent()) {
      if (const XMLDOC_ELEM* p = _NamedChild(pScope, sKind, Value)) return p;
    }
    return nullptr;
  }
  const QList<QByteArray> Path = Value.split('.');
  const XMLDOC_ELEM* pOther = _NamedChild(pPeripherals, "peripheral", Path[0]);
  if (pOther != nullptr) {
    const XMLDOC_ELEM* p =
        _FindPath(_PeripheralRegisters(pPeripherals, pOther), Path.mid(1), sKind);
    if (p != nullptr) return p;
  }
  return _FindPath(_PeripheralRegisters(pPeripherals, pPeriph), Path, sKind);
}

} // namespace

void CRegistersDataModel::_LinkDerivedElements(const XMLDOC_ELEM* pPeripherals) {
  QList<const XMLDOC_ELEM*> Derived; // in document order
  for (const XMLDOC_ELEM* p = pPeripherals->FirstChild("peripheral"); p != nullptr;
       p = p->NextSibling("peripheral")) {
    const XMLDOC_ELEM* pRegisters = p->FirstChild("registers");
    if (pRegisters != nullptr) _LinkScope(pPeripherals, p, pRegisters, 0, &Derived);
  }
  _LinkCycles(Derived);
}

void CRegistersDataModel::_LinkScope(const XMLDOC_ELEM* pPeripherals, const XMLDOC_ELEM* pPeriph,
                                     const XMLDOC_ELEM* pScope, int Depth,
                                     QList<const XMLDOC_ELEM*>* pDerived) {
  if (Depth > XMLDOC_MAX_FILE_DEPTH) return;
  for (const XMLDOC_ELEM* p = pScope->FirstChild(); p != nullptr; p = p->NextSibling()) {
    const bool IsCluster = _RegIsNamed(p, "cluster");
    if (!IsCluster && !_RegIsNamed(p, "register")) continue;
    if (!_DerivedFrom(p).isEmpty() && !_Bases.contains(p)) {
      if (const XMLDOC_ELEM* pBase = _FindBase(pPeripherals, pPeriph, p)) {
        _Bases.insert(p, pBase);
        pDerived->append(p);
      }
    }
    if (IsCluster) _LinkScope(pPeripherals, pPeriph, p, Depth + 1, pDerived);
  }
}

// Elements whose links lead back to themselves are left out of the file, with a warning per
// cycle; their links go, so the table holds no cycle.
void CRegistersDataModel::_LinkCycles(const QList<const XMLDOC_ELEM*>& Derived) {
  QHash<const XMLDOC_ELEM*, int> State; // 1 on the path being followed, 2 done
  for (const XMLDOC_ELEM* pStart : Derived) {
    QList<const XMLDOC_ELEM*> Path;
    const XMLDOC_ELEM* p = pStart;
    while (p != nullptr && State.value(p) == 0 && _Bases.contains(p)) {
      State.insert(p, 1);
      Path.append(p);
      p = _Bases.value(p);
    }
    if (p != nullptr && State.value(p) == 1) {
      for (int i = (int)Path.indexOf(p); i < Path.size(); i++) {
        _Cyclic.insert(Path[i]);
        _Bases.remove(Path[i]);
      }
      _WarnFile(QStringLiteral("derivedFrom cycle at element ") + QString::fromUtf8(_ElemName(p)) +
                QStringLiteral("; the elements of the cycle are left out"));
    }
    for (const XMLDOC_ELEM* q : std::as_const(Path))
      State.insert(q, 2);
  }
}

// Derived peripherals whose bases lead back to themselves, each cycle warned about once.
QSet<const XMLDOC_ELEM*> CRegistersDataModel::_PeripheralCycles(const XMLDOC_ELEM* pPeripherals) {
  QHash<QByteArray, const XMLDOC_ELEM*> Derived; // derived peripherals by name, the last wins
  QList<const XMLDOC_ELEM*> Order;               // derived peripherals in document order
  QSet<QByteArray> Known;                        // names a base may have outside any cycle
  for (const XMLDOC_ELEM* p = pPeripherals->FirstChild("peripheral"); p != nullptr;
       p = p->NextSibling("peripheral")) {
    if (_DerivedFrom(p).isEmpty()) {
      Known.insert(_ElemName(p));
    } else {
      Derived.insert(_ElemName(p), p);
      Order.append(p);
    }
  }
  QSet<const XMLDOC_ELEM*> Cycles;
  QHash<const XMLDOC_ELEM*, int> State; // 1 on the path being followed, 2 done
  for (const XMLDOC_ELEM* pStart : std::as_const(Order)) {
    QList<const XMLDOC_ELEM*> Path;
    const XMLDOC_ELEM* p = pStart;
    while (p != nullptr && State.value(p) == 0) {
      State.insert(p, 1);
      Path.append(p);
      const QByteArray Base = _DerivedFrom(p);
      const bool Resolves = Known.contains(Base) ||
                            _Tree.aKind[REG_ITEM_PERIPHERAL].contains(QString::fromUtf8(Base));
      p = Resolves ? nullptr : Derived.value(Base);
    }
    if (p != nullptr && State.value(p) == 1) {
      for (int i = (int)Path.indexOf(p); i < Path.size(); i++)
        Cycles.insert(Path[i]);
      _WarnFile(QStringLiteral("derivedFrom cycle at element ") + QString::fromUtf8(_ElemName(p)) +
                QStringLiteral("; the elements of the cycle are left out"));
    }
    for (const XMLDOC_ELEM* q : std::as_const(Path))
      State.insert(q, 2);
  }
  return Cycles;
}

bool CRegistersDataModel::_ReadPeripheral(REG_ITEM* pPeriph, const XMLDOC_ELEM* pElem) {
  if (!_RegIsNamed(pElem, "peripheral")) return false;
  _ReadGroupProps(pPeriph, pElem);
  _RegReadName(pPeriph, &REG_ITEM_NAMES::sGroupName, pElem, "groupName");
  _ReadNumber(&pPeriph->BaseAddr, pElem, "baseAddress");
  return true;
}

void CRegistersDataModel::_AddPeripheralToGroup(REG_ITEM* pPeriph, REG_ITEM* pBranch) {
  REG_ITEM* pGroup = _Tree.aKind[REG_ITEM_PERIPH_GROUP].value(pPeriph->GroupName());
  if (pGroup == nullptr && pBranch != nullptr) {
    pGroup = _RegNewItem(REG_ITEM_PERIPH_GROUP);
    pGroup->sName = pPeriph->GroupName();
    pGroup->pParent = pBranch;
    _Tree.aKind[REG_ITEM_PERIPH_GROUP].insert(pGroup->sName, pGroup);
    pBranch->Children.append(pGroup);
  }
  if (pGroup == nullptr) {
    _Forget({pPeriph});
    return;
  }
  pPeriph->pParent = pGroup;
  pGroup->Children.append(pPeriph);
}

void CRegistersDataModel::_RegroupPeripherals(REG_ITEM* pBranch) {
  QList<REG_ITEM*> Groups;
  QList<REG_ITEM*> Singles;
  QList<REG_ITEM*> Others;  // registers and groups of a CPU group, kept in their order
  QList<REG_ITEM*> Dropped; // items leaving the tree that an index may hold
  auto& GroupIndex = _Tree.aKind[REG_ITEM_PERIPH_GROUP];
  for (REG_ITEM* pChild : std::as_const(pBranch->Children)) {
    if (pChild->Kind == REG_ITEM_PERIPHERAL) {
      Singles.append(pChild);
    } else if (pChild->Kind != REG_ITEM_PERIPH_GROUP) {
      Others.append(pChild);
    } else if (pChild->Children.size() != 1 && !pChild->sName.isEmpty()) {
      Groups.append(pChild);
    } else {
      GroupIndex.remove(pChild->sName, pChild);
      Singles.append(pChild->Children);
      pChild->Children.clear();
      // A group an earlier load entered in the name index leaves it as well.
      if (_Tree.NameHash.Contains(_RegHashName(pChild->sName), pChild)) {
        Dropped.append(pChild);
      } else {
        delete pChild;
      }
    }
  }
  pBranch->Children = _SortByName(Groups, &Dropped) + _SortByName(Singles, &Dropped) + Others;
  for (REG_ITEM* pChild : std::as_const(pBranch->Children))
    pChild->pParent = pBranch;
  _Forget(Dropped);
}

// Sorted by name (UTF-16 code units); items without a name, and all but the last of items of
// equal names, go to the dropped items instead.
QList<REG_ITEM*> CRegistersDataModel::_SortByName(const QList<REG_ITEM*>& List,
                                                  QList<REG_ITEM*>* pDropped) {
  QList<REG_ITEM*> Sorted = List;
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [](const REG_ITEM* a, const REG_ITEM* b) { return a->sName < b->sName; });
  QList<REG_ITEM*> Kept;
  for (int i = 0; i < Sorted.size(); i++) {
    const bool Shadowed = i + 1 < Sorted.size() && Sorted[i + 1]->sName == Sorted[i]->sName;
    if (Sorted[i]->sName.isEmpty() || Shadowed) {
      pDropped->append(Sorted[i]);
    } else {
      Kept.append(Sorted[i]);
    }
  }
  return Kept;
}

//
// Clusters and arrays
//

void CRegistersDataModel::_ReadClusters(REG_ITEM* pParent, const REG_CONTEXT& Context,
                                        const XMLDOC_ELEM* pElem) {
  U64 Offset = 0;
  QString Name;
  pElem = _RegListHolder(pElem);
  for (const XMLDOC_ELEM* p = pElem->FirstChild("cluster"); p != nullptr && !_LimitReached();
       p = p->NextSibling("cluster")) {
    if (_Cyclic.contains(p)) continue;
    U64 ClusterOffset = 0;
    if (_RegChild(p, "addressOffset") != nullptr) {
      _ReadNumber(&ClusterOffset, p, "addressOffset");
      Offset = Context.Offset + ClusterOffset;
    }
    _ReadText(&Name, p, "name");
    REG_CONTEXT Cluster;
    Cluster.sPrefix = Context.sPrefix.isEmpty() ? Name : Context.sPrefix + QLatin1Char('_') + Name;
    Cluster.Offset = Offset;
    Cluster.sSuffix = Context.sSuffix;
    // Register properties of the cluster serve its registers, as the peripheral's do.
    Cluster.Defaults = Context.Defaults;
    if (!Context.HasDefaults) {
      Cluster.Defaults.Size = pParent->Size;
      Cluster.Defaults.ResetValue = pParent->ResetValue;
      Cluster.Defaults.Access = pParent->Access;
    }
    _ReadNumber(&Cluster.Defaults.Size, p, "size");
    _ReadNumber(&Cluster.Defaults.ResetValue, p, "resetValue");
    _ReadAccess(&Cluster.Defaults.Access, p);
    Cluster.HasDefaults = Context.HasDefaults || _RegChild(p, "size") != nullptr ||
                          _RegChild(p, "resetValue") != nullptr ||
                          _RegChild(p, "access") != nullptr;
    _ReadClusterArray(pParent, Cluster, p);
  }
}

void CRegistersDataModel::_ReadClusterArray(REG_ITEM* pParent, const REG_CONTEXT& Context,
                                            const XMLDOC_ELEM* pElem) {
  QVector<REG_CONTEXT> aElement;
  if (!_ExpandClusterDim(pElem, Context, &aElement)) {
    _ReadRegisterList(pParent, Context, pElem);
    return;
  }
  for (const REG_CONTEXT& Element : std::as_const(aElement)) {
    if (_LimitReached()) break;
    _ReadRegisterList(pParent, Element, pElem);
  }
}

namespace {

QString _IndexText(const QStringList& aIndex, U64 i) {
  if (i < (U64)aIndex.size() && !aIndex[(int)i].isEmpty()) return aIndex[(int)i];
  return QString::number(i);
}

} // namespace

// Reads the array elements of an element with a dim child. False when it is no array (no
// dim, a step of 0, a field's step above the limit, or an array refused with a warning): it
// is read once. Registers and clusters take any address step, as vendors space them.
bool CRegistersDataModel::_ReadDim(const XMLDOC_ELEM* pElem, const QString& Element, REG_DIM* pDim,
                                   bool IsField) {
  if (_RegChild(pElem, "dim") == nullptr) return false;
  _ReadNumber(&pDim->Count, pElem, "dim");
  _ReadNumber(&pDim->Step, pElem, "dimIncrement");
  QString IndexText;
  _ReadText(&IndexText, pElem, "dimIndex");
  if (pDim->Step == 0 || (IsField && pDim->Step > REG_MAX_DIM_STEP)) return false;
  bool Refused = pDim->Count > REG_MAX_DIM;
  if (!Refused) pDim->aIndex = _ParseDimIndexChecked(IndexText, &Refused);
  if (Refused) {
    LOG_Warning(QStringLiteral("Register description file ") + _LoadingFile +
                QStringLiteral(": the array ") + Element + QStringLiteral(" has more than ") +
                QString::number(REG_MAX_DIM) +
                QStringLiteral(" elements and is read once without expansion"));
    return false;
  }
  return true;
}

bool CRegistersDataModel::_ExpandDim(const REG_ITEM* pItem, const XMLDOC_ELEM* pElem,
                                     QList<REG_ITEM*>* pCopies) {
  REG_DIM Dim;
  if (!_ReadDim(pElem, pItem->sName, &Dim, pItem->Kind == REG_ITEM_FIELD)) return false;
  const QString Mark = QStringLiteral("%s");
  const U64 Cost = _RegCountItems(pItem); // each element copies the whole subtree
  for (U64 i = 0; i < Dim.Count; i++) {
    const QString Index = _IndexText(Dim.aIndex, i);
    if (!_Spend(Cost, QString(pItem->sName).replace(Mark, Index))) break;
    REG_ITEM* pCopy = _RegCopyItem(pItem);
    pCopy->sName.replace(Mark, Index);
    if (pItem->Kind == REG_ITEM_FIELD) {
      const U64 Offset = (U8)(pItem->BitOffset + Dim.Step * i);
      // Each element keeps the field's width; the step only spaces them.
      const U64 Width = pItem->BitWidth != 0 ? pItem->BitWidth : qMin<U64>(Dim.Step, 64);
      pCopy->BitOffset = (U8)Offset;
      pCopy->BitWidth = (U8)Width;
      const U64 Bits = Width >= 64 ? ~0ULL : (1ULL << Width) - 1;
      pCopy->Mask = Offset >= 64 ? 0 : Bits << Offset;
    } else {
      pCopy->SetName(&REG_ITEM_NAMES::sDisplayName,
                     QString(pCopy->DisplayName()).replace(Mark, Index));
      pCopy->AddrOffset += Dim.Step * i;
    }
    pCopies->append(pCopy);
  }
  return true;
}

bool CRegistersDataModel::_ExpandClusterDim(const XMLDOC_ELEM* pElem, const REG_CONTEXT& Context,
                                            QVector<REG_CONTEXT>* pElements) {
  REG_DIM Dim;
  if (!_ReadDim(pElem, Context.sPrefix, &Dim, false)) return false;
  for (U64 i = 0; i < Dim.Count; i++) {
    // Every element is read again: the elements count towards the file's limit.
    if (!_Spend(1, Context.sPrefix)) break;
    REG_CONTEXT Element = Context;
    Element.sPrefix.replace(QStringLiteral("%s"), _IndexText(Dim.aIndex, i));
    Element.Offset = Context.Offset + Dim.Step * i;
    Element.Index = (I32)i;
    Element.sSuffix = Context.sSuffix + QLatin1Char('_') + QString::number(i);
    pElements->append(Element);
  }
  return true;
}

QStringList CRegistersDataModel::_ParseDimIndex(const QString& Text) {
  bool Refused = false;
  return _ParseDimIndexChecked(Text, &Refused);
}

// As _ParseDimIndex; a range of more than REG_MAX_DIM values is refused (an empty list).
QStringList CRegistersDataModel::_ParseDimIndexChecked(const QString& Text, bool* pRefused) {
  *pRefused = false;
  if (!Text.contains(QLatin1Char('-'))) return Text.split(QLatin1Char(','));
  const QStringList Parts = Text.split(QLatin1Char('-'));
  // A range of capital letters ("A-D").
  const QString From = Parts[0].trimmed();
  const QString To = Parts[1].trimmed();
  auto IsLetter = [](const QString& t) {
    return t.size() == 1 && t[0] >= QLatin1Char('A') && t[0] <= QLatin1Char('Z');
  };
  if (IsLetter(From) && IsLetter(To)) {
    QStringList List;
    for (char16_t c = From[0].unicode(); c <= To[0].unicode(); c++)
      List.append(QString(QChar(c)));
    return List;
  }
  U64 First = 0;
  U64 Last = 0;
  if (!_RegParseFileNumber(Parts[0].trimmed().toLatin1(), &First) ||
      !_RegParseFileNumber(Parts[1].trimmed().toLatin1(), &Last) || Last < First) {
    return QStringList();
  }
  if (Last - First >= REG_MAX_DIM) {
    *pRefused = true;
    return QStringList();
  }
  QStringList List;
  for (U64 i = First; i <= Last; i++)
    List.append(QString::number(i));
  return List;
}
