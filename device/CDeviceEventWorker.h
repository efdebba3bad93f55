// CDeviceEventWorker: the GUI thread's timer that takes events from the event ring and
// dispatches them to the listeners, up to 10 per batch; a full batch is followed 1 ms later by
// the next, otherwise the worker goes idle and the next put arms it for the next event-loop
// turn.
#pragma once

#include <atomic>

#include <QTimer>

class CDeviceEventWorker : public QTimer {
public:
  // Empties the ring and installs itself as the ring's worker; not started.
  explicit CDeviceEventWorker(QObject* pParent = nullptr);
  ~CDeviceEventWorker() override;

  // Any thread: queues a batch for the GUI thread's next event-loop turn unless the worker is
  // already armed.
  void Arm();

protected:
  void timerEvent(QTimerEvent* pEvent) override;

private:
  void _DispatchBatch();

  std::atomic<bool> _IsArmed{false}; // a queued batch or the timer is pending
};
