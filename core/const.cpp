// The script constants of the lower layers and the interface-speed texts.
#include "core/const.h"

#include <cstring>

#include <QString>

#include "core/strconv.h"
#include "core/util.h"

namespace {

// clang-format off
const SCRIPT_CONSTANT _aConst[] = {
#define CONST_ROW(Name, Value, Display) {Value, #Name, Display},
  CONST_GROUP_LIST(CONST_ROW)
#undef CONST_ROW
};
// clang-format on

constexpr I32 _NUM_CONSTS = (I32)(sizeof(_aConst) / sizeof(_aConst[0]));

const char* const _asBPTypeName[] = {"BP_TYPE_ANY",   "BP_TYPE_HARD", "BP_TYPE_SOFT",
                                     "BP_TYPE_FLASH", "BP_TYPE_RAM",  "BP_TYPE_PENDING",
                                     "BP_TYPE_MIXED"};
static_assert(sizeof(_asBPTypeName) / sizeof(_asBPTypeName[0]) == BP_TYPE_MIXED + 1,
              "one name per breakpoint type");

thread_local char _acSpeedText[2048];

} // namespace

I32 CONST_GetCount() {
  return _NUM_CONSTS;
}

const SCRIPT_CONSTANT* CONST_GetAt(I32 Index) {
  return Index >= 0 && Index < _NUM_CONSTS ? &_aConst[Index] : nullptr;
}

I32 CONST_FindIndex(const char* sNameOrText) {
  if (sNameOrText == nullptr) return -1;
  const QByteArray Key = QByteArray(sNameOrText).trimmed();
  if (Key.isEmpty()) return -1;
  for (I32 i = 0; i < _NUM_CONSTS; i++) {
    if (Key == _aConst[i].sName || (*_aConst[i].sText != '\0' && Key == _aConst[i].sText)) {
      return i;
    }
  }
  return -1;
}

const SCRIPT_CONSTANT* CONST_Find(const char* sNameOrText) {
  return CONST_GetAt(CONST_FindIndex(sNameOrText));
}

const char* CONST_GetBPTypeName(I32 Type) {
  return Type >= 0 && Type <= BP_TYPE_MIXED ? _asBPTypeName[Type] : "";
}

const char* CONST_FormatSpeed(I64 Speed, bool WithUnit) {
  QByteArray Text;
  if (Speed == CONST_SPEED_AUTO) {
    Text = "Automatic";
  } else if (Speed == CONST_SPEED_ADAPTIVE) {
    Text = "Adaptive";
  } else if (Speed < 0) {
    Text = "0";
  } else if (WithUnit) {
    Text = StrConv::FreqToStr((U64)Speed).toUtf8();
  } else {
    Text = QByteArray::number(Speed);
  }
  UTIL_StrCopy(_acSpeedText, Text.constData(), sizeof(_acSpeedText));
  return _acSpeedText;
}

I64 CONST_ParseSpeed(const char* sText) {
  if (sText == nullptr) return -1;
  const QString Text = QString::fromUtf8(sText).trimmed();
  if (Text.compare(QLatin1String("Automatic"), Qt::CaseInsensitive) == 0 ||
      Text.compare(QLatin1String("Auto"), Qt::CaseInsensitive) == 0) {
    return CONST_SPEED_AUTO;
  }
  if (Text.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0) return CONST_SPEED_MAX;
  if (Text.compare(QLatin1String("Adaptive"), Qt::CaseInsensitive) == 0) {
    return CONST_SPEED_ADAPTIVE;
  }
  bool Ok = false;
  const double Value = StrConv::StrToDouble(Text, StrConv::UNIT_TABLE_FREQ, &Ok);
  if (!Ok || Value < 0 || Value > 9.2e18) return -1;
  return (I64)Value;
}
