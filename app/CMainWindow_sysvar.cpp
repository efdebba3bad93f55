// The main window's reactions to single system variables and to the timestamp format
// preference: checks against the loaded program and the connected probe, rounding, and what
// is passed on to the device, the trace store and the terminal window.
#include <QMetaMethod>
#include <QMetaObject>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

enum : I64 {
  SYSVAR_TRACE_SOURCE_ETB = 2, // VAR_TRACE_SOURCE: the trace buffer
  SYSVAR_TRACE_SOURCE_SWO = 3, // SWO
};
const I32 _TRACE_DELAY_STEP = 50;      // ps between the probe's delay settings
const U32 _MIN_PORT_WIDTH_LIB = 61402; // first probe library that sets the port width
const I32 _ID_EDIT_SYSVAR = ACTION_ID_EDIT_SYSVAR;

// The timestamp formats that need the trace's cycle counts.
bool _FormatNeedsCycles(I64 Format) {
  return Format == TIMESTAMP_FORMAT_CYCLES || Format == TIMESTAMP_FORMAT_TIME;
}

// "6.14b" as 61402; 0 for an empty or malformed text.
U32 _LibVersionNumber(const QString& Text) {
  const int Dot = Text.indexOf('.');
  if (Dot <= 0 || Text.size() < Dot + 3) return 0;
  bool OkMajor = false, OkMinor = false;
  const U32 Major = Text.left(Dot).toUInt(&OkMajor);
  const U32 Minor = Text.mid(Dot + 1, 2).toUInt(&OkMinor);
  if (!OkMajor || !OkMinor) return 0;
  const QString Rest = Text.mid(Dot + 3);
  const U32 Revision = Rest.isEmpty() ? 0 : (U32)(Rest[0].toLatin1() - 'a' + 1);
  return Major * 10000 + Minor * 100 + (Revision < 100 ? Revision : 0);
}

// Calls a window's one-flag slot by name when the window has it.
void _RunWindowFlagSlot(CWindow* pWindow, const char* sName, bool On) {
  if (pWindow == nullptr) return;
  const QByteArray Signature = QByteArray(sName) + "(bool)";
  if (pWindow->metaObject()->indexOfMethod(Signature.constData()) < 0) return;
  QMetaObject::invokeMethod(pWindow, sName, Qt::DirectConnection, Q_ARG(bool, On));
}

QString _SysVarMsg(MSG_ID Id, const QString& A, const QString& B) {
  char acMsg[MSG_TEXT_SIZE];
  const QByteArray a = A.toUtf8(), b = B.toUtf8();
  return QString::fromUtf8(MSG_FormatPlain(Id, acMsg, sizeof(acMsg), a.constData(), b.constData()));
}

} // namespace

// The break-at symbol: an unknown one is the result of the Edit.SysVar call that set it.
void CMainWindow::OnSysVarBreakAtThisSymbolChanged(int, I64) {
  if (!ELF_IsOpen()) return;
  const QString Text = QString::fromUtf8(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL));
  if (!Text.isEmpty() && CExpression::EvaluateText(Text, CSrcLoc()).hSym == 0)
    ACTION_SetResult(_ID_EDIT_SYSVAR, CMDFRAME_Text(MSG_UNKNOWN_SYMBOL));
  _UpdateBreakAtThisPC(Text);
}

void CMainWindow::OnSysVarStartupCompletionPointChanged(int, I64) {
  if (!ELF_IsOpen()) return;
  const QString Text = QString::fromUtf8(SYSVAR_GetText(VAR_STARTUP_COMPLETION_POINT));
  if (!Text.isEmpty() && CExpression::EvaluateText(Text, CSrcLoc()).hSym == 0)
    ACTION_SetResult(_ID_EDIT_SYSVAR,
                     _SysVarMsg(MSG_STARTUP_POINT_ADDRESS, Text.left(100), QString()));
  _UpdateStartupCompletionPC(Text);
}

void CMainWindow::OnSysVarMemZoneRunningChanged(int, I64) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice != nullptr && pDevice->IsConnected()) _CheckMemZoneRunning(true);
}

void CMainWindow::OnSysVarTraceSourceChanged(int, I64 Value) {
  _CheckTraceTimestampFormat();
  _RunWindowFlagSlot(m_TerminalWindow, "SetCaptureSWO", Value == SYSVAR_TRACE_SOURCE_SWO);
  _UpdateSimpleInstTrace(false);
}

// A probe library that cannot set the port width gets the default back. The version is known
// only while connected; a width set before the connection is checked by the connection.
void CMainWindow::OnSysVarTracePortWidthChanged(int VarID, I64) {
  CDevice* pDevice = MAINWIN_Device();
  const QString Version = pDevice != nullptr ? pDevice->GetYelkinLibVersionStr() : QString();
  if (Version.isEmpty() || _LibVersionNumber(Version) >= _MIN_PORT_WIDTH_LIB) return;
  LOG_Error(QStringLiteral("Configuration of the trace port width is not supported by this "
                           "version of the Yelkin library. Please update to version 6.14b or "
                           "later."));
  SYSVAR_ResetToDefault(VarID);
}

// Delays are cut toward zero to the probe's step; the connected probe gets all four.
void CMainWindow::OnSysVarTracePortDelayChanged(int VarID, I64 Value) {
  if (Value % _TRACE_DELAY_STEP != 0)
    SYSVAR_SetInt((SYSVAR_ID)VarID, Value - Value % _TRACE_DELAY_STEP);
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected()) return;
  const I32 aDelay[4] = {
      (I32)SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_0), (I32)SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_1),
      (I32)SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_2), (I32)SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_3)};
  pDevice->ExecYelkinCmdAsync(
      CDevice::GetTraceSampleAdjustCmd(aDelay, (I32)SYSVAR_GetInt(VAR_TRACE_PORT_WIDTH)), 1);
}

// Without timestamps only the instruction count can stand for time.
void CMainWindow::OnSysVarTraceTimestampsChanged(int, I64 Value) {
  const I64 Format = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  if (Value != 0 || !_FormatNeedsCycles(Format)) return;
  LOG_Info(_SysVarMsg(MSG_TIMESTAMPS_DISABLED,
                      SYSVAR_GetValueTextById(PREF_TIMESTAMP_FORMAT, Format),
                      SYSVAR_GetValueTextById(PREF_TIMESTAMP_FORMAT, TIMESTAMP_FORMAT_INST_CNT)));
  ACTION_ExecEditPreference(PREF_TIMESTAMP_FORMAT, TIMESTAMP_FORMAT_INST_CNT, true, false);
}

void CMainWindow::OnSysVarQBXEnabledChanged(int, I64 Value) {
  _RunWindowFlagSlot(m_TerminalWindow, "SetCaptureQBX", Value != 0);
}

void CMainWindow::OnSysVarDasmFlagsChanged(int, I64) {
  if (Core::PluginLoaded.load()) Core::ReconfigurePlugin();
}

// The trace buffer holds no cycle counts: a format that needs them falls back to the
// instruction count.
void CMainWindow::_CheckTraceTimestampFormat() {
  const I64 Format = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  if (SYSVAR_GetInt(VAR_TRACE_SOURCE) != SYSVAR_TRACE_SOURCE_ETB || !_FormatNeedsCycles(Format))
    return;
  LOG_Info(_SysVarMsg(MSG_TIMESTAMP_FORMAT_SOURCE,
                      SYSVAR_GetValueTextById(PREF_TIMESTAMP_FORMAT, Format),
                      QStringLiteral("TRACE_SOURCE_ETB")));
  ACTION_ExecEditPreference(PREF_TIMESTAMP_FORMAT, TIMESTAMP_FORMAT_INST_CNT, true, false);
}

void CMainWindow::OnPreferenceTimestampFormatChanged(int, I64 Value) {
  _CheckTraceTimestampFormat();
  if (SYSVAR_GetInt(VAR_TRACE_TIMESTAMPS_ENABLED) != 1 &&
      _FormatNeedsCycles(SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT)))
    ACTION_ExecEditSysVar(VAR_TRACE_TIMESTAMPS_ENABLED, 1, false);
  // The format the checks left: a refused one would otherwise overwrite the fallback that the
  // nested change already wrote.
  (void)Value;
  CProject::GetInstance()->SaveSysVar(PREF_TIMESTAMP_FORMAT, SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT));
}

// Every preference the windows take, in id order; the member limit question (41) is asked where
// it arises, not applied. An entry without a value gives 0. The source window reads its
// preferences when its form is built: the separator and encoding preferences given again would
// collapse and restore the expansions of an editor that holds no document yet, after which its
// expand command does not reach it.
void CMainWindow::ApplyUserPreferencesToDebugWindows() {
  for (int Id = PREF_BIN_BLOCK_SEPARATOR; Id <= PREF_TRACE_SYNC_WITH_CODE; Id++)
    SetPreference(Id, SYSVAR_GetInt((SYSVAR_ID)Id));
  for (CWindow* pWindow : m_Windows) {
    if (pWindow != m_SourceWindow) _ApplyUserPreferencesToWindow(pWindow);
  }
}

void CMainWindow::_ApplyUserPreferencesToWindow(CWindow* pWindow) {
  if (pWindow == nullptr || pWindow == this) return;
  for (int Id = PREF_BIN_BLOCK_SEPARATOR; Id <= PREF_TRACE_SYNC_WITH_CODE; Id++)
    pWindow->SetPreference(Id, SYSVAR_GetInt((SYSVAR_ID)Id));
  pWindow->Repaint();
}
