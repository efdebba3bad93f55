// Code image: segment list, host copies and the bounds over them.

#include "core/codeimg.h"

#include <cstdlib>
#include <cstring>

#include "core/util.h"

namespace {

// Keeps one module-wide image in which each segment record owns a private heap copy of its bytes.
// Loading empties the image first and then adds the records one by one, which copies the bytes,
// widens the address bounds and raises the total size. A target read takes the same adding path
// when no segment covers its first byte, and otherwise goes into the covering segment's copy.
// Pointers to records or host bytes hold only until the next load, write or clear.
CODEIMG_IMAGE _Image;

// A copy of the record whose host copy is a fresh buffer of DataLen bytes, or none.
bool _CopySegment(const CODEIMG_SEGMENT& Src, CODEIMG_SEGMENT* pDst) {
  *pDst = Src;
  // Cleared before the checks, so the new record never shares the caller's buffer, even when the
  // allocation fails.
  pDst->pData = nullptr;
  if (!Src.pData || Src.DataLen == 0 || Src.DataLen > SIZE_MAX) {
    pDst->DataLen = 0;
    return true;
  }
  pDst->pData = (U8*)malloc((size_t)Src.DataLen);
  if (!pDst->pData) return false;
  memcpy(pDst->pData, Src.pData, (size_t)Src.DataLen);
  return true;
}

void _WidenBounds(const CODEIMG_SEGMENT& Seg) {
  // Count 0 marks the first segment, so the caller must raise NumSegments only afterwards. Without
  // this reset the zeroed minimums would stay at 0.
  if (_Image.NumSegments == 0) {
    _Image.MinLoadAddr = _Image.MinAddr = ~0ull;
    _Image.MaxLoadEnd = _Image.MaxAddrEnd = 0;
  }
  if (Seg.LoadAddr < _Image.MinLoadAddr) _Image.MinLoadAddr = Seg.LoadAddr;
  if (Seg.LoadAddr + Seg.FileSize > _Image.MaxLoadEnd)
    _Image.MaxLoadEnd = Seg.LoadAddr + Seg.FileSize;
  if (Seg.Addr < _Image.MinAddr) _Image.MinAddr = Seg.Addr;
  if (Seg.Addr + Seg.Size > _Image.MaxAddrEnd) _Image.MaxAddrEnd = Seg.Addr + Seg.Size;
}

I32 _AddSegment(const CODEIMG_SEGMENT& Seg) {
  size_t NewSize = sizeof(CODEIMG_SEGMENT) * (_Image.NumSegments + 1);
  CODEIMG_SEGMENT* paNew = (CODEIMG_SEGMENT*)realloc(_Image.paSegments, NewSize);
  if (!paNew) return -1;
  // Stored before the copy is tried, because realloc may already have released the old array. If
  // the copy fails, the extra slot stays uncounted.
  _Image.paSegments = paNew;
  CODEIMG_SEGMENT* pSeg = &paNew[_Image.NumSegments];
  if (!_CopySegment(Seg, pSeg)) return -1;
  _WidenBounds(*pSeg);
  _Image.NumSegments++;
  _Image.TotalSize += pSeg->Size;
  return 0;
}

// Makes the host copy of the segment at least Needed bytes long by giving it all Size bytes,
// zero-filling what is new. Needed above Size is left for the caller to refuse.
void _ExtendHostCopy(CODEIMG_SEGMENT* pSeg, U64 Needed) {
  if (pSeg->pData && pSeg->DataLen >= Needed) return;
  if (Needed > pSeg->Size || pSeg->Size > SIZE_MAX) return;
  U8* pData = (U8*)realloc(pSeg->pData, (size_t)pSeg->Size);
  if (!pData) return;
  // A null copy counts as length 0, so all of it is zeroed. With DataLen 0x40 and Size 0x100,
  // bytes 0x40 to 0xFF are cleared.
  U64 Old = pSeg->pData ? pSeg->DataLen : 0;
  memset(pData + Old, 0, (size_t)(pSeg->Size - Old));
  pSeg->pData = pData;
  pSeg->DataLen = pSeg->Size;
}

CODEIMG_SEGMENT* _FindSegment(U64 Addr) {
  for (U32 i = 0; i < _Image.NumSegments; i++) {
    CODEIMG_SEGMENT* pSeg = &_Image.paSegments[i];
    // Subtracting instead of forming Addr + Size keeps the test right for a segment that ends at
    // the top of the address space.
    if (Addr >= pSeg->Addr && Addr - pSeg->Addr < pSeg->Size) return pSeg;
  }
  return nullptr;
}

} // namespace

const CODEIMG_IMAGE* CODEIMG_GetImage(void) {
  return &_Image;
}

void CODEIMG_SetPath(const char* sPath) {
  UTIL_StrCopy(_Image.acPath, sPath ? sPath : "", sizeof(_Image.acPath));
}

I32 CODEIMG_SetSegments(U32 NumSegments, const CODEIMG_SEGMENT* paSegments) {
  // This also erases the path, so CODEIMG_SetPath has to come after this call. The input must not
  // be the image's own array, which is freed here.
  CODEIMG_Clear();
  if (NumSegments == 0 || !paSegments) return -1;
  _Image.Stamp = clock();
  for (U32 i = 0; i < NumSegments; i++) {
    CODEIMG_SEGMENT Seg = paSegments[i];
    if (Seg.DataLen == 0) Seg.DataLen = Seg.FileSize;
    if (_AddSegment(Seg) != 0) return -1;
  }
  return 0;
}

void CODEIMG_Clear(void) {
  for (U32 i = 0; i < _Image.NumSegments; i++)
    free(_Image.paSegments[i].pData);
  free(_Image.paSegments);
  memset(&_Image, 0, sizeof(_Image));
}

const U8* CODEIMG_GetHostPtr(U64 Addr, U64 NumBytes) {
  if (NumBytes == 0) return nullptr;
  for (U32 i = 0; i < _Image.NumSegments; i++) {
    const CODEIMG_SEGMENT& Seg = _Image.paSegments[i];
    if (!Seg.pData || Addr < Seg.Addr) continue;
    U64 Offset = Addr - Seg.Addr;
    U64 Limit = (Seg.DataLen < Seg.Size) ? Seg.DataLen : Seg.Size;
    // With Addr 0x1000 and Limit 0x10, four bytes at 0x100C fit (0xC <= 0xC), but four at 0x100D
    // do not.
    if (NumBytes <= Limit && Offset <= Limit - NumBytes) return Seg.pData + Offset;
  }
  return nullptr;
}

I32 CODEIMG_WriteData(U64 Addr, U64 NumBytes, const void* pData) {
  if (NumBytes == 0 || !pData || NumBytes - 1 > ~0ull - Addr) return -1;
  CODEIMG_SEGMENT* pSeg = _FindSegment(Addr);
  if (!pSeg) {
    CODEIMG_SEGMENT Seg = {0, Addr, 0, NumBytes, NumBytes, 0, 0, (U8*)pData};
    return _AddSegment(Seg);
  }
  U64 Offset = Addr - pSeg->Addr;
  if (NumBytes > ~0ull - Offset) return -1;
  U64 Needed = Offset + NumBytes;
  _ExtendHostCopy(pSeg, Needed);
  // Catches both a range that runs past the segment's end and a failed allocation; nothing has
  // been written by then.
  if (!pSeg->pData || pSeg->DataLen < Needed) return -1;
  memcpy(pSeg->pData + Offset, pData, (size_t)NumBytes);
  return 0;
}
