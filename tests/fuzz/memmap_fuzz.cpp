// Fuzz target: a memory-map file loaded into the map (with every search and depth walk over
// the result) and imported as the region dialog reads it.

#include <cstdint>
#include <initializer_list>

#include "symbols/memmap.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

void _Ignore(void*, const char*, U64, U64) {}

void _WalkMap() {
  U32 aIndex[4];
  for (int Type : {MEMMAP_REGION, MEMMAP_ALL_TYPES}) {
    int Count = (int)MEMMAP_GetCount(Type);
    for (int i = 0; i < Count; i++) {
      MEMORY_SEGMENT* p = nullptr;
      if (MEMMAP_GetSegment(Type, i, &p) != 0) continue;
      const char* sName = nullptr;
      MEMMAP_GetSegmentName(p, &sName);
      for (int Key : {MEMMAP_KEY_START, MEMMAP_KEY_END, MEMMAP_KEY_DISPLAY})
        MEMMAP_Find(Type, Key, p->Addr + p->Size / 2);
      for (int Depth = 0; Depth <= p->Depth + 1; Depth++)
        MEMMAP_FindAtDepth(Type, i, Depth, 4, aIndex);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  FUZZ_Quiet();
  const char* sPath = FUZZ_WriteInput(pData, Size, "map.xml");
  MEMMAP_Init();
  MEMMAP_LoadFile(sPath);
  MEMMAP_LoadFile(sPath); // every region again, beside the first copies
  MEMMAP_UpdateLayout();
  _WalkMap();
  MEMMAP_Exit();
  MEMMAP_ImportFile(sPath, &_Ignore, nullptr); // without the map: warnings go to the log
  return 0;
}
