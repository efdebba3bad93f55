// The script constants, their lookups, the enumeration names and the interface-speed texts.
#include "core/const.h"
#include "core/const_priv.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "core/hostif.h"

namespace {

QStringList _Logged;

void _CaptureConsole(const QString& Text, I32) {
  _Logged.append(Text);
}

// The predefined constants as the header lists them, for checks against the list.
struct ROW {
  const char* sName;
  I64 Value;
  const char* sText;
};
#define ROW_OF(Name, Value, Text) {#Name, Value, Text},
#define WORD_OF(Name, Value, Text) {Name, Value, Text},
const ROW _aRows[] = {CONST_GROUP_LIST(ROW_OF, WORD_OF)};
#undef WORD_OF
#undef ROW_OF

// Constants whose names resolve to an earlier record, whose display text or name equals
// them: index, name of the record found.
const std::map<I32, std::string> _aNameFindsEarlier = {
    {70, "1"},                 // YES: the display text "yes" of the word 1
    {71, "BP_STATE_ON"},       // ON: "On"
    {77, "0"},                 // NO: "no"
    {78, "BP_STATE_OFF"},      // OFF: "Off"
    {82, "BP_STATE_DISABLED"}, // DISABLED: "Disabled", 2 and not the 0 of DISABLED
    {106, "EXPORT_AS_CSV"},    // the profile export flag of that name, same value
};

} // namespace

TEST(ConstTest, ListHoldsThePredefinedConstantsInOrder) {
  CONST_Init();
  ASSERT_GE(CONST_GetCount(), CONST_NUM_PREDEFINED);
  ASSERT_EQ(sizeof(_aRows) / sizeof(_aRows[0]), (size_t)CONST_NUM_PREDEFINED);
  for (I32 i = 0; i < CONST_NUM_PREDEFINED; i++) {
    const SCRIPT_CONSTANT* p = CONST_GetAt(i);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->sName, _aRows[i].sName) << i;
    EXPECT_EQ(p->Value, _aRows[i].Value) << i;
    EXPECT_STREQ(p->sText, _aRows[i].sText) << i;
  }
  EXPECT_EQ(CONST_GetAt(-1), nullptr);
  EXPECT_EQ(CONST_GetAt(CONST_GetCount()), nullptr);
  // Order decides lookups: RAM before FLASH, cJTAG, FINE and SWD after JTAG.
  EXPECT_EQ(CONST_FindIndex("BP_TYPE_RAM") + 1, CONST_FindIndex("BP_TYPE_FLASH"));
  EXPECT_EQ(CONST_FindIndex("JTAG") + 1, CONST_FindIndex("cJTAG"));
  EXPECT_EQ(CONST_FindIndex("cJTAG") + 1, CONST_FindIndex("FINE"));
  EXPECT_EQ(CONST_FindIndex("FINE") + 1, CONST_FindIndex("SWD"));
  // Room for 4 pointers at first, doubled whenever full.
  const I32 Capacity = CONST_GetCapacity();
  EXPECT_GE(Capacity, CONST_GetCount());
  EXPECT_LT(Capacity / 2, CONST_GetCount());
  for (I32 c = Capacity; c > CONST_INITIAL_CAPACITY; c /= 2)
    EXPECT_EQ(c % 2, 0) << Capacity;
}

TEST(ConstTest, NamesRoundTripThroughValues) {
  for (I32 i = 0; i < CONST_NUM_PREDEFINED; i++) {
    const ROW& r = _aRows[i];
    const auto Earlier = _aNameFindsEarlier.find(i);
    const I32 Found = CONST_FindIndex(r.sName);
    ASSERT_GE(Found, 0) << r.sName;
    if (Earlier == _aNameFindsEarlier.end()) {
      EXPECT_EQ(Found, i) << r.sName;
      EXPECT_EQ(CONST_GetValue(r.sName), r.Value) << r.sName;
      EXPECT_STREQ(CONST_GetDisplayText(r.sName), r.sText) << r.sName;
    } else {
      EXPECT_LT(Found, i) << r.sName;
      EXPECT_STREQ(CONST_GetAt(Found)->sName, Earlier->second.c_str()) << r.sName;
    }
  }
  // Value to name and back, for every enumeration with a name function.
  struct NAMES {
    const char* (*pfName)(I32);
    std::vector<ROW> aRows;
  };
#define ROW_OF(Name, Value, Text) {#Name, Value, Text},
  const NAMES aNames[] = {
      {&CONST_GetAccessTypeName, {CONST_ACCESS_TYPE_LIST(ROW_OF)}},
      {&CONST_GetAccessWidthName, {CONST_ACCESS_WIDTH_LIST(ROW_OF)}},
      {&CONST_GetBPStateName, {CONST_BP_STATE_LIST(ROW_OF)}},
      {&CONST_GetBPTypeName, {CONST_BP_TYPE_LIST(ROW_OF)}},
      {&CONST_GetTIFName, {CONST_TARGET_IF_LIST(ROW_OF)}},
      {&CONST_GetHostIFName, {CONST_HOST_IF_LIST(ROW_OF)}},
      {&CONST_GetDisplayFormatName, {CONST_DISPLAY_FORMAT_LIST(ROW_OF)}},
  };
#undef ROW_OF
  for (const NAMES& n : aNames) {
    for (const ROW& r : n.aRows) {
      const std::string Name = n.pfName((I32)r.Value);
      EXPECT_EQ(QString::fromStdString(Name).compare(r.sName, Qt::CaseInsensitive), 0) << Name;
      EXPECT_EQ(CONST_GetValue(Name.c_str()), r.Value) << Name;
    }
    EXPECT_STREQ(n.pfName(-1), "");
    EXPECT_STREQ(n.pfName(99), "");
  }
  EXPECT_STREQ(CONST_GetBPTypeName(5), "BP_TYPE_PENDING");
  EXPECT_STREQ(CONST_GetBPTypeName(7), "");
}

TEST(ConstTest, LegacyNamesGiveTheCurrentValue) {
  struct PAIR {
    const char* sOld;
    const char* sCurrent;
  };
#define PAIR_OF(Old, Current) {Old, Current},
  const PAIR aPairs[] = {CONST_LEGACY_LIST(PAIR_OF)};
#undef PAIR_OF
  int NumConstants = 0;
  for (const PAIR& p : aPairs) {
    EXPECT_STREQ(CONST_GetAliasName(p.sOld), p.sCurrent);
    EXPECT_STREQ(CONST_GetAliasName(p.sCurrent), p.sOld);
    if (CONST_FindIndex(p.sCurrent) < 0) {
      EXPECT_EQ(CONST_FindIndex(p.sOld), -1) << p.sOld; // a system variable's pair
      continue;
    }
    NumConstants++;
    EXPECT_EQ(CONST_FindIndex(p.sOld), CONST_FindIndex(p.sCurrent)) << p.sOld;
    EXPECT_EQ(CONST_GetValue(QString(p.sOld).toLower().toUtf8().constData()),
              CONST_GetValue(p.sCurrent))
        << p.sOld;
  }
  EXPECT_EQ(NumConstants, 4);
}

TEST(ConstTest, EdgeCases) {
  struct CASE {
    const char* sText;
    I64 Value;         // CONST_GetValue
    const char* sName; // name of the constant found; null none
  };
  const CASE aCase[] = {
      {"\"AW_WORD\"", 4, "AW_WORD"},
      {"aw_word", 4, "AW_WORD"},
      {"\"\"AW_WORD\"\"", -1, nullptr}, // one pair of quotes only
      {"\"AW_WORD", 4, "AW_WORD"},
      {" AW_WORD", -1, nullptr}, // no trimming
      {"0x10", 16, nullptr},
      {"010", 8, nullptr},
      {"-5", -5, nullptr},
      {"12abc", -1, nullptr},
      {"no such word", -1, nullptr},
      {"", -1, nullptr},
      {"RM_BREAK_AT_MAIN", 1, "RM_BREAK_AT_SYMBOL"},
      {"\"RM_BREAK_AT_MAIN\"", -1, nullptr}, // legacy names are looked up as given
      {"DISABLED", 2, "BP_STATE_DISABLED"},
      {"Binary", 2, "NUMBER_BASE_BINARY"},
      {"None", 0, "TRACE_SOURCE_NONE"},
      {"Mixed", 4, "BP_STATE_MIXED"},
      {"reset & halt", 0, "RM_RESET_HALT"},
      {"Reset & Break at Symbol", 1, "RM_BREAK_AT_SYMBOL"},
      {"TRUE", 1, "TRUE"},
      {"DISABLE_SAVE_ANY", -1, "DISABLE_SAVE_ANY"}, // all ones
      {"FREQ_4_MHZ", 4000000, "FREQ_4_MHZ"},
      {"1", 1, "1"},
  };
  for (const CASE& c : aCase) {
    EXPECT_EQ(CONST_GetValue(c.sText), c.Value) << c.sText;
    const SCRIPT_CONSTANT* p = CONST_Find(c.sText);
    if (c.sName == nullptr) {
      EXPECT_EQ(p, nullptr) << c.sText;
      EXPECT_STREQ(CONST_GetDisplayText(c.sText), "") << c.sText;
    } else {
      ASSERT_NE(p, nullptr) << c.sText;
      EXPECT_STREQ(p->sName, c.sName) << c.sText;
    }
  }
  EXPECT_EQ(CONST_Find(nullptr), nullptr);
  EXPECT_EQ(CONST_GetValue(nullptr), -1);
  EXPECT_STREQ(CONST_GetAliasName("AW_ANY"), "AW_AUTO");
  EXPECT_STREQ(CONST_GetAliasName("AW_AUTO"), "AW_ANY");
  EXPECT_EQ(CONST_GetAliasName("aw_any"), nullptr);
  EXPECT_EQ(CONST_GetAliasName(nullptr), nullptr);
  EXPECT_STREQ(CONST_GetAutoSpeedAlias(), "Auto");
  // The snapshot flags' texts: "Save" for the five that the dialog shows as choices.
  for (I32 i = 0; i < CONST_NUM_PREDEFINED; i++) {
    const std::string Name = CONST_GetAt(i)->sName;
    if (Name.rfind("DISABLE_SAVE_", 0) != 0) continue;
    const bool Save = Name == "DISABLE_SAVE_TRACE" || Name == "DISABLE_SAVE_POWER_TRACE" ||
                      Name == "DISABLE_SAVE_HSS" || Name == "DISABLE_SAVE_TERMINAL" ||
                      Name == "DISABLE_SAVE_CONSOLE";
    EXPECT_EQ(std::string(CONST_GetAt(i)->sText).rfind(Save ? "Save " : "Do Not Save ", 0), 0u)
        << Name;
  }
  EXPECT_STREQ(CONST_GetDisplayText("DISABLE_SAVE_TERMINAL"), "Save the console log");
  EXPECT_STREQ(CONST_GetDisplayText("DISABLE_SAVE_CONSOLE"), "Save the terminal log");
}

TEST(ConstTest, DataBreakpointErrorTexts) {
  struct CASE {
    U32 Code;
    const char* sText;
  };
  const CASE aCase[] = {
      {0x80000000u, "unknown error"},
      {0x80000001u, "no more events"},
      {0x80000003u, "no more events"}, // bit 0 is tested first
      {0x80000002u, "no more address comparison units"},
      {0x80000004u, "no more data comparison units"},
      {0x80000020u, "address mask invalid or not supported by target device"},
      {0x80000080u, "access mask invalid or not supported by target device"},
      {0x800000C0u, "access mask invalid or not supported by target device"}, // 7 before 6
      {0x80000040u, "value mask invalid or not supported by target device"},
      {0x80000008u, ""},
      {0x80000100u, ""},
      {0x00000001u, ""}, // no error flag
      {0u, ""},
      {0xFFFFFFFFu, "no more events"},
  };
  for (const CASE& c : aCase)
    EXPECT_STREQ(CONST_GetWPErrorText((I32)c.Code), c.sText) << std::hex << c.Code;
}

TEST(ConstTest, DefinedConstantsAreAppendedAndDeclared) {
  static std::vector<std::pair<std::string, I64>> s_Declared;
  CONST_SetDeclareFunc([](const char* sName, I64 Value) { s_Declared.emplace_back(sName, Value); });
  const I32 Count = CONST_GetCount();
  EXPECT_EQ(CONST_Define("USER_CONST_A", "User Constant A", 0x1234), Count);
  EXPECT_EQ(CONST_GetValue("user_const_a"), 0x1234);
  EXPECT_EQ(CONST_GetValue("User Constant A"), 0x1234);
  // A second definition of the name is appended but lookups stay on the first.
  EXPECT_EQ(CONST_Define("USER_CONST_A", "Other", 7), Count + 1);
  EXPECT_EQ(CONST_GetValue("USER_CONST_A"), 0x1234);
  EXPECT_EQ(CONST_GetValue("Other"), 7);
  // A name of a predefined constant: the predefined one stays.
  EXPECT_EQ(CONST_Define("AW_WORD", "AW_WORD", 99), Count + 2);
  EXPECT_EQ(CONST_GetValue("AW_WORD"), 4);
  // No name: kept in the list, not declared.
  EXPECT_EQ(CONST_Define(nullptr, "Nameless", 5), Count + 3);
  EXPECT_EQ(CONST_GetValue("Nameless"), 5);
  // Long texts are copied whole; the caller's buffer may go.
  std::string Long(10000, 'L');
  EXPECT_EQ(CONST_Define(Long.c_str(), nullptr, 3), Count + 4);
  Long[0] = 'X';
  EXPECT_EQ(CONST_GetAt(Count + 4)->sName, std::string(10000, 'L'));
  EXPECT_EQ(CONST_GetAt(Count + 4)->sText, nullptr);
  EXPECT_STREQ(CONST_GetDisplayText(std::string(10000, 'L').c_str()), "");
  CONST_SetDeclareFunc(nullptr);
  EXPECT_EQ(s_Declared, (std::vector<std::pair<std::string, I64>>{{"USER_CONST_A", 0x1234},
                                                                  {"USER_CONST_A", 7},
                                                                  {"AW_WORD", 99},
                                                                  {std::string(10000, 'L'), 3}}));
}

TEST(ConstTest, ADefineThatCannotGrowTheListIsRefused) {
  _Logged.clear();
  CONSOLE_SetAddTextFunc(&_CaptureConsole);
  const I32 Capacity = CONST_GetCapacity();
  CONST_SetGrowthLimit(Capacity);
  while (CONST_GetCount() < Capacity)
    ASSERT_GE(CONST_Define("FILLER", "Filler", 1), 0);
  EXPECT_EQ(CONST_Define("REFUSED_CONST", "Refused", 2), -1);
  EXPECT_EQ(CONST_GetCount(), Capacity);
  EXPECT_EQ(CONST_FindIndex("REFUSED_CONST"), -1);
  EXPECT_EQ(CONST_GetCapacity(), Capacity);
  CONST_SetGrowthLimit(0);
  CONSOLE_SetAddTextFunc(nullptr);
  ASSERT_EQ(_Logged.size(), 1);
  EXPECT_TRUE(_Logged[0].contains("CONST_Define: no memory for the constant REFUSED_CONST"))
      << _Logged[0].toStdString();
  // It grows again, doubled.
  EXPECT_EQ(CONST_Define("GROWN_CONST", "Grown", 3), Capacity);
  EXPECT_EQ(CONST_GetCapacity(), 2 * Capacity);
  EXPECT_EQ(CONST_GetValue("GROWN_CONST"), 3);
}

// Speeds in kHz whose Hz do not fit in 32 signed bits take the default, with one log line.
TEST(ConstTest, SpeedInKHzToHz) {
  struct CASE {
    U64 KHz;   // speed in kHz
    I32 Hz;    // result with the default -7
    bool Logs; // a warning line is logged
  };
  const CASE aCase[] = {
      {0, 0, false},
      {4000, 4000000, false},
      {2147483, 2147483000, false},
      {2147484, -7, true},
      {4294968, -7, true}, // would wrap to a small speed in 32 bits
      {0x100000FA0ull, -7, true},
      {~0ULL, -7, true},
  };
  for (const CASE& c : aCase) {
    _Logged.clear();
    CONSOLE_SetAddTextFunc(&_CaptureConsole);
    EXPECT_EQ(CONST_SpeedKHzToHz(c.KHz, -7), c.Hz) << c.KHz;
    CONSOLE_SetAddTextFunc(nullptr);
    ASSERT_EQ(_Logged.size(), c.Logs ? 1 : 0) << c.KHz;
    if (c.Logs) {
      EXPECT_TRUE(_Logged[0].contains(
          QStringLiteral("Interface speed of %1 kHz is out of range").arg(c.KHz)))
          << _Logged[0].toStdString();
    }
  }
}

TEST(ConstTest, SpeedTexts) {
  EXPECT_STREQ(CONST_FormatSpeed(0, false), "Automatic");
  EXPECT_STREQ(CONST_FormatSpeed(0xFFFF, false), "Adaptive");
  EXPECT_STREQ(CONST_FormatSpeed(0xFFFF, true), "Adaptive");
  EXPECT_STREQ(CONST_FormatSpeed(-5, false), "0");
  EXPECT_STREQ(CONST_FormatSpeed(65, false), "65");
  EXPECT_STREQ(CONST_FormatSpeed(4000, false), "4000");
  struct CASE {
    const char* sText;
    I64 Speed;
  };
  const CASE aCase[] = {
      {"Automatic", 0}, {"AUTO", 0},        {"max", 1000000}, {"adaptive", 0xFFFF},
      {"4000", 4000},   {"4 MHz", 4000000}, {"12kHz", 12000}, {"fast", -1},
      {"", -1},         {"-3", -1}};
  for (const CASE& c : aCase)
    EXPECT_EQ(CONST_ParseSpeed(c.sText), c.Speed) << c.sText;
  EXPECT_EQ(CONST_ParseSpeed(nullptr), -1);
  // The unit form reads back as the same speed.
  EXPECT_EQ(CONST_ParseSpeed(CONST_FormatSpeed(4000000, true)), 4000000);
}
