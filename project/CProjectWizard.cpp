// The project wizard's form, its page navigation, the device and core choice with what follows
// from the core, the file choosers and the inputs kept between runs.
#include "project/CProjectWizard.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CDeviceSelectionDialog.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "project/probesettings.h"
#include "script/action.h"

namespace {

CProjectWizard::CORE_PLUGIN_LOADER _pfLoadCorePlugin;

const QStringList& _Group() {
  static const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("ProjectWizard")};
  return Group;
}

// Titles and subtitles of the pages, in page order.
const char* const _asPageTitle[][2] = {
    {"Target Device", "Choose a Target Device"},
    {"Connection Settings", "Choose a Target and Host Interface"},
    {"Program File", "Choose the Program to be debugged"},
    {"Optional Settings", "Set optional project settings, such as the initial PC"},
};

const char* const _asSpeeds[] = {"1 kHz",   "2 kHz",   "5 kHz",   "10 kHz", "20 kHz", "50 kHz",
                                 "100 kHz", "200 kHz", "500 kHz", "1 MHz",  "2 MHz",  "3 MHz",
                                 "4 MHz",   "5 MHz",   "8 MHz",   "10 MHz", "12 MHz", "15 MHz",
                                 "20 MHz",  "25 MHz",  "50 MHz"};

// Core families whose programs start with a vector table holding the initial SP.
bool _HasVectorTableSP(I8 Family) {
  return Family == 1 || Family == 3 || Family == 6 || Family == 14;
}

QToolButton* _ChooseButton(const char* sName) {
  QToolButton* p = new QToolButton;
  p->setObjectName(QLatin1String(sName));
  p->setText(QStringLiteral("..."));
  p->setToolTip(QStringLiteral("Choose via Dialog"));
  p->setIcon(QIcon(QStringLiteral(":/Resources/Icons/pencil.png")));
  return p;
}

QLabel* _Label(const char* sName, const char* sText) {
  QLabel* p = new QLabel(QLatin1String(sText));
  p->setObjectName(QLatin1String(sName));
  return p;
}

QLineEdit* _Edit(const char* sName, bool Frame) {
  QLineEdit* p = new QLineEdit;
  p->setObjectName(QLatin1String(sName));
  p->setFrame(Frame);
  return p;
}

// A frame holding a box and its chooser side by side.
QFrame* _BoxFrame(const char* sName, QWidget* pBox, QWidget* pButton) {
  QFrame* p = new QFrame;
  p->setObjectName(QLatin1String(sName));
  QHBoxLayout* pLayout = new QHBoxLayout(p);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(pBox, 1);
  if (pButton != nullptr) pLayout->addWidget(pButton);
  return p;
}

// Selects the entry with exactly the text; none when there is no such entry.
void _SelectText(QComboBox* pBox, const QString& Text) {
  pBox->setCurrentIndex(pBox->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

void CProjectWizard::SetCorePluginLoader(CORE_PLUGIN_LOADER pfLoad) {
  _pfLoadCorePlugin = std::move(pfLoad);
}

int CProjectWizard::LoadCorePlugin(int CoreId, bool AllowDialogs) {
  return _pfLoadCorePlugin ? _pfLoadCorePlugin(CoreId, AllowDialogs) : -1;
}

CProjectWizard::CProjectWizard(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("ProjectWizard"));
  _BuildForm();
  resize(FORM_WIDTH, FORM_HEIGHT);
  InitDialogAppearance(this);
  ACTION_LinkWidgetActions(this);
  setWindowTitle(QStringLiteral("New Project Wizard"));
  setWindowIcon(GetIcon(QStringLiteral("wand.png")));
  SetWidgetBackgroundRole(_pEditDevice, QPalette::Window);
  _pEditDevice->setReadOnly(true);
  _pButtonDevice->setEnabled(true);
  const int FrameHeight = _pEditDevice->fontMetrics().height() + 8;
  for (const char* sFrame :
       {"frameTargetDevice", "frameCpuSvd", "frameTargetPeripherals", "frameProgramFile"}) {
    if (QFrame* p = findChild<QFrame*>(QLatin1String(sFrame))) p->setMaximumHeight(FrameHeight);
  }
  _FillCpuSvdFileList();
  _pButtonBack->setEnabled(_pStack->currentIndex() > 0);
  _pButtonNext->setDefault(true);
  _pButtonNext->setFocus();
  QFont Bold = _pLabelTitle->font();
  Bold.setBold(true);
  _pLabelTitle->setFont(Bold);
  _SetupTables();
  _pFrameUSB->setVisible(_pComboHostIF->currentIndex() == 0);
  _pFrameIP->setVisible(_pComboHostIF->currentIndex() == 1);
  _pGroupPC = new QButtonGroup(this);
  _pGroupSP = new QButtonGroup(this);
  static const int _aPCMode[NUM_PC_BUTTONS] = {INIT_NOT_SET, INIT_READ_FROM, INIT_VECTOR_TABLE,
                                               INIT_ENTRY_POINT, INIT_SET_TO};
  static const int _aSPMode[NUM_SP_BUTTONS] = {INIT_NOT_SET, INIT_READ_FROM, INIT_VECTOR_TABLE,
                                               INIT_SET_TO};
  for (int i = 0; i < NUM_PC_BUTTONS; i++)
    _pGroupPC->addButton(_apPC[i], _aPCMode[i]);
  for (int i = 0; i < NUM_SP_BUTTONS; i++)
    _pGroupSP->addButton(_apSP[i], _aSPMode[i]);
  _EditedRow = -1;
  _DropDownFlag = false;
  _pFlashDropDown = new CComboBox(_pTableBanks);
  _pFlashDropDown->setObjectName(QStringLiteral("comboBoxFlashLoader"));
  _pFlashDropDown->hide();
  _Connect();
  _RestoreInputs();
  OnCurrentPageChanged(_pStack->currentIndex());
  OnCoreSelectionChanged((int)_GetCoreId());
}

CProjectWizard::~CProjectWizard() {
  _SaveInputs();
}

//
// Form
//

void CProjectWizard::_BuildForm() {
  QVBoxLayout* pLayout = new QVBoxLayout(this);
  _pLabelTitle = _Label("labelTitle", "");
  _pLabelTitle->setIndent(10);
  _pLabelSubTitle = _Label("labelSubTitle", "");
  _pLabelSubTitle->setIndent(30);
  pLayout->addWidget(_pLabelTitle);
  pLayout->addWidget(_pLabelSubTitle);
  _pStack = new QStackedWidget;
  _pStack->setObjectName(QStringLiteral("stackedWidget"));
  _pStack->setFont(GetAppFont(FONT_APP));
  _pStack->addWidget(_BuildPageTarget());
  _pStack->addWidget(_BuildPageConnection());
  _pStack->addWidget(_BuildPageProgram());
  _pStack->addWidget(_BuildPageAdditional());
  _pStack->setCurrentIndex(PAGE_TARGET);
  pLayout->addWidget(_pStack, 1);
  QDialogButtonBox* pBox = new QDialogButtonBox;
  pBox->setObjectName(QStringLiteral("buttonBox"));
  _pButtonBack = new QPushButton(QStringLiteral("< &Back"));
  _pButtonBack->setObjectName(QStringLiteral("buttonBack"));
  _pButtonNext = new QPushButton(QStringLiteral("&Next >"));
  _pButtonNext->setObjectName(QStringLiteral("buttonNext"));
  _pButtonCancel = new QPushButton(QStringLiteral("Cancel"));
  _pButtonCancel->setObjectName(QStringLiteral("buttonCancel"));
  for (QPushButton* p : {_pButtonBack, _pButtonNext, _pButtonCancel})
    pBox->addButton(p, QDialogButtonBox::ActionRole);
  pLayout->addWidget(pBox);
  setTabOrder(pBox, _pEditDevice);
  QWidget* apOrder[] = {_pEditDevice,      _pButtonDevice,      _pComboCpuSvd, _pButtonCpuSvd,
                        _pEditPeripherals, _pButtonPeripherals, _pComboTIF,    _pComboSpeed,
                        _pComboHostIF,     _pEditHostOption,    _pTableUSB,    _pTableIP,
                        _pEditProgram,     _pButtonProgram};
  for (size_t i = 1; i < sizeof(apOrder) / sizeof(apOrder[0]); i++)
    setTabOrder(apOrder[i - 1], apOrder[i]);
}

QWidget* CProjectWizard::_BuildPageTarget() {
  QWidget* pPage = new QWidget;
  pPage->setObjectName(QStringLiteral("pageTargetSettings"));
  QGridLayout* pGrid = new QGridLayout(pPage);
  _pEditDevice = _Edit("editBoxTargetDevice", false);
  _pEditDevice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _pButtonDevice = _ChooseButton("buttonSelectDevice");
  _pComboCpuSvd = new QComboBox;
  _pComboCpuSvd->setObjectName(QStringLiteral("comboBoxCpuSvdFile"));
  _pComboCpuSvd->setFrame(false);
  _pButtonCpuSvd = _ChooseButton("buttonSelectCpuSvdFile");
  _pComboInstSet = new QComboBox;
  _pComboInstSet->setObjectName(QStringLiteral("comboBoxInstSetExtensions"));
  _pComboInstSet->setFrame(false);
  _pFrameInstSet = new QFrame;
  _pFrameInstSet->setObjectName(QStringLiteral("frameInstSetExtension"));
  QHBoxLayout* pInst = new QHBoxLayout(_pFrameInstSet);
  pInst->setContentsMargins(0, 0, 0, 0);
  pInst->addWidget(_Label("labelDasmOptions", "Instruction Set Extension"));
  pInst->addWidget(_pComboInstSet, 1);
  _pEditPeripherals = _Edit("editBoxTargetPeripherals", false);
  _pButtonPeripherals = _ChooseButton("buttonSelectPeripherals");
  _pTableBanks = new CTableIconPosWidget;
  _pTableBanks->setObjectName(QStringLiteral("tableWidgetFlashBanks"));
  int r = 0;
  pGrid->addWidget(_Label("labelTargetDevice", "Device"), r, 0);
  pGrid->addWidget(_BoxFrame("frameTargetDevice", _pEditDevice, _pButtonDevice), r++, 1);
  pGrid->addWidget(_Label("labelCpuSvd", "Register Set"), r, 0);
  pGrid->addWidget(_BoxFrame("frameCpuSvd", _pComboCpuSvd, _pButtonCpuSvd), r++, 1);
  pGrid->addWidget(_pFrameInstSet, r++, 0, 1, 2);
  pGrid->addWidget(_Label("labelTargetPeripherals", "Peripherals (optional)"), r, 0);
  pGrid->addWidget(_BoxFrame("frameTargetPeripherals", _pEditPeripherals, _pButtonPeripherals), r++,
                   1);
  pGrid->addWidget(_Label("labelFlashBanks", "Flash Banks"), r++, 0, 1, 2);
  pGrid->addWidget(_pTableBanks, r++, 0, 1, 2);
  return pPage;
}

QWidget* CProjectWizard::_BuildPageConnection() {
  QWidget* pPage = new QWidget;
  pPage->setObjectName(QStringLiteral("pageConnectionSettings"));
  QGridLayout* pGrid = new QGridLayout(pPage);
  _pComboTIF = new QComboBox;
  _pComboTIF->setObjectName(QStringLiteral("comboBoxTargetInterface"));
  _pComboTIF->addItems({QStringLiteral("JTAG"), QStringLiteral("cJTAG"), QStringLiteral("SWD")});
  _pComboSpeed = new QComboBox;
  _pComboSpeed->setObjectName(QStringLiteral("comboBoxTIFSpeed"));
  _pComboSpeed->setEditable(true);
  _pComboSpeed->setInsertPolicy(QComboBox::NoInsert);
  for (const char* s : _asSpeeds)
    _pComboSpeed->addItem(QLatin1String(s));
  _pComboSpeed->setMaxCount(21);
  _pComboSpeed->setMaxVisibleItems(21);
  _pComboHostIF = new QComboBox;
  _pComboHostIF->setObjectName(QStringLiteral("comboBoxHostInterface"));
  _pComboHostIF->addItems({QStringLiteral("USB"), QStringLiteral("IP")});
  _pLabelHostOption = _Label("labelHostOption", "Serial No (optional)");
  _pEditHostOption = _Edit("editBoxHostOption", true);
  auto Table = [](const char* sFrame, const char* sLabel, const char* sText, const char* sTable,
                  QFrame** ppFrame, QTableWidget** ppTable) {
    *ppFrame = new QFrame;
    (*ppFrame)->setObjectName(QLatin1String(sFrame));
    QVBoxLayout* pLayout = new QVBoxLayout(*ppFrame);
    pLayout->setContentsMargins(0, 0, 0, 0);
    *ppTable = new QTableWidget;
    (*ppTable)->setObjectName(QLatin1String(sTable));
    pLayout->addWidget(_Label(sLabel, sText));
    pLayout->addWidget(*ppTable, 1);
  };
  Table("frameUSB", "labelUSB", "Emulators connected via USB", "tableWidgetUSB", &_pFrameUSB,
        &_pTableUSB);
  Table("frameIP", "labelIP", "Emulators connected via TCP/IP", "tableWidgetIP", &_pFrameIP,
        &_pTableIP);
  int r = 0;
  pGrid->addWidget(_Label("labelTargetInterface", "Target Interface"), r, 0);
  pGrid->addWidget(_pComboTIF, r++, 1);
  pGrid->addWidget(_Label("labelTIFSpeed", "Target Interface Speed"), r, 0);
  pGrid->addWidget(_pComboSpeed, r++, 1);
  pGrid->addWidget(_Label("labelHostInterface", "Host Interface"), r, 0);
  pGrid->addWidget(_pComboHostIF, r++, 1);
  pGrid->addWidget(_pLabelHostOption, r, 0);
  pGrid->addWidget(_pEditHostOption, r++, 1);
  pGrid->addWidget(_pFrameUSB, r++, 0, 1, 2);
  pGrid->addWidget(_pFrameIP, r++, 0, 1, 2);
  return pPage;
}

QWidget* CProjectWizard::_BuildPageProgram() {
  QWidget* pPage = new QWidget;
  pPage->setObjectName(QStringLiteral("pageProgramFile"));
  QVBoxLayout* pLayout = new QVBoxLayout(pPage);
  _pEditProgram = _Edit("editBoxProgramFile", false);
  _pButtonProgram = _ChooseButton("buttonSelectProgramFile");
  pLayout->addWidget(
      _Label("labelProgramFile", "ELF, Motorola S-record, Intel Hex, or Binary file (optional)"));
  pLayout->addWidget(_BoxFrame("frameProgramFile", _pEditProgram, _pButtonProgram));
  pLayout->addStretch(1);
  return pPage;
}

QWidget* CProjectWizard::_BuildPageAdditional() {
  QWidget* pPage = new QWidget;
  pPage->setObjectName(QStringLiteral("pageAdditionalSettings"));
  QGridLayout* pGrid = new QGridLayout(pPage);
  auto Radio = [](const char* sName, const char* sText) {
    QRadioButton* p = new QRadioButton(QLatin1String(sText));
    p->setObjectName(QLatin1String(sName));
    return p;
  };
  auto Disabled = [](const char* sName) {
    QLineEdit* p = _Edit(sName, true);
    p->setEnabled(false);
    return p;
  };
  // The groups' button orders; the boxes follow the buttons they belong to.
  _apPC[PC_NOT_SET] = Radio("radioButtonDoNotSetPC", "Do not set");
  _apPC[PC_READ_FROM] = Radio("radioButtonReadPCFromLocation", "Read from Location");
  _apPC[PC_VECTOR_TABLE] =
      Radio("radioButtonReadPCFromVectorTable", "Read from Base Address Vector Table");
  _apPC[PC_ENTRY_POINT] = Radio("radioButtonSetPCToElfEntryPoint", "ELF Entry Point");
  _apPC[PC_SET_TO] = Radio("radioButtonSetPCToLocation", "Location");
  _apSP[SP_NOT_SET] = Radio("radioButtonDoNotSetSP", "Do not set");
  _apSP[SP_READ_FROM] = Radio("radioButtonReadSPFromLocation", "Read from Location");
  _apSP[SP_VECTOR_TABLE] =
      Radio("radioButtonReadSPFromVectorTable", "Read from Base Address Vector Table");
  _apSP[SP_SET_TO] = Radio("radioButtonSetSPToLocation", "Location");
  _apPC[PC_ENTRY_POINT]->setChecked(true);
  _apSP[SP_VECTOR_TABLE]->setChecked(true);
  _pEditReadPC = Disabled("lineEditReadFromLocationPC");
  _pEditSetPC = Disabled("lineEditLocationPC");
  _pEditReadSP = Disabled("lineEditReadFromLocationSP");
  _pEditSetSP = Disabled("lineEditLocationSP");
  QGroupBox* pPC = new QGroupBox(QStringLiteral("Initial PC (after download and reset)"));
  pPC->setObjectName(QStringLiteral("groupBoxInitialPC"));
  QGridLayout* pPCLayout = new QGridLayout(pPC);
  pPCLayout->addWidget(_apPC[PC_ENTRY_POINT], 0, 0);
  pPCLayout->addWidget(_apPC[PC_VECTOR_TABLE], 1, 0);
  pPCLayout->addWidget(_apPC[PC_READ_FROM], 2, 0);
  pPCLayout->addWidget(_pEditReadPC, 2, 1);
  pPCLayout->addWidget(_apPC[PC_SET_TO], 3, 0);
  pPCLayout->addWidget(_pEditSetPC, 3, 1);
  pPCLayout->addWidget(_apPC[PC_NOT_SET], 4, 0);
  QGroupBox* pSP = new QGroupBox(QStringLiteral("Initial Stack Pointer"));
  pSP->setObjectName(QStringLiteral("groupBoxInitialSP"));
  QGridLayout* pSPLayout = new QGridLayout(pSP);
  pSPLayout->addWidget(_apSP[SP_NOT_SET], 0, 0);
  pSPLayout->addWidget(_apSP[SP_READ_FROM], 1, 0);
  pSPLayout->addWidget(_pEditReadSP, 1, 1);
  pSPLayout->addWidget(_apSP[SP_VECTOR_TABLE], 2, 0);
  pSPLayout->addWidget(_apSP[SP_SET_TO], 3, 0);
  pSPLayout->addWidget(_pEditSetSP, 3, 1);
  auto FileGroup = [](const char* sGroup, const char* sTitle, QLineEdit* pEdit,
                      QToolButton* pButton) {
    QGroupBox* p = new QGroupBox(QLatin1String(sTitle));
    p->setObjectName(QLatin1String(sGroup));
    QHBoxLayout* pLayout = new QHBoxLayout(p);
    pLayout->addWidget(pEdit, 1);
    pLayout->addWidget(pButton);
    return p;
  };
  _pEditScript = _Edit("editBoxYelkinScriptFile", false);
  _pButtonScript = _ChooseButton("buttonSelectYelkinScriptFile");
  _pEditLog = _Edit("editBoxYelkinLogFile", false);
  _pButtonLog = _ChooseButton("buttonSelectYelkinLogFile");
  pGrid->addWidget(pPC, 0, 0);
  pGrid->addWidget(pSP, 0, 1);
  pGrid->addWidget(
      FileGroup("groupBoxYelkinScriptFile", "Yelkin Script File", _pEditScript, _pButtonScript), 1,
      0, 1, 2);
  pGrid->addWidget(FileGroup("groupBoxYelkinLogFile", "Yelkin Log File", _pEditLog, _pButtonLog), 2,
                   0, 1, 2);
  return pPage;
}

// The three tables: not editable, Tab leaves them, one whole row selected, rows one line of
// the application font high. Sorting stays off in the bank table, so that row j shows bank j.
void CProjectWizard::_SetupTables() {
  const int RowHeight = GetAppFontLineHeight(FONT_APP) + 7;
  const int Usable = width() - 50;
  auto Setup = [RowHeight](QTableWidget* p, const QStringList& Headers, double Share, int Usable) {
    p->setColumnCount((int)Headers.size());
    p->setHorizontalHeaderLabels(Headers);
    p->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p->setTabKeyNavigation(false);
    p->setSelectionMode(QAbstractItemView::SingleSelection);
    p->setSelectionBehavior(QAbstractItemView::SelectRows);
    p->setSortingEnabled(false);
    p->horizontalHeader()->setHighlightSections(false);
    p->horizontalHeader()->setStretchLastSection(true);
    p->horizontalHeader()->setMaximumHeight(RowHeight);
    p->verticalHeader()->hide();
    p->verticalHeader()->setDefaultSectionSize(RowHeight);
    for (int c = 0; c < p->columnCount(); c++)
      p->setColumnWidth(c, (int)(Usable * Share));
  };
  _pTableBanks->setWordWrap(false);
  _pTableBanks->horizontalHeader()->setDefaultSectionSize(150);
  Setup(_pTableBanks,
        {QStringLiteral("Base Address"), QStringLiteral("Name"), QStringLiteral("Loader")}, 0.33,
        Usable);
  _pTableBanks->DecorationPosition = QStyleOptionViewItem::Right;
  _pTableBanks->TextElideMode = Qt::ElideRight;
  const QStringList Probe = {QStringLiteral("Product"), QStringLiteral("Nickname"),
                             QStringLiteral("Serial No")};
  Setup(_pTableUSB, Probe, 0.33, Usable);
  Setup(_pTableIP, Probe + QStringList{QStringLiteral("IP Address")}, 0.25, Usable);
}

void CProjectWizard::_Connect() {
  connect(_pButtonDevice, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectDevicePressed);
  connect(_pButtonPeripherals, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectPeripheralsPressed);
  connect(_pButtonCpuSvd, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectCpuSvdFilePressed);
  connect(_pTableBanks, &QTableWidget::cellClicked, this, &CProjectWizard::OnFlashBanksCellClicked);
  connect(_pFlashDropDown, &QComboBox::textActivated, this,
          &CProjectWizard::OnFlashBanksComboBoxItemSelected);
  connect(_pButtonProgram, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectProgramFilePressed);
  connect(_pButtonScript, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectYelkinScriptFilePressed);
  connect(_pButtonLog, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectYelkinLogFilePressed);
  connect(_pButtonBack, &QPushButton::released, this, &CProjectWizard::OnButtonBackPressed);
  connect(_pButtonNext, &QPushButton::released, this, &CProjectWizard::OnButtonNextPressed);
  connect(_pButtonCancel, &QPushButton::released, this, &CProjectWizard::OnButtonCancelPressed);
  connect(_pEditDevice, &QLineEdit::textChanged, this, &CProjectWizard::ValidatePageTargetSettings);
  connect(_pComboHostIF, &QComboBox::currentIndexChanged, this,
          &CProjectWizard::OnComboBoxHostInterfaceItemChanged);
  connect(_pStack, &QStackedWidget::currentChanged, this, &CProjectWizard::OnCurrentPageChanged);
  connect(_pTableIP, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnTableWidgetIPCellChanged(Row, Col); });
  connect(_pTableUSB, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnTableWidgetUSBCellChanged(Row, Col); });
  connect(_pEditHostOption, &QLineEdit::textChanged, this,
          &CProjectWizard::OnEditBoxHostOptionTextChanged);
  connect(_pGroupPC, &QButtonGroup::idClicked, this,
          &CProjectWizard::OnRadioButtonPCRegInitStateChanged);
  connect(_pGroupSP, &QButtonGroup::idClicked, this,
          &CProjectWizard::OnRadioButtonSPRegInitStateChanged);
}

//
// Inputs kept between runs
//

void CProjectWizard::_RestoreInputs() {
  auto Read = [](const char* sKey) {
    return AppSettings::Value(_Group(), QLatin1String(sKey)).toString();
  };
  QString Device = Read("Device");
  if (const CDevice* pDevice = CDevice::GetIfCreated()) {
    const DEV_CONFIG& Config = pDevice->GetConfig();
    const QString Configured = QString::fromUtf8(
        Config.acDeviceName, (qsizetype)strnlen(Config.acDeviceName, sizeof(Config.acDeviceName)));
    if (!Configured.isEmpty()) Device = Configured;
  }
  _pEditDevice->setText(Device);
  _pEditPeripherals->setText(Read("PeripheralFile"));
  _SelectText(_pComboTIF, AppSettings::Value(_Group(), QStringLiteral("TargetInterface"),
                                             QStringLiteral("JTAG"))
                              .toString());
  _SelectText(_pComboSpeed, QString::fromLatin1(CONST_FormatSpeed(4000000, true)));
  _SelectText(_pComboHostIF,
              AppSettings::Value(_Group(), QStringLiteral("HostInterface"), QStringLiteral("USB"))
                  .toString());
  _pEditProgram->setText(Read("ProgramFile"));
  _SelectText(_pComboCpuSvd, Read("CpuSvdFile"));
}

void CProjectWizard::_SaveInputs() {
  auto Write = [](const char* sKey, const QString& Value) {
    AppSettings::SetValue(_Group(), QLatin1String(sKey), Value);
  };
  Write("Device", _GetDeviceName());
  Write("CpuSvdFile", _pComboCpuSvd->currentText());
  Write("PeripheralFile", _pEditPeripherals->text());
  Write("TargetInterface", _pComboTIF->currentText());
  Write("TifSpeed", _pComboSpeed->currentText());
  Write("HostInterface", _pComboHostIF->currentText());
  Write("ProgramFile", YFile::NormalizeSlashes(_pEditProgram->text()));
}

//
// Pages and navigation
//

void CProjectWizard::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  CenterOnParent(this);
  ValidatePageTargetSettings();
  OnComboBoxHostInterfaceItemChanged();
}

void CProjectWizard::ValidatePageTargetSettings() {
  _pButtonNext->setEnabled(!_pEditDevice->text().isEmpty());
}

void CProjectWizard::OnCurrentPageChanged(int NewPage) {
  if (NewPage >= 0 && NewPage < 4) {
    _pLabelTitle->setText(QLatin1String(_asPageTitle[NewPage][0]));
    _pLabelSubTitle->setText(QLatin1String(_asPageTitle[NewPage][1]));
  }
  switch (NewPage) {
  case PAGE_TARGET:
    UpdateFlashBanksList();
    ValidatePageTargetSettings();
    break;
  case PAGE_CONNECTION:
    if (SYSVAR_GetInt(VAR_ALLOW_ENUMERATE_EMUS) != 0) {
      if (_pComboHostIF->currentIndex() != 0)
        UpdateEmulatorList_IP();
      else
        UpdateEmulatorList_USB();
    }
    break;
  case PAGE_ADDITIONAL:
    _InitSPDefault();
    break;
  default:
    break;
  }
  const bool Last = NewPage + 1 == _pStack->count();
  _pButtonNext->setText(Last ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
  _pButtonBack->setEnabled(NewPage > 0);
}

void CProjectWizard::OnButtonNextPressed() {
  const int Page = _pStack->currentIndex();
  if (Page + 1 < _pStack->count())
    _pStack->setCurrentIndex(Page + 1);
  else
    OnButtonFinishPressed();
}

void CProjectWizard::OnButtonBackPressed() {
  const int Page = _pStack->currentIndex();
  if (Page > 0) _pStack->setCurrentIndex(Page - 1);
}

void CProjectWizard::OnButtonCancelPressed() {
  reject();
}

//
// Device and core
//

QString CProjectWizard::_GetDeviceName() const {
  const QString Text = _pEditDevice->text();
  const int Open = (int)Text.lastIndexOf(QLatin1Char('('));
  return Open < 0 ? Text : Text.left(Open).trimmed();
}

U32 CProjectWizard::_GetCoreId() const {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return 0;
  const QByteArray Name = _GetDeviceName().toUtf8();
  U64 CoreId = 0;
  if (pDevice->GetDeviceInfo(Name.constData(), &CoreId) != 0) return 0;
  return (U32)CoreId;
}

void CProjectWizard::OnButtonSelectDevicePressed() {
  const QString Current = _GetDeviceName();
  CDevice* pDevice = CDevice::GetIfCreated();
  const int Capacity = pDevice != nullptr ? qMax(0, (int)pDevice->GetNumDevices()) : 0;
  std::vector<DEVICE_LIST_ITEM> aItem(Capacity > 0 ? (size_t)Capacity : 1u);
  memset(aItem.data(), 0, aItem.size() * sizeof(aItem[0]));
  const int Count = CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), Capacity);
  const DEVICE_SELECTION Choice = CDeviceSelectionDialog::SelectDevice(
      GetMainWindowWidget(), aItem.data(), Count, nullptr, 0, Current);
  if (!Choice.Accepted) return;
  QString Text = Choice.DeviceName;
  if (!Text.isEmpty() && Choice.BigEndian) Text += QStringLiteral(" (Big Endian)");
  _pEditDevice->setText(Text);
  OnCoreSelectionChanged(Choice.CoreId);
}

void CProjectWizard::OnCoreSelectionChanged(int YelkinCoreID) {
  if (YelkinCoreID <= 0) return;
  _SPChosenByUser = false;
  LoadCorePlugin(YelkinCoreID, true);
  _SelectCpuSvdFile(CRegisterWindow::GetCpuRegisterFile((U32)YelkinCoreID));
  _FillInstSetExtensionList();
  _pFrameInstSet->setVisible(_pComboInstSet->count() > 0);
  UpdateFlashBanksList();
}

//
// Register set and instruction set extension
//

void CProjectWizard::_FillCpuSvdFileList() {
  _pCpuSvdModel = new QStandardItemModel(this);
  _pCpuSvdProxy = new QSortFilterProxyModel(this);
  _pCpuSvdProxy->setSourceModel(_pCpuSvdModel);
  _pComboCpuSvd->setModel(_pCpuSvdProxy);
  const QFileInfoList aFile =
      QDir(APP_GetCPUDir()).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& File : aFile)
    _AddCpuSvdFile(File.absoluteFilePath());
  _pCpuSvdProxy->sort(0, Qt::AscendingOrder);
}

void CProjectWizard::_AddCpuSvdFile(const QString& Path) {
  if (!YFile::IsSvdFile(Path)) return;
  QString Text = CRegisterWindow::GetDescriptionFileDisplayName(Path);
  if (Text.isEmpty()) Text = YFile::GetBaseName(Path);
  QStandardItem* pItem = new QStandardItem(Text);
  pItem->setData(Path, Qt::UserRole);
  _pCpuSvdModel->appendRow(pItem);
}

bool CProjectWizard::_SelectCpuSvdFile(const QString& Path) {
  const QString Wanted = YFile::GetBaseName(Path);
  if (Wanted.isEmpty()) return false;
  for (int Pass = 0; Pass < 2; Pass++) {
    for (int i = 0; i < _pComboCpuSvd->count(); i++) {
      const QString Base = YFile::GetBaseName(_pComboCpuSvd->itemData(i).toString());
      if (Pass == 0 ? Base == Wanted : Base.startsWith(Wanted)) {
        _pComboCpuSvd->setCurrentIndex(i);
        return true;
      }
    }
  }
  return false;
}

// The extension options are the entries of the core plug-in's list query: the record's flag
// byte says whether the option is available, its display text names it and its name is the
// value text.
void CProjectWizard::_FillInstSetExtensionList() {
  _pComboInstSet->clear();
  const CORE_PLUGIN_API* pAPI = Core::PluginLoaded ? Core::GetPluginAPI() : nullptr;
  if (pAPI != nullptr && pAPI->pfListQuery != nullptr) {
    const int Count = qBound(0, pAPI->pfListQuery(-1, nullptr), 4096);
    for (int i = 0; i < Count; i++) {
      CORE_CONST_RECORD Record = {};
      if (pAPI->pfListQuery(i, &Record) != 0 || Record.Flags == 0) continue;
      const QString Name =
          QString::fromUtf8(Record.acDisplayText,
                            (qsizetype)strnlen(Record.acDisplayText, sizeof(Record.acDisplayText)));
      const QString Value = QString::fromUtf8(
          Record.acName, (qsizetype)strnlen(Record.acName, sizeof(Record.acName)));
      _pComboInstSet->addItem(Name, Value);
    }
  }
  if (_pComboInstSet->count() > 0) {
    _pComboInstSet->insertItem(0, QStringLiteral("None"), QString());
    _pComboInstSet->setCurrentIndex(0);
  }
}

//
// Initial PC and SP
//

void CProjectWizard::_InitSPDefault() {
  if (_SPChosenByUser) return;
  const I8 Family = (I8)(_GetCoreId() >> 24);
  _apSP[_HasVectorTableSP(Family) ? SP_VECTOR_TABLE : SP_NOT_SET]->setChecked(true);
  _UpdateLocationBoxes();
}

void CProjectWizard::_UpdateLocationBoxes() {
  _pEditReadPC->setEnabled(_apPC[PC_READ_FROM]->isChecked());
  _pEditSetPC->setEnabled(_apPC[PC_SET_TO]->isChecked());
  _pEditReadSP->setEnabled(_apSP[SP_READ_FROM]->isChecked());
  _pEditSetSP->setEnabled(_apSP[SP_SET_TO]->isChecked());
}

void CProjectWizard::OnRadioButtonPCRegInitStateChanged() {
  _UpdateLocationBoxes();
}

void CProjectWizard::OnRadioButtonSPRegInitStateChanged() {
  _SPChosenByUser = true;
  _UpdateLocationBoxes();
}

//
// File choosers
//

QString CProjectWizard::_ChooseOpenFile(const QString& Caption, const QString& Dir,
                                        const QString& Filter) {
  return ShowOpenFileDialog(this, GetMainWindowWidget(), Caption, Dir, Filter);
}

void CProjectWizard::OnButtonSelectCpuSvdFilePressed() {
  const QString Current = _pComboCpuSvd->currentData().toString();
  const QString Dir =
      _pComboCpuSvd->currentText().isEmpty() ? APP_GetProjectDir() : YFile::GetDirPath(Current);
  const QString Path =
      _ChooseOpenFile(QStringLiteral("Open File"), Dir,
                      YFile::SvdFileFilter() + QStringLiteral(";;") + YFile::AllFilesFilter());
  if (Path.isEmpty() || _SelectCpuSvdFile(Path)) return;
  _AddCpuSvdFile(Path);
  _pCpuSvdProxy->sort(0, Qt::AscendingOrder);
  _SelectCpuSvdFile(Path);
}

void CProjectWizard::OnButtonSelectPeripheralsPressed() {
  const QString Text = _pEditPeripherals->text();
  const QString Path =
      _ChooseOpenFile(QStringLiteral("SVD File (Peripherals)"),
                      APP_GetDefaultDir(Text.isEmpty() ? QStringLiteral("*.svd") : Text),
                      YFile::SvdFileFilter() + QStringLiteral(";;") + YFile::AllFilesFilter());
  if (!Path.isEmpty()) _pEditPeripherals->setText(Path);
}

void CProjectWizard::OnButtonSelectProgramFilePressed() {
  const QString Path = _ChooseOpenFile(
      QStringLiteral("Open File"), APP_GetDefaultDir(_pEditProgram->text()),
      YFile::ProgramFileFilter(true) + QStringLiteral(";;") + YFile::AllFilesFilter());
  if (!Path.isEmpty()) _pEditProgram->setText(Path);
}

void CProjectWizard::OnButtonSelectYelkinScriptFilePressed() {
  const QString Path = _ChooseOpenFile(QStringLiteral("Yelkin Script File"), APP_GetProjectDir(),
                                       YFile::AllFilesFilter());
  if (!Path.isEmpty()) _pEditScript->setText(Path);
}

void CProjectWizard::OnButtonSelectYelkinLogFilePressed() {
  const QString Path =
      ShowSaveFileDialog(this, GetMainWindowWidget(), QStringLiteral("Yelkin Log File"),
                         APP_GetProjectDir(), YFile::AllFilesFilter(), false);
  if (!Path.isEmpty()) _pEditLog->setText(Path);
}
