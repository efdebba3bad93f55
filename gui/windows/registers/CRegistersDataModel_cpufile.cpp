// CPU register description files, and the element readers of registers, fields, enumerated
// values and write rules that the SVD reader shares.

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>

#include "core/log.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"
#include "values/CTypeDesc.h"

namespace {

const char _sTooSmall[] = "not an SVD file: file size too small";
const U64 _MinFileSize = 10;

// A text and the value it stands for, compared without regard to case.
struct NAMED_VALUE {
  const char* sText; // text in the file
  U32 Value;         // value stored
};

const NAMED_VALUE _aAccess[] = {
    {"read-write", REG_ACCESS_RW}, {"rw", REG_ACCESS_RW},         {"read-only", REG_ACCESS_RO},
    {"ro", REG_ACCESS_RO},         {"write-only", REG_ACCESS_WO}, {"wo", REG_ACCESS_WO},
};
const NAMED_VALUE _aReadAction[] = {
    {"", REG_READ_NONE},
    {"set", REG_READ_SET},
    {"clear", REG_READ_CLEAR},
    {"modify", REG_READ_MODIFY},
    {"modifyExternal", REG_READ_MODIFY_EXTERNAL},
};
const NAMED_VALUE _aModifiedWrite[] = {
    {"", REG_MW_NONE},
    {"oneToClear", REG_MW_ONE_TO_CLEAR},
    {"oneToSet", REG_MW_ONE_TO_SET},
    {"oneToToggle", REG_MW_ONE_TO_TOGGLE},
    {"zeroToClear", REG_MW_ZERO_TO_CLEAR},
    {"zeroToSet", REG_MW_ZERO_TO_SET},
    {"zeroToToggle", REG_MW_ZERO_TO_TOGGLE},
    {"clear", REG_MW_CLEAR},
    {"set", REG_MW_SET},
    {"modify", REG_MW_NONE},
};

template <size_t N>
const NAMED_VALUE* _FindNamed(const NAMED_VALUE (&aTable)[N], const QString& s) {
  for (const NAMED_VALUE& Entry : aTable) {
    if (s.compare(QLatin1String(Entry.sText), Qt::CaseInsensitive) == 0) return &Entry;
  }
  return nullptr;
}

// The value of one digit in a base, or -1.
int _Digit(char c, U32 Base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && (U32)v < Base ? v : -1;
}

// A whole number in one base; false for an empty text or any other character.
bool _ParseDigits(QByteArrayView Text, U32 Base, U64* pValue) {
  if (Text.isEmpty()) return false;
  U64 Value = 0;
  for (char c : Text) {
    const int Digit = _Digit(c, Base);
    if (Digit < 0) return false;
    Value = Value * Base + (U64)Digit; // wraps like the C conversion's unsigned arithmetic
  }
  *pValue = Value;
  return true;
}

// C base rules: 0x hexadecimal, a leading 0 octal, else decimal.
bool _ParseCNumber(QByteArrayView Text, U64* pValue) {
  if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    return _ParseDigits(Text.sliced(2), 16, pValue);
  }
  if (Text.size() >= 2 && Text[0] == '0') return _ParseDigits(Text.sliced(1), 8, pValue);
  return _ParseDigits(Text, 10, pValue);
}

// A number as description files write it: 0x or 0X hexadecimal, "#" or 0b binary, else
// decimal (leading zeros included, never octal).
bool _ParseFileNumber(QByteArrayView Text, U64* pValue) {
  if (Text.startsWith('#')) return _ParseDigits(Text.sliced(1), 2, pValue);
  if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'b' || Text[1] == 'B')) {
    return _ParseDigits(Text.sliced(2), 2, pValue);
  }
  if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    return _ParseDigits(Text.sliced(2), 16, pValue);
  }
  return _ParseDigits(Text, 10, pValue);
}

// A scaled number: "+" removed, a k, m, g or t suffix, then the file's number rules.
bool _ParseScaled(QByteArrayView In, U64* pValue) {
  // Copied only when there is a "+" to remove.
  QByteArray WithoutPlus;
  QByteArrayView Text = In;
  if (In.contains('+')) {
    WithoutPlus = In.toByteArray().replace("+", "");
    Text = WithoutPlus;
  }
  U64 Scale = 1;
  if (!Text.isEmpty()) {
    switch (Text.back()) {
    case 'k':
    case 'K':
      Scale = 1000ULL;
      break;
    case 'm':
    case 'M':
      Scale = 1000000ULL;
      break;
    case 'g':
    case 'G':
      Scale = 1000000000ULL;
      break;
    case 't':
    case 'T':
      Scale = 1000000000000ULL;
      break;
    default:
      break;
    }
    if (Scale != 1) Text.chop(1);
  }
  U64 Value = 0;
  const bool Ok = _ParseFileNumber(Text, &Value);
  *pValue = Ok ? Value * Scale : 0;
  return Ok;
}

const XMLDOC_ELEM* _Child(const XMLDOC_ELEM* pElem, const char* sName) {
  return _RegChild(pElem, sName);
}

QByteArray _Value(const XMLDOC_ELEM* pNode) {
  return QByteArray(pNode->Value(), (int)pNode->ValueLen()).trimmed();
}

// The same without a copy, for numbers.
QByteArrayView _ValueView(const XMLDOC_ELEM* pNode) {
  return QByteArrayView(pNode->Value(), (qsizetype)pNode->ValueLen()).trimmed();
}

bool _HasName(const XMLDOC_ELEM* pElem, const char* sName) {
  return _RegIsNamed(pElem, sName);
}

// Runs of blanks become one blank; other white space stays.
QString _CollapseBlanks(const QString& Text) {
  QString Out;
  Out.reserve(Text.size());
  for (QChar c : Text) {
    if (c == QLatin1Char(' ') && Out.endsWith(QLatin1Char(' '))) continue;
    Out.append(c);
  }
  return Out;
}

// As QString::simplified() would leave it: no white space but single blanks between words.
bool _IsSimplified(const QString& Text) {
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; i++) {
    if (!Text[i].isSpace()) continue;
    if (Text[i] != QLatin1Char(' ') || i == 0 || i + 1 == n || Text[i + 1].isSpace()) return false;
  }
  return true;
}

// The text of a child element, blanks collapsed, and simplified as well for a description;
// while a file is read each distinct text is made once.
bool _ReadTextAs(QString* pTarget, const XMLDOC_ELEM* pElem, const char* sName, bool Simplify) {
  const XMLDOC_ELEM* pNode = _Child(pElem, sName);
  if (pNode == nullptr) return false;
  auto Make = [&]() {
    QString Text = _CollapseBlanks(QString::fromUtf8(pNode->Value(), (int)pNode->ValueLen()));
    return Simplify ? Text.simplified() : Text;
  };
  if (_pRegReadCache == nullptr) {
    *pTarget = Make();
    return true;
  }
  auto& Texts = _pRegReadCache->aText[Simplify ? 1 : 0];
  const std::string_view Key(pNode->Value(), pNode->ValueLen());
  auto It = Texts.find(Key);
  if (It == Texts.end()) It = Texts.emplace(Key, Make()).first;
  *pTarget = It->second;
  return true;
}

bool _ReadTextOf(QString* pTarget, const XMLDOC_ELEM* pElem, const char* sName) {
  return _ReadTextAs(pTarget, pElem, sName, false);
}

} // namespace

//
// Value readers: an absent element leaves the target as it is
//

bool CRegistersDataModel::_ReadText(QString* pTarget, const XMLDOC_ELEM* pElem, const char* sName) {
  return _ReadTextOf(pTarget, pElem, sName);
}

// True when the element held a number; text that is no number sets the target to 0.
bool CRegistersDataModel::_ReadNumber(U64* pTarget, const XMLDOC_ELEM* pElem, const char* sName) {
  const XMLDOC_ELEM* pNode = _Child(pElem, sName);
  if (pNode == nullptr) return false;
  const QByteArrayView Text = _ValueView(pNode);
  if (Text.isEmpty()) return false;
  return _ParseScaled(Text, pTarget);
}

bool CRegistersDataModel::_ReadU32(U32* pTarget, const XMLDOC_ELEM* pElem, const char* sName) {
  const XMLDOC_ELEM* pNode = _Child(pElem, sName);
  U64 Value = 0;
  if (pNode == nullptr || !_ParseCNumber(_ValueView(pNode), &Value) || Value > 0xFFFFFFFFULL) {
    return false;
  }
  *pTarget = (U32)Value;
  return true;
}

void CRegistersDataModel::_ReadAccess(U32* pTarget, const XMLDOC_ELEM* pElem) {
  QString Text;
  if (!_ReadText(&Text, pElem, "access")) return;
  if (const NAMED_VALUE* p = _FindNamed(_aAccess, Text.trimmed())) *pTarget = p->Value;
}

void CRegistersDataModel::_ReadType(U32* pTarget, const XMLDOC_ELEM* pElem) {
  QString Text;
  if (!_ReadText(&Text, pElem, "type")) return;
  *pTarget = CTypeDesc(0, Text.trimmed()).BaseType;
}

void CRegistersDataModel::_ReadReadAction(U32* pTarget, const XMLDOC_ELEM* pElem) {
  QString Text;
  if (!_ReadText(&Text, pElem, "readAction")) return;
  const NAMED_VALUE* p = _FindNamed(_aReadAction, Text.trimmed());
  *pTarget = p != nullptr ? p->Value : REG_READ_NONE;
}

void CRegistersDataModel::_ReadModifiedWriteValues(U32* pTarget, const XMLDOC_ELEM* pElem) {
  QString Text;
  if (!_ReadText(&Text, pElem, "modifiedWriteValues")) return;
  if (const NAMED_VALUE* p = _FindNamed(_aModifiedWrite, Text.trimmed())) *pTarget = p->Value;
}

namespace {

// A flag: a number by the C base rules, non-zero sets it; anything else counts as absent.
bool _ReadFlag(U8* pTarget, const XMLDOC_ELEM* pElem, const char* sName) {
  const XMLDOC_ELEM* pNode = _Child(pElem, sName);
  U64 Value = 0;
  if (pNode == nullptr || !_ParseCNumber(_ValueView(pNode), &Value)) return false;
  *pTarget = Value != 0 ? 1 : 0;
  return true;
}

// A decimal bit number of a bit range.
bool _ParseBit(const QString& Text, U64* pValue) {
  return _ParseDigits(Text.trimmed().toLatin1(), 10, pValue);
}

} // namespace

//
// The file
//

REG_READ_CACHE* _pRegReadCache = nullptr;

bool _RegReadName(REG_ITEM* pItem, QString REG_ITEM_NAMES::*pName, const XMLDOC_ELEM* pElem,
                  const char* sName) {
  QString Text;
  if (!_ReadTextOf(&Text, pElem, sName)) return false;
  pItem->SetName(pName, Text);
  return true;
}

bool _RegIsNamed(const XMLDOC_ELEM* pElem, const char* sName) {
  return pElem->IsNamed(sName, false);
}

bool _RegIsNamedExactly(const XMLDOC_ELEM* pElem, const char* sName) {
  return pElem->IsNamed(sName, true);
}

const QHash<const XMLDOC_ELEM*, const XMLDOC_ELEM*>* _pRegBases = nullptr;

const XMLDOC_ELEM* _RegChild(const XMLDOC_ELEM* pElem, const char* sName) {
  // The links hold no cycle; the bound only guards against a broken table.
  for (int i = 0; pElem != nullptr && i <= REG_MAX_DERIVE_DEPTH; i++) {
    if (const XMLDOC_ELEM* p = pElem->FirstChild(sName)) return p;
    pElem = _pRegBases != nullptr ? _pRegBases->value(pElem) : nullptr;
  }
  return nullptr;
}

const XMLDOC_ELEM* _RegListHolder(const XMLDOC_ELEM* pElem) {
  for (int i = 0; pElem != nullptr && i <= REG_MAX_DERIVE_DEPTH; i++) {
    if (pElem->FirstChild("register") != nullptr || pElem->FirstChild("cluster") != nullptr ||
        _pRegBases == nullptr) {
      return pElem;
    }
    const XMLDOC_ELEM* pBase = _pRegBases->value(pElem);
    if (pBase == nullptr) return pElem;
    pElem = pBase;
  }
  return pElem;
}

bool _RegCheckFileSize(const QString& Path) {
  if (YFile::GetFileSize(Path) >= (I64)_MinFileSize) return true;
  LOG_FileOnly(QLatin1String(_sTooSmall));
  return false;
}

void _RegReportRootTag(const QString& Path) {
  char ac[MSG_TEXT_SIZE + 4096];
  LOG_Warning(
      QString::fromUtf8(MSG_Format(MSG_SVD_ROOT_TAG, ac, sizeof(ac), Path.toUtf8().constData())));
}

bool _RegParseScaled(const QByteArray& Text, U64* pValue) {
  return _ParseScaled(Text, pValue);
}

bool _RegParseCNumber(const QByteArray& Text, U64* pValue) {
  return _ParseCNumber(Text, pValue);
}

bool _RegParseFileNumber(const QByteArray& Text, U64* pValue) {
  return _ParseFileNumber(Text, pValue);
}

void CRegistersDataModel::LoadCpuRegisterFile(const QString& Path) {
  if (!_RegCheckFileSize(Path)) return;
  CXmlTree Doc;
  const CRegReadScope Scope;
  Doc.LoadFile(Path);
  _ReadCpuRegisterDoc(Doc.GetRoot(), Path);
}

void CRegistersDataModel::_ReadCpuRegisterDoc(const XMLDOC_ELEM* pRoot, const QString& Path) {
  if (pRoot == nullptr) return;
  const XMLDOC_ELEM* pCpu = pRoot;
  if (_RegIsNamedExactly(pRoot, "device")) {
    pCpu = _Child(pRoot, "cpu");
    if (pCpu == nullptr) return;
  } else if (!_HasName(pRoot, "cpu")) {
    _RegReportRootTag(Path);
    return;
  }
  REG_ITEM* pCpuItem = _GetCpuItem();
  const XMLDOC_ELEM* pGroups = _Child(pCpu, "groups");
  for (const XMLDOC_ELEM* p = pGroups != nullptr ? pGroups->FirstChild("group") : nullptr;
       p != nullptr; p = p->NextSibling("group")) {
    if (p->FindAttr("name") != nullptr) continue;
    _ReadCpuGroup(pCpuItem, p);
  }
}

// The "CPU" item, made at the front of the top level when the model has none.
REG_ITEM* CRegistersDataModel::_GetCpuItem() {
  const auto It = _Tree.aKind[REG_ITEM_CPU].constBegin();
  if (It != _Tree.aKind[REG_ITEM_CPU].constEnd()) return It.value();
  REG_ITEM* pCpu = _RegNewItem(REG_ITEM_CPU);
  pCpu->sName = QStringLiteral("CPU");
  pCpu->sDesc = QStringLiteral("CPU Registers");
  _Tree.aKind[REG_ITEM_CPU].insert(pCpu->sName, pCpu);
  _Tree.TopLevel.prepend(pCpu);
  return pCpu;
}

//
// Groups
//

void CRegistersDataModel::_ReadCpuGroup(REG_ITEM* pParent, const XMLDOC_ELEM* pElem) {
  REG_ITEM* pGroup = _RegNewItem(REG_ITEM_CPU_GROUP);
  pGroup->pParent = pParent;
  _ReadGroupProps(pGroup, pElem);
  _Tree.aKind[REG_ITEM_CPU_GROUP].insert(pGroup->sName, pGroup);
  pParent->Children.append(pGroup);
  if (pGroup->sName.compare(QLatin1String("Peripherals"), Qt::CaseInsensitive) == 0) {
    const XMLDOC_ELEM* pPeripherals = _Child(pElem, "peripherals");
    if (pPeripherals != nullptr) _ReadPeripherals(pPeripherals, pGroup, nullptr);
  }
}

void CRegistersDataModel::_ReadCommonProps(REG_ITEM* pItem, const XMLDOC_ELEM* pElem) {
  _ReadText(&pItem->sName, pElem, "name");
  // A description kept from a base or parent is simplified as well.
  if (!_ReadTextAs(&pItem->sDesc, pElem, "description", true) && !_IsSimplified(pItem->sDesc)) {
    pItem->sDesc = pItem->sDesc.simplified();
  }
  _ReadAccess(&pItem->Access, pElem);
  _ReadType(&pItem->Type, pElem);
}

void CRegistersDataModel::_ReadGroupProps(REG_ITEM* pItem, const XMLDOC_ELEM* pElem) {
  _ReadCommonProps(pItem, pElem);
  _ReadNumber(&pItem->Size, pElem, "size");
  _ReadNumber(&pItem->ResetValue, pElem, "resetValue");
  pItem->IsCpuModeItem = 0;
  _ReadFlag(&pItem->IsCpuModeItem, pElem, "iscpumodeitem");
  _ReadRegisters(pItem, pElem);
  const XMLDOC_ELEM* pGroups = _Child(pElem, "groups");
  if (pGroups == nullptr) return;
  for (const XMLDOC_ELEM* p = pGroups->FirstChild("group"); p != nullptr;
       p = p->NextSibling("group")) {
    _ReadCpuGroup(pItem, p);
  }
}

//
// Registers
//

void CRegistersDataModel::_ReadRegisters(REG_ITEM* pItem, const XMLDOC_ELEM* pElem) {
  const XMLDOC_ELEM* pRegisters = _Child(pElem, "registers");
  if (pRegisters == nullptr) return;
  // Registers copied from a base give way to the element's own.
  for (REG_ITEM* pChild : std::as_const(pItem->Children))
    _RegDeleteItem(pChild);
  pItem->Children.clear();
  _ReadRegisterList(pItem, REG_CONTEXT(), pRegisters);
}

void CRegistersDataModel::_ReadRegisterList(REG_ITEM* pParent, const REG_CONTEXT& Context,
                                            const XMLDOC_ELEM* pElem) {
  pElem = _RegListHolder(pElem); // a derived cluster without registers has its base's
  for (const XMLDOC_ELEM* p = pElem->FirstChild("register"); p != nullptr && !_LimitReached();
       p = p->NextSibling("register")) {
    if (_Cyclic.contains(p)) continue;
    REG_ITEM* pReg = _RegNewItem(REG_ITEM_REGISTER);
    pReg->sName = pParent->sName;
    pReg->sDesc = pParent->sDesc;
    pReg->Access = pParent->Access;
    pReg->Type = pParent->Type;
    pReg->ResetValue = pParent->ResetValue;
    pReg->Size = pParent->Size != 0 ? pParent->Size : _RegDefaultWidth();
    if (Context.HasDefaults) {
      pReg->ResetValue = Context.Defaults.ResetValue;
      pReg->Size = Context.Defaults.Size != 0 ? Context.Defaults.Size : _RegDefaultWidth();
      pReg->Access = Context.Defaults.Access;
    }
    _ReadWriteConstraint(&pReg->WriteConstraint, nullptr, 0);
    pReg->pParent = pParent;
    if (!_ReadRegister(pReg, p)) {
      _RegDeleteItem(pReg);
      continue;
    }
    pReg->AddrOffset += Context.Offset;
    pReg->sName += Context.sSuffix;
    QList<REG_ITEM*> Copies; // array elements, paid for by _ExpandDim
    const bool IsArray = _ExpandDim(pReg, p, &Copies);
    if (IsArray) {
      _RegDeleteItem(pReg);
    } else if (!_Spend(1, pReg->sName)) {
      _RegDeleteItem(pReg);
      continue;
    }
    for (REG_ITEM* pItem : IsArray ? Copies : QList<REG_ITEM*>{pReg}) {
      if (!_AddRegister(pItem, pParent)) _RegDeleteItem(pItem);
    }
  }
  _ReadClusters(pParent, Context, pElem);
}

bool CRegistersDataModel::_ReadRegister(REG_ITEM* pReg, const XMLDOC_ELEM* pElem) {
  if (!_HasName(pElem, "register")) return false;
  _ReadGroupProps(pReg, pElem);
  _ReadWriteConstraint(&pReg->WriteConstraint, pElem, pReg->Size);
  _ReadReadAction(&pReg->ReadAction, pElem);
  _ReadModifiedWriteValues(&pReg->ModifiedWriteValues, pElem);
  _RegReadName(pReg, &REG_ITEM_NAMES::sDisplayName, pElem, "displayName");
  _RegReadName(pReg, &REG_ITEM_NAMES::sGroupName, pElem, "groupName");
  _ReadFields(pReg, pElem);
  _ReadNumber(&pReg->AddrOffset, pElem, "addressOffset");
  _RegReadName(pReg, &REG_ITEM_NAMES::sAliasName, pElem, "aliasName");
  static const char* const asIndex[REG_MAX_INDICES] = {"index",  "index1", "index2", "index3",
                                                       "index4", "index5", "index6", "index7"};
  pReg->NumIndices = 0;
  for (U32 k = 0; k < REG_MAX_INDICES; k++) {
    U32 Value = 0;
    const bool Valid = _ReadU32(&Value, pElem, asIndex[k]);
    pReg->aIndex[k] = Valid ? (I32)Value : 0;
    if (Valid) pReg->NumIndices++;
  }
  if (!_RegReadName(pReg, &REG_ITEM_NAMES::sSysRegName, pElem, "id")) {
    _RegReadName(pReg, &REG_ITEM_NAMES::sSysRegName, pElem, "csrno");
  }
  return true;
}

namespace {

// The first item below pParent named Name in any case: direct children first, then each
// child's subtree in order.
REG_ITEM* _FindChild(REG_ITEM* pParent, const QString& Name) {
  for (REG_ITEM* pChild : std::as_const(pParent->Children)) {
    if (pChild->sName.compare(Name, Qt::CaseInsensitive) == 0) return pChild;
  }
  for (REG_ITEM* pChild : std::as_const(pParent->Children)) {
    if (REG_ITEM* pFound = _FindChild(pChild, Name)) return pFound;
  }
  return nullptr;
}

} // namespace

bool CRegistersDataModel::_AddRegister(REG_ITEM* pReg, REG_ITEM* pParent) {
  if (pParent == nullptr) return false;
  REG_ITEM* pTarget = pParent;
  if (!pReg->GroupName().isEmpty()) {
    pTarget = _FindChild(pParent, pReg->GroupName());
    if (pTarget == nullptr) {
      pTarget = _RegNewItem(REG_ITEM_REG_GROUP);
      pTarget->sName = pReg->GroupName();
      pTarget->pParent = pParent;
      pParent->Children.append(pTarget);
    }
  }
  pReg->pParent = pTarget;
  pTarget->Children.append(pReg);
  _Tree.aKind[REG_ITEM_REGISTER].insert(pReg->sName, pReg);
  const bool InGroup = pTarget->Kind == REG_ITEM_CPU_GROUP || pTarget->Kind == REG_ITEM_REG_GROUP;
  if (InGroup && IsProbeRegister(pReg) && pReg->NumIndices > 0) {
    QVector<REG_ITEM*>& Items = _Tree.Ids[GetRegisterId(pReg)];
    if (!Items.contains(pReg)) Items.append(pReg);
  }
  return true;
}

U32 _RegFileRegLimit = REG_MAX_FILE_REGS;

// Counts Count more registers, fields or copied items of the file; false, with one warning
// for the file, when they do not fit within its limit (nothing is counted then). Once refused,
// the readers stop: the rest of the file is left out.
bool CRegistersDataModel::_Spend(U64 Count, const QString& Element) {
  if (!_RegLimitReported && Count <= _RegFileRegLimit - qMin<U64>(_NumFileRegs, _RegFileRegLimit)) {
    _NumFileRegs += Count;
    return true;
  }
  if (!_RegLimitReported) {
    _WarnFile(QStringLiteral("more than ") + QString::number(_RegFileRegLimit) +
              QStringLiteral(" registers and fields at element ") + Element +
              QStringLiteral("; the rest of them is left out"));
    _RegLimitReported = true;
  }
  return false;
}

// A warning about the file being read.
void CRegistersDataModel::_WarnFile(const QString& Text) const {
  LOG_Warning(QStringLiteral("Register description file ") + _LoadingFile + QStringLiteral(": ") +
              Text);
}

//
// Fields
//

void CRegistersDataModel::_ReadFields(REG_ITEM* pReg, const XMLDOC_ELEM* pElem) {
  const XMLDOC_ELEM* pFields = _Child(pElem, "fields");
  if (pFields == nullptr || pFields->FirstChild("field") == nullptr) return;
  for (REG_ITEM* pChild : std::as_const(pReg->Children))
    _RegDeleteItem(pChild);
  pReg->Children.clear();
  for (const XMLDOC_ELEM* p = pFields->FirstChild("field"); p != nullptr;
       p = p->NextSibling("field")) {
    // A plain field counts towards the file's limit here, the elements of an array below.
    if (_RegChild(p, "dim") == nullptr && !_Spend(1, pReg->sName)) return;
    REG_ITEM* pField = _RegNewItem(REG_ITEM_FIELD);
    pField->Type = 10;
    pField->Access = pReg->Access;
    pField->WriteConstraint = pReg->WriteConstraint;
    pField->ModifiedWriteValues = pReg->ModifiedWriteValues;
    pField->ReadAction = pReg->ReadAction;
    pField->pParent = pReg;
    if (!_ReadField(pField, p)) {
      _RegDeleteItem(pField);
      continue;
    }
    if (pReg->ModifiedWriteValues == REG_MW_NONE) {
      pReg->ModifiedWriteValues = pField->ModifiedWriteValues;
    }
    QList<REG_ITEM*> Copies;
    if (!_ExpandDim(pField, p, &Copies)) {
      pReg->Children.append(pField);
      continue;
    }
    _RegDeleteItem(pField);
    for (REG_ITEM* pCopy : std::as_const(Copies)) {
      pCopy->pParent = pReg;
      pReg->Children.append(pCopy);
    }
  }
}

bool CRegistersDataModel::_ReadField(REG_ITEM* pField, const XMLDOC_ELEM* pElem) {
  if (!_HasName(pElem, "field")) return false;
  _ReadCommonProps(pField, pElem);
  _ReadBitPosition(pField, pElem);
  _ReadEnumeratedValues(pField, pElem);
  _ReadWriteConstraint(&pField->WriteConstraint, pElem, pField->BitWidth);
  _ReadReadAction(&pField->ReadAction, pElem);
  _ReadModifiedWriteValues(&pField->ModifiedWriteValues, pElem);
  return true;
}

bool CRegistersDataModel::_ReadBitPosition(REG_ITEM* pField, const XMLDOC_ELEM* pElem) {
  U64 Offset = 0;
  U64 Width = 0;
  U64 Msb = 0;
  if (_Child(pElem, "bitOffset") != nullptr && _Child(pElem, "bitWidth") != nullptr) {
    _ReadNumber(&Offset, pElem, "bitOffset");
    _ReadNumber(&Width, pElem, "bitWidth");
  } else if (_Child(pElem, "lsb") != nullptr && _Child(pElem, "msb") != nullptr) {
    _ReadNumber(&Offset, pElem, "lsb");
    _ReadNumber(&Msb, pElem, "msb");
    if (Msb < Offset) return false;
    Width = Msb - Offset + 1;
  } else {
    QString Range;
    if (!_ReadText(&Range, pElem, "bitRange") || Range.isEmpty()) return false;
    Range.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const int Colon = Range.indexOf(QLatin1Char(':'));
    if (Colon < 0) {
      if (!_ParseBit(Range, &Offset)) return false;
      Width = 1;
    } else {
      if (!_ParseBit(Range.mid(Colon + 1), &Offset) || !_ParseBit(Range.left(Colon), &Msb)) {
        return false;
      }
      if (Msb < Offset) return false;
      Width = Msb - Offset + 1;
    }
  }
  if (Width > 64 || Offset > 64) return false;
  pField->BitWidth = (U8)Width;
  pField->BitOffset = (U8)Offset;
  const U64 Bits = Width >= 64 ? ~0ULL : (1ULL << Width) - 1;
  pField->Mask = Offset >= 64 ? 0 : Bits << Offset;
  return true;
}

namespace {

// Usage of an enumerated values list, as bits.
enum { _USAGE_READ = 1, _USAGE_WRITE = 2 };

int _ListUsage(const XMLDOC_ELEM* pList) {
  const XMLDOC_ELEM* pUsage = _Child(pList, "usage");
  if (pUsage == nullptr) return _USAGE_READ | _USAGE_WRITE;
  const QByteArray Text = _Value(pUsage).toLower();
  if (Text == "read") return _USAGE_READ;
  if (Text == "write") return _USAGE_WRITE;
  return _USAGE_READ | _USAGE_WRITE;
}

// The values an enumerated value stands for: one number, or every value a binary pattern
// with don't-care digits ("#1x", "0b1x") covers, at most REG_MAX_ENUM_COVERED of them.
// Explicit: the text names one value.
QVector<U64> _EnumValues(const QByteArray& Text, bool* pExplicit) {
  *pExplicit = true;
  QByteArray Digits = Text;
  Digits.replace("+", "");
  if (Digits.startsWith('#')) {
    Digits = Digits.mid(1);
  } else if (Digits.size() >= 2 && Digits[0] == '0' && (Digits[1] == 'b' || Digits[1] == 'B')) {
    Digits = Digits.mid(2);
  } else {
    Digits.clear();
  }
  const int DontCare = (int)(Digits.count('x') + Digits.count('X'));
  if (DontCare == 0) {
    U64 Value = 0;
    _ParseScaled(Text, &Value);
    return {Value};
  }
  *pExplicit = false;
  if (DontCare > REG_MAX_ENUM_DONT_CARE || Digits.size() > 64) return {};
  U64 Fixed = 0;
  QVector<int> aFree; // bit numbers of the don't-care digits
  for (int i = 0; i < Digits.size(); i++) {
    const int Bit = (int)Digits.size() - 1 - i;
    const char c = Digits[i];
    if (c == 'x' || c == 'X') {
      aFree.append(Bit);
    } else if (c == '1') {
      Fixed |= 1ULL << Bit;
    } else if (c != '0') {
      return {};
    }
  }
  QVector<U64> aValue;
  for (U64 Combination = 0; Combination < (1ULL << aFree.size()); Combination++) {
    U64 Value = Fixed;
    for (int k = 0; k < aFree.size(); k++) {
      if (Combination & (1ULL << k)) Value |= 1ULL << aFree[k];
    }
    aValue.append(Value);
  }
  return aValue;
}

// Enters the entries of one list, in file order; don't-care values never replace a value an
// entry names explicitly.
void _ReadEnumList(const XMLDOC_ELEM* pList, REG_ENUMS::TABLE* pEntries, QStringList* pTexts,
                   QSet<U64>* pExplicitValues) {
  for (const XMLDOC_ELEM* p = pList->FirstChild("enumeratedValue"); p != nullptr;
       p = p->NextSibling("enumeratedValue")) {
    // An entry without a value of its own (a default) would shadow another value: skipped.
    const XMLDOC_ELEM* pValue = _Child(p, "value");
    if (pValue == nullptr || _Value(pValue).isEmpty()) continue;
    REG_ENUM_VALUE Entry;
    _ReadTextOf(&Entry.sName, p, "name");
    _ReadTextOf(&Entry.sDesc, p, "description");
    bool Explicit = true;
    for (U64 Value : _EnumValues(_Value(pValue), &Explicit)) {
      if (!Explicit && pExplicitValues->contains(Value)) continue;
      if (Explicit) pExplicitValues->insert(Value);
      pEntries->push_back({Value, Entry});
      if (pTexts == nullptr) continue;
      QString Text = QString::number(Value);
      if (!Entry.sDesc.isEmpty()) Text += QStringLiteral(" (") + Entry.sDesc + QLatin1Char(')');
      pTexts->append(Text);
    }
  }
}

bool _SameEntries(const REG_ENUMS::TABLE& a, const REG_ENUMS::TABLE& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const REG_ENUMS::ENTRY& x, const REG_ENUMS::ENTRY& y) {
                      return x.Value == y.Value && x.Text.sName == y.Text.sName &&
                             x.Text.sDesc == y.Text.sDesc;
                    });
}

// The values of the entries in file order as a table by value, a later entry of a value
// replacing an earlier one; one table per distinct content while a file is read.
REG_ENUMS _MakeEnums(REG_ENUMS::TABLE Entries) {
  if (Entries.empty()) return REG_ENUMS();
  std::stable_sort(
      Entries.begin(), Entries.end(),
      [](const REG_ENUMS::ENTRY& a, const REG_ENUMS::ENTRY& b) { return a.Value < b.Value; });
  REG_ENUMS::TABLE Table;
  for (size_t i = 0; i < Entries.size(); i++) {
    if (i + 1 < Entries.size() && Entries[i + 1].Value == Entries[i].Value) continue;
    Table.push_back(std::move(Entries[i]));
  }
  if (_pRegReadCache == nullptr) {
    return REG_ENUMS(std::make_shared<const REG_ENUMS::TABLE>(std::move(Table)));
  }
  size_t Hash = Table.size();
  for (const REG_ENUMS::ENTRY& e : Table)
    Hash = qHashMulti(Hash, e.Value, e.Text.sName, e.Text.sDesc);
  auto& Same = _pRegReadCache->Tables[Hash];
  for (const auto& pTable : Same) {
    if (_SameEntries(*pTable, Table)) return REG_ENUMS(pTable);
  }
  Same.push_back(std::make_shared<const REG_ENUMS::TABLE>(std::move(Table)));
  return REG_ENUMS(Same.back());
}

// One list per distinct content of the value editor's texts while a file is read.
QStringList _ShareTexts(const QStringList& Texts) {
  if (_pRegReadCache == nullptr || Texts.isEmpty()) return Texts;
  return *_pRegReadCache->EnumTexts.insert(Texts);
}

} // namespace

// Every enumeratedValues list by its usage: the lists for reading name the values shown, the
// lists for writing give the values offered and allowed. A field with lists of one side only
// uses them for both.
void CRegistersDataModel::_ReadEnumeratedValues(REG_ITEM* pField, const XMLDOC_ELEM* pElem) {
  const XMLDOC_ELEM* pFirst = _Child(pElem, "enumeratedValues");
  if (pFirst == nullptr) return;
  QList<const XMLDOC_ELEM*> aRead;
  QList<const XMLDOC_ELEM*> aWrite;
  for (const XMLDOC_ELEM* p = pFirst; p != nullptr; p = p->NextSibling("enumeratedValues")) {
    const int Usage = _ListUsage(p);
    if (Usage & _USAGE_READ) aRead.append(p);
    if (Usage & _USAGE_WRITE) aWrite.append(p);
  }
  if (aRead.isEmpty()) aRead = aWrite;
  if (aWrite.isEmpty()) aWrite = aRead;
  QSet<U64> Explicit;
  REG_ENUMS::TABLE Entries;
  for (const XMLDOC_ELEM* p : std::as_const(aRead))
    _ReadEnumList(p, &Entries, nullptr, &Explicit);
  pField->Enums = _MakeEnums(std::move(Entries));
  Explicit.clear();
  Entries = REG_ENUMS::TABLE();
  QStringList Texts;
  for (const XMLDOC_ELEM* p : std::as_const(aWrite))
    _ReadEnumList(p, &Entries, &Texts, &Explicit);
  pField->WriteEnums = _MakeEnums(std::move(Entries));
  pField->EnumTexts = _ShareTexts(Texts);
}

void CRegistersDataModel::_ReadWriteConstraint(REG_WRITE_CONSTRAINT* pTarget,
                                               const XMLDOC_ELEM* pElem, U64 Width) {
  if (Width == 0) Width = _RegDefaultWidth();
  *pTarget = REG_WRITE_CONSTRAINT();
  pTarget->Maximum = Width == 8    ? 0xFFULL
                     : Width == 16 ? 0xFFFFULL
                     : Width == 32 ? 0xFFFFFFFFULL
                                   : ~0ULL;
  const XMLDOC_ELEM* pConstraint = _Child(pElem, "writeConstraint");
  if (pConstraint == nullptr) return;
  _ReadFlag(&pTarget->WriteAsRead, pConstraint, "writeAsRead");
  _ReadFlag(&pTarget->UseEnumeratedValues, pConstraint, "useEnumeratedValues");
  const XMLDOC_ELEM* pRange = _Child(pConstraint, "range");
  if (pRange != nullptr && _ReadNumber(&pTarget->Minimum, pRange, "minimum")) {
    _ReadNumber(&pTarget->Maximum, pRange, "maximum");
  }
}
