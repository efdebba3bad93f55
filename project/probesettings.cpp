// The probe settings text: reading it into a record, printing and replacing its sections; and
// the list of supported devices read from the probe library.

#include "project/probesettings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/const.h"
#include "core/log.h"
#include "core/util.h"
#include "core/xmldoc.h"
#include "device/CDevice.h"
#include "device/probeif.h"

// The fields of the library's device record that the device list reads.
static_assert(sizeof(YELKINARM_DEVICE_INFO) == 2424, "device record size");
// The asserts tie the build to the record layout that the library fills in: a header with a moved
// field stops compiling here instead of letting FillDeviceListItem read a wrong name or size.
static_assert(offsetof(YELKINARM_DEVICE_INFO, SizeOfStruct) == 0, "record size field");
static_assert(offsetof(YELKINARM_DEVICE_INFO, sName) == 8, "device name");
static_assert(offsetof(YELKINARM_DEVICE_INFO, RAMSize) == 20, "value A");
static_assert(offsetof(YELKINARM_DEVICE_INFO, FlashSize) == 24, "value B");
static_assert(offsetof(YELKINARM_DEVICE_INFO, ClockKHz) == 36, "value C");
static_assert(offsetof(YELKINARM_DEVICE_INFO, sManu) == 40, "manufacturer");
static_assert(offsetof(YELKINARM_DEVICE_INFO, Core) == 560, "core id");
static_assert(offsetof(YELKINARM_DEVICE_INFO, aFlashBank) == 568, "flash banks");
static_assert(sizeof(YELKINARM_FLASH_BANK) == 40, "flash bank entry");
static_assert(offsetof(YELKINARM_FLASH_BANK, paBlocks) == 24, "block list of a bank");

namespace {

// The table grows from the same list as the PSK_ enumerators, so an enumerator is the index of its
// own row. A key added to the list also needs a case in _ValueText, or it prints empty, and a line
// in ParseSettings, or it is not read.
const PROBE_SETTINGS_KEY_INFO _aKey[PSK_COUNT] = {
#define PSK_INFO(Id, Section, Name, Form, Default) {Section, Name, Form, Default},
    PROBE_SETTINGS_KEY_LIST(PSK_INFO)
#undef PSK_INFO
};

// Compared with the top byte of a core id. The size is fixed by PROBESETTINGS_NUM_FAMILIES, so a
// new family has to raise it too; a size larger than the list would fill up with zeros and offer
// family 0.
const I32 _aFamily[PROBESETTINGS_NUM_FAMILIES] = {6, 1, 3, 14, 7, 9, 10, 11, 15, 8, 12, 20, 19};

// _PrintSection picks its keys by comparing these names with the section column of the key list,
// so the spelling has to match it exactly.
const char _sHostSection[] = "HostInterface";
const char _sDeviceSection[] = "TargetDevice";
const char _sTifSection[] = "TargetInterface";

//
// Reading
//

const XMLDOC_NODE* _FindKey(const XMLDOC_NODE* pRoot, I32 Key) {
  // Only the element name is passed, not the section, so key names have to stay unique across all
  // three sections.
  return CXmlNode::FindNode(pRoot, _aKey[Key].sName);
}

U64 _ReadNumber(const XMLDOC_NODE* pRoot, I32 Key) {
  return CXmlNode::ToU64(_FindKey(pRoot, Key), _aKey[Key].Default);
}

// Quotes go first and blanks second, so blanks just inside the quotes are trimmed as well.
QString _ReadText(const XMLDOC_NODE* pRoot, I32 Key) {
  const std::string Value = CXmlNode::ToStr(_FindKey(pRoot, Key));
  return QString::fromUtf8(Value.data(), (qsizetype)Value.size())
      .remove(QLatin1Char('"'))
      .trimmed();
}

//
// Printing
//

// "0x" and upper-case hexadecimal digits.
QByteArray _HexText(U32 Value) {
  // toUpper works on the digits before the prefix is joined, so the x stays lower case: 255 gives
  // 0xFF.
  return "0x" + QByteArray::number(Value, 16).toUpper();
}

// Adaptive speed, by its flag or by the speed field's word.
bool _IsAdaptive(const PROBE_SETTINGS& s) {
  // ParseSettings derives the speed from the flag but not the flag from the speed, so a record can
  // carry the adaptive word alone.
  return s.UseAdaptive || s.Speed == (I32)CONST_SPEED_ADAPTIVE;
}

// Interface speed in kHz in the text's words. A speed of 65535 kHz stays a number, so that it
// is not read back as adaptive.
QByteArray _SpeedText(const PROBE_SETTINGS& s) {
  // Adaptive wins when both flags are set, as it does in ParseSettings.
  if (_IsAdaptive(s)) return "Adaptive";
  if (s.UseMaxSpeed || s.Speed == (I32)CONST_SPEED_AUTO) return CONST_FormatSpeed(0, false);
  // The record holds Hz and the text kHz; the division drops the rest, so 4000000 gives 4000 and
  // 1500 gives 1.
  return QByteArray::number(s.Speed / 1000);
}

QByteArray _ValueText(const PROBE_SETTINGS& s, I32 Key) {
  // clang-format off
  switch (Key) {
  case PSK_CONNECT_MODE:     return _HexText((U32)s.ConnectMode);
  case PSK_USB_SERIAL_NO:    return _HexText(s.USBSerialNo);
  case PSK_HOST_NAME:        return s.HostName.toUtf8();
  case PSK_USE_SERIAL_NO:    return _HexText((U32)s.UseSerialNo);
  case PSK_CORE_INDEX:       return _HexText(s.CoreIndex);
  case PSK_ENDIAN:           return _HexText((U32)s.Endian);
  case PSK_DEVICE_NAME:      return s.DeviceName.toUtf8();
  case PSK_TARGET_IF:        return _HexText((U32)s.TargetIF);
  case PSK_DR_PRE:           return _HexText(s.DRPre);
  case PSK_IR_PRE:           return _HexText(s.IRPre);
  case PSK_MULTIPLE_TARGETS: return _HexText(s.MultipleTargets ? 1 : 0);
  case PSK_SPEED:            return _SpeedText(s);
  // Written from _IsAdaptive rather than the plain flag, so that it agrees with the word that
  // _SpeedText prints.
  case PSK_USE_ADAPTIVE:     return _HexText(_IsAdaptive(s) ? 1 : 0);
  case PSK_USE_MAX_SPEED:    return _HexText(s.UseMaxSpeed ? 1 : 0);
  default:                   return QByteArray();
  }
  // clang-format on
}

// A section element with its keys in table order, printed; empty when it does not fit.
QString _PrintSection(const char* sSection, const PROBE_SETTINGS& s) {
  CXmlDocument Doc;
  XMLDOC_NODE* pSection = Doc.AddNode(nullptr, sSection);
  for (I32 Key = 0; Key < PSK_COUNT; Key++) {
    if (strcmp(_aKey[Key].sSection, sSection) == 0) {
      Doc.AddNode(pSection, _aKey[Key].sName, _ValueText(s, Key).constData());
    }
  }
  char acText[PROBESETTINGS_SECTION_SIZE];
  // ReplaceSection turns an empty section down, so one that does not fit leaves the old section in
  // place.
  if (CXmlDocument::Print(pSection, acText, sizeof(acText)) < 0) return QString();
  return QString::fromUtf8(acText);
}

// Character data with the markup characters escaped; double quotes stay plain.
QString _Escaped(const QString& Text) {
  // The ampersand has to be replaced first; later it would also hit the ampersands that the other
  // two replacements bring in.
  QString Out = Text;
  return Out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// One line of the device section: the element, or its opening or closing tag alone.
void _AppendTagLine(QString* pText, const char* sTag, const QString& Value, bool Opening) {
  const QString Tag = QLatin1String(sTag);
  QString Line;
  // Opening matters only for an empty value; any other value gives a complete element.
  if (!Value.isEmpty()) {
    Line = QLatin1Char('<') + Tag + QLatin1Char('>') + Value + QLatin1String("</") + Tag +
           QLatin1Char('>');
  } else {
    Line = (Opening ? QLatin1String("<") : QLatin1String("</")) + Tag + QLatin1Char('>');
  }
  // The break goes in front of a line, so the text does not end with one and its last 14
  // characters belong to the closing tag, which ReplaceSection searches for.
  if (!pText->isEmpty()) pText->append(QLatin1Char('\n'));
  pText->append(Line);
}

//
// The device list
//

bool _IsOfferedFamily(U32 CoreId) {
  // The family is the top byte: 0x0E0100FF gives 14, which is offered.
  const I32 Family = (I32)(CoreId >> 24);
  return std::find(_aFamily, _aFamily + PROBESETTINGS_NUM_FAMILIES, Family) !=
         _aFamily + PROBESETTINGS_NUM_FAMILIES;
}

// A bank's block runs, up to the run whose count is 0.
std::vector<UTIL_SIZE_ENTRY> _BlockRuns(const YELKINARM_FLASH_BLOCK* pBlock) {
  std::vector<UTIL_SIZE_ENTRY> aRun;
  for (; pBlock->Count != 0; pBlock++)
    aRun.push_back({(I32)pBlock->Count, (I32)pBlock->Size});
  // Only a pointer to the first run is handed on, so this zero entry is what marks the end of the
  // list.
  aRun.push_back({0, 0});
  return aRun;
}

} // namespace

const PROBE_SETTINGS_KEY_INFO* PROBESETTINGS_GetKey(I32 Key) {
  return Key >= 0 && Key < PSK_COUNT ? &_aKey[Key] : nullptr;
}

//
// The text
//

void CYelkinSettingsText::ParseSettings(const QString& Text, PROBE_SETTINGS* pSettings) {
  const QByteArray Bytes = Text.toUtf8();
  CXmlDocument Doc;
  // A failed parse does not end the function: the fields are still assigned, with defaults for
  // what cannot be read.
  if (!Doc.Parse(Bytes.constData(), (size_t)Bytes.size())) {
    LOG_Warning(QStringLiteral("Probe settings text not readable: %1 at byte %2")
                    .arg(QString::fromStdString(Doc.GetError()))
                    .arg(Doc.GetErrorOffset()));
  }
  const XMLDOC_NODE* pRoot = Doc.GetRoot();
  PROBE_SETTINGS& s = *pSettings;
  s.ConnectMode = (I32)_ReadNumber(pRoot, PSK_CONNECT_MODE);
  s.UseSerialNo = (I32)_ReadNumber(pRoot, PSK_USE_SERIAL_NO);
  s.USBSerialNo = (U32)_ReadNumber(pRoot, PSK_USB_SERIAL_NO);
  s.HostName = _ReadText(pRoot, PSK_HOST_NAME);
  s.TargetIF = (I32)_ReadNumber(pRoot, PSK_TARGET_IF);
  s.DRPre = (U32)_ReadNumber(pRoot, PSK_DR_PRE);
  s.IRPre = (U32)_ReadNumber(pRoot, PSK_IR_PRE);
  s.MultipleTargets = (U32)_ReadNumber(pRoot, PSK_MULTIPLE_TARGETS) != 0;
  s.UseMaxSpeed = (U32)_ReadNumber(pRoot, PSK_USE_MAX_SPEED) != 0;
  s.UseAdaptive = (U32)_ReadNumber(pRoot, PSK_USE_ADAPTIVE) != 0;
  s.Speed = CONST_SpeedKHzToHz(_ReadNumber(pRoot, PSK_SPEED), (I32)_aKey[PSK_SPEED].Default * 1000);
  s.DeviceName = _ReadText(pRoot, PSK_DEVICE_NAME);
  s.CoreIndex = (U32)_ReadNumber(pRoot, PSK_CORE_INDEX);
  s.Endian = (I32)_ReadNumber(pRoot, PSK_ENDIAN);
  // The flags overrule the number read above, so Speed alone tells later code which kind of speed
  // is meant. Adaptive is tested first.
  if (s.UseAdaptive) {
    s.Speed = (I32)CONST_SPEED_ADAPTIVE;
  } else if (s.UseMaxSpeed) {
    s.Speed = (I32)CONST_SPEED_AUTO;
  }
}

QString CYelkinSettingsText::PrintHostInterfaceSection(const PROBE_SETTINGS& Settings) {
  return _PrintSection(_sHostSection, Settings);
}

QString CYelkinSettingsText::PrintTargetInterfaceSection(const PROBE_SETTINGS& Settings) {
  return _PrintSection(_sTifSection, Settings);
}

QString CYelkinSettingsText::PrintTargetDeviceSection(const PROBE_SETTINGS& Settings) {
  QString Text;
  _AppendTagLine(&Text, _sDeviceSection, QString(), true);
  // Core index and byte order are decimal here and hexadecimal in _PrintSection; reading detects
  // the base, so both forms give the same number.
  _AppendTagLine(&Text, _aKey[PSK_CORE_INDEX].sName, QString::number((I32)Settings.CoreIndex),
                 true);
  _AppendTagLine(&Text, _aKey[PSK_ENDIAN].sName, QString::number(Settings.Endian), true);
  // The quotes keep the value non-empty even without a device name, so a whole element is written
  // and not a lone opening tag. _ReadText removes them again.
  _AppendTagLine(&Text, _aKey[PSK_DEVICE_NAME].sName,
                 QLatin1Char('"') + _Escaped(Settings.DeviceName) + QLatin1Char('"'), true);
  _AppendTagLine(&Text, _sDeviceSection, QString(), false);
  return Text;
}

bool CYelkinSettingsText::ReplaceSection(QString* pText, const QString& Section) {
  // An empty mark would match in any text, so the search below could not tell that there is
  // nothing to insert.
  if (Section.isEmpty()) return false;
  // For the device section the head is the whole opening tag and the tail is the closing tag from
  // its slash on.
  const QString Head = Section.left(PROBESETTINGS_MARK_LEN);
  const QString Tail = Section.right(PROBESETTINGS_MARK_LEN);
  const qsizetype HeadPos = pText->indexOf(Head);
  const qsizetype TailPos = pText->lastIndexOf(Tail);
  if (HeadPos < 0 || TailPos < HeadPos) return false;
  // The span includes the tail itself: a head at 100 and a tail at 180 replace 180 + 14 - 100 = 94
  // characters.
  pText->replace(HeadPos, TailPos + Tail.size() - HeadPos, Section);
  return true;
}

void CYelkinSettingsText::_ReplaceSettingsSection(const QString& Section) {
  ReplaceSection(&_SettingsText, Section);
}

//
// The device list
//

const I32* CYelkinSettingsText::GetCoreFamilies() {
  // The array has no end mark; callers have to stop after PROBESETTINGS_NUM_FAMILIES entries.
  return _aFamily;
}

U32 CYelkinSettingsText::FillDeviceListItem(DEVICE_LIST_ITEM* pItem,
                                            const YELKINARM_DEVICE_INFO* pInfo) {
  // A null name or manufacturer leaves the item's text untouched, so the caller should pass an
  // initialized item.
  if (pInfo->sName != nullptr) UTIL_StrCopyUtf8(pItem->acName, pInfo->sName, sizeof(pItem->acName));
  if (pInfo->sManu != nullptr) UTIL_StrCopyUtf8(pItem->acManu, pInfo->sManu, sizeof(pItem->acManu));
  pItem->Reserved = 0;
  pItem->CoreId = pInfo->Core;
  pItem->ValueA = pInfo->RAMSize;
  pItem->ValueB = pInfo->FlashSize;
  pItem->ValueC = pInfo->ClockKHz;
  std::vector<std::vector<UTIL_SIZE_ENTRY>> aaRun;
  // The index is tested before the entry is read. An unnamed bank ends the list, while a named one
  // without blocks is only passed over.
  for (I32 i = 0; i < YELKINARM_MAX_BANKS && pInfo->aFlashBank[i].sName != nullptr; i++) {
    if (pInfo->aFlashBank[i].paBlocks != nullptr) {
      aaRun.push_back(_BlockRuns(pInfo->aFlashBank[i].paBlocks));
    }
  }
  // These pointers lead into aaRun, which has to stay alive and unchanged until the sizes are
  // formatted.
  std::vector<const UTIL_SIZE_ENTRY*> apList;
  for (const std::vector<UTIL_SIZE_ENTRY>& aRun : aaRun)
    apList.push_back(aRun.data());
  pItem->FlashTotal = (U32)UTIL_SizesToStr(apList.data(), (I32)apList.size(), pItem->acFlashSize);
  return pItem->FlashTotal;
}

I32 CYelkinSettingsText::GetSupportedDevices(DEVICE_LIST_ITEM* paItem, I32 Capacity) {
  CDevice* pDevice = CDevice::GetInstance();
  const I32 NumDevices = pDevice->GetNumDevices();
  // The capacity is checked before an item is filled: none fits into an array of 0.
  if (paItem == nullptr || Capacity <= 0 || NumDevices <= 0) return 0;
  // The core list is built on first need, when it is still empty.
  if (pDevice->GetNumSupportedCores() == 0) pDevice->UpdateSupportedCoresList();
  const std::vector<U32> aCore = pDevice->GetSupportedCores();
  I32 Count = 0;
  for (I32 i = 0; i < NumDevices && Count < Capacity; i++) {
    // A new zeroed record for each device keeps values of the previous one from showing through;
    // its size is set before the library is called.
    YELKINARM_DEVICE_INFO Info = {};
    Info.SizeOfStruct = sizeof(Info);
    YELKIN_CALL(YELKINARM_DEVICE_GetInfo, i, &Info);
    if (!_IsOfferedFamily(Info.Core)) continue;
    // An empty core list switches this test off, and the family alone decides.
    if (!aCore.empty() && std::find(aCore.begin(), aCore.end(), Info.Core) == aCore.end()) {
      continue;
    }
    // Count advances only for accepted devices, so the items lie without gaps from the front of
    // the array.
    FillDeviceListItem(&paItem[Count++], &Info);
  }
  return Count;
}
