// The timer that delivers device events on the GUI thread.
#include "device/CDeviceEventWorker.h"

#include <QMetaObject>

#include "device/targettogui.h"
#include "device/targettogui_priv.h"

CDeviceEventWorker::CDeviceEventWorker(QObject* pParent) : QTimer(pParent) {
  setSingleShot(true);
  setInterval(TICK_MS);
  TargetToGUI_ResetRing();
  TargetToGUI_SetWorker(this);
}

CDeviceEventWorker::~CDeviceEventWorker() {
  TargetToGUI_SetWorker(nullptr);
}

// A tick comes on the next turn of the event loop: a reply the GUI waits for (a step, an unwind's
// read) is not held back by a timer.
void CDeviceEventWorker::Arm() {
  if (_IsArmed.exchange(true)) return;
  QMetaObject::invokeMethod(this, "start", Qt::AutoConnection, Q_ARG(int, 0));
}

void CDeviceEventWorker::timerEvent(QTimerEvent* pEvent) {
  (void)pEvent;
  // A full batch means a burst: the rest waits an interval, so the event loop stays responsive.
  if (TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH) >= TARGETTOGUI_BATCH) {
    start(TICK_MS);
    return;
  }
  stop();
  // A put that saw the timer armed just before it went idle finds it armed again here.
  _IsArmed.store(false);
  if (TargetToGUI_IsEventWaiting()) Arm();
}
