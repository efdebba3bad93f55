// The host interface dialog.
#include "gui/widgets/CHostInterfaceDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/sysvar.h"
#include "core/xmldoc.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "gui/widgets/CDialog.h"
#include "gui/widgets/winhelpers.h"

namespace {

// SetSettings looks for this name and GetSettings writes it, so what one prints the other can
// read.
const char _sElement[] = "HostInterface";

// The element's keys, in print order.
enum { KEY_CONNECT_MODE, KEY_USB_SERIAL_NO, KEY_HOST_NAME, KEY_USE_SERIAL_NO, NUM_KEYS };
// Indexed by the KEY_ values; aValue in GetSettings follows the same order, so a new key needs its
// place in all three.
const char* const _asKey[NUM_KEYS] = {"ConnectMode", "USBSerialNo", "HostName", "UseSerialNo"};

// USB and TCP/IP table columns.
enum { COL_PRODUCT, COL_NICKNAME, COL_SERIAL_NO, COL_IP_ADDR };

// A whole decimal number that fits 32 bits unsigned.
bool _ParseDecimal(const QString& Text, U32* pValue) {
  // 4294967295, the largest value allowed, has 10 digits. The limit on the length also keeps the
  // sum far below the range of 64 bits, so the loop cannot overflow.
  if (Text.isEmpty() || Text.size() > 10) return false;
  U64 Value = 0;
  for (QChar c : Text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    Value = Value * 10 + (U64)(c.unicode() - '0');
  }
  // 4294967296 has 10 digits too and is refused here. On any failure *pValue stays as it was.
  if (Value > 0xFFFFFFFFull) return false;
  *pValue = (U32)Value;
  return true;
}

QByteArray _Hex(U32 Value) {
  return "0x" + QByteArray::number(Value, 16).toUpper();
}

// A text field of a probe record, read within its size and cut at a character boundary.
QString _FieldText(const char* pField, size_t Size) {
  // The field may be filled to its last byte without a terminator, so the search for the end stops
  // at Size.
  size_t n = strnlen(pField, Size);
  // Drop an incomplete UTF-8 sequence at the end.
  size_t Lead = n;
  // Steps back over continuation bytes (10xxxxxx), so that Lead - 1 is the index of the last byte
  // that starts a character. If there is none, Lead ends at 0 and nothing is cut.
  while (Lead > 0 && ((U8)pField[Lead - 1] & 0xC0) == 0x80)
    Lead--;
  if (Lead > 0 && ((U8)pField[Lead - 1] & 0x80) != 0) {
    const U8 b = (U8)pField[Lead - 1];
    // The lead byte tells the length of its sequence. For "abc" followed by E2 82, n is 5 and Lead
    // is 4; E2 wants 3 bytes but only 2 are there, so n becomes 3 and "abc" remains. With E2 82 AC
    // all 3 are present and n stays 6.
    const size_t Want = (b & 0xE0) == 0xC0   ? 2
                        : (b & 0xF0) == 0xE0 ? 3
                        : (b & 0xF8) == 0xF0 ? 4
                                             : 1;
    if (n - (Lead - 1) < Want) n = Lead - 1;
  }
  return QString::fromUtf8(pField, (qsizetype)n);
}

// The first element of that name among the top-level elements, else in their subtrees.
const XMLDOC_NODE* _FindElement(const XMLDOC_NODE* pFirst) {
  for (const XMLDOC_NODE* p = pFirst; p != nullptr; p = p->next_sibling()) {
    if (p->type() == rapidxml::node_element && strcmp(p->name(), _sElement) == 0) return p;
  }
  // A second pass, so that an element at the top level wins over one nested in an earlier sibling.
  for (const XMLDOC_NODE* p = pFirst; p != nullptr; p = p->next_sibling()) {
    if (const XMLDOC_NODE* pFound = CXmlNode::FindNode(p, _sElement)) return pFound;
  }
  return nullptr;
}

void _InitTable(QTableWidget* pTable, const QStringList& Columns, int LineHeight) {
  pTable->setColumnCount((int)Columns.size());
  pTable->setHorizontalHeaderLabels(Columns);
  pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab leaves the table instead of walking its cells, which the dialog's tab order relies on.
  pTable->setTabKeyNavigation(false);
  pTable->verticalHeader()->setVisible(false);
  pTable->horizontalHeader()->setStretchLastSection(true);
  pTable->horizontalHeader()->setHighlightSections(false);
  pTable->horizontalHeader()->setMaximumHeight(LineHeight);
  pTable->verticalHeader()->setDefaultSectionSize(LineHeight);
}

} // namespace

// _Init must come first, as everything after it uses the widgets. The signals are connected after
// the widgets have their initial state, so no slot runs during the set-up and the closing
// _UpdateControls brings the controls in line once.
CHostInterfaceDialog::CHostInterfaceDialog(QWidget* pParent) : QDialog(pParent) {
  _Init();
  InitDialogAppearance(this);
  // Sizes.
  const int AddrWidth =
      m_pEditHostName->fontMetrics().horizontalAdvance(QStringLiteral("999.999.999.999"));
  m_pEditHostName->setMinimumWidth(AddrWidth + 20);
  m_pEditSerialNo->setMinimumWidth(AddrWidth);
  // At a width of 620 this is 570, which gives 136 for each column of the IP table and 182 for
  // each of the USB table. The last column stretches over what is left.
  const int Avail = width() - 50;
  for (int c = 0; c < 4; c++)
    m_pTableIP->setColumnWidth(c, (int)(Avail * 0.24));
  for (int c = 0; c < 3; c++)
    m_pTableUSB->setColumnWidth(c, (int)(Avail * 0.32));
  m_pRadioUSB->setMinimumWidth(m_pRadioIP->sizeHint().width());

  // The radio buttons sit in different frames, and Qt makes radio buttons exclusive by themselves
  // only under the same parent. Without the group both could be checked at once.
  m_pModeGroup = new QButtonGroup(this);
  m_pModeGroup->setExclusive(true);
  m_pModeGroup->addButton(m_pRadioUSB);
  m_pModeGroup->addButton(m_pRadioIP);

  // textChanged, unlike textEdited, also reports a setText, so a text taken from a table row or
  // from SetSettings is checked like a typed one.
  connect(m_pEditSerialNo, &QLineEdit::textChanged, this,
          &CHostInterfaceDialog::OnTextBoxSerialNoEdited);
  connect(m_pEditHostName, &QLineEdit::textChanged, this,
          &CHostInterfaceDialog::OnTextBoxHostNameEdited);
  connect(m_pRadioUSB, &QRadioButton::clicked, this,
          &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
  connect(m_pRadioIP, &QRadioButton::clicked, this,
          &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
  // The current cell changes with the arrow keys as well as with the mouse, so both fill the edit
  // field.
  connect(m_pTableIP, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnTableWidgetIPCellSelected(Row, Col); });
  connect(m_pTableUSB, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnTableWidgetUSBCellSelected(Row, Col); });
  connect(m_pEditSerialNo, &QLineEdit::textChanged, this,
          &CHostInterfaceDialog::OnEditBoxHostOptionTextChanged);
  connect(m_pEditHostName, &QLineEdit::textChanged, this,
          &CHostInterfaceDialog::OnEditBoxHostOptionTextChanged);
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this,
          &CHostInterfaceDialog::OnAcceptButtonClicked);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this,
          &CHostInterfaceDialog::OnRejectButtonClicked);
  _UpdateControls();
}

void CHostInterfaceDialog::_Init() {
  setObjectName(QStringLiteral("HostInterfaceDialog"));
  setWindowTitle(QStringLiteral("Host Interface Settings"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
  resize(620, 420);

  m_pGroupHostIF = new QGroupBox(QStringLiteral("Host Interface"), this);
  m_pGroupHostIF->setObjectName(QStringLiteral("groupBoxHostInterface"));
  m_pFrameUSB = new QFrame(m_pGroupHostIF);
  m_pFrameUSB->setObjectName(QStringLiteral("frameUSB"));
  m_pFrameIP = new QFrame(m_pGroupHostIF);
  m_pFrameIP->setObjectName(QStringLiteral("frameIP"));
  m_pRadioUSB = new QRadioButton(QStringLiteral("USB  "), m_pFrameUSB);
  m_pRadioUSB->setObjectName(QStringLiteral("radioButtonUSB"));
  m_pRadioUSB->setChecked(true);
  m_pLabelSerialNo = new QLabel(QStringLiteral("Serial No:"), m_pFrameUSB);
  m_pLabelSerialNo->setObjectName(QStringLiteral("labelSerialNo"));
  m_pEditSerialNo = new QLineEdit(m_pFrameUSB);
  m_pEditSerialNo->setObjectName(QStringLiteral("lineEditSerialNo"));
  m_pRadioIP = new QRadioButton(QStringLiteral("TCP/IP  "), m_pFrameIP);
  m_pRadioIP->setObjectName(QStringLiteral("radioButtonIP"));
  m_pLabelHostName = new QLabel(QStringLiteral("IP Address: "), m_pFrameIP);
  m_pLabelHostName->setObjectName(QStringLiteral("labelHostName"));
  m_pEditHostName = new QLineEdit(m_pFrameIP);
  m_pEditHostName->setObjectName(QStringLiteral("lineEditHostName"));

  QHBoxLayout* pRowUSB = new QHBoxLayout(m_pFrameUSB);
  pRowUSB->setContentsMargins(0, 0, 0, 0);
  pRowUSB->addWidget(m_pRadioUSB);
  pRowUSB->addWidget(m_pLabelSerialNo);
  pRowUSB->addWidget(m_pEditSerialNo);
  pRowUSB->addStretch(1);
  QHBoxLayout* pRowIP = new QHBoxLayout(m_pFrameIP);
  pRowIP->setContentsMargins(0, 0, 0, 0);
  pRowIP->addWidget(m_pRadioIP);
  pRowIP->addWidget(m_pLabelHostName);
  pRowIP->addWidget(m_pEditHostName);
  pRowIP->addStretch(1);
  QVBoxLayout* pHostIF = new QVBoxLayout(m_pGroupHostIF);
  pHostIF->addWidget(m_pFrameUSB);
  pHostIF->addWidget(m_pFrameIP);

  const int LineHeight = QFontMetrics(QApplication::font()).height() + 7;
  m_pGroupUSB = new QGroupBox(QStringLiteral("Emulators connected via USB"), this);
  m_pGroupUSB->setObjectName(QStringLiteral("groupBoxUSB"));
  m_pTableUSB = new QTableWidget(m_pGroupUSB);
  m_pTableUSB->setObjectName(QStringLiteral("tableWidgetUSB"));
  _InitTable(m_pTableUSB, {"Product", "Nickname", "Serial No"}, LineHeight);
  (new QVBoxLayout(m_pGroupUSB))->addWidget(m_pTableUSB);
  m_pGroupIP = new QGroupBox(QStringLiteral("Emulators connected via TCP/IP"), this);
  m_pGroupIP->setObjectName(QStringLiteral("groupBoxIP"));
  m_pTableIP = new QTableWidget(m_pGroupIP);
  m_pTableIP->setObjectName(QStringLiteral("tableWidgetIP"));
  _InitTable(m_pTableIP, {"Product", "Nickname", "Serial No", "IP Address"}, LineHeight);
  (new QVBoxLayout(m_pGroupIP))->addWidget(m_pTableIP);

  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));

  QVBoxLayout* pMain = new QVBoxLayout(this);
  pMain->addWidget(m_pGroupHostIF);
  // Both tables have the same stretch, but _UpdateControls shows only the one for the chosen
  // interface, which then gets all the spare height.
  pMain->addWidget(m_pGroupUSB, 1);
  pMain->addWidget(m_pGroupIP, 1);
  pMain->addWidget(m_pButtonBox);

  // Each call puts its second widget right after its first, so the calls have to follow the chain
  // from its start.
  setTabOrder(m_pButtonBox, m_pRadioUSB);
  setTabOrder(m_pRadioUSB, m_pEditSerialNo);
  setTabOrder(m_pEditSerialNo, m_pRadioIP);
  setTabOrder(m_pRadioIP, m_pEditHostName);
  setTabOrder(m_pEditHostName, m_pTableUSB);
  setTabOrder(m_pTableUSB, m_pTableIP);
}

// For TCP/IP any text that is not empty will do, so a host name passes as well as an address. For
// USB an empty field is valid and means that no serial number is used; otherwise it must be a
// decimal number of 32 bits.
bool CHostInterfaceDialog::_IsInputValid() const {
  if (m_pRadioIP->isChecked()) return !m_pEditHostName->text().isEmpty();
  U32 Value = 0;
  return m_pEditSerialNo->text().isEmpty() || _ParseDecimal(m_pEditSerialNo->text(), &Value);
}

void CHostInterfaceDialog::_UpdateControls() {
  const bool IP = m_pRadioIP->isChecked();
  m_pLabelSerialNo->setVisible(!IP);
  m_pEditSerialNo->setVisible(!IP);
  m_pLabelHostName->setVisible(IP);
  m_pEditHostName->setVisible(IP);
  m_pButtonBox->button(QDialogButtonBox::Ok)->setEnabled(_IsInputValid());
  m_pGroupUSB->setVisible(m_pRadioUSB->isChecked());
  m_pGroupIP->setVisible(m_pRadioIP->isChecked());
}

void CHostInterfaceDialog::SetSettings(const QString& Xml) {
  const QByteArray Bytes = Xml.toUtf8();
  CXmlDocument Doc;
  Doc.Parse(Bytes.constData(), (size_t)Bytes.size()); // a failure leaves the document empty
  const XMLDOC_NODE* pElement = _FindElement(Doc.GetRoot());
  const U64 Mode = CXmlNode::ToU64(CXmlNode::FindNode(pElement, _asKey[KEY_CONNECT_MODE]), 1);
  const U64 Serial = CXmlNode::ToU64(CXmlNode::FindNode(pElement, _asKey[KEY_USB_SERIAL_NO]), 0);
  const QString HostName =
      QString::fromStdString(CXmlNode::ToStr(CXmlNode::FindNode(pElement, _asKey[KEY_HOST_NAME])));
  const U64 UseSerial = CXmlNode::ToU64(CXmlNode::FindNode(pElement, _asKey[KEY_USE_SERIAL_NO]), 0);
  if (Mode == 2) {
    // The radio button is set before the text, because the text change searches the table of
    // whichever interface is checked.
    m_pRadioIP->setChecked(true);
    m_pEditHostName->setText(HostName);
  } else {
    m_pRadioUSB->setChecked(true);
    if (Mode == 1)
      m_pEditSerialNo->setText(UseSerial != 0 ? QString::number((U32)Serial) : QString());
  }
  // setChecked does not emit clicked, so the slot of the radio buttons has not run, and a text
  // that stays the same emits nothing either.
  _UpdateControls();
}

// Both fields are written whichever interface is chosen, so the hidden one keeps its text too. USB
// with serial number 12345 and no host name gives ConnectMode 0x1, USBSerialNo 0x3039, an empty
// HostName and UseSerialNo 0x1.
QString CHostInterfaceDialog::GetSettings() const {
  U32 Serial = 0;
  if (!_ParseDecimal(m_pEditSerialNo->text(), &Serial)) Serial = 0;
  const QByteArray aValue[NUM_KEYS] = {_Hex(m_pRadioIP->isChecked() ? 2u : 1u), _Hex(Serial),
                                       m_pEditHostName->text().toUtf8(),
                                       _Hex(m_pEditSerialNo->text().isEmpty() ? 0u : 1u)};
  CXmlDocument Doc;
  XMLDOC_NODE* pElement = Doc.AddNode(nullptr, _sElement);
  for (int Key = 0; Key < NUM_KEYS; Key++)
    Doc.AddNode(pElement, _asKey[Key], aValue[Key].constData());
  char acText[SAVE_TEXT_SIZE];
  // A negative result of Print is reported to the caller as an empty string.
  if (CXmlDocument::Print(pElement, acText, sizeof(acText)) < 0) return QString();
  return QString::fromUtf8(acText);
}

void CHostInterfaceDialog::FillProbeList(int Mask) {
  FillProbeTable(Mask == HOSTIF_MASK_IP ? m_pTableIP : m_pTableUSB, Mask);
}

void CHostInterfaceDialog::FillProbeTable(QTableWidget* pTable, int Mask) {
  std::vector<YELKINARM_EMU_CONNECT_INFO> aInfo(MAX_PROBES);
  // Zeroed so that a text field nobody fills in reads as empty.
  memset(aInfo.data(), 0, aInfo.size() * sizeof(aInfo[0]));
  int Count = YELKIN_CALL(YELKINARM_EMU_GetList, Mask, aInfo.data(), (int)MAX_PROBES);
  // Count serves below as the length of aInfo and as the limit of the loop, so it must not exceed
  // the entries allocated. It is bounded again after the device has changed it.
  Count = std::min(Count, (int)MAX_PROBES);
  if (Count > 0) {
    CDevice* pDevice = CDevice::GetInstance();
    Count = pDevice != nullptr ? pDevice->FillEmuConnectInfo(aInfo.data(), Count) : 0;
    Count = std::min(Count, (int)MAX_PROBES);
  }
  // Zero leaves the table as it is. A negative count clears the cells below but keeps the number
  // of rows, and the loop that fills them does not run.
  if (Count == 0) return;
  // With an unchanged number of rows the items are reused and only their texts are replaced, so
  // the current row stays current.
  if (Count != pTable->rowCount()) {
    pTable->clearContents();
    if (Count > 0) pTable->setRowCount(Count);
    for (int r = 0; r < pTable->rowCount() && Count > 0; r++)
      for (int c = 0; c < pTable->columnCount(); c++)
        pTable->setItem(r, c, new QTableWidgetItem);
  }
  for (int i = 0; i < Count; i++) {
    const YELKINARM_EMU_CONNECT_INFO& r = aInfo[i];
    QStringList aText = {_FieldText(r.acProduct, sizeof(r.acProduct)),
                         _FieldText(r.acNickName, sizeof(r.acNickName)),
                         QString::number(r.SerialNumber)};
    // The number of columns tells the tables apart: COL_IP_ADDR is 3, so the USB table with 3
    // columns gets no address and the IP table with 4 does.
    if (pTable->columnCount() > COL_IP_ADDR)
      aText.append(
          QString::asprintf("%d.%d.%d.%d", r.aIPAddr[0], r.aIPAddr[1], r.aIPAddr[2], r.aIPAddr[3]));
    for (int c = 0; c < (int)aText.size(); c++) {
      QTableWidgetItem* pItem = pTable->item(i, c);
      if (pItem == nullptr) {
        pItem = new QTableWidgetItem;
        pTable->setItem(i, c, pItem);
      }
      pItem->setText(aText[c]);
      pItem->setTextAlignment(Qt::AlignCenter);
    }
  }
}

void CHostInterfaceDialog::_FillProbeListIfAllowed() {
  // With the variable at 0 no search for probes is started; the tables keep their content and the
  // fields can still be filled by hand.
  if (SYSVAR_GetInt(VAR_ALLOW_ENUMERATE_EMUS) == 0) return;
  FillProbeList(m_pRadioIP->isChecked() ? HOSTIF_MASK_IP : HOSTIF_MASK_USB);
}

// The dialogs' centred place, 3 pixels further left.
QPoint CHostInterfaceDialog::_GetShowPos() {
  return GetDialogCenterPos(this) - QPoint(3, 0);
}

void CHostInterfaceDialog::showEvent(QShowEvent* pEvent) {
  // Moved before the base class handles the event, so each showing starts from the centred place,
  // wherever the user had dragged the dialog before.
  move(_GetShowPos());
  QDialog::showEvent(pEvent);
  _UpdateControls();
  _FillProbeListIfAllowed();
}

void CHostInterfaceDialog::OnTextBoxSerialNoEdited() {
  _UpdateControls();
}

void CHostInterfaceDialog::OnTextBoxHostNameEdited() {
  _UpdateControls();
}

void CHostInterfaceDialog::OnCheckboxUseSerialNoClicked() {
  _UpdateControls();
}

// The controls switch first, so the list that is then read goes into the table just made visible.
void CHostInterfaceDialog::OnRadioButtonHostIFClicked() {
  _UpdateControls();
  _FillProbeListIfAllowed();
}

// Row is -1 when the table has no current cell; item() then returns null and the key is empty,
// which clears the edit field.
QString CHostInterfaceDialog::GetProbeRowKey(const QTableWidget* pTable, int Row, bool IP) {
  const QTableWidgetItem* pItem = pTable->item(Row, IP ? COL_IP_ADDR : COL_SERIAL_NO);
  return pItem != nullptr ? pItem->text() : QString();
}

// The text must match the cell exactly: "0123" does not find 123. Without a match no row stays
// selected; of several equal rows the first is taken.
void CHostInterfaceDialog::SelectProbeRow(QTableWidget* pTable, bool IP, const QString& Text) {
  const int Column = IP ? COL_IP_ADDR : COL_SERIAL_NO;
  pTable->clearSelection();
  for (int r = 0; r < pTable->rowCount(); r++) {
    const QTableWidgetItem* pItem = pTable->item(r, Column);
    if (pItem == nullptr || pItem->text() != Text) continue;
    // This also makes the row current, so the table's slot writes the row's text into the edit
    // field. The field already holds that text, setText then emits no textChanged, and the circle
    // between field and table ends.
    pTable->selectRow(r);
    break;
  }
}

void CHostInterfaceDialog::OnTableWidgetIPCellSelected(int Row, int) {
  m_pEditHostName->setText(GetProbeRowKey(m_pTableIP, Row, true));
}

void CHostInterfaceDialog::OnTableWidgetUSBCellSelected(int Row, int) {
  m_pEditSerialNo->setText(GetProbeRowKey(m_pTableUSB, Row, false));
}

// Both edit fields are connected here, and the checked radio button decides which table is
// searched.
void CHostInterfaceDialog::OnEditBoxHostOptionTextChanged(const QString& Text) {
  const bool USB = m_pRadioUSB->isChecked();
  SelectProbeRow(USB ? m_pTableUSB : m_pTableIP, !USB, Text);
}

void CHostInterfaceDialog::OnAcceptButtonClicked() {
  // Set before accept(), which closes the dialog, so that code running on the close already sees
  // the result. The settings stay in the widgets, where GetSettings reads them.
  Result = 1;
  accept();
}

void CHostInterfaceDialog::OnRejectButtonClicked() {
  Result = 0;
  reject();
}
