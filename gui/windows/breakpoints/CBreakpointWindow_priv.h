// Internals of the breakpoint window for white-box tests.
#pragma once

#include <set>

#include "core/types.h"

// Bytes of one record of a list job's dynamic parameter; 0 for other types.
U32 BPWIN_GetListRecordSize(I32 JobType);
// Whether a completion of the type can end one of the window's pending jobs.
bool BPWIN_IsCountedJob(I32 JobType);
// The sequence numbers of the window's pending jobs.
std::set<U64>& BPWIN_PendingJobs();
