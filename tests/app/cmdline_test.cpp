// Command-line options: one table of argument lists and the record fields they give.
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// The fields a row checks, in the record's order; null means "empty".
struct CMD_ROW {
  std::vector<const char*> Args; // after the program path
  const char* sDevice;
  const char* sHostIF;
  const char* sHostIFArg;
  const char* sTargetIF;
  const char* sSpeed;
  const char* sProgramFile;
  const char* sProjectFile;
  bool bDebug;
};

QString _Text(const char* s) {
  return s ? QString::fromUtf8(s) : QString();
}

TEST(CmdLineTest, OptionsGiveTheirFields) {
  const CMD_ROW aRows[] = {
      {{}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
      {{"-device", "\"STM32F407VG\""},
       "STM32F407VG",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       false},
      {{"-device", "  LM3S6965  "},
       "LM3S6965",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       false},
      // The word after "device" is an option: no value, so only the speed is set.
      {{"-device", "-speed", "4000"},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "4000",
       nullptr,
       nullptr,
       false},
      {{"-usb"}, nullptr, "USB", nullptr, nullptr, nullptr, nullptr, nullptr, false},
      {{"-select", "usb=123456"},
       nullptr,
       "USB",
       "123456",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       false},
      {{"--USB", "123456"}, nullptr, "USB", "123456", nullptr, nullptr, nullptr, nullptr, false},
      {{"-select", "ip=10.0.0.2"},
       nullptr,
       "IP",
       "10.0.0.2",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       false},
      {{"-ip", "host", "-usb"}, nullptr, "USB", "host", nullptr, nullptr, nullptr, nullptr, false},
      // Neither USB nor IP before "=": the interface stays, the argument is still taken.
      {{"-select", "tcp=\"x\"=y"},
       nullptr,
       nullptr,
       "x",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       false},
      {{"-if", "cJTAG", "-speed", "auto"},
       nullptr,
       nullptr,
       nullptr,
       "cJTAG",
       "auto",
       nullptr,
       nullptr,
       false},
      {{"-programfile", "C:\\fw\\build\\..\\app.elf"},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "C:/fw/app.elf",
       nullptr,
       false},
      {{"-datafile", "a//b/c.hex", "-project", "p\\x.ydebug"},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "a/b/c.hex",
       "p/x.ydebug",
       false},
      {{"-brennix", "stray"},
       "MK66FN2M0XXX18",
       nullptr,
       nullptr,
       "SWD",
       "2000",
       nullptr,
       nullptr,
       false},
      {{"-brennix", "-speed", "100"},
       "MK66FN2M0XXX18",
       nullptr,
       nullptr,
       "SWD",
       "100",
       nullptr,
       nullptr,
       false},
      {{"-speed", "100", "-brennix"},
       "MK66FN2M0XXX18",
       nullptr,
       nullptr,
       "SWD",
       "2000",
       nullptr,
       nullptr,
       false},
      {{"---", "-unknown", "x", "-debug"},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       true},
      {{"-DEVICE", "a", "-device", "b"},
       "b",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       false},
  };
  for (const CMD_ROW& Row : aRows) {
    QStringList Args{QStringLiteral("/opt/tavio/tavio")};
    for (const char* s : Row.Args)
      Args << QString::fromUtf8(s);
    const CMD_LINE_PARAS P = APP_ParseCmdLineArgs(Args);
    const QString sRow = Args.join(QLatin1Char(' '));
    EXPECT_EQ(P.sDevice, _Text(Row.sDevice)) << sRow.toStdString();
    EXPECT_EQ(P.sHostIF, _Text(Row.sHostIF)) << sRow.toStdString();
    EXPECT_EQ(P.sHostIFArg, _Text(Row.sHostIFArg)) << sRow.toStdString();
    EXPECT_EQ(P.sTargetIF, _Text(Row.sTargetIF)) << sRow.toStdString();
    EXPECT_EQ(P.sSpeed, _Text(Row.sSpeed)) << sRow.toStdString();
    EXPECT_EQ(P.sProgramFile, _Text(Row.sProgramFile)) << sRow.toStdString();
    EXPECT_EQ(P.sProjectFile, _Text(Row.sProjectFile)) << sRow.toStdString();
    EXPECT_EQ(P.bDebug, Row.bDebug) << sRow.toStdString();
  }
}

TEST(CmdLineTest, TextOptionsAndLogPaths) {
  const CMD_LINE_PARAS P = APP_ParseCmdLineArgs(
      {"tavio", "-logfile", "logs\\\\run.log", "-loginterval", "x1", "-logtimestamps", "ts.txt",
       "-yelkinscriptfile", "dir\\s.ys", "-jtagconfig", "\" 0,0 \""});
  EXPECT_EQ(P.sLogFile, QStringLiteral("logs/run.log"));
  EXPECT_EQ(P.sLogInterval, QStringLiteral("x1"));
  EXPECT_EQ(P.sTimestampLogFile, QStringLiteral("ts.txt"));
  EXPECT_EQ(P.sYelkinScriptFile, QStringLiteral("dir\\s.ys")); // not cleaned
  EXPECT_EQ(P.sJTAGConfig, QStringLiteral("0,0"));

  APP_SetCmdLine(P);
  EXPECT_STREQ(APP_GetLogFilePath(), "logs/run.log");
  EXPECT_STREQ(APP_GetTimestampLogFilePath(), "ts.txt");
  APP_SetCmdLine(CMD_LINE_PARAS());
  EXPECT_EQ(APP_GetLogFilePath(), nullptr);
  EXPECT_EQ(APP_GetTimestampLogFilePath(), nullptr);
}

// A path one byte too long is refused, not cut, so no file nobody named is written.
TEST(CmdLineTest, OverlongLogPathIsRefused) {
  const QString Fits =
      QStringLiteral("/tmp/") + QString(APP_MAX_LOG_FILE_PATH - 5, QLatin1Char('a'));
  const QString TooLong = Fits + QLatin1Char('b');
  testing::internal::CaptureStderr();
  CMD_LINE_PARAS P =
      APP_ParseCmdLineArgs({"tavio", "-logfile", TooLong, "-logtimestamps", TooLong});
  const std::string sErr = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(P.sLogFile.isEmpty());
  EXPECT_TRUE(P.sTimestampLogFile.isEmpty());
  EXPECT_NE(sErr.find("logfile refused"), std::string::npos) << sErr;
  EXPECT_NE(sErr.find("logtimestamps refused"), std::string::npos) << sErr;

  P = APP_ParseCmdLineArgs({"tavio", "-logfile", Fits});
  EXPECT_EQ(P.sLogFile, Fits);
  APP_SetCmdLine(P);
  ASSERT_NE(APP_GetLogFilePath(), nullptr);
  EXPECT_EQ(strlen(APP_GetLogFilePath()), (size_t)APP_MAX_LOG_FILE_PATH);

  // A record filled by other means with an overlong path opens no log at all.
  P.sLogFile = TooLong;
  APP_SetCmdLine(P);
  EXPECT_EQ(APP_GetLogFilePath(), nullptr);
  APP_SetCmdLine(CMD_LINE_PARAS());
}

TEST(CmdLineTest, ArgumentsOfTheProcessWithoutTheProgramPath) {
  int argc = 4;
  char a0[] = "tavio", a1[] = "-device", a2[] = "\"X\"", a3[] = "demo.ydebug";
  char* argv[] = {a0, a1, a2, a3, nullptr};
  QCoreApplication App(argc, argv);
  EXPECT_EQ(APP_GetCmdLineArgs(), (QStringList{"-device", "\"X\"", "demo.ydebug"}));
  EXPECT_EQ(APP_ParseCmdLine().sDevice, QStringLiteral("X"));
}

} // namespace
