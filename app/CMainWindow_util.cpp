// The main window's Util, Script, OS and Exec commands, and the question that offers background
// memory access emulation when a window needs memory while the target runs.
#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include "app/CMainWindow.h"
#include "app/CMainWindow_events_priv.h"
#include "app/cmdframe.h"
#include "core/appinfo.h"
#include "core/const.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/qutil.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devsession.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/windows/source/CFileFinder.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/ctxswitch.h"
#include "script/projscript.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

enum : int {
  ID_EDIT_SYSVAR = ACTION_ID("Edit.SysVar"),
  ID_DEBUG_STOP = ACTION_ID("Debug.Stop"),
  ID_UTIL_SLEEP = ACTION_ID("Util.Sleep"),
  ID_UTIL_LOG = ACTION_ID("Util.Log"),
  ID_UTIL_LOG_HEX = ACTION_ID("Util.LogHex"),
  ID_UTIL_ERROR = ACTION_ID("Util.Error"),
  ID_SCRIPT_EXEC = ACTION_ID("Script.Exec"),
  ID_SCRIPT_DEFINE_CONST = ACTION_ID("Script.DefineConst"),
  ID_OS_ADD_CONTEXT_SWITCH_SYMBOL = ACTION_ID("OS.AddContextSwitchSymbol"),
  ID_EXEC_CONNECT = ACTION_ID("Exec.Connect"),
  ID_EXEC_RESET = ACTION_ID("Exec.Reset"),
  ID_EXEC_DOWNLOAD = ACTION_ID("Exec.Download"),
  ID_EXEC_CMD = ACTION_ID("Exec.Command"),
  ID_EXEC_ADD_COMMAND_ON_OPEN = ACTION_ID("Exec.AddCommandOnOpen"),
};

enum : int {
  SLEEP_MAX_MS = 360000,      // Util.Sleep waits at most six minutes
  CONST_NAME_MAX_BYTES = 127, // a constant's name in its 128-byte buffer
  EXEC_CMD_MAX_BYTES = 2047,  // a probe command text handed to the device
  BMA_EMULATION_ONLY = 2,     // the probe halts the target around each background access
  UTIL_ERROR_ASK_STOP = 1,    // Util.Error's StopDebug values
  UTIL_ERROR_STOPPED = 2,
};

const char _sExecSyntax[] = "\"Script.Exec(<funcname> [,<para1>, <para2>,...])\"";
const char _sBMATitle[] = "Background Memory Access Emulation";
const char _sBMADocFile[] = "memory-access.html";

bool g_AskingBMA = false; // the emulation question is open

// Debug.Stop without arguments.
void _StopDebugSession() {
  ACTION_SetArgs(ID_DEBUG_STOP, {});
  ACTION_Execute(ID_DEBUG_STOP);
}

// A signed 64-bit number with automatic base; 0 when the text is none.
I64 _ToI64(const QString& Text) {
  const QString t = Text.trimmed();
  bool Ok = false;
  const I64 v = t.toLongLong(&Ok, 0);
  if (Ok) return v;
  const U64 u = t.toULongLong(&Ok, 0);
  return Ok ? (I64)u : 0;
}

// At most Max bytes of UTF-8, never cutting a character.
QByteArray _Utf8Prefix(const QString& Text, int Max) {
  QByteArray Bytes = Text.toUtf8();
  if (Bytes.size() <= Max) return Bytes;
  int n = Max;
  while (n > 0 && ((U8)Bytes[n] & 0xC0) == 0x80)
    n--;
  return Bytes.left(n);
}

// The probe command text: macros and variables expanded, bounded, as UTF-8.
QByteArray _ProbeCommand(const QString& Text) {
  return _Utf8Prefix(CFileFinder::ExpandPath(Text), EXEC_CMD_MAX_BYTES);
}

QString _BMAQuestion() {
  const QString Url =
      QUrl::fromLocalFile(APP_GetDocDir() + QLatin1Char('/') + QLatin1String(_sBMADocFile))
          .toString();
  return QStringLiteral("Debugging features have been activated that require memory<br>to be "
                        "accessed periodically while the program is running.<br><br>The target "
                        "does not support memory access during program execution.<br>Yelkin has "
                        "to stop the CPU for a short period of time when accessing<br>memory "
                        "(background memory access emulation).<br><br>For details, refer to "
                        "<a href=\"%1\">Memory Access</a><br><br>Enable background memory access "
                        "emulation?")
      .arg(Url.toHtmlEscaped());
}

} // namespace

// The bodies of these commands, behind the main window's command dispatch.
void CMainWindow::_RegisterUtilCommandBodies() {
  const struct {
    int Id;
    void (CMainWindow::*pfBody)();
  } aBodies[] = {
      {ID_UTIL_SLEEP, &CMainWindow::_RunUtilSleep},
      {ID_UTIL_LOG, &CMainWindow::_RunUtilLog},
      {ID_UTIL_LOG_HEX, &CMainWindow::_RunUtilLogHex},
      {ID_UTIL_ERROR, &CMainWindow::_RunUtilError},
      {ID_SCRIPT_EXEC, &CMainWindow::_RunScriptExec},
      {ID_SCRIPT_DEFINE_CONST, &CMainWindow::_RunScriptDefineConst},
      {ID_OS_ADD_CONTEXT_SWITCH_SYMBOL, &CMainWindow::_RunOSAddContextSwitchSymbol},
      {ID_EXEC_CONNECT, &CMainWindow::_RunExecConnect},
      {ID_EXEC_RESET, &CMainWindow::_RunExecReset},
      {ID_EXEC_DOWNLOAD, &CMainWindow::_RunExecDownload},
      {ID_EXEC_CMD, &CMainWindow::_RunExecCmd},
      {ID_EXEC_ADD_COMMAND_ON_OPEN, &CMainWindow::_RunExecAddCommandOnOpen},
  };
  for (const auto& Body : aBodies) {
    void (CMainWindow::*pfBody)() = Body.pfBody;
    // The main window is looked up at each run: a body outlives the window it was made by.
    CMDBODY_Register(Body.Id, [pfBody](I32 Id) {
      CMainWindow* pMain = CMainWindow::GetIfCreated();
      if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
      (pMain->*pfBody)();
    });
  }
}

//
// Util
//

// No sleep inside the loop: events run meanwhile, other commands among them. A command the
// user starts puts the reset marker into the arguments and so ends the wait.
void CMainWindow::_RunUtilSleep() {
  const int Id = ID_UTIL_SLEEP;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Arg = ACTION_GetArg(Id);
  U64 Ms = 0;
  if (!CMDFRAME_ParseAuto(Arg.trimmed(), &Ms) || Ms > 0xFFFFFFFFull)
    return CMDFRAME_SetError(Id, MSG_NOT_A_NUMBER, Arg);
  const I64 Wait = (I64)qMin<U64>(Ms, SLEEP_MAX_MS);
  LOG_FileOnly(QStringLiteral("Entering Util.Sleep loop, TimeMS=%1").arg(Wait));
  const I64 Start = MAINWIN_Now();
  while (!DEVSESSION_IsAppExiting() && !ACTION_AreArgsReset(Id) && MAINWIN_Now() - Start <= Wait) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::yieldCurrentThread();
  }
  LOG_FileOnly(QStringLiteral("Leaving Util.Sleep loop, TimeMS=%1").arg(Wait));
}

void CMainWindow::_RunUtilLog() {
  const int Id = ID_UTIL_LOG;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QByteArray Text = ACTION_GetArg(Id).toUtf8();
  LOG_Output(Text.constData(), MSG_INFO | MSG_TO_ALL | MSG_SRC_SCRIPT);
  ACTION_ResetArgs(Id);
}

void CMainWindow::_RunUtilLogHex() {
  const int Id = ID_UTIL_LOG_HEX;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  CONSOLE_AddText(Args.value(0) + Args.value(1), CONSOLE_CLASS_SCRIPT);
  ACTION_ResetArgs(Id);
}

void CMainWindow::_RunUtilError() {
  _RunUtilErrorOf(ID_UTIL_ERROR);
}

// The console lines go through the log's console sink, which is the console window's.
// StopDebug 2 stops the session before the box; 1 asks; the box is plain text.
void CMainWindow::_RunUtilErrorOf(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Text = Args.value(0);
  bool Ok = false;
  U32 Stop = Args.value(1).trimmed().toUInt(&Ok, 10);
  if (!Ok) Stop = 0;
  if (!Text.isEmpty()) {
    CONSOLE_AddText(Text, CONSOLE_CLASS_ERROR);
    if (Stop == UTIL_ERROR_STOPPED) {
      _StopDebugSession();
      ShowUtilError(Text, UTIL_ERROR_STOPPED);
    } else if (Stop == UTIL_ERROR_ASK_STOP) {
      if (ShowUtilError(Text, UTIL_ERROR_ASK_STOP) == 1) _StopDebugSession();
    } else {
      ShowUtilError(Text, 0);
    }
  }
  ACTION_ResetArgs(Id);
}

//
// Script and OS
//

void CMainWindow::_RunScriptDefineConst() {
  const int Id = ID_SCRIPT_DEFINE_CONST;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  const QByteArray Name = _Utf8Prefix(Args.value(0), CONST_NAME_MAX_BYTES);
  bool Ok = false;
  const I64 Value = CExpression::EvaluateText(Args.value(1), CSrcLoc()).GetValueI64(&Ok);
  if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  CONST_Define(Name.constData(), Name.constData(), Value);
}

void CMainWindow::_RunScriptExec() {
  _RunScriptExecOf(ID_SCRIPT_EXEC);
}

// Failures go to the log only; the result text stays empty.
void CMainWindow::_RunScriptExecOf(int Id) {
  ACTION_SetResultValue(Id, 0);
  const QString CallText = ACTION_FormatCall(Id);
  LOG_Info(CallText);
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.isEmpty()) return (void)LOG_Error(QStringLiteral("Script.Exec: no function name given"));
  const QString Name = Args[0];
  QList<QVariant> Params;
  for (int i = 1; i < Args.size(); i++)
    Params << QVariant((qlonglong)_ToI64(Args[i]));
  QString Call = CallText;
  Call.replace(QLatin1Char(';'), QLatin1Char(':'));
  if (DEVSESSION_IsAppExiting()) {
    LOG_Warning(QStringLiteral("Not executing script function: ") + Name +
                QStringLiteral(". Project is about to close"));
    LOG_Error(Call + QLatin1Char(' ') + QStringLiteral("project is about to close") +
              QStringLiteral(". Check for valid command syntax: ") + QLatin1String(_sExecSyntax));
    return;
  }
  LOG_FileOnly(QStringLiteral("Executing script function: ") + Name);
  I64 Result = 0;
  const I32 r = PROJSCRIPT_CallFunc(Name, (I32)Util::HashStr(Name), Params, &Result);
  if (r >= 0) {
    ACTION_SetResultValue(Id, Result);
    LOG_Info(QStringLiteral("Script function \"") + Name + QStringLiteral("\" executed"));
  } else if (r == PROJSCRIPT_BAD_NAME) {
    LOG_Error(Call +
              QStringLiteral(" first parameter not a function name or function unknown. Compare "
                             "with valid command syntax: ") +
              QLatin1String(_sExecSyntax));
  } else {
    LOG_Error(Call + QLatin1Char(' ') + PROJSCRIPT_GetErrorText() +
              QStringLiteral(". Check for valid command syntax: ") + QLatin1String(_sExecSyntax));
  }
}

void CMainWindow::_RunOSAddContextSwitchSymbol() {
  const int Id = ID_OS_ADD_CONTEXT_SWITCH_SYMBOL;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CTXSWITCH_Add(ACTION_GetArg(Id));
}

//
// Exec
//

void CMainWindow::_RunExecConnect() {
  const int Id = ID_EXEC_CONNECT;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CDevice* pDevice = CDevice::GetInstance();
  if (!CMDFRAME_CheckGuards(Id, CMDFRAME_NEED_DISCONNECTED, pDevice)) return;
  // The probe's own connect routine.
  if (pDevice->ConnectAsync(CDevice::CONNECT_SIMPLE) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

void CMainWindow::_RunExecReset() {
  const int Id = ID_EXEC_RESET;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (!CMDFRAME_CheckGuards(Id, CMDFRAME_NEED_CONNECTED, pDevice)) return;
  if (pDevice->ResetAsync(RESET_MODE_HARDWARE) != 0) CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

void CMainWindow::_RunExecDownload() {
  const int Id = ID_EXEC_DOWNLOAD;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (!CMDFRAME_CheckGuards(Id, CMDFRAME_NEED_CONNECTED | CMDFRAME_NEED_HALTED, pDevice)) return;
  const QString Path = CFileFinder::GetInstance()->FindFile(ACTION_GetArgs(Id).value(0), false);
  const bool Exists =
      !Path.isEmpty() && (YFile::FindVirtualFile(Path) != nullptr || YFile::FileExists(Path));
  if (!Exists) return CMDFRAME_SetError(Id, MSG_FILE_NOT_FOUND, ACTION_GetArgs(Id).value(0));
  ACTION_SetArgs(Id, {Path});
  _Download(Path, QString(), DM_MEMORY);
}

// The text goes to the probe as data, whole; the answer is logged when it comes.
void CMainWindow::_RunExecCmd() {
  const int Id = ID_EXEC_CMD;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  if (CDevice::GetInstance()->ExecYelkinCmdAsync(_ProbeCommand(ACTION_GetArg(Id)), 1) != 0)
    CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
}

void CMainWindow::_RunExecAddCommandOnOpen() {
  const int Id = ID_EXEC_ADD_COMMAND_ON_OPEN;
  const QStringList Args = ACTION_GetArgs(Id);
  bool Ok = false;
  const int Before = Args.value(1).trimmed().toInt(&Ok, 10);
  CDevice::CMD_UPON_OPEN Cmd;
  Cmd.Cmd = QString::fromUtf8(_ProbeCommand(Args.value(0)));
  Cmd.BeforeOpen = (U8)(Ok ? Before & 0xFF : 0);
  Cmd.LogMsg = 1;
  CDevice::GetInstance()->AddCmdUponYelkinOpen(Cmd);
}

//
// Background memory access
//

bool CMainWindow::IsBackgrMemAccRequired() {
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr || pWindow == this) continue;
    if (pWindow->IsOpen() && pWindow->IsBackgrMemAccRequired()) return true;
  }
  return false;
}

// A call while the question is open counts as No and changes nothing, so the periodic update
// cannot switch emulation off under the open question.
int CMainWindow::_AskEnableBMAEmulation() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr || pDevice->GetBMACapability() != BMA_EMULATION_ONLY) return -1;
  if (SYSVAR_IsChanged(SYSVAR_GetEntry(VAR_ALLOW_BMA_EMULATION))) return -1;
  if (g_AskingBMA) return 0;
  g_AskingBMA = true;
  bool Permanent = false;
  const int Button = ShowMessageBox(
      QLatin1String(_sBMATitle), _BMAQuestion(), -1, QStringLiteral("question-48.png"),
      QDialogButtonBox::Yes | QDialogButtonBox::No, &Permanent, Qt::RichText);
  g_AskingBMA = false;
  const int Answer = Button == 1 ? 1 : 0;
  if (Permanent) CProject::GetInstance()->SaveSysVar(VAR_ALLOW_BMA_EMULATION, Answer);
  ACTION_Execute(ID_EDIT_SYSVAR, QStringLiteral("VAR_ALLOW_BMA_EMULATION"), Answer);
  return Answer;
}

void CMainWindow::_AskEnableBMAEmulationIfRequired() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr || pDevice->IsBMAAvailable() || !IsBackgrMemAccRequired()) return;
  _AskEnableBMAEmulation();
}
