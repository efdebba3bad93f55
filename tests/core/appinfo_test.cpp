// Application title, version and folder rules.
#include "core/appinfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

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
  APP_SetInstallDir(QStringLiteral("/opt/tavio"));
  EXPECT_EQ(APP_GetConfigDir(), QStringLiteral("/opt/tavio/Config/"));
  EXPECT_EQ(APP_GetLibDir(), QStringLiteral("/opt/tavio/Lib/"));
  EXPECT_EQ(APP_GetDocDir(), QStringLiteral("/opt/tavio/Doc/"));
  EXPECT_EQ(APP_GetPluginsDir(), QStringLiteral("/opt/tavio/Plugins/"));
  EXPECT_EQ(APP_GetPeripheralsDir(), QStringLiteral("/opt/tavio/Config/Peripherals/"));
  EXPECT_EQ(APP_GetCPUDir(), QStringLiteral("/opt/tavio/Config/CPU/"));
  APP_SetInstallDir(QString());
  EXPECT_TRUE(APP_GetPluginsDir().isEmpty());
}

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
  APP_SetProjectDirFunc(nullptr);
  const QString Missing = Tmp.path() + QStringLiteral("/gone/");
  EXPECT_EQ(APP_GetDefaultDir(Existing), QDir(Tmp.path()).canonicalPath());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "chip.svd"), APP_GetPeripheralsDir());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "manual.pdf"), APP_GetDocDir());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "rtos.so"), APP_GetPluginsDir());
  EXPECT_EQ(APP_GetDefaultDir(Missing + "main.c"), QDir::homePath());
  EXPECT_EQ(GetDefaultOutputDir(), QDir::homePath());
  _sProjectDir = QStringLiteral("/work/project");
  APP_SetProjectDirFunc(_ProjectDir);
  EXPECT_EQ(APP_GetDefaultDir(Missing + "main.c"), _sProjectDir);
  EXPECT_EQ(GetDefaultOutputDir(), _sProjectDir);
  APP_SetProjectDirFunc(nullptr);
  APP_SetInstallDir(QString());
}

} // namespace
