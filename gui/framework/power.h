// POWER_: the power sample store. It holds the target-current samples of the probe's power
// trace (channel 0) and their running average, and converts between sample index, time and
// display text. Program-wide module state, filled by the view's stream reads (viewstreams.h)
// and read by the power sampling window's table model and by the timeline's power pane. GUI
// thread only, no locks.
//
// Times are picoseconds unless said otherwise; sample time stamps are microsecond counters;
// values are shown in milliamperes.
#pragma once

#include <QString>

#include "core/fifo.h"
#include "core/types.h"

// One record of both stores (a little-endian U64): bits 0-31 the re-based time stamp in
// microseconds; bits 32-63 the probe's value (raw store, units of 1/ValueScale ampere) or the
// running average as an IEEE single-precision float (average store).
typedef U64 POWER_SAMPLE;

enum : U32 {
  POWER_ITEM_SIZE = 8, // bytes per record
  POWER_KEY_SIZE = 4,  // the time stamp, at offset 0
};

struct POWER_STORE {
  FIFO_BUFFER RawSamples; // raw records
  FIFO_BUFFER AvgSamples; // running-average records; size 0 while the average is off
  int AvgFilterLen;       // running-average window in samples: 0 (off), 10, 100 or 1000
  int ValueScale;         // 1000: values in mA; 1,000,000: in microamperes; 0 before a start
  bool UniformSpacing;    // sample times are index x SamplePeriod
  I64 SamplePeriod;       // ps, used while UniformSpacing is set
  U64 PeriodStamp;        // TotalWritten of RawSamples when SamplePeriod was derived
  U32 TimeStampOffset;    // subtracted from every incoming time stamp
  bool RestartPending;    // the next block is the first after a (re)start of the trace
  I64 PaneTimeOffset;     // start of the power pane on the timeline's time axis (ps)
  U64* pScratch;          // re-based copy of the block being added; grows, never shrinks
  U64 ScratchBytes;       // its size in bytes
};

// The module state (one store per program).
POWER_STORE* POWER_GetStore();

// The table model's preparation: item size 8, key at 0 of size 4, sizes rounded up to a
// multiple of 8, contents and positions cleared.
void POWER_PrepareStores();
// Resizes the raw store (and the average store while the average is on) to NumSamples
// records. A size that overflows or cannot be allocated keeps the old stores and logs one
// warning; false then.
bool POWER_SetMaxSamples(U64 NumSamples);

// Takes a block of probe records; returns the bytes appended to the raw store.
U64 POWER_AddSamples(const U64* pSamples, U32 NumSamples);
// Appends one average record per sample of a re-based run.
void POWER_UpdateAverage(int NumSamples, const U64* pSamples, bool UseStoredForLeaving);
// Sets the filter length and rebuilds the average store, between the model's reset brackets.
void POWER_SetAvgFilterLen(int Len);
void POWER_UpdateSamplePeriod();
// The period in whole microseconds of the sampling-speed choice nearest to StepUs.
I64 POWER_GetNearestPeriod(I64 StepUs);
// Channel 0 the raw value, any other channel the average; in mA.
double POWER_GetSampleValue(int Channel, U64 Idx);
// Time in ps of sample Idx relative to the oldest stored sample.
I64 POWER_GetSampleTime(U64 Idx);
// Index of the sample at a time (ps) relative to the oldest stored sample.
U64 POWER_TimeToSampleIdx(U64 TimePs);
QString POWER_ValueToStr(int Channel, U64 Idx, bool WithUnit);
QString POWER_AvgValueToStr(U64 Idx);
// Absolute time of the sample in seconds with six decimals.
QString POWER_TimeToStr(U64 Idx);
// Time of the sample relative to the nearest time reference at or before it (the function the
// timeline installs; without one, the time itself).
QString POWER_RelTimeToStr(U64 Idx);
// Empties both stores and keeps their sizes.
void POWER_ClearStore();

// Records held by a store and the record at an index counted from the oldest (0 when
// unreadable).
U64 POWER_NumStored(const FIFO_BUFFER* pFifo);
POWER_SAMPLE POWER_ReadRecord(const FIFO_BUFFER* pFifo, U64 Idx);

// The bisection over the raw store's first n time stamps (as plain 32-bit values) that the
// time searches share: it narrows Lo ... Hi around Target and stops early once the stamp at
// Lo (or, with StopAtHi, at Hi) equals it.
struct POWER_BISECT {
  U64 Lo, Hi;       // the bounds reached
  U64 KeyLo, KeyHi; // their stamps as last read (0 before a read)
};
POWER_BISECT POWER_BisectStamps(U64 Target, U64 n, bool StopAtHi);

// Brackets that POWER_SetAvgFilterLen runs around its rebuild (the table model's reset);
// null: none.
typedef void POWER_RESET_FUNC(bool Begin);
void POWER_SetResetFunc(POWER_RESET_FUNC* pfReset);

// The time (ps) minus the nearest time reference at or before it, as the timeline keeps them;
// null: no references.
typedef I64 POWER_TIME_SINCE_REF_FUNC(I64 TimePs);
void POWER_SetTimeSinceRefFunc(POWER_TIME_SINCE_REF_FUNC* pfTimeSinceRef);
