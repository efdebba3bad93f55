// The target interface dialog: its form, the TargetInterface element read into the controls
// and printed from them, and the rules of its OK button.
#include "gui/widgets/CTargetInterfaceDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "core/const.h"
#include "core/sysvar.h"
#include "core/xmldoc.h"
#include "gui/widgets/CDialog.h"
#include "gui/widgets/winhelpers.h"

namespace {

const char _sElement[] = "TargetInterface";

// The children of the element, in the order they are printed.
enum TIF_KEY : int {
  // These values index both _asKey and the value arrays of Load and Save, so a new key needs its
  // place in all of them.
  KEY_TARGET_IF,
  KEY_DR_PRE,
  KEY_IR_PRE,
  KEY_MULTIPLE,
  KEY_SPEED,
  KEY_ADAPTIVE,
  KEY_MAX_SPEED,
  NUM_KEYS
};
const char* const _asKey[NUM_KEYS] = {"TargetIF", "DRPre",       "IRPre",      "MultipleTargets",
                                      "Speed",    "UseAdaptive", "UseMaxSpeed"};

// The interfaces offered, in list order. FINE (3) is no interface a probe here offers: a stored
// 3 loads as JTAG.
const char* const _asInterface[] = {"JTAG", "cJTAG", "SWD"};

// Extra minimum height of the auto, adaptive and manual speed rows over the combo box's.
const int _aSpeedRowExtra[3] = {3, 3, 5};

// A text of decimal digits alone as an unsigned 32-bit number.
bool _ParseDecimal(const QString& Text, U32* pValue) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit conversion below.
  // "9999999999" passes here and fails the range test; an eleven-character text is refused even
  // when leading zeros make its value small.
  if (Text.isEmpty() || Text.size() > 10) return false;
  for (QChar c : Text) {
    // Signs and blanks are refused here, before the Qt conversion, which tolerates some of them.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  const qulonglong Value = Text.toULongLong();
  if (Value > 0xFFFFFFFFull) return false;
  *pValue = (U32)Value;
  return true;
}

// Lets Save print a number whatever the field holds: "12" gives 12, while an empty text or "4x"
// gives 0.
U32 _DecimalOrZero(const QString& Text) {
  U32 Value = 0;
  return _ParseDecimal(Text, &Value) ? Value : 0;
}

// "0x" and upper-case hexadecimal digits, as few as needed.
QByteArray _Hex(U64 Value) {
  // Only the digits are turned to upper case, so the prefix keeps its small x: 10 gives "0xA" and
  // 0 gives "0x0".
  return "0x" + QByteArray::number(Value, 16).toUpper();
}

// The first element of that name among the top-level elements, else in their subtrees in
// document order.
const XMLDOC_NODE* _FindElement(const XMLDOC_NODE* pFirst) {
  for (const XMLDOC_NODE* p = pFirst; p != nullptr; p = p->next_sibling()) {
    if (p->type() == rapidxml::node_element && strcmp(p->name(), _sElement) == 0) return p;
  }
  // Runs only after the whole top level was searched, so a top-level element wins even over a
  // nested one that stands earlier in the text.
  for (const XMLDOC_NODE* p = pFirst; p != nullptr; p = p->next_sibling()) {
    if (const XMLDOC_NODE* pFound = CXmlNode::FindNode(p, _sElement)) return pFound;
  }
  return nullptr;
}

void _SetFixedWidth(QLabel* pA, QLabel* pB) {
  // The two labels lie in separate grids, which do not align with each other. Giving both the
  // width of the wider text plus 10 pixels makes the fields beside them start at the same x.
  const int Width = std::max(pA->fontMetrics().horizontalAdvance(pA->text()),
                             pB->fontMetrics().horizontalAdvance(pB->text())) +
                    10;
  pA->setFixedWidth(Width);
  pB->setFixedWidth(Width);
}

} // namespace

// The signals are connected after the form is built and filled, so the slots cannot run while
// widgets they use, such as the IRPre field or the OK button, do not exist yet. UpdateControls
// then sets the first enabled states.
CTargetInterfaceDialog::CTargetInterfaceDialog(QWidget* pParent) : QDialog(pParent) {
  _Init();
  _ConnectSignals();
  UpdateControls();
}

void CTargetInterfaceDialog::_Init() {
  _BuildForm();
  InitDialogAppearance(this);
  // Each radio button sits in a frame of its own, and Qt makes radio buttons exclusive by
  // themselves only among children of one parent. Without this group, several speed modes could be
  // checked at once.
  m_pSpeedGroup = new QButtonGroup(this);
  m_pSpeedGroup->setExclusive(true);
  for (QRadioButton* p : {m_pSpeedAuto, m_pSpeedAdaptive, m_pSpeedManual})
    m_pSpeedGroup->addButton(p);
  _SetFixedWidth(m_pLabelDRPre, m_pLabelIRPre);
  const int Height = m_pComboSpeed->sizeHint().height();
  for (int i = 0; i < 3; i++)
    m_apFrameSpeed[i]->setMinimumHeight(Height + _aSpeedRowExtra[i]);
  _FillSpeeds();
}

// A frame of one speed row, without shape, holding its radio button.
static QFrame* _SpeedRow(QWidget* pParent, const char* sName, QRadioButton* pButton) {
  auto* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sName));
  pFrame->setFrameShape(QFrame::NoFrame);
  auto* pLayout = new QHBoxLayout(pFrame);
  pLayout->setContentsMargins(0, 0, 0, 0);
  // The buttons are created without a parent; from here on the frame owns them.
  pButton->setParent(pFrame);
  pLayout->addWidget(pButton);
  return pFrame;
}

void CTargetInterfaceDialog::_BuildForm() {
  setObjectName(QStringLiteral("TargetInterfaceDialog"));
  setWindowTitle(QStringLiteral("Target Interface Settings"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
  resize(368, 245);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout_4"));
  pGrid->setHorizontalSpacing(10);
  pGrid->setVerticalSpacing(4);
  pGrid->setContentsMargins(9, 9, 9, 7);

  m_pGroupTargetIF = new QGroupBox(QStringLiteral("Target Interface"), this);
  m_pGroupTargetIF->setObjectName(QStringLiteral("groupBoxTargetIF"));
  auto* pIfLayout = new QVBoxLayout(m_pGroupTargetIF);
  pIfLayout->setSpacing(7);
  pIfLayout->setContentsMargins(11, 11, 11, 10);
  m_pComboTargetIF = new QComboBox(m_pGroupTargetIF);
  m_pComboTargetIF->setObjectName(QStringLiteral("comboBoxTargetIF"));
  for (const char* sName : _asInterface)
    m_pComboTargetIF->addItem(QLatin1String(sName));
  pIfLayout->addWidget(m_pComboTargetIF);
  pGrid->addWidget(m_pGroupTargetIF, 0, 0);

  m_pGroupSpeed = new QGroupBox(QStringLiteral("Speed"), this);
  m_pGroupSpeed->setObjectName(QStringLiteral("groupBoxSpeed"));
  auto* pSpeedLayout = new QVBoxLayout(m_pGroupSpeed);
  pSpeedLayout->setSpacing(0);
  pSpeedLayout->setContentsMargins(11, 5, 11, 6);
  m_pSpeedAuto = new QRadioButton(QStringLiteral("auto"));
  m_pSpeedAuto->setObjectName(QStringLiteral("radioButtonSpeedAuto"));
  m_pSpeedAuto->setChecked(true);
  m_pSpeedAdaptive = new QRadioButton(QStringLiteral("adaptive"));
  m_pSpeedAdaptive->setObjectName(QStringLiteral("radioButtonSpeedAdaptive"));
  m_pSpeedManual = new QRadioButton(QString());
  m_pSpeedManual->setObjectName(QStringLiteral("radioButtonSpeedManual"));
  m_apFrameSpeed[0] = _SpeedRow(m_pGroupSpeed, "frameSpeedAuto", m_pSpeedAuto);
  m_apFrameSpeed[1] = _SpeedRow(m_pGroupSpeed, "frameSpeedAdaptive", m_pSpeedAdaptive);
  m_apFrameSpeed[2] = _SpeedRow(m_pGroupSpeed, "frameSpeedManual", m_pSpeedManual);
  m_pComboSpeed = new QComboBox(m_apFrameSpeed[2]);
  m_pComboSpeed->setObjectName(QStringLiteral("comboBoxSpeed"));
  // The manual radio button has no text of its own; the speed list placed after it in the same row
  // serves as its label.
  m_apFrameSpeed[2]->layout()->addWidget(m_pComboSpeed);
  for (QFrame* pFrame : m_apFrameSpeed)
    pSpeedLayout->addWidget(pFrame);
  pSpeedLayout->addStretch();
  pGrid->addWidget(m_pGroupSpeed, 1, 0);

  m_pGroupMultiple = new QGroupBox(QStringLiteral("Scan Chain with Multiple Devices"), this);
  m_pGroupMultiple->setObjectName(QStringLiteral("groupBoxMultipleTargets"));
  m_pGroupMultiple->setCheckable(true);
  m_pGroupMultiple->setChecked(true);
  auto* pMultiLayout = new QVBoxLayout(m_pGroupMultiple);
  pMultiLayout->setSpacing(11);
  pMultiLayout->setContentsMargins(11, 11, 11, 10);
  auto* pPosition = new QFrame(m_pGroupMultiple);
  pPosition->setObjectName(QStringLiteral("framePosition"));
  auto* pPosGrid = new QGridLayout(pPosition);
  pPosGrid->setObjectName(QStringLiteral("gridLayout_3"));
  pPosGrid->setHorizontalSpacing(7);
  pPosGrid->setVerticalSpacing(10);
  pPosGrid->setContentsMargins(0, 0, 0, 0);
  m_pLabelDRPre = new QLabel(QStringLiteral("Position:"), pPosition);
  m_pLabelDRPre->setObjectName(QStringLiteral("labelDRPre"));
  m_pComboDRPre = new QComboBox(pPosition);
  m_pComboDRPre->setObjectName(QStringLiteral("comboBoxDRPre"));
  // The index of an item equals its position, which is why selecting index 0 elsewhere means
  // position 0.
  for (int i = 0; i < NUM_POSITIONS; i++)
    m_pComboDRPre->addItem(QString::number(i));
  auto* pDesc1 = new QLabel(QStringLiteral("0 is closest to TDO."), pPosition);
  pDesc1->setObjectName(QStringLiteral("labelDescription1"));
  pPosGrid->addWidget(m_pLabelDRPre, 0, 0);
  pPosGrid->addWidget(m_pComboDRPre, 0, 1);
  pPosGrid->addWidget(pDesc1, 1, 0, 1, 2);
  pMultiLayout->addWidget(pPosition);
  auto* pLine = new QFrame(m_pGroupMultiple);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pMultiLayout->addWidget(pLine);
  auto* pIRPre = new QFrame(m_pGroupMultiple);
  pIRPre->setObjectName(QStringLiteral("frameIRPre"));
  auto* pIRGrid = new QGridLayout(pIRPre);
  pIRGrid->setObjectName(QStringLiteral("gridLayout_2"));
  pIRGrid->setSpacing(7);
  pIRGrid->setContentsMargins(0, 0, 0, 0);
  m_pLabelIRPre = new QLabel(QStringLiteral("IRPre:"), pIRPre);
  m_pLabelIRPre->setObjectName(QStringLiteral("labelIRPre"));
  // The starting text is a valid decimal number, so OK is enabled before anything is loaded.
  m_pEditIRPre = new QLineEdit(QStringLiteral("0"), pIRPre);
  m_pEditIRPre->setObjectName(QStringLiteral("lineEditIRPre"));
  auto* pDesc2 = new QLabel(
      QStringLiteral("Sum of IRLens of devices closer to TDO. IRLen of ARM devices is 4."), pIRPre);
  pDesc2->setObjectName(QStringLiteral("labelDescription2"));
  pDesc2->setWordWrap(true);
  pIRGrid->addWidget(m_pLabelIRPre, 0, 0);
  pIRGrid->addWidget(m_pEditIRPre, 0, 1);
  pIRGrid->addWidget(pDesc2, 1, 0, 1, 2);
  pMultiLayout->addWidget(pIRPre);
  pGrid->addWidget(m_pGroupMultiple, 0, 1, 2, 1);

  pGrid->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 2);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  m_pButtonBox->setOrientation(Qt::Horizontal);
  pGrid->addWidget(m_pButtonBox, 3, 0, 1, 2);
}

// The item texts come from CONST_FormatSpeed with true as its second argument. Load finds a stored
// speed by formatting it the same way, and GetSpeed parses the chosen text back, so these three
// must change together.
void CTargetInterfaceDialog::_FillSpeeds() {
  m_pComboSpeed->clear();
  const QList<I64> aHz = SYSVAR_GetChoiceValues(SYSVAR_GetEntry(VAR_TIF_SPEED));
  for (int i = 2; i < aHz.size(); i++) // without "Auto Speed" and "Adaptive Speed"
    m_pComboSpeed->addItem(QString::fromUtf8(CONST_FormatSpeed(aHz[i], true)));
}

void CTargetInterfaceDialog::_ConnectSignals() {
  connect(m_pComboDRPre, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CTargetInterfaceDialog::OnComboBoxDRPreItemChanged);
  connect(m_pEditIRPre, &QLineEdit::textChanged, this,
          &CTargetInterfaceDialog::OnTextBoxIRPreEdited);
  for (QRadioButton* p : {m_pSpeedAuto, m_pSpeedAdaptive, m_pSpeedManual})
    connect(p, &QRadioButton::clicked, this, &CTargetInterfaceDialog::OnRadioButtonSpeedClicked);
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this,
          &CTargetInterfaceDialog::OnAcceptButtonClicked);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this,
          &CTargetInterfaceDialog::OnRejectButtonClicked);
  // Qt runs slots in the order they were connected, so the dialog's own slots have set Result by
  // now. Their close() ends a visible QDialog as rejected; the accept that follows sets QDialog's
  // own result to accepted.
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CTargetInterfaceDialog::Load(const QString& Xml) {
  const QByteArray Bytes = Xml.toUtf8();
  CXmlDocument Doc;
  Doc.Parse(Bytes.constData(), (size_t)Bytes.size()); // a failure leaves the document empty
  const XMLDOC_NODE* pElement = _FindElement(Doc.GetRoot());
  // Each entry starts as the default of its key and is passed to ToU64 as the fallback, so an
  // element without a Speed child keeps 4000 kHz and the other missing children count as 0.
  U64 aValue[NUM_KEYS] = {0, 0, 0, 0, DEFAULT_SPEED_KHZ, 0, 0};
  if (pElement != nullptr) {
    for (int Key = 0; Key < NUM_KEYS; Key++)
      aValue[Key] = CXmlNode::ToU64(CXmlNode::FindNode(pElement, _asKey[Key]), aValue[Key]);
  }
  // A value beyond 32 bits names no interface and no position the form can show.
  const char* sInterface =
      aValue[KEY_TARGET_IF] <= 0x7FFFFFFF ? CONST_GetTIFName((I32)aValue[KEY_TARGET_IF]) : "";
  // A name the list does not hold gives -1, which the next line turns into item 0, JTAG.
  const int IfIndex = m_pComboTargetIF->findText(QLatin1String(sInterface),
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
  m_pComboTargetIF->setCurrentIndex(IfIndex >= 0 ? IfIndex : 0);

  // Adaptive is tested first and wins when both flags are set; manual remains when neither is.
  QRadioButton* pMode = m_pSpeedManual;
  if (aValue[KEY_ADAPTIVE] != 0) {
    pMode = m_pSpeedAdaptive;
  } else if (aValue[KEY_MAX_SPEED] != 0) {
    pMode = m_pSpeedAuto;
  }
  // The exclusive group unchecks the other two. Checking a button from code emits no clicked
  // signal, so the speed slot does not run here.
  pMode->setChecked(true);

  int SpeedIndex = -1;
  // The bound is tested before the value is cast and multiplied by 1000, so a huge stored number
  // goes to the fallback instead of overflowing. A stored 4000 kHz is looked up as 4000000 Hz.
  if (aValue[KEY_SPEED] <= CONST_SPEED_MAX_KHZ) {
    SpeedIndex = m_pComboSpeed->findText(
        QString::fromUtf8(CONST_FormatSpeed((I64)aValue[KEY_SPEED] * 1000, true)));
  }
  if (SpeedIndex < 0)
    SpeedIndex =
        m_pComboSpeed->findText(QString::fromUtf8(CONST_FormatSpeed(FALLBACK_SPEED_HZ, true)));
  // If the list lacks the fallback speed too, its first item is taken.
  m_pComboSpeed->setCurrentIndex(std::max(SpeedIndex, 0));

  // A position or IRPre other than zero checks the group even when the MultipleTargets flag is 0.
  // With DRPre 2 and flag 0 the group is checked, and Save then prints the flag as 1.
  m_pGroupMultiple->setChecked(aValue[KEY_MULTIPLE] != 0 || aValue[KEY_DR_PRE] != 0 ||
                               aValue[KEY_IR_PRE] != 0);
  // The list ends at 31, so a stored position of 40 can be shown only as free text. setEditText
  // has no effect on a combo box that is not editable, hence this comes first.
  m_pComboDRPre->setEditable(true);
  const QString Position = QString::number(aValue[KEY_DR_PRE]);
  const int PosIndex = m_pComboDRPre->findText(Position);
  if (PosIndex >= 0) {
    m_pComboDRPre->setCurrentIndex(PosIndex);
  } else {
    m_pComboDRPre->setEditText(Position);
  }
  // Must come after the position is set: a changed index runs OnComboBoxDRPreItemChanged, which
  // overwrites IRPre. With DRPre 2 and IRPre 5 stored, that slot may write 8, and this line puts
  // the 5 back.
  m_pEditIRPre->setText(QString::number(aValue[KEY_IR_PRE]));
  UpdateControls();
}

QString CTargetInterfaceDialog::Save() const {
  // The cast through U32 keeps a negative constant from being sign-extended to 64 bits. The 0 in
  // the Speed place is never printed, since the loop below makes that text from GetSpeed.
  const U64 aValue[NUM_KEYS] = {(U64)(U32)GetInterface(),
                                _DecimalOrZero(m_pComboDRPre->currentText()),
                                _DecimalOrZero(m_pEditIRPre->text()),
                                m_pGroupMultiple->isChecked() ? 1u : 0u,
                                0,
                                m_pSpeedAdaptive->isChecked() ? 1u : 0u,
                                m_pSpeedAuto->isChecked() ? 1u : 0u};
  CXmlDocument Doc;
  XMLDOC_NODE* pElement = Doc.AddNode(nullptr, _sElement);
  for (int Key = 0; Key < NUM_KEYS; Key++) {
    // Speed alone is not printed by _Hex. The list gives Hz and the element holds kHz, so 4000000
    // is formatted as 4000; Load multiplies by 1000 again. The list's speed is printed in the auto
    // and adaptive modes as well.
    const QByteArray Text = Key == KEY_SPEED
                                ? QByteArray(CONST_FormatSpeed(GetSpeed() / 1000, false))
                                : _Hex(aValue[Key]);
    Doc.AddNode(pElement, _asKey[Key], Text.constData());
  }
  char acText[SAVE_TEXT_SIZE];
  if (CXmlDocument::Print(pElement, acText, sizeof(acText)) < 0) return QString();
  return QString::fromUtf8(acText);
}

// The list text is also the constant's name. Load goes from number to name with CONST_GetTIFName
// and this goes back with CONST_Find, so an item added to the list must be known to both.
int CTargetInterfaceDialog::GetInterface() const {
  const SCRIPT_CONSTANT* pConst = CONST_Find(m_pComboTargetIF->currentText().toUtf8().constData());
  return pConst != nullptr ? (int)pConst->Value : 0;
}

int CTargetInterfaceDialog::GetSpeed() const {
  return (int)CONST_ParseSpeed(m_pComboSpeed->currentText().toUtf8().constData());
}

void CTargetInterfaceDialog::UpdateControls() {
  U32 IRPre = 0;
  // With the group unchecked IRPre is not examined at all. With it checked, an empty text, "4x" or
  // 4294967296 disables OK. The parsed number itself is not used.
  const bool Ok = !m_pGroupMultiple->isChecked() || _ParseDecimal(m_pEditIRPre->text(), &IRPre);
  m_pButtonBox->button(QDialogButtonBox::Ok)->setEnabled(Ok);
  m_pGroupMultiple->setEnabled(!IsConnected);
  m_pGroupTargetIF->setEnabled(!IsConnected);
}

void CTargetInterfaceDialog::OnComboBoxDRPreItemChanged() {
  bool Ok = false;
  const U64 Position = m_pComboDRPre->currentText().toULongLong(&Ok, 0);
  // Proposes the sum for devices whose IRLen is 4, so position 3 gives 12; a text that is no
  // number gives 0. The user may still type another sum afterwards, and it stays until the
  // position's index changes again.
  m_pEditIRPre->setText(QString::number(Ok ? 4 * Position : 0));
  UpdateControls();
}

void CTargetInterfaceDialog::OnTextBoxIRPreEdited() {
  UpdateControls();
}

void CTargetInterfaceDialog::OnRadioButtonSpeedClicked() {
  UpdateControls();
}

void CTargetInterfaceDialog::OnAcceptButtonClicked() {
  // Save prints position and IRPre whether or not the group is checked, and Load checks the group
  // for any value other than zero. Without this reset, a chain switched off here would come back
  // at the next Load.
  if (!m_pGroupMultiple->isChecked()) {
    // The box is editable once Load has run and a plain list before that. Each state needs its own
    // way to get back to 0.
    if (m_pComboDRPre->isEditable()) {
      m_pComboDRPre->setEditText(QStringLiteral("0"));
    } else {
      m_pComboDRPre->setCurrentIndex(0);
    }
    // setEditText leaves the current index alone, so the position slot does not run and IRPre
    // needs its own reset.
    m_pEditIRPre->setText(QStringLiteral("0"));
  }
  UpdateControls();
  Result = 1;
  close();
}

void CTargetInterfaceDialog::OnRejectButtonClicked() {
  Result = 0;
  close();
}

// Centring at show time uses the size the dialog has by then, and a dialog opened again is centred
// anew.
void CTargetInterfaceDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  move(GetDialogCenterPos(this));
}
