// The combo box that reports its closed pop-up list.
#include "gui/widgets/CComboBox.h"

bool ComboBoxPopupClosed = false;

void CComboBox::showPopup() {
  _PopupOpened = true;
  QComboBox::showPopup();
}

// A box whose list never opened has nothing to report when asked to hide it.
void CComboBox::hidePopup() {
  QComboBox::hidePopup();
  if (!_PopupOpened) return;
  setFocus();
  ComboBoxPopupClosed = true;
}

QStringList CComboBox::GetItemTexts(const QComboBox* pBox) {
  QStringList Texts;
  for (int i = 0; pBox && i < pBox->count(); ++i)
    Texts << pBox->itemText(i);
  return Texts;
}
