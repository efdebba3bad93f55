// The new-project wizard through the main window: File.NewProjectWizard opens it, its pages
// are driven through the real widgets (the device chosen in the real selection dialog, the
// flash loader chosen in the bank table's drop-down, a probe picked in the USB list), and
// Finish makes the untitled project. The command texts of Finish, the remembered inputs, the
// bank and probe lists and the ARM core plug-in's generated hooks are checked as tables.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/devconfig.h"
#include "device/probeif.h"
#include "elf/elfp.h"
#include "gui/widgets/CComboBox.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "project/CProject.h"
#include "project/CProjectWizard.h"
#include "project/probesettings.h"
#include "script/action.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/device/probe_recorder.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_wizard_test"); }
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

const QStringList _Group = {QStringLiteral("AppData"), QStringLiteral("ProjectWizard")};

template <class W> W* _Find(QWidget* pParent, const char* sName) {
  W* p = pParent->findChild<W*>(QString::fromLatin1(sName));
  EXPECT_NE(p, nullptr) << sName;
  return p;
}

const DEV_CONFIG& _Config() {
  return CDevice::GetInstance()->GetConfig();
}

// An empty project on the simulated board, with the install folder of the build, and the
// wizard's remembered inputs forgotten.
void _EmptyProject() {
  T::Shown();
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
  char acErr[256];
  YELKINARM_Close();
  EXPECT_EQ(YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)), 0);
  T::Main()->CreateProject(QString(), nullptr, {}, false);
  for (const QString& Key : AppSettings::ChildKeys(_Group))
    AppSettings::Remove(AppSettings::MakeKey(_Group, Key));
  SYSVAR_SetInt(VAR_ALLOW_ENUMERATE_EMUS, 1);
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0);
}

// The network probes of the double; USB lists come from the simulated probe.
int (*_pfInnerList)(int, YELKINARM_EMU_CONNECT_INFO*, int);
std::vector<YELKINARM_EMU_CONNECT_INFO> _aNet;

int _FakeList(int HostIFs, YELKINARM_EMU_CONNECT_INFO* paInfo, int MaxInfos) {
  if (HostIFs != 2) return _pfInnerList(HostIFs, paInfo, MaxInfos);
  const int n = std::min((int)_aNet.size(), MaxInfos);
  for (int i = 0; i < n; i++)
    paInfo[i] = _aNet[i];
  return n;
}

YELKINARM_EMU_CONNECT_INFO _NetProbe(U32 Serial, const char* sProduct, U8 Last) {
  YELKINARM_EMU_CONNECT_INFO r;
  memset(&r, 0, sizeof(r));
  r.SerialNumber = Serial;
  r.Connection = 2;
  const U8 aAddr[4] = {192, 0, 2, Last};
  memcpy(r.aIPAddr, aAddr, 4);
  strncpy(r.acProduct, sProduct, sizeof(r.acProduct) - 1);
  strncpy(r.acNickName, "net", sizeof(r.acNickName) - 1);
  return r;
}

std::unique_ptr<CProbeRecorder> _ServeNetProbes() {
  _aNet = {_NetProbe(5001, "Net Probe A", 10), _NetProbe(5002, "Net Probe B", 11)};
  PROBE_API Api = *PROBE_GetLibraryAPI();
  _pfInnerList = Api.YELKINARM_EMU_GetList;
  Api.YELKINARM_EMU_GetList = &_FakeList;
  return std::make_unique<CProbeRecorder>(Api);
}

QStringList _Row(QTableWidget* pTable, int r) {
  QStringList a;
  for (int c = 0; c < pTable->columnCount(); c++)
    a.append(pTable->item(r, c) != nullptr ? pTable->item(r, c)->text() : QStringLiteral("-"));
  return a;
}

// Chooses a device in the real selection dialog by a click on its row and OK.
PROMPT_ANSWER _ChooseDevice(const QString& Device) {
  PROMPT_ANSWER Answer;
  Answer.Action = [Device](QDialog* pDialog) {
    EXPECT_EQ(QApplication::activeModalWidget(), pDialog);
    EXPECT_STREQ(pDialog->metaObject()->className(), "CDeviceSelectionDialog");
    auto* pTable = pDialog->findChild<QTableView*>(QStringLiteral("tableView"));
    const QAbstractItemModel* pModel = pTable->model();
    for (int r = 0; r < pModel->rowCount(); r++) {
      if (pModel->index(r, 1).data().toString() != Device) continue;
      pTable->scrollTo(pModel->index(r, 1));
      QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {},
                        pTable->visualRect(pModel->index(r, 1)).center());
    }
    QTest::mousePress(pDialog->findChild<QPushButton*>(QStringLiteral("buttonOk")), Qt::LeftButton);
    if (pDialog->isVisible()) pDialog->done(-5);
  };
  return Answer;
}

QString _Title(QWidget* p) {
  return _Find<QLabel>(p, "labelTitle")->text() + " / " + _Find<QLabel>(p, "labelSubTitle")->text();
}

void _Grab(QWidget* p, const char* sName) {
  EXPECT_FALSE(TEST_SaveScreenshot(p->grab().toImage(), QLatin1String(sName)).isEmpty());
}

// Opens the loader list of a bank row with a click on its cell.
void _ClickLoader(CProjectWizard* pWizard, int Row) {
  auto* pTable = _Find<QTableWidget>(pWizard, "tableWidgetFlashBanks");
  QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {},
                    pTable->visualItemRect(pTable->item(Row, 2)).center());
}

// Picks an entry of the open drop-down with the keyboard (a click right after the list opens
// is ignored by the toolkit).
void _PickFromPopup(CComboBox* pBox, const QString& Text) {
  QAbstractItemView* pView = pBox->view();
  const int Target = pBox->findText(Text);
  ASSERT_GE(Target, 0) << Text.toStdString();
  int Current = pView->currentIndex().row();
  while (Current < Target) {
    QTest::keyClick(pView, Qt::Key_Down);
    Current++;
  }
  while (Current > Target) {
    QTest::keyClick(pView, Qt::Key_Up);
    Current--;
  }
  QTest::keyClick(pView, Qt::Key_Return);
}

// The probe settings text of the device's configuration, as the probe settings dialog prints
// it, and one value of it read back through xmllint's XPath.
QString _SettingsText() {
  const DEV_CONFIG& c = _Config();
  PROBE_SETTINGS s;
  s.ConnectMode = (I32)c.HostIF;
  s.UseSerialNo = (I32)c.UseSerialNo;
  s.USBSerialNo = c.USBSerialNo;
  s.CoreIndex = (U32)c.CoreIndex;
  s.Endian = c.Endian;
  s.TargetIF = (I32)c.TargetIF;
  s.DRPre = (U32)c.DRPre;
  s.IRPre = (U32)c.IRPre;
  s.Speed = c.Speed;
  s.MultipleTargets = c.MultipleTargets != 0;
  s.UseAdaptive = c.UseAdaptive != 0;
  s.UseMaxSpeed = c.UseMaxSpeed != 0;
  s.HostName = QString::fromUtf8(c.acHostName);
  s.DeviceName = QString::fromUtf8(c.acDeviceName);
  return "<YelkinSettings>\n" + CYelkinSettingsDialog::PrintHostInterfaceSection(s) +
         CYelkinSettingsDialog::PrintTargetDeviceSection(s) +
         CYelkinSettingsDialog::PrintTargetInterfaceSection(s) + "</YelkinSettings>\n";
}

QString _XPath(const QString& Text, const QString& Path) {
  QProcess Lint;
  Lint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), Path, QStringLiteral("-")});
  Lint.write(Text.toUtf8());
  Lint.closeWriteChannel();
  if (!Lint.waitForFinished(20000)) return QStringLiteral("<xmllint did not finish>");
  return QString::fromUtf8(Lint.readAllStandardOutput()).trimmed();
}

} // namespace

// File.NewProjectWizard from the console: each page through its widgets, then Finish makes
// the untitled project, whose commands take effect.
TEST(ProjectWizard, PagesThroughTheRealWidgetsMakeTheProject) {
  _EmptyProject();
  ASSERT_TRUE(QTest::qWaitFor([] { return _Config().acDeviceName[0] == 0; }, 20000));
  Core::Deinit();
  auto pRec = _ServeNetProbes();
  CPromptAnswerer Prompts;
  QSignalSpy Loaded(T::Main(), &CMainWindow::PluginLoaded);
  CPromptAnswerer* pPrompts = &Prompts;
  PROMPT_ANSWER Wizard;
  Wizard.Action = [pPrompts, &Loaded](QDialog* pDialog) {
    EXPECT_EQ(QApplication::activeModalWidget(), pDialog);
    auto* pWizard = qobject_cast<CProjectWizard*>(pDialog);
    ASSERT_NE(pWizard, nullptr);
    EXPECT_EQ(pWizard->windowTitle(), "New Project Wizard");
    auto* pNext = _Find<QPushButton>(pWizard, "buttonNext");
    auto* pBack = _Find<QPushButton>(pWizard, "buttonBack");
    auto* pStack = _Find<QStackedWidget>(pWizard, "stackedWidget");
    // Page 0: Next waits for a device.
    EXPECT_EQ(_Title(pWizard), "Target Device / Choose a Target Device");
    EXPECT_FALSE(pNext->isEnabled());
    EXPECT_FALSE(pBack->isEnabled());
    EXPECT_EQ(pNext->text(), "&Next >");
    // Before a core is known the extension frame shows an empty box.
    EXPECT_TRUE(_Find<QWidget>(pWizard, "frameInstSetExtension")->isVisible());
    EXPECT_EQ(_Find<QComboBox>(pWizard, "comboBoxInstSetExtensions")->count(), 0);
    pPrompts->Push(_ChooseDevice(QStringLiteral("SIM-M4-1M")));
    QTest::mouseClick(_Find<QToolButton>(pWizard, "buttonSelectDevice"), Qt::LeftButton);
    EXPECT_EQ(pPrompts->Pending(), 0);
    EXPECT_EQ(_Find<QLineEdit>(pWizard, "editBoxTargetDevice")->text(), "SIM-M4-1M");
    EXPECT_TRUE(pNext->isEnabled());
    EXPECT_GE(Loaded.count(), 1);
    EXPECT_EQ(_Find<QComboBox>(pWizard, "comboBoxCpuSvdFile")->currentText(), "cpu_armv7m");
    EXPECT_FALSE(_Find<QWidget>(pWizard, "frameInstSetExtension")->isVisibleTo(pWizard));
    // The banks with their loaders.
    auto* pBanks = _Find<QTableWidget>(pWizard, "tableWidgetFlashBanks");
    ASSERT_EQ(pBanks->rowCount(), 2);
    EXPECT_EQ(_Row(pBanks, 0), QStringList({"0x08000000", "Bank 1", "Standard"}));
    EXPECT_EQ(_Row(pBanks, 1), QStringList({"0x08080000", "Bank 2", "Standard"}));
    EXPECT_FALSE(pBanks->item(0, 2)->icon().isNull());
    EXPECT_FALSE(pBanks->isSortingEnabled());
    _ClickLoader(pWizard, 1);
    CComboBox* pDrop = pWizard->GetFlashBanksDropDown();
    ASSERT_TRUE(QTest::qWaitFor([pDrop] { return pDrop->view()->isVisible(); }, 5000));
    EXPECT_EQ(CComboBox::GetItemTexts(pDrop), QStringList({"Standard", "Fast"}));
    EXPECT_EQ(pDrop->currentText(), "Standard");
    _PickFromPopup(pDrop, QStringLiteral("Fast"));
    EXPECT_EQ(pBanks->item(1, 2)->text(), "Fast");
    EXPECT_EQ(pWizard->GetChosenLoaders(), QStringList({"Standard", "Fast"}));
    _Grab(pWizard, "ProjectWizard.Page0");
    // Page 1: the simulated probe on USB, the double's probes on IP.
    QTest::mouseClick(pNext, Qt::LeftButton);
    EXPECT_EQ(pStack->currentIndex(), 1);
    EXPECT_EQ(_Title(pWizard), "Connection Settings / Choose a Target and Host Interface");
    EXPECT_TRUE(pBack->isEnabled());
    auto* pUSB = _Find<QTableWidget>(pWizard, "tableWidgetUSB");
    ASSERT_GE(pUSB->rowCount(), 1);
    EXPECT_EQ(_Row(pUSB, 0), QStringList({"Tavio Simulated Probe", "sim0", "770001"}));
    QTest::mouseClick(pUSB->viewport(), Qt::LeftButton, {},
                      pUSB->visualItemRect(pUSB->item(0, 1)).center());
    auto* pOption = _Find<QLineEdit>(pWizard, "editBoxHostOption");
    EXPECT_EQ(pOption->text(), "770001");
    EXPECT_EQ(pUSB->selectionModel()->selectedRows().size(), 1);
    pOption->clear();
    QTest::keyClicks(pOption, "0770001");
    EXPECT_TRUE(pUSB->selectionModel()->selectedRows().isEmpty());
    auto* pHostIF = _Find<QComboBox>(pWizard, "comboBoxHostInterface");
    pHostIF->setFocus();
    QTest::keyClick(pHostIF, Qt::Key_Down);
    EXPECT_EQ(pHostIF->currentText(), "IP");
    EXPECT_EQ(_Find<QLabel>(pWizard, "labelHostOption")->text(), "IP Address");
    auto* pIP = _Find<QTableWidget>(pWizard, "tableWidgetIP");
    EXPECT_TRUE(pIP->isVisible());
    EXPECT_FALSE(pUSB->isVisible());
    ASSERT_EQ(pIP->rowCount(), 2);
    EXPECT_EQ(_Row(pIP, 1), QStringList({"Net Probe B", "net", "5002", "192.0.2.11"}));
    _Grab(pWizard, "ProjectWizard.Page1");
    QTest::keyClick(pHostIF, Qt::Key_Up);
    EXPECT_EQ(_Find<QLabel>(pWizard, "labelHostOption")->text(), "Serial No (optional)");
    pOption->clear();
    auto* pTIF = _Find<QComboBox>(pWizard, "comboBoxTargetInterface");
    pTIF->setCurrentIndex(pTIF->findText("SWD"));
    EXPECT_EQ(_Find<QComboBox>(pWizard, "comboBoxTIFSpeed")->currentText(), "4 MHz");
    // Page 2 and page 3.
    QTest::mouseClick(pNext, Qt::LeftButton);
    EXPECT_EQ(_Title(pWizard), "Program File / Choose the Program to be debugged");
    _Grab(pWizard, "ProjectWizard.Page2");
    QTest::mouseClick(pNext, Qt::LeftButton);
    EXPECT_EQ(_Title(pWizard),
              "Optional Settings / Set optional project settings, such as the initial PC");
    EXPECT_EQ(pNext->text(), "&Finish");
    EXPECT_TRUE(_Find<QRadioButton>(pWizard, "radioButtonSetPCToElfEntryPoint")->isChecked());
    EXPECT_TRUE(_Find<QRadioButton>(pWizard, "radioButtonReadSPFromVectorTable")->isChecked());
    _Grab(pWizard, "ProjectWizard.Page3");
    QTest::mouseClick(pBack, Qt::LeftButton);
    EXPECT_EQ(pNext->text(), "&Next >");
    QTest::mouseClick(pNext, Qt::LeftButton);
    QTest::mouseClick(pNext, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([pWizard] { return !pWizard->isVisible(); }, 20000));
    if (pWizard->isVisible()) pWizard->done(-5);
  };
  Prompts.Push(Wizard);
  EXPECT_EQ(CMDECHO_ExecuteCommand(QStringLiteral("File.NewProjectWizard()")), 1);
  EXPECT_EQ(Prompts.Pending(), 0);
  EXPECT_EQ(Prompts.Unexpected(), 0);
  // The untitled, modified project and its commands in effect.
  CProject* pProject = CProject::GetInstance();
  EXPECT_TRUE(pProject->GetFilePath().isEmpty());
  EXPECT_TRUE(pProject->IsModified());
  const QString Text = PROJSCRIPT_GetText();
  EXPECT_FALSE(PROJSCRIPT_HasError()) << PROJSCRIPT_GetErrorText().toStdString();
  for (const char* sLine :
       {"  Project.SetDevice (\"SIM-M4-1M\");\n", "  Project.SetHostIF (\"USB\", \"\");\n",
        "  Project.SetTargetIF (\"SWD\");\n", "  Project.SetTIFSpeed (\"4 MHz\");\n",
        "  Project.AddSvdFile (\"" TEST_INSTALL_DIR "/Config/CPU/cpu_armv7m.xml\");\n",
        "  Project.SetFlashLoader (\"0x08080000 = Fast\");\n", "void _SetupTarget(void) {"})
    EXPECT_TRUE(Text.contains(QLatin1String(sLine))) << sLine << "\n" << Text.toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QString::fromUtf8(_Config().acDeviceName) == "SIM-M4-1M"; }, 20000));
  EXPECT_EQ(_Config().HostIF, 1u);
  EXPECT_EQ(_Config().TargetIF, 1u);
  EXPECT_EQ(_Config().Speed, 4000000);
  // The probe settings text of that configuration, read back through XPath.
  const QString Settings = _SettingsText();
  const std::pair<const char*, const char*> aValue[] = {
      {"string(//TargetDevice/DeviceName)", "\"SIM-M4-1M\""},
      {"string(//HostInterface/ConnectMode)", "0x1"},
      {"string(//HostInterface/UseSerialNo)", "0x0"},
      {"string(//TargetInterface/TargetIF)", "0x1"},
      {"string(//TargetInterface/Speed)", "4000"}};
  for (const auto& Value : aValue)
    EXPECT_EQ(_XPath(Settings, QLatin1String(Value.first)), Value.second) << Value.first << "\n"
                                                                          << Settings.toStdString();
  // The wizard remembers its inputs.
  EXPECT_EQ(AppSettings::Value(_Group, "Device").toString(), "SIM-M4-1M");
  EXPECT_EQ(AppSettings::Value(_Group, "TargetInterface").toString(), "SWD");
  EXPECT_EQ(AppSettings::Value(_Group, "CpuSvdFile").toString(), "cpu_armv7m");
}

namespace {

// A wizard over the empty project, shown, on SIM-M4-1M with SWD, USB without a serial number,
// no register set and no files: the inputs of the four-command project.
struct WIZARD_AT_HAND {
  // Install: an installation folder in place of the build's.
  explicit WIZARD_AT_HAND(const QString& Install = QString()) {
    const QString Device = QStringLiteral("SIM-M4-1M");
    _EmptyProject();
    if (!Install.isEmpty()) APP_SetInstallDir(Install);
    pWizard = std::make_unique<CProjectWizard>(T::Main());
    pWizard->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pWizard.get()));
    SetDevice(Device);
    Combo("comboBoxTargetInterface")->setCurrentIndex(2);
    Combo("comboBoxCpuSvdFile")->setCurrentIndex(-1);
  }
  void SetDevice(const QString& Device) {
    Edit("editBoxTargetDevice")->setText(Device);
    pWizard->OnCoreSelectionChanged((int)pWizard->_GetCoreId());
  }
  QLineEdit* Edit(const char* sName) { return _Find<QLineEdit>(pWizard.get(), sName); }
  QComboBox* Combo(const char* sName) { return _Find<QComboBox>(pWizard.get(), sName); }
  // A button of the last page, which is made current first.
  void Click(const char* sRadio) {
    _Find<QStackedWidget>(pWizard.get(), "stackedWidget")->setCurrentIndex(3);
    // On the indicator: a short text leaves the middle of a wide button outside its hit area.
    QRadioButton* p = _Find<QRadioButton>(pWizard.get(), sRadio);
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(6, p->height() / 2));
  }
  void ChooseLoader(int Row, const char* sLoader) {
    _ClickLoader(pWizard.get(), Row);
    CComboBox* pDrop = pWizard->GetFlashBanksDropDown();
    ASSERT_TRUE(QTest::qWaitFor([pDrop] { return pDrop->view()->isVisible(); }, 5000));
    _PickFromPopup(pDrop, QLatin1String(sLoader));
  }
  std::unique_ptr<CProjectWizard> pWizard;
};

const char _sSetDevice[] = "Project.SetDevice (\"SIM-M4-1M\");";
const char _sSetHostIF[] = "Project.SetHostIF (\"USB\", \"\");";
const char _sSetTIF[] = "Project.SetTargetIF (\"SWD\");";
const char _sSetSpeed[] = "Project.SetTIFSpeed (\"4 MHz\");";

QStringList _Four(const QStringList& After = {}) {
  return QStringList({_sSetDevice, _sSetHostIF, _sSetTIF, _sSetSpeed}) + After;
}

} // namespace

// What Finish writes for each kind of input: the call texts in their order and the start-up
// record's modes and location texts.
TEST(ProjectWizard, FinishCommandsAndRecordPerInput) {
  T::Main(); // the executable's folder is known once the application is
  const QString Exe = APP_GetExeDir();
  ASSERT_FALSE(Exe.isEmpty());
  struct ROW {
    const char* sName;
    std::function<void(WIZARD_AT_HAND&)> Set;
    QStringList Commands;
    I32 PCMode;
    I32 SPMode;
    const char* sPC;
    const char* sSP;
  };
  const ROW aRow[] = {
      {"nothing but the connection", [](WIZARD_AT_HAND&) {}, _Four(), 1, 2, "", ""},
      {"core plug-in file of the open project",
       [](WIZARD_AT_HAND&) {
         CProject::GetInstance()->SetCorePluginFile(QStringLiteral("/opt/cores/Core.so"));
       },
       QStringList({"Project.SetCorePlugin (\"/opt/cores/Core.so\");"}) + _Four(), 1, 2, "", ""},
      {"register set in the installation",
       [Exe](WIZARD_AT_HAND& w) {
         w.pWizard->_AddCpuSvdFile(Exe + QStringLiteral("/Config/CPU/cpu_wizard.xml"));
         EXPECT_TRUE(w.pWizard->_SelectCpuSvdFile(QStringLiteral("cpu_wizard.xml")));
       },
       _Four({"Project.AddSvdFile (\"$(InstallDir)/Config/CPU/cpu_wizard.xml\");"}), 1, 2, "", ""},
      {"peripherals outside the installation",
       [](WIZARD_AT_HAND& w) {
         w.Edit("editBoxTargetPeripherals")->setText(QStringLiteral("/srv/periph\\dev.svd"));
       },
       _Four({"Project.AddSvdFile (\"/srv/periph/dev.svd\");"}), 1, 2, "", ""},
      {"program file without a macro",
       [Exe](WIZARD_AT_HAND& w) { w.Edit("editBoxProgramFile")->setText(Exe + "/demo.elf"); },
       _Four({"File.Open (\"" + Exe + "/demo.elf\");"}), 1, 2, "", ""},
      {"probe script and log file",
       [Exe](WIZARD_AT_HAND& w) {
         w.Edit("editBoxYelkinScriptFile")->setText(QStringLiteral("/srv/setup.ys"));
         w.Edit("editBoxYelkinLogFile")->setText(Exe + "/yelkin.log");
       },
       _Four({"Project.SetYelkinScript (\"/srv/setup.ys\");",
              "Project.SetYelkinLogFile (\"$(InstallDir)/yelkin.log\");"}),
       1, 2, "", ""},
      {"\"None\" as extension",
       [](WIZARD_AT_HAND& w) {
         w.Combo("comboBoxInstSetExtensions")->addItem(QStringLiteral("None"), QString());
         w.Combo("comboBoxInstSetExtensions")->setCurrentIndex(0);
       },
       _Four(), 1, 2, "", ""},
      {"an extension",
       [](WIZARD_AT_HAND& w) {
         w.Combo("comboBoxInstSetExtensions")->addItem(QStringLiteral("None"), QString());
         w.Combo("comboBoxInstSetExtensions")->addItem(QStringLiteral("Ext"), "DSP");
         w.Combo("comboBoxInstSetExtensions")->setCurrentIndex(1);
       },
       _Four({"Project.ConfigDisassembly (DSP);"}), 1, 2, "", ""},
      {"second loader changed", [](WIZARD_AT_HAND& w) { w.ChooseLoader(1, "Fast"); },
       _Four({"Project.SetFlashLoader (\"0x08080000 = Fast\");"}), 1, 2, "", ""},
      {"both loaders changed",
       [](WIZARD_AT_HAND& w) {
         w.ChooseLoader(1, "Fast");
         w.ChooseLoader(0, "Fast");
       },
       _Four({"Project.SetFlashLoader (\"0x08000000 = Fast; 0x08080000 = Fast\");"}), 1, 2, "", ""},
      {"a loader changed back",
       [](WIZARD_AT_HAND& w) {
         w.ChooseLoader(0, "Fast");
         w.ChooseLoader(0, "Standard");
       },
       _Four(), 1, 2, "", ""},
      {"big-endian device",
       [](WIZARD_AT_HAND& w) {
         w.Edit("editBoxTargetDevice")->setText(QStringLiteral("SIM-M4-1M (Big Endian)"));
       },
       _Four(), 1, 2, "", ""},
      {"PC read from a location, SP not set",
       [](WIZARD_AT_HAND& w) {
         w.Click("radioButtonReadPCFromLocation");
         QTest::keyClicks(w.Edit("lineEditReadFromLocationPC"), "0x20000004");
         w.Click("radioButtonDoNotSetSP");
       },
       _Four(), 3, 0, "0x20000004", ""},
      {"PC and SP set to locations",
       [](WIZARD_AT_HAND& w) {
         w.Click("radioButtonSetPCToLocation");
         QTest::keyClicks(w.Edit("lineEditLocationPC"), "0x08000101");
         w.Click("radioButtonSetSPToLocation");
         QTest::keyClicks(w.Edit("lineEditLocationSP"), "0x20008000");
       },
       _Four(), 4, 4, "0x08000101", "0x20008000"},
      {"PC from the vector table, SP read from a location",
       [](WIZARD_AT_HAND& w) {
         w.Click("radioButtonReadPCFromVectorTable");
         w.Click("radioButtonReadSPFromLocation");
         QTest::keyClicks(w.Edit("lineEditReadFromLocationSP"), "0x08000000");
       },
       _Four(), 2, 3, "", "0x08000000"},
      {"PC not set", [](WIZARD_AT_HAND& w) { w.Click("radioButtonDoNotSetPC"); }, _Four(), 0, 2, "",
       ""},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sName);
    WIZARD_AT_HAND w;
    Row.Set(w);
    QStringList aCommand;
    CORE_SCRIPT_FUNC_PARAS Paras;
    memset(&Paras, 0x5A, sizeof(Paras));
    QString Field;
    ASSERT_TRUE(w.pWizard->BuildProject(w.pWizard->_GetDeviceName(), &aCommand, &Paras, &Field));
    EXPECT_EQ(aCommand, Row.Commands);
    EXPECT_EQ(Paras.PCInitMode, Row.PCMode);
    EXPECT_EQ(Paras.SPInitMode, Row.SPMode);
    EXPECT_STREQ(Paras.acPCLocation, Row.sPC);
    EXPECT_STREQ(Paras.acSPLocation, Row.sSP);
    EXPECT_EQ(Paras.acPCLocation[511], 0);
    // The arguments were stored only for the texts.
    EXPECT_TRUE(ACTION_GetArgs(ACTION_FindByCommandName("Project.SetDevice")).isEmpty());
    CProject::GetInstance()->SetCorePluginFile(QString());
  }
}

// Typed values with comment marks, commas, quotes of the other kind and characters beyond
// ASCII become the project as typed: the new project's text parses in the project interpreter
// and holds each value as a string argument as it stands, and a location as the number typed
// (decimal stays decimal). Values the project cannot hold are refused on their own page, by
// Next or by Finish, with a message naming the field; the wizard stays where it was.
TEST(ProjectWizard, TypedValuesBecomeTheProjectAsTypedOrAreRefusedOnTheirPage) {
  struct KEPT {
    const char* sWidget; // a line edit; the PC or SP mode button is clicked first when given
    const char* sRadio;
    const char* sTyped;
    const char* sLine; // in the new project's text
  };
  const KEPT aKept[] = {
      {"editBoxHostOption", nullptr, "12 */ 3 // x",
       "Project.SetHostIF (\"USB\", \"12 */ 3 // x\");"},
      {"editBoxTargetPeripherals", nullptr, "/srv/a, b; c.svd",
       "Project.AddSvdFile (\"/srv/a, b; c.svd\");"},
      {"editBoxYelkinScriptFile", nullptr, "/srv/main, \xC3\xA9 x.ys",
       "Project.SetYelkinScript (\"/srv/main, \xC3\xA9 x.ys\");"},
      {"editBoxYelkinLogFile", nullptr, "/srv/it's */.log",
       "Project.SetYelkinLogFile (\"/srv/it's */.log\");"},
      {"lineEditLocationPC", "radioButtonSetPCToLocation", " 0x100 ",
       "Target.SetReg(\"PC\", 0x00000100);"},
      {"lineEditLocationPC", "radioButtonSetPCToLocation", "0777",
       "Target.SetReg(\"PC\", 0x00000309);"},
      {"lineEditReadFromLocationSP", "radioButtonReadSPFromLocation", "0X2000FFFC",
       "SP = Target.ReadU32(0x2000FFFC);"},
      {"lineEditReadFromLocationPC", "radioButtonReadPCFromLocation", "4294967295",
       "PC = Target.ReadU32(0xFFFFFFFF);"},
  };
  _EmptyProject();
  ASSERT_GE(T::Main()->LoadCorePlugin(0x03000040, false), 0);
  for (const KEPT& Row : aKept) {
    SCOPED_TRACE(Row.sTyped);
    WIZARD_AT_HAND w;
    if (Row.sRadio != nullptr) w.Click(Row.sRadio);
    w.Edit(Row.sWidget)->setText(QString::fromUtf8(Row.sTyped));
    QStringList aCommand;
    CORE_SCRIPT_FUNC_PARAS Paras;
    QString Field;
    ASSERT_TRUE(w.pWizard->BuildProject(w.pWizard->_GetDeviceName(), &aCommand, &Paras, &Field))
        << Field.toStdString();
    T::Main()->CreateProject(QString(), &Paras, aCommand, false);
    EXPECT_FALSE(PROJSCRIPT_HasError()) << PROJSCRIPT_GetErrorText().toStdString();
    const QString Text = PROJSCRIPT_GetText();
    EXPECT_TRUE(Text.contains(QString::fromUtf8(Row.sLine))) << Text.toStdString();
  }
  struct REFUSED {
    int Page;
    const char* sWidget; // a line edit, or the speed box
    const char* sRadio;
    QString Typed;
    const char* sField;
  };
  const char* const sPC = "The initial PC location";
  const char* const sSP = "The initial stack pointer location";
  const REFUSED aRefused[] = {
      {0, "editBoxTargetPeripherals", nullptr, "/srv/a\"b.svd", "The peripherals file"},
      {1, "editBoxHostOption", nullptr, "12\"3", "The host interface option"},
      {1, "editBoxHostOption", nullptr, "12 /* 3", "The host interface option"},
      {0, "editBoxTargetPeripherals", nullptr, "/srv/{a}.svd", "The peripherals file"},
      {1, "comboBoxTIFSpeed", nullptr, "fast", "The target interface speed"},
      {1, "comboBoxTIFSpeed", nullptr, "4 MHz /*", "The target interface speed"},
      {2, "editBoxProgramFile", nullptr, "/srv/a\nb.elf", "The program file"},
      {2, "editBoxProgramFile", nullptr, QString("/srv/a") + QChar(0) + "b.elf",
       "The program file"},
      {3, "editBoxYelkinLogFile", nullptr, "/srv/x\r.log", "The Yelkin log file"},
      {3, "lineEditLocationPC", "radioButtonSetPCToLocation", "0x100 /*", sPC},
      {3, "lineEditLocationPC", "radioButtonSetPCToLocation", QString::fromUtf8("main, \xC3\xA9 x"),
       sPC},
      {3, "lineEditLocationPC", "radioButtonSetPCToLocation", "0x1; Target.Reset()", sPC},
      {3, "lineEditLocationPC", "radioButtonSetPCToLocation", "", sPC},
      {3, "lineEditReadFromLocationPC", "radioButtonReadPCFromLocation", "0x100000000", sPC},
      {3, "lineEditReadFromLocationPC", "radioButtonReadPCFromLocation", "1 + 2", sPC},
      {3, "lineEditLocationSP", "radioButtonSetSPToLocation", "-1", sSP},
      {3, "lineEditReadFromLocationSP", "radioButtonReadSPFromLocation", "0x", sSP},
  };
  for (const REFUSED& Row : aRefused) {
    SCOPED_TRACE(Row.Typed.toStdString());
    WIZARD_AT_HAND w;
    if (Row.sRadio != nullptr) w.Click(Row.sRadio);
    if (QLineEdit* pEdit = w.pWizard->findChild<QLineEdit*>(QLatin1String(Row.sWidget)))
      pEdit->setText(Row.Typed);
    else
      w.Combo(Row.sWidget)->setEditText(Row.Typed);
    QStringList aCommand;
    CORE_SCRIPT_FUNC_PARAS Paras;
    QString Field;
    EXPECT_FALSE(w.pWizard->BuildProject(QStringLiteral("SIM-M4-1M"), &aCommand, &Paras, &Field));
    EXPECT_EQ(Field, Row.sField);
    auto* pStack = _Find<QStackedWidget>(w.pWizard.get(), "stackedWidget");
    pStack->setCurrentIndex(Row.Page);
    CPromptAnswerer Prompts;
    Prompts.Push(PROMPT_Click(QDialogButtonBox::Ok));
    QSignalSpy Finished(w.pWizard.get(), &CProjectWizard::Finished);
    QTest::mouseClick(_Find<QPushButton>(w.pWizard.get(), "buttonNext"), Qt::LeftButton);
    EXPECT_EQ(Prompts.Pending(), 0);
    EXPECT_TRUE(Prompts.Last().Text.startsWith(QLatin1String(Row.sField)))
        << Prompts.Last().Text.toStdString();
    EXPECT_EQ(pStack->currentIndex(), Row.Page);
    EXPECT_TRUE(w.pWizard->isVisible());
    EXPECT_EQ(Finished.count(), 0);
  }
}

// Without a program file the default start-up choices could not connect: the last page says
// what is missing until a program is chosen or no choice needs one.
TEST(ProjectWizard, LastPageSaysWhenTheStartupChoicesNeedAProgram) {
  WIZARD_AT_HAND w;
  auto* pStack = _Find<QStackedWidget>(w.pWizard.get(), "stackedWidget");
  auto* pNote = _Find<QLabel>(w.pWizard.get(), "labelProgramNote");
  pStack->setCurrentIndex(3);
  EXPECT_TRUE(pNote->isVisible());
  EXPECT_TRUE(pNote->text().contains("No program file")) << pNote->text().toStdString();
  w.Click("radioButtonDoNotSetPC");
  EXPECT_TRUE(pNote->isVisible()); // the stack pointer still comes from the vector table
  w.Click("radioButtonDoNotSetSP");
  EXPECT_FALSE(pNote->isVisible());
  w.Click("radioButtonSetPCToElfEntryPoint");
  EXPECT_TRUE(pNote->isVisible());
  pStack->setCurrentIndex(2);
  w.Edit("editBoxProgramFile")->setText(QStringLiteral("/srv/app.elf"));
  pStack->setCurrentIndex(3);
  EXPECT_FALSE(pNote->isVisible());
}

// Finish runs through the device information job; a failed job finishes all the same with the
// device name of the box.
TEST(ProjectWizard, FinishAfterTheDeviceInformation) {
  WIZARD_AT_HAND w;
  QSignalSpy Finished(w.pWizard.get(), &CProjectWizard::Finished);
  w.pWizard->OnButtonFinishPressed();
  ASSERT_TRUE(QTest::qWaitFor([&Finished] { return Finished.count() == 1; }, 20000));
  EXPECT_EQ(Finished[0][1].toStringList(), _Four());
  EXPECT_EQ(w.pWizard->result(), QDialog::Accepted);
  WIZARD_AT_HAND v;
  QSignalSpy Failed(v.pWizard.get(), &CProjectWizard::Finished);
  v.pWizard->OnDeviceGetDeviceInfoFailed("SIM-M4-1M");
  ASSERT_EQ(Failed.count(), 1);
  EXPECT_EQ(Failed[0][1].toStringList(), _Four());
}

// The ARM core plug-in's bodies of the generated hooks for each pair of start-up modes: the
// new project's text loads in the project interpreter, both hooks call _SetupTarget, and a
// pair of modes that sets nothing leaves the hooks commented out.
TEST(ProjectWizard, GeneratedHooksPerStartupMode) {
  _EmptyProject();
  ASSERT_GE(T::Main()->LoadCorePlugin(0x03000040, false), 0);
  struct ROW {
    I32 PCMode;
    I32 SPMode;
    const char* sPC;
    const char* sSP;
    QStringList Lines; // in the body of _SetupTarget; empty: no body at all
  };
  const QString VectorSP = "  if (VectorTableAddr != 0xFFFFFFFF) {\n"
                           "    SP = Target.ReadU32(VectorTableAddr);\n"
                           "    Target.SetReg(\"SP\", SP);\n";
  const QString VectorPC = "  if (VectorTableAddr != 0xFFFFFFFF) {\n"
                           "    PC = Target.ReadU32(VectorTableAddr + 4);\n"
                           "    Target.SetReg(\"PC\", PC);\n";
  const QString EntryPC = "  PC = Elf.GetEntryPointPC();\n"
                          "  if (PC != 0xFFFFFFFF) {\n"
                          "    Target.SetReg(\"PC\", PC);\n";
  const QString Base = "  VectorTableAddr = Elf.GetBaseAddr();\n";
  const ROW aRow[] = {
      {0, 0, "", "", {}},
      {1, 0, "", "", {"  unsigned int PC;\n", EntryPC}},
      {1, 2, "", "", {"  unsigned int SP;\n  unsigned int PC;\n", Base, VectorSP, EntryPC}},
      {2, 2, "", "", {Base, VectorSP, VectorPC}},
      {2, 0, "", "", {Base, VectorPC}},
      {0, 2, "", "", {Base, VectorSP}},
      {3,
       0,
       "0x20000004",
       "",
       {"  PC = Target.ReadU32(0x20000004);\n  Target.SetReg(\"PC\", PC);"}},
      {4,
       4,
       "0x08000101",
       "0x20008000",
       {"  Target.SetReg(\"SP\", 0x20008000);\n", "  Target.SetReg(\"PC\", 0x08000101);"}},
      {0,
       3,
       "",
       "0x08000000",
       {"  SP = Target.ReadU32(0x08000000);\n  Target.SetReg(\"SP\", SP);"}},
      {3, 0, "", "", {}}, // a location mode without a location sets nothing
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(testing::Message() << Row.PCMode << "/" << Row.SPMode);
    CORE_SCRIPT_FUNC_PARAS Paras;
    memset(&Paras, 0, sizeof(Paras));
    Paras.PCInitMode = Row.PCMode;
    Paras.SPInitMode = Row.SPMode;
    strcpy(Paras.acPCLocation, Row.sPC);
    strcpy(Paras.acSPLocation, Row.sSP);
    T::Main()->CreateProject(QString(), &Paras, {_sSetDevice}, false);
    EXPECT_FALSE(PROJSCRIPT_HasError()) << PROJSCRIPT_GetErrorText().toStdString();
    const QString Text = PROJSCRIPT_GetText();
    const qsizetype Setup = Text.indexOf("void _SetupTarget(void) {\n");
    if (Row.Lines.isEmpty()) {
      EXPECT_LT(Setup, 0);
      EXPECT_TRUE(Text.contains("//void AfterTargetReset (void) {"));
      EXPECT_TRUE(Text.contains("//void AfterTargetDownload (void) {"));
      continue;
    }
    ASSERT_GE(Setup, 0) << Text.toStdString();
    const QString Body = Text.mid(Setup);
    for (const QString& Line : Row.Lines)
      EXPECT_TRUE(Body.contains(Line)) << Line.toStdString() << "\n" << Body.toStdString();
    EXPECT_TRUE(Text.contains("void AfterTargetReset (void) {\n  _SetupTarget();\n}"));
    EXPECT_TRUE(Text.contains("void AfterTargetDownload (void) {\n  _SetupTarget();\n}"));
  }
}

// The remembered inputs and the choices that follow the device and its core.
TEST(ProjectWizard, RememberedInputsAndCoreChoices) {
  // The configured device wins over the remembered one; the speed opens at 4 MHz; an unknown
  // interface selects nothing; "IP" switches the caption.
  _EmptyProject();
  T::Main()->CreateProject(QString(), nullptr, {"Project.SetDevice (\"SIM-M0-64K\");"}, false);
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QString::fromUtf8(_Config().acDeviceName) == "SIM-M0-64K"; }, 20000));
  const std::pair<const char*, const char*> aStored[] = {
      {"Device", "SIM-M3-256K"},    {"TifSpeed", "1 MHz"},        {"TargetInterface", "SPI"},
      {"HostInterface", "IP"},      {"CpuSvdFile", "cpu_armv7m"}, {"PeripheralFile", "/srv/p.svd"},
      {"ProgramFile", "/srv/a.elf"}};
  for (const auto& Stored : aStored)
    AppSettings::SetValue(_Group, Stored.first, Stored.second);
  {
    CProjectWizard Wizard(T::Main());
    EXPECT_EQ(_Find<QLineEdit>(&Wizard, "editBoxTargetDevice")->text(), "SIM-M0-64K");
    EXPECT_EQ(_Find<QComboBox>(&Wizard, "comboBoxTIFSpeed")->currentText(), "4 MHz");
    EXPECT_EQ(_Find<QComboBox>(&Wizard, "comboBoxTargetInterface")->currentIndex(), -1);
    EXPECT_EQ(_Find<QComboBox>(&Wizard, "comboBoxHostInterface")->currentText(), "IP");
    EXPECT_EQ(_Find<QLabel>(&Wizard, "labelHostOption")->text(), "IP Address");
    // The register set follows the device's core (ARMv6-M) over the remembered one.
    EXPECT_EQ(_Find<QComboBox>(&Wizard, "comboBoxCpuSvdFile")->currentText(), "cpu_armv6m");
    EXPECT_EQ(_Find<QLineEdit>(&Wizard, "editBoxTargetPeripherals")->text(), "/srv/p.svd");
    EXPECT_EQ(_Find<QLineEdit>(&Wizard, "editBoxProgramFile")->text(), "/srv/a.elf");
    // Base names: equal first, then a prefix, in the box's order; a non-SVD file adds nothing.
    QComboBox* pCpu = _Find<QComboBox>(&Wizard, "comboBoxCpuSvdFile");
    EXPECT_TRUE(Wizard._SelectCpuSvdFile("/elsewhere/cpu_armv7m.svd"));
    EXPECT_EQ(pCpu->currentText(), "cpu_armv7m");
    EXPECT_TRUE(Wizard._SelectCpuSvdFile("/elsewhere/cpu_arm.xml"));
    EXPECT_EQ(pCpu->currentText(), "cpu_armv6m");
    EXPECT_FALSE(Wizard._SelectCpuSvdFile("/elsewhere/other.xml"));
    EXPECT_EQ(pCpu->currentText(), "cpu_armv6m");
    const int Count = pCpu->count();
    Wizard._AddCpuSvdFile("/elsewhere/regs.txt");
    EXPECT_EQ(pCpu->count(), Count);
    // The device text: a byte order suffix and a name holding "(" are cut at the last "(".
    QLineEdit* pDevice = _Find<QLineEdit>(&Wizard, "editBoxTargetDevice");
    pDevice->setText("SIM-M4-1M (Big Endian)");
    EXPECT_EQ(Wizard._GetDeviceName(), "SIM-M4-1M");
    pDevice->setText("Board (Rev A) (Big Endian)");
    EXPECT_EQ(Wizard._GetDeviceName(), "Board (Rev A)");
    pDevice->setText("SIM-M4-1M (Big Endian)");
    Wizard.show();
    QTest::mouseClick(_Find<QPushButton>(&Wizard, "buttonCancel"), Qt::LeftButton);
    EXPECT_EQ(Wizard.result(), QDialog::Rejected);
  }
  // Cancel stored the inputs, the device bare.
  EXPECT_EQ(AppSettings::Value(_Group, "Device").toString(), "SIM-M4-1M");
  EXPECT_EQ(AppSettings::Value(_Group, "TifSpeed").toString(), "4 MHz");
  EXPECT_EQ(AppSettings::Value(_Group, "TargetInterface").toString(), "");
}

// The stack pointer choice of the user survives visits of the last page until another core is
// chosen; the family default then applies again.
TEST(ProjectWizard, StackPointerChoiceSurvivesUntilAnotherCore) {
  WIZARD_AT_HAND w;
  QStackedWidget* pStack = _Find<QStackedWidget>(w.pWizard.get(), "stackedWidget");
  QRadioButton* pVector = _Find<QRadioButton>(w.pWizard.get(), "radioButtonReadSPFromVectorTable");
  QRadioButton* pNone = _Find<QRadioButton>(w.pWizard.get(), "radioButtonDoNotSetSP");
  w.Click("radioButtonDoNotSetSP");
  EXPECT_TRUE(w.pWizard->IsSPChosenByUser());
  pStack->setCurrentIndex(2);
  pStack->setCurrentIndex(3);
  EXPECT_TRUE(pNone->isChecked());
  w.pWizard->OnCoreSelectionChanged((int)w.pWizard->_GetCoreId());
  EXPECT_FALSE(w.pWizard->IsSPChosenByUser());
  pStack->setCurrentIndex(2);
  pStack->setCurrentIndex(3);
  EXPECT_TRUE(pVector->isChecked());
  // The location boxes follow their buttons.
  w.Click("radioButtonSetSPToLocation");
  EXPECT_TRUE(w.Edit("lineEditLocationSP")->isEnabled());
  EXPECT_FALSE(w.Edit("lineEditReadFromLocationSP")->isEnabled());
}

namespace {

// The plug-in's list query with options, two of them available.
int _ListOptions(int Index, CORE_CONST_RECORD* pRecord) {
  static const CORE_CONST_RECORD _aRecord[] = {
      {1, 1, "DSP Extension", "DSP"}, {2, 0, "Hidden", "HIDDEN"}, {3, 1, "FPU", "FPU"}};
  if (Index < 0) return 3;
  if (pRecord == nullptr || Index >= 3) return -1;
  *pRecord = _aRecord[Index];
  return 0;
}

} // namespace

// A core plug-in that offers extensions lists them after "None"; without any the frame is
// hidden.
TEST(ProjectWizard, InstructionSetExtensionsOfTheCorePlugin) {
  WIZARD_AT_HAND w;
  EXPECT_FALSE(_Find<QWidget>(w.pWizard.get(), "frameInstSetExtension")->isVisible());
  static CORE_PLUGIN_API API = {};
  const CORE_PLUGIN_API* pOld = Core::GetPluginAPI();
  ASSERT_NE(pOld, nullptr);
  API = *pOld;
  API.pfListQuery = &_ListOptions;
  Core::SetPluginAPI(&API);
  w.pWizard->_FillInstSetExtensionList();
  QComboBox* pBox = w.Combo("comboBoxInstSetExtensions");
  EXPECT_EQ(CComboBox::GetItemTexts(pBox), QStringList({"None", "DSP Extension", "FPU"}));
  EXPECT_EQ(pBox->currentIndex(), 0);
  EXPECT_EQ(pBox->itemData(2).toString(), "FPU");
  Core::SetPluginAPI(pOld);
}

namespace {

// Devices of the double: one without flash banks, one with two banks and no loader names.
YELKINARM_FLASH_BLOCK _aBlock[] = {{4, 0x1000}, {0, 0}};
int (*_pfInnerIndex)(const char*);
int (*_pfInnerInfo)(int, YELKINARM_DEVICE_INFO*);
int _FakeIndex(const char* sName) {
  if (strcmp(sName, "DBL-NOBANKS") == 0) return 900;
  if (strcmp(sName, "DBL-TWOBANKS") == 0) return 901;
  return _pfInnerIndex(sName);
}
int _FakeInfo(int Index, YELKINARM_DEVICE_INFO* pInfo) {
  if (Index < 900) return _pfInnerInfo(Index, pInfo);
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->SizeOfStruct = sizeof(*pInfo);
  if (Index == 901) {
    const U32 aBase[] = {0x00000000, 0x00100000};
    const char* const asName[] = {"Low", "High"};
    for (int i = 0; i < 2; i++) {
      pInfo->aFlashBank[i].sName = asName[i];
      pInfo->aFlashBank[i].BaseAddr = aBase[i];
      pInfo->aFlashBank[i].paBlocks = _aBlock;
    }
  }
  return 0;
}
int _nListCalls;
int _ListCount = -1; // -1: the library's answer
int _FakeEmuList(int HostIFs, YELKINARM_EMU_CONNECT_INFO* paInfo, int MaxInfos) {
  _nListCalls++;
  return _ListCount >= 0 ? _ListCount : _pfInnerList(HostIFs, paInfo, MaxInfos);
}

std::unique_ptr<CProbeRecorder> _ServeDoubles() {
  PROBE_API Api = *PROBE_GetLibraryAPI();
  _pfInnerIndex = Api.YELKINARM_DEVICE_GetIndex;
  _pfInnerInfo = Api.YELKINARM_DEVICE_GetInfo;
  _pfInnerList = Api.YELKINARM_EMU_GetList;
  Api.YELKINARM_DEVICE_GetIndex = &_FakeIndex;
  Api.YELKINARM_DEVICE_GetInfo = &_FakeInfo;
  Api.YELKINARM_EMU_GetList = &_FakeEmuList;
  _nListCalls = 0;
  _ListCount = -1;
  return std::make_unique<CProbeRecorder>(Api);
}

} // namespace

// The bank table across device changes and clicks: a device without banks keeps the rows, the
// same bank count keeps the chosen loaders, the drop-down opens on every second click after a
// popup closed without a choice, and clicks elsewhere clear the drop-down flag.
TEST(ProjectWizard, FlashBankTableAcrossDevicesAndClicks) {
  WIZARD_AT_HAND w;
  auto pRec = _ServeDoubles();
  QTableWidget* pBanks = _Find<QTableWidget>(w.pWizard.get(), "tableWidgetFlashBanks");
  w.ChooseLoader(1, "Fast");
  w.Edit("editBoxTargetDevice")->setText("DBL-NOBANKS");
  w.pWizard->UpdateFlashBanksList();
  ASSERT_EQ(pBanks->rowCount(), 2);
  EXPECT_EQ(_Row(pBanks, 1), QStringList({"0x08080000", "Bank 2", "Fast"}));
  w.Edit("editBoxTargetDevice")->setText("DBL-TWOBANKS");
  w.pWizard->UpdateFlashBanksList();
  EXPECT_EQ(_Row(pBanks, 0), QStringList({"0x00000000", "Low", "Standard"}));
  EXPECT_EQ(_Row(pBanks, 1), QStringList({"0x00100000", "High", "Fast"}));
  EXPECT_EQ(pBanks->item(1, 2)->data(Qt::UserRole).toStringList(), QStringList({"Default"}));
  EXPECT_TRUE(pBanks->item(1, 2)->icon().isNull());
  EXPECT_EQ(w.pWizard->GetDefaultLoaders(), QStringList({"Standard", "Standard"}));
  // A bank with one loader opens nothing.
  _ClickLoader(w.pWizard.get(), 0);
  EXPECT_FALSE(w.pWizard->IsDropDownOpen());
  // Back on SIM-M4-1M: the popup closed without a choice, then two clicks.
  w.Edit("editBoxTargetDevice")->setText("SIM-M4-1M");
  w.pWizard->UpdateFlashBanksList();
  CComboBox* pDrop = w.pWizard->GetFlashBanksDropDown();
  _ClickLoader(w.pWizard.get(), 0);
  ASSERT_TRUE(QTest::qWaitFor([pDrop] { return pDrop->view()->isVisible(); }, 5000));
  pDrop->hidePopup();
  EXPECT_TRUE(w.pWizard->IsDropDownOpen());
  _ClickLoader(w.pWizard.get(), 0);
  EXPECT_FALSE(pDrop->view()->isVisible());
  EXPECT_FALSE(w.pWizard->IsDropDownOpen());
  _ClickLoader(w.pWizard.get(), 0);
  ASSERT_TRUE(QTest::qWaitFor([pDrop] { return pDrop->view()->isVisible(); }, 5000));
  pDrop->hidePopup();
  // A click on the base address or name column clears the flag.
  for (int Col : {0, 1}) {
    if (!w.pWizard->IsDropDownOpen()) w.pWizard->OnFlashBanksCellClicked(0, 2);
    EXPECT_TRUE(w.pWizard->IsDropDownOpen());
    pDrop->hidePopup();
    QTest::mouseClick(pBanks->viewport(), Qt::LeftButton, {},
                      pBanks->visualItemRect(pBanks->item(1, Col)).center());
    EXPECT_FALSE(w.pWizard->IsDropDownOpen()) << Col;
  }
  // The grouped hexadecimal preference groups the addresses.
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 1);
  w.pWizard->UpdateFlashBanksList();
  EXPECT_NE(pBanks->item(1, 0)->text(), "0x08080000");
  EXPECT_TRUE(pBanks->item(1, 0)->text().startsWith("0x0808"));
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0);
}

// The probe lists: none asked while enumeration is off, a refresh that finds nothing keeps
// the rows, and a serial number is matched as text.
TEST(ProjectWizard, ProbeListsRefreshAndMatch) {
  WIZARD_AT_HAND w;
  auto pRec = _ServeDoubles();
  QStackedWidget* pStack = _Find<QStackedWidget>(w.pWizard.get(), "stackedWidget");
  QTableWidget* pUSB = _Find<QTableWidget>(w.pWizard.get(), "tableWidgetUSB");
  SYSVAR_SetInt(VAR_ALLOW_ENUMERATE_EMUS, 0);
  pUSB->setRowCount(0);
  pStack->setCurrentIndex(1);
  w.pWizard->OnComboBoxHostInterfaceItemChanged();
  EXPECT_EQ(_nListCalls, 0);
  EXPECT_EQ(pUSB->rowCount(), 0);
  SYSVAR_SetInt(VAR_ALLOW_ENUMERATE_EMUS, 1);
  pStack->setCurrentIndex(0);
  pStack->setCurrentIndex(1);
  EXPECT_EQ(_nListCalls, 1);
  ASSERT_EQ(pUSB->rowCount(), 1);
  _ListCount = 0;
  w.pWizard->UpdateEmulatorList();
  EXPECT_EQ(_nListCalls, 2);
  EXPECT_EQ(_Row(pUSB, 0), QStringList({"Tavio Simulated Probe", "sim0", "770001"}));
  QLineEdit* pOption = w.Edit("editBoxHostOption");
  pOption->setText("770001");
  EXPECT_EQ(pUSB->selectionModel()->selectedRows().size(), 1);
  pOption->setText("0770001");
  EXPECT_TRUE(pUSB->selectionModel()->selectedRows().isEmpty());
}

namespace {

// The main window's CPU register-file check, installed again after a test replaced it.
void _RestoreCpuRegisterFuncs() {
  CProject::GetInstance()->SetCpuRegisterFuncs(
      [](U64 CoreId) { return CRegisterWindow::GetCpuRegisterFile((U32)CoreId); },
      [] {
        const CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
        return pWindow != nullptr && pWindow->HasCpuRegisters();
      });
}

} // namespace

// The main window's check finds the core's CPU register file in the CPU folder; a missing one
// is reported once as the load diagnostic, and the finder logs no "File not found" of its own.
TEST(CpuRegisterFiles, MissingFileIsOneDiagnosticAndNoFinderReport) {
  MSG_InitCatalogue(); // the message texts, as the program entry makes them
  _EmptyProject();
  T::Main()->CreateProject(QString(), nullptr, {_sSetDevice}, false);
  ASSERT_TRUE(QTest::qWaitFor([] { return CDevice::GetInstance()->GetCoreId() > 0; }, 20000));
  EXPECT_EQ(CRegisterWindow::GetCpuRegisterFile(0x03000040),
            QStringLiteral(TEST_INSTALL_DIR "/Config/CPU/cpu_armv7m.xml"));
  QList<I32> aIds;
  QStringList aArgs;
  CProject* pProject = CProject::GetInstance();
  pProject->CollectLoadDiagnostics(&aIds, &aArgs);
  EXPECT_FALSE(aIds.contains(MSG_REG_SET_FILE_NOT_FOUND));
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("tavio.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  pProject->SetCpuRegisterFuncs([](U64) { return QStringLiteral("/nonexistent/cpu_gone.xml"); },
                                [] { return false; });
  T::Main()->CreateProject(QString(), nullptr, {_sSetDevice}, false);
  EXPECT_TRUE(pProject->HasLoadDiagnostics());
  pProject->LogLoadDiagnostics();
  // The catalogue's text after its severity word and number, which the log capitalises.
  QString Diag = CProject::FormatDiagnostic(MSG_REG_SET_FILE_NOT_FOUND, QString(), nullptr);
  Diag = Diag.mid(Diag.indexOf(QLatin1String("): ")) + 3);
  ASSERT_TRUE(Diag.startsWith("CPU register set description file not found"));
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  const QStringList Lines = TEST_AppLogLines(Log);
  EXPECT_EQ(Lines.filter(Diag).size(), 1) << Diag.toStdString() << Lines.join('\n').toStdString();
  EXPECT_TRUE(Lines.filter("File not found").isEmpty()) << Lines.join('\n').toStdString();
  _RestoreCpuRegisterFuncs();
}

// While a session runs, No to the stop question keeps it and opens no wizard; the wizard's
// project made from the loader choice reaches the probe when the session starts.
TEST(ProjectWizard, NewProjectWhileConnectedAsksFirst) {
  _EmptyProject();
  T::Main()->CreateProject(
      QString(), nullptr,
      {_sSetDevice, _sSetHostIF, _sSetTIF, _sSetSpeed,
       "Project.SetFlashLoader (\"0x08080000 = Fast\");",
       QStringLiteral("File.Open (\"%1\");").arg(FIRMWARE_SIM_DIR "/basic_m4_O1.elf")},
      false);
  ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 20000));
  CPromptAnswerer Prompts;
  CProbeRecorder Rec;
  ASSERT_EQ(TEST_RunCommandSlot(T::Main(), "Debug.Start", {}), QString());
  ASSERT_TRUE(QTest::qWaitFor([] { return CDevice::GetInstance()->IsConnected(); }, 30000));
  bool Found = false;
  for (const std::string& Call : Rec.Calls())
    Found = Found ||
            Call.find("DEVICE_SelectLoader BankAddr=0x08080000 Loader=Fast") != std::string::npos;
  EXPECT_TRUE(Found);
  Prompts.Push(PROMPT_Click(QDialogButtonBox::No));
  EXPECT_EQ(CMDECHO_ExecuteCommand(QStringLiteral("File.NewProjectWizard()")), 1);
  EXPECT_EQ(Prompts.Pending(), 0);
  EXPECT_EQ(Prompts.Seen.size(), 1);
  EXPECT_STRNE(Prompts.Last().sClass.toUtf8().constData(), "CProjectWizard");
  EXPECT_TRUE(CDevice::GetInstance()->IsConnected());
  EXPECT_EQ(Prompts.Unexpected(), 0);
  {
    // While the connection is open the probe list finds nothing: earlier rows stay.
    CProjectWizard Wizard(T::Main());
    QTableWidget* pUSB = _Find<QTableWidget>(&Wizard, "tableWidgetUSB");
    pUSB->setRowCount(1);
    pUSB->setItem(0, 2, new QTableWidgetItem(QStringLiteral("earlier")));
    Wizard.UpdateEmulatorList();
    ASSERT_EQ(pUSB->rowCount(), 1);
    EXPECT_EQ(pUSB->item(0, 2)->text(), "earlier");
  }
  EXPECT_EQ(TEST_RunCommandSlot(T::Main(), "Debug.Stop", {}), QString());
  EXPECT_TRUE(QTest::qWaitFor([] { return !CDevice::GetInstance()->IsConnected(); }, 20000));
}

// The register set box over a CPU folder of the test's own installation: register files only,
// shown by their display name or base name and sorted by text; a core whose file is not there
// selects the first entry, in the box's order, whose base name begins with the file's.
TEST(ProjectWizard, RegisterSetsOfATemporaryCpuFolder) {
  _EmptyProject();
  QTemporaryDir Install;
  QDir Dir(Install.path());
  ASSERT_TRUE(Dir.mkpath("Config/CPU") && Dir.mkpath("Plugins/Core"));
  ASSERT_TRUE(QFile::link(QStringLiteral(TEST_INSTALL_DIR "/Plugins/Core/CorePluginARM.so"),
                          Install.filePath("Plugins/Core/CorePluginARM.so")));
  const std::pair<const char*, const char*> aFile[] = {
      {"cpu_armv7m_b.xml", "<cpu><displayName>Cortex-M4 B</displayName><groups></groups></cpu>"},
      {"cpu_armv7m_a.xml", "<cpu><name>A</name><groups/></cpu>"},
      {"cpu_armv6m.svd", "<device/>"},
      {"notes.txt", "not a register file"}};
  for (const auto& File : aFile) {
    QFile f(Install.filePath(QStringLiteral("Config/CPU/") + File.first));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(File.second);
  }
  Core::Deinit();
  {
    WIZARD_AT_HAND w(Install.path());
    QComboBox* pBox = w.Combo("comboBoxCpuSvdFile");
    EXPECT_EQ(CComboBox::GetItemTexts(pBox),
              QStringList({"Cortex-M4 B", "cpu_armv6m", "cpu_armv7m_a"}));
    EXPECT_EQ(pBox->itemData(0).toString(), Install.filePath("Config/CPU/cpu_armv7m_b.xml"));
    w.pWizard->OnCoreSelectionChanged((int)w.pWizard->_GetCoreId());
    EXPECT_EQ(pBox->currentText(), "Cortex-M4 B");
  }
  Core::Deinit();
  APP_SetInstallDir(QStringLiteral(TEST_INSTALL_DIR));
}
