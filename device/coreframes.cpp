// The frame table of the core support module: two rows of frame register sets whose arrays
// are allocated on first use.
#include <algorithm>
#include <cstring>

#include "core/memcache.h"
#include "device/CDeviceDataManager.h"
#include "device/coremod.h"
#include "device/coremod_priv.h"

namespace Core {

namespace {

enum : U32 { VALUE_WIDTH = 8 }; // bytes per value slot of a set the module allocates

FRAME_REG_SET* _Set(U32 Kind, U32 Frame) {
  CORE_MOD_STATE& s = _State();
  if (Kind > 1 || Frame >= s.aFrames[Kind].aSet.size()) return nullptr;
  return &s.aFrames[Kind].aSet[Frame];
}

// Allocates the set's arrays when it has none: the set, or null out of range.
FRAME_REG_SET* _EnsureAlloc(U32 Kind, U32 Frame) {
  FRAME_REG_SET* p = _Set(Kind, Frame);
  if (p == nullptr || p->paValue != nullptr) return p;
  FRAME_SLOT& a = _State().aFrames[Kind].aSlot[Frame];
  const U32 n = _State().NumFrameRegs;
  p->FrameIndex = Frame;
  p->NumRegs = n;
  p->ValueWidth = VALUE_WIDTH;
  a.aValue.assign((size_t)n * (VALUE_WIDTH / 8), 0);
  a.aStatus.assign(n, MEMCACHE_FAILED);
  a.aLoc.assign(n, ELF_SYM_LOC{});
  p->paValue = a.aValue.data();
  p->paStatus = a.aStatus.data();
  p->paLoc = a.aLoc.data();
  return p;
}

// The value of register r of a set as a U64 (the first min(width, 8) bytes of its slot).
U64 _GetValue(const FRAME_REG_SET& s, U32 r) {
  U64 v = 0;
  memcpy(&v, (const U8*)s.paValue + (size_t)r * s.ValueWidth, std::min<U32>(s.ValueWidth, 8));
  return v;
}

void _PutValue(FRAME_REG_SET& s, U32 r, U64 v) {
  U8* p = (U8*)s.paValue + (size_t)r * s.ValueWidth;
  memset(p, 0, s.ValueWidth);
  memcpy(p, &v, std::min<U32>(s.ValueWidth, 8));
}

// A register of the displayed stack's innermost set, for symbol data while an RTOS task is
// selected: its status, 3 when the set or the register does not exist.
I32 _ReadTopFrameReg(U32 CoreReg, U64* pValue) {
  *pValue = 0;
  const FRAME_REG_SET* p = _Set(0, 0);
  if (p == nullptr || p->paValue == nullptr || CoreReg >= p->NumRegs) return MEMCACHE_NOT_CACHED;
  *pValue = _GetValue(*p, CoreReg);
  return p->paStatus[CoreReg];
}

} // namespace

I32 InitFrameRegSets(U32 NumFrames, U32 NumRegs) {
  CORE_MOD_STATE& s = _State();
  DDM::pfReadFrameReg = _ReadTopFrameReg;
  FreeFrameRegSets();
  s.NumFrames = std::max<U32>(NumFrames, 1);
  s.NumFrameRegs = std::max<U32>(NumRegs, 1);
  for (FRAME_ROW& Row : s.aFrames) {
    Row.aSet.assign(s.NumFrames, FRAME_REG_SET{});
    Row.aSlot.resize(s.NumFrames);
    for (U32 f = 0; f < s.NumFrames; f++)
      Row.aSet[f].FrameIndex = f;
  }
  return 0;
}

I32 FreeFrameRegSets() {
  CORE_MOD_STATE& s = _State();
  for (FRAME_ROW& Row : s.aFrames)
    Row = {};
  s.NumFrames = 0;
  s.NumFrameRegs = 0;
  return 0;
}

FRAME_REG_SET* GetFrameRegSet(U32 Kind, U32 Frame) {
  return _Set(Kind, Frame);
}

I32 AllocFrameRegSet(U32 Kind, U32 Frame) {
  return _EnsureAlloc(Kind, Frame) ? 0 : -1;
}

I32 InvalidateFrameRegSet(U32 Kind, U32 Frame) {
  FRAME_REG_SET* p = _EnsureAlloc(Kind, Frame);
  if (p == nullptr) return -1;
  memset(p->paStatus, MEMCACHE_FAILED, p->NumRegs);
  memset(p->paValue, 0, (size_t)p->NumRegs * p->ValueWidth);
  p->FrameIndex = Frame;
  return 0;
}

I32 SetFrameRegValue(U32 Kind, U32 Frame, U32 Reg, U64 Value, U8 Status) {
  FRAME_REG_SET* p = _EnsureAlloc(Kind, Frame);
  if (p == nullptr || Reg >= p->NumRegs) return -1;
  _PutValue(*p, Reg, Value);
  p->paStatus[Reg] = Status;
  return 0;
}

I32 CopyFrameRegSets(U32 Count, U32 Dst, U32 Src) {
  for (U32 f = 0; f < Count; f++) {
    const FRAME_REG_SET* pSrc = _Set(Src, f);
    FRAME_REG_SET* pDst = pSrc ? _EnsureAlloc(Dst, f) : nullptr;
    if (pDst == nullptr) return -1;
    const FRAME_REG_SET& s = *pSrc;
    FRAME_REG_SET& d = *pDst;
    if (s.NumRegs == 0 || s.ValueWidth == 0 || d.NumRegs == 0 || d.ValueWidth == 0 ||
        s.paValue == nullptr) {
      return -1;
    }
    const U32 n = std::min(s.NumRegs, d.NumRegs);
    for (U32 r = 0; r < n; r++)
      _PutValue(d, r, _GetValue(s, r));
    memcpy(d.paLoc, s.paLoc, (size_t)n * sizeof(ELF_SYM_LOC));
    memcpy(d.paStatus, s.paStatus, n);
    d.FrameIndex = s.FrameIndex;
    d.Reserved1 = s.Reserved1;
    d.Reserved2 = s.Reserved2;
  }
  return 0;
}

I32 ClearFrameRegSet(FRAME_REG_SET* pSet) {
  if (pSet == nullptr || pSet->paValue == nullptr) return -1;
  memset(pSet->paValue, 0, (size_t)pSet->NumRegs * pSet->ValueWidth);
  memset(pSet->paStatus, MEMCACHE_NOT_CACHED, pSet->NumRegs);
  memset(pSet->paLoc, 0, (size_t)pSet->NumRegs * sizeof(ELF_SYM_LOC));
  return 0;
}

} // namespace Core
