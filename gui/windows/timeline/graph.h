// GRAPH_: the program-wide table of the curves of the timeline's graph panes.
//
// Per pane up to GRAPH_MAX_GRAPHS records describe one curve each (name, unit, value format,
// colour, scale, visibility), its running statistics and a cache of value extremes over
// blocks of GRAPH_BLOCK_SIZE samples. The samples stay with their producer; the table reads
// them only through the six operations of the pane's GRAPH_SOURCE. Any access by a bad
// (pane, index) yields a spare record with the defaults, so bad queries answer defaults.
//
// Pane 0 holds the data graphs, pane 1 the power graphs (which keep blocks, no statistics).
// GUI thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include "core/types.h"

enum : I32 {
  GRAPH_NUM_PANES = 3,
  GRAPH_MAX_GRAPHS = 100,
  GRAPH_BLOCK_SIZE = 100,
  GRAPH_PANE_DATA = 0,
  GRAPH_PANE_POWER = 1,
  GRAPH_NUM_COLORS = 20,
};

// Start values of the extremes: the largest single-precision value.
const double GRAPH_FLT_MAX = 3.4028234663852886e+38;
// Tolerance of comparisons of sampled values: 1e-15 held in single precision.
const float GRAPH_EPSILON = 1e-15f;

// Kinds of GRAPH_GetGraphStatistic.
enum GRAPH_STAT : I32 {
  GRAPH_STAT_COUNT = 0,           // samples held
  GRAPH_STAT_LAST_TIME = 1,       // time of the last sample
  GRAPH_STAT_LAST_VALUE = 2,      // raw value of the last sample
  GRAPH_STAT_MIN = 3,             // Min
  GRAPH_STAT_MAX = 4,             // Max
  GRAPH_STAT_AVERAGE = 5,         // Average
  GRAPH_STAT_NUM_CHANGES = 6,     // NumChanges
  GRAPH_STAT_MIN_CHANGE = 7,      // MinChange
  GRAPH_STAT_MAX_CHANGE = 8,      // MaxChange
  GRAPH_STAT_MAX_DELTA = 9,       // MaxDelta
  GRAPH_STAT_MAX_DELTA_INDEX = 10 // MaxDeltaIndex
};

// Extremes of a run of contiguous samples.
struct GRAPH_BLOCK {
  I32 Start;  // index of the first sample
  I32 Count;  // samples in the block, 1 to GRAPH_BLOCK_SIZE
  double Min; // lowest raw value
  double Max; // highest raw value
};

// The sample-access operations of one pane; a missing one answers 0 (GetSampleIndex: -1).
struct GRAPH_SOURCE {
  U64 (*pfGetSampleCount)();                        // samples held now
  U64 (*pfGetCapacity)();                           // samples the ring can hold
  U64 (*pfGetSampleTime)(U64 Index);                // picoseconds from the pane's first sample
  double (*pfGetSampleValue)(I32 Graph, U64 Index); // raw value of a graph at a sample
  I64 (*pfGetSampleIndex)(U64 Time);                // last sample not after the time
  I32 (*pfGetDisplayFormat)(I32 Graph);             // display format of a graph's values
};

struct GRAPH_INFO {
  I32 Index = 0;                          // position in the pane; the source's graph number
  I32 Pane = 0;                           // selects the GRAPH_SOURCE
  QList<GRAPH_BLOCK> Blocks;              // the block cache, oldest first
  double Min = GRAPH_FLT_MAX;             // lowest raw value seen
  double Max = -GRAPH_FLT_MAX;            // highest raw value seen
  double MinChange = GRAPH_FLT_MAX;       // smallest difference of consecutive values
  double MaxChange = -GRAPH_FLT_MAX;      // largest such difference
  double Average = 0;                     // average raw value over all samples
  I64 MaxDelta = 0;                       // largest time between consecutive samples (ps)
  I64 MaxDeltaIndex = 0;                  // index of the later sample of that pair
  U64 NumChanges = 0;                     // consecutive pairs whose values differ
  double LastValue = 0;                   // the newest raw value taken into the statistics
  bool HasLastValue = false;              // LastValue holds one
  QColor Color = QColor(Qt::transparent); // transparent: the palette colour of Index
  QStringList Label;                      // value label text at the mouse time, at most one line
  QString Name;                           // for data graphs the sampled expression
  QString Unit;                           // unit of the values ("mA" for power graphs)
  QRect LabelRect;                        // the placed label box; null rectangle when none
  double Scale = 1.0;                     // drawing factor; 0 and 1 leave values unscaled
  bool Visible = true;                    // drawn and labelled
  I32 TypeHandle = 0;                     // value format, passed to the value formatter
  I32 BaseType = 0;                       // base type code
  I32 ValueSize = 0;                      // value size in bytes
  bool IsSigned = false;                  // signedness
};

// ---- The table ----

// The record of (pane, index), or the spare record for a bad pane or index.
GRAPH_INFO& GRAPH_Get(I32 Pane, I32 Index);
I32 GRAPH_GetCount(I32 Pane);
// Sets the count of a pane (clamped to 0 ... GRAPH_MAX_GRAPHS); 0 empties it before refill.
void GRAPH_SetCount(I32 Pane, I32 Count);
// Registers the source of a pane (null: every operation missing).
void GRAPH_SetSource(I32 Pane, const GRAPH_SOURCE* pSource);
// Empties every pane, forgets the sources and restores the spare record (tests, exit).
void GRAPH_ResetTable();
// The pane source's operations, with the answers of a missing one (0; the index -1).
U64 GRAPH_GetSampleCount(I32 Pane);
U64 GRAPH_GetSampleTime(I32 Pane, U64 Index);
I64 GRAPH_GetSampleIndex(I32 Pane, U64 Time);
I32 GRAPH_GetDisplayFormat(I32 Pane, I32 Graph);

// ---- Pane operations (the painter of a pane calls them with its pane) ----

// Appends a graph with its block cache and statistics over the samples held; -1 when the
// pane is full, else the new index.
I32 GRAPH_AddGraph(I32 Pane, const QString& Name, I32 TypeHandle, I32 BaseType, I32 ValueSize,
                   bool IsSigned, const QString& Unit);
// Color, or the palette colour of the index when Color is transparent.
QColor GRAPH_GetGraphColor(I32 Pane, I32 Index);
// The same for the record as last filled, also past the pane's count: a pane emptied for a
// refill keeps its records until they are overwritten, so a rebuild can carry colours over.
QColor GRAPH_GetKeptColor(I32 Pane, I32 Index);
// One value of a graph by kind (GRAPH_STAT); other kinds 0.
double GRAPH_GetGraphStatistic(I32 Pane, I32 Index, I32 Kind);
// Extremes of the visible graphs between two times of the shared axis; Origin is the time of
// the pane's first sample on that axis. (0, 0) when no graph contributes.
void GRAPH_GetValueRange(I32 Pane, I64 Origin, I64 From, I64 To, double* pLow, double* pHigh);
// Every Color of the pane to transparent.
void GRAPH_ResetColors(I32 Pane);
// GRAPH_ResetStatistics for every graph of the pane.
void GRAPH_ResetPaneStatistics(I32 Pane);
// The Unit of graph 0 when all graphs of the pane share it, else empty.
QString GRAPH_GetCommonUnit(I32 Pane);
// Palette colour n mod 20; black for a negative n.
QColor GRAPH_GetDefaultColor(I32 n);

// ---- Record operations ----

void GRAPH_ResetStatistics(GRAPH_INFO& Info);
// Feeds the samples First ... First + Count - 1 that arrived since the last call.
void GRAPH_UpdateStatistics(GRAPH_INFO& Info, U64 First, U32 Count);
// The block-cache part of it, with the drop of samples the source's ring overwrote.
void GRAPH_UpdateBlocks(GRAPH_INFO& Info, U64 First, U64 Count);
I64 GRAPH_GetCoveredSampleCount(const GRAPH_INFO& Info);
// The block holding the sample; -1 before the first block or without blocks.
I32 GRAPH_FindBlock(const GRAPH_INFO& Info, I64 Sample);
// Raw extremes from the sample at From up to, not including, the sample at To (source times).
void GRAPH_GetMinMax(const GRAPH_INFO& Info, U64 From, U64 To, double* pLow, double* pHigh);
// The same between two sample indexes (as GRAPH_GetSampleIndex gives them for the two times).
void GRAPH_GetMinMaxOfSamples(const GRAPH_INFO& Info, I64 a, I64 b, double* pLow, double* pHigh);
double GRAPH_GetScaledValue(const GRAPH_INFO& Info, U64 Sample);
// The scaled extreme of larger magnitude over the range.
double GRAPH_GetPeakValue(const GRAPH_INFO& Info, U64 From, U64 To);
