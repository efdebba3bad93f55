// CODEWIN_: the user-setting operations that the two code windows, the source window and the
// disassembly window, share. Neither keeps window settings of its own kind, so each operation
// answers as the window framework does for the window.
// GUI thread only.
#pragma once

#include <QString>

#include "gui/framework/CWindow.h"

inline int CODEWIN_GetUserSetting(CWindow* pWindow, const QString& Name) {
  return pWindow->CWindow::GetUserSetting(Name);
}

inline QString CODEWIN_GetUserSettingName(CWindow* pWindow, int Setting) {
  return pWindow->CWindow::GetUserSettingName(Setting);
}

inline QString CODEWIN_GetUserSettingValueStr(CWindow* pWindow, int Setting) {
  return pWindow->CWindow::GetUserSettingValueStr(Setting);
}

inline bool CODEWIN_SetUserSetting(CWindow* pWindow, const QString& Name, const QString& Value) {
  return pWindow->CWindow::SetUserSetting(Name, Value);
}
