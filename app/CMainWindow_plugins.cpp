// The main window's reactions to plug-in changes: a core support plug-in loaded, unloaded or
// reconfigured (log lines, the caches that rest on it), an RTOS plug-in loaded (its
// initialisation, its session view, the RTOS window's captions), plug-in scripts loaded,
// reloaded and unloaded with the project.
#include <QAction>
#include <QMutexLocker>

#include <cctype>

#include "app/CMainWindow.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "device/instcache.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CSmartViewWindow.h"
#include "plugins/osplugin.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

enum : int {
  LOG_LINE_BYTES = 255,     // a line of the loaded or unloaded message at most
  MAX_PLUGIN_CONSTS = 4096, // constants taken from one plug-in at most
  LOG_NAME_CHARS = 64,      // a refused name in its log line at most
};

// The message's text, ": " and the path, cut at a UTF-8 character boundary within the bound.
QString _PluginLine(MSG_ID Msg, const QString& FilePath) {
  char acMsg[MSG_TEXT_SIZE];
  QByteArray Line =
      QByteArray(MSG_FormatPlain(Msg, acMsg, sizeof(acMsg))) + ": " + FilePath.toUtf8();
  if (Line.size() > LOG_LINE_BYTES) {
    int Size = LOG_LINE_BYTES;
    while (Size > 0 && ((U8)Line[Size] & 0xC0) == 0x80)
      Size--;
    Line.truncate(Size);
  }
  return QString::fromUtf8(Line);
}

// A text field of the plug-in's record, read within its own bytes.
QByteArray _RecordText(const char* s, size_t Size) {
  return QByteArray(s, (qsizetype)qstrnlen(s, Size));
}

bool _IsIdentifier(const QByteArray& Name) {
  if (Name.isEmpty() || !(isalpha((U8)Name[0]) || Name[0] == '_')) return false;
  for (char c : Name) {
    if (!isalnum((U8)c) && c != '_') return false;
  }
  return true;
}

// The plug-in's constants as script constants. Its count is taken only up to a fixed bound,
// each record is read within its buffers, and a name that is no identifier is refused.
void _DefinePluginConstants() {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->pfListQuery == nullptr) return;
  const int Count = qBound(0, pAPI->pfListQuery(-1, nullptr), (int)MAX_PLUGIN_CONSTS);
  for (int i = 0; i < Count; i++) {
    CORE_CONST_RECORD Record = {};
    if (pAPI->pfListQuery(i, &Record) != 0) continue;
    const QByteArray Name = _RecordText(Record.acName, sizeof(Record.acName));
    if (!_IsIdentifier(Name)) {
      LOG_Warning("Plugin constant refused, its name is no identifier: " +
                  QString::fromLatin1(Name.left(LOG_NAME_CHARS)));
      continue;
    }
    const QByteArray Text = _RecordText(Record.acDisplayText, sizeof(Record.acDisplayText));
    CONST_Define(Name.constData(), Text.constData(), (I64)Record.Value);
  }
}

// A SmartView window's plug-in operation, by name (with a path, or none when the path is
// null): a window that has none is left alone.
void _InvokeIfPresent(CWindow* pWindow, const char* sMethod, const QString* pFilePath) {
  if (pWindow == nullptr) return;
  const QByteArray Sig = QByteArray(sMethod) + (pFilePath != nullptr ? "(QString)" : "()");
  if (pWindow->metaObject()->indexOfMethod(Sig.constData()) < 0) return;
  if (pFilePath != nullptr)
    QMetaObject::invokeMethod(pWindow, sMethod, Qt::DirectConnection, Q_ARG(QString, *pFilePath));
  else
    QMetaObject::invokeMethod(pWindow, sMethod, Qt::DirectConnection);
}

void _ForEachSmartView(const QList<CWindow*>& aWindows, const char* sMethod,
                       const QString& FilePath) {
  for (CWindow* pWindow : aWindows)
    _InvokeIfPresent(pWindow, sMethod, &FilePath);
}

} // namespace

void CMainWindow::OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) {
  if (Type == (PLUGIN_TYPES)0) {
    LOG_Info(_PluginLine(MSG_CORE_PLUGIN_LOADED, FilePath));
    _DefinePluginConstants();
    OnPluginReconfigured(FilePath, Type);
  } else if (Type == (PLUGIN_TYPES)1) {
    int Result = 0;
    if (OSPLUGIN_CallInit(&Result)) LOG_FileOnly(QStringLiteral("OnInit returns %1").arg(Result));
    const CDevice* pDevice = CDevice::GetIfCreated();
    if (pDevice == nullptr || !pDevice->IsConnected() || pDevice->IsHalted()) {
      OSPLUGIN_OnDebugEnd();
      OSPLUGIN_OnDebugStart();
    }
    _UpdateRTOSWindowTitles();
  }
  UpdateActions();
}

void CMainWindow::OnPluginUnloaded(QString FilePath, PLUGIN_TYPES Type) {
  if (Type == (PLUGIN_TYPES)0) LOG_Info(_PluginLine(MSG_CORE_PLUGIN_UNLOADED, FilePath));
  UpdateActions();
}

// The caches that rest on the core plug-in go; the instruction cache is read and analysed
// again, which tells the windows through InstCacheUpdated when it added code.
void CMainWindow::OnPluginReconfigured(QString FilePath, PLUGIN_TYPES Type) {
  (void)FilePath;
  if (Type != (PLUGIN_TYPES)0) return;
  {
    QMutexLocker Lock(&ELF_Mutex());
    _ELF_ClearPluginCaches();
  }
  CODE_ResetCaches();
  Core::ClearInstCache();
  Core::UpdateInstCache(true);
  UpdateActions();
}

void CMainWindow::_UpdateRTOSWindowTitles() {
  if (m_RTOSWindow == nullptr) return;
  const QString Name = m_RTOSWindow->GetName();
  if (QAction* pShow = m_Ui.Action("actionWindowShowOS")) pShow->setText("&" + Name);
  if (CDockWindow* pDock = m_RTOSWindow->GetDock()) pDock->setWindowTitle(Name);
  m_RTOSWindow->SetWindowTitle(Name);
  if (CModelViewWindow* pView = qobject_cast<CModelViewWindow*>(m_RTOSWindow))
    pView->AdjustColumnWidths();
}

//
// Plug-in scripts
//

void CMainWindow::OnJavaScriptLoaded(QString FilePath) {
  CJavaScript* pScript = CJavaScriptManager::GetInstance()->GetScript(FilePath);
  const int Type = pScript != nullptr ? pScript->GetType() : JS_TYPE_UNKNOWN;
  if (pScript != nullptr) pScript->CallInit();
  if (Type == JS_TYPE_RTOS) {
    _UpdateRTOSWindowTitles();
  } else if (Type == JS_TYPE_SMART_VIEW) {
    for (CWindow* pWindow : m_SmartViewWindows) {
      if (CSmartViewWindow* pSmartView = qobject_cast<CSmartViewWindow*>(pWindow))
        pSmartView->OnScriptLoaded(FilePath);
    }
  } else if (Type == JS_TYPE_DASM) {
    CODE_ResetCaches();
    Core::ClearInstCache();
    Core::UpdateInstCache(true);
  }
  UpdateActions();
}

int CMainWindow::ReloadPluginScript(const QString& FilePath) {
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  CJavaScript* pScript = pManager->GetScript(FilePath);
  if (pScript == nullptr || pScript->GetType() == JS_TYPE_UNKNOWN) return -1;
  const int Type = pScript->GetType();
  pManager->UnloadScript(pScript);
  if (pManager->LoadScript(Type, FilePath) != 0) {
    if (Type == JS_TYPE_SMART_VIEW) _ForEachSmartView(m_SmartViewWindows, "DetachPlugin", FilePath);
    return -1;
  }
  if (CJavaScript* pNew = pManager->GetScript(FilePath)) pNew->CallInit();
  if (Type == JS_TYPE_SMART_VIEW) _ForEachSmartView(m_SmartViewWindows, "AttachPlugin", FilePath);
  return 0;
}

// The SmartView windows let go of their scripts first; then every script goes, whatever its
// type.
void CMainWindow::_UnloadPluginScripts() {
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  for (CJavaScript* pScript : pManager->GetScripts(JS_TYPE_SMART_VIEW))
    _ForEachSmartView(m_SmartViewWindows, "DetachPlugin", pScript->GetFilePath());
  pManager->UnloadAll();
}
