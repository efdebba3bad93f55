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

// The first tick after a quiet spell comes on the next event-loop turn: a stop and the reads
// that follow it are answered as soon as the GUI thread is free, not a millisecond later each.
void CDeviceEventWorker::Arm() {
  if (_IsArmed.exchange(true)) return;
  QMetaObject::invokeMethod(this, "start", Qt::AutoConnection, Q_ARG(int, 0));
}

void CDeviceEventWorker::timerEvent(QTimerEvent* pEvent) {
  (void)pEvent;
  // A full batch may leave more behind: the next one waits 1 ms, so that a flood of events
  // leaves the GUI time to paint and take input.
  if (TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH) >= TARGETTOGUI_BATCH) {
    start(1);
    return;
  }
  stop();
  // A put that saw the timer armed just before it went idle finds it armed again here.
  _IsArmed.store(false);
  if (TargetToGUI_IsEventWaiting()) Arm();
}
