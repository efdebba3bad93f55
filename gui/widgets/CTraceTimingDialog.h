// CTraceTimingDialog: the modal "Trace Timing" dialog in which the user overrides the sampling
// delay of each trace port data line (D0 to D3) on a 50 ps grid. The trace settings dialog
// owns one, tells it the port width before each use, shows its summary and takes its command.
// The delays live in VAR_TRACE_PORT_DELAY_0..3 and VAR_TRACE_OVERRIDE_TIMINGS; the dialog
// changes them only through Project.SetTraceTiming, run through the console on OK (the override
// flag, which no command sets, is written directly).
//
// Also the two helpers the trace dialogs share: a command line made from its arguments, and
// lines run through the console so that each is echoed like a typed command.
//
// GUI thread only.
#pragma once

#include <QStringList>
#include <QVariant>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;

class CTraceTimingDialog : public CDialog {
  Q_OBJECT
public:
  enum : I32 {
    NUM_LINES = 4,            // data lines D0..D3
    DELAY_STEP_PS = 50,       // grid of the offered delays
    DELAY_MAX_PS = 5000,      // offered delays: -5000..+5000 ps
    DELAY_DEFAULT_PS = 2000,  // the delay without override
    DELAY_DEFAULT_INDEX = 140 // "+2.00 ns" in the lists
  };
  // Modes of GetCommands (the trace settings dialog's modes).
  enum : int {
    MODE_ALL = 0,         // every setting
    MODE_CHANGED = 1,     // those that differ from their variables (OK)
    MODE_NON_DEFAULT = 2, // those that differ from the defaults (Save to Project)
  };

  explicit CTraceTimingDialog(QWidget* pParent = nullptr);

  // The delay shown for a line (0..3) in ps; 2000 while "Override Timings" is not checked.
  int GetDelay(int Line) const;
  // Zero or one Project.SetTraceTiming line with the four delays.
  QStringList GetCommands(int Mode) const;
  // "Default", "Delay +2.00 ns" or "D0 +2.00ns, D1 +1.50ns" for the lines in use.
  QString GetSummaryText() const;
  // Rows shown, enabled and synchronised; nothing while Loading.
  void UpdateControls();
  void SetPortWidth(int Width) { PortWidth = Width; }

  // "+2.00 ns", "0.00 ns", "-0.05 ns"; without the blank "+2.00ns".
  static QString FormatDelay(int Ps, bool Blank);
  // The call text of a command (by its name) with the arguments; empty for an unknown name.
  static QString FormatCall(const char* sCommand, const QVariant& A1 = QVariant(),
                            const QVariant& A2 = QVariant(), const QVariant& A3 = QVariant(),
                            const QVariant& A4 = QVariant());
  // Each line run through the console's command path (echoed when the console listens).
  static void RunCommands(const QStringList& Lines);

  int PortWidth;       // data lines shown: 1, 2 or 4
  bool Loading = true; // until the first showEvent

protected:
  void showEvent(QShowEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;

private slots:
  void OnComboBoxDelayValueChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnCheckBoxIdenticalDelaysClicked();
  void OnCheckBoxOverrideTimingsClicked();

private:
  void _BuildForm();
  void _LoadFromSysVars();

  QCheckBox* m_pOverride = nullptr;
  QFrame* m_pFrameTiming = nullptr;
  QCheckBox* m_pIdentical = nullptr;
  QFrame* m_apFrameDelay[NUM_LINES] = {};
  QComboBox* m_apComboDelay[NUM_LINES] = {};
};
