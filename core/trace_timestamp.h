// The time stamp record of the instruction trace: ties one instruction of a trace read to the
// CPU cycle count at which it executed. The probe library fills Cycles and InstIndex; the
// instruction-trace store fills BatchPos when it inserts the read.
#pragma once

#include <cstddef>

#include "core/types.h"

typedef struct {
  U64 Cycles;    // +0 cycle count at the instruction
  U32 InstIndex; // +8 index of the instruction within the read that delivered it
  U32 BatchPos;  // +12 instruction index at which that read was inserted (0 from the probe)
} YELKIN_STRACE_TIMESTAMP_INFO;
static_assert(sizeof(YELKIN_STRACE_TIMESTAMP_INFO) == 16, "time stamp record size");
static_assert(offsetof(YELKIN_STRACE_TIMESTAMP_INFO, InstIndex) == 8, "time stamp index");
static_assert(offsetof(YELKIN_STRACE_TIMESTAMP_INFO, BatchPos) == 12, "time stamp batch");
