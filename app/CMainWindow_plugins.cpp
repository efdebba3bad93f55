// The main window's reactions to plug-in changes: a core support plug-in loaded, unloaded or
// reconfigured (log lines, the caches that rest on it), an RTOS plug-in loaded (the RTOS
// window's captions).
#include <QAction>
#include <QMutexLocker>

#include "app/CMainWindow.h"
#include "core/log.h"
#include "core/msg.h"
#include "device/instcache.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow.h"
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

} // namespace

void CMainWindow::OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) {
  if (Type == (PLUGIN_TYPES)0) {
    LOG_Info(_PluginLine(MSG_CORE_PLUGIN_LOADED, FilePath));
    // The plug-in interface has no constant enumeration: a core plug-in defines no constants.
    OnPluginReconfigured(FilePath, Type);
  } else if (Type == (PLUGIN_TYPES)1) {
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
