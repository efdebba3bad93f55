// CComboBox: a combo box that takes the keyboard focus back when its pop-up list closes and
// tells the main window, through ComboBoxPopupClosed, that the Escape press which closed the
// list is used up. Used by the tree view's drop-down cells and by dialogs with choice lists.
#pragma once

#include <QComboBox>
#include <QStringList>

// Set when an opened pop-up list closed; the main window's Escape handling reads and clears it.
extern bool ComboBoxPopupClosed;

class CComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit CComboBox(QWidget* pParent = nullptr) : QComboBox(pParent) {}

  void showPopup() override;
  void hidePopup() override;
  bool WasPopupOpened() const { return _PopupOpened; }

  // The texts of all items of any combo box, in item order; empty for none.
  static QStringList GetItemTexts(const QComboBox* pBox);

private:
  bool _PopupOpened = false; // set for good by the first showPopup
};
