// Fuzz target: the ELF parser's open, then every dump of ydump on the file, which reads its
// sections, segments, symbols and functions and every DWARF reader's records.

#include <cstdint>

#include "elf/elfp.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/ydump/ydump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  ELF_FILE* pFile = FUZZ_OpenElf(pData, Size);
  if (pFile == nullptr) return 0;
  for (U32 i = 0; i < YDUMP_NumCommands; ++i)
    YDUMP_aCommands[i].pfRun(pFile);
  ELFP_Close(pFile);
  return 0;
}
