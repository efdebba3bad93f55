// Command-line options: one table of argument lists and the record fields they give.
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <string>
#include <vector>

namespace {

// The fields a row checks, joined by "|": device, host interface and its argument, target
// interface, speed, program file, project file, debug flag. The working folder reads as "@".
std::string _Fields(const CMD_LINE_PARAS& P) {
  const QStringList Fields{P.sDevice, P.sHostIF,      P.sHostIFArg,   P.sTargetIF,
                           P.sSpeed,  P.sProgramFile, P.sProjectFile, P.bDebug ? "1" : "0"};
  return Fields.join(QLatin1Char('|')).replace(QDir::currentPath(), "@").toStdString();
}

TEST(CmdLineTest, OptionsGiveTheirFields) {
  const struct {
    std::vector<const char*> Args; // after the program path
    const char* sFields;           // as _Fields joins them
  } aRows[] = {
      {{}, "|||||||0"},
      {{"-device", "\"STM32F407VG\""}, "STM32F407VG|||||||0"},
      {{"-device", "  LM3S6965  "}, "LM3S6965|||||||0"},
      // The word after "device" is an option: no value, so only the speed is set.
      {{"-device", "-speed", "4000"}, "||||4000|||0"},
      {{"-usb"}, "|USB||||||0"},
      {{"-select", "usb=123456"}, "|USB|123456|||||0"},
      {{"--USB", "123456"}, "|USB|123456|||||0"},
      {{"-select", "ip=10.0.0.2"}, "|IP|10.0.0.2|||||0"},
      {{"-ip", "host", "-usb"}, "|USB|host|||||0"},
      // Neither USB nor IP before "=": the interface stays, the argument is still taken.
      {{"-select", "tcp=\"x\"=y"}, "||x|||||0"},
      {{"-if", "cJTAG", "-speed", "auto"}, "|||cJTAG|auto|||0"},
      // Paths are made absolute from the working folder, then cleaned.
      {{"-programfile", "C:\\fw\\build\\..\\app.elf"}, "|||||@/C:/fw/app.elf||0"},
      {{"-datafile", "a//b/c.hex", "-project", "p\\x.ydebug"}, "|||||@/a/b/c.hex|@/p/x.ydebug|0"},
      {{"-project", "sub/../up/./x.ydebug"}, "||||||@/up/x.ydebug|0"},
      {{"-programfile", "/fw//build/../app.elf"}, "|||||/fw/app.elf||0"},
      {{"-brennix", "stray"}, "MK66FN2M0XXX18|||SWD|2000|||0"},
      {{"-brennix", "-speed", "100"}, "MK66FN2M0XXX18|||SWD|100|||0"},
      {{"-speed", "100", "-brennix"}, "MK66FN2M0XXX18|||SWD|2000|||0"},
      {{"---", "-unknown", "x", "-debug"}, "|||||||1"},
      {{"-DEVICE", "a", "-device", "b"}, "b|||||||0"},
      // A project file as a word of its own is the project file; an option's value, a word of
      // another kind or two stray words are not, and the project option wins.
      {{"/no/such/missing.ydebug"}, "||||||/no/such/missing.ydebug|0"},
      {{"board.ydebug", "-logfile", "x.log"}, "||||||@/board.ydebug|0"},
      {{"-debug", "\"board.ydebug\""}, "||||||@/board.ydebug|1"},
      {{"-speed", "a.ydebug"}, "||||a.ydebug|||0"},
      {{"notes.txt"}, "|||||||0"},
      {{"a.ydebug", "b.ydebug"}, "|||||||0"},
      {{"a.ydebug", "-project", "b.ydebug"}, "||||||@/b.ydebug|0"},
  };
  for (const auto& Row : aRows) {
    QStringList Args{QStringLiteral("/opt/tavio/tavio")};
    for (const char* s : Row.Args)
      Args << QString::fromUtf8(s);
    EXPECT_EQ(_Fields(APP_ParseCmdLineArgs(Args)), Row.sFields)
        << Args.join(QLatin1Char(' ')).toStdString();
  }
}

TEST(CmdLineTest, TextOptionsAndLogPaths) {
  const CMD_LINE_PARAS P = APP_ParseCmdLineArgs(
      {"tavio", "-logfile", "logs\\\\run.log", "-loginterval", "x1", "-logtimestamps", "ts.txt",
       "-yelkinscriptfile", "dir\\s.ys", "-jtagconfig", "\" 0,0 \""});
  const QString Work = QDir::currentPath();
  EXPECT_EQ(P.sLogFile, Work + "/logs/run.log");
  EXPECT_EQ(P.sLogInterval, QStringLiteral("x1"));
  EXPECT_EQ(P.sTimestampLogFile, Work + "/ts.txt");
  EXPECT_EQ(P.sYelkinScriptFile, Work + "/dir\\s.ys"); // absolute, not cleaned
  EXPECT_EQ(P.sJTAGConfig, QStringLiteral("0,0"));

  APP_SetCmdLine(P);
  EXPECT_EQ(QString(APP_GetLogFilePath()), Work + "/logs/run.log");
  EXPECT_EQ(QString(APP_GetTimestampLogFilePath()), Work + "/ts.txt");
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
