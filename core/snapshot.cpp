/*
 * Writes a debug session to one stream and reads it back, section by section in a fixed order.
 * SNAPSHOT_Save and SNAPSHOT_Load each open the stream, run a driver that calls one save or load
 * function per section, then close it and tell the host the result. The section functions share
 * the open stream, the host table and the progress record as module state, so saves and loads
 * cannot overlap. On loading, a section that is not next yields -2 and is passed over, while -1
 * ends the load. The first error text a section leaves is the one reported.
 */
#include "core/snapshot.h"
#include "core/snapshot_priv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "core/cfile.h"
#include "core/codeimg.h"
#include "core/const.h"
#include "core/inststat.h"
#include "core/itrace.h"
#include "core/msg.h"
#include "core/print.h"
#include "core/util.h"
#include "core/yfile.h"

namespace {

// Expected sizes that drive the progress display.
struct PROGRESS {
  U64 Total;        // expected content bytes of the save or load
  U64 Trace;        // instruction trace
  U64 Counts;       // code-profile counts
  U64 Power;        // power samples
  U64 DataSampling; // data-sampling setup and data samples
  U64 Console;      // console log
  U64 Terminal;     // terminal log
  U64 TargetData;   // target items
  // Kept as a fraction so that many small reports add up instead of each being rounded away.
  double Percent;   // progress so far
  U32 LastReported; // last whole percent handed to the host
};

// The stream of the running save or load.
struct STREAM {
  int Handle; // CFILE_NO_HANDLE while none is open
  U32 Slot;
};

// Zero-initialised like all namespace-scope data, so every entry is null until SNAPSHOT_SetHostAPI
// runs; that is why each call through it tests the entry first.
SNAPSHOT_HOST_API _Host;
U32 _Version = SNAPSHOT_VERSION;
// Borrowed pointers to the caller's rings; this module never frees them.
FIFO_BUFFER* _pPowerSamples;
FIFO_BUFFER* _pDataSamples;
PROGRESS _Progress;
STREAM _Stream = {CFILE_NO_HANDLE, 0};

const char* const _asMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Adds the bytes to the running percentage and calls the host only once it is more than one point
// above the last reported whole percent. With a Total of 2000, 30 bytes give 1.5 and report 1; 10
// more give 2.0, which is not enough; another 10 give 2.5 and report 2.
I32 _ReportProgress(U64 NumBytes) {
  // Total stays 0 until the estimate or the stream's byte count is known, and dividing by it must
  // wait until then.
  if (_Progress.Total == 0) return 0;
  _Progress.Percent += (double)NumBytes * 100.0 / (double)_Progress.Total;
  if (_Progress.Percent - (double)_Progress.LastReported > 1.0) {
    _Progress.LastReported = (U32)_Progress.Percent;
    // The sizes are estimates, so the sum may pass 100; the host is given at most 100.
    if (_Host.pfSetProgress)
      _Host.pfSetProgress((int)(_Progress.LastReported < 100 ? _Progress.LastReported : 100));
  }
  return 0;
}

// Clears all estimates too, which _EstimateSize relies on: it sets only the sections being saved,
// and the rest must count as 0 in the total.
void _BeginProgress() {
  _Progress = PROGRESS{};
  SNAPSHOT_SetReportProgressFunc(_ReportProgress);
}

void _EndProgress() {
  if (_Host.pfSetProgress) _Host.pfSetProgress(100);
}

//
// Stream access
//

bool _Open(const char* sFile, U32 Flags) {
  _Stream.Handle = CFILE_Open(sFile, Flags);
  if (_Stream.Handle == CFILE_NO_HANDLE) return false;
  // Plain reads and writes go by slot, while the section functions of other modules take the
  // handle, so both are kept.
  _Stream.Slot = (U32)CFILE_FindSlot(_Stream.Handle);
  return true;
}

// Forgets the handle even when closing fails, so a second call does nothing and returns 0.
// SNAPSHOT_Save depends on this: after a failed close, _Fail calls it again.
I32 _Close() {
  if (_Stream.Handle == CFILE_NO_HANDLE) return 0;
  I32 r = CFILE_Close(_Stream.Handle);
  _Stream.Handle = CFILE_NO_HANDLE;
  return r;
}

bool _Write(const void* p, U32 n) {
  return CFILE_Write(_Stream.Slot, p, n) == 0;
}

// Stores the bytes in little-endian order whatever the machine's own order, as the file format
// demands.
bool _WriteU64(U64 v) {
  U8 ab[8];
  UTIL_StoreLE(ab, v, 8);
  return _Write(ab, 8);
}

bool _WriteU32(U32 v) {
  U8 ab[4];
  UTIL_StoreLE(ab, v, 4);
  return _Write(ab, 4);
}

bool _Read(void* p, U32 n) {
  return CFILE_Read(_Stream.Slot, p, n) == 0;
}

bool _ReadU64(U64* pv) {
  U8 ab[8];
  if (!_Read(ab, 8)) return false;
  *pv = UTIL_LoadU64(ab, false);
  return true;
}

bool _ReadU32(U32* pv) {
  U8 ab[4];
  if (!_Read(ab, 4)) return false;
  *pv = (U32)ab[0] | (U32)ab[1] << 8 | (U32)ab[2] << 16 | (U32)ab[3] << 24;
  return true;
}

// The content bytes not read yet, as the header gives them.
U64 _NumUnread() {
  U64 Total = CFILE_GetByteCount(_Stream.Slot);
  U64 Done = CFILE_GetReadCount(_Stream.Slot);
  // Clamped at 0, because an unsigned subtraction would wrap to a huge number and defeat the item
  // size check that uses it.
  return Total > Done ? Total - Done : 0;
}

// Ends a failed save or load: the default text when no section left its own, the stream's
// error text appended, the stream closed.
I32 _Fail(const char* sDefault) {
  if (SNAPSHOT_ErrorText[0] == 0) SNAPSHOT_SetErrorText(sDefault);
  // Fetched before the stream is closed below, while the error still belongs to the failed
  // operation.
  I32 Code = CFILE_GetLastError();
  char acCode[CFILE_ERROR_TEXT_SIZE];
  if (Code != 0 && CFILE_GetErrorText(Code, acCode) == 0) {
    char ac[SNAPSHOT_ERROR_TEXT_SIZE];
    PRINT_Format(ac, sizeof(ac), "%s: %s", SNAPSHOT_ErrorText, acCode);
    SNAPSHOT_SetErrorText(ac);
  }
  _Close();
  return -1;
}

//
// Host texts
//

// A text of the host: its length from the getter, then the text into a zeroed buffer of
// n + 1 bytes (freed by the caller). A missing getter gives an empty text.
char* _GetHostText(U32 (*pfGet)(U32, char*), U32* pLength) {
  *pLength = pfGet ? pfGet(0, nullptr) : 0;
  char* p = (char*)calloc((size_t)*pLength + 1, 1);
  if (p != nullptr && *pLength != 0) pfGet(*pLength + 1, p);
  return p;
}

// Clears the buffer first, so a missing getter leaves an empty text, and sets the last byte to
// zero, so the result is terminated even if a getter fills the whole buffer.
void _GetField(I32 (*pfGet)(U32, char*), char* pBuf) {
  memset(pBuf, 0, SNAPSHOT_PRODUCER_FIELD_SIZE);
  if (pfGet) pfGet(SNAPSHOT_PRODUCER_FIELD_SIZE, pBuf);
  pBuf[SNAPSHOT_PRODUCER_FIELD_SIZE - 1] = 0;
}

// Needs _Progress.Total, so _EstimateSize must have run before; otherwise the data size line would
// show the minimum of 1 KB.
void _FormatProducerText(char* pBuf) {
  char acProducer[32];
  U32 v = _Version;
  // The last two digits of the version become a letter, 1 giving 'a'. For 33002 the parts are 3,
  // 30 and 2, and 96 + 2 is 'b', so the text reads V3.30b; a remainder of 0 gives a space.
  char Letter = v % 100 > 0 ? (char)(96 + v % 100) : ' ';
  PRINT_Format(acProducer, sizeof(acProducer), "Tavio V%u.%u%c", v / 10000, (v % 10000) / 100,
               Letter);
  time_t Now = time(nullptr);
  struct tm Tm = {};
  localtime_r(&Now, &Tm);
  char acCreated[64];
  PRINT_Format(acCreated, sizeof(acCreated), "%d. %s %d %.02d:%.02d", Tm.tm_mday,
               _asMonth[Tm.tm_mon % 12], Tm.tm_year + 1900, Tm.tm_hour, Tm.tm_min);
  char aac[6][SNAPSHOT_PRODUCER_FIELD_SIZE];
  _GetField(_Host.pfGetDeviceName, aac[0]);
  _GetField(_Host.pfGetCPUName, aac[1]);
  _GetField(_Host.pfGetEmulatorName, aac[2]);
  _GetField(_Host.pfGetProgramFileName, aac[3]);
  _GetField(_Host.pfGetProjectFileName, aac[4]);
  _GetField(_Host.pfGetByteOrder, aac[5]);
  // Units of 1000 bytes, rounded down but shown as at least 1: 2500 gives 2 KB and 999 gives 1 KB.
  U64 Kb = _Progress.Total / 1000;
  char acSize[32];
  PRINT_Format(acSize, sizeof(acSize), "%llu KB", (unsigned long long)(Kb ? Kb : 1));
  PRINT_Format(pBuf, SNAPSHOT_PRODUCER_SIZE,
               "Producer:       \t%s\nCreated:        \t%s\nTarget device:  \t%s\n"
               "CPU model:      \t%s\nEmulator model: \t%s\nProgram file:   \t%s\n"
               "Project file:   \t%s\nByte order:     \t%s\nData size:      \t%s",
               acProducer, acCreated, aac[0], aac[1], aac[2], aac[3], aac[4], aac[5], acSize);
}

//
// Estimates
//

U64 _FifoBytes(const FIFO_BUFFER* p) {
  if (p == nullptr) return 0;
  // TotalWritten keeps counting after the ring is full, so the smaller number is what it holds:
  // 2500 written to a ring of 1000 leaves 1000.
  return p->TotalWritten < p->Size ? p->TotalWritten : p->Size;
}

// Asks the host for the count, then for the items, and adds up their sizes. Without memory for the
// list it returns 0, which only makes the progress display less exact and does not fail the save.
U64 _EstimateTargetData() {
  if (_Host.pfGetItems == nullptr) return 0;
  U32 n = _Host.pfGetItems(0, nullptr);
  if (n == 0) return 0;
  SNAPSHOT_ITEM* pa = (SNAPSHOT_ITEM*)calloc(n, sizeof(SNAPSHOT_ITEM));
  if (pa == nullptr) return 0;
  // The host returns how many items it copied, and only those are summed.
  n = _Host.pfGetItems(n, pa);
  U64 Sum = 0;
  for (U32 i = 0; i < n; i++)
    Sum += pa[i].Size;
  free(pa);
  return Sum;
}

// Fills in the expected size of each section the flags leave enabled, then the total. The numbers
// drive the progress display and the size line of the producer text; nothing is allocated or
// written by them.
void _EstimateSize(U32 Flags) {
  PROGRESS& p = _Progress;
  if (!(Flags & DISABLE_SAVE_TRACE)) {
    p.Trace = ITRACE_GetNumInsts() * 8 + ITRACE_GetNumTimestamps() * 16 + 128;
    p.Counts = CODEIMG_GetImage()->TotalSize * 8 + 20;
  }
  if (!(Flags & DISABLE_SAVE_POWER_TRACE)) p.Power = _FifoBytes(_pPowerSamples) + 32;
  if (!(Flags & DISABLE_SAVE_HSS)) {
    U32 n = _Host.pfGetDataSamplingSetup ? _Host.pfGetDataSamplingSetup(0, nullptr) : 0;
    p.DataSampling = _FifoBytes(_pDataSamples) + n + 4;
  }
  if (!(Flags & DISABLE_SAVE_CONSOLE))
    p.Console = (_Host.pfGetConsoleLog ? _Host.pfGetConsoleLog(0, nullptr) : 0) + 4;
  if (!(Flags & DISABLE_SAVE_TERMINAL))
    p.Terminal = (_Host.pfGetTerminalLog ? _Host.pfGetTerminalLog(0, nullptr) : 0) + 4;
  const U32 BothTarget = DISABLE_SAVE_TARGET_MEM | DISABLE_SAVE_TARGET_REGS;
  // Left out only when both target flags are set, since the host's one item list may hold memory
  // as well as registers.
  if ((Flags & BothTarget) != BothTarget) p.TargetData = _EstimateTargetData();
  p.Total = p.Trace + p.Counts + p.Power + p.DataSampling + p.Console + p.Terminal + p.TargetData;
}

//
// Sections
//

// A section of sample data; a missing ring is written as an empty one.
I32 _SaveFifo(FIFO_BUFFER* pFifo) {
  FIFO_BUFFER Empty = {};
  return FIFO_Save(pFifo ? pFifo : &Empty, _Stream.Handle);
}

I32 _LoadFifo(FIFO_BUFFER* pFifo) {
  if (pFifo != nullptr) return FIFO_Load(pFifo, _Stream.Handle);
  // The section is read even without a ring to keep it, because the stream must move past it for
  // the next section to be found.
  FIFO_BUFFER Scratch = {};
  I32 r = FIFO_Load(&Scratch, _Stream.Handle);
  free(Scratch.pData);
  return r;
}

// The running session's counts (first and second array) plus those of a loaded snapshot
// (third and fourth), as two sections.
I32 _SaveCodeProfile() {
  // Array 0 decides the element width of the temporary array: 8 bytes if it holds 64-bit counts,
  // else 4, also when it does not exist.
  INSTSTAT_ARRAY* pFirst = INSTSTAT_GetArray(0);
  INSTSTAT_ARRAY* pTmp = INSTSTAT_Create(pFirst && INSTSTAT_Is64(pFirst) ? 8 : 4);
  if (pTmp == nullptr) return -1;
  I32 r = 0;
  // Each pair becomes one section: arrays 0 and 2 first, then 1 and 3. A count of 5 in array 0 and
  // 3 in array 2 is saved as 8. The order matters, as _LoadCodeProfile reads the first section
  // into array 2 and the second into array 3.
  const U32 aaPair[2][2] = {{0, 2}, {1, 3}};
  for (const auto& Pair : aaPair) {
    INSTSTAT_Clear(pTmp);
    U64 Stamp = 0;
    for (U32 Index : Pair) {
      INSTSTAT_ARRAY* p = INSTSTAT_GetArray(Index);
      // The temporary array is skipped should the store hand it out under one of these indexes;
      // adding it to itself would double its counts.
      if (p == nullptr || p == pTmp) continue;
      if (INSTSTAT_AddArray(pTmp, p) < 0) r = -1;
      // The stamps are summed along with the counts, so the saved section carries the combined
      // stamp of its two sources.
      Stamp += INSTSTAT_GetStamp(p);
    }
    INSTSTAT_SetStamp(pTmp, Stamp);
    if (r < 0 || INSTSTAT_Save(pTmp, _Stream.Handle) < 0) {
      r = -1;
      break;
    }
  }
  INSTSTAT_Destroy(pTmp);
  return r;
}

// Reads a count section into the store's array of that index; without that array (a host
// without a code profile) into a scratch array that is dropped. -2 when the section is absent.
I32 _LoadCounts(U32 Index) {
  // Looked up before the scratch array is created, so the scratch array cannot be mistaken for the
  // store's own.
  INSTSTAT_ARRAY* p = INSTSTAT_GetNumArrays() > Index ? INSTSTAT_GetArray(Index) : nullptr;
  INSTSTAT_ARRAY* pScratch = nullptr;
  if (p == nullptr) {
    INSTSTAT_ARRAY* pFirst = INSTSTAT_GetArray(0);
    p = pScratch = INSTSTAT_Create(pFirst && INSTSTAT_Is64(pFirst) ? 8 : 4);
    if (p == nullptr) return -1;
  }
  const I32 r = INSTSTAT_Load(p, _Stream.Handle);
  if (pScratch != nullptr) INSTSTAT_Destroy(pScratch);
  return r;
}

I32 _LoadCodeProfile() {
  I32 r = _LoadCounts(2);
  // When the first section is absent the second is not looked for, and the load goes on; any other
  // nonzero result is a failure.
  if (r != 0) return r == -2 ? 0 : -1;
  r = _LoadCounts(3);
  // The second section may be missing on its own, so only -1 fails here.
  return r == -1 ? -1 : 0;
}

I32 _SaveDataSamplingSetup() {
  U32 n = 0;
  // The results are chained through Ok, so after the first failure nothing more is written, yet
  // the text is still fetched and freed on one path.
  bool Ok = _WriteU64(SNAPSHOT_SETUP_MAGIC);
  char* sText = _GetHostText(_Host.pfGetDataSamplingSetup, &n);
  Ok = Ok && sText != nullptr && _WriteU64(n) && _WriteU32(n) && _Write(sText, n);
  free(sText);
  if (Ok) return 0;
  SNAPSHOT_SetErrorText("failed to save data sampling setup to session file");
  return -1;
}

I32 _LoadDataSamplingSetup() {
  I32 r = CFILE_CheckMagic(_Stream.Handle, SNAPSHOT_SETUP_MAGIC);
  // Passes on -2 for an absent section as well as -1; the caller treats only -1 as a failure.
  if (r != 0) return r;
  U64 Unused;
  U32 n;
  // The length is stored twice, and only the 32-bit copy is used. The 64-bit one must still be
  // read to reach it.
  if (!_ReadU64(&Unused) || !_ReadU32(&n)) {
    SNAPSHOT_SetErrorText("failed to read data sampling setup from session file");
    return -1;
  }
  // An empty setup is not handed over, so the host keeps the one it has.
  if (n == 0) return 0;
  // Checked before the allocation, so a damaged length cannot request gigabytes.
  if (n > SNAPSHOT_MAX_SETUP) {
    SNAPSHOT_SetErrorText(
        "the data sampling setup stored within the session file exceeds the size limit");
    return -1;
  }
  // One byte more than the text, zeroed, so the host receives a terminated string although the
  // file stores no zero.
  char* sText = (char*)calloc((size_t)n + 1, 1);
  if (sText == nullptr || !_Read(sText, n)) {
    free(sText);
    SNAPSHOT_SetErrorText("failed to read data sampling setup from session file");
    return -1;
  }
  if (_Host.pfSetDataSamplingSetup) _Host.pfSetDataSamplingSetup(n, sText);
  free(sText);
  return 0;
}

I32 _SaveLog(U32 (*pfGet)(U32, char*)) {
  U32 n = 0;
  bool Ok = _WriteU64(SNAPSHOT_LOG_MAGIC);
  char* sText = Ok ? _GetHostText(pfGet, &n) : nullptr;
  Ok = Ok && sText != nullptr && _WriteU32(n) && _Write(sText, n);
  free(sText);
  if (Ok) return 0;
  SNAPSHOT_SetErrorText("failed to save log to session file");
  return -1;
}

// Serves both logs, which share a magic; the setter passed in decides where the text goes, so the
// calls must follow the order in the file.
I32 _LoadLog(I32 (*pfSet)(U32, const char*)) {
  I32 r = CFILE_CheckMagic(_Stream.Handle, SNAPSHOT_LOG_MAGIC);
  if (r != 0) return r;
  U32 n;
  if (!_ReadU32(&n)) {
    SNAPSHOT_SetErrorText("failed to read log from session file");
    return -1;
  }
  // An empty log does not reach the host, which leaves its window as it is.
  if (n == 0) return 0;
  if (n > SNAPSHOT_MAX_LOG) {
    SNAPSHOT_SetErrorText("the log data stored within the session file exceeds the size limit");
    return -1;
  }
  char* sText = (char*)calloc((size_t)n + 1, 1);
  if (sText == nullptr || !_Read(sText, n)) {
    free(sText);
    SNAPSHOT_SetErrorText("failed to read log from session file");
    return -1;
  }
  if (pfSet) pfSet(n, sText);
  free(sText);
  return 0;
}

// The target-data section; a failure gives the reason.
const char* _WriteTargetData() {
  U32 n = _Host.pfGetItems ? _Host.pfGetItems(0, nullptr) : 0;
  // Allocates at least one record, so a null result means lack of memory and not an empty list;
  // with no items the section is still written with a count of 0.
  SNAPSHOT_ITEM* pa = (SNAPSHOT_ITEM*)calloc(n ? n : 1, sizeof(SNAPSHOT_ITEM));
  if (pa == nullptr) return "null pointer parameter";
  if (n != 0) n = _Host.pfGetItems(n, pa);
  // Four bytes for the count, then 24 for each item's three fields plus its data. Items of 1024
  // and 8 bytes give 4 + 1048 + 32 = 1084.
  U64 Total = 4;
  for (U32 i = 0; i < n; i++)
    Total += 24 + pa[i].Size;
  const char* sReason = nullptr;
  if (!_WriteU64(SNAPSHOT_TARGET_MAGIC))
    sReason = "failed to write magic byte";
  else if (!_WriteU64(Total))
    sReason = "failed to write total size";
  else if (!_WriteU32(n))
    sReason = "failed to write NumItems";
  for (U32 i = 0; i < n && sReason == nullptr; i++) {
    const SNAPSHOT_ITEM& Item = pa[i];
    // An item over the size limit gets no buffer and fails just as a failed allocation does. The
    // limit also keeps the later conversion of the size to 32 bits exact.
    U8* pData =
        Item.Size <= SNAPSHOT_MAX_ITEM_SIZE ? (U8*)calloc(Item.Size ? Item.Size : 1, 1) : nullptr;
    // Needed by the host's read call, which gives a state for each byte; the states are not
    // written to the file.
    U8* pStatus = pData ? (U8*)calloc(Item.Size ? Item.Size : 1, 1) : nullptr;
    if (pData == nullptr)
      sReason = "failed to allocate data buffer";
    else if (pStatus == nullptr)
      sReason = "status buffer is NULL";
    else if (_Host.pfReadItem == nullptr ||
             _Host.pfReadItem(&Item, pData, pStatus, SNAPSHOT_ReportProgress) < 0)
      sReason = "failed to read target data item";
    else if (!_WriteU64(Item.Flags))
      sReason = "failed to write target data item flags";
    else if (!_WriteU64(Item.Addr))
      sReason = "failed to write target data item address";
    else if (!_WriteU64(Item.Size))
      sReason = "failed to write target data item size";
    else if (!_Write(pData, (U32)Item.Size))
      sReason = "failed to write target data";
    // Reached on success and failure alike, so a failed item leaks neither buffer; the loop then
    // ends because the reason is set.
    free(pData);
    free(pStatus);
  }
  free(pa);
  return sReason;
}

I32 _SaveTargetData() {
  const char* sReason = _WriteTargetData();
  if (sReason == nullptr) return 0;
  char ac[SNAPSHOT_ERROR_TEXT_SIZE];
  PRINT_Format(ac, sizeof(ac), "failed to store target data to session file %s", sReason);
  SNAPSHOT_SetErrorText(ac);
  return -1;
}

// The largest data buffer the last load decoded an item into.
U64 _LargestItemBuffer = 0;

// Decodes one item's data and hands it to the host: a memory item piece by piece, each piece
// an item of its own at its address, so that no more than one piece is held; any other item
// whole. False with the reason in *psReason.
bool _ReadItemData(const SNAPSHOT_ITEM& Item, const char** psReason) {
  const bool Memory = (Item.Flags & (SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_REG_RANGE)) != 0;
  // For example, a 2.5 MiB memory item at 0x20000000 is handed over as 1 MiB at 0x20000000, 1 MiB
  // at 0x20100000 and 0.5 MiB at 0x20200000.
  const U64 Piece = Memory ? std::min<U64>(Item.Size, SNAPSHOT_ITEM_PIECE_SIZE) : Item.Size;
  // Items other than memory cannot be split, so the piece size is also their upper limit and
  // bounds the buffer in both cases.
  if (!Memory && Item.Size > SNAPSHOT_ITEM_PIECE_SIZE) {
    *psReason = "invalid item size";
    return false;
  }
  U8* pData = (U8*)malloc((size_t)Piece);
  if (pData == nullptr) {
    *psReason = "failed to allocate data buffer";
    return false;
  }
  _LargestItemBuffer = std::max(_LargestItemBuffer, Piece);
  // The reason must be null on entry, as the loop and the return value both test it. Only -1 from
  // the host is a failure; -3 means the item was skipped and the load continues. Without a write
  // entry the data is still read, to move the stream on.
  for (U64 Done = 0; Done < Item.Size && *psReason == nullptr;) {
    const SNAPSHOT_ITEM Part = {Item.Flags, Item.Addr + Done, std::min(Piece, Item.Size - Done)};
    if (!_Read(pData, (U32)Part.Size))
      *psReason = "failed to read data";
    else if (_Host.pfWriteItem && _Host.pfWriteItem(&Part, pData, SNAPSHOT_ReportProgress) == -1)
      *psReason = "failed to write data to target";
    Done += Part.Size;
  }
  free(pData);
  return *psReason == nullptr;
}

// Where a target-data read failed: the item being read (Index < Count), and what of it was read.
struct TARGET_FAILURE {
  U32 Index;          // 0-based; Count when no item was being read
  U32 Count;          // items in the section; 0 before the count was read
  SNAPSHOT_ITEM Item; // the fields read so far (zero otherwise)
  bool HasAddr;       // Item.Addr was read
  bool HasSize;       // Item.Size was read
};

// Reads the target-data section into the host; -2 when it is not next; else the reason of a
// failure in *psReason and the item in *pAt.
I32 _ReadTargetData(const char** psReason, TARGET_FAILURE* pAt) {
  *pAt = TARGET_FAILURE{};
  I32 r = CFILE_CheckMagic(_Stream.Handle, SNAPSHOT_TARGET_MAGIC);
  if (r == -1) *psReason = "failed to read the start of the section";
  if (r != 0) return r;
  // Read only to move past it; the item count alone controls the loop.
  U64 Total;
  U32 n;
  if (!_ReadU64(&Total))
    *psReason = "failed to read total size";
  else if (!_ReadU32(&n))
    *psReason = "failed to read number of items";
  else if (n > SNAPSHOT_MAX_ITEMS)
    *psReason = "invalidate number of items";
  if (*psReason) return -1;
  // Index equal to Count means that no item is at fault; the loop lowers it to the current item.
  pAt->Count = pAt->Index = n;
  for (U32 i = 0; i < n; i++) {
    SNAPSHOT_ITEM& Item = pAt->Item;
    Item = SNAPSHOT_ITEM{};
    pAt->Index = i;
    pAt->HasAddr = pAt->HasSize = false;
    // The fields are read in file order and each success is recorded in pAt, so a failure message
    // can show just the fields that were read.
    if (!_ReadU64(&Item.Flags))
      *psReason = "failed to read item flags";
    else if (!(pAt->HasAddr = _ReadU64(&Item.Addr)))
      *psReason = "failed to read item address";
    else if (!(pAt->HasSize = _ReadU64(&Item.Size)))
      *psReason = "failed to read item size";
    // A damaged size must not make us allocate more than the file can still hold.
    else if (Item.Size == 0 || Item.Size > SNAPSHOT_MAX_ITEM_SIZE || Item.Size > _NumUnread())
      *psReason = "invalid item size";
    // Nor may an item the device cannot hold be decoded at all.
    else if (_Host.pfCheckItem != nullptr && _Host.pfCheckItem(&Item) != 0)
      *psReason = "item does not fit the device's memory";
    if (*psReason) return -1;
    if (!_ReadItemData(Item, psReason)) return -1;
  }
  // Back to the value for no current item once all have been read.
  pAt->Index = n;
  return 0;
}

// The failed item as "item 2 of 5 (address 0x20000000, 1024 bytes): ", or nothing.
void _FormatItem(const TARGET_FAILURE& At, char* pBuf, U32 Size) {
  pBuf[0] = 0;
  // Also true while Count is 0, so a failure before the items begin adds no item text.
  if (At.Index >= At.Count) return;
  char acAddr[64] = "", acSize[48] = "";
  // The bracket opened here is closed here only if the size is unknown, otherwise by the size
  // text. With just the address read the result is "item 2 of 5 (address 0x20000000): ".
  if (At.HasAddr)
    PRINT_Format(acAddr, sizeof(acAddr), " (address 0x%llX%s", (unsigned long long)At.Item.Addr,
                 At.HasSize ? "" : ")");
  if (At.HasSize)
    PRINT_Format(acSize, sizeof(acSize), ", %llu bytes)", (unsigned long long)At.Item.Size);
  PRINT_Format(pBuf, Size, "item %u of %u%s%s: ", At.Index + 1, At.Count, acAddr, acSize);
}

I32 _LoadTargetData() {
  const char* sReason = nullptr;
  TARGET_FAILURE At;
  I32 r = _ReadTargetData(&sReason, &At);
  // Success and an absent section are passed through; only -1 has a reason to turn into a text.
  if (r != -1) return r;
  char acItem[160];
  _FormatItem(At, acItem, sizeof(acItem));
  char ac[SNAPSHOT_ERROR_TEXT_SIZE];
  PRINT_Format(ac, sizeof(ac), "failed to load target data from session file: %s%s", acItem,
               sReason ? sReason : "failed to read");
  SNAPSHOT_SetErrorText(ac);
  return -1;
}

//
// Drivers
//

// Everything after the open; 0 or -1.
I32 _WriteSnapshot(U32 Flags) {
  // Must come first: the producer text quotes the total, and progress is not reported while it is
  // 0.
  _EstimateSize(Flags);
  char acProducer[SNAPSHOT_PRODUCER_SIZE];
  _FormatProducerText(acProducer);
  U32 n = (U32)strlen(acProducer);
  if (!_WriteU64(SNAPSHOT_FILE_MAGIC) || !_WriteU32(n) || !_Write(acProducer, n)) return -1;
  if (!(Flags & DISABLE_SAVE_TRACE)) {
    if (ITRACE_Save(_Stream.Handle) < 0 || _SaveCodeProfile() < 0) return -1;
    // The estimate for the counts is reported in one step, after both sections are written; the
    // logs below do the same.
    SNAPSHOT_ReportProgress(_Progress.Counts);
  }
  if (!(Flags & DISABLE_SAVE_POWER_TRACE) && _SaveFifo(_pPowerSamples) < 0) return -1;
  if (!(Flags & DISABLE_SAVE_HSS) && (_SaveDataSamplingSetup() < 0 || _SaveFifo(_pDataSamples) < 0))
    return -1;
  if (!(Flags & DISABLE_SAVE_CONSOLE)) {
    if (_SaveLog(_Host.pfGetConsoleLog) < 0) return -1;
    SNAPSHOT_ReportProgress(_Progress.Console);
  }
  if (!(Flags & DISABLE_SAVE_TERMINAL)) {
    if (_SaveLog(_Host.pfGetTerminalLog) < 0) return -1;
    SNAPSHOT_ReportProgress(_Progress.Terminal);
  }
  // The target section is written whatever the flags say. The host has received them through
  // pfOnSaveStart by now and decides which items it lists. The final 0 is the end marker.
  if (_SaveTargetData() < 0 || !_WriteU64(0)) return -1;
  return 0;
}

I32 _ReadSnapshot() {
  if (CFILE_CheckMagic(_Stream.Handle, SNAPSHOT_FILE_MAGIC) != 0) return -1;
  // The stream's own byte count replaces the estimates of a save, so the progress of a load is
  // measured against the recorded size.
  _Progress.Total = CFILE_GetByteCount(_Stream.Slot);
  if (_Progress.Total == 0) {
    SNAPSHOT_SetErrorText("empty session file");
    return -1;
  }
  U32 n;
  // The length is limited before it is used for the allocation below.
  if (!_ReadU32(&n) || n > SNAPSHOT_MAX_PRODUCER_LOAD) return -1;
  char* sProducer = (char*)malloc((size_t)n + 1);
  // The producer text is not used in a load; it is read only to reach the first section.
  bool Ok = sProducer != nullptr && _Read(sProducer, n);
  free(sProducer);
  if (!Ok || ITRACE_Load(_Stream.Handle) == -1 || _LoadCodeProfile() < 0) return -1;
  // These calls must stay in the order of the file, since the stream is read forwards. They
  // compare with -1 so that -2, an absent section, lets the next call try the same place.
  if (_LoadFifo(_pPowerSamples) == -1 || _LoadDataSamplingSetup() == -1 ||
      _LoadFifo(_pDataSamples) == -1 || _LoadLog(_Host.pfSetConsoleLog) == -1 ||
      _LoadLog(_Host.pfSetTerminalLog) == -1 || _LoadTargetData() == -1)
    return -1;
  return 0;
}

// The error text of a failed load, led by the file's name.
void _NameFile(const char* sFile) {
  if (sFile == nullptr) return;
  char ac[SNAPSHOT_ERROR_TEXT_SIZE];
  PRINT_Format(ac, sizeof(ac), "%s: %s", sFile, SNAPSHOT_ErrorText);
  SNAPSHOT_SetErrorText(ac);
}

// Gives 0 when the file cannot be examined, which the caller handles like an empty file.
U64 _FileSizeOnDisk(const char* sFile) {
  struct stat St;
  return stat(sFile, &St) == 0 ? (U64)St.st_size : 0;
}

} // namespace

void SNAPSHOT_SetHostAPI(const SNAPSHOT_HOST_API* pAPI, U32 Version) {
  _Host = pAPI ? *pAPI : SNAPSHOT_HOST_API{};
  _Version = Version;
}

// Keeps the pointers, not copies, so the rings must outlive their use here or be replaced by null.
void SNAPSHOT_SetSampleStores(FIFO_BUFFER* pPowerSamples, FIFO_BUFFER* pDataSamples) {
  _pPowerSamples = pPowerSamples;
  _pDataSamples = pDataSamples;
}

I32 SNAPSHOT_Save(const char* sFile, U32 Flags) {
  // Cleared first, because _Fail supplies its default only when the text is empty and would
  // otherwise repeat an old message.
  SNAPSHOT_SetErrorText("");
  _BeginProgress();
  // Written under a temporary name so that a failure leaves an existing file untouched.
  char acTmp[2100];
  PRINT_Format(acTmp, sizeof(acTmp), "%s.part", sFile ? sFile : "");
  if (sFile != nullptr) YFile::RemoveStaleTemps(QFile::decodeName(sFile)); // a killed save's
  // The length limit leaves room for the suffix: 2047 characters plus ".part" and the zero take
  // 2053 of the 2100 bytes, so the temporary name is never cut short.
  bool Opened = sFile != nullptr && strlen(sFile) < 2048 && _Open(acTmp, CFILE_OPEN_WRITE);
  // Called even when the open failed, so that each start is matched by one pfOnSaveDone.
  if (_Host.pfOnSaveStart) _Host.pfOnSaveStart(Flags);
  I32 r = 0;
  if (!Opened) {
    SNAPSHOT_SetErrorText("could not open session file");
    r = -1;
  } else if (_WriteSnapshot(Flags) < 0 || _Close() < 0) {
    r = -1;
  } else if (rename(acTmp, sFile) != 0) {
    SNAPSHOT_SetErrorText("could not replace the session file");
    r = -1;
  }
  // The order matters: _Fail closes the stream before the temporary file is removed, and it is
  // removed only if this save opened it.
  if (r < 0) {
    _Fail("failed to save debug snapshot");
    if (Opened) remove(acTmp);
    if (_Host.pfOnSaveDone) _Host.pfOnSaveDone(-1);
    return -1;
  }
  if (_Host.pfOnSaveDone) _Host.pfOnSaveDone(0);
  _EndProgress();
  return 0;
}

U64 SNAPSHOT_GetLargestItemBuffer() {
  return _LargestItemBuffer;
}

I32 SNAPSHOT_Load(const char* sFile) {
  _LargestItemBuffer = 0;
  // Set before any host call and cleared at the single exit below, so no failure path leaves it
  // on.
  SNAPSHOT_SetLoadInProgress(true);
  _BeginProgress();
  SNAPSHOT_SetErrorText("");
  if (_Host.pfOnLoadStart) _Host.pfOnLoadStart();
  I32 r = 0;
  if (sFile == nullptr || !_Open(sFile, CFILE_OPEN_READ)) {
    SNAPSHOT_SetErrorText("failed to open session file");
    r = -1;
  } else if (_ReadSnapshot() < 0) {
    r = -1;
  }
  if (r < 0) {
    _Fail("failed to load debug snapshot");
    _NameFile(sFile);
  } else {
    _Close();
  }
  // Called with the result on success and failure, after the stream is closed, so the host is free
  // to use the file again.
  if (_Host.pfOnLoadDone) _Host.pfOnLoadDone(r);
  if (r == 0) _EndProgress();
  SNAPSHOT_SetLoadInProgress(false);
  return r;
}

I32 SNAPSHOT_ReadInfo(const char* sFile, char* pBuf) {
  SNAPSHOT_SetErrorText("");
  if (pBuf == nullptr) return -1;
  pBuf[0] = 0;
  if (sFile == nullptr || !_Open(sFile, CFILE_OPEN_READ)) {
    SNAPSHOT_SetErrorText("failed to open session file");
    return -1;
  }
  // The size on disk, unlike the data size in the producer text, which is an estimate of the
  // content made when saving.
  U64 FileSize = _FileSizeOnDisk(sFile);
  U32 n = 0;
  I32 r = -1;
  if (FileSize == 0) {
    SNAPSHOT_SetErrorText("empty session file");
  } else if (CFILE_CheckMagic(_Stream.Handle, SNAPSHOT_FILE_MAGIC) == 0 && _ReadU32(&n) &&
             n < SNAPSHOT_INFO_SIZE && _Read(pBuf, n)) {
    pBuf[n] = 0;
    U64 Kb = FileSize / 1000;
    char acLine[64];
    PRINT_Format(acLine, sizeof(acLine), "\nFile size: \t%llu KB",
                 (unsigned long long)(Kb ? Kb : 1));
    // Appended over the terminating zero and limited to the room left, so a long producer text
    // cuts the line short instead of overrunning the buffer.
    UTIL_StrCopy(pBuf + n, acLine, SNAPSHOT_INFO_SIZE - n);
    r = 0;
  } else {
    // A failed read may have left part of the text in the buffer, so it is emptied again.
    pBuf[0] = 0;
  }
  _Close();
  return r;
}

I32 SNAPSHOT_GetErrorText() {
  UTIL_StrCopy(MSG_GetSharedBuf(), SNAPSHOT_ErrorText, MSG_TEXT_SIZE);
  return 0;
}
