// The probe settings dialog: summaries of the probe settings text, the three sub-dialogs that
// edit its sections, the probe script file, and the commands that apply or save the edits.
#include "project/probesettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "core/appinfo.h"
#include "core/const.h"
#include "core/log.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devconfig.h"
#include "gui/widgets/CDeviceSelectionDialog.h"
#include "gui/widgets/CHostInterfaceDialog.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CTargetInterfaceDialog.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/winhelpers.h"
#include "project/CProject.h"
#include "script/action.h"

namespace {

// Empty until SetCorePluginLoader is called; _ApplySettings tests it first, so the dialog also
// works without a loader.
CYelkinSettingsDialog::CORE_PLUGIN_FUNC _pfLoadCorePlugin;
// Kept outside the dialog object, so it outlives the dialog and GetChosenCoreId can be asked
// afterwards. It is 0 until a selection is accepted.
int _ChosenCoreId = 0; // core id of the last accepted device selection of the run

// The interfaces the summary and the commands name; any other value has an empty name. 3 is
// reserved here: no probe of this program offers it.
const struct {
  I32 Value;
  const char* sName;
} _aDialogTIF[] = {{0, "JTAG"}, {1, "SWD"}, {7, "cJTAG"}};

// An interface that is not in the table, such as 3, gives an empty name, and the summary then
// starts with the colon.
QString _TIFName(I32 Value) {
  for (const auto& e : _aDialogTIF) {
    if (e.Value == Value) return QLatin1String(e.sName);
  }
  return QString();
}

// The record starts uninitialized and relies on ParseSettings to assign each field, even after a
// failed parse. A field added to the record has to be read there too, or the comparisons below
// would use an indeterminate value.
PROBE_SETTINGS _Read(const QString& Text) {
  PROBE_SETTINGS s;
  CYelkinSettingsText::ParseSettings(Text, &s);
  return s;
}

// The three comparisons split the fields of the record by the command list that has to run when
// one of them changes. A new field belongs in one of them, or its change is not applied.
bool _DeviceDiffers(const PROBE_SETTINGS& n, const PROBE_SETTINGS& s) {
  return n.DeviceName != s.DeviceName || n.Endian != s.Endian || n.CoreIndex != s.CoreIndex;
}

// Speed is compared together with its two flags, and both scan-chain values count even when
// MultipleTargets is off.
bool _TargetIFDiffers(const PROBE_SETTINGS& n, const PROBE_SETTINGS& s) {
  return n.TargetIF != s.TargetIF || n.Speed != s.Speed || n.UseAdaptive != s.UseAdaptive ||
         n.UseMaxSpeed != s.UseMaxSpeed || n.MultipleTargets != s.MultipleTargets ||
         n.DRPre != s.DRPre || n.IRPre != s.IRPre;
}

// The serial number and the host name are compared whatever the connect mode is, so a change to
// the one not in use also runs the host command.
bool _HostIFDiffers(const PROBE_SETTINGS& n, const PROBE_SETTINGS& s) {
  return n.USBSerialNo != s.USBSerialNo || n.ConnectMode != s.ConnectMode ||
         n.UseSerialNo != s.UseSerialNo || n.HostName != s.HostName;
}

} // namespace

void CYelkinSettingsDialog::SetCorePluginLoader(CORE_PLUGIN_FUNC pfLoad) {
  _pfLoadCorePlugin = std::move(pfLoad);
}

int CYelkinSettingsDialog::GetChosenCoreId() {
  return _ChosenCoreId;
}

//
// Construction
//

CYelkinSettingsDialog::CYelkinSettingsDialog(QWidget* pParent) : CDialog(pParent) {
  CDevice* pDevice = CDevice::GetInstance();
  SetSettingsText(QString::fromUtf8(pDevice->GetConfigXml()));
  // This copy is the reference for _ApplySettings and the text that reject returns to; showEvent
  // takes it anew.
  _SettingsTextAtShow = GetSettingsText();
  _ScriptFile = QString::fromUtf8(pDevice->GetConfig().acScriptFile);
  _ScriptFileAtStart = _ScriptFile;
  _BuildForm();
  InitDialogAppearance(this);
  // The text is set before the signals are connected, so filling the field does not run the change
  // handler.
  m_pEditScriptFile->setText(_ScriptFile);
  _ConnectSignals();
  _UpdateDisplay();
}

CYelkinSettingsDialog::~CYelkinSettingsDialog() = default;

// A label above a frame holding a line edit and its "..." button.
QFrame* CYelkinSettingsDialog::_AddSetting(const char* sName, const QString& Label,
                                           QLineEdit** ppEdit, QToolButton** ppButton) {
  QLabel* pLabel = new QLabel(Label, this);
  // The object names are put together from sName: TargetDevice gives labelTargetDevice, which
  // _BuildForm looks up later.
  pLabel->setObjectName(QStringLiteral("label") + QLatin1String(sName));
  // layout() is the main column, so _BuildForm has to create it before the first call.
  layout()->addWidget(pLabel);
  QFrame* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame") + QLatin1String(sName));
  QHBoxLayout* pRow = new QHBoxLayout(pFrame);
  pRow->setContentsMargins(0, 0, 0, 0);
  *ppEdit = new QLineEdit(pFrame);
  (*ppEdit)->setObjectName(QStringLiteral("editBox") + QLatin1String(sName));
  (*ppEdit)->setFrame(false);
  *ppButton = new QToolButton(pFrame);
  (*ppButton)->setText(QStringLiteral("..."));
  (*ppButton)->setToolTip(QStringLiteral("Choose via Dialog"));
  (*ppButton)->setIcon(QIcon(QStringLiteral(":/Resources/Icons/pencil.png")));
  pRow->addWidget(*ppEdit);
  pRow->addWidget(*ppButton);
  layout()->addWidget(pFrame);
  return pFrame;
}

void CYelkinSettingsDialog::_BuildForm() {
  setObjectName(QStringLiteral("YelkinSettingsDialog"));
  setWindowTitle(QStringLiteral("Yelkin Settings"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
  QVBoxLayout* pMain = new QVBoxLayout(this);
  m_pFrameYelkinInfo = new QGroupBox(QStringLiteral("Yelkin"), this);
  m_pFrameYelkinInfo->setObjectName(QStringLiteral("frameYelkinInfo"));
  QGridLayout* pGrid = new QGridLayout(m_pFrameYelkinInfo);
  // The row number links the names, the captions and the pointers picked below: row 2 is the
  // library version and row 3 its path. Moving a row means changing all of them.
  const char* const asRow[4][2] = {{"labelModelText", "labelModel"},
                                   {"labelSerialNoText", "labelSerialNo"},
                                   {"labelDLLVersionText", "labelDLLVersion"},
                                   {"labelDLLPathText", "labelDLLPath"}};
  const QString aText[4] = {QStringLiteral("Model:"), QStringLiteral("Serial-No:"),
                            QStringLiteral("API/DLL Version:"), QStringLiteral("DLL Path:")};
  QLabel* apValue[4] = {};
  QLabel* apText[4] = {};
  for (int r = 0; r < 4; r++) {
    apText[r] = new QLabel(aText[r], m_pFrameYelkinInfo);
    apText[r]->setObjectName(QLatin1String(asRow[r][0]));
    apValue[r] = new QLabel(m_pFrameYelkinInfo);
    apValue[r]->setObjectName(QLatin1String(asRow[r][1]));
    pGrid->addWidget(apText[r], r, 0);
    pGrid->addWidget(apValue[r], r, 1);
  }
  pGrid->setColumnStretch(1, 1);
  m_pLabelModel = apValue[0];
  m_pLabelSerialNo = apValue[1];
  m_pLabelDLLVersionText = apText[2];
  m_pLabelDLLVersion = apValue[2];
  m_pLabelDLLPathText = apText[3];
  m_pLabelDLLPath = apValue[3];
  pMain->addWidget(m_pFrameYelkinInfo);
  m_pFrameTargetDevice = _AddSetting("TargetDevice", QStringLiteral("Target Device"),
                                     &m_pEditTargetDevice, &m_pButtonSelectDevice);
  // _AddSetting names the label, the frame and the edit field but not the button, so each caller
  // does it.
  m_pButtonSelectDevice->setObjectName(QStringLiteral("buttonSelectDevice"));
  QFrame* pTif = _AddSetting("TargetInterface", QStringLiteral("Target Interface"),
                             &m_pEditTargetInterface, &m_pButtonSelectTargetIF);
  m_pButtonSelectTargetIF->setObjectName(QStringLiteral("buttonSelectTargetIF"));
  QFrame* pHost = _AddSetting("HostInterface", QStringLiteral("Host Interface"),
                              &m_pEditHostInterface, &m_pButtonSelectHostIF);
  m_pButtonSelectHostIF->setObjectName(QStringLiteral("buttonSelectHostIF"));
  QFrame* pScript = _AddSetting("YelkinScriptFile", QStringLiteral("Yelkin Script"),
                                &m_pEditScriptFile, &m_pButtonSelectScriptFile);
  m_pButtonSelectScriptFile->setObjectName(QStringLiteral("buttonSelectYelkinScriptFile"));
  // _AddSetting returns only the frame, so the two labels are found by name. A changed name would
  // give null here, and the click handlers read the label texts through these pointers.
  m_pLabelTargetDevice = findChild<QLabel*>(QStringLiteral("labelTargetDevice"));
  m_pLabelHostInterface = findChild<QLabel*>(QStringLiteral("labelHostInterface"));
  m_pLine = new QFrame(this);
  m_pLine->setObjectName(QStringLiteral("line"));
  m_pLine->setFrameShape(QFrame::HLine);
  m_pLine->setFrameShadow(QFrame::Sunken);
  pMain->addWidget(m_pLine);
  m_pButtonBox = new QDialogButtonBox(this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  // Only the caption changes; the button remains the standard Save button, so _ConnectSignals can
  // still ask the box for it.
  m_pButtonBox->addButton(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  m_pButtonBox->addButton(QDialogButtonBox::Ok);
  m_pButtonBox->addButton(QDialogButtonBox::Cancel);
  pMain->addWidget(m_pButtonBox);
  // The summaries are read-only but enabled, on the window colour; every frame one line high.
  for (QLineEdit* pEdit : {m_pEditTargetDevice, m_pEditTargetInterface, m_pEditHostInterface}) {
    pEdit->setReadOnly(true);
    SetWidgetBackgroundRole(pEdit, QPalette::Window);
  }
  // The frame height also sets the dialog's width in showEvent. A font height of 16 allows frames
  // of 24 pixels.
  const int MaxHeight = QFontMetrics(QApplication::font()).height() + 8;
  for (QFrame* pFrame : {m_pFrameTargetDevice, pTif, pHost, pScript})
    pFrame->setMaximumHeight(MaxHeight);
}

void CYelkinSettingsDialog::_ConnectSignals() {
  connect(m_pButtonSelectDevice, &QToolButton::clicked, this,
          &CYelkinSettingsDialog::OnButtonSelectDeviceClicked);
  connect(m_pButtonSelectHostIF, &QToolButton::clicked, this,
          &CYelkinSettingsDialog::OnButtonSelectHostInterfaceClicked);
  connect(m_pButtonSelectTargetIF, &QToolButton::clicked, this,
          &CYelkinSettingsDialog::OnButtonSelectTargetInterfaceClicked);
  connect(m_pButtonSelectScriptFile, &QToolButton::clicked, this,
          &CYelkinSettingsDialog::OnButtonSelectYelkinScriptFileClicked);
  // The buttons are connected one by one and not through the accepted signal of the box, so that
  // OK and Save pass through _CheckScriptFile before they accept.
  connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CYelkinSettingsDialog::OnButtonOkClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CYelkinSettingsDialog::OnButtonCancelClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &CYelkinSettingsDialog::OnButtonSaveToProjectClicked);
  // textChanged is sent for typing and for setText alike, so a file picked in the dialog reaches
  // _ScriptFile by the same path.
  connect(m_pEditScriptFile, &QLineEdit::textChanged, this,
          &CYelkinSettingsDialog::OnEditBoxYelkinScriptFileChanged);
}

int CYelkinSettingsDialog::GetResult() {
  return _Result;
}

//
// Showing
//

void CYelkinSettingsDialog::showEvent(QShowEvent* pEvent) {
  CDevice* pDevice = CDevice::GetInstance();
  // The state is taken once per showing, and the device and host interface buttons are locked by
  // this value. The target interface button asks the device again at each click.
  _Connected = pDevice->IsConnected();
  _UpdateDisplay();
  m_pLine->hide();
  m_pFrameYelkinInfo->setVisible(_Connected);
  m_pLabelModel->setText(QString::fromUtf8(pDevice->GetFirmwareStr()).trimmed());
  m_pLabelSerialNo->setText(QString::number(pDevice->GetProbeSerialNo()));
  m_pLabelDLLVersion->setText(pDevice->GetYelkinLibVersionStr());
  const QString Path = QString::fromUtf8(pDevice->GetLibPath());
  m_pLabelDLLPath->setText(Path);
  m_pLabelDLLVersionText->setText(QStringLiteral("API/DLL Version:"));
  m_pLabelDLLPathText->setText(QStringLiteral("DLL Path:"));
  // Caption and value are hidden together when the library has no path to show.
  m_pLabelDLLPath->setVisible(!Path.isEmpty());
  m_pLabelDLLPathText->setVisible(!Path.isEmpty());
  CDialog::showEvent(pEvent);
  // The layout settles here rather than in a nested event loop, which would let timers and
  // queued calls run while the dialog is half shown.
  layout()->activate();
  adjustSize();
  // The width follows from the laid-out frame height, so the layout has to be settled before this:
  // a frame of 24 pixels gives a width of 384. The height is the smallest that holds the content.
  resize(16 * m_pFrameTargetDevice->height(), minimumSizeHint().height());
  // Done after the last resize, since a centred position depends on the final size.
  move(GetDialogCenterPos(this));
  m_pButtonBox->button(QDialogButtonBox::Cancel)->setFocus();
  // Each showing starts a new comparison: reject returns to this text, and _ApplySettings runs
  // commands only for differences from it.
  _SettingsTextAtShow = GetSettingsText();
}

QString CYelkinSettingsDialog::_GetTargetDeviceText() const {
  // Defaults are left out of the summary. A device ABC with core index 1 and big endian reads
  // "ABC, Core #1, Big Endian"; with core 0 and little endian it reads "ABC".
  const PROBE_SETTINGS s = _Read(GetSettingsText());
  QString Text = s.DeviceName;
  if (s.CoreIndex != 0) Text += QStringLiteral(", Core #") + QString::number(s.CoreIndex);
  if (s.Endian != 0) Text += QStringLiteral(", Big Endian");
  return Text;
}

QString CYelkinSettingsDialog::_GetTargetInterfaceText() const {
  const PROBE_SETTINGS s = _Read(GetSettingsText());
  QString Text = _TIFName(s.TargetIF) + QStringLiteral(": ");
  // Automatic and adaptive speed are named from their flags; only a speed without either flag is
  // formatted as a number.
  if (s.UseMaxSpeed)
    Text += QStringLiteral("auto speed");
  else if (s.UseAdaptive)
    Text += QStringLiteral("adaptive speed");
  else
    Text += QString::fromUtf8(CONST_FormatSpeed(s.Speed, true));
  // The scan-chain values also appear without MultipleTargets as soon as one of them is not 0.
  // DRPre 1 and IRPre 4 add ", DRPre=1, IRPre=4".
  if (s.MultipleTargets || s.DRPre != 0 || s.IRPre != 0) {
    Text += QStringLiteral(", DRPre=%1, IRPre=%2").arg(s.DRPre).arg(s.IRPre);
  }
  return Text;
}

QString CYelkinSettingsDialog::_GetHostInterfaceText() const {
  const PROBE_SETTINGS s = _Read(GetSettingsText());
  if (s.ConnectMode == 1) {
    // The serial number is shown only when it selects the probe; otherwise a stored number stays
    // out of the summary.
    return s.UseSerialNo != 0 ? QStringLiteral("USB: SN=") + QString::number(s.USBSerialNo)
                              : QStringLiteral("USB");
  }
  if (s.ConnectMode == 2) return QStringLiteral("TCP/IP: ") + s.HostName;
  // Any other connect mode leaves the field empty.
  return QString();
}

// The summaries hold no state of their own: each is derived again from the settings text, so this
// has to be called after every change to it. The script file is not part of that text and has its
// own edit field.
void CYelkinSettingsDialog::_UpdateDisplay() {
  m_pEditTargetDevice->setText(_GetTargetDeviceText());
  m_pEditTargetInterface->setText(_GetTargetInterfaceText());
  m_pEditHostInterface->setText(_GetHostInterfaceText());
}

//
// The sub-dialogs
//

void CYelkinSettingsDialog::OnButtonSelectDeviceClicked() {
  if (_Connected) {
    ShowSettingLockedWhileDebugging(m_pLabelTargetDevice->text());
    return;
  }
  // The selection works on a copy, so a cancelled one leaves the settings text as it was.
  QString Copy = GetSettingsText();
  const I32 Capacity = CDevice::GetInstance()->GetNumDevices();
  // At least one item is allocated, so data() points to a real element even without devices.
  // GetSupportedDevices still gets the true capacity and returns 0 then.
  std::vector<DEVICE_LIST_ITEM> aItem(Capacity > 0 ? (size_t)Capacity : 1u);
  const I32 Count = GetSupportedDevices(aItem.data(), Capacity);
  QWidget* pMain = GetMainWindowWidget();
  const DEVICE_SELECTION Choice = CDeviceSelectionDialog::SelectDevice(
      pMain != nullptr ? pMain : this, aItem.data(), Count, &Copy, 0, QString());
  if (Choice.Accepted) {
    // Only remembered here; the plug-in is loaded by _ApplySettings once the dialog is accepted.
    _ChosenCoreId = Choice.CoreId;
    _ReplaceSettingsSection(Copy);
  }
  m_pButtonSelectDevice->setFocus();
  _UpdateDisplay();
}

void CYelkinSettingsDialog::OnButtonSelectHostInterfaceClicked() {
  if (_Connected) {
    ShowSettingLockedWhileDebugging(m_pLabelHostInterface->text());
    return;
  }
  CHostInterfaceDialog* pDialog = new CHostInterfaceDialog(this);
  pDialog->SetSettings(GetSettingsText());
  pDialog->exec();
  // exec returns when the sub-dialog has closed, and its edits are taken over only for the result
  // 1. They change this dialog's text and reach the device through _ApplySettings.
  if (pDialog->Result == 1) _ReplaceSettingsSection(pDialog->GetSettings());
  // As a child of this dialog it would otherwise stay until this one is destroyed, one more for
  // each click.
  delete pDialog;
  m_pButtonSelectHostIF->setFocus();
  _UpdateDisplay();
}

void CYelkinSettingsDialog::OnButtonSelectTargetInterfaceClicked() {
  CTargetInterfaceDialog* pDialog = new CTargetInterfaceDialog(this);
  // This sub-dialog also opens while connected. It is told the state before UpdateControls runs,
  // and the settings are loaded after that.
  pDialog->IsConnected = CDevice::GetInstance()->IsConnected();
  pDialog->UpdateControls();
  pDialog->Load(GetSettingsText());
  pDialog->exec();
  if (pDialog->Result == 1) _ReplaceSettingsSection(pDialog->Save());
  delete pDialog;
  m_pButtonSelectTargetIF->setFocus();
  _UpdateDisplay();
}

void CYelkinSettingsDialog::OnButtonSelectYelkinScriptFileClicked() {
  QWidget* pMain = GetMainWindowWidget();
  const QString Path = ShowOpenFileDialog(this, pMain != nullptr ? pMain : this,
                                          QStringLiteral("Yelkin Script File"), APP_GetProjectDir(),
                                          YFile::AllFilesFilter());
  // An empty path keeps the file chosen before. A new one goes through the edit field, whose
  // change handler stores it.
  if (!Path.isEmpty()) m_pEditScriptFile->setText(Path);
  m_pButtonSelectScriptFile->setFocus();
  _UpdateDisplay();
}

void CYelkinSettingsDialog::OnEditBoxYelkinScriptFileChanged(const QString& FilePath) {
  // Half-typed paths are stored as well; whether the file exists is tested only on OK and Save.
  _ScriptFile = FilePath;
}

//
// Closing
//

// False, with the message shown, when a script file is named that does not exist.
bool CYelkinSettingsDialog::_CheckScriptFile() {
  // No script at all is a valid setting. On false the callers do not accept, so the dialog stays
  // open with the path still in its field.
  if (_ScriptFile.isEmpty() || YFile::FileExists(_ScriptFile)) return true;
  ShowMessage(QStringLiteral("File not found"),
              QStringLiteral("The Yelkin Script was not found:\n") + _ScriptFile);
  return false;
}

void CYelkinSettingsDialog::OnButtonOkClicked() {
  if (_CheckScriptFile()) accept();
}

void CYelkinSettingsDialog::OnButtonCancelClicked() {
  reject();
}

void CYelkinSettingsDialog::OnButtonSaveToProjectClicked() {
  if (!_CheckScriptFile()) return;
  // The lines are collected before accept, because _GetProjectCommands empties the arguments of
  // the commands it has formatted. The apply step in accept then sets them again for the commands
  // it runs.
  CProject::GetInstance()->SaveProbeSettings(_GetProjectCommands());
  accept();
}

void CYelkinSettingsDialog::accept() {
  // OK and Save both end up here, so saving to the project also applies the changes to the running
  // session.
  _ApplySettings();
  CDialog::accept();
}

void CYelkinSettingsDialog::reject() {
  // Drops the edits made since the dialog was shown, so that the text read after a cancel is the
  // unedited one.
  SetSettingsText(_SettingsTextAtShow);
  CDialog::reject();
}

void CYelkinSettingsDialog::_ApplySettings() {
  // Parsed records are compared and not the texts, so a different notation of the same value, such
  // as 1 and 0x1, runs no command.
  const PROBE_SETTINGS n = _Read(GetSettingsText());
  const PROBE_SETTINGS s = _Read(_SettingsTextAtShow);
  if (_DeviceDiffers(n, s)) {
    // The plug-in for the chosen core is requested before the device command runs, and only when a
    // device is named.
    if (!n.DeviceName.isEmpty() && _pfLoadCorePlugin) _pfLoadCorePlugin(_ChosenCoreId, true);
    // The getter stores the arguments with the actions and returns their ids, so the list has to
    // be executed before anything else sets or clears those arguments.
    ACTION_ExecuteList(GetTargetDeviceSettings());
    // The device command keeps the byte order: going back to little endian needs its own.
    if (n.Endian == 0 && s.Endian != 0) ACTION_Execute(ID_SET_ENDIANESS, 0);
  }
  if (_TargetIFDiffers(n, s)) ACTION_ExecuteList(GetTargetInterfaceSettings());
  if (_HostIFDiffers(n, s)) ACTION_ExecuteList(GetHostInterfaceSettings());
  // The script file is compared with its value at construction. It is handed to the device
  // directly here; the command for it is used only for the project file.
  if (_ScriptFile != _ScriptFileAtStart) {
    CDevice* pDevice = CDevice::GetInstance();
    if (!_ScriptFile.isEmpty())
      pDevice->SetConfigParamStrAsync(DCP_SCRIPT_FILE, _ScriptFile.toUtf8().constData());
    else
      pDevice->ResetScriptFile();
  }
}

//
// The commands
//

QList<int> CYelkinSettingsDialog::GetTargetDeviceSettings() const {
  const PROBE_SETTINGS s = _Read(GetSettingsText());
  QList<int> aId;
  // Without a name no device command is issued, only a log entry, but the byte order below can
  // still give one.
  if (!s.DeviceName.isEmpty()) {
    ACTION_SetArgVariants(ID_SET_DEVICE, s.DeviceName);
    aId << ID_SET_DEVICE;
  } else {
    LOG_FileOnly(
        QStringLiteral("YelkinSettingsDialog::GetTargetDeviceSettings: invalid device name"));
  }
  // Only a non-zero byte order gets a command here; _ApplySettings adds the one for the way back
  // to little endian.
  if (s.Endian != 0) {
    ACTION_SetArgVariants(ID_SET_ENDIANESS, s.Endian);
    aId << ID_SET_ENDIANESS;
  }
  return aId;
}

QList<int> CYelkinSettingsDialog::GetHostInterfaceSettings() const {
  const PROBE_SETTINGS s = _Read(GetSettingsText());
  // The second argument depends on the first: USB takes the serial number, if one selects the
  // probe, and IP takes the host name. USB with serial number 1234 gives "USB" and "1234".
  if (s.ConnectMode == 1) {
    ACTION_SetArgVariants(ID_SET_HOST_IF, QStringLiteral("USB"),
                          s.UseSerialNo != 0 ? QString::number(s.USBSerialNo) : QString(""));
  } else {
    ACTION_SetArgVariants(ID_SET_HOST_IF, s.ConnectMode == 2 ? QStringLiteral("IP") : QString(""),
                          s.HostName);
  }
  return {ID_SET_HOST_IF};
}

QList<int> CYelkinSettingsDialog::GetTargetInterfaceSettings() const {
  const PROBE_SETTINGS s = _Read(GetSettingsText());
  QList<int> aId;
  ACTION_SetArgVariants(ID_SET_TARGET_IF, _TIFName(s.TargetIF));
  // ParseSettings has already put the automatic or adaptive word into Speed, so this one call
  // serves those cases and a plain number.
  ACTION_SetArgVariants(ID_SET_TIF_SPEED, QString::fromUtf8(CONST_FormatSpeed(s.Speed, true)));
  aId << ID_SET_TARGET_IF << ID_SET_TIF_SPEED;
  // The scan-chain command comes last in the list and only for a chain with several devices.
  if (s.MultipleTargets) {
    ACTION_SetArgVariants(ID_SET_JTAG_CONFIG, s.DRPre, s.IRPre);
    aId << ID_SET_JTAG_CONFIG;
  }
  return aId;
}

QList<int> CYelkinSettingsDialog::GetScriptFileSettings() const {
  if (_ScriptFile.isEmpty()) return {};
  ACTION_SetArgVariants(ID_SET_SCRIPT_FILE, _ScriptFile);
  return {ID_SET_SCRIPT_FILE};
}

QStringList CYelkinSettingsDialog::_GetProjectCommands() const {
  QStringList Lines;
  // The four calls run from left to right and set all arguments before the first line is
  // formatted. That works because no command id appears in more than one list; a shared id would
  // keep only the arguments set last.
  const QList<int> aaId[] = {GetTargetDeviceSettings(), GetHostInterfaceSettings(),
                             GetTargetInterfaceSettings(), GetScriptFileSettings()};
  // The arguments go with their lines: a command not applied keeps none for a later run.
  for (const QList<int>& aId : aaId) {
    for (int Id : aId) {
      // The line has to be formatted before the arguments are cleared, as it is built from them.
      Lines << ACTION_FormatCall(Id);
      ACTION_SetArgs(Id, QStringList());
    }
  }
  return Lines;
}
