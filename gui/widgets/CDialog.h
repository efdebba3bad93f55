// CDialog: the base of the modal dialogs. Escape and subclasses can force a result code that
// GetResult answers in place of the standard dialog result; a dialog that writes a file
// reports it through FileExported; two hooks keep per-user settings in the project's user file.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class CUserFile;
class QDialogButtonBox;

class CDialog : public QDialog {
  Q_OBJECT
public:
  explicit CDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  // Applies settings read from the project's user file; nothing in the base.
  virtual void ConfigureUser(CUserFile* pUserFile);
  // The settings text to keep in the user file; empty in the base.
  virtual QString GetUserConfigStr(CUserFile* pUserFile);
  // The forced result code when there is one, else QDialog::result(). Callers read the
  // answer here rather than from exec().
  virtual int GetResult();

  // The first button box among the dialog's descendants; null when none.
  static QDialogButtonBox* GetButtonBox(QWidget* pDialog);

signals:
  void FileExported(QString FilePath);

protected:
  // Escape closes the dialog with the result 2; other keys reach QDialog only when the event
  // is still unaccepted.
  void keyPressEvent(QKeyEvent* pEvent) override;

  int _ResultOverride = -1; // forced result; -1 none, set -1 only here
};

// Top-left corner that centres the dialog on the active window, else on the mouse cursor,
// raised by the style's title bar height.
QPoint GetDialogCenterPos(QWidget* pDialog);
