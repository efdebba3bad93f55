// The project wizard's form, built in code with the object names, texts and tab order of its
// design, the settings of its three tables and the connections of its widgets.
#include "project/CProjectWizard.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/styleids.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/colors.h"

namespace {

// Runs from slowest to fastest and holds 21 entries, the same number as the count limits set in
// _BuildPageConnection. A new entry needs both limits raised, or the combo box silently drops
// whatever comes after the 21st.
const char* const _asSpeeds[] = {"1 kHz",   "2 kHz",   "5 kHz",   "10 kHz", "20 kHz", "50 kHz",
                                 "100 kHz", "200 kHz", "500 kHz", "1 MHz",  "2 MHz",  "3 MHz",
                                 "4 MHz",   "5 MHz",   "8 MHz",   "10 MHz", "12 MHz", "15 MHz",
                                 "20 MHz",  "25 MHz",  "50 MHz"};

// Returned without a parent, as from _Label and _Edit; the layout that the button is added to
// hands it to the widget it lies in, which then owns it.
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

// Frame is false for the boxes that sit with a chooser button inside a frame or group box, and
// true for those that stand alone in a grid.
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
  // Stretch 1 gives all spare width to the box, so the button keeps its own size when the dialog
  // is resized.
  pLayout->addWidget(pBox, 1);
  // A null pButton gives a frame with the box alone.
  if (pButton != nullptr) pLayout->addWidget(pButton);
  return p;
}

} // namespace

//
// Form
//

void CProjectWizard::_BuildForm() {
  // Passing this installs the layout on the dialog, so widgets added to it become children of the
  // dialog at once. The tab order set at the end of this method depends on that.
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
  // The order of these four calls must follow the PAGE_ constants, because a page's index in the
  // stack is its PAGE_ value. PAGE_CONNECTION is 1, for example, so the connection page has to be
  // added second; CheckPage sorts the typed values by the same numbers.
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
  // With ActionRole the button box emits neither accepted nor rejected for these buttons. A click
  // on Cancel therefore closes nothing by itself; all three act only through the connections made
  // in _Connect.
  for (QPushButton* p : {_pButtonBack, _pButtonNext, _pButtonCancel})
    pBox->addButton(p, QDialogButtonBox::ActionRole);
  pLayout->addWidget(pBox);
  // setTabOrder works only on widgets of the same window, so it has to come after the stack and
  // the button box have been added to the dialog's layout.
  setTabOrder(pBox, _pEditDevice);
  QWidget* apOrder[] = {_pEditDevice,      _pButtonDevice,      _pComboCpuSvd, _pButtonCpuSvd,
                        _pEditPeripherals, _pButtonPeripherals, _pComboTIF,    _pComboSpeed,
                        _pComboHostIF,     _pEditHostOption,    _pTableUSB,    _pTableIP,
                        _pEditProgram,     _pButtonProgram};
  // Each call puts the second widget directly behind the first, so the chain has to be built from
  // front to back: 14 widgets give 13 calls, starting with the device box and its chooser.
  for (size_t i = 1; i < sizeof(apOrder) / sizeof(apOrder[0]); i++)
    setTabOrder(apOrder[i - 1], apOrder[i]);
}

// Creates the page's member widgets and returns the page without a parent; the stack takes it over
// in _BuildForm. The lists and the flash bank table are left empty here.
QWidget* CProjectWizard::_BuildPageTarget() {
  QWidget* pPage = new QWidget;
  pPage->setObjectName(QStringLiteral("pageTargetSettings"));
  QGridLayout* pGrid = new QGridLayout(pPage);
  _pEditDevice = _Edit("editBoxTargetDevice", false);
  _pEditDevice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _pButtonDevice = _ChooseButton("buttonSelectDevice");
  // The project gets the path from the current item's data, not its visible text, so each item
  // added to this box must carry its path as data.
  _pComboCpuSvd = new QComboBox;
  _pComboCpuSvd->setObjectName(QStringLiteral("comboBoxCpuSvdFile"));
  _pComboCpuSvd->setFrame(false);
  _pButtonCpuSvd = _ChooseButton("buttonSelectCpuSvdFile");
  // BuildProject passes the current item's data to Project.ConfigDisassembly and leaves the
  // command out when that data is empty.
  _pComboInstSet = new QComboBox;
  _pComboInstSet->setObjectName(QStringLiteral("comboBoxInstSetExtensions"));
  _pComboInstSet->setFrame(false);
  // Label and box share one frame, so a single call on the frame can show or hide the whole row.
  _pFrameInstSet = new QFrame;
  _pFrameInstSet->setObjectName(QStringLiteral("frameInstSetExtension"));
  QHBoxLayout* pInst = new QHBoxLayout(_pFrameInstSet);
  pInst->setContentsMargins(0, 0, 0, 0);
  pInst->addWidget(_Label("labelDasmOptions", "Instruction Set Extension"));
  pInst->addWidget(_pComboInstSet, 1);
  _pEditPeripherals = _Edit("editBoxTargetPeripherals", false);
  _pButtonPeripherals = _ChooseButton("buttonSelectPeripherals");
  // This table class is used for its settable icon position and text elision, which _SetupTables
  // fills in.
  _pTableBanks = new CTableIconPosWidget;
  _pTableBanks->setObjectName(QStringLiteral("tableWidgetFlashBanks"));
  // r is the next free grid row: a label uses r and the widget beside it uses r++, so the device
  // row takes cells (0,0) and (0,1) and leaves r at 1. Entries that fill the whole width span two
  // columns and advance r themselves. To insert a row, keep exactly one increment per row.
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
  // BuildProject writes the selected text unchanged as the argument of Project.SetTargetIF, so
  // these are command values as well as labels. Rewording one changes the generated project.
  _pComboTIF->addItems({QStringLiteral("JTAG"), QStringLiteral("cJTAG"), QStringLiteral("SWD")});
  _pComboSpeed = new QComboBox;
  _pComboSpeed->setObjectName(QStringLiteral("comboBoxTIFSpeed"));
  // Editable, so that a speed outside the list can be typed. What is typed is read through
  // currentText, and CheckPage refuses it if it does not parse as a speed.
  _pComboSpeed->setEditable(true);
  // Keeps a typed speed from being added to the list when Enter is pressed.
  _pComboSpeed->setInsertPolicy(QComboBox::NoInsert);
  for (const char* s : _asSpeeds)
    _pComboSpeed->addItem(QLatin1String(s));
  // A box at its maximum count ignores further items and cuts off surplus ones, so this limit must
  // not be lower than the number of entries in _asSpeeds.
  _pComboSpeed->setMaxCount(21);
  _pComboSpeed->setMaxVisibleItems(21);
  _pComboHostIF = new QComboBox;
  _pComboHostIF->setObjectName(QStringLiteral("comboBoxHostInterface"));
  // These texts too go into the project as they stand, as the first argument of Project.SetHostIF;
  // the host option is the second.
  _pComboHostIF->addItems({QStringLiteral("USB"), QStringLiteral("IP")});
  // The caption fits USB, which is the current item of the host interface box because it was added
  // first.
  _pLabelHostOption = _Label("labelHostOption", "Serial No (optional)");
  _pEditHostOption = _Edit("editBoxHostOption", true);
  // Builds one captioned probe table and hands back the frame and the table through the two
  // pointers, so that the USB and IP tables share the same structure.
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
  // The file is optional because BuildProject leaves out File.Open when the box is empty.
  pLayout->addWidget(
      _Label("labelProgramFile", "ELF, Motorola S-record, Intel Hex, or Binary file (optional)"));
  pLayout->addWidget(_BoxFrame("frameProgramFile", _pEditProgram, _pButtonProgram));
  // Takes up the spare height, so the label and the box stay at the top of the page.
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
  // A location box starts disabled because neither of the modes checked below uses one.
  auto Disabled = [](const char* sName) {
    QLineEdit* p = _Edit(sName, true);
    p->setEnabled(false);
    return p;
  };
  // The groups' button orders; the boxes follow the buttons they belong to.
  _apPC[PC_NOT_SET] = Radio("radioButtonDoNotSetPC", "Do not set");
  // The index is a position in the array, not the mode: PC_READ_FROM is 1 while INIT_READ_FROM is
  // 3. The start-up record takes the button's group id, so never pass an array index on as a mode.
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
  // The starting choices, entry point and vector table, both come from the program file, which is
  // why the note at the bottom of this page exists.
  _apPC[PC_ENTRY_POINT]->setChecked(true);
  _apSP[SP_VECTOR_TABLE]->setChecked(true);
  _pEditReadPC = Disabled("lineEditReadFromLocationPC");
  _pEditSetPC = Disabled("lineEditLocationPC");
  _pEditReadSP = Disabled("lineEditReadFromLocationSP");
  _pEditSetSP = Disabled("lineEditLocationSP");
  QGroupBox* pPC = new QGroupBox(QStringLiteral("Initial PC (after download and reset)"));
  pPC->setObjectName(QStringLiteral("groupBoxInitialPC"));
  QGridLayout* pPCLayout = new QGridLayout(pPC);
  // The rows on screen follow their own order, not that of the array: the entry point is at index
  // 3 but in row 0. Each location box shares a row with the button that uses it.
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
  // Here the group box title takes the place of a label, and the edit box gets all the spare
  // width.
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
  _pLabelProgramNote = _Label("labelProgramNote",
                              "No program file is chosen: the ELF entry point and the base address "
                              "vector table come from it, so the project could not set the initial "
                              "PC or stack pointer at connect. Choose a program file on the "
                              "Program File page, or another initial PC and stack pointer here.");
  _pLabelProgramNote->setWordWrap(true);
  // An explicitly hidden widget stays hidden when the dialog is shown, so the note appears only
  // after something shows it.
  _pLabelProgramNote->hide();
  pGrid->addWidget(_pLabelProgramNote, 3, 0, 1, 2);
  return pPage;
}

// The three tables: not editable, Tab leaves them, one whole row selected, rows one line of
// the application font high. Sorting stays off in the bank table, so that row j shows bank j.
void CProjectWizard::_SetupTables() {
  const int RowHeight = GetAppFontLineHeight(FONT_APP) + 7;
  // Read once, so the dialog must already have its final size. At a width of 640 this leaves 590
  // pixels to share out among the columns.
  const int Usable = width() - 50;
  auto Setup = [RowHeight](QTableWidget* p, const QStringList& Headers, double Share, int Usable) {
    // The columns must exist first: header labels are set only for columns already there, and the
    // width loop below runs over columnCount.
    p->setColumnCount((int)Headers.size());
    p->setHorizontalHeaderLabels(Headers);
    p->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p->setTabKeyNavigation(false);
    p->setSelectionMode(QAbstractItemView::SingleSelection);
    p->setSelectionBehavior(QAbstractItemView::SelectRows);
    p->setSortingEnabled(false);
    p->horizontalHeader()->setHighlightSections(false);
    // The last column takes what rounding and the shares leave over. With 590 pixels and a share
    // of 0.33 each column is set to 194, 582 in all, and the last one grows to fill the rest.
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
  // The IP table has a fourth column, so its share drops to 0.25: 147 pixels each at 590, which
  // still fits without scrolling sideways.
  Setup(_pTableIP, Probe + QStringList{QStringLiteral("IP Address")}, 0.25, Usable);
}

// Needs the whole form, and also the flash drop-down and both button groups, which _BuildForm does
// not create. Connecting a null sender only logs a warning, so a wrong order would leave a control
// dead without any other sign.
void CProjectWizard::_Connect() {
  connect(_pButtonDevice, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectDevicePressed);
  connect(_pButtonPeripherals, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectPeripheralsPressed);
  connect(_pButtonCpuSvd, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectCpuSvdFilePressed);
  connect(_pTableBanks, &QTableWidget::cellClicked, this, &CProjectWizard::OnFlashBanksCellClicked);
  // textActivated comes only from a choice by the user, even when the same item is picked again,
  // so filling the drop-down from code does not change a bank's loader.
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
  // textChanged also fires when code sets the text, so a device put in by the program is validated
  // just like a typed one.
  connect(_pEditDevice, &QLineEdit::textChanged, this, &CProjectWizard::ValidatePageTargetSettings);
  connect(_pComboHostIF, &QComboBox::currentIndexChanged, this,
          &CProjectWizard::OnComboBoxHostInterfaceItemChanged);
  connect(_pStack, &QStackedWidget::currentChanged, this, &CProjectWizard::OnCurrentPageChanged);
  // The signal also carries the previous cell, which the lambda drops. It follows keyboard moves
  // as well as clicks, and Row is -1 when no cell is current any more, for example after the table
  // is emptied.
  connect(_pTableIP, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnTableWidgetIPCellChanged(Row, Col); });
  connect(_pTableUSB, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnTableWidgetUSBCellChanged(Row, Col); });
  // This also fires when code writes the box. setText emits nothing for an unchanged text, which
  // is what ends a round trip between the box and the tables' slots.
  connect(_pEditHostOption, &QLineEdit::textChanged, this,
          &CProjectWizard::OnEditBoxHostOptionTextChanged);
  // idClicked reports only clicks by the user. Code that checks a button with setChecked does not
  // run these slots and must update whatever depends on the choice itself.
  connect(_pGroupPC, &QButtonGroup::idClicked, this,
          &CProjectWizard::OnRadioButtonPCRegInitStateChanged);
  connect(_pGroupSP, &QButtonGroup::idClicked, this,
          &CProjectWizard::OnRadioButtonSPRegInitStateChanged);
}
