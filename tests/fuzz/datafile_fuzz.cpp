// Fuzz target: Intel HEX or S-record loads, by the extension of FUZZ_DATA_FILE_NAME that the
// build sets: the whole file at its own addresses, then moved to a base.

#include <QString>
#include <cstdint>

#include "symbols/fileworker.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  FUZZ_Quiet();
  QString Path = QString::fromLocal8Bit(FUZZ_WriteInput(pData, Size, FUZZ_DATA_FILE_NAME));
  YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR);
  YFile::LoadDataFile(Path, 0x20000000);
  return 0;
}
