// Internals of the instruction cache for white-box tests.
#pragma once

#include "core/chunkbuf.h"
#include "device/instcache.h"

// A target read in flight, sorted by address.
struct INSTCACHE_PENDING {
  U64 Addr;     // start address, the sort key
  U64 Size;     // bytes
  I32 Analyze;  // 1: asked by Debug.ReadIntoInstCache, analysed on arrival
  I32 Reserved; // 0
};

// A code range of the program file.
struct INSTCACHE_CODE_RANGE {
  CAddrRange Range; // relocated address and size
  bool InFile;      // the program file holds its bytes
};

namespace Core {

struct INSTCACHE_STATE {
  QAddrRanges aAnalyzed;  // ranges fed to AnalyzeAdd
  QAddrRanges aMerged;    // the same, merged
  QAddrRanges aRequested; // target blocks whose bytes arrived
  CHUNKBUF Pending;       // INSTCACHE_PENDING records, 1000-byte chunks
  bool HasStamp;          // Stamp is set
  long long Stamp;        // code-image stamp the cache was built for
};

INSTCACHE_STATE& GetInstCacheState();
// The executable sections of the program file, empty without one.
std::vector<INSTCACHE_CODE_RANGE> GetProgramCodeRanges();

} // namespace Core
