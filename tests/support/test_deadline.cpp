// A time limit on a piece of a test.
#include "tests/support/test_deadline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

// The constructor starts a thread that waits on the condition variable for up to Ms milliseconds
// and aborts the process, unless the destructor first sets the flag, wakes the thread and joins
// it.
CTestDeadline::CTestDeadline(int Ms, std::string sWhat) {
  _Watch = std::thread([this, Ms, sWhat] {
    std::unique_lock<std::mutex> Lock(_Mutex);
    if (_Done.wait_for(Lock, std::chrono::milliseconds(Ms), [this] { return _bDone; })) return;
    fprintf(stderr, "time limit of %d ms passed: %s\n", Ms, sWhat.c_str());
    fflush(stderr);
    std::abort();
  });
}

CTestDeadline::~CTestDeadline() {
  {
    std::lock_guard<std::mutex> Lock(_Mutex);
    _bDone = true;
  }
  _Done.notify_one();
  _Watch.join();
}
