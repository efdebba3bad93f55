// Tests of the settings map and of its round trip through the platform store, the latter
// across separate processes sharing a private configuration folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "core/appsettings.h"

namespace {

struct MAKE_KEY_CASE {
  QStringList Group;
  QString Key;
  QString Expected;
};

TEST(AppSettingsTest, MakeKeyJoinsPartsAndCollapsesDoubleSlashOnce) {
  const MAKE_KEY_CASE aCases[] = {
      {{"AppData", "MessageTimeouts"}, "X", "AppData/MessageTimeouts/X"},
      {{"A/"}, "B", "A/B"},
      {{}, "K", "K"},
      {{"AppData", "MessageTimeouts"}, "/A", "AppData/MessageTimeouts/A"},
      {{"A//"}, "B", "A//B"}, // "///" becomes "//" in the single pass
      {{"Preferences"}, "", "Preferences/"},
  };
  for (const MAKE_KEY_CASE& Case : aCases) {
    EXPECT_EQ(AppSettings::MakeKey(Case.Group, Case.Key), Case.Expected)
        << Case.Group.join('|').toStdString() << " + " << Case.Key.toStdString();
  }
}

TEST(AppSettingsTest, ValueContainsAndRemove) {
  const QStringList Group = {"AppData", "ValueTest"};
  EXPECT_EQ(AppSettings::Value(Group, "Missing", 42), QVariant(42));
  EXPECT_FALSE(AppSettings::Value(Group, "Missing").isValid());
  EXPECT_FALSE(AppSettings::Contains(Group, "Missing"));

  AppSettings::SetValue(Group, "Width", 10);
  AppSettings::SetValue(Group, "Width", 20);
  EXPECT_TRUE(AppSettings::Contains(Group, "Width"));
  EXPECT_EQ(AppSettings::Value(Group, "Width", 0), QVariant(20));

  EXPECT_EQ(AppSettings::Remove("AppData/ValueTest/Width"), 1);
  EXPECT_EQ(AppSettings::Remove("AppData/ValueTest/Width"), 0);
  EXPECT_FALSE(AppSettings::Contains(Group, "Width"));
}

TEST(AppSettingsTest, ChildKeysNamesRejoinToFullKeys) {
  const QStringList Group = {"AppData", "MessageTimeouts"};
  AppSettings::SetValue(Group, "B", 2);
  AppSettings::SetValue(Group, "A", 1);
  AppSettings::SetValue({"AppData"}, "Other", 3);

  EXPECT_EQ(AppSettings::ChildKeys(Group), QStringList({"/A", "/B"}));

  EXPECT_EQ(AppSettings::Remove(AppSettings::MakeKey(Group, "/A")), 1);
  EXPECT_EQ(AppSettings::ChildKeys(Group), QStringList({"/B"}));

  // The group is found anywhere in a key, not only at its start.
  AppSettings::SetValue({"Outer", "AppData", "MessageTimeouts"}, "C", 4);
  EXPECT_EQ(AppSettings::ChildKeys(Group), QStringList({"/B", "/C"}));

  AppSettings::Remove("AppData/MessageTimeouts/B");
  AppSettings::Remove("AppData/Other");
  AppSettings::Remove("Outer/AppData/MessageTimeouts/C");
}

// Runs the helper with Args in a configuration folder of its own; returns its output.
QString RunHelper(const QString& ConfigDir, const QStringList& Args) {
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("XDG_CONFIG_HOME", ConfigDir);
  QProcess Helper;
  Helper.setProcessEnvironment(Env);
  Helper.start(SETTINGS_HELPER, Args);
  const bool Finished = Helper.waitForFinished(60000); // a guard only, not a measurement
  EXPECT_TRUE(Finished) << "helper did not finish";
  EXPECT_EQ(Helper.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Helper.exitCode(), 0) << Helper.readAllStandardError().toStdString();
  return QString::fromUtf8(Helper.readAllStandardOutput());
}

TEST(AppSettingsTest, SavedSettingsReachTheNextProcessAndRemovedKeysVanish) {
  QTemporaryDir ConfigDir;
  ASSERT_TRUE(ConfigDir.isValid());

  RunHelper(ConfigDir.path(),
            {"set", "Test/A", "1", "set", "Test/B", "2", "set", "Top", "3", "save"});
  EXPECT_TRUE(QFileInfo(QDir(ConfigDir.path()).filePath("Korvan/Tavio.conf")).isFile());

  EXPECT_EQ(RunHelper(ConfigDir.path(), {"load", "get", "Test/A", "children", "Test"}),
            "Test/A=1\nTest:/A /B\n");

  RunHelper(ConfigDir.path(), {"load", "remove", "Test/A", "save"});

  EXPECT_EQ(RunHelper(ConfigDir.path(),
                      {"load", "children", "Test", "get", "Test/A", "get", "Test/B", "get", "Top"}),
            "Test:/B\nTest/A absent\nTest/B=2\nTop=3\n");
}

// Every kind of value the program keeps, written by one run and read back unchanged after two
// more runs that load and save the store as a start and an exit do.
TEST(AppSettingsTest, EveryValueSurvivesTwoRestarts) {
  QTemporaryDir ConfigDir;
  ASSERT_TRUE(ConfigDir.isValid());
  const std::pair<const char*, const char*> aValues[] = {
      {"Recent/Projects", "/a/b.ydebug,\"/c,d/e=f.ydebug\""},
      {"Find/Text", "g_total + 1,5"},
      {"Find/Quotes", "say \"hi\" 'there'"},
      {"Find/Equals", "a=b; c==d"},
      {"Find/Backslashes", "C:\\src\\main.c \\n \\x41"},
      {"Find/At", "@Variant(\\0) @@ @ByteArray(x)"},
      {"Find/Unicode", "\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xf0\x9f\x90\x9b"},
      {"Find/Blanks", "  leading and trailing  "},
      {"Find/Empty", ""},
      {"Find/Semicolon", "a;b;c"},
      {"Find/Brackets", "[General] [x]"},
      {"Group With Blank/Key With Blank", "v"},
      {"Flags/MatchCase", "true"},
      {"Flags/Number", "-12345678901234"},
  };
  QStringList Set, Get;
  QString Expected;
  for (const auto& v : aValues) {
    Set << "set" << QString::fromUtf8(v.first) << QString::fromUtf8(v.second);
    Get << "get" << QString::fromUtf8(v.first);
    Expected += QString::fromUtf8(v.first) + "=" + QString::fromUtf8(v.second) + "\n";
  }
  const QString Prefs =
      RunHelper(ConfigDir.path(), Set + QStringList{"prefs-set", "prefs-get", "save"});
  ASSERT_TRUE(Prefs.contains("PREF_")) << Prefs.toStdString();
  const QString File = QDir(ConfigDir.path()).filePath("Korvan/Tavio.conf");
  QByteArray aWritten[2];
  for (int Restart = 0; Restart < 2; Restart++) {
    RunHelper(ConfigDir.path(), {"load", "save"});
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    aWritten[Restart] = f.readAll();
  }
  EXPECT_EQ(aWritten[0], aWritten[1]) << "a restart changes nothing";
  EXPECT_EQ(RunHelper(ConfigDir.path(), QStringList{"load"} + Get), Expected);
  EXPECT_EQ(RunHelper(ConfigDir.path(), {"load", "prefs-get"}), Prefs);
}

TEST(AppSettingsTest, LoadOverwritesValuesSetBeforeIt) {
  QTemporaryDir ConfigDir;
  ASSERT_TRUE(ConfigDir.isValid());
  RunHelper(ConfigDir.path(), {"set", "K", "stored", "save"});
  EXPECT_EQ(RunHelper(ConfigDir.path(),
                      {"set", "K", "early", "set", "L", "kept", "load", "get", "K", "get", "L"}),
            "K=stored\nL=kept\n");
}

} // namespace
