// The target device settings dialog.
#include "gui/widgets/CDeviceSelectionDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "gui/framework/UtilFilterHeader.h"

namespace {

// An 8-bit text field read within its size.
QString _FieldText(const char* pField, size_t Size) {
  // The length stops at Size when the field is filled to its end without a terminator. Callers
  // pass sizeof of the array itself.
  return QString::fromUtf8(pField, (qsizetype)strnlen(pField, Size));
}

// A number in C notation ("0x" hexadecimal, a leading 0 octal, else decimal); 0 when the text
// does not read.
int _ReadNumber(const QString& Text) {
  // "0x10" gives 16 and "010" gives 8. An empty text, a negative number or one beyond 32 bits
  // fails and gives 0; values above 0x7FFFFFFF turn negative, which callers must range-check.
  bool Ok = false;
  const uint Value = Text.toUInt(&Ok, 0);
  return Ok ? (int)Value : 0;
}

} // namespace

// Runs the dialog modally and returns a copy of its result. A non-empty settings text takes
// precedence: it sets the device, core and byte order, so DeviceName and BigEndianDefault then
// have no effect. The text is rewritten only when it was non-empty on entry and the user accepted;
// a caller who passes an empty one has just the returned structure.
DEVICE_SELECTION CDeviceSelectionDialog::SelectDevice(QWidget* pParent,
                                                      const DEVICE_LIST_ITEM* paItem, int Count,
                                                      QString* pSettingsText, int BigEndianDefault,
                                                      const QString& DeviceName) {
  CDeviceSelectionDialog* pDialog = new CDeviceSelectionDialog(pParent, paItem, Count, DeviceName);
  const bool HasText = pSettingsText != nullptr && !pSettingsText->isEmpty();
  if (HasText)
    pDialog->ApplySettingsText(*pSettingsText);
  else if (BigEndianDefault != 0)
    pDialog->_pComboEndian->setCurrentIndex(1);
  pDialog->exec();
  // After exec() the dialog is hidden but still alive, so GetSettingsText can read the combos and
  // the table until the delete.
  const DEVICE_SELECTION Selection = pDialog->GetSelection();
  if (Selection.Accepted && HasText) *pSettingsText = pDialog->GetSettingsText();
  delete pDialog;
  return Selection;
}

CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget* pParent, const DEVICE_LIST_ITEM* paItem,
                                               int Count, const QString& DeviceName)
    : QDialog(pParent) {
  // Everything below works on the widgets created here, so the form comes first.
  _BuildForm();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  const QFont Font = QApplication::font();
  setFont(Font);
  for (QWidget* pChild : findChildren<QWidget*>())
    pChild->setFont(Font);
  setStyleSheet(QStringLiteral("gridline-color: gray;"));

  // The model's constructor already clears this dialog's device tables. The proxy reads cells
  // through GetModel(), so _pModel is set before the proxy gets its source.
  _pModel = new CDeviceDataModel(_pTable, this);
  _pProxy = new CDeviceDataProxyModel(this, this);
  _pProxy->setSourceModel(_pModel);
  _pTable->setModel(_pProxy);
  _pTable->setSortingEnabled(true);
  _pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  _pTable->setEditTriggers(QAbstractItemView::AllEditTriggers);

  _pHeader = new UtilFilterHeader(_pTable);
  // Installing the header hands it the table's model, so its sections exist by the time the
  // editors are created and the sort indicator is set.
  _pTable->setHorizontalHeader(_pHeader);
  _pHeader->CreateEditors();
  connect(_pHeader, &UtilFilterHeader::SignalFilterChanged, _pProxy,
          &CDeviceDataProxyModel::OnColFilterChanged);
  _pHeader->setSectionsMovable(true);
  _pHeader->setSectionsClickable(true);
  _pHeader->setSortIndicatorShown(true);
  _pHeader->setSortIndicator(0, Qt::AscendingOrder);
  _pHeader->setStretchLastSection(true);

  _pLabelSelectedDevice->clear();
  // With no default button, Enter in a filter field does not press OK. Enter on a table row still
  // accepts, through the activated signal.
  for (QPushButton* pButton : {_pButtonOk, _pButtonCancel}) {
    pButton->setDefault(false);
    pButton->setAutoDefault(false);
  }
  _pTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

  // Both buttons act on the press, not on the release.
  connect(_pButtonOk, &QPushButton::pressed, this, &CDeviceSelectionDialog::accept);
  connect(_pButtonCancel, &QPushButton::pressed, this, &CDeviceSelectionDialog::reject);
  // setModel gives the table a new selection model, so this connection has to follow it. It also
  // has to precede SetCurrentDevice below, whose change of the current row fills the label.
  connect(_pTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CDeviceSelectionDialog::OnTableSelectionChanged);
  connect(_pTable, &QAbstractItemView::activated, this,
          &CDeviceSelectionDialog::OnTableCellActivated);
  // A QLabel has no clicked signal; eventFilter picks up the mouse press instead.
  _pLabelSelectedDevice->installEventFilter(this);

  // A negative count would become a huge unsigned number, so zero or less is passed on as an empty
  // list.
  LoadDeviceList(Count > 0 ? paItem : nullptr, Count > 0 ? (unsigned)Count : 0u);
  // Without a name, item 0 of the caller's list becomes current, which need not be the top row
  // once the table is sorted. An unknown name gives -1 and leaves no row current.
  SetCurrentDevice(DeviceName.isEmpty() ? 0 : _pModel->FindDevice(DeviceName));
}

CDeviceSelectionDialog::~CDeviceSelectionDialog() = default;

void CDeviceSelectionDialog::_BuildForm() {
  setObjectName(QStringLiteral("DeviceSelectionDialog"));
  setWindowTitle(QStringLiteral("Target Device Settings"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/plug-connect.png")));
  resize(854, 600);

  _pLabelSelectedDeviceText = new QLabel(QStringLiteral("Selected Device:"), this);
  _pLabelSelectedDeviceText->setObjectName(QStringLiteral("labelSelectedDeviceText"));
  _pLabelSelectedDevice = new QLabel(this);
  _pLabelSelectedDevice->setObjectName(QStringLiteral("labelSelectedDevice"));
  _pLabelSelectedDevice->setAlignment(Qt::AlignCenter);
  _pComboEndian = new QComboBox(this);
  _pComboEndian->setObjectName(QStringLiteral("comboBoxEndian"));
  // The positions are the numbers stored in the settings text, 0 for little and 1 for big endian,
  // so the order must stay.
  _pComboEndian->addItems({QStringLiteral("Little Endian"), QStringLiteral("Big Endian")});
  _pComboCore = new QComboBox(this);
  _pComboCore->setObjectName(QStringLiteral("comboBoxSelectedCore"));
  // With this single entry, 0 is the only core index that ApplySettingsText accepts.
  _pComboCore->addItem(QStringLiteral("Core #0"));
  _pTable = new CTableViewDeviceSelection(this);
  _pTable->setObjectName(QStringLiteral("tableView"));
  // Without tracking, the table's mouseMoveEvent would run only while a button is held, and the
  // cursor shape would not follow the cells.
  _pTable->setMouseTracking(true);
  _pTable->setContextMenuPolicy(Qt::CustomContextMenu);
  _pTable->setAutoFillBackground(true);
  _pTable->setFrameShape(QFrame::Box);
  _pTable->setTabKeyNavigation(false);
  _pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  _pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  _pTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  _pTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _pTable->verticalHeader()->setVisible(false);
  QFrame* pLine = new QFrame(this);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  _pButtonOk = new QPushButton(QStringLiteral("OK"), this);
  _pButtonOk->setObjectName(QStringLiteral("buttonOk"));
  _pButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  _pButtonCancel->setObjectName(QStringLiteral("buttonCancel"));

  QHBoxLayout* pTop = new QHBoxLayout;
  pTop->addWidget(_pLabelSelectedDeviceText);
  pTop->addWidget(_pLabelSelectedDevice, 1);
  pTop->addWidget(_pComboEndian);
  pTop->addWidget(_pComboCore);
  QHBoxLayout* pBottom = new QHBoxLayout;
  pBottom->addStretch(1);
  pBottom->addWidget(_pButtonOk);
  pBottom->addWidget(_pButtonCancel);
  QVBoxLayout* pMain = new QVBoxLayout(this);
  pMain->addLayout(pTop);
  pMain->addWidget(_pTable, 1);
  pMain->addWidget(pLine);
  pMain->addLayout(pBottom);
  setTabOrder(_pComboEndian, _pComboCore);
}

// The map orders by the lower-case key and keeps one spelling per key, the last one inserted:
// "beta", "Alpha", "BETA" gives "Alpha", "BETA". Nothing is lost for filtering, since the proxy
// ignores case.
QStringList CDeviceSelectionDialog::_SortStringsNoCase(const QStringList& aString) {
  QMap<QString, QString> Map;
  for (const QString& s : aString)
    Map.insert(s.toLower(), s);
  return Map.values();
}

// Fills the dialog's tables, then the header's choices, and hands the rows to the model last,
// because the reset makes the proxy read the tables. Rows are numbered from 0 while the tables are
// appended to, so loading a second list requires the model's Clear() first.
void CDeviceSelectionDialog::LoadDeviceList(const DEVICE_LIST_ITEM* paItem, unsigned Count) {
  QList<int> aRow;
  for (unsigned i = 0; i < Count; i++)
    aRow.append((int)i);
  if (paItem != nullptr) {
    _DeviceRows.reserve(Count);
    for (unsigned i = 0; i < Count; i++) {
      const DEVICE_LIST_ITEM& Item = paItem[i];
      const QString Manu = _FieldText(Item.acManu, sizeof(Item.acManu));
      // Each manufacturer is stored once and rows refer to it by position: A, B, A gives the list
      // A, B and the positions 0, 1, 0. The match is case-sensitive.
      int ManuIndex = (int)_Manufacturers.indexOf(Manu);
      if (ManuIndex < 0) {
        ManuIndex = (int)_Manufacturers.size();
        _Manufacturers.append(Manu);
      }
      _DeviceRows.push_back(DEVICE_ROW{_FieldText(Item.acName, sizeof(Item.acName)),
                                       (I32)Item.Reserved, ManuIndex, (I32)Item.CoreId,
                                       Item.FlashTotal,
                                       _FieldText(Item.acFlashSize, sizeof(Item.acFlashSize))});
      // Keyed by the signed id, the same form in which GetCoreName looks it up.
      if (!_CoreNames.contains((int)Item.CoreId))
        _CoreNames.insert((int)Item.CoreId, DEVICELIST_GetCoreName(Item.CoreId));
    }
    QStringList aManu = _Manufacturers;
    aManu.removeDuplicates();
    QStringList aCore = _CoreNames.values();
    aCore.removeDuplicates();
    if (_pHeader->count() > DEVCOL_MANUFACTURER)
      _pHeader->SetColumnChoices(DEVCOL_MANUFACTURER, _SortStringsNoCase(aManu), QString(), {}, {});
    if (_pHeader->count() > DEVCOL_CORE)
      _pHeader->SetColumnChoices(DEVCOL_CORE, _SortStringsNoCase(aCore), QString(), {}, {});
  }
  if (Count != 0) _pModel->SetRows(aRow);
}

// Reports what accept() or reject() stored, not the present state of the widgets, so it is
// meaningful once one of them has run.
DEVICE_SELECTION CDeviceSelectionDialog::GetSelection() const {
  DEVICE_SELECTION s;
  s.Accepted = _Accepted ? 1 : 0;
  s.BigEndian = _BigEndian ? 1 : 0;
  s.Reserved = _Reserved;
  s.CoreIndex = _CoreIndex;
  s.CoreId = _CoreId;
  s.DeviceIndex = _ItemIndex;
  s.DeviceName = _DeviceName;
  return s;
}

void CDeviceSelectionDialog::_AppendTagLine(QString* pText, const QString& Tag,
                                            const QString& Value, bool Opening) {
  QString Line;
  // A value puts the whole element on one line and Opening is ignored. Only an empty value leads
  // to a lone opening or closing tag, which is how the enclosing element is written.
  if (!Value.isEmpty())
    Line = QLatin1Char('<') + Tag + QLatin1Char('>') + Value + QStringLiteral("</") + Tag +
           QLatin1Char('>');
  else if (Opening)
    Line = QLatin1Char('<') + Tag + QLatin1Char('>');
  else
    Line = QStringLiteral("</") + Tag + QLatin1Char('>');
  // Line breaks go between lines, so the finished text has none at its end.
  if (!pText->isEmpty()) pText->append(QLatin1Char('\n'));
  pText->append(Line);
}

QString CDeviceSelectionDialog::GetSettingsText() const {
  QString Text;
  const QString Device = QStringLiteral("TargetDevice");
  _AppendTagLine(&Text, Device, QString(), true);
  _AppendTagLine(&Text, QStringLiteral("CoreIndex"), QString::number(_pComboCore->currentIndex()),
                 true);
  _AppendTagLine(&Text, QStringLiteral("Endian"), QString::number(_pComboEndian->currentIndex()),
                 true);
  // The quotes keep the value non-empty even when no device is current; otherwise a lone opening
  // tag would be written. ApplySettingsText removes them again.
  _AppendTagLine(&Text, QStringLiteral("DeviceName"),
                 QLatin1Char('"') + GetDeviceName(GetCurrentDevice()) + QLatin1Char('"'), true);
  _AppendTagLine(&Text, Device, QString(), false);
  return Text;
}

// Takes the text between the first opening and the first closing tag, matched case-sensitively.
// For an Endian element with the value 1 at the start of the text, the opening tag is 8 characters
// long, the closing tag starts at 9, and mid(8, 1) gives "1". A missing tag, or a closing tag
// ahead of the value, gives an empty string.
QString CDeviceSelectionDialog::_GetTagValue(const QString& Text, const QString& Tag) {
  const QString Open = QLatin1Char('<') + Tag + QLatin1Char('>');
  const QString Close = QStringLiteral("</") + Tag + QLatin1Char('>');
  const qsizetype Start = Text.indexOf(Open);
  const qsizetype End = Text.indexOf(Close);
  if (Start < 0 || End < 0) return QString();
  const qsizetype ValueStart = Start + Open.size();
  if (End < ValueStart) return QString();
  return Text.mid(ValueStart, End - ValueStart);
}

void CDeviceSelectionDialog::ApplySettingsText(const QString& Text) {
  QString Name = _GetTagValue(Text, QStringLiteral("DeviceName")).trimmed();
  // Quotes are removed wherever they stand in the name, not just at its ends.
  Name.remove(QLatin1Char('"'));
  Name.remove(QLatin1Char('\''));
  const int Core = _ReadNumber(_GetTagValue(Text, QStringLiteral("CoreIndex")).trimmed());
  const int Endian = _ReadNumber(_GetTagValue(Text, QStringLiteral("Endian")).trimmed());
  // A number outside the list clears the combo, while a missing tag reads as 0 and selects the
  // first entry. With one core listed, CoreIndex 1 leaves the box without a choice.
  _pComboCore->setCurrentIndex(Core >= 0 && Core < _pComboCore->count() ? Core : -1);
  _pComboEndian->setCurrentIndex(Endian >= 0 && Endian < _pComboEndian->count() ? Endian : -1);
  SetCurrentDevice(_pModel->FindDevice(Name));
}

void CDeviceSelectionDialog::SetCurrentDevice(int Item) {
  // Item is a position in the device list. An item that is not in the model, such as the -1 of a
  // failed search, removes the current row and the selection.
  const QModelIndex Source = _pModel->GetIndexOfDevice(Item);
  if (!Source.isValid()) {
    _pTable->selectionModel()->clearCurrentIndex();
    _pTable->selectionModel()->clearSelection();
    return;
  }
  // Changing the current row also triggers OnTableSelectionChanged, which updates the label.
  _pTable->setCurrentIndex(_pProxy->mapFromSource(Source));
  ScrollToDevice(Item);
}

void CDeviceSelectionDialog::ScrollToDevice(int Item) {
  const QModelIndex Source = _pModel->GetIndexOfDevice(Item);
  if (!Source.isValid()) return;
  // The proxy has no index for a device that the filters hide, and then the table stays where it
  // is.
  const QModelIndex Index = _pProxy->mapFromSource(Source);
  if (Index.isValid()) _pTable->scrollTo(Index, QAbstractItemView::PositionAtCenter);
}

int CDeviceSelectionDialog::GetCurrentDevice() const {
  const QModelIndex Current = _pTable->currentIndex();
  if (!Current.isValid()) return -1;
  // The item index is found only in the source model's internal id, so the proxy index must be
  // mapped before it is read.
  const QModelIndex Source = _pProxy->mapToSource(Current);
  return Source.isValid() ? (int)Source.internalId() : -1;
}

QString CDeviceSelectionDialog::GetDeviceName(int Item) const {
  return _pModel->GetDeviceName(Item);
}

bool CDeviceSelectionDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The press is only observed: it still goes on to the base class and the label.
  if (pWatched == _pLabelSelectedDevice && pEvent->type() == QEvent::MouseButtonPress)
    ScrollToDevice(GetCurrentDevice());
  return QDialog::eventFilter(pWatched, pEvent);
}

void CDeviceSelectionDialog::keyPressEvent(QKeyEvent* pEvent) {
  QWidget* pFocus = focusWidget();
  // Escape in a filter field or combo just returns the focus to the table. A further Escape, now
  // with the table focused, reaches QDialog and rejects the dialog.
  if (pEvent->key() == Qt::Key_Escape && (qobject_cast<QLineEdit*>(pFocus) != nullptr ||
                                          qobject_cast<QComboBox*>(pFocus) != nullptr)) {
    _pTable->setFocus(Qt::OtherFocusReason);
    pEvent->accept();
    return;
  }
  QDialog::keyPressEvent(pEvent);
}

void CDeviceSelectionDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  _pTable->resizeColumnsToContents();
  // Half as wide again as the contents. Multiplying first matters in integers: 75 * 3 / 2 is 112,
  // while 75 * (3 / 2) would stay 75.
  for (int c : {(int)DEVCOL_DEVICE, (int)DEVCOL_CORE})
    _pHeader->resizeSection(c, _pHeader->sectionSize(c) * 3 / 2);
  // The user can type a device name at once, without clicking into the filter first.
  if (_pHeader->count() > 1 && _pHeader->GetEditor(DEVCOL_DEVICE) != nullptr)
    _pHeader->GetEditor(DEVCOL_DEVICE)->setFocus(Qt::OtherFocusReason);
  if (parentWidget() != nullptr) {
    QRect Rect = geometry();
    Rect.moveCenter(parentWidget()->geometry().center());
    move(Rect.topLeft());
  }
  // The scroll made during construction ran before the table had its shown size and column widths,
  // so it is repeated.
  ScrollToDevice(GetCurrentDevice());
}

// Stores the choice in the members that GetSelection returns, and does so before the base call
// ends exec(). Accepting with no current row is possible: the item, reserved and core id values
// are then -1 and the name is empty.
void CDeviceSelectionDialog::accept() {
  _Accepted = true;
  _BigEndian = false;
  _CoreIndex = 0;
  _ItemIndex = GetCurrentDevice();
  _Reserved = _pModel->GetReserved(_ItemIndex);
  _CoreId = _pModel->GetCoreId(_ItemIndex);
  _CoreIndex = _pComboCore->currentIndex();
  _BigEndian = _pComboEndian->currentIndex() != 0;
  _DeviceName = GetDeviceName(_ItemIndex);
  QDialog::accept();
}

// QDialog also comes here for Escape and the window's close button, so each way of cancelling
// leaves the same result: not accepted, numbers at -1, no name.
void CDeviceSelectionDialog::reject() {
  _Accepted = false;
  _BigEndian = false;
  _Reserved = _CoreIndex = _CoreId = _ItemIndex = -1;
  _DeviceName.clear();
  QDialog::reject();
}

void CDeviceSelectionDialog::OnTableSelectionChanged(const QModelIndex& Current,
                                                     const QModelIndex&) {
  if (Current.row() < 0) return;
  // Current belongs to the proxy; the name is looked up by the item index that the source index
  // carries.
  const QModelIndex Source = _pProxy->mapToSource(Current);
  if (!Source.isValid()) return;
  _pLabelSelectedDevice->setText(GetDeviceName((int)Source.internalId()));
}

void CDeviceSelectionDialog::OnTableCellActivated() {
  // An activation that arrives while a child widget, such as an editor, holds the focus does not
  // close the dialog.
  if (_pTable->hasFocus()) accept();
}

void CDeviceSelectionDialog::OnLabelSelectedDeviceClicked() {
  ScrollToDevice(GetCurrentDevice());
}
