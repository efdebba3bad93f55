// CStatusBar: the application's one status bar; windows and commands show their messages in it.
#pragma once

#include <QStatusBar>

class CStatusBar : public QStatusBar {
  Q_OBJECT
public:
  // The instance, created with pParent on the first call (later calls ignore pParent).
  static CStatusBar* GetInstance(QWidget* pParent = nullptr);
  // The instance, or null while none exists.
  static CStatusBar* GetIfCreated();
  ~CStatusBar() override;

private:
  explicit CStatusBar(QWidget* pParent);
};
