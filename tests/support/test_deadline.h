// CTestDeadline: a time limit on a piece of a test. A case that would run for ever (a hang, an
// endless loop, quadratic work on a large input) ends the test program with a message naming
// it instead of blocking the test run until the runner's own time-out.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CTestDeadline {
public:
  // Aborts the process with a message naming sWhat unless destroyed within Ms milliseconds.
  CTestDeadline(int Ms, std::string sWhat);
  ~CTestDeadline();
  CTestDeadline(const CTestDeadline&) = delete;
  CTestDeadline& operator=(const CTestDeadline&) = delete;

private:
  std::mutex _Mutex;
  std::condition_variable _Done;
  bool _bDone = false;
  std::thread _Watch;
};
