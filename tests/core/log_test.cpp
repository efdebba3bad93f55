#include "core/log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/hostif.h"
#include "core/yfile.h"

namespace {

// Line prefix: severity, source, seconds (4+ digits) and milliseconds, two blanks apart.
const char* const PREFIX_PATTERN = R"(\[(i|W|E)\]  (ELF|GUI|BCK|YEL|SCR|UNK)  \d{4,}:\d{3}  )";

// Matches a whole line: the prefix, then the pattern of the text.
QRegularExpressionMatch MatchLine(const std::string& Line, const char* sTextPattern) {
  QRegularExpression Re(QRegularExpression::anchoredPattern(QString::fromLatin1(PREFIX_PATTERN) +
                                                            QString::fromLatin1(sTextPattern)));
  return Re.match(QString::fromStdString(Line));
}

struct CONSOLE_LINE {
  QString Text; // text passed to the console
  I32 Class;    // its message class
};
std::vector<CONSOLE_LINE> _aConsole;
std::vector<QString> _aHookArgs;
bool _HookDefined = true;

void _ConsoleAddText(const QString& Text, I32 Class) {
  _aConsole.push_back({Text, Class});
}

// The console's sink may be called from any thread.
std::mutex _ConsoleMutex;
void _ConsoleAddTextLocked(const QString& Text, I32 Class) {
  std::lock_guard<std::mutex> Lock(_ConsoleMutex);
  _ConsoleAddText(Text, Class);
}

bool _IsHookDefined(U32 Hook) {
  return _HookDefined && Hook == PROJSCRIPT_HOOK_ON_ERROR;
}

// The script's OnError hook logs an error itself.
I32 _RunOnErrorHook(const QVariantList& Args, QVariant* pResult) {
  _aHookArgs.push_back(Args.value(0).toString());
  *pResult = 0;
  LOG_Error(QStringLiteral("error inside the hook"));
  return 0;
}

class LogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { MSG_InitCatalogue(); }

  void SetUp() override {
    APP_SetGuiThread();
    _aConsole.clear();
    _aHookArgs.clear();
    _HookDefined = true;
    LogFile = (Dir.path() + "/app.log").toStdString();
  }

  void TearDown() override {
    LOG_Close();
    APP_SetCmdLine(CMD_LINE_PARAS());
    CONSOLE_SetAddTextFunc(nullptr);
    PROJSCRIPT_SetIsHookDefinedFunc(nullptr);
    PROJECT_SetRunOnErrorHookFunc(nullptr);
    LOG_SetParserFile(nullptr);
    LOG_Reset();
  }

  // Starts the log as the program entry does: command line, then the log file.
  void StartLog(const char* sLogInterval, bool WithFile = true, bool Debug = false) {
    CMD_LINE_PARAS Paras;
    if (WithFile) Paras.sLogFile = QString::fromStdString(LogFile);
    Paras.sLogInterval = QString::fromLatin1(sLogInterval);
    Paras.bDebug = Debug;
    APP_SetCmdLine(Paras);
    LOG_Reset();
    if (WithFile) {
      ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath()));
    }
  }

  std::string ReadLog() const {
    std::ifstream f(LogFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::vector<std::string> ReadLogLines() const {
    std::vector<std::string> aLine;
    std::string Text = ReadLog();
    for (size_t Start = 0; Start < Text.size();) {
      size_t End = Text.find('\n', Start);
      if (End == std::string::npos) {
        ADD_FAILURE() << "last line without line feed";
        End = Text.size();
      }
      aLine.push_back(Text.substr(Start, End - Start));
      Start = End + 1;
    }
    return aLine;
  }

  QTemporaryDir Dir;
  std::string LogFile;
};

// Every file line carries the prefix with the right tags, also when standard output took the
// line first; texts are shaped (first letter upper case, trailing blanks and line ends gone).
TEST_F(LogTest, EveryFileLineHasThePrefix) {
  StartLog("0", true, true);
  struct CASE {
    U32 Flags;
    const char* sText;
    const char* sExpected; // tags and text after the time
  };
  const CASE aCase[] = {
      {MSG_INFO | MSG_TO_LOGFILE, "value ok\n", "[i] UNK Value ok"},
      {MSG_WARNING | MSG_TO_LOGFILE | MSG_SRC_ELF | MSG_SRC_GUI, "both sources",
       "[W] ELF Both sources"},
      {MSG_ERROR | MSG_TO_ALL | MSG_SRC_BACKEND, "device \r\n  ", "[E] BCK Device"},
      {MSG_WARNING | MSG_ERROR | MSG_TO_LOGFILE | MSG_SRC_PROBE | MSG_SRC_SCRIPT, "w", "[W] YEL W"},
      {MSG_INFO | MSG_TO_STDOUT | MSG_TO_LOGFILE | MSG_SRC_SCRIPT, "script", "[i] SCR Script"},
      {MSG_INFO | MSG_TO_LOGFILE | MSG_SRC_GUI | MSG_SRC_BACKEND, "\xc3\xbc", "[i] GUI \xc3\xbc"},
  };
  for (const CASE& c : aCase)
    ASSERT_EQ(LOG_Output(c.sText, c.Flags), 0) << c.sText;
  ASSERT_EQ(LOG_Info(QStringLiteral("info")), 0);
  ASSERT_EQ(LOG_Warning(QStringLiteral("warning")), 0);
  ASSERT_EQ(LOG_Error(QStringLiteral("error")), 0);
  ASSERT_EQ(LOG_FileOnly(QStringLiteral("file only")), 0);
  ASSERT_EQ(_LogCMessage("c message", MSG_ERROR | MSG_TO_LOGFILE | MSG_SRC_PROBE), 0);
  _LogQtMessage(QtWarningMsg, QMessageLogContext(), QStringLiteral("qt warning"));
  std::vector<std::string> aExpected;
  for (const CASE& c : aCase)
    aExpected.push_back(c.sExpected);
  aExpected.insert(aExpected.end(),
                   {"[i] GUI Info", "[W] GUI Warning", "[E] GUI Error", "[i] GUI File only",
                    "[E] YEL C message", "[W] UNK Qt warning"});

  std::vector<std::string> aLine = ReadLogLines();
  ASSERT_EQ(aLine.size(), aExpected.size());
  for (size_t i = 0; i < aLine.size(); i++) {
    QRegularExpressionMatch m = MatchLine(aLine[i], "(.+)");
    ASSERT_TRUE(m.hasMatch()) << aLine[i];
    EXPECT_EQ(("[" + m.captured(1) + "] " + m.captured(2) + " " + m.captured(3)).toStdString(),
              aExpected[i])
        << aLine[i];
  }
}

// A log file over the size limit keeps its first 16,000 bytes before the next write.
TEST_F(LogTest, OversizedLogFileIsCut) {
  struct CASE {
    size_t Size;
    bool Cut;
  };
  for (const CASE& c : {CASE{16000001, true}, CASE{16000000, false}}) {
    std::string Old = "[i]  UNK  0000:005  Earlier run\n";
    Old.resize(c.Size, 'x');
    std::ofstream(LogFile, std::ios::binary | std::ios::trunc) << Old;
    StartLog("0");
    ASSERT_EQ(LOG_Output("new line", MSG_INFO | MSG_TO_LOGFILE), 0);
    LOG_Close();

    std::string Text = ReadLog();
    size_t Kept = c.Cut ? 16000 : c.Size;
    ASSERT_GT(Text.size(), Kept) << c.Size;
    EXPECT_TRUE(Text.compare(0, Kept, Old, 0, Kept) == 0) << c.Size;
    std::string Added = Text.substr(Kept);
    EXPECT_TRUE(MatchLine(Added, "New line\n").hasMatch()) << c.Size << ": " << Added.substr(0, 80);
  }
}

// The file module hands the application log file to the log: reopening it elsewhere moves
// the lines that follow to the new file, and a log without a file drops them.
TEST_F(LogTest, LinesFollowTheFileHandedOver) {
  StartLog("0");
  ASSERT_EQ(LOG_Output("first", MSG_INFO | MSG_TO_LOGFILE), 0);
  std::string Other = (Dir.path() + "/other.log").toStdString();
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, Other.c_str()));
  ASSERT_EQ(LOG_Output("second", MSG_INFO | MSG_TO_LOGFILE), 0);
  LOG_SetFile(nullptr);
  ASSERT_EQ(LOG_Output("third", MSG_INFO | MSG_TO_LOGFILE), 0);
  YFile::GetLogFile(YFile::LOG_FILE_APP)->flush();
  std::vector<std::string> aLine = ReadLogLines();
  ASSERT_EQ(aLine.size(), 1u);
  EXPECT_TRUE(MatchLine(aLine[0] + "\n", "First\n").hasMatch()) << aLine[0];
  std::ifstream f(Other, std::ios::binary);
  std::string Text(std::istreambuf_iterator<char>(f), {});
  EXPECT_TRUE(MatchLine(Text, "Second\n").hasMatch()) << Text;
  EXPECT_EQ(Text.find("hird"), std::string::npos);
}

// Lines collect until the buffer holds the threshold: loginterval, or 512 without a number.
TEST_F(LogTest, FlushThreshold) {
  struct CASE {
    const char* sLogInterval;
    size_t Threshold;
  };
  const CASE aCase[] = {{"", 512}, {"12abc", 512}, {"-5", 512}, {"300", 300}, {"0", 0}};
  for (const CASE& c : aCase) {
    std::remove(LogFile.c_str());
    StartLog(c.sLogInterval);
    size_t n = 0; // lines logged until the first write; all lines have the same length
    while (ReadLog().empty() && n < 1000) {
      ASSERT_EQ(LOG_Output("a line of some length", MSG_INFO | MSG_TO_LOGFILE), 0);
      n++;
    }
    size_t Size = ReadLog().size();
    ASSERT_EQ(ReadLogLines().size(), n) << c.sLogInterval;
    size_t LineLen = Size / n;
    EXPECT_GE(Size, c.Threshold) << c.sLogInterval;
    EXPECT_TRUE(n == 1 || (n - 1) * LineLen < c.Threshold) << c.sLogInterval << ": " << n;
    LOG_Close();
  }
}

TEST_F(LogTest, ConsoleTakesShapedLinesWithClass) {
  StartLog("0", false);
  EXPECT_EQ(LOG_Output("before the console", MSG_INFO | MSG_TO_CONSOLE), 0); // no console yet
  CONSOLE_SetAddTextFunc(_ConsoleAddText);
  struct CASE {
    U32 Flags;
    I32 Class;
  };
  const CASE aCase[] = {
      {MSG_ERROR | MSG_SRC_SCRIPT, CONSOLE_CLASS_SCRIPT},
      {MSG_ERROR | MSG_WARNING, CONSOLE_CLASS_ERROR},
      {MSG_WARNING | MSG_SRC_PROBE, CONSOLE_CLASS_WARNING},
      {MSG_INFO | MSG_SRC_PROBE, CONSOLE_CLASS_PROBE},
      {MSG_INFO | MSG_SRC_GUI, CONSOLE_CLASS_STANDARD},
  };
  for (const CASE& c : aCase)
    ASSERT_EQ(LOG_Output("value ok\n", c.Flags | MSG_TO_CONSOLE), 0);
  ASSERT_EQ(_aConsole.size(), std::size(aCase));
  for (size_t i = 0; i < _aConsole.size(); i++) {
    EXPECT_EQ(_aConsole[i].Text, QStringLiteral("Value ok"));
    EXPECT_EQ(_aConsole[i].Class, aCase[i].Class) << i;
  }

  _aConsole.clear();
  EXPECT_EQ(LOG_Output(" \r\n ", MSG_INFO | MSG_TO_ALL), 0); // blank: an empty console line
  EXPECT_EQ(LOG_Output("", MSG_INFO | MSG_TO_ALL), -1);
  EXPECT_EQ(LOG_Output(nullptr, MSG_INFO | MSG_TO_ALL), -1);
  EXPECT_EQ(LOG_Info(QString()), -1);
  ASSERT_EQ(_aConsole.size(), 1u);
  EXPECT_TRUE(_aConsole[0].Text.isEmpty());
}

TEST_F(LogTest, BlankTextAddsNothingToTheFile) {
  StartLog("0");
  EXPECT_EQ(LOG_Output(" \r\n ", MSG_INFO | MSG_TO_LOGFILE), 0);
  EXPECT_EQ(ReadLog(), "");
}

TEST_F(LogTest, NoSinkLogsNothing) {
  StartLog("0", false, false);
  CONSOLE_SetAddTextFunc(_ConsoleAddText);
  EXPECT_FALSE(_LogHasSink(0x1A));
  EXPECT_EQ(_LogCMessage("nowhere", 0x1A), -1);
  EXPECT_EQ(LOG_FileOnly(QStringLiteral("nowhere")), -1);
  _LogQtMessage(QtWarningMsg, QMessageLogContext(), QStringLiteral("nowhere"));
  EXPECT_TRUE(_aConsole.empty());

  StartLog("0", false, true);
  EXPECT_TRUE(_LogHasSink(0x1A)); // standard output with the debug option
  EXPECT_TRUE(_LogHasSink(MSG_INFO | MSG_TO_CONSOLE));
}

// Each distinct parser text is logged once per parser file on the GUI thread; other threads
// are not de-duplicated.
TEST_F(LogTest, ParserMessagesOncePerFile) {
  StartLog("0");
  int FileA = 0, FileB = 0;
  ELF_MSG Plain = {};
  Plain.Flags = MSG_INFO | MSG_TO_LOGFILE;
  Plain.sText = "reading symbols";
  ELF_MSG Numbered = {};
  Numbered.Code = 34; // "No call frame information for PC %s."
  Numbered.NumArgs = 1;
  Numbered.apArgs[0] = "0x8000124";
  auto Count = [&](const char* sText) {
    int n = 0;
    for (const std::string& Line : ReadLogLines())
      n += Line.find(sText) != std::string::npos;
    return n;
  };

  LOG_SetParserFile(&FileA);
  for (int i = 0; i < 2; i++) {
    _LogParserMsg(&Plain);
    _LogParserMsg(&Numbered);
  }
  _LogParserMsg(nullptr);
  EXPECT_EQ(Count("Reading symbols"), 1);
  EXPECT_EQ(Count("No call frame information for PC 0x8000124."), 1);
  EXPECT_EQ(Count("ELF  "), 2); // source tag of parser messages

  std::thread([&] {
    _LogParserMsg(&Plain);
    _LogParserMsg(&Plain);
  }).join();
  EXPECT_EQ(Count("Reading symbols"), 3);

  LOG_SetParserFile(&FileB);
  _LogParserMsg(&Plain);
  _LogParserMsg(&Plain);
  EXPECT_EQ(Count("Reading symbols"), 4);
}

TEST_F(LogTest, ErrorHookRunsOnceOnTheGuiThread) {
  StartLog("0");
  LOG_Error(QStringLiteral("no project")); // no project layer installed yet
  PROJSCRIPT_SetIsHookDefinedFunc(_IsHookDefined);
  PROJECT_SetRunOnErrorHookFunc(_RunOnErrorHook);

  LOG_Error(QStringLiteral("boom"));
  ASSERT_EQ(_aHookArgs.size(), 1u); // the hook's own error did not run it again
  EXPECT_TRUE(MatchLine(_aHookArgs[0].toStdString(), "Boom\n").hasMatch())
      << _aHookArgs[0].toStdString();
  EXPECT_NE(ReadLog().find("Error inside the hook"), std::string::npos);

  LOG_Error(QStringLiteral("again")); // the guard is released after the hook
  EXPECT_EQ(_aHookArgs.size(), 2u);
  LOG_Warning(QStringLiteral("not an error"));
  std::thread([] { LOG_Error(QStringLiteral("from the device thread")); }).join();
  _HookDefined = false;
  LOG_Error(QStringLiteral("hook not defined"));
  EXPECT_EQ(_aHookArgs.size(), 2u);
  EXPECT_NE(ReadLog().find("From the device thread"), std::string::npos);
}

// A thread's line cuts the oversized log while the GUI thread opens other logs: both use the
// record of this process's log paths, which grows meanwhile.
TEST_F(LogTest, LogCutWhileOtherLogsOpen) {
  const int kOpens = 100; // enough for the record to grow its storage
  std::string Old = "[i]  UNK  0000:005  Earlier run\n";
  Old.resize(16000001, 'x');
  std::ofstream(LogFile, std::ios::binary | std::ios::trunc) << Old;
  StartLog("0");
  std::thread Worker([] { EXPECT_EQ(LOG_Output("new line", MSG_INFO | MSG_TO_LOGFILE), 0); });
  for (int i = 0; i < kOpens; i++) {
    QByteArray Path = QFile::encodeName(Dir.path() + QStringLiteral("/console%1.log").arg(i));
    EXPECT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_CONSOLE, Path.constData())) << i;
  }
  Worker.join();
  LOG_Close();
  std::string Text = ReadLog();
  ASSERT_GT(Text.size(), 16000u);
  EXPECT_TRUE(MatchLine(Text.substr(16000), "New line\n").hasMatch()) << Text.substr(16000, 80);
}

// Several threads log at once while the GUI thread logs errors that run the hook and parser
// messages that it de-duplicates: every line arrives once, whole, in the file and the
// console; the hook runs for the GUI thread's errors only.
TEST_F(LogTest, ThreadsLogAtOnce) {
  const int kThreads = 4;
  const int kLines = 200;
  StartLog("100"); // small threshold: every thread flushes the buffer now and then
  CONSOLE_SetAddTextFunc(_ConsoleAddTextLocked);
  PROJSCRIPT_SetIsHookDefinedFunc(_IsHookDefined);
  PROJECT_SetRunOnErrorHookFunc(_RunOnErrorHook);
  ELF_MSG Parser = {};
  Parser.Flags = MSG_INFO | MSG_TO_LOGFILE;
  Parser.sText = "parser line";

  std::vector<std::thread> aThread;
  for (int t = 0; t < kThreads; t++) {
    aThread.emplace_back([t] {
      for (int i = 0; i < kLines; i++) {
        std::string Text = "worker " + std::to_string(t) + " line " + std::to_string(i);
        EXPECT_EQ(LOG_Output(Text.c_str(), MSG_ERROR | MSG_TO_ALL | MSG_SRC_BACKEND), 0);
      }
    });
  }
  aThread.emplace_back([&Parser] {
    for (int i = 0; i < kLines; i++) {
      _LogParserMsg(&Parser);
      _LogQtMessage(QtWarningMsg, QMessageLogContext(), QStringLiteral("qt line"));
    }
  });
  for (int i = 0; i < kLines; i++) {
    EXPECT_EQ(LOG_Error(QStringLiteral("gui line %1").arg(i)), 0);
    _LogParserMsg(&Parser);
  }
  for (std::thread& t : aThread)
    t.join();
  LOG_Close();

  std::map<std::string, int> Count; // text without its number to lines
  for (const std::string& Line : ReadLogLines()) {
    QRegularExpressionMatch m = MatchLine(Line, "(.+?)( \\d+)?( line \\d+)?");
    ASSERT_TRUE(m.hasMatch()) << Line;
    Count[m.captured(3).toStdString()]++;
  }
  const std::map<std::string, int> Expected = {
      {"Worker", kThreads * kLines}, {"Gui", kLines}, {"Error inside the hook", kLines},
      {"Parser line", kLines + 1}, // once for the GUI thread
      {"Qt line", kLines},
  };
  EXPECT_EQ(Count, Expected);
  EXPECT_EQ(_aHookArgs.size(), (size_t)kLines);
  std::lock_guard<std::mutex> Lock(_ConsoleMutex);
  EXPECT_EQ(_aConsole.size(), (size_t)((kThreads + 2) * kLines));
}

} // namespace
