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

// The first batch after a quiet spell is a queued call at the normal priority: it runs on the
// next event-loop turn, before the repaints asked for earlier (Qt posts those at a low
// priority), so that the replies to a stop's reads mostly reach the windows before they draw.
void CDeviceEventWorker::Arm() {
  if (_IsArmed.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { _DispatchBatch(); }, Qt::QueuedConnection);
}

void CDeviceEventWorker::timerEvent(QTimerEvent* pEvent) {
  (void)pEvent;
  _DispatchBatch();
}

void CDeviceEventWorker::_DispatchBatch() {
  // A full batch may leave more behind: the next one waits 1 ms, so that a flood of events
  // leaves the GUI time to paint and take input.
  if (TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH) >= TARGETTOGUI_BATCH) {
    start(1);
    return;
  }
  stop();
  // A put that saw the worker armed just before it went idle finds it armed again here.
  _IsArmed.store(false);
  if (TargetToGUI_IsEventWaiting()) Arm();
}
