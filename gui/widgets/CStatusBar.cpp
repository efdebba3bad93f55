// The application's status bar.
#include "gui/widgets/CStatusBar.h"

#include <QFrame>
#include <QStatusTipEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include "gui/widgets/drawing.h"
#include "symbols/progress.h"

namespace {

// Assigned only after the constructor has returned, so the constructor must not reach GetInstance:
// the pointer would still be null and a second bar would be built.
CStatusBar* _pInstance = nullptr;

const int UPDATE_INTERVAL_MS = 50;

// A frame with a horizontal layout of the given name, spacing and margins.
QFrame* _NewFrame(QWidget* pParent, const char* sName, QFrame::Shape Shape, QFrame::Shadow Shadow,
                  const char* sLayout, int Spacing, const QMargins& Margins) {
  // The frame becomes a child of pParent but is not put into its layout; the caller adds it, which
  // fixes its place in the row.
  QFrame* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sName));
  pFrame->setFrameShape(Shape);
  pFrame->setFrameShadow(Shadow);
  QHBoxLayout* pLayout = new QHBoxLayout(pFrame);
  pLayout->setObjectName(QLatin1String(sLayout));
  pLayout->setSpacing(Spacing);
  pLayout->setContentsMargins(Margins);
  return pFrame;
}

QLabel* _NewLabel(QFrame* pFrame, const char* sName, const char* sText) {
  QLabel* pLabel = new QLabel(QLatin1String(sText), pFrame);
  pLabel->setObjectName(QLatin1String(sName));
  // The frame must already have a layout, as those from _NewFrame do; layout() is used without a
  // check.
  pFrame->layout()->addWidget(pLabel);
  return pLabel;
}

void _SetTextIfDiffers(QLabel* pLabel, const QString& Text) {
  if (pLabel->text() != Text) pLabel->setText(Text);
}

} // namespace

CStatusBar* CStatusBar::GetInstance(QWidget* pParent) {
  if (_pInstance == nullptr) _pInstance = new CStatusBar(pParent);
  return _pInstance;
}

CStatusBar* CStatusBar::GetIfCreated() {
  return _pInstance;
}

CStatusBar::CStatusBar(QWidget* pParent)
    : QStatusBar(pParent), m_StatusMessage(QStringLiteral("Ready")),
      m_ConnectionInfo(QStringLiteral("Disconnected")),
      m_ActiveWindowStatus(QStringLiteral("Ln 0  Ch 0")) {
  setObjectName("statusbar");
  QWidget* pContainer = new QWidget(this);
  _BuildForm(pContainer);
  setContentsMargins(0, 0, 0, 0);
  pContainer->setMinimumHeight(pContainer->fontMetrics().height() + 3);
  addWidget(pContainer, 1);
  m_ThreadId = QThread::currentThreadId();
  m_ProgressShown = false;
  m_pTimer = new QTimer(this);
  m_pTimer->setObjectName("updateTimer");
  m_pTimer->setSingleShot(true);
  m_pTimer->setInterval(UPDATE_INTERVAL_MS);
  connect(m_pTimer, &QTimer::timeout, this, &CStatusBar::OnTimerTimeout);
  connect(this, &QStatusBar::messageChanged, this, &CStatusBar::OnTempStatusMsgChanged);
  // Only a bar created with a parent gets the status tips of that parent's window. One built
  // earlier by a progress callback has no parent, and a later GetInstance call with one does not
  // install the filter, so the window has to create the bar first.
  if (pParent != nullptr) pParent->window()->installEventFilter(this);
  // The labels still hold the form's texts ("Opening Data File...", "Connected"). This pass
  // replaces them with the initial "Ready" and "Disconnected" even if no setter is called.
  _ArmTimer();
  // Static, so that the table's address stays valid after the constructor returns.
  static const PROGRESS_FUNCS Funcs = {&CStatusBar::StartProgressCallback,
                                       &CStatusBar::SetProgressValueCallback,
                                       &CStatusBar::EndProgressCallback};
  PROGRESS_SetFuncs(&Funcs);
}

CStatusBar::~CStatusBar() {
  if (_pInstance != this) return;
  // Withdrawn while the bar goes away; otherwise a later progress report of the core would build a
  // new bar through GetInstance.
  PROGRESS_SetFuncs(nullptr);
  _pInstance = nullptr;
}

// The form "StatusBar": status frame (label and progress bar), cursor and connection frames.
void CStatusBar::_BuildForm(QWidget* pContainer) {
  pContainer->setObjectName("StatusBar");
  pContainer->setWindowTitle(QStringLiteral("StatusBar"));
  pContainer->resize(576, 28);
  pContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QHBoxLayout* pLayout = new QHBoxLayout(pContainer);
  pLayout->setObjectName("horizontalLayout_5");
  pLayout->setSpacing(2);
  pLayout->setContentsMargins(0, 0, 0, 0);

  QFrame* pStatus = _NewFrame(pContainer, "frameStatus", QFrame::Panel, QFrame::Sunken,
                              "horizontalLayout", 6, QMargins(4, 0, 2, 0));
  pStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_pLabelStatus = _NewLabel(pStatus, "labelStatus", "Opening Data File...");
  m_pLabelStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QFrame* pBarFrame = _NewFrame(pStatus, "frameProgressBar", QFrame::NoFrame, QFrame::Raised,
                                "horizontalLayout_2", 0, QMargins(0, 2, 0, 3));
  m_pProgress = new QProgressBar(pBarFrame);
  m_pProgress->setObjectName("progressBar");
  SetStyleSheetWhenShown(m_pProgress, QStringLiteral("border:0px;background-color:transparent"));
  // Shown only with progress: hidden from the start, as the first update would hide it.
  m_pProgress->hide();
  m_pProgress->setTextVisible(false);
  m_pProgress->setFormat(QStringLiteral("%p%"));
  pBarFrame->layout()->addWidget(m_pProgress);
  pStatus->layout()->addWidget(pBarFrame);
  pLayout->addWidget(pStatus);

  QFrame* pCursor = _NewFrame(pContainer, "frameCursorInfo", QFrame::Panel, QFrame::Sunken,
                              "horizontalLayout_4", 0, QMargins(8, 0, 8, 0));
  m_pLabelWindow = _NewLabel(pCursor, "labelWindowStatus", "Ln 100  Ch 100");
  pLayout->addWidget(pCursor);

  m_pFrameConnect = _NewFrame(pContainer, "frameConnectionInfo", QFrame::Panel, QFrame::Sunken,
                              "horizontalLayout_3", 0, QMargins(8, 0, 8, 0));
  m_pLabelConnect = _NewLabel(m_pFrameConnect, "labelConnectionInfo", "Connected");
  pLayout->addWidget(m_pFrameConnect);
}

// A running timer is not restarted: the widgets follow at most 50 ms after the first change.
void CStatusBar::_ArmTimer() {
  if (!m_pTimer->isActive()) m_pTimer->start();
}

// Clearing m_EndPending takes back an end that the timer has not yet carried out. When EndProgress
// is followed by StartProgress(0, 10) within the same 50 ms, the tick finds no pending end and the
// progress bar stays visible without flicker.
void CStatusBar::_SetProgressFields(int Minimum, int Maximum) {
  m_ProgressMin = Minimum;
  m_ProgressMax = Maximum;
  m_ProgressValue = Minimum;
  m_Canceled = false;
  m_ProgressShown = true;
  m_EndPending = false;
}

//
// Callbacks of the core
//

void CStatusBar::StartProgressCallback(int Minimum, int Maximum, const QString& Text) {
  CStatusBar* pBar = GetInstance();
  // Both calls only store and arm the timer, so the text and the bar appear in the same pass.
  pBar->SetProgressMessage(Text);
  pBar->StartProgress(Minimum, Maximum);
}

void CStatusBar::EndProgressCallback() {
  GetInstance()->EndProgress();
}

void CStatusBar::SetProgressValueCallback(int Value) {
  GetInstance()->SetProgressValue(Value);
}

//
// Public slots
//

void CStatusBar::SetProgressValue(int Value) {
  m_ProgressValue = Value;
  _ArmTimer();
}

int CStatusBar::GetProgressValue() {
  // Reads the widget, not m_ProgressValue, so it can lag behind SetProgressValue until the next
  // pass.
  return m_pProgress->value();
}

int CStatusBar::GetWindowActionTextWidth() {
  // Leaves a fixed 200 pixels besides the connection frame. The result can be negative: a width of
  // 300 with a frame of 120 gives -20.
  return width() - m_pFrameConnect->width() - 200;
}

// Without delay the widgets are written before the call returns; the delayed way needs the event
// loop to run before anything changes.
void CStatusBar::StartProgress(int Minimum, int Maximum, bool StartDelayed) {
  _SetProgressFields(Minimum, Maximum);
  if (StartDelayed)
    _ArmTimer();
  else
    _UpdateWidgets();
}

void CStatusBar::StartProgress(int Minimum, int Maximum) {
  _SetProgressFields(Minimum, Maximum);
  _ArmTimer();
}

// Only marks the end; the bar is hidden by OnTimerTimeout. A direct _UpdateWidgets call before
// that tick still shows the progress. The cancel flag is cleared here, so a caller has to ask
// WasCanceled before ending.
void CStatusBar::EndProgress() {
  m_Canceled = false;
  m_EndPending = true;
  _ArmTimer();
}

bool CStatusBar::WasCanceled() {
  return m_Canceled;
}

void CStatusBar::SetStatusMessage(const QString& Message) {
  if (Message == m_StatusMessage) return;
  m_StatusMessage = Message;
  _ArmTimer();
}

void CStatusBar::SetProgressMessage(const QString& Message) {
  // The text outlives EndProgress and is used again by the next progress unless it is replaced. An
  // empty one lets the temporary or standing text show during progress.
  m_ProgressMessage = Message;
  _ArmTimer();
}

void CStatusBar::SetConnectionInfo(const QString& Info) {
  m_ConnectionInfo = Info;
  _ArmTimer();
}

void CStatusBar::SetActiveWindowStatus(const QString& Text) {
  m_ActiveWindowStatus = Text;
  _ArmTimer();
}

void CStatusBar::SetFont(const QFont& Font) {
  setFont(Font);
  // findChildren searches the whole tree, so the labels nested in the frames get the font directly
  // as well.
  for (QWidget* pChild : findChildren<QWidget*>())
    pChild->setFont(Font);
}

//
// Private slots
//

// The standard message area never shows: its text and time-out are dropped at once.
void CStatusBar::OnTempStatusMsgChanged(const QString& Message) {
  m_TempMessage = Message; // before the clearing: Message may refer to the bar's own text
  // clearMessage emits messageChanged, which is connected to this slot. Unblocked, it would come
  // back here with an empty text and wipe the message just stored.
  QSignalBlocker Blocker(this);
  clearMessage();
  _ArmTimer();
}

// The window would hand a status tip to showMessage, which drops an empty text while the
// bar's own message is already empty; so the tip that clears a hovered entry's tip would
// never arrive. The bar takes the tips itself.
bool CStatusBar::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() != QEvent::StatusTip) return QStatusBar::eventFilter(pWatched, pEvent);
  OnTempStatusMsgChanged(static_cast<QStatusTipEvent*>(pEvent)->tip());
  // Consumed, so the window does not also pass the tip on to showMessage.
  return true;
}

void CStatusBar::OnButtonCancelClicked() {
  m_Canceled = true;
}

void CStatusBar::OnTimerTimeout() {
  // The pending end is applied before the widgets are updated, so this same pass hides the bar and
  // gives the label back to the temporary or standing text.
  if (m_EndPending) {
    m_ProgressShown = false;
    m_EndPending = false;
  }
  _UpdateWidgets();
}

void CStatusBar::_UpdateWidgets() {
  // isVisibleTo(this) ignores whether the status bar itself is on screen. isVisible would be false
  // for as long as the window is hidden, whatever was set on the progress bar.
  if (m_pProgress->isVisibleTo(this) != m_ProgressShown) m_pProgress->setVisible(m_ProgressShown);
  // The label has one text at a time: the progress text while progress shows, else the last
  // temporary message, else the standing one. A status tip is therefore kept but unseen during
  // progress, and appears afterwards if no empty tip has cleared it.
  if (m_ProgressShown && !m_ProgressMessage.isEmpty())
    _SetTextIfDiffers(m_pLabelStatus, m_ProgressMessage);
  else if (!m_TempMessage.isEmpty())
    _SetTextIfDiffers(m_pLabelStatus, m_TempMessage);
  else
    _SetTextIfDiffers(m_pLabelStatus, m_StatusMessage);
  _SetTextIfDiffers(m_pLabelConnect, m_ConnectionInfo);
  if (m_pLabelWindow->text() != m_ActiveWindowStatus) {
    m_pLabelWindow->setText(m_ActiveWindowStatus);
    m_pLabelWindow->setMinimumWidth(20);
  }
  // The range goes first, because QProgressBar ignores a value outside its range: moving from
  // 0..10 to 0..100 with value 50, the 50 would be dropped if set before the range. A range of
  // 0..0, which the fields hold before any progress, is Qt's busy display.
  if (m_pProgress->minimum() != m_ProgressMin || m_pProgress->maximum() != m_ProgressMax)
    m_pProgress->setRange(m_ProgressMin, m_ProgressMax);
  if (m_pProgress->value() != m_ProgressValue) m_pProgress->setValue(m_ProgressValue);
}
