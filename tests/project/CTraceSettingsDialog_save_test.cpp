// The trace settings dialog's Save to Project through the writer the project installs: the
// lines reach the project file's trace section, read back from the file, and the rest of the
// file stays as it was, byte for byte.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/widgets/CTraceSettingsDialog.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "yapi_fixture.h"

namespace {

// The pieces are string literals that the compiler joins, so the old and new file texts below can
// share everything except the line under test.
#define HEAD "void OnProjectLoad (void) {\n"
#define DIALOG "  //\n  // Dialog-generated settings\n  //\n"
#define USER "  //\n  // User settings\n  //\n"
// Holds a commented-out SetTraceSource outside the generated section, which a writer that merely
// searched for the command name would hit.
#define REST                                                                                       \
  "  Edit.SysVar (VAR_RESET_MODE, 0);\n"                                                           \
  "}\n"                                                                                            \
  "\n"                                                                                             \
  "void AfterTargetReset (void) {\n"                                                               \
  "  // Project.SetTraceSource (\"None\"); in a comment stays\n"                                   \
  "}\n"

// Turns the "\n" of the literals into the line ends used in the file. The input must not contain
// "\r\n" already, or the "\r" would be doubled.
QByteArray _Crlf(const char* sText) {
  return QByteArray(sText).replace("\n", "\r\n");
}

class TraceSettingsSaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    MSG_InitCatalogue();
    PROJSCRIPT_Init();
    SYSVAR_Reset();
    ASSERT_TRUE(Dir.isValid());
    CProject::GetInstance(); // installs the writers
  }
  // The project, script and variables are shared by the whole process, so they are put back for
  // the next test. Host and Dir are members and outlive this call.
  void TearDown() override {
    CProject::GetInstance()->Close();
    PROJSCRIPT_Exit();
    SYSVAR_Reset();
    CDevice::DestroyInstance();
  }
  CCommandHost Host;
  QTemporaryDir Dir;
};

TEST_F(TraceSettingsSaveTest, OnlyTheChangedSourceReachesTheTraceSectionOfTheFile) {
  const char* sOld = HEAD DIALOG "  Project.SetTraceSource (\"SWO\");\n"
                                 "  Project.SetDevice (\"SIM-M3-256K\");\n" USER REST;
  const char* sNew = HEAD DIALOG "  Project.SetTraceSource (\"Trace Pins\");\n"
                                 "  Project.SetDevice (\"SIM-M3-256K\");\n" USER REST;
  const QString Path = Dir.filePath(QStringLiteral("p.ydebug"));
  {
    // The inner scope closes the file, and so flushes it, before the project uses it. Without the
    // Text flag the bytes are written exactly as given.
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(_Crlf(sOld));
  }
  PROJSCRIPT_SetFilePath(Path);
  ASSERT_GE(PROJSCRIPT_Load(QString::fromUtf8(sOld)), 0);
  SYSVAR_Reset(); // every trace variable at its default

  CTraceSettingsDialog Dialog;
  Dialog.show();
  auto* pSource = Dialog.findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"));
  pSource->setCurrentIndex(pSource->findText(QStringLiteral("Trace Pins")));
  // SetDevice stands in the same section but is not among the commands, so the save has just one
  // line to change.
  EXPECT_EQ(Dialog.GetCommands(2), QStringList{"Project.SetTraceSource (\"Trace Pins\");"});
  auto* pBox = Dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QTest::mouseClick(pBox->button(QDialogButtonBox::Save), Qt::LeftButton);
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);

  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  // Comparing all the bytes also covers the line ends, the section comments and the commented-out
  // command.
  EXPECT_EQ(File.readAll().toStdString(), _Crlf(sNew).toStdString());
  const std::string Reported = "Trace settings were written to the project file";
  EXPECT_NE(std::find(Host.aLog.begin(), Host.aLog.end(), Reported), Host.aLog.end());
  // The settings were also applied: the command ran once, as a typed line runs.
  ASSERT_EQ(Host.aRuns.size(), 1u);
  // The id is looked up by command name, so the test does not depend on its numeric value.
  EXPECT_EQ(Host.aRuns[0].Id, ACTION_FindByCommandName(QStringLiteral("Project.SetTraceSource")));
  EXPECT_EQ(Host.aRuns[0].Args, QStringList{"Trace Pins"});
  EXPECT_FALSE(Host.aRuns[0].bFromScript);
}

} // namespace
