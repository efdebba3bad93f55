// The project wizard's flash bank table with its loader drop-down, and the probe lists of the
// connection page. The probe library's records are read within their fields.
#include "project/CProjectWizard.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <cstring>
#include <vector>

#include "core/const.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/probeif.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CHostInterfaceDialog.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"

namespace {

// Fills the flash bank table from the device's records, lets the user pick a loader per bank, and
// ties the USB and IP probe tables to the host option edit box. A refresh stores a bank's loader
// names in its loader cell; a click on that cell reads them back, notes the row in _EditedRow and
// opens the drop-down, and the selection handler writes the pick to that row. _aChosenLoader
// carries the picks from one refresh to the next.
enum { COL_BASE_ADDR, COL_NAME, COL_LOADER, NUM_BANK_COLS };
// Placeholder for new _aBankAddr entries until the refresh loop writes the real base address.
enum : U64 { NO_BANK_ADDR = ~0ULL };

// The loader names the probe library offers for a bank; "Default" when it names none.
QStringList _BankLoaders(const QByteArray& Device, U64 Addr) {
  QStringList aName;
  const int Index = YELKIN_CALL(YELKINARM_DEVICE_GetIndex, Device.constData());
  // Loader numbers run from 0 to the first null name. The cap of 256 ends the loop if no null
  // comes, and a negative device index skips it.
  for (int k = 0; Index >= 0 && k < 256; k++) {
    const char* sName = YELKIN_CALL(YELKIN_DEVICE_GetLoaderName, Index, Addr, k);
    if (sName == nullptr) break;
    aName.append(QString::fromUtf8(sName));
  }
  // UpdateFlashBanksList reads element 0 without a check, so the list must not be empty.
  if (aName.isEmpty()) aName.append(QStringLiteral("Default"));
  return aName;
}

// The text of a bank's name, read up to its end or 256 bytes.
QString _BankName(const char* sName) {
  return QString::fromUtf8(sName, (qsizetype)strnlen(sName, 256));
}

} // namespace

//
// Flash banks
//

void CProjectWizard::UpdateFlashBanksList() {
  const QByteArray Name = _GetDeviceName().toUtf8();
  YELKINARM_DEVICE_INFO Info;
  // Without a device name, or with an unknown one, the record stays zeroed: its bank names are
  // null and no bank is collected below.
  memset(&Info, 0, sizeof(Info));
  Info.SizeOfStruct = sizeof(Info);
  if (!Name.isEmpty()) {
    const int Index = YELKIN_CALL(YELKINARM_DEVICE_GetIndex, Name.constData());
    if (Index >= 0) YELKIN_CALL(YELKINARM_DEVICE_GetInfo, Index, &Info);
  }
  // The pointers lead into the local Info, so they must not outlive this call. Unnamed entries are
  // skipped: row j is the j-th named bank, not entry j of aFlashBank.
  QList<const YELKINARM_FLASH_BANK*> apBank;
  for (const YELKINARM_FLASH_BANK& Bank : Info.aFlashBank) {
    if (Bank.sName != nullptr) apBank.append(&Bank);
  }
  const int Banks = (int)apBank.size();
  if (Banks == 0) return;
  // Only the count is compared: with two stored choices, two banks keep them, while three banks
  // start new lists.
  const bool Kept = _aChosenLoader.size() == Banks;
  if (!Kept) {
    _aChosenLoader = QStringList(Banks, QString());
    _aDefaultLoader = QStringList(Banks, QString());
    _aBankAddr = QList<U64>(Banks, (U64)NO_BANK_ADDR);
  }
  // The loop below uses the items without a null check, so a changed row count has to create them
  // first.
  if (_pTableBanks->rowCount() != Banks) {
    _pTableBanks->clearContents();
    _pTableBanks->setRowCount(Banks);
    for (int r = 0; r < Banks; r++)
      for (int c = 0; c < NUM_BANK_COLS; c++)
        _pTableBanks->setItem(r, c, new QTableWidgetItem);
  }
  int aWidest[NUM_BANK_COLS] = {};
  const bool Group = SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR) != 0;
  for (int j = 0; j < Banks; j++) {
    const U64 Addr = apBank[j]->BaseAddr;
    const QStringList aLoader = _BankLoaders(Name, Addr);
    _aBankAddr[j] = Addr;
    QTableWidgetItem* apItem[NUM_BANK_COLS];
    for (int c = 0; c < NUM_BANK_COLS; c++) {
      apItem[c] = _pTableBanks->item(j, c);
      apItem[c]->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    apItem[COL_BASE_ADDR]->setText(StrConv::HexToStr(Addr, 8, true, Group, false));
    apItem[COL_NAME]->setText(_BankName(apBank[j]->sName));
    QTableWidgetItem* pLoader = apItem[COL_LOADER];
    pLoader->setData(Qt::UserRole, aLoader);
    // Leaving out Qt::ItemIsEditable keeps the user from typing into the cell; the drop-down
    // changes it.
    pLoader->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (Kept) {
      pLoader->setText(_aChosenLoader[j]);
    } else {
      pLoader->setText(aLoader[0]);
      _aChosenLoader[j] = _aDefaultLoader[j] = aLoader[0];
    }
    // The icon follows the same rule as the click handler, which opens the drop-down only for two
    // or more names.
    pLoader->setIcon(aLoader.size() > 1 ? GetIcon(QStringLiteral("menu-indicator-small.png"))
                                        : QIcon());
    for (int c = 0; c < NUM_BANK_COLS; c++) {
      const QFontMetrics Metrics(apItem[c]->font());
      // Four zeros are measured along with the text, which pads the column beyond its widest
      // entry.
      const QSize Hint = Metrics.size(0, apItem[c]->text() + QStringLiteral("0000"));
      apItem[c]->setSizeHint(Hint);
      aWidest[c] = qMax(aWidest[c], Hint.width());
    }
  }
  for (int c = 0; c < NUM_BANK_COLS; c++)
    _pTableBanks->setColumnWidth(c, aWidest[c]);
}

void CProjectWizard::OnFlashBanksCellClicked(int Row, int Col) {
  if (Col != COL_LOADER) {
    _DropDownFlag = false;
    return;
  }
  const QTableWidgetItem* pItem = _pTableBanks->item(Row, COL_LOADER);
  const QStringList aLoader =
      pItem != nullptr ? pItem->data(Qt::UserRole).toStringList() : QStringList();
  // The flag makes clicks alternate: one opens the drop-down, the next on a loader cell only
  // clears the flag, and the one after opens it again.
  if (aLoader.size() < 2 || _DropDownFlag) {
    _DropDownFlag = false;
    return;
  }
  _EditedRow = Row;
  _DropDownFlag = true;
  OnFlashBanksDropDownMenuRequested(_pTableBanks->visualItemRect(pItem), pItem->text(), aLoader);
}

void CProjectWizard::OnFlashBanksDropDownMenuRequested(QRect Rect, QString Loader,
                                                       QStringList Loaders) {
  _pFlashDropDown->clear();
  _pFlashDropDown->setFixedHeight(_pTableBanks->verticalHeader()->defaultSectionSize());
  const QFontMetrics Metrics(GetAppFont(FONT_ITEM_NAME));
  int Widest = 0;
  for (int i = 0; i < (int)Loaders.size(); i++) {
    Widest = qMax(Widest, Metrics.horizontalAdvance(Loaders[i]));
    _pFlashDropDown->addItem(Loaders[i]);
    if (Loaders[i] == Loader) _pFlashDropDown->setCurrentIndex(i);
  }
  // QRect::right() is left + width - 1, hence the + 1. A cell from 100 to 219 is 120 wide; if the
  // widest name takes 130, the drop-down becomes 140 wide.
  _pFlashDropDown->setFixedWidth(qMax(Rect.right() - Rect.left() + 1, Widest + 10));
  _pFlashDropDown->move(Rect.left(), Rect.bottom() + 3);
  _pFlashDropDown->showPopup();
}

void CProjectWizard::OnFlashBanksComboBoxItemSelected(QString ItemText) {
  if (!ItemText.isEmpty()) {
    if (QTableWidgetItem* pItem = _pTableBanks->item(_EditedRow, COL_LOADER))
      pItem->setText(StrConv::RemoveQuotes(ItemText.trimmed()));
    // The row was noted at the click, so it is checked against the list's present size before the
    // write.
    if (_EditedRow >= 0 && _EditedRow < (int)_aChosenLoader.size())
      _aChosenLoader[_EditedRow] = ItemText;
  }
  _DropDownFlag = false;
}

//
// Probe lists
//

void CProjectWizard::OnComboBoxHostInterfaceItemChanged() {
  // The value picks the frame and label, 1 for USB and 2 for IP; other values leave both as they
  // are.
  const I64 Value = CONST_GetValue(_pComboHostIF->currentText().toUtf8().constData());
  if (Value == 1) {
    _pLabelHostOption->setText(QStringLiteral("Serial No (optional)"));
    _pFrameUSB->show();
    _pFrameIP->hide();
  } else if (Value == 2) {
    _pLabelHostOption->setText(QStringLiteral("IP Address"));
    _pFrameUSB->hide();
    _pFrameIP->show();
  }
  if (SYSVAR_GetInt(VAR_ALLOW_ENUMERATE_EMUS) == 0) return;
  // The list goes by position, not value, so USB has to stay the first entry of the combo box.
  if (_pComboHostIF->currentIndex() != 0)
    UpdateEmulatorList_IP();
  else
    UpdateEmulatorList_USB();
}

void CProjectWizard::UpdateEmulatorList() {
  if (SYSVAR_GetInt(VAR_ALLOW_ENUMERATE_EMUS) == 0) return;
  if (_pComboHostIF->currentIndex() == 0)
    UpdateEmulatorList_USB();
  else
    UpdateEmulatorList_IP();
}

void CProjectWizard::UpdateEmulatorList_USB() {
  CHostInterfaceDialog::FillProbeTable(_pTableUSB, CHostInterfaceDialog::HOSTIF_MASK_USB);
}

void CProjectWizard::UpdateEmulatorList_IP() {
  CHostInterfaceDialog::FillProbeTable(_pTableIP, CHostInterfaceDialog::HOSTIF_MASK_IP);
}

void CProjectWizard::OnTableWidgetUSBCellChanged(int Row, int) {
  _pEditHostOption->setText(CHostInterfaceDialog::GetProbeRowKey(_pTableUSB, Row, false));
}

void CProjectWizard::OnTableWidgetIPCellChanged(int Row, int) {
  _pEditHostOption->setText(CHostInterfaceDialog::GetProbeRowKey(_pTableIP, Row, true));
}

void CProjectWizard::OnEditBoxHostOptionTextChanged(QString Text) {
  // The reverse of the two cell handlers: the typed text selects a row, in the table that belongs
  // to the current interface.
  const bool IP = _pComboHostIF->currentIndex() != 0;
  CHostInterfaceDialog::SelectProbeRow(IP ? _pTableIP : _pTableUSB, IP, Text);
}
