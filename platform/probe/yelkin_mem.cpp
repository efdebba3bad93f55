// Exported functions: memory access in its typed, byte-stream, 64-bit and zoned forms, the
// download bracket and chip erase.
#include <strings.h>

#include "platform/probe/sim_log.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

namespace {

// One past the last 32-bit address, kept in 64 bits so that an end address can be compared with it
// without wrapping.
const U64 kAddrSpace = 0x100000000ull;

// Zone name to "direct" flag; false when the zone is unknown.
bool _ParseZone(const char* sZone, bool* pDirect) {
  *pDirect = false;
  // Null, empty and "Default" in any letter case mean normal access. The zone-less exports rely on
  // this by passing nullptr.
  if (sZone == nullptr || *sZone == 0 || strcasecmp(sZone, "Default") == 0) {
    return true;
  }
  *pDirect = strcasecmp(sZone, "Direct") == 0;
  return *pDirect;
}

// Checks address range, zone and board; negative code after the error line.
int _Prepare(SIMAPI& Api, U64 Addr, U64 NumBytes, const char* sZone, const void* pData,
             bool* pDirect) {
  // NumBytes is only tested for zero here, which is why _ReadTyped may pass an item count instead.
  // A null buffer is fine when nothing is to be moved.
  if (pData == nullptr && NumBytes > 0) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, "no data buffer");
  }
  // Only the start address is checked. An access that begins below 4 GiB and runs past it is left
  // to the callers, which cut it short or refuse it.
  if (Addr >= kAddrSpace) {
    return Api.Fail(YELKIN_ERR_MEMORY,
                    SIMLOG_Format("address 0x%llX is above 4 GiB", (unsigned long long)Addr));
  }
  if (!_ParseZone(sZone, pDirect)) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("unknown memory zone \"%s\"", sZone));
  }
  // Comes last, so a bad argument is reported as such even when no board is ready.
  return Api.NeedAccess();
}

int _NoMemory(SIMAPI& Api, U64 Addr) {
  return Api.Fail(YELKIN_ERR_MEMORY,
                  SIMLOG_Format("no memory at 0x%08llX", (unsigned long long)Addr));
}

// Width 0 passes as well and is handed on to the board functions unchanged; 3 or 8, for instance,
// is refused.
bool _BadWidth(U32 Width) {
  return Width != 0 && Width != 1 && Width != 2 && Width != 4;
}

// Items of sizeof(T) bytes, one access each; the count ends at the first item not read.
template <typename T>
int _ReadTyped(U64 Addr, U32 NumItems, T* pData, U8* pStatus, const char* sZone) {
  SIMAPI Api("ReadMem");
  bool Direct = false;
  int r = _Prepare(Api, Addr, NumItems, sZone, pData, &Direct);
  if (r < 0) {
    return r;
  }
  // Ok latches: after the first failure the && chain stops before SIMBOARD_ReadItem, so no later
  // item touches the target. The loop still runs on to zero the remaining items and set their
  // status to 1. If the third of four items fails, the status bytes are 0, 0, 1, 1 and the result
  // is 2.
  U32 Done = 0;
  bool Ok = true;
  for (U32 i = 0; i < NumItems; ++i) {
    // Formed in 64 bits so that items past the top do not wrap to low memory. Reading two U32 from
    // 0xFFFFFFFC gets the first, whose end equals kAddrSpace, while the second has a = 0x100000000
    // and fails.
    U64 a = Addr + (U64)i * sizeof(T);
    U64 v = 0;
    Ok = Ok && a + sizeof(T) <= kAddrSpace &&
         SIMBOARD_ReadItem(Api.Board(), (U32)a, sizeof(T), &v, Direct);
    pData[i] = Ok ? (T)v : 0;
    Done += Ok ? 1 : 0;
    if (pStatus) {
      pStatus[i] = Ok ? 0 : 1;
    }
  }
  // Only a read that got nothing is an error. A partial read returns its short count, and a
  // request for 0 items returns 0.
  if (Done == 0 && NumItems > 0) {
    return _NoMemory(Api, Addr);
  }
  return (int)Done;
}

// Writes one item in a single access of sizeof(T) bytes. Value is a parameter, so its address is
// never null and the buffer check in _Prepare cannot fail here.
template <typename T> int _WriteTyped(U64 Addr, T Value, const char* sZone) {
  SIMAPI Api("WriteMem");
  bool Direct = false;
  int r = _Prepare(Api, Addr, sizeof(T), sZone, &Value, &Direct);
  if (r < 0) {
    return r;
  }
  // The end is tested before the address is cut to 32 bits. A U32 at 0xFFFFFFFE would end at
  // 0x100000002, so it is refused as a whole and nothing is written.
  if (Addr + sizeof(T) > kAddrSpace ||
      !SIMBOARD_WriteItem(Api.Board(), (U32)Addr, sizeof(T), Value, Direct)) {
    return _NoMemory(Api, Addr);
  }
  return 0;
}

// Shortens a byte range to end at 4 GiB: 0x20 bytes from 0xFFFFFFF0 become 0x10. Addr must be
// below kAddrSpace, which _Prepare has ensured, or the subtraction would wrap.
U32 _Clip(U64 Addr, U32 NumBytes) {
  return Addr + NumBytes > kAddrSpace ? (U32)(kAddrSpace - Addr) : NumBytes;
}

// Reads a byte range through one board call and returns the bytes done. Unlike _ReadTyped it has
// no status bytes and does not itself clear the part of the buffer that was not read, so callers
// must go by the count.
int _ReadStream(U64 Addr, U32 NumBytes, void* pData, U32 Width, const char* sZone) {
  SIMAPI Api("ReadMem");
  bool Direct = false;
  int r = _Prepare(Api, Addr, NumBytes, sZone, pData, &Direct);
  if (r < 0) {
    return r;
  }
  if (_BadWidth(Width)) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("access width %u", Width));
  }
  U32 Done = SIMBOARD_ReadBytes(Api.Board(), (U32)Addr, _Clip(Addr, NumBytes),
                                static_cast<U8*>(pData), Width, Direct);
  // Tests the requested size, not the clipped one, so that a request for 0 bytes returns 0 instead
  // of an error.
  if (Done == 0 && NumBytes > 0) {
    return _NoMemory(Api, Addr);
  }
  return (int)Done;
}

// Mirrors _ReadStream for writing. The width is checked after _Prepare, so a missing board or a
// bad zone is reported before a bad width.
int _WriteStream(U64 Addr, U32 NumBytes, const void* pData, U32 Width, const char* sZone) {
  SIMAPI Api("WriteMem");
  bool Direct = false;
  int r = _Prepare(Api, Addr, NumBytes, sZone, pData, &Direct);
  if (r < 0) {
    return r;
  }
  if (_BadWidth(Width)) {
    return Api.Fail(YELKIN_ERR_BAD_ARG, SIMLOG_Format("access width %u", Width));
  }
  U32 Done = SIMBOARD_WriteBytes(Api.Board(), (U32)Addr, _Clip(Addr, NumBytes),
                                 static_cast<const U8*>(pData), Width, Direct);
  // A write that stops part way still returns a positive count, and what was written stays
  // written. Callers must compare the result with NumBytes to notice it.
  if (Done == 0 && NumBytes > 0) {
    return _NoMemory(Api, Addr);
  }
  return (int)Done;
}

} // namespace

// In this and the following typed reads, the type of pData selects T and with it the access size,
// so changing a pointer type changes the accesses made on the target.
int YELKINARM_ReadMemU8(U32 Addr, U32 NumItems, U8* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
int YELKINARM_ReadMemU16(U32 Addr, U32 NumItems, U16* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
int YELKINARM_ReadMemU32(U32 Addr, U32 NumItems, U32* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
int YELKINARM_ReadMemU64(U32 Addr, U32 NumItems, U64* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
// The 64-bit forms can carry addresses from 4 GiB up, which _Prepare refuses with
// YELKIN_ERR_MEMORY; the 32-bit forms cannot reach that check's limit.
int YELKIN_ReadMemU8_64(U64 Addr, U32 NumItems, U8* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
int YELKIN_ReadMemU16_64(U64 Addr, U32 NumItems, U16* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
int YELKIN_ReadMemU32_64(U64 Addr, U32 NumItems, U32* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
int YELKIN_ReadMemU64_64(U64 Addr, U32 NumItems, U64* pData, U8* pStatus) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, nullptr);
}
// The zoned forms differ only in passing sZone on; a null or empty zone makes them behave like the
// plain ones.
int YELKIN_ReadMemZonedU8(U32 Addr, U32 NumItems, U8* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}
int YELKIN_ReadMemZonedU16(U32 Addr, U32 NumItems, U16* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}
int YELKIN_ReadMemZonedU32(U32 Addr, U32 NumItems, U32* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}
int YELKIN_ReadMemZonedU64(U32 Addr, U32 NumItems, U64* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}
int YELKIN_ReadMemZonedU8_64(U64 Addr, U32 NumItems, U8* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}
int YELKIN_ReadMemZonedU16_64(U64 Addr, U32 NumItems, U16* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}
int YELKIN_ReadMemZonedU32_64(U64 Addr, U32 NumItems, U32* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}
int YELKIN_ReadMemZonedU64_64(U64 Addr, U32 NumItems, U64* pData, U8* pStatus, const char* sZone) {
  return _ReadTyped(Addr, NumItems, pData, pStatus, sZone);
}

// AccessWidth is the size of each access in bytes, while NumBytes stays a byte count whatever the
// width.
int YELKINARM_ReadMemEx(U32 Addr, U32 NumBytes, void* pData, U32 AccessWidth) {
  return _ReadStream(Addr, NumBytes, pData, AccessWidth, nullptr);
}
int YELKIN_ReadMemEx_64(U64 Addr, U32 NumBytes, void* pData, U32 AccessWidth) {
  return _ReadStream(Addr, NumBytes, pData, AccessWidth, nullptr);
}
int YELKIN_ReadMemZonedEx(U32 Addr, U32 NumBytes, void* pData, U32 AccessWidth, const char* sZone) {
  return _ReadStream(Addr, NumBytes, pData, AccessWidth, sZone);
}
int YELKIN_ReadMemZonedEx_64(U64 Addr, U32 NumBytes, void* pData, U32 AccessWidth,
                             const char* sZone) {
  return _ReadStream(Addr, NumBytes, pData, AccessWidth, sZone);
}

// As with the reads, the type of Data sets the access size: U16 makes one 2-byte write.
int YELKINARM_WriteU8(U32 Addr, U8 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKINARM_WriteU16(U32 Addr, U16 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKINARM_WriteU32(U32 Addr, U32 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKINARM_WriteU64(U32 Addr, U64 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKIN_WriteU8(U64 Addr, U8 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKIN_WriteU16_64(U64 Addr, U16 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKIN_WriteU32_64(U64 Addr, U32 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKIN_WriteU64_64(U64 Addr, U64 Data) {
  return _WriteTyped(Addr, Data, nullptr);
}
int YELKIN_WriteZonedU8(U32 Addr, U8 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}
int YELKIN_WriteZonedU16(U32 Addr, U16 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}
int YELKIN_WriteZonedU32(U32 Addr, U32 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}
int YELKIN_WriteZonedU64(U32 Addr, U64 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}
int YELKIN_WriteZonedU8_64(U64 Addr, U8 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}
int YELKIN_WriteZonedU16_64(U64 Addr, U16 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}
int YELKIN_WriteZonedU32_64(U64 Addr, U32 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}
int YELKIN_WriteZonedU64_64(U64 Addr, U64 Data, const char* sZone) {
  return _WriteTyped(Addr, Data, sZone);
}

int YELKINARM_WriteMemEx(U32 Addr, U32 NumBytes, const void* pData, U32 AccessWidth) {
  return _WriteStream(Addr, NumBytes, pData, AccessWidth, nullptr);
}
int YELKIN_WriteMemEx_64(U64 Addr, U32 NumBytes, const void* pData, U32 AccessWidth) {
  return _WriteStream(Addr, NumBytes, pData, AccessWidth, nullptr);
}
int YELKIN_WriteMemZonedEx(U32 Addr, U32 NumBytes, const void* pData, U32 AccessWidth,
                           const char* sZone) {
  return _WriteStream(Addr, NumBytes, pData, AccessWidth, sZone);
}
int YELKIN_WriteMemZonedEx_64(U64 Addr, U32 NumBytes, const void* pData, U32 AccessWidth,
                              const char* sZone) {
  return _WriteStream(Addr, NumBytes, pData, AccessWidth, sZone);
}

// The flags are accepted but have no effect.
int YELKINARM_BeginDownload(U32) {
  return SIMAPI_Call("BeginDownload", SIMAPI_NEED_BOARD, [](SIMAPI& Api) {
    SIMBOARD_BeginDownload(Api.Board());
    return 0;
  });
}

// Any negative board result becomes YELKIN_ERR_MEMORY, with the address the board gave in BadAddr
// named in the error line. Other results pass through unchanged.
int YELKINARM_EndDownload(void) {
  return SIMAPI_Call("EndDownload", SIMAPI_NEED_BOARD, [](SIMAPI& Api) {
    U32 BadAddr = 0;
    int r = SIMBOARD_EndDownload(Api.Board(), &BadAddr);
    return r < 0 ? _NoMemory(Api, BadAddr) : r;
  });
}

int YELKIN_EraseChip(void) {
  return SIMAPI_Call("EraseChip", SIMAPI_NEED_BOARD, [](SIMAPI& Api) {
    SIMBOARD_EraseFlash(Api.Board());
    return 0;
  });
}
