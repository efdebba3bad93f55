// The semihosting settings dialog on real widgets, shown modally and answered through the
// prompt answerer: what the lists and fields show for a configuration, what OK stores and runs,
// Cancel, the advanced group's collapse, a typed BP address, and Save to Project.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/msg.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/colors.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "project/CProject.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "tests/support/test_prompt.h"
#include "yapi_fixture.h"

namespace {

typedef CSemihostSettingsDialog SH;

class SemihostDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    MSG_InitCatalogue();
    CProject::GetInstance(); // installs the settings writer
    PROJSCRIPT_Init();
    SYSVAR_Reset();
    SH::ParseConfigText(QString());
    ASSERT_TRUE(Dir.isValid());
  }
  void TearDown() override {
    SH::ParseConfigText(QString());
    CProject::GetInstance()->Close();
    PROJSCRIPT_Exit();
    EXPECT_EQ(Answerer.Unexpected(), 0);
  }
  SH* Dialog() { return CSemiHost::GetInstance()->GetSettingsDialog(); }
  // Shows the dialog; Act runs on it, then Button is clicked.
  void Show(std::function<void(SH*)> Act, int Button) {
    PROMPT_ANSWER Answer = PROMPT_Click(Button);
    Answer.Action = [Act](QDialog* p) { Act(qobject_cast<SH*>(p)); };
    Answerer.Push(Answer);
    CSemiHost::GetInstance()->ShowSettingsDialog();
    EXPECT_EQ(Answerer.Pending(), 0);
  }
  // The arguments of the Project.ConfigSemihosting runs since the last call.
  QStringList ConfigRuns() {
    QStringList Args;
    for (const YAPIFIX_RUN& Run : Host.aRuns) {
      if (Run.Id == ACTION_ID("Project.ConfigSemihosting")) Args += Run.Args;
    }
    Host.aRuns.clear();
    return Args;
  }
  QString MakeProject(const QString& Line) {
    const QString Path = Dir.filePath("p.ydebug");
    const QString Text = "void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n"
                         "  //\n" +
                         Line + "  //\n  // User settings\n  //\n}\n";
    EXPECT_EQ(YFile::ReplaceText(Path, Text, nullptr, true), 0);
    PROJSCRIPT_SetFilePath(Path);
    EXPECT_GE(PROJSCRIPT_Load(Text), 0);
    return Path;
  }
  QTemporaryDir Dir;
  CCommandHost Host;
  CPromptAnswerer Answerer;
};

} // namespace

TEST_F(SemihostDialogTest, Form) {
  SH* p = Dialog();
  EXPECT_EQ(p->objectName(), "SemihostSettingsDialog");
  EXPECT_EQ(p->windowTitle(), "Semihosting Settings");
  QDialogButtonBox* pBox = p->GetForm().pButtonBox;
  ASSERT_EQ(pBox->buttons().size(), 3);
  EXPECT_EQ(pBox->button(QDialogButtonBox::Save)->text(), "  Save to Project  ");
  EXPECT_EQ(pBox->button(QDialogButtonBox::Save)->toolTip(), "Save configuration to project file");
  EXPECT_TRUE(pBox->button(QDialogButtonBox::Ok)->isDefault());
  EXPECT_EQ(pBox->button(QDialogButtonBox::Cancel)->toolTip(), "Reject configuration");
  EXPECT_EQ(p->GetForm().pComboBoxModeSVC->itemText(0), "Yes, ask on non-semihosting SVC");
  EXPECT_EQ(p->GetForm().pComboBoxInputMode->itemText(1), "User input via terminal window");
}

// What the widgets show, and what OK then stores and runs. A permission the policy allows shows
// "Yes" (5 among them), so OK keeps it allowed; a mode beyond its list shows no selection and
// stores all bits.
TEST_F(SemihostDialogTest, LoadThenOkTable) {
  const struct {
    const char* sConfig;
    int Read, Write, Rename, Remove, SVC, BKPT, BP, Input;
    const char* sBPAddr;
    bool Advanced;
    const char* sStored;
  } aCase[] = {
      {"", 0, 0, 0, 0, 0, 0, 0, 0, "", false, ""},
      {"AllowOpenRead=5", 1, 0, 0, 0, 0, 0, 0, 0, "", false, "AllowOpenRead=1"},
      {"AllowOpenRead=1,AllowOpenWrite=0,AllowRename=0xFFFFFFFFFFFFFFFF,AllowRemove=x", 1, 2, 0, 2,
       0, 0, 0, 0, "", false, "AllowOpenRead=1,AllowOpenWrite=0,AllowRemove=0"},
      {"ModeSVC=7", 0, 0, 0, 0, -1, 0, 0, 0, "", false, "ModeSVC=0xFFFFFFFFFFFFFFFF"},
      {"ModeSVC=2,ModeBKPT=1,ModeBP=1,InputViaTerminal=1", 0, 0, 0, 0, 2, 1, 1, 1, "", false,
       "ModeSVC=2,ModeBKPT=1,ModeBP=1,InputViaTerminal=1"},
      {"TargetCmdLine=go,BPAddress=0x20000100,ExitMode=1,ModeBP=0", 0, 0, 0, 0, 0, 0, 0, 0,
       "0x20000100", true, "TargetCmdLine=go,BPAddress=0x20000100,ExitMode=1"},
  };
  for (const auto& c : aCase) {
    SH::ParseConfigText(c.sConfig);
    Show(
        [&](SH* p) {
          const SH::SEMIHOST_FORM& f = p->GetForm();
          EXPECT_EQ(f.pComboBoxAllowFileRead->currentIndex(), c.Read) << c.sConfig;
          EXPECT_EQ(f.pComboBoxAllowFileWrite->currentIndex(), c.Write) << c.sConfig;
          EXPECT_EQ(f.pComboBoxAllowFileRename->currentIndex(), c.Rename) << c.sConfig;
          EXPECT_EQ(f.pComboBoxAllowFileRemove->currentIndex(), c.Remove) << c.sConfig;
          EXPECT_EQ(f.pComboBoxModeSVC->currentIndex(), c.SVC) << c.sConfig;
          EXPECT_EQ(f.pComboBoxModeBKPT->currentIndex(), c.BKPT) << c.sConfig;
          EXPECT_EQ(f.pComboBoxModeBP->currentIndex(), c.BP) << c.sConfig;
          EXPECT_EQ(f.pComboBoxInputMode->currentIndex(), c.Input) << c.sConfig;
          EXPECT_EQ(f.pLineEditBPAddr->text(), c.sBPAddr) << c.sConfig;
          EXPECT_EQ(f.pGroupBoxAdvanced->isChecked(), c.Advanced) << c.sConfig;
        },
        QDialogButtonBox::Ok);
    EXPECT_EQ(SH::GetConfigText(), c.sStored) << c.sConfig;
    EXPECT_EQ(ConfigRuns(), QStringList({c.sStored})) << c.sConfig;
  }
}

// Cancel after changes leaves the settings and the project file untouched.
TEST_F(SemihostDialogTest, CancelStoresNothing) {
  const QString Path = MakeProject("  Project.ConfigSemihosting (\"ModeBP=1\");\n");
  const QByteArray Before = YFile::ReadText(Path).toUtf8();
  SH::ParseConfigText("ModeBP=1");
  Show(
      [](SH* p) {
        p->GetForm().pComboBoxAllowFileRead->setCurrentIndex(1);
        p->GetForm().pComboBoxModeBP->setCurrentIndex(0);
        p->GetForm().pLineEditBKPTNumber->setText("0xAB");
      },
      QDialogButtonBox::Cancel);
  EXPECT_EQ(SH::GetConfigText(), "ModeBP=1");
  EXPECT_EQ(YFile::ReadText(Path).toUtf8(), Before);
  EXPECT_TRUE(ConfigRuns().isEmpty());
}

// Empty fields open the advanced group collapsed to one line; checked it grows; a typed BP
// address is stored as hexadecimal text, a small one in decimal.
TEST_F(SemihostDialogTest, AdvancedGroupAndTypedAddress) {
  const struct {
    const char* sTyped;
    const char* sStored;
  } aCase[] = {{"0x20000100", "BPAddress=0x20000100"},
               {"536871168", "BPAddress=0x20000100"},
               {"7", "BPAddress=7"},
               {"zz", "BPAddress=0"}};
  for (const auto& c : aCase) {
    SH::ParseConfigText(QString());
    Show(
        [&](SH* p) {
          QGroupBox* pGroup = p->GetForm().pGroupBoxAdvanced;
          EXPECT_FALSE(pGroup->isChecked());
          EXPECT_TRUE(pGroup->isFlat());
          EXPECT_EQ(pGroup->maximumHeight(), GetAppFontLineHeight(FONT_APP));
          EXPECT_LE(pGroup->height(), GetAppFontLineHeight(FONT_APP));
          const int Collapsed = p->height();
          pGroup->setChecked(true);
          EXPECT_FALSE(pGroup->isFlat());
          EXPECT_GT(pGroup->height(), GetAppFontLineHeight(FONT_APP) * 3);
          EXPECT_GT(p->height(), Collapsed);
          p->GetForm().pLineEditBPAddr->setFocus();
          QTest::keyClicks(p->GetForm().pLineEditBPAddr, c.sTyped);
        },
        QDialogButtonBox::Ok);
    EXPECT_EQ(SH::GetConfigText(), c.sStored) << c.sTyped;
  }
}

// Save to Project writes the command line; with nothing set it removes it.
TEST_F(SemihostDialogTest, SaveToProject) {
  const QString Path = MakeProject("  Project.ConfigSemihosting (\"ModeBP=1\");\n");
  SH::ParseConfigText("ModeBP=1");
  Show([](SH* p) { p->GetForm().pComboBoxAllowFileWrite->setCurrentIndex(2); },
       QDialogButtonBox::Save);
  EXPECT_TRUE(
      YFile::ReadText(Path).contains(
          "Project.ConfigSemihosting (\"AllowOpenWrite=0,ModeBP=1\");") ||
      YFile::ReadText(Path).contains("Project.ConfigSemihosting (\"ModeBP=1,AllowOpenWrite=0\");"))
      << YFile::ReadText(Path).toStdString();
  EXPECT_EQ(ConfigRuns(), QStringList({SH::GetConfigText()}));
  Show(
      [](SH* p) {
        p->GetForm().pComboBoxAllowFileWrite->setCurrentIndex(0);
        p->GetForm().pComboBoxModeBP->setCurrentIndex(0);
      },
      QDialogButtonBox::Save);
  EXPECT_EQ(SH::GetConfigText(), "");
  EXPECT_FALSE(YFile::ReadText(Path).contains("Project.ConfigSemihosting"));
}

// Disabling semihosting sets the three modes to their last entries and saves; resetting the
// permissions sets the four lists to "Ask".
TEST_F(SemihostDialogTest, DisableAndResetPermissions) {
  const QString Path = MakeProject(QString());
  SH::ParseConfigText("AllowOpenRead=1,AllowRemove=0,InputViaTerminal=1");
  Dialog()->LoadSettings();
  Dialog()->DisableSemihosting();
  EXPECT_EQ(SH::GetConfigText(),
            "AllowOpenRead=1,AllowRemove=0,InputViaTerminal=1,ModeSVC=2,ModeBKPT=2,ModeBP=1");
  EXPECT_TRUE(YFile::ReadText(Path).contains("ModeBKPT=2"));
  CSemiHost::GetInstance()->ResetFileOpPermissions();
  EXPECT_EQ(SH::GetConfigText(), "InputViaTerminal=1,ModeSVC=2,ModeBKPT=2,ModeBP=1");
  EXPECT_TRUE(YFile::ReadText(Path).contains(
      "Project.ConfigSemihosting (\"InputViaTerminal=1,ModeSVC=2,ModeBKPT=2,ModeBP=1\");"));
  EXPECT_EQ(ConfigRuns().size(), 2);
}

// The service makes its dialog when first asked for, which may be inside a target event's
// handler: making it runs no pending event, so no handler can ask for a second dialog meanwhile.
TEST_F(SemihostDialogTest, MakingTheDialogRunsNoPendingEvent) {
  CSemiHost* pHost = CSemiHost::GetInstance();
  delete pHost->GetSettingsDialog(); // as its parent may take it away
  bool Ran = false;
  QMetaObject::invokeMethod(
      qApp, [&Ran] { Ran = true; }, Qt::QueuedConnection);
  SH* pDialog = pHost->GetSettingsDialog();
  EXPECT_FALSE(Ran);
  EXPECT_EQ(pHost->GetSettingsDialog(), pDialog);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Ran);
  // Made later, it still shows the settings of the moment.
  SH::ParseConfigText("AllowOpenRead=1,ModeBP=1");
  delete pHost->GetSettingsDialog();
  EXPECT_EQ(pHost->GetSettingsDialog()->GetForm().pComboBoxAllowFileRead->currentIndex(), 1);
}
