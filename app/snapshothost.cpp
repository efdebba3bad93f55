/*
 * Supplies the snapshot module with callbacks into the application and installs them as one table.
 * A load or save is bracketed by a start and a done callback, which share the progress display,
 * the wait cursor and, for a load, the suppressed write completions; each start therefore needs
 * its done. In between, the module fetches or restores window contents and target descriptions
 * through length-and-buffer functions. A finished load leaves a pending flag that is handed out
 * once. InstallSnapshotHost also connects the sample stores and the timeline's reset functions,
 * and UninstallSnapshotHost takes all of these away again.
 */
#include "app/snapshothost.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include "app/CMainWindow.h"
#include "app/CSnapshotDialog.h"
#include "app/CSnapshotItem.h"
#include "core/codeimg.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/itrace.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/msg.h"
#include "core/print.h"
#include "core/regcache.h"
#include "core/util.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "device/instcache.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/framework/dsample.h"
#include "gui/framework/power.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "plugins/CRTOSWindow.h"
#include "project/CProject.h"
#include "script/projscript.h"
#include "gui/framework/viewstreams.h"

namespace {

// Set by OnSnapshotLoaded and cleared by TakeSnapshotLoadedFlag; two loads before the flag is
// taken are told as one.
bool _LoadedPending = false; // a snapshot was loaded; the next set-exec-state completion tells

// Null as long as the main window has not been made; it is never created from here.
QWidget* _MainWindow() {
  return CMainWindow::GetIfCreated();
}

// The timeline and the sampling windows, made in their docks when they are not yet.
void _MakeTimelineWindows() {
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->MakeTimelineWindows();
}

CDevice* _Device() {
  return CDevice::GetInstance();
}

// The length of a text; the text and a zero into the buffer when it fits. When it does not
// fit and EmptyWhenShort is set, an empty text (a capacity of 0 leaves the buffer alone).
U32 _TextOut(const QByteArray& Text, U32 Capacity, char* pBuf, bool EmptyWhenShort) {
  const U32 n = (U32)Text.size();
  // The terminating zero needs room too: a text of 5 bytes is copied from a capacity of 6 on. The
  // return value is 5 in either case, so a caller can see what size it needs.
  if (pBuf != nullptr && Capacity > n) {
    UTIL_StrCopy(pBuf, Text.constData(), Capacity);
  } else if (pBuf != nullptr && Capacity > 0 && EmptyWhenShort) {
    pBuf[0] = 0;
  }
  return n;
}

// A producer text: at most Capacity - 1 bytes and a zero.
I32 _FieldOut(const QByteArray& Text, U32 Capacity, char* pBuf) {
  // The text is cut silently and 0 is returned, unlike _TextOut, which reports the full length.
  if (pBuf != nullptr && Capacity > 0) UTIL_StrCopy(pBuf, Text.constData(), Capacity);
  return 0;
}

// Each call needs one _HideProgress, because override cursors stack and an unmatched one would
// leave the wait cursor on.
void _ShowProgress(const char* sText) {
  CStatusBar::StartProgressCallback(0, 100, QString::fromLatin1(sText));
  CStatusBar::SetProgressValueCallback(0);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Lets the window paint the progress bar before the work starts; user input is left in the queue
  // so that no command starts here.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
}

void _HideProgress() {
  CStatusBar::EndProgressCallback();
  QApplication::restoreOverrideCursor();
}

// Runs a project hook when the script defines it; a failure is reported by the project.
int _RunHook(I32 Hook) {
  // An undefined hook counts as success, so a script without it does not hold up a load or save.
  if (!PROJSCRIPT_IsHookDefined((U32)Hook)) return 0;
  const I32 r = PROJSCRIPT_CallHook(Hook);
  if (r < 0) {
    if (CProject* p = CProject::GetInstance()) p->ReportScriptFailure();
  }
  return r;
}

// Covers memory and register writes together; _OnLoadStart turns it on and _OnLoadDone turns it
// off.
void _SetSuppressWrites(bool Suppress) {
  _Device()->SetSuppressCompletion(JT_WRITE_MEM, Suppress);
  _Device()->SetSuppressCompletion(JT_WRITE_REGS, Suppress);
}

QStringList _Split(U32 Length, const char* sText, QChar Sep) {
  // Returns no entries for an empty text, where split alone would return one empty entry and the
  // callers would add it.
  if (sText == nullptr || Length == 0) return {};
  return QString::fromUtf8(sText, (int)Length).split(Sep);
}

//
// Entries
//

I32 _SetProgress(int Percent) {
  CStatusBar::SetProgressValueCallback(Percent);
  // Handles pending events so that the new value can be painted while the operation goes on.
  QCoreApplication::processEvents();
  return 0;
}

void _LogError(const char* sText) {
  // A null text is logged as an empty one.
  LOG_Error(QString::fromUtf8(sText ? sText : ""));
}

// Opens the state that _OnLoadDone closes: the wait cursor, the progress display, the warnings
// dialog given to the items and the suppressed write completions.
void _OnLoadStart() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CStatusBar::StartProgressCallback(0, 100, QStringLiteral("Loading debug snapshot..."));
  CStatusBar::SetProgressValueCallback(0);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  // The load fills the stores the timeline and the sampling windows show.
  _MakeTimelineWindows();
  CTimelineWindow::ResetDataMadeOrNot();
  // Memory and register values cached before the load must not be mixed with those of the
  // snapshot.
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
  CSnapshotItem::ClearLists();
  // The warnings shown when the load ends are this load's: a load by command (no dialog, whose
  // OK clears them) would show the last load's again.
  CWarningsDialog* pWarnings = CSnapshotDialog::GetInstance()->GetWarningsDialog();
  if (pWarnings != nullptr) pWarnings->ClearWarnings();
  CSnapshotItem::SetWarningsDialog(pWarnings);
  // Stays on until _OnLoadDone has run the load hook, so the writes of the whole load are covered.
  _SetSuppressWrites(true);
}

void _OnLoadDone(int Result) {
  CSnapshotItem::SetWarningsDialog(nullptr);
  // The hook runs before suppression ends, since it may itself write to the target, for example
  // with Snapshot.LoadU32. It is skipped when no target is connected.
  if (_Device()->IsConnected()) _RunHook(HOOK_ON_SNAPSHOT_LOAD);
  _SetSuppressWrites(false);
  RefreshOfflineInstInfo();
  OnSnapshotLoaded();
  // The wait cursor and the progress display go before the diagnostics are shown.
  _HideProgress();
  CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance();
  if (Result < 0) {
    // Fetches the text into the shared message buffer that the next line reads. The failure
    // becomes a warning row, so it has to be added before ShowLoadDiagnostics.
    SNAPSHOT_GetErrorText();
    pDialog->GetWarningsDialog()->AddWarning(QString::fromUtf8(MSG_GetSharedBuf()));
  }
  pDialog->ShowLoadDiagnostics();
}

int _OnSaveStart(U32 Flags) {
  _ShowProgress("Saving debug snapshot...");
  // Empties the lists before anything is added, so that items of an earlier save or load do not
  // end up in this one.
  CSnapshotItem::ClearLists();
  if (!(Flags & DISABLE_SAVE_TARGET_REGS)) {
    AddSnapshotCpuRegisterItems();
    AddSnapshotRegisterRangeItems();
  }
  // The regions come from the dialog's region list even when the save was started by a command
  // with a path and no dialog was shown.
  if (!(Flags & DISABLE_SAVE_TARGET_MEM))
    AddSnapshotMemoryRegionItems(CSnapshotDialog::GetInstance()->GetRegionDialog()->GetRegions());
  // Runs last, so the script's items are added to the automatic ones after the lists were cleared.
  // Its result goes back to the snapshot module.
  return _RunHook(HOOK_ON_SNAPSHOT_SAVE);
}

void _OnSaveDone(int) {
  _HideProgress();
  CSnapshotDialog::GetInstance()->ShowLoadDiagnostics();
}

I32 _SetConsoleLog(U32 Length, const char* sText) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  pConsole->Clear();
  // One text: the console stores each of its lines, the empty ones too (an empty text alone
  // would add no line). On the GUI thread the lines are taken from the bytes as they stand.
  if (sText == nullptr || Length == 0) return 0;
  // The direct call is made only on the console's own thread; from another thread the text goes
  // through the static AddText.
  if (QThread::currentThread() == pConsole->thread()) {
    pConsole->AddUtf8Text(sText, (qsizetype)Length, CONSOLE_CLASS_STANDARD);
  } else {
    CConsoleWindow::AddText(QString::fromUtf8(sText, (qsizetype)Length), CONSOLE_CLASS_STANDARD);
  }
  return 0;
}

// The false leaves a buffer that is too small untouched; the returned length tells the caller so.
U32 _GetConsoleLog(U32 Capacity, char* pBuf) {
  return _TextOut(CConsoleWindow::GetInstance()->GetText().toUtf8(), Capacity, pBuf, false);
}

I32 _SetTerminalLog(U32 Length, const char* sText) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance(_MainWindow());
  pTerminal->Clear();
  // Splitting removes the line feeds, so each line gets one back: "a\nb" is added as "a\n" and
  // "b\n". An empty text only clears the terminal.
  for (const QString& Line : _Split(Length, sText, QLatin1Char('\n')))
    pTerminal->AddText(Line + QLatin1Char('\n'));
  return 0;
}

U32 _GetTerminalLog(U32 Capacity, char* pBuf) {
  return _TextOut(CTerminalWindow::GetInstance(_MainWindow())->GetText().toUtf8(), Capacity, pBuf,
                  false);
}

I32 _SetDataSamplingSetup(U32 Length, const char* sText) {
  _MakeTimelineWindows();
  CDataSamplingWindow* pWindow = CDataSamplingWindow::GetInstance(_MainWindow());
  pWindow->Clear();
  // Expressions are separated by semicolons, so "a;b" adds two; _GetDataSamplingSetup joins them
  // the same way.
  for (const QString& Expr : _Split(Length, sText, QLatin1Char(';')))
    pWindow->AddExpression(Expr);
  return 0;
}

U32 _GetDataSamplingSetup(U32 Capacity, char* pBuf) {
  _MakeTimelineWindows();
  const QStringList Exprs = CDataSamplingWindow::GetInstance(_MainWindow())->GetExpressions();
  // The true makes a buffer that is too small hold an empty text rather than whatever it held
  // before.
  return _TextOut(Exprs.join(QLatin1Char(';')).toUtf8(), Capacity, pBuf, true);
}

I32 _GetDeviceName(U32 Capacity, char* pBuf) {
  return _FieldOut(QByteArray(_Device()->GetConfig().acDeviceName), Capacity, pBuf);
}

I32 _GetCPUName(U32 Capacity, char* pBuf) {
  return _FieldOut(QByteArray(_Device()->GetCoreName()), Capacity, pBuf);
}

I32 _GetEmulatorName(U32 Capacity, char* pBuf) {
  return _FieldOut(QByteArray(_Device()->GetFirmwareStr()), Capacity, pBuf);
}

I32 _GetProgramFileName(U32 Capacity, char* pBuf) {
  const QString Path = QString::fromUtf8(CODEIMG_GetImage()->acPath);
  // Only the file name goes out, without its directory.
  return _FieldOut(YFile::GetFileName(Path).toUtf8(), Capacity, pBuf);
}

I32 _GetProjectFileName(U32 Capacity, char* pBuf) {
  CProject* pProject = CProject::GetInstance();
  // Without a project the path is empty and the field becomes an empty text.
  const QString Path = pProject ? pProject->GetFilePath() : QString();
  return _FieldOut(YFile::GetFileName(Path).toUtf8(), Capacity, pBuf);
}

I32 _GetByteOrder(U32 Capacity, char* pBuf) {
  // Only 1 means big endian; any other value is named little endian. The longest text, with
  // "little endian" twice, has 40 characters and fits the buffer below.
  const auto Order = [](I32 Endian) { return Endian == 1 ? "big endian" : "little endian"; };
  char ac[64];
  PRINT_Format(ac, sizeof(ac), "data: %s, code: %s", Order(_Device()->GetDataEndian()),
               Order(_Device()->GetCodeEndian()));
  return _FieldOut(QByteArray(ac), Capacity, pBuf);
}

// The timeline's reset of the trace and code profile windows and the main window's backtrace.
void _InstallTimelineResetHost() {
  TIMELINE_RESET_HOST Host;
  Host.pfResetTrace = [] {
    // When no trace window takes the reset, the trace data is cleared directly, so old data cannot
    // show up in a window made later.
    if (!CInstTraceWindow::ResetMadeOrNot()) ITRACE_Clear();
  };
  Host.pfResetCodeProfile = [] {
    if (CCodeProfileWindow* p = CCodeProfileWindow::GetIfCreated()) {
      p->_ResetProfileData();
    } else {
      // Without a profile window the shared stream is reset in its place.
      CViewStreams::GetInstance()->ResetProfile();
    }
  };
  Host.pfMainBacktrace = [] {
    if (CMainWindow* p = CMainWindow::GetIfCreated()) emit p->BacktraceSelected(-1);
  };
  Host.pfTraceUpdating = [] {
    // The stream is asked only when the trace window is served; otherwise the trace counts as not
    // updating.
    return CInstTraceWindow::IsServed() && CViewStreams::GetInstance()->IsTraceUpdating();
  };
  CTimelineWindow::SetResetHost(Host);
}

} // namespace

// The initializers are positional and must follow the member order of SNAPSHOT_HOST_API. Many
// entries have the same signature, so two swapped ones would still compile and return the wrong
// text.
SNAPSHOT_HOST_API* InitSnapshotHostAPI(SNAPSHOT_HOST_API* pApi) {
  *pApi = SNAPSHOT_HOST_API{CSnapshotItem::ReadItem,
                            CSnapshotItem::WriteItem,
                            CSnapshotItem::GetItems,
                            _SetProgress,
                            _LogError,
                            _OnLoadDone,
                            _OnLoadStart,
                            _OnSaveDone,
                            _OnSaveStart,
                            _SetConsoleLog,
                            _GetConsoleLog,
                            _SetTerminalLog,
                            _GetTerminalLog,
                            _SetDataSamplingSetup,
                            _GetDataSamplingSetup,
                            _GetDeviceName,
                            _GetCPUName,
                            _GetEmulatorName,
                            _GetProgramFileName,
                            _GetProjectFileName,
                            _GetByteOrder,
                            CSnapshotItem::CheckItem};
  return pApi;
}

void InstallSnapshotHost() {
  SNAPSHOT_HOST_API Api;
  SNAPSHOT_SetHostAPI(InitSnapshotHostAPI(&Api), SNAPSHOT_VERSION);
  // The module is handed pointers to the live stores, not copies of the samples;
  // UninstallSnapshotHost withdraws them.
  SNAPSHOT_SetSampleStores(&POWER_GetStore()->RawSamples, DSAMPLE_GetRing());
  _InstallTimelineResetHost();
}

void UninstallSnapshotHost() {
  SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
  SNAPSHOT_SetSampleStores(nullptr, nullptr);
  CTimelineWindow::SetResetHost({});
}

void RefreshOfflineInstInfo() {
  // Applies offline only; with a target connected the instruction cache is left as it is.
  if (_Device()->IsConnected()) return;
  Core::ClearInstCache();
  Core::UpdateInstCache(false);
}

void OnSnapshotLoaded() {
  // The RTOS window shows its page again; its set-exec-state job carries the news.
  if (CRTOSWindow* pRtos = CRTOSWindow::GetInstance()) pRtos->ActivateTask(-1);
  _LoadedPending = true;
}

bool TakeSnapshotLoadedFlag() {
  // The flag is read before it is cleared, so the first caller after a load gets true and later
  // ones get false until the next load.
  const bool Pending = _LoadedPending;
  _LoadedPending = false;
  return Pending;
}
