// CGenericMemoryDialog: one small modal dialog for four purposes, chosen by its mode before it
// is shown: loading memory data from a file, saving memory data to a file, filling memory and
// adding a memory region. Each asks for a start address, an inclusive end address and a size
// (hexadecimal without prefix), kept consistent while the user types; the first line holds the
// mode's own value (file path, fill value or region name). The dialog only collects input:
// the caller reads the values after exec(). The last load and save paths live in the settings
// store ("AppData/GenericMemoryDialog", "DefaultDirOpen" and "DefaultDirSave").
//
// GUI thread only.
#pragma once

#include <QString>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QToolButton;

class CGenericMemoryDialog : public CDialog {
  Q_OBJECT
public:
  enum MODE : int { MODE_LOAD = 0, MODE_SAVE = 1, MODE_FILL = 2, MODE_ADD_REGION = 3 };

  explicit CGenericMemoryDialog(QWidget* pParent = nullptr, int Flags = 0);
  ~CGenericMemoryDialog() override;

  // Set by the caller before the generic value; the value then applies the mode to the form.
  int Mode = MODE_LOAD;

  // Stores and shows the text; in load mode the size becomes the named file's size.
  void SetGenericValue(const QString& Text);
  void SetStartAddressZero();
  void SetSize(U64 Size);
  QString GetGenericValue() const { return _GenericValue; }
  // The boxes read as hexadecimal; 0 for text that is no hexadecimal number.
  U64 GetStartAddress() const;
  U64 GetSize() const;
  QString GetLoadPath() const { return _LoadPath; }
  QString GetSavePath() const { return _SavePath; }

public slots:
  void OnButtonAcceptClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnEditboxGenericValTextChanged(QString NewText);
  void OnEditboxStartAddrTextChanged(QString NewText);
  void OnEditboxEndAddrTextChanged(QString NewText);
  void OnEditboxNumBytesTextChanged(QString NewText);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  void _Resize();
  void _ApplyMode();
  // start + size - 1 into the end box when that does not run past the address space, else
  // empty.
  void _ShowEndOf(U64 Start, U64 Size);

  QString _GenericValue;
  QString _LoadPath;
  QString _SavePath;
  QLabel* _pLabelFile = nullptr;
  QLineEdit* _pEditGenVal = nullptr;
  QToolButton* _pButtonSelectFile = nullptr;
  QLineEdit* _pEditAddress = nullptr;
  QLineEdit* _pEditEndAddr = nullptr;
  QLineEdit* _pEditSize = nullptr;
  QDialogButtonBox* _pButtonBox = nullptr;
};
