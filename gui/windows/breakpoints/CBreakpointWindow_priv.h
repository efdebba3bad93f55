// Internals of the breakpoint window for white-box tests.
#pragma once

#include "core/types.h"

// Bytes of one record of a list job's dynamic parameter; 0 for other types.
U32 BPWIN_GetListRecordSize(I32 JobType);
// Whether a completion of the type lowers the pending counter.
bool BPWIN_IsCountedJob(I32 JobType);
// The pending counter itself.
I32& BPWIN_PendingJobs();
