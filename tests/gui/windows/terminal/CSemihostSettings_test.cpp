// The semihosting settings list and the file-operation policy: parsing with its validation
// lines, the number texts, every permission for the four keys crossed with the operations, the
// project line written, loaded by the interpreter and parsed back, and the prompt's remembered
// answer.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "project/CProject.h"
#include "project/projedit.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "tests/support/test_prompt.h"
#include "yapi_fixture.h"

namespace {

// Checks the semihosting settings as text, as permissions and as a line in a project file. The
// settings are static state shared by all tests, and parsing a text replaces the whole list, so
// the fixture empties it before and after each test. Tests that check log output note the log's
// length first and compare only what was added after it. The project tests write a file, let a
// save or a remembered answer rewrite it, and read it back from disk. Prompt answers are queued
// before the call that asks.
typedef CSemihostSettingsDialog SH;
typedef QList<QPair<QString, QString>> PAIRS;

// These pieces are macros, not constants, so that neighbouring literals join at compile time. In
// MakeProject, HEAD DIALOG is already one literal when the QString is added to it.
#define HEAD "void OnProjectLoad (void) {\n"
#define DIALOG "  //\n  // Dialog-generated settings\n  //\n"
#define USER "  //\n  // User settings\n  //\n"
#define TAIL "}\n"

class SemihostSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    MSG_InitCatalogue();
    CProject::GetInstance(); // installs the settings writer
    PROJSCRIPT_Init();
    SYSVAR_Reset();
    SH::ParseConfigText(QString());
    ASSERT_TRUE(Dir.isValid());
  }
  // The settings, the project and the interpreter outlive the fixture object, so they are reset
  // here or the next test would start with them.
  void TearDown() override {
    SH::ParseConfigText(QString());
    CProject::GetInstance()->Close();
    PROJSCRIPT_Exit();
  }
  // From must be a length of aLog taken earlier in the same test. A larger value would put the
  // start iterator past the end.
  std::vector<std::string> LogSince(size_t From) const {
    return std::vector<std::string>(Host.aLog.begin() + (long)From, Host.aLog.end());
  }
  // A project file whose OnProjectLoad holds the line, loaded and current.
  QString MakeProject(const QString& Line) {
    const QString Path = Dir.filePath("p.ydebug");
    // Line lands in the dialog-generated section and must bring its own line feed. The File.Open
    // line in the user section lets a test see that a rewrite leaves the user's lines alone.
    const QString Text = HEAD DIALOG + Line + USER "  File.Open (\"a.elf\");\n" TAIL;
    EXPECT_EQ(YFile::ReplaceText(Path, Text, nullptr, true), 0);
    PROJSCRIPT_SetFilePath(Path);
    EXPECT_GE(PROJSCRIPT_Load(Text), 0);
    return Path;
  }
  QTemporaryDir Dir;
  CCommandHost Host;
};

// Ends with the given error lines (substrings), no others.
void _ExpectErrors(const std::vector<std::string>& Log, const std::vector<std::string>& Expected,
                   const char* sCase) {
  // The assertion leaves this helper when the counts differ, so Expected[i] is never read past its
  // end. The calling test goes on.
  ASSERT_EQ(Log.size(), Expected.size()) << sCase;
  for (size_t i = 0; i < Log.size(); i++)
    EXPECT_NE(Log[i].find(Expected[i]), std::string::npos) << sCase << ": " << Log[i];
}

TEST_F(SemihostSettingsTest, ParseAndValidate) {
  struct CASE {
    const char* sText;
    PAIRS Pairs;
    std::vector<std::string> Errors;
  };
  // Commas split the text first, then the equals sign splits each piece. In "TargetCmdLine=run
  // fast,slow" the comma ends the value, and "slow" has no equals sign and is dropped.
  // "Vector=0x8=9" keeps only 0x8. Unknown keys and bad values stay in the list; they are only
  // reported.
  const CASE aCases[] = {
      {"", {}, {}},
      {" AllowOpenRead = 1 ,, ModeBP=0x1 ", {{"AllowOpenRead", "1"}, {"ModeBP", "0x1"}}, {}},
      {"AllowRemove=,=5,ModeSVC,ExitMode=1", {{"ExitMode", "1"}}, {}},
      {"Colour=red", {{"Colour", "red"}}, {"Unknown semihosting setting: Colour"}},
      {"BKPTNumber=abc",
       {{"BKPTNumber", "abc"}},
       {"Invalid semihosting setting value: BKPTNumber=abc"}},
      {"TargetCmdLine=run fast,slow", {{"TargetCmdLine", "run fast"}}, {}},
      {"TargetCmdLine=a,b=c",
       {{"TargetCmdLine", "a"}, {"b", "c"}},
       {"Unknown semihosting setting: b"}},
      {"ModeBP=1,ModeBP=0", {{"ModeBP", "1"}, {"ModeBP", "0"}}, {}},
      {"Vector=0x8=9", {{"Vector", "0x8"}}, {}},
      {"BPAddress=010", {{"BPAddress", "010"}}, {}},
      {"TargetCmdLine=x y z", {{"TargetCmdLine", "x y z"}}, {}},
  };
  for (const CASE& c : aCases) {
    // Taken before parsing, so a line logged by either the parser or the validation counts against
    // the case.
    const size_t From = Host.aLog.size();
    SH::ParseConfigText(QString::fromUtf8(c.sText));
    SH::ValidateSettings();
    EXPECT_EQ(SH::GetSettings(), c.Pairs) << c.sText;
    _ExpectErrors(LogSince(From), c.Errors, c.sText);
  }
  // The first of two equal keys counts; octal and absent keys.
  SH::ParseConfigText("ModeBP=1,ModeBP=0,BPAddress=010,AllowRemove=x");
  EXPECT_EQ(SH::GetSettingValue("ModeBP"), 1u);
  // A leading zero means octal: 010 is 1 * 8 + 0 = 8.
  EXPECT_EQ(SH::GetSettingValue("BPAddress"), 8u);
  EXPECT_EQ(SH::GetSettingValue("AllowRemove"), 0u);
  // All ones stands for an absent key, while text that is no number gives 0 as for AllowRemove
  // above. Callers can therefore tell "not set" from "set to something unreadable".
  EXPECT_EQ(SH::GetSettingValue("ExitMode"), ~(U64)0);
  EXPECT_EQ(SH::GetSettingText("ExitMode"), QString());
  // Duplicates keep their own places: the two ModeBP entries are 0 and 1, so BPAddress is 2. The
  // lookup is case-sensitive.
  EXPECT_EQ(SH::FindSetting("BPAddress"), 2);
  EXPECT_EQ(SH::FindSetting("bpaddress"), -1);
  EXPECT_EQ(SH::GetConfigText(), QString("ModeBP=1,ModeBP=0,BPAddress=010,AllowRemove=x"));
  // The list has four entries, so index 7 is out of range and must change nothing. Removing index
  // 0 then leaves the second ModeBP, with value 0, as the one that counts.
  SH::RemoveSettingAt(7);
  SH::RemoveSettingAt(0);
  EXPECT_EQ(SH::GetConfigText(), QString("ModeBP=0,BPAddress=010,AllowRemove=x"));
}

TEST_F(SemihostSettingsTest, SetSettingValueTexts) {
  struct CASE {
    U64 Value;
    const char* sText;
  };
  // 9 and 10 sit on either side of the switch from decimal to upper-case hexadecimal.
  const CASE aCases[] = {{0, "0"},
                         {9, "9"},
                         {10, "0xA"},
                         {255, "0xFF"},
                         {0x20000000, "0x20000000"},
                         {~(U64)0, "0xFFFFFFFFFFFFFFFF"}};
  for (const CASE& c : aCases) {
    SH::ParseConfigText("ModeBP=1,BPAddress=7");
    // BPAddress exists and is replaced in place; Vector is absent and is appended at the end.
    SH::SetSettingValue("BPAddress", c.Value);
    SH::SetSettingValue("Vector", c.Value);
    EXPECT_EQ(SH::GetConfigText(), QString("ModeBP=1,BPAddress=%1,Vector=%1").arg(c.sText))
        << c.Value;
    // For all ones this would also hold if Vector were missing, so only the text comparison above
    // proves that case.
    EXPECT_EQ(SH::GetSettingValue("Vector"), c.Value);
  }
}

// Every value of the four keys (absent, 0, 1, all ones) crossed with the six operations.
TEST_F(SemihostSettingsTest, PermissionsForEveryValue) {
  const char* const aKeys[] = {"AllowOpenRead", "AllowOpenWrite", "AllowRemove", "AllowRename"};
  const char* const aValues[] = {nullptr, "0", "1", "0xFFFFFFFFFFFFFFFF"};
  // The permission one value gives: ask, deny, allow, ask.
  const int aP[] = {SEMIHOST_ASK, SEMIHOST_DENY, SEMIHOST_ALLOW, SEMIHOST_ASK};
  // Two bits select the value of each key, which gives 4^4 = 256 combinations. Combo 6 is binary
  // 0110: key 0 gets index 2 (\"1\", allow), key 1 gets index 1 (\"0\", deny), and the other two
  // are absent and ask.
  for (int Combo = 0; Combo < 256; Combo++) {
    QStringList Parts;
    int P[4];
    for (int k = 0; k < 4; k++) {
      const int v = (Combo >> (2 * k)) & 3;
      P[k] = aP[v];
      if (aValues[v] != nullptr) Parts.append(QString("%1=%2").arg(aKeys[k], aValues[v]));
    }
    SH::ParseConfigText(Parts.join(','));
    // A read-write open needs both permissions: one denial decides it, two allowances permit it,
    // and anything else asks. Combo 6, allow with deny, gives deny.
    const int Both = P[0] == SEMIHOST_DENY || P[1] == SEMIHOST_DENY     ? SEMIHOST_DENY
                     : P[0] == SEMIHOST_ALLOW && P[1] == SEMIHOST_ALLOW ? SEMIHOST_ALLOW
                                                                        : SEMIHOST_ASK;
    const std::string sCase = Parts.join(',').toStdString();
    EXPECT_EQ(SH::GetFileOpPermission(SEMIHOST_OP_OPEN, 1), P[0]) << "read " << sCase;
    // Bit 1 of the flags is reading and bit 2 is writing. The extra 8 must not change the result,
    // and 4 alone, having neither bit, is allowed whatever the keys say.
    EXPECT_EQ(SH::GetFileOpPermission(SEMIHOST_OP_OPEN, 2 | 8), P[1]) << "write " << sCase;
    EXPECT_EQ(SH::GetFileOpPermission(SEMIHOST_OP_OPEN, 3), Both) << "both " << sCase;
    EXPECT_EQ(SH::GetFileOpPermission(SEMIHOST_OP_OPEN, 4), SEMIHOST_ALLOW) << "none " << sCase;
    EXPECT_EQ(SH::GetFileOpPermission(SEMIHOST_OP_REMOVE, 0), P[2]) << "remove " << sCase;
    EXPECT_EQ(SH::GetFileOpPermission(SEMIHOST_OP_RENAME, 0), P[3]) << "rename " << sCase;
    // An operation other than open, remove and rename is not governed by the four keys, even with
    // the read and write flags set.
    EXPECT_EQ(SH::GetFileOpPermission(0x05, 3), SEMIHOST_ALLOW) << sCase;
  }
  // A value that is no number denies.
  SH::ParseConfigText("AllowRemove=yes");
  // Unreadable text reads as 0, the same number as an explicit denial, whereas an absent key would
  // ask.
  EXPECT_EQ(SH::GetFileOpPermission(SEMIHOST_OP_REMOVE, 0), SEMIHOST_DENY);
}

TEST_F(SemihostSettingsTest, DescriptionsAndNames) {
  struct CASE {
    U32 Op, Flags;
    const char* sText;
  };
  // The flags matter for an open only, and an open with neither bit is worded as writing.
  const CASE aCases[] = {
      {1, 3, "open a file for reading and writing"},
      {1, 1, "open a file for reading"},
      {1, 2, "open a file for writing"},
      {1, 0, "open a file for writing"},
      {14, 0, "remove a file"},
      {15, 0, "rename a file"},
      {5, 0, ""},
  };
  for (const CASE& c : aCases) {
    char acText[100];
    // acText is not initialised, so the empty text expected for operation 5 also shows that the
    // terminator gets written.
    SH::GetFileOpDescription(c.Op, c.Flags, acText);
    EXPECT_STREQ(acText, c.sText);
  }
  EXPECT_STREQ(SH::GetOpName(0x00), "?");
  EXPECT_STREQ(SH::GetOpName(0x40), "?");
  EXPECT_STREQ(SH::GetOpName(0x0E), "SysRemove");
  EXPECT_STREQ(SH::GetOpName(0x31), "SysTickFreq");
  EXPECT_STREQ(SH::GetOpName(0x0B), "?");
}

// Denials and rejections log their lines; an allowed operation asks nothing.
TEST_F(SemihostSettingsTest, CheckFileOpPermissionMessages) {
  CPromptAnswerer Answerer;
  SH::ParseConfigText("AllowOpenRead=1,AllowOpenWrite=0,AllowRemove=zz");
  size_t From = Host.aLog.size();
  // This call is allowed and logs nothing, which is why four calls leave three lines.
  EXPECT_EQ(SH::CheckFileOpPermission(1, 1, "in.txt", ""), SEMIHOST_ALLOW);
  EXPECT_EQ(SH::CheckFileOpPermission(1, 2, "out.txt", ""), SEMIHOST_DENY);
  EXPECT_EQ(SH::CheckFileOpPermission(1, 3, "out.txt", ""), SEMIHOST_DENY);
  EXPECT_EQ(SH::CheckFileOpPermission(14, 0, "old.txt", ""), SEMIHOST_DENY);
  _ExpectErrors(LogSince(From),
                {"Command SysOpen with mode write only not permitted.",
                 "Command SysOpen with mode read/write not permitted.",
                 "Command SysRemove with mode unspecified not permitted."},
                "deny");
  EXPECT_TRUE(Answerer.Seen.isEmpty());
  // Asked and refused without remembering.
  SH::ParseConfigText("AllowOpenRead=1");
  // Reading is allowed but writing is not set, so a read-write open has to ask. The answer is
  // queued first because the prompt opens inside the call.
  Answerer.Push(PROMPT_Click(QDialogButtonBox::No));
  From = Host.aLog.size();
  EXPECT_EQ(SH::CheckFileOpPermission(1, 3, "rw.txt", ""), SEMIHOST_DENY);
  _ExpectErrors(LogSince(From), {"Command SysOpen not executed: rejected by user."}, "reject");
  ASSERT_EQ(Answerer.Seen.size(), 1);
  EXPECT_NE(Answerer.Last().Text.indexOf("open a file for reading and writing"), -1);
  EXPECT_NE(Answerer.Last().Text.indexOf("rw.txt"), -1);
  // Without remembering, the refusal applies to this one call and no AllowOpenWrite entry appears.
  EXPECT_EQ(SH::GetConfigText(), QString("AllowOpenRead=1"));
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// The configuration line written into the project, loaded by the interpreter, parsed back; an
// empty configuration removes it.
TEST_F(SemihostSettingsTest, SaveToProjectRoundTrip) {
  // The old line differs from the new configuration, so a count of one after saving shows it was
  // replaced, not joined by a second line.
  const QString Path = MakeProject("  Project.ConfigSemihosting (\"ModeBP=1\");\n");
  const QString Config = "TargetCmdLine=run -v x.bin,AllowOpenRead=1,BPAddress=0x20000100";
  SH::ParseConfigText(Config);
  const PAIRS Pairs = SH::GetSettings();
  SH::SaveToProject();
  const QString Written = YFile::ReadText(Path);
  EXPECT_EQ(Written.count("Project.ConfigSemihosting"), 1) << Written.toStdString();
  ASSERT_GE(PROJSCRIPT_Load(Written), 0);
  // Runs recorded earlier are dropped, so the arguments collected below come from this hook call
  // alone.
  Host.aRuns.clear();
  PROJSCRIPT_CallHook(HOOK_ON_PROJECT_LOAD);
  QStringList Args;
  for (const YAPIFIX_RUN& Run : Host.aRuns) {
    if (Run.Id == ACTION_ID("Project.ConfigSemihosting")) Args += Run.Args;
  }
  ASSERT_EQ(Args.size(), 1);
  EXPECT_EQ(Args[0], Config);
  // Emptied first, so that the comparison cannot pass on settings left from before the save.
  SH::ParseConfigText(QString());
  SH::ParseConfigText(Args[0]);
  EXPECT_EQ(SH::GetSettings(), Pairs);
  // Nothing set: the line goes.
  SH::ParseConfigText(QString());
  SH::SaveToProject();
  EXPECT_FALSE(YFile::ReadText(Path).contains("Project.ConfigSemihosting"));
  EXPECT_TRUE(YFile::ReadText(Path).contains("File.Open"));
}

// A remembered Yes for a rename sets AllowRename to 1 and rewrites the project's line.
TEST_F(SemihostSettingsTest, RememberedAnswerRewritesTheProjectLine) {
  const QString Path = MakeProject("  Project.ConfigSemihosting (\"ModeBP=1\");\n");
  SH::ParseConfigText("ModeBP=1");
  CPromptAnswerer Answerer;
  // The second argument makes the answer a remembered one.
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Yes, true));
  EXPECT_EQ(SH::CheckFileOpPermission(15, 0, "new.txt", "old.txt"), SEMIHOST_ALLOW);
  ASSERT_EQ(Answerer.Seen.size(), 1);
  EXPECT_NE(Answerer.Last().Text.indexOf("old.txt"), -1);
  // The remembered key is appended and the existing ModeBP entry keeps its place and value.
  EXPECT_EQ(SH::GetConfigText(), QString("ModeBP=1,AllowRename=1"));
  EXPECT_TRUE(
      YFile::ReadText(Path).contains("Project.ConfigSemihosting (\"ModeBP=1,AllowRename=1\");"))
      << YFile::ReadText(Path).toStdString();
  // The next rename is allowed without asking.
  EXPECT_EQ(SH::CheckFileOpPermission(15, 0, "b.txt", "a.txt"), SEMIHOST_ALLOW);
  // The count stays at one, so the second rename was decided by the stored setting.
  EXPECT_EQ(Answerer.Seen.size(), 1);
  // A remembered Yes for a read-write open allows both keys.
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Yes, true));
  EXPECT_EQ(SH::CheckFileOpPermission(1, 3, "rw.txt", ""), SEMIHOST_ALLOW);
  EXPECT_EQ(SH::GetConfigText(),
            QString("ModeBP=1,AllowRename=1,AllowOpenRead=1,AllowOpenWrite=1"));
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// A remembered No for a removal sets AllowRemove to 0 and writes the project's line, so later
// removals are denied without asking. Before the mend the refusal was not kept.
TEST_F(SemihostSettingsTest, RememberedNoDeniesAndRewritesTheProjectLine) {
  const QString Path = MakeProject("  Project.ConfigSemihosting (\"ModeBP=1\");\n");
  SH::ParseConfigText("ModeBP=1");
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Click(QDialogButtonBox::No, true));
  EXPECT_EQ(SH::CheckFileOpPermission(14, 0, "gone.txt", ""), SEMIHOST_DENY);
  ASSERT_EQ(Answerer.Seen.size(), 1);
  // The refusal is stored as an explicit 0, because an absent AllowRemove would make the next
  // removal ask again.
  EXPECT_EQ(SH::GetConfigText(), QString("ModeBP=1,AllowRemove=0"));
  EXPECT_TRUE(
      YFile::ReadText(Path).contains("Project.ConfigSemihosting (\"ModeBP=1,AllowRemove=0\");"))
      << YFile::ReadText(Path).toStdString();
  EXPECT_EQ(SH::CheckFileOpPermission(14, 0, "other.txt", ""), SEMIHOST_DENY);
  // Still one prompt: the denial of other.txt came from the stored 0, for a different file than
  // the one asked about.
  EXPECT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

} // namespace
