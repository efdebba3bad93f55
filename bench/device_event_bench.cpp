// Latency of a device event: posted on another thread (as the device thread does), taken
// by the event worker on the GUI thread and delivered to a listener.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QCoreApplication>

#include "core/hostif.h"
#include "device/CDeviceEventListener.h"
#include "device/CHeadlessListener.h"
#include "device/targettogui.h"

namespace {

class CCounter : public CDeviceEventListener {
public:
  std::atomic<I32> LastValue{-1};
  void OnDeviceSetProgressValue(I32 Value) override { LastValue.store(Value); }
};

// A poster thread that posts one event per request.
class CPoster {
public:
  CPoster() : _Thread([this] { _Run(); }) {}
  ~CPoster() {
    {
      std::lock_guard<std::mutex> Lock(_Mutex);
      _Stop = true;
    }
    _Cv.notify_one();
    _Thread.join();
  }
  void Post(I32 Value) {
    {
      std::lock_guard<std::mutex> Lock(_Mutex);
      _Request = Value;
    }
    _Cv.notify_one();
  }

private:
  void _Run() {
    std::unique_lock<std::mutex> Lock(_Mutex);
    for (;;) {
      _Cv.wait(Lock, [this] { return _Stop || _Request >= 0; });
      if (_Stop) return;
      TargetToGUI_PostProgressValue(_Request);
      _Request = -1;
    }
  }
  std::mutex _Mutex;
  std::condition_variable _Cv;
  I32 _Request = -1;
  bool _Stop = false;
  std::thread _Thread;
};

void BM_EventLatency(benchmark::State& State) {
  CHeadlessListener Main;
  CCounter Counter;
  CPoster Poster;
  I32 Value = 0;
  for (auto _ : State) {
    Poster.Post(Value);
    while (Counter.LastValue.load() != Value)
      QCoreApplication::processEvents();
    Value = (Value + 1) & 0x3FFFFFFF;
  }
  State.SetLabel("post on a thread to listener call on the GUI thread");
}
BENCHMARK(BM_EventLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The ring alone: put and take on one thread, the floor of the latency above.
void BM_EventPutTake(benchmark::State& State) {
  CHeadlessListener Main;
  CCounter Counter;
  I32 Value = 0;
  for (auto _ : State) {
    TargetToGUI_PostProgressValue(Value++ & 0xFFFF);
    TargetToGUI_DispatchBatch(1);
  }
}
BENCHMARK(BM_EventPutTake);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  APP_SetGuiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
