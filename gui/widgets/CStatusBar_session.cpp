// The status bar's session texts: the status line, the progress with its text and the
// connection information.
#include <QLabel>
#include <QProgressBar>

#include "gui/widgets/CStatusBar.h"

// Has to run before the other functions here, which use these widgets without a check. Permanent
// widgets stay visible while showMessage covers the normal area with the status label.
void CStatusBar::_CreateSessionWidgets() {
  m_pStatusLabel = new QLabel(this);
  m_pStatusLabel->setObjectName("statusMessage");
  addWidget(m_pStatusLabel, 1);
  m_pProgressLabel = new QLabel(this);
  m_pProgressLabel->setObjectName("progressMessage");
  m_pProgressLabel->hide();
  addPermanentWidget(m_pProgressLabel);
  m_pProgress = new QProgressBar(this);
  m_pProgress->setObjectName("progressBar");
  m_pProgress->setMaximumWidth(160);
  m_pProgress->setTextVisible(false);
  m_pProgress->hide();
  addPermanentWidget(m_pProgress);
  m_pConnectionLabel = new QLabel(this);
  m_pConnectionLabel->setObjectName("connectionInfo");
  addPermanentWidget(m_pConnectionLabel);
}

void CStatusBar::SetStatusMessage(const QString& Text) {
  m_StatusText = Text;
  m_pStatusLabel->setText(Text);
}

void CStatusBar::SetProgressMessage(const QString& Text) {
  m_ProgressText = Text;
  m_pProgressLabel->setText(Text);
}

void CStatusBar::StartProgress(int Min, int Max) {
  m_pProgress->setRange(Min, Max);
  m_pProgress->setValue(Min);
  m_pProgress->show();
  // Visibility is decided only here, so the text has to be set before the start: one set later
  // during a progress that began without text stays hidden.
  m_pProgressLabel->setVisible(!m_ProgressText.isEmpty());
}

void CStatusBar::SetProgressValue(int Value) {
  m_pProgress->setValue(Value);
}

void CStatusBar::EndProgress() {
  // m_ProgressText is kept, and the next start shows it again unless it is replaced.
  m_pProgress->hide();
  m_pProgressLabel->hide();
}

void CStatusBar::SetConnectionInfo(const QString& Text) {
  m_ConnectionText = Text;
  m_pConnectionLabel->setText(Text);
}

bool CStatusBar::IsProgressShown() const {
  // isHidden tells what was asked of the widget, so the answer holds even while the window is not
  // on screen.
  return !m_pProgress->isHidden();
}
