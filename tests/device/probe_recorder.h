// A probe function table that records every call made through it (name and arguments, in
// order) and forwards it to an inner table: the library's, or a test's own answers.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "device/probeif.h"

class CProbeRecorder {
public:
  // Installs the recorder in front of a copy of pInner. An entry that is null in pInner is
  // null in the recorder too, so a missing function stays missing.
  explicit CProbeRecorder(const PROBE_API& Inner = *PROBE_GetLibraryAPI());
  // Installs the library's table again.
  ~CProbeRecorder();
  CProbeRecorder(const CProbeRecorder&) = delete;
  CProbeRecorder& operator=(const CProbeRecorder&) = delete;

  // The calls so far, as "Name(arg, ...)": signed integers in decimal, unsigned ones in hex
  // with "0x", texts in double quotes, other pointers as "ptr" or "null". The functions that
  // YELKIN_GetpFunc hands out for ids 10, 12 and 33 are recorded as "Func<id>(...)".
  std::vector<std::string> Calls();
  void Clear();

  void _Add(std::string Call);
  const PROBE_API& _GetInner() const { return _Inner; }

private:
  PROBE_API _Inner;
  PROBE_API _Table;
  std::mutex _Mutex;
  std::vector<std::string> _aCall;
};
