// The timer that delivers device events on the GUI thread.
#include "device/CDeviceEventWorker.h"

#include <QMetaObject>

#include "device/targettogui.h"
#include "device/targettogui_priv.h"

CDeviceEventWorker::CDeviceEventWorker(QObject* pParent) : QTimer(pParent) {
  setSingleShot(true);
  setInterval(1);
  TargetToGUI_ResetRing();
  TargetToGUI_SetWorker(this);
}

CDeviceEventWorker::~CDeviceEventWorker() {
  TargetToGUI_SetWorker(nullptr);
}

void CDeviceEventWorker::Arm() {
  if (_IsArmed.exchange(true)) return;
  QMetaObject::invokeMethod(this, "start", Qt::AutoConnection, Q_ARG(int, 1));
}

void CDeviceEventWorker::timerEvent(QTimerEvent* pEvent) {
  (void)pEvent;
  if (TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH) > 0) {
    start(1);
    return;
  }
  stop();
  // A put that saw the timer armed just before it went idle finds it armed again here.
  _IsArmed.store(false);
  if (TargetToGUI_IsEventWaiting()) Arm();
}
