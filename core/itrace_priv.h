// Internals of the instruction-trace store, for its white-box tests.
#pragma once

#include "core/itrace.h"

// The store.
struct ITRACE_STORE {
  CHUNKBUF Insts;      // U64 instruction addresses by index, newest first
  CHUNKBUF Timestamps; // time stamps, index ascending (cycle count descending)
  CHUNKBUF Bounds;     // U64 block boundaries ascending: boundary k is the index after block k
  CHUNKBUF Values;     // I32 block values, parallel to the boundaries
  U64 MaxInsts;        // most instructions kept
  U64 CpuFreq;         // CPU frequency in Hz, at least 1 once set up
  U64 InstInsertPos;   // index at which the next batch of the read sequence goes
  U64 TsInsertPos;     // time-stamp position at which its time stamps go
  bool HasLastTs;      // a time stamp was accepted in the current read sequence
  U64 LastTsCycles;    // cycle count of that time stamp
  U32 LastTsIndex;     // instruction index of that time stamp
};

const ITRACE_STORE* _ITRACE_GetStore();

// The instruction index of a stored time stamp: the 32-bit sum of its two index fields.
inline U32 _ITRACE_TsIndex(const YELKIN_STRACE_TIMESTAMP_INFO& Ts) {
  return Ts.InstIndex + Ts.BatchPos;
}

// Clears the flag that lets the invalid time stamp warning out once per run.
void _ITRACE_ResetReported();
