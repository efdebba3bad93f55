// The terminal's input field: lines sent to the target over QBX with their echo and failure
// line, the wait for semihosting input, and the points of a session where semihosting is set
// up again.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "core/const.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/viewerform.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// A line typed into the field takes one of two ways, chosen by _WaitingForInput: to the pending
// semihosting read, or over QBX to the target, where the write handlers produce the echo.
// Delivering, cancelling and ending a wait each test that flag and clear it before doing anything
// else, so a wait is finished once. The session handlers below pair a teardown with
// _SetupSemihostingIfNeeded(), which does nothing while the service is active, so a fresh setup
// needs the teardown first.
enum : int {
  ACTION_ID_WINDOW_SHOW = ACTION_ID("Window.Show"),
  HISTORY_MAX = 11, // lines the input history keeps
  SYS_READ = 0x06,  // the semihosting reads that wait for input
  SYS_READC = 0x07,
};

const QColor _WaitColor = QColor::fromRgba(0xff98fb98u); // input field while waiting

// The bytes up to the first zero byte, at most Count.
QByteArray _UpToZero(const U8* paData, U32 Count) {
  if (paData == nullptr) return QByteArray();
  // The scan stops at Count, so the data need not end in a zero byte. A terminator sent along with
  // a line drops out here: "ab", CR, LF and zero are five bytes, and four come back.
  return QByteArray((const char*)paData, (qsizetype)qstrnlen((const char*)paData, Count));
}

} // namespace

//
// Keys and lines
//

bool CTerminalWindow::OnInputFieldKeyPressed(QKeyEvent* pEvent) {
  QLineEdit* pEdit = _Term.pLineEdit;
  switch (pEvent->key()) {
  case Qt::Key_Escape:
    // Escape works in steps: it first ends a wait or a selection, and only with neither left does
    // it move the focus to the text.
    if (IsEscapeKeyOpActive()) {
      CancelOperation();
      return false;
    }
    _Term.pTextViewer->GetCanvas()->setFocus();
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter: {
    // Copied before the field is cleared, since both the history and the signal need the line. An
    // empty line is signalled too, though not recorded.
    const QString Text = pEdit->text();
    _RecordHistory(Text);
    emit TextEntered(Text);
    pEdit->clear();
    return false;
  }
  case Qt::Key_Up:
    if (!_History.isEmpty()) {
      _HistoryPos = _HistoryPos <= 0 ? (int)_History.size() - 1 : _HistoryPos - 1;
      pEdit->setText(_History.value(_HistoryPos));
    }
    return false;
  case Qt::Key_Down:
    if (!_History.isEmpty()) {
      _HistoryPos = _HistoryPos >= (int)_History.size() - 1 ? 0 : _HistoryPos + 1;
      pEdit->setText(_History.value(_HistoryPos));
    }
    return false;
  default:
    return false;
  }
}

// Newest first; a line entered again moves to the front.
void CTerminalWindow::_RecordHistory(const QString& Text) {
  if (Text.isEmpty()) return;
  // Removing the old entry first keeps lines unique: with c, b, a stored, entering a again gives
  // a, c, b.
  _History.removeAll(Text);
  _History.prepend(Text);
  while (_History.size() > HISTORY_MAX)
    _History.removeLast();
  _HistoryPos = 0;
}

void CTerminalWindow::OnTextEntered(QString Text) {
  // A semihosting read gets the bare text; the end of line and the zero byte are added only on the
  // QBX way.
  if (_WaitingForInput) return _DeliverSemihostingInput(Text);
  SendQBX(Text);
}

// With format 0 and zero termination on, "go" becomes g, o, CR, LF, zero: five bytes, all counted
// in the size passed on. A format other than 0, 1 or 2 adds no line end.
void CTerminalWindow::SendQBX(QString Text) {
  QByteArray Bytes = Text.toLatin1(); // characters without an 8-bit form become "?"
  switch (SYSVAR_GetInt(PREF_TERMINAL_EOL_FORMAT)) {
  case 0:
    Bytes += "\r\n";
    break;
  case 1:
    Bytes += "\n";
    break;
  case 2:
    Bytes += "\r";
    break;
  default:
    break;
  }
  if (SYSVAR_GetInt(PREF_TERMINAL_ZERO_TERM_INPUT) != 0) Bytes.append('\0');
  CDevice::GetInstance()->WriteQBXAsync((U32)Bytes.size(), (const U8*)Bytes.constData());
}

void CTerminalWindow::OnDeviceWriteQBXDone(U32, U32 NumBytes, U8* paData) {
  // The echo waits for the completed write, so the terminal shows what was written rather than
  // what was typed.
  if (SYSVAR_GetInt(PREF_TERMINAL_ECHO_INPUT) != 0 && NumBytes > 0) {
    AddText(QString::fromLatin1(_UpToZero(paData, NumBytes)));
  }
}

void CTerminalWindow::OnDeviceWriteQBXFailed(U32, U32 NumBytes, U64 NumWritten, U8* paData) {
  // Limited to NumBytes so that the subtraction in the message below cannot wrap. With 10 bytes of
  // which 4 were written, the echo shows those 4 and the error names 6 trailing bytes.
  const U32 Written = (U32)qMin<U64>(NumWritten, NumBytes);
  if (SYSVAR_GetInt(PREF_TERMINAL_ECHO_INPUT) != 0 && Written > 0) {
    // The cut may have lost the line's own end, so a line feed is added to keep later output off
    // this line.
    AddText(QString::fromLatin1(_UpToZero(paData, Written)) + QStringLiteral("\n"));
  }
  // simplified() folds line ends and runs of blanks, which keeps the log entry on one line.
  const QString Whole = QString::fromLatin1(_UpToZero(paData, NumBytes)).simplified();
  LOG_Error(QString::number(NumBytes - Written) + QStringLiteral(" trailing bytes of ") +
            StrConv::AddQuotes(Whole) +
            QStringLiteral(" could not be written to target's QBX buffer"));
}

//
// Waiting for semihosting input
//

void CTerminalWindow::_SetInputColors(bool Waiting) {
  const QColor Color = Waiting ? _WaitColor : GetBaseColor();
  VIEWERFORM_SetInputColor(_Term.pLineEdit, Color);
  VIEWERFORM_SetInputColor(_Term.pLabel, Color);
}

void CTerminalWindow::WaitForInput() {
  // A closed window is opened through the script action; one that is open but not visible, such as
  // a tab behind another, only needs its dock raised.
  if (!IsOpen()) {
    ACTION_Execute(ACTION_ID_WINDOW_SHOW, GetName());
  } else if (!IsVisible()) {
    if (CDockWindow* pDock = GetDock()) pDock->raise();
  }
  _WaitingForInput = true;
  _SetInputColors(true);
  _Term.pLineEdit->setFocus();
}

void CTerminalWindow::_DeliverSemihostingInput(const QString& Text) {
  if (!_WaitingForInput) return;
  _WaitingForInput = false;
  CSemiHost::GetInstance()->DeliverInput(Text);
  _SetInputColors(false);
}

void CTerminalWindow::CancelWaitForInput() {
  if (!_WaitingForInput) return;
  _WaitingForInput = false;
  CSemiHost* pService = CSemiHost::GetInstance();
  const int Op = pService->GetPendingOp();
  // Only these two reads are answered from here; with any other pending operation the wait ends
  // without completing it.
  if (Op == SYS_READ || Op == SYS_READC) {
    CSemiHost::_PrintInfo(QStringLiteral("Semihosting input request canceled"));
    pService->CompleteOperation(Op, Op == SYS_READ ? 0 : ~0ull);
  }
  _SetInputColors(false);
}

void CTerminalWindow::EndWaitForInput() {
  if (!_WaitingForInput) return;
  _WaitingForInput = false;
  _SetInputColors(false);
}

void CTerminalWindow::SetInputBoxFocus() {
  _Term.pLineEdit->setFocus();
}

void CTerminalWindow::CancelOperation() {
  // The wait goes before the selection, so with both present it takes two calls to clear them.
  // IsEscapeKeyOpActive() has to test the same two conditions.
  if (_WaitingForInput) return CancelWaitForInput();
  ClearSelection();
}

bool CTerminalWindow::IsEscapeKeyOpActive() {
  return _WaitingForInput || _Term.pTextViewer->HasSelection();
}

void CTerminalWindow::OnDeviceAboutToDisconnect() {
  // Done before the connection goes, while the pending read can still be answered.
  CancelWaitForInput();
}

//
// Semihosting across the session
//

void CTerminalWindow::_SetupSemihostingIfNeeded() {
  CDevice* pDevice = CDevice::GetIfCreated();
  // Callers need no checks of their own: without the plug-in, without a connected device or with
  // the service already active, this does nothing.
  if (Core::IsPluginInitialized() && !CSemiHost::IsActive() && pDevice != nullptr &&
      pDevice->IsConnected()) {
    CSemiHost::GetInstance()->Setup();
  }
}

void CTerminalWindow::RestartSemihosting() {
  if (Core::IsPluginInitialized()) CSemiHost::GetInstance()->Teardown();
  _SetupSemihostingIfNeeded();
}

void CTerminalWindow::ConfigSemihosting(QString Config) {
  CSemihostSettingsDialog::ParseConfigText(Config);
  // Validation follows parsing and comes before the restart, so the service is not set up again on
  // unchecked settings.
  CSemihostSettingsDialog::ValidateSettings();
  RestartSemihosting();
}

void CTerminalWindow::OnProgramFileAboutToDownload(QString FilePath) {
  // The first program operation of a session is left out, here and in OnProgramFileDownloaded();
  // the two tests must stay alike, or a stop would go without its restart.
  if (SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0) {
    _StopQBX();
    if (Core::IsPluginInitialized()) CSemiHost::GetInstance()->Teardown();
    _StopSWO();
  }
  CWindow::OnProgramFileAboutToDownload(FilePath);
}

void CTerminalWindow::OnProgramFileDownloaded(QString FilePath) {
  if (SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0) {
    // A restart rather than an update, because the new program may have its QBX control block at
    // another address.
    RestartQBX();
    RestartSemihosting();
    RestartSWO();
  } else if (SYSVAR_GetInt(VAR_CONNECT_MODE) == CM_DOWNLOAD_RESET) {
    // On the first download only semihosting is set up here; SWO and QBX follow in
    // OnStartupComplete().
    _SetupSemihostingIfNeeded();
  }
  CWindow::OnProgramFileDownloaded(FilePath);
}

void CTerminalWindow::OnDebugSnapshotLoaded() {
  if (Core::IsPluginInitialized()) CSemiHost::GetInstance()->Teardown();
  _SetupSemihostingIfNeeded();
  RestartSWO();
  RestartQBX();
  CWindow::OnDebugSnapshotLoaded();
}

void CTerminalWindow::OnProjectFileAboutToOpen(QString FileName) {
  ConfigSemihosting(QString());
  UpdateActions();
  CWindow::OnProjectFileAboutToOpen(FileName);
}

void CTerminalWindow::OnDeviceDisconnectDone() {
  // Tested directly because _CaptureTimer() would create a timer just to stop it. The stop is
  // needed since a tick rearms itself whenever the device does not report a halt.
  if (_pCaptureTimer != nullptr) _pCaptureTimer->stop();
  if (Core::IsPluginInitialized()) CSemiHost::GetInstance()->Teardown();
  _StopQBX();
  _StopSWO();
  UpdateActions();
  CWindow::OnDeviceDisconnectDone();
}

void CTerminalWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  // Output written just before the halt may still be unread, so polling goes on for a while.
  _StartPolling();
  const I64 Mode = SYSVAR_GetInt(VAR_CONNECT_MODE);
  // When attaching there is no download to trigger the setup, so a halt does it; later halts find
  // the service active and change nothing.
  if (Mode == CM_ATTACH || Mode == CM_ATTACH_HALT) _SetupSemihostingIfNeeded();
  CWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CTerminalWindow::OnDeviceClearAllBPsDone() {
  if (Core::IsPluginInitialized()) CSemiHost::GetInstance()->Teardown();
  _SetupSemihostingIfNeeded();
}
