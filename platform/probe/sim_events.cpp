/*
 * Keeps three independent lists, of code breakpoints, data events and trace events, and answers
 * whether an address or a memory access hits one of them. SIMEV_Init comes first; adding then
 * hands out rising handles from 1, by which entries are later removed. Breakpoint changes also
 * refresh a 64-bit address filter and a generation count, so a caller can rule out most addresses
 * without searching the list. Data events occupy numbered comparator units, and an access is
 * tested against them in the order they were added.
 */
#include "platform/probe/sim_events.h"

#include <algorithm>
#include <cstring>

namespace {

// Several addresses can share a filter bit, so a removal can't simply clear it: 0x100 and 0x180
// both map to bit 0. The filter is therefore built again from the remaining breakpoints.
void _RebuildBloom(SIMEV* p) {
  p->BpGen++;
  p->BpBloom = 0;
  for (const SIMEV_BP& Bp : p->aBp) {
    p->BpBloom |= 1ull << ((Bp.Addr >> 1) & 63);
  }
}

// Access byte of an access: bit 0 write, bits 1-2 size code.
U8 _AccessByte(U32 Size, bool Write) {
  U8 SizeCode = Size >= 4   ? YELKINARM_DE_ACCESS_SIZE_WORD
                : Size == 2 ? YELKINARM_DE_ACCESS_SIZE_HALF
                            : 0;
  return (U8)(SizeCode | (Write ? YELKINARM_DE_ACCESS_WRITE : 0));
}

// True when one byte of the access lies at an address the event selects.
bool _AddrMatches(const YELKINARM_DATA_EVENT& Ev, U32 Addr, U32 Size) {
  // Tested byte by byte, so a wide access also hits an event inside it: a word access at
  // 0x20000000 matches an event at 0x20000002 with mask 0 when i is 2.
  for (U32 i = 0; i < Size; ++i) {
    if (((Addr + i) & ~Ev.AddrMask) == (Ev.Addr & ~Ev.AddrMask)) {
      return true;
    }
  }
  return false;
}

bool _Matches(const YELKINARM_DATA_EVENT& Ev, U32 Addr, U32 Size, bool Write, U32 Value,
              bool HasValue) {
  // A bit set in AccessMask means "don't care"; 0x07 keeps the write bit and the two size bits.
  U8 Care = (U8)(~Ev.AccessMask & 0x07);
  if (((_AccessByte(Size, Write) ^ Ev.Access) & Care) != 0) {
    return false;
  }
  if (!_AddrMatches(Ev, Addr, Size)) {
    return false;
  }
  // Without a value, address and access type decide alone. Set bits of DataMask are ignored: Data
  // 0x12 with DataMask 0xFFFFFF00 matches the value 0x3412.
  return !HasValue || ((Value ^ Ev.Data) & ~Ev.DataMask) == 0;
}

} // namespace

void SIMEV_Init(SIMEV* p) {
  p->aBp.clear();
  p->BpBloom = 0;
  // Counts on instead of restarting, so that a generation remembered from before differs.
  p->BpGen++;
  p->NextBpHandle = 1;
  p->aDe.clear();
  p->NextDeHandle = 1;
  p->aTe.clear();
  p->NextTeHandle = 1;
}

// The pointer leads into the vector and holds only until breakpoints are next added or removed.
SIMEV_BP* SIMEV_FindBp(SIMEV* p, U32 Addr) {
  for (SIMEV_BP& Bp : p->aBp) {
    if (Bp.Addr == Addr) {
      return &Bp;
    }
  }
  return nullptr;
}

SIMEV_BP* SIMEV_FindBpByHandle(SIMEV* p, U32 Handle) {
  for (SIMEV_BP& Bp : p->aBp) {
    if (Bp.Handle == Handle) {
      return &Bp;
    }
  }
  return nullptr;
}

U32 SIMEV_AddBp(SIMEV* p, U32 Addr, U32 Type, U32 ImpFlags) {
  SIMEV_BP Bp = {p->NextBpHandle++, Addr, Type, ImpFlags, 0};
  p->aBp.push_back(Bp);
  _RebuildBloom(p);
  return Bp.Handle;
}

bool SIMEV_RemoveBp(SIMEV* p, U32 Handle) {
  auto It = std::find_if(p->aBp.begin(), p->aBp.end(),
                         [&](const SIMEV_BP& b) { return b.Handle == Handle; });
  if (It == p->aBp.end()) {
    return false;
  }
  p->aBp.erase(It);
  _RebuildBloom(p);
  return true;
}

// NextBpHandle is kept, so an old handle can't name a later breakpoint.
void SIMEV_RemoveAllBps(SIMEV* p) {
  p->aBp.clear();
  p->BpGen++;
  p->BpBloom = 0;
}

int SIMEV_CountHwBps(const SIMEV* p) {
  int n = 0;
  for (const SIMEV_BP& Bp : p->aBp) {
    n += (Bp.ImpFlags & YELKINARM_BP_IMP_HW) ? 1 : 0;
  }
  return n;
}

void SIMEV_FillBpInfo(const SIMEV_BP& Bp, YELKINARM_BP_INFO* pInfo) {
  pInfo->SizeOfStruct = sizeof(*pInfo);
  pInfo->Handle = Bp.Handle;
  pInfo->Addr = Bp.Addr;
  pInfo->Type = Bp.Type;
  pInfo->ImpFlags = Bp.ImpFlags;
  pInfo->UseCnt = Bp.HitCount;
  pInfo->Reserved = 0;
}

// Takes the lowest free unit: with units 0 and 2 of 4 in use, UsedUnits is 5 and the new event
// gets unit 1. A removed event frees its unit but not its handle.
U32 SIMEV_AddDe(SIMEV* p, const YELKINARM_DATA_EVENT& Ev, int NumUnits) {
  U32 UsedUnits = 0;
  for (const SIMEV_DE& De : p->aDe) {
    UsedUnits |= 1u << De.Unit;
  }
  int Unit = 0;
  while (Unit < NumUnits && (UsedUnits & (1u << Unit))) {
    ++Unit;
  }
  if (Unit >= NumUnits) {
    return 0;
  }
  SIMEV_DE De;
  De.Handle = p->NextDeHandle++;
  De.Unit = (U32)Unit;
  De.Ev = Ev;
  De.Ev.SizeOfStruct = sizeof(De.Ev);
  // The mask is widened only if the event asks for that size. A word event at 0x20000001 then
  // selects 0x20000000 to 0x20000003.
  U8 SizeCare = (U8)(Ev.Access & ~Ev.AccessMask & YELKINARM_DE_ACCESS_SIZE_MASK);
  if (SizeCare == YELKINARM_DE_ACCESS_SIZE_HALF) {
    De.Ev.AddrMask |= 1;
  } else if (SizeCare == YELKINARM_DE_ACCESS_SIZE_WORD) {
    De.Ev.AddrMask |= 3;
  }
  p->aDe.push_back(De);
  return De.Handle;
}

bool SIMEV_RemoveDe(SIMEV* p, U32 Handle) {
  auto It = std::find_if(p->aDe.begin(), p->aDe.end(),
                         [&](const SIMEV_DE& d) { return d.Handle == Handle; });
  if (It == p->aDe.end()) {
    return false;
  }
  p->aDe.erase(It);
  return true;
}

void SIMEV_FillWpInfo(const SIMEV_DE& De, YELKINARM_WP_INFO* pInfo) {
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->SizeOfStruct = sizeof(*pInfo);
  pInfo->Handle = De.Handle;
  pInfo->Addr = De.Ev.Addr;
  pInfo->AddrMask = De.Ev.AddrMask;
  pInfo->Data = De.Ev.Data;
  pInfo->DataMask = De.Ev.DataMask;
  pInfo->Access = De.Ev.Access;
  pInfo->AccessMask = De.Ev.AccessMask;
  pInfo->UnitMask = 1u << De.Unit;
}

const SIMEV_DE* SIMEV_MatchDe(const SIMEV* p, U32 Addr, U32 Size, bool Write, U32 Value,
                              bool HasValue) {
  for (const SIMEV_DE& De : p->aDe) {
    if (_Matches(De.Ev, Addr, Size, Write, Value, HasValue)) {
      return &De;
    }
  }
  return nullptr;
}

U32 SIMEV_AddTe(SIMEV* p, U8 Op, U64 Addr) {
  SIMEV_TE Te = {p->NextTeHandle++, Op, Addr};
  p->aTe.push_back(Te);
  return Te.Handle;
}

bool SIMEV_RemoveTe(SIMEV* p, U32 Handle) {
  auto It = std::find_if(p->aTe.begin(), p->aTe.end(),
                         [&](const SIMEV_TE& t) { return t.Handle == Handle; });
  if (It == p->aTe.end()) {
    return false;
  }
  p->aTe.erase(It);
  return true;
}
