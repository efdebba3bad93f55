// CAboutDialog: the modal dialog of Help.About. The logo above a read-only rich text with the
// product name, the slogan, the version, the date and time of the build and the maker's lines,
// written in the application font's family and sizes; an OK button closes it.
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

// The dialog's widgets, by their object names.
struct Ui_AboutDialog {
  QFrame* frame = nullptr;
  QFrame* frame_2 = nullptr;
  QLabel* labelKorvan = nullptr;
  QTextEdit* textEdit = nullptr;
  QWidget* widget = nullptr;
  QPushButton* buttonClose = nullptr;
  void setupUi(QDialog* pDialog);
};

class CAboutDialog : public QDialog {
public:
  explicit CAboutDialog(QWidget* pParent);
  ~CAboutDialog() override;

  // The rich-text template with this build's values and the font's family and sizes: "9pt"
  // becomes the font's size, "11pt" that size plus 2 (in one pass), the first bold span the
  // version, the second the date, the span after it the time, and "Tavio" "Tavio (x64) ".
  static QString FillTemplate(const QString& Html, const QFont& Font, const QString& Version,
                              const QString& Date, const QString& Time);
  // The dialog's template as the form holds it.
  static QString GetTemplate();

  Ui_AboutDialog m_Ui;
};
