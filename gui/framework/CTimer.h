// CTimer: the timer of the windows. A QTimer under its own name, so that the window code
// names one timer class everywhere; it adds nothing.
#pragma once

#include <QTimer>

class CTimer : public QTimer {
  Q_OBJECT
public:
  explicit CTimer(QObject* pParent = nullptr) : QTimer(pParent) {}
};
