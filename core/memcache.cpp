// Target memory cache: zones, the two page stores and the range operations over them.
//
// Both variants share the zone table, the page layout and the range walk; they differ in how
// a page is located (VAR32: one directory index, VAR64: three tree steps) and in which
// address ranges they accept. Only the writing operations create zones, nodes and pages:
// a page that does not exist reads as 64 KB of zero bytes in state "not cached".

#include "core/memcache.h"

#include <cstdlib>
#include <cstring>

namespace {

enum : U32 {
  PAGE_SIZE = 0x10000, // bytes per page
  DIR_SIZE = 0x10000,  // page pointers per 32-bit directory, children per tree node
  NAME_MAX_LEN = MEMCACHE_ZONE_NAME_SIZE - 1,
};

const U64 ALL_ONES = ~0ull;
const U64 MAX_ADDR32 = 0xFFFFFFFFull;
const U64 LEAF_NODE_SPAN = 1ull << 32; // a tree node of this span has pages as children

struct PAGE {
  U8 abData[PAGE_SIZE];  // cached data bytes; 0 when created
  U8 abState[PAGE_SIZE]; // MEMCACHE_STATE per data byte; 3 when created
  PAGE* pNext;           // the zone's page made before this one; null for its first
  U32 SetFrom, SetTo;    // the bytes whose state may not be 3: [SetFrom, SetTo), empty when
                         // SetFrom >= SetTo; an invalidation resets only these
};

struct NODE {
  U64 Base;                // first address covered
  U64 Span;                // addresses covered; all ones stands for 2^64 (the root)
  void* apChild[DIR_SIZE]; // NODE* below a span of 2^32, PAGE* at that span; null when absent
};

struct ZONE {
  char acName[MEMCACHE_ZONE_NAME_SIZE]; // empty for the default zone
  PAGE* apDir[DIR_SIZE];                // 32-bit variant: page k covers k * 64 KB
  NODE* pRoot;                          // 64-bit variant: tree root, null until first write
  PAGE* pLast; // the zone's pages, newest first, chained by pNext: an invalidation visits only
               // these, not the 64 K directory slots or the tree
};

int _ByteOrder; // 1 = big-endian target
ZONE _aZone[MEMCACHE_MAX_ZONES];
int _NumZones;
U32 _NumPages; // allocated pages, both variants
U32 _NumNodes; // allocated tree nodes

//
// Pages and nodes
//

// A new page of the zone, chained to its others.
PAGE* _NewPage(ZONE& Zone) {
  PAGE* p = (PAGE*)malloc(sizeof(PAGE));
  if (!p) return nullptr;
  memset(p->abData, 0, PAGE_SIZE);
  memset(p->abState, MEMCACHE_NOT_CACHED, PAGE_SIZE);
  p->SetFrom = PAGE_SIZE;
  p->SetTo = 0;
  p->pNext = Zone.pLast;
  Zone.pLast = p;
  _NumPages++;
  return p;
}

void _FreePage(PAGE* p) {
  if (!p) return;
  free(p);
  _NumPages--;
}

NODE* _NewNode(U64 Base, U64 Span) {
  NODE* p = (NODE*)calloc(1, sizeof(NODE));
  if (!p) return nullptr;
  p->Base = Base;
  p->Span = Span;
  _NumNodes++;
  return p;
}

// Calls fPage for each page slot below the node (null where no page is) and fNode for each
// node, its children first.
template <typename P, typename N> void _WalkTree(NODE* p, P fPage, N fNode) {
  if (!p) return;
  for (void* pChild : p->apChild) {
    if (p->Span == LEAF_NODE_SPAN)
      fPage((PAGE*)pChild);
    else
      _WalkTree((NODE*)pChild, fPage, fNode);
  }
  fNode(p);
}

void _FreeTree(NODE* p) {
  _WalkTree(p, _FreePage, [](NODE* n) {
    free(n);
    _NumNodes--;
  });
}

// The child slot of a node that covers Addr.
void** _ChildSlot(NODE* p, U64 Addr) {
  U64 i = (p->Span == ALL_ONES) ? Addr >> 48 : (Addr - p->Base) / (p->Span / DIR_SIZE);
  return &p->apChild[i];
}

U64 _ChildSpan(const NODE* p) {
  return (p->Span == ALL_ONES) ? 1ull << 48 : p->Span / DIR_SIZE;
}

// Len state bytes from Offset are about to be set.
void _NoteStatesSet(PAGE* p, U32 Offset, U32 Len) {
  if (Offset < p->SetFrom) p->SetFrom = Offset;
  if (Offset + Len > p->SetTo) p->SetTo = Offset + Len;
}

void _InvalidatePage(PAGE* p) {
  if (!p || p->SetFrom >= p->SetTo) return;
  memset(p->abState + p->SetFrom, MEMCACHE_NOT_CACHED, p->SetTo - p->SetFrom);
  p->SetFrom = PAGE_SIZE;
  p->SetTo = 0;
}

//
// The two variants: page lookup and accepted ranges
//

struct VAR32 {
  // Bytes of the range that lie at or below 0xFFFFFFFF; 0 when the address lies above.
  static U32 Clip(U64 Addr, U32 NumBytes) {
    if (Addr > MAX_ADDR32) return 0;
    U64 Room = MAX_ADDR32 - Addr + 1;
    return (NumBytes < Room) ? NumBytes : (U32)Room;
  }

  static PAGE* Page(ZONE& Zone, U64 Addr, bool Create) {
    PAGE*& p = Zone.apDir[Addr >> 16];
    if (!p && Create) p = _NewPage(Zone);
    return p;
  }
};

struct VAR64 {
  // The whole range, or 0 when its last byte would lie beyond 0xFFFFFFFFFFFFFFFF.
  static U32 Clip(U64 Addr, U32 NumBytes) {
    return (NumBytes - 1 > ALL_ONES - Addr) ? 0 : NumBytes;
  }

  static PAGE* Page(ZONE& Zone, U64 Addr, bool Create) {
    if (!Zone.pRoot && Create) Zone.pRoot = _NewNode(0, ALL_ONES);
    NODE* pNode = Zone.pRoot;
    while (pNode && pNode->Span != LEAF_NODE_SPAN) {
      void** ppChild = _ChildSlot(pNode, Addr);
      if (!*ppChild && Create) {
        U64 Span = _ChildSpan(pNode);
        *ppChild = _NewNode(Addr & ~(Span - 1), Span);
      }
      pNode = (NODE*)*ppChild;
    }
    if (!pNode) return nullptr;
    void** ppPage = _ChildSlot(pNode, Addr);
    if (!*ppPage && Create) *ppPage = _NewPage(Zone);
    return (PAGE*)*ppPage;
  }
};

//
// Zones
//

// The lookup key of a zone name: null and "" give the default zone's empty name; longer
// names are cut to NAME_MAX_LEN characters, as on creation, so a long name finds its zone.
void _MakeKey(const char* sZone, char* acKey) {
  size_t Len = sZone ? strnlen(sZone, NAME_MAX_LEN) : 0;
  if (Len) memcpy(acKey, sZone, Len);
  acKey[Len] = '\0';
}

ZONE* _FindZone(const char* sZone) {
  char acKey[MEMCACHE_ZONE_NAME_SIZE];
  _MakeKey(sZone, acKey);
  for (int i = 0; i < _NumZones; i++) {
    if (strcmp(_aZone[i].acName, acKey) == 0) return &_aZone[i];
  }
  return nullptr;
}

ZONE* _FindOrCreateZone(const char* sZone) {
  ZONE* pZone = _FindZone(sZone);
  if (pZone || _NumZones == MEMCACHE_MAX_ZONES) return pZone;
  pZone = &_aZone[_NumZones++];
  _MakeKey(sZone, pZone->acName);
  return pZone;
}

// Frees every page and node of every zone, whichever variant made them, and drops the zones.
void _ReleaseAll() {
  for (int i = 0; i < _NumZones; i++) {
    ZONE& Zone = _aZone[i];
    for (PAGE*& p : Zone.apDir) {
      if (!p) continue;
      _FreePage(p);
      p = nullptr;
    }
    _FreeTree(Zone.pRoot);
    Zone.pRoot = nullptr;
    Zone.pLast = nullptr;
    Zone.acName[0] = '\0';
  }
  _NumZones = 0;
}

//
// States and values
//

// States above valid, highest rank first.
const U8 _aRank[] = {MEMCACHE_NOT_CACHED, MEMCACHE_READ_PENDING, MEMCACHE_FAILED};

// Merged state of a run of state bytes: the highest of 3, 2, 1 found, else 0.
I32 _RunState(const U8* pStates, U32 NumBytes) {
  for (U8 State : _aRank) {
    if (memchr(pStates, State, NumBytes)) return State;
  }
  return MEMCACHE_VALID;
}

I32 _MergeStates(I32 State0, I32 State1) {
  if (State0 == State1) return State0;
  for (I32 State : _aRank) {
    if (State0 == State || State1 == State) return State;
  }
  return MEMCACHE_VALID;
}

bool _IsItemSize(U32 Size) {
  return Size == 1 || Size == 2 || Size == 4 || Size == 8;
}

U64 _LoadHost(const void* pValue, U32 Size) {
  U8 v8;
  U16 v16;
  U32 v32;
  U64 v64;
  switch (Size) {
  case 1:
    memcpy(&v8, pValue, 1);
    return v8;
  case 2:
    memcpy(&v16, pValue, 2);
    return v16;
  case 4:
    memcpy(&v32, pValue, 4);
    return v32;
  default:
    memcpy(&v64, pValue, 8);
    return v64;
  }
}

void _StoreHost(void* pValue, U32 Size, U64 Value) {
  U8 v8 = (U8)Value;
  U16 v16 = (U16)Value;
  U32 v32 = (U32)Value;
  switch (Size) {
  case 1:
    memcpy(pValue, &v8, 1);
    break;
  case 2:
    memcpy(pValue, &v16, 2);
    break;
  case 4:
    memcpy(pValue, &v32, 4);
    break;
  default:
    memcpy(pValue, &Value, 8);
    break;
  }
}

// Shift of byte i of a Size-byte item in target memory order.
U32 _ByteShift(U32 i, U32 Size) {
  return 8 * ((_ByteOrder == 1) ? Size - 1 - i : i);
}

void _ValueToBytes(const void* pValue, U32 Size, U8* pBytes) {
  U64 Value = _LoadHost(pValue, Size);
  for (U32 i = 0; i < Size; i++)
    pBytes[i] = (U8)(Value >> _ByteShift(i, Size));
}

U64 _BytesToValue(const U8* pBytes, U32 Size) {
  U64 Value = 0;
  for (U32 i = 0; i < Size; i++)
    Value |= (U64)pBytes[i] << _ByteShift(i, Size);
  return Value;
}

//
// The range walk
//

// Calls Fn(pPage, Offset, NumBytes, Pos) for each page piece of [Addr, Addr + NumBytes) in
// ascending order, Pos being the piece's offset in the range; pPage is null for a page that
// does not exist (or could not be created). Stops early when Fn returns false.
template <class V, class F> void _Walk(ZONE& Zone, U64 Addr, U32 NumBytes, bool Create, F Fn) {
  for (U32 Pos = 0; Pos < NumBytes;) {
    U64 a = Addr + Pos;
    U32 Offset = (U32)(a & (PAGE_SIZE - 1));
    U32 n = PAGE_SIZE - Offset;
    if (n > NumBytes - Pos) n = NumBytes - Pos;
    if (!Fn(V::Page(Zone, a, Create), Offset, n, Pos)) return;
    Pos += n;
  }
}

//
// Operations; each variant's table instantiates them with its page store
//

void* _Init(int ByteOrder) {
  _ReleaseAll();
  _ByteOrder = ByteOrder;
  return _FindOrCreateZone(nullptr);
}

void _Exit() {
  _ReleaseAll();
}

void _InvalidatePages(ZONE& Zone) {
  for (PAGE* p = Zone.pLast; p != nullptr; p = p->pNext)
    _InvalidatePage(p);
}

void _InvalidateAll() {
  for (int i = 0; i < _NumZones; i++)
    _InvalidatePages(_aZone[i]);
}

void _InvalidateZone(const char* sZone) {
  ZONE* pZone = _FindZone(sZone);
  if (pZone) _InvalidatePages(*pZone);
}

template <class V>
I32 _Write(const char* sZone, U64 Addr, U32 NumBytes, const U8* pData, const U8* pStates) {
  if (!pData || NumBytes == 0) return -1;
  U32 n = V::Clip(Addr, NumBytes);
  ZONE* pZone = n ? _FindOrCreateZone(sZone) : nullptr;
  if (!pZone) return -1;
  I32 NumStored = 0;
  _Walk<V>(*pZone, Addr, n, true, [&](PAGE* pPage, U32 Offset, U32 Len, U32 Pos) {
    if (!pPage) return true;
    memcpy(pPage->abData + Offset, pData + Pos, Len);
    _NoteStatesSet(pPage, Offset, Len);
    if (pStates)
      memcpy(pPage->abState + Offset, pStates + Pos, Len);
    else
      memset(pPage->abState + Offset, MEMCACHE_VALID, Len);
    NumStored += (I32)Len;
    return true;
  });
  return NumStored;
}

template <class V> I32 _WriteData(const char* sZone, U64 Addr, U32 Size, const void* pValue) {
  if (!pValue || !_IsItemSize(Size) || V::Clip(Addr, Size) != Size) return -1;
  U8 abBytes[8];
  _ValueToBytes(pValue, Size, abBytes);
  return (_Write<V>(sZone, Addr, Size, abBytes, nullptr) == (I32)Size) ? 0 : -1;
}

template <class V> I32 _FillState(const char* sZone, U64 Addr, U32 NumBytes, MEMCACHE_STATE State) {
  U32 n = (NumBytes == 0) ? 0 : V::Clip(Addr, NumBytes);
  ZONE* pZone = n ? _FindOrCreateZone(sZone) : nullptr;
  if (!pZone) return 0;
  I32 NumSet = 0;
  _Walk<V>(*pZone, Addr, n, true, [&](PAGE* pPage, U32 Offset, U32 Len, U32) {
    if (!pPage) return true;
    _NoteStatesSet(pPage, Offset, Len);
    memset(pPage->abState + Offset, State, Len);
    NumSet += (I32)Len;
    return true;
  });
  return NumSet;
}

// Copies out a run that is not cached: zero data, state 3.
void _ReadUncached(U8* pData, U8* pStates, U32 Pos, U32 Len) {
  if (pData) memset(pData + Pos, 0, Len);
  if (pStates) memset(pStates + Pos, MEMCACHE_NOT_CACHED, Len);
}

// Bytes cut off at the top of the 32-bit address space are not cached.
template <class V> I32 _Read(const char* sZone, U64 Addr, U32 NumBytes, U8* pData, U8* pStates) {
  ZONE* pZone = _FindZone(sZone);
  U32 n = (NumBytes == 0) ? 0 : V::Clip(Addr, NumBytes);
  if (!pZone || n == 0) return MEMCACHE_NOT_CACHED;
  I32 State = MEMCACHE_VALID;
  _Walk<V>(*pZone, Addr, n, false, [&](PAGE* pPage, U32 Offset, U32 Len, U32 Pos) {
    if (!pPage) {
      _ReadUncached(pData, pStates, Pos, Len);
      State = MEMCACHE_NOT_CACHED;
      return true;
    }
    if (pData) memcpy(pData + Pos, pPage->abData + Offset, Len);
    if (pStates) memcpy(pStates + Pos, pPage->abState + Offset, Len);
    State = _MergeStates(State, _RunState(pPage->abState + Offset, Len));
    return true;
  });
  if (n == NumBytes) return State;
  _ReadUncached(pData, pStates, n, NumBytes - n);
  return MEMCACHE_NOT_CACHED;
}

template <class V> I32 _ReadData(const char* sZone, U64 Addr, U32 Size, void* pValue) {
  if (!pValue || !_IsItemSize(Size) || V::Clip(Addr, Size) != Size) return MEMCACHE_NOT_CACHED;
  U8 abBytes[8];
  I32 State = _Read<V>(sZone, Addr, Size, abBytes, nullptr);
  if (State != MEMCACHE_VALID) return State;
  _StoreHost(pValue, Size, _BytesToValue(abBytes, Size));
  return MEMCACHE_VALID;
}

template <class V> I32 _GetState(const char* sZone, U64 Addr, U32 NumBytes) {
  return _Read<V>(sZone, Addr, NumBytes, nullptr, nullptr);
}

template <class V>
I32 _FindState(const char* sZone, U64 Addr, U32 NumBytes, MEMCACHE_STATE State, U64* pFound) {
  if (!pFound) return -1;
  *pFound = ALL_ONES;
  ZONE* pZone = _FindZone(sZone);
  U32 n = (NumBytes == 0) ? 0 : V::Clip(Addr, NumBytes);
  if (!pZone || n == 0) return -1;
  _Walk<V>(*pZone, Addr, n, false, [&](PAGE* pPage, U32 Offset, U32 Len, U32 Pos) {
    if (!pPage) {
      if (State == MEMCACHE_NOT_CACHED) *pFound = Addr + Pos;
      return *pFound == ALL_ONES;
    }
    const U8* pHit = (const U8*)memchr(pPage->abState + Offset, State, Len);
    if (pHit) *pFound = Addr + Pos + (U64)(pHit - (pPage->abState + Offset));
    return !pHit;
  });
  return (*pFound == ALL_ONES) ? -1 : 0;
}

template <class V> constexpr MEMCACHE_FUNCS _MakeTable() {
  return {_Init,         _Exit,    _InvalidateAll, _InvalidateZone, _Write<V>,     _WriteData<V>,
          _FillState<V>, _Read<V>, _ReadData<V>,   _GetState<V>,    _FindState<V>, _MergeStates};
}

constexpr MEMCACHE_FUNCS _Table32 = _MakeTable<VAR32>();
constexpr MEMCACHE_FUNCS _Table64 = _MakeTable<VAR64>();

} // namespace

MEMCACHE_FUNCS MEMCACHE_API = _Table32;

void MEMCACHE_Select(int AddrSize, int ByteOrder) {
  MEMCACHE_API = (AddrSize < 5) ? _Table32 : _Table64;
  MEMCACHE_API.Init(ByteOrder);
}

void MEMCACHE_InvalidateAll(void) {
  MEMCACHE_API.InvalidateAll();
}

U32 MEMCACHE_GetNumPages(void) {
  return _NumPages;
}

U32 MEMCACHE_GetNumNodes(void) {
  return _NumNodes;
}
