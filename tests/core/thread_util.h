// Runs a check from several threads at once and counts the rounds that failed.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Calls Check(thread, round) for Rounds rounds on each of Threads threads started together;
// returns the number of calls that answered false.
inline int RunInThreads(int Threads, int Rounds, const std::function<bool(int, int)>& Check) {
  std::atomic<int> Failed{0};
  std::vector<std::thread> aThread;
  for (int t = 0; t < Threads; t++) {
    aThread.emplace_back([t, Rounds, &Check, &Failed] {
      for (int i = 0; i < Rounds; i++)
        Failed += Check(t, i) ? 0 : 1;
    });
  }
  for (std::thread& t : aThread)
    t.join();
  return Failed.load();
}
