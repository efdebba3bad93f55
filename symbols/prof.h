// PROF_: code profile statistics. For every instruction address, how often it was fetched and
// how often it was fetched but not executed (a conditional instruction whose condition
// failed), and what follows from these: execution counts and states, covered instructions,
// covered lines and the markers of the source and disassembly side bars.
//
// Four statistics arrays (core/inststat.h) hold the counts: fetches and not-executed counts
// recorded from the target, and the same two loaded from a debug snapshot. An address's fetch
// count F is the sum of both fetch arrays, its not-executed count N the sum of the other two.
// The arrays follow the core's code address size: created 32-bit before any core is set up,
// they are re-created (counts kept) when a core with wider addresses appears.
//
// Range figures are computed on demand over the aligned addresses of a range and cached when
// the range is wider than 4 bytes; a change of counts drops the cached figures of the ranges
// that hold the address, found through an interval tree (core/itree.h). Requests above
// PROF_MAX_SIZE bytes or addresses are refused with a warning. No locking: GUI thread only.
#pragma once

#include "core/qutil.h"
#include "core/types.h"

struct INSTSTAT_ARRAY;

enum : U64 { PROF_MAX_SIZE = 10000000 }; // bytes of a range, addresses of a batch

// The four arrays, in their order of creation.
enum PROF_TABLE : int {
  PROF_FETCH = 0,           // fetch counts recorded from the target since the last reset
  PROF_NOT_EXEC = 1,        // not-executed counts recorded from the target
  PROF_LOADED_FETCH = 2,    // fetch counts loaded from a debug snapshot
  PROF_LOADED_NOT_EXEC = 3, // not-executed counts loaded from a debug snapshot
  PROF_NUM_TABLES = 4,
};

// Execution states of one address.
enum PROF_EXEC_STATE : int {
  PROF_NOT_FETCHED = 0,     // F is 0
  PROF_NEVER_EXECUTED = 1,  // N is at least F
  PROF_ALWAYS_EXECUTED = 2, // N is 0
  PROF_PARTLY_EXECUTED = 3, // otherwise
};

// Coverage classes of a source line (PROF_GetLineCoverage).
enum PROF_LINE_CLASS : int {
  PROF_LINE_NOT_FETCHED = 0, // no instruction of the line was fetched
  PROF_LINE_PARTLY = 1,      // some instruction of a fetched block was never fetched
  PROF_LINE_COVERED = 2,     // fully covered
  PROF_LINE_COND_ALWAYS = 3, // a conditional instruction always executed
  PROF_LINE_COND_NEVER = 4,  // a conditional instruction never executed
};

// The code profile model's exclusion test: true when its filters exclude the instruction at
// the address. The model installs it; null removes it.
typedef bool PROF_EXCLUDE_FUNC(U64 Addr);
void PROF_SetExcludeFunc(PROF_EXCLUDE_FUNC* pfExclude);
// False while no model is installed, and for the address all ones.
bool PROF_ExcludeTest(U64 Addr);

// ---- Recording and reset ----

// Creates the four arrays for the core's current address size (replacing earlier ones), the
// interval tree, and resets.
void PROF_Init();
// Destroys the arrays and frees the caches; the statistics are then absent.
void PROF_Exit();
// The array of a table (for the snapshot code); null before PROF_Init.
INSTSTAT_ARRAY* PROF_GetTable(int Table);
// Counts one fetch of each address, except the exception-return values 0xFFFFFFF0 to
// 0xFFFFFFFF of 32-bit cores; T0's stamp grows by the number counted.
void PROF_AddFetches(U32 NumAddrs, const U64* paAddrs);
// Replaces the counts of First, First + A, ... (A the instruction alignment) and the two
// stamps with the totals.
void PROF_SetCounts(U64 First, U32 Num, U64 FetchTotal, U64 NotExecTotal, const U64* paFetchCounts,
                    const U64* paNotExecCounts);
// Clears the counts and stamps of all four arrays, then the caches.
void PROF_Reset();
// How many resets there were: a reader that asked the probe for counts before a reset drops
// the answer when it arrives after it.
U64 PROF_GetResetCount();
// Empties the cached figures and the interval tree.
void PROF_ClearCaches();

// ---- Queries; a range with start all ones or its end below its start gives 0 ----

U64 PROF_GetTotalFetchCount(); // stamps of both fetch arrays; 0 = no profile data
// The table's count plus its partner's (PROF_NOT_EXEC with PROF_LOADED_NOT_EXEC, any other
// with PROF_LOADED_FETCH).
U64 PROF_GetCount(int Table, U64 Addr);
U64 PROF_GetExecCount(U64 Addr); // F - N, 0 when N exceeds F
int PROF_GetExecState(U64 Addr); // PROF_EXEC_STATE
// Partly executed, or always executed and not conditional.
bool PROF_IsInstCovered(U64 Addr);

// Figures of [Start, End); an empty range stands for one minimum-size instruction.
U64 PROF_GetRangeFetchCount(U64 Start, U64 End);
U64 PROF_GetRangesFetchCount(const QAddrRanges& Ranges);
U64 PROF_GetRangeNotExecCount(U64 Start, U64 End);
U64 PROF_GetRangeRunCount(U64 Start, U64 End); // fetches - not executed, at least 0
U64 PROF_GetRangeCoveredInstCount(U64 Start, U64 End);
U64 PROF_GetRangeOneWayCondCount(U64 Start, U64 End); // conditionals never or always executed
// Lines (told apart by number) of the analysed instructions of the range: fully covered ones,
// and those with a fetched and an uncovered address. 0 without a core support plug-in.
U64 PROF_GetRangeCoveredLineCount(U64 Start, U64 End);
U64 PROF_GetRangePartialLineCount(U64 Start, U64 End);
// The figures above of one range from a single walk of its counts, each equal to its own
// query's answer; what a function's statistics read. Cached as a set, dropped with the others.
// A request above PROF_MAX_SIZE warns once.
struct PROF_RANGE_FIGURES {
  U64 FetchCount = 0;          // PROF_GetRangeFetchCount
  U64 NotExecCount = 0;        // PROF_GetRangeNotExecCount
  U64 RunCount = 0;            // PROF_GetRangeRunCount
  U64 CoveredInsts = 0;        // PROF_GetRangeCoveredInstCount
  U64 OneWayConds = 0;         // PROF_GetRangeOneWayCondCount
  U64 CoveredLines = 0;        // PROF_GetRangeCoveredLineCount
  U64 PartialLines = 0;        // PROF_GetRangePartialLineCount
  U64 FirstFetchCount = 0;     // PROF_GetCount(PROF_FETCH, Start): a function's run count
  U64 DataFetchedInsts = 0;    // PROF_GetRangesFetchedInstCount of the range's data pieces
  U64 DataExecutedLines = 0;   // PROF_GetRangesExecutedLineCount of them
  bool HasDataFigures = false; // the two data figures were asked for and are set
};
PROF_RANGE_FIGURES PROF_GetRangeFigures(U64 Start, U64 End);
// The same with the data figures of DataPieces, the data pieces of [Start, End)
// (ELF_GetRangeDataPieces), cached with the rest: a count changed inside the range drops both.
PROF_RANGE_FIGURES PROF_GetRangeFiguresWithData(U64 Start, U64 End, const QAddrRanges& DataPieces);
// The PROF_LINE_CLASS of the line blocks of the source line at Start within [Start, End).
int PROF_GetLineCoverage(U64 Start, U64 End);
// Fetched addresses of a range; a range of size 0 gives 1 when its start has a source line.
U64 PROF_GetRangeFetchedInstCount(const CAddrRange& Range);
U64 PROF_GetRangesFetchedInstCount(const QAddrRanges& Ranges);
// Distinct line numbers with fetched instructions over the ranges.
U64 PROF_GetRangesExecutedLineCount(const QAddrRanges& Ranges);

// A side-bar marker in the profile colours (core/styleids.h): filled with the first colour when
// both are equal, else split along its diagonal. The widgets draw it (gui/widgets/profpixmap.h).
struct PROF_MARKER {
  I32 FirstColor;  // colour id of the upper-left triangle
  I32 SecondColor; // colour id of the lower-right triangle
};
// The marker of an instruction or of the line blocks at Start within [Start, End): false when
// there is nothing to show.
bool PROF_GetInstCoverageMarker(U64 Addr, PROF_MARKER* pMarker);
bool PROF_GetLineCoverageMarker(U64 Start, U64 End, PROF_MARKER* pMarker);
