// The hook table, hook calls and the generator of new project files, with and without a core
// plug-in that supplies hook bodies.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cstring>
#include <functional>

#include "core/appinfo.h"
#include "core/coreif.h"
#include "script/projscript.h"
#include "script/projscript_priv.h"
#include "yapi_fixture.h"

namespace {

// The text has no newline at its end, so the check on the end of the generated file can append
// "\n}" to it directly.
const char _sSharedBody[] = "  Target.SetReg(\"SP\", 0x20001000);\n  Target.SetReg(\"PC\", 0x101);";

// A test plug-in's hook-body entry: one body for AfterTargetReset and AfterTargetDownload, a
// body for AfterTargetHalt, none for the others.
int _HookBody(int HookId, const CORE_SCRIPT_FUNC_PARAS* pParas, char* sBody, U32 Size) {
  // A non-zero result means that no body is supplied. The mode must be 1, the value SetUp stores,
  // so a body comes back only if the generator hands the fixture's parameters through.
  if (pParas == nullptr || pParas->PCInitMode != 1) return 1;
  const char* sText = nullptr;
  if (HookId == HOOK_AFTER_TARGET_RESET || HookId == HOOK_AFTER_TARGET_DOWNLOAD)
    sText = _sSharedBody;
  else if (HookId == HOOK_AFTER_TARGET_HALT)
    sText = "  Util.Log(\"halted\");";
  // The comparison is >= because the ending zero needs a byte too: the 21 characters of the halt
  // body need a Size of at least 22.
  if (sText == nullptr || strlen(sText) >= Size) return 1;
  strcpy(sBody, sText);
  return 0;
}

// A plug-in that fills the whole buffer without a zero: the body ends at the buffer's end.
int _HookBodyUnterminated(int HookId, const CORE_SCRIPT_FUNC_PARAS*, char* sBody, U32 Size) {
  if (HookId != HOOK_AFTER_TARGET_HALT) return 1;
  // All Size bytes become blanks and none is left for a zero, so the reader has to stop at Size by
  // itself.
  memset(sBody, ' ', Size);
  return 0;
}

// Holds the plug-in table and the generator's parameters for one test. SetUp gives each test fresh
// parameters, and no plug-in is present until InstallPlugin is called.
class ProjScriptHooksTest : public ::testing::Test {
protected:
  void SetUp() override {
    PROJSCRIPT_Init();
    Paras = CORE_SCRIPT_FUNC_PARAS{};
    // _HookBody refuses any other mode, so without this line the plug-in cases would see no
    // bodies.
    Paras.PCInitMode = 1;
  }
  void TearDown() override {
    // The installed table is a member of this fixture, so it is withdrawn before the fixture is
    // destroyed.
    Core::SetPluginAPI(nullptr);
    PROJSCRIPT_Exit();
  }
  void InstallPlugin(CORE_HOOK_BODY_FUNC* pfBody) {
    // Resetting the whole table first leaves pfHookBody as its one entry set here.
    API = CORE_PLUGIN_API{};
    API.pfHookBody = pfBody;
    Core::SetPluginAPI(&API);
  }

  CCommandHost Host;
  CORE_PLUGIN_API API{};
  CORE_SCRIPT_FUNC_PARAS Paras{};
};

// The function text of a hook in a generated file: from its opening line to its closing line
// ("}" or, commented out, "//}").
QString FunctionOf(const QString& Text, const QString& Opening) {
  // The search is for a plain substring, so an opening without "//" is also found inside its
  // commented-out form. Pass the form that the case expects.
  const qsizetype Start = Text.indexOf(Opening);
  if (Start < 0) return QString();
  const QString Closing = Opening.startsWith("//") ? "\n//}\n" : "\n}\n";
  // The closing text begins with the newline that ends the line before it. An empty body therefore
  // works too: in "void F (void) {\n}\n" the match starts at 15, the opening's own newline, and
  // the result is all 18 characters.
  const qsizetype End = Text.indexOf(Closing, Start);
  // Without a closing line the length is -1, which makes mid() return everything from the opening
  // to the end.
  return Text.mid(Start, End < 0 ? -1 : End + Closing.size() - Start);
}

TEST_F(ProjScriptHooksTest, HookTableAndCalls) {
  const QList<SCRIPT_HOOK>& Table = PROJSCRIPT_GetHookTable();
  ASSERT_EQ(Table.size(), HOOK_COUNT);
  // Position in the table and hook id are different things: entry 1 holds HOOK_AFTER_PROJECT_LOAD,
  // while the name of id 1 is OnStartupComplete.
  EXPECT_EQ(Table[1].Id, HOOK_AFTER_PROJECT_LOAD);
  struct {
    I32 Id;
    const char* sName;
  } const aNames[] = {{0, "OnProjectLoad"},
                      {1, "OnStartupComplete"},
                      {2, "TargetReset"},
                      {18, "OnError"},
                      {19, "AfterProjectLoad"},
                      {20, ""},
                      {-1, ""}};
  // Ids on either side of the valid range, 20 and -1, give an empty name.
  for (const auto& c : aNames)
    EXPECT_EQ(PROJSCRIPT_GetHookName(c.Id), c.sName) << c.Id;

  ASSERT_EQ(PROJSCRIPT_Load("void OnProjectLoad(void) {\n}\nvoid AfterProjectLoad(void) {\n}\n"),
            0);
  // An id outside the table sets an error text but not the error state, which is why the call of
  // AfterProjectLoad further down still succeeds.
  EXPECT_EQ(PROJSCRIPT_CallHook(25), PROJSCRIPT_BAD_NAME);
  EXPECT_EQ(PROJSCRIPT_GetErrorText(), "invalid function ID: 25");
  EXPECT_FALSE(PROJSCRIPT_HasError());
  struct {
    I32 Id;
    bool Defined;
  } const aDefined[] = {{0, true}, {19, true}, {1, false}, {18, false}, {20, false}};
  for (const auto& c : aDefined)
    EXPECT_EQ(PROJSCRIPT_IsHookDefined((U32)c.Id), c.Defined) << c.Id;
  EXPECT_EQ(PROJSCRIPT_CallHook(HOOK_AFTER_PROJECT_LOAD), 0);
  EXPECT_EQ(PROJSCRIPT_CallHook(HOOK_ON_ERROR), -2); // not defined
}

// Each case generates a file from its own commands and plug-in setting, checks the text, and then
// loads that text as a script.
TEST_F(ProjScriptHooksTest, GeneratedFiles) {
  struct GEN_CASE {
    const char* sName;                         // what the case shows
    bool Plugin;                               // the test plug-in supplies bodies
    QStringList Commands;                      // the generated commands
    std::function<void(const QString&)> Check; // checks on the generated text
  };
  const QString DefaultSp =
      "//    Util.Error(\"Project file error: failed to set initial SP\", 1);\n";
  const GEN_CASE aCases[] = {
      {"without a plug-in every optional hook is commented out",
       false,
       {},
       [&](const QString& Text) {
         // Starts at 1 because id 0, OnProjectLoad, is written as live code even when no commands
         // are given.
         for (I32 Id = 1; Id < HOOK_COUNT; Id++) {
           const QString Opening = "void " + PROJSCRIPT_GetHookName(Id) + " (void) {\n";
           EXPECT_TRUE(Text.contains("\n//" + Opening)) << Id;
         }
         const QString Reset = FunctionOf(Text, "//void TargetReset (void) {\n");
         const QString Download = FunctionOf(Text, "//void AfterTargetDownload (void) {\n");
         EXPECT_EQ(Reset.count('\n'), 28); // opening, 26 body lines, "//}"
         // Two lines more than TargetReset: the opening, 28 body lines and "//}".
         EXPECT_EQ(Download.count('\n'), 30);
         EXPECT_FALSE(Reset.contains(DefaultSp));
         EXPECT_TRUE(Download.contains(DefaultSp));
         EXPECT_TRUE(Text.contains("//void AfterTargetReset (void) {\n//}\n"));
         EXPECT_FALSE(Text.contains("_SetupTarget"));
         // AfterProjectLoad closes the file when there is no _SetupTarget to follow it.
         EXPECT_TRUE(Text.endsWith("//void AfterProjectLoad (void) {\n//}\n"));
       }},
      {"a shared plug-in body becomes _SetupTarget",
       true,
       {},
       [&](const QString& Text) {
         // The uncommented body line is what proves the hook live, since the opening alone would
         // also match behind "//".
         EXPECT_TRUE(Text.contains("void AfterTargetReset (void) {\n  _SetupTarget();\n}\n"));
         EXPECT_TRUE(Text.contains("void AfterTargetDownload (void) {\n  _SetupTarget();\n}\n"));
         EXPECT_TRUE(Text.contains("void AfterTargetHalt (void) {\n  Util.Log(\"halted\");\n}\n"));
         EXPECT_TRUE(Text.contains("*       _SetupTarget\n"));
         // With a shared body the file ends at the brace, without a newline after it.
         EXPECT_TRUE(
             Text.endsWith(QStringLiteral("void _SetupTarget(void) {\n") + _sSharedBody + "\n}"));
         // The plug-in has no body for TargetReset, so that hook keeps its commented-out default.
         EXPECT_TRUE(Text.contains("//void TargetReset (void) {\n//\n//  unsigned int SP;\n"));
       }},
      {"without a File.Open line the user-settings marker ends OnProjectLoad",
       false,
       {"Project.SetDevice (\"STM32F407IG\");", "Project.SetHostIF (\"USB\", \"\");"},
       [&](const QString& Text) {
         // Commands get two blanks of indent and stand between the two markers. With nothing under
         // the user-settings marker, an extra newline separates it from the brace.
         EXPECT_TRUE(Text.contains("void OnProjectLoad (void) {\n" +
                                   PROJSCRIPT_GetDialogSettingsMarker() +
                                   "  Project.SetDevice (\"STM32F407IG\");\n"
                                   "  Project.SetHostIF (\"USB\", \"\");\n" +
                                   PROJSCRIPT_GetUserSettingsMarker() + "\n}\n"));
       }},
      {"a leading File.Open line moves under the user settings",
       false,
       {"File.Open (\"$(ProjectDir)/prog.elf\");", "Project.SetDevice (\"X\");"},
       [&](const QString& Text) {
         // File.Open is first in the command list but comes out after Project.SetDevice, directly
         // behind the second marker.
         EXPECT_TRUE(Text.contains(PROJSCRIPT_GetDialogSettingsMarker() +
                                   "  Project.SetDevice (\"X\");\n" +
                                   PROJSCRIPT_GetUserSettingsMarker() +
                                   "  File.Open (\"$(ProjectDir)/prog.elf\");\n}\n"));
       }},
  };
  for (const GEN_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    // The cases share one fixture, so each sets or clears the plug-in itself; otherwise the table
    // of an earlier case would stay installed.
    if (c.Plugin)
      InstallPlugin(&_HookBody);
    else
      Core::SetPluginAPI(nullptr);
    const QString Text = PROJSCRIPT_BuildProjectFileText(&Paras, c.Commands, QString());
    // The header is built after the text on purpose: generating stores a new date, and the header
    // must use that same date to match.
    EXPECT_TRUE(Text.startsWith(PROJSCRIPT_BuildFileHeader(QString()) + "\n"));
    EXPECT_TRUE(Text.contains("Tavio Version : " + APP_GetVersionText() + "\n"));
    c.Check(Text);
    // Every generated file is a project script that loads.
    EXPECT_EQ(PROJSCRIPT_Load(Text), 0) << PROJSCRIPT_GetErrorText().toStdString();
    EXPECT_TRUE(PROJSCRIPT_IsHookDefined(HOOK_ON_PROJECT_LOAD));
  }
}

TEST_F(ProjScriptHooksTest, PluginBodyEndsAtTheBufferEnd) {
  InstallPlugin(&_HookBodyUnterminated);
  const QString Text = PROJSCRIPT_BuildProjectFileText(&Paras, {}, QString());
  const QString Halt = FunctionOf(Text, "void AfterTargetHalt (void) {\n");
  // The opening has 30 characters, so the expected size is 30 + PROJSCRIPT_HOOK_BODY_SIZE + 3.
  EXPECT_EQ(Halt.size(),
            QString("void AfterTargetHalt (void) {\n").size() + PROJSCRIPT_HOOK_BODY_SIZE + 3);
  // "\n}\n" closes it.
}

TEST_F(ProjScriptHooksTest, HeaderDate) {
  struct {
    QDateTime Date;
    const char* sText;
  } const aCases[] = {
      {QDateTime(QDate(2024, 3, 5), QTime(9, 7)), "5 Mar 2024 09:07"},
      {QDateTime(QDate(1999, 12, 31), QTime(23, 59)), "31 Dec 1999 23:59"},
      {QDateTime(QDate(2026, 1, 10), QTime(0, 0)), "10 Jan 2026 00:00"},
  };
  for (const auto& c : aCases) {
    // The header prints the stored date, so it must be set before BuildFileHeader is called. Days
    // have no leading zero, while hours and minutes do.
    _PROJSCRIPT_SetGenerationDate(c.Date);
    EXPECT_EQ(_PROJSCRIPT_FormatDate(c.Date), c.sText);
    EXPECT_TRUE(PROJSCRIPT_BuildFileHeader("a.ydebug")
                    .contains(QStringLiteral("\nCreated       : ") + c.sText + "\n"));
  }
  // Generating dates the header now.
  const QDateTime Before = QDateTime::currentDateTime().addSecs(-60);
  // The table's last row left a fixed date behind, which this call has to replace. The 60 s of
  // slack would also let a date cut to the minute pass. Null parameters are accepted here.
  PROJSCRIPT_BuildProjectFileText(nullptr, {}, QString());
  EXPECT_GE(_PROJSCRIPT_GetGenerationDate(), Before);
}

} // namespace
