// CDeviceEventWorker: the GUI thread's timer that takes events from the event ring and
// dispatches them to the listeners, up to 10 per tick. A tick comes on the next turn of the
// event loop after a put; while a burst fills whole batches, ticks come 1 ms apart. Idle once
// the ring is empty, re-armed by every put.
#pragma once

#include <atomic>

#include <QTimer>

class CDeviceEventWorker : public QTimer {
public:
  // Empties the ring and installs itself as the ring's worker; not started.
  explicit CDeviceEventWorker(QObject* pParent = nullptr);
  ~CDeviceEventWorker() override;

  // Any thread: starts the timer for the next turn of the event loop unless it is already armed
  // (queued to the GUI thread from other threads).
  void Arm();

  // The interval between ticks while a burst fills whole batches.
  static constexpr int TICK_MS = 1;

protected:
  void timerEvent(QTimerEvent* pEvent) override;

private:
  std::atomic<bool> _IsArmed{false}; // a start is pending or the timer runs
};
