// ITRACE_: the instruction-trace store, one instance in module storage.
//
// Holds the executed instructions the probe delivered, newest first: instruction index 0 is
// the most recent, larger indices are older, and every insertion in front raises the index of
// what is stored. Some instructions carry a time stamp (a cycle count); between and beyond
// them, positions and cycles are converted by interpolation. The instructions fall into trace
// blocks, block 0 the newest; each block has the value given when it was opened. At most a
// maximum number of instructions is kept, the oldest go first.
//
// Batches of one read sequence are inserted one after the other, each behind the previous
// (older) but in front of what earlier sequences stored; a new sequence starts again at 0.
//
// The store saves itself into a snapshot stream as one section (little-endian): U64 magic
// ITRACE_MAGIC, U64 size of what follows (112 + 8 x boundaries + 4 x values + 8 x
// instructions + 16 x time stamps), then four record-buffer sections: the block boundaries
// (U64), the block values (I32), the instruction addresses (U64), the time stamps (16 bytes).
//
// No lock: the trace window, the timeline and the snapshot code use it from the GUI thread.
#pragma once

#include "core/chunkbuf.h"
#include "core/trace_timestamp.h"
#include "core/types.h"

const U64 ITRACE_MAGIC = 0xCB43CDDD93231053ull;

// Severities of the log callback.
enum ITRACE_SEVERITY : int {
  ITRACE_LOG_ERROR = 0,
  ITRACE_LOG_WARNING = 1,
  ITRACE_LOG_INFO = 2,
};

// Receives the store's reports; the trace window sets it. While it is null, nothing is
// reported.
typedef void ITRACE_LOG_FUNC(const char* sText, int Severity);
extern ITRACE_LOG_FUNC* ITRACE_LogCallback;

// Stores the maximum instruction count and the CPU frequency (0 is stored as 1) and sets up
// an empty store.
void ITRACE_Init(U64 MaxInsts, U64 CpuFreq);
// Empties the store and sets the maximum and the frequency to 0.
void ITRACE_Exit();
// Frees every record and sets both insert positions to 0; the maximum, the frequency and the
// time-stamp check of the read sequence stay.
void ITRACE_Clear();

// Adds a batch of NumAddrs instruction addresses (newest first) with the time stamps of some
// of them (InstIndex counts within this batch; their BatchPos fields are overwritten). A new
// read sequence inserts at index 0 and opens a block unless ContinueBlock is set; otherwise
// the batch goes behind the previous one of the sequence and enlarges its block. To make
// room, the oldest instructions are dropped, never those of the block being extended; of a
// batch that still does not fit, the newest addresses are kept. Time stamps that are not
// older than the last one accepted in the sequence (lower cycle count, higher index) are
// dropped; the first such of the program's run is reported as a warning. Returns the number
// of addresses added; *pNumDropped (optional) gets the number of stored instructions dropped.
U64 ITRACE_AddInsts(U64 NumAddrs, const U64* paAddrs, U64 NumTimestamps,
                    YELKIN_STRACE_TIMESTAMP_INFO* paTimestamps, bool NewSequence,
                    bool ContinueBlock, I32 BlockValue, U64* pNumDropped);

// Instructions from the index to the end of its block; 0 when no block boundary follows.
// Blocks are walked by starting at index 0 and adding each result until it is 0.
U64 ITRACE_GetInstsToBlockEnd(U64 Index);
// The value of a block; -1 for a number that is not below the number of blocks.
I32 ITRACE_GetBlockValue(I64 Block);

// The cycle count at a (fractional) instruction index: a time stamp's own count, or an
// inter- or extrapolation (*pInterpolated 1), never below 0 beyond the oldest time stamp.
// With fewer than two time stamps, the instruction count minus the index. Returns 0.
I32 ITRACE_InstToCycles(double Index, double* pCycles, U8* pInterpolated);
// The (fractional) instruction index at a cycle count, the inverse of the above. Returns 0.
I32 ITRACE_CyclesToInst(double Cycles, double* pIndex);

// Writes the section; 0, or -1 (with SNAPSHOT_ErrorText when a buffer failed).
I32 ITRACE_Save(int Handle);
// Reads the section and replaces the store. -2 (nothing consumed, store unchanged) when the
// next section is another one; -1 on failure (with SNAPSHOT_ErrorText when a buffer failed;
// the store is then partly filled). The maximum is not applied to what was loaded.
I32 ITRACE_Load(int Handle);

// The store's counts and settings, read directly by the trace window and the timeline.
U64 ITRACE_GetNumInsts();
U64 ITRACE_GetNumTimestamps();
U64 ITRACE_GetMaxInsts();
U64 ITRACE_GetCpuFreq();
// Change the maximum instruction count and the CPU frequency (0 is stored as 1); the records
// stay.
void ITRACE_SetMaxInsts(U64 MaxInsts);
void ITRACE_SetCpuFreq(U64 CpuFreq);
// The instruction addresses by index, for CHUNKBUF_Read.
const CHUNKBUF* ITRACE_GetInstBuffer();
