// CBreakpointDialog: "Breakpoint Properties", the modal dialog in which the user edits one code
// breakpoint: enabled, permitted implementation, condition, skip count, task filter and extra
// actions. It never touches the breakpoint list or the target: its caller hands it the record
// and applies what it gives back. Accepting stores its inputs in the application settings.
#pragma once

#include "gui/widgets/CDialog.h"
#include "gui/windows/breakpoints/CBreakpoint.h"

class CTimer;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CBreakpointDialog : public CDialog {
  Q_OBJECT
public:
  explicit CBreakpointDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CBreakpointDialog() override;

  // Fills the form from the record and keeps a copy of it for its location.
  void SetBreakpoint(const CBreakpoint& BP);
  // The record the form describes, at the kept record's location.
  CBreakpoint GetBreakpoint() const;

  // The form's widgets by their object names.
  QGroupBox* pGroupBox = nullptr;                         // "groupBox"
  QLabel* pLabelLocation = nullptr;                       // "labelLocation"
  QCheckBox* pCheckBoxEnabled = nullptr;                  // "checkBoxEnabled"
  QComboBox* pComboBoxType = nullptr;                     // "comboBoxType"
  QLineEdit* pLineEditSkipCount = nullptr;                // "lineEditSkipCount"
  QCheckBox* pCheckBoxReloadSkip = nullptr;               // "checkBoxReloadSkip"
  QComboBox* pComboBoxTaskFilter = nullptr;               // "comboBoxTaskFilter"
  QComboBox* pComboBoxExpression = nullptr;               // "comboBoxExpression"
  QRadioButton* pRadioButtonTriggerWhenTrue = nullptr;    // "radioButtonTriggerWhenTrue"
  QRadioButton* pRadioButtonTriggerWhenChanged = nullptr; // "radioButtonTriggerWhenChanged"
  QGroupBox* pGroupBoxExtraActions = nullptr;             // "groupBoxExtraActions"
  QFrame* pFrameMsgBox = nullptr;                         // "frameMessageBox_2"
  QFrame* pFrameConsole = nullptr;                        // "frameConsoleText"
  QFrame* pFrameScript = nullptr;                         // "frameMessageBox"
  QLabel* pLabelMsgBox = nullptr;                         // "labelMsgBox"
  QLabel* pLabelConsoleMsg = nullptr;                     // "labelConsoleMsg"
  QLabel* pLabelScriptCallback = nullptr;                 // "labelScriptCallback"
  QLineEdit* pLineEditMsgBoxText = nullptr;               // "lineEditMsgBoxText"
  QLineEdit* pLineEditConsoleText = nullptr;              // "lineEditConsoleText"
  QLineEdit* pLineEditScriptCallback = nullptr;           // "lineEditScriptCallback"
  QDialogButtonBox* pButtonBox = nullptr;                 // "buttonBox"

public slots:
  void OnCheckBoxExtraActionsStateChanged();
  void OnCheckBoxEnabledStateChanged();
  void OnSizeUpdateTimerTimeout();

protected:
  void showEvent(QShowEvent* pEvent) override;
  void accept() override;

private:
  void _BuildForm();
  void _SetupForm();
  void _ConnectSignals();
  void _FillTaskList();
  void _FillTypeList();
  void _SetExtraActionsExpanded(bool Expanded);
  void _SaveSettings();

  CTimer* _pSizeUpdateTimer = nullptr; // re-layout after the extra actions open or close
  CBreakpoint _BP;                     // the record being edited; gives the location
};
