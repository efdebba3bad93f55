// The probe settings dialog as Tools.YelkinSettings opens it from the console, on the simulated
// probe: the three sub-dialogs reached through its buttons and answered as a user would, the
// commands that OK runs (read back as their echo lines in the console and in the device's
// configuration), Save to Project into a project file that is opened again, the edge cases of
// its rules, and the locked settings while connected.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "elf/elfp.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/devconfig.h"
#include "device/probeif.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "project/CProject.h"
#include "project/probesettings.h"
#include "script/action.h"
#include "script/cmdecho.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_prompt.h"

namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_probesettings_test"); }
  static CConsoleWindow* Console() {
    return qobject_cast<CConsoleWindow*>(Main()->m_ConsoleWindow);
  }
  static CMainWindow* Shown() {
    CMainWindow* p = Main();
    p->resize(1200, 800);
    EXPECT_TRUE(TEST_ShowMainWindow(p));
    return p;
  }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

using T = CMainWindowTest<CThisFile>;

CDevice* _Device() {
  return CDevice::GetInstance();
}

const DEV_CONFIG& _Config() {
  return _Device()->GetConfig();
}

// A project of these OnProjectLoad lines on the simulated board, unthrottled.
void _CreateProject(const QStringList& Lines) {
  T::Shown();
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  char acErr[256];
  YELKINARM_Close();
  EXPECT_EQ(YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)), 0);
  T::Main()->CreateProject(QString(), nullptr, Lines, false);
}

// The starting point of most cases: SIM-M0-64K over SWD at 4 MHz, no script file.
void _CreateM0Project(const QStringList& More = {}) {
  _CreateProject(QStringList{"Project.SetDevice (\"SIM-M0-64K\");",
                             "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");"} +
                 More);
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        return QString::fromUtf8(_Config().acDeviceName) == "SIM-M0-64K" &&
               _Config().TargetIF == 1 && _Config().Speed == 4000000;
      },
      20000));
  _Device()->ResetScriptFile();
}

// Marks the console: an unknown command's error line, written at once.
QString _MarkConsole() {
  static int s_Marker = 0;
  const QString Marker = QStringLiteral("ProbeSettingsTestMark%1").arg(++s_Marker);
  CMDECHO_ExecuteCommand(Marker);
  EXPECT_TRUE(QTest::qWaitFor([&] { return T::Console()->GetText().contains(Marker); }, 20000));
  return Marker;
}

// The console lines between two marks that name a probe setting command or the dialog's own.
QStringList _EchoedBetween(const QString& Start, const QString& End) {
  const QString Text = T::Console()->GetText();
  const qsizetype From = Text.lastIndexOf(Start);
  const qsizetype To = Text.lastIndexOf(End);
  QStringList Lines;
  for (const QString& Line : Text.mid(From, To - From).split(QLatin1Char('\n'))) {
    for (const char* sWord :
         {"Project.Set", "Target.SetEndianess", "Tools.YelkinSettings", "Edit.YelkinSettings"}) {
      const qsizetype At = Line.indexOf(QLatin1String(sWord));
      if (At >= 0) {
        Lines << Line.mid(At).trimmed();
        break;
      }
    }
  }
  return Lines;
}

// The echo lines of running Tools.YelkinSettings from the console with the dialog answered by
// Body, which ends with a press on one of its buttons, and the sub-dialogs by the answers
// queued after it.
QStringList _RunDialog(CPromptAnswerer& Prompts, std::function<void(QDialog*)> Body) {
  PROMPT_ANSWER Answer;
  Answer.Action = [Body](QDialog* pDialog) {
    EXPECT_EQ(QApplication::activeModalWidget(), pDialog);
    EXPECT_STREQ(pDialog->metaObject()->className(), "CYelkinSettingsDialog");
    Body(pDialog);
    if (pDialog->isVisible()) pDialog->done(-5);
  };
  Prompts.Push(Answer);
  // The answers of the sub-dialogs follow the dialog's own.
  const QString Start = _MarkConsole();
  EXPECT_EQ(CMDECHO_ExecuteCommand(QStringLiteral("Tools.YelkinSettings()")), 1);
  return _EchoedBetween(Start, _MarkConsole());
}

QString _Summary(QDialog* pDialog, const char* sName) {
  auto* pEdit = pDialog->findChild<QLineEdit*>(QLatin1String(sName));
  return pEdit != nullptr ? pEdit->text() : QStringLiteral("<none>");
}

void _Click(QDialog* pDialog, const char* sButton) {
  auto* pButton = pDialog->findChild<QToolButton*>(QLatin1String(sButton));
  ASSERT_NE(pButton, nullptr) << sButton;
  QTest::mouseClick(pButton, Qt::LeftButton);
}

void _Press(QDialog* pDialog, QDialogButtonBox::StandardButton Button) {
  QTest::mouseClick(CDialog::GetButtonBox(pDialog)->button(Button), Qt::LeftButton);
}

// The device selection's answer: a click on the device's row, the byte order, then OK or
// Cancel.
PROMPT_ANSWER _ChooseDevice(const QString& Device, int Endian, const char* sButton) {
  PROMPT_ANSWER Answer;
  Answer.Action = [=](QDialog* pDialog) {
    EXPECT_STREQ(pDialog->metaObject()->className(), "CDeviceSelectionDialog");
    auto* pTable = pDialog->findChild<QTableView*>(QStringLiteral("tableView"));
    const QAbstractItemModel* pModel = pTable->model();
    for (int r = 0; r < pModel->rowCount(); r++) {
      if (pModel->index(r, 1).data().toString() != Device) continue;
      QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {},
                        pTable->visualRect(pModel->index(r, 1)).center());
    }
    auto* pEndian = pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxEndian"));
    pEndian->setFocus();
    QTest::keyClick(pEndian, Endian != 0 ? Qt::Key_End : Qt::Key_Home);
    QTest::mousePress(pDialog->findChild<QPushButton*>(QLatin1String(sButton)), Qt::LeftButton);
    if (pDialog->isVisible()) pDialog->done(-5);
  };
  return Answer;
}

// The host interface dialog's answer: a serial number typed into its box, then OK.
PROMPT_ANSWER _TypeSerialNo(const QString& Serial) {
  PROMPT_ANSWER Answer;
  Answer.Action = [=](QDialog* pDialog) {
    EXPECT_STREQ(pDialog->metaObject()->className(), "CHostInterfaceDialog");
    QTest::mouseClick(pDialog->findChild<QRadioButton*>(QStringLiteral("radioButtonUSB")),
                      Qt::LeftButton);
    auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditSerialNo"));
    pEdit->selectAll();
    QTest::keyClicks(pEdit, Serial);
  };
  Answer.Button = QDialogButtonBox::Ok;
  return Answer;
}

// The target interface dialog's answer: a fixed speed picked from its list, then OK.
PROMPT_ANSWER _PickSpeed(const QString& Speed) {
  PROMPT_ANSWER Answer;
  Answer.Action = [=](QDialog* pDialog) {
    EXPECT_STREQ(pDialog->metaObject()->className(), "CTargetInterfaceDialog");
    QTest::mouseClick(pDialog->findChild<QRadioButton*>(QStringLiteral("radioButtonSpeedManual")),
                      Qt::LeftButton);
    auto* pCombo = pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxSpeed"));
    const int i = pCombo->findText(Speed);
    ASSERT_GE(i, 0) << Speed.toStdString();
    pCombo->setFocus();
    QTest::keyClick(pCombo, Qt::Key_Home);
    for (int k = 0; k < i; k++)
      QTest::keyClick(pCombo, Qt::Key_Down);
    EXPECT_EQ(pCombo->currentText(), Speed);
  };
  Answer.Button = QDialogButtonBox::Ok;
  return Answer;
}

QString _Tool(const QString& Program, const QStringList& Args, const QByteArray& Input) {
  QProcess p;
  p.start(Program, Args);
  p.write(Input);
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The character data of the device's settings text at an XPath, read by xmllint.
QString _XPath(const char* sPath) {
  return _Tool(QStringLiteral("xmllint"),
               {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(sPath), "-"},
               QByteArray(_Device()->GetConfigXml()));
}

} // namespace

// The user picks SIM-M4-1M in the device selection, types the probe's serial number into the
// host interface dialog and picks 1 MHz in the target interface dialog; the summaries follow
// each, and OK runs the commands of the three parts, each echoed once, but not the dialog's own
// command. The device's settings text then holds the new device and speed.
TEST(ProbeSettingsDialog, SubDialogEditsRunTheirCommands) {
  _CreateM0Project();
  CPromptAnswerer Prompts;
  const QStringList Echoed = _RunDialog(Prompts, [&](QDialog* pDialog) {
    EXPECT_EQ(pDialog->windowTitle(), "Yelkin Settings");
    EXPECT_EQ(_Summary(pDialog, "editBoxTargetDevice"), "SIM-M0-64K");
    EXPECT_EQ(_Summary(pDialog, "editBoxTargetInterface"), "SWD: 4 MHz");
    EXPECT_EQ(_Summary(pDialog, "editBoxHostInterface"), "USB");
    EXPECT_FALSE(pDialog->findChild<QWidget*>("frameYelkinInfo")->isVisible());
    Prompts.Push(_ChooseDevice("SIM-M4-1M", 0, "buttonOk"));
    _Click(pDialog, "buttonSelectDevice");
    EXPECT_EQ(_Summary(pDialog, "editBoxTargetDevice"), "SIM-M4-1M");
    Prompts.Push(_TypeSerialNo("770001"));
    _Click(pDialog, "buttonSelectHostIF");
    EXPECT_EQ(_Summary(pDialog, "editBoxHostInterface"), "USB: SN=770001");
    Prompts.Push(_PickSpeed("1 MHz"));
    _Click(pDialog, "buttonSelectTargetIF");
    EXPECT_EQ(_Summary(pDialog, "editBoxTargetInterface"), "SWD: 1 MHz");
    EXPECT_EQ(Prompts.Pending(), 0);
    _Press(pDialog, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(
      Echoed,
      (QStringList{"Project.SetDevice (\"SIM-M4-1M\");", "Project.SetTargetIF (\"SWD\");",
                   "Project.SetTIFSpeed (\"1 MHz\");", "Project.SetHostIF (\"USB\", \"770001\");"}))
      << Echoed.join('|').toStdString();
  EXPECT_EQ(CYelkinSettingsDialog::GetChosenCoreId(), 0x03000040);
  // The device takes the settings one by one: wait for the last of them.
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        return _Config().Speed == 1000000 && _Config().USBSerialNo == 770001 &&
               _Config().UseSerialNo == 1;
      },
      20000));
  EXPECT_EQ(_Config().UseSerialNo, 1);
  EXPECT_EQ(_XPath("/YelkinSettings/TargetDevice/DeviceName"), "SIM-M4-1M");
  EXPECT_EQ(_XPath("/YelkinSettings/TargetInterface/Speed"), "1000");
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

namespace {

// One edge case: what the user does in the dialog (ending with a button press or a key), the
// echo lines that follow, and what the device then holds.
struct EDGE_CASE {
  const char* sWhat;
  std::function<void(CPromptAnswerer&, QDialog*)> Body;
  QStringList Echoed;
  std::function<void()> Check; // the device afterwards; may be empty
  QStringList Project = {};    // further OnProjectLoad lines of the starting project
};

QString _ScriptFile() {
  return QString::fromUtf8(_Config().acScriptFile);
}

} // namespace

// The edge cases of the dialog's rules, each on a fresh SIM-M0-64K project.
TEST(ProbeSettingsDialog, EdgeCases) {
  QTemporaryDir Dir;
  const QString Script = Dir.filePath("probe.yelkinscript");
  {
    QFile File(Script);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void InitTarget(void) {}\n");
  }
  const QString Missing = Dir.filePath("missing.yelkinscript");
  // Sets the script box as typed.
  auto TypeScript = [](QDialog* pDialog, const QString& Path) {
    auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("editBoxYelkinScriptFile"));
    pEdit->setFocus();
    pEdit->selectAll();
    if (Path.isEmpty())
      QTest::keyClick(pEdit, Qt::Key_Delete);
    else
      QTest::keyClicks(pEdit, Path);
  };
  const EDGE_CASE aCase[] = {
      {"OK without a change",
       [](CPromptAnswerer&, QDialog* p) { _Press(p, QDialogButtonBox::Ok); },
       {},
       [] { EXPECT_EQ(_ScriptFile(), QString()); }},
      {"the speed only",
       [](CPromptAnswerer& Prompts, QDialog* p) {
         Prompts.Push(_PickSpeed("2 MHz"));
         _Click(p, "buttonSelectTargetIF");
         _Press(p, QDialogButtonBox::Ok);
       },
       {"Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"2 MHz\");"},
       [] { EXPECT_TRUE(QTest::qWaitFor([] { return _Config().Speed == 2000000; }, 20000)); }},
      {"big endian for the same device",
       [](CPromptAnswerer& Prompts, QDialog* p) {
         Prompts.Push(_ChooseDevice("SIM-M0-64K", 1, "buttonOk"));
         _Click(p, "buttonSelectDevice");
         EXPECT_EQ(_Summary(p, "editBoxTargetDevice"), "SIM-M0-64K, Big Endian");
         _Press(p, QDialogButtonBox::Ok);
       },
       {"Project.SetDevice (\"SIM-M0-64K\");", "Target.SetEndianess (1);"},
       [] {
         EXPECT_EQ(CYelkinSettingsDialog::GetChosenCoreId(), 0x06000010);
         EXPECT_TRUE(QTest::qWaitFor([] { return _Config().Endian == 1; }, 20000));
         EXPECT_TRUE(Core::IsInitialized());
         EXPECT_EQ(Core::GetInitBlock().CoreId, 0x06000010);
       }},
      {"back to little endian",
       [](CPromptAnswerer& Prompts, QDialog* p) {
         EXPECT_EQ(_Summary(p, "editBoxTargetDevice"), "SIM-M0-64K, Big Endian");
         Prompts.Push(_ChooseDevice("SIM-M0-64K", 0, "buttonOk"));
         _Click(p, "buttonSelectDevice");
         EXPECT_EQ(_Summary(p, "editBoxTargetDevice"), "SIM-M0-64K");
         _Press(p, QDialogButtonBox::Ok);
       },
       {"Project.SetDevice (\"SIM-M0-64K\");", "Target.SetEndianess (0);"},
       [] { EXPECT_TRUE(QTest::qWaitFor([] { return _Config().Endian == 0; }, 20000)); },
       {"Target.SetEndianess (1);"}},
      {"a cancelled device selection",
       [](CPromptAnswerer& Prompts, QDialog* p) {
         const int CoreId = CYelkinSettingsDialog::GetChosenCoreId();
         Prompts.Push(_ChooseDevice("SIM-M4-1M", 0, "buttonCancel"));
         _Click(p, "buttonSelectDevice");
         EXPECT_EQ(_Summary(p, "editBoxTargetDevice"), "SIM-M0-64K");
         EXPECT_EQ(CYelkinSettingsDialog::GetChosenCoreId(), CoreId);
         _Press(p, QDialogButtonBox::Ok);
       },
       {},
       [] { EXPECT_STREQ(_Config().acDeviceName, "SIM-M0-64K"); }},
      {"a script file that does not exist",
       [&](CPromptAnswerer& Prompts, QDialog* p) {
         TypeScript(p, Missing);
         Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
         _Press(p, QDialogButtonBox::Ok);
         EXPECT_EQ(Prompts.Last().Title.trimmed(), "File not found");
         EXPECT_EQ(Prompts.Last().Text, "The Yelkin Script was not found:\n" + Missing);
         EXPECT_TRUE(p->isVisible());
         Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
         _Press(p, QDialogButtonBox::Save);
         EXPECT_EQ(Prompts.Last().Title.trimmed(), "File not found");
         EXPECT_TRUE(p->isVisible());
         _Press(p, QDialogButtonBox::Cancel);
       },
       {},
       [] { EXPECT_EQ(_ScriptFile(), QString()); }},
      {"a script file chosen in the file dialog, then one cancelled",
       [&](CPromptAnswerer& Prompts, QDialog* p) {
         Prompts.Push(PROMPT_File(Script));
         _Click(p, "buttonSelectYelkinScriptFile");
         EXPECT_EQ(_Summary(p, "editBoxYelkinScriptFile"), Script);
         Prompts.Push(PROMPT_Escape());
         _Click(p, "buttonSelectYelkinScriptFile");
         EXPECT_EQ(_Summary(p, "editBoxYelkinScriptFile"), Script);
         _Press(p, QDialogButtonBox::Ok);
       },
       {},
       [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return _ScriptFile() == Script; }, 20000)); }},
      {"the script file cleared",
       [&](CPromptAnswerer&, QDialog* p) {
         EXPECT_EQ(_Summary(p, "editBoxYelkinScriptFile"), Script);
         TypeScript(p, QString());
         _Press(p, QDialogButtonBox::Ok);
       },
       {},
       [] { EXPECT_EQ(_ScriptFile(), QString()); }},
      {"Cancel after edits in every sub-dialog",
       [](CPromptAnswerer& Prompts, QDialog* p) {
         Prompts.Push(_ChooseDevice("SIM-M4-1M", 1, "buttonOk"));
         _Click(p, "buttonSelectDevice");
         Prompts.Push(_TypeSerialNo("770001"));
         _Click(p, "buttonSelectHostIF");
         Prompts.Push(_PickSpeed("1 MHz"));
         _Click(p, "buttonSelectTargetIF");
         EXPECT_EQ(_Summary(p, "editBoxTargetDevice"), "SIM-M4-1M, Big Endian");
         _Press(p, QDialogButtonBox::Cancel);
       },
       {},
       [] {
         EXPECT_STREQ(_Config().acDeviceName, "SIM-M0-64K");
         EXPECT_EQ(_Config().Speed, 4000000);
         EXPECT_EQ(_Config().UseSerialNo, 0);
       }},
      {"Escape after an edit",
       [](CPromptAnswerer& Prompts, QDialog* p) {
         Prompts.Push(_PickSpeed("1 MHz"));
         _Click(p, "buttonSelectTargetIF");
         QTest::keyClick(p, Qt::Key_Escape);
         EXPECT_FALSE(p->isVisible());
       },
       {},
       [] { EXPECT_EQ(_Config().Speed, 4000000); }},
  };
  for (const EDGE_CASE& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    const bool KeepScript = _ScriptFile() == Script;
    _CreateM0Project(c.Project);
    if (!c.Project.isEmpty()) {
      ASSERT_TRUE(QTest::qWaitFor([] { return _Config().Endian == 1; }, 20000));
    }
    // The cleared script file starts from the one the case before set.
    if (KeepScript) _Device()->SetConfigParam(DCP_SCRIPT_FILE, Script.toUtf8().constData());
    CPromptAnswerer Prompts;
    const QStringList Echoed = _RunDialog(Prompts, [&](QDialog* p) { c.Body(Prompts, p); });
    EXPECT_EQ(Echoed, c.Echoed) << Echoed.join('|').toStdString();
    EXPECT_EQ(Prompts.Pending(), 0);
    EXPECT_EQ(Prompts.Unexpected(), 0);
    if (c.Check) c.Check();
  }
}

// Summaries and the project commands of settings texts the sub-dialogs cannot all make.
TEST(ProbeSettingsDialog, SummariesAndProjectCommands) {
  T::Shown();
  const struct {
    const char* sWhat;
    const char* sText;
    const char* sDevice;
    const char* sTargetIF;
    const char* sHostIF;
    QStringList Commands;
  } aRow[] = {
      {"core index, big endian, scan chain, TCP/IP",
       "<YelkinSettings><HostInterface><ConnectMode>0x2</ConnectMode><HostName>\"lab 7\" "
       "</HostName></HostInterface><TargetDevice><CoreIndex>2</CoreIndex><Endian>1</Endian>"
       "<DeviceName>\"SIM-M3-256K\"</DeviceName></TargetDevice><TargetInterface><TargetIF>0"
       "</TargetIF><MultipleTargets>1</MultipleTargets><DRPre>3</DRPre><IRPre>12</IRPre><Speed>"
       "12000</Speed></TargetInterface></YelkinSettings>",
       "SIM-M3-256K, Core #2, Big Endian",
       "JTAG: 12 MHz, DRPre=3, IRPre=12",
       "TCP/IP: lab 7",
       {"Project.SetDevice (\"SIM-M3-256K\");", "Target.SetEndianess (1);",
        "Project.SetHostIF (\"IP\", \"lab 7\");", "Project.SetTargetIF (\"JTAG\");",
        "Project.SetTIFSpeed (\"12 MHz\");", "Project.SetJTAGConfig (3, 12);"}},
      {"automatic and adaptive speed together, the reserved interface 3, an empty device",
       "<YelkinSettings><TargetInterface><TargetIF>3</TargetIF><Speed>Automatic</Speed>"
       "<UseAdaptive>1</UseAdaptive><UseMaxSpeed>1</UseMaxSpeed></TargetInterface>"
       "<HostInterface><ConnectMode>1</ConnectMode><UseSerialNo>1</UseSerialNo><USBSerialNo>"
       "4294967295</USBSerialNo></HostInterface></YelkinSettings>",
       "",
       ": auto speed",
       "USB: SN=4294967295",
       {"Project.SetHostIF (\"USB\", \"4294967295\");", "Project.SetTargetIF (\"\");",
        "Project.SetTIFSpeed (\"Adaptive\");"}},
      {"adaptive speed, DRPre without a chain, an unknown host mode",
       "<YelkinSettings><ConnectMode>5</ConnectMode><TargetIF>7</TargetIF><UseAdaptive>1"
       "</UseAdaptive><DRPre>1</DRPre><DeviceName>SIM-M0-64K</DeviceName></YelkinSettings>",
       "SIM-M0-64K",
       "cJTAG: adaptive speed, DRPre=1, IRPre=0",
       "",
       {"Project.SetDevice (\"SIM-M0-64K\");", "Project.SetHostIF (\"\", \"\");",
        "Project.SetTargetIF (\"cJTAG\");", "Project.SetTIFSpeed (\"Adaptive\");"}},
  };
  for (const auto& Row : aRow) {
    SCOPED_TRACE(Row.sWhat);
    CYelkinSettingsDialog Dialog(T::Main());
    Dialog.SetSettingsText(QString::fromUtf8(Row.sText));
    Dialog._UpdateDisplay();
    EXPECT_EQ(_Summary(&Dialog, "editBoxTargetDevice"), Row.sDevice);
    EXPECT_EQ(_Summary(&Dialog, "editBoxTargetInterface"), Row.sTargetIF);
    EXPECT_EQ(_Summary(&Dialog, "editBoxHostInterface"), Row.sHostIF);
    EXPECT_EQ(Dialog._GetProjectCommands(), Row.Commands)
        << Dialog._GetProjectCommands().join('|').toStdString();
    EXPECT_EQ(Dialog.GetResult(), 0);
  }
}

namespace {

// A project file whose OnProjectLoad has the two settings sections.
QString _WriteProject(const QString& Path, const QStringList& DialogLines) {
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::WriteOnly));
  QString Text =
      "void OnProjectLoad (void) {\r\n  //\r\n  // Dialog-generated settings\r\n  //\r\n";
  for (const QString& Line : DialogLines)
    Text += "  " + Line + "\r\n";
  Text += "  //\r\n  // User settings\r\n  //\r\n}\r\n";
  File.write(Text.toUtf8());
  return Path;
}

// Opens a project file; a modified project before it is closed without saving.
bool _OpenProject(CPromptAnswerer& Prompts, const QString& Path) {
  if (CProject::GetInstance()->IsModified()) Prompts.Push(PROMPT_Click(QDialogButtonBox::No));
  QSignalSpy Completed(T::Main(), &CMainWindow::ProjectOpenCompleted);
  const QString Result = TEST_RunCommandSlot(T::Main(), "File.Open", {Path});
  EXPECT_EQ(Result, QString());
  const bool Done = QTest::qWaitFor([&] { return Completed.count() == 1; }, 30000);
  EXPECT_TRUE(Done) << CProject::GetInstance()->GetFilePath().toStdString();
  return Done && CProject::GetInstance()->GetFilePath() == Path;
}

// The lines of the project file that start with a probe setting command, in file order.
QStringList _ProbeLines(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return {};
  QStringList Lines;
  for (const QString& Line : QString::fromUtf8(File.readAll()).split("\r\n")) {
    const QString Text = Line.trimmed();
    if (Text.startsWith("Project.Set") || Text.startsWith("Target.SetEndianess")) Lines << Text;
  }
  return Lines;
}

} // namespace

// Save to Project writes the device lines, then the host interface, the target interface and
// the script file line in place of the project's old ones, and applies them as OK does; the
// project opened again gives the same configuration.
TEST(ProbeSettingsDialog, SaveToProjectWritesTheLinesInOrder) {
  T::Shown();
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  QTemporaryDir Dir;
  const QString Script = Dir.filePath("probe.yelkinscript");
  {
    QFile File(Script);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  }
  const QString Path =
      _WriteProject(Dir.filePath("probe.ydebug"),
                    {"Project.SetDevice (\"SIM-M0-64K\");", "Project.SetTargetIF (\"SWD\");",
                     "Project.SetTIFSpeed (\"4 MHz\");", "Project.SetHostIF (\"USB\", \"\");"});
  const QString Other = _WriteProject(Dir.filePath("other.ydebug"), {});
  // The projects have no program file, which the load diagnostics would report.
  const I64 ShowWarnings = SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0);
  CPromptAnswerer Prompts;
  ASSERT_TRUE(_OpenProject(Prompts, Path));
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QString::fromUtf8(_Config().acDeviceName) == "SIM-M0-64K"; }, 20000));
  const QStringList Echoed = _RunDialog(Prompts, [&](QDialog* p) {
    Prompts.Push(_ChooseDevice("SIM-M4-1M", 1, "buttonOk"));
    _Click(p, "buttonSelectDevice");
    Prompts.Push(_PickSpeed("12 MHz"));
    _Click(p, "buttonSelectTargetIF");
    auto* pEdit = p->findChild<QLineEdit*>(QStringLiteral("editBoxYelkinScriptFile"));
    pEdit->setFocus();
    QTest::keyClicks(pEdit, Script);
    _Press(p, QDialogButtonBox::Save);
  });
  const QStringList Want = {
      "Project.SetDevice (\"SIM-M4-1M\");", "Target.SetEndianess (1);",
      "Project.SetHostIF (\"USB\", \"\");", "Project.SetTargetIF (\"SWD\");",
      "Project.SetTIFSpeed (\"12 MHz\");",  "Project.SetYelkinScript (\"" + Script + "\");"};
  EXPECT_EQ(_ProbeLines(Path), Want) << _ProbeLines(Path).join('|').toStdString();
  // Applied as OK applies: the host interface did not change.
  EXPECT_EQ(Echoed, (QStringList{Want[0], Want[1], Want[3], Want[4]}))
      << Echoed.join('|').toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return _Config().Speed == 12000000 && QString(_Config().acScriptFile) == Script; },
      20000));
  const DEV_CONFIG Saved = _Config();
  ASSERT_TRUE(_OpenProject(Prompts, Other));
  ASSERT_TRUE(_OpenProject(Prompts, Path));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const DEV_CONFIG& c = _Config();
        return QByteArray(c.acDeviceName) == QByteArray(Saved.acDeviceName) &&
               c.Endian == Saved.Endian && c.Speed == Saved.Speed && c.TargetIF == Saved.TargetIF &&
               c.HostIF == Saved.HostIF &&
               QByteArray(c.acScriptFile) == QByteArray(Saved.acScriptFile);
      },
      20000))
      << _Device()->GetConfigXml();
  for (const PROMPT_SEEN& Seen : Prompts.Seen)
    EXPECT_FALSE(Seen.Unexpected) << Seen.sClass.toStdString() << " " << Seen.Title.toStdString()
                                  << " " << Seen.Text.toStdString();
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, ShowWarnings);
}

// While connected the probe is shown, the device and host interface buttons only say that the
// setting is locked, by its label, and the target interface dialog still opens.
TEST(ProbeSettingsDialog, DeviceAndHostLockedWhileConnected) {
  _CreateProject({"Project.SetDevice (\"SIM-M4-1M\");",
                  QStringLiteral("File.Open (\"%1\");").arg(FIRMWARE_SIM_DIR "/basic_m4_O1.elf")});
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CPromptAnswerer Prompts;
  ASSERT_EQ(TEST_RunCommandSlot(T::Main(), "Debug.Start", {}), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsConnected(); }, 30000));
  const QStringList Echoed = _RunDialog(Prompts, [&](QDialog* p) {
    EXPECT_TRUE(p->findChild<QWidget*>("frameYelkinInfo")->isVisible());
    EXPECT_EQ(p->findChild<QLabel*>("labelModel")->text(), "Tavio SimProbe V1.00");
    EXPECT_EQ(p->findChild<QLabel*>("labelSerialNo")->text(),
              QString::number(_Device()->GetProbeSerialNo()));
    EXPECT_EQ(p->findChild<QLabel*>("labelDLLVersion")->text(),
              _Device()->GetYelkinLibVersionStr());
    EXPECT_FALSE(p->findChild<QLabel*>("labelDLLVersion")->text().isEmpty());
    for (const char* sButton : {"buttonSelectDevice", "buttonSelectHostIF"}) {
      Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
      _Click(p, sButton);
    }
    ASSERT_EQ(Prompts.Seen.size(), 3);
    EXPECT_EQ(Prompts.Seen[1].Title.trimmed(), "Target Device");
    EXPECT_EQ(Prompts.Seen[2].Title.trimmed(), "Host Interface");
    EXPECT_EQ(Prompts.Seen[1].Text, "This setting cannot be edited while debugging");
    PROMPT_ANSWER Tif;
    Tif.Action = [](QDialog* pTif) {
      EXPECT_STREQ(pTif->metaObject()->className(), "CTargetInterfaceDialog");
      EXPECT_FALSE(pTif->findChild<QWidget*>("groupBoxTargetIF")->isEnabled());
    };
    Tif.Button = QDialogButtonBox::Cancel;
    Prompts.Push(Tif);
    _Click(p, "buttonSelectTargetIF");
    EXPECT_EQ(Prompts.Seen.size(), 4);
    _Press(p, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(Echoed, QStringList());
  EXPECT_EQ(Prompts.Unexpected(), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return TEST_RunCommandSlot(T::Main(), "Debug.Stop", {}) != "Scheduling job failed"; },
      20000));
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
}

// The Tools menu's entry opens the same dialog, and the command leaves no echo.
TEST(ProbeSettingsDialog, MenuEntryOpensTheDialog) {
  _CreateM0Project();
  CPromptAnswerer Prompts;
  PROMPT_ANSWER Answer;
  Answer.Action = [](QDialog* pDialog) {
    EXPECT_EQ(QApplication::activeModalWidget(), pDialog);
    EXPECT_EQ(_Summary(pDialog, "editBoxTargetDevice"), "SIM-M0-64K");
  };
  Answer.Button = QDialogButtonBox::Cancel;
  Prompts.Push(Answer);
  QAction* pAction = T::Main()->findChild<QAction*>(QStringLiteral("actionToolsYelkinSettings"));
  ASSERT_NE(pAction, nullptr);
  const QString Start = _MarkConsole();
  pAction->trigger();
  EXPECT_EQ(_EchoedBetween(Start, _MarkConsole()), QStringList());
  ASSERT_EQ(Prompts.Seen.size(), 1);
  EXPECT_EQ(Prompts.Seen[0].sClass, "CYelkinSettingsDialog");
  EXPECT_EQ(Prompts.Seen[0].Title, "Yelkin Settings");
  EXPECT_EQ(Prompts.Unexpected(), 0);
}
