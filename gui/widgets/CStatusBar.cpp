// The application's status bar.
#include "gui/widgets/CStatusBar.h"

namespace {
CStatusBar* _pInstance = nullptr;
} // namespace

CStatusBar* CStatusBar::GetInstance(QWidget* pParent) {
  if (_pInstance == nullptr) _pInstance = new CStatusBar(pParent);
  return _pInstance;
}

CStatusBar* CStatusBar::GetIfCreated() {
  return _pInstance;
}

CStatusBar::CStatusBar(QWidget* pParent) : QStatusBar(pParent) {
  setObjectName("statusbar");
  _CreateSessionWidgets();
}

CStatusBar::~CStatusBar() {
  if (_pInstance == this) _pInstance = nullptr;
}
