// CWatchpointDialog: the modal dialog in which the user sets a new data breakpoint or edits
// one: a data location (an expression, or an address with a mask), an access condition and an
// optional value condition, turned into a CWatchpoint record. It never talks to the target.
// Its inputs are remembered in the application settings whether it is accepted or not.
#pragma once

#include "device/devbp.h"
#include "gui/widgets/CDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CWatchpointDialog : public CDialog {
  Q_OBJECT
public:
  explicit CWatchpointDialog(QWidget* pParent = nullptr);
  // Remembers the inputs.
  ~CWatchpointDialog() override;

  // Shows the record's location and access condition; the masks and the value condition keep
  // the remembered inputs.
  void SetWatchpoint(const CWatchpoint& WP);
  // 0 sets a new data breakpoint, 1 edits one (its location stays).
  void SetEditMode(int Mode);
  int GetEditMode() const { return EditMode; }
  // The record the inputs describe; the default (invalid) record when they do not convert.
  CWatchpoint GetWatchpoint() const;
  // Shows the frames the inputs need; OK only for a valid record.
  void UpdateControls();

  // The form's widgets by their object names.
  QGroupBox* pGroupBoxDataLocation = nullptr;     // "groupBoxDataLocation"
  QRadioButton* pRadioButtonExpression = nullptr; // "radioButtonExpression"
  QRadioButton* pRadioButtonManual = nullptr;     // "radioButtonManual"
  QFrame* pFrameExpression = nullptr;             // "frameExpression"
  QComboBox* pComboBoxExpression = nullptr;       // "comboBoxExpression"
  QFrame* pFrameAddress = nullptr;                // "frameAddress"
  QLabel* pLabelAddress = nullptr;                // "labelAddress"
  QLabel* pLabelAddrMask = nullptr;               // "labelAddrMask"
  QLineEdit* pEditBoxAddress = nullptr;           // "editBoxAddress"
  QComboBox* pComboBoxAddrMask = nullptr;         // "comboBoxAddrMask"
  QComboBox* pComboBoxAccessType = nullptr;       // "comboBoxAccessType"
  QComboBox* pComboBoxAccessSize = nullptr;       // "comboBoxAccessSize"
  QCheckBox* pCheckBoxIgnoreValue = nullptr;      // "checkBoxIgnoreValue"
  QFrame* pFrameValue = nullptr;                  // "frameValue"
  QLabel* pLabelValue = nullptr;                  // "labelValue"
  QLabel* pLabelValueMask = nullptr;              // "labelValueMask"
  QLineEdit* pEditBoxValue = nullptr;             // "editBoxValue"
  QComboBox* pComboBoxValueMask = nullptr;        // "comboBoxValueMask"
  QDialogButtonBox* pButtonBox = nullptr;         // "buttonBox"

public slots:
  void OnRadioGroupSelectionChanged();
  void OnCheckboxIgnoreValueClicked();
  void OnComboBoxExpressionTextChanged();
  void OnInputFieldTextChanged();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  void _FillLists();
  void _FillExpressions();
  void _SetFirstValues();
  void _SetLabelWidths();
  void _Connect();
  void _LoadInputs();
  void _SaveInputs();

  int EditMode = 0; // 0 set, 1 edit
};
