// The script constants and the interface-speed texts.
#include "core/const.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ConstTest, LookupByNameOrDisplayText) {
  std::set<std::string> aName;
  for (I32 i = 0; i < CONST_GetCount(); i++)
    aName.insert(CONST_GetAt(i)->sName);
  EXPECT_EQ((I32)aName.size(), CONST_GetCount()); // every name once
  EXPECT_EQ(CONST_GetAt(CONST_GetCount()), nullptr);
  struct CASE {
    const char* sKey;  // name or display text
    const char* sName; // constant found, null none
    I64 Value;
  };
  const CASE aCase[] = {
      {"CM_ATTACH", "CM_ATTACH", 1},
      {"  Reset & Halt ", "RM_RESET_HALT", 0},
      {"cJTAG", "cJTAG", 7},
      {"IP", "IP", 2},
      {"BP_TYPE_Pending", "BP_TYPE_Pending", 5},
      {"AW_WORD", "AW_WORD", 4},
      {"cm_attach", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const CASE& c : aCase) {
    const SCRIPT_CONSTANT* p = CONST_Find(c.sKey);
    if (c.sName == nullptr) {
      EXPECT_EQ(p, nullptr) << c.sKey;
      EXPECT_EQ(CONST_FindIndex(c.sKey), -1);
      continue;
    }
    ASSERT_NE(p, nullptr) << c.sKey;
    EXPECT_STREQ(p->sName, c.sName);
    EXPECT_EQ(p->Value, c.Value);
  }
  EXPECT_EQ(CONST_Find(nullptr), nullptr);
  EXPECT_STREQ(CONST_GetBPTypeName(5), "BP_TYPE_PENDING");
  EXPECT_STREQ(CONST_GetBPTypeName(7), "");
  EXPECT_STREQ(CONST_GetBPTypeName(-1), "");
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

} // namespace
