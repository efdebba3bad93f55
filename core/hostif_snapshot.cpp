// Services of the upper layers, the snapshot commands' part. Kept apart from the services that
// take Qt types, so that a program of the procedural modules only (the chunk buffers call these)
// does not need Qt at run time.
#include <atomic>

#include "core/hostif.h"
#include "core/util.h"

namespace {

std::atomic<SNAPSHOT_REPORT_PROGRESS_FUNC*> _pfReportProgress{nullptr}; // any thread calls it
bool _LoadInProgress = false; // a snapshot file is being loaded

} // namespace

char SNAPSHOT_ErrorText[SNAPSHOT_ERROR_TEXT_SIZE];

void SNAPSHOT_SetErrorText(const char* sText) {
  UTIL_StrCopy(SNAPSHOT_ErrorText, sText ? sText : "", sizeof(SNAPSHOT_ErrorText));
}

void SNAPSHOT_SetReportProgressFunc(SNAPSHOT_REPORT_PROGRESS_FUNC* pfReportProgress) {
  _pfReportProgress = pfReportProgress;
}

I32 SNAPSHOT_ReportProgress(U64 NumBytes) {
  SNAPSHOT_REPORT_PROGRESS_FUNC* pf = _pfReportProgress;
  if (pf != nullptr) pf(NumBytes);
  return 0;
}

void SNAPSHOT_SetLoadInProgress(bool InProgress) {
  _LoadInProgress = InProgress;
}

bool SNAPSHOT_IsLoadInProgress() {
  return _LoadInProgress;
}
