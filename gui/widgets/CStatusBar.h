// CStatusBar: the application's one status bar. It shows the status text with a progress bar
// beside it, the active window's cursor information and the connection state. Setters only
// store the value and arm a 50 ms single-shot timer; the timer's pass brings the widgets up
// to date, writing each only when it differs, so bursts of changes cost one repaint.
//
// GUI thread only. The C-style core reports progress through the three static callbacks,
// which the bar installs into PROGRESS_SetFuncs while it exists.
#pragma once

#include <QStatusBar>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

class CStatusBar : public QStatusBar {
  Q_OBJECT
public:
  // The instance, created with pParent on the first call (later calls ignore pParent).
  static CStatusBar* GetInstance(QWidget* pParent = nullptr);
  // The instance, or null while none exists.
  static CStatusBar* GetIfCreated();
  ~CStatusBar() override;

  // Progress callbacks of the core; each builds the bar without a parent when none exists.
  static void StartProgressCallback(int Minimum, int Maximum, const QString& Text);
  static void EndProgressCallback();
  static void SetProgressValueCallback(int Value);

  // The update pass; callers force an immediate update with it before a long step.
  void _UpdateWidgets();

public slots:
  void SetProgressValue(int Value);
  int GetProgressValue();
  int GetWindowActionTextWidth();
  // With StartDelayed false the widgets follow at once.
  void StartProgress(int Minimum, int Maximum, bool StartDelayed);
  void StartProgress(int Minimum, int Maximum);
  void EndProgress();
  bool WasCanceled();
  void SetStatusMessage(const QString& Message);
  void SetProgressMessage(const QString& Message);
  void SetConnectionInfo(const QString& Info);
  void SetActiveWindowStatus(const QString& Text);
  void SetFont(const QFont& Font);

public:
  // The texts as last set (the labels follow on the next update pass).
  QString GetStatusMessage() const { return m_StatusMessage; }
  QString GetConnectionInfo() const { return m_ConnectionInfo; }

protected:
  // Status tips reaching the bar's window, an empty one among them.
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private slots:
  void OnTempStatusMsgChanged(const QString& Message);
  void OnButtonCancelClicked();
  void OnTimerTimeout();

private:
  explicit CStatusBar(QWidget* pParent);
  void _BuildForm(QWidget* pContainer);
  void _ArmTimer();
  void _SetProgressFields(int Minimum, int Maximum);

  QTimer* m_pTimer = nullptr;          // update timer, 50 ms single shot
  QString m_StatusMessage;             // standing text of the status label
  QString m_ProgressMessage;           // status text while the progress bar shows
  QString m_TempMessage;               // last temporary message (status tips, showMessage)
  QString m_ConnectionInfo;            // connection label text
  QString m_ActiveWindowStatus;        // cursor information of the active window
  int m_ProgressMin = 0;               // progress range minimum
  int m_ProgressMax = 0;               // progress range maximum
  int m_ProgressValue = 0;             // progress value
  bool m_Canceled = false;             // a cancel button was clicked during the progress
  bool m_ProgressShown = false;        // the progress bar is to be shown
  bool m_EndPending = false;           // the next tick hides the progress bar
  Qt::HANDLE m_ThreadId = nullptr;     // thread that built the bar
  QLabel* m_pLabelStatus = nullptr;    // "labelStatus"
  QLabel* m_pLabelWindow = nullptr;    // "labelWindowStatus"
  QLabel* m_pLabelConnect = nullptr;   // "labelConnectionInfo"
  QProgressBar* m_pProgress = nullptr; // "progressBar"
  QFrame* m_pFrameConnect = nullptr;   // "frameConnectionInfo"
};
