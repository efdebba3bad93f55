// Register cache: per-register values and states, and the ring of named register values.
//
// Ring entries are found newest first by name. The djb2 hash of the name is kept beside it so
// that most entries are passed over with one compare; the name itself decides a match, so two
// names with the same hash never answer for each other.

#include "core/regcache.h"

#include <cstdlib>
#include <cstring>

#include "core/util.h"

namespace {

struct RING_SLOT {
  U64 Value;   // register value
  U8 State;    // MEMCACHE_STATE of the value
  I32 Hash;    // djb2 hash of sName
  char* sName; // heap copy of the register name; null for an empty slot
};

struct REGCACHE_STORE {
  bool Enabled;                        // set by REGCACHE_Init, cleared by REGCACHE_Exit
  U32 NumRegs;                         // probe register count
  U64* paValue;                        // per register: last known value
  U8* paState;                         // per register: MEMCACHE_STATE
  U64* paScratchValue;                 // results of REGCACHE_GetRegs
  U8* paScratchState;                  // results of REGCACHE_GetRegs
  U32 ScratchCap;                      // capacity of both scratch arrays
  RING_SLOT aRing[REGCACHE_RING_SIZE]; // named values
  U32 NextSlot;                        // ring slot written next
  U32 NumUsed;                         // ring slots in use, at most REGCACHE_RING_SIZE
  U32 Generation;                      // grows with every change of a value or a state
};

REGCACHE_STORE _Cache;

// djb2 over the name's bytes taken as signed, in wrapping 32-bit arithmetic.
I32 _HashName(const char* sName) {
  return (I32)(U32)UTIL_HashStr(sName);
}

void _EmptyRing() {
  for (RING_SLOT& Slot : _Cache.aRing) {
    free(Slot.sName);
    Slot = RING_SLOT{0, MEMCACHE_NOT_CACHED, 0, nullptr};
  }
  _Cache.NextSlot = 0;
  _Cache.NumUsed = 0;
}

void _FreeArrays() {
  free(_Cache.paValue);
  free(_Cache.paState);
  free(_Cache.paScratchValue);
  free(_Cache.paScratchState);
  _Cache.paValue = _Cache.paScratchValue = nullptr;
  _Cache.paState = _Cache.paScratchState = nullptr;
  _Cache.NumRegs = _Cache.ScratchCap = 0;
}

// Value and state arrays of N entries: values 0, states not cached.
bool _AllocPair(U32 N, U64** ppValue, U8** ppState) {
  size_t n = (N == 0) ? 1 : N;
  *ppValue = (U64*)calloc(n, sizeof(U64));
  *ppState = (U8*)malloc(n);
  if (*ppState) memset(*ppState, MEMCACHE_NOT_CACHED, n);
  return *ppValue && *ppState;
}

bool _GrowScratch(U32 N) {
  if (N <= _Cache.ScratchCap) return true;
  free(_Cache.paScratchValue);
  free(_Cache.paScratchState);
  _Cache.ScratchCap = 0;
  if (!_AllocPair(N, &_Cache.paScratchValue, &_Cache.paScratchState)) {
    free(_Cache.paScratchValue);
    free(_Cache.paScratchState);
    _Cache.paScratchValue = nullptr;
    _Cache.paScratchState = nullptr;
    return false;
  }
  _Cache.ScratchCap = N;
  return true;
}

bool _IsValidIndex(U32 Index) {
  return _Cache.Enabled && Index < _Cache.NumRegs;
}

// The ring slot of the newest entry named sName, or null.
const RING_SLOT* _FindNamed(const char* sName) {
  I32 Hash = _HashName(sName);
  auto Matches = [&](U32 i) {
    const RING_SLOT& Slot = _Cache.aRing[i];
    return Slot.sName && Slot.Hash == Hash && strcmp(Slot.sName, sName) == 0;
  };
  for (U32 i = _Cache.NextSlot; i-- > 0;) {
    if (Matches(i)) return &_Cache.aRing[i];
  }
  for (U32 i = _Cache.NumUsed; i-- > _Cache.NextSlot;) {
    if (Matches(i)) return &_Cache.aRing[i];
  }
  return nullptr;
}

} // namespace

I32 REGCACHE_Init(U32 NumRegs) {
  REGCACHE_Exit();
  bool Ok = _AllocPair(NumRegs, &_Cache.paValue, &_Cache.paState) &&
            _AllocPair(NumRegs, &_Cache.paScratchValue, &_Cache.paScratchState);
  if (!Ok) {
    _FreeArrays();
    return -1;
  }
  _Cache.NumRegs = _Cache.ScratchCap = NumRegs;
  _Cache.Enabled = true;
  return 0;
}

void REGCACHE_Exit(void) {
  _Cache.Generation++;
  _Cache.Enabled = false;
  _FreeArrays();
  _EmptyRing();
}

void REGCACHE_Invalidate(void) {
  if (!_Cache.Enabled) return;
  _Cache.Generation++;
  memset(_Cache.paState, MEMCACHE_NOT_CACHED, _Cache.NumRegs);
  _EmptyRing();
}

I32 REGCACHE_PutRegs(U32 NumRegs, const U32* paIndex, const U64* paValue) {
  if (!_Cache.Enabled || NumRegs == 0 || !paIndex || !paValue) return -1;
  for (U32 i = 0; i < NumRegs; i++) {
    if (paIndex[i] >= _Cache.NumRegs) return -1;
  }
  _Cache.Generation++;
  for (U32 i = 0; i < NumRegs; i++) {
    _Cache.paValue[paIndex[i]] = paValue[i];
    _Cache.paState[paIndex[i]] = MEMCACHE_VALID;
  }
  return 0;
}

I32 REGCACHE_GetRegs(U32 NumRegs, const U32* paIndex, U64** ppValues, U8** ppStates) {
  if (!_Cache.Enabled || NumRegs == 0 || !paIndex) return MEMCACHE_FAILED;
  bool Ok = _GrowScratch(NumRegs);
  if (ppValues) *ppValues = _Cache.paScratchValue;
  if (ppStates) *ppStates = _Cache.paScratchState;
  if (!Ok) return MEMCACHE_FAILED;
  I32 State = MEMCACHE_VALID;
  for (U32 i = 0; i < NumRegs; i++) {
    U32 Index = paIndex[i];
    bool Known = Index < _Cache.NumRegs;
    _Cache.paScratchValue[i] = Known ? _Cache.paValue[Index] : 0;
    _Cache.paScratchState[i] = Known ? _Cache.paState[Index] : (U8)MEMCACHE_FAILED;
    State = MEMCACHE_API.MergeStates(State, _Cache.paScratchState[i]);
  }
  return State;
}

I32 REGCACHE_GetReg(U32 Index, U64* pValue) {
  if (!_IsValidIndex(Index)) return MEMCACHE_NOT_CACHED;
  if (pValue) *pValue = _Cache.paValue[Index];
  return _Cache.paState[Index];
}

I32 REGCACHE_SetState(U32 Index, MEMCACHE_STATE State) {
  if (!_IsValidIndex(Index)) return -1;
  _Cache.Generation++;
  _Cache.paState[Index] = State;
  return 0;
}

I32 REGCACHE_PutSysReg(const char* sName, U64 Value) {
  if (!_Cache.Enabled || !sName || !*sName) return -1;
  char* sCopy = UTIL_StrDup(sName);
  if (!sCopy) return -1;
  RING_SLOT& Slot = _Cache.aRing[_Cache.NextSlot];
  free(Slot.sName);
  Slot = RING_SLOT{Value, MEMCACHE_VALID, _HashName(sName), sCopy};
  _Cache.NextSlot = (_Cache.NextSlot + 1) % REGCACHE_RING_SIZE;
  if (_Cache.NumUsed < REGCACHE_RING_SIZE) _Cache.NumUsed++;
  _Cache.Generation++;
  return 0;
}

I32 REGCACHE_GetSysReg(const char* sName, U64* pValue) {
  if (!_Cache.Enabled) return MEMCACHE_FAILED;
  const RING_SLOT* pSlot = sName ? _FindNamed(sName) : nullptr;
  if (!pSlot) return MEMCACHE_NOT_CACHED;
  if (pValue) *pValue = pSlot->Value;
  return pSlot->State;
}

U32 REGCACHE_GetGeneration(void) {
  return _Cache.Generation;
}
