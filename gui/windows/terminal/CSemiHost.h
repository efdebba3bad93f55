// CSemiHost: the semihosting service. So far it owns the semihosting settings dialog, made
// with the main window as its parent, and shows it.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include "device/CDeviceEventListener.h"

class CSemihostSettingsDialog;

class CSemiHost : public CDeviceEventListener {
public:
  // The service, created on first use and never replaced.
  static CSemiHost* GetInstance();
  ~CSemiHost() override;

  // The settings dialog; made again when its parent took it away.
  CSemihostSettingsDialog* GetSettingsDialog();
  // Shows the settings dialog modally.
  void ShowSettingsDialog();
  // The dialog's four permission lists back to "Ask", applied and saved to the project.
  void ResetFileOpPermissions();

private:
  CSemiHost();
  QPointer<CSemihostSettingsDialog> _pDialog; // owned; its parent may delete it first
};
