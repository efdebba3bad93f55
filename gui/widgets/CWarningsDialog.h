// CWarningsDialog: a modal list of warnings below a header, with a fix-up section that a flag
// hides. The least form: header, warning rows and the button box; the fix-up section holds
// no controls yet.
//
// GUI thread only.
#pragma once

#include <QDialogButtonBox>
#include <QStringList>

#include "gui/widgets/CDialog.h"

class QLabel;
class QListWidget;

class CWarningsDialog : public CDialog {
  Q_OBJECT
public:
  explicit CWarningsDialog(QWidget* pParent,
                           QDialogButtonBox::StandardButtons Buttons = QDialogButtonBox::Ok);
  void AddWarning(const QString& Text);
  QStringList GetWarnings() const;
  void SetFixUpHidden(bool Hidden);
  bool IsFixUpHidden() const;
  QDialogButtonBox* GetButtons() const { return m_pButtons; }
  // The standard button the user clicked; NoButton until one is clicked.
  QDialogButtonBox::StandardButton GetClickedButton() const { return m_Clicked; }
  // The captions of Ignore, Open and Retry: " Continue ", " Edit Project File ",
  // " Reload Project ".
  void UpdateButtons();
  QString GetHeader() const;
  // Runs modally with the title (ellipses and mnemonic ampersands removed) and the header;
  // the dialog's result.
  int Exec(const QString& Title, const QString& Header);

private:
  QLabel* m_pHeader = nullptr;
  QListWidget* m_pList = nullptr;
  QWidget* m_pFixUp = nullptr;
  QDialogButtonBox* m_pButtons = nullptr;
  QDialogButtonBox::StandardButton m_Clicked = QDialogButtonBox::NoButton; // last clicked
};
