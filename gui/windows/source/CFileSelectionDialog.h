// CFileSelectionDialog: asks the user for one library file. A message, a read-only box with
// the chosen path, a "..." button that opens a file dialog on library files, OK and Cancel.
// The path last confirmed is kept in the settings store and offered again.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

// The form's widgets, by their object names.
struct Ui_FileSelectionDialog {
  QFrame* frame = nullptr;
  QLabel* label = nullptr;
  QFrame* frameFileOuter = nullptr;
  QFrame* frameFile = nullptr;
  QLineEdit* editBoxFile = nullptr;
  QToolButton* buttonSelectFile = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
  void setupUi(QDialog* pDialog);
};

class CFileSelectionDialog : public QDialog {
  Q_OBJECT
public:
  CFileSelectionDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CFileSelectionDialog() override;

  // The chosen path: the box's text.
  QString GetFilePath() const;
  // Asks for a file of another kind than a library: the file dialog's filter, and the
  // settings name under which this kind's last path is kept (the box starts empty, since the
  // last file chosen is not the one asked for; the file dialog starts in its folder).
  void SetFileKind(const QString& Filter, const QString& SettingsName);
  // Installs the dialog as the host's file selection (the core plug-in host asks with it).
  static void InstallAsHostDialog();

  Ui_FileSelectionDialog m_Ui;

private slots:
  void OnButtonSelectFileClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  void _LoadLastInputFilePath();
  void _SaveLastInputFilePath();

  QString m_LastInputFilePath; // the path last confirmed with OK
  QString m_Filter;            // the file dialog's filter; empty: library files
};
