// CQuickWatchDialog: the modal "Quick Watch" dialog: an editable combo box of expressions
// above the value tree of one expression, shown by a watch window embedded in the dialog
// (no add-entry row, no refresh rate, a display-format menu only). The expression history and
// the dialog's size and column widths are kept in the application settings under
// "AppData"/"QuickWatchDialog".
#pragma once

#include "gui/widgets/CDialog.h"

class CWatchWindow;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class CQuickWatchDialog : public CDialog {
  Q_OBJECT
public:
  explicit CQuickWatchDialog(QWidget* pParent = nullptr);
  ~CQuickWatchDialog() override;

  // Makes the text the current history item (added when new) and shows its value tree.
  void SetExpression(QString Text);
  CWatchWindow* GetWatchWindow() const { return _pWatch; }
  QComboBox* GetComboBox() const { return _pCombo; }

  // The Watch.Quick command: the dialog over pParent with the command's expression, run
  // modally and deleted.
  static void RunCommand(int Id, QWidget* pParent);

  enum { MAX_HISTORY = 100, MAX_HISTORY_TEXT = 1000 };

public slots:
  void OnButtonCloseClicked();
  void OnExpressionChanged();

protected:
  void showEvent(QShowEvent* pEvent) override;
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;

private:
  void _BuildForm();
  void _BuildWatchWindow();
  void _RestoreSettings();
  void _SaveSettings();

  QLabel* _pLabelExpression = nullptr;  // labelExpression
  QComboBox* _pCombo = nullptr;         // comboBoxExpression
  QLabel* _pLabelValue = nullptr;       // labelValue
  QFrame* _pFrame = nullptr;            // frameQuickWatch: holds the watch window
  QFrame* _pFrameButtons = nullptr;     // frameButtons
  QPushButton* _pButtonClose = nullptr; // buttonClose
  CWatchWindow* _pWatch = nullptr;      // the embedded watch window, owned
};
