// DSAMPLE_: the data sampling engine. The probe's high-speed sampling reads a fixed set of
// memory ranges at a set rate and delivers per instant a U32 time stamp (µs) and the bytes of
// the ranges; this module turns the sampled expressions into those ranges, converts the
// probe records into sample records (DSAMPLE_RECORD) kept in a ring, and answers questions
// about the samples by index and by time.
//
// The expression list belongs to the data sampling window's setup model, which registers it
// here; the view's data sampler (CDataSampler, viewstreams.h) fills the ring. Program-wide
// state, GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include "core/fifo.h"
#include "core/qutil.h"
#include "core/types.h"

class CExpression;

enum : U32 {
  DSAMPLE_READ_SIZE = 200000,     // bytes of one probe read
  DSAMPLE_READ_TIMER_MS = 20,     // single-shot read timer
  DSAMPLE_MAX_START_RANGES = 256, // pairs of one start request
  DSAMPLE_EMPTY_READS_BEFORE_HALT_CHECK = 4,
  DSAMPLE_STAMP_SIZE = 4,      // U32 time stamp that opens a probe record
  DSAMPLE_LAST_STATISTIC = 10, // the statistic kinds are 0 ... 10 (the graph table's)
};

const I64 DSAMPLE_DEFAULT_PERIOD = 1000000000000ll; // 1 s in picoseconds

// The head of a sample record as stored in the ring (packed, 8 + 8·n bytes): the Timestamp,
// then the F64 value of expression e at offset 8 + 8·e.
struct DSAMPLE_RECORD {
  U64 Timestamp; // probe stamp extended to 64 bits, µs
};

// ---- Set-up ----

// The expression list the engine samples (null: none).
void DSAMPLE_SetExpressions(QList<CExpression>* pExpressions);
I32 DSAMPLE_GetNumExpressions();
// Resizes the ring to KBytes x 1000 bytes (the data limit preference) and empties it; a size
// that cannot be had leaves the ring without storage. 0 or -1.
I32 DSAMPLE_SetDataLimit(U64 KBytes);
// Lays the ring out for the current expression count and empties it.
void DSAMPLE_ResetBuffer();
// Empties the ring and forgets the last stamp (TimeBase stays).
void DSAMPLE_ResetSamples();
// Sampled ranges: sorted and merged copies; RangeBytes is the sum of their sizes.
void DSAMPLE_SetRanges(const QAddrRanges& Ranges);
QAddrRanges DSAMPLE_GetRanges();
U32 DSAMPLE_GetRangeBytes();
// Evaluates every expression in the empty scope, merges the ranges read and lays the ring out.
void DSAMPLE_RebuildRanges();
// Empties the ranges, RangeBytes and LastStamp (the expression list is cleared by its owner).
void DSAMPLE_Clear();
// The start request's {start, end} pairs in range order; false (pairs empty) when there are
// more than DSAMPLE_MAX_START_RANGES ranges.
bool DSAMPLE_GetStartPairs(QVector<U64>* pPairs);
// Interval of the probe in µs for a rate in Hz (0 for 0 Hz).
I32 DSAMPLE_GetIntervalUs(U64 RateHz);

// Whether a text can be sampled; on refusal the catalogue text with the expression.
bool DSAMPLE_CheckExpression(const QString& Text, QString* pMessage);

// ---- Spacing and time offset ----
void DSAMPLE_SetUniformSpacing(bool On);
bool DSAMPLE_GetUniformSpacing();
void DSAMPLE_SetTimeOffset(I64 Picoseconds);
I64 DSAMPLE_GetTimeOffset();
I64 DSAMPLE_GetNominalPeriod();
void DSAMPLE_UpdateNominalPeriod();
// The sampling period of the speed choices nearest to an average (µs); ties keep the earlier.
I64 DSAMPLE_GetNearestPeriod(U64 AverageUs);

// ---- Sample queries ----
FIFO_BUFFER* DSAMPLE_GetRing();
U64 DSAMPLE_GetCount();    // samples held
U64 DSAMPLE_GetCapacity(); // the ring's NumItems
U64 DSAMPLE_GetTimestamp(U64 Index);
double DSAMPLE_GetValue(I32 Expr, U64 Index);
// Picoseconds from the first sample held (uniform spacing or time stamps).
I64 DSAMPLE_GetSampleTime(U64 Index);
// The sample at a time in picoseconds from the first sample held.
U64 DSAMPLE_GetSampleIndex(U64 Time);
QString DSAMPLE_FormatTime(U64 Index);    // table text, U+2212 for negative times
QString DSAMPLE_FormatTimeCsv(U64 Index); // seconds with six decimals
// Kinds 0 to 10 of the data pane's graph of the row, from the function the timeline installs;
// others, or without one, 0.
double DSAMPLE_GetStatistic(I32 Row, I32 Kind);
typedef double DSAMPLE_STATISTIC_FUNC(I32 Row, I32 Kind);
void DSAMPLE_SetStatisticFunc(DSAMPLE_STATISTIC_FUNC* pfStatistic);

// ---- Conversion ----

// Converts whole probe records and writes them into the ring: the bytes written, 0 when
// nothing was stored.
U64 DSAMPLE_ConvertHSSData(const U8* pData, U32 NumBytes);
// The value of an expression over one record's range bytes (0 when it cannot be had).
double DSAMPLE_EvaluateRecord(CExpression& Expr, const U8* pRangeBytes);
