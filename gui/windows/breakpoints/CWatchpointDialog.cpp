// The data breakpoint dialog: its form, the record in and out, and the remembered inputs.
#include "gui/windows/breakpoints/CWatchpointDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/breakpoints/wprec.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// WPDLG_MAX_SIZE lifts a width limit again: UpdateControls squeezes the unused location frame to
// width 0 and gives the used one this value, the largest size Qt accepts (2 to the 24th, less 1).
enum : int {
  WPDLG_LABEL_EXTRA = 25,    // pixels added to the widest location label
  WPDLG_MAX_TEXT = 255,      // characters a remembered text keeps
  WPDLG_MAX_SIZE = 16777215, // QWIDGETSIZE_MAX
};

// The group path under which _LoadBool, _LoadText and _SaveInputs find the inputs; all three must
// use the same one, or the saved values are not found again.
const QStringList _SettingsGroup = {QStringLiteral("AppData"),
                                    QStringLiteral("DataBreakpointDialog")};

// Only suggestions: _MaskCombo makes the boxes editable, so a mask outside this list is accepted
// as long as _ParseHex can read it.
const char* const _asMasks[] = {"00000000", "000000FF", "0000FFFF", "00FFFFFF",
                                "FFFFFFFF", "FFFFFF00", "FFFF0000", "FF000000"};
// Names of constants, not shown texts: _FillLists passes them through _Display. Entry 0 is also
// what _SelectText falls back to, so the order decides which access type is chosen when the
// remembered one is not in the list.
const char* const _asAccessTypes[] = {"AT_READ_ONLY", "AT_WRITE_ONLY", "AT_READ_WRITE"};
const char* const _asAccessSizes[] = {"AW_ANY", "AW_BYTE", "AW_HALF_WORD", "AW_WORD"};

// The remembered inputs, in loading order. X(index, key, default)
// clang-format off
#define WPDLG_INPUT_LIST(X) \
  X(WPDLG_MANUAL,      "Manual Data Location",   false) \
  X(WPDLG_SYMBOL,      "Symbol Name",            QString()) \
  X(WPDLG_IGNORE,      "Ingnore Value Conditon", true) \
  X(WPDLG_ADDR,        "Address",                QStringLiteral("0")) \
  X(WPDLG_ADDR_MASK,   "Address Mask",           QStringLiteral("0")) \
  X(WPDLG_ACCESS_TYPE, "Access Condition",       QString()) \
  X(WPDLG_ACCESS_SIZE, "Access Size",            QString()) \
  X(WPDLG_VALUE,       "Value",                  QStringLiteral("0")) \
  X(WPDLG_VALUE_MASK,  "Value Mask",             QStringLiteral("FFFFFFFF"))
// clang-format on
#define WPDLG_INPUT_ENUM(Name, Key, Default) Name,
// The list is expanded three times, into these indices, the keys and the defaults, so entry i of
// each array belongs to index i. WPDLG_NUM_INPUTS comes last and is therefore the count, 9 with
// the present list.
enum WPDLG_INPUT : int { WPDLG_INPUT_LIST(WPDLG_INPUT_ENUM) WPDLG_NUM_INPUTS };
#undef WPDLG_INPUT_ENUM
#define WPDLG_INPUT_KEY(Name, Key, Default) QStringLiteral(Key),
// The key strings are what the settings store. Changing the spelling of one in the list makes its
// remembered value unreachable, and the default is loaded instead.
const QString _asInputKeys[] = {WPDLG_INPUT_LIST(WPDLG_INPUT_KEY)};
#undef WPDLG_INPUT_KEY
#define WPDLG_INPUT_DEFAULT(Name, Key, Default) QVariant(Default),
// The type inside each QVariant matters: _LoadBool reads its default with toBool and _LoadText
// with toString, so a default must suit the loader its input is read with.
const QVariant _aInputDefaults[] = {WPDLG_INPUT_LIST(WPDLG_INPUT_DEFAULT)};
#undef WPDLG_INPUT_DEFAULT

QString _Display(const char* sName) {
  return QString::fromUtf8(CONST_GetDisplayText(sName));
}

// A remembered check state: a truth value, or its text; else the default.
bool _LoadBool(int Input) {
  const QVariant v = AppSettings::Value(_SettingsGroup, _asInputKeys[Input]);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) {
    bool Ok = false;
    const bool b = StrConv::StrToBool(v.toString(), &Ok);
    // A text that is not a truth value falls through to the default below instead of counting as
    // false.
    if (Ok) return b;
  }
  return _aInputDefaults[Input].toBool();
}

// A remembered text, cut to its limit; the default when it is no text.
QString _LoadText(int Input) {
  const QVariant v = AppSettings::Value(_SettingsGroup, _asInputKeys[Input]);
  if (v.typeId() != QMetaType::QString) return _aInputDefaults[Input].toString();
  // The limit applies on loading only: a stored text of 300 characters comes back as its first
  // 255, while _SaveInputs writes the text uncut.
  return v.toString().left(WPDLG_MAX_TEXT);
}

// The constant value a combo box's text names; -1 when none.
I64 _ConstOf(const QComboBox* p) {
  const QByteArray Text = p->currentText().toUtf8();
  if (Text.isEmpty()) return -1;
  return CONST_GetValue(Text.constData());
}

// Selects by exact, case-sensitive text. A text that is not in the list selects the first entry,
// so a remembered choice that no longer exists still leaves a filled list with a valid selection.
void _SelectText(QComboBox* p, const QString& Text) {
  const int i = p->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  p->setCurrentIndex(i >= 0 ? i : 0);
}

// Reads a hexadecimal text with surrounding blanks removed, so "FF" gives 255. On failure *pValue
// keeps its old content, so callers have to test the result before using the number.
bool _ParseHex(const QString& Text, U64* pValue) {
  bool Ok = false;
  const I64 v = StrConv::StrToInt(Text.trimmed(), 16, &Ok);
  if (Ok) *pValue = (U64)v;
  return Ok;
}

QLabel* _Label(const QString& Text, const char* sName, QWidget* pParent) {
  auto* p = new QLabel(Text, pParent);
  p->setObjectName(QLatin1String(sName));
  return p;
}

QComboBox* _MaskCombo(const char* sName, QWidget* pParent) {
  auto* p = new QComboBox(pParent);
  p->setObjectName(QLatin1String(sName));
  p->setEditable(true);
  // Pressing Enter in the box must not add the typed text to the suggestions; the text itself
  // stays in the edit field, where currentText reads it.
  p->setInsertPolicy(QComboBox::NoInsert);
  for (const char* s : _asMasks)
    p->addItem(QLatin1String(s));
  return p;
}

} // namespace

// The order of the steps matters. The lists are filled before _LoadInputs, because _SelectText can
// only choose existing entries, and the first values are set before _Connect, so no slot runs on a
// half-filled form. The remembered inputs come last and replace the first values.
CWatchpointDialog::CWatchpointDialog(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  InitDialogAppearance(this);
  _FillLists();
  _FillExpressions();
  _SetFirstValues();
  _SetLabelWidths();
  QPushButton* pOk = pButtonBox->button(QDialogButtonBox::Ok);
  pOk->setDefault(true);
  pOk->setFocus();
  _Connect();
  _LoadInputs();
  UpdateControls();
  adjustSize();
  // Shrinks the dialog to what the visible frames need, then widens it by 30 percent: a minimum
  // width of 300 pixels becomes 390, with the height unchanged.
  resize(minimumSizeHint());
  resize((int)(1.3 * width()), height());
  SetEditMode(0);
}

// Saving here covers every way of closing the dialog. The child widgets are still alive at this
// point, because the QWidget base destructor deletes them only after this body has run.
CWatchpointDialog::~CWatchpointDialog() {
  _SaveInputs();
}

// Creates the widgets and their layouts; each widget gets a parent that deletes it, so the member
// pointers own nothing. It has to run first in the constructor, since the other steps use these
// pointers without testing them.
void CWatchpointDialog::_BuildForm() {
  setObjectName(QStringLiteral("WatchpointDialog"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/watchpoint-add.png")));
  resize(308, 433);
  auto* pLayout = new QVBoxLayout(this);

  pGroupBoxDataLocation = new QGroupBox(QStringLiteral("Data Location"), this);
  pGroupBoxDataLocation->setObjectName(QStringLiteral("groupBoxDataLocation"));
  pGroupBoxDataLocation->setToolTip(QStringLiteral("Data Location"));
  auto* pLocLayout = new QVBoxLayout(pGroupBoxDataLocation);
  auto* pRadios = new QHBoxLayout();
  pRadioButtonExpression =
      new QRadioButton(QStringLiteral("From Expression  "), pGroupBoxDataLocation);
  pRadioButtonExpression->setObjectName(QStringLiteral("radioButtonExpression"));
  pRadioButtonExpression->setChecked(true);
  pRadioButtonManual = new QRadioButton(QStringLiteral("Manual"), pGroupBoxDataLocation);
  pRadioButtonManual->setObjectName(QStringLiteral("radioButtonManual"));
  // The group is exclusive by default: checking one button unchecks the other, and the checked one
  // cannot be unchecked directly. _LoadInputs and SetWatchpoint rely on this when they set both
  // buttons in turn.
  auto* pGroup = new QButtonGroup(this);
  pGroup->setObjectName(QStringLiteral("buttonGroup"));
  pGroup->addButton(pRadioButtonExpression);
  pGroup->addButton(pRadioButtonManual);
  pRadios->addWidget(pRadioButtonExpression);
  pRadios->addWidget(pRadioButtonManual);
  pLocLayout->addLayout(pRadios);
  // This frame and pFrameAddress below share the group box; UpdateControls shows just one of them,
  // depending on the radio buttons.
  pFrameExpression = new QFrame(pGroupBoxDataLocation);
  pFrameExpression->setObjectName(QStringLiteral("frameExpression"));
  auto* pExprLayout = new QVBoxLayout(pFrameExpression);
  pExprLayout->setContentsMargins(0, 0, 0, 0);
  pExprLayout->addWidget(
      _Label(QStringLiteral("Expression:"), "labelExpression", pFrameExpression));
  pComboBoxExpression = new QComboBox(pFrameExpression);
  pComboBoxExpression->setObjectName(QStringLiteral("comboBoxExpression"));
  pComboBoxExpression->setEditable(true);
  pComboBoxExpression->setInsertPolicy(QComboBox::NoInsert);
  pExprLayout->addWidget(pComboBoxExpression);
  pLocLayout->addWidget(pFrameExpression);
  pFrameAddress = new QFrame(pGroupBoxDataLocation);
  pFrameAddress->setObjectName(QStringLiteral("frameAddress"));
  auto* pAddrGrid = new QGridLayout(pFrameAddress);
  pAddrGrid->setContentsMargins(0, 0, 0, 0);
  pLabelAddress = _Label(QStringLiteral("Address:"), "labelAddress", pFrameAddress);
  pLabelAddrMask = _Label(QStringLiteral("Mask:"), "labelAddrMask", pFrameAddress);
  pEditBoxAddress = new QLineEdit(pFrameAddress);
  pEditBoxAddress->setObjectName(QStringLiteral("editBoxAddress"));
  pComboBoxAddrMask = _MaskCombo("comboBoxAddrMask", pFrameAddress);
  pAddrGrid->addWidget(pLabelAddress, 0, 0);
  pAddrGrid->addWidget(pLabelAddrMask, 0, 1);
  pAddrGrid->addWidget(pEditBoxAddress, 1, 0);
  pAddrGrid->addWidget(pComboBoxAddrMask, 1, 1);
  pLocLayout->addWidget(pFrameAddress);
  pLayout->addWidget(pGroupBoxDataLocation);

  auto* pAccess = new QGroupBox(QStringLiteral("Access Condition"), this);
  pAccess->setObjectName(QStringLiteral("groupBoxAccessCondition"));
  pAccess->setToolTip(QStringLiteral("Access Condition"));
  auto* pAccessLayout = new QVBoxLayout(pAccess);
  pComboBoxAccessType = new QComboBox(pAccess);
  pComboBoxAccessType->setObjectName(QStringLiteral("comboBoxAccessType"));
  pAccessLayout->addWidget(pComboBoxAccessType);
  auto* pFrameSize = new QFrame(pAccess);
  pFrameSize->setObjectName(QStringLiteral("frameAccessSize"));
  auto* pSizeLayout = new QVBoxLayout(pFrameSize);
  pSizeLayout->setContentsMargins(0, 0, 0, 0);
  pSizeLayout->addWidget(_Label(QStringLiteral("Access Size:"), "labelAccessSize", pFrameSize));
  pComboBoxAccessSize = new QComboBox(pFrameSize);
  pComboBoxAccessSize->setObjectName(QStringLiteral("comboBoxAccessSize"));
  pSizeLayout->addWidget(pComboBoxAccessSize);
  pAccessLayout->addWidget(pFrameSize);
  pLayout->addWidget(pAccess);

  auto* pValueGroup = new QGroupBox(QStringLiteral("Value Condition"), this);
  pValueGroup->setObjectName(QStringLiteral("groupBoxValueCondition"));
  pValueGroup->setToolTip(QStringLiteral("Value Match Condition"));
  pValueGroup->setWhatsThis(
      QStringLiteral("The breakpoint is only triggered when it's data matches the given value"));
  auto* pValueLayout = new QVBoxLayout(pValueGroup);
  pCheckBoxIgnoreValue = new QCheckBox(QStringLiteral("Ignored"), pValueGroup);
  pCheckBoxIgnoreValue->setObjectName(QStringLiteral("checkBoxIgnoreValue"));
  pCheckBoxIgnoreValue->setChecked(true);
  pValueLayout->addWidget(pCheckBoxIgnoreValue);
  // A frame of its own lets UpdateControls hide the value and its mask, labels included, in one
  // call while the check box above stays visible.
  pFrameValue = new QFrame(pValueGroup);
  pFrameValue->setObjectName(QStringLiteral("frameValue"));
  auto* pValueGrid = new QGridLayout(pFrameValue);
  pValueGrid->setContentsMargins(0, 0, 0, 0);
  pLabelValue = _Label(QStringLiteral("Value (hex):"), "labelValue", pFrameValue);
  pLabelValueMask = _Label(QStringLiteral("Mask (hex):"), "labelValueMask", pFrameValue);
  pEditBoxValue = new QLineEdit(pFrameValue);
  pEditBoxValue->setObjectName(QStringLiteral("editBoxValue"));
  pComboBoxValueMask = _MaskCombo("comboBoxValueMask", pFrameValue);
  pValueGrid->addWidget(pLabelValue, 0, 0);
  pValueGrid->addWidget(pLabelValueMask, 0, 1);
  pValueGrid->addWidget(pEditBoxValue, 1, 0);
  pValueGrid->addWidget(pComboBoxValueMask, 1, 1);
  pValueLayout->addWidget(pFrameValue);
  pLayout->addWidget(pValueGroup);

  pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pLayout->addWidget(pButtonBox);
  // Accepting only closes the dialog; the record is not stored or sent from here but is read from
  // the inputs through GetWatchpoint.
  connect(pButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(pButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The focus order, starting at the buttons and then going down the form. The loop links each
  // widget to the one before it, ten links for these eleven widgets, so a new input only has to be
  // inserted at its place. It runs after the layouts are complete, as setTabOrder needs both
  // widgets in the same window.
  QWidget* apOrder[] = {pButtonBox,          pRadioButtonExpression, pRadioButtonManual,
                        pComboBoxExpression, pEditBoxAddress,        pComboBoxAddrMask,
                        pComboBoxAccessType, pComboBoxAccessSize,    pCheckBoxIgnoreValue,
                        pEditBoxValue,       pComboBoxValueMask};
  for (size_t i = 1; i < sizeof(apOrder) / sizeof(apOrder[0]); i++)
    setTabOrder(apOrder[i - 1], apOrder[i]);
}

// Fills both access lists with display texts. The texts serve as the identity of an entry:
// _ConstOf turns them back into constants and the settings remember them, so the entries carry no
// separate data.
void CWatchpointDialog::_FillLists() {
  pComboBoxAccessType->clear();
  for (const char* s : _asAccessTypes)
    pComboBoxAccessType->addItem(_Display(s));
  pComboBoxAccessSize->clear();
  for (const char* s : _asAccessSizes)
    pComboBoxAccessSize->addItem(_Display(s));
}

// The located locals of the scope and every global variable, by lower-case name; of names equal
// apart from case the last one read stays.
void CWatchpointDialog::_FillExpressions() {
  // The lower-case key also sorts the list without regard to case. Globals are read after locals,
  // so a local "Count" followed by a global "count" leaves only "count".
  QMap<QString, QString> Names;
  for (const QSymList& List : {ELF_GetLocalSyms(false), ELF_GetGlobalVars()}) {
    for (ELF_SYM_HANDLE h : List) {
      const QString Name = ELF_GetSymName(h);
      if (!Name.isEmpty()) Names.insert(Name.toLower(), Name);
    }
  }
  pComboBoxExpression->addItems(Names.values());
  // Sets the minimum to a third of the preferred width, so that long symbol names do not force the
  // whole dialog to be as wide as the longest of them.
  pComboBoxExpression->setMinimumWidth(pComboBoxExpression->sizeHint().width() / 3);
}

// Gives the form a defined state before the remembered inputs arrive. No signal is connected yet,
// so UpdateControls does not run and the value frame has to be hidden by hand to match the checked
// "Ignored" box.
void CWatchpointDialog::_SetFirstValues() {
  pEditBoxAddress->setText(QStringLiteral("0"));
  pComboBoxAddrMask->setCurrentIndex(0);
  pEditBoxValue->setText(QStringLiteral("0"));
  pComboBoxValueMask->setEditText(QStringLiteral("0"));
  pComboBoxExpression->setEditText(QStringLiteral("main"));
  pComboBoxAccessType->setCurrentIndex(0);
  pComboBoxAccessSize->setCurrentIndex(0);
  pRadioButtonExpression->setChecked(true);
  pFrameValue->hide();
}

// Gives all four labels one width so that the columns of the address grid and the value grid line
// up. Only the two address labels are measured, so a longer text on a value label is not taken
// into account.
void CWatchpointDialog::_SetLabelWidths() {
  const int Width = qMax(GetAppFontTextWidth(FONT_APP, pLabelAddress->text()),
                         GetAppFontTextWidth(FONT_APP, pLabelAddrMask->text())) +
                    WPDLG_LABEL_EXTRA;
  for (QLabel* p : {pLabelAddress, pLabelAddrMask, pLabelValue, pLabelValueMask})
    p->setFixedWidth(Width);
}

void CWatchpointDialog::_Connect() {
  // Switching the location toggles both buttons, so the slot runs twice for one click; that is
  // harmless because UpdateControls only derives its state from the inputs.
  for (QRadioButton* p : {pRadioButtonExpression, pRadioButtonManual})
    connect(p, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
  // Uses clicked, not toggled: setChecked in _LoadInputs must not start the resizing and event
  // processing of this slot. That is why _LoadInputs calls UpdateControls itself at the end.
  connect(pCheckBoxIgnoreValue, &QCheckBox::clicked, this,
          &CWatchpointDialog::OnCheckboxIgnoreValueClicked);
  connect(pComboBoxExpression, &QComboBox::editTextChanged, this,
          &CWatchpointDialog::OnComboBoxExpressionTextChanged);
  for (QLineEdit* p : {pEditBoxAddress, pEditBoxValue})
    connect(p, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  // The expression box is connected twice: its editTextChanged signal above adjusts the access
  // size, while this one rechecks the record and the OK button.
  for (QComboBox* p : {pComboBoxExpression, pComboBoxAddrMask, pComboBoxAccessType,
                       pComboBoxAccessSize, pComboBoxValueMask}) {
    connect(p, &QComboBox::currentTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  }
}

// Runs with the signals connected, so changing the expression here may already set an access size.
// The remembered size has to be loaded after the expression, or the automatic choice would replace
// it.
void CWatchpointDialog::_LoadInputs() {
  pRadioButtonManual->setChecked(_LoadBool(WPDLG_MANUAL));
  pRadioButtonExpression->setChecked(!pRadioButtonManual->isChecked());
  _SelectText(pComboBoxExpression, _LoadText(WPDLG_SYMBOL));
  pCheckBoxIgnoreValue->setChecked(_LoadBool(WPDLG_IGNORE));
  pEditBoxAddress->setText(_LoadText(WPDLG_ADDR));
  pComboBoxAddrMask->setEditText(_LoadText(WPDLG_ADDR_MASK));
  _SelectText(pComboBoxAccessType, _LoadText(WPDLG_ACCESS_TYPE));
  _SelectText(pComboBoxAccessSize, _LoadText(WPDLG_ACCESS_SIZE));
  pEditBoxValue->setText(_LoadText(WPDLG_VALUE));
  pComboBoxValueMask->setEditText(_LoadText(WPDLG_VALUE_MASK));
  UpdateControls();
}

void CWatchpointDialog::_SaveInputs() {
  // The values must stand in the order of WPDLG_INPUT_LIST, because the loop pairs aValues[i] with
  // _asInputKeys[i]; swapping two entries would store each under the other's key.
  const QVariant aValues[WPDLG_NUM_INPUTS] = {
      pRadioButtonManual->isChecked(),    pComboBoxExpression->currentText(),
      pCheckBoxIgnoreValue->isChecked(),  pEditBoxAddress->text(),
      pComboBoxAddrMask->currentText(),   pComboBoxAccessType->currentText(),
      pComboBoxAccessSize->currentText(), pEditBoxValue->text(),
      pComboBoxValueMask->currentText()};
  for (int i = 0; i < WPDLG_NUM_INPUTS; i++)
    AppSettings::SetValue(_SettingsGroup, _asInputKeys[i], aValues[i]);
}

// Derives visibility and the OK button entirely from the current inputs and changes none of them,
// so it can be called after any change and as often as needed.
void CWatchpointDialog::UpdateControls() {
  const bool Manual = pRadioButtonManual->isChecked();
  pFrameAddress->setVisible(Manual);
  pFrameExpression->setVisible(!Manual);
  pFrameAddress->setMaximumWidth(Manual ? WPDLG_MAX_SIZE : 0);
  pFrameExpression->setMaximumWidth(Manual ? 0 : WPDLG_MAX_SIZE);
  pFrameValue->setVisible(!pCheckBoxIgnoreValue->isChecked());
  // Builds the complete record just to test it, so the OK button follows exactly the rules by
  // which GetWatchpoint later delivers the result.
  const CWatchpoint w = GetWatchpoint();
  QPushButton* pOk = pButtonBox->button(QDialogButtonBox::Ok);
  // The address test matters for expressions: a manual address is cut to 32 bits and can never
  // equal the 64-bit all-ones value.
  pOk->setEnabled(w.State != BP_STATE_UNKNOWN && w.Addr != ~0ULL);
}

// Converts the inputs in the order access condition, value condition, location, and returns the
// default record at the first one that fails. Reading does not change the form, so UpdateControls
// can call it on each edit.
CWatchpoint CWatchpointDialog::GetWatchpoint() const {
  const CWatchpoint Invalid = WP_Default();
  const I64 Type = _ConstOf(pComboBoxAccessType);
  // Without a usable access type there is no record, whereas an unknown access size below merely
  // falls back to AW_ANY.
  if (Type < 0 || Type > 255) return Invalid;
  I64 Size = _ConstOf(pComboBoxAccessSize);
  if (Size < 0) Size = AW_ANY;
  U64 Value = 0;
  U64 ValueMask = ~0ULL;
  // With "Ignored" checked the two value fields are not read at all: the record gets value 0 and a
  // mask of all ones, and leftover text in the hidden fields cannot block OK.
  if (!pCheckBoxIgnoreValue->isChecked()) {
    if (!_ParseHex(pEditBoxValue->text(), &Value)) return Invalid;
    if (!_ParseHex(pComboBoxValueMask->currentText(), &ValueMask)) return Invalid;
  }
  if (pRadioButtonExpression->isChecked()) {
    // The text is handed over as typed; WP_FromSymbol supplies the record, and the address and
    // mask fields of the manual frame play no part.
    return WP_FromSymbol(pComboBoxExpression->currentText(), BP_STATE_ON, (I32)Type, (I32)Size,
                         (U32)Value, ValueMask);
  }
  U64 Addr = 0;
  U64 AddrMask = 0;
  if (!_ParseHex(pEditBoxAddress->text(), &Addr)) return Invalid;
  if (!_ParseHex(pComboBoxAddrMask->currentText(), &AddrMask)) return Invalid;
  // Starting from the default record gives defined contents to any field that is not assigned
  // below.
  CWatchpoint w = WP_Default();
  // Keeps the low 32 bits: an input of 120000000 becomes 20000000.
  w.Addr = Addr & 0xFFFFFFFFull;
  w.AddrMask = AddrMask & 0xFFFFFFFFull;
  w.State = BP_STATE_ON;
  w.ErrorCode = 0;
  w.InUse = 1;
  w.AccessType = (U32)Type;
  w.AccessSize = (U32)Size;
  w.Value = (U32)Value;
  w.ValueMask = ValueMask;
  return w;
}

// Overwrites the inputs loaded by the constructor. Since the destructor saves whatever the form
// holds, the location and access condition shown here also become the remembered ones.
void CWatchpointDialog::SetWatchpoint(const CWatchpoint& WP) {
  const QString Symbol = WP_GetSymbol(WP);
  // The checked button of the group ignores setChecked(false), so the change happens at whichever
  // of the two calls passes true; afterwards exactly one button is checked.
  pRadioButtonExpression->setChecked(!Symbol.isEmpty());
  pRadioButtonManual->setChecked(Symbol.isEmpty());
  // Two digits for each address byte, so 8 digits for a 4-byte address. The field is filled for
  // symbol records too, which makes the address available when the user switches to manual.
  pEditBoxAddress->setText(
      StrConv::HexToStr(WP.Addr, 2 * Core::Info.CodeAddrSize, false, false, false));
  const int i = pComboBoxExpression->findText(Symbol, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) {
    pComboBoxExpression->setCurrentIndex(i);
  } else {
    // An expression outside the symbol list is put in the edit field as text; _SelectText would
    // have chosen the first list entry instead.
    pComboBoxExpression->setEditText(Symbol);
  }
  // Has to follow the expression, whose change sets the access size from the data. For a byte
  // access on a 4-byte variable the expression may select the word entry first, and this step
  // restores the byte entry. A width that is not in the list leaves the selection alone.
  const int Size = pComboBoxAccessSize->findText(
      _Display(CONST_GetAccessWidthName((I32)WP.AccessSize)), Qt::MatchExactly);
  if (Size >= 0) pComboBoxAccessSize->setCurrentIndex(Size);
  const int Type = pComboBoxAccessType->findText(
      _Display(CONST_GetAccessTypeName((I32)WP.AccessType)), Qt::MatchExactly);
  if (Type >= 0) pComboBoxAccessType->setCurrentIndex(Type);
  UpdateControls();
}

// Changes the title and whether the location can be edited. A disabled group still holds its
// inputs, so GetWatchpoint keeps returning the location in edit mode. A mode other than 0 or 1 is
// only stored.
void CWatchpointDialog::SetEditMode(int Mode) {
  EditMode = Mode;
  if (Mode == 0) {
    setWindowTitle(QStringLiteral("Set Data Breakpoint"));
    pGroupBoxDataLocation->setEnabled(true);
  } else if (Mode == 1) {
    setWindowTitle(QStringLiteral("Edit Data Breakpoint"));
    pGroupBoxDataLocation->setEnabled(false);
  }
}

void CWatchpointDialog::OnRadioGroupSelectionChanged() {
  UpdateControls();
}

void CWatchpointDialog::OnInputFieldTextChanged() {
  UpdateControls();
}

void CWatchpointDialog::OnCheckboxIgnoreValueClicked() {
  // Painting is off until the new height is set, so the intermediate layouts are not drawn.
  setUpdatesEnabled(false);
  UpdateControls();
  // Lets the layout take in the shown or hidden value frame before minimumSizeHint is read,
  // otherwise the height would still be the old one. User input is held back, so a second click
  // cannot enter this slot while it is running.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  resize(width(), minimumSizeHint().height());
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  setUpdatesEnabled(true);
}

// The access size follows the byte size of the named data: 1, 2, 3 or 4 bytes; else automatic.
void CWatchpointDialog::OnComboBoxExpressionTextChanged() {
  const QString Text = pComboBoxExpression->currentText().trimmed();
  if (Text.isEmpty()) return;
  const CSymbol s = CExpression::EvaluateText(Text, CSrcLoc());
  // While a name is still being typed it often has no valid result; returning here keeps the
  // access size chosen so far instead of resetting it on each keystroke.
  if (!s.IsValid() || s.GetAddress() == ~0ULL) return;
  const char* sSize = "AW_ANY";
  if (s.ByteSize == 1) sSize = "AW_BYTE";
  if (s.ByteSize == 2) sSize = "AW_HALF_WORD";
  if (s.ByteSize == 3 || s.ByteSize == 4) sSize = "AW_WORD";
  // Replaces a size the user picked earlier, since each change of the expression that yields an
  // address chooses anew. Data of 8 bytes, for example, matches none of the cases and selects
  // AW_ANY.
  _SelectText(pComboBoxAccessSize, _Display(sSize));
}

// Centers at show time, when the size set up by the constructor and any later changes to the form
// are in place.
void CWatchpointDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  CenterOnParent(this);
}
