// The semihosting service's settings dialog.
#include "gui/windows/terminal/CSemiHost.h"

#include "gui/widgets/winhelpers.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"

CSemiHost* CSemiHost::GetInstance() {
  static CSemiHost* s_pInstance = new CSemiHost(); // lives until the program ends
  return s_pInstance;
}

CSemiHost::CSemiHost() {
  GetSettingsDialog();
}

CSemiHost::~CSemiHost() {
  delete _pDialog.data();
}

CSemihostSettingsDialog* CSemiHost::GetSettingsDialog() {
  if (_pDialog.isNull()) _pDialog = new CSemihostSettingsDialog(GetMainWindowWidget());
  return _pDialog.data();
}

void CSemiHost::ShowSettingsDialog() {
  GetSettingsDialog()->exec();
}

void CSemiHost::ResetFileOpPermissions() {
  GetSettingsDialog()->ResetFileOpPermissions();
}
