// Fuzz target: the section loaders of the snapshot streams. After a flags byte, the input is
// a stream's content; it is written as a stream file and read back section by section
// through the record-buffer, ring-buffer, counter-array and instruction-trace loaders, until
// none takes the next section. A loaded trace is walked and converted, whatever it holds.
// Flag bit 0 makes the file's header claim a content size far beyond what it holds, as a
// damaged file may, so that only reading shows the bytes missing; bits 1 to 4 give the record
// buffer's item size less one; bit 5 makes the counter array the 64-bit variant.
// The same file is then read as a whole snapshot: its preview, and a load into a host table
// double that takes every text and item the way the windows do (no windows, no device).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cfile.h"
#include "core/chunkbuf.h"
#include "core/fifo.h"
#include "core/inststat.h"
#include "core/itrace.h"
#include "core/lzma.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

const U64 CLAIMED_SIZE = 1ull << 62; // content size claimed under flag bit 0
const int MAX_SECTIONS = 64;

// A stream file of the content, written by the stream module; under ClaimMore its header
// then claims CLAIMED_SIZE content bytes.
void _WriteStream(const char* sPath, const uint8_t* pContent, size_t Size, bool ClaimMore) {
  int h = CFILE_Open(sPath, CFILE_OPEN_WRITE);
  I32 Slot = h == CFILE_NO_HANDLE ? -1 : CFILE_FindSlot(h);
  if (Slot < 0 || CFILE_Write((U32)Slot, pContent, (U32)Size) < 0 || CFILE_Close(h) < 0) {
    abort();
  }
  if (!ClaimMore) return;
  U8 ab[8];
  UTIL_StoreLE(ab, CLAIMED_SIZE, 8);
  FILE* f = fopen(sPath, "r+b");
  if (f == nullptr || fseek(f, LZMA_HEADER_SIZE - 8, SEEK_SET) != 0 || fwrite(ab, 1, 8, f) != 8 ||
      fclose(f) != 0) {
    abort();
  }
}

// What the trace window and the timeline ask of a loaded trace.
void _UseTrace() {
  U64 Index = 0;
  for (int Block = 0; Block < MAX_SECTIONS; ++Block) {
    U64 n = ITRACE_GetInstsToBlockEnd(Index);
    if (n == 0) break;
    (void)ITRACE_GetBlockValue(Block);
    Index += n;
  }
  const double aPoints[] = {-1.0, 0.0, 0.5, 3.0, 1e6, 1e30};
  for (double x : aPoints) {
    double y;
    ITRACE_InstToCycles(x * (double)ITRACE_GetNumInsts(), &y, nullptr);
    ITRACE_CyclesToInst(y, &y);
    ITRACE_CyclesToInst(x * 1000.0, &y);
  }
}

void _LoadSections(int Handle, U32 ItemSize, int StatAddrSize) {
  CHUNKBUF Buf;
  CHUNKBUF_Init(&Buf, 64 * ItemSize, ItemSize, CHUNKBUF_CompareI32);
  FIFO_BUFFER Fifo = {};
  INSTSTAT_ARRAY* pStat = INSTSTAT_Create(StatAddrSize);
  ITRACE_Init(1000, 1);
  for (int i = 0; i < MAX_SECTIONS; ++i) {
    I32 r = CHUNKBUF_Load(&Buf, Handle);
    if (r == -2) r = FIFO_Load(&Fifo, Handle);
    if (r == -2) r = INSTSTAT_Load(pStat, Handle);
    if (r == -2 && (r = ITRACE_Load(Handle)) == 0) _UseTrace();
    if (r != 0) break;
  }
  ITRACE_Exit();
  INSTSTAT_Destroy(pStat);
  CHUNKBUF_Free(&Buf);
  free(Fifo.pData);
}

// The host side of a load: texts and items are taken and looked at, then dropped.
U64 _Taken;
I32 _TakeText(U32 Length, const char* sText) {
  for (U32 i = 0; i < Length; i++)
    _Taken += (U8)sText[i];
  return 0;
}
I32 _TakeItem(const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pf) {
  _Taken += pData[0] + pData[pItem->Size - 1];
  if (pf) pf(pItem->Size);
  return (pItem->Flags & 7) ? 0 : -1;
}
I32 _TakeProgress(int Percent) {
  _Taken += (U64)Percent;
  return 0;
}

void _LoadSnapshot(const char* sPath) {
  SNAPSHOT_HOST_API Api = {};
  Api.pfWriteItem = _TakeItem;
  Api.pfSetProgress = _TakeProgress;
  Api.pfSetConsoleLog = _TakeText;
  Api.pfSetTerminalLog = _TakeText;
  Api.pfSetDataSamplingSetup = _TakeText;
  SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
  FIFO_BUFFER Power = {}, Data = {};
  SNAPSHOT_SetSampleStores(&Power, &Data);
  for (int i = 0; i < 4; i++)
    INSTSTAT_Create(4);
  ITRACE_Init(1000, 1);
  static char acInfo[SNAPSHOT_INFO_SIZE];
  if (SNAPSHOT_ReadInfo(sPath, acInfo) == 0 && strlen(acInfo) >= sizeof(acInfo)) abort();
  if (SNAPSHOT_Load(sPath) == 0) _UseTrace();
  if (SNAPSHOT_IsLoadInProgress()) abort();
  ITRACE_Exit();
  while (INSTSTAT_GetNumArrays() > 0)
    INSTSTAT_Destroy(INSTSTAT_GetArray(0));
  SNAPSHOT_SetSampleStores(nullptr, nullptr);
  SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
  free(Power.pData);
  free(Data.pData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size == 0) return 0;
  const char* sPath = FUZZ_ScratchPath("input.snap");
  _WriteStream(sPath, pData + 1, Size - 1, pData[0] & 1);
  int h = CFILE_Open(sPath, CFILE_OPEN_READ);
  if (h == CFILE_NO_HANDLE) return 0;
  _LoadSections(h, 1 + (pData[0] >> 1) % 16, (pData[0] & 0x20) ? 8 : 4);
  CFILE_Close(h);
  _LoadSnapshot(sPath);
  return 0;
}
