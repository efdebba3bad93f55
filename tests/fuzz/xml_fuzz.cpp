// Fuzz target: the XML reader of the memory-map files, from file to tree and freed again.

#include <cstdint>

#include "core/util.h"
#include "core/xml.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  XML_DOC* pDoc = XML_LoadFile(FUZZ_WriteInput(pData, Size, "input.xml"));
  if (pDoc == nullptr) return 0;
  XML_FreeNode(pDoc->pRoot);
  OSUTIL_Free(pDoc);
  return 0;
}
