// SIMPOWER_: the power trace of a board: the supply current that the device's model gives
// for each cycle (running, with data accesses; asleep in WFI; in deep sleep), averaged over
// sample periods of simulated time, with a fixed ripple of up to +-0.5 % drawn from a hash
// of the sample number. Sample k covers the cycles from start + k x period to start +
// (k + 1) x period and is queued when that period ends. Time spent halted or unpowered is
// not on the cycle line, so it makes no samples. Everything here runs under the core lock.
#pragma once

#include <deque>

#include "core/types.h"
#include "platform/probe/sim_device.h"

enum : U32 {
  SIMPOWER_QUEUE_SAMPLES = 1u << 20, // samples the queue holds
  SIMPOWER_MIN_PERIOD_US = 5,
  SIMPOWER_MAX_PERIOD_US = 1000
};

// What the core did during the cycles being accounted.
enum SIMPOWER_MODE { SIMPOWER_RUN, SIMPOWER_SLEEP, SIMPOWER_DEEP_SLEEP };

struct SIMPOWER {
  SIMDEV_POWER Model;    // the device's current model
  U32 ClockKHz;          // core clock
  U32 PeriodUs;          // sample period of the set-up
  bool Active;           // between Start and Stop
  U32 RunPeriodUs;       // sample period of the running trace (the set-up at its start)
  U64 StartCycle;        // start of sample 0
  U64 Index;             // sample being accumulated
  U64 PeriodStart;       // its first cycle
  U64 PeriodEnd;         // the cycle after its last, U64 max while stopped
  U64 Last;              // cycles accounted up to here
  U64 LastAccesses;      // data accesses accounted up to here
  U64 Charge;            // charge of the sample so far, nanoamperes x cycles
  std::deque<U64> Queue; // samples not yet read
};

void SIMPOWER_Init(SIMPOWER* p, const SIMDEV* pDev);
// Period of the sampling frequency FreqHz (> 0): round(10^6 / FreqHz) microseconds within
// 5..1000, used from the next start; returns the frequency that period gives, 10^6 / period.
U32 SIMPOWER_SetUp(SIMPOWER* p, U32 FreqHz);
// Starts at Cycles, Accesses being the board's data-access count; empties the queue.
void SIMPOWER_Start(SIMPOWER* p, U64 Cycles, U64 Accesses);
U32 SIMPOWER_Stop(SIMPOWER* p); // returns the samples still queued
void SIMPOWER_Flush(SIMPOWER* p);
U64 SIMPOWER_NextDeadline(const SIMPOWER* p);
// The cycles since the last call up to Cycles were spent in Mode; Accesses is the board's
// data-access count (its growth since the last call counts in the sample in progress).
void SIMPOWER_Account(SIMPOWER* p, U64 Cycles, U64 Accesses, SIMPOWER_MODE Mode);
// Copies up to NumItems samples: stamp in microseconds in bits 0-31, microamperes in 32-63.
U32 SIMPOWER_Read(SIMPOWER* p, U64* paData, U32 NumItems);
