// The quick find popup's services from the main window: the Find commands open it over the
// source window.
#include "app/CMainWindow.h"
#include "gui/widgets/CQuickFindWidget.h"

void CMainWindow::_InstallQuickFind() {
  QUICKFIND_HOST Host;
  // Looked up at each use: the popup may outlive the window that installed this.
  Host.pfGetOwner = []() -> QWidget* {
    CMainWindow* pMain = CMainWindow::GetIfCreated();
    if (pMain == nullptr) return nullptr;
    return pMain->m_SourceWindow != nullptr ? static_cast<QWidget*>(pMain->m_SourceWindow)
                                            : static_cast<QWidget*>(pMain);
  };
  QUICKFIND_SetHost(Host);
  QUICKFIND_RegisterCommands();
}
