// CODE_: function code analysis. Walks the program's code instruction by instruction through
// the core support module (core/coreif.h) for each instruction's size and disassembly text,
// and answers how many instructions lie in a range or a list of ranges, which addresses start
// instructions, the text of an instruction and where a disassembly must start to keep in step
// with the instruction stream.
//
// Texts are cached per address and counts per range and per list of ranges until
// CODE_ResetCaches (a new program file, a reconfigured core, a new disassembler). Ranges of
// CODE_MAX_RANGE_SIZE bytes or more are refused with a warning. GUI thread only; the symbol
// queries it calls take the symbol-database mutex themselves.
#pragma once

#include <QString>

#include "core/qutil.h"
#include "core/types.h"

enum : U64 { CODE_MAX_RANGE_SIZE = 100000000 }; // bytes; larger ranges are not analysed

// A range [Start, End) of CODE_AnalyzeRanges.
struct CODE_RANGE {
  U64 Start; // first address
  U64 End;   // first address after the range
};

// The size of the instruction (or data item) at the address, at least the core's minimum
// instruction size; caches its text.
U32 CODE_AnalyzeInst(U64 Addr);
// The cached text; empty when none is cached or for the address all ones.
QString CODE_GetInstText(U64 Addr);
bool CODE_HasInstText(U64 Addr);

// Analysed instructions (instruction-info records of non-zero size, not data) at the aligned
// addresses of [Start, End); cached. 0 when End is below Start or the range is too large.
U64 CODE_GetInstCount(U64 Start, U64 End);
// The sum of CODE_GetInstCount over the ranges; cached under the whole list.
U64 CODE_GetInstCountOfRanges(const QAddrRanges& Ranges);

// Walks [Start, End) from Start rounded down to the alignment and writes the first Capacity
// instruction starts into paAddrs (their number into *pNumAddrs when not null). 0; -1 when
// Start is not below End or the range is too large.
I32 CODE_GetInstAddrs(U64 Start, U64 End, U32 Capacity, U64* paAddrs, U32* pNumAddrs = nullptr);
// Walks each range whose start is below its end (texts cached): the number walked; -1 for a
// null array.
I32 CODE_AnalyzeRanges(U32 NumRanges, const CODE_RANGE* paRanges);
// Walks the innermost function at the address: the walk's result; -1 without a function, for
// an empty one or one below the code image.
I32 CODE_AnalyzeFunc(U64 Addr);
// The address from which a disassembly reaches the address in step: the later of its mapping
// region's start and its function symbol, else its code image segment's start; the address
// itself outside the code image or when that lies more than 10,000 bytes before it.
U64 CODE_FindDasmSyncAddr(U64 Addr);

// Empties both caches.
void CODE_ResetCaches();
