// What the benchmarks that drive the main window share: a wait on a condition while the event
// loop runs, and home, settings and data folders of the run's own.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>

// Processes events until pfDone holds; false once TimeoutMs have passed.
inline bool BENCH_WaitFor(const std::function<bool()>& pfDone, int TimeoutMs) {
  QElapsedTimer Timer;
  Timer.start();
  while (!pfDone()) {
    if (Timer.hasExpired(TimeoutMs)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Points the home, settings and data folders into Home, so that a run never reads or writes the
// user's settings.
inline void BENCH_UseOwnHome(const QTemporaryDir& Home) {
  qputenv("HOME", Home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", Home.filePath("config").toUtf8());
  qputenv("XDG_DATA_HOME", Home.filePath("data").toUtf8());
}
