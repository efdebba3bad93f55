// CTargetInterfaceDialog: the "Target Interface Settings" dialog. It reads the interface
// (JTAG, cJTAG or SWD), the speed mode (automatic, adaptive or one fixed speed) and the scan
// chain position from the TargetInterface element of the probe settings text, and on OK
// prints a new TargetInterface element for its opener to put in place of the old one. The
// dialog writes nothing itself: no file, no setting, nothing to the target.
//
// The opener builds it, sets IsConnected (while connected only the speed may change) and runs
// UpdateControls, Load, the modal run, and Save when Result is 1.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include "core/types.h"

class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CTargetInterfaceDialog : public QDialog {
  Q_OBJECT
public:
  enum : I32 {
    SAVE_TEXT_SIZE = 1024,       // bytes of the printed element, terminator included
    DEFAULT_SPEED_KHZ = 4000,    // Speed of an element that has none
    FALLBACK_SPEED_HZ = 1000000, // the list item of a stored speed the list does not offer
    NUM_POSITIONS = 32,          // positions "0".."31" offered in the scan chain
  };

  explicit CTargetInterfaceDialog(QWidget* pParent = nullptr);

  // The controls from the first TargetInterface element of the text; a text without one, or
  // one that does not parse, gives the defaults (JTAG, manual 4 MHz, no scan chain).
  void Load(const QString& Xml);
  // The new TargetInterface element, at most 1023 bytes; empty when it does not fit, which the
  // opener takes as "no change".
  QString Save() const;
  // The interface constant of the chosen text; 0 when it names none.
  int GetInterface() const;
  // The fixed speed chosen, in Hz (CONST_ParseSpeed of its text).
  int GetSpeed() const;
  // OK only with a decimal IRPre while the scan-chain group is checked; the interface and scan
  // chain groups only while not connected.
  void UpdateControls();

  bool IsConnected = false; // the device is connected to a target
  int Result = 0;           // 1 confirmed with OK, 0 cancelled

protected:
  void showEvent(QShowEvent* pEvent) override;

private slots:
  void OnComboBoxDRPreItemChanged();
  void OnTextBoxIRPreEdited();
  void OnRadioButtonSpeedClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  void _Init();
  void _BuildForm();
  void _ConnectSignals();
  void _FillSpeeds();

  QGroupBox* m_pGroupTargetIF = nullptr;
  QComboBox* m_pComboTargetIF = nullptr;
  QGroupBox* m_pGroupSpeed = nullptr;
  QFrame* m_apFrameSpeed[3] = {}; // auto, adaptive, manual
  QRadioButton* m_pSpeedAuto = nullptr;
  QRadioButton* m_pSpeedAdaptive = nullptr;
  QRadioButton* m_pSpeedManual = nullptr;
  QButtonGroup* m_pSpeedGroup = nullptr;
  QComboBox* m_pComboSpeed = nullptr;
  QGroupBox* m_pGroupMultiple = nullptr;
  QLabel* m_pLabelDRPre = nullptr;
  QComboBox* m_pComboDRPre = nullptr;
  QLabel* m_pLabelIRPre = nullptr;
  QLineEdit* m_pEditIRPre = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};
