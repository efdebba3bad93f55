// The instruction cache: the code ranges whose instructions were analysed into the
// instruction-information store, with the code bytes they need in the code image.
//
// Filled from the program file when its sections hold the code, from the target when they
// do not, and on request for any range (Debug.ReadIntoInstCache). The main window drives it
// on the GUI thread: it asks for updates, delivers the completed target reads and turns the
// updated callback into its InstCacheUpdated() signal.
#pragma once

#include "core/qutil.h"
#include "core/types.h"

namespace Core {

// Asks the target for the bytes of a range; 0, or negative when the read was not asked. The
// completion must reach OnInstCacheReadDone.
typedef I32 INSTCACHE_READ_FUNC(U64 Addr, U64 Size);
// Told when an update analysed something.
typedef void INSTCACHE_UPDATED_FUNC();

// Installs the reader (the target data manager's asynchronous read); null restores the
// default, a read job of the device layer.
void SetInstCacheReadFunc(INSTCACHE_READ_FUNC* pfRead);
void SetInstCacheUpdatedFunc(INSTCACHE_UPDATED_FUNC* pfUpdated);

void UpdateInstCache(bool ReadTarget);
void ClearInstCache();
// Debug.ReadIntoInstCache: reads the range from the target and analyses it on arrival; 0.
I32 ReadIntoInstCache(U64 Addr, U64 Size);
// A read asked for here completed (pData with Size bytes) or failed (pData null).
void OnInstCacheReadDone(U64 Addr, U64 Size, const U8* pData);

// Steps of the update: the number of target reads asked, of ranges read into the trace
// cache, of ranges analysed.
I32 FillImageFromCodeRanges();
I32 ReadTargetCodeRanges(bool OnlyMissing);
I32 AnalyzeProgramCode();
I32 AnalyzeRegionCode();

// The analysed ranges merged, for views.
QAddrRanges GetInstCacheRanges();
// Whether the cache holds analysed code or knows the program's code ranges.
bool InstCacheHasCode();

} // namespace Core
