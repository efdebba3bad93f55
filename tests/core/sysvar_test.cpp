// The system variables, set on one thread while others read them.
#include "core/sysvar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The GUI thread sets status variables while device threads read them: each reader sees the
// values in the order they were set, whole, and the last one in the end.
TEST(SysvarTest, ThreadsReadWhileOneSets) {
  const I64 kFirst = (I64)1 << 40;  // no default has this value ...
  const I64 kLast = kFirst + 20000; // ... or one up to this
  const SYSVAR_ID aId[] = {VAR_CONNECTED, VAR_BREAK_AT_THIS_PC, PREF_HEX_BLOCK_SEPARATOR};
  SYSVAR_ResetAll();
  std::atomic<bool> Done{false};
  std::atomic<int> Bad{0};
  std::vector<std::thread> aReader;
  for (int t = 0; t < 3; t++) {
    aReader.emplace_back([&] {
      I64 aSeen[3] = {}; // latest value set that this reader saw, 0 before the first
      do {
        for (int i = 0; i < 3; i++) {
          I64 v = SYSVAR_GetInt(aId[i]);
          if (v == SYSVAR_GetDefault(aId[i])) {
            Bad += aSeen[i] != 0 ? 1 : 0;
          } else {
            Bad += v < kFirst || v > kLast || v < aSeen[i] ? 1 : 0;
            aSeen[i] = v;
          }
        }
      } while (!Done.load());
    });
  }
  for (I64 v = kFirst; v <= kLast; v++) {
    for (SYSVAR_ID Id : aId)
      SYSVAR_SetInt(Id, v);
  }
  Done = true;
  for (std::thread& t : aReader)
    t.join();
  EXPECT_EQ(Bad.load(), 0);
  for (SYSVAR_ID Id : aId)
    EXPECT_EQ(SYSVAR_GetInt(Id), kLast) << SYSVAR_GetName(Id);
  SYSVAR_ResetAll();
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC), (I64)0xFFFFFFFFFFFFFFFFull);
}

} // namespace

namespace {

// Choice texts of SEL variables; a value that is no choice, and other types, give the number.
TEST(SysvarTest, TypesAndChoiceTexts) {
  EXPECT_EQ(SYSVAR_GetType(VAR_ACCESS_WIDTH), SYSVAR_TYPE_SEL);
  EXPECT_STREQ(SYSVAR_GetDescription(VAR_ACCESS_WIDTH), "Default memory access width");
  EXPECT_EQ(SYSVAR_GetValueText(VAR_ACCESS_WIDTH, 0), QStringLiteral("Automatic"));
  EXPECT_EQ(SYSVAR_GetValueText(VAR_ACCESS_WIDTH, 2), QStringLiteral("2 Bytes"));
  EXPECT_EQ(SYSVAR_GetValueText(VAR_ACCESS_WIDTH, 3), QStringLiteral("3"));
  EXPECT_EQ(SYSVAR_GetValueText(VAR_TRACE_SOURCE, 3), QStringLiteral("SWO"));
  EXPECT_EQ(SYSVAR_GetValueText(VAR_TARGET_POWER_ON, 1), QStringLiteral("yes"));
  EXPECT_EQ(SYSVAR_GetValueText(VAR_TRACE_PORT_DELAY_2, -5), QStringLiteral("-5"));
  EXPECT_EQ(SYSVAR_GetType(VAR_TRACE_PORT_DELAY_2), SYSVAR_TYPE_INT);
  EXPECT_EQ(SYSVAR_GetType(VAR_BREAK_AT_THIS_PC), SYSVAR_TYPE_U64);
  EXPECT_TRUE(SYSVAR_IsString(VAR_MEM_ZONE_RUNNING));
  EXPECT_FALSE(SYSVAR_IsString(VAR_CONNECTED));
  EXPECT_EQ(SYSVAR_GetType((SYSVAR_ID)SYSVAR_COUNT), SYSVAR_TYPE_NONE);
  EXPECT_STREQ(SYSVAR_GetValueSet((SYSVAR_ID)-1), "");
}

} // namespace
