// The trace timing dialog: the delay lists, loading from the variables, the rows by port width,
// the command and the summary; and the trace dialogs' command helpers.
#include "gui/widgets/CTraceTimingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/sysvar.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/cmdecho.h"

namespace {

// The index is the data line number, so entry 0 belongs to D0. GetCommands compares each line's
// combo box with the entry of the same index.
const SYSVAR_ID _aDelayVar[CTraceTimingDialog::NUM_LINES] = {
    VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1, VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3};

const char _sSetTraceTiming[] = "Project.SetTraceTiming";

// A delay variable as the signed 32-bit value it holds.
I32 _VarDelay(int Line) {
  // The cast restores the sign: the 32-bit pattern 4294966296 is a delay of -1000 ps.
  return (I32)SYSVAR_GetInt(_aDelayVar[Line]);
}

// The data lines in use for a port width: 1, 2 or 4.
int _LinesInUse(int Width) {
  // Other widths are mapped as well: 0 or less counts as one line, 3 or more as four.
  return Width <= 1 ? 1 : (Width == 2 ? 2 : 4);
}

// The variables' delays of the lines in use (by the width) are all equal to D0's.
bool _VarDelaysEqual(int Width) {
  const int n = _LinesInUse(Width);
  // Starts at D1, so for a single line the loop does not run and the answer is true.
  for (int i = 1; i < n; i++) {
    if (_VarDelay(i) != _VarDelay(0)) return false;
  }
  return true;
}

// The variables hold the default delays (width from the variable).
bool _VarDelaysDefault() {
  // Testing D0 alone against the default is enough, because the second test requires the other
  // lines in use to equal D0.
  return _VarDelay(0) == CTraceTimingDialog::DELAY_DEFAULT_PS &&
         _VarDelaysEqual((int)SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH));
}

} // namespace

QString CTraceTimingDialog::FormatDelay(int Ps, bool Blank) {
  // Only positive delays need the sign added: 1500 gives "+1.50 ns", 0 gives "0.00 ns" and -1500
  // gives "-1.50 ns". The form with the blank is also a key: _LoadFromSysVars searches the lists
  // for it and GetDelay splits it at the blank, so a change of format affects both.
  QString Text = Ps >= 1 ? QStringLiteral("+") : QString();
  Text += QString::number(Ps / 1000.0, 'f', 2);
  return Text + (Blank ? QStringLiteral(" ns") : QStringLiteral("ns"));
}

QString CTraceTimingDialog::FormatCall(const char* sCommand, const QVariant& A1, const QVariant& A2,
                                       const QVariant& A3, const QVariant& A4) {
  const int Id = ACTION_FindByCommandName(QLatin1String(sCommand));
  // Callers must check for the empty text returned for an unknown command.
  if (Id < 0) return QString();
  // The arguments are stored in the action itself while the line is formatted, and are cleared
  // afterwards so that they do not stay behind for its next use.
  ACTION_SetArgVariants(Id, A1, A2, A3, A4);
  const QString Line = ACTION_FormatCall(Id);
  ACTION_SetArgs(Id, QStringList());
  return Line;
}

void CTraceTimingDialog::RunCommands(const QStringList& Lines) {
  for (const QString& Line : Lines)
    CMDECHO_ExecuteCommand(Line);
}

CTraceTimingDialog::CTraceTimingDialog(QWidget* pParent)
    : CDialog(pParent), PortWidth((int)SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH)) {
  _BuildForm();
  InitDialogAppearance(this);
  m_pOverride->setEnabled(true);
  connect(m_pIdentical, &QCheckBox::clicked, this,
          &CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked);
  connect(m_pOverride, &QCheckBox::clicked, this,
          &CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked);
  for (QComboBox* pCombo : m_apComboDelay) {
    // The rows run upwards from -DELAY_MAX_PS in equal steps, and DELAY_DEFAULT_INDEX must name
    // the row of DELAY_DEFAULT_PS. Connecting after the filling keeps the slot from running for
    // these changes.
    for (int Ps = -DELAY_MAX_PS; Ps <= DELAY_MAX_PS; Ps += DELAY_STEP_PS)
      pCombo->addItem(FormatDelay(Ps, true));
    pCombo->setCurrentIndex(DELAY_DEFAULT_INDEX);
    connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CTraceTimingDialog::OnComboBoxDelayValueChanged);
  }
  _LoadFromSysVars();
}

void CTraceTimingDialog::_BuildForm() {
  setObjectName(QStringLiteral("TraceTimingDialog"));
  setWindowTitle(QStringLiteral("Trace Timing"));
  resize(272, 229);
  auto* pLayout = new QVBoxLayout(this);
  auto* pOuter = new QFrame(this);
  pOuter->setObjectName(QStringLiteral("frameTraceTimingOuter"));
  auto* pOuterLayout = new QVBoxLayout(pOuter);
  m_pOverride = new QCheckBox(QStringLiteral("Override Timings"), pOuter);
  m_pOverride->setObjectName(QStringLiteral("checkBoxOverrideTimings"));
  pOuterLayout->addWidget(m_pOverride);
  pLayout->addWidget(pOuter);
  auto* pLine = new QFrame(this);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(pLine);

  m_pFrameTiming = new QFrame(this);
  m_pFrameTiming->setObjectName(QStringLiteral("frameTraceTiming"));
  auto* pTimingLayout = new QVBoxLayout(m_pFrameTiming);
  m_pIdentical =
      new QCheckBox(QStringLiteral("Identical delays for all data lines"), m_pFrameTiming);
  m_pIdentical->setObjectName(QStringLiteral("checkBoxIdenticalDelays"));
  m_pIdentical->setChecked(true);
  pTimingLayout->addWidget(m_pIdentical);
  auto* pDelays = new QFrame(m_pFrameTiming);
  pDelays->setObjectName(QStringLiteral("frameDelays"));
  auto* pDelaysLayout = new QVBoxLayout(pDelays);
  pDelaysLayout->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < NUM_LINES; i++) {
    QFrame* pRow = new QFrame(pDelays);
    // Object names count from 1 but the labels from 0, so frameDelay1 holds the row of D0.
    pRow->setObjectName(QStringLiteral("frameDelay%1").arg(i + 1));
    auto* pRowLayout = new QHBoxLayout(pRow);
    pRowLayout->setContentsMargins(0, 0, 0, 0);
    auto* pLabel = new QLabel(QStringLiteral("Delay D%1:").arg(i), pRow);
    pLabel->setObjectName(QStringLiteral("labelDelay%1").arg(i + 1));
    pRowLayout->addWidget(pLabel);
    m_apComboDelay[i] = new QComboBox(pRow);
    m_apComboDelay[i]->setObjectName(QStringLiteral("comboBoxDelay%1").arg(i + 1));
    pRowLayout->addWidget(m_apComboDelay[i], 1);
    pDelaysLayout->addWidget(pRow);
    m_apFrameDelay[i] = pRow;
  }
  pTimingLayout->addWidget(pDelays);
  pLayout->addWidget(m_pFrameTiming);
  pLayout->addStretch();

  auto* pButtonFrame = new QFrame(this);
  pButtonFrame->setObjectName(QStringLiteral("frameDialogButtons"));
  auto* pButtonLayout = new QHBoxLayout(pButtonFrame);
  pButtonLayout->setContentsMargins(0, 0, 0, 0);
  auto* pButtons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pButtonFrame);
  pButtons->setObjectName(QStringLiteral("buttonBox"));
  pButtonLayout->addWidget(pButtons);
  pLayout->addWidget(pButtonFrame);
  connect(pButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CTraceTimingDialog::OnButtonOkClicked);
  connect(pButtons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CTraceTimingDialog::OnButtonCancelClicked);
}

void CTraceTimingDialog::_LoadFromSysVars() {
  // Has to come before the combo boxes are set: changing one runs UpdateControls, which copies D0
  // over the other lines while this box is ticked. A tick left from before would overwrite delays
  // that differ.
  m_pIdentical->setChecked(_VarDelaysEqual((int)SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH)));
  const bool Override = SYSVAR_GetInt(VAR_TRACE_OVERRIDE_TIMINGS) != 0 || !_VarDelaysDefault();
  m_pOverride->setChecked(Override);
  m_pFrameTiming->setEnabled(Override);
  for (int i = 0; i < NUM_LINES; i++) {
    const int Index = m_apComboDelay[i]->findText(FormatDelay(_VarDelay(i), true));
    // A stored delay that is not among the listed steps shows as the default row.
    m_apComboDelay[i]->setCurrentIndex(Index >= 0 ? Index : DELAY_DEFAULT_INDEX);
  }
}

void CTraceTimingDialog::showEvent(QShowEvent* pEvent) {
  // UpdateControls returns at once while Loading is set, so it is cleared before anything here
  // depends on it.
  Loading = false;
  _LoadFromSysVars();
  UpdateControls();
  CDialog::showEvent(pEvent);
  CenterOnParent(this);
}

void CTraceTimingDialog::resizeEvent(QResizeEvent*) {}

void CTraceTimingDialog::UpdateControls() {
  if (Loading) return;
  // Width 1 shows D0 alone, width 2 adds D1 and a larger width shows all four. The box for
  // identical delays has no use with a single line and is hidden then.
  m_apFrameDelay[1]->setVisible(PortWidth > 1);
  m_apFrameDelay[2]->setVisible(PortWidth > 2);
  m_apFrameDelay[3]->setVisible(PortWidth > 2);
  m_pIdentical->setVisible(PortWidth > 1);
  const bool Identical = m_pIdentical->isChecked();
  for (int i = 1; i < NUM_LINES; i++) {
    m_apFrameDelay[i]->setEnabled(!Identical);
    // This can call UpdateControls again through the combo box's signal. The nesting ends by
    // itself, since setting a row that is already current emits nothing.
    if (Identical) m_apComboDelay[i]->setCurrentIndex(m_apComboDelay[0]->currentIndex());
  }
}

int CTraceTimingDialog::GetDelay(int Line) const {
  // With the override off, each line reports the default whatever its combo box shows, so
  // GetCommands then sends four default delays.
  if (Line < 0 || Line >= NUM_LINES || !m_pOverride->isChecked()) return DELAY_DEFAULT_PS;
  const QString Text = m_apComboDelay[Line]->currentText();
  const double Ns = Text.section(QLatin1Char(' '), 0, 0).toDouble();
  // Rounds to the nearest picosecond, because a decimal such as 1.15 has no exact double and plain
  // truncation could lose one. Using floor also works below zero: -1.5 gives floor(-1499.5), which
  // is -1500.
  return (int)std::floor(Ns * 1000.0 + 0.5);
}

QStringList CTraceTimingDialog::GetCommands(int Mode) const {
  bool Report = false;
  const bool Override = m_pOverride->isChecked();
  if (Mode == MODE_ALL) {
    Report = true;
  } else if (Mode == MODE_CHANGED) {
    // Either the override box or any of the four delays can trigger the line, including the delays
    // of rows hidden by the port width. The command always carries all four.
    Report = Override != (SYSVAR_GetInt(VAR_TRACE_OVERRIDE_TIMINGS) != 0);
    for (int i = 0; i < NUM_LINES; i++)
      Report = Report || (I32)GetDelay(i) != _VarDelay(i);
  } else if (Mode == MODE_NON_DEFAULT) {
    Report = Override || !_VarDelaysDefault();
  }
  if (!Report) return QStringList();
  const QString Line =
      FormatCall(_sSetTraceTiming, GetDelay(0), GetDelay(1), GetDelay(2), GetDelay(3));
  return Line.isEmpty() ? QStringList() : QStringList{Line};
}

QString CTraceTimingDialog::GetSummaryText() const {
  if (SYSVAR_GetInt(VAR_TRACE_OVERRIDE_TIMINGS) == 0) return QStringLiteral("Default");
  // One delay speaks for all lines when only one is in use or all in use are equal.
  if (PortWidth == 1 || _VarDelaysEqual(PortWidth))
    return QStringLiteral("Delay ") + FormatDelay(_VarDelay(0), true);
  QStringList Items;
  // Differing delays are listed per line in the short form: 1000 and 1500 ps on two lines give "D0
  // +1.00ns, D1 +1.50ns".
  for (int i = 0; i < _LinesInUse(PortWidth); i++)
    Items << QStringLiteral("D%1 ").arg(i) + FormatDelay(GetDelay(i), false);
  return Items.join(QStringLiteral(", "));
}

void CTraceTimingDialog::OnComboBoxDelayValueChanged() {
  // Also runs when the code changes a row. With identical delays ticked, this is how a new D0
  // value reaches the other lines.
  UpdateControls();
}

void CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked() {
  UpdateControls();
}

void CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked() {
  // Only the frame is switched; the rows keep their selection, so ticking the box again brings the
  // earlier delays back.
  m_pFrameTiming->setEnabled(m_pOverride->isChecked());
}

void CTraceTimingDialog::OnButtonOkClicked() {
  _ResultOverride = 1;
  RunCommands(GetCommands(MODE_CHANGED));
  // Written after GetCommands has compared the box with this variable. Set first, a change of the
  // box alone would no longer be noticed and no command would run.
  SYSVAR_SetInt(VAR_TRACE_OVERRIDE_TIMINGS, m_pOverride->isChecked() ? 1 : 0);
  accept();
}

void CTraceTimingDialog::OnButtonCancelClicked() {
  _ResultOverride = 0;
  reject();
}
