// The trace settings dialog: its form and pages, loading from the variables, the SWO controls
// fed by the device's completions, and the command lines of OK and Save to Project.
#include "gui/widgets/CTraceSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/const.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/widgets/CSpinBox.h"
#include "gui/widgets/CTraceTimingDialog.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/winhelpers.h"

namespace {

// One writer serves the whole program, not one per dialog. It starts out empty, and calling an
// empty std::function would throw, so OnButtonSaveToProjectClicked tests it first.
CTraceSettingsDialog::SAVE_SETTINGS_FUNC _pfSave;

// Each source number is used three ways: as the row in the source combo box, as the index into
// m_apPage and as the value of VAR_TRACE_SOURCE. Renumbering a source means changing all three
// together.
enum : int {
  SOURCE_NONE = 0,
  SOURCE_PINS = 1,
  SOURCE_BUFFER = 2,
  SOURCE_SWO = 3,
  NUM_SOURCES = 4,
  MAX_PLAIN_COUNT = 99999, // larger counts are shown scaled
};
static_assert((int)SOURCE_SWO == (int)CDevice::TRACE_SOURCE_SWO, "source index = variable value");

// _BuildForm adds these names in array order, and GetCommands passes the selected text on as the
// argument of Project.SetTraceSource, so both the order and the wording matter.
const char* const _asSource[NUM_SOURCES] = {"None", "Trace Pins", "Trace Buffer", "SWO"};
const char _sClockExample[] = "  e.g:   200MHz,     0.2GHz,...";
const char _sEditSysVar[] = "Edit.SysVar";

// Whether a setting passes the mode's test against its variable, compared at its width.
bool _Passes(SYSVAR_ID Id, I64 Value, int Mode) {
  I64 Other = 0;
  if (Mode == CTraceTimingDialog::MODE_ALL) return true;
  if (Mode == CTraceTimingDialog::MODE_CHANGED) {
    Other = SYSVAR_GetInt(Id);
  } else if (Mode == CTraceTimingDialog::MODE_NON_DEFAULT) {
    Other = SYSVAR_GetDefault(Id);
  } else {
    return false;
  }
  // For narrower variables only the low 32 bits count, so a value of -1 and a stored 4294967295
  // are equal. Compared at 64 bits they would differ and the setting would be reported for no
  // reason.
  if (SYSVAR_GetType(Id) == &SYSVAR_TYPE_U64) return Value != Other;
  return (U32)Value != (U32)Other;
}

// A double as an unsigned 64-bit number, rounded: 0 below one half or for no number, the
// largest for a value beyond the range.
U64 _ToU64(double Value) {
  // Written as a negated comparison so that NaN, for which >= is false, also ends here.
  if (!(Value >= 0.5)) return 0;
  const double Rounded = std::floor(Value + 0.5);
  // The limit is 2 to the power of 64, the first value that no longer fits; converting it to U64
  // would be undefined. An ordinary value such as 2.5 becomes floor(3.0) and returns 3.
  if (Rounded >= 18446744073709551616.0) return ~0ULL;
  return (U64)Rounded;
}

// A clock text in Hz; 0 when it is no frequency.
U64 _ParseFreq(const QString& Text) {
  bool Ok = false;
  // Unreadable text and anything below half a hertz both give 0, which GetCommands takes as the
  // sign to leave the clock line out.
  const double Hz = StrConv::StrToDouble(Text, StrConv::UNIT_TABLE_FREQ, &Ok);
  return Ok ? _ToU64(Hz) : 0;
}

QString _SysVarName(SYSVAR_ID Id) {
  return QLatin1String(SYSVAR_GetName(Id));
}

// An Edit.SysVar line with the variable's name and the value in decimal.
void _AppendSysVar(QStringList* pLines, SYSVAR_ID Id, U64 Value, int Mode) {
  // The cast to I64 keeps the bit pattern, so a value above the signed range is still compared by
  // all its bits, while the text below is made from the unsigned number.
  if (!_Passes(Id, (I64)Value, Mode)) return;
  const QString Line =
      CTraceTimingDialog::FormatCall(_sEditSysVar, _SysVarName(Id), QString::number(Value));
  // FormatCall returns an empty text when it does not find the command; such a line must not reach
  // the console or the project file.
  if (!Line.isEmpty()) pLines->append(Line);
}

// A group box of a page with its layout; the widgets are added by the caller.
QGroupBox* _Group(QWidget* pPage, const char* sName, const char* sTitle, QBoxLayout** ppLayout) {
  // Needs a page made by _Page, because the group is added to the layout installed there. The
  // group owns its new row layout, so a caller can reuse one layout pointer for group after group.
  auto* pGroup = new QGroupBox(QLatin1String(sTitle), pPage);
  pGroup->setObjectName(QLatin1String(sName));
  *ppLayout = new QHBoxLayout(pGroup);
  pPage->layout()->addWidget(pGroup);
  return pGroup;
}

QLabel* _Label(QWidget* pParent, const char* sName, const char* sText) {
  auto* pLabel = new QLabel(QLatin1String(sText), pParent);
  pLabel->setObjectName(QLatin1String(sName));
  return pLabel;
}

QWidget* _Page(const char* sName) {
  // Created without a parent: the page has no owner until _BuildForm adds it to the stacked
  // widget, which takes it over.
  auto* pPage = new QWidget();
  pPage->setObjectName(QLatin1String(sName));
  auto* pLayout = new QVBoxLayout(pPage);
  pLayout->setContentsMargins(0, 0, 0, 0);
  return pPage;
}

} // namespace

// The new writer also applies to a dialog that is already open, because the writer is looked up at
// the moment of the click.
void CTraceSettingsDialog::SetSettingsWriter(SAVE_SETTINGS_FUNC pfSave) {
  _pfSave = std::move(pfSave);
}

// The limit itself stays plain: 99999 is shown as it is and 100000 is the first scaled count.
// GetCommands reads the text back through ParseInstCount, so both functions need the same unit
// table; otherwise an untouched field could be reported as changed.
QString CTraceSettingsDialog::FormatInstCount(U64 Count) {
  if (Count <= MAX_PLAIN_COUNT) return QString::number(Count);
  return StrConv::ScaledValueToStr(Count, -1, false, false, StrConv::UNIT_TABLE_METRIC);
}

// Grouping commas are dropped before the conversion, so "1,000,000" is read as 1000000. Fractions
// are allowed with a unit and the result is rounded to a whole count by _ToU64.
U64 CTraceSettingsDialog::ParseInstCount(const QString& Text) {
  QString Plain = Text;
  Plain.remove(QLatin1Char(','));
  bool Ok = false;
  const double Count = StrConv::StrToDouble(Plain, StrConv::UNIT_TABLE_METRIC, &Ok);
  return Ok ? _ToU64(Count) : 0;
}

// Builds the controls but leaves loading this dialog's settings to showEvent. Signals are
// connected only after _BuildForm, since adding the source names changes the current row and would
// otherwise run the source slot before the stacked widget exists.
CTraceSettingsDialog::CTraceSettingsDialog(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  // After the form, so that a search of the dialog's children meets the dialog's own buttons
  // before the timing dialog's.
  m_pTiming = new CTraceTimingDialog(this);
  InitDialogAppearance(this);
  m_pButtonTiming->setMaximumWidth(24);
  // The field only displays the summary made by the timing dialog; changes go through the button
  // beside it. Read-only but enabled, its text can still be selected.
  m_pEditTiming->setReadOnly(true);
  m_pEditTiming->setEnabled(true);
  SetWidgetBackgroundRole(m_pEditTiming, QPalette::Window);
  _ConnectSignals();
  m_pSpinCpuClock->setRange(0, SPIN_MAX_HZ);
  m_pSpinCpuClock->setSingleStep(1);
  m_pComboPortWidth->clear();
  // The rows follow the order of the variable's choices, and _GetPortWidth relies on it: row 0 has
  // to be width 1, row 1 width 2 and the row after that width 4.
  m_pComboPortWidth->addItems(SYSVAR_GetChoiceNames(SYSVAR_GetEntry(VAR_TRACE_PORT_WIDTH)));
}

// Nothing is deleted by hand: the controls and the timing dialog are children in the Qt object
// tree and go with this dialog.
CTraceSettingsDialog::~CTraceSettingsDialog() = default;

void CTraceSettingsDialog::_BuildForm() {
  setObjectName(QStringLiteral("TraceSettingsDialog"));
  setWindowTitle(QStringLiteral("Trace Settings"));
  resize(355, 614);
  auto* pLayout = new QVBoxLayout(this);
  auto* pSourceGroup = new QGroupBox(QStringLiteral("Trace Source"), this);
  pSourceGroup->setObjectName(QStringLiteral("groupBoxTraceSource"));
  auto* pSourceLayout = new QHBoxLayout(pSourceGroup);
  m_pComboSource = new QComboBox(pSourceGroup);
  m_pComboSource->setObjectName(QStringLiteral("comboBoxTraceSource"));
  for (const char* sSource : _asSource)
    m_pComboSource->addItem(QLatin1String(sSource));
  pSourceLayout->addWidget(m_pComboSource);
  pLayout->addWidget(pSourceGroup);

  m_pStack = new QStackedWidget(this);
  m_pStack->setObjectName(QStringLiteral("stackedWidget"));
  m_apPage[SOURCE_NONE] = _Page("pageNone");
  m_apPage[SOURCE_PINS] = _BuildPagePins();
  m_apPage[SOURCE_SWO] = _BuildPageSWO();
  m_apPage[SOURCE_BUFFER] = _BuildPageBuffer();
  // The stack order differs from the source numbers: SWO is page 2 here but source 3. Pages must
  // therefore be selected with setCurrentWidget through m_apPage, not by passing the source as a
  // stack index.
  for (int Source : {SOURCE_NONE, SOURCE_PINS, SOURCE_SWO, SOURCE_BUFFER})
    m_pStack->addWidget(m_apPage[Source]);
  pLayout->addWidget(m_pStack, 1);

  auto* pButtonFrame = new QFrame(this);
  pButtonFrame->setObjectName(QStringLiteral("frameDialogButtons"));
  auto* pButtonLayout = new QHBoxLayout(pButtonFrame);
  pButtonLayout->setContentsMargins(0, 0, 0, 0);
  m_pButtonBox = new QDialogButtonBox(pButtonFrame);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  m_pButtonBox->clear();
  m_pButtonBox->addButton(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  m_pButtonBox->addButton(QDialogButtonBox::Ok);
  m_pButtonBox->addButton(QDialogButtonBox::Cancel);
  pButtonLayout->addWidget(m_pButtonBox);
  pLayout->addWidget(pButtonFrame);
}

QWidget* CTraceSettingsDialog::_BuildPagePins() {
  QWidget* pPage = _Page("pageTracePort");
  QBoxLayout* pBox = nullptr;
  QGroupBox* pGroup = _Group(pPage, "groupBoxInstrumentation", "Instrumentation", &pBox);
  m_pTimestamps = new QCheckBox(QStringLiteral("Timestamps"), pGroup);
  m_pTimestamps->setObjectName(QStringLiteral("checkBoxTimestamps"));
  pBox->addWidget(m_pTimestamps);

  pGroup = _Group(pPage, "groupBoxCoreClock", "CPU Frequency", &pBox);
  m_pEditCpuClock = new QLineEdit(pGroup);
  m_pEditCpuClock->setObjectName(QStringLiteral("editBoxCpuClock"));
  pBox->addWidget(m_pEditCpuClock);
  pBox->addWidget(_Label(pGroup, "labelCpuClockInputExample", _sClockExample));

  pGroup = _Group(pPage, "groupBoxTracePortWidth", "Trace Port Width", &pBox);
  m_pComboPortWidth = new QComboBox(pGroup);
  m_pComboPortWidth->setObjectName(QStringLiteral("comboBoxTracePortWidth"));
  pBox->addWidget(m_pComboPortWidth);

  pGroup = _Group(pPage, "groupBoxMaxInstCnt", "Maximum Instruction Count", &pBox);
  m_pEditMaxInstCnt = new QLineEdit(pGroup);
  m_pEditMaxInstCnt->setObjectName(QStringLiteral("editBoxMaxInstCnt"));
  pBox->addWidget(m_pEditMaxInstCnt);
  pBox->addWidget(_Label(pGroup, "labelExamples", "  e.g:   4M,     2.2G,..."));

  pGroup = _Group(pPage, "groupBoxTraceTiming", "Trace Timing", &pBox);
  m_pEditTiming = new QLineEdit(pGroup);
  m_pEditTiming->setObjectName(QStringLiteral("editBoxTraceTiming"));
  pBox->addWidget(m_pEditTiming);
  m_pButtonTiming = new QPushButton(QStringLiteral("..."), pGroup);
  m_pButtonTiming->setObjectName(QStringLiteral("buttonTraceTiming"));
  m_pButtonTiming->setIcon(QIcon(QStringLiteral(":/Resources/Icons/pencil.png")));
  m_pButtonTiming->setToolTip(QStringLiteral("Choose via Dialog"));
  pBox->addWidget(m_pButtonTiming);
  // The cast is valid because _Page installs a QVBoxLayout. The stretch takes up the spare height,
  // which keeps the groups at the top of the page.
  static_cast<QVBoxLayout*>(pPage->layout())->addStretch();
  return pPage;
}

QWidget* CTraceSettingsDialog::_BuildPageSWO() {
  QWidget* pPage = _Page("pageSWO");
  QBoxLayout* pBox = nullptr;
  QGroupBox* pGroup = _Group(pPage, "groupBoxInstrumentationSWO", "Instrumentation", &pBox);
  m_pTimestampsSWO = new QCheckBox(QStringLiteral("Timestamps"), pGroup);
  m_pTimestampsSWO->setObjectName(QStringLiteral("checkBoxTimestampsSWO"));
  pBox->addWidget(m_pTimestampsSWO);

  pGroup = _Group(pPage, "groupBoxSWOCoreClock", "CPU Frequency", &pBox);
  m_pAutoCpuClock = new QCheckBox(QStringLiteral("Auto"), pGroup);
  m_pAutoCpuClock->setObjectName(QStringLiteral("checkBoxAutoSelectCpuClock"));
  // Ticked before _ConnectSignals runs, so building the form does not start a clock measurement.
  m_pAutoCpuClock->setChecked(true);
  pBox->addWidget(m_pAutoCpuClock);
  m_pSpinCpuClock = new CSpinBox(pGroup);
  m_pSpinCpuClock->setObjectName(QStringLiteral("spinBoxCpuClockSWO"));
  pBox->addWidget(m_pSpinCpuClock, 1);
  pBox->addWidget(_Label(pGroup, "labelCPUClockHz", "Hz"));

  pGroup = _Group(pPage, "groupBoxSWOFreq", "SWO Frequency", &pBox);
  m_pAutoSWOClock = new QCheckBox(QStringLiteral("Auto"), pGroup);
  m_pAutoSWOClock->setObjectName(QStringLiteral("checkBoxAutoSelectSWOClock"));
  m_pAutoSWOClock->setChecked(true);
  pBox->addWidget(m_pAutoSWOClock);
  m_pComboSWOClock = new QComboBox(pGroup);
  m_pComboSWOClock->setObjectName(QStringLiteral("comboBoxSWOClock"));
  // Editable, so a speed that is not in the device's list can be typed. For that reason
  // _GetSWOSpeed parses the text instead of using the row.
  m_pComboSWOClock->setEditable(true);
  pBox->addWidget(m_pComboSWOClock, 1);
  pBox->addWidget(_Label(pGroup, "labelSWOClockHz", "Hz"));
  static_cast<QVBoxLayout*>(pPage->layout())->addStretch();
  return pPage;
}

QWidget* CTraceSettingsDialog::_BuildPageBuffer() {
  QWidget* pPage = _Page("pageBuffer");
  QBoxLayout* pBox = nullptr;
  QGroupBox* pGroup = _Group(pPage, "groupBoxCoreClockBuffer", "CPU Frequency", &pBox);
  m_pEditCpuClockBuffer = new QLineEdit(pGroup);
  m_pEditCpuClockBuffer->setObjectName(QStringLiteral("editBoxCpuClockTraceBuffer"));
  pBox->addWidget(m_pEditCpuClockBuffer);
  pBox->addWidget(_Label(pGroup, "labelCpuClockInputExampleBuffer", _sClockExample));
  static_cast<QVBoxLayout*>(pPage->layout())->addStretch();
  return pPage;
}

void CTraceSettingsDialog::_ConnectSignals() {
  using C = CTraceSettingsDialog;
  connect(m_pComboPortWidth, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &C::OnComboBoxTracePortWidthIndexChanged);
  // editingFinished comes with Enter or loss of focus and not from setValue, so _SetCpuClock can
  // show a clock without this slot sending a second speed request.
  connect(m_pSpinCpuClock, &QSpinBox::editingFinished, this, &C::OnSpinBoxCPUClockValueChanged);
  connect(m_pComboSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &C::OnComboBoxTraceSourceIndexChanged);
  connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &C::OnButtonOkClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &C::OnButtonCancelClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &C::OnButtonSaveToProjectClicked);
  connect(m_pButtonTiming, &QPushButton::clicked, this, &C::OnButtonTraceTimingClicked);
  // stateChanged, unlike clicked, is also emitted when the code changes the box, so loading the
  // variables runs these slots too.
  connect(m_pAutoSWOClock, &QCheckBox::stateChanged, this, &C::OnActionAutoSelectSWOSpeedTriggered);
  connect(m_pAutoCpuClock, &QCheckBox::stateChanged, this, &C::OnActionAutoSelectCpuSpeedTriggered);
  connect(m_pEditCpuClock, &QLineEdit::textChanged, this, &C::OnEditBoxCPUClockTextChanged);
}

//
// Showing
//

// Setting the controls runs their slots as a user's change would.
void CTraceSettingsDialog::_LoadFromSysVars() {
  // A value outside the choices (set directly, not through its command) shows as None.
  const I64 Source = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  m_pComboSource->setCurrentIndex(Source >= 0 && Source < NUM_SOURCES ? (int)Source : SOURCE_NONE);
  // The combo box emits no signal when its row stays the same, so the page is selected here as
  // well and does not depend on the slot.
  m_pStack->setCurrentWidget(m_apPage[_GetSource()]);
  const int Width =
      m_pComboPortWidth->findText(SYSVAR_GetValueText(SYSVAR_GetEntry(VAR_TRACE_PORT_WIDTH)),
                                  Qt::MatchExactly | Qt::MatchCaseSensitive);
  // If the variable's text matches no choice, the row shown so far is kept.
  if (Width >= 0) m_pComboPortWidth->setCurrentIndex(Width);
  m_pEditMaxInstCnt->setText(FormatInstCount((U64)SYSVAR_GetInt(VAR_TRACE_MAX_INST_CNT)));
  m_pEditTiming->setText(m_pTiming->GetSummaryText());
  m_pTimestamps->setChecked(SYSVAR_GetInt(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
  // Both clock fields show the same variable. GetCommands later reads only the one on the page of
  // the selected source.
  const QString Clock = StrConv::FreqToStr((U64)SYSVAR_GetInt(VAR_TRACE_CORE_CLOCK));
  m_pEditCpuClock->setText(Clock);
  m_pEditCpuClockBuffer->setText(Clock);
  _SetCpuClock((U32)SYSVAR_GetInt(VAR_SWO_CPU_SPEED));
  _SelectSWOSpeed((U32)SYSVAR_GetInt(VAR_SWO_SPEED));
  // A stored 0 stands for Auto. If this changes the box to ticked, its slot requests a new
  // measurement, whose result arrives later in OnDeviceMeasureCoreSpeedDone.
  m_pAutoCpuClock->setChecked(SYSVAR_GetInt(VAR_SWO_CPU_SPEED) == 0);
  m_pAutoSWOClock->setChecked(SYSVAR_GetInt(VAR_SWO_SPEED) == 0);
  m_pTimestampsSWO->setChecked(SYSVAR_GetInt(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
  if (_GetSource() == SOURCE_SWO) _UpdateSWOControls();
}

void CTraceSettingsDialog::showEvent(QShowEvent* pEvent) {
  // Loading at each showing makes a dialog reopened after Cancel start from the variables again
  // instead of the abandoned entries.
  _LoadFromSysVars();
  if (_GetSource() == SOURCE_SWO) _UpdateSWOControls();
  CDialog::showEvent(pEvent);
  // The height follows the SWO page whichever page is visible, so the dialog's size does not
  // depend on the source. A hint of 300 pixels gives 399.9, cut to 399.
  const int Height = m_apPage[SOURCE_SWO]->sizeHint().height();
  resize(DIALOG_WIDTH_DIGITS * GetAppFontTextWidth(FONT_APP, QStringLiteral("0")),
         (int)(1.333 * Height));
  // Has to follow the resize, since a centred position depends on the final size.
  move(GetDialogCenterPos(this));
}

// Deliberately empty override: CDialog's own resize handling is not run for this dialog.
void CTraceSettingsDialog::resizeEvent(QResizeEvent*) {}

//
// The SWO controls
//

void CTraceSettingsDialog::_UpdateSWOControls() {
  if (CDevice::GetInstance()->GetSWOCapability()) {
    m_pAutoCpuClock->setEnabled(true);
    m_pAutoSWOClock->setEnabled(true);
    m_pTimestampsSWO->setEnabled(true);
    // A clock or speed can be edited only while its Auto box is off. Slots that change an Auto box
    // call this method again to keep the pair in step.
    m_pSpinCpuClock->setEnabled(!m_pAutoCpuClock->isChecked());
    m_pComboSWOClock->setEnabled(!m_pAutoSWOClock->isChecked());
    return;
  }
  for (QWidget* p : std::initializer_list<QWidget*>{
           m_pAutoCpuClock, m_pAutoSWOClock, m_pTimestampsSWO, m_pSpinCpuClock, m_pComboSWOClock})
    p->setEnabled(false);
  m_pSpinCpuClock->setRange(0, 0);
  m_pComboSWOClock->clear();
}

void CTraceSettingsDialog::_SetCpuClock(U32 Hz) {
  // With Hz 0, meaning Auto, the field shows the last measured core clock, yet the request below
  // still passes 0. With 168000000 measured, the user sees 168000000 while the device is asked for
  // the speeds of 0.
  const U32 Shown =
      Hz != 0 ? Hz : (U32)CDevice::GetInstance()->GetTraceState().MeasuredCoreHz.load();
  // The limit is applied while the number is still unsigned. A clock of 3000000000 becomes
  // SPIN_MAX_HZ; cast to int first, it would turn negative.
  m_pSpinCpuClock->setValue((int)std::min<U32>(Shown, SPIN_MAX_HZ));
  CDevice::GetInstance()->GetCompatibleSWOSpeedsAsync(Hz);
}

void CTraceSettingsDialog::_SetSWOSpeedList(const QList<U32>& aSpeed) {
  // The chosen speed must be read before clear(), which also empties the text it is parsed from.
  // When the text gives -1, the stored speed is used instead.
  I64 Speed = _GetSWOSpeed();
  if (Speed == -1) Speed = (U32)SYSVAR_GetInt(VAR_SWO_SPEED);
  m_pComboSWOClock->clear();
  for (U32 Hz : aSpeed)
    m_pComboSWOClock->addItem(QString::number(Hz));
  if (m_pAutoSWOClock->isChecked()) {
    m_pComboSWOClock->setCurrentIndex(0);
    return;
  }
  // A manual speed survives a new list. With 4000000 and 2000000 offered, 2000000 selects row 1,
  // while 1500000 is in no row and is put back as typed text.
  const int Index = m_pComboSWOClock->findText(QString::number(Speed));
  if (Index >= 0) {
    m_pComboSWOClock->setCurrentIndex(Index);
  } else {
    m_pComboSWOClock->setEditText(QString::number(Speed));
  }
}

void CTraceSettingsDialog::_SelectSWOSpeed(I64 Speed) {
  // 0 means Auto, shown as the first speed offered. While the list is still empty the code falls
  // through and shows "0" until OnDeviceGetCompatSWOSpeedsDone delivers the speeds.
  if (Speed == 0 && m_pComboSWOClock->count() > 0) {
    m_pComboSWOClock->setCurrentIndex(0);
    return;
  }
  const int Index = m_pComboSWOClock->findText(QString::number(Speed));
  if (Index >= 0) {
    m_pComboSWOClock->setCurrentIndex(Index);
  } else {
    m_pComboSWOClock->setEditText(QString::number(Speed));
  }
}

void CTraceSettingsDialog::OnDeviceGetCompatSWOSpeedsDone(U32, U32 NumItems, U32* paItems) {
  // The job's buffer holds NumItems places; the speeds end at the first empty one.
  QList<U32> aSpeed;
  // The tests run in this order so that a null buffer gives an empty list and no place beyond
  // NumItems is read. The places 4000000, 2000000, 0 give two speeds.
  for (U32 i = 0; paItems != nullptr && i < NumItems && paItems[i] != 0; i++)
    aSpeed.append(paItems[i]);
  _SetSWOSpeedList(aSpeed);
}

void CTraceSettingsDialog::OnDeviceMeasureCoreSpeedDone(I32 CoreHz) {
  // A zero or negative result counts as no measurement. Passing 0 makes _SetCpuClock fall back to
  // the clock kept in the device's trace state, and in either case a new speed list is requested.
  _SetCpuClock(CoreHz > 0 ? (U32)CoreHz : 0);
}

//
// Reading the controls
//

int CTraceSettingsDialog::_GetSource() const {
  // The row is the source number itself. It is -1 if no row is selected, which callers must rule
  // out before indexing m_apPage.
  return m_pComboSource->currentIndex();
}

int CTraceSettingsDialog::_GetPortWidth() const {
  const int Index = m_pComboPortWidth->currentIndex();
  return Index == 0 ? 1 : (Index == 1 ? 2 : 4);
}

I64 CTraceSettingsDialog::_GetSWOSpeed() const {
  if (m_pAutoSWOClock->isChecked()) return 0;
  // The temporary UTF-8 copy lives until the end of this statement, so the pointer stays valid for
  // the whole call.
  return CONST_ParseSpeed(m_pComboSWOClock->currentText().toUtf8().constData());
}

I64 CTraceSettingsDialog::_GetSWOCpuSpeed() const {
  // 0 stands for Auto here just as in the variable, so the measured clock shown in the field is
  // not reported as a manual setting.
  return m_pAutoCpuClock->isChecked() ? 0 : m_pSpinCpuClock->value();
}

// Only reads the controls and the variables, so it can be called repeatedly without side effects
// on the settings. Apart from the source itself, only the settings of the selected source's page
// are reported; entries on the other pages are left out.
QStringList CTraceSettingsDialog::GetCommands(int Mode) const {
  QStringList Lines;
  const int Source = _GetSource();
  const auto Append = [&Lines](const QString& Line) {
    if (!Line.isEmpty()) Lines.append(Line);
  };
  if (_Passes(VAR_TRACE_SOURCE, Source, Mode))
    Append(CTraceTimingDialog::FormatCall("Project.SetTraceSource", m_pComboSource->currentText()));
  if (Source == SOURCE_PINS) {
    if (_Passes(VAR_TRACE_PORT_WIDTH, _GetPortWidth(), Mode))
      Append(CTraceTimingDialog::FormatCall("Project.SetTracePortWidth", _GetPortWidth()));
    Lines += m_pTiming->GetCommands(Mode);
    _AppendSysVar(&Lines, VAR_TRACE_MAX_INST_CNT, ParseInstCount(m_pEditMaxInstCnt->text()), Mode);
    _AppendSysVar(&Lines, VAR_TRACE_TIMESTAMPS_ENABLED, m_pTimestamps->isChecked() ? 1 : 0, Mode);
    const U64 Clock = _ParseFreq(m_pEditCpuClock->text());
    // A clock that cannot be read produces no line, so the variable keeps its value.
    if (Clock != 0) _AppendSysVar(&Lines, VAR_TRACE_CORE_CLOCK, Clock, Mode);
  } else if (Source == SOURCE_BUFFER) {
    const U64 Clock = _ParseFreq(m_pEditCpuClockBuffer->text());
    if (Clock != 0) _AppendSysVar(&Lines, VAR_TRACE_CORE_CLOCK, Clock, Mode);
  } else if (Source == SOURCE_SWO) {
    const I64 Cpu = _GetSWOCpuSpeed();
    const I64 Swo = _GetSWOSpeed();
    // One command carries both speeds, so a change of either sends both. If only the CPU clock
    // goes from Auto to 168000000, the line still repeats the SWO speed. The SWO speed is the
    // first argument, the CPU clock the second.
    if (_Passes(VAR_SWO_CPU_SPEED, Cpu, Mode) || _Passes(VAR_SWO_SPEED, Swo, Mode)) {
      Append(CTraceTimingDialog::FormatCall("Project.ConfigSWO",
                                            QString::fromUtf8(CONST_FormatSpeed(Swo, true)),
                                            QString::fromUtf8(CONST_FormatSpeed(Cpu, true))));
    }
    _AppendSysVar(&Lines, VAR_TRACE_TIMESTAMPS_ENABLED, m_pTimestampsSWO->isChecked() ? 1 : 0,
                  Mode);
  }
  return Lines;
}

//
// Slots
//

void CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged() {
  // The lower bound turns a row of -1 into the empty page and keeps the array index in range.
  m_pStack->setCurrentWidget(m_apPage[std::max(_GetSource(), 0)]);
  if (_GetSource() != SOURCE_SWO) return;
  OnActionAutoSelectCpuSpeedTriggered();
  _UpdateSWOControls();
}

void CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered() {
  // Only a request: the clock arrives later in OnDeviceMeasureCoreSpeedDone, which shows it and
  // then asks for the speeds that go with it.
  if (m_pAutoCpuClock->isChecked()) CDevice::GetInstance()->MeasureCoreSpeedAsync();
  if (_GetSource() == SOURCE_SWO) _UpdateSWOControls();
}

void CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered() {
  if (m_pAutoSWOClock->isChecked() && m_pComboSWOClock->count() > 0)
    m_pComboSWOClock->setCurrentIndex(0);
  if (_GetSource() == SOURCE_SWO) _UpdateSWOControls();
}

void CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged() {
  if (_GetSource() == SOURCE_SWO) _UpdateSWOControls();
}

void CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged() {
  // Sends 0 while Auto is ticked and the typed clock otherwise; the answer refills the speed list.
  CDevice::GetInstance()->GetCompatibleSWOSpeedsAsync((U32)_GetSWOCpuSpeed());
}

void CTraceSettingsDialog::OnEditBoxCPUClockTextChanged() {}

void CTraceSettingsDialog::OnButtonTraceTimingClicked() {
  // The width chosen in this dialog may not have been applied yet, so it is handed over before the
  // timing dialog opens and decides how many delay rows appear.
  m_pTiming->SetPortWidth(_GetPortWidth());
  m_pTiming->exec();
  // exec() returns only once the timing dialog is closed. Its OK has by then applied the timing
  // itself, so a later Cancel in this dialog does not take the timing back.
  m_pEditTiming->setText(m_pTiming->GetSummaryText());
}

void CTraceSettingsDialog::accept() {
  // The whole list is built before the first command runs, so no command can influence which other
  // settings count as changed.
  CTraceTimingDialog::RunCommands(GetCommands(CTraceTimingDialog::MODE_CHANGED));
  CDialog::accept();
}

void CTraceSettingsDialog::OnButtonOkClicked() {
  accept();
}

void CTraceSettingsDialog::OnButtonSaveToProjectClicked() {
  // The file gets what differs from the defaults, while accept() runs what differs from the
  // variables. A setting applied earlier is thus saved without being run again. The writer's
  // result is not used, so the settings are applied whatever it returns.
  if (_pfSave) _pfSave(GetCommands(CTraceTimingDialog::MODE_NON_DEFAULT));
  accept();
}

void CTraceSettingsDialog::OnButtonCancelClicked() {
  reject();
}
