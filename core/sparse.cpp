// Sparse arrays: slot table, tree descent and the piecewise copy.

#include "core/sparse.h"

#include <cstdlib>
#include <cstring>

namespace {

const U64 ALL_ONES = ~0ull;
const U64 OPEN_SPAN = 1ull << 63;
const U64 OPEN_FAN_OUT = 0x200000;
const U64 OPEN_ITEM_SIZE = 8;

// Inner node or leaf; exactly one of papChild and pItems is set.
struct SPARSE_NODE {
  U64 Base;               // first index covered
  U64 Span;               // number of indices covered; all ones stands for 2^64
  SPARSE_NODE** papChild; // inner node: FanOut children, null where absent
  U8* pItems;             // leaf: FanOut items of ItemSize bytes, zero-filled when created
};

struct SPARSE_ARRAY {
  U64 Span;           // number of indices covered; 0 marks a free slot
  U64 FanOut;         // children per inner node and items per leaf
  U64 ItemSize;       // bytes per item
  U64 NumStored;      // items put so far, overwrites included
  U8 OwnsItems;       // every item is a pointer to a heap block freed with the tree
  SPARSE_NODE* pRoot; // null while empty
  int Mode;           // operation in progress: SPARSE_PUT or SPARSE_GET
};

SPARSE_ARRAY _aArray[SPARSE_MAX_ARRAYS];
int _NumOpen;

SPARSE_ARRAY* _GetOpen(U8 Slot) {
  if (Slot >= SPARSE_MAX_ARRAYS || _aArray[Slot].Span == 0) return nullptr;
  return &_aArray[Slot];
}

// Indices covered by each child of a node of the given span.
U64 _ChildSpan(const SPARSE_ARRAY& Arr, U64 Span) {
  return (Span == ALL_ONES) ? ALL_ONES / Arr.FanOut + 1 : Span / Arr.FanOut;
}

SPARSE_NODE* _NewNode(const SPARSE_ARRAY& Arr, U64 Base, U64 Span) {
  SPARSE_NODE* p = (SPARSE_NODE*)calloc(1, sizeof(SPARSE_NODE));
  if (!p) return nullptr;
  p->Base = Base;
  p->Span = Span;
  if (Arr.FanOut >= Span)
    p->pItems = (U8*)calloc(Arr.FanOut, Arr.ItemSize);
  else
    p->papChild = (SPARSE_NODE**)calloc(Arr.FanOut, sizeof(SPARSE_NODE*));
  if (p->pItems || p->papChild) return p;
  free(p);
  return nullptr;
}

void _FreeLeafItems(const SPARSE_ARRAY& Arr, U8* pItems) {
  if (!Arr.OwnsItems) return;
  for (U64 i = 0; i < Arr.FanOut; i++) {
    void* pItem;
    memcpy(&pItem, pItems + i * Arr.ItemSize, sizeof(pItem));
    free(pItem);
  }
}

// Depth first: children, then the node's own block.
void _FreeNode(const SPARSE_ARRAY& Arr, SPARSE_NODE* p) {
  if (!p) return;
  if (p->pItems) {
    _FreeLeafItems(Arr, p->pItems);
    free(p->pItems);
  } else {
    for (U64 i = 0; i < Arr.FanOut; i++)
      _FreeNode(Arr, p->papChild[i]);
    free(p->papChild);
  }
  free(p);
}

void _VisitNode(const SPARSE_ARRAY& Arr, SPARSE_NODE* p, SPARSE_VISIT_FUNC* pfVisit, void* pCtx) {
  if (!p) return;
  if (p->pItems) {
    pfVisit(pCtx, p->Base, p->pItems, Arr.FanOut);
    return;
  }
  for (U64 i = 0; i < Arr.FanOut; i++)
    _VisitNode(Arr, p->papChild[i], pfVisit, pCtx);
}

// The leaf that holds Index; missing nodes are created only when Create is set.
SPARSE_NODE* _FindLeaf(SPARSE_ARRAY& Arr, U64 Index, bool Create) {
  SPARSE_NODE** ppNode = &Arr.pRoot;
  U64 Base = 0;
  U64 Span = Arr.Span;
  for (;;) {
    if (!*ppNode && Create) *ppNode = _NewNode(Arr, Base, Span);
    SPARSE_NODE* p = *ppNode;
    if (!p || p->pItems) return p;
    Span = _ChildSpan(Arr, p->Span);
    U64 i = (Index - p->Base) / Span;
    Base = p->Base + i * Span;
    ppNode = &p->papChild[i];
  }
}

} // namespace

U8 SPARSE_Open(bool OwnsItems) {
  for (U8 Slot = 0; Slot < SPARSE_MAX_ARRAYS; Slot++) {
    SPARSE_ARRAY& Arr = _aArray[Slot];
    if (Arr.Span != 0) continue;
    Arr = SPARSE_ARRAY{OPEN_SPAN, OPEN_FAN_OUT, OPEN_ITEM_SIZE, 0, OwnsItems, nullptr, 0};
    _NumOpen++;
    return Slot;
  }
  return SPARSE_NO_SLOT;
}

U64 SPARSE_Access(U8 Slot, int Mode, U64 First, U64 NumItems, void* pItems) {
  SPARSE_ARRAY* pArr = _GetOpen(Slot);
  if (!pArr || !pItems || NumItems == 0) return 0;
  if (Mode != SPARSE_PUT && Mode != SPARSE_GET) return 0;
  if (NumItems > pArr->Span || First > pArr->Span - NumItems) return 0;
  pArr->Mode = Mode;
  U8* pBuf = (U8*)pItems;
  U64 NumDone = 0;
  for (U64 Pos = 0; Pos < NumItems;) {
    U64 Index = First + Pos;
    U64 n = pArr->FanOut - Index % pArr->FanOut;
    if (n > NumItems - Pos) n = NumItems - Pos;
    SPARSE_NODE* pLeaf = _FindLeaf(*pArr, Index, Mode == SPARSE_PUT);
    if (pLeaf) {
      U8* pItem = pLeaf->pItems + (Index - pLeaf->Base) * pArr->ItemSize;
      U8* pCaller = pBuf + Pos * pArr->ItemSize;
      size_t NumBytes = (size_t)(n * pArr->ItemSize);
      if (Mode == SPARSE_PUT)
        memcpy(pItem, pCaller, NumBytes);
      else
        memcpy(pCaller, pItem, NumBytes);
      NumDone += n;
    }
    Pos += n;
  }
  if (Mode == SPARSE_PUT) pArr->NumStored += NumDone;
  return NumDone;
}

void SPARSE_ForEachLeaf(U8 Slot, SPARSE_VISIT_FUNC* pfVisit, void* pContext) {
  SPARSE_ARRAY* pArr = _GetOpen(Slot);
  if (pArr && pfVisit) _VisitNode(*pArr, pArr->pRoot, pfVisit, pContext);
}

void SPARSE_Clear(U8 Slot) {
  SPARSE_ARRAY* pArr = _GetOpen(Slot);
  if (!pArr) return;
  _FreeNode(*pArr, pArr->pRoot);
  pArr->pRoot = nullptr;
  pArr->NumStored = 0;
}

void SPARSE_Close(U8 Slot) {
  SPARSE_ARRAY* pArr = _GetOpen(Slot);
  if (!pArr) return;
  SPARSE_Clear(Slot);
  *pArr = SPARSE_ARRAY{};
  _NumOpen--;
}
