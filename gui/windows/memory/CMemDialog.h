// CMemDialog: the modal dialog through which the hex editor's Load, Save and Fill commands
// collect their inputs: a file path (load, save) or a fill value (fill), a start address, an
// end address and a byte count kept consistent with each other, and for fill the pattern's
// width. It reads, writes and logs nothing itself; the editor does that after exec().
//
// Per editor (the parent's object name + "_MemDialog") it remembers the last load and save
// paths (changed only by an accepted OK) and the last range (stored also after Cancel),
// through the editor's settings callbacks when present, else in the settings store.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include "core/types.h"
#include "gui/windows/memory/CHexEditor.h"

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The dialog's widgets, owned by the dialog.
struct MEMDIALOG_FORM {
  QVBoxLayout* pVLayout = nullptr;
  QFrame* apFrames[5] = {};            // the rows: value, width, start, end, size
  QLabel* apLabels[5] = {};            // their labels
  QLineEdit* pEditBoxGenVal = nullptr; // the file path or the fill value
  QToolButton* pButtonSelectFile = nullptr;
  QComboBox* pComboBoxWidth = nullptr;
  QLineEdit* pEditBoxAddr = nullptr;
  QLineEdit* editBoxEndAddr = nullptr;
  QLineEdit* pEditBoxSize = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
};

class CMemDialog : public QDialog {
  Q_OBJECT

public:
  enum MODE : int { MODE_LOAD = 0, MODE_SAVE = 1, MODE_FILL = 2 };

  CMemDialog(QWidget* pParent, Qt::WindowFlags Flags, const HEX_EDITOR_CALLBACKS* pCallbacks);
  ~CMemDialog() override;

  virtual void SetupForm();

  void SetMode(int NewMode);
  void SetGenericValue(const QString& Text);
  QString GetGenericValue() const { return GenericValue; }
  void SetStartAddr(U64 Addr);
  U64 GetStartAddr() const;
  void SetNumBytes(U64 Size);
  U64 GetNumBytes() const;
  void SetWidth(U64 Width);
  // The width box's text when it is one of the offered widths, else -1.
  int GetWidth() const;
  // A hexadecimal number, "0x" allowed, blanks around it ignored; false (and *pValue untouched)
  // for a text that is no such number.
  static bool ParseHexValue(const QString& Text, U64* pValue);

  int Mode = 0;                   // 0 load, 1 save, 2 fill
  HEX_EDITOR_CALLBACKS Callbacks; // the editor's table, copied; all null without one
  QString GenericValue;           // the first row's text
  QString LastSavePath;           // "DefaultDirSave"
  QString LastLoadPath;           // "DefaultDirOpen"
  MEMDIALOG_FORM Form;

public slots:
  void OnButtonAcceptClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnEditboxGenericValTextChanged(QString Text);
  void OnComboboxWidthTextChanged(QString Text);
  void OnEditboxStartAddrTextChanged(QString Text);
  void OnEditboxEndAddrTextChanged(QString Text);
  void OnEditboxNumBytesTextChanged(QString Text);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _ConnectSignals();
  void _LoadInputs();
  void _SaveInputs();
  void _UpdateControls();
  // The end box from the start and the size (the first two rules).
  void _ShowEnd(bool SizeRule);
};
