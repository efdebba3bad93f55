// Fuzz target: the section loaders of the snapshot streams. After a flags byte, the input is
// a stream's content; it is written as a stream file and read back section by section
// through the record-buffer and ring-buffer loaders, until neither takes the next section.
// Flag bit 0 makes the file's header claim a content size far beyond what it holds, as a
// damaged file may, so that only reading shows the bytes missing; bits 1 to 4 give the record
// buffer's item size less one.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/cfile.h"
#include "core/chunkbuf.h"
#include "core/fifo.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

const U64 CLAIMED_SIZE = 1ull << 62; // content size claimed under flag bit 0
const U32 HEADER_SIZE_OFFSET = 5;    // of the content size in the stream file's header
const int MAX_SECTIONS = 64;

// Writes the content as a stream file; false when the stream module refuses it.
bool _WriteStream(const char* sPath, const uint8_t* pContent, size_t Size, bool ClaimMore) {
  int h = CFILE_Open(sPath, CFILE_OPEN_WRITE);
  if (h == CFILE_NO_HANDLE) return false;
  bool Ok = CFILE_Write((U32)CFILE_FindSlot(h), pContent, (U32)Size) == 0;
  Ok = CFILE_Close(h) == 0 && Ok;
  if (!Ok || !ClaimMore) return Ok;
  U8 aSize[8];
  for (int i = 0; i < 8; i++)
    aSize[i] = (U8)(CLAIMED_SIZE >> (8 * i));
  FILE* f = fopen(sPath, "r+b");
  if (f == nullptr || fseek(f, HEADER_SIZE_OFFSET, SEEK_SET) != 0 ||
      fwrite(aSize, 1, sizeof(aSize), f) != sizeof(aSize) || fclose(f) != 0) {
    abort();
  }
  return true;
}

void _LoadSections(int Handle, U32 ItemSize) {
  CHUNKBUF Buf;
  CHUNKBUF_Init(&Buf, 64 * ItemSize, ItemSize, CHUNKBUF_CompareI32);
  FIFO_BUFFER Fifo = {};
  for (int i = 0; i < MAX_SECTIONS; ++i) {
    I32 r = CHUNKBUF_Load(&Buf, Handle);
    if (r == -2) r = FIFO_Load(&Fifo, Handle);
    if (r != 0) break;
  }
  CHUNKBUF_Free(&Buf);
  free(Fifo.pData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size == 0) return 0;
  const char* sPath = FUZZ_ScratchPath("input.snap");
  if (!_WriteStream(sPath, pData + 1, Size - 1, pData[0] & 1)) return 0;
  int h = CFILE_Open(sPath, CFILE_OPEN_READ);
  if (h == CFILE_NO_HANDLE) return 0;
  _LoadSections(h, 1 + (pData[0] >> 1) % 16);
  CFILE_Close(h);
  return 0;
}
