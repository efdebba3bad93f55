// The settings writers on small project texts: where each line lands, what the log and the
// Saved signal say, the file's bytes, and the refusals (a text without OnProjectLoad, a value
// that a project file cannot hold, a write that fails half-way).
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "core/yfile_priv.h"
#include "project/CProject.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/projscript.h"
#include "tests/support/test_prompt.h"
#include "yapi_fixture.h"

namespace {

// The parts of a generated OnProjectLoad.
#define HEAD "void OnProjectLoad (void) {\n"
// Adjacent string literals join at compile time, so a row reads like the file it describes. HEAD
// DIALOG USER TAIL is a body with both sections present and empty; leaving out DIALOG and USER
// gives a body without markers.
#define DIALOG "  //\n  // Dialog-generated settings\n  //\n"
#define USER "  //\n  // User settings\n  //\n"
#define TAIL "}\n"

// Opens without the Text flag, so CR LF reaches the comparisons unconverted. A file that can't be
// opened gives the same empty array as an empty file, which is why a test of absence has to use
// QFile::exists instead.
QByteArray _Read(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Writes the bytes untranslated, so LF stays LF on every platform. A short write counts as a
// failure, and the file is closed when File goes out of scope.
bool _Write(const QString& Path, const QByteArray& Bytes) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// Expected log lines are taken from the catalogue rather than spelled out in the tests, so
// rewording a message doesn't break them.
QString _Msg(I32 Id) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain((MSG_ID)Id, acText, (I32)sizeof(acText)));
}

// The writers as their callers use them.
enum WRITER {
  W_PROBE,   // SaveProbeSettings with the line
  W_TRACE,   // SaveTraceSettings with the line
  W_MEMMAP,  // SaveMemoryMapSettings with the line
  W_SYSTEM,  // SaveSystemSettings
  W_SYSVAR,  // SaveSysVar with Id and Value
  W_COMMAND, // WriteCommands with the line and the project file path
};

// One case for WritersPutTheirLinesIntoTheirSections. sExpected counts only when Result is
// PROJEDIT_OK; for any other result the test demands the old text. A null sExpected also means
// that the file must keep its LF line ends, because nothing may have been written. sFileLog can
// name only the ids that the test searches the log for.
struct WRITE_ROW {
  const char* sName;    // the case
  const char* sProject; // the loaded project text (LF line ends)
  bool HasFile;         // the project has a file (else it was never saved)
  WRITER Writer;
  const char* sLine;     // the new line of a line writer
  I32 Id;                // SaveSysVar's variable
  I64 Value;             // SaveSysVar's value
  const char* sSymbol;   // VAR_BREAK_AT_THIS_SYMBOL before the write; null: its default
  I32 Result;            // PROJEDIT_RESULT
  const char* sExpected; // the text afterwards; null: unchanged
  I32 Message;           // catalogue id logged on success; -1: none
  const char* sFileLog;  // catalogue ids in the log file only, as "229,230"; "" none
  const char* sReport;   // part of the warning box's text; null: no box
};

// The rows don't build on each other: each gets its own folder, text and variable values. Some
// show their rule only in the numbers. 0x100000001 cut to 32 bits is 1, the default of
// VAR_RESET_MODE, so no line is written. The memory-map row loses segment A although only B is
// passed, because the old lines of that command are replaced as a group. Where the text changes, a
// File.Open line indented by six spaces comes back with two.
const WRITE_ROW _aRows[] = {
    {"a line moves from the user section to the dialog section",
     HEAD DIALOG "  Project.AddSvdFile (\"a.svd\");\n" USER "  Project.SetDevice (\"OLD\");\n" TAIL,
     true, W_PROBE, "Project.SetDevice (\"NEW\");", 0, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG "  Project.SetDevice (\"NEW\");\n  Project.AddSvdFile (\"a.svd\");\n" USER TAIL,
     MSG_PROBE_SETTINGS_WRITTEN, "", nullptr},
    {"a variable saved back to its default loses its line",
     HEAD DIALOG USER "  Edit.SysVar (VAR_RESET_MODE, 0);\n  File.Open (\"a.elf\");\n" TAIL, true,
     W_SYSVAR, nullptr, VAR_RESET_MODE, 1, nullptr, PROJEDIT_OK,
     HEAD DIALOG USER "  File.Open (\"a.elf\");\n" TAIL, -1, "", nullptr},
    {"an empty dialog section runs to the body's end",
     HEAD DIALOG USER "      File.Open (\"a.elf\");\n" TAIL, true, W_PROBE,
     "Project.SetDevice (\"NEW\");", 0, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG "  Project.SetDevice (\"NEW\");\n" USER "  File.Open (\"a.elf\");\n" TAIL,
     MSG_PROBE_SETTINGS_WRITTEN, "", nullptr},
    {"a body without markers takes a dialog line at its front",
     HEAD "    Project.AddSvdFile (\"a.svd\");\n" TAIL, true, W_PROBE,
     "Project.SetDevice (\"NEW\");", 0, 0, nullptr, PROJEDIT_OK,
     HEAD "  Project.SetDevice (\"NEW\");\n  Project.AddSvdFile (\"a.svd\");\n" TAIL,
     MSG_PROBE_SETTINGS_WRITTEN, "230,229", nullptr},
    {"a body without markers takes a user line at its front",
     HEAD "  Project.SetTIFSpeed (\"4000\");\n" TAIL, true, W_SYSVAR, nullptr, VAR_RESET_MODE, 0,
     nullptr, PROJEDIT_OK,
     HEAD
     "  Edit.SysVar (VAR_RESET_MODE, RM_RESET_HALT);\n  Project.SetTIFSpeed (\"4000\");\n" TAIL,
     -1, "230,229", nullptr},
    {"memory-map lines are appended to their section",
     HEAD DIALOG
     "  Target.AddMemorySegment (\"A\", 0x0, 16);\n  Project.SetDevice (\"D\");\n" USER TAIL,
     true, W_MEMMAP, "Target.AddMemorySegment (\"B\", 0x100, 32);", 0, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG
     "  Project.SetDevice (\"D\");\n  Target.AddMemorySegment (\"B\", 0x100, 32);\n" USER TAIL,
     MSG_MEMORY_MAP_WRITTEN, "", nullptr},
    {"no change still logs and emits Saved", HEAD DIALOG "  Project.SetDevice (\"D\");\n" USER TAIL,
     true, W_PROBE, "Project.SetDevice (\"D\");", 0, 0, nullptr, PROJEDIT_OK, nullptr,
     MSG_PROBE_SETTINGS_WRITTEN, "", nullptr},
    {"the . of a key matches any character",
     HEAD DIALOG USER "  // Project-SetDevice (\"X\");\n" TAIL, true, W_PROBE,
     "Project.SetDevice (\"D\");", 0, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG "  Project.SetDevice (\"D\");\n" USER TAIL, MSG_PROBE_SETTINGS_WRITTEN, "",
     nullptr},
    {"a project without file changes the loaded text only", HEAD DIALOG USER TAIL, false, W_PROBE,
     "Project.SetDevice (\"D\");", 0, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG "  Project.SetDevice (\"D\");\n" USER TAIL, MSG_PROBE_SETTINGS_WRITTEN, "",
     nullptr},
    {"trace settings replace their variable's line",
     HEAD DIALOG USER "  Edit.SysVar (VAR_TRACE_CORE_CLOCK, 5);\n" TAIL, true, W_TRACE,
     "Project.SetTraceSource (\"SWO\");", 0, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG "  Project.SetTraceSource (\"SWO\");\n" USER TAIL, MSG_TRACE_SETTINGS_WRITTEN, "",
     nullptr},
    {"a semihosting command goes to the dialog section",
     HEAD DIALOG USER "  Project.ConfigSemihosting (\"old\");\n" TAIL, true, W_COMMAND,
     "Project.ConfigSemihosting (\"new\");", 0, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG "  Project.ConfigSemihosting (\"new\");\n" USER TAIL, MSG_PROJECT_SETTINGS_WRITTEN,
     "", nullptr},
    {"a preference from id 42 on is written with Edit.Preference", HEAD DIALOG USER TAIL, true,
     W_SYSVAR, nullptr, PREF_BIN_BLOCK_SEPARATOR, 2, nullptr, PROJEDIT_OK,
     HEAD DIALOG USER "  Edit.Preference (PREF_BIN_BLOCK_SEPARATOR, 2);\n" TAIL, -1, "", nullptr},
    {"the first preference, id 41, is written with Edit.SysVar", HEAD DIALOG USER TAIL, true,
     W_SYSVAR, nullptr, PREF_ASK_MAX_SYM_MEMBERS, 0, nullptr, PROJEDIT_OK,
     HEAD DIALOG USER "  Edit.SysVar (PREF_ASK_MAX_SYM_MEMBERS, 0);\n" TAIL, -1, "", nullptr},
    {"a 32-bit variable compares with its default by its width", HEAD DIALOG USER TAIL, true,
     W_SYSVAR, nullptr, VAR_RESET_MODE, 0x100000001ll, nullptr, PROJEDIT_OK, nullptr, -1, "",
     nullptr},
    {"the break symbol is written quoted", HEAD DIALOG USER TAIL, true, W_SYSTEM, nullptr, 0, 0,
     "app_main", PROJEDIT_OK,
     HEAD DIALOG USER "  Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"app_main\");\n" TAIL,
     MSG_SYSTEM_SETTINGS_WRITTEN, "", nullptr},
    {"a symbol with a double quote is refused", HEAD DIALOG USER TAIL, true, W_SYSTEM, nullptr, 0,
     0, "app\"main", PROJEDIT_BAD_VALUE, nullptr, -1, "", "VAR_BREAK_AT_THIS_SYMBOL"},
    {"a line with an open string is refused", HEAD DIALOG USER TAIL, true, W_PROBE,
     "Project.SetDevice (\"A\"B\");", 0, 0, nullptr, PROJEDIT_BAD_VALUE, nullptr, -1, "",
     "Project.SetDevice (\"A\"B\");"},
    {"a line with a line break is refused", HEAD DIALOG USER TAIL, true, W_COMMAND,
     "Project.ConfigSemihosting (\"a\nb\");", 0, 0, nullptr, PROJEDIT_BAD_VALUE, nullptr, -1, "",
     "line break"},
    {"no OnProjectLoad to insert into", "void AfterProjectLoad (void) {\n}\n", true, W_PROBE,
     "Project.SetDevice (\"D\");", 0, 0, nullptr, PROJEDIT_NO_FUNCTION, nullptr, -1, "231",
     "Verify that script function 'OnProjectLoad' is present."},
};

// The project, the script host, the variables and the log are process-wide, so the fixture sets
// them up and clears them around every test. The project itself is reached through
// CProject::GetInstance and given its text with PROJSCRIPT_Load.
class CProjectSaveTest : public ::testing::Test {
protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    MSG_InitCatalogue();
    PROJSCRIPT_Init();
    SYSVAR_Reset();
    ASSERT_TRUE(Dir.isValid());
  }
  // The project is closed while the script host is still initialised; PROJSCRIPT_Exit has to come
  // after it. The last reset keeps a variable changed by one test from counting as non-default in
  // the next.
  void TearDown() override {
    CProject::GetInstance()->Close();
    PROJSCRIPT_Exit();
    SYSVAR_Reset();
  }
  // Starts a log file of its own; LOG_Close writes it.
  void OpenLog(const QString& Path) {
    // The log path comes from the command line parameters, so they have to be in place before
    // APP_GetLogFilePath is called. The ASSERT at the end leaves only this helper: the calling
    // test records the failure and goes on.
    CMD_LINE_PARAS Paras;
    Paras.sLogFile = Path;
    Paras.sLogInterval = QStringLiteral("1");
    APP_SetCmdLine(Paras);
    LOG_Reset();
    ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath()));
  }
  // Must run before the log file is read. It also puts back empty command line parameters, so that
  // the next row or test doesn't inherit this log path.
  void CloseLog() {
    LOG_Close();
    APP_SetCmdLine(CMD_LINE_PARAS());
    LOG_Reset();
  }
  I32 RunWriter(const WRITE_ROW& Row) {
    CProject* p = CProject::GetInstance();
    // A null sLine gives an empty list, which suits the writers that take no lines. The text is
    // not split, so the row with a line break inside its string reaches the writer as one element.
    const QStringList Lines = Row.sLine ? QStringList{QString::fromUtf8(Row.sLine)} : QStringList();
    switch (Row.Writer) {
    case W_PROBE:
      return p->SaveProbeSettings(Lines);
    case W_TRACE:
      return p->SaveTraceSettings(Lines);
    case W_MEMMAP:
      return p->SaveMemoryMapSettings(Lines);
    case W_SYSTEM:
      return p->SaveSystemSettings();
    case W_SYSVAR:
      return p->SaveSysVar(Row.Id, Row.Value);
    case W_COMMAND:
      return p->WriteCommands(Lines, p->GetFilePath());
    }
    // Reached only with a value outside the enum, since each enumerator returns from the switch.
    return 1;
  }
  // Collects the console lines in aLog, which keeps growing during a test; the tests remember its
  // size and look only at what was added.
  CCommandHost Host;
  QTemporaryDir Dir;
};

TEST_F(CProjectSaveTest, WritersPutTheirLinesIntoTheirSections) {
  CPromptAnswerer Prompts;
  CProject* p = CProject::GetInstance();
  for (const WRITE_ROW& Row : _aRows) {
    SCOPED_TRACE(Row.sName);
    // The row's index comes from its address, so the loop variable must stay a reference; with a
    // copy the subtraction would be meaningless. The first row works in folder "0", the second in
    // "1".
    const QString Sub = Dir.filePath(QString::number(&Row - _aRows));
    ASSERT_TRUE(QDir().mkpath(Sub));
    const QString Path = Sub + "/p.ydebug";
    const QByteArray Old(Row.sProject);
    if (Row.HasFile) {
      ASSERT_TRUE(_Write(Path, Old));
    }
    // An empty path stands for a project that was never saved.
    PROJSCRIPT_SetFilePath(Row.HasFile ? Path : QString());
    ASSERT_GE(PROJSCRIPT_Load(QString::fromUtf8(Old)), 0);
    SYSVAR_Reset();
    // Has to follow the reset, which would otherwise put the symbol back to its default before the
    // write.
    if (Row.sSymbol) SYSVAR_SetText(VAR_BREAK_AT_THIS_SYMBOL, Row.sSymbol);
    // The answer is queued ahead of the write because the box comes up inside RunWriter.
    if (Row.sReport) Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
    // Prompts and Host outlive the row, so the counts before the write are kept, and later checks
    // cover only what this row added.
    const int Seen = Prompts.Seen.size();
    const size_t Logged = Host.aLog.size();
    QSignalSpy Saved(p, &CProject::Saved);
    OpenLog(Sub + "/app.log");
    EXPECT_EQ(RunWriter(Row), Row.Result);
    CloseLog();

    const QString Expected = QString::fromUtf8(Row.sExpected ? Row.sExpected : Row.sProject);
    EXPECT_EQ(PROJSCRIPT_GetText().toStdString(),
              Row.Result == PROJEDIT_OK ? Expected.toStdString() : Old.toStdString());
    QString Why;
    // The row without OnProjectLoad is left out of this check; every other text, changed or
    // refused, must still be a valid project script.
    if (Row.Result != PROJEDIT_NO_FUNCTION) {
      EXPECT_TRUE(PROJSCRIPT_CheckText(PROJSCRIPT_GetText(), &Why)) << Why.toStdString();
    }
    if (!Row.HasFile) {
      EXPECT_FALSE(QFile::exists(Path));
    } else if (Row.sExpected && Row.Result == PROJEDIT_OK) {
      // The rows are written with LF only, as a "\r\n" in one of them would become "\r\r\n" here.
      QByteArray Crlf = Expected.toUtf8();
      Crlf.replace("\n", "\r\n");
      EXPECT_EQ(_Read(Path).toStdString(), Crlf.toStdString());
    } else {
      EXPECT_EQ(_Read(Path).toStdString(), Old.toStdString()); // untouched, LF line ends too
    }
    // Success is logged with the writer's message and announced with the project's path.
    std::vector<std::string> Console(Host.aLog.begin() + Logged, Host.aLog.end());
    if (Row.Result == PROJEDIT_OK) {
      ASSERT_EQ(Saved.count(), 1);
      EXPECT_EQ(Saved[0][0].toString(), Row.HasFile ? Path : QString());
    } else {
      EXPECT_EQ(Saved.count(), 0);
    }
    std::vector<std::string> Want;
    if (Row.Message >= 0) Want.push_back(_Msg(Row.Message).toStdString());
    if (Row.sReport) {
      ASSERT_EQ(Prompts.Seen.size(), Seen + 1);
      EXPECT_TRUE(Prompts.Last().Text.contains(Row.sReport)) << Prompts.Last().Text.toStdString();
      // A refusal logs the message, " :" and then a detail that differs by case. The console line
      // is cut to the length of the fixed part, so the comparison below covers only that; the
      // detail is checked through the box's text above.
      Want.push_back((_Msg(MSG_PROJECT_SETTINGS_WRITE_FAILED) + " :").toStdString());
      ASSERT_EQ(Console.size(), 1u);
      Console[0] = Console[0].substr(0, Want[0].size());
    } else {
      EXPECT_EQ(Prompts.Seen.size(), Seen);
    }
    // Compares the whole list, so an extra line fails as well. With Message -1 and no box, the
    // console must have stayed silent.
    EXPECT_EQ(Console, Want);
    // The log file has the file-only messages in the order given.
    std::ifstream In((Sub + "/app.log").toStdString());
    QStringList FileOnly;
    for (std::string s; std::getline(In, s);) {
      // The outer loop goes by log line, so the ids come out in the order logged, not in the order
      // of this list. "230,229" therefore requires 230 first, and each of them exactly once.
      for (I32 Id : {MSG_NO_DIALOG_SECTION, MSG_NO_USER_SECTION, MSG_SCRIPT_FUNC_BOUNDS}) {
        if (QString::fromStdString(s).contains(_Msg(Id))) FileOnly.append(QString::number(Id));
      }
    }
    EXPECT_EQ(FileOnly.join(','), QString(Row.sFileLog));
  }
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A write that stops half-way (a full disk) leaves the old file byte for byte and the old text
// loaded; each failure is logged with the file and the reason, nothing is announced, and
// nothing is left beside the file.
TEST_F(CProjectSaveTest, AFailedWriteKeepsTheOldFile) {
  CProject* p = CProject::GetInstance();
  const QString Path = Dir.filePath("p.ydebug");
  // The line ends are mixed on purpose: one CR LF among LF lines. A rewrite that merely normalised
  // them would show up in the byte comparison.
  const QByteArray Old = HEAD DIALOG "  Project.SetDevice (\"OLD\");\r\n" USER TAIL;
  ASSERT_TRUE(_Write(Path, Old));
  PROJSCRIPT_SetFilePath(Path);
  // The loaded text is compared with this string and not with Old, whose line ends may differ from
  // what ReadText returns.
  const QString Loaded = YFile::ReadText(Path);
  ASSERT_GE(PROJSCRIPT_Load(Loaded), 0);
  const size_t Logged = Host.aLog.size();
  QSignalSpy Saved(p, &CProject::Saved);
  // The fault stays set for both saves until -1 clears it. Only EXPECT checks stand in between, so
  // a failing one can't leave the fault on for later tests.
  YFile::SetReplaceFault(20);
  EXPECT_EQ(p->SaveProbeSettings({"Project.SetDevice (\"NEW\");"}), PROJEDIT_WRITE_FAILED);
  // 0 is not the default of this variable, so the save needs a new line and really gets as far as
  // writing.
  EXPECT_EQ(p->SaveSysVar(VAR_RESET_MODE, 0), PROJEDIT_WRITE_FAILED);
  YFile::SetReplaceFault(-1);
  EXPECT_EQ(_Read(Path).toStdString(), Old.toStdString());
  EXPECT_EQ(PROJSCRIPT_GetText().toStdString(), Loaded.toStdString());
  EXPECT_EQ(Saved.count(), 0);
  const std::string Reason =
      QDir::toNativeSeparators(Path).toStdString() + ": No space left on device";
  ASSERT_EQ(Host.aLog.size(), Logged + 2);
  for (size_t i = Logged; i < Host.aLog.size(); i++)
    EXPECT_NE(Host.aLog[i].find(Reason), std::string::npos) << Host.aLog[i];
  // Hidden files are listed too, so a leftover temporary file with a leading dot would be noticed.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"p.ydebug"}));
}

// The semihosting settings write their command and take it out again: the file is as before.
TEST_F(CProjectSaveTest, WriteThenRemoveCommandsLeavesTheFile) {
  CProject* p = CProject::GetInstance();
  const QString Path = Dir.filePath("p.ydebug");
  const QString Text =
      HEAD DIALOG "  Project.SetDevice (\"D\");\n" USER "  File.Open (\"a.elf\");\n" TAIL;
  ASSERT_EQ(YFile::ReplaceText(Path, Text, nullptr, true), 0);
  // Read back from the disk rather than derived from Text, because the bytes written may have
  // other line ends.
  const QByteArray Before = _Read(Path);
  PROJSCRIPT_SetFilePath(Path);
  ASSERT_GE(PROJSCRIPT_Load(Text), 0);
  QSignalSpy Saved(p, &CProject::Saved);
  const QStringList Lines{"Project.ConfigSemihosting (\"stdio\");"};
  ASSERT_EQ(p->WriteCommands(Lines, Path), PROJEDIT_OK);
  EXPECT_TRUE(PROJSCRIPT_GetText().contains("  Project.ConfigSemihosting (\"stdio\");\n"));
  // Removing from the file at a path of its own announces that path.
  PROJSCRIPT_SetFilePath(QString());
  EXPECT_EQ(p->RemoveCommands(Lines, Path), PROJEDIT_OK);
  EXPECT_EQ(_Read(Path).toStdString(), Before.toStdString());
  EXPECT_EQ(PROJSCRIPT_GetText().toStdString(), Text.toStdString());
  ASSERT_EQ(Saved.count(), 2);
  EXPECT_EQ(Saved[0][0].toString(), Path);
  EXPECT_EQ(Saved[1][0].toString(), Path);
}

// Every key is a command of the action table or the pattern of a variable, so no key is ever
// the user's text; the dialog's variables come with their bound commands.
TEST_F(CProjectSaveTest, KeyListsNameCommandsOfTheTable) {
  struct LIST {
    const char* sName;
    QStringList Keys;
  };
  const LIST aLists[] = {
      {"probe", PROJEDIT_GetProbeSettingKeys()},
      {"trace", PROJEDIT_GetTraceSettingKeys()},
      {"system", PROJEDIT_GetSystemSettingKeys()},
      {"memory map", PROJEDIT_GetMemoryMapSettingKeys()},
  };
  for (const LIST& List : aLists) {
    SCOPED_TRACE(List.sName);
    // An empty list would pass the loop below without checking anything.
    EXPECT_FALSE(List.Keys.isEmpty());
    for (const QString& Key : List.Keys) {
      const bool Pattern = Key.startsWith("Edit.SysVar.*");
      // "Edit.SysVar.*" is 13 characters long, so mid(13) leaves the bare name:
      // "Edit.SysVar.*VAR_RESET_MODE" gives VAR_RESET_MODE. Any other key is looked up whole as a
      // command name.
      const bool Known = Pattern ? SYSVAR_GetIdByName(Key.mid(13).toUtf8().constData(), true) >= 0
                                 : ACTION_FindByCommandName(Key) >= 0;
      EXPECT_TRUE(Known) << Key.toStdString();
    }
  }
  const QStringList System = PROJEDIT_GetSystemSettingKeys();
  for (const char* sPair : {"Edit.SysVar.*VAR_ACCESS_WIDTH Target.SetAccessWidth",
                            "Edit.SysVar.*VAR_BREAKPOINT_TYPE Project.SetBPType",
                            "Edit.SysVar.*VAR_RESET_MODE Debug.SetResetMode"}) {
    const QStringList Pair = QString(sPair).split(' ');
    const qsizetype At = System.indexOf(Pair[0]);
    ASSERT_GE(At, 0) << sPair;
    // The bound command must directly follow its pattern. If the pattern were the last key,
    // value() would return an empty string and the check would fail without reading past the end.
    EXPECT_EQ(System.value(At + 1), Pair[1]);
  }
  // The id just after PREF_TRACE_SYNC_WITH_CODE has no pattern and gives an empty string.
  EXPECT_EQ(PROJEDIT_GetSysVarPattern(PREF_TRACE_SYNC_WITH_CODE + 1), QString());
}

// The presence test reads the file on disk, not the loaded text.
TEST_F(CProjectSaveTest, PresenceIsReadFromTheFile) {
  const QString Path = Dir.filePath("p.ydebug");
  // SetTraceFile stands in another function of the file and SetTraceTiming only in a comment of
  // OnProjectLoad. The checks below thus show that the search is limited to that function's body
  // and that a mention in a comment counts as present.
  ASSERT_TRUE(_Write(Path, "void Other (void) {\n  Project.SetTraceFile (\"x\");\n}\n"
                           "void OnProjectLoad (void) {\r\n  // Project.SetTraceTiming\r\n}\r\n"));
  PROJSCRIPT_SetFilePath(Path);
  ASSERT_GE(PROJSCRIPT_Load(HEAD "  Project.SetTraceFile (\"x\");\n" TAIL), 0);
  EXPECT_TRUE(CProject::IsCommandInOnProjectLoad("Project.SetTraceTiming"));
  EXPECT_FALSE(CProject::IsCommandInOnProjectLoad("Project.SetTraceFile"));
  // With no file at the path the answer is false, although a project text is still loaded.
  PROJSCRIPT_SetFilePath(Dir.filePath("none.ydebug"));
  EXPECT_FALSE(CProject::IsCommandInOnProjectLoad("Project.SetTraceTiming"));
}

} // namespace
