// The project wizard: its page navigation, the device and core choice with what follows
// from the core, the file choosers and the inputs kept between runs.
#include "project/CProjectWizard.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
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

#include <vector>

#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CDeviceSelectionDialog.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "project/probesettings.h"
#include "script/action.h"

namespace {

// Shared by every wizard object in the process. It starts empty, and LoadCorePlugin checks for
// that before calling it.
CProjectWizard::CORE_PLUGIN_LOADER _pfLoadCorePlugin;

// Restoring and saving both go through this one settings path, so a key written by _SaveInputs is
// found again by _RestoreInputs. The list is built on the first call and lives until the process
// ends, which makes returning a reference valid.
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

// Core families whose programs start with a vector table holding the initial SP.
bool _HasVectorTableSP(I8 Family) {
  // Family is the top byte of the core id, as _InitSPDefault cuts it out. An unknown device has
  // core id 0, hence family 0, and gives false.
  return Family == 1 || Family == 3 || Family == 6 || Family == 14;
}

// Selects the entry with exactly the text; none when there is no such entry.
void _SelectText(QComboBox* pBox, const QString& Text) {
  // findText gives -1 without a match, and setCurrentIndex(-1) deselects. A stored text that is no
  // longer offered therefore leaves the box without a selection instead of on a wrong entry.
  pBox->setCurrentIndex(pBox->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

// Replaces the loader installed before; an empty function uninstalls it.
void CProjectWizard::SetCorePluginLoader(CORE_PLUGIN_LOADER pfLoad) {
  _pfLoadCorePlugin = std::move(pfLoad);
}

// Gives the loader's own result unchanged, or -1 while no loader is installed.
int CProjectWizard::LoadCorePlugin(int CoreId, bool AllowDialogs) {
  return _pfLoadCorePlugin ? _pfLoadCorePlugin(CoreId, AllowDialogs) : -1;
}

// The order of the steps matters: _BuildForm comes first because the following lines use its
// widgets, the lists are filled before _RestoreInputs selects entries in them, and the page and
// core handlers run last because they work on the restored inputs.
CProjectWizard::CProjectWizard(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("ProjectWizard"));
  _BuildForm();
  resize(FORM_WIDTH, FORM_HEIGHT);
  InitDialogAppearance(this);
  ACTION_LinkWidgetActions(this);
  setWindowTitle(QStringLiteral("New Project Wizard"));
  setWindowIcon(GetIcon(QStringLiteral("wand.png")));
  SetWidgetBackgroundRole(_pEditDevice, QPalette::Window);
  // The device text changes only through _RestoreInputs and the selection dialog, so
  // _GetDeviceName has to cope only with the forms those two write.
  _pEditDevice->setReadOnly(true);
  _pButtonDevice->setEnabled(true);
  const int FrameHeight = _pEditDevice->fontMetrics().height() + 8;
  for (const char* sFrame :
       {"frameTargetDevice", "frameCpuSvd", "frameTargetPeripherals", "frameProgramFile"}) {
    // The frames are looked up by object name; a name that is not found is skipped silently, so
    // renaming a frame in the form loses its height limit without an error.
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
  // Index 0 of the host interface box stands for USB and index 1 for IP; OnCurrentPageChanged
  // relies on the same order.
  _pFrameUSB->setVisible(_pComboHostIF->currentIndex() == 0);
  _pFrameIP->setVisible(_pComboHostIF->currentIndex() == 1);
  _pGroupPC = new QButtonGroup(this);
  _pGroupSP = new QButtonGroup(this);
  // The modes serve as button ids, so checkedId() gives the initialisation mode directly. Each
  // table must keep the order of its button array, because the loops below pair them by index. The
  // SP table has no entry-point mode and is therefore one shorter.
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
  // Derives the core's settings from the restored device. When the core's own register file is
  // listed, it replaces the selection just restored from the settings; with an unknown device the
  // id is 0 and nothing changes.
  OnCoreSelectionChanged((int)_GetCoreId());
}

// Runs however the dialog was left, so the inputs of a cancelled wizard are kept too. The widgets
// can still be read here because QWidget deletes its children only after this body.
CProjectWizard::~CProjectWizard() {
  _SaveInputs();
}

//
// Inputs kept between runs
//

void CProjectWizard::_RestoreInputs() {
  auto Read = [](const char* sKey) {
    return AppSettings::Value(_Group(), QLatin1String(sKey)).toString();
  };
  QString Device = Read("Device");
  // A device already configured takes precedence over the one stored by the last run. GetIfCreated
  // is used so that opening the wizard does not create the device object.
  if (const CDevice* pDevice = CDevice::GetIfCreated()) {
    const DEV_CONFIG& Config = pDevice->GetConfig();
    // strnlen bounds the read to the array, so a name that fills it without a terminator is
    // handled as well.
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
  // The register file is stored and found again by its display text, not by its path, so it
  // depends on the list being filled already.
  _SelectText(_pComboCpuSvd, Read("CpuSvdFile"));
}

void CProjectWizard::_SaveInputs() {
  auto Write = [](const char* sKey, const QString& Value) {
    AppSettings::SetValue(_Group(), QLatin1String(sKey), Value);
  };
  // Stored without the bracketed suffix that the edit field may show.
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
  // The checks are repeated on each show, since the device text and the host interface decide what
  // is enabled and visible.
  CDialog::showEvent(pEvent);
  CenterOnParent(this);
  ValidatePageTargetSettings();
  OnComboBoxHostInterfaceItemChanged();
}

void CProjectWizard::ValidatePageTargetSettings() {
  // Any text counts as a device here; whether the name is known is not checked.
  _pButtonNext->setEnabled(!_pEditDevice->text().isEmpty());
}

void CProjectWizard::OnCurrentPageChanged(int NewPage) {
  // Protects the title table, which has four rows; a stacked widget without pages reports index
  // -1.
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
    // Searching for emulators happens only while the system variable allows it. Any index other
    // than 0, including -1 for no selection, takes the IP list.
    if (SYSVAR_GetInt(VAR_ALLOW_ENUMERATE_EMUS) != 0) {
      if (_pComboHostIF->currentIndex() != 0)
        UpdateEmulatorList_IP();
      else
        UpdateEmulatorList_USB();
    }
    break;
  case PAGE_ADDITIONAL:
    // Done on entering the page because the default follows from the core, which may have changed
    // on an earlier page since the last visit.
    _InitSPDefault();
    _UpdateProgramNote();
    break;
  default:
    break;
  }
  // With four pages, page 3 gives 3 + 1 == 4 and the button becomes Finish; going back to page 2
  // turns it into Next again.
  const bool Last = NewPage + 1 == _pStack->count();
  _pButtonNext->setText(Last ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
  _pButtonBack->setEnabled(NewPage > 0);
}

void CProjectWizard::OnButtonNextPressed() {
  const int Page = _pStack->currentIndex();
  // _RefusePage can hold the user on any page but the last, which goes straight to
  // OnButtonFinishPressed. Going back is not checked.
  if (Page + 1 < _pStack->count() && _RefusePage(Page)) return;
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
  // Cuts at the last "(", so "ABC123 (Big Endian)" gives "ABC123". A text without a bracket is
  // returned as it is.
  const QString Text = _pEditDevice->text();
  const int Open = (int)Text.lastIndexOf(QLatin1Char('('));
  return Open < 0 ? Text : Text.left(Open).trimmed();
}

// Gives 0 both when no device object exists and when the name is unknown; callers treat 0 as "no
// core".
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
  // At least one element is allocated so that data() is a usable pointer even without devices; the
  // capacity passed on stays 0 in that case.
  std::vector<DEVICE_LIST_ITEM> aItem(Capacity > 0 ? (size_t)Capacity : 1u);
  // Clearing by bytes requires DEVICE_LIST_ITEM to stay a plain structure without constructors or
  // owning members.
  memset(aItem.data(), 0, aItem.size() * sizeof(aItem[0]));
  const int Count = CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), Capacity);
  const DEVICE_SELECTION Choice = CDeviceSelectionDialog::SelectDevice(
      GetMainWindowWidget(), aItem.data(), Count, nullptr, 0, Current);
  if (!Choice.Accepted) return;
  QString Text = Choice.DeviceName;
  // The suffix is for display; _GetDeviceName strips it before the name is looked up or stored.
  if (!Text.isEmpty() && Choice.BigEndian) Text += QStringLiteral(" (Big Endian)");
  _pEditDevice->setText(Text);
  OnCoreSelectionChanged(Choice.CoreId);
}

void CProjectWizard::OnCoreSelectionChanged(int YelkinCoreID) {
  // Without a valid core the plug-in, register file, extension list and flash banks stay as they
  // were.
  if (YelkinCoreID <= 0) return;
  // A stack pointer choice belongs to the core it was made for; clearing the flag lets
  // _InitSPDefault set the new core's default.
  _SPChosenByUser = false;
  // Must come before _FillInstSetExtensionList, which reads its entries from the loaded plug-in.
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
  // Rows are added to the source model, while the box shows the sorted proxy. Box indexes are
  // therefore proxy rows and must not be used on _pCpuSvdModel.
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
  // Qt::UserRole is the role QComboBox reads by default in itemData and currentData, which is how
  // the path is recovered from a selected entry.
  pItem->setData(Path, Qt::UserRole);
  _pCpuSvdModel->appendRow(pItem);
}

// Compares base names only, ignoring folders. The whole list is searched for an exact match before
// a prefix is accepted: for "CoreA" among "CoreA2" and "CoreA", the second entry wins although the
// first one also starts with it. Gives false and leaves the selection alone when neither pass
// matches.
bool CProjectWizard::_SelectCpuSvdFile(const QString& Path) {
  const QString Wanted = YFile::GetBaseName(Path);
  // Every string starts with an empty one, so without this test an empty path would select the
  // first entry.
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
    // Index -1 with a null record asks for the number of entries. The bounds turn a negative
    // answer into no entries and keep a plug-in's excessive count from stalling the loop.
    const int Count = qBound(0, pAPI->pfListQuery(-1, nullptr), 4096);
    for (int i = 0; i < Count; i++) {
      // Cleared for each entry, so nothing of the previous record shows through if the plug-in
      // fills only some fields.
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
  // "None", with an empty value, is added only when there is something to choose from. Otherwise
  // the count stays 0, by which OnCoreSelectionChanged hides the frame.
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
  // The family is the top byte: 0x06000000 >> 24 gives 6, which selects the vector table, while
  // core id 0 gives family 0 and "not set".
  const I8 Family = (I8)(_GetCoreId() >> 24);
  _apSP[_HasVectorTableSP(Family) ? SP_VECTOR_TABLE : SP_NOT_SET]->setChecked(true);
  _UpdateLocationBoxes();
}

// Each location field can be edited only while its own radio button is checked.
void CProjectWizard::_UpdateLocationBoxes() {
  _pEditReadPC->setEnabled(_apPC[PC_READ_FROM]->isChecked());
  _pEditSetPC->setEnabled(_apPC[PC_SET_TO]->isChecked());
  _pEditReadSP->setEnabled(_apSP[SP_READ_FROM]->isChecked());
  _pEditSetSP->setEnabled(_apSP[SP_SET_TO]->isChecked());
}

void CProjectWizard::OnRadioButtonPCRegInitStateChanged() {
  _UpdateLocationBoxes();
  _UpdateProgramNote();
}

void CProjectWizard::OnRadioButtonSPRegInitStateChanged() {
  // From here on _InitSPDefault keeps the choice when the page is entered again, until another
  // core is selected.
  _SPChosenByUser = true;
  _UpdateLocationBoxes();
  _UpdateProgramNote();
}

// The ELF entry point and the vector table come from the program: without one, the hooks the
// project gets fail at every connect.
void CProjectWizard::_UpdateProgramNote() {
  const int PC = _pGroupPC->checkedId();
  const bool NeedsProgram = PC == INIT_ENTRY_POINT || PC == INIT_VECTOR_TABLE ||
                            _pGroupSP->checkedId() == INIT_VECTOR_TABLE;
  // A program path of blanks only counts as no program.
  _pLabelProgramNote->setVisible(NeedsProgram && _pEditProgram->text().trimmed().isEmpty());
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
  // A true result means that a listed entry was selected, so nothing has to be added.
  if (Path.isEmpty() || _SelectCpuSvdFile(Path)) return;
  _AddCpuSvdFile(Path);
  // Sorting can move the new entry, so it is selected afterwards by its path rather than by its
  // position. A file that _AddCpuSvdFile turned down is not found, and the selection stays.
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
  // A save dialog, because the log file is an output and need not exist yet. As in the other
  // choosers, an empty path leaves the field unchanged.
  const QString Path =
      ShowSaveFileDialog(this, GetMainWindowWidget(), QStringLiteral("Yelkin Log File"),
                         APP_GetProjectDir(), YFile::AllFilesFilter(), false);
  if (!Path.isEmpty()) _pEditLog->setText(Path);
}
