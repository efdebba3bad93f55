// The semihosting settings dialog: the form, loading the settings into it, storing it back,
// applying through Project.ConfigSemihosting, and the advanced group's collapse.
#include "gui/windows/terminal/CSemihostSettingsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Lets the user edit the semihosting settings, which live outside the dialog as key and value
// pairs. LoadSettings carries them into the widgets and StoreSettings carries them back; a list's
// first entry and an empty number field are expressed by the key being absent. Applying means
// storing first and then running the Project.ConfigSemihosting command with the resulting text,
// while saving to the project is a separate step after that. Each show loads the settings again,
// so edits left over from a cancelled session disappear.
enum : int {
  ACTION_ID_CONFIG_SEMIHOSTING = ACTION_ID("Project.ConfigSemihosting"),
  PERMISSION_ASK = 0, // list entries of the permissions
  PERMISSION_YES = 1,
  PERMISSION_NO = 2,
};

// As a stored value this counts like an absent key: "Ask" for a permission, the first entry for a
// mode.
const U64 ALL_BITS = ~(U64)0;

typedef CSemihostSettingsDialog SH;

// One row of a grid: its label and list.
QComboBox* _AddComboRow(QGridLayout* pGrid, int Row, const char* sLabel, const char* sLabelText,
                        const char* sCombo, const QStringList& Entries) {
  QLabel* pLabel = new QLabel(QString::fromUtf8(sLabelText));
  pLabel->setObjectName(sLabel);
  QComboBox* pCombo = new QComboBox;
  pCombo->setObjectName(sCombo);
  pCombo->addItems(Entries);
  // The label and the list are created without a parent; adding them to the grid makes the group
  // box that carries it their owner.
  pGrid->addWidget(pLabel, Row, 0);
  pGrid->addWidget(pCombo, Row, 1);
  return pCombo;
}

// The counterpart of _AddComboRow for numbers. The field has no validator, so any text can be
// typed; it is interpreted only in _StoreNumber.
QLineEdit* _AddEditRow(QGridLayout* pGrid, int Row, const char* sLabel, const char* sLabelText,
                       const char* sEdit) {
  QLabel* pLabel = new QLabel(QString::fromUtf8(sLabelText));
  pLabel->setObjectName(sLabel);
  QLineEdit* pEdit = new QLineEdit;
  pEdit->setObjectName(sEdit);
  pGrid->addWidget(pLabel, Row, 0);
  pGrid->addWidget(pEdit, Row, 1);
  return pEdit;
}

// The permission list's entry: "Ask" for an absent key or all bits, "No" for 0 (or text that
// is no number), "Yes" for every other value, which the policy allows.
int _PermissionIndex(const char* sKey) {
  // Presence has to be tested first, because an absent key and a stored 0 mean different things:
  // "Ask" and "No".
  if (SH::FindSetting(sKey) < 0) return PERMISSION_ASK;
  const U64 v = SH::GetSettingValue(sKey);
  if (v == ALL_BITS) return PERMISSION_ASK;
  return v == 0 ? PERMISSION_NO : PERMISSION_YES;
}

// The mode list's entry: 0 for an absent key or all bits, else the value (no selection when
// the list has no such entry).
int _ModeIndex(const char* sKey, int Count) {
  if (SH::FindSetting(sKey) < 0) return 0;
  const U64 v = SH::GetSettingValue(sKey);
  if (v == ALL_BITS) return 0;
  // The stored value is the list index itself. In a list of three entries 2 selects the last one,
  // while 3 gives -1 and leaves the list without a selection.
  return v < (U64)Count ? (int)v : -1;
}

// Removes every entry with this key. The index is looked up again after each removal, since the
// removal may have shifted the remaining entries. An absent key ends the loop at once.
void _RemoveKey(const char* sKey) {
  for (int i = SH::FindSetting(sKey); i >= 0; i = SH::FindSetting(sKey))
    SH::RemoveSettingAt(i);
}

// "Ask" is stored by dropping the key. "Yes" is always written as 1, so a loaded value of 5, shown
// as "Yes", comes back as 1.
void _StorePermission(const char* sKey, const QComboBox* pCombo) {
  if (pCombo->currentIndex() == PERMISSION_ASK) return _RemoveKey(sKey);
  SH::SetSettingValue(sKey, pCombo->currentIndex() == PERMISSION_YES ? 1 : 0);
}

// The first entry is the default and drops the key. A list without a selection stores all bits,
// which _ModeIndex reads as the first entry again.
void _StoreMode(const char* sKey, const QComboBox* pCombo) {
  if (pCombo->currentIndex() == 0) return _RemoveKey(sKey);
  SH::SetSettingValue(sKey, pCombo->currentIndex() < 0 ? ALL_BITS : (U64)pCombo->currentIndex());
}

// An empty field drops the key, whereas text that is no number, or one too large for 64 bits, is
// stored as 0.
void _StoreNumber(const char* sKey, const QLineEdit* pEdit) {
  const QString Text = pEdit->text().trimmed();
  if (Text.isEmpty()) return _RemoveKey(sKey);
  bool Ok = false;
  // Base 0 follows the C prefixes: "0xAB" gives 171, "171" gives the same, and "010" is octal and
  // gives 8.
  const qulonglong v = Text.toULongLong(&Ok, 0);
  SH::SetSettingValue(sKey, Ok ? (U64)v : 0);
}

} // namespace

// The order matters: the form creates the widgets that the later steps use, and _RebuildButtons
// needs the button box. The toggle is connected last, as LoadSettings calls the collapse handler
// itself.
CSemihostSettingsDialog::CSemihostSettingsDialog(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  InitDialogAppearance(this);
  _RebuildButtons();
  LoadSettings();
  connect(_Ui.pGroupBoxAdvanced, &QGroupBox::toggled, this,
          &CSemihostSettingsDialog::OnCheckBoxAdvancedClicked);
}

CSemihostSettingsDialog::~CSemihostSettingsDialog() = default;

// Builds three groups and an empty button box, which _RebuildButtons fills. In the mode lists the
// index of an entry is the stored value, so reordering entries would change the meaning of
// existing projects.
void CSemihostSettingsDialog::_BuildForm() {
  setObjectName("SemihostSettingsDialog");
  setWindowTitle(QStringLiteral("Semihosting Settings"));
  setWindowIcon(GetIcon("application-terminal.png"));
  QVBoxLayout* pLayout = new QVBoxLayout(this);
  // Keeps the dialog's minimum size equal to what its contents need. The collapse relies on it:
  // resizing to height 0 then stops at that minimum.
  pLayout->setSizeConstraint(QLayout::SetMinimumSize);

  // The order must match PERMISSION_ASK, PERMISSION_YES and PERMISSION_NO.
  const QStringList Permissions = {"Ask", "Yes", "No"};
  _Ui.pGroupBoxSemiOps = new QGroupBox(QStringLiteral("Semihosting Operations"), this);
  _Ui.pGroupBoxSemiOps->setObjectName("groupBoxSemiOps");
  QGridLayout* pOps = new QGridLayout(_Ui.pGroupBoxSemiOps);
  _Ui.pComboBoxAllowFileRead = _AddComboRow(
      pOps, 0, "labelAllowFileRead", "Allow File Read: ", "comboBoxAllowFileRead", Permissions);
  _Ui.pComboBoxAllowFileWrite = _AddComboRow(
      pOps, 1, "labelAllowFileWrite", "Allow File Write: ", "comboBoxAllowFileWrite", Permissions);
  _Ui.pComboBoxAllowFileRename =
      _AddComboRow(pOps, 2, "labelAllowFileRename",
                   "Allow File Rename: ", "comboBoxAllowFileRename", Permissions);
  _Ui.pComboBoxAllowFileRemove =
      _AddComboRow(pOps, 3, "labelAllowFileRemove",
                   "Allow File Remove: ", "comboBoxAllowFileRemove", Permissions);
  pLayout->addWidget(_Ui.pGroupBoxSemiOps);

  _Ui.pGroupBoxSemiConfig = new QGroupBox(QStringLiteral("Semihosting Configuration"), this);
  _Ui.pGroupBoxSemiConfig->setObjectName("groupBoxSemiConfig");
  QGridLayout* pModes = new QGridLayout(_Ui.pGroupBoxSemiConfig);
  // The last entry of this list and of the next two has to be the one that turns semihosting off,
  // because DisableSemihosting selects it by position.
  _Ui.pComboBoxModeSVC =
      _AddComboRow(pModes, 0, "labelModeSVC", "Semihosting on SVC: ", "comboBoxModeSVC",
                   {"Yes, ask on non-semihosting SVC", "Yes", "No"});
  _Ui.pComboBoxModeBKPT =
      _AddComboRow(pModes, 1, "labelModeBKPT", "Semihosting on BKPT: ", "comboBoxModeBKPT",
                   {"Yes", "No and continue", "No and halt"});
  _Ui.pComboBoxModeBP = _AddComboRow(
      pModes, 2, "labelModeBP", "Semihosting on Breakpoint: ", "comboBoxModeBP", {"Yes", "No"});
  // Entry 1 is the value that makes SYS_READ and SYS_READC wait for the terminal window.
  _Ui.pComboBoxInputMode =
      _AddComboRow(pModes, 3, "labelInputMode", "User Input:", "comboBoxInputMode",
                   {"User input via popup dialog", "User input via terminal window"});
  pLayout->addWidget(_Ui.pGroupBoxSemiConfig);

  _Ui.pGroupBoxAdvanced = new QGroupBox(QStringLiteral("Advanced Configuration"), this);
  _Ui.pGroupBoxAdvanced->setObjectName("groupBoxAdvanced");
  // The check mark only folds the group. StoreSettings reads the number fields either way, so
  // unchecking it does not discard them.
  _Ui.pGroupBoxAdvanced->setCheckable(true);
  QVBoxLayout* pAdvanced = new QVBoxLayout(_Ui.pGroupBoxAdvanced);
  // The frame holds all the number rows, so that the group box has a single child to lay out.
  _Ui.pFrameAdvanced = new QFrame(_Ui.pGroupBoxAdvanced);
  _Ui.pFrameAdvanced->setObjectName("frameAdvanced");
  QGridLayout* pNumbers = new QGridLayout(_Ui.pFrameAdvanced);
  _Ui.pLineEditThumbSVCNumber =
      _AddEditRow(pNumbers, 0, "labelSVC", "Thumb SVC Number:", "lineEditThumbSVCNumber");
  _Ui.pLineEditArmSVCNumber =
      _AddEditRow(pNumbers, 1, "labelSVCNumber", "ARM SVC Number:", "lineEditArmSVCNumber");
  _Ui.pLineEditBKPTNumber =
      _AddEditRow(pNumbers, 2, "labelBKPTNumber", "BKPT Number:", "lineEditBKPTNumber");
  _Ui.pLineEditBPAddr = _AddEditRow(pNumbers, 3, "labelBPAddress", "BP Address:", "lineEditBPAddr");
  pAdvanced->addWidget(_Ui.pFrameAdvanced);
  pLayout->addWidget(_Ui.pGroupBoxAdvanced);

  _Ui.pButtonBox = new QDialogButtonBox(this);
  _Ui.pButtonBox->setObjectName("buttonBox");
  pLayout->addWidget(_Ui.pButtonBox);
}

// Save, OK and Cancel with their texts and tips, OK the default; focus runs from the buttons
// through the lists to the advanced numbers.
void CSemihostSettingsDialog::_RebuildButtons() {
  QDialogButtonBox* pBox = _Ui.pButtonBox;
  // Deletes the old buttons along with their connections, so running this again does not leave
  // duplicates.
  pBox->clear();
  QPushButton* pSave = pBox->addButton(QDialogButtonBox::Save);
  pSave->setText(QStringLiteral("  Save to Project  "));
  pSave->setToolTip(QStringLiteral("Save configuration to project file"));
  QPushButton* pOk = pBox->addButton(QDialogButtonBox::Ok);
  pOk->setToolTip(QStringLiteral("Accept configuration and close dialog"));
  pOk->setDefault(true);
  QPushButton* pCancel = pBox->addButton(QDialogButtonBox::Cancel);
  pCancel->setToolTip(QStringLiteral("Reject configuration"));
  // The buttons are connected one by one because Save and OK both have the accept role; the box's
  // accepted signal could not tell them apart.
  connect(pOk, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonOkClicked);
  connect(pCancel, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonCancelClicked);
  connect(pSave, &QPushButton::clicked, this,
          &CSemihostSettingsDialog::OnButtonSaveToProjectClicked);
  const QList<QWidget*> Order = {pBox,
                                 _Ui.pComboBoxAllowFileRead,
                                 _Ui.pComboBoxAllowFileWrite,
                                 _Ui.pComboBoxAllowFileRename,
                                 _Ui.pComboBoxAllowFileRemove,
                                 _Ui.pComboBoxModeSVC,
                                 _Ui.pComboBoxModeBKPT,
                                 _Ui.pComboBoxModeBP,
                                 _Ui.pGroupBoxAdvanced,
                                 _Ui.pLineEditThumbSVCNumber,
                                 _Ui.pLineEditArmSVCNumber,
                                 _Ui.pLineEditBKPTNumber,
                                 _Ui.pLineEditBPAddr};
  // Links neighbours pairwise, so the list above reads in focus order; stopping one short keeps i
  // + 1 inside it.
  for (int i = 0; i + 1 < Order.size(); i++)
    setTabOrder(Order[i], Order[i + 1]);
}

// Fills the widgets from the settings and changes no setting. The keys and their widgets must pair
// up exactly as in StoreSettings, or a value would move to another key on the next OK.
void CSemihostSettingsDialog::LoadSettings() {
  const struct {
    QComboBox* pCombo;
    const char* sKey;
  } aPermissions[] = {{_Ui.pComboBoxAllowFileRead, "AllowOpenRead"},
                      {_Ui.pComboBoxAllowFileWrite, "AllowOpenWrite"},
                      {_Ui.pComboBoxAllowFileRename, "AllowRename"},
                      {_Ui.pComboBoxAllowFileRemove, "AllowRemove"}},
    aModes[] = {{_Ui.pComboBoxModeSVC, "ModeSVC"},
                {_Ui.pComboBoxModeBKPT, "ModeBKPT"},
                {_Ui.pComboBoxModeBP, "ModeBP"},
                {_Ui.pComboBoxInputMode, "InputViaTerminal"}};
  const struct {
    QLineEdit* pEdit;
    const char* sKey;
  } aNumbers[] = {{_Ui.pLineEditThumbSVCNumber, "SVCNumberThumb"},
                  {_Ui.pLineEditArmSVCNumber, "SVCNumberARM"},
                  {_Ui.pLineEditBKPTNumber, "BKPTNumber"},
                  {_Ui.pLineEditBPAddr, "BPAddress"}};
  for (const auto& Row : aPermissions)
    Row.pCombo->setCurrentIndex(_PermissionIndex(Row.sKey));
  for (const auto& Row : aModes)
    Row.pCombo->setCurrentIndex(_ModeIndex(Row.sKey, Row.pCombo->count()));
  bool HasNumbers = false;
  for (const auto& Row : aNumbers) {
    // Shows the setting's text instead of a parsed number, so an absent setting can leave the
    // field empty.
    Row.pEdit->setText(GetSettingText(Row.sKey));
    // A single filled number field is enough to unfold the advanced group, so a configured value
    // is not hidden.
    HasNumbers = HasNumbers || !Row.pEdit->text().isEmpty();
  }
  // With the signal blocked the handler runs exactly once, through the direct call below. Relying
  // on the signal would skip it whenever the check state does not change.
  const QSignalBlocker Blocker(_Ui.pGroupBoxAdvanced);
  _Ui.pGroupBoxAdvanced->setChecked(HasNumbers);
  OnCheckBoxAdvancedClicked();
}

// Changes only the settings. The command that puts them into effect is run by ApplySettings.
void CSemihostSettingsDialog::StoreSettings() {
  _StorePermission("AllowOpenRead", _Ui.pComboBoxAllowFileRead);
  _StorePermission("AllowOpenWrite", _Ui.pComboBoxAllowFileWrite);
  _StorePermission("AllowRename", _Ui.pComboBoxAllowFileRename);
  _StorePermission("AllowRemove", _Ui.pComboBoxAllowFileRemove);
  _StoreMode("ModeSVC", _Ui.pComboBoxModeSVC);
  _StoreMode("ModeBKPT", _Ui.pComboBoxModeBKPT);
  _StoreMode("ModeBP", _Ui.pComboBoxModeBP);
  _StoreMode("InputViaTerminal", _Ui.pComboBoxInputMode);
  _StoreNumber("SVCNumberThumb", _Ui.pLineEditThumbSVCNumber);
  _StoreNumber("SVCNumberARM", _Ui.pLineEditArmSVCNumber);
  _StoreNumber("BKPTNumber", _Ui.pLineEditBKPTNumber);
  _StoreNumber("BPAddress", _Ui.pLineEditBPAddr);
}

void CSemihostSettingsDialog::ApplySettings() {
  // Must come before the command, whose text is fetched afterwards and would otherwise not reflect
  // the new values.
  StoreSettings();
  _RunConfigCommand();
}

// The command gets the whole configuration as one text, even when the caller has changed a single
// key. Callers therefore have to update the settings first.
void CSemihostSettingsDialog::_RunConfigCommand() {
  const QString Text = GetConfigText();
  ACTION_SetArgVariants(ACTION_ID_CONFIG_SEMIHOSTING, Text);
  ACTION_Execute(ACTION_ID_CONFIG_SEMIHOSTING, Text);
}

// The two actions below change only their own keys, in the settings and in the lists: the
// other fields may hold values loaded before a command changed the settings, or edits the
// user has not applied yet, and neither may be written back here.
void CSemihostSettingsDialog::DisableSemihosting() {
  // The last entry is the "No" variant in each of the three lists: index 2 for SVC, 2 for BKPT and
  // 1 for the breakpoint.
  for (QComboBox* pCombo : {_Ui.pComboBoxModeSVC, _Ui.pComboBoxModeBKPT, _Ui.pComboBoxModeBP})
    pCombo->setCurrentIndex(pCombo->count() - 1);
  // The lists were set just above, so this stores 2, 2 and 1.
  _StoreMode("ModeSVC", _Ui.pComboBoxModeSVC);
  _StoreMode("ModeBKPT", _Ui.pComboBoxModeBKPT);
  _StoreMode("ModeBP", _Ui.pComboBoxModeBP);
  _RunConfigCommand();
  SaveToProject();
}

void CSemihostSettingsDialog::ResetFileOpPermissions() {
  // The lists are changed along with the keys; otherwise an open dialog would write the old
  // permissions back on the next OK.
  for (QComboBox* pCombo : {_Ui.pComboBoxAllowFileRead, _Ui.pComboBoxAllowFileWrite,
                            _Ui.pComboBoxAllowFileRemove, _Ui.pComboBoxAllowFileRename})
    pCombo->setCurrentIndex(PERMISSION_ASK);
  // An absent key is what "Ask" looks like in the settings, so removal is enough.
  for (const char* sKey : {"AllowOpenRead", "AllowOpenWrite", "AllowRemove", "AllowRename"})
    _RemoveKey(sKey);
  _RunConfigCommand();
  SaveToProject();
}

// Loading comes before centring because it can fold or unfold the advanced group and so change the
// dialog's height. The flag is set only around the load and tells OnCheckBoxAdvancedClicked not to
// process events meanwhile.
void CSemihostSettingsDialog::showEvent(QShowEvent* pEvent) {
  _InShowEvent = true;
  LoadSettings();
  _InShowEvent = false;
  CenterOnParent(this);
  CDialog::showEvent(pEvent);
}

// Puts the settings into effect without calling SaveToProject; that is what sets it apart from the
// Save button.
void CSemihostSettingsDialog::OnButtonOkClicked() {
  ApplySettings();
  accept();
}

void CSemihostSettingsDialog::OnButtonSaveToProjectClicked() {
  // Applying first makes sure that the project receives the values now in the form.
  ApplySettings();
  SaveToProject();
  accept();
}

// The widgets keep the rejected edits, but the settings were not touched and the next show loads
// them again.
void CSemihostSettingsDialog::OnButtonCancelClicked() {
  reject();
}

// Checked: framed and as tall as it needs; unchecked: flat and one line high, its title only.
void CSemihostSettingsDialog::OnCheckBoxAdvancedClicked() {
  QGroupBox* pBox = _Ui.pGroupBoxAdvanced;
  if (pBox->isChecked()) {
    pBox->setFlat(false);
    // Lifts the one-line limit that folding has set.
    pBox->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    pBox->setFlat(true);
    // The limit works on the group box, so the frame inside is cut off without being hidden.
    pBox->setMaximumHeight(GetAppFontLineHeight(FONT_APP));
  }
  // While the dialog is being shown the events wait: whoever shows it (an answerer, the
  // dialog's own event loop) must not run before the show has ended. A hidden dialog (being
  // made) needs no events either: its show lays it out again.
  if (_InShowEvent || !isVisible()) {
    // Recomputes the layout right away, so that the resize below already meets the new minimum
    // height.
    layout()->activate();
    resize(width(), 0);
    return;
  }
  // Gives pending layout events up to 10 ms to take effect before the dialog shrinks. User input
  // is excluded, so no click or key press can run another handler in the middle of this one.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  // Height 0 is raised to the layout's minimum, which makes the dialog as low as its contents
  // allow; the width stays.
  resize(width(), 0);
  // A second round lets the events caused by the resize be handled before returning.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}
