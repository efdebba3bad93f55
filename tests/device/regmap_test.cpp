// Register names and locations from the Cortex-M plug-in's register map.
#include <gtest/gtest.h>

#include "core/coreif.h"
#include "device/CDevice.h"
#include "device/regmap.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

TEST(RegisterMap, NamesAndLocations) {
  EXPECT_TRUE(REGMAP_GetRegisterNames(13).isEmpty()); // no plug-in yet
  TEST_LoadPlugin(TEST_CORE_M3);
  ASSERT_EQ(0, TEST_API().pfGetCoreInfo(&Core::Info, sizeof(Core::Info)));
  Core::SetPluginAPI(&TEST_API());
  Core::PluginLoaded = true;
  EXPECT_EQ(QStringList{QStringLiteral("sp")}, REGMAP_GetRegisterNames(13));
  const struct {
    const char* sName; // as typed
    // Names are matched without regard to case: "SP" finds the register that the plug-in calls
    // "sp".
    U32 Reg;           // core register
  } aCase[] = {{"r7", 7}, {"SP", 13}, {"pc", 15}, {"xpsr", 16}};
  for (const auto& c : aCase) {
    const ELF_SYM_LOC L = REGMAP_GetRegisterDataLocation(QLatin1String(c.sName));
    ASSERT_EQ(1u, L.NumPieces) << c.sName;
    EXPECT_EQ((U32)LOC_REG, L.aPieces[0].Kind);
    EXPECT_EQ(c.Reg, L.aPieces[0].Reg);
    EXPECT_EQ(4u, L.aPieces[0].Size);
  }
  // An unknown or empty name gives a location without pieces, so callers must check NumPieces
  // before using aPieces[0].
  EXPECT_EQ(0u, REGMAP_GetRegisterDataLocation(QStringLiteral("r99")).NumPieces);
  EXPECT_EQ(0u, REGMAP_GetRegisterDataLocation(QString()).NumPieces);
  // Another load names the registers anew; without a plug-in no name is known.
  CORE_PLUGIN_API Other = TEST_API();
  // With this naming, register 7 is "x7". "r7" must then be unknown, which shows that no names
  // from the earlier plug-in are kept.
  Other.pfRegNameText = [](U64 Reg, char* sText, U32 Capacity) -> int {
    return snprintf(sText, Capacity, "x%u", (unsigned)Reg);
  };
  Core::SetPluginAPI(&Other);
  EXPECT_EQ(0u, REGMAP_GetRegisterDataLocation(QStringLiteral("r7")).NumPieces);
  EXPECT_EQ(7u, REGMAP_GetRegisterDataLocation(QStringLiteral("X7")).aPieces[0].Reg);
  // Clearing the flag is enough to make names unknown, even though the plug-in's functions are
  // still set.
  Core::PluginLoaded = false;
  EXPECT_EQ(0u, REGMAP_GetRegisterDataLocation(QStringLiteral("x7")).NumPieces);
  // Other is a local variable, so its address has to be withdrawn before the test returns.
  Core::SetPluginAPI(nullptr);
  TEST_UnloadPlugin();
}

} // namespace
