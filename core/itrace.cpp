// Instruction-trace store: instructions, time stamps and blocks, their conversions and their
// snapshot section.

#include "core/itrace.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cfile.h"
#include "core/hostif.h"
#include "core/itrace_priv.h"
#include "core/msg.h"
#include "core/util.h"

ITRACE_LOG_FUNC* ITRACE_LogCallback = nullptr;

namespace {

typedef YELKIN_STRACE_TIMESTAMP_INFO TIMESTAMP;

enum : U32 {
  INST_CHUNK_SIZE = 1000000,  // bytes per chunk of instructions and time stamps
  BLOCK_CHUNK_SIZE = 10000,   // bytes per chunk of block boundaries and values
  SECTION_HEADS_SIZE = 4 * 28 // the four record-buffer section heads
};

ITRACE_STORE _Store;
bool _Reported;           // the invalid time stamp warning went out in this run
const void* _pTsLastLess; // last-below cell of the time-stamp buffer's comparators

//
// Time stamps
//

const TIMESTAMP& _Ts(U64 i) {
  return *(const TIMESTAMP*)CHUNKBUF_At(&_Store.Timestamps, (I64)i);
}

U64 _NumTs() {
  return (U64)_Store.Timestamps.NumItems;
}

U64 _NumInsts() {
  return (U64)_Store.Insts.NumItems;
}

// Orders a key time stamp against a record by instruction index.
int _CompareTsInst(const void* pKey, const void* pRecord) {
  U32 Key = _ITRACE_TsIndex(*(const TIMESTAMP*)pKey);
  U32 Rec = _ITRACE_TsIndex(*(const TIMESTAMP*)pRecord);
  if (Key == Rec) return 0;
  if (Key < Rec) return -1;
  _pTsLastLess = pRecord;
  return 1;
}

// Orders a U64 cycle count against a record in the buffer's order, larger counts first.
int _CompareTsCycles(const void* pKey, const void* pRecord) {
  U64 Key = *(const U64*)pKey;
  U64 Rec = ((const TIMESTAMP*)pRecord)->Cycles;
  if (Key == Rec) return 0;
  if (Rec < Key) return -1;
  _pTsLastLess = pRecord;
  return 1;
}

// Reports a rejected time stamp once per run of the program.
void _ReportInvalid(const TIMESTAMP& Ts) {
  if (_Reported) return;
  _Reported = true;
  if (!ITRACE_LogCallback) return;
  char acText[256];
  MSG_Format(MSG_INVALID_TIMESTAMP, acText, sizeof(acText), (unsigned long long)Ts.Cycles,
             (unsigned)_ITRACE_TsIndex(Ts));
  ITRACE_LogCallback(acText, ITRACE_LOG_WARNING);
}

// A time stamp continues the read sequence when it is older than the last one accepted:
// fewer cycles and a higher instruction index.
bool _Accept(const TIMESTAMP& Ts) {
  U32 Index = _ITRACE_TsIndex(Ts);
  if (_Store.HasLastTs && (Ts.Cycles >= _Store.LastTsCycles || Index <= _Store.LastTsIndex))
    return false;
  _Store.HasLastTs = true;
  _Store.LastTsCycles = Ts.Cycles;
  _Store.LastTsIndex = Index;
  return true;
}

// Adds the time stamps of a batch of NumInsts instructions that goes in at the instruction
// insert position. A time stamp of an instruction that did not fit is not kept: its index
// would lie among the older data.
void _AddTimestamps(U64 NumTs, TIMESTAMP* paTs, U64 NumInsts) {
  for (U64 i = 0; i < NumTs; i++)
    paTs[i].BatchPos = (U32)_Store.InstInsertPos;
  std::vector<TIMESTAMP> Kept;
  for (U64 i = 0; i < NumTs; i++) {
    if (paTs[i].InstIndex >= NumInsts) continue;
    if (_Accept(paTs[i]))
      Kept.push_back(paTs[i]);
    else
      _ReportInvalid(paTs[i]);
  }
  if (CHUNKBUF_Insert(&_Store.Timestamps, (I64)_Store.TsInsertPos, (I64)Kept.size(), Kept.data()) ==
      0)
    _Store.TsInsertPos += Kept.size();
}

// A new read sequence inserts at index 0 again, and its time stamps are checked among
// themselves only, also when its first batch brings none.
void _StartSequence() {
  _Store.InstInsertPos = _Store.TsInsertPos = 0;
  _Store.HasLastTs = false;
  _Store.LastTsCycles = 0;
  _Store.LastTsIndex = 0;
}

// Shifts the batch positions of the time stamps behind the insert position by n.
void _ShiftTimestamps(U64 n) {
  for (U64 i = _Store.TsInsertPos; i < _NumTs(); i++)
    ((TIMESTAMP*)CHUNKBUF_At(&_Store.Timestamps, (I64)i))->BatchPos += (U32)n;
}

//
// Instructions and blocks
//

U64 _Min(U64 a, U64 b) {
  return a < b ? a : b;
}

U64 _Bound(U64 k) {
  return CHUNKBUF_GetU64(&_Store.Bounds, (I64)k);
}

// Removes the k oldest instructions and the time stamps that pointed into them.
void _DropOldestInsts(U64 k) {
  k = _Min(k, _NumInsts());
  if (k == 0) return;
  CHUNKBUF_Remove(&_Store.Insts, _NumInsts() - k, k);
  U64 Count = _NumInsts();
  U64 n = _NumTs();
  while (n > 0 && _ITRACE_TsIndex(_Ts(n - 1)) >= Count)
    n--;
  CHUNKBUF_Remove(&_Store.Timestamps, n, _NumTs() - n);
  _Store.InstInsertPos = _Min(_Store.InstInsertPos, Count);
  _Store.TsInsertPos = _Min(_Store.TsInsertPos, _NumTs());
}

// Grows the newest block by n instructions, after opening a new one when the sequence asks
// for it (or none exists); the last boundary ends at the instruction count.
void _UpdateBlockLayout(U64 n, bool NewSequence, bool ContinueBlock, I32 Value) {
  CHUNKBUF* pBounds = &_Store.Bounds;
  if ((NewSequence && !ContinueBlock) || pBounds->NumItems == 0) {
    U64 Zero = 0;
    CHUNKBUF_Insert(pBounds, 0, 1, &Zero);
    CHUNKBUF_Insert(&_Store.Values, 0, 1, &Value);
  }
  U64 Count = _NumInsts();
  for (I64 k = 0; k < pBounds->NumItems; k++) {
    U64* pBound = (U64*)CHUNKBUF_At(pBounds, k);
    *pBound = _Min(*pBound + n, Count);
  }
  // The values go with their boundaries, so that both lists stay parallel.
  U64 Num = (U64)pBounds->NumItems;
  while (Num >= 2 && _Bound(Num - 2) >= Count)
    Num--;
  CHUNKBUF_Remove(pBounds, Num, (U64)pBounds->NumItems - Num);
  if ((U64)_Store.Values.NumItems > Num)
    CHUNKBUF_Remove(&_Store.Values, Num, (U64)_Store.Values.NumItems - Num);
}

// Instructions to drop before a batch of n: what exceeds the maximum, but never the block
// that a continuing batch extends.
U64 _NumToDrop(U64 n, bool NewSequence) {
  I64 Max = (I64)_Min(_Store.MaxInsts, INT64_MAX);
  I64 Count = (I64)_NumInsts();
  I64 Drop = Count + (I64)_Min(n, INT64_MAX - (U64)Count) - Max;
  Drop = Drop < 0 ? 0 : (Drop > Max ? Max : Drop);
  if (!NewSequence) {
    I64 Keep = Count - (I64)ITRACE_GetInstsToBlockEnd(0);
    if (Drop >= Keep) Drop = Keep;
  }
  return (U64)Drop;
}

//
// Conversions
//

double _Cycles(U64 i) {
  return (double)_Ts(i).Cycles;
}

I64 _Index(U64 i) {
  return _ITRACE_TsIndex(_Ts(i));
}

// A double as an unsigned search key: 0 for NaN and negatives, the top for what is too big.
template <typename T> T _Key(double x) {
  if (!(x > 0)) return 0;
  return x >= (double)std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : (T)x;
}

// The instructions beyond the oldest time stamp (1 when there are fewer than 2).
double _Rest(U64 Last) {
  I64 r = (I64)_NumInsts() - _Index(Last);
  return r < 2 ? 1.0 : (double)r;
}

double _NewerCycles(double x) {
  I64 d = _Index(1) - _Index(0);
  return _Cycles(0) + (_Cycles(0) - _Cycles(1)) / (double)(d > 0 ? d : 1) * (double)(_Index(0) - x);
}

double _OlderCycles(double x, U64 N) {
  I64 d = _Index(N - 1) - _Index(N - 2);
  double Pair = (_Cycles(N - 2) - _Cycles(N - 1)) / (double)(d > 0 ? d : 1);
  double Spread = _Cycles(N - 1) / _Rest(N - 1);
  double Slope = Spread > Pair ? Pair : Spread;
  double Cycles = _Cycles(N - 1) - (x - (double)_Index(N - 1)) * Slope;
  return Cycles < 0 ? 0 : Cycles;
}

double _NewerIndex(double y) {
  double d = _Cycles(0) - _Cycles(1);
  return (double)_Index(0) - (double)(_Index(1) - _Index(0)) / (d >= 1 ? d : 1) * (y - _Cycles(0));
}

double _OlderIndex(double y, U64 N) {
  double d = _Cycles(N - 2) - _Cycles(N - 1);
  double Pair = (double)(_Index(N - 1) - _Index(N - 2)) / (d >= 1 ? d : 1);
  double Last = _Cycles(N - 1);
  double Spread = _Rest(N - 1) / (Last < 1 ? 1 : Last);
  return (double)_Index(N - 1) + (Last - y) * (Spread > Pair ? Spread : Pair);
}

// The number of the time stamp a search found, limited to 0 .. N-2.
U64 _Pair(I64 Found, U64 N) {
  return Found < 0 ? 0 : _Min((U64)Found, N - 2);
}

//
// Snapshot section
//

// The four buffers in section order, with their error texts.
struct SECTION_PART {
  CHUNKBUF* pBuf;    // the buffer
  const char* sSave; // text when saving it fails
  const char* sLoad; // text when loading it fails
};

// clang-format off
const SECTION_PART _aParts[] = {
  {&_Store.Bounds,     "error saving block layout",            "error loading block layout"},
  {&_Store.Values,     "error saving block layout",            "error loading block layout"},
  {&_Store.Insts,      "error saving instruction trace data",  "error loading instruction trace data"},
  {&_Store.Timestamps, "error saving timestamp data",          "error loading instruction trace data"},
};
// clang-format on

U64 _SectionSize() {
  U64 Size = SECTION_HEADS_SIZE;
  for (const SECTION_PART& Part : _aParts)
    Size += (U64)Part.pBuf->NumItems * Part.pBuf->ItemSize;
  return Size;
}

// Writes a U64 through the block write, counting it in the stream's byte count.
I32 _WriteCounted(U32 Slot, U64 Value) {
  U8 ab[8];
  UTIL_StoreLE(ab, Value, 8);
  if (CFILE_WriteBlock(Slot, ab, 8) < 0) return -1;
  CFILE_AddByteCount(Slot, 8);
  return 0;
}

} // namespace

const ITRACE_STORE* _ITRACE_GetStore() {
  return &_Store;
}

void _ITRACE_ResetReported() {
  _Reported = false;
}

void ITRACE_Init(U64 MaxInsts, U64 CpuFreq) {
  ITRACE_Clear();
  _Store.MaxInsts = MaxInsts;
  _Store.CpuFreq = CpuFreq ? CpuFreq : 1;
  CHUNKBUF_Init(&_Store.Insts, INST_CHUNK_SIZE, sizeof(U64), CHUNKBUF_CompareI64);
  CHUNKBUF_Init(&_Store.Timestamps, INST_CHUNK_SIZE, sizeof(TIMESTAMP), _CompareTsInst);
  _Store.Timestamps.ppLastLess = &_pTsLastLess;
  CHUNKBUF_Init(&_Store.Bounds, BLOCK_CHUNK_SIZE, sizeof(U64), CHUNKBUF_CompareI64);
  CHUNKBUF_Init(&_Store.Values, BLOCK_CHUNK_SIZE, sizeof(I32), CHUNKBUF_CompareI32);
}

void ITRACE_Exit() {
  ITRACE_Clear();
  _Store.MaxInsts = 0;
  _Store.CpuFreq = 0;
}

void ITRACE_Clear() {
  for (const SECTION_PART& Part : _aParts)
    CHUNKBUF_Free(Part.pBuf);
  _Store.InstInsertPos = 0;
  _Store.TsInsertPos = 0;
}

U64 ITRACE_AddInsts(U64 NumAddrs, const U64* paAddrs, U64 NumTimestamps,
                    YELKIN_STRACE_TIMESTAMP_INFO* paTimestamps, bool NewSequence,
                    bool ContinueBlock, I32 BlockValue, U64* pNumDropped) {
  U64 Dropped = 0;
  U64 n = paAddrs ? NumAddrs : 0;
  if (n > 0) {
    U64 Drop = _NumToDrop(n, NewSequence);
    U64 Before = _NumInsts();
    _DropOldestInsts(Drop);
    Dropped = Before - _NumInsts();
    U64 Count = _NumInsts();
    n = _Min(n, Count < _Store.MaxInsts ? _Store.MaxInsts - Count : 0);
  }
  if (n > 0) {
    if (NewSequence) _StartSequence();
    // Without the memory for the addresses the batch is lost before anything else changes.
    if (CHUNKBUF_Insert(&_Store.Insts, (I64)_Store.InstInsertPos, (I64)n, paAddrs) < 0) n = 0;
  }
  if (n > 0) {
    _ShiftTimestamps(n);
    if (NumTimestamps && paTimestamps) _AddTimestamps(NumTimestamps, paTimestamps, n);
    _Store.InstInsertPos += n;
    _UpdateBlockLayout(n, NewSequence, ContinueBlock, BlockValue);
  }
  if (pNumDropped) *pNumDropped = Dropped;
  return n;
}

U64 ITRACE_GetInstsToBlockEnd(U64 Index) {
  U64 Num = (U64)_Store.Bounds.NumItems;
  if (Num == 0 || Index >= _NumInsts()) return 0; // the last boundary is the count
  I64 Key = (I64)Index;
  I64 Found = CHUNKBUF_Search(&_Store.Bounds, &Key, CHUNKBUF_CompareI64);
  if (Found >= 0 && _Bound((U64)Found) > (U64)Key) Found--; // the record after an equal run
  U64 Next = (U64)(Found + 1);
  // A boundary not above the key, or none from index on, can only come from a damaged
  // snapshot; answering 0 for them keeps every walk over the blocks finite.
  if (Next >= Num || _Bound(Next) <= (U64)Key) return 0;
  return _Min(_Bound(Next) - (U64)Key, _NumInsts());
}

I32 ITRACE_GetBlockValue(I64 Block) {
  if (Block < 0 || Block >= _Store.Values.NumItems) return -1;
  return *(const I32*)CHUNKBUF_At(&_Store.Values, Block);
}

I32 ITRACE_InstToCycles(double Index, double* pCycles, U8* pInterpolated) {
  U64 N = _NumTs();
  double x = Index;
  double Cycles;
  U8 Interpolated = 1;
  if (N < 2) {
    Cycles = (double)_NumInsts() - x;
  } else if (x < (double)_Index(0)) {
    Cycles = _NewerCycles(x);
  } else if (x >= (double)_Index(N - 1)) {
    Cycles = _OlderCycles(x, N);
  } else {
    TIMESTAMP Key = {0, _Key<U32>(x), 0};
    U64 k = _Pair(CHUNKBUF_Search(&_Store.Timestamps, &Key, _CompareTsInst), N);
    I64 d = _Index(k + 1) - _Index(k);
    if (std::fabs(x - (double)_Index(k)) < 1e-15) {
      Cycles = _Cycles(k);
      Interpolated = 0;
    } else {
      Cycles =
          (((double)_Index(k + 1) - x) * _Cycles(k) + (x - (double)_Index(k)) * _Cycles(k + 1)) /
          (double)(d > 0 ? d : 1);
    }
  }
  if (pCycles) *pCycles = Cycles;
  if (pInterpolated) *pInterpolated = Interpolated;
  return 0;
}

I32 ITRACE_CyclesToInst(double Cycles, double* pIndex) {
  U64 N = _NumTs();
  double y = Cycles;
  double Index;
  if (N < 2) {
    Index = (double)_NumInsts() - y;
  } else if (y > _Cycles(0)) {
    Index = _NewerIndex(y);
  } else if (y < _Cycles(N - 1)) {
    Index = _OlderIndex(y, N);
  } else {
    U64 Key = _Key<U64>(y);
    U64 k = _Pair(CHUNKBUF_Search(&_Store.Timestamps, &Key, _CompareTsCycles), N);
    double d = _Cycles(k) - _Cycles(k + 1);
    if (std::fabs(y - _Cycles(k)) < 1e-15) {
      Index = (double)_Index(k);
    } else {
      Index =
          ((y - _Cycles(k + 1)) * (double)_Index(k) + (_Cycles(k) - y) * (double)_Index(k + 1)) /
          (d >= 1 ? d : 1);
    }
  }
  if (pIndex) *pIndex = Index;
  return 0;
}

I32 ITRACE_Save(int Handle) {
  I32 Slot = CFILE_FindSlot(Handle);
  if (Slot < 0 || _WriteCounted((U32)Slot, ITRACE_MAGIC) < 0 ||
      _WriteCounted((U32)Slot, _SectionSize()) < 0)
    return -1;
  for (const SECTION_PART& Part : _aParts) {
    if (CHUNKBUF_Save(Part.pBuf, Handle) < 0) {
      SNAPSHOT_SetErrorText(Part.sSave);
      return -1;
    }
  }
  return 0;
}

I32 ITRACE_Load(int Handle) {
  I32 r = CFILE_CheckMagic(Handle, ITRACE_MAGIC);
  if (r != 0) return r;
  U64 Size;
  if (CFILE_ReadByHandle(Handle, &Size, sizeof(Size)) < 0) return -1;
  ITRACE_Clear();
  for (const SECTION_PART& Part : _aParts) {
    if (CHUNKBUF_Load(Part.pBuf, Handle) != 0) {
      SNAPSHOT_SetErrorText(Part.sLoad);
      return -1;
    }
  }
  return 0;
}

U64 ITRACE_GetNumInsts() {
  return _NumInsts();
}

U64 ITRACE_GetNumTimestamps() {
  return _NumTs();
}

U64 ITRACE_GetMaxInsts() {
  return _Store.MaxInsts;
}

U64 ITRACE_GetCpuFreq() {
  return _Store.CpuFreq;
}

void ITRACE_SetMaxInsts(U64 MaxInsts) {
  _Store.MaxInsts = MaxInsts;
}

void ITRACE_SetCpuFreq(U64 CpuFreq) {
  _Store.CpuFreq = CpuFreq ? CpuFreq : 1;
}

const CHUNKBUF* ITRACE_GetInstBuffer() {
  return &_Store.Insts;
}
