// CTargetExceptionDialog: the non-modal dialog that explains a target exception in words. The
// core support plug-in fills an exception record; the dialog shows its title and explanation
// and offers to stay hidden for the rest of the session. The register list of the record is
// not shown yet.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "core/coreplugin.h"
#include "core/types.h"

class QCheckBox;
class QPlainTextEdit;

class CTargetExceptionDialog : public QDialog {
  Q_OBJECT
public:
  // The singleton, built on the first call with the main window as parent.
  static CTargetExceptionDialog* GetInstance();
  // Takes the record's title (or the default one) and explanation; each field is read within
  // its own bytes.
  void ShowException(const U8* pRecord);
  bool IsDoNotShowAgainChecked() const;
  void SetDoNotShowAgain(bool Checked);
  QString GetText() const;

public slots:
  void OnButtonOkClicked();

private:
  explicit CTargetExceptionDialog(QWidget* pParent);
  QPlainTextEdit* m_pText = nullptr;
  QCheckBox* m_pDoNotShowAgain = nullptr;
};
