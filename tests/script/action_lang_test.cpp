// The console command language and the console's echo rules, over the fixture table.
#include <gtest/gtest.h>

#include <QFile>

#include "action_fixture.h"
#include "core/srcloc.h"
#include "script/action.h"
#include "script/cmdecho.h"

namespace {

// File number 7 is "src/m.c", unique among the program's files.
QString _FilePath(U32 FileNo) {
  // Any other number gives an empty path, which is how CallTextsAndEcho gets a location that
  // cannot be resolved ("8:12:3").
  return FileNo == 7 ? QStringLiteral("src/m.c") : QString();
}

// Asked with the bare file name, not the path: "m.c" counts once, "src/m.c" would count zero.
int _CountFilesWithName(const QString& Name) {
  return Name == "m.c" ? 1 : 0;
}

class ConsoleTest : public ::testing::Test {
protected:
  ConsoleTest() : Fix(true) {
    SRCIF_SERVICES Services{};
    Services.pfGetFilePath = &_FilePath;
    Services.pfCountFilesWithName = &_CountFilesWithName;
    SRCIF_SetServices(&Services);
  }
  // This body runs before the member Fix is destroyed, so the source services are already gone
  // while the fixture tears down.
  ~ConsoleTest() override { SRCIF_SetServices(nullptr); }
  CActionFixture Fix;
};

} // namespace

TEST(ConsoleLanguage, CommandNames) {
  struct CASE {
    const char* sText;
    bool Ok;
    const char* sName;
  };
  // A prototype and a typed line go through the same parser: the return type in front of the name
  // and the blanks around it are dropped. "x(1)" and "ab x (1)" yield no name at all, not "x".
  const CASE aCase[] = {
      {"__api__ int File.Open (const char* sFilePath);", true, "File.Open"},
      {"__api__ int Export.Trace   (const char* s);", true, "Export.Trace"},
      {"Find.Text(\"a\")", true, "Find.Text"},
      {"  Target.ReadU32 0x20000000", true, "Target.ReadU32"},
      {"", false, ""},
      {"x(1)", false, ""},
      {"(1)", false, ""},
      {"ab x (1)", false, ""},
      {"   (1)", false, ""},
  };
  for (const CASE& c : aCase) {
    // Starts as the opposite of the expected value, so a parser that leaves Ok unwritten fails the
    // case.
    bool Ok = !c.Ok;
    EXPECT_EQ(ACTION_ParseCommandName(c.sText, &Ok), c.sName) << c.sText;
    EXPECT_EQ(Ok, c.Ok) << c.sText;
  }
}

TEST(ConsoleLanguage, SplitArgs) {
  struct CASE {
    const char* sText;
    QStringList Args;
    QList<bool> Quoted;
  };
  // Quoted runs parallel to Args, one flag per argument. An unquoted void in any case means no
  // arguments, while "void" in quotes is an ordinary string. Blanks after the command name are
  // skipped, but between unquoted arguments each blank separates: "a  b" gives "a", "" and "b",
  // just as "1,,2" gives an empty middle argument.
  const CASE aCase[] = {
      {"Debug.Halt", {}, {}},
      {"Debug.Halt()", {}, {}},
      {"Debug.Halt (void)", {}, {}},
      {"Debug.Halt(void)", {}, {}},
      {"X void", {}, {}},
      {"X VOID", {}, {}},
      {"Debug.Halt (\"void\")", {"void"}, {true}},
      {"Window.Add (\"Watch1\", \"a,b\")", {"Watch1", "a,b"}, {true, true}},
      {"Find.Text (\"a^b\")", {"a^b"}, {true}},
      {"Find.Text \"a^b c\"", {"a^b c"}, {true}},
      {"Window.Add \"w\" \"x y\"", {"w", "x y"}, {true, true}},
      {"Target.ReadU32    0x20000000", {"0x20000000"}, {false}},
      {"Window.Add a  b", {"a", "", "b"}, {false, false, false}},
      {"A.B (1,,2)", {"1", "", "2"}, {false, false, false}},
      {"__api__ int File.Open (const char* sFilePath);", {"const char* sFilePath"}, {false}},
  };
  for (const CASE& c : aCase) {
    QList<bool> Quoted;
    EXPECT_EQ(ACTION_SplitArgs(c.sText, Quoted), c.Args) << c.sText;
    EXPECT_EQ(Quoted, c.Quoted) << c.sText;
  }
}

TEST_F(ConsoleTest, ConsoleLines) {
  struct CASE {
    const char* sLine;
    int Result;
    int Id;             // command that ran, -1 none
    QStringList Args;   // its arguments
    const char* sError; // error line, "" none
  };
  // The result is 1 when a command ran and 0 when the line was refused. Names match in any case,
  // and a legacy name runs the command that replaced it: View.InstrTrace runs Show.InstTrace, but
  // View.InstTrace is neither name and is unknown. Quotes decide the argument's kind, so a bare
  // a.elf is refused for a string and a quoted number for an integer. Leaving the arguments out is
  // accepted, as File.Open() shows.
  const CASE aCase[] = {
      {"file.open(\"a.elf\")", 1, FIX_FILE_OPEN, {"a.elf"}, ""},
      {"File.Open \"a.elf\"", 1, FIX_FILE_OPEN, {"a.elf"}, ""},
      {"File.Open a.elf", 0, -1, {}, "E File.Open a.elf: wrong argument type: a.elf"},
      {"View.Source \"m.c\"", 1, FIX_SHOW_SOURCE, {"m.c"}, ""},
      {"View.InstTrace 3", 0, -1, {}, "E View.InstTrace 3: unknown command"},
      {"View.InstrTrace 3", 1, FIX_SHOW_INST_TRACE, {"3"}, ""},
      {"x(1)",
       0,
       -1,
       {},
       "E x(1): unknown command. Type ? or help for a list of available commands"},
      {"  ", 0, -1, {}, "E   : unknown command. Type ? or help for a list of available commands"},
      {"Find.Text \"a^b\"", 1, FIX_FIND_TEXT, {"a^b"}, ""},
      {"Window.Add(\"Watch1\", \"a,b\")", 1, FIX_WINDOW_ADD, {"Watch1", "a,b"}, ""},
      {"Target.ReadU32   0x20000000", 1, FIX_TARGET_READ_U32, {"0x20000000"}, ""},
      {"Debug.Halt(void)", 1, FIX_DEBUG_HALT, {}, ""},
      {"File.Open()", 1, FIX_FILE_OPEN, {}, ""},
      {"Target.ReadU32 \"0x20000000\"",
       0,
       -1,
       {},
       "E Target.ReadU32 \"0x20000000\": wrong argument type: 0x20000000"},
  };
  for (const CASE& c : aCase) {
    Fix.aRuns.clear();
    Fix.aLines.clear();
    EXPECT_EQ(CMDECHO_ExecuteCommand(c.sLine), c.Result) << c.sLine;
    if (c.Id < 0) {
      EXPECT_TRUE(Fix.aRuns.empty()) << c.sLine;
    } else {
      // Fatal, because the next checks read the first run and must not do so on an empty list.
      ASSERT_EQ(Fix.aRuns.size(), 1u) << c.sLine;
      EXPECT_EQ(Fix.aRuns[0].Id, c.Id) << c.sLine;
      EXPECT_EQ(Fix.aRuns[0].Args, c.Args) << c.sLine;
    }
    // Only the last line is compared, and only for refused lines; the echo of commands that ran is
    // checked in CallTextsAndEcho.
    if (*c.sError) {
      ASSERT_FALSE(Fix.aLines.empty()) << c.sLine;
      EXPECT_EQ(Fix.aLines.back(), c.sError) << c.sLine;
    }
  }
}

TEST_F(ConsoleTest, DisabledAndHelpLines) {
  ACTION_SetEnabled(FIX_DEBUG_HALT, false);
  // A disabled command has its own result, 2, and is reported as information, not as an error.
  EXPECT_EQ(CMDECHO_ExecuteCommand("Debug.Halt"), 2);
  EXPECT_TRUE(Fix.aRuns.empty());
  EXPECT_EQ(Fix.aLines, std::vector<QString>({"I Debug.Halt: Command disabled"}));
  EXPECT_EQ(CMDECHO_ExecuteCommand("HELP"), 1);
  ASSERT_EQ(Fix.aRuns.size(), 1u);
  EXPECT_EQ(Fix.aRuns[0].Id, FIX_HELP_COMMANDS);
}

TEST_F(ConsoleTest, CallTextsAndEcho) {
  // A display text is turned into the constant's name, whereas a number such as 0x1 is printed as
  // it was given.
  ACTION_SetArgs(FIX_DEBUG_SET_RESET_MODE, {"Reset & Halt"});
  EXPECT_EQ(ACTION_FormatCall(FIX_DEBUG_SET_RESET_MODE), "Debug.SetResetMode (RM_RESET_HALT);");
  ACTION_SetArgs(FIX_DEBUG_SET_RESET_MODE, {"0x1"});
  EXPECT_EQ(ACTION_FormatCall(FIX_DEBUG_SET_RESET_MODE), "Debug.SetResetMode (0x1);");
  ACTION_SetArgs(FIX_DEBUG_SET_RESET_MODE, {"max"}); // a speed text
  EXPECT_EQ(ACTION_FormatCall(FIX_DEBUG_SET_RESET_MODE), "Debug.SetResetMode (1000000);");
  // The second argument already carries its quotes, and the call text must not quote it twice.
  ACTION_SetArgs(FIX_WINDOW_ADD, {"Watch1", "\"a\""});
  EXPECT_EQ(ACTION_FormatCall(FIX_WINDOW_ADD), "Window.Add (\"Watch1\", \"a\");");
  EXPECT_EQ(ACTION_FormatCall(FIX_DEBUG_HALT), "Debug.Halt();");
  // A string argument naming a source location shows the location's display text.
  for (const char* sArg : {"7:12:3", "8:12:3", "7:0:3", "7:12"}) {
    ACTION_SetArgs(FIX_SHOW_SOURCE, {sArg});
    const QString Shown = QString(sArg) == "7:12:3" ? "m.c:12:3" : sArg;
    EXPECT_EQ(ACTION_FormatCall(FIX_SHOW_SOURCE), "Show.Source (\"" + Shown + "\");") << sArg;
  }
  // An action without a prototype has no call text, so the result is empty.
  EXPECT_EQ(ACTION_FormatCall(FIX_SRC_EXPAND_LINE), "");

  // Echo before (E), after with the value and data (E V A), an error line after a failure.
  Fix.OnRun = [](int Id) {
    // Value and data are separate results: the value 4 is echoed as "returns 0x4", and the four
    // bytes, lowest first, read as 0x12345678.
    if (Id == FIX_TARGET_READ_U32) {
      ACTION_SetResultValue(Id, 4);
      ACTION_SetResultData(Id, QByteArray("\x78\x56\x34\x12", 4));
    }
    if (Id == FIX_FILE_OPEN) ACTION_SetResult(Id, "Could not open file.", "a.elf");
  };
  EXPECT_EQ(CMDECHO_ExecuteCommand("Debug.SetResetMode \"x\""), 0);
  EXPECT_EQ(CMDECHO_ExecuteCommand("Debug.SetResetMode 1"), 1);
  EXPECT_EQ(CMDECHO_ExecuteCommand("Target.ReadU32 0x20000000"), 1);
  // The result is 1 although the slot reports an error: it says that the command ran, not that it
  // succeeded. The failure shows only in the extra error line.
  EXPECT_EQ(CMDECHO_ExecuteCommand("File.Open(\"a.elf\")"), 1);
  EXPECT_EQ(Fix.aLines, std::vector<QString>({
                            "E Debug.SetResetMode \"x\": wrong argument type: x",
                            "I Debug.SetResetMode (1);",
                            "I Target.ReadU32 (0x20000000); // returns 0x4, data is 0x12345678",
                            "I File.Open (\"a.elf\");",
                            "E File.Open (\"a.elf\"): Could not open file.",
                        }));
  EXPECT_FALSE(ACTION_GetQAction(FIX_FILE_OPEN)->data().isValid()); // cleared after the error
}

TEST_F(ConsoleTest, UserCommandsEndASleepScriptCommandsDoNot) {
  // Arguments that are still set stand for a sleep in progress; ending the sleep resets them. The
  // script's Debug.Halt must leave them alone, and the same command run by the user must clear
  // them.
  ACTION_SetArgs(FIX_UTIL_SLEEP, {"1000"});
  ACTION_ExecuteFromScript(FIX_DEBUG_HALT);
  EXPECT_FALSE(ACTION_AreArgsReset(FIX_UTIL_SLEEP));
  ACTION_Execute(FIX_DEBUG_HALT);
  EXPECT_TRUE(ACTION_AreArgsReset(FIX_UTIL_SLEEP));
}

TEST_F(ConsoleTest, HelpTableMatchesItsGoldenFile) {
  const QStringList Lines = ACTION_GetHelpLines();
  ASSERT_GE(Lines.size(), 5);
  EXPECT_EQ(Lines[0], QString(150, '-'));
  EXPECT_EQ(Lines[2].indexOf("Arguments"), 29);
  EXPECT_EQ(Lines[2].indexOf("Hotkey"), 56);
  EXPECT_EQ(Lines[2].indexOf("Description"), 76);
  QStringList Commands = Lines.mid(4);
  QStringList Sorted = Commands;
  Sorted.sort(Qt::CaseSensitive);
  EXPECT_EQ(Commands, Sorted);
  for (const QString& Line : Commands) {
    // A name that ends before column 29 must leave column 28 blank, so that it does not touch the
    // arguments. Longer names are exempt.
    if (Line.indexOf(' ') < 29) {
      EXPECT_EQ(Line.mid(28, 1), " ") << qPrintable(Line);
    }
  }

  QFile Golden(GOLDEN_DIR "/help_lines.txt");
  ASSERT_TRUE(Golden.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString Expected = QString::fromUtf8(Golden.readAll());
  // The join puts no newline after the last line, but the golden file ends with one.
  EXPECT_EQ(Lines.join('\n') + '\n', Expected);

  // Order and repeats are kept, so File.Open appears twice. The unknown Nope.Nope is dropped, and
  // so is View.Source, because legacy names are not reported here.
  EXPECT_EQ(ACTION_GetCommandNames({"File.Open (\"a\");", "  Debug.Halt();", "Nope.Nope();",
                                    "File.Open (\"b\");", "View.Source (\"m.c\");"}),
            QStringList({"File.Open", "Debug.Halt", "File.Open"}));
}

TEST_F(ConsoleTest, OddLinesGiveAnAnswerNeverACrash) {
  // The test does not say which answer each line gets, only that it is one of the three results.
  const QStringList aLine = {"(",
                             ")",
                             ")(",
                             "\"",
                             "\"\"\"",
                             "((((",
                             "File.Open(\"a.elf",
                             "File.Open a.elf\")",
                             "File.Open(,,,,)",
                             ";;;",
                             "?",
                             " help ",
                             QString(5000, 'x') + "(1)",
                             QString::fromUtf8("Dé.bug(\"ü\")")};
  for (const QString& Line : aLine) {
    const int Result = CMDECHO_ExecuteCommand(Line);
    EXPECT_TRUE(Result == 0 || Result == 1 || Result == 2) << qPrintable(Line.left(40));
  }
  // Lines made of the characters the language gives a meaning, in a fixed pseudo-random order.
  const QString Alphabet = "()\",; ^vFile.OpnDbugHat0x1";
  // The fixed seed makes each run produce the same lines, so a failure can be repeated. The first
  // length is 12345 % 24 = 9.
  U32 State = 12345;
  for (int n = 0; n < 2000; n++) {
    QString Line;
    const int Len = (int)(State % 24);
    for (int i = 0; i < Len; i++) {
      State = State * 1103515245u + 12345u;
      // The upper half of the state picks the character, because the low bits of such a generator
      // repeat after a short period. The unsigned arithmetic is meant to wrap.
      Line += Alphabet[(int)((State >> 16) % (U32)Alphabet.size())];
    }
    // This extra step is needed after an empty line: the inner loop did not advance the state
    // then, and without it all later lines would be empty too.
    State = State * 1103515245u + 12345u;
    const int Result = CMDECHO_ExecuteCommand(Line);
    EXPECT_TRUE(Result >= 0 && Result <= 2) << qPrintable(Line);
  }
}
