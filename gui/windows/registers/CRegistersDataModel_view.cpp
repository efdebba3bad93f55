// The register tree as a five-column model: header, item-data roles, value and address texts
// in the rows' display formats, the check boxes of column 1, cell flags and value editing.

#include <cstring>
#include <functional>

#include <QRegularExpression>

#include "core/coreif.h"
#include "core/strconv.h"
#include "gui/framework/CToolTip.h"
#include "device/CDevice.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"

namespace {

// Presents the register tree to the views as rows with name, check box, value, address and
// description. Queries enter through data() and flags(), which turn the item behind an index into
// text, states and roles. A value text is built from the frame value, the row's display format and
// any enumeration name. Editing takes the reverse path: setData() parses the text with the same
// format and passes the bits to WriteEditedValue, which checks and writes them. Check marks are
// stored only in registers; the states of groups and fields are derived from them.
enum : int {
  REGCOL_NAME = 0,
  REGCOL_AUTO = 1,
  REGCOL_VALUE = 2,
  REGCOL_ADDRESS = 3,
  REGCOL_DESC = 4,
  TYPE_FLOAT = 11,
  TYPE_DOUBLE = 12,
  MAX_FLAG_FIELDS = 16,
  ROLE_ADDRESS_VALUE = ROLE_PROFILE_BAR, // this model answers role 53 with the item's address
};

const char _sUnavailable[] = "--------";

bool _IsGroupLike(const REG_ITEM* p) {
  switch (p->Kind) {
  case REG_ITEM_CPU:
  case REG_ITEM_CPU_GROUP:
  case REG_ITEM_REG_GROUP:
  case REG_ITEM_MEM_MAPPED:
  case REG_ITEM_PERIPH_GROUP:
  case REG_ITEM_PERIPHERAL:
    return true;
  default:
    return false;
  }
}

bool _IsValueRow(const REG_ITEM* p) {
  return p->Kind == REG_ITEM_REGISTER || p->Kind == REG_ITEM_FIELD;
}

bool _HasFields(const REG_ITEM* p) {
  for (const REG_ITEM* pChild : p->Children) {
    if (pChild->Kind == REG_ITEM_FIELD) return true;
  }
  return false;
}

U32 _RowWidth(const REG_ITEM* p) {
  if (p->Kind == REG_ITEM_REGISTER) return (U32)(p->Size & 0xFF);
  if (p->Kind == REG_ITEM_FIELD) return p->BitWidth;
  return (U32)_RegDefaultWidth();
}

// Hex digits are rounded up, so a 5-bit field gets (5 + 3) / 4 = 2 digits. Formats other than hex
// and binary have no fixed digit count and get 0.
int _Digits(int Format, U32 Width) {
  if (Format == StrConv::NUM_FORMAT_HEX) return (int)((Width + 3) / 4);
  if (Format == StrConv::NUM_FORMAT_BIN) return (int)Width;
  return 0;
}

// Inside the "Peripherals" branch or a peripheral.
bool _IsBelowPeripherals(const REG_ITEM* p) {
  // The search starts with the item itself, so the branch row and a peripheral count as inside.
  for (; p != nullptr; p = p->pParent) {
    if (p->Kind == REG_ITEM_MEM_MAPPED || p->Kind == REG_ITEM_PERIPHERAL) return true;
  }
  return false;
}

QString _IconName(const REG_ITEM* p) {
  switch (p->Kind) {
  case REG_ITEM_CPU:
    return QStringLiteral("cpu2.png");
  case REG_ITEM_CPU_GROUP:
    return p->IsCpuModeItem ? QString() : QStringLiteral("cpu2.png");
  case REG_ITEM_REG_GROUP:
  case REG_ITEM_PERIPH_GROUP:
    return QStringLiteral("folder-small-horizontal.png");
  case REG_ITEM_FIELD:
    return QStringLiteral("flag-small.png");
  case REG_ITEM_MEM_MAPPED:
  case REG_ITEM_PERIPHERAL:
    return QStringLiteral("memory2.png");
  default:
    return QString();
  }
}

// The flag a check box of column 1 shows in the model's mode.
U8& _Flag(REG_ITEM* p, U8 SelectionMode) {
  // Returned by reference, so the same choice serves both reading and setting. The two modes keep
  // separate flags, and ticking boxes in one leaves the other alone.
  return SelectionMode ? p->Selected : p->AutoUpdate;
}

// Only registers take the value, and groups merely pass it down. Calling this on a field changes
// nothing, because a field has no flag of its own.
void _SetFlagDeep(REG_ITEM* p, U8 SelectionMode, U8 Value) {
  if (p->Kind == REG_ITEM_REGISTER) _Flag(p, SelectionMode) = Value;
  for (REG_ITEM* pChild : p->Children)
    _SetFlagDeep(pChild, SelectionMode, Value);
}

} // namespace

//
// Values and addresses as text
//

int CRegistersDataModel::GetDisplayFormat(const QModelIndex& Index) const {
  const REG_ITEM* p = GetItem(Index);
  // Formats are stored per row, so any column of the row must lead to the same key through column
  // 0.
  const int Stored = DisplayFormats.value(GetItemId(Index.sibling(Index.row(), 0)), 0);
  if (Stored != 0) return Stored;
  // Fields share a format of their own; the window's format applies to the other rows.
  if (p != nullptr && p->Kind == REG_ITEM_FIELD) {
    return FieldDisplayFormat != 0 ? FieldDisplayFormat : (int)StrConv::NUM_FORMAT_BIN;
  }
  if (DefaultDisplayFormat != 0) return DefaultDisplayFormat;
  // Floating-point registers default to decimal only if they have no fields; with fields the bits
  // matter, and they fall through to hex.
  if (p != nullptr && p->Kind == REG_ITEM_REGISTER &&
      (p->Type == TYPE_FLOAT || p->Type == TYPE_DOUBLE) && !_HasFields(p)) {
    return StrConv::NUM_FORMAT_DEC;
  }
  return StrConv::NUM_FORMAT_HEX;
}

// The number behind a row's text, without formatting. A field is cut out of its register's frame
// value, so *pOk says whether the register could be read.
U64 CRegistersDataModel::_GetRowValue(const REG_ITEM* pItem, bool* pOk) const {
  *pOk = false;
  if (pItem == nullptr) return 0;
  if (pItem->Kind == REG_ITEM_REGISTER) return GetFrameValue(pItem, pOk);
  if (pItem->Kind != REG_ITEM_FIELD || pItem->pParent == nullptr) return 0;
  const U64 Value = GetFrameValue(pItem->pParent, pOk);
  // With Mask 0xF0 and BitOffset 4, a register value of 0x1234 gives 3. The offset test avoids an
  // undefined shift.
  return pItem->BitOffset < 64 ? (Value & pItem->Mask) >> pItem->BitOffset : 0;
}

// Builds a short status text from the one-bit fields, in child order: upper case for a set bit,
// lower case for a clear one. With N, Z, C and V at bits 31 to 28, the value 0x60000000 gives
// "nZCv".
QString CRegistersDataModel::GetFlagLetters(const REG_ITEM* pReg) const {
  if (pReg == nullptr || pReg->Kind != REG_ITEM_REGISTER) return QString();
  int NumFlags = 0;
  for (const REG_ITEM* pChild : pReg->Children)
    NumFlags += pChild->Kind == REG_ITEM_FIELD && pChild->BitWidth == 1;
  // Registers with more than MAX_FLAG_FIELDS one-bit fields get no letters at all rather than a
  // shortened list.
  if (NumFlags == 0 || NumFlags > MAX_FLAG_FIELDS) return QString();
  bool Ok = false;
  const U64 Value = ReadItemValue(pReg, &Ok);
  if (!Ok) return QString();
  QString Letters;
  for (const REG_ITEM* pChild : pReg->Children) {
    if (pChild->Kind != REG_ITEM_FIELD || pChild->BitWidth != 1 || pChild->sName.isEmpty()) {
      continue;
    }
    const QChar c = pChild->sName.at(0);
    // An offset of 64 or more cannot be shifted to and counts as a clear bit.
    const bool Set = pChild->BitOffset < 64 && ((Value >> pChild->BitOffset) & 1) != 0;
    Letters += Set ? c.toUpper() : c.toLower();
  }
  return Letters;
}

// Groups show how many registers they hold, value rows their formatted value. Grouping is set for
// display and left off for export.
QString CRegistersDataModel::GetValueText(const QModelIndex& Index, bool Grouping) const {
  const REG_ITEM* p = GetItem(Index);
  if (p == nullptr) return QString();
  if (_IsGroupLike(p)) {
    // The core plug-in offers no CPU mode text, so a mode row stays empty.
    if (p->Kind == REG_ITEM_CPU_GROUP && p->IsCpuModeItem) return QString();
    return QString::number(p->NumRegs) + QStringLiteral(" Registers");
  }
  if (!_IsValueRow(p)) return QString();
  // Dashes appear only while a device is connected; without one, a missing value leaves the cell
  // empty.
  const QString Unavailable =
      _RegConnectedDevice() != nullptr ? QString::fromLatin1(_sUnavailable) : QString();
  // A register or field with a read side effect shows no value here, even if one happens to be
  // cached.
  if (p->ReadAction != REG_READ_NONE) return Unavailable;
  bool Ok = false;
  U64 Value = _GetRowValue(p, &Ok);
  if (!Ok) return Unavailable;
  const int Format = GetDisplayFormat(Index);
  // The formatter takes bytes, so the value is copied in the host's byte order.
  U8 abValue[8];
  memcpy(abValue, &Value, sizeof(abValue));
  QString Text = StrConv::ValueToStr(abValue, 0, (I32)p->Type, Format,
                                     _Digits(Format, _RowWidth(p)), true, Grouping);
  if (p->Kind == REG_ITEM_REGISTER && IsProbeRegister(p)) {
    const QString Letters = GetFlagLetters(p);
    if (!Letters.isEmpty()) Text += QStringLiteral(" (") + Letters + QLatin1Char(')');
  }
  if (p->Kind == REG_ITEM_FIELD) {
    // The lookup uses the field's extracted bits, not the register value. A hit puts the name in
    // front and the formatted number in brackets.
    const auto It = p->Enums.constFind(Value);
    if (It != p->Enums.constEnd() && !It->sName.isEmpty()) {
      Text = It->sName + QLatin1Char('(') + Text + QLatin1Char(')');
    }
  }
  return Text;
}

// An invalid variant means no known address, which keeps it apart from a register at address 0.
QVariant CRegistersDataModel::GetAddressValue(const QModelIndex& Index) const {
  bool Ok = false;
  const U64 Addr = GetItemAddress(GetItem(Index), &Ok);
  return Ok ? QVariant((qulonglong)Addr) : QVariant();
}

// Fields show their bits instead of an address, highest first: BitOffset 4 with BitWidth 4 gives
// [7:4], and a single bit gives [4]. A field without width shows nothing.
QString CRegistersDataModel::GetAddressText(const QModelIndex& Index, bool Display) const {
  const REG_ITEM* p = GetItem(Index);
  if (p == nullptr) return QString();
  if (p->Kind == REG_ITEM_FIELD) {
    if (p->BitWidth == 0) return QString();
    if (p->BitWidth == 1) return QStringLiteral("[%1]").arg(p->BitOffset);
    return QStringLiteral("[%1:%2]").arg(p->BitOffset + p->BitWidth - 1).arg(p->BitOffset);
  }
  const QVariant Addr = GetAddressValue(Index);
  if (!Addr.isValid()) return QString();
  // Two hex digits per address byte, so 4-byte addresses are shown with 8 digits.
  const U32 Digits = 2 * Core::Info.CodeAddrSize;
  return StrConv::HexToStr(Addr.toULongLong(), Digits, !Display, Display, true);
}

// The inverse of GetValueText for typed input, using the row's current format. On failure *pValue
// is 0 and the result is false, so a typed 0 can be told from bad text.
bool CRegistersDataModel::_ParseValueText(const QModelIndex& Index, const QString& Text,
                                          U64* pValue) const {
  *pValue = 0;
  const REG_ITEM* p = GetItem(Index);
  if (p == nullptr) return false;
  const int Format = GetDisplayFormat(Index);
  QString t = Text;
  // Character input is left as typed, since blanks may belong to the literal. For numbers the bit
  // pictures and any white space are taken out first.
  if (Format != StrConv::NUM_FORMAT_CHAR) {
    t.remove(QStringLiteral("[0.]")).remove(QStringLiteral("[1.]")).remove(QStringLiteral("[.]"));
    t.remove(QRegularExpression(QStringLiteral("\\s")));
  }
  bool Ok = false;
  if (Format == StrConv::NUM_FORMAT_DEC && p->Type == TYPE_FLOAT) {
    const float f = t.toFloat(&Ok);
    U32 Bits = 0;
    // The register takes the float's bit pattern, not its rounded number: 1.5 becomes 0x3FC00000.
    memcpy(&Bits, &f, sizeof(Bits));
    *pValue = Ok ? Bits : 0;
    return Ok;
  }
  if (Format == StrConv::NUM_FORMAT_DEC && p->Type == TYPE_DOUBLE) {
    const double d = t.toDouble(&Ok);
    U64 Bits = 0;
    // The same with 64 bits: 1.5 becomes 0x3FF8000000000000.
    memcpy(&Bits, &d, sizeof(Bits));
    *pValue = Ok ? Bits : 0;
    return Ok;
  }
  I64 Value = 0;
  if (Format == StrConv::NUM_FORMAT_CHAR) {
    Value = StrConv::CharLiteralToInt(t, &Ok);
  } else {
    // A radix the text names ("0x", "b'") wins over the row's format: a field shown in binary
    // takes a typed hex value.
    const I32 Typed = StrConv::DetectNumberBase(t);
    // The binary and hex format constants double as the base. Other formats pass 0 and leave the
    // base to StrToInt.
    const int Base = Typed != 0 ? Typed
                     : (Format == StrConv::NUM_FORMAT_BIN || Format == StrConv::NUM_FORMAT_HEX)
                         ? Format
                         : 0;
    Value = StrConv::StrToInt(t, Base, &Ok);
  }
  *pValue = Ok ? (U64)Value : 0;
  return Ok;
}

//
// Check boxes and cell states
//

bool CRegistersDataModel::_HasCheckBox(const REG_ITEM* p) const {
  if (p == nullptr) return false;
  // When choosing registers, each row except a field can be ticked; otherwise boxes exist only in
  // the memory-mapped part of the tree.
  if (SelectionMode) return p->Kind != REG_ITEM_FIELD;
  switch (p->Kind) {
  case REG_ITEM_MEM_MAPPED:
  case REG_ITEM_PERIPH_GROUP: // peripherals of one group inside the branch
  case REG_ITEM_PERIPHERAL:
    return true;
  case REG_ITEM_REGISTER:
    return _RegIsMemMapped(p);
  case REG_ITEM_FIELD:
    return _RegIsMemMapped(p->pParent);
  default:
    return false;
  }
}

// Returns 0 for unchecked, 1 for partly checked and 2 for checked, the values of Qt::CheckState. p
// must not be null. Group states are worked out from the registers below on each call, so there is
// no stored state to keep in step.
int CRegistersDataModel::_GetCheckState(const REG_ITEM* p) const {
  // The cast is needed only because _Flag returns a writable reference; nothing is changed here.
  if (p->Kind == REG_ITEM_REGISTER) return _Flag(const_cast<REG_ITEM*>(p), SelectionMode) ? 2 : 0;
  if (p->Kind == REG_ITEM_FIELD) return p->pParent ? _GetCheckState(p->pParent) : 0;
  bool Checked = false, Unchecked = false;
  for (const REG_ITEM* pChild : p->Children) {
    // Children without a box must not count, or they would make a fully checked group look
    // partial.
    if (!_HasCheckBox(pChild)) continue;
    const int State = _GetCheckState(pChild);
    // One partly checked child settles the result, so the remaining children need not be visited.
    if (State == 1) return 1;
    (State == 2 ? Checked : Unchecked) = true;
  }
  if (Checked && Unchecked) return 1;
  // A group without any counted children ends up unchecked.
  return Checked ? 2 : 0;
}

// Changes the flags of the whole subtree first and announces afterwards, so views that ask back at
// once already get the new states.
void CRegistersDataModel::_SetChecked(const QModelIndex& Index, bool Checked) {
  REG_ITEM* p = GetItem(Index);
  if (p == nullptr) return;
  _SetFlagDeep(p, SelectionMode, Checked ? 1 : 0);
  // The row, its subtree and its ancestors show new states.
  std::function<void(const QModelIndex&)> Announce = [&](const QModelIndex& Parent) {
    const int n = rowCount(Parent);
    // Without this return, the range below would end at row -1.
    if (n == 0) return;
    emit dataChanged(index(0, REGCOL_AUTO, Parent), index(n - 1, REGCOL_AUTO, Parent));
    for (int Row = 0; Row < n; Row++)
      Announce(index(Row, 0, Parent));
  };
  const QModelIndex Row = Index.sibling(Index.row(), 0);
  // This covers only the rows below; the row itself and its ancestors follow in the loop after it.
  Announce(Row);
  for (QModelIndex i = Row; i.isValid(); i = i.parent()) {
    const QModelIndex Cell = i.sibling(i.row(), REGCOL_AUTO);
    emit dataChanged(Cell, Cell);
  }
}

// Returns 0 when the cell is usable and a nonzero value when it is blocked. flags() allows editing
// only for 0, and data() passes the result on as ROLE_EDIT_BLOCKED.
int CRegistersDataModel::_GetValueState(const QModelIndex& Index) const {
  const REG_ITEM* p = GetItem(Index);
  if (SelectionMode || p == nullptr) return 0;
  CDevice* pDevice = _RegConnectedDevice();
  if (pDevice == nullptr) {
    // A field shows its register's value, so it follows its register.
    const REG_ITEM* pReg = p->Kind == REG_ITEM_FIELD ? p->pParent : p;
    if (pReg != nullptr && pReg->Kind == REG_ITEM_REGISTER) {
      bool Ok = false;
      // The value itself is ignored; what counts is whether the caches can supply one. Without a
      // connection a register is usable only then.
      ReadItemValue(pReg, &Ok);
      return Ok ? 0 : 1;
    }
    for (int Row = 0; Row < p->Children.size(); Row++) {
      // A group is usable as soon as one row below it is, and an empty group is blocked.
      if (_GetValueState(index(Row, Index.column(), Index.sibling(Index.row(), 0))) == 0) return 0;
    }
    return 1;
  }
  // A field's box only mirrors its register, so it is shown blocked, while boxes of other rows can
  // be used.
  if (Index.column() == REGCOL_AUTO && _HasCheckBox(p)) return p->Kind == REG_ITEM_FIELD ? 1 : 0;
  if (!pDevice->IsBMAAvailable() && _IsBelowPeripherals(p)) return 0;
  // The base class must be asked here: this class's own flags() calls this method, and using it
  // would recurse without end.
  return (CTableModel::flags(Index) & Qt::ItemFlags(ITEM_FLAGS_BLOCKED)).toInt();
}

//
// Model overrides
//

QVariant CRegistersDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
    switch (Section) {
    case REGCOL_NAME:
      return QStringLiteral("Name");
    case REGCOL_AUTO:
      // In selection mode the boxes choose registers instead of automatic updates, so the heading
      // is dropped.
      return SelectionMode ? QString() : QStringLiteral("Auto");
    case REGCOL_VALUE:
      return QStringLiteral("Value");
    case REGCOL_ADDRESS:
      return QStringLiteral("Address");
    case REGCOL_DESC:
      return QStringLiteral("Description");
    default:
      break;
    }
  }
  if (Orientation == Qt::Horizontal && Role == ROLE_COLUMN_FLAGS) {
    return (Section == REGCOL_VALUE || Section == REGCOL_ADDRESS) ? COL_NUMERIC | COL_HEX
                                                                  : COL_TEXT;
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

// Roles not handled here, and cases that leave the switch with a break, go to the base class. That
// includes the update and expanded states the refresh code stores.
QVariant CRegistersDataModel::data(const QModelIndex& Index, int Role) const {
  const REG_ITEM* p = GetItem(Index);
  if (p == nullptr) return QVariant();
  const int Column = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
  // Export text has the same content as the display but is built with the display option off,
  // which drops the grouping of digits.
  case ROLE_EXPORT_TEXT: {
    const bool Display = Role == Qt::DisplayRole;
    if (Column == REGCOL_NAME) return GetDisplayName(p);
    if (Column == REGCOL_VALUE) return GetValueText(Index, Display);
    if (Column == REGCOL_ADDRESS) return GetAddressText(Index, Display);
    if (Column == REGCOL_DESC) return p->sDesc;
    return QVariant();
  }
  case Qt::DecorationRole: {
    if (Column != REGCOL_NAME) break;
    const QString Name = _IconName(p);
    return Name.isEmpty() ? QVariant() : QVariant(GetIcon(Name));
  }
  case Qt::ToolTipRole:
    return _GetToolTip(Index);
  case Qt::FontRole:
    // The register count of a group is not a value, so it gets a different font.
    if (Column == REGCOL_VALUE && !_IsValueRow(p)) return GetAppFont(FONT_ITEM_NAME);
    break;
  case Qt::TextAlignmentRole:
    if (Column == REGCOL_VALUE) return (int)Qt::AlignLeft;
    return headerData(Column, Qt::Horizontal, Qt::TextAlignmentRole);
  case Qt::CheckStateRole:
    if (Column == REGCOL_AUTO && _HasCheckBox(p)) return _GetCheckState(p);
    // Returning an empty variant keeps the base class from supplying a box for cells that should
    // have none.
    return QVariant();
  case ROLE_RAW_VALUE: {
    bool Ok = false;
    // Ok is not passed on, so an unreadable value arrives as 0 under this role.
    return (qulonglong)_GetRowValue(p, &Ok);
  }
  case ROLE_REGISTER:
    return p->Kind;
  case ROLE_KEY:
    return GetQualifiedName(p);
  case ROLE_ADDRESS_VALUE:
    return GetAddressValue(Index);
  case ROLE_DROP_DOWN_LIST:
    // The list is offered only when the field has values that may be written; having names for
    // reading is not enough.
    if (Column == REGCOL_VALUE && p->Kind == REG_ITEM_FIELD && !p->WriteEnums.isEmpty()) {
      return p->EnumTexts;
    }
    return QVariant();
  case ROLE_CHANGE_COLORED:
    return Column == REGCOL_VALUE;
  case ROLE_TOOL_TIP_TITLE:
    return 0;
  case ROLE_EDIT_BLOCKED:
    return _GetValueState(Index);
  default:
    break;
  }
  return CTableModel::data(Index, Role);
}

// Starts from the base flags, but decides on editing and check boxes alone.
Qt::ItemFlags CRegistersDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags Flags = CTableModel::flags(Index);
  const REG_ITEM* p = GetItem(Index);
  if (p == nullptr) return Flags;
  // Both flags are cleared first, so none set by the base class survives in a cell that fails the
  // tests below.
  Flags &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
  if (Index.column() == REGCOL_AUTO && _HasCheckBox(p)) return Flags | Qt::ItemIsUserCheckable;
  // Only register and field values can be written.
  if (Index.column() == REGCOL_VALUE && !ReadOnly && _IsValueRow(p) && p->Access != REG_ACCESS_RO &&
      _GetValueState(Index) == 0) {
    Flags |= Qt::ItemIsEditable;
  }
  return Flags;
}

// Takes check marks and edited values; other roles, non-value rows and text that cannot be parsed
// go to the base class. The refresh code also comes through here to store its row states.
bool CRegistersDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  const REG_ITEM* p = GetItem(Index);
  if (p != nullptr && Role == Qt::CheckStateRole && Index.column() == REGCOL_AUTO) {
    _SetChecked(Index, Value.toInt() == Qt::Checked);
    return true;
  }
  if (p == nullptr || Role != Qt::EditRole || !_IsValueRow(p)) {
    return CTableModel::setData(Index, Value, Role);
  }
  U64 Parsed = 0;
  if (!_ParseValueText(Index, Value.toString(), &Parsed)) {
    return CTableModel::setData(Index, Value, Role);
  }
  const QModelIndex Row = Index.sibling(Index.row(), 0);
  bool Ok = false;
  if (p->Kind == REG_ITEM_REGISTER) {
    const U64 Old = ReadItemValue(p, &Ok);
    // The mask covers the whole register, so no old bits are merged in; Old matters only for the
    // constraint check.
    WriteEditedValue(Row, Parsed, ~0ULL, 0, Old);
  } else if (p->pParent != nullptr) {
    // The bits around the field are written back as the target holds them: a memory-mapped
    // register whose cached value is not valid yet (not read, or its read still pending) is
    // read first. A register with a read side effect keeps the cached value.
    U64 Old = 0;
    if (!(_RegIsMemMapped(p->pParent) && ReadRegisterValue(p->pParent, &Old) != 0)) {
      Old = ReadItemValue(p->pParent, &Ok);
    }
    // WriteEditedValue expects the register's row, so the field's parent is passed and the field
    // itself goes along for its own constraint.
    WriteEditedValue(Row.parent(), Parsed, p->Mask, p->BitOffset, Old, p);
  }
  return true;
}

//
// Tool tips
//

QString CRegistersDataModel::ReadActionToStr(U32 ReadAction) {
  switch (ReadAction) {
  case REG_READ_SET:
    return QStringLiteral("set");
  case REG_READ_CLEAR:
    return QStringLiteral("clear");
  case REG_READ_MODIFY:
    return QStringLiteral("modify");
  case REG_READ_MODIFY_EXTERNAL:
    return QStringLiteral("modifyExternal");
  default:
    return QStringLiteral("None");
  }
}

namespace {

bool _IsPrintable(U64 c) {
  // Covers 0x20 to 0x7E; 0x7F is the delete character and has no visible form.
  return c >= 0x20 && c < 0x7F;
}

} // namespace

// Fills the shared tool tip object instead of returning its text. Only registers, fields and
// peripherals get details, and cells with a check box explain the box.
QVariant CRegistersDataModel::_GetToolTip(const QModelIndex& Index) const {
  const REG_ITEM* p = GetItem(Index);
  if (p == nullptr) return QVariant();
  if (Index.column() == REGCOL_AUTO && _HasCheckBox(p)) {
    return QStringLiteral("Check to update SFR while CPU is running");
  }
  if (p->Kind != REG_ITEM_REGISTER && p->Kind != REG_ITEM_FIELD && p->Kind != REG_ITEM_PERIPHERAL) {
    return QVariant();
  }
  QStringList Keys, Values;
  const REG_ITEM* pReg = p->Kind == REG_ITEM_FIELD ? p->pParent : p;
  bool Ok = false;
  U64 Value = 0;
  if (p->Kind != REG_ITEM_PERIPHERAL && pReg != nullptr) {
    // The cached value is preferred. Only if there is none can pointing at a row lead to a read
    // from the target, which is also why the const model is cast below.
    Value = GetFrameValue(pReg, &Ok);
    // A register with a read side effect is never read: ReadRegisterValue refuses it.
    if (!Ok) Ok = const_cast<CRegistersDataModel*>(this)->ReadRegisterValue(pReg, &Value) != 0;
  }
  if (p->Kind != REG_ITEM_PERIPHERAL && p->ReadAction != REG_READ_NONE) {
    Keys << QStringLiteral("read side effect");
    Values << ReadActionToStr(p->ReadAction);
  } else if (p->Kind == REG_ITEM_REGISTER && Ok) {
    // One hex digit for four bits: a 32-bit register shows 8 digits.
    const U32 Digits = (U32)(p->Size / 4);
    Keys << QStringLiteral("Dec") << QStringLiteral("Hex");
    Values << QString::number(Value)
           << StrConv::HexToStr(Value, Digits, false, true, true).trimmed();
    if (Value >= 1 && Value <= 254 && _IsPrintable(Value)) {
      Keys << QStringLiteral("Text");
      Values << QString(QChar((ushort)Value));
    }
  } else if (p->Kind == REG_ITEM_FIELD && Ok) {
    const U64 Bits = p->BitOffset < 64 ? (Value & p->Mask) >> p->BitOffset : 0;
    const auto It = p->Enums.constFind(Bits);
    // A width of 4 gives 15. Full width is handled apart because a shift by 64 is undefined.
    const U64 AllOnes = p->BitWidth >= 64 ? ~0ULL : (1ULL << p->BitWidth) - 1;
    // A named value shows its number with the description, not with the short name that the value
    // column uses.
    if (It != p->Enums.constEnd()) {
      Keys << QStringLiteral("value");
      Values << QString::number(Bits) + QStringLiteral(" (") + It->sDesc + QLatin1Char(')');
    } else if (Bits > 1) {
      Keys << QStringLiteral("hex") << QStringLiteral("dec") << QStringLiteral("bin");
      Values << StrConv::HexToStr(Bits, (p->BitWidth + 3u) / 4, false, true, true)
             << QString::number(Bits) << StrConv::BinToStr(Bits, p->BitWidth, false, 0);
      // A field with all bits set gets no character, even if one exists: 0x3F in a 6-bit field
      // would otherwise show as "?".
      if (Bits != AllOnes && _IsPrintable(Bits & 0xFF)) {
        Keys << QStringLiteral("ascii");
        Values << QString(QChar((ushort)(Bits & 0xFF)));
      }
    } else {
      Keys << QStringLiteral("value");
      Values << QString::number(Bits);
    }
  }
  // A field has no address entry; its bit range is found in the address column.
  if (p->Kind != REG_ITEM_FIELD) {
    bool Known = false;
    const U64 Addr = GetItemAddress(p, &Known);
    if (Known) {
      Keys << QStringLiteral("Address");
      Values << StrConv::HexToStr(Addr, 2 * Core::Info.CodeAddrSize, false, true, true);
    }
  }
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  pTip->SetTitle(GetDisplayName(p));
  pTip->SetText(p->sDesc);
  pTip->SetItems(Keys, Values);
  // The empty string is still a valid variant, unlike the QVariant() returned above for rows
  // without a tool tip.
  return QString();
}
