// Tests of the settings map and of its round trip through the platform store, the latter
// across separate processes sharing a private configuration folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "core/appsettings.h"
#include "core/styleids.h"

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
  Env.insert("HOME", ConfigDir);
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

// Every value the program keeps in the store, with the type it stores and read back with the
// conversion it reads with: the main window's folders, recent files and perspectives, table
// headers, the find dialog, quick find, the console's history, the memory windows and dialogs,
// the font-size popup, message-box timeouts, colours and fonts. One run writes them, two more
// load and save the store as a start and an exit do, and a fourth reads them.
TEST(AppSettingsTest, EveryValueTheProgramWritesSurvivesTwoRestarts) {
  QTemporaryDir ConfigDir;
  ASSERT_TRUE(ConfigDir.isValid());
  struct ROW {
    QString Key;
    const char* sType; // as settings_helper's "put" takes it
    QString Value;     // as its "take" prints it
  };
  const QString Color = "AppData/Preferences/Colors/" + QString(STYLEIDS_GetColorName(0));
  const QString Font = "AppData/Preferences/Fonts/" + QString(STYLEIDS_GetFontName(0));
  const ROW aRows[] = {
      // main window: kept folder, recent files, version
      {"AppData/MainWindow/DefaultDirOpen", "text", "/home/u/my projects/a,b=c \"q\""},
      {"AppData/MainWindow/RecentProjects", "list",
       "/a/b.ydebug\n/c,d/e=f.ydebug\n/g h/\"q\".ydebug"},
      {"AppData/MainWindow/RecentPrograms", "list", "/x/only one.elf"},
      {"AppData/MainWindow/Version", "text", "1.0.0"},
      // perspectives: modes, dock layouts, geometry, tool bars, table headers
      {"AppData/Perspectives/Debug/WindowModeFullScreen", "bool", "true"},
      {"AppData/Perspectives/Debug/WindowModeMaximized", "bool", "false"},
      {"AppData/Perspectives/Debug/WindowState", "bytes", "000000ff00000000fd00000001000a0d2c3d"},
      {"AppData/Perspectives/Debug/WindowStateMaximized", "bytes", ""},
      {"AppData/Perspectives/Edit/WindowStateFullScreenMode", "bytes", "40225c0a0d3d2c3b"},
      {"AppData/Perspectives/Debug/WindowGeometry", "bytes", "01d9d0cb0003000000000000"},
      {"AppData/Perspectives/Debug/ToolbarDebugState", "bool", "true"},
      {"AppData/Perspectives/Edit/ToolbarFileState", "bool", "false"},
      {"AppData/Perspectives/Debug/TableHeaderState/Watched Data 1", "bytes", "00ff00ff7f80"},
      {"AppData/Breakpoints/ColNames", "list", "Location\nType\nAddress"},
      // find dialog
      {"AppData/FindReplaceDialog/SearchHistory", "list", "g_total + 1,5\nsay \"hi\"\na=b; c"},
      {"AppData/FindReplaceDialog/FindOptionsVisible", "bool", "true"},
      {"AppData/FindReplaceDialog/ResultOptionsVisible", "bool", "false"},
      {"AppData/FindReplaceDialog/MatchWholeWordChecked", "bool", "true"},
      {"AppData/FindReplaceDialog/SearchInlineAsmCode", "bool", "true"},
      {"AppData/FindReplaceDialog/MatchCaseChecked", "bool", "true"},
      {"AppData/FindReplaceDialog/UseWildcardsChecked", "bool", "false"},
      {"AppData/FindReplaceDialog/UseRegexpChecked", "bool", "true"},
      {"AppData/FindReplaceDialog/ShowFilePaths", "bool", "false"},
      {"AppData/FindReplaceDialog/FindWhatText", "text", "x* [a-z]+\\d"},
      {"AppData/FindReplaceDialog/AnchorOffset", "pointf", "0.25,-12.5"},
      {"AppData/FindReplaceDialog/Anchor", "int", "3"},
      {"AppData/FindReplaceDialog/LookInText", "int", "2"},
      // quick find
      {"AppData/QuickFind/ShowMatches", "bool", "true"},
      {"AppData/QuickFind/ShowCurrentMatch", "bool", "true"},
      {"AppData/QuickFind/MatchCase", "bool", "true"},
      {"AppData/QuickFind/MatchWord", "bool", "false"},
      {"AppData/QuickFind/UseRegexp", "bool", "true"},
      {"AppData/QuickFind/SearchInlineAsm", "bool", "true"},
      {"AppData/QuickFind/AnchorOffset", "pointf", "-3.5,40"},
      {"AppData/QuickFind/Anchor", "int", "2"},
      {"AppData/QuickFind/Width", "int", "640"},
      {"AppData/QuickFind/Height", "int", "0"},
      // the console's command history, the file selection dialog's last file
      {"AppData/Console/CommandHistory", "text", "Break.Set main#Go#Edit.SysVar VAR_X, 1"},
      {"AppData/FileSelectionDialog/LastInputFilePath", "text", "/tmp/a b/c,d=e.bin"},
      // memory windows and their dialog
      {"AppData/GenericMemoryDialog/DefaultDirSave", "text", "/home/u/dumps"},
      {"AppData/GenericMemoryDialog/DefaultDirOpen", "text", "/home/u/images, old"},
      {"AppData/Memory 1/Base Address", "u64", "18446744073709551615"},
      {"AppData/Memory 1/Bytes Per Item", "int", "4"},
      {"AppData/Memory 1/Access Width", "int", "2"},
      {"AppData/Memory 1/Show Toolbar", "bool", "false"},
      {"AppData/Memory 1/Address Box Items", "list", "0x20000000\ng_total + 4"},
      {"AppData/Memory 1/Last Input Text", "text", "0x2000_0000"},
      // the font-size popup, a message box's timeout, a colour and a font
      {"AppData/FontSizeWidget/Position", "point", "-20,300"},
      {"AppData/MessageTimeouts/2166136261", "u64", "4294967301"},
      {Color, "text", "#ff8000"},
      {Font, "text", "DejaVu Sans Mono,  10pt,  Bold"},
  };
  QStringList Put, Take;
  QString Expected;
  for (const ROW& Row : aRows) {
    Put << "put" << Row.Key << Row.sType << Row.Value;
    Take << "take" << Row.Key << Row.sType;
    Expected += Row.Key + "=" + Row.Value + "\n";
  }
  RunHelper(ConfigDir.path(), Put + QStringList{"save"});
  EXPECT_EQ(RunHelper(ConfigDir.path(), QStringList{"load"} + Take), Expected) << "one restart";
  for (int Restart = 0; Restart < 2; Restart++)
    RunHelper(ConfigDir.path(), {"load", "save"});
  EXPECT_EQ(RunHelper(ConfigDir.path(), QStringList{"load"} + Take), Expected);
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
