// Application title, version and folder rules.
#include "core/appinfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/appinfo_priv.h"
#include "tests/support/test_tool.h"

namespace {

// Revision numbers 1 to 26 map to a single letter. Above 26 the letter stays z and the excess over
// 26 follows as two digits, so 27 gives z01 and 125 gives z99. Zero and negative numbers give an
// empty text.
TEST(AppInfoTest, RevisionLettersAndTitles) {
  const struct {
    int n;
    const char* sExpected;
  } aRevisions[] = {{-5, ""},  {0, ""},     {1, "a"},    {2, "b"},
                    {26, "z"}, {27, "z01"}, {36, "z10"}, {125, "z99"}};
  for (const auto& Row : aRevisions) {
    EXPECT_EQ(APP_GetRevisionLetter(Row.n), QString::fromLatin1(Row.sExpected)) << Row.n;
  }
  EXPECT_EQ(APP_GetVersionText(), QStringLiteral("V3.30b"));
  // Maker, product, slogan and version appear in this fixed order, whichever flags are combined.
  // The product name needs no flag.
  const struct {
    U32 Flags;
    const char* sExpected;
  } aTitles[] = {
      {0, "Tavio"},
      {APP_TITLE_VERSION | APP_TITLE_SLOGAN, "Tavio - The Yelkin Debugger V3.30b"},
      {APP_TITLE_MAKER, "Korvan Tavio"},
      {APP_TITLE_MAKER | APP_TITLE_VERSION | APP_TITLE_SLOGAN,
       "Korvan Tavio - The Yelkin Debugger V3.30b"},
  };
  for (const auto& Row : aTitles) {
    EXPECT_EQ(APP_GetTitle(Row.Flags), QString::fromLatin1(Row.sExpected)) << Row.Flags;
  }
}

TEST(AppInfoTest, SubfoldersOfTheInstallation) {
  // The installation folder is state shared by the whole process, and the folder getters build on
  // it, each result ending in a slash.
  APP_SetInstallDir(QStringLiteral("/opt/tavio"));
  EXPECT_EQ(APP_GetConfigDir(), QStringLiteral("/opt/tavio/Config/"));
  EXPECT_EQ(APP_GetLibDir(), QStringLiteral("/opt/tavio/Lib/"));
  EXPECT_EQ(APP_GetDocDir(), QStringLiteral("/opt/tavio/Doc/"));
  EXPECT_EQ(APP_GetPluginsDir(), QStringLiteral("/opt/tavio/Plugins/"));
  EXPECT_EQ(APP_GetPeripheralsDir(), QStringLiteral("/opt/tavio/Config/Peripherals/"));
  EXPECT_EQ(APP_GetCPUDir(), QStringLiteral("/opt/tavio/Config/CPU/"));
  // An empty installation folder gives an empty result, not "/Plugins/". The call also keeps the
  // path set above from reaching later tests.
  APP_SetInstallDir(QString());
  EXPECT_TRUE(APP_GetPluginsDir().isEmpty());
}

// The project folder callback is a plain function pointer and can't capture a local, so its value
// lives at file scope.
QString _sProjectDir;
QString _ProjectDir() {
  return _sProjectDir;
}

// Each rule in order; a missing file falls through to the folder of its kind.
TEST(AppInfoTest, DefaultDirRules) {
  QTemporaryDir Tmp;
  ASSERT_TRUE(Tmp.isValid());
  const QString Existing = Tmp.path() + QStringLiteral("/main.c");
  QFile File(Existing);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  APP_SetInstallDir(QStringLiteral("/opt/tavio"));
  // Without a callback no project folder is known, which makes the home folder the last resort in
  // the checks below.
  APP_SetProjectDirFunc(nullptr);
  const QString Missing = Tmp.path() + QStringLiteral("/gone/");
  // The expected value is canonical because the temporary folder may itself be reached through a
  // symbolic link.
  EXPECT_EQ(APP_GetDefaultDir(Existing), QDir(Tmp.path()).canonicalPath());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "chip.svd"), APP_GetPeripheralsDir());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "manual.pdf"), APP_GetDocDir());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "rtos.so"), APP_GetPluginsDir());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "main.c"), QDir::homePath());
  EXPECT_EQ(GetDefaultOutputDir(), QDir::homePath());
  // With a project folder known, it replaces the home folder for a missing file whose suffix has
  // no folder of its own.
  _sProjectDir = QStringLiteral("/work/project");
  APP_SetProjectDirFunc(_ProjectDir);
  EXPECT_EQ(APP_GetDefaultDir(Missing + "main.c"), _sProjectDir);
  EXPECT_EQ(GetDefaultOutputDir(), _sProjectDir);
  APP_SetProjectDirFunc(nullptr);
  APP_SetInstallDir(QString());
}

// The executable's folder and dates, against the file system's own answer (stat).
TEST(AppInfoTest, ExecutableFolderAndDates) {
  // QCoreApplication keeps referring to argc and argv, so both are locals declared before App and
  // outlive it.
  int argc = 1;
  char sName[] = "core_appinfo_test";
  char* argv[] = {sName, nullptr};
  QCoreApplication App(argc, argv);
  const QString Exe = QCoreApplication::applicationFilePath();
  EXPECT_EQ(APP_GetExeDir(), QFileInfo(Exe).canonicalPath());
  EXPECT_FALSE(APP_GetExeDir().endsWith(QLatin1Char('/')));
  const std::string sQuoted = "'" + Exe.toStdString() + "'";
  // %W is the birth time in seconds. Where the file system doesn't record one, the next line takes
  // the modification time, %Y.
  qint64 Seconds = std::stoll(TEST_RunTool("stat -c %W " + sQuoted)); // 0: no birth time
  if (Seconds == 0) Seconds = std::stoll(TEST_RunTool("stat -c %Y " + sQuoted));
  // The conversion yields local time, so the expected date, year and time are all in the local
  // time zone.
  const QDateTime Expected = QDateTime::fromSecsSinceEpoch(Seconds);
  EXPECT_EQ(APP_GetBuildDate(), Expected.toString(QStringLiteral("yyyy-MM-dd")));
  EXPECT_EQ(APP_GetBuildYear(), QString::number(Expected.date().year()));
  EXPECT_EQ(APP_GetBuildTime(), Expected.toString(QStringLiteral("hh:mm:ss")));
}

TEST(AppInfoTest, DataFolderEndsInMakerAndProduct) {
  // A location that already ends in maker and product is kept, whatever its case, less a trailing
  // slash. Otherwise, as in the third row, maker and product are appended to the generic data
  // folder passed as second argument.
  const struct {
    const char* sLocation;
    const char* sExpected;
  } aRows[] = {
      {"/home/u/.local/share/Korvan/Tavio", "/home/u/.local/share/Korvan/Tavio"},
      {"/home/u/.local/share/korvan/TAVIO", "/home/u/.local/share/korvan/TAVIO"}, // left as is
      {"/home/u/.local/share/core_appinfo_test", "/home/u/.local/share/Korvan/Tavio"},
      {"/home/u/.local/share/Korvan/Tavio/", "/home/u/.local/share/Korvan/Tavio"},
  };
  for (const auto& Row : aRows) {
    EXPECT_EQ(APP_DataDirOf(Row.sLocation, QStringLiteral("/home/u/.local/share/")),
              QString::fromLatin1(Row.sExpected))
        << Row.sLocation;
  }
  // The case is ignored because an existing spelling is kept as it stands.
  EXPECT_TRUE(APP_GetDataDir().endsWith(QLatin1String("Korvan/Tavio"), Qt::CaseInsensitive));
}

// Walks a text reference by reference as the file finder does.
TEST(AppInfoTest, EnvironmentVariableReferences) {
  // Pos goes in as the start of the search and comes back as the index just behind the reference.
  // In "a/%ROOT%/b" the reference covers indexes 2 to 7, so Pos becomes 8. Without a match it
  // stays unchanged.
  const struct {
    const char* sText;
    int Pos;
    const char* sRef;
    int PosAfter;
  } aRefs[] = {
      {"plain/path", 0, "", 0},    {"$(HOME)/src", 0, "$(HOME)", 7}, {"a/%ROOT%/b", 0, "%ROOT%", 8},
      {"x%rest", 0, "%rest", 6},   // a single percent sign runs to the end
      {"%A%$(B)", 0, "$(B)", 7},   // "$(" is looked for first
      {"$(A%b", 0, "$(A%", 4},     // either end mark ends either kind
      {"$(A)/$(B)", 4, "$(B)", 9}, // from the position on
      {"%A%/x", 3, "", 3},         // nothing left behind the position
  };
  for (const auto& Row : aRefs) {
    int Pos = Row.Pos;
    EXPECT_EQ(APP_FindEnvVarRef(QString::fromLatin1(Row.sText), Pos), QString::fromLatin1(Row.sRef))
        << Row.sText;
    EXPECT_EQ(Pos, Row.PosAfter) << Row.sText;
  }
  qputenv("TAVIO_APPINFO_TEST_VAR", "value/dir");
  // Removed explicitly, so a variable inherited from the caller's environment can't upset the
  // unset case.
  qunsetenv("TAVIO_APPINFO_TEST_UNSET");
  // The name is taken out of its marks before the lookup. An unset variable and an empty name, as
  // in "%%", both give an empty text.
  const struct {
    const char* sRef;
    const char* sValue;
  } aValues[] = {
      {"$(TAVIO_APPINFO_TEST_VAR)", "value/dir"},
      {"%TAVIO_APPINFO_TEST_VAR%", "value/dir"},
      {" $TAVIO_APPINFO_TEST_VAR ", "value/dir"},
      {"$(TAVIO_APPINFO_TEST_UNSET)", ""},
      {"%%", ""},
  };
  for (const auto& Row : aValues) {
    EXPECT_EQ(APP_GetEnvVarValue(QString::fromLatin1(Row.sRef)), QString::fromLatin1(Row.sValue))
        << Row.sRef;
  }
  qunsetenv("TAVIO_APPINFO_TEST_VAR");
}

TEST(AppInfoTest, ExplorerOpensAFolderOrTheFilesFolder) {
  QTemporaryDir Tmp;
  ASSERT_TRUE(Tmp.isValid());
  const QString File = Tmp.path() + QStringLiteral("/main.c");
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // A file yields the folder that holds it, while a folder yields itself and not its parent.
  EXPECT_EQ(APP_ExplorerFolderOf(File), Tmp.path());
  EXPECT_EQ(APP_ExplorerFolderOf(Tmp.path()), Tmp.path());
}

} // namespace
