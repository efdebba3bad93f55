// The persistence of the preferences through the settings store and its file, in a
// configuration folder of this process's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "core/sysvar_priv.h"

namespace {

const QStringList kGroup = {"AppData", "Preferences", "Preferences"};

std::vector<std::string> _aLog;

void _OnLogLine(const QString& Text, I32) {
  _aLog.push_back(Text.toStdString());
}

class SysvarPrefsTest : public ::testing::Test {
protected:
  void SetUp() override {
    APP_SetGuiThread();
    CONSOLE_SetAddTextFunc(&_OnLogLine);
    _aLog.clear();
    ClearStore();
    SYSVAR_Reset();
  }
  void TearDown() override {
    CONSOLE_SetAddTextFunc(nullptr);
    ClearStore();
    SYSVAR_Reset();
  }

  // Empties the preferences group of the in-memory map.
  static void ClearStore() {
    for (const QString& Name : AppSettings::ChildKeys(kGroup))
      AppSettings::Remove(AppSettings::MakeKey(kGroup, Name));
  }

  // Saves, writes the file, forgets the map and the values, reads the file back and loads.
  static void SaveResetLoad() {
    SYSVAR_SavePreferences();
    AppSettings::Save();
    ClearStore();
    SYSVAR_Reset();
    AppSettings::Load();
    SYSVAR_LoadPreferences();
  }
};

// A valid value other than the default of every persistent preference; u64 ones above 2^32.
I64 _OtherValue(const SYSVAR* p) {
  const I64 Default = SYSVAR_GetDefaultValue(p);
  if (SYSVAR_Is64(p)) return 0x100000000LL + 17 * p->Id;
  if (p->pType == &SYSVAR_TYPE_STRSEL) {
    for (I64 v : SYSVAR_GetChoiceValues(p)) {
      if (v != Default) return v;
    }
  }
  const QList<I64> aRange = SYSVAR_GetChoiceValues(p);
  return aRange.last() != Default ? aRange.last() : aRange.first();
}

TEST_F(SysvarPrefsTest, EveryPreferenceSurvivesSaveAndLoad) {
  std::vector<I64> aSet(SYSVAR_COUNT);
  for (I32 Id = SYSVAR_FIRST_PERSISTENT; Id < SYSVAR_COUNT; Id++) {
    const SYSVAR* p = SYSVAR_GetEntry(Id);
    aSet[Id] = _OtherValue(p);
    ASSERT_NE(aSet[Id], SYSVAR_GetDefaultValue(p)) << p->sName;
    ASSERT_EQ(SYSVAR_SetValue(p, aSet[Id], true), 0);
  }
  SYSVAR_SetValue(SYSVAR_GetEntry(PREF_ASK_MAX_SYM_MEMBERS), 0, true);
  SaveResetLoad();
  for (I32 Id = SYSVAR_FIRST_PERSISTENT; Id < SYSVAR_COUNT; Id++) {
    SCOPED_TRACE(SYSVAR_GetName((SYSVAR_ID)Id));
    EXPECT_EQ(SYSVAR_GetInt((SYSVAR_ID)Id), aSet[Id]);
    EXPECT_EQ(SYSVAR_GetShadow((SYSVAR_ID)Id), aSet[Id]);
    EXPECT_TRUE(SYSVAR_IsChanged(SYSVAR_GetEntry(Id)));
  }
  EXPECT_EQ(SYSVAR_GetInt(PREF_ASK_MAX_SYM_MEMBERS), 1); // neither saved nor loaded
  EXPECT_FALSE(AppSettings::Contains(kGroup, "PREF_ASK_MAX_SYM_MEMBERS"));
  EXPECT_GT(SYSVAR_GetInt(PREF_MAX_POWER_SAMPLES), 0xFFFFFFFFLL);
  EXPECT_TRUE(_aLog.empty());
}

// Only the shadow is saved: a value set without it comes back as the last shadow value.
TEST_F(SysvarPrefsTest, ValueWithoutShadowIsNotSaved) {
  SYSVAR_SetValue(SYSVAR_GetEntry(PREF_TAB_SPACING), 4, true);
  SYSVAR_SetValue(SYSVAR_GetEntry(PREF_TAB_SPACING), 8, false);
  SYSVAR_SetValue(SYSVAR_GetEntry(PREF_SHOW_TOOLTIPS), 0, false);
  SaveResetLoad();
  EXPECT_EQ(SYSVAR_GetInt(PREF_TAB_SPACING), 4);
  EXPECT_EQ(SYSVAR_GetInt(PREF_SHOW_TOOLTIPS), 1);
}

// Stored values that the variable does not take load the default with one log line each;
// missing keys load the default silently; the rest load; both widths of a u64 read back.
TEST_F(SysvarPrefsTest, BadStoredValuesLoadDefaults) {
  struct CASE {
    const char* sKey;
    QVariant Stored;
    I64 Loaded;
    bool Logged;
  };
  const CASE aCase[] = {
      {"PREF_TAB_SPACING", QStringLiteral("abc"), 2, true},
      {"PREF_MAX_STRUCT_DEPTH", 500, 3, true},
      {"PREF_LINE_NUMBER_FREQ", 7, 2, true},
      {"PREF_CALLSTACK_DEPTH_LIMIT", QStringLiteral("4294967297"), 50, true},
      {"PREF_MAX_POWER_SAMPLES", QStringLiteral("lots"), 10000000, true},
      {"PREF_SHOW_TOOLTIPS", 0, 0, false},
      {"PREF_SESSION_SAVE_FLAGS", -1, 0xFFFFFFFF, false}, // a 32-bit pattern
      {"PREF_DATA_SAMPLING_DATA_LIMIT", 12345, 12345, false},
      {"PREF_MAX_POWER_SAMPLES_X", 1, 0, false}, // no such preference: ignored
  };
  for (const CASE& c : aCase)
    AppSettings::SetValue(kGroup, c.sKey, c.Stored);
  AppSettings::Save();
  ClearStore();
  AppSettings::Load();
  SYSVAR_LoadPreferences();
  size_t NumLogged = 0;
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sKey);
    const I32 Id = SYSVAR_GetIdByName(c.sKey, true);
    if (Id >= 0) {
      EXPECT_EQ(SYSVAR_GetInt((SYSVAR_ID)Id), c.Loaded);
    }
    bool Found = false;
    for (const std::string& Line : _aLog) {
      Found |= Line.find(std::string(c.sKey) + ": invalid stored value \"" +
                         c.Stored.toString().toStdString() + "\"") != std::string::npos;
    }
    EXPECT_EQ(Found, c.Logged);
    NumLogged += c.Logged ? 1 : 0;
  }
  EXPECT_EQ(_aLog.size(), NumLogged);
  EXPECT_EQ(SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR), 1); // missing: the default
}

} // namespace

// A configuration folder of its own for the whole process, set before the settings store is
// first used.
int main(int argc, char** argv) {
  QTemporaryDir ConfigDir;
  qputenv("XDG_CONFIG_HOME", ConfigDir.path().toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
