// The terminal and the semihosting settings through the main window: the terminal is a real
// window, Tools.SemihostingSettings from the Tools menu shows the dialog whose OK runs
// Project.ConfigSemihosting (its echo line and the list the terminal parsed),
// Project.SetTerminalLogFile from a project script, and the reset separator after Debug.Reset
// on the simulated board in both reset modes. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/const.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "script/action.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/support/test_prompt.h"

namespace {

QStringList _Echo; // console lines of the command echo
void _RecordLine(const QString& Line, I32) {
  _Echo << Line;
}

CMainWindow* _Main() {
  CMainWindow* pMain = TEST_MainWindow("app_mainwindow_terminal_test");
  EXPECT_TRUE(TEST_ShowMainWindow(pMain));
  return pMain;
}

QAction* _FormAction(const char* sName) {
  return _Main()->findChild<QAction*>(QString::fromLatin1(sName));
}

QByteArray _Read(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hears resets after the windows, which were registered before it.
class CResetCounter : public CDeviceEventListener {
public:
  void OnDeviceResetDone(U64, I32) override { nResetDone++; }
  int nResetDone = 0;
};

const QString _Sep =
    "- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -";

} // namespace

// The window table makes the terminal itself, and its commands are served.
TEST(TerminalMainWindow, TheTerminalIsARealWindow) {
  _Main();
  CTerminalWindow* pTerminal = CTerminalWindow::GetIfCreated();
  ASSERT_NE(pTerminal, nullptr);
  EXPECT_EQ(pTerminal->GetName(), "Terminal");
  EXPECT_EQ(pTerminal->objectName(), "TerminalWindow");
  pTerminal->AddText("hello\nprompt> ");
  EXPECT_EQ(pTerminal->_GetLineText(1), "prompt> ");
}

// The Tools menu's entry shows the dialog; OK runs Project.ConfigSemihosting, which the
// console echoes and the terminal parses.
TEST(TerminalMainWindow, SettingsDialogOkRunsConfigSemihosting) {
  _Main();
  CSemihostSettingsDialog::ParseConfigText("ModeBP=1");
  CMDECHO_SetLineSink(&_RecordLine);
  CPromptAnswerer Answerer;
  PROMPT_ANSWER Answer = PROMPT_Click(QDialogButtonBox::Ok);
  Answer.Action = [](QDialog* p) {
    p->findChild<QComboBox*>("comboBoxAllowFileRead")->setCurrentIndex(1);
  };
  Answerer.Push(Answer);
  QAction* pAction = _FormAction("actionToolsSemihostSettings");
  ASSERT_NE(pAction, nullptr);
  pAction->setEnabled(true);
  ACTION_SetEnabled(ACTION_FindByCommandName("Tools.SemihostingSettings"), true);
  pAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Answerer.Pending() == 0 && !Answerer.Seen.isEmpty(); }));
  EXPECT_EQ(Answerer.Last().Title, "Semihosting Settings");
  ASSERT_TRUE(QTest::qWaitFor([] {
    return _Echo.join("\n").contains("Project.ConfigSemihosting (\"ModeBP=1,AllowOpenRead=1\")");
  })) << _Echo.join(" | ").toStdString();
  const QList<QPair<QString, QString>> Expected = {{"ModeBP", "1"}, {"AllowOpenRead", "1"}};
  EXPECT_EQ(CSemihostSettingsDialog::GetSettings(), Expected);
  // The command from the console parses and validates.
  CSemihostSettingsDialog::ParseConfigText(QString());
  ACTION_Execute(ACTION_FindByCommandName("Project.ConfigSemihosting"), "ExitMode=1, Colour=red");
  const QList<QPair<QString, QString>> Parsed = {{"ExitMode", "1"}, {"Colour", "red"}};
  EXPECT_EQ(CSemihostSettingsDialog::GetSettings(), Parsed);
  CMDECHO_SetLineSink(nullptr);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// A project script's Project.SetTerminalLogFile logs the terminal's text to the file; an empty
// path stops it.
TEST(TerminalMainWindow, SetTerminalLogFileFromAProjectScript) {
  _Main();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("terminal.log");
  PROJSCRIPT_Init();
  ASSERT_EQ(PROJSCRIPT_Load("int On(int u) { Project.SetTerminalLogFile(\"" + Path +
                            "\"); return 0; }\n"
                            "int Off(int u) { Project.SetTerminalLogFile(\"\"); return 0; }\n"),
            0)
      << PROJSCRIPT_GetErrorText().toStdString();
  CTerminalWindow* pTerminal = CTerminalWindow::GetIfCreated();
  ASSERT_NE(pTerminal, nullptr);
  ASSERT_EQ(PROJSCRIPT_CallFunc("On", -1, {0}), 0) << PROJSCRIPT_GetErrorText().toStdString();
  pTerminal->AddText("logged\n");
  pTerminal->AddErrorText("error\n");
  EXPECT_EQ(_Read(Path), QByteArray("logged\nerror\n"));
  ASSERT_EQ(PROJSCRIPT_CallFunc("Off", -1, {0}), 0);
  pTerminal->AddText("not logged");
  EXPECT_EQ(_Read(Path), QByteArray("logged\nerror\n"));
  PROJSCRIPT_Exit();
}

// Debug.Reset on the simulated board: a reset and halt adds the separator, a reset and run
// does not; with clear on reset either clears the window.
TEST(TerminalMainWindow, ResetSeparatorAfterDebugReset) {
  CMainWindow* pMain = _Main();
  ASSERT_TRUE(TEST_PrepareSimBoard(pMain, "SIM-M3-256K"));
  ASSERT_TRUE(TEST_StartHaltedSession(pMain, 0x20001000));
  CTerminalWindow* pTerminal = CTerminalWindow::GetIfCreated();
  ASSERT_NE(pTerminal, nullptr);
  CDevice* pDevice = CDevice::GetInstance();
  CResetCounter Resets;
  const struct {
    const char* sMode;
    bool ClearOnReset;
    QStringList Lines;
  } aCase[] = {
      {"RM_RESET_HALT", false, {"boot", "", _Sep}},
      {"RM_RESET_AND_RUN", false, {"boot"}},
      {"RM_RESET_HALT", true, {}},
      {"RM_RESET_AND_RUN", true, {}},
  };
  for (const auto& c : aCase) {
    SYSVAR_SetInt(PREF_TERMINAL_CLEAR_ON_RESET, c.ClearOnReset);
    pTerminal->UpdateActions();
    pTerminal->Clear();
    pTerminal->AddText("boot\n");
    if (!pDevice->IsHalted()) {
      ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Halt", {}), "");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted(); }, 20000));
    ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.SetResetMode", {c.sMode}), "");
    const int Before = Resets.nResetDone;
    ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Reset", {}), "") << c.sMode;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Resets.nResetDone == Before + 1; }, 20000));
    QStringList Lines;
    for (int i = 0; i < pTerminal->_GetLineCount(); i++)
      Lines << pTerminal->_GetLineText(i);
    EXPECT_EQ(Lines, c.Lines) << c.sMode << " clear " << c.ClearOnReset;
  }
  SYSVAR_SetInt(PREF_TERMINAL_CLEAR_ON_RESET, 0);
}
