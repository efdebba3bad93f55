// CTraceSettingsDialog: the modal "Trace Settings" dialog. It shows the trace configuration
// held in system variables (the trace source and, per source, port width and timing, the
// maximum instruction count, timestamps, the CPU clock, the SWO CPU clock and SWO speed) and
// never writes a variable itself: OK runs the equivalent commands through the console, so they
// are echoed like typed commands, and "Save to Project" hands the non-default settings as
// commands to the project's writer. While open it listens to the device for the measured core
// clock and the SWO speeds usable with it.
//
// GUI thread only.
#pragma once

#include <QStringList>

#include <functional>

#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "gui/widgets/CDialog.h"

class CSpinBox;
class CTraceTimingDialog;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

class CTraceSettingsDialog : public CDialog, public CDeviceEventListener {
  Q_OBJECT
public:
  // Replaces the trace setting lines of the project file with the lines, saves it and reports
  // it; a PROJEDIT result. The project layer installs it; uninstalled (null) "Save to Project"
  // writes nothing and still applies the settings.
  using SAVE_SETTINGS_FUNC = std::function<I32(const QStringList& Lines)>;
  static void SetSettingsWriter(SAVE_SETTINGS_FUNC pfSave);

  enum : int {
    SPIN_MAX_HZ = 2147483646, // the SWO CPU clock field's maximum
    DIALOG_WIDTH_DIGITS = 55, // dialog width in widths of "0"
  };

  explicit CTraceSettingsDialog(QWidget* pParent = nullptr);
  ~CTraceSettingsDialog() override;

  // The command lines for the settings shown; modes as CTraceTimingDialog's: 0 every setting,
  // 1 those that differ from their variables, 2 those that differ from the defaults. Values are
  // compared at their variable's width (8 bytes for the 64-bit variables, else 4).
  QStringList GetCommands(int Mode) const;
  CTraceTimingDialog* GetTimingDialog() const { return m_pTiming; }

  // The maximum instruction count as shown: decimal up to 99999, above scaled with a metric
  // unit letter ("10M"); and read back with every "," removed (0 when no number).
  static QString FormatInstCount(U64 Count);
  static U64 ParseInstCount(const QString& Text);

  // Listener completions.
  void OnDeviceGetCompatSWOSpeedsDone(U32 CpuHz, U32 NumItems, U32* paItems) override;
  void OnDeviceMeasureCoreSpeedDone(I32 CoreHz) override;

  void accept() override; // applies the settings, then closes as accepted

protected:
  void showEvent(QShowEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;

private slots:
  void OnComboBoxTracePortWidthIndexChanged();
  void OnComboBoxTraceSourceIndexChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSaveToProjectClicked();
  void OnButtonTraceTimingClicked();
  void OnSpinBoxCPUClockValueChanged();
  void OnEditBoxCPUClockTextChanged();
  void OnActionAutoSelectSWOSpeedTriggered();
  void OnActionAutoSelectCpuSpeedTriggered();

private:
  void _BuildForm();
  QWidget* _BuildPagePins();
  QWidget* _BuildPageSWO();
  QWidget* _BuildPageBuffer();
  void _ConnectSignals();
  void _LoadFromSysVars();
  void _UpdateSWOControls();
  void _SetCpuClock(U32 Hz);
  void _SetSWOSpeedList(const QList<U32>& aSpeed);
  void _SelectSWOSpeed(I64 Speed);
  int _GetSource() const;
  int _GetPortWidth() const;
  I64 _GetSWOSpeed() const;
  I64 _GetSWOCpuSpeed() const;

  CTraceTimingDialog* m_pTiming = nullptr;
  QComboBox* m_pComboSource = nullptr;
  QStackedWidget* m_pStack = nullptr;
  QWidget* m_apPage[4] = {}; // by source: none, pins, buffer, SWO
  QCheckBox* m_pTimestamps = nullptr;
  QLineEdit* m_pEditCpuClock = nullptr;
  QComboBox* m_pComboPortWidth = nullptr;
  QLineEdit* m_pEditMaxInstCnt = nullptr;
  QLineEdit* m_pEditTiming = nullptr;
  QPushButton* m_pButtonTiming = nullptr;
  QCheckBox* m_pTimestampsSWO = nullptr;
  QCheckBox* m_pAutoCpuClock = nullptr;
  CSpinBox* m_pSpinCpuClock = nullptr;
  QCheckBox* m_pAutoSWOClock = nullptr;
  QComboBox* m_pComboSWOClock = nullptr;
  QLineEdit* m_pEditCpuClockBuffer = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};
