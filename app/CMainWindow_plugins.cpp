// The main window's reactions to plug-in changes: a core support plug-in loaded, unloaded or
// reconfigured (log lines, the caches that rest on it), an RTOS plug-in loaded (its
// initialisation, its session view, the RTOS window's captions), plug-in scripts loaded,
// reloaded and unloaded with the project.
#include <QAction>
#include <QMutexLocker>

#include "app/CMainWindow.h"
#include "core/log.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "device/instcache.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/osplugin.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

enum : int { LOG_LINE_BYTES = 255 }; // a line of the loaded or unloaded message at most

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
    // The plug-in interface has no constant enumeration: a core plug-in defines no constants.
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
      if (pWindow == nullptr) continue;
      _InvokeIfPresent(pWindow, "UpdatePluginPages", nullptr);
      if (CModelViewWindow* pView = qobject_cast<CModelViewWindow*>(pWindow))
        pView->AdjustColumnWidths();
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
  if (Type == JS_TYPE_SMART_VIEW) _ForEachSmartView(m_SmartViewWindows, "ReattachPlugin", FilePath);
  return 0;
}

// The SmartView windows let go of their scripts first; then every script goes, whatever its
// type, in at most as many rounds as there were scripts.
void CMainWindow::_UnloadPluginScripts() {
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  for (CJavaScript* pScript : pManager->GetScripts(JS_TYPE_SMART_VIEW))
    _ForEachSmartView(m_SmartViewWindows, "DetachPlugin", pScript->GetFilePath());
  for (int n = pManager->GetNumScripts(); n > 0 && pManager->GetFirstScript() != nullptr; n--)
    pManager->UnloadScript(pManager->GetFirstScript());
}
