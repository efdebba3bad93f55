// The command line's update of a project file, through the project's own entry point: the
// settings lines land in the OnProjectLoad definition whatever mentions it elsewhere, a text
// that would not load is never written, an unparsable file is reported with the interpreter's
// position, and the file is replaced whole or not at all.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "project/CProject.h"
#include "project/projedit.h"
#include "script/projscript.h"
#include "tests/support/test_deadline.h"
#include "tests/support/test_prompt.h"
#include "yapi_fixture.h"

namespace {

enum { ROW_LIMIT_MS = 20000 }; // one update, far above its time on any input of this size

QByteArray _Read(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

class ProjEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    MSG_InitCatalogue();
    PROJSCRIPT_Init();
    ASSERT_TRUE(Dir.isValid());
  }
  void TearDown() override {
    CProject::GetInstance()->Close();
    PROJSCRIPT_Exit();
  }
  CCommandHost Host;
  QTemporaryDir Dir;
};

// One project file and one command line: what the update does to it.
struct UPDATE_ROW {
  const char* sName;    // the case
  const char* sProject; // the project file (LF line ends)
  const char* sDevice;  // option device; null: none
  const char* sSpeed;   // option speed; null: none
  I32 Result;           // PROJEDIT_RESULT
  const char* sReport;  // part of the reported reason; null: no report
};

const UPDATE_ROW _aRows[] = {
    {"a first comment mentions the function",
     "// Settings go into OnProjectLoad {\n// and nowhere else.\nvoid OnProjectLoad (void) {\n"
     "  Project.SetTIFSpeed (\"4000\");\n}\n",
     nullptr, "2000", PROJEDIT_OK, nullptr},
    {"a block comment mentions the function",
     "/* OnProjectLoad (void) {\n } */\nvoid OnProjectLoad (void) {\n}\n", nullptr, "2000",
     PROJEDIT_OK, nullptr},
    {"a string mentions the function",
     "void AfterProjectLoad (void) {\n  Util.Log (\"OnProjectLoad (x) { y }\");\n}\n"
     "void OnProjectLoad (void) {\n}\n",
     nullptr, "2000", PROJEDIT_OK, nullptr},
    {"a longer name comes first",
     "void OnProjectLoadLater (void) {\n}\nvoid OnProjectLoad (void) {\n  /* } */\n}\n", nullptr,
     "2000", PROJEDIT_OK, nullptr},
    {"the body closes on its first line", "void OnProjectLoad (void) {}\n", nullptr, "2000",
     PROJEDIT_OK, nullptr},
    {"the file does not parse", "void OnProjectLoad (void) {\n}\nint x\n", nullptr, "2000",
     PROJEDIT_NO_TEXT, "the project file does not parse: "},
    {"the function body does not read", "void OnProjectLoad (void) {\n  int x = ;\n}\n", nullptr,
     "2000", PROJEDIT_CHECK_FAILED, "the updated project would not load: "},
    {"no function to put the line in", "// OnProjectLoad {\nvoid AfterProjectLoad (void) {\n}\n",
     nullptr, "2000", PROJEDIT_NO_FUNCTION, "OnProjectLoad"},
};

TEST_F(ProjEditTest, CommandLineUpdateWritesOnlyTextsThatLoad) {
  CPromptAnswerer Prompts;
  for (const UPDATE_ROW& Row : _aRows) {
    SCOPED_TRACE(Row.sName);
    const QString Sub = Dir.filePath(QString::number(&Row - _aRows));
    ASSERT_TRUE(QDir().mkpath(Sub));
    const QString Path = Sub + "/p.ydebug";
    {
      QFile File(Path);
      ASSERT_TRUE(File.open(QIODevice::WriteOnly));
      File.write(Row.sProject);
    }
    CMD_LINE_PARAS Paras;
    Paras.sProjectFile = Path;
    if (Row.sDevice != nullptr) Paras.sDevice = Row.sDevice;
    if (Row.sSpeed != nullptr) Paras.sSpeed = Row.sSpeed;
    const int Seen = Prompts.Seen.size();
    if (Row.sReport != nullptr) Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
    I32 r;
    {
      CTestDeadline Limit(ROW_LIMIT_MS, Row.sName);
      r = CProject::GetInstance()->UpdateFileFromCmdLine(Paras);
    }
    EXPECT_EQ(r, Row.Result);
    const QString Text = YFile::ReadText(Path);
    if (Row.Result == PROJEDIT_OK) {
      // The new line sits inside the definition and the file loads with it.
      QString Why;
      EXPECT_TRUE(PROJSCRIPT_CheckText(Text, &Why)) << Why.toStdString();
      const qsizetype Line = Text.indexOf("Project.SetTIFSpeed (\"2000\");");
      qsizetype Start = 0, End = 0;
      ASSERT_EQ(PROJEDIT_FindProjectLoadBody(Text, &Start, &End), 0);
      EXPECT_TRUE(Line > Start && Line < End) << Text.toStdString();
      EXPECT_FALSE(Text.contains("4000")) << Text.toStdString();
      EXPECT_TRUE(_Read(Path).contains("\r\n"));
    } else {
      EXPECT_EQ(_Read(Path), QByteArray(Row.sProject)); // untouched
    }
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(Sub).entryList(QDir::Files | QDir::Hidden), QStringList({"p.ydebug"}));
    if (Row.sReport == nullptr) {
      EXPECT_EQ(Prompts.Seen.size(), Seen);
    } else {
      ASSERT_EQ(Prompts.Seen.size(), Seen + 1);
      EXPECT_TRUE(Prompts.Last().Text.contains(Row.sReport)) << Prompts.Last().Text.toStdString();
    }
  }
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The parse error of an unparsable file keeps the interpreter's reason, line and column.
TEST_F(ProjEditTest, AnUnparsableFileIsReportedWithItsPosition) {
  CPromptAnswerer Prompts;
  const QString Path = Dir.filePath("bad.ydebug");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void OnProjectLoad (void) {\n}\nint x\n");
  }
  CMD_LINE_PARAS Paras;
  Paras.sProjectFile = Path;
  Paras.sSpeed = "2000";
  Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
  EXPECT_EQ(CProject::GetInstance()->UpdateFileFromCmdLine(Paras), PROJEDIT_NO_TEXT);
  QString Why;
  EXPECT_FALSE(PROJSCRIPT_CheckText(YFile::ReadText(Path), &Why));
  EXPECT_FALSE(Why.isEmpty());
  EXPECT_TRUE(Prompts.Last().Text.contains("does not parse: " + Why))
      << Prompts.Last().Text.toStdString() << " / " << Why.toStdString();
  EXPECT_TRUE(Why.contains(" at line 4, column 1")) << Why.toStdString(); // the end
}

} // namespace

namespace {

// The commands of OnProjectLoad given more than once: comments and other functions aside,
// commands that may repeat aside, each name once in the order of its second occurrence.
TEST_F(ProjEditTest, RepeatedCommandsOfTheProjectLoadBody) {
  const struct {
    const char* sName;
    const char* sText;
    QStringList Repeated;
  } aCases[] = {
      {"twice",
       "void OnProjectLoad (void) {\n  Project.SetDevice (\"A\");\n  Project.SetDevice "
       "(\"B\");\n}\n",
       {"Project.SetDevice"}},
      {"three times",
       "void OnProjectLoad (void) {\n  Project.SetDevice (\"A\");\n  Project.SetDevice (\"A\");\n"
       "  Project.SetDevice (\"A\");\n}\n",
       {"Project.SetDevice"}},
      {"commented out",
       "void OnProjectLoad (void) {\n  Project.SetDevice (\"A\");\n  // Project.SetDevice "
       "(\"B\");\n"
       "  /* Project.SetDevice (\"C\");\n  Project.SetDevice (\"D\"); */\n}\n",
       {}},
      {"a command that may repeat",
       "void OnProjectLoad (void) {\r\n  Project.AddSvdFile (\"a.svd\");\r\n"
       "  Project.AddSvdFile (\"a.svd\");\r\n}\r\n",
       {}},
      {"in the order of the second occurrence",
       "void OnProjectLoad (void) {\n  Project.SetTIFSpeed (\"1\");\n  Project.SetDevice (\"A\");\n"
       "  Project.SetDevice (\"A\");\n  Project.SetTIFSpeed (\"2\");\n}\n",
       {"Project.SetDevice", "Project.SetTIFSpeed"}},
      {"another function",
       "void AfterProjectLoad (void) {\n  Project.SetDevice (\"A\");\n  Project.SetDevice "
       "(\"A\");\n"
       "}\nvoid OnProjectLoad (void) {\n  Project.SetDevice (\"A\");\n}\n",
       {}},
      {"no OnProjectLoad", "void AfterProjectLoad (void) {\n}\n", {}},
  };
  for (const auto& Case : aCases) {
    EXPECT_EQ(CProject::FindRepeatedCommandsIn(Case.sText), Case.Repeated) << Case.sName;
  }
}

} // namespace

namespace {

// A removed line takes only itself away: a block comment it opened or closed keeps its
// delimiter, and the closing brace never joins a line comment above; the result still loads.
TEST_F(ProjEditTest, RemovedLinesKeepCommentsAndTheClosingBrace) {
  const struct {
    const char* sName;
    const char* sText;
    const char* sExpected;
  } aCases[] = {
      {"a plain line",
       "void OnProjectLoad (void) {\n  Project.SetDevice (\"D\");\n  File.Open (\"a.elf\");\n}\n",
       "void OnProjectLoad (void) {\n  File.Open (\"a.elf\");\n}\n"},
      {"the line closes a comment",
       "void OnProjectLoad (void) {\n  /* old:\n  Project.SetDevice (\"D\"); */\n  File.Open "
       "(\"a.elf\");\n}\n",
       "void OnProjectLoad (void) {\n  /* old:\n  */\n  File.Open (\"a.elf\");\n}\n"},
      {"the line opens a comment",
       "void OnProjectLoad (void) {\n  Project.SetDevice (\"D\"); /* note\n  more */\n}\n",
       "void OnProjectLoad (void) {\n  /*\n  more */\n}\n"},
      {"the line lies inside a comment",
       "void OnProjectLoad (void) {\n  /*\n  Project.SetDevice (\"D\");\n  */\n}\n",
       "void OnProjectLoad (void) {\n  /*\n  */\n}\n"},
      {"the brace closes the line",
       "void OnProjectLoad (void) {\n  // note\n  Project.SetDevice (\"D\"); }\n",
       "void OnProjectLoad (void) {\n  // note\n}\n"},
  };
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.sName);
    QString Text = QString::fromLatin1(Case.sText);
    ASSERT_TRUE(PROJEDIT_RemoveLines(Text, {"Project.SetDevice"}, false));
    EXPECT_EQ(Text.toStdString(), Case.sExpected);
    QString Why;
    EXPECT_TRUE(PROJSCRIPT_CheckText(Text, &Why)) << Why.toStdString();
  }
}

} // namespace
