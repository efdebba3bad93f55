// CDeviceEventWorker: the GUI thread's timer that takes events from the event ring and
// dispatches them to the listeners, up to 10 per 1 ms tick; idle while the ring is empty,
// re-armed by every put.
#pragma once

#include <atomic>

#include <QTimer>

class CDeviceEventWorker : public QTimer {
public:
  // Empties the ring and installs itself as the ring's worker; not started.
  explicit CDeviceEventWorker(QObject* pParent = nullptr);
  ~CDeviceEventWorker() override;

  // Any thread: starts the timer with 1 ms unless it is already armed (queued to the GUI
  // thread from other threads).
  void Arm();

protected:
  void timerEvent(QTimerEvent* pEvent) override;

private:
  std::atomic<bool> _IsArmed{false}; // a start is pending or the timer runs
};
