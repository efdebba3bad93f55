// The semihosting settings list and the file-operation policy's pure part: parsing, building,
// validating, lookups and the permission rules.
#include <cstring>

#include "core/log.h"
#include "core/strconv.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"

// Keeps the semihosting settings as an ordered list of text pairs and derives the file-operation
// permissions from it. ParseConfigText replaces the whole list, GetConfigText joins it into one
// text again, and ValidateSettings reports bad pairs to the log but leaves them in place. Values
// stay text until a lookup parses them, so GetFileOpPermission sees a change by SetSettingValue or
// RememberFileOpDecision at once.
#define SEMIHOST_KEY_ROW(Name, IsNumber) {#Name, IsNumber},
// Each row of the key list becomes a name text and its flag, for example X(Vector, true) becomes
// {"Vector", true}. The size 15 is fixed here and in the header, so both must grow with
// SEMIHOST_KEY_LIST.
const SEMIHOST_KEY SEMIHOST_KEYS[15] = {SEMIHOST_KEY_LIST(SEMIHOST_KEY_ROW)};
#undef SEMIHOST_KEY_ROW

namespace {

typedef QPair<QString, QString> PAIR;
QList<PAIR> _List; // the settings, in the order they were added

const U64 ALL_BITS = ~(U64)0;

// A C-style unsigned number: "0x" hexadecimal, a leading "0" octal, else decimal.
bool _ParseNumber(const QString& Text, U64* pValue) {
  bool Ok = false;
  // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives 10.
  const qulonglong v = Text.toULongLong(&Ok, 0);
  *pValue = Ok ? (U64)v : 0;
  return Ok;
}

// Ask for an absent key or all bits, deny for 0 (or text that is no number), else allow.
int _Permission(const char* sKey) {
  if (CSemihostSettingsDialog::FindSetting(sKey) < 0) return SEMIHOST_ASK;
  const U64 v = CSemihostSettingsDialog::GetSettingValue(sKey);
  if (v == ALL_BITS) return SEMIHOST_ASK;
  return v == 0 ? SEMIHOST_DENY : SEMIHOST_ALLOW;
}

// The names of the operations for the policy's messages; "?" for every other number.
struct OP_NAME {
  U32 Op;
  const char* sName;
};
const OP_NAME _aOpNames[] = {
    {0x01, "SysOpen"},   {0x02, "SysClose"},   {0x03, "SysWriteC"},     {0x04, "SysWrite0"},
    {0x05, "SysWrite"},  {0x06, "SysRead"},    {0x07, "SysReadC"},      {0x08, "SysIsError"},
    {0x09, "SysIsTty"},  {0x0A, "SysSeek"},    {0x0C, "SysFlen"},       {0x0D, "SysTmpNam"},
    {0x0E, "SysRemove"}, {0x0F, "SysRename"},  {0x10, "SysClock"},      {0x11, "SysTime"},
    {0x12, "SysSystem"}, {0x13, "SysErrno"},   {0x15, "SysGetCmdLine"}, {0x16, "SysHeapInfo"},
    {0x18, "SysExit"},   {0x30, "SysElapsed"}, {0x31, "SysTickFreq"},
};

} // namespace

//
// The list
//

int CSemihostSettingsDialog::FindSetting(const char* sKey) {
  // The comparison is exact, upper and lower case included. The returned index holds only until
  // the list is cleared or an earlier pair is removed.
  const QString Key = QString::fromLatin1(sKey);
  for (int i = 0; i < _List.size(); i++) {
    if (_List[i].first == Key) return i;
  }
  return -1;
}

U64 CSemihostSettingsDialog::GetSettingValue(const char* sKey) {
  const int i = FindSetting(sKey);
  // All bits stands for an absent key. A stored value of all bits looks the same here; only
  // FindSetting tells the two apart.
  if (i < 0) return ALL_BITS;
  U64 v = 0;
  // Text that is no number leaves 0 in v, so such a setting reads as 0, not as absent.
  _ParseNumber(_List[i].second, &v);
  return v;
}

U64 CSemihostSettingsDialog::GetSettingValue(const QString& Key) {
  return GetSettingValue(Key.toLatin1().constData());
}

QString CSemihostSettingsDialog::GetSettingText(const char* sKey) {
  const int i = FindSetting(sKey);
  return i < 0 ? QString() : _List[i].second;
}

QString CSemihostSettingsDialog::GetSettingText(const QString& Key) {
  return GetSettingText(Key.toLatin1().constData());
}

void CSemihostSettingsDialog::SetSettingValue(const char* sKey, U64 Value) {
  // Values below 10 are stored as a decimal digit, so 1 becomes "1"; larger ones go through
  // HexToStr.
  const QString Text =
      Value < 10 ? QString::number(Value) : StrConv::HexToStr(Value, 0, true, false, false);
  const int i = FindSetting(sKey);
  if (i >= 0) {
    // The pair keeps its place in the list. With duplicate keys only the first one changes, which
    // is the one lookups read.
    _List[i].second = Text;
  } else {
    _List.append({QString::fromLatin1(sKey), Text});
  }
}

void CSemihostSettingsDialog::AddSetting(const QString& Key, const QString& Value) {
  // There is no check for an existing key: an older pair still wins in lookups, while both appear
  // in the configuration text.
  _List.append({Key, Value});
}

void CSemihostSettingsDialog::RemoveSettingAt(int Index) {
  // An index out of range is ignored, so the -1 of FindSetting can be passed in directly.
  if (Index >= 0 && Index < _List.size()) _List.removeAt(Index);
}

QList<QPair<QString, QString>> CSemihostSettingsDialog::GetSettings() {
  return _List;
}

QByteArray CSemihostSettingsDialog::BuildConfigText() {
  return GetConfigText().toUtf8();
}

QString CSemihostSettingsDialog::GetConfigText() {
  QStringList Parts;
  for (const PAIR& Pair : _List)
    Parts.append(Pair.first + QLatin1Char('=') + Pair.second);
  return Parts.join(QLatin1Char(','));
}

// Pairs split at ","; key and value split at "=" and trimmed; a pair lacking either is
// dropped, a value keeps only its text up to a second "=".
void CSemihostSettingsDialog::ParseConfigText(const QString& Text) {
  _List.clear();
  for (const QString& Part : Text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList Pieces = Part.split(QLatin1Char('='), Qt::KeepEmptyParts);
    // A split that keeps empty parts yields at least one piece, so Pieces[0] exists. " Vector = 8
    // " gives the key "Vector" and the value "8"; "Vector" alone has one piece, gets an empty
    // value and is dropped.
    const QString Key = Pieces[0].trimmed();
    const QString Value = Pieces.size() > 1 ? Pieces[1].trimmed() : QString();
    if (!Key.isEmpty() && !Value.isEmpty()) _List.append({Key, Value});
  }
}

void CSemihostSettingsDialog::ValidateSettings() {
  for (const PAIR& Pair : _List) {
    const SEMIHOST_KEY* pKey = nullptr;
    for (const SEMIHOST_KEY& Row : SEMIHOST_KEYS) {
      if (Pair.first == QLatin1String(Row.sName)) {
        pKey = &Row;
        break;
      }
    }
    U64 v = 0;
    if (pKey == nullptr) {
      LOG_Error(QStringLiteral("Unknown semihosting setting: ") + Pair.first);
    } else if (pKey->IsNumber && !_ParseNumber(Pair.second, &v)) {
      LOG_Error(QStringLiteral("Invalid semihosting setting value: ") + Pair.first +
                QLatin1Char('=') + Pair.second);
    }
  }
}

//
// The policy
//

int CSemihostSettingsDialog::GetFileOpPermission(U32 Op, U32 Flags) {
  if (Op == SEMIHOST_OP_REMOVE) return _Permission("AllowRemove");
  if (Op == SEMIHOST_OP_RENAME) return _Permission("AllowRename");
  // Every other operation is allowed without a look at the settings.
  if (Op != SEMIHOST_OP_OPEN) return SEMIHOST_ALLOW;
  const bool Read = (Flags & SEMIHOST_OPEN_READ) != 0;
  const bool Write = (Flags & SEMIHOST_OPEN_WRITE) != 0;
  if (Read && Write) {
    const int R = _Permission("AllowOpenRead");
    const int W = _Permission("AllowOpenWrite");
    // One denial outweighs the other key: read 1 and write 0 deny. Read 1 with no write key asks,
    // and only two allowing keys allow.
    if (R == SEMIHOST_DENY || W == SEMIHOST_DENY) return SEMIHOST_DENY;
    return R == SEMIHOST_ALLOW && W == SEMIHOST_ALLOW ? SEMIHOST_ALLOW : SEMIHOST_ASK;
  }
  if (Write) return _Permission("AllowOpenWrite");
  if (Read) return _Permission("AllowOpenRead");
  return SEMIHOST_ALLOW;
}

void CSemihostSettingsDialog::RememberFileOpDecision(U32 Op, U32 Flags, int Decision) {
  // Anything but SEMIHOST_ALLOW is stored as 0, which _Permission reads back as a denial.
  const U64 Value = Decision == SEMIHOST_ALLOW ? 1 : 0;
  const bool Read = (Flags & SEMIHOST_OPEN_READ) != 0;
  const bool Write = (Flags & SEMIHOST_OPEN_WRITE) != 0;
  if (Op == SEMIHOST_OP_OPEN) {
    // A read/write open sets both keys, so the answer also settles later opens that only read or
    // only write.
    if (Read) SetSettingValue("AllowOpenRead", Value);
    if (Write) SetSettingValue("AllowOpenWrite", Value);
  } else if (Op == SEMIHOST_OP_REMOVE) {
    SetSettingValue("AllowRemove", Value);
  } else if (Op == SEMIHOST_OP_RENAME) {
    SetSettingValue("AllowRename", Value);
  }
}

void CSemihostSettingsDialog::GetFileOpDescription(U32 Op, U32 Flags, char* pBuf) {
  const char* sText = "";
  const bool Read = (Flags & SEMIHOST_OPEN_READ) != 0;
  const bool Write = (Flags & SEMIHOST_OPEN_WRITE) != 0;
  if (Op == SEMIHOST_OP_OPEN) {
    sText = Read && Write ? "open a file for reading and writing"
            : Read        ? "open a file for reading"
                          : "open a file for writing";
  } else if (Op == SEMIHOST_OP_REMOVE) {
    sText = "remove a file";
  } else if (Op == SEMIHOST_OP_RENAME) {
    sText = "rename a file";
  }
  // At most 99 bytes are copied, which leaves the last of the 100 for the terminator. Operations
  // without a text give an empty string.
  strncpy(pBuf, sText, 99);
  pBuf[99] = 0;
}

const char* CSemihostSettingsDialog::GetOpName(U32 Op) {
  for (const OP_NAME& Row : _aOpNames) {
    if (Row.Op == Op) return Row.sName;
  }
  return "?";
}
