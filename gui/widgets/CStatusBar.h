// CStatusBar: the application's one status bar; windows and commands show their messages in it.
#pragma once

#include <QStatusBar>
#include <QString>

class QLabel;
class QProgressBar;

class CStatusBar : public QStatusBar {
  Q_OBJECT
public:
  // The instance, created with pParent on the first call (later calls ignore pParent).
  static CStatusBar* GetInstance(QWidget* pParent = nullptr);
  // The instance, or null while none exists.
  static CStatusBar* GetIfCreated();
  ~CStatusBar() override;

  // ---- Session texts and progress (CStatusBar_session.cpp) ----
  // Each setter keeps its value and shows it at once; GUI thread.
  void SetStatusMessage(const QString& Text);
  void SetProgressMessage(const QString& Text);
  // Minimum and maximum 0 give a busy indicator; the value starts at Min.
  void StartProgress(int Min, int Max);
  void SetProgressValue(int Value);
  void EndProgress();
  void SetConnectionInfo(const QString& Text);
  QString GetStatusMessage() const { return m_StatusText; }
  QString GetProgressMessage() const { return m_ProgressText; }
  QString GetConnectionInfo() const { return m_ConnectionText; }
  bool IsProgressShown() const;

private:
  void _CreateSessionWidgets();
  QLabel* m_pStatusLabel = nullptr;     // status text, left
  QLabel* m_pProgressLabel = nullptr;   // progress text beside the bar
  QProgressBar* m_pProgress = nullptr;  // hidden while no progress runs
  QLabel* m_pConnectionLabel = nullptr; // connection information, right
  QString m_StatusText;                 // last status text
  QString m_ProgressText;               // last progress text
  QString m_ConnectionText;             // last connection information
  // ---- end of session texts ----

private:
  explicit CStatusBar(QWidget* pParent);
};
