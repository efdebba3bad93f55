// The frame table of the core support module: two rows of frame register sets whose arrays
// are allocated on first use.
#include <algorithm>
#include <cstring>

#include "core/memcache.h"
#include "device/coremod.h"
#include "device/coremod_priv.h"

namespace Core {

namespace {

enum : U32 { VALUE_WIDTH = 8 }; // bytes per value slot of a set the module allocates

FRAME_SLOT* _Slot(U32 Kind, U32 Frame) {
  CORE_MOD_STATE& s = _State();
  if (Kind > 1 || Frame >= s.aFrames[Kind].size()) return nullptr;
  return &s.aFrames[Kind][Frame];
}

// Points the set at its arrays.
void _Attach(FRAME_SLOT* p) {
  p->Set.paValue = p->aValue.data();
  p->Set.paStatus = p->aStatus.data();
  p->Set.paLoc = p->aLoc.data();
}

// Allocates the set's arrays when it has none: true when it has them.
bool _EnsureAlloc(U32 Kind, U32 Frame) {
  FRAME_SLOT* p = _Slot(Kind, Frame);
  if (p == nullptr) return false;
  if (p->Set.paValue != nullptr) return true;
  const U32 n = _State().NumFrameRegs;
  p->Set.FrameIndex = Frame;
  p->Set.NumRegs = n;
  p->Set.ValueWidth = VALUE_WIDTH;
  p->aValue.assign((size_t)n * (VALUE_WIDTH / 8), 0);
  p->aStatus.assign(n, MEMCACHE_FAILED);
  p->aLoc.assign(n, ELF_SYM_LOC{});
  _Attach(p);
  return true;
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

} // namespace

I32 InitFrameRegSets(U32 NumFrames, U32 NumRegs) {
  CORE_MOD_STATE& s = _State();
  FreeFrameRegSets();
  s.NumFrames = std::max<U32>(NumFrames, 1);
  s.NumFrameRegs = std::max<U32>(NumRegs, 1);
  for (std::vector<FRAME_SLOT>& Row : s.aFrames) {
    Row.resize(s.NumFrames);
    for (U32 f = 0; f < s.NumFrames; f++)
      Row[f].Set.FrameIndex = f;
  }
  return 0;
}

I32 FreeFrameRegSets() {
  CORE_MOD_STATE& s = _State();
  for (std::vector<FRAME_SLOT>& Row : s.aFrames)
    Row = {};
  s.NumFrames = 0;
  s.NumFrameRegs = 0;
  return 0;
}

FRAME_REG_SET* GetFrameRegSet(U32 Kind, U32 Frame) {
  FRAME_SLOT* p = _Slot(Kind, Frame);
  return p ? &p->Set : nullptr;
}

I32 AllocFrameRegSet(U32 Kind, U32 Frame) {
  return _EnsureAlloc(Kind, Frame) ? 0 : -1;
}

I32 InvalidateFrameRegSet(U32 Kind, U32 Frame) {
  if (!_EnsureAlloc(Kind, Frame)) return -1;
  FRAME_REG_SET& s = _Slot(Kind, Frame)->Set;
  memset(s.paStatus, MEMCACHE_FAILED, s.NumRegs);
  memset(s.paValue, 0, (size_t)s.NumRegs * s.ValueWidth);
  s.FrameIndex = Frame;
  return 0;
}

I32 SetFrameRegValue(U32 Kind, U32 Frame, U32 Reg, U64 Value, U8 Status) {
  if (!_EnsureAlloc(Kind, Frame)) return -1;
  FRAME_REG_SET& s = _Slot(Kind, Frame)->Set;
  if (Reg >= s.NumRegs) return -1;
  _PutValue(s, Reg, Value);
  s.paStatus[Reg] = Status;
  return 0;
}

I32 CopyFrameRegSets(U32 Count, U32 Dst, U32 Src) {
  for (U32 f = 0; f < Count; f++) {
    FRAME_SLOT* pSrc = _Slot(Src, f);
    if (pSrc == nullptr || !_EnsureAlloc(Dst, f)) return -1;
    const FRAME_REG_SET& s = pSrc->Set;
    FRAME_REG_SET& d = _Slot(Dst, f)->Set;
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
