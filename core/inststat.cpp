// Statistics arrays: the page-directory and sparse variants, the list of arrays with their
// stamps, and the snapshot section.

#include "core/inststat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cfile.h"
#include "core/codeimg.h"
#include "core/hostif.h"
#include "core/inststat_priv.h"
#include "core/util.h"

namespace {

const U64 INDEX_LIMIT_32 = 1ull << 31; // counters of the 32-bit address space
const U64 ADD_BLOCK = 4096;            // counters added at a time by AddArray
const U64 IO_PIECE = 65536;            // counters per stream read or write

enum {
  HEADER_SIZE = 28,      // magic, size, stamp, number of segments
  HEADER_REST_SIZE = 12, // stamp and number of segments, counted in the size
  SEGMENT_HEAD_SIZE = 16 // n and address
};

const char* const _sOutOfMemory = "out of memory";

INSTSTAT_ARRAY _aArray[INSTSTAT_MAX_ARRAYS];  // the pool; a record is free while pFuncs is null
INSTSTAT_ARRAY* _apList[INSTSTAT_MAX_ARRAYS]; // arrays in creation order
U64 _aStamp[INSTSTAT_MAX_ARRAYS];             // stamp of each listed array
U32 _NumListed;

U64 _Min(U64 a, U64 b) {
  return a < b ? a : b;
}

//
// 32-bit variant: pages of 524,288 counters over the low 32 bits of an address
//

U64* _Page32(INSTSTAT_ARRAY* p, U64 Index, bool Create) {
  U64*& pPage = p->apPage[(Index >> 19) & (INSTSTAT_DIR_SIZE - 1)];
  if (!pPage && Create) pPage = (U64*)calloc(INSTSTAT_COUNTERS_PER_PAGE, sizeof(U64));
  return pPage;
}

U64 _Index32(U64 Addr) {
  return (Addr & 0xFFFFFFFFu) >> 1;
}

U64* _Counter32(INSTSTAT_ARRAY* p, U64 Addr, bool Create) {
  U64 Index = _Index32(Addr);
  U64* pPage = _Page32(p, Index, Create);
  return pPage ? &pPage[Index & (INSTSTAT_COUNTERS_PER_PAGE - 1)] : nullptr;
}

void _Clear32(INSTSTAT_ARRAY* p) {
  for (U64*& pPage : p->apPage) {
    free(pPage);
    pPage = nullptr;
  }
}

I32 _Create32(INSTSTAT_ARRAY* p) {
  memset(p->apPage, 0, sizeof(p->apPage));
  return 0;
}

I32 _Set32(INSTSTAT_ARRAY* p, U64 Addr, U64 Value) {
  U64* pCounter = _Counter32(p, Addr, true);
  if (!pCounter) return -1;
  *pCounter = Value;
  return 0;
}

I32 _Add32(INSTSTAT_ARRAY* p, U64 Addr, U64 Value) {
  U64* pCounter = _Counter32(p, Addr, true);
  if (!pCounter) return -1;
  *pCounter += Value;
  return 0;
}

I32 _Increment32(INSTSTAT_ARRAY* p, U64 Addr) {
  return _Add32(p, Addr, 1);
}

U64 _Get32(const INSTSTAT_ARRAY* p, U64 Addr) {
  const U64* pCounter = _Counter32(const_cast<INSTSTAT_ARRAY*>(p), Addr, false);
  return pCounter ? *pCounter : 0;
}

// Runs over the counters of a range that lie below the top of the 32-bit address space, one
// piece per page: Piece(page or null, offset in the page, position in the caller's values, n).
template <typename PIECE> I32 _ForRange32(U64 First, U64 NumValues, PIECE Piece) {
  U64 Index = _Index32(First);
  U64 Num = _Min(NumValues, INDEX_LIMIT_32 - Index);
  for (U64 Pos = 0; Pos < Num;) {
    U64 Offset = (Index + Pos) & (INSTSTAT_COUNTERS_PER_PAGE - 1);
    U64 n = _Min(Num - Pos, INSTSTAT_COUNTERS_PER_PAGE - Offset);
    if (Piece(Index + Pos, Offset, Pos, n) < 0) return -1;
    Pos += n;
  }
  return 0;
}

I32 _SetRange32(INSTSTAT_ARRAY* p, U64 First, U64 NumValues, const U64* paValues) {
  return _ForRange32(First, NumValues, [&](U64 Index, U64 Offset, U64 Pos, U64 n) {
    U64* pPage = _Page32(p, Index, true);
    if (!pPage) return -1;
    memcpy(pPage + Offset, paValues + Pos, (size_t)n * sizeof(U64));
    return 0;
  });
}

void _GetRange32(const INSTSTAT_ARRAY* p, U64 First, U64 NumValues, U64* paValues) {
  memset(paValues, 0, (size_t)NumValues * sizeof(U64));
  _ForRange32(First, NumValues, [&](U64 Index, U64 Offset, U64 Pos, U64 n) {
    const U64* pPage = _Page32(const_cast<INSTSTAT_ARRAY*>(p), Index, false);
    if (pPage) memcpy(paValues + Pos, pPage + Offset, (size_t)n * sizeof(U64));
    return 0;
  });
}

void _Walk32(const INSTSTAT_ARRAY* p, SPARSE_VISIT_FUNC* pfVisit, void* pContext) {
  for (U64 i = 0; i < INSTSTAT_DIR_SIZE; i++) {
    if (p->apPage[i])
      pfVisit(pContext, i * INSTSTAT_COUNTERS_PER_PAGE, p->apPage[i], INSTSTAT_COUNTERS_PER_PAGE);
  }
}

void _Destroy32(INSTSTAT_ARRAY* p) {
  _Clear32(p);
}

//
// Sparse variant: the counter of address a is item a >> 1
//

void _Clear64(INSTSTAT_ARRAY* p) {
  SPARSE_Clear(p->Slot);
}

I32 _Create64(INSTSTAT_ARRAY* p) {
  p->Slot = SPARSE_Open(false);
  return p->Slot == SPARSE_NO_SLOT ? -1 : 0;
}

void _Destroy64(INSTSTAT_ARRAY* p) {
  SPARSE_Close(p->Slot);
  p->Slot = SPARSE_NO_SLOT;
}

I32 _SetRange64(INSTSTAT_ARRAY* p, U64 First, U64 NumValues, const U64* paValues) {
  if (NumValues == 0) return 0;
  U64 n = SPARSE_Access(p->Slot, SPARSE_PUT, First >> 1, NumValues, const_cast<U64*>(paValues));
  return n == NumValues ? 0 : -1;
}

void _GetRange64(const INSTSTAT_ARRAY* p, U64 First, U64 NumValues, U64* paValues) {
  memset(paValues, 0, (size_t)NumValues * sizeof(U64));
  SPARSE_Access(p->Slot, SPARSE_GET, First >> 1, NumValues, paValues);
}

I32 _Set64(INSTSTAT_ARRAY* p, U64 Addr, U64 Value) {
  return _SetRange64(p, Addr, 1, &Value);
}

U64 _Get64(const INSTSTAT_ARRAY* p, U64 Addr) {
  U64 Value;
  _GetRange64(p, Addr, 1, &Value);
  return Value;
}

I32 _Add64(INSTSTAT_ARRAY* p, U64 Addr, U64 Value) {
  return _Set64(p, Addr, _Get64(p, Addr) + Value);
}

I32 _Increment64(INSTSTAT_ARRAY* p, U64 Addr) {
  return _Add64(p, Addr, 1);
}

void _Walk64(const INSTSTAT_ARRAY* p, SPARSE_VISIT_FUNC* pfVisit, void* pContext) {
  SPARSE_ForEachLeaf(p->Slot, pfVisit, pContext);
}

//
// Adding arrays, of either variant, through the source's walk and the destination's ranges
//

struct ADD_CONTEXT {
  INSTSTAT_ARRAY* pDest; // array added to
  I32 Result;            // -1 once the destination could not take a block
  U64 aSum[ADD_BLOCK];   // the destination's counters of the block being added
};

bool _IsZero(const U64* pValues, U64 n) {
  for (U64 i = 0; i < n; i++)
    if (pValues[i]) return false;
  return true;
}

void _AddBlocks(void* pContext, U64 First, void* pItems, U64 NumItems) {
  ADD_CONTEXT* pCtx = (ADD_CONTEXT*)pContext;
  const INSTSTAT_FUNCS* pFuncs = pCtx->pDest->pFuncs;
  for (U64 Done = 0; Done < NumItems; Done += ADD_BLOCK) {
    const U64* pSrc = (const U64*)pItems + Done;
    U64 n = _Min(ADD_BLOCK, NumItems - Done);
    if (_IsZero(pSrc, n)) continue;
    U64 Addr = (First + Done) << 1;
    pFuncs->GetRange(pCtx->pDest, Addr, n, pCtx->aSum);
    for (U64 i = 0; i < n; i++)
      pCtx->aSum[i] += pSrc[i];
    if (pFuncs->SetRange(pCtx->pDest, Addr, n, pCtx->aSum) < 0) pCtx->Result = -1;
  }
}

I32 _AddArray(INSTSTAT_ARRAY* pDest, const INSTSTAT_ARRAY* pSrc) {
  ADD_CONTEXT* pCtx = (ADD_CONTEXT*)malloc(sizeof(ADD_CONTEXT));
  if (!pCtx) return -1;
  pCtx->pDest = pDest;
  pCtx->Result = 0;
  pSrc->pFuncs->Walk(pSrc, _AddBlocks, pCtx);
  I32 r = pCtx->Result;
  free(pCtx);
  return r;
}

// clang-format off
const INSTSTAT_FUNCS _Funcs32 = {_Clear32, _Create32, _Destroy32, _Set32, _Increment32, _Add32,
                                 _AddArray, _Get32, _SetRange32, _GetRange32, _Walk32};
const INSTSTAT_FUNCS _Funcs64 = {_Clear64, _Create64, _Destroy64, _Set64, _Increment64, _Add64,
                                 _AddArray, _Get64, _SetRange64, _GetRange64, _Walk64};
// clang-format on

//
// List of arrays
//

// Position in the list, or -1.
I32 _FindListed(const INSTSTAT_ARRAY* pArr) {
  for (U32 i = 0; i < _NumListed; i++)
    if (_apList[i] == pArr) return (I32)i;
  return -1;
}

INSTSTAT_ARRAY* _TakeRecord() {
  for (INSTSTAT_ARRAY& Arr : _aArray)
    if (!Arr.pFuncs) return &Arr;
  return nullptr;
}

//
// Snapshot section
//

// Bytes after the size field: 12 + per segment 16 + 8 × (size / 2); -1 when that overflows.
I32 _SectionSize(const CODEIMG_IMAGE* pImg, U64* pSize) {
  U64 Size = HEADER_REST_SIZE;
  for (U32 i = 0; i < pImg->NumSegments; i++) {
    U64 n = pImg->paSegments[i].Size / 2;
    if (n > (UINT64_MAX - Size - SEGMENT_HEAD_SIZE) / 8) return -1;
    Size += SEGMENT_HEAD_SIZE + 8 * n;
  }
  *pSize = Size;
  return 0;
}

// Counters travel as little-endian U64 values; converts a buffer in place either way.
void _SwapLE(U64* paValues, U64 n) {
  for (U64 i = 0; i < n; i++) {
    U8 ab[8];
    UTIL_StoreLE(ab, paValues[i], 8);
    memcpy(&paValues[i], ab, 8);
  }
}

U64* _AllocPiece(U64 n) {
  U64* p = (U64*)malloc((size_t)_Min(n, IO_PIECE) * sizeof(U64));
  if (!p) SNAPSHOT_SetErrorText(_sOutOfMemory);
  return p;
}

// Runs Step(position, count, buffer) over n counters in pieces of at most IO_PIECE through one
// buffer, up to the first step that fails; -1 then, or when the buffer cannot be had.
template <typename STEP> I32 _InPieces(U64 n, STEP Step) {
  if (n == 0) return 0;
  U64* paValues = _AllocPiece(n);
  if (!paValues) return -1;
  I32 r = 0;
  for (U64 Done = 0; Done < n && r == 0; Done += IO_PIECE) {
    U64 k = _Min(IO_PIECE, n - Done);
    r = Step(Done, k, paValues) < 0 ? -1 : 0;
    SNAPSHOT_ReportProgress(k * sizeof(U64));
  }
  free(paValues);
  return r;
}

I32 _SaveSegment(const INSTSTAT_ARRAY* pArr, U32 Slot, const CODEIMG_SEGMENT& Seg) {
  U64 n = Seg.Size / 2;
  U8 ab[SEGMENT_HEAD_SIZE];
  UTIL_StoreLE(ab, n, 8);
  UTIL_StoreLE(ab + 8, Seg.Addr, 8);
  if (CFILE_Write(Slot, ab, sizeof(ab)) < 0) return -1;
  return _InPieces(n, [&](U64 Done, U64 k, U64* paValues) {
    pArr->pFuncs->GetRange(pArr, Seg.Addr + 2 * Done, k, paValues);
    _SwapLE(paValues, k);
    return CFILE_Write(Slot, paValues, (U32)(k * sizeof(U64)));
  });
}

// One segment record; *pLeft is what the section still holds, and the record's counter count
// must fit in it before anything is allocated.
I32 _LoadSegment(INSTSTAT_ARRAY* pArr, U32 Slot, U64* pLeft) {
  U8 ab[SEGMENT_HEAD_SIZE];
  if (*pLeft < SEGMENT_HEAD_SIZE || CFILE_Read(Slot, ab, sizeof(ab)) < 0) return -1;
  *pLeft -= SEGMENT_HEAD_SIZE;
  U64 n = UTIL_LoadU64(ab, false);
  U64 Addr = UTIL_LoadU64(ab + 8, false);
  if (n > *pLeft / 8) return -1;
  *pLeft -= 8 * n;
  return _InPieces(n, [&](U64 Done, U64 k, U64* paValues) {
    if (CFILE_Read(Slot, paValues, (U32)(k * sizeof(U64))) < 0) return -1;
    _SwapLE(paValues, k);
    if (pArr->pFuncs->SetRange(pArr, Addr + 2 * Done, k, paValues) == 0) return 0;
    SNAPSHOT_SetErrorText(_sOutOfMemory);
    return -1;
  });
}

} // namespace

//
// Arrays and their list
//

INSTSTAT_ARRAY* INSTSTAT_Create(int AddrSize) {
  if (_NumListed >= INSTSTAT_MAX_ARRAYS) return nullptr;
  INSTSTAT_ARRAY* pArr = _TakeRecord();
  if (!pArr) return nullptr;
  const INSTSTAT_FUNCS* pFuncs = (AddrSize < 5) ? &_Funcs32 : &_Funcs64;
  if (pFuncs->Create(pArr) < 0) return nullptr;
  pArr->pFuncs = pFuncs;
  _apList[_NumListed] = pArr;
  _aStamp[_NumListed] = 0;
  _NumListed++;
  return pArr;
}

void INSTSTAT_Destroy(INSTSTAT_ARRAY* pArr) {
  I32 i = _FindListed(pArr);
  if (i < 0) return;
  _NumListed--;
  memmove(&_apList[i], &_apList[i + 1], (_NumListed - (U32)i) * sizeof(_apList[0]));
  memmove(&_aStamp[i], &_aStamp[i + 1], (_NumListed - (U32)i) * sizeof(_aStamp[0]));
  pArr->pFuncs->Destroy(pArr);
  pArr->pFuncs = nullptr;
}

bool INSTSTAT_Is64(const INSTSTAT_ARRAY* pArr) {
  return pArr && pArr->pFuncs == &_Funcs64;
}

U32 INSTSTAT_GetNumArrays(void) {
  return _NumListed;
}

INSTSTAT_ARRAY* INSTSTAT_GetArray(U32 Index) {
  return Index < _NumListed ? _apList[Index] : nullptr;
}

void INSTSTAT_SetStamp(INSTSTAT_ARRAY* pArr, U64 Stamp) {
  I32 i = _FindListed(pArr);
  if (i >= 0) _aStamp[i] = Stamp;
}

U64 INSTSTAT_GetStamp(const INSTSTAT_ARRAY* pArr) {
  I32 i = _FindListed(pArr);
  return i >= 0 ? _aStamp[i] : 0;
}

U32 INSTSTAT_GetNumPages(const INSTSTAT_ARRAY* pArr) {
  U32 Num = 0;
  if (!pArr || pArr->pFuncs != &_Funcs32) return 0;
  for (const U64* pPage : pArr->apPage)
    Num += pPage != nullptr;
  return Num;
}

//
// Counters, through the array's own operations
//

void INSTSTAT_Clear(INSTSTAT_ARRAY* pArr) {
  if (pArr && pArr->pFuncs) pArr->pFuncs->Clear(pArr);
}

I32 INSTSTAT_Set(INSTSTAT_ARRAY* pArr, U64 Addr, U64 Value) {
  return (pArr && pArr->pFuncs) ? pArr->pFuncs->Set(pArr, Addr, Value) : -1;
}

I32 INSTSTAT_Increment(INSTSTAT_ARRAY* pArr, U64 Addr) {
  return (pArr && pArr->pFuncs) ? pArr->pFuncs->Increment(pArr, Addr) : -1;
}

I32 INSTSTAT_Add(INSTSTAT_ARRAY* pArr, U64 Addr, U64 Value) {
  return (pArr && pArr->pFuncs) ? pArr->pFuncs->Add(pArr, Addr, Value) : -1;
}

I32 INSTSTAT_AddArray(INSTSTAT_ARRAY* pDest, const INSTSTAT_ARRAY* pSrc) {
  if (!pDest || !pDest->pFuncs || !pSrc || !pSrc->pFuncs) return -1;
  return pDest->pFuncs->AddArray(pDest, pSrc);
}

U64 INSTSTAT_Get(const INSTSTAT_ARRAY* pArr, U64 Addr) {
  return (pArr && pArr->pFuncs) ? pArr->pFuncs->Get(pArr, Addr) : 0;
}

I32 INSTSTAT_SetRange(INSTSTAT_ARRAY* pArr, U64 First, U64 NumValues, const U64* paValues) {
  if (!pArr || !pArr->pFuncs || (NumValues && !paValues)) return -1;
  return pArr->pFuncs->SetRange(pArr, First, NumValues, paValues);
}

void INSTSTAT_GetRange(const INSTSTAT_ARRAY* pArr, U64 First, U64 NumValues, U64* paValues) {
  if (!paValues || NumValues == 0) return;
  if (pArr && pArr->pFuncs)
    pArr->pFuncs->GetRange(pArr, First, NumValues, paValues);
  else
    memset(paValues, 0, (size_t)NumValues * sizeof(U64));
}

//
// Snapshot section
//

I32 INSTSTAT_Save(const INSTSTAT_ARRAY* pArr, int Handle) {
  I32 Slot = CFILE_FindSlot(Handle);
  const CODEIMG_IMAGE* pImg = CODEIMG_GetImage();
  U64 Size;
  if (!pArr || !pArr->pFuncs || Slot < 0 || _SectionSize(pImg, &Size) < 0) return -1;
  U8 ab[HEADER_SIZE];
  UTIL_StoreLE(ab, INSTSTAT_MAGIC, 8);
  UTIL_StoreLE(ab + 8, Size, 8);
  UTIL_StoreLE(ab + 16, INSTSTAT_GetStamp(pArr), 8);
  UTIL_StoreLE(ab + 24, pImg->NumSegments, 4);
  if (CFILE_Write((U32)Slot, ab, sizeof(ab)) < 0) return -1;
  for (U32 i = 0; i < pImg->NumSegments; i++)
    if (_SaveSegment(pArr, (U32)Slot, pImg->paSegments[i]) < 0) return -1;
  return 0;
}

I32 INSTSTAT_Load(INSTSTAT_ARRAY* pArr, int Handle) {
  if (!pArr || !pArr->pFuncs) return -1;
  I32 r = CFILE_CheckMagic(Handle, INSTSTAT_MAGIC);
  if (r != 0) return r;
  I32 Slot = CFILE_FindSlot(Handle);
  U8 ab[HEADER_SIZE - 8];
  if (Slot < 0 || CFILE_Read((U32)Slot, ab, sizeof(ab)) < 0) return -1;
  U64 Left = UTIL_LoadU64(ab, false);
  U64 Stamp = UTIL_LoadU64(ab + 8, false);
  U32 NumSegments = UTIL_LoadU32(ab + 16, false);
  if (Left < HEADER_REST_SIZE || Left > CFILE_GetByteCount((U32)Slot)) return -1;
  Left -= HEADER_REST_SIZE;
  if (NumSegments > Left / SEGMENT_HEAD_SIZE) return -1;
  for (U32 i = 0; i < NumSegments; i++)
    if (_LoadSegment(pArr, (U32)Slot, &Left) < 0) return -1;
  if (Left != 0) return -1;
  INSTSTAT_SetStamp(pArr, Stamp);
  return 0;
}
