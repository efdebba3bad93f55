// Core::AnalyzeAdd: feeds the instruction-information store from the core support plug-in.
//
// The plug-in's instruction information for each instruction of a range is stored in the
// store (INSTINFO_API) and the analysed bytes are counted. GUI thread, under the device lock
// when the plug-in reads target memory.
#pragma once

#include "core/coreif.h" // Core::GetRegionMode
#include "core/types.h"

struct CODEIMG_SEGMENT;

namespace Core {

// Analyses [Start, End) from Start aligned down to the instruction alignment; the bytes
// stored. 0 with a warning when no plug-in is loaded or Start is not below End.
U64 AnalyzeAdd(U64 Start, U64 End);
// Bytes analysed since the last reset.
U64 GetAnalyzedBytes();
// Removes every record of the store and zeroes the analysed-byte count.
void ResetInstInfo();

// The code image segment holding the address and its index; null when none does.
const CODEIMG_SEGMENT* FindCodeSegment(U64 Addr, U32* pIndex = nullptr);
// True while AnalyzeAdd runs: the symbol look-ups the plug-in calls back answer -1 meanwhile.
bool IsAnalyzing();

} // namespace Core
